#!/usr/bin/env python3
"""The commands of docs/using-the-libraries.md, run as written from the folders it names.

  docs-commands-test.py [--full] SOURCE_DIR BUILD_DIR

The document's shell blocks are read from it (a command continued with "\\" is one command), and
each runs through bash in a folder laid out as the document says: the folder that holds `qal`
(this repository), a program's folder with `third_party/qal` and the document's CMakeLists.txt,
and a program's folder over the installed copy. The one change made to a command is the install
prefix: `/opt/qal` becomes a folder of the test's own. The programs (`shop`) are a few lines that
start the libraries and end; they run in the build tree's Wine prefixes (QAL_BUILD_DIR).

Without --full, what builds nothing runs: every configure command as written, each build command
as written with Ninja's dry run (its targets are there, nothing is compiled), and the program over
an installed copy is configured over BUILD_DIR's own tree installed. Then the add_subdirectory
program's tree is configured in every build type, unity and file by file: in Debug (the first)
kvlib's compile command assembles an object of more sections than a plain COFF object takes (an
unoptimised unity batch of kvlib holds some 35,000), and every library's compile command of every
configuration passes the assembler the options that let it.

With --full every command runs: the libraries built in Release and installed, both programs built
and run (the one on a screen under Xvfb when the machine has it), and the add_subdirectory program
built and run in each of the four build types: many times the whole tree's compile.
"""
import json
import os
import shlex
import shutil
import subprocess
import sys

BUILD_TYPES = ["Debug", "RelWithDebInfo", "MinSizeRel", "Release"]

# A program of the family's three libraries: it starts them, keeps an order in a table and ends.
SHOP_MAIN = r"""#include <windows.h>

#include "framework/Forms.h"
#include "htmllabel/GdipObjects.h"
#include "htmllabel/MarkupLabel.h"
#include "kvlib/axisgrid/DBAxisGridsKv.h"
#include "kvlib/dbgrid/DBGridKv.h"
#include "kvlib/memtable/MemTableKv.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  InitializeGdipObjects();
  FrameworkStartup();
  DBAxisGridsKvStartup();
  DBGridKvStartup();
  int Result = 1;
  {
    TMemTableKv Orders(nullptr);
    Orders.GetFieldDefs()->Add(L"Customer", ftWideString, 40);
    Orders.CreateDataSet();
    Orders.AppendRecord({L"Şule Işık"});
    TMarkupLabel Label(nullptr);
    Label.GetHTMLText()->Add(L"<b>" + Orders.FieldByName(L"Customer")->GetAsString() + L"</b>");
    if (Orders.GetRecordCount() == 1 && Label.GetHTMLText()->GetStrings(0) == L"<b>Şule Işık</b>") Result = 0;
  }
  Application->DestroyComponents();
  DBGridKvShutdown();
  DBAxisGridsKvShutdown();
  FrameworkShutdown();
  FinalizeGdipObjects();
  return Result;
}
"""

# Past a plain COFF object's 32,767 sections.
MANY_SECTIONS = 32800


def blocks(doc, language):
    """The document's fenced blocks of the language ("" for a plain block), in order."""
    found, current, inside = [], [], None
    for line in doc.split("\n"):
        if line.startswith("```"):
            if inside is None:
                inside, current = line[3:].strip(), []
            else:
                if inside == language:
                    found.append("\n".join(current) + "\n")
                inside = None
        elif inside is not None:
            current.append(line)
    return found


def commands(block):
    return [c.strip() for c in block.replace("\\\n", " ").split("\n") if c.strip()]


def the_block(found, marker, what):
    chosen = [b for b in found if marker in b]
    if len(chosen) != 1:
        raise SystemExit("FAILED: the document has %d blocks %s (%r)" % (len(chosen), what, marker))
    return chosen[0]


class Run:
    def __init__(self, source, build, work, full):
        self.source, self.build, self.work, self.full = source, build, work, full
        self.failures = []
        self.prefix = os.path.join(work, "opt", "qal")
        self.env = dict(os.environ, QAL_BUILD_DIR=build)
        # A developer's compiler cache would not change what is checked; the document names none.
        for name in ("CMAKE_C_COMPILER_LAUNCHER", "CMAKE_CXX_COMPILER_LAUNCHER"):
            self.env.pop(name, None)

    def sh(self, command, folder, dry_run=False):
        """Runs the document's command in FOLDER; False, noted, when it fails."""
        written = command.replace("/opt/qal", self.prefix)
        if dry_run:
            written += " -- -n"
        run = subprocess.run(["bash", "-c", written], cwd=folder, env=self.env, stdin=subprocess.DEVNULL,
                             capture_output=True, text=True, errors="replace")
        if run.returncode != 0:
            self.failures.append("%s (in %s) ended with %d:\n%s%s" % (
                command, os.path.relpath(folder, self.work), run.returncode, run.stdout[-3000:], run.stderr[-3000:]))
            return False
        return True

    def block(self, block, folder):
        """Every command of the block in FOLDER: without --full, configures, and builds dry."""
        for command in commands(block):
            if command.startswith("cmake -S"):
                ok = self.sh(command, folder)
            elif command.startswith("cmake --build"):
                ok = self.sh(command, folder, dry_run=not self.full)
            elif self.full:
                if "QAL_SCREEN=1" in command and not shutil.which("Xvfb") and not os.environ.get("DISPLAY"):
                    continue
                ok = self.sh(command, folder)
            else:
                continue
            if not ok:
                return False
        return True


def compile_database(tree):
    run = subprocess.run(["ninja", "-C", tree, "-t", "compdb"], capture_output=True, text=True)
    return json.loads(run.stdout) if run.returncode == 0 else []


def library_command(database, library):
    """A compile command of one of the library's own sources or batches, as a list."""
    for entry in database:
        output = entry.get("output", "")
        if "/%s.dir/" % library in "/" + output and "cmake_pch" not in output and output.endswith(".obj"):
            return shlex.split(entry["command"])
    return None


def assembler_options(command):
    return [a for a in command if a.startswith("-Wa,")]


def assembles_many_sections(r, command, tree, label):
    """The compile command, its input an assembly of more sections than a plain COFF object holds."""
    many = os.path.join(r.work, "many-sections.s")
    with open(many, "w") as f:
        f.writelines('\t.section\t.text$p%d,"x"\n\tret\n' % i for i in range(MANY_SECTIONS))
    command = list(command)
    command[command.index("-c") + 1] = many
    command[command.index("-o") + 1] = os.path.join(r.work, "many-sections.obj")
    for flag in ("-MD", "-MMD"):
        if flag in command:
            command.remove(flag)
    for option in ("-MT", "-MF"):
        if option in command:
            at = command.index(option)
            del command[at:at + 2]
    run = subprocess.run(command, cwd=tree, capture_output=True, text=True, errors="replace")
    if run.returncode != 0:
        r.failures.append("%s: kvlib's compile command does not assemble %d sections:\n%s" % (
            label, MANY_SECTIONS, run.stderr[-1500:]))
        return False
    return True


def big_objects(r, tree, label, reference):
    """The libraries' compile commands in the tree's configuration: the first configuration's kvlib
    command assembles an object of more sections than a plain COFF holds, and every library's
    command of every configuration passes the assembler what that one did. The options of the
    first, or None."""
    database = compile_database(tree)
    commands_of = {library: library_command(database, library) for library in ("kvlib", "framework", "htmllabel")}
    for library, command in commands_of.items():
        if not command:
            r.failures.append("%s: no compile command of %s" % (label, library))
            return reference
    if reference is None:
        if not assembles_many_sections(r, commands_of["kvlib"], tree, label):
            return None
        reference = assembler_options(commands_of["kvlib"])
    for library, command in commands_of.items():
        if assembler_options(command) != reference:
            r.failures.append("%s: %s passes the assembler %s, not %s" % (
                label, library, assembler_options(command), reference))
    return reference


def main():
    args = sys.argv[1:]
    full = "--full" in args
    args = [a for a in args if a != "--full"]
    source, build = (os.path.abspath(a) for a in args)
    work = os.path.join(build, "docs-commands")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    r = Run(source, build, work, full)
    doc = open(os.path.join(source, "docs", "using-the-libraries.md"), encoding="utf-8").read()
    shell = blocks(doc, "")
    cmake = blocks(doc, "cmake")
    install = the_block(shell, "cmake -S qal ", "that build the tree to install")
    installed = the_block(shell, "/opt/qal/share/qal/cmake/", "that build a program over the installed copy")
    tree = the_block(shell, "third_party/qal/cmake/", "that build a program with the tree")
    tree_project = the_block(cmake, "add_subdirectory(third_party/qal qal)", "of a project taking the tree")
    installed_project = the_block(cmake, "find_package(Qal", "of a project over the installed copy")

    # The tree installed, from the folder that holds it.
    os.symlink(source, os.path.join(work, "qal"))
    r.block(install, work)

    # A program over the installed copy: the installed tree is the document's (--full) or this
    # build tree's.
    if not full:
        run = subprocess.run(["cmake", "--install", build, "--component", "Qal", "--prefix", r.prefix],
                             capture_output=True, text=True)
        if run.returncode != 0:
            r.failures.append("installing %s: %s" % (build, run.stderr))
    shop = os.path.join(work, "shop-installed")
    os.makedirs(shop)
    open(os.path.join(shop, "CMakeLists.txt"), "w").write(installed_project)
    open(os.path.join(shop, "main.cpp"), "w", encoding="utf-8").write(SHOP_MAIN)
    if os.path.isdir(r.prefix):
        r.block(installed, shop)

    # A program with the tree in its third_party folder, in every build type.
    shop = os.path.join(work, "shop-tree")
    os.makedirs(os.path.join(shop, "third_party"))
    os.symlink(source, os.path.join(shop, "third_party", "qal"))
    open(os.path.join(shop, "CMakeLists.txt"), "w").write(tree_project)
    open(os.path.join(shop, "main.cpp"), "w", encoding="utf-8").write(SHOP_MAIN)
    if r.block(tree, shop):
        binary = os.path.join(shop, "build")
        reference = None
        for build_type in BUILD_TYPES:
            for unity in ("ON", "OFF") if build_type == "Debug" else ("ON",):
                label = "%s%s" % (build_type, "" if unity == "ON" else ", file by file")
                run = subprocess.run(["cmake", "-DCMAKE_BUILD_TYPE=" + build_type, "-DQAL_UNITY=" + unity, binary],
                                     cwd=shop, env=r.env, capture_output=True, text=True)
                if run.returncode != 0:
                    r.failures.append("%s: configuring: %s" % (label, run.stderr[-2000:]))
                    continue
                reference = big_objects(r, binary, label, reference)
                if full and unity == "ON":
                    for command in commands(tree)[1:]:
                        if "QAL_SCREEN=1" not in command:
                            r.sh(command, shop)

    for f in r.failures:
        print("FAILED:", f)
    if not r.failures:
        print("passed")
    return 1 if r.failures else 0


if __name__ == "__main__":
    sys.exit(main())
