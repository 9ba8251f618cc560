/*
 * Paints the tree elements of a data row and handles clicks on its expand button. For painting,
 * the facts of the row the table is reading go into a plain struct, the struct is turned into one
 * element code per level, and the codes are then drawn side by side over the background colour
 * found in the canvas brush. A click is tested against the same element widths, measured for the
 * clicked row through an instant read, and may then toggle the node. The painting and measuring
 * code takes whatever row the table reads at that moment, so the caller has to position the table
 * first.
 */
#include "kvlib/dbgrid/dbgridkv/TreeView.h"

#include <algorithm>
#include <memory>

#include "framework/DB.h"
#include "kvlib/dbgrid/dbgridkv/DataCells.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/GroupingLevels.h"
#include "kvlib/dbgrid/dbgridkv/InstantRead.h"
#include "kvlib/dbgrid/dbgridkv/Layout.h"
#include "kvlib/dbgrid/dbgridkv/Params.h"
#include "kvlib/dbgrid/dbgridkv/Style.h"
#include "kvlib/foundation/MemTableIntfKv.h"
#include "kvlib/grids/gridskv/GridFinally.h"

// ---- The elements of a row ------------------------------------------------------------------------

Integer DBGridKvTreeNodeElement(const TDBGridKvTreeRowFacts& F, bool ShowTreeLines) {
  const bool E = F.HasNextSibling, P = F.HasPriorSibling;
  Integer Code;
  if (F.HasVisibleChildren) {
    // Only a top-level node can lack a line from above, so only there does the prior sibling
    // count; deeper nodes hang from their parent. A first root with a next sibling gets 2, a lone
    // root 3.
    if (F.Level == 1)
      Code = E && P ? 0 : P ? 1 : E ? 2 : 3;
    else
      Code = E ? 0 : 1;
    // The collapsed codes lie five above the expanded ones: 0..3 become 5..8, so a lone collapsed
    // root is 8.
    if (!F.Expanded) Code += 5;
  } else if (F.Level == 1) {
    // A lone leaf at the top is 14, because 13 is the plain vertical line that
    // DBGridKvTreeRowElements gives to ancestor columns.
    Code = E && P ? 10 : P ? 11 : E ? 12 : 14;
  } else {
    Code = E ? 10 : 11;
  }
  if (ShowTreeLines) return Code;
  // Buttons without lines; lines are not drawn at all.
  if (Code <= 3) return 4;
  // 5 to 8 are the collapsed codes; without lines their sibling variants merge into one button, as
  // 0 to 3 do above.
  if (Code >= 5 && Code <= 8) return 9;
  if (Code >= 10) return TreeElementFillKv;
  return Code;
}

bool DBGridKvTreeElementGoesDown(Integer Element) {
  switch (Element) {
    case 0: case 2: case 5: case 7: case 10: case 12: case 13: return true;
    default: return false;
  }
}

// A leaf at level 3 with a next sibling, whose ancestors answer true and false, gives 13, fill,
// 10; as a continuation it gives 13, fill, 13. A level below 1 gives an empty list.
std::vector<Integer> DBGridKvTreeRowElements(const TDBGridKvTreeRowFacts& F, bool ShowTreeLines, bool Continuation) {
  std::vector<Integer> Codes;
  if (F.Level < 1) return Codes;
  Codes.reserve(size_t(F.Level));
  for (Integer I = 1; I < F.Level; ++I) {
    // An ancestor missing from the list counts as having no next sibling, so its column is only
    // filled.
    bool Next = size_t(I - 1) < F.AncestorHasNextSibling.size() && F.AncestorHasNextSibling[size_t(I - 1)];
    Codes.push_back(Next && ShowTreeLines ? 13 : TreeElementFillKv);
  }
  Codes.push_back(DBGridKvTreeNodeElement(F, ShowTreeLines));
  // Below the row's first line only the lines that lead on to the rows below continue.
  if (Continuation)
    for (Integer& Code : Codes) Code = ShowTreeLines && DBGridKvTreeElementGoesDown(Code) ? 13 : TreeElementFillKv;
  return Codes;
}

bool DBGridKvShowsTree(TCustomDBGridKv* Grid) {
  IMemTableKv* Table = Grid->GetIntMemTable();
  return Table && Grid->GetDataLink()->GetActive() && Table->GetViewAsTreeList();
}

TColumnKv* DBGridKvFirstVisibleColumn(TCustomDBGridKv* Grid) {
  TColumnsKvList* Visible = Grid->GetVisibleColumns();
  return Visible && Visible->Count() > 0 ? static_cast<TColumnKv*>(Visible->GetColumn(0)) : nullptr;
}

TDBGridKvTreeRowFacts DBGridKvReadTreeRowFacts(IMemTableKv* Table) {
  TDBGridKvTreeRowFacts F;
  F.Level = Table->GetTreeNodeLevel();
  for (Integer I = 1; I < F.Level; ++I) F.AncestorHasNextSibling.push_back(Table->ParentHasNextSibling(I));
  // The node's own siblings are its parent level's question asked one level deeper.
  F.HasNextSibling = F.Level >= 1 && Table->ParentHasNextSibling(F.Level);
  F.HasPriorSibling = F.Level >= 1 && Table->ParentHasPriorSibling(F.Level);
  F.HasVisibleChildren = Table->GetTreeNodeHasVisibleChildren();
  F.Expanded = Table->GetTreeNodeExpanded();
  return F;
}

// ---- Measuring and painting ------------------------------------------------------------------------

Integer TCustomDBGridKv::TreeElementWidth() { return DBGridKvRound(18 * Extended(GetScaleFactor())); }

// The width depends on the level of the row being read: at scale 1.5 an element is 27 pixels, so a
// row at level 3 takes 81.
Integer TCustomDBGridKv::GetCellTreeElmentsAreaWidth() {
  if (!DBGridKvShowsTree(this)) return 0;
  return std::max(GetIntMemTable()->GetTreeNodeLevel(), 0) * TreeElementWidth();
}

void TCustomDBGridKv::DrawCellTreeElement(TCanvas* ACanvas, const TRect& ARect, Integer Element, bool DotPhase,
                                          Double VertScale, Double HorzScale, bool RightToLeft, bool StyleColors,
                                          TTreeViewGlyphStyleKv GlyphStyle) {
  if (!RightToLeft) {
    // DrawTreeElementKv takes the horizontal scale first, this method the vertical one, so the two
    // change places here.
    DrawTreeElementKv(ACanvas, ARect, Element, DotPhase, HorzScale, VertScale, false, StyleColors, GlyphStyle);
    return;
  }
  // Drawn through a right-to-left device layout, so that the button's plus and the lines face the
  // other way; the rectangle is the one mirrored across the client width.
  HDC DC = ACanvas->GetHandle();
  DWORD OldLayout = ::GetLayout(DC);
  ::SetLayout(DC, LAYOUT_RTL);
  // Puts the layout back even when the drawing raises; otherwise later output on this device
  // context would stay mirrored.
  TGridFinallyKv Restore([&] { ::SetLayout(DC, OldLayout); });
  const Integer W = GetClientWidth();
  TRect Mirrored(W - ARect.Right, ARect.Top, W - ARect.Left, ARect.Bottom);
  DrawTreeElementKv(ACanvas, Mirrored, Element, DotPhase, HorzScale, VertScale, true, StyleColors, GlyphStyle);
}

void TCustomDBGridKv::DrawTreeArea(TCanvas* ACanvas, const TRect& ARect, bool Continuation, bool LineFlag) {
  IMemTableKv* Table = GetIntMemTable();
  if (!Table) return;
  const TDBGridKvTreeRowFacts F = DBGridKvReadTreeRowFacts(Table);
  if (F.Level < 1) return;
  const Integer W = TreeElementWidth();
  const bool ShowLines = FTreeViewParams->GetShowTreeLines();
  const std::vector<Integer> Codes = DBGridKvTreeRowElements(F, ShowLines, Continuation);
  const bool RowLines = FOptions.Contains(dgRowLines) && LineFlag;
  const bool LastRow =
      GetGridLineParams()->GetGridBoundaries() && Table->InstantReadRowCount() == Table->InstantReadViewRow() + 1;
  // The -1 is never compared: when it is set, the loop below leaves each element before its grid
  // line is handled.
  const Integer NextLevel = RowLines && !LastRow ? Table->GetNextVisibleTreeNodeLevel() : -1;
  const Double Scale = Double(GetScaleFactor());
  const bool RightToLeft = UseRightToLeftAlignment();
  const TTreeViewGlyphStyleKv Glyph = FTreeViewParams->GetActualGlyphStyle();
  // The dots go on across rows when both the row height and the top row are odd.
  const bool Phase = (FStdDefaultRowHeight % 2 != 0) && (GetTopRow() % 2 != 0);
  // The caller passes the row's background in the brush. It is set again before each fill, so no
  // fill depends on the colour the element drawing leaves behind.
  const TColor Back = ACanvas->GetBrush()->GetColor();
  // One pixel taller, so that the lines reach the row below through the grid line.
  TRect Clip(ARect.Left, ARect.Top, ARect.Right, ARect.Bottom + 1);
  std::unique_ptr<TCanvasClipScopeKv> Clipped;
  // Needed only when the column is narrower than its elements, as 40 pixels for three of 18. The
  // pointer keeps the clip until the method returns, so it also covers the edge line drawn last.
  if (ARect.Width() < F.Level * W) Clipped = std::make_unique<TCanvasClipScopeKv>(ACanvas, Clip);
  TRect Elem(ARect.Left, ARect.Top, ARect.Left + W, ARect.Bottom);
  for (Integer I = 1; I <= F.Level; ++I, Elem.Left += W, Elem.Right += W) {
    const Integer Code = Codes[size_t(I - 1)];
    // Mirrored here for the fills only. DrawCellTreeElement mirrors for itself and must get the
    // plain rectangle, or it would be turned twice.
    TRect Drawn = RightToLeft ? TRect(GetClientWidth() - Elem.Right, Elem.Top, GetClientWidth() - Elem.Left, Elem.Bottom)
                              : Elem;
    ACanvas->GetBrush()->SetColor(Back);
    ACanvas->FillRect(Drawn);
    if (Code != TreeElementFillKv) DrawCellTreeElement(ACanvas, Elem, Code, Phase, Scale, Scale, RightToLeft, false, Glyph);
    if (!RowLines || LastRow) continue;
    // The grid line under the element: an ancestor's column that the next row carries on takes
    // the row's colour, and a line going down crosses it.
    TRect Strip(Elem.Left, Elem.Bottom, Elem.Right, Elem.Bottom + 1);
    TRect DrawnStrip = RightToLeft ? TRect(GetClientWidth() - Strip.Right, Strip.Top, GetClientWidth() - Strip.Left,
                                           Strip.Bottom)
                                   : Strip;
    const bool Own = I == F.Level;
    // From a row at level 3 to one at level 2, column 1 is filled, while column 2 keeps its grid
    // line unless the step below draws a tree line across it.
    if (!Own && !(NextLevel >= 0 && I >= NextLevel)) {
      ACanvas->GetBrush()->SetColor(Back);
      ACanvas->FillRect(DrawnStrip);
    }
    if (DBGridKvTreeElementGoesDown(Code) && !Continuation) {
      ACanvas->GetBrush()->SetColor(Back);
      ACanvas->FillRect(DrawnStrip);
      DrawCellTreeElement(ACanvas, Strip, 13, Phase, Scale, Scale, RightToLeft, false, Glyph);
    }
  }
  ACanvas->GetBrush()->SetColor(Back);
  // The right edge of the area in the dark line colour, as the data lines are drawn.
  if (LineFlag && GetGridLineParams()->GetDataHorzLines()) {
    Integer X = ARect.Left + F.Level * W - 1;
    // Mirrors a pixel, not an edge, hence the extra 1: at a client width of 400, pixel 35 becomes
    // 364.
    if (RightToLeft) X = GetClientWidth() - X - 1;
    TColor OldPen = ACanvas->GetPen()->GetColor();
    ACanvas->GetPen()->SetColor(GetStyledSystemColor(GetGridLineParams()->GetDarkColor()));
    ACanvas->MoveTo(X, ARect.Bottom);
    ACanvas->LineTo(X, ARect.Top - 2);
    ACanvas->GetPen()->SetColor(OldPen);
  }
}

void TCustomDBGridKv::DrawTreeAreaBackground(Integer DataCol, Integer DataRow, const TRect& ARect,
                                             TGridDrawState AState) {
  if (!DBGridKvShowsTree(this)) return;
  TColor Color = FInternalColor;
  TDataSet* DataSet = GetDataLink()->GetDataSet();
  // The bookmark is read only when there is a style and the dataset has records.
  if (FStyle && DataSet && !DataSet->IsEmpty() && IsDataCellSelected(DataCol, DataSet->GetBookmark()))
    Color = FStyle->GetSelectionColor();
  TCanvas* Canvas = GetCanvas();
  TColor OldBrush = Canvas->GetBrush()->GetColor(), OldPen = Canvas->GetPen()->GetColor();
  // DrawTreeArea takes its background from the brush, so the colour has to be set before the call.
  Canvas->GetBrush()->SetColor(GetStyledSystemColor(Color));
  Canvas->GetPen()->SetColor(GetStyledSystemColor(Color));
  DrawTreeArea(Canvas, ARect, false, true);
  Canvas->GetBrush()->SetColor(OldBrush);
  Canvas->GetPen()->SetColor(OldPen);
}

// ---- The expand button ------------------------------------------------------------------------------

bool TCustomDBGridKv::CheckTreeNodeButtonClick(Integer X, Integer Y, bool CheckOnly) {
  // 1
  if (!DBGridKvShowsTree(this) || FDataGrouping->IsGroupingWorks()) return false;
  IMemTableKv* Table = GetIntMemTable();
  // 2
  TGridCoord Cell = MouseCoord(X, Y);
  if (Cell.X < 0 || Cell.Y < 0) return false;
  Integer AreaCol, AreaRow;
  TCellAreaTypeKv Area = GetCellAreaType(Cell.X, Cell.Y, AreaCol, AreaRow);
  if (Area.HorzType != hctDataKv || Area.VertType != vctDataKv || AreaCol < 0 || AreaCol >= GetColumns()->GetCount())
    return false;
  if (GetColumns()->GetColumn(AreaCol) != DBGridKvFirstVisibleColumn(this)) return false;
  // The row must exist before the instant read below is opened on it.
  if (AreaRow < 0 || AreaRow >= Table->InstantReadRowCount()) return false;
  // 3
  TDataSet* DataSet = GetDataLink()->GetDataSet();
  TMemoryRecordKv* SavedRec = Table->GetRec();
  const Integer SavedTop = GetTopRow();
  Integer AreaWidth;
  bool Expanded;
  {
    // Level and expanded state must come from the clicked row, which need not be the current one.
    TDBGridKvInstantReadScope Read(this, AreaRow);
    AreaWidth = GetCellTreeElmentsAreaWidth();
    Expanded = Table->GetTreeNodeExpanded();
  }
  // 4
  const TRect R = CellRect(Cell.X, Cell.Y);
  // Under right-to-left both the click and the cell are mirrored, so one comparison serves both
  // directions: with a client width of 400 and a cell at 300..400, a click at 390 becomes 10 in a
  // cell starting at 0.
  const Integer PX = UseRightToLeftAlignment() ? GetClientWidth() - X : X;
  const Integer Left = UseRightToLeftAlignment() ? GetClientWidth() - R.Right : R.Left;
  if (AreaWidth <= 0 || PX < Left || PX >= Left + AreaWidth) return false;
  // 5
  if (CheckOnly) return true;
  // 6
  GetDataLink()->UpdateRecord();
  // Done before DisableControls, so that an exception from a failing post leaves no disabled
  // controls behind.
  DataSet->CheckBrowseMode();
  DataSet->DisableControls();
  // Set just before the regular EnableControls below, so that the guard makes the call only on an
  // early exit and the pair stays balanced.
  bool Enabled = false;
  TGridFinallyKv Enable([&] {
    if (!Enabled) DataSet->EnableControls();
  });
  // 7: only the node's own element toggles it; the indent left of it just takes the click.
  Integer GoTo = -1;
  // With three elements of 18 pixels only offsets 36 to 53 toggle. Elsewhere GoTo stays -1 and the
  // saved record is restored below.
  if (PX >= Left + AreaWidth - TreeElementWidth()) GoTo = Table->SetTreeNodeExpanded(AreaRow, !Expanded);
  // 8
  {
    LockPaint();
    const bool OldLock = FLockAutoShowCurCell;
    FLockAutoShowCurCell = true;
    // Runs at the end of this block, so painting is unlocked before Invalidate. The earlier flag
    // value comes back rather than false, which keeps a lock set by an outer caller.
    TGridFinallyKv Unlock([&] {
      FLockAutoShowCurCell = OldLock;
      UnlockPaint();
    });
    // Without a target, or when the dataset already stands on it, the record from before the click
    // is made current again.
    if (GoTo < 1 || DataSet->GetRecNo() == GoTo) {
      if (SavedRec) Table->GotoRec(SavedRec);
    } else {
      DataSet->SetRecNo(GoTo);
    }
    Enabled = true;
    DataSet->EnableControls();
    // Collapsing can leave fewer rows than the saved top: top 40 with 20 rows left becomes 19. The
    // max keeps the upper bound from falling below the lower one, which std::clamp requires.
    const Integer MaxTop = std::max(GetTopDataOffset(), GetRowCount() - 1);
    SetTopRow(std::clamp(SavedTop, GetTopDataOffset(), MaxTop));
  }
  // 9
  Invalidate();
  UpdateScrollBars();
  return true;
}

// ---- Centring -----------------------------------------------------------------------------------------

void TCustomDBGridKv::CenterCurRowInView() {
  if (!IsMemTableDataSet() || !GetDataLink()->GetActive()) return;
  // Half the visible rows go above the current one: row 50 with 20 visible gives top 40. Near the
  // start the result can be negative, and the clamp raises it to the first data row.
  Integer Top = GetRow() - VisibleDataRowCount() / 2;
  SetTopRow(std::clamp(Top, GetTopDataOffset(), std::max(GetTopDataOffset(), GetRowCount() - 1)));
}
