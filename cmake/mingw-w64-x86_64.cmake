# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix: the
# POSIX thread model, which std::thread and std::mutex need). Used by `make windows`:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(NRW_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${NRW_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NRW_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${NRW_MINGW_TRIPLET}-windres)

# Libraries and headers of the target come from the mingw tree only: never from the build
# machine's /usr/include or /usr/lib (the header-only libraries taken from there are staged on
# their own, see NrwWindowsDependencies.cmake).
set(CMAKE_FIND_ROOT_PATH /usr/${NRW_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest runs the test programs under Wine (scripts/test-windows prepares its prefix).
find_program(NRW_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(NRW_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${NRW_WINE64})
endif()
