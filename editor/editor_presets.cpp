// Which preset file the editor's patch belongs to and what that file held: loading, saving,
// duplicating and renaming presets, adopting patches the engine published, and the browser's
// loads, saves and name checks. Editor thread.
#include <memory>
#include <system_error>
#include <utility>

#include "browser/preset_files.h"
#include "browser/preset_library.h"
#include "browser/preset_names.h"
#include "editor/editor.h"
#include "io/stable_name.h"

namespace velmorant::ui {

namespace {

namespace fs = std::filesystem;

// Both limits count bytes, not characters. A name of 60 bytes or fewer is shown whole; a longer
// one keeps at most 57 bytes, so with the three dots it also stays within 60.
constexpr std::size_t kLongestShownFileName = 60;
constexpr std::size_t kShortenedFileName = 57; // bytes kept before "..."

constexpr char const* kPreviewFailedText =
    "The preset was saved, but its preview could not be generated. Any existing preview may be out of date.";

// The file name as a notice shows it: a long one is cut at a character boundary.
std::string shown_file_name(fs::path const& file) {
    std::string name = file.filename().string();
    if (name.size() <= kLongestShownFileName) return name;
    // If a three-byte character fills bytes 56 to 58, byte 57 is a continuation byte, so the cut
    // steps back to 56 and the whole character is dropped: 56 bytes and the dots make 59.
    std::size_t cut = kShortenedFileName;
    // A continuation byte at the cut means the cut falls inside a character.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
    return name + "...";
}

// Taken by value because replace_extension changes the path it is called on. The preview lies
// beside its preset and differs only in the extension.
fs::path preview_of(fs::path preset) {
    return preset.replace_extension(".wav");
}

// The error_code form does not throw: a path that cannot be examined counts as no regular file.
bool is_regular(fs::path const& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

} // namespace

// Replaces only the patch being edited. Input, linking and a recording macro that refer to the
// outgoing patch end before the assignment; the sample outlines go after it. baseline_ and
// preset_file_ are left alone, so loading a preset goes through apply_loaded.
void Editor::set_patch(Patch const& patch) {
    drop_special_assignment_popup();
    set_macro_preview(-1);
    finish_macro(false);
    if (link_popover_) release_pointers(*link_popover_);
    link_popover_.reset();
    drop_input();
    stop_linking();
    patch_ = patch;
    sample_previews_.clear();
    follow_path();
}

void Editor::set_preset(legacy::PresetData const& preset) {
    set_patch(legacy::from_preset(preset));
}

void Editor::apply_loaded(Patch const& patch, int value, fs::path const& file) {
    Patch const copy = patch; // `patch` may be the baseline that remember_baseline replaces
    remember_baseline(copy);
    // Counted before set_patch replaces patch_, since the latency report below is wanted only when
    // the number differs.
    int const shifters_before = pitch_shift_count();
    set_patch(copy);
    if (context_.load_patch) {
        // The engine takes the patch by its own route, so the file name waits here until
        // sync_preset sees a new patch_serial. It is set before the call so that it is already in
        // place by then.
        pending_preset_file_ = file;
        // A patch without a file gives up the old one at once; otherwise a save before the next
        // sync would overwrite the previous preset with it.
        if (file.empty()) preset_file_.clear();
        context_.load_patch(copy, value);
    } else {
        preset_file_ = file;
    }
    if (int const shifters = pitch_shift_count(); shifters != shifters_before) {
        rack_latency_to_report_ = shifters;
        report_rack_latency_if_ready();
    }
    if (preset_browser_ && browser_model_) ++browser_model_->changes;
}

void Editor::sync_preset() {
    LiveState* const live = context_.live;
    if (!live || live->program.load(std::memory_order_acquire) != 0) return;
    int const count = live->patch_serial.load(std::memory_order_acquire);
    bool const changed = count != last_live_patch_count_;
    // A pending first sync goes through even when the serial has not moved. In that case patch_
    // ends as a default Patch and baseline_ keeps its value.
    if (first_sync_pending_ == 0 && !changed) return;

    // Only a load the editor started knows its file; a host restore or an A/B switch has none.
    preset_file_ = changed && !pending_preset_file_.empty() ? pending_preset_file_ : fs::path();
    // The name serves one change only: the next serial change that the editor did not start finds
    // it empty.
    pending_preset_file_.clear();

    if (link_popover_) release_pointers(*link_popover_);
    link_popover_.reset();
    drop_input();
    if (preset_browser_ && browser_model_) ++browser_model_->changes;
    stop_linking();
    pending_edits_.clear(); // they belong to the patch being replaced
    finish_macro(false);
    patch_ = Patch{};
    first_sync_pending_ = 0;

    if (changed) {
        // Both patches are copied under one lock. The count was read before it, so a patch
        // published in between still differs from the remembered count and is picked up by the
        // next call.
        std::lock_guard<std::mutex> shared(live->mutex);
        patch_ = live->engine_patch;
        // Without an editor patch the baseline is null, and the menu's revert then answers with a
        // notice.
        baseline_ = live->has_editor_patch ? std::make_unique<Patch>(live->editor_patch) : nullptr;
        last_live_patch_count_ = count;
    }
    sample_previews_.clear();
    load_samples();
    follow_path();
}

// The argument must not refer to *baseline_: the assignment destroys the old baseline before
// set_patch reads the argument.
void Editor::remember_baseline(Patch const& patch) {
    baseline_ = std::make_unique<Patch>(patch);
    if (context_.set_patch) context_.set_patch(patch);
}

void Editor::load_preset_file(fs::path const& file) {
    diagnostic_log(context_.log, "preset load begin");
    int value = 0;
    std::string error;
    // A file that cannot be read leaves the patch, its file and the baseline as they were.
    if (std::optional<Patch> const loaded = read_preset(file, &value, &error)) {
        apply_loaded(*loaded, value, file);
        diagnostic_log(context_.log, "preset load complete");
        return;
    }
    diagnostic_log(context_.log, "preset load failed");
    open_notice("PRESET NOT LOADED", "Couldn't load " + shown_file_name(file) + "\n" + error);
}

bool Editor::save_preset_to(fs::path const& file) {
    diagnostic_log(context_.log, "preset save begin");
    // While a macro records, the patch holds the recording's trial values, not the preset.
    Patch const patch = macro_snapshot_ ? *macro_snapshot_ : patch_;
    if (!save_preset(file, patch, browser_base())) {
        diagnostic_log(context_.log, "preset save failed");
        return false;
    }
    save_local_preview(file, patch, browser_base());
    preset_file_ = file;
    // The baseline is the patch that was written, which during a macro recording is the snapshot
    // and not patch_.
    remember_baseline(patch);
    diagnostic_log(context_.log, "preset save complete");
    return true;
}

void Editor::save_local_preview(fs::path const& file, Patch const& patch, int value) {
    if (!context_.render_preview) return;
    if (context_.render_preview(file, patch, value)) return;
    defer([this] { open_notice("PREVIEW FAILED", kPreviewFailedText); });
}

// The new file is read back through load_preset_file, so the editor continues on what the file
// holds. True means that the file was written; a failed reading shows its own notice.
bool Editor::save_as_new() {
    Patch const patch = macro_snapshot_ ? *macro_snapshot_ : patch_;
    fs::path new_file;
    if (!duplicate_user_preset(patch, browser_base(), &new_file, nullptr)) return false;
    save_local_preview(new_file, patch, browser_base());
    load_preset_file(new_file);
    return true;
}

// ---- the browser's loads and saves ----

void Editor::browser_load_file(fs::path const& file) {
    defer([this, file] { load_preset_file(file); });
}

void Editor::browser_load_patch(Patch const& patch, int value) {
    // The deferred call outlives the caller's reference, so it keeps its own copy, shared between
    // copies of the callback.
    auto const copy = std::make_shared<Patch const>(patch);
    defer([this, copy, value] { apply_loaded(*copy, value, fs::path()); });
}

bool Editor::browser_save(bool as_new) {
    if (as_new || preset_file_.empty() || is_factory_preset(preset_file_)) return save_as_new();
    return save_preset_to(preset_file_);
}

void Editor::browser_set_bpm(int bpm) {
    Edit edit;
    edit.kind = kind_of(EditKind::Bpm);
    edit.value = static_cast<float>(bpm);
    send(edit);
}

// An empty result means the name can be used.
std::string Editor::browser_local_name_error(std::string const& name, bool rename) const {
    if (rename) {
        if (preset_file_.empty()) return "Duplicate this community preset before renaming it.";
        return preset_name_error(preset_file_.parent_path(), name, preset_file_);
    }
    fs::path const folder = preset_file_.empty() || is_factory_preset(preset_file_)
                                ? user_presets_dir()
                                : preset_file_.parent_path();
    return preset_name_error(folder, name, {});
}

bool Editor::browser_save_local_named(std::string const& name, bool rename, std::string* error) {
    auto const fail = [error](std::string const& text) {
        if (error) *error = text;
        return false;
    };
    if (std::string const problem = browser_local_name_error(name, rename); !problem.empty())
        return fail(problem);

    bool const into_user_folder = preset_file_.empty() || (!rename && is_factory_preset(preset_file_));
    fs::path const folder = into_user_folder ? user_presets_dir() : preset_file_.parent_path();
    fs::path const target = preset_named_path(folder, name);
    Patch copy = patch_;
    copy.name = fxp::detail::stable_name(name);

    if (!rename) {
        if (!save_new_preset(target, copy, browser_base()))
            return fail("The preset could not be saved; the destination may already exist.");
        save_local_preview(target, copy, browser_base());
        apply_loaded(copy, browser_base(), target);
        return true;
    }

    // A rename moves the file as it is on disk: the edits shown in the editor stay unsaved.
    int value = 0;
    std::string read_error;
    std::optional<Patch> saved = read_preset(preset_file_, &value, &read_error);
    if (!saved) return fail("The saved preset could not be read.");
    saved->name = copy.name;
    fs::path const old_file = preset_file_;
    std::error_code link_error;
    // Linking before removing keeps the preset under at least one name throughout. Both names are
    // in the same folder, because a rename never takes the user folder branch here.
    fs::create_hard_link(old_file, target, link_error); // refuses an existing target
    if (link_error) return fail("The preset could not be renamed; the destination may already exist.");
    std::error_code remove_error;
    if (!fs::remove(old_file, remove_error) || remove_error) {
        std::error_code ignored;
        fs::remove(target, ignored);
        return fail("The preset could not be renamed: its old file could not be removed.");
    }
    bool moved = false;
    if (fs::path const old_preview = preview_of(old_file); is_regular(old_preview)) {
        std::error_code move_error;
        fs::rename(old_preview, preview_of(target), move_error);
        moved = !move_error;
    }
    // Without a preview to move, one is rendered from the saved patch, since the file does not
    // hold the unsaved edits.
    if (!moved) save_local_preview(target, *saved, browser_base());
    apply_loaded(copy, browser_base(), target);
    // Must follow apply_loaded, which has just made the edited copy the baseline. In the other
    // order, a revert would return to the unsaved edits instead of the saved preset.
    remember_baseline(*saved);
    return true;
}

} // namespace velmorant::ui
