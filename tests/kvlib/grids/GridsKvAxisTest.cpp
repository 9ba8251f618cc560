// The axis model: counts and lengths with their checks, the 64-bit start positions and their lazy
// rebuild, the cell at a position, the scroll clamps and the visible cells.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tests/kvlib/grids/GridsKvTestUtil.h"

using namespace gridtest;

namespace {

// A grid whose vertical axis has 1 fixed and 5 rolling rows of 20 and shows 100 rows' worth of
// client height unless told otherwise.
struct TAxisFixture {
  // G must stay declared before V: members are initialised in declaration order, and V's
  // initialiser reads the vertical axis out of G.
  TGridOnForm G;
  TGridAxisDataKv* V;
  // The default height of 120 is the fixed row of 20 plus the five rolling rows of 20, so all 100
  // pixels of rolling cells fit exactly. A test passes a smaller height to make the rows scroll:
  // 60 leaves 60 - 20 = 40 pixels for them.
  explicit TAxisFixture(Integer Height = 120) : G(300, Height), V(G->GetVertAxis()) {
    // With both bars off, no part of the client area goes to a scroll bar, so the expected numbers
    // in the tests can be worked out from the height alone.
    G->GetVertScrollBar()->SetVisibleMode(sbNeverShowKv);
    G->GetHorzScrollBar()->SetVisibleMode(sbNeverShowKv);
  }
};

TEST(GridAxis, NewAxisPositionsFollowTheLengths) {
  TAxisFixture F;
  EXPECT_EQ(F.V->GetFixedCelCount(), 1);
  EXPECT_EQ(F.V->GetRolCelCount(), 5);
  std::vector<Int64> Positions;
  for (Integer I = 0; I < 5; ++I) Positions.push_back(F.V->GetRolLocCelPosArr(I));
  EXPECT_EQ(Positions, (std::vector<Int64>{0, 20, 40, 60, 80}));
  EXPECT_EQ(F.V->GetRolLen(), 100);
  // Cell 1 grows from 20 to 35, so everything behind it moves by 15: cell 4 starts at 80 + 15 = 95
  // and the total becomes 115. The positions were already read above, so this also shows that a
  // later change reaches them.
  F.V->SetRolCelLens(1, 35);
  EXPECT_EQ(F.V->GetRolLocCelPosArr(4), 95);
  EXPECT_EQ(F.V->GetRolLen(), 115);
}

// Positions outside the cells give the nearest end cell, while the offset is still measured from
// that cell's start and is not clamped to its length. Position 150 lies 50 past the end: it gives
// cell 4, which starts at 80, with offset 70. Position -5 gives cell 0 with offset -5.
TEST(GridAxis, CellAtPositionAtStartsEndsAndOutside) {
  TAxisFixture F;
  struct {
    Int64 Pos;
    Integer Cel, Offset;
  } const Cases[] = {
      {-5, 0, -5}, {0, 0, 0}, {19, 0, 19}, {20, 1, 0}, {79, 3, 19}, {99, 4, 19}, {100, 4, 20}, {150, 4, 70},
  };
  for (const auto& C : Cases) {
    // Both outputs start at a value that no expected cell has, so a call that leaves Cel unset
    // cannot pass.
    Integer Cel = -1, Offset = -1;
    F.V->RolCellAtPos(C.Pos, Cel, Offset);
    EXPECT_EQ(Cel, C.Cel) << C.Pos;
    EXPECT_EQ(Offset, C.Offset) << C.Pos;
  }
  // A hidden cell shares its start with the next one: the pixel belongs to the one that shows it.
  F.V->SetRolCelLens(2, 0);
  Integer Cel = -1, Offset = -1;
  // The starts are now 0, 20, 40, 40, 60. Cells 2 and 3 both start at 40, and the last cell with
  // that start is the one returned.
  F.V->RolCellAtPos(40, Cel, Offset);
  EXPECT_EQ(Cel, 3);
  EXPECT_EQ(Offset, 0);
}

// Each refused call must raise its exact message and leave the axis as it was. The cases share one
// axis, so a partly applied change would show up in the checks of its own case and could upset
// those that follow.
TEST(GridAxis, RefusedChangesRaiseAndChangeNothing) {
  TAxisFixture F;
  TGridAxisDataKv* V = F.V;
  struct {
    const char* What;
    std::function<void()> Action;
    const wchar_t* Message;
  } const Cases[] = {
      {"rolling count 0", [&] { V->SetRolCelCount(0); }, L"RolCelCount can't be less then 1"},
      {"contra count -1", [&] { V->SetContraCelCount(-1); }, L"ContraCelCount can't be less then 0"},
      {"fixed count -1", [&] { V->SetFixedCelCount(-1); }, L"FixedCelCount can't be less then 0"},
      {"position past the end", [&] { V->SetRolStartVisPos(V->GetRolLen() + 1); }, L"RolStartVisPos can't be > RolLen"},
      {"move across areas", [&] { V->MoveCel(0, 3); }, L"MoveCel in different areas[FromIndex:0, ToIndex:3"},
      {"negative length", [&] { V->SetCelLens(2, -1); }, L"Cell length can't be less then 0"},
      {"negative default length", [&] { V->SetDefaultCelLen(-3); }, L"Cell length can't be less then 0"},
      {"length past the cells", [&] { V->SetCelLens(6, 5); }, L"Grid index out of range"},
      {"move past the cells", [&] { V->MoveCel(2, 9); }, L"Grid index out of range"},
      {"row count 1 of 1 fixed", [&] { F.G->SetRowCount(1); }, L"RolCelCount can't be less then 1"},
      {"every rolling cell removed", [&] { V->DeleteRolCels(0, 5); }, L"RolCelCount can't be less then 1"},
      {"removal past the cells", [&] { V->DeleteRolCels(3, 3); }, L"Grid index out of range"},
      {"insert past the end", [&] { V->InsertRolCels(6, 1); }, L"Grid index out of range"},
  };
  // Two kinds of index occur in the cases. SetCelLens and MoveCel take grid indexes, where 0 is
  // the fixed cell and 5 the last rolling one, so 6 is already out of range. InsertRolCels and
  // DeleteRolCels count from the first rolling cell: inserting at 5 would append, 6 is refused,
  // and removing 3 from index 3 would need a sixth cell.
  for (const auto& C : Cases) {
    EXPECT_EQ(CaughtMessage(C.Action), C.Message) << C.What;
    EXPECT_EQ(V->GetFixedCelCount(), 1) << C.What;
    EXPECT_EQ(V->GetRolCelCount(), 5) << C.What;
    EXPECT_EQ(V->GetContraCelCount(), 0) << C.What;
    EXPECT_EQ(V->GetRolStartVisPos(), 0) << C.What;
    EXPECT_EQ(V->GetDefaultCelLen(), 20) << C.What;
    // Six grid indexes cover the one fixed and the five rolling cells.
    for (Integer I = 0; I < 6; ++I) EXPECT_EQ(V->GetCelLens(I), 20) << C.What << " cell " << I;
  }
}

TEST(GridAxis, ScrollPositionIsClampedToTheExtent) {
  TAxisFixture Short(200);  // 100 pixels of rows in a taller area
  // The area has 200 - 20 = 180 pixels for 100 of rows, so there is nothing to scroll and 0 is the
  // one valid position. The value 2^40 would be lost if the position were narrowed to 32 bits on
  // the way.
  for (Int64 P : {Int64(-10), Int64(0), Int64(50), Int64(1) << 40}) EXPECT_EQ(Short.V->CheckRolStartVisPos(P), 0) << P;
  TAxisFixture F(60);  // rows from 20 to 60: 40 pixels for 100 of rows
  EXPECT_EQ(F.V->GetRolClientLen(), 40);
  // The furthest position is the rolling length less the room for it, 100 - 40 = 60. Values below
  // 0 become 0, 35 stays, and 61 becomes 60.
  EXPECT_EQ(F.V->CheckRolStartVisPos(-1), 0);
  EXPECT_EQ(F.V->CheckRolStartVisPos(35), 35);
  EXPECT_EQ(F.V->CheckRolStartVisPos(61), 60);
  // The setter does not apply the clamp of CheckRolStartVisPos. It takes any position up to the
  // rolling length, here 100 although the clamp would give 60, and raises only beyond that.
  // Callers that want the extent respected must clamp first.
  F.V->SetRolStartVisPos(100);  // the end itself is accepted
  EXPECT_EQ(F.V->GetRolStartVisPos(), 100);
}

// The last visible cell is the one holding the final pixel of the window, and the last fully
// visible one must also end inside it. At position 30 the window is 30..79: row 1 starts at 20,
// which gives offset 10, and row 3 ends at 79, so it is both the last visible and the last whole
// row.
TEST(GridAxis, VisibleCellsFollowTheScrollPosition) {
  TAxisFixture F(70);  // 50 pixels of rolling rows
  struct {
    Int64 Pos;
    Integer Start, StartOfst, LastVis, LastFullVis;
  } const Cases[] = {
      {0, 0, 0, 2, 1},    // 0..49: rows 0, 1 whole, row 2 half
      {10, 0, 10, 2, 2},  // 10..59: row 2 whole, row 0 cut at the top
      {30, 1, 10, 3, 3},
      {50, 2, 10, 4, 4},  // 50..99
  };
  for (const auto& C : Cases) {
    F.V->SetRolStartVisPos(C.Pos);
    EXPECT_EQ(F.V->GetRolStartVisCel(), C.Start) << C.Pos;
    EXPECT_EQ(F.V->GetRolStartVisCelOfst(), C.StartOfst) << C.Pos;
    EXPECT_EQ(F.V->GetRolLastVisCel(), C.LastVis) << C.Pos;
    EXPECT_EQ(F.V->GetRolLastFullVisCel(), C.LastFullVis) << C.Pos;
  }
}

TEST(GridAxis, CellToTheFrontByCellOrByPixel) {
  TAxisFixture F(85);  // 65 pixels: the last page holds rows 2 .. 4 (60 px) whole
  // By cell, the position has to be the start of a row. The last page begins at 100 - 65 = 35, and
  // the first row starting at or after that is row 2 at 40, so asking for row 4 stops there.
  F.V->SafeSetRolStartVisCel(4, sstByCellKv);
  EXPECT_EQ(F.V->GetRolStartVisPos(), 40) << "the first row that fits whole on the last page";
  F.V->SafeSetRolStartVisCel(0, sstByCellKv);
  EXPECT_EQ(F.V->GetRolStartVisPos(), 0);
  // By pixel, the same request stops at the exact end of the extent, 100 - 65 = 35, which cuts row
  // 1 at the top.
  F.V->SafeSetRolStartVisCel(4, sstByPixelKv);
  EXPECT_EQ(F.V->GetRolStartVisPos(), 35) << "the last row ends at the contra start";
  // Indexes outside the cells are accepted here and not refused: -3 acts like the first row and 99
  // like the last.
  F.V->SafeSetRolStartVisCel(-3, sstByPixelKv);
  EXPECT_EQ(F.V->GetRolStartVisPos(), 0);
  F.V->SafeSetRolStartVisCel(99, sstByPixelKv);
  EXPECT_EQ(F.V->GetRolStartVisPos(), 35);
  // Row 4 ends at 100, and 100 - 65 = 35, so the first start that still shows row 4 whole is row 2
  // at 40.
  EXPECT_EQ(F.V->CalcMaxStartCellFor(4), 2);
  // Row 4 now ends at 80 + 90 = 170, and 170 - 65 = 105 lies behind every start up to its own. The
  // search then ends at the row asked for, so it is put at the front.
  F.V->SetRolCelLens(4, 90);  // longer than the area by itself
  EXPECT_EQ(F.V->CalcMaxStartCellFor(4), 4);
}

TEST(GridAxis, FixedCellsLongerThanTheAreaLeaveNoRollingRoom) {
  TAxisFixture F(60);
  // The fixed row of 100 is longer than the whole area of 60. The room for rolling cells must come
  // out as 0 and not as -40.
  F.V->SetFixedCelLens(0, 100);
  EXPECT_EQ(F.V->GetRolClientLen(), 0);
  F.V->SetRolStartVisPos(30);
  // With no room at all, both last cells fall back to the start cell, so a range from the start to
  // the last cell is never reversed here.
  EXPECT_EQ(F.V->GetRolLastVisCel(), F.V->GetRolStartVisCel());
  EXPECT_EQ(F.V->GetRolLastFullVisCel(), F.V->GetRolStartVisCel());
  // A line step is never backwards, however little room there is.
  EXPECT_EQ(F.V->GetScrollStep(), 1);
  // The fixed boundary still reports the full 100, past the client height of 60; only the rolling
  // length is floored.
  EXPECT_EQ(F.G->GetVertAxis()->GetFixedBoundary(), 100);
}

TEST(GridAxis, FrozenCellsStayWithinTheFixedOnes) {
  TAxisFixture F;
  F.G->SetFixedColCount(2);
  // A frozen count above the fixed count is cut down to it, 5 to 2, and the frozen length follows
  // with two columns of 50.
  F.G->SetFrozenColCount(5);
  EXPECT_EQ(F.G->GetFrozenColCount(), 2);
  EXPECT_EQ(F.G->GetHorzAxis()->GetFrozenLen(), 100);
  F.G->SetCol(0);  // a frozen column may be current
  EXPECT_EQ(F.G->GetCol(), 0);
  // Lowering the fixed count pulls the frozen count down with it, so frozen columns never
  // outnumber the fixed ones in this sequence.
  F.G->SetFixedColCount(1);
  EXPECT_EQ(F.G->GetFrozenColCount(), 1);
  EXPECT_EQ(F.G->GetHorzAxis()->GetFrozenLen(), 50);
  F.G->SetFixedColCount(0);
  EXPECT_EQ(F.G->GetFrozenColCount(), 0);
  EXPECT_EQ(F.G->GetCol(), 0);
  F.G->SetFixedColCount(2);
  // A negative count becomes 0. With two fixed columns and none of them frozen, column 2 is the
  // first that can be current.
  F.G->SetFrozenColCount(-1);
  EXPECT_EQ(F.G->GetFrozenColCount(), 0);
  EXPECT_EQ(F.G->GetCol(), 2) << "without frozen columns the current column leaves the fixed ones";
}

TEST(GridAxis, MovingACellMovesItsLengthWithinItsArea) {
  TAxisFixture F;
  F.V->SetRolCelLens(0, 11);  // grid row 1
  F.V->SetContraCelCount(2);
  F.V->SetContraCelLens(0, 7);
  // MoveCel takes grid indexes, so 1 and 4 are the rolling cells 0 and 3. The length 11 lands at
  // grid index 4 and the cells in between move one place forward.
  F.V->MoveCel(1, 4);
  std::vector<Integer> Lens;
  // The full count includes the contra cells: 1 fixed, 5 rolling and 2 contra make grid indexes 0
  // to 7.
  for (Integer I = 0; I < F.V->GetFullCelCount(); ++I) Lens.push_back(F.V->GetCelLens(I));
  EXPECT_EQ(Lens, (std::vector<Integer>{20, 20, 20, 20, 11, 20, 7, 20}));
  // Rolling cell 4 now has three cells of 20 and the moved one of 11 before it: 60 + 11 = 71.
  EXPECT_EQ(F.V->GetRolLocCelPosArr(4), 71);
  // Grid indexes 6 and 7 are the two contra cells, so this move stays within one area and swaps
  // their lengths.
  F.V->MoveCel(7, 6);
  EXPECT_EQ(F.V->GetCelLens(6), 20);
  EXPECT_EQ(F.V->GetCelLens(7), 7);
}

TEST(GridAxis, CellsInsertedOrRemovedInPlaceLeaveTheOthersTheirLengths) {
  TAxisFixture F;
  for (Integer I = 0; I < 5; ++I) F.V->SetRolCelLens(I, 10 + I);
  // Inserted cells take the default length of the moment. The new default of 30 leaves the five
  // lengths set before it alone.
  F.V->SetDefaultCelLen(30);
  auto Lens = [&F] {
    std::vector<Integer> R;
    for (Integer I = 0; I < F.V->GetRolCelCount(); ++I) R.push_back(F.V->GetRolCelLens(I));
    return R;
  };
  F.V->InsertRolCels(2, 2);
  EXPECT_EQ(Lens(), (std::vector<Integer>{10, 11, 30, 30, 12, 13, 14}));
  // Cell 4 is the former cell 2, now behind 10 + 11 + 30 + 30 = 81.
  EXPECT_EQ(F.V->GetRolLocCelPosArr(4), 81);
  // An index equal to the count appends.
  F.V->InsertRolCels(7, 1);
  EXPECT_EQ(Lens(), (std::vector<Integer>{10, 11, 30, 30, 12, 13, 14, 30}));
  // Cells 1 to 3, with lengths 11, 30 and 30, go. What remains adds up to 10 + 12 + 13 + 14 = 49
  // before the last cell and 79 in all.
  F.V->DeleteRolCels(1, 3);
  EXPECT_EQ(Lens(), (std::vector<Integer>{10, 12, 13, 14, 30}));
  EXPECT_EQ(F.V->GetRolLocCelPosArr(4), 49);
  EXPECT_EQ(F.V->GetRolLen(), 79);
}

// The target of ArrayMoveItem is the item's index after the move: moving 0 to 3 in 1 2 3 4 5 puts
// the 1 at index 3 and shifts 2, 3 and 4 forward.
TEST(GridAxis, ArrayRoutines) {
  struct {
    Integer From, To;
    TIntegerArrayKv Expected;
  } const Moves[] = {
      {0, 3, {2, 3, 4, 1, 5}}, {3, 0, {4, 1, 2, 3, 5}}, {4, 4, {1, 2, 3, 4, 5}}, {1, 2, {1, 3, 2, 4, 5}},
  };
  for (const auto& M : Moves) {
    TIntegerArrayKv A{1, 2, 3, 4, 5};
    ArrayMoveItem(A, M.From, M.To);
    EXPECT_EQ(A, M.Expected) << M.From << "->" << M.To;
  }
  TIntegerArrayKv Empty;
  ArrayMoveItem(Empty, 0, 0);
  EXPECT_TRUE(Empty.empty());
  TIntegerArrayKv A{1, 2, 3};
  ArrayInsertRange(A, 1, 2);
  // The two inserted items are compared only after being filled, so the test does not depend on
  // the value ArrayInsertRange gives them.
  ArrayFillRange(A, 1, 2, 9);
  EXPECT_EQ(A, (TIntegerArrayKv{1, 9, 9, 2, 3}));
  // The array holds five items. Start 6 is past the end, and a removal of 2 from index 4 would
  // reach 6. Both are refused before anything changes, as the last comparison shows.
  EXPECT_EQ(CaughtMessage([&] { ArrayInsertRange(A, 6, 1); }), L"ArrayInsertRange: StartIndex > Length(Extents)");
  EXPECT_EQ(CaughtMessage([&] { ArrayDeleteRange(A, 4, 2); }), L"ArrayDeleteRange: StartIndex + Amount > Length(Extents)");
  EXPECT_EQ(A, (TIntegerArrayKv{1, 9, 9, 2, 3}));
}

TEST(GridAxis, AxisLensCompareByGridIndex) {
  TGridOnForm A, B;
  EXPECT_TRUE(AxisLensEqual(A->GetHorzAxis(), B->GetHorzAxis()));
  B->SetFixedColCount(2);  // same lengths at every index, split differently
  // The count is set after the split, so that both axes have six columns in total again.
  B->SetColCount(6);
  EXPECT_TRUE(AxisLensEqual(A->GetHorzAxis(), B->GetHorzAxis()));
  B->SetColWidths(5, 51);
  EXPECT_FALSE(AxisLensEqual(A->GetHorzAxis(), B->GetHorzAxis()));
  // Width 5 is put back first, which leaves the added contra column as the one difference.
  B->SetColWidths(5, 50);
  B->SetContraColCount(1);
  EXPECT_FALSE(AxisLensEqual(A->GetHorzAxis(), B->GetHorzAxis()));
}

TEST(GridAxis, PositionsAreRebuiltOncePerBatch) {
  TAxisFixture F;
  // One fixed row and a million rolling ones.
  F.G->SetRowCount(1000001);
  // The counter is reset after the setup, so that rebuilds caused by it do not count.
  F.G->PositionRebuilds = 0;
  for (Integer I = 1; I <= 1000; ++I) F.G->SetRowHeights(I * 997, 5 + I % 7);
  EXPECT_EQ(F.G->PositionRebuilds, 0) << "changes only mark the positions stale";
  Int64 Expected = 1000000LL * 20;
  // Each changed row contributes its new height less the default 20 it replaces. The rows are
  // multiples of 997 up to 997,000, so none is changed twice.
  for (Integer I = 1; I <= 1000; ++I) Expected += (5 + I % 7) - 20;
  // Reading the length is what triggers the single rebuild for all thousand changes.
  EXPECT_EQ(F.V->GetRolLen(), Expected);
  EXPECT_EQ(F.G->PositionRebuilds, 1);
  Integer Cel = 0, Offset = 0;
  // Every row is at least 5 high, so 3 pixels past a start is still inside the same row.
  F.V->RolCellAtPos(F.V->GetRolLocCelPosArr(777777) + 3, Cel, Offset);
  EXPECT_EQ(Cel, 777777);
  EXPECT_EQ(Offset, 3);
  F.G->CheckUpdateAxes();
  EXPECT_EQ(F.G->PositionRebuilds, 1) << "nothing stale: nothing rebuilt";
  F.G->SetTopRow(999000);
  EXPECT_EQ(F.G->GetTopRow(), 999000);
  // Y = 25 lies 5 pixels below the fixed row of 20, inside the row that was scrolled to the top.
  EXPECT_EQ(F.G->MouseCoord(10, 25).Y, 999000);
  EXPECT_EQ(F.G->PositionRebuilds, 1);
}

// ---- Rolling cells inserted, removed and resized in place --------------------------------------

// The last cell starting at or before Pos (the first cell for Pos <= 0), from plain starts.
Integer PlainCellAt(const std::vector<Int64>& Starts, Int64 Pos) {
  // Position 0 goes to the first cell even if that cell is hidden and the next one starts at 0
  // too. Without this line a negative position would give -1.
  if (Pos <= 0) return 0;
  // upper_bound finds the first start beyond Pos, and the one before it is the answer. For starts
  // 0, 20, 20, 40 and Pos 20 it stops at index 3 and gives cell 2, the last of those sharing the
  // start. Starts must not be empty.
  return Integer(std::upper_bound(Starts.begin(), Starts.end(), Pos) - Starts.begin()) - 1;
}

// A hidden cell adds nothing to the sum, so the next cell repeats its start. The end of the last
// cell is not in the result; callers add its length themselves.
std::vector<Int64> PlainStarts(const std::vector<Integer>& Lens) {
  std::vector<Int64> Starts;
  Int64 Pos = 0;
  for (Integer Len : Lens) {
    Starts.push_back(Pos);
    Pos += Len;
  }
  return Starts;
}

// The axis's rolling lengths are Lens; its starts, its cell at the first and last pixel of every
// cell and at Probes, its extent and its last start cell for a finish are a plain recomputation's.
void ExpectRollingCells(TGridAxisDataKv* V, const std::vector<Integer>& Lens, const std::vector<Int64>& Probes = {}) {
  // The count is checked first and ends the function on a mismatch, because the loops below index
  // the axis by the size of Lens. Lens must not be empty: its last item is read for the total.
  ASSERT_EQ(V->GetRolCelCount(), Integer(Lens.size()));
  const std::vector<Int64> Starts = PlainStarts(Lens);
  const Int64 Total = Starts.back() + Lens.back();
  EXPECT_EQ(V->GetRolLen(), Total);
  auto ExpectAt = [&](Int64 Pos) {
    Integer Cel = -1, Offset = -1;
    V->RolCellAtPos(Pos, Cel, Offset);
    const Integer Want = PlainCellAt(Starts, Pos);
    ASSERT_EQ(Cel, Want) << "cell at " << Pos;
    // Offsets are 32-bit while positions are 64-bit, so a distance that does not fit is expected
    // to stop at the 32-bit limit and not to wrap.
    ASSERT_EQ(Offset, Integer(std::clamp<Int64>(Pos - Starts[size_t(Want)], INT32_MIN, INT32_MAX))) << "offset at " << Pos;
  };
  for (size_t I = 0; I < Lens.size(); ++I) {
    ASSERT_EQ(V->GetRolCelLens(Integer(I)), Lens[I]) << "length of " << I;
    ASSERT_EQ(V->GetRolLocCelPosArr(Integer(I)), Starts[I]) << "start of " << I;
    ExpectAt(Starts[I]);
    // A cell of length 1 has its last pixel at its start, and a hidden one has no pixel at all.
    if (Lens[I] > 1) ExpectAt(Starts[I] + Lens[I] - 1);
  }
  for (Int64 Pos : Probes) ExpectAt(Pos);
  ExpectAt(-3);
  ExpectAt(Total);
  // From the first cell starting at or after the finish's end less the client length.
  const Integer Client = V->GetRolClientLen();
  for (Integer Finish : {Integer(0), Integer(Lens.size() / 2), Integer(Lens.size() - 1)}) {
    const Int64 From = Starts[size_t(Finish)] + Lens[size_t(Finish)] - Client;
    // The search range ends before Finish, so when no earlier start qualifies the result is Finish
    // itself, the case of a cell longer than the area.
    const Integer Want = Integer(std::lower_bound(Starts.begin(), Starts.begin() + Finish, From) - Starts.begin());
    EXPECT_EQ(V->CalcMaxStartCellFor(Finish), Want) << "max start for " << Finish;
  }
}

TEST(GridAxis, RollingCellsChangedAtTheStartMiddleAndEndKeepEveryPositionRight) {
  struct TCase {
    const char* Name;
    Integer Fixed, Frozen;
    char Op;  // 'i' Count cells inserted before Index, 'd' Count removed from Index, 'l' length of Index set to Count
    Integer Index, Count;
  };
  const TCase Cases[] = {
      {"insert at the start", 1, 0, 'i', 0, 3},
      {"insert in the middle", 2, 1, 'i', 300, 1},
      {"insert a long run in the middle", 0, 0, 'i', 301, 700},
      {"insert at the end", 3, 3, 'i', 600, 2},
      {"delete at the start", 1, 1, 'd', 0, 2},
      {"delete in the middle", 2, 0, 'd', 250, 1},
      {"delete a long run across leaves", 0, 0, 'd', 5, 590},
      {"delete at the end", 3, 2, 'd', 597, 3},
      {"length at the start", 1, 0, 'l', 0, 45},
      {"length in the middle", 2, 2, 'l', 299, 0},
      {"length at the end", 0, 0, 'l', 599, 1},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TAxisFixture F;
    TGridAxisDataKv* V = F.V;
    // The fixed count has to be set before the frozen one, which is cut down to it.
    F.G->SetFixedRowCount(C.Fixed);
    F.G->SetFrozenRowCount(C.Frozen);
    F.G->SetRowCount(C.Fixed + 600);
    std::vector<Integer> Lens(600);
    for (Integer I = 0; I < 600; ++I) {
      // Some hidden cells, so that cells share starts.
      Lens[size_t(I)] = I % 13 == 5 ? 0 : 10 + I % 7;
      V->SetRolCelLens(I, Lens[size_t(I)]);
    }
    for (Integer I = 0; I < C.Fixed; ++I) F.G->SetRowHeights(I, 30 + I);
    // The lengths above run from 10 to 16 or are 0, so 17 marks exactly the inserted cells.
    V->SetDefaultCelLen(17);
    // Read before the change: a change to rolling cells must not move the fixed part.
    const Integer FrozenLen = V->GetFrozenLen(), FixedBoundary = V->GetFixedBoundary();
    if (C.Op == 'i') {
      V->InsertRolCels(C.Index, C.Count);
      Lens.insert(Lens.begin() + C.Index, size_t(C.Count), 17);
    } else if (C.Op == 'd') {
      V->DeleteRolCels(C.Index, C.Count);
      Lens.erase(Lens.begin() + C.Index, Lens.begin() + C.Index + C.Count);
    } else {
      V->SetRolCelLens(C.Index, C.Count);
      Lens[size_t(C.Index)] = C.Count;
    }
    ExpectRollingCells(V, Lens);
    EXPECT_EQ(F.G->GetRowCount(), C.Fixed + Integer(Lens.size()));
    for (Integer I = 0; I < C.Fixed; ++I) EXPECT_EQ(V->GetCelLens(I), 30 + I);
    // The fixed rows are 30, 31, 32 and so on. For three of them the end is 3 * 30 + 3 = 93.
    EXPECT_EQ(V->GetFixedCelPos(C.Fixed), C.Fixed * 30 + C.Fixed * (C.Fixed - 1) / 2);
    EXPECT_EQ(V->GetFrozenLen(), FrozenLen);
    EXPECT_EQ(V->GetFixedBoundary(), FixedBoundary);
    // The grid still finds its rows by position.
    F.G->SetTopRow(C.Fixed + Integer(Lens.size()) / 2);
    // The row is worked out from the scroll position actually reached, since the extent may stop
    // the scroll before the requested row. The added 1 matches the pixel asked for below, one past
    // the fixed boundary.
    const Integer Pixel = C.Fixed + PlainCellAt(PlainStarts(Lens), V->GetRolStartVisPos() + 1);
    EXPECT_EQ(F.G->MouseCoord(10, FixedBoundary + 1).Y, Pixel);
  }
}

// A thousand random inserts (single and in runs), removals, length changes, moves and count
// changes over up to some ten thousand cells (a tree of three levels), against a plain array.
TEST(GridAxis, ARandomRunOfRollingChangesMatchesAPlainArray) {
  TAxisFixture F;
  TGridAxisDataKv* V = F.V;
  F.G->SetRowCount(1 + 2000);
  std::vector<Integer> Lens(2000, 20);
  // The fixed seed repeats the same sequence on every run, so a failing step can be reproduced
  // from the trace.
  std::mt19937 Random(4711);
  // Pick gives 0 to N - 1, so N must be positive.
  auto Pick = [&Random](Integer N) { return Integer(Random() % unsigned(N)); };
  for (int Step = 0; Step < 1200; ++Step) {
    const Integer N = Integer(Lens.size());
    const int Kind = int(Random() % 10);
    SCOPED_TRACE(testing::Message() << "step " << Step << " kind " << Kind << " count " << N);
    if (Kind <= 2) {
      const Integer Len = Pick(4) == 0 ? 0 : 1 + Pick(60);
      V->SetDefaultCelLen(Len);
      // Pick(N + 1) can give N, which appends. Long runs stop once there are 12,000 cells, which
      // keeps the size bounded.
      const Integer At = Pick(N + 1), Count = Kind == 0 && N < 12000 ? 1 + Pick(2000) : 1;
      V->InsertRolCels(At, Count);
      Lens.insert(Lens.begin() + At, size_t(Count), Len);
    } else if (Kind <= 4 && N > 1) {
      const Integer At = Pick(N), Count = 1 + (Kind == 3 ? Pick(std::min(N - 1, Integer(1500))) : 0);
      // The run is cut at the end of the cells, as the axis refuses a removal that reaches past
      // them.
      const Integer Gone = std::min(Count, N - At);
      if (N - Gone < 1) continue;
      V->DeleteRolCels(At, Gone);
      Lens.erase(Lens.begin() + At, Lens.begin() + At + Gone);
    } else if (Kind <= 7) {
      const Integer At = Pick(N), Len = Pick(5) == 0 ? 0 : Pick(100);
      V->SetRolCelLens(At, Len);
      Lens[size_t(At)] = Len;
    } else if (Kind == 8) {
      const Integer From = Pick(N), To = Pick(N);
      // MoveCel wants grid indexes, hence the 1 for the fixed row. In the plain array, To is
      // applied after the erase, which makes it the final index as well.
      V->MoveCel(1 + From, 1 + To);
      const Integer Len = Lens[size_t(From)];
      Lens.erase(Lens.begin() + From);
      Lens.insert(Lens.begin() + To, Len);
    } else {
      // The count moves by -200 to 200 and stays at least 1, the smallest the axis accepts. Rows
      // are added or dropped at the end, new ones with the default of 9.
      const Integer Count = std::max(1, N + Pick(401) - 200);
      V->SetDefaultCelLen(9);
      F.G->SetRowCount(1 + Count);
      Lens.resize(size_t(Count), 9);
    }
    // A few cells each step, everything every so often.
    const std::vector<Int64> Starts = PlainStarts(Lens);
    for (int Probe = 0; Probe < 4; ++Probe) {
      const Integer I = Pick(Integer(Lens.size()));
      ASSERT_EQ(V->GetRolCelLens(I), Lens[size_t(I)]);
      ASSERT_EQ(V->GetRolLocCelPosArr(I), Starts[size_t(I)]);
      // The added 1 lets the position reach the very end, and keeps the divisor from being 0
      // should every cell be hidden.
      const Int64 Pos = Int64(Random() % uint64_t(Starts.back() + Lens.back() + 1));
      Integer Cel = -1, Offset = -1;
      V->RolCellAtPos(Pos, Cel, Offset);
      ASSERT_EQ(Cel, PlainCellAt(Starts, Pos)) << Pos;
    }
    // The full comparison reads every cell, so it runs only at steps 299, 599, 899 and 1199.
    if (Step % 300 == 299) ExpectRollingCells(V, Lens);
  }
  ExpectRollingCells(V, Lens);
}

// A paint reads the shown cells and a far one in turn; a length changed meanwhile, before,
// between or after the two, moves exactly the starts behind it, whichever of the two is asked.
TEST(GridAxis, LengthsChangedBetweenCellsReadInTurnMoveTheStartsBehindThem) {
  struct TCase {
    const char* Name;
    Integer Near, Far, Changed;
  };
  const TCase Cases[] = {
      {"before both", 300, 2900, 10},
      {"in the near cell's leaf", 300, 2900, 299},
      {"between the two", 300, 2900, 1500},
      {"in the far cell's leaf", 300, 2900, 2899},
      {"after both", 300, 2900, 2990},
      {"the far cell read first, the near one changed", 2900, 300, 300},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TAxisFixture F;
    TGridAxisDataKv* V = F.V;
    F.G->SetRowCount(1 + 3000);
    std::vector<Integer> Lens(3000, 20);
    // The starts are read before the change, so that anything the axis keeps from a read is
    // already there when the length changes.
    for (Integer I : {C.Near, C.Far, C.Near, C.Far}) ASSERT_EQ(V->GetRolLocCelPosArr(I), Int64(I) * 20);
    V->SetRolCelLens(C.Changed, 53);
    Lens[size_t(C.Changed)] = 53;
    const std::vector<Int64> Starts = PlainStarts(Lens);
    // These reads come before the full check, which walks the cells in ascending order. With cell
    // 1500 changed from 20 to 53, cell 300 stays at 6000 and cell 2900 moves from 58000 to 58033.
    for (Integer I : {C.Far, C.Near, C.Far, C.Changed, C.Near})
      EXPECT_EQ(V->GetRolLocCelPosArr(I), Starts[size_t(I)]) << "start of " << I;
    ExpectRollingCells(V, Lens);
  }
}

// Starts past 2^31 pixels stay exact, and the cells there are found by position.
TEST(GridAxis, PositionsPastTwoGigapixelsStayExact) {
  TAxisFixture F;
  TGridAxisDataKv* V = F.V;
  V->SetDefaultCelLen(3000);
  // The million cells of 3000 go between the first two and the last three cells of 20, giving
  // 1,000,005 in all.
  V->InsertRolCels(2, 1000000);
  V->SetRolCelLens(500000, 7);
  std::vector<Integer> Lens(1000005, 3000);
  std::fill(Lens.begin(), Lens.begin() + 2, 20);
  std::fill(Lens.end() - 3, Lens.end(), 20);
  Lens[500000] = 7;
  // Cell 1,000,000 has the two cells of 20 before it and 999,998 of 3000, one of which was cut to
  // 7 and so lost 2993. The last term is the offset into the cell.
  const Int64 Far = 40 + Int64(999998) * 3000 - 2993 + 1234;  // inside cell 1,000,000
  // The first probe, 3 * 2^31, is so far past the end at 2,999,997,107 that its offset from the
  // last cell exceeds 32 bits, so it exercises the clamped offset.
  ExpectRollingCells(V, Lens, {Int64(3) << 31, Far});
  Integer Cel = -1, Offset = -1;
  V->RolCellAtPos(Far, Cel, Offset);
  EXPECT_EQ(Cel, 1000000);
  EXPECT_EQ(Offset, 1234);
  F.G->SetTopRow(1 + 900000);
  EXPECT_EQ(V->GetRolStartVisPos(), V->GetRolLocCelPosArr(900000));
  EXPECT_GT(V->GetRolStartVisPos(), Int64(1) << 31);
  EXPECT_EQ(F.G->MouseCoord(10, V->GetFixedBoundary() + 5).Y, 1 + 900000);
}

}  // namespace
