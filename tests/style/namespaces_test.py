#!/usr/bin/env python3
"""Every module's code lives in quivlet::<module>; the bare quivlet namespace holds only the
shared vocabulary (util/error.h, the fs and json aliases) and forward declarations of other
modules' types. Fails with the file and line of each block that declares anything else there,
and of each module whose code sits in a namespace not named after it.

Usage: namespaces_test.py <src folder>   (its own table of cases runs first)
"""
import os
import re
import sys

# Blocks of the bare namespace that may declare things, by file: the shared vocabulary.
VOCABULARY = {
    "util/error.h": None,                       # the whole file
    "util/files.h": r"namespace fs = std::filesystem;",
    "util/json_out.h": r"using json = nlohmann::json;",
}
# A forward declaration of another module's type: namespace x { class Y; }
FORWARD = re.compile(r"^\s*namespace [a-z_0-9]+ \{ *(class|struct) \w+; *\}")


# Folders whose namespace is not their folder's name.
NAMED = {"catalogue": "addons", "cfg": "cfgfile", "gtk": "shell", "headless": "shell"}
# Files that may also open another module's namespace, and which: radial.h gives the record
# mapping of keyvalues' RadialPoint, which must sit beside the type for lookup by argument.
GUESTS = {"gamefiles/radial/radial.h": {"keyvalues"}}


def module_namespace(rel):
    folder = rel.split("/")[-2] if "/" in rel else ""
    return NAMED.get(folder, folder)


def body_of(text, start):
    depth, i = 0, start
    while i < len(text):
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
            if depth == 0:
                return text[start + 1:i]
        i += 1
    return text[start + 1:]


def check_file(rel, text):
    faults = []
    own = module_namespace(rel)
    for m in re.finditer(r"^namespace quivlet(::[a-z_0-9:]+)? \{", text, re.M):
        line = text.count("\n", 0, m.start()) + 1
        inner = (m.group(1) or "")[2:]
        body = body_of(text, m.end() - 1)
        if not inner:
            allowed = VOCABULARY.get(rel, "")
            if allowed is None:
                continue
            for decl in body.splitlines():
                d = decl.strip()
                if not d or d.startswith("//") or FORWARD.match(d) or (allowed and re.fullmatch(allowed, d)):
                    continue
                faults.append(f"{rel}:{line}: the bare quivlet namespace declares {d!r}; "
                              f"put it in quivlet::{own}")
                break
            continue
        top = inner.split("::")[0]
        if top == own or top in GUESTS.get(rel, ()):
            continue
        # another module's namespace: only forward declarations of its types
        if not re.fullmatch(r"\s*((class|struct) \w+;\s*)+", body):
            faults.append(f"{rel}:{line}: code of folder {rel.split('/')[-2]!r} in quivlet::{inner}, "
                          f"not quivlet::{own}")
    return faults


def check_tree(src):
    faults = []
    for dp, _, files in os.walk(src):
        for f in sorted(files):
            if f.endswith((".h", ".cpp")):
                path = os.path.join(dp, f)
                rel = os.path.relpath(path, src)
                if rel.count("/") == 0:
                    continue
                with open(path, encoding="utf-8") as fh:
                    faults += check_file(rel, fh.read())
    return faults


def self_test():
    cases = [
        ("vpk/a.h", "namespace quivlet::vpk {\nstruct A {};\n}\n", 0),
        ("vpk/a.h", "namespace quivlet::vpk::detail {\nint f();\n}\n", 0),
        ("vpk/a.h", "namespace quivlet {\nstruct A {};\n}\n", 1),
        ("vpk/a.h", "namespace quivlet {\nnamespace util { class Store; }\n}\n", 0),
        ("vpk/a.h", "namespace quivlet::util {\nclass Store;\n}\n", 0),
        ("vpk/a.h", "namespace quivlet::util {\nint f();\n}\n", 1),
        ("shell/gtk/w.cpp", "namespace quivlet::shell {\nint f();\n}\n", 0),
        ("shell/gtk/w.cpp", "namespace quivlet::gtk {\nint f();\n}\n", 1),
        ("gamefiles/cfg/c.h", "namespace quivlet::cfgfile {\nint f();\n}\n", 0),
        ("util/files.h", "namespace quivlet {\nnamespace fs = std::filesystem;\n}\n", 0),
        ("util/files.h", "namespace quivlet {\nint read();\n}\n", 1),
    ]
    bad = 0
    for rel, text, want in cases:
        got = len(check_file(rel, text))
        if got != want:
            print(f"self-test: {rel} {text!r}: {got} faults, want {want}")
            bad += 1
    return bad


def main():
    if self_test():
        return 1
    faults = check_tree(sys.argv[1])
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
