// The data grid's cell editor: the keys it hands to the grid, the find dialog from it, and the
// copy of the previous record's value.

#include <gtest/gtest.h>

#include "framework/ExtCtrls.h"
#include "kvlib/axisgrid/dbaxisgrids/DBLookupUtilsKv.h"
#include "kvlib/dbgrid/DBGridKv.h"
#include "tests/kvlib/dbgrid/DBGridKvFindDialogRecorder.h"
#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"
#include "tests/kvlib/grids/GridsKvInputTestUtil.h"

using namespace dbgridtest;
using gridinputtest::PostKey;

namespace {

// The grid with its form shown and the editor open on NAME of the second record.
struct TEditorFixture : TDBGridKvFixture {
  // Windows gives focus to a visible window, so the form is shown first. Record and column are
  // chosen before ShowEditor so that the editor opens on that cell, and the pump handles the
  // messages this leaves waiting.
  TEditorFixture() {
    Form->Show();
    Grid->SetFocus();
    Go(2);
    Grid->SetSelectedIndex(1);
    Grid->ShowEditor();
    ctltest::Pump();
  }
  TInplaceEdit* Editor() const { return Grid->GetInplaceEditor(); }
  // Keys posted to this inner window reach the editor before the grid. It needs an open editor, as
  // Editor() is dereferenced unchecked.
  HWND EditWnd() const { return Editor()->GetEditCoreControl()->GetHandle(); }
};

}  // namespace

// The editor starts on column 1. With dghEnterAsTab Enter moves the selection to column 2; without
// it the selection stays where it is.
TEST(DBGridKvInplaceEdit, EnterGoesToTheGridOnlyAsTab) {
  for (bool EnterAsTab : {false, true}) {
    TEditorFixture F;
    if (EnterAsTab) F.Grid->SetOptionsKv(F.Grid->GetOptionsKv() << dghEnterAsTab);
    ASSERT_TRUE(F.Editor() && F.Editor()->GetVisible());
    PostKey(F.EditWnd(), VK_RETURN);
    EXPECT_EQ(F.Grid->GetSelectedIndex(), EnterAsTab ? 2 : 1) << EnterAsTab;
  }
}

TEST(DBGridKvInplaceEdit, CtrlFTwiceStartsSearchThenOpensTheFindDialogWithTheSelection) {
  TFindDialogRecorder Recorder;
  TEditorFixture F;
  F.Grid->SetOptionsKv(F.Grid->GetOptionsKv() << dghIncSearch << dghDialogFind);
  PostKey(F.EditWnd(), 'F', false, true);
  EXPECT_TRUE(F.Grid->GetInplaceSearching());
  EXPECT_TRUE(Recorder.Texts.empty());
  // The editor comes back over the search, with part of its text selected.
  F.Grid->ShowEditor();
  ctltest::Pump();
  ASSERT_TRUE(F.Editor()->GetVisible());
  // Characters 0 to 3 of the name are "Arm", which must arrive as the find dialog's text.
  F.Editor()->SetSel(0, 3);
  PostKey(F.EditWnd(), 'F', false, true);
  EXPECT_FALSE(F.Grid->GetInplaceSearching());
  EXPECT_EQ(Recorder.Texts, std::vector<String>{L"Arm"});
}

// ---- The previous record's value ---------------------------------------------------------------------

TEST(DBGridKvInplaceEdit, PreviousRecordValueIsCopiedOnlyWhereItCan) {
  // Record 2 takes "Elma" from record 1. Record 1 has nothing before it and keeps its own "Elma",
  // and the read-only column keeps "Ayva".
  struct TCase {
    const char* Name;
    Integer Id;
    bool ReadOnly;
    const wchar_t* NameAfter;
  };
  const TCase Cases[] = {
      {"second record", 2, false, L"Elma"},
      {"first record", 1, false, L"Elma"},
      {"read-only column", 3, true, L"Ayva"},
  };
  for (const TCase& C : Cases) {
    TDBGridKvFixture F;
    F.Go(C.Id);
    F.Grid->SetSelectedIndex(1);
    F.Column(1)->SetReadOnly(C.ReadOnly);
    // No editor was opened here, so the key goes straight to the grid's window.
    PostKey(F.Grid->GetHandle(), 222, false, true);
    EXPECT_EQ(F.DS->FieldByName(L"NAME")->GetAsString(), C.NameAfter) << C.Name;
    // An unchanged ID shows that reading the previous record did not leave the dataset standing on
    // it.
    EXPECT_EQ(F.DS->FieldByName(L"ID")->GetAsInteger(), C.Id) << C.Name;
    // A refused copy must not put the dataset into edit state either.
    if (C.ReadOnly) {
      EXPECT_EQ(F.DS->GetState(), dsBrowse) << C.Name;
    }
  }
}

// The column shows TXT of the city whose LK equals K. Copying from the row above must therefore
// change the key K from 3 to 2, and the shown text follows from "Çorum" to "Iğdır".
TEST(DBGridKvInplaceEdit, PreviousRecordValueOfALookupColumnCopiesItsKeys) {
  TDBGridKvUnit Unit;
  ctltest::TFormHolder Form{600, 400};
  auto* Master = new TArrayDataSet(Form.Form);
  auto* Cities = new TArrayDataSet(Form.Form);
  auto* Source = new TDataSource(Form.Form);
  auto* Grid = new TTestDBGridKv(Form.Form);
  Master->GetFieldDefs()->Add(L"K", ftInteger);
  Master->Open();
  for (Integer K : {1, 2, 3}) Master->AppendRecord({K});
  Cities->GetFieldDefs()->Add(L"LK", ftInteger);
  Cities->GetFieldDefs()->Add(L"TXT", ftWideString, 20);
  Cities->Open();
  Cities->AppendRecord({1, L"İzmir"});
  Cities->AppendRecord({2, L"Iğdır"});
  Cities->AppendRecord({3, L"Çorum"});
  Cities->First();
  Source->SetDataSet(Master);
  Grid->SetBounds(0, 0, 500, 300);
  Grid->SetParent(Form.Form);
  Grid->HandleNeeded();
  Grid->SetDataSource(Source);
  Grid->GetColumns()->BeginUpdate();
  TColumnKv* Column = Grid->GetColumns()->Add();
  Column->SetFieldName(L"K");
  Grid->GetColumns()->EndUpdate();
  TDBLookupDataKv* L = Column->GetLookupParams();
  L->SetKeyFieldNames(L"K");
  L->SetLookupDataSet(Cities);
  L->SetLookupKeyFieldNames(L"LK");
  L->SetLookupDisplayFieldName(L"TXT");
  Master->Locate(L"K", 3, {});
  ASSERT_EQ(Column->DisplayText(), L"Çorum");
  Grid->SetValueFromPrevRecord();
  EXPECT_EQ(Master->FieldByName(L"K")->GetAsInteger(), 2);
  EXPECT_EQ(Column->DisplayText(), L"Iğdır");
}
