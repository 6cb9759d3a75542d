# The installed tree the install tests share (a CTest fixture):
#   cmake -DBUILD_DIR=<build> -DSTATE=<file> -DACTION=install|remove -P install_tree.cmake
# install: `cmake --install` into a fresh temporary folder, then moves the installed tree to
# another folder that no part of the build knows, and writes its path into STATE. The build
# tree stays where it is, for the tests that run beside these.
# remove: removes the temporary folder named in STATE.
cmake_minimum_required(VERSION 3.22)
include("${CMAKE_CURRENT_LIST_DIR}/run_checked.cmake")

if(ACTION STREQUAL "remove")
  remove_fixture_folder("${STATE}" 1)
  return()
endif()

make_temporary_folder(top nrw-install)
run_checked("cmake --install" ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${top}/staged")
file(RENAME "${top}/staged" "${top}/moved")
file(WRITE "${STATE}" "${top}/moved\n")
