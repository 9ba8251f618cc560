// The in-memory table as a new user of the family meets it, beside SQLite's in-memory database
// (journal off, the table's collation registered where an order counts; side "sqlite" in SQLite's
// default encoding, UTF-8, side "sqlite16" keeping UTF-16; the texts bound as UTF-16, as the
// program holds them, a conversion SQLite makes in the timed part), on a table of products: code
// ("P-0001234"), name (20 to 30 characters), category (24 Turkish names), price (currency), stock
// (integer), date, active (Boolean) and a memo. One process runs one job on one
// side (products-sqlite.sh runs them all), so that the job's round 1 is the first thing a fresh
// process does after making its rows:
//  - append: Append, three field writes through FieldByName (integer, a name of 20-30 characters,
//    float) and Post per record, controls disabled (SQLite: a prepared INSERT in one transaction);
//    namesrecord: the same records by AppendRecord; orders: the order lines of the job orderlines
//    by Append, writes through Fields[i] and Post; ordersrecord: by AppendRecord; each of the four
//    with the bytes a record and the peak of its fill (JobFill);
//  - appendrecord: AppendRecord of the eight fields per record, controls disabled (SQLite: the same);
//  - calc: AppendRecord of the eight fields into a table with a calculated field (the stock's value,
//    price times stock) against the same fill without it ("plain"): the calculated field may cost
//    no more than its handler's own work run once per record, which the handler times itself while
//    every row's value is read twice afterwards (once per row); its calls in the fill are counted;
//  - group: the data grid grouped by category with a footer summing the price, counting the ids and
//    taking the least stock, the group tree built and the first group's footer read (SQLite: GROUP BY
//    category COLLATE TR with the same SUM, COUNT and MIN: the groups in the grid's order);
//    groupbinary: the same against GROUP BY category in SQLite's own order of bytes;
//  - locate, locatemixed, locateplain: 100 Locates on the code without an index, the codes drawn
//    from the table's rows (SQLite: SELECT ... WHERE code = ? LIMIT 1, a scan up to the first
//    match, as Locate's); codes "P-0001234", of mixed shapes with blanks, dots, hyphens and Turkish
//    letters ("ÇAY 12.345 Ş", "İ.Ğ-0012345"), and plain letters and digits ("P0001234");
//  - locatecase: the mixed codes located case-insensitively with keys in the other case, the
//    Turkish way (SQLite: the same comparison, the table's own, as a collation);
//  - locatefiltered: the codes "P-0001234" located with a filter on the active products (three in
//    four), whose rows the view keeps as nodes (SQLite: AND active = 1);
//  - sort: SortOrder by the name in the user's order (SQLite: ORDER BY name COLLATE TR);
//  - filter: a category and a name pattern (SQLite: the same WHERE, LIKE case-sensitive);
//  - indexed: 100,000 Locates on the code through an index on it (SQLite: through its index).
// Each side prints its time in round 1 and the median of the later rounds (by the clock and as the
// timing thread's processor time), and a digest of its result, which the script checks equal.
//   products_bench JOB SIDE RECORDS ROUNDS      (SIDE: table, sqlite or sqlite16; calc: calc or plain)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "framework/Classes.h"
#include "framework/DB.h"
#include "framework/Forms.h"
#include "framework/SysUtils.h"
#include "kvlib/dbgrid/DBGridKv.h"
#include "kvlib/foundation/TextCaseKv.h"
#include "kvlib/memtable/MemTableDataKv.h"
#include "kvlib/memtable/MemTableKv.h"
#include "sqlite3.h"
#include "tools/bench/BenchForm.h"
#include "tools/bench/BenchMemory.h"
#include "tools/bench/BenchSQLiteTR.h"
#include "tools/bench/BenchTiming.h"

namespace {

using benchtiming::Median;
using benchtiming::NowUs;

const wchar_t* const Categories[] = {
    L"Süt Ürünleri", L"Şarküteri", L"İçecek", L"Çay ve Kahve", L"Ev Temizliği", L"Kişisel Bakım", L"Dondurulmuş Gıda",
    L"Bakliyat", L"Unlu Mamuller", L"Atıştırmalık", L"Kahvaltılık", L"Meyve ve Sebze", L"Et ve Tavuk", L"Balık",
    L"Bebek Ürünleri", L"Kağıt Ürünleri", L"Çiçek ve Bahçe", L"Oyuncak", L"Kırtasiye", L"Elektronik", L"Giyim",
    L"Ayakkabı", L"Züccaciye", L"Ötesi"};
const int CategoryCount = int(std::size(Categories));

struct TProduct {
  Integer Id;
  String Code, Name;
  Integer Category;
  Int64 PriceCents;
  Integer Stock;
  Integer Day;  // days since 1899-12-30
  bool Active;
  String Memo;
  Double Price() const { return Double(PriceCents) / 100; }
};

// The code of product Id: "P-0001234"; plain, "P0001234"; mixed, one of four shapes in turn with
// blanks, dots, hyphens and Turkish letters in both cases.
String CodeOf(Integer Id, const std::string& Shape) {
  wchar_t B[40];
  if (Shape == "plain") {
    std::swprintf(B, std::size(B), L"P%07d", Id);
  } else if (Shape == "mixed") {
    switch (Id % 4) {
      case 0: std::swprintf(B, std::size(B), L"P-%07d", Id); break;
      case 1: std::swprintf(B, std::size(B), L"ÇAY %03d.%04d Ş", Id / 10000, Id % 10000); break;
      case 2: std::swprintf(B, std::size(B), L"İ.Ğ-%07d", Id); break;
      default: std::swprintf(B, std::size(B), L"ğı %07d ü", Id); break;
    }
  } else {
    std::swprintf(B, std::size(B), L"P-%07d", Id);
  }
  return String(B);
}

std::vector<TProduct> MakeProducts(Integer Count, const std::string& Shape) {
  std::mt19937 Rng(1923);
  std::vector<TProduct> P(static_cast<size_t>(Count));
  for (Integer I = 0; I < Count; ++I) {
    TProduct& R = P[size_t(I)];
    R.Id = I + 1;
    R.Code = CodeOf(R.Id, Shape);
    R.Name = benchsqlitetr::BenchLongName(Rng, I);
    R.Category = Integer(Rng() % CategoryCount);
    R.PriceCents = 100 + Int64(Rng() % 2000000);
    R.Stock = Integer(Rng() % 5000);
    R.Day = 43831 + Integer(Rng() % 2000);
    R.Active = Rng() % 4 != 0;
    R.Memo = L"Raf ömrü " + IntToStr(Integer(6 + Rng() % 30)) + L" ay; serin ve kuru yerde saklayınız. Tedarikçi " +
             IntToStr(Integer(Rng() % 900 + 100)) + L", parti " + IntToStr(Integer(Rng() % 99999)) + L".";
  }
  return P;
}

// The case-insensitive key of a mixed code: its letters in the other case, the Turkish way.
String OtherCase(const String& S) {
  String R = S;
  for (Char& C : R) {
    switch (C) {
      case L'i': C = L'İ'; break;
      case L'ı': C = L'I'; break;
      case L'İ': C = L'i'; break;
      case L'I': C = L'ı'; break;
      default:
        if (IsCharUpperW(C)) C = Char(reinterpret_cast<UINT_PTR>(CharLowerW(reinterpret_cast<LPWSTR>(UINT_PTR(C)))));
        else if (IsCharLowerW(C)) C = Char(reinterpret_cast<UINT_PTR>(CharUpperW(reinterpret_cast<LPWSTR>(UINT_PTR(C)))));
    }
  }
  return R;
}

UInt64 Mix(UInt64 H, UInt64 V) { return (H ^ V) * 1099511628211ull; }
UInt64 TextDigest(UInt64 H, const Char* S, size_t N) {
  for (size_t I = 0; I < N; ++I) H = Mix(H, UInt64(S[I]));
  return Mix(H, 0x1F);
}

// A profile of round 1's timed part alone (products-profile.sh): with QAL_PRODUCTS_PROFILE=DIR the
// first timed part waits, before it starts, for DIR/go once it wrote DIR/ready, and after it ends
// for DIR/stopped once it wrote DIR/done. The job orderlines profiles the step that
// QAL_PRODUCTS_PROFILE_STEP names (default: the first), ProfileHere telling the timed part's.
bool ProfileHere = true;
void ProfileStep(const char* Mark, const char* Await) {
  static const char* Dir = std::getenv("QAL_PRODUCTS_PROFILE");
  if (!Dir || !*Dir) return;
  const std::string D = std::string(Dir) + "\\";
  if (FILE* F = std::fopen((D + Mark).c_str(), "w")) std::fclose(F);
  for (;;) {
    if (FILE* F = std::fopen((D + Await).c_str(), "r")) {
      std::fclose(F);
      return;
    }
    Sleep(10);
  }
}

// The calling thread's processor time, in seconds: on a busy machine the time a step took on its
// own thread is steadier than the clock, which counts the waits for a core.
double ThreadSeconds() {
  FILETIME Created, Exited, Kernel, User;
  if (!GetThreadTimes(GetCurrentThread(), &Created, &Exited, &Kernel, &User)) return 0;
  auto Ticks = [](const FILETIME& F) { return (UInt64(F.dwHighDateTime) << 32) | F.dwLowDateTime; };
  return double(Ticks(Kernel) + Ticks(User)) / 1e7;
}

// Each timed part's thread time, beside its clock time.
std::vector<double> ThreadTimes;
double ThreadStart = 0;

bool Profiling = false, Profiled = false;

double TimedStart() {
  if (ProfileHere && !Profiled) {
    Profiled = Profiling = true;
    ProfileStep("ready", "go");
  }
  ThreadStart = ThreadSeconds();
  return NowUs();
}

double TimedEnd(double T0) {
  const double Took = (NowUs() - T0) / 1e6;
  ThreadTimes.push_back(ThreadSeconds() - ThreadStart);
  if (Profiling) {
    Profiling = false;
    ProfileStep("done", "stopped");
  }
  return Took;
}

void Fail(const char* What) {
  std::fprintf(stderr, "products_bench: %s\n", What);
  std::exit(2);
}

// ---- SQLite -----------------------------------------------------------------------------------------

void Check(int Rc, sqlite3* Db, int Want = SQLITE_OK) {
  if (Rc != Want) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(Db));
    std::exit(2);
  }
}

void Exec(sqlite3* Db, const char* Sql) { Check(sqlite3_exec(Db, Sql, nullptr, nullptr, nullptr), Db); }

int CollateTR16(void*, int NA, const void* A, int NB, const void* B) {
  return TextCompareKv(*UserTextCollationKv(), static_cast<const Char*>(A), NA / 2, static_cast<const Char*>(B), NB / 2);
}

// The table's case-insensitive comparison of texts (the one Locate takes, the same under every
// user), as a collation.
int CollateLocateNoCase(void*, int NA, const void* A, int NB, const void* B) {
  return TextCompareNoCaseKv(static_cast<const Char*>(A), size_t(NA / 2), static_cast<const Char*>(B), size_t(NB / 2));
}

// SQLite's side: "sqlite" opens the database as a program does that asks for nothing (UTF-8, SQLite's
// default), "sqlite16" keeps its texts in UTF-16 as the table does. Either side binds the texts as
// the program holds them, UTF-16 (sqlite3_bind_text16): a UTF-8 database converts them in the
// timed part, as it does for the program. The collations come in both encodings, so that SQLite
// calls the one its texts are kept in.
bool Utf16Db = false;

int CollateLocateNoCase8(void*, int NA, const void* A, int NB, const void* B) {
  static thread_local std::wstring WA, WB;
  benchsqlitetr::Utf8ToUtf16(static_cast<const unsigned char*>(A), NA, WA);
  benchsqlitetr::Utf8ToUtf16(static_cast<const unsigned char*>(B), NB, WB);
  return TextCompareNoCaseKv(WA.data(), WA.size(), WB.data(), WB.size());
}

sqlite3* OpenDb() {
  sqlite3* Db;
  Check(sqlite3_open(":memory:", &Db), Db);
  if (Utf16Db) Exec(Db, "PRAGMA encoding = 'UTF-16le'");
  Exec(Db, "PRAGMA journal_mode = OFF");
  Check(sqlite3_create_collation_v2(Db, "TR", SQLITE_UTF16LE, nullptr, CollateTR16, nullptr), Db);
  Check(sqlite3_create_collation_v2(Db, "TR", SQLITE_UTF8, nullptr, benchsqlitetr::CollateTR, nullptr), Db);
  Check(sqlite3_create_collation_v2(Db, "LOCATENOCASE", SQLITE_UTF16LE, nullptr, CollateLocateNoCase, nullptr), Db);
  Check(sqlite3_create_collation_v2(Db, "LOCATENOCASE", SQLITE_UTF8, nullptr, CollateLocateNoCase8, nullptr), Db);
  return Db;
}

void BindText(sqlite3_stmt* Q, int I, const String& S) {
  sqlite3_bind_text16(Q, I, S.c_str(), Integer(S.size() * sizeof(Char)), SQLITE_STATIC);
}

const char* const ProductsSchema =
    "CREATE TABLE t(id INTEGER PRIMARY KEY, code TEXT, name TEXT, category TEXT, price REAL, stock INTEGER, "
    "added REAL, active INTEGER, memo TEXT)";

// The eight fields of every product inserted (with its id when WithId).
void SqlInsertProducts(sqlite3* Db, const std::vector<TProduct>& P, bool WithId) {
  sqlite3_stmt* Q;
  Check(sqlite3_prepare_v2(Db,
                           WithId ? "INSERT INTO t VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"
                                  : "INSERT INTO t(code, name, category, price, stock, added, active, memo) "
                                    "VALUES(?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                           -1, &Q, nullptr),
        Db);
  Exec(Db, "BEGIN");
  for (const TProduct& R : P) {
    if (WithId) sqlite3_bind_int(Q, 1, R.Id);
    BindText(Q, 2, R.Code);
    BindText(Q, 3, R.Name);
    sqlite3_bind_text16(Q, 4, Categories[R.Category], -1, SQLITE_STATIC);
    sqlite3_bind_double(Q, 5, R.Price());
    sqlite3_bind_int(Q, 6, R.Stock);
    sqlite3_bind_double(Q, 7, Double(R.Day));
    sqlite3_bind_int(Q, 8, R.Active);
    BindText(Q, 9, R.Memo);
    Check(sqlite3_step(Q), Db, SQLITE_DONE);
    sqlite3_reset(Q);
  }
  Exec(Db, "COMMIT");
  sqlite3_finalize(Q);
}

UInt64 SqlTableDigest(sqlite3* Db, const char* Sql) {
  sqlite3_stmt* Q;
  Check(sqlite3_prepare_v2(Db, Sql, -1, &Q, nullptr), Db);
  UInt64 H = 1469598103934665603ull;
  const int Columns = sqlite3_column_count(Q);
  while (sqlite3_step(Q) == SQLITE_ROW) {
    for (int C = 0; C < Columns; ++C) {
      switch (sqlite3_column_type(Q, C)) {
        case SQLITE_INTEGER: H = Mix(H, UInt64(sqlite3_column_int64(Q, C))); break;
        case SQLITE_FLOAT: H = Mix(H, UInt64(std::llround(sqlite3_column_double(Q, C) * 100))); break;
        case SQLITE_TEXT:
          H = TextDigest(H, static_cast<const Char*>(sqlite3_column_text16(Q, C)), size_t(sqlite3_column_bytes16(Q, C)) / 2);
          break;
        default: H = Mix(H, 0); break;
      }
    }
  }
  sqlite3_finalize(Q);
  return H;
}

// ---- The table ----------------------------------------------------------------------------------------

TMemTableKv* NewProductsTable(bool WithId) {
  auto* T = new TMemTableKv(nullptr);
  if (WithId) T->GetFieldDefs()->Add(L"Id", ftInteger);
  T->GetFieldDefs()->Add(L"Code", ftWideString, 20);
  T->GetFieldDefs()->Add(L"Name", ftWideString, 40);
  T->GetFieldDefs()->Add(L"Category", ftWideString, 30);
  T->GetFieldDefs()->Add(L"Price", ftCurrency);
  T->GetFieldDefs()->Add(L"Stock", ftInteger);
  T->GetFieldDefs()->Add(L"Added", ftDate);
  T->GetFieldDefs()->Add(L"Active", ftBoolean);
  T->GetFieldDefs()->Add(L"Memo", ftWideMemo);
  return T;
}

void AppendProducts(TMemTableKv* T, const std::vector<TProduct>& P, bool WithId) {
  T->DisableControls();
  for (const TProduct& R : P) {
    if (WithId)
      T->AppendRecord({R.Id, R.Code, R.Name, String(Categories[R.Category]), R.Price(), R.Stock, TDateTime(Double(R.Day)),
                       R.Active, R.Memo});
    else
      T->AppendRecord({R.Code, R.Name, String(Categories[R.Category]), R.Price(), R.Stock, TDateTime(Double(R.Day)),
                       R.Active, R.Memo});
  }
  T->EnableControls();
}

// The table's records read back in its view's order, as SqlTableDigest reads SQLite's rows.
UInt64 TableDigest(TMemTableKv* T) {
  UInt64 H = 1469598103934665603ull;
  T->DisableControls();
  for (T->First(); !T->GetEof(); T->Next()) {
    for (Integer I = 0; I < T->GetFieldCount(); ++I) {
      TField* F = T->GetFields()->GetField(I);
      if (F->GetFieldKind() != fkData) continue;
      if (F->IsNull()) {
        H = Mix(H, 0);
        continue;
      }
      switch (F->GetDataType()) {
        case ftInteger: H = Mix(H, UInt64(Int64(F->GetAsInteger()))); break;
        case ftBoolean: H = Mix(H, UInt64(F->GetAsBoolean() ? 1 : 0)); break;
        case ftFloat: case ftCurrency: case ftDate: H = Mix(H, UInt64(std::llround(F->GetAsFloat() * 100))); break;
        default: {
          String S = F->GetAsString();
          H = TextDigest(H, S.c_str(), S.size());
        }
      }
    }
  }
  T->First();
  T->EnableControls();
  return H;
}

// ---- Jobs ------------------------------------------------------------------------------------------------

struct TRun {
  std::vector<double> Seconds;  // per round
  UInt64 Digest = 0;
  std::string Extra;  // more of the line
};

using TRound = std::function<double(int Round, TRun& Out)>;

// Append: three fields per record.
struct TThree {
  Integer Id;
  String Name;
  Double Amount;
};

std::vector<TThree> MakeThree(Integer Count) {
  std::mt19937 Rng(1071);
  std::vector<TThree> R(static_cast<size_t>(Count));
  for (Integer I = 0; I < Count; ++I) R[size_t(I)] = {I + 1, benchsqlitetr::BenchLongName(Rng, I), Double(Rng() % 10000000) / 100};
  return R;
}

void JobAppendRecord(const std::string& Side, Integer Records, int Rounds, TRun& Out) {
  const std::vector<TProduct> P = MakeProducts(Records, "hyphen");
  for (int Round = 0; Round < Rounds; ++Round) {
    if (Side == "sqlite") {
      sqlite3* Db = OpenDb();
      Exec(Db, "CREATE TABLE t(code TEXT, name TEXT, category TEXT, price REAL, stock INTEGER, added REAL, active INTEGER, "
               "memo TEXT)");
      sqlite3_stmt* Q;
      Check(sqlite3_prepare_v2(Db, "INSERT INTO t(code, name, category, price, stock, added, active, memo) "
                                   "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                               -1, &Q, nullptr),
            Db);
      const double T0 = TimedStart();
      Exec(Db, "BEGIN");
      for (const TProduct& R : P) {
        BindText(Q, 1, R.Code);
        BindText(Q, 2, R.Name);
        sqlite3_bind_text16(Q, 3, Categories[R.Category], -1, SQLITE_STATIC);
        sqlite3_bind_double(Q, 4, R.Price());
        sqlite3_bind_int(Q, 5, R.Stock);
        sqlite3_bind_double(Q, 6, Double(R.Day));
        sqlite3_bind_int(Q, 7, R.Active);
        BindText(Q, 8, R.Memo);
        Check(sqlite3_step(Q), Db, SQLITE_DONE);
        sqlite3_reset(Q);
      }
      Exec(Db, "COMMIT");
      sqlite3_finalize(Q);
      Out.Seconds.push_back(TimedEnd(T0));
      if (Round == 0) Out.Digest = SqlTableDigest(Db, "SELECT * FROM t ORDER BY rowid");
      sqlite3_close(Db);
    } else {
      std::unique_ptr<TMemTableKv> T(NewProductsTable(false));
      T->CreateDataSet();
      const double T0 = TimedStart();
      AppendProducts(T.get(), P, false);
      Out.Seconds.push_back(TimedEnd(T0));
      if (Round == 0) Out.Digest = TableDigest(T.get());
    }
  }
}

// The fill with a calculated field ("calc") or without ("plain"); the handler's calls and its own
// time in the fill are printed.
void JobCalc(const std::string& Side, Integer Records, int Rounds, TRun& Out) {
  const std::vector<TProduct> P = MakeProducts(Records, "hyphen");
  const bool WithCalc = Side == "calc";
  double Inside = 0;
  Int64 Calls = 0;
  std::vector<double> InsideRounds, CallRounds;
  double ReadCalls = 0;  // the handler's calls while every row was read twice after the fill
  double PerRecord = 0;   // the handler's own time for one run per record, timed in those reads
  for (int Round = 0; Round < Rounds; ++Round) {
    std::unique_ptr<TMemTableKv> T(NewProductsTable(false));
    TField *Value = nullptr, *Price = nullptr, *Stock = nullptr;
    if (WithCalc) {
      for (Integer I = 0; I < T->GetFieldDefs()->GetCount(); ++I) T->GetFieldDefs()->GetItem(I)->CreateField(T.get());
      auto* F = new TCurrencyField(T.get());
      F->SetFieldName(L"StockValue");
      F->SetFieldKind(fkCalculated);
      F->SetDataSet(T.get());
      T->SetOnCalcFields([&](TDataSet*) {
        const double T0 = NowUs();
        Value->SetAsCurrency(Price->GetAsCurrency() * Stock->GetAsInteger());
        Inside += NowUs() - T0;
        ++Calls;
      });
    }
    T->CreateDataSet();
    if (WithCalc) {
      Value = T->FieldByName(L"StockValue");
      Price = T->FieldByName(L"Price");
      Stock = T->FieldByName(L"Stock");
    }
    Inside = 0;
    Calls = 0;
    const double T0 = TimedStart();
    AppendProducts(T.get(), P, false);
    Out.Seconds.push_back(TimedEnd(T0));
    InsideRounds.push_back(Inside / 1e6);
    CallRounds.push_back(double(Calls));
    if (Round == 0) {
      Out.Digest = TableDigest(T.get());
      // The values read back, every row twice: each row's stock value is its price times its
      // stock, and the handler runs once per row.
      if (WithCalc) {
        Calls = 0;
        Inside = 0;
        T->DisableControls();
        Integer Wrong = 0;
        for (int Pass = 0; Pass < 2; ++Pass)
          for (T->First(); !T->GetEof(); T->Next())
            if (Value->GetAsCurrency() != Price->GetAsCurrency() * Stock->GetAsInteger()) ++Wrong;
        T->EnableControls();
        if (Wrong) Fail("a calculated value differs from its fields");
        ReadCalls = double(Calls);
        if (Calls) PerRecord = Inside / 1e6 / double(Calls) * double(Records);
      }
    }
  }
  char B[240];
  std::snprintf(B, sizeof B, " handler1=%.4f handlerlater=%.4f calls1=%.0f readcalls=%.0f handleronce=%.4f", InsideRounds[0],
                Median(std::vector<double>(InsideRounds.begin() + (Rounds > 1), InsideRounds.end())), CallRounds[0],
                ReadCalls, PerRecord);
  Out.Extra = B;
}

// The rows a job finds: ids through the code for the Locates.
std::vector<Integer> Probes(Integer Records, int Count, unsigned Seed) {
  std::mt19937 Rng(Seed);
  std::vector<Integer> R(static_cast<size_t>(Count));
  for (Integer& Id : R) Id = 1 + Integer(Rng() % Cardinal(Records));
  return R;
}

void JobLocate(const std::string& Job, const std::string& Side, Integer Records, int Rounds, TRun& Out) {
  const std::string Shape = Job == "locatemixed" || Job == "locatecase" ? "mixed" : Job == "locateplain" ? "plain" : "hyphen";
  const bool NoCase = Job == "locatecase";
  const bool Indexed = Job == "indexed";
  const bool Filtered = Job == "locatefiltered";
  const std::vector<TProduct> P = MakeProducts(Records, Shape);
  const std::vector<Integer> Ids = Probes(Records, Indexed ? 100000 : 100, 1453);
  std::vector<String> Keys;
  for (Integer Id : Ids) Keys.push_back(NoCase ? OtherCase(P[size_t(Id - 1)].Code) : P[size_t(Id - 1)].Code);
  if (Side == "sqlite") {
    sqlite3* Db = OpenDb();
    Exec(Db, ProductsSchema);
    SqlInsertProducts(Db, P, true);
    if (Indexed) Exec(Db, "CREATE INDEX t_code ON t(code)");
    sqlite3_stmt* Q;
    Check(sqlite3_prepare_v2(Db,
                             NoCase     ? "SELECT id FROM t WHERE code = ? COLLATE LOCATENOCASE LIMIT 1"
                             : Filtered ? "SELECT id FROM t WHERE code = ? AND active = 1 LIMIT 1"
                                        : "SELECT id FROM t WHERE code = ? LIMIT 1",
                             -1, &Q, nullptr),
          Db);
    for (int Round = 0; Round < Rounds; ++Round) {
      UInt64 H = 1469598103934665603ull;
      const double T0 = TimedStart();
      for (const String& K : Keys) {
        BindText(Q, 1, K);
        H = Mix(H, sqlite3_step(Q) == SQLITE_ROW ? UInt64(sqlite3_column_int(Q, 0)) : 0);
        sqlite3_reset(Q);
      }
      Out.Seconds.push_back(TimedEnd(T0));
      Out.Digest = H;
    }
    sqlite3_finalize(Q);
    sqlite3_close(Db);
    return;
  }
  std::unique_ptr<TMemTableKv> T(NewProductsTable(true));
  if (Indexed) T->GetIndexDefs()->Add(L"ByCode", L"Code", {});
  T->CreateDataSet();
  AppendProducts(T.get(), P, true);
  if (Filtered) {
    T->SetFilter(L"Active = True");
    T->SetFiltered(true);
  }
  TField* Id = T->FieldByName(L"Id");
  const TLocateOptions Options = NoCase ? TLocateOptions{loCaseInsensitive} : TLocateOptions{};
  T->DisableControls();
  for (int Round = 0; Round < Rounds; ++Round) {
    UInt64 H = 1469598103934665603ull;
    const double T0 = TimedStart();
    for (const String& K : Keys) H = Mix(H, T->Locate(L"Code", Variant(K), Options) ? UInt64(Id->GetAsInteger()) : 0);
    Out.Seconds.push_back(TimedEnd(T0));
    Out.Digest = H;
    T->First();
  }
  T->EnableControls();
}

const wchar_t* const FilterText = L"Category = 'Şarküteri' and Name like 'Ay%'";
const char* const FilterSql = "SELECT id FROM t WHERE category = 'Şarküteri' AND name LIKE 'Ay%' ORDER BY rowid";

// The ids of the table's view, in its order.
UInt64 ViewIds(TMemTableKv* T) {
  IMemTableKv* View = T;
  TField* Id = T->FieldByName(L"Id");
  UInt64 H = 1469598103934665603ull;
  const Integer N = View->InstantReadRowCount();
  for (Integer Row = 0; Row < N; ++Row) {
    View->InstantReadEnter(Row);
    H = Mix(H, UInt64(Id->GetAsInteger()));
    View->InstantReadLeave();
  }
  return Mix(H, UInt64(N));
}

UInt64 SqlIds(sqlite3* Db, const char* Sql) {
  sqlite3_stmt* Q;
  Check(sqlite3_prepare_v2(Db, Sql, -1, &Q, nullptr), Db);
  UInt64 H = 1469598103934665603ull;
  Integer N = 0;
  while (sqlite3_step(Q) == SQLITE_ROW) {
    H = Mix(H, UInt64(sqlite3_column_int(Q, 0)));
    ++N;
  }
  sqlite3_finalize(Q);
  return Mix(H, UInt64(N));
}

void JobSortFilter(const std::string& Job, const std::string& Side, Integer Records, int Rounds, TRun& Out) {
  const std::vector<TProduct> P = MakeProducts(Records, "hyphen");
  const bool Sort = Job == "sort";
  if (Side == "sqlite") {
    sqlite3* Db = OpenDb();
    Exec(Db, ProductsSchema);
    Exec(Db, "PRAGMA case_sensitive_like = ON");
    SqlInsertProducts(Db, P, true);
    const char* Sql = Sort ? "SELECT id FROM t ORDER BY name COLLATE TR, id" : FilterSql;
    for (int Round = 0; Round < Rounds; ++Round) {
      const double T0 = TimedStart();
      Out.Digest = SqlIds(Db, Sql);
      Out.Seconds.push_back(TimedEnd(T0));
    }
    sqlite3_close(Db);
    return;
  }
  std::unique_ptr<TMemTableKv> T(NewProductsTable(true));
  T->CreateDataSet();
  AppendProducts(T.get(), P, true);
  for (int Round = 0; Round < Rounds; ++Round) {
    const double T0 = TimedStart();
    if (Sort) {
      T->SetSortOrder(L"Name");
    } else {
      T->SetFilter(FilterText);
      T->SetFiltered(true);
    }
    Out.Seconds.push_back(TimedEnd(T0));
    Out.Digest = ViewIds(T.get());
    if (Sort) {
      T->SetSortOrder(String());
    } else {
      T->SetFiltered(false);
      T->SetFilter(String());
    }
  }
}

// The data grid over T on a shown form, grouped by the column of GroupBy, with a footer summing
// Sum, counting Count and taking the least of Least (their columns' indexes kept).
struct TGroupedGrid {
  std::unique_ptr<TDataSource> Source{new TDataSource(nullptr)};
  std::unique_ptr<TForm> Form{NewBenchForm(800, 600)};
  TDBGridKv* Grid = nullptr;
  TDBGridKvDataGroupsKv* Groups = nullptr;
  Integer SumColumn = 0, CountColumn = 0, LeastColumn = 0;
  TGroupedGrid(TMemTableKv* T, const wchar_t* GroupBy, const wchar_t* Sum, const wchar_t* Count, const wchar_t* Least) {
    Source->SetDataSet(T);
    Grid = new TDBGridKv(Form.get());
    Grid->SetBounds(0, 0, 800, 600);
    Grid->SetParent(Form.get());
    Grid->SetDataSource(Source.get());
    Form->Show();
    benchtiming::PumpBench();
    Groups = Grid->GetDataGrouping();
    SumColumn = Grid->FindFieldColumn(Sum)->GetIndex();
    CountColumn = Grid->FindFieldColumn(Count)->GetIndex();
    LeastColumn = Grid->FindFieldColumn(Least)->GetIndex();
    static_cast<TDBGridKvDataGroupLevelKv*>(Groups->GetGroupLevels()->Add())->SetColumn(Grid->FindFieldColumn(GroupBy));
    TGridDataGroupFooterKv* Footer = Groups->GetFooters()->Add();
    Footer->GetColumnItems()->GetItem(SumColumn)->SetValueType(gfvSumKv);
    Footer->GetColumnItems()->GetItem(CountColumn)->SetValueType(gfvCountKv);
    Footer->GetColumnItems()->GetItem(LeastColumn)->SetValueType(gfvMinKv);
    Footer->SetVisible(true);
  }
  ~TGroupedGrid() { Grid->SetDataSource(nullptr); }
};

// The data grid grouped by category, a footer summing the price, counting the ids and taking the
// least stock: the tree built and the first group's footer read. The digest: each category's sum,
// count and least stock, by category.
using TGroupTotals = std::tuple<String, Int64, Int64, Int64>;  // category, price in cents, count, least stock

void JobGroup(const std::string& Job, const std::string& Side, Integer Records, int Rounds, TRun& Out) {
  const std::vector<TProduct> P = MakeProducts(Records, "hyphen");
  auto Digest = [](std::vector<TGroupTotals> Groups) {
    std::sort(Groups.begin(), Groups.end());
    UInt64 H = 1469598103934665603ull;
    for (const auto& [Name, Cents, Count, Least] : Groups)
      H = Mix(Mix(Mix(TextDigest(H, Name.c_str(), Name.size()), UInt64(Cents)), UInt64(Count)), UInt64(Least));
    return Mix(H, Groups.size());
  };
  if (Side == "sqlite") {
    sqlite3* Db = OpenDb();
    Exec(Db, ProductsSchema);
    SqlInsertProducts(Db, P, true);
    sqlite3_stmt* Q;
    Check(sqlite3_prepare_v2(Db,
                             Job == "groupbinary"
                                 ? "SELECT category, SUM(price), COUNT(id), MIN(stock) FROM t GROUP BY category"
                                 : "SELECT category, SUM(price), COUNT(id), MIN(stock) FROM t GROUP BY category COLLATE TR",
                             -1, &Q, nullptr),
          Db);
    for (int Round = 0; Round < Rounds; ++Round) {
      std::vector<TGroupTotals> Groups;
      const double T0 = TimedStart();
      while (sqlite3_step(Q) == SQLITE_ROW)
        Groups.emplace_back(String(static_cast<const Char*>(sqlite3_column_text16(Q, 0)), size_t(sqlite3_column_bytes16(Q, 0)) / 2),
                            std::llround(sqlite3_column_double(Q, 1) * 100), sqlite3_column_int64(Q, 2),
                            sqlite3_column_int64(Q, 3));
      Out.Seconds.push_back(TimedEnd(T0));
      sqlite3_reset(Q);
      Out.Digest = Digest(Groups);
    }
    sqlite3_finalize(Q);
    sqlite3_close(Db);
    return;
  }
  std::unique_ptr<TMemTableKv> T(NewProductsTable(true));
  T->CreateDataSet();
  AppendProducts(T.get(), P, true);
  TGroupedGrid G(T.get(), L"Category", L"Price", L"Id", L"Stock");
  TDBGridKvDataGroupsKv* Groups = G.Groups;
  TGridGroupDataTreeKv* Tree = Groups->GetGroupDataTree();
  const Integer PriceColumn = G.SumColumn, IdColumn = G.CountColumn, StockColumn = G.LeastColumn;
  for (int Round = 0; Round < Rounds; ++Round) {
    const double T0 = TimedStart();
    Groups->SetActive(true);
    const Variant First = Tree->GetRoot()->GetDataItem(0)->GetFooterItem(0)->GetFooterValues(PriceColumn);
    Out.Seconds.push_back(TimedEnd(T0));
    if (VarIsNull(First)) Fail("the first group's footer is Null");
    std::vector<TGroupTotals> Found;
    TGroupDataTreeNodeKv* Root = Tree->GetRoot();
    for (Integer I = 0; I < Root->GetCount(); ++I) {
      TGroupDataTreeNodeKv* G = Root->GetDataItem(I);
      auto* Totals = G->GetFooterItem(0);
      Found.emplace_back(VarToStr(G->GetKeyValue()), std::llround(Totals->GetFooterValues(PriceColumn).AsDouble() * 100),
                         Int64(Totals->GetFooterValues(IdColumn).AsDouble()), Int64(Totals->GetFooterValues(StockColumn).AsDouble()));
    }
    Out.Digest = Digest(Found);
    Groups->SetActive(false);
    benchtiming::PumpBench();
  }
}

// ---- Order lines: the memory of a user's steps ---------------------------------------------------------

// A restaurant's order lines: an id, a product code of ten characters ("ÇK-0012345"), the day, the
// waiter (one of 60 names of up to 30 characters, Turkish letters among them), the quantity, the
// table's number and the price.
struct TOrderLine {
  Integer Id;
  String Code;
  Integer Day;
  Integer Waiter;
  Integer Quantity, Table;
  Int64 PriceCents;
  Double Price() const { return Double(PriceCents) / 100; }
};

const std::vector<String>& Waiters() {
  static const std::vector<String> W = [] {
    static const wchar_t* const Given[] = {L"Ayşe", L"Fatma", L"Zeynep", L"Elif", L"Şerife", L"Özlem", L"Gülsüm", L"İrem",
                                           L"Mehmet", L"Mustafa", L"Hüseyin", L"İbrahim", L"Ömer", L"Süleyman", L"Çağlar",
                                           L"Oğuz", L"Ümit", L"Ilgaz", L"Büşra", L"Emre"};
    static const wchar_t* const Surnames[] = {L"Yılmaz", L"Şahin", L"Çelik", L"Yıldırım", L"Öztürk", L"Doğan",
                                              L"Kılıç", L"Erdoğan", L"Güneş", L"Ünal", L"Işık", L"Karaağaçlıoğlu"};
    std::mt19937 Rng(1071);
    std::vector<String> R;
    while (R.size() < 60) {
      String Name = Given[Rng() % std::size(Given)];
      if (Rng() % 3 == 0) Name += String(L" ") + Given[Rng() % std::size(Given)];
      Name += String(L" ") + Surnames[Rng() % std::size(Surnames)];
      if (Name.size() <= 30 && std::find(R.begin(), R.end(), Name) == R.end()) R.push_back(Name);
    }
    return R;
  }();
  return W;
}

std::vector<TOrderLine> MakeOrderLines(Integer Count) {
  static const wchar_t Letters[] = L"ABCÇDEFGĞHIİJKLMNOÖPRSŞTUÜVYZ";
  std::mt19937 Rng(1453);
  std::vector<TOrderLine> L(static_cast<size_t>(Count));
  const Integer WaiterCount = Integer(Waiters().size());
  for (Integer I = 0; I < Count; ++I) {
    TOrderLine& R = L[size_t(I)];
    R.Id = I + 1;
    const Integer Product = Integer(Rng() % 2000000);
    wchar_t B[16];
    std::swprintf(B, std::size(B), L"%lc%lc-%07d", Letters[Product % 29], Letters[Product / 29 % 29], Product);
    R.Code = B;
    R.Day = 45292 + I / 2800;  // some 2,800 lines a day
    R.Waiter = Integer(Rng() % Cardinal(WaiterCount));
    R.Quantity = 1 + Integer(Rng() % 12);
    R.Table = 1 + Integer(Rng() % 80);
    R.PriceCents = 500 + Int64(Rng() % 250000);
  }
  return L;
}

// SQLite keeps the day as REAL and the price as INTEGER cents, as a program keeps money there.
const char* const OrderLinesSchema =
    "CREATE TABLE t(id INTEGER PRIMARY KEY, code TEXT, day REAL, waiter TEXT, quantity INTEGER, tableno INTEGER, "
    "price INTEGER)";

TMemTableKv* NewOrderLinesTable() {
  auto* T = new TMemTableKv(nullptr);
  T->GetFieldDefs()->Add(L"Id", ftInteger);
  T->GetFieldDefs()->Add(L"Code", ftWideString, 10);
  T->GetFieldDefs()->Add(L"Day", ftDate);
  T->GetFieldDefs()->Add(L"Waiter", ftWideString, 30);
  T->GetFieldDefs()->Add(L"Quantity", ftInteger);
  T->GetFieldDefs()->Add(L"TableNo", ftInteger);
  T->GetFieldDefs()->Add(L"Price", ftCurrency);
  return T;
}

const wchar_t* const OrderFilterText = L"Waiter = 'Ayşe Yılmaz' and Quantity > 6";

// The process's working set at its largest so far.
Int64 PeakResident() {
  PROCESS_MEMORY_COUNTERS C = {};
  C.cb = sizeof(C);
  return K32GetProcessMemoryInfo(GetCurrentProcess(), &C, sizeof(C)) ? Int64(C.PeakWorkingSetSize) : 0;
}

// Seven steps a user takes, each timed in every round: the fill by AppendRecord (SQLite: a
// prepared INSERT in one transaction), the data grid grouped by waiter with a footer (GROUP BY waiter COLLATE TR
// with SUM, COUNT and MIN), the sort by waiter (kept: ORDER BY waiter COLLATE TR, id), the filter on
// the sorted table (kept too: the same WHERE in that order), 100 Locates of codes, the save into a
// file (SQLite: its backup into one) and the load of a second copy from it, the first kept. Round
// 1 measures the bytes a line the fill grew the process's private memory by (and the table's own
// count of its pool, SQLite's of its heap) and the working set's peak over every step beyond what
// the process held before the fill.
void JobOrderLines(const std::string& Side, Integer Records, int Rounds) {
  const std::vector<TOrderLine> Lines = MakeOrderLines(Records);
  const std::vector<String>& W = Waiters();
  const std::vector<Integer> Probed = Probes(Records, 100, 1919);
  const std::string Steps[] = {"append", "group", "locate", "sort", "filter", "save", "load"};
  std::vector<std::vector<double>> Seconds(std::size(Steps));
  UInt64 Digests[std::size(Steps)] = {};
  double BytesPerLine = 0, OwnPerLine = 0, PeakMB = 0;
  wchar_t TempDir[MAX_PATH];
  GetTempPathW(MAX_PATH, TempDir);
  const String Path = String(TempDir) + L"qal-orderlines-" + IntToStr(Integer(GetCurrentProcessId())) + L".bin";
  for (int Round = 0; Round < Rounds; ++Round) {
    const Int64 Private0 = benchmemory::PrivateBytes(), Resident0 = benchmemory::ResidentBytes();
    auto Time = [&](size_t Step, const std::function<UInt64()>& Body) {
      static const char* Profiled = std::getenv("QAL_PRODUCTS_PROFILE_STEP");
      ProfileHere = !Profiled || !*Profiled || Steps[Step] == Profiled;
      const double T0 = TimedStart();
      const UInt64 D = Body();
      Seconds[Step].push_back(TimedEnd(T0));
      if (Round == 0) {
        Digests[Step] = D;
        // Where the memory goes: the working set after each step and its peak so far.
        // The table's pool: its blocks in use and what it took from the system; the process's private bytes.
        std::printf("STEPMEM %s %s after=%.1f peak=%.1f pool=%.1f pooltaken=%.1f private=%.1f\n", Steps[Step].c_str(),
                    Side.c_str(), Double(benchmemory::ResidentBytes() - Resident0) / 1048576,
                    Double(PeakResident() - Resident0) / 1048576, Double(MemTablePoolBytesInUseKv()) / 1048576,
                    Double(MemTablePoolBytesKv()) / 1048576, Double(benchmemory::PrivateBytes() - Private0) / 1048576);
      }
    };
    auto Appended = [&](Int64 Own) {
      if (Round) return;
      BytesPerLine = Double(benchmemory::PrivateBytes() - Private0) / Records;
      OwnPerLine = Double(Own) / Records;
    };
    if (Side == "sqlite") {
      sqlite3* Db = OpenDb();
      Exec(Db, OrderLinesSchema);
      Exec(Db, "PRAGMA case_sensitive_like = ON");
      const Int64 Used0 = sqlite3_memory_used();
      sqlite3_stmt* Q;
      Check(sqlite3_prepare_v2(Db, "INSERT INTO t VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)", -1, &Q, nullptr), Db);
      Time(0, [&] {
        Exec(Db, "BEGIN");
        for (size_t I = 0; I < Lines.size(); ++I) {
          const TOrderLine& R = Lines[I];
          sqlite3_bind_int(Q, 1, R.Id);
          BindText(Q, 2, R.Code);
          sqlite3_bind_double(Q, 3, Double(R.Day));
          BindText(Q, 4, W[size_t(R.Waiter)]);
          sqlite3_bind_int(Q, 5, R.Quantity);
          sqlite3_bind_int(Q, 6, R.Table);
          sqlite3_bind_int64(Q, 7, R.PriceCents);
          Check(sqlite3_step(Q), Db, SQLITE_DONE);
          sqlite3_reset(Q);
        }
        Exec(Db, "COMMIT");
        return UInt64(Lines.size());
      });
      sqlite3_finalize(Q);
      Appended(sqlite3_memory_used() - Used0);
      Time(1, [&] {
        sqlite3_stmt* G;
        Check(sqlite3_prepare_v2(Db, "SELECT waiter, SUM(price), COUNT(id), MIN(quantity) FROM t GROUP BY waiter COLLATE TR",
                                 -1, &G, nullptr),
              Db);
        UInt64 H = 1469598103934665603ull;
        while (sqlite3_step(G) == SQLITE_ROW)
          H = Mix(Mix(Mix(TextDigest(H, static_cast<const Char*>(sqlite3_column_text16(G, 0)),
                                     size_t(sqlite3_column_bytes16(G, 0)) / 2),
                          UInt64(sqlite3_column_int64(G, 1))),
                      UInt64(sqlite3_column_int64(G, 2))),
                  UInt64(sqlite3_column_int64(G, 3)));
        sqlite3_finalize(G);
        return H;
      });
      Time(3, [&] { return SqlIds(Db, "SELECT id FROM t ORDER BY waiter COLLATE TR, id"); });
      Time(4, [&] {
        return SqlIds(Db, "SELECT id FROM t WHERE waiter = 'Ayşe Yılmaz' AND quantity > 6 ORDER BY waiter COLLATE TR, id");
      });
      Time(2, [&] {
        sqlite3_stmt* L;
        Check(sqlite3_prepare_v2(Db, "SELECT id FROM t WHERE code = ? LIMIT 1", -1, &L, nullptr), Db);
        UInt64 H = 1469598103934665603ull;
        for (Integer Id : Probed) {
          BindText(L, 1, Lines[size_t(Id - 1)].Code);
          H = Mix(H, sqlite3_step(L) == SQLITE_ROW ? UInt64(sqlite3_column_int(L, 0)) : 0);
          sqlite3_reset(L);
        }
        sqlite3_finalize(L);
        return H;
      });
      auto Backup = [](sqlite3* To, sqlite3* From) {
        sqlite3_backup* B = sqlite3_backup_init(To, "main", From, "main");
        if (!B) Check(SQLITE_ERROR, To);
        sqlite3_backup_step(B, -1);
        Check(sqlite3_backup_finish(B), To);
      };
      Time(5, [&] {
        DeleteFileW(Path.c_str());
        sqlite3* F;
        Check(sqlite3_open16(Path.c_str(), &F), F);
        Backup(F, Db);
        sqlite3_close(F);
        return UInt64(1);
      });
      sqlite3* Copy = nullptr;
      Time(6, [&] {
        sqlite3* F;
        Check(sqlite3_open16(Path.c_str(), &F), F);
        Check(sqlite3_open(":memory:", &Copy), Copy);
        Backup(Copy, F);
        sqlite3_close(F);
        return SqlIds(Copy, "SELECT quantity FROM t ORDER BY id");
      });
      sqlite3_close(Copy);
      sqlite3_close(Db);
    } else {
      const Int64 Pool0 = MemTablePoolBytesInUseKv();
      std::unique_ptr<TMemTableKv> T(NewOrderLinesTable());
      T->CreateDataSet();
      Time(0, [&] {
        T->DisableControls();
        for (const TOrderLine& R : Lines)
          T->AppendRecord({R.Id, R.Code, TDateTime(Double(R.Day)), W[size_t(R.Waiter)], R.Quantity, R.Table, R.Price()});
        T->EnableControls();
        return UInt64(Lines.size());
      });
      Appended(MemTablePoolBytesInUseKv() - Pool0);
      TGroupedGrid G(T.get(), L"Waiter", L"Price", L"Id", L"Quantity");
      TDBGridKvDataGroupsKv* Groups = G.Groups;
      const Integer PriceColumn = G.SumColumn, IdColumn = G.CountColumn, QuantityColumn = G.LeastColumn;
      Time(1, [&] {
        Groups->SetActive(true);
        TGroupDataTreeNodeKv* Root = Groups->GetGroupDataTree()->GetRoot();
        // In the grid's order, which is SQLite's GROUP BY ... COLLATE TR.
        UInt64 H = 1469598103934665603ull;
        for (Integer I = 0; I < Root->GetCount(); ++I) {
          TGroupDataTreeNodeKv* G = Root->GetDataItem(I);
          auto* Totals = G->GetFooterItem(0);
          const String Key = VarToStr(G->GetKeyValue());
          H = Mix(Mix(Mix(TextDigest(H, Key.c_str(), Key.size()),
                          UInt64(std::llround(Totals->GetFooterValues(PriceColumn).AsDouble() * 100))),
                      UInt64(Int64(Totals->GetFooterValues(IdColumn).AsDouble()))),
                  UInt64(Int64(Totals->GetFooterValues(QuantityColumn).AsDouble())));
        }
        return H;
      });
      Groups->SetActive(false);
      benchtiming::PumpBench();
      if (Round == 0)
        std::printf("STEPMEM ungroup %s private=%.1f pool=%.1f\n", Side.c_str(),
                    Double(benchmemory::PrivateBytes() - Private0) / 1048576, Double(MemTablePoolBytesInUseKv()) / 1048576);
      TField* Id = T->FieldByName(L"Id");
      Time(2, [&] {
        T->DisableControls();
        UInt64 H = 1469598103934665603ull;
        for (Integer P : Probed)
          H = Mix(H, T->Locate(L"Code", Variant(Lines[size_t(P - 1)].Code), {}) ? UInt64(Id->GetAsInteger()) : 0);
        T->First();
        T->EnableControls();
        return H;
      });
      // The sorted and filtered view stays through the save and the load.
      Time(3, [&] {
        T->SetSortOrder(L"Waiter");
        return ViewIds(T.get());
      });
      Time(4, [&] {
        T->SetFilter(OrderFilterText);
        T->SetFiltered(true);
        return ViewIds(T.get());
      });
      Time(5, [&] {
        T->SaveToFile(Path);
        return UInt64(1);
      });
      std::unique_ptr<TMemTableKv> Copy(NewOrderLinesTable());
      Time(6, [&] {
        Copy->LoadFromFile(Path);
        // Each record's quantity in the storage's order, as SQLite's rows by id.
        TRecordsListKv* L = Copy->GetMemTableData()->GetRecordsList();
        UInt64 H = 1469598103934665603ull;
        const Integer N = L->GetCount();
        for (Integer I = 0; I < N; ++I) H = Mix(H, UInt64(L->GetRec(I)->GetValueRef(4).Int));
        return Mix(H, UInt64(N));
      });
    }
    if (Round == 0) PeakMB = Double(PeakResident() - Resident0) / 1048576;
    DeleteFileW(Path.c_str());
  }
  std::printf("MEMORY orderlines %s bytesperline=%.1f ownperline=%.1f peakmb=%.1f\n", Side.c_str(), BytesPerLine, OwnPerLine,
              PeakMB);
  for (size_t S = 0; S < std::size(Steps); ++S) {
    const std::vector<double>& X = Seconds[S];
    const double Later = X.size() > 1 ? Median(std::vector<double>(X.begin() + 1, X.end())) : X[0];
    std::printf("STEP %s %s round1=%.4f later=%.4f digest=%016llx\n", Steps[S].c_str(), Side.c_str(), X[0], Later,
                (unsigned long long)Digests[S]);
  }
}

// ---- The fill by either road, with its memory -----------------------------------------------------

// A fill of a shape by a road, as a program writes it: the names (an id, a name of 20-30
// characters, an amount) and the order lines, each by Append, the field writes and Post ("append":
// FieldByName(...)->SetAs...; "orders": Fields[i]->SetAs...) and by AppendRecord ("namesrecord",
// "ordersrecord"); SQLite: a prepared INSERT in one transaction. Round 1 also measures the bytes a
// record the fill grew the process's private memory by, each side's own count (the table's pool,
// SQLite's heap) and the working set's peak over the fill beyond what the process held before it.
void JobFill(const std::string& Job, const std::string& Side, Integer Records, int Rounds, TRun& Out) {
  const bool Names = Job == "append" || Job == "namesrecord";
  const bool Long = Job == "append" || Job == "orders";
  const std::vector<TThree> Rows = Names ? MakeThree(Records) : std::vector<TThree>();
  const std::vector<TOrderLine> Lines = Names ? std::vector<TOrderLine>() : MakeOrderLines(Records);
  const std::vector<String>& W = Waiters();
  double Bytes = 0, Own = 0, Peak = 0;
  for (int Round = 0; Round < Rounds; ++Round) {
    Int64 Private0 = 0, Resident0 = 0, Own0 = 0;
    auto Before = [&](Int64 Count) {
      Private0 = benchmemory::PrivateBytes();
      Resident0 = benchmemory::ResidentBytes();
      Own0 = Count;
    };
    auto After = [&](Int64 Count) {
      if (Round) return;
      Bytes = Double(benchmemory::PrivateBytes() - Private0) / Records;
      Own = Double(Count - Own0) / Records;
      Peak = Double(PeakResident() - Resident0) / 1048576;
    };
    if (Side == "sqlite") {
      sqlite3* Db = OpenDb();
      Exec(Db, Names ? "CREATE TABLE t(id INTEGER, name TEXT, amount REAL)" : OrderLinesSchema);
      sqlite3_stmt* Q;
      Check(sqlite3_prepare_v2(Db, Names ? "INSERT INTO t VALUES(?1, ?2, ?3)" : "INSERT INTO t VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                               -1, &Q, nullptr),
            Db);
      Before(sqlite3_memory_used());
      const double T0 = TimedStart();
      Exec(Db, "BEGIN");
      for (const TThree& R : Rows) {
        sqlite3_bind_int(Q, 1, R.Id);
        BindText(Q, 2, R.Name);
        sqlite3_bind_double(Q, 3, R.Amount);
        Check(sqlite3_step(Q), Db, SQLITE_DONE);
        sqlite3_reset(Q);
      }
      for (const TOrderLine& R : Lines) {
        sqlite3_bind_int(Q, 1, R.Id);
        BindText(Q, 2, R.Code);
        sqlite3_bind_double(Q, 3, Double(R.Day));
        BindText(Q, 4, W[size_t(R.Waiter)]);
        sqlite3_bind_int(Q, 5, R.Quantity);
        sqlite3_bind_int(Q, 6, R.Table);
        sqlite3_bind_int64(Q, 7, R.PriceCents);
        Check(sqlite3_step(Q), Db, SQLITE_DONE);
        sqlite3_reset(Q);
      }
      Exec(Db, "COMMIT");
      Out.Seconds.push_back(TimedEnd(T0));
      After(sqlite3_memory_used());
      sqlite3_finalize(Q);
      if (Round == 0) Out.Digest = SqlTableDigest(Db, "SELECT * FROM t ORDER BY rowid");
      sqlite3_close(Db);
      continue;
    }
    std::unique_ptr<TMemTableKv> T;
    if (Names) {
      T.reset(new TMemTableKv(nullptr));
      T->GetFieldDefs()->Add(L"Id", ftInteger);
      T->GetFieldDefs()->Add(L"Name", ftWideString, 30);
      T->GetFieldDefs()->Add(L"Amount", ftFloat);
    } else {
      T.reset(NewOrderLinesTable());
    }
    T->CreateDataSet();
    TFields& F = *T->GetFields();
    Before(MemTablePoolBytesInUseKv());
    const double T0 = TimedStart();
    T->DisableControls();
    if (Long) {
      for (const TThree& R : Rows) {
        T->Append();
        T->FieldByName(L"Id")->SetAsInteger(R.Id);
        T->FieldByName(L"Name")->SetAsString(R.Name);
        T->FieldByName(L"Amount")->SetAsFloat(R.Amount);
        T->Post();
      }
      for (const TOrderLine& R : Lines) {
        T->Append();
        F[0]->SetAsInteger(R.Id);
        F[1]->SetAsString(R.Code);
        F[2]->SetAsDateTime(TDateTime(Double(R.Day)));
        F[3]->SetAsString(W[size_t(R.Waiter)]);
        F[4]->SetAsInteger(R.Quantity);
        F[5]->SetAsInteger(R.Table);
        F[6]->SetAsCurrency(Currency::FromRaw(R.PriceCents * 100));
        T->Post();
      }
    } else {
      for (const TThree& R : Rows) T->AppendRecord({R.Id, R.Name, R.Amount});
      for (const TOrderLine& R : Lines)
        T->AppendRecord({R.Id, R.Code, TDateTime(Double(R.Day)), W[size_t(R.Waiter)], R.Quantity, R.Table, R.Price()});
    }
    T->EnableControls();
    Out.Seconds.push_back(TimedEnd(T0));
    After(MemTablePoolBytesInUseKv());
    if (Round == 0) Out.Digest = TableDigest(T.get());
  }
  char B[160];
  std::snprintf(B, sizeof B, " bytes1=%.1f own1=%.1f peak1=%.1f", Bytes, Own, Peak);
  Out.Extra = B;
}

// The long road taken apart ("probe" on the order lines, "probenames" on the names): each part
// timed over every record on a fresh table, a process of its own for each shape, so that what the
// long road pays beyond AppendRecord's direct road shows part by part: Append and Cancel; Append
// and Post of an empty record; the field writes alone, into one appended row; Append, the writes
// and Cancel; the whole road; AppendRecord. Prints each part's time a record on the clock and on
// the thread's processor time, the fastest of Rounds of each. QAL_PROBE_PART=N runs part N alone
// (from 0), for a profile of it.
void JobProbe(const std::string& Job, Integer Records, int Rounds) {
  const bool Names = Job == "probenames";
  const std::vector<TThree> Rows = Names ? MakeThree(Records) : std::vector<TThree>();
  const std::vector<TOrderLine> Lines = Names ? std::vector<TOrderLine>() : MakeOrderLines(Records);
  const std::vector<String>& W = Waiters();
  auto NewTable = [&] {
    TMemTableKv* T;
    if (Names) {
      T = new TMemTableKv(nullptr);
      T->GetFieldDefs()->Add(L"Id", ftInteger);
      T->GetFieldDefs()->Add(L"Name", ftWideString, 30);
      T->GetFieldDefs()->Add(L"Amount", ftFloat);
    } else {
      T = NewOrderLinesTable();
    }
    T->CreateDataSet();
    return T;
  };
  enum TPart { ptAppendCancel, ptAppendPost, ptWrites, ptWritesCancel, ptLong, ptRecord };
  const char* const Parts[] = {"Append, Cancel", "Append, Post (empty)", "writes alone", "Append, writes, Cancel",
                               "Append, writes, Post", "AppendRecord"};
  const char* Only = std::getenv("QAL_PROBE_PART");
  for (int Part = ptAppendCancel; Part <= ptRecord; ++Part) {
    if (Only && *Only && std::atoi(Only) != Part) continue;
    double Best = 0, BestCpu = 0;
    for (int Round = 0; Round < Rounds; ++Round) {
      std::unique_ptr<TMemTableKv> T(NewTable());
      TMemTableKv& D = *T;
      TFields& F = *D.GetFields();
      D.DisableControls();
      auto Writes = [&](size_t I) {
        if (Names) {
          const TThree& R = Rows[I];
          D.FieldByName(L"Id")->SetAsInteger(R.Id);
          D.FieldByName(L"Name")->SetAsString(R.Name);
          D.FieldByName(L"Amount")->SetAsFloat(R.Amount);
          return;
        }
        const TOrderLine& R = Lines[I];
        F[0]->SetAsInteger(R.Id);
        F[1]->SetAsString(R.Code);
        F[2]->SetAsDateTime(TDateTime(Double(R.Day)));
        F[3]->SetAsString(W[size_t(R.Waiter)]);
        F[4]->SetAsInteger(R.Quantity);
        F[5]->SetAsInteger(R.Table);
        F[6]->SetAsCurrency(Currency::FromRaw(R.PriceCents * 100));
      };
      const size_t N = size_t(Records);
      const double T0 = NowUs(), Cpu0 = ThreadSeconds();
      switch (Part) {
        case ptAppendCancel: for (size_t I = 0; I < N; ++I) { D.Append(); D.Cancel(); } break;
        case ptAppendPost: for (size_t I = 0; I < N; ++I) { D.Append(); D.Post(); } break;
        case ptWrites:
          D.Append();
          for (size_t I = 0; I < N; ++I) Writes(I);
          D.Cancel();
          break;
        case ptWritesCancel: for (size_t I = 0; I < N; ++I) { D.Append(); Writes(I); D.Cancel(); } break;
        case ptLong: for (size_t I = 0; I < N; ++I) { D.Append(); Writes(I); D.Post(); } break;
        case ptRecord:
          if (Names) for (const TThree& R : Rows) D.AppendRecord({R.Id, R.Name, R.Amount});
          else
            for (const TOrderLine& R : Lines)
              D.AppendRecord({R.Id, R.Code, TDateTime(Double(R.Day)), W[size_t(R.Waiter)], R.Quantity, R.Table, R.Price()});
          break;
      }
      const double Took = (NowUs() - T0) / 1e6, Cpu = ThreadSeconds() - Cpu0;
      D.EnableControls();
      if (Round == 0 || Took < Best) Best = Took;
      if (Round == 0 || Cpu < BestCpu) BestCpu = Cpu;
    }
    std::printf("PROBE %-24s %7.1f ns a record, %7.1f on the processor\n", Parts[Part], Best * 1e9 / Double(Records),
                BestCpu * 1e9 / Double(Records));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: products_bench JOB SIDE RECORDS ROUNDS\n");
    return 2;
  }
  const std::string Job = argv[1], Named = argv[2];
  // Both SQLite sides run SQLite's code: only the database's encoding differs.
  Utf16Db = Named == "sqlite16";
  const std::string Side = Utf16Db ? "sqlite" : Named;
  const Integer Records = std::atoi(argv[3]);
  const int Rounds = std::max(1, std::atoi(argv[4]));
  try {
    FrameworkStartup();
    MemTableDataKvStartup();
    const bool Grid = Job.rfind("group", 0) == 0 || Job == "orderlines";
    if (Grid) {
      DBAxisGridsKvStartup();
      DBGridKvStartup();
    }
    TRun Run;
    if (Job == "probe" || Job == "probenames") {
      JobProbe(Job, Records, Rounds);
      MemTableDataKvShutdown();
      FrameworkShutdown();
      return 0;
    }
    if (Job == "orderlines") {
      JobOrderLines(Side, Records, Rounds);
      DBGridKvShutdown();
      DBAxisGridsKvShutdown();
      MemTableDataKvShutdown();
      FrameworkShutdown();
      return 0;
    }
    if (Job == "append" || Job == "namesrecord" || Job == "orders" || Job == "ordersrecord") JobFill(Job, Side, Records, Rounds, Run);
    else if (Job == "appendrecord") JobAppendRecord(Side, Records, Rounds, Run);
    else if (Job == "calc") JobCalc(Side, Records, Rounds, Run);
    else if (Job.rfind("locate", 0) == 0 || Job == "indexed") JobLocate(Job, Side, Records, Rounds, Run);
    else if (Job == "sort" || Job == "filter") JobSortFilter(Job, Side, Records, Rounds, Run);
    else if (Grid) JobGroup(Job, Side, Records, Rounds, Run);
    else Fail("no such job");
    const double Later =
        Run.Seconds.size() > 1 ? Median(std::vector<double>(Run.Seconds.begin() + 1, Run.Seconds.end())) : Run.Seconds[0];
    const double CpuLater =
        ThreadTimes.size() > 1 ? Median(std::vector<double>(ThreadTimes.begin() + 1, ThreadTimes.end())) : ThreadTimes[0];
    std::printf("RESULT %s %s round1=%.4f later=%.4f cpu1=%.4f cpulater=%.4f digest=%016llx%s\n", Job.c_str(),
                Named.c_str(), Run.Seconds[0], Later, ThreadTimes[0], CpuLater, (unsigned long long)Run.Digest,
                Run.Extra.c_str());
    if (Grid) {
      DBGridKvShutdown();
      DBAxisGridsKvShutdown();
    }
    MemTableDataKvShutdown();
    FrameworkShutdown();
  } catch (const Exception& E) {
    std::fprintf(stderr, "failed: %ls\n", E.Message().c_str());
    return 1;
  }
  return 0;
}
