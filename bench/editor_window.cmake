# The window benchmark runs the view under a private X server through the tests' host, which the
# tests build (VELMORANT_BUILD_TESTS).
target_link_libraries(${target} PRIVATE velmorant_test_window velmorant_plugin)
target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/temp_home.cpp
                                 ${PROJECT_SOURCE_DIR}/tests/support/test_output.cpp)
target_compile_definitions(${target} PRIVATE VELMORANT_BUILD_DIR="${PROJECT_BINARY_DIR}")
