// The table's range aggregates over number and date fields, read in place: the same totals, types
// and extremes as summing the records' variants, across the kinds a field stores.

#include <gtest/gtest.h>

#include <vector>

#include "framework/DB.h"
#include "framework/SysUtils.h"
#include "kvlib/memtable/MemTableKv.h"

namespace {

struct TAggregateCase {
  const char* Name;
  TFieldType Type;
  std::vector<Variant> Values;
};

// What a walk over the values' variants gives, in the table's order.
TAggrResultArr VariantWalk(const std::vector<Variant>& Values, bool IsDate) {
  TAggrResultArr R = {Variant(Null), Variant(0), Variant(Null), Variant(Null), Variant(Null)};
  Integer Count = 0;
  Variant Sum = Null, Min = Null, Max = Null;
  for (const Variant& V : Values) {
    if (V.IsNull()) continue;
    ++Count;
    if (!IsDate) Sum = Sum.IsNull() ? V : Variant(Sum + V);
    if (Min.IsNull() || DBVarCompareValue(Min, V) == vrGreaterThan) Min = V;
    if (Max.IsNull() || DBVarCompareValue(Max, V) == vrLessThan) Max = V;
  }
  R[agfSumKv] = Sum;
  R[agfCountKv] = Count;
  R[agfMin] = Min;
  R[agfMax] = Max;
  if (!Sum.IsNull() && Count > 0) R[agfAvg] = Sum.AsDouble() / Count;
  return R;
}

TEST(MemTableAggregates, NumbersAndDatesReadInPlaceGiveTheVariantWalksTotals) {
  const TAggregateCase Cases[] = {
      {"integers with Nulls", ftInteger, {Variant(5), Variant(Null), Variant(-7), Variant(12), Variant(12)}},
      {"an integer sum leaving 32 bits", ftInteger, {Variant(2000000000), Variant(2000000000), Variant(-5)}},
      {"large integers", ftLargeint, {Variant(Int64(1) << 40), Variant(Int64(-3)), Variant(Null)}},
      {"currency", ftCurrency, {Variant(Currency::FromRaw(12345)), Variant(Currency::FromRaw(-99999)), Variant(Null)}},
      {"floats", ftFloat, {Variant(0.1), Variant(0.2), Variant(-1e300), Variant(1e300), Variant(0.3)}},
      {"dates", ftDateTime, {Variant(TDateTime(45000.5)), Variant(Null), Variant(TDateTime(44000.25))}},
      {"only Nulls", ftInteger, {Variant(Null), Variant(Null)}},
      {"one value", ftSmallint, {Variant(Null), Variant(7)}},
  };
  for (const TAggregateCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TMemTableKv T(nullptr);
    T.GetFieldDefs()->Add(L"V", C.Type);
    T.CreateDataSet();
    for (const Variant& V : C.Values) T.AppendRecord({V});
    // The values as the table stores them, in its order.
    std::vector<Variant> Stored;
    TRecordsViewKv* View = T.GetRecordsView();
    for (Integer I = 0; I < View->ViewItemsCount(); ++I) Stored.push_back(View->Rec(I)->GetDataValue(0, dvvValueKv));
    TAggrResultArr Expected = VariantWalk(Stored, C.Type == ftDateTime);
    TAggrResultArr Got;
    T.GetAggregatedValuesForRange(TBookmark(), TBookmark(), L"V", Got,
                                  TAggrFunctionsKv{agfSumKv, agfCountKv, agfAvg, agfMin, agfMax});
    for (Integer F = 0; F < 5; ++F) {
      SCOPED_TRACE(F);
      EXPECT_EQ(Got[F].Type(), Expected[F].Type());
      EXPECT_EQ(VarToStr(Got[F]), VarToStr(Expected[F]));
    }
  }
}

}  // namespace
