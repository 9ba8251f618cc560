// The selection sums step of the grid accessories' benchmark (grid-accessories.sh, step "aggr"): a
// TDBGridKv showing its navigator over an in-memory table of 1,000,000 rows (QAL_AGGR_RECORDS) with
// a text, an integer and a BCD amount (two decimals) column, the whole grid selected. The side is
// the navigator's GetGridAggrInfo (count, sum, average, minimum and maximum of every selected cell,
// as a Ctrl+A makes it do); the reference is SQLite's SELECT COUNT, SUM, AVG, MIN, MAX of each
// column over the same values (the amount in integer cents) in an in-memory database. The results
// agree when the counts match and the navigator's exact sum equals the integers' sum plus the
// amounts' sum in cents, to the last cent.
#include "tools/bench/SelectionAggrBench.h"

#include <cstdio>
#include <random>
#include <string>

#include "framework/FMTBcd.h"
#include "framework/Forms.h"
#include "kvlib/dbgrid/DBGridKv.h"
#include "kvlib/dbgrid/dbgridkv/ScrollBars.h"
#include "kvlib/dbgrid/dbgridkv/Selection.h"
#include "kvlib/gridextras/DBGridKvToolCtrls.h"
#include "kvlib/memtable/MemTableKv.h"
#include "tools/bench/BenchForm.h"
#include "tools/bench/BenchTiming.h"
#include "sqlite3.h"

namespace selectionaggrbench {

using namespace benchtiming;

void SqlCheck(int Rc, sqlite3*) {
  if (Rc != SQLITE_OK && Rc != SQLITE_DONE && Rc != SQLITE_ROW) throw Exception(L"SQLite error " + IntToStr(Rc));
}

// The value text of cents, with a point and two decimals, no trailing decimal zeros.
std::string CentsText(long long Cents) {
  const bool Negative = Cents < 0;
  unsigned long long U = Negative ? 0ULL - (unsigned long long)Cents : (unsigned long long)Cents;
  std::string Int = std::to_string(U / 100), Frac = std::to_string(100 + U % 100).substr(1);
  while (!Frac.empty() && Frac.back() == '0') Frac.pop_back();
  return (Negative ? "-" : "") + Int + (Frac.empty() ? "" : "." + Frac);
}

}  // namespace selectionaggrbench

bool StepSelectionAggr(int Rounds) {
  using namespace selectionaggrbench;
  const int Records = EnvCount("QAL_AGGR_RECORDS", 1000000);
  TComponent* Holder = new TComponent(nullptr);
  auto* Table = new TMemTableKv(Holder);
  Table->GetFieldDefs()->Add(L"AD", ftWideString, 20);
  Table->GetFieldDefs()->Add(L"ADET", ftInteger);
  Table->GetFieldDefs()->Add(L"TUTAR", ftBCD, 2);
  Table->CreateDataSet();
  sqlite3* Db = nullptr;
  SqlCheck(sqlite3_open(":memory:", &Db), Db);
  SqlCheck(sqlite3_exec(Db, "PRAGMA journal_mode=OFF; CREATE TABLE t(ad TEXT, adet INTEGER, cents INTEGER); BEGIN",
                     nullptr, nullptr, nullptr),
        Db);
  sqlite3_stmt* Ins = nullptr;
  SqlCheck(sqlite3_prepare_v2(Db, "INSERT INTO t VALUES(?,?,?)", -1, &Ins, nullptr), Db);
  std::mt19937 Rng(9139);
  const wchar_t* Words[] = {L"elma", L"armut", L"", L"kiraz", L"şeker", L"ağaç"};
  Table->DisableControls();
  for (int I = 0; I < Records; ++I) {
    const String Name = Words[Rng() % 6];
    const bool NullCount = Rng() % 50 == 0;
    const long long Count = static_cast<long long>(Rng() % 2000) - 500;
    const long long Cents = static_cast<long long>(Rng() % 10000000) - 2000000;
    Table->Append();
    Table->GetFields()->GetField(0)->SetAsString(Name);
    if (!NullCount) Table->GetFields()->GetField(1)->SetAsInteger(Integer(Count));
    Table->GetFields()->GetField(2)->SetAsCurrency(Currency::FromRaw(Cents * 100));
    Table->Post();
    const AnsiString Utf8 = UTF8Encode(Name);
    sqlite3_bind_text(Ins, 1, Utf8.c_str(), int(Utf8.size()), SQLITE_TRANSIENT);
    if (NullCount)
      sqlite3_bind_null(Ins, 2);
    else
      sqlite3_bind_int64(Ins, 2, Count);
    sqlite3_bind_int64(Ins, 3, Cents);
    SqlCheck(sqlite3_step(Ins), Db);
    sqlite3_reset(Ins);
  }
  Table->First();
  Table->EnableControls();
  sqlite3_finalize(Ins);
  SqlCheck(sqlite3_exec(Db, "COMMIT", nullptr, nullptr, nullptr), Db);

  TForm* Form = NewBenchForm(800, 600);
  auto* Source = new TDataSource(Form);
  Source->SetDataSet(Table);
  auto* Grid = new TDBGridKv(Form);
  Grid->SetParent(Form);
  Grid->SetBounds(0, 0, 780, 580);
  Grid->SetDataSource(Source);
  Grid->GetHorzScrollBar()->GetExtraPanel()->SetVisible(true);
  Form->Show();
  PumpBench();
  auto* Panel = dynamic_cast<TDBGridKvScrollBarPanelControl*>(Grid->GetHorzScrollBarPanelControl());
  TDBGridKvNavigatorPanel* Nav = Panel ? Panel->GetExtraPanel() : nullptr;
  if (!Nav) throw Exception(L"The grid has no navigator");
  Grid->GetSelection()->SelectAll();

  sqlite3_stmt* Q = nullptr;
  SqlCheck(sqlite3_prepare_v2(Db,
                           "SELECT COUNT(NULLIF(ad,'')), MIN(ad), MAX(ad), "
                           "COUNT(adet), SUM(adet), AVG(adet), MIN(adet), MAX(adet), "
                           "COUNT(cents), SUM(cents), AVG(cents), MIN(cents), MAX(cents) FROM t",
                           -1, &Q, nullptr),
        Db);
  TStepLine Line{"aggr: Ctrl+A sums, " + std::to_string(Records) + " x 3"};
  long long SqlCount = 0, SqlIntSum = 0, SqlCentSum = 0;
  String NavSum, NavCount;
  for (int R = 0; R < Rounds; ++R)
    InTurn(
        R,
        [&] {
          TGridAggrInfoKv Result;
          const double T0 = NowUs();
          Nav->GetGridAggrInfo(Result);
          Line.Side.push_back((NowUs() - T0) / 1000);
          NavSum = BcdToStr(VarToBcd(Result[gaiSumKv]), TFormatSettings::Invariant());
          NavCount = VarToStr(Result[gaiCountKv]);
        },
        [&] {
          const double T0 = NowUs();
          SqlCheck(sqlite3_step(Q), Db);
          SqlCount = sqlite3_column_int64(Q, 0) + sqlite3_column_int64(Q, 3) + sqlite3_column_int64(Q, 8);
          SqlIntSum = sqlite3_column_int64(Q, 4);
          SqlCentSum = sqlite3_column_int64(Q, 9);
          sqlite3_reset(Q);
          Line.Reference.push_back((NowUs() - T0) / 1000);
        });
  sqlite3_finalize(Q);
  sqlite3_close(Db);
  // The navigator's sum is exact: the integers plus the amounts, to the cent.
  const std::string Expected = CentsText(SqlIntSum * 100 + SqlCentSum);
  std::string Got;
  for (Char C : NavSum) Got += char(C);  // digits, a sign and a point
  Line.Same = Got == Expected && NavCount == IntToStr(Integer(SqlCount));
  std::printf("aggr: navigator sum %s count %ls; SQLite sum %s count %lld\n", Got.c_str(), NavCount.c_str(),
              Expected.c_str(), SqlCount);
  std::printf("%-34s | times in ms\n", "");
  Print(Line, "navigator", "SQLite", 1.0);
  delete Form;
  delete Holder;
  return Line.Same;
}
