// The lookup grid's step of the grid accessories' benchmark (grid-accessories.sh, step "lookup"):
// a stand-alone lookup grid of 20 rows, view-scrolled over an in-memory table of 1,000,000 records
// (QAL_LOOKUP_RECORDS) with an index on the key. 10,000 KeyValue assignments of random existing
// keys (QAL_LOOKUP_ASSIGNMENTS) against the table's indexed Locate of the same keys; 1,000
// ProcessSearchKey searches of three typed letters (QAL_LOOKUP_SEARCHES) against Locate with a
// partial key of the same texts. The reference moves the same table under the same grid, which
// follows it as the lookup grid follows its own moves. In the painted lines each operation is
// followed by the paint of the grid's window (the visible rows).
#include "tools/bench/LookupGridBench.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "framework/Forms.h"
#include "framework/WinApi.h"
#include "kvlib/gridextras/DBLookupGridsKv.h"
#include "kvlib/memtable/MemTableDataKv.h"
#include "kvlib/memtable/MemTableKv.h"
#include "tools/bench/BenchSQLiteTR.h"
#include "tools/bench/BenchForm.h"
#include "tools/bench/BenchTiming.h"

// A namespace of its own: the bench's files compile as one unit beside other steps' helpers.
namespace lookupgridbench {

using namespace benchtiming;

// ID (indexed), NAME (a Turkish name of 6-10 letters), PRICE; Records rows on the first record.
TMemTableKv* MakeTable(TComponent* Owner, Integer Records) {
  auto* T = new TMemTableKv(Owner);
  T->GetFieldDefs()->Add(L"ID", ftInteger);
  T->GetFieldDefs()->Add(L"NAME", ftWideString, 20);
  T->GetFieldDefs()->Add(L"PRICE", ftFloat);
  T->CreateDataSet();
  std::mt19937 Rng(98);
  T->DisableControls();
  for (Integer I = 1; I <= Records; ++I)
    T->AppendRecord({I, String(benchsqlitetr::BenchRowName(Rng, I)), Double(Rng() % 100000) / 100.0});
  TMTIndexKv* Index = T->GetMemTableData()->GetRecordsList()->GetIndexes()->Add();
  Index->SetFields(L"ID");
  Index->SetActive(true);
  T->First();
  T->EnableControls();
  return T;
}

// The grid's window painted now, as the message loop would before the next input.
void PaintNow(TWinControl* Control) { UpdateWindow(Control->GetHandle()); }

bool Run(int Rounds) {
  const Integer Records = EnvCount("QAL_LOOKUP_RECORDS", 1000000);
  const int Assignments = EnvCount("QAL_LOOKUP_ASSIGNMENTS", 10000);
  const int Searches = EnvCount("QAL_LOOKUP_SEARCHES", 1000);
  std::printf("lookup: microseconds per operation over %d records, median of rounds 2..%d\n", Records, Rounds);
  auto* Holder = new TComponent(nullptr);
  TMemTableKv* Table = MakeTable(Holder, Records);
  auto* Source = new TDataSource(Holder);
  Source->SetDataSet(Table);
  TForm* Form = NewBenchForm(500, 600);
  auto* Grid = new TDBLookupGridKv(Form);
  Grid->SetBounds(0, 0, 480, 400);
  Grid->SetParent(Form);
  Grid->SetListSource(Source);
  Grid->SetKeyField(L"ID");
  Grid->SetListField(L"NAME;PRICE");
  Grid->SetRowCount(20);
  Form->Show();
  PumpBench();
  const bool View = Grid->ExtendedScrollingActive();
  std::printf("view-scrolled: %s, rows: %d\n", View ? "yes" : "NO", Grid->GetRowCount());

  std::mt19937 Rng(7);
  std::vector<Integer> Keys(Assignments);
  for (Integer& K : Keys) K = Integer(1 + Rng() % Records);
  TField* Id = Table->FieldByName(L"ID");

  TStepLine Assign{"KeyValue, 20 rows, painted"};
  TStepLine AssignBare{"KeyValue, 20 rows, unpainted"};
  for (int Round = 0; Round < Rounds; ++Round) {
    bool Same = true;
    InTurn(
        Round,
        [&] {
          Assign.Side.push_back(TimePerOp(Assignments, [&](int I) {
            Grid->SetKeyValue(Keys[size_t(I)]);
            PaintNow(Grid);
          }));
          Same = Same && Id->GetAsInteger() == Keys.back() && Grid->GetSelectedItem() == Table->FieldByName(L"NAME")->GetDisplayText();
        },
        [&] {
          Assign.Reference.push_back(TimePerOp(Assignments, [&](int I) {
            Table->Locate(L"ID", Keys[size_t(I)], {});
            PaintNow(Grid);
          }));
          Same = Same && Id->GetAsInteger() == Keys.back();
        });
    Assign.Same = Assign.Same && Same;
    InTurn(
        Round,
        [&] {
          AssignBare.Side.push_back(TimePerOp(Assignments, [&](int I) { Grid->SetKeyValue(Keys[size_t(I)]); }));
        },
        [&] {
          AssignBare.Reference.push_back(
              TimePerOp(Assignments, [&](int I) { Table->Locate(L"ID", Keys[size_t(I)], {}); }));
        });
    AssignBare.Same = AssignBare.Same && Id->GetAsInteger() == Keys.back();
    // A fresh key for the next round's first assignment.
    Grid->SetKeyValue(Null);
    PumpBench();
  }
  Print(Assign, "lookup grid", "Locate", 1.3);
  Print(AssignBare, "lookup grid", "Locate", 1.3);

  // Three letters typed quickly, each a search; the reference locates the same three prefixes.
  std::vector<String> Texts(Searches);
  for (String& T : Texts) {
    Table->SetRecNo(Integer(1 + Rng() % Records));
    T = Table->FieldByName(L"NAME")->GetAsString().substr(0, 3);
  }
  uint64_t Tick = 0;
  SetLookupGridTickSourceKv([&Tick] { return Tick; });
  TStepLine Search{"ProcessSearchKey, 3 letters"};
  for (int Round = 0; Round < Rounds; ++Round) {
    Integer SideAt = 0, RefAt = 0;
    InTurn(
        Round,
        [&] {
          Search.Side.push_back(TimePerOp(Searches, [&](int I) {
            Tick += 5000;  // a new search text
            for (Char C : Texts[size_t(I)]) {
              Grid->ProcessSearchKey(C);
              PaintNow(Grid);
            }
          }));
          SideAt = Id->GetAsInteger();
        },
        [&] {
          Search.Reference.push_back(TimePerOp(Searches, [&](int I) {
            const String& T = Texts[size_t(I)];
            for (size_t N = 1; N <= T.size(); ++N) {
              Table->Locate(L"NAME", T.substr(0, N), {loCaseInsensitive, loPartialKey});
              PaintNow(Grid);
            }
          }));
          RefAt = Id->GetAsInteger();
        });
    Search.Same = Search.Same && SideAt == RefAt;
    PumpBench();
  }
  SetLookupGridTickSourceKv({});
  Print(Search, "lookup grid", "partial Locate", 1.3);
  delete Form;
  delete Holder;
  return Assign.Same && AssignBare.Same && Search.Same;
}

}  // namespace lookupgridbench

bool StepLookupGrid(int Rounds) { return lookupgridbench::Run(Rounds); }
