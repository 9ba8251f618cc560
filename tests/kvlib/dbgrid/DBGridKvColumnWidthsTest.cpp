// Column widths: cell widths written back, the auto-fit weights, a block of selected columns, the
// optimal widths and the heights of the multi-level title tree.

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "framework/ImgList.h"

#include "kvlib/dbgrid/DBGridKv.h"
#include "kvlib/foundation/toolctrls/Painting.h"
#include "kvlib/memtable/MemTableKv.h"
#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"
#include "tests/kvlib/dbgrid/DBGridKvViewTestUtil.h"

namespace {

using namespace dbgridtest;

// Pins the rounding and the guards of the scaling that the weight tests below use for their
// expected values.
TEST(DBGridKvColumnWidths, ScalingNeverDividesByNothing) {
  struct TCase {
    // 100*1/3 gives 33 and 100*2/3 gives 67, so the result is rounded, not cut; -7*1/2 is -3.5 and
    // goes away from zero to -4. A denominator of 0 or less gives the value back unchanged. In the
    // last case the product is 4*10^18, which needs 64 bits before the division brings it back to
    // 2000000000.
    Integer Value, Numerator, Denominator, Scaled;
  } const Cases[] = {
      {64, 84, 64, 84},  {100, 1, 3, 33},    {100, 2, 3, 67},   {-7, 1, 2, -4},
      {50, 70, 0, 50},   {50, 70, -1, 50},   {0, 10, 0, 0},     {2000000000, 2000000000, 2000000000, 2000000000},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(DBGridKvScaleWidth(C.Value, C.Numerator, C.Denominator), C.Scaled)
        << C.Value << "*" << C.Numerator << "/" << C.Denominator;
}

// The grid's columns on ID, NAME and PRICE, 60, 80 and 100 pixels wide.
struct TWidthsFixture : TDBGridKvFixture {
  // The three widths differ, so a width that lands on the wrong column shows in the comparisons.
  TWidthsFixture() {
    Customize({L"ID", L"NAME", L"PRICE"});
    for (Integer I = 0; I < 3; ++I) Column(I)->SetWidth(60 + 20 * I);
  }
  // Cell widths are addressed by grid column, and the indicator's columns come first, so a data
  // column's index is shifted by their number.
  Integer GridCol(Integer I) const { return Grid->GetIndicatorOffset() + I; }
  // Sizes column I's cell as a user's drag does.
  void Drag(Integer I, Integer Delta) { Grid->SetColWidths(GridCol(I), Grid->GetColWidths(GridCol(I)) + Delta); }
  std::vector<Integer> Widths() const { return {Column(0)->GetWidth(), Column(1)->GetWidth(), Column(2)->GetWidth()}; }
  // InitWidth is the weight a column has when auto-fit shares out the client width. It is kept
  // apart from Width, which holds the fitted pixels.
  std::vector<Integer> Weights() const {
    return {Column(0)->GetInitWidth(), Column(1)->GetInitWidth(), Column(2)->GetInitWidth()};
  }
};

// The write goes to the grid's cell and has to arrive in the column: 80 + 25 gives 105. With a
// maximum of 90 the next drag ends at 90.
TEST(DBGridKvColumnWidths, ADraggedCellWidthIsTheColumnsWithinItsLimits) {
  TWidthsFixture F;
  F.Drag(1, 25);
  EXPECT_EQ(F.Widths(), (std::vector<Integer>{60, 105, 100}));
  F.Column(1)->SetMaxWidth(90);
  F.Drag(1, 25);
  EXPECT_EQ(F.Column(1)->GetWidth(), 90);
  // The limit must reach the cell as well as the column, or the two widths would differ after the
  // drag.
  EXPECT_EQ(F.Grid->GetColWidthWithoutLine(F.GridCol(1)), 90);
  Integer Fired = 0;
  F.Grid->SetOnColWidthsChanged([&](TObject*) { ++Fired; });
  F.Drag(0, -10);
  EXPECT_EQ(F.Column(0)->GetWidth(), 50);
  // Only a lower bound: the event may come more than once for one drag.
  EXPECT_GE(Fired, 1);
  F.Grid->SetOnColWidthsChanged(nullptr);  // Fired goes before the grid does
}

// Switching auto-fit on takes the widths 60, 80 and 100 as weights, and switching it off restores
// the widths from them. The fitted widths between the two must differ, otherwise the last check
// would prove nothing.
TEST(DBGridKvColumnWidths, AutoFitOnAndOffGivesEveryColumnItsWidthBack) {
  TWidthsFixture F;
  F.Grid->SetAutoFitColWidths(true);
  EXPECT_EQ(F.Weights(), (std::vector<Integer>{60, 80, 100}));
  EXPECT_NE(F.Widths(), (std::vector<Integer>{60, 80, 100})) << "fitted to the client";
  F.Grid->SetAutoFitColWidths(false);
  EXPECT_EQ(F.Widths(), (std::vector<Integer>{60, 80, 100}));
}

// In auto-fit a drag moves weight from the right neighbour to the dragged column and leaves the
// third alone, so the sum stays the same. With weights of 150, 200 and 250, a drag by 20 gives
// 170, 180 and 250.
TEST(DBGridKvColumnWidths, InAutoFitAWiderColumnTakesFromTheNextOnesWeight) {
  TWidthsFixture F;
  F.Grid->SetAutoFitColWidths(true);
  // Weights as wide as the columns, so that 20 pixels are 20 of weight.
  for (Integer I = 0; I < 3; ++I) F.Column(I)->SetInitWidth(F.Column(I)->GetWidth());
  // Read after the loop, because the expected weights count from the state just before the drag.
  const std::vector<Integer> Before = F.Weights();
  F.Drag(0, 20);
  EXPECT_EQ(F.Weights(), (std::vector<Integer>{Before[0] + 20, Before[1] - 20, Before[2]}));
}

// With this option the 30 pixels come from all columns to the right, each scaled by (S - 30) / S,
// where S is their summed width. For widths and weights of 200 and 250, S is 450, and the weights
// become 187 and 233.
TEST(DBGridKvColumnWidths, WithTheWholeRightPartEveryColumnRightOfItShrinksInProportion) {
  TWidthsFixture F;
  F.Grid->SetOptionsKv(F.Grid->GetOptionsKv() << dghResizeWholeRightPart);
  F.Grid->SetAutoFitColWidths(true);
  for (Integer I = 0; I < 3; ++I) F.Column(I)->SetInitWidth(F.Column(I)->GetWidth());
  // Both are taken before the drag, which changes widths and weights alike; S must be the old
  // width of the right part.
  const std::vector<Integer> W = F.Widths(), Before = F.Weights();
  const Integer S = W[1] + W[2];
  F.Drag(0, 30);
  const std::vector<Integer> After = F.Weights();
  EXPECT_EQ(After[0], Before[0] + 30);
  EXPECT_EQ(After[1], DBGridKvScaleWidth(Before[1], S - 30, S));
  EXPECT_EQ(After[2], DBGridKvScaleWidth(Before[2], S - 30, S));
  // A drag past the whole right part leaves each at least 1.
  F.Drag(0, 5000);
  for (Integer I = 1; I < 3; ++I) EXPECT_GE(F.Column(I)->GetInitWidth(), 1);
}

// A column 0 pixels wide has no ratio of weight to pixels, so a drag cannot be turned into weight.
// Its own weight and its neighbour's must then stay as they are.
TEST(DBGridKvColumnWidths, AColumnOfNoWidthKeepsItsWeight) {
  TWidthsFixture F;
  F.Grid->SetAutoFitColWidths(true);
  // The column leaves the fitting while its width is set to 0, so that the width is not shared out
  // again at once. It joins again afterwards with a weight of its own.
  F.Column(0)->SetAutoFitColWidth(false);
  F.Column(0)->SetWidth(0);
  F.Column(0)->SetAutoFitColWidth(true);
  F.Column(0)->SetInitWidth(40);
  const Integer Next = F.Column(1)->GetInitWidth();
  // Joining the fitting again may already have widened the column. The case under test is then
  // gone, so the test is skipped, not failed.
  if (F.Column(0)->GetWidth() != 0) GTEST_SKIP() << "the fitting gave the column a width";
  F.Drag(0, 20);
  EXPECT_EQ(F.Column(0)->GetInitWidth(), 40);
  EXPECT_EQ(F.Column(1)->GetInitWidth(), Next);
}

// Sizing one column of a selected block gives all of them the same width, whatever they had
// before.
TEST(DBGridKvColumnWidths, SizingOneOfThreeSelectedColumnsSizesThemAll) {
  TWidthsFixture F;
  TDBGridKvSelection* Sel = F.Grid->GetSelection();
  for (Integer I = 0; I < 3; ++I) Sel->GetColumns()->Select(F.Column(I), true);
  // The block sizing depends on a selection of whole columns, so the test stops here if the
  // selection is of another type.
  ASSERT_EQ(Sel->GetSelectionType(), gstColumns);
  F.Grid->SetColWidth(F.GridCol(1), 91);
  // The cell width includes the column line. Where lines are drawn, one of the 91 pixels belongs
  // to the line and 90 are left for the column.
  const Integer Expected = F.Grid->GetOptions().Contains(dgColLines) ? 90 : 91;
  EXPECT_EQ(F.Widths(), (std::vector<Integer>(3, Expected)));
  // Not one of the selected: only its own cell.
  Sel->Clear();
  // Now only column 0 is selected and column 2 is sized, so column 0 must keep the width from the
  // step before.
  Sel->GetColumns()->Select(F.Column(0), false);
  F.Grid->SetColWidth(F.GridCol(2), 71);
  EXPECT_EQ(F.Column(0)->GetWidth(), Expected);
}

// 1,000 records whose names are "R<n>", except record 5 (a name of some length) and record 11 (a far
// wider one); the fixture's three columns.
struct TOptimalFixture : TWidthsFixture {
  // The controls are disabled while the records are replaced, so the grid does not follow each
  // delete and append.
  TOptimalFixture() {
    DS->DisableControls();
    DS->First();
    while (!DS->IsEmpty()) DS->Delete();
    for (Integer I = 1; I <= 1000; ++I)
      DS->AppendRecord({I, I == 5 ? L"A medium length name" : I == 11 ? L"WWWWWWWWWWWWWWWWWWWW" : L"R" + IntToStr(I), Double(I), EncodeDate(2024, 1, 1)});
    DS->EnableControls();
    // The cursor starts in the middle, away from both ends, so a measuring run that did not return
    // to its record would be noticed.
    Go(500);
  }
  // The canvas keeps whatever font was used last, so the NAME column's font is assigned before
  // each measurement.
  Integer TextWidth(const String& Text) {
    TCanvas* C = Grid->GetCanvas();
    C->GetFont()->Assign(Column(1)->GetFont());
    return C->TextWidth(Text);
  }
};

// The first ten records include the medium name of record 5 but not the wide one of record 11, so
// the resulting width tells how far the reading went.
TEST(DBGridKvColumnWidths, OptimalWidthsMeasureTitlesTheFirstRecordsAndFooters) {
  TOptimalFixture F;
  F.Grid->SetFooterRowCount(1);
  // Only PRICE gets a footer text, one wider than its values, so that its width can come only from
  // the footer.
  F.Grid->SetOnGetFooterParams([](TObject*, Integer, Integer, TColumnKv* Column, TFont*, TColor&, TAlignment&,
                                  TGridDrawState, String& Text) {
    if (Column->GetFieldName() == L"PRICE") Text = L"a footer wider than the prices";
  });
  F.Grid->OptimizeAllColsWidth(10, 0);
  EXPECT_EQ(F.DS->FieldByName(L"ID")->GetAsInteger(), 500) << "back on its record";
  const Integer Name = F.Column(1)->GetWidth();
  // The 5 added to the text is the cell's margin, as in the exact widths expected further down.
  EXPECT_GE(Name, F.TextWidth(L"A medium length name") + 5);
  EXPECT_LT(Name, F.TextWidth(L"WWWWWWWWWWWWWWWWWWWW")) << "record 11 is not read";
  EXPECT_GE(F.Column(2)->GetWidth(), F.TextWidth(L"a footer wider than the prices") + 6);
  // Every record, with a cap.
  F.Column(1)->SetMaxWidth(50);
  // A count of -1 reads every record, so record 11 now counts, but the column's own maximum of 50
  // still limits the result.
  F.Grid->OptimizeAllColsWidth(-1, 0);
  EXPECT_EQ(F.Column(1)->GetWidth(), 50);
  // A maximum of 0 means no limit, so the wide name can show its full width in the next run.
  F.Column(1)->SetMaxWidth(0);
  F.Grid->OptimizeAllColsWidth(-1, 2000);
  EXPECT_GE(F.Column(1)->GetWidth(), F.TextWidth(L"WWWWWWWWWWWWWWWWWWWW") + 5);
}

// Forty records, every tenth a top node with the nine after it below (a tree when asked); record
// 23, two levels down, has the widest name.
TMemTableKv* NewNamesTable(TComponent* Owner, bool Tree) {
  // The table belongs to Owner, which frees it; callers must not delete it.
  auto* Table = new TMemTableKv(Owner);
  Table->GetFieldDefs()->Add(L"ID", ftInteger);
  Table->GetFieldDefs()->Add(L"PARENT", ftInteger);
  Table->GetFieldDefs()->Add(L"NAME", ftWideString, 30);
  Table->CreateDataSet();
  // The parent is the top node of the same ten: 23 - 22 % 10 gives 21. Records 1, 11, 21 and 31
  // have a remainder of 1 and get Null, which makes them top nodes.
  for (Integer I = 1; I <= 40; ++I)
    Table->AppendRecord({I, I % 10 == 1 ? Variant(Null) : Variant(I - (I - 1) % 10),
                         I == 23 ? String(L"WWWWWWWWWWWWWWWW") : L"Ş" + IntToStr(I)});
  // The key and parent fields are named before the tree is switched on. Nodes start expanded, so
  // the records below the top nodes are rows to measure too.
  if (Tree) {
    Table->GetTreeList()->SetKeyFieldName(L"ID");
    Table->GetTreeList()->SetRefParentFieldName(L"PARENT");
    Table->GetTreeList()->SetDefaultNodeExpanded(true);
    Table->GetTreeList()->SetActive(true);
  }
  return Table;
}

// An in-memory table is read row by row where it stands; a table in edit state goes the cursor's
// way (which posts first). Both ways must measure the same rows in the same order with the same
// widths and hook calls, and the first one must leave the cursor alone.
TEST(DBGridKvColumnWidths, AnInMemoryTableIsMeasuredInPlaceAsTheCursorWouldMeasureIt) {
  // In these cases a CheckRowCount of -1 means every row and 0 still measures one. MaxWidth is set
  // on the column, with 0 for no limit.
  struct TCase {
    const char* Name;
    bool Tree, Hook;
    Integer CheckRowCount, MaxWidth;
  } const Cases[] = {
      {"first 10 rows", false, true, 10, 0},   {"every row", false, true, -1, 0},
      {"every row, no hook", false, false, -1, 0}, {"capped", false, true, -1, 40},
      {"one row", false, true, 0, 0},          {"tree, every row", true, true, -1, 0},
      {"tree, no hook", true, false, -1, 0},   {"tree, first 5 rows", true, true, 5, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDBGridKvUnit Unit;
    ctltest::TFormHolder Form{600, 400};
    TMemTableKv* Table = NewNamesTable(Form.Form, C.Tree);
    TTestDBGridKv* Grid = dbgridviewtest::NewBoundGrid(Form.Form, Table);
    TDataSource* Source = Grid->GetDataSource();
    Grid->SetBounds(0, 0, 500, 300);
    Grid->HandleNeeded();
    Grid->SetFooterRowCount(1);
    Grid->GetColumns()->Clear();
    TColumnKv* Name = Grid->GetColumns()->Add();
    Name->SetFieldName(L"NAME");
    Name->SetMaxWidth(C.MaxWidth);
    // Keeps the texts the hooks see, in order, so the two ways can be compared call by call and
    // not only by their final width.
    std::vector<String> Calls;
    if (C.Hook)
      Name->SetOnGetCellParams([&](TColumnKv*, bool, TColCellParamsKv* P) {
        // The text is recorded before it is changed. The ID is read through the table itself, so
        // measuring in place must make the fields show the measured row although the cursor stays
        // on record 30.
        Calls.push_back(P->GetText());
        if (Table->FieldByName(L"ID")->GetAsInteger() == 7) P->SetText(L"seven, made wider by the hook");
      });
    Grid->SetOnGetFooterParams([&](TObject*, Integer, Integer, TColumnKv* Column, TFont*, TColor&, TAlignment&,
                                   TGridDrawState, String&) {
      if (Column == Name) Calls.push_back(L"footer");
    });
    Integer Scrolls = 0, Changes = 0;
    Table->SetAfterScroll([&](TDataSet*) { ++Scrolls; });
    Source->SetOnDataChange([&](TObject*) { ++Changes; });
    Table->SetRecNo(30);
    // Moving to record 30 raises these events itself, so the counters start from zero only after
    // it.
    Scrolls = Changes = 0;
    TColumnsKvList List;
    List.Add(Name);

    // Both runs start from the same narrow width, so a run that measured nothing cannot pass with
    // the width left by the other.
    Name->SetWidth(10);
    Grid->OptimizeColsWidth(&List, C.CheckRowCount, 0);
    const Integer InPlace = Name->GetWidth();
    const std::vector<String> InPlaceCalls = std::move(Calls);
    // No scroll, no data change and the same record number: nothing attached to the table may
    // notice that its rows were read.
    EXPECT_EQ(Scrolls, 0);
    EXPECT_EQ(Changes, 0);
    EXPECT_EQ(Table->GetRecNo(), 30);

    // The vector was moved from, and its content is unspecified after that, so it is cleared
    // before it is filled again.
    Calls.clear();
    Name->SetWidth(10);
    // The edit state is what makes the grid choose the cursor's way for the second run.
    Table->Edit();
    ASSERT_EQ(Table->GetState(), dsEdit);
    Grid->OptimizeColsWidth(&List, C.CheckRowCount, 0);
    EXPECT_EQ(Name->GetWidth(), InPlace);
    EXPECT_EQ(Calls, InPlaceCalls);
    // Proves that the second run really moved the cursor; otherwise the comparison would set the
    // in-place way against itself.
    EXPECT_GT(Scrolls, 0) << "the cursor's way";
    EXPECT_EQ(Table->GetRecNo(), 30);
    // With the hook there is at least one row's text and the footer, without it only the footer.
    // The footer comes last, after all rows.
    ASSERT_GE(InPlaceCalls.size(), C.Hook ? 2u : 1u);
    EXPECT_EQ(InPlaceCalls.back(), L"footer");
    if (C.MaxWidth > 0) {
      EXPECT_EQ(InPlace, C.MaxWidth);
    }
    // The handlers refer to locals of this pass, which are destroyed before the form and its table
    // and grid, so they are detached first.
    Name->SetOnGetCellParams(nullptr);
    Grid->SetOnGetFooterParams(nullptr);
    Source->SetOnDataChange(nullptr);
    Table->SetAfterScroll(nullptr);
  }
}

// A column with no hook on its cells skips the cell parameters: its width is the one they would
// give, tree indent and its own font included, beside another column's font and alignment.
TEST(DBGridKvColumnWidths, AColumnWithoutHooksMeasuresAsItsCellParametersWould) {
  // Runs flat and as a tree, since the indent of a node below the top adds to the width its text
  // needs.
  for (bool Tree : {false, true}) {
    SCOPED_TRACE(Tree ? "tree" : "flat");
    TDBGridKvUnit Unit;
    ctltest::TFormHolder Form{600, 400};
    TMemTableKv* Table = NewNamesTable(Form.Form, Tree);
    TTestDBGridKv* Grid = dbgridviewtest::NewBoundGrid(Form.Form, Table);
    Grid->SetBounds(0, 0, 500, 300);
    Grid->HandleNeeded();
    Grid->GetColumns()->Clear();
    TColumnKv* Name = Grid->GetColumns()->Add();
    Name->SetFieldName(L"NAME");
    // NAME gets a larger font and ID another alignment. If either were carried over from one
    // column to the next, the two ways of measuring would give different widths.
    Name->GetFont()->SetSize(Name->GetFont()->GetSize() + 6);
    TColumnKv* Id = Grid->GetColumns()->Add();
    Id->SetFieldName(L"ID");
    Id->SetAlignment(taRightJustify);
    TColumnsKvList List;
    List.Add(Name);
    List.Add(Id);
    auto Optimize = [&] {
      Name->SetWidth(10);
      Id->SetWidth(10);
      Grid->OptimizeColsWidth(&List, -1, 0);
      return std::pair(Name->GetWidth(), Id->GetWidth());
    };
    // The run without hooks has to come first, because the hooks set below stay on the columns.
    const auto Plain = Optimize();
    // A hook that changes nothing takes the way through the cell parameters.
    for (TColumnKv* C : {Name, Id}) C->SetOnGetCellParams([](TColumnKv*, bool, TColCellParamsKv*) {});
    EXPECT_EQ(Plain, Optimize());
    EXPECT_GT(Plain.first, Grid->GetCanvas()->TextWidth(L"WWWWWWWWWWWWWWWW"));
  }
}

// With the data set closed there are no records to measure, and the widths must stay at 60, 80 and
// 100, not shrink to their titles.
TEST(DBGridKvColumnWidths, AnInactiveLinkChangesNoWidth) {
  TOptimalFixture F;
  F.DS->Close();
  F.Grid->OptimizeAllColsWidth(10, 0);
  EXPECT_EQ(F.Widths(), (std::vector<Integer>{60, 80, 100}));
}

// The optimal width of the NAME column over the fixture's three records ("Elma", "Armut", "Ayva").
struct TMeasureFixture : TWidthsFixture {
  // The form owns the list and frees it, so the tests only pass the pointer on.
  TImageList* Images = new TImageList(Form.Form);
  TMeasureFixture() {
    Images->SetWidth(16);
    Images->SetHeight(16);
    TBitmap B;
    B.SetWidth(16);
    B.SetHeight(16);
    // One 16 by 16 image is enough: it is index 0, and its width is the 16 in the expected sums
    // below.
    Images->Add(&B, nullptr);
  }
  TColumnKv* Name() const { return Column(1); }
  Integer TextWidth(TFont* Font, const String& Text) {
    TCanvas* C = Grid->GetCanvas();
    C->GetFont()->Assign(Font);
    return C->TextWidth(Text);
  }
  // The widest name in Font, and the data width of a plain left-aligned text column.
  Integer NamesWidth(TFont* Font) {
    return std::max({TextWidth(Font, L"Elma"), TextWidth(Font, L"Armut"), TextWidth(Font, L"Ayva")});
  }
  // 5 pixels of margin plus the widest of the three names, the base from which most expected
  // widths below are built.
  Integer TextOnly() { return 5 + NamesWidth(Name()->GetFont()); }
  // Measures only NAME, over every record and without a limit, and returns the width the grid gave
  // it.
  Integer Optimize() {
    TColumnsKvList List;
    List.Add(Name());
    Grid->OptimizeColsWidth(&List, -1, 0);
    return Name()->GetWidth();
  }
};

// Each case changes what the cell shows and works out the expected width on its own. An image with
// text adds 16 + 4, while an image or a check box alone replaces the text, so the names no longer
// count: 5 + 16 is 21.
TEST(DBGridKvColumnWidths, TheDataWidthMeasuresWhatTheCellShows) {
  struct TCase {
    const char* Name;
    std::function<void(TMeasureFixture&)> Setup;
    std::function<Integer(TMeasureFixture&)> Expected;
  };
  const TCase Cases[] = {
      {"text", [](TMeasureFixture&) {}, [](TMeasureFixture& F) { return F.TextOnly(); }},
      {"image and text", [](TMeasureFixture& F) {
         F.Name()->SetImageList(F.Images);
         F.Name()->SetShowImageAndText(true);
       },
       [](TMeasureFixture& F) { return F.TextOnly() + 16 + 4; }},
      {"key image list", [](TMeasureFixture& F) { F.Name()->SetImageList(F.Images); },
       [](TMeasureFixture&) { return 5 + 16; }},
      {"check box", [](TMeasureFixture& F) { F.Name()->SetCheckboxes(true); },
       [](TMeasureFixture&) { return 5 + Integer(CheckBoxSizeKv().cx); }},
      {"grid hook makes the font bold", [](TMeasureFixture& F) {
         F.Grid->SetOnGetCellParams([](TObject*, TColumnKv*, TFont* Font, TColor&, TGridDrawState) {
           Font->SetStyle(Font->GetStyle() << fsBold);
         });
       },
       [](TMeasureFixture& F) {
         // The hook changes the font it is handed for the cell, not the column's. The expected
         // width therefore uses a bold copy and leaves the column's font as it is.
         TFont Bold;
         Bold.Assign(F.Name()->GetFont());
         Bold.SetStyle(Bold.GetStyle() << fsBold);
         return 5 + F.NamesWidth(&Bold);
       }},
      {"column hook replaces the text", [](TMeasureFixture& F) {
         F.Name()->SetOnGetCellParams([](TColumnKv*, bool, TColCellParamsKv* P) { P->SetText(P->GetText() + L" WWWW"); });
       },
       [](TMeasureFixture& F) {
         // The hook's text is what counts, so the names are measured with the addition, as whole
         // strings.
         TFont* Font = F.Name()->GetFont();
         return 5 + std::max({F.TextWidth(Font, L"Elma WWWW"), F.TextWidth(Font, L"Armut WWWW"),
                              F.TextWidth(Font, L"Ayva WWWW")});
       }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TMeasureFixture F;
    // Titles are switched off, since a title wider than the data would otherwise decide the width.
    F.Grid->SetOptions(F.Grid->GetOptions() >> dgTitles);
    C.Setup(F);
    const Integer Expected = C.Expected(F);
    EXPECT_EQ(F.Optimize(), Expected);
    F.Grid->SetOnGetCellParams(nullptr);
  }
}

// The caption is much longer than the three names, so the title decides the width wherever it is
// written across. Where it is not, for an image alone or vertical text, the data may be wider, and
// the larger of the two is expected.
TEST(DBGridKvColumnWidths, TheTitleWidthMakesRoomForImageFilterButtonAndVerticalText) {
  const String Caption = L"Ürünün adı, fiyat listesinde gösterildiği gibi";
  struct TCase {
    const char* Name;
    std::function<void(TMeasureFixture&)> Setup;
    std::function<Integer(TMeasureFixture&, Integer)> Expected;  // from the caption's width
  };
  const TCase Cases[] = {
      {"caption", [](TMeasureFixture&) {}, [](TMeasureFixture&, Integer W) { return 5 + W; }},
      {"image and caption", [](TMeasureFixture& F) {
         F.Grid->SetTitleImages(F.Images);
         F.Name()->GetTitle()->SetImageIndex(0);
         // With image and caption the parts add up: 5 of margin, 16 for the image, 5 between them
         // and then the caption.
         F.Name()->GetTitle()->SetShowImageAndText(true);
       },
       [](TMeasureFixture&, Integer W) { return 5 + 16 + 5 + W; }},
      {"image only", [](TMeasureFixture& F) {
         F.Grid->SetTitleImages(F.Images);
         F.Name()->GetTitle()->SetImageIndex(0);
       },
       [](TMeasureFixture& F, Integer) { return std::max(5 + 16, F.TextOnly()); }},
      {"filter button in the title", [](TMeasureFixture& F) {
         F.Grid->GetSTFilter()->SetVisible(true);
         F.Grid->GetSTFilter()->SetLocation(stflInTitleFilterKv);
       },
       [](TMeasureFixture& F, Integer W) { return F.Name()->GetTitle()->GetFilterButtonAreaWidth() + 5 + W; }},
      {"vertical caption", [](TMeasureFixture& F) { F.Name()->GetTitle()->SetOrientation(tohVertical); },
       [](TMeasureFixture& F, Integer) {
         // A vertical caption takes up the height of its line and not its length, so the text
         // height in the title's font stands in for the width.
         TCanvas* C = F.Grid->GetCanvas();
         C->GetFont()->Assign(F.Name()->GetTitle()->GetFont());
         return std::max(5 + C->TextHeight(L"Üg"), F.TextOnly());
       }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TMeasureFixture F;
    F.Name()->GetTitle()->SetCaption(Caption);
    C.Setup(F);
    // The caption is measured in the title's font, which need not be the column's.
    const Integer Expected = C.Expected(F, F.TextWidth(F.Name()->GetTitle()->GetFont(), Caption));
    EXPECT_EQ(F.Optimize(), Expected);
  }
}

class TTitleGrid : public TTestDBGridKv {
  DECLARE_CLASS(TTitleGrid, TTestDBGridKv)
 public:
  using TTestDBGridKv::TTestDBGridKv;
  // Opens the grid's own leaf array to the test, which checks that its entries lead to nodes with
  // the computed heights.
  std::vector<TLeafCol>& Leaves() { return FLeafFieldArr; }
};

// Two groups on one level, one with a two-line caption and one with a single line, must get equal
// heights, so that the titles below them line up in one row.
TEST(DBGridKvColumnWidths, GroupsOfOneTitleLevelShareOneBlockHeight) {
  TDBGridKvUnit Unit;
  ctltest::TFormHolder Form{600, 400};
  auto* DS = new TArrayDataSet(Form.Form);
  AddTestFields(DS);
  DS->Open();
  AddTestRecords(DS);
  auto* Source = new TDataSource(Form.Form);
  Source->SetDataSet(DS);
  auto* Grid = new TTitleGrid(Form.Form);
  Grid->SetBounds(0, 0, 500, 300);
  Grid->SetParent(Form.Form);
  Grid->HandleNeeded();
  Grid->SetDataSource(Source);
  static const wchar_t* Fields[] = {L"ID", L"NAME", L"PRICE", L"CREATED"};
  // A bar separates the title levels and a line feed breaks a caption into lines. Neighbours with
  // the same first part share a group, so four columns give two groups of two.
  static const wchar_t* Captions[] = {L"First line\nsecond line|A", L"First line\nsecond line|B", L"One|C",
                                      L"One|D"};
  TDBGridColumnsKv* Columns = Grid->GetColumns();
  Columns->BeginUpdate();
  Columns->Clear();
  for (Integer I = 0; I < 4; ++I) {
    TColumnKv* C = Columns->Add();
    C->SetFieldName(Fields[I]);
    C->SetWidth(60);
    C->GetTitle()->SetCaption(Captions[I]);
  }
  Columns->EndUpdate();
  Grid->SetUseMultiTitle(true);
  TDBGridMultiTitleNodeKv* Root = Grid->GetHeadTree()->GetTitleRoot();
  // The items are read by index below, so the test stops here unless the captions were joined into
  // exactly two groups.
  ASSERT_EQ(Root->GetCount(), 2);
  TDBGridMultiTitleNodeKv *Two = Root->GetItem(0), *One = Root->GetItem(1);
  const Integer H = Grid->CalcMultiTitleNodeHeights(Root);
  EXPECT_EQ(Root->GetHeight(), H);
  // Both groups' children have one block height; the one-line group's caption stretches.
  const Integer Leaf = Two->GetItem(0)->GetHeight();
  for (TDBGridMultiTitleNodeKv* Group : {Two, One})
    for (Integer I = 0; I < Group->GetCount(); ++I) EXPECT_EQ(Group->GetItem(I)->GetHeight(), Leaf);
  EXPECT_EQ(Two->GetHeight(), One->GetHeight());
  // The levels fill the height without a gap: groups of 36 over leaves of 20 would make a total of
  // 56.
  EXPECT_EQ(Two->GetHeight() + Leaf, H);
  TDBGridKvTextMeasure Measure;
  EXPECT_GE(Two->GetHeight(), 2 * Measure.Heights(Grid->GetTitleFont()).TextHeight) << "two lines";
  // The grid reaches the leaves through this array as well as through the tree, and both must show
  // the same heights.
  for (const TLeafCol& L : Grid->Leaves()) EXPECT_EQ(L.FLeaf->GetHeight(), Leaf);
}

}  // namespace
