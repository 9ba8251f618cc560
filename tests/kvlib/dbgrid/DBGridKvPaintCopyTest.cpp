// A form painted into a bitmap (printing, a picture of the form): the data grid, an edit and a label
// each show their texts there, at their own places.

#include <gtest/gtest.h>

#include "framework/StdCtrls.h"
#include "framework/graphics/Bitmap.h"
#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"

using dbgridtest::TDBGridKvFixture;

namespace {

// How many pixels of the colour lie inside and outside the rectangle.
struct TInk {
  Integer Inside = 0, Outside = 0;
};

TInk InkOf(TBitmap& B, TColor Color, const TRect& R) {
  TInk Ink;
  for (Integer Y = 0; Y < B.GetHeight(); ++Y)
    for (Integer X = 0; X < B.GetWidth(); ++X)
      if (B.GetCanvas()->GetPixel(X, Y) == Color) {
        bool In = X >= R.Left && X < R.Right && Y >= R.Top && Y < R.Bottom;
        ++(In ? Ink.Inside : Ink.Outside);
      }
  return Ink;
}

TRect BoundsOf(TControl* C, Integer DX = 0, Integer DY = 0) {
  return TRect(C->GetLeft() + DX, C->GetTop() + DY, C->GetLeft() + C->GetWidth() + DX,
               C->GetTop() + C->GetHeight() + DY);
}

}  // namespace

TEST(DBGridKvPaintCopy, AFormPaintedIntoABitmapShowsEachControlsText) {
  TDBGridKvFixture F;
  F.Grid->SetBounds(10, 10, 300, 150);
  F.Grid->GetFont()->SetColor(clGreen);
  auto* Edit = new TEdit(F.Form.Form);
  Edit->SetParent(F.Form.Form);
  Edit->SetBounds(330, 10, 150, 24);
  Edit->SetText(L"Sürüm İğ");
  Edit->GetFont()->SetColor(clBlue);
  auto* Label = new TLabel(F.Form.Form);
  Label->SetParent(F.Form.Form);
  Label->SetBounds(330, 60, 150, 20);
  Label->SetCaption(L"Başlık");
  Label->GetFont()->SetColor(clRed);
  F.Form->HandleNeeded();

  for (TPoint At : {TPoint(0, 0), TPoint(40, 25)}) {
    SCOPED_TRACE(std::to_string(At.X) + "," + std::to_string(At.Y));
    TBitmap B(640, 440);
    B.GetCanvas()->GetBrush()->SetColor(clWhite);
    B.GetCanvas()->FillRect(TRect(0, 0, 640, 440));
    F.Form->PaintTo(B.GetCanvas()->GetHandle(), At.X, At.Y);
    struct TCase {
      const char* Control;
      TControl* C;
      TColor Color;
    } Cases[] = {{"grid", F.Grid, clGreen}, {"edit", Edit, clBlue}, {"label", Label, clRed}};
    for (const TCase& C : Cases) {
      TInk Ink = InkOf(B, C.Color, BoundsOf(C.C, At.X, At.Y));
      EXPECT_GT(Ink.Inside, 20) << C.Control << " shows its text";
      EXPECT_EQ(Ink.Outside, 0) << C.Control << " paints inside its bounds only";
    }
  }
}
