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
#include "tools/bench/BenchAxisGrid.h"
#include "tools/bench/BenchTextGrid.h"
#include "tools/bench/BenchTiming.h"
#include "kvlib/axisgrid/DBAxisGridsKv.h"
#include "kvlib/grids/GridsKv.h"
#include "kvlib/memtable/MemTableDataKv.h"
#include "kvlib/memtable/MemTableKv.h"

namespace {

using namespace benchtiming;
using namespace benchaxisgrid;

// Each round adds one mean per operation, and the odd count gives Median a true middle: index 7 /
// 2 = 3, the fourth smallest of seven.
constexpr int Rounds = 7;

// VisibleRows is (600 - 20) / 20 = 29, so a round's line scrolls go from record 29 to 69 and its
// page scrolls from record 1 to 581. Both stay within the 1,000-record table; larger counts could
// reach its end, where the timed work changes.
const int PaintCount = 30, ScrollCount = 40, PageCount = 20, JumpCount = 30;

// The generator starts from the same seed on each call, so the small table's rows equal the first
// 1,000 of the large one, and the two sizes differ in record count but not in the text painted at
// the top.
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
    // The braces fix the order of the draws, amount before date. Amounts run from 0.00 to 999.99,
    // and dates are whole day numbers from 40000 to 48999.
    T->AppendRecord({I, Name, Double(Rng() % 100000) / 100.0, TDateTime(40000 + Double(Rng() % 9000))});
  }
  T->First();
  T->EnableControls();
  return T;
}

// Each vector gets one entry per round, a mean in microseconds, while the box count is a sum over
// all rounds: 7 x 30 = 210 repaints per table size.
struct TTimes {
  std::vector<double> Paint, Line, Page, Jump, TextPaint;
  Int64 BoxesMadeOnRepaint = 0;
};

// Runs one round. Each timed step ends in UpdateWindow, which has a pending paint done before it
// returns, so the time covers the drawing as well as the move. The steps depend on their order, as
// each starts from the record set just before it.
void MeasureAxis(TBenchAxisGridKv* Grid, TDataSet* DS, Integer Records, TTimes& T, std::mt19937& Rng) {
  HWND Wnd = Grid->GetHandle();
  DS->First();
  UpdateWindow(Wnd);
  // This untimed full paint comes before the counter is read, so boxes made for a first paint or
  // after the previous round's jumps stay out of the count.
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
  // Paints the move to the last row now, or its cost would fall into the first timed line scroll.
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
  // Record numbers start at 1: the remainder 0 to Records - 1 becomes 1 to Records. The targets
  // are drawn before the clock starts.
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
  // One generator serves both table sizes and all rounds, so the jump targets differ from round to
  // round but repeat from run to run.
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
    AddSixBenchBars(Bars);
    // Has to follow the adding of the bars, since Sync takes the column count and widths from
    // them.
    Grid->Sync();
    // The text grid is given BenchBars columns, so another bar count here would make the axis /
    // text ratio compare unequal numbers of cells.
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
    // A title row and 29 data rows of 20 pixels fill the 600 of the height, as in the axis grid.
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
    // The text grid is timed on full paints alone, so the other operations leave these columns
    // out.
    if (Op == 0)
      std::printf(" | %14.1f | %9.2f", Median(Results[0].TextPaint), A / Median(Results[0].TextPaint));
    std::printf("\n");
  }
  std::printf("place boxes made by repaints of an unchanged layout: %lld (1k), %lld (1M)\n",
              static_cast<long long>(Results[0].BoxesMadeOnRepaint),
              static_cast<long long>(Results[1].BoxesMadeOnRepaint));
  // Comes after both forms of each case are deleted, and undoes the two startups in reverse order.
  MemTableDataKvShutdown();
  FrameworkShutdown();
  return 0;
}
