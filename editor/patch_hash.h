// Feeders of the redraw signature for the stored records of a patch, and the 4-byte float feeder
// they share with it.
#pragma once

#include <cstdint>
#include <cstring>

#include "model/patch.h"
#include "widgets/hash.h"

namespace velmorant::ui {

// A float fed exactly: the 4 bytes of its IEEE-754 pattern, lowest first.
inline void hash_f32(Hash& hash, float v) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    hash.i32(static_cast<std::int32_t>(bits));
}

// Both flags, the length, the point count and all 16 points.
void hash_env_shape(EnvData const& env, Hash& hash);
// Source, target, depth and the bipolar flag; offset, curve and range mode are fed apart.
void hash_route(RouteData const& route, Hash& hash);
// Everything of the patch the static layer shows: shapes, routes, notes, macros, oscillators and
// the rack. The recommended tempo and the author are left out; the name is the caller's.
void hash_patch_picture(Patch const& patch, Hash& hash);

} // namespace velmorant::ui
