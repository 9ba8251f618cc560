#!/usr/bin/env python3
"""The editing form guide (docs/editing-form-guide.md) against its program (examples/editing-form).

  editing-form-guide-test.py EMULATOR EXE FOLDER
      runs EXE --report FOLDER through EMULATOR (under the user locale the environment gives:
      QAL_LOCALE=tr_TR a Turkish user, none an English one) and
      checks what the report says the program saw, as the guide promises it; then runs
      EXE --new-form, the mistake the guide warns about, and checks how the program ends
(The guide's code blocks are checked against the program by data-grid-guide-test.py snippets, whose
run and verdict this test shares.)
"""
import importlib.util
import os
import subprocess
import sys

spec = importlib.util.spec_from_file_location(
    "guide", os.path.join(os.path.dirname(os.path.abspath(__file__)), "data-grid-guide-test.py"))
guide = importlib.util.module_from_spec(spec)
spec.loader.exec_module(guide)

# What the report must say under the Turkish user: (key, expected value); ENGLISH below says what
# differs under an English user.
TURKISH = [
    # No static object installs the editors' pieces: the start does.
    ("before.start.calendar", "none"),
    ("before.start.picture.dialog", "none"),
    ("after.start.calendar", "TPopupDateTimeCalendarFormKv"),
    ("after.start.picture.dialog", "installed"),
    # The end in the documented order: the form is freed while the editors' unit still runs.
    ("form.freed.calendar", "TPopupDateTimeCalendarFormKv"),
    ("form.freed.picture.dialog", "installed"),
    # A form of one's own, its labels captioned in its constructor.
    ("form", "TfrmOrder"),
    # Values written from code: in the field at once, the table in edit state until the post.
    ("text.field", "Şule Işık Kaya"),
    ("text.state", "edit"),
    ("text.posted", "browse"),
    ("checked.field", "false"),
    ("checked.state", "edit"),
    ("renamed", "Şule Işık browse"),
    # A text that is no value of the field raises quoting it and naming the field, and changes
    # nothing; the empty text
    # reads as Null; a program's date is not corrected, a typed one is when the edit is left.
    ("refused.day", 'Invalid datetime: "yarın" for the field \'Day\''),
    ("refused.day.program.clamp", 'Invalid datetime: "31.02.2024" for the field \'Day\''),
    ("refused.day.left", "05.03.2024 / 05.03.2024"),
    ("refused.day.state", "edit"),
    ("refused.amount", "'12abc' is not a valid floating point value for the field 'Amount'"),
    ("refused.amount.left", "294,7"),
    ("null.day", "taken, Null"),
    ("typed.day", "05.03.2024 / 31.02.2024"),
    ("typed.day.left", "29.02.2024 / 29.02.2024"),
    # Popups and dialogs opened from code.
    ("calendar", "TPopupDateTimeCalendarFormKv"),
    ("calendar.dropped", "yes"),
    ("calendar.closed", "yes"),
    ("calculator.dropped", "yes"),
    ("text.window", "TMemoEditWinKv"),
    ("picture.dialog", "TPictureEditorDialog"),
    ("rich.window", "TRichEditWinKv"),
    # An index on a field, in the Turkish collation, with each record's ID.
    ("index", "Ayşe Kaya 6 | Çağla Demir 5 | Ilgaz Şahin 4 | İpek Yıldız 3 | Şule Işık 1 | Zeynep Öztürk 2"),
    ("index.lookup", "3"),
    # Money: plain until formatted.
    ("amount.class", "TCurrencyField"),
    ("amount.field", "294,7"),
    ("amount.edit", "294,7"),
    ("amount.field.money", "₺294,70"),
    ("amount.edit.money", "₺294,70"),
    ("amount.edit.format", "294,70"),
    ("amount.field.format", "294,70"),
    ("amount.field.reopened", "294,7"),
    # A currency field of the program's own shows the currency from the start.
    ("amount.persistent", "₺7,25"),
    # A BCD field of two decimals rounds as a till does, half a cent away from zero, on every road.
    ("decimals", "12,35 0,01 0,02 -2,68 7,13"),
    ("decimals.text", "12,35 0,01 0,02 -2,68 7,13"),
    ("decimals.fmtbcd", "12,35 0,01 0,02 -2,68 7,13"),
    # Fields of the program's own: a calculated total, a lookup of the product's name; without the
    # definitions' fields made the table has none to keep data in.
    ("lines.fields", "OrderID ProductID Quantity Price Total Product"),
    ("lines.all", "Ilgaz Balı 2 × ₺7,25 = ₺14,50 | Çay 1 × ₺12,50 = ₺12,50 | Çay 3 × ₺12,50 = ₺37,50"),
    ("lines.new", "Ilgaz Balı ₺29,00"),
    ("bare", "EDatabaseError: MemTable doesn't have data."),
    # Master and detail: the lines of the current order, and a new line takes its ID.
    ("lines.order.1", "Ilgaz Balı 2 × ₺7,25 = ₺14,50 | Çay 1 × ₺12,50 = ₺12,50"),
    ("lines.order.2", "Çay 3 × ₺12,50 = ₺37,50"),
    ("lines.new.order", "2"),
    # A masked edit and the combo edits: a text from code that is no value is refused, naming the
    # field; what fits is stored.
    ("code.taken", "taken K-1234567"),
    ("code.refused", 'Invalid input value "k1234567" for the field \'Code\': it does not fit the edit mask '
                     '">L-0000000;1;_"'),
    ("code.refused.left", "K-1234567 / K-1234567"),
    ("code.short", 'Invalid input value "12" for the field \'Code\': it does not fit the edit mask '
                   '">L-0000000;1;_"'),
    ("category.taken", "taken İçecek"),
    ("category.refused", '"Yok Böyle" is not an item of the list of the field \'Category\''),
    ("category.refused.left", "İçecek / İçecek"),
    ("unit.taken", "taken 2"),
    ("unit.refused", '"Ton" is not an item of the list of the field \'Unit\''),
    ("unit.shown", "Litre"),
    # Deleting a master with details: the lines stay unless the program deletes or refuses.
    ("delete.plain", "5 orders; order 1: 2 order 2: 1"),
    ("delete.refused", "Siparişin satırları var: önce satırları silin; 6 orders; order 1: 2 order 2: 1"),
    ("delete.cascade", "5 orders; order 2: 1"),
    # A calculated field's handler: none while 1,000 lines are appended, once a line while every
    # line's total is read twice.
    ("calc.runs.fill", "0"),
    ("calc.runs.read", "1000"),
    ("calc.last", "₺7,25"),
    # The table in a file: a new table stays closed after the load; Open shows the records. The file
    # keeps the data fields of every record; the program's own are made again after a first opening.
    ("loaded.active", "closed"),
    ("loaded", "6 Şule Işık"),
    ("lines.loaded", "OrderID ProductID Quantity Price, 3 records"),
    ("lines.loaded.definitions", "0"),
    ("lines.loaded.total", "₺14,50"),
    # The file has no check of its own: a changed byte loads as data; the program's check notices.
    ("file.checked", "Zeynep Öztürk"),
    ("file.changed.loaded", "Xeynep Öztürk"),
    ("file.changed.checked", "The table's file has changed since it was saved"),
    # A data driver reads a portion at a time: Append raises until every record is read (Insert does
    # not); Last reads them, and the appended order reaches the dataset read.
    ("driver.read", "1"),
    ("driver.append.early", "Attempt to append a record before all records have been read from DataDriver."),
    ("driver.insert.early", "inserting"),
    ("driver.appended", "7 Şule Işık"),
    ("driver.provider", "7 Şule Işık"),
    # Cached updates: the apply stops at the record the stock's index refuses; what went before is in
    # the stock and no longer pending, the rest waits, and goes once mended.
    ("cached.apply", 'Unique key violation  FieldNames: Code Value: "P-2"'),
    ("cached.stock", "P-1 Ilgaz Çiçek Balı | P-2 Çay | P-3 Kahve"),
    ("cached.copy", "P-1 Ilgaz Çiçek Balı | P-2 Çay | P-3 Kahve | P-2 Şeker | P-4 Tuz; 2 pending"),
    ("cached.again", "2 applied"),
    ("cached.stock.after", "P-1 Ilgaz Çiçek Balı | P-2 Çay | P-3 Kahve | P-4 Tuz | P-5 Şeker"),
]

# Under an English user (no QAL_LOCALE): the locale's forms, month first and dollars.
ENGLISH = {
    "refused.day.left": "3/5/2024 / 03/05/2024",
    "refused.amount.left": "294.7",
    "typed.day": "3/5/2024 / 31/02/2024",
    # Read month first: the month 31 becomes 12.
    "typed.day.left": "12/2/2024 / 12/02/2024",
    "amount.field": "294.7",
    "amount.edit": "294.7",
    "amount.field.money": "$294.70",
    "amount.edit.money": "$294.70",
    "amount.edit.format": "294.70",
    "amount.field.format": "294.70",
    "amount.field.reopened": "294.7",
    "amount.persistent": "$7.25",
    "decimals": "12.35 0.01 0.02 -2.68 7.13",
    "decimals.text": "12.35 0.01 0.02 -2.68 7.13",
    "decimals.fmtbcd": "12.35 0.01 0.02 -2.68 7.13",
    "lines.all": "Ilgaz Balı 2 × $7.25 = $14.50 | Çay 1 × $12.50 = $12.50 | Çay 3 × $12.50 = $37.50",
    "lines.new": "Ilgaz Balı $29.00",
    "lines.order.1": "Ilgaz Balı 2 × $7.25 = $14.50 | Çay 1 × $12.50 = $12.50",
    "lines.order.2": "Çay 3 × $12.50 = $37.50",
    "calc.last": "$7.25",
    "lines.loaded.total": "$14.50",
}

NEW_FORM_MESSAGE = ("The program ends: an exception was not handled: EInvalidOperation: Form 'TfrmOrder' is "
                    "still being created: make it with TComponent::Create<T>(Owner) or Application->CreateForm")


def main():
    emulator, exe, folder = sys.argv[1:4]
    failures = guide.run_report(emulator, exe, folder)
    try:
        lines = open(os.path.join(folder, "editing-form.txt"), encoding="utf-8-sig").read().splitlines()
        report = dict(line.split("=", 1) for line in lines if "=" in line)
    except FileNotFoundError:
        report = {}
        failures.append("no report")
    if "error" in report:
        failures.append(report["error"])
    for key, value in guide.expected(TURKISH, ENGLISH):
        if report and report.get(key) != value:
            failures.append("%s is %r, not %r" % (key, report.get(key), value))
    # A form made with a bare new: the program ends with exit code 3 and says why.
    run = subprocess.run([emulator, exe, "--new-form"], stdin=subprocess.DEVNULL,
                         capture_output=True, timeout=240)
    said = run.stderr.decode("utf-8", "replace").strip()
    if run.returncode != 3 or NEW_FORM_MESSAGE not in said:
        failures.append("a form made with new: exit %d, said %r" % (run.returncode, said))
    return guide.verdict(failures)


if __name__ == "__main__":
    sys.exit(main())
