/*
 * Draws the message box and leaves the words and the link to a label child; the page builder sizes
 * the box, centres it on the card and then lays out the label by calling on_layout itself.
 */
#include "browser/ui/toast.h"

#include "browser/ui/preset_browser.h"
#include "widgets/painter.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace velmorant::ui {

Toast::Toast(std::string message, std::function<void(const std::string&)> open) : text(std::move(message)) {
    label = &add<Label>(text, 11.5, true, 0, std::uint8_t{1});
    label->link = std::move(open);
}

void Toast::on_layout() {
    label->rect = {rect.x + 14.0, rect.y, rect.w - 28.0, rect.h};
}

void Toast::paint(const Painter& painter) {
    painter.renderer.fill(rect, 12.0, mix(painter.theme.background, painter.theme.text, 0.1));
    painter.renderer.stroke(rect, 12.0, painter.theme.primary, 1.0);
}

void Toast::hash(Hash& h) const {
    h.text(text);
}

void PresetBrowser::build_toast() {
    BrowserHost* const host = &model.host;
    Toast& toast =
        add<Toast>(model.toast_text, [host](const std::string& url) { host->browser_open_url(url); });
    // An estimate of 7.2 px per byte plus 60: 50 bytes give 420 px, unless the card less 40 px is
    // narrower.
    const double width =
        std::min(static_cast<double>(model.toast_text.size()) * 7.2 + 60.0, content.w - 40.0);
    toast.id = "browser.toast";
    toast.rect = {std::floor(content.x + (content.w - width) / 2.0), content.y + content.h - 56.0, width,
                  38.0};
    toast.on_layout();
}

} // namespace velmorant::ui
