// How the axis grid paints a data cell: parameters worked out from the bar, the background (3-D,
// themed, highlighted), the content through the cell's place boxes, and the edges; plus the
// drawing routines the grids share (cell buttons, text, images, pictures) and the unit's small
// routines.

#include "kvlib/axisgrid/dbaxisgrids/CellDrawing.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "framework/DB.h"
#include "framework/Themes.h"
#include "framework/WinApi.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisBar.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisGrid.h"
#include "kvlib/axisgrid/dbaxisgrids/PlaceBoxes.h"
#include "kvlib/foundation/toolctrls/LibManager.h"
#include "kvlib/foundation/toolctrls/Pictures.h"

namespace celldrawingkv {

// TColorRef keeps red in its low byte, then green, then blue, so shifts of 0, 8 and 16 pick the
// three channels. For 0x00FF8040 a shift of 8 gives 0x80.
Integer Channel(TColorRef C, Integer Shift) { return Integer((C >> Shift) & 0xFF); }

// The canvas's clip region, put back when it goes.
class TSavedClipKv {
 public:
  // GetClipRgn copies into a region that already exists, so an empty one is created first. It
  // returns 1 only when the context has a clip region; 0 (none) and -1 (error) both leave FHad
  // false.
  explicit TSavedClipKv(HDC DC) : FDC(DC), FRgn(CreateRectRgn(0, 0, 0, 0)) {
    FHad = GetClipRgn(DC, FRgn) == 1;
  }
  ~TSavedClipKv() {
    // Selecting a null region removes clipping altogether, which is the right state to return to
    // when there was none. SelectClipRgn works on a copy, so the region can be deleted straight
    // after.
    SelectClipRgn(FDC, FHad ? FRgn : nullptr);
    DeleteObject(FRgn);
  }
  // A copy would restore the clip twice and delete the same region twice.
  TSavedClipKv(const TSavedClipKv&) = delete;
  TSavedClipKv& operator=(const TSavedClipKv&) = delete;

 private:
  // Borrowed, not owned: the device context must still be valid when this object goes out of
  // scope.
  HDC FDC;
  HRGN FRgn;
  bool FHad = false;
};

// Undoes the grid's canvas mirroring for a drawing and restores it on every path.
class TUnreflectKv {
 public:
  // The caller's rectangle goes in by reference and may be changed here, so drawing code must read
  // its coordinates after this object is built, not before.
  TUnreflectKv(TCustomGridKv* Grid, TRect& ARect) : FGrid(Grid), FOn(Grid->CanvasReflectRect(ARect)) {}
  ~TUnreflectKv() {
    // Mirrors the canvas again only if the constructor turned mirroring off. Otherwise an
    // unmirrored grid would end up mirrored.
    if (FOn) FGrid->ReflectOwnCanvas();
  }
  TUnreflectKv(const TUnreflectKv&) = delete;
  TUnreflectKv& operator=(const TUnreflectKv&) = delete;

 private:
  TCustomGridKv* FGrid;
  bool FOn;
};

}  // namespace celldrawingkv

// ---- Unit routines --------------------------------------------------------------------------------

void GetFontData(TFont* Font, TFontDataKv& Data) {
  Data.Height = Font->GetHeight();
  Data.Pitch = Font->GetPitch();
  Data.Style = Font->GetStyle();
  Data.Charset = Font->GetCharset();
  Data.Name = Font->GetName();
  Data.Color = Font->GetColor();
}

// Each attribute is compared before it is set, so a font that already matches gets no setter call
// at all. DefaultDrawDataCell depends on this, as it runs for every cell.
void ApplyFontData(const TFontDataKv& Data, TFont* Font) {
  if (Font->GetHeight() != Data.Height) Font->SetHeight(Data.Height);
  if (Font->GetPitch() != Data.Pitch) Font->SetPitch(Data.Pitch);
  if (Font->GetStyle() != Data.Style) Font->SetStyle(Data.Style);
  if (Font->GetCharset() != Data.Charset) Font->SetCharset(Data.Charset);
  if (Font->GetName() != Data.Name) Font->SetName(Data.Name);
  if (Font->GetColor() != Data.Color) Font->SetColor(Data.Color);
}

// Mixes the two colours half and half, then moves each channel 60% of the way towards 225. Without
// Darker, channels of 100 and 200 give 150, then 150 + 75 * 0.6 = 195.
TColor BlendLightColor(TColor C1, TColor C2, bool Darker) {
  // System colours such as clBtnFace are not channel values, so they are resolved before the bytes
  // are taken apart.
  TColorRef A = ColorToRGB(C1), B = ColorToRGB(C2);
  TColorRef Result = 0;
  for (Integer Shift : {0, 8, 16}) {
    Double V = celldrawingkv::Channel(A, Shift);
    V = V + (celldrawingkv::Channel(B, Shift) - V) * 0.5;
    V = V + (225 - V) * 0.6;
    if (Darker) V = V - (122 - V) * 0.25;
    // The clamp keeps a channel within its own byte; a larger value would spill into the next
    // channel when shifted.
    Integer I = std::clamp(Integer(V), 0, 255);
    Result |= TColorRef(I) << Shift;
  }
  return TColor(Result);
}

Integer MinInteger(Integer A, Integer B) { return A < B ? A : B; }

// Always throws, so nothing after a call to it runs.
void RaiseGridOperationError(const String& Text) { throw EInvalidGridOperationKv(Text); }

// Measures the text with the canvas's current font, without drawing it, and hands back the
// measured size in Width and Height whatever the answer is. The caller has to select the cell's
// font first.
bool IsTextOverflowing(Integer BiDiFlags, TCanvas* Canvas, Integer Margin, Integer Interlinear, const String& Text,
                       const TRect& ARect, bool WordWrap, bool SingleLine, Integer& Width, Integer& Height,
                       TAlignment Alignment, bool EndEllipsis) {
  // A rectangle 100 wide with a Margin of 2 leaves 94 pixels for the text, or 91 once the ellipsis
  // allowance below is taken off.
  Integer Avail = ARect.Width() - Margin - 4;
  // Wrapping needs a positive width to measure against, hence the minimum of 1. The test at the
  // end still uses Avail itself, so a cell with no room left reports an overflow.
  RECT R{0, 0, std::max(1, Avail), 0};
  UINT Flags = DT_CALCRECT | DT_NOPREFIX | UINT(BiDiFlags);
  if (WordWrap) Flags |= DT_WORDBREAK;
  if (SingleLine) Flags |= DT_SINGLELINE;
  DrawTextW(Canvas->GetHandle(), Text.c_str(), Integer(Text.length()), &R, Flags);
  Width = R.right - R.left;
  Height = R.bottom - R.top;
  // An ellipsis that is not left-aligned needs 3 pixels more room.
  if (EndEllipsis && Alignment != taLeftJustify) Avail -= 3;
  // With a height of 20 and an Interlinear of 2, text 19 pixels high still fits and 20 overflows.
  return Width > Avail || Height > ARect.Height() - Interlinear + 1;
}

// Gives Default for a missing field, a null value, a type that is not numeric, or a number that
// does not fit 32 bits, so callers need no checks of their own.
Integer FieldValueAsIntDef(TField* Field, Integer Default) {
  if (!Field || Field->IsNull()) return Default;
  // NaN fails both comparisons and so counts as out of range.
  auto InRange = [](Double V) { return V >= -2147483648.0 && V <= 2147483647.0; };
  switch (Field->GetDataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftShortint:
    case ftByte:
    case ftLongWord:
      return Field->GetAsInteger();
    // Read at full 64-bit width and narrowed only after the range test: 3000000000 gives Default,
    // not a wrapped negative number.
    case ftLargeint: {
      Int64 V = Field->GetAsLargeInt();
      return V >= -2147483648LL && V <= 2147483647LL ? Integer(V) : Default;
    }
    case ftFloat:
    case ftSingle:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
    case ftExtended:
      // The range is tested on the floating-point value first, because converting a value beyond
      // 32 bits would not give a usable integer.
      return InRange(Field->GetAsFloat()) ? Field->GetAsInteger() : Default;
    // Text and date fields end here, even when the text happens to be a number.
    default:
      return Default;
  }
}

// A missing field counts as read-only. An ordinary field answers for itself; a lookup field is
// changed through its key fields, so they decide instead.
bool FieldIsReadOnly(TField* Field) {
  if (!Field) return true;
  if (Field->GetFieldKind() != fkLookup || Field->GetKeyFields().empty()) return Field->GetReadOnly();
  TDataSet* DataSet = Field->GetDataSet();
  // Without a dataset the key names cannot be turned into fields, so the answer is the cautious
  // one.
  if (!DataSet) return true;
  std::vector<TField*> Keys;
  DataSet->GetFieldList(Keys, Field->GetKeyFields());
  // One writable key is enough to make the lookup editable. If the names yield no key fields at
  // all, the loop finds nothing and the field counts as read-only.
  for (TField* Key : Keys)
    if (!Key->GetReadOnly()) return false;
  return true;
}

// Looks for the units in three places, in this order: the bar's display format, the field's own
// display format, then the field's data type. A bar with neither a format nor a field gives an
// empty set.
TCalendarDateTimeUnitsKv GetBarDateTimeUnits(TAxisBarKv* AxisBar) {
  TField* Field = AxisBar->GetField();
  String Format = AxisBar->GetDisplayFormat();
  auto* DateField = dynamic_cast<TDateTimeField*>(Field);
  // Only fields holding both a date and a time lend their own format. For a pure date or time
  // field the type alone settles the units, whatever its format says.
  if (Format.empty() && DateField && (Field->GetDataType() == ftDateTime || Field->GetDataType() == ftTimeStamp))
    Format = DateField->GetDisplayFormat();
  if (!Format.empty()) return DateTimeFormatToUnits(Format);
  if (!Field) return {};
  switch (Field->GetDataType()) {
    case ftDate: return {cdtuYearKv, cdtuMonthKv, cdtuDayKv};
    case ftTime: return {cdtuHourKv, cdtuMinuteKv, cdtuSecondKv};
    case ftDateTime:
    case ftTimeStamp: return {cdtuYearKv, cdtuMonthKv, cdtuDayKv, cdtuHourKv, cdtuMinuteKv, cdtuSecondKv};
    default: return {};
  }
}

// Scales the picture by Zoom, shrinks it in proportion if it sticks out of ARect, and centres it.
// At Zoom 1 a 400 by 200 picture in a 100 by 100 cell becomes 100 by 50, placed 25 pixels down.
TRect CalcCellPictureRect(Integer Width, Integer Height, Double Zoom, const TRect& ARect) {
  Integer W = Integer(RoundEvenKv(Width * Zoom)), H = Integer(RoundEvenKv(Height * Zoom));
  Integer RW = ARect.Width(), RH = ARect.Height();
  // The picture is only ever shrunk to fit, never enlarged. The tests on RW and RH keep the
  // divisions below from dividing by zero; in an empty rectangle the zoomed size stays as it is.
  if ((W > RW || H > RH) && RW > 0 && RH > 0) {
    Double Rw = Double(W) / RW, Rh = Double(H) / RH;
    // The side that overflows by the larger factor sets the scale, so the other side is sure to
    // fit. For 400 by 200 in 100 by 100 the factors are 4 and 2, and both sides are divided by 4.
    if (Rh >= Rw) {
      W = Integer(W / Rh);
      H = RH;
    } else {
      H = Integer(H / Rw);
      W = RW;
    }
  }
  Integer L = ARect.Left + (RW - W) / 2, T = ARect.Top + (RH - H) / 2;
  return TRect(L, T, L + W, T + H);
}

// Turns a transparency percentage into the opacity byte that alpha blending takes: 0 gives 255, 40
// gives 153, 100 gives 0. Percentages outside 0 to 100 are clamped to those ends.
Byte CellButtonConstantAlpha(Integer Transparency) {
  return Byte(std::clamp(Integer(RoundEvenKv((100 - Transparency) * 2.55)), 0, 255));
}

// ---- The special row of a bar's drop-down list ---------------------------------------------------

TColor TAxisBarSpecRowKv::DefaultColor() const {
  // The bar is asked at each call, so the row follows later changes of the bar's colour. An owner
  // of another kind gets the base class's default.
  if (auto* Bar = dynamic_cast<TAxisBarKv*>(GetOwnerObject())) return Bar->GetColor();
  return TSpecRowKv::DefaultColor();
}

TFont* TAxisBarSpecRowKv::DefaultFont() const {
  if (auto* Bar = dynamic_cast<TAxisBarKv*>(GetOwnerObject())) return Bar->GetFont();
  return TSpecRowKv::DefaultFont();
}

// ---- Cell rectangles ------------------------------------------------------------------------------

namespace celldrawingkv {

// Takes the grid lines off a cell's rectangle; CellRect and CellRectAbs share it, so both shrink
// by the same rule.
void CutCellLines(TCustomDBAxisGridKv* Grid, Integer ACol, Integer ARow, TRect& R) {
  // Indices outside the grid leave the rectangle untouched, since there is no column width or line
  // to ask about.
  if (ACol < 0 || ACol >= Grid->GetFullColCount() || ARow < 0 || ARow >= Grid->GetFullRowCount()) return;
  Integer LW = Grid->GetGridLineWidth();
  // The vertical line is taken off only when the rectangle spans the full column width; a narrower
  // one keeps its width. With 1-pixel lines an 80-pixel column gives 79.
  if (Grid->IsCellLineVisible(ACol, ARow, cbtRightKv) && R.Width() >= Grid->GetColWidths(ACol)) {
    if (Grid->UseRightToLeftAlignment())
      R.Left += LW;
    else
      R.Right -= LW;
  }
  // Unlike the width, the height is not compared with the row's size before the line is taken off.
  if (Grid->IsCellLineVisible(ACol, ARow, cbtBottomKv)) R.Bottom -= LW;
}

}  // namespace celldrawingkv

TRect TCustomDBAxisGridKv::CellRect(Integer ACol, Integer ARow, bool IncludeCellLines) {
  TRect R;
  CellRectEx(ACol, ARow, false, true, R);
  if (!IncludeCellLines) celldrawingkv::CutCellLines(this, ACol, ARow, R);
  return R;
}

// Goes through a grid rectangle of a single cell instead of CellRectEx, then applies the same line
// cut as CellRect.
TRect TCustomDBAxisGridKv::CellRectAbs(Integer ACol, Integer ARow, bool IncludeCellLines) {
  TRect R;
  GridRectToClientRect(MakeGridRect(ACol, ARow, ACol, ARow), R, false, true);
  if (!IncludeCellLines) celldrawingkv::CutCellLines(this, ACol, ARow, R);
  return R;
}

// ---- Colours and backgrounds ----------------------------------------------------------------------

bool TCustomDBAxisGridKv::HighlightDataCellColor(Integer DataCol, Integer DataRow, const String&, TGridDrawState AState,
                                                 TColor& AColor, TFont* AFont) {
  (void)DataCol;
  (void)DataRow;
  // The state first: asking for the focus costs a round trip to the window system per cell.
  if (!AState.Contains(gdSelected) || !IsFocusWithin()) return false;
  // A classic selection changes both the fill and the text colour. A themed one only sets a
  // neutral face colour here and leaves the font alone, because DrawDataCellContent paints the
  // selection itself later.
  if (!IsThemedSelectionCell(AState)) {
    AColor = clHighlight;
    if (IsCustomStyleActiveKv()) {
      // The system highlight colour stays in force when the active style supplies no fill colour
      // of its own.
      TColor C = clNone;
      if (StyleServices()->GetElementColor(StyleServices()->GetElementDetails(tgClassicCellSelected), ecFillColor, C))
        AColor = C;
    }
    // This writes straight into the font passed in. DefaultDrawDataCell passes the canvas's font,
    // and sets its colour back from the next cell's parameters through ApplyFontData.
    if (AFont) AFont->SetColor(clHighlightText);
  } else {
    AColor = clBtnFace;
  }
  return true;
}

TGridCellFillStyleKv TCustomDBAxisGridKv::GetFixedCellFillStyle() {
  // Flat wins over themes: a flat grid gets solid fixed cells even while themes are on.
  if (GetFlat()) return cfstSolidKv;
  return ThemesEnabledKv() ? cfstThemedKv : cfstSolidKv;
}

// Without an active custom style all four colours come back as clNone, so a caller has to test for
// that or check for a style first, as DrawThemedCellBackground does.
void TCustomDBAxisGridKv::GetCellColors(TColor& FillColor, TColor& TextColor, TColor& GradColor1, TColor& GradColor2,
                                        TGridCellFillStyleKv FillStyle, bool Hot, bool Pressed) {
  FillColor = TextColor = GradColor1 = GradColor2 = clNone;
  if (!IsCustomStyleActiveKv()) return;
  // The order of each table matches the index computed below: normal, pressed, hot, hot and
  // pressed. Pressed wins over hot, so entries 1 and 3 are the same.
  static const TThemedGrid Themed[4] = {tgFixedCellNormal, tgFixedCellPressed, tgFixedCellHot, tgFixedCellPressed};
  static const TThemedGrid Solid[4] = {tgClassicFixedCellNormal, tgClassicFixedCellPressed, tgClassicFixedCellHot,
                                       tgClassicFixedCellPressed};
  static const TThemedGrid Gradient[4] = {tgGradientFixedCellNormal, tgGradientFixedCellPressed,
                                          tgGradientFixedCellHot, tgGradientFixedCellPressed};
  Integer I = (Pressed ? 1 : 0) + 2 * (Hot ? 1 : 0);
  const TThemedGrid* Table = FillStyle == cfstGradientKv ? Gradient : FillStyle == cfstSolidKv ? Solid : Themed;
  auto Details = StyleServices()->GetElementDetails(Table[I]);
  StyleServices()->GetElementColor(Details, ecFillColor, FillColor);
  StyleServices()->GetElementColor(Details, ecTextColor, TextColor);
  // For the other fill styles both gradient colours stay clNone.
  if (FillStyle == cfstGradientKv) {
    StyleServices()->GetElementColor(Details, ecGradientColor1, GradColor1);
    StyleServices()->GetElementColor(Details, ecGradientColor2, GradColor2);
  }
}

void TCustomDBAxisGridKv::GetCellColorsForState(TColor& FillColor, TColor& TextColor, TColor& GradColor1,
                                                TColor& GradColor2, bool Hot, bool Pressed) {
  GetCellColors(FillColor, TextColor, GradColor1, GradColor2, cfstGradientKv, Hot, Pressed);
}

// Fills with whatever colour the canvas's brush holds, so the caller sets the brush first. An
// empty ContentRect means no limit; otherwise a themed background is drawn as if for all of ARect
// but shows only inside ContentRect.
void TCustomDBAxisGridKv::DrawThemedCellBackground(TCanvas* Canvas, TGridCellFillStyleKv FillStyle, const TRect& ARect,
                                                   bool Pressed, bool Highlighted, const TRect& ContentRect, bool,
                                                   bool, TColor AColor) {
  if (FillStyle == cfstThemedKv && ThemesEnabledKv()) {
    auto Details = StyleServices()->GetElementDetails(Highlighted || Pressed ? thHeaderItemPressed : thHeaderItemNormal);
    if (ContentRect.IsEmpty()) {
      // The plain fill goes under the themed element because such elements can have transparent
      // parts, through which older pixels would show.
      Canvas->FillRect(ARect);
      StyleServices()->DrawElement(Canvas->GetHandle(), Details, ARect);
    } else {
      Canvas->FillRect(ContentRect);
      StyleServices()->DrawElement(Canvas->GetHandle(), Details, ARect, &ContentRect);
    }
    return;
  }
  if (FillStyle == cfstGradientKv) {
    // The gradient runs from Start to the brush colour. If none of the cases below applies, both
    // ends are equal and the result is a plain fill.
    TColor Start = Canvas->GetBrush()->GetColor();
    if (IsCustomStyleActiveKv()) {
      TColor Fill, Text, G1, G2;
      GetCellColorsForState(Fill, Text, G1, G2, Highlighted, Pressed);
      Start = G1;
      // The brush keeps this colour after the call, so code that fills again with the same canvas
      // must set its own colour.
      Canvas->GetBrush()->SetColor(G2);
    } else if (Highlighted) {
      Start = MixColors(Canvas->GetBrush()->GetColor(), clWindow, 127);
    } else if (AColor == clDefault) {
      Start = MixColors(GrayColor(Canvas->GetBrush()->GetColor()), GetColor(), 240);
    }
    FillGradientRect(Canvas, ARect, Start, Canvas->GetBrush()->GetColor());
    return;
  }
  // Reached for solid cells, and also for the themed style when themes are switched off.
  Canvas->FillRect(ARect);
}

// Paints the background of cells with a 3-D look and tells whether it did; on false, DrawCellArea
// does the filling. Selected cells are left out, so that the highlight colour in the brush is not
// replaced by a header look.
bool TCustomDBAxisGridKv::CheckFillDataCell(const TGridCoord& Cell, const TGridCoord&, TAxisBarKv*, const TRect& AreaRect,
                                            TAxisColCellParamsKv* Params) {
  TAxisColCellParamsKv* P = GetColCellParams();
  bool Painted = CellIs3D(Cell.X, Cell.Y, Params->GetState()) && !P->GetState().Contains(gdSelected) &&
                 (Params->FDrawCellByThemes || (GetFlat() && ThemesEnabledKv()));
  if (Painted) {
    TGridCellFillStyleKv Style = Params->FDrawCellByThemes ? cfstThemedKv : GetFixedCellFillStyle();
    DrawThemedCellBackground(GetCanvas(), Style, AreaRect, false, false, TRect(), false, false, clDefault);
  }
  return Painted;
}

void TCustomDBAxisGridKv::DrawCellArea(const TGridCoord& Cell, const TGridCoord& AreaCell, TAxisBarKv* AxisBar,
                                       const TRect& ARect, TAxisColCellParamsKv* Params) {
  // Cleared for each cell; DrawDataCellContent sets it again once it has drawn a themed selection.
  Params->FCellBackgroundDrawnByThemed = false;
  Params->FIsCellFilled = CheckFillDataCell(Cell, AreaCell, AxisBar, ARect, Params);
  // A background picture shows through cells of the grid's own colour.
  if (IsBackgroundShowing() && GetCanvas()->GetBrush()->GetColor() == FInternalColor) Params->FIsCellFilled = true;
  // Whichever way it went, the cell counts as filled from here on, so the content drawing that
  // follows does not erase the background a second time.
  if (!Params->FIsCellFilled) {
    GetCanvas()->FillRect(ARect);
    Params->FIsCellFilled = true;
  }
}

void TCustomDBAxisGridKv::FillCellBackground(const TRect& ARect, bool Highlighted, bool, TAxisColCellParamsKv* Params) {
  TGridCellFillStyleKv Style = Params->FDrawCellByThemes ? cfstThemedKv : GetFixedCellFillStyle();
  // The rectangle is passed as the content rectangle too, so a themed background stays within it.
  DrawThemedCellBackground(GetCanvas(), Style, ARect, false, Highlighted, ARect, false, false, clDefault);
}

// ---- The data cell --------------------------------------------------------------------------------

void TCustomDBAxisGridKv::DefaultDrawDataCell(const TGridCoord& Cell, const TGridCoord& AreaCell, TAxisBarKv* AxisBar,
                                              const TRect& AreaRect, TAxisColCellParamsKv* Params) {
  // The steps build on each other: the font comes before the highlight, which may change its
  // colour; the highlight comes before the brush, the brush before the background, then the
  // content, and the edges last.
  TCanvas* Canvas = GetCanvas();
  if (Params->GetFont()) {
    // Only what differs: a font assigned whole makes the canvas select a new handle every cell.
    TFontDataKv Data;
    GetFontData(Params->GetFont(), Data);
    ApplyFontData(Data, Canvas->GetFont());
  }
  bool Is3D = CellIs3D(Cell.X, Cell.Y, Params->GetState());
  // Blank cells have no data, so they take on the look of the fixed cells.
  if (GetColCellParams()->GetBlankCell() && !Is3D) Is3D = IsFixed3D();
  TRect Work = AreaRect;
  Integer HorzOffset = AxisBar ? AxisBar->GetDataCellHorzOffset() : GetAxisBarDataCellHorzOffset();
  // A raised edge uses up one pixel of the cell, so the text offset shrinks by one to keep the
  // text in line with cells that have no edge. An offset of 2 becomes 1.
  if (Is3D) {
    Params->FXFrameOffs = HorzOffset - 1;
    if (Params->FDrawCellByThemes) {
      AdjustCellContentRect(Work, true, true);
    } else if (GetFlat()) {
      // Flat cells give up a pixel on the left and top only; the classic look below gives one up
      // on all four sides.
      Work.Left += 1;
      Work.Top += 1;
    } else {
      InflateRect(Work, -1, -1);
    }
  } else {
    Params->FXFrameOffs = HorzOffset;
  }
  // The vertical offset follows the horizontal one but stops at 2, and is one less in a flat grid.
  // A horizontal offset of 5 gives 2, or 1 when flat.
  Params->FYFrameOffs = std::min(Params->FXFrameOffs, 2);
  if (GetFlat() && Params->FYFrameOffs > 0) --Params->FYFrameOffs;

  if (!Params->FSuppressActiveCellColor && Params->GetBlankCell()) Params->SetBackground(GetFixedColor());
  // With row selection on, every cell of the current row counts as current, not just the one in
  // the current column.
  bool Current = Cell.Y == GetRow() && (Cell.X == GetCol() || GetOptions().Contains(goRowSelectKv));
  if (Params->FSuppressActiveCellColor && Current) {
    Params->FHighlight = false;
  } else {
    // Passed by reference: a highlighted cell comes back with a new colour, any other keeps its
    // own. It is stored back because the brush is set from Params further down.
    TColor Back = Params->GetBackground();
    Params->FHighlight =
        HighlightDataCellColor(AreaCell.X, AreaCell.Y, Params->GetText(), Params->GetState(), Back, Canvas->GetFont());
    Params->SetBackground(Back);
  }
  // The state is brought into line with the highlight, since the themed selection drawing and the
  // in-cell controls are given Params and read the state from there.
  if (Params->FHighlight) {
    TGridDrawState S = Params->GetState();
    S.Include(gdSelected);
    Params->SetState(S);
  }
  Params->FCellRect = AreaRect;

  // Has to come before DrawCellArea, which both fills with this brush and compares its colour with
  // the grid's own to let a background picture show through.
  Canvas->GetBrush()->SetColor(GetStyledSystemColor(Params->GetBackground()));
  DrawCellArea(Cell, AreaCell, AxisBar, AreaRect, Params);

  // With FDefaultDrawing off, or for a blank cell, only the background and edges are drawn.
  if (!Params->GetBlankCell() && FDefaultDrawing && !Work.IsEmpty()) {
    TInCellPlaceBoxKv* Box = GetCellPlaceBox(Cell.X, Cell.Y);
    if (!Box || Box->GetChildCount() == 0) {
      // DrawDataCellContent expects a rectangle relative to the cell and adds the cell's corner
      // back. For a cell at 100 whose content starts at 101, the left passed on is 1.
      TRect Content = Work;
      OffsetRect(Content, -AreaRect.Left, -AreaRect.Top);
      DrawDataCellContent(Cell, AreaCell, AxisBar, AreaRect, Params, Content);
    } else {
      // The children's rectangles are relative to the box's inner corner, so the margin is added
      // once here for all of them.
      TRect Origin = AreaRect;
      OffsetRect(Origin, Box->CellMargin.X, Box->CellMargin.Y);
      for (Integer I = 0; I < Box->GetChildCount(); ++I) {
        TInCellPlaceBoxKv* Child = Box->GetChildItem(I);
        // A child with an in-cell control draws itself, and a child without a control is where the
        // data goes. A child whose control lacks the interface draws nothing.
        if (auto* Control = dynamic_cast<IInCellControlKv*>(Child->GetControl()))
          Control->InCellDraw(Canvas, Cell, AreaCell, AxisBar, Origin, Params, Child);
        else if (!Child->GetControl())
          DrawDataCellContent(Cell, AreaCell, AxisBar, Origin, Params, Child->GetCtrlClientRect());
      }
    }
  }
  if (Params->GetBlankCell()) FillCellBackground(Work, Params->FHighlight, Is3D, Params);
  // Drawn last so that the content cannot cover the edges. Themed cells are left out, as their
  // background already carries its own border.
  if (Is3D && !Params->FDrawCellByThemes)
    DrawCellEdges(Canvas, AreaRect, GetFlat(), !(GetFlat() && ThemesEnabledKv()), true, false);
}

void TCustomDBAxisGridKv::DrawDataCellContent(const TGridCoord& Cell, const TGridCoord&, TAxisBarKv* AxisBar,
                                              const TRect& ACellRect, TAxisColCellParamsKv* Params,
                                              const TRect& ContentRect) {
  TRect R = ContentRect;
  OffsetRect(R, ACellRect.Left, ACellRect.Top);
  if (R.IsEmpty() || !AxisBar) return;
  TCanvas* Canvas = GetCanvas();
  // Drawn over the filled background and under the text and images. IsThemedSelectionCell gets the
  // state that DefaultDrawDataCell has already updated for the highlight.
  if (Params->FHighlight && IsThemedSelectionCell(Params->GetState())) {
    if (!Params->FIsCellFilled) {
      Canvas->FillRect(R);
      Params->FIsCellFilled = true;
    }
    DrawThemedSelection(Cell.X, Cell.Y, R, Params->GetState());
    Params->FCellBackgroundDrawnByThemed = true;
  }
  TCustomImageList* Images = AxisBar->GetImageList();
  if (Images && AxisBar->GetShowImageAndText()) {
    // The image gets its own width plus 4 pixels, cut off at the cell's right side. A 16-pixel
    // image takes 20 pixels, and the text area starts at 21.
    TRect ImageRect(R.Left, R.Top, std::min(R.Right, R.Left + Images->GetWidth() + 4), R.Bottom);
    if (!Params->FIsCellFilled) {
      Canvas->GetBrush()->SetColor(GetStyledSystemColor(AxisBar->GetColor()));
      Canvas->FillRect(ImageRect);
    }
    WriteCellImage(Images, nullptr, ImageRect, taCenter, Params->GetImageIndex(), ImageRect, Canvas);
    // The strip may have been filled in the bar's colour, so the brush goes back to the cell's
    // background before the text is written.
    Canvas->GetBrush()->SetColor(GetStyledSystemColor(Params->GetBackground()));
    R.Left = ImageRect.Right + 1;
    // In a narrow column the image can use up the whole width, leaving no room for text.
    if (R.IsEmpty()) return;
  }
  // Read only now, because the themed selection above may have filled the cell in the meantime.
  bool Fill = !Params->FIsCellFilled;
  switch (AxisBar->GetBarType()) {
    case ctCommon:
    case ctPickList:
    case ctLookupField:
    case ctKeyPickList:
    case ctDataList: {
      // The bar can allow wrapping and still refuse it for this height, so both answers are
      // needed.
      bool Wrap = AxisBar->GetWordWrap() && AxisBar->CurLineWordWrap(R.Height());
      WriteCellTextVirtual(AxisBar, Canvas, R, Fill, Params->FXFrameOffs, Params->FYFrameOffs, Params->GetText(),
                           Params->GetAlignment(), AxisBar->GetLayout(), Wrap, AxisBar->GetEndEllipsis(), 0, 0);
      break;
    }
    case ctKeyImageList:
      if (Fill) Canvas->FillRect(R);
      WriteCellImage(AxisBar->GetImageList(), nullptr, R, taCenter, Params->GetImageIndex(), R, Canvas);
      break;
    case ctCheckboxes: {
      if (Fill) Canvas->FillRect(R);
      TSize Size = CheckBoxSizeKv();
      // The box shrinks to fit a cell smaller than itself, and is centred otherwise: 13 pixels in
      // a width of 21 start 4 pixels in.
      Integer W = std::min<Integer>(Size.cx, R.Width()), H = std::min<Integer>(Size.cy, R.Height());
      Integer L = R.Left + (R.Width() - W) / 2, T = R.Top + (R.Height() - H) / 2;
      DrawEditButton(Canvas, TRect(L, T, L + W, T + H), false, false, GetFlat(), bcsCheckboxKv,
                     Params->GetCheckboxState(), Canvas->GetBrush()->GetColor());
      break;
    }
    case ctGraphicData:
      DrawCellData(Canvas, AxisBar, R, false, Fill, 1.0);
      break;
    default:
      break;
  }
}

void TCustomDBAxisGridKv::DrawCellEdges(TCanvas* Canvas, const TRect& ARect, bool Flat, bool RightBottom, bool LeftTop,
                                        bool Pressed) {
  TRect R = ARect;
  // Must run before R is copied into W, so that the edges are drawn at the unmirrored coordinates.
  celldrawingkv::TUnreflectKv Unreflect(this, R);
  bool RTL = UseRightToLeftAlignment();
  UINT Edge = Pressed ? BDR_SUNKENINNER : BDR_RAISEDINNER;
  // Right to left the sides swap, so the flat edge is the mirror image of the left-to-right one.
  UINT LeadSide = RTL ? BF_RIGHT : BF_LEFT;
  UINT TrailSide = RTL ? BF_LEFT : BF_RIGHT;
  HDC DC = Canvas->GetHandle();
  RECT W{R.Left, R.Top, R.Right, R.Bottom};
  if (!Flat) {
    if (RightBottom && LeftTop) {
      DrawEdge(DC, &W, Edge, BF_RECT);
    } else {
      // The top and bottom edges are always drawn; LeftTop and RightBottom only add the side edges
      // to them.
      DrawEdge(DC, &W, Edge, LeftTop ? (BF_TOP | LeadSide) : BF_TOP);
      DrawEdge(DC, &W, Edge, RightBottom ? (BF_BOTTOM | TrailSide) : BF_BOTTOM);
    }
    return;
  }
  // Flat: the grid lines under the bottom (and trailing) edge take the cell's colour.
  Canvas->GetPen()->SetColor(Canvas->GetBrush()->GetColor());
  Canvas->MoveTo(R.Left, R.Bottom - 1);
  Canvas->LineTo(R.Right, R.Bottom - 1);
  if (RightBottom) {
    // The trailing side is the left one when reading right to left. On the right the line sits one
    // pixel in, since R.Right is just outside the rectangle.
    Integer X = RTL ? R.Left : R.Right - 1;
    Canvas->MoveTo(X, R.Top);
    Canvas->LineTo(X, R.Bottom);
  }
  // Comes after the coloured lines so that the raised edge stays on top where they meet.
  DrawEdge(DC, &W, Edge, LeftTop ? (BF_TOP | LeadSide) : BF_TOP);
}

// ---- Buttons, text and images ---------------------------------------------------------------------

void TCustomDBAxisGridKv::PaintCellButton(TAxisBarKv*, TCanvas* Canvas, TEditButtonStyleKv Style,
                                          const TRect& ButtonRect, const TRect& ClipRect, bool Pressed, bool Hot,
                                          bool Flat, bool Enabled, TColor BackColor, TBitmap* Glyph,
                                          Integer Transparency, TCustomImageList* Images, Integer ImageIndex,
                                          bool DrawButtonBack, const String& Caption, TFont* Font) {
  // The part of the button inside the clip rectangle, and the only area a transparent button
  // changes on the canvas.
  TRect Blend;
  Blend.Left = std::max(ButtonRect.Left, ClipRect.Left);
  Blend.Top = std::max(ButtonRect.Top, ClipRect.Top);
  Blend.Right = std::min(ButtonRect.Right, ClipRect.Right);
  Blend.Bottom = std::min(ButtonRect.Bottom, ClipRect.Bottom);
  TCanvas* Target = Canvas;
  TCacheAlphaBitmapKv* Alpha = nullptr;
  if (Transparency > 0) {
    if (Blend.IsEmpty()) return;
    // The off-screen bitmap is as large as the client area, so the button is drawn at the same
    // coordinates in both places. The minimum of 1 avoids an empty bitmap while the grid has no
    // size.
    Alpha = CacheAlphaBitmap(std::max(1, GetClientWidth()), std::max(1, GetClientHeight()));
    Alpha->Capture();
    // The background goes straight onto the real canvas, so the button drawn off-screen is then
    // blended over the right colour.
    if (BackColor != clNone) {
      Canvas->GetBrush()->SetColor(GetStyledSystemColor(BackColor));
      Canvas->FillRect(Blend);
    }
    Target = Alpha->GetCanvas();
  }
  // Pairs Capture with Release on every way out, exceptions included. It is declared outside the
  // drawing block so that the bitmap is still held during the blend at the end.
  struct TReleaseAlpha {
    TCacheAlphaBitmapKv* A;
    ~TReleaseAlpha() {
      if (A) A->Release();
    }
  } Release{Alpha};

  {
    TRect R = ButtonRect;
    // Lives only as long as this block: the old clip region is back before the result is blended,
    // and before the bitmap is released.
    celldrawingkv::TSavedClipKv SavedClip(Target->GetHandle());
    if (R.Left < ClipRect.Left || R.Top < ClipRect.Top || R.Right > ClipRect.Right || R.Bottom > ClipRect.Bottom)
      IntersectClipRect(Target->GetHandle(), ClipRect.Left, ClipRect.Top, ClipRect.Right, ClipRect.Bottom);
    // A flat button without themes leaves a one-pixel strip on its leading side, which is then
    // taken off the rectangle so the button's face does not cover it.
    if (Flat && !ThemesEnabledKv()) {
      bool RTL = UseRightToLeftAlignment();
      TRect Strip = RTL ? TRect(R.Right - 1, R.Top, R.Right, R.Bottom) : TRect(R.Left, R.Top, R.Left + 1, R.Bottom);
      TColor StripColor = Hot ? clBtnFace : BackColor;
      if (StripColor != clNone) {
        Target->GetBrush()->SetColor(GetStyledSystemColor(StripColor));
        Target->FillRect(Strip);
      }
      if (RTL)
        R.Right -= 1;
      else
        R.Left += 1;
    }
    // A caption brings any button style into this branch, so the caption replaces the style's
    // usual symbol.
    if (Style == ebsGlyphKv || !Caption.empty()) {
      if (DrawButtonBack) {
        if (Flat && !Hot && !ThemesEnabledKv()) {
          if (BackColor != clNone) {
            Target->GetBrush()->SetColor(GetStyledSystemColor(BackColor));
            Target->FrameRect(R);
          }
          // The flat look has a one-pixel frame and the full button background below a two-pixel
          // border, hence the different insets.
          InflateRect(R, -1, -1);
          Target->GetBrush()->SetColor(GetStyledSystemColor(clBtnFace));
          Target->FillRect(R);
        } else {
          DrawButtonBackgroundKv(Target, R, BackColor, Enabled, Hot, Flat, Pressed);
          InflateRect(R, -2, -2);
        }
      } else if (BackColor != clNone) {
        Target->GetBrush()->SetColor(GetStyledSystemColor(BackColor));
        Target->FillRect(R);
      }
      // Only the content moves by a pixel; the background is already painted, which gives the look
      // of a pushed button.
      if (Pressed) OffsetRect(R, 1, 1);
      // Only one of the three is drawn, in this order: caption, image from the list, glyph.
      if (!Caption.empty()) {
        if (Font) Target->GetFont()->Assign(Font);
        // The clear brush keeps the text from painting a box over the button's face; it is made
        // solid again for later fills.
        Target->GetBrush()->SetStyle(bsClear);
        WriteTextKv(Target, R, false, 0, 0, Caption, 2, 1, false, false, 0, 0, 0, true);
        Target->GetBrush()->SetStyle(bsSolid);
      } else if (Images && ImageIndex >= 0) {
        DrawImageListCentered(Target, R, Images, ImageIndex, false);
      } else if (Glyph && !Glyph->GetEmpty()) {
        Integer X = R.Left + (R.Width() - Glyph->GetWidth()) / 2, Y = R.Top + (R.Height() - Glyph->GetHeight()) / 2;
        Target->Draw(X, Y, Glyph);
      }
    } else {
      PaintButtonControlKv(Target, R, BackColor, EditButtonDrawStyleKv(Style), Pressed ? 1 : 0, Flat, Hot,
                           Enabled, cbUnchecked, 1.0, DrawButtonBack);
    }
  }

  if (Alpha) {
    // The constant alpha fades the whole button evenly. AC_SRC_ALPHA, used only when the library
    // manager allows it, makes the blend take each pixel's own alpha into account as well.
    BLENDFUNCTION F{AC_SRC_OVER, 0, CellButtonConstantAlpha(Transparency),
                    Byte(KvLibManager()->GetUseAlphaFormatInAlphaBlend() ? AC_SRC_ALPHA : 0)};
    GdiAlphaBlend(Canvas->GetHandle(), Blend.Left, Blend.Top, Blend.Width(), Blend.Height(),
                  Alpha->GetCanvas()->GetHandle(), Blend.Left, Blend.Top, Blend.Width(), Blend.Height(), F);
  }
}

namespace celldrawingkv {

// The text painter's alignment and layout codes of a cell's text; right-to-left reading mirrors
// the horizontal alignment.
void TextCodes(bool ReadsRTL, TAlignment Alignment, TTextLayout Layout, Integer& Align, Integer& VAlign) {
  if (ReadsRTL && Alignment == taLeftJustify)
    Alignment = taRightJustify;
  else if (ReadsRTL && Alignment == taRightJustify)
    Alignment = taLeftJustify;
  // The horizontal codes are 0 left, 1 right, 2 centre; the vertical ones are 0 top, 1 centre, 2
  // bottom. The fixed pair 2, 1 in other calls here therefore means centred both ways.
  Align = Alignment == taRightJustify ? 1 : Alignment == taCenter ? 2 : 0;
  VAlign = Layout == tlCenter ? 1 : Layout == tlBottom ? 2 : 0;
}

}  // namespace celldrawingkv

void TCustomDBAxisGridKv::WriteCellText(TAxisBarKv* AxisBar, TCanvas* Canvas, const TRect& ARect, bool FillRect,
                                        Integer DX, Integer DY, const String& Text, TAlignment Alignment,
                                        TTextLayout Layout, bool WordWrap, bool EndEllipsis, Integer LeftMarg,
                                        Integer RightMarg) {
  TRect R = ARect;
  celldrawingkv::TUnreflectKv Unreflect(this, R);
  bool ReadsRTL = AxisBar ? AxisBar->UseRightToLeftReading() : UseRightToLeftReading();
  // The margins change sides together with the alignment, which TextCodes mirrors for the same
  // reading order.
  if (ReadsRTL) std::swap(LeftMarg, RightMarg);
  Integer Align, VAlign;
  celldrawingkv::TextCodes(ReadsRTL, Alignment, Layout, Align, VAlign);
  WriteTextKv(Canvas, R, FillRect, DX, DY, Text, Align, VAlign, WordWrap, EndEllipsis, LeftMarg, RightMarg,
              ReadsRTL ? 1 : 0, !WordWrap);
}

// Works like WriteCellText but through the vertical text painter, which takes neither margins nor
// a reading order.
void TCustomDBAxisGridKv::WriteCellVertText(TAxisBarKv* AxisBar, TCanvas* Canvas, const TRect& ARect, bool FillRect,
                                            Integer DX, Integer DY, const String& Text, TAlignment Alignment,
                                            TTextLayout Layout, bool WordWrap, bool EndEllipsis) {
  TRect R = ARect;
  celldrawingkv::TUnreflectKv Unreflect(this, R);
  Integer Align, VAlign;
  celldrawingkv::TextCodes(AxisBar ? AxisBar->UseRightToLeftReading() : UseRightToLeftReading(), Alignment, Layout,
                           Align, VAlign);
  WriteTextVerticalKv(Canvas, R, FillRect, DX, DY, Text, Align, VAlign, WordWrap, EndEllipsis);
}

// Passes everything on unchanged to WriteCellText. DrawDataCellContent writes its text through
// this method, so changes made here reach all the text-like bar types.
void TCustomDBAxisGridKv::WriteCellTextVirtual(TAxisBarKv* AxisBar, TCanvas* Canvas, const TRect& ARect,
                                               bool FillRect, Integer DX, Integer DY, const String& Text,
                                               TAlignment Alignment, TTextLayout Layout, bool WordWrap,
                                               bool EndEllipsis, Integer LeftMarg, Integer RightMarg) {
  WriteCellText(AxisBar, Canvas, ARect, FillRect, DX, DY, Text, Alignment, Layout, WordWrap, EndEllipsis, LeftMarg,
                RightMarg);
}

void TCustomDBAxisGridKv::DrawEditButton(TCanvas* Canvas, const TRect& ARect, bool Pressed, bool Active, bool Flat,
                                         TDrawButtonControlStyleKv Style, TCheckBoxState CheckState,
                                         TColor BackColor) {
  TRect R = ARect;
  celldrawingkv::TUnreflectKv Unreflect(this, R);
  PaintButtonControlKv(Canvas, R, BackColor, Style, Pressed ? 1 : 0, Flat, Active, true, CheckState, 1.0, true);
}

void TCustomDBAxisGridKv::WriteCellImage(TCustomImageList* Images, TGraphic* Graphic, const TRect& ARect,
                                         TAlignment Placement, Integer ImageIndex, const TRect& ClipRect,
                                         TCanvas* Canvas) {
  if (!Images && !Graphic) return;
  TRect R = ARect, Clip = ClipRect;
  // Has to be read before the next line, which turns the mirroring off.
  bool Mirrored = GetCanvasRightToLeftReflected();
  celldrawingkv::TUnreflectKv Unreflect(this, R);
  // ClipRect is still in mirrored coordinates at this point, so the converted cell rectangle takes
  // its place. A clip smaller than the cell therefore has an effect only on an unmirrored canvas.
  if (Mirrored) Clip = R;
  DrawImageInRect(Images, Graphic, Canvas, R, ImageIndex, 0, 0, Placement, Clip, 1.0, true);
}

void TCustomDBAxisGridKv::DrawCheckBoxFrame(TCanvas* Canvas, const TRect& ARect, bool Pressed, TCheckBoxState State) {
  DrawClassicCheckBox(Canvas->GetHandle(), ARect, State, true, GetFlat(), Pressed, false);
}

// ---- Pictures -------------------------------------------------------------------------------------

TPicture* TCustomDBAxisGridKv::GetPictureForField(TAxisBarKv* AxisBar) {
  // The caller owns the picture returned. Until then the smart pointer holds it, so an exception
  // while loading does not leak it.
  auto Picture = std::make_unique<TPicture>();
  auto* Blob = dynamic_cast<TBlobField*>(AxisBar ? AxisBar->GetField() : nullptr);
  // A missing bar, a field that is not a blob and a null value all give an empty picture, not a
  // null pointer.
  if (!Blob || Blob->IsNull()) return Picture.release();
  TMemoryStream Stream;
  Blob->SaveToStream(&Stream);
  NativeInt Size = Stream.GetSize(), Start = 0;
  const auto* Data = static_cast<const Byte*>(Stream.GetMemory());
  TGraphicClass Class = nullptr;
  if (GraphicProviderCount() > 0) {
    // The providers are told how many bytes there are, so a short blob is never read past.
    Class = GetGraphicClassForData(Data, size_t(Size));
    // When the data is not recognised from its first byte, it is checked for an 8-byte header. The
    // size test comes first, so the copies below stay within the blob.
    if (!Class && Blob->GetGraphicHeader() && Size > 7) {
      Word W1 = 0, W2 = 0;
      Cardinal Rest = 0;
      std::memcpy(&W1, Data, 2);
      std::memcpy(&W2, Data + 2, 2);
      std::memcpy(&Rest, Data + 4, 4);
      // The last header field must equal the number of bytes after the header. In a blob of 1008
      // bytes it has to be 1000, and the image then starts at byte 8.
      if (W1 == 1 && W2 == 0x0100 && NativeInt(Rest) == Size - 8) {
        Start = 8;
        Class = GetGraphicClassForData(Data + 8, size_t(Size - 8));
      }
    }
  }
  // Data nobody recognises is tried as a bitmap. If that fails too, the exception goes to the
  // caller, and DrawCellData shows it as text.
  if (!Class) Class = TBitmap::StaticClass();
  std::unique_ptr<TGraphic> Graphic(Class.Create());
  // Saving the blob has left the stream at its end, so it is moved back to where the image begins.
  Stream.SetPosition(Start);
  Graphic->LoadFromStream(&Stream);
  if (auto* Bitmap = dynamic_cast<TBitmap*>(Graphic.get())) Bitmap->SetIgnorePalette(true);
  Picture->SetGraphic(Graphic.get());
  return Picture.release();
}

void TCustomDBAxisGridKv::DrawCellData(TCanvas* Canvas, TAxisBarKv* AxisBar, const TRect& ARect, bool, bool Fill,
                                       Double Zoom) {
  // Messages and field text use the grid's own font, not the cell's, and are centred both ways on
  // a single line.
  auto WriteCentred = [&](const String& Text) {
    Canvas->GetFont()->Assign(GetFont());
    WriteTextKv(Canvas, ARect, Fill, 0, 0, Text, 2, 1, false, false, 0, 0, 0, true);
  };
  if (!GetDrawGraphicData()) {
    TField* Field = AxisBar ? AxisBar->GetField() : nullptr;
    WriteCentred(Field ? Field->GetDisplayText() : String());
    return;
  }
  std::unique_ptr<TPicture> Picture;
  // A damaged image must not break off the painting of the grid, so the error message is written
  // in the cell instead.
  try {
    Picture.reset(GetPictureForField(AxisBar));
  } catch (const Exception& E) {
    WriteCentred(E.Message() + L" - Incorrect image format.");
    return;
  }
  TGraphic* Graphic = Picture->GetGraphic();
  if (!Graphic || Graphic->GetEmpty()) {
    if (Fill) Canvas->FillRect(ARect);
    return;
  }
  TRect Target = CalcCellPictureRect(Picture->GetWidth(), Picture->GetHeight(), Zoom, ARect);
  // The whole cell is filled first because the picture, which keeps its proportions, usually
  // leaves some of it uncovered.
  if (Fill) Canvas->FillRect(ARect);
  Canvas->StretchDraw(Target, Graphic);
}
