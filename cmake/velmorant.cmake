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

# The build identifier: 12 lower-case hexadecimal digits naming the source revision, read when the
# build is configured. The plug-in and the editor's build stamp compile it in.
execute_process(COMMAND git rev-parse --short=12 HEAD WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                OUTPUT_VARIABLE velmorant_build_id OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                RESULT_VARIABLE git_result)
if(NOT git_result EQUAL 0 OR NOT velmorant_build_id MATCHES "^[0-9a-f]+$")
  set(velmorant_build_id 000000000000)
endif()

# velmorant_library(NAME SOURCES ... DEPS ...): one static library per area, PIC so the module can link it.
function(velmorant_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC velmorant_options ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY VELMORANT_LIBRARIES ${name})
endfunction()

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
