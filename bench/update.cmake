# The update benchmark runs the check against the local HTTPS test service, as the community one does.
include(${CMAKE_CURRENT_SOURCE_DIR}/community.cmake)
