# Checks the includes of src/ against the table of layers in
# docs/ARCHITECTURE.md, the same table the build reads:
#  - every quoted include names FOLDER/FILE of the including folder itself
#    or of a folder its row may use (only the listed headers where the row
#    limits the use), so the files of the other platform, which this build
#    does not compile, are checked too;
#  - outside src/platform, an include in angle brackets is a C++ library
#    header (no "." in its name) or fast_float's, and no code asks which
#    operating system it is built for;
#  - the uses form no cycle;
#  - with COMPILER and ROOTS given, each folder's include root in the build
#    tree refuses a header of every folder its row does not allow.
#
#   cmake -DSOURCE=REPO [-DCOMPILER=CXX -DROOTS=BUILD/layers -DSCRATCH=FOLDER]
#         -P check_include_graph.cmake

cmake_minimum_required(VERSION 3.20)
get_filename_component(SOURCE "${SOURCE}" ABSOLUTE)
include(${SOURCE}/cmake/layer_table.cmake)
s2p_read_layer_table(${SOURCE}/docs/ARCHITECTURE.md)

set(faults "")
macro(fault text)
  list(APPEND faults "${text}")
endmacro()

foreach(folder IN LISTS S2P_LAYER_FOLDERS)
  file(GLOB_RECURSE files RELATIVE ${SOURCE}/src ${SOURCE}/src/${folder}/*)
  if(files STREQUAL "")
    fault("src/${folder}: no files (the table names a folder that is not there)")
  endif()
  foreach(file IN LISTS files)
    file(STRINGS ${SOURCE}/src/${file} lines REGEX "^[ \t]*#[ \t]*(include|if|ifdef|ifndef|elif)")
    foreach(line IN LISTS lines)
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\"")
        set(target "${CMAKE_MATCH_1}")
        if(target MATCHES "\\.\\." OR NOT target MATCHES "^([a-z_0-9]+)/([^/]+)$")
          fault("src/${file}: \"${target}\" is not FOLDER/FILE")
          continue()
        endif()
        set(used ${CMAKE_MATCH_1})
        set(header ${CMAKE_MATCH_2})
        if(used STREQUAL folder)
          continue()
        endif()
        if(NOT used IN_LIST S2P_LAYER_USES_${folder})
          fault("src/${file}: includes ${target}, but src/${folder} may not use ${used}")
        elseif(NOT "${S2P_LAYER_ONLY_${folder}_${used}}" STREQUAL ""
               AND NOT header IN_LIST S2P_LAYER_ONLY_${folder}_${used})
          string(REPLACE ";" " " allowed "${S2P_LAYER_ONLY_${folder}_${used}}")
          fault("src/${file}: includes ${target}, but src/${folder} may use only ${allowed} of ${used}")
        endif()
      elseif(folder STREQUAL "platform")
        continue()
      elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]*)>")
        set(target "${CMAKE_MATCH_1}")
        if(target MATCHES "\\." AND NOT target MATCHES "^fast_float/")
          fault("src/${file}: includes <${target}>, but only src/platform includes system headers")
        endif()
      elseif(line MATCHES "_WIN32|_WIN64|__unix__|__linux__|__APPLE__|_POSIX_VERSION|__MINGW")
        fault("src/${file}: \"${line}\", but only src/platform knows the operating system")
      endif()
    endforeach()
  endforeach()
endforeach()

# A folder that reaches itself through its uses.
function(s2p_reach folder path)
  foreach(used IN LISTS S2P_LAYER_USES_${folder})
    if(used IN_LIST path)
      set(cycle "${path};${used}" PARENT_SCOPE)
      return()
    endif()
    s2p_reach(${used} "${path};${used}")
    if(DEFINED cycle)
      set(cycle "${cycle}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()
foreach(folder IN LISTS S2P_LAYER_FOLDERS)
  unset(cycle)
  s2p_reach(${folder} ${folder})
  if(DEFINED cycle)
    string(REPLACE ";" " -> " cycle "${cycle}")
    fault("the uses form a cycle: ${cycle}")
    break()
  endif()
endforeach()

# The include roots: a probe that includes a header the row does not allow
# must fail to preprocess, for want of the file.
if(COMPILER)
  set(probes 0)
  foreach(folder IN LISTS S2P_LAYER_FOLDERS)
    foreach(other IN LISTS S2P_LAYER_FOLDERS)
      if(other STREQUAL folder)
        continue()
      endif()
      file(GLOB headers RELATIVE ${SOURCE}/src/${other} ${SOURCE}/src/${other}/*.h)
      list(SORT headers)
      set(probe "")
      if(NOT other IN_LIST S2P_LAYER_USES_${folder})
        list(GET headers 0 probe)
      elseif(NOT "${S2P_LAYER_ONLY_${folder}_${other}}" STREQUAL "")
        list(REMOVE_ITEM headers ${S2P_LAYER_ONLY_${folder}_${other}})
        if(headers)
          list(GET headers 0 probe)
        endif()
      endif()
      if(probe STREQUAL "")
        continue()
      endif()
      set(probe_file ${SCRATCH}/${folder}-includes-${other}.cpp)
      file(WRITE ${probe_file} "#include \"${other}/${probe}\"\n")
      execute_process(COMMAND ${COMPILER} -E -I${ROOTS}/${folder} ${probe_file}
        RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
      math(EXPR probes "${probes} + 1")
      if(status EQUAL 0)
        fault("the include root of src/${folder} lets it include ${other}/${probe}")
      elseif(NOT errors MATCHES "${other}/${probe}.*(No such file|not found)")
        fault("the probe of src/${folder} including ${other}/${probe} failed otherwise: ${errors}")
      endif()
    endforeach()
  endforeach()
  message(STATUS "${probes} forbidden includes refused by the include roots")
endif()

if(faults)
  string(REPLACE ";" "\n  " faults "${faults}")
  message(FATAL_ERROR "the includes break the table of docs/ARCHITECTURE.md:\n  ${faults}")
endif()
message(STATUS "the includes of src/ follow the table of docs/ARCHITECTURE.md")
