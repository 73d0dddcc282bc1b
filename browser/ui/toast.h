// The browser's one-line message box near the bottom of the card: the outcome of the latest
// operation, shown for 4.5 s, with its "https://" address clickable.
#pragma once

#include "browser/ui/label.h"
#include "widgets/component.h"

#include <functional>
#include <string>

namespace velmorant::ui {

class Toast : public Component {
public:
    std::string text;
    Label* label; // owned as the only child

    // `open` receives the address when it is clicked.
    Toast(std::string text, std::function<void(const std::string&)> open);

    // The label takes the toast's Rect less 14 px on either side.
    void on_layout() override;
    void paint(const Painter& painter) override;
    void hash(Hash& h) const override;
};

} // namespace velmorant::ui
