// The cards that close the rack column's chain: the output card at the bottom with the master
// gain, and in the classic layout the source card at the top, listing the oscillators in use with
// "EDIT" to open the oscillator page. Editor thread only.
#pragma once

#include <string>

#include "editor/editor_model.h"
#include "widgets/button.h"

namespace velmorant::ui {

class EndCard : public Component {
public:
    EndCard(EditorModel& model, bool output);
    ~EndCard() override;

    void on_layout() override;
    void scene(StaticScene& scene) const override;
    void decorate(Painter const& painter) const override;
    void sprite_needs(SpriteNeeds&) const override {}
    void paint(Painter const& painter) override;
    void hash(Hash& h) const override;

    // "MASTER +0.0 dB" on the output card; the oscillators in use on the source card.
    std::string summary() const;

    EditorModel& model;
    bool output;
    Button* edit_button = nullptr; // null on the output card
};

} // namespace velmorant::ui
