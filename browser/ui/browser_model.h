// The preset browser's model (stand-in until the browser is built): the state the editor reads and
// writes (the open form, the closing form, the revision counters, the fade times) and the calls it
// makes. Stepping through presets and opening the browser do nothing yet.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "community/transport.h"
#include "editor/browser_host.h"
#include "widgets/component.h"

namespace velmorant::ui {

enum class Form : std::uint8_t { none = 0, duplicate_preset = 13, rename_preset = 14 };

class BrowserModel {
public:
    BrowserModel(BrowserHost& host, std::shared_ptr<community::Transport> transport,
                 std::string community_url, std::filesystem::path config_dir);

    void open();
    void closed();
    void tick(double now);
    void step_preset(int delta);
    bool key(KeyEvent const&) { return false; }
    bool escape();
    void open_form(Form form, long long item);

    // The revision the browser view was built from is revision(); the editor bumps editor_revision.
    std::uint64_t revision() const { return model_revision + editor_revision; }

    BrowserHost& host;
    std::shared_ptr<community::Transport> transport;
    std::string community_url;
    std::filesystem::path config_dir;

    Form form = Form::none;
    Form closing_form = Form::none; // for 0.16 s after a form closed
    double form_closed_at = -1.0;
    std::uint64_t model_revision = 0;
    std::uint64_t editor_revision = 0;
    double opened_at = -1.0;
    double closed_at = -1.0;
    double clock = 0.0;
};

} // namespace velmorant::ui
