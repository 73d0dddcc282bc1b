// The base of the graph editors (EQ bands, modulator shapes, waveshaper curves): a fixed number of
// point slots inside the rect, with picking, the pointer gestures (drag, double-click removal,
// right-click add, point menu, selection box and group move), wheel adjustment, the hover glow,
// the read-out card of the point in focus and short messages. A subclass maps the slots to the
// patch and sends every change as an edit; the base never reads the patch. Editor thread only.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "editor/editor_model.h"
#include "render/theme.h"
#include "widgets/component.h"

namespace velmorant::ui {

struct Painter;

// The texts the base shows. Short control-like labels, so they keep their capitals.
inline constexpr const char* kNoRoomMessage = "NO ROOM FOR ANOTHER POINT";
inline constexpr const char* kNothingToAdjustMessage = "NOTHING TO ADJUST";
inline constexpr const char* kNoSecondSettingMessage = "NO SECOND SETTING";
inline constexpr const char* kDeletePointLabel = "Delete";

inline constexpr double kPickRadius = 18.0;   // default reach of a point, in logical units
inline constexpr double kDragThreshold = 2.0; // movement that turns a click into a drag
inline constexpr double kGlowSeconds = 0.12;  // a glow rises from 0 to 1 (or falls) in this time
inline constexpr double kNoRoomSeconds = 1.4; // how long the no-room message shows
inline constexpr double kWheelMessageSeconds = 0.9;
inline constexpr double kBoxOvershoot = 8.0; // how far a selection box may reach past the rect
inline constexpr double kOverlayInset = 6.0; // messages and cards keep this far inside the window

class PointEditor : public Component {
public:
    // What `describe` gives for one point: the card's three lines.
    struct Readout {
        std::string title; // first line; also the title of the point's menu
        std::string value; // the values
        std::string hint;  // gesture hints; may be empty
    };

    explicit PointEditor(EditorModel& editor_model) : model(editor_model) {}

    EditorModel& model;
    int hover_point = -1; // under the pointer, -1 none
    int drag_point = -1;  // being dragged, -1 none
    int menu_point = -1;  // whose menu is open, -1 none
    bool moved = false;   // the gesture passed the drag threshold, or began by adding a point
    std::set<int> selection;
    bool selecting = false;      // a selection box is being drawn
    bool group_move = false;     // the drag moves the whole selection
    Point box_end;               // the moving corner of the selection box
    Point anchor;                // the pointer at the press
    Point grab;                  // the dragged point's position minus the press position
    std::map<int, double> glows; // 0..1 for each point that glows
    double last_tick = -1.0;     // -1 before the first tick
    std::string message;         // empty: none on show
    double message_until = 0.0;
    Point message_at; // the pointer where the message was raised

    // ---- Component ----
    void paint_overlay(const Painter& painter) override;
    bool overlaying() const override;
    // A subclass that adds to the picture calls this first, then feeds its own identity.
    void hash(Hash& hash) const override;
    void tick(double now) override;
    bool interactive() const override { return editable(); }
    // Points a little outside the rect still catch the pointer.
    bool hit(double x, double y) const override;
    bool press(const MouseEvent& event) override;
    void drag(const MouseEvent& event) override;
    void release(const MouseEvent& event) override;
    bool wheel(const WheelEvent& event) override;
    void hover(double x, double y) override;
    void leave() override;
    void cancel() override;

    // ---- what a subclass provides, in slot order ----
    virtual int slots() const = 0;
    virtual bool present(int point) const = 0;
    virtual Point position(int point) const = 0; // the point's centre in logical units
    // Moves the point under (x, y) as far as its rules allow.
    virtual void move_to(int point, double x, double y) = 0;
    // The new point's index, or -1 when there is no room.
    virtual int add_at(double x, double y) = 0;
    virtual bool removable(int point) const = 0;
    virtual void remove(int point) = 0;
    // The entries of the point's menu above "Delete".
    virtual std::vector<MenuItem> type_items(int) { return {}; }
    // One wheel step over the point; false when nothing was adjusted.
    virtual bool adjust(int, double, bool, bool) { return false; }
    virtual Readout describe(int point) const = 0;
    virtual Color colour(const Theme& theme, int point) const = 0;
    // Shown at the pointer when `add_at` finds no room.
    virtual std::string full_message() const { return kNoRoomMessage; }
    virtual bool editable() const { return true; }
    virtual double pick_radius() const { return kPickRadius; }
    // Whether a press in free space draws a selection box.
    virtual bool selectable() const { return false; }
    // A drag of the selection starts.
    virtual void begin_group_move(const std::set<int>&) {}
    // The selection is dragged by (dx, dy) from the press position.
    virtual void move_group(double, double) {}

    // ---- shared by the subclasses ----
    // The present point nearest to (x, y) within the pick radius (ties to the higher index); -1
    // when none or when the editor is not editable.
    int pick(double x, double y) const;
    // The point in focus: the dragged one, else the one whose menu is open, else the hovered one;
    // -1 unless it is a present slot.
    int hot() const;
    double glow(int point) const;
    // Drops every glow, the hover, drag and menu points, the selection and the gesture modes.
    void forget();
    // A selectable subclass draws it from its paint.
    void paint_selection_box(const Painter& painter) const;
    // The point's type entries and, for a removable point, "Delete"; nothing opens without entries.
    void open_point_menu(int point, double x, double y);

private:
    bool present_slot(int point) const { return point >= 0 && point < slots() && present(point); }
    void show_message(std::string text, double seconds, double x, double y);
    void paint_message(const Painter& painter) const;
    void paint_card(const Painter& painter, int point) const;
};

} // namespace velmorant::ui
