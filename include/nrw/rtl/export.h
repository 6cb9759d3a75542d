// What libnrw exports: the declarations of the API tree (include/nrw), and nothing else. Its
// own files are compiled with NRW_BUILDING_LIBRARY, with hidden visibility where the platform
// has it; there NRW_API on each class and function of the tree makes it one of the library's
// exports: a DLL export on Windows (the DLL then exports these and nothing else), default
// visibility elsewhere. A marked class exports its members, its vtable and the typeinfo a
// catch in another module matches; a class nested in it is marked too where it has members
// defined in the library (Windows exports the nested class apart from its enclosing one).
// Elsewhere NRW_API says nothing: a program or plug-in keeps the visibility it is compiled with
// (a plug-in, hidden, exports its entries only) and reaches the DLL's functions through its
// import library and its data through the linker's auto-import.
// A class nested in an exported class takes its visibility on ELF: NRW_HIDDEN on its
// declaration keeps a private one hidden (`struct NRW_HIDDEN Impl;`).
#pragma once

#if defined(NRW_BUILDING_LIBRARY) && defined(_WIN32)
#define NRW_API __declspec(dllexport)
#define NRW_HIDDEN
#elif defined(NRW_BUILDING_LIBRARY)
#define NRW_API __attribute__((visibility("default")))
#define NRW_HIDDEN __attribute__((visibility("hidden")))
#else
#define NRW_API
#define NRW_HIDDEN
#endif
