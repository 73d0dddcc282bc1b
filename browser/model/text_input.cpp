/*
 * Edits one line of UTF-8 text held with two byte offsets, caret and anchor, whose span is the
 * selection, while all_selected marks the whole text as chosen. Key events come in through key,
 * which moves the offsets or calls insert and remove_selection; typed and pasted text alike goes
 * through the same filter. The step helpers move by whole code points, so the offsets stay off the
 * middle of a character. Copied and cut text is left in clip for the owner to collect.
 */
#include "browser/model/text_input.h"

#include <algorithm>

namespace velmorant::ui {
namespace {

// Bytes of the form 10xxxxxx, which follow the lead byte of a multi-byte character.
bool continuation(unsigned char c) {
    return c >= 0x80 && c <= 0xBF;
}

// Moves at least one byte, then on past continuation bytes: in "aé", three bytes long, a step from
// 3 passes 2 and stops at 1.
std::size_t step_back(std::string const& text, std::size_t at) {
    if (at == 0) return 0;
    --at;
    while (at > 0 && continuation(static_cast<unsigned char>(text[at]))) --at;
    return at;
}

std::size_t step_forward(std::string const& text, std::size_t at) {
    if (at >= text.size()) return text.size();
    ++at;
    while (at < text.size() && continuation(static_cast<unsigned char>(text[at]))) ++at;
    return at;
}

// Tabs and line feeds become spaces; other control characters (C0, DEL and U+0080..U+009F), stray
// continuation bytes, bytes 0xF8..0xFF and lead bytes of cut-short sequences are dropped.
std::string filtered(std::string const& s, std::size_t room) {
    // Room is counted in code points, so a three-byte character uses up one, and dropped input
    // uses none.
    std::string out;
    std::size_t i = 0;
    while (i < s.size() && room > 0) {
        auto const c = static_cast<unsigned char>(s[i]);
        if (c == 0x09 || c == 0x0A) {
            out += ' ';
            --room;
            ++i;
            continue;
        }
        if (c < 0x20 || c == 0x7F) {
            ++i;
            continue;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
            --room;
            ++i;
            continue;
        }
        std::size_t tail = 0;
        if (c >= 0xC0 && c <= 0xDF) {
            tail = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            tail = 2;
        } else if (c >= 0xF0 && c <= 0xF7) {
            tail = 3;
        } else {
            ++i;
            continue;
        }
        // The index of the last byte needed must lie inside the text; this is tested first, so the
        // loop never reads past the end.
        bool whole = i + tail < s.size();
        for (std::size_t k = 1; whole && k <= tail; ++k)
            whole = continuation(static_cast<unsigned char>(s[i + k]));
        // Only the lead byte is skipped. Continuation bytes after it are dropped in later rounds,
        // and an ordinary character after it survives: E2 82 41 leaves "A".
        if (!whole) {
            ++i;
            continue;
        }
        // U+0080 to U+009F are written as C2 80 to C2 9F, so this pair of bytes is enough to spot
        // them; C2 A0 is kept.
        if (!(c == 0xC2 && static_cast<unsigned char>(s[i + 1]) <= 0x9F)) {
            out.append(s, i, tail + 1);
            --room;
        }
        i += tail + 1;
    }
    return out;
}

// Negative codes and those from 0x110000 up give an empty string. For example 0xE9 becomes C3 A9:
// the top bits 3 go into C3 and the low six, 0x29, into A9.
std::string utf8_of(int code) {
    std::string out;
    if (code < 0) return out;
    auto const u = static_cast<unsigned>(code);
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x110000) {
        out += static_cast<char>(0xF0 | (u >> 18));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
    return out;
}

} // namespace

// Each character has exactly one byte that is not a continuation byte, so counting those counts
// code points in well-formed text.
std::size_t code_points(std::string const& text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return !continuation(static_cast<unsigned char>(c)); }));
}

void wipe(std::string& text) {
    // Through a volatile pointer, so the wipe of a buffer about to be emptied is not optimised out.
    volatile char* bytes = text.data();
    for (std::size_t i = 0; i < text.size(); ++i) bytes[i] = 0;
    text.clear();
}

std::string TextInput::selected_text() const {
    // The flag outranks the offsets, wherever caret and anchor stand.
    if (all_selected) return text;
    std::size_t const from = std::min(caret, anchor);
    std::size_t const to = std::max(caret, anchor);
    return text.substr(from, to - from);
}

// Leaves caret and anchor together where the removed text began, so an insert that follows lands
// in its place.
void TextInput::remove_selection() {
    std::size_t start = 0;
    if (all_selected) {
        text.clear();
    } else {
        start = std::min(caret, anchor);
        text.erase(start, std::max(caret, anchor) - start);
    }
    all_selected = false;
    caret = anchor = start;
}

void TextInput::insert(std::string const& s) {
    // The selection goes before the room is measured, so a full field can still have part of its
    // text replaced.
    if (has_selection()) remove_selection();
    all_selected = false;
    std::size_t const used = code_points(text);
    // Tested before subtracting because the values are unsigned: with max 5 and 7 code points
    // present, the difference would wrap to a huge number.
    std::size_t const room = used >= max ? 0 : max - used;
    std::string const t = filtered(s, room);
    text.insert(caret, t);
    caret = anchor = caret + t.size();
}

bool TextInput::key(KeyEvent const& e) {
    switch (e.code) {
    case KeyKind::character:
        // Command keys other than c, x and a return false with nothing changed, which leaves them
        // to the caller.
        if (e.command) {
            if (e.character == 'c') {
                // A masked field gives nothing away: copying empties clip, and cutting below does
                // nothing, though both count as handled.
                clip = masked ? std::string() : selected_text();
                return true;
            }
            if (e.character == 'x') {
                if (masked) return true;
                clip = selected_text();
                if (has_selection()) remove_selection();
                return true;
            }
            if (e.character == 'a') {
                anchor = 0;
                caret = text.size();
                // Empty text is never marked as all selected.
                all_selected = !text.empty();
                return true;
            }
            return false;
        }
        insert(utf8_of(e.character));
        return true;
    case KeyKind::paste:
        insert(e.text);
        return true;
    case KeyKind::backspace:
        if (has_selection()) {
            remove_selection();
        } else if (caret > 0) {
            std::size_t const start = step_back(text, caret);
            text.erase(start, caret - start);
            caret = anchor = start;
        } else {
            anchor = 0;
        }
        all_selected = false;
        return true;
    case KeyKind::forward_delete:
        if (has_selection()) {
            remove_selection();
        } else if (caret < text.size()) {
            text.erase(caret, step_forward(text, caret) - caret);
            anchor = caret;
        }
        all_selected = false;
        return true;
    case KeyKind::left:
        // Without shift the caret goes to the start. With shift the whole selection becomes an
        // ordinary one from 0 and shrinks at its end: "abc" with the caret at 3 becomes the span 0
        // to 2.
        if (all_selected && !text.empty()) {
            if (e.shift) {
                anchor = 0;
                caret = step_back(text, caret);
            } else {
                caret = anchor = 0;
            }
        } else if (caret != anchor) {
            if (e.shift) {
                caret = step_back(text, caret);
            } else {
                // Collapsing a selection goes to its left edge without a further step: a span from
                // 2 to 5 leaves the caret at 2.
                caret = anchor = std::min(caret, anchor);
            }
        } else {
            caret = step_back(text, caret);
            if (!e.shift) anchor = caret;
        }
        all_selected = false;
        return true;
    case KeyKind::right:
        if (all_selected && !text.empty()) {
            if (e.shift) {
                anchor = 0;
                // At the end of the text the step changes nothing, so the full selection lives on
                // as a plain span from 0.
                caret = step_forward(text, caret);
            } else {
                caret = anchor = text.size();
            }
        } else if (caret != anchor) {
            if (e.shift) {
                caret = step_forward(text, caret);
            } else {
                caret = anchor = std::max(caret, anchor);
            }
        } else {
            caret = step_forward(text, caret);
            if (!e.shift) anchor = caret;
        }
        all_selected = false;
        return true;
    case KeyKind::home:
        // The flag is turned into an anchor at 0 first, so that with shift held the offsets alone
        // describe the selection.
        if (all_selected) {
            anchor = 0;
            all_selected = false;
        }
        caret = 0;
        if (!e.shift) anchor = 0;
        return true;
    case KeyKind::end:
        if (all_selected) {
            anchor = 0;
            all_selected = false;
        }
        caret = text.size();
        if (!e.shift) anchor = caret;
        return true;
    default:
        return false;
    }
}

} // namespace velmorant::ui
