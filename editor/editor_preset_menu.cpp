// The header's preset controls: the "PRESET" actions menu, opening the preset browser and stepping
// to the previous or next preset. Menu rows run inside the popup's press, so each only queues its
// work for the next tick, when nothing is pointing into the popup any more. Editor thread.
#include <string>
#include <utility>

#include "browser/preset_files.h"
#include "browser/preset_library.h"
#include "editor/editor.h"
#include "user/user_paths.h"
#include "widgets/popup_menu.h"

namespace velmorant::ui {

namespace {

MenuItem row(std::string label, std::function<void()> action, bool separator = false) {
    MenuItem item;
    item.label = std::move(label);
    item.action = std::move(action);
    item.separator = separator;
    return item;
}

} // namespace

std::vector<MenuItem> Editor::preset_actions_menu() {
    std::vector<MenuItem> items;
    items.push_back(row("Save preset", [this] {
        defer([this] {
            if (!preset_file_.empty() && !is_factory_preset(preset_file_)) {
                if (!save_preset_to(preset_file_))
                    open_notice("SAVE FAILED", "The preset could not be saved.");
                return;
            }
            // Factory presets stay as installed and a patch without a file has nowhere to go:
            // both become a new user preset, named in the browser.
            open_preset_menu({});
            if (browser_model_) browser_model_->open_form(Form::duplicate, 0);
        });
    }));
    items.push_back(row("Revert preset", [this] {
        defer([this] {
            if (!baseline_) {
                open_notice("CANNOT REVERT", "There is no saved preset to revert to.");
                return;
            }
            apply_loaded(*baseline_, browser_base(), preset_file_);
        });
    }));
    items.push_back(row("Duplicate preset", [this] {
        defer([this] {
            // Like every save, a duplicate made while a macro records holds the patch from before.
            Patch const patch = macro_snapshot_ ? *macro_snapshot_ : patch_;
            std::filesystem::path new_file;
            std::string error;
            if (!duplicate_user_preset(patch, browser_base(), &new_file, &error)) {
                open_notice("DUPLICATE FAILED", error);
                return;
            }
            save_local_preview(new_file, patch, browser_base());
            load_preset_file(new_file);
        });
    }));
    // Listed always so the menu keeps its shape; only a patch with a file can be renamed.
    std::function<void()> rename;
    if (!preset_file_.empty())
        rename = [this] {
            defer([this] {
                open_preset_menu({});
                if (browser_model_) browser_model_->open_form(Form::rename, 0);
            });
        };
    items.push_back(row("Rename preset", std::move(rename)));
    items.push_back(row("Clone preset A to B", [this] { defer([this] { confirm_clone_ab(0); }); }));
    items.push_back(row("Clone preset B to A", [this] { defer([this] { confirm_clone_ab(1); }); }));
    items.push_back(row(
        "Theme Settings", [this] { defer([this] { open_settings(); }); }, true));
    items.push_back(row(
        "About", [this] { defer([this] { open_about(); }); }, true));
    return items;
}

void Editor::open_preset_actions(Rect anchor) {
    open_menu(preset_actions_menu(), "PRESET", anchor.x, anchor.y + anchor.h + 4.0);
}

void Editor::open_preset_menu(Rect) {
    drop_special_assignment_popup();
    if (preset_browser_ && !browser_closing_) return;
    diagnostic_log(context_.log, "preset browser open begin");
    if (popup_) popup_->closing = true;
    close_popover();
    stop_linking();
    finish_macro(false);
    if (!browser_model_)
        browser_model_ =
            std::make_unique<BrowserModel>(*this, context_.transport, context_.community_url, config_dir());
    browser_model_->tick(now_);
    browser_model_->open();
    // A browser still fading out fades back in from where it is.
    browser_opacity_ = preset_browser_ ? browser_opacity() : 0.0;
    browser_changed_at_ = now_;
    browser_closing_ = false;
    build_browser();
    diagnostic_log(context_.log, "preset browser open complete");
}

void Editor::step_preset(int delta) {
    if (!browser_model_) {
        browser_model_ =
            std::make_unique<BrowserModel>(*this, context_.transport, context_.community_url, config_dir());
        browser_model_->open();
    }
    browser_model_->step_preset(delta);
}

} // namespace velmorant::ui
