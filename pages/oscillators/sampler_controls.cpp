// A SAMPLER panel's own controls: the sample view with its end marker and play head, the sample
// field, the OUTPUT / TRIGGER / PITCH buttons, the root-key button with its menu and the status
// line. Everything is read from the patch and the editor's cached sample summary when needed.
#include "pages/oscillators/sampler_controls.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "pages/oscillators/osc_panel.h"
#include "render/color_alpha.h"
#include "samples/sample_bank.h"
#include "widgets/decimal_text.h"
#include "widgets/painter.h"

namespace velmorant::ui {

namespace {

constexpr std::array<const char*, 12> kNoteNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                                    "F#", "G",  "G#", "A",  "A#", "B"};
constexpr double kMarkerReach = 10.0; // a press this close to the end marker drags it
constexpr double kViewInset = 8.0;    // the outline's track starts and ends this far inside the view

// The length is bounded by the array size, so a reference that fills the array without a
// terminating zero is still read within it.
std::string reference_of(Oscillator const& osc) {
    return std::string(osc.sample, ::strnlen(osc.sample, kSampleRefBytes));
}

// The outline holds pairs only for a loaded sample.
std::size_t outline_size(SamplePreview const& preview) {
    return preview.status == kSampleLoaded ? static_cast<std::size_t>(kSamplePreviewColumns) : 0;
}

// The value travels as a float whatever the member's type; the small whole numbers sent for
// settings and keys are exact in it.
Edit member_edit(int slot, OscMember member, double value) {
    Edit edit;
    edit.kind = kind_of(EditKind::OscMember);
    edit.index = slot;
    edit.sub = sub_of(member);
    edit.value = static_cast<float>(value);
    return edit;
}

// The outline of the chosen sample with the end of the played region as a draggable marker; a press
// anywhere else opens the sample picker.
class SampleView : public Component {
public:
    SampleView(EditorModel& editor, int slot_index, int accent_index)
        : model(editor), slot(slot_index), accent(accent_index) {}
    ~SampleView() override = default;

    void scene(StaticScene& scene) const override { scene.wells.push_back(rect); }

    // Painted back to front: the outline bars, a veil over the part after the end marker, the
    // marker with its grip, and last the play head. Without an outline a short text takes their
    // place.
    void paint(Painter const& painter) override {
        Theme const& t = painter.theme;
        Renderer& out = painter.renderer;
        SamplePreview const& preview = summary();
        double const x0 = rect.x, y0 = rect.y, w = rect.w, h = rect.h;
        double const cy = y0 + h / 2.0;
        std::size_t const n = outline_size(preview);
        if (n == 0) {
            TextStyle style;
            style.weight = 1;
            style.align = 1;
            // A chosen file that is missing or unreadable shows a large \"!\"; the other states
            // without an outline show the invitation to choose one.
            bool const fault = preview.status == kSampleMissing || preview.status == kSampleUnreadable;
            style.size = fault ? 22.0 : 10.0;
            style.color = fault ? t.tertiary : t.text_dim;
            out.text(x0 + w / 2.0, cy + 4.0, fault ? "!" : "CLICK TO CHOOSE A WAV", style);
            return;
        }
        Color const colour = accent_color(t, accent);
        double const a = h / 2.0 - 8.0;
        // The 16 units are kViewInset on both sides. track_length and move_marker use the same
        // inset, so a change here has to be made there too, or the marker no longer sits under the
        // pointer.
        double const track = w - 16.0;
        double const pitch = track / static_cast<double>(n);
        // Leaves half a unit between bars but never goes below one unit. A track of 300 with 100
        // columns has a pitch of 3 and bars of 2.5.
        double const bar = std::max(pitch - 0.5, 1.0);
        for (std::size_t i = 0; i < n; ++i) {
            SamplePeak const& peak = preview.peaks[i];
            // The peak is held at or above the centre line and the trough at or below it, so every
            // bar touches the centre. At a height of 84, a is 34 and a peak of 0.5 reaches 17
            // units up; silence still draws a bar one unit high.
            double const top = cy - a * std::clamp(double(peak.max), 0.0, 1.0);
            double const bottom = cy - a * std::clamp(double(peak.min), -1.0, 0.0);
            out.fill({x0 + kViewInset + double(i) * pitch, top, bar, std::max(bottom - top, 1.0)}, 0.0,
                     colour);
        }
        double const end = end_value();
        double const u = x0 + kViewInset + end * track;
        // The veil covers from the marker to the end of the track; at an end value of 1 its width
        // is 0.
        out.fill({u, y0 + 4.0, std::max(x0 + kViewInset + track - u, 0.0), h - 8.0}, 0.0,
                 faded(t.background, 0.65));
        out.fill({u - 1.0, y0 + 4.0, 2.0, h - 8.0}, 0.0, colour);
        out.fill({u - 4.0, y0 + 4.0, 8.0, 4.0}, 1.0, colour);
        double r = 0.0;
        // A position below 0 or past the end marker draws no play head.
        if (play_position(r) && r >= 0.0 && r <= end)
            out.fill({x0 + kViewInset + r * track - 0.5, y0 + 5.0, 1.0, h - 10.0}, 0.0, t.text);
    }

    void hash(Hash& h) const override {
        Oscillator const& osc = oscillator();
        SamplePreview const& preview = summary();
        h.text(reference_of(osc));
        h.i32(preview.status);
        h.exact(preview.seconds);
        h.u64(outline_size(preview));
        // The end marker's position comes from this value, so dragging the marker changes the
        // hash.
        h.exact(double(osc.sample_length));
    }

    void live_hash(Hash& h) const override {
        LiveState const* live = model.live();
        if (!live) return;
        // A relaxed load is enough: this one number is read by itself and orders no other data.
        float const r =
            live->sample_positions[static_cast<std::size_t>(slot)].load(std::memory_order_relaxed);
        h.bytes(&r, sizeof r);
    }

    // The whole view is reported, since the play head can be anywhere along it.
    void live_rects(std::vector<Rect>& out) const override { out.push_back(rect); }
    bool interactive() const override { return true; }

    bool press(MouseEvent const& event) override {
        if (event.button == MouseButton::secondary) return false;
        // The grab test looks at x alone, so the marker can be caught at any height. In a view 216
        // wide the track is 200; an end value of 0.5 puts the marker at 108, and presses from 98
        // to 118 take it.
        double const mx = rect.x + kViewInset + track_length() * end_value();
        if (outline_size(summary()) > 0 && std::abs(event.x - mx) <= kMarkerReach) {
            held = true;
            // The marker jumps to the pointer at once, so a press beside it already sends an edit.
            move_marker(event.x);
        } else {
            model.open_sample_picker(slot);
        }
        return true;
    }
    void drag(MouseEvent const& event) override {
        // A press that opened the picker leaves held false, so dragging on from it moves nothing.
        if (held) move_marker(event.x);
    }
    void release(MouseEvent const&) override { held = false; }
    void cancel() override {
        held = false;
        hovered = false;
    }
    bool dragging() const override { return held; }

    EditorModel& model;
    int slot;
    int accent;
    bool held = false; // the end marker is being dragged

private:
    Oscillator const& oscillator() const {
        return model.preset().oscillators[static_cast<std::size_t>(slot)];
    }
    SamplePreview const& summary() const { return model.sample_preview(reference_of(oscillator())); }
    double end_value() const { return std::clamp(double(oscillator().sample_length), 0.0, 1.0); }
    // At least 1, because move_marker divides by it.
    double track_length() const { return std::max(rect.w - 16.0, 1.0); }
    bool play_position(double& r) const {
        LiveState const* live = model.live();
        if (!live) return false;
        r = live->sample_positions[static_cast<std::size_t>(slot)].load(std::memory_order_relaxed);
        return true;
    }
    void move_marker(double x) {
        // The inverse of the marker position in paint: with a track of 200, a pointer 58 units
        // into the view gives (58 - 8) / 200 = 0.25. A pointer beyond either end gives 0 or 1.
        // Nothing is kept here; the marker is drawn from the patch's value.
        double const v = std::clamp((x - (rect.x + kViewInset)) / track_length(), 0.0, 1.0);
        model.send(member_edit(slot, OscMember::SampleLength, v));
    }
};

} // namespace

// Estimates the room at 8 units a character after taking off 44, and counts bytes, not glyphs. A
// field 193 wide has room for 18: a name of 18 bytes is kept whole, and a longer one becomes its
// first 15 bytes and three dots.
std::string fit_sample_name(std::string_view name, double field_width) {
    std::size_t const n = name.size();
    double const c = (field_width - 44.0) / 8.0;
    std::size_t k = 0;
    if (c > 4.0) {
        std::size_t const whole = static_cast<std::size_t>(std::floor(c));
        if (n <= whole) return std::string(name);
        k = whole - 3;
    } else {
        // With room for four characters or fewer, names up to 4 bytes stay whole and longer ones
        // keep one byte before the dots.
        if (n <= 4) return std::string(name);
        k = 1;
    }
    while (k > 0 && (static_cast<unsigned char>(name[k]) & 0xC0) == 0x80) --k;
    // The loop above moves the cut back past UTF-8 continuation bytes, so no character is split.
    // If the first character is wider than the cut, k reaches 0 and just the dots remain.
    return std::string(name.substr(0, k)) + "...";
}

std::string root_note_text(int key) {
    // The second modulo makes the remainder of a negative key positive, and floor rounds its
    // octave down to match. Key 60 reads C4, 0 reads C-1, 127 reads G9 and -1 reads B-2.
    int const pitch_class = ((key % 12) + 12) % 12;
    int const octave = static_cast<int>(std::floor(key / 12.0)) - 1;
    return std::string(kNoteNames[static_cast<std::size_t>(pitch_class)]) + std::to_string(octave);
}

Button& OscPanel::add_osc_button(const char* name, std::function<std::string()> caption) {
    Button& button = add<Button>();
    button.accent = accent;
    button.id = id + "." + name;
    button.label_fn = std::move(caption);
    return button;
}

// The captions are functions that read the patch whenever they are called, and the actions send
// edits, so a button keeps no copy of its setting. The rects are left to layout_sampler.
void OscPanel::build_sampler() {
    EditorModel* const m = &model;
    int const s = slot;
    preview = &add<SampleView>(model, slot, accent);
    preview->id = id + ".sample.view";

    sample = &add<Field>();
    sample->id = id + ".sample";
    // Shows what follows the last slash: \"kits/kick.wav\" reads \"kick.wav\". The field's width
    // is read at each call, so the name is fitted anew after a resize. The views point into the
    // local string, which lives until the fitted copy is returned.
    sample->text = [this] {
        std::string const reference = reference_of(oscillator());
        if (reference.empty()) return std::string("CHOOSE SAMPLE");
        std::size_t const slash = reference.rfind('/');
        return fit_sample_name(slash == std::string::npos ? std::string_view(reference)
                                                          : std::string_view(reference).substr(slash + 1),
                               sample->rect.w);
    };
    sample->action = [m, s] { m->open_sample_picker(s); };

    // Each press steps the setting to its next value, wrapping around.
    route = &add_osc_button("route", [this] {
        return std::string(std::clamp(oscillator().sample_route, 0, 1) == 1 ? "MASTER" : "CHAIN");
    });
    // Clamped as in the caption before stepping, so the press continues from the value shown: a
    // stored 5 reads MASTER and steps to 0, CHAIN.
    route->action = [this, m, s] {
        m->send(
            member_edit(s, OscMember::SampleRoute, (std::clamp(oscillator().sample_route, 0, 1) + 1) % 2));
    };
    trigger = &add_osc_button("trigger", [this] {
        // The order here is the stored value's order; the modulo in the action has to match the
        // number of names. A stored 7 reads BEAT and steps to NOTE.
        constexpr std::array<const char*, 3> kModes = {"NOTE", "NOTE+", "BEAT"};
        return std::string(kModes[static_cast<std::size_t>(std::clamp(oscillator().sample_trigger, 0, 2))]);
    });
    trigger->action = [this, m, s] {
        m->send(member_edit(s, OscMember::SampleTrigger,
                            (std::clamp(oscillator().sample_trigger, 0, 2) + 1) % 3));
    };
    pitch = &add_osc_button("pitch", [this] {
        return std::string(std::clamp(oscillator().sample_pitch, 0, 1) == 1 ? "KEY" : "ORIG");
    });
    pitch->action = [this, m, s] {
        m->send(
            member_edit(s, OscMember::SamplePitch, (std::clamp(oscillator().sample_pitch, 0, 1) + 1) % 2));
    };

    // Made without add_osc_button, so it is not given the panel's accent.
    root = &add<Button>();
    root->id = id + ".root";
    root->label_fn = [this] { return root_note_text(std::clamp(oscillator().root_key, 0, 127)); };
    root->action = [this] { open_root_note_menu(); };
}

void OscPanel::open_root_note_menu() {
    EditorModel* const m = &model;
    int const s = slot;
    int const current = oscillator().root_key;
    std::vector<MenuItem> octaves;
    // Eleven octaves of 12 keys would run to 131, so the last one stops at 127 and holds 8 keys.
    // The label k - 1 agrees with the octave number in root_note_text: k = 5 starts at key 60, C4,
    // under \"Octave 4\".
    for (int k = 0; k <= 10; ++k) {
        MenuItem octave;
        octave.label = "Octave " + std::to_string(k - 1);
        octave.submenu = true;
        for (int key = 12 * k; key < std::min(12 * k + 12, 128); ++key) {
            MenuItem note;
            note.label = root_note_text(key);
            note.current = key == current;
            // One marked key is enough to mark its octave, so the current key can be found from
            // the top level.
            octave.current = octave.current || note.current;
            // Takes the model, slot and key by value, so the item needs nothing from the panel
            // when it is chosen.
            note.action = [m, s, key] { m->send(member_edit(s, OscMember::RootKey, key)); };
            octave.children.push_back(std::move(note));
        }
        octaves.push_back(std::move(octave));
    }
    model.open_menu(std::move(octaves), "ROOT NOTE", root->rect.x, root->rect.y + root->rect.h);
}

std::string OscPanel::sample_status() const {
    SamplePreview const& summary = model.sample_preview(reference_of(oscillator()));
    switch (summary.status) {
    case kSampleNone:
        return "NO SAMPLE CHOSEN";
    case kSampleMissing:
        return "FILE MISSING FROM SAMPLE FOLDER";
    case kSampleUnreadable:
        return "UNSUPPORTED FILE";
    default:
        break;
    }
    // Reached for any status not handled above. Two or more channels read STEREO, anything less
    // MONO.
    return decimal_text(summary.seconds, 2) + " s  " + (summary.channels > 1 ? "STEREO" : "MONO");
}

void OscPanel::layout_sampler() {
    double const X = rect.x, Y = rect.y, W = rect.w;
    // Null components are skipped; the others get their rect before on_layout, which may place
    // children from it.
    auto place = [](Component* c, Rect r) {
        if (!c) return;
        c->rect = r;
        c->on_layout();
    };
    place(preview, {X + 16.0, Y + 56.0, W - 32.0, 84.0});
    place(sample, {X + 16.0, Y + 150.0, W - 32.0, 28.0});
    // The 44 units are two margins of 16 and two gaps of 6. A panel 224 wide gives buttons of 60
    // starting at 16, 82 and 148, the last ending at 208, the right margin.
    double const b = (W - 44.0) / 3.0;
    place(route, {X + 16.0, Y + 214.0, b, 24.0});
    place(trigger, {X + 16.0 + (b + 6.0), Y + 214.0, b, 24.0});
    place(pitch, {X + 16.0 + 2.0 * (b + 6.0), Y + 214.0, b, 24.0});
    // Lies over the lower right corner of the sample view, 8 units in from its right edge and 6 up
    // from its bottom.
    place(root, {X + W - 64.0, Y + 114.0, 40.0, 20.0});
    // Four columns, because a sampler has no PHASE knob.
    layout_knobs(Y + 260.0, 4);
}

void OscPanel::paint_sampler(Painter const& painter) const {
    Theme const& t = painter.theme;
    int const status = model.sample_preview(reference_of(oscillator())).status;
    TextStyle line;
    line.size = 9.0;
    line.weight = 1;
    line.align = 1;
    // The same two failures that show \"!\" in the sample view colour this line, so the two tests
    // should stay alike.
    line.color = status == kSampleMissing || status == kSampleUnreadable ? t.tertiary : t.text_dim;
    painter.renderer.text(rect.x + rect.w / 2.0, rect.y + 194.0, sample_status().c_str(), line);
    TextStyle caption;
    caption.size = 8.0;
    caption.weight = 1;
    caption.align = 1;
    caption.color = t.text;
    struct Caption {
        Button const* button;
        const char* text;
    };
    for (Caption const& c :
         {Caption{route, "OUTPUT"}, Caption{trigger, "TRIGGER"}, Caption{pitch, "PITCH"}}) {
        if (!c.button) continue;
        Rect const& b = c.button->rect;
        // Each caption sits 5 units above its button and is centred on the button's rect, so
        // layout_sampler has to have run.
        painter.renderer.text(b.x + b.w / 2.0, b.y - 5.0, c.text, caption);
    }
}

} // namespace velmorant::ui
