// The indicator's record numbers as a table over the step, and the rows the title and the filter
// row take above the data.

#include <gtest/gtest.h>

#include <algorithm>

#include "kvlib/dbgrid/DBGridKv.h"
#include "kvlib/memtable/MemTableDataKv.h"
#include "kvlib/memtable/MemTableKv.h"
#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"
#include "tests/kvlib/dbgrid/RecordingCanvas.h"
#include "tests/kvlib/grids/GridsKvTestUtil.h"

namespace {

using namespace dbgridtest;

const String Dot(1, Char(0x00B7));

TEST(DBGridKvIndicator, RecordNumbersFollowTheStep) {
  // 30 records, the current one 17.
  struct TCase {
    Integer Step, RecNo;
    String Text;
  } Cases[] = {
      {10, 1, L"1"},   {10, 2, Dot},     {10, 3, Dot},     {10, 4, Dot},     {10, 5, L"-"},
      {10, 6, Dot},    {10, 10, L"10"},  {10, 15, L"-"},   {10, 17, L"17"},  {10, 20, L"20"},
      {10, 25, L"-"},  {10, 29, Dot},    {10, 30, L"30"},  {3, 2, Dot},      {3, 3, L"3"},
      {3, 4, Dot},     {3, 5, Dot},      {3, 17, L"17"},   {3, 30, L"30"},   {2, 1, L"1"},
      {2, 3, L"-"},    {2, 4, L"4"},     {1, 7, L"7"},     {0, 1, L"1"},     {0, 2, Dot},
      {0, 5, Dot},     {0, 10, Dot},     {0, 17, L"17"},   {0, 30, L"30"},   {-4, 8, Dot},
      {-4, 30, L"30"}, {10, 0, String()}, {10, -3, String()},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(IndicatorRecNoTextKv(C.RecNo, C.Step, 30, C.RecNo == 17, false, false), C.Text)
        << "step " << C.Step << " row " << C.RecNo;
}

TEST(DBGridKvIndicator, InsertedAndGroupRowsShowNoNumber) {
  // The row being inserted shows its glyph only; a record after it keeps its number.
  EXPECT_EQ(IndicatorRecNoTextKv(17, 10, 30, true, true, false), String());
  EXPECT_EQ(IndicatorRecNoTextKv(20, 10, 30, false, true, false), L"20");
  EXPECT_EQ(IndicatorRecNoTextKv(1, 10, 30, false, false, true), String());
}

TEST(DBGridKvIndicator, TitleAndFilterRowsAboveTheData) {
  TDBGridKvFixture F;
  EXPECT_EQ(F.Grid->GetTitleRowCount(), 1);
  EXPECT_EQ(F.Grid->GetFilterRowCount(), 0);
  EXPECT_EQ(F.Grid->GetTopDataOffset(), 1);
  TSTDBGridKvFilter* Filter = F.Grid->GetSTFilter();
  Filter->SetVisible(true);
  Filter->SetLocation(stflUnderTitleFilterKv);
  EXPECT_EQ(F.Grid->GetFilterRowCount(), 1);
  EXPECT_EQ(F.Grid->GetTopDataOffset(), 2);
  // Inside the title the filter takes no row.
  Filter->SetLocation(stflInTitleFilterKv);
  EXPECT_EQ(F.Grid->GetFilterRowCount(), 0);
  EXPECT_EQ(F.Grid->GetTopDataOffset(), 1);
  TDBGridOptions O = F.Grid->GetOptions();
  F.Grid->SetOptions(O >> dgTitles);
  Filter->SetLocation(stflUnderTitleFilterKv);
  EXPECT_EQ(F.Grid->GetTitleRowCount(), 0);
  EXPECT_EQ(F.Grid->GetTopDataOffset(), 1);
}

// The dark pixels (the glyph's and the text's, not the face's) of an indicator cell in a painted picture: in the number's part and in the
// glyph area at the right (GlyphWidth wide), with their mean x; the cell's frame is left out.
struct TIndicatorInk {
  Integer Number = 0, Glyph = 0;
  double NumberX = 0;
};
TIndicatorInk InkOf(TDBGridKvFixture& F, Integer Row, Integer GlyphWidth) {
  F.Grid->Invalidate();
  gridtest::TGridBitmap B(F.Grid);
  TRect R = F.Grid->CellRect(0, Row);
  TIndicatorInk Ink;
  for (Integer Y = R.Top + 2; Y < R.Bottom - 2; ++Y)
    for (Integer X = R.Left + 2; X < R.Right - 2; ++X) {
      COLORREF C = B.At(X, Y);
      if (ColorLuminance(TColor(C)) >= 128) continue;
      if (X >= R.Right - GlyphWidth) {
        ++Ink.Glyph;
      } else {
        ++Ink.Number;
        Ink.NumberX += X - R.Left;
      }
    }
  if (Ink.Number > 0) Ink.NumberX /= Ink.Number;
  return Ink;
}

TEST(DBGridKvIndicator, PaintsTheGlyphAndTheNumbers) {
  TDBGridKvFixture F;
  F.Grid->SetOptionsKv(F.Grid->GetOptionsKv() << dghShowRecNo);
  ASSERT_TRUE(F.Go(1));
  TIndicatorInk First = InkOf(F, 1, 9), Second = InkOf(F, 2, 9);
  EXPECT_GT(First.Glyph, 0);
  EXPECT_GT(First.Number, 0);
  EXPECT_EQ(Second.Glyph, 0);
  EXPECT_GT(Second.Number, 0);
  // A record being inserted: its glyph, no number.
  F.DS->Append();
  const Integer Row = F.Grid->GetRow();
  TIndicatorInk New = InkOf(F, Row, 9);
  EXPECT_GT(New.Glyph, 0);
  EXPECT_EQ(New.Number, 0);
  F.DS->Cancel();
  // Beyond the records: nothing.
  TIndicatorInk Past = InkOf(F, 5, 9);
  EXPECT_EQ(Past.Glyph + Past.Number, 0);
}

TEST(DBGridKvIndicator, WithoutTheIndicatorTheNumbersTakeTheWholeCell) {
  TDBGridKvFixture F;
  F.Grid->SetOptionsKv(F.Grid->GetOptionsKv() << dghShowRecNo);
  ASSERT_TRUE(F.Go(3));
  const Integer WithWidth = F.Grid->CellRect(0, 1).Width();
  const double WithGlyph = InkOf(F, 1, 0).NumberX;
  EXPECT_NEAR(WithGlyph, (WithWidth - 9) / 2.0, 2.5);
  F.Grid->SetOptions(F.Grid->GetOptions() >> dgIndicator);
  const Integer Width = F.Grid->CellRect(0, 1).Width();
  TIndicatorInk Whole = InkOf(F, 1, 0);
  EXPECT_GT(Whole.Number, 0);
  // Centred in the whole cell, not in a part left of a glyph area.
  EXPECT_NEAR(Whole.NumberX, Width / 2.0, 2.5);
}

// A grid of more than 30 rows over a table of a million records (ID 1..1000000), laid into the
// table's storage while it is closed: appended one by one through the dataset they take too long.
struct TMillionFixture {
  TDBGridKvUnit Unit;
  ctltest::TFormHolder Form{400, 800};
  TMemTableKv* Table;
  TDataSource* Source;
  TTestDBGridKv* Grid;
  TMillionFixture() : Table(new TMemTableKv(Form.Form)), Source(new TDataSource(Form.Form)), Grid(new TTestDBGridKv(Form.Form)) {
    Table->GetFieldDefs()->Add(L"ID", ftInteger);
    Table->CreateDataSet();
    Table->Close();
    TRecordsListKv* List = Table->GetMemTableData()->GetRecordsList();
    for (Integer Id = 1; Id <= 1000000; ++Id) {
      TMemoryRecordKv* Rec = List->NewRecord();
      Rec->SetDataValue(0, dvvValueKv, Variant(Id));
      List->AddRecord(Rec);
    }
    Table->Open();
    Source->SetDataSet(Table);
    Grid->SetBounds(0, 0, 300, 760);
    Grid->SetParent(Form.Form);
    Grid->HandleNeeded();
    Grid->SetDataSource(Source);
    Grid->SetOptionsKv(Grid->GetOptionsKv() << dghShowRecNo);
  }
  // The numbers the indicator column shows, top to bottom.
  std::vector<Integer> Numbers() {
    recordingcanvas::TRecordingCanvas Rec;
    Grid->Perform(WM_PAINT, WPARAM(Rec.DC()), 0);
    const TRect Data = Grid->CellRect(0, Grid->GetTopDataOffset());
    std::vector<recordingcanvas::TRecordedText> Texts;
    for (const recordingcanvas::TRecordedText& T : Rec.Finish().Texts)
      if (!T.Text.empty() && T.Pos.X < Data.Right && T.Pos.Y >= Data.Top) Texts.push_back(T);
    std::stable_sort(Texts.begin(), Texts.end(), [](const auto& A, const auto& B) { return A.Pos.Y < B.Pos.Y; });
    std::vector<Integer> R;
    for (const auto& T : Texts) R.push_back(StrToIntDef(T.Text, -1));
    return R;
  }
};

// Each row shows its own record's number in either way of reading the rows: through the table's
// view (view scroll) or through the data link's buffer.
TEST(DBGridKvIndicator, EveryRowShowsItsOwnNumberInTheMiddleOfAMillionRecords) {
  TMillionFixture F;
  TDBGridKvCenter* Center = F.Grid->GetDBGridCenter();
  ASSERT_NE(Center, nullptr);
  // The center is shared: it gets its setting back however the test ends.
  struct TRestore {
    TDBGridKvCenter* Center;
    bool Saved;
    ~TRestore() { Center->SetTryUseViewScroll(Saved); }
  } Restore{Center, Center->GetTryUseViewScroll()};
  for (bool ViewScroll : {true, false}) {
    SCOPED_TRACE(ViewScroll ? "view scroll" : "buffered");
    Center->SetTryUseViewScroll(ViewScroll);
    F.Grid->LayoutChanged();
    EXPECT_EQ(F.Grid->IsMemTableDataSet(), ViewScroll);
    F.Table->SetRecNo(500000);
    const std::vector<Integer> Shown = F.Numbers();
    ASSERT_GE(Shown.size(), 30u);
    for (size_t I = 1; I < Shown.size(); ++I) EXPECT_EQ(Shown[I], Shown[I - 1] + 1) << I;
    EXPECT_NE(std::find(Shown.begin(), Shown.end(), 500000), Shown.end());
  }
}

TEST(DBGridKvIndicator, TheTitleShowsItsDropDownSignWhenAsked) {
  TDBGridKvFixture F;
  F.Grid->GetIndicatorTitle()->SetShowDropDownSign(false);
  const Integer Without = InkOf(F, 0, 12).Glyph;
  F.Grid->GetIndicatorTitle()->SetShowDropDownSign(true);
  EXPECT_EQ(Without, 0);
  EXPECT_GT(InkOf(F, 0, 12).Glyph, 3);
}

}  // namespace
