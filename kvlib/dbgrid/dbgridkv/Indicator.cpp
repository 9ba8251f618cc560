/*
 * Paints the grid's indicator column, the cells of its filter row and the corner between the
 * scroll bars, and counts the title and filter rows above the data. An indicator cell is built
 * from back to front: the background, then the state glyph at the right edge, the check box to its
 * left, and the record number in the width that remains. The glyph helpers choose their pictures
 * by whether themes are on and whether a custom style is active. Everything is read at paint time
 * from the option sets, the data link, the selection and the hot cell; painting the active
 * record's row can also write FSelRow.
 */
#include "kvlib/dbgrid/dbgridkv/Indicator.h"

#include <cmath>
#include <vector>

#include "kvlib/dbgrid/dbgridkv/ColumnFilter.h"
#include "kvlib/dbgrid/dbgridkv/ColumnFooters.h"
#include "kvlib/dbgrid/dbgridkv/Columns.h"
#include "kvlib/dbgrid/dbgridkv/FilterRow.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/InstantRead.h"
#include "kvlib/dbgrid/dbgridkv/Params.h"
#include "kvlib/dbgrid/dbgridkv/Seams.h"
#include "kvlib/dbgrid/dbgridkv/Selection.h"
#include "kvlib/dbgrid/dbgridkv/Style.h"
#include "kvlib/dbgrid/dbgridkv/UnitStart.h"
#include "kvlib/foundation/ToolCtrlsKv.h"
#include "kvlib/foundation/toolctrls/Painting.h"

String IndicatorRecNoTextKv(Integer RecNo, Integer Step, Integer RecordCount, bool CurrentRow, bool Inserting,
                            bool GroupRow) {
  // This test has to come first: the next line would otherwise number an inserted current row,
  // since it accepts any current row.
  if (RecNo <= 0 || GroupRow || (CurrentRow && Inserting)) return String();
  // With Step 10 and 57 records, 20 and 57 get their numbers here, while 23 and 25 fall through.
  // The Step > 0 test guards the remainder against a division by zero.
  if (RecNo == 1 || RecNo == RecordCount || CurrentRow || (Step > 0 && RecNo % Step == 0)) return IntToStr(RecNo);
  // A step below 1 numbers nothing between the ends: nothing divides by it.
  if (Step <= 0 || Step % 2 == 1) return String(1, Char(0x00B7));
  // Step is even and at least 2 here, so the halfway point is exact: with Step 10, record 25
  // leaves 25 % 10 = 5 = 10 / 2 and gets the dash, while 23 leaves 3 and gets the dot.
  if (RecNo % Step == Step / 2) return L"-";
  return String(1, Char(0x00B7));
}

// ---- Rows above the data --------------------------------------------------------------------------

Integer TCustomDBGridKv::GetTitleRowCount() { return FOptions.Contains(dgTitles) ? 1 : 0; }
// The row counts only while the filter is visible and placed under the titles; a filter at another
// location adds no row here.
Integer TCustomDBGridKv::GetFilterRowCount() {
  return FSTFilter && FSTFilter->GetVisible() && FSTFilter->GetLocation() == stflUnderTitleFilterKv ? 1 : 0;
}

// ---- Glyphs ----------------------------------------------------------------------------------------

namespace indicatorkv {

// The two colours of an arrow glyph of kind 0 (1 when highlighted): light first.
void ArrowColors(TCustomDBGridKv* Grid, Integer Kind, TColor& Light, TColor& Dark) {
  // Kinds 1 and 4 have fixed colours, whatever the style; other kinds take theirs from the style
  // or the system colours below.
  if (Kind == 1) {
    Dark = MixColorsByPercent(clWhite, clBlack, 7);
    Light = clWhite;
  } else if (Kind == 4) {
    // Equal ends make the gradient a single flat colour for the row being searched.
    Light = Dark = DBGridKvInplaceSearchColor;
  } else if (IsCustomStyleActiveKv()) {
    // Both ends are mixed from the style's button text and fixed colours, so the arrow follows the
    // style.
    const TColor Fixed = GetStyledSystemColor(Grid->GetFixedColor()), Font = GetStyledSystemColor(clBtnText);
    Dark = MixColorsByPercent(Font, Fixed, 40);
    Light = MixColorsByPercent(Font, Fixed, 10);
    // Which mix is brighter depends on whether the style is dark or light, so the two are ordered
    // by luminance to keep Light the brighter one.
    if (ColorLuminance(Light) < ColorLuminance(Dark)) std::swap(Light, Dark);
  } else {
    Dark = MixColorsByPercent(cl3DDkShadow, clBlack, 30);
    Light = MixColorsByPercent(cl3DDkShadow, clWhite, 0);
  }
}

// The classic image of each glyph kind in the indicator list.
constexpr Integer ClassicImage[5] = {0, 5, 1, 2, 6};

}  // namespace indicatorkv

// GlyphKind as DrawIndicatorCell passes it: 0 for the plain current row, 1 for a selected one, 2
// while editing, 3 while inserting, 4 during an in-place search. Without themes all five come from
// the classic image list; with themes 2 and 3 are small images and the others are arrows built
// from lines. The offsets shift the centred picture in pixels.
void TCustomDBGridKv::DrawIndicatorGlyph(Integer, Integer, Integer GlyphKind, Integer XOffset, Integer YOffset,
                                         const TRect& ARect) {
  // Also keeps the index into the five entries of ClassicImage in range.
  if (GlyphKind < 0 || GlyphKind > 4) return;
  TCanvas* C = GetCanvas();
  TCustomImageList* Classic = DBGridKvIndicatorImages();
  // Centres an image in ARect and draws nothing when the list is missing or too short for the
  // index. A picture larger than ARect gets a negative margin and sticks out on both sides.
  auto Centred = [&](TCustomImageList* Images, Integer Index, Integer DY) {
    if (!Images || Index < 0 || Index >= Images->GetCount()) return;
    const Integer X = (ARect.Left + ARect.Right - Images->GetWidth()) / 2 + XOffset;
    const Integer Y = (ARect.Top + ARect.Bottom - Images->GetHeight()) / 2 + YOffset + DY;
    Images->Draw(C, X, Y, Index);
  };
  if (!ThemesEnabledKv()) {
    Centred(Classic, indicatorkv::ClassicImage[GlyphKind], 0);
    return;
  }
  if (GlyphKind == 2 || GlyphKind == 3) {
    // The small list comes through a hook that may be unset, and the hook itself may return null;
    // both cases end in the classic picture.
    TCustomImageList* Small = DBGridKvGetIMList10Proc ? DBGridKvGetIMList10Proc() : nullptr;
    if (!Small) {
      // Without the grid resources the grid's own list has the same pictures.
      Centred(Classic, indicatorkv::ClassicImage[GlyphKind], 0);
      return;
    }
    Integer Index = GlyphKind == 2 ? 6 : 4;
    // A fixed colour darker than the button text means a dark style, which takes another pair of
    // images: 16 for editing and 15 for inserting.
    if (IsCustomStyleActiveKv() &&
        ColorLuminance(GetStyledSystemColor(GetFixedColor())) < ColorLuminance(GetStyledSystemColor(clBtnText)))
      Index = GlyphKind == 2 ? 16 : 15;
    Centred(Small, Index, 1);
    return;
  }
  TColor Light, Dark;
  indicatorkv::ArrowColors(this, GlyphKind, Light, Dark);
  // Right ends of nine stacked horizontal lines that all start at 0: they grow from 1 to 5 and
  // shrink back to 1, which gives a triangle pointing right with its tip on the fifth line.
  static constexpr Integer Ends[9] = {1, 2, 3, 4, 5, 4, 3, 2, 1};
  std::vector<TPoint> Lines;
  // Each line adds a start and an end point, so Lines holds consecutive pairs, 18 points in all.
  for (Integer I = 0; I < 9; ++I) {
    Lines.push_back(TPoint(0, I));
    Lines.push_back(TPoint(Ends[I], I));
  }
  // The classic image's size only places the arrow where that image would stand. Without the list
  // both sizes are 0 and the arrow starts at the middle of ARect.
  const Integer W = Classic ? Classic->GetWidth() : 0, H = Classic ? Classic->GetHeight() : 0;
  const TPoint Origin((ARect.Left + ARect.Right - W) / 2 + XOffset, (ARect.Top + ARect.Bottom - H) / 2 + YOffset + 1);
  DrawGradientLines(C, Origin, Lines, Light, Dark);
}

// Draws the drop-down sign of the indicator title, pointing down. With themes it is made of
// gradient lines, without them it is image 2 of the sort-marker list.
void TCustomDBGridKv::DrawIndicatorArrowGlyph(bool Highlighted, const TRect& ARect) {
  TCanvas* C = GetCanvas();
  // Two cases meet here: with themes the rectangle is too low for the arrow and nothing is drawn;
  // without themes the image is used at any height.
  if (!ThemesEnabledKv() || ARect.Height() <= 6) {
    if (ThemesEnabledKv()) return;
    TCustomImageList* Images = DBGridKvSortMarkerImages();
    if (!Images || Images->GetCount() <= 2) return;
    Images->Draw(C, (ARect.Left + ARect.Right - Images->GetWidth()) / 2,
                 (ARect.Top + ARect.Bottom - Images->GetHeight()) / 2, 2);
    return;
  }
  // The number of lines grows with the square root of the scale: 4 at scale 1, and at scale 2 4 *
  // 1.41 = 5.66, rounded to 6.
  const Integer N = Integer(std::lround(4 * std::sqrt(Double(GetScaleFactor()))));
  std::vector<TPoint> Lines;
  // Each line is one pixel shorter at both ends than the one above. For N = 4 they run 0 to 7, 1
  // to 6, 2 to 5 and 3 to 4.
  for (Integer I = 0; I < N; ++I) {
    Lines.push_back(TPoint(I, I));
    Lines.push_back(TPoint(2 * N - I - 1, I));
  }
  TColor Light, Dark;
  indicatorkv::ArrowColors(this, Highlighted ? 1 : 0, Light, Dark);
  DrawGradientLines(C, TPoint((ARect.Left + ARect.Right - 7) / 2 + 1, (ARect.Top + ARect.Bottom - 7) / 2), Lines,
                    Light, Dark);
}

// Writes a label into the top right corner of ARect, as large as its text plus 4 pixels each way;
// ARect's bottom and left edges do not limit it.
void TCustomDBGridKv::DrawIndicatorText(const String& Text, const TRect& ARect, TFont* AFont, Integer FontSize,
                                        TColor Color) {
  TCanvas* C = GetCanvas();
  // Without AFont the canvas keeps its font. The size is set after Assign, which would overwrite
  // it, and both come before TextExtent, which measures with the current font.
  if (AFont) C->GetFont()->Assign(AFont);
  C->GetFont()->SetSize(FontSize);
  C->GetBrush()->SetColor(Color);
  const TSize Size = C->TextExtent(Text);
  // A text 20 wide and 12 high gets a label of 24 by 16; the margins of 2 passed to WriteTextKv
  // take up the extra 4 pixels.
  const TRect Label(ARect.Right - Size.cx - 4, ARect.Top, ARect.Right, ARect.Top + Size.cy + 4);
  WriteTextKv(C, Label, true, 2, 2, Text, 2, 0, false, false, 0, 0, 0, true);
}

// A small arrow of three lines, 0 to 6, 1 to 5 and 2 to 4, in the dark grid line colour;
// highlighted, the gradient starts from white.
void TCustomDBGridKv::DrawDownArrowGlyph(const TRect& ARect, bool Highlighted) {
  const TColor Dark = GetGridLineParams()->GetDarkColor();
  std::vector<TPoint> Lines;
  for (Integer I = 0; I < 3; ++I) {
    Lines.push_back(TPoint(I, I));
    Lines.push_back(TPoint(6 - I, I));
  }
  DrawGradientLines(GetCanvas(), TPoint((ARect.Left + ARect.Right - 6) / 2, (ARect.Top + ARect.Bottom - 3) / 2), Lines,
                    Highlighted ? clWhite : Dark, Dark);
}

// ---- The corner between the scroll bars --------------------------------------------------------------

void TCustomDBGridKv::PaintBorder() {
  // The inherited border goes first, so the corner lines lie on top of it.
  TCustomDBAxisGridKv::PaintBorder();
  if (GetBorderWidth() == 0 || !HandleAllocated() || UseRightToLeftAlignment()) return;
  // The corner exists only while the window shows both scroll bars, so the live window style is
  // asked rather than a grid setting.
  const LONG_PTR Style = GetWindowLongPtrW(GetHandle(), GWL_STYLE);
  if ((Style & WS_HSCROLL) == 0 || (Style & WS_VSCROLL) == 0) return;
  // The corner lies outside the client area, where the grid's canvas can't draw; the window DC
  // covers the whole window and has its origin at the window's top left.
  HDC DC = GetWindowDC(GetHandle());
  if (!DC) return;
  RECT Client{}, Window{};
  ::GetClientRect(GetHandle(), &Client);
  // Client point (0, 0) in screen coordinates, less the window's corner, gives the border offset.
  // With the window at 100, the client origin at 102 and a client width of 300, X is 102 - 100 +
  // 300 - 1 = 301.
  POINT Origin{0, 0};
  ::ClientToScreen(GetHandle(), &Origin);
  GetWindowRect(GetHandle(), &Window);
  // The square right of the horizontal bar and under the vertical one, in window coordinates.
  const Integer X = Origin.x - Window.left + Client.right - 1, Y = Origin.y - Window.top + Client.bottom - 1;
  const Integer W = GetSystemMetrics(SM_CXVSCROLL), H = GetSystemMetrics(SM_CYHSCROLL);
  HPEN Pen = CreatePen(PS_SOLID, 1, ColorToRGB(GetStyledSystemColor(clBtnFace)));
  HGDIOBJ Old = SelectObject(DC, Pen);
  // One stroke up the left side of the corner and then along its top.
  MoveToEx(DC, X, Y + H, nullptr);
  LineTo(DC, X, Y);
  LineTo(DC, X + W, Y);
  // The old pen goes back before the delete, because GDI doesn't free a pen that is still selected
  // into a DC.
  SelectObject(DC, Old);
  DeleteObject(Pen);
  ReleaseDC(GetHandle(), DC);
}

// ---- The indicator cell ------------------------------------------------------------------------------

namespace indicatorkv {

// The text of a record number or count: the grid font one point smaller, centred both ways.
void WriteNumber(TCustomDBGridKv* Grid, TCanvas* C, const TRect& R, const String& Text) {
  // The width is zero or less when the glyph and the check boxes fill the whole cell.
  if (Text.empty() || R.Width() <= 0) return;
  C->GetFont()->Assign(Grid->GetFont());
  C->GetFont()->SetSize(Grid->GetFont()->GetSize() - 1);
  WriteTextKv(C, R, false, 0, 0, Text, 2, 1, true, false, 0, 0, 0, false);
}

}  // namespace indicatorkv

// Paints one cell of the indicator column in three separate ways: the title row, data rows while
// the link is active, and all other rows. The first two return early, so the code at the end also
// serves data rows of an inactive link.
void TCustomDBGridKv::DrawIndicatorCell(Integer ACol, Integer ARow, Integer AreaCol, Integer AreaRow,
                                        const TRect& ARect, TGridDrawState AState, TCellAreaTypeKv AreaType) {
  TCanvas* C = GetCanvas();
  TDBGridIndicatorParamsKv* Ind = GetIndicatorParams();
  const bool Is3D = CellIs3D(ACol, ARow, AState);
  const bool ByStyle = DrawFixedCellByStyle(ACol, ARow, Is3D, AreaType, AState, AreaRow, AreaCol);
  const bool AllSelected = GetSelection()->GetSelectionType() == gstAll;
  // The title row fills as the titles do, every other row as the indicator.
  const TGridCellFillStyleKv FillStyle =
      AreaType.VertType == vctTitleKv ? TitleParams()->GetActualFillStyle() : Ind->GetActualFillStyle();
  // Fills the cell in one of three ways: a plain fill when there is no style object, a themed or
  // custom-style background when the cell is drawn by style, and otherwise the style object's
  // fixed-cell painter with the state packed in S. Callers must settle Color first, since the
  // cell's contents go over this fill.
  auto Background = [&](TColor Color, bool Pressed, bool Selected, TColor SecondColor) {
    C->GetBrush()->SetColor(GetStyledSystemColor(Color));
    if (!FStyle) {
      C->FillRect(ARect);
      // Edges are drawn here only for a 3D cell that the style does not draw itself.
      if (Is3D && !ByStyle) DrawCellEdges(C, ARect, GetFlat(), true, true, Pressed);
      return;
    }
    const bool Split = FStyle->GetThemeTitleFillElementValue() == gtfeSplitButtonKv;
    if (ByStyle) {
      TRect Fill = ARect;
      if (FillStyle == cfstThemedKv) FStyle->GetThemeTitleFillRect(Fill, true, true);
      if (IsCustomStyleActiveKv())
        FStyle->DrawCustomStyleCellBackground(this, C, Fill, FillStyle, Color, AState, ACol, ARow, Pressed, TRect());
      else
        DrawThemedCellBackground(C, cfstThemedKv, Fill, Pressed, Selected, Split ? TRect() : ARect, false, Is3D,
                                 SecondColor);
      return;
    }
    TDBGridDrawFixedStateKv S;
    S.FillStyle = FillStyle;
    S.FillColor = Color;
    S.StartGradientColor = SecondColor;
    S.EndGradientColor = clDefault;
    S.DrawByThemesOverLines = Split;
    S.Pressed = Pressed;
    S.Selected = Selected;
    S.The3DRect = Is3D;
    S.HorzLineColor = Ind->GetHorzLineColor();
    S.VertLineColor = Ind->GetVertLineColor();
    TRect Inside = ARect;
    FStyle->DrawFixedCellBackground(this, C, ARect, true, Inside, AState, S);
    if (IsCustomStyleActiveKv()) C->GetFont()->SetColor(GetTitleFont()->GetColor());
  };
  const bool ShowRecNo = FOptionsKv.Contains(dghShowRecNo);
  // The widths are taken from the right edge. With record numbers and a check box width of 16, a
  // cell ending at 60 has its glyph in 51 to 60, the box in 35 to 51 and the number left of 35.
  // Without dgIndicator the glyph takes no room.
  const Integer GlyphWidth = FOptions.Contains(dgIndicator) ? (ShowRecNo ? 9 : 11) : 0;
  const bool Checkboxes = FIndicatorOptions.Contains(gioShowRowselCheckboxesKv);
  const Integer BoxesWidth = Checkboxes ? FRowselCheckboxesWidth : 0;
  // The rest of the cell, left of the check boxes and the glyph: the record number's.
  const TRect NumberRect(ARect.Left, ARect.Top, ARect.Right - GlyphWidth - BoxesWidth, ARect.Bottom);

  if (AreaType.VertType == vctTitleKv) {
    TColor Color = IsCustomStyleActiveKv() ? GetStyledSystemColor(clBtnFace) : TitleParams()->GetColor();
    // The colour call runs only when everything is selected; otherwise Color and the font stay as
    // they were.
    bool Highlight = AllSelected && GetCellSelectionColors(ACol, ARow, AreaCol, AreaRow, AreaType, AState, true,
                                                           Color, C->GetFont());
    const bool Pressed = FIndicatorTitle->GetDown() && FPressed;
    Background(Color, Pressed, Highlight,
               TitleParams()->GetSecondColorStored() ? TitleParams()->GetSecondColor() : clDefault);
    if (FIndicatorTitle->GetShowDropDownSign()) {
      // The sign's strip is 12 pixels wide at scale 1 and 18 at scale 1.5; while pressed it moves
      // by 2 pixels with the button.
      const Integer W = Integer(std::lround(12 * Double(GetScaleFactor())));
      TRect Sign(ARect.Right - W, ARect.Top, ARect.Right, ARect.Bottom);
      if (Pressed) OffsetRect(Sign, 2, 2);
      DrawIndicatorArrowGlyph(Highlight, Sign);
    }
    return;
  }

  TAxisGridDataLinkKv* Link = GetDataLink();
  if (AreaType.VertType == vctDataKv && Link->GetActive()) {
    TColor Color = Ind->GetColor();
    // Rows below the last record get a background but no glyph, box or number, and no record is
    // read for them.
    if (AreaRow < 0 || AreaRow >= InstantReadRecordCount()) {
      Background(Color, false, false, clDefault);
      return;
    }
    TDataSet* DataSet = Link->GetDataSet();
    bool Selected = AllSelected, Current = false;
    Integer RecNo = 0;
    {
      // The bookmark and the record number have to be taken while Read is alive, since they belong
      // to the record of AreaRow. The block ends its life before the current row and the dataset
      // state are asked for.
      TDBGridKvInstantReadScope Read(this, AreaRow);
      // With everything selected no bookmark is compared; other selection types than record
      // bookmarks leave the row unselected here.
      if (!Selected && GetSelection()->GetSelectionType() == gstRecordBookmarks)
        Selected = GetSelection()->DataCellSelected(-1, DataSet->GetBookmark());
      RecNo = GetSumList()->RecNo();
    }
    Current = IsCurrentDataRow(AreaRow);
    C->GetFont()->Assign(GetFont());
    // Mixed with black before the selection colours are asked for, so those start from the current
    // row's darker colour.
    if (Current && ThemesEnabledKv()) Color = MixColorsByPercent(Color, clBlack, 10);
    const bool Highlight =
        Selected && GetCellSelectionColors(ACol, ARow, AreaCol, AreaRow, AreaType, AState, true, Color, C->GetFont());
    Background(Color, false, Highlight, clDefault);
    const TDataSetState State = DataSet->GetState();
    if (FOptions.Contains(dgIndicator) && Current) {
      // Dataset states other than edit, insert and browse keep kind 0. While browsing, a running
      // in-place search wins over the selected look.
      Integer Kind = 0;
      if (State == dsEdit)
        Kind = 2;
      else if (State == dsInsert)
        Kind = 3;
      else if (State == dsBrowse)
        Kind = GetInplaceSearching() ? 4 : Selected ? 1 : 0;
      const TRect GlyphRect(ARect.Right - GlyphWidth, ARect.Top, ARect.Right, ARect.Bottom);
      DrawIndicatorGlyph(ACol, ARow, Kind, 0, ShowRecNo ? 0 : 1, GlyphRect);
      // A side effect of painting: the grid row of the active record is remembered, so with a top
      // offset of 2 and AreaRow 3, FSelRow becomes 5. It happens only with dgIndicator set.
      if (Link->GetActiveRecord() == AreaRow) FSelRow = GetTopDataOffset() + AreaRow;
    }
    if (Checkboxes && BoxesWidth > 0) {
      const TRect Area(ARect.Right - GlyphWidth - BoxesWidth, ARect.Top, ARect.Right - GlyphWidth, ARect.Bottom);
      const TRect Box = AlignCheckBoxRect(Area, taCenter, taVerticalCenter);
      TRect HotArea = Area;
      // Widened by the grid line's width, so the box is still hot when the mouse is on the line
      // beside it.
      InflateRect(HotArea, GetGridLineWidth(), GetGridLineWidth());
      const bool Hot = GetHotTrackCell().X == ACol && GetHotTrackCell().Y == ARow && IsMouseInRect(HotArea);
      DrawEditButton(C, Box, false, Hot, GetFlat(), bcsCheckboxKv, Selected ? cbChecked : cbUnchecked,
                     GetStyledSystemColor(Color));
    }
    if (ShowRecNo)
      indicatorkv::WriteNumber(this, C, NumberRect,
                               IndicatorRecNoTextKv(RecNo, Ind->GetRecNoShowStep(), GetSumList()->RecordCount(), Current,
                                                    State == dsInsert, false));
    return;
  }

  // The filter row, the footer rows and rows while the link is inactive.
  TColor Color = Ind->GetColor();
  // As in the title row, the selection colours are asked for only when everything is selected.
  const bool Highlight =
      AllSelected && GetCellSelectionColors(ACol, ARow, AreaCol, AreaRow, AreaType, AState, true, Color, C->GetFont());
  Background(Color, false, Highlight, clDefault);
  // The first footer row shows the record count in the place where data rows show their number.
  if (AreaType.VertType == vctFooterKv && AreaRow == 0 && ShowRecNo && Link->GetActive()) {
    const Integer Count = GetSumList()->RecordCount();
    TDataSet* DataSet = Link->GetDataSet();
    // The count is left out while the first data row is a record being inserted, and also when
    // there are no records.
    const bool InsertingFirst = DataSet && DataSet->GetState() == dsInsert && IsCurrentDataRow(0);
    if (Count >= 1 && !InsertingFirst) indicatorkv::WriteNumber(this, C, NumberRect, IntToStr(Count));
  }
}

// ---- The filter row --------------------------------------------------------------------------------

void TCustomDBGridKv::DrawFilterRowCell(Integer ACol, Integer ARow, Integer ColumnIndex, Integer AreaRow,
                                        TCellAreaTypeKv AreaType, const TRect& ARect, TGridDrawState AState,
                                        bool& Highlight) {
  // Paints a cell of the row under the titles: a plain title-coloured fill when the column has no
  // visible filter there, else the filter's expression and, if wanted, a drop-down button.
  // Highlight is set on both paths for the caller.
  TCanvas* C = GetCanvas();
  TDBGridColumnsKv* Columns = GetColumns();
  // Column stays null for an index out of range and for cells outside the data columns; the code
  // below relies on that test before using it.
  TColumnKv* Column = ColumnIndex >= 0 && ColumnIndex < Columns->GetCount() && AreaType.HorzType == hctDataKv
                          ? Columns->GetColumn(ColumnIndex)
                          : nullptr;
  TSTDBGridKvFilter* Filter = GetSTFilter();
  TSTColumnFilterKv* ColumnFilter = Column ? Column->GetSTFilter() : nullptr;
  // With an indicator column, cell 0 belongs to the indicator and is no filter cell. Column is
  // tested before its members are used.
  const bool FilterCell = Filter->GetVisible() && Filter->GetLocation() == stflUnderTitleFilterKv &&
                          AreaType.VertType == vctSubTitleKv && (FIndicatorOffset == 0 || ACol != 0) && Column &&
                          Column->TAxisBarKv::GetVisible() && ColumnFilter && ColumnFilter->GetVisible();
  const bool Selected = CellSelected(ACol, ARow, TBookmark(), ColumnIndex);
  if (!FilterCell) {
    TColor Color = Column ? Column->GetTitle()->GetColor() : GetFixedColor();
    Highlight = GetCellSelectionColors(ACol, ARow, ColumnIndex, AreaRow, AreaType, AState, Selected, Color,
                                       C->GetFont());
    C->GetBrush()->SetColor(GetStyledSystemColor(Color));
    C->FillRect(ARect);
    return;
  }
  const Integer ButtonWidth = GetFlat() ? DefaultFlatButtonWidth : GetSystemMetrics(SM_CXVSCROLL);
  const bool HasButton = ColumnFilter->DropDownButtonVisible();
  TRect TextRect = ARect;
  // Flat buttons give up one more pixel for the dividing line. With a cell ending at 100 and a
  // button width of 17, the text ends at 82 when flat and at 83 otherwise.
  if (HasButton) TextRect.Right -= ButtonWidth + (GetFlat() ? 1 : 0);
  C->GetFont()->Assign(Filter->GetFont());
  // Only the default text colour is replaced by the style's; a font colour chosen for the filter
  // is kept.
  if (IsCustomStyleActiveKv() && C->GetFont()->GetColor() == clWindowText)
    C->GetFont()->SetColor(GetStyledSystemColor(clWindowText));
  TColor Color = Filter->GetColor();
  Highlight = GetCellSelectionColors(ACol, ARow, ColumnIndex, AreaRow, AreaType, AState, Selected, Color, C->GetFont());
  Color = GetStyledSystemColor(Color);
  C->GetBrush()->SetColor(Color);
  if (TextRect.Width() > 0 && TextRect.Height() > 0)
    WriteCellText(Column, C, TextRect, true, 1, 1, ColumnFilter->GetExpressionAsString(), taLeftJustify,
                  Column->GetLayout(), false, false, 0, 0);
  if (!HasButton) return;
  // This value lasts only when the button's back is always drawn; the other branch below resets it
  // to 0.
  Integer Transparency = GetComponentState().Contains(csDesigning) ? 30
                         : FFilterEditMode                          ? 0
                         : AState.Contains(gdHotTrack) && FOptionsKv.Contains(dghHotTrack) ? 30
                                                                                            : 80;
  Integer ButtonLeft = TextRect.Right;
  if (GetFlat()) {
    C->GetPen()->SetColor(Color);
    C->MoveTo(TextRect.Right, ARect.Top);
    C->LineTo(TextRect.Right, ARect.Bottom);
    ButtonLeft += 1;
  }
  // Flat without themes, the button starts on the dividing line itself instead of beside it.
  if (GetFlat() && !ThemesEnabledKv()) ButtonLeft -= 1;
  // The button is as high as the in-place editor's but is cut off at the cell's bottom; the strip
  // left under it in a taller cell is filled last.
  TRect ButtonRect(ButtonLeft, ARect.Top, ButtonLeft + ButtonWidth,
                   std::min(ARect.Top + Filter->GetInplaceEditorButtonHeight(), ARect.Bottom));
  const TEditButtonDrawBackTimeKv BackTime = Filter->GetFilterButtonDrawBackTime();
  const bool UnderMouse = IsMouseInRect(ButtonRect);
  TEditButtonStyleKv Style = ebsAltDropDownKv;
  bool Back = false;
  if (BackTime == edbtAlwaysKv) {
    Style = ebsDropDownKv;
    Back = true;
    if (UnderMouse) Transparency = 0;
  } else {
    Transparency = 0;
    Back = BackTime == edbtWhenHotKv && UnderMouse;
  }
  // The cell's colour goes under the button first, because the button may be painted partly
  // transparent or without a back.
  C->FillRect(ButtonRect);
  PaintCellButton(Column, C, Style, ButtonRect, ButtonRect, false, UnderMouse, GetFlat(), GetDataLink()->GetActive(),
                  Color, nullptr, Transparency, nullptr, -1, Back, String(), nullptr);
  if (ButtonRect.Bottom < ARect.Bottom) C->FillRect(TRect(ButtonRect.Left, ButtonRect.Bottom, ButtonRect.Right, ARect.Bottom));
}
