# Helpers of the CMake-script tests.

# run_checked(<description> <command>... [WORKING_DIRECTORY <dir>]): runs the command with no
# LD_LIBRARY_PATH (an installed program must find its library by itself) and fails the test,
# showing the command's output, unless it exits with status 0. Its output is left in
# RUN_OUTPUT.
function(run_checked description)
  cmake_parse_arguments(arg "" "WORKING_DIRECTORY" "" ${ARGN})
  if(NOT arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH
                          ${arg_UNPARSED_ARGUMENTS}
                  WORKING_DIRECTORY "${arg_WORKING_DIRECTORY}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    string(REPLACE ";" " " command "${arg_UNPARSED_ARGUMENTS}")
    message(FATAL_ERROR "${description} failed (${result}):\n  ${command}\n${out}${err}")
  endif()
  set(RUN_OUTPUT "${out}${err}" PARENT_SCOPE)
endfunction()

# read_installed_prefix(<var> <state file>): the prefix the install_tree fixture made.
function(read_installed_prefix var state)
  if(NOT EXISTS "${state}")
    message(FATAL_ERROR "no installed tree: the install_tree test did not run (${state})")
  endif()
  file(READ "${state}" prefix)
  string(STRIP "${prefix}" prefix)
  set(${var} "${prefix}" PARENT_SCOPE)
endfunction()

# folder_above_installed_prefix(<var> <state file> <levels>): the folder <levels> above the
# prefix named in the state file (the temporary folder its fixture made).
function(folder_above_installed_prefix var state levels)
  read_installed_prefix(folder "${state}")
  foreach(level RANGE 1 ${levels})
    get_filename_component(folder "${folder}" DIRECTORY)
  endforeach()
  set(${var} "${folder}" PARENT_SCOPE)
endfunction()

# make_temporary_folder(<var> <name>): a new empty folder <TMPDIR, or /tmp>/<name>-XXXXXX.
function(make_temporary_folder var name)
  set(tmp "$ENV{TMPDIR}")
  if(NOT tmp)
    set(tmp "/tmp")
  endif()
  execute_process(COMMAND mktemp -d "${tmp}/${name}-XXXXXX" OUTPUT_VARIABLE folder
                  RESULT_VARIABLE result OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "no temporary folder could be made under ${tmp}")
  endif()
  set(${var} "${folder}" PARENT_SCOPE)
endfunction()

# remove_fixture_folder(<state file> <levels>): removes the fixture's temporary folder, <levels>
# above the prefix the state file names, and the state file.
function(remove_fixture_folder state levels)
  if(EXISTS "${state}")
    folder_above_installed_prefix(top "${state}" ${levels})
    file(REMOVE_RECURSE "${top}")
    file(REMOVE "${state}")
  endif()
endfunction()
