# The Debian package as a user gets it:
#   cmake -DSTATE=<file> -DVERSION=<project version> -P debian_package_test.cmake
# It is named nrw_<version>_amd64.deb and carries that version; its Depends names the packages
# of the libraries its programs link, as dpkg-shlibdeps found them (with their versions), and
# the fonts the PDF output reads; it holds the program, libnrw, the plug-in, the template, the
# schema, the plug-in API with its CMake package and the docs; the unpacked nrwhost prints its
# version and checks the demo book it writes. (installed_nrwhost_prints_the_demo and
# outside_plugin_builds_against_the_install run on the same unpacked tree.)
cmake_minimum_required(VERSION 3.22)
include("${CMAKE_CURRENT_LIST_DIR}/../support/run_checked.cmake")
read_installed_prefix(prefix "${STATE}")
folder_above_installed_prefix(top "${STATE}" 2)  # <top>/root/usr

set(package "${top}/nrw_${VERSION}_amd64.deb")
if(NOT EXISTS "${package}")
  file(GLOB written "${top}/*.deb")
  message(FATAL_ERROR "no ${package}; cpack wrote ${written}")
endif()

function(control_field var field)
  run_checked("dpkg-deb -f ${field}" dpkg-deb -f "${package}" ${field})
  string(STRIP "${RUN_OUTPUT}" value)
  set(${var} "${value}" PARENT_SCOPE)
endfunction()
foreach(entry "Package=nrw" "Version=${VERSION}" "Architecture=amd64")
  string(REPLACE "=" ";" entry "${entry}")
  list(GET entry 0 field)
  list(GET entry 1 expected)
  control_field(value ${field})
  if(NOT value STREQUAL expected)
    message(FATAL_ERROR "${field}: '${value}', expected '${expected}'")
  endif()
endforeach()

# A library package with its version is dpkg-shlibdeps' work: none is written by hand.
control_field(depends Depends)
foreach(expected "libc6 \\(>= " "libstdc\\+\\+6 \\(>= " "libicu[0-9]+ \\(>= " "libsqlite3-0 \\(>= "
                 "libpq5 \\(>= " "libodbc[0-9]* \\(>= " "libharfbuzz0b \\(>= "
                 "libharfbuzz-subset0 \\(>= " "libdeflate0 \\(>= " "libxlsxwriter[0-9a-z]* \\(>= "
                 "fonts-dejavu-core")
  if(NOT depends MATCHES "(^|, )${expected}")
    message(FATAL_ERROR "Depends lacks ${expected}: ${depends}")
  endif()
endforeach()

foreach(file bin/nrwhost lib/libnrw.so.${VERSION} lib/libnrw.so
             lib/nrw/nFisORTotalComplementarNatureza.so
             share/nrw/templates/nFisORTotalComplementarNatureza.json share/nrw/schema.sql
             include/nrw/host.h include/nrw/data/dataset.h lib/cmake/nrw/nrwConfig.cmake
             lib/cmake/nrw/nrwConfigVersion.cmake share/doc/nrw/README.md
             share/doc/nrw/architecture.md share/doc/nrw/copyright share/doc/nrw/changelog.gz
             share/man/man1/nrwhost.1.gz)
  if(NOT EXISTS "${prefix}/${file}")
    message(FATAL_ERROR "the package lacks /usr/${file}")
  endif()
endforeach()

set(host "${prefix}/bin/nrwhost")
run_checked("nrwhost --version" "${host}" --version)
if(NOT RUN_OUTPUT STREQUAL "nrwhost ${VERSION}\n")
  message(FATAL_ERROR "nrwhost --version printed '${RUN_OUTPUT}', expected 'nrwhost ${VERSION}'")
endif()
set(work "${top}/check")
file(MAKE_DIRECTORY "${work}")
run_checked("nrwhost demo" "${host}" demo --db demo.sqlite --rows 500 WORKING_DIRECTORY "${work}")
run_checked("nrwhost check" "${host}" check --db demo.sqlite WORKING_DIRECTORY "${work}")
file(REMOVE_RECURSE "${work}")
