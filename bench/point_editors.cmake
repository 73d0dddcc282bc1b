# The EQ display benchmark counts each frame's allocations with the tests' guard.
target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/alloc_guard.cpp)
