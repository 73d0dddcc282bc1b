// The editor as every widget sees it: the one interface a widget holds (by reference) to read the
// patch and the host-bound values and to ask for every change. Editor thread only.
//
// The operations are in a fixed order; the ones with a body here are the interface's own
// defaults, the others every editor provides.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/spectrum_buffer.h"
#include "engine/live_state.h"
#include "model/patch.h"
#include "pages/keyboard/special_assignment.h"
#include "samples/sample_preview.h"
#include "widgets/geometry.h"
#include "widgets/menu_item.h"

namespace velmorant::ui {

// The page the header tabs choose.
enum class Page : std::uint8_t { oscillator = 0, signal = 1 };

class EditorModel {
public:
    virtual ~EditorModel() = default;

    virtual int linking() const = 0; // the source 0..18 in link mode, -1 when not linking
    virtual void toggle_linking(int source) = 0;
    virtual Page page() const = 0;
    virtual void show_page(Page page) = 0;
    virtual void open_settings() = 0;
    virtual bool classic() const { return false; }
    virtual void set_classic(bool classic) = 0;
    virtual void open_confirmation(std::string text, std::string cancel_label, std::string confirm_label,
                                   std::function<void()> action) = 0;
    virtual void step_preset(int delta) = 0;
    virtual void open_preset_menu(Rect anchor) = 0;
    virtual void open_preset_actions(Rect anchor) = 0;
    virtual void set_ideal_note_mode() = 0;
    virtual void open_velm_tools() {}
    virtual double master() const = 0;
    virtual void set_master(double value) = 0;
    virtual double master_pitch() const { return 0.5; }
    virtual void set_master_pitch(double) {}
    virtual double effective_pitch() const { return master_pitch(); }
    virtual double key_glide() const { return 0.0; }
    virtual void set_key_glide(double) {}
    virtual int suggested_note() const { return -1; }
    virtual double suggested_confidence() const { return 0.0; }
    virtual bool key_mapped_pitch() const { return true; }
    virtual void set_key_mapped_pitch(bool) {}
    virtual bool key_legato() const { return false; }
    virtual void set_key_legato(bool) {}
    virtual int pitch_algorithm() const { return 0; } // 0 granular, 1 phase vocoder, 2 Signalsmith
    virtual void set_pitch_algorithm(int) {}
    virtual float master_pitch_setting(int index) const = 0;
    virtual void set_master_pitch_setting(int index, float value) = 0;
    virtual void open_pitch_settings() {}
    virtual void close_pitch_settings() = 0;
    virtual bool envelope_override() const = 0;
    virtual void set_envelope_override(bool on) = 0;
    virtual double envelope_override_beats() const = 0; // 0..4
    virtual void set_envelope_override_beats(double beats) = 0;
    virtual bool envelope_override_restart() const = 0;
    virtual void set_envelope_override_restart(bool restart) = 0;
    virtual void open_sample_picker(int oscillator) = 0;
    virtual void close_sample_picker() {}
    virtual void sample_picker_changed() {}
    virtual void refresh_samples() {}
    virtual SamplePreview const& sample_preview(std::string const&) {
        static const SamplePreview empty;
        return empty;
    }
    virtual Patch const& preset() const = 0;
    // The only way the user interface changes the patch.
    virtual void send(Edit const& edit) = 0;
    virtual int recording_macro() const { return -1; }
    virtual void record_macro(int) {}
    virtual void finish_macro(bool) {}
    virtual void set_macro_preview(int) {}
    virtual void open_macro_inspector(int, double, double) {}
    // True when an inspector opened.
    virtual bool open_link_inspector(std::string const&, std::vector<int>, double, double) { return false; }
    virtual LiveState* live() const = 0; // null for offscreen editors
    virtual void play(int note, bool on, float velocity) = 0;
    virtual void drag_baked_key(int) {}
    virtual void open_url(std::string const& url) = 0;
    virtual void open_about() = 0;
    virtual void select_ab(int slot) = 0;
    virtual int ab_active() const = 0;
    virtual void hover_special_assignment(int, Rect) {}
    virtual void edit_special_assignment(SpecialAssignment const&) {}
    virtual void remove_special_assignment(SpecialAssignment const& assignment) = 0;
    virtual SpectrumBuffer const& spectrum(int id) const = 0;
    virtual double sample_rate() const = 0;
    // A per-view choice, never saved; a key not seen before starts at 0.
    virtual int& choice(std::string const& key) = 0;
    // The renderer layer slots this editor's open link inspectors hold (true: taken). Each editor
    // draws into its own renderer on its own thread, so the slots are per editor, never shared.
    virtual std::vector<bool>& inspector_layer_slots() = 0;
    virtual void relayout() = 0;
    virtual double now() const = 0;
    virtual Size window() const = 0; // logical units
    virtual void open_menu(std::vector<MenuItem> items, std::string title, double x, double y) = 0;
    virtual bool menu_open() const = 0;
};

} // namespace velmorant::ui
