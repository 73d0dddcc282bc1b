// The editing model of one single-line text field of the preset browser (the search box and the
// form fields): UTF-8 text with a caret and a selection, the editing keys, the filter on inserted
// text and a limit in code points. It draws nothing and owns no clipboard: copied text waits in
// `clip` for the owner to hand it to the host. A plain value; a fresh default value resets a field.
#pragma once

#include <cstddef>
#include <string>

#include "widgets/component.h"

namespace velmorant::ui {

struct TextInput {
    std::string text;
    std::size_t caret = 0;     // byte offset, always on a code-point boundary
    std::size_t anchor = 0;    // the selection's other end
    bool all_selected = false; // set by Ctrl+A on a non-empty text; cleared by every move or edit
    bool masked = false;       // a password: copying yields nothing, cutting is refused
    std::string clip;          // text for the clipboard; the owner forwards and empties it
    std::size_t max = 200;     // code points

    // Replaces the selection by the filtered form of `s`, within `max`.
    void insert(std::string const& s);
    // True when `e` is an editing key, whether or not it changed anything.
    bool key(KeyEvent const& e);
    std::string selected_text() const;
    void remove_selection();
    bool has_selection() const { return (all_selected && !text.empty()) || caret != anchor; }
};

// Code points of a UTF-8 text: the bytes that are not continuation bytes.
std::size_t code_points(std::string const& text);

// Overwrites every byte of `text` with zero, then empties it, so a typed secret does not linger in
// freed memory.
void wipe(std::string& text);

} // namespace velmorant::ui
