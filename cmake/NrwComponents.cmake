# The project's components and the rules between them.
#
# A component is a folder of sources with the components it may use. nrw_library() makes one
# object library, `nrw_<name>`, of a libnrw subsystem (libnrw is the shared library that
# combines them); nrw_component() records a program, plug-in or test suite built otherwise.
# Every source and header is listed by name, and each component names the components it may
# include from (DEPENDS).
#
# The compiler holds the walls: each target is given one include folder of its own
# (nrw_include_walls), made of links to the folders of its component and of the components it
# depends on, directly or through them, and nothing else. A component's private headers are
# included by its folder's name (`data/table_core.h`), the public ones by their path in the API
# tree (`nrw/data/dataset.h`, include/nrw/<layer>/ mirroring src/<layer>/); a header of a
# component the target does not depend on is no file the compiler can find.
# check_layers.cmake checks the same rules again from the files' text, as a second net.

set_property(GLOBAL PROPERTY NRW_COMPONENTS "")
set_property(GLOBAL PROPERTY NRW_INCLUDE_WALLS "")

# nrw_component(<name> [API_ONLY] [FOLDER <dir> PREFIX <name>] [DEPENDS <component>...]
#               FILES <file>...)
# API_ONLY: the component may include nothing but the API tree and its own files (a plug-in).
# FOLDER: the component's folder, which others include from as PREFIX/<file> (a library's is
# its folder under src/, named as the folder).
function(nrw_component name)
  cmake_parse_arguments(arg "API_ONLY" "FOLDER;PREFIX" "DEPENDS;FILES" ${ARGN})
  set(files "")
  foreach(file IN LISTS arg_FILES)
    get_filename_component(path "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND files "${path}")
  endforeach()
  set_property(GLOBAL APPEND PROPERTY NRW_COMPONENTS ${name})
  set_property(GLOBAL APPEND PROPERTY NRW_COMPONENT_${name}_FILES ${files})
  set_property(GLOBAL APPEND PROPERTY NRW_COMPONENT_${name}_DEPENDS ${arg_DEPENDS})
  if(arg_API_ONLY)
    set_property(GLOBAL PROPERTY NRW_COMPONENT_${name}_API_ONLY ${arg_API_ONLY})
  endif()
  if(arg_FOLDER)
    get_filename_component(folder "${arg_FOLDER}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    set_property(GLOBAL PROPERTY NRW_COMPONENT_${name}_FOLDER "${folder}")
    set_property(GLOBAL PROPERTY NRW_COMPONENT_${name}_PREFIX "${arg_PREFIX}")
  endif()
endfunction()

# nrw_library(<name> [DEPENDS <subsystem>...] SOURCES <file>...)
# The object library nrw_<name> of the folder src/<name>, linked to the object libraries of its
# DEPENDS for their usage requirements (objects go into libnrw only).
function(nrw_library name)
  cmake_parse_arguments(arg "" "" "DEPENDS;SOURCES" ${ARGN})
  add_library(nrw_${name} OBJECT ${arg_SOURCES})
  foreach(dep IN LISTS arg_DEPENDS)
    target_link_libraries(nrw_${name} PUBLIC nrw_${dep})
  endforeach()
  # Calls between the library's own files need not go through the PLT: lets them inline.
  target_compile_options(nrw_${name} PRIVATE -fno-semantic-interposition)
  # Hidden but for the declarations of the API tree, which NRW_API marks (nrw/rtl/export.h). A
  # DLL has no visibility: there NRW_API is a DLL export, and a DLL with one exports nothing else.
  if(NOT WIN32)
    set_target_properties(nrw_${name} PROPERTIES
      CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  endif()
  target_compile_definitions(nrw_${name} PRIVATE NRW_BUILDING_LIBRARY)
  file(RELATIVE_PATH prefix "${PROJECT_SOURCE_DIR}/src" "${CMAKE_CURRENT_SOURCE_DIR}")
  nrw_component(${name} DEPENDS ${arg_DEPENDS} FILES ${arg_SOURCES}
    FOLDER "${CMAKE_CURRENT_SOURCE_DIR}" PREFIX "${prefix}")
  set_property(GLOBAL PROPERTY NRW_COMPONENT_${name}_LIBRARY TRUE)
  nrw_include_walls(nrw_${name} ${name})
endfunction()

# nrw_api_headers(<subsystem> <header>...): headers of the plug-in API that the subsystem
# implements, named by their path under include/nrw (`data/dataset.h`); they belong to its
# component and are installed under include/nrw as they are in the tree. What links libnrw
# sees these and no other header (the folder walls/plugin_api links them one by one).
function(nrw_api_headers subsystem)
  set(paths "")
  foreach(header IN LISTS ARGN)
    set(path "${PROJECT_SOURCE_DIR}/include/nrw/${header}")
    list(APPEND paths "${path}")
    get_filename_component(dir "${header}" DIRECTORY)
    install(FILES "${path}" DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/nrw/${dir} COMPONENT dev)
    set_property(GLOBAL APPEND PROPERTY NRW_PLUGIN_API "${header}")
  endforeach()
  target_sources(nrw_${subsystem} PRIVATE ${paths})
  nrw_component(${subsystem} FILES ${paths})
endfunction()

# nrw_host_headers(<subsystem> <header>...): the rest of the API tree, what the programs that
# link libnrw (nrwhost, the demo generator) call besides the plug-in API: exported by libnrw
# like it, seen by the components that depend on the subsystem, neither installed nor seen by
# a plug-in.
function(nrw_host_headers subsystem)
  list(TRANSFORM ARGN PREPEND "${PROJECT_SOURCE_DIR}/include/nrw/" OUTPUT_VARIABLE paths)
  target_sources(nrw_${subsystem} PRIVATE ${paths})
  nrw_component(${subsystem} FILES ${paths})
endfunction()

# nrw_include_walls(<target> <component> [PUBLIC]): the target includes from the folder
# <build>/walls/<target>, which links the folder of the component and of every component it
# depends on (as <prefix> -> its folder) and, of those that are libraries, their public folder
# (nrw/<layer> -> include/nrw/<layer>). PUBLIC gives the folder to the targets that link it too.
# The links are made once every component is known (nrw_make_include_walls).
function(nrw_include_walls target component)
  set(scope PRIVATE)
  if(ARGC GREATER 2)
    set(scope ${ARGV2})
  endif()
  set(walls "${PROJECT_BINARY_DIR}/walls/${target}")
  target_include_directories(${target} ${scope} "${walls}")
  set_property(GLOBAL APPEND PROPERTY NRW_INCLUDE_WALLS "${target}")
  set_property(GLOBAL PROPERTY NRW_INCLUDE_WALLS_${target} "${component}")
endfunction()

# The components a component may include from: itself and its DEPENDS, and theirs in turn.
function(nrw_component_closure out component)
  set(closure "")
  set(pending ${component})
  while(pending)
    list(POP_FRONT pending name)
    if(name IN_LIST closure)
      continue()
    endif()
    list(APPEND closure ${name})
    get_property(depends GLOBAL PROPERTY NRW_COMPONENT_${name}_DEPENDS)
    list(APPEND pending ${depends})
  endwhile()
  set(${out} "${closure}" PARENT_SCOPE)
endfunction()

# Makes the include folder of every target that asked for one (links only, remade each run),
# and walls/plugin_api, the plug-in API's headers alone, which libnrw's users include from.
function(nrw_make_include_walls)
  set(api "${PROJECT_BINARY_DIR}/walls/plugin_api")
  file(REMOVE_RECURSE "${api}")
  get_property(headers GLOBAL PROPERTY NRW_PLUGIN_API)
  foreach(header IN LISTS headers)
    get_filename_component(dir "${api}/nrw/${header}" DIRECTORY)
    file(MAKE_DIRECTORY "${dir}")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/include/nrw/${header}" "${api}/nrw/${header}" SYMBOLIC)
  endforeach()
  get_property(targets GLOBAL PROPERTY NRW_INCLUDE_WALLS)
  list(REMOVE_DUPLICATES targets)
  foreach(target IN LISTS targets)
    get_property(component GLOBAL PROPERTY NRW_INCLUDE_WALLS_${target})
    nrw_component_closure(closure ${component})
    set(links "")
    foreach(name IN LISTS closure)
      get_property(folder GLOBAL PROPERTY NRW_COMPONENT_${name}_FOLDER)
      get_property(prefix GLOBAL PROPERTY NRW_COMPONENT_${name}_PREFIX)
      if(folder)
        list(APPEND links "${prefix} ${folder}")
      endif()
      get_property(library GLOBAL PROPERTY NRW_COMPONENT_${name}_LIBRARY)
      if(library AND IS_DIRECTORY "${PROJECT_SOURCE_DIR}/include/nrw/${prefix}")
        list(APPEND links "nrw/${prefix} ${PROJECT_SOURCE_DIR}/include/nrw/${prefix}")
      endif()
    endforeach()
    # A folder inside one already linked (report/pdf in report) comes with it. Each entry is
    # "<name> <folder>": sorted, a folder comes before the folders inside it.
    list(SORT links)
    set(walls "${PROJECT_BINARY_DIR}/walls/${target}")
    file(REMOVE_RECURSE "${walls}")
    file(MAKE_DIRECTORY "${walls}")
    set(linked "")
    foreach(link IN LISTS links)
      string(REGEX REPLACE " .*$" "" name "${link}")
      string(REGEX REPLACE "^[^ ]* " "" folder "${link}")
      set(inside FALSE)
      foreach(outer IN LISTS linked)
        string(FIND "${name}/" "${outer}/" at)
        if(at EQUAL 0)
          set(inside TRUE)
        endif()
      endforeach()
      if(inside)
        continue()
      endif()
      get_filename_component(parent "${walls}/${name}" DIRECTORY)
      file(MAKE_DIRECTORY "${parent}")
      file(CREATE_LINK "${folder}" "${walls}/${name}" SYMBOLIC)
      list(APPEND linked "${name}")
    endforeach()
  endforeach()
endfunction()

# nrw_platform_sources(<component> <target> POSIX <file>... WINDOWS <file>...): the files of a
# concept that exists once per platform. The target compiles those of the platform it is built
# for; the component lists both, so the layering check reads them all on either platform.
function(nrw_platform_sources component target)
  cmake_parse_arguments(arg "" "" "POSIX;WINDOWS" ${ARGN})
  if(WIN32)
    target_sources(${target} PRIVATE ${arg_WINDOWS})
  else()
    target_sources(${target} PRIVATE ${arg_POSIX})
  endif()
  nrw_component(${component} FILES ${arg_POSIX} ${arg_WINDOWS})
endfunction()

# Writes what check_layers.cmake reads: every component with its files and its dependencies.
function(nrw_write_component_manifest path)
  get_property(components GLOBAL PROPERTY NRW_COMPONENTS)
  list(REMOVE_DUPLICATES components)
  set(text "# Generated by NrwComponents.cmake: the components, their files and dependencies.\n")
  string(APPEND text "set(NRW_ROOT \"${PROJECT_SOURCE_DIR}\")\n")
  string(APPEND text "set(NRW_COMPONENTS ${components})\n")
  get_property(api GLOBAL PROPERTY NRW_PLUGIN_API)
  string(APPEND text "set(NRW_PLUGIN_API ${api})\n")
  foreach(name IN LISTS components)
    get_property(files GLOBAL PROPERTY NRW_COMPONENT_${name}_FILES)
    get_property(depends GLOBAL PROPERTY NRW_COMPONENT_${name}_DEPENDS)
    get_property(api_only GLOBAL PROPERTY NRW_COMPONENT_${name}_API_ONLY)
    list(REMOVE_DUPLICATES depends)
    string(APPEND text "set(NRW_${name}_DEPENDS ${depends})\n")
    string(APPEND text "set(NRW_${name}_API_ONLY ${api_only})\n")
    string(APPEND text "set(NRW_${name}_FILES\n")
    foreach(file IN LISTS files)
      string(APPEND text "  \"${file}\"\n")
    endforeach()
    string(APPEND text ")\n")
  endforeach()
  file(WRITE "${path}" "${text}")
endfunction()
