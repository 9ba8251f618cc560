// The grid accessories' steps, each timed beside its references in the same run, over an in-memory
// table of [records] records (id, a Turkish name of 6-10 letters, an amount BCD with two decimals, a
// date, a Boolean, a 40-character note) under a TDBGridKv with the six fields as columns and a sum
// footer on the amount. Each step runs [rounds] times, the sides in turn; the median of rounds 2
// and later is printed with the ratio to the first reference and whether the results agree.
//   grid_accessories_bench [records] [rounds]
// Steps:
//  - export: the whole grid (IsExportAll) as text, Unicode text and CSV into a memory stream,
//    against a direct loop over the table (First/Next, each field's DisplayText, the same
//    separators, quoting and encoding, titles and the footer sum) whose bytes must equal the
//    export's; and SQLite stepping a table of the same display texts and writing the same CSV.
//  - import: the exported text (no titles, no footer) read back into an empty table with appending
//    allowed, against a direct loop of Append, AsString per field and Post over the same cells;
//    SQLite's INSERT of the same cells in one transaction is printed as the second reference.
//  - rich: RTF and XML spreadsheet export against direct loops writing the same bytes, and the XML
//    export with 64 row backgrounds against one (RichExportBench.cpp).
//  - clipboard: the interchange format ("VCLDBIF") written by the grid against a direct loop writing
//    the same typed values, and read into an empty table (appending) against a direct loop decoding
//    the same bytes and assigning the values with the typed setters; a copy of all rows to the
//    clipboard against the six exports run alone into memory; a paste of the copied interchange
//    format into an empty table against a paste of the copied Unicode text.
//  - lookup: the lookup grid beside the table's Locate, over a table of its own (LookupGridBench.cpp).
//  - popupbox, dragwin: the popup data grid box and the title drag window (PopupBoxBench.cpp).
//  - hitcount: the search panel's count of matching cells on its thread (SearchPanelBench.cpp).
//  - aggr: the navigator's sums of a whole-grid selection against SQLite's aggregates
//    (SelectionAggrBench.cpp).
// QAL_ACCESSORY_STEPS names the steps to run (a comma list; default all).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/Classes.h"
#include "framework/Clipbrd.h"
#include "framework/DB.h"
#include "framework/Forms.h"
#include "framework/sysutils/Encoding.h"
#include "kvlib/dbgrid/DBGridKv.h"
#include "kvlib/gridextras/DBGridKvImpExp.h"
#include "kvlib/gridextras/DBGridKvXMLSpreadsheetExp.h"
#include "kvlib/memtable/MemTableDataKv.h"
#include "kvlib/memtable/MemTableKv.h"
#include "tools/bench/BenchSQLiteTR.h"
#include "tools/bench/BenchTiming.h"
#include "tools/bench/LookupGridBench.h"
#include "tools/bench/PopupBoxBench.h"
#include "tools/bench/RichExportBench.h"
#include "tools/bench/SearchPanelBench.h"
#include "tools/bench/SelectionAggrBench.h"
#include "sqlite3.h"

namespace {

using namespace benchtiming;

const wchar_t* const Fields[] = {L"ID", L"AD", L"TUTAR", L"TARIH", L"AKTIF", L"NOT"};
constexpr int FieldCount = 6;

void Check(int Rc, sqlite3* Db) {
  if (Rc != SQLITE_OK && Rc != SQLITE_DONE && Rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(Db));
    std::exit(2);
  }
}

// The benchmark's table with no records.
TMemTableKv* EmptyTable(TComponent* Owner) {
  auto* T = new TMemTableKv(Owner);
  T->GetFieldDefs()->Add(L"ID", ftInteger);
  T->GetFieldDefs()->Add(L"AD", ftWideString, 20);
  T->GetFieldDefs()->Add(L"TUTAR", ftBCD, 2);
  T->GetFieldDefs()->Add(L"TARIH", ftDate);
  T->GetFieldDefs()->Add(L"AKTIF", ftBoolean);
  T->GetFieldDefs()->Add(L"NOT", ftWideString, 40);
  T->CreateDataSet();
  return T;
}

TMemTableKv* MakeTable(TComponent* Owner, Integer Records) {
  TMemTableKv* T = EmptyTable(Owner);
  std::mt19937 Rng(1071);
  T->DisableControls();
  for (Integer I = 1; I <= Records; ++I) {
    String Name = benchsqlitetr::BenchRowName(Rng, I);
    String Note;
    while (Note.size() < 40) Note += benchsqlitetr::BenchRowName(Rng, I + 1) + L" ";
    Note.resize(40);
    T->AppendRecord({I, Name, Currency::FromRaw(Int64(Rng() % 10000000) * 100), TDateTime(36526 + Double(Rng() % 9000)),
                     (Rng() & 1) != 0, Note});
  }
  T->First();
  T->EnableControls();
  return T;
}

struct TGridSet {
  TForm* Form;
  TDataSource* Source;
  TDBGridKv* Grid;
  TGridSet(TDataSet* Table, bool Footer) {
    Form = new TForm(nullptr, 0);
    Form->AfterConstruction();
    Form->SetBounds(0, 0, 800, 600);
    Source = new TDataSource(Form);
    Source->SetDataSet(Table);
    Grid = new TDBGridKv(Form);
    Grid->SetBounds(0, 0, 800, 600);
    Grid->SetParent(Form);
    Grid->HandleNeeded();
    Grid->GetColumns()->BeginUpdate();
    for (const wchar_t* F : Fields) Grid->GetColumns()->Add()->SetFieldName(F);
    Grid->GetColumns()->EndUpdate();
    Grid->SetDataSource(Source);
    if (Footer) {
      Grid->SetFooterRowCount(1);
      Grid->GetColumns()->GetColumn(2)->GetFooter()->SetValueType(fvtSum);
    }
    Grid->LayoutChanged();
  }
  ~TGridSet() { delete Form; }
};

enum TKind { kText, kUnicode, kCSV };

String Cell(TKind Kind, const String& S) { return Kind == kCSV ? AnsiQuotedStr(S, L'"') : S; }
String Sep(TKind Kind) { return Kind == kCSV ? String(L";") : String(L"\t"); }

TBytes Encode(TKind Kind, const String& Text) {
  if (Kind == kUnicode) {
    const Byte* P = reinterpret_cast<const Byte*>(Text.data());
    return TBytes(P, P + Text.size() * 2);
  }
  return TEncoding::ANSI()->GetBytes(Text);
}

// The footer line as the export writes it: the amount's sum, empty cells elsewhere.
String FooterLine(TKind Kind, Int64 Raw) {
  String L;
  for (int C = 0; C < FieldCount; ++C) {
    if (C) L += Sep(Kind);
    L += Cell(Kind, C == 2 ? CurrToStrF(Currency::FromRaw(Raw), ffGeneral, 0) : String());
  }
  return L;
}

// The direct loop: the table read as the export writes it.
TBytes DirectExport(TDataSet* T, TKind Kind) {
  String Out;
  for (int C = 0; C < FieldCount; ++C) Out += (C ? Sep(Kind) : String()) + Cell(Kind, Fields[C]);
  TField* F[FieldCount];
  for (int C = 0; C < FieldCount; ++C) F[C] = T->FieldByName(Fields[C]);
  Int64 Raw = 0;
  T->DisableControls();
  for (T->First(); !T->GetEof(); T->Next()) {
    Out += L"\r\n";
    for (int C = 0; C < FieldCount; ++C) {
      if (C) Out += Sep(Kind);
      Out += Cell(Kind, F[C]->GetDisplayText());
    }
    if (!F[2]->IsNull()) Raw += F[2]->GetAsCurrency().Raw();
  }
  T->EnableControls();
  Out += L"\r\n" + FooterLine(Kind, Raw);
  return Encode(Kind, Out);
}

TBytes GridExport(TDBGridKv* Grid, TKind Kind) {
  TMemoryStream S;
  if (Kind == kText) ExportDBGridKvToStream(TDBGridKvExportAsText::StaticClass(), Grid, &S, true);
  if (Kind == kUnicode) ExportDBGridKvToStream(TDBGridKvExportAsUnicodeText::StaticClass(), Grid, &S, true);
  if (Kind == kCSV) ExportDBGridKvToStream(TDBGridKvExportAsCSV::StaticClass(), Grid, &S, true);
  const Byte* P = static_cast<const Byte*>(S.GetMemory());
  return TBytes(P, P + S.GetSize());
}

std::string Utf8(const String& S) {
  int N = WideCharToMultiByte(CP_UTF8, 0, S.data(), int(S.size()), nullptr, 0, nullptr, nullptr);
  std::string R(size_t(N), '\0');
  WideCharToMultiByte(CP_UTF8, 0, S.data(), int(S.size()), R.data(), N, nullptr, nullptr);
  return R;
}

// SQLite's table of the display texts, with the amount in cents beside them for the footer sum.
sqlite3* TextDatabase(TDataSet* T) {
  sqlite3* Db;
  Check(sqlite3_open(":memory:", &Db), Db);
  Check(sqlite3_exec(Db, "PRAGMA journal_mode=OFF; CREATE TABLE t(a,b,c,d,e,f,cents INTEGER); BEGIN", nullptr,
                     nullptr, nullptr),
        Db);
  sqlite3_stmt* Ins;
  Check(sqlite3_prepare_v2(Db, "INSERT INTO t VALUES(?,?,?,?,?,?,?)", -1, &Ins, nullptr), Db);
  // The grid over the table need not follow this walk.
  T->DisableControls();
  for (T->First(); !T->GetEof(); T->Next()) {
    for (int C = 0; C < FieldCount; ++C) {
      std::string S = Utf8(T->FieldByName(Fields[C])->GetDisplayText());
      sqlite3_bind_text(Ins, C + 1, S.data(), int(S.size()), SQLITE_TRANSIENT);
    }
    sqlite3_bind_int64(Ins, 7, T->FieldByName(L"TUTAR")->GetAsCurrency().Raw() / 100);
    Check(sqlite3_step(Ins), Db);
    sqlite3_reset(Ins);
  }
  T->First();
  T->EnableControls();
  sqlite3_finalize(Ins);
  Check(sqlite3_exec(Db, "COMMIT", nullptr, nullptr, nullptr), Db);
  return Db;
}

TBytes SQLiteCSV(sqlite3* Db) {
  String Out;
  for (int C = 0; C < FieldCount; ++C) Out += (C ? String(L";") : String()) + Cell(kCSV, Fields[C]);
  sqlite3_stmt* Q;
  Check(sqlite3_prepare_v2(Db, "SELECT a,b,c,d,e,f,cents FROM t ORDER BY rowid", -1, &Q, nullptr), Db);
  Int64 Cents = 0;
  std::wstring W;
  while (sqlite3_step(Q) == SQLITE_ROW) {
    Out += L"\r\n";
    for (int C = 0; C < FieldCount; ++C) {
      if (C) Out += L";";
      benchsqlitetr::Utf8ToUtf16(sqlite3_column_text(Q, C), sqlite3_column_bytes(Q, C), W);
      Out += AnsiQuotedStr(W, L'"');
    }
    Cents += sqlite3_column_int64(Q, 6);
  }
  sqlite3_finalize(Q);
  Out += L"\r\n" + FooterLine(kCSV, Cents * 100);
  return Encode(kCSV, Out);
}

// The cells of a data-only text export.
std::vector<std::vector<String>> SplitCells(const String& Text) {
  std::vector<std::vector<String>> Rows(1);
  String Cur;
  for (size_t I = 0; I < Text.size(); ++I) {
    const wchar_t C = Text[I];
    if (C == L'\t') {
      Rows.back().push_back(Cur);
      Cur.clear();
    } else if (C == L'\r' && I + 1 < Text.size() && Text[I + 1] == L'\n') {
      Rows.back().push_back(Cur);
      Cur.clear();
      Rows.emplace_back();
      ++I;
    } else {
      Cur += C;
    }
  }
  Rows.back().push_back(Cur);
  return Rows;
}

// Every record's display texts, for comparing two tables.
String Dump(TDataSet* T) {
  String R;
  T->DisableControls();
  for (T->First(); !T->GetEof(); T->Next())
    for (int C = 0; C < FieldCount; ++C) R += T->FieldByName(Fields[C])->GetDisplayText() + L"\x1F";
  T->EnableControls();
  return R;
}


struct TLine {
  const char* What;
  std::vector<double> Side, Ref, Ref2;
  bool Same = true;
};

double LaterMedian(const std::vector<double>& V) {
  return Median(std::vector<double>(V.begin() + (V.size() > 1 ? 1 : 0), V.end()));
}

void Print(const TLine& L, const char* RefName, const char* Ref2Name) {
  const double S = LaterMedian(L.Side), R = LaterMedian(L.Ref), R2 = LaterMedian(L.Ref2);
  std::printf("%-22s | grid %8.1f ms | %-11s %8.1f ms | %-14s %8.1f ms | %5.2f x (goal <= 2.0, <= 1000 ms) | %s\n",
              L.What, S / 1000, RefName, R / 1000, Ref2Name, R2 / 1000, S / R,
              L.Same ? "same result" : "RESULTS DIFFER");
}

// ---- Clipboard -----------------------------------------------------------------------------------

// The interchange bytes of the table as a direct loop writes them: the header, each field's typed
// value (ID as an integer, AD and NOT wide, TUTAR and TARIH as doubles, AKTIF as ANSI text), 0.
TBytes DirectVclDbif(TDataSet* T) {
  std::string Out("VCLDBIF\x01", 8);
  const int32_t Count = FieldCount;
  Out.append(reinterpret_cast<const char*>(&Count), 4);
  for (int C = 0; C < FieldCount; ++C) Out.append("\x01\x00", 2);
  TField* F[FieldCount];
  for (int C = 0; C < FieldCount; ++C) F[C] = T->FieldByName(Fields[C]);
  auto Put = [&](const void* P, size_t N) { Out.append(static_cast<const char*>(P), N); };
  T->DisableControls();
  for (T->First(); !T->GetEof(); T->Next()) {
    for (int C = 0; C < FieldCount; ++C) {
      if (F[C]->IsNull()) {
        Out += '\x02';
        continue;
      }
      switch (C) {
        case 0: {
          const int32_t V = F[C]->GetAsInteger();
          Out += '\x03';
          Put(&V, 4);
          break;
        }
        case 2: case 3: {
          const double V = F[C]->GetAsFloat();
          Out += '\x04';
          Put(&V, 8);
          break;
        }
        case 4: {
          const AnsiString V = F[C]->GetAsAnsiString();
          const int32_t N = int32_t(V.size());
          Out += '\x05';
          Put(&N, 4);
          Put(V.data(), V.size());
          break;
        }
        default: {
          const String V = F[C]->GetAsWideString();
          const int32_t N = int32_t(V.size() * 2);
          Out += '\x07';
          Put(&N, 4);
          Put(V.data(), V.size() * 2);
        }
      }
    }
  }
  T->EnableControls();
  Out += '\0';
  return TBytes(Out.begin(), Out.end());
}

// The direct reader: the same bytes decoded and each value given to its field's typed setter.
void DirectVclDbifRead(const TBytes& B, TDataSet* Into) {
  TField* F[FieldCount];
  for (int C = 0; C < FieldCount; ++C) F[C] = Into->FieldByName(Fields[C]);
  size_t P = 12 + 2 * FieldCount;
  Into->DisableControls();
  while (P < B.size() && B[P] != 0) {
    Into->Append();
    for (int C = 0; C < FieldCount; ++C) {
      const Byte Tag = B[P++];
      int32_t N = 0;
      switch (Tag) {
        case 2: F[C]->Clear(); break;
        case 3: std::memcpy(&N, &B[P], 4); P += 4; F[C]->SetAsInteger(N); break;
        case 4: {
          double V;
          std::memcpy(&V, &B[P], 8);
          P += 8;
          F[C]->SetAsFloat(V);
          break;
        }
        case 5:
          std::memcpy(&N, &B[P], 4);
          P += 4;
          F[C]->SetAsAnsiString(AnsiString(reinterpret_cast<const char*>(&B[P]), size_t(N)));
          P += size_t(N);
          break;
        case 7: {
          std::memcpy(&N, &B[P], 4);
          P += 4;
          String V(size_t(N / 2), L'\0');
          std::memcpy(V.data(), &B[P], size_t(N));
          P += size_t(N);
          F[C]->SetAsString(V);
          break;
        }
      }
    }
    Into->Post();
  }
  Into->EnableControls();
}

TBytes StreamBytes(TMemoryStream& S) {
  const Byte* P = static_cast<const Byte*>(S.GetMemory());
  return TBytes(P, P + S.GetSize());
}

// The clipboard's paste into a new empty table under a grid (appending): the table's dump, and
// the paste's time in microseconds.
String PasteInto(double& Us) {
  auto* Owner = new TComponent(nullptr);
  TMemTableKv* Into = EmptyTable(Owner);
  auto Set = std::make_unique<TGridSet>(Into, false);
  Set->Grid->SetSelectedIndex(0);
  Us = TimePerOp(1, [&](int) {
    PasteDBGridKvFromClipboard(Set->Grid, false);
    if (Into->GetState() != dsBrowse) Into->Post();
  });
  const String D = Dump(Into);
  Set.reset();
  delete Owner;
  return D;
}

bool StepClipboard(TDataSet* Table, TDBGridKv* Grid, int Rounds) {
  bool AllSame = true;
  // The writer.
  {
    TLine Line{"VCLDBIF write"};
    TBytes Side, Ref;
    for (int Round = 0; Round < Rounds; ++Round) {
      InTurn(Round,
             [&] {
               Line.Side.push_back(TimePerOp(1, [&](int) {
                 TMemoryStream S;
                 ExportDBGridKvToStream(TDBGridKvExportAsVCLDBIF::StaticClass(), Grid, &S, true);
                 Side = StreamBytes(S);
               }));
             },
             [&] { Line.Ref.push_back(TimePerOp(1, [&](int) { Ref = DirectVclDbif(Table); })); });
      PumpBench();
    }
    Line.Same = Side == Ref;
    AllSame = AllSame && Line.Same;
    Print(Line, "direct loop", "-");
  }
  // The reader.
  const TBytes Data = DirectVclDbif(Table);
  const String Original = Dump(Table);
  {
    TLine Line{"VCLDBIF read"};
    String SideDump, RefDump;
    for (int Round = 0; Round < Rounds; ++Round) {
      auto* Owner = new TComponent(nullptr);
      TMemTableKv* Into = EmptyTable(Owner);
      TMemTableKv* Direct = EmptyTable(Owner);
      auto Set = std::make_unique<TGridSet>(Into, false);
      Set->Grid->SetSelectedIndex(0);
      InTurn(Round,
             [&] {
               Line.Side.push_back(TimePerOp(1, [&](int) {
                 TMemoryStream S;
                 S.WriteBuffer(Data.data(), Integer(Data.size()));
                 S.SetPosition(0);
                 ImportDBGridKvFromStream(TDBGridKvImportAsVCLDBIF::StaticClass(), Set->Grid, &S, false);
               }));
             },
             [&] { Line.Ref.push_back(TimePerOp(1, [&](int) { DirectVclDbifRead(Data, Direct); })); });
      if (Round == 0) Line.Same = Dump(Into) == Original && Dump(Direct) == Original;
      Set.reset();
      delete Owner;
      PumpBench();
    }
    AllSame = AllSame && Line.Same;
    Print(Line, "direct loop", "-");
  }
  // Copy against the six exports alone.
  {
    TLine Line{"copy to clipboard"};
    for (int Round = 0; Round < Rounds; ++Round) {
      InTurn(Round, [&] { Line.Side.push_back(TimePerOp(1, [&](int) { CopyDBGridKvToClipboard(Grid, true); })); },
             [&] {
               Line.Ref.push_back(TimePerOp(1, [&](int) {
                 for (TDBGridKvExportClass W :
                      {TDBGridKvExportAsText::StaticClass(), TDBGridKvExportAsUnicodeText::StaticClass(),
                       TDBGridKvExportAsCSV::StaticClass(), TDBGridKvExportAsRTF::StaticClass(),
                       TDBGridKvExportAsVCLDBIF::StaticClass(), TDBGridKvExportAsXMLSpreadsheet::StaticClass()}) {
                   TMemoryStream S;
                   ExportDBGridKvToStream(W, Grid, &S, true);
                 }
               }));
             });
      PumpBench();
    }
    Line.Same = Clipboard()->HasFormat(CF_VCLDBIF) && Clipboard()->HasFormat(CF_RICHTEXT);
    AllSame = AllSame && Line.Same;
    std::printf("%-22s | grid %8.1f ms | six exports %8.1f ms | %5.2f x (goal <= 1.2) | %s\n", Line.What,
                LaterMedian(Line.Side) / 1000, LaterMedian(Line.Ref) / 1000,
                LaterMedian(Line.Side) / LaterMedian(Line.Ref), Line.Same ? "same result" : "RESULTS DIFFER");
  }
  // Paste: the copied interchange format against the copied Unicode text, data only.
  {
    const bool Titles = Grid->GetOptions().Contains(dgTitles);
    const Integer Footers = Grid->GetFooterRowCount();
    Grid->SetOptions(Grid->GetOptions() - TDBGridOptions{dgTitles});
    Grid->SetFooterRowCount(0);
    TMemoryStream V, U;
    ExportDBGridKvToStream(TDBGridKvExportAsVCLDBIF::StaticClass(), Grid, &V, true);
    ExportDBGridKvToStream(TDBGridKvExportAsUnicodeText::StaticClass(), Grid, &U, true);
    StreamWriteZeroWideChar(&U);
    if (Titles) Grid->SetOptions(Grid->GetOptions() + TDBGridOptions{dgTitles});
    Grid->SetFooterRowCount(Footers);
    TLine Line{"paste VCLDBIF"};
    String SideDump, RefDump;
    for (int Round = 0; Round < Rounds; ++Round) {
      InTurn(Round,
             [&] {
               Clipboard()->Open();
               StreamToClipboard(CF_VCLDBIF, &V);
               Clipboard()->Close();
               double Us;
               SideDump = PasteInto(Us);
               Line.Side.push_back(Us);
             },
             [&] {
               Clipboard()->Open();
               StreamToClipboard(CF_UNICODETEXT, &U);
               Clipboard()->Close();
               double Us;
               RefDump = PasteInto(Us);
               Line.Ref.push_back(Us);
             });
      PumpBench();
    }
    Line.Same = SideDump == Original && RefDump == Original;
    AllSame = AllSame && Line.Same;
    std::printf("%-22s | grid %8.1f ms | Unicode text paste %8.1f ms | %5.2f x (goal <= 1.0) | %s\n", Line.What,
                LaterMedian(Line.Side) / 1000, LaterMedian(Line.Ref) / 1000,
                LaterMedian(Line.Side) / LaterMedian(Line.Ref), Line.Same ? "same result" : "RESULTS DIFFER");
  }
  return AllSame;
}

}  // namespace

int RunBench(int argc, char** argv) {
  const Integer Records = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int Rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  if (Records < 1 || Rounds < 2) {
    std::fprintf(stderr, "usage: grid_accessories_bench [records >= 1] [rounds >= 2]\n");
    return 2;
  }
  FrameworkStartup();
  MemTableDataKvStartup();
  DBGridKvStartup();
  const char* Env = std::getenv("QAL_ACCESSORY_STEPS");
  const std::string Steps = Env && *Env ? "," + std::string(Env) + "," : "";
  auto Runs = [&](const char* Name) { return Steps.empty() || Steps.find("," + std::string(Name) + ",") != std::string::npos; };
  auto* Holder = new TComponent(nullptr);
  TMemTableKv* Table = MakeTable(Holder, Runs("export") || Runs("import") || Runs("rich") || Runs("clipboard") ? Records : 1);
  bool AllSame = true;
  if (Runs("export")) {
    TGridSet Set(Table, true);
    sqlite3* Db = TextDatabase(Table);
    std::printf("grid accessories over %d records, ANSI code page %u; milliseconds, median of rounds 2..%d\n",
                int(Records), unsigned(TEncoding::ANSI()->GetCodePage()), Rounds);
    const struct {
      TKind Kind;
      const char* What;
    } Kinds[] = {{kText, "export text"}, {kUnicode, "export Unicode text"}, {kCSV, "export CSV"}};
    for (const auto& K : Kinds) {
      TLine Line{K.What};
      TBytes Grid, Direct, Lite;
      for (int Round = 0; Round < Rounds; ++Round) {
        InTurn(Round, [&] { Line.Side.push_back(TimePerOp(1, [&](int) { Grid = GridExport(Set.Grid, K.Kind); })); },
               [&] {
                 Line.Ref.push_back(TimePerOp(1, [&](int) { Direct = DirectExport(Table, K.Kind); }));
                 if (K.Kind == kCSV) Line.Ref2.push_back(TimePerOp(1, [&](int) { Lite = SQLiteCSV(Db); }));
               });
        PumpBench();
      }
      Line.Same = Grid == Direct && (K.Kind != kCSV || Lite == Direct);
      AllSame = AllSame && Line.Same;
      Print(Line, "direct loop", K.Kind == kCSV ? "SQLite step" : "-");
    }
    sqlite3_close(Db);
  }

  // Import: the data lines of a text export, into an empty table.
  if (Runs("import")) {
    TGridSet Source(Table, false);
    Source.Grid->SetOptions(Source.Grid->GetOptions() - TDBGridOptions{dgTitles});
    const TBytes Text = GridExport(Source.Grid, kText);
    const String Decoded = TEncoding::ANSI()->GetString(Text);
    const auto Cells = SplitCells(Decoded);
    TLine Line{"import text"};
    String GridDump, DirectDump;
    Int64 LiteRows = 0;
    for (int Round = 0; Round < Rounds; ++Round) {
      auto* Owner = new TComponent(nullptr);
      TMemTableKv* Into = EmptyTable(Owner);
      TMemTableKv* Direct = EmptyTable(Owner);
      auto Set = std::make_unique<TGridSet>(Into, false);
      Set->Grid->SetSelectedIndex(0);
      // The stream is the import's input, as the split cells are the loop's: filled before the clock.
      TMemoryStream S;
      S.WriteBuffer(Text.data(), Integer(Text.size()));
      S.SetPosition(0);
      InTurn(Round,
             [&] {
               Line.Side.push_back(TimePerOp(1, [&](int) {
                 ImportDBGridKvFromStream(TDBGridKvImportAsText::StaticClass(), Set->Grid, &S, false);
               }));
             },
             [&] {
               Line.Ref.push_back(TimePerOp(1, [&](int) {
                 TField* F[FieldCount];
                 for (int C = 0; C < FieldCount; ++C) F[C] = Direct->FieldByName(Fields[C]);
                 Direct->DisableControls();
                 for (const auto& Row : Cells) {
                   Direct->Append();
                   for (int C = 0; C < FieldCount && C < int(Row.size()); ++C) F[C]->SetAsString(Row[size_t(C)]);
                   Direct->Post();
                 }
                 Direct->EnableControls();
               }));
               Line.Ref2.push_back(TimePerOp(1, [&](int) {
                 sqlite3* Db;
                 Check(sqlite3_open(":memory:", &Db), Db);
                 Check(sqlite3_exec(Db, "PRAGMA journal_mode=OFF; CREATE TABLE t(a,b,c,d,e,f); BEGIN", nullptr,
                                    nullptr, nullptr),
                       Db);
                 sqlite3_stmt* Ins;
                 Check(sqlite3_prepare_v2(Db, "INSERT INTO t VALUES(?,?,?,?,?,?)", -1, &Ins, nullptr), Db);
                 for (const auto& Row : Cells) {
                   for (int C = 0; C < FieldCount && C < int(Row.size()); ++C) {
                     std::string S = Utf8(Row[size_t(C)]);
                     sqlite3_bind_text(Ins, C + 1, S.data(), int(S.size()), SQLITE_TRANSIENT);
                   }
                   Check(sqlite3_step(Ins), Db);
                   sqlite3_reset(Ins);
                 }
                 sqlite3_finalize(Ins);
                 Check(sqlite3_exec(Db, "COMMIT", nullptr, nullptr, nullptr), Db);
                 sqlite3_stmt* Q;
                 Check(sqlite3_prepare_v2(Db, "SELECT count(*) FROM t", -1, &Q, nullptr), Db);
                 sqlite3_step(Q);
                 LiteRows = sqlite3_column_int64(Q, 0);
                 sqlite3_finalize(Q);
                 sqlite3_close(Db);
               }));
             });
      if (Round == 0) {
        GridDump = Dump(Into);
        DirectDump = Dump(Direct);
        Line.Same = GridDump == DirectDump && GridDump == Dump(Table) && LiteRows == Int64(Cells.size());
      }
      Set.reset();
      delete Owner;
      PumpBench();
    }
    AllSame = AllSame && Line.Same;
    Print(Line, "direct loop", "SQLite INSERT");
  }
  if (Runs("rich")) {
    TGridSet Set(Table, true);
    AllSame = StepRichExport(Table, Set.Grid, Rounds) && AllSame;
  }
  if (Runs("clipboard")) {
    TGridSet Set(Table, true);
    AllSame = StepClipboard(Table, Set.Grid, Rounds) && AllSame;
  }
  if (Runs("lookup")) AllSame = StepLookupGrid(Rounds) && AllSame;
  if (Runs("popupbox")) AllSame = StepPopupBox(Rounds) && AllSame;
  if (Runs("dragwin")) AllSame = StepTitleDragWin(Rounds) && AllSame;
  if (Runs("hitcount")) AllSame = StepSearchPanelHitCount(Rounds) && AllSame;
  if (Runs("aggr")) AllSame = StepSelectionAggr(Rounds) && AllSame;
  delete Holder;
  DBGridKvShutdown();
  MemTableDataKvShutdown();
  FrameworkShutdown();
  return AllSame ? 0 : 1;
}

int main(int argc, char** argv) {
  try {
    return RunBench(argc, argv);
  } catch (const Exception& E) {
    std::fprintf(stderr, "failed: %ls\n", E.Message().c_str());
    return 1;
  }
}
