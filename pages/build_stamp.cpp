/*
 * Composes the version line once at construction and draws the stored string on each paint.
 */
#include "pages/build_stamp.h"

#include "plugin/version.h"
#include "widgets/painter.h"

namespace velmorant::ui {

std::string build_stamp_text() {
    return std::string("VELMORANT ") + kVersion + " build " + kBuildId;
}

BuildStamp::BuildStamp() : text(build_stamp_text()) {
    id = "build.stamp";
}

void BuildStamp::paint(Painter const& painter) {
    TextStyle style;
    style.size = 8.0;
    style.color = painter.theme.text;
    // Scales the theme's own alpha: 0.5 would become 0.3.
    style.color.a *= 0.6;
    painter.renderer.text(rect.x, rect.y + rect.h - 2.0, text.c_str(), style);
}

} // namespace velmorant::ui
