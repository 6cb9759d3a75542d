# What the Windows build uses in place of the Linux system libraries.
#
# Debian ships no mingw build of ICU, SQLite, cairo or pango: case folding uses the Windows API
# and a generated table, data goes through ODBC (odbc32), and PDF is off unless NRW_WITH_PDF
# says otherwise. The header-only libraries (nlohmann-json, fmt in header-only mode, CLI11) are
# the build machine's own headers, each staged alone in the build tree so that the cross
# compiler never sees the rest of /usr/include. GoogleTest is built from its Debian source.

set(NRW_HEADER_STAGE "${PROJECT_BINARY_DIR}/host-headers")
file(MAKE_DIRECTORY "${NRW_HEADER_STAGE}")

# nrw_stage_headers(<folder> <file inside it>): /usr/include/<folder> linked into the stage.
function(nrw_stage_headers folder probe)
  find_path(found "${folder}/${probe}" PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT found)
    message(FATAL_ERROR "Windows build: ${folder}/${probe} not found in /usr/include "
                        "(run make bootstrap)")
  endif()
  if(NOT EXISTS "${NRW_HEADER_STAGE}/${folder}")
    file(CREATE_LINK "${found}/${folder}" "${NRW_HEADER_STAGE}/${folder}" SYMBOLIC)
  endif()
  unset(found CACHE)
endfunction()

nrw_stage_headers(nlohmann json.hpp)
nrw_stage_headers(fmt format.h)
nrw_stage_headers(CLI CLI.hpp)

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json INTERFACE "${NRW_HEADER_STAGE}")
add_library(fmt::fmt INTERFACE IMPORTED)
target_include_directories(fmt::fmt INTERFACE "${NRW_HEADER_STAGE}")
target_compile_definitions(fmt::fmt INTERFACE FMT_HEADER_ONLY=1)
set(NRW_CLI11_INCLUDE_DIR "${NRW_HEADER_STAGE}" CACHE PATH "CLI11 headers" FORCE)

# The GCC runtime DLLs the programs and plug-ins need, copied beside them (bin/): one C++
# runtime shared by nrwhost.exe, nrw.dll and the plug-in, so objects and exceptions cross
# between them as on Linux.
set(NRW_RUNTIME_DLLS "")
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}")
    find_file(path ${dll} PATHS /usr/${NRW_MINGW_TRIPLET}/lib NO_DEFAULT_PATH)
  endif()
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "Windows build: ${dll} not found")
  endif()
  list(APPEND NRW_RUNTIME_DLLS "${path}")
  unset(path CACHE)
endforeach()

if(NRW_BUILD_TESTS)
  set(NRW_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources (googletest)")
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory("${NRW_GOOGLETEST_SOURCE}" "${PROJECT_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
  if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gmock ALIAS gmock)
  endif()
endif()

# mingw-w64's own POSIX names for the thread-safe C functions (localtime_r and the like).
add_compile_definitions(_POSIX_THREAD_SAFE_FUNCTIONS)
