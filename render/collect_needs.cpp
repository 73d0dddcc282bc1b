#include "render/collect_needs.h"

#include "editor/editor.h"
#include "pages/rack/showroom_patch.h"

#include <span>

namespace velmorant::ui {

void collect_needs(Editor& editor, SpriteNeeds& needs) {
    static constexpr Page kModernPages[] = {Page::signal};
    static constexpr Page kClassicPages[] = {Page::oscillator, Page::signal};
    for (int pass = 0; pass < 2; ++pass) {
        // The showroom patch holds every oscillator kind and every module type, so every kind of
        // card and panel is seen at least once whatever the editor's own patch holds.
        if (pass == 1) editor.set_patch(showroom_patch());
        for (bool const classic : {false, true}) {
            editor.set_classic(classic);
            auto const& pages =
                classic ? std::span<Page const>(kClassicPages) : std::span<Page const>(kModernPages);
            for (Page const page : pages) {
                editor.show_page(page);
                editor.tick(0.0);
                // Sliding cards would be measured on their way; collect them where they come to rest.
                editor.finish_page_motion();
                StaticScene scene;
                editor.collect(scene, needs);
            }
        }
    }
    editor.set_classic(false);
}

} // namespace velmorant::ui
