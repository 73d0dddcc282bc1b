// The module's version and build identifier, as hosts, logs and the about box show them.
#pragma once

namespace velmorant {

inline constexpr const char* kVersion = "0.4.1";

// 12 lower-case hexadecimal digits naming the source revision, written when the module is built
// (velmorant_build_id).
extern const char kBuildId[];

} // namespace velmorant
