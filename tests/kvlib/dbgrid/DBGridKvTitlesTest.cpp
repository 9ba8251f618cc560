// The title cells: the room of the caption beside a sort marker, its index and a title image,
// and the grid's answers for the title defaults.

#include <algorithm>

#include <gtest/gtest.h>

#include "framework/Themes.h"
#include "framework/themes/StyleManager.h"
#include "kvlib/dbgrid/DBGridKv.h"
#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"
#include "tests/kvlib/grids/GridsKvTestUtil.h"

namespace {

using namespace dbgridtest;

TEST(DBGridKvTitles, ANarrowTitleDropsTheMarkerFirstThenTheIndex) {
  struct TCase {
    const char* Name;
    Integer Text, Index, Image;
    bool HasMarker;
    Integer Room;
    bool Marker, ShowsIndex;
  } Cases[] = {
      {"no marker", 40, 0, 16, false, 40, false, false},
      {"room for all", 100, 6, 16, true, 84, true, true},
      {"no image: a room below 0 drops the marker", 10, 6, 0, true, 2, false, true},
      {"marker alone, kept", 40, 0, 16, true, 24, true, false},
      {"marker alone, dropped", 30, 0, 16, true, 28, false, false},
      {"marker dropped, index kept", 26, 6, 16, true, 18, false, true},
      {"both dropped", 20, 6, 16, true, 20, false, false},
  };
  for (const TCase& C : Cases) {
    TTitleSortRoomKv R = TitleSortRoomKv(C.Text, C.HasMarker, C.Index, C.Image);
    EXPECT_EQ(R.TextWidth, C.Room) << C.Name;
    EXPECT_EQ(R.Marker, C.Marker) << C.Name;
    EXPECT_EQ(R.Index, C.ShowsIndex) << C.Name;
  }
}

TEST(DBGridKvTitles, DefaultsFollowTheGrid) {
  TDBGridKvFixture F;
  EXPECT_EQ(F.Grid->GetDefaultTitleAlignment(), taLeftJustify);
  F.Grid->SetUseMultiTitle(true);
  EXPECT_EQ(F.Grid->GetDefaultTitleAlignment(), taCenter);
  F.Grid->TitleParams()->SetColor(clAqua);
  EXPECT_EQ(F.Grid->GetDefaultTitleColor(), clAqua);
  F.Grid->TitleParams()->SetSortMarkerStyle(smstSolidKv);
  EXPECT_EQ(F.Grid->GetTitleSortMarkerStyle(), Integer(smstSolidKv));
  TDBGridKvOptions O = F.Grid->GetOptionsKv();
  F.Grid->SetOptionsKv(O << dghFixed3D);
  EXPECT_TRUE(F.Grid->IsFixed3D());
  F.Grid->SetOptionsKv(O >> dghFixed3D);
  EXPECT_FALSE(F.Grid->IsFixed3D());
}

// Paints a column's title foreground (no frame) on the title colour into a bitmap of the cell.
struct TTitlePainter {
  TBitmap Bmp;
  TRect Cell{0, 0, 120, 24};
  TTitlePainter() { Bmp.SetSize(Cell.Right + 4, Cell.Bottom + 4); }
  TDBGridDrawTitleCellParamsKv* Fill(TDBGridKvFixture& F, Integer ColumnIndex) {
    TDBGridDrawTitleCellParamsKv* P = F.Grid->GetTitleCellDrawState();
    P->InitParams(F.Column(ColumnIndex), nullptr);
    TGridDrawState State;
    State << gdFixed;
    F.Grid->FillTitleCellDrawParams(ColumnIndex + 1, 0, ColumnIndex, 0, Cell, State, TCellAreaTypeKv{hctDataKv, vctTitleKv},
                                    P);
    P->Draw3DBorder = false;
    return P;
  }
  void Paint(TDBGridKvFixture& F, Integer ColumnIndex, bool Down) {
    TDBGridDrawTitleCellParamsKv* P = Fill(F, ColumnIndex);
    P->Down = Down;
    TCanvas* C = Bmp.GetCanvas();
    C->GetBrush()->SetColor(clWhite);
    C->FillRect(TRect(0, 0, Bmp.GetWidth(), Bmp.GetHeight()));
    P->Color = clWhite;
    F.Grid->PaintTitleCellForeground(C, F.Column(ColumnIndex), Cell, P);
  }
  TColor At(Integer X, Integer Y) { return Bmp.GetCanvas()->GetPixel(X, Y); }
  // Pixels other than white in the cell.
  Integer Ink() {
    Integer N = 0;
    for (Integer Y = Cell.Top; Y < Cell.Bottom; ++Y)
      for (Integer X = Cell.Left; X < Cell.Right; ++X) N += At(X, Y) != clWhite;
    return N;
  }
  // Pixels darker than any picture colour the tests use: the caption's ink.
  Integer TextInk() {
    Integer N = 0;
    for (Integer Y = Cell.Top; Y < Cell.Bottom; ++Y)
      for (Integer X = Cell.Left; X < Cell.Right; ++X) N += ColorLuminance(At(X, Y)) < 60;
    return N;
  }
};

// A title with a caption, a sort marker with its index (two columns are sorted) and the filter
// button of an in-title filter.
void DecorateFirstTitle(TDBGridKvFixture& F) {
  F.Grid->SetOptionsKv(F.Grid->GetOptionsKv() << dghMultiSortMarking);
  F.Column(0)->GetTitle()->SetCaption(L"Ad");
  F.Column(0)->GetTitle()->SetSortMarker(smUpKv);
  F.Column(1)->GetTitle()->SetSortMarker(smDownKv);
  TSTDBGridKvFilter* Filter = F.Grid->GetSTFilter();
  Filter->SetLocation(stflInTitleFilterKv);
  Filter->SetVisible(true);
  Filter->SetFilterButtonDrawTime(fbdtAlwaysKv);
}

TEST(DBGridKvTitles, TheSortMarkerIsTheStylesMarkerAtTheRight) {
  TDBGridKvFixture F;
  ASSERT_NE(DBGridKvDefaultStyle(), nullptr);
  TTitlePainter Plain, T;
  Plain.Paint(F, 0, false);
  const TSize Size =
      DBGridKvDefaultStyle()->GetSortMarkerSize(T.Bmp.GetCanvas(), F.Grid->TitleParams()->GetSortMarkerStyle());
  ASSERT_GT(Size.cx, 0);
  for (TSortMarkerKv Marker : {smDownKv, smUpKv}) {
    F.Column(0)->GetTitle()->SetSortMarker(Marker);
    T.Paint(F, 0, false);
    // What the marker added to the plain title.
    TRect Ink(T.Cell.Right, T.Cell.Bottom, T.Cell.Left, T.Cell.Top);
    for (Integer Y = T.Cell.Top; Y < T.Cell.Bottom; ++Y)
      for (Integer X = T.Cell.Left; X < T.Cell.Right; ++X)
        if (T.At(X, Y) != Plain.At(X, Y)) {
          Ink.Left = std::min(Ink.Left, X);
          Ink.Right = std::max(Ink.Right, X + 1);
          Ink.Top = std::min(Ink.Top, Y);
          Ink.Bottom = std::max(Ink.Bottom, Y + 1);
        }
    ASSERT_LT(Ink.Left, Ink.Right) << int(Marker);
    // The style's marker, of the style's size, in the 16 pixels at the title's right.
    EXPECT_LE(Ink.Width(), Size.cx) << int(Marker);
    EXPECT_LE(Ink.Height(), Size.cy) << int(Marker);
    EXPECT_GE(Ink.Left, T.Cell.Right - 16 - 2) << int(Marker);
    EXPECT_LE(Ink.Right, T.Cell.Right) << int(Marker);
  }
}

TEST(DBGridKvTitles, APressedTitleMovesEverythingByOneOffset) {
  TDBGridKvFixture F;
  DecorateFirstTitle(F);
  ASSERT_EQ(F.Grid->GetSortMarkedColumns()->Count(), 2);
  TTitlePainter Up, Down;
  ASSERT_TRUE(Up.Fill(F, 0)->DrawFilterButton);
  Up.Paint(F, 0, false);
  Down.Paint(F, 0, true);
  ASSERT_GT(Up.Ink(), 40);
  // One pixel down and right (no wrapping titles): the pressed picture is the other one moved.
  Integer Differ = 0;
  for (Integer Y = 0; Y < Up.Cell.Bottom - 1; ++Y)
    for (Integer X = 0; X < Up.Cell.Right - 1; ++X) Differ += Down.At(X + 1, Y + 1) != Up.At(X, Y);
  EXPECT_EQ(Differ, 0);
  // A right-aligned caption moves the same way.
  F.Column(0)->GetTitle()->SetAlignment(taRightJustify);
  Up.Paint(F, 0, false);
  Down.Paint(F, 0, true);
  Differ = 0;
  for (Integer Y = 0; Y < Up.Cell.Bottom - 1; ++Y)
    for (Integer X = 0; X < Up.Cell.Right - 1; ++X) Differ += Down.At(X + 1, Y + 1) != Up.At(X, Y);
  EXPECT_EQ(Differ, 0);
  F.Column(0)->GetTitle()->SetAlignment(taCenter);
  // With multi-level titles the offset is 2.
  F.Grid->SetUseMultiTitle(true);
  Up.Paint(F, 0, false);
  Down.Paint(F, 0, true);
  Differ = 0;
  for (Integer Y = 0; Y < Up.Cell.Bottom - 2; ++Y)
    for (Integer X = 0; X < Up.Cell.Right - 2; ++X) Differ += Down.At(X + 2, Y + 2) != Up.At(X, Y);
  EXPECT_EQ(Differ, 0);
}

TEST(DBGridKvTitles, FilterButtonsWhileTheMouseIsInTheTitleRow) {
  TDBGridKvFixture F;
  DecorateFirstTitle(F);
  F.Grid->GetSTFilter()->SetFilterButtonDrawTime(fbdtWhenRowHotKv);
  TTitlePainter T;
  const Integer TitleBottom = F.Grid->CellRect(0, 0).Bottom;
  struct TCase {
    bool Inside;
    Integer Y;
    bool Shown;
  } Cases[] = {{false, 5, false}, {true, 5, true}, {true, TitleBottom + 5, false}, {true, TitleBottom - 1, true}};
  for (const TCase& C : Cases) {
    F.Grid->Perform(WM_MOUSEMOVE, 0, MAKELPARAM(300, C.Y));
    F.Grid->Perform(C.Inside ? CM_MOUSEENTER : CM_MOUSELEAVE, 0, 0);
    // Every column's button shows, not only the one under the mouse.
    EXPECT_EQ(T.Fill(F, 0)->DrawFilterButton, C.Shown) << C.Inside << " " << C.Y;
    EXPECT_EQ(T.Fill(F, 2)->DrawFilterButton, C.Shown) << C.Inside << " " << C.Y;
  }
  // A column with a filter shows its button whenever.
  F.Grid->Perform(CM_MOUSELEAVE, 0, 0);
  F.Column(2)->GetSTFilter()->SetExpressionStr(L"5");
  EXPECT_TRUE(T.Fill(F, 2)->DrawFilterButton);
}

TEST(DBGridKvTitles, WithoutShowImageAndTextOnlyTheImageIsDrawn) {
  TDBGridKvFixture F;
  TImageList Images(nullptr);
  Images.SetWidth(16);
  Images.SetHeight(16);
  TBitmap Pic;
  Pic.SetSize(16, 16);
  Pic.GetCanvas()->GetBrush()->SetColor(clLime);
  Pic.GetCanvas()->FillRect(TRect(0, 0, 16, 16));
  Images.Add(&Pic, nullptr);
  F.Grid->SetTitleImages(&Images);
  TColumnTitleKv* Title = F.Column(0)->GetTitle();
  Title->SetCaption(L"Müşteri adı");
  Title->SetImageIndex(0);
  TTitlePainter T;
  T.Paint(F, 0, false);
  Integer Lime = 0;
  for (Integer Y = 0; Y < T.Cell.Bottom; ++Y)
    for (Integer X = 0; X < T.Cell.Right; ++X) Lime += T.At(X, Y) == clLime;
  EXPECT_GT(Lime, 100);
  EXPECT_EQ(T.TextInk(), 0);
  Title->SetShowImageAndText(true);
  T.Paint(F, 0, false);
  EXPECT_GT(T.TextInk(), 10);
  F.Grid->SetTitleImages(nullptr);
}

TEST(DBGridKvTitles, AMergedCaptionSpansItsColumnsInAPaint) {
  TDBGridKvFixture F;
  F.Customize({L"ID", L"NAME", L"PRICE"});
  F.Column(0)->GetTitle()->SetCaption(L"A|X");
  F.Column(1)->GetTitle()->SetCaption(L"A|Y");
  F.Column(2)->GetTitle()->SetCaption(L"B");
  F.Grid->TitleParams()->SetRowHeight(40);
  // A solid fill: a themed header item is filled past the cell's lines and brings its own divider.
  F.Grid->TitleParams()->SetFillStyle(cfstSolidKv);
  F.Grid->SetUseMultiTitle(true);
  F.Grid->LayoutChanged();
  TDBGridMultiTitleNodeKv* A = F.Grid->GetHeadTree()->GetTitleRoot()->GetItem(0);
  ASSERT_EQ(A->GetTitleText(), L"A");
  ASSERT_EQ(A->GetCount(), 2);
  F.Grid->Invalidate();
  gridtest::TGridBitmap B(F.Grid);
  const TRect First = F.Grid->CellRect(1, 0), Second = F.Grid->CellRect(2, 0);
  // Rows near the top of the caption's band, above its text.
  const Integer Band = First.Top + 3, Leaf = First.Bottom - 4;
  const TColor Face = GetStyledSystemColor(F.Grid->TitleParams()->GetColor());
  // Between X and Y a separator in the leaves' band only; above them the caption's face.
  auto Dark = [&](Integer X, Integer Y) { return ColorLuminance(TColor(B.At(X, Y))) < ColorLuminance(Face) - 40; };
  bool LeafLine = false, BandLine = false;
  for (Integer X = First.Right - 2; X <= First.Right + 1; ++X) {
    LeafLine = LeafLine || Dark(X, Leaf);
    BandLine = BandLine || (Dark(X, Band) && Dark(X, Band + 1) && Dark(X, Band - 1));
  }
  EXPECT_TRUE(LeafLine);
  EXPECT_FALSE(BandLine);
  // The caption "A" is written once, centred over both columns.
  Integer Ink = 0;
  double Mean = 0;
  for (Integer Y = First.Top; Y < First.Top + A->GetHeight() - 1; ++Y)
    for (Integer X = First.Left + 2; X < Second.Right - 2; ++X)
      if (Dark(X, Y)) {
        ++Ink;
        Mean += X;
      }
  ASSERT_GT(Ink, 5);
  EXPECT_NEAR(Mean / Ink, (First.Left + Second.Right) / 2.0, 4);
}


// ---- Themed backgrounds ---------------------------------------------------------------------

// Themes on for one test: the program's own style, which draws themed wherever Wine has no theme.
class TStyleOn {
 public:
  TStyleOn() { TStyleManager::TrySetStyle(L"Material Black Pearl", false); }
  ~TStyleOn() { TStyleManager::TrySetStyle(TStyleManager::SystemStyleName, false); }
};

std::vector<TColor> PixelsOf(TBitmap& B, const TRect& R) {
  std::vector<TColor> V;
  for (Integer Y = R.Top; Y < R.Bottom; ++Y)
    for (Integer X = R.Left; X < R.Right; ++X) V.push_back(B.GetCanvas()->GetPixel(X, Y));
  return V;
}

TEST(DBGridKvTitles, ThemedBackgroundsAreCopiedFromPicturesKeptPerSizeAndState) {
  TStyleOn Style;
  ASSERT_TRUE(ThemesEnabledKv());
  TDBGridKvFixture F;
  TThemedCellPicturesKv* Pictures = F.Grid->ThemedPictures();
  const TRect Normal(10, 5, 90, 25), Pressed(100, 5, 180, 25), Again(10, 30, 90, 50);
  // What the theme itself draws over white.
  TBitmap Ref;
  Ref.SetSize(200, 60);
  Ref.GetCanvas()->GetBrush()->SetColor(clWhite);
  Ref.GetCanvas()->FillRect(TRect(0, 0, 200, 60));
  HDC RefDC = Ref.GetCanvas()->GetHandle();
  StyleServices()->DrawElement(RefDC, StyleServices()->GetElementDetails(thHeaderItemNormal), Normal);
  StyleServices()->DrawElement(RefDC, StyleServices()->GetElementDetails(thHeaderItemPressed), Pressed);
  ASSERT_NE(PixelsOf(Ref, Normal), PixelsOf(Ref, Pressed));

  TBitmap B;
  B.SetSize(200, 60);
  TCanvas* C = B.GetCanvas();
  auto Draw = [&](const TRect& R, bool Down) {
    C->GetBrush()->SetColor(clWhite);
    F.Grid->DrawThemedCellBackground(C, cfstThemedKv, R, Down, false, TRect(), false, false, clDefault);
  };
  const Integer Start = Pictures->Rendered();
  Draw(Normal, false);
  Draw(Pressed, true);
  EXPECT_EQ(Pictures->Rendered(), Start + 2);
  EXPECT_EQ(PixelsOf(B, Normal), PixelsOf(Ref, Normal));
  EXPECT_EQ(PixelsOf(B, Pressed), PixelsOf(Ref, Pressed));
  // The same size and state elsewhere is copied, not drawn again.
  Draw(Again, false);
  EXPECT_EQ(Pictures->Rendered(), Start + 2);
  EXPECT_EQ(PixelsOf(B, Again), PixelsOf(Ref, Normal));
  // Another width or fill colour is a picture of its own.
  Draw(TRect(10, 30, 91, 50), false);
  EXPECT_EQ(Pictures->Rendered(), Start + 3);
  C->GetBrush()->SetColor(clYellow);
  F.Grid->DrawThemedCellBackground(C, cfstThemedKv, Again, false, false, TRect(), false, false, clDefault);
  EXPECT_EQ(Pictures->Rendered(), Start + 4);
  // Only what lies in the content rectangle is copied.
  C->GetBrush()->SetColor(clWhite);
  C->FillRect(TRect(0, 0, 200, 60));
  C->GetBrush()->SetColor(clWhite);
  F.Grid->DrawThemedCellBackground(C, cfstThemedKv, Normal, false, false, TRect(10, 5, 50, 25), false, false,
                                   clDefault);
  EXPECT_EQ(PixelsOf(B, TRect(10, 5, 50, 25)), PixelsOf(Ref, TRect(10, 5, 50, 25)));
  EXPECT_EQ(PixelsOf(B, TRect(50, 5, 90, 25)), std::vector<TColor>(40 * 20, clWhite));
  // A few sizes are kept, the oldest going first.
  for (Integer I = 0; I < TThemedCellPicturesKv::Capacity + 3; ++I) Draw(TRect(0, 0, 20 + I, 10), false);
  EXPECT_EQ(Pictures->Count(), TThemedCellPicturesKv::Capacity);
  // A theme change drops them all.
  F.Grid->Perform(WM_THEMECHANGED, 0, 0);
  EXPECT_EQ(Pictures->Count(), 0);
}

TEST(DBGridKvTitles, APressedThemedTitleGetsThePressedPicture) {
  TStyleOn Style;
  ASSERT_TRUE(ThemesEnabledKv());
  TDBGridKvFixture F;
  F.Grid->TitleParams()->SetFillStyle(cfstThemedKv);
  TThemedCellPicturesKv* Pictures = F.Grid->ThemedPictures();
  TTitlePainter Up, Down, UpAgain, Wider;
  auto Background = [&](TTitlePainter& T, bool Pressed, const TRect& Cell) {
    T.Cell = Cell;
    TDBGridDrawTitleCellParamsKv* P = T.Fill(F, 0);
    P->Down = Pressed;
    TCanvas* C = T.Bmp.GetCanvas();
    C->GetBrush()->SetColor(clWhite);
    C->FillRect(TRect(0, 0, T.Bmp.GetWidth(), T.Bmp.GetHeight()));
    F.Grid->DrawTitleCellBackground(C, T.Cell, P);
  };
  const TRect Cell = Up.Cell;
  const Integer Start = Pictures->Rendered();
  Background(Up, false, Cell);
  Background(Down, true, Cell);
  EXPECT_EQ(Pictures->Rendered(), Start + 2);
  Background(UpAgain, false, Cell);
  EXPECT_EQ(Pictures->Rendered(), Start + 2);
  EXPECT_EQ(PixelsOf(UpAgain.Bmp, Cell), PixelsOf(Up.Bmp, Cell));
  EXPECT_NE(PixelsOf(Down.Bmp, Cell), PixelsOf(Up.Bmp, Cell));
  // The middle of each is the middle of the theme's own element of that state.
  auto Middle = [&](TThemedGrid Element) {
    TBitmap R;
    R.SetSize(Cell.Right, Cell.Bottom);
    StyleServices()->DrawElement(R.GetCanvas()->GetHandle(), StyleServices()->GetElementDetails(Element), Cell);
    return R.GetCanvas()->GetPixel(Cell.Width() / 2, Cell.Height() / 2);
  };
  EXPECT_EQ(Up.At(Cell.Width() / 2, Cell.Height() / 2), Middle(tgFixedCellNormal));
  EXPECT_EQ(Down.At(Cell.Width() / 2, Cell.Height() / 2), Middle(tgFixedCellPressed));
  // A resized title renews its picture.
  Background(Wider, false, TRect(0, 0, 121, 24));
  EXPECT_EQ(Pictures->Rendered(), Start + 3);
}

}  // namespace
