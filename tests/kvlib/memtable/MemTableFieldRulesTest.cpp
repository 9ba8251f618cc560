// Values kept as the program gave them, by each field's own rule on every road into the table: a
// list of more values than the table has fields refused before anything is stored.

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "framework/SysUtils.h"
#include "kvlib/memtable/MemTableKv.h"

namespace {

// The message Step raises ("" none).
String RuleTry(const std::function<void()>& Step) {
  try {
    Step();
  } catch (const Exception& E) {
    return E.Message();
  }
  return String();
}

// ---- Values past the last field ---------------------------------------------------------------------

// A list longer than the fields is refused whole, naming both counts, on AppendRecord's direct road
// (a plain table) and its long one (a table with a handler), InsertRecord and SetFields, from a
// braced list and a vector: the table as it was, no handler run. A shorter list still leaves the
// fields after it Null.
TEST(MemTableFieldRules, ValuesPastTheLastFieldAreRefusedBeforeAnythingIsStored) {
  enum TRoad { rdAppendBraced, rdAppendVector, rdInsertBraced, rdInsertVector, rdSetFields };
  const struct {
    TRoad Road;
    bool Handler;
    const char* Name;
  } Cases[] = {{rdAppendBraced, false, "AppendRecord, direct"}, {rdAppendBraced, true, "AppendRecord, long"},
               {rdAppendVector, false, "AppendRecord of a vector, direct"},
               {rdAppendVector, true, "AppendRecord of a vector, long"},
               {rdInsertBraced, false, "InsertRecord"}, {rdInsertVector, true, "InsertRecord of a vector"},
               {rdSetFields, false, "SetFields"}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TMemTableKv T(nullptr);
    T.SetName(L"Ledger");
    T.GetFieldDefs()->Add(L"ID", ftInteger);
    T.GetFieldDefs()->Add(L"NAME", ftWideString, 20);
    T.CreateDataSet();
    T.AppendRecord({1, L"Kira"});
    T.AppendRecord({2, L"Aidat"});
    T.First();
    std::vector<String> Log;
    if (C.Handler) T.SetBeforeInsert([&](TDataSet*) { Log.push_back(L"BeforeInsert"); });
    const std::vector<Variant> Three = {3, L"Elektrik", 1500.75};
    if (C.Road == rdSetFields) T.Edit();
    const String Message = RuleTry([&] {
      switch (C.Road) {
        case rdAppendBraced: T.AppendRecord({3, L"Elektrik", 1500.75}); break;
        case rdAppendVector: T.AppendRecord(Three); break;
        case rdInsertBraced: T.InsertRecord({3, L"Elektrik", 1500.75}); break;
        case rdInsertVector: T.InsertRecord(Three); break;
        case rdSetFields: T.SetFields(Three); break;
      }
    });
    EXPECT_EQ(Message, L"Ledger: 3 values given for the 2 fields of a record");
    EXPECT_TRUE(Log.empty());
    EXPECT_EQ(T.GetState(), C.Road == rdSetFields ? dsEdit : dsBrowse);
    if (C.Road == rdSetFields) T.Post();
    EXPECT_EQ(T.GetRecordCount(), 2);
    EXPECT_EQ(T.GetRecNo(), 1);
    EXPECT_EQ(T.FieldByName(L"NAME")->GetAsString(), L"Kira");
    // A shorter list: the fields after it are left as a new record has them.
    if (C.Road == rdAppendBraced) T.AppendRecord({4});
    else if (C.Road == rdInsertBraced) T.InsertRecord({4});
    else continue;
    EXPECT_EQ(T.GetRecordCount(), 3);
    EXPECT_EQ(T.FieldByName(L"ID")->GetAsInteger(), 4);
    EXPECT_TRUE(T.FieldByName(L"NAME")->IsNull());
  }
}

}  // namespace
