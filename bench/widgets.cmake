# The widget benchmark counts allocations with the tests' allocation guard.
target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/alloc_guard.cpp)
