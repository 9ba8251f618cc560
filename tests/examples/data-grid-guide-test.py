#!/usr/bin/env python3
"""The data grid guide (docs/data-grid-guide.md) against its program (examples/data-grid-tasks).

  data-grid-guide-test.py snippets GUIDE SOURCE
      every C++ block of the guide is a part of SOURCE between "// [name]" and "// [/name]"
      (so it is compiled with the tree), and every such part is in the guide
  data-grid-guide-test.py tasks EMULATOR EXE FOLDER
      runs EXE --report FOLDER through EMULATOR (under the user locale the environment gives)
      and checks what each task's report says the grid showed, as the guide promises it
"""
import os
import re
import shutil
import subprocess
import sys


def snippets(guide, source):
    text = open(guide, encoding="utf-8").read()
    blocks = re.findall(r"```cpp\n(.*?)```", text, re.S)
    code = open(source, encoding="utf-8").read()
    parts = dict(re.findall(r"^ *// \[([a-z-]+)\]\n(.*?)^ *// \[/\1\]\n", code, re.S | re.M))
    parts = {name: "\n".join(line[len(re.match(r" *", body).group(0)):] for line in body.split("\n"))
             for name, body in parts.items()}
    failures = []
    for block in blocks:
        if block not in parts.values():
            failures.append("a block of the guide is no part of %s:\n%s" % (source, block))
    for name, body in parts.items():
        if body not in blocks:
            failures.append("the part [%s] of %s is not in the guide as it is in the program" % (name, source))
    if not blocks:
        failures.append("the guide has no C++ blocks")
    return failures


# What each task's report must say under the Turkish user: (task, key, expected value).
TURKISH = [
    ("footers", "count", "10000"),
    ("footers", "sum", "497.500,00"),
    ("footers", "sum.after", "498.500,00"),
    ("sort", "order.city", "City"),
    ("sort", "current.first", "yes"),
    ("sort", "order.city.id", "City,ID DESC"),
    ("sort", "cities", "Ankara | Bursa | Çorum | Ilgaz | İzmir"),
    ("sort", "first.ids", "9999 | 9994 | 9989"),
    ("sort", "order.again", "City DESC"),
    ("filter", "izmir", "2000"),
    ("filter", "izmir.cities", "İzmir"),
    ("filter", "izmir.lower.case", "0"),
    ("filter", "izmir.lower", "2000"),
    ("filter", "ilgaz.lower", "Ilgaz"),
    ("filter", "all", "10000"),
    ("filter", "editing", "yes"),
    ("filter", "typed", "2000 Bursa"),
    ("title-filter", "list", "City"),
    ("search", "hits", "11"),
    ("search", "hits.ids", "999 | 9990 | 9991 | 9992 | 9993 | 9994 | 9995 | 9996 | 9997 | 9998 | 9999"),
    ("search", "after.cancel", "10000"),
    ("grouping", "groups", "Ankara 103500 | Bursa 97500 | Çorum 101500 | Ilgaz 99500 | İzmir 95500"),
    ("grouping", "expanded", "yes"),
    ("grouping", "export.lines", "10001"),
    ("grouping", "export.first.ids", "1 | 2 | 3"),
    ("reading", "records", "10000"),
    ("reading", "fifth", "5,25 06.01.2024"),
    ("reading", "ankara", "Ankara 103500"),
    ("reading", "upper.name", "none found"),
    ("reading", "upper.error", "Field 'CITY' not found"),
    ("layout", "width", "211"),
    ("layout", "first.column", "Amount"),
    ("layout", "registry.width", "177"),
    ("layout", "keys", "Grid.Amount .Amount"),
    ("export", "count.after.import", "10000"),
    ("export", "round.trip", "10000 / Şule Işık | İlker / 1,5 | 2,5 / 01.02.2024 | 02.02.2024"),
    ("export", "imported", "Şule Işık | İlker | Müşteri 3 / 1,5 | 2,5 | 3,25 / 01.02.2024 | 02.02.2024"),
    ("detail-panel", "open", "yes"),
    ("detail-panel", "shows", "Müşteri 5"),
    ("detail-panel", "follows", "Müşteri 6"),
    ("lookup", "first", "Bursa"),
    ("lookup", "fifth", "İzmir"),
    ("lookup", "state", "edit"),
    ("lookup", "picked", "Ankara"),
    ("date-cell", "calendar", "TPopupDateTimeCalendarFormKv"),
    ("date-cell", "dropped", "yes"),
    ("selection", "clipboard",
     "ID|Customer|City|Amount|Day / 1|Müşteri 1|Bursa|1,25|02.01.2024 / 2|Müşteri 2|Ilgaz|2,25|03.01.2024"),
]


def run_report(emulator, exe, folder):
    """Runs EXE --report FOLDER (emptied first) through EMULATOR; the failures of the run."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    windows = "Z:" + os.path.abspath(folder).replace("/", "\\")
    run = subprocess.run([emulator, exe, "--report", windows], stdin=subprocess.DEVNULL,
                         capture_output=True, text=True, timeout=240)
    return [] if run.returncode == 0 else ["the program ended with %d: %s" % (run.returncode, run.stderr)]


def verdict(failures):
    for f in failures:
        print("FAILED:", f)
    if not failures:
        print("passed")
    return 1 if failures else 0


def tasks(emulator, exe, folder):
    failures = run_report(emulator, exe, folder)
    reports = {}
    for task in {t for t, _, _ in TURKISH}:
        try:
            lines = open(os.path.join(folder, task + ".txt"), encoding="utf-8-sig").read().splitlines()
        except FileNotFoundError:
            failures.append("no report of the task %s" % task)
            continue
        reports[task] = dict(line.split("=", 1) for line in lines if "=" in line)
        if "error" in reports[task]:
            failures.append("%s: %s" % (task, reports[task]["error"]))
    for task, key, expected in TURKISH:
        got = reports.get(task, {}).get(key)
        if task in reports and got != expected:
            failures.append("%s: %s is %r, not %r" % (task, key, got, expected))
    # The exported files: CSV in the Turkish ANSI code page with the grid's texts (in UTF-8 once
    # the amounts show the currency), and an XML spreadsheet with typed numbers.
    try:
        csv = open(os.path.join(folder, "sales.csv"), "rb").read().decode("cp1254").split("\r\n")
        if csv[:2] != ['"ID";"Customer";"City";"Amount";"Day"', '"1";"Müşteri 1";"Bursa";"1,25";"02.01.2024"']:
            failures.append("the CSV file begins %r" % csv[:2])
        if len(csv) != 10001:
            failures.append("the CSV file has %d lines, not 10,001" % len(csv))
        # The amounts shown as money: the sign ₺ is in no ANSI code page, so UTF-8 with its mark.
        money = open(os.path.join(folder, "money.csv"), "rb").read()
        if not money.startswith(b"\xef\xbb\xbf"):
            failures.append("the CSV file of money does not begin with UTF-8's byte-order mark")
        money = money[3:].decode("utf-8", "replace").split("\r\n")
        if money[1:2] != ['"1";"Müşteri 1";"Bursa";"₺1,25";"02.01.2024"']:
            failures.append("the CSV file of money begins %r" % money[:2])
        xml = open(os.path.join(folder, "sales.xml"), encoding="utf-8").read()
        if "<Workbook" not in xml or '<Data ss:Type="Number">1.25</Data>' not in xml or "Müşteri 10000" not in xml:
            failures.append("the XML spreadsheet lacks its workbook, a typed number or the last record")
    except (FileNotFoundError, UnicodeDecodeError) as e:
        failures.append("the exported files: %s" % e)
    return failures


def main():
    if sys.argv[1] == "snippets":
        failures = snippets(sys.argv[2], sys.argv[3])
    else:
        failures = tasks(*sys.argv[2:5])
    return verdict(failures)


if __name__ == "__main__":
    sys.exit(main())
