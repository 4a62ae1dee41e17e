#!/usr/bin/env python3
"""msvc_import_library.py DLL DLLTOOL OUTPUT: the import library for Microsoft's linker.

Lists every name that DLL exports and has DLLTOOL (llvm-dlltool) write a library of short import
members for them. That tool, writing for MinGW, would make a host import a stdcall name such as
_Tovmir_Init@20 without its leading underscore, which the DLL does not export; those members are
marked here to import their name exactly as it is spelled.
"""
import struct
import subprocess
import sys

IMPORT_NAME = 1  # import by the symbol's own name
IMPORT_NAME_NOPREFIX = 2  # the same, without its first character


def is_stdcall(name):
    """A C function's stdcall name as exported: _Name@bytes."""
    return name.startswith("_") and "@" in name


def exported_names(dll):
    data = open(dll, "rb").read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        sys.exit(f"{dll}: not a PE file")
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    export_rva = struct.unpack_from("<I", data, optional + 96)[0]  # data directory 0, 32-bit form
    table = optional + optional_size

    def offset(rva):
        for i in range(sections):
            size, address, _, raw = struct.unpack_from("<IIII", data, table + 40 * i + 8)
            if address <= rva < address + size:
                return rva - address + raw
        sys.exit(f"{dll}: address {rva:#x} lies in no section")

    def text(rva):
        start = offset(rva)
        return data[start:data.index(b"\0", start)].decode("ascii")

    directory = offset(export_rva)
    count = struct.unpack_from("<I", data, directory + 24)[0]
    names = struct.unpack_from("<I", data, directory + 32)[0]
    return [text(struct.unpack_from("<I", data, offset(names) + 4 * i)[0]) for i in range(count)]


def main():
    dll, dlltool, output = sys.argv[1:]
    names = exported_names(dll)
    lines = ["LIBRARY " + dll.replace("\\", "/").rsplit("/", 1)[-1], "EXPORTS"]
    for name in names:
        if name.startswith("??_7"):  # a virtual table
            lines.append(f"  {name} DATA")
        elif is_stdcall(name):  # the tool puts the underscore back
            lines.append("  " + name[1:])
        else:
            lines.append("  " + name)
    definition = output + ".def"
    with open(definition, "w") as file:
        file.write("\n".join(lines) + "\n")
    subprocess.run([dlltool, "-m", "i386", "-d", definition, "-l", output], check=True)

    library = bytearray(open(output, "rb").read())
    header = bytes([0, 0, 0xFF, 0xFF, 0, 0, 0x4C, 0x01])  # a short import member for x86
    patched, at = 0, library.find(header)
    while at >= 0:
        name = library[at + 20:library.index(0, at + 20)].decode("ascii")
        kind = struct.unpack_from("<H", library, at + 18)[0]
        if (kind >> 2) & 7 == IMPORT_NAME_NOPREFIX and is_stdcall(name):
            struct.pack_into("<H", library, at + 18, (kind & ~(7 << 2)) | (IMPORT_NAME << 2))
            patched += 1
        at = library.find(header, at + 20)
    if patched != sum(1 for name in names if is_stdcall(name)):
        sys.exit(f"{output}: {patched} stdcall imports marked, other than the DLL's")
    open(output, "wb").write(library)


main()
