#!/usr/bin/python3
"""Merge time and peak memory of the font merge tool with each Chinese fallback face.

    /usr/bin/python3 bench/fonts_merge.py [runs]

Base: DejaVu Sans (fonts-dejavu-core). Fallbacks: WenQuanYi Micro Hei (fonts-wqy-microhei)
and the SC face of Noto Sans CJK (fonts-noto-cjk). Each run starts the tool the way the
program does (a request file, a fresh output) and reads the wall time and the peak resident
memory of the tool and its worker processes. Goals on this machine: under 40 s with
WenQuanYi Micro Hei, under 70 s with Noto Sans CJK SC.
"""
import json
import os
import resource
import subprocess
import sys
import tempfile
import time

from fontTools.ttLib import TTCollection

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TOOL = os.path.join(ROOT, "tools", "fontmerge", "fontmerge.py")
BASE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
FALLBACKS = [
    ("WenQuanYi Micro Hei", "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", 40.0),
    ("Noto Sans CJK SC", "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 70.0),
]


def face_index(path, family):
    for i, font in enumerate(TTCollection(path, lazy=True).fonts):
        if font["name"].getDebugName(1) == family:
            return i
    raise SystemExit(f"{family} not found in {path}")


def run_once(fallback_path, index, workdir):
    out = os.path.join(workdir, "merged.ttf")
    if os.path.exists(out):
        os.remove(out)
    req = os.path.join(workdir, "request.json")
    with open(req, "w", encoding="utf-8") as f:
        json.dump({"primary": {"path": BASE, "faceIndex": 0},
                   "fallback": {"path": fallback_path, "faceIndex": index},
                   "output": out, "familyName": "TQVL_Merged_Bench_0000000000000000"}, f)
    before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    start = time.monotonic()
    proc = subprocess.run(["/usr/bin/python3", TOOL, "--request", req],
                          capture_output=True, text=True,
                          env=dict(os.environ, PYTHONUTF8="1", PYTHONIOENCODING="utf-8"))
    elapsed = time.monotonic() - start
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss  # KiB, largest child so far
    result = json.loads(proc.stdout or "{}")
    if not result.get("success"):
        raise SystemExit(f"merge failed: {result.get('error') or proc.stderr}")
    return elapsed, max(peak, before), result


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 1
    missing = [p for p in [BASE] + [f[1] for f in FALLBACKS] if not os.path.exists(p)]
    if missing:
        raise SystemExit("missing fonts: " + ", ".join(missing))
    print(f"font merge, base DejaVu Sans, {runs} run(s) each, {os.cpu_count()} CPUs, "
          f"load {os.getloadavg()[0]:.2f}")
    with tempfile.TemporaryDirectory(prefix="quivlet-fontbench-") as work:
        for family, path, goal in FALLBACKS:
            index = face_index(path, family)
            times = []
            for _ in range(runs):
                elapsed, peak_kib, result = run_once(path, index, work)
                times.append(elapsed)
            best = min(times)
            print(f"  {family:<22} best {best:6.1f} s  (runs: {', '.join(f'{t:.1f}' for t in times)})"
                  f"  peak RSS {peak_kib / 1024:6.0f} MiB (largest process)"
                  f"  added {result.get('fallbackAddedCodepoints')} code points,"
                  f" {result.get('size', 0) / 1048576:.1f} MiB"
                  f"  goal < {goal:.0f} s: ratio {best / goal:.2f} {'met' if best < goal else 'NOT met'}")


if __name__ == "__main__":
    main()
