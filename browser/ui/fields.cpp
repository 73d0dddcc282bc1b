/*
 * Draws and edits the browser's text inputs: a general field with one line or wrapped lines, and a
 * tag field that shows finished words as removable pills. The text, caret and selection live in a
 * TextInput owned elsewhere, and the model's focus key decides which field is active. Painting the
 * general field records where the caret can stand, and presses and drags look up the nearest of
 * those stops, so they work on what was last painted. The tag field keeps no such record: painting
 * and pressing both derive the pills afresh from the text.
 */
#include "browser/ui/fields.h"

#include "browser/ui/browser_icons.h"
#include "browser/ui/browser_text.h"
#include "render/color_alpha.h"
#include "widgets/painter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace velmorant::ui {

namespace {

// The tag field's focus key, used wherever the focus is compared or taken and, with a prefix, as
// its id. These uses have to agree or the field would not see its own focus.
constexpr const char* kTagKey = "field.2";
constexpr const char* kBullet = "\xE2\x80\xA2"; // U+2022
constexpr const char* kTagPlaceholder = "Up to 5, e.g. kick, velm, hard";
constexpr double kLineHeight = 17.0;

TextStyle field_style(const Theme& theme) {
    TextStyle style;
    style.size = 12.0;
    style.color = theme.text;
    return style;
}

// The caret blinks only with motion on: shown for the even half seconds of the model's clock.
bool caret_shown(const BrowserModel& model) {
    // At 3.7 seconds the count of half seconds is 7, which is odd, so the caret is hidden; at 4.2
    // it is 8 and the caret shows.
    return !model.motion || std::fmod(std::floor(2.0 * model.now), 2.0) == 0.0;
}

// Covers what both fields draw from changing state; a new input to their painting has to be added
// here as well, or it will not reach the screen.
void feed_state(Hash& h, const TextInput& input, bool focused, bool hovered, const BrowserModel& model) {
    h.text(input.text);
    h.u64(input.caret);
    h.u64(input.anchor);
    h.flag(input.all_selected);
    h.flag(focused);
    h.flag(hovered);
    // The half-second count enters just for a focused field with motion on, so a field whose caret
    // does not blink is not redrawn by the clock.
    if (focused && model.motion) h.at(std::floor(2.0 * model.now), 1.0);
}

// The recessed well and its border, which turns into the accent while the field has the focus.
void paint_well(const Painter& painter, const Rect& rect, bool focused, bool hovered) {
    const Theme& theme = painter.theme;
    painter.renderer.fill(rect, 10.0, mix(theme.background, Color{0, 0, 0, 1}, theme.light ? 0.0 : 0.3));
    if (focused)
        painter.renderer.stroke(rect, 10.0, theme.primary, 1.5);
    else
        painter.renderer.stroke(rect, 10.0, with_alpha(theme.text, hovered ? 0.32 : 0.16), 1.0);
}

// Offsets and lengths count bytes of the real text, not of what is drawn, so a caret position
// stays valid when bullets stand in for a password.
struct Glyph {
    std::string shown;  // what is drawn: the code point's bytes or a bullet
    std::size_t offset; // of its first byte in the text
    std::size_t length; // its bytes in the text
    double width;       // of `shown` alone
};
using Line = std::vector<Glyph>;

// One line, or lines wrapped into `width`: a glyph that overflows moves the line's glyphs after its
// last space to a new line (the space stays behind), or starts a new line when there is no space or
// the glyph is itself a space.
std::vector<Line> lay_out(Renderer& renderer, const TextStyle& style, const std::string& text, bool password,
                          bool multiline, double width) {
    // Starts with one empty line, so the result has at least one line even for an empty text;
    // caret_line_of relies on that.
    std::vector<Line> lines(1);
    double line_w = 0.0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = code_point_length(text, at);
        Glyph glyph{password ? std::string(kBullet) : text.substr(at, length), at, length, 0.0};
        glyph.width = renderer.text_width(glyph.shown.c_str(), style);
        at += length;
        // A line takes its first glyph whatever its width, so a very narrow field still advances.
        // As an example, with glyphs 6 wide and a width of 30, "ab cdef" overflows at "e": "cd"
        // moves down, the first line keeps "ab " and the second becomes "cdef".
        if (multiline && !lines.back().empty() && line_w + glyph.width > width) {
            Line& current = lines.back();
            // The line's size stands for no space found.
            std::size_t space = current.size();
            for (std::size_t k = current.size(); k-- > 0;)
                if (current[k].shown == " ") {
                    space = k;
                    break;
                }
            Line moved;
            line_w = 0.0;
            if (space < current.size() && glyph.shown != " ") {
                moved.assign(current.begin() + static_cast<std::ptrdiff_t>(space) + 1, current.end());
                current.erase(current.begin() + static_cast<std::ptrdiff_t>(space) + 1, current.end());
                // The new line starts with the width of the glyphs carried over, 12 in the
                // example, so that the next overflow test is right.
                for (const Glyph& g : moved) line_w += g.width;
            }
            lines.push_back(std::move(moved));
        }
        lines.back().push_back(std::move(glyph));
        line_w += lines.back().back().width;
    }
    return lines;
}

// The last non-empty line whose glyphs span the caret; else the last line.
std::size_t caret_line_of(const std::vector<Line>& lines, std::size_t caret) {
    for (std::size_t i = lines.size(); i-- > 0;)
        if (!lines[i].empty() && lines[i].front().offset <= caret && caret <= lines[i].back().offset)
            return i;
    // Reached when the caret stands behind the last glyph, whose offset is then smaller than the
    // caret, and for an empty text.
    return lines.size() - 1;
}

// The stop nearest to the point, rows weighing a thousand times more than columns; the first of
// equals wins. Null without stops.
const CaretStop* nearest_stop(const std::vector<CaretStop>& stops, double x, double y) {
    const CaretStop* best = nullptr;
    double best_score = 0.0;
    for (const CaretStop& stop : stops) {
        // The weight keeps a click in its own row: a stop one row of 17 away costs 17000, more
        // than one 300 to the side in the same row, which costs 300.
        const double score = std::abs(stop.y - y) * 1000.0 + std::abs(stop.x - x);
        if (!best || score < best_score) {
            best = &stop;
            best_score = score;
        }
    }
    return best;
}

} // namespace

// ---- text field ----

TextField::TextField(BrowserModel& browser, TextInput& edited, std::string focus_key, std::string hint,
                     bool masked, bool wrapped)
    : model(&browser), input(&edited), key(std::move(focus_key)), placeholder(std::move(hint)),
      password(masked), multiline(wrapped) {
    id = "browser." + key;
}

void TextField::paint(const Painter& painter) {
    Renderer& renderer = painter.renderer;
    const Theme& theme = painter.theme;
    const bool focused = model->focus == key;
    paint_well(painter, rect, focused, hovered);

    double ax = rect.x + 12.0;
    if (key == "search") {
        paint_icon(painter, "search", theme.text_dim, false, rect.x + 19.0, rect.y + rect.h / 2.0, 12.0);
        ax = rect.x + 34.0;
    }
    const double aw = rect.x + rect.w - 12.0 - ax;
    // The stops are rebuilt on each paint and hold screen positions, including any scroll, for
    // press() and drag() to search.
    stops.clear();

    const TextStyle style = field_style(theme);
    const std::string& text = input->text;
    const std::size_t caret = input->caret;
    const std::vector<Line> lines = lay_out(renderer, style, text, password, multiline, aw);
    const std::size_t caret_line = caret_line_of(lines, caret);
    // A height of 80 gives floor(68 / 17) = 4 lines. At least one line is shown, however low the
    // field is.
    const std::size_t shown_lines =
        multiline ? static_cast<std::size_t>(std::max(1.0, std::floor((rect.h - 12.0) / kLineHeight))) : 1;
    const std::size_t first = caret_line >= shown_lines ? caret_line + 1 - shown_lines : 0;

    const Rect clip{ax - 2.0, rect.y + 2.0, aw + 4.0, rect.h - 4.0};
    renderer.push_clip(&clip, 1);
    // Selecting the whole text takes precedence over the range between anchor and caret, so the
    // two are not drawn together.
    const bool whole = input->all_selected && !text.empty();
    const bool ranged = !whole && caret != input->anchor;
    const std::size_t low = std::min(caret, input->anchor);
    const std::size_t high = std::max(caret, input->anchor);
    const bool blink = caret_shown(*model);

    for (std::size_t li = first; li < lines.size() && li - first < shown_lines; ++li) {
        const Line& line = lines[li];
        std::string joined;
        // Holds the x of each glyph's left edge and, as a last entry, the line's end. Each is the
        // measured width of the text so far rather than a sum of glyph widths, so the caret and
        // the selection line up with the joined string drawn below.
        std::vector<double> gx{0.0};
        for (const Glyph& glyph : line) {
            joined += glyph.shown;
            gx.push_back(renderer.text_width(joined.c_str(), style));
        }
        const double line_w = gx.back();

        bool has_caret = false;
        double caret_x = 0.0;
        for (std::size_t i = 0; i < line.size(); ++i)
            if (line[i].offset == caret) {
                has_caret = true;
                caret_x = gx[i];
                break;
            }
        // A caret behind the last glyph matches no offset above, so it is placed at the end of the
        // last line. At a wrap the caret belongs to the first glyph of the next line instead.
        if (!has_caret && li + 1 == lines.size() && caret == text.size()) {
            has_caret = true;
            caret_x = line_w;
        }

        double baseline = 0.0;
        double stop_y = 0.0;
        double tx = ax;
        if (!multiline) {
            baseline = rect.y + rect.h / 2.0 + 4.3;
            stop_y = rect.y + rect.h / 2.0;
            // A long line scrolls so the caret stays 2 px inside the right edge.
            if (focused && has_caret && caret_x > aw - 2.0) tx = ax - (caret_x - (aw - 2.0));
        } else {
            baseline = rect.y + 20.0 + kLineHeight * static_cast<double>(li - first);
            stop_y = baseline - 4.0;
        }

        if (focused && (whole || ranged)) {
            std::size_t from = line.size();
            std::size_t to = 0;
            // The range is half open: a glyph that starts at the higher end is not selected. Lines
            // without a selected glyph leave from above to and draw nothing.
            for (std::size_t i = 0; i < line.size(); ++i)
                if (whole || (line[i].offset >= low && line[i].offset < high)) {
                    from = std::min(from, i);
                    to = i + 1;
                }
            if (from < to)
                renderer.fill({tx + gx[from], baseline - 12.0, gx[to] - gx[from], 16.0}, 2.0,
                              with_alpha(theme.primary, 0.35));
        }

        if (!joined.empty()) renderer.text(tx, baseline, joined.c_str(), style);

        for (std::size_t i = 0; i < line.size(); ++i) stops.push_back({tx + gx[i], stop_y, line[i].offset});
        // The stop behind the last glyph lets a click to the right of a line reach its end. For a
        // text of "abc" the stops are 0, 1, 2 and 3; an empty text gets the single stop 0.
        const std::size_t end = line.empty() ? text.size() : line.back().offset + line.back().length;
        stops.push_back({tx + line_w, stop_y, end});

        if (focused && has_caret && blink)
            renderer.fill({tx + caret_x, baseline - 11.0, 1.5, 15.0}, 0.0, theme.primary);
    }

    if (text.empty() && !focused) {
        TextStyle hint = style;
        hint.color = theme.text_dim;
        const std::string shown = fit_text(painter, placeholder, false, aw, hint.size);
        renderer.text(ax, multiline ? rect.y + 20.0 : rect.y + rect.h / 2.0 + 4.3, shown.c_str(), hint);
    }
    renderer.pop_clip();
}

void TextField::hash(Hash& h) const {
    feed_state(h, *input, model->focus == key, hovered, *model);
}

bool TextField::press(const MouseEvent& event) {
    if (event.button != MouseButton::primary) return false;
    model->focus_on(key);
    // Set after the focus call, so the clicked position is the one that remains. The stops come
    // from the last paint and the text may have become shorter since, hence the limit. Without
    // stops the caret stays where it is.
    if (const CaretStop* stop = nearest_stop(stops, event.x, event.y))
        input->caret = std::min(stop->offset, input->text.size());
    // A double click selects the whole text. The flag stays off for an empty text, which has
    // nothing to select.
    if (event.clicks >= 2) {
        input->caret = input->text.size();
        input->anchor = 0;
        input->all_selected = !input->text.empty();
    } else {
        input->anchor = input->caret;
        input->all_selected = false;
    }
    dragging = true;
    return true;
}

void TextField::drag(const MouseEvent& event) {
    if (!dragging) return;
    // The anchor stays where the press put it and the caret follows the pointer; dropping the
    // whole-text flag lets that range show.
    input->all_selected = false;
    if (const CaretStop* stop = nearest_stop(stops, event.x, event.y))
        input->caret = std::min(stop->offset, input->text.size());
}

void TextField::release(const MouseEvent&) {
    dragging = false;
}

void TextField::cancel() {
    dragging = false;
    hovered = false;
}

// ---- tags ----

TagSplit split_tags(const std::string& text) {
    TagSplit split;
    std::string piece;
    for (char c : text) {
        if (c == ' ' || c == '#' || c == ',') {
            if (!piece.empty()) split.tags.push_back(std::move(piece));
            // Needed after the move above, which leaves the string in an unspecified state.
            piece.clear();
        } else {
            piece += c;
        }
    }
    split.pending = std::move(piece);
    return split;
}

// Works from byte counts instead of measured text, so it needs no renderer and press() gets the
// same boxes as paint(). The last box, with index -1, is the place of the pending word and exists
// even when that word is empty.
std::vector<TagBox> layout_tags(const TagSplit& split, const Rect& area, int& rows) {
    std::vector<TagBox> boxes;
    rows = 1;
    const double left = area.x + 10.0;
    double x = left;
    double y = area.y + 3.0;
    auto place = [&](double width, int index) {
        // The first box of a row stays there even if it is too wide, which avoids empty rows. In
        // an area 200 wide, "kick" takes 4 * 6.4 + 36 = 61.6; two fit in the 180 between the
        // margins, and a third would end at 196.8, so it wraps.
        if (x > left && x + width > area.x + area.w - 10.0) {
            ++rows;
            x = left;
            y += 28.0;
        }
        boxes.push_back({x, y, width, 22.0, index});
        x += width + 6.0;
    };
    for (std::size_t i = 0; i < split.tags.size(); ++i)
        place(6.4 * static_cast<double>(split.tags[i].size()) + 36.0, static_cast<int>(i));
    // At least 12 wide, which leaves room for the caret when nothing is pending.
    place(std::max(12.0, 6.4 * static_cast<double>(split.pending.size()) + 8.0), -1);
    return boxes;
}

TagField::TagField(BrowserModel& browser, TextInput& edited) : model(&browser), input(&edited) {
    id = std::string("browser.") + kTagKey;
}

void TagField::paint(const Painter& painter) {
    Renderer& renderer = painter.renderer;
    const Theme& theme = painter.theme;
    const bool focused = model->focus == kTagKey;
    paint_well(painter, rect, focused, hovered);

    const TagSplit split = split_tags(input->text);
    int rows = 1;
    const std::vector<TagBox> boxes = layout_tags(split, rect, rows);
    const Rect clip{rect.x + 2.0, rect.y + 2.0, rect.w - 4.0, rect.h - 4.0};
    renderer.push_clip(&clip, 1);
    const TextStyle style = field_style(theme);
    for (const TagBox& box : boxes) {
        const double cy = box.y + 11.0;
        const Rect body{box.x, box.y, box.w, box.h};
        if (box.index >= 0) {
            renderer.fill(body, 11.0, with_alpha(theme.primary, 0.18));
            renderer.stroke(body, 11.0, with_alpha(theme.primary, 0.7), 1.0);
            TextStyle tag = style;
            tag.size = 10.5;
            tag.weight = 1;
            const std::string caption = "#" + split.tags[static_cast<std::size_t>(box.index)];
            renderer.text(box.x + 9.0, cy + 3.8, caption.c_str(), tag);
            paint_icon(painter, "close", theme.text_dim, false, box.x + box.w - 11.0, cy, 8.0);
            continue;
        }
        if (!split.pending.empty()) renderer.text(box.x, cy + 4.3, split.pending.c_str(), style);
        // The caret is drawn just at the end of the text, the position in which press() leaves it.
        if (focused && caret_shown(*model) && input->caret == input->text.size()) {
            const double typed =
                split.pending.empty() ? 0.0 : renderer.text_width(split.pending.c_str(), style);
            renderer.fill({box.x + typed, cy - 7.5, 1.5, 15.0}, 0.0, theme.primary);
        }
    }
    if (input->text.empty() && !focused) {
        TextStyle hint = style;
        hint.color = theme.text_dim;
        renderer.text(rect.x + 12.0, rect.y + rect.h / 2.0 + 4.3, kTagPlaceholder, hint);
    }
    renderer.pop_clip();
}

void TagField::hash(Hash& h) const {
    feed_state(h, *input, model->focus == kTagKey, hovered, *model);
}

bool TagField::press(const MouseEvent& event) {
    if (event.button != MouseButton::primary) return false;
    model->focus_on(kTagKey);
    TagSplit split = split_tags(input->text);
    int rows = 1;
    int removed = -1;
    // The right 18 pixels of a pill, around its cross, remove the tag. The pending box has index
    // -1 and cannot be hit.
    for (const TagBox& box : layout_tags(split, rect, rows))
        if (box.index >= 0 && box.x + box.w - 18.0 <= event.x && event.x <= box.x + box.w &&
            box.y <= event.y && event.y <= box.y + box.h) {
            removed = box.index;
            break;
        }
    if (removed >= 0) {
        split.tags.erase(split.tags.begin() + removed);
        std::string text;
        // Rebuilds the text with single spaces in place of the old separators: taking the first
        // tag from "kick, velm, hard" leaves "velm hard". The space after each tag matters, since
        // without it the last finished tag would be read back as pending or run into the pending
        // word.
        for (const std::string& tag : split.tags) text += tag + " ";
        text += split.pending;
        input->text = std::move(text);
        model->focus_on(kTagKey);
    }
    // A removal can leave the old caret beyond the shorter text, so caret and anchor both go to
    // the end, which also clears any range.
    input->caret = input->anchor = input->text.size();
    input->all_selected = false;
    return true;
}

} // namespace velmorant::ui
