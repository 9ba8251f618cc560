// The shared rich text editor window: values in and out, read-only calls, the status bar, the
// font size box and the names and formats that saving writes.

#include "kvlib/editors/RichEditFormsKv.h"

#include <gtest/gtest.h>

#include "framework/Buttons.h"
#include "framework/ComCtrls.h"
#include "framework/StdCtrls.h"
#include "framework/StrUtils.h"
#include "framework/SysUtils.h"
#include "framework/controls/ControlsTestUtil.h"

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
