# The layering check: one ctest per library below the editor layers ("layers.<target>"). It fails
# when the target's code includes an editor-layer header, when its link closure holds an
# editor-layer target, or, for the engine, when that closure holds cairo, X11, librsvg or curl.
#
# VELMORANT_EDITOR_TARGETS (the root CMakeLists.txt) names the editor-layer targets. A header
# belongs to the target that compiles its .cpp or lists it among its sources; an unclaimed header
# belongs to the editor when its folder holds an editor-layer target, so a lower target beside
# one lists its header-only headers among its sources.

# The link closure of a target: every target and library it links, directly or through others.
function(velmorant_link_closure target out)
  set(seen "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue item)
    if(item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    if(TARGET ${item})
      get_target_property(type ${item} TYPE)
      set(links "")
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(direct ${item} LINK_LIBRARIES)
        if(direct)
          list(APPEND links ${direct})
        endif()
      endif()
      get_target_property(interface ${item} INTERFACE_LINK_LIBRARIES)
      if(interface)
        list(APPEND links ${interface})
      endif()
      get_target_property(imported ${item} IMPORTED)
      if(imported)
        foreach(property IMPORTED_LOCATION IMPORTED_LOCATION_RELEASE IMPORTED_LOCATION_NOCONFIG)
          get_target_property(location ${item} ${property})
          if(location)
            list(APPEND seen ${location})
          endif()
        endforeach()
      endif()
      foreach(link IN LISTS links)
        # $<LINK_ONLY:x> is still linked; other generator expressions are left out.
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
        if(NOT link MATCHES "^\\$<")
          list(APPEND queue ${link})
        endif()
      endforeach()
    endif()
  endwhile()
  list(REMOVE_ITEM seen ${target})
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(velmorant_sources target out)
  get_target_property(dir ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  set(files "")
  foreach(source IN LISTS sources)
    if(NOT IS_ABSOLUTE ${source})
      set(source ${dir}/${source})
    endif()
    list(APPEND files ${source})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

function(velmorant_layer_tests)
  get_property(libraries GLOBAL PROPERTY VELMORANT_LIBRARIES)
  set(editor "")
  foreach(target IN LISTS VELMORANT_EDITOR_TARGETS)
    if(TARGET ${target})
      list(APPEND editor ${target})
    endif()
  endforeach()
  # The plug-in links both sides; everything else a folder declares is below the editor.
  set(lower ${libraries})
  list(REMOVE_ITEM lower ${editor} velmorant_plugin)

  # Who claims which header, and which folders hold editor-layer targets.
  set(editor_dirs "")
  foreach(target IN LISTS editor)
    get_target_property(dir ${target} SOURCE_DIR)
    list(APPEND editor_dirs ${dir})
  endforeach()
  foreach(target IN LISTS libraries)
    velmorant_sources(${target} files)
    foreach(file IN LISTS files)
      string(REGEX REPLACE "\\.(cpp|h)$" ".h" header ${file})
      set_property(GLOBAL PROPERTY VELMORANT_HEADER_OWNER_${header} ${target})
    endforeach()
  endforeach()

  set(editor_headers "")
  foreach(target IN LISTS editor)
    get_target_property(dir ${target} SOURCE_DIR)
    file(GLOB headers ${dir}/*.h)
    foreach(header IN LISTS headers)
      get_property(owner GLOBAL PROPERTY VELMORANT_HEADER_OWNER_${header})
      if(owner IN_LIST editor OR NOT owner)
        file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${header})
        list(APPEND editor_headers ${relative})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES editor_headers)

  foreach(target IN LISTS lower)
    velmorant_sources(${target} scan)
    get_target_property(dir ${target} SOURCE_DIR)
    # The target's headers: those it claims and, beside no editor-layer target, the unclaimed ones
    # of its folder.
    file(GLOB headers ${dir}/*.h)
    foreach(header IN LISTS headers)
      get_property(owner GLOBAL PROPERTY VELMORANT_HEADER_OWNER_${header})
      if(owner STREQUAL target OR (NOT owner AND NOT dir IN_LIST editor_dirs))
        list(APPEND scan ${header})
      endif()
    endforeach()
    list(FILTER scan INCLUDE REGEX "\\.(cpp|h)$")
    list(REMOVE_DUPLICATES scan)
    velmorant_link_closure(${target} closure)
    set(forbidden_libraries "")
    if(target STREQUAL "velmorant_engine")
      set(forbidden_libraries "cairo;X11;rsvg;curl")
    endif()
    set(data ${PROJECT_BINARY_DIR}/layers/${target}.cmake)
    file(WRITE ${data}
      "set(TARGET_NAME [==[${target}]==])\n"
      "set(SCAN_FILES [==[${scan}]==])\n"
      "set(EDITOR_HEADERS [==[${editor_headers}]==])\n"
      "set(EDITOR_TARGETS [==[${editor}]==])\n"
      "set(CLOSURE [==[${closure}]==])\n"
      "set(FORBIDDEN_LIBRARIES [==[${forbidden_libraries}]==])\n")
    add_test(NAME layers.${target}
             COMMAND ${CMAKE_COMMAND} -DDATA=${data} -DROOT=${PROJECT_SOURCE_DIR}
                     -P ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake)
    set_tests_properties(layers.${target} PROPERTIES LABELS layers)
  endforeach()
endfunction()
