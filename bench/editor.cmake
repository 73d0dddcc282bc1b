# The editor benchmark checks that the signatures allocate nothing but their one key string with the
# tests' allocation guard.
target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/alloc_guard.cpp)
