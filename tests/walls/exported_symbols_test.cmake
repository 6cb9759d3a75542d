# The check of libnrw's exports on listings written here: exports of the API pass, and each
# kind of fault fails it, naming the symbol.
#   cmake -DCHECK=<exported_symbols.py> -DSCRATCH=<folder> -P exported_symbols_test.cmake
cmake_minimum_required(VERSION 3.22)

set(root "${SCRATCH}/exported_symbols")
file(REMOVE_RECURSE "${root}")
file(WRITE "${root}/include/nrw/low/api.h" "#pragma once
namespace nrw {
class TOwn;
class TPublic {
 public:
  void Print();
};
}  // namespace nrw
")
# The listing stands for the library: this nm prints the file it is given.
file(WRITE "${root}/nm" "#!/bin/sh\nfor last; do :; done\ncat \"$last\"\n")
file(CHMOD "${root}/nm" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(api "0000000000001000 T nrw::TPublic::Print()
0000000000002000 V typeinfo for nrw::TPublic
0000000000003000 W std::vector<int, std::allocator<int> >::~vector()
")

function(run_check listing result_var output_var)
  file(WRITE "${root}/listing" "${listing}")
  execute_process(COMMAND "${CHECK}" "${root}/nm" "${root}/listing" "${root}/include"
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${result_var} "${result}" PARENT_SCOPE)
  set(${output_var} "${out}${err}" PARENT_SCOPE)
endfunction()

run_check("${api}" result output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "exports of the API fail the check:\n${output}")
endif()

# Each case: a symbol added to the listing, and the fault line expected.
set(cases
  "T nrw::TOwn::Run()|nrw::TOwn::Run\\(\\): TOwn, Run declared by no header"
  "T nrw::TPublic::Impl::Draw(int)|Impl, Draw declared by no header"
  "V vtable for nrw::detail::TCache|detail, TCache declared by no header"
  "T CompressBlock|CompressBlock: not of the namespace nrw")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 symbol)
  list(GET parts 1 expected)
  run_check("${api}0000000000004000 ${symbol}\n" result output)
  if(result EQUAL 0 OR NOT output MATCHES "${expected}")
    message(FATAL_ERROR "exporting ${symbol}: expected a fault matching\n  ${expected}\n"
                        "got (status ${result}):\n${output}")
  endif()
endforeach()

file(REMOVE_RECURSE "${root}")
message(STATUS "exported_symbols_test: every fault is found")
