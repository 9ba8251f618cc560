// The grouping panel: its boxes' staircase, the top indent, painting, presses on the boxes and
// the drag of a box or a column within the panel and out of it.

#include "kvlib/dbgrid/dbgridkv/GroupingPanel.h"

#include <algorithm>

#include "framework/Themes.h"
#include "framework/WinApi.h"
#include "kvlib/dbgrid/DBGridKvGrouping.h"
#include "kvlib/dbgrid/dbgridkv/Center.h"
#include "kvlib/dbgrid/dbgridkv/ColumnFilter.h"
#include "kvlib/dbgrid/dbgridkv/Columns.h"
#include "kvlib/dbgrid/dbgridkv/FilterRow.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/GroupingLevels.h"
#include "kvlib/dbgrid/dbgridkv/Params.h"
#include "kvlib/dbgrid/dbgridkv/RowDetailPanel.h"
#include "kvlib/dbgrid/dbgridkv/RowPanel.h"
#include "kvlib/dbgrid/dbgridkv/SearchPanel.h"
#include "kvlib/dbgrid/dbgridkv/Style.h"
#include "kvlib/foundation/KvLibLangConsts.h"
#include "kvlib/foundation/KvLibVCL.h"
#include "kvlib/foundation/ToolCtrlsKv.h"
#include "kvlib/foundation/toolctrls/Painting.h"
#include "kvlib/grids/GridToolCtrlsKv.h"

namespace {

// Null stands for a missing level, an unbound one and a column of another class. The panel takes
// this as its test of whether a level has a box at all.
TColumnKv* LevelColumn(TGridDataGroupLevelKv* Level) {
  return Level ? dynamic_cast<TColumnKv*>(Level->GetColumn()) : nullptr;
}

// The panel's measures, from the grid font on the grid canvas: W the width of "o", G the gap
// between boxes.
struct TPanelMeasures {
  Integer W, G;
  explicit TPanelMeasures(TCanvas* Canvas, TFont* Font) {
    // The constructor leaves the given font on the canvas. CalcGroupPanelDropPos depends on that
    // when it measures text height right after making its measures.
    Canvas->GetFont()->Assign(Font);
    W = Canvas->TextWidth(L"o");
    // Integer division rounds down: a W of 6 gives a gap of 4, and so does a W of 7.
    G = W * 2 / 3;
  }
};

// Repaints a box given by its hit rectangle (1 pixel in).
void InvalidateBox(TCustomDBGridKv* Grid, TRect R) {
  // An empty rectangle is what a bad index yields. Inflated, it would become a real square of 2 by
  // 2 pixels around the origin and repaint the grid's corner.
  if (!Grid->HandleAllocated() || R.IsEmpty()) return;
  InflateRect(R, 1, 1);
  WinInvalidateRect(Grid->GetHandle(), &R, false);
}

}  // namespace

TRect DBGridKvGroupPanelBoxHitRect(TCustomDBGridKv* Grid, Integer Index) {
  TDBGridKvDataGroupsKv* Groups = Grid->GetDataGrouping();
  // Callers may pass any index, -1 included: the empty rectangle contains no point and
  // InvalidateBox ignores it.
  if (Index < 0 || Index >= Groups->GetActiveGroupLevelsCount()) return TRect();
  TRect R = Groups->GetActiveGroupLevels(Index)->GetGroupPanelRect();
  // Stored rectangles are relative to the panel and laid out from left to right. The panel's
  // offset in the grid is added here, so a moved panel needs no new box layout.
  OffsetRect(R, 0, Groups->GetTop());
  if (Grid->UseRightToLeftAlignment()) {
    const Integer Width = Grid->GetClientWidth();
    // Mirrored within the client width: at a width of 400 a box from 10 to 90 becomes 310 to 390,
    // and after the shrinking below 311 to 389.
    R = TRect(Width - R.Right, R.Top, Width - R.Left, R.Bottom);
  }
  InflateRect(R, -1, -1);
  return R;
}

// ---- Layout -------------------------------------------------------------------------------------------

void TCustomDBGridKv::GroupPanelChanged() {
  // The steps build on each other: the boxes use the title row's height, the indent uses the last
  // box's bottom, and the second LayoutChanged lays the rows out under the new indent.
  LayoutChanged();
  if (FDataGrouping->GetGroupPanelVisible()) CalcGroupPanelLayout();
  UpdateTopIndent();
  LayoutChanged();
}

void TCustomDBGridKv::GroupPanelVisibleChanged() { GroupPanelChanged(); }

void TCustomDBGridKv::CalcGroupPanelLayout() {
  if (!HandleAllocated()) return;
  TCanvas* Canvas = GetCanvas();
  const Integer TitleLine = CalcLinesHeight(TitleParams()->GetFont(), 1, 7);
  // A box is one text line high even when the titles take several. With a title row of 40 and a
  // line of 20 it uses 20, and it uses 20 as well when the title row has no height.
  const Integer T = FTitleRowHeight > 0 ? std::min(FTitleRowHeight, TitleLine) : TitleLine;
  const TPanelMeasures M(Canvas, GetFont());
  Integer Left = M.W, Top = M.G;
  for (Integer I = 0; I < FDataGrouping->GetActiveGroupLevelsCount(); ++I) {
    TGridDataGroupLevelKv* Level = FDataGrouping->GetActiveGroupLevels(I);
    TColumnKv* Column = LevelColumn(Level);
    // A level without a column takes no step in the staircase. Its rectangle is left as it was, so
    // the rectangle may be used only after a test for the column.
    if (!Column) continue;
    String Caption = Column->GetTitle()->GetCaption();
    // DrawGroupPanelTitle asks for the caption in the same way. The two must stay alike, or the
    // text drawn would not fit the width measured here.
    if (FCenter) FCenter->GetColumnTitleCaption(this, Column, Caption);
    // The font is assigned anew for each box, so each width is measured in the grid's font even if
    // something called in the loop changed the canvas.
    Canvas->GetFont()->Assign(GetFont());
    Integer Right = Left + Canvas->TextWidth(Caption) + Column->GetTitle()->ImageAreaWidth() + GetInterlinear() + 7 + 16;
    if (Integer Filter = Column->GetTitle()->GetFilterButtonAreaWidth(); Filter != 0) Right += Filter;
    const TRect Box(Left, Top, Right, Top + T + 2);
    Level->SetGroupPanelRect(Box);
    Left = Box.Right + M.G;
    // Each box starts half a box lower than the one before. With W 6, G 4 and T 20 the first box
    // spans 4 to 26 vertically and the second 15 to 37; if the first ends at 86 on the right, the
    // second begins at 90.
    Top = Box.Top + Box.Height() / 2;
  }
}

bool TCustomDBGridKv::UpdateTopIndent() {
  if (!HandleAllocated()) return false;
  Integer Indent = FSearchPanel->GetVisible() ? FSearchPanel->InGridVertCaptureSize() : 0;
  if (FDataGrouping->GetGroupPanelVisible()) {
    // The search panel lies above the grouping panel, so its height becomes the offset that
    // painting, hit tests and drop marks add to the box rectangles.
    FDataGrouping->SetTop(Indent);
    TGridDataGroupLevelKv* Last = nullptr;
    for (Integer I = 0; I < FDataGrouping->GetActiveGroupLevelsCount(); ++I)
      if (LevelColumn(FDataGrouping->GetActiveGroupLevels(I))) Last = FDataGrouping->GetActiveGroupLevels(I);
    if (Last) {
      // The last box hangs lowest, so its bottom decides the panel's height. Under a search panel
      // of 30, a last box ending at 37 gives an indent of 30 + 37 + 5 = 72.
      Indent += Last->GetGroupPanelRect().Bottom + 5;
    } else {
      // The empty panel: room for its hint.
      TCanvas* Canvas = GetCanvas();
      const TPanelMeasures M(Canvas, GetFont());
      Indent += M.G + Canvas->TextHeight(L"Wg") + GetInterlinear() + 8;
    }
  }
  // The result tells the caller whether the rows have moved; an equal indent is not set again.
  if (Indent == GetOutBoundaryData()->GetTopIndent()) return false;
  GetOutBoundaryData()->SetTopIndent(Indent);
  return true;
}

// ---- Painting -----------------------------------------------------------------------------------------

void TCustomDBGridKv::PaintOutBoundaryTop(const TRect& ARect) {
  TRect R = ARect;
  R.Top += FSearchPanel->GetVisible() ? FSearchPanel->InGridVertCaptureSize() : 0;
  // Without the search panel's strip nothing may remain to paint, and then the canvas is left
  // untouched.
  if (!FDataGrouping->GetGroupPanelVisible() || R.Bottom <= R.Top) return;
  TCanvas* Canvas = GetCanvas();
  TDBGridLineParamsKv* Lines = GetGridLineParams();
  Canvas->GetBrush()->SetStyle(bsSolid);
  Canvas->GetBrush()->SetColor(FDataGrouping->GetGroupPanel()->GetColor());
  Canvas->FillRect(R);
  Canvas->GetPen()->SetStyle(psSolid);
  Canvas->GetPen()->SetWidth(1);
  Canvas->GetPen()->SetColor(TitleParams()->GetHorzLineColor());
  Canvas->MoveTo(R.Left, R.Bottom - 1);
  Canvas->LineTo(R.Right, R.Bottom - 1);
  const TPanelMeasures M(Canvas, GetFont());
  bool Boxes = false;
  for (Integer I = 0; I < FDataGrouping->GetActiveGroupLevelsCount(); ++I)
    Boxes = Boxes || LevelColumn(FDataGrouping->GetActiveGroupLevels(I));
  if (!Boxes) {
    const Integer H = R.Height();
    Canvas->GetFont()->Assign(GetFont());
    Canvas->GetFont()->SetColor(MixColors(Lines->GetDarkColor(), GetFont()->GetColor(), 128));
    // The clear brush keeps the hint from painting a background of its own over the panel. The
    // solid style is put back because the canvas is shared with the rest of the painting.
    Canvas->GetBrush()->SetStyle(bsClear);
    Canvas->TextOut(R.Left + H / 6, R.Top + H / 6, KvLibLanguageConsts()->GetGroupingPanelText());
    Canvas->GetBrush()->SetStyle(bsSolid);
    return;
  }
  const Integer Top = FDataGrouping->GetTop();
  // Holds the last level that really has a box, so a connector passes over levels without a column
  // instead of starting from a stale rectangle.
  TGridDataGroupLevelKv* Before = nullptr;
  for (Integer I = 0; I < FDataGrouping->GetActiveGroupLevelsCount(); ++I) {
    TGridDataGroupLevelKv* Level = FDataGrouping->GetActiveGroupLevels(I);
    if (!LevelColumn(Level)) continue;
    if (Before) {
      // The connector from the box before down and right to this one.
      const TRect B = Before->GetGroupPanelRect();
      Canvas->GetPen()->SetColor(Lines->GetDarkColor());
      // With W 6 and G 4, a box ending at 86 and 26 gives a line from (80, 26) down to (80, 30)
      // and right to (90, 30), before Top is added. 90 is exactly where the layout starts the next
      // box, and 30 lies within its height.
      const TPoint Points[3] = {TPoint(B.Right - M.W, B.Bottom + Top), TPoint(B.Right - M.W, B.Bottom + M.G + Top),
                                TPoint(B.Right + M.G, B.Bottom + M.G + Top)};
      Canvas->Polyline(Points, 3);
    }
    TRect Box = Level->GetGroupPanelRect();
    OffsetRect(Box, 0, Top);
    DrawGroupPanelTitle(Box, Level);
    Before = Level;
  }
}

void TCustomDBGridKv::DrawGroupPanelTitle(const TRect& ARect, TGridDataGroupLevelKv* Level) {
  TColumnKv* Column = LevelColumn(Level);
  if (!Column) return;
  TCanvas* Canvas = GetCanvas();
  Canvas->GetBrush()->SetStyle(bsSolid);
  Canvas->GetBrush()->SetColor(GetGridLineParams()->GetDarkColor());
  Canvas->FrameRect(ARect);
  TRect Inner = ARect;
  InflateRect(Inner, -1, -1);
  const Integer Index = FDataGrouping->IndexOfActiveGroupLevel(Level);
  // The draw state is shared with the grid's title cells and reused, so a setting the box relies
  // on is given here explicitly; one left out could still hold the value of the title drawn
  // before.
  TDBGridDrawTitleCellParamsKv* P = FTitleCellDrawState.get();
  P->InitParams(Column, nullptr);
  // State, index and FPressed must all agree. The state alone would show every box pressed, and
  // the index alone would keep the box down while FPressed is off.
  P->Down = FDBGridKvState == dgsGroupPanelTitleDown && FPressedDataGroupLevelIdx == Index && FPressed;
  P->MultiTitle = false;
  P->WordWrap = false;
  P->Highlight = false;
  P->CellMultiSelected = false;
  P->Orientation = tohHorizontal;
  P->Draw3DBorder = FOptionsKv.Contains(dghFixed3D);
  P->DrawByThemes = ThemesEnabledKv() && TitleParams()->GetActualFillStyle() == cfstThemedKv;
  P->DrawByThemesOverLines =
      P->DrawByThemes && FStyle && FStyle->GetThemeTitleFillElementValue() == gtfeSplitButtonKv;
  P->VertBorderInFillStyle = false;
  P->HorzBorderInFillStyle = false;
  String Caption = Column->GetTitle()->GetCaption();
  if (FCenter) FCenter->GetColumnTitleCaption(this, Column, Caption);
  P->Text = Caption;
  P->Color = Column->GetTitle()->GetColor();
  P->SecondColor = TitleParams()->GetSecondColor();
  P->DrawFilterButton =
      FSTFilter->GetVisible() && FSTFilter->GetLocation() == stflInTitleFilterKv && Column->GetSTFilter()->GetVisible();
  // Grouping implies an order, so a marker is shown on every box, and whatever is not descending
  // gets the ascending one.
  P->SortMarker = Level->GetSortOrder() == soDescKv ? smDownKv : smUpKv;
  P->DrawSortIndex = false;
  P->GetFont()->Assign(GetFont());
  P->Alignment = taLeftJustify;
  P->Layout = tlCenter;
  TGridDrawState State;
  State << gdFixed;
  if (IsMouseInRect(Inner)) State << gdHotTrack;
  P->CellState = State;
  P->ForeXDataOffset = P->ForeYDataOffset = P->Draw3DBorder ? 1 : 2;
  P->ForeInsideRect = Inner;
  DefaultDrawTitleCell(Canvas, Inner, P);
}

// ---- Presses ------------------------------------------------------------------------------------------

void TCustomDBGridKv::GroupPanelMouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (Button != mbLeft) return;
  const bool Designing = GetComponentState().Contains(csDesigning);
  const TPoint P(X, Y);
  for (Integer I = 0; I < FDataGrouping->GetActiveGroupLevelsCount(); ++I) {
    TGridDataGroupLevelKv* Level = FDataGrouping->GetActiveGroupLevels(I);
    TColumnKv* Column = LevelColumn(Level);
    if (!Column) continue;
    const TRect Box = DBGridKvGroupPanelBoxHitRect(this, I);
    if (!Box.Contains(P)) continue;
    // 1. The box's filter button.
    TRect FilterButton;
    // The filter button lies inside the box, so it is tested first; otherwise a press on it would
    // begin a drag or a sort. In the designer this is skipped and the press drags the box.
    if (!Designing && FSTFilter->GetVisible() && FSTFilter->GetLocation() == stflInTitleFilterKv &&
        Column->GetSTFilter()->GetVisible() && FilterButtonRect(P, Box, FilterButton)) {
      FTrackingStateRect = FilterButton;
      // An open list closes on this press by itself.
      if (!FInTitleFilterListboxVisible) {
        // The level is noted before the list opens, because the list is given just the column and
        // the box rectangle.
        FInTitleFilterListboxGroupLevel = Level;
        ShowInTitleFilterList(Column, Box);
      }
      InvalidateBox(this, Box);
      return;
    }
    // 2. A box whose title is no button is dragged at once; a button is pressed.
    bool TitleButton = Column->GetTitle()->GetTitleButton();
    CheckButton(Column->GetIndex(), Column, TitleButton);
    if (!TitleButton || Designing) {
      // Must be set before the call: StartGroupPanelTitleMoving takes an index of 0 or more as a
      // box being dragged and a negative one as a column handed over.
      FGroupDataMovingIndex = I;
      StartGroupPanelTitleMoving(Shift, X, Y);
      return;
    }
    // The press is followed only while the grid holds the mouse, as the release might otherwise go
    // to another window and leave the box pressed.
    if (GetMouseCapture()) {
      FTracking = true;
      FPressedCol = -1;
      FPressedDataCol = Column->GetIndex();
      FPressedDataGroupLevelIdx = I;
      FPressed = false;
      // The index and the state are in place before TrackButton runs, because painting a box as
      // pressed depends on both. FPressed starts false and is left for the tracking to raise.
      FDBGridKvState = dgsGroupPanelTitleDown;
      TrackButton(X, Y);
    }
    return;
  }
}

void TCustomDBGridKv::GroupPanelTitleButtonUp() {
  // The index and the pressed flag are copied out because the lines below reset them. The box is
  // then repainted even when the release does not count as a click, so it does not stay drawn as
  // pressed.
  const Integer Index = FPressedDataGroupLevelIdx;
  const bool Pressed = FPressed;
  StopTracking();
  FPressed = false;
  FPressedDataGroupLevelIdx = -1;
  FPressedDataCol = -1;
  InvalidateBox(this, DBGridKvGroupPanelBoxHitRect(this, Index));
  if (!Pressed || Index < 0 || Index >= FDataGrouping->GetActiveGroupLevelsCount()) return;
  TGridDataGroupLevelKv* Level = FDataGrouping->GetActiveGroupLevels(Index);
  TColumnKv* Column = LevelColumn(Level);
  if (!Column) return;
  TitleBtnClick(Column->GetIndex(), Column);
  // Ascending turns to descending and anything else to ascending, so repeated clicks alternate
  // between the two.
  Level->SetSortOrder(Level->GetSortOrder() == soAscKv ? soDescKv : soAscKv);
  // Sorting the groups anew can carry the current node out of sight, so the grid is brought back
  // to it.
  SetCurGroupNodeVisible(FCurGroupDataNode, false);
  Invalidate();
}

// ---- Dragging -----------------------------------------------------------------------------------------

void TCustomDBGridKv::CalcGroupPanelDropPos(Integer X, Integer& Index, Integer& LineHeight, TPoint& Point) {
  const bool RightToLeft = UseRightToLeftAlignment();
  // All that follows is reckoned from left to right, as the boxes are stored. From right to left X
  // is mirrored on the way in and the mark's point on the way out: at a width of 400, 310 is taken
  // as 90.
  if (RightToLeft) X = GetClientWidth() - X;
  TCanvas* Canvas = GetCanvas();
  const TPanelMeasures M(Canvas, GetFont());
  const Integer Top = FDataGrouping->GetTop();
  Index = 0;
  Point = TPoint(M.W - M.W / 2, M.G + Top);
  LineHeight = Canvas->TextHeight(L"Wg") + GetInterlinear() + 3;
  const Integer Count = FDataGrouping->GetActiveGroupLevelsCount();
  for (Integer I = 0; I < Count; ++I) {
    const TRect R = FDataGrouping->GetActiveGroupLevels(I)->GetGroupPanelRect();
    // Index is a gap between boxes, from 0 to Count, and a box's middle divides two gaps. With
    // boxes at 6 to 86 and 90 to 170 the middles are 46 and 130, so X 40 gives 0, X 100 gives 1
    // and X 200 gives 2.
    if (X < (R.Left + R.Right) / 2) break;
    Index = I + 1;
    if (I + 1 < Count) {
      const TRect Next = FDataGrouping->GetActiveGroupLevels(I + 1)->GetGroupPanelRect();
      Point = TPoint(Next.Left - M.W / 2, Next.Top + Top);
    } else {
      Point = TPoint(R.Right + M.W / 2, R.Top + Top);
    }
  }
  if (RightToLeft) Point.X = GetClientWidth() - Point.X;
}

void TCustomDBGridKv::StartGroupPanelTitleMoving(TShiftState Shift, Integer X, Integer Y) {
  // A column drag handed over notes its column before its own move ends.
  if (FGroupDataMovingIndex < 0) {
    if (FGridRowPanel->GetActive())
      FGroupPanelDragDataCol = FPressedDataCol;
    else if (GetGridState() == gsColMovingKv)
      FGroupPanelDragDataCol = GridColToDataCol(FMoveFromIndex);
  }
  // Ends whatever mouse mode is running, so the capture, the move line and the new state are all
  // set up after it.
  CancelMode();
  // The drag goes on while the button is held, also outside the grid.
  SetMouseCapture(true);
  Integer Index = 0, LineHeight = 0;
  TPoint Point;
  CalcGroupPanelDropPos(X, Index, LineHeight, Point);
  if (HandleAllocated()) GetGridMoveLine()->StartShow(ClientToScreen(Point), true, LineHeight, this);
  FDBGridKvState = dgsGroupPanelTitleMoving;
}

void TCustomDBGridKv::TrackGroupPanelTitleMoving(TShiftState Shift, Integer X, Integer Y) {
  // Only the lower edge counts. The drag stays a panel drag over the search panel too, and above
  // or beside the grid.
  if (Y < GetOutBoundaryData()->GetTopIndent()) {
    Integer Index = 0, LineHeight = 0;
    TPoint Point;
    CalcGroupPanelDropPos(X, Index, LineHeight, Point);
    if (!HandleAllocated()) return;
    TGridMoveLineKv* Line = GetGridMoveLine();
    if (Line->GetVisible())
      Line->MoveToFor(ClientToScreen(Point));
    else
      Line->StartShow(ClientToScreen(Point), true, LineHeight, this);
    return;
  }
  // Below the panel the drag goes on as a column drag; a box keeps its level, so that dropping it
  // on the grid ungroups it.
  const Integer Moving = FGroupDataMovingIndex;
  const Integer DataCol = FGroupPanelDragDataCol;
  FinishGroupPanelTitleMoving(X, false, Y);
  TColumnKv* Column = nullptr;
  if (Moving >= 0 && Moving < FDataGrouping->GetActiveGroupLevelsCount())
    Column = LevelColumn(FDataGrouping->GetActiveGroupLevels(Moving));
  else if (DataCol >= 0 && DataCol < GetColumns()->GetCount())
    Column = GetColumns()->GetColumn(DataCol);
  if (!Column) return;
  FGroupDataMovingIndex = Moving;
  SetMouseCapture(true);
  if (!FGridRowPanel->GetActive()) {
    StartColMoving(DataColToGridCol(Column->GetIndex()), X, Y);
  } else {
    const TColumnKvInRowPanelPlacement& Place = Column->GetRowPlacement();
    // The frame is centred on the mouse and keeps its full size. At X 200 a width of 81 gives 160
    // to 241, where adding half the width on each side would lose a pixel.
    const TRect Drag(X - Place.Width / 2, Y - Place.Height / 2, X - Place.Width / 2 + Place.Width,
                     Y - Place.Height / 2 + Place.Height);
    StartColumnMoving(Drag, Column->GetIndex());
  }
}

void TCustomDBGridKv::FinishGroupPanelTitleMoving(Integer X, bool Drop, Integer Y) {
  Integer Index = 0, LineHeight = 0;
  TPoint Point;
  // The place is worked out and the drag's fields are reset before any return or exception below,
  // so a cancelled or refused drop leaves no drag behind.
  CalcGroupPanelDropPos(X, Index, LineHeight, Point);
  if (HandleAllocated()) GetGridMoveLine()->Hide();
  FDBGridKvState = dgsNormal;
  const Integer Moving = FGroupDataMovingIndex;
  const Integer DataCol = FGroupPanelDragDataCol;
  FGroupPanelDragDataCol = -1;
  FGroupDataMovingIndex = -1;
  if (!Drop) return;
  TGridDataGroupLevelsKv* Levels = FDataGrouping->GetGroupLevels();
  const Integer Active = FDataGrouping->GetActiveGroupLevelsCount();
  // The collection index that active place Place stands for (levels without a column sit apart).
  auto PlaceIndex = [&](Integer Place) {
    return Place < Active ? FDataGrouping->GetActiveGroupLevels(Place)->GetIndex() : Levels->GetCount() - 1;
  };
  if (Moving >= 0) {
    // 1. A box: put where it was dropped.
    if (Moving >= Active) return;
    // Taking the box out shifts the later gaps down by one. Of boxes A, B and C, A dropped in gap
    // 2 gets index 1, giving B, A, C; gaps 0 and 1 both leave A where it is.
    if (Moving < Index) --Index;
    if (Moving == Index) return;
    if (FRowDetailPanel->GetVisible()) FRowDetailPanel->SetVisible(false);
    FDataGrouping->GetActiveGroupLevels(Moving)->SetIndex(PlaceIndex(Index));
    return;
  }
  // 2. A column: a new level, or its level moved.
  if (DataCol < 0 || DataCol >= GetColumns()->GetCount()) return;
  TColumnKv* Column = GetColumns()->GetColumn(DataCol);
  TGridDataGroupLevelKv* Existing = nullptr;
  // The whole collection is searched, so a column that already has a level gets that level moved
  // and not a second one.
  for (Integer I = 0; I < Levels->GetCount() && !Existing; ++I)
    if (Levels->GetDataGroup(I)->GetColumn() == Column) Existing = Levels->GetDataGroup(I);
  if (FRowDetailPanel->GetVisible()) FRowDetailPanel->SetVisible(false);
  if (!Existing) {
    // Refused before a level is added, so the exception leaves the collection as it was.
    if (FCenter && !FCenter->ColumnValueTypeIsComparable(this, Column))
      throw Exception(KvLibLanguageConsts()->GetGroupingByThisColumnIsNotPossibleKv());
    // Taken before Add, which puts the new level at the end. With 3 levels and a drop behind the
    // last box the target is 3, the place the new level already has.
    const Integer Target = Index < Active ? FDataGrouping->GetActiveGroupLevels(Index)->GetIndex() : Levels->GetCount();
    // Adding, placing and binding count as one change. EndUpdate is called on the failing path
    // too, or the collection would stay locked for updates.
    Levels->BeginUpdate();
    try {
      TGridDataGroupLevelKv* Level = Levels->Add();
      Level->SetIndex(Target);
      Level->SetColumn(Column);
    } catch (...) {
      Levels->EndUpdate();
      throw;
    }
    Levels->EndUpdate();
    Integer Visible = 0;
    for (Integer I = 0; I < GetColumns()->GetCount(); ++I)
      if (GetColumns()->GetColumn(I)->GetVisible()) ++Visible;
    // The grouped column's values show in the group rows, so it is hidden, unless that would leave
    // no column in the grid: of 2 visible columns one stays, while a single one is not hidden.
    if (Visible > 1) Column->SetVisible(false);
    return;
  }
  const Integer Place = FDataGrouping->IndexOfActiveGroupLevel(Existing);
  // The same shift as for a box. A level that is not active has Place -1 and leaves no gap among
  // the boxes, so its index is not reduced.
  if (Place >= 0 && Place < Index) --Index;
  if (Place == Index) return;
  Existing->SetIndex(PlaceIndex(Index));
}
