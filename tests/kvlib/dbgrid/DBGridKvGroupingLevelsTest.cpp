/*
 * Checks how a grouping level gets its column, key and row text, and when the grid's grouping
 * takes effect at all. A fixture fills a table with keyed rows, AddLevel ties a level to a field,
 * and SetActive builds the tree of group and record nodes. The tests then read that tree through
 * Flat, which lists the visible nodes as text: G and the key for a group, R and the record's
 * number from 0 for a record. Columns can go away while levels refer to them, so several tests
 * delete, close or reload and look at what the levels still hold.
 */
#include <gtest/gtest.h>

#include "kvlib/dbgrid/DBGridKv.h"
#include "tests/kvlib/dbgrid/DBGridKvGroupingTestUtil.h"

using namespace dbgridgrouptest;

// ---- Row texts and keys -------------------------------------------------------------------------------

TEST(DBGridGroupLevel, TheGroupRowShowsTitleValueAndCount) {
  // Twelve equal keys and one different key make two groups, so the counts in brackets are 12 and
  // 1. A count that ignored the group would give 13 for both.
  std::vector<TKeyRow> Rows(12, TKeyRow{L"Germany"});
  Rows.push_back({L"Peru"});
  TGroupFixture F(Rows);
  F.Column(L"KEY")->GetTitle()->SetCaption(L"Country");
  TDBGridKvDataGroupLevelKv* Level = F.AddLevel(L"KEY");
  F.Groups()->SetActive(true);
  TGroupDataTreeNodeKv* Germany = F.Group(L"G Germany");
  EXPECT_EQ(Germany->GetDisplayValue(), L"Germany");
  EXPECT_EQ(Level->GetGroupRowText(Germany), L"Country: Germany (12)");
  // The grid's event, then the level's, may change it.
  F.Grid->SetOnDataGroupGetRowText([](TCustomDBGridKv*, TGroupDataTreeNodeKv*, String& Text) { Text += L"+grid"; });
  Level->SetOnGetGroupRowText([](TCustomDBGridKv*, TGroupDataTreeNodeKv*, String& Text) { Text += L"+level"; });
  // Both handlers append, so the order of the suffixes shows the order of the calls. Peru has one
  // row, which gives "Country: Peru (1)", then "+grid", then "+level".
  EXPECT_EQ(Level->GetGroupRowText(F.Group(L"G Peru")), L"Country: Peru (1)+grid+level");
}

TEST(DBGridGroupLevel, KeysGoThroughTheColumnsEventThenTheLevels) {
  TGroupFixture F({{L"a"}, {L"b"}});
  TDBGridKvDataGroupLevelKv* Level = F.AddLevel(L"KEY");
  String Seen;
  // The key is passed by reference from one event to the next. The column's handler sees the field
  // value "a" of the first record and replaces it with "col"; the level's handler then turns that
  // into "col+level".
  F.Column(L"KEY")->SetOnGroupGetKeyValue([&](TCustomDBGridKv*, TColumnKv*, Variant& Key) {
    Seen += VarToStr(Key);
    Key = Variant(L"col");
  });
  Level->SetOnGetKeyValue([&](TCustomDBGridKv* Grid, TDBGridKvDataGroupLevelKv*, Variant& Key) {
    EXPECT_EQ(Grid, F.Grid);
    Key = VarToStr(Key) + L"+level";
  });
  EXPECT_EQ(VarToStr(Level->GetKeyValue()), L"col+level");
  // Exactly "a" also proves that the column's event ran once for one GetKeyValue; a second call
  // would have left "aa".
  EXPECT_EQ(Seen, L"a");
  // Without a column neither event is asked.
  Level->SetColumn(nullptr);
  EXPECT_TRUE(VarIsNull(Level->GetKeyValue()));
}

TEST(DBGridGroupLevel, KeyTextsComeFromTheColumnThenItsEventsThenTheLevels) {
  TGroupFixture F({{L"a"}, {L"b"}});
  TDBGridKvDataGroupLevelKv* Level = F.AddLevel(L"KEY");
  // For group b the text starts as "b", this handler appends "/b" from the key, and the level's
  // handler wraps the result, giving "<b/b>". In the other order the brackets would close before
  // the "/b".
  F.Column(L"KEY")->SetOnGroupGetKeyValueAsText(
      [](TCustomDBGridKv*, TGroupDataTreeNodeKv*, String& Text, const Variant& Key) { Text += L"/" + VarToStr(Key); });
  Level->SetOnGetKeyValueAsText(
      [](TCustomDBGridKv*, TGroupDataTreeNodeKv*, String& Text, const Variant&) { Text = L"<" + Text + L">"; });
  F.Groups()->SetActive(true);
  EXPECT_EQ(F.Group(L"G b")->GetDisplayValue(), L"<b/b>");
  // A level without a column shows the key itself.
  TDBGridKvDataGroupLevelKv* Plain = F.AddLevel(String());
  EXPECT_EQ(Plain->GetKeyValueAsText(F.Group(L"G a")), L"a");
}

// ---- Columns by name ---------------------------------------------------------------------------------

TEST(DBGridGroupLevel, AColumnIsFoundByItsNameOrNotAtAll) {
  TGroupFixture F({{L"a"}});
  TDBGridKvDataGroupLevelKv* Level = F.AddLevel(String());
  // The name looked up here is the column's own GetName, not the name of its field.
  Level->SetColumnName(F.Column(L"SUB")->GetName());
  EXPECT_EQ(Level->GetColumn(), F.Column(L"SUB"));
  EXPECT_EQ(Level->GetColumnName(), F.Column(L"SUB")->GetName());
  // A name that matches no column also drops the SUB column bound before, and the unmatched name
  // is not kept: GetColumnName returns an empty string afterwards.
  Level->SetColumnName(L"Column_9_NOWHERE");
  EXPECT_EQ(Level->GetColumn(), nullptr);
  EXPECT_EQ(Level->GetColumnName(), String());
  EXPECT_EQ(F.Groups()->GetActiveGroupLevelsCount(), 0);
}

TEST(DBGridGroupLevel, DeletingTheGroupedColumnKeepsTheLevelWithoutIt) {
  TGroupFixture F({{L"a"}, {L"b"}});
  // Columns added by hand replace the ones the grid had, in a known order: ID is 0 and KEY is 1,
  // so Delete(1) below removes the grouped column.
  F.Grid->GetColumns()->BeginUpdate();
  F.Grid->GetColumns()->Clear();
  for (const wchar_t* Name : {L"ID", L"KEY"}) F.Grid->GetColumns()->Add()->SetFieldName(Name);
  F.Grid->GetColumns()->EndUpdate();
  F.AddLevel(L"KEY");
  F.Groups()->SetActive(true);
  ASSERT_EQ(F.Groups()->GetActiveGroupLevelsCount(), 1);
  F.Grid->GetColumns()->Delete(1);
  // The level stays in the collection but no longer counts as active. With no active level left
  // the rows show as plain records, although grouping itself is still switched on.
  EXPECT_EQ(F.Groups()->GetGroupLevels()->GetCount(), 1);
  EXPECT_EQ(F.Groups()->GetGroupLevels()->GetDataGroup(0)->GetColumn(), nullptr);
  EXPECT_EQ(F.Groups()->GetActiveGroupLevelsCount(), 0);
  EXPECT_EQ(F.Flat(), (std::vector<String>{L"R0", L"R1"}));
}

// A grouped column freed outright leaves no level holding it; the next change of the view regroups.
TEST(DBGridGroupLevel, FreeingTheGroupedColumnLeavesNoLevelHoldingIt) {
  TGroupFixture F({{L"a"}, {L"b"}});
  F.AddLevel(L"KEY");
  F.AddLevel(L"SUB");
  F.Groups()->SetActive(true);
  delete F.Column(L"KEY");
  EXPECT_EQ(F.Groups()->GetGroupLevels()->GetDataGroup(0)->GetColumn(), nullptr);
  EXPECT_EQ(F.Groups()->GetActiveGroupLevelsCount(), 1);
  // Sent by hand to make the view regroup after the bare delete. Only the SUB level is left, and
  // the rows were given no SUB value, so both fall into the one group "G Null".
  F.Grid->MTViewEvent(-1, mtViewDataChangedKv, -1);
  EXPECT_EQ(F.Flat(), (std::vector<String>{L"G Null"}));
  // Closing the table frees the columns made for its fields: the levels let go of them too.
  F.Table->Close();
  EXPECT_EQ(F.Groups()->GetActiveGroupLevelsCount(), 0);
  F.Table->Open();
  // Reopening does not bind the levels to columns again, so the records come back ungrouped.
  EXPECT_EQ(F.Flat(), (std::vector<String>{L"R0", L"R1"}));
}

TEST(DBGridGroupLevel, LevelsStreamTheirColumnByNameAndBindItAfterLoading) {
  TGroupFixture F({{L"a"}, {L"b"}});
  F.Grid->GetColumns()->BeginUpdate();
  F.Grid->GetColumns()->Clear();
  for (const wchar_t* Name : {L"ID", L"KEY"}) F.Grid->GetColumns()->Add()->SetFieldName(Name);
  F.Grid->GetColumns()->EndUpdate();
  TDBGridKvDataGroupLevelKv* Level = F.AddLevel(L"KEY", soDescKv);
  Level->SetRowLines(2);
  String Text = dbgridtest::StreamText(F.Grid);
  // The name carries the column's position and its field, here 1 and KEY.
  EXPECT_NE(Text.find(L"ColumnName = 'Column_1_KEY'"), String::npos) << Text;
  EXPECT_NE(Text.find(L"SortOrder = soDescKv"), String::npos);
  EXPECT_NE(Text.find(L"RowLines = 2"), String::npos);
  // The row height was never set on this level, so it must not be written, while RowLines, set to
  // 2 above, must be. The leading spaces restrict the search to lines indented at least that far.
  EXPECT_EQ(Text.find(L"      RowHeight ="), String::npos) << Text;
  EXPECT_EQ(Text.find(L"GroupPanel"), String::npos);

  RegisterClasses({TGroupTestGrid::StaticClass()});
  TMemoryStream Bin;
  Bin.WriteComponent(F.Grid);
  ctltest::TFormHolder Other;
  auto* Copy = new TGroupTestGrid(Other.Form);
  // Writing leaves the stream at its end, so it has to be rewound before the copy can read from
  // the start.
  Bin.SetPosition(0);
  Bin.ReadComponent(Copy);
  TGridDataGroupLevelsKv* Levels = Copy->GetDataGrouping()->GetGroupLevels();
  ASSERT_EQ(Levels->GetCount(), 1);
  // The level must point at the copy's own KEY column. A column belonging to the source grid would
  // fail here, so this shows that the streamed name was looked up again in the new grid.
  EXPECT_EQ(Levels->GetDataGroup(0)->GetColumn(), Copy->GetColumns()->GetColumn(1));
  EXPECT_EQ(Levels->GetDataGroup(0)->GetSortOrder(), soDescKv);
  EXPECT_TRUE(Copy->GetDataGrouping()->GetColumsLoaded());
}

TEST(DBGridGroupLevel, AssigningALevelCopiesItsColumnNameLookAndEvents) {
  TGroupFixture F({{L"a"}});
  TDBGridKvDataGroupLevelKv* Source = F.AddLevel(L"KEY", soDescKv);
  Source->SetColor(clLime);
  Source->SetRowHeight(7);
  Integer Calls = 0;
  Source->SetOnGetKeyValue([&](TCustomDBGridKv*, TDBGridKvDataGroupLevelKv*, Variant&) { ++Calls; });
  TDBGridKvDataGroupLevelKv* Target = F.AddLevel(String());
  Target->Assign(Source);
  EXPECT_EQ(Target->GetColumn(), F.Column(L"KEY"));
  EXPECT_EQ(Target->GetColor(), clLime);
  EXPECT_EQ(Target->GetSortOrder(), soDescKv);
  EXPECT_EQ(Target->GetRowHeight(), 7);
  // The stored flag has to travel with the value 7, because a level without it takes its row
  // height from the group row defaults.
  EXPECT_TRUE(Target->GetRowHeightStored());
  // The counter is raised by the handler set on Source, so one call through Target proves that the
  // event itself was copied.
  Target->GetKeyValue();
  EXPECT_EQ(Calls, 1);
}

// ---- The grouping of the grid --------------------------------------------------------------------------

TEST(DBGridGrouping, OverADataSetWithoutTheTableInterfaceNothingIsGrouped) {
  dbgridtest::TDBGridKvFixture F;
  auto* Level = static_cast<TDBGridKvDataGroupLevelKv*>(F.Grid->GetDataGrouping()->GetGroupLevels()->Add());
  Level->SetColumn(F.Grid->FindFieldColumn(L"NAME"));
  F.Grid->GetDataGrouping()->SetActive(true);
  // The Active flag keeps what it was given even when the data set cannot support grouping. Code
  // that needs to know whether rows are really grouped has to ask IsGroupingWorks.
  EXPECT_TRUE(F.Grid->GetDataGrouping()->GetActive());
  EXPECT_FALSE(F.Grid->GetDataGrouping()->IsGroupingWorks());
  EXPECT_FALSE(F.Grid->GetDataGrouping()->IsGroupingWorksWithLevel());
  EXPECT_EQ(F.Grid->GetDataGrouping()->GetGroupDataTree()->GetRoot()->GetFullItemCount(), 0);
  EXPECT_EQ(F.Grid->GetDataGrouping()->GetGroupDataTree()->GetFlatVisibleCount(), 0);
}

// The conditions are added and removed one at a time: the active flag, a level with a column, an
// open table and the use of the table's interface. IsGroupingWorks needs no level;
// IsGroupingWorksWithLevel does.
TEST(DBGridGrouping, WorksOnlyActiveOverTheTableWithAnActiveLink) {
  TGroupFixture F({{L"a"}});
  EXPECT_FALSE(F.Groups()->IsGroupingWorks());
  F.Groups()->SetActive(true);
  EXPECT_TRUE(F.Groups()->IsGroupingWorks());
  EXPECT_FALSE(F.Groups()->IsGroupingWorksWithLevel());
  F.AddLevel(L"KEY");
  EXPECT_TRUE(F.Groups()->IsGroupingWorksWithLevel());
  F.Table->Close();
  EXPECT_FALSE(F.Groups()->IsGroupingWorks());
  F.Table->Open();
  EXPECT_TRUE(F.Groups()->IsGroupingWorks());
  // The table is open and grouping is active at this point, so turning off the interface alone is
  // enough to stop grouping.
  F.Grid->SetTryUseMemTableInt(false);
  EXPECT_FALSE(F.Groups()->IsGroupingWorks());
}

TEST(DBGridGrouping, SwitchingAndRestructuringTellTheApplication) {
  TGroupFixture F({{L"a"}, {L"b"}});
  Integer Calls = 0;
  // The handler is counted after every step: 1 for switching on, 2 after the level is added, 3 for
  // switching off. A level added while grouping is active therefore reports a single change.
  F.Grid->SetOnActiveGroupingStructChanged([&](TCustomDBGridKv*) { ++Calls; });
  F.Groups()->SetActive(true);
  EXPECT_EQ(Calls, 1);
  F.AddLevel(L"KEY");
  EXPECT_EQ(Calls, 2);
  EXPECT_EQ(F.Flat(), (std::vector<String>{L"G a", L"G b"}));
  F.Groups()->SetActive(false);
  EXPECT_EQ(Calls, 3);
}

TEST(DBGridGrouping, FooterDefaultsComeFromTheGridsFooter) {
  TGroupFixture F;
  F.Grid->SetFooterColor(clTeal);
  EXPECT_EQ(F.Groups()->DefaultFooterColor(), clTeal);
  EXPECT_EQ(F.Groups()->DefaultFooterFont(), F.Grid->GetFooterFont());
  TDBGridKvDataGroupLevelKv* Level = F.AddLevel(L"KEY");
  EXPECT_EQ(Level->DefaultFooterColor(), clTeal);
  // The display name is put together from the grid's name, the grouping and the field of the
  // level's column.
  EXPECT_EQ(Level->GetDisplayName(), L"Grid1.DataGrouping['KEY']");
}

TEST(DBGridGrouping, ThePanelColorIsItsOwnOnceSet) {
  TGroupFixture F;
  TDBGridKvGroupingPanelKv* Panel = F.Groups()->GetGroupPanel();
  EXPECT_EQ(Panel->GetColor(), clBtnFace);
  // Before this the panel reports clBtnFace without having been given a colour.
  Panel->SetColor(clSilver);
  EXPECT_EQ(Panel->GetColor(), clSilver);
}
