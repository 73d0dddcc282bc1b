// Stand-ins for the page's sidebar, detail panel and form sheet until those builders exist. The
// detail panel leaves an empty, inert placeholder under the id the real one will carry
// ("browser.detail"), at the Rect the page hands it, so the page's geometry can be checked; the
// sidebar and the sheet add nothing.
#include "browser/ui/preset_browser.h"

namespace velmorant::ui {

void PresetBrowser::build_sidebar() {}

void PresetBrowser::build_detail(const Rect& area, const community::Card&) {
    Component& placeholder = add<Component>();
    placeholder.id = "browser.detail";
    placeholder.rect = area;
}

void PresetBrowser::build_form() {}

} // namespace velmorant::ui
