# What the Windows build uses in place of the Linux system libraries.
#
# Debian ships no mingw build of ICU, SQLite, HarfBuzz, cairo or pango: case folding uses the
# Windows API and a generated table, data goes through ODBC (odbc32), and the PDF writer reads
# its fonts with the system's own TrueType reader and compresses with Debian's mingw zlib
# (libz-mingw-w64-dev), linked statically. Windows has no DejaVu: the build puts Debian's
# (fonts-dejavu-core, with its license) into share/nrw/fonts, where the program looks first.
# The header-only libraries (nlohmann-json, fmt in header-only mode, CLI11) are the build
# machine's own headers, each staged alone in the build tree so that the cross compiler never
# sees the rest of /usr/include. GoogleTest is built from its Debian source.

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

if(NRW_WITH_PDF)
  # zlib.h is in the cross compiler's own include folder, which needs no flag.
  find_library(NRW_MINGW_ZLIB NAMES libz.a)
  find_path(NRW_MINGW_ZLIB_INCLUDE zlib.h)
  if(NOT NRW_MINGW_ZLIB OR NOT NRW_MINGW_ZLIB_INCLUDE)
    message(FATAL_ERROR "Windows build: zlib for mingw not found (run make bootstrap: "
                        "libz-mingw-w64-dev)")
  endif()
  add_library(ZLIB::ZLIB STATIC IMPORTED)
  set_target_properties(ZLIB::ZLIB PROPERTIES IMPORTED_LOCATION "${NRW_MINGW_ZLIB}")

  set(NRW_FONTS_DIR "${NRW_DATA_DIR}/fonts")
  set(fonts "")
  foreach(font DejaVuSans.ttf DejaVuSans-Bold.ttf)
    find_file(NRW_FONT_${font} ${font} PATHS /usr/share/fonts/truetype/dejavu
      NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    if(NOT NRW_FONT_${font})
      message(FATAL_ERROR "Windows build: ${font} not found (run make bootstrap: fonts-dejavu-core)")
    endif()
    configure_file("${NRW_FONT_${font}}" "${NRW_BUILD_PREFIX}/${NRW_FONTS_DIR}/${font}" COPYONLY)
    list(APPEND fonts "${NRW_FONT_${font}}")
  endforeach()
  set(license /usr/share/doc/fonts-dejavu-core/copyright)
  if(NOT EXISTS "${license}")
    message(FATAL_ERROR "Windows build: ${license} not found (run make bootstrap)")
  endif()
  configure_file("${license}" "${NRW_BUILD_PREFIX}/${NRW_FONTS_DIR}/LICENSE-DejaVu.txt" COPYONLY)
  install(FILES ${fonts} DESTINATION ${NRW_FONTS_DIR})
  install(FILES "${license}" DESTINATION ${NRW_FONTS_DIR} RENAME LICENSE-DejaVu.txt)
endif()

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
