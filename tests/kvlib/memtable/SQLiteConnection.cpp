/*
 * Runs SQL on an SQLite database for the data driver and hands query rows back as typed datasets.
 * A command asks the connection for the parameter names of its current text and fills them from a
 * record's fields; ExecuteCommand then prepares the text, binds the values by name and steps it.
 * ColumnType picks the type of each result field and SetField fills it row by row. Dates and
 * decimals travel as text, so Bind and SetField have to agree on their form. Engine errors leave
 * as ESQLiteErrorKv.
 */
#include "tests/kvlib/memtable/SQLiteConnection.h"

#include <sqlite3.h>

#include <cstdio>
#include <memory>

#include "framework/FMTBcd.h"
#include "framework/SysUtils.h"
#include "tests/framework/db/ArrayDataSet.h"

namespace SQLiteConnectionKv {

// A prepared statement, finalised with its scope.
struct TStatement {
  // Stays null when preparing fails or the text holds no statement; sqlite3_finalize accepts null.
  // Copying is deleted because two owners would finalise one statement twice.
  sqlite3_stmt* S = nullptr;
  TStatement() = default;
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;
  ~TStatement() { sqlite3_finalize(S); }
};

// The text is fetched before its length, so the byte count is that of the UTF-16 form. NULL comes
// back as an empty string, so callers that must tell the two apart check the column type first.
String Text16(sqlite3_stmt* S, int Column) {
  auto* P = static_cast<const wchar_t*>(sqlite3_column_text16(S, Column));
  return P ? String(P, size_t(sqlite3_column_bytes16(S, Column)) / sizeof(wchar_t)) : String();
}

// "YYYY-MM-DD", with " HH:MM:SS" when the value has a time and ".mmm" when it has milliseconds.
String DateTimeText(TDateTime Value) {
  Word Y, Mo, D, H, Mi, Se, Ms;
  DecodeDate(Value, Y, Mo, D);
  DecodeTime(Value, H, Mi, Se, Ms);
  char Buf[40];
  // A value at exactly midnight is written as a date alone: 2024-05-06 00:00:00 becomes
  // "2024-05-06". TextDateTime reads the absent time as zeros, so the value survives the round
  // trip.
  if (H == 0 && Mi == 0 && Se == 0 && Ms == 0) std::snprintf(Buf, sizeof Buf, "%04u-%02u-%02u", Y, Mo, D);
  else if (Ms == 0) std::snprintf(Buf, sizeof Buf, "%04u-%02u-%02u %02u:%02u:%02u", Y, Mo, D, H, Mi, Se);
  else std::snprintf(Buf, sizeof Buf, "%04u-%02u-%02u %02u:%02u:%02u.%03u", Y, Mo, D, H, Mi, Se, Ms);
  return UTF8ToString(Buf);
}

// The reverse of DateTimeText, a time alone ("HH:MM:SS") too.
TDateTime TextDateTime(const String& Text) {
  unsigned Y = 0, Mo = 0, D = 0, H = 0, Mi = 0, Se = 0, Ms = 0;
  std::string T = UTF8Encode(Text);
  // sscanf returns how many numbers it read, so a date alone gives 3 and leaves the time at zero.
  // For "23:59:58" it stops after 1, at the missing "-", and the text falls through to the time
  // pattern.
  if (std::sscanf(T.c_str(), "%u-%u-%u %u:%u:%u.%u", &Y, &Mo, &D, &H, &Mi, &Se, &Ms) >= 3)
    return TDateTime(double(EncodeDate(Word(Y), Word(Mo), Word(D))) + double(EncodeTime(Word(H), Word(Mi), Word(Se), Word(Ms))));
  if (std::sscanf(T.c_str(), "%u:%u:%u.%u", &H, &Mi, &Se, &Ms) >= 3) return EncodeTime(Word(H), Word(Mi), Word(Se), Word(Ms));
  throw ESQLiteErrorKv(L"Not a date or time: " + Text);
}

// A field of a query's column, from its declared type as a real driver reads it (its first row's
// value when the column has none: an expression).
struct TColumnType {
  TFieldType Type = ftWideString;
  Integer Size = 0;
  Integer Precision = 0;
};

// Matches parts of the upper-cased declaration, so the order of the tests matters: BIGINT and
// SMALLINT contain INT, and DATETIME contains both DATE and TIME, so the longer names are tried
// first.
TColumnType ColumnType(const char* Decl, int Storage) {
  TColumnType R;
  std::string D;
  for (const char* P = Decl ? Decl : ""; *P; ++P) D += char(std::toupper(static_cast<unsigned char>(*P)));
  auto Has = [&](const char* Part) { return D.find(Part) != std::string::npos; };
  unsigned A = 0, B = 0;
  size_t Open = D.find('(');
  // Counts the numbers in the brackets: "decimal(18,4)" gives 2 with A = 18 and B = 4,
  // "varchar(60)" gives 1, and a plain "text" gives 0.
  int Numbers = Open == std::string::npos ? 0 : std::sscanf(D.c_str() + Open, "(%u,%u", &A, &B);
  if (D.empty()) {
    // An expression has no declared type, so the storage class of its first value decides. A NULL
    // there, or a result without rows, gives a wide string of 255.
    R.Type = Storage == SQLITE_INTEGER ? ftLargeint : Storage == SQLITE_FLOAT ? ftFloat : Storage == SQLITE_BLOB ? ftBlob : ftWideString;
    if (R.Type == ftWideString) R.Size = 255;
  } else if (Has("BOOL")) {
    R.Type = ftBoolean;
  } else if (Has("BIGINT")) {
    R.Type = ftLargeint;
  } else if (Has("SMALLINT")) {
    R.Type = ftSmallint;
  } else if (Has("INT")) {
    R.Type = ftInteger;
  } else if (Has("DATETIME") || Has("TIMESTAMP")) {
    R.Type = ftDateTime;
  } else if (Has("DATE")) {
    R.Type = ftDate;
  } else if (Has("TIME")) {
    R.Type = ftTime;
  } else if (Has("CHAR") || Has("TEXT") || Has("CLOB")) {
    // A length makes an ordinary string field of that size; without one there is no limit to give
    // the field, so it becomes a memo.
    R.Type = Numbers >= 1 ? ftWideString : ftWideMemo;
    R.Size = Numbers >= 1 ? Integer(A) : 0;
  } else if (Has("BLOB")) {
    R.Type = ftBlob;
  } else if (Has("REAL") || Has("FLOA") || Has("DOUB")) {
    R.Type = ftFloat;
  } else if (Has("MONEY") || Has("CURRENCY")) {
    R.Type = ftCurrency;
  } else if (Has("DEC") || Has("NUMERIC")) {
    R.Type = ftFMTBcd;
    // For a BCD field Precision counts all digits and Size those after the point: decimal(18,4)
    // gives 18 and 4, a bare "decimal" 18 and 0.
    R.Precision = Numbers >= 1 ? Integer(A) : 18;
    R.Size = Numbers >= 2 ? Integer(B) : 0;
  } else {
    R.Type = ftWideString;
    R.Size = 255;
  }
  return R;
}

void Bind(sqlite3_stmt* S, int Index, const Variant& V) {
  auto Text = [&](const String& T) {
    // The length is in bytes, not characters. SQLITE_TRANSIENT makes the engine copy the text at
    // once, which is needed because callers pass temporaries that are gone before the statement is
    // stepped.
    sqlite3_bind_text16(S, Index, T.c_str(), int(T.size() * sizeof(wchar_t)), SQLITE_TRANSIENT);
  };
  if (V.IsNull() || V.IsEmpty()) {
    sqlite3_bind_null(S, Index);
    return;
  }
  if (VarIsFMTBcd(V)) {
    // Text keeps every digit where a double might round, and the invariant settings keep the
    // decimal separator independent of the user's locale. SetField parses with the same settings.
    Text(BcdToStr(VarToBcd(V), TFormatSettings::Invariant()));
    return;
  }
  switch (V.Type()) {
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord: case varInt64:
      sqlite3_bind_int64(S, Index, V.AsInt64());
      return;
    case varBoolean:
      sqlite3_bind_int(S, Index, V.AsBoolean() ? 1 : 0);
      return;
    case varSingle: case varDouble:
      sqlite3_bind_double(S, Index, V.AsDouble());
      return;
    case varCurrency:
      sqlite3_bind_double(S, Index, V.AsCurrency().ToDouble());
      return;
    case varDate:
      Text(DateTimeText(V.AsDateTime()));
      return;
    default:
      if (!VarIsStr(V)) throw ESQLiteErrorKv(L"A parameter of this kind cannot be bound");
      Text(V.AsString());
  }
}

void SetField(TField* F, sqlite3_stmt* S, int C) {
  // Checked first because the engine's getters turn NULL into 0 or empty text: a NULL Boolean
  // would otherwise read as False.
  if (sqlite3_column_type(S, C) == SQLITE_NULL) {
    F->Clear();
    return;
  }
  switch (F->GetDataType()) {
    case ftSmallint: case ftInteger: case ftWord:
      F->SetAsInteger(Integer(sqlite3_column_int64(S, C)));
      break;
    case ftLargeint:
      F->SetAsLargeInt(sqlite3_column_int64(S, C));
      break;
    case ftBoolean:
      F->SetAsBoolean(sqlite3_column_int64(S, C) != 0);
      break;
    case ftFloat:
      F->SetAsFloat(sqlite3_column_double(S, C));
      break;
    case ftCurrency:
      F->SetAsCurrency(Currency(sqlite3_column_double(S, C)));
      break;
    case ftFMTBcd:
      // The engine may hold the value as a number or as text; asking for text covers both, so a
      // stored 12.5 arrives as "12.5".
      F->SetAsVariant(VarFMTBcdCreate(StrToBcd(Text16(S, C), TFormatSettings::Invariant())));
      break;
    case ftDate: case ftTime: case ftDateTime:
      F->SetAsDateTime(TextDateTime(Text16(S, C)));
      break;
    case ftBlob: {
      auto* P = static_cast<const Byte*>(sqlite3_column_blob(S, C));
      // A blob of no bytes may come as a null pointer with length 0, which makes an empty range
      // and so an empty value, distinct from the NULL handled above.
      static_cast<TBlobField*>(F)->SetAsBytes(TBytes(P, P + sqlite3_column_bytes(S, C)));
      break;
    }
    default:
      F->SetAsString(Text16(S, C));
  }
}

}  // namespace SQLiteConnectionKv

// ---- The connection ----------------------------------------------------------------------------

TSQLiteConnection::TSQLiteConnection(const String& FileName) {
  if (sqlite3_open16(FileName.c_str(), &FDb) != SQLITE_OK) {
    // A failed open usually still yields a handle, which holds the message and has to be closed
    // here, since the destructor does not run when a constructor throws. The message is copied
    // before the close that frees it.
    String Message = FDb ? String(static_cast<const wchar_t*>(sqlite3_errmsg16(FDb))) : String(L"out of memory");
    sqlite3_close(FDb);
    throw ESQLiteErrorKv(Message);
  }
}

TSQLiteConnection::~TSQLiteConnection() { sqlite3_close(FDb); }

// Reports the connection's latest error, so it has to be called straight after the failing call,
// before another one replaces the message.
void TSQLiteConnection::RaiseEngineError() {
  throw ESQLiteErrorKv(String(static_cast<const wchar_t*>(sqlite3_errmsg16(FDb))));
}

void TSQLiteConnection::Exec(const String& SQL) {
  char* Error = nullptr;
  if (sqlite3_exec(FDb, UTF8Encode(SQL).c_str(), nullptr, nullptr, &Error) != SQLITE_OK) {
    String Message = UTF8ToString(Error ? Error : "");
    // The message was allocated by the engine and is released with its own function, after the
    // copy above.
    sqlite3_free(Error);
    throw ESQLiteErrorKv(Message);
  }
}

std::vector<String> TSQLiteConnection::Rows(const String& SQL) {
  SQLiteConnectionKv::TStatement St;
  if (sqlite3_prepare16_v2(FDb, SQL.c_str(), int(SQL.size() * sizeof(wchar_t)), &St.S, nullptr) != SQLITE_OK)
    RaiseEngineError();
  std::vector<String> R;
  int Rc;
  while ((Rc = sqlite3_step(St.S)) == SQLITE_ROW) {
    String Row;
    for (int C = 0; C < sqlite3_column_count(St.S); ++C) {
      if (C > 0) Row += L"|";
      Row += sqlite3_column_type(St.S, C) == SQLITE_NULL ? String(L"<null>") : SQLiteConnectionKv::Text16(St.S, C);
    }
    R.push_back(Row);
  }
  // The loop ends on an error as well as at the last row; without this check a failed query would
  // pass for a short result.
  if (Rc != SQLITE_DONE) RaiseEngineError();
  return R;
}

std::vector<String> TSQLiteConnection::ParamNames(const String& SQL) {
  SQLiteConnectionKv::TStatement St;
  if (sqlite3_prepare16_v2(FDb, SQL.c_str(), int(SQL.size() * sizeof(wchar_t)), &St.S, nullptr) != SQLITE_OK)
    RaiseEngineError();
  std::vector<String> Names;
  // Only prepares the statement, so nothing runs. Indexes start at 1, a name used twice has one
  // index, and a nameless "?" is skipped. N + 1 drops the prefix character.
  for (int I = 1; I <= sqlite3_bind_parameter_count(St.S); ++I)
    if (const char* N = sqlite3_bind_parameter_name(St.S, I)) Names.push_back(UTF8ToString(N + 1));
  return Names;
}

// Returns -1 with a cursor for a query, the number of changed rows for other statements, and 0 for
// a text without a statement.
Integer TSQLiteConnection::ExecuteCommand(TCustomSQLDataDriverKv*, TCustomSQLCommandKv* Command, TDataSet*& Cursor,
                                          bool& FreeOnEof, bool& Processed) {
  using namespace SQLiteConnectionKv;
  Processed = true;
  Cursor = nullptr;
  FreeOnEof = false;
  TStrings* Lines = Command->GetFinalCommandText();
  String SQL;
  for (Integer I = 0; I < Lines->GetCount(); ++I) SQL += (I ? L" " : L"") + (*Lines)[I];
  // Logged before preparing, so a refused command appears in the log too.
  Log.push_back(SQL);
  TStatement St;
  const void* Tail = nullptr;
  if (sqlite3_prepare16_v2(FDb, SQL.c_str(), int(SQL.size() * sizeof(wchar_t)), &St.S, &Tail) != SQLITE_OK)
    RaiseEngineError();
  if (!St.S) return 0;  // no statement in the text
  // The engine prepares just the first statement and points Tail at the rest. "select 1; " passes,
  // while "select 1; select 2" is refused before anything has run.
  for (auto* P = static_cast<const wchar_t*>(Tail); P && *P; ++P)
    if (*P != L' ' && *P != L';' && *P != L'\r' && *P != L'\n' && *P != L'\t')
      throw ESQLiteErrorKv(L"A command runs one statement");
  TParams* Params = Command->GetParams();
  for (int I = 1; I <= sqlite3_bind_parameter_count(St.S); ++I) {
    const char* Name = sqlite3_bind_parameter_name(St.S, I);
    String ParamName = Name ? UTF8ToString(Name + 1) : String();
    TParam* P = Params && Name ? Params->FindParam(ParamName) : nullptr;
    if (!P) throw ESQLiteErrorKv(L"No value for the parameter " + (Name ? UTF8ToString(Name) : IntToStr(I)));
    Bind(St.S, I, P->GetValue());
  }
  int Columns = sqlite3_column_count(St.S);
  if (Columns == 0) {
    int Rc = sqlite3_step(St.S);
    if (Rc != SQLITE_DONE && Rc != SQLITE_ROW) RaiseEngineError();
    // An update or delete whose where clause matches no row is a success to the engine; only a
    // count of 0 tells the caller.
    return sqlite3_changes(FDb);
  }
  // A query: its rows as a cursor of typed fields the driver owns.
  int Rc = sqlite3_step(St.S);
  // The first step comes before the fields are made, because a column without a declared type
  // takes its type from the first row.
  if (Rc != SQLITE_ROW && Rc != SQLITE_DONE) RaiseEngineError();
  // Held by a unique_ptr so that a value that cannot be converted, or an engine error midway,
  // frees the half-filled dataset. Ownership passes on only at the release below.
  auto DS = std::make_unique<TArrayDataSet>(nullptr);
  for (int C = 0; C < Columns; ++C) {
    TColumnType T = ColumnType(sqlite3_column_decltype(St.S, C), Rc == SQLITE_ROW ? sqlite3_column_type(St.S, C) : SQLITE_NULL);
    TFieldDef* D = DS->GetFieldDefs()->AddFieldDef();
    D->SetName(String(static_cast<const wchar_t*>(sqlite3_column_name16(St.S, C))));
    D->SetDataType(T.Type);
    D->SetSize(T.Size);
    if (T.Precision) D->SetPrecision(T.Precision);
  }
  DS->Open();
  // Starts with the row already stepped to above and steps at the end of each pass, so that first
  // row is not lost.
  for (; Rc == SQLITE_ROW; Rc = sqlite3_step(St.S)) {
    DS->Append();
    for (int C = 0; C < Columns; ++C) SetField(DS->GetFields()->GetField(C), St.S, C);
    DS->Post();
  }
  if (Rc != SQLITE_DONE) RaiseEngineError();
  DS->First();
  Cursor = DS.release();
  FreeOnEof = true;
  return -1;
}

// The row id is the connection's latest, so this has to run before another insert on it. Processed
// is set only when a value was written.
void TSQLiteConnection::GetBackUpdatedValues(TCustomSQLDataDriverKv* SQLDataDriver, TMemoryRecordKv* MemRec,
                                             TCustomSQLCommandKv*, TDataSet*, bool& Processed) {
  if (MemRec->GetUpdateStatus() != usInserted) return;
  String Name = SQLDataDriver->GetSpecParams()->GetValues(L"AUTO_INCREMENT_FIELD");
  if (Name.empty() || MemRec->GetDataStruct()->FieldIndex(Name) < 0) return;
  MemRec->SetDataValues(Name, dvvValueKv, Variant(Integer(sqlite3_last_insert_rowid(FDb))));
  Processed = true;
}

void TSQLiteConnection::GetTableFieldNames(const String& TableName, TStrings* List) {
  SQLiteConnectionKv::TStatement St;
  const wchar_t* SQL = L"select name from pragma_table_info(?1) order by cid";
  if (sqlite3_prepare16_v2(FDb, SQL, -1, &St.S, nullptr) != SQLITE_OK) RaiseEngineError();
  sqlite3_bind_text16(St.S, 1, TableName.c_str(), int(TableName.size() * sizeof(wchar_t)), SQLITE_TRANSIENT);
  List->Clear();
  int Rc;
  while ((Rc = sqlite3_step(St.S)) == SQLITE_ROW) List->Add(SQLiteConnectionKv::Text16(St.S, 0));
  if (Rc != SQLITE_DONE) RaiseEngineError();
}

// ---- The command -----------------------------------------------------------------------------------

TParams* TSQLiteCommandKv::GetParams() {
  RebuildParams();
  return &FParams;
}

void TSQLiteCommandKv::SetParams(TParams* Value) {
  // Takes over values without keeping the caller's list. The command's own list, which GetParams
  // hands out, is skipped.
  if (Value && Value != &FParams) FParams.AssignValues(Value);
}

void TSQLiteCommandKv::RebuildParams() {
  auto* Driver = dynamic_cast<TSQLiteDataDriverKv*>(GetDataDriver());
  String Text = GetFinalCommandText()->GetText();
  if (!Driver || Text == FParamsText) return;
  // The parameters of the text as it is now; one of a name met before keeps its value.
  TParams Old;
  Old.Assign(&FParams);
  FParams.Clear();
  for (const String& Name : Driver->GetConnection()->ParamNames(Text)) {
    // The engine treats ":ID" and "@ID" as two parameters, but both are named "ID" here. One entry
    // serves both, since ExecuteCommand looks each up by name.
    if (FParams.FindParam(Name)) continue;
    TParam* P = FParams.AddParameter();
    P->SetName(Name);
    if (TParam* Was = Old.FindParam(Name)) P->Assign(Was);
  }
  FParamsText = Text;
}

// With a key changed from 2 to 20, ":ID" can get 20 while ":OLD_ID" gets 2, so a where clause
// still finds the stored row. DataValueVersion applies to the plain names only, and a parameter
// that matches no field keeps the value it has.
void TSQLiteCommandKv::RefreshParams(TMemoryRecordKv* MemRecord, TDataValueVersionKv DataValueVersion) {
  RebuildParams();
  TMTDataStructKv* S = MemRecord->GetDataStruct();
  for (Integer I = 0; I < FParams.GetCount(); ++I) {
    TParam* P = FParams[I];
    String Name = P->GetName();
    // The whole name is tried first, so a field really called OLD_something is used as itself
    // before the prefix is given its meaning.
    if (Integer F = S->FieldIndex(Name); F >= 0) {
      P->SetValue(MemRecord->GetDataValue(F, DataValueVersion));
    } else if (Name.size() > 4 && SameText(Name.substr(0, 4), L"OLD_")) {
      // A record that was never changed (a deleted one) keeps no old values: its values are the old ones.
      if (Integer Old = S->FieldIndex(Name.substr(4)); Old >= 0)
        P->SetValue(MemRecord->GetDataValue(Old, MemRecord->HasOldData() ? dvvOldValueKv : dvvValueKv));
    }
  }
}
