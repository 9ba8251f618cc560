#!/usr/bin/env python3
"""Checks the repository's documents: every relative link names a file or folder of the tree, and
a heading of the Markdown file it points into; every script the README shows in a code block is in
the tree.

  check-doc-links.py ROOT

Reads ROOT/README.md and ROOT/docs/*.md. A link is [text](target), ![alt](target), a reference
definition [name]: target, or an HTML src or href; one with a scheme (https:, mailto:) is left
alone. An anchor is matched as the repository host makes it from a heading: lower case, markup and
punctuation dropped, blanks as hyphens, a repeated heading's anchor numbered (-1, -2); an HTML
id or name counts too. Code (fenced or indented blocks, `spans`) holds no links. A script is a
word of a code block in the README that names a path ending in .sh or .py, or a path under tools/
or tests/ (the build's own paths under build/ are made, not kept). Prints each fault with its file
and line, and exits 1 when there is any.
"""
import os
import re
import sys
import unicodedata
import urllib.parse

FENCE = re.compile(r"^ {0,3}(`{3,}|~{3,})")
INLINE_LINK = re.compile(r"!?\[((?:[^\[\]]|\[[^\[\]]*\])*)\]\(\s*(<[^>]*>|[^\s()]*(?:\([^\s()]*\)[^\s()]*)*)(?:\s+(?:\"[^\"]*\"|'[^']*'|\([^)]*\)))?\s*\)")
REFERENCE = re.compile(r"^ {0,3}\[[^\]]+\]:\s*(<[^>]*>|\S+)")
HTML_TARGET = re.compile(r"<(?:a|img|source)\b[^>]*?\b(?:href|src)\s*=\s*[\"']([^\"']*)[\"']", re.I)
HTML_ANCHOR = re.compile(r"<[a-z][^>]*?\b(?:id|name)\s*=\s*[\"']([^\"']*)[\"']", re.I)
HEADING = re.compile(r"^ {0,3}(#{1,6})[ \t]+(.*?)(?:[ \t]+#+)?[ \t]*$")
SETEXT = re.compile(r"^ {0,3}(=+|-+)[ \t]*$")
LIST_ITEM = re.compile(r"^ {0,3}(?:[-*+]|\d{1,9}[.)])(?:[ \t]|$)")
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")
SCRIPT_WORD = re.compile(r"(?:\./)?[A-Za-z0-9_.-]+(?:/[A-Za-z0-9_.-]+)+")


def code_spans_blanked(line):
    """The line with each `code span` replaced by blanks of its length (its content is no link)."""
    out, i = [], 0
    while i < len(line):
        if line[i] == "`":
            run = len(line[i:]) - len(line[i:].lstrip("`"))
            end = line.find("`" * run, i + run)
            while end != -1 and line[end + run:end + run + 1] == "`":
                end = line.find("`" * run, end + run + 1)
            if end == -1:
                out.append(line[i:i + run])
                i += run
                continue
            out.append(" " * (end + run - i))
            i = end + run
        else:
            out.append(line[i])
            i += 1
    return "".join(out)


def split_blocks(text):
    """(prose, code): each a list of (line number, text); a code line is of a fenced or an indented
    block. An indented line continues a list item when one is open, as Markdown reads it."""
    prose, code = [], []
    fence = None
    in_list = False
    previous_blank = True
    previous_code = False
    for number, line in enumerate(text.split("\n"), 1):
        if fence:
            if re.match(r"^ {0,3}" + re.escape(fence[0]) + "{" + str(len(fence)) + r",}\s*$", line):
                fence = None
            else:
                code.append((number, line))
            continue
        m = FENCE.match(line)
        if m:
            fence = m.group(1)
            previous_blank, previous_code = False, False
            continue
        blank = not line.strip()
        indented = line.startswith("    ") or line.startswith("\t")
        if not blank and indented and not in_list and (previous_blank or previous_code):
            code.append((number, line))
            previous_code, previous_blank = True, False
            continue
        if blank:
            if previous_code:
                code.append((number, line))
            previous_blank = True
            continue
        if LIST_ITEM.match(line):
            in_list = True
        elif not indented and previous_blank:
            in_list = False
        prose.append((number, line))
        previous_blank, previous_code = False, False
    return prose, code


def plain_heading(text):
    """A heading's text as it reads: links and pictures as their text, markup and tags dropped."""
    text = re.sub(r"!?\[((?:[^\[\]]|\[[^\[\]]*\])*)\]\([^)]*\)", r"\1", text)
    text = re.sub(r"<[^>]+>", "", text)
    return text.replace("`", "").replace("*", "").replace("~", "")


def anchor_of(heading):
    """The anchor the repository host gives a heading of this text (before numbering repeats)."""
    kept = []
    for ch in plain_heading(heading).strip().lower():
        category = unicodedata.category(ch)
        if ch in " -_" or category[0] in "LMN" or category == "Pc":
            kept.append("-" if ch == " " else ch)
    return "".join(kept)


def anchors(text):
    """Every anchor of a Markdown text: its headings', numbered as repeats are, and its HTML ids."""
    found, seen = set(), {}
    prose, _ = split_blocks(text)
    lines = dict(prose)
    for number, line in prose:
        m = HEADING.match(line)
        title = m.group(2) if m else None
        if title is None and SETEXT.match(line) and lines.get(number - 1, "").strip() and \
                not HEADING.match(lines[number - 1]) and not LIST_ITEM.match(lines[number - 1]):
            title = lines[number - 1].strip()
        if title is not None:
            base = anchor_of(title)
            count = seen.get(base, 0)
            seen[base] = count + 1
            found.add(base if count == 0 else "%s-%d" % (base, count))
        for anchor in HTML_ANCHOR.findall(line):
            found.add(anchor)
    return found


def targets(text):
    """(line number, target) of every link of the text outside code."""
    prose, _ = split_blocks(text)
    for number, line in prose:
        plain = code_spans_blanked(line)
        m = REFERENCE.match(plain)
        if m:
            yield number, m.group(1)
            continue
        for m in INLINE_LINK.finditer(plain):
            yield number, m.group(2)
        for target in HTML_TARGET.findall(plain):
            yield number, target


class Checker:
    def __init__(self, root):
        self.root = os.path.realpath(root)
        self.faults = []
        self.anchor_cache = {}

    def anchors_of(self, path):
        if path not in self.anchor_cache:
            with open(path, encoding="utf-8") as f:
                self.anchor_cache[path] = anchors(f.read())
        return self.anchor_cache[path]

    def fault(self, path, number, what):
        self.faults.append("%s:%d: %s" % (os.path.relpath(path, self.root), number, what))

    def check_links(self, path):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for number, target in targets(text):
            target = target.strip("<>")
            if not target or SCHEME.match(target) or target.startswith("//"):
                continue
            file_part, _, anchor = target.partition("#")
            file_part = urllib.parse.unquote(file_part)
            anchor = urllib.parse.unquote(anchor)
            if file_part.startswith("/"):
                linked = os.path.join(self.root, file_part.lstrip("/"))
            elif file_part:
                linked = os.path.join(os.path.dirname(path), file_part)
            else:
                linked = path
            linked = os.path.normpath(linked)
            if os.path.commonpath([os.path.realpath(linked), self.root]) != self.root:
                self.fault(path, number, "the link %s leads out of the repository" % target)
                continue
            if not os.path.exists(linked):
                self.fault(path, number, "the link %s names no file of the tree" % target)
                continue
            if anchor and linked.endswith(".md") and os.path.isfile(linked):
                if anchor not in self.anchors_of(linked):
                    self.fault(path, number, "the link %s names no heading of %s" % (
                        target, os.path.relpath(linked, self.root)))

    def check_scripts(self, path):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        _, code = split_blocks(text)
        for number, line in code:
            for word in SCRIPT_WORD.findall(line):
                word = word[2:] if word.startswith("./") else word
                if word.startswith("build/"):
                    continue
                if not (word.endswith((".sh", ".py")) or word.startswith(("tools/", "tests/"))):
                    continue
                if not os.path.exists(os.path.join(self.root, word)):
                    self.fault(path, number, "the code block runs %s, which is not in the tree" % word)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    checker = Checker(sys.argv[1])
    readme = os.path.join(checker.root, "README.md")
    docs = os.path.join(checker.root, "docs")
    documents = [readme] + sorted(os.path.join(docs, n) for n in os.listdir(docs) if n.endswith(".md"))
    for document in documents:
        checker.check_links(document)
    checker.check_scripts(readme)
    for fault in checker.faults:
        print("FAILED:", fault)
    if checker.faults:
        return 1
    print("passed: the links of %d documents and the README's scripts" % len(documents))
    return 0


if __name__ == "__main__":
    sys.exit(main())
