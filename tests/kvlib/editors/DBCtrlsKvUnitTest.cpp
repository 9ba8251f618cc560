// The editors' unit start: what the edits open comes from DBCtrlsKvStartup, not from static
// objects of their files, which a program linked against a library compiled file by file would
// not get. The unit runs for every test of this program, as a program's main starts it.

#include "kvlib/editors/DBCtrlsKv.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>

#include "framework/controls/ControlsTestUtil.h"
#include "framework/themes/StyleHooks.h"
#include "framework/themes/StyleManager.h"
#include "kvlib/editors/CalculatorKv.h"
#include "kvlib/editors/DateTimeCalendarPickersKv.h"
#include "kvlib/editors/MemoEditFormsKv.h"
#include "kvlib/editors/PictureEditFormsKv.h"
#include "kvlib/editors/RichEditFormsKv.h"
#include "kvlib/foundation/toolctrls/LibManager.h"
#include "kvlib/grids/GridsKv.h"
#include "tests/framework/TestAllocator.h"

namespace {

class TEditorsUnit : public testing::Environment {
 public:
  void SetUp() override { DBCtrlsKvStartup(); }
  void TearDown() override { DBCtrlsKvShutdown(); }
};
[[maybe_unused]] testing::Environment* const EditorsUnit = testing::AddGlobalTestEnvironment(new TEditorsUnit);

struct TPieceCase {
  const char* Name;
  std::function<bool()> Installed;
};

const TPieceCase PieceCases[] = {
    {"popup calendar class",
     [] { return KvLibManager()->GetPopupDateTimePickerClass() == TPopupDateTimeCalendarFormKv::StaticClass(); }},
    {"popup calculator class",
     [] { return KvLibManager()->GetPopupCalculatorClass() == TPopupCalculatorFormKv::StaticClass(); }},
    {"picture dialog", [] { return PictureEditDialogProc == &PictureEditDialogKv; }},
    {"memo dialog", [] { return MemoEditDialogProc == &MemoEditDialogKv; }},
    {"edit button action", [] { return DBEditDefaultEditButtonActionProc == &DefaultEditButtonAction; }},
    {"shared text window", [] { return DefaultTextDropDownFormClass == TMemoEditWinKv::StaticClass(); }},
    {"rich edit button action",
     [] { return DBRichEditDefaultEditButtonActionProc == &DBRichEditDefaultEditButtonAction; }},
    {"grid draw style", [] { return GetDefaultGridDrawStyle() != nullptr; }},
    {"grid style hook",
     [] { return TStyleManager::Engine()->FindStyleHook(TCustomGridKv::StaticClass()) == TScrollingStyleHook::StaticClass(); }},
};

}  // namespace

TEST(DBCtrlsKvUnit, TheStartInstallsWhatTheEditsOpenAndTheEndRemovesIt) {
  // The program's start ran before the tests: it is ended here and started again.
  for (const TPieceCase& C : PieceCases) EXPECT_TRUE(C.Installed()) << C.Name << " while the unit runs";
  DBCtrlsKvShutdown();
  for (const TPieceCase& C : PieceCases) EXPECT_FALSE(C.Installed()) << C.Name << " after the end";

  DBCtrlsKvStartup();
  for (const TPieceCase& C : PieceCases) EXPECT_TRUE(C.Installed()) << C.Name << " after the start";
  for (const wchar_t* Name : {L"TDBDateTimeEditKv", L"TCalculatorKv", L"TMemoEditWinKv", L"TRichEditWinKv",
                              L"TPictureEditorDialog", L"TCustomDropDownFormKv", L"TSizeGripKv"})
    EXPECT_NE(GetClass(Name), nullptr) << Name;
  // A nested pair changes nothing.
  DBCtrlsKvStartup();
  DBCtrlsKvShutdown();
  for (const TPieceCase& C : PieceCases) EXPECT_TRUE(C.Installed()) << C.Name << " after a nested end";
}

// A routine or class the program put in place itself stays: the start does not replace it and the
// end does not empty it.
TEST(DBCtrlsKvUnit, TheProgramsOwnPiecesOutliveTheUnit) {
  static Integer Calls = 0;
  DBCtrlsKvShutdown();
  PictureEditDialogProc = [](TPicture*) { return ++Calls > 0; };
  const TPictureEditDialogProcKv Own = PictureEditDialogProc;
  KvLibManager()->SetPopupDateTimePickerClass(TCustomDropDownFormKv::StaticClass());
  DBCtrlsKvStartup();
  EXPECT_EQ(PictureEditDialogProc, Own);
  EXPECT_EQ(KvLibManager()->GetPopupDateTimePickerClass(), TCustomDropDownFormKv::StaticClass());
  DBCtrlsKvShutdown();
  EXPECT_EQ(PictureEditDialogProc, Own);
  EXPECT_EQ(KvLibManager()->GetPopupDateTimePickerClass(), TCustomDropDownFormKv::StaticClass());
  EXPECT_TRUE(PictureEditDialogProc(nullptr));
  EXPECT_EQ(Calls, 1);
  // The program's own pieces go; the unit runs again for the other tests.
  PictureEditDialogProc = nullptr;
  KvLibManager()->SetPopupDateTimePickerClass(nullptr);
  DBCtrlsKvStartup();
}

// A start that fails half way (each of its allocations refused in turn) raises, leaves none of its
// pieces in place and counts nothing: the next start installs everything, and its end removes it.
TEST(DBCtrlsKvUnit, AStartThatFailsHalfWayCanBeMadeAgain) {
  DBCtrlsKvShutdown();
  const long Failures = RefuseEachAllocationInTurn(DBCtrlsKvStartup, [](long Left) {
    for (const TPieceCase& C : PieceCases) ASSERT_FALSE(C.Installed()) << C.Name << " after the start failed at " << Left;
    DBCtrlsKvStartup();
    for (const TPieceCase& C : PieceCases) ASSERT_TRUE(C.Installed()) << C.Name << " after a start again at " << Left;
    DBCtrlsKvShutdown();
    for (const TPieceCase& C : PieceCases) ASSERT_FALSE(C.Installed()) << C.Name << " after its end at " << Left;
  });
  EXPECT_GT(Failures, 0);
  for (const TPieceCase& C : PieceCases) EXPECT_TRUE(C.Installed()) << C.Name << " after the start that went through";
}

// An editors' program that never called the start gets an error naming it at the first use of a
// piece the start installs, not a class that was not found or a button that does nothing.
TEST(DBCtrlsKvUnit, WithoutTheStartAPieceItInstallsNamesTheStartToCall) {
  DBCtrlsKvShutdown();
  struct TStartAgain {
    ~TStartAgain() { DBCtrlsKvStartup(); }
  } StartAgain;
  ctltest::TFormHolder F{500, 400};
  auto* Number = new TDBNumberEditKv(F.Form);
  Number->SetParent(F.Form);
  Number->SetBounds(10, 10, 120, 21);
  auto* Edit = new TDBEditKv(F.Form);
  Edit->SetParent(F.Form);
  Edit->SetBounds(10, 40, 120, 21);
  Edit->GetEditButton()->SetVisible(true);
  auto* Image = new TDBImageKv(F.Form);
  Image->SetParent(F.Form);
  Image->SetBounds(10, 70, 100, 100);
  Image->GetEditButton()->SetStyle(ebsEllipsisKv);
  Image->GetEditButton()->SetVisible(true);
  auto* Rich = new TCustomDBRichEditKv(F.Form);
  Rich->SetParent(F.Form);
  Rich->SetBounds(150, 10, 200, 100);
  Rich->GetEditButtons()->Add()->SetStyle(ebsDropDownKv);
  F->Show();
  ctltest::Pump();
  auto Press = [](TWinControl* Control, TEditButtonControlKv* Button) {
    bool AutoRepeat = false, Handled = false;
    if (auto* E = dynamic_cast<TCustomDBEditKv*>(Control)) E->EditButtonDown(Button, true, AutoRepeat, Handled);
    else static_cast<TCustomDBRichEditKv*>(Control)->EditButtonDown(Button, true, AutoRepeat, Handled);
  };
  const struct {
    const char* Piece;
    std::function<void()> Use;
  } Cases[] = {
      {"The number edit's calculator", [&] { Number->DropDown(); }},
      {"The edit's text window", [&] { Press(Edit, Edit->GetEditButtonControlByEditButton(Edit->GetEditButton())); }},
      {"The image's picture dialog", [&] { Image->EditButtonClick(Image->GetEditButtonControl()); }},
      {"The rich edit's text window",
       [&] { Press(Rich, Rich->GetButtonsBox()->GetBtnCtlList()[0].EditButtonControl); }},
  };
  for (const auto& C : Cases) {
    try {
      C.Use();
      ADD_FAILURE() << C.Piece << ": no error";
    } catch (const EInvalidOperation& E) {
      EXPECT_EQ(UTF8Encode(E.Message()),
                std::string(C.Piece) + " needs the editors' unit: call DBCtrlsKvStartup() after FrameworkStartup()");
    }
  }
  EXPECT_FALSE(Number->GetDroppedDown());
  // Once started, the calculator drops down.
  DBCtrlsKvStartup();
  Number->DropDown();
  EXPECT_TRUE(Number->GetDroppedDown());
  Number->CloseUp(false);
  DBCtrlsKvShutdown();
}
