#!/usr/bin/python3
"""Tovanel Quivlet font merge tool.

Builds a TrueType font from a primary face plus the glyphs of a fallback face for every
code point the primary lacks, under a new family name. Runs on the system's fontTools
(Debian: python3-fonttools, 4.38 or later).

    fontmerge.py --request REQUEST.json
    fontmerge.py --version

Request (JSON):
    {"primary":  {"path": "...", "faceIndex": 0},
     "fallback": {"path": "...", "faceIndex": 0},
     "output": "/path/of/the/new.ttf",
     "familyName": "TQVL_Merged_..."}

Result: one JSON object on standard output, exit status 0 whenever a result is printed:
    success, tool, toolVersion, fontToolsVersion, familyName, output, outputFormat,
    primaryCodepoints, fallbackAddedCodepoints, totalCodepoints, glyphCount, sha256, size,
    and on failure error and errorType.
Exit status 2: the command line itself was wrong (usage on standard error).

What the merge keeps and changes:
  * The primary's glyphs, advance widths, hinting, kerning and layout tables stay as they
    are; new glyphs are appended after its last glyph, so no glyph id moves.
  * Fallback glyphs are taken without hinting; cubic (CFF) outlines are converted to
    quadratic ones; all are scaled to the primary's units per em. Glyph names that collide
    with the primary's are renamed.
  * The character map is rebuilt with format 4 (BMP) and format 12 (full) subtables; the
    primary's variation-sequence (format 14) and Macintosh subtables are kept.
  * Name ids 1, 2, 3, 4 and 6 carry the new family; 16 and 17 (typographic family) go.
  * The OS/2 Unicode ranges are recomputed; the fallback's code page bits are added.
  * Tables indexed by glyph id that cannot be extended faithfully (hdmx, LTSH, HVAR, VVAR)
    are dropped; renderers compute their values.
The output is written to a temporary file beside it and renamed into place.
"""

import argparse
import hashlib
import json
import os
import struct
import sys

TOOL = "tovanel-fontmerge"
TOOL_VERSION = "1.0.0"
MAX_GLYPHS = 0xFFFF


class MergeError(Exception):
    def __init__(self, message, kind="MergeError"):
        super().__init__(message)
        self.kind = kind


def fonttools_version():
    try:
        import fontTools
        return getattr(fontTools, "version", "")
    except ImportError:
        return ""


def load_face(face_ref, what):
    from fontTools.ttLib import TTFont, TTLibError
    path = face_ref.get("path") if isinstance(face_ref, dict) else None
    index = face_ref.get("faceIndex", 0) if isinstance(face_ref, dict) else 0
    if not isinstance(path, str) or not path:
        raise MergeError(f"请求缺少{what}字体路径", "RequestError")
    if not isinstance(index, int) or index < 0:
        raise MergeError(f"{what}字体的 faceIndex 无效: {index!r}", "RequestError")
    try:
        return TTFont(path, fontNumber=index, lazy=True)
    except (OSError, TTLibError, AssertionError, IndexError) as e:
        raise MergeError(f"无法打开{what}字体 {path}（第 {index} 个字体）: {e}", "FontOpenError")


def outline_kind(font, what):
    if "glyf" in font:
        return "glyf"
    if "CFF " in font:
        return "cff"
    raise MergeError(f"{what}字体没有可用的字形轮廓（仅支持 TrueType 和 CFF）", "UnsupportedFont")


# ---------------------------------------------------------------------------------------
# New glyphs. Each is kept as (data, advance, lsb, bbox or None, points, contours,
# components, depth): the compiled glyf bytes plus what the metrics tables need.

ARG_1_AND_2_ARE_WORDS = 0x0001
WE_HAVE_A_SCALE = 0x0008
MORE_COMPONENTS = 0x0020
WE_HAVE_AN_X_AND_Y_SCALE = 0x0040
WE_HAVE_A_TWO_BY_TWO = 0x0080
WE_HAVE_INSTRUCTIONS = 0x0100


def glyph_bbox(data):
    if len(data) < 10:
        return None
    return struct.unpack(">4h", data[2:10])


def strip_simple(data):
    """A simple glyph's bytes without its instructions (outline bytes untouched)."""
    n = struct.unpack(">h", data[:2])[0]
    at = 10 + 2 * n
    ins = struct.unpack(">H", data[at:at + 2])[0]
    points = struct.unpack(">H", data[at - 2:at])[0] + 1 if n else 0
    return data[:at] + b"\0\0" + data[at + 2 + ins:], points, n


def rewrite_composite(data, new_id):
    """A composite glyph's bytes with its components pointing at new glyph ids and
    without instructions. Returns the bytes and the component glyph ids (old)."""
    out = bytearray(data[:10])
    at = 10
    used = []
    while True:
        flags, gid = struct.unpack(">HH", data[at:at + 4])
        size = 4 + (4 if flags & ARG_1_AND_2_ARE_WORDS else 2)
        if flags & WE_HAVE_A_SCALE:
            size += 2
        elif flags & WE_HAVE_AN_X_AND_Y_SCALE:
            size += 4
        elif flags & WE_HAVE_A_TWO_BY_TWO:
            size += 8
        used.append(gid)
        out += struct.pack(">HH", flags & ~WE_HAVE_INSTRUCTIONS, new_id(gid))
        out += data[at + 4:at + size]
        at += size
        if not flags & MORE_COMPONENTS:
            break
    return bytes(out), used


def draw_glyph(glyph_set, name, scale, reverse, max_err):
    """A glyph drawn into a new simple TrueType glyph: components decomposed, cubic curves
    converted to quadratic ones, coordinates scaled. Returns (data, bbox, points, contours)."""
    from fontTools.pens.cu2quPen import Cu2QuPen
    from fontTools.pens.filterPen import FilterPen
    from fontTools.pens.transformPen import TransformPen
    from fontTools.pens.ttGlyphPen import TTGlyphPen

    class Decompose(FilterPen):
        def addComponent(self, base, transformation, **kwargs):
            glyph_set[base].draw(TransformPen(self, transformation))

    out = TTGlyphPen(None)
    pen = Cu2QuPen(out, max_err, reverse_direction=reverse)
    if scale != 1:
        pen = TransformPen(pen, (scale, 0, 0, scale, 0, 0))
    glyph_set[name].draw(Decompose(pen))
    g = out.glyph()
    if g.numberOfContours:
        g.recalcBounds(None)
    data = g.compile(None, recalcBBoxes=False) if g.numberOfContours else b""
    bbox = (g.xMin, g.yMin, g.xMax, g.yMax) if g.numberOfContours else None
    points = len(g.coordinates) if g.numberOfContours else 0
    return data, bbox, points, max(g.numberOfContours, 0)


_DRAW = {}


def _draw_chunk(names):
    font, scale, reverse, max_err = _DRAW["font"], _DRAW["scale"], _DRAW["reverse"], _DRAW["max_err"]
    glyph_set = font.getGlyphSet()
    hmtx = font["hmtx"].metrics
    out = []
    for n in names:
        data, bbox, points, contours = draw_glyph(glyph_set, n, scale, reverse, max_err)
        out.append((data, otround(hmtx[n][0] * scale), bbox[0] if bbox else 0, bbox, points, contours))
    return out


def otround(v):
    from fontTools.misc.roundTools import otRound
    return otRound(v)


def drawn_glyphs(font, names, scale, reverse, max_err):
    """Draws the glyphs, in worker processes when there are many (the drawing is pure
    Python); the results come back in the order of the names."""
    _DRAW.update(font=font, scale=scale, reverse=reverse, max_err=max_err)
    font["hmtx"]
    font.getGlyphSet()
    workers = min(os.cpu_count() or 1, 8)
    if workers < 2 or len(names) < 2000:
        return _draw_chunk(names)
    import multiprocessing
    size = max(200, len(names) // (workers * 8))
    chunks = [names[i:i + size] for i in range(0, len(names), size)]
    with multiprocessing.get_context("fork").Pool(workers) as pool:
        results = pool.map(_draw_chunk, chunks)
    return [g for chunk in results for g in chunk]


def truetype_glyphs(font, names, scale, new_id):
    """The fallback's TrueType glyphs without instructions. Unscaled glyphs are copied
    byte for byte (outlines exact); scaled ones are decoded, scaled and compiled."""
    from fontTools.ttLib.tables._g_l_y_f import Glyph
    glyf = font["glyf"]
    hmtx = font["hmtx"].metrics
    out = []
    for n in names:
        data = glyf.glyphs[n].data if hasattr(glyf.glyphs[n], "data") else glyf.glyphs[n].compile(glyf, False)
        adv, lsb = hmtx[n]
        if not data:
            out.append((b"", otround(adv * scale), 0, None, 0, 0))
            continue
        contours = struct.unpack(">h", data[:2])[0]
        if contours < 0:
            data, _ = rewrite_composite(data, new_id)
            bbox = glyph_bbox(data)
            if scale != 1:
                g = Glyph(data)
                g.expand(glyf)
                for c in g.components:
                    c.x, c.y = otround(c.x * scale), otround(c.y * scale)
                bbox = tuple(otround(v * scale) for v in bbox)
                g.xMin, g.yMin, g.xMax, g.yMax = bbox
                data = g.compile(glyf, recalcBBoxes=False)
            out.append((data, otround(adv * scale), otround(lsb * scale), bbox, 0, 0))
            continue
        data, points, contours = strip_simple(data)
        bbox = glyph_bbox(data)
        if scale != 1:
            g = Glyph(data)
            g.expand(glyf)
            g.coordinates.scale((scale, scale))
            g.coordinates.toInt()
            g.recalcBounds(glyf)
            data = g.compile(glyf, recalcBBoxes=False)
            bbox = (g.xMin, g.yMin, g.xMax, g.yMax)
            lsb = g.xMin
        out.append((data, otround(adv * scale), lsb, bbox, points, contours))
    return out


def raw_closure(font, names):
    """The names plus every glyph their composites use (read from the raw bytes)."""
    glyf = font["glyf"]
    order = font.getGlyphOrder()
    seen = set()
    out = []
    stack = list(reversed(names))
    while stack:
        n = stack.pop()
        if n in seen:
            continue
        seen.add(n)
        out.append(n)
        g = glyf.glyphs[n]
        data = g.data if hasattr(g, "data") else g.compile(glyf, False)
        if len(data) >= 10 and struct.unpack(">h", data[:2])[0] < 0:
            _, used = rewrite_composite(data, lambda gid: 0)
            stack.extend(order[gid] for gid in reversed(used))
    return out


def unique_name(name, taken):
    if name not in taken:
        return name
    i = 1
    while f"{name}.tqvl{i}" in taken:
        i += 1
    return f"{name}.tqvl{i}"


def postscript_name(family):
    allowed = set("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-.")
    ps = "".join(ch for ch in family if ch in allowed)
    return (ps or "TQVLMerged")[:63]


def set_family_names(font, family):
    name = font["name"]
    sub = (name.getName(2, 3, 1, 0x409) or name.getName(2, 1, 0, 0))
    sub = sub.toUnicode() if sub else "Regular"
    if sub not in ("Regular", "Bold", "Italic", "Bold Italic"):
        sub = "Regular"
    full = family if sub == "Regular" else f"{family} {sub}"
    ps = postscript_name(family) + ("" if sub == "Regular" else "-" + sub.replace(" ", ""))
    values = {1: family, 2: sub, 3: f"{TOOL} {TOOL_VERSION}: {ps}", 4: full, 6: ps[:63]}
    name.names = [n for n in name.names if n.nameID not in (1, 2, 3, 4, 6, 16, 17, 21, 22)]
    ascii_only = all(ord(ch) < 128 for ch in family)
    for nid, text in values.items():
        name.setName(text, nid, 3, 1, 0x409)
        if ascii_only:
            name.setName(text, nid, 1, 0, 0)


def build_cmap(font, mapping):
    from fontTools.ttLib.tables._c_m_a_p import CmapSubtable
    cmap = font["cmap"]
    kept = [t for t in cmap.tables
            if t.format == 14 or t.platformID == 1 or (t.platformID == 3 and t.platEncID == 0)]
    bmp = {cp: g for cp, g in mapping.items() if cp <= 0xFFFF}
    tables = []
    for pid, eid in ((0, 3), (3, 1)):
        t = CmapSubtable.newSubtable(4)
        t.platformID, t.platEncID, t.language = pid, eid, 0
        t.cmap = dict(bmp)
        tables.append(t)
    for pid, eid in ((0, 4), (3, 10)):
        t = CmapSubtable.newSubtable(12)
        t.platformID, t.platEncID, t.language = pid, eid, 0
        t.cmap = dict(mapping)
        tables.append(t)
    cmap.tables = sorted(kept + tables, key=lambda t: (t.platformID, t.platEncID, t.language))


def merge(req):
    from fontTools.ttLib.tables._g_l_y_f import Glyph
    family = req.get("familyName")
    output = req.get("output")
    if not isinstance(family, str) or not family.strip():
        raise MergeError("请求缺少 familyName", "RequestError")
    if not isinstance(output, str) or not output:
        raise MergeError("请求缺少 output", "RequestError")
    primary = load_face(req.get("primary"), "主")
    fallback = load_face(req.get("fallback"), "补充")
    # Every primary table is decoded before the glyph order changes (glyph data itself
    # stays undecoded, and is written back byte for byte).
    for tag in primary.keys():
        if tag != "GlyphOrder":
            primary[tag]
    p_kind = outline_kind(primary, "主")
    f_kind = outline_kind(fallback, "补充")
    if "CFF2" in primary or "CFF2" in fallback:
        raise MergeError("不支持 CFF2 可变字体", "UnsupportedFont")

    p_upem = primary["head"].unitsPerEm
    f_upem = fallback["head"].unitsPerEm
    scale = p_upem / f_upem
    max_err = max(p_upem / 1000.0, 0.5)

    p_cmap = primary.getBestCmap() or {}
    f_cmap = fallback.getBestCmap() or {}
    missing = sorted(cp for cp, g in f_cmap.items() if cp not in p_cmap and g != ".notdef")

    stats = {"points": 0, "contours": 0}
    if p_kind == "cff":
        convert_primary_to_truetype(primary, max_err, stats)

    # Fallback glyphs in order of their first code point, so that runs of code points get
    # runs of glyph ids (compact format 4 segments).
    wanted = []
    seen = set()
    for cp in missing:
        g = f_cmap[cp]
        if g not in seen:
            seen.add(g)
            wanted.append(g)
    if f_kind == "glyf":
        wanted = raw_closure(fallback, wanted)

    order = list(primary.getGlyphOrder())
    if len(order) + len(wanted) > MAX_GLYPHS:
        raise MergeError(f"合并后的字形数 {len(order) + len(wanted)} 超过 TrueType 上限 65535",
                         "TooManyGlyphs")
    taken = set(order)
    rename = {}
    new_gid = {}
    for i, g in enumerate(wanted):
        rename[g] = unique_name(g, taken)
        taken.add(rename[g])
        new_gid[g] = len(order) + i

    if f_kind == "glyf":
        f_order = fallback.getGlyphOrder()
        made = truetype_glyphs(fallback, wanted, scale, lambda gid: new_gid[f_order[gid]])
        f_maxp = fallback["maxp"]
    else:
        made = drawn_glyphs(fallback, wanted, scale, True, max_err)
        f_maxp = None

    p_glyf = primary["glyf"]
    p_hmtx = primary["hmtx"].metrics
    p_vmtx = primary["vmtx"].metrics if "vmtx" in primary else None
    head, hhea = primary["head"], primary["hhea"]
    vhea = primary["vhea"] if "vhea" in primary else None
    for g, (data, adv, lsb, bbox, points, contours) in zip(wanted, made):
        n = rename[g]
        p_glyf.glyphs[n] = Glyph(data)
        order.append(n)
        p_hmtx[n] = (adv, lsb)
        hhea.advanceWidthMax = max(hhea.advanceWidthMax, adv)
        stats["points"] = max(stats["points"], points)
        stats["contours"] = max(stats["contours"], contours)
        if bbox:
            x0, y0, x1, y1 = bbox
            head.xMin, head.yMin = min(head.xMin, x0), min(head.yMin, y0)
            head.xMax, head.yMax = max(head.xMax, x1), max(head.yMax, y1)
            hhea.minLeftSideBearing = min(hhea.minLeftSideBearing, lsb)
            hhea.minRightSideBearing = min(hhea.minRightSideBearing, adv - (lsb + x1 - x0))
            hhea.xMaxExtent = max(hhea.xMaxExtent, lsb + x1 - x0)
        if p_vmtx is not None:
            p_vmtx[n] = (p_upem, 0)
            vhea.advanceHeightMax = max(vhea.advanceHeightMax, p_upem)
            vhea.minTopSideBearing = min(vhea.minTopSideBearing, 0)
            if bbox:
                vhea.minBottomSideBearing = min(vhea.minBottomSideBearing, p_upem - (bbox[3] - bbox[1]))
                vhea.yMaxExtent = max(vhea.yMaxExtent, bbox[3] - bbox[1])
    p_glyf.glyphOrder = order
    primary.setGlyphOrder(order)
    # The glyphs are written back as they are: ids are looked up once, not per component.
    gid = {n: i for i, n in enumerate(order)}
    p_glyf.getGlyphID = gid.__getitem__

    maxp = primary["maxp"]
    maxp.maxPoints = max(maxp.maxPoints, stats["points"])
    maxp.maxContours = max(maxp.maxContours, stats["contours"])
    if f_maxp is not None and getattr(f_maxp, "tableVersion", 0) == 0x00010000:
        for attr in ("maxPoints", "maxContours", "maxCompositePoints", "maxCompositeContours",
                     "maxComponentElements", "maxComponentDepth"):
            setattr(maxp, attr, max(getattr(maxp, attr), getattr(f_maxp, attr)))

    for tag in ("hdmx", "LTSH", "HVAR", "VVAR"):
        if tag in primary:
            del primary[tag]

    mapping = dict(p_cmap)
    for cp in missing:
        mapping[cp] = rename[f_cmap[cp]]
    build_cmap(primary, mapping)
    set_family_names(primary, family)

    if "OS/2" in primary:
        os2 = primary["OS/2"]
        os2.recalcUnicodeRanges(primary)
        if "OS/2" in fallback and os2.version >= 1 and fallback["OS/2"].version >= 1:
            os2.ulCodePageRange1 |= fallback["OS/2"].ulCodePageRange1
            os2.ulCodePageRange2 |= fallback["OS/2"].ulCodePageRange2

    out_dir = os.path.dirname(os.path.abspath(output))
    os.makedirs(out_dir, exist_ok=True)
    tmp = output + ".part"
    primary.recalcBBoxes = False  # the bounds above; the base's glyph bytes stay as they are
    try:
        primary.save(tmp)
        os.replace(tmp, output)
    finally:
        if os.path.exists(tmp):
            os.unlink(tmp)
    digest = hashlib.sha256()
    with open(output, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 20), b""):
            digest.update(chunk)
    return {
        "success": True,
        "familyName": family,
        "output": output,
        "outputFormat": "ttf",
        "primaryCodepoints": len(p_cmap),
        "fallbackAddedCodepoints": len(missing),
        "totalCodepoints": len(mapping),
        "glyphCount": len(order),
        "sha256": digest.hexdigest(),
        "size": os.path.getsize(output),
    }


def convert_primary_to_truetype(font, max_err, stats):
    """Replaces a primary's CFF outlines with TrueType ones (same glyph order and metrics)."""
    from fontTools.ttLib import newTable
    from fontTools.ttLib.tables._g_l_y_f import Glyph
    order = font.getGlyphOrder()
    made = drawn_glyphs(font, order, 1, True, max_err)
    glyf = newTable("glyf")
    glyf.glyphOrder = order
    glyf.glyphs = {}
    glyf.padding = 4
    head = font["head"]
    for name, (data, adv, lsb, bbox, points, contours) in zip(order, made):
        glyf.glyphs[name] = Glyph(data)
        stats["points"] = max(stats["points"], points)
        stats["contours"] = max(stats["contours"], contours)
    font["glyf"] = glyf
    font["loca"] = newTable("loca")
    del font["CFF "]
    if "VORG" in font:
        del font["VORG"]
    maxp = font["maxp"]
    maxp.tableVersion = 0x00010000
    for attr in ("maxTwilightPoints", "maxStorage", "maxFunctionDefs", "maxInstructionDefs",
                 "maxStackElements", "maxSizeOfInstructions", "maxPoints", "maxContours",
                 "maxCompositePoints", "maxCompositeContours", "maxComponentElements",
                 "maxComponentDepth"):
        setattr(maxp, attr, 0)
    maxp.maxZones = 1
    head.glyphDataFormat = 0
    post = font["post"]
    post.formatType = 2.0
    post.extraNames = []
    post.mapping = {}


def result_base():
    return {"tool": TOOL, "toolVersion": TOOL_VERSION, "fontToolsVersion": fonttools_version()}


def main(argv):
    parser = argparse.ArgumentParser(prog="fontmerge", add_help=True)
    parser.add_argument("--request", help="path of the request JSON file")
    parser.add_argument("--version", action="store_true")
    args = parser.parse_args(argv)
    if args.version:
        print(json.dumps(result_base()))
        return 0
    if not args.request:
        parser.print_usage(sys.stderr)
        return 2
    out = result_base()
    try:
        try:
            with open(args.request, "r", encoding="utf-8") as f:
                req = json.load(f)
        except (OSError, ValueError) as e:
            raise MergeError(f"读取合并请求失败: {e}", "RequestError")
        if not isinstance(req, dict):
            raise MergeError("合并请求不是 JSON 对象", "RequestError")
        try:
            import fontTools  # noqa: F401
        except ImportError:
            raise MergeError("缺少 fontTools（请安装 python3-fonttools）", "MissingDependency")
        out.update(merge(req))
    except MergeError as e:
        out.update({"success": False, "error": str(e), "errorType": e.kind})
    except Exception as e:  # a font the library cannot handle: report, never a traceback only
        out.update({"success": False, "error": f"字体合并出错: {type(e).__name__}: {e}",
                    "errorType": type(e).__name__})
    sys.stdout.write(json.dumps(out, ensure_ascii=False) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
