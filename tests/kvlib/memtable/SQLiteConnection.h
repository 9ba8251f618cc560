#pragma once
// A connection provider over SQLite for the data driver's tests, as a program that uses the table
// with a real database would write one: each command's final text is prepared by the engine, its
// ":NAME" parameters bound from the command's parameters (never pasted into the text), a query's
// rows handed back as a cursor of typed fields, and the engine's refusals raised as dataset errors
// with the engine's own message.
//
// Values as the engine stores them: integers and Booleans as INTEGER, floats and currencies as
// REAL, BCD as its exact decimal text (a NUMERIC column keeps it as a number when that loses
// nothing), date-times as ISO 8601 text, texts as UTF-16 text, Null as NULL.

#include <vector>

#include "framework/DB.h"
#include "framework/Generics.h"
#include "framework/db/Params.h"
#include "kvlib/memtable/DataDriverKv.h"

struct sqlite3;

DECLARE_EXCEPTION(ESQLiteErrorKv, EDatabaseError)

class TSQLiteConnection : public TSingletonImplementation, public IConnectionProviderKv, public IConnectionSchemaKv {
 public:
  // A file name, or ":memory:" for a database of this connection alone.
  explicit TSQLiteConnection(const String& FileName);
  ~TSQLiteConnection() override;
  TSQLiteConnection(const TSQLiteConnection&) = delete;
  TSQLiteConnection& operator=(const TSQLiteConnection&) = delete;

  // Runs statements that take no parameters (setting a database up); raises the engine's error.
  void Exec(const String& SQL);
  // The rows of a query, a row's values as text joined by "|" (NULL as "<null>").
  std::vector<String> Rows(const String& SQL);
  // The parameter names of a statement as the engine reads them, without the leading ":".
  std::vector<String> ParamNames(const String& SQL);
  // The final text of every command executed, in order (lines joined by blanks).
  std::vector<String> Log;

  // ---- IConnectionProviderKv
  Integer ExecuteCommand(TCustomSQLDataDriverKv* SQLDataDriver, TCustomSQLCommandKv* Command, TDataSet*& Cursor,
                         bool& FreeOnEof, bool& Processed) override;
  void UpdateRecord(TCustomSQLDataDriverKv*, TMemTableDataKv*, TMemoryRecordKv*, bool&) override {}
  // An inserted record's AUTO_INCREMENT_FIELD left Null gets the row id the engine gave it.
  void GetBackUpdatedValues(TCustomSQLDataDriverKv* SQLDataDriver, TMemoryRecordKv* MemRec,
                            TCustomSQLCommandKv* Command, TDataSet* ResDataSet, bool& Processed) override;
  void AddPostponedActivationDataSet(TDataSet*) override {}
  bool IsConnectionPostponed() override { return false; }
  TComponent* GetDesignDataBase() override { return nullptr; }
  IConnectionSchemaKv* GetConnectionSchema() override { return this; }
  // ---- IConnectionSchemaKv
  void GetTableFieldNames(const String& TableName, TStrings* List) override;

 private:
  [[noreturn]] void RaiseEngineError();
  sqlite3* FDb = nullptr;
};

// A command whose parameters are the ":NAME" parameters of its final text: RefreshParams fills
// each from the record's field of that name, an "OLD_" one from the field's old value.
class TSQLiteCommandKv : public TCustomSQLCommandKv {
  DECLARE_CLASS(TSQLiteCommandKv, TCustomSQLCommandKv)
 public:
  explicit TSQLiteCommandKv(TCustomSQLDataDriverKv* ADataDriver) : TCustomSQLCommandKv(ADataDriver) {}
  TParams* GetParams() override;
  void SetParams(TParams* Value) override;
  void RebuildParams() override;
  void RefreshParams(TMemoryRecordKv* MemRecord, TDataValueVersionKv DataValueVersion) override;

 private:
  TParams FParams;
  String FParamsText;  // the final text the parameters were made for
};

class TSQLiteDataDriverKv : public TCustomSQLDataDriverKv {
  DECLARE_CLASS(TSQLiteDataDriverKv, TCustomSQLDataDriverKv)
 public:
  TSQLiteDataDriverKv(TComponent* AOwner, TSQLiteConnection* AConnection)
      : TCustomSQLDataDriverKv(AOwner), FConnection(AConnection) {}
  TCustomSQLCommandKv* CreateCommand() override { return new TSQLiteCommandKv(this); }
  IConnectionProviderKv* GetConnectionProvider() override { return FConnection; }
  TSQLiteConnection* GetConnection() const { return FConnection; }

 private:
  TSQLiteConnection* FConnection;
};
