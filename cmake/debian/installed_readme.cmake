# Writes the README as the package installs it, in /usr/share/doc/PACKAGE:
# the links and the `code` mentions of files the package puts beside it
# point to where they are there (the manual of the file rules compressed,
# the licence as Debian's copyright file), and a paragraph under the title
# says that the other paths it names are files of the source tree.
#
#   cmake -DSOURCE=README.md -DTARGET=OUT.md -DPLACES=from=to;... -P installed_readme.cmake
cmake_minimum_required(VERSION 3.20)

foreach(required SOURCE TARGET PLACES)
  if(NOT DEFINED ${required} OR "${${required}}" STREQUAL "")
    message(FATAL_ERROR "installed_readme: ${required} is not set")
  endif()
endforeach()

file(READ "${SOURCE}" text)
# The marker stands in for a mention that is a link's text already while
# the bare mentions become links.
set(marker "@S2P_LINKED_MENTION@")
foreach(place IN LISTS PLACES)
  string(REPLACE "=" ";" ends "${place}")
  list(GET ends 0 from)
  list(GET ends 1 to)
  string(REPLACE "](${from})" "](${to})" text "${text}")
  string(REPLACE "](${from} \"" "](${to} \"" text "${text}")
  string(REPLACE "[`${from}`](" "[${marker}(" text "${text}")
  string(REPLACE "`${from}`" "[`${from}`](${to})" text "${text}")
  string(REPLACE "[${marker}(" "[`${from}`](" text "${text}")
endforeach()

set(note "This copy is the one installed with the package: the pictures and
[`docs/REFERENCE.md`](docs/REFERENCE.md.gz) (compressed) are beside it, the
licence is in [`copyright`](copyright). Other paths it names, such as
`bench/` or `docs/BUILDING.md`, are files of the source tree.
")
string(FIND "${text}" "\n\n" title_end)
if(title_end LESS 0 OR NOT text MATCHES "^# ")
  message(FATAL_ERROR "installed_readme: ${SOURCE} does not start with a title and a blank line")
endif()
math(EXPR body_start "${title_end} + 2")
string(SUBSTRING "${text}" 0 ${body_start} title)
string(SUBSTRING "${text}" ${body_start} -1 body)
file(WRITE "${TARGET}" "${title}${note}\n${body}")
