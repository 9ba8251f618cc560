// The data grid's rows: title, filter, data and footer rows, the cell areas, heights with and
// without the grid line, buffered rows and the rows of an in-memory table's view, instant reading,
// the vertical scroll bar and the row properties.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "tests/kvlib/dbgrid/DBGridKvLayoutTestUtil.h"

using namespace dbgridlayouttest;
using dbgridtest::CaughtMessage;
using dbgridtest::TUnsequencedDataSet;

namespace {

// Every field starts at -1, which none of the expected bars contain, so a parameter the grid
// leaves unwritten shows up in the comparison.
struct TBarParams {
  Integer Position = -1, Min = -1, Max = -1, Page = -1;
  bool operator==(const TBarParams&) const = default;
};

TBarParams VertBar(TLayoutGrid* Grid) {
  TBarParams P;
  Grid->GetVertScrollBarParams(P.Position, P.Min, P.Max, P.Page);
  return P;
}

// Lets the test library print the four numbers when a comparison fails, instead of raw bytes.
std::ostream& operator<<(std::ostream& S, const TBarParams& P) {
  return S << "{pos " << P.Position << ", min " << P.Min << ", max " << P.Max << ", page " << P.Page << "}";
}

}  // namespace

// ---- Rows and areas ---------------------------------------------------------------------------------------

TEST(DBGridKvRows, TopDataOffsetCountsTheTitleAndFilterRows) {
  struct TCase {
    bool Titles, Filter;
    TSTFilterLocationKv Location;
    // Expected row counts: Offset is the rows above the data, Fixed those that do not scroll,
    // Frozen the filter row among them. Title and filter together give 2, 2 and 1.
    Integer Offset, Fixed, Frozen;
  } Cases[] = {
      {false, false, stflUnderTitleFilterKv, 0, 0, 0},
      {true, false, stflUnderTitleFilterKv, 1, 1, 0},
      {true, true, stflUnderTitleFilterKv, 2, 2, 1},  // the filter row is fixed and selectable
      {false, true, stflUnderTitleFilterKv, 1, 1, 1},
      {true, true, stflInTitleFilterKv, 1, 1, 0},     // a filter in the title adds no row
  };
  for (const TCase& C : Cases) {
    // A new fixture for each case, so no title or filter setting carries over from the one before.
    TLayoutFixture F;
    TDBGridOptions Options = F.Grid->GetOptions();
    F.Grid->SetOptions(C.Titles ? Options << dgTitles : Options >> dgTitles);
    F.Grid->GetSTFilter()->SetLocation(C.Location);
    F.Grid->GetSTFilter()->SetVisible(C.Filter);
    F.Grid->LayoutChanged();
    EXPECT_EQ(F.Grid->GetTopDataOffset(), C.Offset) << C.Titles << C.Filter;
    EXPECT_EQ(F.Grid->GetFixedRowCount(), C.Fixed) << C.Titles << C.Filter;
    EXPECT_EQ(F.Grid->GetFrozenRowCount(), C.Frozen) << C.Titles << C.Filter;
    // The 3 stands for the records the fixture has by default, one row each below the offset.
    EXPECT_EQ(F.Grid->GetRowCount(), C.Offset + 3) << C.Titles << C.Filter;
  }
}

TEST(DBGridKvRows, AnInactiveGridKeepsOneDataRowAndItsFooters) {
  // The last argument leaves the grid without a data source; the test connects it further down.
  TLayoutFixture F(3, {}, false);
  F.Grid->SetFooterRowCount(2);
  EXPECT_EQ(F.Grid->GetRowCount(), F.Grid->GetTopDataOffset() + 1);
  // Footer rows are held as contra rows of the base grid and are not part of GetRowCount, so the
  // two numbers are checked apart.
  EXPECT_EQ(F.Grid->TCustomGridKv::GetContraRowCount(), 2);
  F.Grid->SetDataSource(F.Source);
  EXPECT_EQ(F.Grid->GetRowCount(), F.Grid->GetTopDataOffset() + 3);
  F.DS->Close();
  // A closed dataset gives the same single data row as no data source at all.
  EXPECT_EQ(F.Grid->GetRowCount(), F.Grid->GetTopDataOffset() + 1);
  EXPECT_EQ(F.Grid->TCustomGridKv::GetContraRowCount(), 2);
}

TEST(DBGridKvRows, CellAreasAndTheirCoordinates) {
  TLayoutFixture F;
  F.Grid->GetSTFilter()->SetVisible(true);
  F.Grid->SetFooterRowCount(2);
  ASSERT_EQ(F.Grid->GetTopDataOffset(), 2);
  // The full count includes the footers: 2 rows above the data, 3 records and 2 footers make 7, so
  // rows 5 and 6 are the footers.
  ASSERT_EQ(F.Grid->GetFullRowCount(), 2 + 3 + 2);
  struct TCase {
    Integer Col, Row;
    THorzCellAreaTypeKv Horz;
    TVertCellAreaTypeKv Vert;
    // Expected coordinates count from the start of the area, not of the grid. Cell (4, 4) is data
    // column 3, past the indicator, and data row 2, past the title and filter rows.
    Integer AreaCol, AreaRow;
  } Cases[] = {
      {0, 0, hctIndicatorKv, vctTitleKv, 0, 0},    {1, 0, hctDataKv, vctTitleKv, 0, 0},
      {2, 1, hctDataKv, vctSubTitleKv, 1, 0},      {0, 2, hctIndicatorKv, vctDataKv, 0, 0},
      {4, 4, hctDataKv, vctDataKv, 3, 2},          {1, 5, hctDataKv, vctFooterKv, 0, 0},
      {0, 6, hctIndicatorKv, vctFooterKv, 0, 1},
  };
  for (const TCase& C : Cases) {
    Integer AreaCol = -1, AreaRow = -1;
    TCellAreaTypeKv Area = F.Grid->GetCellAreaType(C.Col, C.Row, AreaCol, AreaRow);
    EXPECT_EQ(Area.HorzType, C.Horz) << C.Col << "," << C.Row;
    EXPECT_EQ(Area.VertType, C.Vert) << C.Col << "," << C.Row;
    EXPECT_EQ(AreaCol, C.AreaCol) << C.Col << "," << C.Row;
    EXPECT_EQ(AreaRow, C.AreaRow) << C.Col << "," << C.Row;
  }
}

TEST(DBGridKvRows, ARowOutsideTheCellsIsNoError) {
  // A point above the cells gives row -1: it is taken as a title row, with or without titles,
  // instead of failing the paint or the hit test that asked.
  TLayoutFixture F;
  for (bool Titles : {true, false}) {
    TDBGridOptions Options = F.Grid->GetOptions();
    F.Grid->SetOptions(Titles ? Options << dgTitles : Options >> dgTitles);
    // AreaRow starts at 0 here, so the -1 expected below can only have been written by the call.
    Integer AreaCol = -1, AreaRow = 0;
    TCellAreaTypeKv Area = F.Grid->GetCellAreaType(1, -1, AreaCol, AreaRow);
    EXPECT_EQ(Area.VertType, vctTitleKv) << Titles;
    EXPECT_EQ(AreaRow, -1) << Titles;
    // Without titles the offset is 0 and row -1 borders directly on the data, so the first data
    // row is checked to still count as data.
    EXPECT_EQ(F.Grid->GetCellAreaType(1, F.Grid->GetTopDataOffset(), AreaCol, AreaRow).VertType, vctDataKv);
  }
}

namespace {
// A grid whose filter row count changes between two questions: the data box then starts below a
// row that is neither a filter row nor a data row.
class TShiftingFilterRowGrid : public TLayoutGrid {
 public:
  using TLayoutGrid::TLayoutGrid;
  // Scripted answers, used up from the front, one for each question.
  std::vector<Integer> Answers;
  Integer GetFilterRowCount() override {
    // With no script left the real count is given, which also keeps front() from being called on
    // an empty vector.
    if (Answers.empty()) return TLayoutGrid::GetFilterRowCount();
    Integer Answer = Answers.front();
    Answers.erase(Answers.begin());
    return Answer;
  }
};
}  // namespace

TEST(DBGridKvRows, ARowBetweenTheFilterRowsAndTheDataIsAnAlgorithmError) {
  TDBGridKvUnit Unit;
  ctltest::TFormHolder Form(300, 200);
  auto* Grid = new TShiftingFilterRowGrid(Form.Form);
  Grid->SetParent(Form.Form);
  // The first answer puts one filter row above the data, the second denies it, so row 1 belongs to
  // neither area. The script is set after the parent, so that setting up the grid cannot use it
  // up.
  Grid->Answers = {1, 0};
  Integer AreaCol = -1, AreaRow = -1;
  EXPECT_EQ(CaughtMessage([&] { Grid->GetCellAreaType(1, 1, AreaCol, AreaRow); }),
            L"Algorithm error in TCustomDBGridKv.GetCellType");
}

TEST(DBGridKvRows, TheFilterRowIsAsHighAsItsSettingsSay) {
  TLayoutFixture F;
  TSTDBGridKvFilter* Filter = F.Grid->GetSTFilter();
  Filter->SetVisible(true);
  const Integer Std = F.Grid->StdRowHeight();
  // The filter row comes straight after the titles, so their count is its index.
  const Integer Row = F.Grid->GetTitleRowCount();
  EXPECT_EQ(F.Grid->GetRowHeights(Row), Std) << "a data row high by default";
  Filter->SetRowHeight(40);
  EXPECT_EQ(F.Grid->GetRowHeights(Row), 40);
  EXPECT_EQ(F.Grid->GetRowHeights(F.Grid->GetTopDataOffset()), Std) << "the data rows keep their height";
  // A height of 0 hands the decision back to the font; with 40 still set, the larger font would
  // not be what is tested.
  Filter->SetRowHeight(0);
  Filter->GetFont()->SetSize(F.Grid->GetFont()->GetSize() * 2);
  F.Grid->LayoutChanged();
  EXPECT_GT(F.Grid->GetRowHeights(Row), Std);
  EXPECT_EQ(F.Grid->GetRowHeights(Row), Filter->RowFullRowHeight());
}

TEST(DBGridKvRows, HeightsWithAndWithoutTheGridLine) {
  TLayoutFixture F;
  Integer Row = F.Grid->GetTopDataOffset();
  // The grid line takes one pixel, so a height or width without it is one less than the stored
  // one.
  EXPECT_EQ(F.Grid->GetRowHeightWithoutLine(Row), F.Grid->GetRowHeights(Row) - 1);
  EXPECT_EQ(F.Grid->GetColWidthWithoutLine(1), F.Grid->GetColWidths(1) - 1);
  // The setters take the size without the line and add it: 40 is stored as 41, and the row height
  // of 30 below as 31.
  F.Grid->SetColWidthWithoutLine(1, 40);
  EXPECT_EQ(F.Grid->GetColWidths(1), 41);
  F.Grid->SetRowHeightWithoutLine(Row, 30);
  EXPECT_EQ(F.Grid->GetRowHeights(Row), 31);

  // The default height: every row takes it, the footer rows too.
  F.Grid->SetFooterRowCount(1);
  F.Grid->SetDefaultRowHeight(25);
  EXPECT_EQ(F.Grid->GetDefaultRowHeight(), 25);
  // The grid's own default leaves the line out, while the base grid's includes it, hence 25 here
  // and 26 there. The qualified call is needed to reach the base version.
  EXPECT_EQ(F.Grid->TCustomGridKv::GetDefaultRowHeight(), 26);
  for (Integer R = 0; R < F.Grid->GetFullRowCount(); ++R) EXPECT_EQ(F.Grid->GetRowHeights(R), 26) << R;

  // Without row lines the two agree.
  F.Grid->SetOptions(F.Grid->GetOptions() >> dgRowLines);
  EXPECT_EQ(F.Grid->GetRowHeightWithoutLine(Row), F.Grid->GetRowHeights(Row));
  EXPECT_EQ(F.Grid->GetDefaultRowHeight(), F.Grid->TCustomGridKv::GetDefaultRowHeight());
}

TEST(DBGridKvRows, RowPropertiesRefuseBadValues) {
  TLayoutFixture F;
  F.Grid->SetRowHeight(-5);
  EXPECT_EQ(F.Grid->GetRowHeight(), 0);
  F.Grid->SetRowLines(-1);
  EXPECT_EQ(F.Grid->GetRowLines(), 0);
  F.Grid->SetFooterRowCount(2);
  // A negative footer count is ignored and the old one kept, unlike the negative height and line
  // count above, which become 0.
  F.Grid->SetFooterRowCount(-1);
  EXPECT_EQ(F.Grid->GetFooterRowCount(), 2);
  EXPECT_EQ(F.Grid->TCustomGridKv::GetContraRowCount(), 2);

  F.Grid->SetRowSizingAllowed(true);
  // The property has to show in the base grid's options in both directions, on and off.
  EXPECT_TRUE(F.Grid->GetBaseGridOptions().Contains(goRowSizingKv));
  F.Grid->SetRowSizingAllowed(false);
  EXPECT_FALSE(F.Grid->GetBaseGridOptions().Contains(goRowSizingKv));
}

TEST(DBGridKvRows, FrozenColumnsLeaveAScrollingColumn) {
  const String Message = L"Frozen column count must be less than scrollable column count";
  TLayoutFixture F;
  ASSERT_EQ(F.Columns()->GetCount(), 4);
  // With four columns, freezing all four would leave none to scroll, so 3 is the highest count
  // accepted.
  EXPECT_EQ(CaughtMessage([&] { F.Grid->SetFrozenCols(4); }), Message);
  EXPECT_EQ(F.Grid->GetFrozenCols(), 0);
  EXPECT_EQ(F.Grid->GetFixedColCount(), 1);
  F.Grid->SetFrozenCols(3);
  // The indicator column is fixed as well: 1 + 3 = 4.
  EXPECT_EQ(F.Grid->GetFixedColCount(), 4);
  F.Grid->SetFrozenCols(-1);
  EXPECT_EQ(F.Grid->GetFrozenCols(), 3);

  // Before there is data, default columns are not checked.
  TLayoutFixture Idle(3, {}, false);
  EXPECT_EQ(CaughtMessage([&] { Idle.Grid->SetFrozenCols(4); }), String());
  EXPECT_EQ(Idle.Grid->GetFrozenCols(), 4);
  // Customised columns are.
  Idle.Columns()->Add()->SetFieldName(L"ID");
  Idle.Grid->LayoutChanged();
  ASSERT_EQ(Idle.Columns()->GetState(), csCustomized);
  EXPECT_EQ(CaughtMessage([&] { Idle.Grid->SetFrozenCols(5); }), Message);
  // The refused 5 changes nothing; the 4 accepted earlier stays.
  EXPECT_EQ(Idle.Grid->GetFrozenCols(), 4);
}

TEST(DBGridKvRows, OlderFormsTitleHeightAndFooterColourAsANumber) {
  TDBGridKvUnit Unit;
  RegisterClasses({TLayoutGrid::StaticClass()});
  // The colour is written once by its constant name and once as a plain number; the reader has to
  // accept both.
  for (const wchar_t* Colour : {L"clInfoBk", L"12345"}) {
    String Text = String(L"object Grid1: TLayoutGrid\n  TitleHeight = 7\n  FooterColor = ") + Colour + L"\nend\n";
    TStringStream Src(Text);
    TMemoryStream Bin;
    ObjectTextToBinary(&Src, &Bin);
    // Writing left the stream at its end, so it must be rewound or the reader would find nothing.
    Bin.SetPosition(0);
    ctltest::TFormHolder Form;
    auto* Grid = new TLayoutGrid(Form.Form);
    Bin.ReadComponent(Grid);
    EXPECT_EQ(Grid->GetTitleHeight(), 7);
    // The first letter of the literal tells which of the two forms this round used.
    EXPECT_EQ(Grid->GetFooterColor(), Colour[0] == L'c' ? clInfoBk : TColor(12345)) << Colour;
  }
}

// A count no screen can show is refused with its range, by code and from a form text, and the grid
// keeps what it had.
TEST(DBGridKvRows, CountsBeyondAScreenAreRefused) {
  TLayoutFixture F;
  struct {
    // Property only labels a failure, while What is the start of the message the grid is expected
    // to raise.
    const wchar_t* Property;
    const wchar_t* What;
    // The setters and getters all hold a reference to the one fixture, so a value wrongly accepted
    // in one case stays in the grid for the following ones.
    std::function<void(Integer)> Set;
    std::function<Integer()> Get;
    // The limit for every case that names no other; RowLines names 255.
    Integer Most = 32767;
  } Cases[] = {
      {L"FooterRowCount", L"Footer row count", [&](Integer V) { F.Grid->SetFooterRowCount(V); },
       [&] { return F.Grid->GetFooterRowCount(); }},
      // A row takes no more lines than a screen shows.
      {L"RowLines", L"Row line count", [&](Integer V) { F.Grid->SetRowLines(V); }, [&] { return F.Grid->GetRowLines(); },
       255},
      {L"TitleParams.RowLines", L"Title line count", [&](Integer V) { F.Grid->SetTitleLines(V); },
       [&] { return F.Grid->GetTitleLines(); }},
      {L"FooterParams.RowLines", L"Footer line count", [&](Integer V) { F.Grid->FooterParams()->SetRowLines(V); },
       [&] { return F.Grid->FooterParams()->GetRowLines(); }},
      {L"STFilter.RowLines", L"Filter row line count", [&](Integer V) { F.Grid->GetSTFilter()->SetRowLines(V); },
       [&] { return F.Grid->GetSTFilter()->GetRowLines(); }},
      {L"FrozenCols", L"Frozen column count", [&](Integer V) { F.Grid->SetFrozenCols(V); },
       [&] { return F.Grid->GetFrozenCols(); }},
      {L"ContraColCount", L"Contra column count", [&](Integer V) { F.Grid->SetContraColCount(V); },
       [&] { return F.Grid->GetContraColCount(); }},
      {L"InRowLinePos", L"Row panel line position", [&](Integer V) { F.Column(0)->SetInRowLinePos(V); },
       [&] { return F.Column(0)->GetInRowLinePos(); }},
      {L"InRowLineHeight", L"Row panel line count", [&](Integer V) { F.Column(0)->SetInRowLineHeight(V); },
       [&] { return F.Column(0)->GetInRowLineHeight(); }},
  };
  for (auto& C : Cases) {
    const Integer Before = C.Get();
    // Most + 1 is the first value refused: 256 for RowLines and 32768 for the others. The last
    // value is the largest Integer, so a check made only after adding something to it would come
    // too late.
    for (Integer Value : {C.Most + 1, 32768, 4967295, 2147483647}) {
      EXPECT_EQ(CaughtMessage([&] { C.Set(Value); }), String(C.What) + L" must be at most " + IntToStr(C.Most)) << C.Property;
      EXPECT_EQ(C.Get(), Before) << C.Property;
    }
  }
  // An ordinary count still works after all the refusals.
  F.Grid->SetFooterRowCount(2);
  EXPECT_EQ(F.Grid->GetFooterRowCount(), 2);

  // From a form text: the reader's error, not an allocation of gigabytes.
  TDBGridKvUnit Unit;
  RegisterClasses({TLayoutGrid::StaticClass()});
  for (const wchar_t* Line : {L"FooterRowCount = 2147483647", L"RowLines = 2147483647", L"FrozenCols = 2147483647"}) {
    TStringStream Src(String(L"object Grid1: TLayoutGrid\n  ") + Line + L"\nend\n");
    TMemoryStream Bin;
    ObjectTextToBinary(&Src, &Bin);
    Bin.SetPosition(0);
    ctltest::TFormHolder Form;
    auto* Grid = new TLayoutGrid(Form.Form);
    // Catching the message here lets the test go on and look at the grid after the failed read.
    const String Message = CaughtMessage([&] { Bin.ReadComponent(Grid); });
    // Only the range phrase is looked for, so any text the reader puts around it does not matter.
    EXPECT_NE(Message.find(L"must be at most"), String::npos) << UTF8Encode(Line) << ": " << UTF8Encode(Message);
    // Each text sets one of these three, and a new grid has them at 0, so a sum above 0 would mean
    // that the refused number was kept.
    EXPECT_LE(Grid->GetFooterRowCount() + Grid->GetRowLines() + Grid->GetFrozenCols(), 0);
  }
}

// ---- Buffered rows --------------------------------------------------------------------------------------

TEST(DBGridKvRows, BufferCountFromTheClientHeight) {
  struct TCase {
    Integer Client, Other, Pitch, Expected;
  } Cases[] = {{200, 21, 19, 9}, {200, 22, 19, 9}, {199, 9, 19, 10}, {10, 21, 19, 1}, {200, 21, 0, 1}, {200, 21, -3, 1}};
  for (const TCase& C : Cases)
    EXPECT_EQ(DBGridKvBufferCount(C.Client, C.Other, C.Pitch), C.Expected) << C.Client << " " << C.Pitch;

  // Thirty records are more than the area can show, so the height sets the buffer count and not
  // the end of the data.
  TLayoutFixture F(30);
  F.SetCellAreaHeight(200);
  F.Grid->LayoutChanged();
  ASSERT_EQ(F.Grid->GetGridClientHeight(), 200);
  // The base grid's default height includes the grid line, which makes it the true distance from
  // one row to the next.
  Integer Pitch = F.Grid->TCustomGridKv::GetDefaultRowHeight();
  Integer Expected = (200 - F.Grid->GetRowHeights(0)) / Pitch;
  EXPECT_EQ(F.Grid->GetDataLink()->GetBufferCount(), Expected);
  EXPECT_EQ(F.Grid->GetRowCount(), 1 + Expected);
  // The rows fill the area: one row more would not fit whole.
  EXPECT_LE(F.Grid->GetRowHeights(0) + Expected * Pitch, 200);
  EXPECT_GT(F.Grid->GetRowHeights(0) + (Expected + 1) * Pitch, 200);
}

// ---- The vertical scroll bar --------------------------------------------------------------------------

TEST(DBGridKvRows, VertScrollBarOfAnInactiveGrid) {
  TLayoutFixture F;
  F.DS->Close();
  // A page of 2 covers the whole range from 0 to 1, so the thumb has nowhere to go.
  EXPECT_EQ(VertBar(F.Grid), (TBarParams{0, 0, 1, 2}));
  F.Grid->SetDataSource(nullptr);
  EXPECT_EQ(VertBar(F.Grid), (TBarParams{0, 0, 1, 2}));
}

TEST(DBGridKvRows, VertScrollBarOfAnUnsequencedDataSet) {
  TLayoutFixture F(5, [](TComponent* Owner) { return new TUnsequencedDataSet(Owner); });
  F.DS->First();
  // Without record numbers the bar has a fixed range of 0 to 4: 0 after First, 2 on the way and 4
  // after Last.
  EXPECT_EQ(VertBar(F.Grid), (TBarParams{0, 0, 4, 0}));
  F.DS->Next();
  F.DS->Next();
  EXPECT_EQ(VertBar(F.Grid), (TBarParams{2, 0, 4, 0}));
  F.DS->Last();
  EXPECT_EQ(VertBar(F.Grid), (TBarParams{4, 0, 4, 0}));
}

TEST(DBGridKvRows, VertScrollBarOfASequencedDataSet) {
  TLayoutFixture F(100);
  Integer Pitch = F.Grid->TCustomGridKv::GetDefaultRowHeight();
  // Room for the title and ten and a half rows; the half row must not count as visible.
  F.SetCellAreaHeight(F.Grid->GetRowHeights(0) + 10 * Pitch + Pitch / 2);
  F.Grid->LayoutChanged();
  ASSERT_EQ(F.Grid->VisibleDataRowCount(), 10);
  F.DS->SetRecNo(37);
  // A scroll bar's thumb stops at Max - Page + 1, so a maximum of 109 with a page of 10 lets it
  // reach 100, the last record.
  EXPECT_EQ(VertBar(F.Grid), (TBarParams{37, 1, 109, 10}));
  // A record being inserted keeps the thumb where it was.
  TBarParams Before = VertBar(F.Grid);
  F.DS->Insert();
  // Goes round VertBar, whose fields start at -1. Starting from the earlier values, a position the
  // grid leaves unwritten still equals the old one.
  TBarParams During = Before;
  F.Grid->GetVertScrollBarParams(During.Position, During.Min, During.Max, During.Page);
  EXPECT_EQ(During.Position, Before.Position);
  F.DS->Cancel();
}

// ---- The rows of an in-memory table's view ------------------------------------------------------------

TEST(DBGridKvRows, ViewRowsFollowTheTable) {
  TLayoutFixture F(5, [](TComponent* Owner) { return new TViewTable(Owner); });
  auto* Table = static_cast<TViewTable*>(F.DS);
  Integer Top = F.Grid->GetTopDataOffset();
  ASSERT_TRUE(F.Grid->IsMemTableDataSet());
  EXPECT_EQ(F.Grid->GetRowCount(), Top + 5);
  // Five rows are shown with a link buffer of one record, because the rows come from the table's
  // view and not from the buffer.
  EXPECT_EQ(F.Grid->GetDataLink()->GetBufferCount(), 1);
  EXPECT_EQ(F.Grid->InstantReadRecordCount(), 5);
  F.DS->Last();
  // The current row is the record's index below the offset: the last of five records is at Top +
  // 4.
  EXPECT_EQ(F.Grid->GetRow(), Top + 4);
  F.DS->Prior();
  EXPECT_EQ(F.Grid->GetRow(), Top + 3);
  F.DS->First();
  EXPECT_EQ(F.Grid->GetRow(), Top);

  // A million rows: laid out through the default length, and again without a write per row.
  Table->Rows = 1000000;
  F.Grid->LayoutChanged();
  EXPECT_EQ(F.Grid->GetRowCount(), Top + 1000000);
  EXPECT_EQ(F.Grid->GetRowHeights(Top + 999999), F.Grid->StdRowHeight());
  // The counter starts after the first layout at this size. The second finds nothing changed, so
  // even one write per row, a million in all, would show here.
  F.Grid->RowWrites = 0;
  F.Grid->LayoutChanged();
  EXPECT_EQ(F.Grid->RowWrites, 0);
  // A new row height reaches the last row too.
  F.Grid->SetRowHeight(33);
  EXPECT_EQ(F.Grid->GetRowHeights(Top + 999999), 33);
  EXPECT_EQ(F.Grid->GetRow(), Top);

  // Without view scrolling the rows are the link's buffer again.
  TDBGridKvCenter* Center = F.Grid->GetDBGridCenter();
  ASSERT_NE(Center, nullptr);
  Center->SetTryUseViewScroll(false);
  EXPECT_FALSE(F.Grid->IsMemTableDataSet());
  F.Grid->LayoutChanged();
  // Read before view scrolling is turned on again, because that may change the row count.
  Integer BufferedRows = F.Grid->GetRowCount();
  Center->SetTryUseViewScroll(true);
  EXPECT_EQ(BufferedRows, Top + F.Grid->GetDataLink()->GetRecordCount());
  // The view's million rows must be gone: with five records, at most Top + 5 rows remain.
  EXPECT_LT(BufferedRows, Top + 6);
}

TEST(DBGridKvRows, AViewNotFilledFetchesOnce) {
  struct TCase {
    Integer ContraStart, DrawnEnd, RowHeight, Expected;
  } Cases[] = {{300, 100, 20, 11}, {300, 300, 20, 0}, {300, 310, 20, 0}, {300, 290, 0, 11}, {300, 281, 20, 1}};
  for (const TCase& C : Cases)
    EXPECT_EQ(DBGridKvFetchCount(C.ContraStart, C.DrawnEnd, C.RowHeight), C.Expected) << C.DrawnEnd;

  TLayoutFixture F(3, [](TComponent* Owner) { return new TViewTable(Owner); });
  auto* Table = static_cast<TViewTable*>(F.DS);
  Table->Fetches.clear();
  F.Grid->LayoutChanged();
  TGridAxisDataKv* Axis = F.Grid->GetVertAxis();
  // The space left between the end of the drawn rows and the start of the footers; three records
  // must leave some, or there would be nothing to fetch.
  Integer Gap = Axis->GetContraStart() - Axis->GetRolInClientBoundary();
  ASSERT_GT(Gap, 0);
  // One request for the whole gap, not one for each row. The size is asserted because the next
  // line reads the first element.
  ASSERT_EQ(Table->Fetches.size(), 1u);
  EXPECT_EQ(Table->Fetches[0], Gap / F.Grid->StdRowHeight() + 1);

  // A filled view fetches nothing.
  Table->Rows = 1000;
  F.Grid->LayoutChanged();
  // The layout just made may have fetched while taking in the new row count, so only the next one
  // is judged.
  Table->Fetches.clear();
  F.Grid->LayoutChanged();
  EXPECT_TRUE(Table->Fetches.empty());
}

// ---- Instant reading ----------------------------------------------------------------------------------

TEST(DBGridKvRows, InstantReadsNestAndGiveTheActiveRecordBack) {
  TLayoutFixture F(3);
  TAxisGridDataLinkKv* Link = F.Grid->GetDataLink();
  // Moves off the first record, so that giving the active record back differs from resetting it to
  // 0.
  F.DS->Next();
  Integer Active = Link->GetActiveRecord();
  F.Grid->InstantReadRowEnter(2);
  EXPECT_EQ(Link->GetActiveRecord(), 2);
  EXPECT_EQ(F.DS->FieldByName(L"ID")->GetAsInteger(), 3);
  // While a read is open, this holds the record to return to.
  EXPECT_EQ(F.Grid->OldActiveRecord(), Active);
  F.Grid->InstantReadRowEnter(0);
  EXPECT_EQ(F.DS->FieldByName(L"ID")->GetAsInteger(), 1);
  F.Grid->InstantReadRowLeave();
  // The inner leave goes back to the outer read's row 2, not yet to the record active before both.
  EXPECT_EQ(Link->GetActiveRecord(), 2);
  F.Grid->InstantReadRowLeave();
  EXPECT_EQ(Link->GetActiveRecord(), Active);
  // The value -1 means that no instant read is open.
  EXPECT_EQ(F.Grid->OldActiveRecord(), -1);
  // A leave too many changes nothing.
  F.Grid->InstantReadRowLeave();
  EXPECT_EQ(Link->GetActiveRecord(), Active);

  // The scope leaves on the way out of an error; a row outside the buffer is refused whole.
  EXPECT_THROW(
      {
        TDBGridKvInstantReadScope Read(F.Grid, 0);
        throw std::runtime_error("painting failed");
      },
      std::runtime_error);
  EXPECT_EQ(Link->GetActiveRecord(), Active);
  // The buffer holds rows 0 to 2, so 3 is the first one refused. The refusal must come before
  // anything is stored, or a later leave would restore a read that never began.
  EXPECT_EQ(CaughtMessage([&] { F.Grid->InstantReadRowEnter(3); }), L"Grid index out of range");
  EXPECT_EQ(Link->GetActiveRecord(), Active);
  EXPECT_EQ(F.Grid->OldActiveRecord(), -1);

  EXPECT_EQ(F.Grid->InstantReadRecordCount(), 3);
  EXPECT_TRUE(F.Grid->IsCurrentDataRow(Active));
  EXPECT_FALSE(F.Grid->IsCurrentDataRow(Active + 1));
  // An ordinary dataset has no view behind it, so there is no node to give.
  EXPECT_EQ(F.Grid->InstantReadCurDataNode(), nullptr);
}

TEST(DBGridKvRows, InstantReadsReachTheTable) {
  TLayoutFixture F(4, [](TComponent* Owner) { return new TViewTable(Owner); });
  auto* Table = static_cast<TViewTable*>(F.DS);
  // Clears what setting up the grid recorded, so that only the scope below is counted.
  Table->Entered.clear();
  Table->Left = 0;
  EXPECT_THROW(
      {
        TDBGridKvInstantReadScope Read(F.Grid, 3);
        throw std::runtime_error("painting failed");
      },
      std::runtime_error);
  EXPECT_EQ(Table->Entered, (std::vector<Integer>{3}));
  // The scope's destructor runs while the exception unwinds, so the single enter is matched by a
  // single leave.
  EXPECT_EQ(Table->Left, 1);
  F.DS->Next();
  EXPECT_TRUE(F.Grid->IsCurrentDataRow(1));
  EXPECT_FALSE(F.Grid->IsCurrentDataRow(0));
  EXPECT_EQ(F.Grid->InstantReadRecordCount(), 4);
}

TEST(DBGridKvRows, AnEmptyDataSetHasNoCurrentRow) {
  TLayoutFixture F(0);
  EXPECT_FALSE(F.Grid->IsCurrentDataRow(0));
  // One blank data row stays in the grid although there is no record, so row 0 exists without
  // being the current one.
  EXPECT_EQ(F.Grid->GetRowCount(), F.Grid->GetTopDataOffset() + 1);
}
