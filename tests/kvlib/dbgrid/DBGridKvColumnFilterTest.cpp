/*
 * Checks how a column filter converts between three forms of one condition: the text, the record
 * of operators and operands, and the ticked rows of a value list. A table of cases runs against a
 * single fixture, so a case replaces the condition that an earlier one left in the same column's
 * filter. Expr builds the records, SameRecord compares them, and TListItems carries rows with
 * their check flags. Where a pick list or a lookup dataset stands behind the column, the text
 * keeps the displayed name while the record holds the key.
 */
#include <gtest/gtest.h>

#include <vector>

#include "kvlib/axisgrid/dbaxisgrids/DBLookupUtilsKv.h"
#include "kvlib/dbgrid/DBGridKv.h"
#include "kvlib/foundation/DBUtilsKv.h"
#include "kvlib/foundation/ToolCtrlsKv.h"
#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"

using namespace dbgridtest;

namespace columnfiltertest {

// The grid fixture with one column per field: ID, NAME, PRICE, CREATED.
struct TFilterFixture : TDBGridKvFixture {
  TFilterFixture() { Customize({L"ID", L"NAME", L"PRICE", L"CREATED"}); }
  TSTColumnFilterKv* Filter(Integer I) const { return Column(I)->GetSTFilter(); }
};

// With the defaults this yields a one-condition record: no relation, no second operator, and
// EmptyParam as the second operand. The operands come last in each half so that a second condition
// can simply be appended to the call.
TSTFilterExpressionKv Expr(TSTOperandTypeKv Type, TSTFilterOperatorKv Op1, const Variant& Operand1,
                           TSTFilterOperatorKv Relation = foNon, TSTFilterOperatorKv Op2 = foNon,
                           const Variant& Operand2 = EmptyParam) {
  TSTFilterExpressionKv E;
  E.ExpressionType = Type;
  E.Operator1 = Op1;
  E.Operand1 = Operand1;
  E.Relation = Relation;
  E.Operator2 = Op2;
  E.Operand2 = Operand2;
  return E;
}

// Operators, relation and operands alike (arrays element by element).
::testing::AssertionResult SameRecord(const TSTFilterExpressionKv& A, const TSTFilterExpressionKv& B) {
  auto Same = [](const Variant& X, const Variant& Y) {
    // Null, Empty and EmptyParam all count as "no operand", because a parsed record need not mark
    // a missing operand the same way as the one Expr built.
    bool XAbsent = VarIsNull(X) || VarIsEmpty(X) || VarIsEmptyParam(X);
    bool YAbsent = VarIsNull(Y) || VarIsEmpty(Y) || VarIsEmptyParam(Y);
    // An absent operand matches only another absent one, and DBVarValuesEqual is asked only when
    // both operands hold something.
    return XAbsent || YAbsent ? XAbsent == YAbsent : DBVarValuesEqual(X, Y);
  };
  if (A.ExpressionType != B.ExpressionType || A.Operator1 != B.Operator1 || A.Relation != B.Relation ||
      A.Operator2 != B.Operator2 || !Same(A.Operand1, B.Operand1) || !Same(A.Operand2, B.Operand2))
    return ::testing::AssertionFailure() << "records differ";
  return ::testing::AssertionSuccess();
}

// A list of data rows (no item objects) with the given rows checked.
struct TListItems {
  // Checks has one flag per row of Items, in the same order. The indexes in Checked must be
  // smaller than the number of texts, since the vector access does not test them.
  TStringList Items;
  std::vector<bool> Checks;
  TListItems(std::initializer_list<const wchar_t*> Texts, std::initializer_list<Integer> Checked) {
    for (const wchar_t* T : Texts) Items.Add(T);
    Checks.assign(Texts.size(), false);
    for (Integer I : Checked) Checks[size_t(I)] = true;
  }
};

}  // namespace columnfiltertest

using namespace columnfiltertest;

// Strings inside a list are quoted while numbers stay bare. A record without a first operator or
// without an operand type gives an empty text, even though an operand is present. Both getters
// must agree after SetExpression.
TEST(DBGridKvColumnFilter, RecordIsWrittenAsColumnText) {
  TFilterFixture F;
  struct {
    Integer Col;
    TSTFilterExpressionKv E;
    const wchar_t* Text;
  } Cases[] = {
      {2, Expr(botNumber, foGreaterThan, 5.0, foAND, foLessThan, 10.0), L"> 5 AND < 10"},
      {1, Expr(botString, foIn, VarArrayOf({String(L"a"), String(L"b")})), L"In ('a','b')"},
      {1, Expr(botString, foNull, EmptyParam), L"=Null"},
      {1, Expr(botString, foNotNull, EmptyParam), L"<>Null"},
      {1, Expr(botString, foNon, String(L"x")), L""},
      {1, Expr(botNon, foEqual, String(L"x")), L""},
  };
  for (auto& C : Cases) {
    F.Filter(C.Col)->SetExpression(C.E);
    EXPECT_EQ(F.Filter(C.Col)->GetExpressionAsString(), C.Text);
    EXPECT_EQ(F.Filter(C.Col)->GetExpressionStr(), C.Text);
  }
}

// An operand is quoted for an outer blank, for being or ending in the word and/or in either case,
// and for a leading quote. A comma matters only under foIn, where it would separate elements.
// "order" merely starts with "or" and stays bare. A quote inside is doubled, so 'x becomes '''x':
// opening quote, doubled quote, x, closing quote.
TEST(DBGridKvColumnFilter, OperandTextIsQuotedWhereSyntaxWouldReadIt) {
  TFilterFixture F;
  struct {
    TSTFilterOperatorKv Op;
    const wchar_t* Value;
    const wchar_t* Text;
  } Cases[] = {
      {foEqual, L" abc", L"' abc'"}, {foEqual, L"abc ", L"'abc '"},  {foEqual, L"or", L"'or'"},
      {foEqual, L"AND", L"'AND'"},   {foEqual, L"x Or", L"'x Or'"},  {foIn, L"a,b", L"'a,b'"},
      {foEqual, L"a,b", L"a,b"},     {foEqual, L"'x", L"'''x'"},     {foEqual, L"plain", L"plain"},
      {foEqual, L"order", L"order"},
  };
  for (auto& C : Cases) EXPECT_EQ(F.Filter(1)->GetOperandAsString(C.Op, String(C.Value)), C.Text) << C.Value;
  // Elements of an array are quoted one by one and joined with commas, without brackets: a and b,c
  // give a,'b,c'.
  EXPECT_EQ(F.Filter(1)->GetOperandAsString(foIn, VarArrayOf({String(L"a"), String(L"b,c")})), L"a,'b,c'");
}

// One ticked row gives an equality, several give an "in" list, and none gives an empty text. An
// empty row depends on the column: it becomes =Null for the numeric PRICE but ='' for the string
// NAME.
TEST(DBGridKvColumnFilter, CheckedRowsBecomeTheFilterText) {
  TFilterFixture F;
  struct {
    Integer Col;
    TListItems List;
    const wchar_t* Text;
  } Cases[] = {
      {1, TListItems({L"x", L"y", L"z"}, {0}), L"='x'"},
      {1, TListItems({L"x", L"y", L"z"}, {0, 1}), L"in ('x','y')"},
      {1, TListItems({L"O'Brien"}, {0}), L"='O''Brien'"},
      {1, TListItems({L"x", L"y"}, {}), L""},
      {2, TListItems({L"", L"2,5"}, {0}), L"=Null"},
      {1, TListItems({L""}, {0}), L"=''"},
  };
  for (auto& C : Cases) {
    F.Filter(C.Col)->SetExpressionFromListItems(&C.List.Items, C.List.Checks);
    EXPECT_EQ(F.Filter(C.Col)->GetExpressionStr(), C.Text);
  }
  // Command rows never become values.
  TListItems List({L"(Tümü)", L"x"}, {0, 1});
  // The object attached to the row marks it as a command. Both rows are ticked, but only x counts
  // as a value, so the result is an equality and not a list.
  List.Items.SetObjects(0, DBGridKvFilterSpecItem(ptFilterSpecItemAll));
  F.Filter(1)->SetExpressionFromListItems(&List.Items, List.Checks);
  EXPECT_EQ(F.Filter(1)->GetExpressionStr(), L"='x'");
}

// Equalities and lists tick rows, also when two equalities are joined by OR. A comparison such as
// > 'a' ticks nothing, although x, y and z would satisfy it. The null test ticks the empty row.
TEST(DBGridKvColumnFilter, FilterTicksTheRowsItSelects) {
  TFilterFixture F;
  TListItems List({L"x", L"y", L"z", L""}, {});
  struct {
    const wchar_t* Text;
    std::vector<bool> Checks;
  } Cases[] = {
      {L"in ('x','z')", {true, false, true, false}},
      {L"='y'", {false, true, false, false}},
      {L"='y' OR ='z'", {false, true, true, false}},
      {L"=Null", {false, false, false, true}},
      {L"> 'a'", {false, false, false, false}},
  };
  for (auto& C : Cases) {
    F.Filter(1)->SetExpressionStr(C.Text);
    // List.Checks still holds the ticks of the previous case, so the call has to clear flags as
    // well as set them: after x and z were ticked, ='y' must leave y alone.
    F.Filter(1)->SetListItemsCheckStates(&List.Items, List.Checks);
    EXPECT_EQ(List.Checks, C.Checks) << C.Text;
  }
}

// Every text the filter writes reads back into the record it came from (under the Turkish user too,
// whose decimal separator is the list separator).
TEST(DBGridKvColumnFilter, WrittenTextReadsBackIntoTheSameRecord) {
  TFilterFixture F;
  // The cases take values that are hard to write: quotes and commas inside texts, a date with and
  // without a time, a list with an absent element, a negative number, and a pattern containing the
  // word AND.
  struct {
    Integer Col;
    TSTFilterExpressionKv E;
  } Cases[] = {
      {1, Expr(botString, foEqual, String(L"O'Brien"))},
      {3, Expr(botDateTime, foGreaterOrEqual, VarFromDateTime(TDateTime(EncodeDate(2024, 5, 1).Val + EncodeTime(14, 30, 0, 0).Val)))},
      {3, Expr(botDateTime, foEqual, VarFromDateTime(EncodeDate(2024, 5, 1)))},
      {2, Expr(botNumber, foIn, VarArrayOf({1.5, 2.5}))},
      {2, Expr(botNumber, foNotIn, VarArrayOf({1.5, Variant(EmptyParam)}))},
      {1, Expr(botString, foIn, VarArrayOf({String(L"a,b"), String(L"it's")}))},
      {2, Expr(botNumber, foGreaterThan, -0.25, foOR, foLessOrEqual, 1e6)},
      {1, Expr(botString, foLike, String(L"%an AND%"))},
  };
  for (auto& C : Cases) {
    TSTColumnFilterKv* Filter = F.Filter(C.Col);
    Filter->SetExpression(C.E);
    const String Text = Filter->GetExpressionStr();
    // Clearing first makes sure that the record compared below comes from parsing the text and is
    // not the one set above.
    Filter->Clear();
    Filter->SetExpressionStr(Text);
    EXPECT_TRUE(SameRecord(Filter->Expression(), C.E)) << Text;
    // Writing the parsed record again must give the same text, so repeated saving and loading does
    // not alter it.
    EXPECT_EQ(Filter->GetExpressionAsString(), Text);
  }
}

TEST(DBGridKvColumnFilter, TextThatDoesNotParseLeavesTheFilterInForce) {
  TFilterFixture F;
  TSTColumnFilterKv* Filter = F.Filter(2);
  Filter->SetExpressionStr(L"> 3");
  // A copy taken by value, so it still shows the old record if a failed parse were to change the
  // filter.
  const TSTFilterExpressionKv Before = Filter->Expression();
  // In turn: a relation with no second condition, an unclosed quote, a word where the column needs
  // a number, and a relation with no first condition.
  for (const wchar_t* Bad : {L"> 5 AND", L"= 'abc", L"> abc", L"AND > 2"}) {
    EXPECT_THROW(Filter->SetExpressionStr(Bad), Exception) << Bad;
    EXPECT_EQ(Filter->GetExpressionStr(), L"> 3");
    EXPECT_TRUE(SameRecord(Filter->Expression(), Before)) << Bad;
  }
  // The loop accepts any Exception; here the incomplete condition is tied to the filter's own
  // error class.
  EXPECT_THROW(Filter->SetExpressionStr(L"> 5 AND"), EFilterExpressionErrorKv);
}

// Pick texts and keys pair up by position: Pear is second in its list, so the operand becomes the
// second key, P.
TEST(DBGridKvColumnFilter, PickListColumnFiltersByKeys) {
  TFilterFixture F;
  TColumnKv* Column = F.Column(1);
  Column->GetPickList()->SetCommaText(L"Apple,Pear");
  Column->GetKeyList()->SetCommaText(L"A,P");
  Column->GetSTFilter()->SetExpressionStr(L"=Pear");
  EXPECT_EQ(Column->GetSTFilter()->Expression().Operand1, Variant(String(L"P")));
  Column->GetSTFilter()->SetExpressionStr(L"in (Apple,Kiwi)");
  const Variant& Keys = Column->GetSTFilter()->Expression().Operand1;
  ASSERT_TRUE(VarIsArray(Keys));
  EXPECT_EQ(VarToStr(Keys[0]), L"A");
  EXPECT_EQ(VarToStr(Keys[1]), L"Kiwi") << "a text in neither list stays";
  // The text still shows Apple although the operand holds A, so the key does not leak into what
  // the user reads.
  EXPECT_EQ(Column->GetSTFilter()->GetExpressionStr(), L"in (Apple,Kiwi)");
}

TEST(DBGridKvColumnFilter, AssignCopiesTheListSettingsAndRefusesOtherClasses) {
  TFilterFixture F;
  TDataSource List(nullptr);
  TSTColumnFilterKv* A = F.Filter(0);
  A->SetDataField(L"X");
  A->SetKeyField(L"K");
  A->SetListField(L"L");
  A->SetVisible(false);
  A->SetListSource(&List);
  A->SetExpressionStr(L"= 5");
  F.Filter(1)->Assign(A);
  EXPECT_EQ(F.Filter(1)->GetDataField(), L"X");
  EXPECT_EQ(F.Filter(1)->GetKeyField(), L"K");
  EXPECT_EQ(F.Filter(1)->GetListField(), L"L");
  EXPECT_FALSE(F.Filter(1)->GetVisible());
  EXPECT_EQ(F.Filter(1)->GetListSource(), &List);
  EXPECT_EQ(F.Filter(1)->GetExpressionStr(), L"") << "the condition is not a setting";
  // List is declared after F and is therefore destroyed before it. Both filters drop their pointer
  // to it while it still exists.
  A->SetListSource(nullptr);
  F.Filter(1)->SetListSource(nullptr);
  TFont Font;
  EXPECT_THROW(F.Filter(1)->Assign(&Font), EConvertError);
}

// ---- Lookup columns -------------------------------------------------------------------------------------

namespace columnfiltertest {

// The ID column shows a city from a list of cities by its key.
struct TCityFixture : TFilterFixture {
  TArrayDataSet* Cities;
  // The dataset is created with the fixture's form as owner, so there is no delete here. The base
  // fixture is constructed first, which means the form and its columns already exist.
  TCityFixture() : Cities(new TArrayDataSet(Form.Form)) {
    Cities->GetFieldDefs()->Add(L"CITY_ID", ftInteger);
    Cities->GetFieldDefs()->Add(L"CITY", ftWideString, 20);
    Cities->Open();
    Cities->AppendRecord({1, L"Ankara"});
    Cities->AppendRecord({2, L"Berlin"});
    Cities->AppendRecord({3, L"Çorum"});
    Cities->First();
    // These settings join the grid's ID to CITY_ID and show CITY instead, so an ID of 2 appears as
    // Berlin.
    TDBLookupDataKv* L = Column(0)->GetLookupParams();
    L->SetKeyFieldNames(L"ID");
    L->SetLookupDataSet(Cities);
    L->SetLookupKeyFieldNames(L"CITY_ID");
    L->SetLookupDisplayFieldName(L"CITY");
  }
};

}  // namespace columnfiltertest

TEST(DBGridKvColumnFilter, LookupTextIsKeptAndItsKeyFilters) {
  TCityFixture F;
  TSTColumnFilterKv* Filter = F.Filter(0);
  ASSERT_TRUE(F.Column(0)->GetLookupParams()->GetLookupActive());
  EXPECT_TRUE(Filter->ListIsLookup());
  EXPECT_EQ(Filter->CurrentListDataSet(), F.Cities);
  EXPECT_EQ(Filter->CurrentListField(), L"CITY");
  EXPECT_EQ(Filter->CurrentDataField(), L"ID");

  // A bare word without an operator is read as an equality. The expression type is string, as the
  // user types names, yet the operand is the integer key 2.
  Filter->SetExpressionStr(L"Berlin");
  EXPECT_EQ(Filter->GetExpressionStr(), L"Berlin");
  EXPECT_EQ(Filter->Expression().ExpressionType, botString);
  EXPECT_EQ(Filter->Expression().Operator1, foEqual);
  EXPECT_EQ(Filter->Expression().Operand1.AsInteger(), 2);

  Filter->SetExpressionStr(L"in (Ankara, Çorum)");
  ASSERT_TRUE(VarIsArray(Filter->Expression().Operand1));
  EXPECT_EQ(Filter->Expression().Operand1[0].AsInteger(), 1);
  EXPECT_EQ(Filter->Expression().Operand1[1].AsInteger(), 3);

  // A name the list does not hold is refused like a typo, and the filter stays.
  const TSTFilterExpressionKv Before = Filter->Expression();
  // A try block is used instead of EXPECT_THROW because the message is examined too: it has to
  // name the text that was not found.
  try {
    Filter->SetExpressionStr(L"Zzz");
    ADD_FAILURE() << "no error";
  } catch (EFilterExpressionErrorKv& E) {
    EXPECT_NE(Pos(L"Zzz", E.Message()), 0) << E.Message();
  }
  EXPECT_EQ(Filter->GetExpressionStr(), L"in (Ankara, Çorum)");
  EXPECT_TRUE(SameRecord(Filter->Expression(), Before));

  // The empty name is the null test.
  Filter->SetExpressionStr(L"=''");
  EXPECT_EQ(Filter->Expression().Operator1, foNull);
  // An empty text removes the condition altogether, unlike the quoted empty name above, which
  // tests for null.
  Filter->SetExpressionStr(L"");
  EXPECT_EQ(Filter->Expression().Operator1, foNon);
}

TEST(DBGridKvColumnFilter, LookupKeysTickTheirDisplayTexts) {
  TCityFixture F;
  TSTColumnFilterKv* Filter = F.Filter(0);
  // The record now holds the keys 2 and 3, while the rows below hold city names. Ticking must
  // therefore translate between keys and names before it compares.
  Filter->SetExpressionStr(L"in (Berlin, Çorum)");
  TListItems List({L"Ankara", L"Berlin", L"Çorum"}, {});
  Filter->SetListItemsCheckStates(&List.Items, List.Checks);
  EXPECT_EQ(List.Checks, (std::vector<bool>{false, true, true}));
  // The same translation backwards: the keys 2 and 3 are written as their names, joined without a
  // blank.
  EXPECT_EQ(Filter->GetOperandAsString(foIn, Filter->Expression().Operand1), L"Berlin,Çorum");
}
