/*
 * Paints the title cells of the data grid, from the plain single-row title to captions merged over
 * several columns. DrawTitleCell hands cells that are not titles to the filter row; for the others
 * it fills one shared parameter record, lets the events change it, and paints the background
 * before the foreground unless a handler reports the cell as done. That order matters because the
 * style leaves in ForeInsideRect the area in which the foreground is laid out. In a multi-level
 * title the same record is then refilled for each group above the leaf, so the leaf's values are
 * gone after that walk. Themed backgrounds are copied from a small cache of bitmaps that owns its
 * GDI handles.
 */
#include "kvlib/dbgrid/dbgridkv/Titles.h"

#include <algorithm>
#include <vector>

#include "framework/Themes.h"
#include "kvlib/dbgrid/dbgridkv/Center.h"
#include "kvlib/dbgrid/dbgridkv/ColumnFilter.h"
#include "kvlib/dbgrid/dbgridkv/Columns.h"
#include "kvlib/dbgrid/dbgridkv/FilterRow.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/MultiTitle.h"
#include "kvlib/dbgrid/dbgridkv/Params.h"
#include "kvlib/dbgrid/dbgridkv/RowPanel.h"
#include "kvlib/dbgrid/dbgridkv/Seams.h"
#include "kvlib/dbgrid/dbgridkv/Selection.h"
#include "kvlib/dbgrid/dbgridkv/Style.h"
#include "kvlib/dbgrid/dbgridkv/UnitStart.h"
#include "kvlib/foundation/ToolCtrlsKv.h"
#include "kvlib/foundation/toolctrls/Painting.h"

// Takes the marker's room first and gives it back when the image would not fit. With TextWidth 40,
// IndexWidth 6 and ImageWidth 30 the room falls to 24, dropping the marker makes it 24 + 14 - 6 =
// 32, and the index stays. With ImageWidth 36 the 32 is still too narrow, so the index goes too
// and the room is 40 again.
TTitleSortRoomKv TitleSortRoomKv(Integer TextWidth, bool HasMarker, Integer IndexWidth, Integer ImageWidth) {
  TTitleSortRoomKv R;
  R.TextWidth = TextWidth;
  R.Marker = HasMarker;
  R.Index = HasMarker && IndexWidth > 0;
  if (!HasMarker) return R;
  // The marker and the index share the 16 pixels at the right: the index keeps its width and 2.
  R.TextWidth -= 16;
  const Integer Index = R.Index ? IndexWidth : 0;
  if (R.TextWidth < ImageWidth) {
    // The index still needs its width and 2 pixels, so only 14 - Index of the 16 comes back here.
    // This is negative for an index wider than 14, and the room then shrinks until the index is
    // dropped as well.
    R.TextWidth += 14 - Index;
    R.Marker = false;
  }
  // This can hold only after the marker was dropped above, because a kept marker means the room
  // already fits the image. A marker is therefore never shown with its index missing for lack of
  // room.
  if (R.TextWidth < ImageWidth && R.Index) {
    R.TextWidth += Index + 2;
    R.Index = false;
  }
  return R;
}

// ---- The grid's title answers ---------------------------------------------------------------------

TAlignment TCustomDBGridKv::GetDefaultTitleAlignment() { return GetUseMultiTitle() ? taCenter : taLeftJustify; }
// The title parameters may not exist yet when this is asked, so the fixed cells' colour answers in
// their place.
TColor TCustomDBGridKv::GetDefaultTitleColor() { return FTitleParams ? FTitleParams->GetColor() : GetFixedColor(); }
Integer TCustomDBGridKv::GetTitleSortMarkerStyle() {
  return FTitleParams ? Integer(FTitleParams->GetSortMarkerStyle()) : 0;
}
bool TCustomDBGridKv::IsFixed3D() { return FOptionsKv.Contains(dghFixed3D); }

// Gives the handler its chance to change the finished parameters. DrawTitleCell and
// DrawMultiTitleCaptions both call it after filling the record and before painting, so what it
// changes reaches the default painting too.
void TCustomDBGridKv::GetTitleParams(TDBGridDrawTitleCellParamsKv* Params) {
  if (FOnGetTitleParams) FOnGetTitleParams(this, Params);
}

// Repaints the rows above the first data row; the second bound keeps the loop inside the grid when
// it has fewer rows than that offset.
void TCustomDBGridKv::InvalidateTitle() {
  for (Integer Row = 0; Row < GetTopDataOffset() && Row < GetRowCount(); ++Row) InvalidateRow(Row);
}

// ---- Title cell parameters -----------------------------------------------------------------------

namespace titleskv {

// The filter button of an in-title filter: whether it shows for the column now.
bool ShowsFilterButton(TCustomDBGridKv* Grid, TColumnKv* Column, TGridDrawState AState, bool GridIdle,
                       bool MouseInTitleRow, bool ListOpenForColumn, bool AnyListOpen) {
  TSTDBGridKvFilter* Filter = Grid->GetSTFilter();
  if (!Column || !Filter->GetVisible() || Filter->GetLocation() != stflInTitleFilterKv) return false;
  TSTColumnFilterKv* ColumnFilter = Column->GetSTFilter();
  if (!ColumnFilter || !ColumnFilter->GetVisible()) return false;
  // A column with a filter expression shows its button whatever the draw time says, so an active
  // filter stays visible when the mouse is elsewhere.
  if (!ColumnFilter->GetExpressionStr().empty()) return true;
  switch (Filter->GetFilterButtonDrawTime()) {
    case fbdtAlwaysKv:
      return true;
    case fbdtWhenCellHotKv:
      // An open list keeps its own column's button in place after the mouse has left the cell;
      // otherwise the cell must be hot and the grid idle, so no button appears during a drag or
      // another grid operation.
      return ListOpenForColumn || (AState.Contains(gdHotTrack) && GridIdle);
    case fbdtWhenRowHotKv:
      // Here a list open for one column shows the buttons of the whole title row, unlike the hot
      // cell case, which looks at this column only.
      return AnyListOpen || (MouseInTitleRow && GridIdle);
    default:
      return Grid->GetComponentState().Contains(csDesigning);
  }
}

}  // namespace titleskv

void TCustomDBGridKv::FillTitleCellDrawParams(Integer ACol, Integer ARow, Integer ColumnIndex, Integer AreaRow,
                                              const TRect& ARect, TGridDrawState AState, TCellAreaTypeKv AreaType,
                                              TDBGridDrawTitleCellParamsKv* Params) {
  TDBGridColumnsKv* Columns = GetColumns();
  TColumnKv* Column = ColumnIndex >= 0 && ColumnIndex < Columns->GetCount() ? Columns->GetColumn(ColumnIndex) : nullptr;
  TDBGridTitleParamsKv* Title = TitleParams();
  // The border is settled first because the style's answer on the next line takes it as input, and
  // the split-button test after that builds on the style's answer.
  Params->Draw3DBorder = CellIs3D(ACol, ARow, AState);
  Params->DrawByThemes = DrawFixedCellByStyle(ACol, ARow, Params->Draw3DBorder, AreaType, AState, AreaRow, ColumnIndex);
  Params->DrawByThemesOverLines =
      Params->DrawByThemes && FStyle && FStyle->GetThemeTitleFillElementValue() == gtfeSplitButtonKv;
  // A cell without a valid column, such as the indicator's or a group caption's, falls back to the
  // grid-wide title settings with a centred horizontal caption and no sort marker.
  if (Column) {
    TColumnTitleKv* T = Column->GetTitle();
    Params->Color = T->GetColor();
    Params->GetFont()->Assign(T->GetFont());
    Params->Alignment = T->GetAlignment();
    Params->Orientation = T->GetOrientation();
    Params->SortMarker = T->GetSortMarker();
  } else {
    Params->Color = Title->GetColor();
    Params->GetFont()->Assign(Title->GetFont());
    Params->Alignment = taCenter;
    Params->Orientation = tohHorizontal;
    Params->SortMarker = smNoneKv;
  }
  Params->SecondColor = Title->GetSecondColor();
  // An active custom style overrides the colours chosen above, the column's own title colour
  // included. This comes before the events, so a handler can still set another colour.
  if (IsCustomStyleActiveKv()) {
    Params->Color = GetStyledSystemColor(clBtnFace);
    Params->SecondColor = clDefault;
  }
  // Only the pressed column is drawn down, and only in the normal state; once the grid enters
  // another state the title is drawn released even if FPressed is still set.
  Params->Down = Column && FPressed && FPressedDataCol == ColumnIndex && FDBGridKvState == dgsNormal;
  if (GetUseMultiTitle() && Params->GetMultiTitleNode())
    Params->Text = Params->GetMultiTitleNode()->GetTitleText();
  else
    Params->Text = Column ? Column->GetTitle()->GetCaption() : String();
  Params->DrawSortIndex = true;
  const bool Idle = GetGridState() == gsNormalKv && FDBGridKvState == dgsNormal;
  // The title band runs over the full client width down to the bottom of cell (0, 0), so the mouse
  // counts as in the row even to the right of the last column.
  const bool InTitleRow = GetTitleRowCount() > 0 && IsMouseInRect(TRect(0, 0, GetClientWidth(), CellRect(0, 0).Bottom));
  Params->DrawFilterButton = titleskv::ShowsFilterButton(
      this, Column, AState, Idle, InTitleRow, FInTitleFilterListboxVisible && FInTitleFilterListboxColumn == Column,
      FInTitleFilterListboxVisible);
  // These events run only for a column bound to a field. The grid's own handler is called both
  // before and after the centre: the centre sees its values, and it has the last word. A handler
  // must therefore bear two calls for one cell, and a relative change such as enlarging the font
  // would be applied twice.
  if (Column && Column->GetField()) {
    TSortMarkerKv Marker = Params->SortMarker;
    if (FOnGetBtnParams) FOnGetBtnParams(this, Column, Params->GetFont(), Params->Color, Marker, Params->Down);
    if (FCenter) FCenter->GetTitleParams(this, Column, Params->GetFont(), Params->Color, Marker, Params->Down);
    if (FOnGetBtnParams) FOnGetBtnParams(this, Column, Params->GetFont(), Params->Color, Marker, Params->Down);
    Params->SortMarker = Marker;
  }
  Params->CellMultiSelected = CellSelected(ACol, ARow, TBookmark(), ColumnIndex);
  // Selection colours are asked for after the events, so they start from the colour and font the
  // handlers left.
  Params->Highlight = GetCellSelectionColors(ACol, ARow, ColumnIndex, AreaRow, AreaType, AState,
                                             Params->CellMultiSelected, Params->Color, Params->GetFont());
  if (Column && GetRowPanel()->GetActive() && ThemesEnabledKv() && ColumnIndex == GetSelectedIndex())
    Params->Color = MixColorsByPercent(Params->Color, clBlack, 10);
  // A title with several levels or a set height or line count wraps and is centred vertically; a
  // plain one-line title stays at the top. PaintTitleCellForeground tests the same three
  // conditions for its pressed shift, so keep the two in step.
  Params->WordWrap = GetUseMultiTitle() || GetTitleHeight() != 0 || GetTitleLines() != 0;
  Params->Layout = Params->WordWrap ? tlCenter : tlTop;
  Params->VertBorderInFillStyle = Title->GetBorderInFillStyle() && ACol != FLastVisibleCol;
  Params->HorzBorderInFillStyle = false;
  Params->MultiTitle = Title->GetMultiTitle();
  Params->CellState = AState;
  // The vertical offset feeds the caption's top margin in PaintTitleCellForeground, where it is
  // combined with the horizontal one.
  Params->ForeXDataOffset = Params->ForeYDataOffset = Params->Draw3DBorder ? 1 : 2;
  Params->ForeInsideRect = ARect;
}

// Fills the record for a group caption, which belongs to no column. The general fill runs first
// when Init is set, and the group's own values are written after it so that they win.
void TCustomDBGridKv::FillMultiTitleNodeDrawParams(const TRect& ARect, TDBGridMultiTitleNodeKv* Node,
                                                   TDBGridDrawTitleCellParamsKv* Params, bool Init) {
  Params->InitParams(nullptr, Node);
  Params->MultiTitle = TitleParams()->GetMultiTitle();
  if (Init) {
    TGridDrawState State;
    State << gdFixed;
    // With -1 as column index the fill finds no column, so column settings, the pressed state and
    // the button events are all left out.
    FillTitleCellDrawParams(-1, -1, -1, -1, ARect, State, TCellAreaTypeKv{hctDataKv, vctTitleKv}, Params);
    Params->InitParams(nullptr, Node);
    Params->MultiTitle = TitleParams()->GetMultiTitle();
    Params->Down = false;
  }
  TDBGridTitleParamsKv* Title = TitleParams();
  Params->Color = Title->GetColor();
  Params->GetFont()->Assign(Title->GetFont());
  Params->Alignment = taCenter;
  Params->SecondColor = Title->GetSecondColor();
  Params->Text = Node ? Node->GetTitleText() : String();
  Params->ForeInsideRect = ARect;
  Params->ForeXDataOffset = 0;
  Params->HorzBorderInFillStyle = false;
}

// ---- Painting a title cell --------------------------------------------------------------------------

void TCustomDBGridKv::DrawTitleCell(Integer ACol, Integer ARow, Integer ColumnIndex, Integer AreaRow,
                                    const TRect& ARect, TGridDrawState AState, TCellAreaTypeKv AreaType) {
  TCanvas* C = GetCanvas();
  TDBGridDrawTitleCellParamsKv* P = FTitleCellDrawState.get();
  TDBGridColumnsKv* Columns = GetColumns();
  TColumnKv* Column = ColumnIndex >= 0 && ColumnIndex < Columns->GetCount() ? Columns->GetColumn(ColumnIndex) : nullptr;
  // The title painter also receives the filter row's cells. They need only the border, theme and
  // selection values, and leave before the title record is filled.
  if (AreaType.VertType != vctTitleKv) {
    P->Draw3DBorder = CellIs3D(ACol, ARow, AState);
    P->DrawByThemes = DrawFixedCellByStyle(ACol, ARow, P->Draw3DBorder, AreaType, AState, AreaRow, ColumnIndex);
    P->CellMultiSelected = CellSelected(ACol, ARow, TBookmark(), ColumnIndex);
    bool Highlight = false;
    DrawFilterRowCell(ACol, ARow, ColumnIndex, AreaRow, AreaType, ARect, AState, Highlight);
    if (P->Draw3DBorder && !P->DrawByThemes)
      DrawCellEdges(C, ARect, GetFlat(), !(GetFlat() && ThemesEnabledKv()), true, Highlight);
    return;
  }
  const bool Multi = GetUseMultiTitle();
  TDBGridMultiTitleNodeKv* Leaf = nullptr;
  // Finds the node at the bottom of the title tree that belongs to this column; it stays null for
  // cells without one, and those are painted as simple titles.
  if (Multi)
    for (const TLeafCol& L : FLeafFieldArr)
      if (L.FColumn == Column) Leaf = L.FLeaf;
  P->InitParams(Column, Leaf);
  FillTitleCellDrawParams(ACol, ARow, ColumnIndex, AreaRow, ARect, AState, AreaType, P);
  TDBGridTitleParamsKv* Title = TitleParams();
  TRect R = ARect;
  const bool VertLines = Title->GetVertLines() && !Title->GetBorderInFillStyle();
  // The line at the right takes one pixel from the cell, so R shrinks before the background is
  // filled. The last visible column gets it only when column widths are fitted automatically and
  // the grid draws no boundary of its own.
  if (Multi && Leaf && VertLines &&
      (ACol != FLastVisibleCol || (GetAutoFitColWidths() && !GetGridLineParams()->GetGridBoundaries()))) {
    R.Right -= 1;
    C->GetPen()->SetColor(GetStyledSystemColor(Title->GetVertLineColor()));
    C->MoveTo(R.Right, ARect.Bottom - 1);
    C->LineTo(R.Right, ARect.Bottom - Leaf->GetHeight() - 1);
  }
  // A leaf fills only the lower part of the title. With ARect.Bottom 60 and a leaf height of 20 it
  // starts at 41, which leaves row 40 for the horizontal line under its group.
  if (Multi && Leaf) R.Top = ARect.Bottom - Leaf->GetHeight() + 1;
  P->ForeInsideRect = R;
  C->GetFont()->Assign(P->GetFont());
  C->GetBrush()->SetColor(GetStyledSystemColor(P->Color));
  GetTitleParams(P);
  bool Processed = false;
  // A handler that sets Processed replaces the default painting of this cell only; the group
  // captions above it are still drawn below.
  if (FOnDrawTitleCell) FOnDrawTitleCell(this, C, R, P, Processed);
  if (!Processed) DefaultDrawTitleCell(C, R, P);
  // Only a leaf under a real group goes on; the root node has no caption of its own.
  if (!Multi || !Leaf || !Leaf->GetParent() || Leaf->GetParent()->GetNodeType() == gmtnRootKv) return;
  C->GetFont()->Assign(GetTitleFont());
  const bool AllSelected = GetSelection()->GetSelectionType() == gstAll;
  TColor Color;
  TFont* Font = C->GetFont();
  if (AllSelected && GetCellSelectionColors(ACol, ARow, ColumnIndex, AreaRow, AreaType, AState, true, Color, Font)) {
    P->Highlight = true;
  } else {
    Color = GetStyledSystemColor(GetColumnDefValues()->GetTitle()->GetColor());
    if (IsCustomStyleActiveKv() && Color == GetStyledSystemColor(clBtnFace)) Color = GetStyledSystemColor(clBtnFace);
  }
  C->GetBrush()->SetColor(Color);
  P->Color = Color;
  P->Down = false;
  DrawMultiTitleCaptions(Leaf, R, Column ? Column->GetTitle()->GetEndEllipsis() : false, AllSelected);
}

// Climbs from a leaf to the root and paints each group caption over its full width, even where
// that reaches beyond the cell being painted. Each group's bottom is the top of the node below it,
// so the heights stack upwards from NodeRect.
void TCustomDBGridKv::DrawMultiTitleCaptions(TDBGridMultiTitleNodeKv* Node, const TRect& NodeRect, bool EndEllipsis,
                                             bool AllSelected) {
  TCanvas* C = GetCanvas();
  TDBGridTitleParamsKv* Title = TitleParams();
  TDBGridDrawTitleCellParamsKv* P = FTitleCellDrawState.get();
  const bool VertLines = Title->GetVertLines() && !Title->GetBorderInFillStyle();
  const bool HorzLines = Title->GetHorzLines();
  TRect Child = NodeRect;
  while (Node) {
    TDBGridMultiTitleNodeKv* Parent = Node->GetParent();
    // Since each walk goes on up to the root, a group already drawn has all its ancestors drawn
    // too, and the walk can stop there.
    if (!Parent || Parent->GetNodeType() == gmtnRootKv || Parent->FDrawn) return;
    TRect R;
    R.Bottom = Child.Top;
    R.Top = R.Bottom - Parent->GetHeight();
    R.Left = Child.Left;
    // Steps back over the earlier siblings to the group's left edge, counting a line pixel for
    // each. For a third child at 200 after siblings 50 and 70 wide, with vertical lines, the group
    // starts at 200 - 51 - 71 = 78.
    for (Integer I = 0; I < Node->GetIndex(); ++I)
      R.Left -= Parent->GetItem(I)->GetWidth() + (Title->GetVertLines() ? 1 : 0);
    R.Right = R.Left + Parent->GetWidth();
    FillMultiTitleNodeDrawParams(R, Parent, P, true);
    P->CellMultiSelected = AllSelected;
    P->EndEllipsis = EndEllipsis;
    GetTitleParams(P);
    C->GetFont()->Assign(P->GetFont());
    C->GetBrush()->SetColor(GetStyledSystemColor(P->Color));
    TRect Drawn = R;
    // The last pixel row is kept out of the fill for the horizontal line drawn further down. The
    // test comes after GetTitleParams because a handler may change HorzBorderInFillStyle.
    if (HorzLines && !P->HorzBorderInFillStyle) Drawn.Bottom -= 1;
    P->ForeInsideRect = Drawn;
    bool Processed = false;
    if (FOnDrawTitleCell) FOnDrawTitleCell(this, C, Drawn, P, Processed);
    if (!Processed) DefaultDrawTitleCell(C, Drawn, P);
    if (VertLines) {
      C->GetPen()->SetColor(GetStyledSystemColor(Title->GetVertLineColor()));
      // LineTo leaves out its end point, so the line covers R.Bottom - 1 up to R.Top, in the
      // column just right of the group.
      C->MoveTo(R.Right, R.Bottom - 1);
      C->LineTo(R.Right, R.Top - 1);
    }
    if (HorzLines && !P->HorzBorderInFillStyle) {
      C->GetPen()->SetColor(GetStyledSystemColor(Title->GetHorzLineColor()));
      C->MoveTo(R.Left, R.Bottom - 1);
      C->LineTo(R.Right, R.Bottom - 1);
    }
    // Spares the group's other leaves from painting it again. The flag has to be cleared before
    // the next paint, or the caption would be skipped.
    Parent->FDrawn = true;
    Node = Parent;
    Child = R;
  }
}

void TCustomDBGridKv::DefaultDrawTitleCell(TCanvas* ACanvas, const TRect& ARect,
                                           TDBGridDrawTitleCellParamsKv* ATitleState) {
  DrawTitleCellBackground(ACanvas, ARect, ATitleState);
  DrawTitleCellForeground(ACanvas, ARect, ATitleState);
}

void TCustomDBGridKv::DrawTitleCellBackground(TCanvas* ACanvas, const TRect& ARect,
                                              TDBGridDrawTitleCellParamsKv* ATitleState) {
  if (FStyle) {
    // The style leaves in ForeInsideRect what its frame and fill left for the caption.
    FStyle->DrawTitleCellBackground(this, ATitleState->GetColumn(), ACanvas, ARect, true, ATitleState->ForeInsideRect,
                                    ATitleState->CellState, ATitleState, TRect());
    return;
  }
  ACanvas->GetBrush()->SetColor(GetStyledSystemColor(ATitleState->Color));
  ACanvas->FillRect(ARect);
  if (ATitleState->Draw3DBorder && !ATitleState->DrawByThemes)
    DrawCellEdges(ACanvas, ARect, GetFlat(), true, true, ATitleState->Down);
}

void TCustomDBGridKv::DrawTitleCellForeground(TCanvas* ACanvas, const TRect& ARect,
                                              TDBGridDrawTitleCellParamsKv* ATitleState) {
  // A group caption is text alone; the image, sort marker, index and filter button belong to
  // column titles and to cells without a node.
  TDBGridMultiTitleNodeKv* Node = ATitleState->GetMultiTitleNode();
  if (!Node || Node->GetNodeType() == gmtnColumnTitleKv) {
    PaintTitleCellForeground(ACanvas, ATitleState->GetColumn(), ARect, ATitleState);
    return;
  }
  WriteCellText(nullptr, ACanvas, ATitleState->ForeInsideRect, false, ATitleState->ForeXDataOffset,
                ATitleState->ForeYDataOffset, ATitleState->Text, ATitleState->Alignment, ATitleState->Layout,
                ATitleState->WordWrap, ATitleState->EndEllipsis, 0, 0);
}

void TCustomDBGridKv::PaintTitleCellForeground(TCanvas* ACanvas, TColumnKv* Column, const TRect& ARect,
                                               TDBGridDrawTitleCellParamsKv* Params) {
  TRect R = Params->ForeInsideRect;
  TColumnTitleKv* T = Column ? Column->GetTitle() : nullptr;
  // Face and size come from the column's title, or the grid's title without a column; the
  // parameters supply only the colour here.
  ACanvas->GetFont()->Assign(T ? T->GetFont() : TitleParams()->GetFont());
  ACanvas->GetFont()->SetColor(Params->GetFont()->GetColor());
  ACanvas->GetBrush()->SetColor(GetStyledSystemColor(Params->Color));
  // Margins.
  Integer X = Params->Draw3DBorder && !Params->DrawByThemes ? 1 : 2;
  // Y is worked out before X may be set to 0 below, or the caption would move up with it. With the
  // offsets from FillTitleCellDrawParams an unthemed 3D cell gets 1 - 2 + 1 = 0, a themed 3D cell
  // 1 and a flat cell 2.
  const Integer Y = X - 2 + Params->ForeYDataOffset;
  if (Params->DrawByThemes ||
      (TitleParams()->GetFillStyle() == cfstGradientKv &&
       (ThemesEnabledKv() || (FStyle && FStyle->GetGradientEnabledInClassicTheme()))))
    X = 0;
  // The filter button takes the right part.
  TRect ButtonRect;
  if (Params->DrawFilterButton) {
    Integer W = GetFlat() ? DefaultFlatButtonWidth + (ThemesEnabledKv() ? 0 : 1) : GetSystemMetrics(SM_CXVSCROLL);
    // In a narrow column the button takes at most half the cell, so some caption room remains.
    W = std::min(W, R.Width() / 2);
    ButtonRect = TRect(R.Right - W, R.Top, R.Right, R.Bottom);
    // Without a 3D border the button keeps one pixel off the top, right and bottom. Its width
    // stays W, so with R from 0 to 100 and W 17 it covers 82 to 99 while the caption room ends at
    // 83.
    if (!Params->Draw3DBorder) {
      ButtonRect.Left -= 1;
      ButtonRect.Right -= 1;
      ButtonRect.Top += 1;
      ButtonRect.Bottom -= 1;
    }
    R.Right -= W;
  }
  // The caption, or the image alone.
  TCustomImageList* Images = GetTitleImages();
  const bool HasImage = T && Images && T->GetImageIndex() != -1;
  const bool ImageOnly = HasImage && !T->GetShowImageAndText();
  const String Text = ImageOnly ? String() : Params->Text;
  // How far the content moves right and down while the title is pressed: 2 pixels in a tall or
  // multi-level title, 1 in a one-line title.
  const Integer Pressed = !Params->Down ? 0 : (GetUseMultiTitle() || GetTitleHeight() != 0 || GetTitleLines() != 0) ? 2 : 1;
  // The sort marker and index, dropped when there is no room.
  const bool HasMarker = Params->SortMarker == smDownKv || Params->SortMarker == smUpKv;
  Integer IndexWidth = 0;
  String IndexText;
  // A sort index tells something only when several columns are sorted; with one the width stays 0
  // and the marker moves to the right edge. The index is measured in its own font, and the
  // caption's font is put back because the caption is still to be written.
  if (HasMarker && Params->DrawSortIndex && T && GetSortMarkedColumns()->Count() > 1) {
    IndexText = IntToStr(T->GetSortIndex());
    TFont Saved;
    Saved.Assign(ACanvas->GetFont());
    ACanvas->GetFont()->Assign(FSortMarkerFont.get());
    IndexWidth = ACanvas->TextWidth(IndexText);
    ACanvas->GetFont()->Assign(&Saved);
  }
  const Integer ImageWidth = HasImage ? Images->GetWidth() : 0;
  const TTitleSortRoomKv Room = TitleSortRoomKv(R.Width(), HasMarker, IndexWidth, ImageWidth);
  R.Right = R.Left + Room.TextWidth;
  TRect TextRect = R;
  if (HasImage) {
    TRect ImageRect = R;
    if (T->GetShowImageAndText()) {
      ImageRect.Right = ImageRect.Left + T->ImageAreaWidth() + 1;
      TextRect.Left = ImageRect.Right;
    }
    // An image that starts at the cell's very left edge keeps a fixed indent of 2 and moves only
    // down when pressed; one inside a frame moves both ways.
    const Integer DX = ImageRect.Left == ARect.Left ? 2 : Pressed;
    DrawImageInRect(Images, nullptr, ACanvas, ImageRect, T->GetImageIndex(), DX, Pressed,
                    GetUseMultiTitle() ? taCenter : Params->Alignment, ImageRect, 1.0, true);
  }
  if (!Text.empty()) {
    // The rectangle moves, not the margins: a centred or right-aligned caption moves as a left one.
    OffsetRect(TextRect, Pressed, Pressed);
    if (Params->Orientation == tohVertical)
      WriteCellVertText(Column, ACanvas, TextRect, false, X, Y, Text, Params->Alignment, Params->Layout,
                        Params->WordWrap, T ? T->GetEndEllipsis() : false);
    else
      WriteCellText(Column, ACanvas, TextRect, false, X, Y, Text, Params->Alignment, Params->Layout,
                    Params->WordWrap, T ? T->GetEndEllipsis() : false, 0, 0);
  }
  // Measured from the inner rectangle and not from R, whose right edge was already cut to the
  // caption's room.
  const Integer SortRight = Params->ForeInsideRect.Right - (Params->DrawFilterButton ? ButtonRect.Width() : 0);
  if (Room.Marker && FStyle) {
    const TSortMarkerStyleKv MarkerStyle = TitleParams()->GetSortMarkerStyle();
    const TSize Size = FStyle->GetSortMarkerSize(ACanvas, MarkerStyle);
    // Laid out from the right: 2 pixels of margin, the index, a gap of the scale factor, then the
    // marker. With SortRight 100, an index 6 wide, scale 1 and no press, the index starts at 92
    // and the marker ends at 91. IndexWidth can be subtracted as it stands, since a kept marker
    // means a kept index.
    const Integer Right = SortRight + Pressed - IndexWidth - 2 - Integer(GetScaleFactor());
    const Integer Top = (R.Top + R.Bottom - Size.cy) / 2 + Pressed - 1;
    FStyle->DrawSortMarker(ACanvas, MarkerStyle, Column, Params->SortMarker, Params->Highlight,
                           TRect(Right - Size.cx, Top, Right, Top + Size.cy));
  } else if (Room.Marker) {
    TCustomImageList* Markers = DBGridKvSortMarkerImages();
    if (Markers) {
      const Integer MX = SortRight + Pressed - IndexWidth - 2 - Markers->GetWidth() - Integer(GetScaleFactor());
      const Integer MY = (R.Top + R.Bottom - Markers->GetHeight()) / 2 + Pressed - 1;
      Markers->Draw(ACanvas, MX, MY, Params->SortMarker == smDownKv ? 0 : 1);
    }
  }
  if (Room.Index) {
    const TBrushStyle OldStyle = ACanvas->GetBrush()->GetStyle();
    TFont Saved;
    Saved.Assign(ACanvas->GetFont());
    ACanvas->GetFont()->Assign(FSortMarkerFont.get());
    ACanvas->GetFont()->SetColor(Params->Highlight ? clWhite
                                                   : MixColors(GetGridLineParams()->GetDarkColor(), cl3DDkShadow, 128));
    // A clear brush keeps TextOut from painting a box behind the digits over the title's fill; the
    // old style and font return afterwards for later drawing on this canvas.
    ACanvas->GetBrush()->SetStyle(bsClear);
    const Integer FontHeight = ACanvas->TextHeight(IndexText);
    // Places the digits 2 pixels above centre: in a cell from 0 to 20 with text 10 high they start
    // at 15 - 2 - 10 = 3.
    ACanvas->TextOut(SortRight + Pressed - IndexWidth - 2, (R.Top + R.Bottom + FontHeight) / 2 + Pressed - 2 - FontHeight,
                     IndexText);
    ACanvas->GetBrush()->SetStyle(OldStyle);
    ACanvas->GetFont()->Assign(&Saved);
  }
  if (Params->DrawFilterButton) {
    if (Params->Down) OffsetRect(ButtonRect, Pressed, Pressed);
    const bool Designing = GetComponentState().Contains(csDesigning);
    const bool ListOpen = FInTitleFilterListboxVisible && FInTitleFilterListboxColumn == Column;
    TSTColumnFilterKv* ColumnFilter = Column ? Column->GetSTFilter() : nullptr;
    const bool Active = ColumnFilter && !ColumnFilter->GetExpressionStr().empty();
    const bool CellHot = Params->CellState.Contains(gdHotTrack) && GetGridState() == gsNormalKv;
    const bool ButtonHot = (CellHot && FHotTrackEditButton == 0) || ListOpen;
    // A hot button, an open list or an active filter gives 0, a hot cell or the designer 30, and a
    // resting title 80.
    Integer Transparency = Designing ? 30 : (ButtonHot || Active) ? 0 : CellHot ? 30 : 80;
    const TEditButtonDrawBackTimeKv BackTime = GetSTFilter()->GetFilterButtonDrawBackTime();
    const bool Back = BackTime == edbtAlwaysKv || (BackTime == edbtWhenHotKv && FHotTrackEditButton == 0);
    if (BackTime == edbtAlwaysKv && ButtonHot) Transparency = 0;
    if (ThemesEnabledKv() && ButtonRect.Height() < 16) ButtonRect.Bottom += 1;
    PaintCellButton(Column, ACanvas, Active ? ebsGlyphKv : ebsAltDropDownKv, ButtonRect, ButtonRect, ListOpen,
                    ButtonHot, GetFlat(), GetDataLink()->GetActive(), GetStyledSystemColor(Params->Color), nullptr,
                    Transparency, Active && DBGridKvGetIMList10Proc ? DBGridKvGetIMList10Proc() : nullptr,
                    Active ? 17 : -1, Back, String(), nullptr);
  }
}

// ---- Pictures of theme elements --------------------------------------------------------------

TThemedCellPicturesKv* TCustomDBGridKv::ThemedPictures() {
  if (!FThemedPictures) FThemedPictures = std::make_unique<TThemedCellPicturesKv>();
  return FThemedPictures.get();
}

void TCustomDBGridKv::DrawThemedCellBackground(TCanvas* Canvas, TGridCellFillStyleKv FillStyle, const TRect& ARect,
                                               bool Pressed, bool Highlighted, const TRect& ContentRect, bool Unused1,
                                               bool Unused2, TColor AColor) {
  // Only the themed fill with themes switched on goes through the picture cache; the other fills
  // stay with the axis grid.
  if (FillStyle != cfstThemedKv || !ThemesEnabledKv()) {
    TCustomDBAxisGridKv::DrawThemedCellBackground(Canvas, FillStyle, ARect, Pressed, Highlighted, ContentRect, Unused1,
                                                  Unused2, AColor);
    return;
  }
  const auto Details =
      StyleServices()->GetElementDetails(Highlighted || Pressed ? thHeaderItemPressed : thHeaderItemNormal);
  TBrush* Brush = Canvas->GetBrush();
  // A clear brush means that what is under the element has to show, which the cache learns as
  // clNone; otherwise the brush colour becomes part of the picture's key.
  const TColor Fill = Brush->GetStyle() == bsClear ? clNone : Brush->GetColor();
  // Filled as the axis grid fills: the content rectangle may reach past the element's.
  if (!ContentRect.IsEmpty()) Canvas->FillRect(ContentRect);
  ThemedPictures()->Draw(Canvas, Details, ARect, Fill, ContentRect);
}

TThemedCellPicturesKv::~TThemedCellPicturesKv() { Clear(); }

// The old bitmap goes back into the DC first, because GDI does not delete a bitmap that is still
// selected. The handles in E are stale afterwards, so the caller must drop or overwrite the entry,
// as Clear and Draw do.
void TThemedCellPicturesKv::Free(TEntry& E) {
  if (E.Memory) {
    SelectObject(E.Memory, E.OldBitmap);
    DeleteDC(E.Memory);
  }
  DeleteObject(E.Bitmap);
}

// Has to run on a theme change: an entry is matched by the address of the style services, not by
// the theme they draw. FOldest returns to 0 because the emptied list fills from its start again;
// the Rendered count goes on.
void TThemedCellPicturesKv::Clear() {
  for (TEntry& E : FEntries) Free(E);
  FEntries.clear();
  FOldest = 0;
}

void TThemedCellPicturesKv::Draw(TCanvas* Canvas, const TThemedElementDetails& Details, const TRect& ARect,
                                 TColor Fill, const TRect& Clip) {
  TCustomStyleServices* Services = StyleServices();
  HDC DC = Canvas->GetHandle();
  const Integer W = ARect.Width(), H = ARect.Height();
  TRect Part = ARect;
  if (!Clip.IsEmpty() && !IntersectRect(Part, ARect, Clip)) return;
  if (W <= 0 || H <= 0 || Part.IsEmpty()) return;
  // A recording keeps the element itself; so does an element that shows what lies under it.
  if (GetDeviceCaps(DC, TECHNOLOGY) == DT_METAFILE || (Fill == clNone && Services->HasTransparentParts(Details))) {
    Services->DrawElement(DC, Details, ARect, Clip.IsEmpty() ? nullptr : &Clip);
    return;
  }
  // System colours are resolved to RGB, so a picture made before a system colour changed no longer
  // matches. clNone stays as it is, to mark a picture made without a fill.
  const TColor Under = Fill == clNone ? clNone : TColor(ColorToRGB(Fill));
  TEntry* Found = nullptr;
  for (TEntry& E : FEntries)
    if (E.Services == Services && E.Details == Details && E.Width == W && E.Height == H && E.Fill == Under) {
      Found = &E;
      break;
    }
  if (!Found) {
    HDC Memory = CreateCompatibleDC(DC);
    // Made compatible with the target DC, since a new memory DC holds a monochrome bitmap and
    // would yield a monochrome picture. If either handle fails, the element is drawn directly and
    // nothing is cached.
    HBITMAP Bitmap = Memory ? CreateCompatibleBitmap(DC, W, H) : nullptr;
    if (!Bitmap) {
      if (Memory) DeleteDC(Memory);
      Services->DrawElement(DC, Details, ARect, Clip.IsEmpty() ? nullptr : &Clip);
      return;
    }
    HGDIOBJ Old = SelectObject(Memory, Bitmap);
    const TRect Whole(0, 0, W, H);
    // Without a fill the element is opaque: it covers the whole picture.
    if (Under != clNone) {
      HBRUSH Brush = CreateSolidBrush(COLORREF(Under));
      const RECT Area{0, 0, W, H};
      ::FillRect(Memory, &Area, Brush);
      DeleteObject(Brush);
    }
    // The whole element is drawn at the origin without the clip, so the same picture serves later
    // calls with any other clip or position.
    Services->DrawElement(Memory, Details, Whole);
    ++FRendered;
    const TEntry E{Services, Details, W, H, Under, Bitmap, Memory, Old};
    // Entries are added in order of creation, so once the list is full slot 0 is the oldest. The
    // 17th picture replaces slot 0, the 18th slot 1, and after slot 15 it begins again. A hit does
    // not renew an entry's age. Found is taken after push_back, which may move the entries.
    if (Integer(FEntries.size()) < Capacity) {
      FEntries.push_back(E);
      Found = &FEntries.back();
    } else {
      Free(FEntries[FOldest]);
      FEntries[FOldest] = E;
      Found = &FEntries[FOldest];
      FOldest = (FOldest + 1) % FEntries.size();
    }
  }
  // Copies only the visible part, shifted into the picture's own coordinates: with ARect.Left 100
  // and Part.Left 110 the copy starts at column 10 of the picture.
  BitBlt(DC, Part.Left, Part.Top, Part.Width(), Part.Height(), Found->Memory, Part.Left - ARect.Left,
         Part.Top - ARect.Top, SRCCOPY);
}
