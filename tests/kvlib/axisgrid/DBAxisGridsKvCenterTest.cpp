// The axis grid center's default actions (the memo window for text bars, the picture editor and
// the bar's menu for graphic bars) and the unit's start and end with its cursors.

#include <gtest/gtest.h>

#include <new>

#include "kvlib/editors/DBCtrlsKv.h"
#include "kvlib/editors/MemoEditFormsKv.h"
#include "kvlib/editors/dbctrls/DBImageKv.h"
#include "kvlib/foundation/toolctrls/LibManager.h"
#include "tests/framework/TestAllocator.h"
#include "tests/kvlib/axisgrid/AxisGridTestUtil.h"

using namespace axisgridtest;

namespace {

// Stands in for the memo window: answers Accept and, when accepting, puts Reply in the text.
struct TCenterMemoStub {
  // Calls and Accept are set back by each TCenterMemoSwap. Seen and SeenReadOnly keep the values
  // of the last call, even one from an earlier test, so they say something only once Calls has
  // grown.
  static inline Integer Calls = 0;
  static inline bool Accept = true;
  static inline bool SeenReadOnly = false;
  static inline String Seen;
  static inline String Reply = L"edited";
  static bool Proc(String& Text, const TRect&, bool ReadOnly) {
    ++Calls;
    // Copied before Text is replaced below: Text comes in by reference, so a later copy would hold
    // the reply instead of what the action passed in.
    Seen = Text;
    SeenReadOnly = ReadOnly;
    if (Accept) Text = Reply;
    return Accept;
  }
};

// Routes the global dialog hook to the stub for the life of the object. Saved is filled by its
// member initializer, which runs before the constructor's body overwrites the hook, and the
// destructor puts it back even when a failed ASSERT leaves the test early.
struct TCenterMemoSwap {
  TMemoEditDialogProcKv Saved = MemoEditDialogProc;
  TCenterMemoSwap() {
    TCenterMemoStub::Calls = 0;
    TCenterMemoStub::Accept = true;
    MemoEditDialogProc = &TCenterMemoStub::Proc;
  }
  ~TCenterMemoSwap() { MemoEditDialogProc = Saved; }
};

// Calls the grid's default action directly, without a mouse event, and returns Handled. It starts
// as false, so true means that the action set it. Each call adds one more button to Bar, and the
// buttons stay there for the rest of the test.
bool CenterPress(TAxisGridFixture& F, TAxisBarKv* Bar, TEditButtonStyleKv Style, bool IsMouseDown) {
  TAxisBarEditButtonKv* Button = Bar->GetEditButtons()->Add();
  Button->SetStyle(Style);
  bool Handled = false;
  F.Grid->EditButtonDefaultAction(Bar, nullptr, nullptr, Button, nullptr, TRect(), IsMouseDown, Handled);
  return Handled;
}

}  // namespace

TEST(AxisGridCenter, EllipsisOnAPickListBarDoesNothing) {
  TAxisGridFixture F;
  TCenterMemoSwap Swap;
  TStringList Picks;
  Picks.Add(L"Elma");
  F.Bar(1)->SetPickList(&Picks);
  // The premise of the test: on a bar that is still a text bar the same click would open the memo
  // window, as the next test shows.
  ASSERT_EQ(F.Bar(1)->GetBarType(), ctPickList);
  EXPECT_FALSE(CenterPress(F, F.Bar(1), ebsEllipsisKv, false));
  EXPECT_EQ(TCenterMemoStub::Calls, 0);
}

TEST(AxisGridCenter, EllipsisOnATextBarEditsInTheMemoWindow) {
  TAxisGridFixture F;
  TCenterMemoSwap Swap;
  Integer Updates = 0;
  // The handler leaves its by-reference arguments alone and only counts, so the new text must
  // raise the bar's update event exactly once on its way to the field.
  F.Bar(1)->SetOnUpdateData([&](TObject*, String&, Variant&, bool&, bool&) { ++Updates; });
  EXPECT_TRUE(CenterPress(F, F.Bar(1), ebsEllipsisKv, false));
  EXPECT_EQ(TCenterMemoStub::Calls, 1);
  EXPECT_EQ(TCenterMemoStub::Seen, L"Elma");
  EXPECT_FALSE(TCenterMemoStub::SeenReadOnly);
  EXPECT_EQ(F.DS->FieldByName(L"NAME")->GetAsString(), L"edited");
  EXPECT_EQ(Updates, 1);
  // A press of the ellipsis is no click; a number bar gets nothing.
  EXPECT_FALSE(CenterPress(F, F.Bar(1), ebsEllipsisKv, true));
  EXPECT_FALSE(CenterPress(F, F.Bar(0), ebsEllipsisKv, false));
  EXPECT_EQ(TCenterMemoStub::Calls, 1);
}

// With Accept false the stub returns false and leaves Text as it came. The action must then report
// nothing handled, and the browse state shows that the dataset was not left in an edit.
TEST(AxisGridCenter, CancelledMemoLeavesFieldAndHandled) {
  TAxisGridFixture F;
  TCenterMemoSwap Swap;
  TCenterMemoStub::Accept = false;
  EXPECT_FALSE(CenterPress(F, F.Bar(1), ebsEllipsisKv, false));
  EXPECT_EQ(F.DS->FieldByName(L"NAME")->GetAsString(), L"Elma");
  EXPECT_EQ(F.DS->GetState(), dsBrowse);
}

// Accept is still true here, so the stub does replace its Text with "edited". The field keeps
// "Elma" only if the action itself holds the answer back.
TEST(AxisGridCenter, MemoNeverWritesAReadOnlyField) {
  TAxisGridFixture F;
  TCenterMemoSwap Swap;
  F.DS->FieldByName(L"NAME")->SetReadOnly(true);
  // The window answers true even though it was opened read-only.
  EXPECT_FALSE(CenterPress(F, F.Bar(1), ebsEllipsisKv, false));
  EXPECT_TRUE(TCenterMemoStub::SeenReadOnly);
  EXPECT_EQ(F.DS->FieldByName(L"NAME")->GetAsString(), L"Elma");
  EXPECT_EQ(F.DS->GetState(), dsBrowse);
}

TEST(AxisGridCenter, GraphicBarDropDownWithoutMenuLeavesHandledFalse) {
  ctltest::TFormHolder Form{400, 300};
  auto* DS = new TArrayDataSet(Form.Form);
  DS->GetFieldDefs()->Add(L"PIC", ftGraphic);
  DS->Open();
  // One record with a null picture: the bar has a row to act on but no image.
  DS->AppendRecord({Null});
  auto* Source = new TDataSource(Form.Form);
  Source->SetDataSet(DS);
  auto* Grid = new TTestAxisGridKv(Form.Form);
  Grid->SetParent(Form.Form);
  Grid->SetDrawGraphicData(true);
  Grid->SetDataSource(Source);
  TAxisBarKv* Bar = Grid->GetAxisBars()->GetAxisBar(0);
  Bar->SetTextEditing(false);
  // Confirms that the graphic field, the grid's DrawGraphicData and the bar's switched-off text
  // editing together gave a graphic bar. Without that, the check at the end would be about another
  // kind of bar.
  ASSERT_EQ(Bar->GetBarType(), ctGraphicData);
  TAxisBarEditButtonKv* Button = Bar->GetEditButtons()->Add();
  Button->SetStyle(ebsDropDownKv);
  bool Handled = false;
  Grid->EditButtonDefaultAction(Bar, nullptr, nullptr, Button, nullptr, TRect(), true, Handled);
  EXPECT_FALSE(Handled);
}

// No TCenterMemoSwap here: the drop-down button leads to the real memo form, found through its
// global instance. The action is sent as a press (IsMouseDown true), whereas the ellipsis answers
// only to the click.
TEST(AxisGridCenter, DropDownOnATextBarOpensTheBarsDefaultTextForm) {
  TAxisGridFixture F;
  F.Form->Show();
  TAxisBarKv* Bar = F.Bar(1);  // NAME
  TAxisBarEditButtonKv* Button = Bar->GetEditButtons()->Add();
  Button->SetStyle(ebsDropDownKv);
  bool Handled = false;
  F.Grid->EditButtonDefaultAction(Bar, nullptr, nullptr, Button, nullptr, TRect(20, 20, 120, 40), true, Handled);
  EXPECT_TRUE(Handled);
  TMemoEditWinKv* W = TMemoEditWinKv::GlobalInstance();
  ASSERT_TRUE(W && W->GetVisible());
  // The cancel handler is called directly, and the pump lets queued messages run before the form's
  // visibility is read. The browse state at the end shows that opening and cancelling the form
  // began no edit.
  W->sbCancelClick(nullptr);
  ctltest::Pump();
  EXPECT_FALSE(W->GetVisible());
  EXPECT_EQ(F.DS->GetState(), dsBrowse);
}

TEST(AxisGridCenter, ReplacedCenterTakesTheGridsActions) {
  struct TCountingCenter : TDBAxisGridKvCenter {
    // Points at the test's local Count, so this center must be replaced before the test returns.
    Integer* Count;
    explicit TCountingCenter(Integer* C) : Count(C) {}
    void FormSystemPopupMenuForColumn(TCustomDBAxisGridKv*, TAxisBarKv*, TPopupMenu*) override { ++*Count; }
  };
  Integer Count = 0;
  SetAxisGridCenter(new TCountingCenter(&Count));
  {
    TAxisGridFixture F;
    // The first request for the menu has the center fill it. The override adds no items, so the
    // menu stays empty, and Count is checked before the menu is asked for again.
    F.Bar(1)->GetSystemPopupMenu();
    EXPECT_EQ(Count, 1);
    EXPECT_EQ(F.Bar(1)->GetSystemPopupMenu()->GetItems()->GetCount(), 0);
  }
  // The fixture's block has closed by now, so its grid is gone before its center is. Null does not
  // leave the unit without a center: the accessor still returns one.
  SetAxisGridCenter(nullptr);
  EXPECT_NE(AxisGridCenter(), nullptr);
}

// A start that fails half way, in the editors' start it makes first or after it (each allocation
// refused in turn), raises and counts nothing: the next start takes the cursors and starts the
// editors, and its end gives them back.
TEST(AxisGridUnit, AStartThatFailsHalfWayCanBeMadeAgain) {
  ASSERT_EQ(DownCursorKv(), 0);
  DBCtrlsKvShutdown();  // the editors' start made by the program's main is ended, so it runs here
  // Starts the editors again on every way out, a failed ASSERT included, so that later tests find
  // them as the program's main left them.
  struct TEditorsAgain {
    ~TEditorsAgain() { DBCtrlsKvStartup(); }
  } EditorsAgain;
  auto EditorsStarted = [] { return KvLibManager()->GetPopupDateTimePickerClass() != nullptr; };
  // The callback runs after each failed start. It makes a full start and end of its own, so every
  // round must begin and finish with no cursors taken and the editors not started.
  const long Failures = RefuseEachAllocationInTurn(DBAxisGridsKvStartup, [&](long Left) {
    ASSERT_EQ(DownCursorKv(), 0) << "after the start failed at " << Left;
    ASSERT_FALSE(EditorsStarted()) << "after the start failed at " << Left;
    DBAxisGridsKvStartup();
    ASSERT_GT(DownCursorKv(), 0) << "after a start again at " << Left;
    ASSERT_TRUE(EditorsStarted()) << "after a start again at " << Left;
    DBAxisGridsKvShutdown();
    ASSERT_EQ(DownCursorKv(), 0) << "after its end at " << Left;
    ASSERT_FALSE(EditorsStarted()) << "after its end at " << Left;
  });
  // Zero failures would mean that no allocation was refused and that the checks in the callback
  // never ran. The last start succeeded, so it needs the end below.
  EXPECT_GT(Failures, 0);
  EXPECT_GT(DownCursorKv(), 0) << "the start that went through";
  DBAxisGridsKvShutdown();
  EXPECT_EQ(DownCursorKv(), 0);
}

TEST(AxisGridUnit, StartTakesThreeCursorSlotsAndEndGivesThemBack) {
  ASSERT_EQ(DownCursorKv(), 0);
  DBAxisGridsKvStartup();
  Integer Slots[] = {DownCursorKv(), RightCursorKv(), LeftCursorKv()};
  // The cursor at index 0 serves as the reference: a taken slot must differ from it, and a slot
  // that was given back reads as this cursor again.
  HCURSOR Default = Screen->GetCursors(0);
  for (Integer S : Slots) {
    EXPECT_GT(S, 0);
    EXPECT_NE(Screen->GetCursors(S), Default) << S;
  }
  EXPECT_NE(Slots[0], Slots[1]);
  EXPECT_NE(Slots[1], Slots[2]);
  EXPECT_FALSE(DBAxisGridDragWinDoubleBufferingOffKv);
  DBAxisGridsKvStartup();  // nested: counted
  DBAxisGridsKvShutdown();
  // The inner end only undoes the nested start, so the slot keeps its number. The second end
  // brings the count to zero and frees the slots.
  EXPECT_EQ(DownCursorKv(), Slots[0]);
  DBAxisGridsKvShutdown();
  EXPECT_EQ(DownCursorKv(), 0);
  for (Integer S : Slots) EXPECT_EQ(Screen->GetCursors(S), Default) << S;
}
