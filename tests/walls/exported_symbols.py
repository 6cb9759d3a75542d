#!/usr/bin/env python3
"""libnrw exports its API and nothing else of its own.

  exported_symbols.py <nm> <libnrw.so> <include folder>
  exported_symbols.py --dll <objdump> <c++filt> <nrw.dll> <include folder>

Lists the library's exported symbols (of the shared object: nm -D --defined-only, demangled; of
the Windows DLL: the names of its export table, objdump -p, demangled by c++filt) and fails,
naming each, on a symbol of the library's namespace whose names (namespaces, classes, function)
are not all declared by a header of the API tree, and on a strong symbol outside that namespace.
The weak copies of the standard library's templates the shared object instantiated
(std::vector<...>::...) are the compiler's, each module has its own, and are let through; a DLL
exports only what its code marks, so every name of its table outside the namespace is a fault.
"""
import os
import pathlib
import re
import subprocess
import sys

PREFIXES = ("vtable for ", "typeinfo for ", "typeinfo name for ", "VTT for ",
            "construction vtable for ", "guard variable for ", "non-virtual thunk to ",
            "virtual thunk to ", "covariant return thunk to ", "TLS init function for ",
            "TLS wrapper function for ")


def strip_nested(text, open_char, close_char):
    out, depth = [], 0
    for c in text:
        if c == open_char:
            depth += 1
        elif c == close_char and depth:
            depth -= 1
        elif depth == 0:
            out.append(c)
    return "".join(out)


def qualified_name(symbol):
    """nrw::TDataSet::FieldByName of 'nrw::TDataSet::FieldByName(std::string_view) const'."""
    for prefix in PREFIXES:
        if symbol.startswith(prefix):
            symbol = symbol[len(prefix):]
    symbol = symbol.replace("[abi:cxx11]", "")
    # Operators first: their characters would read as brackets.
    symbol = re.sub(r"operator(\(\)|\[\]|<=>|<<=|>>=|<<|>>|->\*|->|[^\s(]+)", "operator", symbol)
    symbol = strip_nested(symbol, "<", ">")
    symbol = strip_nested(symbol, "(", ")")
    symbol = strip_nested(symbol, "{", "}")
    symbol = re.sub(r"\b(const|volatile|&|&&)\s*$", "", symbol.strip()).strip()
    return symbol.split(" ")[-1]  # a template function's return type comes first


def declared_names(include_dir):
    """Every name the headers use but for those they only declare (`class TableCore;`)."""
    names = set()
    for header in pathlib.Path(include_dir).rglob("*.h"):
        text = re.sub(r"//[^\n]*", "", header.read_text(encoding="utf-8"))
        text = re.sub(r"^\s*(?:class|struct)\s+(?:NRW_HIDDEN\s+)?\w+\s*;", "", text, flags=re.M)
        names |= set(re.findall(r"[A-Za-z_]\w*", text))
    return names


def shared_object_exports(nm, library):
    """(kind, demangled symbol) of each dynamic symbol the shared object defines."""
    listing = subprocess.run([nm, "-D", "--defined-only", "-C", library], check=True,
                             capture_output=True, text=True).stdout
    for line in listing.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3:
            yield parts[1], parts[2]


def dll_exports(objdump, cxxfilt, library):
    """("T", demangled name) of each name of the DLL's export table: a DLL has no weak exports."""
    listing = subprocess.run([objdump, "-p", library], check=True, capture_output=True,
                             text=True).stdout
    table = listing.split("[Ordinal/Name Pointer] Table", 1)
    mangled = []
    if len(table) == 2:
        for line in table[1].splitlines()[1:]:
            if not line.strip():
                break
            mangled.append(line.split()[-1])
    demangled = subprocess.run([cxxfilt], input="\n".join(mangled), check=True,
                               capture_output=True, text=True).stdout.splitlines()
    for symbol in demangled:
        yield "T", symbol


def main():
    if sys.argv[1] == "--dll":
        objdump, cxxfilt, library, include_dir = sys.argv[2:6]
        exports = list(dll_exports(objdump, cxxfilt, library))
    else:
        nm, library, include_dir = sys.argv[1:4]
        exports = list(shared_object_exports(nm, library))
    names = declared_names(include_dir)
    library = os.path.basename(library)
    faults, count = [], 0
    for kind, symbol in exports:
        count += 1
        name = qualified_name(symbol)
        components = [c for c in name.split("::") if c]
        if not components or components[0] != "nrw":
            if kind not in ("W", "V", "u"):
                faults.append(f"{symbol}: not of the namespace nrw")
            continue
        unknown = [c.lstrip("~") for c in components[1:]
                   if c != "operator" and c.lstrip("~") not in names]
        if unknown:
            faults.append(f"{symbol}: {', '.join(unknown)} declared by no header of the API tree")
    if faults:
        print(f"exported_symbols: {len(faults)} of the {count} symbols {library} exports are not "
              "its API:")
        for fault in faults:
            print("  " + fault)
        return 1
    print(f"exported_symbols: the {count} symbols {library} exports are its API")
    return 0


if __name__ == "__main__":
    sys.exit(main())
