// The on-screen keyboard: keys 36 (C2) to 108 (C8) across the component, played through the
// editor model, with the held keys, the ideal note and special assignments, the suggested ideal
// note as a sparking dot and the pitch baker's progress. Editor thread only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "editor/editor_model.h"
#include "model/records.h"
#include "widgets/component.h"

namespace velmorant::ui {

inline constexpr int kPianoLowKey = 36;
inline constexpr int kPianoHighKey = 108;
inline constexpr int kPianoBakeSlots = 25; // keys root - 12 .. root + 12; slot 12 is the root
inline constexpr std::size_t kPianoMaxSparks = 80;

class Piano : public Component {
public:
    struct Particle {
        double x = 0.0;
        double y = 0.0;
        double vx = 0.0; // px per second
        double vy = 0.0;
        double age = 0.0; // seconds
        double life = 0.0;
    };

    explicit Piano(EditorModel& model);
    // A keyboard that goes while a key sounds (a rebuilt page, a closed dialog) ends its note.
    ~Piano() override;

    Rect key_rect(int key) const;
    int key_at(double x, double y) const; // -1 none
    bool down(int key) const;
    void start(int key);
    void stop();
    double random();
    BakeBlock bake_draft() const;
    BakeBlock bake_block() const;

    void tick(double now) override;
    void tick_bake(double dt);
    void paint(Painter const& painter) override;
    void paint_bake_key(Painter const& painter, int key, Rect const& rect, bool black) const;
    void paint_bake_rail(Painter const& painter) const;
    void paint_dot(Painter const& painter) const;

    bool interactive() const override { return true; }
    void hover(double x, double y) override;
    bool press(MouseEvent const& event) override;
    void drag(MouseEvent const& event) override;
    void release(MouseEvent const& event) override;
    void cancel() override;
    // A held key is a press Escape may abandon: its note must end with it.
    bool dragging() const override { return sounding >= 0 || armed >= 0; }
    void scene(StaticScene& scene) const override;
    void hash(Hash& hash) const override;
    void live_hash(Hash& hash) const override;
    void live_rects(std::vector<Rect>& rects) const override;

    double dot_x = -1.0;
    double dot_y = 0.0;
    double dot_size = 0.0; // 0 hidden
    double last_time = -1.0;
    double spawn_credit = 0.0;
    std::uint32_t seed = 1;
    bool dot_moving = false;
    std::vector<Particle> particles;
    double bake_amount = 0.0;
    std::array<double, kPianoBakeSlots> bake_shown{};
    std::array<double, kPianoBakeSlots> bake_flash{};
    std::array<bool, kPianoBakeSlots> bake_done{};
    bool bake_moving = false;
    EditorModel& model;
    int sounding = -1;
    int armed = -1; // a Ctrl-pressed key that may become a baked-key drag
    double armed_x = 0.0;
    double armed_y = 0.0;
    int key_layers = 0; // cached key layers the last paint showed
};

} // namespace velmorant::ui
