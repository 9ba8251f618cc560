// The in-memory table as a grid sees it, over a million records, against SQLite's in-memory
// database with the same Turkish collation registered (journal off), in one process. A grid
// stand-in reads the table only through IMemTableKv (rows by instant read, range aggregates) and
// the dataset it came with (SortOrder, Filter, Locate, bookmarks):
//  - sort: SortOrder 'Name', then the same with mtoTextFieldsCaseInsensitive (SQLite: ORDER BY
//    name COLLATE TR without its index, and TRNOCASE for the case-free order; orders checked);
//  - filter: Filter with Filtered (SQLite: the same WHERE; ids checked);
//  - locate: 100,000 Locates on the indexed name at 1,000, 100,000 and 1,000,000 records (SQLite:
//    one prepared SELECT through its index), and Locates on an unindexed code at 1,000,000
//    (SQLite: SELECT ... LIMIT 1 without an index); the ids found checked; then the time of one
//    random read in about as much memory as the million-record table holds, and the least ratio
//    of a call at a million records to one at a thousand that it leaves;
//  - group: SortOrder 'City' (81 province names), group boundaries read row by row through instant
//    read, and each group's sum, count, average, minimum and maximum of the amount through
//    GetAggregatedValuesForRange (SQLite: GROUP BY city COLLATE TR; groups and values checked);
//  - the heap allocations of an instant read of a row, counted by this program's memory manager;
//  - memory, before the rounds (fresh memory): the process's private bytes per record of the table
//    that a view sorted by the name and a view filtered to about 1,110 rows add, against the
//    bytes of SQLite's index on the name (sqlite3_memory_used); the goals: the sorted view at most
//    SQLite's index, the filtered one at most 8 bytes per record of the table plus the index's
//    bytes for each row it keeps; and the microseconds of a post of a name (to a new one and back)
//    in the sorted view against the same posts in the table's order, the rows' order checked
//    against a sort afterwards.
// Each step runs [rounds] times; the first round (fresh memory) and the median of the later ones
// (memory reused, the sides in turn first) are printed.
//   memtable_grid_bench [records] [rounds] [steps]
// steps: a comma list of sort, filter, locate, direct, group and memory (default all), to time a
// few only.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "framework/Classes.h"
#include "framework/Forms.h"
#include "framework/MemoryManager.h"
#include "framework/SysUtils.h"
#include "framework/WinApi.h"
#include "kvlib/memtable/MemTableDataKv.h"
#include "kvlib/memtable/MemTableKv.h"
#include "sqlite3.h"
#include "tools/bench/BenchMemory.h"
#include "tools/bench/BenchSQLiteTR.h"

// Every heap allocation of the program counts: the instant read step reads the counter.
namespace MemTableGridBenchAlloc {
std::atomic<long long> Count{0};
TMemoryManager Wrapped;
void* CountingGetMem(size_t N) {
  Count.fetch_add(1, std::memory_order_relaxed);
  return Wrapped.GetMem(N);
}
[[maybe_unused]] const bool Installed = [] {
  GetMemoryManager(Wrapped);
  SetMemoryManager({CountingGetMem, Wrapped.FreeMem});
  return true;
}();
}  // namespace MemTableGridBenchAlloc

namespace {

double Seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  size_t N = V.size();
  if (N == 0) return 0;
  return N % 2 ? V[N / 2] : (V[N / 2 - 1] + V[N / 2]) / 2;
}

using benchsqlitetr::Provinces;

struct TRow {
  Integer Id;
  String Name;  // 6-10 Turkish letters (benchsqlitetr::BenchRowName)
  String Code;  // 10 capitals and digits, unindexed
  Integer City;
  Int64 Cents;
  Integer Day;  // days since 1899-12-30
};

std::vector<TRow> MakeRows(Integer Count) {
  const String CodeChars = L"ABCDEFGHJKLMNPRSTUVYZ0123456789";
  std::mt19937 Rng(1071);
  std::vector<TRow> Rows(static_cast<size_t>(Count));
  for (Integer I = 0; I < Count; ++I) {
    TRow& R = Rows[size_t(I)];
    R.Id = I + 1;
    R.Name = benchsqlitetr::BenchRowName(Rng, I);
    R.Code.resize(10);
    for (Integer C = 0; C < 10; ++C) R.Code[size_t(C)] = CodeChars[Rng() % CodeChars.size()];
    R.City = Integer(Rng() % 81);
    R.Cents = Int64(Rng() % 10000000);
    R.Day = 36526 + Integer(Rng() % 9000);  // 2000-01-01 onwards
  }
  return Rows;
}

// ---- SQLite ----------------------------------------------------------------------------------------

void SqlCheck(int Rc, sqlite3* Db, int Expected = SQLITE_OK) {
  if (Rc != Expected) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(Db));
    std::exit(2);
  }
}

void Exec(sqlite3* Db, const char* Sql) { SqlCheck(sqlite3_exec(Db, Sql, nullptr, nullptr, nullptr), Db); }

sqlite3* OpenSQLite(const std::vector<TRow>& Rows, Integer Count) {
  sqlite3* Db;
  SqlCheck(sqlite3_open(":memory:", &Db), Db);
  SqlCheck(sqlite3_create_collation_v2(Db, "TR", SQLITE_UTF8, nullptr, benchsqlitetr::CollateTR, nullptr), Db);
  SqlCheck(sqlite3_create_collation_v2(Db, "TRNOCASE", SQLITE_UTF8, nullptr, benchsqlitetr::CollateTRNoCase, nullptr), Db);
  Exec(Db, "PRAGMA journal_mode=OFF");
  Exec(Db,
       "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT COLLATE TR, code TEXT, city TEXT, amount NUMERIC, "
       "born INTEGER)");
  sqlite3_stmt* Ins;
  SqlCheck(sqlite3_prepare_v2(Db, "INSERT INTO t VALUES(?, ?, ?, ?, ?, ?)", -1, &Ins, nullptr), Db);
  Exec(Db, "BEGIN");
  for (Integer I = 0; I < Count; ++I) {
    const TRow& R = Rows[size_t(I)];
    const wchar_t* City = Provinces[R.City];
    sqlite3_bind_int(Ins, 1, R.Id);
    sqlite3_bind_text16(Ins, 2, R.Name.c_str(), Integer(R.Name.size() * 2), SQLITE_STATIC);
    sqlite3_bind_text16(Ins, 3, R.Code.c_str(), Integer(R.Code.size() * 2), SQLITE_STATIC);
    sqlite3_bind_text16(Ins, 4, City, Integer(std::wcslen(City) * 2), SQLITE_STATIC);
    sqlite3_bind_double(Ins, 5, Double(R.Cents) / 100);
    sqlite3_bind_int(Ins, 6, R.Day);
    SqlCheck(sqlite3_step(Ins), Db, SQLITE_DONE);
    sqlite3_reset(Ins);
  }
  Exec(Db, "COMMIT");
  sqlite3_finalize(Ins);
  Exec(Db, "CREATE INDEX t_name ON t(name)");
  return Db;
}

std::vector<Integer> SQLiteIds(sqlite3* Db, const char* Sql, double& Time) {
  sqlite3_stmt* Q;
  SqlCheck(sqlite3_prepare_v2(Db, Sql, -1, &Q, nullptr), Db);
  std::vector<Integer> R;
  double T0 = Seconds();
  while (sqlite3_step(Q) == SQLITE_ROW) R.push_back(sqlite3_column_int(Q, 0));
  Time = Seconds() - T0;
  sqlite3_finalize(Q);
  return R;
}

// ---- The table ---------------------------------------------------------------------------------------

// A table of the rows, the name indexed; filled through its storage, the view made once.
TMemTableKv* MakeTable(const std::vector<TRow>& Rows, Integer Count) {
  auto* D = new TMemTableKv(nullptr);
  D->SetName(L"Grid");
  D->GetFieldDefs()->Add(L"Id", ftInteger);
  D->GetFieldDefs()->Add(L"Name", ftWideString, 20);
  D->GetFieldDefs()->Add(L"Code", ftWideString, 10);
  D->GetFieldDefs()->Add(L"City", ftWideString, 20);
  D->GetFieldDefs()->Add(L"Amount", ftCurrency);
  D->GetFieldDefs()->Add(L"Born", ftDate);
  D->GetIndexDefs()->Add(L"ByName", L"Name", {});
  D->CreateDataSet();
  TRecordsViewKv* V = D->GetRecordsView();
  TRecordsListKv* L = D->GetMemTableData()->GetRecordsList();
  std::vector<Variant> Cities;
  for (const wchar_t* P : Provinces) Cities.push_back(Variant(String(P)));
  V->InstantDisableFilter();
  for (Integer I = 0; I < Count; ++I) {
    const TRow& R = Rows[size_t(I)];
    TMemoryRecordKv* Rec = L->NewRecord();
    Rec->SetDataValue(0, dvvValueKv, Variant(R.Id));
    Rec->SetDataValue(1, dvvValueKv, Variant(R.Name));
    Rec->SetDataValue(2, dvvValueKv, Variant(R.Code));
    Rec->SetDataValue(3, dvvValueKv, Cities[size_t(R.City)]);
    Rec->SetDataValue(4, dvvValueKv, Variant(Currency::FromRaw(R.Cents * 100)));
    Rec->SetDataValue(5, dvvValueKv, Variant(TDateTime(Double(R.Day))));
    L->FetchRecord(Rec);
  }
  V->InstantEnableFilter();
  V->RefreshFilteredRecsList(true);
  D->Resync({});
  D->First();
  return D;
}

// What a grid reads of the view: the ids of its rows, through instant read.
std::vector<Integer> GridIds(TDataSet* DS, IMemTableKv* Grid) {
  TField* Id = DS->FieldByName(L"Id");
  std::vector<Integer> R;
  Integer N = Grid->InstantReadRowCount();
  R.reserve(size_t(N));
  for (Integer Row = 0; Row < N; ++Row) {
    Grid->InstantReadEnter(Row);
    R.push_back(Id->GetAsInteger());
    Grid->InstantReadLeave();
  }
  return R;
}

// ---- The steps -----------------------------------------------------------------------------------------

enum TGridStep {
  gsSort, gsSortNoCase, gsFilter, gsLocate1k, gsLocate100k, gsLocate1M, gsDirect, gsGroupSort, gsGroupRead,
  gsGroup, gsStepCount
};
const char* const GridStepNames[gsStepCount] = {
    "sort by name", "sort by name, case-free", "filter", "Locate", "Locate", "Locate", "unindexed Locate", "group: sort by city", "group: rows and aggregates",
    "group: all"};

// The steps asked for on the command line; empty for all.
std::string GridStepsAsked;

bool GridStepOn(const char* Step) {
  if (GridStepsAsked.empty()) return true;
  std::string List = "," + GridStepsAsked + ",";
  return List.find("," + std::string(Step) + ",") != std::string::npos;
}

struct TGridTimes {
  double At[gsStepCount] = {};
};

const char* const FilterSql = "SELECT id FROM t WHERE amount > 500 AND born >= 43831";
const wchar_t* const FilterText = L"Amount > 500 and Born >= '2020-01-01'";

struct TGroup {
  String City;
  Integer Count = 0;
  Double Sum = 0, Avg = 0, Min = 0, Max = 0;
};

struct TGridWork {
  std::vector<TRow> Rows;
  Integer Count = 0;
  Integer Sizes[3] = {};  // of the three tables
  std::vector<Integer> Probe1k, Probe100k, Probe1M;  // rows whose names are located
  std::vector<Integer> DirectProbe;                   // rows whose codes are located
  // The probes' names, made before the timing in call order: a call's time is the search's, not
  // the fetch of a random source row (a cache miss or two at a million rows).
  std::vector<String> Names[3];
  std::vector<Variant> Keys[3];
  TMemTableKv* Table[3] = {};                         // 1,000, 100,000 and all records
  sqlite3* Db[3] = {};
};

struct TGridOutcome {
  std::vector<Integer> Sorted, SortedNoCase, Filtered;
  Int64 Located[3] = {};
  Int64 Direct = 0;
  std::vector<TGroup> Groups;
};

void RunTable(TGridWork& W, TGridTimes& T, TGridOutcome& Out, bool Check) {
  TMemTableKv* D = W.Table[2];
  IMemTableKv* Grid = D;
  double T0 = Seconds();
  if (GridStepOn("sort")) {
    D->SetSortOrder(L"Name");
    T.At[gsSort] = Seconds() - T0;
    if (Check) Out.Sorted = GridIds(D, Grid);
    D->SetSortOrder(String());
    D->SetOptions(TMemTableOptionsKv{mtoTextFieldsCaseInsensitive});
    T0 = Seconds();
    D->SetSortOrder(L"Name");
    T.At[gsSortNoCase] = Seconds() - T0;
    if (Check) Out.SortedNoCase = GridIds(D, Grid);
    D->SetSortOrder(String());
    D->SetOptions(TMemTableOptionsKv{});
  }

  if (GridStepOn("filter")) {
    T0 = Seconds();
    D->SetFilter(FilterText);
    D->SetFiltered(true);
    T.At[gsFilter] = Seconds() - T0;
    if (Check) Out.Filtered = GridIds(D, Grid);
    D->SetFiltered(false);
    D->SetFilter(String());
  }

  for (int S = 0; S < 3 && GridStepOn("locate"); ++S) {
    TMemTableKv* X = W.Table[S];
    TField* Id = X->FieldByName(L"Id");
    Int64 Sum = 0;
    T0 = Seconds();
    for (const Variant& Key : W.Keys[S])
      if (X->Locate(L"Name", Key, {})) Sum += Id->GetAsInteger();
    T.At[gsLocate1k + S] = Seconds() - T0;
    Out.Located[S] = Sum;
  }
  if (GridStepOn("direct")) {
    TField* Id = D->FieldByName(L"Id");
    Int64 Sum = 0;
    T0 = Seconds();
    for (Integer P : W.DirectProbe)
      if (D->Locate(L"Code", Variant(W.Rows[size_t(P)].Code), {})) Sum += Id->GetAsInteger();
    T.At[gsDirect] = Seconds() - T0;
    Out.Direct = Sum;
  }

  // The group step: the boundaries where the city changes, read row by row as a grid paints, then
  // the aggregates of each group's rows between two bookmarks.
  if (!GridStepOn("group")) return;
  T0 = Seconds();
  D->SetSortOrder(L"City");
  double T1 = Seconds();
  TField* City = D->FieldByName(L"City");
  std::vector<Integer> Starts;
  std::vector<String> Names;
  Integer N = Grid->InstantReadRowCount();
  for (Integer Row = 0; Row < N; ++Row) {
    Grid->InstantReadEnter(Row);
    String C = City->GetAsString();
    Grid->InstantReadLeave();
    if (Names.empty() || C != Names.back()) {
      Starts.push_back(Row);
      Names.push_back(std::move(C));
    }
  }
  Starts.push_back(N);
  Out.Groups.assign(Names.size(), TGroup());
  TAggrFunctionsKv All{agfSumKv, agfCountKv, agfAvg, agfMin, agfMax};
  for (size_t G = 0; G < Names.size(); ++G) {
    D->SetRecNo(Starts[G] + 1);
    TBookmark From = D->GetBookmark();
    D->SetRecNo(Starts[G + 1]);
    TBookmark To = D->GetBookmark();
    TAggrResultArr A;
    Grid->GetAggregatedValuesForRange(From, To, L"Amount", A, All);
    TGroup& R = Out.Groups[G];
    R.City = Names[G];
    R.Count = A[agfCountKv].AsInteger();
    R.Sum = A[agfSumKv].AsDouble();
    R.Avg = A[agfAvg].AsDouble();
    R.Min = A[agfMin].AsDouble();
    R.Max = A[agfMax].AsDouble();
  }
  double T2 = Seconds();
  T.At[gsGroupSort] = T1 - T0;
  T.At[gsGroupRead] = T2 - T1;
  T.At[gsGroup] = T2 - T0;
  D->SetSortOrder(String());
  D->First();
}

void RunSQLite(TGridWork& W, TGridTimes& T, TGridOutcome& Out, bool Check) {
  sqlite3* Db = W.Db[2];
  std::vector<Integer> Ids;
  if (GridStepOn("sort")) {
    Ids = SQLiteIds(Db, "SELECT id FROM t NOT INDEXED ORDER BY name COLLATE TR, id", T.At[gsSort]);
    if (Check) Out.Sorted = std::move(Ids);
    Ids = SQLiteIds(Db, "SELECT id FROM t NOT INDEXED ORDER BY name COLLATE TRNOCASE, id", T.At[gsSortNoCase]);
    if (Check) Out.SortedNoCase = std::move(Ids);
  }
  if (GridStepOn("filter")) {
    Ids = SQLiteIds(Db, FilterSql, T.At[gsFilter]);
    if (Check) Out.Filtered = std::move(Ids);
  }

  for (int S = 0; S < 3 && GridStepOn("locate"); ++S) {
    sqlite3_stmt* Sel;
    SqlCheck(sqlite3_prepare_v2(W.Db[S], "SELECT id FROM t WHERE name = ? LIMIT 1", -1, &Sel, nullptr), W.Db[S]);
    Int64 Sum = 0;
    double T0 = Seconds();
    for (const String& Name : W.Names[S]) {
      sqlite3_bind_text16(Sel, 1, Name.c_str(), Integer(Name.size() * 2), SQLITE_STATIC);
      if (sqlite3_step(Sel) == SQLITE_ROW) Sum += sqlite3_column_int(Sel, 0);
      sqlite3_reset(Sel);
    }
    T.At[gsLocate1k + S] = Seconds() - T0;
    sqlite3_finalize(Sel);
    Out.Located[S] = Sum;
  }
  if (GridStepOn("direct")) {
    sqlite3_stmt* Sel;
    SqlCheck(sqlite3_prepare_v2(Db, "SELECT id FROM t WHERE code = ? LIMIT 1", -1, &Sel, nullptr), Db);
    Int64 Sum = 0;
    double T0 = Seconds();
    for (Integer P : W.DirectProbe) {
      const String& Code = W.Rows[size_t(P)].Code;
      sqlite3_bind_text16(Sel, 1, Code.c_str(), Integer(Code.size() * 2), SQLITE_STATIC);
      if (sqlite3_step(Sel) == SQLITE_ROW) Sum += sqlite3_column_int(Sel, 0);
      sqlite3_reset(Sel);
    }
    T.At[gsDirect] = Seconds() - T0;
    sqlite3_finalize(Sel);
    Out.Direct = Sum;
  }

  if (!GridStepOn("group")) return;
  sqlite3_stmt* Q;
  SqlCheck(sqlite3_prepare_v2(Db,
                           "SELECT city, SUM(amount), COUNT(amount), AVG(amount), MIN(amount), MAX(amount) FROM t "
                           "GROUP BY city COLLATE TR",
                           -1, &Q, nullptr),
        Db);
  Out.Groups.clear();
  double T0 = Seconds();
  while (sqlite3_step(Q) == SQLITE_ROW) {
    TGroup G;
    G.City = String(static_cast<const Char*>(sqlite3_column_text16(Q, 0)),
                    size_t(sqlite3_column_bytes16(Q, 0)) / sizeof(Char));
    G.Sum = sqlite3_column_double(Q, 1);
    G.Count = sqlite3_column_int(Q, 2);
    G.Avg = sqlite3_column_double(Q, 3);
    G.Min = sqlite3_column_double(Q, 4);
    G.Max = sqlite3_column_double(Q, 5);
    Out.Groups.push_back(G);
  }
  T.At[gsGroup] = Seconds() - T0;
  sqlite3_finalize(Q);
}

bool Near(Double A, Double B, Double Tolerance) { return std::fabs(A - B) <= Tolerance * std::max(1.0, std::fabs(B)); }

// Both sides' outcomes agree; otherwise what differs first is printed.
bool SameOutcome(const TGridOutcome& O, const TGridOutcome& L, bool Checked) {
  bool Ok = true;
  if (Checked) {
    auto Order = [&](const char* What, const std::vector<Integer>& A, const std::vector<Integer>& B) {
      size_t Same = 0;
      while (Same < A.size() && Same < B.size() && A[Same] == B[Same]) ++Same;
      if (Same == A.size() && A.size() == B.size()) {
        std::printf("%s: the same %zu ids in the same order\n", What, A.size());
        return;
      }
      std::printf("%s DIFFERS at row %zu of %zu / %zu\n", What, Same, A.size(), B.size());
      Ok = false;
    };
    Order("sort by name", O.Sorted, L.Sorted);
    Order("sort by name, case-free", O.SortedNoCase, L.SortedNoCase);
    Order("filter", O.Filtered, L.Filtered);
  }
  for (int S = 0; S < 3; ++S)
    if (O.Located[S] != L.Located[S]) {
      std::printf("indexed Locate at size %d: ids sum %lld / %lld\n", S, (long long)O.Located[S],
                  (long long)L.Located[S]);
      Ok = false;
    }
  if (O.Direct != L.Direct) {
    std::printf("unindexed Locate: ids sum %lld / %lld\n", (long long)O.Direct, (long long)L.Direct);
    Ok = false;
  }
  if (O.Groups.size() != L.Groups.size()) {
    std::printf("groups: %zu / %zu\n", O.Groups.size(), L.Groups.size());
    return false;
  }
  for (size_t G = 0; G < O.Groups.size(); ++G) {
    const TGroup &A = O.Groups[G], &B = L.Groups[G];
    if (A.City != B.City || A.Count != B.Count || !Near(A.Sum, B.Sum, 1e-12) || !Near(A.Avg, B.Avg, 1e-12) ||
        A.Min != B.Min || A.Max != B.Max) {
      std::printf("group %zu differs: '%ls' %d %.2f %.4f %.2f %.2f / '%ls' %d %.2f %.4f %.2f %.2f\n", G,
                  A.City.c_str(), A.Count, A.Sum, A.Avg, A.Min, A.Max, B.City.c_str(), B.Count, B.Sum, B.Avg, B.Min,
                  B.Max);
      return false;
    }
  }
  return Ok;
}

void PrintGridTable(const char* Title, const std::vector<TGridTimes>& Ours, const std::vector<TGridTimes>& Lite,
                    size_t From, size_t To, const TGridWork& W) {
  std::printf("\n%s\n%-28s %10s %10s %8s %14s %14s\n", Title, "step", "table s", "SQLite s", "ratio", "table us/call",
              "SQLite us/call");
  for (Integer S = 0; S < gsStepCount; ++S) {
    std::vector<double> A, B;
    for (size_t R = From; R < To; ++R) {
      A.push_back(Ours[R].At[S]);
      B.push_back(Lite[R].At[S]);
    }
    double O = Median(A), L = Median(B);
    if (O == 0 && L == 0) continue;  // a step not run
    size_t Calls = S == gsLocate1k ? W.Probe1k.size()
                   : S == gsLocate100k ? W.Probe100k.size()
                   : S == gsLocate1M ? W.Probe1M.size()
                   : S == gsDirect ? W.DirectProbe.size()
                                   : 0;
    if (S == gsGroupSort || S == gsGroupRead) {
      std::printf("%-28s %10.3f %10s\n", GridStepNames[S], O, "");
      continue;
    }
    if (Calls) {
      char Name[40];
      if (S == gsDirect) std::snprintf(Name, sizeof Name, "%zu unindexed Locate, %d", Calls, W.Sizes[2]);
      else std::snprintf(Name, sizeof Name, "%zu Locate, %d", Calls, W.Sizes[S - gsLocate1k]);
      std::printf("%-28s %10.3f %10.3f %8.2f %14.3f %14.3f\n", Name, O, L, O / L, O * 1e6 / Calls, L * 1e6 / Calls);
    } else {
      std::printf("%-28s %10.3f %10.3f %8.2f\n", GridStepNames[S], O, L, O / L);
    }
  }
}

// The time of one read of a random place in a block of Bytes, each read waiting for the one
// before (the block's lines chained in one random cycle): what a Locate at a million records
// pays at least once, whatever its search, since the record it lands on is somewhere in as
// much memory. The median of three walks.
double RandomReadMicroseconds(size_t Bytes) {
  struct alignas(64) TLine {
    TLine* Next;
  };
  size_t N = Bytes / sizeof(TLine);
  auto* Block = static_cast<TLine*>(VirtualAlloc(nullptr, N * sizeof(TLine), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  if (!Block) {
    std::printf("no room for the %zu MB block\n", Bytes >> 20);
    return 0;
  }
  std::vector<Cardinal> Order(N);
  for (size_t I = 0; I < N; ++I) Order[I] = Cardinal(I);
  std::mt19937 Rng(1071);
  for (size_t I = N - 1; I > 0; --I) std::swap(Order[I], Order[Rng() % I]);  // one cycle
  for (size_t I = 0; I < N; ++I) Block[Order[I]].Next = &Block[Order[(I + 1) % N]];
  const size_t Steps = 2000000;
  std::vector<double> Times;
  TLine* P = Block;
  for (int R = 0; R < 3; ++R) {
    double T0 = Seconds();
    for (size_t I = 0; I < Steps; ++I) P = P->Next;
    Times.push_back((Seconds() - T0) * 1e6 / double(Steps));
  }
  TLine* volatile Reached = P;  // the walk's end is kept, so the walk is made
  (void)Reached;
  VirtualFree(Block, 0, MEM_RELEASE);
  return Median(Times);
}

// Microseconds per post of the name of a row spread over the table (to a name of its own, and back,
// so the table ends as it was), with the row found by RecNo: what an order costs a post is this in
// a sorted view against the same in the table's order.
double TimeNamePosts(TMemTableKv* D) {
  TField* Name = D->FieldByName(L"Name");
  const Integer Posts = 1000, N = D->GetRecordCount();
  std::vector<String> Old(Posts);
  std::vector<TBookmark> Marks(Posts);
  double T0 = Seconds();
  for (Integer I = 0; I < Posts; ++I) {
    D->SetRecNo(1 + Integer(Int64(I) * 7919 % N));
    Old[size_t(I)] = Name->GetAsString();
    D->Edit();
    Name->SetAsString(L"Zz" + IntToStr(I));
    D->Post();
    Marks[size_t(I)] = D->GetBookmark();
  }
  double T = Seconds() - T0;
  // Back, each record found by its bookmark.
  for (Integer I = Posts; I-- > 0;) {
    D->GotoBookmark(Marks[size_t(I)]);
    D->Edit();
    Name->SetAsString(Old[size_t(I)]);
    D->Post();
  }
  return T / Posts * 1e6;
}

// The private bytes per record of the table that its views add (sorted by the name, filtered to
// about 1,110 rows), against the bytes of an index on the name in SQLite; in fresh memory.
bool MeasureViewMemory(TGridWork& W) {
  TMemTableKv* D = W.Table[2];
  sqlite3* Db = W.Db[2];
  const double Count = W.Count;
  sqlite3_int64 S0 = sqlite3_memory_used();
  Exec(Db, "CREATE INDEX t_name_again ON t(name)");
  double Index = Double(sqlite3_memory_used() - S0) / Count;
  Exec(Db, "DROP INDEX t_name_again");
  // The filter first: memory the sort gave back would serve it.
  const wchar_t* Filter = L"City = 'İzmir' and Amount > 91000";
  double Time;
  std::vector<Integer> Want = SQLiteIds(Db, "SELECT id FROM t WHERE city = 'İzmir' AND amount > 91000", Time);
  Int64 P0 = benchmemory::PrivateBytes();
  D->SetFilter(Filter);
  D->SetFiltered(true);
  double Filtered = Double(benchmemory::PrivateBytes() - P0) / Count;
  std::vector<Integer> Got = GridIds(D, D);
  D->SetFiltered(false);
  D->SetFilter(String());
  D->First();
  Int64 P1 = benchmemory::PrivateBytes();
  D->SetSortOrder(L"Name");
  double Sorted = Double(benchmemory::PrivateBytes() - P1) / Count;
  double SortedPost = TimeNamePosts(D);
  // The rows the posts left, against a sort made afresh.
  std::vector<Integer> Kept = GridIds(D, D);
  D->SetSortOrder(String());
  D->SetSortOrder(L"Name");
  bool PostsSorted = Kept == GridIds(D, D);
  D->SetSortOrder(String());
  double SortedAfter = Double(benchmemory::PrivateBytes() - P1) / Count;
  double PlainPost = TimeNamePosts(D);
  double FilterGoal = 8 + Index * Double(Got.size()) / Count;
  std::printf("\nmemory per record of the table, private bytes in fresh memory (SQLite's index on the name: "
              "%.1f B per record)\n%-34s %8s %10s %8s %8s\n",
              Index, "", "table B", "reference", "ratio", "goal");
  std::printf("%-34s %8.1f %10.1f %8.2f %8.1f\n", "view sorted by the name", Sorted, Index, Sorted / Index, Index);
  std::printf("%-34s %8.1f\n", "  kept after the order is dropped", SortedAfter);
  char Name[64];
  std::snprintf(Name, sizeof Name, "view filtered to %zu rows", Got.size());
  std::printf("%-34s %8.1f %10.1f %8.2f %8.1f\n", Name, Filtered, FilterGoal, Filtered / FilterGoal, FilterGoal);
  std::printf("%-34s %8.2f %10.2f %8.2f %8s %s\n", "post of a name, sorted view (us)", SortedPost, PlainPost,
              SortedPost / PlainPost, "-", PostsSorted ? "rows in order afterwards" : "ROWS OUT OF ORDER");
  if (Got != Want) {
    std::printf("memory: the filtered view's rows differ from SQLite's (%zu / %zu)\n", Got.size(), Want.size());
    return false;
  }
  return true;
}

// Heap allocations of instant reads of rows spread over the table, after one to warm up.
void CountInstantReadAllocations(TMemTableKv* D, Integer Count) {
  IMemTableKv* Grid = D;
  TField* Id = D->FieldByName(L"Id");
  TField* Amount = D->FieldByName(L"Amount");
  Grid->InstantReadEnter(0);
  Grid->InstantReadLeave();
  const Integer Reads = 10000;
  long long Before = MemTableGridBenchAlloc::Count.load();
  for (Integer I = 0; I < Reads; ++I) {
    Grid->InstantReadEnter(Integer(Int64(I) * 7919 % Count));
    Grid->InstantReadLeave();
  }
  long long Plain = MemTableGridBenchAlloc::Count.load() - Before;
  Int64 Sum = 0;
  Before = MemTableGridBenchAlloc::Count.load();
  for (Integer I = 0; I < Reads; ++I) {
    Grid->InstantReadEnter(Integer(Int64(I) * 7919 % Count));
    Sum += Id->GetAsInteger() + Amount->GetAsCurrency().Raw();
    Grid->InstantReadLeave();
  }
  long long WithFields = MemTableGridBenchAlloc::Count.load() - Before;
  std::printf("instant read of %d rows: %lld heap allocations (enter and leave); %lld reading an integer and a "
              "currency field of each%s\n",
              Reads, Plain, WithFields, Sum == 42 ? " " : "");
}

}  // namespace

int main(int argc, char** argv) {
  FrameworkStartup();
  MemTableDataKvStartup();
  TGridWork W;
  W.Count = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 1000000;
  Integer Rounds = argc > 2 ? std::max(2, std::atoi(argv[2])) : 5;
  if (argc > 3) GridStepsAsked = argv[3];
  const Integer Locates = 100000, DirectLocates = 100;
  W.Rows = MakeRows(W.Count);
  Integer(&Sizes)[3] = W.Sizes;
  Sizes[0] = 1000;
  Sizes[1] = std::min(100000, W.Count);
  Sizes[2] = W.Count;
  std::mt19937 Rng(1453);
  std::vector<Integer>* Probes[3] = {&W.Probe1k, &W.Probe100k, &W.Probe1M};
  for (int S = 0; S < 3; ++S) {
    Probes[S]->resize(size_t(Locates));
    for (Integer& P : *Probes[S]) P = Integer(Rng() % unsigned(Sizes[S]));
    for (Integer P : *Probes[S]) {
      W.Names[S].push_back(W.Rows[size_t(P)].Name);
      W.Keys[S].push_back(Variant(W.Rows[size_t(P)].Name));
    }
  }
  W.DirectProbe.resize(size_t(DirectLocates));
  for (Integer& P : W.DirectProbe) P = Integer(Rng() % unsigned(W.Count));
  double T0 = Seconds();
  for (int S = 0; S < 3; ++S) {
    W.Table[S] = MakeTable(W.Rows, Sizes[S]);
    W.Db[S] = OpenSQLite(W.Rows, Sizes[S]);
  }
  std::printf("%d records (and tables of %d and %d for Locate) made in %.1f s; SysLocale %04x; SQLite %s with "
              "a Turkish collation, journal off\n",
              W.Count, Sizes[0], Sizes[1], Seconds() - T0, unsigned(SysLocale.DefaultLCID), sqlite3_libversion());
  std::printf("locate: %d calls per size on the indexed name (SQLite: a prepared SELECT through its index); %d on "
              "the unindexed code (SQLite: SELECT ... LIMIT 1, no index)\n",
              Locates, DirectLocates);
  if (GridStepOn("memory") && !MeasureViewMemory(W)) return 1;
  std::vector<TGridTimes> Ours(static_cast<size_t>(Rounds)), Lite(static_cast<size_t>(Rounds));
  for (Integer Round = 0; Round < Rounds; ++Round) {
    bool First = Round == 0;
    TGridOutcome O, L;
    auto Table = [&] { RunTable(W, Ours[size_t(Round)], O, First); };
    auto Lite1 = [&] { RunSQLite(W, Lite[size_t(Round)], L, First); };
    if (Round % 2 == 0) {
      Table();
      Lite1();
    } else {
      Lite1();
      Table();
    }
    if (!SameOutcome(O, L, First)) return 1;
    if (First)
      std::printf("locate: the same ids found on both sides; group: the same %zu groups, counts, sums, averages, "
                  "minimums and maximums\n",
                  O.Groups.size());
  }
  CountInstantReadAllocations(W.Table[2], W.Count);
  PrintGridTable("round 1 (fresh memory)", Ours, Lite, 0, 1, W);
  char Title[80];
  std::snprintf(Title, sizeof Title, "rounds 2-%d (memory reused, sides in turn first): medians", Rounds);
  PrintGridTable(Title, Ours, Lite, 1, size_t(Rounds), W);
  std::vector<double> Per1k, Per1M;
  for (Integer R = 1; R < Rounds; ++R) {
    Per1k.push_back(Ours[size_t(R)].At[gsLocate1k]);
    Per1M.push_back(Ours[size_t(R)].At[gsLocate1M]);
  }
  if (GridStepOn("locate")) {
    double Call1k = Median(Per1k) * 1e6 / double(Locates), Call1M = Median(Per1M) * 1e6 / double(Locates);
    std::printf("indexed Locate per call at %d against %d records: %.2f times\n", Sizes[2], Sizes[0], Call1M / Call1k);
    // The least a call over the whole table can take: the call at 1,000 plus one read of a
    // random place in about as much memory as the table holds (the storage keeps some 110 bytes
    // per record after a load and a name index; the view's nodes come on top).
    size_t Bytes = size_t(Sizes[2]) * 128;
    double Read = RandomReadMicroseconds(Bytes);
    std::printf("one read of a random place in %zu MB, waiting for the one before: %.3f us; a call at %d that "
                "read memory only once would take at least (%.3f + %.3f) / %.3f = %.2f times the call at %d\n",
                Bytes >> 20, Read, Sizes[2], Call1k, Read, Call1k, (Call1k + Read) / Call1k, Sizes[0]);
  }
  for (int S = 0; S < 3; ++S) {
    delete W.Table[S];
    sqlite3_close(W.Db[S]);
  }
  MemTableDataKvShutdown();
  FrameworkShutdown();
  return 0;
}
