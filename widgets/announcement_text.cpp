/*
 * Cuts the text at newlines and turns each source line into one or more drawn lines, carrying no
 * state from one source line to the next. A line is tested for being empty, then for being a
 * picture; otherwise its heading and bullet prefixes are handled, its marks flattened and the
 * result wrapped. Wrapping comes last because its limit must count the bytes left after the marks
 * are gone. The helpers append to the one vector that announcement_lines returns.
 */
#include "widgets/announcement_text.h"

#include <algorithm>
#include <cmath>

namespace velmorant::ui {
namespace {

constexpr double kTextLine = 22.0;

bool blank(char c) {
    return c == ' ' || c == '\t';
}

// A picture line: "![alt](name)" after leading blanks, with only blanks or '\r' after it. False,
// and nothing written, for anything else (an empty name included).
bool picture_line(std::string_view line, std::string* alt, std::string* name) {
    std::size_t start = 0;
    while (start < line.size() && blank(line[start])) ++start;
    // On an all-blank line start equals the size, for which substr gives an empty view, so the
    // line fails here.
    if (line.substr(start, 2) != "![") return false;
    const std::size_t middle = line.find("](", start + 2);
    if (middle == std::string_view::npos) return false;
    // The first ')' ends the name, so "![a](b(1).png)" is refused: ".png)" follows it.
    const std::size_t end = line.find(')', middle + 2);
    if (end == std::string_view::npos) return false;
    for (std::size_t i = end + 1; i < line.size(); ++i)
        if (!blank(line[i]) && line[i] != '\r') return false;
    // Only the name must be non-empty. "![a]()" has middle 3 and end 5 and fails, while "![](a)"
    // passes with an empty alternative text.
    if (end == middle + 2) return false;
    *alt = std::string(line.substr(start + 2, middle - start - 2));
    *name = std::string(line.substr(middle + 2, end - middle - 2));
    return true;
}

// Deletes '`' and '*'; "[text](address)" reads "text (address)". The address stays visible, and
// nothing is clickable.
void flatten_marks(std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '`' || c == '*') {
            s.erase(i, 1);
            // The index stays put because the next byte has moved into this place; a run such as
            // "**" goes completely.
            continue;
        }
        if (c == '[') {
            const std::size_t middle = s.find("](", i + 1);
            // A '[' without a following "](" and a later ')' stays as ordinary text.
            const std::size_t end = middle == std::string::npos ? std::string::npos : s.find(')', middle + 2);
            if (end != std::string::npos) {
                const std::string link =
                    s.substr(i + 1, middle - i - 1) + " (" + s.substr(middle + 2, end - middle - 2) + ")";
                s.replace(i, end - i + 1, link);
            }
        }
        ++i;
    }
}

// In UTF-8 the bytes after a character's first have 10 as their top bits; the bullet E2 80 A2 has
// two of them.
bool continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The limit must be at least 1 so that every pass shortens the text; announcement_wrap_limit gives
// 12 or more. Without a usable space a line may exceed the limit by the continuation bytes that
// finish its last character.
void wrap(std::string text, bool heading, std::size_t limit, std::vector<AnnouncementLine>& out) {
    for (;;) {
        if (text.size() <= limit) {
            out.push_back({std::move(text), heading, {}, kTextLine});
            return;
        }
        // The last space at or before the limit, not at the very start; else the limit, moved past
        // continuation bytes so no character is split.
        std::size_t cut = 0;
        // A space exactly at the limit counts, since the line then holds limit bytes before it.
        // With limit 12, "hello wonderful" is cut at 5 into "hello" and "wonderful".
        for (std::size_t p = std::min(limit, text.size() - 1); p >= 1; --p)
            if (text[p] == ' ') {
                cut = p;
                break;
            }
        if (cut == 0) {
            cut = limit;
            while (cut < text.size() && continuation(text[cut])) ++cut;
        }
        out.push_back({text.substr(0, cut), heading, {}, kTextLine});
        std::string rest = text.substr(cut);
        if (rest.empty()) {
            out.push_back({{}, heading, {}, kTextLine});
            return;
        }
        // Drops only the space the line was cut at; further spaces stay and start the next line.
        if (rest.front() == ' ') rest.erase(0, 1);
        text = std::move(rest);
    }
}

void add_line(std::string_view source, double box_width, std::size_t limit,
              const std::map<std::string, Image>& images, std::vector<AnnouncementLine>& out) {
    // An empty source line keeps its full height, which holds paragraphs apart.
    if (source.empty()) {
        out.push_back({{}, false, {}, kTextLine});
        return;
    }
    std::string alt;
    std::string name;
    if (picture_line(source, &alt, &name)) {
        const auto found = images.find(name);
        if (found != images.end() && !found->second.empty() && found->second.width > 0 &&
            found->second.height > 0) {
            const Image& picture = found->second;
            // Shrinks to fit both the box and a height of 640, never enlarges. A 1176 by 400
            // picture in a 640 box gets min(1, 588/1176, 640/400) = 0.5, hence a line height of
            // 400 * 0.5 + 12 = 212.
            const double scale = std::min({1.0, (box_width - 52.0) / picture.width, 640.0 / picture.height});
            out.push_back({std::move(alt), false, std::move(name), picture.height * scale + 12.0});
        } else {
            out.push_back({alt.empty() ? std::string("[Image unavailable]") : "[Image: " + alt + "]",
                           false,
                           {},
                           kTextLine});
        }
        return;
    }
    std::string text(source);
    bool heading = false;
    if (text.front() == '#') {
        heading = true;
        // The level is not kept: "# A" and "### A" give the same heading. A line of only '#' and
        // spaces becomes an empty heading.
        const std::size_t first = text.find_first_not_of("# ");
        text.erase(0, first == std::string::npos ? text.size() : first);
    }
    // Must run before flatten_marks, which would delete the '*' of "* ". As the heading prefix is
    // already gone, "# - a" becomes a heading with a bullet.
    if (text.size() >= 2 && (text.compare(0, 2, "- ") == 0 || text.compare(0, 2, "* ") == 0))
        text.replace(0, 2, "\xE2\x80\xA2 ");
    flatten_marks(text);
    wrap(std::move(text), heading, limit, out);
}

} // namespace

int announcement_wrap_limit(double box_width) {
    const double per_byte = std::floor((box_width - 48.0) / 8.0);
    // The cap keeps the cast within int, and a NaN width fails the comparison and gives 12.
    return per_byte > 12.0 ? static_cast<int>(std::min(per_byte, 1e9)) : 12;
}

std::vector<AnnouncementLine> announcement_lines(std::string_view markdown, double box_width,
                                                 const std::map<std::string, Image>& images) {
    const auto limit = static_cast<std::size_t>(announcement_wrap_limit(box_width));
    std::vector<AnnouncementLine> out;
    std::size_t start = 0;
    // Runs once more after a final newline, so "a\n" gives "a" and an empty line, and an empty
    // text gives one empty line.
    for (;;) {
        const std::size_t end = markdown.find('\n', start);
        std::string_view line =
            markdown.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Handles "\r\n" endings; otherwise a blank line would hold a '\r' and not count as empty.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        add_line(line, box_width, limit, images, out);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

} // namespace velmorant::ui
