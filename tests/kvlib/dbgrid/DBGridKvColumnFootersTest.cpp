// Column footers: the aggregate item each footer keeps in the grid's sum list as its value type
// asks, the assigned values with their defaults and stored rules, copying, and the grid's sum
// list.

#include <gtest/gtest.h>

#include "framework/Classes.h"
#include "framework/DB.h"
#include "kvlib/dbgrid/DBGridKv.h"
#include "tests/kvlib/dbgrid/DBGridKvColumnsTestUtil.h"

using namespace dbgridtest;

namespace dbgridfooterstest {

// The one collection in which the footers of all columns keep their aggregate items, so its count
// shows whether items are created and freed as they should be.
TDBSumCollection* Sums(TColumnChangesFixture& G) { return G.Grid->GetSumList()->GetSumCollection(); }

}  // namespace dbgridfooterstest

using namespace dbgridfooterstest;

// The numeric PRICE aligns right and the string NAME left; a column whose field does not exist
// falls back to left. A footer added to the column's list takes its default from the same field as
// the main footer.
TEST(DBGridKvColumnFooters, DefaultAlignmentFollowsTheField) {
  TColumnChangesFixture G;
  G.Customize({L"NOPE", L"PRICE", L"NAME"});
  EXPECT_EQ(G.Column(0)->GetFooter()->GetAlignment(), taLeftJustify);
  EXPECT_EQ(G.Column(1)->GetFooter()->GetAlignment(), taRightJustify);
  EXPECT_EQ(G.Column(2)->GetFooter()->GetAlignment(), taLeftJustify);
  TColumnFooterKv* Loose = G.Column(1)->GetFooters()->Add();
  EXPECT_EQ(Loose->GetAlignment(), taRightJustify);
}

// The steps form one sequence on a single footer, so their order matters: the maximum has to
// follow types that need no item in order to show that a fresh one is made.
TEST(DBGridKvColumnFooters, AggregateItemFollowsTheValueType) {
  TColumnChangesFixture G;
  G.Customize({L"PRICE", L"NAME"});
  TColumnFooterKv* Footer = G.Column(0)->GetFooter();
  ASSERT_EQ(Sums(G)->GetCount(), 0);
  struct TStep {
    const wchar_t* What;
    TFooterValueType Type;
    const wchar_t* FieldName;
    // When this is false, the operation and item field of the step are mere fillers and are not
    // compared.
    bool HasItem;
    TGroupOperation Operation;
    const wchar_t* ItemField;
  } Steps[] = {
      {L"sum of the column's field", fvtSum, L"", true, goSum, L"PRICE"},
      {L"sum of a named field", fvtSum, L"ID", true, goSum, L"ID"},
      {L"average", fvtAvg, L"ID", true, goAvg, L"ID"},
      {L"count keeps no field", fvtCount, L"ID", true, goCount, L""},
      {L"minimum of the column's field", fvtMin, L"", true, goMin, L"PRICE"},
      {L"static text frees the item", fvtStaticText, L"", false, goSum, L""},
      {L"field value needs none", fvtFieldValue, L"", false, goSum, L""},
      {L"maximum makes a new one", fvtMax, L"", true, goMax, L"PRICE"},
  };
  Integer LastID = -1;
  for (const TStep& S : Steps) {
    Footer->SetValueType(S.Type);
    // The item is examined only after both setters have run, since in between it may still combine
    // the new type with the previous step's field name. An empty name means the column's own
    // field.
    Footer->SetFieldName(S.FieldName);
    ASSERT_EQ(Sums(G)->GetCount(), S.HasItem ? 1 : 0) << S.What;
    EXPECT_EQ(Footer->GetDBSum() != nullptr, S.HasItem) << S.What;
    if (!S.HasItem) {
      // With no item behind it, a footer reports Null and not zero.
      EXPECT_TRUE(VarIsNull(Footer->GetSumValue())) << S.What;
      continue;
    }
    TDBSum* Sum = Sums(G)->GetItem(0);
    EXPECT_EQ(Footer->GetDBSum(), Sum) << S.What;
    EXPECT_EQ(Sum->GetGroupOperation(), S.Operation) << S.What;
    EXPECT_EQ(Sum->GetFieldName(), S.ItemField) << S.What;
    // Comparing IDs and not pointers is deliberate: a new item could be allocated at the address
    // of the freed one.
    if (S.Type == fvtMax) { EXPECT_NE(Sum->GetID(), LastID) << "a new item after the static text"; }
    LastID = Sum->GetID();
  }
  // A further footer keeps its own item; the column takes both along when it goes.
  G.Column(1)->GetFooters()->Add()->SetValueType(fvtCount);
  EXPECT_EQ(Sums(G)->GetCount(), 2);
  // The higher index goes first, so column 0 keeps its place for the second delete.
  delete G.Column(1);
  EXPECT_EQ(Sums(G)->GetCount(), 1);
  delete G.Column(0);
  EXPECT_EQ(Sums(G)->GetCount(), 0);
}

TEST(DBGridKvColumnFooters, FootersShowTheSumListsValues) {
  TColumnChangesFixture G;
  G.Customize({L"PRICE", L"NAME"});
  // The footer's field name stays empty, so the sum runs over PRICE. The second aggregate sits in
  // an added footer, which shows that those get values as well.
  G.Column(0)->GetFooter()->SetValueType(fvtSum);
  TColumnFooterKv* Count = G.Column(1)->GetFooters()->Add();
  Count->SetValueType(fvtCount);
  // (The grid hands its dataset to the sum list once its link does; here the test does.)
  G.Grid->GetSumList()->SetDataSet(G.F.DS);
  // The dataset is assigned before activation. After that the footers report the total of PRICE,
  // 12.75, and the number of records, 3.
  G.Grid->GetSumList()->SetActive(true);
  EXPECT_DOUBLE_EQ(G.Column(0)->GetFooter()->GetSumValue().AsDouble(), 12.75);
  EXPECT_EQ(Count->GetSumValue().AsInteger(), 3);
  // A grid freed with footers that aggregate lets its columns go before its sum list.
  delete G.Grid;
}

TEST(DBGridKvColumnFooters, SumListOfTheGrid) {
  TColumnChangesFixture G;
  TDBGridKvSumList* List = G.Grid->GetSumList();
  EXPECT_FALSE(List->GetActive());
  // Detaching the grid from its data source leaves the test alone in deciding which dataset the
  // list has and when it is active.
  G.Grid->SetDataSource(nullptr);
  List->SetDataSet(G.F.DS);
  List->SetActive(true);
  // The flag follows activation in both directions: set while the list is active, cleared once it
  // is switched off.
  EXPECT_TRUE(List->GetEventsOverloaded());
  List->SetActive(false);
  EXPECT_FALSE(List->GetEventsOverloaded());
  // Under an owner that is no data grid hooking raises and recalculating does nothing.
  TComponent Other(nullptr);
  TDBGridKvSumList Loose(&Other);
  EXPECT_FALSE(Loose.GetActive());
  EXPECT_THROW(Loose.SetDataSet(G.F.DS), EInvalidCast);
  // The failed call must not leave the dataset half assigned.
  EXPECT_EQ(Loose.GetDataSet(), nullptr);
  EXPECT_THROW(Loose.SetActive(true), EInvalidCast);
  // No expectation follows; the check is that the call returns without raising.
  Loose.RecalcAll();
}

// Being assigned and being stored are separate: a value equal to the default counts as assigned
// once it is set, yet is not stored. The update counter shows which setters make the grid refresh.
TEST(DBGridKvColumnFooters, AssignedValuesAndStoredRules) {
  TColumnChangesFixture G;
  G.Customize({L"PRICE"});
  TColumnFooterKv* Footer = G.Column(0)->GetFooter();
  TColor Default = Footer->GetColor();
  EXPECT_EQ(Default, G.Grid->GetFooterColor());

  Integer Before = G.Updates();
  // Setting the default colour for the first time changes the assigned set, so it costs one
  // update. Repeating it changes nothing and costs none.
  Footer->SetColor(Default);
  EXPECT_TRUE(Footer->GetAssignedValues().Contains(cvFooterColor));
  EXPECT_FALSE(Footer->IsColorStored()) << "equal to the default";
  EXPECT_EQ(G.Updates(), Before + 1);
  Footer->SetColor(Default);
  EXPECT_EQ(G.Updates(), Before + 1) << "the same assigned value";
  Footer->SetColor(clYellow);
  EXPECT_TRUE(Footer->IsColorStored());
  EXPECT_EQ(G.Updates(), Before + 2);

  // False is the default here, so the value becomes assigned without being stored; true differs
  // from the default and is stored.
  Footer->SetToolTips(false);
  EXPECT_TRUE(Footer->GetAssignedValues().Contains(cvFooterToolTips));
  EXPECT_FALSE(Footer->IsToolTipsStored());
  Footer->SetToolTips(true);
  EXPECT_TRUE(Footer->IsToolTipsStored());
  EXPECT_EQ(G.Updates(), Before + 2) << "tool tips change no cell";

  // The grid-wide tool tips while unassigned.
  TColumnFooterKv* Other = G.Column(0)->GetFooters()->Add();
  // This footer has no value of its own, so it reads the grid-wide one at the time of the call and
  // sees the later change.
  EXPECT_FALSE(Other->GetToolTips());
  G.Grid->GetColumnDefValues()->GetFooter()->SetToolTips(true);
  EXPECT_TRUE(Other->GetToolTips());

  // Restoring empties the whole assigned set, and the colour is taken from the grid again in place
  // of yellow.
  Footer->RestoreDefaults();
  EXPECT_TRUE(Footer->GetAssignedValues().Empty());
  EXPECT_EQ(Footer->GetColor(), Default);
}

TEST(DBGridKvColumnFooters, FontFollowsTheGridUntilSet) {
  TColumnChangesFixture G;
  G.Customize({L"PRICE"});
  TColumnFooterKv* Footer = G.Column(0)->GetFooter();
  G.Grid->GetFooterFont()->SetSize(14);
  EXPECT_EQ(Footer->GetFont()->GetSize(), 14);
  EXPECT_FALSE(Footer->IsFontStored()) << "the copy is no choice of the user's";
  // Changing any part of the font detaches all of it from the grid: only the style is set here,
  // yet the later grid size of 9 no longer arrives and the footer stays at 14.
  Footer->GetFont()->SetStyle(TFontStyles{fsBold});
  EXPECT_TRUE(Footer->IsFontStored());
  G.Grid->GetFooterFont()->SetSize(9);
  EXPECT_EQ(Footer->GetFont()->GetSize(), 14);
  // Restoring links the font to the grid again and picks up the size 9 that was missed in the
  // meantime.
  Footer->RestoreDefaults();
  EXPECT_EQ(Footer->GetFont()->GetSize(), 9);
  EXPECT_FALSE(Footer->IsFontStored());
}

// The source names no field, so its average runs over its own column. The copy must behave
// likewise and build its item from ID, not from the source's PRICE.
TEST(DBGridKvColumnFooters, AssignCopiesWhatTheSourceSet) {
  TColumnChangesFixture G;
  G.Customize({L"PRICE", L"ID"});
  TColumnFooterKv* Source = G.Column(0)->GetFooter();
  Source->SetAlignment(taCenter);
  Source->SetValueType(fvtAvg);
  Source->SetDisplayFormat(L"0.00");
  Source->SetValue(L"Ort.");
  Source->SetWordWrap(true);
  Source->SetEndEllipsis(true);
  TColumnFooterKv* Target = G.Column(1)->GetFooter();
  Target->Assign(Source);
  EXPECT_EQ(Target->GetAlignment(), taCenter);
  EXPECT_FALSE(Target->GetAssignedValues().Contains(cvFooterColor)) << "the source's colour is its default";
  EXPECT_EQ(Target->GetValueType(), fvtAvg);
  EXPECT_EQ(Target->GetDisplayFormat(), L"0.00");
  EXPECT_EQ(Target->GetValue(), L"Ort.");
  EXPECT_TRUE(Target->GetWordWrap());
  EXPECT_TRUE(Target->GetEndEllipsis());
  ASSERT_NE(Target->GetDBSum(), nullptr);
  EXPECT_EQ(Target->GetDBSum()->GetFieldName(), L"ID") << "the target column's field";
  // One item for each footer: the target makes its own and does not share the source's.
  EXPECT_EQ(Sums(G)->GetCount(), 2);
  // Another class raises the framework's assign error and changes nothing.
  EXPECT_THROW(Target->Assign(G.Column(1)->GetTitle()), EConvertError);
  EXPECT_EQ(Target->GetValueType(), fvtAvg);
}

TEST(DBGridKvColumnFooters, ExistFooterValueTypeLooksAtTheMainFooters) {
  TColumnChangesFixture G;
  G.Customize({L"PRICE", L"ID"});
  // The sum sits in an added footer, which the search ignores, so the answer is still false.
  G.Column(0)->GetFooters()->Add()->SetValueType(fvtSum);
  EXPECT_FALSE(G.Columns()->ExistFooterValueType(fvtSum));
  G.Column(1)->GetFooter()->SetValueType(fvtSum);
  EXPECT_TRUE(G.Columns()->ExistFooterValueType(fvtSum));
  // Index 0 is the added footer. Indexes outside the list, here 1 and -1, give the main footer, so
  // callers get a footer in either case.
  EXPECT_EQ(G.Column(0)->UsedFooter(0), G.Column(0)->GetFooters()->GetFooter(0));
  EXPECT_EQ(G.Column(0)->UsedFooter(1), G.Column(0)->GetFooter());
  EXPECT_EQ(G.Column(0)->UsedFooter(-1), G.Column(0)->GetFooter());
}

// A numeric field takes sum and average, while a string field takes only types that need no
// arithmetic, such as count and minimum. A column without a field refuses even count and static
// text, and fvtNon is refused on a numeric field too.
TEST(DBGridKvColumnFooters, WhichAggregatesAColumnCanTake) {
  TColumnChangesFixture G;
  G.Customize({L"PRICE", L"NAME", L"NOPE"});
  struct TCase {
    Integer Column;
    TFooterValueType Type;
    bool Allowed;
  } Cases[] = {
      {0, fvtSum, true},   {0, fvtAvg, true},  {0, fvtNon, false},       {1, fvtSum, false},
      {1, fvtAvg, false},  {1, fvtCount, true}, {1, fvtMin, true},        {1, fvtStaticText, true},
      {2, fvtCount, false}, {2, fvtStaticText, false},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(G.Column(C.Column)->CanApplyAggregateFunction(C.Type), C.Allowed) << C.Column << " " << C.Type;
}
