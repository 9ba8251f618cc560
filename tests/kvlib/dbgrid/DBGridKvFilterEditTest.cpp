/*
 * Exercises the rows of a column's filter drop-down list by calling their item objects directly,
 * with no list opened on screen. Data rows, separators, sort rows and commands are separate item
 * objects that get the list as an argument and find the column through the list's owner. Clicks
 * and drags on data rows change the filter's checking state, one flag for a row, and the
 * expression text is rebuilt from it. Commands write the text themselves and may then apply the
 * filter, which the fixture counts through the grid's OnApplyFilter.
 */
#include <gtest/gtest.h>

#include <vector>

#include "kvlib/dbgrid/DBGridKv.h"
#include "kvlib/dbgrid/DBGridKvGrouping.h"
#include "kvlib/foundation/KvLibLangConsts.h"
#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"

using namespace dbgridtest;

namespace filteredittest {

// A filter list of eight data rows "r0".."r7" for the NAME column, owned by the grid's filter
// editor as the editor's drop-down list is.
struct TListFixture : TDBGridKvFixture {
  TInplaceFilterEditKv* Edit;
  TCustomListboxKv* List;
  TSTColumnFilterKv* Filter;
  // Counts the runs of the grid's OnApplyFilter handler, so a test can tell a text that was merely
  // set from one that was applied.
  Integer Applied = 0;

  TListFixture() {
    Customize({L"ID", L"NAME"});
    Edit = new TInplaceFilterEditKv(Grid);
    Edit->SetColumn(Column(1));
    // The editor must be the owner, not just any component: the items get from the list to the
    // column through it.
    List = new TCustomListboxKv(Edit);
    for (Integer I = 0; I < 8; ++I) List->GetItems()->Add(L"r" + IntToStr(I));
    Filter = Column(1)->GetSTFilter();
    Grid->SetOnApplyFilter([this](TObject*) { ++Applied; });
  }
  TPopupListboxItemKvData* Data() const { return DBGridKvFilterDataItem(); }
  // Writes the flags directly and leaves the expression text as it was. Earlier marks are dropped;
  // rows must lie in 0 to 7, as the index is not checked.
  void Check(std::initializer_list<Integer> Rows) {
    Filter->GetListValuesCheckingState().assign(8, false);
    for (Integer R : Rows) Filter->GetListValuesCheckingState()[size_t(R)] = true;
  }
  std::vector<Integer> Checked() {
    std::vector<Integer> R;
    const std::vector<bool>& S = Filter->GetListValuesCheckingState();
    for (size_t I = 0; I < S.size(); ++I)
      if (S[I]) R.push_back(Integer(I));
    return R;
  }
  // Sends one move straight from From to To, so the rows between get no event of their own and
  // must be filled in as a range. With From equal to To it is a click.
  void Drag(Integer From, Integer To) {
    Data()->MouseDown(List, From, mbLeft, {}, TPoint(5, 5));
    Data()->MouseMove(List, To, {}, TPoint(5, 5));
    Data()->MouseUp(List, To, mbLeft, {}, TPoint(5, 5));
  }
};

}  // namespace filteredittest

using namespace filteredittest;

TEST(DBGridKvFilterEdit, DragSetsTheRangeToThePressedRowsNegation) {
  struct {
    Integer From, To;
    std::vector<Integer> Checked;
    const wchar_t* Text;
  } Cases[] = {
      {3, 6, {3, 4, 5, 6}, L"in ('r3','r4','r5','r6')"},
      {3, 1, {1, 2, 3}, L"in ('r1','r2','r3')"},
  };
  for (auto& C : Cases) {
    TListFixture F;
    // Row 3 starts unchecked, so pressing it means checking, and the whole range takes that state.
    // Dragging up from 3 to 1 gives the same ascending list as dragging down would.
    F.Drag(C.From, C.To);
    EXPECT_EQ(F.Checked(), C.Checked);
    EXPECT_EQ(F.Filter->GetExpressionStr(), C.Text);
    // -1 means no row is held down; a leftover index would let a later move continue the finished
    // drag.
    EXPECT_EQ(F.Filter->GetPopupListboxDownIndex(), -1);
    EXPECT_FALSE(F.Filter->GetInFilterListBox());
    // Starts as true so that the false below can come only from the handler.
    bool Close = true;
    F.Data()->PopupMouseUp(F.List, C.To, Close, {}, mbLeft, TPoint(5, 5));
    EXPECT_FALSE(Close) << "the list stays open";
  }
  // Dragging from a checked row unchecks the range.
  TListFixture F;
  F.Check({2, 3, 4, 7});
  // The pressed row 4 is checked, so the range 2 to 4 is unchecked; row 7 lies outside and keeps
  // its mark.
  F.Drag(4, 2);
  EXPECT_EQ(F.Checked(), (std::vector<Integer>{7}));
}

TEST(DBGridKvFilterEdit, ClickTogglesOneRowAndEnterSelectsExactlyOne) {
  TListFixture F;
  F.Check({2});
  F.Drag(5, 5);
  EXPECT_EQ(F.Checked(), (std::vector<Integer>{2, 5}));
  // A click marks the choice as made by hand, which the Enter case below has to undo first.
  EXPECT_TRUE(F.Filter->GetEnterNotClearData());
  F.Drag(2, 2);
  EXPECT_EQ(F.Checked(), (std::vector<Integer>{5}));

  F.Check({2, 4});
  F.Filter->SetEnterNotClearData(false);
  // With the flag down, Execute replaces the choice: 2 and 4 are dropped and 5 alone is left,
  // written as a plain equality and not as a list of one.
  F.Data()->Execute(F.List, 5, TPoint(), {});
  EXPECT_EQ(F.Checked(), (std::vector<Integer>{5}));
  EXPECT_EQ(F.Filter->GetExpressionStr(), L"='r5'");
  EXPECT_FALSE(F.Filter->GetInFilterListBox());
}

TEST(DBGridKvFilterEdit, RowsShowTheirTextsAndCloseByKind) {
  TListFixture F;
  // Becomes row 8, after "r0" to "r7". An empty value needs a placeholder or its row would look
  // blank.
  F.List->GetItems()->Add(L"");
  String Text;
  F.Data()->GetDisplayText(F.List, 8, Text);
  EXPECT_EQ(Text, L"(Boş)");
  F.Data()->GetDisplayText(F.List, 1, Text);
  EXPECT_EQ(Text, L"r1");
  // Data rows and separators keep the list open so that several values can be picked; sort rows
  // and commands end the visit.
  EXPECT_FALSE(F.Data()->CloseOnExecute(F.List, 0));
  EXPECT_FALSE(DBGridKvFilterLineItem()->CloseOnExecute(F.List, 0));
  EXPECT_TRUE(DBGridKvFilterSortItem(smUpKv)->CloseOnExecute(F.List, 0));
  EXPECT_TRUE(DBGridKvFilterSpecItem(ptFilterApply)->CloseOnExecute(F.List, 0));
  EXPECT_TRUE(F.Data()->IsDataItem());
  EXPECT_FALSE(DBGridKvFilterSpecItem(ptFilterApply)->IsDataItem());
  EXPECT_EQ(F.Data()->GetColumn(F.List), F.Column(1));
}

TEST(DBGridKvFilterEdit, SpecialCommandsSetTheTextAndApplyByTheRule) {
  struct {
    TPopupListboxItemKvSpecType Type;
    bool InstantApply, CloseUpApply;
    const wchar_t* Text;
    Integer Applied;
  } Cases[] = {
      {ptFilterSpecItemAll, false, false, L"", 0},
      {ptFilterSpecItemAll, true, false, L"", 1},
      {ptFilterSpecItemEmpties, false, true, L"=Null", 1},
      {ptFilterSpecItemNotEmties, false, false, L"<>Null", 0},
      {ptFilterApply, false, false, L"='r1'", 1},
      {ptFilterApply, false, true, L"='r1'", 1},
      {ptFilterSpecItemClearFilter, false, false, L"", 1},
  };
  // Choosing all, empties or non-empties applies only if one of the two switches is on, whereas
  // the apply and clear commands do so with both off. Apply with the close-up switch on still runs
  // once, not twice.
  for (auto& C : Cases) {
    TListFixture F;
    // This center is the shared default, so its switch is put back right after the command, before
    // anything is checked.
    TDBGridKvCenter* Center = DBGridKvDefaultCenter();
    F.Grid->GetSTFilter()->SetInstantApply(C.InstantApply);
    Center->SetFilterEditCloseUpApplyFilter(C.CloseUpApply);
    F.Filter->SetExpressionStr(L"='r1'");
    F.Column(0)->GetSTFilter()->SetExpressionStr(L"= 2");
    DBGridKvFilterSpecItem(C.Type)->Execute(F.List, 0, TPoint(), {});
    Center->SetFilterEditCloseUpApplyFilter(false);
    EXPECT_EQ(F.Filter->GetExpressionStr(), C.Text) << Integer(C.Type);
    EXPECT_EQ(F.Applied, C.Applied) << Integer(C.Type);
    // The other column's "= 2" shows the reach of a command: clearing the filter empties every
    // column's text, the others touch their own column.
    EXPECT_EQ(F.Column(0)->GetSTFilter()->GetExpressionStr(),
              C.Type == ptFilterSpecItemClearFilter ? L"" : L"= 2");
  }
}

TEST(DBGridKvFilterEdit, SortRowSortsTheColumnOrTheGroupLevel) {
  TListFixture F;
  DBGridKvFilterSortItem(smUpKv)->Execute(F.List, 0, TPoint(), {});
  EXPECT_EQ(F.Column(1)->GetTitle()->GetSortMarker(), smUpKv);

  // The grid's own in-title list of a group level.
  TCustomListboxKv* TitleList = new TCustomListboxKv(F.Grid);
  TGridDataGroupLevelKv* Level = F.Grid->GetDataGrouping()->GetGroupLevels()->Add();
  F.Grid->InTitleFilterListboxColumn() = F.Column(0);
  F.Grid->InTitleFilterListboxGroupLevel() = Level;
  DBGridKvFilterSortItem(smUpKv)->Execute(TitleList, 0, TPoint(), {});
  // For a group level the up marker gives descending and the down marker ascending, the same
  // pairing as in a title, where down sorts descending, turned round.
  EXPECT_EQ(Level->GetSortOrder(), soDescKv);
  DBGridKvFilterSortItem(smDownKv)->Execute(TitleList, 0, TPoint(), {});
  EXPECT_EQ(Level->GetSortOrder(), soAscKv);
  EXPECT_EQ(F.Column(0)->GetTitle()->GetSortMarker(), smNoneKv) << "no column marker changes";
  F.Grid->InTitleFilterListboxColumn() = nullptr;
  F.Grid->InTitleFilterListboxGroupLevel() = nullptr;
}

TEST(DBGridKvFilterEdit, ItemsWithoutAColumnOnlyRepaint) {
  TListFixture F;
  // F.Filter still points to the NAME filter, so the checks below can show that none of the calls
  // reached it.
  F.Edit->SetColumn(nullptr);
  F.Drag(1, 3);
  F.Data()->Execute(F.List, 2, TPoint(), {});
  DBGridKvFilterSpecItem(ptFilterSpecItemEmpties)->Execute(F.List, 0, TPoint(), {});
  EXPECT_TRUE(F.Checked().empty());
  EXPECT_EQ(F.Filter->GetExpressionStr(), L"");
  EXPECT_EQ(F.Applied, 0);
}

TEST(DBGridKvFilterEdit, StepsOverCommandRows) {
  TDBGridKvFixture F;
  F.Customize({L"NAME"});
  auto* Edit = new TInplaceFilterEditKv(F.Grid);
  Edit->SetParent(F.Form.Form);
  TStrings* Items = Edit->GetItems();
  // Rows are told apart by the object they carry; "a" and "b" carry none and count as data. Their
  // indexes are 2 and 4.
  Items->AddObject(L"(Sırala)", DBGridKvFilterSortItem(smUpKv));
  Items->AddObject(L"-", DBGridKvFilterLineItem());
  Items->Add(L"a");
  Items->AddObject(L"(Tümü)", DBGridKvFilterSpecItem(ptFilterSpecItemAll));
  Items->Add(L"b");
  std::vector<Integer> Seen;
  for (Integer I = 0; I < 3; ++I) {
    Edit->SelectNextValue(false);
    Seen.push_back(Edit->GetItemIndex());
  }
  // Moving down skips rows 0 and 1, then row 3, and the third step stays on 4 because no data row
  // follows.
  EXPECT_EQ(Seen, (std::vector<Integer>{2, 4, 4}));
  Edit->SelectNextValue(true);
  EXPECT_EQ(Edit->GetItemIndex(), 2);
  Edit->SelectNextValue(true);
  EXPECT_EQ(Edit->GetItemIndex(), 2) << "no data row above";
}
