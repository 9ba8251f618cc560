// The data grid's editing actions: which standard edit action the grid takes, when it enables
// it, what it runs; the sort-marked list and the end of Ctrl-held sort marking.

#include <gtest/gtest.h>

#include <vector>

#include "framework/Clipbrd.h"
#include "framework/StdActns.h"
#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"

using namespace dbgridtest;

namespace {

// The clipboard and delete routines, recording what they were called with.
struct TRoutineRecorder {
  struct TCall {
    String Name;
    TCustomDBGridKv* Grid;
    bool WholeGrid;
  };
  // Static because the installed routines are plain functions with no recorder to reach. All
  // recorders therefore share one log, which the constructor empties, so only one should be alive
  // at a time.
  static inline std::vector<TCall> Calls;
  // Member initializers run before the constructor's body, so this holds the routines as they were
  // before it replaces them. The destructor relies on this order: 0 cut, 1 copy, 2 paste, 3
  // delete.
  TDBGridKvClipboardProc Saved[4]{CutDBGridKvToClipboardProc, CopyDBGridKvToClipboardProc,
                                  PasteDBGridKvFromClipboardProc, DeleteDBGridKvSelectionProc};
  // With Install false all four routines become null, which stands for a program that has not
  // installed them.
  explicit TRoutineRecorder(bool Install = true) {
    Calls.clear();
    CutDBGridKvToClipboardProc = Install ? &Cut : nullptr;
    CopyDBGridKvToClipboardProc = Install ? &Copy : nullptr;
    PasteDBGridKvFromClipboardProc = Install ? &Paste : nullptr;
    DeleteDBGridKvSelectionProc = Install ? &Delete : nullptr;
  }
  // Runs also when a failed ASSERT leaves the test early, so no later test inherits the recording
  // or null routines.
  ~TRoutineRecorder() {
    CutDBGridKvToClipboardProc = Saved[0];
    CopyDBGridKvToClipboardProc = Saved[1];
    PasteDBGridKvFromClipboardProc = Saved[2];
    DeleteDBGridKvSelectionProc = Saved[3];
  }
  static void Cut(TCustomDBGridKv* G, bool W) { Calls.push_back({L"cut", G, W}); }
  static void Copy(TCustomDBGridKv* G, bool W) { Calls.push_back({L"copy", G, W}); }
  static void Paste(TCustomDBGridKv* G, bool W) { Calls.push_back({L"paste", G, W}); }
  static void Delete(TCustomDBGridKv* G, bool W) { Calls.push_back({L"delete", G, W}); }
};

void PutTextOnClipboard() { Clipboard()->SetAsText(L"1\tElma"); }

// Leaves the clipboard with a picture and no text, the case in which a paste has nothing to take.
void PutBitmapOnClipboard() {
  BITMAPINFOHEADER Header{};
  Header.biSize = sizeof(Header);
  Header.biWidth = 1;
  Header.biHeight = 1;
  Header.biPlanes = 1;
  Header.biBitCount = 32;
  // A DIB on the clipboard is one block with the pixels straight after the header: here 40 bytes
  // of header and 4 for a single 32-bit pixel, 44 in all.
  struct {
    BITMAPINFOHEADER H;
    DWORD Pixel;
  } Dib{Header, 0};
  Clipboard()->Open();
  // Drops any text an earlier case left, which would otherwise still allow a paste.
  Clipboard()->Clear();
  Clipboard()->SetBuffer(CF_DIB, &Dib, Integer(sizeof(Dib)));
  Clipboard()->Close();
}

// The grid focused on a shown form, every edit command allowed, every selection kind allowed.
struct TActionFixture : TDBGridKvFixture {
  TActionList* List = new TActionList(Form.Form);
  // The grid can take the focus only once its form is shown, hence Show before SetFocus; the pump
  // then lets the messages both have posted arrive before a test begins.
  TActionFixture() {
    Grid->SetOptions(Grid->GetOptions() << dgMultiSelect);
    Grid->SetAllowedSelections({gstRecordBookmarks, gstRectangle, gstColumns, gstAll});
    Grid->SetAllowedOperations({alopInsertKv, alopUpdateKv, alopDeleteKv, alopAppendKv});
    Grid->SetEditActions({geaCutKv, geaCopyKv, geaPasteKv, geaDeleteKv, geaSelectAllKv});
    Form->Show();
    Grid->SetFocus();
    ctltest::Pump();
  }
  // This body runs before the base fixture is destroyed, so the hint is cancelled while the form
  // and grid still exist.
  ~TActionFixture() { Application->CancelHint(); }
  template <class T>
  T* Make() {
    // The form is the action's owner, so tests keep the bare pointer and do not delete it.
    T* A = new T(Form.Form);
    A->SetActionList(List);
    return A;
  }
};

}  // namespace

TEST(DBGridKvActions, WithNoEditActionsEveryEditActionIsDeclinedAndItsEnablingLeftAlone) {
  TActionFixture F;
  ASSERT_TRUE(F.Grid->Focused());
  TRoutineRecorder Recorder;
  F.Grid->SetEditActions({});
  for (TEditAction* A : std::vector<TEditAction*>{F.Make<TEditCopy>(), F.Make<TEditPaste>(), F.Make<TEditCut>(),
                                                  F.Make<TEditSelectAll>(), F.Make<TEditDelete>()}) {
    // Both starting values are tried: with one alone, a grid that wrote that same value would go
    // unnoticed.
    A->SetEnabled(false);
    EXPECT_FALSE(F.Grid->UpdateAction(A)) << A->ClassName();
    EXPECT_FALSE(A->GetEnabled());
    A->SetEnabled(true);
    EXPECT_FALSE(F.Grid->UpdateAction(A));
    EXPECT_TRUE(A->GetEnabled());
    EXPECT_FALSE(F.Grid->ExecuteAction(A));
  }
  EXPECT_TRUE(TRoutineRecorder::Calls.empty());
}

// The fixture has the focus and every edit command allowed, so the action's class is the only
// ground left for declining.
TEST(DBGridKvActions, AnActionOfAnotherKindIsDeclined) {
  TActionFixture F;
  TAction* Other = F.Make<TAction>();
  EXPECT_FALSE(F.Grid->UpdateAction(Other));
  EXPECT_FALSE(F.Grid->ExecuteAction(Other));
}

TEST(DBGridKvActions, EachCommandRunsItsRoutineWithTheGridAndNotTheWholeGrid) {
  TActionFixture F;
  ASSERT_TRUE(F.Grid->Focused());
  TRoutineRecorder Recorder;
  // Paste is among the cases and is refused without text or the grid's own format on the
  // clipboard.
  PutTextOnClipboard();
  F.Grid->GetSelection()->SetSelectionType(gstAll);
  struct TCase {
    TEditAction* Action;
    const wchar_t* Routine;
  } Cases[] = {{F.Make<TEditCopy>(), L"copy"}, {F.Make<TEditPaste>(), L"paste"}, {F.Make<TEditCut>(), L"cut"},
               {F.Make<TEditDelete>(), L"delete"}};
  for (const TCase& C : Cases) {
    // Emptied for each case, so the count of 1 below belongs to this action alone.
    TRoutineRecorder::Calls.clear();
    // Set again for each case, so every command, delete above all, starts with something selected
    // whatever the one before did to the selection.
    F.Grid->GetSelection()->SetSelectionType(gstAll);
    EXPECT_TRUE(F.Grid->ExecuteAction(C.Action)) << C.Routine;
    ASSERT_EQ(TRoutineRecorder::Calls.size(), 1u) << C.Routine;
    EXPECT_EQ(TRoutineRecorder::Calls[0].Name, C.Routine);
    EXPECT_EQ(TRoutineRecorder::Calls[0].Grid, F.Grid);
    EXPECT_FALSE(TRoutineRecorder::Calls[0].WholeGrid);
  }
  // The cases above leave the selection at gstAll; starting from gstNon shows that the action
  // itself selects everything.
  F.Grid->GetSelection()->SetSelectionType(gstNon);
  EXPECT_TRUE(F.Grid->ExecuteAction(F.Make<TEditSelectAll>()));
  EXPECT_EQ(F.Grid->GetSelection()->GetSelectionType(), gstAll);
}

TEST(DBGridKvActions, TheApplicationOffersAnUnhandledActionToTheFocusedGrid) {
  TActionFixture F;
  ASSERT_TRUE(F.Grid->Focused());
  TRoutineRecorder Recorder;
  TEditCopy* Copy = F.Make<TEditCopy>();
  // Starts disabled, so finding it enabled after Update proves that the call reached the grid,
  // though the test never calls the grid directly.
  Copy->SetEnabled(false);
  EXPECT_TRUE(Copy->Update());
  EXPECT_TRUE(Copy->GetEnabled());
  EXPECT_TRUE(Copy->Execute());
  ASSERT_EQ(TRoutineRecorder::Calls.size(), 1u);
  EXPECT_EQ(TRoutineRecorder::Calls[0].Name, L"copy");
}

TEST(DBGridKvActions, ACommandWhoseRoutineIsNotInstalledIsDisabledAndDeclined) {
  TActionFixture F;
  ASSERT_TRUE(F.Grid->Focused());
  TRoutineRecorder Recorder(false);
  TEditCopy* Copy = F.Make<TEditCopy>();
  // True here means that the grid claims the action, not that the command is available: it claims
  // the copy and disables it. Executing it is declined outright.
  EXPECT_TRUE(F.Grid->UpdateAction(Copy));
  EXPECT_FALSE(Copy->GetEnabled());
  EXPECT_FALSE(F.Grid->ExecuteAction(Copy));
}

TEST(DBGridKvActions, WithoutTheFocusTheGridDeclinesEditActions) {
  // The plain fixture, unlike TActionFixture, does not focus the grid. Copy is allowed and its
  // routine installed, so the missing focus is what decides.
  TDBGridKvFixture F;
  TRoutineRecorder Recorder;
  F.Grid->SetEditActions({geaCopyKv});
  // Declared after F, so it is destroyed before the form it was given.
  TEditCopy Copy(F.Form.Form);
  EXPECT_FALSE(F.Grid->UpdateAction(&Copy));
  EXPECT_FALSE(F.Grid->ExecuteAction(&Copy));
  EXPECT_TRUE(TRoutineRecorder::Calls.empty());
}

// Selections of whole records (bookmarks, all) need the delete right, while rectangles and columns
// need the update right, since only cell values are emptied. With nothing selected, both rights
// together are not enough.
TEST(DBGridKvActions, DeleteFollowsTheSelectionKindAndTheAllowedOperations) {
  TActionFixture F;
  struct TCase {
    TDBGridKvSelectionType Kind;
    TDBGridKvAllowedOperations Allowed;
    bool Enabled;
  } Cases[] = {
      {gstNon, {alopDeleteKv, alopUpdateKv}, false},
      {gstRecordBookmarks, {alopDeleteKv}, true},
      {gstRecordBookmarks, {alopUpdateKv}, false},
      {gstAll, {alopDeleteKv}, true},
      {gstAll, {alopUpdateKv}, false},
      {gstRectangle, {alopUpdateKv}, true},
      {gstRectangle, {alopDeleteKv}, false},
      {gstColumns, {alopUpdateKv}, true},
      {gstColumns, {alopDeleteKv}, false},
  };
  for (const TCase& C : Cases) {
    F.Grid->SetAllowedOperations(C.Allowed);
    F.Grid->GetSelection()->SetSelectionType(C.Kind);
    // This kind also needs a row in the list, not just the selection type.
    if (C.Kind == gstRecordBookmarks) F.Grid->GetSelectedRows()->SetCurrentRowSelected(true);
    EXPECT_EQ(F.Grid->CheckDeleteAction(), C.Enabled) << Integer(C.Kind);
    F.Grid->GetSelection()->Clear();
  }
  // Not on a read-only grid, nor on a dataset that cannot be modified.
  F.Grid->SetAllowedOperations({alopDeleteKv});
  // The table above has this same pair, gstAll with alopDeleteKv, as enabled, so a refusal below
  // comes from the read-only setting.
  F.Grid->GetSelection()->SetSelectionType(gstAll);
  F.Grid->SetReadOnly(true);
  EXPECT_FALSE(F.Grid->CheckDeleteAction());
  // Lifted before the dataset is made read-only, so each barrier is tested alone.
  F.Grid->SetReadOnly(false);
  F.DS->SetReadOnly(true);
  EXPECT_FALSE(F.Grid->CheckDeleteAction());
}

TEST(DBGridKvActions, PasteNeedsTextOrTheInterchangeFormatAndOutsideAnInsertTheUpdateRight) {
  TActionFixture F;
  struct TCase {
    bool Text;
    bool Inserting;
    bool UpdateAllowed;
    bool Enabled;
  } Cases[] = {
      {false, false, true, false},  // only a bitmap on the clipboard
      {true, false, true, true},
      {true, false, false, false},
      {true, true, false, true},
  };
  for (const TCase& C : Cases) {
    if (C.Text)
      PutTextOnClipboard();
    else
      PutBitmapOnClipboard();
    // Both sets keep the insert right, so only the update right differs. The last case shows that
    // a record being inserted takes a paste without it.
    F.Grid->SetAllowedOperations(C.UpdateAllowed ? TDBGridKvAllowedOperations{alopUpdateKv, alopInsertKv}
                                                 : TDBGridKvAllowedOperations{alopInsertKv});
    if (C.Inserting) F.DS->Insert();
    EXPECT_EQ(F.Grid->CheckPasteAction(), C.Enabled) << C.Text << C.Inserting << C.UpdateAllowed;
    // Cancelling drops the new record and leaves insert state, so the next case starts from
    // browsing.
    if (C.Inserting) F.DS->Cancel();
  }
  // The interchange format alone is enough.
  Clipboard()->Open();
  // The last case left text on the clipboard; it must go, or the text alone would allow the paste.
  Clipboard()->Clear();
  // One byte is enough because the check asks whether the format is present, not whether its
  // content can be read.
  Clipboard()->SetBuffer(DBGridKvInterchangeFormat(), "x", 1);
  Clipboard()->Close();
  F.Grid->SetAllowedOperations({alopUpdateKv});
  EXPECT_TRUE(F.Grid->CheckPasteAction());
}

TEST(DBGridKvActions, UpdateEnablesByTheCheck) {
  TActionFixture F;
  ASSERT_TRUE(F.Grid->Focused());
  TRoutineRecorder Recorder;
  PutBitmapOnClipboard();
  TEditPaste* Paste = F.Make<TEditPaste>();
  // The action is claimed in both states; only its enabling follows the clipboard, so the same
  // action turns on once text replaces the bitmap.
  EXPECT_TRUE(F.Grid->UpdateAction(Paste));
  EXPECT_FALSE(Paste->GetEnabled());
  PutTextOnClipboard();
  EXPECT_TRUE(F.Grid->UpdateAction(Paste));
  EXPECT_TRUE(Paste->GetEnabled());
  TEditDelete* Delete = F.Make<TEditDelete>();
  EXPECT_TRUE(F.Grid->UpdateAction(Delete));
  EXPECT_FALSE(Delete->GetEnabled());  // nothing selected
}

// ---- Sort marking -------------------------------------------------------------------------------------

// The list is the marked titles in the order of their indexes, numbered again 1..n: a place no
// title claims leaves no gap, and an index without a marker sorts nothing and is dropped.
TEST(DBGridKvActions, SortMarkedListHoldsTheMarkedTitlesInTheOrderOfTheirIndexes) {
  TDBGridKvFixture F;
  F.Customize({L"ID", L"NAME", L"PRICE"});
  F.Columns()->BeginUpdate();
  // Column 2 has index 1, column 0 index 3, and column 1 index 2 but no marker. Dropping column 1
  // leaves 1 and 3, which are renumbered to 1 and 2, while column 1 falls back to 0.
  F.Column(2)->GetTitle()->SetSortMarker(smUpKv);
  F.Column(2)->GetTitle()->SetSortIndex(1);
  F.Column(0)->GetTitle()->SetSortMarker(smDownKv);
  F.Column(0)->GetTitle()->SetSortIndex(3);
  F.Column(1)->GetTitle()->SetSortIndex(2);
  F.Columns()->EndUpdate();
  F.Grid->SetSortMarkedColumns();
  TColumnsKvList* Marked = F.Grid->GetSortMarkedColumns();
  ASSERT_EQ(Marked->Count(), 2);
  // The list hands out IColumnKv pointers, so the column is converted to that type before the two
  // are compared.
  EXPECT_EQ(Marked->GetColumn(0), static_cast<IColumnKv*>(F.Column(2)));
  EXPECT_EQ(Marked->GetColumn(1), static_cast<IColumnKv*>(F.Column(0)));
  EXPECT_EQ(F.Column(2)->GetTitle()->GetSortIndex(), 1);
  EXPECT_EQ(F.Column(0)->GetTitle()->GetSortIndex(), 2);
  EXPECT_EQ(F.Column(1)->GetTitle()->GetSortIndex(), 0);
}

TEST(DBGridKvActions, ClearSortMarkersTakesEveryMarkerAway) {
  TDBGridKvFixture F;
  F.Column(0)->GetTitle()->SetSortMarker(smUpKv);
  F.Grid->ClearSortMarkers();
  // Checks every column, not just the marked one, and the index as well as the marker.
  for (Integer I = 0; I < F.Columns()->GetCount(); ++I) {
    EXPECT_EQ(F.Column(I)->GetTitle()->GetSortMarker(), smNoneKv);
    EXPECT_EQ(F.Column(I)->GetTitle()->GetSortIndex(), 0);
  }
}

TEST(DBGridKvActions, CtrlHeldTitleClickSortsOnceWhenCtrlGoesUp) {
  TActionFixture F;
  F.Grid->SetOptionsKv(F.Grid->GetOptionsKv() << dghAutoSortMarking << dghMultiSortMarking);
  F.Column(1)->GetTitle()->SetTitleButton(true);
  Integer Applied = 0;
  F.Grid->SetOnSortMarkingChanged(TNotifyEvent([&](TObject*) { ++Applied; }));
  // Row 0 holds the titles. The data column is translated to a grid column first, as the two
  // numberings may differ.
  TRect R = F.Grid->CellRect(F.Grid->DataColToGridCol(1), 0, false);
  const HWND H = F.Grid->GetHandle();
  // Ctrl is held through both messages; the second lacks MK_LBUTTON because the button is already
  // up by then.
  F.Grid->Perform(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(R.Left + 5, R.Top + 3));
  F.Grid->Perform(WM_LBUTTONUP, MK_CONTROL, MAKELPARAM(R.Left + 5, R.Top + 3));
  // The click has already set the marker, but the notice waits, so several titles can be marked
  // before one sort.
  EXPECT_EQ(Applied, 0);
  EXPECT_NE(F.Column(1)->GetTitle()->GetSortMarker(), smNoneKv);
  ::SendMessageW(H, WM_KEYUP, VK_SHIFT, 0);
  // Releasing Shift does not end the marking; only Ctrl going up does.
  EXPECT_EQ(Applied, 0);
  ::SendMessageW(H, WM_KEYUP, VK_CONTROL, 0);
  EXPECT_EQ(Applied, 1);
  ::SendMessageW(H, WM_KEYUP, VK_CONTROL, 0);
  // The first release used up the pending change, so a second one has nothing to report.
  EXPECT_EQ(Applied, 1);
}
