// The one way widgets find a sprite of the skin by name, and a recorder of the names asked for:
// the painter, knobs and sliders all look up here, so the names they use can be checked against
// what the skin baker makes. Editor thread (or the thread that paints).
#pragma once

#include "render/skin.h"

#include <set>
#include <string>
#include <string_view>

namespace velmorant::ui {

// The skin's image of that name, null when it has none. Allocates nothing.
const Image* find_sprite(const Skin& skin, std::string_view name);
// The same for a name printed into the `capacity` bytes of `name`, `length` being what snprintf
// returned: null when printing failed or the name was cut short.
const Image* find_sprite(const Skin& skin, const char* name, int length, std::size_t capacity);

// While one lives, every name looked up in `skin` on its thread is kept, found or not; the
// sprites a painted page asks for, for the skin baker's tests. Recorders nest; the innermost
// records.
class SpriteRecorder {
public:
    explicit SpriteRecorder(const Skin& skin);
    ~SpriteRecorder();
    SpriteRecorder(const SpriteRecorder&) = delete;
    SpriteRecorder& operator=(const SpriteRecorder&) = delete;

    const Skin& skin;
    std::set<std::string, std::less<>> names;

private:
    SpriteRecorder* outer_;
};

} // namespace velmorant::ui
