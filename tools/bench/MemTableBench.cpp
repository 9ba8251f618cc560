// One million records through the in-memory table's storage and through SQLite's in-memory
// database, the same work in the same process: load, an index on the name in Turkish order (SQLite
// with a collation of ours registered, its rollback journal off), the two orders checked equal,
// 100,000 lookups through the index, 10,000 records deleted one by one from the middle, 10% deleted
// at random, the table written to memory and read back. One name in a thousand holds punctuation
// or an accented letter. Before the deletions, a records view over the table sorts by the name
// (SQLite: ORDER BY without its index, the two orders checked equal) and takes the filter
// Amount > 500 and Born >= '2020-01-01' (SQLite: the same WHERE on unindexed columns, the same ids
// checked); the view's own memory per record is counted, and refreshes must not grow the pool.
// A table dataset over the same rows walks them with Next reading four fields (SQLite: stepping a
// SELECT of the four columns) and goes to 100,000 bookmarks after a re-sort (SQLite: a prepared
// SELECT ... WHERE rowid = ?), the sums of what both read checked equal. The index is walked as a
// program walks it: each item's record, then each record's id read in place and through its
// variant (GetDataValue), against SQLite's ordered scan of its index; each walk's time is the
// median of five passes.
// QAL_BENCH_NAMES=long: the names are full names and a number, 20 to 30 characters sharing their
// first words (BenchLongName). The goals are printed last, each against its reference.
//
// The first round touches fresh memory; the rounds after it reuse what the first gave back, with
// the two sides taking turns to go first, and their medians are printed. Memory per record is
// counted after load and index on both sides: the process's committed private memory for the storage,
// SQLite's own count for SQLite.
//   memtable_bench [records] [rounds]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "framework/Classes.h"
#include "framework/Forms.h"
#include "framework/SysUtils.h"
#include "framework/WinApi.h"
#include "kvlib/memtable/MemTableDataKv.h"
#include "kvlib/memtable/MemTableKv.h"
#include "sqlite3.h"
#include "tools/bench/BenchMemory.h"
#include "tools/bench/BenchSQLiteTR.h"
#include "tools/bench/MemTableDataSetBench.h"
#include "tests/framework/db/ArrayDataSet.h"

namespace {

using benchmemory::PrivateBytes;
using benchmemory::Seconds;

struct TRow {
  Integer Id;
  String Name;
  Int64 Cents;
  Integer Day;  // days since 1899-12-30
};

std::vector<TRow> MakeRows(Integer Count) {
  std::mt19937 Rng(1071);
  std::vector<TRow> Rows(static_cast<size_t>(Count));
  for (Integer I = 0; I < Count; ++I) {
    TRow& R = Rows[size_t(I)];
    R.Id = I + 1;
    R.Name = benchsqlitetr::BenchName(Rng, I);
    R.Cents = Int64(Rng() % 10000000);
    R.Day = 36526 + Integer(Rng() % 9000);  // 2000-01-01 onwards
  }
  return Rows;
}


void Check(int Rc, sqlite3* Db, int Expected = SQLITE_OK) {
  if (Rc != Expected) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(Db));
    std::exit(2);
  }
}

enum TStepNo {
  stLoad, stIndex, stItems, stItemsRead, stItemsValue, stLookups, stViewSort, stViewFilter, stNext, stBookmarks, stMiddle, stRandom, stStore, stReadBack,
  stCount
};
const char* const StepNames[stCount] = {"load", "index on the name", "index walk (Items)", "walk reading ids",
                                        "walk, ids by GetDataValue", "100,000 lookups", "view sort by name",
                                        "view filter", "dataset Next, 4 fields", "100,000 GotoBookmark",
                                        "delete 10,000 (middle)", "delete 10% (random)", "store", "read back"};
const wchar_t* const ViewFilter = L"Amount > 500 and Born >= '2020-01-01'";
const Integer FilterDay = 43831;  // 2020-01-01

struct TTimes {
  double At[stCount] = {};
  bool Estimated[stCount] = {};
  double WalkFloor = 0;  // each record's first bytes read once in the index's order, the storage's
};

struct TWork {
  std::vector<TRow> Rows;
  std::vector<Integer> Probe;   // rows looked up
  Integer MiddleAt = 0;         // the position deleted from, 10,000 times
  std::vector<Integer> Gone;    // ids deleted at random, ascending
};

struct TOutcome {
  Integer Found = 0;
  Integer Left = 0;
  Int64 Stored = 0;
  Int64 Memory = 0;  // bytes taken by the loaded and indexed table
  std::vector<String> Order;  // the names in index order
  Integer Scanned = 0;  // values read back
  std::vector<Integer> Sorted;    // ids in the view's name order
  std::vector<Integer> Filtered;  // ids the filter kept
  Int64 ViewMemory = 0;   // bytes the flat view took
  Int64 PoolGrowth = -1;  // bytes the pool grew by over repeated refreshes
  double RefreshSeconds = 0;  // one refresh of the plain view
  Int64 Walked = 0;      // a sum over the four values of every row read by the walk
  Int64 Bookmarked = 0;  // a sum of the ids the bookmarks found
  UInt64 Walk = 0;       // the ids in the order the index walk met them
  Int64 WalkGrowth = 0;  // private bytes the walk added (held after it)
  double FirstDelete = 0;  // the first delete after the walk, seconds
};

UInt64 WalkHash(UInt64 H, Int64 Id) { return (H ^ UInt64(Id)) * 1099511628211ull; }
const UInt64 WalkSeed = 1469598103934665603ull;

// A dataset of the table's fields, for the filter parser.
TArrayDataSet* MakeFieldsDataSet() {
  auto* DS = new TArrayDataSet(nullptr);
  DS->GetFieldDefs()->Add(L"Id", ftInteger);
  DS->GetFieldDefs()->Add(L"Name", ftWideString, benchsqlitetr::BenchNameSize());
  DS->GetFieldDefs()->Add(L"Amount", ftCurrency);
  DS->GetFieldDefs()->Add(L"Born", ftDate);
  for (TFieldDef* D : DS->GetFieldDefList()) D->CreateField(DS);
  DS->Open();
  return DS;
}

std::vector<Integer> ViewIds(TRecordsViewKv* V) {
  std::vector<Integer> R;
  R.reserve(size_t(V->Count()));
  for (Integer I = 0; I < V->Count(); ++I) R.push_back(V->Rec(I)->GetValueRef(0).Int);
  return R;
}

// The view steps: memory of a plain flat view, the sort by name, the filter.
void RunView(TMemTableDataKv* Data, TOutcome& Out, TTimes& T, bool Check) {
  Int64 Before = PrivateBytes();
  auto* V = new TRecordsViewKv(nullptr);
  V->SetMemTableData(Data);
  Out.ViewMemory = PrivateBytes() - Before;
  Int64 Pool = MemTablePoolBytesKv();
  double T0 = Seconds();
  for (int I = 0; I < 3; ++I) V->RefreshFilteredRecsList(false);
  Out.RefreshSeconds = (Seconds() - T0) / 3;
  Out.PoolGrowth = MemTablePoolBytesKv() - Pool;
  T0 = Seconds();
  V->SetSortOrder(L"Name");
  T.At[stViewSort] = Seconds() - T0;
  if (Check) Out.Sorted = ViewIds(V);
  delete V;
  TArrayDataSet* DS = MakeFieldsDataSet();
  TDataSetExprParserKv Filter(DS, dsptFilterKv);
  Filter.ParseExpression(ViewFilter);
  // The table's one view takes a filter: the view refreshed with it.
  V = new TRecordsViewKv(DS);
  V->SetMemTableData(Data);
  V->SetOnFilterRecord([&Filter](TMemoryRecordKv* Rec, TMemRecViewKv*) { return Filter.IsCurRecordInFilter(Rec); });
  T0 = Seconds();
  V->RefreshFilteredRecsList(true);
  T.At[stViewFilter] = Seconds() - T0;
  if (Check) Out.Filtered = ViewIds(V);
  delete V;
  delete DS;
}

// The rows into the storage's list, as loaded records.
void FillRows(const std::vector<TRow>& Rows, TRecordsListKv* L) {
  for (const TRow& R : Rows) {
    TMemoryRecordKv* Rec = L->NewRecord();
    Rec->SetDataValue(0, dvvValueKv, Variant(R.Id));
    Rec->SetDataValue(1, dvvValueKv, Variant(R.Name));
    Rec->SetDataValue(2, dvvValueKv, Variant(Currency::FromRaw(R.Cents * 100)));
    Rec->SetDataValue(3, dvvValueKv, Variant(TDateTime(Double(R.Day))));
    L->FetchRecord(Rec);
  }
}

// The dataset's steps, over a table dataset of its own holding the same rows: a walk with Next
// reading the four fields, controls disabled; then 100,000 bookmarks of random records, taken in
// storage order and gone to after the view was sorted by the name (every row hint stale).
void RunDataSet(const TWork& W, TOutcome& Out, TTimes& T) {
  TMemTableKv D(nullptr);
  D.SetName(L"Bench");
  D.GetFieldDefs()->Add(L"Id", ftInteger);
  D.GetFieldDefs()->Add(L"Name", ftWideString, benchsqlitetr::BenchNameSize());
  D.GetFieldDefs()->Add(L"Amount", ftCurrency);
  D.GetFieldDefs()->Add(L"Born", ftDate);
  D.CreateDataSet();
  TRecordsViewKv* V = D.GetRecordsView();
  TRecordsListKv* L = D.GetMemTableData()->GetRecordsList();
  // Filled through the storage, the view made once at the end.
  V->InstantDisableFilter();
  FillRows(W.Rows, L);
  V->InstantEnableFilter();
  V->RefreshFilteredRecsList(true);
  D.Resync({});
  TField* Id = D.FieldByName(L"Id");
  TField* Name = D.FieldByName(L"Name");
  TField* Amount = D.FieldByName(L"Amount");
  TField* Born = D.FieldByName(L"Born");
  D.DisableControls();
  double T0 = Seconds();
  Int64 Sum = 0;
  for (D.First(); !D.Eof(); D.Next())
    Sum += Id->GetAsInteger() + Int64(Name->GetAsString().size()) + std::llround(Amount->GetAsFloat() * 100) +
           Int64(Born->GetAsDateTime().Val);
  T.At[stNext] = Seconds() - T0;
  Out.Walked = Sum;
  std::vector<TBookmark> Marks;
  Marks.reserve(W.Probe.size());
  for (Integer P : W.Probe) Marks.push_back(D.RecToBookmark(L->GetRec(P)));
  V->SetSortOrder(L"Name");
  D.Resync({});
  T0 = Seconds();
  Sum = 0;
  for (const TBookmark& B : Marks) {
    D.GotoBookmark(B);
    Sum += Id->GetAsInteger();
  }
  T.At[stBookmarks] = Seconds() - T0;
  Out.Bookmarked = Sum;
  D.EnableControls();
}

const Integer MiddleDeletes = 10000;
// A step that would take longer than this is stopped and its time estimated from the part done.
const double StepBudget = 15;
// A walk takes some 40 ms, which the virtual machine moves by a third from pass to pass on both
// sides: each walk is timed over this many passes, the median taken.
const int WalkPasses = 5;

// The median time of WalkPasses passes of Pass.
template <class TPass> double MedianPass(TPass&& Pass) {
  std::vector<double> Times;
  for (int K = 0; K < WalkPasses; ++K) {
    double T0 = Seconds();
    Pass();
    Times.push_back(Seconds() - T0);
  }
  std::sort(Times.begin(), Times.end());
  return Times[Times.size() / 2];
}

TOutcome RunStorage(const TWork& W, TTimes& T, bool CheckOrder) {
  TOutcome Out;
  Int64 MemBefore = PrivateBytes();
  auto* Data = new TMemTableDataKv(nullptr);
  TMTDataStructKv* S = Data->GetDataStruct();
  S->BuildDataFieldForDef(L"Id", ftInteger, 0, 0);
  S->BuildDataFieldForDef(L"Name", ftWideString, benchsqlitetr::BenchNameSize(), 0);
  S->BuildDataFieldForDef(L"Amount", ftCurrency, 0, 0);
  S->BuildDataFieldForDef(L"Born", ftDate, 0, 0);
  TRecordsListKv* L = Data->GetRecordsList();
  double T0 = Seconds();
  FillRows(W.Rows, L);
  T.At[stLoad] = Seconds() - T0;
  T0 = Seconds();
  TMTIndexKv* Index = L->GetIndexes()->Add();
  Index->SetFields(L"Name");
  Index->SetActive(true);
  T.At[stIndex] = Seconds() - T0;
  Out.Memory = PrivateBytes() - MemBefore;
  // Every entry as a program walks an index: its item, the record at the item's position (kept,
  // for the order's check after the clock stops).
  std::vector<TMemoryRecordKv*> Walked(size_t(Index->GetCount()));
  Int64 WalkFrom = PrivateBytes();
  T.At[stItems] = MedianPass([&] {
    for (Integer I = 0; I < Index->GetCount(); ++I) Walked[size_t(I)] = L->GetRec(Index->GetItems(I)->RecIndex);
  });
  Out.WalkGrowth = PrivateBytes() - WalkFrom;
  Out.Walk = WalkSeed;
  for (TMemoryRecordKv* Rec : Walked) Out.Walk = WalkHash(Out.Walk, Rec->GetValueRef(0).Int);
  // The same walk reading each record's id, as SQLite's scan hands out the ids.
  UInt64 Read = WalkSeed;
  T.At[stItemsRead] = MedianPass([&] {
    Read = WalkSeed;
    for (Integer I = 0; I < Index->GetCount(); ++I)
      Read = WalkHash(Read, L->GetRec(Index->GetItems(I)->RecIndex)->GetValueRef(0).Int);
  });
  if (Read != Out.Walk) Out.Walk = 0;  // the two walks disagree: the order check fails
  // Again through the record's variant, as a program that knows no in-place reads writes it.
  T.At[stItemsValue] = MedianPass([&] {
    Read = WalkSeed;
    for (Integer I = 0; I < Index->GetCount(); ++I)
      Read = WalkHash(Read, L->GetRec(Index->GetItems(I)->RecIndex)->GetDataValue(0, dvvValueKv).AsInteger());
  });
  if (Read != Out.Walk) Out.Walk = 0;
  // What no walk in the index's order can beat: each record's first bytes read once in that order,
  // the records ahead asked for as the walk asks for them (SQLite's scan reads the ids from its
  // index's own pages, in order).
  Int64 Heads = 0;
  T.WalkFloor = MedianPass([&] {
    const size_t N = Walked.size();
    for (size_t I = 0; I < N; ++I) {
      if (I + 16 < N) __builtin_prefetch(Walked[I + 16]);
      Integer Head;
      std::memcpy(&Head, Walked[I], sizeof Head);
      Heads += Head;
    }
  });
  if (Heads == 0x7FFFFFFFFFFFFFFF) std::printf(" ");  // (the reads kept)
  if (CheckOrder) {
    Out.Order.reserve(size_t(Index->GetCount()));
    for (Integer I = 0; I < Index->GetCount(); ++I) Out.Order.push_back(Index->GetKeyValue(I).AsString());
  }
  T0 = Seconds();
  for (Integer P : W.Probe) {
    Integer At;
    if (Index->FindRecordIndexByKey(Variant(W.Rows[size_t(P)].Name), At)) ++Out.Found;
  }
  T.At[stLookups] = Seconds() - T0;
  RunView(Data, Out, T, CheckOrder);
  RunDataSet(W, Out, T);
  T0 = Seconds();
  Integer Done = 0;
  for (; Done < MiddleDeletes; ++Done) {
    L->DeleteRecord(W.MiddleAt);
    if (Done == 0) Out.FirstDelete = Seconds() - T0;
    if ((Done & 63) == 63 && Seconds() - T0 > StepBudget) break;
  }
  T.At[stMiddle] = Seconds() - T0;
  if (Done < MiddleDeletes) {
    // The rest of the deletions, at the cost of those made, so the table goes on as the other's.
    T.At[stMiddle] *= Double(MiddleDeletes) / (Done + 1);
    T.Estimated[stMiddle] = true;
    std::vector<TRecordsRangeKv> Rest{{W.MiddleAt, W.MiddleAt + MiddleDeletes - Done - 2}};
    L->DeleteRecords(Rest);
  }
  // The ids deleted at random, as positions now: the records stay in id order.
  std::vector<TRecordsRangeKv> Ranges;
  Integer MiddleFirst = W.MiddleAt + 1;  // the first id the middle deletions took
  for (Integer Id : W.Gone) {
    Integer At = Id - 1 - (Id > MiddleFirst ? MiddleDeletes : 0);
    if (!Ranges.empty() && Ranges.back().HighIndex == At - 1) Ranges.back().HighIndex = At;
    else Ranges.push_back({At, At});
  }
  // The ranges are positions before any of them goes, as the list takes them.
  T0 = Seconds();
  L->DeleteRecords(Ranges);
  T.At[stRandom] = Seconds() - T0;
  Data->SetStoreStructInStream(true);
  Data->SetStoreRecordsInStream(true);
  TMemoryStream Stored;
  T0 = Seconds();
  Stored.WriteComponent(Data);
  T.At[stStore] = Seconds() - T0;
  auto* Back = new TMemTableDataKv(nullptr);
  T0 = Seconds();
  Stored.SetPosition(0);
  Stored.ReadComponent(Back);
  T.At[stReadBack] = Seconds() - T0;
  Out.Left = Back->GetRecordsList()->GetCount();
  Out.Scanned = Out.Left * Back->GetDataStruct()->GetCount();
  Out.Stored = Stored.GetSize();
  delete Back;
  delete Data;
  return Out;
}

TOutcome RunSQLite(const TWork& W, TTimes& T, bool CheckOrder) {
  TOutcome Out;
  sqlite3_int64 MemBefore = sqlite3_memory_used();
  sqlite3* Db;
  Check(sqlite3_open(":memory:", &Db), Db);
  Check(sqlite3_create_collation_v2(Db, "TR", SQLITE_UTF8, nullptr, benchsqlitetr::CollateTR, nullptr), Db);
  Check(sqlite3_exec(Db, "PRAGMA journal_mode=OFF", nullptr, nullptr, nullptr), Db);
  Check(sqlite3_exec(Db, "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT COLLATE TR, amount NUMERIC, born INTEGER)",
                     nullptr, nullptr, nullptr),
        Db);
  sqlite3_stmt* Ins;
  Check(sqlite3_prepare_v2(Db, "INSERT INTO t VALUES(?, ?, ?, ?)", -1, &Ins, nullptr), Db);
  double T0 = Seconds();
  Check(sqlite3_exec(Db, "BEGIN", nullptr, nullptr, nullptr), Db);
  for (const TRow& R : W.Rows) {
    sqlite3_bind_int(Ins, 1, R.Id);
    sqlite3_bind_text16(Ins, 2, R.Name.c_str(), Integer(R.Name.size() * 2), SQLITE_STATIC);
    sqlite3_bind_double(Ins, 3, Double(R.Cents) / 100);
    sqlite3_bind_int(Ins, 4, R.Day);
    Check(sqlite3_step(Ins), Db, SQLITE_DONE);
    sqlite3_reset(Ins);
  }
  Check(sqlite3_exec(Db, "COMMIT", nullptr, nullptr, nullptr), Db);
  T.At[stLoad] = Seconds() - T0;
  sqlite3_finalize(Ins);
  T0 = Seconds();
  Check(sqlite3_exec(Db, "CREATE INDEX t_name ON t(name)", nullptr, nullptr, nullptr), Db);
  T.At[stIndex] = Seconds() - T0;
  Out.Memory = sqlite3_memory_used() - MemBefore;
  // The ordered scan of the index, equal names by id as the table's index keeps them.
  sqlite3_stmt* Ordered;
  Check(sqlite3_prepare_v2(Db, "SELECT id FROM t INDEXED BY t_name ORDER BY name, id", -1, &Ordered, nullptr), Db);
  T.At[stItems] = MedianPass([&] {
    Out.Walk = WalkSeed;
    while (sqlite3_step(Ordered) == SQLITE_ROW) Out.Walk = WalkHash(Out.Walk, sqlite3_column_int(Ordered, 0));
    sqlite3_reset(Ordered);
  });
  // The scan reads the ids: every walk is set beside it.
  T.At[stItemsRead] = T.At[stItemsValue] = T.At[stItems];
  sqlite3_finalize(Ordered);
  if (CheckOrder) {
    sqlite3_stmt* Ord;
    Check(sqlite3_prepare_v2(Db, "SELECT name FROM t ORDER BY name", -1, &Ord, nullptr), Db);
    while (sqlite3_step(Ord) == SQLITE_ROW)
      Out.Order.push_back(String(static_cast<const Char*>(sqlite3_column_text16(Ord, 0)),
                                 size_t(sqlite3_column_bytes16(Ord, 0)) / sizeof(Char)));
    sqlite3_finalize(Ord);
  }
  sqlite3_stmt* Sel;
  Check(sqlite3_prepare_v2(Db, "SELECT id FROM t WHERE name = ?", -1, &Sel, nullptr), Db);
  T0 = Seconds();
  for (Integer P : W.Probe) {
    const String& Name = W.Rows[size_t(P)].Name;
    sqlite3_bind_text16(Sel, 1, Name.c_str(), Integer(Name.size() * 2), SQLITE_STATIC);
    if (sqlite3_step(Sel) == SQLITE_ROW) ++Out.Found;
    sqlite3_reset(Sel);
  }
  T.At[stLookups] = Seconds() - T0;
  sqlite3_finalize(Sel);
  // The view's steps: a sort without the index, and a filter on unindexed columns.
  auto Ids = [&](const char* Sql, TStepNo Step, std::vector<Integer>* Keep) {
    sqlite3_stmt* Q;
    Check(sqlite3_prepare_v2(Db, Sql, -1, &Q, nullptr), Db);
    double Start = Seconds();
    std::vector<Integer> R;
    while (sqlite3_step(Q) == SQLITE_ROW) R.push_back(sqlite3_column_int(Q, 0));
    T.At[Step] = Seconds() - Start;
    sqlite3_finalize(Q);
    if (Keep) *Keep = std::move(R);
  };
  Ids("SELECT id FROM t NOT INDEXED ORDER BY name COLLATE TR", stViewSort, CheckOrder ? &Out.Sorted : nullptr);
  char Where[120];
  std::snprintf(Where, sizeof Where, "SELECT id FROM t WHERE amount > 500 AND born >= %d", FilterDay);
  Ids(Where, stViewFilter, CheckOrder ? &Out.Filtered : nullptr);
  // The dataset's steps: every row's four columns stepped through, then 100,000 rows by rowid.
  sqlite3_stmt* All;
  Check(sqlite3_prepare_v2(Db, "SELECT id, name, amount, born FROM t", -1, &All, nullptr), Db);
  T0 = Seconds();
  Int64 Walked = 0;
  while (sqlite3_step(All) == SQLITE_ROW)
    Walked += sqlite3_column_int(All, 0) + sqlite3_column_bytes16(All, 1) / 2 +
              std::llround(sqlite3_column_double(All, 2) * 100) + sqlite3_column_int(All, 3);
  T.At[stNext] = Seconds() - T0;
  sqlite3_finalize(All);
  Out.Walked = Walked;
  sqlite3_stmt* ById;
  Check(sqlite3_prepare_v2(Db, "SELECT id, name, amount, born FROM t WHERE rowid = ?", -1, &ById, nullptr), Db);
  T0 = Seconds();
  Int64 Found = 0;
  for (Integer P : W.Probe) {
    sqlite3_bind_int(ById, 1, P + 1);
    if (sqlite3_step(ById) == SQLITE_ROW) Found += sqlite3_column_int(ById, 0);
    sqlite3_reset(ById);
  }
  T.At[stBookmarks] = Seconds() - T0;
  sqlite3_finalize(ById);
  Out.Bookmarked = Found;
  sqlite3_stmt* Del;
  Check(sqlite3_prepare_v2(Db, "DELETE FROM t WHERE id = ?", -1, &Del, nullptr), Db);
  // The same records as the storage deletes from its middle, one statement each.
  T0 = Seconds();
  Check(sqlite3_exec(Db, "BEGIN", nullptr, nullptr, nullptr), Db);
  for (Integer I = 0; I < MiddleDeletes; ++I) {
    sqlite3_bind_int(Del, 1, W.MiddleAt + 1 + I);
    Check(sqlite3_step(Del), Db, SQLITE_DONE);
    sqlite3_reset(Del);
  }
  Check(sqlite3_exec(Db, "COMMIT", nullptr, nullptr, nullptr), Db);
  T.At[stMiddle] = Seconds() - T0;
  T0 = Seconds();
  Check(sqlite3_exec(Db, "BEGIN", nullptr, nullptr, nullptr), Db);
  for (Integer Id : W.Gone) {
    sqlite3_bind_int(Del, 1, Id);
    Check(sqlite3_step(Del), Db, SQLITE_DONE);
    sqlite3_reset(Del);
  }
  Check(sqlite3_exec(Db, "COMMIT", nullptr, nullptr, nullptr), Db);
  T.At[stRandom] = Seconds() - T0;
  sqlite3_finalize(Del);
  // Stored: the database's image serialised into memory. Read back: a database of its own made
  // from a copy of that image, and every value of every row read once, as the storage decodes
  // every value it reads.
  sqlite3_int64 Size = 0;
  T0 = Seconds();
  unsigned char* Image = sqlite3_serialize(Db, "main", &Size, 0);
  T.At[stStore] = Seconds() - T0;
  sqlite3* Db2;
  Check(sqlite3_open(":memory:", &Db2), Db2);
  Check(sqlite3_create_collation_v2(Db2, "TR", SQLITE_UTF8, nullptr, benchsqlitetr::CollateTR, nullptr), Db2);
  T0 = Seconds();
  auto* Copy = static_cast<unsigned char*>(sqlite3_malloc64(sqlite3_uint64(Size)));
  std::memcpy(Copy, Image, size_t(Size));
  Check(sqlite3_deserialize(Db2, "main", Copy, Size, Size, SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE),
        Db2);
  sqlite3_stmt* Scan;
  Check(sqlite3_prepare_v2(Db2, "SELECT id, name, amount, born FROM t", -1, &Scan, nullptr), Db2);
  Int64 Sum = 0;
  while (sqlite3_step(Scan) == SQLITE_ROW) {
    ++Out.Left;
    Sum += sqlite3_column_int(Scan, 0) + sqlite3_column_bytes16(Scan, 1) + sqlite3_column_int64(Scan, 3) +
           Int64(sqlite3_column_double(Scan, 2));
    Out.Scanned += 4;
  }
  sqlite3_finalize(Scan);
  T.At[stReadBack] = Seconds() - T0;
  if (Sum == 42) std::printf(" ");  // the values read are used
  Out.Stored = Size;
  sqlite3_free(Image);
  sqlite3_close(Db2);
  sqlite3_close(Db);
  return Out;
}

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  size_t N = V.size();
  return N % 2 ? V[N / 2] : (V[N / 2 - 1] + V[N / 2]) / 2;
}

void PrintTable(const char* Title, const TTimes* Ours, const TTimes* Lite, size_t Rounds) {
  std::printf("\n%s\n%-24s %10s %10s %8s\n", Title, "step", "storage s", "SQLite s", "ratio");
  double SumOurs = 0, SumLite = 0;
  for (Integer S = 0; S < stCount; ++S) {
    std::vector<double> A, B;
    bool Estimated = false;
    for (size_t R = 0; R < Rounds; ++R) {
      A.push_back(Ours[R].At[S]);
      B.push_back(Lite[R].At[S]);
      Estimated = Estimated || Ours[R].Estimated[S];
    }
    double O = Median(A), L = Median(B);
    SumOurs += O;
    SumLite += L;
    std::printf("%-24s %9.3f%s %10.3f %8.2f\n", StepNames[S], O, Estimated ? "~" : " ", L, O / L);
  }
  std::printf("%-24s %9.3f  %10.3f %8.2f\n", "all steps", SumOurs, SumLite, SumOurs / SumLite);
}

}  // namespace

int main(int argc, char** argv) {
  FrameworkStartup();
  MemTableDataKvStartup();
  Integer Count = argc > 1 ? std::atoi(argv[1]) : 1000000;
  Integer Rounds = argc > 2 ? std::max(2, std::atoi(argv[2])) : 5;
  // QAL_BENCH_PARTS: storage, dataset or both (the default); QAL_DATASET_STEPS: some of the
  // dataset part's steps (file, filter, delete, edit, index, master, tree, indexed; Append/Post
  // always runs).
  const char* Parts = std::getenv("QAL_BENCH_PARTS");
  auto Part = [Parts](const char* Name) { return !Parts || !*Parts || std::strstr(Parts, Name); };
  if (!Part("storage")) {
    int Rc = RunMemTableDataSetBench(Count, Rounds, std::getenv("QAL_DATASET_STEPS"));
    MemTableDataKvShutdown();
    FrameworkShutdown();
    return Rc;
  }
  const Integer Lookups = 100000;
  TWork W;
  W.Rows = MakeRows(Count);
  std::mt19937 Rng(1453);
  W.Probe.resize(size_t(Lookups));
  for (Integer& P : W.Probe) P = Integer(Rng() % unsigned(Count));
  W.MiddleAt = Count / 2;
  // 10% of the ids left after the middle deletions, at random.
  std::vector<Integer> Ids;
  for (Integer Id = 1; Id <= Count; ++Id)
    if (Id <= W.MiddleAt || Id > W.MiddleAt + MiddleDeletes) Ids.push_back(Id);
  std::shuffle(Ids.begin(), Ids.end(), Rng);
  Ids.resize(size_t(Count / 10));
  std::sort(Ids.begin(), Ids.end());
  W.Gone = Ids;

  std::printf("%d records, %s; SysLocale %04x; SQLite %s with a Turkish collation, journal off\n", Count,
              benchsqlitetr::BenchLongNames() ? "names of 20-30 characters sharing their first words"
                                              : "names of 6-10 letters, one in a thousand with punctuation or an accent",
              unsigned(SysLocale.DefaultLCID), sqlite3_libversion());
  double NameChars = 0;
  for (const TRow& R : W.Rows) NameChars += Double(R.Name.size());
  NameChars /= Count;
  std::vector<TTimes> Ours(static_cast<size_t>(Rounds)), Lite(static_cast<size_t>(Rounds));
  for (Integer Round = 0; Round < Rounds; ++Round) {
    bool First = Round == 0;
    TOutcome O, L;
    // Round 1: the storage first, both on fresh memory. Then the sides take turns to go first.
    if (Round % 2 == 0) {
      O = RunStorage(W, Ours[size_t(Round)], First);
      L = RunSQLite(W, Lite[size_t(Round)], First);
    } else {
      L = RunSQLite(W, Lite[size_t(Round)], First);
      O = RunStorage(W, Ours[size_t(Round)], First);
    }
    if (O.Walked != L.Walked || O.Bookmarked != L.Bookmarked) {
      std::printf("the dataset steps disagree: walk sums %lld / %lld, bookmarked ids %lld / %lld\n",
                  (long long)O.Walked, (long long)L.Walked, (long long)O.Bookmarked, (long long)L.Bookmarked);
      return 1;
    }
    if (O.Walk != L.Walk) {
      std::printf("the index walk met the records in another order than SQLite's scan of its index\n");
      return 1;
    }
    if (O.Found != L.Found || O.Left != L.Left || O.Scanned != L.Scanned) {
      std::printf("the two sides disagree: found %d / %d, left %d / %d, values read back %d / %d\n", O.Found,
                  L.Found, O.Left, L.Left, O.Scanned, L.Scanned);
      return 1;
    }
    if (First) {
      std::printf("found %d / %d; left %d; stored %lld bytes (SQLite image %lld)\n", O.Found, Lookups, O.Left,
                  (long long)O.Stored, (long long)L.Stored);
      size_t Same = 0;
      while (Same < O.Order.size() && Same < L.Order.size() && O.Order[Same] == L.Order[Same]) ++Same;
      if (Same == O.Order.size() && O.Order.size() == L.Order.size()) {
        std::printf("name order: the same %zu names on both sides\n", Same);
      } else {
        std::printf("name order differs at row %zu of %zu / %zu\n", Same, O.Order.size(), L.Order.size());
        if (Same < O.Order.size() && Same < L.Order.size())
          std::printf("  storage '%ls', SQLite '%ls'\n", O.Order[Same].c_str(), L.Order[Same].c_str());
      }
      std::printf("index walk: the same order as SQLite's scan of its index; private memory it added %.1f bytes per "
                  "record; the first delete after it %.0f us\n",
                  Double(O.WalkGrowth) / Count, O.FirstDelete * 1e6);
      std::printf("view sort by name: %s (%zu rows); filter %ls: %s (%zu / %zu ids)\n",
                  O.Sorted == L.Sorted ? "the same order as SQLite" : "ORDER DIFFERS FROM SQLITE", O.Sorted.size(),
                  ViewFilter, O.Filtered == L.Filtered ? "the same ids" : "IDS DIFFER", O.Filtered.size(),
                  L.Filtered.size());
      std::printf("records view (flat, no calculated fields): %.0f bytes per record beside the storage's %.0f; "
                  "pool growth over 3 refreshes: %lld bytes; a refresh without filter %.3f s\n",
                  Double(O.ViewMemory) / Count, Double(O.Memory) / Count, (long long)O.PoolGrowth, O.RefreshSeconds);
      if (O.Sorted != L.Sorted || O.Filtered != L.Filtered) return 1;
      double ValueBytes = 4 + 2 * NameChars + 8 + 8;
      std::printf("memory per record after load and index: storage %.0f bytes, SQLite %.0f bytes (values: %.0f)\n",
                  Double(O.Memory) / Count, Double(L.Memory) / Count, ValueBytes);
    }
  }
  PrintTable("round 1 (fresh memory: first touch)", Ours.data(), Lite.data(), 1);
  char Title[80];
  std::snprintf(Title, sizeof Title, "rounds 2-%d (memory reused, sides in turn first): medians", Rounds);
  PrintTable(Title, Ours.data() + 1, Lite.data() + 1, size_t(Rounds - 1));
  std::printf("(~ estimated from the part done within %.0f s)\n", StepBudget);
  // The goals, each against its reference: the index against the table's own sort of the same
  // field, the walk reading ids through the variant against SQLite's ordered scan.
  auto Goal = [&](const char* What, TStepNo Step, const std::vector<TTimes>& Ref, TStepNo RefStep, double Limit) {
    std::vector<double> A, B;
    for (Integer R = 1; R < Rounds; ++R) {
      A.push_back(Ours[size_t(R)].At[Step]);
      B.push_back(Ref[size_t(R)].At[RefStep]);
    }
    double R1 = Ours[0].At[Step] / Ref[0].At[RefStep], Later = Median(A) / Median(B);
    std::printf("goal: %-46s round 1 %7.3f / %7.3f s = %5.2f, later %7.3f / %7.3f s = %5.2f (goal <= %.2f)%s\n", What,
                Ours[0].At[Step], Ref[0].At[RefStep], R1, Median(A), Median(B), Later, Limit,
                R1 > Limit || Later > Limit ? " MISSED" : "");
  };
  std::printf("\n");
  Goal("index on the name / view sort by name", stIndex, Ours, stViewSort, 1.2);
  Goal("walk, ids by GetDataValue / SQLite's scan", stItemsValue, Lite, stItemsValue, 1.0);
  {
    std::vector<double> F;
    for (Integer R = 1; R < Rounds; ++R) F.push_back(Ours[size_t(R)].WalkFloor);
    std::printf("floor: %-45s round 1 %7.3f s, later %7.3f s (the walk's records read once in its order)\n",
                "walk", Ours[0].WalkFloor, Median(F));
  }
  if (Part("dataset")) {
    std::printf("\n");
    if (int Rc = RunMemTableDataSetBench(Count, Rounds, std::getenv("QAL_DATASET_STEPS"))) return Rc;
  }
  MemTableDataKvShutdown();
  FrameworkShutdown();
  return 0;
}
