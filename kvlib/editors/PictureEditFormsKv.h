#pragma once
// PictureEditFormsKv: the picture editor dialog, a modal form with a TDBImageKv in its middle and
// buttons to load, save, clear, cut, copy, paste, zoom and reset, read from its form resource. The
// unit installs the shared dialog (made once, owned by the application) as PictureEditDialogProc
// when it starts (PictureEditFormsKvStartup, below).

#include "framework/Forms.h"

class TButton;
class TGroupBox;
class TOpenPictureDialog;
class TPicture;
class TSavePictureDialog;
class TShape;
class TDBImageKv;

class TCustomPictureEditorDialog : public TForm {
  DECLARE_CLASS(TCustomPictureEditorDialog, TForm)
 public:
  // A dialog built in code, without a form resource.
  explicit TCustomPictureEditorDialog(TComponent* AOwner) : TForm(AOwner, 0) {}
  // Shows the dialog modally on a copy of Picture; true, with Picture edited, on OK.
  virtual bool Edit(TPicture* Picture, Integer AllowsOperations) { return false; }

 protected:
  struct TFromResourceKv {};
  // Read from the form resource of its class or of the nearest ancestor that has one.
  TCustomPictureEditorDialog(TComponent* AOwner, TFromResourceKv) : TForm(AOwner) {}
};
using TPictureEditorDialogClassKv = TClassRef<TCustomPictureEditorDialog>;

// Operation bits of Edit's AllowsOperations.
enum : Integer {
  peoCutKv = 1,
  peoCopyKv = 2,
  peoPasteKv = 4,
  peoLoadKv = 8,
  peoSaveKv = 16,
  peoClearKv = 32,
  peoZoomKv = 64,
  peoResetKv = 128,
  peoAllKv = 255
};

class TPictureEditorDialog : public TCustomPictureEditorDialog {
  DECLARE_CLASS(TPictureEditorDialog, TCustomPictureEditorDialog)
  BEGIN_MESSAGE_MAP
    MESSAGE_HANDLER(WM_SETTINGCHANGE, TMessage, WMSettingChange)
  END_MESSAGE_MAP

 public:
  explicit TPictureEditorDialog(TComponent* AOwner);
  bool Edit(TPicture* Picture, Integer AllowsOperations) override;
  // The caption and the button captions from the language texts.
  void UpdateCaptions();
  // The editing buttons by the bits (Edit does this before showing).
  void EnableOperations(Integer AllowsOperations);

  void LoadClick(TObject* Sender);
  void SaveClick(TObject* Sender);
  void ClearClick(TObject* Sender);
  void bCutClick(TObject* Sender);
  void bCopyClick(TObject* Sender);
  void bPasteClick(TObject* Sender);
  void bZoomInClick(TObject* Sender);
  void bZoomOutClick(TObject* Sender);
  void bResetClick(TObject* Sender);

  PUBLISHED_DECL(TPictureEditorDialog);

  // The components, owned through the component list.
  TButton* OKButton = nullptr;
  TButton* CancelButton = nullptr;
  TGroupBox* GroupBox1 = nullptr;
  TShape* ImageShape = nullptr;
  TButton* Load = nullptr;
  TButton* Save = nullptr;
  TButton* Clear = nullptr;
  TButton* bCut = nullptr;
  TButton* bCopy = nullptr;
  TButton* bPaste = nullptr;
  TButton* bZoomIn = nullptr;
  TButton* bZoomOut = nullptr;
  TButton* bReset = nullptr;
  TOpenPictureDialog* OpenDialog = nullptr;
  TSavePictureDialog* SaveDialog = nullptr;
  TDBImageKv* Image = nullptr;

 protected:
  // Finds the resource's components and puts the image over ImageShape.
  void Loaded() override;
  void WMSettingChange(TMessage& Message);

 private:
  // Load's outcome: Save and Clear follow whether there is a picture.
  void UpdateSaveClear();
};

// The class the shared dialog is made of; replaceable before its first use.
extern TPictureEditorDialogClassKv PictureEditorDialogClass;
// The shared dialog, made on first use and owned by the application.
TCustomPictureEditorDialog* SharedPictureEditorDialogKv();
// Edits Picture in the shared dialog with every operation allowed.
bool PictureEditDialogKv(TPicture* Picture);

// The unit's start and end (DBCtrlsKvStartup and DBCtrlsKvShutdown call them): the start registers
// the dialog's classes and installs PictureEditDialogKv as PictureEditDialogProc unless the program
// set a routine of its own; the end empties the seam it filled.
void PictureEditFormsKvStartup();
void PictureEditFormsKvShutdown();
