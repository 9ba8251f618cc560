// The axis grid's data cells, 800 x 600 with six bars (ID, a Turkish name, an amount with a display
// format, a date, a key pick list and a check box over ID), over an in-memory table of 1,000 and
// 1,000,000 records: full paints, line and page scrolls and jumps to random records. In the same
// run a text grid of the base grid paints the same visible cells. Every paint goes through
// DefaultDrawDataCell and the cells' place boxes; the boxes made during the repaints of an unchanged
// layout are counted. Prints the median time per operation and the ratios (1M / 1k, axis / text).
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "framework/DB.h"
#include "framework/Forms.h"
#include "tools/bench/BenchTextGrid.h"
#include "tools/bench/BenchTiming.h"
#include "kvlib/axisgrid/DBAxisGridsKv.h"
#include "kvlib/grids/GridsKv.h"
#include "kvlib/memtable/MemTableDataKv.h"
#include "kvlib/memtable/MemTableKv.h"

namespace {

using namespace benchtiming;

constexpr Integer BenchW = 800, BenchH = 600, BenchColW = 133, BenchRowH = 20, BenchBars = 6;
constexpr Integer VisibleRows = (BenchH - BenchRowH) / BenchRowH;
constexpr int Rounds = 7;

class TBenchLineParamsKv : public TDBAxisGridLineParamsKv {
 public:
  explicit TBenchLineParamsKv(TCustomDBAxisGridKv* Grid) : TDBAxisGridLineParamsKv(Grid) {}
  bool DefaultDataHorzLines() override { return true; }
  bool DefaultDataVertLines() override { return true; }
  TDBGridLinesColorSchemeKv GetActualColorScheme() override { return glcsFlatKv; }
};

class TBenchColumnKv : public TBaseColumnKv {
  DECLARE_CLASS(TBenchColumnKv, TBaseColumnKv)
 public:
  explicit TBenchColumnKv(TCollection* Collection) : TBaseColumnKv(Collection) {}
  bool GetAutoFitColWidth() override { return false; }
  Integer GetWidth() override { return BenchColW; }
  Integer GetMinWidth() override { return 0; }
  Integer GetMaxWidth() override { return 0; }
  void SetAutoFitColWidth(bool) override {}
  void SetMaxWidth(Integer) override {}
  void SetMinWidth(Integer) override {}
  void SetWidth(Integer) override {}
};

// The data link's window of records is the grid's rows below one title row.
class TBenchAxisGridKv : public TCustomDBAxisGridKv {
 public:
  explicit TBenchAxisGridKv(TComponent* AOwner) : TCustomDBAxisGridKv(AOwner), FTitleFont(std::make_unique<TFont>()) {
    SetFixedRowCount(1);
    SetFixedColCount(0);
  }
  Integer GetSelectedIndex() override { return GetCol(); }
  void SetSelectedIndex(Integer Value) override { SetCol(Value); }
  TFont* GetTitleFont() override { return FTitleFont.get(); }
  void SetTitleFont(TFont* Value) override { FTitleFont->Assign(Value); }
  void UpdatePlaceBoxListForCell(Integer ACol, Integer ARow, TInCellPlaceBoxKv* Box) override {
    if (ARow >= 1 && ACol < GetAxisBars()->GetCount())
      FillPlaceBoxListForCellRect(ACol, ARow, Box, GetAxisBars()->GetAxisBar(ACol));
    else
      Box->Clear();
  }
  void Sync() {
    TAxisGridDataLinkKv* Link = GetDataLink();
    SetColCount(std::max(1, GetAxisBars()->GetCount()));
    for (Integer I = 0; I < GetColCount(); ++I) SetColWidths(I, BenchColW);
    Link->SetBufferCount(VisibleRows);
    Integer Rows = Link->GetActive() ? Link->GetRecordCount() : 0;
    SetRowCount(1 + std::max(1, Rows));
  }

 protected:
  TGridAxisBarsKv* CreateAxisBars() override { return new TBaseColumnsKv(this, TBenchColumnKv::StaticClass()); }
  TGridLineColorsKv* CreateGridLineColors() override { return new TBenchLineParamsKv(this); }
  void DataChanged() override {
    Sync();
    Invalidate();
  }
  void Scroll(Integer) override { Invalidate(); }
  void DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState State) override {
    TCanvas* C = GetCanvas();
    if (ARow == 0 || ACol >= GetAxisBars()->GetCount()) {
      C->GetBrush()->SetColor(clBtnFace);
      C->FillRect(ARect);
      if (ACol < GetAxisBars()->GetCount())
        C->TextRect(ARect, ARect.Left + 2, ARect.Top + 2, GetAxisBars()->GetAxisBar(ACol)->GetFieldName());
      return;
    }
    TAxisGridDataLinkKv* Link = GetDataLink();
    if (ARow - 1 >= Link->GetRecordCount()) {
      C->GetBrush()->SetColor(clWindow);
      C->FillRect(ARect);
      return;
    }
    Integer Old = Link->GetActiveRecord();
    Link->SetActiveRecord(ARow - 1);
    TAxisBarKv* Bar = GetAxisBars()->GetAxisBar(ACol);
    TAxisColCellParamsKv* P = GetColCellParams();
    Bar->FillColCellParams(P);
    P->SetState(State);
    P->SetCol(ACol);
    P->SetRow(ARow);
    P->FHighlight = P->FIsCellFilled = P->FDrawCellByThemes = P->FSuppressActiveCellColor = false;
    Bar->GetColCellParams(false, P);
    DefaultDrawDataCell(TGridCoord{ACol, ARow}, TGridCoord{ACol, ARow - 1}, Bar, ARect, P);
    Link->SetActiveRecord(Old);
  }

 private:
  std::unique_ptr<TFont> FTitleFont;
};


const int PaintCount = 30, ScrollCount = 40, PageCount = 20, JumpCount = 30;

TMemTableKv* MakeTable(TComponent* Owner, Integer Records) {
  auto* T = new TMemTableKv(Owner);
  T->GetFieldDefs()->Add(L"ID", ftInteger);
  T->GetFieldDefs()->Add(L"NAME", ftWideString, 10);
  T->GetFieldDefs()->Add(L"AMOUNT", ftCurrency);
  T->GetFieldDefs()->Add(L"BORN", ftDate);
  T->CreateDataSet();
  const String Upper = L"ABCÇDEFGĞHIİJKLMNOÖPRSŞTUÜVYZ", Lower = L"abcçdefgğhıijklmnoöprsştuüvyz";
  std::mt19937 Rng(7);
  T->DisableControls();
  for (Integer I = 1; I <= Records; ++I) {
    String Name(10, L' ');
    Name[0] = Upper[Rng() % Upper.size()];
    for (size_t C = 1; C < 10; ++C) Name[C] = Lower[Rng() % Lower.size()];
    T->AppendRecord({I, Name, Double(Rng() % 100000) / 100.0, TDateTime(40000 + Double(Rng() % 9000))});
  }
  T->First();
  T->EnableControls();
  return T;
}

struct TTimes {
  std::vector<double> Paint, Line, Page, Jump, TextPaint;
  Int64 BoxesMadeOnRepaint = 0;
};

void MeasureAxis(TBenchAxisGridKv* Grid, TDataSet* DS, Integer Records, TTimes& T, std::mt19937& Rng) {
  HWND Wnd = Grid->GetHandle();
  DS->First();
  UpdateWindow(Wnd);
  InvalidateRect(Wnd, nullptr, FALSE);
  UpdateWindow(Wnd);
  Int64 Made = TInCellPlaceBoxKv::CreatedCount();
  T.Paint.push_back(TimePerOp(PaintCount, [&](int) {
    Grid->Invalidate();
    UpdateWindow(Wnd);
  }));
  T.BoxesMadeOnRepaint += TInCellPlaceBoxKv::CreatedCount() - Made;
  // The current record at the window's last row: each Next scrolls by one.
  DS->MoveBy(VisibleRows - 1);
  UpdateWindow(Wnd);
  T.Line.push_back(TimePerOp(ScrollCount, [&](int) {
    DS->Next();
    UpdateWindow(Wnd);
  }));
  DS->First();
  UpdateWindow(Wnd);
  T.Page.push_back(TimePerOp(PageCount, [&](int) {
    DS->MoveBy(VisibleRows);
    if (DS->GetEof()) DS->First();
    UpdateWindow(Wnd);
  }));
  std::vector<Integer> Targets(JumpCount);
  for (Integer& R : Targets) R = 1 + Integer(Rng() % Cardinal(Records));
  T.Jump.push_back(TimePerOp(JumpCount, [&](int I) {
    DS->SetRecNo(Targets[size_t(I)]);
    UpdateWindow(Wnd);
  }));
}

TForm* NewBenchForm() {
  TForm* Form = new TForm(nullptr, 0);
  Form->AfterConstruction();
  Form->SetPosition(poDesigned);
  Form->SetBorderStyle(bsNone);
  Form->SetBounds(0, 0, BenchW, BenchH);
  return Form;
}

}  // namespace

int RunBench();

int main() {
  try {
    return RunBench();
  } catch (const Exception& E) {
    std::fprintf(stderr, "failed: %ls\n", E.Message().c_str());
    return 1;
  }
}

int RunBench() {
  FrameworkStartup();
  MemTableDataKvStartup();
  const Integer Sizes[2] = {1000, 1000000};
  TTimes Results[2];
  std::mt19937 Rng(20261211);
  for (int Case = 0; Case < 2; ++Case) {
    TForm* Form = NewBenchForm();
    TMemTableKv* Table = MakeTable(Form, Sizes[Case]);
    auto* Source = new TDataSource(Form);
    Source->SetDataSet(Table);
    auto* Grid = new TBenchAxisGridKv(Form);
    Grid->SetBorderStyle(bsNone);
    Grid->SetBounds(0, 0, BenchW, BenchH);
    Grid->GetHorzScrollBar()->SetVisibleMode(sbNeverShowKv);
    Grid->GetVertScrollBar()->SetVisibleMode(sbNeverShowKv);
    Grid->SetDefaultRowHeight(BenchRowH);
    Grid->SetParent(Form);
    Grid->SetDataSource(Source);
    TGridAxisBarsKv* Bars = Grid->GetAxisBars();
    // Bars added by hand replace the default ones, so the four field bars are added too.
    for (const wchar_t* Name : {L"ID", L"NAME", L"AMOUNT", L"BORN"}) Bars->Add()->SetFieldName(Name);
    Bars->GetAxisBar(2)->SetDisplayFormat(L"#,##0.00");
    TAxisBarKv* Pick = Bars->Add();
    Pick->SetFieldName(L"ID");
    for (Integer I = 1; I <= 5; ++I) {
      Pick->GetKeyList()->Add(IntToStr(I));
      Pick->GetPickList()->Add(String(L"Seçenek ") + IntToStr(I));
    }
    TAxisBarKv* Check = Bars->Add();
    Check->SetFieldName(L"ID");
    Check->SetCheckboxes(true);
    Grid->Sync();
    if (Bars->GetCount() != BenchBars) throw Exception(L"the grid shows " + IntToStr(Bars->GetCount()) + L" bars");
    for (Integer I = 0; I < Grid->GetRowCount(); ++I) Grid->SetRowHeights(I, BenchRowH);

    TForm* TextForm = NewBenchForm();
    auto* Text = new TBenchTextGridKv(TextForm);
    Text->SetBorderStyle(bsNone);
    Text->SetBounds(0, 0, BenchW, BenchH);
    Text->GetHorzScrollBar()->SetVisibleMode(sbNeverShowKv);
    Text->GetVertScrollBar()->SetVisibleMode(sbNeverShowKv);
    Text->SetFixedColCount(0);
    Text->SetFixedRowCount(1);
    Text->SetDefaultColWidth(BenchColW);
    Text->SetDefaultRowHeight(BenchRowH);
    Text->SetColCount(BenchBars);
    Text->SetRowCount(1 + VisibleRows);
    Text->SetParent(TextForm);
    Form->Show();
    TextForm->Show();
    PumpBench();

    for (int Round = 0; Round < Rounds; ++Round) {
      MeasureAxis(Grid, Table, Sizes[Case], Results[Case], Rng);
      HWND TW = Text->GetHandle();
      Results[Case].TextPaint.push_back(TimePerOp(PaintCount, [&](int) {
        InvalidateRect(TW, nullptr, FALSE);
        UpdateWindow(TW);
      }));
      PumpBench();
    }
    delete TextForm;
    delete Form;
    PumpBench();
  }

  std::printf("Median microseconds per operation, %d rounds, %d x %d, %d bars, %d data rows\n", Rounds, BenchW,
              BenchH, BenchBars, VisibleRows);
  const char* Names[4] = {"full paint", "line scroll", "page scroll", "random jump"};
  std::printf("%-12s | %10s %10s | 1M/1k | text grid (1k) | axis/text\n", "operation", "1k", "1M");
  for (int Op = 0; Op < 4; ++Op) {
    auto Of = [&](const TTimes& T) {
      return Median(Op == 0 ? T.Paint : Op == 1 ? T.Line : Op == 2 ? T.Page : T.Jump);
    };
    double A = Of(Results[0]), B = Of(Results[1]);
    std::printf("%-12s | %10.1f %10.1f | %5.2f", Names[Op], A, B, B / A);
    if (Op == 0)
      std::printf(" | %14.1f | %9.2f", Median(Results[0].TextPaint), A / Median(Results[0].TextPaint));
    std::printf("\n");
  }
  std::printf("place boxes made by repaints of an unchanged layout: %lld (1k), %lld (1M)\n",
              static_cast<long long>(Results[0].BoxesMadeOnRepaint),
              static_cast<long long>(Results[1].BoxesMadeOnRepaint));
  MemTableDataKvShutdown();
  FrameworkShutdown();
  return 0;
}
