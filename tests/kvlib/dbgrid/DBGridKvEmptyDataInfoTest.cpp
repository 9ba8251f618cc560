// The empty-data text: when it shows, where it stands (centred, 10 pixels in at least, wrapped
// when wide), its frame, its font's parent rules and its default texts.

#include <gtest/gtest.h>

#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"
#include "tests/kvlib/dbgrid/RecordingCanvas.h"

using namespace dbgridtest;
using namespace recordingcanvas;

namespace {

// The grid over the test dataset emptied, with the info switched on.
struct TEmptyFixture : TDBGridKvFixture {
  TNoThemesScope Classic;
  // Borrowed from the grid, which the base fixture has already built when this initializer runs.
  TGridEmptyDataInfoKv* Info;
  // Records are deleted one by one and the dataset is left open, because a closed one would not
  // show the text at all.
  TEmptyFixture() : Info(Grid->GetEmptyDataInfo()) {
    while (!DS->IsEmpty()) DS->Delete();
    Info->SetActive(true);
  }
  // The canvas's DC travels in the message's WPARAM, so the grid paints into the recording and not
  // on the screen. Callers keep Rec alive while they read the result.
  const TRecording& Paint(TRecordingCanvas& Rec) {
    Grid->Perform(WM_PAINT, WPARAM(Rec.DC()), 0);
    return Rec.Finish();
  }
  // The data area less 10 pixels on each side.
  TRect Area() const {
    TGridAxisDataKv* H = Grid->GetHorzAxis();
    TGridAxisDataKv* V = Grid->GetVertAxis();
    // The frozen length is taken off the fixed boundary, so frozen columns and rows count as part
    // of the data area.
    return TRect(H->GetFixedBoundary() - H->GetFrozenLen() + 10, V->GetFixedBoundary() - V->GetFrozenLen() + 10,
                 H->GetContraStart() - 10, V->GetContraStart() - 10);
  }
};

}  // namespace

TEST(DBGridKvEmptyDataInfo, ShowsOnlyOverAnOpenEmptyDataSet) {
  TEmptyFixture F;
  EXPECT_TRUE(F.Info->Showing());
  F.DS->Close();
  EXPECT_FALSE(F.Info->Showing()) << "closed";
  F.DS->Open();
  // The dataset is opened again first, and the switch is turned back on before the append, so that
  // a false answer is not left over from the step before.
  F.Info->SetActive(false);
  EXPECT_FALSE(F.Info->Showing()) << "not active";
  F.Info->SetActive(true);
  F.DS->AppendRecord({1, L"Elma", 1.0, EncodeDate(2024, 1, 1)});
  EXPECT_FALSE(F.Info->Showing()) << "a record";
}

TEST(DBGridKvEmptyDataInfo, DrawsTheTextCentredInTheDataArea) {
  TEmptyFixture F;
  TRecordingCanvas Rec;
  const TRecording& R = F.Paint(Rec);
  const TRecordedText* Text = R.FindText(L"<No Records>");
  // Stops the test here when the text was not drawn, since the pointer is read further down.
  ASSERT_TRUE(Text);
  TRect Draw;
  F.Info->GetDrawRect(Draw);
  const TRect Area = F.Area();
  // Halving integers can lose half a pixel on either side, so centres may differ by one: edges 10
  // and 21 give 15, not 15.5.
  EXPECT_NEAR((Draw.Left + Draw.Right) / 2, (Area.Left + Area.Right) / 2, 1);
  EXPECT_NEAR((Draw.Top + Draw.Bottom) / 2, (Area.Top + Area.Bottom) / 2, 1);
  EXPECT_GE(Text->Pos.X, Area.Left);
  EXPECT_GE(Text->Pos.Y, Area.Top - 5);
}

TEST(DBGridKvEmptyDataInfo, AWideTextWrapsInsideTheArea) {
  TEmptyFixture F;
  // Three long words with two spaces between them: the line is too wide for the area, and the
  // spaces are the places where it can break.
  F.Info->SetText(String(40, L'w') + L" " + String(40, L'w') + L" " + String(40, L'w'));
  TRect Draw;
  F.Info->GetDrawRect(Draw);
  const TRect Area = F.Area();
  EXPECT_EQ(Draw.Left, Area.Left);
  EXPECT_EQ(Draw.Right, Area.Right);
  // More than two line heights is what three words on lines of their own need.
  EXPECT_GT(Draw.Height(), 2 * F.Grid->GetCanvas()->TextHeight(L"w"));
  EXPECT_NEAR((Draw.Top + Draw.Bottom) / 2, (Area.Top + Area.Bottom) / 2, 1);
}

TEST(DBGridKvEmptyDataInfo, FrameWithExtendedLines) {
  for (bool Extend : {false, true}) {
    TEmptyFixture F;
    TDBGridKvOptions Options = F.Grid->GetOptionsKv();
    // The option is set or removed explicitly, so neither case depends on the grid's default.
    if (Extend)
      Options << dghExtendVertLines;
    else
      Options >> dghExtendVertLines;
    F.Grid->SetOptionsKv(Options);
    TRect Draw;
    F.Info->GetDrawRect(Draw);
    // The frame stands 6 pixels outside the text's rectangle: a text starting at 100 has its frame
    // starting at 94.
    InflateRect(Draw, 6, 6);
    TRecordingCanvas Rec;
    const TRecording& R = F.Paint(Rec);
    const TColor Frame = Rgb(MixColors(F.Info->GetFont()->GetColor(), F.Grid->GetColor(), 192));
    bool Found = false;
    // A fill counts as the frame by its colour and its top left corner; its size is not compared.
    for (const TRecordedFill& Fill : R.Fills)
      if (Fill.Color == Frame && Fill.Rect.Left == Draw.Left && Fill.Rect.Top == Draw.Top) Found = true;
    EXPECT_EQ(Found, Extend);
  }
}

TEST(DBGridKvEmptyDataInfo, FontFollowsTheGridWhileParent) {
  TEmptyFixture F;
  F.Grid->GetFont()->SetSize(14);
  EXPECT_EQ(F.Info->GetFont()->GetSize(), 14);
  // Only the size came from the grid. The info keeps its own gray while it still counts as
  // following the parent font.
  EXPECT_EQ(F.Info->GetFont()->GetColor(), clGray);
  EXPECT_TRUE(F.Info->GetParentFont());
  F.Info->GetFont()->SetColor(clRed);
  EXPECT_FALSE(F.Info->GetParentFont());
  EXPECT_TRUE(F.Info->IsFontStored());
  // After the colour change the link is cut for the whole font, so the size stays at the 14 taken
  // earlier and does not become 20.
  F.Grid->GetFont()->SetSize(20);
  EXPECT_EQ(F.Info->GetFont()->GetSize(), 14);
}

TEST(DBGridKvEmptyDataInfo, DefaultTexts) {
  TEmptyFixture F;
  F.Info->SetText(L"Boş");
  EXPECT_EQ(F.Info->EffectiveText(), L"Boş");
  // An empty text means the default one, not a blank area.
  F.Info->SetText(L"");
  EXPECT_EQ(F.Info->EffectiveText(), L"<No Records>");
  // The default is looked up when asked for: the info picks up the new global without SetText
  // being called again.
  GridEmptyDataInfoDefaultText = L"Kayıt yok";
  EXPECT_EQ(F.Info->EffectiveText(), L"Kayıt yok");
  // The variable is global and would otherwise change the text that other tests in the same
  // program expect.
  GridEmptyDataInfoDefaultText = String();
}
