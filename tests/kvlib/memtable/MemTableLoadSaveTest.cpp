// Loading and saving of the in-memory table: from and to datasets and tables, and streams, files
// and forms that either read whole or leave the table as it was.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>

#include "framework/SysUtils.h"
#include "framework/classes/ObjectText.h"
#include "kvlib/memtable/MemTableKv.h"
#include "tests/framework/FuzzHarness.h"
#include "tests/framework/db/ArrayDataSet.h"

namespace {

void MTLSDefs(TDataSet* DS) {
  TFieldDefs* D = DS->GetFieldDefs();
  D->Add(L"ID", ftInteger);
  D->Add(L"NAME", ftWideString, 20);
  D->Add(L"CODE", ftString, 8);
  D->Add(L"AMOUNT", ftFloat);
  D->Add(L"FLAG", ftBoolean);
  D->Add(L"WHEN", ftDateTime);
  D->Add(L"PRICE", ftCurrency);
  D->Add(L"BIG", ftLargeint);
  D->Add(L"NOTE", ftWideMemo);
  D->Add(L"PIC", ftBlob);
}

// Every value kind, with Null in each field of the last record.
void MTLSFill(TDataSet* T, Integer Count) {
  for (Integer I = 1; I <= Count; ++I) {
    T->Append();
    T->FieldByName(L"ID")->SetAsInteger(I);
    T->FieldByName(L"NAME")->SetAsString(String(L"Çığ ") + IntToStr(I));
    T->FieldByName(L"CODE")->SetAsString(String(L"C") + IntToStr(I));
    T->FieldByName(L"AMOUNT")->SetAsFloat(I * 1.25);
    T->FieldByName(L"FLAG")->SetAsBoolean(I % 2 == 0);
    T->FieldByName(L"WHEN")->SetAsDateTime(45000.5 + I);
    T->FieldByName(L"PRICE")->SetAsCurrency(I * 0.01);
    T->FieldByName(L"BIG")->SetAsLargeInt(Int64(1) << (30 + I % 20));
    T->FieldByName(L"NOTE")->SetAsString(String(L"note\r\n") + IntToStr(I));
    static_cast<TBlobField*>(T->FieldByName(L"PIC"))->SetAsBytes(TBytes{Byte(I), 0, 255});
    T->Post();
  }
  T->Append();
  T->FieldByName(L"ID")->SetAsInteger(Count + 1);
  T->Post();
  T->First();
}

// Every stored value of the table, as text, row by row (Null as "<null>").
String MTLSDump(TCustomMemTableKv* T) {
  String R;
  TRecordsListKv* L = T->GetMemTableData()->GetRecordsList();
  TMTDataStructKv* S = T->GetMemTableData()->GetDataStruct();
  for (Integer I = 0; I < S->GetCount(); ++I) R += (*S)[I]->GetFieldName() + L";";
  R += L"\n";
  for (Integer I = 0; I < L->GetCount(); ++I) {
    for (Integer F = 0; F < S->GetCount(); ++F) {
      Variant V = L->GetRec(I)->GetDataValue(F, dvvValueKv);
      if (V.IsNull()) R += L"<null>";
      else if (VarIsArray(V))
        for (Integer B = VarArrayLowBound(V, 1); B <= VarArrayHighBound(V, 1); ++B) R += VarToStr(static_cast<const Variant&>(V)[B]) + L",";
      else R += VarToStr(V);
      R += L"|";
    }
    R += L"\n";
  }
  return R;
}

TBytes MTLSBytes(TMemoryStream& S) {
  TBytes B(size_t(S.GetSize()));
  if (!B.empty()) std::memcpy(B.data(), S.GetMemory(), B.size());
  return B;
}

class MemTableLoadSave : public ::testing::Test {
 protected:
  void SetUp() override {
    MT = std::make_unique<TMemTableKv>(nullptr);
    MTLSDefs(MT.get());
    MT->CreateDataSet();
    MTLSFill(MT.get(), 5);
  }
  std::unique_ptr<TMemTableKv> MT;
};

// ---- Streams ----

TEST_F(MemTableLoadSave, SaveAndLoadRestoreEveryValueKindByteForByteInBothForms) {
  for (TDfmStreamFormatKv Format : {dfmBinaryKv, dfmTextKv}) {
    SCOPED_TRACE(Integer(Format));
    const String Before = MTLSDump(MT.get());
    TMemoryStream S;
    MT->SaveToStream(&S, Format);
    S.SetPosition(0);
    EXPECT_EQ(TestStreamFormat(&S), Format == dfmBinaryKv ? sofBinary : sofText);

    TMemTableKv Other(nullptr);
    S.SetPosition(0);
    Other.LoadFromStream(&S);
    EXPECT_FALSE(Other.GetActive());  // it was closed
    EXPECT_EQ(MTLSDump(&Other), Before);
    Other.Open();
    Other.Last();
    EXPECT_TRUE(Other.FieldByName(L"PIC")->IsNull());  // a Null blob stays Null
    EXPECT_TRUE(Other.FieldByName(L"NOTE")->IsNull());
    Other.First();
    EXPECT_EQ(static_cast<TBlobField*>(Other.FieldByName(L"PIC"))->GetAsBytes(), (TBytes{1, 0, 255}));

    TMemoryStream Again;
    Other.SaveToStream(&Again, Format);
    EXPECT_EQ(MTLSBytes(Again), MTLSBytes(S));

    // Into an open table: it ends open on the loaded records.
    S.SetPosition(0);
    MT->LoadFromStream(&S);
    EXPECT_TRUE(MT->GetActive());
    EXPECT_EQ(MT->GetRecordCount(), 6);
    EXPECT_EQ(MTLSDump(MT.get()), Before);
  }
}

// With cached updates pending the stream holds the records the table shows: a record deleted stays
// out (it would load as a record of its own, the edits beside it kept), an edited one has its new
// values, an appended one is there; the loaded table has no changes pending.
TEST_F(MemTableLoadSave, PendingCachedUpdatesAreSavedAsTheTableShowsThem) {
  MT->SetCachedUpdates(true);
  MT->Locate(L"ID", 2, {});
  MT->Delete();
  MT->Locate(L"ID", 4, {});
  MT->Edit();
  MT->FieldByName(L"NAME")->SetAsString(L"düzeltildi");
  MT->Post();
  MT->Append();
  MT->FieldByName(L"ID")->SetAsInteger(7);
  MT->Post();
  ASSERT_TRUE(MT->HasCachedChanges());
  auto Shown = [](TDataSet* T) {
    String R;
    for (T->First(); !T->Eof(); T->Next()) R += T->FieldByName(L"ID")->GetAsString() + L"=" + T->FieldByName(L"NAME")->GetAsString() + L";";
    return R;
  };
  const String Before = Shown(MT.get());
  for (TDfmStreamFormatKv Format : {dfmBinaryKv, dfmTextKv}) {
    SCOPED_TRACE(Integer(Format));
    TMemoryStream S;
    MT->SaveToStream(&S, Format);
    TMemTableKv Other(nullptr);
    S.SetPosition(0);
    Other.LoadFromStream(&S);
    Other.Open();
    EXPECT_EQ(Shown(&Other), Before);
    EXPECT_EQ(Other.GetRecordCount(), 6);
    EXPECT_FALSE(Other.HasCachedChanges());
  }
  // The table saved keeps its changes pending.
  EXPECT_TRUE(MT->HasCachedChanges());
  MT->CancelUpdates();
  EXPECT_EQ(MT->GetRecordCount(), 6);
}

// The view an open table reads a stream into is made once, with its sort order and filter; a copy
// from another table brings every value kind as the source holds it, records copied whole or (an
// edited one, a long text) value by value, and a sorted source's rows in its order.
TEST_F(MemTableLoadSave, LoadedRecordsShowThroughTheViewAndCopiesKeepEveryValue) {
  TMemoryStream S;
  MT->SaveToStream(&S);
  TMemTableKv Shown(nullptr);
  MTLSDefs(&Shown);
  Shown.CreateDataSet();
  Shown.AppendRecord({99});
  Shown.SetSortOrder(L"ID DESC");
  Shown.SetFilter(L"ID > 2");
  Shown.SetFiltered(true);
  S.SetPosition(0);
  Shown.LoadFromStream(&S);
  std::vector<Integer> Ids;
  for (Shown.First(); !Shown.Eof(); Shown.Next()) Ids.push_back(Shown.FieldByName(L"ID")->GetAsInteger());
  EXPECT_EQ(Ids, (std::vector<Integer>{6, 5, 4, 3}));

  MT->SetCachedUpdates(true);
  MT->Locate(L"ID", 2, {});
  MT->Edit();
  MT->FieldByName(L"NAME")->SetAsString(L"düzeltildi");
  MT->FieldByName(L"NOTE")->SetAsString(String(std::wstring(5000, L'ş')));
  MT->Post();
  TMemTableKv Copy(nullptr);
  EXPECT_EQ(Copy.LoadFromMemTableKv(MT.get(), 0, lmCopy, {tloOpenOnLoad}), 6);
  EXPECT_EQ(MTLSDump(&Copy), MTLSDump(MT.get()));
  EXPECT_FALSE(Copy.HasCachedChanges());
  MT->SetSortOrder(L"ID DESC");
  MT->Locate(L"ID", 2, {});
  EXPECT_EQ(Copy.LoadFromMemTableKv(MT.get(), 3, lmCopy, {tloOpenOnLoad}), 2);  // from the current record on
  Ids.clear();
  for (Copy.First(); !Copy.Eof(); Copy.Next()) Ids.push_back(Copy.FieldByName(L"ID")->GetAsInteger());
  EXPECT_EQ(Ids, (std::vector<Integer>{2, 1}));
}

// Hostile streams are refused and the table keeps its records and its Active state.
TEST_F(MemTableLoadSave, RefusedStreamsKeepTheContentsAndTheActiveState) {
  const String Before = MTLSDump(MT.get());
  TMemoryStream Good;
  MT->SaveToStream(&Good, dfmBinaryKv);
  TMemoryStream GoodText;
  MT->SaveToStream(&GoodText, dfmTextKv);

  std::mt19937 Rng(50);
  for (bool Open : {true, false}) {
    MT->SetActive(Open);
    // Ten random bytes: neither form of component stream.
    for (Integer Round = 0; Round < 20; ++Round) {
      TMemoryStream S;
      for (Integer I = 0; I < 10; ++I) S.WriteData(Byte(Rng() % 256));
      S.SetPosition(0);
      if (TestStreamFormat(&S) != sofUnknown) continue;
      try {
        MT->LoadFromStream(&S);
        FAIL() << "random bytes were read";
      } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), L"Invalid stream format.");
      }
      ASSERT_EQ(MT->GetActive(), Open);
      ASSERT_EQ(MTLSDump(MT.get()), Before);
    }
    // A stream cut in half, in each form.
    for (TMemoryStream* Whole : {&Good, &GoodText}) {
      TMemoryStream Cut;
      Cut.Write(Whole->GetMemory(), Integer(Whole->GetSize() / 2));
      Cut.SetPosition(0);
      EXPECT_THROW(MT->LoadFromStream(&Cut), Exception);
      ASSERT_EQ(MT->GetActive(), Open);
      ASSERT_EQ(MTLSDump(MT.get()), Before);
    }
  }
}

// Bounded fuzz: a good stream with bytes changed at random either reads whole or raises with
// nothing changed, within bounded time and memory.
TEST_F(MemTableLoadSave, DamagedStreamsReadWholeOrChangeNothing) {
  TMemoryStream Good;
  MT->SaveToStream(&Good, dfmBinaryKv);
  const TBytes Bytes = MTLSBytes(Good);
  std::mt19937 Rng(5050);
  Integer Refused = 0;
  for (Integer Round = 0; Round < 300; ++Round) {
    TBytes B = Bytes;
    Integer Changes = 1 + Integer(Rng() % 4);
    for (Integer C = 0; C < Changes; ++C) B[4 + Rng() % (B.size() - 4)] = Byte(Rng() % 256);
    if (Round % 7 == 0) B.resize(4 + Rng() % (B.size() - 4));
    TMemoryStream S;
    S.Write(B.data(), Integer(B.size()));
    S.SetPosition(0);
    const String Before = MTLSDump(MT.get());
    try {
      MT->LoadFromStream(&S);
    } catch (const Exception&) {
      ++Refused;
      ASSERT_EQ(MTLSDump(MT.get()), Before) << "round " << Round;
    }
    ASSERT_TRUE(MT->GetActive());
    // Back to the good table for the next round.
    Good.SetPosition(0);
    MT->LoadFromStream(&Good);
  }
  EXPECT_GT(Refused, 0);
}

// Everything a failed load must leave as it was: the structure and every stored value, the
// indexes, the view's order and filter, the open state and the current record.
String MTLSState(TCustomMemTableKv* T) {
  String R = MTLSDump(T);
  TMTIndexesKv* X = T->GetMemTableData()->GetRecordsList()->GetIndexes();
  for (Integer I = 0; I < X->GetCount(); ++I)
    R += L"index " + X->GetItems(I)->GetFields() + (X->GetItems(I)->GetUnique() ? L" unique" : L"") +
         (X->GetItems(I)->GetActive() ? L" active\n" : L"\n");
  R += L"sort " + T->GetSortOrder() + L", filter " + T->GetFilter() + (T->GetFiltered() ? L" on" : L" off");
  if (!T->GetActive()) return R + L", closed";
  R += L", " + IntToStr(T->GetRecordCount()) + L" shown, at " + IntToStr(T->GetRecNo()) + L" (ID " +
       T->FieldByName(L"ID")->GetAsString() + L"):";
  TBookmark Here = T->GetBookmark();
  for (T->First(); !T->Eof(); T->Next()) R += L" " + T->FieldByName(L"ID")->GetAsString();
  T->GotoBookmark(Here);
  return R;
}

// A table of one record under a structure without the fields the fixture's sort, filter and
// index name, saved to S.
void MTLSSaveUnlike(TMemoryStream& S) {
  TMemTableKv Unlike(nullptr);
  Unlike.GetFieldDefs()->Add(L"NAME", ftWideString, 20);
  Unlike.CreateDataSet();
  Unlike.AppendRecord({L"x"});
  Unlike.SaveToStream(&S, dfmBinaryKv);
}

// A table with a unique index, sorted, filtered and on its third record: a stream that fails at
// any point, even after its records were all read (records the index refuses), leaves every part
// of it as it was, open or closed.
TEST_F(MemTableLoadSave, AFailedLoadLeavesTheTableExactlyAsItWas) {
  TMemoryStream Good;
  MT->SaveToStream(&Good, dfmBinaryKv);
  MT->Close();
  MT->GetIndexDefs()->Add(L"ByID", L"ID", {ixUnique});
  MT->Open();
  MT->SetSortOrder(L"AMOUNT DESC");
  MT->SetFilter(L"ID <> 4");
  MT->SetFiltered(true);
  MT->First();
  MT->Next();
  MT->Next();
  // Records the unique index refuses: two of ID 1.
  TMemTableKv Twice(nullptr);
  MTLSDefs(&Twice);
  Twice.CreateDataSet();
  MTLSFill(&Twice, 2);
  Twice.AppendRecord({1});
  TMemoryStream Duplicates;
  Twice.SaveToStream(&Duplicates, dfmBinaryKv);
  TMemoryStream Other;
  MTLSSaveUnlike(Other);
  std::vector<TBytes> Seeds = {MTLSBytes(Good)};
  for (bool Open : {true, false}) {
    MT->SetActive(Open);
    if (Open) MT->Locate(L"ID", 3, {});
    const String Before = MTLSState(MT.get());
    Duplicates.SetPosition(0);
    EXPECT_THROW(MT->LoadFromStream(&Duplicates), EDatabaseError);
    ASSERT_EQ(MTLSState(MT.get()), Before);
    Fuzz({"memtable stream", Seeds, Open ? 600 : 200, Open ? 0x27D4EB2F165667C5ULL : 0x94D049BB133111EBULL, {},
          {MTLSBytes(Duplicates), MTLSBytes(Other)}},
         [&](const TBytes& B) {
           TMemoryStream S;
           S.Write(B.data(), Integer(B.size()));
           S.SetPosition(0);
           try {
             MT->LoadFromStream(&S);
           } catch (const Exception&) {
             EXPECT_EQ(MTLSState(MT.get()), Before);
             throw;
           }
           // Read whole: back to the table the next case starts from.
           Good.SetPosition(0);
           MT->LoadFromStream(&Good);
           MT->SetActive(Open);
           if (Open) MT->Locate(L"ID", 3, {});
           EXPECT_EQ(MTLSState(MT.get()), Before);
         });
  }
}

// A stream read whole whose structure the table's sort order does not fit: the table cannot take
// it, so the load fails and the table keeps its own structure, records and place.
TEST_F(MemTableLoadSave, AStructureTheTableCannotOpenOnIsRefused) {
  MT->SetSortOrder(L"AMOUNT DESC");
  MT->SetFilter(L"ID <> 4");
  MT->SetFiltered(true);
  MT->Locate(L"ID", 3, {});
  TMemoryStream Other;
  MTLSSaveUnlike(Other);
  for (bool Open : {true, false}) {
    MT->SetActive(Open);
    if (Open) MT->Locate(L"ID", 3, {});
    const String Before = MTLSState(MT.get());
    Other.SetPosition(0);
    try {
      MT->LoadFromStream(&Other);
      ADD_FAILURE() << "loaded";
    } catch (const Exception& E) {
      EXPECT_NE(E.Message().find(L"\"AMOUNT\" not found"), String::npos) << UTF8Encode(E.Message());
    }
    EXPECT_EQ(MTLSState(MT.get()), Before);
  }
  // Without the order the same stream loads.
  MT->Open();
  MT->SetSortOrder(L"");
  MT->SetFiltered(false);
  Other.SetPosition(0);
  MT->LoadFromStream(&Other);
  EXPECT_EQ(MTLSDump(MT.get()), L"NAME;\nx|\n");
}

// A load gives back every block of the records it replaces, and a refused one every block of
// what it read: over repeated loads the pool's blocks in use stay level, and emptying the table
// gives back at least one block a record. Long texts live out of line, in blocks of their own.
TEST_F(MemTableLoadSave, LoadsGiveBackTheBlocksOfWhatTheyReplace) {
  MTLSFill(MT.get(), 300);
  MT->First();
  for (Integer I = 0; I < 100; ++I, MT->Next()) {
    MT->Edit();
    MT->FieldByName(L"NAME")->SetAsString(String(size_t(20), Char(L'a' + I % 26)));
    MT->FieldByName(L"NOTE")->SetAsString(String(size_t(200 + I), L'ş'));
    MT->Post();
  }
  TMemoryStream Good;
  MT->SaveToStream(&Good, dfmBinaryKv);
  TMemoryStream Cut;
  Cut.Write(Good.GetMemory(), Integer(Good.GetSize() * 3 / 4));
  const String Dump = MTLSDump(MT.get());
  Good.SetPosition(0);
  MT->LoadFromStream(&Good);
  const Int64 InUse = MemTablePoolBlocksInUseKv();
  for (Integer Round = 0; Round < 4; ++Round) {
    Cut.SetPosition(0);
    EXPECT_THROW(MT->LoadFromStream(&Cut), Exception);
    EXPECT_EQ(MemTablePoolBlocksInUseKv(), InUse) << "refused, round " << Round;
    Good.SetPosition(0);
    MT->LoadFromStream(&Good);
    EXPECT_EQ(MemTablePoolBlocksInUseKv(), InUse) << "loaded, round " << Round;
  }
  EXPECT_EQ(MTLSDump(MT.get()), Dump);
  const Integer Records = MT->GetMemTableData()->GetRecordsList()->GetCount();
  MT->EmptyTable();
  EXPECT_LE(MemTablePoolBlocksInUseKv(), InUse - Records);
}

// A stream that is no memory stream and answers a large read with at most a few bytes, as a pipe
// may: what a table reads through it must be what it reads from memory.
class TTrickleStream : public TStream {
 public:
  TTrickleStream(const TBytes& Bytes, Integer Most) : FBytes(Bytes), FMost(Most) {}
  using TStream::Read;
  using TStream::Write;
  Integer Read(void* Buffer, Integer Count) override {
    Integer Most = Count >= 256 * 1024 ? FMost : Count;
    Integer N = Integer(std::min<Int64>({Int64(Count), Int64(Most), Int64(FBytes.size()) - FPos}));
    if (N <= 0) return 0;
    std::memcpy(Buffer, FBytes.data() + FPos, size_t(N));
    FPos += N;
    return N;
  }
  Integer Write(const void*, Integer) override { return 0; }
  Int64 Seek(Int64 Offset, TSeekOrigin Origin) override {
    Int64 Base = Origin == soBeginning ? 0 : Origin == soCurrent ? FPos : Int64(FBytes.size());
    FPos = std::max<Int64>(0, Base + Offset);
    return FPos;
  }

 private:
  TBytes FBytes;
  Integer FMost;
  Int64 FPos = 0;
};

// The outcome of a load: the table's whole state after it, or the error and the state.
String MTLSLoadOutcome(TCustomMemTableKv* T, TStream* S) {
  String Error;
  try {
    T->LoadFromStream(S);
  } catch (const Exception& E) {
    Error = String(E.ClassName()) + L": " + E.Message() + L"\n";
  }
  return Error + MTLSState(T);
}

// A file or any other stream is read in place a large piece at a time, as memory is: records whose
// values cross the pieces' ends, texts longer than a piece, values the reader reads itself (blobs)
// between plain ones, and reads that return a few bytes only all give the same table, and a
// damaged or cut stream the same refusal with the table left as it was.
TEST_F(MemTableLoadSave, AnyStreamReadsAsMemoryDoes) {
  MTLSFill(MT.get(), 300);
  // Texts longer than the look-ahead, over more than one piece of the stream.
  for (MT->First(); !MT->Eof(); MT->MoveBy(20)) {
    MT->Edit();
    MT->FieldByName(L"NOTE")->SetAsString(String(size_t(40000), L'ğ'));
    MT->Post();
  }
  TMemoryStream Good;
  MT->SaveToStream(&Good, dfmBinaryKv);
  const TBytes Bytes = MTLSBytes(Good);
  TMemTableKv FromMemory(nullptr), FromStream(nullptr);
  MTLSDefs(&FromMemory);
  MTLSDefs(&FromStream);
  FromMemory.CreateDataSet();
  FromStream.CreateDataSet();
  for (Integer Most : {1 << 30, 4096, 61}) {
    Good.SetPosition(0);
    TTrickleStream S(Bytes, Most);
    EXPECT_EQ(MTLSLoadOutcome(&FromStream, &S), MTLSLoadOutcome(&FromMemory, &Good)) << Most;
  }
  EXPECT_EQ(MTLSDump(&FromStream), MTLSDump(MT.get()));
  std::mt19937 Rng(6810);
  for (Integer Round = 0; Round < 10; ++Round) {
    TBytes B = Bytes;
    if (Round % 2 == 0) B.resize(4 + Rng() % (B.size() - 4));
    else B[4 + Rng() % (B.size() - 4)] = Byte(Rng() % 256);
    TMemoryStream M;
    M.Write(B.data(), Integer(B.size()));
    M.SetPosition(0);
    TTrickleStream S(B, Round % 3 == 0 ? 4093 : 1 << 30);
    ASSERT_EQ(MTLSLoadOutcome(&FromStream, &S), MTLSLoadOutcome(&FromMemory, &M)) << "round " << Round;
  }
}

// Every field type the table holds (its type and size), but the fixed-width texts, which a
// dataset's fields do not bind to.
const std::pair<TFieldType, Integer> MTLSEveryType[] = {
    {ftString, 8},   {ftWideString, 20}, {ftSmallint, 0},   {ftInteger, 0},     {ftWord, 0},
    {ftBoolean, 0},  {ftFloat, 0},       {ftCurrency, 0},   {ftBCD, 2},         {ftDate, 0},
    {ftTime, 0},     {ftDateTime, 0},    {ftBytes, 4},      {ftVarBytes, 8},    {ftAutoInc, 0},
    {ftBlob, 0},     {ftMemo, 0},        {ftGraphic, 0},    {ftLargeint, 0},    {ftVariant, 0},
    {ftGuid, 38},    {ftTimeStamp, 0},   {ftFMTBcd, 4},     {ftWideMemo, 0},    {ftLongWord, 0},
    {ftShortint, 0}, {ftByte, 0},        {ftExtended, 0},   {ftTimeStampOffset, 0}, {ftSingle, 0}};

// A table of every field type: a record of values (a variant field holding a date) and one of Null.
void MTLSFillEveryType(TMemTableKv& T) {
  for (size_t I = 0; I < std::size(MTLSEveryType); ++I)
    T.GetFieldDefs()->Add(L"F" + IntToStr(Integer(I)), MTLSEveryType[I].first, MTLSEveryType[I].second);
  T.CreateDataSet();
  for (Integer R = 1; R < 2; ++R) {
    T.Append();
    for (TField* F : *T.GetFields()) {
      switch (F->GetDataType()) {
        case ftAutoInc: break;
        case ftString: case ftBytes: case ftVarBytes: case ftBlob: case ftGraphic: case ftMemo:
          F->SetAsString(L"ab" + IntToStr(R));
          break;
        case ftWideString: case ftWideMemo: F->SetAsString(L"Şığ " + IntToStr(R)); break;
        case ftGuid: F->SetAsString(L"{01234567-89AB-CDEF-0123-456789ABCDE" + IntToStr(R) + L"}"); break;
        case ftDate: F->SetAsDateTime(45000 + R); break;
        case ftTime: F->SetAsDateTime(0.25 + R * 0.5); break;
        case ftDateTime: case ftTimeStamp: case ftTimeStampOffset: F->SetAsDateTime(45000.5 - R * 100000); break;
        case ftBoolean: F->SetAsBoolean(R == 0); break;
        case ftVariant: F->SetAsVariant(R == 0 ? Variant(L"v") : Variant(TDateTime(-600000.75))); break;
        default: F->SetAsFloat(R == 0 ? 12 : 100.5); break;
      }
    }
    T.Post();
  }
  T.Append();
  T.Post();
}

// Every value of the open table as a program reads it, shown and as a variant; a date of a date or
// time field, or of a variant, must be a finite day.
String MTLSShown(TCustomMemTableKv* T) {
  String R;
  for (T->First(); !T->Eof(); T->Next())
    for (TField* F : *T->GetFields()) {
      const Variant V = F->GetAsVariant();
      R += F->GetDisplayText() + L"|";
      if (V.Type() != varDate) continue;
      const double D = V.AsDateTime().Val;
      EXPECT_TRUE(std::isfinite(D)) << UTF8Encode(F->GetFieldName()) << " holds " << D;
    }
  return R;
}

// A saved date whose bytes became NaN or an infinity is no date: the load raises EReadError naming
// the field and the table stays as it was, for a date, a time, a date-time and a variant's date.
TEST_F(MemTableLoadSave, ASavedDateThatIsNoNumberIsAReadError) {
  const double Day = 45000.5;
  const double NoDays[] = {std::nan(""), HUGE_VAL, -HUGE_VAL};
  for (TFieldType Type : {ftDate, ftTime, ftDateTime, ftVariant}) {
    TMemTableKv T(nullptr);
    T.GetFieldDefs()->Add(L"ID", ftInteger);
    T.GetFieldDefs()->Add(L"WHEN", Type);
    T.CreateDataSet();
    T.AppendRecord({1, Variant(TDateTime(Day))});
    TMemoryStream S;
    T.SaveToStream(&S);
    TBytes B = MTLSBytes(S);
    // A date field keeps the day of it, a time field the time.
    const double Kept = TDateTimeField::KeptDateTime(Type, TDateTime(Day)).Val;
    auto At = std::search(B.begin(), B.end(), reinterpret_cast<const Byte*>(&Kept), reinterpret_cast<const Byte*>(&Kept) + 8);
    ASSERT_NE(At, B.end()) << FieldTypeNames[Type];
    for (double NoDay : NoDays) {
      std::memcpy(&*At, &NoDay, 8);
      TMemoryStream Damaged;
      Damaged.Write(B.data(), Integer(B.size()));
      Damaged.SetPosition(0);
      const String Before = MTLSState(MT.get());
      try {
        MT->LoadFromStream(&Damaged);
        ADD_FAILURE() << FieldTypeNames[Type] << " loaded " << NoDay;
      } catch (const EReadError& E) {
        EXPECT_NE(E.Message().find(L"'WHEN'"), String::npos) << UTF8Encode(E.Message());
      }
      EXPECT_EQ(MTLSState(MT.get()), Before);
    }
  }
}

// Bounded fuzz over a saved table of every field type, damaged as a disk or a careless copy would:
// FF FF FF 7F written at each offset (a length, a count or a value's high bytes past any bound)
// and 16 bytes flipped at every other offset, read from memory, through a stream that is no memory
// stream, and a few from files. Each load reads whole and shows every value it holds (no NaN date,
// none a field cannot show), or raises EReadError and leaves the table it was loaded into as it
// was: a value no field takes, a length past the end, a class or component name damaged.
TEST_F(MemTableLoadSave, ADamagedFileOfEveryFieldTypeLoadsWholeOrRaisesAReadError) {
  TMemTableKv Every(nullptr);
  MTLSFillEveryType(Every);
  TMemoryStream Saved, SavedText;
  Every.SaveToStream(&Saved);
  Every.SaveToStream(&SavedText, dfmTextKv);
  const TBytes Bytes = MTLSBytes(Saved), Text = MTLSBytes(SavedText);
  const String Shown = MTLSShown(&Every);
  TMemoryStream Good;
  MT->SaveToStream(&Good);
  const String File = GetEnvironmentVariable(L"TEMP") + L"\\mtls-damaged-" + IntToStr(Integer(GetCurrentProcessId())) + L".dat";
  // The table loaded into, open on its third record for every fourth case, closed for the others.
  auto Prepare = [&](bool Open) {
    MT->SetActive(Open);
    if (Open) MT->Locate(L"ID", 3, {});
  };
  Prepare(true);
  const String BeforeOpen = MTLSState(MT.get());
  Prepare(false);
  const String BeforeClosed = MTLSState(MT.get());
  TFuzzRandom Rng(0x5EEDF00D);
  Integer Loaded = 0, Refused = 0, Case = 0;
  auto Try = [&](const TBytes& B) {
    ++Case;
    const bool Open = Case % 4 == 0;
    if (MT->GetActive() != Open) Prepare(Open);
    try {
      TMemoryStream M;
      M.Write(B.data(), Integer(B.size()));
      M.SetPosition(0);
      if (Case % 101 == 0) {
        M.SaveToFile(File);
        MT->LoadFromFile(File);
      } else if (Case % 3 == 0) {
        TTrickleStream S(B, 4093);
        MT->LoadFromStream(&S);
      } else {
        MT->LoadFromStream(&M);
      }
    } catch (const Exception& E) {
      ++Refused;
      EXPECT_NE(dynamic_cast<const EReadError*>(&E), nullptr) << "case " << Case << (Open ? " (open)" : " (closed)") << ": "
                                                              << UTF8Encode(E.ClassName()) << ": " << UTF8Encode(E.Message());
      ASSERT_EQ(MTLSState(MT.get()), Open ? BeforeOpen : BeforeClosed) << "case " << Case;
      return;
    }
    // Read whole, into an open or a closed table: it opens, every value shows, and the table saved
    // again reads back the same.
    ++Loaded;
    String Read;
    try {
      MT->Open();
      Read = MTLSShown(MT.get());
    } catch (const Exception& E) {
      ADD_FAILURE() << "case " << Case << (Open ? " (open)" : " (closed)") << " loaded, then: " << UTF8Encode(E.ClassName())
                    << ": " << UTF8Encode(E.Message());
    }
    TMemoryStream Again;
    MT->SaveToStream(&Again);
    Again.SetPosition(0);
    TMemTableKv Copy(nullptr);
    Copy.LoadFromStream(&Again);
    Copy.Open();
    EXPECT_EQ(MTLSShown(&Copy), Read) << "case " << Case;
    Good.SetPosition(0);
    MT->LoadFromStream(&Good);
    Prepare(Open);
  };
  // The binary form: four bytes made the largest number, 0 or 1 at each offset (the framing of
  // values and lists among them), then runs of random bytes.
  const Byte Damages[][4] = {{0xFF, 0xFF, 0xFF, 0x7F}, {0, 0, 0, 0}, {1, 0, 0, 0}};
  for (const auto& Damage : Damages)
    for (size_t At = 0; At + 4 <= Bytes.size(); ++At) {
      TBytes B = Bytes;
      std::memcpy(B.data() + At, Damage, 4);
      Try(B);
    }
  for (size_t At = 0; At + 16 <= Bytes.size(); At += 2) {
    TBytes B = Bytes;
    for (size_t K = 0; K < 16; ++K) B[At + K] ^= Byte(1 + Rng.Below(255));
    Try(B);
  }
  // The text form: each digit made another (a scale, a size, a time stamp's month), each
  // character of a name or a quoted text a letter.
  for (size_t At = 0; At < Text.size(); ++At) {
    const Byte C = Text[At];
    if (C >= '0' && C <= '9') {
      for (Byte Digit : {Byte('9'), Byte(C == '0' ? '1' : '0')}) {
        TBytes B = Text;
        B[At] = Digit;
        Try(B);
      }
    } else if (At % 7 == 0 && C > ' ') {
      TBytes B = Text;
      B[At] = Byte('x');
      Try(B);
    }
  }
  DeleteFile(File);
  EXPECT_GT(Refused, Case / 4);
  EXPECT_GT(Loaded, 0);
  // The undamaged table reads back whole, from either form.
  for (TMemoryStream* Form : {&Saved, &SavedText}) {
    Form->SetPosition(0);
    MT->LoadFromStream(Form);
    MT->Open();
    EXPECT_EQ(MTLSShown(MT.get()), Shown);
  }
}

// A time stamp written as text whose month, day or hour is damaged is refused at the load, into an
// open or a closed table, and the table stays as it was; never loaded to fail each read after.
TEST_F(MemTableLoadSave, ADamagedTimeStampTextIsAReadError) {
  TMemTableKv T(nullptr);
  T.GetFieldDefs()->Add(L"ID", ftInteger);
  T.GetFieldDefs()->Add(L"TS", ftTimeStamp);
  T.CreateDataSet();
  T.AppendRecord({1, Variant(TDateTime(-54999.5))});
  TMemoryStream Saved;
  T.SaveToStream(&Saved, dfmTextKv);
  const std::string Text(static_cast<const char*>(Saved.GetMemory()), size_t(Saved.GetSize()));
  const size_t At = Text.find("'1749-05-31T12:00:00'");
  ASSERT_NE(At, std::string::npos) << Text;
  for (const char* Damaged : {"'1749-95-31T12:00:00'", "'1749-05-32T12:00:00'", "'1749-02-30T12:00:00'",
                              "'1749-05-31T25:00:00'", "'1749-05-31T12:61:00'", "'0000-05-31T12:00:00'"}) {
    std::string D = Text;
    D.replace(At, std::strlen(Damaged), Damaged);
    for (bool Open : {true, false}) {
      MT->SetActive(Open);
      const String Before = MTLSState(MT.get());
      TMemoryStream S;
      S.Write(D.data(), Integer(D.size()));
      S.SetPosition(0);
      EXPECT_THROW(MT->LoadFromStream(&S), EReadError) << Damaged;
      EXPECT_EQ(MTLSState(MT.get()), Before) << Damaged;
    }
  }
}

// ---- Files ----

// A file cut short or damaged is refused through LoadFromFile as through memory, and the table
// stays exactly as it was; the whole file then loads.
TEST_F(MemTableLoadSave, ADamagedOrCutFileLeavesTheTableAsItWas) {
  MTLSFill(MT.get(), 400);
  TMemoryStream Good;
  MT->SaveToStream(&Good, dfmBinaryKv);
  const TBytes Bytes = MTLSBytes(Good);
  const String File = GetEnvironmentVariable(L"TEMP") + L"\\mtls-cut-" + IntToStr(Integer(GetCurrentProcessId())) + L".dat";
  const String Before = MTLSState(MT.get());
  std::mt19937 Rng(6824);
  for (Integer Round = 0; Round < 6; ++Round) {
    TBytes B = Bytes;
    if (Round % 2 == 0) B.resize(B.size() * size_t(Round + 1) / 7);
    else B[B.size() / 2 + Rng() % (B.size() / 2)] ^= Byte(1 + Rng() % 255);
    TMemoryStream S;
    S.Write(B.data(), Integer(B.size()));
    S.SaveToFile(File);
    try {
      MT->LoadFromFile(File);
      // A flipped byte inside a text may still read: then it is a table, and back to the good one.
      ASSERT_EQ(Round % 2, 1) << "a cut file loaded";
      Good.SetPosition(0);
      MT->LoadFromStream(&Good);
    } catch (const Exception&) {
    }
    ASSERT_EQ(MTLSState(MT.get()), Before) << "round " << Round;
  }
  Good.SaveToFile(File);
  TMemTableKv Other(nullptr);
  Other.LoadFromFile(File);
  EXPECT_EQ(MTLSDump(&Other), MTLSDump(MT.get()));
  DeleteFile(File);
}

TEST_F(MemTableLoadSave, SaveToFileReplacesWholeAndAFailedWriteLeavesTheOldFile) {
  const String Dir = GetEnvironmentVariable(L"TEMP") + L"\\mtls-" + IntToStr(Integer(GetCurrentProcessId()));
  ForceDirectories(Dir);
  const String File = Dir + L"\\table.dat";
  MT->SaveToFile(File, dfmTextKv);
  MT->SaveToFile(File);  // over the old one
  TMemTableKv Other(nullptr);
  Other.LoadFromFile(File);
  EXPECT_EQ(MTLSDump(&Other), MTLSDump(MT.get()));
  TSearchRec SR;
  Integer Files = 0;
  if (FindFirst(Dir + L"\\*", faAnyFile, SR) == 0) {
    do {
      if (!(SR.Attr & faDirectory)) ++Files;
    } while (FindNext(SR) == 0);
    FindClose(SR);
  }
  EXPECT_EQ(Files, 1);  // no temporary file left

  // A target that cannot be replaced (held open without sharing) keeps its bytes.
  HANDLE Held = CreateFileW(File.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(Held, INVALID_HANDLE_VALUE);
  MT->Edit();
  MT->FieldByName(L"NAME")->SetAsString(L"changed");
  MT->Post();
  EXPECT_THROW(MT->SaveToFile(File), Exception);
  CloseHandle(Held);
  Other.LoadFromFile(File);
  Other.Open();
  EXPECT_EQ(Other.FieldByName(L"NAME")->GetAsString(), String(L"Çığ 1"));
  EXPECT_THROW(MT->SaveToFile(Dir + L"\\missing\\t.dat"), Exception);
  DeleteFile(File);
  RemoveDir(Dir);
}

// ---- The form ----

TEST_F(MemTableLoadSave, AStoredTableIsReadBackIntoItsOwnStorageObject) {
  TMemoryStream S;
  S.WriteComponent(MT.get());
  TMemTableKv Other(nullptr);
  TMemTableDataKv* Own = Other.GetInternMemTableData();
  S.SetPosition(0);
  S.ReadComponent(&Other);
  EXPECT_EQ(Other.GetInternMemTableData(), Own);
  Integer Storages = 0;
  for (Integer I = 0; I < Other.GetComponentCount(); ++I) Storages += Other.GetComponents(I)->InheritsFrom(TMemTableDataKv::StaticClass());
  EXPECT_EQ(Storages, 1);
  EXPECT_EQ(MTLSDump(&Other), MTLSDump(MT.get()));
  Other.Open();
  EXPECT_EQ(Other.GetRecordCount(), 6);

  // Also through the text form.
  TMemoryStream Text;
  S.SetPosition(0);
  ObjectBinaryToText(&S, &Text);
  Text.SetPosition(0);
  TMemTableKv Third(nullptr);
  ReadComponentFromStream(&Text, &Third);
  EXPECT_EQ(MTLSDump(&Third), MTLSDump(MT.get()));
}

// ---- Datasets and tables ----

class MemTableLoadFrom : public ::testing::Test {
 protected:
  void SetUp() override {
    Src = std::make_unique<TArrayDataSet>(nullptr);
    Src->GetFieldDefs()->Add(L"ID", ftInteger);
    Src->GetFieldDefs()->Add(L"NAME", ftWideString, 20);
    Src->Open();
    for (Integer I = 1; I <= 5; ++I) Src->AppendRecord({I * 10, String(L"N") + IntToStr(I)});
    Src->Close();
  }
  std::vector<Integer> Ids(TDataSet* T) {
    std::vector<Integer> R;
    for (T->First(); !T->Eof(); T->Next()) R.push_back(T->FieldByName(L"ID")->GetAsInteger());
    return R;
  }
  std::unique_ptr<TArrayDataSet> Src;
};

TEST_F(MemTableLoadFrom, LoadFromDataSetCopiesAllOrCountFromTheCurrentRecord) {
  TMemTableKv T(nullptr);
  EXPECT_EQ(T.LoadFromDataSet(Src.get(), 0, lmCopy, false), 5);
  EXPECT_FALSE(Src->GetActive());  // closed again
  EXPECT_TRUE(T.GetActive());
  EXPECT_EQ(Ids(&T), (std::vector<Integer>{10, 20, 30, 40, 50}));
  EXPECT_EQ(T.FieldByName(L"NAME")->GetDataType(), ftWideString);

  Src->Open();
  Src->First();
  Src->Next();
  Src->Next();
  EXPECT_EQ(T.LoadFromDataSet(Src.get(), 2, lmCopy, false), 2);
  EXPECT_EQ(Ids(&T), (std::vector<Integer>{30, 40}));
  EXPECT_TRUE(Src->GetActive());
  EXPECT_EQ(T.LoadFromDataSet(Src.get(), 0, lmCopyStructureOnly, false), 0);
  EXPECT_EQ(T.GetMemTableData()->GetRecordsList()->GetCount(), 0);
  EXPECT_EQ(T.GetMemTableData()->GetDataStruct()->GetCount(), 2);
  EXPECT_EQ(T.LoadFromDataSet(&T, 0, lmAppend, false), 0);
}

TEST_F(MemTableLoadFrom, AppendGivesNewAutoIncrementValuesAndCachedLoadsAreLogged) {
  TMemTableKv T(nullptr);
  T.GetFieldDefs()->Add(L"ID", ftAutoInc);
  T.GetFieldDefs()->Add(L"NAME", ftWideString, 20);
  T.CreateDataSet();
  T.AppendRecord({Variant(), L"own"});
  T.SetCachedUpdates(true);
  EXPECT_EQ(T.LoadFromDataSet(Src.get(), 0, lmAppend, false), 5);
  std::vector<Integer> Got = Ids(&T);
  ASSERT_EQ(Got.size(), 6u);
  for (size_t I = 1; I < Got.size(); ++I) EXPECT_LT(Got[I], 10) << "kept the source's value " << Got[I];
  for (size_t I = 1; I < Got.size(); ++I) EXPECT_NE(Got[I], Got[I - 1]);
  EXPECT_FALSE(T.HasCachedChanges());  // fetched, not logged

  EXPECT_EQ(T.LoadFromDataSet(Src.get(), 2, lmAppend, true), 2);
  EXPECT_TRUE(T.HasCachedChanges());
  EXPECT_EQ(T.GetRecordCount(), 8);
}

TEST_F(MemTableLoadFrom, LoadFromMemTableFollowsTheViewUnlessTheFilterIsDisregarded) {
  TMemTableKv Source(nullptr);
  Source.LoadFromDataSet(Src.get(), 0, lmCopy, false);
  Source.FieldByName(L"NAME")->SetDisplayLabel(L"Ad");
  Source.SetCachedUpdates(true);
  Source.Locate(L"ID", 20, {});
  Source.Delete();  // hidden from the view, still stored

  TMemTableKv T(nullptr);
  EXPECT_EQ(T.LoadFromMemTableKv(&Source, 0, lmCopy, {}), 4);
  EXPECT_FALSE(T.GetActive());  // as it was
  T.Open();
  EXPECT_EQ(Ids(&T), (std::vector<Integer>{10, 30, 40, 50}));
  EXPECT_EQ(T.FieldByName(L"NAME")->GetDisplayLabel(), String(L"Ad"));

  EXPECT_EQ(T.LoadFromMemTableKv(&Source, 0, lmCopy, {tloDisregardFilterKv, tloOpenOnLoad}), 5);
  EXPECT_EQ(Ids(&T), (std::vector<Integer>{10, 20, 30, 40, 50}));

  Source.Locate(L"ID", 40, {});
  EXPECT_EQ(T.LoadFromMemTableKv(&Source, 5, lmAppend, {tloUseCachedUpdatesKv}), 2);
  EXPECT_EQ(Ids(&T), (std::vector<Integer>{10, 20, 30, 40, 50, 40, 50}));
}

TEST_F(MemTableLoadFrom, SaveToDataSetAppendsFromTheFirstOrTheCurrentRecord) {
  TMemTableKv T(nullptr);
  T.LoadFromDataSet(Src.get(), 0, lmCopy, false);
  TArrayDataSet Dest(nullptr);
  Dest.GetFieldDefs()->Add(L"ID", ftInteger);
  Dest.GetFieldDefs()->Add(L"OTHER", ftInteger);
  EXPECT_EQ(T.SaveToDataSet(&Dest, 0), 5);
  EXPECT_TRUE(Dest.GetActive());
  T.Locate(L"ID", 40, {});
  EXPECT_EQ(T.SaveToDataSet(&Dest, 10), 2);
  EXPECT_EQ(Ids(&Dest), (std::vector<Integer>{10, 20, 30, 40, 50, 40, 50}));
  EXPECT_TRUE(Dest.FieldByName(L"OTHER")->IsNull());
}

TEST(MemTableLoadSaveMisc, CopyStructureDropsUnsupportedDefsAndEmptyTableSparesAClosedTable) {
  TArrayDataSet Src(nullptr);
  Src.GetFieldDefs()->Add(L"ID", ftInteger);
  Src.GetFieldDefs()->Add(L"CUR", ftCursor);
  Src.GetFieldDefs()->Add(L"NAME", ftWideString, 10);
  TMemTableKv T(nullptr);
  T.CopyStructure(&Src);
  ASSERT_EQ(T.GetFieldDefs()->GetCount(), 2);
  EXPECT_EQ(T.GetFieldDefs()->GetItem(1)->GetName(), String(L"NAME"));
  T.CreateDataSet();
  T.AppendRecord({1, L"a"});
  T.Close();
  T.EmptyTable();
  T.Open();
  EXPECT_EQ(T.GetRecordCount(), 1);
  T.EmptyTable();
  EXPECT_EQ(T.GetRecordCount(), 0);
  EXPECT_EQ(T.GetMemTableData()->GetDataStruct()->GetCount(), 2);
  T.DestroyTable();
  EXPECT_FALSE(T.GetActive());
  EXPECT_EQ(T.GetMemTableData()->GetDataStruct()->GetCount(), 0);
}

}  // namespace
