// The data grid's steps, each timed beside its reference in the same run, over an in-memory table
// of [records] records made as the table benchmarks make theirs (id, a Turkish name of 6-10 letters, an
// amount with a display format, a date, a city among the 81 provinces). Each step runs [rounds]
// times; the median of rounds 2 and later is printed beside the reference's, with the ratio, and
// each step checks that both sides came to the same result.
//   dbgrid_bench [records] [rounds]      QAL_DBGRID_STEPS: a comma list of steps (default all)
// Steps:
//  - core: a form holding a TDBGridKv with the six columns of the axis grid's cell benchmark, and
//    one with 200 columns, created, read from its form stream, bound to the table, written back
//    and freed, against the same form holding that benchmark's axis grid with the same bars; and a
//    block of 100 selected columns moved by ColMoved across 200 columns (to the front, then to the
//    back), against the same moves made by setting the columns' Index.
//  - params: the column order of 200 columns written and read back as ColumnsIndex through the
//    settings keeper's interceptor, against setting each column's Index in the same order; and
//    the grid unit's start and end, against the axis grid unit's alone.
//  - columns: a lookup column's per-row cache against the same work on a plain array, and sort
//    marking with the collection update against the axis grid's bars (see StepColumns).
//  - layout: the grid's layout pass (InternalLayout with the row count and the fetch that fills
//    the view) over tables of 1,000 and 1,000,000 records, with the view scrolled over the table
//    and with the link's buffered records, against the axis grid of the cell benchmark laying out
//    the same table and bars (its pass and its row map); the record rows read while laying out
//    are counted (GetRecord and instant reads of the table).
//  - selection: every record of tables of 1,000 and 1,000,000 records selected as bookmarks
//    (SelectAll of the grid's selected rows), then DataCellSelected for every cell of a full view
//    in the middle of the table, against the same bookmarks in a sorted array searched with
//    std::binary_search under the table's bookmark order; and the cost of a cell at 1,000,000
//    against 1,000. Painting asks row after row, which the list answers from its find cache, so
//    1,000 bookmarks scattered over the table are also asked, each a search of its own.
//  - cells: full paints of the data area alone (no titles, indicator or footer) of an 800 x 600
//    TDBGridKv with the six columns of the axis grid's cell benchmark, over tables of its own of
//    1,000 and 1,000,000 records, against that benchmark's axis grid painting the same visible
//    cells (its data rows); both sides count the data cells they painted.
//  - paint: a TDBGridKv of 800 x 600 with titles, the indicator with record numbers, one footer row
//    and the cell benchmark's six columns over tables of 1,000 and 1,000,000 records, view-scrolled
//    and buffered, with no selection and with every record selected as bookmarks: full paints,
//    line and page scrolls and jumps to random records, against the cell benchmark's axis grid
//    over the same table, with the base grid's text grid as the floor; the record rows read
//    while the grid opens over the table are counted.
//  - group: the group tree of tables of 1,000 and 1,000,000 records rebuilt by city (81 province
//    names) and by city and date, against SQLite's GROUP BY city COLLATE TR (and city, date) with
//    ORDER BY, the groups, counts and order checked; one record inserted, moved to another group by
//    an edit and deleted in the grouped grid, its groups closed and then open, beside the same posts
//    in the grid ungrouped (the groups and every row's height checked afterwards against a walk of
//    all rows); a level expanded and collapsed beside a rebuild of the flat list; the private
//    bytes per record that the first grouping by city adds, against SQLite's index on the city
//    (sqlite3_memory_used; goal: at most twice).
//  - groupfooters: the footers of 1,000 and 1,000,000 records grouped by city (sum, average and
//    count of the amount, and the grid's totals) against SQLite's GROUP BY city COLLATE TR, values
//    checked, and the whole grouping rebuilt with its footers against the same GROUP BY (goal: at
//    most 1x); per post, 1,000 amount posts and 100 moves to another city, each against the same
//    UPDATE in SQLite followed by its GROUP BY of the cities concerned; the kept footers checked
//    against a full pass afterwards.
//  - jump: 20 random jumps (RecNo), each followed by the window's paint, of the paint step's grid
//    with every record of 1,000 and 1,000,000 selected, view-scrolled and buffered, beside the
//    same jumps of the same grid with nothing selected (goal: at most 1.25 x); the current record
//    and both selections checked after.
//  - groupnav: the paint step's grid with a city column over tables of 1,000 and 1,000,000 records,
//    grouped by city with every group expanded: full paints, line and page moves and jumps to
//    random records (the dataset moved, the current row following), beside the same grid ungrouped
//    in the same run; the grouped grid's rows and its current row after the jumps are checked.
//  - expand: a group of 50 records of their own city in the middle of a grid grouped by city over
//    tables of 1,000 and 1,000,000 records (every other group open), opened and closed by a press
//    on its sign, beside the Right and Left keys on its row; the rows and every row's height after
//    checked against a walk of all rows. Then posts one after another in that grid (a record
//    appended, moved to another group, deleted), beside the same posts with the grid ungrouped.
//  - axisrows: a base grid of 1,000 and 1,000,000 rows, one row inserted in the middle and removed
//    again and one row's height changed there and back, each change followed by a read of the last
//    row's start, beside a plain array of heights with its running starts doing the same.
//  - rowheights: UpdateAllGridDataRowHeights with dghAutoFitRowHeight over tables of 1,000 and
//    1,000,000 records (the five fields as columns, NAME wrapping), against an instant-read walk of
//    the same rows reading the display texts of the same fields.
//  - search: over tables of 1,000 and 1,000,000 records (a name column) whose only match is the
//    last record, one in-place search keystroke (a prefix of the current column) and one search
//    panel FindNext (anywhere in the cell), each from the first record (going there is not timed),
//    against an instant-read walk of the table's rows comparing the same display texts the same way.
//  - distinct: the values of the name column's filter list (the center's standard filling) over
//    tables of 1,000 and 1,000,000 records, unrestricted and restricted by an amount filter on
//    another column, against SQLite's SELECT DISTINCT name ... ORDER BY name COLLATE TR (with the
//    same WHERE), the values and their order checked.
//  - shiftsel: Ctrl+Shift+End as a key-down message to a row-select grid with dgMultiSelect, from
//    the first of 1,000 and 1,000,000 records (one bookmark per record, the dataset's controls
//    off), against the selected rows' SelectAll of the same records.
//  - hottrack: 500 WM_MOUSEMOVE messages down and across the data rows of the cell benchmark's six
//    columns with dghHotTrack and dghRowHighlight, over tables of 1,000 and 1,000,000 records (in
//    the middle), against that benchmark's axis grid hot-tracking the same cells; the repainted
//    area of each move is read from the window's update region on both sides and counted.
//  - marks: the paint step's full paints and line scrolls over tables of 1,000 and 1,000,000
//    records whose names, dates and cities come in runs, with HideDuplicates on those three columns
//    and the search panel's text found in every tenth record, against the same grid without marks.
//  - layouts: the layout of 200 columns saved and restored through a TIniFile and through the
//    settings keeper, beside writing and reading 200 values with each directly (no goal); and a
//    stored grid value of 32,767 row lines restored and painted, beside the same grid restored with
//    3 lines, with the working set the first paint grows (restored lines are bounded by the lines
//    a row takes: goal at most 3 times the paint, and no megabytes).
//  - rowpanel: the paint step's operations (full paints, line and page scrolls, random jumps) over
//    its tables of 1,000 and 1,000,000 records with the six columns shown as a row panel of three
//    lines, beside the same grid in plain mode, in turn in one run; the panel's relayouts and the
//    layout passes of both during the operations are counted (one relayout a pass at most).
//  - emptyarea: full paints of a grid of 5 records in 800 x 600 (mostly empty space) with coloured
//    columns and a selected row, its empty space extended grid-wide with fading lines and colours,
//    against the same grid with deshNonKv and dessNonKv; and 10,000 CalcSizingState calls along the
//    title row of a grid with five frozen columns, against the base grid's CalcSizingState there.
//  - footers: 1,000 posts of the amount in tables of 1,000 and 1,000,000 records, each followed by
//    the recalculation of a grid's sum, count and average footers through its sum list and the
//    repaint of the footer row, against a bare summary producer of the same three over a twin
//    table followed by FormatFloat of the three values; the totals of both sides compared. The
//    platform's floor beside it: a bare window invalidating the strips the post invalidated and
//    drawing the row's and the footer row's cells there at the grid's rectangles (ExtTextOutW of
//    each cell's text with the grid's font, and the grid lines), directly and through a bitmap,
//    and with an empty paint (the invalidation and the paint message alone).
//  - appendshown: 1,000 Append/SetAs/Post on the table of a shown grid over 1,000 and 1,000,000
//    records, against the same on a table with no control; the paint after each append apart.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "framework/Classes.h"
#include "framework/DB.h"
#include "framework/FMTBcd.h"
#include "framework/Forms.h"
#include "framework/ImgList.h"
#include "framework/IniFiles.h"
#include "framework/TypInfo.h"
#include "kvlib/axisgrid/DBSumLst.h"
#include "kvlib/axisgrid/dbaxisgrids/Center.h"
#include "kvlib/dbgrid/DBGridKv.h"
#include "kvlib/foundation/SettingsKeepersKv.h"
#include "kvlib/memtable/MemTableDataKv.h"
#include "kvlib/memtable/MemTableKv.h"
#include "tools/bench/BenchAxisGrid.h"
#include "tools/bench/BenchSQLiteTR.h"
#include "tools/bench/BenchTextGrid.h"
#include "tools/bench/BenchForm.h"
#include "tools/bench/BenchMemory.h"
#include "tools/bench/BenchTiming.h"
#include "sqlite3.h"

namespace {

using namespace benchtiming;
using namespace benchaxisgrid;

const wchar_t* const FieldNames[] = {L"ID", L"NAME", L"AMOUNT", L"BORN", L"CITY"};

// The grid with the column move the title drag ends in.
class TBenchDBGridKv : public TDBGridKv {
  DECLARE_CLASS(TBenchDBGridKv, TDBGridKv)
 public:
  using TDBGridKv::TDBGridKv;
  using TDBGridKv::ColMoved;
};

// The benchmark's table of five fields and Records rows drawn from Seed, on its first record.
template <class Table = TMemTableKv>
Table* MakeTable(TComponent* Owner, Integer Records, unsigned Seed = 1071) {
  auto* T = new Table(Owner);
  T->GetFieldDefs()->Add(L"ID", ftInteger);
  T->GetFieldDefs()->Add(L"NAME", ftWideString, 20);
  T->GetFieldDefs()->Add(L"AMOUNT", ftCurrency);
  T->GetFieldDefs()->Add(L"BORN", ftDate);
  T->GetFieldDefs()->Add(L"CITY", ftWideString, 20);
  T->CreateDataSet();
  static_cast<TCurrencyField*>(T->FieldByName(L"AMOUNT"))->SetDisplayFormat(L"#,##0.00");
  std::mt19937 Rng(Seed);
  T->DisableControls();
  for (Integer I = 1; I <= Records; ++I) {
    String Name = benchsqlitetr::BenchRowName(Rng, I);
    // Names the filter steps look for ("Ka%") in tables of every size, a little more often than
    // chance gives them.
    if (I % 500 == 250) Name.replace(0, 2, L"Ka");
    String City = benchsqlitetr::Provinces[Rng() % 81];
    T->AppendRecord({I, Name, Double(Rng() % 10000000) / 100.0, TDateTime(36526 + Double(Rng() % 9000)), City});
  }
  T->First();
  T->EnableControls();
  return T;
}

// A data grid of the bench's size on Form.
TDBGridKv* NewBenchGrid(TForm* Form) {
  auto* Grid = new TDBGridKv(Form);
  Grid->SetBounds(0, 0, BenchW, BenchH);
  Grid->SetParent(Form);
  return Grid;
}

// The setup most steps share: the benchmark's table of Records records with its data source, and
// a data grid of the bench's size on a form of its own. Shape runs before the grid is bound to the
// source (its columns and options, the table's cursor); the form is then shown, or only the grid's
// window made. The form with its grid goes first, then the table.
struct TGridOverTable {
  std::unique_ptr<TComponent> Holder{new TComponent(nullptr)};
  TMemTableKv* Table;
  TDataSource* Source;
  std::unique_ptr<TForm> Form;
  TDBGridKv* Grid;
  TGridOverTable(Integer Records, const std::function<void(TGridOverTable&)>& Shape, bool Show = true)
      : Table(MakeTable(Holder.get(), Records)), Source(new TDataSource(Holder.get())),
        Form(NewBenchForm(BenchW, BenchH)), Grid(NewBenchGrid(Form.get())) {
    Source->SetDataSet(Table);
    Shape(*this);
    Grid->SetDataSource(Source);
    if (Show)
      Form->Show();
    else
      Grid->HandleNeeded();
    PumpBench();
  }
  TGridOverTable(const TGridOverTable&) = delete;
  TGridOverTable& operator=(const TGridOverTable&) = delete;
  ~TGridOverTable() {
    Form.reset();
    PumpBench();
  }
};

std::vector<String> BarFields(TGridAxisBarsKv* Bars) {
  std::vector<String> R;
  for (Integer I = 0; I < Bars->GetCount(); ++I) R.push_back(Bars->GetAxisBar(I)->GetFieldName());
  return R;
}

// Columns: the cell benchmark's six, or Count plain ones over the table's fields in turn.
void AddBars(TGridAxisBarsKv* Bars, Integer Count) {
  Bars->BeginUpdate();
  if (Count == BenchBars)
    AddSixBenchBars(Bars);
  else
    for (Integer I = 0; I < Count; ++I) Bars->Add()->SetFieldName(FieldNames[I % 5]);
  Bars->EndUpdate();
}

void AddBars(TDBGridColumnsKv* Columns, Integer Count) { AddBars(static_cast<TGridAxisBarsKv*>(Columns), Count); }

// The form stream of a form holding one grid named "Grid" with Count columns.
void MakeFormStream(TMemoryStream& Stream, bool DataGrid, Integer Count) {
  TForm* Form = NewBenchForm(BenchW, BenchH);
  TCustomDBAxisGridKv* Grid;
  if (DataGrid)
    Grid = new TDBGridKv(Form);
  else
    Grid = new TBenchAxisGridKv(Form);
  Grid->SetName(L"Grid");
  Grid->SetBounds(0, 0, BenchW, BenchH);
  Grid->SetParent(Form);
  AddBars(Grid->GetAxisBars(), Count);
  Stream.WriteComponent(Form);
  delete Form;
}

// Created, read from its stream, bound to the table, written back and freed; answers the grid's
// columns.
std::vector<String> FormCycle(TMemoryStream& Stream, TMemoryStream& Out, TDataSource* Source) {
  TForm* Form = NewBenchForm(BenchW, BenchH);
  Stream.SetPosition(0);
  Stream.ReadComponent(Form);
  auto* Grid = dynamic_cast<TCustomDBAxisGridKv*>(Form->FindComponent(L"Grid"));
  if (!Grid) throw Exception(L"the form stream holds no grid");
  Grid->SetDataSource(Source);
  Out.SetSize(0);
  Out.WriteComponent(Form);
  std::vector<String> Fields = BarFields(Grid->GetAxisBars());
  delete Form;
  return Fields;
}

// ---- Step core ----------------------------------------------------------------------------------------

bool StepCore(TDataSource* Source, int Rounds) {
  bool AllSame = true;
  std::printf("core: microseconds per operation, median of rounds 2..%d\n", Rounds);
  for (Integer Count : {BenchBars, Integer(200)}) {
    TMemoryStream DataForm, AxisForm, Out;
    MakeFormStream(DataForm, true, Count);
    MakeFormStream(AxisForm, false, Count);
    const int Cycles = Count == BenchBars ? 40 : 8;
    TStepLine Line{"form with " + std::to_string(Count) + " columns"};
    for (int Round = 0; Round < Rounds; ++Round) {
      std::vector<String> DataFields, AxisFields;
      auto Data = [&](int) { DataFields = FormCycle(DataForm, Out, Source); };
      auto Axis = [&](int) { AxisFields = FormCycle(AxisForm, Out, Source); };
      InTurn(Round, [&] { Line.Side.push_back(TimePerOp(Cycles, Data)); },
             [&] { Line.Reference.push_back(TimePerOp(Cycles, Axis)); });
      Line.Same = Line.Same && DataFields == AxisFields && Integer(DataFields.size()) == Count;
      PumpBench();
    }
    Print(Line, "TDBGridKv", "axis grid", 1.5);
    AllSame = AllSame && Line.Same;
  }

  // 100 of 200 columns (every other one) selected: the block to the front, then to the back.
  TForm* Form = NewBenchForm(BenchW, BenchH);
  auto* Grid = new TBenchDBGridKv(Form);
  auto* Ref = new TBenchDBGridKv(Form);
  for (TBenchDBGridKv* G : {Grid, Ref}) {
    G->SetBounds(0, 0, BenchW, BenchH);
    G->SetParent(Form);
    AddBars(G->GetColumns(), 200);
    G->SetDataSource(Source);
  }
  std::vector<TColumnKv*> Selected;
  for (Integer I = 0; I < 200; I += 2) {
    Grid->GetSelection()->GetColumns()->Select(Grid->GetColumns()->GetColumn(I), true);
    Selected.push_back(Ref->GetColumns()->GetColumn(I));
  }
  Grid->GetSelection()->SetSelectionType(gstColumns);
  const int Moves = 40;
  TStepLine Line{"block of 100 moved across 200"};
  auto Order = [](TBenchDBGridKv* G) {
    std::vector<Integer> R;
    for (Integer I = 0; I < G->GetColumns()->GetCount(); ++I) R.push_back(G->GetColumns()->GetColumn(I)->GetID());
    return R;
  };
  for (int Round = 0; Round < Rounds; ++Round) {
    auto BlockMoves = [&](int I) {
      if (I % 2 == 0)
        Grid->ColMoved(Grid->DataColToGridCol(0), Grid->DataColToGridCol(0));
      else
        Grid->ColMoved(Grid->DataColToGridCol(0), Grid->DataColToGridCol(199));
    };
    auto IndexMoves = [&](int I) {
      TDBGridColumnsKv* Columns = Ref->GetColumns();
      Columns->BeginUpdate();
      for (size_t S = 0; S < Selected.size(); ++S) Selected[S]->SetIndex(I % 2 == 0 ? Integer(S) : 199);
      Columns->EndUpdate();
      Ref->LayoutChanged();
    };
    InTurn(Round, [&] { Line.Side.push_back(TimePerOp(Moves, BlockMoves)); },
           [&] { Line.Reference.push_back(TimePerOp(Moves, IndexMoves)); });
    Line.Same = Line.Same && Order(Grid) == Order(Ref);
  }
  Print(Line, "ColMoved", "Index", 2.0);
  delete Form;
  return AllSame && Line.Same;
}

// ---- Step layout --------------------------------------------------------------------------------------

// The table of the step, counting the record rows it reads.
class TReadCountingTableKv : public TMemTableKv {
  DECLARE_CLASS(TReadCountingTableKv, TMemTableKv)
 public:
  using TMemTableKv::TMemTableKv;
  using TMemTableKv::InstantReadEnter;
  void InstantReadEnter(Integer RowNum) override {
    ++Reads;
    TMemTableKv::InstantReadEnter(RowNum);
  }
  Int64 Reads = 0;

 protected:
  TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) override {
    ++Reads;
    return TMemTableKv::GetRecord(Buffer, GetMode, DoCheck);
  }
};

TReadCountingTableKv* MakeCountingTable(TComponent* Owner, Integer Records) {
  auto* T = MakeTable<TReadCountingTableKv>(Owner, Records, 1075);
  // Half way down, so that the view holds rows above and below the current one.
  T->SetRecNo(Records / 2 + 1);
  return T;
}

bool StepLayout(TDataSource*, int Rounds) {
  std::printf("layout: microseconds per layout pass, median of rounds 2..%d; rows read per pass\n", Rounds);
  TDBGridKvCenter* Center = DBGridKvDefaultCenter();
  const bool SavedViewScroll = Center->GetTryUseViewScroll();
  bool AllSame = true;
  double ViewTimes[2] = {0, 0};
  const Integer Sizes[2] = {1000, 1000000};
  for (int Size = 0; Size < 2; ++Size) {
    auto* Holder = new TComponent(nullptr);
    TReadCountingTableKv* Table = MakeCountingTable(Holder, Sizes[Size]);
    auto* Source = new TDataSource(Holder);
    Source->SetDataSet(Table);
    for (bool ViewScroll : {true, false}) {
      Center->SetTryUseViewScroll(ViewScroll);
      TForm* Form = NewBenchForm(BenchW, BenchH);
      auto* Grid = NewBenchGrid(Form);
      AddBars(Grid->GetColumns(), BenchBars);
      Grid->SetDataSource(Source);
      TForm* AxisForm = NewBenchForm(BenchW, BenchH);
      auto* Axis = new TBenchAxisGridKv(AxisForm);
      Axis->SetBounds(0, 0, BenchW, BenchH);
      Axis->SetDefaultRowHeight(BenchRowH);
      Axis->SetParent(AxisForm);
      Axis->SetDataSource(Source);
      AddSixBenchBars(Axis->GetAxisBars());
      Axis->Sync();
      Form->Show();
      AxisForm->Show();
      PumpBench();
      const int Passes = 200;
      TStepLine Line{std::string(ViewScroll ? "view-scroll" : "buffered") + ", " + std::to_string(Sizes[Size]) +
                     " records"};
      Int64 Reads = 0;
      for (int Round = 0; Round < Rounds; ++Round) {
        auto Data = [&](int) { Grid->LayoutChanged(); };
        auto Ref = [&](int) {
          Axis->LayoutChanged();
          Axis->Sync();
        };
        auto TimeData = [&] {
          Int64 Before = Table->Reads;
          double T = TimePerOp(Passes, Data);
          Reads += Table->Reads - Before;
          return T;
        };
        InTurn(Round, [&] { Line.Side.push_back(TimeData()); },
               [&] { Line.Reference.push_back(TimePerOp(Passes, Ref)); });
        PumpBench();
      }
      // Both grids show the same columns and, with view scrolling, a row per record.
      Integer Top = Grid->GetTopDataOffset();
      bool Rows = ViewScroll ? Grid->GetRowCount() == Top + Sizes[Size]
                             : Grid->GetRowCount() == Top + Grid->GetDataLink()->GetRecordCount();
      Line.Same = Rows && BarFields(Grid->GetColumns()) == BarFields(Axis->GetAxisBars()) &&
                  Grid->GetRow() - Top == (ViewScroll ? Table->GetRecNo() - 1 : Grid->GetDataLink()->GetActiveRecord());
      Print(Line, "TDBGridKv", "axis grid", 1.5);
      std::printf("%-34s   record rows read per pass: %.2f%s\n", "", double(Reads) / (double(Passes) * Rounds),
                  ViewScroll && Reads > 0 ? " (goal: none)" : "");
      AllSame = AllSame && Line.Same && !(ViewScroll && Reads > 0);
      if (ViewScroll) {
        auto Later = Line.Side;
        Later.erase(Later.begin());
        ViewTimes[Size] = Median(Later);
      }
      delete Form;
      delete AxisForm;
      PumpBench();
    }
    delete Holder;
  }
  Center->SetTryUseViewScroll(SavedViewScroll);
  std::printf("view-scroll layout at 1M / at 1k: %.2f (goal <= 1.1)\n", ViewTimes[1] / ViewTimes[0]);
  return AllSame;
}

// ---- Step params ------------------------------------------------------------------------------------

// 200 unbound columns named F000 .. F199 (the order interceptor finds columns by name).
TDBGridKv* NewNamedGrid(TForm* Form) {
  auto* Grid = NewBenchGrid(Form);
  TDBGridColumnsKv* Columns = Grid->GetColumns();
  Columns->BeginUpdate();
  for (Integer I = 0; I < 200; ++I) {
    wchar_t Name[8];
    std::swprintf(Name, 8, L"F%03d", int(I));
    Columns->Add()->SetFieldName(Name);
  }
  Columns->EndUpdate();
  return Grid;
}

std::vector<String> ColumnNames(TDBGridKv* Grid) {
  std::vector<String> R;
  TDBGridColumnsKv* Columns = Grid->GetColumns();
  for (Integer I = 0; I < Columns->GetCount(); ++I) R.push_back(Columns->GetColumn(I)->GetFieldName());
  return R;
}

bool StepParams(TDataSource*, int Rounds) {
  std::printf("params: microseconds per operation, median of rounds 2..%d\n", Rounds);
  // Two shuffled orders of the 200 names, written in turn so that every write moves columns.
  std::mt19937 Rng(1073);
  std::vector<String> Orders[2];
  for (auto& O : Orders) {
    for (Integer I = 0; I < 200; ++I) {
      wchar_t Name[8];
      std::swprintf(Name, 8, L"F%03d", int(I));
      O.push_back(Name);
    }
    std::shuffle(O.begin(), O.end(), Rng);
  }
  String Texts[2];
  for (int K = 0; K < 2; ++K)
    for (size_t I = 0; I < Orders[K].size(); ++I) Texts[K] += (I ? L",\"" : L"\"") + Orders[K][I] + L"\"";

  TForm* Form = NewBenchForm(BenchW, BenchH);
  TDBGridKv* Grid = NewNamedGrid(Form);
  TDBGridKv* Ref = NewNamedGrid(Form);
  // The reference is handed the columns in each target order.
  std::vector<TColumnKv*> RefOrders[2];
  for (int K = 0; K < 2; ++K)
    for (const String& Name : Orders[K])
      for (Integer I = 0; I < 200; ++I)
        if (TColumnKv* Column = Ref->GetColumns()->GetColumn(I); Column->GetFieldName() == Name)
          RefOrders[K].push_back(Column);
  std::unique_ptr<TStoragePropertyInterceptor> Interceptor(
      FindStoragePropertyInterceptorClass(TDBGridColumnsKv::StaticClass()).Create(Grid->GetColumns()));
  const int Writes = 200;
  TStepLine Order{"ColumnsIndex on 200 columns"};
  for (int Round = 0; Round < Rounds; ++Round) {
    String ReadBack;
    auto Through = [&](int I) {
      SetStrProp(Interceptor.get(), L"ColumnsIndex", Texts[I % 2]);
      ReadBack = GetStrProp(Interceptor.get(), L"ColumnsIndex");
    };
    auto Direct = [&](int I) {
      TDBGridColumnsKv* Columns = Ref->GetColumns();
      Columns->BeginUpdate();
      const std::vector<TColumnKv*>& Target = RefOrders[I % 2];
      for (size_t C = 0; C < Target.size(); ++C) Target[C]->SetIndex(Integer(C));
      Columns->EndUpdate();
    };
    InTurn(Round, [&] { Order.Side.push_back(TimePerOp(Writes, Through)); },
           [&] { Order.Reference.push_back(TimePerOp(Writes, Direct)); });
    // Both end on the second order; the interceptor reads back what it was given.
    Order.Same = Order.Same && ColumnNames(Grid) == Orders[1] && ColumnNames(Ref) == Orders[1] && ReadBack == Texts[1];
    PumpBench();
  }
  Print(Order, "intercept", "Index", 2.0);
  delete Form;

  // The unit's whole start and end, against the axis grid's alone; the bench's own start is
  // ended for the while and made again afterwards.
  DBGridKvShutdown();
  const int Starts = 20;
  TStepLine Unit{"unit start and end"};
  for (int Round = 0; Round < Rounds; ++Round) {
    bool GridUp = true;
    auto GridUnit = [&](int) {
      DBGridKvStartup();
      TCustomImageList* Glyphs = DBGridKvIndicatorImages();
      GridUp = GridUp && Glyphs && Glyphs->GetCount() == 7 && DBGridKvDefaultStyle();
      DBGridKvShutdown();
      GridUp = GridUp && !DBGridKvDefaultStyle() && !DBGridKvIndicatorImages();
    };
    auto AxisUnit = [&](int) {
      DBAxisGridsKvStartup();
      DBAxisGridsKvShutdown();
    };
    InTurn(Round, [&] { Unit.Side.push_back(TimePerOp(Starts, GridUnit)); },
           [&] { Unit.Reference.push_back(TimePerOp(Starts, AxisUnit)); });
    Unit.Same = Unit.Same && GridUp;
  }
  auto Later = [](const std::vector<double>& V) { return std::vector<double>(V.begin() + 1, V.end()); };
  double S = Median(Later(Unit.Side)), R = Median(Later(Unit.Reference));
  std::printf("%-34s | %-8s %10.1f | %-10s %10.1f | %5.2f (no goal)       | %s\n", Unit.What.c_str(), "DBGridKv", S,
              "axis unit", R, S / R, Unit.Same ? "same result" : "RESULTS DIFFER");
  DBGridKvStartup();
  return Order.Same && Unit.Same;
}

// ---- Step selection -----------------------------------------------------------------------------------

// A grid over a table of Records records with every record selected, the bookmarks of a full view
// half way down, and 1,000 bookmarks scattered over the table (no two neighbours, so that every
// one is a search of its own).
struct TSelectionCase {
  explicit TSelectionCase(Integer ARecords) : Records(ARecords), Holder(new TComponent(nullptr)) {
    Table = MakeTable(Holder.get(), Records);
    auto* Source = new TDataSource(Holder.get());
    Source->SetDataSet(Table);
    Form.reset(NewBenchForm(BenchW, BenchH));
    Grid = new TDBGridKv(Form.get());
    Grid->SetBounds(0, 0, BenchW, BenchH);
    Grid->SetParent(Form.get());
    AddBars(Grid->GetColumns(), BenchBars);
    Grid->SetOptions(Grid->GetOptions() + TDBGridOptions{dgMultiSelect});
    Grid->SetDataSource(Source);
    Grid->HandleNeeded();
    for (Integer I = 0; I < VisibleRows; ++I) {
      Table->SetRecNo(Records / 2 + 1 + I);
      View.push_back(Table->GetBookmark());
    }
    for (Integer I = 0; I < 1000; ++I) {
      Table->SetRecNo(Integer((Int64(I) * 7919) % Records) + 1);
      Scattered.push_back(Table->GetBookmark());
    }
  }
  ~TSelectionCase() {
    Form.reset();
    Holder.reset();
  }
  Integer Records;
  std::unique_ptr<TComponent> Holder;
  std::unique_ptr<TForm> Form;
  TMemTableKv* Table = nullptr;
  TDBGridKv* Grid = nullptr;
  std::vector<TBookmark> View, Scattered;
  std::vector<double> SelectAll;
};

// One round: SelectAll timed, then the cells of the view asked of the selection and searched in
// the sorted array, then the scattered bookmarks likewise. Answers whether both found every cell
// and every scattered bookmark selected.
bool SelectionRound(TSelectionCase& C, bool ReferenceFirst, TStepLine& Line, TStepLine& ScatterLine) {
  TBookmarkListKv* Rows = C.Grid->GetSelectedRows();
  TDBGridKvSelection* Selection = C.Grid->GetSelection();
  Rows->Clear();
  C.SelectAll.push_back(TimePerOp(1, [&](int) { Rows->SelectAll(); }));
  std::vector<TBookmark> Sorted;
  Sorted.reserve(size_t(Rows->GetCount()));
  for (Integer I = 0; I < Rows->GetCount(); ++I) Sorted.push_back(Rows->GetItem(I));
  TMemTableKv* Table = C.Table;
  auto Less = [Table](const TBookmark& A, const TBookmark& B) { return Table->CompareBookmarks(A, B) < 0; };
  const Integer Columns = C.Grid->GetColumns()->GetCount();
  const double Cells = double(C.View.size()) * double(Columns);
  Int64 Hits = 0, RefHits = 0;
  auto Side = [&](int) {
    for (const TBookmark& Row : C.View)
      for (Integer Col = 0; Col < Columns; ++Col) Hits += Selection->DataCellSelected(Col, Row) ? 1 : 0;
  };
  auto Reference = [&](int) {
    for (const TBookmark& Row : C.View)
      for (Integer Col = 0; Col < Columns; ++Col) RefHits += std::binary_search(Sorted.begin(), Sorted.end(), Row, Less);
  };
  // Each side runs some tens of milliseconds.
  const int SidePasses = 20000, RefPasses = C.Records > 100000 ? 100 : 300;
  if (ReferenceFirst) Line.Reference.push_back(TimePerOp(RefPasses, Reference) * 1000.0 / Cells);
  Line.Side.push_back(TimePerOp(SidePasses, Side) * 1000.0 / Cells);
  if (!ReferenceFirst) Line.Reference.push_back(TimePerOp(RefPasses, Reference) * 1000.0 / Cells);
  // The scattered bookmarks: each one a bisection on both sides.
  Int64 ScatterHits = 0, ScatterRefHits = 0;
  const double Asks = double(C.Scattered.size());
  auto ScatterSide = [&](int) {
    for (const TBookmark& Row : C.Scattered) ScatterHits += Selection->DataCellSelected(0, Row) ? 1 : 0;
  };
  auto ScatterReference = [&](int) {
    for (const TBookmark& Row : C.Scattered) ScatterRefHits += std::binary_search(Sorted.begin(), Sorted.end(), Row, Less);
  };
  const int ScatterPasses = C.Records > 100000 ? 20 : 50;
  if (ReferenceFirst) ScatterLine.Reference.push_back(TimePerOp(ScatterPasses, ScatterReference) * 1000.0 / Asks);
  ScatterLine.Side.push_back(TimePerOp(ScatterPasses, ScatterSide) * 1000.0 / Asks);
  if (!ReferenceFirst) ScatterLine.Reference.push_back(TimePerOp(ScatterPasses, ScatterReference) * 1000.0 / Asks);
  ScatterLine.Same = ScatterLine.Same && ScatterHits == Int64(ScatterPasses * Asks) && ScatterRefHits == ScatterHits;
  PumpBench();
  return Rows->GetCount() == C.Records && Selection->GetSelectionType() == gstRecordBookmarks &&
         Hits == Int64(SidePasses * Cells) && RefHits == Int64(RefPasses * Cells);
}

bool StepSelection(TDataSource*, int Rounds) {
  std::printf("selection: nanoseconds per cell of a full view (%d rows, %d columns), median of rounds 2..%d\n",
              int(VisibleRows), int(BenchBars), Rounds);
  TSelectionCase Small(1000), Large(1000000);
  TStepLine SmallLine{"membership, 1,000 records"}, LargeLine{"membership, 1,000,000 records"};
  TStepLine SmallScatter{"scattered rows, 1,000 records"}, LargeScatter{"scattered rows, 1,000,000 records"};
  // The sizes in turn in every round, so that both see the same load.
  for (int Round = 0; Round < Rounds; ++Round) {
    bool Odd = Round % 2;
    SmallLine.Same = SelectionRound(Small, Odd, SmallLine, SmallScatter) && SmallLine.Same;
    LargeLine.Same = SelectionRound(Large, !Odd, LargeLine, LargeScatter) && LargeLine.Same;
  }
  Print(SmallLine, "selected", "bisection", 2.0);
  Print(LargeLine, "selected", "bisection", 2.0);
  TStepLine Growth{"a cell at 1,000,000 against 1,000", LargeLine.Side, SmallLine.Side,
                   SmallLine.Same && LargeLine.Same};
  Print(Growth, "1,000,000", "1,000", 1.2);
  std::printf("selection: nanoseconds per bookmark of 1,000 scattered over the table, each searched anew\n");
  Print(SmallScatter, "selected", "bisection", 2.0);
  Print(LargeScatter, "selected", "bisection", 2.0);
  auto Later = [](const std::vector<double>& V) { return Median(std::vector<double>(V.begin() + 1, V.end())); };
  std::printf("SelectAll: %.1f ms for 1,000 records, %.1f ms for 1,000,000 (%.2f us a record)\n",
              Later(Small.SelectAll) / 1000.0, Later(Large.SelectAll) / 1000.0, Later(Large.SelectAll) / 1e6);
  return Growth.Same && SmallScatter.Same && LargeScatter.Same;
}

// ---- Step shiftsel -------------------------------------------------------------------------------------
// Ctrl+Shift+End in a row-select grid from the first record, as the key reaches the grid (a key-down
// message with Ctrl and Shift held): every record becomes a bookmark while the dataset's controls
// are off. The reference is the selected rows' SelectAll of the same records.

// Holds Ctrl and Shift (or nothing) in the thread's keyboard state.
void HoldCtrlShift(bool Down) {
  BYTE Keys[256] = {};
  GetKeyboardState(Keys);
  Keys[VK_CONTROL] = Keys[VK_SHIFT] = Down ? 0x80 : 0;
  SetKeyboardState(Keys);
}

bool StepShiftSel(TDataSource*, int Rounds) {
  std::printf("shiftsel: milliseconds to select every record, median of rounds 2..%d\n", Rounds);
  bool AllSame = true;
  for (Integer Records : {1000, 1000000}) {
    TGridOverTable Case(
        Records,
        [](TGridOverTable& C) {
          AddBars(C.Grid->GetColumns(), BenchBars);
          C.Grid->SetOptions(C.Grid->GetOptions() + TDBGridOptions{dgMultiSelect, dgRowSelect});
        },
        false);
    TMemTableKv* Table = Case.Table;
    TDBGridKv* Grid = Case.Grid;
    TBookmarkListKv* Rows = Grid->GetSelectedRows();
    TStepLine Line{"Ctrl+Shift+End, " + std::to_string(Records) + " records"};
    for (int Round = 0; Round < Rounds; ++Round) {
      Integer SideCount = 0, RefCount = 0, EndId = 0;
      auto Side = [&] {
        Rows->Clear();
        Grid->CancelShiftSelection();
        Table->First();
        PumpBench();
        HoldCtrlShift(true);
        Line.Side.push_back(TimePerOp(1, [&](int) { Grid->Perform(WM_KEYDOWN, VK_END, 1); }) / 1000.0);
        HoldCtrlShift(false);
        SideCount = Rows->GetCount();
        EndId = Table->FieldByName(L"ID")->GetAsInteger();
      };
      auto Reference = [&] {
        Rows->Clear();
        Table->First();
        PumpBench();
        Line.Reference.push_back(TimePerOp(1, [&](int) { Rows->SelectAll(); }) / 1000.0);
        RefCount = Rows->GetCount();
      };
      InTurn(Round, Side, Reference);
      Line.Same = Line.Same && SideCount == Records && RefCount == Records && EndId == Records;
      PumpBench();
    }
    Print(Line, "keys", "SelectAll", 2.0);
    AllSame = AllSame && Line.Same;
  }
  return AllSame;
}

// ---- Step columns --------------------------------------------------------------------------------------
// A lookup column's per-row cache over an in-memory table of 1,000 and of 1,000,000 rows (a city
// key looked up in the 81 provinces), fed 10,000 row events (inserts, changes and deletes at random
// rows) through the grid's view-event receiver, against the same inserts, writes and erases on a
// plain array of variants of the same length, writing the value the lookup data reads for that row;
// the array with the values known beforehand is printed too. Then sort marking of 50 of 200
// columns and the collection update that ends it, under auto-fit, against the same 200 bars of the
// axis grid's column collection updated around 50 title changes (and laid out, which the axis
// grid's collection leaves to its caller).

TMemTableKv* MakeCityTable(TComponent* Owner, Integer Rows) {
  auto* T = new TMemTableKv(Owner);
  T->GetFieldDefs()->Add(L"ID", ftInteger);
  T->GetFieldDefs()->Add(L"CITYID", ftInteger);
  T->CreateDataSet();
  std::mt19937 Rng(74);
  T->DisableControls();
  for (Integer I = 1; I <= Rows; ++I) T->AppendRecord({I, Integer(Rng() % 81) + 1});
  T->First();
  T->EnableControls();
  return T;
}

TMemTableKv* MakeProvinces(TComponent* Owner) {
  auto* T = new TMemTableKv(Owner);
  T->GetFieldDefs()->Add(L"ID", ftInteger);
  T->GetFieldDefs()->Add(L"NAME", ftWideString, 20);
  T->CreateDataSet();
  for (Integer I = 0; I < 81; ++I) T->AppendRecord({I + 1, String(benchsqlitetr::Provinces[I])});
  T->First();
  return T;
}

struct TRowEvent {
  TMTViewEventTypeKv Kind;
  Integer Row;
};

// Inserts, changes and deletes in turn at random rows of an array that keeps its length.
std::vector<TRowEvent> MakeRowEvents(Integer Rows, Integer Count) {
  std::mt19937 Rng(7474);
  std::vector<TRowEvent> R;
  const TMTViewEventTypeKv Kinds[] = {mtRowInsertedKv, mtRowChangedKv, mtRowDeletedKv};
  for (Integer I = 0; I < Count; ++I) R.push_back({Kinds[I % 3], Integer(Rng() % Rows)});
  return R;
}

bool SameValues(const TVariantArrayKv& A, const TVariantArrayKv& B) {
  if (A.size() != B.size()) return false;
  for (size_t I = 0; I < A.size(); ++I)
    if (VarIsEmpty(A[I]) != VarIsEmpty(B[I]) || (!VarIsEmpty(A[I]) && VarToStr(A[I]) != VarToStr(B[I]))) return false;
  return true;
}

bool StepColumns(TDataSource* Source, int Rounds) {
  bool AllSame = true;
  std::printf("columns: microseconds per operation, median of rounds 2..%d\n", Rounds);
  const Integer EventCount = 10000;
  for (Integer Rows : {Integer(1000), Integer(1000000)}) {
    auto* Holder = new TComponent(nullptr);
    TMemTableKv* Table = MakeCityTable(Holder, Rows);
    TMemTableKv* Provinces = MakeProvinces(Holder);
    auto* TableSource = new TDataSource(Holder);
    TableSource->SetDataSet(Table);
    TForm* Form = NewBenchForm(BenchW, BenchH);
    auto* Grid = NewBenchGrid(Form);
    Grid->SetDataSource(TableSource);
    Grid->GetColumns()->BeginUpdate();
    Grid->GetColumns()->Clear();
    TColumnKv* Column = Grid->GetColumns()->Add();
    Column->SetFieldName(L"CITYID");
    Grid->GetColumns()->EndUpdate();
    TDBLookupDataKv* Lookup = Column->GetLookupParams();
    Lookup->SetKeyFieldNames(L"CITYID");
    Lookup->SetLookupDataSet(Provinces);
    Lookup->SetLookupKeyFieldNames(L"ID");
    Lookup->SetLookupDisplayFieldName(L"NAME");
    if (!Lookup->GetLookupActive() || Integer(Column->GetLookupValues().size()) != Rows)
      throw Exception(L"the lookup column has no cache");
    // The painted rows are looked up; the others stay empty.
    for (Integer R = 0; R < std::min<Integer>(Rows, 30); ++R) {
      Table->InstantReadEnter(R);
      Column->DisplayText();
      Table->InstantReadLeave();
    }
    const TVariantArrayKv Start = Column->GetLookupValues();
    std::vector<TRowEvent> Events = MakeRowEvents(Rows, EventCount);
    // The value of each row as the lookup data reads it, for the array known beforehand.
    std::vector<Variant> Known(static_cast<size_t>(Rows));
    for (const TRowEvent& E : Events) Lookup->GetLookupValueOfRow(E.Row, Known[size_t(E.Row)]);

    TStepLine Cache{"lookup cache, " + std::to_string(Rows) + " rows"}, Known1{"  array, values known"};
    for (int Round = 0; Round < Rounds; ++Round) {
      TVariantArrayKv Array, Plain;
      auto RunCache = [&] {
        Column->GetLookupValues() = Start;
        double T0 = NowUs();
        for (const TRowEvent& E : Events) Grid->MTViewEvent(E.Row, E.Kind, -1);
        return (NowUs() - T0) / EventCount;
      };
      auto RunArray = [&] {
        Array = Start;
        double T0 = NowUs();
        for (const TRowEvent& E : Events) {
          auto At = Array.begin() + E.Row;
          if (E.Kind == mtRowInsertedKv) {
            Variant V;
            Lookup->GetLookupValueOfRow(E.Row, V);
            Array.insert(At, std::move(V));
          } else if (E.Kind == mtRowChangedKv) {
            Lookup->GetLookupValueOfRow(E.Row, *At);
          } else {
            Array.erase(At);
          }
        }
        return (NowUs() - T0) / EventCount;
      };
      auto RunKnown = [&] {
        Plain = Start;
        double T0 = NowUs();
        for (const TRowEvent& E : Events) {
          auto At = Plain.begin() + E.Row;
          if (E.Kind == mtRowInsertedKv)
            Plain.insert(At, Known[size_t(E.Row)]);
          else if (E.Kind == mtRowChangedKv)
            *At = Known[size_t(E.Row)];
          else
            Plain.erase(At);
        }
        return (NowUs() - T0) / EventCount;
      };
      InTurn(Round, [&] { Cache.Side.push_back(RunCache()); },
             [&] { Cache.Reference.push_back(RunArray()); });
      Known1.Side.push_back(RunKnown());
      Known1.Reference.push_back(Cache.Reference.back());
      Cache.Same = Cache.Same && SameValues(Column->GetLookupValues(), Array);
      Known1.Same = Known1.Same && SameValues(Plain, Array);
      PumpBench();
    }
    Print(Cache, "cache", "array", 1.5);
    std::vector<double> KnownLater(Known1.Side.begin() + 1, Known1.Side.end());
    std::printf("%-34s | %-8s %10.3f | (the array without the lookup reads)\n", Known1.What.c_str(), "array",
                Median(KnownLater));
    AllSame = AllSame && Cache.Same && Known1.Same;
    delete Form;
    delete Holder;
  }

  // Sort marking of 50 of 200 columns and the collection update, against the axis grid's bars.
  TForm* Form = NewBenchForm(BenchW, BenchH);
  auto* Grid = new TDBGridKv(Form);
  auto* Axis = new TBenchAxisGridKv(Form);
  Grid->SetBounds(0, 0, BenchW, BenchH);
  Grid->SetParent(Form);
  AddBars(Grid->GetColumns(), 200);
  Grid->SetDataSource(Source);
  Grid->SetOptionsKv(Grid->GetOptionsKv() << dghMultiSortMarking);
  Grid->SetAutoFitColWidths(true);
  Axis->SetBounds(0, 0, BenchW, BenchH);
  Axis->SetParent(Form);
  AddBars(Axis->GetAxisBars(), 200);
  Axis->SetDataSource(Source);
  const int Updates = 40;
  TStepLine Line{"mark 50 of 200 and update"};
  std::vector<Integer> Marked, Titled;
  for (int Round = 0; Round < Rounds; ++Round) {
    auto MarkAndUpdate = [&](int I) {
      TDBGridColumnsKv* Columns = Grid->GetColumns();
      Columns->BeginUpdate();
      for (Integer C = 0; C < 200; C += 4) {
        TColumnTitleKv* Title = Columns->GetColumn(C)->GetTitle();
        Title->SetSortMarker(I % 2 ? smUpKv : smDownKv);
        Title->SetSortIndex(C / 4 + 1);
      }
      Columns->EndUpdate();
    };
    auto AxisUpdate = [&](int I) {
      TGridAxisBarsKv* Bars = Axis->GetAxisBars();
      Bars->BeginUpdate();
      for (Integer C = 0; C < 200; C += 4) Bars->GetAxisBar(C)->GetTitle()->SetCaption(I % 2 ? L"Artan" : L"Azalan");
      Bars->EndUpdate();
      Axis->LayoutChanged();
    };
    InTurn(Round, [&] { Line.Side.push_back(TimePerOp(Updates, MarkAndUpdate)); },
           [&] { Line.Reference.push_back(TimePerOp(Updates, AxisUpdate)); });
    Marked.clear();
    Titled.clear();
    TColumnsKvList* List = Grid->GetSortMarkedColumns();
    for (Integer I = 0; I < List->Count(); ++I) Marked.push_back(static_cast<TColumnKv*>(List->GetColumn(I))->GetIndex());
    for (Integer C = 0; C < 200; ++C)
      if (Axis->GetAxisBars()->GetAxisBar(C)->GetTitle()->IsCaptionStored()) Titled.push_back(C);
    Line.Same = Line.Same && Marked == Titled && Marked.size() == 50;
    PumpBench();
  }
  Print(Line, "columns", "axis bars", 1.5);
  delete Form;
  return AllSame && Line.Same;
}

// ---- Step group ----------------------------------------------------------------------------------------

// One group: its city (and date, as a day number, for two levels) and its record count.
struct TGroupCount {
  std::wstring City;
  long long Day = 0;
  long long Count = 0;
  bool operator==(const TGroupCount&) const = default;
};

long long DayOf(const Variant& V) { return VarIsNull(V) ? -1 : (long long)std::floor(V.AsDouble()); }

std::vector<TGroupCount> TreeGroups(TGridGroupDataTreeKv* Tree, bool TwoLevels) {
  std::vector<TGroupCount> R;
  TGroupDataTreeNodeKv* Root = Tree->GetRoot();
  for (Integer I = 0; I < Root->GetCount(); ++I) {
    TGroupDataTreeNodeKv* City = Root->GetDataItem(I);
    if (!TwoLevels) {
      R.push_back({VarToStr(City->GetKeyValue()), 0, City->GetCount()});
      continue;
    }
    for (Integer J = 0; J < City->GetCount(); ++J) {
      TGroupDataTreeNodeKv* Day = City->GetDataItem(J);
      R.push_back({VarToStr(City->GetKeyValue()), DayOf(Day->GetKeyValue()), Day->GetCount()});
    }
  }
  return R;
}

void GroupSqlCheck(int Rc, sqlite3* Db) {
  if (Rc != SQLITE_OK && Rc != SQLITE_DONE && Rc != SQLITE_ROW)
    throw Exception(String(L"sqlite: ") + static_cast<const wchar_t*>(sqlite3_errmsg16(Db)));
}

// The grid's own order of texts, for checking the order of the groups (the timed reference keeps
// the table's Turkish collation).
int CollateGridKeys(void*, int NA, const void* A, int NB, const void* B) {
  std::wstring WA, WB;
  benchsqlitetr::Utf8ToUtf16(static_cast<const unsigned char*>(A), NA, WA);
  benchsqlitetr::Utf8ToUtf16(static_cast<const unsigned char*>(B), NB, WB);
  return GroupKeyCompareKv(Variant(String(WA)), Variant(String(WB)));
}

// The table's city and date in SQLite, read record by record from the table.
sqlite3* GroupDatabase(TMemTableKv* Table) {
  sqlite3* Db;
  GroupSqlCheck(sqlite3_open(":memory:", &Db), Db);
  GroupSqlCheck(sqlite3_create_collation_v2(Db, "TR", SQLITE_UTF8, nullptr, benchsqlitetr::CollateTR, nullptr), Db);
  GroupSqlCheck(sqlite3_create_collation_v2(Db, "GRIDKV", SQLITE_UTF8, nullptr, CollateGridKeys, nullptr), Db);
  GroupSqlCheck(sqlite3_exec(Db, "PRAGMA journal_mode=OFF; CREATE TABLE t(city TEXT, born INTEGER); BEGIN", nullptr,
                             nullptr, nullptr),
                Db);
  sqlite3_stmt* Ins;
  GroupSqlCheck(sqlite3_prepare_v2(Db, "INSERT INTO t VALUES(?, ?)", -1, &Ins, nullptr), Db);
  TField* City = Table->FieldByName(L"CITY");
  TField* Born = Table->FieldByName(L"BORN");
  Table->DisableControls();
  for (Table->First(); !Table->GetEof(); Table->Next()) {
    String C = City->GetAsString();
    sqlite3_bind_text16(Ins, 1, C.c_str(), Integer(C.size() * 2), SQLITE_TRANSIENT);
    sqlite3_bind_int64(Ins, 2, DayOf(Born->GetValue()));
    GroupSqlCheck(sqlite3_step(Ins), Db);
    sqlite3_reset(Ins);
  }
  Table->First();
  Table->EnableControls();
  sqlite3_finalize(Ins);
  GroupSqlCheck(sqlite3_exec(Db, "COMMIT", nullptr, nullptr, nullptr), Db);
  return Db;
}

std::vector<TGroupCount> SqlGroups(sqlite3* Db, const char* Sql, bool TwoLevels) {
  std::vector<TGroupCount> R;
  sqlite3_stmt* Q;
  GroupSqlCheck(sqlite3_prepare_v2(Db, Sql, -1, &Q, nullptr), Db);
  while (sqlite3_step(Q) == SQLITE_ROW) {
    TGroupCount G;
    G.City = static_cast<const wchar_t*>(sqlite3_column_text16(Q, 0));
    G.Day = TwoLevels ? sqlite3_column_int64(Q, 1) : 0;
    G.Count = sqlite3_column_int64(Q, TwoLevels ? 2 : 1);
    R.push_back(G);
  }
  sqlite3_finalize(Q);
  return R;
}

// Groups and counts alike, whatever their order.
bool SameGroupsAnyOrder(std::vector<TGroupCount> A, std::vector<TGroupCount> B) {
  auto Less = [](const TGroupCount& X, const TGroupCount& Y) {
    return std::tie(X.City, X.Day, X.Count) < std::tie(Y.City, Y.Day, Y.Count);
  };
  std::sort(A.begin(), A.end(), Less);
  std::sort(B.begin(), B.end(), Less);
  return A == B;
}

template <class S, class R>
void TimeSides(TStepLine& Line, int Rounds, S&& Side, R&& Reference) {
  for (int Round = 0; Round < Rounds; ++Round) {
    InTurn(Round, [&] { Line.Side.push_back(TimePerOp(1, Side)); },
           [&] { Line.Reference.push_back(TimePerOp(1, Reference)); });
    PumpBench();
  }
}

// The times of posts in the grouped grid and in the same grid ungrouped.
struct TPostTimes {
  std::vector<double> Insert, Move, Delete;
};

void PrintPosts(const TPostTimes& Grouped, const TPostTimes& Plain, const std::string& What, bool Same) {
  auto Later = [](const std::vector<double>& V) { return Median(std::vector<double>(V.begin() + 1, V.end())); };
  for (auto [Name, G, P] : {std::tuple{"insert into a group", &Grouped.Insert, &Plain.Insert},
                            std::tuple{"move to another group", &Grouped.Move, &Plain.Move},
                            std::tuple{"delete from a group", &Grouped.Delete, &Plain.Delete}})
    std::printf("%-34s | %-12s %12.1f | %-14s %12.1f | %5.2f (no goal)       | %s\n", (Name + What).c_str(), "grouped",
                Later(*G), "ungrouped", Later(*P), Later(*G) / Later(*P), Same ? "same result" : "RESULTS DIFFER");
}

// The private bytes per record the group tree by city adds, beside the bytes per record of an
// index on the city in SQLite (sqlite3_memory_used) and the goal, twice those.
void PrintGroupMemory(sqlite3* Db, double Tree, const std::string& Records) {
  sqlite3_int64 S0 = sqlite3_memory_used();
  GroupSqlCheck(sqlite3_exec(Db, "CREATE INDEX t_city ON t(city)", nullptr, nullptr, nullptr), Db);
  sqlite3_int64 Rows = 0;
  sqlite3_stmt* Q;
  GroupSqlCheck(sqlite3_prepare_v2(Db, "SELECT COUNT(*) FROM t", -1, &Q, nullptr), Db);
  if (sqlite3_step(Q) == SQLITE_ROW) Rows = sqlite3_column_int64(Q, 0);
  sqlite3_finalize(Q);
  double Index = Rows ? Double(sqlite3_memory_used() - S0) / Double(Rows) : 0;
  GroupSqlCheck(sqlite3_exec(Db, "DROP INDEX t_city", nullptr, nullptr, nullptr), Db);
  std::printf("%-34s | %-12s %12.1f | %-14s %12.1f | %5.2f (goal <= 2.00) | bytes per record\n",
              ("group tree memory, " + Records).c_str(), "tree", Tree, "SQLite index", Index, Index ? Tree / Index : 0.0);
}

bool StepGroup(TDataSource*, int Rounds) {
  std::printf("group: microseconds per operation, median of rounds 2..%d\n", Rounds);
  bool AllSame = true;
  for (Integer Size : {Integer(1000), Integer(1000000)}) {
    TGridOverTable Case(Size, [](TGridOverTable& C) { AddBars(C.Grid->GetColumns(), 5); });
    TMemTableKv* Table = Case.Table;
    TDBGridKv* Grid = Case.Grid;
    sqlite3* Db = GroupDatabase(Table);
    TDBGridKvDataGroupsKv* Groups = Grid->GetDataGrouping();
    TGridGroupDataTreeKv* Tree = Groups->GetGroupDataTree();
    IMemTableKv* View = Table;
    const std::string Records = std::to_string(Size);
    // One record appended in Kars, moved to Van by an edit of its city and deleted, each timed.
    auto TimePosts = [&](TPostTimes& Times) {
      Times.Insert.push_back(TimePerOp(1, [&](int) {
        Table->Append();
        Table->FieldByName(L"ID")->SetAsInteger(Size + 1);
        Table->FieldByName(L"CITY")->SetAsString(L"Kars");
        Table->Post();
      }));
      Times.Move.push_back(TimePerOp(1, [&](int) {
        Table->Edit();
        Table->FieldByName(L"CITY")->SetAsString(L"Van");
        Table->Post();
      }));
      Times.Delete.push_back(TimePerOp(1, [&](int) { Table->Delete(); }));
    };
    // A post takes milliseconds: more rounds of them steady the medians on a busy machine.
    const int PostRounds = std::max(Rounds, 15);
    TPostTimes Plain;
    for (int Round = 0; Round < PostRounds; ++Round) {
      TimePosts(Plain);
      PumpBench();
    }

    for (bool TwoLevels : {false, true}) {
      TGridDataGroupLevelsKv* Levels = Groups->GetGroupLevels();
      Levels->Clear();
      static_cast<TDBGridKvDataGroupLevelKv*>(Levels->Add())->SetColumn(Grid->FindFieldColumn(L"CITY"));
      if (TwoLevels) static_cast<TDBGridKvDataGroupLevelKv*>(Levels->Add())->SetColumn(Grid->FindFieldColumn(L"BORN"));
      // The first grouping, in fresh memory: what the group tree adds per record, against SQLite's
      // index on the column grouped by.
      Int64 Before = benchmemory::PrivateBytes();
      Groups->SetActive(true);
      if (!TwoLevels) PrintGroupMemory(Db, Double(benchmemory::PrivateBytes() - Before) / Size, Records);
      const char* Timed = TwoLevels ? "SELECT city, born, COUNT(*) FROM t GROUP BY city COLLATE TR, born "
                                      "ORDER BY city COLLATE TR, born"
                                    : "SELECT city, COUNT(*) FROM t GROUP BY city COLLATE TR ORDER BY city COLLATE TR";
      const char* Ordered = TwoLevels ? "SELECT city, born, COUNT(*) FROM t GROUP BY city COLLATE GRIDKV, born "
                                        "ORDER BY city COLLATE GRIDKV, born"
                                      : "SELECT city, COUNT(*) FROM t GROUP BY city COLLATE GRIDKV "
                                        "ORDER BY city COLLATE GRIDKV";
      std::vector<TGroupCount> Sql;
      TStepLine Line{"rebuild by city" + std::string(TwoLevels ? " and date, " : ", ") + Records};
      TimeSides(Line, Rounds, [&](int) { Tree->RebuildDataTreeEx(View); },
                [&](int) { Sql = SqlGroups(Db, Timed, TwoLevels); });
      std::vector<TGroupCount> Mine = TreeGroups(Tree, TwoLevels);
      Line.Same = SameGroupsAnyOrder(Mine, Sql) && Mine == SqlGroups(Db, Ordered, TwoLevels);
      Print(Line, "tree", "SQLite", 2.0);
      AllSame = AllSame && Line.Same;
      if (TwoLevels) break;

      // One record inserted, moved to another group by an edit of its city and deleted in the
      // grouped grid, its groups closed and then open, beside the same posts in the grid ungrouped
      // (timed before grouping); afterwards the groups are the ones before and every row's height
      // is the one a walk of all rows gives (checked untimed).
      auto* Level = Groups->GetGroupLevels()->GetDataGroup(0);
      auto Heights = [&] {
        std::vector<Integer> H;
        for (Integer R = 0; R < Grid->GetRowCount(); ++R) H.push_back(Grid->GetRowHeights(R));
        return H;
      };
      for (bool Open : {false, true}) {
        if (Open) Level->ExpandNodes();
        TPostTimes Grouped;
        bool Kept = true;
        for (int Round = 0; Round < PostRounds; ++Round) {
          TimePosts(Grouped);
          Kept = Kept && TreeGroups(Tree, false) == Mine;
          std::vector<Integer> Before = Heights();
          Grid->UpdateAllDataRowHeights();
          Kept = Kept && Before == Heights() &&
                 Grid->GetRowCount() == Grid->GetFixedRowCount() + Tree->GetFlatVisibleCount();
          PumpBench();
        }
        PrintPosts(Grouped, Plain, (Open ? " (groups open), " : " (groups closed), ") + Records, Kept);
        AllSame = AllSame && Kept;
      }
      Level->CollapseNodes();

      // A level expanded and collapsed, beside a rebuild of the flat list that makes the same
      // change of the grid's rows (its groups' states set beforehand, untimed).
      auto SetGroups = [&](bool Expanded) {
        Tree->BeginUpdate();
        TGroupDataTreeNodeKv* Root = Tree->GetRoot();
        for (Integer I = 0; I < Root->GetCount(); ++I) Root->GetDataItem(I)->SetExpanded(Expanded);
        Tree->EndUpdate();
      };
      TStepLine Expand{"expand a level, " + Records}, Collapse{"collapse a level, " + Records};
      for (int Round = 0; Round < Rounds; ++Round) {
        Level->CollapseNodes();
        Expand.Side.push_back(TimePerOp(1, [&](int) { Level->ExpandNodes(); }));
        Level->CollapseNodes();
        SetGroups(true);
        Expand.Reference.push_back(TimePerOp(1, [&](int) { Tree->RebuildFlatVisibleList(); }));
        Expand.Same = Expand.Same && Tree->GetFlatVisibleCount() == Size + Tree->GetRoot()->GetCount();
        Collapse.Side.push_back(TimePerOp(1, [&](int) { Level->CollapseNodes(); }));
        Level->ExpandNodes();
        SetGroups(false);
        Collapse.Reference.push_back(TimePerOp(1, [&](int) { Tree->RebuildFlatVisibleList(); }));
        Collapse.Same = Collapse.Same && Tree->GetFlatVisibleCount() == Tree->GetRoot()->GetCount();
        Level->ExpandNodes();
        PumpBench();
      }
      Print(Expand, "expand", "flat list", 1.0);
      Print(Collapse, "collapse", "flat list", 1.0);
      AllSame = AllSame && Expand.Same && Collapse.Same;
    }
    Groups->SetActive(false);
    sqlite3_close(Db);
  }
  return AllSame;
}

// ---- Step groupfooters -----------------------------------------------------------------------------

// One city's sum, average and count of the amount.
struct TCityTotals {
  std::wstring City;
  double Sum = 0, Avg = 0;
  long long Count = 0;
};

bool NearlyEqual(double A, double B) { return std::fabs(A - B) <= 1e-9 * std::max({1.0, std::fabs(A), std::fabs(B)}); }

double VarAmount(const Variant& V) { return VarIsNull(V) || VarIsEmpty(V) ? 0.0 : V.AsDouble(); }

// The table's id, city and amount in SQLite, with an index on the city for the queries of two
// cities.
sqlite3* AmountDatabase(TMemTableKv* Table) {
  sqlite3* Db;
  GroupSqlCheck(sqlite3_open(":memory:", &Db), Db);
  GroupSqlCheck(sqlite3_create_collation_v2(Db, "TR", SQLITE_UTF8, nullptr, benchsqlitetr::CollateTR, nullptr), Db);
  GroupSqlCheck(sqlite3_exec(Db, "PRAGMA journal_mode=OFF; CREATE TABLE t(id INTEGER PRIMARY KEY, city TEXT, amount REAL);"
                                 " BEGIN", nullptr, nullptr, nullptr),
                Db);
  sqlite3_stmt* Ins;
  GroupSqlCheck(sqlite3_prepare_v2(Db, "INSERT INTO t VALUES(?, ?, ?)", -1, &Ins, nullptr), Db);
  TField* Id = Table->FieldByName(L"ID");
  TField* City = Table->FieldByName(L"CITY");
  TField* Amount = Table->FieldByName(L"AMOUNT");
  Table->DisableControls();
  for (Table->First(); !Table->GetEof(); Table->Next()) {
    String C = City->GetAsString();
    sqlite3_bind_int64(Ins, 1, Id->GetAsInteger());
    sqlite3_bind_text16(Ins, 2, C.c_str(), Integer(C.size() * 2), SQLITE_TRANSIENT);
    sqlite3_bind_double(Ins, 3, Amount->GetAsFloat());
    GroupSqlCheck(sqlite3_step(Ins), Db);
    sqlite3_reset(Ins);
  }
  Table->First();
  Table->EnableControls();
  sqlite3_finalize(Ins);
  GroupSqlCheck(sqlite3_exec(Db, "CREATE INDEX t_city ON t(city COLLATE TR); COMMIT", nullptr, nullptr, nullptr), Db);
  return Db;
}

std::vector<TCityTotals> SqlTotals(sqlite3_stmt* Q) {
  std::vector<TCityTotals> R;
  while (sqlite3_step(Q) == SQLITE_ROW)
    R.push_back({static_cast<const wchar_t*>(sqlite3_column_text16(Q, 0)), sqlite3_column_double(Q, 1),
                 sqlite3_column_double(Q, 2), sqlite3_column_int64(Q, 3)});
  sqlite3_reset(Q);
  return R;
}

// The grid's totals of each city: the sum, average and count footers' values in the AMOUNT column.
std::vector<TCityTotals> TreeTotals(TGridGroupDataTreeKv* Tree, Integer AmountIndex) {
  std::vector<TCityTotals> R;
  TGroupDataTreeNodeKv* Root = Tree->GetRoot();
  for (Integer I = 0; I < Root->GetCount(); ++I) {
    TGroupDataTreeNodeKv* City = Root->GetDataItem(I);
    R.push_back({VarToStr(City->GetKeyValue()), VarAmount(City->GetFooterItem(0)->GetFooterValues(AmountIndex)),
                 VarAmount(City->GetFooterItem(1)->GetFooterValues(AmountIndex)),
                 (long long)VarAmount(City->GetFooterItem(2)->GetFooterValues(AmountIndex))});
  }
  return R;
}

bool SameTotals(std::vector<TCityTotals> A, std::vector<TCityTotals> B) {
  auto Less = [](const TCityTotals& X, const TCityTotals& Y) { return X.City < Y.City; };
  std::sort(A.begin(), A.end(), Less);
  std::sort(B.begin(), B.end(), Less);
  if (A.size() != B.size()) return false;
  for (size_t I = 0; I < A.size(); ++I)
    if (A[I].City != B[I].City || A[I].Count != B[I].Count || !NearlyEqual(A[I].Sum, B[I].Sum) ||
        !NearlyEqual(A[I].Avg, B[I].Avg))
      return false;
  return true;
}

// The amount's footer values of the root and the cities, for comparing the kept values with a full
// pass.
std::vector<double> AllFooterValues(TGridGroupDataTreeKv* Tree, Integer AmountIndex) {
  std::vector<double> R;
  auto Add = [&](TGroupDataTreeNodeKv* N) {
    for (Integer F = 0; F < N->GetFooterItemCount(); ++F)
      R.push_back(VarAmount(N->GetFooterItem(F)->GetFooterValues(AmountIndex)));
  };
  Add(Tree->GetRoot());
  TGroupDataTreeNodeKv* Root = Tree->GetRoot();
  for (Integer I = 0; I < Root->GetCount(); ++I) Add(Root->GetDataItem(I));
  return R;
}

bool StepGroupFooters(TDataSource*, int Rounds) {
  std::printf("groupfooters: microseconds per operation, median of rounds 2..%d\n", Rounds);
  bool AllSame = true;
  for (Integer Size : {Integer(1000), Integer(1000000)}) {
    TGridOverTable Case(Size, [](TGridOverTable& C) { AddBars(C.Grid->GetColumns(), 5); });
    TMemTableKv* Table = Case.Table;
    TDBGridKv* Grid = Case.Grid;
    sqlite3* Db = AmountDatabase(Table);
    TDBGridKvDataGroupsKv* Groups = Grid->GetDataGrouping();
    TGridGroupDataTreeKv* Tree = Groups->GetGroupDataTree();
    const Integer AmountIndex = Grid->FindFieldColumn(L"AMOUNT")->GetIndex();
    static_cast<TDBGridKvDataGroupLevelKv*>(Groups->GetGroupLevels()->Add())->SetColumn(Grid->FindFieldColumn(L"CITY"));
    for (TGroupFooterValueTypeKv Type : {gfvSumKv, gfvAvgKv, gfvCountKv}) {
      TGridDataGroupFooterKv* Footer = Groups->GetFooters()->Add();
      Footer->GetColumnItems()->GetItem(AmountIndex)->SetValueType(Type);
    }
    Groups->GetFooters()->GetFooter(0)->SetVisible(true);
    Groups->SetActive(true);
    const std::string Records = std::to_string(Size);

    sqlite3_stmt* All;
    GroupSqlCheck(sqlite3_prepare_v2(Db, "SELECT city, SUM(amount), AVG(amount), COUNT(amount) FROM t "
                                         "GROUP BY city COLLATE TR", -1, &All, nullptr), Db);
    sqlite3_stmt* Two;
    GroupSqlCheck(sqlite3_prepare_v2(Db, "SELECT city, SUM(amount), AVG(amount), COUNT(amount) FROM t "
                                         "WHERE city COLLATE TR IN (?, ?) GROUP BY city COLLATE TR", -1, &Two, nullptr),
                  Db);
    sqlite3_stmt* SetAmount;
    GroupSqlCheck(sqlite3_prepare_v2(Db, "UPDATE t SET amount = ? WHERE id = ?", -1, &SetAmount, nullptr), Db);
    sqlite3_stmt* SetCity;
    GroupSqlCheck(sqlite3_prepare_v2(Db, "UPDATE t SET city = ? WHERE id = ?", -1, &SetCity, nullptr), Db);

    // The full pass against SQLite's GROUP BY.
    std::vector<TCityTotals> Sql;
    TStepLine Full{"footers by city, " + Records};
    TimeSides(Full, Rounds, [&](int) { Tree->RecalculateFootersValues(); }, [&](int) { Sql = SqlTotals(All); });
    Full.Same = SameTotals(TreeTotals(Tree, AmountIndex), Sql);
    Print(Full, "footers", "SQLite", 2.0);
    AllSame = AllSame && Full.Same;
    // The whole grouping made again with its footers, against the same GROUP BY.
    TStepLine Rebuild{"rebuild with footers by city, " + Records};
    TimeSides(Rebuild, Rounds, [&](int) { Tree->RebuildDataTreeEx(Table); }, [&](int) { Sql = SqlTotals(All); });
    Rebuild.Same = SameTotals(TreeTotals(Tree, AmountIndex), Sql);
    Print(Rebuild, "tree", "SQLite", 1.0);
    AllSame = AllSame && Rebuild.Same;

    // Posts of one record each, the same changes on both sides.
    std::mt19937 Rng(1087);
    TField* Amount = Table->FieldByName(L"AMOUNT");
    TField* City = Table->FieldByName(L"CITY");
    auto Bind16 = [](sqlite3_stmt* Q, int I, const String& S) {
      sqlite3_bind_text16(Q, I, S.c_str(), Integer(S.size() * 2), SQLITE_TRANSIENT);
    };
    auto CityGroup = [&](const String& Name) -> TGroupDataTreeNodeKv* {
      TGroupDataTreeNodeKv* Root = Tree->GetRoot();
      for (Integer I = 0; I < Root->GetCount(); ++I)
        if (VarToStr(Root->GetDataItem(I)->GetKeyValue()) == Name) return Root->GetDataItem(I);
      return nullptr;
    };
    for (bool Moves : {false, true}) {
      const int Posts = Moves ? 100 : 1000;
      TStepLine Line{std::string(Moves ? "move to a city (100), " : "amount post (1000), ") + Records};
      // The footers' own part of each post: the groups concerned made again, against SQLite's
      // GROUP BY of the cities concerned.
      TStepLine Own{std::string(Moves ? "  its footers (100), " : "  its footers (1000), ") + Records};
      for (int Round = 0; Round < Rounds; ++Round) {
        struct TChange {
          Integer Id;
          double Amount;
          String NewCity, OldCity;
        };
        std::vector<TChange> Changes;
        for (int I = 0; I < Posts; ++I) {
          Integer Id = Integer(Rng() % Cardinal(Size)) + 1;
          Changes.push_back({Id, Double(Rng() % 10000000) / 100.0, benchsqlitetr::Provinces[Rng() % 81], String()});
        }
        for (TChange& C : Changes) {
          Table->SetRecNo(C.Id);
          C.OldCity = City->GetAsString();
        }
        InTurn(Round,
               [&] {
                 Line.Side.push_back(TimePerOp(Posts, [&](int I) {
                   const TChange& C = Changes[size_t(I)];
                   Table->SetRecNo(C.Id);
                   Table->Edit();
                   if (Moves)
                     City->SetAsString(C.NewCity);
                   else
                     Amount->SetAsCurrency(Currency(C.Amount));
                   Table->Post();
                 }));
               },
               [&] {
                 Line.Reference.push_back(TimePerOp(Posts, [&](int I) {
                   const TChange& C = Changes[size_t(I)];
                   sqlite3_stmt* Q = Moves ? SetCity : SetAmount;
                   if (Moves)
                     Bind16(Q, 1, C.NewCity);
                   else
                     sqlite3_bind_double(Q, 1, C.Amount);
                   sqlite3_bind_int64(Q, 2, C.Id);
                   GroupSqlCheck(sqlite3_step(Q), Db);
                   sqlite3_reset(Q);
                   Bind16(Two, 1, C.OldCity);
                   Bind16(Two, 2, Moves ? C.NewCity : C.OldCity);
                   SqlTotals(Two);
                 }));
               });
        std::vector<TGroupDataTreeNodeKv*> Concerned;
        for (const TChange& C : Changes) {
          Concerned.push_back(CityGroup(C.OldCity));
          Concerned.push_back(CityGroup(Moves ? C.NewCity : C.OldCity));
        }
        InTurn(Round,
               [&] {
                 Own.Side.push_back(TimePerOp(Posts, [&](int I) {
                   Tree->RecalculateFootersOfPath(Concerned[size_t(2 * I)]);
                   if (Moves) Tree->RecalculateFootersOfPath(Concerned[size_t(2 * I + 1)]);
                 }));
               },
               [&] {
                 Own.Reference.push_back(TimePerOp(Posts, [&](int I) {
                   const TChange& C = Changes[size_t(I)];
                   Bind16(Two, 1, C.OldCity);
                   Bind16(Two, 2, Moves ? C.NewCity : C.OldCity);
                   SqlTotals(Two);
                 }));
               });
        // What they made: the footers of the cities concerned against SQLite's totals of those cities.
        std::set<std::wstring> Cities;
        for (const TChange& C : Changes) {
          Cities.insert(C.OldCity);
          Cities.insert(Moves ? C.NewCity : C.OldCity);
        }
        std::vector<TCityTotals> Kept, Sql;
        for (const TCityTotals& T : TreeTotals(Tree, AmountIndex))
          if (Cities.count(T.City)) Kept.push_back(T);
        for (const std::wstring& C : Cities) {
          Bind16(Two, 1, C);
          Bind16(Two, 2, C);
          std::vector<TCityTotals> One = SqlTotals(Two);
          Sql.insert(Sql.end(), One.begin(), One.end());
        }
        Own.Same = Own.Same && SameTotals(Kept, Sql);
        PumpBench();
      }
      // The kept values against a full pass, and against SQLite.
      std::vector<double> Kept = AllFooterValues(Tree, AmountIndex);
      Tree->RecalculateFootersValues();
      std::vector<double> Again = AllFooterValues(Tree, AmountIndex);
      Line.Same = Kept.size() == Again.size();
      for (size_t I = 0; Line.Same && I < Kept.size(); ++I) Line.Same = NearlyEqual(Kept[I], Again[I]);
      Line.Same = Line.Same && SameTotals(TreeTotals(Tree, AmountIndex), SqlTotals(All));
      Print(Line, "posts", "SQLite", 1.0);
      Print(Own, "footers", "GROUP BY", 1.0);
      AllSame = AllSame && Line.Same && Own.Same;
    }
    sqlite3_finalize(All);
    sqlite3_finalize(Two);
    sqlite3_finalize(SetAmount);
    sqlite3_finalize(SetCity);
    Groups->SetActive(false);
    sqlite3_close(Db);
  }
  return AllSame;
}

// ---- Step jump --------------------------------------------------------------------------------------

// Random jumps (RecNo) of the paint step's grid with every record selected, each followed by the
// window's paint, beside the same jumps of the same grid with nothing selected, at 1,000 and
// 1,000,000 records, view-scrolled and buffered. The jump must cost what it costs without a
// selection, whatever the table's size; the current row and the selection are checked after.
bool StepJump(TDataSource*, int Rounds) {
  std::printf("jump: microseconds per jump and paint, median of rounds 2..%d\n", Rounds);
  TDBGridKvCenter* Center = DBGridKvDefaultCenter();
  const bool SavedViewScroll = Center->GetTryUseViewScroll();
  const int JumpCount = 20;
  bool AllSame = true;
  std::mt19937 Rng(20261214);
  for (Integer Size : {Integer(1000), Integer(1000000)}) {
    // A table of its own for each grid: a grid hears of every jump of its table, shown or not.
    std::unique_ptr<TComponent> Holder(new TComponent(nullptr));
    TMemTableKv* Tables[2];
    TDataSource* Sources[2];
    for (int Selected = 0; Selected < 2; ++Selected) {
      Tables[Selected] = MakeTable(Holder.get(), Size);
      Sources[Selected] = new TDataSource(Holder.get());
      Sources[Selected]->SetDataSet(Tables[Selected]);
    }
    for (bool ViewScroll : {true, false}) {
      Center->SetTryUseViewScroll(ViewScroll);
      TDBGridKv* Grids[2];
      std::unique_ptr<TForm> Forms[2];
      for (int Selected = 0; Selected < 2; ++Selected) {
        Forms[Selected].reset(NewBenchForm(BenchW, BenchH));
        TDBGridKv* G = NewBenchGrid(Forms[Selected].get());
        G->SetOptionsKv(G->GetOptionsKv() << dghShowRecNo);
        G->SetFooterRowCount(1);
        AddBars(G->GetColumns(), BenchBars);
        G->SetDataSource(Sources[Selected]);
        if (Selected) G->GetSelection()->GetRows()->SelectAll();
        Forms[Selected]->Show();
        Grids[Selected] = G;
      }
      PumpBench();
      TStepLine Line{std::string("all selected, ") + (ViewScroll ? "view-scroll, " : "buffered, ") + std::to_string(Size)};
      std::vector<Integer> Targets(JumpCount);
      for (int Round = 0; Round < Rounds; ++Round) {
        for (Integer& T : Targets) T = 1 + Integer(Rng() % Cardinal(Size));
        auto Jumps = [&](int Selected) {
          return TimePerOp(JumpCount, [&](int I) {
            Tables[Selected]->SetRecNo(Targets[size_t(I)]);
            UpdateWindow(Grids[Selected]->GetHandle());
          });
        };
        InTurn(Round, [&] { Line.Side.push_back(Jumps(1)); }, [&] { Line.Reference.push_back(Jumps(0)); });
        PumpBench();
      }
      // Both grids' current rows on the last target, the selections as they were.
      for (int Selected = 0; Selected < 2; ++Selected) {
        TDBGridKv* G = Grids[Selected];
        Line.Same = Line.Same && Tables[Selected]->GetRecNo() == Targets.back() &&
                    G->DataRowToRecNo(G->GetRow() - G->GetTopDataOffset()) == Targets.back();
      }
      Line.Same = Line.Same && Grids[1]->GetSelection()->GetRows()->GetCount() == Size &&
                  Grids[0]->GetSelection()->GetRows()->GetCount() == 0;
      Print(Line, "jump", "unselected", 1.25);
      AllSame = AllSame && Line.Same;
      Forms[0].reset();
      Forms[1].reset();
      PumpBench();
    }
  }
  Center->SetTryUseViewScroll(SavedViewScroll);
  return AllSame;
}

// ---- Step cells -------------------------------------------------------------------------------------

// The two grids, counting the data cells they paint.
class TCellsDBGridKv : public TDBGridKv {
  DECLARE_CLASS(TCellsDBGridKv, TDBGridKv)
 public:
  using TDBGridKv::TDBGridKv;
  void PaintDataCell(Integer ACol, Integer ARow, Integer ColumnIndex, Integer DataRow, const TRect& ARect,
                     TGridDrawState AState, TCellAreaTypeKv AreaType) override {
    ++DataCells;
    TDBGridKv::PaintDataCell(ACol, ARow, ColumnIndex, DataRow, ARect, AState, AreaType);
  }
  Integer DataCells = 0;
};

class TCellsAxisGridKv : public TBenchAxisGridKv {
  DECLARE_CLASS(TCellsAxisGridKv, TBenchAxisGridKv)
 public:
  using TBenchAxisGridKv::TBenchAxisGridKv;
  Integer DataCells = 0;

 protected:
  void DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState State) override {
    if (ARow >= 1 && ACol < GetAxisBars()->GetCount()) ++DataCells;
    TBenchAxisGridKv::DrawCell(ACol, ARow, ARect, State);
  }
};

bool StepCells(TDataSource*, int Rounds) {
  const Integer Sizes[2] = {1000, 1000000};
  const int Paints = 30;
  std::vector<double> Data[2], Axis[2];
  bool Same = true;
  std::printf("cells: microseconds per full paint of the data area, median of rounds 2..%d\n", Rounds);
  for (int Case = 0; Case < 2; ++Case) {
    TForm* Form = NewBenchForm(BenchW, BenchH);
    TForm* AxisForm = NewBenchForm(BenchW, BenchH);
    TMemTableKv* Table = MakeTable(Form, Sizes[Case]);
    auto* Source = new TDataSource(Form);
    Source->SetDataSet(Table);

    auto* Grid = new TCellsDBGridKv(Form);
    Grid->SetBorderStyle(bsNone);
    Grid->GetHorzScrollBar()->SetVisibleMode(sbNeverShowKv);
    Grid->GetVertScrollBar()->SetVisibleMode(sbNeverShowKv);
    Grid->SetBounds(0, 0, BenchW, BenchH);
    Grid->SetParent(Form);
    AddBars(Grid->GetColumns(), BenchBars);
    // A column's width leaves its line out.
    const Integer Line = Grid->GetOptions().Contains(dgColLines) ? Grid->GetGridLineWidth() : 0;
    for (Integer I = 0; I < BenchBars; ++I) Grid->GetColumns()->GetColumn(I)->SetWidth(BenchColW - Line);
    Grid->SetDataSource(Source);

    auto* Ref = new TCellsAxisGridKv(AxisForm);
    Ref->SetBorderStyle(bsNone);
    Ref->SetBounds(0, 0, BenchW, BenchH);
    Ref->GetHorzScrollBar()->SetVisibleMode(sbNeverShowKv);
    Ref->GetVertScrollBar()->SetVisibleMode(sbNeverShowKv);
    Ref->SetDefaultRowHeight(BenchRowH);
    Ref->SetParent(AxisForm);
    Ref->SetDataSource(Source);
    AddSixBenchBars(Ref->GetAxisBars());
    Ref->Sync();
    for (Integer I = 0; I < Ref->GetRowCount(); ++I) Ref->SetRowHeights(I, BenchRowH);
    Form->Show();
    AxisForm->Show();
    PumpBench();
    Grid->SetOptions(Grid->GetOptions() - TDBGridOptions{dgTitles, dgIndicator});
    PumpBench();
    // The data grid as high as the axis grid's data rows, in its own row pitch.
    Integer Pitch = std::max(Grid->GetRowHeights(0), 1);
    Grid->SetBounds(0, 0, BenchW, VisibleRows * Pitch);
    PumpBench();

    HWND GW = Grid->GetHandle(), AW = Ref->GetHandle();
    const RECT AxisData{0, BenchRowH, BenchW, BenchH};
    for (int Round = 0; Round < Rounds; ++Round) {
      Grid->DataCells = Ref->DataCells = 0;
      auto PaintData = [&](int) {
        Grid->GetPlaceBoxList()->Invalidate();
        InvalidateRect(GW, nullptr, FALSE);
        UpdateWindow(GW);
      };
      auto PaintAxis = [&](int) {
        Ref->GetPlaceBoxList()->Invalidate();
        InvalidateRect(AW, &AxisData, FALSE);
        UpdateWindow(AW);
      };
      InTurn(Round, [&] { Data[Case].push_back(TimePerOp(Paints, PaintData)); },
             [&] { Axis[Case].push_back(TimePerOp(Paints, PaintAxis)); });
      Same = Same && Grid->DataCells > 0 && Grid->DataCells == Ref->DataCells;
      PumpBench();
    }
    delete AxisForm;
    delete Form;
    PumpBench();
  }
  TStepLine K{"data area, 1k records", Data[0], Axis[0], Same};
  TStepLine M{"data area, 1M records", Data[1], Axis[1], Same};
  TStepLine Growth{"data area, 1M against 1k", Data[1], Data[0], Same};
  Print(K, "TDBGridKv", "axis grid", 1.5);
  Print(M, "TDBGridKv", "axis grid", 1.5);
  Print(Growth, "1M", "1k", 1.1);
  return Same;
}

// ---- Step paint -----------------------------------------------------------------------------------------

// Times of the four window operations, one entry a round.
struct TPaintTimes {
  std::vector<double> Op[4];  // full paint, line scroll, page scroll, random jump
};
const char* const PaintOpNames[4] = {"full paint", "line scroll", "page scroll", "random jump"};

// Full paints, line scrolls (the current record on the last row, then Next), page scrolls and jumps
// to random records, each followed by the window's paint.
void MeasurePaint(HWND Wnd, TDataSet* DS, Integer Records, Integer Rows, TPaintTimes& T, std::mt19937& Rng,
                  const std::function<void()>& Invalidate) {
  const int PaintCount = 20, ScrollCount = 30, PageCount = 15, JumpCount = 20;
  DS->First();
  UpdateWindow(Wnd);
  T.Op[0].push_back(TimePerOp(PaintCount, [&](int) {
    Invalidate();
    UpdateWindow(Wnd);
  }));
  DS->MoveBy(Rows - 1);
  UpdateWindow(Wnd);
  T.Op[1].push_back(TimePerOp(ScrollCount, [&](int) {
    DS->Next();
    UpdateWindow(Wnd);
  }));
  DS->First();
  UpdateWindow(Wnd);
  T.Op[2].push_back(TimePerOp(PageCount, [&](int) {
    DS->MoveBy(Rows);
    if (DS->GetEof()) DS->First();
    UpdateWindow(Wnd);
  }));
  std::vector<Integer> Targets(JumpCount);
  for (Integer& R : Targets) R = 1 + Integer(Rng() % Cardinal(Records));
  T.Op[3].push_back(TimePerOp(JumpCount, [&](int I) {
    DS->SetRecNo(Targets[size_t(I)]);
    UpdateWindow(Wnd);
  }));
}

double Later(const std::vector<double>& V) {
  std::vector<double> L(V.begin() + (V.size() > 1 ? 1 : 0), V.end());
  return Median(L);
}

bool StepPaint(TDataSource*, int Rounds) {
  std::printf("paint: microseconds per operation, median of rounds 2..%d; %d x %d, titles, indicator with record "
              "numbers, one footer row, six columns\n", Rounds, BenchW, BenchH);
  TDBGridKvCenter* Center = DBGridKvDefaultCenter();
  const bool SavedViewScroll = Center->GetTryUseViewScroll();
  const Integer Sizes[2] = {1000, 1000000};
  // [size][view scroll][selected]
  TPaintTimes Grid[2][2][2], Axis[2], Text;
  TStepLine InTurnLines[2][2];  // [size][with children, window alone]
  Int64 OpenReads[2][2] = {{0, 0}, {0, 0}};
  bool Ok = true;
  std::mt19937 Rng(20261212);
  for (int Size = 0; Size < 2; ++Size) {
    auto* Holder = new TComponent(nullptr);
    TReadCountingTableKv* Table = MakeCountingTable(Holder, Sizes[Size]);
    auto* Source = new TDataSource(Holder);
    Source->SetDataSet(Table);
    // The axis grid of the cell benchmark over the table, and the data grid (not yet bound).
    auto NewAxis = [&](TForm* Form) {
      auto* A = new TBenchAxisGridKv(Form);
      A->SetBorderStyle(bsNone);
      A->SetBounds(0, 0, BenchW, BenchH);
      A->SetDefaultRowHeight(BenchRowH);
      A->SetParent(Form);
      A->SetDataSource(Source);
      AddSixBenchBars(A->GetAxisBars());
      A->Sync();
      for (Integer I = 0; I < A->GetRowCount(); ++I) A->SetRowHeights(I, BenchRowH);
      return A;
    };
    auto NewGrid = [](TForm* Form) {
      auto* G = new TDBGridKv(Form);
      G->SetBounds(0, 0, BenchW, BenchH);
      G->SetOptionsKv(G->GetOptionsKv() << dghShowRecNo);
      G->SetFooterRowCount(1);
      G->SetParent(Form);
      AddBars(G->GetColumns(), BenchBars);
      return G;
    };
    // The reference: the axis grid over the same table.
    {
      TForm* AxisForm = NewBenchForm(BenchW, BenchH);
      TBenchAxisGridKv* A = NewAxis(AxisForm);
      AxisForm->Show();
      PumpBench();
      for (int Round = 0; Round < Rounds; ++Round)
        MeasurePaint(A->GetHandle(), Table, Sizes[Size], VisibleRows, Axis[Size], Rng, [A] { A->Invalidate(); });
      delete AxisForm;
      PumpBench();
    }
    for (int View = 0; View < 2; ++View) {
      Center->SetTryUseViewScroll(View == 0);
      for (int Selected = 0; Selected < 2; ++Selected) {
        TForm* Form = NewBenchForm(BenchW, BenchH);
        TDBGridKv* G = NewGrid(Form);
        G->HandleNeeded();
        Table->SetRecNo(Sizes[Size] / 2 + 1);
        const Int64 Before = Table->Reads;
        G->SetDataSource(Source);
        if (Selected == 0) OpenReads[Size][View] = Table->Reads - Before;
        if (Selected) {
          G->GetSelection()->GetRows()->SelectAll();
          Ok = Ok && G->GetSelection()->GetRows()->GetCount() == Sizes[Size];
        }
        Form->Show();
        PumpBench();
        for (int Round = 0; Round < Rounds; ++Round)
          MeasurePaint(G->GetHandle(), Table, Sizes[Size], G->VisibleDataRowCount(), Grid[Size][View][Selected], Rng,
                       [G] { G->Invalidate(); });
        delete Form;
        PumpBench();
      }
    }
    // The goal line: full paints of the view-scrolled grid and of the axis grid taken in turn, round
    // by round, so that both meet the same load (timed in windows of their own, the reference alone
    // varies twofold on a shared machine). The form measured is brought to the top first.
    {
      Center->SetTryUseViewScroll(true);
      TForm* AxisForm = NewBenchForm(BenchW, BenchH);
      TBenchAxisGridKv* A = NewAxis(AxisForm);
      TForm* Form = NewBenchForm(BenchW, BenchH);
      TDBGridKv* G = NewGrid(Form);
      G->SetDataSource(Source);
      AxisForm->Show();
      Form->Show();
      Table->First();
      PumpBench();
      // Each control invalidated as the full paints above do, or its own window alone. Invalidated
      // whole, each repaints its window and the child windows that show its data; a scroll bar
      // whose position and range stay is not repainted on either side (the grid's vertical bar
      // is shown, the axis grid's has none), so both paint the same cells and nothing more.
      auto Paints = [](TForm* F, TWinControl* C, bool Children) {
        SetWindowPos(F->GetHandle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        PumpBench();
        return TimePerOp(20, [C, Children](int) {
          if (Children)
            C->Invalidate();
          else
            InvalidateRect(C->GetHandle(), nullptr, FALSE);
          UpdateWindow(C->GetHandle());
        });
      };
      for (bool Children : {true, false}) {
        TStepLine Line{std::string(Children ? "full paint" : "window alone") + " in turn, " +
                       std::to_string(Sizes[Size]) + " records"};
        for (int Round = 0; Round < Rounds; ++Round)
          InTurn(Round, [&] { Line.Side.push_back(Paints(Form, G, Children)); },
                 [&] { Line.Reference.push_back(Paints(AxisForm, A, Children)); });
        // Both showed rows from the first record, which no paint moved.
        Line.Same = G->VisibleDataRowCount() > 0 && A->GetRowCount() > 1 && Table->GetRecNo() == 1;
        InTurnLines[Size][Children ? 0 : 1] = Line;
      }
      delete Form;
      delete AxisForm;
      PumpBench();
    }
    if (Size == 0) {
      TForm* TextForm = NewBenchForm(BenchW, BenchH);
      auto* T = new TBenchTextGridKv(TextForm);
      T->SetBorderStyle(bsNone);
      T->SetBounds(0, 0, BenchW, BenchH);
      T->SetFixedColCount(0);
      T->SetFixedRowCount(1);
      T->SetDefaultColWidth(BenchColW);
      T->SetDefaultRowHeight(BenchRowH);
      T->SetColCount(BenchBars);
      T->SetRowCount(1 + VisibleRows);
      T->SetParent(TextForm);
      TextForm->Show();
      PumpBench();
      HWND TW = T->GetHandle();
      for (int Round = 0; Round < Rounds; ++Round)
        Text.Op[0].push_back(TimePerOp(20, [&](int) {
          InvalidateRect(TW, nullptr, FALSE);
          UpdateWindow(TW);
        }));
      delete TextForm;
      PumpBench();
    }
    delete Holder;
  }
  Center->SetTryUseViewScroll(SavedViewScroll);
  std::printf("%-34s | %9s %9s | 1M/1k | axis 1k   axis 1M | grid/axis (1M)\n", "", "1k", "1M");
  for (int View = 0; View < 2; ++View)
    for (int Selected = 0; Selected < 2; ++Selected)
      for (int Op = 0; Op < 4; ++Op) {
        const double A = Later(Grid[0][View][Selected].Op[Op]), B = Later(Grid[1][View][Selected].Op[Op]);
        const double R1 = Later(Axis[0].Op[Op]), R2 = Later(Axis[1].Op[Op]);
        std::string Name = std::string(View == 0 ? "view-scroll" : "buffered") + (Selected ? ", all selected" : "") +
                           ", " + PaintOpNames[Op];
        std::printf("%-34s | %9.1f %9.1f | %5.2f | %8.1f %8.1f | %5.2f%s\n", Name.c_str(), A, B, B / A, R1, R2, B / R2,
                    Op == 0 ? " (goals: 1M/1k <= 1.1, grid/axis <= 2)" : " (goal: 1M/1k <= 1.1)");
      }
  std::printf("text grid (floor), full paint: %.1f\n", Later(Text.Op[0]));
  std::printf("paint: view-scrolled full paint against the axis grid's, microseconds, taken in turn\n");
  for (const auto& Lines : InTurnLines)
    for (const TStepLine& L : Lines) {
      Print(L, "view-scroll", "axis grid", 1.5);
      Ok = Ok && L.Same;
    }
  for (int Size = 0; Size < 2; ++Size)
    std::printf("record rows read opening the grid over %d records: view-scroll %lld, buffered %lld%s\n", Sizes[Size],
                static_cast<long long>(OpenReads[Size][0]), static_cast<long long>(OpenReads[Size][1]),
                Size == 1 ? " (goal: none with view scrolling)" : "");
  return Ok;
}

// ---- Step groupnav ---------------------------------------------------------------------------------------

const char* const GroupNavOpNames[4] = {"full paint", "line move", "page move", "random jump"};

// Full paints, line moves (from the last shown row on), page moves and jumps to random records (the
// dataset moved, the grid's current row following), each followed by the window's paint. Answers
// whether the grouped grid's current row followed the last jump.
bool MeasureGroupNav(TDBGridKv* G, TDataSet* DS, Integer Records, TPaintTimes& T, std::mt19937& Rng) {
  const int PaintCount = 20, LineCount = 30, PageCount = 15, JumpCount = 20;
  HWND Wnd = G->GetHandle();
  const Integer Page = G->VisibleDataRowCount();
  G->DataFirst();
  UpdateWindow(Wnd);
  T.Op[0].push_back(TimePerOp(PaintCount, [&](int) {
    G->Invalidate();
    UpdateWindow(Wnd);
  }));
  G->MoveBy(Page - 1);
  UpdateWindow(Wnd);
  T.Op[1].push_back(TimePerOp(LineCount, [&](int) {
    G->MoveBy(1);
    UpdateWindow(Wnd);
  }));
  G->DataFirst();
  UpdateWindow(Wnd);
  T.Op[2].push_back(TimePerOp(PageCount, [&](int) {
    if (G->MoveBy(Page) == 0) G->DataFirst();
    UpdateWindow(Wnd);
  }));
  std::vector<Integer> Targets(JumpCount);
  for (Integer& R : Targets) R = 1 + Integer(Rng() % Cardinal(Records));
  T.Op[3].push_back(TimePerOp(JumpCount, [&](int I) {
    DS->SetRecNo(Targets[size_t(I)]);
    UpdateWindow(Wnd);
  }));
  if (!G->GetDataGrouping()->IsGroupingWorks()) return true;
  TGroupDataTreeNodeKv* Node = G->GetCurGroupDataNode();
  if (Node && Node->GetNodeType() == dntDataSetRecordKv && Node->GetDataSetRecordViewNo() == DS->GetRecNo() - 1)
    return true;
  std::printf("groupnav: after a jump to record %d the current row is %s %d\n", DS->GetRecNo(),
              !Node ? "none" : Node->GetNodeType() == dntDataSetRecordKv ? "the record of view row" : "a group or footer of row",
              Node ? Node->GetDataSetRecordViewNo() : -1);
  return false;
}

bool StepGroupNav(TDataSource*, int Rounds) {
  std::printf("groupnav: microseconds per operation, median of rounds 2..%d; %d x %d, the paint step's grid and a "
              "city column, grouped by city (all groups expanded) beside the same grid ungrouped\n", Rounds, BenchW, BenchH);
  const Integer Sizes[2] = {1000, 1000000};
  TPaintTimes Grouped[2], Plain[2];
  bool Ok = true;
  std::mt19937 Rng(20261213);
  for (int Size = 0; Size < 2; ++Size) {
    auto* Holder = new TComponent(nullptr);
    TMemTableKv* Table = MakeTable(Holder, Sizes[Size]);
    auto* GroupedSource = new TDataSource(Holder);
    auto* PlainSource = new TDataSource(Holder);
    GroupedSource->SetDataSet(Table);
    PlainSource->SetDataSet(Table);
    TDBGridKv* Grids[2];
    TForm* Forms[2];
    for (int Side = 0; Side < 2; ++Side) {
      Forms[Side] = NewBenchForm(BenchW, BenchH);
      auto* G = new TDBGridKv(Forms[Side]);
      G->SetBounds(0, 0, BenchW, BenchH);
      G->SetOptionsKv(G->GetOptionsKv() << dghShowRecNo);
      G->SetFooterRowCount(1);
      G->SetParent(Forms[Side]);
      AddBars(G->GetColumns(), BenchBars);
      G->GetColumns()->Add()->SetFieldName(L"CITY");  // the column grouped by
      G->HandleNeeded();
      G->SetDataSource(Side == 0 ? GroupedSource : PlainSource);
      Grids[Side] = G;
    }
    TDBGridKvDataGroupsKv* Groups = Grids[0]->GetDataGrouping();
    static_cast<TDBGridKvDataGroupLevelKv*>(Groups->GetGroupLevels()->Add())
        ->SetColumn(Grids[0]->FindFieldColumn(L"CITY"));
    Groups->SetDefaultStateExpanded(true);
    Groups->SetActive(true);
    if (Groups->GetGroupDataTree()->GetFlatVisibleCount() != Sizes[Size] + Groups->GetGroupDataTree()->GetRoot()->GetCount()) {
      std::printf("groupnav: %d rows shown of %d records in %d groups\n", Groups->GetGroupDataTree()->GetFlatVisibleCount(),
                  Sizes[Size], Groups->GetGroupDataTree()->GetRoot()->GetCount());
      Ok = false;
    }
    auto Run = [&](int Side, TPaintTimes& T) {
      Forms[Side]->Show();
      PumpBench();
      Ok = MeasureGroupNav(Grids[Side], Table, Sizes[Size], T, Rng) && Ok;
      Forms[Side]->Hide();
      PumpBench();
    };
    for (int Round = 0; Round < Rounds; ++Round)
      InTurn(Round, [&] { Run(0, Grouped[Size]); }, [&] { Run(1, Plain[Size]); });
    Groups->SetActive(false);
    delete Forms[0];
    delete Forms[1];
    PumpBench();
    delete Holder;
  }
  std::printf("%-22s | %9s %9s %6s | %9s %9s %6s\n", "", "grouped", "1M", "1M/1k", "ungrouped", "1M", "1M/1k");
  for (int Op = 0; Op < 4; ++Op) {
    const double A = Later(Grouped[0].Op[Op]), B = Later(Grouped[1].Op[Op]);
    const double C = Later(Plain[0].Op[Op]), D = Later(Plain[1].Op[Op]);
    std::printf("%-22s | %9.1f %9.1f %6.2f | %9.1f %9.1f %6.2f | goal: grouped 1M/1k <= 1.2%s\n", GroupNavOpNames[Op],
                A, B, B / A, C, D, D / C, B / A <= 1.2 ? "" : " (missed)");
  }
  std::printf("groupnav: %s\n", Ok ? "the grouped rows followed every last jump" : "A GROUPED ROW DID NOT FOLLOW");
  return Ok;
}

// ---- Step expand ---------------------------------------------------------------------------------------

// The records of the group the step opens and closes, in a city of their own.
constexpr Integer ExpandGroupRecords = 50;

bool StepExpand(TDataSource*, int Rounds) {
  std::printf("expand: microseconds per press or key until the paint, median of rounds 2..%d; a group of %d records "
              "in the middle of a grid grouped by city, every other group open, opened and closed by a press on its "
              "sign beside the Right and Left keys on its row\n",
              Rounds, ExpandGroupRecords);
  const Integer Sizes[2] = {1000, 1000000};
  TStepLine Lines[2][3];  // by size: opened, closed, posts
  bool Ok = true;
  for (int Size = 0; Size < 2; ++Size) {
    const Integer Records = Sizes[Size];
    TGridOverTable Case(Records, [Records](TGridOverTable& C) {
      AddBars(C.Grid->GetColumns(), 5);
      C.Table->DisableControls();
      for (Integer I = 1; I <= ExpandGroupRecords; ++I)
        C.Table->AppendRecord({Records + I, String(L"Kavaklı"), 10.0 * I, TDateTime(40000 + I), String(L"Kavak")});
      C.Table->First();
      C.Table->EnableControls();
    });
    TDBGridKv* G = Case.Grid;
    HWND Wnd = G->GetHandle();
    TDBGridKvDataGroupsKv* Groups = G->GetDataGrouping();
    TGridGroupDataTreeKv* Tree = Groups->GetGroupDataTree();
    static_cast<TDBGridKvDataGroupLevelKv*>(Groups->GetGroupLevels()->Add())->SetColumn(G->FindFieldColumn(L"CITY"));
    Groups->SetDefaultStateExpanded(true);
    Groups->SetActive(true);
    TGroupDataTreeNodeKv* Group = nullptr;
    for (Integer I = 0; I < Tree->GetRoot()->GetCount() && !Group; ++I)
      if (VarToStr(Tree->GetRoot()->GetDataItem(I)->GetKeyValue()) == L"Kavak") Group = Tree->GetRoot()->GetDataItem(I);
    // The group row current (one row up from the group's first record), then closed by its key.
    Case.Table->SetRecNo(Records + 1);
    G->MoveBy(-1);
    if (!Group || G->GetCurGroupDataNode() != Group) {
      std::printf("expand: the group's row is not current\n");
      return false;
    }
    G->Perform(WM_KEYDOWN, VK_LEFT, 1);
    UpdateWindow(Wnd);
    const Integer Closed = Tree->GetFlatVisibleCount();
    auto Press = [&] {
      const TRect R = G->CellRect(std::max(G->GetLeftCol(), G->GetIndicatorOffset()),
                                  G->GetTopDataOffset() + Tree->IndexOfVisibleNode(Group), true);
      const LPARAM At = MAKELPARAM(R.Left + 9, (R.Top + R.Bottom) / 2);
      G->Perform(WM_LBUTTONDOWN, MK_LBUTTON, At);
      G->Perform(WM_LBUTTONUP, 0, At);
      UpdateWindow(Wnd);
    };
    auto Key = [&](WPARAM K) {
      G->Perform(WM_KEYDOWN, K, 1);
      UpdateWindow(Wnd);
    };
    // The group shows its records or hides them, and the grid has a row for each shown.
    auto Shows = [&](bool Open) {
      return Group->GetExpanded() == Open && Tree->GetFlatVisibleCount() == Closed + (Open ? ExpandGroupRecords : 0) &&
             G->GetRowCount() == G->GetTopDataOffset() + Tree->GetFlatVisibleCount() &&
             G->GetCurGroupDataNode() == Group;
    };
    TStepLine& Open = Lines[Size][0] = {"open a group of 50, " + std::to_string(Records)};
    TStepLine& Close = Lines[Size][1] = {"close a group of 50, " + std::to_string(Records)};
    for (int Round = 0; Round < Rounds; ++Round) {
      InTurn(
          Round,
          [&] {
            Open.Side.push_back(TimePerOp(1, [&](int) { Press(); }));
            Open.Same = Open.Same && Shows(true);
            Close.Side.push_back(TimePerOp(1, [&](int) { Press(); }));
            Close.Same = Close.Same && Shows(false);
          },
          [&] {
            Open.Reference.push_back(TimePerOp(1, [&](int) { Key(VK_RIGHT); }));
            Open.Same = Open.Same && Shows(true);
            Close.Reference.push_back(TimePerOp(1, [&](int) { Key(VK_LEFT); }));
            Close.Same = Close.Same && Shows(false);
          });
      PumpBench();
    }
    // Every row as high as a walk of all rows makes it, the group open and closed (untimed).
    auto Heights = [&] {
      std::vector<Integer> H;
      for (Integer R = 0; R < G->GetRowCount(); ++R) H.push_back(G->GetRowHeights(R));
      return H;
    };
    for (int Side = 0; Side < 2; ++Side) {
      Press();
      std::vector<Integer> Kept = Heights();
      G->UpdateAllDataRowHeights();
      Lines[Size][Side].Same = Lines[Size][Side].Same && Shows(Side == 0) && Kept == Heights();
    }
    Print(Open, "press", "keys", 1.5);
    Print(Close, "press", "keys", 1.5);
    Ok = Ok && Open.Same && Close.Same;
    // Posts one after another in the grouped grid (every group open but the one above): a record
    // appended in Kars, moved to Van by an edit and deleted, Posts of each in a round; then the same
    // posts in the grid ungrouped.
    const int Posts = 20;
    TMemTableKv* Table = Case.Table;
    auto TimePosts = [&](std::vector<double>& Times) {
      double Took = 0;
      for (int I = 0; I < Posts; ++I) {
        const double T0 = NowUs();
        Table->Append();
        Table->FieldByName(L"ID")->SetAsInteger(3 * Records + I);
        Table->FieldByName(L"CITY")->SetAsString(L"Kars");
        Table->Post();
        Table->Edit();
        Table->FieldByName(L"CITY")->SetAsString(L"Van");
        Table->Post();
        Table->Delete();
        Took += NowUs() - T0;
      }
      Times.push_back(Took / Posts);
    };
    TStepLine& Post = Lines[Size][2] = {"insert, move, delete, " + std::to_string(Records)};
    const Integer Before = Tree->GetFlatVisibleCount();
    for (int Round = 0; Round < Rounds; ++Round) {
      TimePosts(Post.Side);
      PumpBench();
    }
    Post.Same = Tree->GetFlatVisibleCount() == Before && G->GetRowCount() == G->GetTopDataOffset() + Before;
    Groups->SetActive(false);
    for (int Round = 0; Round < Rounds; ++Round) {
      TimePosts(Post.Reference);
      PumpBench();
    }
    Post.Same = Post.Same && Table->GetRecordCount() == Records + ExpandGroupRecords;
    Print(Post, "grouped", "ungrouped", 2.0);
    Ok = Ok && Post.Same;
  }
  const char* const Ops[3] = {"open a group of 50", "close a group of 50", "insert, move, delete"};
  const char* const Sides[3][2] = {{"press", "keys"}, {"press", "keys"}, {"grouped", "ungrouped"}};
  for (int Op = 0; Op < 3; ++Op) {
    const double A = Later(Lines[0][Op].Side), B = Later(Lines[1][Op].Side);
    const double C = Later(Lines[0][Op].Reference), D = Later(Lines[1][Op].Reference);
    std::printf("%-34s | %s 1M/1k %6.2f | %s 1M/1k %6.2f | goal: %s 1M/1k <= 1.5%s\n", Ops[Op], Sides[Op][0], B / A,
                Sides[Op][1], D / C, Sides[Op][0], B / A <= 1.5 ? "" : " (missed)");
  }
  return Ok;
}

// ---- Step axisrows ---------------------------------------------------------------------------------------

// The rows of a base grid of 1,000 and 1,000,000 rows by themselves: one row inserted in the middle
// and removed again, and one row's height changed there and back, each change followed by a read
// of the last row's start (which it moved); beside a plain array of the heights with an array of
// running starts, shifted and brought up to date from the row changed on, the same way.
bool StepAxisRows(TDataSource*, int Rounds) {
  std::printf("axisrows: microseconds per change and read, median of rounds 2..%d; rows of a base grid, the last "
              "row's start read after each change, beside a plain array of heights and starts\n", Rounds);
  const int Ops = 200;
  bool Ok = true;
  TStepLine Lines[2][2];  // by size: row in and out, height changed
  for (int Size = 0; Size < 2; ++Size) {
    const Integer Rows = Size == 0 ? 1000 : 1000000;
    std::unique_ptr<TForm> Form(NewBenchForm(BenchW, BenchH));
    auto* G = new TBenchTextGridKv(Form.get());
    G->SetBounds(0, 0, BenchW, BenchH);
    G->SetParent(Form.get());
    G->SetRowCount(Rows + 1);
    for (Integer R = 1; R <= Rows; R += 7) G->SetRowHeights(R, 18 + R % 5);
    Form->Show();
    PumpBench();
    TGridAxisDataKv* Axis = G->GetVertAxis();
    const Integer Mid = Rows / 2, Default = Axis->GetDefaultCelLen();
    std::vector<Integer> Lens(size_t(Axis->GetRolCelCount()));
    for (size_t I = 0; I < Lens.size(); ++I) Lens[I] = Axis->GetRolCelLens(Integer(I));
    std::vector<Int64> Starts(Lens.size());
    auto Restart = [&](Integer From) {
      for (size_t I = size_t(std::max(From, 1)); I < Lens.size(); ++I) Starts[I] = Starts[I - 1] + Lens[I - 1];
    };
    Restart(0);
    Int64 SideLast = 0, PlainLast = 0;
    const Integer Last = Integer(Lens.size()) - 1;
    TStepLine& InOut = Lines[Size][0] = {"row in and out mid-list, " + std::to_string(Rows)};
    TStepLine& Height = Lines[Size][1] = {"row height mid-list, " + std::to_string(Rows)};
    for (int Round = 0; Round < Rounds; ++Round) {
      InTurn(
          Round,
          [&] {
            InOut.Side.push_back(TimePerOp(Ops, [&](int) {
              Axis->InsertRolCels(Mid, 1);
              SideLast += Axis->GetRolLocCelPosArr(Last + 1);
              Axis->DeleteRolCels(Mid, 1);
              SideLast += Axis->GetRolLocCelPosArr(Last);
            }));
            Height.Side.push_back(TimePerOp(Ops, [&](int) {
              Axis->SetRolCelLens(Mid, 31);
              SideLast += Axis->GetRolLocCelPosArr(Last);
              Axis->SetRolCelLens(Mid, Lens[size_t(Mid)]);
              SideLast += Axis->GetRolLocCelPosArr(Last);
            }));
          },
          [&] {
            InOut.Reference.push_back(TimePerOp(Ops, [&](int) {
              Lens.insert(Lens.begin() + Mid, Default);
              Starts.push_back(0);
              Restart(Mid);
              PlainLast += Starts[size_t(Last) + 1];
              Lens.erase(Lens.begin() + Mid);
              Starts.pop_back();
              Restart(Mid);
              PlainLast += Starts[size_t(Last)];
            }));
            Height.Reference.push_back(TimePerOp(Ops, [&](int) {
              const Integer Old = Lens[size_t(Mid)];
              Lens[size_t(Mid)] = 31;
              Restart(Mid + 1);
              PlainLast += Starts[size_t(Last)];
              Lens[size_t(Mid)] = Old;
              Restart(Mid + 1);
              PlainLast += Starts[size_t(Last)];
            }));
          });
      PumpBench();
    }
    // Both sides read the same starts, and the grid's rows are as they were.
    bool Same = SideLast == PlainLast && Axis->GetRolCelCount() == Integer(Lens.size());
    for (size_t I = 0; Same && I < Lens.size(); I += 997) Same = Axis->GetRolLocCelPosArr(Integer(I)) == Starts[I];
    InOut.Same = Height.Same = Same;
    Print(InOut, "grid axis", "plain arrays", 1.0);
    Print(Height, "grid axis", "plain arrays", 1.0);
    Ok = Ok && Same;
  }
  for (int Op = 0; Op < 2; ++Op)
    std::printf("%-34s | grid axis 1M/1k %6.2f | plain arrays 1M/1k %8.2f | goal: grid axis 1M/1k <= 2%s\n",
                Op == 0 ? "row in and out mid-list" : "row height mid-list",
                Later(Lines[1][Op].Side) / Later(Lines[0][Op].Side),
                Later(Lines[1][Op].Reference) / Later(Lines[0][Op].Reference),
                Later(Lines[1][Op].Side) / Later(Lines[0][Op].Side) <= 2 ? "" : " (missed)");
  return Ok;
}

// ---- Step marks -----------------------------------------------------------------------------------------

// The grid of the paint step whose search state a flag says, so that the search panel's control
// takes no room from the rows the two sides paint.
class TBenchMarksGridKv : public TDBGridKv {
  DECLARE_CLASS(TBenchMarksGridKv, TDBGridKv)
 public:
  using TDBGridKv::TDBGridKv;
  bool Searching = false;
  bool IsSearchingState() override { return Searching; }
};

// Records whose names, dates and cities come in runs (the name sorted), the search text "zq" in
// the city of every tenth record.
TMemTableKv* MakeRunsTable(TComponent* Owner, Integer Records) {
  auto* T = new TMemTableKv(Owner);
  T->GetFieldDefs()->Add(L"ID", ftInteger);
  T->GetFieldDefs()->Add(L"NAME", ftWideString, 12);
  T->GetFieldDefs()->Add(L"AMOUNT", ftCurrency);
  T->GetFieldDefs()->Add(L"BORN", ftDate);
  T->GetFieldDefs()->Add(L"CITY", ftWideString, 24);
  T->CreateDataSet();
  T->DisableControls();
  for (Integer I = 1; I <= Records; ++I) {
    wchar_t Name[16];
    std::swprintf(Name, 16, L"Ad%07d", int(I / 4));
    String City = benchsqlitetr::Provinces[(I / 7) % 81];
    if (I % 10 == 0) City += L" zq";
    T->AppendRecord({I, String(Name), Double(I % 1000), TDateTime(36526 + Double(I / 6)), City});
  }
  T->First();
  T->EnableControls();
  return T;
}

bool StepMarks(TDataSource*, int Rounds) {
  std::printf("marks: microseconds per operation, median of rounds 2..%d; the paint step's grid with HideDuplicates "
              "on NAME, BORN and CITY and the search panel finding \"zq\" (every tenth record), against the same "
              "grid without marks\n", Rounds);
  const Integer Sizes[2] = {1000, 1000000};
  TPaintTimes Marked[2], Plain[2];
  std::mt19937 Rng(20261213);
  for (int Size = 0; Size < 2; ++Size) {
    auto* Holder = new TComponent(nullptr);
    TMemTableKv* Table = MakeRunsTable(Holder, Sizes[Size]);
    auto* Source = new TDataSource(Holder);
    Source->SetDataSet(Table);
    for (int Round = 0; Round < Rounds; ++Round) {
      auto Run = [&](bool Marks) {
        TForm* Form = NewBenchForm(BenchW, BenchH);
        auto* G = new TBenchMarksGridKv(Form);
        G->SetBounds(0, 0, BenchW, BenchH);
        G->SetOptionsKv(G->GetOptionsKv() << dghShowRecNo);
        G->SetFooterRowCount(1);
        G->SetParent(Form);
        G->GetColumns()->BeginUpdate();
        for (const wchar_t* Field : {L"ID", L"NAME", L"AMOUNT", L"BORN", L"CITY"}) {
          TColumnKv* Column = G->GetColumns()->Add();
          Column->SetFieldName(Field);
          const String F = Field;
          if (Marks && (F == L"NAME" || F == L"BORN" || F == L"CITY")) Column->SetHideDuplicates(true);
        }
        G->GetColumns()->EndUpdate();
        G->HandleNeeded();
        G->SetDataSource(Source);
        if (Marks) {
          G->GetSearchPanel()->SetSearchingText(L"zq");
          G->Searching = true;
        }
        Form->Show();
        PumpBench();
        MeasurePaint(G->GetHandle(), Table, Sizes[Size], G->VisibleDataRowCount(), Marks ? Marked[Size] : Plain[Size],
                     Rng, [G] { G->Invalidate(); });
        delete Form;
        PumpBench();
      };
      InTurn(Round, [&] { Run(true); }, [&] { Run(false); });
    }
    delete Holder;
  }
  std::printf("%-22s | %9s %9s | 1M/1k (goal <= 1.1) | plain 1k  plain 1M | marks/plain 1M (goal <= 1.5)\n", "", "1k",
              "1M");
  for (int Op = 0; Op < 2; ++Op) {
    const double A = Later(Marked[0].Op[Op]), B = Later(Marked[1].Op[Op]);
    const double P1 = Later(Plain[0].Op[Op]), P2 = Later(Plain[1].Op[Op]);
    std::printf("%-22s | %9.1f %9.1f | %5.2f               | %8.1f %8.1f | %5.2f\n", PaintOpNames[Op], A, B, B / A, P1,
                P2, B / P2);
  }
  return true;
}

// ---- Step rowpanel --------------------------------------------------------------------------------------

// The paint step's grid counting its layout passes and the panel's relayouts (every one asks the
// line height first).
class TBenchRowPanelGridKv : public TDBGridKv {
  DECLARE_CLASS(TBenchRowPanelGridKv, TDBGridKv)
 public:
  using TDBGridKv::TDBGridKv;
  Integer LineHeights = 0, Passes = 0;
  Integer InRowPanelLineHeight() override {
    ++LineHeights;
    return TDBGridKv::InRowPanelLineHeight();
  }
  void InternalLayout() override {
    ++Passes;
    TDBGridKv::InternalLayout();
  }
};

bool StepRowPanel(TDataSource*, int Rounds) {
  std::printf("rowpanel: microseconds per operation, median of rounds 2..%d; the paint step's grid with its six "
              "columns as a row panel of three lines (two columns a line), against the same grid in plain mode\n",
              Rounds);
  const Integer Sizes[2] = {1000, 1000000};
  TPaintTimes Panel[2], Plain[2];
  Integer Relayouts = 0, PanelPasses = 0, PlainPasses = 0;
  bool Ok = true;
  std::mt19937 Rng(20261214);
  for (int Size = 0; Size < 2; ++Size) {
    auto* Holder = new TComponent(nullptr);
    TReadCountingTableKv* Table = MakeCountingTable(Holder, Sizes[Size]);
    auto* Source = new TDataSource(Holder);
    Source->SetDataSet(Table);
    for (int Round = 0; Round < Rounds; ++Round) {
      auto Run = [&](bool RowPanel) {
        TForm* Form = NewBenchForm(BenchW, BenchH);
        auto* G = new TBenchRowPanelGridKv(Form);
        G->SetBounds(0, 0, BenchW, BenchH);
        G->SetOptionsKv(G->GetOptionsKv() << dghShowRecNo);
        G->SetFooterRowCount(1);
        G->SetParent(Form);
        AddBars(G->GetColumns(), BenchBars);
        if (RowPanel) {
          for (Integer I = 0; I < G->GetColumns()->GetCount(); ++I) G->GetColumns()->GetColumn(I)->SetInRowLinePos(I / 2);
          G->GetRowPanel()->SetActive(true);
        }
        G->HandleNeeded();
        Table->SetRecNo(Sizes[Size] / 2 + 1);
        G->SetDataSource(Source);
        Form->Show();
        PumpBench();
        if (RowPanel) Ok = Ok && G->GetGridMasterCellHeight() > 2 * G->InRowPanelLineHeight();
        const Integer Before = G->LineHeights, PassesBefore = G->Passes;
        MeasurePaint(G->GetHandle(), Table, Sizes[Size], G->VisibleDataRowCount(), RowPanel ? Panel[Size] : Plain[Size],
                     Rng, [G] { G->Invalidate(); });
        if (RowPanel) Relayouts += G->LineHeights - Before;
        (RowPanel ? PanelPasses : PlainPasses) += G->Passes - PassesBefore;
        delete Form;
        PumpBench();
      };
      InTurn(Round, [&] { Run(true); }, [&] { Run(false); });
    }
    delete Holder;
  }
  std::printf("%-22s | %9s %9s | 1M/1k (goal <= 1.1) | plain 1k  plain 1M | panel/plain 1M (goal <= 1.5)\n", "",
              "1k", "1M");
  for (int Op = 0; Op < 4; ++Op) {
    const double A = Later(Panel[0].Op[Op]), B = Later(Panel[1].Op[Op]);
    const double P1 = Later(Plain[0].Op[Op]), P2 = Later(Plain[1].Op[Op]);
    std::printf("%-22s | %9.1f %9.1f | %5.2f               | %8.1f %8.1f | %5.2f\n", PaintOpNames[Op], A, B, B / A, P1,
                P2, B / P2);
  }
  std::printf("during the operations: panel relayouts %d, layout passes %d (plain grid: %d passes); goal: one "
              "relayout a pass\n", int(Relayouts), int(PanelPasses), int(PlainPasses));
  Ok = Ok && Relayouts <= PanelPasses;
  return Ok;
}

// ---- Step layouts ---------------------------------------------------------------------------------------

bool StepLayouts(TDataSource* Source, int Rounds) {
  std::printf("layouts: milliseconds, median of rounds 2..%d; the layout of 200 columns saved and restored through a "
              "TIniFile and through the settings keeper, beside writing and reading 200 values with each directly "
              "(measured, no goal)\n", Rounds);
  const String Path = GetCurrentDir() + L"\\dbgrid_bench_layouts.ini";
  // 200 fields, so that every column has a field (and an entry) of its own.
  auto* Holder = new TComponent(nullptr);
  auto* Fields = new TMemTableKv(Holder);
  for (Integer I = 0; I < 200; ++I) Fields->GetFieldDefs()->Add(L"F" + IntToStr(I), ftInteger);
  Fields->CreateDataSet();
  auto* FieldsSource = new TDataSource(Holder);
  FieldsSource->SetDataSet(Fields);
  TForm* Form = NewBenchForm(BenchW, BenchH);
  auto* G = new TDBGridKv(Form);
  G->SetName(L"Grid1");
  G->SetBounds(0, 0, BenchW, BenchH);
  G->SetParent(Form);
  G->GetColumns()->BeginUpdate();
  for (Integer I = 0; I < 200; ++I) G->GetColumns()->Add()->SetFieldName(L"F" + IntToStr(I));
  G->GetColumns()->EndUpdate();
  G->SetDataSource(FieldsSource);
  TStepLine IniSave{"ini file, save"}, IniRestore{"ini file, restore"}, KeeperSave{"keeper, save"},
      KeeperRestore{"keeper, restore"};
  auto Ms = [](auto&& Op) { return TimePerOp(1, [&](int) { Op(); }) / 1000.0; };
  for (int Round = 0; Round < Rounds; ++Round) {
    DeleteFile(Path);
    InTurn(
        Round, [&] { IniSave.Side.push_back(Ms([&] { G->SaveGridLayoutIni(Path, L"Layout", true); })); },
        [&] {
          IniSave.Reference.push_back(Ms([&] {
            TIniFile Ini(Path);
            for (Integer I = 0; I < 200; ++I) Ini.WriteString(L"Direct", L"Key" + IntToStr(I), L"0,64,0,1,0,7,0,0,1");
          }));
        });
    InTurn(
        Round,
        [&] {
          IniRestore.Side.push_back(
              Ms([&] { G->RestoreGridLayoutIni(Path, L"Layout", TDBGridKvRestoreParams::FromInt(255)); }));
        },
        [&] {
          IniRestore.Reference.push_back(Ms([&] {
            TIniFile Ini(Path);
            for (Integer I = 0; I < 200; ++I) Ini.ReadString(L"Direct", L"Key" + IntToStr(I), L"");
          }));
        });
    TSettingsKeeperKv Saved;
    InTurn(
        Round,
        [&] {
          KeeperSave.Side.push_back(Ms([&] {
            TSettingsKeeperKv Keeper;
            G->WriteSettings(&Keeper, TDBGridKvSettingsKeeperOptions::FromInt(31),
                             TColumnKvSettingsKeeperOptions::FromInt(255));
          }));
        },
        [&] {
          KeeperSave.Reference.push_back(Ms([&] {
            TSettingsKeeperKv Keeper;
            for (Integer I = 0; I < 200; ++I) {
              auto* Entry = new TSettingsKeeperKv;
              Entry->Add(L"ColIndex", I);
              Entry->Add(L"ColWidth", 64);
              Entry->Add(L"Visible", String(L"True"));
              Keeper.Add(L"F" + IntToStr(I), Entry);
            }
          }));
        });
    G->WriteSettings(&Saved, TDBGridKvSettingsKeeperOptions::FromInt(31), TColumnKvSettingsKeeperOptions::FromInt(255));
    InTurn(
        Round, [&] { KeeperRestore.Side.push_back(Ms([&] { G->ReadSettings(&Saved); })); },
        [&] {
          KeeperRestore.Reference.push_back(Ms([&] {
            TSettingsKeeperKv* Columns = nullptr;
            Saved.TryGetSubsettingsValue(L"Columns", Columns);
            Integer Sum = 0, V = 0;
            String Text;
            for (Integer I = 0; I < 200; ++I) {
              TSettingsKeeperKv* Entry = nullptr;
              if (!Columns->TryGetSubsettingsValue(L"F" + IntToStr(I), Entry)) continue;
              if (Entry->TryGetIntegerValue(L"ColIndex", V)) Sum += V;
              if (Entry->TryGetIntegerValue(L"ColWidth", V)) Sum += V;
              if (Entry->TryGetStringValue(L"Visible", Text)) Sum += Integer(Text.size());
            }
            (void)Sum;
          }));
        });
  }
  DeleteFile(Path);
  delete Form;
  delete Holder;
  PumpBench();
  for (const TStepLine* L : {&IniSave, &IniRestore, &KeeperSave, &KeeperRestore})
    std::printf("%-20s | grid %9.2f | direct %9.2f | %6.2f\n", L->What.c_str(), Later(L->Side), Later(L->Reference),
                Later(L->Side) / Later(L->Reference));

  // Row lines from a stored grid value, each restore followed by the first paint it causes.
  TForm* LinesForm = NewBenchForm(BenchW, BenchH);
  auto* Lines = new TDBGridKv(LinesForm);
  Lines->SetBounds(0, 0, BenchW, BenchH);
  Lines->SetParent(LinesForm);
  Lines->SetDataSource(Source);
  LinesForm->Show();
  PumpBench();
  auto RestoredPaint = [&](Integer Stored) {
    TMemIniFile Ini(L"");
    Ini.WriteString(L"S", L"(Default)", L"0," + IntToStr(Stored));
    Lines->RestoreGridLayout(&Ini, L"S", TDBGridKvRestoreParams{grpRowHeightKv});
    return Ms([&] {
      InvalidateRect(Lines->GetHandle(), nullptr, FALSE);
      UpdateWindow(Lines->GetHandle());
    });
  };
  TStepLine Paint{"32767 lines, paint"};
  for (int Round = 0; Round < Rounds; ++Round)
    InTurn(
        Round, [&] { Paint.Side.push_back(RestoredPaint(32767)); }, [&] { Paint.Reference.push_back(RestoredPaint(3)); });
  RestoredPaint(3);
  const Int64 Before = benchmemory::ResidentBytes();
  RestoredPaint(32767);
  const Int64 Grown = benchmemory::ResidentBytes() - Before;
  const Integer Taken = Lines->GetRowLines();
  delete LinesForm;
  PumpBench();
  const double Ratio = Later(Paint.Side) / Later(Paint.Reference);
  std::printf("%-20s | grid %9.2f | 3 lines %8.2f | %6.2f (goal <= 3) | %d lines taken, working set +%lld KB\n",
              Paint.What.c_str(), Later(Paint.Side), Later(Paint.Reference), Ratio, int(Taken),
              static_cast<long long>(Grown / 1024));
  return Ratio <= 3 && Taken == DBGridKvMaxRowLines;
}

// ---- Step rowheights -------------------------------------------------------------------------------

bool StepRowHeights(TDataSource*, int Rounds) {
  std::printf("rowheights: microseconds per pass over every record, median of rounds 2..%d\n", Rounds);
  bool AllSame = true;
  for (Integer Size : {Integer(1000), Integer(1000000)}) {
    TGridOverTable Case(Size, [Size](TGridOverTable& C) {
      C.Table->SetRecNo(Size / 2 + 1);
      AddBars(C.Grid->GetColumns(), 5);
      C.Grid->GetColumns()->GetColumn(1)->SetWordWrap(true);
      C.Grid->SetOptionsKv(C.Grid->GetOptionsKv() << dghAutoFitRowHeight);
    });
    TMemTableKv* Table = Case.Table;
    TDBGridKv* Grid = Case.Grid;
    IMemTableKv* View = Table;
    std::vector<TField*> Fields;
    for (const wchar_t* Name : FieldNames) Fields.push_back(Table->FieldByName(Name));
    Int64 WalkRows = 0;
    size_t Chars = 0;
    auto Walk = [&](int) {
      Integer Count = View->InstantReadRowCount();
      for (Integer Row = 0; Row < Count; ++Row) {
        View->InstantReadEnter(Row);
        for (TField* Field : Fields) Chars += Field->GetDisplayText().size();
        View->InstantReadLeave();
      }
      WalkRows = Count;
    };
    auto Pass = [&](int) { Grid->UpdateAllGridDataRowHeights(); };
    TStepLine Line{std::to_string(Size) + " records"};
    for (int Round = 0; Round < Rounds; ++Round) {
      InTurn(Round, [&] { Line.Side.push_back(TimePerOp(1, Pass)); },
             [&] { Line.Reference.push_back(TimePerOp(1, Walk)); });
      PumpBench();
    }
    // Every record has its row, the walk saw them all and the pass left the cursor in place.
    Line.Same = Grid->GetRowCount() - Grid->GetTopDataOffset() == Size && WalkRows == Size && Chars > 0 &&
                Table->GetRecNo() == Size / 2 + 1 && !Grid->PaintLocked() && Grid->GetLayoutLock() == 0;
    Print(Line, "heights", "walk", 1.5);
    AllSame = AllSame && Line.Same;
  }
  return AllSame;
}

// ---- Step search -------------------------------------------------------------------------------------

// The grid with the search panel's cell test as the search filtering makes it: the cell's display
// text holds the searching text, case aside (the searching text put in upper case once, as the
// walk does).
class TSearchBenchGridKv : public TDBGridKv {
  DECLARE_CLASS(TSearchBenchGridKv, TDBGridKv)
 public:
  using TDBGridKv::TDBGridKv;
  void CheckCellHitSearchPanelData(TColumnKv* Column, bool& Accept, const String& SearchText) override {
    if (SearchText != FText) {
      FText = SearchText;
      FUpperText = AnsiUpperCase(SearchText);
    }
    Accept = Column && Pos(FUpperText, AnsiUpperCase(Column->DisplayText())) > 0;
  }

 private:
  String FText, FUpperText;
};

// Records "Kayıt 0000001" ..., the last one "Zümrüt Yeşil": the only name with a "z" in it.
TMemTableKv* MakeSearchTable(TComponent* Owner, Integer Records) {
  auto* T = new TMemTableKv(Owner);
  T->GetFieldDefs()->Add(L"ID", ftInteger);
  T->GetFieldDefs()->Add(L"NAME", ftWideString, 20);
  T->CreateDataSet();
  T->DisableControls();
  for (Integer I = 1; I <= Records; ++I) {
    wchar_t Name[24];
    std::swprintf(Name, 24, L"Kayıt %07d", int(I));
    T->AppendRecord({I, I == Records ? String(L"Zümrüt Yeşil") : String(Name)});
  }
  T->First();
  T->EnableControls();
  return T;
}

// The row whose display text answers Matches, read row by row through the table's instant read;
// -1 when none does.
Integer InstantReadWalk(IMemTableKv* Table, TField* Field, const std::function<bool(const String&)>& Matches) {
  const Integer Count = Table->InstantReadRowCount();
  for (Integer Row = 0; Row < Count; ++Row) {
    Table->InstantReadEnter(Row);
    const bool Hit = Matches(Field->GetDisplayText());
    Table->InstantReadLeave();
    if (Hit) return Row;
  }
  return -1;
}

bool StepSearch(TDataSource*, int Rounds) {
  std::printf("search: microseconds per search, median of rounds 2..%d\n", Rounds);
  bool AllSame = true;
  for (Integer Records : {Integer(1000), Integer(1000000)}) {
    auto* Holder = new TComponent(nullptr);
    TMemTableKv* Table = MakeSearchTable(Holder, Records);
    auto* Source = new TDataSource(Holder);
    Source->SetDataSet(Table);
    TForm* Form = NewBenchForm(BenchW, BenchH);
    auto* Grid = new TSearchBenchGridKv(Form);
    Grid->SetBounds(0, 0, BenchW, BenchH);
    Grid->SetParent(Form);
    Grid->GetColumns()->Add()->SetFieldName(L"NAME");
    Grid->SetDataSource(Source);
    Grid->SetSelectedIndex(0);
    IMemTableKv* Intf = nullptr;
    Supports(static_cast<TDataSet*>(Table), Intf);
    TField* Name = Table->FieldByName(L"NAME");
    const int Ops = Records > 100000 ? 1 : 20;
    const std::string Size = std::to_string(Records);

    // Each search starts on the first record with the messages of going there handled, as a typed
    // key finds the grid; going there and ending the search are not timed.
    auto TimeFromFirst = [&](int Count, const std::function<void()>& Search, const std::function<void()>& End) {
      double Total = 0;
      for (int I = 0; I < Count; ++I) {
        Table->First();
        PumpBench();
        const double T0 = NowUs();
        Search();
        Total += NowUs() - T0;
        End();
      }
      return Total / Count;
    };
    auto StopSearch = [&] { Grid->StopInplaceSearch(); };

    // A keystroke: "z" begins only the last name.
    TStepLine Keystroke{"keystroke, " + Size + " records"};
    const String Prefix = AnsiUpperCase(L"z");
    for (int Round = 0; Round < Rounds; ++Round) {
      Integer Found = 0, Walked = -1;
      String Typed;
      auto Search = [&] {
        Grid->StartInplaceSearch(L"z", -1, ltdAllKv);
        Found = Table->GetRecNo();
        Typed = Grid->GetInplaceSearchText();
      };
      auto Walk = [&](int) {
        Walked = InstantReadWalk(Intf, Name, [&](const String& Text) {
          return Copy(AnsiUpperCase(Text), 1, Length(Prefix)) == Prefix;
        });
      };
      InTurn(Round, [&] { Keystroke.Side.push_back(TimeFromFirst(Ops, Search, StopSearch)); },
             [&] { Keystroke.Reference.push_back(TimePerOp(Ops, Walk)); });
      Keystroke.Same = Keystroke.Same && Found == Records && Walked == Records - 1 && Typed == L"Z";
      PumpBench();
    }
    Print(Keystroke, "in-place", "walk", 1.5);

    // FindNext of the search panel from the first record: "yeşil" lies inside the last name.
    TStepLine Next{"FindNext, " + Size + " records"};
    Grid->GetSearchPanel()->SetSearchingText(L"yeşil");
    const String Inner = AnsiUpperCase(L"yeşil");
    for (int Round = 0; Round < Rounds; ++Round) {
      Integer Found = 0, Walked = -1;
      auto Search = [&] {
        Grid->GetSearchPanel()->FindNext();
        Found = Table->GetRecNo();
      };
      auto Walk = [&](int) {
        Walked = InstantReadWalk(Intf, Name, [&](const String& Text) { return Pos(Inner, AnsiUpperCase(Text)) > 0; });
      };
      InTurn(Round, [&] { Next.Side.push_back(TimeFromFirst(Ops, Search, [] {})); },
             [&] { Next.Reference.push_back(TimePerOp(Ops, Walk)); });
      Next.Same = Next.Same && Found == Records && Walked == Records - 1;
      PumpBench();
    }
    Print(Next, "FindNext", "walk", 1.5);
    AllSame = AllSame && Keystroke.Same && Next.Same;
    delete Form;
    delete Holder;
  }
  return AllSame;
}

// ---- Step distinct -------------------------------------------------------------------------------------

// The table's names and amounts in SQLite, the names under the Turkish collation.
sqlite3* DistinctDatabase(TMemTableKv* Table) {
  sqlite3* Db;
  GroupSqlCheck(sqlite3_open(":memory:", &Db), Db);
  GroupSqlCheck(sqlite3_create_collation_v2(Db, "TR", SQLITE_UTF8, nullptr, benchsqlitetr::CollateTR, nullptr), Db);
  GroupSqlCheck(sqlite3_exec(Db, "PRAGMA journal_mode=OFF; CREATE TABLE t(name TEXT COLLATE TR, amount REAL); BEGIN",
                             nullptr, nullptr, nullptr),
                Db);
  sqlite3_stmt* Ins;
  GroupSqlCheck(sqlite3_prepare_v2(Db, "INSERT INTO t VALUES(?, ?)", -1, &Ins, nullptr), Db);
  TField* Name = Table->FieldByName(L"NAME");
  TField* Amount = Table->FieldByName(L"AMOUNT");
  Table->DisableControls();
  for (Table->First(); !Table->GetEof(); Table->Next()) {
    String N = Name->GetAsString();
    sqlite3_bind_text16(Ins, 1, N.c_str(), Integer(N.size() * 2), SQLITE_TRANSIENT);
    sqlite3_bind_double(Ins, 2, Amount->GetAsFloat());
    GroupSqlCheck(sqlite3_step(Ins), Db);
    sqlite3_reset(Ins);
  }
  Table->First();
  Table->EnableControls();
  sqlite3_finalize(Ins);
  GroupSqlCheck(sqlite3_exec(Db, "COMMIT", nullptr, nullptr, nullptr), Db);
  return Db;
}

std::vector<std::wstring> SqlTexts(sqlite3* Db, const char* Sql) {
  std::vector<std::wstring> R;
  sqlite3_stmt* Q;
  GroupSqlCheck(sqlite3_prepare_v2(Db, Sql, -1, &Q, nullptr), Db);
  while (sqlite3_step(Q) == SQLITE_ROW) {
    const void* T = sqlite3_column_text16(Q, 0);
    R.emplace_back(T ? static_cast<const wchar_t*>(T) : L"");
  }
  sqlite3_finalize(Q);
  return R;
}

bool StepDistinct(TDataSource*, int Rounds) {
  std::printf("distinct: microseconds per filter list, median of rounds 2..%d\n", Rounds);
  bool AllSame = true;
  for (Integer Size : {Integer(1000), Integer(1000000)}) {
    TGridOverTable Case(Size, [](TGridOverTable& C) {
      C.Grid->GetColumns()->Add()->SetFieldName(L"NAME");
      C.Grid->GetColumns()->Add()->SetFieldName(L"AMOUNT");
    });
    TMemTableKv* Table = Case.Table;
    TDBGridKv* Grid = Case.Grid;
    sqlite3* Db = DistinctDatabase(Table);
    TColumnKv* Name = Grid->GetColumns()->GetColumn(0);
    TSTColumnFilterKv* AmountFilter = Grid->GetColumns()->GetColumn(1)->GetSTFilter();
    TDBGridKvCenter* Center = DBGridKvDefaultCenter();
    const std::string Records = std::to_string(Size);
    for (bool Restricted : {false, true}) {
      const char* Sql = Restricted ? "SELECT DISTINCT name FROM t WHERE amount > 50000 ORDER BY name COLLATE TR"
                                   : "SELECT DISTINCT name FROM t ORDER BY name COLLATE TR";
      TStepLine Line{std::string(Restricted ? "names, amount > 50000, " : "names, ") + Records};
      TStringList Items;
      std::vector<std::wstring> Sql1;
      for (int Round = 0; Round < Rounds; ++Round) {
        // The other case's filter in between: each filling reads the table afresh.
        AmountFilter->SetExpressionStr(Restricted ? L"<= 50000" : L"> 50000");
        Items.Clear();
        Center->StandardFillSTFilterListDataValues(Grid, Name, &Items);
        AmountFilter->SetExpressionStr(Restricted ? L"> 50000" : L"");
        Items.Clear();
        InTurn(Round, [&] { Line.Side.push_back(TimePerOp(1, [&](int) { Center->StandardFillSTFilterListDataValues(Grid, Name, &Items); })); },
               [&] { Line.Reference.push_back(TimePerOp(1, [&](int) { Sql1 = SqlTexts(Db, Sql); })); });
        PumpBench();
      }
      bool Same = Integer(Sql1.size()) == Items.GetCount();
      for (Integer I = 0; Same && I < Items.GetCount(); ++I) Same = Sql1[size_t(I)] == Items[I].c_str();
      Line.Same = Same;
      Print(Line, "list", "SQLite", 1.0);
      AllSame = AllSame && Same;
    }
    AmountFilter->SetExpressionStr(L"");
    sqlite3_close(Db);
  }
  return AllSame;
}

// ---- Step hottrack ------------------------------------------------------------------------------------

// The cell benchmark's axis grid with the text bounds of a hot cell read from its row, as the data
// grid reads them.
class THotAxisGridKv : public TCellsAxisGridKv {
  DECLARE_CLASS(THotAxisGridKv, TCellsAxisGridKv)
 public:
  using TCellsAxisGridKv::TCellsAxisGridKv;
  void UpdateCellTextBoundsAtPos(const TPoint& Cell) override {
    TAxisGridDataLinkKv* Link = GetDataLink();
    if (Cell.Y < 1 || Cell.X < 0 || Cell.X >= GetAxisBars()->GetCount() || Cell.Y - 1 >= Link->GetRecordCount()) return;
    Integer Old = Link->GetActiveRecord();
    Link->SetActiveRecord(Cell.Y - 1);
    GetCellParamsAt(Cell.X, Cell.Y, GetAxisBars()->GetAxisBar(Cell.X));
    Link->SetActiveRecord(Old);
  }
};

// The area of a window's update region, which is then emptied.
Int64 TakeInvalidArea(HWND Wnd) {
  HRGN Rgn = CreateRectRgn(0, 0, 0, 0);
  Int64 Area = 0;
  if (GetUpdateRgn(Wnd, Rgn, FALSE) > NULLREGION) {
    DWORD Size = GetRegionData(Rgn, 0, nullptr);
    std::vector<char> Buffer(Size);
    auto* Data = reinterpret_cast<RGNDATA*>(Buffer.data());
    if (Size && GetRegionData(Rgn, Size, Data)) {
      const RECT* R = reinterpret_cast<const RECT*>(Data->Buffer);
      for (DWORD I = 0; I < Data->rdh.nCount; ++I) Area += Int64(R[I].right - R[I].left) * (R[I].bottom - R[I].top);
    }
  }
  DeleteObject(Rgn);
  ValidateRect(Wnd, nullptr);
  return Area;
}

// One size of the step: the data grid and the axis grid over one table, and the moves of each.
struct THotTrackCase {
  static constexpr int Moves = 500;
  std::unique_ptr<TForm> Form, AxisForm;
  TDBGridKv* Grid = nullptr;
  THotAxisGridKv* Ref = nullptr;
  Integer Top = 0, RowArea = 0;
  std::vector<LPARAM> DataPts, AxisPts;
  std::vector<double> Data, Axis;
  Int64 DataArea = 0, AxisArea = 0;
  bool Same = true;

  explicit THotTrackCase(Integer Records) : Form(NewBenchForm(BenchW, BenchH)), AxisForm(NewBenchForm(BenchW, BenchH)) {
    TMemTableKv* Table = MakeTable(Form.get(), Records);
    auto* Source = new TDataSource(Form.get());
    Source->SetDataSet(Table);
    Grid = new TDBGridKv(Form.get());
    Grid->SetBorderStyle(bsNone);
    Grid->GetHorzScrollBar()->SetVisibleMode(sbNeverShowKv);
    Grid->GetVertScrollBar()->SetVisibleMode(sbNeverShowKv);
    Grid->SetBounds(0, 0, BenchW, BenchH);
    Grid->SetParent(Form.get());
    AddBars(Grid->GetColumns(), BenchBars);
    const Integer Line = Grid->GetOptions().Contains(dgColLines) ? Grid->GetGridLineWidth() : 0;
    for (Integer I = 0; I < BenchBars; ++I) Grid->GetColumns()->GetColumn(I)->SetWidth(BenchColW - Line);
    Grid->SetOptions(Grid->GetOptions() - TDBGridOptions{dgIndicator});
    Grid->SetOptionsKv(Grid->GetOptionsKv() << dghHotTrack << dghRowHighlight);
    Grid->SetDataSource(Source);

    Ref = new THotAxisGridKv(AxisForm.get());
    Ref->SetBorderStyle(bsNone);
    Ref->SetBounds(0, 0, BenchW, BenchH);
    Ref->GetHorzScrollBar()->SetVisibleMode(sbNeverShowKv);
    Ref->GetVertScrollBar()->SetVisibleMode(sbNeverShowKv);
    Ref->SetDefaultRowHeight(BenchRowH);
    Ref->SetParent(AxisForm.get());
    Ref->SetDataSource(Source);
    AddSixBenchBars(Ref->GetAxisBars());
    Ref->Sync();
    for (Integer I = 0; I < Ref->GetRowCount(); ++I) Ref->SetRowHeights(I, BenchRowH);
    // The middle of the table.
    Table->MoveBy(Records / 2);
    Form->Show();
    AxisForm->Show();
    PumpBench();

    // The same cells on both sides, down the rows and across the columns, each in its grid's own
    // pixels; the data grid's view shows the middle of the table from its top row on.
    Top = Grid->GetTopRow();
    const Integer Rows = std::min({Grid->GetVisibleRowCount(), Ref->GetVisibleRowCount(), VisibleRows}) - 1;
    for (int I = 0; I < Moves; ++I) {
      Integer Row = I % Rows, Col = (I / Rows) % BenchBars;
      TRect D = Grid->CellRect(Col, Top + Row, true), A = Ref->CellRect(Col, 1 + Row, true);
      DataPts.push_back(MAKELPARAM((D.Left + D.Right) / 2, (D.Top + D.Bottom) / 2));
      AxisPts.push_back(MAKELPARAM((A.Left + A.Right) / 2, (A.Top + A.Bottom) / 2));
    }
    RowArea = Grid->CellRect(BenchBars - 1, Top, true).Right * Grid->GetRowHeights(Top);
  }

  void Round(int Round) {
    HWND GW = Grid->GetHandle(), AW = Ref->GetHandle();
    Int64 DA = 0, AA = 0;
    Integer RowChanges = 0;
    auto MoveData = [&](int I) {
      Integer Before = Grid->GetHotTrackCell().Y;
      SendMessageW(GW, WM_MOUSEMOVE, 0, DataPts[size_t(I)]);
      if (Grid->GetHotTrackCell().Y != Before) ++RowChanges;
      DA += TakeInvalidArea(GW);
    };
    auto MoveAxis = [&](int I) {
      SendMessageW(AW, WM_MOUSEMOVE, 0, AxisPts[size_t(I)]);
      AA += TakeInvalidArea(AW);
    };
    // Away from the rows first, so that every round starts alike.
    SendMessageW(GW, WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
    SendMessageW(AW, WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
    TakeInvalidArea(GW);
    TakeInvalidArea(AW);
    // A move to one window tells the other that the mouse left it: each side's last hot cell is
    // read as its moves end.
    TGridCoord DH, AH;
    InTurn(Round,
           [&] {
             Data.push_back(TimePerOp(Moves, MoveData));
             DH = Grid->GetHotTrackCell();
           },
           [&] {
             Axis.push_back(TimePerOp(Moves, MoveAxis));
             AH = Ref->GetHotTrackCell();
           });
    // Each row change repaints the two rows of the data grid (the axis grid: the two cells).
    Same = Same && DH.X == AH.X && DH.Y - Top == AH.Y - 1 && RowChanges > 0 && DA > 0 &&
           DA <= Int64(2) * RowArea * RowChanges;
    DataArea = DA;
    AxisArea = AA;
    PumpBench();
  }
};

bool StepHotTrack(TDataSource*, int Rounds) {
  std::printf("hottrack: microseconds per WM_MOUSEMOVE over the data rows (dghHotTrack, dghRowHighlight), "
              "median of rounds 2..%d\n", Rounds);
  THotTrackCase Small(1000), Large(1000000);
  // The sizes in turn in every round, so that both see the same load.
  for (int Round = 0; Round < Rounds; ++Round) InTurn(Round, [&] { Small.Round(Round); }, [&] { Large.Round(Round); });
  const bool Same = Small.Same && Large.Same;
  TStepLine K{"hot rows, 1k records", Small.Data, Small.Axis, Same};
  TStepLine M{"hot rows, 1M records", Large.Data, Large.Axis, Same};
  TStepLine Growth{"hot rows, 1M against 1k", Large.Data, Small.Data, Same};
  Print(K, "TDBGridKv", "axis grid", 1.5);
  Print(M, "TDBGridKv", "axis grid", 1.5);
  Print(Growth, "1M", "1k", 1.1);
  for (const THotTrackCase* C : {&Small, &Large})
    std::printf("%-34s   pixels repainted per move: TDBGridKv %.0f, axis grid %.0f\n",
                C == &Small ? "  1k records" : "  1M records", double(C->DataArea) / THotTrackCase::Moves,
                double(C->AxisArea) / THotTrackCase::Moves);
  return Same;
}

// ---- Step sortfilter ---------------------------------------------------------------------------------

// The table in SQLite: the names under the Turkish collation, every column also as the grid shows
// it, with the Turkish upper-case function.
sqlite3* SortFilterDatabase(TMemTableKv* Table) {
  sqlite3* Db;
  GroupSqlCheck(sqlite3_open(":memory:", &Db), Db);
  GroupSqlCheck(sqlite3_create_collation_v2(Db, "TR", SQLITE_UTF8, nullptr, benchsqlitetr::CollateTR, nullptr), Db);
  GroupSqlCheck(benchsqlitetr::RegisterUpperTR(Db), Db);
  GroupSqlCheck(sqlite3_exec(Db,
                             "PRAGMA journal_mode=OFF; CREATE TABLE t(id INTEGER, name TEXT COLLATE TR, amount REAL,"
                             " amounttext TEXT, born TEXT, city TEXT); BEGIN",
                             nullptr, nullptr, nullptr),
                Db);
  sqlite3_stmt* Ins;
  GroupSqlCheck(sqlite3_prepare_v2(Db, "INSERT INTO t VALUES(?, ?, ?, ?, ?, ?)", -1, &Ins, nullptr), Db);
  TField* Id = Table->FieldByName(L"ID");
  TField* Name = Table->FieldByName(L"NAME");
  TField* Amount = Table->FieldByName(L"AMOUNT");
  TField* Born = Table->FieldByName(L"BORN");
  TField* City = Table->FieldByName(L"CITY");
  Table->DisableControls();
  for (Table->First(); !Table->GetEof(); Table->Next()) {
    const String Texts[] = {Name->GetAsString(), Amount->GetDisplayText(), Born->GetDisplayText(), City->GetAsString()};
    sqlite3_bind_int(Ins, 1, Id->GetAsInteger());
    sqlite3_bind_text16(Ins, 2, Texts[0].c_str(), Integer(Texts[0].size() * 2), SQLITE_TRANSIENT);
    sqlite3_bind_double(Ins, 3, Amount->GetAsFloat());
    for (int C = 1; C < 4; ++C)
      sqlite3_bind_text16(Ins, 3 + C, Texts[C].c_str(), Integer(Texts[C].size() * 2), SQLITE_TRANSIENT);
    GroupSqlCheck(sqlite3_step(Ins), Db);
    sqlite3_reset(Ins);
  }
  Table->First();
  Table->EnableControls();
  sqlite3_finalize(Ins);
  GroupSqlCheck(sqlite3_exec(Db, "COMMIT", nullptr, nullptr, nullptr), Db);
  return Db;
}

// The first Rows texts of a query's first column, or the count of its rows (Rows < 0).
std::vector<std::wstring> SqlFirst(sqlite3* Db, const char* Sql, int Rows, Integer* Count = nullptr) {
  std::vector<std::wstring> R;
  sqlite3_stmt* Q;
  GroupSqlCheck(sqlite3_prepare_v2(Db, Sql, -1, &Q, nullptr), Db);
  Integer N = 0;
  while ((Rows < 0 || N < Rows) && sqlite3_step(Q) == SQLITE_ROW) {
    if (Rows >= 0) {
      const void* T = sqlite3_column_text16(Q, 0);
      R.emplace_back(T ? static_cast<const wchar_t*>(T) : L"");
    }
    ++N;
  }
  sqlite3_finalize(Q);
  if (Count) *Count = N;
  return R;
}

std::vector<std::wstring> TableFirst(TDataSet* Table, int Rows) {
  std::vector<std::wstring> R;
  Table->DisableControls();
  TField* Name = Table->FieldByName(L"NAME");
  for (Table->First(); !Table->GetEof() && int(R.size()) < Rows; Table->Next()) R.emplace_back(Name->GetAsString().c_str());
  Table->First();
  Table->EnableControls();
  return R;
}

bool StepSortFilter(TDataSource*, int Rounds) {
  std::printf("sortfilter: microseconds per title click, filter row and search filter until the first paint, "
              "median of rounds 2..%d\n", Rounds);
  bool AllSame = true;
  for (Integer Size : {Integer(1000), Integer(1000000)}) {
    TGridOverTable Case(Size, [](TGridOverTable& C) {
      for (const wchar_t* F : FieldNames) C.Grid->GetColumns()->Add()->SetFieldName(F);
      C.Grid->SetOptionsKv(C.Grid->GetOptionsKv() << dghAutoSortMarking);
      C.Grid->GetSTFilter()->SetVisible(true);
    });
    TMemTableKv* Table = Case.Table;
    TDBGridKv* Grid = Case.Grid;
    sqlite3* Db = SortFilterDatabase(Table);
    const std::string Records = std::to_string(Size);
    TColumnKv* Name = Grid->GetColumns()->GetColumn(1);

    // A title click: the marker turns and the grid paints the sorted rows.
    TStepLine Sort{"title click on NAME, " + Records};
    std::vector<std::wstring> GridRows, SqlRows;
    for (int Round = 0; Round < Rounds; ++Round) {
      const bool Down = Round % 2 == 0;
      const char* Sql = Down ? "SELECT name FROM t ORDER BY name COLLATE TR DESC"
                             : "SELECT name FROM t ORDER BY name COLLATE TR ASC";
      InTurn(Round, [&] { Sort.Side.push_back(TimePerOp(1, [&](int) {
               Name->GetTitle()->SetSortMarker(Down ? smDownKv : smUpKv);
               Grid->SortMarkingChanged();
               Grid->Repaint();
             })); },
             [&] { Sort.Reference.push_back(TimePerOp(1, [&](int) { SqlRows = SqlFirst(Db, Sql, 40); })); });
      GridRows = TableFirst(Table, 40);
      Sort.Same = Sort.Same && GridRows == SqlRows;
      PumpBench();
    }
    Name->GetTitle()->SetSortMarker(smNoneKv);
    Grid->SortMarkingChanged();
    Print(Sort, "grid", "SQLite", 1.0);

    // The filter row's two conditions through the table's provider.
    TStepLine Filter{"filter row NAME ~ Ka% AND AMOUNT > 500, " + Records};
    Integer SqlCount = 0;
    for (int Round = 0; Round < Rounds; ++Round) {
      InTurn(Round, [&] { Filter.Side.push_back(TimePerOp(1, [&](int) {
               Name->GetSTFilter()->SetExpressionStr(L"~ 'Ka%'");
               Grid->GetColumns()->GetColumn(2)->GetSTFilter()->SetExpressionStr(L"> 500");
               Grid->ApplyFilter();
               Grid->Repaint();
             })); },
             [&] { Filter.Reference.push_back(TimePerOp(1, [&](int) {
               SqlFirst(Db, "SELECT name FROM t WHERE name LIKE 'Ka%' AND amount > 500", -1, &SqlCount);
             })); });
      Filter.Same = Filter.Same && Table->GetRecordCount() == SqlCount && SqlCount > 0;
      Grid->ClearFilter();
      Grid->ApplyFilter();
      PumpBench();
    }
    Print(Filter, "grid", "SQLite", 1.0);

    // The same two conditions as a user types them: each cell's text, then Enter.
    TStepLine Typed{"filter row typed Ka% and > 500, " + Records};
    // A failure inside a key's handling would stop the run on a message box: the first is printed, all are counted.
    Integer Failures = 0;
    Application->SetOnException([&Failures](TObject*, Exception* E) {
      if (Failures++ > 0) return;
      std::string Text;
      for (Char C : E->Message()) Text += C < 128 ? char(C) : '?';
      std::printf("  typed, a key's handling failed: %s\n", Text.c_str());
    });
    auto TypeFilter = [Grid](Integer Col, const wchar_t* Text) {
      Grid->StartFilterEdit(Col);
      const HWND Edit = Grid->GetFilterEdit()->GetHandle();
      for (const wchar_t* C = Text; *C; ++C) SendMessageW(Edit, WM_CHAR, WPARAM(*C), 1);
      SendMessageW(Edit, WM_CHAR, VK_RETURN, 1);
    };
    for (int Round = 0; Round < Rounds; ++Round) {
      InTurn(Round, [&] { Typed.Side.push_back(TimePerOp(1, [&](int) {
               TypeFilter(1, L"Ka%");
               TypeFilter(2, L"> 500");
               Grid->Repaint();
             })); },
             [&] { Typed.Reference.push_back(TimePerOp(1, [&](int) {
               SqlFirst(Db, "SELECT name FROM t WHERE name LIKE 'Ka%' AND amount > 500", -1, &SqlCount);
             })); });
      Typed.Same = Typed.Same && Table->GetRecordCount() == SqlCount && SqlCount > 0;
      if (Table->GetRecordCount() != SqlCount)
        std::printf("  typed: %d records shown, SQLite %d\n", int(Table->GetRecordCount()), int(SqlCount));
      Grid->ClearFilter();
      Grid->ApplyFilter();
      PumpBench();
    }
    Application->SetOnException(nullptr);
    Typed.Same = Typed.Same && Failures == 0;
    Print(Typed, "grid", "SQLite", 1.0);
    if (Failures > 0) std::printf("  typed: %d failures in the keys' handling\n", int(Failures));

    // The search filter over every visible column against the same test in SQL.
    TStepLine Search{"search filter \"ar\", " + Records};
    const char* SearchSql =
        "SELECT name FROM t WHERE instr(UPPER_TR(CAST(id AS TEXT)), 'AR') > 0 OR instr(UPPER_TR(name), 'AR') > 0"
        " OR instr(UPPER_TR(amounttext), 'AR') > 0 OR instr(UPPER_TR(born), 'AR') > 0"
        " OR instr(UPPER_TR(city), 'AR') > 0";
    for (int Round = 0; Round < Rounds; ++Round) {
      InTurn(Round, [&] { Search.Side.push_back(TimePerOp(1, [&](int) {
               Grid->SetSearchFilter(L"ar");
               Grid->Repaint();
             })); },
             [&] { Search.Reference.push_back(TimePerOp(1, [&](int) { SqlFirst(Db, SearchSql, -1, &SqlCount); })); });
      Search.Same = Search.Same && Table->GetRecordCount() == SqlCount && SqlCount > 0;
      Grid->CancelSearchFilter();
      PumpBench();
    }
    Print(Search, "grid", "SQLite", 2.0);
    AllSame = AllSame && Sort.Same && Filter.Same && Typed.Same && Search.Same;
    sqlite3_close(Db);
  }
  return AllSame;
}

// ---- Step footers ---------------------------------------------------------------------------------------

// The platform's floor under the footers step: a bare window of the grid's size that invalidates
// the strips the grid's post invalidated (the row and the footer row) and draws what any grid must
// to show the change there: each cell of the row and the footer row at the grid's own rectangle,
// filled and its display text written in one ExtTextOutW with the grid's font, and the grid lines
// under them in one PolyPolyline (Buffered: into a memory bitmap of the paint's area, copied once,
// as the grid paints; Empty: nothing painted, the invalidation and the paint message alone).
struct TFooterFloor {
  struct TCell {
    RECT R;
    String Text;
    bool Right;
    COLORREF Back;
  };
  std::vector<RECT> Strips;
  std::vector<TCell> Cells;
  HFONT Font = nullptr;
  COLORREF Line = 0;
  Integer LineWidth = 1;
  bool Buffered = false, Empty = false;
  HDC Memory = nullptr;
  HBITMAP Bitmap = nullptr;
  static TFooterFloor* Current;

  void PaintCells(HDC DC, const RECT& Area) {
    HGDIOBJ OldFont = SelectObject(DC, Font);
    HGDIOBJ OldPen = SelectObject(DC, GetStockObject(DC_PEN));
    SetDCPenColor(DC, Line);
    std::vector<POINT> Points;
    std::vector<DWORD> Counts;
    for (const TCell& C : Cells) {
      RECT Inside;
      if (!IntersectRect(&Inside, &C.R, &Area)) continue;
      SetBkColor(DC, C.Back);
      SetTextAlign(DC, C.Right ? TA_RIGHT : TA_LEFT);
      ExtTextOutW(DC, C.Right ? C.R.right - 2 : C.R.left + 2, C.R.top + 2, ETO_OPAQUE | ETO_CLIPPED, &C.R,
                  C.Text.c_str(), UINT(C.Text.size()), nullptr);
      // The cell's right and bottom lines, in the gap the grid leaves after it.
      const LONG X = C.R.right + LineWidth / 2, Y = C.R.bottom + LineWidth / 2;
      Points.insert(Points.end(), {POINT{X, C.R.top}, POINT{X, Y + 1}, POINT{C.R.left, Y}, POINT{X + 1, Y}});
      Counts.insert(Counts.end(), {2, 2});
    }
    if (!Counts.empty()) PolyPolyline(DC, Points.data(), Counts.data(), DWORD(Counts.size()));
    SelectObject(DC, OldPen);
    SelectObject(DC, OldFont);
  }
  void Paint(HDC DC, const RECT& Area) {
    if (Empty) return;
    if (!Buffered) {
      PaintCells(DC, Area);
      return;
    }
    SetViewportOrgEx(Memory, -Area.left, -Area.top, nullptr);
    PaintCells(Memory, Area);
    SetViewportOrgEx(Memory, 0, 0, nullptr);
    BitBlt(DC, Area.left, Area.top, Area.right - Area.left, Area.bottom - Area.top, Memory, 0, 0, SRCCOPY);
  }
  static LRESULT CALLBACK Proc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L) {
    if (Msg == WM_PAINT) {
      PAINTSTRUCT PS;
      HDC DC = BeginPaint(Wnd, &PS);
      if (Current) Current->Paint(DC, PS.rcPaint);
      EndPaint(Wnd, &PS);
      return 0;
    }
    if (Msg == WM_ERASEBKGND) return 1;
    return DefWindowProcW(Wnd, Msg, W, L);
  }
  // Microseconds per repaint of the strips, over Count repaints.
  double Time(HWND Window, int Count) {
    Current = this;
    HDC Screen = GetDC(nullptr);
    Memory = CreateCompatibleDC(Screen);
    Bitmap = CreateCompatibleBitmap(Screen, BenchW, BenchH);
    ReleaseDC(nullptr, Screen);
    HGDIOBJ Old = SelectObject(Memory, Bitmap);
    // Shown only while timed, and never active: over the grid's form it would slow the grid's side.
    SetWindowPos(Window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    UpdateWindow(Window);
    const double T = TimePerOp(Count, [&](int) {
      for (const RECT& R : Strips) InvalidateRect(Window, &R, FALSE);
      UpdateWindow(Window);
    });
    ShowWindow(Window, SW_HIDE);
    SelectObject(Memory, Old);
    DeleteObject(Bitmap);
    DeleteDC(Memory);
    Current = nullptr;
    return T;
  }
};
TFooterFloor* TFooterFloor::Current = nullptr;

HWND FooterFloorWindow() {
  static HWND Window = [] {
    WNDCLASSW Class{};
    Class.lpfnWndProc = TFooterFloor::Proc;
    Class.hInstance = GetModuleHandleW(nullptr);
    Class.lpszClassName = L"QalFooterFloorBench";
    RegisterClassW(&Class);
    return CreateWindowExW(WS_EX_NOACTIVATE, Class.lpszClassName, L"", WS_POPUP, 0, 0, BenchW, BenchH, nullptr,
                           nullptr, Class.hInstance, nullptr);
  }();
  return Window;
}

// One size of the footers step: a grid with sum, count and average footers of the amount over one
// table, and a bare summary producer of the same three over a twin table.
struct TFootersCase {
  static constexpr int Posts = 1000;
  Integer Size;
  TForm* Form;
  TMemTableKv *GridTable, *RefTable;
  TDBGridKv* Grid;
  TDBSumListProducer Ref{nullptr};
  std::vector<std::pair<Integer, Int64>> Edits;  // record number, amount in 1/10000
  std::vector<double> Side, Reference;
  // The grid side split: the post alone, the paint after it, and the area it repainted.
  std::vector<double> PostOnly, PaintOnly, FooterOnly, Floor, FloorBuffered, FloorEmpty;
  double Area = 0;
  TFooterFloor FloorCase;
  bool Same = true;
  double Sink = 0;

  explicit TFootersCase(Integer ASize) : Size(ASize), Form(NewBenchForm(BenchW, BenchH)) {
    GridTable = MakeTable(Form, Size);
    RefTable = MakeTable(Form, Size);
    auto* Source = new TDataSource(Form);
    Source->SetDataSet(GridTable);
    Grid = NewBenchGrid(Form);
    TDBGridColumnsKv* Columns = Grid->GetColumns();
    Columns->BeginUpdate();
    Columns->Clear();
    const TFooterValueType Types[3] = {fvtCount, fvtSum, fvtAvg};
    for (TFooterValueType Type : Types) {
      TColumnKv* C = Columns->Add();
      C->SetFieldName(Type == fvtCount ? L"NAME" : L"AMOUNT");
      C->GetFooter()->SetValueType(Type);
    }
    Columns->EndUpdate();
    Grid->SetFooterRowCount(1);
    Grid->GetSumList()->SetActive(true);
    Grid->SetDataSource(Source);
    for (TGroupOperation Op : {goCount, goSum, goAvg}) {
      TDBSum* S = Ref.GetSumCollection()->Add();
      S->SetGroupOperation(Op);
      S->SetFieldName(Op == goCount ? L"" : L"AMOUNT");
    }
    Ref.SetDataSet(RefTable);
    std::mt19937 Rng(1171 + unsigned(Size));
    for (int I = 0; I < Posts; ++I) Edits.push_back({1 + Integer(Rng() % Cardinal(Size)), Int64(Rng() % 100000000) * 100});
    Form->Show();
    PumpBench();
  }
  ~TFootersCase() {
    Ref.SetDataSet(nullptr);
    delete Form;
    PumpBench();
  }

  // The strips the post left invalid (the row and the footer row), and the cells of both rows as
  // the grid lays them out with the texts it shows in them, for the floor.
  void TakeStrips(HWND GW) {
    HRGN Rgn = CreateRectRgn(0, 0, 0, 0);
    if (GetUpdateRgn(GW, Rgn, FALSE) > NULLREGION) {
      std::vector<char> Data(GetRegionData(Rgn, 0, nullptr));
      auto* R = reinterpret_cast<RGNDATA*>(Data.data());
      if (!Data.empty() && GetRegionData(Rgn, DWORD(Data.size()), R)) {
        const RECT* Rects = reinterpret_cast<const RECT*>(R->Buffer);
        FloorCase.Strips.assign(Rects, Rects + R->rdh.nCount);
      }
    }
    DeleteObject(Rgn);
    FloorCase.Font = Grid->GetFont()->GetHandle();
    FloorCase.Line = GetSysColor(COLOR_BTNSHADOW);
    FloorCase.LineWidth = Grid->GetGridLineWidth();
    const COLORREF Back = ColorToRGB(Grid->GetColor()), FooterBack = ColorToRGB(Grid->GetFooterColor());
    const Integer FooterRow = Grid->GetFullRowCount() - 1;
    for (Integer Row : {Grid->GetRow(), FooterRow})
      for (Integer Col = 0; Col < Grid->GetFullColCount(); ++Col) {
        const TRect R = Grid->CellRect(Col, Row);
        TFooterFloor::TCell Cell{RECT{R.Left, R.Top, R.Right, R.Bottom}, String(), Col > 0, Row == FooterRow ? FooterBack : Back};
        if (Col > 0 && Col <= 3) {
          TColumnKv* C = Grid->GetColumns()->GetColumn(Col - 1);
          Cell.Text = Row == FooterRow ? Grid->GetFooterValue(0, C) : C->GetField()->GetDisplayText();
          Cell.Right = Row == FooterRow || C->GetField()->GetAlignment() == taRightJustify;
        }
        if (!R.IsEmpty()) FloorCase.Cells.push_back(Cell);
      }
  }

  static double Number(const Variant& V) {
    if (V.IsNull() || V.IsEmpty()) return NAN;
    return VarIsFMTBcd(V) ? BcdToDouble(VarToBcd(V)) : V.AsDouble();
  }
  // The three values of a sum collection: count, sum, average.
  static std::array<double, 3> Values(TDBSumCollection* Sums) {
    std::array<double, 3> R{};
    for (Integer I = 0; I < Sums->GetCount(); ++I) {
      TDBSum* S = Sums->GetItem(I);
      R[S->GetGroupOperation() == goCount ? 0 : S->GetGroupOperation() == goSum ? 1 : 2] = Number(S->SumValue);
    }
    return R;
  }

  // Each post moves to its record untimed; the timed part is the post with everything it sets off
  // and, on the grid's side, the paint that follows.
  void Round(int Number) {
    HWND GW = Grid->GetHandle();
    TField* GridAmount = GridTable->FieldByName(L"AMOUNT");
    TField* RefAmount = RefTable->FieldByName(L"AMOUNT");
    const String Format = L"#,##0.00";
    // Each round writes other amounts than the last.
    const Int64 Shift = Int64(Number) * 10000;
    InTurn(
        Number,
        [&] {
          double Total = 0, Post = 0;
          Area = 0;
          for (const auto& E : Edits) {
            GridTable->SetRecNo(E.first);
            UpdateWindow(GW);
            const double T0 = NowUs();
            GridTable->Edit();
            GridAmount->SetAsCurrency(Currency::FromRaw(E.second + Shift));
            GridTable->Post();
            const double T1 = NowUs();
            RECT U{};
            if (GetUpdateRect(GW, &U, FALSE)) Area += double(U.right - U.left) * double(U.bottom - U.top);
            if (FloorCase.Strips.empty()) TakeStrips(GW);
            const double TP = NowUs();
            UpdateWindow(GW);
            const double T2 = NowUs();
            Total += (T1 - T0) + (T2 - TP);
            Post += T1 - T0;
          }
          Side.push_back(Total / Posts);
          PostOnly.push_back(Post / Posts);
          PaintOnly.push_back((Total - Post) / Posts);
          // The footers' own share: the three texts and the footer row painted, nothing else.
          FooterOnly.push_back(TimePerOp(Posts, [&](int) {
            Grid->InvalidateFooter();
            UpdateWindow(GW);
          }));
          for (int Kind = 0; Kind < 3; ++Kind) {
            FloorCase.Buffered = Kind == 1;
            FloorCase.Empty = Kind == 2;
            (Kind == 0 ? Floor : Kind == 1 ? FloorBuffered : FloorEmpty)
                .push_back(FloorCase.Time(FooterFloorWindow(), Posts));
          }
          FloorCase.Empty = false;
        },
        [&] {
          double Total = 0;
          for (const auto& E : Edits) {
            RefTable->SetRecNo(E.first);
            const double T0 = NowUs();
            RefTable->Edit();
            RefAmount->SetAsCurrency(Currency::FromRaw(E.second + Shift));
            RefTable->Post();
            const std::array<double, 3> V = Values(Ref.GetSumCollection());
            for (double X : V) Sink += double(FormatFloat(Format, X).size());
            Total += NowUs() - T0;
          }
          Reference.push_back(Total / Posts);
        });
    const std::array<double, 3> G = Values(Grid->GetSumList()->GetSumCollection());
    const std::array<double, 3> R = Values(Ref.GetSumCollection());
    for (size_t I = 0; I < 3; ++I)
      if (!(std::fabs(G[I] - R[I]) <= 1e-9 * std::max(1.0, std::fabs(R[I])))) Same = false;
    // The footer row shows the grid's own totals.
    if (Grid->GetFooterValue(0, Grid->GetColumns()->GetColumn(1)) != FormatFloat(Format, G[1])) Same = false;
  }
};

bool StepFooters(TDataSource*, int Rounds) {
  std::printf("footers: microseconds per post of the amount (sum, count and average footers recalculated, the "
              "footer row repainted), median of rounds 2..%d\n", Rounds);
  TFootersCase Small(1000), Large(1000000);
  // The sizes in turn in every round, so that both see the same load.
  for (int Round = 0; Round < Rounds; ++Round) InTurn(Round, [&] { Small.Round(Round); }, [&] { Large.Round(Round); });
  const bool Same = Small.Same && Large.Same;
  TStepLine K{"post + footers, 1k records", Small.Side, Small.Reference, Same};
  TStepLine M{"post + footers, 1M records", Large.Side, Large.Reference, Same};
  TStepLine Growth{"post + footers, 1M against 1k", Large.Side, Small.Side, Same};
  Print(K, "TDBGridKv", "producer+fmt", 1.5);
  Print(M, "TDBGridKv", "producer+fmt", 1.5);
  Print(Growth, "1M", "1k", 1.2);
  for (const TFootersCase* C : {&Small, &Large}) {
    const double Ours = Later(C->Side);
    std::printf("%-34s   floor: %.1f empty paint, %.1f drawn, %.1f drawn buffered (%zu strips, InvalidateRect + "
                "UpdateWindow; %zu cells, ExtTextOutW a cell with the grid's font, one PolyPolyline of grid lines); "
                "ours %.2f x the empty floor, %.2f x the drawn, %.2f x the drawn buffered; the empty floor %.2f x the "
                "reference\n",
                C == &Small ? "  1k records" : "  1M records", Later(C->FloorEmpty), Later(C->Floor),
                Later(C->FloorBuffered), C->FloorCase.Strips.size(), C->FloorCase.Cells.size(),
                Ours / Later(C->FloorEmpty), Ours / Later(C->Floor), Ours / Later(C->FloorBuffered),
                Later(C->FloorEmpty) / Later(C->Reference));
  }
  for (const TFootersCase* C : {&Small, &Large})
    std::printf("%-34s   TDBGridKv: post %.1f, paint %.1f (pixels repainted per post %.0f); footer row alone %.1f\n",
                C == &Small ? "  1k records" : "  1M records", Later(C->PostOnly), Later(C->PaintOnly),
                C->Area / TFootersCase::Posts, Later(C->FooterOnly));
  return Same;
}

// ---- Step appendshown -----------------------------------------------------------------------------------

// One size of the appendshown step: a shown grid over one table, and a twin table with no control.
struct TAppendShownCase {
  static constexpr int Appends = 1000;
  TGridOverTable Shown;
  TMemTableKv* Bare;
  std::vector<double> Side, Reference, Paint;
  bool Same = true;
  explicit TAppendShownCase(Integer Size)
      : Shown(Size, [](TGridOverTable&) {}), Bare(MakeTable(Shown.Holder.get(), Size)) {}

  // Appends the round's records to Table; on the grid's side each is painted after it, untimed
  // in the append's figure and timed in Paint.
  static double AppendAll(TMemTableKv* Table, int Round, HWND Window, double* PaintUs) {
    TField* Id = Table->FieldByName(L"ID");
    TField* Name = Table->FieldByName(L"NAME");
    TField* Amount = Table->FieldByName(L"AMOUNT");
    TField* City = Table->FieldByName(L"CITY");
    double Total = 0, Painted = 0;
    for (int I = 0; I < Appends; ++I) {
      const double T0 = NowUs();
      Table->Append();
      Id->SetAsInteger(-(Round * Appends + I));
      Name->SetAsString(L"Yeni " + IntToStr(I));
      Amount->SetAsCurrency(Currency::FromRaw(Int64(I) * 10000 + 25));
      City->SetAsString(L"İzmir");
      Table->Post();
      const double T1 = NowUs();
      Total += T1 - T0;
      if (Window) {
        UpdateWindow(Window);
        Painted += NowUs() - T1;
      }
    }
    if (PaintUs) *PaintUs = Painted / Appends;
    return Total / Appends;
  }

  void Round(int Number) {
    double PaintUs = 0;
    InTurn(
        Number, [&] { Side.push_back(AppendAll(Shown.Table, Number, Shown.Grid->GetHandle(), &PaintUs)); },
        [&] { Reference.push_back(AppendAll(Bare, Number, nullptr, nullptr)); });
    Paint.push_back(PaintUs);
    PumpBench();
    Same = Same && Shown.Table->GetRecordCount() == Bare->GetRecordCount() &&
           Shown.Table->FieldByName(L"ID")->GetAsInteger() == Bare->FieldByName(L"ID")->GetAsInteger();
  }
};

bool StepAppendShown(TDataSource*, int Rounds) {
  std::printf("appendshown: microseconds per Append/SetAs/Post on a shown grid's table against a table with no "
              "control, median of rounds 2..%d\n", Rounds);
  TAppendShownCase Small(1000), Large(1000000);
  for (int Round = 0; Round < Rounds; ++Round) InTurn(Round, [&] { Small.Round(Round); }, [&] { Large.Round(Round); });
  const bool Same = Small.Same && Large.Same;
  TStepLine K{"append, shown grid, 1k records", Small.Side, Small.Reference, Same};
  TStepLine M{"append, shown grid, 1M records", Large.Side, Large.Reference, Same};
  TStepLine Growth{"append, shown grid, 1M against 1k", Large.Side, Small.Side, Same};
  Print(K, "shown grid", "no control", 2.0);
  Print(M, "shown grid", "no control", 2.0);
  Print(Growth, "1M", "1k", 1.2);
  std::printf("%-34s   the paint after each append: 1k %.1f, 1M %.1f\n", "", Later(Small.Paint), Later(Large.Paint));
  return Same;
}

// ---- Step widths ---------------------------------------------------------------------------------------

// A table of Records rows in three levels: every 100th record a top node, every 10th below it, the
// rest below that (ID, PARENT, NAME as the bench's names), its tree shown when Tree, every node open.
TMemTableKv* MakeTreeTable(TComponent* Owner, Integer Records, bool Tree) {
  auto* T = new TMemTableKv(Owner);
  T->GetFieldDefs()->Add(L"ID", ftInteger);
  T->GetFieldDefs()->Add(L"PARENT", ftInteger);
  T->GetFieldDefs()->Add(L"NAME", ftWideString, 20);
  T->CreateDataSet();
  std::mt19937 Rng(1071);
  T->DisableControls();
  Integer Top = 0, Middle = 0;
  for (Integer I = 1; I <= Records; ++I) {
    Variant Parent = Null;
    if (I % 100 == 1) {
      Top = I;
      Middle = 0;
    } else if (I % 10 == 1) {
      Parent = Top;
      Middle = I;
    } else {
      Parent = Middle ? Middle : Top;
    }
    T->AppendRecord({I, Parent, benchsqlitetr::BenchRowName(Rng, I)});
  }
  if (Tree) {
    T->GetTreeList()->SetKeyFieldName(L"ID");
    T->GetTreeList()->SetRefParentFieldName(L"PARENT");
    T->GetTreeList()->SetDefaultNodeExpanded(true);
    T->GetTreeList()->SetActive(true);
  }
  T->First();
  T->EnableControls();
  return T;
}

bool StepWidths(TDataSource*, int Rounds) {
  bool AllSame = true;
  std::printf("widths: milliseconds per optimal width of the name column, median of rounds 2..%d\n", Rounds);
  for (Integer Size : {Integer(1000), Integer(1000000)}) {
    TGridOverTable Case(Size, [Size](TGridOverTable& C) {
      C.Table->SetRecNo(Size / 2 + 1);
      AddBars(C.Grid->GetColumns(), 5);
    });
    TMemTableKv* Table = Case.Table;
    TDBGridKv* Grid = Case.Grid;
    auto* Name = static_cast<TColumnKv*>(Grid->GetColumns()->GetColumn(1));
    TColumnsKvList List;
    List.Add(Name);
    IMemTableKv* View = Table;
    TField* Field = Table->FieldByName(L"NAME");
    // The reference: the same display texts read row by row and measured on the grid's canvas.
    Integer WalkWidth = 0;
    auto Walk = [&](Integer Rows) {
      TCanvas* Canvas = Grid->GetCanvas();
      Canvas->GetFont()->Assign(Name->GetFont());
      Integer Widest = 0;
      for (Integer Row = 0; Row < Rows; ++Row) {
        View->InstantReadEnter(Row);
        Widest = std::max(Widest, Integer(Canvas->TextWidth(Field->GetDisplayText())));
        View->InstantReadLeave();
      }
      WalkWidth = Widest;
    };
    const Integer Limit = std::min(Size, Integer(10000));
    TStepLine Line{"record limit 10,000, " + std::to_string(Size) + " records"};
    for (int Round = 0; Round < Rounds; ++Round) {
      InTurn(Round, [&] { Line.Side.push_back(TimePerOp(1, [&](int) { Grid->OptimizeColsWidth(&List, 10000, 0); }) / 1000); },
             [&] { Line.Reference.push_back(TimePerOp(1, [&](int) { Walk(Limit); }) / 1000); });
      PumpBench();
    }
    // The widest text of the first records plus the left margin, and the record kept.
    Line.Same = Name->GetWidth() >= WalkWidth + 5 && Name->GetWidth() <= WalkWidth + 5 + 40 &&
                Table->GetRecNo() == Size / 2 + 1;
    Print(Line, "optimal", "walk", 1.5);
    AllSame = AllSame && Line.Same;
    // The center's time limit over every record: the overrun past 2,000 ms.
    const Integer MaxWait = 2000;
    std::vector<double> Took;
    for (int Round = 0; Round < (Size > 1000 ? 2 : Rounds); ++Round) {
      Took.push_back(TimePerOp(1, [&](int) { Grid->OptimizeColsWidth(&List, -1, MaxWait); }) / 1000);
      PumpBench();
    }
    const double Ms = Median(Took);
    if (Size > 1000)
      std::printf("%-34s | optimal %9.1f ms | limit %d ms | overrun %.1f ms (goal <= 50) | %s\n",
                  "time limit 2,000 ms, 1000000 records", Ms, MaxWait, Ms - MaxWait,
                  Table->GetRecNo() == Size / 2 + 1 ? "record kept" : "RECORD LOST");
    else
      std::printf("%-34s | optimal %9.1f ms (under the limit, every record read)\n", "time limit 2,000 ms, 1000 records",
                  Ms);
  }
  // Full paints of the three-level tree against the same table shown flat.
  std::printf("widths: microseconds per full paint, tree against flat, median of rounds 2..%d\n", Rounds);
  std::vector<double> TreeTimes[2];
  const int Paints = 20;
  const Integer Sizes[2] = {1000, 1000000};
  for (int Case = 0; Case < 2; ++Case) {
    auto* Holder = new TComponent(nullptr);
    TMemTableKv* Tree = MakeTreeTable(Holder, Sizes[Case], true);
    TMemTableKv* Flat = MakeTreeTable(Holder, Sizes[Case], false);
    Tree->SetRecNo(Sizes[Case] / 2 + 1);
    Flat->SetRecNo(Sizes[Case] / 2 + 1);
    TForm* TreeForm = NewBenchForm(BenchW, BenchH);
    TForm* FlatForm = NewBenchForm(BenchW, BenchH);
    auto Bind = [&](TForm* Form, TMemTableKv* Table) {
      auto* Source = new TDataSource(Holder);
      Source->SetDataSet(Table);
      auto* Grid = NewBenchGrid(Form);
      Grid->SetDataSource(Source);
      Form->Show();
      return Grid;
    };
    TDBGridKv* TreeGrid = Bind(TreeForm, Tree);
    TDBGridKv* FlatGrid = Bind(FlatForm, Flat);
    PumpBench();
    auto Paint = [](TDBGridKv* Grid) {
      return [Grid](int) {
        InvalidateRect(Grid->GetHandle(), nullptr, FALSE);
        UpdateWindow(Grid->GetHandle());
      };
    };
    TStepLine Line{"tree against flat, " + std::to_string(Sizes[Case]) + " records"};
    for (int Round = 0; Round < Rounds; ++Round) {
      InTurn(Round, [&] { Line.Side.push_back(TimePerOp(Paints, Paint(TreeGrid))); },
             [&] { Line.Reference.push_back(TimePerOp(Paints, Paint(FlatGrid))); });
      PumpBench();
    }
    Line.Same = Tree->GetViewAsTreeList() && !Flat->GetViewAsTreeList() &&
                TreeGrid->GetRowCount() == FlatGrid->GetRowCount();
    Print(Line, "tree", "flat", 1.2);
    TreeTimes[Case] = Line.Side;
    AllSame = AllSame && Line.Same;
    delete TreeForm;
    delete FlatForm;
    PumpBench();
    delete Holder;
  }
  TStepLine Growth{"tree paint, 1M against 1k", TreeTimes[1], TreeTimes[0], AllSame};
  Print(Growth, "1M", "1k", 1.1);
  return AllSame;
}

// ---- Step emptyarea -------------------------------------------------------------------------------------

// The grid's sizing answer and the base grid's, callable from the step.
class TBenchSizingGridKv : public TDBGridKv {
 public:
  using TDBGridKv::TDBGridKv;
  TGridStateKv Grid(Integer X, Integer Y) {
    TGridStateKv State = gsNormalKv;
    Integer Index = -1, Pos = 0, Ofs = 0;
    CalcSizingState(X, Y, State, Index, Pos, Ofs);
    return State;
  }
  TGridStateKv Base(Integer X, Integer Y) {
    TGridStateKv State = gsNormalKv;
    Integer Index = -1, Pos = 0, Ofs = 0;
    TCustomDBAxisGridKv::CalcSizingState(X, Y, State, Index, Pos, Ofs);
    return State;
  }
};

bool StepEmptyArea(TDataSource*, int Rounds) {
  std::printf("emptyarea: microseconds per operation, median of rounds 2..%d; full paints of a grid of 5 records in "
              "800 x 600 with coloured columns and a selected row, the empty space extended grid-wide with "
              "fading lines and colours, against deshNonKv and dessNonKv; 10,000 CalcSizingState along the title "
              "row with five frozen columns against the base grid's\n", Rounds);
  auto* Holder = new TComponent(nullptr);
  TMemTableKv* Table = MakeTable(Holder, 5);
  auto* Source = new TDataSource(Holder);
  Source->SetDataSet(Table);
  const TColor Colors[] = {clMoneyGreen, clSkyBlue, clCream, clInfoBk, clAqua};
  auto Make = [&](TForm* Form, bool Extended) {
    auto* G = new TBenchSizingGridKv(Form);
    G->SetBounds(0, 0, BenchW, BenchH);
    G->SetParent(Form);
    G->SetOptions(G->GetOptions() + TDBGridOptions{dgRowSelect, dgAlwaysShowSelection, dgMultiSelect});
    G->GetColumns()->BeginUpdate();
    Integer I = 0;
    for (const wchar_t* Field : {L"ID", L"NAME", L"AMOUNT", L"BORN", L"CITY", L"ID", L"NAME"}) {
      TColumnKv* Column = G->GetColumns()->Add();
      Column->SetFieldName(Field);
      Column->SetWidth(70);
      if (I < 5) Column->SetColor(Colors[I]);
      ++I;
    }
    G->GetColumns()->EndUpdate();
    G->SetFrozenCols(5);
    G->GetGridLineParams()->SetHorzEmptySpaceStyle(Extended ? deshExtendGridWideSpaceKv : deshNonKv);
    G->GetGridLineParams()->SetVertEmptySpaceStyle(Extended ? dessGradiendKv : dessNonKv);
    G->HandleNeeded();
    G->SetDataSource(Source);
    Table->First();
    Table->Next();
    G->GetSelectedRows()->SetCurrentRowSelected(true);
    Table->First();
    return G;
  };
  TForm* SideForm = NewBenchForm(BenchW, BenchH);
  TForm* RefForm = NewBenchForm(BenchW, BenchH);
  TBenchSizingGridKv* Side = Make(SideForm, true);
  TBenchSizingGridKv* Ref = Make(RefForm, false);
  SideForm->Show();
  RefForm->Show();
  PumpBench();
  auto FullPaint = [](TBenchSizingGridKv* G) {
    return [G](int) {
      G->Invalidate();
      UpdateWindow(G->GetHandle());
    };
  };
  TStepLine Paints{"full paint, 5 records"};
  for (int Round = 0; Round < Rounds; ++Round) {
    InTurn(Round, [&] { Paints.Side.push_back(TimePerOp(50, FullPaint(Side))); },
           [&] { Paints.Reference.push_back(TimePerOp(50, FullPaint(Ref))); });
    PumpBench();
  }
  Paints.Same = Side->GetRowCount() == Ref->GetRowCount();
  Print(Paints, "extended", "none", 1.5);

  // Along the title row, through the frozen columns' borders and on into the rolling ones.
  const TRect Title = Side->CellRect(0, 0);
  const Integer Y = (Title.Top + Title.Bottom) / 2, Width = Side->GetClientWidth();
  TStepLine Sizing{"10,000 CalcSizingState, title row"};
  Integer SideHits = 0, RefHits = 0;
  for (int Round = 0; Round < Rounds; ++Round) {
    SideHits = RefHits = 0;
    InTurn(Round,
           [&] {
             Sizing.Side.push_back(TimePerOp(1, [&](int) {
               for (Integer I = 0; I < 10000; ++I) SideHits += Side->Grid(I % Width, Y) != gsNormalKv;
             }));
           },
           [&] {
             Sizing.Reference.push_back(TimePerOp(1, [&](int) {
               for (Integer I = 0; I < 10000; ++I) RefHits += Side->Base(I % Width, Y) != gsNormalKv;
             }));
           });
  }
  Sizing.Same = SideHits == RefHits && SideHits > 0;
  Print(Sizing, "grid", "base grid", 1.5);
  const bool Ok = Paints.Same && Sizing.Same;
  delete SideForm;
  delete RefForm;
  PumpBench();
  delete Holder;
  return Ok;
}

struct TStep {
  const char* Name;
  std::function<bool(TDataSource*, int)> Run;
};

}  // namespace

int RunBench(int argc, char** argv) {
  Integer Records = argc > 1 ? std::atoi(argv[1]) : 1000;
  int Rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  if (Records < 1 || Rounds < 2) {
    std::fprintf(stderr, "usage: dbgrid_bench [records >= 1] [rounds >= 2]\n");
    return 2;
  }
  const char* Env = std::getenv("QAL_DBGRID_STEPS");
  std::string Wanted = Env && *Env ? Env : "";
  const TStep Steps[] = {{"core", StepCore},         {"params", StepParams},       {"columns", StepColumns},
                         {"layout", StepLayout},     {"selection", StepSelection}, {"cells", StepCells},
                         {"paint", StepPaint},       {"group", StepGroup},         {"rowheights", StepRowHeights},
                         {"search", StepSearch},     {"distinct", StepDistinct},
                         {"sortfilter", StepSortFilter},
                         {"shiftsel", StepShiftSel},   {"hottrack", StepHotTrack},
                         {"footers", StepFooters},   {"widths", StepWidths},     {"marks", StepMarks},
                         {"layouts", StepLayouts},   {"groupfooters", StepGroupFooters},
                         {"rowpanel", StepRowPanel}, {"emptyarea", StepEmptyArea},
                         {"groupnav", StepGroupNav}, {"expand", StepExpand}, {"axisrows", StepAxisRows},
                         {"appendshown", StepAppendShown}, {"jump", StepJump}};
  FrameworkStartup();
  MemTableDataKvStartup();
  DBGridKvStartup();
  RegisterClasses({TDBGridKv::StaticClass(), TBenchAxisGridKv::StaticClass()});
  auto* Holder = new TComponent(nullptr);
  TMemTableKv* Table = MakeTable(Holder, Records);
  auto* Source = new TDataSource(Holder);
  Source->SetDataSet(Table);
  std::printf("%d records, %d rounds\n", Records, Rounds);
  bool Ok = true;
  for (const TStep& S : Steps)
    if (Wanted.empty() || ("," + Wanted + ",").find("," + std::string(S.Name) + ",") != std::string::npos)
      Ok = S.Run(Source, Rounds) && Ok;
  delete Holder;
  DBGridKvShutdown();
  MemTableDataKvShutdown();
  FrameworkShutdown();
  return Ok ? 0 : 1;
}

int main(int argc, char** argv) {
  try {
    return RunBench(argc, argv);
  } catch (const Exception& E) {
    std::fprintf(stderr, "failed: %ls\n", E.Message().c_str());
    return 1;
  }
}
