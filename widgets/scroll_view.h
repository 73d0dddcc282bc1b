// The toolkit's one scrolling container: a window onto content longer than the view along one axis,
// with a thin overlay bar. The offset lives in the editor's per-view choices under "scroll." + the
// view's name, so a view built again (every page rebuild builds new widgets) comes back at the same
// place. Subclasses give the content's length and lay their children out in the shifted rectangle.
#pragma once

#include "widgets/component.h"

#include <string>

namespace velmorant::ui {

class EditorModel;

class ScrollView : public Component {
public:
    EditorModel& model;
    // Horizontal views only: take wheel events anywhere over the view, not only over the bar band.
    bool wheel_anywhere = false;
    std::string key; // "scroll." + the view's name
    bool horizontal;
    bool dragging = false; // the thumb is held; hides Component::dragging(), which stays false
    double grab = 0.0;     // from the thumb's start to the pointer along the axis when the drag began

    // `id` is the key too, so Component::find("scroll.rack") finds the rack column. The stored
    // offset is not touched.
    ScrollView(EditorModel& editor, const std::string& name, bool horizontal_axis);

    // The largest offset that shows content: the overflow (with 16-pixel margins above and below
    // vertical content) rounded up to a multiple of 4.
    int max_offset() const;
    // Brings the stored offset into 0..max_offset() on a multiple of 4 and places the content.
    void place();
    // Stores the offset rounded to a multiple of 4 within range and places again; false when the
    // stored offset stayed.
    bool scroll_to(double offset);
    // In window coordinates.
    Rect thumb() const;

    void on_layout() override { place(); }
    bool clips_children() const override { return true; }
    void paint(const Painter& painter) override;
    // The offset, then dragging and hovered; the children are hashed by the editor's walk.
    void hash(Hash& h) const override;
    bool interactive() const override { return true; }
    // The bar zone.
    bool pointer_cursor(double px, double py) const override;
    bool press(const MouseEvent& event) override;
    void drag(const MouseEvent& event) override;
    void release(const MouseEvent&) override { dragging = false; }
    bool wheel(const WheelEvent& event) override;
    // `hovered` means over the bar, not over the view.
    void hover(double px, double py) override;
    void cancel() override;

    // The band a horizontal view keeps free for its bar at its top; vertical views always keep a
    // strip of 10 at the right.
    virtual double bar_space() const { return 10.0; }
    // Along the scroll axis.
    virtual double content_length() const = 0;
    // Lays the children out in `content`, already shifted by the offset; it may reach outside.
    virtual void place_content(const Rect& content) = 0;

protected:
    int& offset() const;
    double visible_length() const { return horizontal ? rect.w : rect.h; }
};

} // namespace velmorant::ui
