/*
 * Checks the grid's search by typed text: which cell it finds, what text it keeps, when its timer
 * ends it and where the found row is scrolled to. StartInplaceSearch adds the typed characters to
 * the running text, looks for a cell beginning with the result, and arms the timer if the time-out
 * asks for it; StopInplaceSearch or the timer clears text and mode again. Some tests read the
 * outcome from the grid and dataset, others record the locate calls to see the options passed. The
 * last tests cover the registered highlight objects and the marks they paint in a cell.
 */
#include <gtest/gtest.h>

#include "framework/ExtCtrls.h"
#include "framework/controls/ControlsTestUtil.h"
#include "kvlib/dbgrid/DBGridKv.h"
#include "kvlib/memtable/MemTableKv.h"
#include "tests/kvlib/dbgrid/DBGridKvSearchPanelTestUtil.h"

using namespace dbgridtest;

namespace {

// The timer's state as a pair: armed, and its interval when armed.
std::pair<bool, Cardinal> TimerState(TCustomDBGridKv* Grid) {
  // The interval of a disabled timer is reported as 0, so a leftover value cannot upset a
  // comparison. The timer object must exist even where no search has run, as on an inactive link.
  TTimer* T = Grid->GetInplaceSearchTimer();
  return {T->GetEnabled(), T->GetEnabled() ? T->GetInterval() : 0};
}

TEST(DBGridKvInplaceSearch, TypedCharactersMoveToTheFirstCellBeginningWithThemInItsCase) {
  // The steps share one fixture and build on each other: "a" finds "Abc" and is kept as the cell's
  // "A", "b" makes it "Ab", and "d" makes it "Abd" and moves to that record.
  TSearchGridFixture S;
  struct TStep {
    const wchar_t* Typed;
    const wchar_t* Text;  // the search text afterwards
    const wchar_t* Record;
  };
  const TStep Steps[] = {
      {L"a", L"A", L"Abc"},
      {L"b", L"Ab", L"Abc"},
      {L"d", L"Abd", L"Abd"},
      {L"q", L"Abd", L"Abd"},  // nothing begins with "Abdq": the character is dropped
  };
  for (const TStep& Step : Steps) {
    S.Grid()->StartInplaceSearch(Step.Typed, 1500, ltdAllKv);
    EXPECT_TRUE(S.Grid()->GetInplaceSearching()) << Step.Typed;
    EXPECT_EQ(S.Grid()->GetInplaceSearchText(), Step.Text) << Step.Typed;
    EXPECT_EQ(S.Name(), Step.Record) << Step.Typed;
    EXPECT_EQ(TimerState(S.Grid()), std::pair(true, Cardinal(1500))) << Step.Typed << ": the time-out starts again";
  }
  S.Grid()->StopInplaceSearch();
  EXPECT_FALSE(S.Grid()->GetInplaceSearching());
  EXPECT_EQ(S.Grid()->GetInplaceSearchText(), L"");
  EXPECT_FALSE(TimerState(S.Grid()).first);
}

// Small "x" matches no cell although "Xyz" exists, so the text stays empty and the record stays on
// "Abc".
TEST(DBGridKvInplaceSearch, ACaseSensitiveColumnMatchesOnlyItsCase) {
  TSearchGridFixture S;
  S.F.Column(0)->SetCaseInsensitiveTextSearch(false);
  S.Grid()->StartInplaceSearch(L"x", -1, ltdAllKv);
  EXPECT_EQ(S.Grid()->GetInplaceSearchText(), L"");
  EXPECT_EQ(S.Name(), L"Abc");
  S.Grid()->StartInplaceSearch(L"X", -1, ltdAllKv);
  EXPECT_EQ(S.Grid()->GetInplaceSearchText(), L"X");
  EXPECT_EQ(S.Name(), L"Xyz");
}

TEST(DBGridKvInplaceSearch, TheTimeOutDecidesTheTimer) {
  struct TCase {
    Integer TimeOut;
    std::pair<bool, Cardinal> Timer;
  };
  // A time-out of 0 still arms the timer, with interval 1; 250 is taken as it is; -1 leaves the
  // timer off while the search mode is on.
  for (const TCase& C : {TCase{0, {true, 1}}, TCase{250, {true, 250}}, TCase{-1, {false, 0}}}) {
    TSearchGridFixture S;
    S.Grid()->StartInplaceSearch(L"a", C.TimeOut, ltdAllKv);
    EXPECT_EQ(TimerState(S.Grid()), C.Timer) << C.TimeOut;
    EXPECT_TRUE(S.Grid()->GetInplaceSearching()) << C.TimeOut;
  }
}

TEST(DBGridKvInplaceSearch, TheTimerEndsTheSearch) {
  TSearchGridFixture S;
  S.Grid()->StartInplaceSearch(L"a", 0, ltdAllKv);
  // Timer messages arrive only while messages are handled, so the test has to pump until the mode
  // ends.
  EXPECT_TRUE(ctltest::PumpUntil([&] { return !S.Grid()->GetInplaceSearching(); }));
  EXPECT_EQ(S.Grid()->GetInplaceSearchText(), L"");
}

TEST(DBGridKvInplaceSearch, AnEmptyTextOnlySwitchesTheModeOn) {
  TSearchGridFixture S;
  TLocateRecorder Recorder(S.Grid());
  S.Grid()->StartInplaceSearch(L"", -1, ltdAllKv);
  EXPECT_TRUE(S.Grid()->GetInplaceSearching());
  EXPECT_TRUE(Recorder.Calls.empty()) << "nothing was searched";
  // With a running text, the next search asks for it from the start of the cells.
  S.Grid()->StartInplaceSearch(L"x", -1, ltdDownKv);
  ASSERT_EQ(Recorder.Calls.size(), 1u);
  EXPECT_EQ(Recorder.Calls[0].Text, L"x");
  EXPECT_EQ(Recorder.Calls[0].Direction, ltdDownKv);
  EXPECT_EQ(Recorder.Calls[0].Matching, ltmFromBegingKv);
  // The whole set is compared, so an option added to or lost from the search shows up here.
  EXPECT_EQ(Recorder.Calls[0].Options,
            (TLocateTextOptionsKv{ltoMatchFormatKv, ltoStopOnEscapeKv, ltoCaseInsensitiveKv}));
}

TEST(DBGridKvInplaceSearch, AnInactiveLinkDoesNothing) {
  TGridSearchPanelFactoryScope Factory;
  TDBGridKvFixture F(false);
  F.Grid->StartInplaceSearch(L"a", 1500, ltdAllKv);
  EXPECT_FALSE(F.Grid->GetInplaceSearching());
  EXPECT_FALSE(TimerState(F.Grid).first);
}

TEST(DBGridKvInplaceSearch, ANumberInItsEditFormIsComparedWithoutTheDisplayForm) {
  TSearchGridFixture S;
  TLocateRecorder Recorder(S.Grid());
  S.Grid()->SetSelectedIndex(1);  // ID
  // Compared with the search above, ltoMatchFormatKv must be missing from the options: the typed
  // "2" is matched against the number's edit form.
  S.Grid()->GetDBGridCenter()->SetPreferEditFormatForNumberFields(true);
  S.Grid()->StartInplaceSearch(L"2", -1, ltdAllKv);
  // The center is shared between grids, so the setting goes back before the assertion below can
  // leave the test.
  S.Grid()->GetDBGridCenter()->SetPreferEditFormatForNumberFields(false);
  ASSERT_EQ(Recorder.Calls.size(), 1u);
  EXPECT_EQ(Recorder.Calls[0].Options, (TLocateTextOptionsKv{ltoStopOnEscapeKv, ltoCaseInsensitiveKv}));
}

// The grid of F over a table of 200 records whose 150th is named "Hedef", showing the name column.
TMemTableKv* ShowRecordsWithOneTarget(TDBGridKvFixture& F) {
  // The form owns the table and frees it.
  auto* Table = new TMemTableKv(F.Form.Form);
  AddTestFields(Table);
  Table->CreateDataSet();
  for (Integer I = 1; I <= 200; ++I)
    Table->AppendRecord({I, I == 150 ? String(L"Hedef") : String(L"Satır ") + IntToStr(I), 1.0, EncodeDate(2024, 1, 1)});
  // Appending leaves the dataset at its end. Starting from record 1 puts the target 149 records
  // below, so a hit has to scroll.
  Table->First();
  F.Source->SetDataSet(Table);
  F.Grid->SetDataSource(F.Source);
  F.Customize({L"NAME"});
  F.Grid->SetSelectedIndex(0);
  return Table;
}

TEST(DBGridKvInplaceSearch, InViewScrollModeAHitCentresTheRow) {
  TGridSearchPanelFactoryScope Factory;
  TDBGridKvFixture F(false);
  TMemTableKv* Table = ShowRecordsWithOneTarget(F);
  ASSERT_TRUE(F.Grid->IsMemTableDataSet());
  F.Grid->StartInplaceSearch(L"hed", -1, ltdAllKv);
  ASSERT_EQ(Table->FieldByName(L"NAME")->GetAsString(), L"Hedef");
  EXPECT_EQ(F.Grid->GetInplaceSearchText(), L"Hed");
  // Half a page is kept above the hit. With 10 rows on view and the hit on row 150, the top row is
  // 145; near the start it is held at the first row below the fixed ones.
  EXPECT_EQ(F.Grid->GetTopRow(), std::max(F.Grid->GetRow() - F.Grid->GetVisibleRowCount() / 2,
                                          F.Grid->GetFixedRowCount()));
  // Rules out that lower limit, which would let the check above pass without any centring.
  EXPECT_GT(F.Grid->GetTopRow(), F.Grid->GetFixedRowCount());
}

// The search panel at the grid's top takes its height from the rows on view: the found row sits in
// the middle of the rows the panel leaves.
TEST(DBGridKvInplaceSearch, AHitCentresTheRowInTheRowsBelowTheSearchPanel) {
  TGridSearchPanelFactoryScope Factory;
  TDBGridKvFixture F(false);
  TMemTableKv* Table = ShowRecordsWithOneTarget(F);
  F.Grid->GetSearchPanel()->SetEnabled(true);
  const Integer Panel = F.Grid->GetSearchPanel()->InGridVertCaptureSize();
  ASSERT_GT(Panel, 0);
  F.Grid->StartInplaceSearch(L"hed", -1, ltdAllKv);
  ASSERT_EQ(Table->FieldByName(L"NAME")->GetAsString(), L"Hedef");
  const Integer Pitch = F.Grid->GetRowHeights(F.Grid->GetRow());
  // What is left for data rows: the client height less the panel and the title row.
  const Integer Area = F.Grid->GetClientHeight() - Panel - F.Grid->CellRect(0, 0, false).Height();
  // Both divisions drop the remainder. An area of 250 with rows of 20 holds 12 whole rows, so 6
  // lie above the hit.
  EXPECT_EQ(F.Grid->GetRow() - F.Grid->GetTopRow(), Area / Pitch / 2);
}

// Registration goes by the object's address: adding it again leaves one entry, and removing it
// again is harmless.
TEST(DBGridKvHighlightTexts, AnObjectIsRegisteredOnceAndRemovedOnce) {
  TSearchGridFixture S;
  TGridHighlightTextParamsKv Params;
  S.Grid()->AddHighlightTextParams(&Params);
  S.Grid()->AddHighlightTextParams(&Params);
  EXPECT_EQ(S.Grid()->GetHighlightTextParamsList()->GetCount(), 1);
  S.Grid()->RemoveHighlightTextParams(&Params);
  S.Grid()->RemoveHighlightTextParams(&Params);
  EXPECT_EQ(S.Grid()->GetHighlightTextParamsList()->GetCount(), 0);
}

TEST(DBGridKvHighlightTexts, OnlyTheObjectsOfTheCellsColumnMarkItsText) {
  TSearchGridFixture S;
  TGridHighlightTextParamsKv Name, Other;
  TColumnsKvList NameColumn, IdColumn;
  NameColumn.Add(S.F.Column(0));
  IdColumn.Add(S.F.Column(1));
  Name.SetText(L"bc");
  Name.SetColumnsList(&NameColumn);
  Other.SetText(L"A");
  Other.SetColumnsList(&IdColumn);
  S.Grid()->AddHighlightTextParams(&Name);
  S.Grid()->AddHighlightTextParams(&Other);
  TBitmap B(60, 20);
  TCanvas* C = B.GetCanvas();
  // On a white ground, yellow pixels can come only from the highlight.
  C->GetBrush()->SetColor(clWhite);
  C->FillRect(TRect(0, 0, 60, 20));
  C->SetFont(S.Grid()->GetFont());
  // The cell drawn belongs to column 0, so "bc" must be marked, while "A", registered for column
  // 1, must not.
  S.Grid()->DrawHighlightTexts(C, S.F.Column(0), TRect(0, 0, 60, 20), 2, 2, L"Abc", clYellow);
  Integer Yellow = 0, YellowLeft = 0;
  // The width of "A" plus the offset of 2 passed to the drawing call; yellow left of this would be
  // a mark on "A".
  const Integer AWidth = C->TextWidth(L"A") + 2;
  for (Integer Y = 0; Y < 20; ++Y)
    for (Integer X = 0; X < 60; ++X)
      if (C->GetPixel(X, Y) == clYellow) {
        ++Yellow;
        if (X < AWidth) ++YellowLeft;
      }
  EXPECT_GT(Yellow, 0) << "\"bc\" marked";
  EXPECT_EQ(YellowLeft, 0) << "\"A\" belongs to the other column's highlight";
}

}  // namespace
