// An editor model for the widget tests: remembered choices, a clock and a window size, and a popup
// slot that open_menu, open_confirmation, open_notice and show_announcement fill as the editor
// does. What the widgets never call aborts.
#pragma once

#include "editor/editor_model.h"
#include "widgets/popup_menu.h"
#include "widgets/popup_slot.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velmorant::test {

// State lives in public members, so a test sets clock or size directly and reads choices, popup
// and menus_opened back after driving a widget. Setters with empty bodies drop their argument, so
// the matching getters keep returning their constants.
class TestEditorModel : public ui::EditorModel {
public:
    std::map<std::string, int> choices;
    double clock = 0.0;
    ui::Size size{1200, 800};
    ui::PopupSlot popup;
    int menus_opened = 0;
    std::vector<bool> inspector_slots;

    // An unknown key is inserted with 0, so merely asking for a choice adds it to the map. The
    // reference stays valid while other keys are added, because std::map does not move its
    // elements.
    int& choice(std::string const& key) override { return choices[key]; }
    std::vector<bool>& inspector_layer_slots() override { return inspector_slots; }
    // Time stands still until the test assigns clock, which keeps timed behaviour repeatable.
    double now() const override { return clock; }
    ui::Size window() const override { return size; }
    // The popup gets the size and clock held at the moment of the call, so set both before
    // opening. The counter goes up here and not in the other three openers.
    void open_menu(std::vector<ui::MenuItem> items, std::string title, double x, double y) override {
        ++menus_opened;
        popup.replace(std::make_unique<ui::PopupMenu>(std::move(items), std::move(title), x, y, size, clock));
    }
    void open_confirmation(std::string text, std::string cancel_label, std::string confirm_label,
                           std::function<void()> action) override {
        popup.replace(ui::PopupMenu::confirmation(std::move(text), std::move(cancel_label),
                                                  std::move(confirm_label), std::move(action), size, clock));
    }
    // The slot is tested first, so closing is not read when there is no popup. A popup that is
    // still in the slot but closing counts as not open.
    bool menu_open() const override { return popup && !popup->closing; }
    // The editor's own two.
    void open_notice(std::string title, std::string message) {
        popup.replace(ui::PopupMenu::notice(std::move(title), std::move(message), "OK", size, clock));
    }
    void show_announcement(std::string title, std::string markdown, std::vector<ui::MenuItem> buttons,
                           std::map<std::string, ui::Image> images) {
        popup.replace(ui::PopupMenu::announcement(std::move(title), std::move(markdown), std::move(buttons),
                                                  size, clock, std::move(images)));
    }

    // Stays -1 whatever a widget passes to toggle_linking, whose body is empty.
    int linking() const override { return -1; }
    void toggle_linking(int) override {}
    ui::Page page() const override { return ui::Page::oscillator; }
    void show_page(ui::Page) override {}
    void open_settings() override {}
    void set_classic(bool) override {}
    void step_preset(int) override {}
    void open_preset_menu(ui::Rect) override {}
    void open_preset_actions(ui::Rect) override {}
    void set_ideal_note_mode() override {}
    double master() const override { return 0.0; }
    void set_master(double) override {}
    float master_pitch_setting(int) const override { return 0.0f; }
    void set_master_pitch_setting(int, float) override {}
    void close_pitch_settings() override {}
    bool envelope_override() const override { return false; }
    void set_envelope_override(bool) override {}
    double envelope_override_beats() const override { return 0.0; }
    void set_envelope_override_beats(double) override {}
    bool envelope_override_restart() const override { return false; }
    void set_envelope_override_restart(bool) override {}
    void open_sample_picker(int) override {}
    // The return type is a reference and this model holds no patch to refer to, so a widget that
    // gets here ends the test process.
    ui::Patch const& preset() const override { std::abort(); }
    void send(ui::Edit const&) override {}
    // Null here means that a widget under test must cope without a live state.
    ui::LiveState* live() const override { return nullptr; }
    void play(int, bool, float) override {}
    void open_url(std::string const&) override {}
    void open_about() override {}
    void select_ab(int) override {}
    int ab_active() const override { return 0; }
    void remove_special_assignment(ui::SpecialAssignment const&) override {}
    ui::SpectrumBuffer const& spectrum(int) const override { std::abort(); }
    double sample_rate() const override { return 48000.0; }
    void relayout() override {}
};

} // namespace velmorant::test
