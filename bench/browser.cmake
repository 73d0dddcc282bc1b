# The browser benchmark builds its library in a temporary home and counts the idle tick's
# allocations with the tests' guard.
target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/alloc_guard.cpp
                                 ${PROJECT_SOURCE_DIR}/tests/support/temp_home.cpp)
