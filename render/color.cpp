// Colours and colour maths.
