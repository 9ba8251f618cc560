/*
 * Checks how the grouping tree is kept up to date as levels, sort orders, footers and data change,
 * and how the grid reads its rows through that tree. Many tests keep node pointers from before a
 * change and compare them afterwards: the same pointers mean that the nodes were kept, together
 * with their expanded state. Others follow keys from the table's records into group nodes, or look
 * at values inherited from the grid to the grouping and on to its levels. Flat gives the visible
 * nodes in order, where F stands for a footer row.
 */
#include <gtest/gtest.h>

#include "kvlib/dbgrid/DBGridKv.h"
#include "tests/kvlib/dbgrid/DBGridKvGroupingTestUtil.h"

using namespace dbgridgrouptest;

namespace {

using Flat = std::vector<String>;

// Rows keyed by KEY and SUB: A/x, B/y, A/y, B/x.
struct TTwoKeys : TGroupFixture {
  // Every pair of KEY and SUB occurs once, so grouping by both fields gives two groups of two
  // subgroups with one record each. The records of A are 0 and 2, those of B are 1 and 3.
  TTwoKeys() : TGroupFixture({{L"A", L"x"}, {L"B", L"y"}, {L"A", L"y"}, {L"B", L"x"}}) {}
};

// Collects the record nodes by walking the tree itself instead of the visible list. The pointers
// serve as identity: a rebuild would make new nodes.
std::vector<TGroupDataTreeNodeKv*> Records(TGridGroupDataTreeKv* Tree) {
  std::vector<TGroupDataTreeNodeKv*> R;
  for (TGroupDataTreeNodeKv* N = Tree->GetFirst(); N; N = Tree->GetNext(N))
    if (N->GetNodeType() == dntDataSetRecordKv) R.push_back(N);
  return R;
}

}  // namespace

// ---- Active levels -------------------------------------------------------------------------------------

TEST(GroupingLevels, AColumnGivenLaterRebuildsItsLevelAndKeepsTheGroupsAbove) {
  TTwoKeys F;
  F.AddLevel(L"KEY");
  TDBGridKvDataGroupLevelKv* Second = F.AddLevel(String());
  F.Groups()->SetActive(true);
  EXPECT_EQ(F.Groups()->GetActiveGroupLevelsCount(), 1);
  TGroupDataTreeNodeKv* A = F.Group(L"G A");
  TGroupDataTreeNodeKv* B = F.Group(L"G B");
  A->SetExpanded(true);
  // Until now the second level had no column and was not active. Giving it one adds a layer below
  // the KEY groups, which must be done without remaking those groups.
  Second->SetColumn(F.Column(L"SUB"));
  EXPECT_EQ(F.Groups()->GetActiveGroupLevelsCount(), 2);
  EXPECT_EQ(F.Groups()->GetActiveGroupLevels(1), Second);
  // The groups of the first level are the same, in the same state.
  EXPECT_EQ(F.Group(L"G A"), A);
  EXPECT_EQ(F.Group(L"G B"), B);
  EXPECT_TRUE(A->GetExpanded());
  EXPECT_FALSE(B->GetExpanded());
  // Group A was open and shows its new subgroups, which themselves start closed. Group B was
  // closed, so its subgroups exist but do not show.
  EXPECT_EQ(F.Flat(), (Flat{L"G A", L"G x", L"G y", L"G B"}));
}

TEST(GroupingLevels, RemovingTheLastLevelDeletesOnlyItsGroups) {
  TTwoKeys F;
  // Set before grouping is switched on, so that the groups are expanded when they are made and A
  // can be told apart by closing it.
  F.Groups()->SetDefaultStateExpanded(true);
  F.AddLevel(L"KEY");
  F.AddLevel(L"SUB");
  F.Groups()->SetActive(true);
  TGroupDataTreeNodeKv* A = F.Group(L"G A");
  A->SetExpanded(false);
  F.Groups()->GetGroupLevels()->Delete(1);
  EXPECT_EQ(F.Groups()->GetActiveGroupLevelsCount(), 1);
  EXPECT_EQ(F.Group(L"G A"), A);
  EXPECT_FALSE(A->GetExpanded());
  // With the SUB groups gone the records hang directly below KEY. A keeps its closed state, so
  // only R1 and R3 of the open group B are visible.
  EXPECT_EQ(F.Flat(), (Flat{L"G A", L"G B", L"R1", L"R3"}));
}

TEST(GroupingLevels, TheSameColumnAgainRebuildsNothing) {
  TTwoKeys F;
  TDBGridKvDataGroupLevelKv* Level = F.AddLevel(L"KEY");
  F.Groups()->SetActive(true);
  std::vector<TGroupDataTreeNodeKv*> Before = Records(F.Tree());
  Level->SetColumn(F.Column(L"KEY"));
  // Setting the column by its own name takes another way to the same column and must also be seen
  // as no change.
  Level->SetColumnName(Level->GetColumnName());
  EXPECT_EQ(Records(F.Tree()), Before);
}

TEST(GroupingLevels, ANewSortOrderResortsWithoutARebuild) {
  TTwoKeys F;
  TDBGridKvDataGroupLevelKv* Level = F.AddLevel(L"KEY");
  F.Groups()->SetActive(true);
  F.Group(L"G B")->SetExpanded(true);
  std::vector<TGroupDataTreeNodeKv*> Before = Records(F.Tree());
  Level->SetSortOrder(soDescKv);
  EXPECT_EQ(F.Flat(), (Flat{L"G B", L"R1", L"R3", L"G A"}));
  EXPECT_TRUE(F.Group(L"G B")->GetExpanded());
  std::vector<TGroupDataTreeNodeKv*> After = Records(F.Tree());
  // Resorting puts the same nodes in another order, so both lists are sorted by address before
  // they are compared. Equality then means that no node was replaced, whatever its new place.
  std::sort(Before.begin(), Before.end());
  std::sort(After.begin(), After.end());
  EXPECT_EQ(After, Before);
}

TEST(GroupingLevels, ExpandingAndCollapsingALevelReachesAllItsGroups) {
  TTwoKeys F;
  TDBGridKvDataGroupLevelKv* Key = F.AddLevel(L"KEY");
  TDBGridKvDataGroupLevelKv* Sub = F.AddLevel(L"SUB");
  TDBGridKvDataGroupLevelKv* Idle = F.AddLevel(String());
  F.Groups()->SetActive(true);
  EXPECT_EQ(F.Flat(), (Flat{L"G A", L"G B"}));
  // Opens just the groups of the KEY level: 2 groups and their 4 subgroups make 6 rows, and the
  // records stay hidden.
  Key->ExtractNodes();
  EXPECT_EQ(F.Flat(), (Flat{L"G A", L"G x", L"G y", L"G B", L"G x", L"G y"}));
  Sub->ExpandNodes();
  // Two KEY groups, four SUB groups and four records, one below each subgroup, add up to 10.
  EXPECT_EQ(F.Flat().size(), 10u);
  Key->CollapseNodes();
  // Closing the upper level is enough to hide everything below it.
  EXPECT_EQ(F.Flat(), (Flat{L"G A", L"G B"}));
  Idle->CollapseNodes();  // an inactive level does nothing
  EXPECT_EQ(F.Flat().size(), 2u);
}

TEST(GroupingLevels, CheckingTheLevelsGivesTheTablesControlsBack) {
  TTwoKeys F;
  F.AddLevel(L"KEY");
  F.Groups()->SetActive(true);
  // Adding a level to an active grouping rebuilds it. Whatever the rebuild holds back in the table
  // and the tree has to be released again, or the grid would stop following its data.
  F.AddLevel(L"SUB");
  EXPECT_FALSE(F.Table->ControlsDisabled());
  EXPECT_EQ(F.Tree()->GetUpdateCount(), 0);
}

// ---- Keys -----------------------------------------------------------------------------------------------

TEST(GroupingKeys, TheFullKeyOfAViewRowHoldsEachLevelsKeyThenTheRow) {
  TTwoKeys F;
  F.AddLevel(L"KEY");
  F.AddLevel(L"SUB");
  F.Groups()->SetActive(true);
  // View rows count from 0, so 2 is the third row, A/y. The key has one element per active level
  // followed by the row number: A, y, 2. Its high bound therefore equals the number of levels.
  Variant Key = F.Groups()->GetKeyValueForViewRecNo(2);
  ASSERT_TRUE(VarIsArray(Key));
  EXPECT_EQ(VarArrayHighBound(Key, 1), 2);
  EXPECT_EQ(VarToStr(Key[0]), L"A");
  EXPECT_EQ(VarToStr(Key[1]), L"y");
  EXPECT_EQ(Variant(Key[2]).AsInteger(), 2);
  // The row is read in instant read mode, which must be off again when the call returns. The ID of
  // 0 below shows that the table still stands on its first record.
  EXPECT_FALSE(F.Table->GetInstantReadMode());
  EXPECT_EQ(F.Table->FieldByName(L"ID")->GetAsInteger(), 0);  // the cursor did not move
}

// While grouping works the grid's rows are the visible nodes: a group row reads its first record,
// a footer row reads none, and reads nest.
TEST(GroupingRows, TheGridReadsItsRowsThroughTheVisibleNodes) {
  TTwoKeys F;
  F.Groups()->SetDefaultStateExpanded(true);
  // The footer adds a row after the records of each open group, which is why four records in two
  // groups give 8 rows.
  F.Groups()->GetFooters()->Add()->SetVisible(true);
  F.AddLevel(L"KEY");
  F.Groups()->SetActive(true);
  // G A, R0, R2, F, G B, R1, R3, F
  ASSERT_EQ(F.Flat(), (Flat{L"G A", L"R0", L"R2", L"F", L"G B", L"R1", L"R3", L"F"}));
  EXPECT_EQ(F.Grid->InstantReadRecordCount(), 8);
  TField* Id = F.Table->FieldByName(L"ID");
  struct {
    Integer Row;
    Integer Id;  // -1: a footer, no record read
  } Cases[] = {{0, 0}, {2, 2}, {4, 1}, {6, 3}, {3, -1}};
  // Row 4 is group B, which reads R1, its first record, so the ID is 1. Row 3 is a footer: it is
  // the current node like any other, but instant read mode stays off because there is no record
  // behind it.
  for (auto& C : Cases) {
    F.Grid->InstantReadRowEnter(C.Row);
    EXPECT_EQ(F.Grid->InstantReadCurDataNode(), F.Tree()->GetFlatVisibleItem(C.Row));
    EXPECT_EQ(F.Table->GetInstantReadMode(), C.Id >= 0) << C.Row;
    if (C.Id >= 0) { EXPECT_EQ(Id->GetAsInteger(), C.Id) << C.Row; }
    F.Grid->InstantReadRowLeave();
  }
  // Enter and leave work as a stack. Row 1 is read while row 6 is still entered; leaving it brings
  // back row 6 with its ID of 3, and only the last leave turns instant read mode off.
  F.Grid->InstantReadRowEnter(6);
  F.Grid->InstantReadRowEnter(1);
  EXPECT_EQ(Id->GetAsInteger(), 0);
  F.Grid->InstantReadRowLeave();
  EXPECT_EQ(F.Grid->InstantReadCurDataNode(), F.Tree()->GetFlatVisibleItem(6));
  EXPECT_EQ(Id->GetAsInteger(), 3);
  F.Grid->InstantReadRowLeave();
  EXPECT_EQ(F.Grid->InstantReadCurDataNode(), nullptr);
  EXPECT_FALSE(F.Table->GetInstantReadMode());
  // Valid rows are 0 to 7. A failed enter must not leave a node behind, so no leave is needed
  // after the exception.
  EXPECT_THROW(F.Grid->InstantReadRowEnter(8), Exception);
  EXPECT_EQ(F.Grid->InstantReadCurDataNode(), nullptr);
}

TEST(GroupingKeys, AKeyEventThatRaisesLeavesTheInstantRead) {
  TTwoKeys F;
  TDBGridKvDataGroupLevelKv* Level = F.AddLevel(L"KEY");
  F.Groups()->SetActive(true);
  // Set after grouping is active, so the tree is already built and the handler raises first in the
  // call under test.
  Level->SetOnGetKeyValue([](TCustomDBGridKv*, TDBGridKvDataGroupLevelKv*, Variant&) { throw Exception(L"no key"); });
  EXPECT_THROW(F.Groups()->GetKeyValueForViewRecNo(3), Exception);
  EXPECT_FALSE(F.Table->GetInstantReadMode());
}

TEST(GroupingKeys, TheBaseLevelsNotifyEventLeavesTheKeyNull) {
  TTwoKeys F;
  TGridDataGroupLevelKv* Level = F.AddLevel(L"KEY");
  Integer Calls = 0;
  // The level's own class declares events and methods of the same names with other parameters, so
  // the base versions have to be named in full to be reached.
  Level->TGridDataGroupLevelKv::SetOnGetKeyValue([&](TObject*) { ++Calls; });
  // The base event gets no key to fill in, so once a handler is set the result is Null. Without a
  // handler the value of the column is used, which is A on the first record.
  EXPECT_TRUE(VarIsNull(Level->TGridDataGroupLevelKv::GetKeyValue()));
  EXPECT_EQ(Calls, 1);
  Level->TGridDataGroupLevelKv::SetOnGetKeyValue(nullptr);
  EXPECT_EQ(VarToStr(Level->TGridDataGroupLevelKv::GetKeyValue()), L"A");
}

// ---- Colours, fonts and defaults -------------------------------------------------------------------------

TEST(GroupingLook, ParentColorFollowsTheGridAndAnOwnColorTurnsItOff) {
  TTwoKeys F;
  TDBGridKvDataGroupLevelKv* Level = F.AddLevel(L"KEY");
  // The colour passes from the grid to the grouping and from there to the level, as long as each
  // still follows its parent.
  F.Grid->SetColor(clYellow);
  EXPECT_EQ(F.Groups()->GetColor(), clYellow);
  EXPECT_EQ(Level->GetColor(), clYellow);
  // The value is the one already inherited, yet setting it counts as a choice: the level stops
  // following and stays yellow when the grid turns aqua.
  Level->SetColor(clYellow);
  EXPECT_FALSE(Level->GetParentColor());
  F.Grid->SetColor(clAqua);
  EXPECT_EQ(F.Groups()->GetColor(), clAqua);
  EXPECT_EQ(Level->GetColor(), clYellow);
  F.Groups()->SetColor(clRed);
  EXPECT_FALSE(F.Groups()->GetParentColor());
  EXPECT_EQ(F.Groups()->GetColor(), clRed);
}

TEST(GroupingLook, ParentFontFollowsTheGridUntilTheFontIsChanged) {
  TTwoKeys F;
  TDBGridKvDataGroupLevelKv* Level = F.AddLevel(L"KEY");
  F.Grid->GetFont()->SetSize(14);
  F.Grid->GetFont()->SetColor(clMaroon);
  EXPECT_EQ(F.Groups()->GetFont()->GetSize(), 14);
  EXPECT_EQ(Level->GetFont()->GetSize(), 14);
  EXPECT_EQ(Level->GetFont()->GetColor(), clMaroon);
  EXPECT_TRUE(F.Groups()->GetParentFont());
  // Changing the font object directly is enough to turn ParentFont off. The level still follows
  // the grouping, not the grid, so it takes the size of 20 as well.
  F.Groups()->GetFont()->SetSize(20);
  EXPECT_FALSE(F.Groups()->GetParentFont());
  EXPECT_TRUE(Level->GetParentFont());
  EXPECT_EQ(Level->GetFont()->GetSize(), 20);
  F.Grid->GetFont()->SetSize(9);
  EXPECT_EQ(F.Groups()->GetFont()->GetSize(), 20);
  // Only the style changes here, but the level lets go of the whole font. It keeps the size of 20
  // that it had at that moment.
  Level->GetFont()->SetStyle({fsBold});
  EXPECT_FALSE(Level->GetParentFont());
  // Switching the flag back on fetches the grid's present font, size 9, at once. The level is
  // detached by now and is not touched.
  F.Groups()->SetParentFont(true);
  EXPECT_EQ(F.Groups()->GetFont()->GetSize(), 9);
  EXPECT_EQ(Level->GetFont()->GetSize(), 20);
}

TEST(GroupingLook, StoredValuesOfALevelFollowTheGroupRowDefaultsUntilSet) {
  TTwoKeys F;
  TDBGridKvDataGroupLevelKv* Level = F.AddLevel(L"KEY");
  TGridDataGroupRowDefValuesKv* Def = F.Groups()->GetGroupRowDefValues();
  Def->SetRowHeight(20);
  Def->SetRowLines(2);
  Def->SetFooterInGroupRow(true);
  EXPECT_EQ(Level->GetRowHeight(), 20);
  EXPECT_EQ(Level->GetRowLines(), 2);
  EXPECT_TRUE(Level->GetFooterInGroupRow());
  Level->SetRowHeight(5);
  // Zero and false are values like others once set. The stored flags, not the values, tell whether
  // the defaults 2 and true still apply.
  Level->SetRowLines(0);
  Level->SetFooterInGroupRow(false);
  EXPECT_TRUE(Level->GetRowHeightStored());
  EXPECT_EQ(Level->GetRowHeight(), 5);
  EXPECT_EQ(Level->GetRowLines(), 0);
  EXPECT_FALSE(Level->GetFooterInGroupRow());
  Def->SetRowHeight(30);
  EXPECT_EQ(Level->GetRowHeight(), 5);
  // Clearing the flags brings back the current defaults: the height is 30, the value set while the
  // level still had its own 5, and not the earlier 20.
  Level->SetRowHeightStored(false);
  Level->SetRowLinesStored(false);
  Level->SetFooterInGroupRowStored(false);
  EXPECT_EQ(Level->GetRowHeight(), 30);
  EXPECT_EQ(Level->GetRowLines(), 2);
  EXPECT_TRUE(Level->GetFooterInGroupRow());
  // Outside a grouping the defaults are 0 and false.
  TGridDataGroupLevelKv Loose(nullptr);
  EXPECT_EQ(Loose.GetRowHeight(), 0);
  EXPECT_FALSE(Loose.GetFooterInGroupRow());
}

TEST(GroupingLook, TheBottomLinePenChangesOnlyOnANewValue) {
  TTwoKeys F;
  TGridGroupLinePenKv* Pen = F.Groups()->GetGroupRowDefValues()->GetBottomLine();
  EXPECT_EQ(Pen->GetColor(), clDefault);
  EXPECT_EQ(Pen->GetWidth(), 1);
  Pen->SetColor(clGreen);
  Pen->SetWidth(2);
  TGridDataGroupRowDefValuesKv Copy(nullptr);
  // The pen is an object owned by the defaults, so Assign has to carry its colour and width over
  // into the copy's own pen.
  Copy.Assign(F.Groups()->GetGroupRowDefValues());
  EXPECT_EQ(Copy.GetBottomLine()->GetColor(), clGreen);
  EXPECT_EQ(Copy.GetBottomLine()->GetWidth(), 2);
}

// ---- Assigning ---------------------------------------------------------------------------------------------

TEST(GroupingAssign, OnlyActiveTheLevelsAndThePanelFlagAreCopied) {
  TTwoKeys F;
  // A second grid on the same form serves as the source. Each setting below differs from its
  // default, so a value that was copied can be told from one that was left alone.
  auto* Other = new TGroupTestGrid(F.Form.Form);
  TDBGridKvDataGroupsKv* Source = Other->GetDataGrouping();
  Source->SetActive(true);
  Source->SetGroupPanelVisible(true);
  Source->SetColor(clRed);
  Source->SetDefaultStateExpanded(true);
  Source->SetShiftFolldataGroupRow(false);
  static_cast<TDBGridKvDataGroupLevelKv*>(Source->GetGroupLevels()->Add())->SetSortOrder(soDescKv);
  // Neither level has a column. The copy must take over the collection as it is, inactive levels
  // included, hence the count of 2.
  Source->GetGroupLevels()->Add();
  F.Grid->SetDataGrouping(Source);
  TDBGridKvDataGroupsKv* Target = F.Groups();
  EXPECT_TRUE(Target->GetActive());
  EXPECT_TRUE(Target->GetGroupPanelVisible());
  ASSERT_EQ(Target->GetGroupLevels()->GetCount(), 2);
  EXPECT_EQ(Target->GetGroupLevels()->GetDataGroup(0)->GetSortOrder(), soDescKv);
  // From here on the checks are for what must not follow: the red colour would have turned
  // ParentColor off, and the two other flags keep the target's defaults.
  EXPECT_TRUE(Target->GetParentColor());
  EXPECT_FALSE(Target->GetDefaultStateExpanded());
  EXPECT_TRUE(Target->GetShiftFolldataGroupRow());
}

// ---- Footers as the tree sees them ---------------------------------------------------------------------------

TEST(GroupingFooters, FooterChangesRemakeTheFooterNodes) {
  TTwoKeys F;
  TDBGridKvDataGroupLevelKv* Level = F.AddLevel(L"KEY");
  F.Groups()->SetActive(true);
  TGridDataGroupFooterKv* Footer = F.Groups()->GetFooters()->Add();
  // Footer nodes are made for each footer definition, visible or not; visibility decides only
  // whether they show up as rows.
  EXPECT_EQ(F.Group(L"G A")->GetFooterItemCount(), 1);
  EXPECT_EQ(F.Tree()->GetRoot()->GetFooterItemCount(), 1);
  EXPECT_EQ(F.Groups()->GetFooters()->GetVisibleItemsCount(), 0);
  Footer->SetVisible(true);
  EXPECT_EQ(F.Groups()->GetFooters()->GetVisibleItemsCount(), 1);
  F.Group(L"G A")->SetExpanded(true);
  // The footer row closes the open group A, after its last record R2. Group B is closed and shows
  // none.
  EXPECT_EQ(F.Flat(), (Flat{L"G A", L"R0", L"R2", L"F", L"G B"}));
  // A level with footers of its own uses those.
  Level->SetParentFooters(false);
  Level->GetFooters()->Add();
  Level->GetFooters()->Add();
  EXPECT_EQ(Level->GetVisibleFootersCount(), 2);
  EXPECT_EQ(F.Group(L"G A")->GetFooterItemCount(), 2);
  // The shared footer's removal reaches the root, which drops to 0, but not the groups of the
  // level, which by now count their own two footers.
  delete Footer;
  EXPECT_EQ(F.Tree()->GetRoot()->GetFooterItemCount(), 0);
  EXPECT_EQ(F.Group(L"G A")->GetFooterItemCount(), 2);
}

// ---- Cell lines -----------------------------------------------------------------------------------------

// The lines of grouped rows follow the tree: none under a group row, one under a record that a
// group row follows even with the row lines off.
TEST(DBGridGrouping, CellLinesFollowTheGroupRows) {
  // The record numbers follow the input order, the groups follow the key, with Null first: R2,
  // then R1 and R3 under A, then R0 under B.
  TGroupFixture F({{L"B"}, {L"A"}, {Null}, {L"A"}});
  F.Groups()->SetDefaultStateExpanded(true);
  F.AddLevel(L"KEY");
  F.Groups()->SetActive(true);
  ASSERT_EQ(F.Flat(), (Flat{L"G Null", L"R2", L"G A", L"R1", L"R3", L"G B", L"R0"}));
  TCustomDBGridKv* G = F.Grid;
  const Integer Top = G->GetTopDataOffset(), Col = G->GetIndicatorOffset() + 1;
  // Takes a row counted from the first data row and returns whether its cell has a line at the
  // bottom. The colour and the extent are needed for the call but not looked at.
  auto Under = [&](Integer DataRow) {
    bool Visible = false, Extends = false;
    TColor Color = clNone;
    G->GetCellLineParams(Col, Top + DataRow, cbtBottomKv, Visible, Color, Extends);
    return Visible;
  };
  EXPECT_FALSE(Under(0));  // group Null
  EXPECT_TRUE(Under(3));   // R1, a record after it
  TDBGridOptions O = G->GetOptions();
  // Takes dgRowLines out of the option set. With the horizontal data lines switched off too, a
  // line that remains can only come from the grouping.
  O >> dgRowLines;
  G->SetOptions(O);
  G->GetGridLineParams()->SetDataHorzLines(false);
  // R2 is the last record of its group and a group row follows, so the line stays to separate
  // them. R1 is followed by another record of the same group and loses its line.
  EXPECT_TRUE(Under(1));   // R2, group A next
  EXPECT_FALSE(Under(3));  // R1, R3 next
  EXPECT_FALSE(Under(2));  // group A
}
