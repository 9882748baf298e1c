# Run by cpack before it builds the Debian package: the Depends field comes
# from dpkg-shlibdeps, and a package without it would install on systems
# that lack the C library it needs. Looked for on the PATH only, as the
# package step runs it.
find_program(S2P_SHLIBDEPS dpkg-shlibdeps NO_CACHE NO_DEFAULT_PATH PATHS ENV PATH)
if(NOT S2P_SHLIBDEPS)
  message(FATAL_ERROR "dpkg-shlibdeps not found: it writes the package's Depends field. "
    "Install dpkg-dev (scripts/install-deps.sh does) and run cpack again.")
endif()
