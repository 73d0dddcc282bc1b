# The community benchmark measures the transport against the local HTTPS test service, so it builds
# the tests' service starter into this binary.
find_package(GTest REQUIRED)
target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/community/local_service.cpp
                                 ${PROJECT_SOURCE_DIR}/tests/support/temp_home.cpp)
target_link_libraries(${target} PRIVATE GTest::gtest)
target_compile_definitions(${target} PRIVATE
  VELMORANT_COMMUNITY_SERVICE="${PROJECT_SOURCE_DIR}/tests/community/service.py")
