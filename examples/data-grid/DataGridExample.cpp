// The data grid in a program of one's own: a form with an in-memory table of 1,000 records shown
// in a TDBGridKv, which is used as it is (no descendant) and makes a column for each field of the
// table itself. CMakeLists.txt beside this file builds it with the libraries' targets.
#include "framework/DB.h"
#include "framework/Forms.h"
#include "kvlib/axisgrid/DBAxisGridsKv.h"
#include "kvlib/dbgrid/DBGridKv.h"
#include "kvlib/memtable/MemTableKv.h"

namespace {

// The form, built in code (no form resource).
class TfrmExample : public TForm {
  DECLARE_CLASS(TfrmExample, TForm)
 public:
  explicit TfrmExample(TComponent* AOwner) : TForm(AOwner, 0) {
    SetPosition(poScreenCenter);
    SetClientWidth(560);
    SetClientHeight(420);

    TMemTableKv* Table = new TMemTableKv(this);
    Table->GetFieldDefs()->Add(L"ID", ftInteger);
    Table->GetFieldDefs()->Add(L"NAME", ftWideString, 30);
    Table->GetFieldDefs()->Add(L"PRICE", ftFloat);
    Table->GetFieldDefs()->Add(L"CREATED", ftDate);
    Table->CreateDataSet();
    Table->DisableControls();
    for (Integer I = 1; I <= 1000; ++I)
      Table->AppendRecord({I, L"Ürün " + IntToStr(I), I * 1.25, EncodeDate(2024, 1, 1) + (I - 1)});
    Table->First();
    Table->EnableControls();
    TDataSource* Source = new TDataSource(this);
    Source->SetDataSet(Table);

    // No columns set up: the grid shows every field of the table, in the table's order, and
    // follows the fields when they change.
    TDBGridKv* Grid = new TDBGridKv(this);
    Grid->SetName(L"Grid");
    Grid->SetParent(this);
    Grid->SetAlign(alClient);
    Grid->SetDataSource(Source);

    SetCaption(L"Data grid example: " + IntToStr(Table->GetRecordCount()) + L" records, " +
               IntToStr(Grid->GetColumns()->GetCount()) + L" columns");
  }
};

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  // The data grid stands on the axis grid: the axis grids' center and cursors first, then the
  // data grid's global style and center, which every new data grid takes.
  FrameworkStartup();
  DBAxisGridsKvStartup();
  DBGridKvStartup();
  Application->Initialize();
  TfrmExample* Form = nullptr;
  Application->CreateForm(Form);
  Application->Run();
  // The forms first: they hold what the units' ends take away.
  Application->DestroyComponents();
  DBGridKvShutdown();
  DBAxisGridsKvShutdown();
  FrameworkShutdown();
  return 0;
}
