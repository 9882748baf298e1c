# Fails unless the Windows program PROGRAM imports only the DLLs in ALLOWED
# ('|'-separated, compared without letter case). OBJDUMP is the cross
# toolchain's objdump.
#
#   cmake -DOBJDUMP=... -DPROGRAM=... -DALLOWED=A.dll|B.dll -P check_imports.cmake
cmake_minimum_required(VERSION 3.20)

foreach(required OBJDUMP PROGRAM ALLOWED)
  if(NOT DEFINED ${required} OR "${${required}}" STREQUAL "")
    message(FATAL_ERROR "check_imports: ${required} is not set")
  endif()
endforeach()
if(NOT EXISTS "${PROGRAM}")
  message(FATAL_ERROR "check_imports: no program at ${PROGRAM}")
endif()

execute_process(COMMAND "${OBJDUMP}" -p "${PROGRAM}"
  OUTPUT_VARIABLE headers ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "check_imports: ${OBJDUMP} failed (${status}): ${errors}")
endif()

string(REPLACE "|" ";" allowed "${ALLOWED}")
string(TOUPPER "${allowed}" allowed)
string(REGEX MATCHALL "DLL Name: [^\r\n]+" entries "${headers}")
if(NOT entries)
  message(FATAL_ERROR "check_imports: ${PROGRAM} shows no import table")
endif()

set(unexpected)
set(imported)
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^DLL Name: " "" dll "${entry}")
  string(STRIP "${dll}" dll)
  list(APPEND imported "${dll}")
  string(TOUPPER "${dll}" upper)
  if(NOT upper IN_LIST allowed)
    list(APPEND unexpected "${dll}")
  endif()
endforeach()

string(REPLACE ";" ", " imported "${imported}")
if(unexpected)
  string(REPLACE ";" ", " unexpected "${unexpected}")
  message(FATAL_ERROR "${PROGRAM} imports ${unexpected}; only ${ALLOWED} may be imported (all imports: ${imported})")
endif()
message(STATUS "${PROGRAM} imports ${imported}")
