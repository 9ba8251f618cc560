// The table's range aggregates over number and date fields, read in place: the same totals, types
// and extremes as summing the records' variants, across the kinds a field stores; and its aggregate
// fields, computed whatever the order of switching them on, opening, closing and loading.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "framework/DB.h"
#include "framework/SysUtils.h"
#include "framework/Classes.h"
#include "kvlib/foundation/TextCaseKv.h"
#include "kvlib/memtable/MemTableDataKv.h"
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

// ---- Aggregate fields ------------------------------------------------------------------------------------

// A table of ID with the aggregate fields MIN(ID) and SUM(ID).
struct TAggFieldsTable {
  TMemTableKv T{nullptr};
  TAggregateField* Min = nullptr;
  TAggregateField* Sum = nullptr;
  TAggFieldsTable() { T.GetFieldDefs()->Add(L"ID", ftInteger); }
  void AddFields() {
    Min = Add(L"LOWEST", L"MIN(ID)");
    Sum = Add(L"TOTAL", L"SUM(ID)");
  }
  TAggregateField* Add(const String& Name, const String& Expression) {
    auto* F = new TAggregateField(&T);
    F->SetFieldName(Name);
    F->SetExpression(Expression);
    F->SetActive(true);
    F->SetDataSet(&T);
    return F;
  }
  void Append(Integer From, Integer To) {
    for (Integer Id = From; Id <= To; ++Id) T.AppendRecord({Id});
  }
};

TEST(MemTableAggregates, AggregateFieldsComputeWhateverTheOrderOfSwitchingOnOpeningAndLoading) {
  struct TCase {
    const char* Name;
    std::function<void(TAggFieldsTable&)> Steps;  // leaves IDs 1 to 4 in the open table
  };
  const TCase Cases[] = {
      {"switched on, then made",
       [](TAggFieldsTable& A) {
         A.AddFields();
         A.T.SetAggregatesActive(true);
         A.T.CreateDataSet();
         A.Append(1, 4);
       }},
      {"made, then switched on",
       [](TAggFieldsTable& A) {
         A.AddFields();
         A.T.CreateDataSet();
         A.Append(1, 4);
         A.T.SetAggregatesActive(true);
       }},
      {"switched on between appends",
       [](TAggFieldsTable& A) {
         A.AddFields();
         A.T.CreateDataSet();
         A.Append(1, 2);
         A.T.SetAggregatesActive(true);
         A.Append(3, 4);
       }},
      {"switched on before the fields are added",
       [](TAggFieldsTable& A) {
         A.T.SetAggregatesActive(true);
         A.AddFields();
         A.T.CreateDataSet();
         A.Append(1, 4);
       }},
      {"made again after it answered",
       [](TAggFieldsTable& A) {
         A.AddFields();
         A.T.SetAggregatesActive(true);
         A.T.CreateDataSet();
         A.Append(5, 9);
         A.T.Close();
         A.T.CreateDataSet();
         A.Append(1, 4);
       }},
      {"closed and opened again over its records",
       [](TAggFieldsTable& A) {
         A.AddFields();
         A.T.SetAggregatesActive(true);
         A.T.CreateDataSet();
         A.Append(1, 4);
         A.T.Close();
         A.T.Open();
       }},
      {"fields added while closed",
       [](TAggFieldsTable& A) {
         A.T.CreateDataSet();
         A.Append(1, 4);
         A.T.Close();
         A.T.SetAggregatesActive(true);
         A.AddFields();
         A.T.Open();
       }},
      {"switched off and on again",
       [](TAggFieldsTable& A) {
         A.AddFields();
         A.T.SetAggregatesActive(true);
         A.T.CreateDataSet();
         A.Append(1, 4);
         A.T.SetAggregatesActive(false);
         A.T.SetAggregatesActive(true);
       }},
      {"loaded from a stream",
       [](TAggFieldsTable& A) {
         TAggFieldsTable Source;
         Source.T.CreateDataSet();
         Source.Append(1, 4);
         TMemoryStream Stream;
         Source.T.SaveToStream(&Stream);
         Stream.SetPosition(0);
         A.AddFields();
         A.T.SetAggregatesActive(true);
         A.T.LoadFromStream(&Stream);
         if (!A.T.GetActive()) A.T.Open();
       }},
      {"loaded from another table",
       [](TAggFieldsTable& A) {
         TAggFieldsTable Source;
         Source.T.CreateDataSet();
         Source.Append(1, 4);
         A.AddFields();
         A.T.SetAggregatesActive(true);
         A.T.CreateDataSet();
         A.T.LoadFromDataSet(&Source.T, -1, lmCopy, false);
       }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TAggFieldsTable A;
    C.Steps(A);
    ASSERT_TRUE(A.T.GetActive());
    ASSERT_EQ(A.T.GetRecordCount(), 4);
    EXPECT_EQ(VarToStr(A.Min->GetValue()), L"1");
    EXPECT_EQ(VarToStr(A.Sum->GetValue()), L"10");
    // And they follow the next change.
    A.T.First();
    A.T.Delete();
    EXPECT_EQ(VarToStr(A.Min->GetValue()), L"2");
    EXPECT_EQ(VarToStr(A.Sum->GetValue()), L"9");
  }
}

// ---- Texts ------------------------------------------------------------------------------------------------

bool TurkishUser() { return SysLocale.PriLangID == 0x1F; }

// MIN and MAX of texts on every road (an aggregate field, an expression, the range aggregates a
// grid asks for, the view's own) are the texts a sort by the field shows first and last, with case
// and without: the user's collation, under a Turkish user the Turkish alphabet (ıb, Iuğ, ia, io),
// not the variants' order (Wine's, which takes I and ı for variants of i, or the units'). Without
// case MIN is the first of its equals in the table's order, as the sort shows it; MAX one of its.
TEST(MemTableAggregates, MinAndMaxOfTextsAreWhatASortShowsFirstAndLast) {
  const std::vector<const wchar_t*> Sets[] = {
      {L"io", L"Iu\u011F", L"\u0131b", L"ia"},
      {L"stra\u00DFe", L"Strasse", L"STRASSE", L"strasse", L"Stra\u00DFe", L"Strand"},
      {L"co\u00ADop", L"coop", L"Coop", L"\u00E7ay", L"cz", L"\u00C7a", L"C"},
      {L"\u00E9lan", L"elan", L"Elan", L"zebra", L"Zebra", L"\u00C4pfel", L"apfel", L"Apfel"},
      {L"ab", L"AB", L"aB", L"b", L"B", L"\u0130sa", L"isa", L"Isa", L"\u0131sa"},
  };
  for (const auto& Texts : Sets)
    for (const bool CaseIns : {false, true}) {
      SCOPED_TRACE(UTF8Encode(String(Texts[0]) + (CaseIns ? L", without case" : L", with case")));
      TMemTableKv T(nullptr);
      T.GetFieldDefs()->Add(L"S", ftWideString, 12);
      for (TFieldDef* D : T.GetFieldDefList()) D->CreateField(&T);
      auto Aggregate = [&T](const wchar_t* Name, const wchar_t* Expression) {
        auto* F = new TAggregateField(&T);
        F->SetFieldName(Name);
        F->SetExpression(Expression);
        F->SetActive(true);
        F->SetDataSet(&T);
        return F;
      };
      TAggregateField* Lo = Aggregate(L"LO", L"MIN(S)");
      TAggregateField* Hi = Aggregate(L"HI", L"MAX(S)");
      T.SetAggregatesActive(true);
      T.CreateDataSet();
      if (CaseIns) T.SetOptions(TMemTableOptionsKv{mtoTextFieldsCaseInsensitive});
      T.AppendRecord({Variant(Null)});
      for (const wchar_t* S : Texts) T.AppendRecord({S});
      // The sort's first and last texts (Null sorts first and takes no part).
      T.SetSortOrder(L"S");
      T.Last();
      const String Last = T.FieldByName(L"S")->GetAsString();
      T.First();
      while (T.FieldByName(L"S")->IsNull()) T.Next();
      const String First = T.FieldByName(L"S")->GetAsString();
      if (TurkishUser() && Texts[0] == Sets[0][0]) {
        EXPECT_EQ(First, L"\u0131b");
        EXPECT_EQ(Last, L"io");
      }
      // The aggregates in the table's own order, so that no road rides on the sort.
      T.SetSortOrder(L"");
      TDataSetExprParserKv Expr(&T, dsptAggregateKv);
      auto Calc = [&](const wchar_t* Text) {
        Expr.ParseExpression(Text);
        return Expr.CalcAggregateValue(T.GetRecordsView());
      };
      TAggrResultArr Range;
      T.GetAggregatedValuesForRange(TBookmark(), TBookmark(), L"S", Range, {agfMin, agfMax});
      const std::pair<const char*, Variant> Mins[] = {{"aggregate field", Lo->GetValue()},
                                                       {"expression", Calc(L"MIN(S)")},
                                                       {"range", Range[agfMin]},
                                                       {"view", T.GetRecordsView()->CalcAggrFieldFunc(L"S", L"MIN")}};
      const std::pair<const char*, Variant> Maxes[] = {{"aggregate field", Hi->GetValue()},
                                                        {"expression", Calc(L"MAX(S)")},
                                                        {"range", Range[agfMax]},
                                                        {"view", T.GetRecordsView()->CalcAggrFieldFunc(L"S", L"MAX")}};
      for (const auto& [Road, V] : Mins) EXPECT_EQ(VarToStr(V), First) << Road;
      for (const auto& [Road, V] : Maxes) {
        if (CaseIns) EXPECT_EQ(TextCompareNoCaseKv(VarToStr(V), Last), 0) << Road << ": " << UTF8Encode(VarToStr(V));
        else EXPECT_EQ(VarToStr(V), Last) << Road;
      }
    }
}

}  // namespace
