#include "browser/ui/label.h"

#include "browser/ui/browser_text.h"
#include "widgets/painter.h"

#include <cstring>
#include <utility>

namespace velmorant::ui {

namespace {

constexpr const char* kScheme = "https://";

// Byte range [begin, end) of the address in a text; begin is npos when there is none.
struct Address {
    std::size_t begin = std::string::npos;
    std::size_t end = std::string::npos;
};

// The address ends at the first blank or control byte, and punctuation that closes a sentence or an
// aside after it is not part of it: "see https://x.example/a." opens "https://x.example/a".
Address find_address(const std::string& text) {
    Address found;
    found.begin = text.find(kScheme);
    if (found.begin == std::string::npos) return found;
    std::size_t end = found.begin;
    while (end < text.size() && static_cast<unsigned char>(text[end]) > 0x20) ++end;
    while (end > found.begin && std::strchr(".,;)", text[end - 1]) != nullptr) --end;
    found.end = end;
    return found;
}

Color tone_colour(const Theme& theme, int tone) {
    switch (tone) {
    case 0:
        return theme.text;
    case 1:
        return theme.text_dim;
    case 2:
        return theme.primary;
    default:
        return theme.secondary;
    }
}

} // namespace

Label::Label(std::string words, double font_size, bool heavy, int colour_tone, std::uint8_t alignment)
    : text(std::move(words)), size(font_size), bold(heavy), tone(colour_tone), align(alignment) {}

void Label::paint(const Painter& painter) {
    Renderer& renderer = painter.renderer;
    TextStyle style;
    style.size = size;
    style.color = tone_colour(painter.theme, tone);
    style.weight = bold ? 1 : 0;
    const double baseline = rect.y + rect.h / 2.0 + 0.36 * size;

    const Address address = link ? find_address(text) : Address{};
    if (address.begin != std::string::npos) {
        const std::string prefix = text.substr(0, address.begin);
        const std::string url = text.substr(address.begin, address.end - address.begin);
        const std::string rest = text.substr(address.end);
        const double pw = renderer.text_width(prefix.c_str(), style);
        const double uw = renderer.text_width(url.c_str(), style);
        const double rw = renderer.text_width(rest.c_str(), style);
        const double total = pw + uw + rw;
        // The three pieces are drawn one by one from their left edges, so alignment is worked out
        // from the summed widths: in a 200 px rect a total of 120 starts at 40 when centred and at
        // 80 when right-aligned.
        const double x = align == 1   ? rect.x + (rect.w - total) / 2.0
                         : align == 2 ? rect.x + rect.w - total
                                      : rect.x;
        if (!prefix.empty()) renderer.text(x, baseline, prefix.c_str(), style);
        TextStyle accent = style;
        accent.color = painter.theme.primary;
        renderer.text(x + pw, baseline, url.c_str(), accent);
        if (!rest.empty()) renderer.text(x + pw + uw, baseline, rest.c_str(), style);
        renderer.fill({x + pw, baseline + 3.0, uw, 1.0}, 0.0, painter.theme.primary);
        // As wide as the address but as tall as the whole label, which gives the mouse a larger
        // target than the glyphs.
        link_rect = {x + pw, rect.y, uw, rect.h};
        return;
    }

    const std::string shown = fit_text(painter, text, bold, rect.w, size);
    style.align = align;
    // Here the style carries the alignment, so x is an anchor: the middle, the right or the left
    // edge.
    const double x = align == 1 ? rect.x + rect.w / 2.0 : align == 2 ? rect.x + rect.w : rect.x;
    renderer.text(x, baseline, shown.c_str(), style);
}

void Label::hash(Hash& h) const {
    h.text(text);
}

bool Label::interactive() const {
    return link && text.find(kScheme) != std::string::npos;
}

bool Label::pointer_cursor(double x, double y) const {
    return interactive() && link_rect.contains(x, y);
}

bool Label::press(const MouseEvent& event) {
    // Past interactive() the callback is set and the address exists; without that check substr
    // would throw on npos, and so would calling an empty std::function.
    if (event.button != MouseButton::primary || !interactive()) return false;
    if (!link_rect.contains(event.x, event.y)) return false;
    const Address address = find_address(text);
    // A copy: opening the address may rebuild the page that owns the label.
    const std::function<void(const std::string&)> open = link;
    open(text.substr(address.begin, address.end - address.begin));
    return true;
}

Paragraph::Paragraph(std::vector<std::string> wrapped, int colour_tone)
    : lines(std::move(wrapped)), tone(colour_tone) {}

void Paragraph::paint(const Painter& painter) {
    TextStyle style;
    style.size = 11.0;
    style.color = tone == 0 ? painter.theme.text : tone == 1 ? painter.theme.text_dim : painter.theme.primary;
    // The third line's baseline, for example, lies 12 + 2 * 17 = 46 px below the top.
    for (std::size_t i = 0; i < lines.size(); ++i)
        painter.renderer.text(rect.x, rect.y + 12.0 + 17.0 * static_cast<double>(i), lines[i].c_str(), style);
}

void Paragraph::hash(Hash& h) const {
    for (const std::string& line : lines) h.text(line);
}

} // namespace velmorant::ui
