/*
 * Stores the cell lengths of one grid axis as three consecutive index ranges (fixed, scrolled and
 * contra cells) and works out which scrolled cells are visible at the current scroll position.
 * Setters validate first, then change the stored lengths and counts, and only then call the owning
 * grid, so the grid meets a consistent axis. Changes to scrolled cells merely mark positions
 * obsolete; the next query that passes through CheckUpdateRolCelPosArr recalculates the visible
 * cells. Positions inside the scrolled content are Int64, while client coordinates are Integer.
 */
#include "kvlib/grids/gridskv/GridAxis.h"

#include <algorithm>
#include <limits>

#include "framework/SysUtils.h"
#include "kvlib/grids/gridskv/CustomGrid.h"

namespace {

// Saturates at the Integer limits, so a huge Int64 offset doesn't wrap to the opposite sign.
Integer GridAxisClampToInteger(Int64 Value) {
  return Integer(std::clamp<Int64>(Value, std::numeric_limits<Integer>::min(), std::numeric_limits<Integer>::max()));
}

}  // namespace

// ---- Cells and ranges -------------------------------------------------------------------------

TGridRect GridRectFromCells(const TGridCoord& A, const TGridCoord& B) {
  // The corners may come in either order: cells (5,1) and (2,4) give columns 2 to 5 and rows 1 to
  // 4.
  return TGridRect{std::min(A.X, B.X), std::min(A.Y, B.Y), std::max(A.X, B.X), std::max(A.Y, B.Y)};
}

// Both edges are inclusive, so a rectangle with Left equal to Right still covers one column, and
// one with Left greater than Right covers none.
bool CellInGridRect(Integer ACol, Integer ARow, const TGridRect& Rect) {
  return ACol >= Rect.Left && ACol <= Rect.Right && ARow >= Rect.Top && ARow <= Rect.Bottom;
}

// ---- Integer arrays ---------------------------------------------------------------------------

void ArrayFillRange(TIntegerArrayKv& Extents, Integer StartIndex, Integer Amount, Integer Value) {
  // The array must already have room for the whole range, which is why callers resize it first.
  if (Amount <= 0) return;
  std::fill(Extents.begin() + StartIndex, Extents.begin() + StartIndex + Amount, Value);
}

// ToIndex is where the item ends up, and the items between shift by one place. With 10, 20, 30,
// 40, moving 0 to 2 gives 20, 30, 10, 40; moving 2 to 0 gives 30, 10, 20, 40.
void ArrayMoveItem(TIntegerArrayKv& Extents, Integer FromIndex, Integer ToIndex) {
  if (Extents.empty() || FromIndex == ToIndex) return;
  auto From = Extents.begin() + FromIndex, To = Extents.begin() + ToIndex;
  if (FromIndex < ToIndex)
    std::rotate(From, From + 1, To + 1);
  else
    std::rotate(To, From, From + 1);
}

// ---- The axis ---------------------------------------------------------------------------------

TGridAxisDataKv::TGridAxisDataKv(TCustomGridKv* AGrid) : FGrid(AGrid) {}

// Zero is allowed and makes a hidden cell. Refusing negatives keeps cell starts in non-decreasing
// order, which the position searches depend on.
void TGridAxisDataKv::CheckLen(Integer Value) const {
  if (Value < 0) throw Exception(L"Cell length can't be less then 0");
}

void TGridAxisDataKv::CheckIndex(Integer Index, Integer Count) const {
  if (Index < 0 || Index >= Count) throw EInvalidGridOperationKv(L"Grid index out of range");
}

void TGridAxisDataKv::SetFixedCelCount(Integer Value) {
  if (Value == FFixedCelCount) return;
  if (Value < 0) throw Exception(L"FixedCelCount can't be less then 0");
  Integer Old = FFixedCelCount;
  FFixedCelLens.resize(size_t(Value));
  // Cells that remain keep their lengths; without this fill the added ones would be left at zero
  // by resize.
  if (Value > Old) ArrayFillRange(FFixedCelLens, Old, Value - Old, FDefaultCelLen);
  FFixedCelCount = Value;
  // Frozen cells are the last fixed ones: there are never more of them than fixed cells.
  if (FFrozenCelCount > Value) FFrozenCelCount = Value;
  FGrid->CheckCurrentCellInRange();
  FGrid->UpdateBoundaries();
}

void TGridAxisDataKv::SetFrozenCelCount(Integer Value) {
  // An excessive or negative count is clamped here, whereas the other count setters throw on a bad
  // value.
  Value = std::clamp(Value, 0, FFixedCelCount);
  bool Changed = Value != FFrozenCelCount;
  FFrozenCelCount = Value;
  // Frozen cells may be current, the other fixed ones may not.
  if (Changed) FGrid->CheckCurrentCellInRange();
  FGrid->UpdateBoundaries();
}

void TGridAxisDataKv::SetRolCelCount(Integer Value) {
  if (Value == FRolCelCount) return;
  // At least one scrolled cell has to remain; DeleteRolCels enforces the same minimum.
  if (Value < 1) throw Exception(L"RolCelCount can't be less then 1");
  FRolCelLens.Resize(Value, FDefaultCelLen);
  FRolCelCount = Value;
  // Must precede the call to the grid, so that a position query made from there recalculates
  // instead of using old visible cells.
  MarkPositionsObsolete();
  FGrid->CheckCurrentCellInRange();
}

void TGridAxisDataKv::SetContraCelCount(Integer Value) {
  if (Value == FContraCelCount) return;
  if (Value < 0) throw Exception(L"ContraCelCount can't be less then 0");
  Integer Old = FContraCelCount;
  FContraCelLens.resize(size_t(Value));
  if (Value > Old) ArrayFillRange(FContraCelLens, Old, Value - Old, FDefaultCelLen);
  FContraCelCount = Value;
  FGrid->CheckCurrentCellInRange();
  FGrid->UpdateBoundaries();
}

// Affects only cells added later; existing cells keep their lengths.
void TGridAxisDataKv::SetDefaultCelLen(Integer Value) {
  CheckLen(Value);
  FDefaultCelLen = Value;
}

Integer TGridAxisDataKv::GetFixedCelLens(Integer Index) const {
  CheckIndex(Index, FFixedCelCount);
  return FFixedCelLens[size_t(Index)];
}

void TGridAxisDataKv::SetFixedCelLens(Integer Index, Integer Value) {
  CheckIndex(Index, FFixedCelCount);
  CheckLen(Value);
  Integer Old = FFixedCelLens[size_t(Index)];
  if (Old == Value) return;
  FFixedCelLens[size_t(Index)] = Value;
  // The array already holds the new length, so the old one is passed along for the grid to
  // compare.
  FGrid->CelLenChanged(this, Index, Old);
}

Integer TGridAxisDataKv::GetRolCelLens(Integer Index) const {
  CheckIndex(Index, FRolCelCount);
  return FRolCelLens.Get(Index);
}

void TGridAxisDataKv::SetRolCelLens(Integer Index, Integer Value) {
  CheckIndex(Index, FRolCelCount);
  CheckLen(Value);
  Integer Old = FRolCelLens.Get(Index);
  if (Old == Value) return;
  FRolCelLens.Set(Index, Value);
  MarkPositionsObsolete();
  // The grid gets an index over the whole axis: with 2 fixed cells, scrolled cell 3 is reported as
  // 5.
  FGrid->CelLenChanged(this, FFixedCelCount + Index, Old);
  FGrid->CheckCurrentCellInRange();
}

Integer TGridAxisDataKv::GetContraCelLens(Integer Index) const {
  CheckIndex(Index, FContraCelCount);
  return FContraCelLens[size_t(Index)];
}

void TGridAxisDataKv::SetContraCelLens(Integer Index, Integer Value) {
  CheckIndex(Index, FContraCelCount);
  CheckLen(Value);
  Integer Old = FContraCelLens[size_t(Index)];
  if (Old == Value) return;
  FContraCelLens[size_t(Index)] = Value;
  FGrid->CelLenChanged(this, GetCelCount() + Index, Old);
}

// Takes an index over the whole axis. With 2 fixed and 10 scrolled cells, index 1 is a fixed cell,
// 5 is scrolled cell 3 and 12 is contra cell 0. A negative index lands in the fixed branch and one
// past the end in the contra branch, where CheckIndex throws.
Integer TGridAxisDataKv::GetCelLens(Integer Index) const {
  if (Index < FFixedCelCount) return GetFixedCelLens(Index);
  if (Index < GetCelCount()) return GetRolCelLens(Index - FFixedCelCount);
  return GetContraCelLens(Index - GetCelCount());
}

void TGridAxisDataKv::SetCelLens(Integer Index, Integer Value) {
  if (Index < FFixedCelCount)
    SetFixedCelLens(Index, Value);
  else if (Index < GetCelCount())
    SetRolCelLens(Index - FFixedCelCount, Value);
  else
    SetContraCelLens(Index - GetCelCount(), Value);
}

// An index beyond the fixed cells yields their total length instead of an error.
Integer TGridAxisDataKv::GetFixedCelPos(Integer Index) const {
  Integer Pos = 0;
  for (Integer I = 0; I < Index && I < FFixedCelCount; ++I) Pos += FFixedCelLens[size_t(I)];
  return Pos;
}

// The result is measured from the start of the scrolled content, so it doesn't depend on the
// scroll position.
Int64 TGridAxisDataKv::GetRolLocCelPosArr(Integer Index) {
  CheckIndex(Index, FRolCelCount);
  CheckUpdateRolCelPosArr();
  return FRolCelLens.StartOf(Index);
}

void TGridAxisDataKv::DeleteRolCel(Integer Index) { DeleteRolCels(Index, 1); }

void TGridAxisDataKv::InsertRolCels(Integer Index, Integer Count) {
  // The extra one lets Index equal the current count, which appends.
  CheckIndex(Index, FRolCelCount + 1);
  if (Count <= 0) return;
  FRolCelLens.Insert(Index, Count, FDefaultCelLen);
  FRolCelCount += Count;
  MarkPositionsObsolete();
  FGrid->CheckCurrentCellInRange();
}

void TGridAxisDataKv::DeleteRolCels(Integer Index, Integer Count) {
  CheckIndex(Index, FRolCelCount);
  if (Count <= 0) return;
  // Checks the last cell to be deleted: of 10 cells, 3 can go from index 7 (last is 9) but not
  // from index 8.
  CheckIndex(Index + Count - 1, FRolCelCount);
  if (FRolCelCount - Count < 1) throw Exception(L"RolCelCount can't be less then 1");
  FRolCelLens.Delete(Index, Count);
  FRolCelCount -= Count;
  MarkPositionsObsolete();
  FGrid->CheckCurrentCellInRange();
}

void TGridAxisDataKv::MoveCel(Integer FromIndex, Integer ToIndex) {
  Integer Full = GetFullCelCount();
  CheckIndex(FromIndex, Full);
  CheckIndex(ToIndex, Full);
  // Each area has its own length storage, so a move has to stay within one of them.
  auto AreaOf = [this](Integer Index) { return Index < FFixedCelCount ? 0 : Index < GetCelCount() ? 1 : 2; };
  Integer Area = AreaOf(FromIndex);
  if (Area != AreaOf(ToIndex))
    throw Exception(Format(L"MoveCel in different areas[FromIndex:%d, ToIndex:%d", {FromIndex, ToIndex}));
  if (Area == 0) {
    ArrayMoveItem(FFixedCelLens, FromIndex, ToIndex);
  } else if (Area == 1) {
    FRolCelLens.Move(FromIndex - FFixedCelCount, ToIndex - FFixedCelCount);
    MarkPositionsObsolete();
  } else {
    ArrayMoveItem(FContraCelLens, FromIndex - GetCelCount(), ToIndex - GetCelCount());
  }
  // Sent with whole-axis indexes, even when both are equal.
  FGrid->CelMoved(this, FromIndex, ToIndex);
}

Integer TGridAxisDataKv::GetGridClientStart() {
  CheckUpdateAxises();
  return FGridClientStart;
}

Integer TGridAxisDataKv::GetGridClientStop() {
  CheckUpdateAxises();
  return FGridClientStop;
}

Integer TGridAxisDataKv::GetRolClientLen() const { return std::max(FContraStart - FFixedBoundary, 0); }

Int64 TGridAxisDataKv::GetRolLen() {
  CheckUpdateRolCelPosArr();
  return FRolCelLens.Total();
}

void TGridAxisDataKv::SetRolStartVisPos(Int64 Value) {
  if (Value == FRolStartVisPos) return;
  if (Value > GetRolLen()) throw Exception(L"RolStartVisPos can't be > RolLen");
  Int64 Old = FRolStartVisPos;
  FRolStartVisPos = Value;
  CheckUpdateRolCelPosArr();
  // Scrolling leaves the lengths alone and so marks nothing obsolete; the visible cells have to be
  // refreshed explicitly before the grid hears of the scroll.
  UpdateVisCells();
  FGrid->DoAxisScrolled(this, Old);
}

Integer TGridAxisDataKv::GetRolInClientBoundary() {
  // The content's end in client coordinates. With a fixed boundary of 50, length 300 and scroll
  // position 100 it is 250; the result stops at FContraStart if that comes sooner.
  Int64 End = Int64(FFixedBoundary) + GetRolLen() - FRolStartVisPos;
  return Integer(std::min<Int64>(FContraStart, End));
}

// Also true when the content is shorter than the space available to it.
bool TGridAxisDataKv::GetInEndOfRol() { return Int64(FContraStart) >= Int64(FFixedBoundary) + GetRolLen() - FRolStartVisPos; }

Integer TGridAxisDataKv::GetRolLastVisCel() {
  CheckUpdateRolCelPosArr();
  return FRolLastVisCel;
}

Integer TGridAxisDataKv::GetRolLastFullVisCel() {
  CheckUpdateRolCelPosArr();
  return FRolLastFullVisCel;
}

Int64 TGridAxisDataKv::CheckRolStartVisPos(Int64 ARolStartVisPos) {
  Int64 Max = GetRolLen() - GetRolClientLen();
  // The lower limit is applied last because Max is negative for short content: length 80 in a
  // client length of 100 gives -20, and the result is 0.
  return std::max<Int64>(std::min(ARolStartVisPos, Max), 0);
}

void TGridAxisDataKv::SafeSetRolStartVisCel(Integer NewStartCell, TScrollStepTypeKv ScrollStepType) {
  if (FRolCelCount == 0) return;
  Integer Cel = std::clamp(NewStartCell, 0, FRolCelCount - 1);
  Int64 P = GetRolLocCelPosArr(Cel);
  Int64 Max = GetRolLen() - GetRolClientLen();
  // Starting at this cell would leave blank space after the last one. Stepping by cell accepts
  // some blank space to stay aligned to a cell start; other steps stop at exactly Max, which may
  // cut the first cell.
  if (P > Max) {
    if (ScrollStepType == sstByCellKv) {
      SetRolStartVisPos(GetRolLocCelPosArr(CalcMaxStartCellFor(FRolCelCount - 1)));
      return;
    }
    P = Max;
  }
  SetRolStartVisPos(CheckRolStartVisPos(P));
}

Integer TGridAxisDataKv::CalcMaxStartCellFor(Integer RolFinishCell) {
  CheckUpdateRolCelPosArr();
  Integer Finish = std::clamp(RolFinishCell, 0, FRolCelCount - 1);
  // The start of the following cell serves as the end of Finish, so StartOf is also asked for the
  // index just past the last cell.
  Int64 End = FRolCelLens.StartOf(Finish + 1);
  // The first cell that starts at or after End - RolClientLen: from there up to Finish fits (a
  // cell starts at or after a position past 0 when the one before it ends there or later).
  Int64 From = End - GetRolClientLen();
  if (From <= 0) return 0;
  // With five cells of 30, a client length of 100 and Finish 4, End is 150 and From is 50. The
  // first cell ending after 49 is cell 1, so the answer is cell 2, starting at 60. The limit to
  // Finish covers a finish cell longer than the client area.
  return std::min(FRolCelLens.FirstEndingAfter(From - 1) + 1, Finish);
}

Integer TGridAxisDataKv::LastCelStartingAtOrBefore(Int64 Pos) const {
  // The cell after the last one starting at or before Pos is the first one starting past it, the
  // one after the first cell ending past Pos.
  return std::max(std::min(FRolCelLens.FirstEndingAfter(Pos), FRolCelCount - 1), 0);
}

void TGridAxisDataKv::RolCellAtPos(Int64 Pos, Integer& ACel, Integer& ACelOffset) {
  CheckUpdateRolCelPosArr();
  if (FRolCelCount == 0) {
    ACel = 0;
    ACelOffset = GridAxisClampToInteger(Pos);
    return;
  }
  // Among cells sharing a start (zero lengths) the answer is the one that holds the pixel.
  ACel = Pos <= 0 ? 0 : LastCelStartingAtOrBefore(Pos);
  // Negative when Pos lies before the content, since cell 0 is then used.
  ACelOffset = GridAxisClampToInteger(Pos - FRolCelLens.StartOf(ACel));
}

void TGridAxisDataKv::UpdateVisCells() {
  if (FRolCelCount == 0) return;
  RolCellAtPos(FRolStartVisPos, FRolStartVisCel, FRolStartVisCelOfst);
  if (FFixedBoundary < FContraStart) {
    // Position of the last visible pixel, hence the minus one: start 60 and client length 100 give
    // 159.
    Int64 P = FRolStartVisPos + GetRolClientLen() - 1;
    Integer C, Offset;
    RolCellAtPos(P, C, Offset);
    // Hidden cells that start at the last visible pixel are shown too.
    Integer Last = std::max(C, LastCelStartingAtOrBefore(P));
    FRolLastVisCel = Last;
    FRolLastFullVisCel = Last;
    Int64 LastEnd = FRolCelLens.StartOf(Last + 1);
    // A cell cut off at the end isn't fully visible. With cells of 30, start 0 and client length
    // 100, the last visible cell is 3, ending at 120, so the last full one is 2. The first visible
    // cell is kept even if cut, so the result never precedes it.
    if (LastEnd - 1 > P && Last > FRolStartVisCel) FRolLastFullVisCel = Last - 1;
  } else {
    // No room for scrolled cells, so both results collapse to the start cell.
    FRolLastVisCel = FRolStartVisCel;
    FRolLastFullVisCel = FRolStartVisCel;
  }
}

// One twentieth of the scrolled client length, but at least 1 so that a step always moves.
Integer TGridAxisDataKv::GetScrollStep() const { return std::max((FContraStart - FFixedBoundary) / 20, 1); }

void TGridAxisDataKv::SwapRightToLeftPoses(Integer& Pos1, Integer& Pos2) const {
  // Both values are reflected before either is overwritten, then exchanged, because mirroring
  // reverses their order.
  Integer A = RightToLeftReflect(Pos1), B = RightToLeftReflect(Pos2);
  Pos1 = B;
  Pos2 = A;
}

void TGridAxisDataKv::CheckUpdateRolCelPosArr() {
  // Several edits in a row cost one recalculation, made at the next query. UpdateVisCells comes
  // back here through RolCellAtPos, and this check ends that recursion.
  if (!FRolLocCelPosArrObsolete) return;
  // Cleared first, so the layout below finds the positions current.
  FRolLocCelPosArrObsolete = false;
  UpdateVisCells();
  FGrid->RolPositionsUpdated();
}

void TGridAxisDataKv::CheckUpdateAxises() { FGrid->CheckUpdateAxes(); }

// ---- Comparison -------------------------------------------------------------------------------

bool AxisLensEqual(TGridAxisDataKv* A, TGridAxisDataKv* B) {
  // Only the overall sequence of lengths counts: axes that divide the same lengths differently
  // between fixed and scrolled cells still compare equal.
  Integer Count = A->GetFullCelCount();
  if (Count != B->GetFullCelCount()) return false;
  for (Integer I = 0; I < Count; ++I)
    if (A->GetCelLens(I) != B->GetCelLens(I)) return false;
  return true;
}
