// Text search, shortening, line breaking and the canvas transform and clip helpers.

#include <gtest/gtest.h>

#include "framework/Graphics.h"
#include "framework/SysUtils.h"
#include "framework/WinApi.h"
#include "kvlib/foundation/ToolCtrlsKv.h"

namespace {

// Checks the text helpers by the values they return and the drawing helpers by the pixels they
// leave on in-memory bitmaps. FindTextPos counts positions from 1 and gives 0 for no hit, while
// FindTextPositions fills a vector with offsets counted from 0. The Paper tests share one canvas
// and take their expected widths and heights from it, so they hold for whatever font is in use.
// The painting tests run a helper on a white bitmap and read back where something other than white
// appeared. FindTextPosProcKv and the scratch bitmap outlive a call, so the test that swaps the
// routine must put the old one back.
TEST(FindTextPos, WholeWordsAndCase) {
  struct {
    const wchar_t *Sub, *Text;
    bool IgnoreCase, WholeWord;
    // Expected counts from the beginning of Text, not from Start: "AN" in "an and" with Start 2
    // passes over the hit at 1 and gives 4.
    Integer Start, Expected;
  } const Cases[] = {
      {L"an", L"an and", true, true, 1, 1},
      {L"an", L"and", true, true, 1, 0},
      {L"and", L"an and", false, true, 1, 4},
      {L"AN", L"an and", false, false, 1, 0},
      {L"AN", L"an and", true, false, 2, 4},
      {L"an", L"x\u00A0an", false, true, 1, 3},   // a no-break space ends a word
      {L"an", L"\u201Ean\u201C", false, true, 1, 2},
      {L"a-a", L"ba-a-a", false, true, 1, 4},     // a word beginning inside a rejected hit
      {L"da", L"dağ", true, true, 1, 0},          // a Turkish letter belongs to the word
      {L"DA", L"DAĞ DA", false, true, 1, 5},
      {L"güzel", L"ÇOK GÜZEL", true, true, 1, 5},
      {L"güz", L"ÇOK GÜZEL", true, true, 1, 0},
      {L"", L"abc", false, false, 1, 0},
      {L"abc", L"ab", false, true, 1, 0},
      // Without case a run the user's comparison takes for the text: a soft hyphen passed over,
      // ß as ss (a whole word ending after it), never half of ß.
      {L"coop", L"Co\u00ADop Market", true, false, 1, 1},
      {L"coop", L"Co\u00ADop Market", true, true, 1, 1},
      {L"coop", L"Co\u00ADop Market", false, false, 1, 0},
      {L"strasse", L"Hauptstra\u00DFe 5", true, false, 1, 6},
      {L"STRASSE", L"Stra\u00DFe 5", true, true, 1, 1},
      {L"strasse", L"Hauptstra\u00DFe 5", true, true, 1, 0},
      {L"stras", L"Stra\u00DFe", true, false, 1, 0},
      {L"sse", L"Stra\u00DFe Strasse", true, false, 2, 5},
  };
  // EXPECT lets the remaining rows run after a failure, so the streamed texts are what tells which
  // row failed.
  for (const auto& C : Cases)
    EXPECT_EQ(FindTextPos(C.Sub, C.Text, C.IgnoreCase, C.WholeWord, C.Start), C.Expected) << C.Sub << " in " << C.Text;
  // Positions count from 1 here as well: ğ is the third character of "dağ", and 0 stands for a
  // character that is not there.
  EXPECT_EQ(CharPosInStr(L'ğ', L"dağ"), 3);
  EXPECT_EQ(CharPosInStr(L'x', L"dağ"), 0);
}

TEST(FindTextPositions, AllHitsOrTheFirstAtTheStart) {
  // Filled beforehand so that the empty check below proves a failed search clears what an earlier
  // one left behind.
  std::vector<Integer> P{9, 9};
  // The three flags are ignore case, whole word and only at the start. "bc" first occurs at offset
  // 1, so with the last flag set it is no hit at all.
  EXPECT_FALSE(FindTextPositions(L"abcabc", L"bc", P, false, false, true));
  EXPECT_TRUE(P.empty());
  EXPECT_TRUE(FindTextPositions(L"abcabc", L"ab", P, false, false, true));
  EXPECT_EQ(P, (std::vector<Integer>{0}));
  EXPECT_TRUE(FindTextPositions(L"abcabc", L"BC", P, true, false, false));
  EXPECT_EQ(P, (std::vector<Integer>{1, 4}));
  // Hits may overlap: after the one at 0 the search goes on from offset 1, not from 2 where that
  // hit ends, and so finds the second "aa".
  EXPECT_TRUE(FindTextPositions(L"aaa", L"aa", P, false, false, false));
  EXPECT_EQ(P, (std::vector<Integer>{0, 1}));
  EXPECT_FALSE(FindTextPositions(L"abcabc", L"x", P, true, false, false));
  EXPECT_TRUE(P.empty());
}

TEST(FindTextPositions, CaseInsensitiveSearchGoesThroughTheReplaceableRoutine) {
  // Static so that the lambda below can count without a capture. It keeps its value when the test
  // is run again in the same process, hence the explicit reset.
  static Integer Calls;
  Calls = 0;
  TFindTextPosProcKv Saved = FindTextPosProcKv;
  // This routine takes Start before the two flags, while FindTextPos takes it last. Integers and
  // bools convert into each other silently, so a mixed-up order would still compile.
  FindTextPosProcKv = [](const String& Sub, const String& Text, Integer Start, bool IgnoreCase, bool WholeWord) {
    ++Calls;
    return FindTextPos(Sub, Text, IgnoreCase, WholeWord, Start);
  };
  std::vector<Integer> P;
  // Both words begin with the text but go on after it, so neither is a whole word and nothing is
  // found.
  EXPECT_TRUE(FindTextPositions(L"Kara kartal", L"KAR", P, true, true, false) == false);
  FindTextPositions(L"kar kar", L"KAR", P, true, true, false);
  // Put back before the results are compared. An ASSERT between the swap and this line could leave
  // the test early and keep the replacement in place for the tests that follow.
  FindTextPosProcKv = Saved;
  EXPECT_EQ(P, (std::vector<Integer>{0, 4}));
  EXPECT_GT(Calls, 0);
  Calls = 0;
  FindTextPositions(L"kar kar", L"kar", P, false, true, false);
  EXPECT_EQ(Calls, 0);
}

// Fixture for tests that measure text or change the canvas state. Each test gets its own bitmap,
// so a transform or clip region left behind by one cannot reach the next.
class Paper : public testing::Test {
 protected:
  void SetUp() override {
    Bmp.SetSize(100, 100);
    C = Bmp.GetCanvas();
    // A negative height asks for the character height without the internal leading, here 16
    // pixels.
    C->GetFont()->SetHeight(-16);
  }
  TBitmap Bmp;
  // Belongs to Bmp and is not deleted here.
  TCanvas* C = nullptr;
};

TEST_F(Paper, ShortensFromTheEndUntilItFits) {
  EXPECT_EQ(ShortenTextWithEllipsis(L"Customers", C, 1000), L"Customers");
  // A candidate exactly as wide as the limit still fits.
  EXPECT_EQ(ShortenTextWithEllipsis(L"Customers", C, C->TextWidth(L"Custom...")), L"Custom...");
  EXPECT_EQ(ShortenTextWithEllipsis(L"Customers", C, C->TextWidth(L"Custo...")), L"Custo...");
  // Where nothing fits, the bare dots come back although they are wider than the limit; an empty
  // text on the next line gets no dots even at width 0.
  EXPECT_EQ(ShortenTextWithEllipsis(L"Customers", C, 1), L"...");
  EXPECT_EQ(ShortenTextWithEllipsis(L"", C, 0), L"");
  // The longest fitting candidate for every width, as trying them one by one from the longest
  // finds it.
  const String Long = L"Müşteri siparişleri ve ödemeleri";
  // With steps of 3, one value always falls between the full width and 2 above it, so the
  // unshortened text is tried too.
  for (Integer Max = 0; Max <= C->TextWidth(Long) + 2; Max += 3) {
    String Expected = Long;
    // The uncut text is tested first. The first cut then drops two characters, not one: nine
    // letters of "Customers" give 9 - 1 - 1 = 7, so "Custome..." is tried and "Customer..." never
    // is. The clamp to 0 makes the last candidate the bare dots.
    for (Integer I = 1; I <= Integer(Long.size()) && C->TextWidth(Expected) > Max; ++I)
      Expected = Long.substr(0, size_t(std::max<Integer>(0, Integer(Long.size()) - I - 1))) + L"...";
    EXPECT_EQ(ShortenTextWithEllipsis(Long, C, Max), Expected) << Max;
  }
  // Two different ways of measuring, so one pixel of difference is allowed.
  EXPECT_NEAR(TextWidthByDrawText(C, L"Customers"), C->TextWidth(L"Customers"), 1);
}

TEST_F(Paper, BreaksLines) {
  TSize Size;
  TTextLinesKv Lines;
  const Integer H = C->TextHeight(L"Ag");
  // The limit of 1000 is far wider than the text, so only the breaks inside it can start a new
  // line.
  BuildTextLines(C, 1000, L"ab\r\ncd", true, Size, Lines);
  ASSERT_EQ(Lines.size(), 2u);  // CR LF is one break
  EXPECT_EQ(Lines[0].Start, 0);
  // The length takes in the break itself, a, b, CR and LF, which is why the next line starts at 4.
  EXPECT_EQ(Lines[0].Length, 4);
  EXPECT_EQ(Lines[1].Start, 4);
  EXPECT_EQ(Lines[1].Length, 2);
  EXPECT_EQ(Size.cy, 2 * H);

  BuildTextLines(C, 1000, L"a\n\nb", true, Size, Lines);
  // The empty line between the two line feeds counts as a line of its own.
  EXPECT_EQ(Lines.size(), 3u);

  const String Words = L"bir iki bir iki";
  // Room for two words and the space after them, with two pixels to spare, but not for a third
  // word.
  const Integer Narrow = C->TextWidth(L"bir iki ") + 2;
  BuildTextLines(C, Narrow, Words, true, Size, Lines);
  ASSERT_EQ(Lines.size(), 2u);
  // The space at the break stays at the end of the first line, so the lines joined together give
  // the whole text again.
  EXPECT_EQ(Words.substr(size_t(Lines[0].Start), size_t(Lines[0].Length)), L"bir iki ");
  EXPECT_EQ(Words.substr(size_t(Lines[1].Start), size_t(Lines[1].Length)), L"bir iki");
  EXPECT_LE(Size.cx, Narrow);
  EXPECT_EQ(Size.cy, 2 * H);

  // With wrapping off, the same narrow width no longer splits the text.
  BuildTextLines(C, Narrow, Words, false, Size, Lines);
  EXPECT_EQ(Lines.size(), 1u);
  CalcWrappedTextSize(C, 1000, Words, true, Size);
  EXPECT_EQ(Size.cx, C->TextWidth(Words));
  EXPECT_EQ(Size.cy, H);
  // Empty text measures 0 in height too, not one line height.
  CalcWrappedTextSize(C, 1000, L"", true, Size);
  EXPECT_EQ(Size.cx, 0);
  EXPECT_EQ(Size.cy, 0);
}

TEST_F(Paper, TransformAndClipAreRestored) {
  EXPECT_FALSE(CanvasHasWorldTransform(C));
  SetWorldTransformRotation(C, 1.0, 90, 10, 0);
  EXPECT_TRUE(CanvasHasWorldTransform(C));
  ResetWorldTransformKv(C);
  EXPECT_FALSE(CanvasHasWorldTransform(C));

  // The transform is reset by now, so the logical coordinates that GetClipBox reports are the
  // bitmap's own pixels.
  HRGN Saved = SetClipRectKv(C, TRect(10, 10, 20, 20));
  EXPECT_EQ(Saved, nullptr);  // there was no clip region before
  RECT Box;
  EXPECT_EQ(GetClipBox(C->GetHandle(), &Box), SIMPLEREGION);
  EXPECT_EQ(Box.left, 10);
  EXPECT_EQ(Box.right, 20);
  // The second call finds a region in place and returns it, so Inner stands for the first
  // rectangle, whose right edge is 20.
  HRGN Inner = SetClipRectKv(C, TRect(0, 0, 15, 15));
  ASSERT_NE(Inner, nullptr);
  GetClipBox(C->GetHandle(), &Box);
  EXPECT_EQ(Box.right, 15);
  // Saved regions go back in reverse order: Inner brings the right edge from 15 to 20, then the
  // null in Saved takes clipping away and the box reaches the bitmap's width of 100.
  RestoreClipRgnKv(C, Inner);
  GetClipBox(C->GetHandle(), &Box);
  EXPECT_EQ(Box.right, 20);
  RestoreClipRgnKv(C, Saved);
  GetClipBox(C->GetHandle(), &Box);
  EXPECT_EQ(Box.right, 100);
}

// The box of everything not white on a white 200 x 100 bitmap after Paint.
template <class F>
TRect InkAfter(F Paint) {
  TBitmap Bmp;
  Bmp.SetSize(200, 100);
  TCanvas* C = Bmp.GetCanvas();
  C->GetBrush()->SetColor(clWhite);
  C->FillRect(TRect(0, 0, 200, 100));
  C->GetFont()->SetHeight(-16);
  C->GetFont()->SetColor(clBlack);
  // Yellow, so that a background filled by Paint counts as ink just as the black text does.
  C->GetBrush()->SetColor(clYellow);
  Paint(C);
  // Starts inside out. If nothing was painted, Right stays at -1 and Left at 200, which callers
  // can recognise as an empty box.
  TRect R(200, 100, -1, -1);
  for (Integer Y = 0; Y < 100; ++Y)
    for (Integer X = 0; X < 200; ++X)
      if (C->GetPixel(X, Y) != clWhite) {
        R.Left = std::min(R.Left, X);
        R.Top = std::min(R.Top, Y);
        // One past the last inked pixel, so the box is half-open like the cell rectangles it is
        // compared with.
        R.Right = std::max(R.Right, X + 1);
        R.Bottom = std::max(R.Bottom, Y + 1);
      }
  return R;
}

TEST(WriteTextKv, PlacesTheTextByAlignmentLayoutAndPath) {
  // The bounds in the table follow from this cell and the offsets of 2 passed below: text may
  // start at 20 + 2 = 22 across and 10 + 2 = 12 down, and ends by 90 - 2 = 88.
  const TRect Cell(20, 10, 180, 90);
  struct {
    const char* Name;
    const wchar_t* Text;
    // The two codes are ordered differently: alignment is 0 left, 1 right, 2 centre, while layout
    // is 0 top, 1 centre, 2 bottom.
    Integer Alignment, Layout;
    bool WordWrap, EndEllipsis, SingleLine;
    bool (*Check)(const TRect& Ink);
  } const Cases[] = {
      {"one line left top", L"Kayıt", 0, 0, false, false, true,
       [](const TRect& I) { return I.Left >= 22 && I.Left < 30 && I.Top >= 12 && I.Top < 20 && I.Bottom < 40; }},
      {"one line right bottom", L"Kayıt", 1, 2, false, false, true,
       [](const TRect& I) { return I.Right <= 177 && I.Right > 165 && I.Bottom <= 88 && I.Top > 60; }},
      {"one line centre centre", L"Kayıt", 2, 1, false, false, true,
       [](const TRect& I) { return std::abs((I.Left + I.Right) / 2 - 100) < 6 && std::abs((I.Top + I.Bottom) / 2 - 50) < 8; }},
      {"line breaks without single line", L"bir\niki\nüç", 0, 0, false, false, false,
       [](const TRect& I) { return I.Bottom - I.Top > 40 && I.Top >= 12; }},
      {"word wrap inside the cell", L"çok uzun bir metin burada satırlara bölünür", 0, 0, true, false, true,
       [](const TRect& I) { return I.Right <= 180 && I.Bottom - I.Top > 30; }},
      {"ellipsis", L"çok uzun bir metin burada kısaltılır ve sığar", 0, 0, false, true, true,
       [](const TRect& I) { return I.Right <= 180 && I.Bottom - I.Top < 25; }},
      {"wrapped centre taller than the cell stays inside it",
       L"bir iki üç dört beş altı yedi sekiz dokuz on on bir on iki on üç on dört on beş on altı", 2, 1, true,
       false, true, [](const TRect& I) { return I.Top >= 10 && I.Bottom <= 90; }},
  };
  for (const auto& Case : Cases) {
    TRect Ink = InkAfter([&](TCanvas* C) {
      WriteTextKv(C, Cell, false, 2, 2, Case.Text, Case.Alignment, Case.Layout, Case.WordWrap, Case.EndEllipsis, 0,
                  0, 0, Case.SingleLine);
    });
    // The width test keeps an empty box from passing: with Right at -1 and Bottom - Top at -101,
    // the ellipsis row's upper limits alone would be met.
    EXPECT_TRUE(Ink.Right > Ink.Left && Case.Check(Ink))
        << Case.Name << ": " << Ink.Left << "," << Ink.Top << "," << Ink.Right << "," << Ink.Bottom;
  }
}

// Right-to-left reading puts a trailing full stop at the left end of "ab.", on both paths.
TEST(WriteTextKv, RightToLeftReadingOrdersTheLineFromTheRight) {
  // How far down the ink of the leftmost two columns begins: a full stop begins low, a letter high.
  auto TopOfLeftEdge = [](bool SingleLine, Integer ReadingMode) {
    TBitmap Bmp;
    Bmp.SetSize(200, 60);
    TCanvas* C = Bmp.GetCanvas();
    C->GetBrush()->SetColor(clWhite);
    C->FillRect(TRect(0, 0, 200, 60));
    C->GetFont()->SetHeight(-24);
    C->GetFont()->SetColor(clBlack);
    WriteTextKv(C, TRect(10, 10, 190, 50), false, 0, 0, L"ab.", 0, 0, false, false, 0, 0, ReadingMode, SingleLine);
    // Two passes are needed: the leftmost inked column must be known before the highest ink in it
    // and its neighbour can be looked for.
    Integer Left = 200;
    for (Integer Y = 0; Y < 60; ++Y)
      for (Integer X = 0; X < 200; ++X)
        if (C->GetPixel(X, Y) != clWhite) Left = std::min(Left, X);
    Integer Top = 60;
    for (Integer Y = 0; Y < 60; ++Y)
      for (Integer X = Left; X < Left + 2; ++X)
        if (C->GetPixel(X, Y) != clWhite) Top = std::min(Top, Y);
    return Top;
  };
  for (bool SingleLine : {true, false}) {
    const Integer Ltr = TopOfLeftEdge(SingleLine, 0), Rtl = TopOfLeftEdge(SingleLine, 1);
    // Read left to right the edge holds the "a", read right to left the full stop. The margin of 5
    // pixels demands a clear drop, not a rounding difference.
    EXPECT_GT(Rtl, Ltr + 5) << "single line " << SingleLine;
    EXPECT_EQ(TopOfLeftEdge(SingleLine, 2), Ltr) << "mode 2 reads left to right";
  }
}

TEST(WriteTextKv, FillsTheBackgroundOnlyWhenAskedAndKeepsTheBrush) {
  const TRect Cell(20, 10, 180, 90);
  for (bool SingleLine : {true, false}) {
    TBrushStyle StyleAfter = bsSolid;
    TRect Filled = InkAfter([&](TCanvas* C) {
      WriteTextKv(C, Cell, true, 2, 2, L"x", 0, 0, false, false, 0, 0, 0, SingleLine);
    });
    TRect Clear = InkAfter([&](TCanvas* C) {
      WriteTextKv(C, Cell, false, 2, 2, L"x", 0, 0, false, false, 0, 0, 0, SingleLine);
      // Read inside the lambda because the bitmap and its canvas are gone once InkAfter returns.
      StyleAfter = C->GetBrush()->GetStyle();
    });
    EXPECT_EQ(Filled, Cell) << SingleLine;
    // Without the fill only the "x" is left as ink, far narrower than the 160 pixels of the cell.
    EXPECT_LT(Clear.Right - Clear.Left, 20) << SingleLine;
    EXPECT_EQ(StyleAfter, bsSolid) << SingleLine;
  }
}

TEST(DrawClippedText, OneOpaqueLineClippedToTheCell) {
  const TRect Cell(20, 10, 80, 40);
  TRect Ink = InkAfter([&](TCanvas* C) {
    DrawClippedText(C, Cell, 2, 2, L"Bir satır ki hücreye sığmaz, kesilir", 0);
  });
  EXPECT_EQ(Ink, Cell);  // the yellow brush fills the cell, the text stops at its edge
  TRect Right = InkAfter([&](TCanvas* C) {
    // A white fill is invisible to InkAfter, so the box is that of the text alone.
    C->GetBrush()->SetColor(clWhite);
    DrawClippedText(C, Cell, 2, 2, L"ab", 1);
  });
  EXPECT_LE(Right.Right, 77);
  // The middle of the cell is (20 + 80) / 2 = 50, so text aligned right must lie wholly in the
  // right half.
  EXPECT_GT(Right.Left, 50);
}

// On a palette device a brush colour between the palette's entries is drawn through the
// scratch bitmap: the whole cell is covered, even without FillRect, and the text is there.
TEST(WriteTextKv, DitheredBrushColourGoesThroughTheScratchBitmap) {
  TBitmap Bmp;
  Bmp.SetPixelFormat(pf8bit);
  Bmp.SetSize(200, 100);
  TCanvas* C = Bmp.GetCanvas();
  C->GetBrush()->SetColor(clWhite);
  C->FillRect(TRect(0, 0, 200, 100));
  const TColor Odd = TColor(RGB(0x13, 0x9B, 0x57));
  C->GetBrush()->SetColor(Odd);
  C->GetFont()->SetColor(clBlack);
  C->GetFont()->SetHeight(-16);
  // The palette entry the device shows in place of Odd, and so the colour to expect when pixels
  // are read back.
  const COLORREF Nearest = GetNearestColor(C->GetHandle(), COLORREF(Odd));
  ASSERT_NE(Nearest, COLORREF(Odd)) << "the 8-bit palette holds the colour itself";
  const TRect Cell(20, 10, 180, 90);
  auto Check = [&](const char* Name) {
    // The first and last pixel inside the cell, then one just outside each of those corners: the
    // fill must reach the edges and not run over them.
    EXPECT_EQ(COLORREF(C->GetPixel(Cell.Left, Cell.Top)), Nearest) << Name;
    EXPECT_EQ(COLORREF(C->GetPixel(Cell.Right - 1, Cell.Bottom - 1)), Nearest) << Name;
    EXPECT_EQ(C->GetPixel(Cell.Left - 1, Cell.Top), clWhite) << Name;
    EXPECT_EQ(C->GetPixel(Cell.Right, Cell.Bottom), clWhite) << Name;
    // Counts text pixels in the upper left part of the cell, where left and top placement puts the
    // word.
    Integer Ink = 0;
    for (Integer Y = Cell.Top; Y < Cell.Top + 30; ++Y)
      for (Integer X = Cell.Left; X < Cell.Left + 60; ++X) Ink += C->GetPixel(X, Y) == clBlack;
    EXPECT_GT(Ink, 10) << Name;
    // The brush must still hold the colour asked for, not the palette's nearest one.
    EXPECT_EQ(C->GetBrush()->GetColor(), Odd) << Name;
    EXPECT_EQ(C->GetBrush()->GetStyle(), bsSolid) << Name;
  };
  WriteTextKv(C, Cell, false, 2, 2, L"Kayıt", 0, 0, false, false, 0, 0, 0, true);
  Check("WriteTextKv");
  EXPECT_GE(ScratchBitmapKv()->GetWidth(), Cell.Width());
  EXPECT_GE(ScratchBitmapKv()->GetHeight(), Cell.Height());
  // Wiped to white so that the second check cannot pass on what WriteTextKv painted.
  C->GetBrush()->SetColor(clWhite);
  C->FillRect(TRect(0, 0, 200, 100));
  C->GetBrush()->SetColor(Odd);
  DrawClippedText(C, Cell, 2, 2, L"Kayıt", 0);
  Check("DrawClippedText");
  // The scratch bitmap only grows.
  WriteTextKv(C, TRect(0, 0, 10, 10), true, 0, 0, L"x", 0, 0, false, false, 0, 0, 0, true);
  EXPECT_GE(ScratchBitmapKv()->GetWidth(), Cell.Width());
}

TEST(IsRightToLeftChar, ByTheFirstCharacter) {
  // The second argument is the answer for a first character with no direction of its own, as the
  // space below shows. Empty text does not use it and gives 0.
  EXPECT_EQ(IsRightToLeftChar(L"", 7), 0);
  EXPECT_EQ(IsRightToLeftChar(L"Ağ", 7), 0);
  EXPECT_EQ(IsRightToLeftChar(L"\u05D0b", 7), 1);  // Hebrew alef
  EXPECT_EQ(IsRightToLeftChar(L"\u0627", 7), 1);   // Arabic alef
  // The result is the fallback 7 although a left-to-right letter follows: the search does not go
  // past the space.
  EXPECT_EQ(IsRightToLeftChar(L" x", 7), 7);
}

}  // namespace

namespace {

// Wine draws no text through DrawTextEx under a rotating world transform, so only what the
// routine does to the canvas is checked here, not the rotated ink.
TEST(WriteTextVerticalKv, HandsTheCanvasBackAsItWas) {
  TBitmap Bmp;
  Bmp.SetSize(50, 100);
  TCanvas* C = Bmp.GetCanvas();
  C->GetBrush()->SetColor(clYellow);
  SetWorldTransformRotation(C, 1.0, 0, 5, 0);  // a caller's own transform is kept
  XFORM Before{}, After{};
  GetWorldTransform(C->GetHandle(), &Before);
  EXPECT_EQ(WriteTextVerticalKv(C, TRect(10, 0, 40, 100), true, 2, 2, L"Deneme", 0, 0, false, false), 0);
  GetWorldTransform(C->GetHandle(), &After);
  EXPECT_EQ(After.eDx, Before.eDx);
  EXPECT_EQ(After.eM11, Before.eM11);
  // A world transform needs the advanced graphics mode, so the caller's transform would be of no
  // use if the mode were set back.
  EXPECT_EQ(GetGraphicsMode(C->GetHandle()), GM_ADVANCED);
  ResetWorldTransformKv(C);
  // Now the canvas starts with no transform, and the routine must not leave its own behind.
  EXPECT_EQ(WriteTextVerticalKv(C, TRect(10, 0, 40, 100), true, 2, 2, L"Deneme", 0, 0, false, false), 0);
  EXPECT_FALSE(CanvasHasWorldTransform(C));
  EXPECT_EQ(C->GetBrush()->GetColor(), clYellow);
  // The background of the turned rectangle is filled where the cell is.
  EXPECT_EQ(C->GetPixel(25, 50), clYellow);
  EXPECT_EQ(C->GetPixel(45, 50), clWhite);
}

// The columns of the bitmap that hold the highlight colour on the first text line.
std::vector<Integer> HighlightedColumns(TCanvas* C, Integer Y) {
  // Filled from left to right, so front and back are the leftmost and rightmost highlighted
  // columns.
  std::vector<Integer> Columns;
  for (Integer X = 0; X < 200; ++X)
    if (C->GetPixel(X, Y) == clYellow) Columns.push_back(X);
  return Columns;
}

TEST(DrawTextSearchHighlights, MarksEachHitAndCountsThoseOutOfView) {
  TBitmap Bmp;
  Bmp.SetSize(200, 100);
  TCanvas* C = Bmp.GetCanvas();
  C->GetBrush()->SetColor(clWhite);
  C->FillRect(TRect(0, 0, 200, 100));
  C->GetFont()->SetHeight(-16);
  C->GetFont()->SetColor(clBlue);
  const String Text = L"elma armut elma";
  // A value no count can have, so the 0 below shows that the call wrote it.
  Integer OutOfView = -1;
  DrawTextSearchHighlights(C, TRect(0, 0, 200, 30), 2, 2, Text, 0, false, false, 0, 0, 0, 0, L"ELMA", true, true,
                           false, clYellow, 0, 0, OutOfView);
  EXPECT_EQ(OutOfView, 0);
  EXPECT_EQ(C->GetBrush()->GetColor(), clWhite) << "the brush is given back";
  EXPECT_EQ(C->GetFont()->GetColor(), clBlue) << "the font colour is given back";
  // Widths up to the end of the first hit and the start of the second. With the offset of 2 they
  // bound the two stretches where yellow may appear.
  const Integer Elma = C->TextWidth(L"elma"), UpToSecond = C->TextWidth(L"elma armut ");
  auto Columns = HighlightedColumns(C, 4);
  // Must stop the test here, as front and back of an empty vector are undefined.
  ASSERT_FALSE(Columns.empty());
  EXPECT_GE(Columns.front(), 2);
  EXPECT_LE(Columns.back(), 2 + UpToSecond + Elma);
  for (Integer X : Columns)
    EXPECT_TRUE(X < 2 + Elma || X >= 2 + UpToSecond) << "column " << X << " lies in the word between the hits";

  // In a narrow cell the second hit wraps to a line below the cell.
  DrawTextSearchHighlights(C, TRect(0, 40, 60, 60), 2, 2, Text, 0, false, true, 0, 0, 0, 0, L"elma", false, false,
                           false, clYellow, 0, 0, OutOfView);
  EXPECT_EQ(OutOfView, 1);
  DrawTextSearchHighlights(C, TRect(0, 0, 200, 30), 2, 2, Text, 0, false, false, 0, 0, 0, 0, L"kiraz", false, false,
                           false, clYellow, 0, 0, OutOfView);
  // The variable still held 1 from the call before, so each call sets the count anew and does not
  // add to it.
  EXPECT_EQ(OutOfView, 0);
}

}  // namespace
