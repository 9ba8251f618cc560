// The SQL data driver over a real SQL engine: SQLite through the tests' connection provider. The
// table reads from a SELECT, its cached changes go back as generated statements with bound
// parameters, and what the database holds afterwards is read with SQL of its own.

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>

#include "framework/FMTBcd.h"
#include "framework/SysUtils.h"
#include "kvlib/memtable/MemTableKv.h"
#include "tests/kvlib/memtable/SQLiteConnection.h"

namespace {

// A folder of the test's own under the temporary folder, removed with what it holds.
class TSQLiteTestFolder {
 public:
  TSQLiteTestFolder() {
    wchar_t Dir[MAX_PATH];
    GetTempPathW(MAX_PATH, Dir);
    FPath = String(Dir) + L"kvsqlite_" + IntToStr(Integer(GetCurrentProcessId())) + L"_" + IntToStr(++Counter);
    ForceDirectories(FPath);
  }
  ~TSQLiteTestFolder() {
    TSearchRec SR;
    if (FindFirst(FPath + L"\\*", faAnyFile, SR) == 0) {
      do {
        if (!(SR.Attr & faDirectory)) DeleteFile(FPath + L"\\" + SR.Name);
      } while (FindNext(SR) == 0);
      FindClose(SR);
    }
    RemoveDir(FPath);
  }
  const String& Path() const { return FPath; }

 private:
  static inline Integer Counter = 0;
  String FPath;
};

const wchar_t* const PersonTable =
    L"create table PERSON (ID integer primary key, NAME varchar(60) not null unique, CITY varchar(30), BORN date,"
    L" SEEN datetime, SALARY currency, RATE decimal(18,4), ACTIVE boolean)";

class SQLiteDriver : public ::testing::Test {
 public:
  // A database in a file of the test's folder (a second connection can open it) or in memory.
  void Open(bool InFile = false) {
    Path = InFile ? Folder.Path() + L"\\people.db" : String(L":memory:");
    Db = std::make_unique<TSQLiteConnection>(Path);
    Db->Exec(PersonTable);
    Db->Exec(L"insert into PERSON values (1, 'Ayşe', 'Ankara', '1980-02-29', '2024-05-06 07:08:09.123', 1500.25, 12.5, 1);"
             L"insert into PERSON values (2, 'Mehmet', 'İzmir', '1975-11-03', null, 2000, 0.1234, 0);"
             L"insert into PERSON values (3, 'Zeynep', null, null, null, null, null, null)");
    Driver = std::make_unique<TSQLiteDataDriverKv>(nullptr, Db.get());
    Driver->GetSelectSQL()->SetText(L"select * from PERSON order by ID");
    TDynaSQLParamsKv* P = Driver->GetDynaSQLParams();
    P->SetUpdateTable(L"PERSON");
    P->SetKeyFields(L"ID");
    P->SetUpdateFields(L"ID,NAME,CITY,BORN,SEEN,SALARY,RATE,ACTIVE");
    P->SetOptions({dsoDynamicSQLInsertKv, dsoDynamicSQLUpdateKv, dsoDynamicSQLDeleteKv});
    Table = std::make_unique<TMemTableKv>(nullptr);
    Table->SetDataDriver(Driver.get());
    Table->SetFetchAllOnOpen(true);
    Table->Open();
    Table->SetCachedUpdates(true);
    Db->Log.clear();
  }
  void TearDown() override {
    Table.reset();
    Driver.reset();
    Db.reset();
  }
  TField* F(const wchar_t* Name) { return Table->FieldByName(Name); }
  void Go(Integer Id) { ASSERT_TRUE(Table->Locate(L"ID", Id, {})) << Id; }
  void SetText(Integer Id, const wchar_t* Field, const Variant& Value) {
    Go(Id);
    Table->Edit();
    F(Field)->SetAsVariant(Value);
    Table->Post();
  }
  // The table's rows as the database would list them: ID, NAME and CITY.
  std::vector<String> TableRows() {
    std::vector<String> R;
    for (Table->First(); !Table->Eof(); Table->Next())
      R.push_back(F(L"ID")->GetAsString() + L"|" + F(L"NAME")->GetAsString() + L"|" +
                  (F(L"CITY")->IsNull() ? String(L"<null>") : F(L"CITY")->GetAsString()));
    return R;
  }
  std::vector<String> DbRows() { return Db->Rows(L"select ID, NAME, CITY from PERSON order by ID"); }

  TSQLiteTestFolder Folder;  // outlives the connections that hold its files open
  String Path;
  std::unique_ptr<TSQLiteConnection> Db;
  std::unique_ptr<TSQLiteDataDriverKv> Driver;
  std::unique_ptr<TMemTableKv> Table;
};

TEST_F(SQLiteDriver, OpensFromASelectWithTheEnginesTypesAndValues) {
  Open();
  EXPECT_EQ(Table->GetRecordCount(), 3);
  EXPECT_EQ(F(L"ID")->GetDataType(), ftInteger);
  EXPECT_EQ(F(L"NAME")->GetDataType(), ftWideString);
  EXPECT_EQ(F(L"NAME")->GetSize(), 60);
  EXPECT_EQ(F(L"BORN")->GetDataType(), ftDate);
  EXPECT_EQ(F(L"SEEN")->GetDataType(), ftDateTime);
  EXPECT_EQ(F(L"SALARY")->GetDataType(), ftCurrency);
  EXPECT_EQ(F(L"RATE")->GetDataType(), ftFMTBcd);
  EXPECT_EQ(F(L"ACTIVE")->GetDataType(), ftBoolean);
  Go(1);
  EXPECT_EQ(F(L"NAME")->GetAsString(), String(L"Ayşe"));
  EXPECT_EQ(double(F(L"BORN")->GetAsDateTime()), double(EncodeDate(1980, 2, 29)));
  EXPECT_EQ(double(F(L"SEEN")->GetAsDateTime()), double(EncodeDate(2024, 5, 6)) + double(EncodeTime(7, 8, 9, 123)));
  EXPECT_EQ(F(L"SALARY")->GetAsCurrency(), Currency(1500.25));
  EXPECT_EQ(BcdToStr(VarToBcd(F(L"RATE")->GetAsVariant()), TFormatSettings::Invariant()), String(L"12.5"));
  EXPECT_TRUE(F(L"ACTIVE")->GetAsBoolean());
  Go(3);
  for (const wchar_t* Name : {L"CITY", L"BORN", L"SEEN", L"SALARY", L"RATE", L"ACTIVE"})
    EXPECT_TRUE(F(Name)->IsNull()) << Name;
}

TEST_F(SQLiteDriver, CachedInsertsUpdatesWithAChangedKeyAndDeletesReachTheDatabase) {
  Open();
  // A changed key: the statement finds the row by the old one.
  Go(2);
  Table->Edit();
  F(L"ID")->SetAsInteger(20);
  F(L"CITY")->SetAsString(L"Bursa");
  Table->Post();
  Table->AppendRecord({4, L"Ali"});
  Go(3);
  Table->Delete();
  EXPECT_EQ(DbRows(), (std::vector<String>{L"1|Ayşe|Ankara", L"2|Mehmet|İzmir", L"3|Zeynep|<null>"}));
  EXPECT_EQ(Table->ApplyUpdates(-1), 3);
  EXPECT_FALSE(Table->HasCachedChanges());
  EXPECT_EQ(DbRows(), (std::vector<String>{L"1|Ayşe|Ankara", L"4|Ali|<null>", L"20|Mehmet|Bursa"}));
  ASSERT_EQ(Db->Log.size(), 3u);
  EXPECT_NE(Db->Log[0].find(L"where  ID = :OLD_ID"), String::npos) << Db->Log[0];

  // A mix of every kind, the same record changed twice, then the table read again from the database.
  SetText(1, L"NAME", L"Ayşe Nur");
  SetText(1, L"CITY", L"Konya");
  Go(4);
  Table->Delete();
  Table->AppendRecord({5, L"Deniz", L"Sinop"});
  SetText(5, L"CITY", L"Rize");
  EXPECT_EQ(Table->ApplyUpdates(-1), 3);
  std::vector<String> Want{L"1|Ayşe Nur|Konya", L"5|Deniz|Rize", L"20|Mehmet|Bursa"};
  EXPECT_EQ(DbRows(), Want);
  Table->Close();
  Table->Open();
  EXPECT_EQ(TableRows(), Want);
}

// Values are bound, never pasted into the text: quotes and SQL in the data stay data, and every
// kind arrives as the engine stores it.
TEST_F(SQLiteDriver, ValuesReachTheEngineAsBoundParametersAsItStoresThem) {
  Open();
  const String Name = L"İĞÜŞÇÖ ığüşçö O'Brien'); drop table PERSON; --";
  const TDateTime Seen(double(EncodeDate(2024, 2, 29)) + double(EncodeTime(23, 59, 58, 7)));
  Table->Append();
  F(L"ID")->SetAsInteger(7);
  F(L"NAME")->SetAsString(Name);
  F(L"BORN")->SetAsDateTime(EncodeDate(2000, 1, 31));
  F(L"SEEN")->SetAsDateTime(Seen);
  F(L"SALARY")->SetAsCurrency(Currency(1234.5678));
  F(L"RATE")->SetAsVariant(VarFMTBcdCreate(StrToBcd(L"98765.4321", TFormatSettings::Invariant())));
  F(L"ACTIVE")->SetAsBoolean(false);
  Table->Post();
  // Nulls written over values.
  Go(1);
  Table->Edit();
  for (const wchar_t* Field : {L"CITY", L"BORN", L"SALARY", L"RATE"}) F(Field)->Clear();
  Table->Post();
  EXPECT_EQ(Table->ApplyUpdates(-1), 2);

  EXPECT_EQ(Db->Rows(L"select count(*) from PERSON"), std::vector<String>{L"4"});
  EXPECT_EQ(Db->Rows(L"select NAME, typeof(CITY), BORN, SEEN, typeof(SALARY), SALARY, typeof(RATE), RATE, "
                     L"typeof(ACTIVE), ACTIVE from PERSON where ID = 7"),
            std::vector<String>{Name + L"|null|2000-01-31|2024-02-29 23:59:58.007|real|1234.5678|real|98765.4321|integer|0"});
  EXPECT_EQ(Db->Rows(L"select typeof(CITY), typeof(BORN), typeof(SALARY), typeof(RATE), NAME from PERSON where ID = 1"),
            std::vector<String>{L"null|null|null|null|Ayşe"});

  // Read back through the table, each value as it was written.
  Table->Close();
  Table->Open();
  Go(7);
  EXPECT_EQ(F(L"NAME")->GetAsString(), Name);
  EXPECT_TRUE(F(L"CITY")->IsNull());
  EXPECT_EQ(double(F(L"BORN")->GetAsDateTime()), double(EncodeDate(2000, 1, 31)));
  EXPECT_EQ(double(F(L"SEEN")->GetAsDateTime()), double(Seen));
  EXPECT_EQ(F(L"SALARY")->GetAsCurrency(), Currency(1234.5678));
  EXPECT_EQ(BcdToStr(VarToBcd(F(L"RATE")->GetAsVariant()), TFormatSettings::Invariant()), String(L"98765.4321"));
  EXPECT_FALSE(F(L"ACTIVE")->GetAsBoolean());
  EXPECT_FALSE(F(L"ACTIVE")->IsNull());
}

// A statement the engine refuses raises the engine's own message through ApplyUpdates; the refused
// change stays in the cache as it was and the database keeps its rows, so the change can be mended.
TEST_F(SQLiteDriver, TheEnginesRefusalsComeWithItsMessageAndTheCacheStaysAsItWas) {
  struct TCase {
    const wchar_t* What;
    std::function<void(SQLiteDriver&)> Change;
    const wchar_t* Message;
  };
  const TCase Cases[] = {
      {L"a second row of one name", [](SQLiteDriver& T) { T.Table->AppendRecord({9, L"Ayşe"}); },
       L"UNIQUE constraint failed: PERSON.NAME"},
      {L"a required value missing", [](SQLiteDriver& T) { T.SetText(2, L"NAME", Variant(Null)); },
       L"NOT NULL constraint failed: PERSON.NAME"},
      {L"a table that is not there",
       [](SQLiteDriver& T) {
         T.Driver->GetDynaSQLParams()->SetUpdateTable(L"PEOPLE");
         T.Go(3);
         T.Table->Delete();
       },
       L"no such table: PEOPLE"},
  };
  for (const TCase& C : Cases) {
    Open();
    C.Change(*this);
    const std::vector<String> Before = DbRows(), Cached = TableRows();
    try {
      Table->ApplyUpdates(-1);
      ADD_FAILURE() << "applied: " << C.What;
    } catch (const EDatabaseError& E) {
      EXPECT_NE(E.Message().find(C.Message), String::npos) << C.What << ": " << E.Message();
    }
    EXPECT_TRUE(Table->HasCachedChanges()) << C.What;
    EXPECT_EQ(TableRows(), Cached) << C.What;
    EXPECT_EQ(DbRows(), Before) << C.What;
    TearDown();
  }

  // Mended, the same change goes through.
  Open();
  Table->AppendRecord({9, L"Ayşe"});
  EXPECT_THROW(Table->ApplyUpdates(-1), EDatabaseError);
  SetText(9, L"NAME", L"Ayşe Can");
  EXPECT_EQ(Table->ApplyUpdates(-1), 1);
  EXPECT_FALSE(Table->HasCachedChanges());
  EXPECT_EQ(Db->Rows(L"select NAME from PERSON where ID = 9"), std::vector<String>{L"Ayşe Can"});

  // A handler that lets the run go on keeps the refused record with the engine's message.
  Table->AppendRecord({10, L"Mehmet"});
  Table->AppendRecord({11, L"Cem"});
  Driver->SetOnUpdateError([](TDataDriverKv*, TMemTableDataKv*, TMemoryRecordKv*, TUpdateErrorActionKv& Action) {
    Action = ueaCountinueSkip;
  });
  EXPECT_EQ(Table->ApplyUpdates(-1), 1);
  Go(10);
  ASSERT_NE(Table->GetUpdateError(), nullptr);
  ASSERT_NE(Table->GetUpdateError()->GetExceptionObject(), nullptr);
  EXPECT_NE(Table->GetUpdateError()->GetExceptionObject()->Message().find(L"UNIQUE constraint failed"), String::npos);
  EXPECT_EQ(Db->Rows(L"select ID from PERSON where ID >= 10"), std::vector<String>{L"11"});
}

// Optimistic updates: with the changed fields among the key, a row another connection changed or
// removed meanwhile is not written over.
TEST_F(SQLiteDriver, ARowChangedOrRemovedByAnotherConnectionIsNotWrittenOver) {
  Open(true);
  Driver->GetDynaSQLParams()->SetKeyFields(L"ID,NAME");
  TSQLiteConnection Other(Path);
  Other.Exec(L"update PERSON set NAME = 'Ayşe Nur' where ID = 1; delete from PERSON where ID = 2");
  SetText(1, L"CITY", L"Konya");
  for (Integer Pass = 0; Pass < 2; ++Pass) {
    try {
      Table->ApplyUpdates(-1);
      ADD_FAILURE() << "applied, pass " << Pass;
    } catch (const EDatabaseError& E) {
      EXPECT_EQ(E.Message(), String(L"Record not found or changed by another user"));
    }
    EXPECT_TRUE(Table->HasCachedChanges());
    EXPECT_EQ(Other.Rows(L"select ID, NAME, CITY from PERSON order by ID"),
              (std::vector<String>{L"1|Ayşe Nur|Ankara", L"3|Zeynep|<null>"}));
    // The second pass: a delete of the row the other connection removed.
    Table->CancelUpdates();
    Go(2);
    Table->Delete();
  }
}

TEST_F(SQLiteDriver, RefreshRecordReadsTheRowAgainThroughTheGetRecordCommand) {
  Open();
  Driver->GetGetrecSQL()->SetText(L"select * from PERSON where ID = :ID");
  Db->Exec(L"update PERSON set CITY = 'Trabzon', SALARY = 99.99 where ID = 2");
  Go(2);
  EXPECT_EQ(F(L"CITY")->GetAsString(), String(L"İzmir"));
  Table->RefreshRecord();
  EXPECT_EQ(F(L"CITY")->GetAsString(), String(L"Trabzon"));
  EXPECT_EQ(F(L"SALARY")->GetAsCurrency(), Currency(99.99));
  EXPECT_FALSE(Table->HasCachedChanges());
  EXPECT_EQ(Db->Log.back(), String(L"select * from PERSON where ID = :ID"));

  Db->Exec(L"delete from PERSON where ID = 2");
  try {
    Table->RefreshRecord();
    ADD_FAILURE();
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), String(L"There are no fresh record on server"));
  }
  EXPECT_EQ(F(L"CITY")->GetAsString(), String(L"Trabzon"));
}

// The key the engine gives an inserted row comes back into the record.
TEST_F(SQLiteDriver, AnInsertedRowTakesTheKeyTheEngineGaveIt) {
  Open();
  Driver->GetSpecParams()->SetValues(L"AUTO_INCREMENT_FIELD", L"ID");
  Table->AppendRecord({Variant(), L"Cem"});
  Table->AppendRecord({Variant(), L"Can", L"Muş"});
  EXPECT_EQ(Table->ApplyUpdates(-1), 2);
  ASSERT_EQ(Db->Log.size(), 2u);
  EXPECT_EQ(Db->Log[0].find(L"ID"), String::npos) << Db->Log[0];  // the engine makes the key
  EXPECT_EQ(DbRows(), (std::vector<String>{L"1|Ayşe|Ankara", L"2|Mehmet|İzmir", L"3|Zeynep|<null>", L"4|Cem|<null>",
                                           L"5|Can|Muş"}));
  EXPECT_EQ(TableRows(), DbRows());
}

// The table's filter and order reach the server through the select command's macros.
TEST_F(SQLiteDriver, FilterAndOrderGoToTheServerThroughTheMacros) {
  Open();
  Driver->GetSelectSQL()->SetText(L"select * from PERSON %Filter% %SortOrder%");
  Driver->GetMacroVars()->SetSpecMacrosUsages(
      {smuUseFilterMacroKv, smuFilterAsWhereClauseKv, smuUseSortOrderMacroKv, smuSortOrderAsOrderByClauseKv});
  Driver->ApplyFilterText(L"CITY is not null");
  Driver->ApplyOrderByText(L"NAME desc");
  Table->Close();
  Table->Open();
  EXPECT_EQ(Db->Log.back(), String(L"select * from PERSON WHERE CITY is not null ORDER BY NAME desc"));
  EXPECT_EQ(TableRows(), (std::vector<String>{L"2|Mehmet|İzmir", L"1|Ayşe|Ankara"}));
}

// The update fields can come from the server's schema: the record's fields the table has, less
// the key.
TEST_F(SQLiteDriver, UpdateFieldsFromTheSchemaListTheTablesColumns) {
  Open();
  TDynaSQLParamsKv* P = Driver->GetDynaSQLParams();
  P->SetUpdateFieldListSource(tflsDataBaseSchemaKv);
  SetText(3, L"CITY", L"Van");
  EXPECT_EQ(Table->ApplyUpdates(-1), 1);
  ASSERT_EQ(Db->Log.size(), 1u);
  EXPECT_EQ(Db->Log[0], String(L"update PERSON set  NAME = :NAME,  CITY = :CITY,  BORN = :BORN,  SEEN = :SEEN,"
                               L"  SALARY = :SALARY,  RATE = :RATE,  ACTIVE = :ACTIVE where  ID = :OLD_ID"));
  EXPECT_EQ(Db->Rows(L"select CITY from PERSON where ID = 3"), std::vector<String>{L"Van"});
}

// A detail table whose select takes the master's key as a parameter reads the master's rows.
TEST_F(SQLiteDriver, ADetailSelectTakesTheMastersKeyAsItsParameter) {
  Open();
  Db->Exec(L"create table PHONE (PERSON_ID integer, NUMBER varchar(20));"
           L"insert into PHONE values (1, '111'), (1, '112'), (2, '221')");
  TSQLiteDataDriverKv PhoneDriver(nullptr, Db.get());
  PhoneDriver.GetSelectSQL()->SetText(L"select * from PHONE where PERSON_ID = :ID order by NUMBER");
  TDataSource Source(nullptr);
  Source.SetDataSet(Table.get());
  TMemTableKv Phones(nullptr);
  Phones.SetDataDriver(&PhoneDriver);
  Phones.SetFetchAllOnOpen(true);
  Phones.SetMasterDetailSide(mdsOnProviderKv);
  Phones.SetMasterSource(&Source);
  Phones.SetMasterFields(L"ID");
  Phones.SetDetailFields(L"PERSON_ID");
  auto Numbers = [&] {
    String R;
    for (Phones.First(); !Phones.Eof(); Phones.Next()) R += Phones.FieldByName(L"NUMBER")->GetAsString() + L";";
    return R;
  };
  Go(1);
  Phones.Open();
  EXPECT_EQ(Numbers(), String(L"111;112;"));
  Go(2);
  EXPECT_EQ(Numbers(), String(L"221;"));
  Go(3);
  EXPECT_EQ(Numbers(), String(L""));
}

}  // namespace
