/*
 * Looks up skin sprites by name and, while a recorder for that skin is innermost on the thread,
 * notes each name, found or not.
 */
#include "widgets/sprite_lookup.h"

namespace velmorant::ui {
namespace {

thread_local SpriteRecorder* recorder = nullptr;

} // namespace

const Image* find_sprite(const Skin& skin, std::string_view name) {
    // Skins are compared by address, so a recorder ignores lookups in another skin object.
    if (recorder && &recorder->skin == &skin && !recorder->names.contains(name))
        recorder->names.emplace(name);
    const auto it = skin.sprites.find(name);
    return it == skin.sprites.end() ? nullptr : &it->second;
}

const Image* find_sprite(const Skin& skin, const char* name, int length, std::size_t capacity) {
    // snprintf's count leaves out the terminator: in 48 bytes, 47 fits and 48 was cut.
    if (length < 0 || static_cast<std::size_t>(length) >= capacity) return nullptr;
    return find_sprite(skin, std::string_view(name, static_cast<std::size_t>(length)));
}

SpriteRecorder::SpriteRecorder(const Skin& recorded) : skin(recorded), outer_(recorder) {
    recorder = this;
}

SpriteRecorder::~SpriteRecorder() {
    recorder = outer_;
}

} // namespace velmorant::ui
