// The shared rich text editor window: values in and out, read-only calls, the status bar, the
// font size box, the names and formats that saving writes, the indent ruler, dropped files,
// hints, the menu, the tool buttons' pictures and the editor's gutter kept on painting.

#include "kvlib/editors/RichEditFormsKv.h"

#include <gtest/gtest.h>
#include <shellapi.h>
#include <shlobj.h>

#include <vector>

#include "framework/Buttons.h"
#include "framework/Menus.h"
#include "framework/ExtCtrls.h"
#include "framework/ComCtrls.h"
#include "framework/StdCtrls.h"
#include "framework/StrUtils.h"
#include "framework/SysUtils.h"
#include "framework/ImgList.h"
#include "framework/controls/ControlsTestUtil.h"
#include "framework/graphics/Bitmap.h"
#include "kvlib/foundation/KvLibImageListRes.h"

using namespace ctltest;

namespace {
String RichWinStatus(TRichEditWinKv* W, Integer Panel) { return W->StatusBar->GetPanels()->GetItem(Panel)->GetText(); }
}  // namespace

TEST(RichEditWin, OneSharedWindowRegisteredByName) {
  TRichEditWinKv* W = TRichEditWinKv::GlobalInstance();
  ASSERT_NE(W, nullptr);
  EXPECT_EQ(W, TRichEditWinKv::GlobalInstance());
  EXPECT_EQ(W->GetOwner(), Application);
  EXPECT_NE(GetClass(L"TRichEditWinKv"), nullptr);
  EXPECT_EQ(W->GetCaption(), L"Rich Editor");
  EXPECT_GT(W->FontName->GetItems()->GetCount(), 0);
}

TEST(RichEditWin, ValuesInAndOutAndReadOnlyCalls) {
  TRichEditWinKv* W = TRichEditWinKv::GlobalInstance();
  for (bool ReadOnly : {false, true}) {
    TDynVarsKv Dyn(nullptr);
    Dyn.CreateDynVar(String(), Variant(String(L"{\\rtf1\\ansi hello}")));
    W->SetReadOnly(ReadOnly);
    W->CustomDropDownFormKvInitForm(W, &Dyn);
    EXPECT_EQ(W->GetPassParams(), pspFieldValueKv);
    EXPECT_EQ(Trim(W->Editor->GetText()), L"hello");
    EXPECT_EQ(W->OKButton->GetEnabled(), !ReadOnly);
    EXPECT_EQ(W->Editor->GetReadOnly(), ReadOnly);
    W->CustomDropDownFormKvReturnParams(W, &Dyn);
    EXPECT_TRUE(StartsText(L"{\\rtf", Dyn.GetItem(0)->GetValue().AsString()));
  }
  W->SetReadOnly(false);
  TDynVarsKv None(nullptr);
  W->CustomDropDownFormKvInitForm(W, &None);
  EXPECT_EQ(W->GetPassParams(), pspByFieldNamesKv);
  W->CustomDropDownFormKvReturnParams(W, &None);
  EXPECT_EQ(None.GetCount(), 0);
}

TEST(RichEditWin, StatusShowsCaretAndModified) {
  TRichEditWinKv* W = TRichEditWinKv::GlobalInstance();
  TDynVarsKv Dyn(nullptr);
  Dyn.CreateDynVar(String(), Variant(String(L"ab\r\ncd")));
  W->SetReadOnly(false);
  W->CustomDropDownFormKvInitForm(W, &Dyn);
  W->Editor->HandleNeeded();
  W->Editor->SetSelStart(0);
  W->UpdateControls();
  EXPECT_EQ(RichWinStatus(W, 1), L"Line:   1   Col:   1");
  EXPECT_EQ(RichWinStatus(W, 2), L"");
  W->Editor->SetSelStart(4);
  W->UpdateControls();
  EXPECT_EQ(RichWinStatus(W, 1), L"Line:   2   Col:   2");
  SendMessageW(W->Editor->GetHandle(), WM_CHAR, L'x', 0);
  Pump();
  EXPECT_EQ(RichWinStatus(W, 2), L"Modified");
}

TEST(RichEditWin, FontSizeTakesWholeNumbersOnly) {
  TRichEditWinKv* W = TRichEditWinKv::GlobalInstance();
  W->Editor->HandleNeeded();
  W->Editor->SelectAll();
  W->FontSize->SetText(L"14");
  W->FontSizeChange(nullptr);
  EXPECT_EQ(W->Editor->GetSelAttributes()->GetSize(), 14);
  for (const wchar_t* Bad : {L"abc", L"12.5", L"", L"-3"}) {
    W->FontSize->SetText(Bad);
    EXPECT_NO_THROW(W->FontSizeChange(nullptr)) << Bad;
    EXPECT_EQ(W->Editor->GetSelAttributes()->GetSize(), 14) << Bad;
  }
}

TEST(RichEditWin, SaveNamesAndFormatsFollowTheFilter) {
  struct {
    const wchar_t* Name;
    Integer Filter;
    const wchar_t* Saved;
    bool Plain;
  } Cases[] = {
      {L"C:\\d\\letter", 1, L"C:\\d\\letter.rtf", false}, {L"C:\\d\\Letter.RTF", 1, L"C:\\d\\Letter.RTF", false},
      {L"C:\\d\\letter.txt", 2, L"C:\\d\\letter.txt", true}, {L"C:\\d\\letter", 2, L"C:\\d\\letter", true},
      {L"C:\\d\\notes.doc", 1, L"C:\\d\\notes.doc", false},
  };
  for (const auto& C : Cases) {
    bool Plain = !C.Plain;
    EXPECT_EQ(RichEditSaveFileNameKv(C.Name, C.Filter, Plain), C.Saved) << C.Name;
    EXPECT_EQ(Plain, C.Plain) << C.Name;
  }
  // The written content follows the format; loading reads either back.
  TRichEditWinKv* W = TRichEditWinKv::GlobalInstance();
  SetRichTextKv(W->Editor, L"{\\rtf1\\ansi saved}");
  String Dir = GetEnvironmentVariable(L"TEMP");
  for (bool PlainText : {true, false}) {
    String Path = Dir + (PlainText ? L"\\richwin_test.txt" : L"\\richwin_test.rtf");
    W->SaveFile(Path, PlainText);
    TStringList L;
    L.LoadFromFile(Path);
    EXPECT_EQ(StartsText(L"{\\rtf", L.GetText()), !PlainText);
    SetRichTextKv(W->Editor, L"other");
    W->LoadFile(Path);
    EXPECT_EQ(Trim(W->Editor->GetText()), L"saved");
    EXPECT_EQ(RichWinStatus(W, 2), L"");
    DeleteFileW(Path.c_str());
  }
}

// Dragging a ruler marker sets the paragraph's indent (points; the ruler counts 4/3 pixels per
// point), and the markers then sit where the indents say.
TEST(RichEditWin, DraggingARulerMarkerSetsTheIndent) {
  TRichEditWinKv* W = TRichEditWinKv::GlobalInstance();
  SetRichTextKv(W->Editor, L"one paragraph");
  W->Editor->SelectAll();
  using TUp = void (TRichEditWinKv::*)(TObject*, TMouseButton, TShiftState, Integer, Integer);
  const struct {
    TLabel* TRichEditWinKv::*Marker;
    TUp Up;
    Integer Move;
    Integer First, Left, Right;
  } Cases[] = {
      {&TRichEditWinKv::LeftInd, &TRichEditWinKv::LeftIndMouseUp, 40, 0, 30, 0},
      {&TRichEditWinKv::FirstInd, &TRichEditWinKv::FirstIndMouseUp, 40, 30, -30, 0},
      {&TRichEditWinKv::RightInd, &TRichEditWinKv::RightIndMouseUp, -40, 0, 0, 30},
  };
  for (const auto& C : Cases) {
    TParaAttributes* Para = W->Editor->GetParagraph();
    Para->SetFirstIndent(0);
    Para->SetLeftIndent(0);
    Para->SetRightIndent(0);
    W->UpdateControls();
    TLabel* Marker = W->*C.Marker;
    Integer Grip = Marker->GetWidth() / 2;
    W->RulerItemMouseDown(Marker, mbLeft, TShiftState(), Grip, 3);
    W->RulerItemMouseMove(Marker, TShiftState(), Grip + C.Move, 3);
    (W->*C.Up)(Marker, mbLeft, TShiftState(), Grip + C.Move, 3);
    EXPECT_EQ(Para->GetFirstIndent(), C.First) << Marker->GetName();
    EXPECT_EQ(Para->GetLeftIndent(), C.Left) << Marker->GetName();
    EXPECT_EQ(Para->GetRightIndent(), C.Right) << Marker->GetName();
    // Moving without a press moves nothing.
    Integer At = Marker->GetLeft();
    W->RulerItemMouseMove(Marker, TShiftState(), 200, 3);
    EXPECT_EQ(Marker->GetLeft(), At) << Marker->GetName();
  }
  EXPECT_EQ(W->LeftInd->GetLeft(), 2);
  EXPECT_EQ(W->RightInd->GetLeft(), W->Ruler->GetClientWidth() - 48 - 6);
}

namespace {
// A drop of the files Names, as the shell hands it to a window.
HDROP RichWinDrop(const std::vector<String>& Names) {
  size_t Chars = 1;
  for (const String& N : Names) Chars += N.size() + 1;
  HGLOBAL Mem = GlobalAlloc(GHND, sizeof(DROPFILES) + Chars * sizeof(wchar_t));
  auto* Drop = static_cast<DROPFILES*>(GlobalLock(Mem));
  Drop->pFiles = sizeof(DROPFILES);
  Drop->fWide = TRUE;
  auto* P = reinterpret_cast<wchar_t*>(Drop + 1);
  for (const String& N : Names) {
    std::copy(N.begin(), N.end(), P);
    P += N.size() + 1;
  }
  GlobalUnlock(Mem);
  return HDROP(Mem);
}
}  // namespace

// The first dropped file opens, formatted or plain as its content says; the window accepts
// drops once shown.
TEST(RichEditWin, ADroppedFileOpens) {
  TRichEditWinKv* W = TRichEditWinKv::GlobalInstance();
  String Dir = GetEnvironmentVariable(L"TEMP");
  String First = Dir + L"\\richwin_drop1.rtf", Second = Dir + L"\\richwin_drop2.txt";
  SetRichTextKv(W->Editor, L"{\\rtf1\\ansi dropped}");
  W->SaveFile(First, false);
  SetRichTextKv(W->Editor, L"second");
  W->SaveFile(Second, true);
  SetRichTextKv(W->Editor, L"before");
  W->Editor->SetModified(true);
  W->FormShow(W);
  EXPECT_NE(GetWindowLongW(W->GetHandle(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
  SendMessageW(W->GetHandle(), WM_DROPFILES, WPARAM(RichWinDrop({First, Second})), 0);
  EXPECT_EQ(Trim(W->Editor->GetText()), L"dropped");
  EXPECT_EQ(RichWinStatus(W, 2), L"");
  SendMessageW(W->GetHandle(), WM_DROPFILES, WPARAM(RichWinDrop({Second})), 0);
  EXPECT_EQ(Trim(W->Editor->GetText()), L"second");
  W->FormHide(W);
  DeleteFileW(First.c_str());
  DeleteFileW(Second.c_str());
}

// While the window is shown the application's hints go to the status bar's simple panel; the
// program's own hint handler is back once it hides.
TEST(RichEditWin, HintsShowInTheStatusBarWhileShown) {
  TRichEditWinKv* W = TRichEditWinKv::GlobalInstance();
  Integer OwnCalls = 0;
  Application->SetOnHint([&OwnCalls](TObject*) { ++OwnCalls; });
  W->FormShow(W);
  Application->SetHint(L"Open|Open an existing file");
  EXPECT_TRUE(W->StatusBar->GetSimplePanel());
  EXPECT_EQ(W->StatusBar->GetSimpleText(), L"Open an existing file");
  Application->SetHint(L"");
  EXPECT_FALSE(W->StatusBar->GetSimplePanel());
  EXPECT_EQ(OwnCalls, 0);
  W->FormHide(W);
  Application->SetHint(L"Bold");
  EXPECT_EQ(OwnCalls, 1);
  EXPECT_FALSE(W->StatusBar->GetSimplePanel());
  Application->SetOnHint(nullptr);
  Application->SetHint(L"");
}

// The menu: Cut and Copy follow the selection as their buttons do; "&New" does nothing; the
// items share the buttons' handlers.
TEST(RichEditWin, MenuFollowsTheSelection) {
  TRichEditWinKv* W = TRichEditWinKv::GlobalInstance();
  EXPECT_EQ(W->GetMenu(), W->MainMenu);
  SetRichTextKv(W->Editor, L"some text");
  for (Integer Len : {0, 4}) {
    W->Editor->SetSelStart(0);
    W->Editor->SetSelLength(Len);
    W->UpdateControls();
    for (TMenuItem* Item : {W->EditCutItem, W->EditCopyItem}) EXPECT_EQ(Item->GetEnabled(), Len > 0);
    EXPECT_EQ(W->CutButton->GetEnabled(), Len > 0);
  }
  EXPECT_FALSE(W->FileNewItem->GetOnClick());
  EXPECT_EQ(W->FileNewItem->GetShortCut(), ShortCut(L'N', TShiftState{ssCtrl}));
  W->FileNewItem->Click();
  EXPECT_EQ(Trim(W->Editor->GetText()), L"some text");
}

// The tool buttons show pictures from the window's image list, drawn at its size in the family's
// vector style: every button has a picture of its own, and no picture is blank.
TEST(RichEditWin, ToolButtonsShowTheirPictures) {
  TRichEditWinKv* W = TRichEditWinKv::GlobalInstance();
  ASSERT_NE(W->ToolbarImages, nullptr);
  EXPECT_EQ(W->StandardToolBar->GetImages(), W->ToolbarImages);
  EXPECT_FALSE(W->StandardToolBar->GetShowCaptions());
  ASSERT_EQ(W->ToolbarImages->GetCount(), RichEditToolbarImageCountKv);
  const TToolButton* Buttons[] = {W->OpenButton,      W->SaveButton,    W->PrintButton,  W->CutButton,
                                  W->CopyButton,      W->PasteButton,   W->UndoButton,   W->BoldButton,
                                  W->ItalicButton,    W->UnderlineButton, W->LeftAlign, W->CenterAlign,
                                  W->RightAlign,      W->BulletsButton, W->tbSelectFont};
  std::vector<std::vector<Cardinal>> Seen;
  for (Integer I = 0; I < RichEditToolbarImageCountKv; ++I) {
    SCOPED_TRACE(I);
    EXPECT_EQ(Buttons[I]->GetImageIndex(), I);
    std::unique_ptr<TGraphic> G(TKvLibImageListDataMod::GetImageFromImageList(W->ToolbarImages, I));
    auto* B = static_cast<TBitmap*>(G.get());
    std::vector<Cardinal> Pixels;
    Integer Opaque = 0;
    for (Integer Y = 0; Y < B->GetHeight(); ++Y)
      for (Integer X = 0; X < B->GetWidth(); ++X) {
        Pixels.push_back(Cardinal(B->GetCanvas()->GetPixel(X, Y)));
        if (B->GetCanvas()->GetPixel(X, Y) != B->GetCanvas()->GetPixel(0, 0)) ++Opaque;
      }
    EXPECT_GT(Opaque, 16) << "a picture, not a blank";
    for (const auto& Other : Seen) EXPECT_NE(Pixels, Other);
    Seen.push_back(Pixels);
  }
}

// Whenever the window paints, the editor's text keeps its gutter of 6 pixels from both sides,
// whatever changed the editor's formatting rectangle meanwhile.
TEST(RichEditWin, PaintingKeepsTheEditorsGutter) {
  TRichEditWinKv* W = TRichEditWinKv::GlobalInstance();
  W->Show();
  Pump();
  auto FormattingRect = [W] {
    RECT R{};
    SendMessageW(W->Editor->GetHandle(), EM_GETRECT, 0, LPARAM(&R));
    return TRect(R.left, R.top, R.right, R.bottom);
  };
  // What the rich edit makes of (6, 0, width - 6, height): its own frame may shift it a little.
  const TRect Gutter = FormattingRect();
  EXPECT_NEAR(Gutter.Left, 6, 1);
  EXPECT_NEAR(Gutter.Right, W->Editor->GetClientWidth() - 6, 1);
  RECT Narrow{0, 0, 10, 10};
  SendMessageW(W->Editor->GetHandle(), EM_SETRECT, 0, LPARAM(&Narrow));
  ASSERT_NE(FormattingRect(), Gutter);
  W->Invalidate();
  UpdateWindow(W->GetHandle());
  EXPECT_EQ(FormattingRect(), Gutter);
  W->Hide();
  Pump();
}
