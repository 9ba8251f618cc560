#!/usr/bin/env python3
"""Checks that every header of the given folders compiles on its own (syntax only).

Headers are checked in chains rather than one translation unit each: a chain includes headers one
after another where each (through its own includes) already includes the one before it, so what
the earlier ones bring is a part of what the later one brings itself, and a missing include still
fails. That leaves one translation unit per chain, about a third of the headers.

Much of a chain's time goes to what every chain parses again: the standard library and the
framework's core. Each chain is therefore given a precompiled base that its first header brings (and
so every header of the chain brings too): nothing a header misses is hidden. A few bases serve all
chains. With GCC a base holds standard headers only (loading a GCC precompiled header costs about as
much as parsing what it holds beyond the standard library); with clang, whose precompiled headers
load lazily, a base may also be a project header compiled alone, with all it brings and the
templates it instantiates; a chain is then cut where a later header brings a base much heavier
than what the headers before it bring.

With --record FILE, a header (or with --sources, a source) whose key is in FILE is not compiled
again: the key is a digest of the file, every project header it brings, the compiler's command and
version, the system headers' files (names and contents) and this script, so a file is left out only
where every input of its check is byte for byte what a full check saw pass (no file time counts). --write-record checks
every file and writes the keys of those that passed to FILE, for the tree to keep.

Where clang's library lies beside the clang given, the units are parsed in this process rather
than by a compiler run each (see InProcess).

Every part plans all parts, and fails before it compiles anything where together they would not
check each file once, after only what it brings and from a base it brings (plan_faults).

With --pch HEADER (the one way into the Win32 headers), the chains whose every header includes it
are chained apart, and their bases start with it.

With --sources the units are the folders' source files instead, each alone: a library compiled
file by file (or by a build system of one's own) needs every source to include what it uses, which
a unity batch hides. A source's base is made the same way, of what the source itself brings.

  check-headers.py --root DIR [--jobs N] [--pch HEADER] [--sources] [--record FILE [--write-record]]
                   FOLDER... -- COMPILER FLAGS...
"""
import argparse
import collections
import ctypes
import functools
import glob
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
# The standard library's own headers (no ".h"; the Win32 ones have it).
STD_INCLUDE = re.compile(r'^\s*#\s*include\s*<([a-z_]+)>', re.M)
# Rough parse costs of the heavier standard headers, in tenths of a second; others count 1.
STD_WEIGHT = {'memory': 10, 'functional': 5, 'mutex': 5, 'atomic': 5, 'string': 5, 'vector': 3,
              'algorithm': 3, 'cmath': 3, 'map': 2, 'unordered_map': 2}
# The pch header's (the Win32 headers'), and the bytes of project header that count one.
PCH_WEIGHT = 15
BYTES_PER_WEIGHT = 15000
# A unit's own start (the compiler's, loading its base), in the same tenths.
SPLIT_WEIGHT = 3


def read(root, header):
    with open(os.path.join(root, header), encoding='utf-8', errors='replace') as f:
        return f.read()


def project_includes(root, header):
    """The project headers a header includes, as paths relative to root."""
    text = read(root, header)
    found = []
    for name in INCLUDE.findall(text):
        for candidate in (name, os.path.normpath(os.path.join(os.path.dirname(header), name))):
            if os.path.isfile(os.path.join(root, candidate)):
                found.append(candidate.replace(os.sep, '/'))
                break
    return found


def closure_of(headers, includes):
    """Every project header each header brings, directly or through others (through an include
    cycle too: a header of a cycle brings the others)."""
    closure = {}
    for h in includes:
        seen, pending = set(), list(includes[h])
        while pending:
            d = pending.pop()
            if d not in seen:
                seen.add(d)
                pending.extend(includes.get(d, ()))
        seen.discard(h)
        closure[h] = seen
    return closure


def chains_of(headers, closure):
    """A smallest set of chains covering the headers, each header transitively including the one
    before it (a path cover of the include order, by bipartite matching)."""
    wanted = set(headers)
    # after[u]: checked headers that include u, so u may stand right before them; not the headers
    # of an include cycle with u, which would chain round it.
    after = {u: sorted(v for v in headers if u in closure[v] and v not in closure[u]) for u in headers}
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


def choose_bases(chains, brings, weight, pch=None, projects=None, unit_share=1):
    """The units to compile, each a run of a chain's headers with its base: a tuple of headers to
    precompile, one after another, and what that base brings. A base is either the pch header, then
    standard headers; or one project header of projects (a map of each to all it brings, itself
    included), compiled alone. A unit's base is brought by its first header. A chain is split where
    a later header brings a project base that outweighs what the run before it brings. The empty tuple is
    no base. unit_share: what a unit's parse costs against the same parse precompiling a base."""
    extra = frozenset([pch]) if pch else frozenset()
    projects = projects or {}
    brought = {h: brings(h) | extra for c in chains for h in c}
    whole = {h: weight(brought[h] | {h}) for h in brought}  # a unit ending at h parses this
    firsts = [frozenset(x for x in brought[c[0]] if '.' not in x) for c in chains]
    candidates = {}
    for a in firsts:
        for b in firsts:
            if a & b:
                candidates[((pch,) if pch else ()) + tuple(sorted(a & b))] = (a & b) | extra
    for header, content in projects.items():
        if any(header in brought[h] for h in brought):
            candidates[(header,)] = content
    weights = {base: weight(content) for base, content in candidates.items()}
    units = [(list(c), ((), frozenset()), 0) for c in chains]  # headers, base, its weight

    def usable(base, h):
        return base[0] in brought[h] if len(base) == 1 and '.' in base[0] else candidates[base] <= brought[h]

    def gain(unit, base):  # where the unit would start from the base, and what that saves
        headers, _, best = unit
        for j, h in enumerate(headers if len(base) == 1 and base[0] in projects else headers[:1]):
            if usable(base, h):
                return j, weights[base] - (whole[headers[j - 1]] + SPLIT_WEIGHT if j else best)
        return 0, 0

    while candidates:
        # What the units no longer parse, less what the base costs to precompile and write.
        def net(base):
            return sum(max(0, gain(u, base)[1]) for u in units) * unit_share - weights[base] - 20
        pick = max(candidates, key=lambda base: (net(base), base))
        if net(pick) <= 0:
            break
        changed = []
        for unit in units:
            j, saved = gain(unit, pick)
            if saved <= 0:
                changed.append(unit)
            elif j:
                changed += [(unit[0][:j], unit[1], unit[2]), (unit[0][j:], (pick, candidates[pick]), weights[pick])]
            else:
                changed.append((unit[0], (pick, candidates[pick]), weights[pick]))
        units = changed
        del candidates[pick]
    return [(headers, base) for headers, base, _ in units]


def parts_of(chains, bases, costs, parts):
    """The chains of each of parts (and their bases), of about equal cost, each base's
    chains kept in one part where they weigh no more than a part, so that few parts precompile the
    same base; the heaviest chain first, so that a part does not end on one long chain compiling
    alone."""
    share = sum(costs) / parts
    pieces = []
    for base in sorted(set(bases)):
        members = sorted((i for i in range(len(chains)) if bases[i] == base), key=lambda i: (-costs[i], chains[i][0]))
        split = [[] for _ in range(max(1, round(sum(costs[i] for i in members) / share)))]
        for i in members:
            min(split, key=lambda piece: sum(costs[j] for j in piece)).append(i)
        pieces += split
    load = [0] * parts
    taken = [[] for _ in range(parts)]
    for piece in sorted(pieces, key=lambda piece: (-sum(costs[i] for i in piece), piece)):
        least = load.index(min(load))
        load[least] += sum(costs[i] for i in piece)
        taken[least] += piece
    for mine in taken:
        mine.sort(key=lambda i: -costs[i])
    return [([chains[i] for i in mine], [bases[i] for i in mine]) for mine in taken]


@functools.lru_cache(maxsize=None)
def toolchain_digest(compiler):
    """A digest of what a unit's check depends on beyond the project's files: this script, the
    compiler's command and version, and every file of the include folders it searches, by name and
    content (never by its time: a file put back with an old time by cp -p, tar or rsync -t changed
    as much as any; reading them all costs less than one unit's compile)."""
    digest = hashlib.sha256()
    with open(os.path.abspath(__file__), 'rb') as f:
        digest.update(f.read())
    compiler = list(compiler)
    digest.update('\0'.join(compiler).encode())
    run = subprocess.run(compiler[:1] + ['--version'], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    digest.update(run.stdout)
    # The folders as the compiler lists them, its own and the system's among them.
    run = subprocess.run(compiler + ['-E', '-v', '-x', 'c++', os.devnull], stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True)
    listed = re.search(r'#include <\.\.\.> search starts here:\n(.*?)End of search list', run.stderr, re.S)
    folders = [line.strip() for line in listed.group(1).splitlines() if line.strip()] if listed else []
    if not folders:
        sys.exit('check-headers.py: %s did not list its include folders' % compiler[0])
    for folder in folders:
        digest.update(('\0folder %s\0' % folder).encode())
        for dirpath, dirs, files in sorted(os.walk(folder)):
            dirs.sort()
            for name in sorted(files):
                try:
                    with open(os.path.join(dirpath, name), 'rb') as f:
                        content = f.read()
                except OSError:
                    continue
                digest.update(b'%s\0%d\0' % (os.path.join(dirpath, name).encode(), len(content)))
                digest.update(content)
    return digest.hexdigest()


def file_keys(root, files, toolchain):
    """Each file's key: the toolchain's digest and the bytes of the file and of every project header
    it brings, with their paths."""
    includes = includes_of(root, files)
    closure = closure_of(files, includes)
    keys, texts = {}, {}  # each file read once: a core header is in most closures
    for source in files:
        digest = hashlib.sha256(toolchain.encode())
        for path in sorted(closure[source] | {source}):
            if path not in texts:
                with open(os.path.join(root, path), 'rb') as f:
                    texts[path] = f.read()
            text = texts[path]
            digest.update(b'\0%s\0%d\0' % (path.encode(), len(text)))
            digest.update(text)
        keys[source] = digest.hexdigest()
    return keys


def read_record(path):
    """The keys of a record (a missing file is an empty record)."""
    try:
        with open(path, encoding='utf-8') as f:
            return {line.split()[0] for line in f if line.strip() and not line.startswith('#')}
    except FileNotFoundError:
        return set()


def write_record(path, keys, passed):
    with open(path, 'w', encoding='utf-8') as f:
        f.write('# Files that passed tools/check-headers.py, by the key of all their check read; written\n'
                '# by its --write-record (cmake --build build --target record_compile_alone).\n')
        f.writelines('%s %s\n' % (keys[s], s) for s in sorted(passed))


class InProcess:
    """clang's own library, beside the clang given, parsing units inside this process: a clang
    process per unit spends some 0.3 s of processor time loading itself, and the library parses a
    unit in about half the processor time of the compiler run. It answers only whether a unit
    compiles; a failed unit is compiled again by the compiler itself, whose output names the fault.
    Units parse side by side on threads (ctypes lets go of the interpreter during a call)."""

    @staticmethod
    def beside(compiler):
        found = shutil.which(compiler)
        if not found:
            return None
        lib = os.path.join(os.path.dirname(os.path.realpath(found)), '..', 'lib')
        for name in sorted(glob.glob(os.path.join(lib, 'libclang.so*')) + glob.glob(os.path.join(lib, 'libclang-*.so*'))):
            try:
                return InProcess(ctypes.CDLL(name))
            except (OSError, AttributeError):
                continue
        return None

    def __init__(self, lib):
        p = ctypes.c_void_p
        lib.clang_createIndex.restype, lib.clang_createIndex.argtypes = p, [ctypes.c_int, ctypes.c_int]
        lib.clang_disposeIndex.argtypes = [p]
        lib.clang_parseTranslationUnit2.restype = ctypes.c_int
        lib.clang_parseTranslationUnit2.argtypes = [p, ctypes.c_char_p, ctypes.POINTER(ctypes.c_char_p), ctypes.c_int,
                                                    p, ctypes.c_uint, ctypes.c_uint, ctypes.POINTER(p)]
        lib.clang_getNumDiagnostics.restype, lib.clang_getNumDiagnostics.argtypes = ctypes.c_uint, [p]
        lib.clang_getDiagnostic.restype, lib.clang_getDiagnostic.argtypes = p, [p, ctypes.c_uint]
        lib.clang_getDiagnosticSeverity.restype, lib.clang_getDiagnosticSeverity.argtypes = ctypes.c_int, [p]
        lib.clang_disposeDiagnostic.argtypes = [p]
        lib.clang_disposeTranslationUnit.argtypes = [p]
        self.lib = lib

    def compiles(self, flags, source):
        """Whether the source parses without an error, with the compiler's flags (all but its
        name); a crash of the library counts as an error."""
        lib = self.lib
        index = lib.clang_createIndex(0, 0)
        try:
            args = [a.encode() for a in flags]
            unit = ctypes.c_void_p()
            if lib.clang_parseTranslationUnit2(index, source.encode(), (ctypes.c_char_p * len(args))(*args), len(args),
                                               None, 0, 0, ctypes.byref(unit)) != 0:
                return False
            try:
                for i in range(lib.clang_getNumDiagnostics(unit)):
                    diagnostic = lib.clang_getDiagnostic(unit, i)
                    severity = lib.clang_getDiagnosticSeverity(diagnostic)
                    lib.clang_disposeDiagnostic(diagnostic)
                    if severity >= 3:  # an error or a fatal one
                        return False
                return True
            finally:
                lib.clang_disposeTranslationUnit(unit)
        finally:
            lib.clang_disposeIndex(index)


class Plan:
    """What one part compiles: chains of headers (each with whether it starts from the pch header)
    and the base of each (a tuple of headers to precompile, empty for none), and what the check
    saw: the headers, the project headers each brings, the standard headers each includes."""


def plan_faults(plans, pch=None):
    """What would make the parts' plans check less than they seem to: a header (or source) of the
    folders that no part checks, or that two check; a header of a chain that does not bring every
    header before it, whose missing include the earlier ones would hide; a base that its chain's
    first header does not bring. Empty for a sound plan. The headers left out as recorded passed
    are not the plan's to check."""
    faults = []
    seen = collections.Counter()
    for p in plans:
        for (chain, _), base in zip(p.chains, p.bases):
            seen.update(chain)
            where = ' <- '.join(reversed(chain))
            for i, h in enumerate(chain):
                if not set(chain[:i]) <= p.closure[h]:
                    faults.append('chain %s: %s does not bring what precedes it' % (where, h))
            first = chain[0]
            std = p.std[first].union(*(p.std[d] for d in p.closure[first]))
            # The pch header may be the first itself: the base compiles it alone, first.
            if not (set(h for h in base if '.' not in h) <= std
                    and all(b in p.closure[first] or b == pch for b in base if '.' in b)):
                faults.append('chain %s: its base %s is not brought by %s' % (where, ', '.join(base), first))
    faults += ['%s is checked by no part' % h for h in plans[0].headers if not seen[h]]
    faults += ['%s is checked %d times' % (h, n) for h, n in sorted(seen.items()) if n > 1]
    faults += ['%s is not a file of the checked folders' % h for h in sorted(set(seen) - set(plans[0].headers))]
    return faults


def plan(root, folders, pch=None, part=1, parts=1, project_bases=False, unit_share=1, sources=False, skip=()):
    return plan_parts(root, folders, pch, parts, project_bases, unit_share, sources, skip)[part - 1]


def files_of(root, folders, suffix):
    found = []
    for folder in folders:
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            for name in files:
                if name.endswith(suffix):
                    found.append(os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, '/'))
    return sorted(found)


def includes_of(root, files):
    """The project headers each file includes, of the files and of every header they bring."""
    includes = {}
    pending = list(files)
    while pending:
        h = pending.pop()
        if h in includes:
            continue
        includes[h] = project_includes(root, h)
        pending.extend(includes[h])
    return includes


def plan_parts(root, folders, pch=None, parts=1, project_bases=False, unit_share=1, sources=False, skip=()):
    """The plan of each part; with sources, of the folders' source files, a unit each; the files in
    skip are left out."""
    headers = [h for h in files_of(root, folders, '.cpp' if sources else '.h') if h not in skip]
    includes = includes_of(root, headers)
    closure = closure_of(headers, includes)
    if pch and not skip and pch not in includes:
        raise ValueError('%s is not a header of the checked folders' % pch)
    with_pch = [h for h in headers if pch and (h == pch or pch in closure[h])]
    without_pch = [h for h in headers if h not in with_pch]
    if sources:  # a source includes no other: each is a chain of its own
        chains = [([h], h in with_pch) for h in headers]
    else:
        chains = [(c, False) for c in chains_of(without_pch, closure)]
        chains += [(c, True) for c in chains_of(with_pch, closure)]

    std = {h: set(STD_INCLUDE.findall(read(root, h))) for h in includes}
    sizes = {h: os.path.getsize(os.path.join(root, h)) for h in includes}

    def brings(h):  # the standard and project headers h brings, itself left out
        return frozenset(closure[h]).union(*(std[d] for d in closure[h] | {h}))

    def weight(content):
        return sum(PCH_WEIGHT if h == pch else sizes[h] / BYTES_PER_WEIGHT if '.' in h
                   else STD_WEIGHT.get(h, 1) for h in sorted(content))

    projects = None
    if project_bases:
        projects = {h: brings(h) | {h} for h in includes if h in closure and h.endswith('.h')}
    units = []
    for use_pch in (False, True):
        units += [((c, use_pch), base) for c, base in
                  choose_bases([c for c, u in chains if u == use_pch], brings, weight,
                               pch if use_pch else None, projects, unit_share)]

    def cost(unit):  # roughly what the unit parses beyond its base
        (headers, _), (_, content) = unit
        return weight(brings(headers[-1]).union(headers) - content) + SPLIT_WEIGHT
    plans = []
    for chains, chosen in parts_of([c for c, _ in units], [b for _, b in units], [cost(u) for u in units], parts):
        found = Plan()
        found.chains, found.bases = chains, [b for b, _ in chosen]
        found.headers, found.closure, found.std = headers, closure, std
        plans.append(found)
    return plans


def main():
    args = sys.argv[1:]
    if '--' not in args:
        sys.exit('usage: check-headers.py --root DIR [--jobs N] FOLDER... -- COMPILER FLAGS...')
    split = args.index('--')
    parser = argparse.ArgumentParser()
    parser.add_argument('--root', required=True)
    parser.add_argument('--jobs', type=int, default=2)
    parser.add_argument('--pch')
    parser.add_argument('--part', default='1/1', help='K/N: the K-th of N parts of about equal cost')
    parser.add_argument('--sources', action='store_true', help='check the source files instead, each alone')
    parser.add_argument('--record', help='leave out the files whose key this file holds')
    parser.add_argument('--write-record', action='store_true',
                        help='check every file and write the keys of those that passed to the --record file')
    parser.add_argument('folders', nargs='+')
    opts = parser.parse_args(args[:split])
    part, parts = (int(x) for x in opts.part.split('/'))
    if not 1 <= part <= parts:
        sys.exit('check-headers.py: no part %s' % opts.part)
    compiler = args[split + 1:]
    root = os.path.abspath(opts.root)
    clang = 'clang' in os.path.basename(compiler[0])
    if opts.write_record and (not opts.record or parts != 1):
        sys.exit('check-headers.py: --write-record needs --record and the whole check (no --part)')
    keys, skip = {}, set()
    if opts.record:
        keys = file_keys(root, files_of(root, opts.folders, '.cpp' if opts.sources else '.h'), toolchain_digest(tuple(compiler)))
        if not opts.write_record:
            recorded = read_record(opts.record)
            skip = {s for s, key in keys.items() if key in recorded}

    in_process = InProcess.beside(compiler[0]) if clang else None
    try:
        # Parsed in process, a unit costs about half its compiler run; bases are still precompiled
        # by the compiler, so fewer of them pay.
        plans = plan_parts(root, opts.folders, opts.pch, parts, project_bases=clang,
                           unit_share=0.5 if in_process else 1, sources=opts.sources, skip=skip)
    except ValueError as e:
        sys.exit('check-headers.py: %s' % e)
    # Every part plans them all: each sees that the parts together check every file once, soundly.
    faults = plan_faults(plans, opts.pch)
    for fault in faults:
        print('PLAN FAULT: %s' % fault)
    if faults:
        return 1
    found = plans[part - 1]
    chains, bases = found.chains, found.bases
    prefixes = sorted(set(b for b in bases if b))

    with tempfile.TemporaryDirectory() as tmp:
        def precompile(index):
            stub = os.path.join(tmp, 'base%d.h' % index)
            with open(stub, 'w') as f:
                f.writelines(('#include "%s"\n' if '.' in h else '#include <%s>\n') % h
                             for h in prefixes[index])
            # Templates instantiated once in the base rather than in every chain.
            instantiate = ['-fpch-instantiate-templates'] if clang else []
            run = subprocess.run(compiler + instantiate + ['-I', root, '-x', 'c++-header', stub, '-o', stub + '.gch'],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            return index, run.returncode, run.stdout

        def compile_chain(index):
            chain, _ = chains[index]
            source = os.path.join(tmp, 'chain%d.cpp' % index)
            with open(source, 'w') as f:
                f.writelines('#include "%s"\n' % h for h in chain)
            base = []
            if bases[index] and bases[index] not in unusable:
                base = ['-Winvalid-pch', '-include',
                        os.path.join(tmp, 'base%d.h' % prefixes.index(bases[index]))]
            flags = ['-I', root] + base
            if in_process and in_process.compiles(compiler[1:] + flags, source):
                return index, 0, ''
            run = subprocess.run(compiler + ['-fsyntax-only'] + flags + [source],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            return index, run.returncode, run.stdout

        failed, failed_units = [], 0
        unusable = set()
        with ThreadPoolExecutor(max_workers=max(1, opts.jobs)) as pool:
            for index, rc, output in pool.map(precompile, range(len(prefixes))):
                if rc != 0:
                    # A project header's fault: its own chain names it, and the chains on this base
                    # are checked without one.
                    print('base %s did not compile; its chains are checked without it' % ', '.join(prefixes[index]))
                    unusable.add(prefixes[index])
            for index, rc, output in pool.map(compile_chain, range(len(chains))):
                if rc != 0:
                    failed += chains[index][0]
                    failed_units += 1
                    print('FAILED: %s' % ' <- '.join(reversed(chains[index][0])))
                    print(output)
    print('%d %s in %d translation units, %d precompiled bases, %s; %d failed'
          % (sum(len(c) for c, _ in chains), 'sources' if opts.sources else 'headers', len(chains), len(prefixes),
             'parsed in process' if in_process else 'a compiler run each', failed_units))
    if skip:
        print('%d %s passed before with the same files and compiler (%s)'
              % (len(skip), 'sources' if opts.sources else 'headers', opts.record))
    if opts.write_record:
        write_record(opts.record, keys, set(keys) - set(failed))
        print('recorded %d of %d in %s' % (len(set(keys) - set(failed)), len(keys), opts.record))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
