// The module's version and build identifier, as hosts, logs and the about box show them.
#pragma once

namespace velmorant {

inline constexpr const char* kVersion = "0.4.1";

#ifndef VELMORANT_BUILD_ID
#define VELMORANT_BUILD_ID "000000000000"
#endif
// 12 lower-case hexadecimal digits naming the source revision, fixed when the module is built.
inline constexpr const char* kBuildId = VELMORANT_BUILD_ID;

} // namespace velmorant
