// What most widget tests start from: a skin with the default theme and no sprites, a recorder
// that draws with it, the hash a component gives for its layer cache and a pointer event.
#pragma once

#include "render/skin.h"
#include "render/theme.h"
#include "tests/widgets/widget_recorder.h"
#include "widgets/component.h"
#include "widgets/hash.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace velmorant::test {

inline std::uint64_t hash_of(const ui::Component& c) {
    ui::Hash h;
    c.hash(h);
    return h.value;
}

inline ui::MouseEvent at(double x, double y, ui::MouseButton button = ui::MouseButton::primary) {
    ui::MouseEvent e;
    e.x = x;
    e.y = y;
    e.button = button;
    return e;
}

struct WidgetTest : testing::Test {
    ui::Skin skin;
    WidgetRecorder r;

    void SetUp() override {
        skin.theme = ui::derive_theme(ui::ThemeSpec{});
        r.skin = &skin;
    }
};

} // namespace velmorant::test
