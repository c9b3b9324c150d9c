#!/usr/bin/env python3
"""Groups the failing cases that xcheck_search.py kept in an output folder (--out) by class and
by what their shrunk cases hold (weighting, character kinds, driver), smallest case first, and
prints one reproducer per group.

Usage: xcheck_classes.py FOLDER [--all]     (--all: every case of each group, not only one)
"""
import glob
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xcheck_search as xs  # noqa: E402


def features(case):
    kinds = set()
    for c in case["chars"]:
        k = c["kind"]
        if c.get("anc"):
            k += "+anc"
        if c.get("link") or c.get("dep"):
            k = "links"
        kinds.add(k)
    extra = []
    if case["inactive"]:
        extra.append("inactive taxa")
    cons = case["cons"]
    if cons["pos"]:
        extra.append("positive groups" + (" with floaters" if any(g["float"] for g in cons["pos"]) else ""))
    if cons["neg"]:
        extra.append("negative groups")
    if cons["tree"] is not None:
        extra.append("floating tree" if cons["treefloat"] else "tree constraint")
    return kinds, extra


def main(argv):
    if not argv:
        print(__doc__)
        return 2
    folder = argv[0]
    groups = {}
    for txt in sorted(glob.glob(os.path.join(folder, "*.txt"))):
        js = txt[:-4] + ".json"
        if not os.path.exists(js):
            continue
        with open(js) as f:
            case = json.load(f)
        with open(txt) as f:
            text = f.read()
        cls = text.split("FAILURE ", 1)[1].split(":", 1)[0]
        detail = ""
        for line in text.splitlines():
            if line.startswith("  shrunk case:"):
                detail = line.split(":", 1)[1].strip()
        how = ""
        if cls == "score mismatch":
            how = "a stored tree above" if "a stored tree" in detail else (
                "reported below" if "reported" in detail and _below(detail) else "reported above")
        elif cls in ("internal error", "constraint refusal"):
            how = detail.split(",")[0][:60]
        kinds, extra = features(case)
        drv = case["search"]["driver"]
        key = (cls, how, case["weighting"], drv, " ".join(sorted(kinds)))
        size = len(case["taxa"]) * max(1, len(case["chars"]))
        groups.setdefault(key, []).append((size, txt, detail, extra, text))
    for key in sorted(groups):
        items = sorted(groups[key])
        cls, how, w, drv, kinds = key
        print("#" * 78)
        print("%s (%s): %s weighting, driver %s, characters: %s -- %d cases" % (
            cls, how or "-", w, drv, kinds, len(items)))
        for size, txt, detail, extra, text in (items if "--all" in argv else items[:1]):
            print("  %s: %s%s" % (os.path.basename(txt), detail,
                                  ("; " + ", ".join(extra)) if extra else ""))
            body = text.split("--- xc.dat", 1)[1].rsplit("=" * 78, 1)[0]
            print("--- xc.dat" + body.rstrip())
    return 0


def _below(detail):
    # "reported R, best stored tree scores S"
    try:
        r = float(detail.split("reported ")[1].split(",")[0])
        s = float(detail.rsplit(" ", 1)[1])
        return r < s
    except (IndexError, ValueError):
        return False


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
