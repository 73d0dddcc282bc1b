// Keys from both sources the editor listens to: X key presses on its own window and the keys a
// host passes through the plug view, mapped to one `KeyEvent`, and the filter that drops the copy
// when a key arrives once from each.
#pragma once

#include <cstdint>
#include <string_view>

#include "widgets/component.h"

namespace velmorant::ui {

struct MappedKey {
    enum class Kind : std::uint8_t {
        none,   // no key for the editor
        key,    // `event` holds it
        escape, // Escape, which is handled apart from other keys
        paste,  // Control+V: a request for the clipboard's text
        host,   // the host keeps the key (onKeyDown answers kResultFalse)
    };
    Kind kind = Kind::none;
    KeyEvent event;
};

// An X key press: its keysym as looked up, the key's unshifted keysym, the looked-up text and the
// Shift and Control state.
MappedKey map_x_key(unsigned long keysym, unsigned long unshifted, std::string_view text, bool shift,
                    bool control);

// A host's key: its character, virtual key code and modifier bits. Escape is `escape` whatever
// the editor's state; the caller decides whether the host keeps it.
MappedKey map_host_key(char16_t key, std::int16_t key_code, std::int16_t modifiers);

// The last key that passed the duplicate filter, with its source and time (seconds).
struct LastKey {
    KeyKind code = KeyKind{0};
    std::int32_t character = 0;
    bool from_host = false;
    double time = -1.0;
};

// Two copies of one key, one from each source within 0.06 s, are one key press: the second is a
// repeat, and the memory is cleared so that a third copy counts again. Any other key is remembered.
bool repeated_key(LastKey& last, KeyEvent const& event, bool from_host, double now);

} // namespace velmorant::ui
