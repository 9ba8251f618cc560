#!/usr/bin/env python3
"""Tests of cmake/QalSyntaxCheck.cmake, the syntax-only compile that the build runs and a test reads
back (headers_after_windows_h): the test passes on the build's stamp only while what the compile
reads is unchanged by content. A header put back broken under an old file time (cp -p, tar, rsync
-t) fails the test and the build's own run alike; a sound one passes the build, whose stamp the test
then takes without a compile; another command is compiled again.

  syntax-check-test.py SOURCE_DIR CMAKE -- COMPILER FLAGS...
"""
import os
import subprocess
import sys
import tempfile

source_dir, cmake = sys.argv[1], sys.argv[2]
compiler = sys.argv[sys.argv.index('--') + 1:]
script = os.path.join(source_dir, 'cmake', 'QalSyntaxCheck.cmake')
failures = []

SOUND = '#pragma once\nstruct Fine { int v; };\n'
BROKEN = '#pragma once\nstruct Fine { Nop v; };\n'  # the same size


def run(mode, stamp, root, extra=()):
    command = compiler + list(extra) + ['-I', root, '-x', 'c++', os.path.join(root, 'check.cc')]
    done = subprocess.run([cmake, '-D', 'MODE=' + mode, '-D', 'STAMP=' + stamp, '-P', script, '--'] + command,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return done.returncode, done.stdout


def put(path, text, times=None):
    with open(path, 'w') as f:
        f.write(text)
    if times:
        os.utime(path, ns=times)


with tempfile.TemporaryDirectory() as root:
    header = os.path.join(root, 'fixture.h')
    stamp = os.path.join(root, 'check.passed')
    put(os.path.join(root, 'check.cc'), '#include "fixture.h"\nFine f;\n')
    put(header, SOUND)
    old = (os.stat(header).st_atime_ns - 10**12, os.stat(header).st_mtime_ns - 10**12)  # some 17 minutes back
    os.utime(header, ns=old)

    rc, out = run('build', stamp, root)
    if rc != 0 or not os.path.exists(stamp):
        failures.append('the build did not pass a sound header:\n' + out)
    rc, out = run('test', stamp, root)
    if rc != 0 or 'Passed in the build' not in out:
        failures.append('the test did not take the build\'s stamp over the same text:\n' + out)

    # Broken, and dated before the stamp as cp -p or an unpacked archive leave it.
    put(header, BROKEN, old)
    rc, out = run('test', stamp, root)
    if rc == 0:
        failures.append('the test passed a broken header with an old file time:\n' + out)
    rc, out = run('build', stamp, root)
    if rc == 0 or os.path.exists(stamp):
        failures.append('the build passed a broken header with an old file time, or kept its stamp:\n' + out)
    rc, out = run('test', stamp, root)
    if rc == 0:
        failures.append('the test passed a broken header after the build failed on it:\n' + out)

    # Sound again, under the same old time: the build passes and the test takes its stamp.
    put(header, SOUND, old)
    rc, out = run('build', stamp, root)
    if rc != 0:
        failures.append('the build failed the sound header put back:\n' + out)
    rc, out = run('test', stamp, root)
    if rc != 0 or 'Passed in the build' not in out:
        failures.append('the test did not take the build\'s stamp after the header was put back:\n' + out)

    # Another command: compiled again, not taken from the stamp.
    rc, out = run('test', stamp, root, ['-DQAL_OTHER_COMMAND'])
    if rc != 0 or 'Passed, compiled now' not in out:
        failures.append('another command was not compiled again:\n' + out)

for f in failures:
    print('FAILED: %s' % f)
print('%d failures' % len(failures))
sys.exit(1 if failures else 0)
