/*
 * Checks the grid's search panel from its settings object outward: which locate call a find
 * command produces, when the panel shows, which column is searched, when a search filter is
 * dropped and what is streamed. Settings are changed through the object that the grid's
 * GetSearchPanel returns, and the effect is read back from the grid, the panel control with its
 * find editor, or the dataset. A recorder attached to the grid captures locate calls, so commands
 * are judged by their arguments and not by a cell found. Steps within a test build on the state
 * left by the ones before, so their order matters.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>

#include "framework/controls/ControlsTestUtil.h"
#include "kvlib/dbgrid/DBGridKv.h"
#include "kvlib/foundation/toolctrls/DropDownParts.h"
#include "kvlib/memtable/MemTableKv.h"
#include "tests/kvlib/dbgrid/DBGridKvSearchPanelTestUtil.h"
#include "tests/kvlib/dbgrid/DBGridKvViewTestUtil.h"
#include "tests/kvlib/grids/GridsKvTestUtil.h"

using namespace dbgridtest;

namespace {

// The options expected from all four commands. A case lists only what comes on top of these in
// Extra, and the sum is compared for equality, so a surplus option fails a case just as a missing
// one does.
const TLocateTextOptionsKv CommandOptions{ltoCaseInsensitiveKv, ltoIgnoteCurrentPosKv, ltoStopOnEscapeKv,
                                          ltoRestartAfterLastHitKv, ltoStopKeyMessageKv};

// One row of the command test: the panel settings to make, the command to run, then the direction,
// matching and extra options expected in the recorded call.
struct TCommandCase {
  const char* Name;
  const wchar_t* Text;
  TDBGridSearchPanelScopeKv Scope;
  bool WholeWords, BeginsWith;
  // 0 FindNext, 1 FindPrev, 2 RestartFind, 3 TryFindText (with Text)
  Integer Command;
  TLocateTextDirectionKv Direction;
  TLocateTextMatchingKv Matching;
  TLocateTextOptionsKv Extra;
};

// The rows pin down where settings count and where they don't. Searching the entire grid adds
// ltoAllFieldsKv; FindNext passes whole words on, while FindPrev and RestartFind leave them out
// though the setting is on. An empty text turns the matching into ltmWholeKv, even with
// begins-with set, as the last row shows.
TEST(DBGridKvSearchPanel, EachCommandHandsItsTextOptionsAndDirectionToTheCenter) {
  const TCommandCase Cases[] = {
      {"next, empty text: whole cells", L"", gssEntireGridKv, false, false, 0, ltdDownKv, ltmWholeKv,
       TLocateTextOptionsKv{ltoAllFieldsKv}},
      {"next: any part, whole words", L"ay", gssCurrentColumnKv, true, false, 0, ltdDownKv, ltmAnyPartKv,
       TLocateTextOptionsKv{ltoWholeWordsKv}},
      {"previous never takes whole words", L"ay", gssEntireGridKv, true, false, 1, ltdUpKv, ltmAnyPartKv,
       TLocateTextOptionsKv{ltoAllFieldsKv}},
      {"restart: everywhere", L"ay", gssCurrentColumnKv, true, true, 2, ltdAllKv, ltmAnyPartKv, {}},
      {"try, begins-with", L"Ab", gssEntireGridKv, false, true, 3, ltdAllKv, ltmFromBegingKv,
       TLocateTextOptionsKv{ltoAllFieldsKv}},
      {"try, empty: whole cells", L"", gssCurrentColumnKv, true, true, 3, ltdAllKv, ltmWholeKv,
       TLocateTextOptionsKv{ltoWholeWordsKv}},
  };
  for (const TCommandCase& C : Cases) {
    // A new grid for each row, so that no text, scope or recorded call carries over from the row
    // before.
    TSearchGridFixture S;
    TLocateRecorder Recorder(S.Grid());
    TDBGridSearchPanelKv* P = S.Settings();
    P->SetSearchScope(C.Scope);
    P->SetWholeWords(C.WholeWords);
    P->SetCellBeginsWithMode(C.BeginsWith);
    // TryFindText gets its text as an argument, so the panel's own text stays unset here: the text
    // in the recorded call can then only come from that argument.
    if (C.Command != 3) P->SetSearchingText(C.Text);
    switch (C.Command) {
      case 0: P->FindNext(); break;
      case 1: P->FindPrev(); break;
      case 2: P->RestartFind(100); break;
      default: P->TryFindText(C.Text); break;
    }
    // Exactly one call: the recorder is attached before the setters run, so a setter that located
    // by itself would show up here as a second one. It has to be an ASSERT, because Calls[0] below
    // needs an element.
    ASSERT_EQ(Recorder.Calls.size(), 1u) << C.Name;
    const TLocateCall& Call = Recorder.Calls[0];
    EXPECT_EQ(Call.Text, C.Text) << C.Name;
    EXPECT_EQ(Call.Direction, C.Direction) << C.Name;
    EXPECT_EQ(Call.Matching, C.Matching) << C.Name;
    EXPECT_EQ(Call.TreeFindRange, lttInAllNodesKv) << C.Name;
    EXPECT_EQ(Call.Options, CommandOptions + C.Extra) << C.Name;
  }
}

// The recorder's Found is the answer the locate call gives. With the same text both times, only
// that flag can change the result of TryFindText.
TEST(DBGridKvSearchPanel, TryFindTextAnswersTheCentersVerdict) {
  TSearchGridFixture S;
  TLocateRecorder Recorder(S.Grid());
  EXPECT_FALSE(S.Settings()->TryFindText(L"x"));
  Recorder.Found = true;
  EXPECT_TRUE(S.Settings()->TryFindText(L"x"));
}

// Looks for the property name in the text of the whole streamed grid, so IsShortCutStored is
// checked together with its effect: nothing is written for the default, and Ctrl+G is.
TEST(DBGridKvSearchPanel, OnlyAShortCutOtherThanCtrlFIsWritten) {
  TSearchGridFixture S;
  EXPECT_FALSE(S.Settings()->IsShortCutStored());
  EXPECT_EQ(StreamText(S.Grid()).find(L"ShortCut"), String::npos);
  S.Settings()->SetShortCut(ShortCut('G', TShiftState{ssCtrl}));
  EXPECT_TRUE(S.Settings()->IsShortCutStored());
  EXPECT_NE(StreamText(S.Grid()).find(L"ShortCut"), String::npos);
}

// One panel taken through a chain of states. Enabled is the precondition throughout; on top of it
// either persistence or a text is enough to show the panel. The last two steps turn Enabled off
// and on with the text kept, so the panel returns without being persistent.
TEST(DBGridKvSearchPanel, VisibilityFollowsEnabledPersistenceAndTheText) {
  TSearchGridFixture S;
  TDBGridSearchPanelKv* P = S.Settings();
  EXPECT_FALSE(P->GetVisible());
  P->SetEnabled(true);
  EXPECT_TRUE(P->GetVisible()) << "enabled and persistent";
  P->SetPersistentShowing(false);
  EXPECT_FALSE(P->GetVisible()) << "no longer persistent, not active";
  P->SetSearchingText(L"Ab");
  EXPECT_TRUE(P->GetVisible()) << "a text shows it";
  P->SetEnabled(false);
  EXPECT_FALSE(P->GetVisible());
  P->SetEnabled(true);
  EXPECT_TRUE(P->GetVisible()) << "enabled with a text";
}

// A program without the grid extras keeps the base panel control, whose painting raises: shown
// for a text while disabled, its first paint put up the error box and the program stood still.
TEST(DBGridKvSearchPanel, ATextLeavesADisabledPanelHiddenInAShownGrid) {
  TDBGridKvFixture F;
  TDBGridSearchPanelKv* P = F.Grid->GetSearchPanel();
  ASSERT_FALSE(P->GetEnabled());
  F.Form->Show();
  ctltest::Pump();
  P->SetSearchingText(L"Ab");
  // The text is kept although the panel stays hidden; enabling the panel at the end of the test
  // relies on that.
  EXPECT_EQ(P->GetSearchingText(), L"Ab");
  ASSERT_FALSE(P->GetVisible());
  ASSERT_FALSE(F.Grid->GetSearchPanelControl()->GetVisible());
  // UpdateWindow paints at once instead of waiting for the message loop, so a paint that raises
  // does so inside this loop. The second round paints a grid that has already been painted once.
  for (int I = 0; I < 2; ++I) {
    F.Grid->Invalidate();
    UpdateWindow(F.Grid->GetHandle());
    ctltest::Pump();
  }
  P->SetEnabled(true);
  EXPECT_TRUE(P->GetVisible()) << "enabled later with the text";
}

// Persistence is taken away while the find editor has the focus, so activity alone keeps the panel
// up. Leaving the editor removes that last reason, since the text is empty, and the focus has to
// go back to the grid because the control that had it is hidden.
TEST(DBGridKvSearchPanel, ANonPersistentPanelStaysWhileActiveAndHidesWhenLeftEmpty) {
  TSearchGridFixture S;
  // The form has to be on screen before the editor is activated, as a window that isn't visible
  // can't take the keyboard focus.
  ctltest::ShowSettled(S.F.Form.Form);
  TDBGridSearchPanelKv* P = S.Settings();
  P->SetEnabled(true);
  S.Grid()->SetSearchPanelMode(true);
  P->ActivateEditor(true);
  ASSERT_TRUE(P->IsEditorActive()) << "the find editor has the focus";
  P->SetPersistentShowing(false);
  EXPECT_TRUE(P->GetVisible()) << "active: it stays";
  EXPECT_TRUE(S.Control()->GetVisible());
  P->ActivateEditor(false);
  EXPECT_FALSE(P->GetVisible()) << "left with an empty text";
  EXPECT_FALSE(S.Control()->GetVisible());
  EXPECT_TRUE(S.Grid()->Focused()) << "the grid has the focus back";
}

// Turned off from code while the grid searches, the panel takes the grid out of its search mode:
// the found cell paints its text again, not the search look over nothing.
TEST(DBGridKvSearchPanel, APanelTurnedOffFromCodeEndsTheGridsSearchMode) {
  // TurnOff runs against a panel that is active, holds a text and has a found column. The first
  // case removes the text and persistence before disabling, the second disables with both still in
  // place.
  struct TCase {
    const char* What;
    std::function<void(TDBGridSearchPanelKv*)> TurnOff;
  } Cases[] = {
      {"text, persistence and the panel off", [](TDBGridSearchPanelKv* P) {
         P->SetSearchingText(L"");
         P->SetPersistentShowing(false);
         P->SetEnabled(false);
       }},
      {"disabled with its text", [](TDBGridSearchPanelKv* P) { P->SetEnabled(false); }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TSearchGridFixture S;
    S.F.Grid->SetColor(clYellow);
    ctltest::ShowSettled(S.F.Form.Form);
    TDBGridSearchPanelKv* P = S.Settings();
    P->SetEnabled(true);
    S.Grid()->SetSearchPanelMode(true);
    P->ActivateEditor(true);
    ASSERT_TRUE(P->IsEditorActive());
    P->SetSearchingText(L"Ab");
    // Puts the found cell in the first data column, the one whose pixels are examined below.
    P->SetFoundColumnIndex(0);
    C.TurnOff(P);
    EXPECT_FALSE(S.Grid()->GetSearchPanelMode());
    EXPECT_FALSE(P->GetActive());
    EXPECT_FALSE(P->GetVisible());
    EXPECT_TRUE(S.Grid()->Focused()) << "the grid has the focus back";
    // The current cell (NAME of "Abc") shows its text: ink apart from the cell's background.
    gridtest::TGridBitmap Painted(S.Grid());
    const TRect R = S.Grid()->CellRect(S.Grid()->DataColToGridCol(0), S.Grid()->GetTopDataOffset());
    // The background is sampled near the top right corner of the cell, away from the short text at
    // its left, so the test needs no fixed colour to compare with.
    const COLORREF Background = Painted.At(R.Right - 3, R.Top + 3);
    // Counts pixels in the left part of the cell whose luminance is more than 60 away from the
    // background. The scan stays 2 pixels inside the edges to keep cell borders out of the count,
    // and more than 5 such pixels are taken as text.
    Integer Ink = 0;
    for (Integer Y = R.Top + 2; Y < R.Bottom - 2; ++Y)
      for (Integer X = R.Left + 2; X < R.Left + 30; ++X)
        if (std::abs(ColorLuminance(TColor(Painted.At(X, Y))) - ColorLuminance(TColor(Background))) > 60) ++Ink;
    EXPECT_GT(Ink, 5);
  }
}

// Under the current-column scope the searched column is fixed when the text goes from empty to
// non-empty. Here column 1 is fixed by "A", survives selecting column 0 and the change to "Ab",
// and is released by the empty text, after which the selection decides again.
TEST(DBGridKvSearchPanel, TheSearchingTextReachesTheEditorAndFixesTheColumnOfItsScope) {
  TSearchGridFixture S;
  TDBGridSearchPanelKv* P = S.Settings();
  P->SetSearchScope(gssCurrentColumnKv);
  S.Grid()->SetSelectedIndex(1);
  EXPECT_EQ(P->GetSearchingColumnIndex(), 1) << "none fixed: the selected column";
  P->SetSearchingText(L"A");
  EXPECT_EQ(S.Control()->GetFindEditor()->GetText(), L"A");
  S.Grid()->SetSelectedIndex(0);
  EXPECT_EQ(P->GetSearchingColumnIndex(), 1) << "fixed by the first character";
  P->SetSearchingText(L"Ab");
  EXPECT_EQ(P->GetSearchingColumnIndex(), 1);
  P->SetSearchingText(L"");
  EXPECT_EQ(P->GetSearchingColumnIndex(), 0) << "freed: the selected column again";
  EXPECT_TRUE(S.Control()->GetFindEditor()->GetIsEmptyState());
  // The control's own store while typing keeps the column as it is.
  P->SetSearchingTextInternal(L"X");
  EXPECT_EQ(P->GetSearchingText(), L"X");
  // SetSearchingTextInternal doesn't write to the editor. While the user types, the text comes
  // from there, so the editor still shows the empty text set before.
  EXPECT_EQ(S.Control()->GetFindEditor()->GetText(), L"");
}

// A find text far longer than any search (30,000 digits: the system's edit takes seconds over
// it) is cut to the find editor's length, in the settings and in the editor alike, at once.
TEST(DBGridKvSearchPanel, ALongSearchingTextIsCutToTheFindEditorsLength) {
  TSearchGridFixture S;
  // A steady clock, so that a change of the system time can't distort the measurement. Only the
  // first, public setter is timed, as it is the one that also fills the editor.
  const auto Start = std::chrono::steady_clock::now();
  S.Settings()->SetSearchingText(String(30000, L'7'));
  const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  EXPECT_EQ(S.Settings()->GetSearchingText(), String(size_t(SearchPanelMaxFindTextLength), L'7'));
  EXPECT_EQ(S.Control()->GetFindEditor()->GetText(), S.Settings()->GetSearchingText());
  EXPECT_LT(Seconds, 2.0);
  S.Settings()->SetSearchingTextInternal(String(30000, L'8'));
  EXPECT_EQ(Length(S.Settings()->GetSearchingText()), SearchPanelMaxFindTextLength);
}

// The search filter stays only where the user sees the panel that can clear it: a panel
// disabled, or hidden in the grid with its text cleared, shows every record again.
TEST(DBGridKvSearchPanel, APanelPutAwayDropsItsSearchFilter) {
  // PutAway runs on a panel whose filter is already applied. Dropped tells whether all records
  // must be back afterwards; if not, the filtered count must be unchanged.
  struct TCase {
    const char* What;
    std::function<void(TDBGridSearchPanelKv*)> PutAway;
    bool Dropped;
  } Cases[] = {
      {"disabled", [](TDBGridSearchPanelKv* P) { P->SetEnabled(false); }, true},
      {"disabled, text kept", [](TDBGridSearchPanelKv* P) {
         P->SetPersistentShowing(false);
         P->SetEnabled(false);
       }, true},
      {"text cleared, then no longer persistent", [](TDBGridSearchPanelKv* P) {
         P->SetSearchingText(L"");
         P->SetPersistentShowing(false);
       }, true},
      {"not persistent, hidden from code, then text cleared", [](TDBGridSearchPanelKv* P) {
         P->SetPersistentShowing(false);
         P->SetVisible(false);
         P->SetSearchingText(L"");
       }, true},
      {"hidden from code, text cleared: a persistent panel shows again", [](TDBGridSearchPanelKv* P) {
         P->SetVisible(false);
         P->SetSearchingText(L"");
       }, false},
      {"text cleared, panel still shown", [](TDBGridSearchPanelKv* P) { P->SetSearchingText(L""); }, false},
      {"hidden from code with its text", [](TDBGridSearchPanelKv* P) { P->SetVisible(false); }, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    // Declared first and so destroyed last: the factory scope is still in place while the form and
    // the grid on it are torn down.
    TGridSearchPanelFactoryScope Factory;
    TDBGridKvUnit Unit;
    ctltest::TFormHolder Form{600, 400};
    auto* Table = new TMemTableKv(Form.Form);
    Table->GetFieldDefs()->Add(L"ID", ftInteger);
    Table->GetFieldDefs()->Add(L"NAME", ftWideString, 40);
    Table->CreateDataSet();
    Table->DisableControls();
    const wchar_t* Words[] = {L"kalın kalem", L"ince kalem", L"Şeker", L"Prince", L"Ağaç"};
    Integer Hits = 0;
    for (Integer I = 1; I <= 2000; ++I) {
      // Steps through all five words in every five records: I = 1 to 5 gives 2, 4, 1, 3, 0. Words
      // 1 and 3, "ince kalem" and "Prince", contain "ince", which makes 800 hits in 2000 records.
      const Integer W = (I * 7) % 5;
      if (W == 1 || W == 3) ++Hits;
      Table->AppendRecord({I, String(Words[W]) + L" " + IntToStr(I)});
    }
    Table->EnableControls();
    auto* Grid = dbgridviewtest::NewBoundGrid(Form.Form, Table);
    Grid->SetBounds(0, 0, 500, 300);
    Grid->HandleNeeded();
    // Counts the records the dataset lets through by walking it from the start, so the number
    // reflects the filter itself and not what the grid has painted. It leaves the dataset at its
    // end.
    auto Shown = [&] {
      Integer N = 0;
      for (Table->First(); !Table->GetEof(); Table->Next()) ++N;
      return N;
    };
    TDBGridSearchPanelKv* P = Grid->GetSearchPanel();
    P->SetEnabled(true);
    P->SetFilterEnabled(true);
    P->SetSearchingText(L"ince");
    P->ApplySearchFilter();
    // Makes sure the filter really works before the panel is put away; without it, a case
    // expecting all 2000 records could pass with no filter ever applied.
    ASSERT_EQ(Shown(), Hits);
    C.PutAway(P);
    // Clearing the text doesn't filter anew by itself: with the panel still shown the count stays
    // at 800 although the text is empty. The event flag must agree with the count, being off
    // exactly where the filter was dropped.
    EXPECT_EQ(Shown(), C.Dropped ? 2000 : Hits);
    EXPECT_EQ(P->GetDataSetFilterEventNeeded(), !C.Dropped);
  }
}

TEST(DBGridKvSearchPanel, AFoundColumnBecomesTheSelectedOne) {
  TSearchGridFixture S;
  S.Grid()->SetSelectedIndex(0);
  S.Settings()->SetFoundColumnIndex(1);
  EXPECT_EQ(S.Settings()->GetFoundColumnIndex(), 1);
  EXPECT_EQ(S.Grid()->GetSelectedIndex(), 1);
  // With row select the column is only scrolled into view.
  S.Grid()->SetOptions(S.Grid()->GetOptions() + TDBGridOptions{dgRowSelect});
  // Column 1 is selected first so that the found column 0 is a different one. Under row select the
  // test asks only for the found index and makes no demand on the selected one.
  S.Grid()->SetSelectedIndex(1);
  S.Settings()->SetFoundColumnIndex(0);
  EXPECT_EQ(S.Settings()->GetFoundColumnIndex(), 0);
}

// The size the panel takes from the grid's height: zero while disabled, the control's automatic
// height once enabled at the grid top, and zero again when placed outside, even though it is still
// enabled.
TEST(DBGridKvSearchPanel, TheControlsHeightIsTakenAtTheGridTopOnly) {
  TSearchGridFixture S;
  TDBGridSearchPanelKv* P = S.Settings();
  EXPECT_EQ(P->InGridVertCaptureSize(), 0);
  P->SetEnabled(true);
  EXPECT_EQ(P->InGridVertCaptureSize(), S.Control()->CalcAutoHeight());
  P->SetLocation(splExternal);
  EXPECT_EQ(P->InGridVertCaptureSize(), 0);
}

// GetActive has two sources, chosen by the location. Outside the grid, SetActive must not switch
// the grid into search-panel mode; at the grid top, switching that mode on is enough to make the
// panel active.
TEST(DBGridKvSearchPanel, OutsideTheGridActivityIsTheSettingsOwnFlag) {
  TSearchGridFixture S;
  TDBGridSearchPanelKv* P = S.Settings();
  P->SetLocation(splExternal);
  P->SetActive(true);
  EXPECT_TRUE(P->GetActive());
  EXPECT_FALSE(S.Grid()->GetSearchPanelMode());
  P->SetActive(false);
  EXPECT_FALSE(P->GetActive());
  // At the grid top it is the grid's search-panel mode.
  P->SetLocation(splGridTopKv);
  S.Grid()->SetSearchPanelMode(true);
  EXPECT_TRUE(P->GetActive());
}

TEST(DBGridKvSearchPanel, SettingsAndTheMRUListStreamWithTheGrid) {
  // Lives outside the inner block, so the first grid is gone before the stream is read and the
  // values can only arrive through it.
  TMemoryStream Stream;
  {
    TSearchGridFixture S;
    TDBGridSearchPanelKv* P = S.Settings();
    P->SetCaseSensitive(true);
    P->SetLocation(splExternal);
    P->SetSearchScope(gssCurrentColumnKv);
    P->SetOptionsPopupMenuItems(TDBGridSearchPanelOptionMenuItemsKv{gsmuWholeWordsKv});
    P->SetFilterOnTyping(true);
    P->GetMRUList()->SetActive(true);
    Stream.WriteComponent(S.Grid());
  }
  // Writing leaves the position at the end of the stream; reading has to start from the beginning.
  Stream.SetPosition(0);
  TSearchGridFixture G;
  Stream.ReadComponent(G.Grid());
  TDBGridSearchPanelKv* P = G.Settings();
  EXPECT_TRUE(P->GetCaseSensitive());
  EXPECT_EQ(P->GetLocation(), splExternal);
  EXPECT_EQ(P->GetSearchScope(), gssCurrentColumnKv);
  EXPECT_EQ(P->GetOptionsPopupMenuItems(), TDBGridSearchPanelOptionMenuItemsKv{gsmuWholeWordsKv});
  EXPECT_TRUE(P->GetFilterOnTyping());
  EXPECT_TRUE(P->GetMRUList()->GetActive());
  // The loaded list setting must also reach the control: its button in the find editor is shown,
  // not just the flag restored in the settings.
  EXPECT_TRUE(G.Control()->GetFindEditor()->GetMRUEditButton()->GetVisible());
}

TEST(DBGridKvSearchPanel, TheDataSetFilterEventNeedIsStoredOnChange) {
  TSearchGridFixture S;
  S.Settings()->SetDataSetFilterEventNeeded(true);
  EXPECT_TRUE(S.Settings()->GetDataSetFilterEventNeeded());
  S.Settings()->SetDataSetFilterEventNeeded(false);
  EXPECT_FALSE(S.Settings()->GetDataSetFilterEventNeeded());
}

}  // namespace
