// The axis grid's editing permissions, focus, timer, hints, click guard and cancel mode, and
// the bar's edit buttons: the strip, its dispatch and the drop-down form call parameters.

#include <gtest/gtest.h>

#include "framework/StdCtrls.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisGridInteraction.h"
#include "kvlib/axisgrid/dbaxisgrids/EditButtons.h"
#include "kvlib/editors/dbctrls/EditButtonsBoxKv.h"
#include "tests/kvlib/axisgrid/AxisGridTestUtil.h"

using namespace axisgridtest;

namespace {

// Removes the queued click guards of the grid, so that a test leaves the queue as it found it.
void DrainClickGuards(TCustomDBAxisGridKv* Grid) {
  // The messages are removed one by one and not dispatched, so no handler runs. The range names
  // WM_USER alone, which leaves painting, input and other messages of the grid in the queue.
  MSG M;
  while (PeekMessageW(&M, Grid->GetHandle(), WM_USER, WM_USER, PM_REMOVE)) {
  }
}

// An in-cell control that counts the presses it was told to cancel.
class TCancelCountingControl : public TObject, public IInCellControlKv {
 public:
  // The mouse and drawing methods are empty because the interface requires them. Only
  // InCellCancelPress does something, so Cancels counts the calls it gets and nothing else.
  bool InCellMouseDownShowsEditor() override { return false; }
  void InCellCancelPress(TInCellPlaceBoxKv*) override { ++Cancels; }
  void InCellDraw(TCanvas*, const TGridCoord&, const TGridCoord&, TAxisBarKv*, const TRect&, TAxisColCellParamsKv*,
                  TInCellPlaceBoxKv*) override {}
  void InCellMouseDown(const TGridCoord&, const TPoint&, TMouseButton, TShiftState, TInCellPlaceBoxKv*) override {}
  void InCellMouseUp(const TGridCoord&, const TPoint&, TMouseButton, TShiftState, TInCellPlaceBoxKv*) override {}
  void InCellMouseMove(const TGridCoord&, const TPoint&, TShiftState, TInCellPlaceBoxKv*) override {}
  Integer Cancels = 0;
};

// The using declarations make DropDownFormClosed and SetVarValue callable from the tests, which
// can then play the part of a closing form without opening one.
class TOpenCallParamsKv : public TAxisBarDropDownFormCallParamsKv {
 public:
  using TAxisBarDropDownFormCallParamsKv::TAxisBarDropDownFormCallParamsKv;
  using TAxisBarDropDownFormCallParamsKv::DropDownFormClosed;
  using TAxisBarDropDownFormCallParamsKv::SetVarValue;
};

// The permission methods answer for the current column, so a test selects the bar before asking.
// Column and bar indexes are the same number here.
TAxisBarKv* SelectBar(TAxisGridFixture& F, Integer Index) {
  F.Grid->SetCol(Index);
  return F.Bar(Index);
}

}  // namespace

// ---- Permissions ---------------------------------------------------------------------------------

TEST(AxisGridPermissions, ModifyCellEntersEditModeOnlyWhenAllowed) {
  struct TCase {
    const char* Name;
    bool GridReadOnly, BarReadOnly, TextEditing;
    bool Expected;
  } Cases[] = {
      {"writable", false, false, true, true},
      {"read-only grid", true, false, true, false},
      {"read-only bar", false, true, true, false},
      {"no text editing", false, false, false, false},
  };
  for (const TCase& C : Cases) {
    // A new fixture for each row, because a positive answer has a lasting effect: it leaves the
    // dataset in edit mode, which would spoil the state check of the next row.
    TAxisGridFixture F;
    F.Grid->SetReadOnly(C.GridReadOnly);
    TAxisBarKv* Bar = SelectBar(F, 1);
    Bar->SetReadOnly(C.BarReadOnly);
    Bar->SetTextEditing(C.TextEditing);
    // This call is both the question and the action. On success it has put the dataset into dsEdit
    // and marked the link as modified; on refusal both stay as they were. The two checks after it
    // rely on this order.
    EXPECT_EQ(F.Grid->CanEditModifyCell(), C.Expected) << C.Name;
    EXPECT_EQ(F.DS->GetState(), C.Expected ? dsEdit : dsBrowse) << C.Name;
    EXPECT_EQ(F.Grid->GetDataLink()->GetModified(), C.Expected) << C.Name;
  }
}

TEST(AxisGridPermissions, NoFieldOrInactiveLinkAnswersFalseWithoutRaising) {
  TAxisGridFixture F;
  SelectBar(F, 1);
  // Asked once while the dataset is open, so that the refusals after Close can be put down to the
  // closed dataset and not to the chosen column.
  EXPECT_TRUE(F.Grid->CanEditAcceptKey(L'a'));
  F.DS->Close();
  EXPECT_FALSE(F.Grid->CanEditAcceptKey(L'a'));
  EXPECT_FALSE(F.Grid->CanEditModifyCell());
  EXPECT_FALSE(F.Grid->CanAppendOrEdit());
  EXPECT_FALSE(F.Grid->CanEditShow());
}

TEST(AxisGridPermissions, MemoIsEditableOnlyWithDrawMemoTextOrSetTextHandler) {
  struct TCase {
    const char* Name;
    bool DrawMemoText, SetTextHandler, Expected;
  } Cases[] = {
      {"plain memo", false, false, false},
      {"drawn memo", true, false, true},
      {"memo with OnSetText", false, true, true},
  };
  for (const TCase& C : Cases) {
    TAxisGridFixture F(false);
    F.DS->Close();
    F.DS->GetFieldDefs()->Clear();
    F.DS->GetFieldDefs()->Add(L"ID", ftInteger);
    F.DS->GetFieldDefs()->Add(L"TEXT", ftWideMemo);
    F.DS->Open();
    F.DS->AppendRecord({1, L"Uzun metin"});
    // The grid is connected only now, when the dataset holds the new ID and TEXT fields, so that
    // bar 1 stands for the memo.
    F.Grid->SetDataSource(F.Source);
    F.Grid->SetDrawMemoText(C.DrawMemoText);
    // A handler of its own takes over turning text into the field's value. That makes the memo
    // editable even though the grid does not draw its text.
    if (C.SetTextHandler) F.DS->FieldByName(L"TEXT")->SetOnSetText([](TField* Field, const String& T) {
      Field->SetAsString(T);
    });
    SelectBar(F, 1);
    EXPECT_EQ(F.Grid->CanEditModifyCell(), C.Expected) << C.Name;
  }
}

TEST(AxisGridPermissions, AppendOrEditOnAnEmptyDatasetNeedsInsertOrAppend) {
  TAxisGridFixture F;
  while (!F.DS->IsEmpty()) F.DS->Delete();
  // With no record there is nothing to update, so editing would have to begin with a new record.
  // The update right alone is refused, and adding the append right is enough.
  F.Grid->SetAllowedOperations(TDBGridKvAllowedOperations{alopUpdateKv});
  EXPECT_FALSE(F.Grid->CanAppendOrEdit());
  F.Grid->SetAllowedOperations(TDBGridKvAllowedOperations{alopUpdateKv, alopAppendKv});
  EXPECT_TRUE(F.Grid->CanAppendOrEdit());
  // A dataset with rows needs only the update right.
  F.DS->AppendRecord({9, L"Kiraz", 1.0, L"d"});
  F.Grid->SetAllowedOperations(TDBGridKvAllowedOperations{alopUpdateKv});
  EXPECT_TRUE(F.Grid->CanAppendOrEdit());
  F.Grid->SetAllowedOperations(TDBGridKvAllowedOperations{});
  EXPECT_FALSE(F.Grid->CanAppendOrEdit());
}

TEST(AxisGridPermissions, EditLimitAndPlaceholderTexts) {
  TAxisGridFixture F;
  SelectBar(F, 1);
  // The limit is the size of the text field. Once the bar has a key list, what is typed is an
  // item's text and not the stored value, so the field's size no longer applies and 0 means no
  // limit. The integer ID has none either.
  EXPECT_EQ(F.Grid->GetEditLimit(), 20);
  F.Bar(1)->GetKeyList()->Add(L"k");
  EXPECT_EQ(F.Grid->GetEditLimit(), 0);
  SelectBar(F, 0);
  EXPECT_EQ(F.Grid->GetEditLimit(), 0);
  // The base grid answers with this fixed string in place of a mask. It is compared letter by
  // letter, so its spelling is part of the expected value.
  EXPECT_EQ(F.Grid->GetEditMask(0, 1), L"Must be rewrited in the inherited class");
}

// ---- Focus, keys and timer -----------------------------------------------------------------------

TEST(AxisGridFocus, DisabledGridDoesNotReportFocusAcquired) {
  TAxisGridFixture F;
  F.Form.Form->Show();
  auto* Other = new TEdit(F.Form.Form);
  Other->SetParent(F.Form.Form);
  Other->SetBounds(0, 250, 100, 20);
  Other->SetFocus();
  // The window that has the focus is noted while the edit box holds it. A disabled grid must then
  // answer false and also leave the focus where it was, not just one of the two.
  HWND Before = GetFocus();
  F.Grid->SetEnabled(false);
  EXPECT_FALSE(F.Grid->AcquireEditFocus());
  EXPECT_EQ(GetFocus(), Before);
  F.Grid->SetEnabled(true);
  EXPECT_TRUE(F.Grid->AcquireEditFocus());
  EXPECT_TRUE(F.Grid->IsFocusWithin());
}

TEST(AxisGridFocus, FocusControlOfAnUnshownFieldKeepsSelectionAndFocus) {
  TAxisGridFixture F;
  F.Form.Form->Show();
  auto* Other = new TEdit(F.Form.Form);
  Other->SetParent(F.Form.Form);
  Other->SetFocus();
  SelectBar(F, 2);
  // NOTE has no bar to go to, so the request has to be dropped as a whole: PRICE stays the
  // selected field, and the edit box keeps the focus.
  F.DS->FieldByName(L"NOTE")->FocusControl();
  EXPECT_EQ(F.Grid->GetSelectedField(), F.DS->FieldByName(L"PRICE"));
  EXPECT_EQ(GetFocus(), Other->GetHandle());
}

TEST(AxisGridKeys, EscapeIsWantedOnlyWhileTheDatasetIsModified) {
  TAxisGridFixture F;
  EXPECT_EQ(F.Grid->Perform(CM_WANTSPECIALKEY, VK_ESCAPE, 0), 0);
  // Being in edit mode is not enough, as nothing would be lost yet. The grid asks for Escape once
  // a field has been changed, and gives it up again after Cancel, so that a dialog can use the key
  // in between.
  F.DS->Edit();
  EXPECT_EQ(F.Grid->Perform(CM_WANTSPECIALKEY, VK_ESCAPE, 0), 0);
  F.DS->FieldByName(L"NAME")->SetAsString(L"Nar");
  EXPECT_NE(F.Grid->Perform(CM_WANTSPECIALKEY, VK_ESCAPE, 0), 0);
  F.DS->Cancel();
  EXPECT_EQ(F.Grid->Perform(CM_WANTSPECIALKEY, VK_ESCAPE, 0), 0);
}

TEST(AxisGridTimer, SameIntervalDoesNotRestartAndStopLeavesMinusOne) {
  TAxisGridFixture F;
  EXPECT_EQ(F.Grid->GetTimerInterval(), -1);
  F.Grid->StartTimer(60);
  // A repeated start with the same interval must let the running timer go on. Restarting it would
  // put off the next tick, and with steady calls the tick might not come at all. A different
  // interval does restart it, hence the count of 2 after 200.
  F.Grid->StartTimer(60);
  EXPECT_EQ(F.Grid->TimerStarts, 1);
  F.Grid->StartTimer(200);
  EXPECT_EQ(F.Grid->TimerStarts, 2);
  EXPECT_EQ(F.Grid->GetTimerInterval(), 200);
  EXPECT_TRUE(F.Grid->GetTimerActive());
  F.Grid->StopTimer();
  EXPECT_FALSE(F.Grid->GetTimerActive());
  // The value -1 stands for no timer, both before the first start and after a stop.
  EXPECT_EQ(F.Grid->GetTimerInterval(), -1);
}

// ---- Click guard and cancel mode -----------------------------------------------------------------

TEST(AxisGridClickGuard, FindsTheQueuedGuardByFullWidthParameters) {
  TAxisGridFixture F;
  // A guard left over from setting up the grid could satisfy the checks below, so the queue is
  // cleared of them first.
  DrainClickGuards(F.Grid);
  // A pointer above 4 GB: a comparison at 32 bits would match its low half.
  const LPARAM High = LPARAM(uintptr_t(0x123456789ull) & UINTPTR_MAX);
  PostMessageW(F.Grid->GetHandle(), WM_USER, WPARAM(F.Grid->GetHandle()), High);
  EXPECT_TRUE(F.Grid->IsWaitingClickMessage(High));
  EXPECT_FALSE(F.Grid->IsWaitingClickMessage(High + 1));
  // On a 32-bit build the mask has already cut High down to 0x23456789, which is then the queued
  // value itself. The check for the low half makes sense only where the parameter is wider.
  if (sizeof(LPARAM) > 4) {
    EXPECT_FALSE(F.Grid->IsWaitingClickMessage(LPARAM(0x23456789)));
  }
  DrainClickGuards(F.Grid);
  // Another window's handle as wParam is not the grid's guard.
  PostMessageW(F.Grid->GetHandle(), WM_USER, WPARAM(F.Form.Form->GetHandle()), High);
  // The last parameter matches, but the first names the form's window. Both have to agree before a
  // message counts as this grid's guard.
  EXPECT_FALSE(F.Grid->IsWaitingClickMessage(High));
  DrainClickGuards(F.Grid);
}

TEST(AxisGridClickGuard, CancelModeReachesThePressedInCellControl) {
  TAxisGridFixture F;
  TCancelCountingControl Control;
  TInCellPlaceBoxKv Box;
  Box.SetControl(&Control);
  // Puts the grid into the state it has while the mouse is held down on the control, without
  // sending real mouse messages.
  F.Grid->SetMouseDownInCellPlaceBox(&Box);
  F.Grid->Perform(WM_CANCELMODE, 0, 0);
  EXPECT_EQ(Control.Cancels, 1);
  EXPECT_EQ(F.Grid->GetMouseDownInCellPlaceBox(), nullptr);
  // The first message cleared the stored box, so a second one has nothing to cancel. The count
  // therefore stays at 1.
  F.Grid->Perform(WM_CANCELMODE, 0, 0);
  EXPECT_EQ(Control.Cancels, 1);
}

// ---- Hints ---------------------------------------------------------------------------------------

namespace {

// Fills in what the grid would have prepared before asking for a hint: the whole cell as the
// cursor area, and the record shown in that row. Row 0 holds the titles, so grid row 1 is record 0
// of the link. Mouse is in grid coordinates.
TDBAxisGridDataHintParamsKv HintFor(TAxisGridFixture& F, Integer Col, Integer Row, const TPoint& Mouse) {
  TDBAxisGridDataHintParamsKv P;
  P.CursorRect = F.Grid->CellRect(Col, Row, true);
  F.Grid->GetDataLink()->SetActiveRecord(Row - 1);
  F.Grid->DefaultFillDataHintShowInfo(Mouse, TGridCoord{Col, Row}, F.Bar(Col), &P);
  return P;
}

}  // namespace

TEST(AxisGridHints, FittingTextHasNoHintAndOverflowingTextShowsItAll) {
  TAxisGridFixture F;
  F.Bar(1)->SetToolTips(true);
  F.Bar(1)->SetWordWrap(false);
  TDBAxisGridDataHintParamsKv Fits = HintFor(F, 1, 1, TPoint(5, 25));
  EXPECT_EQ(Fits.HintStr, L"");

  // The value is written through the dataset and posted, so the hint is worked out from a stored
  // record in browse mode. The same cell gave no hint with the short text, so the length is what
  // makes the difference.
  F.DS->Edit();
  const String Long = L"Çok uzun armut adı!";
  F.DS->FieldByName(L"NAME")->SetAsString(Long);
  F.DS->Post();
  for (bool Flat : {false, true}) {
    F.Grid->SetFlat(Flat);
    TRect Cell = F.Grid->CellRect(1, 1, true);
    // The two rectangles differ by the last argument of CellRect. The hint is expected over the
    // second one, so that it covers the drawn text: 1 pixel higher normally, 2 pixels higher in a
    // flat grid.
    TRect Text = F.Grid->CellRect(1, 1, false);
    TDBAxisGridDataHintParamsKv P = HintFor(F, 1, 1, TPoint(Cell.Left + 5, Cell.Top + 5));
    EXPECT_EQ(P.HintStr, Long) << Flat;
    EXPECT_EQ(P.HintPos.Y, Text.Top - (Flat ? 2 : 1)) << Flat;
    EXPECT_EQ(P.HintPos.X, Text.Left) << Flat;
    EXPECT_EQ(P.CursorRect, Text) << Flat;
    EXPECT_EQ(P.HintMaxWidth, 0) << Flat;
  }
}

TEST(AxisGridHints, WordWrappedHintIsNarrowerThanTheCellByFour) {
  TAxisGridFixture F;
  F.Grid->SetRowHeights(1, 34);
  // A column of 40 pixels and a row of 34 can't hold the twelve words set below even when wrapped,
  // so a hint is due. Its width limit is the text rectangle's width less 4, where an unwrapped
  // hint has 0.
  F.Grid->SetColWidths(1, 40);
  F.Bar(1)->SetToolTips(true);
  F.Bar(1)->SetWordWrap(true);
  F.DS->Edit();
  F.DS->FieldByName(L"NAME")->SetAsString(L"bir iki üç dört beş altı yedi sekiz dokuz on on bir on iki");
  F.DS->Post();
  TRect Text = F.Grid->CellRect(1, 1, false);
  TDBAxisGridDataHintParamsKv P = HintFor(F, 1, 1, TPoint(Text.Left + 3, Text.Top + 3));
  ASSERT_FALSE(P.HintStr.empty());
  EXPECT_EQ(P.HintMaxWidth, Text.Width() - 4);
}

TEST(AxisGridHints, WithoutToolTipsThereIsNoHint) {
  TAxisGridFixture F;
  F.DS->Edit();
  F.DS->FieldByName(L"NAME")->SetAsString(L"Çok uzun armut adı!");
  F.DS->Post();
  // The same long name gives a hint in the test above once tool tips are on. Here they are left at
  // their default, so the string stays empty although the text does not fit.
  EXPECT_EQ(HintFor(F, 1, 1, TPoint(5, 25)).HintStr, L"");
}

// ---- Edit buttons: the strip ---------------------------------------------------------------------

TEST(AxisBarEditButtonsBox, HiddenMainButtonWithoutExtrasHidesTheBox) {
  TAxisGridFixture F;
  TAxisBarKv* Bar = F.Bar(1);
  Bar->SetButtonStyle(cbsNone);
  TEditButtonsBoxKv* Box = F.Grid->GetEditButtonsBox();
  // Shown on purpose beforehand. The box then has to be hidden by SetupEditButtonsBox, and the
  // check can't pass just because it was hidden from the start.
  Box->SetVisible(true);
  Bar->SetupEditButtonsBox(Box, TRect(0, 0, 100, 20));
  EXPECT_EQ(Bar->EditButtonsWidth(), 0);
  EXPECT_EQ(Box->GetButtonsWidth(), 0);
  EXPECT_FALSE(Box->GetVisible());
  EXPECT_FALSE(F.Grid->IsEditButtonsBoxVisible());
}

TEST(AxisBarEditButtonsBox, MainButtonIsPlacedAtTheRightEnd) {
  TAxisGridFixture F;
  TAxisBarKv* Bar = F.Bar(1);
  Bar->SetButtonStyle(cbsEllipsis);
  Bar->GetEditButton()->SetWidth(17);
  TEditButtonsBoxKv* Box = F.Grid->GetEditButtonsBox();
  // The strip takes the width its buttons need and is set against the right edge of the given
  // rectangle: 100 - 17 = 83. Top and height are those of the rectangle.
  Bar->SetupEditButtonsBox(Box, TRect(0, 0, 100, 20));
  EXPECT_EQ(Box->GetButtonsCount(), 1);
  EXPECT_EQ(Box->GetButtonsWidth(), 17);
  EXPECT_EQ(Box->GetLeft(), 83);
  EXPECT_EQ(Box->GetTop(), 0);
  EXPECT_EQ(Box->GetHeight(), 20);
  EXPECT_TRUE(F.Grid->IsEditButtonsBoxVisible());
  EXPECT_EQ(Box->GetBtnCtlList()[0].EditButton, Bar->GetEditButton());
  // The grid's controls: 10 x 17 before the strip sizes them, replicatable.
  std::unique_ptr<TEditButtonControlKv> Own(F.Grid->CreateEditButtonControl());
  // The grid owns the controls it creates. Taking this one out of the grid's list leaves Own as
  // the single owner, so the control is freed once.
  F.Grid->RemoveComponent(Own.get());
  EXPECT_EQ(Own->GetWidth(), 10);
  EXPECT_EQ(Own->GetHeight(), 17);
  EXPECT_TRUE(Own->GetControlStyle().Contains(csReplicatable));
}

TEST(AxisBarEditButtonsBox, DefaultActionGoesToTheMainButtonOnlyWithoutHandlers) {
  struct TCase {
    const char* Name;
    bool MainVisible, ClickHandler, ExtraHasHandler;
    bool MainTakes, FirstExtraTakes, SecondExtraTakes;
  } Cases[] = {
      {"main, no handlers", true, false, false, true, false, false},
      {"main with click handler", true, true, false, false, true, true},
      {"hidden main", false, false, false, false, true, true},
      {"extra with own handler", false, false, true, false, false, true},
  };
  for (const TCase& C : Cases) {
    TAxisGridFixture F;
    TAxisBarKv* Bar = F.Bar(1);
    Bar->SetButtonStyle(C.MainVisible ? cbsEllipsis : cbsNone);
    if (C.ClickHandler) Bar->SetOnEditButtonClick([](TObject*, bool&) {});
    TEditButtonKv* First = Bar->GetEditButtons()->Add();
    TEditButtonKv* Second = Bar->GetEditButtons()->Add();
    if (C.ExtraHasHandler) First->SetOnClick([](TObject*, bool&) {});
    TEditButtonsBoxKv* Box = F.Grid->GetEditButtonsBox();
    Bar->SetupEditButtonsBox(Box, TRect(0, 0, 100, 20));
    // This call hands out the default actions, so it comes after the setup and before the checks.
    // The main button takes the action when it is visible and no click handler is set; otherwise
    // it goes to the extra buttons that have no handler of their own, and the main button gets
    // none.
    Bar->UpdateEditButtonsBoxState(Box);
    EXPECT_EQ(Bar->GetEditButton()->GetDefaultAction(), C.MainTakes) << C.Name;
    EXPECT_EQ(First->GetDefaultAction(), C.FirstExtraTakes) << C.Name;
    EXPECT_EQ(Second->GetDefaultAction(), C.SecondExtraTakes) << C.Name;
    EXPECT_TRUE(Box->GetBorderActive()) << C.Name;
  }
}

// ---- Edit buttons: dispatch ----------------------------------------------------------------------

TEST(AxisBarEditButtonsDispatch, EllipsisClickFiresTheGridEventFirst) {
  TAxisGridFixture F;
  TAxisBarKv* Bar = F.Bar(1);
  Bar->SetButtonStyle(cbsEllipsis);
  std::vector<String> Order;
  F.Grid->SetOnEditButtonClick([&](TObject*) { Order.push_back(L"grid"); });
  Bar->SetOnEditButtonClick([&](TObject*, bool&) { Order.push_back(L"bar"); });
  TEditButtonsBoxKv* Box = F.Grid->GetEditButtonsBox();
  Bar->SetupEditButtonsBox(Box, TRect(0, 0, 100, 20));
  Bar->UpdateEditButtonsBoxState(Box);
  // The control in the box is passed, not the bar's button. The bar finds the button through the
  // box, which is why the setup has to come first.
  Bar->EditButtonClick(Box->GetBtnCtlList()[0].EditButtonControl);
  ASSERT_EQ(Order.size(), 2u);
  EXPECT_EQ(Order[0], L"grid");
  EXPECT_EQ(Order[1], L"bar");
  // The handler left Handled false, but the main button has no default action with a handler.
  EXPECT_TRUE(F.Grid->DefaultActions.empty());
}

TEST(AxisBarEditButtonsDispatch, DefaultActionRunsUnlessAHandlerRaisesOrHandles) {
  TAxisGridFixture F;
  TAxisBarKv* Bar = F.Bar(1);
  Bar->SetButtonStyle(cbsNone);
  TEditButtonKv* Extra = Bar->GetEditButtons()->Add();
  TEditButtonsBoxKv* Box = F.Grid->GetEditButtonsBox();
  Bar->SetupEditButtonsBox(Box, TRect(0, 0, 100, 20));
  Bar->UpdateEditButtonsBoxState(Box);
  // The main button keeps entry 0 even when hidden by cbsNone, so the first extra button is entry
  // 1.
  TEditButtonControlKv* Control = Box->GetBtnCtlList()[1].EditButtonControl;
  Bar->EditButtonClick(Control);
  ASSERT_EQ(F.Grid->DefaultActions.size(), 1u);
  EXPECT_EQ(F.Grid->DefaultActions[0], Extra);

  // Set by hand to keep the default action allowed although a handler is now present. If the
  // action does not run below, it is because the handler raised, not because the button had none.
  Extra->SetDefaultAction(true);
  Extra->SetOnClick([](TObject*, bool&) { throw Exception(L"handler failed"); });
  EXPECT_EQ(CaughtMessage([&] { Bar->EditButtonClick(Control); }), L"handler failed");
  bool AutoRepeat = false, Handled = false;
  Extra->SetOnDown([](TObject*, bool, bool&, bool&) { throw Exception(L"down failed"); });
  EXPECT_EQ(CaughtMessage([&] { Bar->EditButtonDown(Control, true, AutoRepeat, Handled); }), L"down failed");
  // Still the one entry from the first click: an exception leaves the method before the default
  // action is reached, on the click as well as on the press.
  EXPECT_EQ(F.Grid->DefaultActions.size(), 1u);

  Extra->SetOnDown([](TObject*, bool, bool&, bool& H) { H = true; });
  Bar->EditButtonDown(Control, true, AutoRepeat, Handled);
  EXPECT_TRUE(Handled);
  EXPECT_EQ(F.Grid->DefaultActions.size(), 1u);
}

TEST(AxisBarEditButtonsDispatch, ControlOutsideABoxIsAnInvalidCast) {
  TAxisGridFixture F;
  // The control has the right class but sits directly on the form, so there is no box to look up
  // its button in. The grid, used in the last check, isn't a button control in the first place.
  auto* Stray = new TEditButtonControlKv(F.Form.Form);
  Stray->SetParent(F.Form.Form);
  bool AutoRepeat = false, Handled = false;
  EXPECT_THROW(F.Bar(1)->EditButtonClick(Stray), EInvalidCast);
  EXPECT_THROW(F.Bar(1)->EditButtonDown(Stray, true, AutoRepeat, Handled), EInvalidCast);
  EXPECT_THROW(F.Bar(1)->EditButtonClick(F.Grid), EInvalidCast);
}

TEST(AxisBarEditButtonsDispatch, ButtonOwnedByANonBarIsAnInvalidCast) {
  // The collection has a null owner, while GetAxisBar expects to find a bar there. It raises
  // rather than handing back a null bar for the caller to trip over.
  TEditButtonsKv Buttons(nullptr, TAxisBarVisibleEditButtonKv::StaticClass());
  auto* B = static_cast<TAxisBarEditButtonKv*>(Buttons.Add());
  EXPECT_THROW(B->GetAxisBar(), EInvalidCast);
}

TEST(AxisBarEditButtonsDispatch, DropDownIsReadOnlyWhileNotEditingWithoutAutoEdit) {
  TAxisGridFixture F;
  TAxisBarKv* Bar = F.Bar(1);
  // Starts as true, so the first expected false has to be written by the call.
  bool ReadOnly = true;
  Bar->IsDropDownReadOnly(ReadOnly);
  EXPECT_FALSE(ReadOnly);
  // Without automatic editing, a value chosen in browse mode could not be stored, so the drop-down
  // is read-only. Once Edit has been called it is writable again.
  F.Source->SetAutoEdit(false);
  Bar->IsDropDownReadOnly(ReadOnly);
  EXPECT_TRUE(ReadOnly);
  F.DS->Edit();
  Bar->IsDropDownReadOnly(ReadOnly);
  EXPECT_FALSE(ReadOnly);
  // Leaves edit mode and turns automatic editing back on below, so that the bar's own read-only
  // flag is the one remaining reason for the last answer.
  F.DS->Cancel();
  Bar->SetReadOnly(true);
  F.Source->SetAutoEdit(true);
  Bar->IsDropDownReadOnly(ReadOnly);
  EXPECT_TRUE(ReadOnly);
}

TEST(AxisBarEditButtonsDispatch, TextBarGetsTheSharedTextForm) {
  TAxisGridFixture F;
  TCustomForm* Form = reinterpret_cast<TCustomForm*>(1);
  // Starts as true so that the false below must come from the call. The form is shared between
  // text bars, so closing it must not free it.
  bool FreeOnClose = true;
  F.Bar(1)->GetDropDownForm(Form, FreeOnClose);
  EXPECT_NE(Form, nullptr);
  EXPECT_FALSE(FreeOnClose);
}

// ---- Call parameters -----------------------------------------------------------------------------

TEST(AxisBarCallParams, VarValueComesFromTheEditorElseTheFieldElseNull) {
  TAxisGridFixture F;
  TAxisBarKv* Bar = F.Bar(1);
  TEditButtonKv* Button = Bar->GetEditButtons()->Add();
  auto* Params = dynamic_cast<TAxisBarDropDownFormCallParamsKv*>(Button->GetDropDownFormParams());
  ASSERT_NE(Params, nullptr);
  EXPECT_EQ(Params->GetEditButton(), Button);
  Variant V;
  Params->GetVarValue(V);
  EXPECT_EQ(VarToStr(V), L"Elma");
  auto* Edit = new TEdit(F.Form.Form);
  Edit->SetParent(F.Form.Form);
  Edit->SetText(L"Yazılan");
  // The text in the edit control differs from the field's "Elma" and has not been posted. Getting
  // it back shows that the control comes before the field.
  Params->SetEditControl(Edit);
  Params->GetVarValue(V);
  EXPECT_EQ(VarToStr(V), L"Yazılan");
  Params->SetEditControl(nullptr);
  // A button without a bar has no value to give.
  TAxisBarMainEditButtonKv Detached(nullptr);
  // V still holds the text from the check above, so the Null has to be written by this call and
  // can't be a leftover.
  Detached.GetDropDownFormParams()->GetVarValue(V);
  EXPECT_TRUE(VarIsNull(V));
}

TEST(AxisBarCallParams, SetVarValueWritesThroughTheEditorTextOrTheBar) {
  TAxisGridFixture F;
  TAxisBarKv* Bar = F.Bar(1);
  auto* Params = new TOpenCallParamsKv(static_cast<TAxisBarEditButtonKv*>(Bar->GetEditButtons()->Add()));
  // These parameters were made by the test and are freed here. The button keeps its own set, which
  // is not touched.
  std::unique_ptr<TOpenCallParamsKv> Own(Params);
  // The caller (the form's assign-back) has put the dataset into edit mode.
  F.DS->Edit();
  Params->SetVarValue(Variant(L"Ayva"));
  EXPECT_EQ(F.DS->FieldByName(L"NAME")->GetAsString(), L"Ayva");
  auto* Edit = new TEdit(F.Form.Form);
  Edit->SetParent(F.Form.Form);
  Params->SetEditControl(Edit);
  // With an edit control set, both places get the value: the control shows it and the field holds
  // it. Without one, as in the first call, the value goes through the bar alone.
  Params->SetVarValue(Variant(L"Şeftali"));
  EXPECT_EQ(Edit->GetText(), L"Şeftali");
  EXPECT_EQ(F.DS->FieldByName(L"NAME")->GetAsString(), L"Şeftali");
}

TEST(AxisBarCallParams, ClosedFormFromACellPostsTheGuardTheGridFinds) {
  TAxisGridFixture F;
  DrainClickGuards(F.Grid);
  TAxisBarKv* Bar = F.Bar(1);
  TEditButtonKv* Button = Bar->GetEditButtons()->Add();
  std::vector<bool> Closed;
  Bar->SetOnCloseDropDownForm([&](TCustomDBAxisGridKv* Grid, TAxisBarKv* Column, TEditButtonKv* B, bool Accept,
                                  TCustomForm*, TDynVarsKv*) {
    EXPECT_EQ(Grid, F.Grid);
    EXPECT_EQ(Column, Bar);
    EXPECT_EQ(B, Button);
    Closed.push_back(Accept);
  });
  TOpenCallParamsKv Params(static_cast<TAxisBarEditButtonKv*>(Button));
  TInCellPlaceBoxKv Box;
  TAxisGridDropDownFormSysParams Sys;
  // A place box says that the form was opened from a cell and not from the editor. Its address is
  // also what the guard message carries, so the grid can tell which button's press to ignore.
  Sys.FPlaceBox = &Box;
  Params.DropDownFormClosed(true, nullptr, &Sys, nullptr);
  EXPECT_TRUE(F.Grid->IsWaitingClickMessage(reinterpret_cast<LPARAM>(&Box)));
  ASSERT_EQ(Closed.size(), 1u);
  EXPECT_TRUE(Closed[0]);
  // The first guard is removed so that the check below can show that the second close, which has
  // no place box, posts none. The close event still fires both times.
  DrainClickGuards(F.Grid);
  // From the editor: no guard for the grid.
  TAxisGridDropDownFormSysParams FromEditor;
  Params.DropDownFormClosed(false, nullptr, &FromEditor, nullptr);
  EXPECT_FALSE(F.Grid->IsWaitingClickMessage(reinterpret_cast<LPARAM>(&Box)));
  EXPECT_EQ(Closed.size(), 2u);
}

TEST(AxisBarCallParams, NewExtraButtonIsVisibleWithAltDownAndFades) {
  TAxisGridFixture F;
  auto* B = static_cast<TAxisBarEditButtonKv*>(F.Bar(1)->GetEditButtons()->Add());
  EXPECT_TRUE(B->GetVisible());
  // A shortcut is a key code plus modifier bits: 0x8000 for Alt and 0x28 for the Down key.
  EXPECT_EQ(B->GetShortCut(), TShortCut(0x8028));
  EXPECT_TRUE(B->GetAutoFade());
  EXPECT_EQ(B->GetAxisBar(), F.Bar(1));
  EXPECT_EQ(F.Bar(1)->GetEditButton()->GetAxisBar(), F.Bar(1));
}

// ---- Edit buttons drawn in cells -------------------------------------------------------------------

namespace {

// Draws the button into a white 40 x 20 cell whose right half is the button; answers whether
// the button's face was painted at a point away from its glyph.
bool FacePainted(TAxisGridFixture& F, TAxisBarEditButtonKv* Button, TInCellPlaceBoxKv& Box) {
  TBitmap Bmp;
  Bmp.SetWidth(40);
  Bmp.SetHeight(20);
  Bmp.GetCanvas()->GetBrush()->SetColor(clWhite);
  Bmp.GetCanvas()->FillRect(TRect(0, 0, 40, 20));
  Button->InCellDraw(Bmp.GetCanvas(), TGridCoord{1, 1}, TGridCoord{1, 1}, F.Bar(1), TRect(0, 0, 40, 20), nullptr,
                     &Box);
  // The point is one pixel in from the button's left and top edges, which are at 20 and 0. The
  // cell was filled with white, so any other colour there comes from the button's face.
  return Bmp.GetCanvas()->GetPixel(21, 1) != clWhite;
}

}  // namespace

TEST(AxisBarEditButtonsInCell, WhenHotButtonHasNoFaceUntilTheMouseIsOverIt) {
  TAxisGridFixture F;
  auto* Button = static_cast<TAxisBarEditButtonKv*>(F.Bar(1)->GetEditButtons()->Add());
  TInCellPlaceBoxKv Box;
  Box.SetCtrlClientRect(TRect(20, 0, 40, 20));
  Box.SetAreaRect(TRect(0, 0, 40, 20));
  Box.SetControl(Button);
  struct TCase {
    TEditButtonDrawBackTimeKv Time;
    bool Hot, Face;
  } Cases[] = {
      {edbtAlwaysKv, false, true}, {edbtWhenHotKv, false, false}, {edbtWhenHotKv, true, true},
      {edbtNeverKv, true, false},
  };
  for (const TCase& C : Cases) {
    Button->SetDrawBackTime(C.Time);
    F.Grid->Perform(C.Hot ? CM_MOUSEENTER : CM_MOUSELEAVE, 0, 0);
    // The button covers x from 20 to 40. A move to 30 makes it hot, and one to 5 stays inside the
    // cell but off the button. The enter or leave message goes first, so the move is judged with
    // the mouse in the right state.
    F.Grid->Perform(WM_MOUSEMOVE, 0, MAKELPARAM(C.Hot ? 30 : 5, 5));
    EXPECT_EQ(FacePainted(F, Button, Box), C.Face) << Integer(C.Time) << " hot " << C.Hot;
  }
}

TEST(AxisGridHints, OverAnEditButtonTheHintIsTheButtonsOwn) {
  TAxisGridFixture F;
  TAxisBarKv* Bar = F.Bar(1);
  Bar->SetAlwaysShowEditButton(true);
  Bar->SetButtonStyle(cbsEllipsis);
  Bar->GetEditButton()->SetHint(L"Seçenekler");
  // The data grid gives its buttons a height; the bare axis grid has none.
  F.Grid->SetInplaceEditorButtonHeight(16);
  F.Grid->StoreInplaceEditorButtonHeights();
  F.Grid->Invalidate();
  TInCellPlaceBoxKv* CellBox = F.Grid->GetCellPlaceBox(1, 1);
  ASSERT_NE(CellBox, nullptr);
  TInCellPlaceBoxKv* ButtonBox = CellBox->FindChildBoxByControl(Bar->GetEditButton());
  ASSERT_NE(ButtonBox, nullptr);
  TRect Cell = F.Grid->CellRect(1, 1, true);
  TRect B = ButtonBox->GetCtrlClientRect();
  // The button's rectangle is relative to its cell, while the hint code takes grid coordinates.
  // The cell's corner is therefore added to the middle of the button.
  TPoint Mouse(Cell.Left + (B.Left + B.Right) / 2, Cell.Top + (B.Top + B.Bottom) / 2);
  // An unusual pause, so that finding 4321 in the hint proves it was taken from Application. The
  // setting is global and is set back at the end of the test.
  Application->SetHintHidePause(4321);
  TDBAxisGridDataHintParamsKv P = HintFor(F, 1, 1, Mouse);
  EXPECT_EQ(P.HintStr, L"Seçenekler");
  EXPECT_EQ(P.EditButtonControl, Bar->GetEditButton());
  EXPECT_EQ(P.HideTimeout, 4321);
  EXPECT_EQ(P.CursorRect.Right - P.CursorRect.Left, B.Width());
  Application->SetHintHidePause(2500);
}
