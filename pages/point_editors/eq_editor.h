// The graphic editor of one EQ module of the rack: each present band is a point on a plane of
// frequency (x, logarithmic, 20 Hz to 20 kHz) and gain (y, linear, +48 dB to -36 dB). Bands are
// dragged, added in free space, removed, retyped from their menu, adjusted with the wheel and moved
// as a selected group. The editor keeps no copy of the bands: every operation reads the module
// from the editor's patch afresh and sends the changed band whole as one edit. Editor thread.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "dsp/eq_design.h"
#include "model/records.h"
#include "pages/point_editors/band_response.h"
#include "pages/point_editors/point_editor.h"
#include "render/image.h"

namespace velmorant::ui {

// Band type classes: a gain type's point moves vertically (the others sit on the 0 dB line), a
// slope type's shift-wheel steps its slope, a spread type's its spread.
bool band_has_gain(int32_t type);
bool band_has_slope(int32_t type);
bool band_has_spread(int32_t type);

// The plane's edges.
inline constexpr double kPlaneLowHz = 20.0;
inline constexpr double kPlaneHighHz = 20000.0;
inline constexpr double kPlaneTopDb = 48.0;
inline constexpr double kPlaneBottomDb = -36.0;

// The one road by which a band change leaves the editor: an EqBand edit carrying the whole band.
void send_band_edit(EditorModel& model, int module_id, int band, BandData const& data);

class EqEditor : public PointEditor {
public:
    // The summed response of the bands that are not being modulated, and the key it was computed
    // for; filled by the response drawing.
    struct Still {
        std::vector<double> response; // one level per sample frequency
        std::uint64_t key = 0;
    };
    // One band where live modulation has moved it: the record with its modulated frequency, gain
    // and Q, and that record's point.
    struct Ghost {
        int32_t band = 0;
        BandData data{};
        Point point;
    };
    // One moved band as it was when a group move started.
    struct GroupStart {
        int32_t band = 0;
        float freq = 0.0f; // Hz
        float gain = 0.0f; // dB
    };

    EqEditor(EditorModel& model, int module_id);

    Still still;
    std::vector<GroupStart> group_start;
    int module_id;
    int active_band = -1; // the band last picked by a press; kept when that band goes
    // Every band design the display makes goes through here; a test counts them.
    dsp::BandDesign (*designer)(BandData const& band, double rate) = &band_design;

    // The module this editor edits, or a constant empty EQ module when the rack has none with the
    // id (a card that outlived its module), so the editor never fails: it shows no bands.
    ModuleData const& module() const;
    // The band's point: the frequency and, for gain types, the gain, each clamped to the plane.
    Point point_of(BandData const& band) const;

    // The plane over the rect, both ways.
    double x_at_freq(double freq_hz) const;
    double freq_hz_at(double x) const;
    double y_at_gain(double gain_db) const;
    double gain_db_at(double y) const;

    // The active band when it is a present MULTI PEAK band, else -1; the multi-peak panel shows
    // its spread controls.
    int multi_peak_band() const;

    // ---- the response display ----
    // The frequency grid: 1025 logarithmic points from 20 Hz to 20 kHz plus each band's centre and
    // the peaks of its spread, ascending, without duplicates.
    std::vector<double> sample_frequencies() const;
    // Adds the band's response in dB at every grid frequency to `db`; nothing when it is absent.
    void add_response(BandData const& band, std::vector<double> const& freqs, std::vector<double>& db) const;
    // The summed response of `count` consecutive bands as points on the plane.
    std::vector<Point> curve_points(BandData const* bands, int count) const;
    // Grid levels as points: x not clamped, the level clamped to the plane.
    std::vector<Point> to_points(std::vector<double> const& freqs, std::vector<double> const& db) const;
    // The bands live modulation moves now, in band order; none without a live engine or while the
    // module is bypassed.
    std::vector<Ghost> ghosts() const;
    // The curve with the ghosts' modulated records in place of their bands; the other bands' sum
    // comes from `still`, recomputed only when a band, the rate or the set of ghosts changed.
    std::vector<Point> modulated_curve(std::vector<Ghost> const& ghosts, Still& cache) const;
    // The module's output spectrum behind the curve, as one image.
    void paint_spectrum(Painter const& painter) const;
    // The dots and numbers of the bands that are on, with the selection rings.
    void paint_band_dots(Painter const& painter) const;

    // ---- Component ----
    void scene(StaticScene& scene) const override;
    void decorate(Painter const& painter) const override;
    void paint(Painter const& painter) override;
    void live_hash(Hash& hash) const override;
    void live_rects(std::vector<Rect>& rects) const override;
    void link_targets(std::vector<LinkTarget>& out) const override;
    void hash(Hash& hash) const override;
    // Makes the band under the pointer the active one, then runs the base's gestures.
    bool press(MouseEvent const& event) override;

    // ---- PointEditor ----
    int slots() const override { return kEqBands; }
    bool present(int band) const override;
    Point position(int band) const override;
    void move_to(int band, double x, double y) override;
    int add_at(double x, double y) override;
    bool removable(int) const override { return true; }
    void remove(int band) override;
    std::vector<MenuItem> type_items(int band) override;
    bool adjust(int band, double delta, bool shift, bool fine) override;
    Readout describe(int band) const override;
    Color colour(Theme const& theme, int band) const override { return theme.band(band); }
    std::string full_message() const override;
    bool selectable() const override { return true; }
    void begin_group_move(std::set<int> const& selection) override;
    void move_group(double dx, double dy) override;

private:
    // e^-jw and e^-2jw at each grid frequency, and the cascade product being formed there.
    struct Units {
        std::vector<double> z1_re, z1_im, z2_re, z2_im;
        std::vector<double> h_re, h_im;
    };
    // Storage the per-frame drawing reuses, so that a frame allocates nothing once the sizes have
    // settled. Only the grid and its units carry over, while the key of what made them holds.
    struct Scratch {
        std::vector<double> grid;
        std::vector<double> db;
        Units units;
        std::uint64_t grid_key = 0; // the bands and rate `grid` and `units` were made for
        bool grid_made = false;
        std::vector<Point> points;
        std::vector<Point> drawn;
        std::vector<Ghost> ghosts;
        std::vector<double> columns;
        Image spectrum;
    };
    mutable Scratch scratch_;

    void grid_into(std::vector<double>& out) const;
    // Makes scratch_.grid and scratch_.units for the current bands and rate, unless they are.
    void prepare_grid() const;
    void units_into(std::vector<double> const& freqs, Units& out) const;
    void add_response_at(BandData const& band, std::vector<double> const& freqs, Units& units,
                         std::vector<double>& db) const;
    void points_into(std::vector<double> const& freqs, std::vector<double> const& db,
                     std::vector<Point>& out) const;
    void curve_into(BandData const* bands, int count, std::vector<Point>& out) const;
    void ghosts_into(std::vector<Ghost>& out) const;
    void modulated_into(std::vector<Ghost> const& ghosts, Still& cache, std::vector<Point>& out) const;
    std::uint64_t static_key() const;
};

} // namespace velmorant::ui
