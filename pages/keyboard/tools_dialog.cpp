/*
 * Lays out and paints the tools dialog and the envelope freezer's dialog, and turns their clicks
 * into calls on the editor. The freezer dialog keeps no copy of the mode, the pending key or the
 * beat: its widgets and its painting ask the editor and the live state each time, and the slider
 * writes the beat back through the editor. The live state may be absent, in which case the readers
 * fall back to mode 0, no pending key and no refused key. Widgets hold references to the editor,
 * so it has to outlive both dialogs.
 */
#include "pages/keyboard/tools_dialog.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "editor/editor.h"
#include "engine/live_state.h"
#include "pages/keyboard/dialog_card.h"
#include "pages/keyboard/piano.h"
#include "pages/keyboard/special_assignment.h"
#include "pages/keyboard/tool_dialogs.h"
#include "render/theme.h"
#include "widgets/decimal_text.h"
#include "widgets/painter.h"
#include "widgets/slider.h"

namespace velmorant::ui {

namespace {

constexpr std::uint8_t kNormal = 0;
constexpr std::uint8_t kBold = 1;
constexpr std::uint8_t kLeft = 0;
constexpr std::uint8_t kCentre = 1;
constexpr double kMaxBeat = 4.0;
// The position of "OFF" in the names of `audition_name`; the two have to move together.
constexpr int kOffMode = 3;

// The body and label, the tool's icon above the centre and three lines of description below it.
void paint_tool_button(Button& button, Painter const& painter, char const* sprite,
                       char const* const (&lines)[3]) {
    // The qualified name calls the base painting directly. A plain `button.paint(painter)` would
    // dispatch to the derived class, whose `paint` calls this function, and recurse without end.
    button.Button::paint(painter);
    double const cx = button.rect.x + button.rect.w / 2.0;
    double const cy = button.rect.y + button.rect.h / 2.0;
    painter.sprite(sprite, cx - 48, cy - 104, 0, 1.0);
    for (int i = 0; i < 3; ++i)
        tool_text(painter, cx, cy + 26 + 17 * i, lines[i], 12, kNormal, kCentre, painter.theme.text_dim);
}

// Gives the child its id and rectangle, then lets it lay out.
template <typename T> T& placed(T& child, char const* id, Rect rect) {
    child.id = id;
    child.rect = rect;
    child.on_layout();
    return child;
}

// The next audition mode; a played key refused under the old one is forgotten.
void next_audition_mode(LiveState* live) {
    if (!live) return;
    int const mode = live->freezer_pattern.load();
    // Steps 0, 1, 2, 3 and back to 0. Adding the mode count before the last remainder keeps a
    // negative value in range: -1 gives (-1 + 5) % 4 = 0.
    live->freezer_pattern.exchange(((mode % kAuditionModes) + kAuditionModes + 1) % kAuditionModes);
    live->freezer_rejected_key.exchange(-1);
}

} // namespace

std::string note_name(int key) {
    return note_label(key);
}

char const* audition_name(int mode) {
    static constexpr char const* kNames[kAuditionModes] = {"HELD NOTE", "EACH BEAT", "FROZEN", "OFF"};
    // The limit keeps the index inside the table: 7 reads as "OFF" and -2 as "HELD NOTE".
    return kNames[std::clamp(mode, 0, kAuditionModes - 1)];
}

// The word holds the key plus one, which leaves 0 free to mean that nothing is pending. The key is
// widened to 64 bits before one is taken off, then limited to -1..128 before it is narrowed to
// `int`.
std::string freezer_status(std::uint64_t pending, double beat) {
    if (pending == 0) return "No assignment yet";
    // A key word the engine never writes still names some key, never an overflowed one.
    std::int64_t const key = std::int64_t{freezer_choice_key_plus_one(pending)} - 1;
    long long whole = 0;
    long long percent = 0;
    // Beat 2.5 gives whole 2 and percent 50, shown as "Beat 3 : 50%". The cap of 99 handles
    // fractions that round up to 100, and the test keeps infinities, NaN and huge values away from
    // the integer conversion; those read as "Beat 1 : 0%".
    if (std::isfinite(beat) && std::abs(beat) < 1e9) {
        whole = static_cast<long long>(std::floor(beat));
        percent = std::min(std::llround((beat - static_cast<double>(whole)) * 100.0), 99LL);
    }
    return "Assign to " + note_name(static_cast<int>(std::clamp<std::int64_t>(key, -1, 128))) +
           " - Freeze envelopes at Beat " + std::to_string(whole + 1) + " : " + std::to_string(percent) +
           "% duty cycle";
}

// ---- the tools dialog ----

VelmToolsDialog::VelmToolsDialog(Editor& editor, Size window) {
    id = kToolsDialogId;
    double const w = window.width;
    // Covers the whole window. The children are placed in window coordinates too, with CANCEL tied
    // to the right edge: in a window 1000 wide it spans 820 to 952.
    rect = {0, 0, w, double(window.height)};
    placed(add<EnvelopeFreezerButton>(editor), "velm.tools.freezer", {48, 110, 240, 240});
    placed(add<PitchBakerButton>(editor), "velm.tools.baker", {304, 110, 240, 240});
    placed(add<Button>("CANCEL", [&editor] { editor.close_velm_tools(false); }), "velm.tools.cancel",
           {w - 180, 28, 132, 38});
}

VelmToolsDialog::~VelmToolsDialog() = default;

void VelmToolsDialog::paint(Painter const& painter) {
    painter.renderer.fill(rect, 0, painter.theme.background);
    tool_text(painter, 48, 55, "VELM TOOLS", 22, kBold, kLeft, painter.theme.text);
}

EnvelopeFreezerButton::EnvelopeFreezerButton(Editor& editor)
    : Button("ENVELOPE FREEZER", [&editor] { editor.start_envelope_freezer(); }) {}

EnvelopeFreezerButton::~EnvelopeFreezerButton() = default;

void EnvelopeFreezerButton::paint(Painter const& painter) {
    static constexpr char const* kLines[3] = {"Freeze all envelope values", "at a given duty cycle",
                                              "using a trigger key"};
    paint_tool_button(*this, painter, "icon/envelope-freezer", kLines);
}

PitchBakerButton::PitchBakerButton(Editor& editor)
    : Button("PITCH BAKER", [&editor] { editor.start_pitch_baker(); }) {}

PitchBakerButton::~PitchBakerButton() = default;

void PitchBakerButton::paint(Painter const& painter) {
    static constexpr char const* kLines[3] = {"Bake the ideal note's sound", "to a run of pitched keys",
                                              "that keep time"};
    paint_tool_button(*this, painter, "icon/pitch-baker", kLines);
}

// ---- the envelope freezer ----

FreezeWizardDialog::FreezeWizardDialog(Editor& owner, Size window) : editor(owner) {
    id = kFreezerDialogId;
    double const w = window.width;
    double const h = window.height;
    rect = {0, 0, w, h};
    // The embedded keyboard lies exactly over the page's, so the card sits where it would.
    Component const* const page_piano = editor.root() ? editor.root()->find("piano") : nullptr;
    // Without a keyboard on the page, a strip 72 high is placed 12 above the window's bottom edge.
    Rect const keys = page_piano ? page_piano->rect : Rect{12, h - 84, w - 24, 72};
    double const width = std::min(w - 24, 620.0);
    // The card is 240 high and starts 246 above the keys, leaving a gap of 6. In a window 1000
    // wide it takes its full 620 and starts at x = 190.
    panel = {std::floor((w - width) / 2), keys.y - 246, width, 240};
    Rect const& p = panel;
    // Capturing `e` by reference binds the callbacks to the editor itself, so they stay valid
    // after the constructor returns and do not go through the dialog.
    Editor& e = editor;

    Button& mode = placed(add<Button>(std::string(), [&e] { next_audition_mode(e.live()); }),
                          "velm.freezer.mode", {p.x + 18, p.y + 66, 180, 32});
    // The button is created with an empty label because this function supplies the text, which
    // follows the mode as it changes.
    mode.label_fn = [&e] {
        LiveState const* const live = e.live();
        return std::string("AUDITION: ") + audition_name(live ? live->freezer_pattern.load() : 0);
    };

    duty_rect = {p.x + 18, p.y + 116, p.w - 36, 34};
    Slider& duty = add<Slider>();
    duty.label = "DUTY CYCLE";
    // The slider runs 0 to 1 over four beats: beat 3 shows at 0.75, and dragging to 0.75 sets beat
    // 3. The factor 0.25 is the inverse of `kMaxBeat`, so both have to change together.
    duty.value = [&e] { return std::clamp(e.freezer_beat() * 0.25, 0.0, 1.0); };
    duty.text = [&e] { return decimal_text(e.freezer_beat(), 2) + " BT"; };
    duty.set = [&e](double v) { e.set_freezer_beat(kMaxBeat * v); };
    placed(duty, "velm.freezer.slider", duty_rect);

    // The shared dialog buttons use the id prefix "velm.freezer" and sit 198 below the card's top.
    add_tool_dialog_buttons(*this, e, p, p.y + 198, "velm.freezer");
    placed(add<Piano>(editor), "velm.freezer.piano", keys);
}

FreezeWizardDialog::~FreezeWizardDialog() = default;

void FreezeWizardDialog::paint(Painter const& painter) {
    Theme const& t = painter.theme;
    Renderer& r = painter.renderer;
    Rect const& p = panel;
    paint_dialog_card(painter, p, CardShadow::drop);
    tool_text(painter, p.x + 18, p.y + 25, "ENVELOPE FREEZER", 13, kBold, kLeft, t.text);
    tool_text(painter, p.x + 18, p.y + 48, "Set the duty cycle, then press a key to assign it.", 11, kNormal,
              kLeft, t.text_dim);
    static constexpr char const* kBeats[] = {"1", "2", "3", "4"};
    // Label n stands where the slider holds beat n counted from 0, so "1" marks the start. It is
    // aligned left to keep within the slider's edge, while the others are centred on their quarter
    // points.
    for (int n = 0; n < 4; ++n)
        tool_text(painter, duty_rect.x + n * duty_rect.w * 0.25, duty_rect.y + duty_rect.h + 3, kBeats[n], 8,
                  kNormal, n == 0 ? kLeft : kCentre, t.text_faint);

    Rect const well{p.x + 18, p.y + 158, p.w - 36, 30};
    r.fill(well, 6, t.well);
    LiveState const* const live = editor.live();
    // Loaded once, so the status text and its colour agree even if the engine records a key in the
    // middle of painting.
    std::uint64_t const pending = live ? live->freezer_choice.load() : 0;
    tool_text(painter, well.x + 10, well.y + 20, freezer_status(pending, editor.freezer_beat()), 10.5, kBold,
              kLeft, pending == 0 ? t.text_dim : t.primary);

    int const mode = live ? live->freezer_pattern.load() : 0;
    int const refused = live ? live->freezer_rejected_key.load() : -1;
    // The off hint comes before the refusal, so with auditioning off a leftover refused key shows
    // no message.
    if (mode == kOffMode)
        tool_text(painter, p.x + 210, p.y + 87, "Off: select an audition mode to record.", 10, kNormal, kLeft,
                  t.text_dim);
    else if (refused >= 0)
        tool_text(painter, p.x + 210, p.y + 87, "No freezer can take that key.", 10, kNormal, kLeft,
                  t.text_dim);
}

// Takes in the four changing values that `paint` draws from, with the same fallbacks when there is
// no live state. A new value read in `paint` belongs here too.
void FreezeWizardDialog::hash(Hash& h) const {
    LiveState const* const live = editor.live();
    h.u64(live ? live->freezer_choice.load() : 0);
    h.i32(live ? live->freezer_rejected_key.load() : -1);
    h.i32(live ? live->freezer_pattern.load() : 0);
    h.exact(editor.freezer_beat());
}

} // namespace velmorant::ui
