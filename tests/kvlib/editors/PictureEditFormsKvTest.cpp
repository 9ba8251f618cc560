// The picture editor dialog: one shared dialog, its captions, the operation bits and OK / Cancel.

#include "kvlib/editors/PictureEditFormsKv.h"

#include <gtest/gtest.h>

#include "framework/StdCtrls.h"
#include "kvlib/editors/DBCtrlsKv.h"
#include "kvlib/editors/EditorsModalAnswerTestUtil.h"

using namespace ctltest;

namespace {
TPictureEditorDialog* SharedPictureDialog() {
  return static_cast<TPictureEditorDialog*>(SharedPictureEditorDialogKv());
}
}  // namespace

TEST(PictureEditorDialog, OneSharedDialogWithTheFamilysCaptions) {
  EXPECT_EQ(PictureEditDialogProc, &PictureEditDialogKv);
  TPictureEditorDialog* D = SharedPictureDialog();
  ASSERT_NE(D, nullptr);
  EXPECT_EQ(D, SharedPictureDialog());
  EXPECT_EQ(D->GetOwner(), Application);
  EXPECT_EQ(D->GetCaption(), L"Resim düzenleyici");
  EXPECT_EQ(D->Load->GetCaption(), L"Yükle...");
  EXPECT_EQ(D->bZoomOut->GetCaption(), L"Uzaklaştır");
  EXPECT_EQ(D->Image->GetParent(), D->ImageShape->GetParent());
  EXPECT_EQ(D->Image->GetBoundsRect(), D->ImageShape->GetBoundsRect());
}

TEST(PictureEditorDialog, OperationBitsEnableTheirButtons) {
  TPictureEditorDialog* D = SharedPictureDialog();
  struct {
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
    TModalFormAnswer Answer([] { return static_cast<TCustomForm*>(SharedPictureDialog()); },
                            [Ok](TCustomForm* F) {
                              auto* D = static_cast<TPictureEditorDialog*>(F);
                              EXPECT_FALSE(D->Clear->GetEnabled()) << "no operation allowed";
                              EXPECT_EQ(D->Image->GetPicture()->GetWidth(), 10);
                              D->Image->GetPicture()->SetGraphic(nullptr);
                              D->SetModalResult(Ok ? mrOk : mrCancel);
                            });
    EXPECT_EQ(SharedPictureDialog()->Edit(&P, 0), Ok);
    EXPECT_EQ(Answer.Shown(), 1);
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
  EXPECT_EQ(D->Image->GetZoom(), 120);
  D->bZoomOutClick(nullptr);
  EXPECT_EQ(D->Image->GetZoom(), 110);
  D->bResetClick(nullptr);
  EXPECT_EQ(D->Image->GetZoom(), 100);
  D->ClearClick(nullptr);
  EXPECT_TRUE(D->Image->IsEmpty());
  EXPECT_FALSE(D->Save->GetEnabled());
  EXPECT_FALSE(D->Clear->GetEnabled());
}
