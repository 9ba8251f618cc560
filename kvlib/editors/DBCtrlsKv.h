#pragma once
// DBCtrlsKv: the family's data-aware editors. The unit is large, so it lives in
// kvlib/editors/dbctrls/ with one file per concern; this header brings all of them.
// - FieldDataLinkKv: the link through which every editor reads and writes its field, or its own
//   value while unbound.
// - EditImageKv, EmptyDataInfoKv: the picture at an edit's left edge and the placeholder text.
// - DBCheckBoxKv: the data-aware check box.
// - EditButtonsBoxKv: the strip of edit-button controls inside an edit.
// - ControlLabelKv: the label attached to an editor and its placement.
// - InplaceEditKv: the interfaces between an edit and a grid-like holder that uses it in place.
// - DBEditKv: the data-aware edit (its parts in DBEdit*Kv.cpp: data, input, painting, in-place
//   role, buttons and drop-down forms, MRU list); DBMemoKv: the data-aware memo;
//   DBComboBoxKv: the combo edit; DBDateTimeEditKv: the date-time edit; DBNumberEditKv: the number edit.
// - DBImageKv: the data-aware image; DBRichEditKv: the data-aware rich edit.

#include "kvlib/editors/dbctrls/FieldDataLinkKv.h"
#include "kvlib/editors/dbctrls/EditImageKv.h"
#include "kvlib/editors/dbctrls/EmptyDataInfoKv.h"
#include "kvlib/editors/dbctrls/DBCheckBoxKv.h"
#include "kvlib/editors/dbctrls/EditButtonsBoxKv.h"
#include "kvlib/editors/dbctrls/ControlLabelKv.h"
#include "kvlib/editors/dbctrls/InplaceEditKv.h"
#include "kvlib/editors/dbctrls/DBEditKv.h"
#include "kvlib/editors/dbctrls/DBMemoKv.h"
#include "kvlib/editors/dbctrls/DBComboBoxKv.h"
#include "kvlib/editors/dbctrls/DateTimeEditFormatKv.h"
#include "kvlib/editors/dbctrls/DBNumberEditKv.h"
#include "kvlib/editors/dbctrls/DBImageKv.h"
#include "kvlib/editors/dbctrls/DBRichEditKv.h"
#include "kvlib/editors/dbctrls/DBDateTimeEditKv.h"

// The editors' start and end, counted so that nested pairs run once; the start needs the framework
// (after FrameworkStartup), and DBAxisGridsKvStartup makes it for the grids' cell editors. The start
// installs what the edits open (no static object does it): the popup calendar and calculator
// classes of the library manager, the memo and rich text windows, the picture dialog
// (PictureEditDialogProc, MemoEditDialogProc), every edit's default button action, the memo's
// style hook, and the base grid's unit (GridsKvStartup) for the calendar's views and the popup
// lists; so a program has them however the library was compiled. A seam the program filled before
// the start keeps its routine. The end empties the seams the start filled; class registrations
// stay. A start that fails half way takes away what it put in place, so a later start begins
// afresh.
void DBCtrlsKvStartup();
void DBCtrlsKvShutdown();
// Raises EInvalidOperation naming DBCtrlsKvStartup when the unit was never started: What (say
// "The number edit's calculator") is a piece of it needed now, which would otherwise fail on a
// class its start registers or do nothing.
void NeedDBCtrlsKvStartup(const wchar_t* What);

// Registers the unit's controls for form resources.
void RegisterDBCtrlsKv();
