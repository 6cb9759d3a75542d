# The installed nrwhost prints the demo from its installed tree alone:
#   cmake -DSTATE=<file> -DBUILD_HOST=<build/bin/nrwhost> -DSOURCE_DIR=<src> -DBUILD_DIR=<build>
#         -P installed_demo_test.cmake
# No installed file names a folder of the source or build tree, and the installed nrwhost, started
# from a folder of its own, writes the demo database and prints both layouts to PDF and text,
# page for page the same as the build tree's nrwhost.
cmake_minimum_required(VERSION 3.22)
include("${CMAKE_CURRENT_LIST_DIR}/../support/run_checked.cmake")
read_installed_prefix(prefix "${STATE}")

# A path as a regular expression that matches it literally.
function(literal_regex var text)
  string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" escaped "${text}")
  set(${var} "${escaped}" PARENT_SCOPE)
endfunction()

# A folder of either tree where the installed nrwhost could look for its files: the bare trees,
# the build tree's bin, lib and share (the layout nrwhost finds its plug-in and templates in),
# and the source tree's data folders. Source file names, which sanitizers and debug
# information keep for their reports, open nothing and are allowed.
literal_regex(source_re "${SOURCE_DIR}")
literal_regex(build_re "${BUILD_DIR}")
set(reachable_re "^(${source_re}|${build_re})/?$|^${build_re}/(bin|lib|share)(/|$)|^${source_re}/(templates|demo/data)(/|$)")
file(GLOB_RECURSE installed LIST_DIRECTORIES false "${prefix}/*")
foreach(file IN LISTS installed)
  file(STRINGS "${file}" hits REGEX "${reachable_re}")
  if(hits)
    list(GET hits 0 hit)
    message(FATAL_ERROR "${file} names a folder of the source or build tree: ${hit}")
  endif()
endforeach()

set(work "${prefix}/../work")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}/installed" "${work}/build")
set(host "${prefix}/bin/nrwhost")
run_checked("installed nrwhost demo" "${host}" demo --db demo.sqlite --rows 3000
            WORKING_DIRECTORY "${work}")

# The demo book moves from January to June 2026: the default period, the month before the
# emission, would print none of it.
set(now "22/12/2026 09:00")
foreach(modelo 1 2)
  foreach(tree installed build)
    if(tree STREQUAL "installed")
      set(program "${host}")
    else()
      set(program "${BUILD_HOST}")
    endif()
    run_checked("${tree} nrwhost run pModelo=${modelo}" "${program}" run --db ../demo.sqlite
                --now "${now}" --param pModelo=${modelo}
                --param pDataInicial=01/01/2026 --param pDataFinal=30/06/2026
                --out r${modelo}.pdf --out r${modelo}.txt
                WORKING_DIRECTORY "${work}/${tree}")
  endforeach()
  foreach(kind pdf txt)
    set(file "${work}/installed/r${modelo}.${kind}")
    file(SIZE "${file}" size)
    if(size LESS 1000)
      message(FATAL_ERROR "${file}: ${size} bytes, too small for a demo report")
    endif()
    file(SHA256 "${file}" installed_sum)
    file(SHA256 "${work}/build/r${modelo}.${kind}" build_sum)
    if(NOT installed_sum STREQUAL build_sum)
      message(FATAL_ERROR "r${modelo}.${kind}: the installed nrwhost printed other pages than "
                          "the build tree's")
    endif()
  endforeach()
endforeach()
file(READ "${work}/installed/r1.pdf" head LIMIT 5)
if(NOT head MATCHES "^%PDF-")
  message(FATAL_ERROR "r1.pdf is no PDF file")
endif()
file(REMOVE_RECURSE "${work}")
