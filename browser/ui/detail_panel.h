// The detail panel's own widgets: the selected card's large art, which plays the preview while
// held, and the small two-octave keyboard that marks its ideal note.
#pragma once

#include "browser/model/browser_model.h"
#include "community/preset_list.h"
#include "widgets/component.h"

namespace velmorant::ui {

class DetailArt : public Component {
public:
    BrowserModel& model;
    community::Card card; // a full copy: the model's list may change under the page
    bool held = false;    // a press is playing the preview

    DetailArt(BrowserModel& model, community::Card card);
    ~DetailArt() override;

    // The card art, the play disc (or the fetching spinner) when there are peaks, and the outline.
    void paint(const Painter& painter) override;
    // Hover; the playback progress in 1/500 steps while this card plays; 20 steps a second while
    // its preview is being fetched, so the spinner turns without a rebuild.
    void hash(Hash& h) const override;
    bool interactive() const override { return !card.peaks.empty(); }
    bool press(const MouseEvent& event) override;
    void release(const MouseEvent& event) override;
    void cancel() override;
    bool dragging() const override { return held; }
};

// The first note of the two octaves shown for `note`: the octave below its C for notes up to F,
// the note's own C from F# on, never above 96.
int note_keys_start(int note);

class NoteKeys : public Component {
public:
    int note; // MIDI 0..127; a note outside the keys shown marks nothing

    explicit NoteKeys(int midi_note) : note(midi_note) {}
    ~NoteKeys() override;

    void paint(const Painter& painter) override;
    void hash(Hash& h) const override { h.i32(note); }
};

} // namespace velmorant::ui
