#!/usr/bin/env python3
"""libnrw exports its API and nothing else of its own.

  exported_symbols.py <nm> <libnrw.so> <include folder>

Lists the library's exported dynamic symbols (nm -D --defined-only, demangled) and fails, naming
each, on a symbol of the library's namespace whose names (namespaces, classes, function) are not
all declared by a header of the API tree, and on a strong symbol outside that namespace. The weak
copies of the standard library's templates the library instantiated (std::vector<...>::...) are
the compiler's, each module has its own, and are let through.
"""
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


def main():
    nm, library, include_dir = sys.argv[1:4]
    listing = subprocess.run([nm, "-D", "--defined-only", "-C", library], check=True,
                             capture_output=True, text=True).stdout
    names = declared_names(include_dir)
    faults, count = [], 0
    for line in listing.splitlines():
        parts = line.split(" ", 2)
        if len(parts) < 3:
            continue
        kind, symbol = parts[1], parts[2]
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
        print(f"exported_symbols: {len(faults)} of the {count} symbols libnrw exports are not "
              "its API:")
        for fault in faults:
            print("  " + fault)
        return 1
    print(f"exported_symbols: the {count} symbols libnrw exports are its API")
    return 0


if __name__ == "__main__":
    sys.exit(main())
