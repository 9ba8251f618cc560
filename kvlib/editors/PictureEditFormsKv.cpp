/*
 * Lets the user view and change a picture in a modal dialog that is made once and reused.
 * PictureEditDialogKv fetches the shared dialog and calls Edit, which loads the caller's picture
 * into an image control, enables buttons by operation bits, and assigns the result back only after
 * OK. The button handlers work on the image control's own picture in between. The image control is
 * not in the form resource: Loaded creates it over a placeholder shape, so the other methods need
 * Loaded to have run.
 */
#include "kvlib/editors/PictureEditFormsKv.h"

#include "framework/ExtCtrls.h"
#include "framework/ExtDlgs.h"
#include "framework/StdCtrls.h"
#include "kvlib/editors/dbctrls/DBImageKv.h"
#include "kvlib/foundation/KvLibLangConsts.h"

PUBLISHED_DEF(TPictureEditorDialog) {
  METHOD(LoadClick);
  METHOD(SaveClick);
  METHOD(ClearClick);
  METHOD(bCutClick);
  METHOD(bCopyClick);
  METHOD(bPasteClick);
  METHOD(bZoomInClick);
  METHOD(bZoomOutClick);
  METHOD(bResetClick);
}

TPictureEditorDialogClassKv PictureEditorDialogClass = TPictureEditorDialog::StaticClass();

namespace PictureEditFormsKv {

// A function-local static is built on first call, so the reference does not depend on the order in
// which globals are initialised.
TComponentRef<TCustomPictureEditorDialog>& Shared() {
  static TComponentRef<TCustomPictureEditorDialog> Dialog;
  return Dialog;
}

}  // namespace PictureEditFormsKv

void PictureEditFormsKvStartup() {
  // The dialog's resource names the framework's controls it is made of.
  RegisterClasses({TButton::StaticClass(), TGroupBox::StaticClass(), TShape::StaticClass(),
                   TOpenPictureDialog::StaticClass(), TSavePictureDialog::StaticClass()});
  if (!GetClass(TPictureEditorDialog::StaticClass()->ClassName())) RegisterClass(TPictureEditorDialog::StaticClass());
  if (!PictureEditDialogProc) PictureEditDialogProc = &PictureEditDialogKv;
}

void PictureEditFormsKvShutdown() {
  // Empties the pointer only if it still holds this routine; a replacement set by the program is
  // kept.
  if (PictureEditDialogProc == &PictureEditDialogKv) PictureEditDialogProc = nullptr;
}

TPictureEditorDialog::TPictureEditorDialog(TComponent* AOwner)
    : TCustomPictureEditorDialog(AOwner, TFromResourceKv{}) {}

void TPictureEditorDialog::Loaded() {
  inherited::Loaded();
  // A descendant with a resource of its own loads twice: the image is made once.
  if (Image) return;
  OKButton = RequireComponent<TButton>(this, L"OKButton");
  CancelButton = RequireComponent<TButton>(this, L"CancelButton");
  GroupBox1 = RequireComponent<TGroupBox>(this, L"GroupBox1");
  ImageShape = RequireComponent<TShape>(this, L"ImageShape");
  Load = RequireComponent<TButton>(this, L"Load");
  Save = RequireComponent<TButton>(this, L"Save");
  Clear = RequireComponent<TButton>(this, L"Clear");
  bCut = RequireComponent<TButton>(this, L"bCut");
  bCopy = RequireComponent<TButton>(this, L"bCopy");
  bPaste = RequireComponent<TButton>(this, L"bPaste");
  bZoomIn = RequireComponent<TButton>(this, L"bZoomIn");
  bZoomOut = RequireComponent<TButton>(this, L"bZoomOut");
  bReset = RequireComponent<TButton>(this, L"bReset");
  OpenDialog = RequireComponent<TOpenPictureDialog>(this, L"OpenDialog");
  SaveDialog = RequireComponent<TSavePictureDialog>(this, L"SaveDialog");
  // With no picture yet there is nothing to save; Edit or a later load decides again.
  Save->SetEnabled(false);
  // Takes over the placeholder's parent, bounds and anchors, so moving ImageShape in the resource
  // moves the image and it resizes the same way. The dialog is its owner and frees it.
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
  // Lets the base handle the message first, then rereads the texts, so the dialog, which lives on
  // between uses, picks up captions that changed with the system settings.
  inherited::Dispatch(&Message);
  UpdateCaptions();
}

void TPictureEditorDialog::EnableOperations(Integer Ops) {
  // Each button tests its own bit. For example peoCutKv | peoCopyKv is 3, which enables Cut and
  // Copy and disables the rest.
  bCut->SetEnabled(Ops & peoCutKv);
  bCopy->SetEnabled(Ops & peoCopyKv);
  bPaste->SetEnabled(Ops & peoPasteKv);
  Load->SetEnabled(Ops & peoLoadKv);
  Save->SetEnabled(Ops & peoSaveKv);
  Clear->SetEnabled(Ops & peoClearKv);
  bZoomIn->SetEnabled(Ops & peoZoomKv);
  bZoomOut->SetEnabled(Ops & peoZoomKv);
  // Either bit is enough, because Reset undoes zooming as well as moving: 64 & 192 is nonzero, and
  // so is 128 & 192.
  bReset->SetEnabled(Ops & (peoZoomKv | peoResetKv));
}

bool TPictureEditorDialog::Edit(TPicture* Picture, Integer AllowsOperations) {
  Image->SetPicture(Picture);
  // The dialog is shared, so zoom and position left from the previous picture are reset before
  // showing.
  Image->ResetZoom();
  Image->ResetPos();
  EnableOperations(AllowsOperations);
  // Any result but OK returns before the assignment, which leaves the caller's picture as it was.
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
  // Cancelling the file dialog keeps the present picture and button states.
  if (!OpenDialog->Execute()) return;
  Image->GetPicture()->LoadFromFile(OpenDialog->GetFileName());
  UpdateSaveClear();
}

void TPictureEditorDialog::SaveClick(TObject*) {
  TGraphic* G = Image->GetPicture()->GetGraphic();
  if (!G) return;
  // The extension and filter come from the class of the graphic being shown, so the dialog offers
  // the format the picture is in.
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
// Zooming moves in steps of 10 from the current value: 100 becomes 110, and bZoomOutClick takes it
// back to 100.
void TPictureEditorDialog::bZoomInClick(TObject*) { Image->TemporaryZoomTo(Image->GetZoom() + 10); }
void TPictureEditorDialog::bZoomOutClick(TObject*) { Image->TemporaryZoomTo(Image->GetZoom() - 10); }

void TPictureEditorDialog::bResetClick(TObject*) {
  Image->ResetZoom();
  Image->ResetPos();
}

TCustomPictureEditorDialog* SharedPictureEditorDialogKv() {
  auto& Shared = PictureEditFormsKv::Shared();
  // PictureEditorDialogClass is read only while no dialog exists, so changing it later has no
  // effect on one already made.
  if (!Shared) {
    TCustomPictureEditorDialog* D = PictureEditorDialogClass.Create(Application);
    // Runs before the reference is stored, so if it throws, the reference stays empty.
    D->AfterConstruction();
    Shared = D;
  }
  return Shared;
}

bool PictureEditDialogKv(TPicture* Picture) { return SharedPictureEditorDialogKv()->Edit(Picture, peoAllKv); }
