// The columns setup dialog over a grid of four columns, the second hidden and the first titled
// "A|B": the two lists, hiding and showing, moving as blocks in storage order, the width query and
// the write-back on OK only.

#include "kvlib/gridextras/DBGridKvCustomizeColumnsDialogs.h"

#include <gtest/gtest.h>

#include "framework/StdCtrls.h"
#include "kvlib/foundation/ButtonsKv.h"
#include "kvlib/memtable/MemTableKv.h"
#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"
#include "tests/kvlib/editors/EditorsModalAnswerTestUtil.h"

using namespace dbgridtest;

namespace {

// Four columns whose caption, visibility and width all differ from the defaults, so a test can
// tell a value carried by the dialog from one it made up. The hidden column sits between visible
// ones, so a position in the visible list and a position in storage are not the same.
struct TColumnsFixture : TDBGridKvFixture {
  TColumnsFixture() {
    Customize({L"ID", L"NAME", L"PRICE", L"CREATED"});
    // The lists show the "|" of a multi-level title as " - ", so the tests look this column up as
    // "A - B".
    Column(0)->GetTitle()->SetCaption(L"A|B");
    Column(1)->SetVisible(false);
    // The widths 50, 51, 52 and 53 differ, so a width still tells which column it belongs to after
    // a move: 52 is PRICE wherever it stands.
    for (Integer I = 0; I < 4; ++I) Column(I)->SetWidth(50 + I);
  }
  // Field names in the order of the grid's column collection, a hidden column marked with a
  // trailing "-".
  std::vector<String> GridOrder() {
    std::vector<String> R;
    for (Integer I = 0; I < Columns()->GetCount(); ++I)
      R.push_back(Column(I)->GetFieldName() + (Column(I)->GetVisible() ? L"" : L"-"));
    return R;
  }
};

// A dialog filled for the grid, not shown.
struct TDialog {
  std::unique_ptr<TDBGridKvCustomizeColumnsDialog> D;
  explicit TDialog(TCustomDBGridKv* Grid, TSize Size = {0, 0}) : D(new TDBGridKvCustomizeColumnsDialog(Application)) {
    // The dialog is made with a plain new, so this step is called by hand, and before InitDialog
    // fills the lists.
    D->AfterConstruction();
    D->InitDialog(Grid, Size);
  }
  TDBGridKvCustomizeColumnsDialog* operator->() const { return D.get(); }
  // A table's records in its order.
  static std::vector<String> Names(TDataSet* T) {
    std::vector<String> R;
    // The walk moves the table's cursor, and the buttons act on the current record when no row is
    // selected, so the cursor is put back. An empty table may give no bookmark, hence the check
    // before the return.
    TBookmark Here = T->GetBookmark();
    for (T->First(); !T->Eof(); T->Next()) R.push_back(T->FieldByName(L"ColumnName")->GetAsString());
    if (Here) T->GotoBookmark(Here);
    return R;
  }
  std::vector<String> Visible() const { return Names(D->MemTableKv1); }
  std::vector<String> Hidden() const { return Names(D->MemTableKv2); }
  // Every record in storage order, a hidden one marked.
  std::vector<String> Storage() const {
    std::vector<String> R;
    // Reads the record list under the tables, past what each of them shows, so hidden columns
    // appear too. Value 0 is the column's name, 2 its width and 3 its visibility.
    TRecordsListKv* L = D->MemTableKv1->GetMemTableData()->GetRecordsList();
    for (Integer I = 0; I < L->GetCount(); ++I)
      R.push_back(VarToStr(L->GetRec(I)->GetDataValue(0, dvvValueKv)) +
                  (L->GetRec(I)->GetDataValue(3, dvvValueKv).AsBoolean() ? L"" : L"-"));
    return R;
  }
  // Selects the left list's rows of these names.
  void SelectVisible(std::initializer_list<const wchar_t*> Names) {
    // Each name must be in the visible list. Selections add up over several calls, and the cursor
    // stays on the last name given.
    TMemTableKv* T = D->MemTableKv1;
    for (const wchar_t* N : Names) {
      ASSERT_TRUE(T->Locate(L"ColumnName", String(N), {})) << N;
      D->GridVisibleColumns->GetSelectedRows()->SetCurrentRowSelected(true);
    }
  }
};

// Answers the next modal form (the innermost one showing) with Action.
TModalFormAnswer Answer(std::function<void(TCustomForm*)> Action) {
  // Must be set up before the call that shows the dialog, because that call returns only once the
  // form is closed.
  return TModalFormAnswer(
      [] {
        for (Integer I = 0; I < Screen->GetFormCount(); ++I)
          if (Screen->GetForms(I)->GetFormState().Contains(fsModal)) return Screen->GetForms(I);
        // The cast gives both returns the same type, which a lambda without a stated return type
        // needs.
        return static_cast<TCustomForm*>(nullptr);
      },
      std::move(Action));
}

}  // namespace

TEST(DBGridKvCustomizeColumnsDialog, ListsVisibleAndHiddenColumnsFromTheFormResource) {
  TColumnsFixture F;
  EXPECT_EQ(ExecuteDBGridKvCustomizeColumnsDialogProc, &ExecuteDBGridKvCustomizeColumnsDialog);
  TDialog D(F.Grid);
  EXPECT_EQ(D.Visible(), (std::vector<String>{L"A - B", L"PRICE", L"CREATED"}));
  EXPECT_EQ(D.Hidden(), (std::vector<String>{L"NAME"}));
  EXPECT_EQ(D.Storage(), (std::vector<String>{L"A - B", L"NAME-", L"PRICE", L"CREATED"})) << "the design records went";
  EXPECT_EQ(D->MemTableKv1->FieldByName(L"Width")->GetAsInteger(), 50);
  // Both lists are views of one store, so hiding a column changes its flag and leaves its storage
  // position alone.
  EXPECT_EQ(D->MemTableKv2->GetExternalMemData(), D->MemTableKv1);
  EXPECT_EQ(D->GetCaption(), L"Columns setup");
  EXPECT_EQ(D->Label1->GetCaption(), L"Visible columns");
  EXPECT_EQ(D->bHide->GetHint(), L"Hide");
  EXPECT_TRUE(D->bHide->GetShowHint());
  EXPECT_EQ(D->GridVisibleColumns->GetColumns()->GetColumn(1)->GetTitle()->GetCaption(), L"Width");
  EXPECT_EQ(D->GetClientWidth(), 467);
  EXPECT_EQ(D->GetClientHeight(), 441);
  EXPECT_EQ(D->bOk->GetModalResult(), mrOk);
  EXPECT_TRUE(D->bCancel->GetCancel());
  EXPECT_NE(D->bMoveUp->GetResourceImageItem(), nullptr);
}

TEST(DBGridKvCustomizeColumnsDialog, HidingAndOkWritesVisibilityWidthAndOrderBack) {
  TColumnsFixture F;
  TSize Size{0, 0};
  auto A = Answer([](TCustomForm* Form) {
    auto* D = dynamic_cast<TDBGridKvCustomizeColumnsDialog*>(Form);
    ASSERT_NE(D, nullptr);
    D->MemTableKv1->Locate(L"ColumnName", L"PRICE", {});
    D->bHide->Click();
    D->MemTableKv2->Locate(L"ColumnName", L"NAME", {});
    D->bShow->Click();
    D->MemTableKv1->Locate(L"ColumnName", L"CREATED", {});
    // After the hide and the show the storage is ID, NAME, PRICE-, CREATED. One step up takes
    // CREATED past the hidden PRICE, which gives ID, NAME, CREATED, PRICE-.
    D->bMoveUp->Click();
    D->bOk->Click();
  });
  EXPECT_TRUE(F.Grid->GetDBGridCenter() != nullptr);
  F.Grid->GetDBGridCenter()->ShowCustomizeColumnsDialog(F.Grid);
  EXPECT_EQ(A.Shown(), 1);
  EXPECT_EQ(F.GridOrder(), (std::vector<String>{L"ID", L"NAME", L"CREATED", L"PRICE-"}));
  // PRICE is now last and still has its 52: the width travels with its column, not with the
  // position.
  EXPECT_EQ(F.Column(3)->GetWidth(), 52);
}

TEST(DBGridKvCustomizeColumnsDialog, CancelLeavesTheGridAsItWas) {
  TColumnsFixture F;
  std::vector<String> Before = F.GridOrder();
  TSize Size{0, 0};
  auto A = Answer([](TCustomForm* Form) {
    auto* D = static_cast<TDBGridKvCustomizeColumnsDialog*>(Form);
    // Both clicks change the dialog's own records only; the grid must not see them without an OK.
    D->bHide->Click();
    D->bMoveDown->Click();
    D->bCancel->Click();
  });
  EXPECT_FALSE(ExecuteDBGridKvCustomizeColumnsDialog(F.Grid, Size, nullptr));
  EXPECT_EQ(A.Shown(), 1);
  EXPECT_EQ(F.GridOrder(), Before);
}

TEST(DBGridKvCustomizeColumnsDialog, WithEveryColumnHiddenTheLeftButtonsDoNothing) {
  TColumnsFixture F;
  TDialog D(F.Grid);
  D.SelectVisible({L"A - B", L"PRICE", L"CREATED"});
  D->bHide->Click();
  EXPECT_TRUE(D.Visible().empty());
  // The hidden rows must leave the selection as well, or the next button would act on rows the
  // list no longer shows.
  EXPECT_EQ(D->GridVisibleColumns->GetSelectedRows()->GetCount(), 0);
  const std::vector<String> Storage = D.Storage();
  for (TSpeedButtonKv* B : {D->bMoveUp, D->bMoveDown, D->bSetWidth, D->bHide}) {
    B->Click();
    EXPECT_EQ(D.Storage(), Storage) << B->GetName();
  }
  // The right list follows storage order, not the order of hiding: NAME was hidden first but
  // stands second.
  EXPECT_EQ(D.Hidden(), (std::vector<String>{L"A - B", L"NAME", L"PRICE", L"CREATED"}));
}

TEST(DBGridKvCustomizeColumnsDialog, MovesGoAsOneBlockByStoragePosition) {
  TColumnsFixture F;
  // Up puts the block one place above its first column, down one place below its last, counted in
  // storage with hidden columns included. PRICE and CREATED at 2 and 3 go up to 1 and 2, before
  // NAME. If the leading column is already at the edge, nothing moves, not even the others
  // selected.
  struct {
    const char* Name;
    std::vector<const wchar_t*> Selected;
    bool Up;
    std::vector<String> Storage;
  } Cases[] = {
      {"the first stored column up", {L"A - B"}, true, {L"A - B", L"NAME-", L"PRICE", L"CREATED"}},
      {"the last stored column down", {L"CREATED"}, false, {L"A - B", L"NAME-", L"PRICE", L"CREATED"}},
      {"two apart up join before the first", {L"PRICE", L"CREATED"}, true, {L"A - B", L"PRICE", L"CREATED", L"NAME-"}},
      {"two apart up", {L"A - B", L"CREATED"}, true, {L"A - B", L"NAME-", L"PRICE", L"CREATED"}},
      {"down past the hidden column", {L"A - B"}, false, {L"NAME-", L"A - B", L"PRICE", L"CREATED"}},
      {"two apart down", {L"A - B", L"PRICE"}, false, {L"NAME-", L"CREATED", L"A - B", L"PRICE"}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // A new dialog for each case starts from the grid's own order, since no case writes back.
    TDialog D(F.Grid);
    for (const wchar_t* N : C.Selected) D.SelectVisible({N});
    (C.Up ? D->bMoveUp : D->bMoveDown)->Click();
    EXPECT_EQ(D.Storage(), C.Storage);
  }
}

TEST(DBGridKvCustomizeColumnsDialog, NonAdjacentColumnsMovedUpBecomeOneBlock) {
  TColumnsFixture F;
  F.Columns()->Add()->SetFieldName(L"ID");
  // The lists name a column by its caption, so this second column on the field ID needs one of its
  // own.
  F.Column(4)->GetTitle()->SetCaption(L"E");
  TDialog D(F.Grid);
  D.SelectVisible({L"PRICE", L"E"});
  D->bMoveUp->Click();
  // PRICE at 2 and E at 4 close up at 1 and 2, and CREATED, which stood between them, ends up
  // after NAME.
  EXPECT_EQ(D.Storage(), (std::vector<String>{L"A - B", L"PRICE", L"E", L"NAME-", L"CREATED"}));
  EXPECT_EQ(D->MemTableKv1->FieldByName(L"ColumnName")->GetAsString(), L"PRICE") << "back on the first moved";
}

TEST(DBGridKvCustomizeColumnsDialog, TheWidthQuerySetsTheChosenRecordsOrRaisesForANonNumber) {
  TColumnsFixture F;
  TDialog D(F.Grid);
  D.SelectVisible({L"PRICE", L"CREATED"});
  auto Type = [](const wchar_t* Text) {
    // Text is captured by value because the answer runs after Type has returned.
    return Answer([Text](TCustomForm* Form) {
      auto* Edit = dynamic_cast<TEdit*>(Form->FindComponent(L"Value"));
      ASSERT_NE(Edit, nullptr);
      // The cursor is on CREATED, whose width is 53, so 52 can only come from the first selected
      // row.
      EXPECT_EQ(Edit->GetText(), L"52") << "the first selected record's width";
      EXPECT_EQ(Form->GetCaption(), L"Enter a numerical value");
      Edit->SetText(Text);
      Form->SetModalResult(mrOk);
    });
  };
  auto Widths = [&] {
    std::vector<Integer> R;
    TRecordsListKv* L = D->MemTableKv1->GetMemTableData()->GetRecordsList();
    for (Integer I = 0; I < L->GetCount(); ++I) R.push_back(L->GetRec(I)->GetDataValue(2, dvvValueKv).AsInteger());
    return R;
  };
  {
    // The block ends this answer before the next one is set up.
    auto A = Type(L"abc");
    EXPECT_THROW(D->bSetWidth->Click(), EConvertError);
    EXPECT_EQ(A.Shown(), 1);
  }
  // The text is converted before any record is changed, so a bad entry leaves every width as it
  // was.
  EXPECT_EQ(Widths(), (std::vector<Integer>{50, 51, 52, 53}));
  {
    auto A = Type(L"80");
    D->bSetWidth->Click();
    EXPECT_EQ(A.Shown(), 1);
  }
  // The selection outlived the failed query: both selected records take 80, and the others keep 50
  // and 51.
  EXPECT_EQ(Widths(), (std::vector<Integer>{50, 51, 80, 80}));
}

TEST(DBGridKvCustomizeColumnsDialog, TheFormSizeComesBackEvenOnCancel) {
  TColumnsFixture F;
  TSize Size{0, 0};
  TSize Designed;
  auto A = Answer([&Designed](TCustomForm* Form) {
    Designed = TSize(Form->GetWidth(), Form->GetHeight());
    Form->SetBounds(Form->GetLeft(), Form->GetTop(), Designed.cx + 40, Designed.cy + 30);
    static_cast<TDBGridKvCustomizeColumnsDialog*>(Form)->bCancel->Click();
  });
  EXPECT_FALSE(ExecuteDBGridKvCustomizeColumnsDialog(F.Grid, Size, nullptr));
  // Designed is filled only when the form was shown, so the sizes below mean nothing without this.
  ASSERT_EQ(A.Shown(), 1);
  EXPECT_EQ(Size, TSize(Designed.cx + 40, Designed.cy + 30));
  {
    // The next dialog opens at that size.
    TDialog D(F.Grid, Size);
    EXPECT_EQ(D->GetWidth(), Size.cx);
    EXPECT_EQ(D->GetHeight(), Size.cy);
    // The two lists share what the button column leaves.
    Integer Half = (D->Panel1->GetWidth() - D->PanelButtons->GetWidth()) / 2;
    EXPECT_EQ(D->PanelVisibleColumns->GetWidth(), Half);
    EXPECT_EQ(D->PanelHiddenColumns->GetWidth(), Half);
  }
  TDialog Plain(F.Grid, {0, 0});
  EXPECT_EQ(Plain->GetClientWidth(), 467) << "0 x 0 keeps the designed size";
}

TEST(DBGridKvCustomizeColumnsDialog, AnErrorWhileWritingBackStillEndsTheColumnsUpdate) {
  TColumnsFixture F;
  TDialog D(F.Grid);
  D.SelectVisible({L"CREATED"});
  // The storage is now A - B, NAME-, CREATED, PRICE, so the record at index 2 is the moved one.
  D->bMoveUp->Click();
  // The third stored record loses its width: writing it back fails half-way.
  TMemoryRecordKv* Rec = D->MemTableKv1->GetMemTableData()->GetRecordsList()->GetRec(2);
  Rec->Edit();
  Rec->SetDataValue(2, dvvValueKv, Null);
  Rec->Post();
  EXPECT_THROW(D->AssignBackColumnSettings(D->MemTableKv1, F.Grid), Exception);
  // A count left above 0 would keep the grid's columns locked in an update after the error.
  EXPECT_EQ(F.Columns()->GetUpdateCount(), 0);
  std::vector<String> Fields = F.ColumnFields();
  // Sorted because the order after a half-done write-back is not fixed; what counts is that no
  // column is lost or doubled.
  std::sort(Fields.begin(), Fields.end());
  EXPECT_EQ(Fields, (std::vector<String>{L"CREATED", L"ID", L"NAME", L"PRICE"})) << "each column once";
}
