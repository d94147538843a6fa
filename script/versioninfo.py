#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Check the version resource of a Windows program: what Explorer shows under
Properties > Details.

Usage: script/versioninfo.py PROGRAM.exe VERSION

Reads the VS_VERSIONINFO resource out of the program with wrestool (Debian
package icoutils), parses it, prints it, and checks it against VERSION
(major.minor.patch): the fixed file and product versions, and the strings
FileVersion, ProductVersion, FileDescription, ProductName, CompanyName,
LegalCopyright and OriginalFilename. check-rc uses the same checks on the
compiled resource script. Exit status: 0 fine, 1 wrong, 77 wrestool missing.
"""

import shutil
import struct
import subprocess
import sys

FIXED_SIGNATURE = 0xFEEF04BD
STRINGS = {
    "FileDescription": "Tandemo - test PortAudio I/O",
    "ProductName": "Tandemo",
    "OriginalFilename": "tandemo.exe",
}


def _align(pos):
    return (pos + 3) & ~3


def _node(data, pos):
    """One node of the version tree: (key, value bytes or text, children)
    and the offset after it. Each node is wLength, wValueLength, wType, a
    NUL-terminated UTF-16 key, then the value and the children, each on a
    32-bit boundary."""
    length, value_length, kind = struct.unpack_from("<HHH", data, pos)
    if length < 6 or pos + length > len(data):
        raise ValueError(f"a node at {pos} of length {length} does not fit")
    end = pos + length
    key_end = pos + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[pos + 6:key_end].decode("utf-16-le")
    at = _align(key_end + 2)
    if kind == 1:  # text, its length counted in UTF-16 units
        value = data[at:at + 2 * value_length].decode("utf-16-le").split("\0")[0]
        at += 2 * value_length
    else:
        value = data[at:at + value_length]
        at += value_length
    children = []
    at = _align(at)
    while at < end:
        child, at = _node(data, at)
        children.append(child)
        at = _align(at)
    return (key, value, children), end


def parse(data):
    """The resource as {"FileVersion": (a, b, c, d), "ProductVersion": ...,
    "Strings": {key: text}, "Translations": [(language, code page)]}."""
    (key, fixed, children), _ = _node(data, 0)
    if key != "VS_VERSION_INFO":
        raise ValueError(f"the root is {key!r}, not VS_VERSION_INFO")
    fields = struct.unpack_from("<13I", fixed)
    if fields[0] != FIXED_SIGNATURE:
        raise ValueError(f"the fixed part's signature is {fields[0]:#x}")

    def quad(ms, ls):
        return (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)

    info = {"FileVersion": quad(fields[2], fields[3]),
            "ProductVersion": quad(fields[4], fields[5]),
            "FileType": fields[9], "Strings": {}, "Translations": []}
    for name, value, grandchildren in children:
        if name == "StringFileInfo":
            for table, _, strings in grandchildren:
                info["Strings"][table] = {k: v for k, v, _ in strings}
        elif name == "VarFileInfo":
            for var, value, _ in grandchildren:
                if var == "Translation":
                    info["Translations"] = [struct.unpack_from("<HH", value, i)
                                            for i in range(0, len(value), 4)]
    return info


def problems(info, version):
    """What is wrong with the parsed resource for the program at VERSION."""
    wrong = []
    numbers = tuple(int(n) for n in version.split(".")) + (0,)
    for fixed in ("FileVersion", "ProductVersion"):
        if info[fixed] != numbers:
            wrong.append(f"fixed {fixed} is {info[fixed]}, expected {numbers}")
    if info["FileType"] != 1:
        wrong.append(f"the file type is {info['FileType']}, not an application (1)")
    tables = info["Strings"]
    if list(tables) != ["040904B0"] or info["Translations"] != [(0x0409, 1200)]:
        return wrong + [f"string tables {list(tables)} and translations "
                        f"{info['Translations']}, expected one US English Unicode table"]
    strings = tables["040904B0"]
    expected = dict(STRINGS, FileVersion=version, ProductVersion=version)
    for key, text in expected.items():
        if strings.get(key) != text:
            wrong.append(f"{key} is {strings.get(key)!r}, expected {text!r}")
    for key in ("CompanyName", "LegalCopyright"):
        if "The Tandemo authors" not in strings.get(key, ""):
            wrong.append(f"{key} {strings.get(key)!r} does not name the Tandemo authors")
    if "MIT" not in strings.get("LegalCopyright", ""):
        wrong.append("LegalCopyright does not name the MIT licence")
    return wrong


def read(program):
    """The parsed version resource of program, or None when it has none."""
    data = subprocess.run(["wrestool", "-x", "--type=16", "--raw", program],
                          capture_output=True, check=True).stdout
    return parse(data) if data else None


def show(info):
    for fixed in ("FileVersion", "ProductVersion"):
        print(f"  {fixed} (fixed): {'.'.join(map(str, info[fixed]))}")
    for table, strings in info["Strings"].items():
        for key, text in strings.items():
            print(f"  {table} {key}: {text}")


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 1
    program, version = sys.argv[1:]
    if shutil.which("wrestool") is None:
        print("versioninfo: wrestool not installed (icoutils, script/bootstrap)", file=sys.stderr)
        return 77
    info = read(program)
    if info is None:
        print(f"versioninfo: {program} has no version resource", file=sys.stderr)
        return 1
    print(f"versioninfo: {program}")
    show(info)
    wrong = problems(info, version)
    for text in wrong:
        print(f"versioninfo: {program}: {text}", file=sys.stderr)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
