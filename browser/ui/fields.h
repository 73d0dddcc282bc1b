// The browser's input widgets: the text field (the search box and the form fields; one line
// scrolled to keep the caret in view, or several wrapped lines, or a password's bullets) and the tag
// field of the share and edit sheets (finished tags as removable chips, then the pending text).
// Neither takes keys: the model edits the focused input and the page is rebuilt after each change;
// the widgets draw the model's state, take the focus and place the caret from the pointer.
#pragma once

#include "browser/model/browser_model.h"
#include "browser/model/text_input.h"
#include "widgets/component.h"

#include <cstddef>
#include <string>
#include <vector>

namespace velmorant::ui {

// Where the caret goes for a press near (x, y), in page pixels.
struct CaretStop {
    double x = 0.0;
    double y = 0.0;
    std::size_t offset = 0; // byte offset into the text
};

class TextField : public Component {
public:
    BrowserModel* model;
    TextInput* input; // owned by the model
    std::string key;  // the focus key: "search" or "field." and the field's index
    std::string placeholder;
    bool password;                // a bullet for every code point
    bool multiline;               // wrapped at spaces, scrolled to the caret's line
    std::vector<CaretStop> stops; // of the last paint: presses are hit-tested against what was drawn
    bool dragging = false;        // a press is selecting; hides Component::dragging(), which stays virtual

    // The id becomes "browser." followed by the key.
    TextField(BrowserModel& model, TextInput& input, std::string key, std::string placeholder, bool password,
              bool multiline);

    void paint(const Painter& painter) override;
    // The input's text, caret, anchor and whole selection, focus, hover and, while the caret blinks,
    // the half second: a still field never redraws.
    void hash(Hash& h) const override;
    bool interactive() const override { return true; }
    // Focuses the field and puts the caret at the nearest stop; a double click selects everything.
    bool press(const MouseEvent& event) override;
    // Extends the selection from the press point to the nearest stop.
    void drag(const MouseEvent& event) override;
    void release(const MouseEvent& event) override;
    void cancel() override;
};

// The tags of a tag field's text: pieces ended by a space, "#" or ","; what follows the last
// separator is still being typed. Nothing is lower-cased, checked or de-duplicated here.
struct TagSplit {
    std::vector<std::string> tags;
    std::string pending;
};

// One placed chip of a tag field, or the entry box after them.
struct TagBox {
    double x = 0.0;
    double y = 0.0;
    double w = 0.0;
    double h = 0.0;
    int index = -1; // into TagSplit::tags; -1 for the entry box
};

TagSplit split_tags(const std::string& text);

// The chips in order, wrapped into rows 28 px apart, and the entry box last; `rows` is at least 1.
// A field of n rows needs n × 28 + 6 px; the height of `area` is not used.
std::vector<TagBox> layout_tags(const TagSplit& split, const Rect& area, int& rows);

class TagField : public Component {
public:
    BrowserModel* model;
    TextInput* input; // the model's form field 2, focus key "field.2"

    // The id becomes "browser.field.2".
    TagField(BrowserModel& model, TextInput& input);

    void paint(const Painter& painter) override;
    void hash(Hash& h) const override;
    bool interactive() const override { return true; }
    // Focuses the field; a press on a chip's cross removes that tag, any other press puts the caret
    // at the end.
    bool press(const MouseEvent& event) override;
};

} // namespace velmorant::ui
