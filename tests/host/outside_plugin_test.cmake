# A plug-in built outside the source tree against the installed package, and run by the
# installed nrwhost:
#   cmake -DSTATE=<file> -DPROJECT=<outside_plugin folder> -P outside_plugin_test.cmake
# find_package(nrw) finds the package, the plug-in compiles with nothing but include/nrw, exports
# exactly Imprimir and ClassDll, and prints its lines and the host's page header.
cmake_minimum_required(VERSION 3.22)
include("${CMAKE_CURRENT_LIST_DIR}/../support/run_checked.cmake")
read_installed_prefix(prefix "${STATE}")

set(work "${prefix}/../outside_plugin")
file(REMOVE_RECURSE "${work}")
run_checked("configuring the outside plug-in" ${CMAKE_COMMAND} -S "${PROJECT}" -B "${work}/build"
            -DCMAKE_BUILD_TYPE=Release "-DCMAKE_PREFIX_PATH=${prefix}")
run_checked("building the outside plug-in" ${CMAKE_COMMAND} --build "${work}/build")
set(plugin "${work}/build/relatorio_minimo.so")

run_checked("listing the plug-in's exports" nm -D --defined-only "${plugin}")
string(REGEX MATCHALL "[0-9a-f]+ [TDBRVW] [^\n]+" exports "${RUN_OUTPUT}")
list(TRANSFORM exports REPLACE "^[0-9a-f]+ [TDBRVW] " "")
list(SORT exports)
if(NOT exports STREQUAL "ClassDll;Imprimir")
  message(FATAL_ERROR "the plug-in exports ${exports}; expected exactly ClassDll and Imprimir")
endif()

run_checked("installed nrwhost demo" "${prefix}/bin/nrwhost" demo --db demo.sqlite --rows 200
            WORKING_DIRECTORY "${work}")
run_checked("installed nrwhost running the outside plug-in" "${prefix}/bin/nrwhost" run
            --db demo.sqlite --company 1,2 --plugin "${plugin}" --out r.txt
            WORKING_DIRECTORY "${work}")
file(READ "${work}/r.txt" text)
foreach(expected "Relatório mínimo da empresa 1" "Relatório mínimo da empresa 2"
                 "Empresa: 1 - " "Página 1 de 2")
  string(FIND "${text}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "r.txt lacks \"${expected}\":\n${text}")
  endif()
endforeach()
file(REMOVE_RECURSE "${work}")
