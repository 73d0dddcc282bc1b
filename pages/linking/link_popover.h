// The panel that edits one link of the source in link mode: its direction, its strength, the range
// the target will sweep, and REMOVE, CANCEL and DONE; for an EQ band a row of buttons picks among
// its gain, frequency and Q. Every change is sent at once so the sound follows; CANCEL restores
// the links as they were when it opened. Editor thread only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "editor/editor_model.h"
#include "pages/linking/link_choice.h"
#include "widgets/button.h"
#include "widgets/component.h"
#include "widgets/slider.h"

namespace velmorant::ui {

// A link's direction.
enum class LinkMode : std::uint8_t {
    UP = 0,     // depth = strength
    DOWN = 1,   // depth = -strength
    CENTER = 2, // bipolar, depth = strength
};

class ModeButton;

class LinkPopover : public Component {
public:
    enum class Outcome : std::uint8_t { open = 0, done = 1, cancel = 2, remove = 3 };

    // A pending change of one target's link.
    struct Draft {
        LinkMode mode = LinkMode::UP;
        float strength = 0.0f; // a magnitude, 0..the target's scale
    };

    // (x, y) is the point clicked. Sends nothing: the editor calls `begin` once it holds it.
    LinkPopover(EditorModel& model, int source, LinkChoice choice, int target, double x, double y,
                Size window, double now);

    // The draft of `id`, else its link when the popover opened, else a new link's default.
    Draft draft(int id) const;
    // The link set the popover stands for: the links it opened with, each draft written over its
    // link or added while fewer than four are held, and the current target's default when new.
    EnvLinks working() const;
    // The source already holds four links and none goes to `target`: nothing can be added.
    bool full() const;

    void set_strength(float s);
    void set_mode(LinkMode m);
    void select(int id);
    void begin();
    // Rebinds the children's actions to the current state.
    void refresh();
    void preview();
    void commit();          // DONE
    void remove();          // REMOVE
    void cancel() override; // CANCEL

    void tick(double now) override;
    bool interactive() const override { return true; }
    bool press(MouseEvent const&) override { return true; }
    bool wheel(WheelEvent const& event) override;
    void hash(Hash& h) const override;
    void paint(Painter const& painter) override;

    // The span of values the target will reach ("+3.0 dB   to   +15.0 dB"); empty when its module
    // has gone.
    std::string range_text() const;
    std::string note() const;

    EditorModel& model;
    int source; // 0..18
    LinkChoice choice;
    int target;
    EnvLinks initial_links; // what CANCEL goes back to
    std::map<int, Draft> drafts;
    Outcome outcome = Outcome::open;
    double appear = 0.0; // the opening animation, 0..1
    double last_tick = 0.0;
    std::vector<Button*> param_buttons; // owned by `children`, as are the others
    std::array<ModeButton*, 3> mode_buttons = {};
    Slider* strength_slider = nullptr;
    Button* remove_button = nullptr;
    Button* cancel_button = nullptr;
    Button* done_button = nullptr;

private:
    float scale(int id) const;
    bool source_off() const;
    // Whether the patch holds more links of the source than a link set carries.
    bool beyond_link_set() const;
    // Makes the patch hold `links` as the source's first four links: one link set, or for a
    // source beyond a link set one route edit per changed link.
    void send_links(EnvLinks const& links);
    void send_set(EnvLinks const& links);
    void send_route_changes(EnvLinks const& links);
};

} // namespace velmorant::ui
