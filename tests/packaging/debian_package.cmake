# The Debian package the tests share (a CTest fixture), made as `make package` makes it:
#   cmake -DBUILD_DIR=<build> -DSTATE=<file> -DACTION=build|remove -P debian_package.cmake
# build: cpack -G DEB into a fresh temporary folder, then the package's files unpacked there
# with dpkg-deb -x (the machine's own dpkg database and /usr are never touched); STATE names
# the unpacked /usr, the prefix the installed-tree tests read.
# remove: removes the temporary folder.
cmake_minimum_required(VERSION 3.22)
include("${CMAKE_CURRENT_LIST_DIR}/../support/run_checked.cmake")

if(ACTION STREQUAL "remove")
  remove_fixture_folder("${STATE}" 2)  # <top>/root/usr
  return()
endif()

make_temporary_folder(top nrw-deb)
run_checked("cpack -G DEB" cpack --config "${BUILD_DIR}/CPackConfig.cmake" -G DEB -B "${top}")
file(GLOB packages "${top}/*.deb")
list(LENGTH packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "cpack wrote ${count} packages, not one: ${packages}")
endif()
run_checked("dpkg-deb -x" dpkg-deb -x "${packages}" "${top}/root")
file(WRITE "${STATE}" "${top}/root/usr\n")
