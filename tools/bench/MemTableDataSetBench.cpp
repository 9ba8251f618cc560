// The in-memory table used as a program uses it, through its dataset API, against SQLite's
// in-memory database (journal off, the table's Turkish collation registered) in its default
// encoding (UTF-8) and, as a second reference (SQLite-16), keeping UTF-16; both given the texts as
// UTF-16 (sqlite3_bind_text16), as the program holds them. One
// million records of Id, Name (6-10 Turkish letters), City (one of Turkey's 81 provinces), Amount
// and Born, under a Turkish user. Each step checks that both sides ended with the same result:
//  - Append/Post of every record, controls disabled (SQLite: a prepared INSERT in one transaction),
//    also as the process's processor time, steadier than the clock on a busy machine, that of the
//    appending thread (the pool's helper thread makes new pages present meanwhile), and the pages
//    each side touched for the first time (their cost moves with the machine's load: SQLite's heap
//    gives its memory back when the database closes, so it touches fresh pages in every round);
//  - SaveToFile, LoadFromFile of that file into an open table, LoadFromStream of the same bytes
//    from memory, each into memory in the same state (both fresh in round 1) (SQLite: its backup
//    of the database into a file and of the file into a new in-memory database), and the storage
//    filled directly, for the dataset's own reference;
//  - Filter "City = 'İzmir' and Amount > 500" and the rows read (SQLite: the same WHERE);
//  - 1,000 Deletes at the middle (SQLite: DELETE by id);
//  - 10,000 Edit/Posts of Amount and City, every tenth of Name too, row after row, in five passes
//    timed as their mean (SQLite: UPDATE by id, the same passes; QAL_BENCH_EDITS=<n> makes more,
//    for a profile);
//  - an index on City (81 values) and one on Name (SQLite: CREATE INDEX);
//  - master-detail over a table of the 81 provinces, every detail row read for each master row
//    (SQLite: a SELECT through its city index per province);
//  - the record tree built over a million records, each under a random earlier one (SQLite: an
//    index on the parent and the recursive query of the tree in depth-first order);
//  - with an index on Name kept (on both sides; no other index): 1,000 Deletes from the middle row
//    (SQLite: DELETE by id) and 10,000 Edit/Posts at random rows of Amount + 1,000 and City, every
//    tenth of Name too (SQLite: UPDATE by id), each checked for the same records and the same
//    index order.
// Memory per record after each way of loading: the bytes in use of the table's pool, the
// process's private memory (round 1, fresh memory), against sqlite3_memory_used. Last, the goal of
// Append/Post against SQLite's INSERTs. QAL_BENCH_NAMES=long: names of 20 to 30 characters.
#include "tools/bench/MemTableDataSetBench.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "framework/Classes.h"
#include "framework/DB.h"
#include "framework/SysUtils.h"
#include "framework/WinApi.h"
#include "framework/db/DataLink.h"
#include "kvlib/memtable/MemTableDataKv.h"
#include "kvlib/memtable/MemTableKv.h"
#include "sqlite3.h"
#include "tools/bench/BenchMemory.h"
#include "tools/bench/BenchSQLiteTR.h"

// Named: the program's other part, in the same unity batch, has its own rows and steps.
namespace memtabledatasetbench {

using benchmemory::CpuSeconds;
using benchmemory::PrivateBytes;
using benchmemory::ResidentBytes;
using benchmemory::Seconds;
using benchmemory::ThreadCpuSeconds;
using benchsqlitetr::Provinces;

struct TRow {
  Integer Id;
  String Name;
  Integer City;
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
    R.City = Integer(Rng() % 81);
    R.Cents = Int64(Rng() % 10000000);
    R.Day = 36526 + Integer(Rng() % 9000);
  }
  return Rows;
}

enum TStep {
  dsAppend, dsSave, dsLoadFile, dsLoadStream, dsDirect, dsFilter, dsDelete, dsEdit, dsIndexCity, dsIndexName,
  dsMaster, dsTree, dsDeleteIndexed, dsEditIndexed, dsCount
};
const char* const StepNames[dsCount] = {"Append/Post of every record", "SaveToFile", "LoadFromFile", "LoadFromStream (memory)",
                                        "storage filled directly", "Filter (text and number)", "1,000 Delete (middle)",
                                        "10,000 Edit/Post", "index on City (81 values)", "index on Name",
                                        "master-detail, 81 masters", "record tree, full build",
                                        "1,000 Delete, Name indexed", "10,000 Edit/Post, Name indexed"};
// Steps SQLite has no counterpart of.
const bool OursOnly[dsCount] = {false, false, false, true, true, false, false, false, false, false, false, false, false, false};
const wchar_t* const FilterText = L"City = 'İzmir' and Amount > 500";
// 1,000 and 10,000 of a million; fewer of a small table.
Integer Deletes = 1000, Edits = 10000;

struct TTimes {
  double At[dsCount] = {};
  double AppendCpu = 0;  // the process's processor time of the Append/Post step
  double AppendThreadCpu = 0;  // of it, the appending thread's (the rest: helpers of the pool)
  double AppendPages = 0;  // the pages it grew the process's working set by (touched first)
};

// What both sides must agree on.
struct TOutcome {
  UInt64 Appended = 0, Loaded = 0, Streamed = 0, Direct = 0;  // checksums of the table
  std::vector<Integer> Filtered;
  Integer LeftAfterDelete = 0;
  Integer AfterDeleteId = 0;  // the id the cursor stands on / the next id left
  UInt64 Edited = 0;
  Int64 MasterSum = 0;
  std::vector<std::pair<Integer, Integer>> Tree;  // (id, level) in the tree's order
  // With the Name index kept: the records and the ids in the index's order, after the deletes and
  // after the edits.
  Integer IndexedLeft = 0;
  UInt64 IndexedDeleted = 0, IndexedDeletedOrder = 0, IndexedEdited = 0, IndexedEditedOrder = 0;
  // Bytes per record, round 1.
  double PoolAppend = 0, PrivAppend = 0, PoolFile = 0, PoolStream = 0, PoolDirect = 0;
  double PoolNameIndex = 0, PrivNameIndex = 0;
  double SqlAppend = 0, SqlFile = 0, SqlNameIndex = 0;
  Int64 FileBytes = 0;
};

UInt64 TextHash(const Char* S, size_t N) {
  UInt64 H = 1469598103934665603ull;
  for (size_t I = 0; I < N; ++I) H = (H ^ UInt64(S[I])) * 1099511628211ull;
  return H;
}

UInt64 RowHash(Int64 Id, const Char* Name, size_t NameLen, const Char* City, size_t CityLen, Int64 Cents, Int64 Day) {
  UInt64 H = UInt64(Id) * 0x9E3779B97F4A7C15ull;
  H ^= TextHash(Name, NameLen) + 0x632BE59BD9B4E019ull * TextHash(City, CityLen);
  H += UInt64(Cents) * 31 + UInt64(Day);
  return H * 0xBF58476D1CE4E5B9ull;
}

bool Wanted(const char* Steps, const char* Name) {
  if (!Steps || !*Steps) return true;
  std::string S = std::string(",") + Steps + ",";
  return S.find(std::string(",") + Name + ",") != std::string::npos;
}

// ---- SQLite ---------------------------------------------------------------------------------------

void SqlCheck(int Rc, sqlite3* Db, int Expected = SQLITE_OK) {
  if (Rc != Expected) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(Db));
    std::exit(2);
  }
}

void Exec(sqlite3* Db, const char* Sql) { SqlCheck(sqlite3_exec(Db, Sql, nullptr, nullptr, nullptr), Db); }

// The table's collation (the user's locale's) on SQLite's own UTF-16 texts.
int CollateTR16(void*, int NA, const void* A, int NB, const void* B) {
  return TextCompareKv(*UserTextCollationKv(), static_cast<const Char*>(A), NA / 2, static_cast<const Char*>(B), NB / 2);
}

// The table's collation in both of SQLite's encodings: it calls the one its texts are kept in.
void RegisterTR(sqlite3* Db) {
  SqlCheck(sqlite3_create_collation_v2(Db, "TR", SQLITE_UTF16LE, nullptr, CollateTR16, nullptr), Db);
  SqlCheck(sqlite3_create_collation_v2(Db, "TR", SQLITE_UTF8, nullptr, benchsqlitetr::CollateTR, nullptr), Db);
}

// SQLite as a program opens it that asks for nothing (its default encoding, UTF-8), or keeping its
// texts in UTF-16 as the table does (Utf16, the second reference). Either is given the texts as the
// program holds them, UTF-16: a UTF-8 database converts them in the timed part.
sqlite3* OpenSQLite(bool Utf16) {
  sqlite3* Db;
  SqlCheck(sqlite3_open(":memory:", &Db), Db);
  if (Utf16) Exec(Db, "PRAGMA encoding = 'UTF-16le'");
  RegisterTR(Db);
  Exec(Db, "PRAGMA journal_mode=OFF");
  return Db;
}

void BindText(sqlite3_stmt* S, int I, const Char* T) {
  sqlite3_bind_text16(S, I, T, Integer(std::wcslen(T) * 2), SQLITE_STATIC);
}

UInt64 SqlChecksum(sqlite3* Db) {
  sqlite3_stmt* Q;
  SqlCheck(sqlite3_prepare_v2(Db, "SELECT id, name, city, amount, born FROM t", -1, &Q, nullptr), Db);
  UInt64 Sum = 0;
  while (sqlite3_step(Q) == SQLITE_ROW) {
    auto* Name = static_cast<const Char*>(sqlite3_column_text16(Q, 1));
    size_t NL = size_t(sqlite3_column_bytes16(Q, 1)) / 2;
    auto* City = static_cast<const Char*>(sqlite3_column_text16(Q, 2));
    size_t CL = size_t(sqlite3_column_bytes16(Q, 2)) / 2;
    Sum += RowHash(sqlite3_column_int64(Q, 0), Name, NL, City, CL, std::llround(sqlite3_column_double(Q, 3) * 100),
                   sqlite3_column_int64(Q, 4));
  }
  sqlite3_finalize(Q);
  return Sum;
}

// The edits both sides make: for each of the rows edited, a new amount, city and (every tenth) name.
struct TEdit {
  Int64 Cents;
  Integer City;
  String Name;
};

struct TWork {
  std::vector<TRow> Rows;
  std::vector<TEdit> EditValues;
  std::vector<Cardinal> EditDraws;  // the rows of the indexed edits: 1 + draw % the row count
  Integer DeleteFrom = 0;  // the id of the first record deleted
  Integer EditFrom = 0;    // the id of the first record edited
  std::wstring Dir;        // where the files go
};

// The unindexed edits take a few milliseconds, too short to time steadily: they are made in
// passes over the same rows, each pass with other values (the last pass's stay), and timed as
// the mean pass.
const Integer EditPasses = 5;

const TEdit& EditOf(const TWork& W, Integer K, Integer Pass) {
  return W.EditValues[size_t(K + Pass * 1237) % W.EditValues.size()];
}

struct TTreeRow {
  Integer Id, Parent;  // Parent 0: none
};

std::vector<TTreeRow> MakeTree(Integer Count) {
  std::mt19937 Rng(8122);
  std::vector<TTreeRow> T(static_cast<size_t>(Count));
  for (Integer Id = 1; Id <= Count; ++Id)
    T[size_t(Id - 1)] = {Id, Id <= 10 ? 0 : Integer(1 + Rng() % unsigned(Id - 1))};
  return T;
}

// Ids in the order of the index on the name (equal names by id, as the table's index keeps them).
UInt64 SqlNameOrder(sqlite3* Db) {
  sqlite3_stmt* Q;
  SqlCheck(sqlite3_prepare_v2(Db, "SELECT id FROM t INDEXED BY t_name ORDER BY name, id", -1, &Q, nullptr), Db);
  UInt64 H = 1469598103934665603ull;
  while (sqlite3_step(Q) == SQLITE_ROW) H = (H ^ UInt64(sqlite3_column_int(Q, 0))) * 1099511628211ull;
  sqlite3_finalize(Q);
  return H;
}

std::vector<Integer> SqlIds(sqlite3* Db) {
  sqlite3_stmt* Q;
  SqlCheck(sqlite3_prepare_v2(Db, "SELECT id FROM t ORDER BY id", -1, &Q, nullptr), Db);
  std::vector<Integer> Ids;
  while (sqlite3_step(Q) == SQLITE_ROW) Ids.push_back(sqlite3_column_int(Q, 0));
  sqlite3_finalize(Q);
  return Ids;
}

// The deletes and edits with the index on the name kept (and no other): by id, the ids of the
// table's rows found beforehand.
void SqlIndexedSteps(const TWork& W, sqlite3* Db, TTimes& T, TOutcome& Out) {
  Exec(Db, "DROP INDEX IF EXISTS t_city");
  Exec(Db, "CREATE INDEX IF NOT EXISTS t_name ON t(name)");
  std::vector<Integer> Ids = SqlIds(Db);
  Integer From = Integer(Ids.size()) / 2 - 1;  // the row Count / 2
  Integer N = std::min(Deletes, Integer(Ids.size()) - From);
  sqlite3_stmt* Del;
  SqlCheck(sqlite3_prepare_v2(Db, "DELETE FROM t WHERE id = ?", -1, &Del, nullptr), Db);
  double T0 = Seconds();
  Exec(Db, "BEGIN");
  for (Integer I = 0; I < N; ++I) {
    sqlite3_bind_int(Del, 1, Ids[size_t(From + I)]);
    SqlCheck(sqlite3_step(Del), Db, SQLITE_DONE);
    sqlite3_reset(Del);
  }
  Exec(Db, "COMMIT");
  T.At[dsDeleteIndexed] = Seconds() - T0;
  sqlite3_finalize(Del);
  Out.IndexedDeleted = SqlChecksum(Db);
  Out.IndexedDeletedOrder = SqlNameOrder(Db);
  Ids = SqlIds(Db);
  Out.IndexedLeft = Integer(Ids.size());
  sqlite3_stmt *Up, *UpName;
  SqlCheck(sqlite3_prepare_v2(Db, "UPDATE t SET amount = amount + 1000, city = ? WHERE id = ?", -1, &Up, nullptr), Db);
  SqlCheck(sqlite3_prepare_v2(Db, "UPDATE t SET amount = amount + 1000, city = ?, name = ? WHERE id = ?", -1, &UpName, nullptr),
           Db);
  T0 = Seconds();
  Exec(Db, "BEGIN");
  for (size_t K = 0; K < W.EditDraws.size(); ++K) {
    sqlite3_stmt* S = K % 10 == 0 ? UpName : Up;
    BindText(S, 1, L"İzmir");
    if (S == UpName) sqlite3_bind_text16(S, 2, W.EditValues[K].Name.c_str(), Integer(W.EditValues[K].Name.size() * 2), SQLITE_STATIC);
    sqlite3_bind_int(S, S == UpName ? 3 : 2, Ids[W.EditDraws[K] % Ids.size()]);
    SqlCheck(sqlite3_step(S), Db, SQLITE_DONE);
    sqlite3_reset(S);
  }
  Exec(Db, "COMMIT");
  T.At[dsEditIndexed] = Seconds() - T0;
  sqlite3_finalize(Up);
  sqlite3_finalize(UpName);
  Out.IndexedEdited = SqlChecksum(Db);
  Out.IndexedEditedOrder = SqlNameOrder(Db);
}

TOutcome RunSQLite(const TWork& W, const std::vector<TTreeRow>& Tree, TTimes& T, bool First, const char* Steps, bool Utf16) {
  TOutcome Out;
  Integer Count = Integer(W.Rows.size());
  sqlite3_int64 Mem0 = sqlite3_memory_used();
  sqlite3* Db = OpenSQLite(Utf16);
  Exec(Db, "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT COLLATE TR, city TEXT COLLATE TR, amount NUMERIC, born INTEGER)");
  sqlite3_stmt* Ins;
  SqlCheck(sqlite3_prepare_v2(Db, "INSERT INTO t VALUES(?, ?, ?, ?, ?)", -1, &Ins, nullptr), Db);
  Int64 R0 = ResidentBytes();
  double TC0 = ThreadCpuSeconds();
  double C0 = CpuSeconds();
  double T0 = Seconds();
  Exec(Db, "BEGIN");
  for (const TRow& R : W.Rows) {
    sqlite3_bind_int(Ins, 1, R.Id);
    sqlite3_bind_text16(Ins, 2, R.Name.c_str(), Integer(R.Name.size() * 2), SQLITE_STATIC);
    BindText(Ins, 3, Provinces[R.City]);
    sqlite3_bind_double(Ins, 4, Double(R.Cents) / 100);
    sqlite3_bind_int(Ins, 5, R.Day);
    SqlCheck(sqlite3_step(Ins), Db, SQLITE_DONE);
    sqlite3_reset(Ins);
  }
  Exec(Db, "COMMIT");
  T.At[dsAppend] = Seconds() - T0;
  T.AppendCpu = CpuSeconds() - C0;
  T.AppendThreadCpu = ThreadCpuSeconds() - TC0;
  T.AppendPages = Double(ResidentBytes() - R0) / 4096;
  sqlite3_finalize(Ins);
  Out.SqlAppend = Double(sqlite3_memory_used() - Mem0) / Count;
  Out.Appended = SqlChecksum(Db);

  if (Wanted(Steps, "file")) {
    // Saved: the database copied into a file by SQLite's backup; loaded: the file copied into a
    // new in-memory database the same way.
    std::string Path;
    for (wchar_t C : W.Dir + L"bench-sqlite.db") Path += char(C);
    std::remove(Path.c_str());
    sqlite3* File;
    T0 = Seconds();
    SqlCheck(sqlite3_open(Path.c_str(), &File), File);
    // Written as the table writes its file: no journal, not waiting for the disk.
    Exec(File, "PRAGMA journal_mode=OFF");
    Exec(File, "PRAGMA synchronous=OFF");
    sqlite3_backup* B = sqlite3_backup_init(File, "main", Db, "main");
    sqlite3_backup_step(B, -1);
    SqlCheck(sqlite3_backup_finish(B), File);
    sqlite3_close(File);
    T.At[dsSave] = Seconds() - T0;
    sqlite3_int64 Mem1 = sqlite3_memory_used();
    T0 = Seconds();
    sqlite3* Back;
    SqlCheck(sqlite3_open(":memory:", &Back), Back);
    SqlCheck(sqlite3_open_v2(Path.c_str(), &File, SQLITE_OPEN_READONLY, nullptr), File);
    B = sqlite3_backup_init(Back, "main", File, "main");
    sqlite3_backup_step(B, -1);
    SqlCheck(sqlite3_backup_finish(B), Back);
    sqlite3_close(File);
    T.At[dsLoadFile] = Seconds() - T0;
    Out.SqlFile = Double(sqlite3_memory_used() - Mem1) / Count;
    RegisterTR(Back);
    Out.Loaded = SqlChecksum(Back);
    sqlite3_close(Back);
    std::remove(Path.c_str());
  }
  if (Wanted(Steps, "filter")) {
    sqlite3_stmt* Q;
    SqlCheck(sqlite3_prepare_v2(Db, "SELECT id FROM t WHERE city = ? AND amount > 500", -1, &Q, nullptr), Db);
    BindText(Q, 1, L"İzmir");
    T0 = Seconds();
    while (sqlite3_step(Q) == SQLITE_ROW) Out.Filtered.push_back(sqlite3_column_int(Q, 0));
    T.At[dsFilter] = Seconds() - T0;
    sqlite3_finalize(Q);
  }
  if (Wanted(Steps, "delete")) {
    sqlite3_stmt* Del;
    SqlCheck(sqlite3_prepare_v2(Db, "DELETE FROM t WHERE id = ?", -1, &Del, nullptr), Db);
    T0 = Seconds();
    Exec(Db, "BEGIN");
    for (Integer I = 0; I < Deletes; ++I) {
      sqlite3_bind_int(Del, 1, W.DeleteFrom + I);
      SqlCheck(sqlite3_step(Del), Db, SQLITE_DONE);
      sqlite3_reset(Del);
    }
    Exec(Db, "COMMIT");
    T.At[dsDelete] = Seconds() - T0;
    sqlite3_finalize(Del);
    sqlite3_stmt* Q;
    SqlCheck(sqlite3_prepare_v2(Db, "SELECT count(*), (SELECT min(id) FROM t WHERE id >= ?) FROM t", -1, &Q, nullptr), Db);
    sqlite3_bind_int(Q, 1, W.DeleteFrom);
    sqlite3_step(Q);
    Out.LeftAfterDelete = sqlite3_column_int(Q, 0);
    Out.AfterDeleteId = sqlite3_column_int(Q, 1);
    sqlite3_finalize(Q);
  }
  if (Wanted(Steps, "edit")) {
    sqlite3_stmt *Up, *UpName;
    SqlCheck(sqlite3_prepare_v2(Db, "UPDATE t SET amount = ?, city = ? WHERE id = ?", -1, &Up, nullptr), Db);
    SqlCheck(sqlite3_prepare_v2(Db, "UPDATE t SET amount = ?, city = ?, name = ? WHERE id = ?", -1, &UpName, nullptr), Db);
    double Took = 0;
    for (Integer Pass = 0; Pass < EditPasses; ++Pass) {
      T0 = Seconds();
      Exec(Db, "BEGIN");
      for (Integer K = 0; K < Edits; ++K) {
        const TEdit& E = EditOf(W, K, Pass);
        sqlite3_stmt* S = K % 10 == 0 ? UpName : Up;
        sqlite3_bind_double(S, 1, Double(E.Cents) / 100);
        BindText(S, 2, Provinces[E.City]);
        if (S == UpName) sqlite3_bind_text16(S, 3, E.Name.c_str(), Integer(E.Name.size() * 2), SQLITE_STATIC);
        sqlite3_bind_int(S, S == UpName ? 4 : 3, W.EditFrom + K);
        SqlCheck(sqlite3_step(S), Db, SQLITE_DONE);
        sqlite3_reset(S);
      }
      Exec(Db, "COMMIT");
      Took += Seconds() - T0;
    }
    T.At[dsEdit] = Took / EditPasses;
    sqlite3_finalize(Up);
    sqlite3_finalize(UpName);
    Out.Edited = SqlChecksum(Db);
  }
  if (Wanted(Steps, "index") || Wanted(Steps, "master")) {
    T0 = Seconds();
    Exec(Db, "CREATE INDEX t_city ON t(city)");
    T.At[dsIndexCity] = Seconds() - T0;
    sqlite3_int64 Mem1 = sqlite3_memory_used();
    T0 = Seconds();
    Exec(Db, "CREATE INDEX t_name ON t(name)");
    T.At[dsIndexName] = Seconds() - T0;
    Out.SqlNameIndex = Double(sqlite3_memory_used() - Mem1) / Count;
  }
  if (Wanted(Steps, "master")) {
    sqlite3_stmt* Q;
    SqlCheck(sqlite3_prepare_v2(Db, "SELECT id, amount FROM t WHERE city = ?", -1, &Q, nullptr), Db);
    T0 = Seconds();
    Int64 Sum = 0;
    for (const wchar_t* City : Provinces) {
      BindText(Q, 1, City);
      while (sqlite3_step(Q) == SQLITE_ROW) Sum += sqlite3_column_int(Q, 0) + std::llround(sqlite3_column_double(Q, 1) * 100);
      sqlite3_reset(Q);
    }
    T.At[dsMaster] = Seconds() - T0;
    sqlite3_finalize(Q);
    Out.MasterSum = Sum;
  }
  if (Wanted(Steps, "indexed")) SqlIndexedSteps(W, Db, T, Out);
  sqlite3_close(Db);
  if (Wanted(Steps, "tree")) {
    sqlite3* Tr = OpenSQLite(Utf16);
    Exec(Tr, "CREATE TABLE tr(id INTEGER PRIMARY KEY, parent INTEGER, amount INTEGER)");
    sqlite3_stmt* Add;
    SqlCheck(sqlite3_prepare_v2(Tr, "INSERT INTO tr VALUES(?, ?, ?)", -1, &Add, nullptr), Tr);
    Exec(Tr, "BEGIN");
    for (const TTreeRow& R : Tree) {
      sqlite3_bind_int(Add, 1, R.Id);
      if (R.Parent) sqlite3_bind_int(Add, 2, R.Parent);
      else sqlite3_bind_null(Add, 2);
      sqlite3_bind_int(Add, 3, R.Id % 100);
      SqlCheck(sqlite3_step(Add), Tr, SQLITE_DONE);
      sqlite3_reset(Add);
    }
    Exec(Tr, "COMMIT");
    sqlite3_finalize(Add);
    // Depth first, children by id: the queue ordered by level (deepest first), then by id.
    sqlite3_stmt* Q;
    T0 = Seconds();
    Exec(Tr, "CREATE INDEX tr_parent ON tr(parent)");
    SqlCheck(sqlite3_prepare_v2(Tr,
                                "WITH RECURSIVE q(id, lvl) AS (SELECT id, 1 FROM tr WHERE parent IS NULL UNION ALL "
                                "SELECT tr.id, q.lvl + 1 FROM q JOIN tr ON tr.parent = q.id ORDER BY 2 DESC, 1) "
                                "SELECT id, lvl FROM q",
                                -1, &Q, nullptr),
             Tr);
    Out.Tree.reserve(Tree.size());
    while (sqlite3_step(Q) == SQLITE_ROW) Out.Tree.emplace_back(sqlite3_column_int(Q, 0), sqlite3_column_int(Q, 1));
    T.At[dsTree] = Seconds() - T0;
    sqlite3_finalize(Q);
    sqlite3_close(Tr);
  }
  (void)First;
  return Out;
}

// ---- The table ------------------------------------------------------------------------------------

void DefineFields(TMemTableKv* D) {
  D->GetFieldDefs()->Add(L"Id", ftInteger);
  D->GetFieldDefs()->Add(L"Name", ftWideString, benchsqlitetr::BenchNameSize());
  D->GetFieldDefs()->Add(L"City", ftWideString, 20);
  D->GetFieldDefs()->Add(L"Amount", ftCurrency);
  D->GetFieldDefs()->Add(L"Born", ftDate);
}

TMemTableKv* NewTable() {
  auto* D = new TMemTableKv(nullptr);
  DefineFields(D);
  D->CreateDataSet();
  return D;
}

// A checksum of the stored records in storage order, read straight from the storage.
UInt64 TableChecksum(TMemTableKv* D) {
  TRecordsListKv* L = D->GetMemTableData()->GetRecordsList();
  UInt64 Sum = 0;
  for (Integer I = 0; I < L->GetCount(); ++I) {
    TMemoryRecordKv* R = L->GetRec(I);
    TMTValueRefKv Name = R->GetValueRef(1), City = R->GetValueRef(2);
    TMTWideScratchKv WN, WC;
    Sum += RowHash(R->GetValueRef(0).Int, Name.Wide(WN).data(), size_t(Name.Length), City.Wide(WC).data(), size_t(City.Length),
                   R->GetValueRef(3).Int / 100, Int64(R->GetValueRef(4).Float));
  }
  return Sum;
}

// QAL_BENCH_STOP_AFTER=<step number>[@<round>]: the program ends right after the table's side of
// that step (0 Append/Post, 2 LoadFromFile, 5 Filter, 6 Delete, 7 Edit/Post, 8 the City index, 10
// master-detail, 11 the tree, 12 and 13 the deletes and edits with the Name index) in that round (default 1: fresh memory), printing its time: a
// profile of the step then holds no teardown.
Integer TableRound = 0;  // of RunOurs, from 1
void StopAfter(TStep Step, const TTimes& T) {
  static const char* Stop = std::getenv("QAL_BENCH_STOP_AFTER");
  if (!Stop || !*Stop || std::atoi(Stop) != Integer(Step)) return;
  const char* At = std::strchr(Stop, '@');
  if ((At ? std::atoi(At + 1) : 1) != TableRound) return;
  std::printf("%s: %.1f ms; stopped there\n", StepNames[Step], T.At[Step] * 1000);
  std::fflush(stdout);
  ::ExitProcess(0);
}

struct TMemMark {
  Int64 Pool = MemTablePoolBytesInUseKv();
  Int64 Priv = PrivateBytes();
};

// Ids in the order of the index on Name.
UInt64 NameOrder(TMTIndexKv* ByName) {
  UInt64 H = 1469598103934665603ull;
  for (Integer I = 0; I < ByName->GetCount(); ++I)
    H = (H ^ UInt64(ByName->RecordAt(I)->GetValueRef(0).Int)) * 1099511628211ull;
  return H;
}

// The deletes and edits with an index on Name kept (and no other), as a table searched by name.
void IndexedSteps(const TWork& W, TMemTableKv* D, TTimes& T, TOutcome& Out) {
  TMTIndexesKv* Indexes = D->GetMemTableData()->GetRecordsList()->GetIndexes();
  for (Integer I = Indexes->GetCount() - 1; I >= 0; --I)
    if (!SameText(Indexes->GetItems(I)->GetFields(), L"Name")) Indexes->Delete(I);
  TMTIndexKv* ByName = Indexes->GetIndexForFields(L"Name");
  if (!ByName) {
    ByName = Indexes->Add();
    ByName->SetFields(L"Name");
    ByName->SetActive(true);
  }
  TField* Name = D->FieldByName(L"Name");
  TField* City = D->FieldByName(L"City");
  TField* Amount = D->FieldByName(L"Amount");
  D->SetRecNo(D->GetRecordCount() / 2);
  Integer N = std::min(Deletes, D->GetRecordCount() - D->GetRecNo() + 1);
  double T0 = Seconds();
  for (Integer I = 0; I < N; ++I) D->Delete();
  T.At[dsDeleteIndexed] = Seconds() - T0;
  StopAfter(dsDeleteIndexed, T);
  Out.IndexedDeleted = TableChecksum(D);
  Out.IndexedDeletedOrder = NameOrder(ByName);
  Out.IndexedLeft = D->GetRecordCount();
  const String Izmir = L"İzmir";
  const Currency More = Currency::FromRaw(1000 * 10000);
  Cardinal Rows = Cardinal(D->GetRecordCount());
  T0 = Seconds();
  for (size_t K = 0; K < W.EditDraws.size(); ++K) {
    D->SetRecNo(Integer(W.EditDraws[K] % Rows) + 1);
    D->Edit();
    Amount->SetAsCurrency(Amount->GetAsCurrency() + More);
    City->SetAsString(Izmir);
    if (K % 10 == 0) Name->SetAsString(W.EditValues[K].Name);
    D->Post();
  }
  T.At[dsEditIndexed] = Seconds() - T0;
  StopAfter(dsEditIndexed, T);
  Out.IndexedEdited = TableChecksum(D);
  Out.IndexedEditedOrder = NameOrder(ByName);
}

TOutcome RunOurs(const TWork& W, const std::vector<TTreeRow>& Tree, TTimes& T, bool First, const char* Steps,
                 bool StreamFirst) {
  TOutcome Out;
  ++TableRound;
  Integer Count = Integer(W.Rows.size());
  std::vector<String> Cities(std::begin(Provinces), std::end(Provinces));
  TMemMark M0;
  TMemTableKv* D = NewTable();
  TField* Id = D->FieldByName(L"Id");
  TField* Name = D->FieldByName(L"Name");
  TField* City = D->FieldByName(L"City");
  TField* Amount = D->FieldByName(L"Amount");
  TField* Born = D->FieldByName(L"Born");
  Int64 R0 = ResidentBytes();
  double TC0 = ThreadCpuSeconds();
  double C0 = CpuSeconds();
  double T0 = Seconds();
  D->DisableControls();
  for (const TRow& R : W.Rows) {
    D->Append();
    Id->SetAsInteger(R.Id);
    Name->SetAsString(R.Name);
    City->SetAsString(Cities[size_t(R.City)]);
    Amount->SetAsCurrency(Currency::FromRaw(R.Cents * 100));
    Born->SetAsDateTime(TDateTime(Double(R.Day)));
    D->Post();
  }
  D->EnableControls();
  T.At[dsAppend] = Seconds() - T0;
  T.AppendCpu = CpuSeconds() - C0;
  T.AppendThreadCpu = ThreadCpuSeconds() - TC0;
  T.AppendPages = Double(ResidentBytes() - R0) / 4096;
  StopAfter(dsAppend, T);
  TMemMark M1;
  Out.PoolAppend = Double(M1.Pool - M0.Pool) / Count;
  Out.PrivAppend = Double(M1.Priv - M0.Priv) / Count;
  Out.Appended = TableChecksum(D);

  if (Wanted(Steps, "file")) {
    String Path = W.Dir + L"bench-table.dat";
    T0 = Seconds();
    D->SaveToFile(Path);
    T.At[dsSave] = Seconds() - T0;
    StopAfter(dsSave, T);
    // The file and the same bytes from memory, in turn first, each into memory in the same state:
    // the table loaded first stays while the second loads, so that in round 1 both take fresh
    // pages (whose first touch costs 10-40 us a page in a virtual machine) and in later rounds both
    // reuse what the rounds before gave back. (Freed at once, the first would pay for fresh pages
    // and the second reuse its blocks.)
    TMemoryStream Bytes;
    Bytes.LoadFromFile(Path);
    Out.FileBytes = Bytes.GetSize();
    TMemTableKv* D2 = nullptr;
    TMemTableKv* D3 = nullptr;
    auto FromFile = [&] {
      TMemMark L0;
      D2 = NewTable();
      double S0 = Seconds();
      D2->LoadFromFile(Path);
      T.At[dsLoadFile] = Seconds() - S0;
      StopAfter(dsLoadFile, T);
      Out.PoolFile = Double(MemTablePoolBytesInUseKv() - L0.Pool) / Count;
      Out.Loaded = TableChecksum(D2);
      if (D2->GetRecordCount() != Count) Out.Loaded = 0;
    };
    auto FromMemory = [&] {
      TMemMark S0;
      D3 = NewTable();
      Bytes.SetPosition(0);
      double M0 = Seconds();
      D3->LoadFromStream(&Bytes);
      T.At[dsLoadStream] = Seconds() - M0;
      StopAfter(dsLoadStream, T);
      Out.PoolStream = Double(MemTablePoolBytesInUseKv() - S0.Pool) / Count;
      Out.Streamed = TableChecksum(D3);
      if (D3->GetRecordCount() != Count) Out.Streamed = 0;
    };
    // QAL_BENCH_STREAM_FIRST=1: the stream first in round 1 too (the order's share, measured).
    if (TableRound == 1 && std::getenv("QAL_BENCH_STREAM_FIRST")) StreamFirst = true;
    if (StreamFirst) {
      FromMemory();
      FromFile();
    } else {
      FromFile();
      FromMemory();
    }
    delete D3;
    delete D2;
    ::DeleteFileW(Path.c_str());
    // The storage's own fill, the view made once at the end: what the dataset's paths add to.
    TMemMark F0;
    TMemTableKv* D4 = NewTable();
    T0 = Seconds();
    TRecordsViewKv* V = D4->GetRecordsView();
    TRecordsListKv* L = D4->GetMemTableData()->GetRecordsList();
    V->InstantDisableFilter();
    for (const TRow& R : W.Rows) {
      TMemoryRecordKv* Rec = L->NewRecord();
      Rec->SetDataValue(0, dvvValueKv, Variant(R.Id));
      Rec->SetDataValue(1, dvvValueKv, Variant(R.Name));
      Rec->SetDataValue(2, dvvValueKv, Variant(Cities[size_t(R.City)]));
      Rec->SetDataValue(3, dvvValueKv, Variant(Currency::FromRaw(R.Cents * 100)));
      Rec->SetDataValue(4, dvvValueKv, Variant(TDateTime(Double(R.Day))));
      L->FetchRecord(Rec);
    }
    V->InstantEnableFilter();
    V->RefreshFilteredRecsList(true);
    D4->Resync({});
    T.At[dsDirect] = Seconds() - T0;
    StopAfter(dsDirect, T);
    Out.PoolDirect = Double(MemTablePoolBytesInUseKv() - F0.Pool) / Count;
    Out.Direct = TableChecksum(D4);
    delete D4;
  }
  D->DisableControls();
  if (Wanted(Steps, "filter")) {
    T0 = Seconds();
    D->SetFilterText(FilterText);
    D->SetFiltered(true);
    for (D->First(); !D->Eof(); D->Next()) Out.Filtered.push_back(Id->GetAsInteger());
    T.At[dsFilter] = Seconds() - T0;
    StopAfter(dsFilter, T);
    D->SetFiltered(false);
  }
  if (Wanted(Steps, "delete")) {
    D->SetRecNo(W.DeleteFrom);  // records are still in id order: the row of that id
    if (Id->GetAsInteger() != W.DeleteFrom) std::printf("delete: the cursor is not on id %d\n", W.DeleteFrom);
    T0 = Seconds();
    for (Integer I = 0; I < Deletes; ++I) D->Delete();
    T.At[dsDelete] = Seconds() - T0;
    StopAfter(dsDelete, T);
    Out.LeftAfterDelete = D->GetRecordCount();
    Out.AfterDeleteId = Id->GetAsInteger();
  }
  if (Wanted(Steps, "edit")) {
    double Took = 0;
    for (Integer Pass = 0; Pass < EditPasses; ++Pass) {
      D->SetRecNo(W.EditFrom);
      if (Id->GetAsInteger() != W.EditFrom) std::printf("edit: the cursor is not on id %d\n", W.EditFrom);
      T0 = Seconds();
      for (Integer K = 0; K < Edits; ++K) {
        const TEdit& E = EditOf(W, K, Pass);
        D->Edit();
        Amount->SetAsCurrency(Currency::FromRaw(E.Cents * 100));
        City->SetAsString(Cities[size_t(E.City)]);
        if (K % 10 == 0) Name->SetAsString(E.Name);
        D->Post();
        D->Next();
      }
      Took += Seconds() - T0;
    }
    T.At[dsEdit] = Took / EditPasses;
    StopAfter(dsEdit, T);
    Out.Edited = TableChecksum(D);
  }
  if (Wanted(Steps, "index") || Wanted(Steps, "master")) {
    TMTIndexesKv* Indexes = D->GetMemTableData()->GetRecordsList()->GetIndexes();
    T0 = Seconds();
    TMTIndexKv* ByCity = Indexes->Add();
    ByCity->SetFields(L"City");
    ByCity->SetActive(true);
    T.At[dsIndexCity] = Seconds() - T0;
    StopAfter(dsIndexCity, T);
    TMemMark I0;
    T0 = Seconds();
    TMTIndexKv* ByName = Indexes->Add();
    ByName->SetFields(L"Name");
    ByName->SetActive(true);
    T.At[dsIndexName] = Seconds() - T0;
    StopAfter(dsIndexName, T);
    TMemMark I1;
    Out.PoolNameIndex = Double(I1.Pool - I0.Pool) / Count;
    Out.PrivNameIndex = Double(I1.Priv - I0.Priv) / Count;
  }
  if (Wanted(Steps, "master")) {
    TMemTableKv Master(nullptr);
    Master.GetFieldDefs()->Add(L"City", ftWideString, 20);
    Master.CreateDataSet();
    TField* MasterCity = Master.FieldByName(L"City");
    for (const String& C : Cities) {
      Master.Append();
      MasterCity->SetAsString(C);
      Master.Post();
    }
    Master.First();
    TDataSource Source(nullptr);
    Source.SetDataSet(&Master);
    T0 = Seconds();
    D->SetMasterSource(&Source);
    D->SetMasterFields(L"City");
    D->SetDetailFields(L"City");
    Int64 Sum = 0;
    for (Master.First(); !Master.Eof(); Master.Next())
      for (D->First(); !D->Eof(); D->Next()) Sum += Id->GetAsInteger() + std::llround(Amount->GetAsFloat() * 100);
    T.At[dsMaster] = Seconds() - T0;
    StopAfter(dsMaster, T);
    Out.MasterSum = Sum;
    D->SetMasterSource(nullptr);
  }
  if (Wanted(Steps, "indexed")) IndexedSteps(W, D, T, Out);
  D->EnableControls();
  delete D;
  if (Wanted(Steps, "tree")) {
    TMemTableKv Tr(nullptr);
    Tr.GetFieldDefs()->Add(L"ID", ftInteger);
    Tr.GetFieldDefs()->Add(L"PARENT", ftInteger);
    Tr.GetFieldDefs()->Add(L"AMOUNT", ftInteger);
    Tr.CreateDataSet();
    TRecordsViewKv* V = Tr.GetRecordsView();
    TRecordsListKv* L = Tr.GetMemTableData()->GetRecordsList();
    V->InstantDisableFilter();
    for (const TTreeRow& R : Tree) {
      TMemoryRecordKv* Rec = L->NewRecord();
      Rec->SetDataValue(0, dvvValueKv, Variant(R.Id));
      Rec->SetDataValue(1, dvvValueKv, R.Parent ? Variant(R.Parent) : Variant(Null));
      Rec->SetDataValue(2, dvvValueKv, Variant(R.Id % 100));
      L->FetchRecord(Rec);
    }
    V->InstantEnableFilter();
    V->RefreshFilteredRecsList(true);
    Tr.Resync({});
    TMemTableTreeListKv* TL = Tr.GetTreeList();
    TL->SetKeyFieldName(L"ID");
    TL->SetRefParentFieldName(L"PARENT");
    TL->SetDefaultNodeExpanded(true);
    T0 = Seconds();
    TL->SetActive(true);
    T.At[dsTree] = Seconds() - T0;
    StopAfter(dsTree, T);
    Out.Tree.reserve(Tree.size());
    for (Integer I = 0; I < V->Count(); ++I)
      Out.Tree.emplace_back(V->Rec(I)->GetValueRef(0).Int, V->RecordView(I)->GetNodeLevel());
  }
  (void)First;
  return Out;
}

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  size_t N = V.size();
  if (N == 0) return 0;
  return N % 2 ? V[N / 2] : (V[N / 2 - 1] + V[N / 2]) / 2;
}

// The medians of rounds From to To (not included), the table's against SQLite's (its default
// encoding) and SQLite-16's (UTF-16).
void PrintTable(const char* Title, const std::vector<TTimes>& Ours, const std::vector<TTimes>& Lite,
                const std::vector<TTimes>& Lite16, size_t From, size_t To) {
  std::printf("\n%s\n%-28s %11s %11s %8s %12s %8s\n", Title, "step through the dataset", "table ms", "SQLite ms", "ratio",
              "SQLite-16 ms", "ratio");
  // A figure of each side, as the medians over the rounds.
  auto Medians = [&](auto Figure) {
    std::vector<double> A, B, C;
    for (size_t R = From; R < To; ++R) {
      A.push_back(Figure(Ours[R]));
      B.push_back(Figure(Lite[R]));
      C.push_back(Figure(Lite16[R]));
    }
    return std::array<double, 3>{Median(A), Median(B), Median(C)};
  };
  for (Integer S = 0; S < dsCount; ++S) {
    const auto [O, L, L16] = Medians([S](const TTimes& T) { return T.At[S] * 1000; });
    if (O == 0 && L == 0) continue;
    if (OursOnly[S]) std::printf("%-28s %11.1f %11s %8s\n", StepNames[S], O, "-", "");
    else std::printf("%-28s %11.1f %11.1f %8.2f %12.1f %8.2f\n", StepNames[S], O, L, O / L, L16, O / L16);
  }
  if (const auto [O, L, L16] = Medians([](const TTimes& T) { return T.AppendCpu * 1000; }); L > 0)
    std::printf("%-28s %11.1f %11.1f %8.2f %12.1f %8.2f\n", "  its processor time", O, L, O / L, L16, O / L16);
  if (const auto [O, L, L16] = Medians([](const TTimes& T) { return T.AppendThreadCpu * 1000; }); L > 0)
    std::printf("%-28s %11.1f %11.1f %8.2f %12.1f %8.2f\n", "  of it the appending thread", O, L, O / L, L16, O / L16);
  const auto [O, L, L16] = Medians([](const TTimes& T) { return T.AppendPages; });
  std::printf("%-28s %11.0f %11.0f %8s %12.0f\n", "  its pages touched first", O, L, "", L16);
}

int Run(Integer Count, Integer Rounds, const char* Steps) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);  // all that was printed stays when a step fails hard
  TWork W;
  W.Rows = MakeRows(Count);
  Deletes = std::min(1000, Count / 8);
  Edits = std::min(10000, Count / 8);
  // QAL_BENCH_EDITS=<n>: more edits, for a profile of the step (both sides make the same)
  if (const char* E = std::getenv("QAL_BENCH_EDITS"); E && std::atoi(E) > 0) Edits = std::min(std::atoi(E), Count / 3);
  std::mt19937 Rng(1923);
  W.DeleteFrom = Count / 2 + 1;
  W.EditFrom = std::min(Count / 10 + 1, std::max(1, W.DeleteFrom - Edits - 1));
  W.EditValues.resize(size_t(Edits));
  for (Integer K = 0; K < Edits; ++K) {
    TEdit& E = W.EditValues[size_t(K)];
    E.Cents = Int64(Rng() % 10000000);
    E.City = Integer(Rng() % 81);
    E.Name = benchsqlitetr::BenchName(Rng, K);
  }
  for (Integer K = 0; K < Edits; ++K) W.EditDraws.push_back(Cardinal(Rng()));
  wchar_t Temp[MAX_PATH];
  DWORD N = GetTempPathW(MAX_PATH, Temp);
  W.Dir.assign(Temp, N);
  std::vector<TTreeRow> Tree = MakeTree(Count);

  std::printf("dataset part: %d records (Id, Name of %s, City, Amount, Born); SysLocale %04x; SQLite %s in UTF-8 "
              "(its default) and UTF-16 (SQLite-16), journal off\n",
              Count, benchsqlitetr::BenchLongNames() ? "20-30 characters" : "6-10 letters", unsigned(SysLocale.DefaultLCID),
              sqlite3_libversion());
  std::vector<TTimes> Ours(static_cast<size_t>(Rounds)), Lite(Ours), Lite16(Ours);
  for (Integer Round = 0; Round < Rounds; ++Round) {
    bool First = Round == 0;
    TOutcome O, L, L16;
    const size_t R = size_t(Round);
    if (Round % 2 == 0) {
      O = RunOurs(W, Tree, Ours[R], First, Steps, Round % 4 >= 2);
      L = RunSQLite(W, Tree, Lite[R], First, Steps, false);
      L16 = RunSQLite(W, Tree, Lite16[R], First, Steps, true);
    } else {
      L16 = RunSQLite(W, Tree, Lite16[R], First, Steps, true);
      L = RunSQLite(W, Tree, Lite[R], First, Steps, false);
      O = RunOurs(W, Tree, Ours[R], First, Steps, Round % 4 >= 2);
    }
    // Both of SQLite's encodings keep the same records.
    if (L16.Appended != L.Appended || L16.Loaded != L.Loaded || L16.Filtered != L.Filtered || L16.Edited != L.Edited ||
        L16.MasterSum != L.MasterSum || L16.Tree != L.Tree || L16.IndexedEditedOrder != L.IndexedEditedOrder) {
      std::printf("round %d: SQLite's two encodings differ\n", Round + 1);
      return 1;
    }
    // Every step's result on both sides.
    struct TCheck {
      const char* What;
      bool Same;
    } Checks[] = {
        {"appended records", O.Appended == L.Appended},
        {"records loaded from the file", !Wanted(Steps, "file") || O.Loaded == L.Loaded},
        {"records loaded from memory", !Wanted(Steps, "file") || O.Streamed == L.Appended},
        {"records filled directly", !Wanted(Steps, "file") || O.Direct == L.Appended},
        {"filtered ids", O.Filtered == L.Filtered},
        {"records left after the deletes", O.LeftAfterDelete == L.LeftAfterDelete && O.AfterDeleteId == L.AfterDeleteId},
        {"records after the edits", O.Edited == L.Edited},
        {"master-detail rows", O.MasterSum == L.MasterSum},
        {"the tree's rows and levels", O.Tree == L.Tree},
        {"records and Name index order after the indexed deletes",
         O.IndexedLeft == L.IndexedLeft && O.IndexedDeleted == L.IndexedDeleted && O.IndexedDeletedOrder == L.IndexedDeletedOrder},
        {"records and Name index order after the indexed edits",
         O.IndexedEdited == L.IndexedEdited && O.IndexedEditedOrder == L.IndexedEditedOrder},
    };
    bool Same = true;
    for (const TCheck& C : Checks)
      if (!C.Same) {
        std::printf("round %d: the two sides differ: %s\n", Round + 1, C.What);
        Same = false;
      }
    if (!Same) return 1;
    if (First) {
      std::printf("same results on both sides: %zu rows filtered, %d left after the deletes, %zu tree rows; file %lld bytes\n",
                  O.Filtered.size(), O.LeftAfterDelete, O.Tree.size(), (long long)O.FileBytes);
      std::printf("memory per record, bytes (round 1):\n");
      std::printf("  after Append/Post      pool %6.1f  private %6.1f   SQLite %6.1f  (pool / SQLite %.2f)  SQLite-16 %6.1f"
                  "  (%.2f)\n", O.PoolAppend, O.PrivAppend, L.SqlAppend, O.PoolAppend / L.SqlAppend, L16.SqlAppend,
                  O.PoolAppend / L16.SqlAppend);
      if (Wanted(Steps, "file")) {
        std::printf("  after LoadFromFile     pool %6.1f                   SQLite %6.1f  (%.2f)\n", O.PoolFile, L.SqlFile,
                    O.PoolFile / L.SqlFile);
        std::printf("  after LoadFromStream   pool %6.1f                                  (%.2f)\n", O.PoolStream,
                    O.PoolStream / L.SqlAppend);
        std::printf("  storage filled directly pool %6.1f                                 (%.2f)\n", O.PoolDirect,
                    O.PoolDirect / L.SqlAppend);
      }
      if (Wanted(Steps, "index"))
        std::printf("  the Name index         pool %6.1f  private %6.1f   SQLite %6.1f\n", O.PoolNameIndex, O.PrivNameIndex,
                    L.SqlNameIndex);
    }
  }
  PrintTable("dataset part, round 1 (fresh memory)", Ours, Lite, Lite16, 0, 1);
  if (Ours[0].At[dsLoadStream] > 0)
    std::printf("LoadFromFile / LoadFromStream: %.2f (both into fresh memory, the file first)\n",
                Ours[0].At[dsLoadFile] / Ours[0].At[dsLoadStream]);
  if (Rounds > 1) {
    char Title[96];
    std::snprintf(Title, sizeof Title, "dataset part, rounds 2-%d (memory reused, sides in turn first): medians", Rounds);
    PrintTable(Title, Ours, Lite, Lite16, 1, Ours.size());
    std::vector<double> F, S;
    for (size_t R = 1; R < Ours.size(); ++R) {
      F.push_back(Ours[R].At[dsLoadFile]);
      S.push_back(Ours[R].At[dsLoadStream]);
    }
    if (Median(S) > 0) std::printf("LoadFromFile / LoadFromStream: %.2f\n", Median(F) / Median(S));
  }
  // The goal of Append/Post: at most SQLite's INSERTs (its default encoding) in round 1 (a fresh
  // process) and later; beside it, against SQLite-16's.
  for (const std::vector<TTimes>* Ref : {&Lite, &Lite16}) {
    std::vector<double> A, B;
    for (size_t R = 1; R < Ours.size(); ++R) {
      A.push_back(Ours[R].At[dsAppend]);
      B.push_back((*Ref)[R].At[dsAppend]);
    }
    const double R1 = Ours[0].At[dsAppend] / (*Ref)[0].At[dsAppend];
    const double Later = Median(B) > 0 ? Median(A) / Median(B) : 0;
    const bool Default = Ref == &Lite;
    std::printf("%s: %-46s round 1 %7.3f / %7.3f s = %5.2f, later %7.3f / %7.3f s = %5.2f%s\n", Default ? "\ngoal" : "beside",
                Default ? "Append/Post / SQLite's INSERTs" : "Append/Post / SQLite-16's INSERTs", Ours[0].At[dsAppend],
                (*Ref)[0].At[dsAppend], R1, Median(A), Median(B), Later,
                !Default ? "" : R1 > 1 || Later > 1 ? " (goal <= 1) MISSED" : " (goal <= 1)");
  }
  return 0;
}

}  // namespace memtabledatasetbench

int RunMemTableDataSetBench(Integer Count, Integer Rounds, const char* Steps) {
  return memtabledatasetbench::Run(Count, Rounds, Steps);
}
