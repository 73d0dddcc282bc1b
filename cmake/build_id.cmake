# Writes the build identifier's translation unit: 12 lower-case hexadecimal digits naming the source
# revision, read at every build. The file is rewritten only when the revision changed, so a build of
# an unchanged tree compiles nothing.
#   cmake -DSOURCE_DIR=<repository> -DOUTPUT=<file.cpp> -P build_id.cmake
execute_process(COMMAND git rev-parse --short=12 HEAD WORKING_DIRECTORY ${SOURCE_DIR}
                OUTPUT_VARIABLE build_id OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                RESULT_VARIABLE git_result)
if(NOT git_result EQUAL 0 OR NOT build_id MATCHES "^[0-9a-f]+$")
  set(build_id 000000000000)
endif()
set(text "// Generated at build time; names the source revision.\n#include \"plugin/version.h\"\n\nnamespace velmorant {\nextern const char kBuildId[] = \"${build_id}\";\n}\n")
set(old "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUTPUT} "${text}")
endif()
