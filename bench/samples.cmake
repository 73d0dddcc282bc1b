# The preview benchmarks count allocations with the tests' guard and make MPEG audio with the tests'
# encoder fixture.
target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/alloc_guard.cpp)
