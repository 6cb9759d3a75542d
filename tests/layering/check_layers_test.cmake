# The layering check on small trees written here: one that follows the layers passes, and each
# kind of fault fails it with a line naming the file and the include.
#   cmake -DCHECK=<check_layers.cmake> -DSCRATCH=<folder> -P check_layers_test.cmake
cmake_minimum_required(VERSION 3.22)

# A tree: low <- high, a public header of low in the API tree, a plug-in that may use the API
# only. LOW_DEPENDS: what low depends on (nothing, but in the case of a circle).
function(write_tree root)
  file(REMOVE_RECURSE "${root}")
  file(WRITE "${root}/include/nrw/low/api.h" "#pragma once\n#include <string>\n")
  file(WRITE "${root}/include/nrw/low/host_api.h" "#pragma once\n#include \"nrw/low/api.h\"\n")
  file(WRITE "${root}/src/low/low.h" "#pragma once\n#include \"nrw/low/api.h\"\n")
  file(WRITE "${root}/src/low/low.cpp" "#include \"low/low.h\"\n#include \"generated.inc\"\n")
  file(WRITE "${root}/src/high/high.cpp" "#include <low/low.h>\n")
  file(WRITE "${root}/src/plugin/plugin.cpp" "#include <nrw/low/api.h>\n#include <vector>\n")
  file(WRITE "${root}/components.cmake" "
set(NRW_ROOT \"${root}\")
set(NRW_SCAN_DIRS include src)
set(NRW_COMPONENTS low high plugin)
set(NRW_PLUGIN_API low/api.h)
set(NRW_low_DEPENDS ${ARGN})
set(NRW_low_FILES \"${root}/src/low/low.h\" \"${root}/src/low/low.cpp\"
  \"${root}/include/nrw/low/api.h\" \"${root}/include/nrw/low/host_api.h\")
set(NRW_high_DEPENDS low)
set(NRW_high_FILES \"${root}/src/high/high.cpp\")
set(NRW_plugin_API_ONLY TRUE)
set(NRW_plugin_FILES \"${root}/src/plugin/plugin.cpp\")
")
endfunction()

function(run_check root result_var output_var)
  execute_process(COMMAND ${CMAKE_COMMAND} -DMANIFEST=${root}/components.cmake -P ${CHECK}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${result_var} "${result}" PARENT_SCOPE)
  set(${output_var} "${out}${err}" PARENT_SCOPE)
endfunction()

set(root "${SCRATCH}/layering")

write_tree("${root}")
run_check("${root}" result output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "a tree that follows the layers fails the check:\n${output}")
endif()

# Each case: the file to append an include to, the include (quoted, or in angle brackets when
# it starts with <), and the fault line expected.
set(cases
  "src/low/low.cpp|high/high.cpp|src/low/low.cpp: includes \"high/high.cpp\" of high, but low depends only on low"
  "src/low/low.cpp|<high/high.cpp>|src/low/low.cpp: includes \"high/high.cpp\" of high, but low depends only on low"
  "src/plugin/plugin.cpp|low/low.h|src/plugin/plugin.cpp: includes \"low/low.h\" \\(src/low/low.h\\): plugin may use only the plug-in API"
  "src/plugin/plugin.cpp|<low/low.h>|src/plugin/plugin.cpp: includes \"low/low.h\" \\(src/low/low.h\\): plugin may use only the plug-in API"
  "src/plugin/plugin.cpp|nrw/low/host_api.h|src/plugin/plugin.cpp: includes \"nrw/low/host_api.h\" \\(include/nrw/low/host_api.h\\): plugin may use only the plug-in API"
  "include/nrw/low/api.h|nrw/low/host_api.h|include/nrw/low/api.h: includes \"nrw/low/host_api.h\": a header of the plug-in API may include only headers of the plug-in API"
  "include/nrw/low/api.h|low/low.h|include/nrw/low/api.h: includes \"low/low.h\": a header of the API tree"
  "src/high/high.cpp|missing/none.h|src/high/high.cpp: includes \"missing/none.h\", which is no file of the project")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 file)
  list(GET parts 1 include)
  list(GET parts 2 expected)
  write_tree("${root}")
  if(include MATCHES "^<")
    file(APPEND "${root}/${file}" "#include ${include}\n")
  else()
    file(APPEND "${root}/${file}" "#include \"${include}\"\n")
  endif()
  run_check("${root}" result output)
  if(result EQUAL 0 OR NOT output MATCHES "${expected}")
    message(FATAL_ERROR "${file} including ${include}: expected a fault matching\n  ${expected}\n"
                        "got (status ${result}):\n${output}")
  endif()
endforeach()

# A file of a component folder that no component lists.
write_tree("${root}")
file(WRITE "${root}/src/low/stray.h" "#pragma once\n")
run_check("${root}" result output)
if(result EQUAL 0 OR NOT output MATCHES "src/low/stray.h is in no component")
  message(FATAL_ERROR "an unlisted header passes the check:\n${output}")
endif()

# Dependencies in a circle (low on high, high on low), and on a component that does not exist.
foreach(case IN ITEMS "high|the dependencies of low, high run in a circle"
                      "middle|low depends on middle, which is no component")
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 dep)
  list(GET parts 1 expected)
  write_tree("${root}" ${dep})
  run_check("${root}" result output)
  if(result EQUAL 0 OR NOT output MATCHES "${expected}")
    message(FATAL_ERROR "low depending on ${dep}: expected a fault matching\n  ${expected}\n"
                        "got (status ${result}):\n${output}")
  endif()
endforeach()

file(REMOVE_RECURSE "${root}")
message(STATUS "check_layers_test: every fault is found")
