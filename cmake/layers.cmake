# The folders of src/ as layers: which folder may include which is read
# from the table in docs/ARCHITECTURE.md, so the build and the docs cannot
# disagree. Each folder's code is compiled against an include root of its
# own in the build tree, build/layers/FOLDER/, that holds links to its own
# folder and to the folders it may use and nothing else: an include of any
# other folder fails to compile. A dependency limited to some headers
# ("platform (only `a.h`, `b.h`)") gets a folder of links to those headers.
#
#   s2p_layer_library(FOLDER SOURCE...)  the library s2p_FOLDER, linked to
#                                        the libraries of the folders it may use
#   s2p_use_layer(TARGET FOLDER)         compiles TARGET as code of FOLDER

set(S2P_LAYER_TABLE ${PROJECT_SOURCE_DIR}/docs/ARCHITECTURE.md)
set(S2P_LAYER_ROOTS ${CMAKE_BINARY_DIR}/layers)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${S2P_LAYER_TABLE})

include(${CMAKE_CURRENT_LIST_DIR}/layer_table.cmake)
s2p_read_layer_table(${S2P_LAYER_TABLE})

# Every folder of src/ needs a row, and every row a folder.
file(GLOB s2p_source_folders LIST_DIRECTORIES true RELATIVE ${PROJECT_SOURCE_DIR}/src
  ${PROJECT_SOURCE_DIR}/src/*)
foreach(folder IN LISTS s2p_source_folders)
  if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/src/${folder} AND NOT folder IN_LIST S2P_LAYER_FOLDERS)
    message(FATAL_ERROR "src/${folder} has no row in the table of docs/ARCHITECTURE.md")
  endif()
endforeach()

# The include roots, made afresh at every configure.
file(REMOVE_RECURSE ${S2P_LAYER_ROOTS})
foreach(folder IN LISTS S2P_LAYER_FOLDERS)
  if(NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/src/${folder})
    message(FATAL_ERROR "docs/ARCHITECTURE.md names src/${folder}, which does not exist")
  endif()
  set(root ${S2P_LAYER_ROOTS}/${folder})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
  foreach(used IN LISTS S2P_LAYER_USES_${folder})
    if(NOT used IN_LIST S2P_LAYER_FOLDERS)
      message(FATAL_ERROR "docs/ARCHITECTURE.md: src/${folder} may use ${used}, which has no row")
    endif()
    if(S2P_LAYER_ONLY_${folder}_${used} STREQUAL "")
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${used} ${root}/${used} SYMBOLIC)
    else()
      file(MAKE_DIRECTORY ${root}/${used})
      foreach(header IN LISTS S2P_LAYER_ONLY_${folder}_${used})
        if(NOT EXISTS ${PROJECT_SOURCE_DIR}/src/${used}/${header})
          message(FATAL_ERROR "docs/ARCHITECTURE.md: src/${folder} may use ${used}/${header}, which does not exist")
        endif()
        file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${used}/${header} ${root}/${used}/${header} SYMBOLIC)
      endforeach()
    endif()
  endforeach()
endforeach()

function(s2p_use_layer target folder)
  if(NOT folder IN_LIST S2P_LAYER_FOLDERS)
    message(FATAL_ERROR "src/${folder} has no row in the table of docs/ARCHITECTURE.md")
  endif()
  target_include_directories(${target} PRIVATE ${S2P_LAYER_ROOTS}/${folder})
endfunction()

# The include roots cannot stop a quoted include that climbs out of its
# folder ("../convert/x.h" is found beside the including file), so the build
# reads every include of src/ against the table before any layer compiles,
# and again whenever a file of src/ changes.
file(GLOB_RECURSE s2p_layer_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*)
set(S2P_INCLUDE_STAMP ${CMAKE_BINARY_DIR}/include-rules.checked)
add_custom_command(OUTPUT ${S2P_INCLUDE_STAMP}
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/tests/check_include_graph.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${S2P_INCLUDE_STAMP}
  DEPENDS ${s2p_layer_sources} ${S2P_LAYER_TABLE} ${PROJECT_SOURCE_DIR}/tests/check_include_graph.cmake
  COMMENT "Checking the includes of src/ against the table of layers" VERBATIM)
add_custom_target(s2p_include_rules DEPENDS ${S2P_INCLUDE_STAMP})

function(s2p_layer_library folder)
  add_library(s2p_${folder} STATIC ${ARGN})
  add_dependencies(s2p_${folder} s2p_include_rules)
  s2p_use_layer(s2p_${folder} ${folder})
  foreach(used IN LISTS S2P_LAYER_USES_${folder})
    target_link_libraries(s2p_${folder} PUBLIC s2p_${used})
  endforeach()
endfunction()
