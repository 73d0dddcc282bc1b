// Numbers typed into and shown by the link editing and the page read-outs under a process locale
// with a decimal comma, as a host may set it: "0.5" must still read as a half and a half must
// still print with a point. The locale comes from the build folder (generated with localedef); the
// test skips without it.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/band_types.h"
#include "pages/header.h"
#include "pages/linking/destination.h"
#include "pages/linking/link_inspector.h"
#include "render/skin.h"
#include "tests/editor/editor_test_access.h"
#include "tests/pages/editor_page.h"
#include "tests/pages/linking/link_patch.h"
#include "tests/support/recording_renderer.h"
#include "widgets/painter.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;
using Zone = LinkInspector::Zone;

// The comma locale for the test's lifetime; the C locale and the old LOCPATH come back after it.
class CommaLocale {
public:
    CommaLocale() {
        std::filesystem::path const dir = std::filesystem::path(VELMORANT_BUILD_DIR) / "locale";
        if (!std::filesystem::exists(dir / "de_DE.UTF-8")) return;
        if (char const* old = std::getenv("LOCPATH")) old_path_ = old;
        setenv("LOCPATH", dir.c_str(), 1);
        active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
    ~CommaLocale() {
        std::setlocale(LC_ALL, "C");
        if (old_path_)
            setenv("LOCPATH", old_path_->c_str(), 1);
        else
            unsetenv("LOCPATH");
    }
    CommaLocale(CommaLocale const&) = delete;
    CommaLocale& operator=(CommaLocale const&) = delete;
    bool active() const { return active_; }

private:
    bool active_ = false;
    std::optional<std::string> old_path_;
};

TEST(CommaLocale, TypedAndShownNumbersKeepTheDecimalPoint) {
    CommaLocale const locale;
    if (!locale.active())
        GTEST_SKIP() << "no comma locale in the build folder (localedef missing at build time)";
    // The C library itself now uses the comma: what the inspector must not depend on.
    char printed[16];
    std::snprintf(printed, sizeof printed, "%.2f", 0.5);
    ASSERT_STREQ(printed, "0,50");
    ASSERT_EQ(std::strtod("0.5", nullptr), 0.0);

    test::EditorPage page;
    Patch& patch = EditorTestAccess::patch(*page.editor);
    patch = test::link_patch();
    patch.mod_order.count = -1;
    int const gain = test::band_target(BandParam::Gain);
    test::add_route(patch, 1, gain, 0.25f);
    ASSERT_TRUE(page.editor->open_link_inspector("EQ", {gain}, 100, 300));
    LinkInspector& in = *EditorTestAccess::inspectors(*page.editor).back();
    page.tick(1.0);

    Rect const max_field = in.zone_rect(0, Zone::MAX);
    double const x = max_field.x + max_field.w / 2.0;
    double const y = max_field.y + max_field.h / 2.0;
    page.clock = 2.0;
    page.press(x, y);
    page.release(x, y);
    page.press(x, y);
    page.release(x, y);
    ASSERT_EQ(in.edit_lane, 0);
    for (char c : std::string("0.5")) {
        KeyEvent k;
        k.character = c;
        page.editor->key(k);
    }
    KeyEvent enter;
    enter.code = KeyKind::enter;
    page.editor->key(enter);
    EXPECT_FLOAT_EQ(patch.routes.items[0].depth, float(0.5 / 24.0)) << "0.5 dB typed, not 0";

    patch.routes.items[0].depth = 0.5f;

    auto skin = flat_skin(ThemeSpec{}, 100, {1200, 800});
    test::RecordingRenderer out;
    in.paint(Painter(out, *skin, skin->theme, true));
    std::vector<std::string> texts;
    for (auto const& call : out.calls)
        if (call.op == "text") texts.push_back(call.text);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "+12.0 dB"), texts.end());

    struct Row {
        std::string shown, expected;
    };
    for (Row const& row : {
             Row{number_text(12.345, 1, "ct"), "12.3 ct"},
             Row{frequency_text(1000.0), "1.00 kHz"},
             Row{strength_text(destination_of(patch, gain), 0.5f), "12.0 dB"},
             Row{master_text(0.85), "+1.5 dB"},
         })
        EXPECT_EQ(row.shown, row.expected);
}

} // namespace
