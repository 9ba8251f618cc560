// The data grid's hints through CM_HINTSHOW and CM_HINTSHOWPAUSE: titles that do not fit or are
// cut off, the hint's place, the pause over cells with tooltips, and the data hint's font.

#include <gtest/gtest.h>

#include "framework/Forms.h"
#include "kvlib/foundation/toolctrls/Pictures.h"
#include "tests/kvlib/dbgrid/DBGridKvGroupingTestUtil.h"
#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"

using namespace dbgridtest;

namespace {

struct THintFixture : TDBGridKvFixture {
  THintFixture() {
    Customize({L"ID", L"NAME", L"PRICE"});
    Form->Show();
    ctltest::Pump();
  }
  // The application keeps the control under the mouse for its hint past the control's end.
  ~THintFixture() { Application->CancelHint(); }
  TRect TitleRect(Integer DataCol) { return Grid->CellRect(Grid->DataColToGridCol(DataCol), 0, false); }
};

}  // namespace

TEST(DBGridKvHints, ACentredTitleThatJustFitsShowsNoHint) {
  THintFixture F;
  TColumnKv* C = F.Column(1);
  C->GetTitle()->SetToolTips(true);
  C->GetTitle()->SetAlignment(taCenter);
  C->GetTitle()->SetCaption(L"Ad");
  F.Grid->GetCanvas()->GetFont()->Assign(C->GetTitle()->GetFont());
  C->SetWidth(F.Grid->GetCanvas()->TextWidth(L"Ad") + 4);
  TRect R = F.TitleRect(1);
  EXPECT_TRUE(AskHint(F.Grid, TPoint(R.Left + 2, R.Top + 3)).HintStr.empty());
  // Narrower than its text: the caption is the hint, over the title.
  C->SetWidth(8);
  R = F.TitleRect(1);
  THintInfo Info = AskHint(F.Grid, TPoint(R.Left + 2, R.Top + 3));
  EXPECT_EQ(Info.HintStr, L"Ad");
  EXPECT_EQ(F.Grid->ScreenToClient(Info.HintPos).Y, R.Top - 1);
  EXPECT_EQ(Info.HintWindowClass, THintWindowClass(THintWindowKv::StaticClass()));
}

TEST(DBGridKvHints, ARightAlignedTitleCutOffOnTheRightShowsItsHint) {
  THintFixture F;
  // Without 3D fixed cells a title's text keeps 3 pixels off its right edge.
  F.Grid->SetOptionsKv(F.Grid->GetOptionsKv() >> dghFixed3D);
  TColumnKv* C = F.Column(2);
  C->GetTitle()->SetToolTips(true);
  C->GetTitle()->SetAlignment(taRightJustify);
  C->GetTitle()->SetCaption(L"F");
  const Integer ClientW = F.Grid->GetClientWidth();
  // The column starts 60 px before the client's right edge and is 200 px wide: its text's right
  // end lies far right of what shows.
  TRect Start = F.TitleRect(2);
  C->SetWidth(200);
  F.Column(1)->SetWidth(std::max(10, F.Column(1)->GetWidth() + (ClientW - 60 - Start.Left)));
  TRect R = F.TitleRect(2);
  ASSERT_LT(R.Left, ClientW);
  THintInfo Info = AskHint(F.Grid, TPoint(R.Left + 3, R.Top + 3));
  EXPECT_EQ(Info.HintStr, L"F");
  // The hint's left: the text's right end less its width less 6.
  F.Grid->GetCanvas()->GetFont()->Assign(C->GetTitle()->GetFont());
  const Integer W = F.Grid->GetCanvas()->TextWidth(L"F");
  const Integer E = R.Left + 200 - 3;
  EXPECT_EQ(F.Grid->ScreenToClient(Info.HintPos).X, E - W - 6);
  // Fully shown, the same title fits and shows none.
  C->SetWidth(40);
  F.Column(1)->SetWidth(40);
  R = F.TitleRect(2);
  EXPECT_TRUE(AskHint(F.Grid, TPoint(R.Left + 3, R.Top + 3)).HintStr.empty());
}

TEST(DBGridKvHints, AFlatGridPlacesTheHintOneMorePixelUp) {
  THintFixture F;
  F.Grid->SetFlat(true);
  TColumnKv* C = F.Column(1);
  C->GetTitle()->SetToolTips(true);
  C->GetTitle()->SetCaption(L"Uzun bir başlık");
  C->SetWidth(20);
  TRect R = F.TitleRect(1);
  THintInfo Info = AskHint(F.Grid, TPoint(R.Left + 2, R.Top + 3));
  EXPECT_EQ(Info.HintStr, L"Uzun bir başlık");
  EXPECT_EQ(F.Grid->ScreenToClient(Info.HintPos).Y, R.Top - 2);
  EXPECT_EQ(F.Grid->ScreenToClient(Info.HintPos).X, R.Left - 1);
}

TEST(DBGridKvHints, TheDataHintStartsWithTheScreensHintFont) {
  THintFixture F;
  Screen->GetHintFont()->SetName(L"Tahoma");
  Screen->GetHintFont()->SetSize(13);
  String Name;
  Integer Size = 0;
  TFont* Seen = nullptr;
  F.Grid->SetOnDataHintShow(TDBGridKvDataHintShowEvent(
      [&](TCustomDBGridKv*, const TPoint&, const TGridCoord&, const TPoint&, TColumnKv*,
          TDBAxisGridDataHintParamsKv* Params, bool& Processed) {
        Seen = Params->HintFont;
        Name = Params->HintFont->GetName();
        Size = Params->HintFont->GetSize();
        Params->HintStr = L"handled";
        Processed = true;
      }));
  TRect R = F.Grid->CellRect(F.Grid->DataColToGridCol(1), F.Grid->GetTopDataOffset(), false);
  THintInfo Info = AskHint(F.Grid, TPoint(R.Left + 2, R.Top + 2));
  EXPECT_EQ(Name, L"Tahoma");
  EXPECT_EQ(Size, 13);
  EXPECT_EQ(Info.HintStr, L"handled");
  EXPECT_EQ(Info.HintData, static_cast<void*>(Seen));
}

TEST(DBGridKvHints, PauseIsZeroOverDataCellsWithToolTipsElseTheApplications) {
  THintFixture F;
  Application->SetHintPause(321);
  F.Column(1)->SetToolTips(true);
  struct TCase {
    Integer DataCol;
    Integer Pause;
  } Cases[] = {{1, 0}, {2, 321}};
  for (const TCase& C : Cases) {
    TRect R = F.Grid->CellRect(F.Grid->DataColToGridCol(C.DataCol), F.Grid->GetTopDataOffset(), false);
    TPoint OnScreen = F.Grid->ClientToScreen(TPoint(R.Left + 2, R.Top + 2));
    ::SetCursorPos(OnScreen.X, OnScreen.Y);
    Integer Pause = 999;
    F.Grid->Perform(CM_HINTSHOWPAUSE, 0, LPARAM(&Pause));
    EXPECT_EQ(Pause, C.Pause) << C.DataCol;
  }
  Application->SetHintPause(500);
}

// With grouping the footer area starts with the grid-level totals: a total row shows its own text,
// and the column footer rows after it are counted from 0 again.
TEST(DBGridKvHints, FooterRowsUnderTheGroupTotalsNameTheirOwnFooter) {
  dbgridgrouptest::TGroupFixture F({{L"A"}, {L"B"}});
  F.Form->Show();
  ctltest::Pump();
  Application->SetHintPause(321);
  F.Grid->SetFooterRowCount(1);
  TColumnKv* Id = F.Column(L"ID");
  Id->GetFooter()->SetValueType(fvtStaticText);
  Id->GetFooter()->SetValue(L"Sütun altlığının uzun metni");
  Id->GetFooter()->SetToolTips(true);
  F.AddLevel(L"KEY");
  TGridDataGroupFooterKv* Total = F.Groups()->GetFooters()->Add();
  Total->SetVisible(true);
  Total->GetColumnItems()->GetItem(0)->SetValueType(gfvStaticTextKv);
  Total->GetColumnItems()->GetItem(0)->SetText(L"Genel toplamın uzun metni");
  F.Groups()->SetActive(true);
  Id->SetWidth(20);
  ASSERT_EQ(F.Grid->GetFullFooterRowCount(), 2);
  const Integer Base = F.Grid->GetRowCount();
  struct TCase {
    Integer Row;
    const wchar_t* Hint;
    Integer Pause;
  } Cases[] = {{Base, L"Genel toplamın uzun metni", 321}, {Base + 1, L"Sütun altlığının uzun metni", 0}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Row - Base);
    const TRect R = F.Grid->CellRect(F.Grid->DataColToGridCol(0), C.Row, false);
    const TPoint P(R.Left + 2, R.Top + 2);
    EXPECT_EQ(AskHint(F.Grid, P).HintStr, C.Hint);
    const TPoint OnScreen = F.Grid->ClientToScreen(P);
    ::SetCursorPos(OnScreen.X, OnScreen.Y);
    Integer Pause = 999;
    F.Grid->Perform(CM_HINTSHOWPAUSE, 0, LPARAM(&Pause));
    EXPECT_EQ(Pause, C.Pause);
  }
  Application->SetHintPause(500);
  Application->CancelHint();
}
