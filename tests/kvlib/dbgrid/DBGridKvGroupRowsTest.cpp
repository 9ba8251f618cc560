#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "framework/ImgList.h"
#include "kvlib/dbgrid/DBGridKv.h"
#include "kvlib/foundation/KvLibVCL.h"
#include "tests/kvlib/dbgrid/DBGridKvGroupingTestUtil.h"
#include "tests/kvlib/dbgrid/RecordingCanvas.h"

using namespace dbgridgrouptest;
using namespace recordingcanvas;

namespace {

// Rows keyed by KEY and SUB: A/x, B/y, A/y, B/x.
struct TRows : TGroupFixture {
  TRows() : TGroupFixture({{L"A", L"x"}, {L"B", L"y"}, {L"A", L"y"}, {L"B", L"x"}}) {}
  Integer TextHeight(TFont* Font) { return GetFontTextHeight(Grid->GetCanvas(), Font, false); }
};

}  // namespace

// ---- Widths ---------------------------------------------------------------------------------------------

TEST(DBGridKvGroupRows, TheTreeAreaWidthFollowsTheLevelsTheShiftAndTheScale) {
  struct TCase {
    Integer Levels;
    bool Shift;
    Integer M, D;
    Integer Width;
  };
  for (const TCase& Case : std::vector<TCase>{{1, false, 1, 1, 0},
                                              {1, true, 1, 1, 18},
                                              {2, false, 1, 1, 18},
                                              {2, true, 1, 1, 36},
                                              {2, true, 120, 96, 44},
                                              {2, true, 144, 96, 54}}) {
    TRows F;
    if (Case.M != Case.D) F.Grid->ChangeScale(Case.M, Case.D, true);
    F.Groups()->SetShiftFolldataGroupRow(Case.Shift);
    F.AddLevel(L"KEY");
    if (Case.Levels > 1) F.AddLevel(L"SUB");
    F.Groups()->SetActive(true);
    F.Grid->LayoutChanged();
    SCOPED_TRACE(Case.Width);
    EXPECT_EQ(F.Grid->CalcExtraFirstColumnWidth(), Case.Width);
    EXPECT_EQ(F.Grid->GetExtraFirstColumnWidth(), Case.Width);
    TColumnKv* First = F.Grid->GetColumns()->GetColumn(0);
    EXPECT_EQ(F.Grid->ColumnGridWidth(First, 50), 50 + Case.Width);
    EXPECT_EQ(F.Grid->GridWidthToColumnWidth(First, 50 + Case.Width), 50);
    EXPECT_EQ(F.Grid->ColumnGridWidth(F.Grid->GetColumns()->GetColumn(1), 50), 50);
  }
}

// ---- Heights ---------------------------------------------------------------------------------------------

TEST(DBGridKvGroupRows, ALevelWithRowLinesIsThatManyTextLinesHigh) {
  TRows F;
  TDBGridKvDataGroupLevelKv* Level = F.AddLevel(L"KEY");
  Level->SetRowLines(2);
  F.Groups()->SetActive(true);
  EXPECT_EQ(F.Grid->CalcGroupNodeRowHeight(F.Group(L"G A")), 2 * F.TextHeight(Level->GetFont()));
}

TEST(DBGridKvGroupRows, GroupRowsTakeTheirLevelsHeightAndRecordRowsTheStandardOne) {
  TRows F;
  TDBGridKvDataGroupLevelKv* Level = F.AddLevel(L"KEY");
  Level->SetRowLines(2);
  F.Groups()->SetDefaultStateExpanded(true);
  F.Groups()->SetActive(true);
  F.Grid->UpdateAllDataRowHeights();
  ASSERT_EQ(F.Flat(), (std::vector<String>{L"G A", L"R0", L"R2", L"G B", L"R1", L"R3"}));
  const Integer Group = 2 * F.TextHeight(Level->GetFont()), Record = F.Grid->GetStdDefaultRowHeight();
  ASSERT_NE(Group, Record);
  const std::vector<Integer> Expected{Group, Record, Record, Group, Record, Record};
  std::vector<Integer> Heights;
  for (Integer I = 0; I < Integer(Expected.size()); ++I) Heights.push_back(F.Grid->GetRowHeights(F.Grid->GetTopDataOffset() + I));
  EXPECT_EQ(Heights, Expected);
}

TEST(DBGridKvGroupRows, AnImageListFromTheEventMakesTheRowAtLeastTheImageHigh) {
  TRows F;
  TDBGridKvDataGroupLevelKv* Level = F.AddLevel(L"KEY");
  F.Groups()->SetActive(true);
  Integer Plain = F.Grid->CalcGroupNodeRowHeight(F.Group(L"G A"));
  ASSERT_LT(Plain, 26);
  TImageList Images(F.Form.Form);
  Images.SetWidth(24);
  Images.SetHeight(24);
  F.Grid->SetOnDataGroupGetRowParams([&](TCustomDBGridKv*, TGroupDataTreeNodeKv*, TGroupRowParamsKv* Params) {
    Params->ImageList = &Images;
    Params->ImageIndex = 0;
  });
  EXPECT_EQ(F.Grid->CalcGroupNodeRowHeight(F.Group(L"G A")), 26);
  (void)Level;
}

TEST(DBGridKvGroupRows, AFooterRowIsAsTallAsItsLargestItemFont) {
  TRows F;
  F.AddLevel(L"KEY");
  TGridDataGroupFooterKv* Footer = F.Groups()->GetFooters()->Add();
  Footer->SetVisible(true);
  F.Groups()->SetActive(true);
  TGroupDataTreeNodeKv* FooterNode = F.Group(L"G A")->GetFooterItem(0);
  TGridDataGroupFooterColumnItemsKv* Items = Footer->GetColumnItems();
  ASSERT_GE(Items->GetCount(), 2);
  const Integer Small = F.Grid->CalcGroupNodeRowHeight(FooterNode);
  Items->GetItem(1)->GetFont()->SetSize(20);
  const Integer Mixed = F.Grid->CalcGroupNodeRowHeight(FooterNode);
  for (Integer I = 0; I < Items->GetCount(); ++I) Items->GetItem(I)->GetFont()->SetSize(20);
  EXPECT_GT(Mixed, Small);
  EXPECT_EQ(Mixed, F.Grid->CalcGroupNodeRowHeight(FooterNode));
}

// ---- Colours ---------------------------------------------------------------------------------------------

TEST(DBGridKvGroupRows, ASelectedGroupRowThatIsNotCurrentInAnUnfocusedGridIsButtonFace) {
  TRows F;
  F.AddLevel(L"KEY");
  F.Groups()->SetActive(true);
  F.Grid->SetOptions(F.Grid->GetOptions() << dgAlwaysShowSelection);
  ASSERT_FALSE(F.Grid->Focused());
  const Integer NotCurrent = F.Grid->GetRow() - F.Grid->GetTopDataOffset() + 1;
  TColor Color = clLime;
  TFont Font;
  EXPECT_TRUE(F.Grid->HighlightGroupDataCellColor(0, NotCurrent, L"", TGridDrawState{gdSelected}, Color, &Font));
  EXPECT_EQ(Color, clBtnFace);
  // Not selected: nothing changes.
  Color = clLime;
  EXPECT_FALSE(F.Grid->HighlightGroupDataCellColor(0, NotCurrent, L"", TGridDrawState(), Color, &Font));
  EXPECT_EQ(Color, clLime);
}

// ---- Painting ----------------------------------------------------------------------------------------------

TEST(DBGridKvGroupRows, TheGroupTextOfTheFrozenPartStaysWhenTheGridScrolls) {
  TRows F;
  for (Integer I = 0; I < F.Grid->GetColumns()->GetCount(); ++I) F.Grid->GetColumns()->GetColumn(I)->SetWidth(220);
  F.AddLevel(L"KEY");
  F.Groups()->SetActive(true);
  F.Grid->SetFrozenCols(1);
  auto GroupTextXs = [&] {
    TRecordingCanvas Rec;
    F.Grid->Perform(WM_PAINT, WPARAM(Rec.DC()), 0);
    const TRecording& R = Rec.Finish();
    std::vector<Integer> Xs;
    for (const TRecordedText& T : R.Texts)
      if (T.Text.find(L"A") != String::npos && T.Text.find(L"(2)") != String::npos) Xs.push_back(T.Pos.X);
    std::sort(Xs.begin(), Xs.end());
    return Xs;
  };
  std::vector<Integer> Before = GroupTextXs();
  ASSERT_FALSE(Before.empty());
  F.Grid->SetLeftCol(F.Grid->GetFixedColCount() + 2);
  std::vector<Integer> After = GroupTextXs();
  ASSERT_FALSE(After.empty());
  // Unscrolled, both halves put the text at one place; scrolled, the frozen half keeps it there
  // and the rolling half's moves left with the columns.
  EXPECT_EQ(Before.front(), Before.back());
  EXPECT_NE(std::find(After.begin(), After.end(), Before.front()), After.end());
  EXPECT_LT(After.front(), Before.front());
}

TEST(DBGridKvGroupRows, PaintingGroupAndFooterRowsKeepsTheCanvasFont) {
  TRows F;
  F.Groups()->SetDefaultStateExpanded(true);
  TDBGridKvDataGroupLevelKv* Level = F.AddLevel(L"KEY");
  Level->SetFooterInGroupRow(false);
  TGridDataGroupFooterKv* Footer = F.Groups()->GetFooters()->Add();
  Footer->SetVisible(true);
  Footer->GetColumnItems()->GetItem(0)->SetValueType(gfvCountKv);
  Footer->GetColumnItems()->GetItem(0)->GetFont()->SetSize(15);
  F.Groups()->SetActive(true);
  F.Grid->GetCanvas()->GetFont()->SetSize(9);
  TRecordingCanvas Rec;
  F.Grid->Perform(WM_PAINT, WPARAM(Rec.DC()), 0);
  const TRecording& R = Rec.Finish();
  std::vector<String> Texts = R.TextStrings();
  // The group footer rows show each group's count, the footer area the count of all.
  EXPECT_GE(std::count(Texts.begin(), Texts.end(), String(L"2")), 2);
  EXPECT_NE(std::find(Texts.begin(), Texts.end(), String(L"4")), Texts.end());
}

// ---- The footer area ------------------------------------------------------------------------------------

TEST(DBGridKvGroupRows, GridLevelFooterRowsComeFirstInTheFooterAreaWithTheirHeights) {
  struct TCase {
    Integer FooterRowCount;
    Integer Contra;
  };
  for (const TCase& Case : std::vector<TCase>{{1, 3}, {3, 5}}) {
    TRows F;
    F.Grid->SetFooterRowCount(Case.FooterRowCount);
    F.AddLevel(L"KEY");
    for (Integer I = 0; I < 2; ++I) {
      TGridDataGroupFooterKv* Footer = F.Groups()->GetFooters()->Add();
      Footer->SetVisible(true);
      Footer->GetColumnItems()->GetItem(0)->SetValueType(gfvCountKv);
      Footer->GetColumnItems()->GetItem(0)->GetFont()->SetSize(I == 0 ? 20 : 24);
    }
    F.Groups()->SetActive(true);
    SCOPED_TRACE(Case.FooterRowCount);
    EXPECT_EQ(F.Grid->GetFullFooterRowCount(), Case.Contra);
    ASSERT_EQ(F.Grid->GetContraRowCount(), Case.Contra);
    TGridDataGroupFootersKv* Footers = F.Groups()->GetFooters();
    const Integer Base = F.Grid->GetRowCount();
    for (Integer I = 0; I < 2; ++I) {
      EXPECT_GT(Footers->GetVisibleFooter(I)->GetAutoCalcHeight(), F.Grid->StdDefaultRowHeight());
      EXPECT_EQ(F.Grid->GetRowHeights(Base + I), Footers->GetVisibleFooter(I)->GetAutoCalcHeight());
    }
    for (Integer I = 2; I < Case.Contra; ++I) EXPECT_EQ(F.Grid->GetRowHeights(Base + I), F.Grid->StdDefaultRowHeight());
  }
}

// ---- Rows kept record by record --------------------------------------------------------------------

namespace {

// Keys A, B, A, C, B, A, S for rows 0..6, then 30 records of Z; grouped by KEY with the groups
// open, every row as high as 16 and its record's ID modulo 7 (a group row reads its first
// record), each row measured counted.
struct TRecordRows : TGroupFixture {
  Integer Measured = 0;
  TRecordRows() : TGroupFixture(Keys()) {
    Grid->SetOnGetRowHeight([this](TObject*, Integer& Height) {
      ++Measured;
      Height = 16 + Table->FieldByName(L"ID")->GetAsInteger() % 7;
    });
    Groups()->SetDefaultStateExpanded(true);
    AddLevel(L"KEY");
    Groups()->SetActive(true);
  }
  static std::vector<TKeyRow> Keys() {
    std::vector<TKeyRow> R{{L"A"}, {L"B"}, {L"A"}, {L"C"}, {L"B"}, {L"A"}, {L"S"}};
    R.insert(R.end(), 30, TKeyRow{L"Z"});
    return R;
  }
  // The rows before the group of Z.
  std::vector<String> Head() const {
    std::vector<String> R = Flat();
    R.erase(std::find(R.begin(), R.end(), String(L"G Z")), R.end());
    return R;
  }
  std::vector<Integer> Heights() const {
    std::vector<Integer> R;
    for (Integer I = 0; I < Grid->GetRowCount(); ++I) R.push_back(Grid->GetRowHeights(I));
    return R;
  }
};

}  // namespace

// One record inserted, moved to another group or deleted: the grid's rows are the flat list's,
// every row as high as a walk of all rows makes it, the groups keep their open or closed state, and
// only the rows that came and the rows of the record's groups are measured (not all 40 or so).
TEST(DBGridKvGroupRows, OneRecordChangedMovesAndMeasuresOnlyItsRows) {
  struct TCase {
    const char* Name;
    char Kind;  // 'i' insert before Row, 'c' the key of Row changed, 'd' Row deleted
    Integer Row;
    const wchar_t* Key;
    const wchar_t* Closed;       // the group closed beforehand, or nil
    const wchar_t* ClosedAfter;  // the group closed afterwards, or nil
    std::vector<String> Head;
  };
  const std::vector<TCase> Cases{
      {"insert into a group", 'i', 3, L"B", nullptr, nullptr,
       {L"G A", L"R0", L"R2", L"R6", L"G B", L"R1", L"R3", L"R5", L"G C", L"R4", L"G S", L"R7"}},
      {"insert making a group", 'i', 0, L"BB", nullptr, nullptr,
       {L"G A", L"R1", L"R3", L"R6", L"G B", L"R2", L"R5", L"G BB", L"R0", L"G C", L"R4", L"G S", L"R7"}},
      {"move to another group", 'c', 2, L"C", nullptr, nullptr,
       {L"G A", L"R0", L"R5", L"G B", L"R1", L"R4", L"G C", L"R2", L"R3", L"G S", L"R6"}},
      {"move of a group's only record", 'c', 6, L"A", nullptr, nullptr,
       {L"G A", L"R0", L"R2", L"R5", L"R6", L"G B", L"R1", L"R4", L"G C", L"R3"}},
      {"move making a group", 'c', 0, L"D", nullptr, nullptr,
       {L"G A", L"R2", L"R5", L"G B", L"R1", L"R4", L"G C", L"R3", L"G D", L"R0", L"G S", L"R6"}},
      {"delete of a group's last record", 'd', 3, nullptr, nullptr, nullptr,
       {L"G A", L"R0", L"R2", L"R4", L"G B", L"R1", L"R3", L"G S", L"R5"}},
      {"delete from a group", 'd', 0, nullptr, nullptr, nullptr,
       {L"G A", L"R1", L"R4", L"G B", L"R0", L"R3", L"G C", L"R2", L"G S", L"R5"}},
      {"insert into a closed group", 'i', 0, L"B", L"G B", L"G B",
       {L"G A", L"R1", L"R3", L"R6", L"G B", L"G C", L"R4", L"G S", L"R7"}},
      {"move into a closed group", 'c', 1, L"A", L"G A", L"G A", {L"G A", L"G B", L"R4", L"G C", L"R3", L"G S", L"R6"}},
      {"move out of a closed group", 'c', 0, L"B", L"G A", L"G A",
       {L"G A", L"G B", L"R0", L"R1", L"R4", L"G C", L"R3", L"G S", L"R6"}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TRecordRows F;
    if (C.Closed) F.Group(C.Closed)->SetExpanded(false);
    ASSERT_TRUE(F.Go(C.Row));
    F.Measured = 0;
    if (C.Kind == 'd') {
      F.Table->Delete();
    } else {
      if (C.Kind == 'i') {
        F.Table->Insert();
        F.Table->FieldByName(L"ID")->SetAsInteger(50);
      } else {
        F.Table->Edit();
      }
      F.Table->FieldByName(L"KEY")->SetAsString(C.Key);
      F.Table->Post();
    }
    EXPECT_LE(F.Measured, 8);
    EXPECT_EQ(F.Head(), C.Head);
    EXPECT_EQ(F.Flat().size() - F.Head().size(), 31u);
    TGroupDataTreeNodeKv* Root = F.Tree()->GetRoot();
    for (Integer I = 0; I < Root->GetCount(); ++I)
      EXPECT_EQ(Root->GetDataItem(I)->GetExpanded(), !C.ClosedAfter || NodeText(Root->GetDataItem(I)) != C.ClosedAfter)
          << NodeText(Root->GetDataItem(I)).c_str();
    EXPECT_EQ(F.Grid->GetRowCount(), F.Grid->GetTopDataOffset() + F.Tree()->GetFlatVisibleCount());
    std::vector<Integer> Kept = F.Heights();
    F.Grid->UpdateAllDataRowHeights();
    EXPECT_EQ(Kept, F.Heights());
  }
}

// A press on a group row's sign (with Ctrl: on its level's) opens or closes it: the grid's rows
// are the flat list's, every row as high as a walk of all rows makes it, and only the rows that
// come are measured, not every row of the grid.
TEST(DBGridKvGroupRows, ASignPressMeasuresOnlyTheRowsThatCome) {
  struct TCase {
    const wchar_t* Group;
    bool Ctrl;
    bool ExpandedAfter;
  };
  const TCase Cases[] = {
      {L"G B", false, false}, {L"G Z", false, false}, {L"G Z", false, true},
      {L"G B", false, true},  {L"G C", true, false},  {L"G A", true, true},
  };
  TRecordRows F;
  F.Form.Form->Show();
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Group << (C.Ctrl ? " with Ctrl" : ""));
    TGroupDataTreeNodeKv* Group = F.Group(C.Group);
    const Integer Shown = F.Tree()->GetFlatVisibleCount();
    const Integer Row = F.Grid->GetTopDataOffset() + F.Tree()->IndexOfVisibleNode(Group);
    const TRect R = F.Grid->CellRect(std::max(F.Grid->GetLeftCol(), F.Grid->GetIndicatorOffset()), Row, true);
    ASSERT_GT(R.Bottom, R.Top) << "the group row is on screen";
    const TPoint P(R.Left + 9, (R.Top + R.Bottom) / 2);
    F.Measured = 0;
    F.Grid->Perform(WM_LBUTTONDOWN, MK_LBUTTON | (C.Ctrl ? MK_CONTROL : 0), MAKELPARAM(P.X, P.Y));
    F.Grid->Perform(WM_LBUTTONUP, C.Ctrl ? MK_CONTROL : 0, MAKELPARAM(P.X, P.Y));
    EXPECT_EQ(Group->GetExpanded(), C.ExpandedAfter);
    const Integer Came = std::max(F.Tree()->GetFlatVisibleCount() - Shown, Integer(0));
    EXPECT_LE(F.Measured, Came + 2);
    EXPECT_EQ(F.Grid->GetRowCount(), F.Grid->GetTopDataOffset() + F.Tree()->GetFlatVisibleCount());
    std::vector<Integer> Kept = F.Heights();
    F.Grid->UpdateAllDataRowHeights();
    EXPECT_EQ(Kept, F.Heights());
  }
}

// The rows of a table of one record: its move to another group empties the list on the way, its
// delete leaves the one empty row, a new record takes the list again.
TEST(DBGridKvGroupRows, TheOnlyRecordMovedDeletedAndAddedAgain) {
  TGroupFixture F({{L"A"}});
  F.Groups()->SetDefaultStateExpanded(true);
  F.AddLevel(L"KEY");
  F.Groups()->SetActive(true);
  auto Rows = [&F] { return F.Grid->GetRowCount() - F.Grid->GetTopDataOffset(); };
  F.Table->Edit();
  F.Table->FieldByName(L"KEY")->SetAsString(L"B");
  F.Table->Post();
  EXPECT_EQ(F.Flat(), (std::vector<String>{L"G B", L"R0"}));
  EXPECT_EQ(Rows(), 2);
  F.Table->Delete();
  EXPECT_TRUE(F.Flat().empty());
  EXPECT_EQ(Rows(), 1);
  F.Table->Append();
  F.Table->FieldByName(L"KEY")->SetAsString(L"C");
  F.Table->Post();
  EXPECT_EQ(F.Flat(), (std::vector<String>{L"G C", L"R0"}));
  EXPECT_EQ(Rows(), 2);
}

// A random run over two levels of inserts, deletes, key changes and groups opened or closed: the
// grid's rows are the flat list's after every step, and every row as high as a walk of all rows
// makes it; a post measures a few rows only.
TEST(DBGridKvGroupRows, ARandomRunKeepsEveryRowAsAWalkOfAllRowsMakesIt) {
  TGroupFixture F({{L"B", L"x"}, {L"A", L"y"}, {Null, L"x"}, {L"A", L"x"}, {L"C", Null}, {L"B", L"y"},
                   {L"A", L"y"}, {L"C", L"x"}, {L"B", L"x"}, {Null, L"y"}});
  Integer Measured = 0;
  F.Grid->SetOnGetRowHeight([&](TObject*, Integer& Height) {
    ++Measured;
    Height = 16 + F.Table->FieldByName(L"ID")->GetAsInteger() % 5;
  });
  F.Groups()->SetDefaultStateExpanded(true);
  F.AddLevel(L"KEY");
  F.AddLevel(L"SUB", soDescKv);
  F.Groups()->SetActive(true);
  TGridGroupDataTreeKv* Tree = F.Tree();
  auto Heights = [&F] {
    std::vector<Integer> R;
    for (Integer I = 0; I < F.Grid->GetRowCount(); ++I) R.push_back(F.Grid->GetRowHeights(I));
    return R;
  };
  std::mt19937 Random(91);
  Integer Id = 100;
  for (int Step = 0; Step < 120; ++Step) {
    Integer Count = F.Table->GetRecordCount();
    int Kind = int(Random() % 5);
    Integer Row = Count > 0 ? Integer(Random() % unsigned(Count)) : 0;
    SCOPED_TRACE(testing::Message() << "step " << Step << " kind " << Kind << " row " << Row);
    Measured = 0;
    const Integer Shown = Tree->GetFlatVisibleCount();
    if (!RandomGroupStep(F, Random, Kind, Row, Id)) continue;
    // A post measures the record's rows and its groups' (two levels, the record's old and new
    // place, and the row the table shows while inserting), and the rows of a group it opens.
    if (Kind != 4) {
      EXPECT_LE(Measured, 12 + std::max(Tree->GetFlatVisibleCount() - Shown, Integer(0)));
    }
    ASSERT_EQ(F.Grid->GetRowCount(), F.Grid->GetTopDataOffset() + std::max(Tree->GetFlatVisibleCount(), Integer(1)));
    // Every few steps, so that the changes of several steps build on each other first.
    if (Step % 5 != 4) continue;
    std::vector<Integer> Kept = Heights();
    F.Grid->UpdateAllDataRowHeights();
    ASSERT_EQ(Kept, Heights());
  }
}
