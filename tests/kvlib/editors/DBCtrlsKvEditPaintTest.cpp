// The data-aware edit's own painting, tooltip and height: text it paints itself by its alignment
// until it has the focus, password characters, the text of a painted copy, the colours, the
// tooltip for text that does not fit, and the height from the border, the font and the images.

#include "kvlib/editors/DBCtrlsKv.h"

#include <gtest/gtest.h>

#include "framework/DB.h"
#include "framework/ImgList.h"
#include "framework/StdCtrls.h"
#include "framework/Themes.h"
#include "framework/graphics/Bitmap.h"
#include "kvlib/foundation/ButtonsKvTestUtil.h"
#include "tests/framework/db/ArrayDataSet.h"

using namespace ctltest;

namespace {

// An edit and a plain edit to take the focus, on a shown form.
struct TPaintedEditForm {
  TFormHolder F{320, 120};
  TDBEditKv* Edit;
  TEdit* Other;
  TPaintedEditForm() {
    Edit = new TDBEditKv(F.Form);
    Edit->SetParent(F.Form);
    Edit->SetBounds(10, 10, 200, 21);
    Other = new TEdit(F.Form);
    Other->SetParent(F.Form);
    Other->SetBounds(10, 60, 120, 21);
    F->Show();
    Other->SetFocus();
    Pump();
  }
  // The columns of the edit's client area where its painting differs from its background.
  std::pair<Integer, Integer> InkColumns() {
    const TRect C = Edit->GetClientRect();
    TBitmap B(C.Width(), C.Height());
    const TColor Back = ColorToRGB(Edit->GetActualBackColor());
    B.GetCanvas()->GetBrush()->SetColor(Back);
    B.GetCanvas()->FillRect(C);
    Edit->Perform(WM_PAINT, WPARAM(B.GetCanvas()->GetHandle()), 0);
    Integer First = -1, Last = -1;
    for (Integer X = 0; X < C.Width(); ++X)
      for (Integer Y = 2; Y < C.Height() - 2; ++Y)
        if (B.GetCanvas()->GetPixel(X, Y) != Back) {
          if (First < 0) First = X;
          Last = X;
          break;
        }
    return {First, Last};
  }
};

// The height the edit's rule gives: the border allowance and the taller of the font's text and
// the edit image's pictures (when they set the height).
Integer RuleHeight(TDBEditKv* Edit, Integer Content) {
  const Integer Border = GetSystemMetrics(SM_CYBORDER);
  Integer Allowance = Border * (Edit->GetCtl3D() ? 8 : 6);
  if (Edit->GetFlat()) Allowance -= 2;
  return Allowance + Content;
}

}  // namespace

// Left-aligned, or focused, the window paints its text; otherwise the edit paints it itself at
// the side its alignment says.
TEST(DBEditPainting, OwnTextFollowsTheAlignmentUntilTheEditIsFocused) {
  TPaintedEditForm T;
  T.Edit->SetText(L"WWWW");
  const Integer Width = T.Edit->GetClientRect().Width();
  EXPECT_FALSE(T.Edit->OwnPainting());  // left-aligned
  const struct {
    TAlignment Alignment;
    Integer MinFirst, MaxLast;  // where the ink may lie
  } Cases[] = {
      {taRightJustify, Width / 2, Width},
      {taCenter, Width / 4, Width * 3 / 4},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(Integer(C.Alignment));
    T.Edit->SetAlignment(C.Alignment);
    Pump();
    EXPECT_TRUE(T.Edit->OwnPainting());
    auto [First, Last] = T.InkColumns();
    EXPECT_GE(First, C.MinFirst);
    EXPECT_LE(Last, C.MaxLast);
    EXPECT_LT(First, Last);
  }
  // Focused, the window paints even a right-aligned edit.
  T.Edit->SetFocus();
  Pump();
  EXPECT_FALSE(T.Edit->OwnPainting());
}

// A password edit paints as many password characters as its text has, whatever the text is.
TEST(DBEditPainting, PasswordTextIsPaintedAsItsCharacters) {
  TPaintedEditForm A, B;
  for (auto* T : {&A, &B}) {
    T->Edit->SetAlignment(taRightJustify);
    T->Edit->SetPasswordChar(L'*');
  }
  A.Edit->SetText(L"iiii");
  B.Edit->SetText(L"WWWW");
  Pump();
  EXPECT_EQ(A.InkColumns(), B.InkColumns());
  B.Edit->SetText(L"WWWWWW");
  Pump();
  EXPECT_LT(B.InkColumns().first, A.InkColumns().first) << "two more characters reach further left";
}

// A copy a grid paints shows the field's display text in the edit's letter case; the edit itself
// paints what it holds.
TEST(DBEditPainting, PaintedCopyShowsTheFieldsTextInTheEditsCase) {
  TArrayDataSet DS{nullptr};
  DS.GetFieldDefs()->Add(L"CITY", ftWideString, 20);
  DS.Open();
  DS.AppendRecord({L"Bursa"});
  TDataSource Source{nullptr};
  Source.SetDataSet(&DS);
  const struct {
    TEditCharCase Case;
    const wchar_t* Copy;
  } Cases[] = {{ecNormal, L"Bursa"}, {ecUpperCase, L"BURSA"}, {ecLowerCase, L"bursa"}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(Integer(C.Case));
    TDBEditKv Edit(nullptr);
    Edit.SetCharCase(C.Case);
    Edit.SetDataSource(&Source);
    Edit.SetDataField(L"CITY");
    Edit.SetEditText(L"yazılan");
    Edit.SetControlState(Edit.GetControlState() + TControlState{csPaintCopy});
    EXPECT_EQ(Edit.GetDisplayTextForPaintCopy(), C.Copy);
    EXPECT_TRUE(Edit.OwnPainting());
    Edit.SetControlState(Edit.GetControlState() - TControlState{csPaintCopy});
    EXPECT_EQ(Edit.GetDisplayTextForPaintCopy(), L"yazılan");
    Edit.SetDataSource(nullptr);
  }
  // Unbound, a copy shows the edit's own text.
  TDBEditKv Unbound(nullptr);
  Unbound.SetText(L"kendi");
  Unbound.SetControlState(Unbound.GetControlState() + TControlState{csPaintCopy});
  EXPECT_EQ(Unbound.GetDisplayTextForPaintCopy(), L"kendi");
}

// The colours: the edit's own through the style's system colours, grey text while disabled, and
// the custom style's edit colours while one is active.
TEST(DBEditPainting, ColoursFollowTheStateAndTheActiveStyle) {
  TDBEditKv Edit(nullptr);
  Edit.SetColor(clInfoBk);
  Edit.GetFont()->SetColor(clRed);
  EXPECT_EQ(Edit.GetActualBackColor(), StyleServices()->GetSystemColor(clInfoBk));
  EXPECT_EQ(Edit.GetActualFontColor(), StyleServices()->GetSystemColor(clRed));
  Edit.SetEnabled(false);
  EXPECT_EQ(Edit.GetActualFontColor(), StyleServices()->GetSystemColor(clGrayText));
  ASSERT_TRUE(TStyleManager::TrySetStyle(L"Material Black Pearl"));
  EXPECT_EQ(Edit.GetActualBackColor(), StyleServices()->GetStyleColor(scEditDisabled));
  EXPECT_EQ(Edit.GetActualFontColor(), StyleServices()->GetStyleFontColor(sfEditBoxTextDisabled));
  Edit.SetEnabled(true);
  EXPECT_EQ(Edit.GetActualBackColor(), StyleServices()->GetStyleColor(scEdit));
  EXPECT_EQ(Edit.GetActualFontColor(), StyleServices()->GetStyleFontColor(sfEditBoxTextNormal));
  TStyleManager::TrySetStyle(TStyleManager::SystemStyleName);
}

// With Tooltips a text wider than the text area is the hint, in the tooltip window, at the
// edit's bottom-left corner; a text that fits shows no hint unless the edit's own ShowHint asks.
TEST(DBEditTooltips, TextThatDoesNotFitBecomesTheHint) {
  TPaintedEditForm T;
  T.Edit->SetHint(L"kendi ipucu");
  const String Long(60, L'W');
  const struct {
    bool Tooltips, ShowHint, WordWrap;
    Integer Height;
    const wchar_t* Text;
    bool Tooltip;  // the whole text in the tooltip window
    LRESULT Result;
  } Cases[] = {
      {true, false, false, 21, Long.c_str(), true, 0},
      {true, false, false, 21, L"kısa", false, 1},
      {true, true, false, 21, L"kısa", false, 0},   // the edit's own hint
      {false, true, false, 21, Long.c_str(), false, 0},
      {false, false, false, 21, Long.c_str(), false, 1},
      // Wrapped to the text area, two short lines fit a tall edit but not a one-line one.
      {true, false, true, 60, L"kelime kelime kelime kelime kelime", false, 1},
      {true, false, false, 60, L"kelime kelime kelime kelime kelime", true, 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Tooltips << C.ShowHint << C.WordWrap << " " << C.Text);
    T.Edit->SetAutoSize(false);
    T.Edit->SetWordWrap(C.WordWrap);
    T.Edit->SetBounds(10, 10, C.WordWrap || C.Height > 21 ? 120 : 200, C.Height);
    T.Edit->SetTooltips(C.Tooltips);
    T.Edit->SetOwnShowHint(C.ShowHint);
    T.Edit->SetText(C.Text);
    EXPECT_EQ(T.Edit->GetShowHint(), C.Tooltips || C.ShowHint);
    THintInfo Info;
    Info.HintStr = T.Edit->GetHint();
    Info.HintControl = T.Edit;
    EXPECT_EQ(T.Edit->Perform(CM_HINTSHOW, 0, LPARAM(&Info)), C.Result);
    if (C.Tooltip) {
      EXPECT_EQ(Info.HintStr, C.Text);
      EXPECT_EQ(Info.HintWindowClass, TToolTipsWindow::StaticClass());
      EXPECT_EQ(Info.HintPos, T.Edit->ClientToScreen(TPoint(0, T.Edit->GetClientRect().Height())));
    } else {
      EXPECT_EQ(Info.HintStr, L"kendi ipucu");
    }
  }
}

// An auto-sized single-bordered edit takes its height from the border, the font and the images
// whose height it is to follow; changing the font or AutoSize applies the rule again.
TEST(DBEditHeight, HeightFollowsTheBorderTheFontAndTheImages) {
  TPaintedEditForm T;
  TDBEditKv* E = T.Edit;
  auto Images = buttontest::SolidImages({clRed}, 24, 30);
  EXPECT_EQ(E->GetHeight(), RuleHeight(E, FontHeight(E->GetFont())));
  E->SetFlat(true);
  E->SetHeight(50);
  E->GetFont()->SetSize(14);
  EXPECT_EQ(E->GetHeight(), RuleHeight(E, FontHeight(E->GetFont())));
  E->SetCtl3D(false);
  E->GetFont()->SetSize(9);
  EXPECT_EQ(E->GetHeight(), RuleHeight(E, FontHeight(E->GetFont())));
  // Pictures taller than the text set the height only while the edit image says so.
  E->SetImages(Images.get());
  E->GetEditImageObj()->SetUseImageHeight(true);
  E->GetFont()->SetSize(8);
  EXPECT_EQ(E->GetHeight(), RuleHeight(E, 30));
  E->GetEditImageObj()->SetUseImageHeight(false);
  E->GetFont()->SetSize(9);
  EXPECT_EQ(E->GetHeight(), RuleHeight(E, FontHeight(E->GetFont())));
  // Without AutoSize the height is the caller's; turning it back on applies the rule.
  E->SetAutoSize(false);
  E->SetHeight(44);
  E->GetFont()->SetSize(12);
  EXPECT_EQ(E->GetHeight(), 44);
  E->SetAutoSize(true);
  EXPECT_EQ(E->GetHeight(), RuleHeight(E, FontHeight(E->GetFont())));
  E->SetImages(nullptr);
}
