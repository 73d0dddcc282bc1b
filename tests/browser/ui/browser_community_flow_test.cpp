// The browser's community side through the editor against the local HTTPS service (loopback only),
// driven only by presses, keys and ticks on the editor: another user's published preset is seeded
// first; then TRENDING lists it, a press selects it, LOAD puts it into the editor's patch under its
// title, SAVE LOCALLY writes it into the library, and LIKE asks for an account, which the sign-in
// sheet creates through its switch row, before the like is applied; SHARE PRESET and PUBLISH send
// the editor's sound, and once the service has rendered it MY PRESETS lists it and LOAD brings it
// back under its title. The service's log holds one publish from the sheet, one like and a
// download per LOAD.
#include "browser/preset_library.h"
#include "browser/ui/chip.h"
#include "browser/ui/form_sheet.h"
#include "browser/ui/preset_browser.h"
#include "community/community.h"
#include "community/curl_transport.h"
#include "community/service.h"
#include "editor/editor.h"
#include "io/fxp.h"
#include "model/default_patch.h"
#include "render/cairo_renderer.h"
#include "render/skin.h"
#include "tests/browser/ui/cairo_sheet.h"
#include "tests/community/local_service.h"
#include "tests/editor/editor_test_access.h"
#include "tests/editor/wired_context.h"
#include "tests/support/temp_home.h"
#include "tests/widgets/skin_sheet.h"
#include "user/user_paths.h"
#include "widgets/painter.h"
#include "widgets/tree_walk.h"

#include <cairo.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace velmorant;
using test::distance;
using test::pixel;
using namespace velmorant::ui;
using Access = EditorTestAccess;
using test::pump_until;
using test::seconds_now;

int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class BrowserCommunityFlow : public test::LocalServiceSuite {
protected:
    void SetUp() override {
        ASSERT_EQ(service_->error(), "");
        use_service();
        home = std::make_unique<test::TempHome>();
    }
    void TearDown() override {
        editor.reset();
        home.reset();
        leave_service();
    }

    // Another user publishes "Night Glass" with a client of its own, and the service renders it.
    void seed() {
        test::TempDir elsewhere;
        community::Community maker(std::make_shared<community::CurlTransport>(""),
                                   community::community_base_url(), elsewhere.path() / "session");
        auto wait = [&maker](auto done) {
            return pump_until([&maker](double now) { maker.poll(now); }, done);
        };
        ASSERT_TRUE(wait([&] { return !maker.access_token.empty(); }));
        std::optional<std::string> signed_in;
        maker.sign_in("maker", "maker-password", true, [&](const std::string& m) { signed_in = m; });
        ASSERT_TRUE(wait([&] { return signed_in.has_value(); }));
        ASSERT_EQ(*signed_in, "");
        Patch patch = legacy::effects_init_patch();
        patch.name = "Night Glass";
        std::optional<std::string> published;
        maker.publish("Night Glass", "Cold and bright.", {"glass"}, fxp::encode(patch, 0),
                      [&](const std::string& m) { published = m; });
        ASSERT_TRUE(wait([&] { return published.has_value(); }));
        ASSERT_EQ(*published, "");
        service_->control("/control/render");
    }

    void make_editor() {
        EditorContext context = test::wired_context(*edits, *notes, *live);
        context.transport = std::make_shared<community::CurlTransport>("");
        context.community_url = community::community_base_url();
        editor = std::make_unique<Editor>(context, nullptr);
        editor->tick(seconds_now());
    }

    // Ticks the editor on the steady clock until `done` holds or 30 s pass.
    template <class Done> bool pump(Done done) {
        return pump_until([this](double now) { editor->tick(now); }, done);
    }

    Component* find(const std::string& id) {
        PresetBrowser* page = Access::browser(*editor).get();
        return page ? page->find(id) : nullptr;
    }

    void press(const std::string& id) {
        Component* c = find(id);
        if (c == nullptr) c = editor->find(id);
        ASSERT_NE(c, nullptr) << id;
        const double x = c->rect.x + c->rect.w / 2;
        const double y = c->rect.y + c->rect.h / 2;
        editor->press(x, y, MouseButton::primary, false, false, seconds_now());
        editor->release(x, y, MouseButton::primary);
        editor->tick(seconds_now());
    }

    void type(const std::string& field, const std::string& text) {
        press(field);
        for (const char ch : text) {
            KeyEvent key;
            key.code = KeyKind::character;
            key.character = ch;
            editor->key(key);
        }
        editor->tick(seconds_now());
    }

    // Paints the editor with the browser over it into a PNG under the build folder and hands the
    // frame to `probe`.
    template <class Probe> void snapshot(const char* name, Probe probe) {
        PresetBrowser* page = Access::browser(*editor).get();
        ASSERT_NE(page, nullptr);
        const auto look = flat_skin(ThemeSpec{}, 100, Size{});
        cairo_surface_t* frame =
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(page->rect.w), int(page->rect.h));
        {
            CairoRenderer renderer(frame, 1.0);
            renderer.clear(look->theme.background);
            const Painter painter(renderer, *look);
            paint_subtree(*editor->root(), painter);
            paint_subtree(*page, painter);
        }
        probe(frame, look->theme);
        test::write_sheet_png(frame, name);
        cairo_surface_destroy(frame);
    }

    std::unique_ptr<test::TempHome> home;
    std::unique_ptr<EditRing> edits = std::make_unique<EditRing>();
    std::unique_ptr<NoteRing> notes = std::make_unique<NoteRing>();
    std::unique_ptr<LiveState> live = std::make_unique<LiveState>();
    std::unique_ptr<Editor> editor;
};

TEST_F(BrowserCommunityFlow, LoadSaveLocallyLikeAndPublish) {
    seed();
    make_editor();
    press("header.name");
    ASSERT_NE(Access::browser(*editor), nullptr);

    press("browser.feed.0");
    ASSERT_TRUE(pump([&] { return find("browser.card.0") != nullptr; }))
        << "TRENDING lists the seeded preset";
    snapshot("browser_flow_trending.png", [&](cairo_surface_t* f, const Theme& theme) {
        const Rect bar = find("browser.feed.0")->rect;
        EXPECT_LT(distance(pixel(f, bar.x + 1, bar.y + bar.h / 2), theme.primary), 0.08)
            << "TRENDING is selected";
    });
    press("browser.card.0");
    ASSERT_TRUE(pump([&] { return find("browser.detail.load") != nullptr; })) << "the detail panel";
    snapshot("browser_flow_detail.png", [&](cairo_surface_t* f, const Theme& theme) {
        const Rect load = find("browser.detail.load")->rect;
        EXPECT_LT(distance(pixel(f, load.x + 8, load.y + load.h / 2), theme.primary), 0.15)
            << "LOAD's accent body";
    });

    // HOLD TO PLAY: held, the fetched clip reaches the player; released, a stop follows it.
    PreviewPlayer& player = live->preview;
    auto playing = [&player] {
        std::lock_guard<std::mutex> held(player.mutex);
        const PreviewPlayer::Clip* clip = player.current.load();
        return clip != nullptr && clip->audio != nullptr;
    };
    Component* hold = find("browser.detail.preview");
    ASSERT_NE(hold, nullptr);
    const double hx = hold->rect.x + hold->rect.w / 2;
    const double hy = hold->rect.y + hold->rect.h / 2;
    editor->press(hx, hy, MouseButton::primary, false, false, seconds_now());
    ASSERT_TRUE(pump(playing)) << "the preview clip reaches the player";
    editor->release(hx, hy, MouseButton::primary);
    ASSERT_TRUE(pump([&] { return !playing(); })) << "the release stops it";

    press("browser.detail.load");
    ASSERT_TRUE(pump([&] { return std::string(editor->preset().name) == "Night Glass"; }))
        << "the editor's patch is the published one, named by its title";

    press("browser.detail.save");
    auto saved = [] {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(presets_dir(), ec), end; !ec && it != end; it.increment(ec))
            if (it->path().stem() == "Night Glass" && it->path().parent_path().filename() == "Community")
                return true;
        return false;
    };
    ASSERT_TRUE(pump(saved)) << "SAVE LOCALLY writes into the library's Community folder";

    press("browser.detail.like");
    ASSERT_TRUE(pump([&] { return find("browser.form.switch") != nullptr; }))
        << "a guest is asked to sign in";
    press("browser.form.switch");
    ASSERT_TRUE(pump([&] { return Access::browser_model(*editor)->form == Form::create_account; }));
    type("browser.field.0", "ada");
    type("browser.field.1", "ada-password");
    type("browser.field.2", "ada-password");
    snapshot("browser_flow_create_account.png", [&](cairo_surface_t* f, const Theme& theme) {
        const FormSheet* sheet = nullptr;
        for (const auto& c : Access::browser(*editor)->children)
            if (auto* s = dynamic_cast<const FormSheet*>(c.get())) sheet = s;
        ASSERT_NE(sheet, nullptr);
        EXPECT_LT(distance(pixel(f, sheet->card.x + 26, sheet->card.y + 1), theme.primary), 0.08)
            << "the accent bar";
    });
    press("browser.form.submit");
    BrowserModel& model = *Access::browser_model(*editor);
    ASSERT_TRUE(pump([&] { return model.form == Form::none && !model.community.guest; }))
        << "the account is made: " << model.form_error;
    ASSERT_TRUE(pump([&] { return model.toast_text == "Liked."; }))
        << "the like waits for the new account, then applies: " << model.toast_text;
    // The list the sign-in reloads may have been read before the like landed, so TRENDING is shown
    // again before the panel is checked.
    ASSERT_TRUE(pump([&] { return model.closing_form == Form::none; }));
    press("browser.feed.0");
    ASSERT_TRUE(pump([&] { return model.community.list.loaded && find("browser.card.0") != nullptr; }));
    if (find("browser.detail.like") == nullptr) press("browser.card.0");
    ASSERT_TRUE(pump([&] {
        auto* like = dynamic_cast<Chip*>(find("browser.detail.like"));
        return like != nullptr && like->label == "LIKED";
    })) << "LIKED on the panel";
    snapshot("browser_flow_liked.png", [&](cairo_surface_t* f, const Theme& theme) {
        const Rect like = find("browser.detail.like")->rect;
        const Rect favorite = find("browser.detail.favorite")->rect;
        const Color on = pixel(f, like.x + 8, like.y + like.h / 2);
        const Color off = pixel(f, favorite.x + 8, favorite.y + favorite.h / 2);
        EXPECT_LT(distance(on, theme.primary), distance(off, theme.primary) - 0.02)
            << "LIKED is tinted toward the accent, FAVORITE is not";
    });
    const community::Card* liked = model.community.find(model.selection.id);
    ASSERT_NE(liked, nullptr);
    EXPECT_EQ(liked->likes, 1);

    // SHARE PRESET publishes the editor's sound under a new title; once the service has rendered
    // it, MY PRESETS lists it and LOAD brings it back into the editor under that title.
    ASSERT_TRUE(pump([&] { return model.closing_form == Form::none; })) << "the closed sheet has faded";
    press("browser.share");
    ASSERT_TRUE(pump([&] { return model.form == Form::share; }))
        << "form " << int(model.form) << " toast " << model.toast_text;
    model.form_fields[0] = TextInput{};
    type("browser.field.0", "Ada Glass");
    press("browser.form.submit");
    ASSERT_TRUE(pump([&] { return model.form == Form::none; })) << model.form_error;
    service_->control("/control/render");
    ASSERT_TRUE(pump([&] { return model.closing_form == Form::none; }));
    press("browser.feed.4");
    ASSERT_TRUE(pump([&] {
        return model.community.list.loaded && !model.community.list.cards.empty() &&
               model.community.list.cards[0].state == "published" && find("browser.card.0") != nullptr;
    })) << "MY PRESETS lists the rendered preset";
    press("browser.card.0");
    ASSERT_TRUE(pump([&] { return find("browser.detail.load") != nullptr; }));
    press("browser.detail.load");
    ASSERT_TRUE(pump([&] { return std::string(editor->preset().name) == "Ada Glass"; }));

    const std::string log = service_->control("/control/requests").body;
    EXPECT_EQ(count_of(log, "\"route\": \"publish\""), 2) << "the seed's and the sheet's";
    EXPECT_EQ(count_of(log, "\\\"title\\\":\\\"Ada Glass\\\""), 1) << "one publish from the sheet";
    EXPECT_EQ(count_of(log, "\"route\": \"download\""), 2) << "one for each LOAD; SAVE LOCALLY reuses it";
    EXPECT_EQ(count_of(log, "\"route\": \"like\""), 1);
}

} // namespace
