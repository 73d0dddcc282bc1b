// The browser's one-line text, optionally holding a clickable "https://" address, and its
// multi-line paragraph of already wrapped lines. Both draw copies of their text, never the model.
#pragma once

#include "widgets/component.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velmorant::ui {

class Label : public Component {
public:
    // Called with the address when it is clicked; empty: the text is drawn plainly.
    std::function<void(const std::string&)> link;
    std::string text;
    double size = 12.0;
    bool bold = false;
    int tone = 0;           // 0 text, 1 text_dim, 2 accent, any other value accent2
    std::uint8_t align = 0; // 0 left, 1 centre, 2 right
    Rect link_rect;         // where the address was last drawn; empty until painted

    Label() = default;
    Label(std::string text, double size, bool bold, int tone, std::uint8_t align);

    // With a link, the address runs from the first "https://" to the first byte 0x20 or below, less
    // trailing ".", ",", ";" and ")"; only the address is underlined in the accent colour and
    // clickable, the text around it is drawn in the tone colour. That form is never shortened; the
    // plain form is fitted into the width with "...".
    void paint(const Painter& painter) override;
    // The text only: size, tone and alignment are fixed at construction.
    void hash(Hash& h) const override;
    bool interactive() const override;
    // The hand shows over the address only.
    bool pointer_cursor(double x, double y) const override;
    // A primary press inside `link_rect` hands the address to `link`.
    bool press(const MouseEvent& event) override;
};

class Paragraph : public Component {
public:
    std::vector<std::string> lines; // already wrapped
    int tone = 0;                   // 0 text, 1 text_dim, any other value accent

    Paragraph() = default;
    Paragraph(std::vector<std::string> lines, int tone);

    // 17 px per line from 12 px below the top, size 11; lines are never shortened.
    void paint(const Painter& painter) override;
    void hash(Hash& h) const override;
};

} // namespace velmorant::ui
