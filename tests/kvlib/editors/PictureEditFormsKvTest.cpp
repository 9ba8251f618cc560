// The picture editor dialog: one shared dialog, its captions, the operation bits and OK / Cancel.

#include "kvlib/editors/PictureEditFormsKv.h"

#include <gtest/gtest.h>

#include "framework/ExtCtrls.h"
#include "framework/ExtDlgs.h"
#include "framework/StdCtrls.h"
#include "kvlib/editors/DBCtrlsKv.h"
#include "kvlib/editors/EditorsModalAnswerTestUtil.h"

using namespace ctltest;

namespace {
// The cast is unchecked, so the shared dialog has to be a TPictureEditorDialog. Its zoom, picture
// and button states carry over from test to test, so a test sets up whatever state it goes on to
// read.
TPictureEditorDialog* SharedPictureDialog() {
  return static_cast<TPictureEditorDialog*>(SharedPictureEditorDialogKv());
}
}  // namespace

TEST(PictureEditorDialog, OneSharedDialogWithTheFamilysCaptions) {
  // Holds only while the pointer keeps its default, so a test that points it elsewhere must put it
  // back.
  EXPECT_EQ(PictureEditDialogProc, &PictureEditDialogKv);
  TPictureEditorDialog* D = SharedPictureDialog();
  ASSERT_NE(D, nullptr);
  EXPECT_EQ(D, SharedPictureDialog());
  EXPECT_EQ(D->GetOwner(), Application);
  EXPECT_EQ(D->GetCaption(), L"Resim düzenleyici");
  EXPECT_EQ(D->Load->GetCaption(), L"Yükle...");
  EXPECT_EQ(D->bZoomOut->GetCaption(), L"Uzaklaştır");
  // The image has to cover the shape exactly; moving either one alone breaks these two checks.
  EXPECT_EQ(D->Image->GetParent(), D->ImageShape->GetParent());
  EXPECT_EQ(D->Image->GetBoundsRect(), D->ImageShape->GetBoundsRect());
}

TEST(PictureEditorDialog, LaidOutByItsFormResource) {
  TPictureEditorDialog* D = SharedPictureDialog();
  EXPECT_EQ(D->GetClientWidth(), 392);
  EXPECT_EQ(D->GetClientHeight(), 321);
  EXPECT_EQ(D->GetPosition(), poScreenCenter);
  EXPECT_EQ(D->GetBorderIcons(), TBorderIcons{biSystemMenu});
  struct {
    TControl* Control;
    TWinControl* Parent;
    // Left, top, right, bottom within Parent, not within the dialog: Load at {10, 270, 85, 293} is
    // 75 x 23 inside GroupBox1.
    TRect Bounds;
  } Cases[] = {
      {D->OKButton, D, {308, 12, 383, 37}},       {D->CancelButton, D, {308, 41, 383, 66}},
      {D->GroupBox1, D, {10, 7, 299, 313}},       {D->ImageShape, D->GroupBox1, {8, 8, 282, 262}},
      {D->Load, D->GroupBox1, {10, 270, 85, 293}}, {D->Save, D->GroupBox1, {90, 270, 165, 293}},
      {D->Clear, D->GroupBox1, {170, 270, 245, 293}}, {D->bCut, D, {308, 86, 383, 109}},
      {D->bPaste, D, {308, 140, 383, 163}},       {D->bReset, D, {308, 236, 383, 259}},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(C.Control->GetParent(), C.Parent) << C.Control->GetName();
    EXPECT_EQ(C.Control->GetBoundsRect(), C.Bounds) << C.Control->GetName();
  }
  EXPECT_TRUE(D->OKButton->GetDefault());
  EXPECT_EQ(D->OKButton->GetModalResult(), mrOk);
  EXPECT_TRUE(D->CancelButton->GetCancel());
  EXPECT_EQ(D->CancelButton->GetModalResult(), mrCancel);
  EXPECT_TRUE(D->SaveDialog->GetOptions().Contains(ofOverwritePrompt));
  // The first 30 characters are the description with its closing bar; the patterns behind it are
  // not compared.
  EXPECT_EQ(D->SaveDialog->GetFilter().substr(0, 30), L"All (*.bmp;*.ico;*.emf;*.wmf)|");
  // The resource's events reach the dialog's handlers.
  TBitmap Bmp;
  Bmp.SetSize(10, 10);
  D->Image->GetPicture()->SetBitmap(&Bmp);
  D->Image->ResetZoom();
  // Click goes through the button's event, so a handler the resource failed to connect would leave
  // the zoom at 100. ZoomButtonsAndClear calls the handlers directly and could not tell.
  D->bZoomIn->Click();
  EXPECT_EQ(D->Image->GetZoom(), 110);
  D->bReset->Click();
  EXPECT_EQ(D->Image->GetZoom(), 100);
}

TEST(PictureEditorDialog, OperationBitsEnableTheirButtons) {
  TPictureEditorDialog* D = SharedPictureDialog();
  struct {
    // Bits combine with |. peoZoomKv brings bReset along with the two zoom buttons, while
    // peoResetKv enables bReset without them.
    Integer Ops;
    std::vector<TButton*> Enabled;
  } Cases[] = {
      {0, {}},
      {peoCutKv | peoLoadKv, {D->bCut, D->Load}},
      {peoZoomKv, {D->bZoomIn, D->bZoomOut, D->bReset}},
      {peoResetKv | peoSaveKv | peoClearKv, {D->bReset, D->Save, D->Clear}},
      {peoCopyKv | peoPasteKv, {D->bCopy, D->bPaste}},
  };
  std::vector<TButton*> All = {D->bCut, D->bCopy, D->bPaste, D->Load, D->Save,
                               D->Clear, D->bZoomIn, D->bZoomOut, D->bReset};
  for (const auto& C : Cases) {
    // The dialog keeps its state between cases, so the call must also switch off what the last
    // case enabled: bCut and Load, on in the second case, have to be off in the third.
    D->EnableOperations(C.Ops);
    for (TButton* B : All) {
      bool Want = std::find(C.Enabled.begin(), C.Enabled.end(), B) != C.Enabled.end();
      EXPECT_EQ(B->GetEnabled(), Want) << C.Ops << " " << B->GetCaption();
    }
  }
}

TEST(PictureEditorDialog, EditAnswersTheUsersChoice) {
  for (bool Ok : {true, false}) {
    TPicture P;
    TBitmap Bmp;
    Bmp.SetSize(10, 10);
    P.SetBitmap(&Bmp);
    // Set up before Edit, which returns only after the action has clicked a button in the modal
    // dialog.
    TModalFormAnswer Answer([] { return static_cast<TCustomForm*>(SharedPictureDialog()); },
                            [Ok](TCustomForm* F) {
                              auto* D = static_cast<TPictureEditorDialog*>(F);
                              for (TButton* B : {D->bCut, D->bCopy, D->bPaste, D->Load, D->Save, D->Clear,
                                                 D->bZoomIn, D->bZoomOut, D->bReset})
                                EXPECT_FALSE(B->GetEnabled()) << "no operation allowed: " << B->GetName();
                              // OK is no operation, so a mask of 0 leaves it usable.
                              EXPECT_TRUE(D->OKButton->GetEnabled());
                              EXPECT_EQ(D->Image->GetPicture()->GetWidth(), 10);
                              // Empties the dialog's picture only; P changes if the dialog is then
                              // closed with OK.
                              D->Image->GetPicture()->SetGraphic(nullptr);
                              (Ok ? D->OKButton : D->CancelButton)->Click();
                            });
    EXPECT_EQ(SharedPictureDialog()->Edit(&P, 0), Ok);
    // Without this, an Edit that never showed the dialog would skip the checks inside the action
    // unnoticed.
    EXPECT_EQ(Answer.Shown(), 1);
    // A missing graphic and an empty one both count as cleared. OK must have carried the emptied
    // picture into P; Cancel must have left the 10 x 10 bitmap there.
    EXPECT_EQ(P.GetGraphic() == nullptr || P.GetGraphic()->GetEmpty(), Ok);
  }
}

TEST(PictureEditorDialog, ZoomButtonsAndClear) {
  TPictureEditorDialog* D = SharedPictureDialog();
  TBitmap Bmp;
  Bmp.SetSize(10, 10);
  D->Image->GetPicture()->SetBitmap(&Bmp);
  D->Image->ResetZoom();
  D->bZoomInClick(nullptr);
  D->bZoomInClick(nullptr);
  // Each step is 10 percent points: 100, 110, 120, then back to 110 and reset to 100.
  EXPECT_EQ(D->Image->GetZoom(), 120);
  D->bZoomOutClick(nullptr);
  EXPECT_EQ(D->Image->GetZoom(), 110);
  D->bResetClick(nullptr);
  EXPECT_EQ(D->Image->GetZoom(), 100);
  D->ClearClick(nullptr);
  EXPECT_TRUE(D->Image->IsEmpty());
  // An empty picture leaves nothing to save or clear, so ClearClick disables both buttons.
  EXPECT_FALSE(D->Save->GetEnabled());
  EXPECT_FALSE(D->Clear->GetEnabled());
}
