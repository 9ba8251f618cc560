// The axis grid's cell drawing: the unit's routines as tables, the colours a cell takes, and
// data cells painted through the paint message into a bitmap and read at sample pixels
// (selection, suppressed current cell, pictures, check boxes, right to left, cell buttons).

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "framework/Themes.h"
#include "kvlib/foundation/toolctrls/Pictures.h"
#include "tests/kvlib/axisgrid/AxisGridTestUtil.h"
#include "tests/kvlib/foundation/ButtonsKvTestUtil.h"

using namespace axisgridtest;
using gridtest::TGridBitmap;

namespace {

// Paints data cells through DefaultDrawDataCell, with the focus and the cell parameters the
// test sets.
class TCellPaintGridKv : public TTestAxisGridKv {
 public:
  explicit TCellPaintGridKv(TComponent* AOwner) : TTestAxisGridKv(AOwner) {}
  // Stands in for the real keyboard focus, so highlighting does not depend on which window is
  // active while the tests run.
  bool FocusWithin = true;
  // Runs after the parameters are filled and the flags cleared, right before the cell is drawn, so
  // what it sets is what the drawing sees.
  std::function<void(TAxisColCellParamsKv*)> Adjust;
  bool IsFocusWithin() override { return FocusWithin; }
  using TCustomDBAxisGridKv::IsThemedSelectionCell;

 protected:
  void DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState State) override {
    // The title row and columns beyond the last bar have no data cell to draw and go to the
    // inherited drawing.
    if (ARow < 1 || ACol >= GetAxisBars()->GetCount()) {
      TTestAxisGridKv::DrawCell(ACol, ARow, ARect, State);
      return;
    }
    TAxisGridDataLinkKv* Link = GetDataLink();
    // Drawing a row needs the link to point at that row's record. The old active record is kept
    // and put back after drawing, otherwise painting would move the link's position.
    Integer Old = Link->GetActiveRecord();
    // Row 0 holds the titles, so grid row 1 shows record 0. For a row past the last record the
    // link is left where it is.
    if (Link->GetActive() && ARow - 1 < Link->GetRecordCount()) Link->SetActiveRecord(ARow - 1);
    TAxisBarKv* Bar = GetAxisBars()->GetAxisBar(ACol);
    // One parameters object serves one cell after another, so what the previous cell left in it
    // has to be overwritten.
    TAxisColCellParamsKv* P = GetColCellParams();
    Bar->FillColCellParams(P);
    P->SetState(State);
    P->SetCol(ACol);
    P->SetRow(ARow);
    // Cleared for each cell; a highlight flag left over from the selected cell would otherwise
    // carry into the next one.
    P->FHighlight = P->FIsCellFilled = P->FDrawCellByThemes = P->FSuppressActiveCellColor = false;
    if (Adjust) Adjust(P);
    // The first coordinate counts from the top of the grid, the second from the first data row:
    // grid cell (1, 1) is data cell (1, 0).
    DefaultDrawDataCell(TGridCoord{ACol, ARow}, TGridCoord{ACol, ARow - 1}, Bar, ARect, P);
    if (Link->GetActive()) Link->SetActiveRecord(Old);
  }
};

// Turns system colours such as clWindow into plain RGB, the form in which pixels are read back.
COLORREF RGBOf(TColor C) { return COLORREF(ColorToRGB(C)); }

// The painting grid over the test dataset, 400 x 200, columns 100 wide, rows 24 high.
struct TCellPaintFixture {
  // Declared first, so it is destroyed last. The dataset, source and grid are created with this
  // form as their owner, so nothing here deletes them.
  ctltest::TFormHolder Form{600, 400};
  TArrayDataSet* DS;
  TDataSource* Source;
  TCellPaintGridKv* Grid;
  explicit TCellPaintFixture(const std::function<void(TArrayDataSet*)>& Define = nullptr)
      : DS(new TArrayDataSet(Form.Form)), Source(new TDataSource(Form.Form)), Grid(new TCellPaintGridKv(Form.Form)) {
    // Define has to create the fields, open the dataset and add records itself; without it the
    // dataset gets ID and NAME with two records.
    if (Define) {
      Define(DS);
    } else {
      DS->GetFieldDefs()->Add(L"ID", ftInteger);
      DS->GetFieldDefs()->Add(L"NAME", ftWideString, 20);
      DS->Open();
      DS->AppendRecord({1, L"Elma"});
      DS->AppendRecord({2, L"Armut"});
      DS->First();
    }
    Source->SetDataSet(DS);
    // With no border and no scroll bars the cells start at the grid's corner, so sample points
    // follow directly from column widths and row heights.
    Grid->SetBorderStyle(bsNone);
    Grid->SetBounds(0, 0, 400, 200);
    Grid->GetHorzScrollBar()->SetVisibleMode(sbNeverShowKv);
    Grid->GetVertScrollBar()->SetVisibleMode(sbNeverShowKv);
    Grid->SetParent(Form.Form);
    Grid->HandleNeeded();
    Grid->SetDataSource(Source);
    Grid->SetDefaultColWidth(100);
    Grid->SetDefaultRowHeight(24);
    // The existing columns and rows are sized one by one as well. Column 1 then starts at x 100
    // and row 1 at y 24, and the sample points below rely on that.
    for (Integer I = 0; I < Grid->GetColCount(); ++I) Grid->SetColWidths(I, 100);
    for (Integer I = 0; I < Grid->GetRowCount(); ++I) Grid->SetRowHeights(I, 24);
  }
};

// Gives the bytes of a bitmap file of one colour, as a blob field would hold them.
TBytes BitmapBytes(Integer W, Integer H, TColor Color) {
  TBitmap B;
  B.SetPixelFormat(pf24bit);
  B.SetSize(W, H);
  B.GetCanvas()->GetBrush()->SetColor(Color);
  B.GetCanvas()->FillRect(TRect(0, 0, W, H));
  TMemoryStream S;
  B.SaveToStream(&S);
  TBytes Bytes(size_t(S.GetSize()));
  // The stream's memory goes away with the stream, so the result gets its own copy.
  std::memcpy(Bytes.data(), S.GetMemory(), Bytes.size());
  return Bytes;
}

// Puts 8 bytes before the data: the words 1 and 0x0100, then a 4-byte size. The size comes from
// the caller and is not taken from Data, so that a test can make it disagree.
TBytes WithPictureHeader(const TBytes& Data, Cardinal Size) {
  TBytes R(8);
  Word W1 = 1, W2 = 0x0100;
  std::memcpy(R.data(), &W1, 2);
  std::memcpy(R.data() + 2, &W2, 2);
  std::memcpy(R.data() + 4, &Size, 4);
  R.insert(R.end(), Data.begin(), Data.end());
  return R;
}

// One ID column and a picture column holding Bytes.
void DefinePictures(TArrayDataSet* DS, const TBytes& Bytes) {
  DS->GetFieldDefs()->Add(L"ID", ftInteger);
  DS->GetFieldDefs()->Add(L"PIC", ftGraphic);
  DS->Open();
  DS->Append();
  // Append leaves the dataset in edit state; both values are set before Post stores the record.
  DS->FieldByName(L"ID")->SetAsInteger(1);
  DS->FieldByName(L"PIC")->SetAsBytes(Bytes);
  DS->Post();
  DS->First();
}

class AxisCellPaint : public buttontest::ClassicLook {};

}  // namespace

// ---- Unit routines ------------------------------------------------------------------------------

TEST(AxisCellRoutines, BlendLightColorPerChannelAsWritten) {
  struct {
    TColor A, B;
    bool Darker;
    // One number is enough for red, green and blue, because the inputs are black or white and
    // their channels are equal.
    Integer Channel;
  } Cases[] = {
      {clBlack, clBlack, false, 135}, {clBlack, clBlack, true, 138},  {clWhite, clWhite, false, 237},
      {clWhite, clWhite, true, 255},  {clBlack, clWhite, false, 186}, {clBlack, clWhite, true, 202},
  };
  for (auto& C : Cases) {
    // Black and white, not darker, give 186 in each channel, so the whole colour is 0xBABABA.
    // Black with black gives 135 and not 0: the routine lightens and does not simply average.
    TColor R = BlendLightColor(C.A, C.B, C.Darker);
    EXPECT_EQ(Integer(R), C.Channel | C.Channel << 8 | C.Channel << 16) << C.Channel;
  }
}

TEST(AxisCellRoutines, ButtonConstantAlphaFromTransparency) {
  struct {
    // Alpha is the opaque share of 255: a transparency of 20 leaves 80 percent, 255 * 80 / 100 =
    // 204.
    Integer Transparency, Alpha;
  } Cases[] = {{0, 255}, {20, 204}, {40, 153}, {80, 51}, {100, 0}};
  for (auto& C : Cases) EXPECT_EQ(CellButtonConstantAlpha(C.Transparency), C.Alpha) << C.Transparency;
}

TEST(AxisCellRoutines, PictureShrinksKeepingItsRatioOrStaysAtItsSizeCentred) {
  struct {
    Integer W, H;
    TRect Cell, Expected;
  } Cases[] = {
      {200, 100, TRect(0, 0, 100, 100), TRect(0, 25, 100, 75)},
      {50, 20, TRect(0, 0, 100, 100), TRect(25, 40, 75, 60)},
      {100, 300, TRect(10, 10, 110, 110), TRect(43, 10, 76, 110)},
      {100, 100, TRect(0, 0, 100, 100), TRect(0, 0, 100, 100)},
  };
  // A 200 x 100 picture is halved to 100 x 50 and starts at 25 from the top. A 50 x 20 one fits,
  // keeps its size and is centred at (25, 40). A 100 x 300 one becomes 33 x 100; 67 pixels remain
  // across, half of them is 33, so in a cell starting at 10 its left edge is 43.
  for (auto& C : Cases) EXPECT_EQ(CalcCellPictureRect(C.W, C.H, 1.0, C.Cell), C.Expected) << C.W << "x" << C.H;
}

TEST(AxisCellRoutines, FontDataRoundTripsAndAppliesOnlyDifferences) {
  TFont A, B;
  A.SetName(L"Courier New");
  A.SetHeight(-17);
  A.SetStyle({fsBold});
  A.SetColor(clRed);
  TFontDataKv D;
  GetFontData(&A, D);
  Integer Changes = 0;
  // The counter is attached to the target font, so each property that really changes is noticed.
  B.SetOnChange([&](TObject*) { ++Changes; });
  ApplyFontData(D, &B);
  EXPECT_EQ(B.GetName(), L"Courier New");
  EXPECT_EQ(B.GetHeight(), -17);
  EXPECT_EQ(B.GetStyle(), TFontStyles({fsBold}));
  EXPECT_EQ(B.GetColor(), clRed);
  // Only the second application is counted. The font already matches the data, so applying it
  // again must raise no change event.
  Changes = 0;
  ApplyFontData(D, &B);
  EXPECT_EQ(Changes, 0);
}

TEST(AxisCellRoutines, FieldValueAsIntDefTakesNumbersThatFit) {
  TArrayDataSet DS(nullptr);
  DS.GetFieldDefs()->Add(L"I", ftInteger);
  DS.GetFieldDefs()->Add(L"L", ftLargeint);
  DS.GetFieldDefs()->Add(L"F", ftFloat);
  DS.GetFieldDefs()->Add(L"S", ftWideString, 10);
  DS.Open();
  struct {
    const wchar_t* Field;
    Variant Value;
    // The default, -1, stands for a refusal: 2 to the power of 40 and 3e10 do not fit in an
    // Integer, the text "5" is not converted although it is a number, and Null has no value. A
    // float that fits is rounded, so 12.75 gives 13 and not 12.
    Integer Expected;
  } Cases[] = {
      {L"I", 42, 42},          {L"L", Int64(7), 7},   {L"L", Int64(1) << 40, -1}, {L"F", 12.75, 13},
      {L"F", 3e10, -1},        {L"S", L"5", -1},      {L"I", Null, -1},
  };
  for (auto& C : Cases) {
    // Each case gets its own record, in which the other fields stay null.
    DS.Append();
    DS.FieldByName(C.Field)->SetValue(C.Value);
    DS.Post();
    EXPECT_EQ(FieldValueAsIntDef(DS.FieldByName(C.Field), -1), C.Expected) << C.Field;
  }
  // A missing field gives the default instead of an error.
  EXPECT_EQ(FieldValueAsIntDef(nullptr, 9), 9);
}

TEST(AxisCellRoutines, DateTimeUnitsFromFormatOrFieldType) {
  TArrayDataSet DS(nullptr);
  DS.GetFieldDefs()->Add(L"D", ftDate);
  DS.GetFieldDefs()->Add(L"T", ftTime);
  DS.GetFieldDefs()->Add(L"DT", ftDateTime);
  DS.GetFieldDefs()->Add(L"N", ftInteger);
  DS.Open();
  TAxisGridFixture F(false);
  // The fixture has no data source, so the bar is bound to the fields of DS directly by SetField.
  TAxisBarKv* Bar = F.Bars()->Add();
  struct {
    const wchar_t* Field;
    const wchar_t* Format;
    TCalendarDateTimeUnitsKv Expected;
  } Cases[] = {
      {L"D", L"", {cdtuYearKv, cdtuMonthKv, cdtuDayKv}},
      {L"T", L"", {cdtuHourKv, cdtuMinuteKv, cdtuSecondKv}},
      {L"DT", L"", {cdtuYearKv, cdtuMonthKv, cdtuDayKv, cdtuHourKv, cdtuMinuteKv, cdtuSecondKv}},
      {L"DT", L"hh:nn", {cdtuHourKv, cdtuMinuteKv}},
      {L"N", L"", {}},
  };
  for (auto& C : Cases) {
    Bar->SetField(DS.FieldByName(C.Field));
    // The same bar serves all cases, so the format is set even when empty; otherwise "hh:nn" would
    // still be there for the integer field. A format decides the units before the field type does:
    // a date-time field shown as "hh:nn" has only hours and minutes.
    Bar->SetDisplayFormat(C.Format);
    EXPECT_EQ(GetBarDateTimeUnits(Bar), C.Expected) << C.Field;
  }
}

TEST(AxisCellRoutines, TextOverflowsByWidthHeightAndEllipsisRoom) {
  TBitmap B;
  B.SetSize(10, 10);
  TCanvas* C = B.GetCanvas();
  Integer W = 0, H = 0;
  String Text = L"Armut";
  // The text is measured on the canvas used for the check, so the cases hold for whatever font it
  // has.
  Integer TW = C->TextWidth(Text), TH = C->TextHeight(Text);
  struct {
    Integer Width, Height;
    TAlignment Align;
    bool Ellipsis;
    bool Expected;
  } Cases[] = {
      {TW + 4, TH + 3, taLeftJustify, false, false},  // exactly fits
      {TW + 3, TH + 3, taLeftJustify, false, true},   // one pixel narrow
      {TW + 4, TH + 2, taLeftJustify, false, true},   // one pixel short
      {TW + 4, TH + 3, taRightJustify, true, true},   // the ellipsis needs 3 more
      {TW + 7, TH + 3, taRightJustify, true, false},
  };
  for (auto& Case : Cases) {
    // Besides the text the cell needs 4 pixels in width and 3 in height. Asking for room for an
    // ellipsis adds 3 more, which is why TW + 4 overflows there and TW + 7 does not.
    EXPECT_EQ(IsTextOverflowing(0, C, 0, 4, Text, TRect(0, 0, Case.Width, Case.Height), false, true, W, H, Case.Align,
                                Case.Ellipsis),
              Case.Expected)
        << Case.Width << "x" << Case.Height;
  }
  // W returns the width of the text alone, without the extra pixels.
  EXPECT_EQ(W, TW);
}

// ---- Colours of a cell --------------------------------------------------------------------------

TEST_F(AxisCellPaint, HighlightColourByFocusSelectionAndThemedSelection) {
  TCellPaintFixture F;
  struct {
    bool Focus, Selected;
    TGridSelectionDrawStyleKv Style;
    bool Highlight;
    TColor Color, FontColor;
  } Cases[] = {
      {true, true, gsdsClassicKv, true, clHighlight, clHighlightText},
      {false, true, gsdsClassicKv, false, clRed, clBlack},
      {true, false, gsdsClassicKv, false, clRed, clBlack},
  };
  for (auto& C : Cases) {
    // Classic highlighting needs both focus and selection. If one is missing, the call returns
    // false.
    F.Grid->FocusWithin = C.Focus;
    F.Grid->GetSelectionDrawParams()->SetSelectionStyle(C.Style);
    // Red and black are not what highlighting sets, so an untouched value can be told from a
    // replaced one.
    TColor Color = clRed;
    TFont Font;
    Font.SetColor(clBlack);
    TGridDrawState State;
    if (C.Selected) State << gdSelected << gdCurrent;
    EXPECT_EQ(F.Grid->HighlightDataCellColor(0, 0, L"", State, Color, &Font), C.Highlight);
    EXPECT_EQ(Color, C.Color);
    EXPECT_EQ(Font.GetColor(), C.FontColor);
  }
}

TEST(AxisCellColours, ThemedSelectionCellTakesButtonFace) {
  TCellPaintFixture F;
  F.Grid->GetSelectionDrawParams()->SetSelectionStyle(gsdsListViewThemedKv);
  TGridDrawState State{gdSelected, gdCurrent};
  // The result depends on the system's themes, so the test is skipped when they are off.
  if (!F.Grid->IsThemedSelectionCell(State)) GTEST_SKIP() << "themes are off";
  TColor Color = clRed;
  TFont Font;
  Font.SetColor(clBlack);
  // A themed selection still counts as highlighted, but only the background changes; the text
  // keeps its colour, unlike in the classic style.
  EXPECT_TRUE(F.Grid->HighlightDataCellColor(0, 0, L"", State, Color, &Font));
  EXPECT_EQ(Color, clBtnFace);
  EXPECT_EQ(Font.GetColor(), clBlack);
  // Painted, the cell shows the theme's selection over the button face, not the classic colour.
  TGridBitmap Painted(F.Grid);
  // (50, 36) is the middle of column 0 in row 1. The exact colour belongs to the theme, so the
  // test only says which two it must not be.
  EXPECT_NE(Painted.At(50, 36), RGBOf(clHighlight));
  EXPECT_NE(Painted.At(50, 36), RGBOf(clWindow));
}

// ---- Painted cells ------------------------------------------------------------------------------

TEST_F(AxisCellPaint, SelectedCellOfAFocusedGridIsHighlightedOnlyThen) {
  struct {
    bool Focus, Suppress, RowSelect;
    Integer X;  // sample in row 1: column 0 is current
    COLORREF Expected;
  } Cases[] = {
      {true, false, false, 50, RGBOf(clHighlight)},  {false, false, false, 50, RGBOf(clWindow)},
      {true, false, false, 150, RGBOf(clWindow)},     {true, true, false, 50, RGBOf(clWindow)},
      {true, true, true, 150, RGBOf(clWindow)},
  };
  for (auto& C : Cases) {
    TCellPaintFixture F;
    F.Grid->FocusWithin = C.Focus;
    F.Grid->GetSelectionDrawParams()->SetSelectionStyle(gsdsClassicKv);
    // Row select brings the cells beside the current one into the selection; suppression has to
    // keep those in the window colour as well.
    if (C.RowSelect) F.Grid->SetOptions(F.Grid->GetOptions() + TGridOptionsKv{goRowSelectKv});
    F.Grid->Adjust = [&](TAxisColCellParamsKv* P) {
      P->FSuppressActiveCellColor = C.Suppress;
      // The selected state is added by hand to row 1, so the cell at x 150 is surely selected and
      // its plain background can come only from the suppression.
      if (C.RowSelect && P->GetRow() == 1) P->SetState(P->GetState() + TGridDrawState{gdSelected});
    };
    F.Grid->SetCol(0);
    F.Grid->SetRow(1);
    TGridBitmap Painted(F.Grid);
    // Row 1 covers y 24 to 47; y 45 is close to its lower edge, where background is expected and
    // not text.
    EXPECT_EQ(Painted.At(C.X, 45), C.Expected) << C.Focus << C.Suppress << C.RowSelect << " x " << C.X;
  }
}

TEST_F(AxisCellPaint, HighlightedTextIsDrawnInHighlightText) {
  TCellPaintFixture F;
  F.Grid->GetSelectionDrawParams()->SetSelectionStyle(gsdsClassicKv);
  F.Grid->SetCol(1);
  F.Grid->SetRow(1);
  TGridBitmap Painted(F.Grid);
  // Only pixels of exactly the highlight text colour are counted. Smoothed edges of letters have
  // mixed colours, so a low limit is enough.
  Integer Text = 0;
  for (Integer Y = 24; Y < 47; ++Y)
    for (Integer X = 100; X < 199; ++X) {
      COLORREF P = Painted.At(X, Y);
      if (P == RGBOf(clHighlightText)) ++Text;
    }
  EXPECT_GT(Text, 5);
  // A corner of the cell, away from the text, shows that the background is highlighted too.
  EXPECT_EQ(Painted.At(102, 25), RGBOf(clHighlight));
}

TEST_F(AxisCellPaint, FlatThreeDCellKeepsItsTextOnePixelLower) {
  TCellPaintFixture F;
  F.Grid->SetFlat(true);
  // Marks the data cells as fixed, so they are drawn with the frame of a flat fixed cell.
  F.Grid->Adjust = [](TAxisColCellParamsKv* P) { P->SetState(P->GetState() + TGridDrawState{gdFixed}); };
  TGridBitmap Painted(F.Grid);
  // Painting leaves its offsets in the shared parameters object, so those of the last cell drawn
  // can be read here: 2 across and 1 down.
  TAxisColCellParamsKv* P = F.Grid->GetColCellParams();
  EXPECT_EQ(P->FXFrameOffs, 2);
  EXPECT_EQ(P->FYFrameOffs, 1);
}

TEST_F(AxisCellPaint, LeftJustifiedTextSitsAtTheRightEdgeRightToLeft) {
  // A bar reads right to left only under a right-to-left locale.
  bool SavedMiddleEast = SysLocale.MiddleEast;
  // The flag is global to the process. Restore puts the old value back in its destructor, also
  // when an ASSERT leaves the test early.
  SysLocale.MiddleEast = true;
  struct TRestore {
    bool V;
    ~TRestore() { SysLocale.MiddleEast = V; }
  } Restore{SavedMiddleEast};
  for (bool RTL : {false, true}) {
    TCellPaintFixture F;
    F.Grid->FocusWithin = false;
    if (RTL) {
      F.Grid->SetBiDiMode(bdRightToLeft);
      F.Grid->GetAxisBars()->GetAxisBar(1)->SetBiDiMode(bdRightToLeft);
    }
    F.Grid->Invalidate();
    TGridBitmap Painted(F.Grid);
    // Row 1's cells span y 24..47; find the text of the NAME cell (left-justified).
    Integer MinX = 1000, MaxX = -1;
    // Right to left, the columns are mirrored in the 400 pixel wide grid, so column 1 moves from x
    // 100..199 to x 200..299.
    Integer Left = RTL ? 200 : 100;
    for (Integer Y = 25; Y < 47; ++Y)
      for (Integer X = Left + 2; X < Left + 97; ++X)
        if (Painted.At(X, Y) != RGBOf(clWindow)) {
          MinX = std::min(MinX, X);
          MaxX = std::max(MaxX, X);
        }
    // MaxX is still -1 if no text was found, and the comparisons below would then mean nothing.
    ASSERT_GE(MaxX, 0) << RTL;
    // The edge nearer the middle is tested: right to left, the text must begin beyond the first 50
    // pixels of the cell; left to right, it must end before them.
    if (RTL)
      EXPECT_GT(MinX - Left, 50) << "text at the cell's right";
    else
      EXPECT_LT(MaxX - Left, 50) << "text at the cell's left";
  }
}

TEST_F(AxisCellPaint, CheckBoxLargerThanItsCellFillsTheCellInThatDimension) {
  TCellPaintFixture F;
  TAxisBarKv* Bar = F.Grid->GetAxisBars()->GetAxisBar(0);
  Bar->SetCheckboxes(true);
  F.Grid->SetRowHeights(1, 6);  // lower than any check box
  F.Grid->FocusWithin = false;
  TGridBitmap Painted(F.Grid);
  // The whole box shows from the cell's top row: its top frame is a run of ink there.
  Integer Run = 0, Longest = 0;
  // The box is centred in the 100 pixel wide column, so x 30 to 69 covers it. At least three inked
  // pixels side by side on y 24 mean a frame line. If the box kept its size, its top would lie
  // above the cell: 13 pixels centred in 6 rows would start 3 rows too high.
  for (Integer X = 30; X < 70; ++X) {
    Run = Painted.At(X, 24) != RGBOf(clWindow) ? Run + 1 : 0;
    Longest = std::max(Longest, Run);
  }
  EXPECT_GE(Longest, 3);
}

// ---- Pictures -----------------------------------------------------------------------------------

TEST(AxisCellPictures, HeaderIsSkippedOnlyWhenItsSizeMatches) {
  // The provider is what recognises and loads bitmap data, so it has to be registered before the
  // grid is asked for a picture.
  RegisterGraphicProvider(TBMPGraphicProviderKv::StaticClass());
  TBytes Bmp = BitmapBytes(20, 10, clRed);
  struct {
    Cardinal HeaderSize;
    bool Loads;
  } Cases[] = {{Cardinal(Bmp.size()), true}, {Cardinal(Bmp.size() + 1), false}};
  // The first case announces the true length of the bitmap and the header is skipped. The second
  // is one byte off, so the 8 bytes are taken as part of the data and loading fails.
  for (auto& C : Cases) {
    TCellPaintFixture F([&](TArrayDataSet* DS) { DefinePictures(DS, WithPictureHeader(Bmp, C.HeaderSize)); });
    TAxisBarKv* Bar = F.Grid->FindFieldColumn(L"PIC");
    ASSERT_NE(Bar, nullptr);
    if (C.Loads) {
      // The caller owns the returned picture, hence the unique_ptr, here and in the calls that are
      // expected to throw.
      std::unique_ptr<TPicture> P(F.Grid->GetPictureForField(Bar));
      EXPECT_EQ(P->GetWidth(), 20);
      EXPECT_EQ(P->GetHeight(), 10);
    } else {
      // Read from byte 0, the header is no bitmap.
      EXPECT_THROW(std::unique_ptr<TPicture>(F.Grid->GetPictureForField(Bar)), Exception);
    }
  }
}

TEST(AxisCellPictures, ShortBlobIsRefusedWithoutReadingPastItsEnd) {
  RegisterGraphicProvider(TBMPGraphicProviderKv::StaticClass());
  // One byte, the first two bytes of a header, and seven bytes, one short of the 8-byte header:
  // each must end in an exception, before a size field that is not complete is used.
  for (TBytes Data : {TBytes{'B'}, TBytes{1, 0}, TBytes{1, 0, 0, 1, 0, 0, 0}}) {
    TCellPaintFixture F([&](TArrayDataSet* DS) { DefinePictures(DS, Data); });
    TAxisBarKv* Bar = F.Grid->FindFieldColumn(L"PIC");
    EXPECT_THROW(std::unique_ptr<TPicture>(F.Grid->GetPictureForField(Bar)), Exception) << Data.size();
  }
}

TEST(AxisCellPictures, TheBarGivesItsBlobFieldsPictureAndNoneWithoutAGrid) {
  RegisterGraphicProvider(TBMPGraphicProviderKv::StaticClass());
  TCellPaintFixture F([&](TArrayDataSet* DS) { DefinePictures(DS, BitmapBytes(30, 12, clBlue)); });
  TAxisBarKv* Bar = F.Grid->FindFieldColumn(L"PIC");
  ASSERT_NE(Bar, nullptr);
  std::unique_ptr<TPicture> P(Bar->GetPictureFromBlobField());
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P->GetWidth(), 30);
  EXPECT_EQ(P->GetHeight(), 12);
  // A bar made without a collection has no grid to ask, and the result is null and not an
  // exception.
  TTestColumnKv Loose(nullptr);
  EXPECT_EQ(Loose.GetPictureFromBlobField(), nullptr);
}

TEST_F(AxisCellPaint, PictureIsDrawnShrunkAndCentredInItsCell) {
  RegisterGraphicProvider(TBMPGraphicProviderKv::StaticClass());
  struct {
    Integer W, H;
    TRect Expected;  // inside the 100 x 100 cell at (100, 24)
  } Cases[] = {{200, 100, TRect(0, 25, 100, 75)}, {50, 20, TRect(25, 40, 75, 60)}};
  for (auto& C : Cases) {
    TCellPaintFixture F([&](TArrayDataSet* DS) { DefinePictures(DS, BitmapBytes(C.W, C.H, clRed)); });
    F.Grid->SetDrawGraphicData(true);
    F.Grid->FocusWithin = false;
    // The last pixel of a column or row goes to the grid line, so 101 leaves a cell of 100 x 100.
    F.Grid->SetColWidths(1, 101);
    F.Grid->SetRowHeights(1, 101);
    TGridBitmap Painted(F.Grid);
    TRect E = C.Expected;
    // Moves the rectangle from cell to grid coordinates. For the 200 x 100 picture (0, 25, 100,
    // 75) becomes (100, 49, 200, 99).
    OffsetRect(E, 100, 24);
    struct {
      // Two opposite corners just inside the picture must be red, and a point just beyond the top,
      // right and bottom edges must not. Right and Bottom are exclusive, so with the rectangle
      // above (199, 98) is red and (199, 99) is not.
      Integer X, Y;
      bool Red;
    } Samples[] = {{E.Left, E.Top, true},          {E.Right - 1, E.Bottom - 1, true}, {E.Left, E.Top - 1, false},
                   {E.Right, E.Bottom - 1, false}, {E.Right - 1, E.Bottom, false}};
    for (auto& S : Samples)
      EXPECT_EQ(Painted.At(S.X, S.Y) == RGB(255, 0, 0), S.Red) << C.W << "x" << C.H << " at " << S.X << "," << S.Y;
  }
}

TEST_F(AxisCellPaint, BlobWithoutAPicturePaintsItsMessageAndPaintingGoesOn) {
  TCellPaintFixture F([&](TArrayDataSet* DS) { DefinePictures(DS, TBytes{'n', 'o', 't', ' ', 'a', 'n', 'y'}); });
  F.Grid->SetDrawGraphicData(true);
  F.Grid->FocusWithin = false;
  // Painted once only to see that no exception gets out; the second painting gives the bitmap that
  // is examined.
  EXPECT_NO_THROW(TGridBitmap Painted(F.Grid));
  TGridBitmap Painted(F.Grid);
  Integer Ink = 0;
  for (Integer Y = 25; Y < 47; ++Y)
    for (Integer X = 100; X < 199; ++X)
      if (Painted.At(X, Y) != RGBOf(clWindow)) ++Ink;
  EXPECT_GT(Ink, 5);
  // The ID cell beside it is painted too.
  Integer IdInk = 0;
  // The failure in one cell must not stop the rest of the grid from being painted.
  for (Integer Y = 25; Y < 47; ++Y)
    for (Integer X = 0; X < 99; ++X)
      if (Painted.At(X, Y) != RGBOf(clWindow)) ++IdInk;
  EXPECT_GT(IdInk, 0);
}

// ---- Cell buttons -------------------------------------------------------------------------------

TEST_F(AxisCellPaint, TransparentButtonBlendsWithConstantAlphaAndReleasesTheBitmap) {
  TCellPaintFixture F;
  struct {
    Integer Transparency;
    Integer Alpha;
  } Cases[] = {{20, 204}, {40, 153}, {80, 51}, {100, 0}};
  // The face a button background paints, opaque, for reference.
  TBitmap Ref;
  Ref.SetPixelFormat(pf32bit);
  Ref.SetSize(40, 20);
  DrawButtonBackgroundKv(Ref.GetCanvas(), TRect(0, 0, 40, 20), clBlack, true, false, false, false);
  // The face colour is read from an opaque button and not written as a constant, because it
  // depends on the system's colours.
  COLORREF Face = GetPixel(Ref.GetCanvas()->GetHandle(), 20, 10);
  for (auto& C : Cases) {
    TBitmap B;
    B.SetPixelFormat(pf32bit);
    B.SetSize(60, 20);
    // White around the button shows later whether anything was painted outside its rectangle.
    B.GetCanvas()->GetBrush()->SetColor(clWhite);
    B.GetCanvas()->FillRect(TRect(0, 0, 60, 20));
    F.Grid->PaintCellButton(nullptr, B.GetCanvas(), ebsGlyphKv, TRect(0, 0, 40, 20), TRect(0, 0, 40, 20), false, false,
                            false, true, clBlack, nullptr, C.Transparency, nullptr, -1, true, L"", nullptr);
    // The bitmap used for blending is shared and must be free again after each call, since the
    // next case uses it as well.
    EXPECT_FALSE(IsCacheAlphaBitmapCaptured());
    // The face over the black back colour, at the constant alpha.
    COLORREF P = GetPixel(B.GetCanvas()->GetHandle(), 20, 10);
    for (Integer Shift : {0, 8, 16}) {
      // The back colour is black and adds nothing, so the result is the face times alpha / 255. A
      // channel of 240 at alpha 204 gives 192. One unit of difference is allowed for rounding.
      Integer Expected = Integer(((Face >> Shift) & 0xFF) * C.Alpha / 255.0 + 0.5);
      EXPECT_NEAR(Integer((P >> Shift) & 0xFF), Expected, 1) << C.Transparency;
    }
    // x 50 lies to the right of the 40 pixel wide button and must still be white.
    EXPECT_EQ(GetPixel(B.GetCanvas()->GetHandle(), 50, 10), RGB(255, 255, 255));
  }
}

TEST(AxisBarSpecRow, FollowsItsBarsColourAndFontUntilSet) {
  TAxisGridFixture F;
  TAxisBarKv* Bar = F.Bar(1);
  Bar->SetColor(clYellow);
  Bar->GetFont()->SetName(L"Courier New");
  TSpecRowKv* Row = Bar->GetDropDownSpecRow();
  EXPECT_EQ(Row->GetColor(), clYellow);
  EXPECT_EQ(Row->GetFont()->GetName(), L"Courier New");
  // Setting a colour on the row ends its following of the bar: the bar turns lime afterwards and
  // the row stays aqua.
  Row->SetColor(clAqua);
  Bar->SetColor(clLime);
  EXPECT_EQ(Row->GetColor(), clAqua);
}
