// What the editor asks of the window that shows it: saving settings, the scale, window size,
// links, the clipboard and dragging a baked key out. An editor without a host never calls it.
#pragma once

#include <memory>
#include <string>

#include "dsp/bake_audio.h"
#include "widgets/geometry.h"

namespace velmorant::ui {

class EditorHost {
public:
    virtual ~EditorHost() = default;

    virtual void settings_changed(bool save) = 0;
    virtual void scale_chosen() = 0;
    // Whether the window may grow to `scale` per cent on the screen that shows it; a refusal is
    // the host's to explain. A window with no screen allows every scale.
    virtual bool scale_fits(int) { return true; }
    virtual void resize_to(Size size) = 0;
    virtual void resize_finished() = 0;
    virtual void open_url(std::string const&) {}
    virtual void copy_text(std::string const&) {}
    virtual void drag_baked_key(int, std::shared_ptr<dsp::BakeAudio const>, int) {}
};

} // namespace velmorant::ui
