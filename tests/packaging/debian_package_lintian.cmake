# The Debian package passes lintian with no error:
#   cmake -DSTATE=<file> -P debian_package_lintian.cmake
# The warnings and notes it gives are printed (docs/packages.md says why each is left).
cmake_minimum_required(VERSION 3.22)
include("${CMAKE_CURRENT_LIST_DIR}/../support/run_checked.cmake")
folder_above_installed_prefix(top "${STATE}" 2)  # <top>/root/usr
file(GLOB package "${top}/*.deb")

execute_process(COMMAND lintian --fail-on error --tag-display-limit 0 "${package}"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
message(STATUS "lintian:\n${out}${err}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "lintian failed (${result}) on ${package}")
endif()
