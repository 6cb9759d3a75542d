# The check of libnrw's exports on listings written here, the shared object's (nm) and the
# Windows DLL's (objdump -p): exports of the API pass, and each kind of fault fails it, naming
# the symbol.
#   cmake -DCHECK=<exported_symbols.py> -DCXXFILT=<c++filt> -DSCRATCH=<folder>
#         -P exported_symbols_test.cmake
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
# The listing stands for the library: this nm (or objdump) prints the file it is given.
file(WRITE "${root}/nm" "#!/bin/sh\nfor last; do :; done\ncat \"$last\"\n")
file(CHMOD "${root}/nm" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(api "0000000000001000 T nrw::TPublic::Print()
0000000000002000 V typeinfo for nrw::TPublic
0000000000003000 W std::vector<int, std::allocator<int> >::~vector()
")

# The DLL's export table as objdump -p prints it, of the same API: mangled names.
set(dll_head "Export Address Table -- Ordinal Base 1\n\t[   0] +base[   1] 1390 Export RVA\n\n")
set(dll_head "${dll_head}[Ordinal/Name Pointer] Table\n")
set(dll_api "\t[   0] _ZN3nrw7TPublic5PrintEv\n\t[   1] _ZTIN3nrw7TPublicE\n")
# What follows the table is not of it.
set(dll_tail "\nThe Function Table (interpreted .pdata section contents)\n")
set(dll_tail "${dll_tail}\t[   9] _ZN3nrw4TOwn3RunEv\n")

function(run_check listing result_var output_var)
  file(WRITE "${root}/listing" "${listing}")
  if(listing MATCHES "Ordinal/Name Pointer")
    set(command "${CHECK}" --dll "${root}/nm" "${CXXFILT}" "${root}/listing" "${root}/include")
  else()
    set(command "${CHECK}" "${root}/nm" "${root}/listing" "${root}/include")
  endif()
  execute_process(COMMAND ${command}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${result_var} "${result}" PARENT_SCOPE)
  set(${output_var} "${out}${err}" PARENT_SCOPE)
endfunction()

foreach(listing IN ITEMS "${api}" "${dll_head}${dll_api}${dll_tail}")
  run_check("${listing}" result output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "exports of the API fail the check:\n${output}")
  endif()
endforeach()

# Each case: the listing (so, of nm; dll, of objdump), a symbol added to it, and the fault line
# expected. A DLL exports what its code marks, and nothing of its own is weak there: a name of its
# table outside the namespace fails, a copy of a standard template too.
set(cases
  "so|T nrw::TOwn::Run()|nrw::TOwn::Run\\(\\): TOwn, Run declared by no header"
  "so|T nrw::TPublic::Impl::Draw(int)|Impl, Draw declared by no header"
  "so|V vtable for nrw::detail::TCache|detail, TCache declared by no header"
  "so|T CompressBlock|CompressBlock: not of the namespace nrw"
  "dll|_ZN3nrw4TOwn3RunEv|nrw::TOwn::Run\\(\\): TOwn, Run declared by no header"
  "dll|_ZTVN3nrw6detail6TCacheE|nrw::detail::TCache: detail, TCache declared by no header"
  "dll|CompressBlock|CompressBlock: not of the namespace nrw"
  "dll|_ZNSt6vectorIiSaIiEED1Ev|std::vector<int, std::allocator<int> >::~vector\\(\\): not of")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 format)
  list(GET parts 1 symbol)
  list(GET parts 2 expected)
  if(format STREQUAL "dll")
    set(listing "${dll_head}${dll_api}\t[   2] ${symbol}\n${dll_tail}")
  else()
    set(listing "${api}0000000000004000 ${symbol}\n")
  endif()
  run_check("${listing}" result output)
  if(result EQUAL 0 OR NOT output MATCHES "${expected}")
    message(FATAL_ERROR "${format} exporting ${symbol}: expected a fault matching\n  ${expected}\n"
                        "got (status ${result}):\n${output}")
  endif()
endforeach()

file(REMOVE_RECURSE "${root}")
message(STATUS "exported_symbols_test: every fault is found")
