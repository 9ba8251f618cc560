// The component family and the HTML label in a program of one's own: a form with an in-memory
// table of 1,000 records, shown in the axis grid through a minimal descendant, under an HTML
// label. CMakeLists.txt beside this file builds it with the libraries' targets.
#include <memory>

#include "framework/DB.h"
#include "framework/Forms.h"
#include "htmllabel/GdipObjects.h"
#include "htmllabel/MarkupLabel.h"
#include "kvlib/axisgrid/DBAxisGridsKv.h"
#include "kvlib/memtable/MemTableKv.h"

namespace {

// A bar of the grid below: the axis grid leaves the widths to its descendants.
class TRecordColumn : public TBaseColumnKv {
  DECLARE_CLASS(TRecordColumn, TBaseColumnKv)
 public:
  explicit TRecordColumn(TCollection* Collection) : TBaseColumnKv(Collection) {}
  bool GetAutoFitColWidth() override { return false; }
  Integer GetWidth() override { return FWidth; }
  Integer GetMinWidth() override { return 0; }
  Integer GetMaxWidth() override { return 0; }
  void SetAutoFitColWidth(bool) override {}
  void SetMaxWidth(Integer) override {}
  void SetMinWidth(Integer) override {}
  void SetWidth(Integer Value) override { FWidth = Value; }

 private:
  Integer FWidth = 150;
};

// The grid's lines: the axis grid leaves their defaults to its descendants too.
class TRecordGridLines : public TDBAxisGridLineParamsKv {
 public:
  explicit TRecordGridLines(TCustomDBAxisGridKv* Grid) : TDBAxisGridLineParamsKv(Grid) {}
  bool DefaultDataHorzLines() override { return true; }
  bool DefaultDataVertLines() override { return true; }
  TDBGridLinesColorSchemeKv GetActualColorScheme() override { return glcsFlatKv; }
};

// The table's fields read one row of its view for as long as this lives (the table reads its
// current record again after).
class TInstantRow {
 public:
  TInstantRow(IMemTableKv* Table, Integer Row) : FTable(Table) { FTable->InstantReadEnter(Row); }
  ~TInstantRow() { FTable->InstantReadLeave(); }
  TInstantRow(const TInstantRow&) = delete;
  TInstantRow& operator=(const TInstantRow&) = delete;

 private:
  IMemTableKv* FTable;
};

// The least an axis grid needs to show a table: a title row, then one row per record of the
// table's view, each read in place through the table's interface (the dataset does not scroll,
// so painting a row costs the same in a table of a thousand records or of a million).
class TRecordGrid : public TCustomDBAxisGridKv {
  DECLARE_CLASS(TRecordGrid, TCustomDBAxisGridKv)
 public:
  explicit TRecordGrid(TComponent* AOwner) : TCustomDBAxisGridKv(AOwner), FTitleFont(std::make_unique<TFont>()) {
    SetFixedRowCount(1);
    SetFixedColCount(0);
    FTitleFont->SetStyle(TFontStyles{fsBold});
  }

  // What every descendant must answer: the current bar and the titles' font.
  Integer GetSelectedIndex() override { return GetCol() < GetAxisBars()->GetCount() ? GetCol() : -1; }
  void SetSelectedIndex(Integer Value) override { SetCol(Value); }
  TFont* GetTitleFont() override { return FTitleFont.get(); }
  void SetTitleFont(TFont* Value) override { FTitleFont->Assign(Value); }
  // No in-cell place boxes (images, check boxes, buttons) and no hot text here.
  void UpdatePlaceBoxListForCell(Integer, Integer, TInCellPlaceBoxKv* Box) override { Box->Clear(); }
  void UpdateCellTextBoundsAtPos(const TPoint&) override {}

 protected:
  TGridAxisBarsKv* CreateAxisBars() override { return new TBaseColumnsKv(this, TRecordColumn::StaticClass()); }
  TGridLineColorsKv* CreateGridLineColors() override { return new TRecordGridLines(this); }

  // The bars follow the table's fields (the layout pass); the rows follow its records.
  void InternalLayout() override {
    TCustomDBAxisGridKv::InternalLayout();
    if (!GetLoading() && !GetDestroying()) FitToTable();
  }
  void DataChanged() override {
    FitToTable();
    Invalidate();
  }

  void DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState State) override {
    if (ACol >= GetAxisBars()->GetCount()) {
      TCustomDBAxisGridKv::DrawCell(ACol, ARow, ARect, State);
      return;
    }
    TAxisBarKv* Bar = GetAxisBars()->GetAxisBar(ACol);
    String Text;
    GetCanvas()->GetFont()->Assign(ARow < GetFixedRowCount() ? FTitleFont.get() : GetFont());
    if (ARow < GetFixedRowCount()) {
      Text = Bar->GetTitle()->GetCaption();
    } else if (IMemTableKv* Table = MemTable()) {
      TInstantRow Row(Table, ARow - GetFixedRowCount());
      Text = Bar->DisplayText();
    }
    GetCanvas()->TextRect(ARect, ARect.Left + 3, ARect.Top + 2, Text);
  }

 private:
  // The grid's table, when its dataset is an in-memory table that is open.
  IMemTableKv* MemTable() {
    TDataSet* DataSet = GetDataLink()->GetDataSet();
    IMemTableKv* Table = nullptr;
    return DataSet && DataSet->GetActive() && Supports(DataSet, Table) ? Table : nullptr;
  }
  void FitToTable() {
    Integer Bars = GetAxisBars()->GetCount();
    SetColCount(Bars > 0 ? Bars : 1);
    for (Integer I = 0; I < Bars; ++I)
      SetColWidths(I, static_cast<TBaseColumnKv*>(GetAxisBars()->GetAxisBar(I))->GetWidth());
    IMemTableKv* Table = MemTable();
    Integer Rows = Table ? Table->InstantReadRowCount() : 0;
    SetRowCount(GetFixedRowCount() + (Rows > 0 ? Rows : 1));
  }
  std::unique_ptr<TFont> FTitleFont;
};

// The form, built in code (no form resource).
class TfrmExample : public TForm {
  DECLARE_CLASS(TfrmExample, TForm)
 public:
  explicit TfrmExample(TComponent* AOwner) : TForm(AOwner, 0) {
    SetPosition(poScreenCenter);
    SetClientWidth(520);
    SetClientHeight(420);

    TMarkupLabel* Label = new TMarkupLabel(this);
    Label->SetParent(this);
    Label->SetAlign(alTop);
    Label->SetHeight(40);
    Label->GetHTMLText()->SetText(L"<b>Ürünler</b><br>An in-memory table shown in the "
                                  L"<font color=\"#0050C0\">axis grid</font>.");

    TMemTableKv* Table = new TMemTableKv(this);
    Table->GetFieldDefs()->Add(L"ID", ftInteger);
    Table->GetFieldDefs()->Add(L"NAME", ftWideString, 30);
    Table->GetFieldDefs()->Add(L"PRICE", ftFloat);
    Table->CreateDataSet();
    Table->DisableControls();
    for (Integer I = 1; I <= 1000; ++I) Table->AppendRecord({I, L"Ürün " + IntToStr(I), I * 1.25});
    Table->First();
    Table->EnableControls();
    TDataSource* Source = new TDataSource(this);
    Source->SetDataSet(Table);

    TRecordGrid* Grid = new TRecordGrid(this);
    Grid->SetParent(this);
    Grid->SetAlign(alClient);
    Grid->SetDataSource(Source);

    SetCaption(L"Axis grid example: " + IntToStr(Table->GetRecordCount()) + L" records");
  }
};

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  // The HTML label draws its pictures through GDI+, which runs for the whole program; the axis
  // grids share a center and cursors of the family's resources, made after the framework.
  InitializeGdipObjects();
  FrameworkStartup();
  DBAxisGridsKvStartup();
  Application->Initialize();
  TfrmExample* Form = nullptr;
  Application->CreateForm(Form);
  Application->Run();
  // The forms first: they hold what the units' ends take away.
  Application->DestroyComponents();
  DBAxisGridsKvShutdown();
  FrameworkShutdown();
  FinalizeGdipObjects();
  return 0;
}
