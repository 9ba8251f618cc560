// The grid's accessories come from the grid unit's start, not from static objects of their files:
// a program whose linker leaves those files out (a library compiled file by file) would otherwise
// get none of them. Static objects run once, before the tests: a seam found filled again after the
// unit ended and started again was filled by the start.

#include <gtest/gtest.h>

#include <functional>

#include "framework/System.h"
#include "kvlib/axisgrid/dbaxisgrids/DropDownBox.h"
#include "kvlib/dbgrid/dbgridkv/Seams.h"
#include "kvlib/dbgrid/dbgridkv/UnitStart.h"
#include "kvlib/gridextras/DBGridKvAccessories.h"
#include "kvlib/gridextras/DBLookupGridsKv.h"
#include "tests/framework/TestAllocator.h"

namespace {

struct TAccessoryCase {
  const char* Name;
  std::function<bool()> Installed;
};

const TAccessoryCase AccessoryCases[] = {
    {"cut", [] { return CutDBGridKvToClipboardProc != nullptr; }},
    {"copy", [] { return CopyDBGridKvToClipboardProc != nullptr; }},
    {"paste", [] { return PasteDBGridKvFromClipboardProc != nullptr; }},
    {"delete", [] { return DeleteDBGridKvSelectionProc != nullptr; }},
    {"find dialog", [] { return ExecuteDBGridKvFindDialogProc != nullptr; }},
    {"filter list", [] { return FilterDropDownFormProc != nullptr; }},
    {"title filter list", [] { return DBGridFilterDropDownFormProc != nullptr; }},
    {"custom filter dialog", [] { return ExecuteDBGridKvSimpleFilterDialogProc != nullptr; }},
    {"columns dialog", [] { return ExecuteDBGridKvCustomizeColumnsDialogProc != nullptr; }},
    {"title drag window", [] { return GetDBGridTitleDragWinProc != nullptr; }},
    {"image list", [] { return DBGridKvGetIMList10Proc != nullptr; }},
    {"disabled image list", [] { return DBGridKvGetIMList10DisabledProc != nullptr; }},
    {"search panel with hit count", [] { return DBGridSearchPanelControlFactory != &DefaultDBGridSearchPanelControl; }},
    {"navigator panel", [] { return DBGridScrollBarPanelFactory != &DefaultDBGridScrollBarPanel; }},
    {"lookup list box", [] { return PopupDataGridBoxFactoryKv != nullptr; }},
};

}  // namespace

TEST(DBGridKvAccessories, TheGridStartInstallsEveryAccessoryAndTheEndRemovesThem) {
  // Each test starts and ends the unit for itself, so it is ended here.
  for (const TAccessoryCase& C : AccessoryCases) EXPECT_FALSE(C.Installed()) << C.Name << " before the start";
  for (TClass C : {TDBLookupGridKv::StaticClass(), TDBLookupGridColumnKv::StaticClass()})
    if (GetClass(C->ClassName())) UnRegisterClass(C);

  DBGridKvStartup();
  for (const TAccessoryCase& C : AccessoryCases) EXPECT_TRUE(C.Installed()) << C.Name << " after the start";
  EXPECT_NE(GetClass(L"TDBLookupGridKv"), nullptr);
  EXPECT_NE(GetClass(L"TDBLookupGridColumnKv"), nullptr);
  // A nested pair changes nothing.
  DBGridKvStartup();
  DBGridKvShutdown();
  for (const TAccessoryCase& C : AccessoryCases) EXPECT_TRUE(C.Installed()) << C.Name << " after a nested end";

  DBGridKvShutdown();
  for (const TAccessoryCase& C : AccessoryCases) EXPECT_FALSE(C.Installed()) << C.Name << " after the end";
}

// A routine a program put into a seam itself is its own: neither the start nor the end replaces it
// (a test's stand-in, a program's own dialog).
TEST(DBGridKvAccessories, AStartAndAnEndKeepARoutineTheProgramSetItself) {
  static Integer Calls = 0;
  ExecuteDBGridKvFindDialogProc = [](TCustomDBGridKv*, const String&, const String&, const TColumnFieldsArrKv&,
                                     bool) { ++Calls; };
  const TExecuteDBGridKvFindDialogProc Own = ExecuteDBGridKvFindDialogProc;
  DBGridKvStartup();
  EXPECT_EQ(ExecuteDBGridKvFindDialogProc, Own);
  DBGridKvShutdown();
  ASSERT_EQ(ExecuteDBGridKvFindDialogProc, Own);
  ExecuteDBGridKvFindDialogProc(nullptr, String(), String(), {}, false);
  EXPECT_EQ(Calls, 1);
  ExecuteDBGridKvFindDialogProc = nullptr;
}

// A grid start that fails half way (each of its allocations refused in turn) leaves no accessory in
// place and counts nothing: the next start fills every seam, and its end empties them.
TEST(DBGridKvAccessories, AStartThatFailsHalfWayCanBeMadeAgain) {
  const long Failures = RefuseEachAllocationInTurn(DBGridKvStartup, [](long Left) {
    for (const TAccessoryCase& C : AccessoryCases)
      ASSERT_FALSE(C.Installed()) << C.Name << " after the start failed at " << Left;
    DBGridKvStartup();
    for (const TAccessoryCase& C : AccessoryCases)
      ASSERT_TRUE(C.Installed()) << C.Name << " after a start again at " << Left;
    DBGridKvShutdown();
    for (const TAccessoryCase& C : AccessoryCases)
      ASSERT_FALSE(C.Installed()) << C.Name << " after its end at " << Left;
  });
  EXPECT_GT(Failures, 0);
  for (const TAccessoryCase& C : AccessoryCases) EXPECT_TRUE(C.Installed()) << C.Name << " after the start that went through";
  DBGridKvShutdown();
}
