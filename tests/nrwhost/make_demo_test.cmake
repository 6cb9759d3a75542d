# `make demo` builds what the demo runs and nothing else: no test, benchmark or fuzz program.
#   cmake -DSOURCE_DIR=<src> -DBUILD_DIR=<build> -P make_demo_test.cmake
# The targets are those of the Makefile's cmake --build line; what building them would build is
# read from the build tree's own dry run (every target of their dependencies is named there by
# its CMakeFiles/<target>.dir folder).
cmake_minimum_required(VERSION 3.22)
include("${CMAKE_CURRENT_LIST_DIR}/../support/run_checked.cmake")

run_checked("make -n demo" make -n demo "BUILD=${BUILD_DIR}" JOBS=1 OUT=out
            WORKING_DIRECTORY "${SOURCE_DIR}")
string(REGEX MATCH "cmake --build [^\n]*" build_line "${RUN_OUTPUT}")
if(NOT build_line)
  message(FATAL_ERROR "make demo builds nothing:\n${RUN_OUTPUT}")
endif()
if(NOT build_line MATCHES "--target ([^\n]+)$")
  message(FATAL_ERROR "make demo builds every target: ${build_line}")
endif()
string(REGEX REPLACE " +" ";" targets "${CMAKE_MATCH_1}")

run_checked("dry run of the demo's targets" ${CMAKE_COMMAND} --build "${BUILD_DIR}"
            --target ${targets} -- -n)
string(REGEX MATCHALL "[^ \t\n]*CMakeFiles/[A-Za-z0-9_]+\\.dir" folders "${RUN_OUTPUT}")
list(REMOVE_DUPLICATES folders)
set(built "")
foreach(folder IN LISTS folders)
  string(REPLACE "${BUILD_DIR}/" "" folder "${folder}")
  string(REGEX REPLACE ".*CMakeFiles/(.*)\\.dir" "\\1" target "${folder}")
  list(APPEND built "${target}")
  # The test suites, the benchmarks and the fuzz targets live in these folders of the tree.
  if(folder MATCHES "^(tests|bench|fuzz)/")
    message(FATAL_ERROR "make demo also builds ${target}, which the demo does not run")
  endif()
endforeach()
foreach(needed nrwhost nFisORTotalComplementarNatureza nrw_templates)
  if(NOT needed IN_LIST built)
    message(FATAL_ERROR "make demo does not build ${needed}, which the demo runs (${built})")
  endif()
endforeach()
