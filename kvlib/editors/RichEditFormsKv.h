#pragma once
// RichEditFormsKv: the family's shared rich text editor window, a small word processor in a
// drop-down form read from its resource: the rich edit with a tool bar, a paragraph ruler with
// its three indent markers, a menu, a status bar (caret line and column, "Modified", hints), file
// commands, dropped files and OK / Cancel. One instance serves the program; one unnamed variable
// carries the Rich Text Format text in and out.

#include <string>

#include "framework/Types.h"
#include "kvlib/foundation/DropDownFormKv.h"

class TBevel;
class TButton;
class TComboBox;
class TEdit;
class TFontDialog;
class TImageList;
class TLabel;
class TMainMenu;
class TMenuItem;
class TOpenDialog;
class TPanel;
class TPrintDialog;
class TRichEdit;
class TSaveDialog;
class TStatusBar;
class TToolBar;
class TTextAttributes;
class TToolButton;
class TUpDown;

// The editor's content as a string: formatted when it starts with "{\rtf" or "{urtf", else plain
// text. Formatted text the editor cannot read leaves the previous text (EStreamError passes on).
class TCustomRichEdit;
void SetRichTextKv(TCustomRichEdit* Editor, const String& Text);
// Lines saved to a string: the Rich Text Format document.
String GetRichTextKv(TCustomRichEdit* Editor);
// The number of the window's tool-button pictures, in the order of ToolbarImages: open, save,
// print, cut, copy, paste, undo, bold, italic, underline, left, centre, right, bullets, font.
constexpr Integer RichEditToolbarImageCountKv = 15;

// The name a save writes to and whether it writes plain text: under the Rich Text filter (1) a
// name without an extension gets ".rtf"; under the text filter (2) the name is kept and the
// content is plain text.
String RichEditSaveFileNameKv(const String& FileName, Integer FilterIndex, bool& PlainText);

class TRichEditWinKv : public TCustomDropDownFormKv {
  DECLARE_CLASS(TRichEditWinKv, TCustomDropDownFormKv)
  BEGIN_MESSAGE_MAP
    MESSAGE_HANDLER(WM_DROPFILES, TMessage, WMDropFiles)
  END_MESSAGE_MAP

 public:
  // Streams the window's resource.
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

  // ---- Handlers named by the resource
  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormHide(TObject* Sender);
  void FormResize(TObject* Sender);
  // The editor's text keeps its gutter from both sides, whatever the rich edit did meanwhile.
  void FormPaint(TObject* Sender);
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
  void FontSizeOldChange(TObject* Sender);
  void SelectFont(TObject* Sender);
  void FileOpen(TObject* Sender);
  void FileSave(TObject* Sender);
  void FileSaveAs(TObject* Sender) { FileSave(Sender); }
  void FilePrint(TObject* Sender);
  void FileExit(TObject* Sender);
  void EditUndo(TObject* Sender);
  void EditCut(TObject* Sender);
  void EditCopy(TObject* Sender);
  void EditPaste(TObject* Sender);
  void RulerResize(TObject* Sender);
  void RulerItemMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  void RulerItemMouseMove(TObject* Sender, TShiftState Shift, Integer X, Integer Y);
  void FirstIndMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  void LeftIndMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  void RightIndMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  // The application's current hint in the status bar's simple panel; none turns the panel off.
  void ShowHint(TObject* Sender);

  // Loads FileName as the open command does (formatted or plain, as the content says).
  void LoadFile(const String& FileName);
  // Writes the content to FileName as the save command does after its dialog (the overwrite
  // question aside); plain text when PlainText.
  void SaveFile(const String& FileName, bool PlainText);
  // The controls follow the selection: ruler markers, styles, font, alignment, status.
  void UpdateControls();

  TDropDownPassParamsKv GetPassParams() const { return FPassParams; }

  PUBLISHED_DECL(TRichEditWinKv);

  // The window's components, owned through its component list.
  TToolBar* StandardToolBar = nullptr;
  // The tool buttons' pictures, drawn when the window is read.
  TImageList* ToolbarImages = nullptr;
  TToolButton* OpenButton = nullptr;
  TToolButton* SaveButton = nullptr;
  TToolButton* PrintButton = nullptr;
  TToolButton* CutButton = nullptr;
  TToolButton* CopyButton = nullptr;
  TToolButton* PasteButton = nullptr;
  TToolButton* UndoButton = nullptr;
  TComboBox* FontName = nullptr;
  TComboBox* FontSize = nullptr;
  TToolButton* BoldButton = nullptr;
  TToolButton* ItalicButton = nullptr;
  TToolButton* UnderlineButton = nullptr;
  TToolButton* LeftAlign = nullptr;
  TToolButton* CenterAlign = nullptr;
  TToolButton* RightAlign = nullptr;
  TToolButton* BulletsButton = nullptr;
  TToolButton* tbSelectFont = nullptr;
  TEdit* FontSizeOld = nullptr;
  TUpDown* UpDown1 = nullptr;
  TPanel* Ruler = nullptr;
  TLabel* FirstInd = nullptr;
  TLabel* LeftInd = nullptr;
  TLabel* RightInd = nullptr;
  TBevel* RulerLine = nullptr;
  TBevel* Bevel1 = nullptr;
  TRichEdit* Editor = nullptr;
  TStatusBar* StatusBar = nullptr;
  TButton* OKButton = nullptr;
  TButton* CancelButton = nullptr;
  TMainMenu* MainMenu = nullptr;
  TMenuItem* FileNewItem = nullptr;
  TMenuItem* FileOpenItem = nullptr;
  TMenuItem* FileSaveItem = nullptr;
  TMenuItem* FileSaveAsItem = nullptr;
  TMenuItem* FilePrintItem = nullptr;
  TMenuItem* FileExitItem = nullptr;
  TMenuItem* EditUndoItem = nullptr;
  TMenuItem* EditCutItem = nullptr;
  TMenuItem* EditCopyItem = nullptr;
  TMenuItem* EditPasteItem = nullptr;
  TMenuItem* miEditFont = nullptr;
  TOpenDialog* OpenDialog = nullptr;
  TSaveDialog* SaveDialog = nullptr;
  TPrintDialog* PrintDialog = nullptr;
  TFontDialog* FontDialog1 = nullptr;

 protected:
  void Loaded() override;
  void WMDropFiles(TMessage& Message);

 private:
  void UpdateModified();
  // The formatting rectangle: the client area less the gutter on both sides.
  void SetEditorRect();
  void FocusEditor();
  // The selection takes the framework's default font.
  void UseDefaultFont(TTextAttributes* Attributes);
  // The font size box's text, when a whole number above zero, becomes the selection's size.
  void ApplySizeText(const String& Text);

  String FFileName;
  bool FUpdating = false;
  Integer FDragOfs = 0;
  bool FDragging = false;
  TDropDownPassParamsKv FPassParams = pspFieldValueKv;
  TNotifyEvent FSavedOnHint;
  bool FHintHooked = false;
};

// The unit's start (DBCtrlsKvStartup calls it): registers the window's class and those its
// resource names.
void RichEditFormsKvStartup();
