/*
 * Checks what the default center puts into a column's filter list: command rows in the first test,
 * data values in the others. The value tests go through DataValues, which lets the center fill a
 * temporary string list and copies its texts into a vector, so an expectation compares order as
 * well as content. Every test builds its own grid, so filters, lookups and options set in one do
 * not reach another.
 */
#include <gtest/gtest.h>

#include <vector>

#include "kvlib/axisgrid/dbaxisgrids/DBLookupUtilsKv.h"
#include "kvlib/dbgrid/DBGridKv.h"
#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"
#include "tests/kvlib/dbgrid/DBGridKvViewTestUtil.h"

using namespace dbgridtest;

namespace filterliststest {

std::vector<String> Texts(TStrings* Items) {
  std::vector<String> R;
  for (Integer I = 0; I < Items->GetCount(); ++I) R.push_back(Items->GetStrings(I));
  return R;
}

// The data values the center lists for a column.
std::vector<String> DataValues(TCustomDBGridKv* Grid, TColumnKv* Column) {
  TStringList Items;
  DBGridKvDefaultCenter()->StandardFillSTFilterListDataValues(Grid, Column, &Items);
  return Texts(&Items);
}

}  // namespace filterliststest

using namespace filterliststest;

TEST(DBGridKvFilterLists, CommandRowsFollowSortingAndInstantApply) {
  TDBGridKvFixture F;
  F.Customize({L"NAME"});
  TColumnKv* Column = F.Column(0);
  Column->GetTitle()->SetTitleButton(true);
  struct {
    bool AutoSort, InstantApply;
    std::vector<String> Rows;
  } Cases[] = {
      {false, false, {L"(Filtreyi sıfırla)", L"(Filtreyi uygula)", L"(Özel...)", L"(Tümü)", L"(Dolu)", L"(Boş)"}},
      {false, true, {L"(Filtreyi sıfırla)", L"(Özel...)", L"(Tümü)", L"(Dolu)", L"(Boş)"}},
      {true, true, {L"(Küçükten büyüğe)", L"(Büyükten küçüğe)", L"-", L"(Filtreyi sıfırla)", L"(Özel...)", L"(Tümü)",
                    L"(Dolu)", L"(Boş)"}},
  };
  for (auto& C : Cases) {
    // The option is taken out before it is added back, so a case does not inherit it from the one
    // before. The title button stays on throughout, so the sort rows depend on the option, not on
    // the button alone.
    TDBGridKvOptions Options = F.Grid->GetOptionsKv() - TDBGridKvOptions{dghAutoSortMarking};
    if (C.AutoSort) Options << dghAutoSortMarking;
    F.Grid->SetOptionsKv(Options);
    F.Grid->GetSTFilter()->SetInstantApply(C.InstantApply);
    TStringList Items;
    DBGridKvDefaultCenter()->DefaultFillSTFilterListCommandValues(F.Grid, Column, &Items);
    EXPECT_EQ(Texts(&Items), C.Rows);
    for (Integer I = 0; I < Items.GetCount(); ++I) {
      auto* Item = dynamic_cast<TDBGridFilterPopupListboxItemKv*>(Items.GetObjects(I));
      ASSERT_NE(Item, nullptr) << I;
      EXPECT_FALSE(Item->IsDataItem());
    }
  }
  TStringList Items;
  // The grid still has the last case's settings, so the sort rows lead. With both flags false the
  // list ends at (Tümü), without (Dolu) and (Boş).
  DBGridKvDefaultCenter()->StandardFillSTFilterListCommandValues(F.Grid, Column, &Items, false, false);
  EXPECT_EQ(Items.GetStrings(Items.GetCount() - 1), L"(Tümü)");
  EXPECT_EQ(Items.GetObjects(0), DBGridKvFilterSortItem(smUpKv));
}

TEST(DBGridKvFilterLists, ValuesAreThoseTheOtherColumnsLetThrough) {
  dbgridviewtest::TViewFixture F(6);
  TDBGridColumnsKv* Columns = F.Grid->GetColumns();
  TColumnKv* Name = Columns->GetColumn(1);
  TColumnKv* Price = Columns->GetColumn(2);
  EXPECT_EQ(DataValues(F.Grid, Name), (std::vector<String>{L"R1", L"R2", L"R3", L"R4", L"R5", L"R6"}));

  Price->GetSTFilter()->SetExpressionStr(L"> 2 AND < 6");
  Name->GetSTFilter()->SetExpressionStr(L"='R4'");
  // Record 4 alone passes both filters, yet the list shows R3 to R5, the records priced 3, 4 and
  // 5.
  EXPECT_EQ(DataValues(F.Grid, Name), (std::vector<String>{L"R3", L"R4", L"R5"})) << "the column's own filter drops out";
  // Gathering the values must leave the stored expressions of both columns intact.
  EXPECT_EQ(Name->GetSTFilter()->Expression().Operator1, foEqual);
  EXPECT_EQ(Price->GetSTFilter()->Expression().Relation, foAND);
  EXPECT_EQ(DataValues(F.Grid, Price), (std::vector<String>{L"4"})) << "the name filter restricts the prices";
  EXPECT_FALSE(F.Grid->SuppressDataSetChanged());
  EXPECT_EQ(Name->GetCurrentFieldValueList(), Name->GetCurrentFieldValueList());
}

TEST(DBGridKvFilterLists, LookupValuesAreDisplayTextsSorted) {
  dbgridviewtest::TViewFixture F(4);
  auto* Cities = new TArrayDataSet(F.Form.Form);
  Cities->GetFieldDefs()->Add(L"CITY_ID", ftInteger);
  Cities->GetFieldDefs()->Add(L"CITY", ftWideString, 20);
  Cities->Open();
  Cities->AppendRecord({1, L"Berlin"});
  Cities->AppendRecord({2, L"Ankara"});
  Cities->AppendRecord({3, L"Çorum"});
  Cities->First();
  TColumnKv* Id = F.Grid->GetColumns()->GetColumn(0);
  TDBLookupDataKv* L = Id->GetLookupParams();
  // IDs 1 to 4 meet city keys 1 to 3, so 4 finds no city. Sorting is by the shown text: Ankara
  // precedes Berlin although its key is higher.
  L->SetKeyFieldNames(L"ID");
  L->SetLookupDataSet(Cities);
  L->SetLookupKeyFieldNames(L"CITY_ID");
  L->SetLookupDisplayFieldName(L"CITY");
  ASSERT_TRUE(L->GetLookupActive());
  EXPECT_EQ(DataValues(F.Grid, Id), (std::vector<String>{L"4", L"Ankara", L"Berlin", L"Çorum"}))
      << "a key the list does not hold stays as its key text";

  // The drop-down's special row comes first.
  Id->GetDropDownSpecRow()->SetCellsText(L"(hiçbiri)");
  Id->GetDropDownSpecRow()->SetVisible(true);
  EXPECT_EQ(DataValues(F.Grid, Id).front(), L"(hiçbiri)");
}

TEST(DBGridKvFilterLists, KeyListValuesShowAsPickListTexts) {
  dbgridviewtest::TViewFixture F(3);
  TColumnKv* Name = F.Grid->GetColumns()->GetColumn(1);
  Name->GetKeyList()->SetCommaText(L"R1,R2");
  Name->GetPickList()->SetCommaText(L"Zeytin,Armut");
  // Keys and texts pair by position: R1 shows as Zeytin, R2 as Armut, and R3 has no key entry and
  // keeps its value. The order follows the shown texts.
  EXPECT_EQ(DataValues(F.Grid, Name), (std::vector<String>{L"Armut", L"R3", L"Zeytin"}));
}

TEST(DBGridKvFilterLists, NoTableNoValues) {
  TDBGridKvFixture F;
  F.Customize({L"NAME"});
  EXPECT_TRUE(DataValues(F.Grid, F.Column(0)).empty());
}
