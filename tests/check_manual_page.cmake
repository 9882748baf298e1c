# Fails unless CHECKER (mandoc or groff) reads the manual page PAGE with
# the '|'-separated ARGUMENTS and reports nothing at all: both tools print
# their warnings and still end with status 0.
#
#   cmake -DCHECKER=mandoc -DARGUMENTS=-Tlint|-Wwarning -DPAGE=doc/s2p2s1p.1 -P check_manual_page.cmake
cmake_minimum_required(VERSION 3.20)

foreach(required CHECKER ARGUMENTS PAGE)
  if(NOT DEFINED ${required} OR "${${required}}" STREQUAL "")
    message(FATAL_ERROR "check_manual_page: ${required} is not set")
  endif()
endforeach()
if(NOT EXISTS "${PAGE}")
  message(FATAL_ERROR "check_manual_page: no page at ${PAGE}")
endif()

string(REPLACE "|" ";" arguments "${ARGUMENTS}")
execute_process(COMMAND "${CHECKER}" ${arguments} "${PAGE}"
  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT "${output}${errors}" STREQUAL "")
  message(FATAL_ERROR "${CHECKER} ${arguments} ${PAGE} (status ${status}):\n${output}${errors}")
endif()
message(STATUS "${CHECKER} ${arguments}: no warnings")
