/*
 * Turns a key from the X window or from the host into a MappedKey, and recognises the second copy
 * when both sources deliver the same press. Both mappers settle Escape and the paste shortcut
 * themselves and build the other editor keys with key_of. They have to give one physical key the
 * same code and character, because repeated_key compares nothing else of the event. The only state
 * kept between calls is the LastKey that the caller passes in.
 */
#include "editor/key_mapping.h"

#include "vst3/keycodes.h"

namespace velmorant::ui {
namespace {

// Named keys leave the character at 0 from either source, so their two copies compare equal.
MappedKey key_of(KeyKind code, bool shift, bool command, int character = 0) {
    MappedKey mapped;
    mapped.kind = MappedKey::Kind::key;
    mapped.event.code = code;
    mapped.event.character = character;
    mapped.event.shift = shift;
    mapped.event.command = command;
    return mapped;
}

// Returns false with both outputs untouched for a keysym it does not list. Shift is only ever
// raised here, so the caller's own Shift state survives every other case.
bool special_x_key(unsigned long keysym, KeyKind* code, bool* shift) {
    switch (keysym) {
    case 0xFF08:
        *code = KeyKind::backspace;
        return true;
    case 0xFF09:
        *code = KeyKind::tab;
        return true;
    case 0xFE20:
        *code = KeyKind::tab, *shift = true;
        return true; // ISO_Left_Tab: Shift+Tab
    case 0xFF0D:
    case 0xFF8D:
        *code = KeyKind::enter;
        return true;
    case 0xFF50:
    case 0xFF95:
        *code = KeyKind::home;
        return true;
    case 0xFF51:
    case 0xFF96:
        *code = KeyKind::left;
        return true;
    case 0xFF52:
    case 0xFF97:
        *code = KeyKind::up;
        return true;
    case 0xFF53:
    case 0xFF98:
        *code = KeyKind::right;
        return true;
    case 0xFF54:
    case 0xFF99:
        *code = KeyKind::down;
        return true;
    case 0xFF55:
    case 0xFF9A:
        *code = KeyKind::page_up;
        return true;
    case 0xFF56:
    case 0xFF9B:
        *code = KeyKind::page_down;
        return true;
    case 0xFF57:
    case 0xFF9C:
        *code = KeyKind::end;
        return true;
    case 0xFFFF:
    case 0xFF9F:
        *code = KeyKind::forward_delete;
        return true;
    default:
        return false;
    }
}

} // namespace

MappedKey map_x_key(unsigned long keysym, unsigned long unshifted, std::string_view text, bool shift,
                    bool control) {
    if (keysym == 0xFF1B) return MappedKey{MappedKey::Kind::escape, {}};
    KeyKind code{};
    // The lookup may set the local shift, which key_of then reads, so the lookup has to finish
    // first.
    if (special_x_key(keysym, &code, &shift)) return key_of(code, shift, control);

    long character = -1;
    // With Control held the unshifted keysym decides: Control+Shift+Z gives 0x7A, character 122
    // with the shift flag set. That is the lower-case form map_host_key produces too. An unshifted
    // keysym outside printable ASCII yields no key.
    if (control) {
        if (unshifted >= 0x20 && unshifted <= 0x7E) character = long(unshifted);
    } else if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) {
        character = long(keysym);
    } else if (keysym > 0x01000000 && keysym <= 0x0110FFFF) {
        // For example 0x010020AC becomes 0x20AC, the euro sign.
        character = long(keysym - 0x01000000); // a Unicode keysym
    } else if (keysym >= 0xFFAA && keysym <= 0xFFB9) {
        // Keypad digits and operators: what they type depends on Num Lock, so take the text.
        if (!text.empty() && static_cast<unsigned char>(text[0]) >= 32)
            character = static_cast<unsigned char>(text[0]);
    }
    if (character < 0) return {};
    // Clearing bit 0x20 folds the case: 0x76 (v) and 0x56 (V) both give 0x56.
    if (control && (character & ~0x20) == 0x56) return MappedKey{MappedKey::Kind::paste, {}};
    return key_of(KeyKind::character, shift, control, int(character));
}

MappedKey map_host_key(char16_t key, std::int16_t key_code, std::int16_t modifiers) {
    using namespace Steinberg;
    bool const shift = (modifiers & kShiftKey) != 0;
    bool const command = (modifiers & kCommandKey) != 0;
    // The virtual key code wins over the character, which is read only when no case matches.
    switch (key_code) {
    case KEY_ESCAPE:
        return MappedKey{MappedKey::Kind::escape, {}};
    case KEY_BACK:
        return key_of(KeyKind::backspace, shift, command);
    case KEY_TAB:
        return key_of(KeyKind::tab, shift, command);
    case KEY_RETURN:
    case KEY_ENTER:
        return key_of(KeyKind::enter, shift, command);
    case KEY_SPACE:
        // Space is a character here, because map_x_key also reports it as character 32.
        return key_of(KeyKind::character, shift, command, 32);
    case KEY_END:
        return key_of(KeyKind::end, shift, command);
    case KEY_HOME:
        return key_of(KeyKind::home, shift, command);
    case KEY_LEFT:
        return key_of(KeyKind::left, shift, command);
    case KEY_UP:
        return key_of(KeyKind::up, shift, command);
    case KEY_RIGHT:
        return key_of(KeyKind::right, shift, command);
    case KEY_DOWN:
        return key_of(KeyKind::down, shift, command);
    case KEY_PAGEUP:
        return key_of(KeyKind::page_up, shift, command);
    case KEY_PAGEDOWN:
        return key_of(KeyKind::page_down, shift, command);
    case KEY_DELETE:
        return key_of(KeyKind::forward_delete, shift, command);
    default:
        break;
    }
    int character = int(key);
    // Half of a surrogate pair is no character by itself, and codes below 32, including 0 for no
    // character, type nothing; the host keeps them.
    if ((character >= 0xD800 && character <= 0xDFFF) || character < 32)
        return MappedKey{MappedKey::Kind::host, {}};
    if (command) {
        // The paste shortcut comes through the X server, where the clipboard is read.
        if (character == 'V' || character == 'v') return MappedKey{MappedKey::Kind::host, {}};
        if (character >= 'A' && character <= 'Z') character += 32; // shortcuts match lower case
    }
    return key_of(KeyKind::character, shift, command, character);
}

bool repeated_key(LastKey& last, KeyEvent const& event, bool from_host, double now) {
    // Copies must come from different sources, so auto-repeat from one source passes however fast
    // it is. An X key at 1.00 s drops its host copy at 1.05 s, but not one at 1.10 s.
    if (event.code == last.code && event.character == last.character && from_host != last.from_host &&
        now - last.time < 0.06) {
        last = LastKey{KeyKind{0}, 0, false, -1.0};
        return true;
    }
    // Only the latest key is held, so another key arriving between two copies lets the second copy
    // through.
    last = LastKey{event.code, event.character, from_host, now};
    return false;
}

} // namespace velmorant::ui
