// The marks of data cell texts, through the recording canvas over a grid of one or two columns:
// repeated values hidden as one cell with the lines inside the run painted over, the reading
// position given back, the required field's underline, the search highlights with their count,
// the in-place search text, and the mirrored and plain canvas mappings.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "kvlib/dbgrid/dbgridkv/InstantRead.h"
#include "kvlib/memtable/MemTableKv.h"
#include "tests/kvlib/dbgrid/DBGridKvGroupingTestUtil.h"
#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"
#include "tests/kvlib/dbgrid/RecordingCanvas.h"

using namespace dbgridtest;
using namespace recordingcanvas;

namespace {

// Most tests here set up a small grid, paint it into a recording canvas and check which texts and
// lines came out; a few call the duplicate check directly or read a canvas's mapping back.
// TMarksFixture builds the form, dataset and grid. A test then sets its options and calls Paint,
// which sends WM_PAINT with the recording DC and returns the record, so options set after Paint
// have no effect on it. This grid class lets a test force the searching state and logs each
// indicator text before passing it on to the real drawing.
class TMarksGrid : public TTestDBGridKv {
 public:
  using TTestDBGridKv::TTestDBGridKv;
  struct TCount {
    String Text;
    Integer FontSize;
    TColor Color;
  };
  // Answers IsSearchingState, so a test turns the highlights on without bringing up a search in
  // the panel.
  bool Searching = false;
  // In painting order, which lets a test tell the upper row's count from the lower one's by index.
  std::vector<TCount> Counts;
  bool IsSearchingState() override { return Searching; }
  void DrawIndicatorText(const String& Text, const TRect& ARect, TFont* AFont, Integer FontSize,
                         TColor Color) override {
    Counts.push_back({Text, FontSize, Color});
    TTestDBGridKv::DrawIndicatorText(Text, ARect, AFont, FontSize, Color);
  }
  // The in-place search state by reference: a test writes it directly instead of sending key
  // strokes.
  bool& InplaceSearching() { return FInplaceSearching; }
  String& InplaceSearchText() { return FInplaceSearchText; }
};

// A grid over its own dataset of NAME values (ID numbers them), themes off.
struct TMarksFixture {
  // Member order matters here. Themes are off and the unit is started before the form exists, and
  // both outlast it, as members are destroyed in reverse. The dataset, source and grid get the
  // form as their owner, so the fixture does not delete them.
  TNoThemesScope Classic;
  TDBGridKvUnit Unit;
  ctltest::TFormHolder Form{600, 400};
  TArrayDataSet* DS;
  TDataSource* Source;
  TMarksGrid* Grid;

  // Height limits how many rows are in view; a small one makes the grid scroll.
  explicit TMarksFixture(std::initializer_list<const wchar_t*> Names, Integer Height = 300)
      : DS(new TArrayDataSet(Form.Form)), Source(new TDataSource(Form.Form)), Grid(new TMarksGrid(Form.Form)) {
    AddTestFields(DS);
    DS->Open();
    Integer Id = 0;
    // IDs count from 1 in the order of the names, so data row 0 has ID 1 while the grid is
    // unscrolled. PRICE and CREATED are the same in each record and play no part.
    for (const wchar_t* Name : Names) DS->AppendRecord({++Id, String(Name), 1.0, EncodeDate(2024, 1, 1)});
    DS->First();
    Source->SetDataSet(DS);
    Grid->SetName(L"Grid1");
    Grid->SetBounds(0, 0, 400, Height);
    Grid->SetParent(Form.Form);
    Grid->HandleNeeded();
    Grid->SetDataSource(Source);
    // NAME becomes data column 0 and ID column 1; Name() and NameCell() rely on that order.
    Grid->GetColumns()->BeginUpdate();
    Grid->GetColumns()->Clear();
    Grid->GetColumns()->Add()->SetFieldName(L"NAME");
    Grid->GetColumns()->Add()->SetFieldName(L"ID");
    Grid->GetColumns()->EndUpdate();
    Grid->LayoutChanged();
  }
  TColumnKv* Name() const { return Grid->GetColumns()->GetColumn(0); }
  // The DC passed in the message makes the grid paint into the recorder. Keep Rec alive for as
  // long as the returned reference is read.
  const TRecording& Paint(TRecordingCanvas& Rec) {
    Grid->Perform(WM_PAINT, WPARAM(Rec.DC()), 0);
    return Rec.Finish();
  }
  // Counts only texts equal to S as a whole, case included: "abc" is neither "ABC" nor a match for
  // "ab".
  static Integer CountText(const TRecording& R, const String& S) {
    return Integer(std::count_if(R.Texts.begin(), R.Texts.end(), [&](const TRecordedText& T) { return T.Text == S; }));
  }
  // The grid rectangle of the NAME cell of data row Row.
  TRect NameCell(Integer Row) { return Grid->CellRect(Grid->DataColToGridCol(0), Row + Grid->GetTopDataOffset()); }
  // The cell less its grid lines on the right and below: the rectangle its painting gets.
  TRect NameArea(Integer Row) {
    // Rectangles exclude their right and bottom edges, so after the decrement Bottom is the row
    // line's own y. A cell from 0 to 20 has its line at 19, and the area's Bottom is 19.
    TRect R = NameCell(Row);
    if (Grid->GetOptions().Contains(dgColLines)) --R.Right;
    if (Grid->GetOptions().Contains(dgRowLines)) --R.Bottom;
    return R;
  }
};

}  // namespace

// Both cases expect a single "A", although scrolling takes away the row that starts the run.
// Repeats are judged among the rows in view, so a run cut off by the top edge still shows its
// value once.
TEST(DBGridKvTextMarks, RepeatedValuesShowInTheFirstRowOnViewOnly) {
  struct {
    const char* What;
    bool Scrolled;
    Integer ShownA;
  } Cases[] = {{"from the top", false, 1}, {"scrolled by one: the new top row shows its value", true, 1}};
  for (const auto& C : Cases) {
    // Titles and three rows fit: the last record scrolls the first one out.
    TMarksFixture F({L"A", L"A", L"A", L"B"}, 90);
    F.Name()->SetHideDuplicates(true);
    if (C.Scrolled) F.DS->Last();
    TRecordingCanvas Rec;
    const TRecording& R = F.Paint(Rec);
    EXPECT_EQ(TMarksFixture::CountText(R, L"A"), C.ShownA) << C.What;
    EXPECT_EQ(TMarksFixture::CountText(R, L"B"), 1) << C.What;
  }
}

TEST(DBGridKvTextMarks, LinesInsideARunArePaintedInTheBackground) {
  for (bool RowLines : {false, true}) {
    TMarksFixture F({L"A", L"A", L"A", L"B"});
    F.Name()->SetHideDuplicates(true);
    TDBGridOptions Options = F.Grid->GetOptions();
    if (RowLines)
      Options << dgRowLines;
    else
      Options >> dgRowLines;
    F.Grid->SetOptions(Options);
    TRecordingCanvas Rec;
    const TRecording& R = F.Paint(Rec);
    const TColor Back = Rgb(F.Name()->GetColor());
    // Collects horizontal lines in the column's colour that span the cell to within a pixel at
    // each end. The vector keeps painting order, so the comparison below also fails on a line
    // drawn twice or out of order.
    std::vector<Integer> Ys;
    for (const TRecordedLine& L : R.Lines)
      if (L.Color == Back && L.From.Y == L.To.Y && L.From.X <= F.NameArea(0).Left + 1 &&
          L.To.X >= F.NameArea(0).Right - 1)
        Ys.push_back(L.From.Y);
    // Without row lines there is nothing to paint over. With them, rows 0 and 1 have an equal row
    // below, while row 2 is followed by "B" and keeps its grid line.
    if (!RowLines) {
      EXPECT_TRUE(Ys.empty());
      continue;
    }
    // Over the grid lines under the first two rows of the run.
    EXPECT_EQ(Ys, (std::vector<Integer>{F.NameArea(0).Bottom, F.NameArea(1).Bottom}));
  }
}

TEST(DBGridKvTextMarks, TextsCompareExactlyUnlessTheEventGivesTheKey) {
  for (bool ByEvent : {false, true}) {
    TMarksFixture F({L"abc", L"ABC"});
    F.Name()->SetHideDuplicates(true);
    // The handler gives both rows the key "ABC", so the second counts as a repeat. The key serves
    // the comparison only: the first row is still drawn as "abc".
    if (ByEvent)
      F.Name()->SetOnGetHideDuplicatesValue([](TObject*, TColumnKv*, Variant& Key) { Key = Variant(UpperCase(Key.AsString())); });
    TRecordingCanvas Rec;
    const TRecording& R = F.Paint(Rec);
    EXPECT_EQ(TMarksFixture::CountText(R, L"ABC"), ByEvent ? 0 : 1);
    EXPECT_EQ(TMarksFixture::CountText(R, L"abc"), 1);
  }
}

TEST(DBGridKvTextMarks, AHiddenDuplicateLosesItsTextAndImage) {
  TMarksFixture F({L"A", L"A"});
  F.Name()->SetHideDuplicates(true);
  TColCellParamsKv P;
  P.SetText(L"A");
  P.SetImageIndex(3);
  // Starts as true, so the false expected below can only have been written by the call.
  bool PaintLine = true;
  TRect Line;
  // No paint runs here, so the test itself gives the list its cleared entries before calling in.
  F.Name()->GetCheckedDuplicates().assign(8, false);
  F.Grid->HideDuplicateValue(F.Name(), 1, F.NameCell(1), &P, PaintLine, Line);
  EXPECT_EQ(P.GetText(), L"");
  EXPECT_EQ(P.GetImageIndex(), -1);
  EXPECT_FALSE(PaintLine) << "the last row has nothing below";
}

TEST(DBGridKvTextMarks, TheReadingPositionComesBackAlsoWhenTheEventRaises) {
  TMarksFixture F({L"A", L"A", L"B"});
  // Makes the second record current, so a position wrongly reset to the first row would be
  // noticed.
  F.DS->Next();
  TAxisGridDataLinkKv* Link = F.Grid->GetDataLink();
  const Integer Active = Link->GetActiveRecord();
  // A value the check has to overwrite: without groups it reports level -1.
  Integer Level = 5;
  // The flag picks the neighbour: true compares row 1 with row 0, "A" with "A"; false compares it
  // with row 2, "A" with "B".
  EXPECT_TRUE(F.Grid->CheckColumnDuplicateValues(F.Name(), 1, Level, true, L"A"));
  EXPECT_EQ(Level, -1);
  EXPECT_FALSE(F.Grid->CheckColumnDuplicateValues(F.Name(), 1, Level, false, L"A"));
  EXPECT_EQ(Link->GetActiveRecord(), Active);
  // The handler raises in the middle of the check, so the position must be restored on the
  // exception path too.
  F.Name()->SetOnGetHideDuplicatesValue([](TObject*, TColumnKv*, Variant&) { throw EInvalidOperation(L"key"); });
  EXPECT_THROW(F.Grid->CheckColumnDuplicateValues(F.Name(), 2, Level, true, L"B"), EInvalidOperation);
  EXPECT_EQ(Link->GetActiveRecord(), Active);
  // The field is read as well as the index, to show that values again come from the second record.
  EXPECT_EQ(F.DS->FieldByName(L"ID")->GetAsInteger(), 2);
}

TEST(DBGridKvTextMarks, GroupingComparesRecordRowsOnly) {
  using namespace dbgridgrouptest;
  TGroupFixture F({{L"A", L"x"}, {L"A", L"x"}, {L"B", L"x"}});
  F.AddLevel(L"KEY");
  F.Groups()->GetFooters()->Add()->SetVisible(true);
  F.Groups()->SetDefaultStateExpanded(true);
  F.Groups()->SetActive(true);
  // The rows in the cases are indexes into this list, group rows and footers included: row 1 is
  // R0, row 3 the first footer, row 5 is R2. SUB is "x" throughout, so only the kind of the
  // neighbouring row decides.
  ASSERT_EQ(F.Flat(), (std::vector<String>{L"G A", L"R0", L"R1", L"F", L"G B", L"R2", L"F"}));
  TColumnKv* Sub = F.Column(L"SUB");
  struct {
    const char* What;
    Integer Row;
    bool Up, Expected;
  } Cases[] = {
      {"a record right under its group row shows its value", 1, true, false},
      {"the second record repeats the first", 2, true, true},
      {"the last record of a group leaves the line to the footer", 2, false, false},
      {"a group row is never compared", 0, false, false},
      {"a record under another group's row", 5, true, false},
  };
  for (const auto& C : Cases) {
    Integer Level = 0;
    EXPECT_EQ(F.Grid->CheckColumnDuplicateValues(Sub, C.Row, Level, C.Up, L"x"), C.Expected) << C.What;
    // The node used for reading must be cleared after each check, whatever its answer.
    EXPECT_EQ(F.Grid->InstantReadCurDataNode(), nullptr) << C.What;
  }
}

// A handler drawing through the classic cell drawing hides a repeated value in a grouped grid too:
// each row is compared with the row above it in the group tree's rows.
TEST(DBGridKvTextMarks, TheClassicDrawingHidesRepeatsOfGroupedRows) {
  using namespace dbgridgrouptest;
  TGroupFixture F({{L"A", L"x"}, {L"A", L"x"}, {L"B", L"x"}});
  F.AddLevel(L"KEY");
  F.Groups()->SetDefaultStateExpanded(true);
  F.Groups()->SetActive(true);
  ASSERT_EQ(F.Flat(), (std::vector<String>{L"G A", L"R0", L"R1", L"G B", L"R2"}));
  F.Column(L"SUB")->SetHideDuplicates(true);
  // With the grid's own drawing off, the texts counted below come from the handler's call.
  F.Grid->SetDefaultDrawing(false);
  F.Grid->SetOnDrawColumnCell([&](TObject*, const TRect& Rect, Integer DataCol, TColumnKv* Column, TGridDrawState State) {
    F.Grid->DefaultDrawColumnCell(Rect, DataCol, Column, State);
  });
  TRecordingCanvas Rec;
  F.Grid->Perform(WM_PAINT, WPARAM(Rec.DC()), 0);
  EXPECT_EQ(TMarksFixture::CountText(Rec.Finish(), L"x"), 2) << "R1 repeats R0; R2 stands under its group row";
}

TEST(DBGridKvTextMarks, TheRunLineStartsRightOfADeeperTreeChild) {
  TDBGridKvUnit Unit;
  ctltest::TFormHolder Form{600, 400};
  auto* Table = new TMemTableKv(Form.Form);
  AddTestFields(Table);
  Table->GetFieldDefs()->Add(L"PARENT", ftInteger);
  Table->CreateDataSet();
  // The second record names ID 1 as its parent and so stands one level deeper. NAME and PRICE are
  // equal in both, which makes each column a run of two.
  Table->AppendRecord({1, L"A", 1.0, EncodeDate(2024, 1, 1), Null});
  Table->AppendRecord({2, L"A", 1.0, EncodeDate(2024, 1, 1), 1});
  Table->GetTreeList()->SetKeyFieldName(L"ID");
  Table->GetTreeList()->SetRefParentFieldName(L"PARENT");
  // The child must be in view as row 1, or row 0 would have no repeat below it.
  Table->GetTreeList()->SetDefaultNodeExpanded(true);
  Table->GetTreeList()->SetActive(true);
  Table->First();
  auto* Source = new TDataSource(Form.Form);
  Source->SetDataSet(Table);
  auto* Grid = new TTestDBGridKv(Form.Form);
  Grid->SetBounds(0, 0, 500, 300);
  Grid->SetParent(Form.Form);
  Grid->HandleNeeded();
  Grid->SetDataSource(Source);
  Grid->GetColumns()->BeginUpdate();
  Grid->GetColumns()->Clear();
  Grid->GetColumns()->Add()->SetFieldName(L"NAME");
  Grid->GetColumns()->Add()->SetFieldName(L"PRICE");
  Grid->GetColumns()->EndUpdate();
  Grid->LayoutChanged();
  // 144 / 96 gives the factor 1.5, so an indent left unscaled would show up as 18 instead of 27.
  Grid->ScaleForPPI(144);
  ASSERT_FLOAT_EQ(Grid->GetScaleFactor(), 1.5f);
  for (Integer ColumnIndex : {0, 1}) {
    TColumnKv* Column = Grid->GetColumns()->GetColumn(ColumnIndex);
    Column->SetHideDuplicates(true);
    Column->GetCheckedDuplicates().assign(8, false);
    TColCellParamsKv P;
    P.SetText(Column->DisplayText());
    bool PaintLine = false;
    TRect Line;
    // With this area the line runs from 37 to 100 in the NAME column, past the child's tree
    // indent, and from 10 to 100 in PRICE.
    const TRect Area(10, 20, 100, 40);
    {
      // Row 0 is the record being read while the call runs; the inner block ends that before the
      // results are checked.
      TDBGridKvInstantReadScope Read(Grid, 0);
      Grid->HideDuplicateValue(Column, 0, Area, &P, PaintLine, Line);
    }
    ASSERT_TRUE(PaintLine) << ColumnIndex;
    // Round(18 x 1.5) in the first visible column only.
    EXPECT_EQ(Line.Left, Area.Left + (ColumnIndex == 0 ? 27 : 0)) << ColumnIndex;
    EXPECT_EQ(Line.Right, Area.Right);
  }
}

// ---- The required mark --------------------------------------------------------------------------------

TEST(DBGridKvTextMarks, RequiredMarkOnTheEditedEmptyField) {
  struct {
    const char* What;
    bool Edit, OtherRow;
    Integer EventAnswer;  // -1: no event
    bool Expected;
  } Cases[] = {
      {"editing the current row", true, false, -1, true},
      {"browsing", false, false, -1, false},
      {"another row", true, true, -1, false},
      {"the event suppresses it", true, false, 0, false},
      {"the event shows it while browsing", false, false, 1, true},
  };
  for (const auto& C : Cases) {
    TMarksFixture F({L"A", L"B"});
    F.Name()->SetHighlightRequired(true);
    TField* Field = F.DS->FieldByName(L"NAME");
    Field->SetRequired(true);
    // The handler overrules the grid's own decision in either direction, even for a field that is
    // neither edited nor empty.
    if (C.EventAnswer >= 0)
      F.Name()->SetOnCheckDrawRequiredState([&](TObject*, const String&, bool& Draw) { Draw = C.EventAnswer == 1; });
    if (C.Edit) {
      F.DS->Edit();
      Field->Clear();
    }
    TRecordingCanvas Rec;
    const TRecording& R = F.Paint(Rec);
    // The mark is a dotted red line in the area's last pixel row, inset at both ends. For an area
    // of 0, 0, 100, 19 it runs from (2, 18) to (97, 18).
    const TRect Cell = F.NameArea(C.OtherRow ? 1 : 0);
    bool Found = false;
    for (const TRecordedLine& L : R.Lines)
      if (L.Color == Rgb(clRed) && L.PenStyle == PS_DOT && L.From == TPoint(Cell.Left + 2, Cell.Bottom - 1) &&
          L.To == TPoint(Cell.Right - 3, Cell.Bottom - 1))
        Found = true;
    EXPECT_EQ(Found, C.Expected) << C.What;
    // On a mismatch, lists the ends of each red line drawn, to tell a misplaced mark from a
    // missing one.
    if (Found != C.Expected)
      for (const TRecordedLine& L : R.Lines)
        if (L.Color == Rgb(clRed)) ADD_FAILURE() << L.From.X << "," << L.From.Y << " " << L.To.X << "," << L.To.Y;
    // Drops the edit, so the record with its required field empty is not left pending when the
    // fixture goes.
    if (C.Edit) F.DS->Cancel();
  }
}

// ---- Search highlights ------------------------------------------------------------------------------------

TEST(DBGridKvTextMarks, SearchCountsInTheCellColours) {
  TMarksFixture F({L"ab ab", L"xab"});
  // Fixed because the expected size of the count, 4, depends on the cell's font size.
  F.Grid->GetFont()->SetSize(9);
  F.Grid->GetSearchPanel()->SetSearchingText(L"ab");
  F.Grid->Searching = true;
  TRecordingCanvas Rec;
  F.Paint(Rec);
  // One entry for each cell with a match, not for each match: "ab ab" gives a single count reading
  // 2.
  ASSERT_EQ(F.Grid->Counts.size(), 2u);
  EXPECT_EQ(F.Grid->Counts[0].Text, L"2");
  EXPECT_EQ(F.Grid->Counts[0].FontSize, 4);
  EXPECT_EQ(F.Grid->Counts[0].Color, TColor(RGB(253, 150, 87))) << "the current cell";
  EXPECT_EQ(F.Grid->Counts[1].Text, L"1");
  EXPECT_EQ(F.Grid->Counts[1].Color, TColor(RGB(255, 255, 150)));
}

TEST(DBGridKvTextMarks, SearchHighlightCases) {
  // Counts is the number of cells showing a count. As a whole word "ab" is found only in the
  // second row, giving 1. In the last case both columns show NAME, so without the scope there
  // would be 4 instead of 2.
  struct {
    const char* What;
    bool WordWrap, WholeWords, EventStrings, CurrentColumnScope;
    size_t Counts;
  } Cases[] = {
      {"a word-wrapped cell shows no count", true, false, false, false, 0},
      {"event strings are marked inside words", false, true, true, false, 2},
      {"the searching text as a whole word only", false, true, false, false, 1},
      {"only the searching column with its scope", false, false, false, true, 2},
  };
  for (const auto& C : Cases) {
    TMarksFixture F({L"xab", L"ab"});
    F.Grid->SetRowHeight(C.WordWrap ? 60 : 0);
    F.Name()->SetWordWrap(C.WordWrap);
    TDBGridSearchPanelKv* Panel = F.Grid->GetSearchPanel();
    Panel->SetSearchingText(L"ab");
    Panel->SetWholeWords(C.WholeWords);
    if (C.EventStrings)
      Panel->SetOnGetHighlightStrings([](TCustomDBGridKv*, TColumnKv*, std::vector<String>& S) { S = {L"ab"}; });
    if (C.CurrentColumnScope) {
      Panel->SetSearchScope(gssCurrentColumnKv);
      F.Grid->GetColumns()->GetColumn(1)->SetFieldName(L"NAME");  // a second column of the same texts
    }
    F.Grid->Searching = true;
    TRecordingCanvas Rec;
    F.Paint(Rec);
    EXPECT_EQ(F.Grid->Counts.size(), C.Counts) << C.What;
  }
}

// ---- The in-place search text ----------------------------------------------------------------------------------

TEST(DBGridKvTextMarks, InplaceSearchTextOverTheCurrentCell) {
  struct {
    const char* What;
    bool Focus, AlwaysShowSelection, RightAligned;
    bool Drawn;
  } Cases[] = {
      {"focused", true, false, false, true},
      {"right aligned", true, false, true, true},
      {"unfocused", false, false, false, false},
  };
  for (const auto& C : Cases) {
    TMarksFixture F({L"abc", L"abd"});
    if (C.RightAligned) F.Name()->SetAlignment(taRightJustify);
    if (C.Focus) {
      // A window must be visible to take the focus, so the form is shown first; pumping then lets
      // the focus messages arrive before the paint.
      ctltest::ShowSettled(F.Form.Form);
      F.Grid->SetFocus();
      ctltest::Pump();
    }
    F.Grid->InplaceSearching() = true;
    F.Grid->InplaceSearchText() = L"ab";
    TRecordingCanvas Rec;
    const TRecording& R = F.Paint(Rec);
    const TRecordedText* Typed = R.FindText(L"ab");
    EXPECT_EQ(Typed != nullptr, C.Drawn) << C.What;
    // Ends the unfocused case, where nothing was drawn and the pointer is null.
    if (!Typed) continue;
    EXPECT_EQ(Typed->Color, Rgb(clBlack)) << C.What;
    if (C.RightAligned) {
      // Aligned by its own width, "ab" would end at the right edge and start further right by the
      // width of "c". It has to start where "abc" starts, to within a pixel.
      const TRecordedText* Whole = R.FindText(L"abc");
      ASSERT_TRUE(Whole);
      EXPECT_NEAR(Typed->Pos.X, Whole->Pos.X, 1) << "the typed text stands where it stands in the whole";
    }
  }
}

// ---- Canvas mappings ------------------------------------------------------------------------------------------

TEST(DBGridKvTextMarks, RightToLeftCanvasMapping) {
  TBitmap Bitmap;
  Bitmap.SetSize(200, 100);
  TCanvas* Canvas = Bitmap.GetCanvas();
  HDC DC = Canvas->GetHandle();
  SIZE WindowExt, ViewportExt;
  POINT Origin;
  SetRightToLeftCanvasMapping(Canvas, TRect(0, 0, 200, 100), true);
  // This mode allows each axis its own extents, which mirroring x alone needs.
  EXPECT_EQ(GetMapMode(DC), MM_ANISOTROPIC);
  GetWindowOrgEx(DC, &Origin);
  GetWindowExtEx(DC, &WindowExt);
  GetViewportExtEx(DC, &ViewportExt);
  // Origin and extents together give device x = (x - 200) * 200 / -200 = 200 - x: 0 maps to 200
  // and 50 to 150, while y stays as it is.
  EXPECT_EQ(TPoint(Origin.x, Origin.y), TPoint(200, 0));
  EXPECT_EQ(TPoint(WindowExt.cx, WindowExt.cy), TPoint(-200, 100));
  EXPECT_EQ(TPoint(ViewportExt.cx, ViewportExt.cy), TPoint(200, 100));
  SetRightToLeftCanvasMapping(Canvas, TRect(0, 0, 200, 100), false);
  GetWindowOrgEx(DC, &Origin);
  GetWindowExtEx(DC, &WindowExt);
  GetViewportExtEx(DC, &ViewportExt);
  EXPECT_EQ(TPoint(Origin.x, Origin.y), TPoint(0, 0));
  // Equal extents with the origin at 0 mean one unit per pixel again, so the extents' actual
  // values do not matter.
  EXPECT_EQ(TPoint(WindowExt.cx, WindowExt.cy), TPoint(ViewportExt.cx, ViewportExt.cy));
}
