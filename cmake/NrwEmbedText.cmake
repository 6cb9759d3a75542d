# nrw_embed_text(<target> <input> <name>): the text file compiled into the target as a string
# literal, for `#include "<name>.inc"` in one of its sources.
function(nrw_embed_text target input name)
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/embedded/${target}")
  set(output "${dir}/${name}.inc")
  add_custom_command(OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -P ${PROJECT_SOURCE_DIR}/cmake/embed_text.cmake
    DEPENDS "${input}" "${PROJECT_SOURCE_DIR}/cmake/embed_text.cmake"
    COMMENT "Embedding ${name}")
  target_sources(${target} PRIVATE "${output}")
  target_include_directories(${target} PRIVATE "${dir}")
endfunction()
