// The editor model the tests of the graph editors, the link editing and the keyboard tools share:
// the widget tests' model with a patch of its own that `send` changes through the real
// `ui::apply_edit`, a log of every edit, menu and inspector request, and a line per call of the
// other hooks. The clock, the window, the choices, the live block (null unless one is made) and the
// spectrum buffer are members a test sets.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/apply_edit.h"
#include "tests/widgets/test_editor_model.h"
#include "widgets/decimal_text.h"

namespace velmorant::test {

class PageModel : public TestEditorModel {
public:
    struct Menu {
        std::vector<ui::MenuItem> items;
        std::string title;
        double x = 0.0;
        double y = 0.0;
    };
    struct InspectorRequest {
        std::string title;
        std::vector<int> targets;
        double x = 0.0;
        double y = 0.0;
    };

    ui::Patch patch{};
    std::vector<ui::Edit> edits;              // every edit sent, in order, after it was applied
    std::vector<Menu> menus;                  // every open_menu; the popup slot holds the newest
    std::vector<InspectorRequest> inspectors; // every open_link_inspector
    // One line per hook call: its name and arguments ("toggle_linking 3", "play 60 on 0.900").
    std::vector<std::string> hooks;
    std::unique_ptr<ui::LiveState> live_state; // null: an editor without an engine
    ui::SpectrumBuffer spectrum_buffer;        // what `spectrum` hands out for every id
    mutable std::vector<int> spectrum_ids;     // the ids `spectrum` was asked for
    int linking_source = -1;
    int macro_source = -1;

    // Makes a live block (zeroed as the engine starts it) for the test to fill.
    ui::LiveState& make_live() {
        live_state = std::make_unique<ui::LiveState>();
        return *live_state;
    }
    // The most recent edit; the test must know there is one.
    ui::Edit const& last_edit() const { return edits.back(); }

    ui::Patch const& preset() const override { return patch; }
    void send(ui::Edit const& edit) override {
        ui::apply_edit(patch, edit);
        edits.push_back(edit);
    }
    ui::LiveState* live() const override { return live_state.get(); }
    ui::SpectrumBuffer const& spectrum(int id) const override {
        spectrum_ids.push_back(id);
        return spectrum_buffer;
    }
    void open_menu(std::vector<ui::MenuItem> items, std::string title, double x, double y) override {
        menus.push_back({items, title, x, y});
        TestEditorModel::open_menu(std::move(items), std::move(title), x, y);
    }
    bool open_link_inspector(std::string const& title, std::vector<int> targets, double x,
                             double y) override {
        inspectors.push_back({title, std::move(targets), x, y});
        return true;
    }

    int linking() const override { return linking_source; }
    void toggle_linking(int source) override { log("toggle_linking", source); }
    int recording_macro() const override { return macro_source; }
    void record_macro(int source) override { log("record_macro", source); }
    void finish_macro(bool keep) override { log("finish_macro", keep ? "keep" : "discard"); }
    void set_macro_preview(int source) override { log("set_macro_preview", source); }
    void open_macro_inspector(int source, double x, double y) override {
        log("open_macro_inspector", source, number(x), number(y));
    }
    void play(int note, bool on, float velocity) override {
        log("play", note, on ? "on" : "off", number(velocity));
    }
    void relayout() override { log("relayout"); }
    void open_velm_tools() override { log("open_velm_tools"); }
    void open_pitch_settings() override { log("open_pitch_settings"); }
    void close_pitch_settings() override { log("close_pitch_settings"); }
    void set_ideal_note_mode() override { log("set_ideal_note_mode"); }
    void drag_baked_key(int key) override { log("drag_baked_key", key); }
    void hover_special_assignment(int key, ui::Rect) override { log("hover_special_assignment", key); }
    void edit_special_assignment(ui::SpecialAssignment const& a) override {
        log("edit_special_assignment", int(a.kind), a.key);
    }
    void remove_special_assignment(ui::SpecialAssignment const& a) override {
        log("remove_special_assignment", int(a.kind), a.key);
    }
    void set_master_pitch_setting(int index, float value) override {
        log("set_master_pitch_setting", index, number(value));
    }
    void open_sample_picker(int oscillator) override { log("open_sample_picker", oscillator); }
    void open_settings() override { log("open_settings"); }
    void show_page(ui::Page page) override { log("show_page", int(page)); }

    // Three decimals, whatever the locale.
    static std::string number(double v) { return ui::decimal_text(v, 3); }

private:
    static std::string word(std::string const& s) { return s; }
    static std::string word(char const* s) { return s; }
    static std::string word(int v) { return std::to_string(v); }

    template <typename... Args> void log(char const* name, Args const&... args) {
        std::string line = name;
        ((line += ' ', line += word(args)), ...);
        hooks.push_back(std::move(line));
    }
};

} // namespace velmorant::test
