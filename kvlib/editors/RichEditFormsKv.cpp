#include "kvlib/editors/RichEditFormsKv.h"

#include <algorithm>

#include "framework/Buttons.h"
#include "framework/ComCtrls.h"
#include "framework/Dialogs.h"
#include "framework/ExtCtrls.h"
#include "framework/StdCtrls.h"
#include "framework/SysUtils.h"
#include "kvlib/editors/MemoEditFormsKv.h"

namespace RichEditFormsKv {

struct TUnit {
  TUnit() {
    if (!GetClass(TRichEditWinKv::StaticClass()->ClassName())) RegisterClass(TRichEditWinKv::StaticClass());
  }
} Unit;

bool StartsAsRtf(const String& Text) { return Text.rfind(L"{\\rtf", 0) == 0 || Text.rfind(L"{urtf", 0) == 0; }

int CALLBACK AddFontName(const LOGFONTW* Font, const TEXTMETRICW*, DWORD, LPARAM Data) {
  auto* Names = reinterpret_cast<TStrings*>(Data);
  String Name = Font->lfFaceName;
  if (!Name.empty() && Name[0] != L'@' && Names->IndexOf(Name) < 0) Names->Add(Name);
  return 1;
}

}  // namespace RichEditFormsKv

void SetRichTextKv(TCustomRichEdit* Editor, const String& Text) {
  if (RichEditFormsKv::StartsAsRtf(Text)) {
    TStringStream Stream(Text);
    Editor->GetLines()->LoadFromStream(&Stream);
  } else {
    Editor->GetLines()->SetText(Text);
  }
}

String GetRichTextKv(TCustomRichEdit* Editor) {
  TStringStream Stream;
  Editor->GetLines()->SaveToStream(&Stream);
  return Stream.GetDataString();
}

String RichEditSaveFileNameKv(const String& FileName, Integer FilterIndex, bool& PlainText) {
  PlainText = FilterIndex == 2;
  if (PlainText || !ExtractFileExt(FileName).empty()) return FileName;
  return FileName + L".rtf";
}

// ---- The window -------------------------------------------------------------------------------

TSpeedButton* TRichEditWinKv::AddToolButton(const String& Caption, const String& Hint, const TNotifyEvent& OnClick) {
  auto* B = new TSpeedButton(this);
  B->SetParent(ToolPanel);
  B->SetBounds(FToolX, 2, 24, 22);
  B->SetCaption(Caption);
  B->SetHint(Hint);
  B->SetFlat(true);
  B->SetOnClick(OnClick);
  FToolX += 25;
  return B;
}

TRichEditWinKv::TRichEditWinKv(TComponent* AOwner) : TCustomDropDownFormKv(AOwner, 0) {
  SetCaption(L"Rich Editor");
  SetBorderIcons(TBorderIcons());
  SetPosition(poScreenCenter);
  SetClientWidth(771);
  SetClientHeight(408);
  SetDropDownMode(true);
  SetShowHint(true);
  SetOnInitForm({this, &TRichEditWinKv::CustomDropDownFormKvInitForm});
  SetOnReturnParams({this, &TRichEditWinKv::CustomDropDownFormKvReturnParams});

  ToolPanel = new TPanel(this);
  ToolPanel->SetParent(this);
  ToolPanel->SetAlign(alTop);
  ToolPanel->SetHeight(26);
  ToolPanel->SetBevelOuter(bvNone);
  OpenButton = AddToolButton(L"O", L"Open|Open an existing file", {this, &TRichEditWinKv::FileOpen});
  SaveButton = AddToolButton(L"S", L"Save|Save current file", {this, &TRichEditWinKv::FileSave});
  PrintButton = AddToolButton(L"P", L"Print|Print current file", {this, &TRichEditWinKv::FilePrint});
  FToolX += 6;
  CutButton = AddToolButton(L"X", L"Cut|Delete selected item", {this, &TRichEditWinKv::EditCut});
  CopyButton = AddToolButton(L"C", L"Copy|Copy selected item to clipboard", {this, &TRichEditWinKv::EditCopy});
  PasteButton = AddToolButton(L"V", L"Paste|Paste contents of clipboard", {this, &TRichEditWinKv::EditPaste});
  UndoButton = AddToolButton(L"U", L"Undo|Undo the last action", {this, &TRichEditWinKv::EditUndo});
  FToolX += 6;
  FontName = new TComboBox(this);
  FontName->SetParent(ToolPanel);
  FontName->SetBounds(FToolX, 2, 150, 22);
  FontName->SetHint(L"Font Name|Select font name");
  FontName->SetDropDownCount(10);
  FontName->SetOnChange({this, &TRichEditWinKv::FontNameChange});
  FToolX += 154;
  FontSize = new TComboBox(this);
  FontSize->SetParent(ToolPanel);
  FontSize->SetBounds(FToolX, 2, 45, 22);
  FontSize->SetDropDownCount(16);
  FontSize->SetOnChange({this, &TRichEditWinKv::FontSizeChange});
  for (const wchar_t* S : {L"8", L"9", L"10", L"11", L"12", L"14", L"16", L"18", L"20", L"22", L"24", L"26", L"28",
                           L"36", L"48", L"72"})
    FontSize->GetItems()->Add(S);
  FToolX += 50;
  BoldButton = AddToolButton(L"B", L"Bold", {this, &TRichEditWinKv::BoldButtonClick});
  ItalicButton = AddToolButton(L"I", L"Italic", {this, &TRichEditWinKv::ItalicButtonClick});
  UnderlineButton = AddToolButton(L"U", L"Underline", {this, &TRichEditWinKv::UnderlineButtonClick});
  for (TSpeedButton* B : {BoldButton, ItalicButton, UnderlineButton}) B->SetAllowAllUp(true);
  BoldButton->SetGroupIndex(11);
  ItalicButton->SetGroupIndex(12);
  UnderlineButton->SetGroupIndex(13);
  FToolX += 6;
  LeftAlign = AddToolButton(L"L", L"Align Left", {this, &TRichEditWinKv::AlignButtonClick});
  CenterAlign = AddToolButton(L"=", L"Center", {this, &TRichEditWinKv::AlignButtonClick});
  RightAlign = AddToolButton(L"R", L"Align Right", {this, &TRichEditWinKv::AlignButtonClick});
  LeftAlign->SetTag(0);
  RightAlign->SetTag(1);
  CenterAlign->SetTag(2);
  for (TSpeedButton* B : {LeftAlign, CenterAlign, RightAlign}) B->SetGroupIndex(1);
  BulletsButton = AddToolButton(L"*", L"Bullets|Enter bullet mode", {this, &TRichEditWinKv::BulletsButtonClick});
  BulletsButton->SetAllowAllUp(true);
  BulletsButton->SetGroupIndex(14);

  BottomPanel = new TPanel(this);
  BottomPanel->SetParent(this);
  BottomPanel->SetAlign(alBottom);
  BottomPanel->SetHeight(30);
  BottomPanel->SetBevelOuter(bvNone);
  OKButton = new TSpeedButton(this);
  OKButton->SetParent(BottomPanel);
  OKButton->SetBounds(771 - 160, 4, 75, 22);
  OKButton->SetAnchors(TAnchors{akTop, akRight});
  OKButton->SetCaption(L"&OK");
  OKButton->SetOnClick({this, &TRichEditWinKv::OKButtonClick});
  CancelButton = new TSpeedButton(this);
  CancelButton->SetParent(BottomPanel);
  CancelButton->SetBounds(771 - 80, 4, 75, 22);
  CancelButton->SetAnchors(TAnchors{akTop, akRight});
  CancelButton->SetCaption(L"Cancel");
  CancelButton->SetOnClick({this, &TRichEditWinKv::CancelButtonClick});

  StatusBar = new TStatusBar(this);
  StatusBar->SetParent(this);
  StatusBar->SetAlign(alBottom);
  for (Integer W : {20, 120, 60, 50}) StatusBar->GetPanels()->Add()->SetWidth(W);
  StatusBar->GetPanels()->GetItem(2)->SetAlignment(taCenter);

  Editor = new TRichEdit(this);
  Editor->SetParent(this);
  Editor->SetAlign(alClient);
  Editor->GetFont()->SetName(L"Courier New");
  Editor->GetFont()->SetHeight(-11);
  Editor->SetScrollBars(ssVertical);
  Editor->SetWantTabs(true);
  Editor->SetHideSelection(false);
  Editor->SetOnChange({this, &TRichEditWinKv::RichEditChange});
  Editor->SetOnKeyDown({this, &TRichEditWinKv::EditorKeyDown});
  Editor->SetOnSelectionChange({this, &TRichEditWinKv::SelectionChange});
  SetActiveControl(Editor);

  OpenDialog = new TOpenDialog(this);
  OpenDialog->SetFilter(L"Rich Text Files (*.RTF)|*.RTF|Text Files (*.TXT)|*.TXT");
  SaveDialog = new TSaveDialog(this);
  SaveDialog->SetFilter(L"Rich Text Files (*.RTF)|*.RTF|Text Files (*.TXT)|*.TXT");
  SaveDialog->SetOptions(SaveDialog->GetOptions() << ofOverwritePrompt);

  HDC DC = GetDC(nullptr);
  LOGFONTW Lf{};
  Lf.lfCharSet = DEFAULT_CHARSET;
  EnumFontFamiliesExW(DC, &Lf, &RichEditFormsKv::AddFontName, LPARAM(FontName->GetItems()), 0);
  ReleaseDC(nullptr, DC);
  auto* Sorted = new TStringList();
  Sorted->Assign(FontName->GetItems());
  Sorted->Sort();
  FontName->GetItems()->Assign(Sorted);
  delete Sorted;
}

void TRichEditWinKv::AfterConstruction() {
  inherited::AfterConstruction();
  if (!TCustomDropDownFormKv::GetGlobalRef(ClassType())) SetAsGlobalRef();
}

TCustomDropDownFormKv* TRichEditWinKv::GetGlobalRef() { return GetGlobalDropDownFormKv(ClassType()); }

TRichEditWinKv* TRichEditWinKv::GlobalInstance() {
  return static_cast<TRichEditWinKv*>(GetGlobalDropDownFormKv(StaticClass()));
}

Integer TRichEditWinKv::ShowModal() {
  TDynVarsKv* DynParams = inherited::GetDynParams();
  Integer Result = inherited::ShowModal();
  if (Result == mrOk && DynParams && inherited::GetDynParams() != DynParams)
    CustomDropDownFormKvReturnParams(this, DynParams);
  return Result;
}

void TRichEditWinKv::SetDynParams(TDynVarsKv* Value) {
  inherited::SetDynParams(Value);
  if (Value && Value->GetCount() > 0) SetRichTextKv(Editor, FirstDynParamTextKv(Value));
}

void TRichEditWinKv::CustomDropDownFormKvInitForm(TCustomDropDownFormKv*, TDynVarsKv* DynParams) {
  Integer Count = DynParams ? DynParams->GetCount() : 0;
  FPassParams = Count == 0 ? pspByFieldNamesKv : Count == 1 ? pspFieldValueKv : pspRecordValuesKv;
  if (Count > 0) SetRichTextKv(Editor, FirstDynParamTextKv(DynParams));
  OKButton->SetEnabled(!GetReadOnly());
  Editor->SetReadOnly(GetReadOnly());
  Editor->SetModified(false);
  UpdateControls();
  UpdateModified();
}

void TRichEditWinKv::CustomDropDownFormKvReturnParams(TCustomDropDownFormKv*, TDynVarsKv* DynParams) {
  // Nothing was passed, so there is nothing to return the text in.
  if (!DynParams || DynParams->GetCount() == 0) return;
  DynParams->GetItem(0)->SetValue(Variant(GetRichTextKv(Editor)));
}

void TRichEditWinKv::OKButtonClick(TObject*) {
  SetModalResult(mrOk);
  if (GetDropDownMode()) Close();
}

void TRichEditWinKv::CancelButtonClick(TObject*) {
  SetModalResult(mrCancel);
  if (GetDropDownMode()) Close();
}

void TRichEditWinKv::EditorKeyDown(TObject*, Word& Key, TShiftState) {
  if (Key == VK_ESCAPE) {
    SetModalResult(mrCancel);
    Close();
  }
}

// ---- Controls follow the selection ------------------------------------------------------------

void TRichEditWinKv::UpdateControls() {
  FUpdating = true;
  struct TReset {
    bool& F;
    ~TReset() { F = false; }
  } Reset{FUpdating};
  if (Editor->HandleAllocated()) {
    TTextAttributes* Sel = Editor->GetSelAttributes();
    TFontStyles Style = Sel->GetStyle();
    BoldButton->SetDown(Style.Contains(fsBold));
    ItalicButton->SetDown(Style.Contains(fsItalic));
    UnderlineButton->SetDown(Style.Contains(fsUnderline));
    BulletsButton->SetDown(Editor->GetParagraph()->GetNumbering() == nsBullet);
    FontSize->SetText(IntToStr(Sel->GetSize()));
    FontName->SetText(Sel->GetName());
    switch (Editor->GetParagraph()->GetAlignment()) {
      case taRightJustify: RightAlign->SetDown(true); break;
      case taCenter: CenterAlign->SetDown(true); break;
      default: LeftAlign->SetDown(true); break;
    }
  }
  Integer Line = 0, Col = 0;
  if (Editor->HandleAllocated()) {
    Integer Start = Editor->GetSelStart();
    Line = Integer(SendMessageW(Editor->GetHandle(), EM_LINEFROMCHAR, WPARAM(Start), 0));
    Col = Start - Integer(SendMessageW(Editor->GetHandle(), EM_LINEINDEX, WPARAM(Line), 0));
  }
  StatusBar->GetPanels()->GetItem(1)->SetText(Format(L"Line: %3d   Col: %3d", {Line + 1, Col + 1}));
  bool HasSel = Editor->HandleAllocated() && Editor->GetSelLength() > 0;
  CutButton->SetEnabled(HasSel);
  CopyButton->SetEnabled(HasSel);
}

void TRichEditWinKv::SelectionChange(TObject*) { UpdateControls(); }

void TRichEditWinKv::UpdateModified() {
  StatusBar->GetPanels()->GetItem(2)->SetText(Editor->HandleAllocated() && Editor->GetModified() ? L"Modified" : L"");
}

void TRichEditWinKv::RichEditChange(TObject*) { UpdateModified(); }

// ---- Formatting -------------------------------------------------------------------------------

namespace RichEditFormsKv {
void ToggleStyle(TRichEdit* Editor, TFontStyle Style, bool On) {
  TFontStyles S = Editor->GetSelAttributes()->GetStyle();
  if (On) S << Style;
  else S >> Style;
  Editor->GetSelAttributes()->SetStyle(S);
}
}  // namespace RichEditFormsKv

void TRichEditWinKv::BoldButtonClick(TObject*) {
  if (!FUpdating) RichEditFormsKv::ToggleStyle(Editor, fsBold, BoldButton->GetDown());
}

void TRichEditWinKv::ItalicButtonClick(TObject*) {
  if (!FUpdating) RichEditFormsKv::ToggleStyle(Editor, fsItalic, ItalicButton->GetDown());
}

void TRichEditWinKv::UnderlineButtonClick(TObject*) {
  if (!FUpdating) RichEditFormsKv::ToggleStyle(Editor, fsUnderline, UnderlineButton->GetDown());
}

void TRichEditWinKv::AlignButtonClick(TObject* Sender) {
  if (FUpdating) return;
  static const TAlignment ByTag[] = {taLeftJustify, taRightJustify, taCenter};
  Integer Tag = std::clamp<Integer>(Integer(static_cast<TComponent*>(Sender)->GetTag()), 0, 2);
  Editor->GetParagraph()->SetAlignment(ByTag[Tag]);
}

void TRichEditWinKv::BulletsButtonClick(TObject*) {
  if (!FUpdating) Editor->GetParagraph()->SetNumbering(BulletsButton->GetDown() ? nsBullet : nsNone);
}

void TRichEditWinKv::FontNameChange(TObject*) {
  if (FUpdating || FontName->GetItemIndex() < 0) return;
  Editor->GetSelAttributes()->SetName(FontName->GetItems()->GetStrings(FontName->GetItemIndex()));
}

void TRichEditWinKv::FontSizeChange(TObject*) {
  if (FUpdating) return;
  Integer Size = 0;
  // A typed size that is not a whole number is ignored rather than thrown at the user.
  if (TryStrToInt(FontSize->GetText(), Size) && Size > 0) Editor->GetSelAttributes()->SetSize(Size);
}

// ---- Files and editing ------------------------------------------------------------------------

void TRichEditWinKv::LoadFile(const String& FileName) {
  Editor->GetLines()->LoadFromFile(FileName);
  Editor->SetModified(false);
  UpdateModified();
}

void TRichEditWinKv::SaveFile(const String& FileName, bool PlainText) {
  bool Was = Editor->GetPlainText();
  Editor->SetPlainText(PlainText);
  try {
    Editor->GetLines()->SaveToFile(FileName);
  } catch (...) {
    Editor->SetPlainText(Was);
    throw;
  }
  Editor->SetPlainText(Was);
  Editor->SetModified(false);
  UpdateModified();
}

void TRichEditWinKv::FileOpen(TObject*) {
  if (!OpenDialog->Execute()) return;
  LoadFile(OpenDialog->GetFileName());
  if (Editor->CanFocus()) Editor->SetFocus();
  Editor->SetReadOnly(OpenDialog->GetOptions().Contains(ofReadOnly));
}

void TRichEditWinKv::FileSave(TObject*) {
  SetKeepFormVisible(true);
  struct TKeep {
    TRichEditWinKv* W;
    ~TKeep() { W->SetKeepFormVisible(false); }
  } Keep{this};
  if (!SaveDialog->Execute()) return;
  bool Plain = false;
  String Name = RichEditSaveFileNameKv(SaveDialog->GetFileName(), SaveDialog->GetFilterIndex(), Plain);
  // The dialog asked about the name it returned; a name it did not see is asked about here.
  if (Name != SaveDialog->GetFileName() && FileExists(Name) &&
      MessageDlg(Format(L"OK to overwrite %s", {Name}), mtConfirmation, mbYesNoCancel) != mrYes)
    return;
  SaveFile(Name, Plain);
}

void TRichEditWinKv::FilePrint(TObject*) {
  TPrintDialog Dialog(nullptr);
  SetKeepFormVisible(true);
  struct TKeep {
    TRichEditWinKv* W;
    ~TKeep() { W->SetKeepFormVisible(false); }
  } Keep{this};
  if (Dialog.Execute()) Editor->Print(FFileName);
}

void TRichEditWinKv::EditUndo(TObject*) {
  if (Editor->HandleAllocated()) SendMessageW(Editor->GetHandle(), EM_UNDO, 0, 0);
}

void TRichEditWinKv::EditCut(TObject*) { Editor->CutToClipboard(); }
void TRichEditWinKv::EditCopy(TObject*) { Editor->CopyToClipboard(); }
void TRichEditWinKv::EditPaste(TObject*) { Editor->PasteFromClipboard(); }
