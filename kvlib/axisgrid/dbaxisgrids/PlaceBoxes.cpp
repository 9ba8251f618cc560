/*
 * Keeps a buffer of boxes for the cells in view, recording where a cell's value and buttons lie,
 * so that a point in a cell can be matched to a control. GetCellPlaceBox brings the buffer up to
 * date before it turns grid indexes into buffer indexes. Invalidate drops the whole content and
 * InvalidateCells notes parts; the layout work waits for ValidateBuffer, which refills just the
 * noted cells if the layout key still matches. Boxes and their children are pooled, so a refill
 * reuses the objects of the one before.
 */
#include "kvlib/axisgrid/dbaxisgrids/PlaceBoxes.h"

#include <algorithm>

#include "framework/Forms.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisBar.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisGrid.h"
#include "kvlib/foundation/ToolCtrlsKv.h"
#include "kvlib/grids/GridToolCtrlsKv.h"

namespace placeboxeskv {

// Counts constructions and is not lowered when a box is destroyed, so a steady number shows that
// boxes are being reused.
Int64 CreatedBoxes = 0;

// The visible part of one axis as the buffer lays it out.
struct TPlaceBoxAxisSpan {
  Integer Fixed, VisStart, VisCount, CelCount, Contra;
};

TPlaceBoxAxisSpan AxisSpan(TGridAxisDataKv* Axis) {
  TPlaceBoxAxisSpan S;
  S.Fixed = Axis->GetFixedCelCount();
  S.VisStart = Axis->GetRolStartVisCel();
  // No visible rolling cells can leave the last index before the first: never a negative count.
  S.VisCount = std::max(0, Axis->GetRolLastVisCel() - S.VisStart + 1);
  if (Axis->GetRolCelCount() == 0) S.VisCount = 0;
  S.CelCount = Axis->GetCelCount();
  S.Contra = Axis->GetContraCelCount();
  return S;
}

// The buffer holds the fixed cells, then the visible rolling ones, then the contra cells; -1 means
// not shown. With Fixed 1, VisStart 10, VisCount 5, CelCount 100 and Contra 1, grid index 11 maps
// to 1, 15 to 5, 16 to -1 and 100 to 6.
Integer AxisToBuffer(const TPlaceBoxAxisSpan& S, Integer Index) {
  if (Index < 0) return -1;
  if (Index < S.Fixed) return Index;
  if (Index < S.CelCount) {
    Integer B = Index - S.VisStart;
    return B >= S.Fixed && B < S.Fixed + S.VisCount ? B : -1;
  }
  if (Index < S.CelCount + S.Contra) return S.Fixed + S.VisCount + (Index - S.CelCount);
  return -1;
}

bool IsCellButton(TObject* Control) { return Is<TCellButtonKv>(Control); }

// The cast is unchecked, so callers test IsCellButton first; the list also holds edit buttons.
TEditButtonHorzPlacementKv PlacementOf(TObject* Control) {
  return static_cast<TCellButtonKv*>(Control)->GetHorzPlacement();
}

void MoveBoxRight(TInCellPlaceBoxKv* Box, Integer DX) {
  TRect C = Box->GetCtrlClientRect(), A = Box->GetAreaRect();
  OffsetRect(C, DX, 0);
  OffsetRect(A, DX, 0);
  Box->SetCtrlClientRect(C);
  Box->SetAreaRect(A);
}

}  // namespace placeboxeskv

// ---- TInCellPlaceBoxKv ----------------------------------------------------------------------------

TInCellPlaceBoxKv::TInCellPlaceBoxKv() { ++placeboxeskv::CreatedBoxes; }

TInCellPlaceBoxKv::~TInCellPlaceBoxKv() { ResetChildList(); }

Int64 TInCellPlaceBoxKv::CreatedCount() { return placeboxeskv::CreatedBoxes; }

// FCount is the number of children in use, while FChildItems may hold more from earlier fills. A
// new box is made when those run out; the pointer stays owned by this box.
TInCellPlaceBoxKv* TInCellPlaceBoxKv::AddChild() {
  if (size_t(FCount) >= FChildItems.size()) FChildItems.push_back(std::make_unique<TInCellPlaceBoxKv>());
  return FChildItems[size_t(FCount++)].get();
}

void TInCellPlaceBoxKv::ClearChildList() {
  for (auto& Child : FChildItems) Child->Clear();
  FCount = 0;
}

void TInCellPlaceBoxKv::Clear() {
  ClearChildList();
  FControl = nullptr;
  FControlRect = TRect();
  FCtrlClientRect = TRect();
}

void TInCellPlaceBoxKv::ResetChildList() {
  FChildItems.clear();
  FCount = 0;
}

void TInCellPlaceBoxKv::CancelMode() {
  if (auto* Ctl = dynamic_cast<IInCellControlKv*>(FControl)) Ctl->InCellCancelPress(this);
}

// Searches from the last child back, because in-content buttons lie over the value, which is child
// 0 and would otherwise hide them. The test uses the control's own rectangle, so a point in a
// button's margin does not hit that button.
TInCellPlaceBoxKv* TInCellPlaceBoxKv::GetChildAtPos(Integer X, Integer Y) const {
  for (Integer I = FCount - 1; I >= 0; --I) {
    TInCellPlaceBoxKv* Child = GetChildItem(I);
    if (Child->FCtrlClientRect.Contains(TPoint(X, Y))) return Child;
  }
  return nullptr;
}

TInCellPlaceBoxKv* TInCellPlaceBoxKv::FindChildBoxByControl(TObject* Control) const {
  for (Integer I = 0; I < FCount; ++I) {
    TInCellPlaceBoxKv* Child = GetChildItem(I);
    if (Child->FControl == Control) return Child;
    if (TInCellPlaceBoxKv* Found = Child->FindChildBoxByControl(Control)) return Found;
  }
  return nullptr;
}

// ---- TCellPlaceBoxVisibleListKv -------------------------------------------------------------------

TCellPlaceBoxVisibleListKv::TCellPlaceBoxVisibleListKv(TCustomDBAxisGridKv* Grid) : FGrid(Grid) {}

TCellPlaceBoxVisibleListKv::~TCellPlaceBoxVisibleListKv() { Reset(); }

void TCellPlaceBoxVisibleListKv::Invalidate() {
  FBufferValid = false;
  FStaleCells.clear();
}

// A part already covered by a noted one adds nothing. With eight parts noted, a ninth that none of
// them covers discards the list and marks the whole buffer for refilling.
void TCellPlaceBoxVisibleListKv::InvalidateCells(const TGridRect& Cells) {
  if (!FBufferValid) return;
  for (const TGridRect& R : FStaleCells)
    if (R.Left <= Cells.Left && R.Top <= Cells.Top && R.Right >= Cells.Right && R.Bottom >= Cells.Bottom) return;
  // Past a few parts the whole buffer is as cheap to refill.
  if (FStaleCells.size() >= 8) {
    Invalidate();
    return;
  }
  FStaleCells.push_back(Cells);
}

void TCellPlaceBoxVisibleListKv::ValidateBuffer() {
  if (!FBufferValid)
    UpdateData();
  else if (!FStaleCells.empty())
    RefillStaleCells();
}

TCellPlaceBoxVisibleListKv::TLayoutKey TCellPlaceBoxVisibleListKv::CurrentLayout() {
  TLayoutKey Key;
  Integer* S = Key.Spans;
  for (TGridAxisDataKv* Axis : {FGrid->GetHorzAxis(), FGrid->GetVertAxis()}) {
    const placeboxeskv::TPlaceBoxAxisSpan A = placeboxeskv::AxisSpan(Axis);
    for (Integer V : {A.Fixed, A.VisStart, A.VisCount, A.CelCount, A.Contra}) *S++ = V;
  }
  // Recomputes the bars' heights before they are read into the key; otherwise a changed button
  // height would compare as equal and the old boxes would stay.
  FGrid->StoreInplaceEditorButtonHeights();
  if (TGridAxisBarsKv* Bars = FGrid->GetAxisBars())
    for (Integer I = 0; I < Bars->GetCount(); ++I) Key.ButtonHeights.push_back(Bars->GetAxisBar(I)->GetInplaceEditorButtonHeight());
  return Key;
}

void TCellPlaceBoxVisibleListKv::RefillStaleCells() {
  std::vector<TGridRect> Stale;
  // The list is swapped out first, so a part noted during the refill lands in the new list and not
  // in the one being walked.
  Stale.swap(FStaleCells);
  // Other cells shown, or other button heights: every box is laid out again.
  if (!(CurrentLayout() == FLayout)) {
    UpdateData();
    return;
  }
  for (const TGridRect& R : Stale)
    for (Integer Col = std::max(R.Left, 0); Col <= R.Right; ++Col) {
      Integer BC, BR;
      // Row 0 is a placeholder here: just the column's index is wanted, to skip a column out of
      // view without walking its rows.
      GridToPlaceBoxArrayCoord(Col, 0, BC, BR);
      if (BC < 0) continue;
      for (Integer Row = std::max(R.Top, 0); Row <= R.Bottom; ++Row) {
        GridToPlaceBoxArrayCoord(Col, Row, BC, BR);
        if (TInCellPlaceBoxKv* Box = GetPlaceBox(BC, BR)) FGrid->UpdatePlaceBoxListForCell(Col, Row, Box);
      }
    }
}

TInCellPlaceBoxKv* TCellPlaceBoxVisibleListKv::GetPlaceBox(Integer BufCol, Integer BufRow) const {
  if (BufCol < 0 || BufRow < 0 || BufCol >= GetBufferColCount() || BufRow >= GetBufferRowCount()) return nullptr;
  return FBuffer[size_t(BufCol)][size_t(BufRow)].get();
}

void TCellPlaceBoxVisibleListKv::GridToPlaceBoxArrayCoord(Integer ACol, Integer ARow, Integer& BufCol,
                                                          Integer& BufRow) {
  BufCol = placeboxeskv::AxisToBuffer(placeboxeskv::AxisSpan(FGrid->GetHorzAxis()), ACol);
  BufRow = placeboxeskv::AxisToBuffer(placeboxeskv::AxisSpan(FGrid->GetVertAxis()), ARow);
}

// The buffer grows but does not shrink: 10 by 20 asked for 8 by 30 becomes 10 by 30. Boxes beyond
// the current layout are kept for later, so the buffer's size is no measure of what is shown.
void TCellPlaceBoxVisibleListKv::SetColRowCount(Integer ColCount, Integer RowCount) {
  size_t Cols = std::max(FBuffer.size(), size_t(std::max(0, ColCount)));
  size_t Rows = std::max(size_t(GetBufferRowCount()), size_t(std::max(0, RowCount)));
  FBuffer.resize(Cols);
  for (auto& Column : FBuffer) {
    Column.resize(Rows);
    for (auto& Box : Column)
      if (!Box) Box = std::make_unique<TInCellPlaceBoxKv>();
  }
}

void TCellPlaceBoxVisibleListKv::Clear() {
  for (auto& Column : FBuffer)
    for (auto& Box : Column) Box->Clear();
}

void TCellPlaceBoxVisibleListKv::Reset() {
  FBuffer.clear();
  FBufferValid = false;
}

void TCellPlaceBoxVisibleListKv::UpdateData() {
  placeboxeskv::TPlaceBoxAxisSpan H = placeboxeskv::AxisSpan(FGrid->GetHorzAxis());
  placeboxeskv::TPlaceBoxAxisSpan V = placeboxeskv::AxisSpan(FGrid->GetVertAxis());
  SetColRowCount(H.Fixed + H.VisCount + H.Contra, V.Fixed + V.VisCount + V.Contra);
  // Besides recording the key, this stores fresh button heights in the bars, so it must come
  // before the cells are laid out.
  FLayout = CurrentLayout();
  FStaleCells.clear();
  // Buffer index B of an axis to its grid index.
  auto GridIndex = [](const placeboxeskv::TPlaceBoxAxisSpan& S, Integer B) {
    if (B < S.Fixed) return B;
    if (B < S.Fixed + S.VisCount) return B + S.VisStart;
    return S.CelCount + (B - S.Fixed - S.VisCount);
  };
  Integer Cols = H.Fixed + H.VisCount + H.Contra, Rows = V.Fixed + V.VisCount + V.Contra;
  for (Integer BC = 0; BC < Cols; ++BC)
    for (Integer BR = 0; BR < Rows; ++BR)
      FGrid->UpdatePlaceBoxListForCell(GridIndex(H, BC), GridIndex(V, BR), FBuffer[size_t(BC)][size_t(BR)].get());
  FBufferValid = true;
}

// ---- The grid's place boxes -----------------------------------------------------------------------

TCellPlaceBoxVisibleListKv* TCustomDBAxisGridKv::GetPlaceBoxList() {
  if (!FPlaceBoxList) FPlaceBoxList = std::make_unique<TCellPlaceBoxVisibleListKv>(this);
  return FPlaceBoxList.get();
}

// Null for a cell out of view. The box belongs to the list and a later refill rewrites it in
// place, so its content should not be relied on after an invalidation.
TInCellPlaceBoxKv* TCustomDBAxisGridKv::GetCellPlaceBox(Integer ACol, Integer ARow) {
  TCellPlaceBoxVisibleListKv* List = GetPlaceBoxList();
  List->ValidateBuffer();
  Integer BC, BR;
  List->GridToPlaceBoxArrayCoord(ACol, ARow, BC, BR);
  return List->GetPlaceBox(BC, BR);
}

TInCellPlaceBoxKv* TCustomDBAxisGridKv::GetInCellPlaceBoxAt(Integer ACol, Integer ARow, const TPoint& InCellPos) {
  TInCellPlaceBoxKv* Box = GetCellPlaceBox(ACol, ARow);
  if (!Box) return nullptr;
  // Child rectangles are measured from inside the cell's margin, so the margin comes off the
  // position first.
  return Box->GetChildAtPos(InCellPos.X - Box->CellMargin.X, InCellPos.Y - Box->CellMargin.Y);
}

Integer TCustomDBAxisGridKv::PlaceBoxButtonWidth(TEditButtonKv* Button) {
  // A width below 1 stands for the grid's default, which is taken unscaled; a set width is scaled,
  // so 16 at a factor of 1.25 gives 20.
  if (Button->GetWidth() < 1) return FInplaceEditorButtonWidth;
  return Integer(RoundEvenKv(Button->GetWidth() * Double(GetScaleFactor())));
}

// Lays out a cell in two passes. First the boxes are made at the left edge with their final
// widths, and the value gets what the buttons outside it leave over; then they are moved right
// into place. ARect is expected to start at 0,0, as FillPlaceBoxListForCellRect passes it. Without
// a bar the box stays empty.
void TCustomDBAxisGridKv::FillPlaceBoxListForCell(Integer ACol, Integer ARow, const TRect& ARect, TAxisBarKv* AxisBar,
                                                  TInCellPlaceBoxKv* Box) {
  using namespace placeboxeskv;
  Box->Clear();
  if (!AxisBar) return;
  bool Is3D = CellIs3D(ACol, ARow, TGridDrawState());
  Integer Extra = GetFlat() && !ThemesEnabledKv() ? 1 : 0;
  TRect Area = ARect;
  if (Is3D) InflateRect(Area, -1, -1);
  Integer Height = Area.Bottom;
  Integer ButtonHeight = AxisBar->GetInplaceEditorButtonHeight();

  // The value has to be child 0: the loops over the buttons start at 1. Its rectangle waits until
  // the buttons' widths are known.
  TInCellPlaceBoxKv* Value = Box->AddChild();
  if (AxisBar->IsAlwaysShowEditButton()) {
    if (AxisBar->GetEditButton()->GetVisible()) {
      Integer W = AxisBar->GetMainEditButtonWidth();
      TInCellPlaceBoxKv* Child = Box->AddChild();
      Child->SetControl(AxisBar->GetEditButton());
      Child->SetCtrlClientRect(TRect(0, 0, W, std::min(ButtonHeight, Height)));
      Child->SetAreaRect(TRect(0, 0, W, Height));
    }
    TAxisBarEditButtonsKv* Buttons = AxisBar->GetEditButtons();
    for (Integer I = 0; I < Buttons->GetCount(); ++I) {
      TEditButtonKv* B = Buttons->GetItem(I);
      if (!B->GetVisible()) continue;
      Integer W = PlaceBoxButtonWidth(B) + Extra;
      TInCellPlaceBoxKv* Child = Box->AddChild();
      Child->SetControl(B);
      Child->SetCtrlClientRect(TRect(0, 0, W, std::min(ButtonHeight, Height)));
      Child->SetAreaRect(TRect(0, 0, W, Height));
    }
  }
  // A cell button sits inside its margins; its strip of the cell holds them.
  TCellButtonsKv* CellButtons = AxisBar->GetCellButtons();
  for (Integer I = 0; I < CellButtons->GetCount(); ++I) {
    TCellButtonKv* B = CellButtons->GetCellButton(I);
    if (!B->GetVisible() || B->GetHorzPlacement() == ebhpInContentKv) continue;
    Integer W = PlaceBoxButtonWidth(B) + Extra;
    const TPadding* M = B->GetMargins();
    TInCellPlaceBoxKv* Child = Box->AddChild();
    Child->SetControl(B);
    // With margins of 2 left, 1 top, 3 right and 0 bottom, a width of 16, a button height of 17
    // and a cell height of 20, the button gets 2,1,18,18 and its strip 0,0,21,20.
    Child->SetCtrlClientRect(TRect(M->GetLeft(), M->GetTop(), M->GetLeft() + W,
                                   std::min(M->GetTop() + ButtonHeight, Height) - M->GetBottom()));
    Child->SetAreaRect(TRect(0, 0, W + M->GetLeft() + M->GetRight(), Height));
  }

  Integer Taken = 0;
  for (Integer I = 1; I < Box->GetChildCount(); ++I) Taken += Box->GetChildItem(I)->GetAreaRect().Width();
  TRect ValueRect = Area;
  // Buttons wider than the cell leave the value a width of 0, not a negative one.
  ValueRect.Right = std::max(Area.Left, Area.Right - Taken);
  Value->SetCtrlClientRect(ValueRect);
  Value->SetAreaRect(ValueRect);
  Integer FirstInContent = Box->GetChildCount();

  if (AxisBar->GetBarType() == ctInContentCellButton) {
    Integer Count = CellButtons->InContentVisibleButtonCount();
    Integer Width = ValueRect.Width();
    // Without a visible in-content button there is nothing to share out, and the division below
    // would be by zero.
    if (Count > 0) {
      Integer Share = Width / Count, Rest = Width % Count;
      for (Integer I = 0; I < CellButtons->GetCount(); ++I) {
        TCellButtonKv* B = CellButtons->GetCellButton(I);
        if (!B->GetVisible() || B->GetHorzPlacement() != ebhpInContentKv) continue;
        Integer W = Share + (I < Rest ? 1 : 0);
        const TPadding* M = B->GetMargins();
        TInCellPlaceBoxKv* Child = Box->AddChild();
        Child->SetControl(B);
        Child->SetCtrlClientRect(TRect(M->GetLeft(), M->GetTop(), W - M->GetRight(), Height - M->GetBottom()));
        Child->SetAreaRect(TRect(0, 0, W, Height));
      }
    }
  }

  // Left cell buttons, the value (in-content buttons over it), edit buttons, right cell buttons.
  Integer X = 0;
  for (Integer I = 1; I < FirstInContent; ++I) {
    TInCellPlaceBoxKv* Child = Box->GetChildItem(I);
    if (IsCellButton(Child->GetControl()) && PlacementOf(Child->GetControl()) == ebhpLeftKv) {
      MoveBoxRight(Child, X);
      X += Child->GetAreaRect().Width();
    }
  }
  // In a cell 100 wide with a left button of 20, an edit button of 17 and a right button of 20,
  // the value was cut to 43. It moves to 20..63, the edit button to 63..80 and the right button to
  // 80..100.
  MoveBoxRight(Value, X);
  // In-content buttons start at the value's left edge and count in P, so that X is not advanced by
  // them.
  Integer P = X;
  for (Integer I = FirstInContent; I < Box->GetChildCount(); ++I) {
    TInCellPlaceBoxKv* Child = Box->GetChildItem(I);
    MoveBoxRight(Child, P);
    P += Child->GetAreaRect().Width();
  }
  X = Value->GetAreaRect().Right;
  for (Integer I = 1; I < FirstInContent; ++I) {
    TInCellPlaceBoxKv* Child = Box->GetChildItem(I);
    if (!IsCellButton(Child->GetControl())) {
      MoveBoxRight(Child, X);
      X += Child->GetCtrlClientRect().Width();
    }
  }
  // Each right button takes its whole strip, margins included, so the last one ends at the
  // cell's edge (the edit buttons' strips are as wide as they are).
  for (Integer I = 1; I < FirstInContent; ++I) {
    TInCellPlaceBoxKv* Child = Box->GetChildItem(I);
    if (IsCellButton(Child->GetControl()) && PlacementOf(Child->GetControl()) == ebhpRightKv) {
      MoveBoxRight(Child, X);
      X += Child->GetAreaRect().Width();
    }
  }
}

void TCustomDBAxisGridKv::FillPlaceBoxListForCellRect(Integer ACol, Integer ARow, TInCellPlaceBoxKv* Box,
                                                      TAxisBarKv* AxisBar) {
  TRect R = CellRectAbs(ACol, ARow, false);
  FillPlaceBoxListForCell(ACol, ARow, TRect(0, 0, R.Width(), R.Height()), AxisBar, Box);
}

void TCustomDBAxisGridKv::StoreInplaceEditorButtonHeights() {
  if (!FAxisBars) return;
  for (Integer I = 0; I < FAxisBars->GetCount(); ++I) {
    TAxisBarKv* Bar = FAxisBars->GetAxisBar(I);
    Bar->SetInplaceEditorButtonHeight(Bar->CalcInplaceEditorButtonHeight());
  }
}

// ---- Buffer invalidation --------------------------------------------------------------------------

void TCustomDBAxisGridKv::Invalidate() {
  if (GetDestroying() || DeferWholeInvalidate()) return;
  TCustomGridKv::Invalidate();
  for (Integer I = 0; I < GetControlCount(); ++I) {
    TControl* Child = GetControl(I);
    if (auto* Panel = dynamic_cast<TGridScrollBarPanelControlKv*>(Child))
      Panel->InvalidateForGrid();
    else
      Child->Invalidate();
  }
  // Tested rather than fetched through GetPlaceBoxList, which would create a list just to
  // invalidate it.
  if (FPlaceBoxList) FPlaceBoxList->Invalidate();
}

void TCustomDBAxisGridKv::InvalidateGridRect(const TGridRect& GridRect) {
  TCustomGridKv::InvalidateGridRect(GridRect);
  if (FPlaceBoxList) FPlaceBoxList->InvalidateCells(GridRect);
}

void TCustomDBAxisGridKv::AxisScrolled(Int64 OldLeftPos, Int64 OldTopPos) {
  // Dropped before the base call, so that a box asked for during it is laid out anew and not read
  // from the old buffer.
  if (FPlaceBoxList) FPlaceBoxList->Invalidate();
  TCustomGridKv::AxisScrolled(OldLeftPos, OldTopPos);
  UpdateEditorGraphicMode();
}

void TCustomDBAxisGridKv::Paint() {
  // Brings the boxes up to date before the base class paints, so a cell's drawing does not meet a
  // stale layout.
  if (!PaintLocked()) GetPlaceBoxList()->ValidateBuffer();
  TCustomGridKv::Paint();
}
