// The SQL data driver without a server: a recording connection provider logs each final statement
// and answers cursors from test tables.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "framework/Generics.h"
#include "framework/SysUtils.h"
#include "kvlib/memtable/DataDriverKv.h"
#include "kvlib/memtable/MemTableKv.h"

namespace {

// Every driver in the fixture tests runs its commands through this provider. ExecuteCommand
// records the final text, answers with SelectCursor or a fresh ServiceCursor result, and reports
// RowsAffected for commands that are not selects. A test sets these fields before the call it
// wants to steer, and clears Log so that just the statements that follow are compared.
class TRecordingConnection : public TSingletonImplementation, public IConnectionProviderKv {
 public:
  std::vector<String> Log;  // the final text of every execution, lines joined by "|"
  // Not owned here; the fixture keeps the table in Server. It has to be set before a select
  // command runs, since ExecuteCommand rewinds it at once.
  TDataSet* SelectCursor = nullptr;
  // Setting it to 0 plays a server that found no matching row, which the driver must treat as a
  // lost update.
  Integer RowsAffected = 1;
  // Gets the joined final text, so one function can answer different statements differently. It
  // must build a new data set per call, because ExecuteCommand gives the result away. While it is
  // empty, service commands leave Cursor as it was.
  std::function<TDataSet*(const String&)> ServiceCursor;

  // The result follows the command's type, not its role: -1 for cthSelectQuery, otherwise
  // RowsAffected.
  Integer ExecuteCommand(TCustomSQLDataDriverKv* D, TCustomSQLCommandKv* Command, TDataSet*& Cursor, bool& FreeOnEof,
                         bool& Processed) override {
    TStrings* T = Command->GetFinalCommandText();
    String Text;
    // Two lines "update T" and "set" are logged as "update T|set", so a test also sees where the
    // line breaks fall.
    for (Integer I = 0; I < T->GetCount(); ++I) Text += (I ? L"|" : L"") + (*T)[I];
    Log.push_back(Text);
    Processed = true;
    // The select cursor belongs to the test and must survive reading, so it is not to be freed.
    // The service cursor below is new each time and is handed over with the flag set.
    FreeOnEof = false;
    if (Command == D->GetSelectCommand()) {
      Cursor = SelectCursor;
      // The same table is handed out for each select, so it is rewound; otherwise a second read
      // would begin where the first one stopped.
      Cursor->First();
    }
    else if (Command == D->GetServiceCommand() && ServiceCursor) {
      Cursor = ServiceCursor(Text);
      FreeOnEof = true;
    }
    return Command->GetCommandType() == cthSelectQuery ? -1 : RowsAffected;
  }
  // Processed stays as it came in, so this provider does not claim the update for itself. The same
  // holds for GetBackUpdatedValues.
  void UpdateRecord(TCustomSQLDataDriverKv*, TMemTableDataKv*, TMemoryRecordKv*, bool&) override {}
  void GetBackUpdatedValues(TCustomSQLDataDriverKv*, TMemoryRecordKv*, TCustomSQLCommandKv*, TDataSet*, bool&) override {}
  void AddPostponedActivationDataSet(TDataSet*) override {}
  bool IsConnectionPostponed() override { return false; }
  TComponent* GetDesignDataBase() override { return nullptr; }
  IConnectionSchemaKv* GetConnectionSchema() override { return nullptr; }
};

class TRecordingSQLDriver : public TCustomSQLDataDriverKv {
 public:
  explicit TRecordingSQLDriver(TRecordingConnection* C) : TCustomSQLDataDriverKv(nullptr), FConnection(C) {}
  // A borrowed pointer: the connection must outlive the driver. In the fixture Conn is declared
  // before Driver and is therefore destroyed after it.
  IConnectionProviderKv* GetConnectionProvider() override { return FConnection; }
  TRecordingConnection* FConnection;
};

// A one-row cursor of one integer value.
TDataSet* SQLValueCursor(Integer Value) {
  // The new table has no owner, so whoever receives the cursor must free it, either by way of
  // FreeOnEof or with delete.
  auto* T = new TMemTableKv(nullptr);
  T->GetFieldDefs()->Add(L"V", ftInteger);
  T->CreateDataSet();
  T->AppendRecord({Value});
  return T;
}

// Server plays the remote table, and Table is the client side that reads it through Driver and
// Conn. Edits made in Table stay cached until ApplyUpdates turns them into statements, which end
// up in Conn.Log and never change Server.
class SQLDriverFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Server = std::make_unique<TMemTableKv>(nullptr);
    Server->GetFieldDefs()->Add(L"ID", ftInteger);
    Server->GetFieldDefs()->Add(L"NAME", ftWideString, 20);
    Server->GetFieldDefs()->Add(L"CITY", ftWideString, 20);
    Server->CreateDataSet();
    // Gives the rows (1, N1, Ankara), (2, N2, Ankara) and (3, N3, Ankara); the tests look rows up
    // by these IDs and names.
    for (Integer I = 1; I <= 3; ++I) Server->AppendRecord({I, String(L"N") + IntToStr(I), L"Ankara"});
    Conn.SelectCursor = Server.get();
    Driver = std::make_unique<TRecordingSQLDriver>(&Conn);
    Driver->GetSelectSQL()->SetText(L"select * from T");
    TDynaSQLParamsKv* P = Driver->GetDynaSQLParams();
    P->SetUpdateTable(L"T");
    // Key fields form the where clause and update fields the set list, so an update here ends in
    // "where ID = :OLD_ID".
    P->SetKeyFields(L"ID");
    P->SetUpdateFields(L"NAME,CITY");
    // No insert, update or delete text is given to the driver, so all three kinds of statement
    // have to be generated.
    P->SetOptions({dsoDynamicSQLInsertKv, dsoDynamicSQLUpdateKv, dsoDynamicSQLDeleteKv});
    Table = std::make_unique<TMemTableKv>(nullptr);
    Table->SetDataDriver(Driver.get());
    Table->SetFetchAllOnOpen(true);
    Table->Open();
    // Turned on once the rows are loaded; from here on an edit waits in Table until ApplyUpdates.
    Table->SetCachedUpdates(true);
    // Opening the table ran the select, which was logged. Clearing it lets the tests count just
    // their own statements.
    Conn.Log.clear();
  }
  // Table points at Driver, which points at Conn, so the table goes first while both still exist.
  void TearDown() override { Table.reset(); }
  // Leaves the table on the renamed row, and callers rely on that when they call GetRec next. A
  // failed ASSERT_TRUE leaves just this helper, not the calling test.
  void Rename(Integer Id, const String& Name) {
    ASSERT_TRUE(Table->Locate(L"ID", Id, {}));
    Table->Edit();
    Table->FieldByName(L"NAME")->SetAsString(Name);
    Table->Post();
  }
  TRecordingConnection Conn;
  std::unique_ptr<TMemTableKv> Server;
  std::unique_ptr<TRecordingSQLDriver> Driver;
  std::unique_ptr<TMemTableKv> Table;
};

TEST_F(SQLDriverFixture, ReadsThroughTheSelectCursorAndAppliesGeneratedStatementsLineByLine) {
  EXPECT_EQ(Table->GetRecordCount(), 3);
  Rename(2, L"B");
  Table->AppendRecord({4, L"D", L"İzmir"});
  Table->Locate(L"ID", 3, {});
  Table->Delete();
  // One changed, one added and one deleted row make 3.
  EXPECT_EQ(Table->ApplyUpdates(-1), 3);
  // CITY appears in the update although just NAME changed, because SkipUnchangedFields is not set.
  // The OLD_ prefix marks the key value from before the edit.
  const std::vector<String> Want = {
      L"update T|set| NAME = :NAME,| CITY = :CITY|where| ID = :OLD_ID",
      L"insert into T|  (ID, NAME, CITY)|values|  (:ID, :NAME, :CITY)",
      L"delete from T|where| ID = :OLD_ID",
  };
  std::vector<String> Got = Conn.Log;
  // Both lists are sorted so that the test does not depend on the order in which the three records
  // are applied.
  std::sort(Got.begin(), Got.end());
  std::vector<String> Sorted = Want;
  std::sort(Sorted.begin(), Sorted.end());
  EXPECT_EQ(Got, Sorted);
  EXPECT_FALSE(Table->HasCachedChanges());
}

// Calls the generator directly with the service command as its target, so the statement can be
// read without being executed. The parameters set along the way carry over from one step to the
// next.
TEST_F(SQLDriverFixture, GeneratedTextsCoverTheAutoIncrementKeyUnchangedFieldsAndLongLists) {
  TDynaSQLParamsKv* P = Driver->GetDynaSQLParams();
  TServerSpecOperationsKv Ops;
  TCustomSQLCommandKv* Cmd = Driver->GetServiceCommand();
  // Reads the command text as generated, not the final text, and joins it with "|" as the
  // connection's log does.
  auto Text = [&] {
    String R;
    for (Integer I = 0; I < Cmd->GetCommandText()->GetCount(); ++I) R += (I ? L"|" : L"") + (*Cmd->GetCommandText())[I];
    return R;
  };
  TRecordsListKv* L = Table->GetMemTableData()->GetRecordsList();

  Table->AppendRecord({9, L"X", L"Y"});
  Table->Last();
  // The generator picks the kind of statement from the record's state, so this new record gives
  // inserts and the renamed one further down gives updates.
  TMemoryRecordKv* Inserted = Table->GetRec();
  // The server assigns this field, so it drops out of both the field list and the values list.
  Driver->GetSpecParams()->SetValues(L"AUTO_INCREMENT_FIELD", L"ID");
  Ops.GenerateDynaSQLCommand(Inserted, Cmd);
  EXPECT_EQ(Text(), String(L"insert into T|  (NAME, CITY)|values|  (:NAME, :CITY)"));
  // The service command is a select by default; generating a statement also has to switch its
  // type.
  EXPECT_EQ(Cmd->GetCommandType(), cthUpdateQuery);
  // Without this, ID would stay excluded and the next lists would lack it.
  Driver->GetSpecParams()->Clear();

  // A key that is also an update field is listed once, at its place in the update list.
  P->SetUpdateFields(L"NAME,ID");
  Ops.GenerateDynaSQLCommand(Inserted, Cmd);
  EXPECT_EQ(Text(), String(L"insert into T|  (NAME, ID)|values|  (:NAME, :ID)"));

  // A list longer than 70 characters breaks after the field that crossed it.
  P->SetUpdateFields(L"A_LONG_FIELD_NAME_1,A_LONG_FIELD_NAME_2,A_LONG_FIELD_NAME_3,A_LONG_FIELD_NAME_4,B");
  Ops.GenerateDynaSQLCommand(Inserted, Cmd);
  // "  (ID" is 5 characters and each long name adds 21 with its comma and space. After three names
  // the line has 68, still within 70; the fourth brings it to 89, so the break comes there and B
  // starts the next line.
  EXPECT_EQ((*Cmd->GetCommandText())[1],
            String(L"  (ID, A_LONG_FIELD_NAME_1, A_LONG_FIELD_NAME_2, A_LONG_FIELD_NAME_3, A_LONG_FIELD_NAME_4"));
  EXPECT_EQ((*Cmd->GetCommandText())[2], String(L"   , B)"));

  // Only changed fields with SkipUnchangedFields; none changed writes nothing.
  P->SetUpdateFields(L"NAME,CITY");
  P->SetSkipUnchangedFields(true);
  // NAME is now both a key and an update field: the set list takes its new value and the where
  // clause its old one. The unchanged CITY is left out.
  P->SetKeyFields(L"ID,NAME");
  Rename(1, L"Z");
  TMemoryRecordKv* Modified = Table->GetRec();
  Ops.GenerateDynaSQLCommand(Modified, Cmd);
  EXPECT_EQ(Text(), String(L"update T|set| NAME = :NAME|where| ID = :OLD_ID and| NAME = :OLD_NAME"));
  // Renaming back to N1 restores the original value, so no field counts as changed. DoUpdateRecord
  // then answers 0 and sends nothing.
  Rename(1, L"N1");
  Conn.Log.clear();
  EXPECT_EQ(Driver->DoUpdateRecord(Table->GetMemTableData(), Table->GetRec()), 0);
  EXPECT_TRUE(Conn.Log.empty());
  // A field name that the table lacks must raise instead of ending up in a statement.
  P->SetUpdateFields(L"NAME,NOPE");
  EXPECT_THROW(Ops.GenerateDynaSQLCommand(Modified, Cmd), Exception);
  (void)L;
}

// A lost update raises and stays logged; an update or delete without key fields is refused
// before anything is executed.
TEST_F(SQLDriverFixture, LostUpdatesRaiseAndKeylessStatementsAreRefused) {
  Rename(1, L"A");
  Conn.RowsAffected = 0;
  EXPECT_THROW(Table->ApplyUpdates(-1), EDatabaseError);
  EXPECT_TRUE(Table->HasCachedChanges());
  // The statement had to be sent before its row count could show the loss, hence one entry.
  EXPECT_EQ(Conn.Log.size(), 1u);

  // With the row count back at 1, the second failure can come just from the missing key. The
  // rename of row 1 is still cached, so there is something to apply.
  Conn.RowsAffected = 1;
  Conn.Log.clear();
  Driver->GetDynaSQLParams()->SetKeyFields(L"");
  EXPECT_THROW(Table->ApplyUpdates(-1), EDatabaseError);
  EXPECT_TRUE(Conn.Log.empty());
  EXPECT_TRUE(Table->HasCachedChanges());
}

// The two servers work in opposite order: Oracle's sequence value is fetched before the insert and
// sent with it, while MSSQL's identity is read after the insert. The order of the log entries
// proves both.
TEST_F(SQLDriverFixture, ServerOperationsReadTheNextSequenceValueAndIdentityBack) {
  // Answers 77 to a statement that holds "nextval" and 88 to any other, so the ID found later
  // tells which query supplied it.
  Conn.ServiceCursor = [](const String& Text) { return SQLValueCursor(Text.find(L"nextval") != String::npos ? 77 : 88); };
  TOracleSpecOperationsKv Oracle;
  Driver->SetServerSpecOperations(&Oracle);
  Driver->GetSpecParams()->SetValues(L"SEQUENCE", L"SEQ_T");
  Driver->GetSpecParams()->SetValues(L"SEQUENCE_FIELD", L"ID");
  // The ID is left empty, so a value found there afterwards must have come from the server.
  Table->AppendRecord({Variant(), L"S", L"C"});
  // The installed resolver does the update through the driver's operations.
  EXPECT_EQ(Table->ApplyUpdates(-1), 1);
  ASSERT_EQ(Conn.Log.size(), 2u);
  EXPECT_EQ(Conn.Log[0], String(L"SELECT SEQ_T.nextval FROM dual"));
  // ID is part of this insert because the sequence value was already in the record.
  EXPECT_EQ(Conn.Log[1], String(L"insert into T|  (ID, NAME, CITY)|values|  (:ID, :NAME, :CITY)"));
  // The row is found by name, as its ID was unknown when it was added.
  Table->Locate(L"NAME", L"S", {});
  EXPECT_EQ(Table->FieldByName(L"ID")->GetAsInteger(), 77);

  TMSSQLSpecOperationsKv MSSQL;
  Driver->SetServerSpecOperations(&MSSQL);
  Driver->GetSpecParams()->SetValues(L"AUTO_INCREMENT_FIELD", L"ID");
  Conn.Log.clear();
  Table->AppendRecord({Variant(), L"M", L"C"});
  EXPECT_EQ(Table->ApplyUpdates(-1), 1);
  ASSERT_EQ(Conn.Log.size(), 2u);
  // ID is missing here since the server assigns it; the 88 read by the next statement is then
  // written into the row.
  EXPECT_EQ(Conn.Log[0], String(L"insert into T|  (NAME, CITY)|values|  (:NAME, :CITY)"));
  EXPECT_EQ(Conn.Log[1], String(L"SELECT @@IDENTITY"));
  Table->Locate(L"NAME", L"M", {});
  EXPECT_EQ(Table->FieldByName(L"ID")->GetAsInteger(), 88);
}

TEST(SQLDriverRegistry, NamesInOrderAndAClashInAnyCaseIsRefused) {
  TStringList* R = GetSpecOperationsRegistry();
  // An assertion that stops the test, so the loop below cannot index past the end of a shorter
  // list.
  ASSERT_GE(R->GetCount(), 8);
  const wchar_t* Names[] = {L"AnsiServer", L"Oracle", L"MSSQL", L"Interbase", L"Informix", L"DB2", L"Sybase", L"MSAccess"};
  for (Integer I = 0; I < 8; ++I) EXPECT_EQ((*R)[I], String(Names[I]));
  // Differs from the registered "Oracle" just in the case of its first letter, which must be
  // enough for a clash.
  struct TLower : public TServerSpecOperationsKv {
    String GetServerTypeName() const override { return L"oracle"; }
  };
  try {
    RegisterSpecOperationsClass([]() -> TServerSpecOperationsKv* { return new TLower(); });
    FAIL();
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), L"Server type w ith name: \"oracle\" is already registered");
  }
  // The refused class was not added, and the eight names checked above are the whole registry.
  EXPECT_EQ(R->GetCount(), 8);
}

TEST(SQLDriverMacros, FinalTextsCarryFilterSortOrderAndUserMacros) {
  TCustomSQLDataDriverKv D(nullptr);
  D.GetSelectSQL()->SetText(L"select * from T %Filter% %SortOrder%");
  TMacroVarsKv* M = D.GetMacroVars();
  // Asks for the final text anew on each call, so every check sees the current macros and usages.
  auto Final = [&] { return D.GetFinalSelectSQL()->GetText(); };
  D.ApplyFilterText(L"A = 1");
  D.ApplyOrderByText(L"B, C");
  EXPECT_EQ(Final(), String(L"select * from T %Filter% %SortOrder%\r\n"));  // the macros are not in use
  // The filter and sort texts are applied again after each change of usages. With the clause
  // options the macros bring their own WHERE and ORDER BY.
  M->SetSpecMacrosUsages({smuUseFilterMacroKv, smuFilterAsWhereClauseKv, smuUseSortOrderMacroKv,
                          smuSortOrderAsOrderByClauseKv});
  D.ApplyFilterText(L"A = 1");
  D.ApplyOrderByText(L"B, C");
  EXPECT_EQ(Final(), String(L"select * from T WHERE A = 1 ORDER BY B, C\r\n"));
  // The sort macro is no longer in use, so %SortOrder% stays in the text as written, while the
  // filter is put in brackets after AND.
  M->SetSpecMacrosUsages({smuUseFilterMacroKv, smuFilterWithANDPrecedingKv});
  D.ApplyFilterText(L"A = 1");
  EXPECT_EQ(Final(), String(L"select * from T AND (A = 1) %SortOrder%\r\n"));

  // A user macro whose value holds its own name is replaced once; every command rebuilds.
  D.GetUpdateCommand()->GetCommandText()->SetText(L"update &T set x = 1 -- &T");
  // If the replaced text were scanned again, &T_OLD would become &T_OLD_OLD and so on without end.
  M->GetMacros()->CreateDynVar(L"&T", L"&T_OLD");
  EXPECT_EQ(D.GetUpdateCommand()->GetFinalCommandText()->GetText(), String(L"update &T_OLD set x = 1 -- &T_OLD\r\n"));
  M->GetMacros()->SetVarValue(L"&T", L"Z");
  EXPECT_EQ(D.GetUpdateCommand()->GetFinalCommandText()->GetText(), String(L"update Z set x = 1 -- Z\r\n"));
  // The command text keeps its macros. Final texts are built from it each time, which is why the
  // change from &T_OLD to Z could take effect.
  EXPECT_EQ(D.GetUpdateCommand()->GetCommandText()->GetText(), String(L"update &T set x = 1 -- &T\r\n"));
  // An empty value removes both occurrences.
  EXPECT_EQ(TMacroVarsKv::SubstituteMacro(L"a%X%b%X%", L"%X%", L""), String(L"ab"));
}

// The resolver is asked once per execution, also when its handler processes nothing.
TEST(SQLDriverResolver, AHandlerThatProcessesNothingIsAskedOnce) {
  TCustomSQLDataDriverKv D(nullptr);
  Integer Calls = 0;
  // The resolver is shared by the whole program and the handler holds a reference to the local
  // Calls, so it has to be removed before the test ends.
  GetSQLDataDriverResolver()->SetOnExecuteCommand(
      [&](TCustomSQLDataDriverKv*, TCustomSQLCommandKv*, TDataSet*&, bool&, bool&) { return ++Calls, -1; });
  TDataSet* Cursor = nullptr;
  bool FreeOnEof = false;
  D.ExecuteCommand(D.GetSelectCommand(), Cursor, FreeOnEof);
  GetSQLDataDriverResolver()->SetOnExecuteCommand(nullptr);
  EXPECT_EQ(Calls, 1);
  EXPECT_EQ(Cursor, nullptr);
  try {
    // With no handler and no connection the select yields no cursor, and there is nothing to build
    // a structure from.
    D.DefaultBuildDataStruct(nullptr);
    FAIL();
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), L"SelectCommand.Execute does not get DataSet");
  }
  EXPECT_EQ(D.GetSelectCommand()->GetCommandType(), cthSelectQuery);
  EXPECT_EQ(D.GetInsertCommand()->GetCommandType(), cthUpdateQuery);
  // The type counts as stored once it differs from the command's default: not for an insert
  // command left at cthUpdateQuery, but after it is set to cthSelectQuery.
  EXPECT_FALSE(D.GetInsertCommand()->IsCommandTypeStored());
  D.GetInsertCommand()->SetCommandType(cthSelectQuery);
  EXPECT_TRUE(D.GetInsertCommand()->IsCommandTypeStored());
}

// A descendant's factories make its commands, one per factory, in the order select, update,
// insert, delete, get-record; the shortcuts read and write their texts and final texts.
TEST(SQLDriverCommands, FactoriesMakeEachCommandAndTheShortcutsReachThem) {
  // Carries the name of the factory that made it, so a getter can be matched with its factory.
  struct TNamedCommand : public TCustomSQLCommandKv {
    TNamedCommand(TCustomSQLDataDriverKv* D, const wchar_t* AName) : TCustomSQLCommandKv(D), Name(AName) {}
    String Name;
  };
  struct TFactoryDriver : public TCustomSQLDataDriverKv {
    TFactoryDriver() : TCustomSQLDataDriverKv(nullptr) {}
    std::vector<String> Made;
    // Logs the call as well as making the command, so Made shows both how many commands were made
    // and in which order.
    TCustomSQLCommandKv* Make(const wchar_t* Name) {
      Made.push_back(Name);
      return new TNamedCommand(this, Name);
    }
    // Serves two commands, get-record and service, which explains the two "plain" entries at the
    // end of Made.
    TCustomSQLCommandKv* CreateCommand() override { return Make(L"plain"); }
    TCustomSQLCommandKv* CreateSelectCommand() override { return Make(L"select"); }
    TCustomSQLCommandKv* CreateUpdateCommand() override { return Make(L"update"); }
    TCustomSQLCommandKv* CreateInsertCommand() override { return Make(L"insert"); }
    TCustomSQLCommandKv* CreateDeleteCommand() override { return Make(L"delete"); }
  };
  TFactoryDriver D;
  EXPECT_TRUE(D.Made.empty()) << "made on first use";
  // The cast holds because every factory of TFactoryDriver returns a TNamedCommand.
  auto NameOf = [](TCustomSQLCommandKv* C) { return static_cast<TNamedCommand*>(C)->Name; };
  EXPECT_EQ(NameOf(D.GetDeleteCommand()), String(L"delete"));
  // Asking for the delete command alone made all six, in their fixed order.
  EXPECT_EQ(D.Made, (std::vector<String>{L"select", L"update", L"insert", L"delete", L"plain", L"plain"}));
  EXPECT_EQ(NameOf(D.GetGetrecCommand()), String(L"plain"));  // through CreateCommand
  EXPECT_EQ(D.GetGetrecCommand()->GetCommandType(), cthSelectQuery);
  EXPECT_EQ(D.GetDeleteCommand()->GetCommandType(), cthUpdateQuery);
  EXPECT_EQ(D.GetServiceCommand()->GetCommandType(), cthSelectQuery);

  D.GetMacroVars()->GetMacros()->CreateDynVar(L"&T", L"PERSON");
  // Member pointers let one loop check the same four accessors for each of the five commands.
  struct TShortcut {
    TStrings* (TCustomSQLDataDriverKv::*Get)() const;
    void (TCustomSQLDataDriverKv::*Set)(TStrings*);
    TStrings* (TCustomSQLDataDriverKv::*Final)() const;
    TCustomSQLCommandKv* (TCustomSQLDataDriverKv::*Command)() const;
  };
  const TShortcut Shortcuts[] = {
      {&TCustomSQLDataDriverKv::GetSelectSQL, &TCustomSQLDataDriverKv::SetSelectSQL,
       &TCustomSQLDataDriverKv::GetFinalSelectSQL, &TCustomSQLDataDriverKv::GetSelectCommand},
      {&TCustomSQLDataDriverKv::GetUpdateSQL, &TCustomSQLDataDriverKv::SetUpdateSQL,
       &TCustomSQLDataDriverKv::GetFinalUpdateSQL, &TCustomSQLDataDriverKv::GetUpdateCommand},
      {&TCustomSQLDataDriverKv::GetInsertSQL, &TCustomSQLDataDriverKv::SetInsertSQL,
       &TCustomSQLDataDriverKv::GetFinalInsertSQL, &TCustomSQLDataDriverKv::GetInsertCommand},
      {&TCustomSQLDataDriverKv::GetDeleteSQL, &TCustomSQLDataDriverKv::SetDeleteSQL,
       &TCustomSQLDataDriverKv::GetFinalDeleteSQL, &TCustomSQLDataDriverKv::GetDeleteCommand},
      {&TCustomSQLDataDriverKv::GetGetrecSQL, &TCustomSQLDataDriverKv::SetGetrecSQL,
       &TCustomSQLDataDriverKv::GetFinalGetrecSQL, &TCustomSQLDataDriverKv::GetGetrecCommand},
  };
  for (const TShortcut& S : Shortcuts) {
    TStringList Text;
    // The text ends in the command's name, so a setter or getter wired to the wrong one of the
    // four named commands would show up.
    Text.SetText(L"from &T\r\n-- " + NameOf((D.*S.Command)()));
    (D.*S.Set)(&Text);
    // Compares pointers: the shortcut must return the command's own list, not a copy.
    EXPECT_EQ((D.*S.Get)(), (D.*S.Command)()->GetCommandText());
    EXPECT_EQ((D.*S.Get)()->GetText(), Text.GetText());
    // The text was set without a closing line break, but GetText ends each line with one, hence
    // the added "\r\n".
    EXPECT_EQ((D.*S.Final)()->GetText(), L"from PERSON\r\n-- " + NameOf((D.*S.Command)()) + L"\r\n");
  }
}

// The operations the driver updates and reads back with are the ones InternalGetServerSpecOperations
// answers; the resolver's own operations and its read-back event take their turns before them.
TEST_F(SQLDriverFixture, ServerOperationsComeFromTheDriversHookAndTheResolver) {
  struct TMSSQLDriver : public TRecordingSQLDriver {
    using TRecordingSQLDriver::TRecordingSQLDriver;
    TMSSQLSpecOperationsKv Ops;
    TServerSpecOperationsKv* InternalGetServerSpecOperations() override { return &Ops; }
  };
  // A second driver on the same connection. Table still belongs to the fixture's driver; D is just
  // handed one of its records.
  TMSSQLDriver D(&Conn);
  EXPECT_EQ(D.GetServerSpecOperations(), &D.Ops);
  D.GetSpecParams()->SetValues(L"AUTO_INCREMENT_FIELD", L"ID");
  Conn.ServiceCursor = [](const String&) { return SQLValueCursor(41); };
  Table->AppendRecord({Variant(), L"R", L"C"});
  Table->Last();
  TMemoryRecordKv* Rec = Table->GetRec();
  D.DefaultGetUpdatedServerValues(Rec, D.GetInsertCommand(), nullptr);
  // Index 0 is the ID column, the first field defined in the fixture.
  EXPECT_EQ(Rec->GetDataValue(0, dvvValueKv).AsInteger(), 41) << "read back through the hook's operations";

  // The resolver's event takes the read-back over; its default uses the resolver's operations.
  TSQLDataDriverResolver* R = GetSQLDataDriverResolver();
  Integer Heard = 0;
  R->SetOnGetBackUpdatedValues([&](TCustomSQLDataDriverKv*, TMemoryRecordKv*, TCustomSQLCommandKv*, TDataSet*,
                                   bool& Processed) {
    ++Heard;
    Processed = true;
  });
  // If the default read-back ran in spite of the event, the record would change from 41 to 42.
  Conn.ServiceCursor = [](const String&) { return SQLValueCursor(42); };
  D.DefaultGetUpdatedServerValues(Rec, D.GetInsertCommand(), nullptr);
  // Removed because the resolver outlives this test and the handler refers to its locals.
  R->SetOnGetBackUpdatedValues(nullptr);
  EXPECT_EQ(Heard, 1);
  EXPECT_EQ(Rec->GetDataValue(0, dvvValueKv).AsInteger(), 41) << "the event processed it";

  bool Processed = false;
  // With neither operations nor an event set, the resolver answers null and leaves Processed
  // false, so the driver's own operations get their turn.
  EXPECT_EQ(R->GetServerSpecOperations(Processed), nullptr);
  EXPECT_FALSE(Processed);
  TInformixSpecOperationsKv Informix;
  R->SetServerSpecOperations(&Informix);
  EXPECT_EQ(R->GetServerSpecOperations(Processed), &Informix);
  EXPECT_TRUE(Processed);
  Conn.Log.clear();
  Processed = false;
  R->GetBackUpdatedValues(&D, Rec, D.GetInsertCommand(), nullptr, Processed);
  EXPECT_TRUE(Processed);
  ASSERT_EQ(Conn.Log.size(), 1u);
  // The Informix query proves that the resolver's operations were used, although D's hook offers
  // the MSSQL ones.
  EXPECT_EQ(Conn.Log[0], String(L"select DBINFO(\"sqlca.sqlerrd1\") from systables where tabid=1"));
  EXPECT_EQ(Rec->GetDataValue(0, dvvValueKv).AsInteger(), 42);
  // Cleared before the next step, so that Informix can then be answered just through the event.
  R->SetServerSpecOperations(nullptr);

  // OnGetServerSpecOperations answers in place of the resolver's own.
  R->SetOnGetServerSpecOperations([&](bool& P, TServerSpecOperationsKv*& Ops) {
    P = true;
    Ops = &Informix;
  });
  Processed = false;
  EXPECT_EQ(R->GetServerSpecOperations(Processed), &Informix);
  EXPECT_TRUE(Processed);
  R->SetOnGetServerSpecOperations(nullptr);
}

}  // namespace

namespace SQLDriverDesignTest {

// A design data base that answers every command with one cursor.
class TDesignBase : public TComponent, public IDesignDataBaseKv {
 public:
  // The tag becomes the value in the cursor, which shows which registered procedure made this data
  // base.
  explicit TDesignBase(Integer ATag) : TComponent(nullptr) { SetTag(ATag); }
  Integer ExecuteDesignCommand(TCustomSQLCommandKv*, TDataSet*& Cursor, bool& FreeOnEof) override {
    Cursor = SQLValueCursor(Integer(GetTag()));
    FreeOnEof = true;
    // The row count of a design command does not reach the caller: the test gets -1 from
    // ExecuteCommand for its select.
    return 7;
  }
};

class TDerivedDriver : public TCustomSQLDataDriverKv {
  DECLARE_CLASS(TDerivedDriver, TCustomSQLDataDriverKv)
 public:
  explicit TDerivedDriver(TComponent* AOwner = nullptr) : TCustomSQLDataDriverKv(AOwner) {}
};

// Owns the data base made last. Making another deletes the one before it, so a driver that still
// pointed there has to notice the removal.
std::unique_ptr<TDesignBase> GBase;
// The tags of the procedures in the order they were called.
std::vector<Integer> GCalls;
void MakeBase(TCustomSQLDataDriverKv* D, Integer Tag) {
  GCalls.push_back(Tag);
  GBase = std::make_unique<TDesignBase>(Tag);
  D->SetDesignDataBase(GBase.get());
}
// Separate functions, because the registry is given the class and the function together, both to
// add an entry and to remove it.
void ForBase1(TCustomSQLDataDriverKv* D) { MakeBase(D, 1); }
void ForBase2(TCustomSQLDataDriverKv* D) { MakeBase(D, 2); }
void ForDerived(TCustomSQLDataDriverKv* D) { MakeBase(D, 3); }

}  // namespace SQLDriverDesignTest

// The nearest registered class wins, the first registered on a tie; a designed driver without a
// connection runs its commands on that data base, and the data base's removal is noticed.
TEST(SQLDriverDesignDataBase, NearestClassWinsAndDesignTimeCommandsRunOnIt) {
  using namespace SQLDriverDesignTest;
  TDerivedDriver D;
  EXPECT_EQ(D.ForceGetNewDesignDataBase(), nullptr);  // the registry starts empty
  RegisterGetDesignDataBaseProc(TDataDriverKv::StaticClass(), ForBase1);
  RegisterGetDesignDataBaseProc(TDataDriverKv::StaticClass(), ForBase2);
  TComponent* Made = D.ForceGetNewDesignDataBase();
  // Both entries stand for the same ancestor class, so this is the tie; the 1 that comes first in
  // GCalls shows that ForBase1 won.
  EXPECT_EQ(Made, GBase.get());
  RegisterGetDesignDataBaseProc(TDerivedDriver::StaticClass(), ForDerived);
  // This driver is not a TDerivedDriver, so the entry for that class does not apply and the
  // ancestor's ForBase1 is used again.
  TCustomSQLDataDriverKv Plain(nullptr);
  Plain.ForceGetNewDesignDataBase();
  D.ForceGetNewDesignDataBase();
  // D before its own class was registered gives 1, Plain gives 1, and D afterwards gives 3.
  EXPECT_EQ(GCalls, (std::vector<Integer>{1, 1, 3}));
  EXPECT_EQ(D.GetDesignDataBase(), GBase.get());
  Plain.SetDesignDataBase(nullptr);

  TDataSet* Cursor = nullptr;
  bool FreeOnEof = false;
  EXPECT_EQ(D.ExecuteCommand(D.GetSelectCommand(), Cursor, FreeOnEof), -1);
  EXPECT_EQ(Cursor, nullptr);  // not designing: the resolver, which has no handler
  D.SetDesigning(true);
  EXPECT_EQ(D.ExecuteCommand(D.GetSelectCommand(), Cursor, FreeOnEof), -1);
  ASSERT_NE(Cursor, nullptr);
  EXPECT_TRUE(FreeOnEof);
  // The 3 is the tag of the data base made by ForDerived, so the command ran there.
  EXPECT_EQ(Cursor->FieldByName(L"V")->GetAsInteger(), 3);
  // The command was run directly, so the FreeOnEof duty falls to this test.
  delete Cursor;

  // Deleting the data base must clear the driver's pointer to it.
  GBase.reset();
  EXPECT_EQ(D.GetDesignDataBase(), nullptr);
  // The registry is global, and this test expects it to be empty at the start, so each entry is
  // taken out again.
  UnregisterGetDesignDataBaseProc(TDataDriverKv::StaticClass(), ForBase1);
  UnregisterGetDesignDataBaseProc(TDataDriverKv::StaticClass(), ForBase2);
  UnregisterGetDesignDataBaseProc(TDerivedDriver::StaticClass(), ForDerived);
  EXPECT_EQ(D.ForceGetNewDesignDataBase(), nullptr);
}
