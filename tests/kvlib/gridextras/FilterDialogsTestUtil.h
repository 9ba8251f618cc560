#pragma once
// The custom filter dialog's and the filter drop-down forms' fixture: a grid over an in-memory
// table with a text column NAME, a number column AMOUNT and a date column BORN; and the answering
// of the modal windows they show.

#include <functional>
#include <vector>

#include "framework/StdCtrls.h"
#include "kvlib/dbgrid/DBGridKv.h"
#include "kvlib/memtable/MemTableKv.h"
#include "tests/framework/dialogs/DialogDriver.h"
#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"

namespace filterdialogstest {

struct TTableGridFixture {
  dbgridtest::TDBGridKvUnit Unit;
  ctltest::TFormHolder Form{600, 400};
  TMemTableKv* Table;
  TDataSource* Source;
  dbgridtest::TTestDBGridKv* Grid;

  explicit TTableGridFixture(std::initializer_list<const wchar_t*> Names = {L"Ankara", L"Bursa", L"İzmir"})
      : Table(new TMemTableKv(Form.Form)), Source(new TDataSource(Form.Form)) {
    Table->GetFieldDefs()->Add(L"ID", ftInteger);
    Table->GetFieldDefs()->Add(L"NAME", ftWideString, 40);
    Table->GetFieldDefs()->Add(L"AMOUNT", ftInteger);
    Table->GetFieldDefs()->Add(L"BORN", ftDate);
    Table->CreateDataSet();
    Integer Id = 0;
    for (const wchar_t* N : Names) {
      ++Id;
      Table->AppendRecord({Id, String(N), Id * 3, EncodeDate(2020, 1, Id % 28 + 1)});
    }
    Table->First();
    Source->SetDataSet(Table);
    Grid = new dbgridtest::TTestDBGridKv(Form.Form);
    Grid->SetBounds(0, 0, 500, 300);
    Grid->SetParent(Form.Form);
    Grid->HandleNeeded();
    Grid->SetDataSource(Source);
    Grid->SetOptionsKv(Grid->GetOptionsKv() << dghAutoSortMarking);
    Grid->GetSTFilter()->SetVisible(true);
  }
  TColumnKv* Column(const wchar_t* FieldName) const {
    for (Integer I = 0; I < Grid->GetColumns()->GetCount(); ++I)
      if (Grid->GetColumns()->GetColumn(I)->GetFieldName() == FieldName) return Grid->GetColumns()->GetColumn(I);
    return nullptr;
  }
  std::vector<String> Names() const {
    std::vector<String> R;
    TBookmark B = Table->GetBookmark();
    for (Table->First(); !Table->GetEof(); Table->Next()) R.push_back(Table->FieldByName(L"NAME")->GetAsString());
    Table->GotoBookmark(B);
    return R;
  }
};

// The modal form showing now, other than Except.
inline TCustomForm* ModalFormOtherThan(TCustomForm* Except) {
  for (Integer I = 0; I < Screen->GetFormCount(); ++I) {
    TCustomForm* F = Screen->GetForms(I);
    if (F != Except && F->GetVisible() && F->GetFormState().Contains(fsModal)) return F;
  }
  return nullptr;
}

// The texts of a form's labels, joined.
inline String LabelTexts(TCustomForm* Form) {
  String R;
  for (Integer I = 0; I < Form->GetComponentCount(); ++I)
    if (auto* L = dynamic_cast<TLabel*>(Form->GetComponents(I))) R += L->GetCaption() + L"\n";
  return R;
}

// Answers an error box with the Enter key posted to its focused control.
inline void PostEnter(TCustomForm* Box) {
  HWND Target = GetFocus();
  if (!Target || (Target != Box->GetHandle() && !IsChild(Box->GetHandle(), Target))) Target = Box->GetHandle();
  dlgtest::PostKey(Target, VK_RETURN);
}

}  // namespace filterdialogstest
