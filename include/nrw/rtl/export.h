// What libnrw exports: the declarations of the API tree (include/nrw), and nothing else. Its
// own files are compiled with hidden visibility and NRW_BUILDING_LIBRARY; there each header of
// the tree puts its declarations between NRW_API_BEGIN and NRW_API_END, which give them default
// visibility again, so their functions, the classes' members, vtables and the typeinfo a catch
// in another module matches are the library's exports. A class the tree only names is the
// library's own, and would take the block's visibility from that first declaration: NRW_HIDDEN
// on it keeps it hidden (`class NRW_HIDDEN TableCore;`).
// Elsewhere the macros say nothing: a program or plug-in keeps the visibility it is compiled
// with (a plug-in, hidden, exports its entries only).
// A Windows DLL exports its symbols as the linker's default does.
#pragma once

#if defined(NRW_BUILDING_LIBRARY) && !defined(_WIN32)
#define NRW_API_BEGIN _Pragma("GCC visibility push(default)")
#define NRW_API_END _Pragma("GCC visibility pop")
#define NRW_HIDDEN __attribute__((visibility("hidden")))
#else
#define NRW_API_BEGIN
#define NRW_API_END
#define NRW_HIDDEN
#endif
