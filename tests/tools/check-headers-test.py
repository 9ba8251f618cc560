#!/usr/bin/env python3
"""Tests of tools/check-headers.py: a header that misses an include fails the check (and with
--sources, a source file); a record leaves out only what is unchanged, judged by content (a system
header changed under its old file time is checked again); a plan checks every header
once, each after only what it brings and from a base it brings, the same in every process, and a
plan that would not fails the check before it compiles anything.

  check-headers-test.py SOURCE_DIR -- COMPILER FLAGS...
"""
import contextlib
import importlib.util
import io
import os
import random
import subprocess
import sys
import tempfile

source_dir = sys.argv[1]
compiler = sys.argv[sys.argv.index('--') + 1:]
spec = importlib.util.spec_from_file_location('check_headers', os.path.join(source_dir, 'tools', 'check-headers.py'))
check = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check)
failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)


# A small library, and headers that miss an include: x.h names a type of y.h without including it;
# m.h uses std::initializer_list without <initializer_list>, which n.h includes: a base of what n.h
# brings would hide it. The lightest standard headers keep each compile short.
SOUND = {
    'lib/base.h': '#pragma once\n#include <cstddef>\nstruct Base { std::size_t span; };\n',
    'lib/a.h': '#pragma once\n#include "base.h"\nstruct A : Base {};\n',
    'lib/b.h': '#pragma once\n#include "a.h"\nstruct B : A { std::size_t more; };\n',
    'lib/c.h': '#pragma once\n#include "lib/b.h"\n#include "base.h"\nstruct C { B b; Base base; };\n',
    'lib/n.h': ('#pragma once\n#include <initializer_list>\n#include "base.h"\n'
                'struct N : Base { std::initializer_list<int> n; };\n'),
    'lib/y.h': '#pragma once\nstruct Y { int v; };\n',
    # An include cycle: each compiles alone, and neither may be lost from the check.
    'lib/p.h': '#pragma once\nstruct P { int v; };\n#include "q.h"\n',
    'lib/q.h': '#pragma once\n#include "p.h"\nstruct Q { P p; };\n',
}
MISSING_STD = {'lib/m.h': '#pragma once\n#include "base.h"\nstruct M : Base { std::initializer_list<int> m; };\n'}
# z.h brings both x.h and y.h (y.h first), so in z.h's own unit x.h would pass; with v.h taking y.h,
# x.h and z.h share a chain, where x.h must come first.
MISSING_PROJECT = {
    'lib/x.h': '#pragma once\n#include "base.h"\nstruct X : Base { Y y; };\n',
    'lib/z.h': '#pragma once\n#include "y.h"\n#include "x.h"\nstruct Z { X x; };\n',
    'lib/v.h': '#pragma once\n#include "y.h"\nstruct V { Y y; };\n',
}
CASES = [  # name, files, the headers the check must name as failed
    ('sound', SOUND, []),
    ('standard include missing', {**SOUND, **MISSING_STD}, ['lib/m.h']),
    ('project include missing', {**SOUND, **MISSING_PROJECT}, ['lib/x.h']),
    ('both missing', {**SOUND, **MISSING_STD, **MISSING_PROJECT}, ['lib/m.h', 'lib/x.h']),
]


def run_check(root, options=()):
    out = io.StringIO()
    argv = sys.argv
    try:
        sys.argv = ['check-headers.py', '--root', root, '--jobs', '2'] + list(options) + ['lib', '--'] + compiler
        with contextlib.redirect_stdout(out):
            rc = check.main()
    finally:
        sys.argv = argv
    return rc, out.getvalue()


# The fixture's standard headers weigh as heavy ones, so that bases are made of them. Where the
# compiler takes project headers into bases (clang), the cases run again with project headers
# weighted so that bases are made of them: a base must hide no missing include either; and once
# more with a compiler run per unit instead of clang's library in process.
clang = 'clang' in os.path.basename(compiler[0])
heavy_std, std_weight = {'cstddef': 50, 'initializer_list': 50}, check.STD_WEIGHT
beside = check.InProcess.beside
weightings = [('', check.BYTES_PER_WEIGHT, beside)]
if clang:
    weightings += [(' (project bases)', 1, beside), (' (a compiler run each)', check.BYTES_PER_WEIGHT, lambda _: None)]
std_based, project_based = [], []
# Without the library, the case of both faults alone: the others add nothing there.
runs = [(c, w) for w in weightings for c in (CASES[-1:] if w[0] == ' (a compiler run each)' else CASES)]
for (name, files, bad), (weighting, bytes_per_weight, in_process) in runs:
    name += weighting
    check.BYTES_PER_WEIGHT, check.STD_WEIGHT, check.InProcess.beside = bytes_per_weight, heavy_std, in_process
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), 'w') as f:
                f.write(text)
        rc, out = run_check(root)
        planned = check.plan(root, ['lib'], project_bases=clang, unit_share=0.5 if 'parsed in process' in out else 1)
    expect(rc == (1 if bad else 0), '%s: exit code %s\n%s' % (name, rc, out))
    # Each faulty header fails its own unit (neither brings the other).
    failed_lines = [line.split()[1:] for line in out.splitlines() if line.startswith('FAILED: ')]
    expect(len(failed_lines) == len(bad) and all(any(h in line for line in failed_lines) for h in bad),
           '%s: failed %s, expected %s\n%s' % (name, failed_lines, bad, out))
    expect('%d headers in' % len(files) in out, '%s: not every header checked\n%s' % (name, out))
    expect(clang == ('parsed in process' in out) or in_process is not beside, '%s: not parsed as planned\n%s' % (name, out))
    std_based += [name for b in planned.bases if b and all('.' not in h for h in b)]
    project_based += [name for b in planned.bases if weighting and len(b) == 1 and '.' in b[0]]
check.BYTES_PER_WEIGHT, check.STD_WEIGHT, check.InProcess.beside = weightings[0][1], std_weight, beside
expect('both missing' in std_based, 'no case checked from a base of standard headers: %s' % std_based)
expect(not clang or 'both missing (project bases)' in project_based,
       'no case checked from a project base: %s' % project_based)


# Sources, each alone: one that uses a type of a header it does not include fails, though another
# source beside it includes that header (a unity batch of the two would compile); the headers are
# not checked again.
SOURCES = {
    'lib/ok.cpp': '#include "c.h"\nC c;\n',
    'lib/uses_y.cpp': '#include "y.h"\nY y;\n',
    'lib/misses_y.cpp': '#include "base.h"\nBase b;\nY y;\n',
}
with tempfile.TemporaryDirectory() as root:
    for path, text in {**SOUND, **SOURCES}.items():
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(root, path), 'w') as f:
            f.write(text)
    rc, out = run_check(root, ['--sources'])
failed_lines = [line for line in out.splitlines() if line.startswith('FAILED: ')]
expect(rc == 1 and failed_lines == ['FAILED: lib/misses_y.cpp'], 'sources: exit code %s, failed %s\n%s' % (rc, failed_lines, out))
expect('3 sources in 3 translation units' in out, 'sources: not each source alone\n%s' % out)

# A record of the files that passed: they are left out while every input of their check stays as
# it was, and checked again once a header they bring, or the compiler's command, changes.
def failed_sources(out):
    return sorted(line.split()[1] for line in out.splitlines() if line.startswith('FAILED: '))


def write_files(root, files):
    for path, text in files.items():
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(root, path), 'w') as f:
            f.write(text)


with tempfile.TemporaryDirectory() as root:
    write_files(root, {**SOUND, **MISSING_STD, **MISSING_PROJECT})
    record = os.path.join(root, 'checked.txt')
    rc, out = run_check(root, ['--record', record, '--write-record'])
    recorded = set(line.split()[1] for line in open(record) if not line.startswith('#'))
    expect(rc == 1 and recorded and not recorded & {'lib/m.h', 'lib/x.h'}, 'headers record: %s\n%s' % (sorted(recorded), out))
    rc, out = run_check(root, ['--record', record])
    failed = [line.split()[1:] for line in out.splitlines() if line.startswith('FAILED: ')]
    expect(rc == 1 and len(failed) == 2 and all(any(h in line for line in failed) for h in ('lib/m.h', 'lib/x.h'))
           and '%d headers passed before' % len(recorded) in out, 'headers record kept: %s\n%s' % (failed, out))
    # A comment more in y.h: y.h and v.h and z.h, which bring it, are checked again.
    with open(os.path.join(root, 'lib/y.h'), 'a') as f:
        f.write('// changed\n')
    rc, out = run_check(root, ['--record', record])
    expect('%d headers passed before' % len(recorded - {'lib/y.h', 'lib/v.h', 'lib/z.h'}) in out, 'headers record, y.h changed\n%s' % out)


with tempfile.TemporaryDirectory() as root:
    for path, text in {**SOUND, **SOURCES}.items():
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(root, path), 'w') as f:
            f.write(text)
    record = os.path.join(root, 'checked.txt')
    rc, out = run_check(root, ['--sources', '--record', record, '--write-record'])
    recorded = sorted(line.split()[1] for line in open(record) if not line.startswith('#'))
    expect(rc == 1 and recorded == ['lib/ok.cpp', 'lib/uses_y.cpp'], 'record: exit code %s, recorded %s\n%s' % (rc, recorded, out))
    rc, out = run_check(root, ['--sources', '--record', record])
    expect(rc == 1 and failed_sources(out) == ['lib/misses_y.cpp'] and '1 sources in 1 translation units' in out,
           'record kept: exit code %s\n%s' % (rc, out))
    compiler.append('-DQAL_OTHER_COMMAND')
    try:
        rc, out = run_check(root, ['--sources', '--record', record])
    finally:
        compiler.pop()
    expect('3 sources in 3 translation units' in out, 'record, another compiler command: not every source checked\n%s' % out)
    # y.h no longer declares Y: uses_y.cpp, recorded as passed, fails again.
    with open(os.path.join(root, 'lib/y.h'), 'w') as f:
        f.write('#pragma once\nstruct W { int v; };\n')
    rc, out = run_check(root, ['--sources', '--record', record])
    expect(rc == 1 and failed_sources(out) == ['lib/misses_y.cpp', 'lib/uses_y.cpp'] and '2 sources in 2' in out,
           'record, a header changed: exit code %s\n%s' % (rc, out))

# A system header changed with its size and file time kept (put back by cp -p, tar or rsync -t): the
# sources that bring it are checked again, and fail where it broke them.
with tempfile.TemporaryDirectory() as root:
    write_files(root, {'lib/uses_sys.cpp': '#include <fixture_sys.h>\nSys s;\n',
                       'sys/fixture_sys.h': '#pragma once\nstruct Sys { int v; };\n'})
    header = os.path.join(root, 'sys', 'fixture_sys.h')
    record = os.path.join(root, 'checked.txt')
    compiler += ['-isystem', os.path.join(root, 'sys')]
    try:
        check.toolchain_digest.cache_clear()
        rc, out = run_check(root, ['--sources', '--record', record, '--write-record'])
        recorded = sorted(line.split()[1] for line in open(record) if not line.startswith('#'))
        expect(rc == 0 and recorded == ['lib/uses_sys.cpp'], 'system header: exit code %s, recorded %s\n%s' % (rc, recorded, out))
        before = os.stat(header)
        with open(header, 'w') as f:
            f.write('#pragma once\nstruct Sys { Nop v; };\n')
        os.utime(header, ns=(before.st_atime_ns, before.st_mtime_ns))
        after = os.stat(header)
        expect(after.st_size == before.st_size and after.st_mtime_ns == before.st_mtime_ns, 'system header: size or time not kept')
        check.toolchain_digest.cache_clear()  # a new process would digest it anew
        rc, out = run_check(root, ['--sources', '--record', record])
        expect(rc == 1 and failed_sources(out) == ['lib/uses_sys.cpp'],
               'a system header changed under its old time was taken as checked: exit code %s\n%s' % (rc, out))
    finally:
        del compiler[-2:]
        check.toolchain_digest.cache_clear()

# Plans over a fixture of a small tree's shape, made from a fixed seed: headers in three folders,
# one of them the way into the system headers (the pch) that many bring, include cycles, includes
# by path and by name, standard headers of every weight and project headers of many sizes (so that
# both kinds of base are chosen). Planning compiles nothing: its size costs little.
PCH = 'core/win.h'
FOLDERS = ['core', 'ui', 'data']


def planning_fixture():
    rng = random.Random(158)
    names = [PCH] + ['%s/h%02d.h' % (FOLDERS[i % 3], i) for i in range(45)]
    std = sorted(check.STD_WEIGHT) + ['cstddef', 'cstdint', 'optional']
    includes = {PCH: []}
    for i, h in enumerate(names[1:], 1):
        includes[h] = rng.sample(names[1:i], min(i - 1, rng.choice((0, 1, 1, 2, 3))))
        if rng.random() < 0.4:
            includes[h].insert(0, PCH)
    for a, b in ((names[5], names[9]), (names[20], names[31])):  # cycles: each brings the other
        includes[a].append(b)
        if a not in includes[b]:
            includes[b].append(a)
    files = {}
    for h in names:
        lines = ['#pragma once']
        lines += ['#include <%s>' % s for s in rng.sample(std, rng.choice((0, 1, 2)))]
        for d in includes[h]:
            same = os.path.dirname(d) == os.path.dirname(h) and rng.random() < 0.5
            lines.append('#include "%s"' % (os.path.basename(d) if same else d))
        lines.append('// ' + 'x' * rng.randrange(60000))
        files[h] = '\n'.join(lines) + '\n'
    return files


def probe_plan(root, seed):
    """The six parts' plans of the fixture, as a process with the given hash order makes them."""
    probe = ('import importlib.util, sys\n'
             'spec = importlib.util.spec_from_file_location("c", sys.argv[1]); c = importlib.util.module_from_spec(spec)\n'
             'spec.loader.exec_module(c)\n'
             'print([(p.chains, p.bases) for p in c.plan_parts(sys.argv[2], %r, %r, 6, True, 0.5)])\n' % (FOLDERS, PCH))
    return subprocess.run([sys.executable, '-c', probe, os.path.join(source_dir, 'tools', 'check-headers.py'), root],
                          env=dict(os.environ, PYTHONHASHSEED=seed), stdout=subprocess.PIPE, text=True, check=True).stdout


with tempfile.TemporaryDirectory() as root:
    files = planning_fixture()
    write_files(root, files)
    # (The plans of g++, of clang, and of clang's library parsing in process.)
    for project_bases, unit_share in ((False, 1), (True, 1), (True, 0.5)):
        name = 'fixture plan (project bases %s, unit share %s)' % (project_bases, unit_share)
        plans = check.plan_parts(root, FOLDERS, PCH, 6, project_bases, unit_share)
        faults = check.plan_faults(plans, PCH)
        expect(not faults, '%s: %s' % (name, faults[:5]))
        checked = sorted(h for p in plans for c, _ in p.chains for h in c)
        expect(checked == sorted(files), '%s: %d headers checked, %d in the folders' % (name, len(checked), len(files)))
        bases = [b for p in plans for b in p.bases if b]
        expect('data/h08.h' in plans[0].closure['ui/h04.h'] and 'ui/h04.h' in plans[0].closure['data/h08.h'],
               '%s: no include cycle' % name)
        expect(any(c for p in plans for (c, uses_pch) in p.chains if uses_pch and len(c) > 1)
               and any(b[0] == PCH for b in bases), '%s: no chain of the pch header from its base' % name)
        expect(not project_bases or any(len(b) == 1 and b[0] != PCH for b in bases),
               '%s: no project header as a base: %s' % (name, bases))
    # Each part runs in a process of its own, with its own hash order: the parts must be planned
    # alike in every process, or a header could fall between two of them.
    plans = set(probe_plan(root, seed) for seed in ('0', '23757', '205894', '4294967295'))
    expect(len(plans) == 1, 'the parts differ with the hash order: %d plans from 4 seeds' % len(plans))

# A planner that loses a header, checks one twice, chains one after a header it does not bring, or
# gives a chain a base its first header does not bring: the check fails, naming it, before it
# compiles anything.
CORRUPTED = [  # what, the function corrupted, how, what the check says
    ('a header lost', 'chains_of', lambda chains: chains[1:], 'is checked by no part'),
    ('a header twice', 'chains_of', lambda chains: chains + chains[:1], 'is checked 2 times'),
    ('a chain reversed', 'chains_of', lambda chains: [c[::-1] for c in chains], 'does not bring what precedes it'),
    ('a base not brought', 'choose_bases', lambda units: [(h, (('lib/y.h',), frozenset())) for h, _ in units],
     'is not brought by'),
]
with tempfile.TemporaryDirectory() as root:
    write_files(root, SOUND)
    for name, function, corrupt, said in CORRUPTED:
        original = getattr(check, function)
        setattr(check, function, lambda *a, original=original, corrupt=corrupt, **k: corrupt(original(*a, **k)))
        try:
            rc, out = run_check(root)
        finally:
            setattr(check, function, original)
        expect(rc == 1 and 'PLAN FAULT: ' in out and said in out and 'translation units' not in out,
               'planner with %s: exit code %s\n%s' % (name, rc, out))

for f in failures:
    print('FAILED: %s' % f)
print('%d failures' % len(failures))
sys.exit(1 if failures else 0)
