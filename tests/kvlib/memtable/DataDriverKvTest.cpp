// The data driver over a provider dataset: reading in portions, applying changes with the update
// error actions, lost updates raising, and refreshing one record.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "framework/SysUtils.h"
#include "kvlib/memtable/DataDriverKv.h"
#include "kvlib/memtable/MemTableKv.h"

namespace {

// Sets up a provider dataset of five records, a driver that reads from it and writes to it, and a
// table that gets its records through the driver. The tests change the table and look at what
// reaches the provider, or change the provider behind the table's back and look at what the table
// makes of it. The provider starts closed, and opening the table makes the driver open it. The
// table is freed before the driver it points to, and the provider outlives both.
class DataDriverFixture : public ::testing::Test {
 protected:
  // Also called by hand in the error action test, which needs untouched records for each of its
  // cases.
  void SetUp() override {
    Provider = std::make_unique<TMemTableKv>(nullptr);
    Provider->GetFieldDefs()->Add(L"ID", ftInteger);
    Provider->GetFieldDefs()->Add(L"NAME", ftWideString, 20);
    Provider->GetFieldDefs()->Add(L"NOTE", ftMemo);
    Provider->CreateDataSet();
    for (Integer I = 1; I <= 5; ++I) Provider->AppendRecord({I, String(L"N") + IntToStr(I), L"m"});
    Provider->Close();
    Driver = std::make_unique<TDataDriverKv>(nullptr);
    Driver->SetProviderDataSet(Provider.get());
    Table = std::make_unique<TMemTableKv>(nullptr);
    Table->SetDataDriver(Driver.get());
  }
  void TearDown() override {
    Table.reset();
    Driver.reset();
  }
  // Walks to the end, which on a table read in portions also fetches the records not yet read. It
  // leaves the dataset at its end, not where it stood.
  std::vector<String> Names(TDataSet* T) {
    std::vector<String> R;
    for (T->First(); !T->Eof(); T->Next()) R.push_back(T->FieldByName(L"NAME")->GetAsString());
    return R;
  }
  void Rename(Integer Id, const String& Name) {
    // A failed assertion here leaves this helper alone; the calling test runs on with the failure
    // recorded.
    ASSERT_TRUE(Table->Locate(L"ID", Id, {}));
    Table->Edit();
    Table->FieldByName(L"NAME")->SetAsString(Name);
    Table->Post();
  }
  std::unique_ptr<TMemTableKv> Provider;
  std::unique_ptr<TDataDriverKv> Driver;
  std::unique_ptr<TMemTableKv> Table;
};

TEST_F(DataDriverFixture, ReadsInPortionsAndRefusesAnAppendBeforeTheEnd) {
  Table->Open();
  EXPECT_EQ(Table->GetMemTableData()->GetDataStruct()->GetCount(), 3);
  // Opening reads a first portion, fewer than the provider's five records, so the append below
  // meets an unfinished read.
  EXPECT_LT(Table->GetMemTableData()->GetRecordsList()->GetCount(), 5);
  EXPECT_FALSE(Driver->GetProviderEOF());
  try {
    Table->Append();
    FAIL() << "appended before the end";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), L"Attempt to append a record before all records have been read from DataDriver.");
  }
  // The walk pulls in the remaining portions; the end of the provider is reached through it, and
  // appending is allowed afterwards.
  EXPECT_EQ(Names(Table.get()), (std::vector<String>{L"N1", L"N2", L"N3", L"N4", L"N5"}));
  EXPECT_TRUE(Driver->GetProviderEOF());
  EXPECT_EQ(Driver->ReadData(Table->GetMemTableData(), -1), 0);  // at the end: the reader is not touched
  Table->Append();
  Table->Cancel();
  Table->Close();
  EXPECT_FALSE(Provider->GetActive());  // the consumer closed it

  // With this set, opening alone brings in the five records, without a walk.
  Table->SetFetchAllOnOpen(true);
  Table->Open();
  EXPECT_EQ(Table->GetMemTableData()->GetRecordsList()->GetCount(), 5);
}

TEST_F(DataDriverFixture, AReaderItOwnsIsFreedAtTheEndAndMissingFieldsKeepTheirValue) {
  bool Freed = false;
  // Raises the caller's flag when it is destroyed, which is how the test sees the driver free the
  // reader.
  struct TWatch : public TMemTableKv {
    bool* Flag;
    TWatch(bool* F) : TMemTableKv(nullptr), Flag(F) {}
    ~TWatch() override { *Flag = true; }
  };
  // The handler makes the reader and, through FreeOnEof, passes its ownership to the driver; the
  // test must not delete it.
  Driver->SetOnProduceDataReader([&](TDataDriverKv*, TDataSet*& R, bool& FreeOnEof) {
    auto* W = new TWatch(&Freed);
    W->GetFieldDefs()->Add(L"id", ftInteger);  // another case, and no NAME
    W->CreateDataSet();
    W->AppendRecord({7});
    W->First();
    R = W;
    FreeOnEof = true;
  });
  TMemTableDataKv Data(nullptr);
  Data.GetDataStruct()->BuildStructFromFields(Provider->GetFields());
  Provider->Open();
  Data.GetDataStruct()->BuildStructFromFields(Provider->GetFields());
  Driver->GetDataReader();
  // A count of 0 reads nothing, so the reader is not used up. The next call, with -1, takes all
  // that is left, which is one record, and reaching the end frees the reader.
  EXPECT_EQ(Driver->ReadData(&Data, 0), 0);
  EXPECT_EQ(Driver->ReadData(&Data, -1), 1);
  EXPECT_TRUE(Freed);
  // The reader's field is called "id" and still fills ID, so names are matched without case. NAME
  // has no counterpart there and stays null.
  EXPECT_EQ(Data.GetRecordsList()->GetRec(0)->GetDataValue(0, dvvValueKv), Variant(7));
  EXPECT_TRUE(Data.GetRecordsList()->GetRec(0)->GetDataValue(1, dvvValueKv).IsNull());
}

// Three changed records, the second refused by the provider, under each error action.
TEST_F(DataDriverFixture, UpdateErrorActionsDecideWhatIsMergedAndWhatRaises) {
  struct TCase {
    const wchar_t* Name;
    bool Handler;
    TUpdateErrorActionKv Action;
    Integer Result;  // -1: raises
    // The IDs of the records still changed after the apply. Record 2 is refused: skipping applies
    // 1 and 3 and leaves 2, aborting applies 1 and leaves 2 and 3. Continuing also answers 2, but
    // the refused change is merged and no longer pending.
    std::vector<Integer> Pending;
  };
  const TCase Cases[] = {
      {L"skip", true, ueaCountinueSkip, 2, {2}},
      {L"abort", true, ueaBreakAbortKv, 1, {2, 3}},
      {L"continue", true, ueaCountinueKv, 2, {}},
      {L"no handler", false, ueaBreakRaiseKv, -1, {2, 3}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    SetUp();
    // An exception raised before the post is how the provider refuses a record; the two other
    // renames pass.
    Provider->SetBeforePost([](TDataSet* D) {
      if (D->FieldByName(L"NAME")->GetAsString() == L"BAD") DatabaseError(L"refused");
    });
    Table->SetFetchAllOnOpen(true);
    Table->Open();
    // Keeps the three renames as pending changes until ApplyUpdates sends them as one batch.
    Table->SetCachedUpdates(true);
    Rename(1, L"A");
    Rename(2, L"BAD");  // the provider refuses it
    Rename(3, L"C");
    Integer Errors = 0;
    if (C.Handler)
      Driver->SetOnUpdateError([&](TDataDriverKv*, TMemTableDataKv*, TMemoryRecordKv*, TUpdateErrorActionKv& A) {
        ++Errors;
        A = C.Action;
      });
    Integer R = -1;
    try {
      R = Driver->ApplyUpdates(Table->GetMemTableData());
    } catch (const EDatabaseError&) {
      R = -1;
    }
    EXPECT_EQ(R, C.Result);
    std::vector<Integer> Pending;
    TRecordsListKv* L = Table->GetMemTableData()->GetRecordsList();
    for (Integer I = 0; I < L->GetCount(); ++I)
      if (L->GetRec(I)->GetUpdateStatus() != usUnmodified)
        Pending.push_back(L->GetRec(I)->GetDataValue(0, dvvValueKv).AsInteger());
    EXPECT_EQ(Pending, C.Pending);
    // Position 1 holds ID 2, the refused record, and a skipped record carries its error along.
    if (C.Action == ueaCountinueSkip) {
      EXPECT_NE(L->GetRec(1)->GetUpdateError(), nullptr);
    }
    // Record 1 comes before the refused one and reaches the provider under every action, so a stop
    // does not undo what was applied.
    Provider->First();
    EXPECT_EQ(Provider->FieldByName(L"NAME")->GetAsString(), String(L"A"));
    TearDown();
  }
}

TEST_F(DataDriverFixture, RetryRunsTheUpdateAgainAndALostUpdateStaysLogged) {
  Table->SetFetchAllOnOpen(true);
  Table->Open();
  Table->SetCachedUpdates(true);
  Rename(4, L"D");
  // Someone else removed record 4 from the provider.
  Provider->Locate(L"ID", 4, {});
  Provider->Delete();
  Integer Tries = 0;
  Driver->SetOnUpdateError([&](TDataDriverKv*, TMemTableDataKv*, TMemoryRecordKv*, TUpdateErrorActionKv& A) {
    // The first two calls ask for another try and the third gives up, so the handler runs three
    // times for the one record and nothing counts as applied.
    A = ++Tries < 3 ? ueaRetryKv : ueaCountinueSkip;
  });
  EXPECT_EQ(Driver->ApplyUpdates(Table->GetMemTableData()), 0);
  EXPECT_EQ(Tries, 3);
  EXPECT_TRUE(Table->HasCachedChanges());

  // Without a handler the lost update reaches the caller.
  Driver->SetOnUpdateError(nullptr);
  // The error reaches the caller, and the change must stay logged even so, or the user's edit
  // would be lost with it.
  EXPECT_THROW(Table->ApplyUpdates(-1), EDatabaseError);
  EXPECT_TRUE(Table->HasCachedChanges());
}

TEST_F(DataDriverFixture, AppliesInsertsAndDeletesAndReadsProducedValuesBack) {
  Table->SetFetchAllOnOpen(true);
  Table->Open();
  Table->SetCachedUpdates(true);
  // The provider fills in a missing NOTE itself, so the value exists there before the table knows
  // of it.
  Provider->SetBeforePost([](TDataSet* D) {
    if (D->FieldByName(L"NOTE")->IsNull()) D->FieldByName(L"NOTE")->SetAsString(L"made");
  });
  // Leaves NOTE out, so that the value the table shows later can have come from the provider
  // alone.
  Table->AppendRecord({9, L"N9"});
  Table->Locate(L"ID", 2, {});
  Table->Delete();
  Provider->Locate(L"ID", 2, {});  // the provider stands on the deleted row
  // One insert and one delete are applied, hence 2.
  EXPECT_EQ(Table->ApplyUpdates(-1), 2);
  EXPECT_FALSE(Table->HasCachedChanges());
  std::vector<String> Got = Names(Provider.get());
  // Sorted because the test is about which records are there, not where the inserted one went.
  std::sort(Got.begin(), Got.end());
  EXPECT_EQ(Got, (std::vector<String>{L"N1", L"N3", L"N4", L"N5", L"N9"}));
  Table->Locate(L"ID", 9, {});
  EXPECT_EQ(Table->FieldByName(L"NOTE")->GetAsString(), String(L"made"));

  // Not resolving: the changes merge locally.
  Driver->SetResolveToDataSet(false);
  Rename(1, L"local");
  // The change counts as applied and merges into the table, while the provider, read below, still
  // holds N1.
  EXPECT_EQ(Table->ApplyUpdates(-1), 1);
  Provider->First();
  EXPECT_EQ(Provider->FieldByName(L"NAME")->GetAsString(), String(L"N1"));
}

TEST_F(DataDriverFixture, RefreshRecordLocatesByKeyFields) {
  Table->SetFetchAllOnOpen(true);
  Table->Open();
  Table->Locate(L"ID", 3, {});
  try {
    Table->RefreshRecord();
    FAIL();
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), L"It is required to set DataDriver.KeyFields to refresh record values");
  }
  Driver->SetKeyFields(L"ID");
  // The record is changed in the provider directly, so the table holds the old name until it
  // refreshes.
  Provider->Locate(L"ID", 3, {});
  Provider->Edit();
  Provider->FieldByName(L"NAME")->SetAsString(L"fresh");
  Provider->Post();
  // Moves the provider off record 3, so the refresh has to find it by the key and then return to
  // this first row.
  Provider->First();
  Table->RefreshRecord();
  EXPECT_EQ(Table->FieldByName(L"NAME")->GetAsString(), String(L"fresh"));
  EXPECT_EQ(Provider->FieldByName(L"ID")->GetAsInteger(), 1);  // the provider's place is kept
  Provider->Locate(L"ID", 3, {});
  Provider->Delete();
  // With record 3 gone from the provider the key finds nothing, and the refresh raises instead of
  // leaving the old values without a word.
  try {
    Table->RefreshRecord();
    FAIL();
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), L"Key is not found in ProviderDataSet");
  }
}

// A batch of an edit, an insert and an insert the provider's unique index refuses, under each way an
// apply goes on or stops: what the provider holds and what stays pending always agree (an applied
// record is no longer pending, the refused one and those after a stop are), and ApplyUpdates
// answers how many records it applied.
TEST(DataDriverApply, APartlyRefusedBatchLeavesTheProviderAndThePendingChangesInAgreement) {
  struct TCase {
    const wchar_t* Name;
    bool Handler;
    TUpdateErrorActionKv Action;
    Integer Result;  // -1: raises
    std::vector<String> Provider;  // its codes and names after the apply
    std::vector<String> Pending;   // the table's records still pending
  };
  // What the provider holds when the batch stops at its third record: the edit and the first
  // insert went through, and A2 keeps its old name.
  const std::vector<String> Applied2 = {L"A1 edited", L"A2 two", L"B1 new"};
  const TCase Cases[] = {
      {L"no handler", false, ueaBreakRaiseKv, -1, Applied2, {L"A2 dup", L"C1 last"}},
      {L"break and raise", true, ueaBreakRaiseKv, -1, Applied2, {L"A2 dup", L"C1 last"}},
      {L"break and abort", true, ueaBreakAbortKv, 2, Applied2, {L"A2 dup", L"C1 last"}},
      {L"continue and skip", true, ueaCountinueSkip, 3, {L"A1 edited", L"A2 two", L"B1 new", L"C1 last"}, {L"A2 dup"}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TMemTableKv Provider(nullptr);
    Provider.GetFieldDefs()->Add(L"CODE", ftWideString, 10);
    Provider.GetFieldDefs()->Add(L"NAME", ftWideString, 20);
    // The unique index does the refusing here: the table's second A2 collides with the one already
    // in the provider.
    Provider.GetIndexDefs()->Add(L"ByCode", L"CODE", {ixUnique});
    Provider.CreateDataSet();
    Provider.AppendRecord({L"A1", L"one"});
    Provider.AppendRecord({L"A2", L"two"});
    Provider.Close();
    TDataDriverKv Driver(nullptr);
    Driver.SetProviderDataSet(&Provider);
    Driver.SetKeyFields(L"CODE");
    TMemTableKv Table(nullptr);
    Table.SetDataDriver(&Driver);
    Table.SetFetchAllOnOpen(true);
    Table.Open();
    // The changes are then logged in the order made: the edit of A1, B1, the refused A2, C1. That
    // order decides what a stop leaves behind, here A2 and C1.
    Table.SetCachedUpdates(true);
    ASSERT_TRUE(Table.Locate(L"CODE", L"A1", {}));
    Table.Edit();
    Table.FieldByName(L"NAME")->SetAsString(L"edited");
    Table.Post();
    Table.AppendRecord({L"B1", L"new"});
    Table.AppendRecord({L"A2", L"dup"});  // the provider's index refuses it
    Table.AppendRecord({L"C1", L"last"});
    Integer Errors = 0;
    if (C.Handler)
      Driver.SetOnUpdateError([&](TDataDriverKv*, TMemTableDataKv*, TMemoryRecordKv*, TUpdateErrorActionKv& A) {
        ++Errors;
        A = C.Action;
      });
    Integer R = -1;
    try {
      R = Table.ApplyUpdates(-1);
    } catch (const EDatabaseError& E) {
      // Pos counts from 1 and answers 0 when the text is not found, so this checks that the
      // message contains it.
      EXPECT_NE(Pos(L"Unique key violation", E.Message()), 0) << UTF8Encode(E.Message());
    }
    // When the apply raises, the assignment does not happen and R keeps its -1, although two
    // records were already applied.
    EXPECT_EQ(R, C.Result);
    // The handler is asked once, for the refused record; the applied ones and those after a stop
    // do not reach it.
    EXPECT_EQ(Errors, C.Handler ? 1 : 0);
    // The change log holds the pending records and nothing else (it kept the whole batch's slots).
    TMemoryRecordListKv* Log = Table.GetMemTableData()->GetRecordsList()->GetDeltaList();
    // Applied records must leave the log without empty slots, so its count equals the pending
    // records: two after a stop, one after a skip.
    EXPECT_EQ(Log->GetCount(), Integer(C.Pending.size()));
    for (Integer I = 0; I < Log->GetCount(); ++I) {
      auto* Rec = static_cast<TMemoryRecordKv*>(Log->GetItems(I));
      ASSERT_NE(Rec, nullptr);
      EXPECT_NE(Rec->GetUpdateStatus(), usUnmodified);
      EXPECT_NE(Rec->GetUpdateError(), nullptr);  // the refused record keeps its error
      // The refused record comes first in the log. A record after a stop was not tried and need
      // not carry an error, so the check ends here.
      break;
    }
    // The row the table stands on (the last appended) shows what the apply left, without a move.
    EXPECT_EQ(Table.FieldByName(L"NAME")->GetAsString(), L"last");
    // The table stands on C1. After a skip it was applied and is unmodified; after a stop it is
    // still an insert to come.
    EXPECT_EQ(Table.UpdateStatus(), C.Action == ueaCountinueSkip ? usUnmodified : usInserted);
    std::vector<String> Held;
    for (Provider.First(); !Provider.Eof(); Provider.Next())
      Held.push_back(Provider.FieldByName(L"CODE")->GetAsString() + L" " + Provider.FieldByName(L"NAME")->GetAsString());
    std::sort(Held.begin(), Held.end());
    EXPECT_EQ(Held, C.Provider);
    std::vector<String> Pending;
    for (Table.First(); !Table.Eof(); Table.Next())
      if (Table.UpdateStatus() != usUnmodified)
        Pending.push_back(Table.FieldByName(L"CODE")->GetAsString() + L" " + Table.FieldByName(L"NAME")->GetAsString());
    EXPECT_EQ(Pending, C.Pending);
    // Applied again once the refused record is mended: the rest goes, nothing twice.
    Driver.SetOnUpdateError(nullptr);
    // Found by name, since the table holds two records with the code A2.
    ASSERT_TRUE(Table.Locate(L"NAME", L"dup", {}));
    Table.Edit();
    // D1 is free in the provider, so the index accepts the record this time.
    Table.FieldByName(L"CODE")->SetAsString(L"D1");
    Table.Post();
    // After a skip the mended record alone is left, so 1; after a stop C1 goes with it, so 2.
    EXPECT_EQ(Table.ApplyUpdates(-1), C.Action == ueaCountinueSkip ? 1 : 2);
    EXPECT_FALSE(Table.HasCachedChanges());
    // A1, A2, B1, C1 and D1: a record applied twice would show up here as a sixth or be refused by
    // the index.
    EXPECT_EQ(Provider.GetRecordCount(), 5);
  }
}

}  // namespace
