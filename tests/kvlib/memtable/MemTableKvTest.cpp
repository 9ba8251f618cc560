// The in-memory table as a dataset: the framework's event order (against the array dataset),
// native value layouts, BCD rules, cached updates, bookmarks that never find the wrong record,
// calculated fields cached per row, the update bracket, editing errors, blobs and shared storage.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <tuple>

#include "framework/FMTBcd.h"
#include "framework/SysUtils.h"
#include "kvlib/memtable/MemTableKv.h"
#include "kvlib/memtable/memtablekv/MemTableValueList.h"
#include "tests/framework/db/ArrayDataSet.h"
#include "tests/framework/db/RecordingDataLink.h"

namespace {

using TMTLog = TDataLinkLog;
using TMTRecordingLink = TRecordingDataLink;

void HookAll(TDataSet* DS, TMTLog& Log) { HookDataSetEvents(DS, Log); }

// A field of a type no field class stands for.
class TMTCursorField : public TField {
 public:
  explicit TMTCursorField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftCursor); }
};

void AddDefs(TDataSet* DS) {
  DS->GetFieldDefs()->Add(L"ID", ftInteger);
  DS->GetFieldDefs()->Add(L"NAME", ftWideString, 20);
  DS->GetFieldDefs()->Add(L"AMOUNT", ftFloat);
}

class MemTableFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    MT = std::make_unique<TMemTableKv>(nullptr);
    MT->SetName(L"Items");
    AddDefs(MT.get());
  }
  void Fill(Integer Count, TMemTableKv* T = nullptr) {
    if (!T) T = MT.get();
    if (!T->GetActive()) T->CreateDataSet();
    for (Integer I = 1; I <= Count; ++I) T->AppendRecord({I, String(L"N") + IntToStr(I), I * 1.5});
    T->First();
  }
  Integer Id(TDataSet* T = nullptr) { return (T ? T : MT.get())->FieldByName(L"ID")->GetAsInteger(); }
  std::vector<Integer> Ids(TDataSet* T = nullptr) {
    if (!T) T = MT.get();
    std::vector<Integer> R;
    for (T->First(); !T->Eof(); T->Next()) R.push_back(Id(T));
    return R;
  }
  void SetName(const String& Name) {
    MT->Edit();
    MT->FieldByName(L"NAME")->SetAsString(Name);
    MT->Post();
  }
  std::unique_ptr<TMemTableKv> MT;
};

// ---- The framework's flows ----

// Every flow gives the events and link notifications the array dataset gives, in its order.
TEST_F(MemTableFixture, EveryFlowFollowsTheArrayDataSetsEventOrder) {
  struct TCase {
    const wchar_t* Name;
    void (*Flow)(TDataSet*);
  };
  const TCase Cases[] = {
      {L"scroll", [](TDataSet* D) { D->Next(); }},
      {L"last, first", [](TDataSet* D) { D->Last(); D->First(); }},
      {L"insert", [](TDataSet* D) { D->Insert(); }},
      {L"append", [](TDataSet* D) { D->Append(); }},
      {L"edit", [](TDataSet* D) { D->Edit(); }},
      {L"edit, set, post",
       [](TDataSet* D) {
         D->Edit();
         D->FieldByName(L"NAME")->SetAsString(L"X");
         D->Post();
       }},
      {L"edit, cancel", [](TDataSet* D) { D->Edit(); D->Cancel(); }},
      {L"insert, set, post",
       [](TDataSet* D) {
         D->Next();
         D->Insert();
         D->FieldByName(L"ID")->SetAsInteger(9);
         D->Post();
       }},
      {L"append, set, post",
       [](TDataSet* D) {
         D->Append();
         D->FieldByName(L"ID")->SetAsInteger(9);
         D->Post();
       }},
      {L"insert, cancel", [](TDataSet* D) { D->Insert(); D->Cancel(); }},
      {L"delete", [](TDataSet* D) { D->Delete(); }},
      {L"delete the last", [](TDataSet* D) { D->Last(); D->Delete(); }},
      {L"scroll while editing posts first",
       [](TDataSet* D) {
         D->Edit();
         D->FieldByName(L"NAME")->SetAsString(L"Y");
         D->Next();
       }},
      {L"bookmark", [](TDataSet* D) {
         D->Next();
         TBookmark B = D->GetBookmark();
         D->Last();
         D->GotoBookmark(B);
       }},
      {L"close, open", [](TDataSet* D) { D->Close(); D->Open(); }},
      {L"walk with controls disabled",
       [](TDataSet* D) {
         D->DisableControls();
         D->Next();
         D->Next();
         D->Next();  // past the end
         D->Prior();
         D->EnableControls();
       }},
      {L"edit and scroll with controls disabled",
       [](TDataSet* D) {
         D->DisableControls();
         D->Next();
         D->Edit();
         D->FieldByName(L"NAME")->SetAsString(L"Z");
         D->Next();
         D->EnableControls();
       }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    for (Integer Window : {1, 3}) {
      TMTLog Logs[2];
      std::vector<Integer> After[2];
      for (int Side = 0; Side < 2; ++Side) {
        std::unique_ptr<TDataSet> DS;
        if (Side == 0) {
          DS = std::make_unique<TArrayDataSet>(nullptr);
          AddDefs(DS.get());
          DS->Open();
        } else {
          auto* T = new TMemTableKv(nullptr);
          DS.reset(T);
          AddDefs(T);
          T->CreateDataSet();
        }
        for (Integer I = 1; I <= 3; ++I) DS->AppendRecord({I, String(L"N") + IntToStr(I), I * 1.5});
        DS->First();
        TDataSource Source(nullptr);
        Source.SetDataSet(DS.get());
        TMTRecordingLink Link(Logs[Side]);
        Link.SetBufferCount(Window);
        Link.SetDataSource(&Source);
        HookAll(DS.get(), Logs[Side]);
        Logs[Side].clear();
        C.Flow(DS.get());
        Logs[Side].push_back(L"state " + IntToStr(Integer(DS->GetState())) + L" recno " + IntToStr(DS->GetRecNo()) +
                             L" eof " + IntToStr(DS->Eof()) + L" bof " + IntToStr(DS->Bof()));
        if (DS->GetState() == dsBrowse) After[Side] = Ids(DS.get());
        Link.SetDataSource(nullptr);
        Source.SetDataSet(nullptr);
      }
      EXPECT_EQ(Logs[1], Logs[0]) << "window " << Window;
      EXPECT_EQ(After[1], After[0]) << "window " << Window;
    }
  }
}

// A walk with controls disabled (the fast way through Next and the field reads) sees every edit,
// delete, re-sort and filter made on the way, over rows that span several chunks of the view.
TEST_F(MemTableFixture, AWalkWithControlsDisabledReadsEveryChangeMadeOnTheWay) {
  Fill(700);
  TDataSource Source(nullptr);
  Source.SetDataSet(MT.get());
  TMTLog Log;
  TMTRecordingLink Link(Log);
  Link.SetDataSource(&Source);
  Log.clear();
  MT->DisableControls();
  TField* IdF = MT->FieldByName(L"ID");
  TField* NameF = MT->FieldByName(L"NAME");
  TField* AmountF = MT->FieldByName(L"AMOUNT");
  std::vector<Integer> Seen;
  for (MT->First(); !MT->Eof(); MT->Next()) {
    Integer I = IdF->GetAsInteger();
    if (I == 300) {
      MT->Edit();
      NameF->SetAsString(L"changed");
      AmountF->SetAsFloat(-1);
      MT->Post();
    } else if (I == 500) {
      MT->Delete();  // the cursor is on 501 now
      I = IdF->GetAsInteger();
    }
    Seen.push_back(I);
    String Want = I == 300 ? String(L"changed") : String(L"N") + IntToStr(I);
    ASSERT_EQ(NameF->GetAsString(), Want) << I;
    ASSERT_EQ(AmountF->GetAsFloat(), I == 300 ? -1 : I * 1.5) << I;
  }
  EXPECT_EQ(Seen.size(), 699u);
  // Re-sorted by the amount: the changed record comes first; then filtered to a few.
  MT->SetSortOrder(L"AMOUNT");
  MT->First();
  EXPECT_EQ(IdF->GetAsInteger(), 300);
  EXPECT_EQ(NameF->GetAsString(), L"changed");
  MT->Next();
  EXPECT_EQ(IdF->GetAsInteger(), 1);
  MT->SetFilterText(L"ID > 690");
  MT->SetFiltered(true);
  std::vector<Integer> Filtered;
  for (MT->First(); !MT->Eof(); MT->Next()) {
    Filtered.push_back(IdF->GetAsInteger());
    EXPECT_EQ(NameF->GetAsString(), String(L"N") + IntToStr(Filtered.back()));
  }
  EXPECT_EQ(Filtered, (std::vector<Integer>{691, 692, 693, 694, 695, 696, 697, 698, 699, 700}));
  EXPECT_TRUE(Log.empty());
  MT->EnableControls();
  EXPECT_EQ(Log, (TMTLog{L"link:DataSetChanged"}));
  Link.SetDataSource(nullptr);
}

TEST_F(MemTableFixture, AnEmptyTableOpensEmptyAndANewRecordHasRecNoZero) {
  MT->CreateDataSet();
  EXPECT_TRUE(MT->IsEmpty());
  EXPECT_EQ(MT->GetRecordCount(), 0);
  MT->Append();
  EXPECT_EQ(MT->GetRecNo(), 0);
  MT->FieldByName(L"ID")->SetAsInteger(1);
  MT->Post();
  EXPECT_EQ(MT->GetRecNo(), 1);
  EXPECT_EQ(Ids(), (std::vector<Integer>{1}));
}

TEST_F(MemTableFixture, InsertGoesBeforeTheCurrentRowAndRecNoFollowsTheCursor) {
  Fill(3);
  MT->SetRecNo(2);
  MT->Insert();
  MT->FieldByName(L"ID")->SetAsInteger(7);
  MT->Post();
  EXPECT_EQ(Id(), 7);
  EXPECT_EQ(MT->GetRecNo(), 2);
  EXPECT_EQ(Ids(), (std::vector<Integer>{1, 7, 2, 3}));
  MT->SetRecNo(4);
  EXPECT_EQ(Id(), 3);
  MT->SetRecNo(99);  // out of range: nothing moves
  EXPECT_EQ(Id(), 3);
}

// A jump moves the cursor over rows that did not change: a link hears of it as a scroll by as far
// as its window moved, between the scroll events, and takes nothing again; a jump out of range
// tells nothing.
TEST_F(MemTableFixture, AJumpByRecNoIsToldAsAScroll) {
  Fill(10);
  TMTLog Log;
  TDataSource Source(nullptr);
  Source.SetDataSet(MT.get());
  TMTRecordingLink Link(Log);
  Link.SetBufferCount(3);
  Link.SetDataSource(&Source);
  HookAll(MT.get(), Log);
  struct TCase {
    Integer RecNo;
    const wchar_t* Scrolled;  // nil: no scroll told
    Integer Id, ActiveRecord;
  } Cases[] = {
      {2, L"link:Scrolled 1", 2, 0},   // a row on: the window follows
      {9, L"link:Scrolled 6", 9, 1},   // near the end: the window fills from before it
      {3, L"link:Scrolled -6", 3, 1},  // back
      {3, L"link:Scrolled 0", 3, 1},   // where it is
      {11, nullptr, 3, 1},             // out of range
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.RecNo);
    Log.clear();
    MT->SetRecNo(C.RecNo);
    TMTLog Expected{L"link:CheckBrowseMode"};
    if (C.Scrolled) Expected.insert(Expected.end(), {L"BeforeScroll", C.Scrolled, L"AfterScroll"});
    EXPECT_EQ(Log, Expected);
    EXPECT_EQ(Id(), C.Id);
    EXPECT_EQ(Link.GetActiveRecord(), C.ActiveRecord);
  }
  Link.SetDataSource(nullptr);
}

// ---- Values ----

TEST(MemTableValues, NativeLayoutsPerFieldType) {
  struct TCase {
    TFieldType Type;
    Integer Size;
    Variant In;
    Variant Out;      // read back as a variant
    Integer NativeLen;  // bytes GetData fills, 0 to skip
  };
  const TCase Cases[] = {
      {ftString, 5, Variant(L"abcdefg"), Variant(L"abcde"), 6},
      {ftWideString, 4, Variant(L"Şişli"), Variant(L"Şişl"), 10},
      {ftSmallint, 0, Variant(-12), Variant(-12), 2},
      {ftInteger, 0, Variant(123456), Variant(123456), 4},
      {ftWord, 0, Variant(65000), Variant(65000), 2},
      {ftBoolean, 0, Variant(true), Variant(true), 2},
      {ftFloat, 0, Variant(2.5), Variant(2.5), 8},
      {ftCurrency, 0, Variant(3.25), Variant(3.25), 8},
      {ftBCD, 2, Variant(Currency(12.34)), Variant(Currency(12.34)), 0},
      {ftLargeint, 0, Variant(Int64(1) << 40), Variant(Int64(1) << 40), 8},
      {ftLongWord, 0, Variant(Cardinal(4000000000u)), Variant(Cardinal(4000000000u)), 4},
      {ftShortint, 0, Variant(-5), Variant(-5), 1},
      {ftByte, 0, Variant(200), Variant(200), 1},
      {ftDate, 0, Variant(TDateTime(45000.0)), Variant(TDateTime(45000.0)), 4},
      {ftDateTime, 0, Variant(TDateTime(45000.5)), Variant(TDateTime(45000.5)), 8},
      {ftVariant, 0, Variant(L"any"), Variant(L"any"), 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(FieldTypeNames[C.Type]);
    TMemTableKv T(nullptr);
    T.GetFieldDefs()->Add(L"V", C.Type, C.Size);
    T.CreateDataSet();
    T.Append();
    TField* F = T.FieldByName(L"V");
    F->SetAsVariant(C.In);
    T.Post();
    Variant Got = F->GetAsVariant();
    EXPECT_EQ(VarToStr(Got), VarToStr(C.Out));
    if (C.NativeLen > 0) {
      TValueBuffer B;
      ASSERT_TRUE(F->GetData(B));
      EXPECT_GE(Integer(B.size()), C.NativeLen);
    }
    // The stored value is the one read back.
    EXPECT_EQ(VarToStr(T.GetRecordsView()->Rec(0)->GetDataValue(0, dvvValueKv)), VarToStr(C.Out));
    // Null reads back as Null through every form.
    T.Edit();
    F->Clear();
    T.Post();
    EXPECT_TRUE(F->IsNull());
  }
}

// An edit's first write takes the record's other values over into the row buffer, whatever their
// kind (a number, a text, an ANSI text, a variant, a blob, Null): the post writes them back as they
// were, whichever field is written first.
TEST(MemTableValues, AnEditKeepsEveryValueItDoesNotWrite) {
  // One field of each kind (named F0, F1, ...): its type, size and the value the first record holds.
  const std::tuple<TFieldType, Integer, Variant> Fields[] = {
      {ftInteger, 0, Variant(123456)},       {ftWideString, 10, Variant(L"Şişli")},
      {ftString, 10, Variant(L"abc")},       {ftCurrency, 0, Variant(3.25)},
      {ftBCD, 2, Variant(Currency(12.34))},  {ftLargeint, 0, Variant(Int64(1) << 40)},
      {ftBoolean, 0, Variant(true)},         {ftFloat, 0, Variant(2.5)},
      {ftDate, 0, Variant(TDateTime(45000.0))}, {ftDateTime, 0, Variant(TDateTime(45000.5))},
      {ftVariant, 0, Variant(L"any")},       {ftMemo, 0, Variant(L"a memo")},
  };
  const Integer Count = Integer(std::size(Fields));
  auto Name = [](Integer I) { return L"F" + IntToStr(I); };
  TMemTableKv T(nullptr);
  for (Integer I = 0; I < Count; ++I) T.GetFieldDefs()->Add(Name(I), std::get<0>(Fields[I]), std::get<1>(Fields[I]));
  T.CreateDataSet();
  T.Append();
  for (Integer I = 0; I < Count; ++I) T.FieldByName(Name(I))->SetAsVariant(std::get<2>(Fields[I]));
  T.Post();
  T.Append();  // every value Null
  T.Post();
  auto Stored = [&](Integer Row) {
    std::vector<String> R;
    TMemoryRecordKv* Rec = T.GetRecordsView()->Rec(Row);
    for (Integer I = 0; I < Count; ++I) {
      Variant V = Rec->GetDataValue(I, dvvValueKv);
      R.push_back(V.IsNull() ? String(L"(null)") : V.IsEmpty() ? String(L"(empty)") : VarToStr(V));
    }
    return R;
  };
  // Written first: the number, the text, the variant, the memo.
  const std::pair<Integer, Variant> Writes[] = {
      {0, Variant(7)}, {1, Variant(L"Van")}, {10, Variant(42)}, {11, Variant(L"another")}};
  for (Integer Row = 0; Row < 2; ++Row)
    for (const auto& [Field, Value] : Writes) {
      SCOPED_TRACE(Name(Field) + L" on row " + IntToStr(Row));
      T.SetRecNo(Row + 1);
      std::vector<String> Before = Stored(Row);
      T.Edit();
      T.FieldByName(Name(Field))->SetAsVariant(Value);
      T.Post();
      std::vector<String> After = Stored(Row);
      for (Integer I = 0; I < Count; ++I)
        EXPECT_EQ(After[size_t(I)], I == Field ? VarToStr(Value) : Before[size_t(I)]) << Name(I);
    }
}

TEST(MemTableValues, TextLayoutsAreZeroTerminatedAndBcdIsNativeWhenAsked) {
  TMemTableKv T(nullptr);
  T.GetFieldDefs()->Add(L"S", ftString, 4);
  T.GetFieldDefs()->Add(L"W", ftWideString, 4);
  T.GetFieldDefs()->Add(L"B", ftBCD, 2);
  T.CreateDataSet();
  T.AppendRecord({L"abc", L"İçi", Currency(1.25)});
  TValueBuffer B;
  ASSERT_TRUE(T.GetFieldData(T.FieldByName(L"S"), B));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(B.data())), "abc");
  ASSERT_TRUE(T.GetFieldData(T.FieldByName(L"W"), B));
  EXPECT_EQ(String(reinterpret_cast<const wchar_t*>(B.data())), L"İçi");
  ASSERT_TRUE(T.GetFieldData(T.FieldByName(L"B"), B, false));
  Int64 Raw = 0;
  std::memcpy(&Raw, B.data(), 8);
  EXPECT_EQ(Raw, 12500);
  ASSERT_TRUE(T.GetFieldData(T.FieldByName(L"B"), B, true));
  TBcd Bcd;
  std::memcpy(&Bcd, B.data(), sizeof(Bcd));
  Currency C;
  ASSERT_TRUE(BCDToCurr(Bcd, C));
  EXPECT_EQ(C.Raw(), 12500);
}

// The typed fields read the stored value straight; what they read is what the value buffer holds,
// and the ways a value is read otherwise (a handler, a value being validated, the old value, Null)
// still answer.
TEST(MemTableValues, TypedReadsAgreeWithTheValueBuffer) {
  TMemTableKv T(nullptr);
  T.GetFieldDefs()->Add(L"I", ftInteger);
  T.GetFieldDefs()->Add(L"F", ftFloat);
  T.GetFieldDefs()->Add(L"C", ftCurrency);
  T.GetFieldDefs()->Add(L"D", ftDate);
  T.GetFieldDefs()->Add(L"DT", ftDateTime);
  T.GetFieldDefs()->Add(L"TM", ftTime);
  T.GetFieldDefs()->Add(L"W", ftWideString, 4);
  T.CreateDataSet();
  T.AppendRecord({-7, 2.5, 3.25, TDateTime(45000.0), TDateTime(45000.75), TDateTime(0.5), L"Şişli"});
  T.AppendRecord({Null, Null, Null, Null, Null, Null, Null});
  T.First();
  auto Buffered = [&](const wchar_t* Name, bool Native) {
    TValueBuffer B;
    EXPECT_TRUE(T.GetFieldData(T.FieldByName(Name), B, Native));
    return B;
  };
  auto As = [](const TValueBuffer& B, auto V) {
    std::memcpy(&V, B.data(), sizeof(V));
    return V;
  };
  EXPECT_EQ(T.FieldByName(L"I")->GetAsInteger(), As(Buffered(L"I", true), Integer(0)));
  EXPECT_EQ(T.FieldByName(L"F")->GetAsFloat(), As(Buffered(L"F", true), 0.0));
  EXPECT_EQ(T.FieldByName(L"C")->GetAsFloat(), 3.25);
  EXPECT_EQ(T.FieldByName(L"C")->GetAsFloat(), As(Buffered(L"C", true), 0.0));
  for (const wchar_t* Name : {L"D", L"DT", L"TM"}) {
    SCOPED_TRACE(Name);
    EXPECT_EQ(T.FieldByName(Name)->GetAsDateTime().Val, As(Buffered(Name, false), 0.0));
  }
  EXPECT_EQ(T.FieldByName(L"DT")->GetAsDateTime().Val, 45000.75);
  // A text longer than the field reads cut to its size, as the buffer holds it.
  T.GetRecordsView()->Rec(0)->SetDataValue(6, dvvValueKv, Variant(L"ab"));
  T.Resync({});
  EXPECT_EQ(T.FieldByName(L"W")->GetAsString(), L"ab");
  T.GetRecordsView()->Rec(0)->SetDataValue(6, dvvValueKv, Variant(String(L"xy\0zw", 5)));
  T.Resync({});
  EXPECT_EQ(T.FieldByName(L"W")->GetAsString(), L"xy");
  EXPECT_EQ(T.FieldByName(L"W")->GetAsString(),
            String(reinterpret_cast<const wchar_t*>(Buffered(L"W", true).data())));
  // Null reads as Null and as the type's zero.
  T.Next();
  for (Integer I = 0; I < T.GetFields()->GetCount(); ++I) {
    SCOPED_TRACE(T.GetFields()->GetField(I)->GetFieldName());
    EXPECT_TRUE(T.GetFields()->GetField(I)->IsNull());
  }
  EXPECT_EQ(T.FieldByName(L"I")->GetAsInteger(), 0);
  EXPECT_EQ(T.FieldByName(L"W")->GetAsString(), L"");
  T.First();
  // A handler's value wins.
  T.SetOnGetFieldValue([](TCustomMemTableKv*, TField* F, Variant& V) {
    if (F->GetFieldName() == L"I") V = Variant(99);
    if (F->GetFieldName() == L"W") V = Variant(L"hnd");
  });
  EXPECT_EQ(T.FieldByName(L"I")->GetAsInteger(), 99);
  EXPECT_EQ(T.FieldByName(L"W")->GetAsString(), L"hnd");
  T.SetOnGetFieldValue(nullptr);
  // A value being validated reads as the new one; the old value as the stored one.
  Integer Seen = 0;
  String SeenText;
  T.FieldByName(L"I")->SetOnValidate([&](TField* F) { Seen = F->GetAsInteger(); });
  T.FieldByName(L"W")->SetOnValidate([&](TField* F) { SeenText = F->GetAsString(); });
  T.Edit();
  T.FieldByName(L"I")->SetAsInteger(12);
  T.FieldByName(L"W")->SetAsString(L"new");
  EXPECT_EQ(Seen, 12);
  EXPECT_EQ(SeenText, L"new");
  EXPECT_EQ(T.FieldByName(L"I")->GetAsInteger(), 12);
  EXPECT_EQ(VarToStr(T.FieldByName(L"I")->GetOldValue()), L"-7");
  T.Post();
  EXPECT_EQ(T.FieldByName(L"I")->GetAsInteger(), 12);
  T.Close();
  EXPECT_THROW(T.FieldByName(L"I")->GetAsInteger(), EDatabaseError);
}

// The typed reads take a record's values in place; a second text, texts too long to keep inline,
// Null beside values and a record with changes kept beside it read as the stored values.
TEST(MemTableValues, TypedReadsFollowTheStoredValuesWhereverTheyAreKept) {
  TMemTableKv T(nullptr);
  T.GetFieldDefs()->Add(L"A", ftWideString, 10);
  T.GetFieldDefs()->Add(L"I", ftInteger);
  T.GetFieldDefs()->Add(L"B", ftWideString, 10);
  T.GetFieldDefs()->Add(L"C", ftCurrency);
  T.GetFieldDefs()->Add(L"D", ftDate);
  T.CreateDataSet();
  T.AppendRecord({L"eins", 5, L"zwei", 1.5, TDateTime(45000.0)});
  T.AppendRecord({L"drei", Null, L"vier", Null, TDateTime(45001.0)});
  T.AppendRecord({L"fünf", 7, L"sechs", 2.25, Null});
  // Texts that no longer fit the record's own room go to a block of their own.
  T.GetRecordsView()->Rec(2)->SetDataValue(0, dvvValueKv, Variant(String(300, L'x')));
  T.GetRecordsView()->Rec(2)->SetDataValue(2, dvvValueKv, Variant(L"ab" + String(298, L'y')));
  T.Resync({});
  T.SetCachedUpdates(true);
  struct TCase {
    const wchar_t *A, *B;
    Integer I;
    Double C, D;
    bool NullI, NullD;
  };
  const TCase Cases[] = {
      {L"eins", L"zwei", 5, 1.5, 45000, false, false},
      {L"drei", L"vier", 0, 0, 45001, true, false},
      {L"xxxxxxxxxx", L"abyyyyyyyy", 7, 2.25, 0, false, true},
  };
  auto Check = [&](const TCase& C) {
    EXPECT_EQ(T.FieldByName(L"A")->GetAsString(), C.A);
    EXPECT_EQ(T.FieldByName(L"B")->GetAsString(), C.B);
    EXPECT_EQ(T.FieldByName(L"I")->GetAsInteger(), C.I);
    EXPECT_EQ(T.FieldByName(L"I")->IsNull(), C.NullI);
    EXPECT_EQ(T.FieldByName(L"C")->GetAsFloat(), C.C);
    EXPECT_EQ(T.FieldByName(L"D")->GetAsDateTime().Val, C.D);
    EXPECT_EQ(T.FieldByName(L"D")->IsNull(), C.NullD);
  };
  T.First();
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.A);
    Check(C);
    T.Next();
  }
  // A cached change keeps the old values beside the record: the reads give the new ones.
  T.First();
  T.Edit();
  T.FieldByName(L"I")->SetAsInteger(9);
  T.FieldByName(L"B")->SetAsString(L"neu");
  T.Post();
  T.Next();
  T.Prior();
  Check({L"eins", L"neu", 9, 1.5, 45000, false, false});
  EXPECT_EQ(VarToStr(T.FieldByName(L"I")->GetOldValue()), L"5");
}

// Values set through the fields are kept typed in the row buffer unless a value handler is
// there; a table with a handler that changes nothing takes the variant path. Both must read,
// notify, refuse and store alike, in an insert, an edit and an edit taken back.
TEST(MemTableValues, ValuesKeptTypedReadAndPostAsTheVariantPathKeepsThem) {
  struct TSide {
    TMemTableKv T{nullptr};
    Integer Changes = 0;
  };
  // Typed: values written straight in; Validated: through the buffer OnValidate reads;
  // Variants: through the variant a value handler sees.
  TSide Typed, Validated, Variants;
  for (TSide* S : {&Typed, &Validated, &Variants}) {
    S->T.GetFieldDefs()->Add(L"I", ftInteger);
    S->T.GetFieldDefs()->Add(L"F", ftFloat);
    S->T.GetFieldDefs()->Add(L"C", ftCurrency);
    S->T.GetFieldDefs()->Add(L"D", ftDate);
    S->T.GetFieldDefs()->Add(L"DT", ftDateTime);
    S->T.GetFieldDefs()->Add(L"W", ftWideString, 6);
    S->T.CreateDataSet();
    for (Integer I = 0; I < S->T.GetFields()->GetCount(); ++I)
      S->T.GetFields()->GetField(I)->SetOnChange([S](TField*) { ++S->Changes; });
  }
  Variants.T.SetOnSetFieldValue([](TCustomMemTableKv*, TField*, Variant&) {});
  Integer Validations = 0;
  for (Integer I = 0; I < Validated.T.GetFields()->GetCount(); ++I)
    Validated.T.GetFields()->GetField(I)->SetOnValidate([&](TField*) { ++Validations; });
  auto SameAs = [&](TSide& Other, const char* Where) {
    SCOPED_TRACE(Where);
    EXPECT_EQ(Typed.Changes, Other.Changes);
    EXPECT_EQ(Typed.T.GetState(), Other.T.GetState());
    for (Integer I = 0; I < Typed.T.GetFields()->GetCount(); ++I) {
      TField* A = Typed.T.GetFields()->GetField(I);
      TField* B = Other.T.GetFields()->GetField(I);
      SCOPED_TRACE(A->GetFieldName());
      Variant VA, VB;
      EXPECT_EQ(Typed.T.GetFieldValue(A, VA), Other.T.GetFieldValue(B, VB));
      EXPECT_EQ(VA.Type(), VB.Type());
      EXPECT_EQ(VarToStr(VA), VarToStr(VB));
      EXPECT_EQ(A->GetAsString(), B->GetAsString());
      EXPECT_EQ(VarToStr(A->GetOldValue()), VarToStr(B->GetOldValue()));
      if (Typed.T.GetState() == dsBrowse && !Typed.T.IsEmpty()) {
        Variant RA = Typed.T.GetRecordsView()->Rec(Typed.T.GetRecNo() - 1)->GetDataValue(I, dvvValueKv);
        Variant RB = Other.T.GetRecordsView()->Rec(Other.T.GetRecNo() - 1)->GetDataValue(I, dvvValueKv);
        EXPECT_EQ(RA.Type(), RB.Type());
        EXPECT_EQ(VarToStr(RA), VarToStr(RB));
      }
    }
  };
  auto Same = [&](const char* Where) {
    SameAs(Validated, Where);
    SameAs(Variants, Where);
  };
  auto Both = [&](auto&& Step) {
    String Error[3];
    TSide* Sides[3] = {&Typed, &Validated, &Variants};
    for (Integer K = 0; K < 3; ++K) {
      try {
        Step(Sides[K]->T);
      } catch (const Exception& E) {
        Error[K] = E.Message();
      }
    }
    EXPECT_EQ(Error[0], Error[1]);
    EXPECT_EQ(Error[0], Error[2]);
    return !Error[0].empty();
  };
  Both([](TMemTableKv& T) {
    T.Append();
    T.FieldByName(L"I")->SetAsInteger(-42);
    T.FieldByName(L"F")->SetAsFloat(2.675);
    T.FieldByName(L"C")->SetAsFloat(1.23456);  // rounded to four places when stored
    T.FieldByName(L"D")->SetAsDateTime(TDateTime(45000.75));  // the date part only
    T.FieldByName(L"DT")->SetAsDateTime(TDateTime(45000.5));
    T.FieldByName(L"W")->SetAsString(L"İzmir ve Şişli");  // cut to the field's size
  });
  Same("inserted, not posted");
  Both([](TMemTableKv& T) { T.Post(); });
  Same("posted");
  // An edit takes the record's values over, the ones set replace them.
  Both([](TMemTableKv& T) {
    T.Edit();
    T.FieldByName(L"C")->SetAsCurrency(Currency::FromRaw(-55));
  });
  Same("edited, not posted");
  Both([](TMemTableKv& T) {
    T.FieldByName(L"W")->Clear();
    T.FieldByName(L"I")->SetAsInteger(7);
  });
  Same("a text cleared in the edit");
  Both([](TMemTableKv& T) { T.Post(); });
  Same("edit posted");
  // A double out of the currency's range is refused when set, and the edit taken back leaves the
  // record as it was, also when it is posted again unchanged.
  Both([](TMemTableKv& T) {
    T.Edit();
    T.FieldByName(L"W")->SetAsString(L"neu");
  });
  EXPECT_TRUE(Both([](TMemTableKv& T) { T.FieldByName(L"C")->SetAsFloat(1e300); }));
  Same("refused value");
  Both([](TMemTableKv& T) {
    T.Cancel();
    T.Edit();
  });
  Same("taken back and edited again");
  Both([](TMemTableKv& T) { T.Post(); });
  Same("posted unchanged");
  EXPECT_EQ(Typed.T.FieldByName(L"W")->GetAsString(), L"");
  EXPECT_EQ(Typed.T.FieldByName(L"I")->GetAsInteger(), 7);
  EXPECT_EQ(Typed.T.FieldByName(L"C")->GetAsCurrency().Raw(), -55);
  // A second record appended behind the first, through AppendRecord.
  Both([](TMemTableKv& T) { T.AppendRecord({3, 0.5, 0.25, TDateTime(1.0), TDateTime(1.25), L"ab"}); });
  Same("appended");
  EXPECT_EQ(Typed.T.GetRecordCount(), 2);
  // A text ends at its first zero, as its buffer does.
  Both([](TMemTableKv& T) {
    T.Edit();
    T.FieldByName(L"W")->SetAsString(String(L"ab\0cd", 5));
    T.Post();
  });
  Same("a text with a zero");
  EXPECT_EQ(Typed.T.FieldByName(L"W")->GetAsString(), L"ab");
  // Every value written to the validating side was validated (the writes above, once each).
  EXPECT_EQ(Validations, 18);
}

// A text written to a field ends at its first zero and at the field's size, whatever its length
// and wherever the zero: before the post (the row's buffer, its slot reused from text to text,
// shorter and longer) and after it (the stored record). A read-only field refuses it.
TEST(MemTableValues, ATextEndsAtItsFirstZeroAndTheFieldsSizeAtAnyLength) {
  TMemTableKv T(nullptr);
  T.SetName(L"T");
  T.GetFieldDefs()->Add(L"W", ftWideString, 18);
  T.GetFieldDefs()->Add(L"V", ftWideString, 40);
  T.CreateDataSet();
  TField* W = T.FieldByName(L"W");
  TField* V = T.FieldByName(L"V");
  auto Expected = [](const String& S, size_t Size) {
    String E = S.substr(0, std::min(S.size(), Size));
    return E.substr(0, E.find(L'\0'));
  };
  Integer Row = 0;
  String Last;
  for (size_t Length : {0, 1, 2, 3, 4, 7, 8, 9, 15, 16, 17, 18, 19, 24, 33}) {
    String S;
    for (size_t I = 0; I < Length; ++I) S += Char(L'a' + I % 26);
    std::vector<String> Cases{S};
    for (size_t Zero : {size_t(0), Length / 2, Length - 1, size_t(8), size_t(16)})
      if (Zero < Length) {
        String Z = S;
        Z[Zero] = 0;
        Cases.push_back(Z);
      }
    for (const String& C : Cases) {
      SCOPED_TRACE(testing::Message() << "length " << Length << ", zero at " << C.find(L'\0'));
      T.Append();
      // The slot first holds a longer and then a shorter text than this one.
      W->SetAsString(String(30, L'x'));
      W->SetAsString(L"y");
      W->SetAsString(C);
      V->SetAsString(C);
      EXPECT_EQ(W->GetAsString(), Expected(C, 18));
      EXPECT_EQ(V->GetAsString(), Expected(C, 40));
      T.Post();
      ++Row;
      EXPECT_EQ(T.GetRecNo(), Row);
      EXPECT_EQ(W->GetAsString(), Expected(C, 18));
      EXPECT_EQ(VarToStr(T.GetRecordsView()->Rec(Row - 1)->GetDataValue(1, dvvValueKv)), Expected(C, 40));
      Last = Expected(C, 18);
    }
  }
  W->SetReadOnly(true);
  T.Edit();
  try {
    W->SetAsString(L"nein");
    FAIL();
  } catch (const EDatabaseError& E) {
    EXPECT_EQ(E.Message(), L"T: Field 'W' cannot be modified");
  }
  T.Cancel();
  EXPECT_EQ(W->GetAsString(), Last);
}

TEST(MemTableValues, UnassignedReadsAsEmptyThroughThePointerFormOnly) {
  TMemTableKv T(nullptr);
  T.GetFieldDefs()->Add(L"S", ftString, 10);
  T.CreateDataSet();
  T.Append();  // the new buffer's values are unassigned
  TField* F = T.FieldByName(L"S");
  char Out[11] = "xxxxxxxxxx";
  EXPECT_TRUE(T.GetFieldData(F, static_cast<Pointer>(Out)));
  EXPECT_STREQ(Out, "");
  TValueBuffer B;
  EXPECT_FALSE(T.GetFieldData(F, B));
  T.Cancel();
}

TEST(MemTableValues, BcdRoundsHalvesAwayFromZeroAndRefusesOverflowKeepingTheValue) {
  TMemTableKv T(nullptr);
  TFieldDef* D = T.GetFieldDefs()->AddFieldDef();
  D->SetName(L"B");
  D->SetDataType(ftBCD);
  D->SetSize(2);
  D->SetPrecision(5);
  T.CreateDataSet();
  auto* F = static_cast<TBCDField*>(T.FieldByName(L"B"));
  F->SetPrecision(5);
  struct TCase {
    const wchar_t* In;
    const wchar_t* Stored;  // null: refused with BCD overflow
  } Cases[] = {{L"1.005", L"1.01"},   {L"1.015", L"1.02"},     {L"1000", L"1000"},      {L"1000.01", nullptr},
               {L"-1000.01", nullptr}, {L"2.125", L"2.13"},     {L"-2.675", L"-2.68"},   {L"1.0049", L"1"},
               {L"-0.005", L"-0.01"}};
  T.Append();
  F->SetAsCurrency(Currency(7));
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.In);
    Variant Before = F->GetAsVariant();
    Currency In = StrToCurr(C.In, TFormatSettings::Invariant());
    if (C.Stored) {
      F->SetAsCurrency(In);
      EXPECT_EQ(F->GetAsCurrency(), StrToCurr(C.Stored, TFormatSettings::Invariant()));
    } else {
      EXPECT_THROW(F->SetAsCurrency(In), EBcdOverflowException);
      EXPECT_EQ(VarToStr(F->GetAsVariant()), VarToStr(Before));
    }
  }
  T.Cancel();
}

TEST(MemTableValues, MisuseRaisesAndStoresNothing) {
  TMemTableKv T(nullptr);
  T.SetName(L"T");
  T.GetFieldDefs()->Add(L"ID", ftInteger);
  T.GetFieldDefs()->Add(L"NAME", ftWideString, 10);
  T.CreateDataSet();
  T.AppendRecord({1, L"a"});
  TField* Id = T.FieldByName(L"ID");
  try {
    Id->SetAsInteger(5);
    FAIL();
  } catch (const EDatabaseError& E) {
    EXPECT_EQ(E.Message(), L"T: Dataset not in edit or insert mode");
  }
  Id->SetReadOnly(true);
  T.Edit();
  try {
    Id->SetAsInteger(5);
    FAIL();
  } catch (const EDatabaseError& E) {
    EXPECT_EQ(E.Message(), L"T: Field 'ID' cannot be modified");
  }
  Id->SetReadOnly(false);
  // A value the field cannot take is refused with the field named; the field keeps its value.
  try {
    T.FieldByName(L"ID")->SetAsVariant(Variant(L"not a number"));
    FAIL();
  } catch (const Exception& E) {
    EXPECT_NE(Pos(L"'ID'", E.Message()), 0) << E.Message().c_str();
  }
  EXPECT_EQ(Id->GetAsInteger(), 1);
  // A value for a variant-typed slot that the stored integer cannot take: the storage's text.
  try {
    Variant V(L"x1");
    T.CheckFieldDataVarValue(Id, V);  // passes through: not a BCD
    T.SetFieldDataAsObject(Id, &T);
    FAIL();
  } catch (const EDatabaseError& E) {
    EXPECT_EQ(Pos(L"Invalid value for field 'ID'", E.Message()), 1) << E.Message().c_str();
  }
  EXPECT_EQ(Id->GetAsInteger(), 1);
  T.Cancel();
  // A field of a type the table cannot keep is refused before the table opens.
  TMemTableKv U(nullptr);
  auto* F = new TMTCursorField(&U);
  F->SetFieldName(L"X");
  F->SetDataSet(&U);
  try {
    U.CreateDataSet();
    FAIL();
  } catch (const EDatabaseError& E) {
    EXPECT_EQ(E.Message(), L"Field 'X' is of an unknown type");
  }
  EXPECT_FALSE(U.GetActive());
  // Closed: opening without a structure names the table.
  TMemTableKv W(nullptr);
  W.SetName(L"W");
  try {
    W.Open();
    FAIL();
  } catch (const EDatabaseError& E) {
    EXPECT_EQ(E.Message(), L"W: MemTable doesn't have data.");
  }
  EXPECT_FALSE(W.GetActive());
}

// An Append refused on its way in (a key the unique index already holds, a required field left
// empty, a handler before the post saying no) leaves no record, no index entry, no row and no
// block of the storage behind, and the table takes the next record as before.
TEST(MemTableValues, ARefusedAppendLeavesNothingBehind) {
  TMemTableKv T(nullptr);
  T.SetName(L"T");
  T.GetFieldDefs()->Add(L"ID", ftInteger);
  T.GetFieldDefs()->Add(L"NAME", ftWideString, 20);
  T.GetFieldDefs()->Add(L"CITY", ftWideString, 20);
  T.GetIndexDefs()->Add(L"ById", L"ID", {ixUnique});
  T.GetIndexDefs()->Add(L"ByCity", L"CITY", {});
  T.CreateDataSet();
  T.FieldByName(L"NAME")->SetRequired(true);
  for (Integer I = 1; I <= 300; ++I) T.AppendRecord({I, String(L"n") + IntToStr(I), I % 2 ? L"İzmir" : L"Ağrı"});
  TRecordsListKv* L = T.GetMemTableData()->GetRecordsList();
  TMTIndexesKv* X = L->GetIndexes();
  auto State = [&] {
    String R = IntToStr(T.GetRecordCount()) + L"/" + IntToStr(L->GetCount());
    for (Integer I = 0; I < X->GetCount(); ++I) R += L"/" + IntToStr(X->GetItems(I)->GetCount());
    for (T.First(); !T.Eof(); T.Next()) R += L" " + T.FieldByName(L"ID")->GetAsString();
    return R;
  };
  const String Before = State();
  const Int64 Blocks = MemTablePoolBlocksInUseKv();
  bool Refuse = false;
  T.SetBeforePost([&](TDataSet*) {
    if (Refuse) Abort();
  });
  struct TCase {
    const wchar_t* What;
    Integer Id;
    const wchar_t* Name;  // null: left empty
    bool Refuse;
  } Cases[] = {{L"key held", 150, L"x", false}, {L"required empty", 900, nullptr, false}, {L"handler", 901, L"y", true}};
  for (const TCase& C : Cases) {
    T.Append();
    T.FieldByName(L"ID")->SetAsInteger(C.Id);
    if (C.Name) T.FieldByName(L"NAME")->SetAsString(C.Name);
    T.FieldByName(L"CITY")->SetAsString(L"İzmir");
    Refuse = C.Refuse;
    EXPECT_THROW(T.Post(), Exception) << C.What;
    Refuse = false;
    EXPECT_EQ(T.GetState(), dsInsert) << C.What;
    T.Cancel();
    EXPECT_EQ(State(), Before) << C.What;
    EXPECT_EQ(MemTablePoolBlocksInUseKv(), Blocks) << C.What;
    TList Found;
    X->GetItems(1)->FillMatchedRecsList(Variant(L"İzmir"), &Found);
    EXPECT_EQ(Found.GetCount(), 150) << C.What;
  }
  T.AppendRecord({1000, L"z", L"Ağrı"});
  EXPECT_EQ(T.GetRecordCount(), 301);
  Integer At = -1;
  EXPECT_TRUE(X->GetItems(0)->FindRecordIndexByKey(Variant(1000), At));
  EXPECT_EQ(At, 300);
}

// The table an edit test works on: ID, NAME, CITY (texts), AMOUNT (currency), 40 records.
std::unique_ptr<TMemTableKv> EditTable(bool Indexed) {
  auto T = std::make_unique<TMemTableKv>(nullptr);
  T->GetFieldDefs()->Add(L"ID", ftInteger);
  T->GetFieldDefs()->Add(L"NAME", ftWideString, 20);
  T->GetFieldDefs()->Add(L"CITY", ftWideString, 20);
  T->GetFieldDefs()->Add(L"AMOUNT", ftCurrency);
  if (Indexed) {
    T->GetIndexDefs()->Add(L"ById", L"ID", {ixUnique});
    T->GetIndexDefs()->Add(L"ByCity", L"CITY", {});
  }
  T->CreateDataSet();
  for (Integer I = 1; I <= 40; ++I)
    T->AppendRecord({I, String(L"n") + IntToStr(I), I % 2 ? L"İzmir" : L"Ağrı", Currency::FromRaw(I * 12345)});
  return T;
}

// Every record's values as text, in the storage's order, read from the storage.
String StoredRows(TMemTableKv* T) {
  TRecordsListKv* L = T->GetMemTableData()->GetRecordsList();
  String R;
  for (Integer I = 0; I < L->GetCount(); ++I) {
    for (Integer F = 0; F < 4; ++F) R += VarToStr(L->GetRec(I)->GetDataValue(F, dvvValueKv)) + L"|";
    R += L"\n";
  }
  return R;
}

// An edit posted without the record's pre-edit copy (nobody but the table's own view hears the
// change) ends as one posted with it (an index, a listener of the storage or cached updates want
// the copy): the same events, values and pool bytes, texts that outgrow the record's room
// included; so do an append and an insert after. The listener hears the values before and after
// the change while it is announced; cached updates keep the old values.
TEST(MemTableValues, AnEditPostsAsItDoesWithItsPreEditCopy) {
  enum { Plain, Indexed, Heard, Cached, Sides };
  std::vector<String> Logs[Sides], Rows[Sides], Announced[Sides];
  Int64 Grown[Sides] = {};
  for (int Side = 0; Side < Sides; ++Side) {
    std::unique_ptr<TMemTableKv> T = EditTable(Side == Indexed);
    if (Side == Cached) T->SetCachedUpdates(true);
    TRecordsListNotificatorKv Listener(nullptr);
    if (Side == Heard) {
      Listener.SetOnDataEvent([&, Side](TMemoryRecordKv* Rec, Integer, TRecordsListNotification A) {
        if (A == rlnRecChangingKv)
          Announced[Side].push_back(VarToStr(Rec->GetDataValue(1, dvvCurValueKv)) + L" -> " +
                                    VarToStr(Rec->GetDataValue(1, dvvValueKv)));
      });
      Listener.SetDataObject(T->GetMemTableData());
    }
    TDataSource Source(nullptr);
    Source.SetDataSet(T.get());
    TMTRecordingLink Link(Logs[Side]);
    Link.SetDataSource(&Source);
    HookAll(T.get(), Logs[Side]);
    T->FieldByName(L"NAME")->SetOnChange([&, Side](TField* F) { Logs[Side].push_back(L"change " + F->GetAsString()); });
    Logs[Side].clear();
    const Int64 Before = MemTablePoolBytesInUseKv();
    TField* Name = T->FieldByName(L"NAME");
    TField* City = T->FieldByName(L"CITY");
    TField* Amount = T->FieldByName(L"AMOUNT");
    T->SetRecNo(5);
    struct TStep {
      const wchar_t* Name;  // null: left as it was
      const wchar_t* City;  // empty: cleared
      Int64 Cents;          // -1: left as it was
      bool Cancel;
    } Steps[] = {{L"longer name here", L"Ağrı", 5, false},  // a text grows, another shrinks
                 {L"", L"İzmir", -1, false},                 // an empty text
                 {nullptr, L"", 7, false},                   // Null
                 {L"x", L"y", 9, true},                      // cancelled: nothing changes
                 {nullptr, nullptr, -1, false},              // nothing written
                 {L"n", L"Kırşehir'in köyü", 123456789, false}};
    for (const TStep& S : Steps) {
      T->Edit();
      if (S.Name) Name->SetAsString(S.Name);
      if (S.City && !*S.City) City->Clear();
      else if (S.City) City->SetAsString(S.City);
      if (S.Cents >= 0) Amount->SetAsCurrency(Currency::FromRaw(S.Cents * 100));
      if (S.Cancel) T->Cancel();
      else T->Post();
      Rows[Side].push_back(StoredRows(T.get()));
      T->Next();
    }
    T->Append();
    T->FieldByName(L"ID")->SetAsInteger(100);
    Name->SetAsString(L"yeni kaydın adı");
    Amount->SetAsCurrency(Currency::FromRaw(100));
    T->Post();
    T->SetRecNo(3);
    T->Insert();
    T->FieldByName(L"ID")->SetAsInteger(101);
    Name->SetAsString(L"");
    City->SetAsString(L"Van");
    T->Post();
    Rows[Side].push_back(StoredRows(T.get()));
    Grown[Side] = MemTablePoolBytesInUseKv() - Before;
    if (Side == Cached) {
      const size_t Logged = Logs[Side].size();
      T->SetRecNo(6);
      EXPECT_EQ(VarToStr(Name->GetOldValue()), L"n5");
      EXPECT_EQ(Name->GetAsString(), L"longer name here");
      Logs[Side].resize(Logged);  // the look is not one of the steps compared
    }
    Link.SetDataSource(nullptr);
    Listener.SetDataObject(nullptr);
  }
  for (int Side : {Indexed, Heard, Cached}) {
    EXPECT_EQ(Logs[Side], Logs[Plain]) << Side;
    EXPECT_EQ(Rows[Side], Rows[Plain]) << Side;
  }
  EXPECT_EQ(Grown[Heard], Grown[Plain]);
  EXPECT_EQ(Announced[Heard], std::vector<String>({L"n5 -> longer name here", L"n6 -> ", L"n7 -> n7", L"n9 -> n9", L"n10 -> n"}));
}

// Edits whose texts grow and shrink across the room the record's block was made with (its texts
// when appended: 10 characters), out into a block of their own, rewritten there and back, end as a
// plain model of the rows says, the neighbours untouched; the pool takes no bytes while the texts
// fit what the record was made for and some once they outgrow it by more than its grain. With
// and without the pre-edit copy (an index wants it); an amount past 32 bits and back goes
// beside the record and the edits after it take the usual way.
TEST(MemTableValues, EditedTextsAcrossTheRoomsEdgesEndAsAPlainModelSays) {
  const String Null = L"(null)";
  auto Chars = [](wchar_t C, Integer N) { return String(size_t(N), C); };
  struct TStep {
    String A, B;  // (null): Null
    Int64 Units;  // of the amount, 1/10000
    Integer Day;
  } Steps[] = {
      {Chars(L'a', 5), Chars(L'b', 5), 10000, 45001},           // the same length, moved inside the room
      {Chars(L'ç', 10), L"", 20000, 45002},                     // all in one text, the other empty
      {Null, Chars(L'ş', 10), 30000, 45003},                    // one Null
      {Chars(L'a', 6), Chars(L'b', 5), 40000, 45004},           // one past the room
      {Chars(L'ı', 20), Chars(L'İ', 20), 50000, 45005},         // well past: a block of their own
      {Chars(L'ğ', 21), Chars(L'ü', 19), 60000, 45006},         // rewritten in the block
      {Chars(L'x', 4), Chars(L'y', 6), 70000, 45007},           // back in the room
      {Chars(L'k', 3), Chars(L'l', 3), 80000, 45008},           // shorter
      {Chars(L'm', 40), Chars(L'n', 40), 90000, 45009},         // the longest texts
      {Null, Null, 100000, 45010},                              // both Null
      {Chars(L'p', 9), Chars(L'q', 1), -10000, 45011},          // filled again
      {Chars(L'r', 30), L"s", Int64(1) << 40, 45012},           // an amount past 32 bits, beside the record
      {Chars(L't', 2), Chars(L'u', 8), 5000, 45013},            // and back
      {Chars(L'v', 12), Chars(L'w', 12), 6000, 45014}};
  for (bool Indexed : {false, true}) {
    SCOPED_TRACE(Indexed ? "indexed" : "plain");
    TMemTableKv T(nullptr);
    T.GetFieldDefs()->Add(L"ID", ftInteger);
    T.GetFieldDefs()->Add(L"A", ftWideString, 40);
    T.GetFieldDefs()->Add(L"B", ftWideString, 40);
    T.GetFieldDefs()->Add(L"AMOUNT", ftCurrency);
    T.GetFieldDefs()->Add(L"BORN", ftDate);
    if (Indexed) T.GetIndexDefs()->Add(L"ById", L"ID", {ixUnique});
    T.CreateDataSet();
    std::vector<std::vector<String>> Model;
    for (Integer I = 1; I <= 5; ++I) {
      T.AppendRecord({I, String(L"abcd"), String(L"efghij"), Currency::FromRaw(I * 10000), TDateTime(45000.0 + I)});
      Model.push_back({IntToStr(I), L"abcd", L"efghij", IntToStr(I), IntToStr(45000 + I)});
    }
    auto Stored = [&] {
      std::vector<std::vector<String>> R;
      TRecordsListKv* L = T.GetMemTableData()->GetRecordsList();
      for (Integer I = 0; I < L->GetCount(); ++I) {
        TMemoryRecordKv* Rec = L->GetRec(I);
        auto Text = [&](Integer F) {
          Variant V = Rec->GetDataValue(F, dvvValueKv);
          return V.IsNull() ? Null : VarToStr(V);
        };
        R.push_back({Text(0), Text(1), Text(2), IntToStr(Int64(Rec->GetDataValue(3, dvvValueKv).AsCurrency().Raw() / 10000)),
                     IntToStr(Int64(Rec->GetDataValue(4, dvvValueKv).AsDateTime().Val))});
      }
      return R;
    };
    ASSERT_EQ(Stored(), Model);
    const Int64 Made = MemTablePoolBytesInUseKv();
    T.SetRecNo(3);
    for (const TStep& S : Steps) {
      SCOPED_TRACE(S.A + L" | " + S.B);
      T.Edit();
      for (const auto& [Name, Value] : {std::pair(L"A", S.A), std::pair(L"B", S.B)})
        if (Value == Null) T.FieldByName(Name)->Clear();
        else T.FieldByName(Name)->SetAsString(Value);
      T.FieldByName(L"AMOUNT")->SetAsCurrency(Currency::FromRaw(S.Units));
      T.FieldByName(L"BORN")->SetAsDateTime(TDateTime(Double(S.Day)));
      T.Post();
      Model[2] = {L"3", S.A, S.B, IntToStr(S.Units / 10000), IntToStr(S.Day)};
      EXPECT_EQ(Stored(), Model);
      EXPECT_EQ(T.FieldByName(L"A")->GetAsString(), S.A == Null ? L"" : S.A);
      EXPECT_EQ(T.FieldByName(L"B")->IsNull(), S.B == Null);
      size_t Total = (S.A == Null ? 0 : S.A.size()) + (S.B == Null ? 0 : S.B.size());
      if (S.Units >> 31 == 0 && Total <= 10) {
        EXPECT_EQ(MemTablePoolBytesInUseKv(), Made);
      }
      if (Total > 12) {
        EXPECT_GT(MemTablePoolBytesInUseKv(), Made);
      }
    }
  }
}

// An edit post refused after values were written (a key the unique index holds, a required field
// emptied, a handler before the post saying no) leaves the record as it was, the indexes
// included, and no block of the pool behind; with or without the pre-edit copy.
TEST(MemTableValues, ARefusedEditPostLeavesTheRecordAsItWas) {
  for (bool Indexed : {true, false}) {
    std::unique_ptr<TMemTableKv> T = EditTable(Indexed);
    T->FieldByName(L"NAME")->SetRequired(true);
    bool Refuse = false;
    T->SetBeforePost([&](TDataSet*) {
      if (Refuse) Abort();
    });
    TMTIndexesKv* X = T->GetMemTableData()->GetRecordsList()->GetIndexes();
    auto Found = [&](const Variant& Key, Integer Index) {
      TList List;
      if (Indexed) X->GetItems(Index)->FillMatchedRecsList(Key, &List);
      return List.GetCount();
    };
    const String Before = StoredRows(T.get());
    const Int64 Blocks = MemTablePoolBlocksInUseKv();
    struct TCase {
      const wchar_t* What;
      Integer Id;  // 0: left as it was
      const wchar_t* Name;  // null: emptied
      bool Refuse;
    } Cases[] = {{L"key held", 20, L"a much longer name", false},
                 {L"required emptied", 0, nullptr, false},
                 {L"handler", 0, L"y", true}};
    for (const TCase& C : Cases) {
      if (!Indexed && C.Id) continue;
      T->SetRecNo(10);
      T->Edit();
      T->FieldByName(L"NAME")->SetAsString(L"z");
      T->FieldByName(L"CITY")->SetAsString(L"Van");
      T->FieldByName(L"AMOUNT")->SetAsCurrency(Currency::FromRaw(1));
      if (C.Id) T->FieldByName(L"ID")->SetAsInteger(C.Id);
      if (C.Name) T->FieldByName(L"NAME")->SetAsString(C.Name);
      else T->FieldByName(L"NAME")->Clear();
      Refuse = C.Refuse;
      EXPECT_THROW(T->Post(), Exception) << C.What;
      Refuse = false;
      EXPECT_EQ(T->GetState(), dsEdit) << C.What;
      T->Cancel();
      EXPECT_EQ(StoredRows(T.get()), Before) << C.What << " indexed " << Indexed;
      EXPECT_EQ(T->FieldByName(L"NAME")->GetAsString(), L"n10") << C.What;
      EXPECT_EQ(MemTablePoolBlocksInUseKv(), Blocks) << C.What;
      if (Indexed) {
        EXPECT_EQ(Found(Variant(L"Van"), 1), 0) << C.What;
        EXPECT_EQ(Found(Variant(L"Ağrı"), 1), 20) << C.What;
        EXPECT_EQ(Found(Variant(10), 0), 1) << C.What;
        EXPECT_EQ(Found(Variant(20), 0), 1) << C.What;
      }
    }
    // The table takes the next edit as before.
    T->SetRecNo(10);
    T->Edit();
    T->FieldByName(L"CITY")->SetAsString(L"Van");
    T->Post();
    EXPECT_EQ(T->FieldByName(L"CITY")->GetAsString(), L"Van");
    if (Indexed) {
      EXPECT_EQ(Found(Variant(L"Van"), 1), 1);
    }
  }
}

// A record appended through the dataset takes the room its texts take, as a record read whole
// does: four more characters cost each record four bytes when its texts are of the narrow
// alphabet, eight when they are not, the same whether its values come typed or through a value
// handler's variants.
TEST(MemTableValues, AnAppendedRecordTakesItsTextsRoom) {
  auto PoolAfterAppends = [](const String& Text, bool Handler) {
    TMemTableKv T(nullptr);
    T.GetFieldDefs()->Add(L"Id", ftInteger);
    T.GetFieldDefs()->Add(L"Name", ftWideString, 40);
    T.GetFieldDefs()->Add(L"City", ftWideString, 20);
    T.CreateDataSet();
    if (Handler) T.SetOnSetFieldValue([](TCustomMemTableKv*, TField*, Variant&) {});
    Int64 Before = MemTablePoolBytesInUseKv();
    for (Integer I = 0; I < 64; ++I) T.AppendRecord({I, Text, I % 2 ? L"İzmir" : L"Ağrı"});
    EXPECT_EQ(T.GetRecordCount(), 64);
    EXPECT_EQ(T.FieldByName(L"Name")->GetAsString(), Text);
    return MemTablePoolBytesInUseKv() - Before;
  };
  // (A room holds eight bytes at least: the address of a block, where the texts go out of line.)
  for (const wchar_t* Text : {L"kısa adlar", L"on iki harfli", L"", L"Ω", L"жи ши"}) {
    String Short(Text), Longer = Short + L"şğüı";
    Int64 Typed = PoolAfterAppends(Short, false);
    EXPECT_EQ(PoolAfterAppends(Short, true), Typed) << Short.c_str();
    const Int64 PerCharacter = MTNarrowableKv(Short.data(), Short.size()) ? 1 : 2;
    if (!Short.empty()) {
      EXPECT_EQ(PoolAfterAppends(Longer, false) - Typed, 64 * 4 * PerCharacter) << Short.c_str();
    }
  }
}

// Amounts past 32 bits of units and dates with a time of day, among many that fit 4 bytes (more
// than a few of each, so that the storage gives those fields 8 bytes in later records), go
// through Append/Post, Edit/Post (posted and cancelled), a filter, a sort and a stream round trip
// as any other value: each reads back as the field gave it, and the stream loaded and saved again
// is the same bytes.
TEST(MemTableValues, AmountsAndDatesPastFourBytesGoThroughTheDatasetAsAnyOther) {
  TMemTableKv T(nullptr);
  T.GetFieldDefs()->Add(L"ID", ftInteger);
  T.GetFieldDefs()->Add(L"AMOUNT", ftCurrency);
  T.GetFieldDefs()->Add(L"BORN", ftDate);
  T.CreateDataSet();
  TField* Amount = T.FieldByName(L"AMOUNT");
  TField* Born = T.FieldByName(L"BORN");
  auto UnitsOf = [](Integer I) { return I % 3 == 0 ? (Int64(I) << 32) * (I % 2 ? -1 : 1) : Int64(I) * 12345; };
  auto DayOf = [](Integer I) { return 40000.0 + I + (I % 4 == 0 ? 0.25 : 0); };
  struct TWant {
    Int64 Units;
    Double Day;
  };
  std::vector<TWant> Want;
  auto Read = [&] { return TWant{Amount->GetAsCurrency().Raw(), Born->GetAsDateTime().Val}; };
  auto Same = [](const TWant& A, const TWant& B) {
    return A.Units == B.Units && std::memcmp(&A.Day, &B.Day, sizeof(Double)) == 0;
  };
  const Integer N = 80;
  for (Integer I = 0; I < N; ++I) {
    T.Append();
    T.FieldByName(L"ID")->SetAsInteger(I);
    Amount->SetAsCurrency(Currency::FromRaw(UnitsOf(I)));
    Born->SetAsDateTime(TDateTime(DayOf(I)));
    Want.push_back(Read());
    T.Post();
  }
  // Edits from a value that fits to one that does not and back; one cancelled.
  for (Integer I : {0, 1, 3, 4, 70, 72}) {
    T.SetRecNo(I + 1);
    T.Edit();
    Amount->SetAsCurrency(Currency::FromRaw(UnitsOf(I + 1)));
    Born->SetAsDateTime(TDateTime(DayOf(I + 1)));
    TWant Edited = Read();
    if (I == 70) {
      T.Cancel();
    } else {
      T.Post();
      Want[size_t(I)] = Edited;
    }
  }
  auto ExpectRows = [&](TMemTableKv& D, const char* Where) {
    ASSERT_EQ(D.GetRecordCount(), N) << Where;
    Integer I = 0;
    for (D.First(); !D.Eof(); D.Next(), ++I) {
      TWant Got{D.FieldByName(L"AMOUNT")->GetAsCurrency().Raw(), D.FieldByName(L"BORN")->GetAsDateTime().Val};
      EXPECT_TRUE(Same(Got, Want[size_t(I)])) << Where << " " << I << ": " << Got.Units << " " << Got.Day;
      EXPECT_EQ(D.FieldByName(L"ID")->GetAsInteger(), I) << Where;
    }
  };
  ExpectRows(T, "posted");
  T.SetFilter(L"AMOUNT > 100000 and BORN >= '2009-08-01'");
  T.SetFiltered(true);
  Integer Passed = 0, Expected = 0;
  for (T.First(); !T.Eof(); T.Next()) ++Passed;
  for (const TWant& W : Want) Expected += W.Units > 100000 * Int64(10000) && W.Day >= EncodeDate(2009, 8, 1).Val;
  EXPECT_EQ(Passed, Expected);
  T.SetFiltered(false);
  T.SetSortOrder(L"AMOUNT");
  std::vector<Int64> Sorted;
  for (T.First(); !T.Eof(); T.Next()) Sorted.push_back(Amount->GetAsCurrency().Raw());
  std::vector<Int64> All;
  for (const TWant& W : Want) All.push_back(W.Units);
  std::sort(All.begin(), All.end());
  EXPECT_EQ(Sorted, All);
  T.SetSortOrder(L"");
  TMemoryStream S;
  T.SaveToStream(&S);
  TMemTableKv Other(nullptr);
  S.SetPosition(0);
  Other.LoadFromStream(&S);
  Other.Open();
  ExpectRows(Other, "loaded");
  TMemoryStream Again;
  Other.SaveToStream(&Again);
  ASSERT_EQ(Again.GetSize(), S.GetSize());
  EXPECT_EQ(std::memcmp(Again.GetMemory(), S.GetMemory(), size_t(S.GetSize())), 0);
}

// ---- Calculated fields ----

TEST_F(MemTableFixture, CalculatedFieldsAreComputedOncePerRow) {
  auto* Calc = new TIntegerField(MT.get());
  Calc->SetFieldName(L"DOUBLE");
  Calc->SetFieldKind(fkCalculated);
  for (const wchar_t* N : {L"ID", L"NAME", L"AMOUNT"}) {
    TField* F = MT->GetFieldDefs()->Find(N)->CreateField(MT.get());
    (void)F;
  }
  Calc->SetDataSet(MT.get());
  Integer Calls = 0;
  MT->SetOnCalcFields([&Calls](TDataSet* D) {
    ++Calls;
    D->FieldByName(L"DOUBLE")->SetAsInteger(D->FieldByName(L"ID")->GetAsInteger() * 2);
  });
  Fill(5);
  EXPECT_EQ(Calls, 0);  // a fill computes no record: nothing read them
  Calls = 0;
  MT->Close();
  MT->Open();
  std::vector<Integer> Doubled;
  for (Integer Round = 0; Round < 3; ++Round)
    for (MT->First(); !MT->Eof(); MT->Next()) Doubled.push_back(MT->FieldByName(L"DOUBLE")->GetAsInteger());
  EXPECT_EQ(Calls, 5);  // once per row read; scrolling again reads the values kept per row
  EXPECT_EQ(std::vector<Integer>(Doubled.begin(), Doubled.begin() + 5), (std::vector<Integer>{2, 4, 6, 8, 10}));
  // An edit computes the edited row again, once for the changes made before a read.
  MT->First();
  MT->Edit();
  Calls = 0;
  MT->FieldByName(L"ID")->SetAsInteger(21);
  MT->FieldByName(L"NAME")->SetAsString(L"yirmi bir");
  MT->FieldByName(L"AMOUNT")->SetAsFloat(2.5);
  EXPECT_EQ(MT->FieldByName(L"DOUBLE")->GetAsInteger(), 42);
  EXPECT_EQ(Calls, 1);
  MT->FieldByName(L"ID")->SetAsInteger(22);
  EXPECT_EQ(MT->FieldByName(L"DOUBLE")->GetAsInteger(), 44);
  MT->Post();
  EXPECT_EQ(MT->FieldByName(L"DOUBLE")->GetAsInteger(), 44);
  // Records appended one after another run the handler once each at most, and read back right.
  Calls = 0;
  MT->DisableControls();
  for (Integer I = 0; I < 100; ++I) MT->AppendRecord({1000 + I, L"ek", 1.0});
  MT->EnableControls();
  EXPECT_EQ(Calls, 0);
  Calls = 0;
  Integer Wrong = 0, Rows = 0;
  for (MT->First(); !MT->Eof(); MT->Next(), ++Rows)
    if (MT->FieldByName(L"DOUBLE")->GetAsInteger() != 2 * MT->FieldByName(L"ID")->GetAsInteger()) ++Wrong;
  EXPECT_EQ(Wrong, 0);
  EXPECT_LE(Calls, Rows);
}

// A calculated field reads its own row's current data whatever reads it: a link of five buffers
// reading the rows of its window while one row is edited (as a grid paints) computes each row from
// its own data and the edited row from its edit, however reads and changes interleave; BeforePost
// reads the edit's value; OldValue is the value the row had (from the old data under cached
// updates). The family's table and the array dataset alike.
TEST_F(MemTableFixture, CalculatedFieldsOfALinkWindowReadTheirOwnRowsWhileOneIsEdited) {
  for (bool Table : {true, false}) {
    SCOPED_TRACE(Table ? "table" : "array dataset");
    std::unique_ptr<TDataSet> Owned;
    TDataSet* D = MT.get();
    if (!Table) {
      Owned = std::make_unique<TArrayDataSet>(nullptr);
      D = Owned.get();
      AddDefs(D);
    }
    for (const wchar_t* N : {L"ID", L"NAME", L"AMOUNT"}) D->GetFieldDefs()->Find(N)->CreateField(D);
    auto* Total = new TFloatField(D);
    Total->SetFieldName(L"TOTAL");
    Total->SetFieldKind(fkCalculated);
    Total->SetDataSet(D);
    D->SetOnCalcFields([](TDataSet* DS) {
      DS->FieldByName(L"TOTAL")->SetAsFloat(DS->FieldByName(L"ID")->GetAsInteger() * DS->FieldByName(L"AMOUNT")->GetAsFloat());
    });
    if (Table) MT->CreateDataSet();
    else D->Open();
    for (Integer I = 1; I <= 6; ++I) D->AppendRecord({I, String(L"N") + IntToStr(I), I * 1.5});
    TDataSource Source(nullptr);
    Source.SetDataSet(D);
    TDataLinkLog Log;
    TRecordingDataLink Link(Log);
    Link.SetBufferCount(5);
    Link.SetDataSource(&Source);
    D->First();
    D->MoveBy(2);  // record 3
    const Integer Edited = Link.GetActiveRecord();
    auto Window = [&] {
      std::vector<Double> Rows;
      for (Integer R = 0; R < Link.GetRecordCount(); ++R) {
        Link.SetActiveRecord(R);
        Rows.push_back(Total->GetAsFloat());
      }
      Link.SetActiveRecord(Edited);
      return Rows;
    };
    ASSERT_EQ(Link.GetRecordCount(), 5);
    const std::vector<Double> Before = Window();
    std::vector<Double> Want = Before;
    Double AtPost = -1;
    D->SetBeforePost([&](TDataSet*) { AtPost = Total->GetAsFloat(); });
    if (Table) MT->SetCachedUpdates(true);
    D->Edit();
    D->FieldByName(L"ID")->SetAsInteger(7);  // 7 * 4.5
    Want[size_t(Edited)] = 31.5;
    EXPECT_EQ(Window(), Want);
    EXPECT_EQ(Total->GetAsFloat(), 31.5);
    D->FieldByName(L"AMOUNT")->SetAsFloat(10);  // read first from another row
    Link.SetActiveRecord(0);
    EXPECT_EQ(Total->GetAsFloat(), Before[0]);
    Link.SetActiveRecord(Edited);
    EXPECT_EQ(Total->GetAsFloat(), 70);
    D->FieldByName(L"ID")->SetAsInteger(8);
    Want[size_t(Edited)] = 80;
    EXPECT_EQ(Window(), Want);
    EXPECT_EQ(Total->GetOldValue(), Variant(13.5));
    EXPECT_EQ(Total->GetAsFloat(), 80);
    D->Post();
    EXPECT_EQ(AtPost, 80);
    EXPECT_EQ(Window(), Want);
    // A row edited again: its old value is the row as it stood before (the table's old data under
    // cached updates: what OldValue of its data fields reads too).
    D->Edit();
    D->FieldByName(L"AMOUNT")->SetAsFloat(1);
    EXPECT_EQ(Total->GetAsFloat(), 8);
    EXPECT_EQ(Total->GetOldValue(), Variant(Table ? 13.5 : 80.0));
    EXPECT_EQ(D->FieldByName(L"ID")->GetOldValue(), Variant(Table ? 3 : 8));
    D->Cancel();
    EXPECT_EQ(Total->GetAsFloat(), 80);
    D->SetOnCalcFields(nullptr);
    D->SetBeforePost(nullptr);
    Link.SetDataSource(nullptr);
  }
}

// A field kept with the record is computed in the row's own state, where OnCalcFields may write a
// data field: that write must not start the computation again (it did, without end, until the
// stack ran out).
TEST_F(MemTableFixture, ADataFieldWrittenByTheComputationDoesNotStartItAgain) {
  auto* Kept = new TIntegerField(MT.get());
  Kept->SetFieldName(L"KEPT");
  Kept->SetFieldKind(fkInternalCalc);
  for (const wchar_t* N : {L"ID", L"NAME", L"AMOUNT"}) MT->GetFieldDefs()->Find(N)->CreateField(MT.get());
  Kept->SetDataSet(MT.get());
  Integer Calls = 0;
  MT->SetOnCalcFields([&Calls](TDataSet* D) {
    ++Calls;
    Integer Id = D->FieldByName(L"ID")->GetAsInteger();
    D->FieldByName(L"KEPT")->SetAsInteger(Id * 2);
    if (D->GetState() != dsCalcFields) D->FieldByName(L"NAME")->SetAsString(L"n" + IntToStr(Id));
  });
  Fill(3);
  MT->First();
  MT->Edit();
  Calls = 0;
  MT->FieldByName(L"ID")->SetAsInteger(21);
  EXPECT_EQ(Calls, 1);
  EXPECT_EQ(MT->FieldByName(L"NAME")->GetAsString(), L"n21");
  EXPECT_EQ(MT->FieldByName(L"KEPT")->GetAsInteger(), 42);
  MT->Post();
  EXPECT_EQ(MT->FieldByName(L"NAME")->GetAsString(), L"n21");
  EXPECT_EQ(MT->FieldByName(L"KEPT")->GetAsInteger(), 42);
  // The next change computes again.
  MT->Edit();
  MT->FieldByName(L"ID")->SetAsInteger(5);
  EXPECT_EQ(MT->FieldByName(L"NAME")->GetAsString(), L"n5");
  EXPECT_EQ(MT->FieldByName(L"KEPT")->GetAsInteger(), 10);
  MT->Cancel();
  MT->SetOnCalcFields(nullptr);  // Calls goes before the table
}

// A table deleted while open closes before the fields and storage it owns go: with a field kept
// with the record, the close reached the freed storage.
TEST_F(MemTableFixture, AnOpenTableWithAKeptFieldIsDeletedCleanly) {
  Integer Closed = 0;
  for (bool Kept : {false, true}) {
    SCOPED_TRACE(Kept);
    auto* T = new TMemTableKv(nullptr);
    AddDefs(T);
    for (const wchar_t* N : {L"ID", L"NAME", L"AMOUNT"}) T->GetFieldDefs()->Find(N)->CreateField(T);
    auto* K = new TIntegerField(T);
    K->SetFieldName(L"KEPT");
    K->SetFieldKind(Kept ? fkInternalCalc : fkCalculated);
    K->SetDataSet(T);
    T->SetOnCalcFields([](TDataSet* D) { D->FieldByName(L"KEPT")->SetAsInteger(D->FieldByName(L"ID")->GetAsInteger() + 1); });
    T->SetAfterClose([&Closed](TDataSet*) { ++Closed; });
    Fill(20, T);
    T->Edit();
    T->FieldByName(L"ID")->SetAsInteger(99);
    delete T;
  }
  EXPECT_EQ(Closed, 0);  // a table being freed tells nobody it closes
}

// ---- Cached updates ----

TEST_F(MemTableFixture, CachedUpdatesLogInsertEditDeleteAndCancelRestoresInOrder) {
  Fill(3);
  MT->SetCachedUpdates(true);
  EXPECT_FALSE(MT->HasCachedChanges());
  MT->AppendRecord({4, L"A", 0.0});  // insert A
  MT->SetRecNo(2);
  SetName(L"B2");  // edit B
  MT->SetRecNo(3);
  SetName(L"C2");  // C modified, then deleted: it must come back with its original values
  MT->Delete();
  EXPECT_TRUE(MT->HasCachedChanges());
  EXPECT_EQ(Ids(), (std::vector<Integer>{1, 2, 4}));
  MT->SetRecNo(2);
  EXPECT_EQ(MT->UpdateStatus(), usModified);
  MT->SetRecNo(3);
  EXPECT_EQ(MT->UpdateStatus(), usInserted);
  MT->SetStatusFilter({usModified});
  EXPECT_EQ(Ids(), (std::vector<Integer>{2}));
  MT->SetStatusFilter({usDeleted});
  EXPECT_EQ(Ids(), (std::vector<Integer>{3}));
  EXPECT_EQ(MT->FieldByName(L"NAME")->GetAsString(), L"C2");
  EXPECT_EQ(VarToStr(MT->FieldByName(L"NAME")->GetOldValue()), L"N3");
  MT->SetStatusFilter({usUnmodified, usModified, usInserted});
  MT->CancelUpdates();
  EXPECT_FALSE(MT->HasCachedChanges());
  std::vector<String> Names;
  for (MT->First(); !MT->Eof(); MT->Next()) Names.push_back(MT->FieldByName(L"NAME")->GetAsString());
  EXPECT_EQ(Names, (std::vector<String>{L"N1", L"N2", L"N3"}));
}

TEST_F(MemTableFixture, InsertThenDeleteLeavesNothingPendingAndApplyMerges) {
  Fill(2);
  MT->SetCachedUpdates(true);
  MT->AppendRecord({3, L"X", 0.0});
  MT->Last();
  MT->Delete();
  EXPECT_FALSE(MT->HasCachedChanges());
  MT->First();
  SetName(L"Y");
  EXPECT_TRUE(MT->HasCachedChanges());
  EXPECT_EQ(MT->ApplyUpdates(-1), 0);  // no driver: the log is merged
  EXPECT_FALSE(MT->HasCachedChanges());
  EXPECT_EQ(MT->UpdateStatus(), usUnmodified);
  EXPECT_EQ(MT->FieldByName(L"NAME")->GetAsString(), L"Y");
}

// Cancelling an edit goes back on that record only; the log of the others stays.
TEST_F(MemTableFixture, CancelRevertsOnlyTheCurrentRecord) {
  Fill(3);
  MT->SetCachedUpdates(true);
  SetName(L"first");
  MT->Next();
  MT->Edit();
  MT->FieldByName(L"NAME")->SetAsString(L"second");
  MT->Cancel();
  EXPECT_EQ(MT->FieldByName(L"NAME")->GetAsString(), L"N2");
  EXPECT_TRUE(MT->HasCachedChanges());
  MT->First();
  EXPECT_EQ(MT->FieldByName(L"NAME")->GetAsString(), L"first");
  // Turning the log off now would lose the change: refused, the log kept.
  EXPECT_THROW(MT->SetCachedUpdates(false), EDatabaseError);
  EXPECT_TRUE(MT->GetCachedUpdates());
  MT->RevertRecord();
  EXPECT_EQ(MT->FieldByName(L"NAME")->GetAsString(), L"N1");
  EXPECT_FALSE(MT->HasCachedChanges());
  MT->SetCachedUpdates(false);
  EXPECT_FALSE(MT->GetCachedUpdates());
}

TEST_F(MemTableFixture, WithoutCachedUpdatesNothingIsLogged) {
  Fill(2);
  MT->AppendRecord({3, L"X", 0.0});
  SetName(L"Z");
  MT->Delete();
  EXPECT_FALSE(MT->HasCachedChanges());
  EXPECT_EQ(MT->GetRecordCount(), 2);
}

// ---- Bookmarks ----

TEST_F(MemTableFixture, BookmarkOfAFilteredOutRecordIsValidButNotInView) {
  Fill(4);
  MT->SetRecNo(3);
  TBookmark B = MT->GetBookmark();
  EXPECT_EQ(MT->GetBookmarkSize(), 16);
  MT->GetRecordsView()->SetOnFilterRecord(
      [](TMemoryRecordKv* R, TMemRecViewKv*) { return R->GetDataValue(0, dvvValueKv).AsInteger() != 3; });
  MT->RefilterView();
  EXPECT_TRUE(MT->BookmarkValid(B));
  EXPECT_FALSE(MT->BookmarkInVisibleView(B));
  EXPECT_EQ(MT->BookmarkToRecNo(B), 0);
  try {
    MT->GotoBookmark(B);
    FAIL();
  } catch (const EDatabaseError& E) {
    EXPECT_EQ(E.Message(), L"Items: Record not found");
  }
  MT->GetRecordsView()->SetOnFilterRecord(nullptr);
  MT->RefilterView();
  EXPECT_TRUE(MT->BookmarkInVisibleView(B));
  MT->GotoBookmark(B);
  EXPECT_EQ(Id(), 3);
}

// A deleted record's bookmark never resolves, whatever record comes later.
TEST_F(MemTableFixture, ADeletedRecordsBookmarkNeverFindsALaterRecord) {
  Fill(3);
  MT->SetRecNo(2);
  TBookmark B = MT->GetBookmark();
  MT->Delete();
  for (Integer I = 0; I < 50; ++I) MT->AppendRecord({100 + I, L"new", 0.0});
  MT->SetRecNo(2);  // a record now sits on the old row
  EXPECT_FALSE(MT->BookmarkValid(B));
  EXPECT_EQ(MT->BookmarkToRec(B), nullptr);
  EXPECT_EQ(MT->BookmarkToRecNo(B), 0);
  EXPECT_THROW(MT->GotoBookmark(B), EDatabaseError);
}

TEST_F(MemTableFixture, BookmarksFromRecordsCompareWithTakenOnesAndFollowASort) {
  Fill(5);
  MT->SetRecNo(4);
  TBookmark Taken = MT->GetBookmark();
  TBookmark Made = MT->RecToBookmark(MT->GetRec());
  EXPECT_EQ(MT->CompareBookmarks(Taken, Made), 0);
  MT->SetRecNo(2);
  TBookmark Two = MT->GetBookmark();
  EXPECT_EQ(MT->CompareBookmarks(Two, Taken), -1);
  EXPECT_EQ(MT->CompareBookmarks(Taken, Two), 1);
  EXPECT_EQ(MT->CompareBookmarks(TBookmark(), Two), -1);
  // Re-sorted: every row hint is stale; the bookmarks follow their records.
  MT->GetRecordsView()->SetSortOrder(L"ID DESC");
  MT->RefilterView();
  EXPECT_EQ(MT->CompareBookmarks(Two, Taken), 1);
  MT->GotoBookmark(Taken);
  EXPECT_EQ(Id(), 4);
  EXPECT_EQ(MT->GetRecNo(), 2);
  EXPECT_EQ(MT->BookmarkToRecNo(Two), 4);
  // The string forms answer the same.
  AnsiString S = MT->GetBookmarkStr();
  EXPECT_TRUE(MT->BookmarkStrValid(S));
  EXPECT_EQ(MT->BookmarkStrToRecNo(S), 2);
  EXPECT_EQ(MT->UniBookmarkToRecNo(Two.ToBytes()), 4);
  EXPECT_FALSE(MT->BookmarkStrValid(AnsiString("short")));
}

// Bookmarks of many records (more than a chunk of rows) through refreshes, sorts, inserts and
// deletions: each finds its own record, a deleted one's finds none. The identity map is made
// again after a refresh by the next sort or on first use, and kept by the edits after that.
TEST_F(MemTableFixture, BookmarksFindTheirRecordsAfterRefreshSortInsertAndDelete) {
  const Integer Count = 700;
  Fill(Count);
  TRecordsViewKv* V = MT->GetRecordsView();
  TRecordsListKv* L = MT->GetMemTableData()->GetRecordsList();
  std::vector<std::pair<Integer, TBookmark>> Marks;
  for (Integer I = 0; I < Count; ++I) Marks.emplace_back(I + 1, MT->RecToBookmark(L->GetRec(I)));
  // Fresh copies: a bookmark refreshes its hints in place, and a stale hint must be met too.
  auto Check = [&](const char* Step, const std::vector<Integer>& Gone) {
    SCOPED_TRACE(Step);
    for (const auto& [Key, Mark] : Marks) {
      TBookmark B = MT->RecToBookmark(MT->BookmarkToRec(Mark));
      if (std::find(Gone.begin(), Gone.end(), Key) != Gone.end()) {
        EXPECT_FALSE(MT->BookmarkValid(Mark)) << Key;
        EXPECT_THROW(MT->GotoBookmark(Mark), EDatabaseError);
        continue;
      }
      MT->GotoBookmark(Mark);
      ASSERT_EQ(Id(), Key);
      MT->GotoBookmark(B);
      ASSERT_EQ(Id(), Key);
      ASSERT_EQ(MT->BookmarkToRecNo(Mark), MT->GetRecNo());
    }
  };
  std::vector<Integer> Gone;
  // Refreshed, then sorted: the sort makes the map while it meets the nodes.
  MT->RefilterView();
  V->SetSortOrder(L"ID DESC");
  MT->Resync({});
  Check("sorted after a refresh", Gone);
  // Refreshed and asked at once: the map is made on first use.
  MT->RefilterView();
  Check("asked after a refresh", Gone);
  // Deleted from the middle and the ends, and new records in between.
  for (Integer Key : {1, 350, 351, 699, 700}) {
    ASSERT_TRUE(MT->Locate(L"ID", Variant(Key), {}));
    MT->Delete();
    Gone.push_back(Key);
  }
  for (Integer I = 0; I < 40; ++I) {
    MT->AppendRecord({Count + 1 + I, L"added", 0.0});
    Marks.emplace_back(Count + 1 + I, MT->GetBookmark());
  }
  Check("after edits", Gone);
  // Rows read one after another after changes in the middle of the list (ID DESC still).
  std::vector<Integer> Desc;
  for (Integer Key = Count + 40; Key >= 1; --Key)
    if (std::find(Gone.begin(), Gone.end(), Key) == Gone.end()) Desc.push_back(Key);
  EXPECT_EQ(Ids(), Desc);
  V->SetSortOrder(L"AMOUNT DESC");
  MT->Resync({});
  Check("sorted again", Gone);
  // The rows, read one after another, are the sorted records: the first ones by amount
  // downwards, then the new ones (amount 0) in the order they came.
  std::vector<Integer> Expected;
  for (Integer Key = Count; Key >= 1; --Key)
    if (std::find(Gone.begin(), Gone.end(), Key) == Gone.end()) Expected.push_back(Key);
  for (Integer I = 0; I < 40; ++I) Expected.push_back(Count + 1 + I);
  EXPECT_EQ(Ids(), Expected);
  // Filtered out: valid, not in view.
  V->SetOnFilterRecord([](TMemoryRecordKv* R, TMemRecViewKv*) { return R->GetDataValue(0, dvvValueKv).AsInteger() % 2 == 0; });
  MT->RefilterView();
  for (const auto& [Key, Mark] : Marks) {
    if (std::find(Gone.begin(), Gone.end(), Key) != Gone.end()) continue;
    EXPECT_TRUE(MT->BookmarkValid(Mark)) << Key;
    EXPECT_EQ(MT->BookmarkInVisibleView(Mark), Key % 2 == 0) << Key;
  }
}

TEST_F(MemTableFixture, ResyncCallsInsideTheBracketCollapseIntoOne) {
  Fill(3);
  TMTLog Log;
  TDataSource Source(nullptr);
  Source.SetDataSet(MT.get());
  TMTRecordingLink Link(Log);
  Link.SetDataSource(&Source);
  Log.clear();
  MT->BeginRecordsViewUpdate();
  MT->BeginRecordsViewUpdate();
  for (Integer I = 0; I < 5; ++I) MT->Resync({});
  MT->EndRecordsViewUpdate(true);
  EXPECT_TRUE(Log.empty());
  MT->EndRecordsViewUpdate(true);
  EXPECT_EQ(Log, (TMTLog{L"link:DataSetChanged"}));
  // Ending in edit state re-synchronises nothing.
  MT->Edit();
  Log.clear();
  MT->BeginRecordsViewUpdate();
  MT->Resync({});
  MT->EndRecordsViewUpdate(true);
  EXPECT_TRUE(Log.empty());
  MT->Cancel();
  Link.SetDataSource(nullptr);
}

// ---- Blobs ----

TEST(MemTableBlobs, BlobStreamReadsAndWritesTheStoredValue) {
  TMemTableKv T(nullptr);
  T.GetFieldDefs()->Add(L"M", ftMemo);
  T.GetFieldDefs()->Add(L"B", ftBlob);
  T.CreateDataSet();
  T.Append();
  T.FieldByName(L"M")->SetAsString(L"hello");
  auto* Blob = static_cast<TBlobField*>(T.FieldByName(L"B"));
  Blob->SetAsBytes(TBytes{1, 2, 0, 3});
  T.Post();
  EXPECT_EQ(T.FieldByName(L"M")->GetAsString(), L"hello");
  EXPECT_EQ(Blob->GetAsBytes(), (TBytes{1, 2, 0, 3}));
  // Writing outside edit state is refused; reading is not.
  EXPECT_THROW(std::unique_ptr<TStream>(T.CreateBlobStream(Blob, bmWrite)), EDatabaseError);
  std::unique_ptr<TStream> R(T.CreateBlobStream(Blob, bmRead));
  EXPECT_EQ(R->GetSize(), 4);
  T.Edit();
  {
    std::unique_ptr<TStream> W(T.CreateBlobStream(Blob, bmReadWrite));
    W->Seek(0, soEnd);
    Byte Tail = 9;
    W->Write(&Tail, 1);
  }
  T.Post();
  EXPECT_EQ(Blob->GetAsBytes(), (TBytes{1, 2, 0, 3, 9}));
}

// ---- Shared storage ----

TEST_F(MemTableFixture, TwoTablesOnOneStorageKeepTheirOwnOrderAndCursor) {
  Fill(4);
  auto Other = std::make_unique<TMemTableKv>(nullptr);
  Other->SetExternalMemData(MT.get());
  Other->Open();
  Other->GetRecordsView()->SetSortOrder(L"ID DESC");
  Other->RefilterView();
  EXPECT_EQ(Ids(Other.get()), (std::vector<Integer>{4, 3, 2, 1}));
  EXPECT_EQ(Ids(), (std::vector<Integer>{1, 2, 3, 4}));
  MT->AppendRecord({5, L"five", 0.0});
  EXPECT_EQ(Ids(Other.get()), (std::vector<Integer>{5, 4, 3, 2, 1}));
  Other->Last();
  MT->First();
  EXPECT_EQ(Id(Other.get()), 1);
  EXPECT_EQ(Id(), 1);
  EXPECT_THROW(Other->SetExternalMemData(Other.get()), Exception);
  // Freeing the shared table leaves the other on its own (empty) storage.
  MT.reset();
  EXPECT_EQ(Other->GetExternalMemData(), nullptr);
  EXPECT_FALSE(Other->GetActive());
}

// A bookmark kept while the table had its own records names none of the records of a storage it
// shares later, even the one at the same row.
TEST_F(MemTableFixture, ABookmarkFromTheOwnStorageFindsNothingInASharedOne) {
  Fill(3);
  MT->Next();
  TBookmark Mark = MT->GetBookmark();
  auto Other = std::make_unique<TMemTableKv>(nullptr);
  AddDefs(Other.get());
  Fill(3, Other.get());
  MT->SetExternalMemData(Other.get());
  ASSERT_TRUE(MT->GetActive());
  EXPECT_FALSE(MT->BookmarkValid(Mark));
  EXPECT_EQ(MT->BookmarkToRec(Mark), nullptr);
  EXPECT_EQ(MT->BookmarkToRecNo(Mark), 0);
  EXPECT_THROW(MT->GotoBookmark(Mark), EDatabaseError);
  EXPECT_EQ(Id(), 1);
  // Back on its own storage, the bookmark finds its record again.
  MT->SetExternalMemData(nullptr);
  MT->GotoBookmark(Mark);
  EXPECT_EQ(Id(), 2);
}

// ---- Design-time activation ----

class TMTPostponingDriver : public TDataDriverKv {
 public:
  using TDataDriverKv::TDataDriverKv;
  bool ConnectionIsPostponed() override { return true; }
  void AddPostponedActivationDataSet(TDataSet* DataSet) override { Postponed.push_back(DataSet); }
  std::vector<TDataSet*> Postponed;
};

void MTPumpMessages() {
  MSG M;
  while (PeekMessageW(&M, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&M);
    DispatchMessageW(&M);
  }
}

// What the streaming does to a table stored as active.
void MTLoadActive(TMemTableKv* T) {
  TComponent* C = T;
  C->SetState(csLoading, true);
  T->SetActive(true);
  C->Loaded();
}

// In the designer a table stored as active opens only once the form has finished loading; a
// driver whose connection is postponed takes it to open later instead.
TEST_F(MemTableFixture, ADesignTimeActivationWaitsUntilTheLoadHasFinished) {
  Fill(3);
  MT->Close();
  MTLoadActive(MT.get());
  EXPECT_TRUE(MT->GetActive());  // at run time at once
  MT->Close();
  MT->SetDesigning(true);
  MTLoadActive(MT.get());
  EXPECT_FALSE(MT->GetActive());
  MTPumpMessages();
  ASSERT_TRUE(MT->GetActive());
  EXPECT_EQ(Ids(), (std::vector<Integer>{1, 2, 3}));
  MT->Close();
  TMTPostponingDriver Driver(nullptr);
  MT->SetDataDriver(&Driver);
  MTLoadActive(MT.get());
  MTPumpMessages();
  EXPECT_FALSE(MT->GetActive());
  EXPECT_EQ(Driver.Postponed, (std::vector<TDataSet*>{MT.get()}));
  MT->SetDataDriver(nullptr);
  // A table freed before its message comes is not reached.
  auto Gone = std::make_unique<TMemTableKv>(nullptr);
  AddDefs(Gone.get());
  Gone->CreateDataSet();
  Gone->Close();
  Gone->SetDesigning(true);
  MTLoadActive(Gone.get());
  Gone.reset();
  MTPumpMessages();
}

}  // namespace

// A reference-object descriptor opens as a TRefObjectField that carries the object both ways.
TEST(MemTableKvRefObject, ADescriptorOfObjectReferencesOpensWithItsOwnField) {
  TMemTableKv T(nullptr);
  TMTDataStructKv* S = T.GetMemTableData()->GetDataStruct();
  S->CreateField(TMTStringDataFieldKv::StaticClass())->SetFieldName(L"NAME");
  S->CreateField(TMTRefObjectFieldKv::StaticClass())->SetFieldName(L"REF");
  T.Open();
  auto* Ref = dynamic_cast<TRefObjectField*>(T.FieldByName(L"REF"));
  ASSERT_NE(Ref, nullptr);
  TComponent Target(nullptr);
  T.Append();
  T.FieldByName(L"NAME")->SetAsString(L"Şube");
  Ref->SetValue(&Target);
  T.Post();
  T.Append();
  T.FieldByName(L"NAME")->SetAsString(L"Boş");
  T.Post();
  T.First();
  EXPECT_EQ(Ref->GetValue(), &Target);
  T.Next();
  EXPECT_EQ(Ref->GetValue(), nullptr);
}

// The pool's bytes a record of order lines takes (an id, a code of ten characters, the day, a
// waiter's name, the quantity, the table's number, the price), filled by AppendRecord and read back
// from a stream: a bound on the table's own count, so that what a record costs cannot grow unseen.
// Names of Turkish and English letters are kept a byte a character; one of another script (the
// wide case) two.
TEST(MemTableRecordBytes, AnOrderLineTakesNoMoreBytesOfThePoolThanItsBound) {
  struct TCase {
    const char* Name;
    std::vector<const wchar_t*> Waiters;
    double Bound;  // bytes a record at most, its place in the records list's chunks included
  } Cases[] = {{"Turkish names", {L"Ayşe Yılmaz", L"Çağlar Öztürk", L"İbrahim Kılıç", L"Gülsüm Şahin Erdoğan"}, 61},
               {"English names", {L"John Smith", L"Mary-Ann O'Neil", L"Christopher Williams", L"Zoë Brontë"}, 60},
               {"another script", {L"Иван Петров", L"Ελένη Παππά", L"Мария Иванова", L"Νίκος Ζαχαρίου"}, 80}};
  constexpr Integer Lines = 20000;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto Make = [] {
      auto T = std::make_unique<TMemTableKv>(nullptr);
      T->GetFieldDefs()->Add(L"Id", ftInteger);
      T->GetFieldDefs()->Add(L"Code", ftWideString, 10);
      T->GetFieldDefs()->Add(L"Day", ftDate);
      T->GetFieldDefs()->Add(L"Waiter", ftWideString, 30);
      T->GetFieldDefs()->Add(L"Quantity", ftInteger);
      T->GetFieldDefs()->Add(L"TableNo", ftInteger);
      T->GetFieldDefs()->Add(L"Price", ftCurrency);
      return T;
    };
    const Int64 Before = MemTablePoolBytesInUseKv();
    std::unique_ptr<TMemTableKv> T = Make();
    T->CreateDataSet();
    T->DisableControls();
    for (Integer I = 0; I < Lines; ++I)
      T->AppendRecord({I + 1, String(L"ÇK-") + IntToStr(1000000 + I), TDateTime(Double(45292 + I / 2800)),
                       String(C.Waiters[size_t(I) % C.Waiters.size()]), 1 + I % 12, 1 + I % 80,
                       Currency::FromRaw(Int64(500 + I % 25000) * 100)});
    T->EnableControls();
    const double Appended = double(MemTablePoolBytesInUseKv() - Before) / Lines;
    TMemoryStream S;
    T->SaveToStream(&S);
    S.SetPosition(0);
    const Int64 BeforeLoad = MemTablePoolBytesInUseKv();
    std::unique_ptr<TMemTableKv> L = Make();
    L->LoadFromStream(&S);
    L->Open();
    const double Loaded = double(MemTablePoolBytesInUseKv() - BeforeLoad) / Lines;
    ASSERT_EQ(L->GetRecordCount(), Lines);
    L->Last();
    EXPECT_EQ(L->FieldByName(L"Waiter")->GetAsString(), C.Waiters[size_t(Lines - 1) % C.Waiters.size()]);
    EXPECT_LE(Appended, C.Bound);
    EXPECT_LE(Loaded, C.Bound);
  }
}
