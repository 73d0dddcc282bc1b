// The small Markdown subset of announcements laid out into drawn lines: headings, bullets, inline
// marks and links flattened to text, picture lines, and wrapping by bytes without splitting a
// character. A pure function of the text, the box width and which pictures are present.
#pragma once

#include "render/image.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace velmorant::ui {

struct AnnouncementLine {
    std::string text; // UTF-8; for a picture line its alternative text
    bool heading = false;
    std::string image;  // the picture's name in the box's images; empty for a text line
    double height = 22; // 22 for text, the picture's drawn height + 12 for a picture
};

// The wrap limit in bytes for a box `box_width` wide: max(12, ⌊(box_width − 48) / 8⌋), 74 for 640.
int announcement_wrap_limit(double box_width);

// Pictures are found by their address exactly as the text writes it between "](" and ")"; one
// without pixels counts as missing and shows as "[Image: " + its alternative text + "]".
std::vector<AnnouncementLine> announcement_lines(std::string_view markdown, double box_width,
                                                 const std::map<std::string, Image>& images);

} // namespace velmorant::ui
