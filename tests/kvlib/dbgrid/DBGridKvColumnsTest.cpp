// The data grid's columns: sort marking (single and multi, inside updates, title clicks), the
// sort-marking width, widths and their limits, the auto-fit weights, Tab and row-panel navigation,
// fitted row heights of pictures, the lookup values cached per view row, the row-panel placement's
// streaming and the drop-down box's events.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framework/Classes.h"
#include "framework/DB.h"
#include "kvlib/dbgrid/DBGridKv.h"
#include "tests/kvlib/axisgrid/FakePopupDataGridBoxKv.h"
#include "tests/kvlib/dbgrid/DBGridKvColumnsTestUtil.h"

using namespace dbgridtest;

namespace dbgridcolumnstest {

std::vector<Integer> SortIndexes(TDBGridKvFixture& F) {
  std::vector<Integer> R;
  for (Integer I = 0; I < F.Columns()->GetCount(); ++I) R.push_back(F.Column(I)->GetTitle()->GetSortIndex());
  return R;
}

// The sort-marked list as field names ("-" for a gap).
std::vector<String> Marked(TDBGridKvFixture& F) {
  std::vector<String> R;
  TColumnsKvList* L = F.Grid->GetSortMarkedColumns();
  for (Integer I = 0; I < L->Count(); ++I) {
    auto* C = static_cast<TColumnKv*>(L->GetColumn(I));
    R.push_back(C ? C->GetFieldName() : String(L"-"));
  }
  return R;
}

void MultiSort(TDBGridKvFixture& F) { F.Grid->SetOptionsKv(F.Grid->GetOptionsKv() << dghMultiSortMarking); }

// A center whose first marker on a title click is chosen by the test.
class TFirstMarkerCenter : public TDBGridKvCenter {
 public:
  explicit TFirstMarkerCenter(TSortMarkerKv First) : FFirst(First) {}
  TSortMarkerKv GetFirstSortMarkerState(TCustomDBGridKv*, TColumnKv*) override { return FFirst; }

 private:
  TSortMarkerKv FFirst;
};

TBytes BitmapBytes(Integer W, Integer H) {
  TBitmap B;
  B.SetSize(W, H);
  B.GetCanvas()->GetBrush()->SetColor(clRed);
  B.GetCanvas()->FillRect(TRect(0, 0, W, H));
  TMemoryStream S;
  B.SaveToStream(&S);
  TBytes Bytes(size_t(S.GetSize()));
  std::memcpy(Bytes.data(), S.GetMemory(), Bytes.size());
  return Bytes;
}

// An in-memory table stand-in that reads another view row by moving to it, as the grid's dataset
// would answer instantly, and reports the row it reads.
class TInstantReadTable : public TCountingMemTable {
 public:
  using TCountingMemTable::TCountingMemTable;
  void InstantReadEnter(Integer RowNum) override {
    FSaved.push_back(GetRecNo());
    FReading.push_back(RowNum);
    SetRecNo(RowNum + 1);
  }
  void InstantReadLeave() override {
    SetRecNo(FSaved.back());
    FSaved.pop_back();
    FReading.pop_back();
  }
  Integer InstantReadViewRow() override { return FReading.empty() ? GetRecNo() - 1 : FReading.back(); }
  Integer GetInstantReadCurRow() override { return InstantReadViewRow(); }
  Integer InstantReadRowCount() override { return GetRecordCount(); }
  bool GetViewAsTreeList() override { return TreeList; }
  bool TreeList = false;

 private:
  std::vector<Integer> FSaved, FReading;
};

// A grid over the instant-read table (K: 1, 2, 3) with one lookup column K -> TXT of a city list.
struct TLookupColumnFixture {
  TDBGridKvUnit Unit;
  ctltest::TFormHolder Form{600, 400};
  TInstantReadTable* Master;
  TArrayDataSet* Cities;
  TDataSource* Source;
  TTestDBGridKv* Grid;
  TColumnKv* Column = nullptr;

  TLookupColumnFixture()
      : Master(new TInstantReadTable(Form.Form)),
        Cities(new TArrayDataSet(Form.Form)),
        Source(new TDataSource(Form.Form)),
        Grid(new TTestDBGridKv(Form.Form)) {
    Master->GetFieldDefs()->Add(L"K", ftInteger);
    Master->Open();
    for (Integer K : {1, 2, 3}) Master->AppendRecord({K});
    Master->First();
    Cities->GetFieldDefs()->Add(L"LK", ftInteger);
    Cities->GetFieldDefs()->Add(L"TXT", ftWideString, 20);
    Cities->Open();
    Cities->AppendRecord({1, L"İzmir"});
    Cities->AppendRecord({2, L"Iğdır"});
    Cities->AppendRecord({3, L"Çorum"});
    Cities->AppendRecord({4, L"Şırnak"});
    Cities->First();
    Source->SetDataSet(Master);
    Grid->SetBounds(0, 0, 500, 300);
    Grid->SetParent(Form.Form);
    Grid->HandleNeeded();
    Grid->SetDataSource(Source);
    Grid->GetColumns()->BeginUpdate();
    Column = Grid->GetColumns()->Add();
    Column->SetFieldName(L"K");
    Grid->GetColumns()->EndUpdate();
    TDBLookupDataKv* L = Column->GetLookupParams();
    L->SetKeyFieldNames(L"K");
    L->SetLookupDataSet(Cities);
    L->SetLookupKeyFieldNames(L"LK");
    L->SetLookupDisplayFieldName(L"TXT");
  }
  std::vector<String> Cache() {
    std::vector<String> R;
    for (const Variant& V : Column->GetLookupValues()) R.push_back(VarIsEmpty(V) ? String(L"?") : VarToStr(V));
    return R;
  }
};

}  // namespace dbgridcolumnstest

using namespace dbgridcolumnstest;

// ---- Sort marking ---------------------------------------------------------------------------------

TEST(DBGridKvColumns, MultiSortMarkingKeepsIndexesAndList) {
  TDBGridKvFixture F;
  F.Customize({L"A", L"B", L"C"});
  MultiSort(F);
  for (Integer I = 0; I < 3; ++I) F.Column(I)->GetTitle()->SetSortMarker(smDownKv);
  EXPECT_EQ(SortIndexes(F), (std::vector<Integer>{1, 2, 3}));
  EXPECT_EQ(Marked(F), (std::vector<String>{L"A", L"B", L"C"}));
  // A change of direction keeps the index and the list.
  F.Column(1)->GetTitle()->SetSortMarker(smUpKv);
  EXPECT_EQ(SortIndexes(F), (std::vector<Integer>{1, 2, 3}));

  F.Column(1)->GetTitle()->SetSortMarker(smNoneKv);
  EXPECT_EQ(SortIndexes(F), (std::vector<Integer>{1, 0, 2}));
  EXPECT_EQ(Marked(F), (std::vector<String>{L"A", L"C"}));

  F.Column(2)->GetTitle()->SetSortIndex(1);
  EXPECT_EQ(SortIndexes(F), (std::vector<Integer>{2, 0, 1}));
  EXPECT_EQ(Marked(F), (std::vector<String>{L"C", L"A"}));

  // Places nobody holds, negative values (read as 0) and unmarked titles change nothing.
  F.Column(2)->GetTitle()->SetSortIndex(5);
  F.Column(0)->GetTitle()->SetSortIndex(-1);
  F.Column(1)->GetTitle()->SetSortIndex(1);
  EXPECT_EQ(SortIndexes(F), (std::vector<Integer>{2, 0, 1}));
  EXPECT_EQ(Marked(F), (std::vector<String>{L"C", L"A"}));
}

TEST(DBGridKvColumns, SingleSortMarkingLeavesOneColumn) {
  TDBGridKvFixture F;
  F.Customize({L"A", L"B", L"C"});
  F.Column(0)->GetTitle()->SetSortMarker(smDownKv);
  F.Column(1)->GetTitle()->SetSortMarker(smUpKv);
  EXPECT_EQ(F.Column(0)->GetTitle()->GetSortMarker(), smNoneKv);
  EXPECT_EQ(SortIndexes(F), (std::vector<Integer>{0, 1, 0}));
  EXPECT_EQ(Marked(F), (std::vector<String>{L"B"}));
  F.Column(1)->GetTitle()->SetSortMarker(smNoneKv);
  EXPECT_EQ(SortIndexes(F), (std::vector<Integer>{0, 0, 0}));
  EXPECT_TRUE(Marked(F).empty());
}

TEST(DBGridKvColumns, MarkersSetInsideAnUpdateAreConsistentAfterIt) {
  TDBGridKvFixture F;
  F.Customize({L"A", L"B", L"C", L"D"});
  MultiSort(F);
  F.Columns()->BeginUpdate();
  F.Column(0)->GetTitle()->SetSortMarker(smDownKv);
  F.Column(0)->GetTitle()->SetSortIndex(2);
  F.Column(2)->GetTitle()->SetSortMarker(smUpKv);
  F.Column(2)->GetTitle()->SetSortIndex(1);
  F.Column(3)->GetTitle()->SetSortMarker(smDownKv);
  F.Column(3)->GetTitle()->SetSortIndex(4);
  // Nothing moved while the update lasts.
  EXPECT_TRUE(Marked(F).empty());
  F.Columns()->EndUpdate();
  // In the order of their indexes, numbered again without the place no title claims.
  EXPECT_EQ(Marked(F), (std::vector<String>{L"C", L"A", L"D"}));
  EXPECT_EQ(SortIndexes(F), (std::vector<Integer>{2, 0, 1, 3}));
  // Marking on after the update continues from the titles.
  F.Column(1)->GetTitle()->SetSortMarker(smDownKv);
  EXPECT_EQ(F.Column(1)->GetTitle()->GetSortIndex(), 4);
}

TEST(DBGridKvColumns, TitleClicksCycleTheMarker) {
  struct TCase {
    TSortMarkerKv First;
    bool KeepMulti;
    std::vector<TSortMarkerKv> Expected;
  } Cases[] = {
      {smDownKv, false, {smDownKv, smUpKv, smDownKv}},
      {smDownKv, true, {smDownKv, smUpKv, smNoneKv}},
      {smUpKv, true, {smUpKv, smDownKv, smNoneKv}},
      {smUpKv, false, {smUpKv, smDownKv, smUpKv}},
  };
  for (const TCase& C : Cases) {
    TFirstMarkerCenter Center(C.First);
    TDBGridKvFixture F;
    F.Grid->SetCenter(&Center);
    F.Customize({L"A", L"B"});
    MultiSort(F);
    F.Column(1)->GetTitle()->SetSortMarker(smDownKv);
    std::vector<TSortMarkerKv> Seen;
    for (int Click = 0; Click < 3; ++Click) {
      F.Column(0)->GetTitle()->SetNextSortMarkerValue(C.KeepMulti);
      Seen.push_back(F.Column(0)->GetTitle()->GetSortMarker());
    }
    EXPECT_EQ(Seen, C.Expected) << C.First << " " << C.KeepMulti;
    // A plain click takes the other column's marker away; a kept one leaves it.
    EXPECT_EQ(F.Column(1)->GetTitle()->GetSortMarker(), C.KeepMulti ? smDownKv : smNoneKv);
  }
}

TEST(DBGridKvColumns, SortMarkingWidth) {
  TDBGridKvFixture F;
  F.Customize({L"A", L"B", L"C"});
  MultiSort(F);
  TColumnTitleKv* Title = F.Column(2)->GetTitle();
  EXPECT_EQ(Title->GetSortMarkingWidth(), 0);
  F.Column(2)->SetWidth(20);
  Title->SetSortMarker(smDownKv);
  EXPECT_EQ(Title->GetSortMarkingWidth(), 16);
  F.Column(0)->GetTitle()->SetSortMarker(smDownKv);
  F.Column(1)->GetTitle()->SetSortMarker(smDownKv);
  F.Column(2)->GetTitle()->SetSortIndex(3);
  F.Grid->GetCanvas()->GetFont()->Assign(F.Grid->GetSortMarkerFont());
  Integer T = F.Grid->GetCanvas()->TextWidth(L"3");
  ASSERT_GT(T, 0);
  ASSERT_LT(2 + T, 16);
  EXPECT_EQ(Title->GetSortMarkingWidth(), 2 + T);
  F.Column(2)->SetWidth(200);
  EXPECT_EQ(Title->GetSortMarkingWidth(), 16 + T);
}

TEST(DBGridKvColumns, ADeletedColumnLeavesTheSortMarkedList) {
  TDBGridKvFixture F;
  F.Customize({L"A", L"B"});
  F.Column(1)->GetTitle()->SetSortMarker(smDownKv);
  F.Columns()->SetUpDownBaseColumn(F.Column(1));
  delete F.Column(1);
  EXPECT_TRUE(Marked(F).empty());
  EXPECT_EQ(F.Columns()->GetUpDownBaseColumn(), nullptr);
}

TEST(DBGridKvColumns, ExternalSortingAndSortValues) {
  TLookupColumnFixture F;
  TColumnKv* Plain = F.Grid->GetColumns()->Add();
  Plain->SetFieldName(L"K");
  Plain->GetTitle()->SetSortMarker(smDownKv);
  EXPECT_FALSE(F.Grid->RequireExternalSorting());
  Variant V;
  F.Grid->GetSortValue(V, 0);
  EXPECT_EQ(V, Variant(1));
  F.Grid->GetSortValue(V, 1);
  EXPECT_TRUE(VarIsNull(V));
  F.Column->GetTitle()->SetSortMarker(smUpKv);
  EXPECT_TRUE(F.Grid->RequireExternalSorting());
}

// ---- Widths ---------------------------------------------------------------------------------------

TEST(DBGridKvColumns, WidthsAndTheirLimits) {
  {
    // Without a grid.
    std::unique_ptr<TDBGridColumnKv> Loose(new TDBGridColumnKv(nullptr));
    EXPECT_EQ(Loose->DefaultWidth(), 64);
    EXPECT_EQ(Loose->GetWidth(), 64);
  }
  TColumnChangesFixture G;
  G.Customize({L"ID", L"NAME"});
  TColumnKv* C = G.Column(1);
  // Crossing limits: the minimum wins.
  C->SetMinWidth(50);
  C->SetMaxWidth(40);
  EXPECT_EQ(C->GetWidth(), 50);
  EXPECT_EQ(C->ClampWidth(45), 50);
  C->SetMinWidth(0);
  EXPECT_EQ(C->ClampWidth(45), 40);
  EXPECT_EQ(C->ClampWidth(30), 30);
  C->SetWidth(30);
  EXPECT_EQ(C->GetWidth(), 30);
  EXPECT_EQ(G.Grid->GetColWidths(2), 30 + G.Grid->GetGridLineWidth()) << "with dgColLines";
  // -1 stores nothing, but the column still reports a change.
  Integer Before = G.Updates();
  C->SetWidth(-1);
  EXPECT_EQ(C->GetWidth(), 30);
  EXPECT_EQ(G.Updates(), Before + 1);
}

TEST(DBGridKvColumns, ADefaultColumnWritesTheFieldsDisplayWidth) {
  TDBGridKvFixture F;
  ASSERT_EQ(F.ColumnFields(), (std::vector<String>{L"ID", L"NAME", L"PRICE", L"CREATED"}));
  TColumnKv* Name = F.Column(1);
  ASSERT_TRUE(Name->IsDefaultBar());
  TCanvas* Canvas = F.Grid->GetCanvas();
  Canvas->GetFont()->Assign(Name->TAxisBarKv::GetFont());
  TEXTMETRICW M{};
  GetTextMetricsW(Canvas->GetHandle(), &M);
  Integer Digit = Canvas->TextWidth(L"0");
  Name->SetWidth(150);
  EXPECT_EQ(F.DS->FieldByName(L"NAME")->GetDisplayWidth(), (150 + M.tmAveCharWidth / 2 - M.tmOverhang - 3) / Digit);
  // Set by the program (not by the dataset's layout) the width is kept as well.
  EXPECT_EQ(Name->GetWidth(), 150);
  EXPECT_EQ(Name->DefaultWidth(),
            F.DS->FieldByName(L"NAME")->GetDisplayWidth() * (Digit - M.tmOverhang) + M.tmOverhang + 4);
}

TEST(DBGridKvColumns, AutoFitWeightMovesToTheRightNeighbour) {
  struct TCase {
    const wchar_t* What;
    Integer Column, NewWidth;
    std::vector<Integer> InitWidths;  // A, B, C after the change
  } Cases[] = {
      {L"B widened by 30", 1, 130, {100, 130, 10}},
      {L"B widened past C's weight", 1, 180, {100, 180, 0}},
      {L"B narrowed by 20", 1, 80, {100, 80, 60}},
      {L"the last column adjusts nobody", 2, 150, {100, 100, 60}},
  };
  for (const TCase& C : Cases) {
    TDBGridKvFixture F;
    F.Customize({L"ID", L"NAME", L"PRICE"});
    for (Integer I = 0; I < 3; ++I) F.Column(I)->SetWidth(100);
    F.Column(2)->SetWidth(60);
    // A client as wide as the columns with the indicator (11) and the column lines (4): fitting
    // them keeps their widths.
    for (int I = 0; I < 3 && F.Grid->GetGridClientWidth() != 275; ++I)
      F.Grid->SetWidth(F.Grid->GetWidth() + 275 - F.Grid->GetGridClientWidth());
    F.Grid->LayoutChanged();
    for (Integer I = 0; I < 3; ++I) F.Column(I)->SetInitWidth(F.Column(I)->GetWidth());
    F.Grid->SetAutoFitColWidths(true);
    ASSERT_EQ(F.Grid->GetColWidths(3), 61);
    for (Integer I = 0; I < 3; ++I) F.Column(I)->SetInitWidth(100);
    F.Column(2)->SetInitWidth(40);
    F.Column(C.Column)->SetWidth(C.NewWidth);
    std::vector<Integer> Seen;
    for (Integer I = 0; I < 3; ++I) Seen.push_back(F.Column(I)->GetInitWidth());
    std::vector<Integer> Expected = C.InitWidths;
    if (C.Column == 2) Expected = {100, 100, MulDiv(40, C.NewWidth, 60)};
    EXPECT_EQ(Seen, Expected) << C.What;
  }
}

// ---- Navigation -----------------------------------------------------------------------------------

TEST(DBGridKvColumns, TabStopsBeforeTheContraColumns) {
  TDBGridKvFixture F;
  F.Customize({L"ID", L"NAME", L"PRICE", L"CREATED", L"ID"});
  F.Grid->SetContraColCount(2);
  TDBGridColumnsKv* Cols = F.Columns();
  EXPECT_EQ(Cols->GetNextTabColumn(F.Column(1), true), F.Column(2));
  EXPECT_EQ(Cols->GetNextTabColumn(F.Column(2), true), F.Column(2));
  EXPECT_EQ(Cols->GetNextTabColumn(F.Column(0), false), F.Column(0));
  EXPECT_EQ(Cols->GetLastTabColumn(), F.Column(2));
  F.Column(0)->SetVisible(false);
  EXPECT_EQ(Cols->GetFirstTabColumn(), F.Column(1));
  EXPECT_EQ(Cols->GetNextTabColumn(F.Column(1), false), F.Column(1));
}

TEST(DBGridKvColumns, VerticalNavigationKeepsTheWideSpan) {
  TDBGridKvFixture F;
  F.Customize({L"ID", L"NAME", L"PRICE", L"CREATED"});
  auto Place = [&](Integer I, Integer Left, Integer Top, Integer Width) {
    TColumnKvInRowPanelPlacement P;
    P.Left = Left, P.Top = Top, P.Width = Width, P.Height = 20, P.DataCellLeft = Left, P.DataCellWidth = Width;
    F.Column(I)->SetRowPlacement(P);
  };
  Place(0, 0, 0, 200);     // wide, first line
  Place(1, 0, 21, 50);     // narrow, second line
  Place(2, 150, 21, 50);   // narrow, second line
  Place(3, 150, 42, 50);   // under the right narrow one
  TDBGridColumnsKv* Cols = F.Columns();
  // Down from the wide column: the nearest line, leftmost there.
  Cols->SetUpDownBaseColumn(F.Column(0));
  EXPECT_EQ(Cols->GetNextVertColumn(F.Column(0), true), F.Column(1));
  // On down the wide span is kept: the right column below counts.
  EXPECT_EQ(Cols->GetNextVertColumn(F.Column(1), true), F.Column(3));
  EXPECT_EQ(Cols->GetBottomColumn(F.Column(0)), F.Column(3));
  // Without the base the narrow column has nothing below it.
  Cols->SetUpDownBaseColumn(nullptr);
  EXPECT_EQ(Cols->GetNextVertColumn(F.Column(1), true), F.Column(1));
  EXPECT_EQ(Cols->GetTopColumn(F.Column(3)), F.Column(0));
  // Along the line and on to the next one.
  EXPECT_EQ(Cols->GetNextHorzColumn(F.Column(1), true, false, false), F.Column(2));
  EXPECT_EQ(Cols->GetNextHorzColumn(F.Column(2), true, false, false), F.Column(2));
  EXPECT_EQ(Cols->GetNextHorzColumn(F.Column(2), true, true, false), F.Column(3));
  EXPECT_EQ(Cols->GetNextHorzColumn(F.Column(1), false, true, false), F.Column(0));
}

// ---- Row heights ----------------------------------------------------------------------------------

TEST(DBGridKvColumns, PictureRowHeights) {
  TDBGridKvUnit Unit;
  ctltest::TFormHolder Form{600, 400};
  auto* DS = new TCountingMemTable(Form.Form);
  DS->GetFieldDefs()->Add(L"ID", ftInteger);
  DS->GetFieldDefs()->Add(L"PIC", ftGraphic);
  DS->Open();
  TBytes NoPicture(40, Byte(7));
  for (auto [Id, Bytes] : {std::pair{1, BitmapBytes(200, 100)}, std::pair{2, NoPicture}, std::pair{3, TBytes()}}) {
    DS->Append();
    DS->FieldByName(L"ID")->SetAsInteger(Id);
    if (!Bytes.empty()) DS->FieldByName(L"PIC")->SetAsBytes(Bytes);
    DS->Post();
  }
  DS->First();
  auto* Source = new TDataSource(Form.Form);
  Source->SetDataSet(DS);
  auto* Grid = new TTestDBGridKv(Form.Form);
  Grid->SetBounds(0, 0, 500, 300);
  Grid->SetParent(Form.Form);
  Grid->HandleNeeded();
  Grid->SetDataSource(Source);
  Grid->SetDrawGraphicData(true);
  Grid->GetColumns()->BeginUpdate();
  Grid->GetColumns()->Clear();
  TColumnKv* Pic = Grid->GetColumns()->Add();
  Pic->SetFieldName(L"PIC");
  Grid->GetColumns()->EndUpdate();
  Pic->SetWidth(100);
  ASSERT_EQ(Pic->GetBarType(), ctGraphicData);
  Integer Standard = Grid->GetStdDefaultRowHeight();
  // Without the option every row keeps the standard height.
  EXPECT_EQ(Pic->CalcRowHeight(), Standard);
  Grid->SetOptionsKv(Grid->GetOptionsKv() << dghAutoFitRowHeight);
  EXPECT_EQ(Pic->CalcRowHeight(), 50);
  Pic->SetWidth(400);
  EXPECT_EQ(Pic->CalcRowHeight(), 100);
  DS->Next();
  EXPECT_EQ(Pic->CalcRowHeight(), Standard) << "a blob that is no picture";
  DS->Next();
  EXPECT_EQ(Pic->CalcRowHeight(), Standard) << "an empty blob";
}

TEST(DBGridKvColumns, WrappedTextRowHeights) {
  TDBGridKvUnit Unit;
  ctltest::TFormHolder Form{600, 400};
  auto* DS = new TCountingMemTable(Form.Form);
  AddTestFields(DS);
  DS->Open();
  DS->AppendRecord({1, L"Kısa", 1.0, EncodeDate(2024, 1, 1)});
  DS->AppendRecord({2, L"Çok uzun bir ürün adı satırlara bölünür", 2.0, EncodeDate(2024, 1, 2)});
  DS->First();
  auto* Source = new TDataSource(Form.Form);
  Source->SetDataSet(DS);
  auto* Grid = new TTestDBGridKv(Form.Form);
  Grid->SetBounds(0, 0, 500, 300);
  Grid->SetParent(Form.Form);
  Grid->HandleNeeded();
  Grid->SetDataSource(Source);
  Grid->SetOptionsKv(Grid->GetOptionsKv() << dghAutoFitRowHeight);
  Grid->GetColumns()->BeginUpdate();
  Grid->GetColumns()->Clear();
  TColumnKv* Name = Grid->GetColumns()->Add();
  Name->SetFieldName(L"NAME");
  Grid->GetColumns()->EndUpdate();
  Name->SetWidth(60);
  Name->SetWordWrap(true);
  Integer Standard = Grid->GetStdDefaultRowHeight();
  EXPECT_EQ(Name->CalcRowHeight(), Standard) << "one short line";
  DS->Next();
  Integer Tall = Name->CalcRowHeight();
  EXPECT_GT(Tall, 2 * Standard) << "several lines";
  // The lines as the column measures them, plus the cell's margin and the row line.
  TCanvas* Canvas = Grid->GetCanvas();
  Canvas->GetFont()->Assign(Name->TAxisBarKv::GetFont());
  TSize Size{};
  CalcWrappedTextSize(Canvas, 60 - Name->GetDataCellHorzOffset(), Name->DisplayText(), true, Size);
  EXPECT_EQ(Tall, Size.cy + 3 + Grid->GetGridLineWidth());
  Name->SetWordWrap(false);
  EXPECT_EQ(Name->CalcRowHeight(), Standard) << "without word wrap";
}

TEST(DBGridKvColumns, FilterButtonInTheTitle) {
  TDBGridKvFixture F;
  F.Customize({L"ID", L"NAME"});
  TColumnTitleKv* Title = F.Column(1)->GetTitle();
  EXPECT_EQ(Title->GetFilterButtonAreaWidth(), 0) << "no filter row";
  F.Grid->GetSTFilter()->SetVisible(true);
  EXPECT_EQ(Title->GetFilterButtonAreaWidth(), 0) << "the filter row under the titles";
  F.Grid->GetSTFilter()->SetLocation(stflInTitleFilterKv);
  EXPECT_GT(Title->GetFilterButtonAreaWidth(), 0);
  F.Grid->SetFlat(true);
  EXPECT_EQ(Title->GetFilterButtonAreaWidth(), DefaultFlatButtonWidth + (ThemesEnabledKv() ? 0 : 1));
  F.Column(1)->GetSTFilter()->SetVisible(false);
  EXPECT_EQ(Title->GetFilterButtonAreaWidth(), 0) << "the column's filter hidden";
}

// ---- Lookup values per view row -------------------------------------------------------------------

TEST(DBGridKvColumns, LookupCacheFollowsTheRowEvents) {
  TLookupColumnFixture F;
  ASSERT_TRUE(F.Column->GetLookupParams()->GetLookupActive());
  // Filled when the lookup became active: one empty slot per row, looked up when first shown.
  EXPECT_EQ(F.Cache(), (std::vector<String>{L"?", L"?", L"?"}));
  EXPECT_EQ(F.Column->DisplayText(), L"İzmir");
  EXPECT_EQ(F.Cache(), (std::vector<String>{L"İzmir", L"?", L"?"}));

  // A row inserted at 1 (K 4), then changed (K 3); the first row deleted.
  F.Master->Next();
  F.Master->Insert();
  F.Master->FieldByName(L"K")->SetAsInteger(4);
  F.Master->Post();
  F.Master->First();
  F.Grid->MTViewEvent(1, mtRowInsertedKv, -1);
  EXPECT_EQ(F.Cache(), (std::vector<String>{L"İzmir", L"Şırnak", L"?", L"?"}));
  F.Master->Locate(L"K", 4, {});
  F.Master->Edit();
  F.Master->FieldByName(L"K")->SetAsInteger(3);
  F.Master->Post();
  F.Master->First();
  F.Grid->MTViewEvent(1, mtRowChangedKv, -1);
  EXPECT_EQ(F.Cache(), (std::vector<String>{L"İzmir", L"Çorum", L"?", L"?"}));
  F.Master->Delete();
  F.Grid->MTViewEvent(0, mtRowDeletedKv, -1);
  EXPECT_EQ(F.Cache(), (std::vector<String>{L"Çorum", L"?", L"?"}));
  // A move changes nothing; rows outside the cache are left alone.
  F.Grid->MTViewEvent(1, mtRowMovedKv, 0);
  F.Grid->MTViewEvent(7, mtRowChangedKv, -1);
  F.Grid->MTViewEvent(9, mtRowInsertedKv, -1);
  F.Grid->MTViewEvent(-1, mtRowDeletedKv, -1);
  EXPECT_EQ(F.Cache(), (std::vector<String>{L"Çorum", L"?", L"?"}));
  // The rows shown are looked up once; a row outside the cache shows nothing.
  F.Master->Last();
  EXPECT_EQ(F.Column->DisplayText(), L"Çorum");
  EXPECT_EQ(F.Cache(), (std::vector<String>{L"Çorum", L"?", L"Çorum"}));
  F.Column->GetLookupValues().pop_back();
  EXPECT_EQ(F.Column->DisplayText(), L"");
  // A new view refills the whole cache.
  F.Grid->MTViewEvent(-1, mtViewDataChangedKv, -1);
  EXPECT_EQ(F.Cache(), (std::vector<String>(3, L"?")));
}

TEST(DBGridKvColumns, LookupCacheOnlyWhileTheLookupWorks) {
  TLookupColumnFixture F;
  ASSERT_EQ(F.Column->GetLookupValues().size(), 3u);
  F.Cities->Close();
  EXPECT_FALSE(F.Column->GetLookupParams()->GetLookupActive());
  EXPECT_TRUE(F.Column->GetLookupValues().empty());
  F.Grid->MTViewEvent(0, mtRowInsertedKv, -1);
  EXPECT_TRUE(F.Column->GetLookupValues().empty());
  F.Cities->Open();
  ASSERT_TRUE(F.Column->GetLookupParams()->GetLookupActive());
  EXPECT_EQ(F.Column->GetLookupValues().size(), 3u);
  // A tree view shows the current record's value and leaves the cache alone.
  F.Master->TreeList = true;
  F.Master->Last();
  EXPECT_EQ(F.Column->DisplayText(), L"Çorum");
  EXPECT_EQ(F.Cache(), (std::vector<String>(3, L"?")));
  F.Grid->SetDataSource(nullptr);
  F.Grid->FillLookupValues(F.Column);
  EXPECT_TRUE(F.Column->GetLookupValues().empty());
}

// ---- Streaming ------------------------------------------------------------------------------------

TEST(DBGridKvColumns, RowPanelPlacementStreamsOnlyWhenSet) {
  TDBGridKvFixture F;
  F.Customize({L"ID", L"NAME"});
  F.Column(0)->SetInRowLinePos(-3);
  F.Column(0)->SetInRowLineHeight(0);
  EXPECT_EQ(F.Column(0)->GetInRowLinePos(), 0);
  EXPECT_EQ(F.Column(0)->GetInRowLineHeight(), 1);
  F.Column(1)->SetInRowLinePos(2);
  F.Column(1)->SetInRowLineHeight(3);
  String Text = StreamText(F.Form.Form);
  EXPECT_EQ(Text.find(L"InRowLinePos = 2"), Text.rfind(L"InRowLinePos")) << Text;
  EXPECT_EQ(Text.find(L"InRowLineHeight = 3"), Text.rfind(L"InRowLineHeight")) << Text;

  // Read back into a fresh grid.
  TMemoryStream Bin;
  Bin.WriteComponent(F.Grid);
  TDBGridKvUnit Unit;
  ctltest::TFormHolder Other;
  auto* Copy = new TTestDBGridKv(Other.Form);
  Bin.SetPosition(0);
  Bin.ReadComponent(Copy);
  ASSERT_EQ(Copy->GetColumns()->GetCount(), 2);
  EXPECT_EQ(Copy->GetColumns()->GetColumn(0)->GetInRowLinePos(), 0);
  EXPECT_EQ(Copy->GetColumns()->GetColumn(0)->GetInRowLineHeight(), 1);
  EXPECT_EQ(Copy->GetColumns()->GetColumn(1)->GetInRowLinePos(), 2);
  EXPECT_EQ(Copy->GetColumns()->GetColumn(1)->GetInRowLineHeight(), 3);
}

TEST(DBGridKvColumns, AssignCopiesInsideOneUpdate) {
  TDBGridKvFixture F;
  F.Customize({L"ID", L"NAME"});
  TColumnKv* S = F.Column(0);
  S->SetWidth(77);
  S->SetMinWidth(30);
  S->SetMaxWidth(90);
  S->SetInitWidth(55);
  S->SetHideDuplicates(true);
  S->SetAutoFitColWidth(false);
  S->GetFooter()->SetValueType(fvtStaticText);
  S->GetFooter()->SetValue(L"Toplam");
  S->GetFooters()->Add()->SetValueType(fvtCount);
  S->GetTitle()->SetSortMarker(smDownKv);
  TColumnKv* D = F.Column(1);
  D->Assign(S);
  EXPECT_EQ(D->GetFieldName(), L"ID");
  EXPECT_EQ(D->GetWidth(), 77);
  EXPECT_EQ(D->GetMinWidth(), 30);
  EXPECT_EQ(D->GetMaxWidth(), 90);
  EXPECT_EQ(D->GetInitWidth(), 55);
  EXPECT_TRUE(D->GetHideDuplicates());
  EXPECT_FALSE(D->GetAutoFitColWidth());
  EXPECT_EQ(D->GetFooter()->GetValue(), L"Toplam");
  EXPECT_EQ(D->GetFooters()->GetCount(), 1);
  // The title brings its marker and index; the update's end put both marked columns in the list,
  // the two equal indexes numbered in column order.
  EXPECT_EQ(D->GetTitle()->GetSortMarker(), smDownKv);
  EXPECT_EQ(F.Columns()->GetUpdateCount(), 0);
  EXPECT_EQ(Marked(F), (std::vector<String>{L"ID", L"ID"}));
  EXPECT_EQ(S->GetTitle()->GetSortIndex(), 1);
  EXPECT_EQ(D->GetTitle()->GetSortIndex(), 2);
}

// ---- The drop-down box's events -------------------------------------------------------------------

TEST(DBGridKvColumns, DropDownBoxEventsLiveInTheBox) {
  TDBGridKvFixture F;
  // (After the grid's start, which gives the axis grid its box.)
  axisgridtest::TNoDataGridBoxScope NoBox;
  F.Customize({L"ID"});
  TColumnKv* C = F.Column(0);
  Integer Clicks = 0, Sorts = 0;
  TTitleKvClickEvent Click = [&](TObject*, Integer, TColumnKv*) { ++Clicks; };
  TNotifyEvent Sort = [&](TObject*) { ++Sorts; };
  // No factory: nothing assigned, and a write is kept.
  EXPECT_FALSE(C->GetOnDropDownBoxTitleBtnClick());
  C->SetOnDropDownBoxTitleBtnClick(Click);
  ASSERT_TRUE(C->GetOnDropDownBoxTitleBtnClick());
  EXPECT_EQ(C->GetDataListBoxIfMade(), nullptr);
  {
    axisgridtest::TFakeDataGridBoxScope Scope;
    // Reading makes no box; a write does, and the kept event goes with it.
    EXPECT_TRUE(C->GetOnDropDownBoxTitleBtnClick());
    EXPECT_EQ(Scope.Last(), nullptr);
    C->SetOnDropDownBoxSortMarkingChanged(Sort);
    ASSERT_NE(Scope.Last(), nullptr);
    Scope.Last()->OnTitleBtnClick(nullptr, 0, C);
    Scope.Last()->OnSortMarkingChanged(nullptr);
    EXPECT_EQ(Clicks, 1);
    EXPECT_EQ(Sorts, 1);
    // The box is where the events are read from now.
    Scope.Last()->OnTitleBtnClick = nullptr;
    EXPECT_FALSE(C->GetOnDropDownBoxTitleBtnClick());
    EXPECT_FALSE(C->GetOnDropDownBoxCheckButton());
    C->SetOnDropDownBoxCheckButton([](TObject*, Integer, TColumnKv*, bool& Enabled) { Enabled = false; });
    bool Enabled = true;
    Scope.Last()->OnCheckButton(nullptr, 0, C, Enabled);
    EXPECT_FALSE(Enabled);
  }
}

TEST(DBGridKvColumns, DropDownBoxEventsStream) {
  TDBGridKvFixture F;
  F.Customize({L"ID"});
  axisgridtest::TFakeDataGridBoxScope Scope;
  // Only assigned events are written: a box made for the write answers nil for the others.
  F.Column(0)->SetOnDropDownBoxGetCellParams(nullptr);
  String Text = StreamText(F.Form.Form);
  EXPECT_EQ(Text.find(L"OnDropDownBox"), String::npos) << Text;
}
