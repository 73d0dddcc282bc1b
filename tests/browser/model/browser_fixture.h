// The browser model on a temporary configuration folder, a recording host, the fake transport and
// a real preview player that the test itself mixes (there is no audio thread): helpers to bring the
// community client to a guest or signed-in session, to answer its requests and to write presets.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "browser/model/browser_model.h"
#include "browser/preset_files.h"
#include "community/session.h"
#include "io/stable_name.h"
#include "samples/preview_player.h"
#include "tests/community/fake_transport.h"
#include "tests/support/temp_home.h"
#include "user/user_paths.h"

namespace velmorant::test {

// The model is built with this base, and start_as_user writes the same string into the stored
// session, so both speak of one server.
inline const std::string kBase = "https://velmorant.invalid/apps/velmorant/community";

// Stands in for the plugin's side of the browser. Calls that would change something are only
// appended to the vectors below, in call order, and questions are answered from plain fields that
// a test sets beforehand.
class RecordingHost : public ui::BrowserHost {
public:
    ui::Patch const& browser_patch() const override { return patch; }
    int browser_base() const override { return 0; }
    std::filesystem::path browser_file() const override { return file; }
    void browser_load_file(std::filesystem::path const& f) override { loaded_files.push_back(f); }
    void browser_load_patch(ui::Patch const& p, int ideal) override { loaded_patches.emplace_back(p, ideal); }
    bool browser_save(bool as_new) override {
        saves.push_back(as_new);
        return save_ok;
    }
    // The interface's own answers unless a test sets the hooks.
    std::string browser_local_name_error(std::string const& name, bool rename) const override {
        // An empty std::function tests false, and the qualified call then goes straight to the
        // base class. An unqualified one would dispatch virtually and recurse into this override
        // without end.
        return name_error ? name_error(name, rename) : BrowserHost::browser_local_name_error(name, rename);
    }
    bool browser_save_local_named(std::string const& name, bool rename, std::string* error) override {
        return save_named ? save_named(name, rename, error)
                          : BrowserHost::browser_save_local_named(name, rename, error);
    }
    float browser_host_bpm() const override { return host_bpm; }
    void browser_set_bpm(int bpm) override { set_bpms.push_back(bpm); }
    void browser_confirm(std::string const& text, std::string const& label,
                         std::function<void()> action) override {
        // The action is kept and not run, so nothing is confirmed until a test calls it itself.
        confirms.push_back(Confirm{text, label, std::move(action)});
    }
    void browser_close() override { ++closes; }
    void browser_open_url(std::string const& url) override { urls.push_back(url); }
    void browser_copy(std::string const& text) override { copies.push_back(text); }
    ui::PreviewPlayer* browser_preview() override { return player; }
    void browser_sound_preview(int note, int bpm) override { sound_previews.emplace_back(note, bpm); }
    void browser_log(char const* line) override { logs.emplace_back(line); }

    struct Confirm {
        std::string text;
        std::string label;
        std::function<void()> action;
    };

    ui::Patch patch;
    // The preset file the host claims to have loaded; stepping through local presets starts from
    // it.
    std::filesystem::path file;
    std::vector<std::filesystem::path> loaded_files;
    std::vector<std::pair<ui::Patch, int>> loaded_patches;
    std::vector<std::string> copies;
    std::vector<std::string> urls;
    std::vector<Confirm> confirms;
    std::vector<int> set_bpms;
    std::vector<std::pair<int, int>> sound_previews;
    std::vector<bool> saves;
    std::vector<std::string> logs;
    bool save_ok = true;
    int closes = 0;
    float host_bpm = 0.0f;
    std::function<std::string(std::string const&, bool)> name_error;
    std::function<bool(std::string const&, bool, std::string*)> save_named;
    // Not owned, and null until a test sets it.
    ui::PreviewPlayer* player = nullptr;
};

// Tests call make() or one of the start functions before they touch model, which is null until
// then. Members are destroyed in reverse order, so the model goes before the host and the
// fixture's hold on the transport, and the temporary home goes last.
class BrowserFixture : public testing::Test {
protected:
    // A value inherited from the shell must not influence the tests. A derived SetUp has to call
    // this one itself.
    void SetUp() override { unsetenv("VELMORANT_COMMUNITY_URL"); }

    void make() { model = std::make_unique<ui::BrowserModel>(host, transport, kBase, ui::config_dir()); }

    std::filesystem::path presets() const { return ui::presets_dir(); }
    std::filesystem::path user() const { return ui::user_presets_dir(); }

    // A preset file at `path` with that note and author.
    static void write_preset(std::filesystem::path const& path, int note = -1,
                             std::string const& author = "") {
        ui::Patch patch;
        patch.ideal_note = note;
        patch.author = fxp::detail::stable_name(author);
        std::filesystem::create_directories(path.parent_path());
        // A failed ASSERT returns from this helper alone, not from the test that called it.
        ASSERT_TRUE(ui::save_preset(path, patch, 0)) << path;
    }

    void tick(double t) {
        // The time is kept so that reply and answer_page can tick again without letting any time
        // pass.
        clock = t;
        model->tick(t);
    }

    // Answers the one open request for `route`, then ticks.
    void reply(std::string const& route, int status, std::string const& body) {
        std::vector<std::size_t> const open = transport->open(route);
        // With two open requests it would be unclear which one is meant, and with none open[0]
        // would be out of range, so exactly one is demanded.
        ASSERT_EQ(open.size(), 1u) << route;
        transport->answer(open[0], status, body);
        tick(clock);
    }

    void grant_access() {
        reply("session.refresh", 200, "{\"accessToken\":\"" + std::string(64, 'b') + "\",\"expiresIn\":900}");
    }

    void start_as_guest() {
        make();
        tick(0);
        // No session is stored, so the client asks for a guest token first; the refresh that
        // grant_access answers is expected only after this reply.
        reply("guest.start", 200, "{\"token\":\"" + std::string(64, 'a') + "\"}");
        grant_access();
    }

    void start_as_user() {
        // The session has to be on disk before make() builds the model, since it takes the place
        // of the guest.start exchange.
        ASSERT_TRUE(community::save_session(ui::config_dir() / "community-session",
                                            community::Session{kBase, "ada", std::string(64, 'e')}));
        make();
        tick(0);
        grant_access();
    }

    // Answers the open "presets" request with those cards (ids), and "tags" when it is open.
    void answer_page(std::vector<long long> const& ids, bool more) {
        for (std::size_t i : transport->open("tags")) transport->answer(i, 200, "{\"tags\":[]}");
        // answer_page({4}, false) builds {"items":[{"id":4,"title":"Card
        // 4","creator":"maker4"}],"more":false}. Title and creator carry the id, so a test can
        // tell the cards apart.
        std::string text = "{\"items\":[";
        for (std::size_t i = 0; i < ids.size(); ++i) {
            std::string const id = std::to_string(ids[i]);
            if (i) text += ',';
            text += "{\"id\":";
            text += id;
            text += ",\"title\":\"Card ";
            text += id;
            text += "\",\"creator\":\"maker";
            text += id;
            text += "\"}";
        }
        text += std::string("],\"more\":") + (more ? "true" : "false") + "}";
        // Requests of an older list are answered too; the client drops them.
        std::vector<std::size_t> const open = transport->open("presets");
        ASSERT_FALSE(open.empty());
        for (std::size_t i : open) transport->answer(i, 200, text);
        tick(clock);
    }

    TempHome home;
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    RecordingHost host;
    std::unique_ptr<ui::BrowserModel> model;
    double clock = 0;
};

} // namespace velmorant::test
