#!/usr/bin/env python3
"""Calls one bound method of the running program, the way the interface does.

usage: bridge_call.py <start address printed by the program> <method> [JSON argument ...]
Prints the JSON answer ({"result": ...} or {"error": ...}); exit 1 on an error answer.
"""
import json
import sys
import urllib.parse
import urllib.request


def method_id(name: str) -> int:
    h = 2166136261
    for b in ("main.App." + name).encode():
        h ^= b
        h = (h * 16777619) & 0xFFFFFFFF
    return h


def main() -> int:
    start, method, *args = sys.argv[1:]
    url = urllib.parse.urlsplit(start)
    token = urllib.parse.parse_qs(url.query)["token"][0]
    body = json.dumps({"id": method_id(method), "args": [json.loads(a) for a in args]}).encode()
    req = urllib.request.Request(
        f"{url.scheme}://{url.netloc}/bridge/call",
        data=body,
        headers={"Content-Type": "application/json", "X-Quivlet-Token": token},
    )
    with urllib.request.urlopen(req, timeout=30) as r:
        answer = r.read().decode()
    print(answer)
    return 1 if "error" in json.loads(answer) else 0


if __name__ == "__main__":
    sys.exit(main())
