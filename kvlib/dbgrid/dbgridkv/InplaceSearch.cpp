/*
 * Runs the search typed directly into the grid and draws the highlights of found text. Each call
 * of StartInplaceSearch appends to the text collected so far, locates it from the current column,
 * and keeps the longer text only if it was found. A timer, restarted on each call, ends the search
 * through StopInplaceSearch, which also clears the text. The highlight methods keep a list of
 * parameter objects and draw the matches of each one that covers the column.
 */
#include "kvlib/dbgrid/dbgridkv/InplaceSearch.h"

#include <algorithm>

#include "framework/ExtCtrls.h"
#include "kvlib/dbgrid/SearchPanelsKv.h"
#include "kvlib/dbgrid/dbgridkv/Center.h"
#include "kvlib/dbgrid/dbgridkv/Columns.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/GroupingLevels.h"
#include "kvlib/dbgrid/dbgridkv/Params.h"
#include "kvlib/foundation/KvLibCore.h"
#include "kvlib/foundation/MemTableIntfKv.h"
#include "kvlib/foundation/TextCaseKv.h"
#include "kvlib/foundation/ToolCtrlsKv.h"

// ---- Text location ------------------------------------------------------------------------------------

bool TCustomDBGridKv::LocateText(TCustomDBGridKv* AGrid, const String& FieldName, const String& Text,
                                 TLocateTextOptionsKv Options, TLocateTextDirectionKv Direction,
                                 TLocateTextMatchingKv Matching, TLocateTextTreeFindRangeKv TreeFindRange,
                                 Cardinal TimeOut, const TCheckColumnValueAcceptEventKv& CheckValueEvent) {
  // The search itself is done by the center; without one nothing can be found.
  if (!FCenter) return false;
  const bool Found = FCenter->LocateText(AGrid, FieldName, Text, Options, Direction, Matching, TreeFindRange,
                                         TimeOut, CheckValueEvent);
  // Grouped, the current row is the group tree's: it goes to the record found, its groups opened.
  if (Found && FDataGrouping && FDataGrouping->IsGroupingWorks())
    SelectGroupNodeForViewRow(FIntMemTable->GetInstantReadCurRow(), true);
  return Found;
}

// ---- In-place search ------------------------------------------------------------------------------------

void TCustomDBGridKv::StartInplaceSearch(const String& Text, Integer TimeOut, TLocateTextDirectionKv Direction) {
  // On an inactive link the call changes nothing, not even the search state.
  if (!GetDataLink()->GetActive()) return;
  const String OldText = FInplaceSearchText;
  // The new characters extend the running search: "ab" typed earlier plus "c" looks for "abc".
  // OldText is kept for the case that this fails.
  String SearchText = OldText + Text;
  bool Found = false;
  if (!SearchText.empty()) {
    LockPaint();
    // The moves of the search step do not end the search they belong to.
    const bool WasInProcess = FInplaceSearchingInProcess;
    FInplaceSearchingInProcess = true;
    // The destructor undoes the lock and the flag however the block is left, an exception
    // included. It puts back the earlier flag value rather than false, so a nested call does not
    // end the outer one's protection.
    struct TUnlock {
      TCustomDBGridKv* Grid;
      bool InProcess;
      ~TUnlock() {
        Grid->FInplaceSearchingInProcess = InProcess;
        Grid->UnlockPaint();
      }
    } Unlock{this, WasInProcess};
    TColumnKv* Column = nullptr;
    // With row selection there is no single current cell, so the first visible column is used.
    // Column may stay null, which the code below allows for.
    if (FOptions.Contains(dgRowSelect)) {
      if (FVisibleColumns && FVisibleColumns->Count() > 0) Column = dynamic_cast<TColumnKv*>(FVisibleColumns->GetColumn(0));
    } else {
      const Integer Index = GetSelectedIndex();
      if (Index >= 0 && Index < GetColumns()->GetCount()) Column = GetColumns()->GetColumn(Index);
    }
    TLocateTextOptionsKv Options{ltoMatchFormatKv, ltoStopOnEscapeKv};
    // A number may be compared in its edit form.
    if (Column && dynamic_cast<TNumericField*>(Column->GetField()) && FCenter &&
        FCenter->GetPreferEditFormatForNumberFields())
      Options = TLocateTextOptionsKv{ltoStopOnEscapeKv};
    if (Column && Column->GetCaseInsensitiveTextSearch()) Options << ltoCaseInsensitiveKv;
    Found = LocateText(this, String(), SearchText, Options, Direction, ltmFromBegingKv, lttInAllNodesKv, 0, nullptr);
    if (Found) {
      // The typed prefix takes the case and form of the value found: the run found without case
      // (TextCaseKv), which may be longer or shorter (ß for ss).
      if (Column) {
        // The text is read in the same form that was compared, display or edit, or the run's
        // length would not fit it.
        const String CellText = Options.Contains(ltoMatchFormatKv) ? Column->DisplayText() : Column->EditText();
        // Without case folding the run is as long as the typed text. With it, typing "strass" on a
        // cell "Straße" gives a run of 5 and the search text becomes "Straß".
        size_t Run = SearchText.size();
        if (Options.Contains(ltoCaseInsensitiveKv)) TTextPartKv(SearchText).Search(CellText.data(), CellText.size(), 1, &Run);
        SearchText = Copy(CellText, 1, Integer(Run));
      }
      if (IsMemTableDataSet()) {
        // The paint lock kept the current row where it was: it follows the record found first.
        UpdateActive();
        // Puts the record found near the middle: row 40 with 20 visible rows gives top row 30.
        // Near the start, row 5 would give -5, so the fixed row count is the lower limit.
        SetTopRow(std::max(GetRow() - GetVisibleRowCount() / 2, GetFixedRowCount()));
      }
    }
  }
  // From here on the steps run for an empty or unfound text too, so the grid enters search mode
  // either way.
  HideEditor();
  FInplaceSearching = true;
  // A character that leads to no match is dropped, and the search goes on with the text that last
  // matched.
  FInplaceSearchText = Found ? SearchText : OldText;
  Invalidate();
  // Must be set before the timer starts, which reads it.
  FInplaceSearchTimeOut = TimeOut;
  StartInplaceSearchTimer();
}

void TCustomDBGridKv::StopInplaceSearch() {
  // Makes repeated calls harmless and keeps the editor from being reopened when no search was
  // running.
  if (!FInplaceSearching) return;
  StopInplaceSearchTimer();
  FInplaceSearching = false;
  FInplaceSearchText = String();
  Invalidate();
  // The editor hidden by the search returns only after the search flag is cleared.
  if (FOptions.Contains(dgAlwaysShowEditor) && CanReshowEditor()) ShowEditor();
}

void TCustomDBGridKv::StartInplaceSearchTimer() {
  // Stopping first restarts the full interval on each typed character. It comes before the range
  // test, so a negative time-out also ends a timer left from an earlier call.
  StopInplaceSearchTimer();
  if (FInplaceSearchTimeOut < 0) return;
  TTimer* Timer = GetInplaceSearchTimer();
  // A time-out of 0 becomes the shortest interval, 1.
  Timer->SetInterval(Cardinal(FInplaceSearchTimeOut == 0 ? 1 : FInplaceSearchTimeOut));
  Timer->SetEnabled(true);
  FInplaceSearchTimerActive = true;
}

void TCustomDBGridKv::StopInplaceSearchTimer() {
  // Uses the field and not the getter, and tests it, since no timer may exist yet.
  if (FInplaceSearchTimerActive && FInplaceSearchTimer) FInplaceSearchTimer->SetEnabled(false);
  FInplaceSearchTimerActive = false;
}

// The first tick ends the search, and StopInplaceSearch disables the timer, so it does not repeat.
void TCustomDBGridKv::InplaceSearchTimerTimer(TObject*) { StopInplaceSearch(); }

// ---- The search panel's state ---------------------------------------------------------------------------

bool TCustomDBGridKv::IsSearchingState() { return FSearchPanel && FSearchPanel->GetActive(); }

// Empty when the grid has no search panel.
String TCustomDBGridKv::GetSearchingText() { return FSearchPanel ? FSearchPanel->GetSearchingText() : String(); }

void TCustomDBGridKv::UpdateLanguageVars() {
  if (TSearchPanelControlKv* Control = FSearchPanelControl) Control->UpdateLanguageVars();
}

// ---- Text highlights -----------------------------------------------------------------------------------

void TCustomDBGridKv::AddHighlightTextParams(TGridHighlightTextParamsKv* Params) {
  // Null and objects already listed are ignored, so one object is not drawn twice.
  if (!Params || FHighlightTextParamsList->IndexOf(Params) >= 0) return;
  FHighlightTextParamsList->Add(Params);
  Invalidate();
}

void TCustomDBGridKv::RemoveHighlightTextParams(TGridHighlightTextParamsKv* Params) {
  // A negative result means the object was not in the list, and then no repaint is needed.
  if (FHighlightTextParamsList->Remove(Params) >= 0) Invalidate();
}

void TCustomDBGridKv::HighlightCellText(TCanvas* ACanvas, TColumnKv* Column, TColor Color, const String& Text,
                                        Integer XMargin, Integer YMargin, const TRect& ARect) {
  DrawHighlightTexts(ACanvas, Column, ARect, XMargin, YMargin, Text, Color);
}

void TCustomDBGridKv::DrawHighlightTexts(TCanvas* ACanvas, TColumnKv* Column, const TRect& ARect, Integer XMargin,
                                         Integer YMargin, const String& Text, TColor Color) {
  if (!Column || !FHighlightTextParamsList) return;
  for (Integer I = 0; I < FHighlightTextParamsList->GetCount(); ++I) {
    auto* Params = static_cast<TGridHighlightTextParamsKv*>(FHighlightTextParamsList->GetItems(I));
    TColumnsKvList* Columns = Params->GetColumnsList();
    // An object takes part only if its column list holds this column and it has a text to look
    // for.
    if (!Columns || Columns->IndexOf(Column) < 0 || Params->GetText().empty()) continue;
    Integer OutOfView = 0;
    // The text to find comes from each object, but case, whole words and the match at the cell's
    // beginning are the search panel's settings for all of them. The alignment, layout and
    // wrapping are the column's, so the marks fall where the text was written.
    DrawTextSearchHighlights(ACanvas, ARect, XMargin, YMargin, Text, Integer(Column->GetAlignment()),
                             Column->GetLayout() == tlCenter, Column->GetWordWrap(), 0, 0, 0, 0, Params->GetText(),
                             !FSearchPanel->GetCaseSensitive(), FSearchPanel->GetWholeWords(),
                             FSearchPanel->GetCellBeginsWithMode(), Color, 0, 0, OutOfView);
  }
}
