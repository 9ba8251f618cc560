#pragma once
// The data grid's layout pass (TCustomDBGridKv::InternalLayout and its neighbours in Layout.cpp):
// the columns, options and fonts become the base grid's column counts, the indicator column, the
// default row height, the editor button height, the widths fitted to the client and the title
// height. The arithmetic of the pass is here as plain functions.

#include <vector>

#include "framework/SysUtils.h"

// Rounds halves to the even neighbour, as the floating-point unit does.
Integer DBGridKvRound(Extended X);

// The indicator's record-number sample: one "0" per decimal digit of RecordCount (one below 10).
String DBGridKvRecNoSampleText(Integer RecordCount);

// A row height fitted to whole text lines of TextHeight above a margin: a remainder of more than
// half a line (or no whole line) takes one more line. Lines answers the number of lines.
Integer DBGridKvFitRowHeightToText(Integer RowHeight, Integer TextHeight, Integer Margin, Integer& Lines);

// A positive MinWidth raises a width, else a positive MaxWidth caps it.
Integer DBGridKvClampWidth(Integer Width, Integer MinWidth, Integer MaxWidth);

// One visible column in the fitting of widths to the client width.
struct TDBGridKvAutoFitColumn {
  Integer InitWidth = 0;  // its weight
  Integer Width = 0;      // kept by a column that does not fit; the fitted width of one that does
  Integer MinWidth = 0;
  Integer MaxWidth = 0;
  bool AutoFit = true;
  bool NotInWidthRange = false;  // its limits clamped it: it keeps that width
};

// Shares Room (the larger of the least fitting width and the client length) less the widths of
// the columns that do not fit, less Reserved (indicator, lines, group indent), among the fitting
// columns by weight, in rounds while limits clamp some of them; the pixels rounding left over go
// one by one from the last column back. Without any weight the widths stay as they are.
void DBGridKvFitWidths(std::vector<TDBGridKvAutoFitColumn>& Columns, Integer Room, Integer Reserved);

// Scales widths by M / D so that rounding does not pile up: each width is the scaled running sum
// less the scaled sum before it. A divisor of 0 or less scales nothing.
void DBGridKvScaleWidths(std::vector<Integer>& Widths, Integer M, Integer D);
