// The editor as the preset browser's model sees it: the current patch and file, loading, saving
// and naming presets, confirmations, links, the clipboard and the previews. Editor thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "model/patch.h"
#include "samples/preview_player.h"

namespace velmorant::ui {

class BrowserHost {
public:
    virtual ~BrowserHost() = default;

    virtual Patch const& browser_patch() const = 0;
    // The int a preset written for the browser carries beside its patch.
    virtual int browser_base() const = 0;
    virtual std::filesystem::path browser_file() const = 0; // empty when none
    virtual void browser_load_file(std::filesystem::path const& file) = 0;
    virtual void browser_load_patch(Patch const& patch, int base) = 0;
    virtual bool browser_save(bool as_new) = 0;
    virtual std::string browser_local_name_error(std::string const&, bool) const { return "Unavailable."; }
    virtual bool browser_save_local_named(std::string const&, bool, std::string*) { return false; }
    virtual float browser_host_bpm() const = 0; // 0 when unknown
    virtual void browser_set_bpm(int bpm) = 0;
    virtual void browser_confirm(std::string const& text, std::string const& confirm_label,
                                 std::function<void()> action) = 0;
    virtual void browser_close() = 0;
    virtual void browser_open_url(std::string const& url) = 0;
    virtual void browser_copy(std::string const& text) = 0;
    virtual PreviewPlayer* browser_preview() = 0; // null without the engine's block
    virtual void browser_sound_preview(int, int) {}
    // One line for the instance's diagnostic log.
    virtual void browser_log(char const*) {}
};

} // namespace velmorant::ui
