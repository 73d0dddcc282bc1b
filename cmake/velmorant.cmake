# Shared compile settings and the helpers every area uses to declare its targets.

add_library(velmorant_options INTERFACE)
target_include_directories(velmorant_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_options(velmorant_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align -Woverloaded-virtual
  -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
if(VELMORANT_WERROR)
  target_compile_options(velmorant_options INTERFACE -Werror)
endif()
find_package(Threads REQUIRED)
target_link_libraries(velmorant_options INTERFACE Threads::Threads)

# Every undefined-behaviour report ends the process, so the test or fuzz run that met it fails. GCC's
# "undefined" leaves out float-cast-overflow, which the clamps on stored and edited values guard against.
# Clang reports one known quirk of RapidJSON; the committed ignore list exempts exactly that one.
set(VELMORANT_UBSAN_IGNORELIST ${PROJECT_SOURCE_DIR}/cmake/ubsan-ignorelist.txt)
set(velmorant_ubsan_options -fno-sanitize-recover=all)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  list(APPEND velmorant_ubsan_options -fsanitize-ignorelist=${VELMORANT_UBSAN_IGNORELIST})
endif()
if(VELMORANT_SANITIZE)
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
                      ${velmorant_ubsan_options})
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()
if(VELMORANT_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(VELMORANT_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined,float-cast-overflow -fno-omit-frame-pointer
                      ${velmorant_ubsan_options})
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()

# The build identifier: 12 lower-case hexadecimal digits naming the source revision, read at every
# build (not only when the build is configured), so a module built from a later commit never shows
# an older revision. The plug-in, the editor's build stamp and the about box link it.
set(velmorant_build_id_source ${PROJECT_BINARY_DIR}/generated/build_id.cpp)
add_custom_target(velmorant_build_id_source
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DOUTPUT=${velmorant_build_id_source}
          -P ${PROJECT_SOURCE_DIR}/cmake/build_id.cmake
  BYPRODUCTS ${velmorant_build_id_source}
  COMMENT "Reading the source revision" VERBATIM)

# velmorant_library(NAME SOURCES ... DEPS ...): one static library per area, PIC so the module can link it.
function(velmorant_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC velmorant_options ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY VELMORANT_LIBRARIES ${name})
endfunction()

# The build identifier's library: one generated translation unit, recompiled only when the revision
# moves.
velmorant_library(velmorant_build_id SOURCES ${velmorant_build_id_source})
add_dependencies(velmorant_build_id velmorant_build_id_source)

# velmorant_area(NAME DEPS ...): the library of one source folder, built from every .cpp in it.
# A folder whose code is still all headers gets an empty translation unit, so the target exists.
function(velmorant_area name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// no sources yet\n")
    set(sources ${stub})
  endif()
  velmorant_library(${name} SOURCES ${sources} DEPS ${ARG_DEPS})
endfunction()
