/*
 * Builds a row of widgets for each entry in the patch's display order and turns presses and drags
 * on them into edits sent through the editor. A grip reports its press, pointer travel and release
 * to the column, which holds the source and target positions and sends a move on drop. Rows are
 * addressed by display position while edits name an envelope index, and envelope_at translates
 * between the two. The add and delete menus act later, so their items capture the editor and plain
 * values instead of the column.
 */
#include "pages/rack/modulator_column.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "model/routes.h"
#include "pages/envelope_view.h"
#include "widgets/painter.h"

namespace velmorant::ui {
namespace {

constexpr int kFullScroll = 1 << 20; // stored before an append, so the column shows its end
constexpr double kEmptyLength = 32.0;
// Makes the length end exactly at the last view: two rows end at 32 + 188 + 176 = 396, which is
// also 2 * 188 + 20. A change to the first row, the view height or the pitch must change this too.
constexpr double kListMargin = 20.0;
constexpr double kFirstRow = 32.0;
constexpr double kViewH = 176.0;
constexpr double kFooter = 52.0; // room under the graph for the row's buttons
constexpr double kMacroRow = 126.0;
constexpr double kMenuGap = 4.0;
constexpr int kFirstAddable = 3; // 0..2 belong to the first oscillators and never come back

// Null is skipped, so a plain envelope's absent macro buttons can be passed without a test. The
// rect is set first because on_layout may place children from it.
void put(Component* c, Rect const& r) {
    if (!c) return;
    c->rect = r;
    c->on_layout();
}

// The modulators in display order: the list, or 0..10 while it was never materialised.
std::vector<int> display_order(Patch const& patch) {
    std::vector<int> order;
    if (patch.mod_order.count < 0) {
        for (int e = 0; e < kImpliedModulators; ++e) order.push_back(e);
        return order;
    }
    // The cap keeps the loop within kModulators entries whatever count the patch holds.
    int const n = std::min<int>(patch.mod_order.count, kModulators);
    for (int i = 0; i < n; ++i) order.push_back(patch.mod_order.items[i]);
    return order;
}

} // namespace

// ---- grip ----

bool ModGrip::press(MouseEvent const& event) {
    if (event.button != MouseButton::primary) return false;
    held = true;
    press_y = event.y;
    column.begin_drag(position);
    return true;
}

void ModGrip::drag(MouseEvent const& event) {
    // Passes the whole distance since the press, not the step since the last event, so rounding to
    // rows never accumulates.
    if (held) column.drag_to(event.y - press_y);
}

void ModGrip::release(MouseEvent const&) {
    if (!held) return;
    // Cleared before drop, so the grip is already idle when the edit goes out.
    held = false;
    column.drop();
}

// Ends the gesture without an edit: the column forgets both positions, and a later release finds
// held false and does nothing.
void ModGrip::cancel() {
    hovered = false;
    held = false;
    column.cancel_drag();
}

void ModGrip::paint(Painter const& painter) {
    Color const& ink = held || hovered ? painter.theme.primary : painter.theme.text_faint;
    for (int c = 0; c < 2; ++c)
        for (int r = 0; r < 3; ++r)
            painter.renderer.circle(rect.x + 3.0 + 4.0 * c, rect.y + 3.0 + 4.0 * r, 1.4, ink);
}

void ModGrip::hash(Hash& h) const {
    h.flag(held);
    h.flag(hovered);
}

// ---- preview ----

PreviewButton::PreviewButton(EditorModel& editor, int index)
    : Button({}, [] {}), model(editor), envelope(index) {}

bool PreviewButton::press(MouseEvent const& event) {
    // The base class decides first, so a press it refuses starts no preview.
    if (!Button::press(event)) return false;
    previewing = true;
    model.set_macro_preview(envelope);
    return true;
}

void PreviewButton::release(MouseEvent const&) {
    // Only the button that started a preview ends it, with -1. The pressed flag is reset by hand
    // because Button::release is not called from here.
    if (previewing) model.set_macro_preview(-1);
    previewing = false;
    pressed = false;
}

void PreviewButton::cancel() {
    // An interrupted hold must also end the preview, or it would go on with no release to stop it.
    // The blank event is fine because release ignores its argument.
    release(MouseEvent{});
    hovered = false;
}

void PreviewButton::paint(Painter const& painter) {
    Button::paint(painter);
    double const cx = rect.x + rect.w / 2.0 + 1.0;
    double const cy = rect.y + rect.h / 2.0;
    // The fourth point repeats the first to close the outline; the bin's body below leaves its top
    // open for the lid.
    Point const triangle[] = {{cx - 4, cy - 5}, {cx + 5, cy}, {cx - 4, cy + 5}, {cx - 4, cy - 5}};
    painter.renderer.polyline(triangle, 4, previewing ? painter.theme.primary : painter.theme.text, 1.5);
}

// ---- trash ----

void ModTrashButton::paint(Painter const& painter) {
    Renderer& out = painter.renderer;
    painter.button_body(rect, state(), accent, 1.0);
    Color const& ink = hovered ? painter.theme.text : painter.theme.text_dim;
    double const cx = rect.x + rect.w / 2.0;
    double const cy = rect.y + rect.h / 2.0;
    Point const body[] = {{cx - 4, cy - 3}, {cx - 3, cy + 5}, {cx + 3, cy + 5}, {cx + 4, cy - 3}};
    out.polyline(body, 4, ink, 1.2);
    out.fill({cx - 5.5, cy - 4.0, 11.0, 1.2}, 0.5, ink);
    out.fill({cx - 2.0, cy - 6.0, 4.0, 1.2}, 0.5, ink);
}

// ---- column ----

ModulatorColumn::ModulatorColumn(EditorModel& editor) : ScrollView(editor, "mods", false) {
    add_button = &add<Button>("+ ADD MODULATOR");
    add_button->id = "mod.add";
    add_button->action = [this] { open_add_menu(); };

    Patch const& patch = editor.preset();
    int const recording = editor.recording_macro();
    std::vector<int> const order = display_order(patch);
    for (int i = 0; i < static_cast<int>(order.size()); ++i) {
        int const e = order[static_cast<std::size_t>(i)];
        // Only this flag lookup uses the clamped slot. Ids, labels and edits keep the value from
        // the list.
        int const slot = std::clamp(e, 0, kModulators - 1);
        bool const macro = patch.mod_is_macro[slot] != 0;
        std::string const base = "env." + std::to_string(e);
        ModulatorRow row;
        // The label counts from the envelope index, not the row: index 3 reads "ENV 4" wherever it
        // is dragged.
        row.view = &add<EnvelopeView>(editor, e, EnvelopeView::Style::standalone,
                                      macro ? std::string("MACRO") : "ENV " + std::to_string(e + 1));
        row.view->footer = kFooter;
        row.trash = &add<ModTrashButton>();
        row.trash->id = base + ".trash";
        // Captures the button, not its rect, so the menu opens where scrolling has put the button
        // by the time of the click.
        row.trash->action = [this, e, trash = row.trash] { open_delete_menu(e, trash->rect); };
        // The grip takes the display position i, whereas the other widgets of the row take the
        // envelope index e.
        row.grip = &add<ModGrip>(*this, i);
        row.grip->id = base + ".grip";
        if (macro) {
            row.play = &add<PreviewButton>(editor, e);
            row.play->id = base + ".play";
            row.record = &add<Button>();
            row.record->id = base + ".record";
            // Label, toggle and action each ask the editor when called, so one button serves as
            // RECORD and END. END finishes with true, CANCEL with false.
            row.record->label_fn = [&editor, e] {
                return std::string(editor.recording_macro() == e ? "END" : "RECORD");
            };
            row.record->toggle = [&editor, e] { return editor.recording_macro() == e; };
            row.record->action = [&editor, e] {
                if (editor.recording_macro() == e)
                    editor.finish_macro(true);
                else
                    editor.record_macro(e);
            };
            row.cancel = &add<Button>("CANCEL");
            row.cancel->id = base + ".cancel";
            // Read once, from the recording state at the time the column is built.
            row.cancel->visible = recording == e;
            row.cancel->action = [&editor, e] {
                if (editor.recording_macro() == e) editor.finish_macro(false);
            };
            row.tune = &add<Button>("TUNE");
            row.tune->id = base + ".tune";
            row.tune->action = [&editor, e, tune = row.tune] {
                if (editor.recording_macro() >= 0) return;
                editor.open_macro_inspector(e, tune->rect.x + tune->rect.w, tune->rect.y);
            };
        }
        rows.push_back(row);
    }
}

int ModulatorColumn::envelope_at(int position) const {
    Patch const& patch = model.preset();
    // An implied order is 0, 1, 2 and so on, so a position is its own index. With a list of 4, 0,
    // 7, position 2 gives 7 and position 3 gives -1.
    if (patch.mod_order.count < 0) return position;
    if (position < 0 || position >= std::min<int>(patch.mod_order.count, kModulators)) return -1;
    return patch.mod_order.items[static_cast<std::size_t>(position)];
}

int ModulatorColumn::free_envelope() const {
    Patch const& patch = model.preset();
    if (patch.mod_order.count < 0) return kImpliedModulators;
    std::vector<int> const order = display_order(patch);
    // Takes the lowest unused index from 3 up: with 0, 3 and 5 in use it returns 4, and with only
    // 3 and 4 it returns 5, although 0 is absent.
    for (int e = kFirstAddable; e < kModulators; ++e)
        if (std::find(order.begin(), order.end(), e) == order.end()) return e;
    return -1;
}

double ModulatorColumn::content_length() const {
    if (rows.empty()) return kEmptyLength;
    return kModulatorRowPitch * static_cast<double>(rows.size()) + kListMargin;
}

void ModulatorColumn::place_content(Rect const& r) {
    put(add_button, {r.x, r.y, 138.0, 24.0});
    double y = r.y + kFirstRow;
    for (ModulatorRow const& row : rows) {
        put(row.view, {r.x, y, r.w, kViewH});
        put(row.grip, {r.x + 8.0, y + 6.0, 10.0, 16.0});
        put(row.trash, {r.x + r.w - 36.0, y + 150.0, 28.0, 20.0});
        // The macro buttons start 2 units inside the view's footer, which begins at 176 - 52 =
        // 124. CANCEL keeps its space while hidden, so TUNE never shifts.
        double const m = y + kMacroRow;
        put(row.play, {r.x + 10.0, m, 28.0, 20.0});
        put(row.record, {r.x + 44.0, m, 56.0, 20.0});
        put(row.cancel, {r.x + 104.0, m, 48.0, 20.0});
        put(row.tune, {r.x + 156.0, m, 48.0, 20.0});
        y += kModulatorRowPitch;
    }
}

void ModulatorColumn::paint(Painter const& painter) {
    ScrollView::paint(painter);
    if (drag_from < 0 || drag_target == drag_from || drag_target < 0) return;
    if (drag_target >= static_cast<int>(rows.size())) return;
    Rect const& view = rows[static_cast<std::size_t>(drag_target)].view->rect;
    // Moving up marks the gap above the target row, moving down the gap below it. Views are 12
    // apart, so 5 below one view and 7 above the next are the same line.
    double const top = drag_target < drag_from ? view.y - 7.0 : view.y + view.h + 5.0;
    painter.renderer.fill({view.x, top, view.w, 2.0}, 1.0, painter.theme.primary);
}

void ModulatorColumn::hash(Hash& h) const {
    h.i32(offset());
    h.i32(dragging ? 1 : 0);
    h.i32(hovered ? 1 : 0);
    h.i32(drag_from);
    h.i32(drag_target);
}

void ModulatorColumn::begin_drag(int position) {
    drag_from = position;
    // Starting the target at the source makes a press without movement a drop that sends nothing.
    drag_target = position;
}

void ModulatorColumn::drag_to(double dy) {
    if (drag_from < 0) return;
    int const last = std::max(0, static_cast<int>(rows.size()) - 1);
    // The target changes at half a pitch, 94 units: 90 rounds to 0 rows and 100 to 1. From row 1,
    // a pull of -300 rounds to -2 and is clamped to row 0.
    drag_target = std::clamp(drag_from + static_cast<int>(std::lround(dy / kModulatorRowPitch)), 0, last);
}

void ModulatorColumn::cancel_drag() {
    drag_from = -1;
    drag_target = -1;
}

void ModulatorColumn::drop() {
    if (drag_from < 0) return;
    int const from = drag_from;
    int const target = drag_target;
    // The positions are copied out first, since this resets both to -1; the drag is then over on
    // every path below.
    cancel_drag();
    if (target == from) return;
    Edit edit;
    edit.kind = kind_of(EditKind::MoveModulator);
    // The edit names the envelope by index and its destination by display position: in the list 4,
    // 0, 7, dragging the last row to the top sends index 7 and sub 0.
    edit.index = envelope_at(from);
    edit.sub = target;
    model.send(edit);
}

void ModulatorColumn::open_add_menu() {
    int const free = free_envelope();
    std::vector<MenuItem> items(2);
    for (int macro = 0; macro < 2; ++macro) {
        MenuItem& item = items[static_cast<std::size_t>(macro)];
        item.label = macro ? "Macro envelope" : "Envelope";
        // With no free index both items stay without an action and the title says so. Otherwise
        // the index is fixed as the menu opens, and sub is 0 for an envelope, 1 for a macro.
        if (free < 0) continue;
        item.action = [&editor = model, free, macro] {
            editor.choice("scroll.mods") = kFullScroll;
            Edit edit;
            edit.kind = kind_of(EditKind::AddModulator);
            edit.index = free;
            edit.sub = macro;
            editor.send(edit);
        };
    }
    Rect const& b = add_button->rect;
    model.open_menu(std::move(items), free < 0 ? "MODULATORS FULL" : "ADD MODULATOR", b.x, b.y + b.h);
}

void ModulatorColumn::open_delete_menu(int envelope, Rect const& trash) {
    // No delete menu opens while any macro is recording, not just this one.
    if (model.recording_macro() >= 0) return;
    std::vector<MenuItem> items(2);
    items[0].label = "Delete modulator";
    items[0].destructive = true;
    items[0].action = [&editor = model, envelope] {
        Edit edit;
        edit.kind = kind_of(EditKind::RemoveModulator);
        edit.index = envelope;
        editor.send(edit);
    };
    // Has no action, so choosing it sends nothing.
    items[1].label = "Keep it";
    model.open_menu(std::move(items), "DELETE MODULATOR", trash.x, trash.y + trash.h + kMenuGap);
}

} // namespace velmorant::ui
