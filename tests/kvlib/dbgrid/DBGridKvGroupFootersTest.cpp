#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "kvlib/dbgrid/DBGridKv.h"
#include "tests/kvlib/dbgrid/DBGridKvGroupingTestUtil.h"

using namespace dbgridgrouptest;

namespace {

// Amounts keyed by city: A has only Nulls, B has 1, 2 and Null, C one record of 5. The columns are
// KEY, AMT and NOTE, a column without a field.
struct TAmountFixture {
  TDBGridKvUnit Unit;
  ctltest::TFormHolder Form{600, 400};
  TMemTableKv* Table;
  TDataSource* Source;
  TGroupTestGrid* Grid;

  TAmountFixture() : Table(new TMemTableKv(Form.Form)), Source(new TDataSource(Form.Form)), Grid(new TGroupTestGrid(Form.Form)) {
    Table->GetFieldDefs()->Add(L"KEY", ftWideString, 20);
    Table->GetFieldDefs()->Add(L"AMT", ftFloat);
    Table->CreateDataSet();
    Table->DisableControls();
    for (auto& [Key, Amount] : std::vector<std::pair<const wchar_t*, Variant>>{
             {L"A", Null}, {L"B", 1.0}, {L"A", Null}, {L"B", 2.0}, {L"C", 5.0}, {L"B", Null}})
      Table->AppendRecord({String(Key), Amount});
    Table->First();
    Table->EnableControls();
    Source->SetDataSet(Table);
    Grid->SetName(L"Grid1");
    Grid->SetBounds(0, 0, 500, 300);
    Grid->SetParent(Form.Form);
    Grid->HandleNeeded();
    Grid->GetColumns()->BeginUpdate();
    for (const wchar_t* Name : {L"KEY", L"AMT", L""}) Grid->GetColumns()->Add()->SetFieldName(Name);
    Grid->GetColumns()->EndUpdate();
    Grid->SetDataSource(Source);
  }
  TDBGridKvDataGroupsKv* Groups() const { return Grid->GetDataGrouping(); }
  TGridGroupDataTreeKv* Tree() const { return Groups()->GetGroupDataTree(); }
  // Grouped by KEY with one visible grid-level footer.
  TGridDataGroupFooterKv* Group() {
    auto* Level = static_cast<TDBGridKvDataGroupLevelKv*>(Groups()->GetGroupLevels()->Add());
    Level->SetColumn(Grid->FindFieldColumn(L"KEY"));
    TGridDataGroupFooterKv* Footer = Groups()->GetFooters()->Add();
    Footer->SetVisible(true);
    Groups()->SetActive(true);
    return Footer;
  }
  TGroupDataTreeNodeKv* GroupNode(const String& Key) const {
    TGroupDataTreeNodeKv* Root = Tree()->GetRoot();
    for (Integer I = 0; I < Root->GetCount(); ++I)
      if (VarToStr(Root->GetDataItem(I)->GetKeyValue()) == Key) return Root->GetDataItem(I);
    throw Exception(L"no group " + Key);
  }
  // The shown text of item Column of the first footer of a group ("" for the grid total).
  String Shown(TGridDataGroupFooterKv* Footer, const String& Key, Integer Column) {
    TGroupDataTreeNodeKv* Node = Key.empty() ? Tree()->GetRoot() : GroupNode(Key);
    TGroupDataTreeNodeKv* FooterNode = Node->GetFooterItem(0);
    TGridDataGroupFooterColumnItemKv* Item = Footer->GetColumnItems()->GetItem(Column);
    return Item->ConvertToDisplayText(FooterNode->GetFooterValues(Column));
  }
};

String Decimal(const wchar_t* Whole, const wchar_t* Fraction) {
  return String(Whole) + String(1, FormatSettings.DecimalSeparator) + Fraction;
}

// A grid with a column for each field of its table; Show binds them once the records are in.
struct TFieldsFixture {
  struct TDef {
    const wchar_t* Name;
    TFieldType Type;
    Integer Size = 0;
  };
  TDBGridKvUnit Unit;
  ctltest::TFormHolder Form{600, 400};
  TMemTableKv* Table;
  TDataSource* Source;
  TGroupTestGrid* Grid;
  std::vector<TDef> Defs;

  explicit TFieldsFixture(std::vector<TDef> Fields)
      : Table(new TMemTableKv(Form.Form)), Source(new TDataSource(Form.Form)), Grid(new TGroupTestGrid(Form.Form)),
        Defs(std::move(Fields)) {
    for (const TDef& D : Defs) Table->GetFieldDefs()->Add(D.Name, D.Type, D.Size);
    Table->CreateDataSet();
  }
  void Show() {
    Source->SetDataSet(Table);
    Grid->SetBounds(0, 0, 500, 300);
    Grid->SetParent(Form.Form);
    Grid->HandleNeeded();
    Grid->GetColumns()->BeginUpdate();
    for (const TDef& D : Defs) Grid->GetColumns()->Add()->SetFieldName(D.Name);
    Grid->GetColumns()->EndUpdate();
    Grid->SetDataSource(Source);
  }
};

}  // namespace

TEST(DBGridKvGroupFooters, AggregatesShowTheValuesOfEachGroupAndOfTheWholeData) {
  struct TCase {
    TGroupFooterValueTypeKv Type;
    String A, B, C, Total;
  };
  const std::vector<TCase> Cases = {
      {gfvSumKv, L"", L"3", L"5", L"8"},
      {gfvMaxKv, L"", L"2", L"5", L"5"},
      {gfvMinKv, L"", L"1", L"5", L"1"},
      {gfvAvgKv, L"", Decimal(L"1", L"5"), L"5", Decimal(L"2", L"6667")},
      {gfvCountKv, L"0", L"2", L"1", L"3"},
  };
  for (const TCase& Case : Cases) {
    TAmountFixture F;
    TGridDataGroupFooterKv* Footer = F.Group();
    Footer->GetColumnItems()->GetItem(1)->SetValueType(Case.Type);
    SCOPED_TRACE(Integer(Case.Type));
    EXPECT_EQ(F.Shown(Footer, L"A", 1), Case.A);
    EXPECT_EQ(F.Shown(Footer, L"B", 1), Case.B);
    EXPECT_EQ(F.Shown(Footer, L"C", 1), Case.C);
    EXPECT_EQ(F.Shown(Footer, L"", 1), Case.Total);
  }
}

TEST(DBGridKvGroupFooters, NoValueIsNullForOneRecordAndEmptyTextForMoreBothShownEmpty) {
  TAmountFixture F;
  TGridDataGroupFooterKv* Footer = F.Group();
  Footer->GetColumnItems()->GetItem(1)->SetValueType(gfvSumKv);  // makes the values again
  EXPECT_TRUE(VarIsNull(F.GroupNode(L"C")->GetFooterItem(0)->GetFooterValues(0)));
  Variant More = F.GroupNode(L"B")->GetFooterItem(0)->GetFooterValues(0);
  EXPECT_EQ(VarType(More) & varTypeMask, varUString);
  EXPECT_EQ(VarToStr(More), L"");
  EXPECT_EQ(F.Shown(Footer, L"C", 0), L"");
  EXPECT_EQ(F.Shown(Footer, L"B", 0), L"");
}

TEST(DBGridKvGroupFooters, AFooterOverNoRecordsCountsZeroAndShowsNothingElse) {
  TAmountFixture F;
  TGridDataGroupFooterKv* Footer = F.Group();
  Footer->GetColumnItems()->GetItem(0)->SetValueType(gfvCountKv);
  Footer->GetColumnItems()->GetItem(1)->SetValueType(gfvSumKv);
  F.Table->EmptyTable();
  EXPECT_EQ(F.Shown(Footer, L"", 0), L"0");
  EXPECT_EQ(F.Shown(Footer, L"", 1), L"");
}

TEST(DBGridKvGroupFooters, FunctionNamesComeOnlyBeforeComputedValues) {
  TAmountFixture F;
  TGridDataGroupFooterKv* Footer = F.Group();
  TGridDataGroupFooterColumnItemsKv* Items = Footer->GetColumnItems();
  Items->GetItem(0)->SetValueType(gfvCustomKv);
  Items->GetItem(1)->SetValueType(gfvSumKv);
  Items->GetItem(2)->SetValueType(gfvStaticTextKv);
  Items->GetItem(2)->SetText(L"Toplam");
  F.Groups()->GetFootersDefValues()->SetShowFunctionName(true);
  EXPECT_EQ(F.Shown(Footer, L"C", 1), L"Sum = 5");
  EXPECT_EQ(F.Shown(Footer, L"", 1), L"Sum = 8");
  // The static text shows without a field, and neither it nor the custom value gets a name.
  EXPECT_EQ(F.Shown(Footer, L"C", 2), L"Toplam");
  EXPECT_EQ(F.Shown(Footer, L"C", 0), L"Custom");
  // An item's own setting overrides the defaults.
  Items->GetItem(1)->SetShowFunctionName(false);
  EXPECT_EQ(F.Shown(Footer, L"C", 1), L"5");
}

TEST(DBGridKvGroupFooters, ADisplayTextSetByAnEventIsShownUnchanged) {
  TAmountFixture F;
  TGridDataGroupFooterKv* Footer = F.Group();
  Footer->SetShowFunctionName(true);
  Footer->GetColumnItems()->GetItem(1)->SetValueType(gfvSumKv);
  F.Grid->SetOnDataGroupFooterToDisplayText([](TCustomDBGridKv*, TColumnKv*, TGridDataGroupFooterKv*,
                                               TGridDataGroupFooterColumnItemKv*, const Variant& V, String& Text,
                                               bool& Processed) {
    Text = L"<" + VarToStr(V) + L">";
    Processed = true;
  });
  EXPECT_EQ(F.Shown(Footer, L"C", 1), L"<5>");
}

TEST(DBGridKvGroupFooters, AnAggregateEventReplacesTheItsOwnStep) {
  TAmountFixture F;
  TGridDataGroupFooterKv* Footer = F.Group();
  F.Grid->SetOnDataGroupFooterAggregateValue([](TCustomDBGridKv*, TColumnKv*, TGridDataGroupFooterKv*,
                                                TGridDataGroupFooterColumnItemKv*, Variant& V, TGroupDataTreeNodeKv*,
                                                bool& Processed) {
    V = VarIsEmpty(V) ? Variant(Integer(10)) : V + Variant(Integer(10));
    Processed = true;
  });
  Footer->GetColumnItems()->GetItem(1)->SetValueType(gfvSumKv);
  EXPECT_EQ(F.Shown(Footer, L"B", 1), L"30");
  EXPECT_EQ(F.Shown(Footer, L"", 1), L"60");
}

TEST(DBGridKvGroupFooters, MovingAColumnMovesTheItemsOfEveryGridLevelFooter) {
  TAmountFixture F;
  TGridDataGroupFooterKv* First = F.Group();
  TGridDataGroupFooterKv* Second = F.Groups()->GetFooters()->Add();
  ASSERT_EQ(Second->GetColumnItems()->GetCount(), 3);
  First->GetColumnItems()->GetItem(1)->SetValueType(gfvSumKv);
  Second->GetColumnItems()->GetItem(1)->SetValueType(gfvMaxKv);
  TColumnKv* Amount = F.Grid->FindFieldColumn(L"AMT");
  Amount->SetIndex(0);
  for (TGridDataGroupFooterKv* Footer : {First, Second}) {
    TGridDataGroupFooterColumnItemsKv* Items = Footer->GetColumnItems();
    ASSERT_EQ(Items->GetCount(), 3);
    for (Integer I = 0; I < 3; ++I) EXPECT_EQ(Items->GetItem(I)->GetColumn(), F.Grid->GetColumns()->GetColumn(I));
    EXPECT_EQ(Items->ItemIndexByColumn(Amount), 0);
  }
  EXPECT_EQ(First->GetColumnItems()->GetItem(0)->GetValueType(), gfvSumKv);
  EXPECT_EQ(Second->GetColumnItems()->GetItem(0)->GetValueType(), gfvMaxKv);
  // The values follow the items.
  EXPECT_EQ(F.Shown(First, L"", 0), L"8");
}

TEST(DBGridKvGroupFooters, AStoredFooterWithMoreItemsThanColumnsLoads) {
  TAmountFixture F;
  TGridDataGroupFooterKv* Footer = F.Group();
  TGridDataGroupFooterColumnItemsKv* Items = Footer->GetColumnItems();
  Items->GetItem(1)->SetValueType(gfvAvgKv);
  // Inactive, the grouping leaves the items alone: the footer is stored as another program made it.
  F.Groups()->SetActive(false);
  Items->Add()->SetValueType(gfvSumKv);
  Items->Add()->SetValueType(gfvSumKv);
  ASSERT_EQ(Items->GetCount(), 5);

  RegisterClasses({TGroupTestGrid::StaticClass()});
  TMemoryStream Bin;
  Bin.WriteComponent(F.Grid);
  ctltest::TFormHolder Other;
  auto* Copy = new TGroupTestGrid(Other.Form);
  Bin.SetPosition(0);
  ASSERT_NO_THROW(Bin.ReadComponent(Copy));
  TGridDataGroupFootersKv* Loaded = Copy->GetDataGrouping()->GetFooters();
  ASSERT_EQ(Loaded->GetCount(), 1);
  TGridDataGroupFooterColumnItemsKv* LoadedItems = Loaded->GetFooter(0)->GetColumnItems();
  ASSERT_EQ(LoadedItems->GetCount(), 3);
  for (Integer I = 0; I < 3; ++I) EXPECT_EQ(LoadedItems->GetItem(I)->GetColumn(), Copy->GetColumns()->GetColumn(I));
  EXPECT_EQ(LoadedItems->GetItem(1)->GetValueType(), gfvAvgKv);
  EXPECT_EQ(LoadedItems->GetItem(1)->GetFieldName(), L"AMT");
}

TEST(DBGridKvGroupFooters, AssigningItemsOfAnotherSizeGivesEqualItems) {
  TGridDataGroupFootersKv Spare(nullptr, TCollectionItemClass(TGridDataGroupFooterKv::StaticClass()));
  TGridDataGroupFooterKv* Target = Spare.Add();
  for (Integer I = 0; I < 3; ++I) Target->GetColumnItems()->Add()->SetValueType(gfvCustomKv);
  TGridDataGroupFooterKv* Source = Spare.Add();
  const TGroupFooterValueTypeKv Types[] = {gfvSumKv, gfvAvgKv, gfvCountKv, gfvStaticTextKv, gfvMinKv};
  for (TGroupFooterValueTypeKv Type : Types) {
    TGridDataGroupFooterColumnItemKv* Item = Source->GetColumnItems()->Add();
    Item->SetValueType(Type);
    Item->SetAlignment(taCenter);
    Item->SetDisplayFormat(L"0.0");
    Item->SetText(L"t");
  }
  Target->GetColumnItems()->Assign(Source->GetColumnItems());
  TGridDataGroupFooterColumnItemsKv* Items = Target->GetColumnItems();
  ASSERT_EQ(Items->GetCount(), 5);
  for (Integer I = 0; I < 5; ++I) {
    EXPECT_EQ(Items->GetItem(I)->GetValueType(), Types[I]);
    EXPECT_EQ(Items->GetItem(I)->GetAlignment(), taCenter);
    EXPECT_EQ(Items->GetItem(I)->GetDisplayFormat(), L"0.0");
    EXPECT_EQ(Items->GetItem(I)->GetText(), L"t");
  }
  // And back to fewer: the surplus goes.
  Source->GetColumnItems()->Delete(4);
  Source->GetColumnItems()->Delete(3);
  Items->Assign(Source->GetColumnItems());
  EXPECT_EQ(Items->GetCount(), 3);
}

TEST(DBGridKvGroupFooters, DefaultsFollowTheParentsUntilSetOwnValues) {
  TAmountFixture F;
  TGridDataGroupFooterKv* Footer = F.Group();
  TGridDataGroupFooterColumnItemKv* Item = Footer->GetColumnItems()->GetItem(1);
  F.Grid->SetFooterColor(clYellow);
  EXPECT_EQ(Footer->GetColor(), clYellow);
  EXPECT_EQ(Item->GetColor(), clYellow);
  F.Grid->GetFooterFont()->SetSize(14);
  EXPECT_EQ(Item->GetFont()->GetSize(), 14);
  Item->GetFont()->SetSize(9);
  EXPECT_FALSE(Item->GetParentFont());
  F.Grid->GetFooterFont()->SetSize(16);
  EXPECT_EQ(Item->GetFont()->GetSize(), 9);
  EXPECT_EQ(Footer->GetFont()->GetSize(), 16);
  // Run-time customising: the grouping's default until set, and back to it with the flag off.
  F.Groups()->GetFootersDefValues()->SetRunTimeCustomizable(true);
  EXPECT_TRUE(Item->GetRunTimeCustomizable());
  Item->SetRunTimeCustomizable(false);
  EXPECT_FALSE(Item->GetRunTimeCustomizable());
  Item->SetRunTimeCustomizableStored(false);
  EXPECT_TRUE(Item->GetRunTimeCustomizable());
  EXPECT_EQ(Footer->GetDisplayName(), L"Grid1.DataGrouping.Footers[0]");
  EXPECT_EQ(Item->GetDisplayName(), L"Grid1.DataGrouping.Footers[0][AMT]");
}

TEST(DBGridKvGroupFooters, PostsInsertsAndDeletesLeaveTheFootersOfAFullRecalculation) {
  TAmountFixture F;
  TGridDataGroupFooterKv* Footer = F.Group();
  auto* Sub = static_cast<TDBGridKvDataGroupLevelKv*>(F.Groups()->GetGroupLevels()->Add());
  Sub->SetColumn(F.Grid->FindFieldColumn(L"AMT"));
  const TGroupFooterValueTypeKv Types[] = {gfvCountKv, gfvAvgKv, gfvNonKv};
  for (Integer I = 0; I < 3; ++I) Footer->GetColumnItems()->GetItem(I)->SetValueType(Types[I]);
  TGridDataGroupFooterKv* Second = F.Groups()->GetFooters()->Add();
  Second->GetColumnItems()->GetItem(1)->SetValueType(gfvMaxKv);
  Second->GetColumnItems()->GetItem(0)->SetValueType(gfvMinKv);
  // Every footer value of the tree, in tree order.
  auto Snapshot = [&] {
    std::vector<String> R;
    auto Add = [&](TGroupDataTreeNodeKv* N) {
      for (Integer I = 0; I < N->GetFooterItemCount(); ++I)
        for (Integer J = 0; J < N->GetFooterItem(I)->GetFooterValueCount(); ++J)
          R.push_back(VarToStr(N->GetFooterItem(I)->GetFooterValues(J)) + L"|" +
                      IntToStr(Integer(VarType(N->GetFooterItem(I)->GetFooterValues(J)))));
    };
    Add(F.Tree()->GetRoot());
    for (TGroupDataTreeNodeKv* N = F.Tree()->GetFirst(); N; N = F.Tree()->GetNext(N))
      if (N->GetNodeType() == dntDataGroupKv) Add(N);
    return R;
  };
  const wchar_t* Keys[] = {L"A", L"B", L"C", L"D"};
  Cardinal Seed = 12345;
  auto Next = [&](Integer Range) {
    Seed = Seed * 1103515245u + 12345u;
    return Integer((Seed >> 16) % Cardinal(Range));
  };
  for (Integer Step = 0; Step < 120; ++Step) {
    const Integer Kind = Next(4);
    const Integer Count = F.Table->GetRecordCount();
    if (Kind == 0 || Count < 2) {
      F.Table->Append();
      F.Table->FieldByName(L"KEY")->SetAsString(Keys[Next(4)]);
      if (Next(3) > 0) F.Table->FieldByName(L"AMT")->SetAsFloat(Next(5));
      F.Table->Post();
    } else {
      F.Table->First();
      F.Table->MoveBy(Next(Count));
      if (Kind == 1) {
        F.Table->Delete();
      } else {
        F.Table->Edit();
        if (Kind == 2)
          F.Table->FieldByName(L"AMT")->SetValue(Next(4) == 0 ? Variant(Null) : Variant(Double(Next(5))));
        else
          F.Table->FieldByName(L"KEY")->SetAsString(Keys[Next(4)]);
        F.Table->Post();
      }
    }
    std::vector<String> Kept = Snapshot();
    F.Tree()->RecalculateFootersValues();
    ASSERT_EQ(Kept, Snapshot()) << "step " << Step;
  }
}

// A post that keeps its record in its group repaints the record's row, its group's footer row and
// the grid's totals, and no other row; a level showing its footer in the group row repaints that
// row instead. A post that moves the record to another group lays the rows out and repaints them
// all.
TEST(DBGridKvGroupFooters, APostThatKeepsItsGroupRepaintsItsRowAndItsGroupsFootersAlone) {
  struct TCase {
    const char* Name;
    bool FooterInGroupRow;
    bool Move;
    std::vector<String> Before, After;
    std::vector<bool> Repainted;  // by row of Before
  };
  const std::vector<TCase> Cases = {
      {"amount", false, false,
       {L"G A", L"R0", L"R2", L"F", L"G B", L"R1", L"R3", L"R5", L"F", L"G C", L"R4", L"F"},
       {L"G A", L"R0", L"R2", L"F", L"G B", L"R1", L"R3", L"R5", L"F", L"G C", L"R4", L"F"},
       {false, false, false, false, false, false, true, false, true, false, false, false}},
      {"footer in the group row", true, false,
       {L"G A", L"R0", L"R2", L"G B", L"R1", L"R3", L"R5", L"G C", L"R4"},
       {L"G A", L"R0", L"R2", L"G B", L"R1", L"R3", L"R5", L"G C", L"R4"},
       {false, false, false, true, false, true, false, false, false}},
      {"moved to another group", false, true,
       {L"G A", L"R0", L"R2", L"F", L"G B", L"R1", L"R3", L"R5", L"F", L"G C", L"R4", L"F"},
       {L"G A", L"R0", L"R2", L"F", L"G B", L"R1", L"R5", L"F", L"G C", L"R3", L"R4", L"F"},
       std::vector<bool>(12, true)},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TAmountFixture F;
    F.Groups()->SetDefaultStateExpanded(true);
    auto* Level = static_cast<TDBGridKvDataGroupLevelKv*>(F.Groups()->GetGroupLevels()->Add());
    Level->SetColumn(F.Grid->FindFieldColumn(L"KEY"));
    Level->SetParentFooters(true);
    Level->SetFooterInGroupRow(C.FooterInGroupRow);
    TGridDataGroupFooterKv* Footer = F.Groups()->GetFooters()->Add();
    Footer->SetVisible(true);
    Footer->GetColumnItems()->GetItem(1)->SetValueType(gfvSumKv);
    F.Groups()->SetActive(true);
    const HWND Wnd = F.Grid->GetHandle();
    ctltest::ShowSettled(F.Form.Form);
    // B's second record (view row 3, amount 2).
    F.Table->SetRecNo(4);
    RedrawWindow(Wnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    ASSERT_FALSE(GetUpdateRect(Wnd, nullptr, FALSE));
    auto Flat = [&] {
      std::vector<String> R;
      for (Integer I = 0; I < F.Tree()->GetFlatVisibleCount(); ++I) R.push_back(NodeText(F.Tree()->GetFlatVisibleItem(I)));
      return R;
    };
    ASSERT_EQ(Flat(), C.Before);
    // The inside of the AMT cell of flat row I, and of the grid's total row.
    auto Cell = [&](Integer I) {
      TRect R = F.Grid->CellRect(F.Grid->GetIndicatorOffset() + 1, F.Grid->GetTopDataOffset() + I);
      return RECT{R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1};
    };
    const TRect TotalCell = F.Grid->CellRect(F.Grid->GetIndicatorOffset() + 1, F.Grid->GetFullRowCount() - 1);
    const RECT Total{TotalCell.Left + 1, TotalCell.Top + 1, TotalCell.Right - 1, TotalCell.Bottom - 1};
    F.Table->Edit();
    if (C.Move)
      F.Table->FieldByName(L"KEY")->SetAsString(L"C");
    else
      F.Table->FieldByName(L"AMT")->SetAsFloat(7);
    F.Table->Post();
    HRGN Rgn = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(GetUpdateRgn(Wnd, Rgn, FALSE), ERROR);
    std::vector<bool> Repainted;
    for (Integer I = 0; I < Integer(C.Before.size()); ++I) {
      const RECT R = Cell(I);
      Repainted.push_back(RectInRegion(Rgn, &R) != FALSE);
    }
    EXPECT_TRUE(RectInRegion(Rgn, &Total));
    DeleteObject(Rgn);
    EXPECT_EQ(Repainted, C.Repainted);
    UpdateWindow(Wnd);
    EXPECT_EQ(Flat(), C.After);
    EXPECT_EQ(F.Shown(Footer, L"B", 1), C.Move ? L"1" : L"8");
    EXPECT_EQ(F.Shown(Footer, L"", 1), C.Move ? L"8" : L"13");
  }
}

// A right click on a group footer cell offers the value menu only when the item may be customised
// at run time (the item follows its footer), and a value chosen there is what the item computes.
TEST(DBGridKvGroupFooters, ARightClickOffersTheValueMenuOfACustomizableItem) {
  TAmountFixture F;
  TGridDataGroupFooterKv* Footer = F.Group();
  TGridDataGroupFooterColumnItemKv* Item = Footer->GetColumnItems()->GetItem(1);
  Item->SetValueType(gfvSumKv);
  TGroupDataTreeNodeKv* FooterNode = F.GroupNode(L"B")->GetFooterItem(0);
  ASSERT_TRUE(FooterNode);
  TCellAreaTypeKv Area;
  Area.HorzType = hctDataKv;
  Area.VertType = vctDataKv;
  auto Choose = [&] {
    return F.Grid->InternalGetCellPopupMenu(TPoint(5, 5), TGridCoord{2, 3}, TPoint(1, 1), Area, TGridCoord{1, 0},
                                            false, F.Grid->GetColumns()->GetColumn(1), FooterNode);
  };
  auto CountItem = [](TPopupMenu* Menu) -> TMenuItem* {
    for (Integer I = 0; Menu && I < Menu->GetItems()->GetCount(); ++I)
      if (Menu->GetItems()->GetItems(I)->GetCaption() == L"Count") return Menu->GetItems()->GetItems(I);
    return nullptr;
  };
  EXPECT_FALSE(CountItem(Choose()));
  Footer->SetRunTimeCustomizable(true);
  TMenuItem* Count = CountItem(Choose());
  ASSERT_TRUE(Count);
  Count->Click();
  EXPECT_EQ(Item->GetValueType(), gfvCountKv);
}

// Fractional floats, currency and BCD amounts and integers posted, moved between groups of two
// levels, deleted, cancelled and refused: every footer value, bit for bit and type for type, is
// the one a full recalculation gives, however the kept values got there (a sum taken back and
// forth by the difference alone, an extreme taken out, a refused post leaving them as they were).
TEST(DBGridKvGroupFooters, KeptFloatTotalsMatchAFullRecalculationBitForBit) {
  TFieldsFixture Fixture({{L"KEY", ftWideString, 20}, {L"SUB", ftInteger}, {L"AMT", ftFloat}, {L"CUR", ftCurrency},
                          {L"BCD", ftBCD, 4}, {L"QTY", ftInteger}});
  TMemTableKv* Table = Fixture.Table;
  TGroupTestGrid* Grid = Fixture.Grid;
  Cardinal Seed = 777;
  auto Next = [&](Integer Range) {
    Seed = Seed * 1103515245u + 12345u;
    return Integer((Seed >> 8) % Cardinal(Range));
  };
  // Mostly cents; now and then Null or a large amount.
  auto Amount = [&]() -> Variant {
    switch (Next(20)) {
      case 0: return Null;
      case 1: return 0.1;
      case 2: return 3e15;
      default: return Double(Next(2000000) - 500000) / 100.0;
    }
  };
  // Money to the ten-thousandth, often Null (a group may keep Nulls alone), now and then large;
  // counts that together pass 2^31.
  auto Money = [&]() -> Variant {
    if (Next(3) == 0) return Null;
    return Currency::FromRaw(Int64(Next(2000000) - 500000) * (Next(10) == 0 ? 1000000 : 1) + Next(10000));
  };
  auto Quantity = [&]() -> Variant {
    if (Next(3) == 0) return Null;
    return Next(10) == 0 ? Next(1000000000) : Next(1000);
  };
  const wchar_t* Keys[] = {L"Ankara", L"İzmir", L"Çorum", L"Iğdır"};
  auto Fill = [&] {
    Table->FieldByName(L"KEY")->SetAsString(Keys[Next(4)]);
    Table->FieldByName(L"SUB")->SetAsInteger(Next(3));
    Table->FieldByName(L"AMT")->SetValue(Amount());
    Table->FieldByName(L"CUR")->SetAsCurrency(Currency::FromRaw(Int64(Next(10000000)) * 100 + Next(100)));
    Table->FieldByName(L"BCD")->SetValue(Money());
    Table->FieldByName(L"QTY")->SetValue(Quantity());
  };
  for (Integer I = 0; I < 40; ++I) {
    Table->Append();
    Fill();
    Table->Post();
  }
  Fixture.Show();
  TDBGridKvDataGroupsKv* Groups = Grid->GetDataGrouping();
  for (const wchar_t* Name : {L"KEY", L"SUB"})
    static_cast<TDBGridKvDataGroupLevelKv*>(Groups->GetGroupLevels()->Add())->SetColumn(Grid->FindFieldColumn(Name));
  // Two layouts of three footers: an extreme of a field makes its groups read their records when
  // the extreme goes, so the second leaves the money and count sums to shift alone.
  const TGroupFooterValueTypeKv Layouts[2][3][6] = {
      {{gfvCountKv, gfvNonKv, gfvSumKv, gfvAvgKv, gfvSumKv, gfvAvgKv},
       {gfvStaticTextKv, gfvCountKv, gfvMaxKv, gfvMinKv, gfvAvgKv, gfvSumKv},
       {gfvNonKv, gfvNonKv, gfvNonKv, gfvSumKv, gfvMaxKv, gfvMinKv}},
      {{gfvNonKv, gfvCountKv, gfvMinKv, gfvMaxKv, gfvSumKv, gfvSumKv},
       {gfvCountKv, gfvNonKv, gfvAvgKv, gfvSumKv, gfvAvgKv, gfvAvgKv},
       {gfvNonKv, gfvNonKv, gfvNonKv, gfvNonKv, gfvCountKv, gfvCountKv}}};
  for (Integer F = 0; F < 3; ++F) Groups->GetFooters()->Add()->SetVisible(true);
  auto SetLayout = [&](const TGroupFooterValueTypeKv (&Layout)[3][6]) {
    for (Integer F = 0; F < 3; ++F)
      for (Integer J = 0; J < 6; ++J) Groups->GetFooters()->GetFooter(F)->GetColumnItems()->GetItem(J)->SetValueType(Layout[F][J]);
  };
  SetLayout(Layouts[0]);
  Groups->SetActive(true);
  TGridGroupDataTreeKv* Tree = Groups->GetGroupDataTree();
  // Every footer value of the tree in tree order, doubles by their bits.
  auto Snapshot = [&] {
    std::vector<std::string> R;
    auto Add = [&](TGroupDataTreeNodeKv* N) {
      for (Integer I = 0; I < N->GetFooterItemCount(); ++I)
        for (Integer J = 0; J < N->GetFooterItem(I)->GetFooterValueCount(); ++J) {
          Variant V = N->GetFooterItem(I)->GetFooterValues(J);
          char Text[64];
          if (VarType(V) == varDouble)
            std::snprintf(Text, sizeof Text, "%a", V.AsDouble());
          else
            std::snprintf(Text, sizeof Text, "%d:%ls", Integer(VarType(V)), VarToStr(V).c_str());
          R.push_back(Text);
        }
    };
    Add(Tree->GetRoot());
    for (TGroupDataTreeNodeKv* N = Tree->GetFirst(); N; N = Tree->GetNext(N))
      if (N->GetNodeType() == dntDataGroupKv) Add(N);
    return R;
  };
  bool Refuse = false;
  Table->SetBeforePost([&](TDataSet*) {
    if (Refuse) throw EDatabaseError(L"reddedildi");
  });
  for (Integer Step = 0; Step < 600; ++Step) {
    if (Step == 300) SetLayout(Layouts[1]);
    const Integer Kind = Next(10);
    const Integer Count = Table->GetRecordCount();
    if (Kind == 0 || Count < 4) {
      Table->Append();
      Fill();
      Table->Post();
    } else {
      Table->First();
      Table->MoveBy(Next(Count));
      if (Kind == 1) {
        Table->Delete();
      } else {
        Table->Edit();
        switch (Kind) {
          case 2: Table->FieldByName(L"KEY")->SetAsString(Keys[Next(4)]); break;
          case 3: Table->FieldByName(L"SUB")->SetAsInteger(Next(3)); break;
          case 4: Table->FieldByName(L"CUR")->SetAsCurrency(Currency::FromRaw(Int64(Next(1000000)) * 100)); break;
          case 8: Table->FieldByName(L"BCD")->SetValue(Money()); break;
          case 9: Table->FieldByName(L"QTY")->SetValue(Quantity()); break;
          default: Table->FieldByName(L"AMT")->SetValue(Amount()); break;
        }
        Refuse = Kind == 6 && Next(2) == 0;
        if (Kind == 7) {
          Table->Cancel();
        } else if (Refuse) {
          EXPECT_THROW(Table->Post(), EDatabaseError);
          Refuse = false;
          Table->Cancel();
        } else {
          Table->Post();
        }
      }
    }
    std::vector<std::string> Kept = Snapshot();
    Tree->RecalculateFootersValues();
    ASSERT_EQ(Kept, Snapshot()) << "step " << Step << ", kind " << Kind;
  }
}

// A float sum is its values' exact total rounded once, while every value is a whole number of
// 2^-64 units below 2^62 in size; otherwise the values are added one by one (here losing the
// middle one). Made by a rebuild and by a full pass alike.
TEST(DBGridKvGroupFooters, FloatSumsAreExactWhileEveryValueFitsTheUnits) {
  const double BelowTop = std::nextafter(0x1p62, 0.0);
  struct {
    const wchar_t* Key;
    double First, Middle, Last, Sum;
  } Cases[] = {
      {L"a", 1e16, 1, -1e16, 1},
      {L"b", -1e16, -0.5, 1e16, -0.5},
      {L"c", 1, 0x1p-60, -1, 0x1p-60},
      {L"d", BelowTop, 1, -BelowTop, 1},
      {L"e", 1, 0x1p-70, -1, 0},
      {L"f", 0x1p62, 1, -0x1p62, 0},
      {L"g", 1, std::numeric_limits<double>::denorm_min(), -1, 0},
  };
  TFieldsFixture F({{L"KEY", ftWideString, 20}, {L"AMT", ftFloat}});
  for (auto& C : Cases)
    for (double V : {C.First, C.Middle, C.Last}) F.Table->AppendRecord({String(C.Key), V});
  F.Show();
  TDBGridKvDataGroupsKv* Groups = F.Grid->GetDataGrouping();
  static_cast<TDBGridKvDataGroupLevelKv*>(Groups->GetGroupLevels()->Add())->SetColumn(F.Grid->FindFieldColumn(L"KEY"));
  for (TGroupFooterValueTypeKv Type : {gfvSumKv, gfvAvgKv})
    Groups->GetFooters()->Add()->GetColumnItems()->GetItem(1)->SetValueType(Type);
  Groups->SetActive(true);
  TGridGroupDataTreeKv* Tree = Groups->GetGroupDataTree();
  for (const char* Way : {"rebuild", "full pass"}) {
    if (Way[0] == 'f') Tree->RecalculateFootersValues();
    TGroupDataTreeNodeKv* Root = Tree->GetRoot();
    ASSERT_EQ(Root->GetCount(), Integer(std::size(Cases)));
    for (Integer I = 0; I < Root->GetCount(); ++I) {
      TGroupDataTreeNodeKv* Group = Root->GetDataItem(I);
      SCOPED_TRACE(std::string(Way) + ", case " + std::to_string(I));
      EXPECT_EQ(Group->GetFooterItem(0)->GetFooterValues(1).AsDouble(), Cases[I].Sum);
      EXPECT_EQ(Group->GetFooterItem(1)->GetFooterValues(1).AsDouble(), Cases[I].Sum / 3);
    }
  }
}

// Large values that cancel beside a small one: the posts below keep the running total within one
// large value, while a pass in the records' order (0.3 first, then the three positive ones) runs
// it past 2^127 units. The kept total and the full pass both show the exact sum, 0.3, and a group
// made again from its records does too.
TEST(DBGridKvGroupFooters, AKeptFloatTotalEqualsAFullPassWhateverTheRunningSums) {
  TFieldsFixture F({{L"KEY", ftWideString, 20}, {L"AMT", ftFloat}});
  for (Integer I = 0; I < 7; ++I) F.Table->AppendRecord({String(L"a"), 0.0});
  F.Show();
  TDBGridKvDataGroupsKv* Groups = F.Grid->GetDataGrouping();
  static_cast<TDBGridKvDataGroupLevelKv*>(Groups->GetGroupLevels()->Add())->SetColumn(F.Grid->FindFieldColumn(L"KEY"));
  Groups->GetFooters()->Add()->GetColumnItems()->GetItem(1)->SetValueType(gfvSumKv);
  Groups->SetActive(true);
  TGridGroupDataTreeKv* Tree = Groups->GetGroupDataTree();
  auto Total = [&] { return Tree->GetRoot()->GetDataItem(0)->GetFooterItem(0)->GetFooterValues(1); };
  const struct {
    Integer RecNo;
    double Value;
  } Posts[] = {{1, 0.3}, {2, 4.1e18}, {5, -4.1e18}, {3, 4.1e18}, {6, -4.1e18}, {4, 4.1e18}, {7, -4.1e18}};
  for (const auto& P : Posts) {
    F.Table->SetRecNo(P.RecNo);
    F.Table->Edit();
    F.Table->FieldByName(L"AMT")->SetAsFloat(P.Value);
    F.Table->Post();
  }
  EXPECT_EQ(Total().AsDouble(), 0.3) << "kept";
  Tree->RecalculateFootersValues();
  EXPECT_EQ(Total().AsDouble(), 0.3) << "full pass";
  Tree->RebuildDataTreeEx(F.Table);
  EXPECT_EQ(Total().AsDouble(), 0.3) << "rebuilt";
}

TEST(DBGridKvGroupFooters, TotalsOfPlainNumbersEqualThoseAddedAsVariantsInValueAndKind) {
  TFieldsFixture Fixture({{L"KEY", ftWideString, 20}, {L"FLT", ftFloat}, {L"INT", ftInteger}, {L"BIG", ftLargeint},
                          {L"MNY", ftBCD, 4}});
  TMemTableKv* Table = Fixture.Table;
  TGroupTestGrid* Grid = Fixture.Grid;
  const double Nan = std::numeric_limits<double>::quiet_NaN(), Inf = std::numeric_limits<double>::infinity();
  const long long Huge = 3LL << 61;  // two of them pass Int64
  const Variant N = Null;
  // Group "Boş" holds Nulls alone; "Çorum" starts with Nulls; "İzmir" passes 32 bits in its
  // Integer sum and 64 in its Int64 sum; "Iğdır" has a NaN first and an infinity.
  struct TRow {
    const wchar_t* Key;
    Variant Flt, Int, Big, Mny;
  };
  const std::vector<TRow> Rows = {
      {L"Ankara", 1.25, 7, 5LL, Currency::FromRaw(12345)},
      {L"Boş", N, N, N, N},
      {L"Çorum", N, N, N, N},
      {L"İzmir", 0.5, 2000000000, Huge, Currency::FromRaw(1)},
      {L"Ankara", -3.75, -2, 9LL, Currency::FromRaw(-99999)},
      {L"Çorum", 2.0, 4, -1LL, N},
      {L"İzmir", 0.75, 2000000000, Huge, Currency::FromRaw(5000000000000LL)},
      {L"Iğdır", Nan, 1, 1LL, Currency::FromRaw(7)},
      {L"Boş", N, N, N, N},
      {L"Iğdır", Inf, 3, 2LL, Currency::FromRaw(-7)},
      {L"Çorum", -0.25, N, 3LL, Currency::FromRaw(2)},
      {L"İzmir", 8.0, -5, 1LL, N},
  };
  Table->DisableControls();
  for (const TRow& R : Rows) Table->AppendRecord({String(R.Key), R.Flt, R.Int, R.Big, R.Mny});
  Table->First();
  Table->EnableControls();
  Fixture.Show();
  TDBGridKvDataGroupsKv* Groups = Grid->GetDataGrouping();
  static_cast<TDBGridKvDataGroupLevelKv*>(Groups->GetGroupLevels()->Add())->SetColumn(Grid->FindFieldColumn(L"KEY"));
  for (TGroupFooterValueTypeKv Type : {gfvSumKv, gfvAvgKv, gfvCountKv, gfvMaxKv, gfvMinKv}) {
    TGridDataGroupFooterKv* Footer = Groups->GetFooters()->Add();
    for (Integer J = 1; J < 5; ++J) Footer->GetColumnItems()->GetItem(J)->SetValueType(Type);
  }
  Groups->SetActive(true);
  TGridGroupDataTreeKv* Tree = Groups->GetGroupDataTree();
  // Every group's footer values and accumulated values (an average's halves), each with its kind.
  auto Text = [](const Variant& V) {
    char Buf[80];
    if (VarType(V) == varDouble && std::isnan(V.AsDouble()))
      return std::string("nan");
    if (VarType(V) == varDouble)
      std::snprintf(Buf, sizeof Buf, "%a", V.AsDouble());
    else
      std::snprintf(Buf, sizeof Buf, "%d:%ls", Integer(VarType(V)), VarToStr(V).c_str());
    return std::string(Buf);
  };
  auto Snapshot = [&] {
    std::vector<std::string> R;
    TGroupDataTreeNodeKv* Root = Tree->GetRoot();
    for (Integer G = 0; G < Root->GetCount(); ++G) {
      TGroupDataTreeNodeKv* Group = Root->GetDataItem(G);
      R.push_back(UTF8Encode(VarToStr(Group->GetKeyValue())));
      for (Integer F = 0; F < Group->GetFooterItemCount(); ++F) {
        TGroupDataTreeNodeKv* Footer = Group->GetFooterItem(F);
        for (Integer J = 0; J < Footer->GetFooterValueCount(); ++J) {
          R.push_back(Text(Footer->GetFooterValues(J)));
          const Variant& A = Footer->FooterAccum()[size_t(J)];
          if (VarIsArray(A)) {
            R.push_back(Text(A[0]));
            R.push_back(Text(A[1]));
          }
        }
      }
    }
    return R;
  };
  Tree->RecalculateFootersValues();
  const std::vector<std::string> Typed = Snapshot();
  // A rebuild, whose footers take the records as they are placed, gives the same.
  Tree->RebuildDataTreeEx(Table);
  EXPECT_EQ(Typed, Snapshot());
  // An aggregation handler that takes nothing over leaves every record to the Variant sums.
  Grid->SetOnDataGroupFooterAggregateValue([](TCustomDBGridKv*, TColumnKv*, TGridDataGroupFooterKv*,
                                              TGridDataGroupFooterColumnItemKv*, Variant&, TGroupDataTreeNodeKv*,
                                              bool& Processed) { Processed = false; });
  Tree->RecalculateFootersValues();
  EXPECT_EQ(Typed, Snapshot());
  // The kinds that matter: an Integer sum past 32 bits is an Int64, an Int64 sum past 64 bits unsigned.
  TGroupDataTreeNodeKv* Izmir = nullptr;
  for (Integer G = 0; G < Tree->GetRoot()->GetCount(); ++G)
    if (VarToStr(Tree->GetRoot()->GetDataItem(G)->GetKeyValue()) == L"İzmir") Izmir = Tree->GetRoot()->GetDataItem(G);
  ASSERT_NE(Izmir, nullptr);
  EXPECT_EQ(VarType(Izmir->GetFooterItem(0)->GetFooterValues(2)), varInt64);
  EXPECT_EQ(VarType(Izmir->GetFooterItem(0)->GetFooterValues(3)), varUInt64);
  EXPECT_EQ(VarType(Izmir->GetFooterItem(0)->GetFooterValues(4)), varCurrency);
}

// Texts of the i family, Turkish letters and case twins: a group's MIN and MAX of a text column
// are the texts the column's sort puts first and last in that group, kept so through posts.
TEST(DBGridKvGroupFooters, TextMinimumAndMaximumAreTheFirstAndLastOfTheColumnsOrder) {
  TFieldsFixture F({{L"KEY", ftWideString, 5}, {L"S", ftWideString, 20}});
  std::vector<std::pair<String, Variant>> Rows = {
      {L"A", L"io"},   {L"A", L"Iuğ"}, {L"A", L"ıb"}, {L"A", L"ia"},  {L"B", L"çay"},   {L"B", L"Cam"},
      {L"B", Null},    {L"B", L"İnci"}, {L"C", L"şule"}, {L"C", L"Zeytin"}, {L"C", L"zeytin"}, {L"C", L"Ölçü"}};
  for (auto& [Key, S] : Rows) F.Table->AppendRecord({Key, S});
  F.Show();
  F.Grid->GetColumns()->Add()->SetFieldName(L"S");
  auto* Level = static_cast<TDBGridKvDataGroupLevelKv*>(F.Grid->GetDataGrouping()->GetGroupLevels()->Add());
  Level->SetColumn(F.Grid->FindFieldColumn(L"KEY"));
  TGridDataGroupFooterKv* Footer = F.Grid->GetDataGrouping()->GetFooters()->Add();
  Footer->SetVisible(true);
  Footer->GetColumnItems()->GetItem(1)->SetValueType(gfvMinKv);
  Footer->GetColumnItems()->GetItem(2)->SetValueType(gfvMaxKv);
  F.Grid->GetDataGrouping()->SetActive(true);
  // Each group's first and last text in the table's sorted order, and the whole data's.
  auto Expected = [&] {
    std::map<String, std::vector<String>> Sorted;
    TMemTableKv T(nullptr);
    T.GetFieldDefs()->Add(L"KEY", ftWideString, 5);
    T.GetFieldDefs()->Add(L"S", ftWideString, 20);
    T.CreateDataSet();
    for (auto& [Key, S] : Rows) T.AppendRecord({Key, S});
    T.SetSortOrder(L"S");
    for (T.First(); !T.Eof(); T.Next())
      if (!T.FieldByName(L"S")->IsNull())
        for (const String& K : {T.FieldByName(L"KEY")->GetAsString(), String()})
          Sorted[K].push_back(T.FieldByName(L"S")->GetAsString());
    std::vector<String> R;
    for (auto& [Key, Texts] : Sorted) R.push_back(Key + L": " + Texts.front() + L" " + Texts.back());
    return R;
  };
  auto Shown = [&] {
    std::vector<String> R;
    TGridGroupDataTreeKv* Tree = F.Grid->GetDataGrouping()->GetGroupDataTree();
    auto Add = [&](TGroupDataTreeNodeKv* Node, const String& Key) {
      TGroupDataTreeNodeKv* Values = Node->GetFooterItem(0);
      R.push_back(Key + L": " + VarToStr(Values->GetFooterValues(1)) + L" " + VarToStr(Values->GetFooterValues(2)));
    };
    Add(Tree->GetRoot(), String());
    for (Integer I = 0; I < Tree->GetRoot()->GetCount(); ++I)
      Add(Tree->GetRoot()->GetDataItem(I), VarToStr(Tree->GetRoot()->GetDataItem(I)->GetKeyValue()));
    std::sort(R.begin(), R.end());
    return R;
  };
  EXPECT_EQ(Shown(), Expected());
  // Posts, each followed where the tree keeps its footers.
  const std::pair<String, Variant> Changes[] = {{L"A", L"Abacı"}, {L"C", L"ılık"}, {L"B", L"ç"}};
  for (auto& Change : Changes) {
    F.Table->AppendRecord({Change.first, Change.second});
    Rows.push_back(Change);
    EXPECT_EQ(Shown(), Expected()) << Change.second.AsString();
  }
}
