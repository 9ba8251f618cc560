#pragma once
// The axis grid's cell drawing routines that stand on their own: font snapshots, the fill styles
// of 3-D cells, colour blending, text overflow measuring, field value helpers and the placement
// of a picture in a cell. The grid's painting operations themselves (DefaultDrawDataCell and
// the stages it runs) are members of TCustomDBAxisGridKv, in CellDrawing.cpp.

#include "framework/Graphics.h"
#include "framework/controls/Alignment.h"
#include "kvlib/foundation/toolctrls/Routines.h"
#include "kvlib/foundation/toolctrls/Painting.h"
#include "kvlib/grids/gridskv/CustomGrid.h"

class TAxisBarKv;
class TField;

DECLARE_ENUM(TGridCellFillStyleKv, cfstDefaultKv, cfstThemedKv, cfstSolidKv, cfstGradientKv)

// What a font looks like, to be put back on a font later.
struct TFontDataKv {
  Integer Height = 0;
  TFontPitch Pitch = fpDefault;
  TFontStyles Style;
  TFontCharset Charset = DEFAULT_CHARSET;
  String Name;
  TColor Color = clWindowText;
};
void GetFontData(TFont* Font, TFontDataKv& Data);
// Sets only what differs, so an unchanged font sends no change notices.
void ApplyFontData(const TFontDataKv& Data, TFont* Font);

// Per channel: halfway from C1 to C2, then 60 % towards 225; Darker then moves it by a quarter
// of its distance from 122 (which brightens channels above 122). Truncated, within 0..255.
TColor BlendLightColor(TColor C1, TColor C2, bool Darker);
Integer MinInteger(Integer A, Integer B);
[[noreturn]] void RaiseGridOperationError(const String& Text);

// Whether Text does not fit ARect as the cell draws it (Margin and Interlinear taken off).
// Width and Height receive the measured size.
bool IsTextOverflowing(Integer BiDiFlags, TCanvas* Canvas, Integer Margin, Integer Interlinear, const String& Text,
                       const TRect& ARect, bool WordWrap, bool SingleLine, Integer& Width, Integer& Height,
                       TAlignment Alignment, bool EndEllipsis);

// The field's value as a 32-bit integer when it is numeric and fits, else Default.
Integer FieldValueAsIntDef(TField* Field, Integer Default);
// A lookup field with key fields is read-only only when all of them are (or it has no dataset).
bool FieldIsReadOnly(TField* Field);
// The date and time units the bar shows, from its display format or its field's type.
TCalendarDateTimeUnitsKv GetBarDateTimeUnits(TAxisBarKv* AxisBar);

// Where a picture of Width x Height times Zoom goes in ARect: shrunk to fit keeping its aspect
// ratio when larger, at its size otherwise, centred.
TRect CalcCellPictureRect(Integer Width, Integer Height, Double Zoom, const TRect& ARect);
// The constant alpha of a button drawn with Transparency percent: round((100 - t) x 2.55).
Byte CellButtonConstantAlpha(Integer Transparency);
