# The Debian package passes lintian with no error:
#   cmake -DSTATE=<file> -P debian_package_lintian.cmake
# The warnings and notes it gives are printed (docs/packages.md says why each is left).
cmake_minimum_required(VERSION 3.22)
include("${CMAKE_CURRENT_LIST_DIR}/../support/run_checked.cmake")
read_installed_prefix(prefix "${STATE}")
get_filename_component(root "${prefix}" DIRECTORY)
get_filename_component(top "${root}" DIRECTORY)
file(GLOB package "${top}/*.deb")

execute_process(COMMAND lintian --fail-on error --no-tag-display-limit "${package}"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
message(STATUS "lintian:\n${out}${err}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "lintian failed (${result}) on ${package}")
endif()
