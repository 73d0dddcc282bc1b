// The cards of the browser's main area: a preset (a local file or a community preset) as a grid
// tile, a list row or the wide featured card of the TRENDING feed; a sub-folder of the local
// library; and the pulsing placeholder of a community page that is still loading. Cards hold copies
// of what they show; what moves from frame to frame (a preview playing or being fetched, its
// progress, the loading pulse) is read from the model while painting and reaches the screen through
// the hashes. Editor thread only.
#pragma once

#include "browser/model/browser_lists.h"
#include "browser/model/browser_model.h"
#include "widgets/component.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velmorant::ui {

// What one preset card shows, filled by the main area from the model.
struct CardFace {
    std::string title;
    std::string subtitle;
    std::string seed;  // picks the art's colours and synthetic shape
    std::string badge; // the state word of an unpublished community preset
    int note = -1;     // ideal MIDI key, -1 none
    int likes = -1;    // -1 hides the count
    int downloads = -1;
    bool liked = false;
    bool selected = false;
    bool current = false; // the file loaded in the editor
    std::vector<std::uint8_t> peaks;
    std::int64_t preview_id = 0;        // community preset whose preview the card plays
    std::filesystem::path preview_path; // local preset whose preview the card plays
};

enum class CardMode : std::uint8_t { grid = 0, list = 1, featured = 2 };

// Where a card's play button sits, whether or not it is drawn: its square is pressable either way.
struct PlayButton {
    double left = 0.0;
    double top = 0.0;
    double radius = 0.0;
};

class PresetCard : public Component {
public:
    BrowserModel* model;
    BrowserEntry entry;
    CardFace face;
    CardMode mode;
    double hover = 0.0; // eased 0..1; hides Component::hover(x, y), which stays virtual
    double last_tick = -1.0;
    bool held = false; // the play button is held down

    PresetCard(BrowserModel& model, BrowserEntry entry, CardFace face, CardMode mode);

    bool has_preview() const { return face.preview_id != 0 || !face.preview_path.empty(); }
    bool playing() const;
    bool fetching() const;
    PlayButton play_button() const;

    void paint(const Painter& painter) override;
    // What the face shows that can change on screen, the hover, and the playhead in steps of 1/500
    // and the spinner at 20 steps a second only while they move: a still card never redraws.
    void hash(Hash& h) const override;
    void tick(double now) override;
    bool interactive() const override { return true; }
    // The play button's square holds the preview until the release; elsewhere a click selects (and
    // loads a local file) and a double click loads (and closes the browser for a local file).
    bool press(const MouseEvent& event) override;
    void release(const MouseEvent& event) override;
    void cancel() override;
    bool dragging() const override { return held; }

private:
    void paint_grid(const Painter& painter, double progress);
    void paint_list(const Painter& painter, double progress);
    void paint_featured(const Painter& painter, double progress);
    // The second line: the subtitle, or the loaded state in the accent colour.
    void paint_status(const Painter& painter, double x, double baseline, double width) const;
    void paint_play(const Painter& painter, bool playing_now, bool fetching_now) const;
};

class FolderCard : public Component {
public:
    BrowserModel* model;
    BrowserEntry entry; // kind 0: the folder's name and path
    int count;          // preset files in the folder's whole subtree
    bool selected;

    FolderCard(BrowserModel& model, BrowserEntry entry, int count, bool selected);

    void paint(const Painter& painter) override;
    void hash(Hash& h) const override;
    bool interactive() const override { return true; }
    // A primary press opens the folder.
    bool press(const MouseEvent& event) override;
};

class Skeleton : public Component {
public:
    BrowserModel* model;

    explicit Skeleton(BrowserModel& model);

    // Pulses with the model's clock when motion is on, else stands still.
    void paint(const Painter& painter) override;
    void hash(Hash& h) const override;
};

} // namespace velmorant::ui
