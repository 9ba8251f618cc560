// The find dialog: what each press hands to the grid's LocateText (seen through the center's
// OnLocateText), the column list, the tree row, the keys and the mirrored layout.

#include "kvlib/gridextras/DBGridKvFindDlgs.h"

#include <gtest/gtest.h>

#include "framework/StdCtrls.h"
#include "kvlib/editors/DBCtrlsKv.h"
#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"
#include "tests/kvlib/grids/GridsKvInputTestUtil.h"

using namespace dbgridtest;

namespace {

// Each test opens the find dialog over a fixture grid, sets its combo boxes and check boxes,
// presses bFind, and compares the recorded search with the expected field, text, options,
// direction, matching and range. The searches land in Calls through a handler on the default
// center, and Found decides the answer the dialog gets back. The dialog is one shared object that
// outlives each test, so the fixture's destructor has to undo what a test changed before the next
// one opens it. A test that changes a control the destructor does not restore must put it back
// itself.
struct TLocateCall {
  String FieldName, Text;
  TLocateTextOptionsKv Options;
  TLocateTextDirectionKv Direction;
  TLocateTextMatchingKv Matching;
  TLocateTextTreeFindRangeKv Range;
};

// The grid fixture with the center's searches recorded, each answering Found; the shared dialog
// is closed again afterwards.
struct TFindFixture : TDBGridKvFixture {
  std::vector<TLocateCall> Calls;
  // Read at the moment of each search, so a test can switch between hits and misses from one press
  // to the next.
  bool Found = true;

  explicit TFindFixture(bool Connect = true) : TDBGridKvFixture(Connect) {
    DBGridKvDefaultCenter()->SetOnLocateText([this](TCustomDBGridKv*, const String& FieldName, const String& Text,
                                                    TLocateTextOptionsKv Options, TLocateTextDirectionKv Direction,
                                                    TLocateTextMatchingKv Matching, TLocateTextTreeFindRangeKv Range) {
      Calls.push_back({FieldName, Text, Options, Direction, Matching, Range});
      return Found;
    });
  }
  ~TFindFixture() {
    // The handler captures this fixture, while the center lives on, so it has to be detached
    // before Calls and Found are destroyed.
    DBGridKvDefaultCenter()->SetOnLocateText(nullptr);
    // The opening checks and the tests that rely on defaults need these values back: direction
    // entry 2, matching entry 0, case off, format on, an empty text history and the unmirrored
    // layout.
    if (TDBGridKvFindDlg* D = DBGridKvFindDlg()) {
      D->Close();
      D->cbText->GetItems()->Clear();
      D->SetBiDiMode(bdLeftToRight);
      D->cbFindDirection->SetItemIndex(2);
      D->cbMatchinType->SetItemIndex(0);
      D->cbCharCase->SetChecked(false);
      D->cbUseFormat->SetChecked(true);
    }
  }
  // The empty column list makes the dialog offer the grid's own visible columns; the final false
  // opens it non-modally, so the call returns and the test can go on pressing.
  TDBGridKvFindDlg* Open(const String& Text = L"Ayva") {
    ExecuteDBGridKvFindDialog(Grid, Text, String(), {}, false);
    return DBGridKvFindDlg();
  }
  std::vector<String> Entries(TDBGridKvFindDlg* D) {
    std::vector<String> R;
    for (Integer I = 0; I < D->cbFindIn->GetItems()->GetCount(); ++I) R.push_back(D->cbFindIn->GetItems()->GetStrings(I));
    return R;
  }
};

// An in-memory table stand-in whose view is a tree.
class TTreeTable : public axisgridtest::TFakeMemTableDataSet {
 public:
  using TFakeMemTableDataSet::TFakeMemTableDataSet;
  // This answer alone is what should bring up the tree row; the fields and records match those of
  // the plain table.
  bool GetViewAsTreeList() override { return true; }
};

}  // namespace

TEST(DBGridKvFindDlg, TheUnitFillsTheGridsSeamWithOneSharedDialogInTheProgramsLanguage) {
  TFindFixture F;
  EXPECT_EQ(ExecuteDBGridKvFindDialogProc, &ExecuteDBGridKvFindDialog);
  // The grid's own find command reaches it.
  F.Grid->GetDBGridCenter()->ExecuteFindDialog(F.Grid, L"Elma", 0, false);
  TDBGridKvFindDlg* D = DBGridKvFindDlg();
  ASSERT_NE(D, nullptr);
  EXPECT_EQ(D->GetOwner(), Application);
  EXPECT_TRUE(D->GetVisible());
  EXPECT_EQ(D->GetFormStyle(), fsStayOnTop);
  EXPECT_EQ(D->GetGrid(), F.Grid);
  EXPECT_EQ(D->cbText->GetText(), L"Elma");
  EXPECT_EQ(D->GetActiveControl(), D->cbText);
  EXPECT_EQ(F.Open(), D) << "made once";
  EXPECT_EQ(D->GetCaption(), L"Metin bul");
  EXPECT_EQ(D->GetFont()->GetName(), L"Segoe UI");
  EXPECT_EQ(D->GetClientWidth(), 505);
  EXPECT_EQ(D->cbMatchinType->GetItems()->GetStrings(2), L"Alanın başından");
  EXPECT_EQ(D->cbFindDirection->GetItems()->GetStrings(D->cbFindDirection->GetItemIndex()), L"Tümü");
  // These values hold whatever test ran earlier only because each one restores the shared dialog.
  EXPECT_EQ(D->cbMatchinType->GetItemIndex(), 0);
  EXPECT_EQ(D->dbcTreeFindRange->GetItemIndex(), 0);
  EXPECT_FALSE(D->cbCharCase->GetChecked());
  EXPECT_TRUE(D->cbUseFormat->GetChecked());
  for (TDBComboBoxKv* C : {D->cbFindIn, D->cbMatchinType, D->cbFindDirection, D->dbcTreeFindRange})
    EXPECT_TRUE(C->GetKeyItems()->Equals(C->GetItems())) << C->GetName();
  // The grid's visible columns by their titles, and all of them last.
  EXPECT_EQ(F.Entries(D), (std::vector<String>{L"ID", L"NAME", L"PRICE", L"CREATED", L"<Tümü>"}));
}

TEST(DBGridKvFindDlg, ThePressCarriesTheChosenColumnMatchingAndOptions) {
  TFindFixture F;
  TDBGridKvFindDlg* D = F.Open();
  // Character case is inverted on its way to the search: an unchecked box yields
  // ltoCaseInsensitiveKv. Entry 4 is the one after the four columns, so it gives an empty field
  // name plus ltoAllFieldsKv. Row three, with case on and format off, therefore carries no options
  // at all.
  struct {
    Integer FindIn, Match;
    bool CharCase, UseFormat;
    String FieldName;
    TLocateTextMatchingKv Matching;
    TLocateTextOptionsKv Options;
  } Cases[] = {
      {1, 0, false, true, L"NAME", ltmAnyPartKv, {ltoCaseInsensitiveKv, ltoMatchFormatKv}},
      {4, 1, false, false, L"", ltmWholeKv, {ltoCaseInsensitiveKv, ltoAllFieldsKv}},
      {2, 2, true, false, L"PRICE", ltmFromBegingKv, {}},
      {0, 0, true, true, L"ID", ltmAnyPartKv, {ltoMatchFormatKv}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.FindIn * 10 + C.Match);
    F.Calls.clear();
    D->cbFindIn->SetItemIndex(C.FindIn);
    D->cbMatchinType->SetItemIndex(C.Match);
    D->cbCharCase->SetChecked(C.CharCase);
    D->cbUseFormat->SetChecked(C.UseFormat);
    D->bFind->Click();
    // An assertion rather than an expectation, because the lines below index the first call and
    // would read past an empty vector.
    ASSERT_EQ(F.Calls.size(), 1u);
    EXPECT_EQ(F.Calls[0].FieldName, C.FieldName);
    EXPECT_EQ(F.Calls[0].Text, L"Ayva");
    EXPECT_EQ(F.Calls[0].Matching, C.Matching);
    EXPECT_EQ(F.Calls[0].Options, C.Options);
    EXPECT_EQ(F.Calls[0].Range, lttInAllNodesKv);
  }
}

// The direction is chosen before the result is known. Presses one and two miss and the third hits,
// yet all three go out as ltdAllKv; only the fourth, following a hit, goes down. The typed key
// resets this, so the last two presses repeat the pair: all, then down.
TEST(DBGridKvFindDlg, AllSearchesTheWholeGridOnceThenDownwardUntilTheParametersChange) {
  TFindFixture F;
  TDBGridKvFindDlg* D = F.Open();
  ASSERT_EQ(D->cbFindDirection->GetItemIndex(), 2);
  F.Found = false;
  D->bFind->Click();
  D->bFind->Click();
  F.Found = true;
  D->bFind->Click();
  D->bFind->Click();
  // A typed key starts over.
  gridinputtest::PostChar(D->cbText->GetHandle(), L'x');
  D->bFind->Click();
  D->bFind->Click();
  std::vector<TLocateTextDirectionKv> Directions;
  for (const auto& C : F.Calls) Directions.push_back(C.Direction);
  EXPECT_EQ(Directions, (std::vector<TLocateTextDirectionKv>{ltdAllKv, ltdAllKv, ltdAllKv, ltdDownKv, ltdAllKv,
                                                             ltdDownKv}));
  // Checks only that the typed letter reached the searched text, not where in it the letter
  // landed.
  EXPECT_NE(F.Calls.back().Text.find(L'x'), String::npos) << F.Calls.back().Text;
}

TEST(DBGridKvFindDlg, CtrlTurnsTheDirection) {
  TFindFixture F;
  TDBGridKvFindDlg* D = F.Open();
  struct {
    Integer Entry;
    TLocateTextDirectionKv Plain, WithCtrl;
  } Cases[] = {{0, ltdUpKv, ltdDownKv}, {1, ltdDownKv, ltdUpKv}, {2, ltdAllKv, ltdUpKv}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Entry);
    // A hit would switch the last entry to searching downward, so misses keep the first press from
    // affecting the second.
    F.Found = false;
    F.Calls.clear();
    D->cbFindDirection->SetItemIndex(C.Entry);
    D->bFind->Click();
    gridinputtest::SetShiftKeys(false, true);
    D->bFind->Click();
    // Ctrl must be released before the next row, or its plain press would count as a turned one.
    gridinputtest::SetShiftKeys(false, false);
    ASSERT_EQ(F.Calls.size(), 2u);
    EXPECT_EQ(F.Calls[0].Direction, C.Plain);
    EXPECT_EQ(F.Calls[1].Direction, C.WithCtrl);
  }
}

TEST(DBGridKvFindDlg, WithoutAnOpenDataSetAPressOnlyKeepsTheText) {
  TFindFixture F;
  TDBGridKvFindDlg* D = F.Open(L"Şeftali");
  F.DS->Close();
  D->bFind->Click();
  D->bFind->Click();
  EXPECT_TRUE(F.Calls.empty());
  // Two presses with the same text leave a single history entry.
  EXPECT_EQ(D->cbText->GetItems()->GetCount(), 1);
  EXPECT_EQ(D->cbText->GetItems()->GetStrings(0), L"Şeftali");
  // Any text goes to the search as it is, the empty one too.
  F.DS->Open();
  D->cbText->SetText(L"");
  D->bFind->Click();
  ASSERT_EQ(F.Calls.size(), 1u);
  EXPECT_EQ(F.Calls[0].Text, L"");
}

TEST(DBGridKvFindDlg, ARowSelectingGridHasNoAllEntryAndItsLastColumnIsSearchedAlone) {
  TFindFixture F;
  TDBGridOptions Options = F.Grid->GetOptions();
  F.Grid->SetOptions(Options << dgRowSelect);
  TDBGridKvFindDlg* D = F.Open();
  EXPECT_EQ(F.Entries(D), (std::vector<String>{L"ID", L"NAME", L"PRICE", L"CREATED"}));
  // Index 3 is the last entry here, as the all-columns entry is in an ordinary grid, so being last
  // must not by itself mean searching every column.
  D->cbFindIn->SetItemIndex(3);
  D->bFind->Click();
  ASSERT_EQ(F.Calls.size(), 1u);
  EXPECT_EQ(F.Calls[0].FieldName, L"CREATED");
  EXPECT_FALSE(F.Calls[0].Options.Contains(ltoAllFieldsKv));
}

TEST(DBGridKvFindDlg, TheSelectedColumnIsChosenByItsTitleElseTheFirstEntry) {
  TFindFixture F;
  F.Grid->SetSelectedIndex(2);
  TDBGridKvFindDlg* D = F.Open();
  EXPECT_EQ(D->cbFindIn->GetItemIndex(), 2);
  D->Close();
  // With the new title, the selected column matches neither "Kimlik" nor "Ad" in the list passed
  // next, so the choice falls back to entry 0.
  F.Column(2)->GetTitle()->SetCaption(L"Fiyat");
  ExecuteDBGridKvFindDialog(F.Grid, L"", L"", {{L"Kimlik", F.Column(0)}, {L"Ad", F.Column(1)}}, false);
  EXPECT_EQ(F.Entries(D), (std::vector<String>{L"Kimlik", L"Ad", L"<Tümü>"}));
  EXPECT_EQ(D->cbFindIn->GetItemIndex(), 0);
  D->cbFindIn->SetItemIndex(1);
  // Entry 1 reads "Ad", but the search receives NAME: the field comes from the column paired with
  // the entry, not from its text.
  D->bFind->Click();
  ASSERT_EQ(F.Calls.size(), 1u);
  EXPECT_EQ(F.Calls[0].FieldName, L"NAME");
}

TEST(DBGridKvFindDlg, ThePlainDataSetCutsTheTreeRowAndATreeTableShowsIt) {
  TFindFixture F;
  TDBGridKvFindDlg* D = F.Open();
  EXPECT_FALSE(D->Label4->GetVisible());
  EXPECT_FALSE(D->dbcTreeFindRange->GetVisible());
  // The tree row accounts for 26 pixels: 124 without it, 150 with it.
  EXPECT_EQ(D->GetClientHeight(), 124);
  D->Close();

  auto* Tree = new TTreeTable(F.Form.Form);
  AddTestFields(Tree);
  Tree->Open();
  AddTestRecords(Tree);
  F.Source->SetDataSet(Tree);
  // Opening again makes the same dialog look at the new data set and restore its full height.
  F.Open();
  EXPECT_TRUE(D->Label4->GetVisible());
  EXPECT_TRUE(D->dbcTreeFindRange->GetVisible());
  EXPECT_EQ(D->GetHeight(), D->FSourceHeight);
  EXPECT_EQ(D->GetClientHeight(), 150);
  D->dbcTreeFindRange->SetItemIndex(3);
  D->bFind->Click();
  ASSERT_EQ(F.Calls.size(), 1u);
  EXPECT_EQ(F.Calls[0].Range, lttInCurrentNodeKv);
  // The fixture's destructor leaves this combo alone, and the first test expects it at entry 0.
  D->dbcTreeFindRange->SetItemIndex(0);
}

TEST(DBGridKvFindDlg, EnterSearchesAndEscapeClosesTheNonModalDialog) {
  TFindFixture F;
  TDBGridKvFindDlg* D = F.Open();
  Word Key = VK_RETURN;
  // The handler is called directly, so the result does not depend on keyboard focus or message
  // delivery.
  D->FormKeyDown(D, Key, {});
  EXPECT_EQ(F.Calls.size(), 1u);
  EXPECT_TRUE(D->GetVisible());
  Key = VK_ESCAPE;
  D->FormKeyDown(D, Key, {});
  EXPECT_FALSE(D->GetVisible());
  EXPECT_EQ(F.Calls.size(), 1u);
}

TEST(DBGridKvFindDlg, RightToLeftMirrorsTheControlsOnceAndBackExactly) {
  TFindFixture F;
  TDBGridKvFindDlg* D = F.Open();
  // Taken before mirroring, so the round trip can be compared control by control.
  std::vector<TRect> Before;
  for (Integer I = 0; I < D->GetControlCount(); ++I) Before.push_back(D->GetControl(I)->GetBoundsRect());
  D->SetBiDiMode(bdRightToLeft);
  EXPECT_TRUE(D->ChildrenRightToLeft);
  // A mirrored left edge is the client width minus the old left and the control's width: 505 - 88
  // - 316 = 101.
  EXPECT_EQ(D->cbText->GetLeft(), 505 - 88 - 316);
  EXPECT_EQ(D->bFind->GetLeft(), 10);
  // Setting the same mode again must change nothing; a second mirroring would move the button back
  // to its original side.
  D->SetBiDiMode(bdRightToLeft);
  EXPECT_EQ(D->bFind->GetLeft(), 10) << "mirrored once";
  D->SetBiDiMode(bdLeftToRight);
  EXPECT_FALSE(D->ChildrenRightToLeft);
  for (Integer I = 0; I < D->GetControlCount(); ++I)
    EXPECT_EQ(D->GetControl(I)->GetBoundsRect(), Before[I]) << D->GetControl(I)->GetName();
}
