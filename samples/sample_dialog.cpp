/*
 * Builds and draws the sample picker and turns clicks in it into edits or requests to the editor.
 * The constructor scans the folder once and flattens the tree into rows, descending only into
 * folders whose open flag is set in the editor's choices. Each row carries closures: marked tells
 * how to draw it, action what a press does. Toggling a folder changes its flag and asks for a
 * rebuild, while pressing a file runs choose, which tests that the file loads before it sends the
 * edit and closes the dialog.
 */
#include "samples/sample_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "editor/editor_model.h"
#include "model/edit.h"
#include "model/edit_kinds.h"
#include "render/color.h"
#include "render/color_alpha.h"
#include "render/renderer.h"
#include "widgets/button.h"
#include "widgets/painter.h"

namespace velmorant::ui {

namespace {

constexpr double kRowHeight = 28.0;
constexpr double kIndent = 18.0;
constexpr const char* kOpenKey = "samples.open:";

// UTF-8 continuation bytes have 10 as their top two bits, so a cut in front of one would split a
// character.
bool continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

TextStyle style(double size, const Color& colour, bool bold, std::uint8_t align = 0) {
    TextStyle s;
    s.size = size;
    s.color = colour;
    s.weight = bold ? 1 : 0;
    s.align = align;
    return s;
}

Edit sample_edit(int oscillator, const std::string& reference) {
    Edit edit;
    edit.kind = kind_of(EditKind::OscSample);
    edit.index = oscillator;
    // The copy stops one byte short of the field, so its last byte is never written here. An empty
    // reference copies nothing, which is the edit NO SAMPLE sends.
    std::memcpy(edit.sample, reference.data(), std::min(reference.size(), sizeof edit.sample - 1));
    return edit;
}

} // namespace

std::string ellipsize(const std::string& text, bool keep_end, double width, double size) {
    // For width 100 and size 10 the quotient is about 15.15, so n is 15: a longer text keeps at
    // most 12 bytes and the dots take the other three.
    const double quotient = width / (size * 0.66);
    // A quotient of 4 or less, or one that is not a number, keeps 4 bytes.
    const std::size_t n = quotient > 4.0 ? static_cast<std::size_t>(std::min(quotient, 1e9)) : 4;
    if (text.size() <= n) return text;
    if (!keep_end) {
        // text[cut] is the first byte dropped, so stepping back past continuation bytes drops the
        // split character whole. A cut at the start steps forward for the same reason, and both
        // can only shorten the result.
        std::size_t cut = n - 3;
        while (cut > 0 && continuation(text[cut])) --cut;
        return text.substr(0, cut) + "...";
    }
    std::size_t start = text.size() - n + 3;
    while (start < text.size() && continuation(text[start])) ++start;
    return "..." + text.substr(start);
}

SampleRow::~SampleRow() = default;

void SampleRow::paint(const Painter& p) {
    const Theme& t = p.theme;
    Renderer& r = p.renderer;
    const bool m = marked && marked();
    const Rect inset{rect.x + 1, rect.y + 1, rect.w - 2, rect.h - 2};
    if (m)
        r.fill(inset, 7, with_alpha(t.primary, 0.22));
    else if (hovered)
        r.fill(inset, 7, with_alpha(t.primary, 0.12));
    const double gx = rect.x + 12 + kIndent * depth;
    const double cy = rect.y + rect.h / 2;
    if (folder) {
        const Point closed[3] = {{gx, cy - 4}, {gx + 5, cy}, {gx, cy + 4}};
        const Point open[3] = {{gx - 1, cy - 2}, {gx + 3, cy + 3}, {gx + 7, cy - 2}};
        r.polyline(m ? open : closed, 3, t.text, 1.6);
    } else if (m) {
        r.circle(gx + 3, cy, 3, t.primary);
    }
    // The text starts 16 right of gx, so subtracting 28 leaves a margin of 12 at the row's right
    // edge. Deeper rows have less room and are shortened sooner.
    const std::string shown = ellipsize(name, false, rect.x + rect.w - gx - 28, 11);
    r.text(gx + 16, cy + 4, shown.c_str(), style(11, t.text, true));
}

void SampleRow::hash(Hash& h) const {
    h.text(name);
    h.flag(hovered);
    // The result of marked goes in rather than the function, so a file row's hash follows the
    // oscillator's current sample.
    h.flag(marked && marked());
}

bool SampleRow::press(const MouseEvent& event) {
    if (event.button != MouseButton::primary) return false;
    if (action) action(event);
    return true;
}

SampleList::SampleList(EditorModel& editor) : ScrollView(editor, "samples", false) {}

SampleList::~SampleList() = default;

double SampleList::content_length() const {
    return static_cast<double>(rows.size()) * kRowHeight;
}

void SampleList::place_content(const Rect& content) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i]->rect = {content.x, content.y + kRowHeight * static_cast<double>(i), content.w, kRowHeight};
        rows[i]->on_layout();
    }
}

SampleDialog::SampleDialog(EditorModel& editor, int oscillator_slot, Size window, std::string error_line)
    : model(editor), oscillator(oscillator_slot), message(std::move(error_line)) {
    id = "sample.dialog";
    rect = {0, 0, static_cast<double>(window.width), static_cast<double>(window.height)};
    // A window 600 high gives a panel of 520 with 40 above and below it; from 640 up the panel
    // stays at 560. The list then gets the panel height less 150: 70 for the heading and 80 for
    // the error line and buttons.
    const double panel_h = std::min(static_cast<double>(window.height) - 80.0, 560.0);
    panel = {std::floor((static_cast<double>(window.width) - 560.0) / 2.0),
             std::floor((static_cast<double>(window.height) - panel_h) / 2.0), 560.0, panel_h};
    list_rect = {panel.x + 20, panel.y + 70, 520, panel.h - 150};

    const std::filesystem::path root = samples_dir();
    folder_text = root.empty() ? kNoSettingsFolderText : root.string();
    const SampleFolder top = scan_samples(root);
    empty = top.folders.empty() && top.files.empty();

    SampleList& list = add<SampleList>(model);
    add_rows(list, top, 0);
    // The index runs over the flattened list, so opening a folder shifts the ids of the rows below
    // it.
    for (std::size_t i = 0; i < list.rows.size(); ++i) list.rows[i]->id = "sample.row." + std::to_string(i);
    list.rect = list_rect;
    list.on_layout();

    const double by = panel.y + panel.h - 42;
    struct Spec {
        const char* caption;
        const char* name;
        double x;
        double w;
        std::function<void()> run;
    };
    Spec specs[] = {
        {"REFRESH", "sample.dialog.refresh", panel.x + 20, 96,
         [this] {
             model.refresh_samples();
             model.sample_picker_changed();
         }},
        {"NO SAMPLE", "sample.dialog.clear", panel.x + 128, 108,
         [this] {
             model.send(sample_edit(oscillator, ""));
             model.close_sample_picker();
         }},
        {"CANCEL", "sample.dialog.cancel", panel.x + panel.w - 116, 96,
         [this] { model.close_sample_picker(); }},
    };
    for (Spec& s : specs) {
        Button& b = add<Button>(s.caption, std::move(s.run));
        b.id = s.name;
        b.rect = {s.x, by, s.w, 26};
        b.on_layout();
    }
}

SampleDialog::~SampleDialog() = default;

void SampleDialog::add_rows(SampleList& list, const SampleFolder& folder, int depth) {
    for (const SampleFolder& sub : folder.folders) {
        // The key holds the path relative to the sample folder, so folders of the same name under
        // different parents open separately, and the state outlives this dialog because the editor
        // keeps it.
        const std::string key = kOpenKey + sample_reference(sub.path);
        const bool open = model.choice(key) != 0;
        SampleRow& row = list.add<SampleRow>();
        list.rows.push_back(&row);
        row.name = sub.name;
        row.depth = depth;
        row.folder = true;
        row.marked = [open] { return open; };
        row.action = [this, key, open](const MouseEvent&) {
            model.choice(key) = open ? 0 : 1;
            model.sample_picker_changed();
        };
        // Recursing right after the folder's own row puts its contents directly below it. At each
        // level, folders come before files.
        if (open) add_rows(list, sub, depth + 1);
    }
    for (const SampleFile& file : folder.files) {
        SampleRow& row = list.add<SampleRow>();
        list.rows.push_back(&row);
        row.name = file.path.filename().string();
        row.depth = depth;
        const std::string reference = sample_reference(file.path);
        // Reads the preset at each call, so the mark moves when the oscillator's sample changes
        // without a rebuild of the list.
        row.marked = [this, reference] {
            if (oscillator < 0 || oscillator >= kOscillatorSlots) return false;
            const Oscillator& osc = model.preset().oscillators[static_cast<std::size_t>(oscillator)];
            return osc.kind != OscKind::Empty && reference == osc.sample;
        };
        // The scanned tree is local to the constructor, so the closure needs its own copy of the
        // path.
        const std::filesystem::path path = file.path;
        row.action = [this, path](const MouseEvent&) { choose(path); };
    }
}

void SampleDialog::choose(const std::filesystem::path& file) {
    const std::string reference = sample_reference(file);
    // A reference is refused here because sample_edit would silently cut one that exceeds its
    // field, and the edit would then name another file.
    if (reference.empty() || reference.size() > 255) {
        message = kSamplePathTooLong;
        return;
    }
    // The editor forgets its cached previews first, so a file changed on disk is read anew.
    model.refresh_samples();
    // Status 1 is kSampleLoaded. With any other, including a file that has since vanished, the
    // dialog stays open with an error line and no edit is sent.
    if (model.sample_preview(reference).status != 1) {
        message = kSampleUnreadable;
        return;
    }
    model.send(sample_edit(oscillator, reference));
    model.close_sample_picker();
}

void SampleDialog::paint(const Painter& p) {
    const Theme& t = p.theme;
    Renderer& r = p.renderer;
    r.fill(rect, 0, {0, 0, 0, 0.58});
    r.fill(panel, 12, mix(t.panel, t.text, 0.06));
    r.stroke(panel, 12, with_alpha(t.text, 0.25), 1);
    r.text(panel.x + 22, panel.y + 30, "CHOOSE A SAMPLE", style(13, t.text, true));
    // Cutting at the start keeps the end of the path, which names the sample folder itself.
    const std::string folder_line = ellipsize(folder_text, true, panel.w - 44, 10);
    r.text(panel.x + 22, panel.y + 52, folder_line.c_str(), style(10, t.primary, true));
    r.fill({list_rect.x - 4, list_rect.y - 4, list_rect.w + 8, list_rect.h + 8}, 10, t.well);
    if (empty) {
        const double cx = list_rect.x + list_rect.w / 2;
        const double cy = list_rect.y + list_rect.h / 2;
        r.text(cx, cy - 8, "NO WAV FILES YET", style(12, t.text, true, 1));
        r.text(cx, cy + 14, "Copy .wav files into the folder above, then press REFRESH.",
               style(10, t.text_dim, false, 1));
    }
    if (!message.empty())
        r.text(panel.x + 22, panel.y + panel.h - 54, message.c_str(), style(10, t.tertiary, true));
}

void SampleDialog::hash(Hash& h) const {
    // Of what paint draws here, only the message changes during the dialog's life; choose sets it.
    h.text(message);
}

} // namespace velmorant::ui
