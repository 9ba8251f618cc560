// The column filter: what a user types under a column title, parsed into conditions, and the
// dataset filter text built back from the columns' filters.

#include <gtest/gtest.h>

#include <limits>

#include "framework/DB.h"
#include "framework/SysUtils.h"
#include "kvlib/foundation/DBUtilsKv.h"
#include "kvlib/memtable/MemTableKv.h"
#include "tests/framework/FuzzHarness.h"
#include "tests/framework/db/ArrayDataSet.h"
#include "tests/kvlib/foundation/FakeDBGridKv.h"
#include "tests/kvlib/foundation/FoundationTestUtil.h"

using namespace kvfoundationtest;

namespace {

// "-" absent, "null", "n:5", "s:abc", "d:<days>", "[...]" for a list.
String Describe(const Variant& V) {
  // An absent operand is told from Null before anything else, because the two mean different
  // things here: IS NULL has no operand and shows "-", and a null typed in a value list is also
  // stored as the absent value.
  if (VarIsEmptyParam(V)) return L"-";
  if (VarIsNull(V)) return L"null";
  if (VarIsArray(V)) {
    String S = L"[";
    for (Integer I = VarArrayLowBound(V, 1); I <= VarArrayHighBound(V, 1); ++I)
      S += (I ? L"," : L"") + Describe(V[I]);
    return S + L"]";
  }
  // The mask drops flag bits such as by-reference, so that the plain type codes below compare
  // equal.
  TVarType T = VarType(V) & varTypeMask;
  // Invariant settings keep "." as the decimal sign, so an expected text such as "n:1.5" also
  // holds in the tests that run under tr-TR.
  if (T == varDouble) return L"n:" + FloatToStr(V.AsDouble(), TFormatSettings::Invariant());
  if (T == varDate) return L"d:" + FloatToStr(V.AsDouble(), TFormatSettings::Invariant());
  return L"s:" + VarToStr(V);
}

// "op operand" for each condition, the relation between them, and the answer.
String Describe(const TSTFilterExpressionKv& E, bool Result) {
  // An expression without an operator gives an empty name, then the blank, then "-" for the absent
  // operand. That is why the expected text of an empty filter is " -".
  String S = String(STFilterOperatorsSQLStrMapKv[E.Operator1]) + L" " + Describe(E.Operand1);
  // Operator2 and Operand2 are shown only when a relation joins them to the first condition;
  // whatever they hold under foNon goes unchecked.
  if (E.Relation != foNon)
    S += String(L" ") + STFilterOperatorsSQLStrMapKv[E.Relation] + L" " + STFilterOperatorsSQLStrMapKv[E.Operator2] +
         L" " + Describe(E.Operand2);
  // The suffix shows the parser's return value, which the tables expect to be true for exactly
  // those texts that gave two conditions.
  return S + (Result ? L" (2)" : L"");
}

// Parses into a fresh expression, so nothing is carried over from an earlier case. Exceptions are
// let through, which the EXPECT_THROW checks and ParseOrError rely on.
String Parse(TSTOperandTypeKv Type, const String& Text, TSTFilterDefaultOperatorKv Default = fdoAuto) {
  TSTFilterExpressionKv E;
  E.ExpressionType = Type;
  bool Result = ParseSTFilterExpression(Text, E, Default);
  // The type is the caller's input to the parser and must survive it, even where a number column
  // ends up with a text condition, as "IN (1,2" does.
  EXPECT_EQ(E.ExpressionType, Type);
  return Describe(E, Result);
}

// Expected is written in the notation of Describe, so one string pins operators, operand types,
// relation and return value together.
struct ParseCase {
  TSTOperandTypeKv Type;
  const wchar_t* Text;
  TSTFilterDefaultOperatorKv Default;
  const wchar_t* Expected;
};

}  // namespace

// The rows also pin less obvious choices. A default operator adds its wildcards to "abc" but
// leaves "%x" as typed. In an IN list the blank after a comma stays with an unquoted text (" b")
// and is dropped before a quoted one. An IN without its closing bracket is no list at all: the
// whole text becomes a LIKE operand, even for a number column. Words such as "and" or "or" inside
// quotes do not split the text.
TEST(ColumnFilterParse, TextsIntoConditions) {
  // The row "-2.5" needs "." as the decimal sign, whatever the machine's own locale is.
  ScopedSettings Scope(TFormatSettings::Invariant());
  const ParseCase Cases[] = {
      {botNumber, L">5 AND <10", fdoAuto, L"> n:5 AND < n:10 (2)"},
      {botNumber, L"  = 7 ", fdoAuto, L"= n:7"},
      {botNumber, L"7", fdoAuto, L"= n:7"},
      {botNumber, L"-2.5", fdoAuto, L"= n:-2.5"},
      {botString, L"abc", fdoAuto, L"LIKE s:abc"},
      {botString, L"abc", fdoContains, L"LIKE s:%abc%"},
      {botString, L"abc", fdoDoesntBeginWith, L"NOT LIKE s:abc%"},
      {botString, L"abc", fdoEndsWith, L"LIKE s:%abc"},
      {botString, L"%x", fdoBeginsWith, L"LIKE s:%x"},
      {botString, L"abc", fdoNotEqual, L"<> s:abc"},
      {botNumber, L"IN (1,2,3)", fdoAuto, L"IN [n:1,n:2,n:3]"},
      {botNumber, L"in(1, 2)", fdoAuto, L"IN [n:1,n:2]"},
      {botString, L"IN ('a','b')", fdoAuto, L"IN [s:a,s:b]"},
      {botString, L"IN ('a', 'b')", fdoAuto, L"IN [s:a,s:b]"},
      {botString, L"IN (a, b)", fdoAuto, L"IN [s:a,s: b]"},
      {botNumber, L"!In (1,2)", fdoAuto, L"NOT IN [n:1,n:2]"},
      {botNumber, L"not in (1,null)", fdoAuto, L"NOT IN [n:1,-]"},
      {botNumber, L"IN (1, NULL)", fdoAuto, L"IN [n:1,-]"},
      {botNumber, L"IN (1,2", fdoAuto, L"LIKE s:IN (1,2"},
      {botString, L"abc and def", fdoAuto, L"LIKE s:abc AND LIKE s:def (2)"},
      {botString, L"abc & def", fdoAuto, L"LIKE s:abc AND LIKE s:def (2)"},
      {botNumber, L"=1 | =2", fdoAuto, L"= n:1 OR = n:2 (2)"},
      {botNumber, L"<0 or = null", fdoAuto, L"< n:0 OR IS NULL - (2)"},
      {botString, L"= NULL", fdoAuto, L"IS NULL -"},
      {botString, L"<> null", fdoAuto, L"IS NOT NULL -"},
      {botString, L"!= NULL", fdoAuto, L"IS NOT NULL -"},
      {botString, L"> NULL", fdoAuto, L"LIKE s:> NULL"},
      {botString, L"'it''s'", fdoAuto, L"LIKE s:it's"},
      {botString, L"= 'a or b'", fdoAuto, L"= s:a or b"},
      {botString, L"~ab%", fdoAuto, L"LIKE s:ab%"},
      {botString, L"!~ab", fdoAuto, L"NOT LIKE s:ab"},
      {botString, L"NOT LIKE ab", fdoAuto, L"NOT LIKE s:ab"},
      {botString, L"abc def", fdoAuto, L"LIKE s:abc def"},
      {botString, L"do not touch", fdoAuto, L"LIKE s:do not touch"},
      {botString, L"abc ) x", fdoAuto, L"LIKE s:abc ) x"},
      {botDateTime, L">= NOW", fdoAuto, L">= s:NOW"},
      {botDateTime, L"<now", fdoAuto, L"< s:NOW"},
      {botBoolean, L"true", fdoAuto, L"= s:true"},
      {botString, L"", fdoAuto, L" -"},
      {botString, L"   ", fdoContains, L" -"},
  };
  for (const ParseCase& C : Cases) EXPECT_EQ(Parse(C.Type, C.Text, C.Default), C.Expected) << C.Text;
}

// Under tr-TR the comma is the decimal sign: "=1,5" must become the number 1.5, which Describe
// then prints with a point.
TEST(ColumnFilterParse, DatesAndNumbersFollowTheUsersLocale) {
  ScopedSettings Scope(TFormatSettings::Create(L"tr-TR"));
  EXPECT_EQ(Parse(botNumber, L"=1,5"), L"= n:1.5");
  EXPECT_EQ(Parse(botNumber, L">-0,25 and <=3"), L"> n:-0.25 AND <= n:3 (2)");
  // Day 31 cannot be taken for a month, so reading day and month in the wrong order could not pass
  // unnoticed.
  TDateTime Day = EncodeDate(2024, 1, 31);
  // DateToStr writes the date as the current locale does, so the parser is given what a user of
  // that locale would type. The operand must come back as a date, "d:", and not as text.
  EXPECT_EQ(Parse(botDateTime, L">= " + DateToStr(Day)), L">= d:" + FloatToStr(Day.Val, TFormatSettings::Invariant()));
  // The syntax is fine here and the value is not, so the error is the conversion's EConvertError
  // rather than EFilterExpressionErrorKv.
  EXPECT_THROW(Parse(botNumber, L"=abc"), EConvertError);
}

// Some texts fail late: "=5 <3" has a complete first condition before the missing AND or OR is
// noticed. The parser therefore may not write to the caller's expression until the whole text has
// been read.
TEST(ColumnFilterParse, ATextThatDoesNotParseRaisesAndKeepsTheFilter) {
  const struct {
    const wchar_t* Text;
    const wchar_t* Message;  // the whole trimmed text follows
  } Cases[] = {
      {L"'abc", L"Tek tırnak yok sayıldı: "},
      {L"= 'abc", L"Tek tırnak yok sayıldı: "},
      {L"sign in here", L"'(' gerekli: "},
      {L"(abc", L"İfade de hata var:  "},
      {L"NOT abc", L"İfade de hata var:  "},
      {L"abc and", L"İfade de hata var:  "},
      {L"NULL", L"İşlemciden sonra gereksiz ifade var: "},
      {L"not null", L"İşlemciden sonra gereksiz ifade var: "},
      {L">", L"İşlemciden sonra gereksiz ifade var: "},
      {L"abc or <", L"İşlemciden sonra gereksiz ifade var: "},
      {L"abc or > null", L" Null' den önce gereksz ifade : "},
      {L"abc and (x", L"Hatalı ifade : "},
      {L"=5 <3", L"Gereksiz AND veya OR: "},
      {L"and x", L"Gereksiz AND veya OR: "},
      {L"x or or y", L"Gereksiz AND veya OR: "},
  };
  for (const auto& C : Cases) {
    TSTFilterExpressionKv E;
    E.ExpressionType = botString;
    // A filter is put in place first, so that a partial write by the failing parse would show in
    // the checks after the catch.
    E.Operator1 = foEqual;
    E.Operand1 = L"kept";
    try {
      // The added blanks prove that the message quotes the trimmed text, since the comparison
      // below is made with the text without them.
      ParseSTFilterExpression(String(L"  ") + C.Text + L" ", E, fdoAuto);
      ADD_FAILURE() << "no exception for " << C.Text;
    } catch (const EFilterExpressionErrorKv& X) {
      EXPECT_EQ(X.Message(), String(C.Message) + C.Text);
      // Just a positive position is asked for; the exact place of the error is not pinned by this
      // test.
      EXPECT_GT(X.GetPosition(), 0);
    }
    // These checks stand after the try block, so they also run when the expected exception did not
    // come.
    EXPECT_EQ(E.Operator1, foEqual) << C.Text;
    EXPECT_EQ(VarToStr(E.Operand1), L"kept") << C.Text;
  }
}

// Positions count from 1. Both ends are tried, 0 and length + 1, because a zero character there
// lets a caller look past the text without comparing lengths first.
TEST(ColumnFilterParse, CharAtPosIsZeroOutsideTheText) {
  EXPECT_EQ(CharAtPos(L"ab", 1), L'a');
  EXPECT_EQ(CharAtPos(L"ab", 2), L'b');
  EXPECT_EQ(CharAtPos(L"ab", 3), Char(0));
  EXPECT_EQ(CharAtPos(L"ab", 0), Char(0));
}

namespace {

// Reserving the full size once avoids repeated copying while the long inputs are put together; N =
// 0 gives an empty string.
String Repeat(const String& S, size_t N) {
  String R;
  R.reserve(S.size() * N);
  for (size_t I = 0; I < N; ++I) R += S;
  return R;
}

// Turns both outcomes into one string, so a single table can hold parses and errors. "! " marks an
// error, and the parser's message follows it.
String ParseOrError(const String& Text) {
  try {
    return Parse(botString, Text);
  } catch (const Exception& E) {
    return L"! " + E.Message();
  }
}

}  // namespace

// Long runs that once recursed once per character or rescanned the rest of the text at every
// blank: each is read in one pass (a rescan at these sizes would outlast the test's time).
TEST(ColumnFilterParse, LongRunsOfOperatorsAndBlanksAreReadInOnePass) {
  const struct {
    const char* What;
    String Text;
    // Null marks a text that has to parse.
    const wchar_t* Expected;  // the parse, or the start of the error
  } Cases[] = {
      {"15,000 exclamation marks", Repeat(L"!", 15000) + L"x", L"İfade de hata var:  "},
      {"100,000 exclamation marks after a value", L"x " + Repeat(L"!", 100000), nullptr},
      {"25,000 nots after a value", L"x " + Repeat(L"not ", 25000) + L"y", nullptr},
      {"25,000 nots before like", L"x " + Repeat(L"not ", 25000) + L"like y", L"Gereksiz AND veya OR: "},
      {"25,000 nots before in", L"x " + Repeat(L"not ", 25000) + L"in y", L"'(' gerekli: "},
      {"200,000 blanks inside a value", L"a" + Repeat(L" ", 200000) + L"b", nullptr},
      {"blanks and words", Repeat(L"a ", 100000) + L"= 1", L"Gereksiz AND veya OR: "},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TSTFilterExpressionKv E;
    E.ExpressionType = botString;
    try {
      ParseSTFilterExpression(C.Text, E, fdoAuto);
      // Getting here means the text parsed, which is a failure for the rows that name an error.
      EXPECT_EQ(C.Expected, nullptr) << "no error";
      // It is enough that some operator was read; comparing the operand would mean repeating a
      // text of up to 200,000 characters.
      EXPECT_NE(E.Operator1, foNon);
    } catch (const EFilterExpressionErrorKv& X) {
      // This has to be an ASSERT: it leaves the test before wcslen below is given a null pointer.
      // The message is cut to 60 characters because it carries the whole input.
      ASSERT_NE(C.Expected, nullptr) << UTF8Encode(X.Message().substr(0, 60));
      // Only the start is compared, since the rest of the message is the long input itself.
      EXPECT_EQ(X.Message().substr(0, wcslen(C.Expected)), C.Expected);
    }
  }
  // A NOT that reads a NOT reads no operator; one NOT before LIKE, IN or NULL is theirs.
  const struct {
    const wchar_t* Text;
    const wchar_t* Read;  // the parse, or "! " and the error
  } Chains[] = {
      {L"x ! ! like y", L"! Gereksiz AND veya OR: x ! ! like y"},
      {L"x !!like y", L"LIKE s:x !!like y"},
      {L"x not like y", L"! Gereksiz AND veya OR: x not like y"},
      {L"x not not like y", L"! Gereksiz AND veya OR: x not not like y"},
      {L"x not not in y", L"! '(' gerekli: x not not in y"},
      {L"x !!in y", L"! '(' gerekli: x !!in y"},
      {L"x ! in (1)", L"! Gereksiz AND veya OR: x ! in (1)"},
      {L"not not x", L"! İfade de hata var:  not not x"},
      {L"x !! null", L"! Gereksiz AND veya OR: x !! null"},
      {L"x ! null", L"! Gereksiz AND veya OR: x ! null"},
      {L"x not  null or y", L"! Gereksiz AND veya OR: x not  null or y"},
      {L"x   not   not   null", L"! Gereksiz AND veya OR: x   not   not   null"},
      {L"! ! !", L"! İfade de hata var:  ! ! !"},
      {L"x ! ! !", L"LIKE s:x ! ! !"},
      {L"x not in(y", L"! Gereksiz AND veya OR: x not in(y"},
      {L"x !!!in (y)", L"LIKE s:x !!!in (y)"},
      {L"a  b   c", L"LIKE s:a  b   c"},
      {L"a  = 1", L"! Gereksiz AND veya OR: a  = 1"},
      {L"a   and b", L"LIKE s:a AND LIKE s:b (2)"},
      {L"a  !  = 1", L"! Gereksiz AND veya OR: a  !  = 1"},
      {L"x ! like", L"! Gereksiz AND veya OR: x ! like"},
      {L"x ! like y ! like z", L"! Gereksiz AND veya OR: x ! like y ! like z"},
  };
  // What follows a value stays part of it unless it reads as an operator. "x ! ! !" is one LIKE
  // operand, while in "x not like y" the NOT LIKE is an operator with no AND or OR before it,
  // hence the error. Blanks inside a value are kept as typed: "a  b   c".
  for (const auto& C : Chains) EXPECT_EQ(ParseOrError(C.Text), C.Read) << UTF8Encode(C.Text);
}

// A double ends near 1.8E308, so 400 or 310 nines and 1e400 do not fit, while 1e300 does. The rows
// put such a number after an operator, alone, inside a list and in the second condition.
TEST(ColumnFilterParse, ANumberTooLargeForTheColumnIsAConversionError) {
  ScopedSettings Scope(TFormatSettings::Invariant());
  for (const String& Text : std::vector<String>{L"= " + Repeat(L"9", 400), L"1e400", L"IN (1, -1e999)",
                                                L"=1 or =" + Repeat(L"9", 310)}) {
    SCOPED_TRACE(UTF8Encode(Text));
    TSTFilterExpressionKv E;
    E.ExpressionType = botNumber;
    EXPECT_THROW(ParseSTFilterExpression(Text, E, fdoAuto), EConvertError);
    // In "=1 or =999..." the first condition is valid, yet it must not be stored when the second
    // one fails.
    EXPECT_EQ(E.Operator1, foNon);
  }
  EXPECT_EQ(Parse(botNumber, L"= 1e300"), L"= n:1E300");
}

// ---- Building -----------------------------------------------------------------------------------

namespace {

// Writes the text of one condition without a grid. The defaults match the flags that
// FilterGrid::Build passes: Like is available, nulls are tested with IS NULL, and lists are
// spelled out with OR.
String Condition(TSTFilterOperatorKv Op, const Variant& Value, const String& Field, bool Like = true,
                 bool NullAsComparison = false, bool In = false,
                 const TDateValueToDatasetDateStringEventKv& DateProc = nullptr) {
  String Result;
  // The dataset argument is null, so these texts must come from the operator, the value and the
  // field name alone.
  DefaultFilterConditionText(Op, Value, Field, nullptr, DateProc, Like, NullAsComparison, In, Result);
  return Result;
}

}  // namespace

// The blanks in the expected texts are exact. A null in a list is taken out and tested apart,
// because comparing with NULL matches nothing: {1, absent} gives "In(1) OR Is Null", and its
// negation "Not In(1) AND Is Not Null". With the fields "A;B" the values are paired by position,
// so {1, 'x'} gives A = 1 AND B = 'x'; a list of such pairs becomes groups joined by OR, even when
// In( is allowed.
TEST(ColumnFilterBuild, ConditionTexts) {
  ScopedSettings Scope(TFormatSettings::Create(L"tr-TR"));
  const struct {
    TSTFilterOperatorKv Op;
    Variant Value;
    const wchar_t* Field;
    bool Like, NullAsComparison, In;
    const wchar_t* Expected;
  } Cases[] = {
      {foEqual, 1.0, L"A", true, false, false, L" [A] = 1"},
      {foGreaterThan, 2.5, L"A", true, false, false, L" [A] > 2.5"},  // "." whatever the locale
      {foLessOrEqual, L"x", L"A", true, false, false, L" [A] <= 'x'"},
      {foEqual, L"it's", L"A", true, false, false, L" [A] = 'it''s'"},
      {foLike, L"x%", L"B", true, false, false, L" [B] Like 'x%'"},
      {foNotLike, L"x%", L"B", true, false, false, L" Not ( [B] Like 'x%')"},
      {foLike, L"x", L"B", false, false, false, L" [B] = 'x'"},
      {foNotLike, L"x", L"B", false, false, false, L" [B] <> 'x'"},
      {foNull, EmptyParam, L"A", true, false, false, L" [A] IS NULL"},
      {foNotNull, EmptyParam, L"A", true, false, false, L" [A] IS NOT NULL"},
      {foNull, EmptyParam, L"A", true, true, false, L" [A] = NULL"},
      {foNotNull, EmptyParam, L"A", true, true, false, L" [A] <> NULL"},
      {foIn, VarArrayOf({1.0, 2.0}), L"A", true, false, false, L" ([A] = 1 OR [A] = 2)"},
      {foIn, VarArrayOf({1.0, 2.0}), L"A", true, false, true, L" ([A] In(1 ,  2) )"},
      {foNotIn, VarArrayOf({1.0, 2.0}), L"A", true, false, true, L" ([A] Not In(1 ,  2) )"},
      {foNotIn, VarArrayOf({1.0, 2.0}), L"A", true, false, false, L" ( NOT ([A] = 1 OR [A] = 2))"},
      {foIn, VarArrayOf({1.0, EmptyParam}), L"A", true, false, true, L" ([A] In(1)  OR [A] Is Null )"},
      {foIn, VarArrayOf({1.0, Null}), L"A", true, false, false, L" ([A] = 1 OR [A] Is Null)"},
      {foIn, VarArrayOf({EmptyParam, Null}), L"A", true, false, true, L" ([A] Is Null )"},
      {foNotIn, VarArrayOf({1.0, EmptyParam}), L"A", true, false, true, L" ([A] Not In(1)  AND [A] Is Not Null )"},
      {foIn, 3.0, L"A", true, false, true, L" ([A] = 3)"},
      {foIn, VarArrayOf({L"a'b", L"c"}), L"S", true, false, true, L" ([S] In('a''b' ,  'c') )"},
      {foEqual, VarArrayOf({1.0, L"x"}), L"A;B", true, false, false, L"(  [A] = 1 AND  [B] = 'x' )"},
      {foNull, EmptyParam, L"A;B", true, false, false, L"(  [A] IS NULL AND  [B] IS NULL )"},
      {foIn, VarArrayOf({VarArrayOf({1.0, 2.0}), VarArrayOf({3.0, 4.0})}), L"A;B", true, false, true,
       L" ((  [A] = 1 AND  [B] = 2 ) OR (  [A] = 3 AND  [B] = 4 ))"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(Condition(C.Op, C.Value, C.Field, C.Like, C.NullAsComparison, C.In), C.Expected) << C.Expected;
}

TEST(ColumnFilterBuild, DatesGoThroughTheDatasetsRoutineWhenGiven) {
  TDateTime Day = EncodeDate(2024, 1, 31);
  // Without a routine the date is written as quoted text in the current locale, with the same
  // DateTimeToStr that the expected value uses.
  EXPECT_EQ(Condition(foEqual, Variant(Day), L"D"), L" [D] = " + QuotedStr(DateTimeToStr(Day)));
  // The routine supplies the complete literal, quotes included; the builder puts it into the
  // condition unchanged.
  auto Iso = [](TDataSet*, const Variant& V, String& Text) { Text = L"'" + FormatDateTime(L"yyyy-mm-dd", V.AsDateTime()) + L"'"; };
  EXPECT_EQ(Condition(foGreaterThan, Variant(Day), L"D", true, false, false, Iso), L" [D] > '2024-01-31'");
}

namespace {

// A dataset of A (float), B (text), C (integer) and on request D (date and time), with a grid over it.
class FilterGrid {
 public:
  explicit FilterGrid(bool WithDate = false) : DS(new TArrayDataSet(nullptr)) {
    DS->GetFieldDefs()->Add(L"A", ftFloat);
    DS->GetFieldDefs()->Add(L"B", ftWideString, 20);
    DS->GetFieldDefs()->Add(L"C", ftInteger);
    if (WithDate) DS->GetFieldDefs()->Add(L"D", ftDateTime);
    DS->Open();
    Grid = std::make_unique<TFakeDBGrid>(DS);
  }
  // The grid refers to the dataset, so it has to go first. Left to the members' own destruction,
  // it would outlive the dataset deleted here.
  ~FilterGrid() {
    Grid.reset();
    delete DS;
  }
  // Changes one column and leaves the others as they were, so filters add up over several calls.
  // An empty text clears the column's conditions. If the text does not parse, the exception
  // reaches the caller and the old conditions remain.
  void SetFilter(Integer Column, TSTOperandTypeKv Type, const String& Text,
                 TSTFilterDefaultOperatorKv Default = fdoAuto) {
    TSTFilterExpressionKv& E = Grid->Col(Column)->Filter.Expression;
    E.ExpressionType = Type;
    ParseSTFilterExpression(Text, E, Default);
  }
  // Builds with plain field names instead of origins and with the standard condition writer; In
  // decides whether a value list may be written as In(.
  String Build(bool In = false) {
    String Result;
    BuildGridFilterString(Grid.get(), DefaultFilterConditionText, nullptr, false, true, false, In, Result);
    return Result;
  }
  TArrayDataSet* DS;
  std::unique_ptr<TFakeDBGrid> Grid;
};

}  // namespace

TEST(ColumnFilterBuild, GridTextJoinsTheColumnsFilters) {
  FilterGrid F;
  EXPECT_EQ(F.Build(), L"");
  F.SetFilter(0, botNumber, L"1");
  F.SetFilter(1, botString, L"x", fdoBeginsWith);
  // Two blanks follow AND because the joining text ends with one and each condition starts with
  // one.
  EXPECT_EQ(F.Build(), L" [A] = 1 AND  [B] Like 'x%' ");
  // Clearing B leaves A as the sole filter, so the next texts show how the two conditions of one
  // column are joined.
  F.SetFilter(1, botString, L"");
  F.SetFilter(0, botNumber, L"=1 or =2");
  // Conditions joined by OR are bracketed, since AND binds tighter: without brackets a further
  // column's filter would apply to the last alternative alone. The AND pair below needs no
  // brackets.
  EXPECT_EQ(F.Build(), L"( [A] = 1 OR [A] = 2) ");
  F.SetFilter(0, botNumber, L">1 and <2");
  EXPECT_EQ(F.Build(), L" [A] > 1 AND [A] < 2 ");
  // The second condition of a column never uses In(.
  F.SetFilter(0, botNumber, L"in (1,2) or in (3,4)");
  EXPECT_EQ(F.Build(true), L"( ([A] In(1 ,  2) ) OR ([A] = 3 OR [A] = 4)) ");
  // The operators and operands are still in the expression; botNon alone is enough to leave the
  // column out.
  F.Grid->Col(0)->Filter.Expression.ExpressionType = botNon;
  EXPECT_EQ(F.Build(), L"");
  F.SetFilter(2, botNumber, L"5");
  // Column C does hold a filter at this point, so the empty result comes from the missing source.
  F.Grid->HasSource = false;
  EXPECT_EQ(F.Build(), L"");
}

TEST(ColumnFilterBuild, FieldNameFromLookupOriginOrFilter) {
  FilterGrid F;
  F.SetFilter(1, botNumber, L"3");
  // The condition is written for this name although the column shows field B; this suits a column
  // that displays one field and filters by another.
  F.Grid->Col(1)->Filter.FilterFieldName = L"B_ID";
  EXPECT_EQ(F.Build(), L" [B_ID] = 3 ");
  F.DS->FieldByName(L"B")->SetOrigin(L"T.B");
  String Result;
  // The condition writer is null here and the text is still the standard one. The first flag asks
  // for the field's origin, which takes the place of FilterFieldName.
  BuildGridFilterString(F.Grid.get(), nullptr, nullptr, true, true, false, false, Result);
  EXPECT_EQ(Result, L" [T.B] = 3 ");
  F.Grid->Col(1)->Filter.DataField = L"B";  // a data field of the filter's own wins over the origin
  // Result still holds the previous text; the exact match below shows that it is replaced and not
  // added to.
  BuildGridFilterString(F.Grid.get(), nullptr, nullptr, true, true, false, false, Result);
  EXPECT_EQ(Result, L" [B_ID] = 3 ");
  // A column without a field contributes nothing, unless an active lookup gives its key field.
  TFakeLookup Lookup;
  F.Grid->Col(1)->Field = nullptr;
  EXPECT_EQ(F.Build(), L"");
  // The column has no field now. The lookup's key field C makes it count again, while the name
  // written is still FilterFieldName.
  Lookup.Keys = {F.DS->FieldByName(L"C")};
  F.Grid->Col(1)->Lookup = &Lookup;
  EXPECT_EQ(F.Build(), L" [B_ID] = 3 ");
  Lookup.Active = false;
  EXPECT_EQ(F.Build(), L"");
}

// Records 1 to 6 hold A = 0.5 to 3.0 and C = 1 to 6; the seventh is Null throughout. ">1 and
// <=2,5" finds 1.5, 2 and 2.5. "!In (1,2)" finds 3 to 6, and "<> 'it''s 3'" finds five: the Null
// record satisfies neither. It counts only where null is asked for, as in "In (1, NULL)", which
// finds two.
TEST(ColumnFilterBuild, BuiltTextsFilterTheDatasetAsTyped) {
  // Numbers are typed with a comma but must reach the dataset's filter with a point, so this
  // locale checks both ends at once.
  ScopedSettings Scope(TFormatSettings::Create(L"tr-TR"));
  FilterGrid F;
  for (Integer I = 1; I <= 6; ++I) F.DS->AppendRecord({I * 0.5, String(L"it's ") + IntToStr(I), I});
  F.DS->AppendRecord({Null, Null, Null});
  const struct {
    Integer Column;
    TSTOperandTypeKv Type;
    const wchar_t* Text;
    Integer Count;
  } Cases[] = {
      {0, botNumber, L"=1,5", 1},
      {0, botNumber, L">1 and <=2,5", 3},
      {2, botNumber, L"!In (1,2)", 4},
      {2, botNumber, L"In (1, NULL)", 2},
      {2, botNumber, L"=null", 1},
      {2, botNumber, L"<>null or <0", 6},
      {1, botString, L"='it''s 3'", 1},
      {1, botString, L"<> 'it''s 3'", 5},
  };
  for (const auto& C : Cases) {
    // SetFilter leaves the other columns alone, so the previous case's condition would otherwise
    // be joined to this one.
    for (Integer I = 0; I < 3; ++I) F.SetFilter(I, botNon, L"");
    F.SetFilter(C.Column, C.Type, C.Text);
    try {
      F.DS->SetFilter(F.Build());
      F.DS->SetFiltered(true);
      EXPECT_EQ(F.DS->GetRecordCount(), C.Count) << C.Text << " => " << F.DS->GetFilter();
    } catch (const Exception& E) {
      ADD_FAILURE() << C.Text << " => " << F.DS->GetFilter() << ": " << E.Message();
    }
    // Placed after the catch, so a failed case does not leave filtering on for the next one.
    F.DS->SetFiltered(false);
  }
}

TEST(ColumnFilterBuild, OperandsTheDatasetCannotReadAreRefused) {
  FilterGrid F(true);
  // NOW stays a text for a condition builder of the caller's own; the standard one cannot write it.
  const String Day = DateToStr(EncodeDate(2020, 1, 1));
  // In the last text the first item is a valid date, so the refusal must come from looking at the
  // items of the list one by one.
  for (const String& Text : {String(L">= NOW"), String(L"= now"), L"in (" + Day + L", now)"}) {
    SCOPED_TRACE(UTF8Encode(Text));
    F.SetFilter(3, botDateTime, Text);
    try {
      F.Build();
      ADD_FAILURE() << "built " << UTF8Encode(F.Build());
    } catch (const EDatabaseError& E) {
      // The message has NOW in capitals even where "now" was typed, because the parser stores the
      // word that way.
      EXPECT_EQ(E.Message(), L"'NOW' is not a valid value for field 'D'");
    }
  }
  // Column D would still be refused and raise the same exception type, which would hide the result
  // for column A.
  F.SetFilter(3, botNon, L"");
  // A number that does not fit reaches the builder only from a program: refused the same way.
  TSTFilterExpressionKv& E = F.Grid->Col(0)->Filter.Expression;
  E.ExpressionType = botNumber;
  E.Operator1 = foGreaterThan;
  // The operand is set directly because the parser turns a number of this size into EConvertError
  // and would never store it.
  E.Operand1 = std::numeric_limits<double>::infinity();
  EXPECT_THROW(F.Build(), EDatabaseError);
  E.Operand1 = std::numeric_limits<double>::quiet_NaN();
  EXPECT_THROW(F.Build(), EDatabaseError);
}

// A boolean column's words become the literal the parser takes; another word is refused with the
// parser's own message, and the caller's filter text stays as it was.
TEST(ColumnFilterBuild, BooleanWordsBecomeTrueOrFalse) {
  TMemTableKv DS(nullptr);
  DS.GetFieldDefs()->Add(L"ACTIVE", ftBoolean);
  DS.CreateDataSet();
  // The text for true comes first. The words below match these names without regard to case and
  // also when shortened: "h" stands for Hayır, "e" for Evet.
  static_cast<TBooleanField*>(DS.FieldByName(L"ACTIVE"))->SetDisplayValues(L"Evet;Hayır");
  DS.AppendRecord({true});
  DS.AppendRecord({false});
  DS.AppendRecord({false});
  TFakeDBGrid Grid(&DS);
  // One record is true and two are false. "<> h" means not false and finds one; "in (e, false)"
  // mixes a display word with the plain literal and finds three.
  const struct {
    const wchar_t* Text;
    Integer Count;
  } Cases[] = {{L"evet", 1}, {L"= Hayır", 2}, {L"<> h", 1}, {L"TRUE", 1}, {L"in (e, false)", 3}, {L"=h or =e", 3}};
  for (const auto& C : Cases) {
    TSTFilterExpressionKv& E = Grid.Col(0)->Filter.Expression;
    E.ExpressionType = botBoolean;
    ParseSTFilterExpression(C.Text, E, fdoAuto);
    // The same count is expected with and without In(, so both ways of writing a list must mean
    // the same.
    for (bool In : {false, true}) {
      String Built;
      BuildGridFilterString(&Grid, DefaultFilterConditionText, nullptr, false, true, false, In, Built);
      DS.SetFilter(Built);
      DS.SetFiltered(true);
      EXPECT_EQ(DS.GetRecordCount(), C.Count) << UTF8Encode(C.Text) << " => " << UTF8Encode(Built);
      DS.SetFiltered(false);
    }
  }
  TSTFilterExpressionKv& E = Grid.Col(0)->Filter.Expression;
  // The parser accepts W, because a boolean operand stays text until the filter is built; the
  // field's own words are not consulted before that.
  ParseSTFilterExpression(L"= W", E, fdoAuto);
  // An earlier filter text is put in, to show below that a refused build leaves it untouched.
  String Built = L"[ACTIVE] = 'True'";
  try {
    BuildGridFilterString(&Grid, DefaultFilterConditionText, nullptr, false, true, false, false, Built);
    ADD_FAILURE() << "built " << UTF8Encode(Built);
  } catch (const EDatabaseError& X) {
    EXPECT_EQ(X.Message(), L"'W' is not a valid value for field 'ACTIVE'");
  }
  EXPECT_EQ(Built, L"[ACTIVE] = 'True'");
}

// Whatever a user types that parses, the standard builder either refuses with an error or writes
// a filter that the dataset reads; for every operand type and with and without In(. A dataset may
// still find a filter too long for it (this one's byte code holds 64 KB): a limit of the dataset
// that the builder cannot know, refused with its own clear error.
TEST(ColumnFilterFuzz, WhatParsesBuildsAFilterTheDatasetReads) {
  FilterGrid F(true);
  std::vector<TBytes> Seeds;
  for (const wchar_t* T : {L">5 AND <10", L"IN (1,2,3)", L"abc", L"abc and def", L"= NULL", L"<> null", L"'it''s'",
                           L">= NOW", L"~ab%", L"!~ab", L"=1 | =2", L"not in (1,null)", L"-2.5", L"= 'a or b'",
                           L"<0 or = null", L"in ('a', 'b')", L"1.1.2020", L"> 31.12.1999 10:00"})
    Seeds.push_back(FuzzBytes(UTF8Encode(T)));
  TFuzzSuite Suite{"column filter", Seeds, 6000, 0x9B05688C2B3E6C1FULL,
                   {" and ", " or ", "!", "not ", "(", ")", ",", "'", "null", "in (", "like ", "=", "<>", "  ", "now",
                    "1e400", "99999", "-", "%", "~", "|", "&"}};
  // Long runs like those of the one-pass test, and a number too large for a double, are handed
  // over as they are instead of waiting for random changes to produce them.
  Suite.Hostile = {FuzzBytes(std::string(15000, '!')), FuzzBytes("x " + UTF8Encode(Repeat(L"not ", 3200))),
                   FuzzBytes("a" + std::string(40000, ' ') + "b"), FuzzBytes("= " + std::string(400, '9')),
                   FuzzBytes("now")};
  // Indexed by column: A, B, C and D of FilterGrid. C is an integer field but takes the same
  // operand type as the float A.
  const TSTOperandTypeKv Types[] = {botNumber, botString, botNumber, botDateTime};
  Fuzz(Suite, [&](const TBytes& B) {
    const String Text = UTF8ToString(std::string(B.begin(), B.end()));
    for (Integer Column = 0; Column < 4; ++Column) {
      // The grid lives through the whole run, so what an earlier input left in a column has to be
      // cleared before the next one is tried.
      for (Integer I = 0; I < 4; ++I) F.SetFilter(I, botNon, L"");
      try {
        F.SetFilter(Column, Types[Column], Text);
      } catch (const Exception&) {
        continue;  // refused as typed
      }
      for (bool In : {false, true}) {
        String Built;
        try {
          Built = F.Build(In);
        } catch (const EDatabaseError&) {
          // EDatabaseError alone counts as a refusal. Another exception type from the builder is
          // not caught here.
          continue;  // refused when built
        }
        try {
          // Filtering is never switched on in this test; it depends on SetFilter itself raising
          // for a text that it cannot read.
          F.DS->SetFilter(Built);
        } catch (const EDatabaseError& X) {
          // Searching backwards from position 0 can match only at the start, so this asks whether
          // the message begins with these words.
          if (X.Message().rfind(L"Filter expression is too long", 0) != 0)
            ADD_FAILURE() << "column " << Column << ": " << UTF8Encode(Text) << " built " << UTF8Encode(Built)
                          << ", which the dataset refuses: " << UTF8Encode(X.Message());
        } catch (const Exception& X) {
          ADD_FAILURE() << "column " << Column << ": " << UTF8Encode(Text) << " built " << UTF8Encode(Built)
                        << ", which the dataset refuses: " << UTF8Encode(X.Message());
        }
        F.DS->SetFilter(L"");
      }
    }
  });
}

// What a user types under a column of any kind the builder takes: the standard builder either
// refuses it with an error or writes a filter that the dataset reads and runs over its records.
TEST(ColumnFilterFuzz, EveryColumnKindBuildsAFilterTheDatasetRuns) {
  // The position in this array is also the column number and the number in the field's name, so F4
  // is the boolean column.
  const TFieldType Kinds[] = {ftString,  ftSmallint, ftInteger,  ftWord,     ftBoolean,  ftFloat,    ftCurrency,
                              ftBCD,     ftDate,     ftTime,     ftDateTime, ftAutoInc,  ftMemo,     ftWideString,
                              ftLargeint, ftGuid,    ftTimeStamp, ftFMTBcd,  ftWideMemo, ftLongWord, ftShortint,
                              ftByte,    ftExtended, ftSingle};
  const Integer N = Integer(std::size(Kinds));
  // The grid's own dataset: the in-memory table, which compiles filters with the framework's parser.
  TMemTableKv DS(nullptr);
  for (Integer I = 0; I < N; ++I) {
    // Text fields need a size, while memos and the other kinds are given 0. A GUID takes 38
    // characters: 32 hex digits, 4 hyphens and 2 braces.
    const bool Sized = STFldTypeMapKv[Kinds[I]] == botString && Kinds[I] != ftMemo && Kinds[I] != ftWideMemo;
    DS.GetFieldDefs()->Add(L"F" + IntToStr(I), Kinds[I], Kinds[I] == ftGuid ? 38 : Sized ? 20 : 0);
    if (Kinds[I] == ftBCD || Kinds[I] == ftFMTBcd) DS.GetFieldDefs()->GetItem(I)->SetPrecision(18);
  }
  DS.CreateDataSet();
  // A record of small values, one of larger ones, and one of Nulls.
  for (Integer R = 0; R < 2; ++R) {
    DS.Append();
    for (Integer I = 0; I < N; ++I) {
      TField* F = DS.GetFields()->GetField(I);
      // The auto-increment field is left to the table.
      if (Kinds[I] == ftAutoInc) continue;
      // The GUID is dealt with before the general text case because it needs a value in GUID form,
      // not "a".
      if (Kinds[I] == ftGuid) F->SetAsString(R ? L"{0B5E7F3A-1C2D-4E5F-8A9B-0C1D2E3F4A5B}" : L"{00000000-0000-0000-0000-000000000001}");
      else if (STFldTypeMapKv[Kinds[I]] == botString) F->SetAsString(R ? L"it's Ğ" : L"a");
      else if (Kinds[I] == ftBoolean) F->SetAsBoolean(R == 1);
      else if (STFldTypeMapKv[Kinds[I]] == botDateTime) F->SetAsDateTime(R ? 45000.75 : 2.5);
      else F->SetAsFloat(R ? 100 : 1);
    }
    DS.Post();
  }
  // Posting without setting a field gives the record of Nulls.
  DS.Append();
  DS.Post();
  TFakeDBGrid Grid(&DS);
  std::vector<TBytes> Seeds;
  for (const wchar_t* T : {L">5 AND <10", L"IN (1,2,3)", L"abc", L"= NULL", L"<> null", L"'it''s'", L">= NOW", L"now",
                           L"~ab%", L"true", L"=false", L"-2.5", L"1.1.2020", L"> 31.12.1999 10:00", L"12:30",
                           L"{00000000-0000-0000-0000-000000000001}", L"not in (1,null)", L"=1 | =2"})
    Seeds.push_back(FuzzBytes(UTF8Encode(T)));
  TFuzzSuite Suite{"column kinds", Seeds, 1200, 0xA0761D6478BD642FULL,
                   {" and ", " or ", "!", "(", ")", ",", "'", "null", "in (", "=", "<>", "now", "today", "true",
                    "1e400", "99999999999", "-", "%", ":", "."}};
  Integer Case = 0;
  Fuzz(Suite, [&](const TBytes& B) {
    const String Text = UTF8ToString(std::string(B.begin(), B.end()));
    // Each input is tried on one column, taken in turn: with 24 kinds, inputs 0 and 24 both go to
    // column 0. Which column an input meets therefore depends on its place in the run.
    const Integer Column = Case++ % N;
    // A new expression also resets the operand type, so the other columns contribute nothing to
    // the filter.
    for (Integer I = 0; I < N; ++I) Grid.Col(I)->Filter.Expression = TSTFilterExpressionKv();
    TSTFilterExpressionKv& E = Grid.Col(Column)->Filter.Expression;
    E.ExpressionType = STFldTypeMapKv[Kinds[Column]];
    try {
      ParseSTFilterExpression(Text, E, fdoAuto);
    } catch (const Exception&) {
      return;  // refused as typed
    }
    for (bool In : {false, true}) {
      String Built;
      try {
        BuildGridFilterString(&Grid, DefaultFilterConditionText, nullptr, false, true, false, In, Built);
      } catch (const EDatabaseError&) {
        continue;  // refused when built
      }
      try {
        DS.SetFilter(Built);
        DS.SetFiltered(true);
        // Walking the records makes the filter run on their values, Nulls included, so errors that
        // appear in evaluation and not in compiling are found too.
        DS.First();
        while (!DS.Eof()) DS.Next();
      } catch (const Exception& X) {
        if (X.Message().rfind(L"Filter expression is too long", 0) != 0)
          ADD_FAILURE() << "column " << Column << ": " << UTF8Encode(Text) << " built " << UTF8Encode(Built)
                        << ", which the dataset refuses: " << UTF8Encode(X.Message());
      }
      // Reached after an exception as well, so the next input starts unfiltered and with an empty
      // filter.
      DS.SetFiltered(false);
      DS.SetFilter(L"");
    }
  });
}

// The kinds mapped to botNon, such as ftBlob, cannot be filtered by their column, since the
// builder skips a column of that type.
TEST(ColumnFilterTables, OperandTypesOfFieldTypes) {
  EXPECT_EQ(STFldTypeMapKv[ftInteger], botNumber);
  EXPECT_EQ(STFldTypeMapKv[ftFMTBcd], botNumber);
  EXPECT_EQ(STFldTypeMapKv[ftSingle], botNumber);
  EXPECT_EQ(STFldTypeMapKv[ftTimeStamp], botDateTime);
  EXPECT_EQ(STFldTypeMapKv[ftBoolean], botBoolean);
  EXPECT_EQ(STFldTypeMapKv[ftWideMemo], botString);
  EXPECT_EQ(STFldTypeMapKv[ftBlob], botNon);
  EXPECT_EQ(STFldTypeMapKv[ftTimeStampOffset], botNon);
  // There are two name tables: this one has the short form "!In", while the SQL one, which
  // Describe prints, has "NOT IN". EXPECT_STREQ compares the characters and not the pointers.
  EXPECT_STREQ(STFilterOperatorsStrMapKv[foNotIn], L"!In");
  EXPECT_STREQ(STFilterOperatorsSQLStrMapKv[foNotEqualToNull], L"<> NULL");
}
