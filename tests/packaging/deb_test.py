#!/usr/bin/env python3
"""The Debian package, built and checked the way a user gets it.

usage: deb_test.py build <build folder> <output folder>   run CPack, leave the .deb there
       deb_test.py install <output folder>                extract it, run the program from it
       deb_test.py validate <output folder>               desktop-file-validate, appstreamcli, lintian

`install` extracts the package into a scratch root (dpkg-deb -x), starts the extracted
executable headless with a scratch HOME, checks that it serves its page, answers Greet and
saves the group subscriptions in the user's folder, and that after it ends nothing was
written outside that HOME (the scratch root, the working folder and TMPDIR are unchanged).
Exit 77 (skipped) when a tool the check needs is not installed.
"""
import glob
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import urllib.parse
import urllib.request

SKIP = 77
ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256, 512]
# Every page and bridge request goes to loopback; never through a proxy from the environment.
OPENER = urllib.request.build_opener(urllib.request.ProxyHandler({}))


def need(*tools):
    missing = [t for t in tools if shutil.which(t) is None]
    if missing:
        print(f"skipped: {' '.join(missing)} not installed (scripts/setup.sh installs it)")
        sys.exit(SKIP)


def find_deb(out):
    debs = sorted(glob.glob(os.path.join(out, "tovanel-quivlet_*.deb")))
    if len(debs) != 1:
        sys.exit(f"expected one tovanel-quivlet_*.deb in {out}, found {debs}")
    return debs[0]


def build(build_dir, out):
    need("cpack", "dpkg-deb", "dpkg-shlibdeps")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    r = subprocess.run(["cpack", "-G", "DEB", "-B", out], cwd=build_dir, capture_output=True, text=True)
    print(r.stdout[-3000:], r.stderr[-3000:])
    if r.returncode != 0:
        sys.exit("cpack failed")
    deb = find_deb(out)
    if os.path.basename(deb) != f"tovanel-quivlet_2.0.3_{subprocess.check_output(['dpkg', '--print-architecture'], text=True).strip()}.deb":
        sys.exit(f"unexpected package file name {deb}")
    print("built", deb)


def snapshot(top, skip=None):
    """path -> (kind, size, mtime, mode) of everything under top, except under skip."""
    seen = {}
    for dirpath, dirnames, filenames in os.walk(top):
        if skip and (dirpath == skip or dirpath.startswith(skip + os.sep)):
            dirnames[:] = []
            continue
        for name in dirnames + filenames:
            p = os.path.join(dirpath, name)
            if p == skip:  # HOME itself changes as the program fills it
                continue
            st = os.lstat(p)
            seen[p] = (st.st_mode, st.st_size, st.st_mtime_ns)
    return seen


def check_contents(deb, root):
    files = sorted(
        os.path.relpath(os.path.join(d, f), root) for d, _, fs in os.walk(root) for f in fs
    )
    print("\n".join(files))
    wanted = [
        "usr/bin/tovanel-quivlet",
        "usr/libexec/tovanel-quivlet/fontmerge.py",
        "usr/share/applications/tovanel-quivlet.desktop",
        "usr/share/metainfo/net.tovanel.quivlet.metainfo.xml",
        "usr/share/man/man1/tovanel-quivlet.1.gz",
        "usr/share/doc/tovanel-quivlet/copyright",
        "usr/share/doc/tovanel-quivlet/changelog.gz",
        "usr/share/icons/hicolor/scalable/apps/tovanel-quivlet.svg",
    ] + [f"usr/share/icons/hicolor/{n}x{n}/apps/tovanel-quivlet.png" for n in ICON_SIZES]
    problems = [f"missing {w}" for w in wanted if w not in files]
    for f in files:
        if re.search(r"standin|test|bench|fuzz|gtest|\.a$|\.h$", f, re.I):
            problems.append(f"does not belong in the package: {f}")
    # Each PNG really is the size its folder names.
    for n in ICON_SIZES:
        png = os.path.join(root, f"usr/share/icons/hicolor/{n}x{n}/apps/tovanel-quivlet.png")
        if os.path.exists(png):
            with open(png, "rb") as fh:
                head = fh.read(24)
            w, h = int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")
            if head[:8] != b"\x89PNG\r\n\x1a\n" or (w, h) != (n, n):
                problems.append(f"{png}: not a {n}x{n} PNG ({w}x{h})")
    with open(os.path.join(root, "usr/share/doc/tovanel-quivlet/copyright"), encoding="utf-8") as fh:
        copyright_text = fh.read()
    for lib in ["MIT License", "Library: vue-router", "Library: dompurify", "Library: @vue/runtime-core"]:
        if lib not in copyright_text:
            problems.append(f"copyright file lacks {lib!r}")
    depends = subprocess.check_output(["dpkg-deb", "-f", deb, "Depends"], text=True)
    for lib in ["libc6", "libwebkit2gtk-4.1-0", "libcurl4", "python3-fonttools"]:
        if lib not in depends:
            problems.append(f"Depends lacks {lib}: {depends.strip()}")
    if problems:
        sys.exit("\n".join(problems))


def bridge(start, method, *args):
    url = urllib.parse.urlsplit(start)
    token = urllib.parse.parse_qs(url.query)["token"][0]
    h = 2166136261
    for b in ("main.App." + method).encode():
        h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    req = urllib.request.Request(
        f"{url.scheme}://{url.netloc}/bridge/call",
        data=json.dumps({"id": h, "args": list(args)}).encode(),
        headers={"Content-Type": "application/json", "X-Quivlet-Token": token},
    )
    with OPENER.open(req, timeout=30) as r:
        return json.loads(r.read().decode())


def install(out):
    need("dpkg-deb")
    deb = find_deb(out)
    scratch = tempfile.mkdtemp(prefix="quivlet-deb-")
    try:
        root, home, cwd, tmp = (os.path.join(scratch, d) for d in ("root", "home", "cwd", "tmp"))
        for d in (root, home, cwd, tmp):
            os.makedirs(d)
        subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
        check_contents(deb, root)
        exe = os.path.join(root, "usr/bin/tovanel-quivlet")
        env = {
            "PATH": "/usr/bin:/bin",
            "HOME": home,
            "XDG_RUNTIME_DIR": os.path.join(home, "run"),
            "TMPDIR": tmp,
            "LANG": "C.UTF-8",
            # Any outside address resolves nowhere; the test never leaves loopback.
            "QUIVLET_SERVICE_URL": "http://127.0.0.1:9",
            "QUIVLET_UPDATE_URL": "http://127.0.0.1:9",
        }
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)

        version = subprocess.run([exe, "--version"], env=env, cwd=cwd, capture_output=True, text=True, timeout=30)
        assert version.stdout == "Tovanel Quivlet 2.0.3\n", version
        help_text = subprocess.run([exe, "--help"], env=env, cwd=cwd, capture_output=True, text=True, timeout=30).stdout
        for part in ["QUIVLET_SERVICE_URL", os.path.join(home, ".quivlet", "group_servers.json"), "--headless"]:
            assert part in help_text, f"--help lacks {part}:\n{help_text}"

        before = snapshot(scratch, skip=home)
        proc = subprocess.Popen([exe, "--headless"], env=env, cwd=cwd, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)
        try:
            line = proc.stdout.readline()
            m = re.match(r"Tovanel Quivlet listening on (http://127\.0\.0\.1:\d+/\?token=\S+)", line)
            assert m, f"unexpected first line {line!r}; stderr: {proc.stderr.read() if proc.poll() is not None else ''}"
            start = m.group(1)
            with OPENER.open(start, timeout=30) as r:
                page = r.read().decode()
                assert r.status == 200 and "<html" in page.lower(), page[:200]
            assert bridge(start, "Greet", "deb") == {"result": "Tovanel Quivlet Ready"}
            saved = bridge(start, "SaveGroupSubscriptions", [{"group_name": "PackagedGroup", "page_title": "t"}])
            want = os.path.join(home, ".quivlet", "group_servers.json")
            assert saved == {"result": want}, saved
            got = bridge(start, "GetGroupSubscriptions")
            assert got["result"][0]["group_name"] == "PackagedGroup", got
        finally:
            proc.send_signal(signal.SIGTERM)
            try:
                rc = proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                proc.kill()
                raise
        assert rc == 0, f"exit status {rc}; stderr:\n{proc.stderr.read()}"

        after = snapshot(scratch, skip=home)
        changed = sorted(p for p in set(before) | set(after) if before.get(p) != after.get(p))
        assert not changed, "written outside HOME:\n" + "\n".join(changed)
        assert os.path.exists(want)
        print("ok: the extracted package runs, and wrote only under", home)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def validate(out):
    need("dpkg-deb", "desktop-file-validate", "appstreamcli", "lintian")
    deb = find_deb(out)
    scratch = tempfile.mkdtemp(prefix="quivlet-deb-validate-")
    failures = []
    try:
        subprocess.run(["dpkg-deb", "-x", deb, scratch], check=True)
        checks = [
            ["desktop-file-validate", os.path.join(scratch, "usr/share/applications/tovanel-quivlet.desktop")],
            ["appstreamcli", "validate", "--no-net", "--explain",
             os.path.join(scratch, "usr/share/metainfo/net.tovanel.quivlet.metainfo.xml")],
            # Errors and warnings fail; the informational tags left are listed with their
            # reasons in packaging/README.md.
            ["lintian", "--fail-on", "error,warning", deb],
        ]
        for cmd in checks:
            r = subprocess.run(cmd, capture_output=True, text=True)
            print("$", " ".join(cmd), f"-> {r.returncode}\n{r.stdout}{r.stderr}")
            # desktop-file-validate prints hints with status 0: any output counts as a finding.
            if r.returncode != 0 or (cmd[0] == "desktop-file-validate" and r.stdout.strip()):
                failures.append(cmd[0])
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    if failures:
        sys.exit("validation failed: " + ", ".join(failures))


if __name__ == "__main__":
    mode, *rest = sys.argv[1:]
    {"build": build, "install": install, "validate": validate}[mode](*rest)
