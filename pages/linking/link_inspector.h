// The link inspector: a floating panel that shows every route feeding one parameter, or every route
// of one macro, as lanes (MIN and MAX ends, the value now, a short history) and, when all lanes feed
// one target, their combined effect. This file holds its data, the lanes derived from the patch, the
// value arithmetic, the read-out texts and the geometry; the gestures, the text entry and the
// history sampling live in link_inspector_input.cpp, the drawing in link_inspector_paint.cpp.
// Editor thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/editor_model.h"
#include "model/records.h"
#include "pages/linking/destination.h"
#include "render/color.h"
#include "widgets/component.h"

namespace velmorant::ui {

// How a target's route values are shown and typed: a route value times `scale` is the value in `unit`.
struct DisplayUnit {
    double scale = 1.0;
    std::string unit;
    int decimals = 3;
};

DisplayUnit display_unit(Destination const& d);
// "%.*f" of value; the unit "%" follows directly, any other non-empty unit after one blank.
std::string number_text(double value, int decimals, std::string const& unit);
// "999 Hz" below 1000 Hz, else "1.00 kHz".
std::string frequency_text(double hz);

class LinkInspector : public Component {
public:
    static constexpr double kWidth = 332.0;
    static constexpr int kShown = 3;    // lanes visible at once
    static constexpr int kHistory = 96; // samples per history
    static constexpr int kScanRoutes = kMaxRoutes;

    struct Lane {
        int source = 0;
        int target = 0;
        std::int64_t key() const { return std::int64_t(source) * 1000003 + target; }
        friend bool operator==(Lane const&, Lane const&) = default;
    };

    struct View {
        double min = 0.0;
        double max = 0.0;
        double neutral = 0.0;
        double now = 0.0;
        bool live = false;
        bool level = false;
    };

    enum class Zone : int {
        NONE = 0,
        CLOSE = 1,
        PIN = 2,
        TITLE = 3,
        DEL = 4,
        SWAP = 5,
        TRACK = 6,
        MIN = 7,
        MAX = 8,
        SHAPE = 9,
        MACRO_DEPTH = 10,
        MACRO_POSITION = 11,
        MACRO_MODE = 12,
        BODY = 13,
    };

    struct Result {
        bool available = false;
        bool level = false;
        bool live = false;
        int target = -1;
        double input = 0.0;
        double delta = 0.0;
        double result = 0.0;
        std::string input_text;
        std::string delta_text;
        std::string result_text;
    };

    struct Hit {
        int lane = -1;
        Zone zone = Zone::NONE;
    };

    struct Axis {
        double lo = 0.0;
        double hi = 0.0;
    };

    LinkInspector(EditorModel& model, std::string title, std::vector<int> targets, int source, double x,
                  double y, Size window, double now);
    ~LinkInspector() override;

    void paint(Painter const& p) override;
    void hash(Hash& h) const override;
    void live_hash(Hash& h) const override;
    void tick(double now) override;
    bool interactive() const override { return true; }
    bool press(MouseEvent const& e) override;
    void drag(MouseEvent const& e) override;
    void release(MouseEvent const& e) override;
    bool wheel(WheelEvent const& e) override;
    void hover(double x, double y) override;
    void leave() override;
    void cancel() override;
    bool dragging() const override { return moving || drag_zone != Zone::NONE; }

    void refresh();
    void layout();
    RouteData const* route_of(Lane const& lane) const;
    bool scales_level(Lane const& lane) const;
    double limit(Lane const& lane) const;
    int common_target() const;
    bool result_available() const;
    View view_of(Lane const& lane, float const (&values)[kModulators], bool live) const;
    double contribution(Lane const& lane, View const& view, Patch const& patch) const;
    void update_axes();
    double normalised_value(int target, double sum) const;
    std::string absolute(Lane const& lane, double sum) const;
    Result result_at(float const (&values)[kModulators], bool live) const;
    Result combined() const;
    Rect zone_rect(int lane, Zone zone) const;
    double track_x(int lane, double value) const;
    double track_end_x(int lane, bool max) const;
    Hit hit_at(double x, double y) const;

    // The text entry of a lane's MIN (field 0) or MAX (field 1) value, typed in the unit shown.
    // `key` is false only when no entry is open.
    bool key(KeyEvent const& k);
    void begin_edit(int lane, int field);
    void commit_edit();
    // Drops an open text entry; true when one was open.
    bool cancel_edit();

    // Applies the pointer to the zone of the running gesture.
    void drag_to(MouseEvent const& e);
    // Sends one route's new values; a route equal to the stored one is not sent.
    void apply_route(RouteData const& r);
    // Makes a lane's route give `min` at source 0 and `max` at source 1.
    void apply_ends(Lane const& lane, double min, double max);
    void set_depth(double depth);
    void set_position(double position);
    // The body of `wheel`.
    void nudge(WheelEvent const& e);
    // One row of the macro header: label, track, filled part, knob and value, in the accent.
    void slider_row(Painter const& p, Color const& accent, Rect const& r, char const* label,
                    std::string const& value_text, bool strong, bool outlined, double fraction,
                    double marker) const;

    EditorModel& model;
    std::string title;
    std::vector<int> targets;
    int source = -1;
    Size window;
    Point anchor;
    std::vector<Lane> lanes;
    std::vector<Lane> visible;
    int scroll = 0;
    bool closed = false;
    bool pinned = false;
    double appear = 0.0;
    double last_tick = 0.0;
    double sample_clock = 0.0;
    int samples = 0;
    int history_pos = 0;
    int hold = 0;
    std::array<std::array<float, kHistory>, kShown> histories{};
    std::array<std::int64_t, kShown> history_keys{};
    std::array<float, kHistory> result_history{};
    std::int64_t result_key = 0;
    std::array<Axis, kShown> axes{};
    std::array<std::int64_t, kShown> axis_keys{};
    Zone drag_zone = Zone::NONE;
    int drag_lane = -1;
    int drag_end = 0; // 0 the MIN end, 1 the MAX end, 2 both
    Point press_point;
    Axis origin; // the lane's MIN and MAX values at the press
    bool moving = false;
    Point grab;
    int edit_lane = -1; // -1: no entry open
    int edit_field = 0; // 0 the MIN value, 1 the MAX value
    std::string edit_text;
    Point hover_point{-1.0, -1.0};
    // The renderer layer that keeps the panel's unchanging parts between frames, with its history
    // graphs' four layers at the ids just below: one set per open inspector, taken from its editor's
    // slots and handed on to the next one that editor opens when this one goes.
    int cache_layer = 0;

private:
    bool macro() const { return source >= 0; }
    bool shown(int lane) const { return lane >= 0 && lane < int(visible.size()); }
    void clear_gesture();
    void send_macro(int member, double value);
    Hit hovered_hit() const;
    double lanes_top() const { return macro() ? 118.0 : 46.0; }
};

} // namespace velmorant::ui
