// The in-memory table's filter and aggregate expressions: LIKE, the functions and operators over
// stored records, nested calls with their own arguments, aggregates over a view, the errors of
// hand-made byte code, and hostile filter texts and byte code.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/Math.h"
#include "framework/SysUtils.h"
#include "kvlib/foundation/TextCaseKv.h"
#include "kvlib/memtable/MemTableDataKv.h"
#include "tests/framework/FuzzHarness.h"
#include "tests/framework/db/ArrayDataSet.h"

namespace {

struct TExprField {
  const wchar_t* Name;
  TFieldType DataType;
  Integer Size;
};

const TExprField ExprFields[] = {{L"ID", ftInteger, 0},   {L"NAME", ftWideString, 30}, {L"QTY", ftInteger, 0},
                                 {L"PRICE", ftFloat, 0},  {L"D", ftDateTime, 0},        {L"CITY", ftWideString, 30},
                                 {L"CODE", ftWideString, 20}, {L"CODE2", ftWideString, 20}, {L"FLAG", ftBoolean, 0}};
constexpr Integer ExprFieldCount = Integer(std::size(ExprFields));

// A dataset whose fields the parser resolves, and a storage of the same fields in the same order.
class ExprEvaluatorFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    DS = new TArrayDataSet(nullptr);
    for (const TExprField& F : ExprFields) DS->GetFieldDefs()->Add(F.Name, F.DataType, F.Size);
    for (TFieldDef* D : DS->GetFieldDefList()) D->CreateField(DS);
    DS->Open();
    Data = new TMemTableDataKv(nullptr);
    for (const TExprField& F : ExprFields) Data->GetDataStruct()->BuildDataFieldForDef(F.Name, F.DataType, F.Size, 0);
    View = new TRecordsViewKv(DS);
    View->SetMemTableData(Data);
  }
  void TearDown() override {
    delete View;
    delete Data;
    delete DS;
  }
  TMemoryRecordKv* Add(std::initializer_list<Variant> Values) {
    TRecordsListKv* L = Data->GetRecordsList();
    TMemoryRecordKv* Rec = L->NewRecord();
    Integer I = 0;
    for (const Variant& V : Values) Rec->SetDataValue(I++, dvvValueKv, V);
    for (; I < ExprFieldCount; ++I) Rec->SetDataValue(I, dvvValueKv, Null);
    L->AddRecord(Rec);
    return Rec;
  }
  // The record of the usual cases.
  TMemoryRecordKv* Kalem() {
    TDateTime D(EncodeDate(2021, 3, 4).Val + EncodeTime(5, 6, 7, 500).Val);
    return Add({Variant(1), Variant(L"Kalem"), Variant(5), Variant(2.5), Variant(D), Variant(L"Şişli"),
                Variant(L"xxabxx"), Variant(L" b "), Null});
  }
  Variant Eval(const String& Text, TMemoryRecordKv* Rec) {
    TDataSetExprParserKv P(DS, dsptFilterKv);
    P.ParseExpression(Text);
    return P.Evaluate(Rec);
  }
  String ErrorOf(const std::function<void()>& F) {
    try {
      F();
    } catch (const Exception& E) {
      return E.Message();
    }
    return L"(no error)";
  }
  TArrayDataSet* DS = nullptr;
  TMemTableDataKv* Data = nullptr;
  TRecordsViewKv* View = nullptr;
};

// FilterRecords over every record of the list answers as IsCurRecordInFilter of each, and leaves a
// record refused before (the first) refused.
void ExpectPassAsEachRecord(TDataSetExprParserKv& P, TRecordsListKv* L, const String& Text) {
  std::vector<TMemoryRecordKv*> Recs;
  for (Integer I = 0; I < L->GetCount(); ++I) Recs.push_back(L->GetRec(I));
  std::unique_ptr<bool[]> Pass(new bool[Recs.size()]);
  for (size_t I = 0; I < Recs.size(); ++I) Pass[I] = I > 0;
  P.FilterRecords(Recs.data(), Integer(Recs.size()), Pass.get());
  EXPECT_FALSE(Pass[0]) << Text;
  for (size_t I = 1; I < Recs.size(); ++I) EXPECT_EQ(Pass[I], P.IsCurRecordInFilter(Recs[I])) << Text << ", record " << I;
}

TEST(ExprEvaluatorLike, Cases) {
  const struct {
    const wchar_t* Text;
    const wchar_t* Pattern;
    bool IgnoreCase;
    bool Match;
  } Cases[] = {
      {L"Ankara", L"An%", false, true},      {L"Ankara", L"%kar_", false, true},   {L"Ankara", L"A_k%a", false, true},
      {L"ab", L"ab_", false, true},          {L"abc", L"ab", false, false},        {L"", L"%", false, true},
      {L"", L"_", false, false},             {L"abc", L"ab%bc", false, true},      {L"xxxxabcdzz", L"xxxx%cd%ab%", false, false},
      {L"ankara", L"AN%", false, false},     {L"ankara", L"AN%", true, true},      {L"abc", L"a_%", false, true},
      {L"abc", L"abc", false, true},         {L"ab", L"abcd%", false, false},      {L"abcd", L"%", false, true},
      {L"abc", L"%d", false, false},         {L"abc", L"x%", false, false},        {L"ab", L"%abc", false, false},
      {L"İstanbul", L"İst%", false, true},   {L"a%b", L"a%b", false, true},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(IsLikeMatch(C.Text, C.Pattern, C.IgnoreCase), C.Match) << C.Text << L" LIKE " << C.Pattern;
}

// Without case a literal text matches the runs the user's comparison without case takes for it (a
// soft hyphen passed over, a letter with combining accents one character, ß and ss where the user's
// comparison takes them for equal), and _ is one character: a letter with its accents, a pair of
// surrogates, ß; LIKE's own walk stays (a trailing _ may match nothing, the tail ends the text).
TEST(ExprEvaluatorLike, WithoutCaseARunMatchesWhatTheUsersComparisonTakesForIt) {
  const bool Sharp = TextSameNoCaseKv(L"\u00DF", L"ss");
  const struct {
    const wchar_t* Text;
    const wchar_t* Pattern;
    bool Match;
  } Cases[] = {
      {L"co\u00ADop", L"coop", true},
      {L"co\u00ADop", L"CO%", true},
      {L"Co\u00ADop Market", L"%coop%", true},
      {L"co\u00ADop", L"c__p", true},
      {L"e\u0301lan", L"_LAN", true},
      {L"e\u0301lan", L"__lan", false},
      {L"Stra\u00DFe", L"STRA_E", true},
      {L"Strasse", L"stra_e", false},
      {L"Stra\u00DFe", L"%STRASSE", Sharp},
      {L"STRASSE", L"%stra\u00DFe%", Sharp},
      {L"Hauptstra\u00DFe 5", L"%strasse%5", Sharp},
      {L"Stra\u00DFe", L"stras%", false},
      {L"i\u0307sa", L"\u0130SA", TextSameNoCaseKv(L"i\u0307sa", L"\u0130SA")},
      {L"\U00010428x", L"_X", true},
      {L"ab", L"AB_", true},
      {L"abc", L"AB%BC", true},
      {L"xxxxabcdzz", L"XXXX%CD%AB%", false},
      {L"ab", L"%AB%B", false},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(IsLikeMatch(C.Text, C.Pattern, true), C.Match) << C.Text << L" LIKE " << C.Pattern;
}

TEST_F(ExprEvaluatorFixture, FunctionsAndOperatorsOverARecord) {
  TMemoryRecordKv* K = Kalem();
  TMemoryRecordKv* Nulls = Add({Variant(2), Variant(L"   ")});
  const struct {
    const wchar_t* Text;
    bool OnNulls;
    const wchar_t* Expected;  // the value's text, or "(null)"
  } Cases[] = {
      {L"SUBSTRING(NAME, 2)", false, L"alem"},
      {L"SUBSTRING(NAME, 2, 2)", false, L"al"},
      {L"SUBSTRING(NAME, 9)", false, L""},
      {L"SUBSTRING(CODE, 1, 2)", true, L"(null)"},
      {L"TRIM(CODE, 'x')", false, L"ab"},
      {L"TRIMLEFT(CODE, 'x')", false, L"abxx"},
      {L"TRIMRIGHT(CODE, 'x')", false, L"xxab"},
      {L"TRIM(CODE, 'xx')", false, L"xxabxx"},
      {L"TRIMRIGHT(NAME)", true, L""},
      {L"UPPER(NAME)", false, L"KALEM"},
      {L"LOWER(CITY)", false, L"şişli"},
      {L"'A' + QTY", false, L"A5"},
      {L"QTY + PRICE", true, L"(null)"},
      {L"QTY * 2 - 1", false, L"9"},
      {L"QTY / 2 * 4", false, L"10"},
      {L"YEAR(D)", false, L"2021"},
      {L"MONTH(D) + DAY(D)", false, L"7"},
      {L"HOUR(D) * 100 + MINUTE(D)", false, L"506"},
      {L"SECOND(D)", false, L"7"},
      {L"YEAR(D)", true, L"(null)"},
      {L"SUBSTRING(NAME, 1, MONTH(D))", false, L"Kal"},
      {L"SUBSTRING(NAME, DAY(D) - 2, YEAR(D) - 2019)", false, L"al"},
  };
  for (const auto& C : Cases) {
    Variant V;
    ASSERT_NO_THROW(V = Eval(C.Text, C.OnNulls ? Nulls : K)) << C.Text;
    EXPECT_EQ(V.IsNull() ? String(L"(null)") : VarToStr(V), C.Expected) << C.Text;
  }
}

// Each case: the filter, then whether it accepts the record Kalem.
TEST_F(ExprEvaluatorFixture, FiltersOverARecord) {
  TMemoryRecordKv* K = Kalem();
  const struct {
    const wchar_t* Text;
    bool Accepted;
  } Cases[] = {
      {L"NAME = 'Kalem'", true},
      {L"NAME = 'KALEM'", false},
      {L"CITY = 'Şişli'", true},
      {L"CITY IN ('İstanbul', 'Şişli')", true},
      {L"CITY = 'Sisli'", false},
      {L"QTY + PRICE IS NULL", false},
      {L"D = '2021-03-04 05:06:07'", true},   // equality drops the milliseconds
      {L"D <> '2021-03-04 05:06:07'", true},  // the other comparisons keep them
      {L"D > '2021-03-04 05:06:07'", true},
      {L"'a' IN ('a', TRIM(CODE2))", true},
      {L"'b' IN ('a', TRIM(CODE2))", true},
      {L"TRIM(CODE2) IN ('a', TRIM(CODE2), UPPER(NAME))", true},
      {L"'a' IN (TRIM(CODE2), 'a')", true},
      {L"'x' IN ('a', TRIM(CODE2))", false},
      {L"NAME LIKE 'Ka%' and QTY > 4", true},
      {L"NOT (QTY > 4) or PRICE < 1", false},
      {L"FLAG", false},  // a Null field as the whole filter is no truth value
      {L"not FLAG", false},
      {L"CODE IS NULL", false},
      {L"CODE IS NOT NULL", true},
  };
  for (const auto& C : Cases) {
    TDataSetExprParserKv P(DS, dsptFilterKv);
    P.ParseExpression(C.Text);
    bool In = false;
    ASSERT_NO_THROW(In = P.IsCurRecordInFilter(K)) << C.Text;
    EXPECT_EQ(In, C.Accepted) << C.Text;
  }
  DS->SetFilterOptions({foCaseInsensitive});
  TDataSetExprParserKv P(DS, dsptFilterKv);
  P.ParseExpression(L"NAME = 'KALEM'");
  EXPECT_TRUE(P.IsCurRecordInFilter(K));
}

// The typed plan a filter of stored numbers and dates runs accepts what the interpreter accepts,
// record for record: integers, a 64-bit integer past a double's precision, currency, floating
// (NaN too), dates and date-times, Nulls, constants of another kind than the field, and the
// filters the plan leaves to the interpreter (date equality, texts, two fields, arithmetic) or
// hands back at run time (a truth-value field against a number).
TEST(ExprEvaluatorTypedPlan, AcceptsWhatTheInterpreterAccepts) {
  const TExprField Fields[] = {{L"ID", ftInteger, 0},  {L"BIG", ftLargeint, 0}, {L"AMT", ftCurrency, 0},
                               {L"PRICE", ftFloat, 0}, {L"DAY", ftDate, 0},      {L"AT", ftDateTime, 0},
                               {L"NAME", ftWideString, 10}, {L"FLAG", ftBoolean, 0}, {L"SMALL", ftSmallint, 0},
                               {L"FMT", ftFMTBcd, 0}, {L"SGL", ftSingle, 0}};
  TArrayDataSet DS(nullptr);
  for (const TExprField& F : Fields) DS.GetFieldDefs()->Add(F.Name, F.DataType, F.Size);
  for (TFieldDef* D : DS.GetFieldDefList()) D->CreateField(&DS);
  DS.Open();
  TMemTableDataKv Data(nullptr);
  for (const TExprField& F : Fields) Data.GetDataStruct()->BuildDataFieldForDef(F.Name, F.DataType, F.Size, 0);
  auto Day = [](Word Y, Word M, Word D) { return Variant(TDateTime(EncodeDate(Y, M, D).Val)); };
  auto At = [](Word Y, Word M, Word D, Word H, Word Mi, Word S, Word MS) {
    return Variant(TDateTime(EncodeDate(Y, M, D).Val + EncodeTime(H, Mi, S, MS).Val));
  };
  const Variant N = Null;
  const std::vector<std::vector<Variant>> Rows = {
      {Variant(1), Variant(Int64(5)), Variant(Currency(500)), Variant(500.0), Day(2020, 1, 1), At(2020, 1, 1, 0, 0, 0, 0),
       Variant(L"a"), Variant(true), Variant(SmallInt(3)), Variant(Currency(500)), Variant(0.5)},
      {N, N, N, N, N, N, N, N, N, N, N},
      {Variant(-7), Variant(Int64(9007199254740993)), Variant(Currency::FromRaw(5000001)), Variant(499.9999999),
       Day(2019, 12, 31), At(2020, 1, 1, 0, 0, 0, 500), Variant(L"b"), Variant(false), Variant(SmallInt(-1)),
       Variant(Currency::FromRaw(5000001)), Variant(0.25)},
      {Variant(0), Variant(-(Int64(1) << 62)), Variant(Currency::FromRaw(-1)), Variant(-0.0), Day(2020, 1, 2),
       At(2019, 12, 31, 23, 59, 59, 999), Variant(L""), N, Variant(SmallInt(0)), N, Variant(-1.5)},
      {Variant(2147483647), Variant(Int64(9007199254740992)), Variant(Currency::FromRaw(INT64_MAX)), Variant(1e300),
       Day(2024, 2, 29), At(2024, 2, 29, 12, 0, 0, 0), Variant(L"İ"), Variant(true), Variant(SmallInt(32767)),
       Variant(Currency(-3)), Variant(1e30)},
      {Variant(600), N, Variant(Currency(600)), Variant(NaN), N, At(1899, 12, 30, 0, 0, 0, 0), Variant(L"ı"), N, N,
       Variant(Currency(600)), N},
      // Currencies and dates at the edges of 4 bytes and past them (a time of day).
      {Variant(5), Variant(Int64(1)), Variant(Currency::FromRaw(2147483647)), Variant(1.0),
       Variant(TDateTime(-693593.0)), N, Variant(L"c"), Variant(true), Variant(SmallInt(1)), N, N},
      {Variant(6), N, Variant(Currency::FromRaw(-2147483649)), N,
       Variant(TDateTime(EncodeDate(2020, 1, 1).Val + 0.5)), N, Variant(L"d"), N, N, N, N},
      {Variant(7), N, Variant(Currency::FromRaw(-2147483647 - 1)), N, Variant(TDateTime(2958465.0)), N, N, N, N, N, N},
      {Variant(8), N, Variant(Currency::FromRaw(2147483648)), N, Variant(TDateTime(EncodeDate(2019, 12, 31).Val + 0.999)),
       N, N, N, N, N, N},
  };
  for (const auto& Values : Rows) {
    TMemoryRecordKv* Rec = Data.GetRecordsList()->NewRecord();
    for (size_t I = 0; I < Values.size(); ++I) Rec->SetDataValue(Integer(I), dvvValueKv, Values[I]);
    Data.GetRecordsList()->AddRecord(Rec);
  }
  // Records whose changes are kept beside them are read the general way.
  Data.GetRecordsList()->SetCachedUpdates(true);
  Data.GetRecordsList()->SetValue(0, 2, Variant(Currency(700)));
  Data.GetRecordsList()->SetValue(2, 0, Null);
  const struct {
    const wchar_t* Text;
    bool Planned;
  } Cases[] = {
      {L"AMT > 500", true},
      {L"AMT > 500 and DAY >= '2020-01-01'", true},
      {L"AMT >= 500.0001 or AMT < 0", true},
      {L"500 < AMT", true},
      {L"600 = AMT", true},
      {L"ID = 1", true},
      {L"ID <> 1", true},
      {L"ID <= -7", true},
      {L"ID > 1.5", true},
      {L"ID >= '0'", true},
      {L"BIG > 9007199254740992", true},
      {L"BIG = 9007199254740993", true},
      {L"BIG < -4611686018427387903", true},
      {L"PRICE > 500", true},
      {L"PRICE = 0", true},
      {L"PRICE <> 500", true},
      {L"PRICE <= 499.9999999", true},
      {L"AT > '2020-01-01'", true},
      {L"AT <= '2019-12-31 23:59:59'", true},
      {L"DAY <> '2020-01-02'", true},
      {L"DAY < '2020-01-02' and AT >= '2020-01-01'", true},
      {L"SMALL > -1", true},
      {L"not (ID > 0)", true},
      {L"not (ID > 0) or AMT < 0", true},
      {L"ID > 0 and not (PRICE <= 500)", true},
      {L"not (PRICE > 0 or PRICE <= 0)", true},  // NaN and Null
      {L"SGL > 0.25", true},
      {L"SGL <= 0.5 and SGL > -2", true},
      {L"FMT > 500", true},
      {L"FMT > 500 or ID = 0", true},
      {L"DAY = '2020-01-01'", false},  // date equality drops milliseconds: the interpreter's
      {L"AT = '2020-01-01'", false},
      {L"NAME = 'a'", true},
      {L"ID > 0 and NAME = 'a'", true},
      {L"NAME = ''", true},
      {L"NAME >= 'İ' or AMT < 0", true},
      {L"NAME LIKE 'a%'", true},
      {L"NAME LIKE '%' and AMT > 500", true},
      {L"not (NAME LIKE '_') or ID = 1", true},
      {L"ID > 0 and NAME LIKE 'i'", true},
      {L"ID LIKE '6%'", true},  // a number: the interpreter's
      {L"'a' LIKE NAME", false},
      {L"PRICE > AMT", false},
      {L"ID + 1 > 2", false},
      {L"FLAG", false},
      {L"FLAG = 1", false},  // the constant is a truth value
      {L"ID IS NULL or ID > 100", false},
  };
  for (const auto& C : Cases) {
    TDataSetExprParserKv P(&DS, dsptFilterKv);
    P.ParseExpression(C.Text);
    EXPECT_EQ(P.HasTypedPlan(), C.Planned) << C.Text;
    ExpectPassAsEachRecord(P, Data.GetRecordsList(), C.Text);
    for (Integer I = 0; I < Data.GetRecordsList()->GetCount(); ++I) {
      TMemoryRecordKv* Rec = Data.GetRecordsList()->GetRec(I);
      Variant V = P.Evaluate(Rec);
      bool Interpreted = VarType(V) == varBoolean ? V.AsBoolean() : (VarIsNumeric(V) && V.AsDouble() != 0);
      EXPECT_EQ(P.IsCurRecordInFilter(Rec), Interpreted) << C.Text << " row " << I;
    }
  }
}

// A text compared with a constant is read in place and the constant's answers are kept per stored
// text: whatever the texts (Turkish letters, case, characters the collation passes over or
// composes, Null, the empty text, texts longer than what is kept), in either order, twice over and
// with the case rule changed between evaluations, every record is judged as the interpreter
// judges it.
TEST(ExprEvaluatorTypedPlan, TextsAgainstAConstantAsTheInterpreterJudges) {
  TArrayDataSet DS(nullptr);
  DS.GetFieldDefs()->Add(L"ID", ftInteger);
  DS.GetFieldDefs()->Add(L"CITY", ftWideString, 60);
  DS.GetFieldDefs()->Add(L"CODE", ftString, 20);
  for (TFieldDef* D : DS.GetFieldDefList()) D->CreateField(&DS);
  DS.Open();
  TMemTableDataKv Data(nullptr);
  Data.GetDataStruct()->BuildDataFieldForDef(L"ID", ftInteger, 0, 0);
  Data.GetDataStruct()->BuildDataFieldForDef(L"CITY", ftWideString, 60, 0);
  Data.GetDataStruct()->BuildDataFieldForDef(L"CODE", ftString, 20, 0);
  const wchar_t* const Texts[] = {L"İzmir", L"izmir", L"IZMIR", L"İZMİR", L"Izmir", L"ızmir", L"İzmir ", L" İzmir",
                                  L"İz\u00ADmir", L"Izmi\u0307r", L"Çanakkale", L"c\u0327anakkale", L"çanakkale",
                                  L"co-op", L"coop", L"Ağrı", L"Agri", L"", L"a", L"Z", L"ß", L"ss",
                                  L"Kahramanmaraş Kahramanmaraş Kahramanmaraş", L"Kahramanmaraş Kahramanmaraş Kahramanmaraz"};
  std::vector<Variant> Values;
  for (const wchar_t* T : Texts) Values.push_back(Variant(String(T)));
  Values.push_back(Null);
  for (size_t I = 0; I < Values.size(); ++I) {
    TMemoryRecordKv* Rec = Data.GetRecordsList()->NewRecord();
    Rec->SetDataValue(0, dvvValueKv, Variant(Integer(I)));
    Rec->SetDataValue(1, dvvValueKv, Values[I]);
    Rec->SetDataValue(2, dvvValueKv, Values[(I + 3) % Values.size()]);
    Data.GetRecordsList()->AddRecord(Rec);
  }
  // One record keeps a change beside it: read the general way.
  Data.GetRecordsList()->SetCachedUpdates(true);
  Data.GetRecordsList()->SetValue(2, 1, Variant(L"İzmir"));
  const wchar_t* const Filters[] = {
      L"CITY = 'İzmir'", L"CITY <> 'İzmir'", L"CITY > 'İzmir'", L"CITY < 'izmir'", L"CITY >= 'co-op'",
      L"CITY <= 'Çanakkale'", L"'İzmir' = CITY", L"'m' < CITY", L"'ss' >= CITY", L"CITY = ''", L"CITY <> ''",
      L"CITY = 'İz\u00ADmir'", L"CITY = 'Kahramanmaraş Kahramanmaraş Kahramanmaraş'",
      L"CITY > 'Kahramanmaraş Kahramanmaraş Kahramanmaraş'", L"CITY = 'İzmir' and ID > 2",
      L"not (CITY = 'izmir') or ID = 0", L"CODE = 'İzmir'", L"CODE < 'c'", L"CITY = 'a' or CODE = 'a'",
      L"CITY LIKE 'İz%'", L"CITY LIKE 'iz%'", L"CITY LIKE 'ız%'", L"CITY LIKE '%MİR'", L"CITY LIKE '_zm_r%'",
      L"CITY LIKE '%a%k%'", L"CITY LIKE '%'", L"CITY LIKE ''", L"CITY LIKE '%_'", L"CITY LIKE 'Kahramanmaraş%maraz'",
      L"CITY LIKE 'c%' and ID > 3", L"ID > 3 and CITY LIKE 'İ%' and CODE LIKE '%r'", L"not (CITY LIKE 'a%')",
      L"CITY LIKE 'ss' or CITY LIKE 'ß'", L"CODE LIKE 'İzmir'", L"CITY LIKE 'a__%'", L"CITY LIKE '_%'",
      L"CITY LIKE 'Kahramanmaraş K%'", L"CITY LIKE 'ss%'", L"CODE LIKE 'I_%'"};
  for (const wchar_t* Text : Filters) {
    TDataSetExprParserKv P(&DS, dsptFilterKv);
    P.ParseExpression(Text);
    EXPECT_TRUE(P.HasTypedPlan()) << Text;
    for (bool IgnoreCase : {false, true, false}) {
      DS.SetFilterOptions(IgnoreCase ? TFilterOptions{foCaseInsensitive} : TFilterOptions{});
      ExpectPassAsEachRecord(P, Data.GetRecordsList(), Text);
      for (Integer Pass = 0; Pass < 2; ++Pass)
        for (Integer I = 0; I < Data.GetRecordsList()->GetCount(); ++I) {
          TMemoryRecordKv* Rec = Data.GetRecordsList()->GetRec(I);
          Variant V = P.Evaluate(Rec);
          bool Interpreted = VarType(V) == varBoolean && V.AsBoolean();
          EXPECT_EQ(P.IsCurRecordInFilter(Rec), Interpreted)
              << Text << (IgnoreCase ? " ignoring case" : "") << ", record " << I;
        }
    }
  }
}

TEST_F(ExprEvaluatorFixture, NoExpressionAndAFailedParseKeepingThePreviousOne) {
  TMemoryRecordKv* K = Kalem();
  TDataSetExprParserKv P(DS, dsptFilterKv);
  EXPECT_FALSE(P.HasData());
  EXPECT_FALSE(P.IsCurRecordInFilter(K));
  EXPECT_TRUE(P.IsCurRecordBufInFilter(0));
  Variant A = P.CalcAggregateValue(View);
  EXPECT_EQ(VarType(A), varBoolean);
  EXPECT_FALSE(A.AsBoolean());
  P.ParseExpression(L"QTY = 5");
  for (const wchar_t* Bad : {L"QTY = ", L"NOSUCH = 1", L"SUM(QTY) > 1", L"QTY = (1"}) {
    EXPECT_THROW(P.ParseExpression(Bad), Exception) << Bad;
    EXPECT_TRUE(P.IsCurRecordInFilter(K)) << Bad;
  }
}

TEST_F(ExprEvaluatorFixture, AggregatesOverTheView) {
  auto Aggr = [&](const String& Text) {
    TDataSetExprParserKv P(DS, dsptAggregateKv);
    P.ParseExpression(Text);
    return P.CalcAggregateValue(View);
  };
  EXPECT_EQ(Aggr(L"COUNT(*)").AsInteger(), 0);
  EXPECT_TRUE(Aggr(L"SUM(QTY)").IsNull());
  EXPECT_TRUE(Aggr(L"MIN(NAME)").IsNull());
  EXPECT_EQ(View->CalcAggrFieldFunc(L"*", L"COUNT").AsInteger(), 0);
  Add({Variant(1), Variant(L"b"), Variant(10)});
  Add({Variant(2), Variant(L"a"), Variant(20)});
  Add({Variant(3), Null, Null});
  const struct {
    const wchar_t* Text;
    const wchar_t* Expected;
  } Cases[] = {
      {L"AVG(QTY)", L"10"},   {L"SUM(QTY)", L"30"},      {L"COUNT(QTY)", L"2"},  {L"COUNT(*)", L"3"},
      {L"MIN(QTY)", L"10"},   {L"MAX(QTY)", L"20"},      {L"MIN(NAME)", L"a"},   {L"MAX(NAME)", L"b"},
      {L"SUM(QTY * 2)", L"60"}, {L"SUM(QTY) / COUNT(*)", L"10"}, {L"MAX(ID) + MIN(ID)", L"4"},
  };
  for (const auto& C : Cases) EXPECT_EQ(VarToStr(Aggr(C.Text)), C.Expected) << C.Text;
  EXPECT_EQ(VarToStr(View->CalcAggrFieldFunc(L"QTY", L"AVG")), L"10");
  EXPECT_EQ(VarToStr(View->CalcAggrFieldFunc(L"QTY", L"COUNT")), L"2");
  EXPECT_EQ(VarToStr(View->CalcAggrFieldFunc(L"QTY", L"MAX")), L"20");
  EXPECT_EQ(VarToStr(View->CalcAggrFieldFunc(L"*", L"COUNT")), L"3");
  EXPECT_EQ(ErrorOf([&] { View->CalcAggrFieldFunc(L"X", L"SUM"); }), L"Invalid field name: X");
  EXPECT_EQ(ErrorOf([&] { View->CalcAggrFieldFunc(L"QTY", L"MEDIAN"); }), L"Unsupported aggrigate function: MEDIAN");
}

// Byte code made by hand (or damaged): each fault raises its own text.
TEST_F(ExprEvaluatorFixture, ErrorsOfHandMadeByteCode) {
  TMemoryRecordKv* K = Kalem();
  auto Compiled = [&](const String& Text, TParserOptions Options = {poExtSyntax}) {
    TExprParser Parser(DS, Text, {}, Options, String(), nullptr, DefaultFieldMap);
    return Parser.GetFilterData();
  };
  auto Run = [&](const TExprData& Code) {
    return ErrorOf([&] {
      TDataSetExprParserKv P(DS, dsptFilterKv);
      P.SetExprData(Code);
      P.Evaluate(K);
    });
  };
  auto Literal = [](TExprData& Code, const char* From, const char* To) {
    auto It = std::search(Code.begin(), Code.end(), From, From + std::strlen(From));
    ASSERT_NE(It, Code.end());
    std::memcpy(&*It, To, std::strlen(To));
  };
  TExprData Code = Compiled(L"TRIM(NAME) = 'a'");
  Literal(Code, "TRIM", "TRIX");
  EXPECT_EQ(Run(Code), L"Unsupported function: TRIX");

  Code = Compiled(L"SUBSTRING(NAME, 1, 2, 3) = 'a'");
  EXPECT_EQ(Run(Code), L"Incorrect number of arguments in function <SUBSTRING>");
  Code = Compiled(L"UPPER(NAME) = 'A'");
  EXPECT_EQ(Run(Code), L"(no error)");

  // The constant's type code: operand 0 of the constant node, the third node of QTY = 5.
  Code = Compiled(L"QTY = 5");
  const size_t ConstType = 10 + 24 + 8;
  ASSERT_EQ(Code[10 + 24], 5);
  for (const auto& [TypeCode, Mapped] : std::vector<std::pair<Word, Integer>>{{9, 12}, {3, 15}, {15, 13}, {23, 29}, {36, 36}}) {
    Code[ConstType] = Byte(TypeCode);
    Code[ConstType + 1] = Byte(TypeCode >> 8);
    EXPECT_EQ(Run(Code), L"Unsupported data type: [" + IntToStr(Mapped) + L"].") << TypeCode;
  }
  Code[ConstType] = 0;  // Null: QTY = Null is no error
  EXPECT_EQ(Run(Code), L"(no error)");

  Code = Compiled(L"QTY = 5");
  Code[10 + 4] = Byte(coNOT);  // a binary node with an operator it does not take
  EXPECT_EQ(Run(Code), L"Operator <2:9> not supported.");
  Code = Compiled(L"QTY = 5");
  Code[10 + 12 + 4] = Byte(coCONST2);
  EXPECT_EQ(Run(Code), L"Operator <4:14> not supported.");

  Code = Compiled(L"QTY = 5");
  Code[10 + 12 + 8] = 0;  // field number 0 reads no slot
  EXPECT_EQ(Run(Code), L"Field 'QTY' cannot be used in a filter expression");

  // A node that names itself as its operand ends with an error, not a stack overflow.
  Code = Compiled(L"NOT (QTY = 5)");
  Code[10 + 8] = 0;
  Code[10 + 9] = 0;
  EXPECT_EQ(Run(Code), L"Filter byte code nests too deep");

  // Forty ANDs, each naming the next as both its operands: a tree of 2^40 leaves read from 500
  // bytes. The typed plan gives up and the interpreter stops at once, with an error.
  String Chain = L"QTY = 5";
  for (Integer I = 0; I < 40; ++I) Chain += L" and QTY = 5";
  Code = Compiled(Chain);
  size_t Node = 0;
  for (;;) {
    size_t At = 10 + Node;
    if (Code[At] != 2 || Code[At + 4] != Byte(coAND)) break;
    Code[At + 10] = Code[At + 8];
    Code[At + 11] = Code[At + 9];
    Node = size_t(Code[At + 8] | Code[At + 9] << 8);
  }
  EXPECT_EQ(Run(Code), L"Filter byte code nests too deep");
  TDataSetExprParserKv Shared(DS, dsptFilterKv);
  Shared.SetExprData(Code);
  EXPECT_FALSE(Shared.HasTypedPlan());
  EXPECT_THROW(Shared.IsCurRecordInFilter(K), Exception);

  // Aggregates without a view.
  Code = Compiled(L"SUM(QTY)", {poExtSyntax, poAggregate});
  EXPECT_EQ(Run(Code), L"Aggregate function SUM needs a records view");
}

// A chain of ORs is a tree as deep as it is long: evaluated it gives its answer, and past what the
// byte code can hold, an error, never a stack overflow.
TEST_F(ExprEvaluatorFixture, LongChainsGiveAnAnswerOrAnError) {
  TMemoryRecordKv* K = Kalem();
  for (Integer Terms : {500, 2000, 200000}) {
    String Text = L"QTY = 4";
    for (Integer I = 1; I < Terms; ++I) Text += I == Terms - 1 ? L" or QTY = 5" : L" or QTY = 4";
    String Outcome;
    try {
      TDataSetExprParserKv P(DS, dsptFilterKv);
      P.ParseExpression(Text);
      Outcome = P.IsCurRecordInFilter(K) ? L"true" : L"false";
    } catch (const Exception& E) {
      Outcome = E.Message();
    }
    if (Terms == 500) EXPECT_EQ(Outcome, L"true");
    else EXPECT_NE(Outcome, L"false") << Terms;
  }
}

// An IN list whose byte code runs past 32K (of the 64K a filter may take): the elements beyond
// are still read, where a signed offset ended the list there.
TEST_F(ExprEvaluatorFixture, AnInListPast32KOfCodeReadsEveryElement) {
  TMemoryRecordKv* K = Kalem();
  Add({Variant(2), Variant(L"Silgi"), Variant(5)});
  for (Integer Items : {10, 1500, 2000}) {
    String List;
    for (Integer I = 0; I < Items; ++I) List += L"1234, ";
    TDataSetExprParserKv P(DS, dsptFilterKv);
    P.ParseExpression(L"QTY IN (" + List + L"5)");
    EXPECT_TRUE(P.IsCurRecordInFilter(K)) << Items;
    ExpectPassAsEachRecord(P, Data->GetRecordsList(), L"QTY IN (...)");
  }
}

TEST_F(ExprEvaluatorFixture, FuzzFilterTexts) {
  Kalem();
  Add({Variant(2)});
  TFuzzSuite Suite;
  Suite.Name = "MemTableFilterText";
  Suite.Cases = 3000;
  Suite.Seed = 47;
  for (const char* S : {"NAME = 'Kalem' and QTY > 4", "SUBSTRING(NAME, 1, YEAR(D)) LIKE 'K%'",
                        "CODE2 IN ('a', TRIM(CODE2), 'b')", "not (PRICE * 2 >= QTY / 3) or D = '2021-03-04'",
                        "UPPER(CITY) <> 'X' and TRIMLEFT(CODE, 'x') IS NOT NULL"})
    Suite.Seeds.push_back(FuzzBytes(S));
  Suite.Tokens = {"(", ")", "'", ",", " and ", " or ", " not ", " IN (", " LIKE ", "%", "_", "SUBSTRING(", "TRIM(",
                  "YEAR(", "NAME", "QTY", "D", "''", "-", "/", "0", "1e308"};
  Suite.Hostile = {FuzzBytes(std::string(5000, '(')), FuzzBytes("QTY / 0 = 1"), FuzzBytes("SUBSTRING(NAME, -5, -1) = ''"),
                   FuzzBytes("YEAR(PRICE * 1e300) = 1"), FuzzBytes("D IN (D, D, D)")};
  Fuzz(Suite, [&](const TBytes& In) {
    String Text;
    for (Byte B : In) Text += Char(B);
    TDataSetExprParserKv P(DS, dsptFilterKv);
    P.ParseExpression(Text);
    for (Integer I = 0; I < Data->GetRecordsList()->GetCount(); ++I) P.IsCurRecordInFilter(Data->GetRecordsList()->GetRec(I));
  });
}

TEST_F(ExprEvaluatorFixture, FuzzByteCode) {
  Kalem();
  Add({Variant(2)});
  auto Compiled = [&](const String& Text, TParserOptions Options) {
    TExprParser Parser(DS, Text, {}, Options, String(), nullptr, DefaultFieldMap);
    return Parser.GetFilterData();
  };
  TFuzzSuite Suite;
  Suite.Name = "MemTableFilterByteCode";
  Suite.Cases = 3000;
  Suite.Seed = 4747;
  for (const wchar_t* S : {L"NAME = 'Kalem' and QTY > 4", L"SUBSTRING(NAME, 1, YEAR(D)) LIKE 'K%'",
                           L"CODE2 IN ('a', TRIM(CODE2), 'b')", L"SUM(QTY) + AVG(PRICE) - COUNT(*)"})
    Suite.Seeds.push_back(Compiled(S, {poExtSyntax, poAggregate}));
  Suite.Hostile = {TBytes(), TBytes(10, 0), TBytes(10, 0xFF), FuzzHex("0200FFFFFFFF0A00FFFF0100000001000000")};
  Fuzz(Suite, [&](const TBytes& In) {
    TDataSetExprParserKv P(DS, dsptAggregateKv);
    P.SetExprData(In);
    // Field nodes read the view's rows; filters and aggregates alike.
    P.CalcAggregateValue(View);
  });
  // The same code as a filter, which first tries to read it as a typed plan.
  Suite.Name = "MemTableFilterPlanByteCode";
  Suite.Seeds = {Compiled(L"QTY > 4 and not (PRICE <= 2) or D >= '2021-01-01'", {poExtSyntax}),
                 Compiled(L"NAME = 'Kalem' and QTY > 4", {poExtSyntax})};
  Fuzz(Suite, [&](const TBytes& In) {
    TDataSetExprParserKv P(DS, dsptFilterKv);
    P.SetExprData(In);
    for (Integer I = 0; I < Data->GetRecordsList()->GetCount(); ++I) P.IsCurRecordInFilter(Data->GetRecordsList()->GetRec(I));
  });
}

}  // namespace
