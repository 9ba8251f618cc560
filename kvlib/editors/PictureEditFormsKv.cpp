#include "kvlib/editors/PictureEditFormsKv.h"

#include "framework/ExtCtrls.h"
#include "framework/ExtDlgs.h"
#include "framework/StdCtrls.h"
#include "kvlib/editors/dbctrls/DBImageKv.h"
#include "kvlib/foundation/KvLibLangConsts.h"

TPictureEditorDialogClassKv PictureEditorDialogClass = TPictureEditorDialog::StaticClass();

namespace PictureEditFormsKv {

TComponentRef<TCustomPictureEditorDialog>& Shared() {
  static TComponentRef<TCustomPictureEditorDialog> Dialog;
  return Dialog;
}

struct TUnit {
  TUnit() { PictureEditDialogProc = &PictureEditDialogKv; }
} Unit;

TButton* MakeButton(TWinControl* Parent, TComponent* Owner, Integer L, Integer T, const String& Caption,
                    const TNotifyEvent& OnClick) {
  auto* B = new TButton(Owner);
  B->SetParent(Parent);
  B->SetBounds(L, T, 75, 23);
  B->SetCaption(Caption);
  B->SetOnClick(OnClick);
  return B;
}

}  // namespace PictureEditFormsKv

TPictureEditorDialog::TPictureEditorDialog(TComponent* AOwner) : TCustomPictureEditorDialog(AOwner) {
  using PictureEditFormsKv::MakeButton;
  SetCaption(L"Picture Editor");
  SetBorderIcons(TBorderIcons{biSystemMenu});
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientWidth(392);
  SetClientHeight(321);
  OKButton = MakeButton(this, this, 308, 12, L"OK", nullptr);
  OKButton->SetHeight(25);
  OKButton->SetDefault(true);
  OKButton->SetModalResult(mrOk);
  CancelButton = MakeButton(this, this, 308, 41, L"Cancel", nullptr);
  CancelButton->SetHeight(25);
  CancelButton->SetCancel(true);
  CancelButton->SetModalResult(mrCancel);
  GroupBox1 = new TGroupBox(this);
  GroupBox1->SetParent(this);
  GroupBox1->SetBounds(10, 7, 289, 306);
  ImageShape = new TShape(this);
  ImageShape->SetParent(GroupBox1);
  ImageShape->SetBounds(8, 8, 274, 254);
  Load = MakeButton(GroupBox1, this, 10, 270, L"&Load...", {this, &TPictureEditorDialog::LoadClick});
  Save = MakeButton(GroupBox1, this, 90, 270, L"&Save...", {this, &TPictureEditorDialog::SaveClick});
  Clear = MakeButton(GroupBox1, this, 170, 270, L"&Clear", {this, &TPictureEditorDialog::ClearClick});
  bCut = MakeButton(this, this, 308, 86, L"Cut", {this, &TPictureEditorDialog::bCutClick});
  bCopy = MakeButton(this, this, 308, 113, L"Copy", {this, &TPictureEditorDialog::bCopyClick});
  bPaste = MakeButton(this, this, 308, 140, L"Paste", {this, &TPictureEditorDialog::bPasteClick});
  bZoomIn = MakeButton(this, this, 308, 182, L"Zoom In", {this, &TPictureEditorDialog::bZoomInClick});
  bZoomOut = MakeButton(this, this, 308, 209, L"Zoom Out", {this, &TPictureEditorDialog::bZoomOutClick});
  bReset = MakeButton(this, this, 308, 236, L"Reset", {this, &TPictureEditorDialog::bResetClick});
  OpenDialog = new TOpenPictureDialog(this);
  SaveDialog = new TSavePictureDialog(this);
  SaveDialog->SetFilter(
      L"All (*.bmp;*.ico;*.emf;*.wmf)|*.bmp;*.ico;*.emf;*.wmf|Bitmaps (*.bmp)|*.bmp|Icons (*.ico)|*.ico|"
      L"Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf");
  SaveDialog->SetOptions(SaveDialog->GetOptions() << ofOverwritePrompt);
  Save->SetEnabled(false);
  Image = new TDBImageKv(this);
  Image->SetParent(ImageShape->GetParent());
  Image->SetBounds(ImageShape->GetLeft(), ImageShape->GetTop(), ImageShape->GetWidth(), ImageShape->GetHeight());
  Image->SetAnchors(ImageShape->GetAnchors());
  Image->SetColor(TColor(0xC0DCC0));
  UpdateCaptions();
}

void TPictureEditorDialog::UpdateCaptions() {
  TKvLibLanguageConsts* T = KvLibLanguageConsts();
  SetCaption(T->GetPictureEditorDialog_Caption());
  Load->SetCaption(T->GetPictureEditorDialog_Load());
  Save->SetCaption(T->GetPictureEditorDialog_Save());
  Clear->SetCaption(T->GetPictureEditorDialog_Clear());
  bCut->SetCaption(T->GetPictureEditorDialog_Cut());
  bCopy->SetCaption(T->GetPictureEditorDialog_Copy());
  bPaste->SetCaption(T->GetPictureEditorDialog_Paste());
  bZoomIn->SetCaption(T->GetPictureEditorDialog_ZoomIn());
  bZoomOut->SetCaption(T->GetPictureEditorDialog_ZoomOut());
  bReset->SetCaption(T->GetPictureEditorDialog_Reset());
}

void TPictureEditorDialog::WMSettingChange(TMessage& Message) {
  inherited::Dispatch(&Message);
  UpdateCaptions();
}

void TPictureEditorDialog::EnableOperations(Integer Ops) {
  bCut->SetEnabled(Ops & peoCutKv);
  bCopy->SetEnabled(Ops & peoCopyKv);
  bPaste->SetEnabled(Ops & peoPasteKv);
  Load->SetEnabled(Ops & peoLoadKv);
  Save->SetEnabled(Ops & peoSaveKv);
  Clear->SetEnabled(Ops & peoClearKv);
  bZoomIn->SetEnabled(Ops & peoZoomKv);
  bZoomOut->SetEnabled(Ops & peoZoomKv);
  bReset->SetEnabled(Ops & (peoZoomKv | peoResetKv));
}

bool TPictureEditorDialog::Edit(TPicture* Picture, Integer AllowsOperations) {
  Image->SetPicture(Picture);
  Image->ResetZoom();
  Image->ResetPos();
  EnableOperations(AllowsOperations);
  if (ShowModal() != mrOk) return false;
  Picture->Assign(Image->GetPicture());
  return true;
}

void TPictureEditorDialog::UpdateSaveClear() {
  bool Has = !Image->IsEmpty();
  Save->SetEnabled(Has);
  Clear->SetEnabled(Has);
}

void TPictureEditorDialog::LoadClick(TObject*) {
  if (!OpenDialog->Execute()) return;
  Image->GetPicture()->LoadFromFile(OpenDialog->GetFileName());
  UpdateSaveClear();
}

void TPictureEditorDialog::SaveClick(TObject*) {
  TGraphic* G = Image->GetPicture()->GetGraphic();
  if (!G) return;
  SaveDialog->SetDefaultExt(GraphicExtension(G->ClassType()));
  SaveDialog->SetFilter(GraphicFilter(G->ClassType()));
  if (SaveDialog->Execute()) Image->GetPicture()->SaveToFile(SaveDialog->GetFileName());
}

void TPictureEditorDialog::ClearClick(TObject*) {
  Image->GetPicture()->SetGraphic(nullptr);
  Save->SetEnabled(false);
  Clear->SetEnabled(false);
}

void TPictureEditorDialog::bCutClick(TObject*) { Image->CutToClipboard(); }
void TPictureEditorDialog::bCopyClick(TObject*) { Image->CopyToClipboard(); }
void TPictureEditorDialog::bPasteClick(TObject*) { Image->PasteFromClipboard(); }
void TPictureEditorDialog::bZoomInClick(TObject*) { Image->TemporaryZoomTo(Image->GetZoom() + 10); }
void TPictureEditorDialog::bZoomOutClick(TObject*) { Image->TemporaryZoomTo(Image->GetZoom() - 10); }

void TPictureEditorDialog::bResetClick(TObject*) {
  Image->ResetZoom();
  Image->ResetPos();
}

TCustomPictureEditorDialog* SharedPictureEditorDialogKv() {
  auto& Shared = PictureEditFormsKv::Shared();
  if (!Shared) {
    TCustomPictureEditorDialog* D = PictureEditorDialogClass.Create(Application);
    D->AfterConstruction();
    Shared = D;
  }
  return Shared;
}

bool PictureEditDialogKv(TPicture* Picture) { return SharedPictureEditorDialogKv()->Edit(Picture, peoAllKv); }
