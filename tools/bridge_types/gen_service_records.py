#!/usr/bin/env python3
"""Writes the TypeScript shapes of the service's records from their C++ field lists.

The service records in src/api/*_models.h and models.h are declared once as a struct plus a
`visit` function naming each JSON key (`v("key", r.Field)`, `v.omit_empty(...)` for keys left
out when empty). This reads those declarations and writes one TypeScript interface per record
and one alias per `using X = ...;`, so the interface sees exactly the keys the back end writes.

  gen_service_records.py            rewrite frontend/src/bridge/types/service-records.ts
  gen_service_records.py --check    exit 1 when that file is not what the headers give
"""
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
HEADERS = ["models.h", "maps_models.h", "cloud_models.h", "workshop_models.h"]
OUT = ROOT / "frontend/src/bridge/types/service-records.ts"

SCALARS = {
    "std::string": "string", "bool": "boolean", "json": "unknown", "nlohmann::json": "unknown",
    "double": "number", "float": "number", "int": "number", "int64_t": "number",
    "int32_t": "number", "uint32_t": "number", "uint64_t": "number", "size_t": "number",
    "StringArray": "string[]",
}


def split_template_args(s):
    out, depth, cur = [], 0, ""
    for ch in s:
        if ch == "<":
            depth += 1
        elif ch == ">":
            depth -= 1
        if ch == "," and depth == 0:
            out.append(cur.strip())
            cur = ""
        else:
            cur += ch
    if cur.strip():
        out.append(cur.strip())
    return out


def ts_type(cpp, known):
    cpp = cpp.strip().replace("std::int64_t", "int64_t")
    if cpp in SCALARS:
        return SCALARS[cpp]
    m = re.fullmatch(r"([\w:]+)<(.*)>", cpp)
    if m:
        name, args = m.group(1), split_template_args(m.group(2))
        if name in ("Nullable", "util::Nullable", "std::optional"):
            return f"{ts_type(args[0], known)} | null"
        if name == "std::vector":
            inner = ts_type(args[0], known)
            return f"({inner})[]" if "|" in inner else f"{inner}[]"
        if name == "std::map":
            return f"Record<string, {ts_type(args[1], known)}>"
        if name == "KeyedValues":
            return f"Record<string, {ts_type(args[0], known)}>"
        if name == "Envelope":
            return f"Envelope<{ts_type(args[0], known)}>"
    if cpp in known:
        return cpp
    raise SystemExit(f"gen_service_records: no TypeScript shape for C++ type {cpp!r}")


def parse_members(body):
    """Field name -> C++ type of a struct body (declarations only)."""
    fields = {}
    for decl in body.split(";"):
        decl = re.sub(r"//[^\n]*", "", decl).strip()
        if not decl or "(" in decl or decl.startswith(("using", "static", "template", "friend")):
            continue
        # The type is everything up to the first name at template depth 0.
        depth, i = 0, 0
        while i < len(decl):
            ch = decl[i]
            if ch == "<":
                depth += 1
            elif ch == ">":
                depth -= 1
            elif ch == " " and depth == 0:
                rest = decl[i + 1:]
                if re.match(r"[A-Za-z_]\w*\s*(=|,|$|\{)", rest):
                    break
            i += 1
        ctype, names = decl[:i].strip(), decl[i + 1:]
        for part in split_template_args(names):
            name = re.match(r"([A-Za-z_]\w*)", part)
            if name:
                fields[name.group(1)] = ctype
    return fields


def main():
    structs, visits, aliases, order = {}, {}, [], []
    for h in HEADERS:
        text = (ROOT / "src/api" / h).read_text()
        text = re.sub(r"//[^\n]*", "", text)
        for m in re.finditer(r"(?:template <typename T>\s*)?struct (\w+)(?: : (\w+))? \{(.*?)\n\};", text, re.S):
            base = dict(structs.get(m.group(2), {})) if m.group(2) else {}
            structs[m.group(1)] = base | parse_members(m.group(3))
            order.append(m.group(1))
        # visit(...) and its helpers (visit_<part>(v, r)): keys in the order written.
        bodies = {}
        for m in re.finditer(r"void (visit\w*)\(\w+& v, (\w+)(?:<T>)?& r\) \{(.*?)\n\}", text, re.S):
            bodies[(m.group(1), m.group(2))] = m.group(3)
        for (fn, name), body in bodies.items():
            if fn != "visit":
                continue
            keys = []
            for line in body.splitlines():
                helper = re.search(r"(visit_\w+)\(v, (?:static_cast<(\w+)&>\(r\)|r)\)", line)
                if helper:
                    hb = next(b for (f, _), b in bodies.items() if f == helper.group(1))
                    keys += re.findall(r"v(\.omit_empty)?\(\"([^\"]+)\", r\.(\w+)\)", hb)
                keys += re.findall(r"v(\.omit_empty)?\(\"([^\"]+)\", r\.(\w+)\)", line)
            visits[name] = keys
        for m in re.finditer(r"^using (\w+) = ([^;]+);", text, re.M):
            aliases.append((m.group(1), " ".join(m.group(2).split())))
    known = set(structs) | {a for a, _ in aliases}
    lines = [
        "// Generated by tools/bridge_types/gen_service_records.py from the service records of",
        "// src/api/*models.h; do not edit by hand. Keys marked `?` are left out when empty.",
        "",
        "export interface Envelope<T> {",
        "  success: boolean",
        "  data: T",
        "}",
    ]
    for name in order:
        if name == "Envelope" or name not in visits:
            continue
        lines += ["", f"export interface {name} {{"]
        for omit, key, field in visits[name]:
            ctype = structs[name].get(field)
            if ctype is None:
                raise SystemExit(f"gen_service_records: {name}.{field} is not declared")
            lines.append(f"  {key}{'?' if omit else ''}: {ts_type(ctype, known)}")
        lines.append("}")
    for name, target in aliases:
        lines += ["", f"export type {name} = {ts_type(target, known)}"]
    out = "\n".join(lines) + "\n"
    if "--check" in sys.argv:
        if not OUT.exists() or OUT.read_text() != out:
            print(f"{OUT.relative_to(ROOT)} is out of date: run tools/bridge_types/gen_service_records.py")
            return 1
        print("service records up to date")
        return 0
    OUT.write_text(out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
