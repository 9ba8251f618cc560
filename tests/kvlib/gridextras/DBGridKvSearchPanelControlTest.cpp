// The data grid's search panel under Wine's null driver, over a real in-memory table: the count of
// matching cells, its interim totals while the worker thread runs (clock stepped, one row per
// hand-over), what stops a count (a further character, a waiting key-down, freeing the grid), rows
// removed while counting, a dataset without the table interface, and the box's width and colours.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "framework/WinApi.h"
#include "kvlib/axisgrid/dbaxisgrids/CellDrawing.h"
#include "kvlib/foundation/toolctrls/Painting.h"
#include "kvlib/gridextras/DBGridKvToolCtrls.h"
#include "kvlib/memtable/MemTableKv.h"
#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"

using dbgridtest::TDBGridKvFixture;

namespace {

// The grid's panel, logging what the box shows at each report and how each count ended.
class TLoggedSearchPanel : public TDBGridSearchPanelControlKv {
  DECLARE_CLASS(TLoggedSearchPanel, TDBGridSearchPanelControlKv)
 public:
  using TDBGridSearchPanelControlKv::TDBGridSearchPanelControlKv;
  void SearchResultThreadUpdateHitCount(TObject* Sender) override {
    TDBGridSearchPanelControlKv::SearchResultThreadUpdateHitCount(Sender);
    Shown.push_back(GetSearchInfoText());
  }
  void SearchResultThreadTerminated(TObject* Sender) override {
    Ended.push_back({Sender, static_cast<TSearchResultThread*>(Sender)->GetFoundCells()});
    TDBGridSearchPanelControlKv::SearchResultThreadTerminated(Sender);
  }
  std::vector<String> Shown;
  struct TEnd {
    TObject* Thread;
    Integer FoundCells;
  };
  std::vector<TEnd> Ended;
};

// Every grid made while it lives takes the logged panel; the clock and slice come back afterwards.
struct TPanelScope {
  TDBGridSearchPanelControlFactory Saved = DBGridSearchPanelControlFactory;
  TPanelScope() {
    DBGridSearchPanelControlFactory = [](TCustomDBGridKv* Grid) -> TSearchPanelControlKv* {
      return TComponent::Create<TLoggedSearchPanel>(Grid);
    };
  }
  ~TPanelScope() {
    DBGridSearchPanelControlFactory = Saved;
    SetSearchResultClockKv(nullptr);
    SetSearchResultSliceKv(5000);
  }
};

// A grid with the NAME and NOTE columns over an in-memory table of the given rows.
struct TCountFixture {
  TPanelScope Scope;
  TDBGridKvFixture F{false};
  TMemTableKv* Table;
  explicit TCountFixture(const std::vector<std::pair<String, String>>& Rows) : Table(new TMemTableKv(F.Form.Form)) {
    Table->GetFieldDefs()->Add(L"NAME", ftWideString, 60);
    Table->GetFieldDefs()->Add(L"NOTE", ftWideString, 60);
    Table->CreateDataSet();
    for (const auto& [Name, Note] : Rows) Table->AppendRecord({Name, Note});
    Table->First();
    F.Source->SetDataSet(Table);
    F.Grid->SetDataSource(F.Source);
    F.Customize({L"NAME", L"NOTE"});
  }
  TLoggedSearchPanel* Panel() const { return static_cast<TLoggedSearchPanel*>(F.Grid->GetSearchPanelControl()); }
  // Typed into the find editor's window, as the user types.
  void Type(const String& Text) {
    for (Char C : Text) SendMessageW(Panel()->GetFindEditor()->GetHandle(), WM_CHAR, WPARAM(C), 0);
  }
  // Counts Text as the grid's search text.
  void Count(const String& Text) {
    F.Grid->GetSearchPanel()->SetSearchingText(Text);
    Panel()->UpdateFoundInfo();
  }
  // Lets the running count end, serving its hand-overs.
  void Finish() {
    if (TSearchResultThread* T = Panel()->GetSearchResultThread(); T && T->GetStarted()) T->WaitFor();
  }
  // Serves one waiting hand-over of the worker. The bound only ends a test that hangs: a busy
  // machine may hold the counting thread for seconds.
  void ServeOne() { ASSERT_TRUE(CheckSynchronize(60000)); }
  // Cells are checked as usual; Row runs once for every row read, after its first cell.
  void OnEachRow(std::function<void()> Row) {
    F.Grid->GetSearchPanel()->SetOnCheckCellHitSearch(
        [Row](TCustomDBGridKv* Grid, TColumnKv* Column, bool& Accept) {
          Grid->DefaultCheckCellHitSearchPanelData(Column, Accept, Grid->GetSearchPanel()->GetSearchingText());
          if (Column->GetIndex() == 0) Row();
        });
  }
};

std::vector<std::pair<String, String>> OneHitRows(Integer N) {
  std::vector<std::pair<String, String>> Rows;
  for (Integer I = 0; I < N; ++I) Rows.push_back({L"elma " + IntToStr(I), L"kiraz"});
  return Rows;
}

// The clock the count reads, in microseconds, advanced by the tests.
struct TTestClock {
  std::atomic<uint64_t> Now{1000000};
  TTestClock() {
    SetSearchResultClockKv([this] { return Now.load(); });
  }
};

TEST(DBGridSearchPanelControl, AnEmptyFindTextShowsNoCountAndStartsNoThread) {
  TCountFixture C(OneHitRows(3));
  C.Count(L"elma");
  C.Finish();
  ASSERT_EQ(C.Panel()->GetSearchInfoText(), L"3");
  C.Count(L"");
  EXPECT_EQ(C.Panel()->GetFoundCells(), -1);
  EXPECT_EQ(C.Panel()->GetSearchInfoText(), L"");
  EXPECT_EQ(C.Panel()->GetSearchResultThread(), nullptr);
  EXPECT_EQ(C.Panel()->CalcSearchInfoBoxWidth(), 0);
}

TEST(DBGridSearchPanelControl, CountsMatchingCellsOnceEachWithTheThreadAndWithout) {
  TCountFixture C({{L"elma elma", L"elma"},
                   {L"armut", L"elma suyu"},
                   {L"ayva", L"kiraz"},
                   {L"%50 indirim", L"O'Neil"},
                   {L"a_b", L"\"tırnak\""}});
  struct TCase {
    const wchar_t* Text;
    Integer Count;
  };
  const TCase Cases[] = {
      {L"elma", 3},  // two cells of the first record, one of the second; "elma elma" counts once
      {L"ELMA", 3},  // case ignored
      {L"%", 1},
      {L"_", 1},
      {L"'", 1},
      {L"\"", 1},
      {L"kiraz", 1},
      {L"bu metin tablodaki her hücreden daha uzun bir metindir", 0},
  };
  for (const TCase& Case : Cases) {
    C.Count(Case.Text);
    C.Finish();
    EXPECT_EQ(C.Panel()->GetFoundCells(), Case.Count) << Case.Text;
    EXPECT_TRUE(C.Panel()->GetSearchResultFinished()) << Case.Text;
    EXPECT_EQ(C.Panel()->GetSearchInfoText(), IntToStr(Case.Count)) << Case.Text;
    C.Panel()->UpdateFoundInfoNoThread();
    EXPECT_EQ(C.Panel()->GetFoundCells(), Case.Count) << Case.Text << " at once";
  }
}

TEST(DBGridSearchPanelControl, InterimTotalsShowInParenthesesAndTheTotalPlainAtTheEnd) {
  TCountFixture C(OneHitRows(5));
  TTestClock Clock;
  SetSearchResultSliceKv(0);
  // Each row takes 600 ms.
  C.OnEachRow([&] { Clock.Now += 600000; });
  C.Count(L"elma");
  EXPECT_FALSE(C.Panel()->GetSearchResultFinished());
  C.Finish();
  EXPECT_EQ(C.Panel()->Shown, (std::vector<String>{L"(1)", L"(2)", L"(3)", L"(4)"}));
  EXPECT_EQ(C.Panel()->GetSearchInfoText(), L"5");
  ASSERT_EQ(C.Panel()->Ended.size(), 1u);
  EXPECT_EQ(C.Panel()->Ended[0].FoundCells, 5);
  EXPECT_EQ(C.Panel()->GetSearchResultThread()->GetReturnValue(), 1);
}

TEST(DBGridSearchPanelControl, QuickRowsReportNothingBeforeTheirEnd) {
  TCountFixture C(OneHitRows(5));
  TTestClock Clock;  // stands still: never 500 ms between reports
  SetSearchResultSliceKv(0);
  C.Count(L"elma");
  C.Finish();
  EXPECT_TRUE(C.Panel()->Shown.empty());
  EXPECT_EQ(C.Panel()->GetSearchInfoText(), L"5");
}

TEST(DBGridSearchPanelControl, AFurtherCharacterStopsTheRunningCountAndStartsANewOne) {
  TCountFixture C(OneHitRows(10));
  TTestClock Clock;
  SetSearchResultSliceKv(0);
  C.Type(L"e");
  TSearchResultThread* First = C.Panel()->GetSearchResultThread();
  ASSERT_NE(First, nullptr);
  C.ServeOne();
  C.ServeOne();
  C.Type(L"l");
  ASSERT_EQ(C.Panel()->Ended.size(), 1u);
  EXPECT_EQ(C.Panel()->Ended[0].Thread, First);
  EXPECT_EQ(C.Panel()->Ended[0].FoundCells, -1);
  EXPECT_EQ(C.F.Grid->GetSearchPanel()->GetSearchingText(), L"el");
  ASSERT_NE(C.Panel()->GetSearchResultThread(), nullptr);
  EXPECT_EQ(C.Panel()->GetSearchInfoText(), L"") << "nothing of the stopped count shows";
  C.Finish();
  EXPECT_EQ(C.Panel()->GetSearchInfoText(), L"10");
  // A finished count goes as soon as the text changes again.
  C.Type(L"m");
  EXPECT_EQ(C.Panel()->GetSearchInfoText(), L"");
  C.Finish();
  EXPECT_EQ(C.Panel()->GetSearchInfoText(), L"10");
}

TEST(DBGridSearchPanelControl, ATextSetAroundTheEditorStopsTheCountMadeForTheOldOne) {
  TCountFixture C(OneHitRows(10));
  TTestClock Clock;
  SetSearchResultSliceKv(0);
  C.Count(L"elma");
  C.ServeOne();
  C.F.Grid->GetSearchPanel()->SetSearchingText(L"kiraz");
  C.Finish();
  ASSERT_EQ(C.Panel()->Ended.size(), 1u);
  EXPECT_EQ(C.Panel()->Ended[0].FoundCells, -1);
  EXPECT_EQ(C.Panel()->GetSearchInfoText(), L"");
}

TEST(DBGridSearchPanelControl, AWaitingKeyDownStopsTheCountAfterTheRowThatSawIt) {
  TCountFixture C(OneHitRows(60));
  TTestClock Clock;
  SetSearchResultSliceKv(1000000);  // one hand-over could take every row
  Integer RowsRead = 0;
  HWND Target = C.F.Grid->GetHandle();
  // Each row takes half a millisecond: the queue is looked at on rows 1, 21, 41, ...
  C.OnEachRow([&] {
    Clock.Now += 500;
    if (++RowsRead == 4) PostMessageW(GetFocus() ? GetFocus() : Target, WM_KEYDOWN, 'A', 0);
  });
  C.Count(L"elma");
  C.Finish();
  EXPECT_EQ(RowsRead, 21) << "the row of the look that saw the key is counted, no more";
  EXPECT_EQ(C.Panel()->GetFoundCells(), -1);
  EXPECT_EQ(C.Panel()->GetSearchInfoText(), L"");
  ASSERT_EQ(C.Panel()->Ended.size(), 1u);
  EXPECT_EQ(C.Panel()->Ended[0].FoundCells, -1);
  MSG Msg;
  EXPECT_TRUE(PeekMessageW(&Msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE)) << "the key stays for the editor";
}

// Quick rows read the clock seldom; a key still ends the count about a key check's time later.
TEST(DBGridSearchPanelControl, AKeyStopsACountOfQuickRowsSoonAfter) {
  TCountFixture C(OneHitRows(20000));
  TTestClock Clock;
  SetSearchResultSliceKv(1000000);
  Integer RowsRead = 0;
  HWND Target = C.F.Grid->GetHandle();
  C.OnEachRow([&] {
    Clock.Now += 1;
    if (++RowsRead == 100) PostMessageW(GetFocus() ? GetFocus() : Target, WM_KEYDOWN, 'A', 0);
  });
  C.Count(L"elma");
  C.Finish();
  // The queue is looked at once 10 ms of rows have passed: 10,000 rows, and a run of rows more.
  EXPECT_GT(RowsRead, 100);
  EXPECT_LE(RowsRead, 10300);
  EXPECT_EQ(C.Panel()->GetFoundCells(), -1);
  MSG Msg;
  EXPECT_TRUE(PeekMessageW(&Msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
}

// Each hand-over costs two thread switches: while nothing waits for this thread it goes on past
// its slice, up to five slices; a window to repaint ends it at its slice.
TEST(DBGridSearchPanelControl, AHandOverGoesOnPastItsSliceWhileNothingWaits) {
  TCountFixture C(OneHitRows(200));
  TTestClock Clock;
  SetSearchResultSliceKv(1000);
  Integer RowsRead = 0;
  C.OnEachRow([&] {
    Clock.Now += 100;
    ++RowsRead;
  });
  struct {
    bool Paint;
    Integer Rows;
  } const Cases[] = {{false, 50}, {true, 10}};
  C.F.Form.Form->Show();  // a hidden window has nothing to repaint
  for (const auto& Case : Cases) {
    C.Count(L"elma");
    MSG Msg;
    while (PeekMessageW(&Msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessageW(&Msg);
    if (Case.Paint) InvalidateRect(C.F.Grid->GetHandle(), nullptr, FALSE);
    RowsRead = 0;
    C.ServeOne();
    EXPECT_EQ(RowsRead, Case.Rows) << (Case.Paint ? "a paint waits" : "nothing waits");
    C.Count(L"");
  }
}

TEST(DBGridSearchPanelControl, RowsRemovedDuringACountAreNotRead) {
  TCountFixture C(OneHitRows(10));
  TTestClock Clock;
  SetSearchResultSliceKv(0);
  Integer RowsRead = 0;
  C.OnEachRow([&] { ++RowsRead; });
  C.Count(L"elma");
  C.ServeOne();
  C.ServeOne();
  C.Table->Last();
  for (Integer I = 0; I < 6; ++I) C.Table->Delete();
  ASSERT_EQ(C.Table->GetRecordCount(), 4);
  C.Finish();
  EXPECT_EQ(RowsRead, 4);
  EXPECT_EQ(C.Panel()->GetSearchInfoText(), L"4");
}

TEST(DBGridSearchPanelControl, ADataSetWithoutTheTableInterfaceShowsNoCount) {
  TPanelScope Scope;
  TDBGridKvFixture F;
  auto* Panel = static_cast<TLoggedSearchPanel*>(F.Grid->GetSearchPanelControl());
  for (Char Ch : String(L"Elma")) SendMessageW(Panel->GetFindEditor()->GetHandle(), WM_CHAR, WPARAM(Ch), 0);
  EXPECT_EQ(F.Grid->GetSearchPanel()->GetSearchingText(), L"Elma");
  EXPECT_EQ(Panel->GetSearchResultThread(), nullptr);
  EXPECT_EQ(Panel->GetFoundCells(), -1);
  EXPECT_EQ(Panel->GetSearchInfoText(), L"");
}

TEST(DBGridSearchPanelControl, FreeingTheGridDuringACountStopsIt) {
  TCountFixture C(OneHitRows(50));
  TTestClock Clock;
  SetSearchResultSliceKv(0);
  C.Count(L"elma");
  C.ServeOne();
  ASSERT_FALSE(C.Panel()->GetSearchResultThread()->GetFinished());
  delete C.F.Grid;
  EXPECT_FALSE(CheckSynchronize()) << "no hand-over of the freed count is left";
}

TEST(DBGridSearchPanelControl, TheBoxIsTheCountsWidthAndTwoZerosWide) {
  TCountFixture C(OneHitRows(12));
  TSearchPanelControlKv* P = C.Panel();
  EXPECT_EQ(P->CalcSearchInfoBoxWidth(), 0);
  C.Count(L"elma");
  C.Finish();
  TCanvas* Canvas = P->GetCanvas();
  Canvas->SetFont(P->GetFont());
  EXPECT_EQ(P->CalcSearchInfoBoxWidth(), Canvas->TextWidth(L"12") + 2 * Canvas->TextWidth(L"0"));
}

TEST(DBGridSearchPanelControl, WithTheEditorFocusedBothEndsAreTheLightBlendOfTheHighlight) {
  TCountFixture C(OneHitRows(1));
  C.F.Grid->SetColor(TColor(RGB(240, 250, 200)));
  C.F.Grid->GetSearchPanel()->SetEnabled(true);
  ctltest::ShowSettled(C.F.Form.Form);
  auto* P = C.Panel();
  TColor Internal, InternalFixed, Highlight = clNone;
  P->GetPaintColors(Internal, InternalFixed, Highlight);
  EXPECT_EQ(ColorToRGB(Internal), TColorRef(RGB(240, 250, 200)));
  EXPECT_NE(ColorToRGB(Internal), ColorToRGB(InternalFixed));
  EXPECT_EQ(Highlight, clNone);
  P->GetFindEditor()->SetFocus();
  ASSERT_TRUE(P->GetFindEditor()->Focused());
  TColor From, To;
  P->GetPaintColors(From, To, Highlight);
  EXPECT_EQ(Highlight, GetStyledSystemColor(clHighlight));
  const TColor Blend = BlendLightColor(Internal, Highlight, false);
  const TColor Nearest = TColor(GetNearestColor(P->GetCanvas()->GetHandle(), ColorToRGB(Blend)));
  EXPECT_EQ(From, Nearest);
  EXPECT_EQ(To, Nearest);
}

}  // namespace
