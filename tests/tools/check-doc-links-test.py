#!/usr/bin/env python3
"""tools/check-doc-links.py over small trees: each case a README and docs, and the faults the check
must report (file, line, words), no more and no fewer.

  check-doc-links-test.py ROOT
"""
import os
import subprocess
import sys
import tempfile

# A docs/guide.md every case has: headings as the links below name them.
GUIDE = """# The guide

## The `filter` row: Işık & Çiçek

## Notes

## Notes

Setext heading
--------------

<a id="kept-here"></a>
"""

CASES = [
    ("links that hold",
     {"README.md": "[guide](docs/guide.md), [row](docs/guide.md#the-filter-row-işık--çiçek),\n"
                   "[again](docs/guide.md#notes-1) [setext](docs/guide.md#setext-heading)\n"
                   "[html](docs/guide.md#kept-here) [folder](tools/) [out](https://example.org/x)\n"
                   "![picture](docs/shot.png) [self](#top-1) <img src=\"docs/shot.png\">\n\n"
                   "# Top\n\n# Top\n\n[ref]: docs/guide.md#notes\n",
      "docs/shot.png": "", "tools/run.sh": ""},
     []),
    ("a file that is not there",
     {"README.md": "Read\n[the guide](docs/gide.md) first.\n"},
     [("README.md", 2, "docs/gide.md names no file")]),
    ("a heading that is not there",
     {"README.md": "[x](docs/guide.md#the-filter-row)\n[y](docs/guide.md#notes-2)\n"},
     [("README.md", 1, "names no heading of docs/guide.md"), ("README.md", 2, "names no heading of docs/guide.md")]),
    ("a heading of the document itself",
     {"README.md": "# Start\n\n[up](#start) [down](#end)\n"},
     [("README.md", 3, "#end names no heading of README.md")]),
    ("links among the docs, relative to their folder",
     {"README.md": "", "docs/other.md": "[ok](guide.md#notes) [up](../README.md) [bad](docs/guide.md)\n"},
     [("docs/other.md", 1, "docs/guide.md names no file")]),
    ("a picture, an HTML picture and a reference",
     {"README.md": "![form](docs/form.png)\n<img src=\"docs/grid.png\" width=\"400\">\n\n[g]: docs/none.md\n"},
     [("README.md", 1, "docs/form.png"), ("README.md", 2, "docs/grid.png"), ("README.md", 4, "docs/none.md")]),
    ("out of the repository",
     {"README.md": "[spec](../outside.md)\n", "../outside.md": ""},
     [("README.md", 1, "leads out of the repository")]),
    ("code holds no links",
     {"README.md": "Call `f([](int x))` or `[a](b.md)`.\n\n    [a](missing.md)\n\n```\n[b](missing.md)\n```\n"
                   "~~~cpp\nauto f = [](TDataSet* Line) {};\n~~~\n"},
     []),
    ("a list item's indented lines are prose",
     {"README.md": "- one\n\n    [kept](docs/none.md)\n\nText.\n\n    [code](docs/none.md)\n"},
     [("README.md", 3, "docs/none.md names no file")]),
    ("the README's scripts",
     {"README.md": "Run:\n\n    bash tools/run.sh\n    bash tools/gone.sh --x\n    bash build/tests/made.sh\n\n"
                   "```\ncd build && ctest\npython3 ./tests/tools/gone-test.py ROOT\nmake -C x/y.py\n```\n"
                   "Not code: tools/prose.sh\n",
      "tools/run.sh": ""},
     [("README.md", 4, "tools/gone.sh"), ("README.md", 9, "tests/tools/gone-test.py"), ("README.md", 10, "x/y.py")]),
]


def run_case(checker, name, files, expected):
    with tempfile.TemporaryDirectory() as tmp:
        root = os.path.join(tmp, "repo")
        os.makedirs(os.path.join(root, "docs"))
        files = dict({"docs/guide.md": GUIDE}, **files)
        for path, text in files.items():
            full = os.path.normpath(os.path.join(root, path))
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        run = subprocess.run([sys.executable, checker, root], capture_output=True, text=True)
        faults = [l[len("FAILED: "):] for l in run.stdout.splitlines() if l.startswith("FAILED: ")]
        problems = []
        for path, line, words in expected:
            where = "%s:%d: " % (path, line)
            if not any(f.startswith(where) and words in f for f in faults):
                problems.append("missed %s%s" % (where, words))
        for f in faults:
            if not any(f.startswith("%s:%d: " % (p, l)) and w in f for p, l, w in expected):
                problems.append("reported %s" % f)
        if (run.returncode != 0) != bool(expected):
            problems.append("exit code %d" % run.returncode)
        if run.stderr:
            problems.append("stderr: %s" % run.stderr)
        return ["%s: %s" % (name, p) for p in problems]


def main():
    checker = os.path.join(sys.argv[1], "tools", "check-doc-links.py")
    problems = []
    for name, files, expected in CASES:
        problems += run_case(checker, name, files, expected)
    for p in problems:
        print("FAILED:", p)
    if not problems:
        print("passed: %d cases" % len(CASES))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
