/*
 * Runs a small word processor window for rich text, usable as a drop-down or as a modal dialog.
 * Text enters through the first variable of a set, is loaded as RTF or plain text by its prefix,
 * and returns through the same variable on OK. Formatting flows both ways: toolbar, font and ruler
 * handlers change the selection or paragraph, and UpdateControls copies the editor's state back to
 * the controls. FUpdating keeps that second direction from triggering the first. Loaded has to
 * find the components before the other methods use them.
 */
#include "kvlib/editors/RichEditFormsKv.h"

#include <shellapi.h>

#include <algorithm>
#include <cmath>

#include "framework/ComCtrls.h"
#include "framework/Dialogs.h"
#include "framework/ExtCtrls.h"
#include "framework/ImgList.h"
#include "framework/Menus.h"
#include "framework/StdCtrls.h"
#include "framework/SysUtils.h"
#include "kvlib/editors/MemoEditFormsKv.h"
#include "kvlib/foundation/KvLibImageListRes.h"

// Form streaming finds event handlers by these published names, so a renamed method has to be
// renamed in the form resource too.
PUBLISHED_DEF(TRichEditWinKv) {
  METHOD(FormCreate);
  METHOD(FormShow);
  METHOD(FormHide);
  METHOD(FormResize);
  METHOD(FormPaint);
  METHOD(CustomDropDownFormKvInitForm);
  METHOD(CustomDropDownFormKvReturnParams);
  METHOD(OKButtonClick);
  METHOD(CancelButtonClick);
  METHOD(EditorKeyDown);
  METHOD(RichEditChange);
  METHOD(SelectionChange);
  METHOD(BoldButtonClick);
  METHOD(ItalicButtonClick);
  METHOD(UnderlineButtonClick);
  METHOD(AlignButtonClick);
  METHOD(BulletsButtonClick);
  METHOD(FontNameChange);
  METHOD(FontSizeChange);
  METHOD(FontSizeOldChange);
  METHOD(SelectFont);
  METHOD(FileOpen);
  METHOD(FileSave);
  METHOD(FileSaveAs);
  METHOD(FilePrint);
  METHOD(FileExit);
  METHOD(EditUndo);
  METHOD(EditCut);
  METHOD(EditCopy);
  METHOD(EditPaste);
  METHOD(RulerResize);
  METHOD(RulerItemMouseDown);
  METHOD(RulerItemMouseMove);
  METHOD(FirstIndMouseUp);
  METHOD(LeftIndMouseUp);
  METHOD(RightIndMouseUp);
}

namespace RichEditFormsKv {

// The ruler counts 4/3 pixels per point.
constexpr double RulerAdj = 4.0 / 3.0;
// The editor's text keeps this far from the window's sides.
constexpr Integer GutterWid = 6;

// Holds the drop-down open for the length of a scope. The destructor lifts the hold on early
// returns and exceptions as well, so a cancelled dialog does not leave the window pinned.
struct TKeepVisible {
  TCustomDropDownFormKv* Form;
  explicit TKeepVisible(TCustomDropDownFormKv* AForm) : Form(AForm) { Form->SetKeepFormVisible(true); }
  ~TKeepVisible() { Form->SetKeepFormVisible(false); }
};

// rfind with position 0 can match only at the very start, so this is a prefix test that does not
// search the whole text. Leading blanks make the text count as plain.
bool StartsAsRtf(const String& Text) { return Text.rfind(L"{\\rtf", 0) == 0 || Text.rfind(L"{urtf", 0) == 0; }

// The tool buttons' pictures, in the family's vector style (a 24 x 24 grid).
std::vector<TVectorPictureKv> ToolbarPictures() {
  constexpr Cardinal Ink = 0x404040, Blue = 0x2B579A, Paper = 0xF4F4F4, Folder = 0xD9A21C, Board = 0xA0652A;
  auto Rect = VectorRectKv;
  auto Line = VectorLineKv;
  auto Arc = VectorArcKv;
  auto Poly = VectorPolyKv;
  // A sheet: a dark outline around a light page.
  auto Sheet = [&](double L, double T, double R, double B) -> TVectorPictureKv {
    // The light page is inset by 1.2 on each side, which leaves the dark rectangle showing as a
    // border: Sheet(7, 2, 17, 10) has its page from 8.2 to 15.8 across.
    return {Rect(L, T, R, B, Ink), Rect(L + 1.2, T + 1.2, R - 1.2, B - 1.2, Paper)};
  };
  // Appends the parts in the order given, so shapes that should cover others go in a later part.
  auto Join = [](std::initializer_list<TVectorPictureKv> Parts) {
    TVectorPictureKv P;
    for (const TVectorPictureKv& Part : Parts) P.insert(P.end(), Part.begin(), Part.end());
    return P;
  };
  // Four text lines of the given left and right ends, short and long by turns.
  auto Lines = [&](double LongL, double LongR, double ShortL, double ShortR) -> TVectorPictureKv {
    // The bars are 2.5 high and start 4.5 apart, at 4, 8.5, 13 and 17.5; the callers vary only the
    // ends of the lines.
    return {Rect(LongL, 4, LongR, 6.5, Ink), Rect(ShortL, 8.5, ShortR, 11, Ink), Rect(LongL, 13, LongR, 15.5, Ink),
            Rect(ShortL, 17.5, ShortR, 20, Ink)};
  };
  return {
      // Open: a folder with its flap raised.
      {Poly({{2, 5}, {9, 5}, {11, 7.5}, {20, 7.5}, {20, 20}, {2, 20}}, Board),
       Poly({{6, 11}, {23, 11}, {19.5, 20}, {2, 20}}, Folder)},
      // Save: a diskette with its label and shutter.
      {Rect(3, 3, 21, 21, Blue), Rect(7, 3, 17, 10, Paper), Rect(8, 14, 16, 21, 0xC8C8C8), Rect(13, 4.5, 15, 8.5, Blue)},
      // Print: the printer with paper in and out.
      Join({Sheet(7, 2, 17, 10), {Rect(2, 9, 22, 17, Ink), Rect(18, 11, 20, 12.5, 0x2E8B3A)}, Sheet(7, 14, 17, 22)}),
      // Cut: open scissors.
      {Line({8, 3}, {15, 15}, 2.2, Ink), Line({16, 3}, {9, 15}, 2.2, Ink), Arc(8, 18, 2.6, 0, 360, 2, Ink),
       Arc(16, 18, 2.6, 0, 360, 2, Ink)},
      // Copy: two sheets, one over the other.
      Join({Sheet(3, 2, 15, 16), Sheet(9, 8, 21, 22)}),
      // Paste: a sheet over a clipboard.
      Join({{Rect(3, 4, 17, 22, Board), Rect(7, 2, 13, 6.5, Ink)}, Sheet(10, 9, 22, 23)}),
      // Undo: an arrow bending back to the left.
      {Arc(13, 14, 6.5, 180, 360, 3, Blue), Poly({{2, 12}, {11, 12}, {6.5, 19}}, Blue)},
      // Bold: a heavy B.
      {Rect(6, 3, 10, 21, Ink), Rect(6, 3, 13, 6.5, Ink), Rect(6, 10.3, 13.5, 13.7, Ink), Rect(6, 17.5, 14, 21, Ink),
       Arc(13, 8.4, 3.6, -90, 90, 3.4, Ink), Arc(13.8, 15.6, 3.7, -90, 90, 3.4, Ink)},
      // Italic: a slanted I.
      {Line({14.5, 4}, {9.5, 20}, 3, Ink), Rect(10.5, 3, 19, 5.2, Ink), Rect(5, 18.8, 13.5, 21, Ink)},
      // Underline: a U over a line.
      {Rect(6, 3, 9.5, 13, Ink), Rect(14.5, 3, 18, 13, Ink), Arc(12, 13, 4.25, 0, 180, 3.5, Ink),
       Rect(4, 20, 20, 22, Ink)},
      Lines(3, 21, 3, 14),    // Align left
      Lines(3, 21, 7.5, 16.5),  // Centre
      Lines(3, 21, 10, 21),   // Align right
      // Bullets: three dots, each with its line.
      {Arc(5, 5.5, 1, 0, 360, 2.6, Blue), Rect(9, 4.5, 21, 6.5, Ink), Arc(5, 12, 1, 0, 360, 2.6, Blue),
       Rect(9, 11, 21, 13, Ink), Arc(5, 18.5, 1, 0, 360, 2.6, Blue), Rect(9, 17.5, 21, 19.5, Ink)},
      // Font: an A.
      {Line({4.5, 21}, {12, 3}, 3.2, Ink), Line({12, 3}, {19.5, 21}, 3.2, Ink), Rect(7.5, 13, 16.5, 15.5, Ink)},
  };
}

int CALLBACK AddFontName(const LOGFONTW* Font, const TEXTMETRICW*, DWORD, LPARAM Data) {
  auto* Names = reinterpret_cast<TStrings*>(Data);
  String Name = Font->lfFaceName;
  // Windows reports a family once for each character set it supports, hence the test for a name
  // already listed. Names starting with @ are the variants for vertical writing and are left out.
  if (!Name.empty() && Name[0] != L'@' && Names->IndexOf(Name) < 0) Names->Add(Name);
  // A nonzero return tells Windows to go on with the enumeration.
  return 1;
}

}  // namespace RichEditFormsKv

void SetRichTextKv(TCustomRichEdit* Editor, const String& Text) {
  // RTF has to pass through the stream reader; set as plain text, its control words would show up
  // in the editor.
  if (RichEditFormsKv::StartsAsRtf(Text)) {
    TStringStream Stream(Text);
    Editor->GetLines()->LoadFromStream(&Stream);
  } else {
    Editor->GetLines()->SetText(Text);
  }
}

String GetRichTextKv(TCustomRichEdit* Editor) {
  TStringStream Stream;
  // Goes through the same writer as saving to a file, so the result follows the editor's PlainText
  // setting: with it off, text that came in plain goes out as RTF.
  Editor->GetLines()->SaveToStream(&Stream);
  return Stream.GetDataString();
}

String RichEditSaveFileNameKv(const String& FileName, Integer FilterIndex, bool& PlainText) {
  // Filter 2 means plain text and leaves the name alone. With filter 1, "notes" becomes
  // "notes.rtf", while "notes.txt" keeps its name though PlainText is false, so the content is
  // still written as RTF.
  PlainText = FilterIndex == 2;
  if (PlainText || !ExtractFileExt(FileName).empty()) return FileName;
  return FileName + L".rtf";
}

// ---- The window -------------------------------------------------------------------------------

TRichEditWinKv::TRichEditWinKv(TComponent* AOwner) : TCustomDropDownFormKv(AOwner) {}

void TRichEditWinKv::Loaded() {
  inherited::Loaded();
  StandardToolBar = RequireComponent<TToolBar>(this, L"StandardToolBar");
  ToolbarImages = RequireComponent<TImageList>(this, L"ToolbarImages");
  // Draws the pictures only into an empty list, so images that came with the resource are kept and
  // a second load does not add the set twice.
  if (ToolbarImages->GetCount() == 0) AddVectorPicturesKv(ToolbarImages, RichEditFormsKv::ToolbarPictures(), false);
  OpenButton = RequireComponent<TToolButton>(this, L"OpenButton");
  SaveButton = RequireComponent<TToolButton>(this, L"SaveButton");
  PrintButton = RequireComponent<TToolButton>(this, L"PrintButton");
  CutButton = RequireComponent<TToolButton>(this, L"CutButton");
  CopyButton = RequireComponent<TToolButton>(this, L"CopyButton");
  PasteButton = RequireComponent<TToolButton>(this, L"PasteButton");
  UndoButton = RequireComponent<TToolButton>(this, L"UndoButton");
  FontName = RequireComponent<TComboBox>(this, L"FontName");
  FontSize = RequireComponent<TComboBox>(this, L"FontSize");
  BoldButton = RequireComponent<TToolButton>(this, L"BoldButton");
  ItalicButton = RequireComponent<TToolButton>(this, L"ItalicButton");
  UnderlineButton = RequireComponent<TToolButton>(this, L"UnderlineButton");
  LeftAlign = RequireComponent<TToolButton>(this, L"LeftAlign");
  CenterAlign = RequireComponent<TToolButton>(this, L"CenterAlign");
  RightAlign = RequireComponent<TToolButton>(this, L"RightAlign");
  BulletsButton = RequireComponent<TToolButton>(this, L"BulletsButton");
  tbSelectFont = RequireComponent<TToolButton>(this, L"tbSelectFont");
  FontSizeOld = RequireComponent<TEdit>(this, L"FontSizeOld");
  UpDown1 = RequireComponent<TUpDown>(this, L"UpDown1");
  Ruler = RequireComponent<TPanel>(this, L"Ruler");
  FirstInd = RequireComponent<TLabel>(this, L"FirstInd");
  LeftInd = RequireComponent<TLabel>(this, L"LeftInd");
  RightInd = RequireComponent<TLabel>(this, L"RightInd");
  RulerLine = RequireComponent<TBevel>(this, L"RulerLine");
  Bevel1 = RequireComponent<TBevel>(this, L"Bevel1");
  Editor = RequireComponent<TRichEdit>(this, L"Editor");
  StatusBar = RequireComponent<TStatusBar>(this, L"StatusBar");
  OKButton = RequireComponent<TButton>(this, L"OKButton");
  CancelButton = RequireComponent<TButton>(this, L"CancelButton");
  MainMenu = RequireComponent<TMainMenu>(this, L"MainMenu");
  FileNewItem = RequireComponent<TMenuItem>(this, L"FileNewItem");
  FileOpenItem = RequireComponent<TMenuItem>(this, L"FileOpenItem");
  FileSaveItem = RequireComponent<TMenuItem>(this, L"FileSaveItem");
  FileSaveAsItem = RequireComponent<TMenuItem>(this, L"FileSaveAsItem");
  FilePrintItem = RequireComponent<TMenuItem>(this, L"FilePrintItem");
  FileExitItem = RequireComponent<TMenuItem>(this, L"FileExitItem");
  EditUndoItem = RequireComponent<TMenuItem>(this, L"EditUndoItem");
  EditCutItem = RequireComponent<TMenuItem>(this, L"EditCutItem");
  EditCopyItem = RequireComponent<TMenuItem>(this, L"EditCopyItem");
  EditPasteItem = RequireComponent<TMenuItem>(this, L"EditPasteItem");
  miEditFont = RequireComponent<TMenuItem>(this, L"miEditFont");
  OpenDialog = RequireComponent<TOpenDialog>(this, L"OpenDialog");
  SaveDialog = RequireComponent<TSaveDialog>(this, L"SaveDialog");
  PrintDialog = RequireComponent<TPrintDialog>(this, L"PrintDialog");
  FontDialog1 = RequireComponent<TFontDialog>(this, L"FontDialog1");
}

void TRichEditWinKv::FormCreate(TObject*) {
  HDC DC = GetDC(nullptr);
  LOGFONTW Lf{};
  // DEFAULT_CHARSET together with the empty face name asks for the families of every character
  // set; GetDC(nullptr) above makes it the screen's fonts.
  Lf.lfCharSet = DEFAULT_CHARSET;
  EnumFontFamiliesExW(DC, &Lf, &RichEditFormsKv::AddFontName, LPARAM(FontName->GetItems()), 0);
  ReleaseDC(nullptr, DC);
  // Sorting happens in a separate list, and the combo box receives the finished order in one
  // assignment.
  TStringList Sorted;
  Sorted.Assign(FontName->GetItems());
  Sorted.Sort();
  FontName->GetItems()->Assign(&Sorted);
  // Tabs and bars draw the ruler's tick marks.
  String Ticks;
  for (Integer I = 0; I < 100; ++I) Ticks += L"\t|";
  Ruler->SetCaption(Ticks);
  UpdateControls();
  // Selection attributes belong to the native control, so they are set only once its window
  // exists.
  if (Editor->HandleAllocated()) UseDefaultFont(Editor->GetSelAttributes());
}

void TRichEditWinKv::UseDefaultFont(TTextAttributes* Attributes) {
  TFontData Def = DefFontData();
  Attributes->SetName(Def.Name);
  // A font height in pixels may be negative, which marks it as a character height, so the sign is
  // dropped. Points are pixels * 72 / DPI, rounded: -11 at 96 DPI gives 8.25, hence 8.
  Attributes->SetSize(Integer(std::lround(std::abs(Def.Height) * 72.0 / ScreenLogPixels())));
}

void TRichEditWinKv::FormShow(TObject*) {
  // With text present, the defaults follow the font at the selection; an empty editor starts from
  // the program's default font.
  if (Editor->GetTextLen() > 0) {
    Editor->GetDefAttributes()->SetName(Editor->GetSelAttributes()->GetName());
    Editor->GetDefAttributes()->SetSize(Editor->GetSelAttributes()->GetSize());
  } else {
    UseDefaultFont(Editor->GetDefAttributes());
  }
  UpdateControls();
  // Asks Windows to send WM_DROPFILES to this window, which WMDropFiles answers. It is repeated on
  // each show because it applies to the current handle.
  DragAcceptFiles(GetHandle(), TRUE);
  // Without this test a second show before a hide would save the window's own handler as the
  // program's, and FormHide could no longer restore the real one.
  if (!FHintHooked) {
    // The program's own hint handler is back when the window hides.
    FSavedOnHint = Application->GetOnHint();
    Application->SetOnHint({this, &TRichEditWinKv::ShowHint});
    FHintHooked = true;
  }
  UpdateModified();
  FocusEditor();
}

void TRichEditWinKv::FocusEditor() {
  // A window still on its way to the screen focuses its active control when it activates.
  if (GetVisible() && Editor->CanFocus()) Editor->SetFocus();
  else SetActiveControl(Editor);
}

void TRichEditWinKv::FormHide(TObject*) {
  // Without a hook in place FSavedOnHint holds nothing useful, and restoring it would wipe out the
  // program's handler.
  if (!FHintHooked) return;
  Application->SetOnHint(FSavedOnHint);
  FSavedOnHint = nullptr;
  FHintHooked = false;
  StatusBar->SetSimplePanel(false);
}

void TRichEditWinKv::ShowHint(TObject*) {
  String Hint = Application->GetHint();
  // An empty hint means the pointer has left the control, so the normal panels with position and
  // modified state come back.
  if (Hint.empty()) {
    StatusBar->SetSimplePanel(false);
  } else {
    StatusBar->SetSimpleText(GetLongHint(Hint));
    StatusBar->SetSimplePanel(true);
  }
}

void TRichEditWinKv::SetEditorRect() {
  if (!Editor || !Editor->HandleAllocated()) return;
  // EM_SETRECT takes client coordinates: in an editor 400 wide the text runs from 6 to 394, over
  // the full height.
  RECT R{RichEditFormsKv::GutterWid, 0, Editor->GetClientWidth() - RichEditFormsKv::GutterWid,
         Editor->GetClientHeight()};
  SendMessageW(Editor->GetHandle(), EM_SETRECT, 0, LPARAM(&R));
}

void TRichEditWinKv::FormPaint(TObject*) { SetEditorRect(); }

void TRichEditWinKv::FormResize(TObject*) {
  // A resize can arrive while the form is still being built, before Loaded has set Editor or the
  // control has a window.
  if (!Editor || !Editor->HandleAllocated()) return;
  SetEditorRect();
  UpdateControls();
}

void TRichEditWinKv::RulerResize(TObject*) {
  // Subtracting the left offset twice leaves the same margin on both sides: offset 2 in a ruler
  // 400 wide gives a line of 396.
  RulerLine->SetWidth(Ruler->GetClientWidth() - RulerLine->GetLeft() * 2);
}

void TRichEditWinKv::FileExit(TObject*) { Close(); }

void TRichEditWinKv::WMDropFiles(TMessage& Message) {
  auto Drop = HDROP(Message.WParam);
  try {
    wchar_t Name[MAX_PATH * 4] = {};
    // Index 0 takes the first file; others in the same drop are ignored. The buffer holds 1040
    // characters, and a return of 0 means no name was copied.
    if (DragQueryFileW(Drop, 0, Name, UINT(std::size(Name))) > 0) {
      LoadFile(Name);
      FocusEditor();
    }
  } catch (...) {
    // DragFinish releases the memory Windows allocated for the drop, so it must also run when
    // loading fails, before the exception goes on.
    DragFinish(Drop);
    throw;
  }
  DragFinish(Drop);
  Message.Result = 0;
}

void TRichEditWinKv::AfterConstruction() {
  inherited::AfterConstruction();
  // The first window made of a class becomes its shared one; later instances do not replace it.
  if (!TCustomDropDownFormKv::GetGlobalRef(ClassType())) SetAsGlobalRef();
}

TCustomDropDownFormKv* TRichEditWinKv::GetGlobalRef() { return GetGlobalDropDownFormKv(ClassType()); }

TRichEditWinKv* TRichEditWinKv::GlobalInstance() {
  return static_cast<TRichEditWinKv*>(GetGlobalDropDownFormKv(StaticClass()));
}

Integer TRichEditWinKv::ShowModal() {
  TDynVarsKv* DynParams = inherited::GetDynParams();
  Integer Result = inherited::ShowModal();
  // The base may have let go of the set when the window closed. The pointer saved before the loop
  // still reaches it, and the comparison avoids returning the text twice.
  if (Result == mrOk && DynParams && inherited::GetDynParams() != DynParams)
    CustomDropDownFormKvReturnParams(this, DynParams);
  return Result;
}

void TRichEditWinKv::SetDynParams(TDynVarsKv* Value) {
  inherited::SetDynParams(Value);
  // Fills the editor as soon as values arrive, ahead of showing the window, so FormShow can
  // already measure the text when it picks the default font. Passing null, as is done after a
  // modal edit, leaves the editor's text alone.
  if (Value && Value->GetCount() > 0) SetRichTextKv(Editor, FirstDynParamTextKv(Value));
}

void TRichEditWinKv::CustomDropDownFormKvInitForm(TCustomDropDownFormKv*, TDynVarsKv* DynParams) {
  Integer Count = DynParams ? DynParams->GetCount() : 0;
  FPassParams = Count == 0 ? pspByFieldNamesKv : Count == 1 ? pspFieldValueKv : pspRecordValuesKv;
  if (Count > 0) SetRichTextKv(Editor, FirstDynParamTextKv(DynParams));
  OKButton->SetEnabled(!GetReadOnly());
  Editor->SetReadOnly(GetReadOnly());
  // Loading the text is not an edit by the user, so the flag is cleared after it and before
  // UpdateModified shows it.
  Editor->SetModified(false);
  UpdateControls();
  UpdateModified();
}

void TRichEditWinKv::CustomDropDownFormKvReturnParams(TCustomDropDownFormKv*, TDynVarsKv* DynParams) {
  // Nothing was passed, so there is nothing to return the text in.
  if (!DynParams || DynParams->GetCount() == 0) return;
  // Only the first variable is written, even when a whole record was passed.
  DynParams->GetItem(0)->SetValue(Variant(GetRichTextKv(Editor)));
}

void TRichEditWinKv::OKButtonClick(TObject*) {
  SetModalResult(mrOk);
  // The result alone ends a modal loop; a drop-down needs the explicit close.
  if (GetDropDownMode()) Close();
}

void TRichEditWinKv::CancelButtonClick(TObject*) {
  SetModalResult(mrCancel);
  if (GetDropDownMode()) Close();
}

void TRichEditWinKv::EditorKeyDown(TObject*, Word& Key, TShiftState) {
  if (Key == VK_ESCAPE) {
    // The result is set before closing, so Escape counts as Cancel and the text is not returned.
    SetModalResult(mrCancel);
    Close();
  }
}

// ---- Controls follow the selection ------------------------------------------------------------

void TRichEditWinKv::UpdateControls() {
  // Setting the controls below can fire their change handlers, which would write the values
  // straight back to the selection. They check this flag and do nothing while it is set. The local
  // struct clears it even if an exception leaves the method.
  FUpdating = true;
  struct TReset {
    bool& F;
    ~TReset() { F = false; }
  } Reset{FUpdating};
  if (Editor->HandleAllocated()) {
    using RichEditFormsKv::RulerAdj;
    TParaAttributes* Para = Editor->GetParagraph();
    Integer First = Para->GetFirstIndent(), Left = Para->GetLeftIndent(), Right = Para->GetRightIndent();
    // Indents are in points and markers in pixels. A first indent of 36 puts the marker at 36 *
    // 4/3 + 2 = 50. The left indent counts from the first one, so the two are added: 36 and 36
    // give 72 points, pixel 98.
    FirstInd->SetLeft(Integer(std::trunc(First * RulerAdj)) + 2);
    LeftInd->SetLeft(Integer(std::trunc((Left + First) * RulerAdj)) + 2);
    // Measured from the right end: with a ruler 600 wide and a right indent of 12, (12 + 6) * 4/3
    // is 24, and the marker goes to 600 - 24 - 6 = 570.
    RightInd->SetLeft(Ruler->GetClientWidth() - Integer(std::trunc((Right + 6) * RulerAdj)) - 6);
    TTextAttributes* Sel = Editor->GetSelAttributes();
    TFontStyles Style = Sel->GetStyle();
    BoldButton->SetDown(Style.Contains(fsBold));
    ItalicButton->SetDown(Style.Contains(fsItalic));
    UnderlineButton->SetDown(Style.Contains(fsUnderline));
    BulletsButton->SetDown(Para->GetNumbering() == nsBullet);
    FontSize->SetText(IntToStr(Sel->GetSize()));
    FontName->SetText(Sel->GetName());
    switch (Para->GetAlignment()) {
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
  // Cutting and copying need selected text, so the buttons and their menu items change together.
  CutButton->SetEnabled(HasSel);
  CopyButton->SetEnabled(HasSel);
  EditCutItem->SetEnabled(HasSel);
  EditCopyItem->SetEnabled(HasSel);
}

void TRichEditWinKv::SelectionChange(TObject*) { UpdateControls(); }

void TRichEditWinKv::UpdateModified() {
  StatusBar->GetPanels()->GetItem(2)->SetText(Editor->HandleAllocated() && Editor->GetModified() ? L"Modified" : L"");
}

void TRichEditWinKv::RichEditChange(TObject*) { UpdateModified(); }

// ---- Formatting -------------------------------------------------------------------------------

namespace RichEditFormsKv {
void ToggleStyle(TRichEdit* Editor, TFontStyle Style, bool On) {
  // Starts from the selection's present set and changes one member, so switching bold off leaves
  // italic and underline as they are.
  TFontStyles S = Editor->GetSelAttributes()->GetStyle();
  if (On) S << Style;
  else S >> Style;
  Editor->GetSelAttributes()->SetStyle(S);
}
}  // namespace RichEditFormsKv

void TRichEditWinKv::BoldButtonClick(TObject*) {
  // The button has already changed its own state when the click arrives, so the handler passes
  // that state on instead of inverting the style.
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
  // The sender's Tag picks the alignment, in the order left, right, centre. The clamp below keeps
  // the index inside the table: a tag of 7 is treated as 2, centre.
  static const TAlignment ByTag[] = {taLeftJustify, taRightJustify, taCenter};
  Integer Tag = std::clamp<Integer>(Integer(static_cast<TComponent*>(Sender)->GetTag()), 0, 2);
  Editor->GetParagraph()->SetAlignment(ByTag[Tag]);
}

void TRichEditWinKv::BulletsButtonClick(TObject*) {
  if (!FUpdating) Editor->GetParagraph()->SetNumbering(BulletsButton->GetDown() ? nsBullet : nsNone);
}

void TRichEditWinKv::FontNameChange(TObject*) {
  // An index below zero means the typed name matches no list entry, so half-typed names do not
  // reach the selection.
  if (FUpdating || FontName->GetItemIndex() < 0) return;
  Editor->GetSelAttributes()->SetName(FontName->GetItems()->GetStrings(FontName->GetItemIndex()));
}

void TRichEditWinKv::ApplySizeText(const String& Text) {
  // Skips the call when UpdateControls itself is writing the size. Otherwise "12" is applied,
  // while "0", "-3", "abc" and an empty box leave the selection unchanged.
  if (FUpdating) return;
  Integer Size = 0;
  // A typed size that is not a whole number is ignored rather than thrown at the user.
  if (TryStrToInt(Text, Size) && Size > 0) Editor->GetSelAttributes()->SetSize(Size);
}

void TRichEditWinKv::FontSizeChange(TObject*) { ApplySizeText(FontSize->GetText()); }
void TRichEditWinKv::FontSizeOldChange(TObject*) { ApplySizeText(FontSizeOld->GetText()); }

void TRichEditWinKv::SelectFont(TObject*) {
  // A dialog taking the activation must not close the drop-down.
  RichEditFormsKv::TKeepVisible Keep(this);
  // The dialog opens with the font at the selection, and on OK its whole font goes back there. The
  // controls are refreshed either way.
  FontDialog1->GetFont()->Assign(Editor->GetSelAttributes());
  if (FontDialog1->Execute()) Editor->GetSelAttributes()->Assign(FontDialog1->GetFont());
  UpdateControls();
  FocusEditor();
}

// ---- Ruler ------------------------------------------------------------------------------------

void TRichEditWinKv::RulerItemMouseDown(TObject* Sender, TMouseButton, TShiftState, Integer X, Integer) {
  auto* Marker = static_cast<TControl*>(Sender);
  FDragOfs = Marker->GetWidth() / 2;
  // X is relative to the marker, so adding its left edge gives the ruler position, and half the
  // width centres it there. A marker 8 wide at 100, pressed at X = 1, moves to 1 + 100 - 4 = 97,
  // with its centre at 101.
  Marker->SetLeft(X + Marker->GetLeft() - FDragOfs);
  FDragging = true;
}

void TRichEditWinKv::RulerItemMouseMove(TObject* Sender, TShiftState, Integer X, Integer) {
  // Mouse moves also arrive with no button held; the marker follows only between a press and its
  // release.
  if (!FDragging) return;
  auto* Marker = static_cast<TControl*>(Sender);
  Marker->SetLeft(X + Marker->GetLeft() - FDragOfs);
}

void TRichEditWinKv::FirstIndMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  FDragging = false;
  // Reverses the placing in UpdateControls. For a marker 8 pixels wide FDragOfs is 4, so a left
  // edge of 50 gives (50 + 4 - 6) / (4/3) = 36 points.
  Editor->GetParagraph()->SetFirstIndent(
      Integer(std::trunc((FirstInd->GetLeft() + FDragOfs - 6) / RichEditFormsKv::RulerAdj)));
  // The left indent is stored relative to the first one just changed, so it is worked out again
  // from its own marker; otherwise the left edge would shift along with the first line. This call
  // also refreshes the controls.
  LeftIndMouseUp(Sender, Button, Shift, X, Y);
}

void TRichEditWinKv::LeftIndMouseUp(TObject*, TMouseButton, TShiftState, Integer, Integer) {
  FDragging = false;
  TParaAttributes* Para = Editor->GetParagraph();
  // The marker shows the sum of both indents, so the first is taken off: with an 8-pixel marker at
  // 98, the sum is 72, and a first indent of 36 leaves 36.
  Para->SetLeftIndent(Integer(std::trunc((LeftInd->GetLeft() + FDragOfs - 6) / RichEditFormsKv::RulerAdj)) -
                      Para->GetFirstIndent());
  SelectionChange(Editor);
}

void TRichEditWinKv::RightIndMouseUp(TObject*, TMouseButton, TShiftState, Integer, Integer) {
  FDragging = false;
  // Reverses the right marker's formula. In a ruler 600 wide with an 8-pixel marker at 570, (600 +
  // 4 - 570 - 2) / (4/3) is 24, and 24 - 12 gives a right indent of 12.
  Editor->GetParagraph()->SetRightIndent(
      Integer(std::trunc((Ruler->GetClientWidth() + FDragOfs - RightInd->GetLeft() - 2) / RichEditFormsKv::RulerAdj)) -
      12);
  SelectionChange(Editor);
}

// ---- Files and editing ------------------------------------------------------------------------

void TRichEditWinKv::LoadFile(const String& FileName) {
  Editor->GetLines()->LoadFromFile(FileName);
  // A freshly loaded file has no changes yet, so the flag is cleared once loading has succeeded.
  Editor->SetModified(false);
  UpdateModified();
}

void TRichEditWinKv::SaveFile(const String& FileName, bool PlainText) {
  // PlainText decides the format SaveToFile writes, but GetRichTextKv depends on it too, so the
  // old setting is put back on success and on failure.
  bool Was = Editor->GetPlainText();
  Editor->SetPlainText(PlainText);
  try {
    Editor->GetLines()->SaveToFile(FileName);
  } catch (...) {
    Editor->SetPlainText(Was);
    throw;
  }
  Editor->SetPlainText(Was);
  // Reached only after a successful write; a failed save leaves the text marked as modified.
  Editor->SetModified(false);
  UpdateModified();
}

void TRichEditWinKv::FileOpen(TObject*) {
  RichEditFormsKv::TKeepVisible Keep(this);
  if (!OpenDialog->Execute()) return;
  LoadFile(OpenDialog->GetFileName());
  FocusEditor();
  // Set after loading, from the read-only option the user left in the dialog.
  Editor->SetReadOnly(OpenDialog->GetOptions().Contains(ofReadOnly));
}

void TRichEditWinKv::FileSave(TObject*) {
  // A dialog taking the activation must not close the drop-down.
  RichEditFormsKv::TKeepVisible Keep(this);
  if (!SaveDialog->Execute()) return;
  bool Plain = false;
  String Name = RichEditSaveFileNameKv(SaveDialog->GetFileName(), SaveDialog->GetFilterIndex(), Plain);
  // Tests the final name, after any ".rtf" was added, so the question concerns the file that would
  // really be replaced. No, Cancel or closing the box all abandon the save.
  if (FileExists(Name) &&
      MessageDlg(Format(L"OK to overwrite %s", {Name}), mtConfirmation, mbYesNoCancel) != mrYes)
    return;
  SaveFile(Name, Plain);
}

void TRichEditWinKv::FilePrint(TObject*) {
  // A dialog taking the activation must not close the drop-down.
  RichEditFormsKv::TKeepVisible Keep(this);
  if (PrintDialog->Execute()) Editor->Print(FFileName);
}

void TRichEditWinKv::EditUndo(TObject*) {
  // Sent straight to the native control, which keeps the undo history; without a window there is
  // nothing to undo.
  if (Editor->HandleAllocated()) SendMessageW(Editor->GetHandle(), EM_UNDO, 0, 0);
}

void TRichEditWinKv::EditCut(TObject*) { Editor->CutToClipboard(); }
void TRichEditWinKv::EditCopy(TObject*) { Editor->CopyToClipboard(); }
void TRichEditWinKv::EditPaste(TObject*) { Editor->PasteFromClipboard(); }

// ---- The unit ---------------------------------------------------------------------------------

void RichEditFormsKvStartup() {
  // The window's resource names the framework's controls it is made of.
  RegisterClasses({TToolBar::StaticClass(), TToolButton::StaticClass(), TComboBox::StaticClass(),
                   TEdit::StaticClass(), TUpDown::StaticClass(), TPanel::StaticClass(), TBevel::StaticClass(),
                   TLabel::StaticClass(), TRichEdit::StaticClass(), TStatusBar::StaticClass(),
                   TButton::StaticClass(), TMainMenu::StaticClass(), TMenuItem::StaticClass(),
                   TOpenDialog::StaticClass(), TSaveDialog::StaticClass(), TPrintDialog::StaticClass(),
                   TFontDialog::StaticClass(), TImageList::StaticClass()});
  // Registers the class unless that name is already known, so a repeated start does not register
  // it twice.
  if (!GetClass(TRichEditWinKv::StaticClass()->ClassName())) RegisterClass(TRichEditWinKv::StaticClass());
}
