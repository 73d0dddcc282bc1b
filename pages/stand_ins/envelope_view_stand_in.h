// Stand-in for the envelope view until it is built: its constructor, its id and its caption, so an
// oscillator panel can place the envelope that belongs to its slot.
#pragma once

#include <string>
#include <utility>

#include "editor/editor_model.h"
#include "widgets/component.h"
#include "widgets/painter.h"

namespace velmorant::ui {

class EnvelopeView : public Component {
public:
    enum class Style : int { standalone = 0, embedded = 1 };

    EnvelopeView(EditorModel& editor, int index, Style look, std::string caption)
        : model(editor), envelope(index), style(look), title(std::move(caption)) {
        id = "env." + std::to_string(index);
    }

    void decorate(Painter const& painter) const override {
        TextStyle text;
        text.size = 11.0;
        text.weight = 1;
        text.color = painter.theme.text_dim;
        painter.renderer.text(rect.x + 4.0, rect.y + 14.0, title.c_str(), text);
    }

    EditorModel& model;
    int envelope;
    Style style;
    std::string title;
};

} // namespace velmorant::ui
