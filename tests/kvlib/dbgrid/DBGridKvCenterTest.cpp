/*
 * Checks the decisions a grid leaves to its center: default sort markers and orders, saved-layout
 * options, filter operators, the two popup menus, and who carries out filter, sort, search and
 * move requests. Menus are built through the real grid or center and then read back by caption or
 * clicked, so both content and effect are covered. For requests the tests show an order of
 * precedence: an event handler comes first, then a registered dataset provider, then the default.
 * Center settings are made through Center() and show up in the grid's own behaviour.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "framework/Menus.h"
#include "kvlib/dbgrid/DBGridKv.h"
#include "kvlib/foundation/KvLibLangConsts.h"
#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"

using namespace dbgridtest;

namespace {

// The grids of the fixtures consult this same center: a menu setting made through it changes what
// Grid->BuildIndicatorTitleMenu produces.
TDBGridKvCenter* Center() { return DBGridKvDefaultCenter(); }

// The fixture's dataset with a memo and a blob field besides the four of the grid tests.
struct TTypedFixture : TDBGridKvFixture {
  // The two extra field definitions are added while the dataset is closed and take effect when it
  // opens. The records follow, and the grid is attached only when the dataset is complete.
  TTypedFixture() : TDBGridKvFixture(false) {
    DS->Close();
    DS->GetFieldDefs()->Add(L"NOTE", ftMemo);
    DS->GetFieldDefs()->Add(L"PIC", ftBlob);
    DS->Open();
    AddTestRecords(DS);
    Grid->SetDataSource(Source);
    // The last column has an empty field name. It stands for a column without a field, and ByField
    // finds it with L"".
    Customize({L"ID", L"NAME", L"PRICE", L"CREATED", L"NOTE", L"PIC", L""});
  }
  // Compares field names in column order and returns the first match, or null if no column has the
  // name. The callers ask only for names passed to Customize above.
  TColumnKv* ByField(const String& Name) {
    for (Integer I = 0; I < Columns()->GetCount(); ++I)
      if (Column(I)->GetFieldName() == Name) return Column(I);
    return nullptr;
  }
};

// Reads the top level only. The items of a submenu do not appear, just the caption of their
// parent.
std::vector<String> Captions(TMenuItem* Items) {
  std::vector<String> Result;
  for (Integer I = 0; I < Items->GetCount(); ++I) Result.push_back(Items->GetItems(I)->GetCaption());
  return Result;
}

// A menu of the test's own, freed with it.
struct TOwnMenu {
  // The menu has no owner, so the destructor must delete it. Items made by Add are owned by the
  // menu and go with it.
  TPopupMenu* Menu = new TPopupMenu(nullptr);
  ~TOwnMenu() { delete Menu; }
  TMenuItem* Add(const String& Caption) {
    auto* Item = new TMenuItem(Menu);
    Item->SetCaption(Caption);
    Menu->GetItems()->Add(Item);
    return Item;
  }
};

}  // namespace

// ---- Defaults of sorting, searching and saved layouts ---------------------------------------------------

TEST(DBGridKvCenter, FirstSortMarkerAscendsForTextOnly) {
  // A name and a memo count as text and start ascending. Dates, numbers and the column without a
  // field start descending.
  TTypedFixture F;
  struct Case {
    const wchar_t* Field;
    TSortMarkerKv Marker;
  } Cases[] = {{L"NAME", smUpKv}, {L"NOTE", smUpKv}, {L"CREATED", smDownKv}, {L"PRICE", smDownKv},
               {L"ID", smDownKv}, {L"", smDownKv}};
  for (const Case& C : Cases)
    EXPECT_EQ(Center()->GetFirstSortMarkerState(F.Grid, F.ByField(C.Field)), C.Marker) << C.Field;
}

TEST(DBGridKvCenter, SortOrderOfEachMarker) {
  TDBGridKvFixture F;
  EXPECT_EQ(Center()->GetSortOrderForSortMarker(F.Grid, F.Column(0), smDownKv), soDescKv);
  EXPECT_EQ(Center()->GetSortOrderForSortMarker(F.Grid, F.Column(0), smUpKv), soAscKv);
  // The call is wrapped in a lambda so that it runs inside CaughtMessage, which hands back the
  // text of the exception. smNoneKv has no order to return, so it raises an error.
  EXPECT_EQ(CaughtMessage([&] { Center()->GetSortOrderForSortMarker(F.Grid, F.Column(0), smNoneKv); }),
            L"SortOrder for SortMarker None is not defined.");
}

TEST(DBGridKvCenter, BlobColumnsAreNeitherTextNorComparable) {
  TTypedFixture F;
  struct Case {
    const wchar_t* Field;
    // One expectation serves both questions, since each field here gets the same answer to them.
    // The column without a field counts as readable and comparable; only the blob does not.
    bool Yes;
  } Cases[] = {{L"PIC", false}, {L"", true}, {L"NAME", true}, {L"NOTE", true}, {L"CREATED", true}};
  for (const Case& C : Cases) {
    TColumnKv* Column = F.ByField(C.Field);
    EXPECT_EQ(Center()->CanColumnValueReadAsText(F.Grid, Column), C.Yes) << C.Field;
    EXPECT_EQ(Center()->ColumnValueTypeIsComparable(F.Grid, Column), C.Yes) << C.Field;
    // The text search asks the grid, which asks its center.
    EXPECT_EQ(F.Grid->CanColumnValueReadAsText(Column), C.Yes) << C.Field;
  }
}

TEST(DBGridKvCenter, ColumnKeeperOptionsFollowTheGrid) {
  TDBGridKvFixture F;
  using O = TColumnKvSettingsKeeperOptions;
  // Everything that could add an option is switched off first. What remains, column visibility, is
  // therefore kept whatever the settings.
  F.Grid->SetOptions(F.Grid->GetOptions() >> dgEditing);
  F.Grid->SetOptionsKv(TDBGridKvOptions{});
  F.Grid->GetSTFilter()->SetVisible(false);
  EXPECT_EQ(Center()->GetColumnSettingsKeeperOptions(F.Grid), O{cskoColVisibleKv});
  // With moving, resizing, sort marking, editing and the filter row all on, the position, width,
  // sort marker, drop-down and filter options are expected as well.
  F.Grid->SetOptionsKv(TDBGridKvOptions{dghColumnMove, dghColumnResize, dghAutoSortMarking});
  F.Grid->SetOptions(F.Grid->GetOptions() << dgEditing);
  F.Grid->GetSTFilter()->SetVisible(true);
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(Center()->GetColumnSettingsKeeperOptions(F.Grid),
            (O{cskoColVisibleKv, cskoColIndexKv, cskoColWidthsKv, cskoSortMarkerKv, cskoDropDownRowsKv,
               cskoDropDownWidthKv, cskoColSTFilterKv}));
}

TEST(DBGridKvCenter, GridKeeperOptionsFollowRowSizingAndTheSearchPanel) {
  TDBGridKvFixture F;
  using O = TDBGridKvSettingsKeeperOptions;
  // The search panel's options come as one block: enabling the panel adds all four, disabling it
  // removes all four.
  const O Search{gskoSearchPanelScopesKv, gskoSearchPanelCaseSensitiveKv, gskoSearchPanelWholeWordsKv,
                 gskoSearchPanelBeginsWithKv};
  struct Case {
    bool RowSizing, SearchEnabled;
    O Expected;
  } Cases[] = {{false, false, O{}},
               {true, false, O{gskoRowHeightKv}},
               {false, true, Search},
               {true, true, Search + O{gskoRowHeightKv}}};
  // One grid serves all rows, so each row sets both switches and nothing carries over from the row
  // before. A failure prints them as two digits, such as 10 for row sizing without the panel.
  for (const Case& C : Cases) {
    F.Grid->SetRowSizingAllowed(C.RowSizing);
    F.Grid->GetSearchPanel()->SetEnabled(C.SearchEnabled);
    EXPECT_EQ(Center()->GetGridSettingsKeeperOptions(F.Grid), C.Expected) << C.RowSizing << C.SearchEnabled;
  }
}

TEST(DBGridKvCenter, GroupFooterFunctionNames) {
  // No grid is needed, because the names depend on the value type alone.
  TDBGridKvUnit Unit;
  TKvLibLanguageConsts* Texts = KvLibLanguageConsts();
  // The five calculated types give their language text followed by " = ". Static text, custom and
  // none give an empty string, without the equals sign.
  struct Case {
    TGroupFooterValueTypeKv Type;
    String Expected;
  } Cases[] = {{gfvSumKv, Texts->GetDBGridKvGroupingFooter_Sum() + L" = "},
               {gfvAvgKv, Texts->GetDBGridKvGroupingFooter_Avg() + L" = "},
               {gfvCountKv, Texts->GetDBGridKvGroupingFooter_Count() + L" = "},
               {gfvMaxKv, Texts->GetDBGridKvGroupingFooter_Max() + L" = "},
               {gfvMinKv, Texts->GetDBGridKvGroupingFooter_Min() + L" = "},
               {gfvStaticTextKv, L""},
               {gfvCustomKv, L""},
               {gfvNonKv, L""}};
  for (const Case& C : Cases) EXPECT_EQ(Center()->GetGroupFooterFunctionNames(C.Type), C.Expected);
  // Makes sure the text itself is not empty; otherwise the sum row would compare just " = " with "
  // = ".
  EXPECT_NE(Texts->GetDBGridKvGroupingFooter_Sum(), L"");
}

TEST(DBGridKvCenter, FilterRowOperatorByOperandType) {
  TDBGridKvFixture F;
  TDBGridKvCenter* C = Center();
  // Four different operators are set, so an answer taken from the wrong setting cannot pass by
  // chance.
  C->SetSTFilterDefaultNumberOperator(fdoGreaterOrEqual);
  C->SetSTFilterDefaultDateTimeOperator(fdoLessThan);
  C->SetSTFilterDefaultBooleanOperator(fdoNotEqual);
  C->SetSTFilterDefaultStringOperator(fdoContains);
  struct Case {
    TSTOperandTypeKv Type;
    TSTFilterDefaultOperatorKv Expected;
  } Cases[] = {{botNumber, fdoGreaterOrEqual},
               {botDateTime, fdoLessThan},
               {botBoolean, fdoNotEqual},
               {botString, fdoContains},
               {botNon, fdoContains}};
  // botNon has no setting of its own and is expected to use the string operator.
  for (const Case& K : Cases) {
    TSTFilterExpressionKv E;
    E.ExpressionType = K.Type;
    EXPECT_EQ(C->GetSTFilterDefaultOperator(F.Grid, F.Column(0), E), K.Expected);
  }
  // A filter over a key list compares for equality, whatever the type.
  F.Column(0)->GetSTFilter()->SetKeyField(L"ID");
  // A string operand would give fdoContains as set above, so fdoEqual can only come from the key
  // field.
  TSTFilterExpressionKv E;
  E.ExpressionType = botString;
  EXPECT_EQ(C->GetSTFilterDefaultOperator(F.Grid, F.Column(0), E), fdoEqual);
}

// ---- The indicator-title menu -----------------------------------------------------------------------------

TEST(DBGridKvCenter, CustomizeCommandFirstThenTheGivenItemsThenTheClipboardCommands) {
  TDBGridKvFixture F;
  // The first item depends on this mode: a single customize command as a dialog, a submenu of
  // columns otherwise.
  ASSERT_TRUE(Center()->GetIndicatorTitleVisibleColumnsMenuAsDialog());
  TKvLibLanguageConsts* T = KvLibLanguageConsts();
  TOwnMenu Own;
  Own.Add(L"One");
  Own.Add(L"Two");
  TPopupMenu* Menu = Own.Menu;
  // The menu is passed as a reference to a pointer. A menu given by the caller is filled and kept,
  // which the next check confirms; a null pointer is replaced by the shared menu.
  F.Grid->BuildIndicatorTitleMenu(Menu);
  ASSERT_EQ(Menu, Own.Menu);
  EXPECT_EQ(Captions(Menu->GetItems()), (std::vector<String>{T->GetCustomizeColumnsDialog(), L"One", L"Two", L"-",
                                                             T->GetCut(), T->GetCopy(), T->GetPaste(),
                                                             T->GetDelete(), T->GetSelectAll()}));
  EXPECT_EQ(T->GetCustomizeColumnsDialog(), L"Customize columns ...");
  // The same order as the captions above: cut, copy, paste, delete, select all.
  const TShortCut Keys[] = {ShortCut('X', TShiftState{ssCtrl}), ShortCut('C', TShiftState{ssCtrl}),
                            ShortCut('V', TShiftState{ssCtrl}), ShortCut('D', TShiftState{ssCtrl}),
                            ShortCut('A', TShiftState{ssCtrl})};
  for (Integer I = 0; I < 5; ++I) {
    // The clipboard commands start at index 4, after the customize command, the two given items
    // and the separator.
    auto* Item = dynamic_cast<TDBGridKvIndicatorTitleMenuItemKv*>(Menu->GetItems()->GetItems(4 + I));
    ASSERT_NE(Item, nullptr);
    EXPECT_EQ(Item->GetShortCut(), Keys[I]);
    EXPECT_EQ(Item->GetGrid(), F.Grid);
    // Counting up from itmCut works because the enum lists the commands in menu order. A value
    // inserted between them would break this check.
    EXPECT_EQ(Item->GetTitleMenu(), TDBGridKvStyleIndicatorTitleMenuKv(itmCut + I));
    // The grid offers no edit actions by default.
    EXPECT_FALSE(Item->GetEnabled());
  }
  auto* Customize = dynamic_cast<TDBGridKvIndicatorTitleMenuItemKv*>(Menu->GetItems()->GetItems(0));
  ASSERT_NE(Customize, nullptr);
  EXPECT_EQ(Customize->GetTitleMenu(), itmVisibleColumnsKv);
  EXPECT_TRUE(Customize->GetEnabled());
  // Built again into the shared menu, the items leave the given one.
  TPopupMenu* Shared = nullptr;
  F.Grid->BuildIndicatorTitleMenu(Shared);
  EXPECT_EQ(Shared, DBGridKvIndicatorTitlePopupMenu());
  EXPECT_EQ(Shared->GetName(), L"DBGridKvIndicatorTitlePopupMenu");
  // One customize command and five clipboard commands. There are no given items to set apart, so
  // there is no separator.
  EXPECT_EQ(Shared->GetItems()->GetCount(), 6);
  // The command items moved to the shared menu, but the separator added by the first build stays
  // behind in the caller's menu.
  EXPECT_EQ(Captions(Own.Menu->GetItems()), (std::vector<String>{L"One", L"Two", L"-"}));
}

TEST(DBGridKvCenter, NoCommandsAndNoDropDownLeaveTheSharedMenuEmpty) {
  TDBGridKvFixture F;
  TDBGridKvCenter* C = Center();
  TPopupMenu* Menu = nullptr;
  F.Grid->BuildIndicatorTitleMenu(Menu);
  // The shared menu must hold items first, so that the count of 0 below shows that a build clears
  // it.
  ASSERT_GT(Menu->GetItems()->GetCount(), 0);
  C->SetIndicatorTitleMenus({});
  // The pointer now holds the shared menu. It is set back to null so that the next build chooses
  // the menu itself and does not treat it as one given by the caller.
  Menu = nullptr;
  F.Grid->BuildIndicatorTitleMenu(Menu);
  EXPECT_EQ(Menu, DBGridKvIndicatorTitlePopupMenu());
  EXPECT_EQ(Menu->GetItems()->GetCount(), 0);
  // A grid that does not use the global menu gets no command either.
  C->SetIndicatorTitleMenus({itmCut, itmCopy});
  F.Grid->GetIndicatorTitle()->SetUseGlobalMenu(false);
  Menu = nullptr;
  F.Grid->BuildIndicatorTitleMenu(Menu);
  EXPECT_EQ(Menu->GetItems()->GetCount(), 0);
}

TEST(DBGridKvCenter, VisibleColumnsSubmenuShowsTheTitles) {
  TDBGridKvFixture F;
  // Turns the customize dialog off, which makes the first item a submenu with one entry per titled
  // column.
  Center()->SetIndicatorTitleVisibleColumnsMenuAsDialog(false);
  F.Customize({L"ID", L"NAME", L""});
  F.Grid->SetUseMultiTitle(true);
  // The bar separates the levels of a multi-title. A menu item has one line, so Sales|Q1 is shown
  // as Sales - Q1.
  F.Column(0)->GetTitle()->SetCaption(L"Sales|Q1");
  // A hidden column must still be listed, unticked, or the user could not bring it back from the
  // menu.
  F.Column(1)->SetVisible(false);
  TPopupMenu* Menu = nullptr;
  F.Grid->BuildIndicatorTitleMenu(Menu);
  TMenuItem* Parent = Menu->GetItems()->GetItems(0);
  EXPECT_EQ(Parent->GetCaption(), KvLibLanguageConsts()->GetVisibleColumns());
  // The column without a field has no caption and no item.
  ASSERT_EQ(Parent->GetCount(), 2);
  EXPECT_EQ(Parent->GetItems(0)->GetCaption(), L"Sales - Q1");
  EXPECT_TRUE(Parent->GetItems(0)->GetChecked());
  EXPECT_EQ(Parent->GetItems(1)->GetCaption(), L"NAME");
  EXPECT_FALSE(Parent->GetItems(1)->GetChecked());
  auto* Item = dynamic_cast<TColumnKvMenuItem*>(Parent->GetItems(0));
  ASSERT_NE(Item, nullptr);
  // The menu stays open after a click, so several columns can be switched in one go.
  EXPECT_FALSE(Item->GetCloseMenuOnClick());
  EXPECT_EQ(Item->GetColumnKv(), F.Column(0));
  // A second build starts the submenu afresh.
  Menu = nullptr;
  F.Grid->BuildIndicatorTitleMenu(Menu);
  EXPECT_EQ(Menu->GetItems()->GetItems(0)->GetCount(), 2);
}

// Follows one built menu through three clicks: from both columns shown to ID alone, then a refused
// click on ID, then both again. The menu is not rebuilt in between, so the click itself has to
// keep the ticks in step with the columns.
TEST(DBGridKvCenter, TheOnlyVisibleColumnStaysVisible) {
  TDBGridKvFixture F;
  Center()->SetIndicatorTitleVisibleColumnsMenuAsDialog(false);
  F.Customize({L"ID", L"NAME"});
  TPopupMenu* Menu = nullptr;
  F.Grid->BuildIndicatorTitleMenu(Menu);
  TMenuItem* Parent = Menu->GetItems()->GetItems(0);
  ASSERT_EQ(Parent->GetCount(), 2);
  // Two shown: the click hides the column and unticks its item.
  Parent->GetItems(1)->Click();
  EXPECT_FALSE(F.Column(1)->GetVisible());
  EXPECT_FALSE(Parent->GetItems(1)->GetChecked());
  // One shown: the click changes nothing.
  Parent->GetItems(0)->Click();
  EXPECT_TRUE(F.Column(0)->GetVisible());
  EXPECT_TRUE(Parent->GetItems(0)->GetChecked());
  // Shown again from the menu.
  Parent->GetItems(1)->Click();
  EXPECT_TRUE(F.Column(1)->GetVisible());
  EXPECT_TRUE(Parent->GetItems(1)->GetChecked());
}

TEST(DBGridKvCenter, DropDownMenuItemsAreCopied) {
  TDBGridKvFixture F;
  // Without commands, the result holds only the caller's items and those of the drop-down menu.
  Center()->SetIndicatorTitleMenus({});
  TOwnMenu DropDown;
  Integer Clicks = 0;
  TMenuItem* Source = DropDown.Add(L"Report");
  // Each property gets a value other than its default, so one that was not copied shows up in the
  // checks below.
  Source->SetTag(42);
  Source->SetShortCut(ShortCut('R', TShiftState{ssCtrl}));
  Source->SetChecked(true);
  Source->SetHint(L"Print the report");
  Source->SetOnClick([&](TObject*) { ++Clicks; });
  DropDown.Add(L"Export")->SetEnabled(false);
  F.Grid->GetIndicatorTitle()->SetDropdownMenu(DropDown.Menu);
  TOwnMenu Own;
  Own.Add(L"Mine");
  TPopupMenu* Menu = Own.Menu;
  F.Grid->BuildIndicatorTitleMenu(Menu);
  // Two separators stand in a row between Mine and Report. The copies therefore begin at index 3,
  // which the lookups below use.
  EXPECT_EQ(Captions(Menu->GetItems()), (std::vector<String>{L"Mine", L"-", L"-", L"Report", L"Export"}));
  auto* Copy = dynamic_cast<TMenuItemKv*>(Menu->GetItems()->GetItems(3));
  ASSERT_NE(Copy, nullptr);
  // The copy belongs to the menu being built and keeps a link to its source item, so the drop-down
  // menu does not give up its own items.
  EXPECT_EQ(Copy->GetOwner(), Menu);
  EXPECT_EQ(Copy->GetActualMenuItem(), Source);
  EXPECT_EQ(Copy->GetTag(), 42);
  EXPECT_EQ(Copy->GetShortCut(), Source->GetShortCut());
  EXPECT_TRUE(Copy->GetChecked());
  EXPECT_EQ(Copy->GetHint(), L"Print the report");
  EXPECT_FALSE(Menu->GetItems()->GetItems(4)->GetEnabled());
  // Clicking the copy must reach the handler set on the source, and just once.
  Copy->Click();
  EXPECT_EQ(Clicks, 1);
  // The source menu still has both items: they were copied, not moved.
  EXPECT_EQ(DropDown.Menu->GetItems()->GetCount(), 2);
}

// ---- The search panel's options menu ------------------------------------------------------------------------

TEST(DBGridKvCenter, ScopeItemsAlwaysShowOppositeStates) {
  TDBGridKvFixture F;
  TKvLibLanguageConsts* T = KvLibLanguageConsts();
  TDBGridSearchPanelKv* Panel = F.Grid->GetSearchPanel();
  Panel->SetOptionsPopupMenuItems(
      {gsmuSearchScopesKv, gsmuCaseSensitiveKv, gsmuWholeWordsKv, gsmuBeginsWithKv});
  // Sets a known starting scope, as the expected results of the steps below depend on it.
  Panel->SetSearchScope(gssCurrentColumnKv);
  TOwnMenu Own;
  TPopupMenu* Menu = Own.Menu;
  // The close item at the end is not among the offered options. The center adds it by itself.
  Center()->BuildSearchPanelOptionsPopupMenu(F.Grid, Menu);
  EXPECT_EQ(Captions(Menu->GetItems()), (std::vector<String>{T->GetSearchScopeKv(), T->GetCaseSensitiveKv(),
                                                             T->GetWholeWordsKv(), T->GetBeginsWithKv(),
                                                             T->GetCloseInBracketsKv()}));
  TMenuItem* Scope = Menu->GetItems()->GetItems(0);
  ASSERT_EQ(Scope->GetCount(), 2);
  TMenuItem* Current = Scope->GetItems(0);
  TMenuItem* Entire = Scope->GetItems(1);
  auto Opposite = [&] { return Current->GetChecked() != Entire->GetChecked(); };
  EXPECT_TRUE(Current->GetChecked());
  EXPECT_TRUE(Opposite());
  // Each click flips the scope, whichever of the two items is clicked. Starting from the current
  // column, the six clicks lead to entire, current, entire, current, entire, current. Clicking an
  // item that is already ticked therefore selects the other one.
  struct Step {
    TMenuItem* Clicked;
    TDBGridSearchPanelScopeKv Scope;
  } Steps[] = {{Current, gssEntireGridKv}, {Current, gssCurrentColumnKv}, {Entire, gssEntireGridKv},
               {Entire, gssCurrentColumnKv}, {Entire, gssEntireGridKv}, {Current, gssCurrentColumnKv}};
  for (const Step& S : Steps) {
    S.Clicked->Click();
    EXPECT_EQ(Panel->GetSearchScope(), S.Scope);
    EXPECT_TRUE(Opposite());
    // Opposite() would also accept the two ticks swapped, so this ties the tick to the actual
    // scope.
    EXPECT_EQ(Entire->GetChecked(), S.Scope == gssEntireGridKv);
  }
  // The flags follow their items; the close item changes nothing.
  Menu->GetItems()->GetItems(1)->Click();
  EXPECT_TRUE(Panel->GetCaseSensitive());
  Menu->GetItems()->GetItems(2)->Click();
  EXPECT_TRUE(Panel->GetWholeWords());
  Menu->GetItems()->GetItems(3)->Click();
  EXPECT_TRUE(Panel->GetCellBeginsWithMode());
  Menu->GetItems()->GetItems(4)->Click();
  EXPECT_TRUE(Panel->GetCaseSensitive());
  EXPECT_EQ(Panel->GetSearchScope(), gssCurrentColumnKv);
  // Nothing offered: no close item either.
  EXPECT_EQ(Menu->GetItems()->GetCount(), 5);
  Panel->SetOptionsPopupMenuItems({});
  TOwnMenu Empty;
  TPopupMenu* EmptyMenu = Empty.Menu;
  Center()->BuildSearchPanelOptionsPopupMenu(F.Grid, EmptyMenu);
  EXPECT_EQ(EmptyMenu->GetItems()->GetCount(), 0);
}

// ---- What a dataset-feature provider takes over ---------------------------------------------------------------

namespace {

// Stands in for a dataset-feature provider. Each request is written to Calls as a short text, and
// the return value tells the center whether the request was dealt with. Handles makes the provider
// accept or decline all of them.
class TRecordingProvider : public TDatasetFeaturesKv {
 public:
  TRecordingProvider() : TDatasetFeaturesKv(TArrayDataSet::StaticClass()) {}
  std::vector<String> Calls;
  std::vector<TDBGridSortKeyKv> SortKeys;
  bool Handles = true;
  bool ApplyFilter(IDBGridKv*, TDataSet*, bool Active) override {
    Calls.push_back(Active ? L"filter active" : L"filter closed");
    return Handles;
  }
  bool ApplySorting(IDBGridKv* Grid, TDataSet*, bool) override {
    Calls.push_back(L"sort");
    // Taken during the call, so it holds the sort keys as the provider would read them from the
    // grid.
    SortKeys = Grid->GetSortKeys();
    return Handles;
  }
  bool LocateText(IDBGridKv*, const String& FieldName, const String& Text, TLocateTextOptionsKv,
                  TLocateTextDirectionKv, TLocateTextMatchingKv, TLocateTextTreeFindRangeKv, Integer TimeLimit,
                  const TCheckColumnValueAcceptEventKv&, bool& Found) override {
    Calls.push_back(L"locate " + FieldName + L" " + Text + L" " + IntToStr(TimeLimit));
    // Found is set even when the provider declines. A declined search that succeeds must therefore
    // be proved by the record it lands on.
    Found = true;
    return Handles;
  }
  bool MoveRecords(IDBGridKv*, TBMListKv* List, Integer ToRecNo, bool CheckOnly, bool& Moved) override {
    // A missing list is written as -1, which tells it apart from an empty one, written as 0.
    Calls.push_back(L"move " + IntToStr(List ? List->GetCount() : -1) + L" " + IntToStr(ToRecNo) +
                    (CheckOnly ? L" check" : L""));
    Moved = true;
    return Handles;
  }
  bool ExecuteFindDialog(IDBGridKv*, const String& Text, Integer Extra, bool IsModal) override {
    Calls.push_back(L"find " + Text + L" " + IntToStr(Extra) + (IsModal ? L" modal" : L""));
    return Handles;
  }
  bool PassThrough(TDataSet*, const Variant& A, const Variant&, const Variant&) override {
    Calls.push_back(L"pass " + VarToStr(A));
    return Handles;
  }
};

// Registers a provider for the array dataset for one test.
struct TProviderScope {
  TRecordingProvider* Provider = new TRecordingProvider;
  TProviderScope() { RegisterDatasetFeaturesKv(Provider); }
  ~TProviderScope() { UnregisterDatasetFeaturesKv(TArrayDataSet::StaticClass()); }
};

// Kept outside any object because the free function below has nowhere else to write. A test using
// it must clear it first.
std::vector<String> FindDialogCalls;
void RecordFindDialog(TCustomDBGridKv*, const String& Text, const String& Field, const TColumnFieldsArrKv& List,
                      bool Modal) {
  // The parts are text, field, list and modal. Armut with no field, no list and not modal becomes
  // "Armut||", and Elma shown modally becomes "Elma|||modal".
  FindDialogCalls.push_back(Text + L"|" + Field + (List.empty() ? L"|" : L"|list") + (Modal ? L"|modal" : L""));
}

}  // namespace

TEST(DBGridKvCenter, ProviderTakesFilterSortSearchAndMoveRequests) {
  TDBGridKvFixture F;
  TProviderScope Scope;
  TDBGridKvCenter* C = Center();
  TBookmarkListKv* Rows = F.Grid->GetSelectedRows();
  C->ApplyFilter(F.Grid);
  // The sort keys carry the center's reading of each marker.
  F.Grid->SetOptionsKv(F.Grid->GetOptionsKv() << dghMultiSortMarking);
  F.Column(1)->GetTitle()->SetSortMarker(smUpKv);
  F.Column(2)->GetTitle()->SetSortMarker(smDownKv);
  // Adds a column only if setting its marker has not already put it in the list, so neither key
  // can appear twice. NAME comes before PRICE, the order checked below.
  for (Integer I : {1, 2})
    if (F.Grid->GetSortMarkedColumns()->IndexOf(F.Column(I)) < 0) F.Grid->GetSortMarkedColumns()->Add(F.Column(I));
  C->ApplySorting(F.Grid);
  EXPECT_TRUE(C->LocateText(F.Grid, L"NAME", L"Ayva", {}, ltdAllKv, ltmAnyPartKv, lttInAllNodesKv, 500, {}));
  // No row is selected, so the provider sees an empty list: "move 0 2 check" is zero rows, target
  // 2, check only.
  EXPECT_TRUE(C->MoveRecords(F.Grid, Rows, 2, true));
  C->ExecuteFindDialog(F.Grid, L"Elma", 0, true);
  EXPECT_TRUE(C->ProviderPassThrough(F.Grid, 7, Null, Null));
  EXPECT_EQ(Scope.Provider->Calls,
            (std::vector<String>{L"filter active", L"sort", L"locate NAME Ayva 500", L"move 0 2 check",
                                 L"find Elma 0 modal", L"pass 7"}));
  // ASSERT guards the indexing below. The up marker of NAME must arrive as ascending and the down
  // marker of PRICE as descending.
  ASSERT_EQ(Scope.Provider->SortKeys.size(), 2u);
  EXPECT_EQ(Scope.Provider->SortKeys[0].FieldName, L"NAME");
  EXPECT_FALSE(Scope.Provider->SortKeys[0].Descending);
  EXPECT_EQ(Scope.Provider->SortKeys[1].FieldName, L"PRICE");
  EXPECT_TRUE(Scope.Provider->SortKeys[1].Descending);
  // A closed dataset is still handed over, with its state.
  F.DS->Close();
  C->ApplyFilter(F.Grid);
  EXPECT_EQ(Scope.Provider->Calls.back(), L"filter closed");
}

TEST(DBGridKvCenter, WithoutProviderNothingIsFilteredAndNothingMoves) {
  TDBGridKvFixture F;
  TDBGridKvCenter* C = Center();
  // The find dialog hook is global. It is saved here and put back at the end of the test, so later
  // tests do not call the recorder.
  auto SavedFind = ExecuteDBGridKvFindDialogProc;
  ExecuteDBGridKvFindDialogProc = RecordFindDialog;
  FindDialogCalls.clear();
  // Puts the cursor on a known record before the searches, whose success is read from the record
  // they move to.
  F.Go(1);
  C->ApplyFilter(F.Grid);
  C->ApplySorting(F.Grid);
  EXPECT_FALSE(C->MoveRecords(F.Grid, F.Grid->GetSelectedRows(), 1, false));
  EXPECT_FALSE(C->ProviderPassThrough(F.Grid, 1, 2, 3));
  EXPECT_EQ(F.DS->GetRecordCount(), 3);
  EXPECT_FALSE(F.DS->GetFiltered());
  // The grid's own text search runs, and the find dialog of the accessories.
  EXPECT_TRUE(C->LocateText(F.Grid, L"", L"Ayva", {ltoAllFieldsKv}, ltdAllKv, ltmAnyPartKv, lttInAllNodesKv, 0, {}));
  EXPECT_EQ(F.DS->FieldByName(L"ID")->GetAsInteger(), 3);
  C->ExecuteFindDialog(F.Grid, L"Armut", 0, false);
  EXPECT_EQ(FindDialogCalls, (std::vector<String>{L"Armut||"}));
  // A provider that declines leaves the same defaults running.
  {
    TProviderScope Scope;
    // The provider is still asked but declines. Its LocateText reports Found all the same, so the
    // check on ID 1 is what shows that the grid's own search ran.
    Scope.Provider->Handles = false;
    EXPECT_FALSE(C->MoveRecords(F.Grid, F.Grid->GetSelectedRows(), 1, false));
    C->ExecuteFindDialog(F.Grid, L"Elma", 0, true);
    EXPECT_EQ(FindDialogCalls.back(), L"Elma|||modal");
    EXPECT_TRUE(C->LocateText(F.Grid, L"NAME", L"Elma", {}, ltdAllKv, ltmAnyPartKv, lttInAllNodesKv, 0, {}));
    EXPECT_EQ(F.DS->FieldByName(L"ID")->GetAsInteger(), 1);
  }
  // Without a dataset nothing is asked of anyone.
  F.Grid->SetDataSource(nullptr);
  {
    TProviderScope Scope;
    C->ApplyFilter(F.Grid);
    C->ApplySorting(F.Grid);
    EXPECT_FALSE(C->MoveRecords(F.Grid, nullptr, 0, false));
    // With no dataset there is no class to find a provider by, so even a registered one gets no
    // call.
    EXPECT_TRUE(Scope.Provider->Calls.empty());
  }
  ExecuteDBGridKvFindDialogProc = SavedFind;
}

TEST(DBGridKvCenter, EventsReplaceTheDefaults) {
  // Provider and handlers are both in place, and the provider would accept each request. An empty
  // call list at the end thus shows that a handler takes over completely.
  TDBGridKvFixture F;
  TProviderScope Scope;
  TDBGridKvCenter* C = Center();
  std::vector<String> Log;
  C->SetOnApplyFilter([&](TCustomDBGridKv* G) { Log.push_back(G == F.Grid ? L"filter" : L"?"); });
  C->SetOnApplySorting([&](TCustomDBGridKv*) { Log.push_back(L"sort"); });
  C->SetOnLocateText([&](TCustomDBGridKv*, const String&, const String& Text, TLocateTextOptionsKv,
                         TLocateTextDirectionKv, TLocateTextMatchingKv, TLocateTextTreeFindRangeKv) {
    Log.push_back(L"locate " + Text);
    // The provider would report the text as found. The false returned by LocateText therefore
    // comes from this handler.
    return false;
  });
  C->ApplyFilter(F.Grid);
  C->ApplySorting(F.Grid);
  EXPECT_FALSE(C->LocateText(F.Grid, L"", L"x", {}, ltdAllKv, ltmAnyPartKv, lttInAllNodesKv, 0, {}));
  EXPECT_EQ(Log, (std::vector<String>{L"filter", L"sort", L"locate x"}));
  EXPECT_TRUE(Scope.Provider->Calls.empty());
  // The handlers hold references to F and Log, which end with this test. They are removed so that
  // the center cannot call them afterwards.
  C->SetOnApplyFilter({});
  C->SetOnApplySorting({});
  C->SetOnLocateText({});
}
