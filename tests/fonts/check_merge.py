#!/usr/bin/python3
"""Checks a merged font against its sources (used by the font tests).

    check_merge.py BASE MERGED FALLBACK FALLBACK_INDEX FAMILY

Exit 0 and "OK ..." when: the merged font's family (name id 1, Windows English) is FAMILY;
its code points are the union of the base's and the fallback's; every base code point maps
to the same glyph as in the base; every base glyph keeps its outline (points, flags, end
points, components) and its advance width.
"""
import sys
from fontTools.ttLib import TTFont

base_path, merged_path, fb_path, fb_index, family = sys.argv[1:6]
base = TTFont(base_path)
merged = TTFont(merged_path)
fb = TTFont(fb_path, fontNumber=int(fb_index))
errors = []

got = merged["name"].getName(1, 3, 1, 0x409)
if not got or got.toUnicode() != family:
    errors.append(f"family {got and got.toUnicode()!r} != {family!r}")

bc, mc, fc = base.getBestCmap(), merged.getBestCmap(), fb.getBestCmap()
want = set(bc) | {cp for cp, g in fc.items() if g != ".notdef"}
if set(mc) != want:
    errors.append(f"code points: {len(set(mc) - want)} extra, {len(want - set(mc))} missing")
for cp, g in bc.items():
    if mc.get(cp) != g:
        errors.append(f"U+{cp:04X} maps to {mc.get(cp)!r}, base {g!r}")
        break

bg, mg = base["glyf"], merged["glyf"]
bh, mh = base["hmtx"].metrics, merged["hmtx"].metrics
for name in base.getGlyphOrder():
    a, b = bg[name], mg[name]
    if a.isComposite() != b.isComposite():
        errors.append(f"{name}: composite changed")
        break
    if a.isComposite():
        if [(c.glyphName, c.x, c.y) for c in a.components] != [(c.glyphName, c.x, c.y) for c in b.components]:
            errors.append(f"{name}: components changed")
            break
    elif a.numberOfContours:
        if (list(a.coordinates) != list(b.coordinates) or a.endPtsOfContours != b.endPtsOfContours
                or list(a.flags) != list(b.flags) or a.program.getBytecode() != b.program.getBytecode()):
            errors.append(f"{name}: outline or hinting changed")
            break
    if bh[name][0] != mh[name][0]:
        errors.append(f"{name}: advance {mh[name][0]} != {bh[name][0]}")
        break
if base.getGlyphOrder() != merged.getGlyphOrder()[:len(base.getGlyphOrder())]:
    errors.append("base glyph ids moved")
if merged["head"].unitsPerEm != base["head"].unitsPerEm:
    errors.append("units per em changed")
for attr in ("ascent", "descent", "lineGap"):
    if getattr(merged["hhea"], attr) != getattr(base["hhea"], attr):
        errors.append(f"hhea.{attr} changed")
if errors:
    print("\n".join(errors))
    sys.exit(1)
print(f"OK {len(mc)} code points, {len(merged.getGlyphOrder())} glyphs")
