// What the settings drawer may reach of the editor and the window host: a bundle of callbacks the
// editor hands over on every rebuild, so the drawer never holds the editor itself.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "render/theme_editor.h"
#include "widgets/geometry.h"

namespace velmorant::ui {

struct DrawerLinks {
    ThemeEditor* theme = nullptr;                    // the editor's; its first part is the settings record
    std::function<void(bool save)> settings_changed; // the window host applies (and maybe saves) them
    std::function<void()> scale_chosen;
    std::function<bool(int scale)> scale_fits; // false: the window would not fit its screen
    std::function<void()> close;
    std::function<std::string()> status_text;
    std::function<std::uint64_t()> backdrop_key; // changes whenever the page behind the drawer does
    std::function<Size()> window_size;
};

} // namespace velmorant::ui
