// Navigation and editing in a grouped data grid over the in-memory table grouped by KEY: grouped
// moves with their Bof and Eof, the first and last row, Down past the last record row, the
// dataset and the current row kept in step through collapsed groups, the keys of group and footer
// rows, Insert into a group, Escape on a record inserted inside a group, and the mouse on group
// rows.

#include <gtest/gtest.h>

#include "kvlib/dbgrid/DBGridKv.h"
#include "tests/kvlib/dbgrid/DBGridKvGroupingTestUtil.h"
#include "tests/kvlib/grids/GridsKvInputTestUtil.h"

using namespace dbgridgrouptest;
using dbgridtest::CaughtMessage;
using gridinputtest::PostKey;

namespace {

// The grid's flag that no property shows.
struct TAddingAccess : TCustomDBGridKv {
  using TCustomDBGridKv::FDataAdding;
};
constexpr bool TCustomDBGridKv::*DataAddingField = &TAddingAccess::FDataAdding;

// Records keyed by KEY, grouped by it, every group expanded. With the keys A, A, B, B, C the rows
// are: G A, R0, R1, G B, R2, R3, G C, R4.
struct TNavFixture : TGroupFixture {
  explicit TNavFixture(const std::vector<TKeyRow>& Rows = {{L"A"}, {L"A"}, {L"B"}, {L"B"}, {L"C"}},
                       bool Footers = false)
      : TGroupFixture(Rows) {
    Form.Form->Show();
    Grid->SetFocus();
    AddLevel(L"KEY");
    if (Footers) Groups()->GetFooters()->Add()->SetVisible(true);
    Groups()->SetDefaultStateExpanded(true);
    Groups()->SetActive(true);
  }
  String Current() const { return Grid->GetCurGroupDataNode() ? NodeText(Grid->GetCurGroupDataNode()) : L"nil"; }
  Integer CurrentIndex() const { return Tree()->IndexOfVisibleNode(Grid->GetCurGroupDataNode()); }
  // The row the dataset stands on.
  Integer RecNo() const { return Table->GetRecNo() - 1; }
  // Makes flat-list node Index current as a user's move does.
  void Select(Integer Index) { Grid->SetCurGroupNode(Tree()->GetFlatVisibleItem(Index), true); }
  void Key(Word K, bool Shift = false, bool Ctrl = false) { PostKey(Grid->GetHandle(), K, Shift, Ctrl); }
  String InsertingKey() const {
    const Variant& K = Groups()->GetInsertingKeyValue();
    if (!VarIsArray(K)) return L"none";
    return VarToStr(K[0]) + L"/" + VarToStr(K[1]);
  }
};

}  // namespace

// ---- Moves -----------------------------------------------------------------------------------------------

TEST(DBGridKvGroupedNavigation, TheCurrentRowAndTheDatasetFollowEachOther) {
  TNavFixture F;
  ASSERT_EQ(F.Flat(), (std::vector<String>{L"G A", L"R0", L"R1", L"G B", L"R2", L"R3", L"G C", L"R4"}));
  // The dataset moved: the row follows; a group row made current: the dataset takes its first record.
  F.Go(3);
  EXPECT_EQ(F.Current(), L"R3");
  EXPECT_EQ(F.Grid->GetRow(), F.Grid->GetTopDataOffset() + 5);
  // A jump of the dataset too.
  F.Table->SetRecNo(2);
  EXPECT_EQ(F.Current(), L"R1");
  F.Table->SetRecNo(5);
  EXPECT_EQ(F.Current(), L"R4");
  F.Select(6);
  EXPECT_EQ(F.Current(), L"G C");
  EXPECT_EQ(F.RecNo(), 4);
  EXPECT_EQ(F.Grid->GetRow(), F.Grid->GetTopDataOffset() + 6);
}

TEST(DBGridKvGroupedNavigation, MovesStopAtTheEndsWithTheirFlags) {
  struct TCase {
    const wchar_t* Name;
    Integer From;
    std::function<Integer(TCustomDBGridKv*)> Move;
    Integer To;
    bool Bof, Eof;
    Integer RecNo;
  };
  for (const TCase& C : std::vector<TCase>{
           {L"DataFirst", 5, [](TCustomDBGridKv* G) { G->DataFirst(); return 0; }, 0, false, false, 0},
           {L"MoveBy(-5) from 2", 2, [](TCustomDBGridKv* G) { return G->MoveBy(-5); }, 0, true, false, 0},
           {L"MoveBy(2)", 1, [](TCustomDBGridKv* G) { return G->MoveBy(2); }, 3, false, false, 2},
           {L"DataLast", 1, [](TCustomDBGridKv* G) { G->DataLast(); return 0; }, 7, false, true, 4},
           {L"MoveBy(10) from a group", 3, [](TCustomDBGridKv* G) { return G->MoveBy(10); }, 7, false, true, 4},
           // The grid's own first and last: the table's First and Last do not apply.
       }) {
    SCOPED_TRACE(C.Name);
    TNavFixture F;
    F.Select(C.From);
    C.Move(F.Grid);
    EXPECT_EQ(F.CurrentIndex(), C.To);
    EXPECT_EQ(F.Grid->GetBof(), C.Bof);
    EXPECT_EQ(F.Grid->GetEof(), C.Eof);
    EXPECT_EQ(F.RecNo(), C.RecNo);
    EXPECT_EQ(F.InsertingKey(), L"none");
  }
}

TEST(DBGridKvGroupedNavigation, DataLastOnTheLastRecordRowStoresTheInsertingKeyAndStays) {
  TNavFixture F;
  F.Select(7);
  F.Grid->DataLast();
  EXPECT_EQ(F.Current(), L"R4");
  EXPECT_TRUE(F.Grid->GetEof());
  // The last group's key with the row after the record's.
  EXPECT_EQ(F.InsertingKey(), L"C/5");
  EXPECT_EQ(F.Table->GetState(), dsBrowse);
  EXPECT_EQ(F.Table->GetRecordCount(), 5);
}

TEST(DBGridKvGroupedNavigation, DownOnTheLastRecordRowAddsARecordToItsGroup) {
  struct TCase {
    const wchar_t* Name;
    std::vector<TKeyRow> Rows;
    Integer NewRow;  // the new record's view row once posted
  };
  // Keyed A, C, B the last record row (R1 in C) is not the table's last record: the new record goes
  // in before the next one; keyed A, B, C it is, and the new record is appended.
  for (const TCase& C : std::vector<TCase>{{L"appended", {{L"A"}, {L"B"}, {L"C"}}, 3},
                                           {L"inserted", {{L"A"}, {L"C"}, {L"B"}}, 2}}) {
    SCOPED_TRACE(C.Name);
    TNavFixture F(C.Rows);
    F.Grid->SetOptions(F.Grid->GetOptions() << dgEditing);
    F.Select(Integer(F.Flat().size()) - 1);
    ASSERT_EQ(F.Current(), C.NewRow == 3 ? L"R2" : L"R1");
    F.Key(VK_DOWN);
    ASSERT_EQ(F.Table->GetState(), dsInsert);
    EXPECT_FALSE(F.Grid->*DataAddingField);
    F.Table->FieldByName(L"ID")->SetAsInteger(99);
    F.Table->Post();
    EXPECT_EQ(F.Table->GetRecordCount(), 4);
    EXPECT_EQ(F.RecNo(), C.NewRow);
    EXPECT_EQ(F.Table->FieldByName(L"KEY")->GetAsString(), L"C");
    EXPECT_EQ(F.Tree()->GetNodeByRecordViewNo(C.NewRow)->GetParent(), F.Group(L"G C"));
  }
}

// ---- The dataset inside collapsed groups ---------------------------------------------------------------

TEST(DBGridKvGroupedNavigation, ARecordInCollapsedGroupsShowsItsOutermostOneUntilLocatedByText) {
  TGroupFixture F({{L"A", L"x"}, {L"B", L"x"}, {L"B", L"y"}});
  F.AddLevel(L"KEY");
  F.AddLevel(L"SUB");
  F.Groups()->SetDefaultStateExpanded(true);
  F.Groups()->SetActive(true);
  TGroupDataTreeNodeKv* B = F.Group(L"G B");
  TGroupDataTreeNodeKv* BY = B->GetDataItem(1);
  BY->SetExpanded(false);
  B->SetExpanded(false);
  F.Go(2);
  EXPECT_EQ(F.Grid->GetCurGroupDataNode(), B);
  EXPECT_FALSE(B->GetExpanded());
  EXPECT_FALSE(BY->GetExpanded());
  EXPECT_EQ(F.Table->GetRecNo(), 3);
  F.Go(0);
  ASSERT_TRUE(F.Grid->LocateText(F.Grid, L"ID", L"2", {}, ltdAllKv, ltmWholeKv, lttInAllNodesKv, 0, {}));
  EXPECT_EQ(NodeText(F.Grid->GetCurGroupDataNode()), L"R2");
  EXPECT_TRUE(B->GetExpanded());
  EXPECT_TRUE(BY->GetExpanded());
  EXPECT_EQ(F.Grid->GetRow(), F.Grid->GetTopDataOffset() + F.Tree()->IndexOfVisibleNode(F.Grid->GetCurGroupDataNode()));
}

TEST(DBGridKvGroupedNavigation, AViewRowWithoutARecordNodeLeavesTheCurrentNode) {
  TNavFixture F;
  F.Select(4);
  F.Grid->SelectGroupNodeForViewRow(-1, true);
  F.Grid->SelectGroupNodeForViewRow(99, false);
  EXPECT_EQ(F.Current(), L"R2");
}

// ---- Keys of group and footer rows ---------------------------------------------------------------------

TEST(DBGridKvGroupedNavigation, LeftCollapsesAGroupRowAndThenScrolls) {
  TNavFixture F;
  for (Integer I = 0; I < F.Grid->GetColumns()->GetCount(); ++I) F.Grid->GetColumns()->GetColumn(I)->SetWidth(300);
  F.Select(3);
  F.Grid->SetLeftCol(F.Grid->GetLeftCol() + 1);
  const Integer Left = F.Grid->GetLeftCol();
  F.Key(VK_LEFT);
  EXPECT_FALSE(F.Group(L"G B")->GetExpanded());
  EXPECT_EQ(F.Grid->GetLeftCol(), Left);
  F.Key(VK_LEFT);
  EXPECT_LT(F.Grid->GetLeftCol(), Left);
  EXPECT_EQ(F.Current(), L"G B");
  F.Key(VK_RIGHT);
  EXPECT_TRUE(F.Group(L"G B")->GetExpanded());
}

TEST(DBGridKvGroupedNavigation, NumericKeysOnAGroupRowToggleItOrItsWholeLevel) {
  struct TCase {
    Word Key;
    bool Ctrl;
    bool A, B, C;  // expanded afterwards
  };
  for (const TCase& C : std::vector<TCase>{{VK_MULTIPLY, false, true, false, true},
                                           {VK_SUBTRACT, false, true, false, true},
                                           {VK_MULTIPLY, true, false, false, false},
                                           {VK_SUBTRACT, true, false, false, false}}) {
    SCOPED_TRACE(Integer(C.Key) * 10 + C.Ctrl);
    TNavFixture F;
    F.Select(3);
    F.Key(C.Key, false, C.Ctrl);
    EXPECT_EQ(F.Group(L"G A")->GetExpanded(), C.A);
    EXPECT_EQ(F.Group(L"G B")->GetExpanded(), C.B);
    EXPECT_EQ(F.Group(L"G C")->GetExpanded(), C.C);
    EXPECT_EQ(F.Current(), L"G B");
    // Ctrl+Multiply on a collapsed group expands the level again.
    F.Key(VK_MULTIPLY, false, true);
    EXPECT_TRUE(F.Group(L"G A")->GetExpanded() && F.Group(L"G B")->GetExpanded() && F.Group(L"G C")->GetExpanded());
  }
}

TEST(DBGridKvGroupedNavigation, DownAndUpOnAGroupRowMoveOneRow) {
  TNavFixture F;
  F.Select(3);
  F.Key(VK_DOWN);
  EXPECT_EQ(F.Current(), L"R2");
  F.Select(3);
  F.Key(VK_UP);
  EXPECT_EQ(F.Current(), L"R1");
  EXPECT_EQ(F.RecNo(), 1);
}

TEST(DBGridKvGroupedNavigation, InsertOnAGroupOrFooterRowAddsARecordToThatGroup) {
  for (bool Footer : {false, true}) {
    SCOPED_TRACE(Footer);
    TNavFixture F({{L"A"}, {L"A"}, {L"B"}, {L"B"}, {L"C"}}, true);
    F.Grid->SetOptions(F.Grid->GetOptions() << dgEditing);
    // G A, R0, R1, F, G B, ...
    ASSERT_EQ(F.Flat()[3], L"F");
    F.Select(Footer ? 3 : 0);
    F.Key(VK_INSERT);
    ASSERT_EQ(F.Table->GetState(), dsInsert);
    F.Table->FieldByName(L"ID")->SetAsInteger(99);
    F.Table->Post();
    EXPECT_EQ(F.Table->GetRecordCount(), 6);
    EXPECT_EQ(F.Table->FieldByName(L"KEY")->GetAsString(), L"A");
    EXPECT_EQ(F.Group(L"G A")->GetCount(), 3);
  }
}

TEST(DBGridKvGroupedNavigation, InsertOnAGroupRowThatCannotTakeARecordDoesNothing) {
  // A read-only grid; a group of the first of two levels (its records are in its subgroups).
  for (bool ReadOnly : {true, false}) {
    SCOPED_TRACE(ReadOnly);
    TGroupFixture F({{L"A", L"x"}, {L"B", L"y"}});
    F.Form.Form->Show();
    F.Grid->SetFocus();
    F.AddLevel(L"KEY");
    if (!ReadOnly) F.AddLevel(L"SUB");
    F.Groups()->SetDefaultStateExpanded(true);
    F.Groups()->SetActive(true);
    F.Grid->SetOptions(F.Grid->GetOptions() << dgEditing);
    F.Grid->SetReadOnly(ReadOnly);
    F.Grid->SetCurGroupNode(F.Group(L"G A"), true);
    PostKey(F.Grid->GetHandle(), VK_INSERT);
    EXPECT_EQ(F.Table->GetState(), dsBrowse);
    EXPECT_EQ(F.Table->GetRecordCount(), 2);
    EXPECT_EQ(NodeText(F.Grid->GetCurGroupDataNode()), L"G A");
  }
}

TEST(DBGridKvGroupedNavigation, ShiftTabOnTheFirstTabColumnTakesTheLastOne) {
  TNavFixture F;
  F.Select(2);
  F.Grid->SetSelectedIndex(0);
  F.Key(VK_TAB, true);
  EXPECT_EQ(F.Current(), L"R0");
  EXPECT_EQ(F.Grid->GetSelectedIndex(), F.Grid->GetColumns()->GetLastTabColumn()->GetIndex());
}

// ---- Inserting and cancelling -----------------------------------------------------------------------------

TEST(DBGridKvGroupedNavigation, EscapeOnARecordInsertedInsideAGroupPostsNothingAndReturnsToTheRecordBefore) {
  struct TCase {
    const wchar_t* Name;
    std::vector<TKeyRow> Rows;
    Integer From;  // the flat-list row the key is pressed on
    Word Key;
    const wchar_t* New;     // the row of the record being inserted
    const wchar_t* Before;  // the record before it
  };
  // Insert on group A's row puts the record after A's last; Down on the last row (R1, group C, not
  // the table's last record) puts it before the next record.
  for (const TCase& C : std::vector<TCase>{{L"Insert", {{L"A"}, {L"A"}, {L"B"}, {L"B"}, {L"C"}}, 0, VK_INSERT, L"R2", L"R1"},
                                           {L"Down", {{L"A"}, {L"C"}, {L"B"}}, 5, VK_DOWN, L"R2", L"R1"}}) {
    SCOPED_TRACE(C.Name);
    TNavFixture F(C.Rows);
    F.Grid->SetOptions(F.Grid->GetOptions() << dgEditing);
    F.Select(C.From);
    F.Key(C.Key);
    ASSERT_EQ(F.Table->GetState(), dsInsert);
    // The new record is a row of its group while it is inserted, and the current one.
    EXPECT_EQ(F.Current(), C.New);
    EXPECT_TRUE(F.Grid->GetCurGroupDataNode()->RecordNodeLastInGroup());
    F.Table->FieldByName(L"SUB")->SetAsString(L"typed");
    F.Key(VK_ESCAPE);
    EXPECT_EQ(F.Table->GetState(), dsBrowse);
    EXPECT_EQ(F.Table->GetRecordCount(), Integer(C.Rows.size()));
    EXPECT_EQ(F.Current(), C.Before);
    EXPECT_EQ(F.RecNo(), 1);
    EXPECT_FALSE(F.Grid->InternalUpdatingDatasetPos());
  }
}

TEST(DBGridKvGroupedNavigation, ADatasetErrorWhileInsertingIntoAGroupRestoresTheFlags) {
  TNavFixture F;
  F.Grid->SetOptions(F.Grid->GetOptions() << dgEditing);
  F.Table->SetBeforeInsert([](TDataSet*) { throw Exception(L"no inserts"); });
  F.Select(7);
  EXPECT_EQ(CaughtMessage([&] { F.Grid->GroupDataMoveBy(1, true); }), L"no inserts");
  F.Select(2);
  EXPECT_EQ(CaughtMessage([&] { F.Grid->DataInsert(); }), L"no inserts");
  EXPECT_FALSE(F.Grid->*DataAddingField);
  EXPECT_FALSE(F.Grid->InternalUpdatingDatasetPos());
  EXPECT_EQ(F.Table->GetState(), dsBrowse);
  EXPECT_EQ(F.Table->GetRecordCount(), 5);
}

// ---- The mouse on group rows ------------------------------------------------------------------------------

TEST(DBGridKvGroupedNavigation, TheSignOfALevelThreeGroupRowTogglesItOrWithCtrlItsLevel) {
  for (bool Ctrl : {false, true}) {
    SCOPED_TRACE(Ctrl);
    TGroupFixture F({{L"A", L"x"}, {L"A", L"y"}, {L"B", L"x"}});
    F.Form.Form->Show();
    F.AddLevel(L"KEY");
    F.AddLevel(L"SUB");
    F.AddLevel(L"DAY");
    F.Groups()->SetDefaultStateExpanded(true);
    F.Groups()->SetActive(true);
    // G A, G x, G <day>, R0, ...: the first level-3 group row is the third row.
    TGroupDataTreeNodeKv* Day = F.Tree()->GetFlatVisibleItem(2);
    ASSERT_EQ(Day->GetLevel(), 3);
    const Integer Row = F.Grid->GetTopDataOffset() + 2;
    const TRect R = F.Grid->CellRect(std::max(F.Grid->GetLeftCol(), F.Grid->GetIndicatorOffset()), Row, true);
    const TPoint P(R.Left + 2 * 18 + 2, (R.Top + R.Bottom) / 2);
    F.Grid->Perform(WM_LBUTTONDOWN, MK_LBUTTON | (Ctrl ? MK_CONTROL : 0), MAKELPARAM(P.X, P.Y));
    F.Grid->Perform(WM_LBUTTONUP, Ctrl ? MK_CONTROL : 0, MAKELPARAM(P.X, P.Y));
    EXPECT_FALSE(Day->GetExpanded());
    // The other level-3 groups close with Ctrl only.
    Integer OpenDays = 0;
    for (TGroupDataTreeNodeKv* N = F.Tree()->GetFirstNodeAtLevel(3); N; N = F.Tree()->GetNextNodeAtLevel(N, 3))
      OpenDays += N->GetExpanded() ? 1 : 0;
    EXPECT_EQ(OpenDays, Ctrl ? 0 : 2);
  }
}

TEST(DBGridKvGroupedNavigation, APressInTheIndicatorOfAGroupRowSelectsItsRecordsAndASecondDeselects) {
  TNavFixture F;
  F.Grid->SetOptions(F.Grid->GetOptions() << dgIndicator << dgMultiSelect);
  const Integer Row = F.Grid->GetTopDataOffset() + 3;
  const TRect R = F.Grid->CellRect(0, Row, true);
  const TPoint P((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2);
  auto Click = [&] {
    F.Grid->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(P.X, P.Y));
    F.Grid->Perform(WM_LBUTTONUP, 0, MAKELPARAM(P.X, P.Y));
  };
  Click();
  EXPECT_EQ(F.Group(L"G B")->GetChildSelectionState(), cbChecked);
  EXPECT_EQ(F.Group(L"G A")->GetChildSelectionState(), cbUnchecked);
  Click();
  EXPECT_EQ(F.Group(L"G B")->GetChildSelectionState(), cbUnchecked);
}
