#!/usr/bin/env python3
"""Checks that every header of the given folders compiles on its own (syntax only).

Headers are checked in chains rather than one translation unit each: a chain includes headers one
after another where each (through its own includes) already includes the one before it, so what
the earlier ones bring is a part of what the later one brings itself, and a missing include still
fails. That leaves one translation unit per chain, about a third of the headers.

With --pch HEADER (the one way into the Win32 headers), that header is precompiled once and given
only to chains whose every header includes it anyway, so it hides no missing include: the others
are chained apart and compiled without it. Half of what a header brings is windows.h.

  check-headers.py --root DIR [--jobs N] [--pch HEADER] FOLDER... -- COMPILER FLAGS...
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def project_includes(root, header):
    """The project headers a header includes, as paths relative to root."""
    with open(os.path.join(root, header), encoding='utf-8', errors='replace') as f:
        text = f.read()
    found = []
    for name in INCLUDE.findall(text):
        for candidate in (name, os.path.normpath(os.path.join(os.path.dirname(header), name))):
            if os.path.isfile(os.path.join(root, candidate)):
                found.append(candidate.replace(os.sep, '/'))
                break
    return found


def closure_of(headers, includes):
    """Every project header each header brings, directly or through others."""
    closure = {}

    def close(h, stack=()):
        if h in closure:
            return closure[h]
        if h in stack:  # an include cycle: no chain through it
            return set()
        seen = set()
        for d in includes.get(h, ()):
            seen.add(d)
            seen |= close(d, stack + (h,))
        closure[h] = seen
        return seen

    for h in headers:
        close(h)
    return closure


def chains_of(headers, closure):
    """A smallest set of chains covering the headers, each header transitively including the one
    before it (a path cover of the include order, by bipartite matching)."""
    wanted = set(headers)
    # after[u]: checked headers that include u, so u may stand right before them.
    after = {u: sorted(v for v in headers if v != u and u in closure[v]) for u in headers}
    match_next, match_prev = {}, {}

    def augment(u, visited):
        for v in after[u]:
            if v in visited:
                continue
            visited.add(v)
            if v not in match_prev or augment(match_prev[v], visited):
                match_next[u] = v
                match_prev[v] = u
                return True
        return False

    for u in sorted(headers, key=lambda h: len(closure[h])):
        augment(u, set())
    chains = []
    for h in sorted(wanted):
        if h in match_prev:
            continue
        chain = [h]
        while chain[-1] in match_next:
            chain.append(match_next[chain[-1]])
        chains.append(chain)
    return chains


def main():
    args = sys.argv[1:]
    if '--' not in args:
        sys.exit('usage: check-headers.py --root DIR [--jobs N] FOLDER... -- COMPILER FLAGS...')
    split = args.index('--')
    parser = argparse.ArgumentParser()
    parser.add_argument('--root', required=True)
    parser.add_argument('--jobs', type=int, default=2)
    parser.add_argument('--pch')
    parser.add_argument('folders', nargs='+')
    opts = parser.parse_args(args[:split])
    compiler = args[split + 1:]
    root = os.path.abspath(opts.root)

    headers = []
    for folder in opts.folders:
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            for name in files:
                if name.endswith('.h'):
                    headers.append(os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, '/'))
    headers.sort()
    includes = {}
    pending = list(headers)
    while pending:
        h = pending.pop()
        if h in includes:
            continue
        includes[h] = project_includes(root, h)
        pending.extend(includes[h])
    closure = closure_of(headers, includes)
    pch = opts.pch
    if pch and pch not in includes:
        sys.exit('check-headers.py: %s is not a header of the checked folders' % pch)
    with_pch = [h for h in headers if pch and (h == pch or pch in closure[h])]
    without_pch = [h for h in headers if h not in with_pch]
    chains = [(c, False) for c in chains_of(without_pch, closure)]
    chains += [(c, True) for c in chains_of(with_pch, closure)]
    # The heaviest first, so that the check does not end on one long chain compiling alone.
    chains.sort(key=lambda c: -len(closure[c[0][-1]]))

    with tempfile.TemporaryDirectory() as tmp:
        pch_flags = []
        if with_pch:
            stub = os.path.join(tmp, 'pch.h')
            with open(stub, 'w') as f:
                f.write('#include "%s"\n' % pch)
            run = subprocess.run(compiler + ['-I', root, '-x', 'c++-header', stub, '-o', stub + '.gch'],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            if run.returncode != 0:
                print('FAILED: precompiling %s' % pch)
                print(run.stdout)
                return 1
            pch_flags = ['-Winvalid-pch', '-include', stub]

        def compile_chain(index):
            chain, use_pch = chains[index]
            source = os.path.join(tmp, 'chain%d.cpp' % index)
            with open(source, 'w') as f:
                f.writelines('#include "%s"\n' % h for h in chain)
            run = subprocess.run(compiler + ['-fsyntax-only', '-I', root]
                                 + (pch_flags if use_pch else []) + [source],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            return index, run.returncode, run.stdout

        failed = 0
        with ThreadPoolExecutor(max_workers=max(1, opts.jobs)) as pool:
            for index, rc, output in pool.map(compile_chain, range(len(chains))):
                if rc != 0:
                    failed += 1
                    print('FAILED: %s' % ' <- '.join(reversed(chains[index][0])))
                    print(output)
    print('%d headers in %d translation units; %d failed' % (len(headers), len(chains), failed))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
