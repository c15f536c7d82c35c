#!/usr/bin/env python3
"""Writes the release zip: ENTRY=FILE pairs, sorted, every entry dated with one fixed time.

Text files for players (.txt, .ini) get CRLF line ends and @VERSION@ replaced; the Linux
program keeps its execute permission. SHA256SUMS lists every other file, as sha256sum -c
reads it after unpacking.
"""
import argparse
import hashlib
import os
import time
import zipfile

parser = argparse.ArgumentParser()
parser.add_argument("--out", required=True)
parser.add_argument("--version", required=True)
parser.add_argument("--time", type=int, required=True, help="seconds since 1970 (SOURCE_DATE_EPOCH)")
parser.add_argument("entries", nargs="+", help="NAME=FILE")
args = parser.parse_args()

contents = {}
for pair in args.entries:
    name, source = pair.split("=", 1)
    with open(source, "rb") as f:
        data = f.read()
    if name.endswith((".txt", ".ini")):
        text = data.decode("utf-8").replace("\r\n", "\n").replace("@VERSION@", args.version)
        data = text.replace("\n", "\r\n").encode("ascii")
    contents[name] = data
contents["SHA256SUMS"] = "".join(
    f"{hashlib.sha256(data).hexdigest()}  {name}\n" for name, data in sorted(contents.items())).encode("ascii")

# The zip format counts from 1980; it keeps local time fields, taken here as UTC.
stamp = time.gmtime(max(args.time, 315532800))[:6]
folders = sorted({name.rsplit("/", 1)[0] + "/" for name in contents if "/" in name})
temporary = args.out + ".part"
with zipfile.ZipFile(temporary, "w") as archive:
    for name in sorted(folders + list(contents)):
        info = zipfile.ZipInfo(name, stamp)
        info.create_system = 3  # Unix, so that the permissions below are honoured
        if name.endswith("/"):
            info.external_attr = (0o40755 << 16) | 0x10
            archive.writestr(info, b"")
            continue
        executable = name == "tools/vantor-dat"
        info.external_attr = (0o100755 if executable else 0o100644) << 16
        info.compress_type = zipfile.ZIP_DEFLATED
        archive.writestr(info, contents[name], compresslevel=9)
os.replace(temporary, args.out)
