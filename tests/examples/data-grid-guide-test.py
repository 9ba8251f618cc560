#!/usr/bin/env python3
"""The data grid guide (docs/data-grid-guide.md) against its program (examples/data-grid-tasks).

  data-grid-guide-test.py snippets GUIDE SOURCE
      every C++ block of the guide is a part of SOURCE between "// [name]" and "// [/name]"
      (so it is compiled with the tree), and every such part is in the guide
  data-grid-guide-test.py tasks EMULATOR EXE FOLDER
      runs EXE --report FOLDER through EMULATOR (under the user locale the environment gives:
      QAL_LOCALE=tr_TR a Turkish user, none an English one) and checks what each task's report
      says the grid showed, as the guide promises it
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
    # From code: the markers sort only with dghAutoSortMarking.
    ("sort", "code.without.option", "City DESC"),
    ("sort", "code", "City"),
    ("filter", "izmir", "2000"),
    ("filter", "izmir.cities", "İzmir"),
    ("filter", "izmir.lower.case", "0"),
    ("filter", "izmir.lower", "2000"),
    ("filter", "ilgaz.lower", "Ilgaz"),
    ("filter", "ilgaz.dotted", ""),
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
    ("layout", "grouping", "active, 5 groups, the first Ankara"),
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
    # Memo fields: "(WIDEMEMO)" unless the grid draws their text; then whole through the text
    # formats, line breaks too; a grid that does not names the column once.
    ("memo", "cell.plain", "(WIDEMEMO)"),
    ("memo", "cell.text", 'Çam balı/"Yayla" üretimi/Son kullanma: 2025'),
    ("memo", "round.trip", '2 / Çam balı/"Yayla" üretimi/Son kullanma: 2025'),
    ("memo", "round.trip.whole", "yes"),
    ("memo", "plain.notes",
     "'Notes' sütununa yazılamıyor: dosyanın bu sütundaki değerleri alınmadı (satır 1) | "),
    ("memo", "plain.stored", "2 / Ilgaz Balı / no notes"),
    # A CSV read as text, the program answering: no empty record, the lines left out said.
    ("memo", "csv.added", "0"),
    ("memo", "csv.notes", "3: '\"1\";\"Müşteri 1\"' metni 'ID' sütununun bir değeri değil | "
     "2 satırın hiçbir değeri alınmadı: bu satırlar kayıt olarak eklenmedi (ilki satır 1)"),
    ("selection", "clipboard",
     "ID|Customer|City|Amount|Day / 1|Müşteri 1|Bursa|1,25|02.01.2024 / 2|Müşteri 2|Ilgaz|2,25|03.01.2024"),
    # A tree: the records under their parents, depth first, with their levels; a closed node's
    # records leave the rows; a new record goes under its parent; a loop is refused; a deleted
    # parent's records move to the top.
    ("tree", "rows", "İçecekler 1 | Çay 2 | Ayran 2 | Tatlılar 1 | Künefe 2 | Sütlaç 2"),
    ("tree", "collapsed", "İçecekler 1 | Tatlılar 1 | Künefe 2 | Sütlaç 2 / 4"),
    ("tree", "added", "İçecekler 1 | Çay 2 | Ayran 2 | Salep 2 | Tatlılar 1 | Künefe 2 | Sütlaç 2"),
    ("tree", "loop", "Reference-loop found"),
    ("tree", "deleted", "İçecekler 1 | Çay 2 | Ayran 2 | Salep 2 | Künefe 1 | Sütlaç 1"),
    # A pivot the program builds: the cities' amounts by quarter, in the user's alphabet.
    ("pivot", "columns", "5"),
    ("pivot", "rows", "Ankara 26243,25 26197,25 25677,25 25382,25 | Bursa 24587,5 24631,25 24280 24001,25 | "
     "Çorum 25659,25 25625,25 25303,5 24912 | Ilgaz 25147,5 25178,25 24758,25 24416 | "
     "İzmir 24027,25 24069,25 23784 23619,5"),
]


# What differs under an English user (no QAL_LOCALE): the locale's forms and the case pairs of the
# filters (i with I; ı and İ letters of their own). None: not checked there.
ENGLISH = {
    ("filter", "izmir.lower"): "0",
    ("filter", "ilgaz.lower"): "",
    ("filter", "ilgaz.dotted"): "Ilgaz",
    ("footers", "sum"): "497,500.00",
    ("footers", "sum.after"): "498,500.00",
    ("reading", "fifth"): "5.25 1/6/2024",
    ("reading", "upper.name"): "found found",
    ("reading", "upper.error"): None,
    ("export", "round.trip"): "10000 / Şule Işık | İlker / 1.5 | 2.5 / 2/1/2024 | 2/2/2024",
    ("export", "imported"): "Şule Işık | İlker | Müşteri 3 / 1.5 | 2.5 | 3.25 / 2/1/2024 | 2/2/2024",
    ("selection", "clipboard"):
        "ID|Customer|City|Amount|Day / 1|Müşteri 1|Bursa|1.25|1/2/2024 / 2|Müşteri 2|Ilgaz|2.25|1/3/2024",
    ("pivot", "rows"): "Ankara 26243.25 26197.25 25677.25 25382.25 | Bursa 24587.5 24631.25 24280 24001.25 | "
                       "Çorum 25659.25 25625.25 25303.5 24912 | Ilgaz 25147.5 25178.25 24758.25 24416 | "
                       "İzmir 24027.25 24069.25 23784 23619.5",
}


def turkish():
    """Whether the run is under a Turkish user."""
    return os.environ.get("QAL_LOCALE", "").startswith("tr")


def expected(table, english):
    """The expectations under the run's user: (key..., value), the English overrides applied."""
    if turkish():
        return list(table)
    out = []
    for row in table:
        key, value = tuple(row[:-1]), row[-1]
        value = english.get(key if len(key) > 1 else key[0], value)
        if value is not None:
            out.append(key + (value,))
    return out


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
    checks = expected(TURKISH, ENGLISH)
    for task in {t for t, _, _ in TURKISH}:
        try:
            lines = open(os.path.join(folder, task + ".txt"), encoding="utf-8-sig").read().splitlines()
        except FileNotFoundError:
            failures.append("no report of the task %s" % task)
            continue
        reports[task] = dict(line.split("=", 1) for line in lines if "=" in line)
        if "error" in reports[task]:
            failures.append("%s: %s" % (task, reports[task]["error"]))
    for task, key, value in checks:
        got = reports.get(task, {}).get(key)
        if task in reports and got != value:
            failures.append("%s: %s is %r, not %r" % (task, key, got, value))
    # The exported files: CSV in the Turkish ANSI code page with the grid's texts (in UTF-8 once
    # the amounts show the currency; under an English user always, whose code page has no ş), and
    # an XML spreadsheet with typed numbers.
    try:
        raw = open(os.path.join(folder, "sales.csv"), "rb").read()
        if turkish():
            csv = raw.decode("cp1254").split("\r\n")
            first = '"1";"Müşteri 1";"Bursa";"1,25";"02.01.2024"'
        else:
            if not raw.startswith(b"\xef\xbb\xbf"):
                failures.append("the CSV file of an English user does not begin with UTF-8's byte-order mark")
            csv = raw[3:].decode("utf-8").split("\r\n")
            first = '"1";"Müşteri 1";"Bursa";"1.25";"1/2/2024"'
        if csv[:2] != ['"ID";"Customer";"City";"Amount";"Day"', first]:
            failures.append("the CSV file begins %r" % csv[:2])
        if len(csv) != 10001:
            failures.append("the CSV file has %d lines, not 10,001" % len(csv))
        # The amounts shown as money: the sign ₺ is in no ANSI code page, so UTF-8 with its mark.
        money = open(os.path.join(folder, "money.csv"), "rb").read()
        if not money.startswith(b"\xef\xbb\xbf"):
            failures.append("the CSV file of money does not begin with UTF-8's byte-order mark")
        money = money[3:].decode("utf-8", "replace").split("\r\n")
        if money[1:2] != (['"1";"Müşteri 1";"Bursa";"₺1,25";"02.01.2024"'] if turkish()
                          else ['"1";"Müşteri 1";"Bursa";"$1.25";"1/2/2024"']):
            failures.append("the CSV file of money begins %r" % money[:2])
        # The Unicode text: UTF-16 little-endian without a byte-order mark; the program's file is the
        # same bytes after the mark.
        bare = open(os.path.join(folder, "sales-unicode.txt"), "rb").read()
        marked = open(os.path.join(folder, "sales-unicode-marked.txt"), "rb").read()
        if not bare.startswith("ID\tCustomer\t".encode("utf-16-le")):
            failures.append("the Unicode text export begins %r" % bare[:16])
        if marked != b"\xff\xfe" + bare:
            failures.append("the Unicode text file is not the export after the byte-order mark")
        if "Müşteri 10000" not in bare.decode("utf-16-le"):
            failures.append("the Unicode text export lacks the last record")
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
