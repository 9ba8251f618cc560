#pragma once
// RichEditFormsKv: the family's shared rich text editor window, a small word processor in a
// drop-down form: the rich edit with a bar of formatting controls, a status bar (caret line and
// column, "Modified"), file commands and OK / Cancel. One instance serves the program; one
// unnamed variable carries the Rich Text Format text in and out.

#include <string>

#include "framework/Types.h"
#include "kvlib/foundation/DropDownFormKv.h"

class TComboBox;
class TOpenDialog;
class TPanel;
class TRichEdit;
class TSaveDialog;
class TSpeedButton;
class TStatusBar;

// The editor's content as a string: formatted when it starts with "{\rtf" or "{urtf", else plain
// text. Formatted text the editor cannot read leaves the previous text (EStreamError passes on).
class TCustomRichEdit;
void SetRichTextKv(TCustomRichEdit* Editor, const String& Text);
// Lines saved to a string: the Rich Text Format document.
String GetRichTextKv(TCustomRichEdit* Editor);

// The name a save writes to and whether it writes plain text: under the Rich Text filter (1) a
// name without an extension gets ".rtf"; under the text filter (2) the name is kept and the
// content is plain text.
String RichEditSaveFileNameKv(const String& FileName, Integer FilterIndex, bool& PlainText);

class TRichEditWinKv : public TCustomDropDownFormKv {
  DECLARE_CLASS(TRichEditWinKv, TCustomDropDownFormKv)
 public:
  // Builds the window's controls.
  explicit TRichEditWinKv(TComponent* AOwner);
  void AfterConstruction() override;
  // The base forgets the values when the modal loop closes the window, before it would return
  // them; the text is returned here into the set the window was given.
  Integer ShowModal() override;

  TCustomDropDownFormKv* GetGlobalRef() override;
  static TRichEditWinKv* GlobalInstance();
  // The inherited storing, then the editor takes the first variable's text. Reading the values
  // back changes nothing: only OK returns the text (ReturnParams), so Cancel leaves the caller's.
  void SetDynParams(TDynVarsKv* Value) override;

  void CustomDropDownFormKvInitForm(TCustomDropDownFormKv* Sender, TDynVarsKv* DynParams);
  void CustomDropDownFormKvReturnParams(TCustomDropDownFormKv* Sender, TDynVarsKv* DynParams);
  void OKButtonClick(TObject* Sender);
  void CancelButtonClick(TObject* Sender);
  void EditorKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  void RichEditChange(TObject* Sender);
  void SelectionChange(TObject* Sender);
  void BoldButtonClick(TObject* Sender);
  void ItalicButtonClick(TObject* Sender);
  void UnderlineButtonClick(TObject* Sender);
  void AlignButtonClick(TObject* Sender);
  void BulletsButtonClick(TObject* Sender);
  void FontNameChange(TObject* Sender);
  // A size that is not a whole number keeps the current size.
  void FontSizeChange(TObject* Sender);
  void FileOpen(TObject* Sender);
  void FileSave(TObject* Sender);
  void FileSaveAs(TObject* Sender) { FileSave(Sender); }
  void FilePrint(TObject* Sender);
  void EditUndo(TObject* Sender);
  void EditCut(TObject* Sender);
  void EditCopy(TObject* Sender);
  void EditPaste(TObject* Sender);
  // Loads FileName as the open command does (formatted or plain, as the content says).
  void LoadFile(const String& FileName);
  // Writes the content to FileName as the save command does after its dialog (the overwrite
  // question aside); plain text when PlainText.
  void SaveFile(const String& FileName, bool PlainText);
  // The controls follow the selection: styles, font, alignment, status.
  void UpdateControls();

  TDropDownPassParamsKv GetPassParams() const { return FPassParams; }

  // The window's components, owned through its component list.
  TPanel* ToolPanel = nullptr;
  TSpeedButton* OpenButton = nullptr;
  TSpeedButton* SaveButton = nullptr;
  TSpeedButton* PrintButton = nullptr;
  TSpeedButton* CutButton = nullptr;
  TSpeedButton* CopyButton = nullptr;
  TSpeedButton* PasteButton = nullptr;
  TSpeedButton* UndoButton = nullptr;
  TComboBox* FontName = nullptr;
  TComboBox* FontSize = nullptr;
  TSpeedButton* BoldButton = nullptr;
  TSpeedButton* ItalicButton = nullptr;
  TSpeedButton* UnderlineButton = nullptr;
  TSpeedButton* LeftAlign = nullptr;
  TSpeedButton* CenterAlign = nullptr;
  TSpeedButton* RightAlign = nullptr;
  TSpeedButton* BulletsButton = nullptr;
  TRichEdit* Editor = nullptr;
  TStatusBar* StatusBar = nullptr;
  TPanel* BottomPanel = nullptr;
  TSpeedButton* OKButton = nullptr;
  TSpeedButton* CancelButton = nullptr;
  TOpenDialog* OpenDialog = nullptr;
  TSaveDialog* SaveDialog = nullptr;

 private:
  TSpeedButton* AddToolButton(const String& Caption, const String& Hint, const TNotifyEvent& OnClick);
  void UpdateModified();

  String FFileName;
  bool FUpdating = false;
  TDropDownPassParamsKv FPassParams = pspFieldValueKv;
  Integer FToolX = 4;
};
