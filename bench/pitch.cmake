# The pitch benchmark measures the stages against a peer library, linked into this binary only.
find_package(PkgConfig REQUIRED)
pkg_check_modules(RUBBERBAND REQUIRED IMPORTED_TARGET rubberband)
target_link_libraries(${target} PRIVATE PkgConfig::RUBBERBAND)
