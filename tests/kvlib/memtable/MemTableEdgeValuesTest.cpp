// Currencies and dates at the edges of their 4-byte slots (past 32 bits of units, before 1899, at
// 9999-12-31, with a time of day, -0) through every way the table writes, keeps and reads them: a
// seeded run of appends, inserts, edits, cancels and deletes against a plain list of rows, with the
// reads that take their own paths (filters, sorts, locates, lookups, aggregates, streams, copies,
// cached updates and their revert) checked against the same list.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include "framework/SysUtils.h"
#include "kvlib/memtable/MemTableKv.h"
#include "kvlib/memtable/memtabledata/RecordLayout.h"
#include "tests/framework/FuzzHarness.h"

namespace {

// A row as the dataset gives it back.
struct TEdgeRow {
  Integer Id = 0;
  bool NameNull = true;
  String Name;
  bool AmountNull = true;
  Int64 Units = 0;
  bool BornNull = true;
  Double Born = 0;
  bool operator==(const TEdgeRow& O) const {
    return Id == O.Id && NameNull == O.NameNull && Name == O.Name && AmountNull == O.AmountNull &&
           (AmountNull || Units == O.Units) && BornNull == O.BornNull &&
           (BornNull || std::memcmp(&Born, &O.Born, sizeof(Double)) == 0);
  }
};

std::ostream& operator<<(std::ostream& S, const TEdgeRow& R) {
  S << "{" << R.Id << " ";
  if (R.NameNull) S << "null"; else S << '"' << UTF8Encode(R.Name) << '"';
  S << " ";
  if (R.AmountNull) S << "null"; else S << R.Units;
  S << " ";
  if (R.BornNull) S << "null"; else S << (std::signbit(R.Born) && R.Born == 0 ? "-0" : std::to_string(R.Born));
  return S << "}";
}

// Units around the 32-bit edges and far past them, up to the currency's range through a double.
const Int64 EdgeUnits[] = {0,
                           1,
                           -1,
                           123456,
                           INT32_MAX,
                           INT32_MIN,
                           Int64(INT32_MAX) + 1,
                           Int64(INT32_MIN) - 1,
                           Int64(1) << 40,
                           -(Int64(1) << 40),
                           Int64(10000) * 1000000000000,        // 10^12
                           Int64(10000) * 922337203685477,      // the largest whole currency a double holds
                           -Int64(10000) * 922337203685477};
// Days: whole ones that fit, ones before 1899, 0001-01-01 and 9999-12-31, times of day, -0.
const Double EdgeDays[] = {0.0,     -0.0,      1.0,         -1.0,       -1.25,      45000.0,         45000.5,
                           45001.0, -693593.0, 2958465.0,   2958465.5,  0.5,        45000.999988426, -700.75};
const wchar_t* const EdgeNames[] = {L"", L"Van", L"İzmir", L"Kırşehir'in uzun köyünün adı burada", L"ğüşıöç"};

class TEdgeTable {
 public:
  explicit TEdgeTable(TMemTableKv* T) : T(T) {}
  TMemTableKv* T;
  TField* F(const wchar_t* N) const { return T->FieldByName(N); }
  // The row: a posted one's values as stored, exactly (a currency field gives a double); the row
  // being edited as its fields give it.
  TEdgeRow Row() const {
    TEdgeRow R;
    R.Id = F(L"ID")->GetAsInteger();
    R.NameNull = F(L"NAME")->IsNull();
    if (!R.NameNull) R.Name = F(L"NAME")->GetAsString();
    if (T->GetState() == dsBrowse) {
      TMTDataStructKv* S = T->GetMemTableData()->GetDataStruct();
      const Variant A = T->GetRec()->GetDataValue(S->FieldIndex(L"AMOUNT"), dvvValueKv);
      const Variant B = T->GetRec()->GetDataValue(S->FieldIndex(L"BORN"), dvvValueKv);
      R.AmountNull = A.IsNull();
      if (!R.AmountNull) R.Units = A.AsCurrency().Raw();
      R.BornNull = B.IsNull();
      if (!R.BornNull) R.Born = B.AsDateTime().Val;
      EXPECT_EQ(F(L"AMOUNT")->IsNull(), R.AmountNull);
      EXPECT_EQ(F(L"BORN")->IsNull(), R.BornNull);
      return R;
    }
    R.AmountNull = F(L"AMOUNT")->IsNull();
    if (!R.AmountNull) R.Units = F(L"AMOUNT")->GetAsCurrency().Raw();
    R.BornNull = F(L"BORN")->IsNull();
    if (!R.BornNull) R.Born = F(L"BORN")->GetAsDateTime().Val;
    return R;
  }
  std::vector<TEdgeRow> Rows() const {
    std::vector<TEdgeRow> R;
    for (T->First(); !T->Eof(); T->Next()) R.push_back(Row());
    return R;
  }
};

// Rows equal to the model's; else the first that differs.
testing::AssertionResult EdgeSameRows(const std::vector<TEdgeRow>& Got, const std::vector<TEdgeRow>& Want) {
  for (size_t I = 0; I < std::min(Got.size(), Want.size()); ++I)
    if (!(Got[I] == Want[I])) return testing::AssertionFailure() << "row " << I << ": " << Got[I] << " where " << Want[I];
  if (Got.size() != Want.size()) return testing::AssertionFailure() << Got.size() << " rows where " << Want.size();
  return testing::AssertionSuccess();
}

void EdgeDefs(TMemTableKv* T) {
  T->GetFieldDefs()->Add(L"ID", ftInteger);
  T->GetFieldDefs()->Add(L"NAME", ftWideString, 40);
  T->GetFieldDefs()->Add(L"AMOUNT", ftCurrency);
  T->GetFieldDefs()->Add(L"BORN", ftDateTime);
}

// Writes R's values (but its ID) into the row being edited, typed or as variants (a currency
// field takes either as a double).
void EdgeWrite(TEdgeTable& E, const TEdgeRow& R, bool AsVariants = false) {
  if (R.NameNull) E.F(L"NAME")->Clear(); else E.F(L"NAME")->SetAsString(R.Name);
  if (R.AmountNull) E.F(L"AMOUNT")->Clear();
  else if (AsVariants) E.F(L"AMOUNT")->SetValue(Variant(Currency::FromRaw(R.Units)));
  else E.F(L"AMOUNT")->SetAsCurrency(Currency::FromRaw(R.Units));
  if (R.BornNull) E.F(L"BORN")->Clear();
  else if (AsVariants) E.F(L"BORN")->SetValue(Variant(TDateTime(R.Born)));
  else E.F(L"BORN")->SetAsDateTime(TDateTime(R.Born));
}

// A table of Rows in order, written fresh.
void EdgeFill(TMemTableKv* T, const std::vector<TEdgeRow>& Rows) {
  TEdgeTable E(T);
  for (const TEdgeRow& R : Rows) {
    T->Append();
    E.F(L"ID")->SetAsInteger(R.Id);
    EdgeWrite(E, R);
    T->Post();
  }
}

TBytes EdgeSaved(TMemTableKv* T) {
  TMemoryStream S;
  T->SaveToStream(&S);
  TBytes B(size_t(S.GetSize()));
  if (!B.empty()) std::memcpy(B.data(), S.GetMemory(), B.size());
  return B;
}

// The rows a filter shows.
std::vector<TEdgeRow> EdgeFiltered(TMemTableKv* T, const String& Filter) {
  T->SetFilter(Filter);
  T->SetFiltered(true);
  std::vector<TEdgeRow> R = TEdgeTable(T).Rows();
  T->SetFiltered(false);
  T->SetFilter(L"");
  return R;
}

// Everything the table shows of the rows, checked against Model by every way of reading.
void EdgeCheckReads(TMemTableKv* T, const std::vector<TEdgeRow>& Model, std::mt19937& Rng, bool Deep) {
  TEdgeTable E(T);
  ASSERT_TRUE(EdgeSameRows(E.Rows(), Model));
  if (!Deep) return;
  // Filters through the typed plan: numbers against 4-byte slots, side values and 8-byte slots.
  const Double Day45000 = EncodeDate(2023, 3, 15).Val;
  ASSERT_EQ(Day45000, 45000.0);
  struct TFilterCase {
    const wchar_t* Text;
    bool (*Passes)(const TEdgeRow&);
  } Filters[] = {
      {L"AMOUNT > 214748", [](const TEdgeRow& R) { return !R.AmountNull && R.Units > Int64(2147480000); }},
      // Null comes before any value.
      {L"AMOUNT < -214748", [](const TEdgeRow& R) { return R.AmountNull || R.Units < -Int64(2147480000); }},
      {L"AMOUNT = 0", [](const TEdgeRow& R) { return !R.AmountNull && R.Units == 0; }},
      {L"BORN < '1899-12-30'", [](const TEdgeRow& R) { return R.BornNull || R.Born < 0; }},
      {L"BORN >= '9999-12-31'", [](const TEdgeRow& R) { return !R.BornNull && R.Born >= 2958465.0; }},
      {L"BORN = '2023-03-15'", [](const TEdgeRow& R) { return !R.BornNull && R.Born == 45000.0; }},
      {L"AMOUNT > 0 and BORN >= '2023-03-15'",
       [](const TEdgeRow& R) { return !R.AmountNull && R.Units > 0 && !R.BornNull && R.Born >= 45000.0; }},
      {L"AMOUNT is null or BORN is null", [](const TEdgeRow& R) { return R.AmountNull || R.BornNull; }},
  };
  for (const TFilterCase& C : Filters) {
    std::vector<TEdgeRow> Want;
    std::copy_if(Model.begin(), Model.end(), std::back_inserter(Want), C.Passes);
    EXPECT_TRUE(EdgeSameRows(EdgeFiltered(T, C.Text), Want)) << UTF8Encode(C.Text);
  }
  // Sorts: Nulls first, then by value; rows of equal values in any order.
  auto SortedAs = [&](const wchar_t* Order, auto Key) {
    T->SetSortOrder(Order);
    std::vector<TEdgeRow> Got = E.Rows();
    T->SetSortOrder(L"");
    std::vector<TEdgeRow> Want = Model;
    std::stable_sort(Want.begin(), Want.end(), [&](const TEdgeRow& A, const TEdgeRow& B) { return Key(A) < Key(B); });
    ASSERT_EQ(Got.size(), Want.size()) << UTF8Encode(Order);
    for (size_t I = 0; I < Got.size(); ++I)
      EXPECT_TRUE(!(Key(Got[I]) < Key(Want[I])) && !(Key(Want[I]) < Key(Got[I])))
          << UTF8Encode(Order) << " row " << I << ": " << Got[I] << " where " << Want[I];
  };
  SortedAs(L"AMOUNT", [](const TEdgeRow& R) { return std::make_pair(!R.AmountNull, R.AmountNull ? 0 : R.Units); });
  SortedAs(L"BORN", [](const TEdgeRow& R) { return std::make_pair(!R.BornNull, R.BornNull ? 0.0 : R.Born + 0.0); });
  // Locate and Lookup of values of every kind of slot.
  for (Integer K = 0; K < 6 && !Model.empty(); ++K) {
    const TEdgeRow& R = Model[Rng() % Model.size()];
    if (!R.AmountNull) {
      ASSERT_TRUE(T->Locate(L"AMOUNT", Variant(Currency::FromRaw(R.Units)), {})) << R;
      EXPECT_EQ(E.Row().Units, R.Units);
    }
    if (!R.BornNull) {
      ASSERT_TRUE(T->Locate(L"BORN", Variant(TDateTime(R.Born)), {})) << R;
      EXPECT_EQ(E.Row().Born, R.Born);
    }
    const Variant L = T->Lookup(L"ID", R.Id, L"AMOUNT;BORN");
    ASSERT_TRUE(VarIsArray(L)) << R;
    const Variant A = L[0], B = L[1];
    EXPECT_EQ(A.IsNull(), R.AmountNull) << R;
    if (!R.AmountNull) {
      EXPECT_EQ(A.AsCurrency().Raw(), R.Units) << R;
    }
    EXPECT_EQ(B.IsNull(), R.BornNull) << R;
    if (!R.BornNull) {
      EXPECT_EQ(B.AsDateTime().Val, R.Born) << R;
    }
  }
  // The indexes find every value's records.
  TMTIndexesKv* Indexes = T->GetMemTableData()->GetRecordsList()->GetIndexes();
  for (Integer X = 0; X < Indexes->GetCount(); ++X) {
    TMTIndexKv* Index = Indexes->GetItems(X);
    const bool ByAmount = Index->GetFields() == L"AMOUNT";
    if (!ByAmount && Index->GetFields() != L"BORN") continue;
    ASSERT_EQ(Index->GetCount(), Integer(Model.size()));
    for (size_t K = 0; K < Model.size(); K += 3) {
      const TEdgeRow& R = Model[K];
      if (ByAmount ? R.AmountNull : R.BornNull) continue;
      const Variant Key = ByAmount ? Variant(Currency::FromRaw(R.Units)) : Variant(TDateTime(R.Born));
      TList Found;
      Index->FillMatchedRecsList(Key, &Found);
      Integer Want = Integer(std::count_if(Model.begin(), Model.end(), [&](const TEdgeRow& O) {
        return ByAmount ? !O.AmountNull && O.Units == R.Units : !O.BornNull && O.Born == R.Born;
      }));
      EXPECT_EQ(Found.GetCount(), Want) << UTF8Encode(Index->GetFields()) << " " << R;
    }
  }
  // The extremes, read in place.
  TAggrResultArr Got;
  T->GetAggregatedValuesForRange(TBookmark(), TBookmark(), L"AMOUNT", Got, TAggrFunctionsKv{agfCountKv, agfMin, agfMax});
  Integer Count = 0;
  Int64 Min = INT64_MAX, Max = INT64_MIN;
  for (const TEdgeRow& R : Model)
    if (!R.AmountNull) {
      ++Count;
      Min = std::min(Min, R.Units);
      Max = std::max(Max, R.Units);
    }
  EXPECT_EQ(Got[agfCountKv].AsInteger(), Count);
  if (Count) {
    EXPECT_EQ(Got[agfMin].AsCurrency().Raw(), Min);
    EXPECT_EQ(Got[agfMax].AsCurrency().Raw(), Max);
  }
  T->GetAggregatedValuesForRange(TBookmark(), TBookmark(), L"BORN", Got, TAggrFunctionsKv{agfMin, agfMax});
  Double DMin = 0, DMax = 0;
  bool Any = false;
  for (const TEdgeRow& R : Model)
    if (!R.BornNull) {
      DMin = Any ? std::min(DMin, R.Born) : R.Born;
      DMax = Any ? std::max(DMax, R.Born) : R.Born;
      Any = true;
    }
  if (Any) {
    EXPECT_EQ(Got[agfMin].AsDateTime().Val, DMin);
    EXPECT_EQ(Got[agfMax].AsDateTime().Val, DMax);
  }
  // A stream read back shows the same rows and saves the same bytes; so does a table written fresh
  // with the final values (whatever slot each value took on the way).
  const TBytes Saved = EdgeSaved(T);
  TMemoryStream S;
  S.Write(Saved.data(), Integer(Saved.size()));
  S.SetPosition(0);
  TMemTableKv Loaded(nullptr);
  Loaded.LoadFromStream(&S);
  Loaded.Open();
  EXPECT_TRUE(EdgeSameRows(TEdgeTable(&Loaded).Rows(), Model));
  EXPECT_TRUE(EdgeSaved(&Loaded) == Saved) << "loaded";
  TMemTableKv Fresh(nullptr);
  EdgeDefs(&Fresh);
  Fresh.CreateDataSet();
  EdgeFill(&Fresh, Model);
  EXPECT_TRUE(EdgeSaved(&Fresh) == Saved) << "written fresh";
  // Through the text form as well.
  {
    TMemoryStream Text;
    T->SaveToStream(&Text, dfmTextKv);
    Text.SetPosition(0);
    TMemTableKv FromText(nullptr);
    FromText.LoadFromStream(&Text);
    FromText.Open();
    EXPECT_TRUE(EdgeSameRows(TEdgeTable(&FromText).Rows(), Model)) << "text form";
  }
  // Copied record by record into other tables: the same from either.
  TMemTableKv Copy(nullptr), CopyOfFresh(nullptr);
  Copy.LoadFromMemTableKv(T, 0, lmCopy, {tloOpenOnLoad});
  CopyOfFresh.LoadFromMemTableKv(&Fresh, 0, lmCopy, {tloOpenOnLoad});
  EXPECT_TRUE(EdgeSameRows(TEdgeTable(&Copy).Rows(), Model));
  EXPECT_TRUE(EdgeSaved(&Copy) == EdgeSaved(&CopyOfFresh)) << "copied";
  TMemTableKv Appended(nullptr);
  EdgeDefs(&Appended);
  Appended.CreateDataSet();
  Appended.LoadFromDataSet(T, 0, lmAppend, false);
  EXPECT_TRUE(EdgeSameRows(TEdgeTable(&Appended).Rows(), Model));
  EXPECT_TRUE(EdgeSaved(&Appended) == Saved) << "appended";
}

// A random row: mostly values that fit 4 bytes, and edge ones among them.
TEdgeRow EdgeRandomRow(std::mt19937& Rng, Integer Id, Integer WidePercent) {
  TEdgeRow R;
  R.Id = Id;
  R.NameNull = Rng() % 10 == 0;
  if (!R.NameNull) R.Name = EdgeNames[Rng() % std::size(EdgeNames)];
  R.AmountNull = Rng() % 10 == 0;
  if (!R.AmountNull)
    R.Units = Integer(Rng() % 100) < WidePercent ? EdgeUnits[Rng() % std::size(EdgeUnits)] : Int64(Rng() % 2000001) - 1000000;
  R.BornNull = Rng() % 10 == 0;
  if (!R.BornNull) R.Born = Integer(Rng() % 100) < WidePercent ? EdgeDays[Rng() % std::size(EdgeDays)] : Double(Rng() % 60000);
  return R;
}

// A run of Steps random steps on T (positioned anywhere), Model following. Each write keeps what
// the edited row reads back before its post, so the model is the dataset's own conversion.
struct TEdgeMix {
  Integer Add;     // percent of steps that append or insert
  Integer Delete;  // percent that delete; the rest edit
  Integer Wide;    // percent of values written that are edge ones
};

void EdgeRun(TMemTableKv* T, std::vector<TEdgeRow>& Model, std::mt19937& Rng, Integer Steps, Integer& NextId,
             const TEdgeMix& Mix) {
  const Integer WidePercent = Mix.Wide;
  TEdgeTable E(T);
  for (Integer Step = 0; Step < Steps; ++Step) {
    SCOPED_TRACE(testing::Message() << "step " << Step);
    Integer Op = Integer(Rng() % 100);
    if (Model.empty() || Op < Mix.Add) {
      // Append, or insert before a row.
      bool Insert = !Model.empty() && Op % 3 == 0;
      size_t At = Insert ? Rng() % Model.size() : Model.size();
      if (Insert) {
        T->SetRecNo(Integer(At) + 1);
        T->Insert();
      } else {
        T->Append();
      }
      const bool AsVariants = Rng() % 3 == 0;
      TEdgeRow R = EdgeRandomRow(Rng, NextId++, WidePercent);
      E.F(L"ID")->SetAsInteger(R.Id);
      EdgeWrite(E, R, AsVariants);
      R = E.Row();
      if (Rng() % 12 == 0) {
        T->Cancel();
        --NextId;
      } else {
        T->Post();
        Model.insert(Model.begin() + std::ptrdiff_t(At), R);
      }
    } else if (Op < 100 - Mix.Delete) {
      // Edit one, two or all three values; posted or cancelled.
      size_t At = Rng() % Model.size();
      T->SetRecNo(Integer(At) + 1);
      ASSERT_EQ(E.Row(), Model[At]);
      T->Edit();
      const bool AsVariants = Rng() % 3 == 0;
      TEdgeRow R = EdgeRandomRow(Rng, Model[At].Id, WidePercent), Now = Model[At];
      Integer Which = Integer(Rng() % 7) + 1;
      if (Which & 1) Now.NameNull = R.NameNull, Now.Name = R.Name;
      if (Which & 2) Now.AmountNull = R.AmountNull, Now.Units = R.Units;
      if (Which & 4) Now.BornNull = R.BornNull, Now.Born = R.Born;
      // Values left as they were are written again as they are.
      EdgeWrite(E, Now, AsVariants);
      Now = E.Row();
      if (Rng() % 8 == 0) {
        T->Cancel();
        ASSERT_EQ(E.Row(), Model[At]) << "cancelled";
      } else {
        T->Post();
        Model[At] = Now;
        ASSERT_EQ(E.Row(), Now) << "posted";
      }
    } else {
      size_t At = Rng() % Model.size();
      T->SetRecNo(Integer(At) + 1);
      T->Delete();
      Model.erase(Model.begin() + std::ptrdiff_t(At));
    }
    if (Step % 25 == 0) EdgeCheckReads(T, Model, Rng, false);
    if (testing::Test::HasFatalFailure()) return;
  }
}

// Steps on a table shown in an order of its own (the row of a posted record looked for where the
// order puts it): rows found by ID; after each post the table is on the record posted. Model in
// the storage's order.
void EdgeRunSorted(TMemTableKv* T, std::vector<TEdgeRow>& Model, std::mt19937& Rng, Integer Steps, Integer& NextId,
                   const TEdgeMix& Mix) {
  TEdgeTable E(T);
  auto Key = [](const TEdgeRow& R) { return std::make_pair(!R.AmountNull, R.AmountNull ? 0 : R.Units); };
  for (Integer Step = 0; Step < Steps; ++Step) {
    SCOPED_TRACE(testing::Message() << "sorted step " << Step);
    Integer Op = Integer(Rng() % 100);
    if (Model.empty() || Op < Mix.Add) {
      T->Append();
      TEdgeRow R = EdgeRandomRow(Rng, NextId++, Mix.Wide);
      E.F(L"ID")->SetAsInteger(R.Id);
      EdgeWrite(E, R);
      R = E.Row();
      T->Post();
      Model.push_back(R);
      ASSERT_EQ(E.Row(), R) << "appended";
    } else {
      size_t At = Rng() % Model.size();
      ASSERT_TRUE(T->Locate(L"ID", Model[At].Id, {}));
      if (Op < 100 - Mix.Delete) {
        T->Edit();
        TEdgeRow Now = EdgeRandomRow(Rng, Model[At].Id, Mix.Wide);
        EdgeWrite(E, Now);
        Now = E.Row();
        T->Post();
        Model[At] = Now;
        ASSERT_EQ(E.Row(), Now) << "posted";
      } else {
        T->Delete();
        Model.erase(Model.begin() + std::ptrdiff_t(At));
      }
    }
    if (Step % 25 == 0) {
      std::vector<TEdgeRow> Shown = E.Rows();
      for (size_t I = 1; I < Shown.size(); ++I) ASSERT_FALSE(Key(Shown[I]) < Key(Shown[I - 1])) << "unsorted at " << I;
      auto ById = [](const TEdgeRow& A, const TEdgeRow& B) { return A.Id < B.Id; };
      std::vector<TEdgeRow> Want = Model;
      std::sort(Shown.begin(), Shown.end(), ById);
      std::sort(Want.begin(), Want.end(), ById);
      ASSERT_TRUE(EdgeSameRows(Shown, Want));
    }
  }
}

// The run on a plain table (edits posted in place), then with indexes on both values (edits
// posted through their pre-edit copies, the indexes comparing side values with slot values), then
// under cached updates (old values kept beside the copies; cancelled, reverted row by row, merged).
TEST(MemTableEdgeValues, ARandomRunAgreesWithAPlainListOfRows) {
  const Int64 BlocksBefore = MemTablePoolBlocksInUseKv();
  {
    TMemTableKv T(nullptr);
    EdgeDefs(&T);
    T.CreateDataSet();
    std::vector<TEdgeRow> Model;
    std::mt19937 Rng(6801);
    Integer NextId = 1;
    // Records of 4-byte slots first, with few edge values: the fields switch to 8 bytes only in the
    // edits after, and the records before keep side values from then on.
    const TEdgeMix Fill{100, 0, 3}, Edits{10, 8, 40};
    EdgeRun(&T, Model, Rng, 250, NextId, Fill);
    ASSERT_NO_FATAL_FAILURE(EdgeCheckReads(&T, Model, Rng, true));
    EdgeRun(&T, Model, Rng, 600, NextId, Edits);
    ASSERT_NO_FATAL_FAILURE(EdgeCheckReads(&T, Model, Rng, true));
    // In an order of its own.
    T.SetSortOrder(L"AMOUNT");
    EdgeRunSorted(&T, Model, Rng, 300, NextId, Edits);
    T.SetSortOrder(L"");
    ASSERT_NO_FATAL_FAILURE(EdgeCheckReads(&T, Model, Rng, true));
    // Indexed.
    T.Close();
    T.GetIndexDefs()->Add(L"ByAmount", L"AMOUNT", {});
    T.GetIndexDefs()->Add(L"ByBorn", L"BORN", {});
    T.GetIndexDefs()->Add(L"ById", L"ID", {ixUnique});
    T.Open();
    EdgeRun(&T, Model, Rng, 600, NextId, Edits);
    ASSERT_NO_FATAL_FAILURE(EdgeCheckReads(&T, Model, Rng, true));
    // Cached updates: cancelled whole, then reverted row by row and merged.
    for (Integer Round = 0; Round < 2; ++Round) {
      SCOPED_TRACE(Round);
      T.SetCachedUpdates(true);
      const std::vector<TEdgeRow> Before = Model;
      EdgeRun(&T, Model, Rng, 300, NextId, Edits);
      ASSERT_NO_FATAL_FAILURE(EdgeCheckReads(&T, Model, Rng, false));
      // Every row edited shows its value before the first change as its old value.
      TEdgeTable E(&T);
      for (size_t I = 0; I < Model.size(); ++I) {
        T.SetRecNo(Integer(I) + 1);
        if (T.UpdateStatus() != usModified) continue;
        auto Was = std::find_if(Before.begin(), Before.end(), [&](const TEdgeRow& R) { return R.Id == Model[I].Id; });
        ASSERT_NE(Was, Before.end());
        Variant OldAmount = E.F(L"AMOUNT")->GetOldValue(), OldBorn = E.F(L"BORN")->GetOldValue();
        EXPECT_EQ(OldAmount.IsNull(), Was->AmountNull) << *Was;
        if (!Was->AmountNull) {
          EXPECT_EQ(OldAmount.AsCurrency().Raw(), Was->Units) << *Was;
        }
        EXPECT_EQ(OldBorn.IsNull(), Was->BornNull) << *Was;
        if (!Was->BornNull) {
          const Double D = OldBorn.AsDateTime().Val;
          EXPECT_EQ(std::memcmp(&Was->Born, &D, sizeof(D)), 0) << *Was;
        }
        // Reverted: the row as it was.
        if (Round == 1 && I % 2 == 0) {
          T.RevertRecord();
          Model[I] = *Was;
          ASSERT_EQ(E.Row(), *Was);
        }
      }
      if (Round == 0) {
        T.CancelUpdates();
        Model = Before;
      } else {
        T.ApplyUpdates(-1);
      }
      T.SetCachedUpdates(false);
      ASSERT_NO_FATAL_FAILURE(EdgeCheckReads(&T, Model, Rng, true));
    }
    // Everything deleted row by row: what the records kept beside them went with them.
    while (!Model.empty()) {
      T.Last();
      T.Delete();
      Model.pop_back();
    }
    EXPECT_EQ(T.GetRecordCount(), 0);
  }
  EXPECT_EQ(MemTablePoolBlocksInUseKv(), BlocksBefore);
}

}  // namespace

namespace {

// Every stored value of any structure, exactly, record by record.
String EdgeDump(TCustomMemTableKv* T) {
  String R;
  TRecordsListKv* L = T->GetMemTableData()->GetRecordsList();
  TMTDataStructKv* S = T->GetMemTableData()->GetDataStruct();
  for (Integer I = 0; I < S->GetCount(); ++I) R += (*S)[I]->GetFieldName() + L";";
  for (Integer I = 0; I < L->GetCount(); ++I) {
    R += L"\n";
    for (Integer F = 0; F < S->GetCount(); ++F) {
      Variant V = L->GetRec(I)->GetDataValue(F, dvvValueKv);
      R += IntToStr(Integer(V.Type())) + L":";
      if (V.Type() == varCurrency) R += IntToStr(V.AsCurrency().Raw());
      else if (V.Type() == varDate || V.Type() == varDouble) {
        Double D = V.AsDouble();
        UInt64 Bits;
        std::memcpy(&Bits, &D, 8);
        R += IntToStr(Int64(Bits));
      } else if (!VarIsArray(V)) R += VarToStr(V);
      R += L"|";
    }
  }
  return R;
}

// Loads B into T from memory.
void EdgeLoad(TMemTableKv* T, const TBytes& B) {
  TMemoryStream S;
  if (!B.empty()) S.Write(B.data(), Integer(B.size()));
  S.SetPosition(0);
  T->LoadFromStream(&S);
}

// What T read is a table like any other (its structure may be another one): saved, it reads back
// as itself and saves the same bytes.
void EdgeExpectReadsBackAsItself(TMemTableKv* T) {
  const String Read = EdgeDump(T);
  const TBytes Again = EdgeSaved(T);
  TMemTableKv Other(nullptr);
  EdgeLoad(&Other, Again);
  EXPECT_EQ(EdgeDump(&Other), Read);
  EXPECT_TRUE(EdgeSaved(&Other) == Again);
}

// T made again as the table the damaged streams are read into.
void EdgeKeptTable(TMemTableKv* T) {
  if (T->GetActive()) T->Close();
  T->GetFieldDefs()->Clear();
  EdgeDefs(T);
  T->CreateDataSet();
  T->AppendRecord({77, L"kept", Variant(Currency::FromRaw(Int64(1) << 35)), Variant(TDateTime(45000.75))});
  T->AppendRecord({78, L"kept too", Variant(Currency::FromRaw(5)), Variant(TDateTime(-5.5))});
  T->SetRecNo(2);
}

// A small table whose values take every encoding: 4-byte slots, side values of records of
// 4-byte slots, and 8-byte slots after the switch.
void EdgeSmallTable(TMemTableKv* T) {
  EdgeDefs(T);
  T->CreateDataSet();
  std::vector<TEdgeRow> Rows;
  for (Integer I = 0; I < 24; ++I) {
    TEdgeRow R;
    R.Id = I;
    R.NameNull = I % 7 == 3;
    R.Name = EdgeNames[size_t(I) % std::size(EdgeNames)];
    R.AmountNull = I % 9 == 4;
    R.Units = I % 3 ? EdgeUnits[size_t(I) % std::size(EdgeUnits)] : (Int64(I) << 33);
    R.BornNull = I % 11 == 5;
    R.Born = EdgeDays[size_t(I) % std::size(EdgeDays)] + (I % 2 ? 0.25 : 0);
    Rows.push_back(R);
  }
  EdgeFill(T, Rows);
}

// A file or stream cut at any byte is refused and leaves the table as it was; a byte changed
// anywhere is refused the same way, or reads a table that saves and reads back as itself.
TEST(MemTableEdgeValues, ACutOrDamagedStreamOfSideValuesLeavesTheTableAsItWas) {
  TMemTableKv Source(nullptr);
  EdgeSmallTable(&Source);
  const TBytes Good = EdgeSaved(&Source);
  TMemTableKv T(nullptr);
  EdgeKeptTable(&T);
  const std::vector<TEdgeRow> Before = TEdgeTable(&T).Rows();
  T.SetRecNo(2);
  const String File = GetEnvironmentVariable(L"TEMP") + L"\\mtev-cut-" + IntToStr(Integer(GetCurrentProcessId())) + L".dat";
  auto Load = [&](const TBytes& B, bool FromFile) {
    if (!FromFile) return EdgeLoad(&T, B);
    TMemoryStream S;
    if (!B.empty()) S.Write(B.data(), Integer(B.size()));
    S.SaveToFile(File);
    T.LoadFromFile(File);
  };
  Integer Loaded = 0;
  for (size_t Cut = 0; Cut < Good.size(); ++Cut) {
    const bool FromFile = Cut % 5 == 0;
    TBytes B(Good.begin(), Good.begin() + std::ptrdiff_t(Cut));
    EXPECT_THROW(Load(B, FromFile), Exception) << "cut at " << Cut;
    ASSERT_TRUE(T.GetActive()) << Cut;
    EXPECT_EQ(T.GetRecNo(), 2) << Cut;
    ASSERT_TRUE(EdgeSameRows(TEdgeTable(&T).Rows(), Before)) << "cut at " << Cut;
    T.SetRecNo(2);
  }
  for (size_t At = 0; At < Good.size(); ++At) {
    TBytes B = Good;
    B[At] ^= Byte(1 + (At * 37) % 255);
    try {
      Load(B, At % 5 == 0);
    } catch (const Exception&) {
      ASSERT_TRUE(EdgeSameRows(TEdgeTable(&T).Rows(), Before)) << "changed at " << At;
      T.SetRecNo(2);
      continue;
    }
    ++Loaded;
    {
      SCOPED_TRACE(testing::Message() << "changed at " << At);
      EdgeExpectReadsBackAsItself(&T);
    }
    EdgeKeptTable(&T);
    ASSERT_TRUE(EdgeSameRows(TEdgeTable(&T).Rows(), Before));
    T.SetRecNo(2);
  }
  EXPECT_GT(Loaded, 0);
  // The whole stream, from a file, reads as the table saved.
  Load(Good, true);
  EXPECT_TRUE(EdgeSameRows(TEdgeTable(&T).Rows(), TEdgeTable(&Source).Rows()));
  EXPECT_TRUE(EdgeSaved(&T) == Good);
  DeleteFile(File);
}

}  // namespace

namespace {

// A detail linked by a currency or a date whose values take every encoding (the index compares side
// values with slot values): each master shows its details, while details come into its range
// (appended, or edited to its key under another master) and leave it (edited away, deleted).
TEST(MemTableEdgeValues, ADetailLinkedByEdgeValuesFollowsItsMasterAsRecordsComeAndGo) {
  std::vector<Variant> UnitKeys, DayKeys;
  for (Int64 U : EdgeUnits) UnitKeys.push_back(Variant(Currency::FromRaw(U)));
  for (Double D : EdgeDays) DayKeys.push_back(Variant(TDateTime(D)));
  struct TCase {
    const char* Name;
    TFieldType Type;
    const std::vector<Variant>* Keys;
    bool Indexed;
  } Cases[] = {{"currency, indexed", ftCurrency, &UnitKeys, true},
               {"currency, filtered", ftCurrency, &UnitKeys, false},
               {"date, indexed", ftDateTime, &DayKeys, true},
               {"date, filtered", ftDateTime, &DayKeys, false}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::vector<Variant>& Keys = *C.Keys;
    auto Same = [&](size_t A, size_t B) { return DBVarCompareValue(Keys[A], Keys[B]) == vrEqual; };
    TMemTableKv Master(nullptr);
    Master.GetFieldDefs()->Add(L"K", C.Type);
    Master.CreateDataSet();
    for (const Variant& K : Keys) Master.AppendRecord({K});
    TDataSource Source(nullptr);
    Source.SetDataSet(&Master);
    TMemTableKv Detail(nullptr);
    Detail.GetFieldDefs()->Add(L"K", C.Type);
    Detail.GetFieldDefs()->Add(L"N", ftInteger);
    if (C.Indexed) Detail.GetIndexDefs()->Add(L"ByK", L"K", {});
    Detail.CreateDataSet();
    // The model: each detail's key (by its place in Keys) by its N.
    std::vector<size_t> KeyOf;
    std::mt19937 Rng(6802);
    for (Integer N = 0; N < 400; ++N) {
      KeyOf.push_back(Rng() % Keys.size());
      Detail.AppendRecord({Keys[KeyOf.back()], N});
    }
    Detail.SetDetailFields(L"K");
    Detail.SetMasterFields(L"K");
    Detail.SetMasterSource(&Source);
    auto Shown = [&] {
      std::vector<Integer> N;
      for (Detail.First(); !Detail.Eof(); Detail.Next()) N.push_back(Detail.FieldByName(L"N")->GetAsInteger());
      std::sort(N.begin(), N.end());
      return N;
    };
    // Each master row's key (by its place in Keys): edited now and then.
    std::vector<size_t> MasterKey(Keys.size());
    for (size_t I = 0; I < Keys.size(); ++I) MasterKey[I] = I;
    auto Want = [&](size_t M) {
      std::vector<Integer> N;
      for (size_t I = 0; I < KeyOf.size(); ++I)
        if (KeyOf[I] != SIZE_MAX && Same(KeyOf[I], MasterKey[M])) N.push_back(Integer(I));
      return N;
    };
    for (Integer Step = 0; Step < 160; ++Step) {
      SCOPED_TRACE(Step);
      size_t M = Rng() % Keys.size();
      Master.SetRecNo(Integer(M) + 1);
      std::vector<Integer> Rows = Shown();
      ASSERT_EQ(Rows, Want(M));
      Integer Op = Integer(Rng() % 5);
      if (Op == 0 || Rows.empty()) {
        // Comes in: a new detail takes the master's key.
        Detail.Append();
        Detail.FieldByName(L"N")->SetAsInteger(Integer(KeyOf.size()));
        Detail.Post();
        KeyOf.push_back(MasterKey[M]);
      } else if (Op == 4) {
        // The master's key changes: its range is another one.
        size_t To = Rng() % Keys.size();
        Master.Edit();
        Master.FieldByName(L"K")->SetValue(Keys[To]);
        Master.Post();
        MasterKey[M] = To;
      } else {
        Integer N = Rows[Rng() % Rows.size()];
        ASSERT_TRUE(Detail.Locate(L"N", N, {}));
        if (Op == 1) {
          Detail.Delete();
          KeyOf[size_t(N)] = SIZE_MAX;
        } else {
          // Leaves: edited to another key, which a master then shows.
          size_t To = Rng() % Keys.size();
          Detail.Edit();
          Detail.FieldByName(L"K")->SetValue(Keys[To]);
          Detail.Post();
          KeyOf[size_t(N)] = To;
          for (size_t Other = 0; Other < Keys.size(); ++Other)
            if (Same(MasterKey[Other], To)) {
              Master.SetRecNo(Integer(Other) + 1);
              ASSERT_EQ(Shown(), Want(Other)) << "came in";
              break;
            }
        }
      }
      Master.SetRecNo(Integer(M) + 1);
      ASSERT_EQ(Shown(), Want(M)) << "after op " << Op;
    }
  }
}

}  // namespace

namespace {

// Bounded fuzz of a stream whose values take every encoding (side values of 4-byte slots, the
// switch to 8 bytes within the stream): a refused stream leaves the table as it was, one read whole
// saves and reads back as itself.
TEST(MemTableEdgeValues, FuzzedStreamsOfSideValuesReadWholeOrChangeNothing) {
  TMemTableKv Source(nullptr);
  EdgeSmallTable(&Source);
  TMemTableKv T(nullptr);
  EdgeKeptTable(&T);
  const String Before = EdgeDump(&T);
  Fuzz({"memtable side values", {EdgeSaved(&Source)}, 1500, 0x6D2B79F5A3C1E901ULL, {}, {}}, [&](const TBytes& B) {
    try {
      EdgeLoad(&T, B);
    } catch (const Exception&) {
      EXPECT_EQ(EdgeDump(&T), Before);
      throw;
    }
    EdgeExpectReadsBackAsItself(&T);
    EdgeKeptTable(&T);
    EXPECT_EQ(EdgeDump(&T), Before);
  });
}

}  // namespace

namespace {

struct TEdgeFieldSpec {
  const wchar_t* Name;
  TFieldType Type;
  Integer Size = 0;
};

// A storage's structure of Fields, in order.
void EdgeStruct(TMemTableDataKv& Data, std::initializer_list<TEdgeFieldSpec> Fields) {
  for (const TEdgeFieldSpec& F : Fields) Data.GetDataStruct()->BuildDataFieldForDef(F.Name, F.Type, F.Size, 0);
}

// A value exactly: its type and its bits (-0 and 0 differ; a currency's every unit counts).
std::string EdgeExact(const Variant& V) {
  if (V.IsNull()) return "null";
  if (V.Type() == varCurrency) return "cy " + std::to_string(V.AsCurrency().Raw());
  if (V.Type() == varDate) {
    Double D = V.AsDateTime().Val;
    UInt64 Bits;
    std::memcpy(&Bits, &D, sizeof(Bits));
    return "dt " + std::to_string(Bits);
  }
  return std::to_string(Integer(V.Type())) + " " + UTF8Encode(VarToStr(V));
}
std::string EdgeExact(const TMTValueRefKv& R) { return EdgeExact(R.ToVariant()); }

// Units and days a storage holds exactly, past what a dataset's double brings: the currency's and
// the day numbers' own edges.
const Int64 StorageUnits[] = {0, -1, INT32_MAX, INT32_MIN, Int64(INT32_MAX) + 1, Int64(INT32_MIN) - 1,
                              INT64_MAX, INT64_MIN, INT64_MAX - 1, (Int64(1) << 53) + 1};
const Double StorageDays[] = {0.0, -0.0, 2147483647.0, -2147483648.0, 2147483648.0, -2147483649.0,
                              1e-300, -1e300, 45000.5, -693593.0};

// The storage alone, written through a record's own calls (set while posted, an edit with its copy
// posted or cancelled, an edit in place, cached edits reverted and cancelled, a field added in the
// middle of an edit), against a list of exact values; read back every way, streamed, and through
// an index.
TEST(MemTableEdgeValues, TheStorageKeepsEveryEdgeValueThroughEveryWrite) {
  TMemTableDataKv Data(nullptr);
  TMTDataStructKv* S = Data.GetDataStruct();
  EdgeStruct(Data, {{L"Id", ftInteger}, {L"Amount", ftCurrency}, {L"Born", ftDateTime}, {L"Name", ftWideString, 20}});
  TRecordsListKv* L = Data.GetRecordsList();
  using TValues = std::vector<Variant>;  // Amount, Born, Name
  std::vector<std::pair<Integer, TValues>> Model;
  std::mt19937 Rng(6803);
  auto Value = [&](Integer Field) -> Variant {
    if (Rng() % 8 == 0) return Null;
    bool Edge = Rng() % 3 == 0;
    if (Field == 1) return Currency::FromRaw(Edge ? StorageUnits[Rng() % std::size(StorageUnits)] : Int64(Rng() % 100000));
    if (Field == 2) return TDateTime(Edge ? StorageDays[Rng() % std::size(StorageDays)] : Double(Rng() % 50000));
    return String(Rng() % 2 ? L"kısa" : L"biraz daha uzun bir ad");
  };
  auto Check = [&](const char* Where) {
    ASSERT_EQ(L->GetCount(), Integer(Model.size())) << Where;
    for (Integer I = 0; I < L->GetCount(); ++I) {
      TMemoryRecordKv* Rec = L->GetRec(I);
      ASSERT_EQ(Rec->GetDataValue(0, dvvValueKv).AsInteger(), Model[size_t(I)].first) << Where;
      for (Integer F = 1; F <= 3; ++F) {
        const std::string Want = EdgeExact(Model[size_t(I)].second[size_t(F - 1)]);
        ASSERT_EQ(EdgeExact(Rec->GetDataValue(F, dvvValueKv)), Want) << Where << " record " << I << " field " << F;
        ASSERT_EQ(EdgeExact(Rec->GetValueRef(F)), Want) << Where << " record " << I << " field " << F;
        ASSERT_EQ(EdgeExact(Rec->CurrentValueRef(F)), Want) << Where << " record " << I << " field " << F;
      }
    }
  };
  auto Write = [&](TMemoryRecordKv* Rec, TValues& Values, bool InPlace) {
    for (Integer F = 1; F <= 3; ++F) {
      if (Rng() % 2) continue;
      Variant V = Value(F);
      const TMTValueRefKv R = TMTValueRefKv::Of(V);
      if (InPlace && !Rec->StoresAsIs(&F, &R, 1)) continue;
      Rec->SetDataValue(F, dvvValueKv, V);
      Values[size_t(F - 1)] = V;
    }
  };
  Integer NextId = 0, Added = 0;
  for (Integer Phase = 0; Phase < 4; ++Phase) {
    SCOPED_TRACE(Phase);
    const bool Indexed = Phase >= 2, Cached = Phase == 3;
    if (Phase == 2)
      for (const wchar_t* F : {L"Amount", L"Born"}) {
        TMTIndexKv* Index = L->GetIndexes()->Add();
        Index->SetFields(F);
        Index->SetActive(true);
      }
    const auto Snapshot = Model;
    L->SetCachedUpdates(Cached);
    for (Integer Step = 0; Step < 500; ++Step) {
      SCOPED_TRACE(Step);
      Integer Op = Integer(Rng() % 100);
      if (!Cached && (Model.empty() || Op < (Phase == 0 ? 70 : 15))) {
        TMemoryRecordKv* Rec = L->NewRecord();
        TValues Values = {Value(1), Value(2), Value(3)};
        Rec->SetDataValue(0, dvvValueKv, NextId);
        for (Integer F = 1; F <= 3; ++F) Rec->SetDataValue(F, dvvValueKv, Values[size_t(F - 1)]);
        L->AddRecord(Rec);
        Model.push_back({NextId++, Values});
        continue;
      }
      size_t At = Rng() % Model.size();
      TMemoryRecordKv* Rec = L->GetRec(Integer(At));
      TValues Values = Model[At].second;
      if (!Cached && Op < 25) {
        L->DeleteRecord(Integer(At));
        Model.erase(Model.begin() + std::ptrdiff_t(At));
      } else if (!Cached && Op < 40) {
        Write(Rec, Values, false);  // posted: the indexes follow each write
        Model[At].second = Values;
      } else if (!Indexed && Op < 55) {
        Rec->EditInPlace();
        Write(Rec, Values, true);
        Rec->Post(Integer(At));
        Model[At].second = Values;
      } else if (Cached && Op < 60) {
        L->RevertRecord(Integer(At));
        auto Was = std::find_if(Snapshot.begin(), Snapshot.end(), [&](const auto& R) { return R.first == Model[At].first; });
        Model[At].second = Was->second;
      } else {
        Rec->Edit();
        Write(Rec, Values, false);
        // Now and then a field added in the middle of the edit: every set of values laid out anew.
        if (Added < 3 && Rng() % 60 == 0) S->BuildDataFieldForDef(L"Added" + IntToStr(Added++), ftInteger, 0, 0);
        if (Rng() % 4 == 0) {
          Rec->Cancel();
        } else {
          Rec->Post(Integer(At));
          Model[At].second = Values;
        }
      }
      if (Step % 50 == 0) {
        ASSERT_NO_FATAL_FAILURE(Check("run"));
      }
    }
    if (Cached) {
      L->CancelUpdates();
      Model = Snapshot;
      L->SetCachedUpdates(false);
    }
    ASSERT_NO_FATAL_FAILURE(Check("phase"));
    // Streamed: the same values, the same bytes again.
    TMemoryStream Out;
    Data.SetStoreStructInStream(true);
    Data.SetStoreRecordsInStream(true);
    Out.WriteComponent(&Data);
    TMemTableDataKv Read(nullptr);
    Out.SetPosition(0);
    Out.ReadComponent(&Read);
    TMemoryStream Again;
    Read.SetStoreStructInStream(true);
    Read.SetStoreRecordsInStream(true);
    Again.WriteComponent(&Read);
    ASSERT_EQ(Again.GetSize(), Out.GetSize());
    EXPECT_EQ(std::memcmp(Again.GetMemory(), Out.GetMemory(), size_t(Out.GetSize())), 0);
    ASSERT_EQ(Read.GetRecordsList()->GetCount(), L->GetCount());
    for (Integer I = 0; I < L->GetCount(); ++I)
      for (Integer F = 1; F <= 3; ++F)
        ASSERT_EQ(EdgeExact(Read.GetRecordsList()->GetRec(I)->GetDataValue(F, dvvValueKv)),
                  EdgeExact(Model[size_t(I)].second[size_t(F - 1)])) << "read " << I << " " << F;
    // The indexes find each value's records.
    for (Integer X = 0; X < L->GetIndexes()->GetCount(); ++X) {
      TMTIndexKv* Index = L->GetIndexes()->GetItems(X);
      const size_t F = Index->GetFields() == L"Amount" ? 0 : 1;
      ASSERT_EQ(Index->GetCount(), Integer(Model.size()));
      for (size_t K = 0; K < Model.size(); K += 2) {
        const Variant& Key = Model[K].second[F];
        if (Key.IsNull()) continue;
        TList Found;
        Index->FillMatchedRecsList(Key, &Found);
        Integer Want = Integer(std::count_if(Model.begin(), Model.end(), [&](const auto& R) {
          return !R.second[F].IsNull() && DBVarCompareValue(R.second[F], Key) == vrEqual;
        }));
        EXPECT_EQ(Found.GetCount(), Want) << UTF8Encode(Index->GetFields()) << " " << EdgeExact(Key);
      }
    }
  }
  EXPECT_GT(Added, 0);
}

}  // namespace

namespace {

// A unique index on a currency whose values take side values and 8-byte slots: an append or an
// edit it refuses leaves the rows as they were and no record's pieces behind.
TEST(MemTableEdgeValues, RefusedPostsOfEdgeValuesLeaveNothingBehind) {
  const Int64 BlocksBefore = MemTablePoolBlocksInUseKv();
  {
    TMemTableKv T(nullptr);
    EdgeDefs(&T);
    T.GetIndexDefs()->Add(L"ByAmount", L"AMOUNT", {ixUnique});
    T.CreateDataSet();
    TEdgeTable E(&T);
    std::vector<TEdgeRow> Model;
    std::mt19937 Rng(6804);
    Integer Refused = 0;
    for (Integer Step = 0; Step < 400; ++Step) {
      SCOPED_TRACE(Step);
      // Few amounts, most past 32 bits: many a post meets one already there.
      TEdgeRow R;
      R.Id = Step;
      R.NameNull = false;
      R.Name = EdgeNames[Rng() % std::size(EdgeNames)];
      R.AmountNull = false;
      R.Units = (Int64(Rng() % 60) - 30) << 32 | Int64(Rng() % 3);
      R.BornNull = false;
      R.Born = EdgeDays[Rng() % std::size(EdgeDays)];
      const bool Edit = !Model.empty() && Rng() % 2;
      size_t At = Edit ? Rng() % Model.size() : Model.size();
      if (Edit) {
        T.SetRecNo(Integer(At) + 1);
        T.Edit();
        R.Id = Model[At].Id;
      } else {
        T.Append();
        E.F(L"ID")->SetAsInteger(R.Id);
      }
      EdgeWrite(E, R);
      R = E.Row();
      try {
        T.Post();
      } catch (const EDatabaseError&) {
        ++Refused;
        T.Cancel();
        ASSERT_TRUE(EdgeSameRows(E.Rows(), Model)) << "refused";
        continue;
      }
      if (Edit) Model[At] = R;
      else Model.push_back(R);
      ASSERT_TRUE(EdgeSameRows(E.Rows(), Model));
    }
    EXPECT_GT(Refused, 20);
    while (T.GetRecordCount() > 0) {
      T.First();
      T.Delete();
    }
  }
  EXPECT_EQ(MemTablePoolBlocksInUseKv(), BlocksBefore);
}

}  // namespace

namespace {

// Records longer than the file's read window holds ahead (texts of hundreds of kilobytes) among side
// values: a file reads as the same bytes from memory do, values past the window included.
TEST(MemTableEdgeValues, AFileOfLongRecordsReadsAsMemoryDoes) {
  TMemTableKv T(nullptr);
  T.GetFieldDefs()->Add(L"AMOUNT", ftCurrency);
  T.GetFieldDefs()->Add(L"TEXT", ftWideString, 1000);
  T.GetFieldDefs()->Add(L"BORN", ftDateTime);
  T.CreateDataSet();
  // Written to the storage straight: the dataset's field would cut the texts to its size.
  TRecordsListKv* L = T.GetMemTableData()->GetRecordsList();
  for (Integer I = 0; I < 40; ++I) {
    const size_t Chars = I % 3 == 0 ? 70000 + size_t(I) * 4099 : size_t(I);
    TMemoryRecordKv* Rec = L->NewRecord();
    Rec->SetDataValue(0, dvvValueKv, Variant(Currency::FromRaw((Int64(I) << 34) + I)));
    Rec->SetDataValue(1, dvvValueKv, String(Chars, Char(L'a' + I % 26)));
    Rec->SetDataValue(2, dvvValueKv, Variant(TDateTime(45000.25 + I)));
    L->AddRecord(Rec);
  }
  const TBytes Saved = EdgeSaved(&T);
  ASSERT_GT(Saved.size(), size_t(2) << 20);
  const String File = GetEnvironmentVariable(L"TEMP") + L"\\mtev-long-" + IntToStr(Integer(GetCurrentProcessId())) + L".dat";
  {
    TMemoryStream S;
    S.Write(Saved.data(), Integer(Saved.size()));
    S.SaveToFile(File);
  }
  TMemTableKv FromFile(nullptr), FromMemory(nullptr);
  FromFile.LoadFromFile(File);
  TMemoryStream M;
  M.Write(Saved.data(), Integer(Saved.size()));
  M.SetPosition(0);
  FromMemory.LoadFromStream(&M);
  EXPECT_EQ(EdgeDump(&FromFile), EdgeDump(&T));
  EXPECT_EQ(EdgeDump(&FromMemory), EdgeDump(&T));
  EXPECT_TRUE(EdgeSaved(&FromFile) == Saved);
  DeleteFile(File);
}

}  // namespace

namespace {

// The tree view of a storage as "id/level" depth-first, by the records' whole-number ID.
std::vector<String> EdgeTreeShape(TRecordsViewKv& V) {
  std::vector<String> R;
  for (Integer I = 0; I < V.SortedListItemCount(); ++I) {
    TMemRecViewKv* N = V.SortedListItem(I);
    R.push_back(IntToStr(N->GetRec()->GetDataValue(0, dvvValueKv).AsInteger()) + L"/" + IntToStr(N->GetNodeLevel()));
  }
  return R;
}

void EdgeTreeView(TRecordsViewKv& V, TMemTableDataKv* D, const wchar_t* Key, const wchar_t* Parent) {
  V.GetMemoryTreeList()->SetFullBuildCheck(true);
  V.GetMemoryTreeList()->SetDefaultNodeExpanded(true);
  V.SetTreeViewKeyFieldName(Key);
  V.SetTreeViewRefParentFieldName(Parent);
  V.SetMemTableData(D);
  V.SetViewAsTreeList(true);
}

// A record tree keyed by currencies past 32 bits among ones that fit (side values, 8-byte slots)
// has the shape of the same tree keyed by whole numbers, kept through adds, parents changed and
// deletes, and built fresh.
TEST(MemTableEdgeValues, ATreeKeyedByEdgeCurrenciesIsTheTreeOfTheirNumbers) {
  TMemTableDataKv Data(nullptr);
  EdgeStruct(Data, {{L"ID", ftInteger}, {L"PARENT", ftInteger}, {L"K", ftCurrency}, {L"P", ftCurrency}});
  TRecordsListKv* L = Data.GetRecordsList();
  auto KeyOf = [](Integer Id) { return Variant(Currency::FromRaw(Id % 2 ? (Int64(Id) << 33) + 7 : Int64(Id) * 10000)); };
  TRecordsViewKv ByNumber(nullptr), ByCurrency(nullptr);
  EdgeTreeView(ByNumber, &Data, L"ID", L"PARENT");
  EdgeTreeView(ByCurrency, &Data, L"K", L"P");
  std::mt19937 Rng(6805);
  Integer NextId = 1;
  auto AnyParent = [&] {
    Integer N = L->GetCount();
    if (N == 0 || Rng() % 6 == 0) return Variant(Null);
    return L->GetRec(Integer(Rng() % N))->GetDataValue(0, dvvValueKv);
  };
  for (Integer Step = 0; Step < 1200; ++Step) {
    SCOPED_TRACE(Step);
    Integer N = L->GetCount(), What = N < 10 ? 0 : Integer(Rng() % 6);
    Variant Parent = AnyParent();
    Variant ParentKey = Parent.IsNull() ? Variant(Null) : KeyOf(Parent.AsInteger());
    try {
      if (What <= 2) {
        TMemoryRecordKv* Rec = L->NewRecord();
        Rec->SetDataValue(0, dvvValueKv, NextId);
        Rec->SetDataValue(1, dvvValueKv, Parent);
        Rec->SetDataValue(2, dvvValueKv, KeyOf(NextId));
        Rec->SetDataValue(3, dvvValueKv, ParentKey);
        ++NextId;
        try {
          L->AddRecord(Rec);
        } catch (...) {
          delete Rec;
          throw;
        }
      } else if (What <= 4) {
        Integer At = Integer(Rng() % N);
        L->SetValue(At, 1, Parent);
        L->SetValue(At, 3, ParentKey);
      } else {
        L->DeleteRecord(Integer(Rng() % N));
      }
    } catch (const Exception& E) {
      ASSERT_EQ(E.Message(), String(L"Reference-loop found"));
    }
    ASSERT_EQ(EdgeTreeShape(ByCurrency), EdgeTreeShape(ByNumber));
    if (Step % 300 == 299) {
      TRecordsViewKv Fresh(nullptr);
      EdgeTreeView(Fresh, &Data, L"K", L"P");
      ASSERT_EQ(EdgeTreeShape(Fresh), EdgeTreeShape(ByNumber));
    }
  }
}

}  // namespace

namespace {

// A structure change lays every record out anew: values that do not fit 4 bytes switch their field
// to 8 there as on any write, so only the first few records keep them beside them, and every value
// stays.
TEST(MemTableEdgeValues, AStructureChangeKeepsFewSideValues) {
  TMemTableDataKv Data(nullptr);
  TMTDataStructKv* S = Data.GetDataStruct();
  EdgeStruct(Data, {{L"Amount", ftCurrency}, {L"Born", ftDateTime}});
  TRecordsListKv* L = Data.GetRecordsList();
  const Integer N = 300;
  auto Units = [](Integer I) { return (Int64(I) << 33) + I; };
  auto Day = [](Integer I) { return 40000.5 + I; };
  for (Integer I = 0; I < N; ++I) {
    TMemoryRecordKv* Rec = L->NewRecord();
    Rec->SetDataValue(0, dvvValueKv, Variant(Currency::FromRaw(Units(I))));
    Rec->SetDataValue(1, dvvValueKv, Variant(TDateTime(Day(I))));
    L->AddRecord(Rec);
  }
  auto Beside = [&] {
    Integer Count = 0;
    for (Integer I = 0; I < L->GetCount(); ++I) {
      TPackedValuesKv V(nullptr, nullptr);
      Count += !L->GetRec(I)->PlainValues(V);
    }
    return Count;
  };
  // At most the first 16 misses of each field.
  EXPECT_LE(Beside(), 32);
  for (Integer Round = 0; Round < 2; ++Round) {
    S->BuildDataFieldForDef(L"Added" + IntToStr(Round), ftInteger, 0, 0);
    ASSERT_EQ(L->GetRec(0)->GetDataValue(0, dvvValueKv).AsCurrency().Raw(), Units(0));  // laid out anew
    EXPECT_LE(Beside(), 32) << Round;
    for (Integer I = 0; I < N; ++I) {
      ASSERT_EQ(L->GetRec(I)->GetDataValue(0, dvvValueKv).AsCurrency().Raw(), Units(I)) << I;
      ASSERT_EQ(L->GetRec(I)->GetDataValue(1, dvvValueKv).AsDateTime().Val, Day(I)) << I;
    }
  }
}

}  // namespace
