// Every popup of the editor: a menu of rows that opens with a short animation next to the point it
// was opened from, highlights the row under the pointer, scrolls when taller than the window allows
// and opens sub-menus to its side; and, switched into its box form, the centred message boxes
// (confirmation, notice, announcement, the keyboard prompt). Choosing a row runs its action at
// once, inside the press or release that chose it, and then only starts closing: a popup never
// deletes itself (the editor's PopupSlot parks a replaced one until the event has returned).
#pragma once

#include "render/image.h"
#include "widgets/announcement_text.h"
#include "widgets/component.h"
#include "widgets/menu_item.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velmorant::ui {

class PopupMenu : public Component {
public:
    std::vector<MenuItem> items; // the rows, or the buttons of a box
    std::string title;           // empty for no heading
    std::string message;         // body of a confirmation or notice; '\n' separates its lines
    bool box = false;            // rows become buttons along the bottom of a centred panel
    Rect backdrop;               // what a box dims: the whole window
    Rect spotlight;              // a hole in the dimmed backdrop; empty for none
    double dim = 0.48;           // alpha of the black backdrop behind a box
    Point anchor;                // where it opened: origin of the animation and of the release rule
    double last_time;            // the previous tick
    double open = 0.0;           // open amount 0..1
    bool closing = false;        // animating out; takes no input
    int hovered_item = -1;
    std::vector<double> highlight;    // eased hover amount of each row
    std::uint64_t serial;             // identity for cached drawing, from a process-wide counter
    Size bounds;                      // the window, for placement
    std::unique_ptr<PopupMenu> child; // the open sub-menu
    int child_item = -1;
    double scroll = 0.0;         // of the rows, or of an announcement's text
    double content_height = 0.0; // of the rows with margins, or of an announcement's text
    std::vector<AnnouncementLine> lines;
    std::map<std::string, Image> images; // an announcement's pictures, by address
    // The box shows an announcement (`lines`; its last button is the primary one). Not named
    // `announcement`, which is the builder below.
    bool is_announcement = false;

    // A menu opening at (x, y) in a window of `bounds`; `now` is the time its animation starts from.
    PopupMenu(std::vector<MenuItem> rows, std::string heading, double x, double y, Size window, double now);

    // A message, a cancel button and a confirm button (primary, at the right) that runs `action`.
    static std::unique_ptr<PopupMenu> confirmation(std::string text, std::string cancel_label,
                                                   std::string confirm_label, std::function<void()> action,
                                                   Size window, double now);
    // A title, a message and one button that only closes the box.
    static std::unique_ptr<PopupMenu> notice(std::string heading, std::string text, std::string button_label,
                                             Size window, double now);
    // A title and Markdown text with pictures, scrolled inside the box, and the given buttons.
    static std::unique_ptr<PopupMenu> announcement(std::string heading, std::string markdown,
                                                   std::vector<MenuItem> buttons, Size window, double now,
                                                   std::map<std::string, Image> pictures);
    // Re-places a box as a wide prompt just above the on-screen keyboard, which stays undimmed.
    void spotlight_keyboard(Rect keyboard, Size window);

    // Row i (button i in a box).
    Rect item_rect(std::size_t i) const;
    Rect button_rect(std::size_t i) const;
    // The row (button) under the point, -1 for none; separator gaps belong to no row.
    int item_at(double px, double py) const;
    // Acts on row i: a plain row starts closing (unless keep_open) and runs its action; a sub-menu
    // row opens its sub-menu, or closes it when it is already open.
    void choose(int i);

    void paint(const Painter& painter) override;
    void hash(Hash& h) const override;
    void tick(double now) override;
    bool interactive() const override { return !closing; }
    // Inside the panel or the open sub-menu chain.
    bool hit(double px, double py) const override;
    bool press(const MouseEvent& event) override;
    // A secondary release more than 10 pixels from the anchor chooses the row under it, so a menu
    // opened by a secondary press works with one press, drag and release.
    void release(const MouseEvent& event) override;
    bool wheel(const WheelEvent& event) override;
    void hover(double px, double py) override;
    void leave() override { hovered_item = -1; }

private:
    double title_space() const { return title.empty() ? 0.0 : 24.0; }
    std::size_t primary_button() const;
    void paint_rows(const Painter& painter, double e, double s, double ox, double oy, double slide) const;
    void paint_box_contents(const Painter& painter, double e) const;
};

} // namespace velmorant::ui
