# The include walls as the compiler holds them: a file compiled with a target's own include
# folders finds the headers of its component, of the components it depends on and the public
# API tree of those, and no other header of the project.
#   cmake -DCXX=<compiler> -DROOT=<source folder> -DSCRATCH=<folder> -D<t>_INCLUDES=<dir>|... -P ...
# Each case: the target whose include folders the file is compiled with, the include, and
# whether it compiles.
cmake_minimum_required(VERSION 3.22)

set(cases
  "nrwplugin_objs|<data/table_core.h>|fails"
  "nrwplugin_objs|\"data/table_core.h\"|fails"
  "nrwplugin_objs|\"report/caption_fit.h\"|fails"
  "nrwplugin_objs|\"nrw/data/connection.h\"|fails"
  "nrwplugin_objs|\"nrw/host.h\"|compiles"
  "nrwplugin_objs|<nrw/data/dataset.h>|compiles"
  "nrw_rtl|\"nrw/data/dataset.h\"|fails"
  "nrw_rtl|\"data/table_core.h\"|fails"
  "nrw_rtl|\"rtl/unicode_case.h\"|compiles"
  "nrw_data|<report/caption_fit.h>|fails"
  "nrw_data|\"services/sqlite_index.h\"|fails"
  "nrw_data|\"nrw/services/filter_interval.h\"|fails"
  "nrw_data|\"nrw/report/nrw_report.h\"|fails"
  "nrw_data|\"rtl/unicode_case.h\"|compiles"
  "nrw_report_pdf|\"report/caption_fit.h\"|fails"
  "nrw_report_pdf|\"data/table_core.h\"|fails"
  "nrw_report_pdf|\"report/pdf/font_program.h\"|compiles"
  "nrw_report|\"provider/fis_dp_listar_lcto_fis_total.h\"|fails"
  "nrw_report|\"data/table_core.h\"|compiles"
  "nrw_report|\"report/pdf/font_program.h\"|compiles"
  "nrw_report|\"nrw/data/connection.h\"|compiles"
  "nrw_report|\"nrw/services/data_services.h\"|compiles"
  "nrw_provider|\"report/caption_fit.h\"|fails"
  "nrw_provider|\"nrw/report/engine.h\"|fails")

file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
set(faults "")
set(index 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 target)
  list(GET parts 1 include)
  list(GET parts 2 expected)
  if(NOT DEFINED ${target}_INCLUDES)
    continue()  # a target this build does not make (the PDF writer's without the PDF output)
  endif()
  string(REPLACE "|" ";" dirs "${${target}_INCLUDES}")
  if(NOT dirs)
    message(FATAL_ERROR "include_walls: no include folders given for ${target}")
  endif()
  set(flags "")
  foreach(dir IN LISTS dirs)
    list(APPEND flags "-I${dir}")
  endforeach()
  math(EXPR index "${index} + 1")
  set(probe "${SCRATCH}/probe_${index}.cpp")
  file(WRITE "${probe}" "#include ${include}\n")
  execute_process(COMMAND "${CXX}" -std=c++20 -fsyntax-only ${flags} "${probe}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "^[<\"](.*)[>\"]$" "\\1" header "${include}")
  # A case names a header of the project: a wall against a file that is gone proves nothing.
  if(NOT EXISTS "${ROOT}/src/${header}" AND NOT EXISTS "${ROOT}/include/${header}")
    list(APPEND faults "${header} (included by the case of ${target}) is no header of the project")
    continue()
  endif()
  if(expected STREQUAL "compiles" AND NOT result EQUAL 0)
    list(APPEND faults "${target} including ${include} should compile:\n${out}${err}")
  elseif(expected STREQUAL "fails")
    string(FIND "${err}" "${header}" named)
    if(result EQUAL 0)
      list(APPEND faults "${target} including ${include} compiles, but the header is not its own")
    elseif(named EQUAL -1 OR NOT err MATCHES "No such file|file not found")
      list(APPEND faults "${target} including ${include} fails for another reason:\n${err}")
    endif()
  endif()
endforeach()
if(faults)
  string(REPLACE ";" "\n" text "${faults}")
  message(FATAL_ERROR "include_walls:\n${text}")
endif()
file(REMOVE_RECURSE "${SCRATCH}")
list(LENGTH cases count)
message(STATUS "include_walls: ${count} includes found or refused as the walls say")
