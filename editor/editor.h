// The root of the editor GUI, one per open editor window: it keeps its own copy of the patch,
// answers every widget (EditorModel) and the preset browser (BrowserHost), turns gestures into
// edits for the engine and notes for the note ring, and mirrors the host-bound settings to host
// parameters. The window host constructs it from the plug-in's context; the skin baker makes
// offscreen ones from an empty context and no host, and every operation works without the live
// block, the hooks or a host. Editor thread only.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "browser/model/browser_model.h"
#include "browser/ui/preset_browser.h"
#include "editor/browser_host.h"
#include "editor/drawer_links.h"
#include "editor/editor_context.h"
#include "editor/editor_host.h"
#include "editor/editor_model.h"
#include "editor/overlay_slot.h"
#include "editor/spectrum_buffer.h"
#include "model/host_parameters.h"
#include "model/legacy_preset.h"
#include "pages/keyboard/note_guess.h"
#include "pages/linking/link_bar.h"
#include "pages/linking/link_choice.h"
#include "pages/linking/link_inspector.h"
#include "pages/linking/link_popover.h"
#include "pages/page_builder.h"
#include "pages/rack/rack_column.h"
#include "pages/settings_drawer.h"
#include "render/theme_editor.h"
#include "widgets/component.h"
#include "widgets/popup_slot.h"
#include "widgets/tree_walk.h"

namespace velmorant::ui {

struct Painter;
class Renderer;
struct Skin;

inline constexpr int kSpectrumSlots = 32;
inline constexpr double kEditorSampleRate = 48000.0; // analysis rate whatever the host's

// The settings mirrored to host parameters, as the editor holds them without a live block.
struct HostBoundValues {
    double master = 0.8;
    double master_pitch = 0.5;
    double key_glide = 0.0;
    bool envelope_override = false;
    bool envelope_override_restart = false;
    double envelope_override_beats = 0.0;
    bool key_mapped_pitch = true;
    bool key_legato = false;
    int pitch_algorithm = 0;
    std::array<float, 4> master_pitch_settings = kMasterSettingDefaults;
};

// One component of the page root sliding into place.
struct MotionEntry {
    Component* component = nullptr; // not owned; a child of the page root
    Rect from;
    Rect to;
};

// The slide between the two pages of the classic layout.
struct PageMotion {
    std::vector<MotionEntry> entries;
    double started_at = -1.0;
    bool active = false;
    bool pending = false; // the next rebuild starts it
    int direction = 1;    // +1 toward the signal page, -1 toward the oscillator page
};

// Note keys the on-screen keyboard can play.
inline constexpr int kNoteKeys = 128;

class Editor : public EditorModel, public BrowserHost {
public:
    Editor(EditorContext context, EditorHost* host);
    ~Editor() override;
    Editor(Editor const&) = delete;
    Editor& operator=(Editor const&) = delete;

    // ---- EditorModel ----
    int linking() const override { return linking_source_; }
    void toggle_linking(int source) override;
    Page page() const override { return classic_ ? page_ : Page::signal; }
    void show_page(Page page) override;
    void open_settings() override;
    bool classic() const override { return classic_; }
    void set_classic(bool classic) override;
    void open_confirmation(std::string text, std::string cancel_label, std::string confirm_label,
                           std::function<void()> action) override;
    void step_preset(int delta) override;
    void open_preset_menu(Rect anchor) override;
    void open_preset_actions(Rect anchor) override;
    void set_ideal_note_mode() override;
    void open_velm_tools() override;
    double master() const override;
    void set_master(double value) override;
    double master_pitch() const override;
    void set_master_pitch(double value) override;
    double effective_pitch() const override;
    double key_glide() const override;
    void set_key_glide(double value) override;
    int suggested_note() const override { return note_guess_.note; }
    double suggested_confidence() const override { return note_guess_.confidence; }
    bool key_mapped_pitch() const override;
    void set_key_mapped_pitch(bool on) override;
    bool key_legato() const override;
    void set_key_legato(bool on) override;
    int pitch_algorithm() const override;
    void set_pitch_algorithm(int algorithm) override;
    float master_pitch_setting(int index) const override;
    void set_master_pitch_setting(int index, float value) override;
    void open_pitch_settings() override;
    void close_pitch_settings() override { close_dialog_ = true; }
    bool envelope_override() const override;
    void set_envelope_override(bool on) override;
    double envelope_override_beats() const override;
    void set_envelope_override_beats(double beats) override;
    bool envelope_override_restart() const override;
    void set_envelope_override_restart(bool restart) override;
    void open_sample_picker(int oscillator) override;
    void close_sample_picker() override { close_dialog_ = true; }
    void sample_picker_changed() override { dialog_changed_ = true; }
    void refresh_samples() override;
    SamplePreview const& sample_preview(std::string const& reference) override;
    Patch const& preset() const override { return patch_; }
    void send(Edit const& edit) override;
    int recording_macro() const override { return recording_source_; }
    void record_macro(int source) override;
    void finish_macro(bool keep) override;
    void set_macro_preview(int source) override;
    void open_macro_inspector(int source, double x, double y) override;
    bool open_link_inspector(std::string const& title, std::vector<int> targets, double x, double y) override;
    LiveState* live() const override { return context_.live; }
    void play(int note, bool on, float velocity) override;
    void drag_baked_key(int key) override;
    void open_url(std::string const& url) override { browser_open_url(url); }
    void open_about() override;
    void select_ab(int slot) override;
    int ab_active() const override;
    void hover_special_assignment(int key, Rect key_rect) override;
    void edit_special_assignment(SpecialAssignment const& assignment) override;
    void remove_special_assignment(SpecialAssignment const& assignment) override;
    SpectrumBuffer const& spectrum(int id) const override;
    double sample_rate() const override { return kEditorSampleRate; }
    int& choice(std::string const& key) override { return choices_[key]; }
    std::vector<bool>& inspector_layer_slots() override { return inspector_slots_; }
    void relayout() override { rebuild_requested_ = true; }
    double now() const override { return now_; }
    Size window() const override { return window_; }
    void open_menu(std::vector<MenuItem> items, std::string title, double x, double y) override;
    bool menu_open() const override;

    // ---- BrowserHost ----
    Patch const& browser_patch() const override { return patch_; }
    int browser_base() const override { return 0; }
    std::filesystem::path browser_file() const override { return preset_file_; }
    void browser_load_file(std::filesystem::path const& file) override;
    void browser_load_patch(Patch const& patch, int base) override;
    bool browser_save(bool as_new) override;
    std::string browser_local_name_error(std::string const& name, bool rename) const override;
    bool browser_save_local_named(std::string const& name, bool rename, std::string* error) override;
    float browser_host_bpm() const override;
    void browser_set_bpm(int bpm) override;
    void browser_confirm(std::string const& text, std::string const& confirm_label,
                         std::function<void()> action) override;
    void browser_close() override;
    void browser_open_url(std::string const& url) override;
    void browser_copy(std::string const& text) override;
    PreviewPlayer* browser_preview() override;
    void browser_sound_preview(int note, int bpm) override;
    void browser_log(char const* line) override { diagnostic_log(context_.log, line); }

    // ---- presets ----
    // Replaces the editor's patch, closing everything that pointed into the old one.
    void set_patch(Patch const& patch);
    void set_preset(legacy::PresetData const& preset);
    // Makes a loaded patch current and hands it to the engine; `file` may be empty (from memory).
    void apply_loaded(Patch const& patch, int value, std::filesystem::path const& file);
    // The baseline (the target of "Revert preset") becomes the patch, also for the plug-in.
    void remember_baseline(Patch const& patch);
    Patch const* baseline() const { return baseline_.get(); }
    // Reads and applies a preset file; a failure shows a notice.
    void load_preset_file(std::filesystem::path const& file);
    // Writes the patch (the macro snapshot while recording) over the file.
    bool save_preset_to(std::filesystem::path const& file);
    // Renders the preview WAV beside a saved preset.
    void save_local_preview(std::filesystem::path const& file, Patch const& patch, int value);
    // Saves a numbered duplicate in the user presets folder and loads it.
    bool save_as_new();
    // The rows of the "PRESET" menu; each queues its work for the next tick.
    std::vector<MenuItem> preset_actions_menu();

    // ---- the edit queue ----
    // Moves pending edits into the edit ring while it has room, then reports a waiting latency.
    void flush_edits();
    void report_rack_latency_if_ready();
    std::vector<Edit> const& pending_edits() const { return pending_edits_; }
    int waiting_note_offs() const { return waiting_note_offs_; }
    // Copies one A/B slot's patch over the other (source 0: A over B), once nothing is pending.
    void clone_ab(int source);
    // Asks before copying, in the popup.
    void confirm_clone_ab(int source);

    // ---- the tick ----
    // One frame's work at `now` (seconds on the steady clock): ideal-note capture, deferred actions,
    // the latency notice, adopting the engine's patch, host-moved values, the edit queue, spectra,
    // the note guess, a requested rebuild, then the animation and closing of every layer.
    void tick(double now);
    // A window nobody sees shows no spectra: its tick leaves them where they are.
    void set_shown(bool shown) { shown_ = shown; }
    bool rebuild_requested() const { return rebuild_requested_; }
    // Writes what the host moved of the three bound rack parameters into the patch, except the one
    // being dragged and while a macro is recorded.
    void pull_host_values();
    // Copies the engine's envelope-override values, the beats not while their slider is dragged.
    void pull_override_values();
    // Asks the plug-in to reload the patch's samples.
    void load_samples();
    // Adopts a patch the engine published.
    void sync_preset();

    // ---- keys ----
    // Closes the topmost overlay or ends the topmost mode; false when nothing took the key.
    bool escape();
    // A key from the window host; true when taken.
    bool key(KeyEvent const& event);
    // Over the special-assignment popup, its key or the corridor between them.
    bool over_special_assignment_zone(double x, double y) const;
    // The preset browser layer's opacity, fading over 0.2 s from where the last fade left it.
    double browser_opacity() const;
    // A link inspector has a value in text entry.
    bool editing_link() const;
    // Key presses other than Escape should reach `key`.
    bool wants_text() const;

    // ---- pointer and wheel ----
    // From the window host, in logical window units; times are seconds on its clock.
    void press(double x, double y, MouseButton button, bool shift, bool ctrl, double time);
    void drag(double x, double y, bool shift, bool ctrl);
    void release(double x, double y, MouseButton button);
    void move(double x, double y);
    void wheel(double x, double y, double delta, bool shift, bool ctrl, double time);
    void wheel_across(double x, double y, double delta);
    void leave();
    // The pointer was taken away mid-press (another client grabbed it): the release will never
    // come, so the held component's drag is cancelled and its host gesture closed.
    void cancel_pointer();
    // Before the view lets go of the host: ends what the pointer holds, closes every open host
    // gesture and hands edits still waiting over as a whole patch.
    void let_go();
    // The component the pointer is over, trying the layers from the dialog down.
    Component* hover_target(double x, double y) const;
    // The topmost link inspector under the point; null when none.
    LinkInspector* inspector_at(double x, double y) const;
    void set_hovered(Component* target, double x, double y);
    // The settings drawer while the settings are open, else the page root.
    Component* overlay_root() const;
    // Forgets the capture and the hover when they lie in the subtree, before it goes.
    void release_pointers(Component const& subtree);
    // What the window host reads for the cursor and the busy state, and the grip it allows.
    Component* captured() const { return capture_.holder(); }
    Component* hovered() const { return hovered_; }
    Point pointer() const { return pointer_; }
    bool grip_hovered() const { return grip_hovered_; }
    bool resizing() const { return resizing_; }
    void set_grip_available(bool available) { grip_available_ = available; }
    // The window host's view of the editor's input state: an open overlay or mode, or a drag
    // under way, holds the keyboard; `overlay_open` says whether an update message must wait.
    bool holds_input() const;
    bool overlay_open() const;
    std::string const& status_text() const { return status_text_; }
    void set_status_text(std::string text) { status_text_ = std::move(text); }

    // ---- overlay layers ----
    void open_notice(std::string title, std::string text);
    // An update message or announcement; refused while any overlay is open (it may come again).
    void show_announcement(std::string title, std::string markdown, std::vector<MenuItem> items,
                           std::map<std::string, Image> images);
    PopupMenu* popup() const { return popup_.get(); }
    void show_dialog(std::unique_ptr<Component> dialog);
    void drop_dialog();
    // Honours the close-the-dialog and dialog-changed flags.
    void follow_dialog();
    void drop_special_assignment_popup();
    // Closes the popups and the dialog, cancels every interaction under way and forgets the
    // capture and the hover.
    void drop_input();
    void build_browser();
    void drop_browser();
    // Rebuilds the browser when its model moved on, unless a drag in it is under way.
    void follow_browser();
    void set_settings_open(bool open);

    // ---- the page tree ----
    // Replaces the page tree with one built from the patch.
    void rebuild();
    Component* root() const { return root_.get(); }
    // Rebuilds only when the structure of the patch changed since the last rebuild.
    void follow_path();
    // The structural hash of the patch: the rack, the oscillators and modulators in use.
    std::uint64_t path_shape() const;
    // Clamps the size; a different one is stored and the tree rebuilt at it.
    void set_size(Size size);
    // Runs a requested rebuild now and puts every sliding component at its place.
    void finish_page_motion();
    PageMotion const& page_motion() const { return page_motion_; }
    // The first component with the id in the overlays, the page and the drawer; the popup only by
    // its own id. Null when none.
    Component* find(std::string const& id);
    SettingsDrawer* settings_drawer() const { return settings_drawer_.get(); }
    // The user's settings as the settings drawer edits them; the window host loads and saves them.
    ThemeEditor& theme_editor() { return theme_editor_; }
    // Redraw signatures: the static layer (the patch, the tree and the overlays) and the live one.
    std::uint64_t signature() const;
    std::uint64_t live_signature() const;
    // What the settings drawer's backdrop depends on: page, layout, patch name, shape and choices.
    std::uint64_t backdrop_key() const;

    // ---- drawing ----
    // One frame into `renderer`: the static layer (the skin's backdrop, or the fallback drawn from
    // the static scene), the page and the overlays in their order. `static_unchanged` is true when
    // only the live signature changed; then, with nothing overlaying the page, only the live
    // rectangles are redrawn, and nothing at all when there are none.
    void draw(Renderer& renderer, Skin const& skin, bool static_unchanged);
    // One component and its visible subtree; `clip` (below scroll views only) culls by footprint.
    void paint_tree(Component& component, Painter const& painter, Rect const* clip);
    // The still cards and wells of the page outside scrolling content, and every sprite size the
    // editor will ask for. Also run by the skin baker on offscreen editors.
    void collect(StaticScene& scene, SpriteNeeds& needs) const;
    // The static decoration of the page, scrolling content left out.
    void decorate(Painter const& painter) const;
    Rect drawer_bounds() const;
    void paint_grip(Painter const& painter) const;
    // The skin's baked pictures do not fit this window or layout: widgets draw everything.
    bool draws_directly(Skin const& skin) const;

    // ---- link mode and macro recording ----
    void stop_linking();
    void make_link_bar();
    // Moves the bar's top-left corner there, kept inside the window.
    void place_link_bar(double x, double y);
    // Opens the popover on a target id; an id naming nothing opens none.
    void edit_link(int target, double x, double y);
    // The entries of the menu of destinations inside folded module cards.
    std::vector<MenuItem> folded_targets(double x, double y);
    void open_more(double x, double y);
    void open_popover(LinkChoice choice, int target, double x, double y);
    void close_popover();
    void finish_popover();
    std::vector<LinkTarget> link_targets();
    LinkTarget const* target_at(std::vector<LinkTarget> const& targets, double x, double y) const;
    void paint_linking(Painter const& painter);
    bool open_inspector(double x, double y);
    void close_inspector();
    void close_unpinned_inspectors();
    void close_top_inspector();
    void raise_inspector(LinkInspector* inspector);
    // A dialog, the preset browser or a macro recording keeps inspectors from opening.
    bool inspectors_refused() const;
    // Replaces the unpinned inspectors with a new one; false when it has nothing to show.
    bool push_inspector(std::string title, std::vector<int> targets, int source, double x, double y);
    // Queues an action for the start of the next tick.
    void defer(std::function<void()> action) { deferred_.push_back(std::move(action)); }

    // ---- keyboard tools ----
    // The tools dialog's ENVELOPE FREEZER: opens the freezer at the next tick, over the tools dialog.
    void start_envelope_freezer();
    // The freezer dialog for the freeze key `key`, or for a new one (-1).
    void show_envelope_freezer(int key);
    // The freezer's beat position, 0..4; 0 without a live block.
    double freezer_beat() const;
    void set_freezer_beat(double beats);
    // Ends the tools dialog, the freezer or the baker; `okay` first applies the freezer or the baker,
    // and a freezer that cannot be applied stays open.
    void close_velm_tools(bool okay);
    // The pitch baker: opened at the next tick from the tools dialog, or at once; its draft block
    // lives in the live block while the dialog is open. A refused draft is answered with the reason.
    void start_pitch_baker();
    void show_pitch_baker();
    BakeBlock pitch_baker_draft() const;
    std::string set_pitch_baker_draft(BakeBlock const& block);
    // The baker's side of close_velm_tools: OKAY stores an acceptable draft; a refused one keeps the
    // dialog open with the reason shown.
    void close_pitch_baker(bool okay);
    Component* dialog() const { return dialog_.get(); }

private:
    friend struct EditorTestAccess; // the tests' way to set up overlay states directly

    void analyse_spectra();
    int pitch_shift_count() const;
    // Inside a press, its drag and its release, the first change of a host parameter opens its
    // gesture; outside, each change is a gesture of its own.
    void send_host(std::uint32_t id, double normalised);
    // Closes the gestures opened since the press, in the order they opened.
    void end_gestures();
    // Around a press or a release: the gestures close at its end unless a component still holds
    // the pointer.
    struct GestureSpan {
        explicit GestureSpan(Editor& owner) : editor(owner) { owner.pointer_event_ = true; }
        ~GestureSpan();
        GestureSpan(GestureSpan const&) = delete;
        GestureSpan& operator=(GestureSpan const&) = delete;
        Editor& editor;
    };
    void hand_over_unsent_edits();
    // The writer side of the rings, held around every push; empty without a shared mutex.
    std::unique_lock<std::mutex> ring_writer() const;
    void push_pending();
    bool push_waiting_note_offs();
    void store_waiting_ab();
    DrawerLinks drawer_links();
    void step_page_motion(double now);
    void paint_static_layer(Painter const& painter) const;

    // Keeps what an event replaces in the popup, dialog and special-assignment slots alive until
    // the outermost event call returns.
    struct EventScope {
        explicit EventScope(Editor& editor)
            : popup(editor.popup_), dialog(editor.dialog_), special(editor.special_popup_) {}
        PopupSlot::Dispatch popup;
        OverlaySlot<Component>::Dispatch dialog;
        OverlaySlot<Component>::Dispatch special;
    };
    void install_popup(std::unique_ptr<PopupMenu> popup);
    void destroy_popup();
    // The press's taker holds the capture; a popup the press opened takes capture and hover.
    void take_press(Component const* layer, Component* taker, MouseEvent const& event);
    bool open_link_popover_at(double x, double y);
    // The layer is still installed: a press may replace the one it went to.
    bool layer_alive(Component const* layer) const;
    void finish_press();
    // The browser is fading out or its form sheet is: presses and wheel steps over it are ignored.
    bool browser_busy() const;
    bool in_grip(double x, double y) const;

    // Declaration order is destruction order in reverse: the overlays go first, the sample
    // previews last.
    std::map<std::string, SamplePreview> sample_previews_;
    double link_bar_x_ = 200.0;
    double link_bar_y_ = 46.0;
    std::vector<std::function<void()>> deferred_;
    std::filesystem::path preset_file_;
    std::filesystem::path pending_preset_file_;
    EditorContext context_;
    std::unique_ptr<Patch> baseline_;
    int last_latency_serial_ = 0;
    int rack_latency_to_report_ = -1;
    EditorHost* host_ = nullptr;
    Patch patch_{};
    bool capture_armed_ = false;
    std::unique_ptr<Patch> macro_snapshot_;
    int recording_source_ = -1;
    int first_sync_pending_ = -1;
    int last_live_patch_count_ = 0;
    HostBoundValues local_;
    Page page_ = Page::oscillator;
    bool classic_ = false;
    bool shown_ = true;
    std::map<std::string, int> choices_;
    // Before inspectors_, so it outlives the inspectors that give their slots back to it.
    std::vector<bool> inspector_slots_;
    std::map<int, Rect> card_positions_;
    Size window_{1200, 800};
    bool settings_open_ = false;
    bool grip_available_ = false;
    std::string status_text_;
    ThemeEditor theme_editor_;
    std::unique_ptr<SpectrumBuffer[]> spectra_;
    std::array<int, kSpectrumSlots> spectrum_ids_{};
    SpectrumBuffer empty_spectrum_;
    NoteGuess note_guess_;
    std::vector<Edit> pending_edits_;

    // The page tree and the overlays.
    std::uint64_t shape_at_rebuild_ = 0;
    double wheel_latch_time_ = -10.0;
    Component* wheel_latch_ = nullptr; // not owned: the scroll view that took the latest step
    std::unique_ptr<Component> root_;
    OverlaySlot<Component> special_popup_;
    Rect special_key_rect_;
    int special_key_ = -1;
    std::unique_ptr<BrowserModel> browser_model_;
    std::unique_ptr<PresetBrowser> preset_browser_;
    bool browser_closing_ = false;
    double browser_changed_at_ = -10.0;
    double browser_opacity_ = 0.0;
    std::unique_ptr<SettingsDrawer> settings_drawer_;
    PopupSlot popup_;
    OverlaySlot<Component> dialog_;
    bool dialog_changed_ = false;
    bool close_dialog_ = false;
    bool rebuild_requested_ = false;
    bool popup_opened_ = false;
    PointerCapture capture_;     // the press's taker, its button and the last press for double clicks
    bool pointer_event_ = false; // inside a press or a release
    std::vector<std::uint32_t> gestures_; // host parameters with an open gesture
    Component* hovered_ = nullptr;
    bool grip_hovered_ = false;
    bool resizing_ = false;
    int linking_source_ = -1;
    std::unique_ptr<LinkBar> link_bar_;
    std::unique_ptr<LinkPopover> link_popover_;
    std::vector<std::unique_ptr<LinkInspector>> inspectors_;
    Point pointer_{-100.0, -100.0};
    Point resize_origin_;
    double now_ = 0.0;
    PageMotion page_motion_;
    std::vector<Rect> frame_rects_; // the live rectangles of a partial frame, kept between frames

    // Note-offs that found the note ring full, by key; they go before any later note.
    std::array<bool, kNoteKeys> note_off_waiting_{};
    int waiting_note_offs_ = 0;
    // The latest A/B switch or copy, waiting for the pending list to empty (slot -1: none).
    struct AbRequest {
        bool copy = false;
        int slot = -1;
    };
    AbRequest waiting_ab_;
};

// The action the link bar is given for leaving link mode: queued as a deferred action.
std::function<void()> defer_stop_linking(Editor& editor);

} // namespace velmorant::ui
