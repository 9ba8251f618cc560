// Footer rows: the value text of each footer kind with the number formats by field type (under the
// Turkish user too), missing fields shown as nothing while painting, what a painted footer row
// shows and which events it fires, the footer repaint on a sum list change, the recalculation
// events, and the grid-level group totals above the column footers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "framework/DB.h"
#include "kvlib/dbgrid/DBGridKv.h"
#include "kvlib/memtable/MemTableKv.h"
#include "tests/kvlib/dbgrid/DBGridKvGroupingTestUtil.h"
#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"
#include "tests/kvlib/dbgrid/RecordingCanvas.h"

using namespace dbgridtest;

namespace {

struct TFormatScope {
  explicit TFormatScope(const wchar_t* Locale) { FormatSettings = TFormatSettings::Create(String(Locale)); }
  ~TFormatScope() { FormatSettings = Saved; }
  TFormatSettings Saved = FormatSettings;
};

// The grid over an in-memory table (QTY integer, PRICE float, AMOUNT currency, NAME text), one
// column per field, one footer row, the sum list on.
struct TFooterFixture {
  TDBGridKvUnit Unit;
  ctltest::TFormHolder Form{600, 400};
  TMemTableKv* Table;
  TDataSource* Source;
  TTestDBGridKv* Grid;

  explicit TFooterFixture(std::initializer_list<std::vector<Variant>> Rows = {},
                          const std::function<TTestDBGridKv*(TComponent*)>& MakeGrid = nullptr)
      : Table(new TMemTableKv(Form.Form)),
        Source(new TDataSource(Form.Form)),
        Grid(MakeGrid ? MakeGrid(Form.Form) : new TTestDBGridKv(Form.Form)) {
    Table->GetFieldDefs()->Add(L"QTY", ftInteger);
    Table->GetFieldDefs()->Add(L"PRICE", ftFloat);
    Table->GetFieldDefs()->Add(L"AMOUNT", ftCurrency);
    Table->GetFieldDefs()->Add(L"NAME", ftWideString, 20);
    Table->CreateDataSet();
    for (const std::vector<Variant>& R : Rows) Table->AppendRecord({R[0], R[1], R[2], R[3]});
    Table->First();
    Source->SetDataSet(Table);
    Grid->SetBounds(0, 0, 500, 300);
    Grid->SetParent(Form.Form);
    Grid->HandleNeeded();
    Grid->SetDataSource(Source);
    Grid->GetColumns()->BeginUpdate();
    Grid->GetColumns()->Clear();
    for (const wchar_t* F : {L"QTY", L"PRICE", L"AMOUNT", L"NAME"}) Grid->GetColumns()->Add()->SetFieldName(F);
    Grid->GetColumns()->EndUpdate();
    Grid->SetFooterRowCount(1);
    Grid->GetSumList()->SetActive(true);
    Grid->LayoutChanged();
  }
  // Records 1..Count appended with the controls off, the cursor then on record At.
  void Fill(Integer Count, Integer At = 1) {
    Table->DisableControls();
    for (Integer I = 1; I <= Count; ++I) Table->AppendRecord({I, 1.0, 1.0, L"x"});
    Table->SetRecNo(At);
    Table->EnableControls();
  }
  TColumnKv* Column(Integer I) const { return Grid->GetColumns()->GetColumn(I); }
  // The form shown and painted with the cursor on record RecNo: nothing is left to repaint.
  HWND ShowSettledAt(Integer RecNo) {
    const HWND Wnd = Grid->GetHandle();
    ctltest::ShowSettled(Form.Form);
    Table->SetRecNo(RecNo);
    UpdateWindow(Wnd);
    EXPECT_FALSE(GetUpdateRect(Wnd, nullptr, FALSE));
    return Wnd;
  }
  TColumnFooterKv* Footer(Integer I) const { return Column(I)->GetFooter(); }
  // The footer of column I set up and its text read.
  String Text(Integer I, TFooterValueType Type, const String& FieldName = String(), const String& Format = String()) {
    // No aggregate over a field of another kind on the way (the sum list refuses to add texts).
    Footer(I)->SetValueType(fvtNon);
    Footer(I)->SetFieldName(FieldName);
    Footer(I)->SetDisplayFormat(Format);
    Footer(I)->SetValueType(Type);
    return Grid->GetFooterValue(0, Column(I));
  }
  // The rectangle of the footer row Row (0 the first) in column I.
  TRect FooterCell(Integer I, Integer Row = 0) const {
    return Grid->CellRect(Grid->GetIndicatorOffset() + I,
                          Grid->GetFullRowCount() - Grid->GetFullFooterRowCount() + Row);
  }
  const recordingcanvas::TRecording& Paint(recordingcanvas::TRecordingCanvas& Rec) {
    Grid->Perform(WM_PAINT, WPARAM(Rec.DC()), 0);
    return Rec.Finish();
  }
};

// The texts drawn inside R.
std::vector<String> TextsIn(const recordingcanvas::TRecording& Rec, const TRect& R) {
  std::vector<String> Out;
  for (const recordingcanvas::TRecordedText& T : Rec.Texts)
    if (!T.Text.empty() && T.Pos.Y >= R.Top && T.Pos.Y < R.Bottom && T.Pos.X >= R.Left - 1 && T.Pos.X < R.Right)
      Out.push_back(T.Text);
  return Out;
}

}  // namespace

TEST(DBGridKvFooters, ValueTextsByKindAndFieldType) {
  TFormatScope Scope(L"en-US");
  TFooterFixture F({{12000, 1000.0, 10.5, L"Elma"}, {345, 234.5, 2.25, L"Armut"}});
  struct TCase {
    const wchar_t* What;
    Integer Col;
    TFooterValueType Type;
    const wchar_t* FieldName;
    const wchar_t* Format;
    const wchar_t* Expected;
  } const Cases[] = {
      {L"integer sum in full", 0, fvtSum, L"", L"", L"12345"},
      {L"integer average", 0, fvtAvg, L"", L"", L"6172.5"},
      {L"minimum", 0, fvtMin, L"", L"", L"345"},
      {L"maximum", 0, fvtMax, L"", L"", L"12000"},
      {L"the footer's format", 0, fvtSum, L"", L"#,##0.00", L"12,345.00"},
      {L"float sum, general format", 1, fvtSum, L"", L"", L"1234.5"},
      {L"another field named", 3, fvtSum, L"QTY", L"", L"12345"},
      {L"count without a format", 3, fvtCount, L"", L"", L"2"},
      {L"count with a format", 3, fvtCount, L"", L"0.0", L"2.0"},
      {L"the current record's field", 0, fvtFieldValue, L"NAME", L"", L"Elma"},
      {L"field value with a format", 3, fvtFieldValue, L"PRICE", L"0.00", L"1000.00"},
      {L"static text", 3, fvtStaticText, L"", L"", L""},
      {L"nothing", 0, fvtNon, L"", L"", L""},
      {L"field value of a missing field", 0, fvtFieldValue, L"NOPE", L"", L""},
      {L"field value without a field name", 0, fvtFieldValue, L"", L"", L""},
  };
  for (const TCase& C : Cases) EXPECT_EQ(F.Text(C.Col, C.Type, C.FieldName, C.Format), C.Expected) << C.What;
  F.Footer(3)->SetValue(L"Toplam");
  EXPECT_EQ(F.Text(3, fvtStaticText), L"Toplam");
  // The field's own display format when the footer has none.
  static_cast<TFloatField*>(F.Table->FieldByName(L"PRICE"))->SetDisplayFormat(L"#,##0.00");
  EXPECT_EQ(F.Text(1, fvtSum), L"1,234.50");
  // A float field's precision bounds the digits of the general format.
  static_cast<TFloatField*>(F.Table->FieldByName(L"PRICE"))->SetDisplayFormat(L"");
  static_cast<TFloatField*>(F.Table->FieldByName(L"PRICE"))->SetPrecision(3);
  EXPECT_NE(F.Text(1, fvtSum).find(L"E"), String::npos);
}

TEST(DBGridKvFooters, NumbersFollowTheUsersLocale) {
  TFooterFixture F({{12000, 1000.0, 10.5, L"Elma"}, {345, 234.5, 2.25, L"Armut"}});
  struct TCase {
    const wchar_t* Locale;
    Integer Col;
    TFooterValueType Type;
    const wchar_t* Format;
    const wchar_t* Expected;
  } const Cases[] = {
      {L"tr-TR", 1, fvtSum, L"", L"1234,5"},
      {L"en-US", 1, fvtSum, L"", L"1234.5"},
      {L"tr-TR", 0, fvtSum, L"#,##0", L"12.345"},
      {L"tr-TR", 0, fvtAvg, L"", L"6172,5"},
      {L"tr-TR", 3, fvtCount, L"0.00", L"2,00"},
  };
  for (const TCase& C : Cases) {
    TFormatScope Scope(C.Locale);
    EXPECT_EQ(F.Text(C.Col, C.Type, L"", C.Format), C.Expected) << C.Locale << " " << C.Expected;
  }
}

TEST(DBGridKvFooters, CurrencyTotalsTakeTheApplicationsCurrencyDecimals) {
  TFormatScope Scope(L"en-US");
  TFooterFixture F({{1, 1.0, 10.5, L"a"}, {2, 2.0, 2.25, L"b"}});
  // The table's field definitions decide the flag; a currency field of another dataset has it.
  static_cast<TFloatField*>(F.Table->FieldByName(L"AMOUNT"))->SetCurrency(true);
  for (Byte Decimals : {Byte(0), Byte(2), Byte(3)}) {
    FormatSettings.CurrencyDecimals = Decimals;
    const String Text = F.Text(2, fvtSum);
    const Integer Dot = Integer(Text.find(L'.'));
    if (Decimals == 0) {
      EXPECT_EQ(Dot, Integer(String::npos)) << Text;
      EXPECT_NE(Text.find(L"13"), String::npos) << Text;
    } else {
      ASSERT_NE(Dot, Integer(String::npos)) << Text;
      String Fraction = Text.substr(size_t(Dot) + 1);
      while (!Fraction.empty() && (Fraction.back() < L'0' || Fraction.back() > L'9')) Fraction.pop_back();
      EXPECT_EQ(Fraction, Decimals == 2 ? L"75" : L"750") << Text;
    }
    EXPECT_NE(Text.find(FormatSettings.CurrencyString), String::npos) << Text;
  }
  // A float field marked as currency is shown the same way.
  static_cast<TFloatField*>(F.Table->FieldByName(L"PRICE"))->SetCurrency(true);
  FormatSettings.CurrencyDecimals = 2;
  EXPECT_EQ(F.Text(1, fvtSum), CurrToStrF(Currency(3), ffCurrency, 2));
}

TEST(DBGridKvFooters, EmptyDataShowsNoTotals) {
  TFormatScope Scope(L"en-US");
  TFooterFixture F;
  struct TCase {
    TFooterValueType Type;
    const wchar_t* Expected;
  } const Cases[] = {{fvtSum, L""}, {fvtMin, L""}, {fvtMax, L""}, {fvtCount, L"0"}, {fvtFieldValue, L""}};
  for (const TCase& C : Cases) EXPECT_EQ(F.Text(0, C.Type, C.Type == fvtFieldValue ? L"QTY" : L""), C.Expected);
}

TEST(DBGridKvFooters, CountOfThousandsWithAndWithoutFormat) {
  TFormatScope Scope(L"en-US");
  TFooterFixture F;
  F.Table->DisableControls();
  for (Integer I = 0; I < 1234; ++I) F.Table->AppendRecord({I, 1.0, 1.0, L"x"});
  F.Table->EnableControls();
  F.Grid->GetSumList()->RecalcAll();
  EXPECT_EQ(F.Text(3, fvtCount), L"1234");
  EXPECT_EQ(F.Text(3, fvtCount, L"", L"#,##0"), L"1,234");
}

TEST(DBGridKvFooters, MissingFieldsPaintNothingAndRaiseNothing) {
  TFooterFixture F({{12000, 1000.0, 10.5, L"Elma"}, {345, 234.5, 2.25, L"Armut"}});
  // The sum list as a grid starts: off (an active one refuses an item over a missing field).
  F.Grid->GetSumList()->SetActive(false);
  F.Footer(0)->SetValueType(fvtSum);
  F.Footer(0)->SetFieldName(L"NOPE");
  F.Footer(1)->SetValueType(fvtFieldValue);
  F.Footer(1)->SetFieldName(L"NOPE");
  F.Footer(2)->SetValueType(fvtStaticText);
  F.Footer(2)->SetValue(L"Toplam");
  recordingcanvas::TRecordingCanvas Rec;
  EXPECT_NO_THROW(F.Paint(Rec));
  const recordingcanvas::TRecording& R = Rec.Finish();
  EXPECT_TRUE(TextsIn(R, F.FooterCell(0)).empty());
  EXPECT_TRUE(TextsIn(R, F.FooterCell(1)).empty());
  EXPECT_EQ(TextsIn(R, F.FooterCell(2)), std::vector<String>{L"Toplam"});
  EXPECT_EQ(F.Grid->GetFooterValue(0, F.Column(0)), L"");
  EXPECT_EQ(F.Grid->GetFooterValue(0, F.Column(1)), L"");
}

TEST(DBGridKvFooters, PaintedRowShowsTheTotalsAndFiresItsEvents) {
  TFormatScope Scope(L"en-US");
  TFooterFixture F({{12000, 1000.0, 10.5, L"Elma"}, {345, 234.5, 2.25, L"Armut"}});
  F.Footer(0)->SetValueType(fvtSum);
  F.Footer(3)->SetValueType(fvtCount);
  std::vector<String> Log;
  F.Grid->SetOnGetFooterParams([&](TObject* Sender, Integer DataCol, Integer Row, TColumnKv* Column, TFont* Font,
                                   TColor& Background, TAlignment& Alignment, TGridDrawState, String& Text) {
    EXPECT_EQ(Sender, F.Grid);
    EXPECT_EQ(Column, F.Column(DataCol));
    EXPECT_NE(Font, nullptr);
    Log.push_back(L"params " + IntToStr(DataCol) + L" " + IntToStr(Row) + L" " + Text);
    if (DataCol == 3) Text = L"n=" + Text;
  });
  F.Grid->SetOnDrawFooterCell(
      [&](TObject*, Integer DataCol, Integer Row, TColumnKv* Column, const TRect& Rect, TGridDrawState State) {
        EXPECT_EQ(Column, F.Column(DataCol));
        const TRect Cell = F.FooterCell(DataCol);
        EXPECT_TRUE(Rect.Left >= Cell.Left && Rect.Top >= Cell.Top && Rect.Right <= Cell.Right &&
                    Rect.Bottom <= Cell.Bottom && Rect.Width() >= Cell.Width() - 1);
        Log.push_back(L"draw " + IntToStr(DataCol) + L" " + IntToStr(Row));
      });
  recordingcanvas::TRecordingCanvas Rec;
  const recordingcanvas::TRecording& R = F.Paint(Rec);
  EXPECT_EQ(TextsIn(R, F.FooterCell(0)), std::vector<String>{L"12345"});
  EXPECT_EQ(TextsIn(R, F.FooterCell(3)), std::vector<String>{L"n=2"});
  EXPECT_EQ(Log, (std::vector<String>{L"params 0 0 12345", L"draw 0 0", L"params 1 0 ", L"draw 1 0", L"params 2 0 ",
                                      L"draw 2 0", L"params 3 0 2", L"draw 3 0"}));
  // Without default drawing the handler paints alone.
  F.Grid->SetDefaultDrawing(false);
  Log.clear();
  recordingcanvas::TRecordingCanvas Bare;
  const recordingcanvas::TRecording& B = F.Paint(Bare);
  EXPECT_TRUE(TextsIn(B, F.FooterCell(0)).empty());
  EXPECT_EQ(Log.size(), 8u);
  // The classic drawing a handler may ask for writes the value and the parameters' changes.
  F.Grid->SetOnDrawFooterCell(
      [&](TObject*, Integer DataCol, Integer Row, TColumnKv* Column, const TRect& Rect, TGridDrawState State) {
        F.Grid->DefaultDrawFooterCell(Rect, DataCol, Row, Column, State);
      });
  recordingcanvas::TRecordingCanvas Classic;
  const recordingcanvas::TRecording& K = F.Paint(Classic);
  EXPECT_EQ(TextsIn(K, F.FooterCell(0)), std::vector<String>{L"12345"});
  EXPECT_EQ(TextsIn(K, F.FooterCell(3)), std::vector<String>{L"n=2"});
}

TEST(DBGridKvFooters, SumListChangeRepaintsOnlyTheFooterRows) {
  TFooterFixture F;
  F.Fill(60);
  F.Grid->SetFooterRowCount(2);
  F.Footer(0)->SetValueType(fvtSum);
  const HWND Wnd = F.ShowSettledAt(40);
  // The grid's answer to the sum list's notice, as the sum list sends it.
  TDBGridKvSumList* List = F.Grid->GetSumList();
  auto Notify = [&] { List->GetSumListChanged()(List); };
  Notify();
  RECT U{};
  ASSERT_TRUE(GetUpdateRect(Wnd, &U, FALSE));
  const TRect First = F.FooterCell(0, 0), Last = F.FooterCell(0, 1);
  EXPECT_EQ(U.top, First.Top);
  EXPECT_GE(U.bottom, Last.Bottom);
  EXPECT_LE(U.bottom, Last.Bottom + F.Grid->GetGridLineWidth());
  UpdateWindow(Wnd);
  // The scroll bars follow the sum list while the dataset's controls are on.
  TGridScrollBarKv* Bar = F.Grid->GetVertScrollBar();
  auto Pos = [&] {
    Integer Position = 0, Min = 0, Max = 0, Page = 0;
    Bar->GetScrollBarParams(Position, Min, Max, Page);
    return Position;
  };
  const Integer Right = Pos();
  auto Scramble = [&] {
    Integer Position = 0, Min = 0, Max = 0, Page = 0;
    Bar->GetScrollBarParams(Position, Min, Max, Page);
    Bar->SetScrollBarParams(Right > 5 ? 1 : Right + 5, Min, Max, Page);
  };
  Scramble();
  ASSERT_NE(Pos(), Right);
  Notify();
  EXPECT_EQ(Pos(), Right);
  Scramble();
  const Integer Wrong = Pos();
  F.Table->DisableControls();
  Notify();
  EXPECT_EQ(Pos(), Wrong);
  F.Table->EnableControls();
}

// A post that leaves its record in place repaints that row and the footers; anything that may
// show the change elsewhere (a record moved by the order, a neighbour hiding a repeated value)
// repaints the whole grid, and the rows shown are right either way.
TEST(DBGridKvFooters, APostInPlaceRepaintsItsRowAndTheFootersAlone) {
  struct TCase {
    const char* Name;
    std::function<void(TFooterFixture&)> Setup;
    bool Alone;
  };
  const std::vector<TCase> Cases = {
      {"in place", [](TFooterFixture&) {}, true},
      {"hidden duplicates", [](TFooterFixture& F) { F.Column(3)->SetHideDuplicates(true); }, false},
      {"moved by the order", [](TFooterFixture& F) { F.Table->SetSortOrder(L"QTY"); }, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TFooterFixture F;
    F.Fill(60);
    F.Footer(0)->SetValueType(fvtSum);
    C.Setup(F);
    const HWND Wnd = F.Grid->GetHandle();
    ctltest::ShowSettled(F.Form.Form);
    F.Table->SetRecNo(3);
    UpdateWindow(Wnd);
    ASSERT_FALSE(GetUpdateRect(Wnd, nullptr, FALSE));
    const Integer Row = F.Grid->GetRow();
    const TRect Current = F.Grid->CellRect(F.Grid->GetIndicatorOffset(), Row);
    const TRect Other = F.Grid->CellRect(F.Grid->GetIndicatorOffset(), Row + 5);
    F.Table->Edit();
    F.Table->FieldByName(L"QTY")->SetAsInteger(100);
    F.Table->Post();
    HRGN Rgn = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(GetUpdateRgn(Wnd, Rgn, FALSE), ERROR);
    auto Repaints = [Rgn](const TRect& R) {
      RECT W{R.Left, R.Top, R.Right, R.Bottom};
      return RectInRegion(Rgn, &W) != FALSE;
    };
    EXPECT_TRUE(Repaints(Current));
    EXPECT_TRUE(Repaints(F.FooterCell(0)));
    EXPECT_EQ(Repaints(Other), !C.Alone);
    DeleteObject(Rgn);
    UpdateWindow(Wnd);
    // What is shown: the new total, and the record where the table now has it.
    EXPECT_EQ(F.Grid->GetFooterValue(0, F.Column(0)), L"1927");
    recordingcanvas::TRecordingCanvas Rec;
    const recordingcanvas::TRecording& R = F.Paint(Rec);
    const Integer Shown = F.Grid->GetRow();
    EXPECT_EQ(Shown - F.Grid->GetTopDataOffset(), F.Table->GetRecNo() - 1);
    EXPECT_EQ(TextsIn(R, F.Grid->CellRect(F.Grid->GetIndicatorOffset(), Shown)), std::vector<String>{L"100"});
  }
}

// An edit with no post repaints the indicator, whose glyph follows the edit state; its post then
// repaints the row and the footers showing the new total, whatever the edit already asked for.
TEST(DBGridKvFooters, AnEditAloneRepaintsTheIndicatorAndItsPostTheRowAndFooters) {
  TFooterFixture F;
  F.Fill(60);
  F.Footer(0)->SetValueType(fvtSum);
  const HWND Wnd = F.ShowSettledAt(3);
  const Integer Row = F.Grid->GetRow();
  const TRect Indicator = F.Grid->CellRect(0, Row), Cell = F.Grid->CellRect(F.Grid->GetIndicatorOffset(), Row);
  auto Asked = [Wnd](const TRect& R) {
    HRGN Rgn = CreateRectRgn(0, 0, 0, 0);
    GetUpdateRgn(Wnd, Rgn, FALSE);
    RECT W{R.Left, R.Top, R.Right, R.Bottom};
    const bool In = RectInRegion(Rgn, &W) != FALSE;
    DeleteObject(Rgn);
    return In;
  };
  F.Table->Edit();
  EXPECT_TRUE(Asked(Indicator));
  UpdateWindow(Wnd);
  ASSERT_FALSE(GetUpdateRect(Wnd, nullptr, FALSE));
  F.Table->FieldByName(L"QTY")->SetAsInteger(100);
  F.Table->Post();
  EXPECT_TRUE(Asked(Indicator));
  EXPECT_TRUE(Asked(Cell));
  EXPECT_TRUE(Asked(F.FooterCell(0)));
  UpdateWindow(Wnd);
  recordingcanvas::TRecordingCanvas Rec;
  const recordingcanvas::TRecording& R = F.Paint(Rec);
  EXPECT_EQ(TextsIn(R, F.FooterCell(0)), std::vector<String>{L"1927"});
  EXPECT_EQ(TextsIn(R, Cell), std::vector<String>{L"100"});
}

// A buffered paint after such a post draws the cells of its row and nothing of the rows between
// it and the footers, though the area to repaint spans them.
TEST(DBGridKvFooters, ABufferedPaintAfterAPostInPlaceDrawsOnlyTheRowsCells) {
  TFooterFixture F;
  F.Fill(60);
  F.Footer(0)->SetValueType(fvtSum);
  F.Grid->SetDoubleBuffered(true);
  const HWND Wnd = F.ShowSettledAt(3);
  std::vector<Integer> Tops;
  F.Grid->SetOnDrawColumnCell(
      [&](TObject*, const TRect& Rect, Integer, TColumnKv*, TGridDrawState) { Tops.push_back(Rect.Top); });
  const TRect Current = F.Grid->CellRect(F.Grid->GetIndicatorOffset(), F.Grid->GetRow());
  F.Table->Edit();
  F.Table->FieldByName(L"QTY")->SetAsInteger(100);
  F.Table->Post();
  RECT Box{};
  ASSERT_TRUE(GetUpdateRect(Wnd, &Box, FALSE));
  ASSERT_LT(Box.top, Current.Bottom + 1);
  ASSERT_GT(Box.bottom, F.FooterCell(0).Top);
  UpdateWindow(Wnd);
  EXPECT_EQ(Tops, std::vector<Integer>(4, Current.Top));
  EXPECT_EQ(F.Grid->GetFooterValue(0, F.Column(0)), L"1927");
  // A paint of the whole grid still draws every row shown.
  Tops.clear();
  InvalidateRect(Wnd, nullptr, FALSE);
  UpdateWindow(Wnd);
  EXPECT_GT(Tops.size(), size_t(4 * 5));
}

namespace {

// Keeps what each paint left in the grid's buffer, the whole client.
class TCapturingGridKv : public TTestDBGridKv {
 public:
  using TTestDBGridKv::TTestDBGridKv;
  std::vector<uint32_t> Pixels;

 protected:
  void Paint() override {
    TTestDBGridKv::Paint();
    const Integer W = GetClientWidth(), H = GetClientHeight();
    BITMAPINFO Info{};
    Info.bmiHeader.biSize = sizeof(Info.bmiHeader);
    Info.bmiHeader.biWidth = W;
    Info.bmiHeader.biHeight = -H;
    Info.bmiHeader.biPlanes = 1;
    Info.bmiHeader.biBitCount = 32;
    void* Bits = nullptr;
    HDC DC = CreateCompatibleDC(nullptr);
    HBITMAP Bitmap = CreateDIBSection(DC, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
    HGDIOBJ Old = SelectObject(DC, Bitmap);
    BitBlt(DC, 0, 0, W, H, GetCanvas()->GetHandle(), 0, 0, SRCCOPY);
    GdiFlush();
    Pixels.assign(static_cast<uint32_t*>(Bits), static_cast<uint32_t*>(Bits) + size_t(W) * size_t(H));
    SelectObject(DC, Old);
    DeleteObject(Bitmap);
    DeleteDC(DC);
  }
};

}  // namespace

// Paints larger than the thread's kept bitmap go through the grid's own, kept between paints and
// freed on a resize: a whole paint after a resize, a post's row and footers over what the bitmap
// held before, and a whole paint again show what a grid painting for the first time shows.
TEST(DBGridKvFooters, BufferedPaintsThroughTheGridsKeptBitmapShowWhatAFirstPaintShows) {
  struct TRun {
    std::vector<uint32_t> PostPaint, Whole;
    std::vector<RECT> PostRects;
    Integer Width = 0;
  };
  auto Run = [](bool Reused) {
    TRun Out;
    TFooterFixture F({}, [](TComponent* Owner) { return new TCapturingGridKv(Owner); });
    auto* G = static_cast<TCapturingGridKv*>(F.Grid);
    F.Form->SetBounds(10, 10, 900, 620);
    G->SetBounds(0, 0, Reused ? 860 : 800, 560);
    F.Fill(60);
    F.Footer(0)->SetValueType(fvtSum);
    for (Integer I = 0; I < 4; ++I) F.Column(I)->SetWidth(180);
    G->SetDoubleBuffered(true);
    const HWND Wnd = G->GetHandle();
    ctltest::ShowSettled(F.Form.Form);
    F.Table->SetRecNo(3);
    InvalidateRect(Wnd, nullptr, FALSE);
    UpdateWindow(Wnd);
    if (Reused) {
      // Made at the larger size, then freed by the resize and made again.
      G->SetBounds(0, 0, 800, 560);
      InvalidateRect(Wnd, nullptr, FALSE);
      UpdateWindow(Wnd);
    }
    F.Table->Edit();
    F.Table->FieldByName(L"QTY")->SetAsInteger(100);
    F.Table->Post();
    HRGN Rgn = CreateRectRgn(0, 0, 0, 0);
    if (GetUpdateRgn(Wnd, Rgn, FALSE) > NULLREGION) {
      std::vector<char> Data(GetRegionData(Rgn, 0, nullptr));
      auto* D = reinterpret_cast<RGNDATA*>(Data.data());
      if (!Data.empty() && GetRegionData(Rgn, DWORD(Data.size()), D)) {
        const RECT* R = reinterpret_cast<const RECT*>(D->Buffer);
        Out.PostRects.assign(R, R + D->rdh.nCount);
      }
    }
    DeleteObject(Rgn);
    UpdateWindow(Wnd);
    Out.PostPaint = G->Pixels;
    InvalidateRect(Wnd, nullptr, FALSE);
    UpdateWindow(Wnd);
    Out.Whole = G->Pixels;
    Out.Width = G->GetClientWidth();
    return Out;
  };
  const TRun Fresh = Run(false), Reused = Run(true);
  ASSERT_EQ(Reused.Width, Fresh.Width);
  ASSERT_FALSE(Fresh.Whole.empty());
  ASSERT_EQ(Reused.Whole.size(), Fresh.Whole.size());
  EXPECT_TRUE(Reused.Whole == Fresh.Whole);
  // The post's paint: the area asked to repaint, its row and footers, as the whole paint shows it.
  // Its box is larger than what the thread keeps.
  ASSERT_FALSE(Reused.PostRects.empty());
  RECT Box = Reused.PostRects[0];
  for (const RECT& R : Reused.PostRects) UnionRect(&Box, &Box, &R);
  ASSERT_GT(Int64(Box.right - Box.left) * (Box.bottom - Box.top), Int64(512 * 512));
  ASSERT_EQ(Reused.PostPaint.size(), Fresh.Whole.size());
  size_t Compared = 0, Differ = 0;
  for (const RECT& R : Reused.PostRects)
    for (LONG Y = R.top; Y < R.bottom; ++Y)
      for (LONG X = R.left; X < R.right; ++X) {
        const size_t I = size_t(Y) * size_t(Fresh.Width) + size_t(X);
        ++Compared;
        if (Reused.PostPaint[I] != Fresh.Whole[I]) ++Differ;
      }
  EXPECT_GT(Compared, size_t(500 * 20));
  EXPECT_EQ(Differ, size_t(0));
}

// Appending, inserting or deleting asks for the whole grid several times per notice: it is asked
// once, made at the end of each notice, and painted when the paint comes, not meanwhile.
TEST(DBGridKvFooters, ARecordAddedOrDeletedLeavesTheWholeGridAndItsBarsToRepaint) {
  struct TCase {
    const char* Name;
    std::function<void(TMemTableKv*)> Change;
    Integer Count;
  };
  const std::vector<TCase> Cases = {
      {"append",
       [](TMemTableKv* T) {
         T->Append();
         T->FieldByName(L"QTY")->SetAsInteger(500);
         T->Post();
       },
       61},
      {"insert",
       [](TMemTableKv* T) {
         T->SetRecNo(10);
         T->Insert();
         T->FieldByName(L"QTY")->SetAsInteger(500);
         T->Post();
       },
       61},
      {"delete", [](TMemTableKv* T) { T->Delete(); }, 59},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TFooterFixture F;
    F.Fill(60, 5);
    F.Footer(0)->SetValueType(fvtSum);
    const HWND Wnd = F.Grid->GetHandle();
    ctltest::ShowSettled(F.Form.Form);
    RedrawWindow(Wnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    ASSERT_FALSE(GetUpdateRect(Wnd, nullptr, FALSE));
    C.Change(F.Table);
    EXPECT_FALSE(F.Grid->PaintLocked());
    RECT U{};
    ASSERT_TRUE(GetUpdateRect(Wnd, &U, FALSE));
    EXPECT_EQ(TRect(U.left, U.top, U.right, U.bottom), F.Grid->GetClientRect());
    ExpectShownChildrenToRepaint(F.Grid);
    UpdateWindow(Wnd);
    EXPECT_EQ(F.Table->GetRecordCount(), C.Count);
    recordingcanvas::TRecordingCanvas Rec;
    const recordingcanvas::TRecording& R = F.Paint(Rec);
    const Integer Shown = F.Grid->GetRow();
    EXPECT_EQ(Shown - F.Grid->GetTopDataOffset(), F.Table->GetRecNo() - 1);
    EXPECT_EQ(TextsIn(R, F.Grid->CellRect(F.Grid->GetIndicatorOffset(), Shown)),
              std::vector<String>{F.Table->FieldByName(L"QTY")->GetDisplayText()});
  }
}

TEST(DBGridKvFooters, RecalcEventsSurroundAFullRecalculation) {
  TFormatScope Scope(L"en-US");
  TFooterFixture F({{1, 1.0, 1.0, L"a"}, {2, 2.0, 2.0, L"b"}});
  F.Footer(0)->SetValueType(fvtSum);
  EXPECT_EQ(F.Grid->GetFooterValue(0, F.Column(0)), L"3");
  // Posts leave the values alone until the program recalculates.
  F.Grid->GetSumList()->SetExternalRecalc(true);
  F.Table->Edit();
  F.Table->FieldByName(L"QTY")->SetAsInteger(10);
  F.Table->Post();
  std::vector<String> Log;
  F.Grid->SetOnSumListRecalcAll([&](TObject* Sender) {
    EXPECT_EQ(Sender, F.Grid->GetSumList());
    Log.push_back(L"before");
  });
  F.Grid->SetOnSumListAfterRecalcAll([&](TObject* Sender) {
    EXPECT_EQ(Sender, F.Grid->GetSumList());
    Log.push_back(L"after " + F.Grid->GetFooterValue(0, F.Column(0)));
  });
  F.Grid->GetSumList()->RecalcAll();
  EXPECT_EQ(Log, (std::vector<String>{L"before", L"after 12"}));
}

TEST(DBGridKvFooters, GroupTotalsComeBeforeTheColumnFooters) {
  dbgridgrouptest::TGroupFixture F({{L"a"}, {L"b"}, {L"a"}});
  F.Grid->SetFooterRowCount(1);
  F.Column(L"KEY")->GetFooter()->SetValueType(fvtStaticText);
  F.Column(L"KEY")->GetFooter()->SetValue(L"Toplam");
  F.Groups()->GetFooters()->Add()->SetVisible(true);
  F.Groups()->GetFooters()->Add();
  F.Groups()->GetFooters()->Add()->SetVisible(true);
  // One column item per grid column.
  for (Integer I = 0; I < F.Groups()->GetFooters()->GetCount(); ++I) {
    TGridDataGroupFooterColumnItemsKv* Items = F.Groups()->GetFooters()->GetFooter(I)->GetColumnItems();
    while (Items->GetCount() < F.Grid->GetColumns()->GetCount()) Items->Add();
  }
  F.AddLevel(L"KEY");
  F.Groups()->SetActive(true);
  ASSERT_TRUE(F.Groups()->IsGroupingWorks());
  EXPECT_EQ(F.Grid->GetFullFooterRowCount(), 3);
  EXPECT_EQ(F.Grid->GetContraRowCount(), 3);
  // Each group total row reaches the parameters event with its own footer node.
  std::vector<TGridDataGroupFooterKv*> Seen;
  F.Grid->SetOnDataGroupGetFooterParams(
      [&](TCustomDBGridKv*, TGroupDataTreeNodeKv* Node, TGridDataGroupFooterColumnItemKv*, TGroupFooterParamsKv* P) {
        ASSERT_NE(Node, nullptr);
        Seen.push_back(Node->GetDataGroupFooter());
        P->Text = L"G" + IntToStr(Node->GetDataGroupFooter()->GetIndex());
      });
  Integer Col = F.Column(L"KEY")->GetIndex();
  bool Drawn = false;
  F.Grid->SetOnDrawFooterCell([&](TObject*, Integer, Integer Row, TColumnKv*, const TRect&, TGridDrawState) {
    EXPECT_EQ(Row, 0);
    Drawn = true;
  });
  recordingcanvas::TRecordingCanvas Rec;
  F.Grid->Perform(WM_PAINT, WPARAM(Rec.DC()), 0);
  const recordingcanvas::TRecording& R = Rec.Finish();
  const Integer First = F.Grid->GetFullRowCount() - 3;
  auto Cell = [&](Integer Row) { return F.Grid->CellRect(F.Grid->GetIndicatorOffset() + Col, First + Row); };
  EXPECT_EQ(TextsIn(R, Cell(0)), std::vector<String>{L"G0"});
  EXPECT_EQ(TextsIn(R, Cell(1)), std::vector<String>{L"G2"});
  EXPECT_EQ(TextsIn(R, Cell(2)), std::vector<String>{L"Toplam"});
  EXPECT_TRUE(Drawn);
  ASSERT_FALSE(Seen.empty());
  for (TGridDataGroupFooterKv* Footer : Seen) EXPECT_TRUE(Footer->GetVisible());
}

// ---- Footers over the records a filter shows -----------------------------------------------------------

namespace {

// Ten records: QTY 0, 11, ..., 99; PRICE the record's number; AMOUNT 1 to 10; NAME Ankara,
// İzmir, Bursa in turn. Footers: the count, PRICE's maximum, AMOUNT's total; grouped by NAME
// with a footer of each group counting QTY and totalling AMOUNT.
struct TFilteredFooters : TFooterFixture {
  TFilteredFooters() {
    const wchar_t* Names[] = {L"Ankara", L"İzmir", L"Bursa"};
    Table->DisableControls();
    for (Integer I = 0; I < 10; ++I) Table->AppendRecord({I * 11, Double(I), Currency(I + 1), Names[I % 3]});
    Table->First();
    Table->EnableControls();
    Footer(0)->SetValueType(fvtCount);
    Footer(1)->SetValueType(fvtMax);
    Footer(2)->SetValueType(fvtSum);
    TDBGridKvDataGroupsKv* Groups = Grid->GetDataGrouping();
    auto* Level = static_cast<TDBGridKvDataGroupLevelKv*>(Groups->GetGroupLevels()->Add());
    Level->SetColumn(Column(3));
    TGridDataGroupFooterKv* GroupFooter = Groups->GetFooters()->Add();
    GroupFooter->SetVisible(true);
    GroupFooter->GetColumnItems()->GetItem(0)->SetValueType(gfvCountKv);
    GroupFooter->GetColumnItems()->GetItem(2)->SetValueType(gfvSumKv);
    Groups->SetActive(true);
  }
  // The footers' values, then the grid total's and each group's, as numbers ("-" for Null).
  std::vector<String> Shown() {
    auto Number = [](const Variant& V) {
      return VarIsNull(V) || VarIsEmpty(V) ? String(L"-") : FloatToStr(V.AsDouble());
    };
    std::vector<String> R;
    for (Integer I = 0; I < 3; ++I) R.push_back(Number(Footer(I)->GetSumValue()));
    TGridGroupDataTreeKv* Tree = Grid->GetDataGrouping()->GetGroupDataTree();
    auto Totals = [&](TGroupDataTreeNodeKv* Node, const String& Name) {
      TGroupDataTreeNodeKv* F = Node->GetFooterItemCount() > 0 ? Node->GetFooterItem(0) : nullptr;
      R.push_back(Name + L" " + (F ? Number(F->GetFooterValues(0)) + L" " + Number(F->GetFooterValues(2)) : L"none"));
    };
    Totals(Tree->GetRoot(), L"all");
    std::vector<std::pair<String, TGroupDataTreeNodeKv*>> Groups;
    for (Integer I = 0; I < Tree->GetRoot()->GetCount(); ++I)
      Groups.emplace_back(VarToStr(Tree->GetRoot()->GetDataItem(I)->GetKeyValue()), Tree->GetRoot()->GetDataItem(I));
    std::sort(Groups.begin(), Groups.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
    for (auto& [Name, Node] : Groups) Totals(Node, Name);
    return R;
  }
  // The same, worked out from the records the table shows.
  std::vector<String> Walked() {
    Integer Count = 0;
    Double MaxPrice = 0, Sum = 0;
    std::map<String, std::pair<Integer, Double>> ByName;
    const TBookmark Saved = Table->GetBookmark();
    Table->DisableControls();
    for (Table->First(); !Table->Eof(); Table->Next()) {
      const Double Price = Table->FieldByName(L"PRICE")->GetAsFloat();
      const Double Amount = Table->FieldByName(L"AMOUNT")->GetAsFloat();
      MaxPrice = Count == 0 ? Price : std::max(MaxPrice, Price);
      Sum += Amount;
      ++Count;
      auto& G = ByName[Table->FieldByName(L"NAME")->GetAsString()];
      ++G.first;
      G.second += Amount;
    }
    if (Table->BookmarkValid(Saved)) Table->GotoBookmark(Saved);
    Table->EnableControls();
    const String Total = Count ? FloatToStr(Sum) : String(L"-");
    std::vector<String> R = {IntToStr(Count), Count ? FloatToStr(MaxPrice) : String(L"-"), Total,
                             L"all " + IntToStr(Count) + L" " + Total};
    for (auto& [Name, G] : ByName) R.push_back(Name + L" " + IntToStr(G.first) + L" " + FloatToStr(G.second));
    return R;
  }
  void Edit(Integer Qty, const wchar_t* Field, const Variant& Value) {
    ASSERT_TRUE(Table->Locate(L"QTY", Qty, {}));
    Table->Edit();
    Table->FieldByName(Field)->SetValue(Value);
    Table->Post();
  }
};

}  // namespace

// Whatever road hides records, the footers and the group footers total the records the grid
// shows, after every kind of change.
TEST(DBGridKvFooters, FootersTotalTheShownRecordsUnderEveryRoadThatFilters) {
  struct TRoad {
    const char* Name;
    std::function<void(TFilteredFooters&)> Apply;  // hides the records of İzmir
  };
  const TRoad Roads[] = {
      {"the table's filter",
       [](TFilteredFooters& F) {
         F.Table->SetFilter(L"NAME <> 'İzmir'");
         F.Table->SetFiltered(true);
       }},
      {"the filter row",
       [](TFilteredFooters& F) {
         F.Grid->GetSTFilter()->SetVisible(true);
         F.Column(3)->GetSTFilter()->SetExpressionStr(L"<> 'İzmir'");
         F.Grid->ApplyFilter();
       }},
      {"a column's drop-down filter",
       [](TFilteredFooters& F) {
         // The values the drop-down lists for NAME, all but İzmir ticked.
         TSTColumnFilterKv* Filter = F.Column(3)->GetSTFilter();
         TStringList Items;
         F.Grid->FillSTFilterListValues(Filter, &Items);
         std::vector<bool> Ticks;
         for (Integer I = 0; I < Items.GetCount(); ++I)
           Ticks.push_back(Items.GetObjects(I) == nullptr && Items.GetStrings(I) != L"İzmir");
         Filter->SetExpressionFromListItems(&Items, Ticks);
         F.Grid->ApplyFilter();
       }},
      // No other text of the grid holds an "a".
      {"the search panel's filter", [](TFilteredFooters& F) { F.Grid->SetSearchFilter(L"a"); }},
  };
  for (const TRoad& Road : Roads) {
    SCOPED_TRACE(Road.Name);
    TFilteredFooters F;
    Road.Apply(F);
    ASSERT_EQ(F.Table->GetRecordCount(), 7);
    EXPECT_EQ(F.Shown(), F.Walked());
    struct TStep {
      const char* Name;
      std::function<void()> Do;
    };
    const TStep Steps[] = {
        {"an AppendRecord the filter hides", [&] { F.Table->AppendRecord({12, 20.0, Currency(100), L"İzmir"}); }},
        {"an AppendRecord it shows", [&] { F.Table->AppendRecord({13, 21.0, Currency(200), L"Bursa"}); }},
        {"an Append it hides",
         [&] {
           F.Table->Append();
           F.Table->FieldByName(L"QTY")->SetValue(14);
           F.Table->FieldByName(L"PRICE")->SetValue(30.0);
           F.Table->FieldByName(L"AMOUNT")->SetValue(Currency(400));
           F.Table->FieldByName(L"NAME")->SetValue(String(L"İzmir"));
           F.Table->Post();
         }},
        {"an insert it hides",
         [&] {
           F.Table->Insert();
           F.Table->FieldByName(L"QTY")->SetValue(15);
           F.Table->FieldByName(L"AMOUNT")->SetValue(Currency(800));
           F.Table->FieldByName(L"NAME")->SetValue(String(L"İzmir"));
           F.Table->Post();
         }},
        {"an edit that keeps a record shown", [&] { F.Edit(66, L"AMOUNT", Currency(1000)); }},
        {"an edit that takes a record out", [&] { F.Edit(33, L"NAME", String(L"İzmir")); }},
        {"an edit that takes the record of the highest price out", [&] { F.Edit(13, L"NAME", String(L"İzmir")); }},
        {"a delete",
         [&] {
           ASSERT_TRUE(F.Table->Locate(L"QTY", 88, {}));
           F.Table->Delete();
         }},
    };
    for (const TStep& Step : Steps) {
      SCOPED_TRACE(Step.Name);
      Step.Do();
      EXPECT_EQ(F.Shown(), F.Walked());
    }
  }
}

// Under cached updates a record's OldValue is its value from before they began: the footers take
// a second post of one record from the value it replaces.
TEST(DBGridKvFooters, ARecordPostedTwiceUnderCachedUpdatesIsTotalledOnce) {
  TFooterFixture F({{10, 1.0, 1.0, L"a"}, {20, 2.0, 2.0, L"b"}, {30, 3.0, 3.0, L"c"}});
  F.Table->SetCachedUpdates(true);
  F.Footer(0)->SetValueType(fvtSum);
  F.Footer(1)->SetValueType(fvtMax);
  F.Footer(3)->SetValueType(fvtMin);
  const std::pair<Integer, const wchar_t*> Posts[] = {{15, L"x"}, {17, L"y"}, {40, L"Z"}};
  for (const auto& [Qty, Name] : Posts) {
    ASSERT_TRUE(F.Table->Locate(L"PRICE", 2.0, {}));
    F.Table->Edit();
    F.Table->FieldByName(L"QTY")->SetAsInteger(Qty);
    F.Table->FieldByName(L"NAME")->SetAsString(Name);
    F.Table->Post();
    SCOPED_TRACE(Qty);
    EXPECT_EQ(F.Grid->GetFooterValue(0, F.Column(0)), IntToStr(40 + Qty));
    EXPECT_EQ(F.Grid->GetFooterValue(0, F.Column(3)), L"a");
  }
  F.Table->CancelUpdates();
  EXPECT_EQ(F.Grid->GetFooterValue(0, F.Column(0)), L"60");
}

// ---- The minimum and maximum of texts -----------------------------------------------------------------

namespace {

// Texts of the i family, whose order is the Turkish alphabet's under a Turkish user (ıb, Iuğ, ia,
// io, İnci) and not under an English one; a Null and Turkish letters between.
const std::vector<Variant> MinMaxTexts = {L"io", L"Iuğ", Null, L"ıb", L"ia", L"İnci", L"ığdır", L"Işık"};

// The first and the last text the table shows sorted by its text field.
std::pair<String, String> SortedEnds(const std::vector<Variant>& Texts) {
  TMemTableKv T(nullptr);
  T.GetFieldDefs()->Add(L"S", ftWideString, 20);
  T.CreateDataSet();
  for (const Variant& V : Texts) T.AppendRecord({V});
  T.SetSortOrder(L"S");
  std::vector<String> Shown;
  for (T.First(); !T.Eof(); T.Next())
    if (!T.FieldByName(L"S")->IsNull()) Shown.push_back(T.FieldByName(L"S")->GetAsString());
  return Shown.empty() ? std::pair<String, String>() : std::pair(Shown.front(), Shown.back());
}

}  // namespace

// A text column's MIN and MAX footers show the text the column's sort puts first and last, over
// the table (its aggregates, then each change), and over another dataset (a walk).
TEST(DBGridKvFooters, TextMinimumAndMaximumAreTheFirstAndLastOfTheColumnsOrder) {
  std::vector<Variant> Texts = MinMaxTexts;
  TFooterFixture F;
  for (const Variant& V : Texts) F.Table->AppendRecord({1, 1.0, 1.0, V});
  auto Expect = [&](const char* What) {
    SCOPED_TRACE(What);
    const auto [Min, Max] = SortedEnds(Texts);
    EXPECT_EQ(F.Grid->GetFooterValue(0, F.Column(3)), Min);
    EXPECT_EQ(F.Grid->GetFooterValue(0, F.Column(2)), Max);
  };
  // The record holding the text, changed to another text or deleted (Null).
  auto Change = [&](const String& From, const Variant& To) {
    ASSERT_TRUE(F.Table->Locate(L"NAME", From, {}));
    if (VarIsNull(To)) {
      F.Table->Delete();
    } else {
      F.Table->Edit();
      F.Table->FieldByName(L"NAME")->SetValue(To);
      F.Table->Post();
    }
    auto It = std::find(Texts.begin(), Texts.end(), Variant(From));
    if (VarIsNull(To))
      Texts.erase(It);
    else
      *It = To;
  };
  F.Footer(3)->SetValueType(fvtMin);
  F.Footer(2)->SetFieldName(L"NAME");
  F.Footer(2)->SetValueType(fvtMax);
  Expect("over the table");
  F.Table->AppendRecord({1, 1.0, 1.0, L"ıa"});
  Texts.push_back(L"ıa");
  Expect("a text appended");
  Change(SortedEnds(Texts).second, String(L"ıc"));
  Expect("the last text edited");
  Change(SortedEnds(Texts).first, Null);
  Expect("the first text deleted");
  F.Grid->GetSumList()->SetFullRecalcOnly(true);
  F.Table->AppendRecord({1, 1.0, 1.0, L"İz"});
  Texts.push_back(L"İz");
  Expect("walked again");

  // Over another dataset: the producer walks it.
  TDBGridKvFixture A;
  A.DS->DisableControls();
  while (!A.DS->IsEmpty()) A.DS->Delete();
  for (const Variant& V : MinMaxTexts) A.DS->AppendRecord({1, V, 1.0, Null});
  A.DS->EnableControls();
  A.Grid->SetFooterRowCount(1);
  A.Grid->GetSumList()->SetActive(true);
  A.Column(1)->GetFooter()->SetValueType(fvtMin);
  A.Column(0)->GetFooter()->SetFieldName(L"NAME");
  A.Column(0)->GetFooter()->SetValueType(fvtMax);
  const auto [Min, Max] = SortedEnds(MinMaxTexts);
  EXPECT_EQ(A.Grid->GetFooterValue(0, A.Column(1)), Min);
  EXPECT_EQ(A.Grid->GetFooterValue(0, A.Column(0)), Max);
}
