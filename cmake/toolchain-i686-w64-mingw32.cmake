# Cross build for 32-bit Windows with Debian's mingw-w64 compilers.
# The posix-thread variant is used throughout: its C++ library is complete,
# and the top-level -static links its thread library into each program.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(S2P_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${S2P_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${S2P_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${S2P_MINGW_TRIPLET}-windres)
set(S2P_OBJDUMP ${S2P_MINGW_TRIPLET}-objdump)

# Plain double arithmetic in SSE2 registers, as on x86-64: a double
# expression is then rounded once, which the fast number reader relies on.
# long double stays the 80-bit x87 format.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

set(CMAKE_FIND_ROOT_PATH /usr/${S2P_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under wine, in a wine prefix of their own inside the
# build folder.
get_filename_component(S2P_WINE_RUN "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh" ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${S2P_WINE_RUN};win32;${CMAKE_BINARY_DIR}/wine-prefix")
