// Geometry records.
