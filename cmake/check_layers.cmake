# The layering check: cmake -DMANIFEST=<build>/components.cmake -P check_layers.cmake
#
# Reads the components that NrwComponents.cmake recorded (each with its files and the components
# it may use) and fails, listing every fault, when
#   - a file includes a header of a component that is neither its own nor one it names;
#   - a file of an API_ONLY component (the plug-in) includes anything outside the API folder;
#   - a header of the API folder includes a file outside it (the installed API must stand alone);
#   - a source or header under a component folder is in no component's list, or in two;
#   - a quoted include names no file of the project, or names one in two include roots.
# Only quoted includes (#include "...") are read: angle brackets are system and library headers.
# Generated files (*.inc) are not in the source tree and are skipped.
cmake_minimum_required(VERSION 3.22)

if(NOT MANIFEST)
  message(FATAL_ERROR "check_layers: MANIFEST=<components.cmake> is required")
endif()
include("${MANIFEST}")

# The include roots, in the order the compilers search them after the including file's folder.
set(roots "${NRW_ROOT}/src" "${NRW_ROOT}" "${NRW_ROOT}/tests")
set(api_dir "${NRW_ROOT}/src/host")
if(NOT DEFINED NRW_SCAN_DIRS)
  set(NRW_SCAN_DIRS src demo tests bench fuzz)
endif()

set(faults "")
macro(fault)
  string(CONCAT fault_text ${ARGV})
  list(APPEND faults "${fault_text}")
endmacro()

function(relative out path)
  file(RELATIVE_PATH rel "${NRW_ROOT}" "${path}")
  set(${out} "${rel}" PARENT_SCOPE)
endfunction()

function(key_of out path)
  string(MAKE_C_IDENTIFIER "owner_${path}" k)
  set(${out} "${k}" PARENT_SCOPE)
endfunction()

# Which component owns each file.
foreach(component IN LISTS NRW_COMPONENTS)
  foreach(file IN LISTS NRW_${component}_FILES)
    key_of(k "${file}")
    relative(rel "${file}")
    if(DEFINED ${k} AND NOT "${${k}}" STREQUAL "${component}")
      fault("${rel} is listed by two components: ${${k}} and ${component}")
    endif()
    set(${k} "${component}")
    if(NOT EXISTS "${file}")
      fault("${rel} is listed by ${component} but does not exist")
    endif()
  endforeach()
endforeach()

# Every source and header of the component folders belongs to a component.
set(scan_globs "")
foreach(dir IN LISTS NRW_SCAN_DIRS)
  list(APPEND scan_globs "${NRW_ROOT}/${dir}/*.h" "${NRW_ROOT}/${dir}/*.cpp")
endforeach()
file(GLOB_RECURSE present LIST_DIRECTORIES false ${scan_globs})
foreach(file IN LISTS present)
  key_of(k "${file}")
  if(NOT DEFINED ${k})
    relative(rel "${file}")
    fault("${rel} is in no component: list it in the CMakeLists.txt of its folder")
  endif()
endforeach()

# The file a quoted include names, as the compiler finds it; empty when none.
function(resolve out including name)
  get_filename_component(here "${including}" DIRECTORY)
  if(EXISTS "${here}/${name}" AND NOT IS_DIRECTORY "${here}/${name}")
    get_filename_component(found "${here}/${name}" ABSOLUTE)
    set(${out} "${found}" PARENT_SCOPE)
    return()
  endif()
  set(matches "")
  foreach(root IN LISTS roots)
    if(EXISTS "${root}/${name}" AND NOT IS_DIRECTORY "${root}/${name}")
      get_filename_component(found "${root}/${name}" ABSOLUTE)
      list(APPEND matches "${found}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES matches)
  set(${out} "${matches}" PARENT_SCOPE)
endfunction()

set(checked 0)
foreach(component IN LISTS NRW_COMPONENTS)
  set(allowed ${component} ${NRW_${component}_DEPENDS})
  foreach(file IN LISTS NRW_${component}_FILES)
    if(NOT EXISTS "${file}")
      continue()
    endif()
    relative(rel "${file}")
    string(FIND "${file}" "${api_dir}/" api_at)
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" name "${line}")
      if(name MATCHES "\\.inc$")
        continue()
      endif()
      math(EXPR checked "${checked} + 1")
      resolve(target "${file}" "${name}")
      list(LENGTH target count)
      if(count EQUAL 0)
        fault("${rel}: includes \"${name}\", which is no file of the project")
        continue()
      elseif(count GREATER 1)
        fault("${rel}: includes \"${name}\", found in more than one include root: ${target}")
        continue()
      endif()
      key_of(k "${target}")
      relative(target_rel "${target}")
      if(NOT DEFINED ${k})
        fault("${rel}: includes \"${name}\" (${target_rel}), which is in no component")
        continue()
      endif()
      set(owner "${${k}}")
      string(FIND "${target}" "${api_dir}/" target_api_at)
      if(api_at EQUAL 0 AND NOT target_api_at EQUAL 0)
        fault("${rel}: includes \"${name}\": a header of the API folder (src/host) may include "
              "only headers of that folder")
      elseif(NRW_${component}_API_ONLY AND NOT owner STREQUAL component
             AND NOT target_api_at EQUAL 0)
        fault("${rel}: includes \"${name}\" (${target_rel}): ${component} may use only the API "
              "folder src/host")
      elseif(NOT owner IN_LIST allowed AND NOT NRW_${component}_API_ONLY)
        string(REPLACE ";" ", " allowed_text "${allowed}")
        fault("${rel}: includes \"${name}\" of ${owner}, but ${component} depends only on "
              "${allowed_text}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(LENGTH faults count)
  string(REPLACE ";" "\n  " text "${faults}")
  message(FATAL_ERROR "check_layers: ${count} fault(s):\n  ${text}")
endif()
list(LENGTH NRW_COMPONENTS components)
message(STATUS "check_layers: ${checked} includes of ${components} components follow the layers")
