#!/usr/bin/env python3
"""clang-tidy over Zolt's own sources, remembering what passed.

A file passes when clang-tidy reports nothing for it. Its pass is remembered
under a key made of the checks, clang-tidy's version, the compile flags and the
file as the preprocessor sees it (headers included), so a run after a small
change checks only the files that change reaches, and CI's fresh clone on a
machine that ran it before takes seconds.
"""
import argparse, hashlib, json, os, re, shlex, subprocess, sys
from concurrent.futures import ThreadPoolExecutor

ap = argparse.ArgumentParser()
ap.add_argument("--tidy", required=True)
ap.add_argument("--build", required=True)
ap.add_argument("--jobs", type=int, default=os.cpu_count())
ap.add_argument("files", nargs="*")
args = ap.parse_args()

root = os.getcwd()
build = os.path.abspath(args.build)
cache = os.environ.get("ZOLT_TIDY_CACHE") or os.path.join(
    os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "zolt-tidy")
os.makedirs(cache, exist_ok=True)

# clang reads neither gcc's precompiled headers nor all of gcc's warning flags:
# the commands lose the former and clang is told to ignore the latter.
entries = {}
for e in json.load(open(os.path.join(build, "compile_commands.json"))):
    cmd = re.sub(r" -include \S+cmake_pch\.hxx", "", e["command"]).replace(" -Winvalid-pch", "")
    e["command"] = cmd + " -Wno-unknown-warning-option"
    entries.setdefault(os.path.realpath(e["file"]), e)
tidy_db = os.path.join(build, "tidy")
os.makedirs(tidy_db, exist_ok=True)
with open(os.path.join(tidy_db, "compile_commands.json"), "w") as f:
    json.dump(list(entries.values()), f)

if args.files:
    files = [os.path.realpath(f) for f in args.files]
else:
    files = sorted(f for f in entries
                   if os.path.relpath(f, root).startswith(("Code/", "tools/")) and f.endswith(".cpp"))

config = open(os.path.join(root, ".clang-tidy"), "rb").read()
version = subprocess.run([args.tidy, "--version"], capture_output=True).stdout


def key_of(path):
    e = entries[path]
    argv = shlex.split(e["command"])
    out = argv.index("-o")
    argv = argv[:out] + argv[out + 2:]
    pre = subprocess.run(argv + ["-E", "-P", "-o", "-"], cwd=e["directory"],
                         capture_output=True).stdout
    flags = " ".join(a for a in argv if not a.startswith(("-I", "/")) and root not in a)
    h = hashlib.sha256()
    for part in (config, version, flags.encode(), pre.replace(root.encode(), b"")):
        h.update(part)
        h.update(b"\0")
    return h.hexdigest()[:40]


def check(path):
    if path not in entries:
        return path, False, "no compile command (build first)"
    key = key_of(path)
    stamp = os.path.join(cache, key)
    if os.path.exists(stamp):
        return path, True, ""
    r = subprocess.run([args.tidy, "-p", tidy_db, "--quiet", "--warnings-as-errors=*", path],
                       capture_output=True, text=True)
    text = "\n".join(l for l in (r.stdout + r.stderr).splitlines()
                     if not re.match(r"^\d+ warnings? (and \d+ errors? )?generated\.?$", l))
    if r.returncode == 0 and "warning:" not in text and "error:" not in text:
        open(stamp, "w").close()
        return path, True, ""
    return path, False, text


failed = 0
with ThreadPoolExecutor(args.jobs) as pool:
    for path, ok, text in pool.map(check, files):
        if not ok:
            failed += 1
            print(f"== {os.path.relpath(path, root)}\n{text}\n", flush=True)
print(f"clang-tidy: {len(files) - failed} of {len(files)} files clean")
sys.exit(1 if failed else 0)
