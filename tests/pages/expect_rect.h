// The layout tests' rectangle check: every edge exactly, with what the rectangle is in the message.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "widgets/geometry.h"

namespace velmorant::test {

inline void expect_rect(ui::Rect const& got, ui::Rect const& want, std::string const& what = {}) {
    EXPECT_DOUBLE_EQ(got.x, want.x) << what;
    EXPECT_DOUBLE_EQ(got.y, want.y) << what;
    EXPECT_DOUBLE_EQ(got.w, want.w) << what;
    EXPECT_DOUBLE_EQ(got.h, want.h) << what;
}

} // namespace velmorant::test
