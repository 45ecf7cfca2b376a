#!/usr/bin/env python3
"""Writes the stand-in's map packages: ZIP archives holding one campaign VPK each.

dead_before_dawn.zip  "Dead Before Dawn/dbd.vpk": mission script, two maps, and the one
                      material the maps use (complete).
urban_flight.zip      "uf.vpk": mission script listing two maps of which one is present; the
                      map uses six materials no package provides (missing components).

The output is deterministic (fixed timestamps); run it again after changing it.
"""
import io
import struct
import zipfile
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent
STAMP = (2026, 12, 1, 3, 0, 0)


def bsp(entities: str) -> bytes:
    """A map file with only an entity lump, lump records in the common order."""
    ents = entities.encode() + b"\0"
    header = bytearray(b"VBSP" + struct.pack("<i", 21))
    for i in range(64):
        if i == 0:
            header += struct.pack("<iii4s", 1036, len(ents), 0, b"\0\0\0\0")
        else:
            header += struct.pack("<iii4s", 0, 0, 0, b"\0\0\0\0")
    header += struct.pack("<i", 1)
    assert len(header) == 1036
    return bytes(header) + ents


def vpk(files: dict[str, bytes]) -> bytes:
    """A single-file version 1 package: every entry stored after the tree (index 0x7FFF)."""
    tree = {}
    for path in sorted(files):
        folder, _, leaf = path.rpartition("/")
        name, _, ext = leaf.rpartition(".")
        tree.setdefault(ext, {}).setdefault(folder or " ", []).append((name, path))
    out = bytearray()
    data = bytearray()
    for ext in sorted(tree):
        out += ext.encode() + b"\0"
        for folder in sorted(tree[ext]):
            out += folder.encode() + b"\0"
            for name, path in tree[ext][folder]:
                body = files[path]
                out += name.encode() + b"\0"
                out += struct.pack("<IHHII", zlib.crc32(body), 0, 0x7FFF, len(data), len(body))
                out += struct.pack("<H", 0xFFFF)
                data += body
            out += b"\0"
        out += b"\0"
    out += b"\0"
    return struct.pack("<III", 0x55AA1234, 1, len(out)) + bytes(out) + bytes(data)


def mission(name: str, title: str, maps: list[str]) -> bytes:
    lines = ['"mission"', "{", f'\t"Name"\t\t"{name}"', f'\t"DisplayTitle"\t"{title}"', '\t"modes"', "\t{", '\t\t"coop"', "\t\t{"]
    for i, m in enumerate(maps, 1):
        lines += [f'\t\t\t"{i}"', "\t\t\t{", f'\t\t\t\t"Map"\t"{m}"', "\t\t\t}"]
    lines += ["\t\t}", "\t}", "}", ""]
    return "\n".join(lines).encode()


def world(materials: list[str]) -> str:
    keys = "".join(f'"material" "{m}"\n' for m in materials)
    return '{\n"classname" "worldspawn"\n' + keys + "}\n"


def archive(name: str, members: dict[str, bytes]) -> None:
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for member, body in members.items():
            info = zipfile.ZipInfo(member, STAMP)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            z.writestr(info, body)
    (HERE / name).write_bytes(buf.getvalue())


def main() -> None:
    dbd = vpk({
        "missions/deadbeforedawn.txt": mission("DeadBeforeDawn", "Dead Before Dawn", ["dbd1_mall", "dbd2_parking"]),
        "maps/dbd1_mall.bsp": bsp(world(["dbd/wall"])),
        "maps/dbd2_parking.bsp": bsp(world(["dbd/wall"])),
        "materials/dbd/wall.vmt": b'"LightmappedGeneric"\n{\n\t"$basetexture" "dbd/wall"\n}\n',
    })
    archive("dead_before_dawn.zip", {"Dead Before Dawn/dbd.vpk": dbd, "Dead Before Dawn/说明.txt": "解压后放入 addons 目录\n".encode()})
    uf = vpk({
        "missions/urbanflight.txt": mission("UrbanFlight", "Urban Flight", ["uf1_boulevard", "uf2_rooftops"]),
        "maps/uf1_boulevard.bsp": bsp(world([f"uf/facade{i}" for i in range(1, 7)])),
    })
    archive("urban_flight.zip", {"uf.vpk": uf})


if __name__ == "__main__":
    main()
