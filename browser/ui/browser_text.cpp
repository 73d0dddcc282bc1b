#include "browser/ui/browser_text.h"

#include "widgets/painter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace velmorant::ui {

namespace {

bool continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Drops the last code point, continuation bytes and all, so no character is ever split.
void drop_last_code_point(std::string& text) {
    std::size_t start = text.size();
    while (start > 0) {
        --start;
        if (!continuation(text[start])) break;
    }
    text.resize(start);
}

} // namespace

std::size_t code_point_length(const std::string& text, std::size_t at) {
    std::size_t end = at + 1;
    while (end < text.size() && continuation(text[end])) ++end;
    return end - at;
}

std::string fit_text(const Painter& painter, const std::string& text, bool bold, double max_width,
                     double size) {
    TextStyle style;
    style.size = size;
    style.color = painter.theme.text;
    style.weight = bold ? 1 : 0;
    if (painter.renderer.text_width(text.c_str(), style) <= max_width) return text;
    std::string shortened = text;
    for (;;) {
        if (shortened.empty()) return "...";
        drop_last_code_point(shortened);
        const std::string candidate = shortened + "...";
        if (painter.renderer.text_width(candidate.c_str(), style) <= max_width) return candidate;
    }
}

std::vector<std::string> wrap_text(const std::string& text, double width, double size) {
    // 0.57 is the width of a normal-weight code point per unit of size; the budget is capped so a
    // zero size or a huge width cannot overflow the count.
    const double fit = size > 0.0 ? std::trunc(width / (0.57 * size)) : 8.0;
    const std::size_t budget = static_cast<std::size_t>(std::clamp(fit, 8.0, 1.0e6));

    std::vector<std::string> lines;
    std::string line;
    std::size_t count = 0;                 // code points in `line`
    std::size_t space = std::string::npos; // byte position of its last space
    std::size_t before_space = 0;          // code points in front of that space
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = code_point_length(text, at);
        if (text[at] == '\n') {
            lines.push_back(line);
            line.clear();
            count = 0;
            space = std::string::npos;
            at += length;
            continue;
        }
        const std::size_t start = line.size();
        line.append(text, at, length);
        at += length;
        if (line[start] == ' ') {
            space = start;
            before_space = count;
        }
        ++count;
        if (count <= budget) continue;
        if (space != std::string::npos && space > 0) {
            lines.push_back(line.substr(0, space));
            line.erase(0, space + 1);
            count -= before_space + 1;
        } else {
            lines.push_back(line.substr(0, start));
            line.erase(0, start);
            count = 1;
        }
        // What is left holds no space that could break it later: the last space was the split point,
        // and a character carried over alone is at best a leading space.
        space = std::string::npos;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::string compact_count(int n) {
    if (n < 1000) return std::to_string(n);
    if (n <= 9999) return std::to_string(n / 1000) + "." + std::to_string((n / 100) % 10) + "k";
    return std::to_string(n / 1000) + "k";
}

std::string browser_note_label(int note) {
    static constexpr const char* kNames[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                               "F#", "G",  "G#", "A",  "A#", "B"};
    if (note < 0 || note > 127) return {};
    return std::string(kNames[note % 12]) + std::to_string(note / 12 - 1);
}

} // namespace velmorant::ui
