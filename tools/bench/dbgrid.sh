#!/bin/bash
# The data grid's steps, each timed beside its reference in one run under a Turkish user, over an
# in-memory table of [records] records (id, Turkish name of 6-10 letters, amount with a display format,
# date, city among the 81 provinces); each step prints its median (rounds 2 and later) beside the
# reference's, the ratio and whether both sides came to the same result.
#   dbgrid.sh [records] [rounds]          (default 1000 records, 5 rounds)
#   QAL_DBGRID_STEPS=core dbgrid.sh ...   only the steps named (a comma list; default all)
# Steps: core (a form with the grid created, read, written and freed, against the axis grid's;
# a block of selected columns moved, against moving them by Index); params (the column order
# through the settings keeper's interceptor, against setting Index; the unit's start and end,
# against the axis grid unit's); columns (a lookup column's per-row cache at 1,000 and 1,000,000
# rows against the same work on a plain array; sort marking of 50 of 200 columns and the update,
# against the axis grid's bars); layout (the layout pass over 1,000 and 1,000,000 records,
# view-scrolled and buffered, against the axis grid's pass, with the record rows read);
# selection (all records of 1,000 and 1,000,000 selected as bookmarks, every cell of a full view
# asked whether it is selected, against a sorted array searched by bisection); cells (full paints
# of the data area over 1k and 1M records, against the axis grid's paint of the same cells); paint
# (full paints, line and page scrolls and random jumps of an 800 x 600 grid with titles, record
# numbers and a footer at 1,000 and 1,000,000 records, view-scrolled and buffered, unselected and
# with every record selected, against the axis grid's cell benchmark and the text grid as the floor;
# then the view-scrolled grid's full paint against the axis grid's taken in turn round by round,
# each control invalidated whole (its window and the child windows showing its data; an unchanged
# scroll bar repaints on neither side) and each window alone);
# group (the group tree of 1,000 and 1,000,000 records rebuilt by city and by city and date against
# SQLite's GROUP BY with the "TR" collation; one insert, one move to another group by an edit and
# one delete with the groups closed and open, against the same posts in the grid ungrouped, the row
# heights checked against a walk of every row; a level
# expanded and collapsed beside a rebuild of the flat list making the same change; the bytes per
# record the group tree adds, against SQLite's index on the city);
# rowheights (every data row fitted to its record, against an instant-read walk of the same rows
# and fields); search (one in-place search keystroke and one search panel FindNext over 1,000 and
# 1,000,000 records whose only match is the last, against an instant-read walk); distinct (the name
# column's filter list over 1,000 and 1,000,000 records, unrestricted and restricted by an amount
# filter, against SQLite's SELECT DISTINCT ... ORDER BY name COLLATE TR); shiftsel
# (Ctrl+Shift+End in a row-select grid from the first of 1,000 and 1,000,000 records, against the
# selected rows' SelectAll of the same records); hottrack (500 mouse moves down and across the data
# rows with hot rows at 1,000 and 1,000,000 records, against the axis grid hot-tracking the same
# cells, with the repainted area of both);
# sortfilter (a title click on the name column, the filter row's "name ~ 'Ka%'" and "amount > 500" set, and
# typed as a user types them, "Ka%" and "> 500" each closed by Enter,
# and the search filter "ar" over all visible columns, each until the first paint, at 1,000 and
# 1,000,000 records, against SQLite's ORDER BY name COLLATE TR, WHERE name LIKE 'Ka%' AND
# amount > 500, and the same search written as WHERE with a Turkish upper-case function);
# footers (1,000 posts of the amount at 1,000 and 1,000,000 records with sum, count and average
# footers recalculated and the footer row repainted, against a bare summary producer followed by
# FormatFloat of the same three values, and the platform's floor: a bare window repainting the same
# strips with the same texts, and with an empty paint); appendshown (1,000 appends on a shown grid's table of 1,000 and
# 1,000,000 records against a table with no control, and the paint after each); widths (OptimizeColsWidth of the name column over 1,000 and
# 1,000,000 records with a 10,000-record limit against an instant-read walk measuring the same texts
# on the grid's canvas, the overrun of the 2,000 ms limit, and full paints of a three-level tree
# against the same table shown flat); groupfooters (the footers of 1,000 and
# 1,000,000 records grouped by city with sum, average and count of the amount and the grid's totals,
# against SQLite's GROUP BY city, and the grouping rebuilt with them against the same GROUP BY; 1,000 amount posts and 100 moves to another city, each against the
# same UPDATE in SQLite and its GROUP BY of the cities concerned, the kept footers checked against a
# full pass); groupnav (full paints, line and page moves and random jumps of the paint step's grid
# with a city column, grouped by city at 1,000 and 1,000,000 records, beside the same grid ungrouped); expand
# (a group of 50 records opened and closed by a press on its sign in a grid grouped by city over 1,000 and
# 1,000,000 records, beside the Right and Left keys on its row, rows and heights checked; then posts in a
# row there, beside the same posts ungrouped); axisrows (a
# row inserted and removed, and a row's height changed, in the middle of 1,000 and 1,000,000 rows of a base
# grid, the last row's start read after each, beside a plain array of heights and running starts); marks (full paints and line scrolls at 1,000 and 1,000,000
# records with duplicates hidden in three columns and the search panel's text found in every tenth
# record, against the same grid without marks); layouts (200 columns' layout saved and restored
# through a TIniFile and the settings keeper, beside the same 200 values written and read directly;
# a stored grid value of 32,767 row lines restored and painted, beside 3 lines, with the working
# set the paint grows);
# rowpanel (the paint step's operations at 1,000 and 1,000,000 records with the six columns as a
# row panel of three lines, beside the same grid in plain mode; relayouts and layout passes counted).
# emptyarea (full paints of 5 records in 800 x 600 with the empty space extended grid-wide, fading
# lines and column colours and a selected row, against no extension; 10,000 CalcSizingState along
# the title row with five frozen columns, against the base grid's).
# jump (random RecNo jumps, each with its paint, of a grid with every record of 1,000 and 1,000,000
# selected, view-scrolled and buffered, against the same grid with nothing selected).
# SQLite and the Release bench tree come from sqlite-tree.sh; QAL_BENCH_JOBS caps the jobs (default 4).
set -e
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$root/tools/bench/sqlite-tree.sh"
cmake --build "$build" -j "${QAL_BENCH_JOBS:-4}" --target dbgrid_bench
QAL_DBGRID_STEPS="$QAL_DBGRID_STEPS" QAL_LOCALE=tr_TR "$root/tools/wine-run.sh" "$build/bin/dbgrid_bench.exe" "${1:-1000}" "${2:-5}"
