// The browser's text helpers: one line fitted into a width with "...", text wrapped by a code-point
// budget, and the short forms of counts and MIDI notes that cards and the detail panel show.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace velmorant::ui {

struct Painter;

// The byte length of the UTF-8 code point starting at `at`: its lead byte and the continuation bytes
// after it, so a character is never split.
std::size_t code_point_length(const std::string& text, std::size_t at);

// `text` when it fits `max_width` at that size and weight; else the longest run of whole code points
// from its start followed by "...", down to "..." alone. Measured with the painter's renderer.
std::string fit_text(const Painter& painter, const std::string& text, bool bold, double max_width,
                     double size);

// Lines of at most max(8, width / (0.57 × size)) code points, broken at the line's last space (a
// leading space does not count) or else between code points; a line feed always ends a line. Never
// measures, so it costs no renderer calls. An empty text gives no lines.
std::vector<std::string> wrap_text(const std::string& text, double width, double size);

// 999, 1.2k (one decimal, truncated, up to 9999), then whole thousands: 10k, 1000000k.
std::string compact_count(int n);

// "C4" for 60, "C-1" for 0; empty outside 0..127.
std::string browser_note_label(int note);

} // namespace velmorant::ui
