# The Windows version resource, the install rules and the packages: a
# Debian package from the Linux build, a .zip from each Windows build.
#
#   cmake --install build --prefix /usr/local
#   cpack --config build/CPackConfig.cmake -B build/packages

set(S2P_PACKAGE_MAINTAINER "s2p2s1p developers <maintainers@s2p2s1p.example.org>" CACHE STRING
  "The Maintainer field of the Debian package: a name and a mail address")
set(S2P_COPYRIGHT "Copyright (c) 2026 the s2p2s1p developers")
# The one-line description with a capital first letter, for the Windows
# resource; the Debian synopsis stays lower case.
string(SUBSTRING "${PROJECT_DESCRIPTION}" 0 1 S2P_DESCRIPTION_HEAD)
string(SUBSTRING "${PROJECT_DESCRIPTION}" 1 -1 S2P_DESCRIPTION_TAIL)
string(TOUPPER "${S2P_DESCRIPTION_HEAD}" S2P_DESCRIPTION_HEAD)
set(S2P_FILE_DESCRIPTION "${S2P_DESCRIPTION_HEAD}${S2P_DESCRIPTION_TAIL}")

set(S2P_GENERATED ${CMAKE_BINARY_DIR}/generated)
# Two-port files to try the program on, in each number format.
file(GLOB S2P_EXAMPLES ${PROJECT_SOURCE_DIR}/examples/*.s2p)
list(SORT S2P_EXAMPLES)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
  # Product name, version and description in the .exe's properties.
  enable_language(RC)
  configure_file(${PROJECT_SOURCE_DIR}/src/platform/version_resource-win32.rc.in
    ${S2P_GENERATED}/version_resource.rc @ONLY)
  target_sources(s2p2s1p PRIVATE ${S2P_GENERATED}/version_resource.rc)
  # s2pz.exe carries the same resource under its own name.
  function(s2p_configure_impedance_resource)
    set(PROJECT_NAME s2pz)
    set(S2P_FILE_DESCRIPTION "Impedance, component values and a picture of a part measured as a two-port")
    configure_file(${PROJECT_SOURCE_DIR}/src/platform/version_resource-win32.rc.in
      ${S2P_GENERATED}/version_resource-s2pz.rc @ONLY)
  endfunction()
  s2p_configure_impedance_resource()
  target_sources(s2pz PRIVATE ${S2P_GENERATED}/version_resource-s2pz.rc)

  # A flat folder, as Windows programs come: the .exe, a user's README and
  # the licence as text files with CR LF line ends, and the examples.
  foreach(document doc/README-windows.txt:README.txt LICENSE:LICENSE.txt)
    string(REPLACE ":" ";" names "${document}")
    list(GET names 0 source)
    list(GET names 1 target)
    file(READ ${PROJECT_SOURCE_DIR}/${source} text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${S2P_GENERATED}/${target} "${text}")
    install(FILES ${S2P_GENERATED}/${target} DESTINATION .)
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/doc/README-windows.txt ${PROJECT_SOURCE_DIR}/LICENSE)
  install(TARGETS s2p2s1p RUNTIME DESTINATION .)
  install(TARGETS s2pz RUNTIME DESTINATION .)
  install(FILES ${S2P_EXAMPLES} DESTINATION examples)

  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(S2P_PACKAGE_SYSTEM win64)
  else()
    set(S2P_PACKAGE_SYSTEM win32)
  endif()
  set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-${S2P_PACKAGE_SYSTEM})
else()
  include(GNUInstallDirs)
  # Debian keeps manual pages and changelogs compressed; gzip -n leaves out
  # the name and time stamp, so the bytes depend on the text alone.
  find_program(S2P_GZIP gzip REQUIRED)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${S2P_GENERATED}/doc/changelog @ONLY)
  # The README as installed: what it links to lies beside it, in the same
  # places as in the source tree, the manual of the file rules compressed
  # and the licence as the copyright file (cmake/debian/installed_readme.cmake).
  set(S2P_README_PLACES "docs/lowpass-smith.svg=docs/lowpass-smith.svg"
    "docs/lowpass-s2pz.png=docs/lowpass-s2pz.png" "docs/compare-s2pz.png=docs/compare-s2pz.png"
    "docs/REFERENCE.md=docs/REFERENCE.md.gz" "LICENSE=copyright")
  set(S2P_INSTALLED_README ${S2P_GENERATED}/doc/installed/README.md)
  add_custom_command(OUTPUT ${S2P_INSTALLED_README}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/README.md -DTARGET=${S2P_INSTALLED_README}
      "-DPLACES=${S2P_README_PLACES}" -P ${PROJECT_SOURCE_DIR}/cmake/debian/installed_readme.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/cmake/debian/installed_readme.cmake
    COMMENT "Writing the installed README" VERBATIM)
  # Debian keeps documents above 4 kB compressed too: the README and the
  # manual of the file rules.
  set(S2P_COMPRESSED_DOCS)
  foreach(document ${PROJECT_SOURCE_DIR}/doc/s2p2s1p.1 ${PROJECT_SOURCE_DIR}/doc/s2pz.1 ${S2P_GENERATED}/doc/changelog
      ${S2P_INSTALLED_README} ${PROJECT_SOURCE_DIR}/docs/REFERENCE.md)
    get_filename_component(name ${document} NAME)
    set(copy ${S2P_GENERATED}/compressed/${name})
    add_custom_command(OUTPUT ${copy}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${document} ${copy}
      COMMAND ${S2P_GZIP} -9nf ${copy}
      DEPENDS ${document}
      COMMENT "Compressing ${name}" VERBATIM)
    list(APPEND S2P_COMPRESSED_DOCS ${copy}.gz)
  endforeach()
  add_custom_target(s2p_docs ALL DEPENDS ${S2P_COMPRESSED_DOCS})

  # The copyright file in Debian's machine-readable form, the licence text
  # taken from LICENSE.
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE S2P_LICENSE_TEXT)
  string(REGEX REPLACE "^MIT License\n\n[^\n]*\n\n" "" S2P_LICENSE_TEXT "${S2P_LICENSE_TEXT}")
  string(REGEX REPLACE "\n+$" "" S2P_LICENSE_TEXT "${S2P_LICENSE_TEXT}")
  string(REPLACE "\n\n" "\n.\n" S2P_LICENSE_TEXT "${S2P_LICENSE_TEXT}")
  string(REPLACE "\n" "\n " S2P_LICENSE_TEXT " ${S2P_LICENSE_TEXT}")
  string(REGEX REPLACE "^Copyright \\(c\\) " "" S2P_COPYRIGHT_HOLDER "${S2P_COPYRIGHT}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in ${S2P_GENERATED}/doc/copyright @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)

  install(TARGETS s2p2s1p RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${S2P_GENERATED}/compressed/s2p2s1p.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # The second program: the impedance of the measured part.
  install(TARGETS s2pz RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${S2P_GENERATED}/compressed/s2pz.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${S2P_GENERATED}/compressed/README.md.gz ${S2P_GENERATED}/doc/copyright
    ${S2P_GENERATED}/compressed/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME})
  install(FILES ${S2P_EXAMPLES} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME}/examples)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/lowpass-smith.svg ${PROJECT_SOURCE_DIR}/docs/lowpass-s2pz.png
    ${PROJECT_SOURCE_DIR}/docs/compare-s2pz.png
    ${S2P_GENERATED}/compressed/REFERENCE.md.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME}/docs)

  # Shell completion where each shell looks for it, under each program's
  # name: bash and fish load a file by the command's name, zsh reads the
  # programs from the #compdef line of its one file. bash-completion looks
  # below every prefix of XDG_DATA_DIRS (unset: /usr/local and /usr) and
  # beside the program. zsh and fish look in other folders for each prefix,
  # decided when installing (cmake --install --prefix): see
  # cmake/install_completion.cmake.
  foreach(program s2p2s1p s2pz)
    install(FILES ${PROJECT_SOURCE_DIR}/completion/s2p2s1p.bash
      DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${program})
  endforeach()
  install(CODE "set(S2P_COMPLETION_SOURCE \"${PROJECT_SOURCE_DIR}/completion\")
    set(S2P_DATADIR \"${CMAKE_INSTALL_DATADIR}\")"
    SCRIPT ${PROJECT_SOURCE_DIR}/cmake/install_completion.cmake)

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${S2P_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Depends from the shared libraries the program links (dpkg-shlibdeps).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # Without dpkg-shlibdeps CPack would write a package without Depends: the
  # package step stops instead. Afterwards the control file gets the field
  # CPack cannot write (Multi-Arch: foreign: a program, usable from any
  # architecture's packages).
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/require_shlibdeps.cmake)
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/add_multi_arch.cmake)
  set(CPACK_PACKAGE_DESCRIPTION
"Reads a two-port S-parameter file in Touchstone format (NAME.s2p) and
writes, for every frequency point, the reflection coefficient Gamma of the
two-port's series impedance z = ((1+S11)(1+S22) - S12*S21) / (S12+S21),
Gamma = (z-1)/(z+1), as a one-port Touchstone file (NAME.s1p) in the
input's number format (RI, MA or DB). The shunt elements of the pi network
drop out, so a series component measured in a through fixture can be viewed
on a Smith chart as a one-port.

Given a file name it converts silently; started without one it asks for
names in a small console window.

A second program, s2pz, reads the same files and tells what the measured
part is: a summary (capacitive or inductive, C or L, self-resonance and
ESR, minimum |Z|, a fitted series R-L-C model), a CSV table of R, X, |Z|,
phase, C or L, Q and Gamma per point, and an SVG picture with a Smith
chart, for series-thru and shunt-thru fixtures.")
endif()

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "the s2p2s1p developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# Only the program and its documents; the test framework installs nothing.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};Unspecified;/")
include(CPack)
