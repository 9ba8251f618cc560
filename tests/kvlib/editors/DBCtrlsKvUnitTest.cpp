// The editors' unit start: what the edits open comes from DBCtrlsKvStartup, not from static
// objects of their files, which a program linked against a library compiled file by file would
// not get. The unit runs for every test of this program, as a program's main starts it.

#include "kvlib/editors/DBCtrlsKv.h"

#include <gtest/gtest.h>

#include <functional>

#include "framework/themes/StyleHooks.h"
#include "framework/themes/StyleManager.h"
#include "kvlib/editors/CalculatorKv.h"
#include "kvlib/editors/DateTimeCalendarPickersKv.h"
#include "kvlib/editors/MemoEditFormsKv.h"
#include "kvlib/editors/PictureEditFormsKv.h"
#include "kvlib/editors/RichEditFormsKv.h"
#include "kvlib/foundation/toolctrls/LibManager.h"
#include "kvlib/grids/GridsKv.h"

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
