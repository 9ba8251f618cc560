/*
 * Checks the common-control wrappers by comparing their properties with what the real windows
 * answer to messages. Most of the tests start from TComCtrlsHolder, which registers the classes,
 * builds the form from its resource, shows it and pumps messages; the rest put a single control on
 * a plain form. Helpers read styles and texts from the windows and send them mouse clicks, so a
 * test can change one side and look at the other. The form collects its event handlers' calls in
 * Log. Order matters in the rich-edit tests, since both formatting and the colour helper work
 * through the current selection.
 */
#include <gtest/gtest.h>

#include <richedit.h>

#include <algorithm>
#include <memory>

#include "framework/Classes.h"
#include "framework/ComCtrls.h"
#include "framework/ImgList.h"
#include "framework/StdCtrls.h"
#include "framework/SysUtils.h"
#include "framework/classes/ObjectText.h"
#include "framework/controls/ControlsTestUtil.h"

using namespace ctltest;

namespace {

// The wizard's main window in small: tool bar, progress bars, the rich-edit log and the status bar.
class TComCtrlsForm : public TForm {
  DECLARE_CLASS(TComCtrlsForm, TForm)
 public:
  using TForm::TForm;
  // Filled by the handlers below, in the order in which the controls fire them.
  std::vector<String> Log;
  void BoldButtonClick(TObject*) { Log.push_back(L"BoldButtonClick"); }
  void UpDown1Click(TObject*, TUDBtnType Button) { Log.push_back(Button == btNext ? L"next" : L"prev"); }
  // Looks a control up by name and type. A miss is recorded as a test failure and gives null, so
  // callers that use the result at once depend on the name being in the form.
  template <class T>
  T* Find(const wchar_t* Name) {
    auto* C = dynamic_cast<T*>(FindComponent(Name));
    EXPECT_NE(C, nullptr) << Name;
    return C;
  }
  PUBLISHED_DECL(TComCtrlsForm);
};

// Lists the handlers by name, so that the streamed form can connect its events to them.
PUBLISHED_DEF(TComCtrlsForm) {
  METHOD(BoldButtonClick);
  METHOD(UpDown1Click);
}

// Must run before a form is built, because streaming creates the controls from their registered
// classes. It runs again for each holder, so registering the same class twice has to be harmless.
void RegisterAll() {
  RegisterStdControls();
  RegisterComControls();
  RegisterClasses({TComCtrlsForm::StaticClass()});
}

// Owns a form that is shown and settled for the length of one test. The form has no owner
// component, so the destructor deletes it.
struct TComCtrlsHolder {
  TComCtrlsForm* Form;
  TComCtrlsHolder() {
    RegisterAll();
    Form = new TComCtrlsForm(nullptr);
    // Called by hand because the form is made with a plain new.
    Form->AfterConstruction();
    Form->Show();
    Pump();
  }
  ~TComCtrlsHolder() {
    delete Form;
    // Lets messages still pending after the deletion be handled before the next test begins.
    Pump();
  }
  TComCtrlsForm* operator->() const { return Form; }
};

// Reads the style from the live window, not from the control's properties; GetHandle gives the
// current window even after it has been made again.
LONG_PTR Style(TWinControl* C) { return GetWindowLongPtrW(C->GetHandle(), GWL_STYLE); }

String WindowText(HWND H) {
  wchar_t B[256] = {};
  GetWindowTextW(H, B, 256);
  return B;
}

// SB_GETTEXTW is not told the size of the buffer, so the panel's text must stay below 256
// characters.
String PanelText(TStatusBar* Bar, Integer Index) {
  wchar_t B[256] = {};
  SendMessageW(Bar->GetHandle(), SB_GETTEXTW, WPARAM(Index), LPARAM(B));
  return B;
}

// A left click at the centre of Rect, as the window receives it.
void ClickAt(HWND Wnd, const RECT& R) {
  // The point is in client coordinates: a rectangle from (0, 0) to (24, 22) is clicked at (12,
  // 11). The messages go straight to the window, so the real cursor plays no part.
  LPARAM P = MAKELPARAM((R.left + R.right) / 2, (R.top + R.bottom) / 2);
  SendMessageW(Wnd, WM_LBUTTONDOWN, MK_LBUTTON, P);
  SendMessageW(Wnd, WM_LBUTTONUP, 0, P);
  Pump();
}

// The window's id of its button at Index.
Integer CommandOf(HWND ToolBar, Integer Index) {
  // The toolbar's state messages take a command id, not an index, hence this translation.
  TBBUTTON B{};
  SendMessageW(ToolBar, TB_GETBUTTON, WPARAM(Index), LPARAM(&B));
  return B.idCommand;
}

// Takes the whole content from the start, whatever the stream's position.
std::string StreamText(TMemoryStream& S) {
  return std::string(static_cast<const char*>(S.GetMemory()), size_t(S.GetSize()));
}

// The colour of the characters of line Index, each line selected in turn.
TColor LineColor(TRichEdit* R, Integer Index) {
  // The index of the line's first character in the whole text. The selection is left on this line,
  // so callers that care about the caret or the scroll position must check those first.
  Integer Start = Integer(SendMessageW(R->GetHandle(), EM_LINEINDEX, WPARAM(Index), 0));
  R->SetSelStart(Start);
  // Selects the line without its paragraph break, so the colour read belongs to its characters
  // alone.
  R->SetSelLength(R->GetLines()->GetStrings(Index).size());
  return R->GetSelAttributes()->GetColor();
}

// A TColor keeps red in the lowest byte, so 0x0000FF is red.
constexpr TColor White = TColor(0xFFFFFF), Green = TColor(0x008000), Red = TColor(0x0000FF);
// The log tests cycle through these with I % 3, so neighbouring lines differ and a colour that
// spills over is noticed.
const TColor LogColors[] = {White, Green, Red};

// ---- The form resource -------------------------------------------------------------------------

TEST(ComCtrlsResource, EachControlStreamsIntoItsWindow) {
  TComCtrlsHolder F;

  auto* Bar = F->Find<TStatusBar>(L"StatusBar1");
  // Filled with the right edge of each part, not its width: two panels of 150 give 150 and 300.
  int Edges[8] = {};
  ASSERT_EQ(SendMessageW(Bar->GetHandle(), SB_GETPARTS, 8, LPARAM(Edges)), 3);
  EXPECT_EQ(Edges[0], 150);
  EXPECT_EQ(Edges[1], 300);
  EXPECT_EQ(Edges[2], -1);  // the last panel takes the rest
  EXPECT_EQ(PanelText(Bar, 0), L"\tYerel IP: 127.0.0.1");  // a tab centres the text
  EXPECT_EQ(PanelText(Bar, 2), L"\tSürüm 7.8");
  EXPECT_EQ(Bar->GetAlign(), alBottom);

  auto* Progress = F->Find<TProgressBar>(L"ProgressBar1");
  PBRANGE Range{};
  SendMessageW(Progress->GetHandle(), PBM_GETRANGE, FALSE, LPARAM(&Range));
  EXPECT_EQ(Range.iLow, 0);
  EXPECT_EQ(Range.iHigh, 255);
  EXPECT_EQ(SendMessageW(Progress->GetHandle(), PBM_GETPOS, 0, 0), 40);
  EXPECT_FALSE(Style(Progress) & PBS_MARQUEE);
  EXPECT_TRUE(Style(F->Find<TProgressBar>(L"pbMarquee")) & PBS_MARQUEE);

  auto* Memo = F->Find<TRichEdit>(L"Memo1");
  EXPECT_TRUE(Style(Memo) & ES_READONLY);
  EXPECT_EQ(Memo->GetScrollBars(), ssVertical);
  EXPECT_FALSE(Style(Memo) & ES_WANTRETURN);
  EXPECT_EQ(Memo->GetDefAttributes()->GetCharset(), 162);
  EXPECT_EQ(Memo->GetDefAttributes()->GetName(), L"Tahoma");
  EXPECT_EQ(Memo->GetDefAttributes()->GetColor(), clWhite);

  auto* Notes = F->Find<TRichEdit>(L"reNotes");
  EXPECT_EQ(Notes->GetLines()->ToStringArray(), (std::vector<String>{L"Birinci satır", L"İkinci satır"}));
  // The first line has 13 characters and the second 12; the paragraph break between them counts as
  // one.
  EXPECT_EQ(Notes->GetTextLen(), 13 + 1 + 12);
  EXPECT_TRUE(Style(Notes) & ES_NOHIDESEL);

  auto* Tools = F->Find<TToolBar>(L"ToolBar1");
  HWND T = Tools->GetHandle();
  EXPECT_EQ(SendMessageW(T, TB_BUTTONCOUNT, 0, 0), 5);  // three buttons and the gaps of the edit and up-down
  EXPECT_EQ(Tools->GetButtonCount(), 3);
  // The toolbar must use the very image list that the form's component holds.
  EXPECT_EQ(HIMAGELIST(SendMessageW(T, TB_GETIMAGELIST, 0, 0)), F->Find<TImageList>(L"ImageList1")->GetHandle());
  EXPECT_EQ(Tools->GetButton(2), F->Find<TToolButton>(L"CenterAlign"));
  EXPECT_TRUE(SendMessageW(T, TB_ISBUTTONCHECKED, CommandOf(T, 1), 0));  // LeftAlign is down
  auto* Edit = F->Find<TEdit>(L"FontSizeOld");
  RECT Gap{};
  // Item 3 is the first gap after the buttons 0 to 2. The edit box has to lie exactly over it,
  // which is why left edge and width are both compared.
  SendMessageW(T, TB_GETITEMRECT, 3, LPARAM(&Gap));
  EXPECT_EQ(Edit->GetLeft(), Gap.left);
  EXPECT_EQ(Gap.right - Gap.left, Edit->GetWidth());
  // The up-down may overlap the gap's edge by one pixel.
  EXPECT_GE(F->Find<TUpDown>(L"UpDown1")->GetLeft(), Gap.right - 1);

  auto* Up = F->Find<TUpDown>(L"UpDown1");
  // The up-down knows the edit as its buddy window, and so its position of 12 also shows as the
  // edit's text.
  EXPECT_EQ(HWND(SendMessageW(Up->GetHandle(), UDM_GETBUDDY, 0, 0)), Edit->GetHandle());
  EXPECT_EQ(SendMessageW(Up->GetHandle(), UDM_GETPOS32, 0, 0), 12);
  EXPECT_EQ(WindowText(Edit->GetHandle()), L"12");
}

TEST(ComCtrlsResource, WrittenAndReadBackItIsTheSameForm) {
  TComCtrlsHolder F;
  TMemoryStream Bin, Text;
  Bin.WriteComponent(F.Form);
  // Writing leaves the position at the end, so the stream is rewound before it is read; the same
  // goes for Text below.
  Bin.SetPosition(0);
  ObjectBinaryToText(&Bin, &Text);
  std::string Written = StreamText(Text);
  for (const char* Part : {"Style = pbstMarquee", "Panels = <", "Associate = FontSizeOld", "Images = ImageList1",
                           "Style = tbsCheck", "WantReturns = False"})
    EXPECT_NE(Written.find(Part), std::string::npos) << Part;

  // The copy gets its controls from the text read below, so what is checked on it has been through
  // binary, text and back.
  auto* Copy = new TComCtrlsForm(nullptr, 0);
  Copy->AfterConstruction();
  Text.SetPosition(0);
  ReadComponentFromStream(&Text, Copy);
  auto* Bar = Copy->Find<TStatusBar>(L"StatusBar1");
  ASSERT_EQ(Bar->GetPanels()->GetCount(), 3);
  EXPECT_EQ(Bar->GetPanels()->GetItem(2)->GetText(), L"Sürüm 7.8");
  EXPECT_EQ(Bar->GetPanels()->GetItem(1)->GetAlignment(), taCenter);
  EXPECT_EQ(Copy->Find<TProgressBar>(L"pbMarquee")->GetStyle(), pbstMarquee);
  EXPECT_EQ(Copy->Find<TProgressBar>(L"ProgressBar1")->GetPosition(), 40);
  // Both sides are looked up in Copy: a reference has to lead to the copy's own control and not to
  // the one in the first form.
  EXPECT_EQ(Copy->Find<TUpDown>(L"UpDown1")->GetAssociate(), Copy->Find<TEdit>(L"FontSizeOld"));
  EXPECT_EQ(Copy->Find<TToolBar>(L"ToolBar1")->GetImages(), Copy->Find<TImageList>(L"ImageList1"));
  EXPECT_TRUE(Copy->Find<TToolButton>(L"LeftAlign")->GetDown());
  EXPECT_FALSE(Copy->Find<TRichEdit>(L"Memo1")->GetWantReturns());
  delete Copy;
}

// ---- Rich edit -----------------------------------------------------------------------------------

// The wizard's log: the colour is set at the caret, then the line is added; past seven lines the
// view is scrolled so that the newest lines are in sight.
TEST(RichEditLog, ColouredLinesKeepTheirColoursAndTheViewFollowsTheLastLine) {
  TComCtrlsHolder F;
  auto* Memo = F->Find<TRichEdit>(L"Memo1");
  TStrings* Lines = Memo->GetLines();
  for (Integer I = 0; I < 20; ++I) {
    // A colour set while nothing is selected applies to what is inserted next, so it has to come
    // before Add.
    Memo->GetSelAttributes()->SetColor(LogColors[I % 3]);
    Lines->Add(L"- [12:00:" + IntToStr(I) + L"] satır " + IntToStr(I));
    // The scroll is relative: the last argument is a number of lines to move down, not a line to
    // go to.
    if (Lines->GetCount() > 7) Memo->Perform(EM_LINESCROLL, 0, Lines->GetCount() - 3);
  }
  ASSERT_EQ(Lines->GetCount(), 20);
  EXPECT_EQ(Lines->GetStrings(0), L"- [12:00:0] satır 0");
  EXPECT_EQ(Lines->GetStrings(19), L"- [12:00:19] satır 19");
  EXPECT_TRUE(Style(Memo) & WS_VSCROLL);  // shown once the text is longer than the view
  EXPECT_GT(Memo->GetFirstVisibleLine(), 0);
  Integer LastStart = Integer(SendMessageW(Memo->GetHandle(), EM_LINEINDEX, 19, 0));
  POINTL P{};
  // A rich edit takes the point to fill in wParam and the character index in lParam, unlike a
  // plain edit control.
  SendMessageW(Memo->GetHandle(), EM_POSFROMCHAR, WPARAM(&P), LastStart);
  EXPECT_GE(P.y, 0);
  EXPECT_LT(P.y, Memo->GetClientHeight());  // the newest line is in the view

  // Left until last, because LineColor moves the selection and may scroll the view checked above.
  for (Integer I = 0; I < 20; ++I) EXPECT_EQ(LineColor(Memo, I), LogColors[I % 3]) << "line " << I;
}

TEST(RichEditLog, RichTextSavedAndLoadedKeepsTextAndColours) {
  TComCtrlsHolder F;
  auto* Memo = F->Find<TRichEdit>(L"Memo1");
  for (Integer I = 0; I < 6; ++I) {
    // SetSelText replaces the selection, so the caret goes to the end first; the colour is then
    // set at that spot.
    Memo->SetSelStart(Memo->GetTextLen());
    Memo->GetSelAttributes()->SetColor(LogColors[I % 3]);
    // The break goes before every line but the first, so six lines need five breaks and no empty
    // line is left at the end.
    Memo->SetSelText((I ? L"\r" : L"") + String(L"Satır ") + IntToStr(I) + L" ğüşıöç İ");
  }
  ASSERT_EQ(Memo->GetLines()->GetCount(), 6);
  TMemoryStream Saved;
  Memo->GetLines()->SaveToStream(&Saved);
  // Searching backwards from position 0 can match only at the start, so this asks whether the text
  // begins with the header.
  EXPECT_EQ(StreamText(Saved).rfind("{\\rtf", 0), 0u);

  auto* Other = new TRichEdit(F.Form);
  Other->SetParent(F.Form);
  Other->SetBounds(0, 220, 400, 150);
  // Loading must replace this line; if it were kept, the count below would be 7.
  Other->GetLines()->Add(L"old text");
  Saved.SetPosition(0);
  Other->GetLines()->LoadFromStream(&Saved);
  ASSERT_EQ(Other->GetLines()->GetCount(), 6);
  for (Integer I = 0; I < 6; ++I) {
    EXPECT_EQ(Other->GetLines()->GetStrings(I), L"Satır " + IntToStr(I) + L" ğüşıöç İ");
    EXPECT_EQ(LineColor(Other, I), LogColors[I % 3]) << "line " << I;
  }

  // Plain text is plain text, whatever a rich edit would make of it.
  Other->SetPlainText(true);
  TMemoryStream Plain;
  // With PlainText set, the same call writes only the characters in the given encoding, so no
  // rich-text header may appear.
  Other->GetLines()->SaveToStream(&Plain, TEncoding::UTF8());
  EXPECT_NE(StreamText(Plain).find("Satır 5"), std::string::npos);
  EXPECT_EQ(StreamText(Plain).find("{\\rtf"), std::string::npos);
}

TEST(RichEdit, UnreadableRichTextIsRefusedAndTheTextKept) {
  TComCtrlsHolder F;
  auto* Memo = F->Find<TRichEdit>(L"Memo1");
  Memo->GetSelAttributes()->SetColor(Green);
  Memo->GetLines()->Add(L"kalsın");
  Memo->GetSelAttributes()->SetColor(Red);
  Memo->GetLines()->Add(L"ikinci");
  const char* Bad[] = {
      "{\\rtf1\\ansi {\\b yarım kalmış",       // cut off inside a group
      "{\\rtf1\\ansi merhaba}}",               // a group closed that never opened
      "{\\rtf1\\ansi merhaba} ve devamı",      // text after the document
      "{\\rtf1\\ansi {\\bin999 abc}}",         // binary data longer than the stream
      "{\\rtf1",                               // the header alone
  };
  // Past the format's own limits, which the platform's reader overruns.
  const std::string Limits[] = {
      "{\\rtf1 \\" + std::string(33, 'q') + " x}",                                    // a control word of 33 letters
      "{\\rtf1 \\fs" + std::string(11, '1') + " x}",                                 // a parameter of 11 digits
      "{\\rtf1 \\fs-" + std::string(1032, '9') + " x}",
      "{\\rtf1{\\fonttbl{\\f0 " + std::string(256, 'A') + ";}}x}",                    // a font name of 256
      "{\\rtf1{\\fonttbl\\f0 A\\b " + std::string(255, 'A') + ";}x}",              // ... counted past control words
      "{\\rtf1{\\stylesheet{\\s1 " + std::string(300, 'A') + ";}}x}",                 // a style name
      "{\\rtf1{\\fonttbl{\\f0 " + std::string(300, 'A') + "}}x}",                     // a name without its ";"
      "{\\rtf1 " + std::string(32, '{') + "x" + std::string(32, '}') + "}",            // groups 33 deep
  };
  // Both lists go through one loop, since malformed text and text past a limit must be refused
  // alike.
  std::vector<std::string> Refused(std::begin(Bad), std::end(Bad));
  Refused.insert(Refused.end(), std::begin(Limits), std::end(Limits));
  for (const std::string& Text : Refused) {
    TMemoryStream In;
    In.Write(Text.data(), Integer(Text.size()));
    In.SetPosition(0);
    EXPECT_THROW(Memo->GetLines()->LoadFromStream(&In), EStreamError) << Text.substr(0, 60);
    // The two lines added at the top must outlast every refusal, colours included. Once the count
    // is wrong the later checks mean nothing, so the test stops here.
    ASSERT_EQ(Memo->GetLines()->GetCount(), 2) << Text;
    EXPECT_EQ(Memo->GetLines()->GetStrings(0), L"kalsın");
    EXPECT_EQ(LineColor(Memo, 0), Green);
    EXPECT_EQ(LineColor(Memo, 1), Red);
  }
  // Up to the limits it reads: 32 letters, 10 digits after a minus, a name of 255, 32 groups.
  const std::string Within[] = {
      "{\\rtf1 \\" + std::string(32, 'q') + " a}",
      "{\\rtf1 \\fs-" + std::string(10, '1') + " a}",
      "{\\rtf1{\\fonttbl{\\f0 " + std::string(255, 'A') + ";}{\\f1 " + std::string(255, 'B') + ";}}\\f0 a}",
      "{\\rtf1 " + std::string(31, '{') + "a" + std::string(31, '}') + "}",
  };
  // Each of these loads replaces the text and leaves "a" as the first line. The outer brace is a
  // group as well, so 31 inner ones make 32, while the 32 in the refused list made 33.
  for (const std::string& Text : Within) {
    TMemoryStream In;
    In.Write(Text.data(), Integer(Text.size()));
    In.SetPosition(0);
    EXPECT_NO_THROW(Memo->GetLines()->LoadFromStream(&In)) << Text.substr(0, 60);
    EXPECT_EQ(Memo->GetLines()->GetStrings(0), L"a");
  }
  // Text that does not start as rich text is read as plain text.
  std::string Plain = "{rtf değil}\r\nikinci satır";
  TMemoryStream In;
  In.Write(Plain.data(), Integer(Plain.size()));
  In.SetPosition(0);
  // The text starts with a brace but has no backslash before "rtf", so it does not count as a
  // header. The encoding is named because the bytes hold non-ASCII letters, and the CR LF pair is
  // a single line break.
  Memo->GetLines()->LoadFromStream(&In, TEncoding::UTF8());
  ASSERT_EQ(Memo->GetLines()->GetCount(), 2);
  EXPECT_EQ(Memo->GetLines()->GetStrings(0), L"{rtf değil}");
}

TEST(RichEdit, FormattingOutlivesANewWindow) {
  TComCtrlsHolder F;
  auto* Memo = F->Find<TRichEdit>(L"Memo1");
  Memo->GetSelAttributes()->SetColor(Red);
  Memo->GetLines()->Add(L"kırmızı");
  Memo->GetSelAttributes()->SetColor(Green);
  Memo->GetLines()->Add(L"yeşil");
  // Cleared, and the counter attached, only after the text is in place, so anything seen later
  // comes from making the window again.
  Memo->SetModified(false);
  Integer Changes = 0;
  Memo->SetOnChange([&](TObject*) { ++Changes; });
  HWND Before = Memo->GetHandle();
  Memo->SetHideSelection(false);  // a window style: the window is made again
  // A different handle proves that the window really was replaced; without that, the checks below
  // would show nothing.
  EXPECT_NE(Memo->GetHandle(), Before);
  EXPECT_EQ(Changes, 0);
  EXPECT_FALSE(Memo->GetModified());
  EXPECT_TRUE(Style(Memo) & ES_NOHIDESEL);
  ASSERT_EQ(Memo->GetLines()->GetCount(), 2);
  EXPECT_EQ(LineColor(Memo, 0), Red);
  EXPECT_EQ(LineColor(Memo, 1), Green);
  EXPECT_EQ(Memo->GetDefAttributes()->GetName(), L"Tahoma");
}

TEST(RichEdit, LinesEditParagraphsInPlace) {
  TComCtrlsHolder F;
  auto* Memo = F->Find<TRichEdit>(L"Memo1");
  TStrings* L = Memo->GetLines();
  L->Add(L"bir");
  L->Add(L"üç");
  L->Insert(1, L"iki");
  L->Add(L"dört");
  L->SetStrings(3, L"DÖRT");
  L->Delete(0);
  EXPECT_EQ(L->ToStringArray(), (std::vector<String>{L"iki", L"üç", L"DÖRT"}));
  EXPECT_EQ(Memo->GetTextLen(), 3 + 1 + 2 + 1 + 4);  // a paragraph break counts one
  // In the text "iki", break, "üç", break, "DÖRT", the words start at 0, 4 and 7; the searches
  // below count on the same positions.
  Memo->SetSelStart(4);
  Memo->SetSelLength(2);
  EXPECT_EQ(Memo->GetSelText(), L"üç");
  EXPECT_EQ(Memo->FindText(L"DÖRT", 0, Memo->GetTextLen(), true, false), 7);
  // The fourth argument asks for matching case: without it "IKI" finds "iki" at 0, with it nothing
  // is found.
  EXPECT_EQ(Memo->FindText(L"IKI", 0, Memo->GetTextLen(), false, false), 0);
  EXPECT_EQ(Memo->FindText(L"IKI", 0, Memo->GetTextLen(), true, false), -1);
  // The range covers positions 0 to 5 and ends before the word at 7.
  EXPECT_EQ(Memo->FindText(L"DÖRT", 0, 6, true, false), -1);  // only within the range
  L->Clear();
  EXPECT_EQ(L->GetCount(), 0);
}

TEST(RichEdit, SelectionAndParagraphAttributesReachTheWindow) {
  TComCtrlsHolder F;
  auto* Memo = F->Find<TRichEdit>(L"Memo1");
  Memo->GetLines()->Add(L"biçimli metin");
  Memo->SetSelStart(0);
  Memo->SetSelLength(6);
  // The object is tied to the control, not to this selection: after the selection moves, the same
  // pointer describes the new one.
  TTextAttributes* A = Memo->GetSelAttributes();
  A->SetStyle(TFontStyles{fsBold, fsUnderline});
  A->SetSize(14);
  A->SetName(L"Courier New");
  // Read back through the same object, so the values must have reached the selected text and not
  // just a field.
  EXPECT_EQ(A->GetStyle(), (TFontStyles{fsBold, fsUnderline}));
  EXPECT_EQ(A->GetSize(), 14);
  EXPECT_EQ(A->GetName(), L"Courier New");
  TParaAttributes* P = Memo->GetParagraph();
  P->SetAlignment(taCenter);
  P->SetFirstIndent(12);
  P->SetNumbering(nsBullet);
  EXPECT_EQ(P->GetAlignment(), taCenter);
  EXPECT_EQ(P->GetFirstIndent(), 12);
  EXPECT_EQ(P->GetNumbering(), nsBullet);
  // The rest of the line keeps the default look.
  Memo->SetSelStart(8);
  // "biçimli" and the space take positions 0 to 7, so this selects the first four letters of
  // "metin", well clear of the six formatted characters.
  Memo->SetSelLength(4);
  EXPECT_EQ(A->GetStyle(), TFontStyles());
  TFont Font;
  Font.Assign(Memo->GetDefAttributes());
  EXPECT_EQ(Font.GetName(), L"Tahoma");
  EXPECT_EQ(Font.GetCharset(), 162);
}

TEST(RichEdit, PrintingWithoutAPrinterFailsCleanly) {
  wchar_t Device[256] = {};
  GetProfileStringW(L"windows", L"device", L"", Device, 256);
  // With a default printer the test would really print, so it runs only where there is none.
  if (Device[0]) GTEST_SKIP() << "this machine has a default printer";
  TComCtrlsHolder F;
  auto* Memo = F->Find<TRichEdit>(L"Memo1");
  Memo->GetLines()->Add(L"yazdırılacak");
  EXPECT_THROW(Memo->Print(L"Günlük"), EPrinter);
  // A failed print must leave the text as it was.
  EXPECT_EQ(Memo->GetLines()->GetStrings(0), L"yazdırılacak");
}

TEST(RichEdit, ChangesAndSelectionMovesAreReported) {
  TComCtrlsHolder F;
  auto* Memo = F->Find<TRichEdit>(L"Memo1");
  std::vector<String> Events;
  Memo->SetOnChange([&](TObject*) { Events.push_back(L"change"); });
  Memo->SetOnSelectionChange([&](TObject*) { Events.push_back(L"selection"); });
  Memo->GetLines()->Add(L"bir");
  // Only the presence of "change" is asked for, since adding a line may report selection moves
  // too. The list is then cleared so that the next check can demand exactly one event.
  EXPECT_NE(std::find(Events.begin(), Events.end(), L"change"), Events.end());
  Events.clear();
  Memo->SetSelStart(1);
  EXPECT_EQ(Events, (std::vector<String>{L"selection"}));
}

TEST(RichEdit, ScrollsToALineAndToTheCaret) {
  TComCtrlsHolder F;
  auto* Memo = F->Find<TRichEdit>(L"Memo1");
  for (Integer I = 0; I < 40; ++I) Memo->GetLines()->Add(L"satır " + IntToStr(I));
  // Goes to an absolute line, unlike EM_LINESCROLL, so 10 and then 0 become the first visible line
  // in turn.
  Memo->ScrollToLine(10);
  EXPECT_EQ(Memo->GetFirstVisibleLine(), 10);
  Memo->ScrollToLine(0);
  EXPECT_EQ(Memo->GetFirstVisibleLine(), 0);
  Memo->SetSelStart(Memo->GetTextLen());
  Memo->ScrollToCaret();
  // The caret is at the end of 40 lines; the view must have moved well down for it to be in sight.
  EXPECT_GT(Memo->GetFirstVisibleLine(), 20);
}

TEST(RichEdit, ReturnMakesAParagraphOnlyWhenWanted) {
  TFormHolder F;
  auto* Edit = new TRichEdit(F.Form);
  Edit->SetParent(F.Form);
  F->Show();
  for (bool Want : {true, false}) {
    Edit->SetWantReturns(Want);
    Edit->Clear();
    Edit->GetLines()->Add(L"satır");
    Edit->SetFocus();
    Edit->SetSelStart(5);
    // Asked for again in each pass, because changing WantReturns alters a window style and may
    // make a new window.
    HWND H = Edit->GetHandle();
    // Posted, not sent, so that the key passes through the message loop as real typing does.
    PostMessageW(H, WM_KEYDOWN, VK_RETURN, 1);
    PostMessageW(H, WM_CHAR, L'\r', 1);
    PostMessageW(H, WM_KEYUP, VK_RETURN, LPARAM(0xC0000001));
    Pump();
    // "satır" has five characters, and an accepted Return adds one paragraph break.
    EXPECT_EQ(Edit->GetTextLen(), Want ? 6 : 5) << "WantReturns " << Want;
  }
}

// ---- Status bar --------------------------------------------------------------------------------------

TEST(StatusBar, OwnerDrawnPanelIsDrawnInItsRectangle) {
  TFormHolder F;
  auto* Bar = new TStatusBar(F.Form);
  Bar->SetParent(F.Form);
  Bar->SetSizeGrip(false);
  for (Integer W : {100, 80, 50}) Bar->GetPanels()->Add()->SetWidth(W);
  // Only the middle panel is owner-drawn, so the handler must be called for that one alone.
  Bar->GetPanels()->GetItem(1)->SetStyle(psOwnerDraw);
  std::vector<std::pair<TStatusPanel*, TRect>> Calls;
  Bar->SetOnDrawPanel([&](TStatusBar* Sender, TStatusPanel* Panel, const TRect& Rect) {
    EXPECT_EQ(Sender, Bar);
    Sender->GetCanvas()->FillRect(Rect);  // the canvas is on the window's DC
    Calls.push_back({Panel, Rect});
  });
  F->Show();
  // Forces a paint, so the test does not depend on whether showing the form has already drawn the
  // bar.
  RedrawWindow(Bar->GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  ASSERT_TRUE(PumpUntil([&] { return !Calls.empty(); }));
  RECT Expected{};
  // The window's own rectangle for part 1 is the reference for what the handler was given.
  SendMessageW(Bar->GetHandle(), SB_GETRECT, 1, LPARAM(&Expected));
  EXPECT_EQ(Calls[0].first, Bar->GetPanels()->GetItem(1));
  EXPECT_EQ(Calls[0].second, TRect(Expected.left, Expected.top, Expected.right, Expected.bottom));
  // The bar may have painted more than once, so every recorded call is checked.
  for (auto& C : Calls) EXPECT_EQ(C.first, Bar->GetPanels()->GetItem(1));  // text panels are the window's
}

TEST(StatusBar, PanelsAndTheSimplePanelFollowTheirProperties) {
  TComCtrlsHolder F;
  auto* Bar = F->Find<TStatusBar>(L"StatusBar1");
  struct Case {
    TAlignment Alignment;
    const wchar_t* Shown;
  };
  // The window takes alignment from leading tabs in the text: none for left, one for centre, two
  // for right.
  for (const Case& C : {Case{taLeftJustify, L"Sürüm 7.8"}, Case{taCenter, L"\tSürüm 7.8"},
                        Case{taRightJustify, L"\t\tSürüm 7.8"}}) {
    Bar->GetPanels()->GetItem(1)->SetAlignment(C.Alignment);
    Bar->GetPanels()->GetItem(1)->SetText(L"Sürüm 7.8");
    EXPECT_EQ(PanelText(Bar, 1), C.Shown);
  }
  Bar->GetPanels()->GetItem(0)->SetWidth(200);
  int Edges[8] = {};
  SendMessageW(Bar->GetHandle(), SB_GETPARTS, 8, LPARAM(Edges));
  // Widening the first panel from 150 to 200 also moves the second edge from 300 to 350, as edges
  // add up the widths.
  EXPECT_EQ(Edges[0], 200);
  EXPECT_EQ(Edges[1], 350);
  Bar->GetPanels()->Add()->SetText(L"dördüncü");
  EXPECT_EQ(SendMessageW(Bar->GetHandle(), SB_GETPARTS, 8, LPARAM(Edges)), 4);
  EXPECT_EQ(Edges[2], 400);  // the old last panel has its own width now
  EXPECT_EQ(PanelText(Bar, 3), L"dördüncü");
  Bar->GetPanels()->Delete(3);
  EXPECT_EQ(SendMessageW(Bar->GetHandle(), SB_GETPARTS, 8, LPARAM(Edges)), 3);
  EXPECT_EQ(Edges[2], -1);

  Bar->SetSimpleText(L"İpucu");
  Bar->SetSimplePanel(true);
  EXPECT_TRUE(SendMessageW(Bar->GetHandle(), SB_ISSIMPLE, 0, 0));
  EXPECT_EQ(PanelText(Bar, 0), L"İpucu");  // while simple, the window answers the simple text
  Bar->SetSimplePanel(false);
  EXPECT_FALSE(SendMessageW(Bar->GetHandle(), SB_ISSIMPLE, 0, 0));
  // The panels keep their texts while the simple panel is showing.
  EXPECT_EQ(PanelText(Bar, 2), L"\tSürüm 7.8");
}

// ---- Progress bar -----------------------------------------------------------------------------------

TEST(ProgressBar, MarqueeAndNormalStylesAreReadBackFromTheWindow) {
  TComCtrlsHolder F;
  auto* Bar = F->Find<TProgressBar>(L"ProgressBar1");
  // Kept across the style changes on purpose: the later reads work only if the same window stays
  // in use.
  HWND H = Bar->GetHandle();
  Bar->SetStyle(pbstMarquee);
  EXPECT_TRUE(GetWindowLongPtrW(H, GWL_STYLE) & PBS_MARQUEE);
  Bar->SetStyle(pbstNormal);
  EXPECT_FALSE(GetWindowLongPtrW(H, GWL_STYLE) & PBS_MARQUEE);
  EXPECT_EQ(SendMessageW(H, PBM_GETPOS, 0, 0), 40);  // the position comes back with the normal style

  struct Case {
    Integer Set, Read;
  };
  // Positions are held within the bar's range of 0 to 255, both in the window and in the property:
  // 300 becomes 255 and -5 becomes 0.
  for (const Case& C : {Case{100, 100}, Case{300, 255}, Case{-5, 0}, Case{255, 255}}) {
    Bar->SetPosition(C.Set);
    EXPECT_EQ(SendMessageW(H, PBM_GETPOS, 0, 0), C.Read) << C.Set;
    EXPECT_EQ(Bar->GetPosition(), C.Read);
  }
  // The step is 100, so the position goes from 40 to 140 and 240; the next step would pass 255.
  Bar->SetPosition(40);
  Bar->StepIt();
  EXPECT_EQ(Bar->GetPosition(), 140);
  Bar->StepIt();
  Bar->StepIt();  // past Max: starts again from the beginning
  EXPECT_LT(Bar->GetPosition(), 240);
  // Unlike StepIt, a large step does not wrap round but stops at the lower end.
  Bar->StepBy(-1000);
  EXPECT_EQ(Bar->GetPosition(), 0);

  Bar->SetState(pbsError);
  EXPECT_EQ(Bar->GetState(), pbsError);
  // A minimum above the maximum of 255 is refused and leaves the old minimum in place.
  EXPECT_THROW(Bar->SetMin(300), EInvalidOperation);
  EXPECT_EQ(Bar->GetMin(), 0);
}

// ---- Tool bar and up-down --------------------------------------------------------------------------

TEST(ToolBar, ClickingCheckButtonsPressesThemAndFiresOnClickOnce) {
  TComCtrlsHolder F;
  auto* Tools = F->Find<TToolBar>(L"ToolBar1");
  auto* Bold = F->Find<TToolButton>(L"BoldButton");
  auto* Left = F->Find<TToolButton>(L"LeftAlign");
  auto* Center = F->Find<TToolButton>(L"CenterAlign");
  HWND T = Tools->GetHandle();
  RECT R{};
  // Gives the button's rectangle in the toolbar's client coordinates, which is what ClickAt
  // expects.
  SendMessageW(T, TB_GETITEMRECT, 0, LPARAM(&R));
  ClickAt(T, R);
  EXPECT_EQ(F->Log, (std::vector<String>{L"BoldButtonClick"}));
  EXPECT_TRUE(Bold->GetDown());
  // A check button toggles, so the second click releases it.
  ClickAt(T, R);
  EXPECT_FALSE(Bold->GetDown());

  SendMessageW(T, TB_GETITEMRECT, 2, LPARAM(&R));
  ClickAt(T, R);
  EXPECT_TRUE(Center->GetDown());
  // LeftAlign was down in the resource; pressing CenterAlign has to release it without any code
  // here.
  EXPECT_FALSE(Left->GetDown());  // one of a group

  Left->SetDown(true);  // from code, the window follows
  EXPECT_FALSE(Center->GetDown());
  EXPECT_TRUE(SendMessageW(T, TB_ISBUTTONCHECKED, CommandOf(T, 1), 0));
  EXPECT_FALSE(SendMessageW(T, TB_ISBUTTONCHECKED, CommandOf(T, 2), 0));

  Bold->SetEnabled(false);
  EXPECT_FALSE(SendMessageW(T, TB_ISBUTTONENABLED, CommandOf(T, 0), 0));

  // A button added in code goes to the end of the row.
  auto* Extra = new TToolButton(F.Form);
  // Setting the parent is what adds the button. The window goes from 5 items to 6, while GetButton
  // and GetButtonCount leave the two gaps out.
  Extra->SetParent(Tools);
  EXPECT_EQ(Tools->GetButton(Tools->GetButtonCount() - 1), Extra);
  EXPECT_EQ(SendMessageW(T, TB_BUTTONCOUNT, 0, 0), 6);
  // Deleting the button must also take its item out of the window.
  delete Extra;
  EXPECT_EQ(SendMessageW(T, TB_BUTTONCOUNT, 0, 0), 5);
}

TEST(UpDown, ArrowClickStepsTheAssociateAndAsksFirst) {
  TComCtrlsHolder F;
  auto* Up = F->Find<TUpDown>(L"UpDown1");
  auto* Edit = F->Find<TEdit>(L"FontSizeOld");
  HWND U = Up->GetHandle();
  RECT R{};
  GetClientRect(U, &R);
  // The halves leave a small gap at the middle. With a height of 22 they run from 0 to 10 and from
  // 12 to 22, so the clicks land at 5 and 17, each clearly on one arrow.
  RECT Top{R.left, R.top, R.right, R.bottom / 2 - 1}, Bottom{R.left, R.bottom / 2 + 1, R.right, R.bottom};
  ClickAt(U, Top);
  // The resource starts it at 12, so one click up gives 13 in the position and in the edit's text
  // alike.
  EXPECT_EQ(Up->GetPosition(), 13);
  EXPECT_EQ(WindowText(Edit->GetHandle()), L"13");
  ClickAt(U, Bottom);
  EXPECT_EQ(Up->GetPosition(), 12);
  EXPECT_EQ(F->Log, (std::vector<String>{L"next", L"prev"}));

  // A handler that clears Allow vetoes the step, so neither the position nor the edit's text may
  // change.
  Up->SetOnChanging([](TObject*, bool& Allow) { Allow = false; });
  ClickAt(U, Top);
  EXPECT_EQ(Up->GetPosition(), 12);
  EXPECT_EQ(WindowText(Edit->GetHandle()), L"12");

  Up->SetPosition(500);  // kept within Min..Max
  EXPECT_EQ(SendMessageW(U, UDM_GETPOS32, 0, 0), 72);
}

}  // namespace
