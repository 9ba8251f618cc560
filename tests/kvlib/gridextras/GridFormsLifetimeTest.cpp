// Forms with each grid of the family (the base grid, the axis grid, the data grid, the lookup grid)
// and their editors, made and freed round after round: each round's form shown, painted, its cell
// editor shown and dropped down, its data-aware editors' drop-downs opened and closed. Over a few
// hundred rounds the heap blocks the rounds make are all freed again, the process's committed
// private memory stays flat and the windows are given back (and, where the system counts them,
// the GDI and user objects). Counts over many rounds, not timings: a busy machine changes nothing.

#include <gtest/gtest.h>

#include <functional>

#include "framework/Forms.h"
#include "framework/WinApi.h"
// (after windows.h, which it needs)
#include <psapi.h>

#include "kvlib/axisgrid/dbaxisgrids/InplaceEdit.h"
#include "kvlib/dbgrid/DBGridKv.h"
#include "kvlib/editors/DBCtrlsKv.h"
#include "kvlib/gridextras/DBLookupGridsKv.h"
#include "kvlib/memtable/MemTableKv.h"
#include "tests/framework/TestAllocator.h"
#include "tests/kvlib/axisgrid/AxisGridTestUtil.h"
#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"
#include "tests/kvlib/grids/GridsKvTestUtil.h"

namespace {

// Committed private memory, region by region (Wine answers no private usage of its own).
Int64 PrivateBytes() {
  Int64 Sum = 0;
  MEMORY_BASIC_INFORMATION M;
  for (char* P = nullptr; VirtualQuery(P, &M, sizeof(M)) == sizeof(M);
       P = static_cast<char*>(M.BaseAddress) + M.RegionSize) {
    if (M.State == MEM_COMMIT && M.Type == MEM_PRIVATE) Sum += Int64(M.RegionSize);
    if (static_cast<char*>(M.BaseAddress) + M.RegionSize <= P) break;
  }
  return Sum;
}

// The windows of this thread, top-level and child.
Integer ThreadWindows() {
  Integer Count = 0;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND Wnd, LPARAM P) -> BOOL {
        ++*reinterpret_cast<Integer*>(P);
        EnumChildWindows(
            Wnd,
            [](HWND, LPARAM Q) -> BOOL {
              ++*reinterpret_cast<Integer*>(Q);
              return TRUE;
            },
            P);
        return TRUE;
      },
      LPARAM(&Count));
  return Count;
}

// The process's GDI objects: the system's count where it keeps one; Wine answers 0 and takes a
// handle's index alone for the object, so there the live objects are counted index by index.
Integer GdiObjects() {
  if (const DWORD N = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS)) return Integer(N);
  Integer Count = 0;
  for (UINT_PTR Index = 1; Index < 0x10000; ++Index)
    if (GetObjectType(reinterpret_cast<HGDIOBJ>(Index))) ++Count;
  return Count;
}

TMemTableKv* MakeTable(TComponent* Owner) {
  auto* T = new TMemTableKv(Owner);
  T->GetFieldDefs()->Add(L"ID", ftInteger);
  T->GetFieldDefs()->Add(L"AD", ftWideString, 20);
  T->GetFieldDefs()->Add(L"TUTAR", ftCurrency);
  T->GetFieldDefs()->Add(L"AKTIF", ftBoolean);
  T->GetFieldDefs()->Add(L"TARIH", ftDate);
  T->CreateDataSet();
  for (Integer I = 1; I <= 30; ++I)
    T->AppendRecord({I, L"Şehir " + IntToStr(I % 4), Currency(I), I % 2 == 0, EncodeDate(2024, 1, I)});
  T->First();
  return T;
}

TDataSource* MakeSource(TComponent* Owner) {
  auto* S = new TDataSource(Owner);
  S->SetDataSet(MakeTable(Owner));
  return S;
}

template <class T>
T* Place(TForm* Form, T* Control, Integer Top, Integer Height) {
  Control->SetBounds(0, Top, 560, Height);
  Control->SetParent(Form);
  return Control;
}

// The grid's cell editor shown on its current cell, dropped down and closed when it has a list.
void EditCell(TCustomGridKv* Grid) {
  Grid->SetFocus();
  Grid->ShowEditor();
  if (auto* Editor = dynamic_cast<TDBAxisGridInplaceEdit*>(Grid->GetInplaceEditor())) {
    Editor->DropDown();
    Editor->CloseUp(false);
  }
}

void BaseGridRound(TForm* Form) {
  auto* Grid = Place(Form, new gridtest::TTestGridKv(Form), 0, 300);
  Grid->SetColCount(8);
  Grid->SetRowCount(40);
  Grid->SetOptions(Grid->GetOptions() << goEditingKv);
  Form->Show();
  EditCell(Grid);
}

void AxisGridRound(TForm* Form) {
  auto* Grid = Place(Form, new axisgridtest::TTestAxisGridKv(Form), 0, 300);
  Grid->SetDataSource(MakeSource(Form));
  Form->Show();
  EditCell(Grid);
}

// The data grid with footers, the filter row, the search panel and grouping, its cell editors (a
// text's, a date's) and the filter row's; beside it the data-aware editors on the same table. Every
// fourth round also drops down the title's filter list, the date's calendar and the number's
// calculator.
void DataGridRound(TForm* Form, bool DropDowns) {
  TDataSource* Source = MakeSource(Form);
  auto* Grid = Place(Form, new TDBGridKv(Form), 0, 300);
  Grid->SetDataSource(Source);
  Grid->SetOptions(Grid->GetOptions() << dgEditing);
  Grid->SetFooterRowCount(1);
  Grid->GetColumns()->GetColumn(0)->GetFooter()->SetValueType(fvtCount);
  Grid->GetColumns()->GetColumn(2)->GetFooter()->SetValueType(fvtSum);
  Grid->GetSumList()->SetActive(true);
  Grid->GetSTFilter()->SetVisible(true);
  Grid->GetSearchPanel()->SetEnabled(true);
  Grid->GetSearchPanel()->SetVisible(true);
  auto* Level = static_cast<TDBGridKvDataGroupLevelKv*>(Grid->GetDataGrouping()->GetGroupLevels()->Add());
  Level->SetColumn(Grid->GetColumns()->GetColumn(1));
  Grid->GetDataGrouping()->SetGroupPanelVisible(true);
  Grid->GetDataGrouping()->SetActive(true);
  auto* Edit = Place(Form, new TDBEditKv(Form), 310, 22);
  auto* Date = Place(Form, new TDBDateTimeEditKv(Form), 335, 22);
  auto* Number = Place(Form, new TDBNumberEditKv(Form), 360, 22);
  auto* Check = Place(Form, new TDBCheckBoxKv(Form), 385, 22);
  Edit->SetDataSource(Source);
  Edit->SetDataField(L"AD");
  Date->SetDataSource(Source);
  Date->SetDataField(L"TARIH");
  Number->SetDataSource(Source);
  Number->SetDataField(L"TUTAR");
  Check->SetDataSource(Source);
  Check->SetDataField(L"AKTIF");
  Form->Show();
  Grid->SetFocus();
  Grid->StartFilterEdit(1);
  Grid->StopFilterEdit();
  Grid->SetSearchFilter(L"1");
  for (Integer Y = 5; Y < 290; Y += 9) Grid->Perform(WM_MOUSEMOVE, 0, MAKELPARAM(40 + Y, Y));
  Grid->Perform(WM_KEYDOWN, VK_NEXT, 0);
  Grid->SetSelectedIndex(1);
  EditCell(Grid);
  Grid->SetSelectedIndex(4);
  EditCell(Grid);
  if (!DropDowns) return;
  Grid->DropDownInTitleFilterList(Grid->GetColumns()->GetColumn(1));
  ctltest::Pump();
  Date->SetFocus();
  Date->DropDown();
  Date->CloseUp(false);
  Number->SetFocus();
  Number->DropDown();
  Number->CloseUp(false);
}

void LookupGridRound(TForm* Form) {
  auto* Grid = Place(Form, new TDBLookupGridKv(Form), 0, 200);
  Grid->SetListSource(MakeSource(Form));
  Grid->SetKeyField(L"ID");
  Grid->SetListField(L"AD");
  Grid->GetSpecRow()->SetCellsText(L"(yok)");
  Grid->GetSpecRow()->SetVisible(true);
  Form->Show();
  Grid->SetFocus();
  Grid->Perform(WM_KEYDOWN, VK_NEXT, 0);
  ctltest::Pump();
}

struct TResources {
  Int64 Bytes = 0;
  Integer Windows = 0, Gdi = 0;
  DWORD User = 0;  // 0 where the system keeps no count (Wine)
  static TResources Now() {
    return {PrivateBytes(), ThreadWindows(), GdiObjects(), GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS)};
  }
};

void Rounds(const std::function<void(TForm*, Integer)>& Fill, Integer Count, long& Blocks) {
  for (Integer I = 0; I < Count; ++I) {
    TAllocations Counted;
    {
      ctltest::TFormHolder Form(600, 420);
      Fill(Form.Form, I);
      ctltest::Pump();
      Form->Hide();
    }
    Blocks += Counted.Count - Counted.Freed;
  }
}

}  // namespace

TEST(GridFormsLifetime, FormsWithEachGridAndItsEditorsGiveBackWhatTheyTook) {
  struct TCase {
    const char* Name;
    std::function<void(TForm*, Integer)> Fill;  // the form of round I
    Integer Rounds;
  };
  const TCase Cases[] = {
      {"the base grid", [](TForm* Form, Integer) { BaseGridRound(Form); }, 50},
      {"the axis grid", [](TForm* Form, Integer) { AxisGridRound(Form); }, 50},
      {"the data grid and the data-aware editors", [](TForm* Form, Integer I) { DataGridRound(Form, I % 4 == 0); },
       100},
      {"the lookup grid", [](TForm* Form, Integer) { LookupGridRound(Form); }, 50},
  };
  dbgridtest::TDBGridKvUnit Unit;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    long Blocks = 0;
    // What the first rounds make once (caches, the shared drop-down forms) stays.
    Rounds(C.Fill, 4, Blocks);
    Blocks = 0;
    const TResources Before = TResources::Now();
    Rounds(C.Fill, C.Rounds / 2, Blocks);
    const TResources Half = TResources::Now();
    Rounds(C.Fill, C.Rounds - C.Rounds / 2, Blocks);
    const TResources After = TResources::Now();
    // A form's grid took some 100 KB a round when it leaked; a block a round is a leak too.
    EXPECT_LT(Blocks, C.Rounds / 10) << "heap blocks kept";
    EXPECT_LT(After.Bytes - Half.Bytes, Int64(256) << 10) << "private bytes grown over the later half";
    EXPECT_LT(After.Bytes - Before.Bytes, Int64(1) << 20) << "private bytes grown";
    EXPECT_EQ(After.Windows, Before.Windows);
    EXPECT_LE(After.Gdi, Before.Gdi + 4) << "GDI objects";
    EXPECT_LE(After.User, Before.User + 4) << "user objects";
  }
}
