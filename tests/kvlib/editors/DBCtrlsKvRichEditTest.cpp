// The data-aware rich edit: formatted or plain content, lazy loading, writing back to blob and
// other fields, the unbound "RtfText", read-only rules and the editor window behind its button.

#include "kvlib/editors/DBCtrlsKv.h"

#include <gtest/gtest.h>

#include <richedit.h>

#include <algorithm>
#include <random>

#include "framework/DB.h"
#include "framework/StrUtils.h"
#include "framework/SysUtils.h"
#include "kvlib/editors/EditorsModalAnswerTestUtil.h"
#include "kvlib/editors/RichEditFormsKv.h"
#include "tests/framework/db/ArrayDataSet.h"

using namespace ctltest;

namespace {

// A rich edit on a shown form, bound to the memo field "Notes" (or the string field "Title").
struct TDBRichEditTestForm {
  TFormHolder F{400, 300};
  TArrayDataSet DS{nullptr};
  TDataSource Source{nullptr};
  TCustomDBRichEditKv* Edit;
  TDBRichEditTestForm(const String& Notes, const wchar_t* Field = L"Notes", bool AutoDisplay = true) {
    DS.GetFieldDefs()->Add(L"Notes", ftWideMemo);
    DS.GetFieldDefs()->Add(L"Title", ftWideString, 40);
    DS.Open();
    DS.AppendRecord({Notes, Notes});
    Source.SetDataSet(&DS);
    Edit = new TCustomDBRichEditKv(F.Form);
    Edit->SetAutoDisplay(AutoDisplay);
    Edit->SetParent(F.Form);
    Edit->SetBounds(0, 0, 380, 200);
    Edit->SetDataSource(&Source);
    Edit->SetDataField(Field);
    F->Show();
    Pump();
  }
  ~TDBRichEditTestForm() { Edit->SetDataSource(nullptr); }
  String Notes() { return DS.FieldByName(L"Notes")->GetAsString(); }
  String Shown() { return Trim(Edit->GetText()); }
  void Char(wchar_t C) { SendMessageW(Edit->GetHandle(), WM_CHAR, WPARAM(C), 0); }
};

}  // namespace

TEST(DBRichEdit, RichTextShowsFormattedAndAnythingElseAsText) {
  struct {
    const wchar_t* Stored;
    const wchar_t* Shown;
  } Cases[] = {
      {L"{\\rtf1\\ansi x}", L"x"},
      {L"plain", L"plain"},
      {L"{\\rtf1\\ansi {\\b bold} text}", L"bold text"},
      {L"{rtf not really", L"{rtf not really"},
      {L"", L""},
  };
  for (const auto& C : Cases) {
    TDBRichEditTestForm T(C.Stored);
    EXPECT_TRUE(T.Edit->GetMemoLoaded()) << C.Stored;
    EXPECT_EQ(T.Shown(), C.Shown) << C.Stored;
  }
}

// A field whose rich text breaks the format's limits (which the platform's reader would overrun)
// shows as it is stored, as plain text, and the edit keeps working.
TEST(DBRichEdit, RichTextPastTheFormatsLimitsShowsAsPlainText) {
  const String Hostile[] = {
      L"{\\rtf1 \\fs" + String(1032, L'9') + L" x}",
      L"{\\rtf1{\\fonttbl{\\f0 " + String(1100, L'A') + L";}}x}",
      L"{\\rtf1 \\" + String(40, L'q') + L" x}",
  };
  for (const String& Stored : Hostile) {
    TDBRichEditTestForm T(Stored);
    EXPECT_TRUE(T.Edit->GetMemoLoaded());
    EXPECT_EQ(T.Shown(), Stored);
    EXPECT_EQ(T.Notes(), Stored);
  }
}

TEST(DBRichEdit, AutoDisplayOffShowsTheFieldNameUntilEnter) {
  TDBRichEditTestForm T(L"{\\rtf1\\ansi later}", L"Notes", false);
  EXPECT_FALSE(T.Edit->GetMemoLoaded());
  EXPECT_EQ(T.Shown(), L"(Notes)");
  T.Edit->SetFocus();
  T.Char(L'a');
  EXPECT_EQ(T.Shown(), L"(Notes)") << "keys are swallowed until loaded";
  T.Char(VK_RETURN);
  EXPECT_TRUE(T.Edit->GetMemoLoaded());
  EXPECT_EQ(T.Shown(), L"later");
}

TEST(DBRichEdit, BlobFieldsGetRichTextOtherFieldsPlainText) {
  {
    TDBRichEditTestForm T(L"plain");
    T.Edit->SetRtfText(L"{\\rtf1\\ansi new}");
    EXPECT_EQ(T.DS.GetState(), dsEdit) << "setting RtfText enters edit mode";
    EXPECT_TRUE(StartsText(L"{\\rtf", T.Notes()));
    EXPECT_EQ(T.Shown(), L"new");
  }
  {
    TDBRichEditTestForm T(L"title", L"Title");
    EXPECT_EQ(T.Shown(), L"title");
    T.Edit->SetRtfText(L"{\\rtf1\\ansi {\\b other}}");
    EXPECT_EQ(T.DS.FieldByName(L"Title")->GetAsString(), L"other");
  }
}

// Under any user, what the edit posts keeps every character: text put in with its first word
// bold is stored as Rich Text in ASCII alone (no code page can change it) and reads back as the
// same text, the word still bold.
TEST(DBRichEditText, PostedTextKeepsEveryCharacter) {
  const wchar_t* const Texts[] = {L"Kalın yazı", L"İŞĞÇÖÜ ışğçöü", L"é € {x} \\ y",
                                  L"Müşteri \U0001F600 中文"};
  for (const wchar_t* Typed : Texts) {
    TDBRichEditTestForm T(L"");
    T.Edit->SetFocus();
    T.DS.Edit();
    SendMessageW(T.Edit->GetHandle(), EM_REPLACESEL, TRUE, LPARAM(Typed));
    T.Edit->SetSelStart(0);
    T.Edit->SetSelLength(5);
    T.Edit->GetSelAttributes()->SetStyle({fsBold});
    T.DS.Post();
    const String Stored = T.Notes();
    EXPECT_TRUE(StartsText(L"{\\rtf", Stored)) << UTF8Encode(Stored);
    EXPECT_TRUE(std::all_of(Stored.begin(), Stored.end(), [](Char C) { return C < 0x80; })) << UTF8Encode(Stored);
    TDBRichEditTestForm Back(Stored);
    EXPECT_EQ(Back.Shown(), Typed) << UTF8Encode(Stored);
    Back.Edit->SetSelStart(1);
    Back.Edit->SetSelLength(0);
    EXPECT_TRUE(Back.Edit->GetSelAttributes()->GetStyle().Contains(fsBold)) << UTF8Encode(Stored);
  }
}

TEST(DBRichEdit, TypingNeedsAnEditableDatasetAndEscapeUndoes) {
  TDBRichEditTestForm T(L"abc");
  T.Edit->SetFocus();
  SendMessageW(T.Edit->GetHandle(), EM_SETSEL, 3, 3);
  T.Char(L'd');
  EXPECT_EQ(T.DS.GetState(), dsEdit);
  EXPECT_EQ(T.Shown(), L"abcd");
  T.Char(VK_ESCAPE);
  EXPECT_EQ(T.Shown(), L"abc");
  T.DS.Cancel();
  T.Edit->SetReadOnly(true);
  T.Char(L'e');
  EXPECT_EQ(T.Shown(), L"abc");
  EXPECT_EQ(T.DS.GetState(), dsBrowse);
}

TEST(DBRichEdit, UnboundKeepsItsOwnTextAsRtfText) {
  TFormHolder F;
  auto* E = new TCustomDBRichEditKv(F.Form);
  E->SetParent(F.Form);
  F->Show();
  E->SetRtfText(L"{\\rtf1\\ansi own}");
  EXPECT_EQ(Trim(E->GetText()), L"own");
  EXPECT_TRUE(StartsText(L"{\\rtf", E->GetRtfText()));
  E->SetRtfText(L"just text");
  EXPECT_EQ(Trim(E->GetText()), L"just text");
  // Rich text the window cannot read leaves the text as it was.
  EXPECT_THROW(E->SetRtfText(L"{\\rtf1 {unbalanced"), EStreamError);
  EXPECT_EQ(Trim(E->GetText()), L"just text");
}

TEST(DBRichEdit, EllipsisButtonEditsInTheSharedWindow) {
  for (bool Ok : {false, true}) {
    TDBRichEditTestForm T(L"{\\rtf1\\ansi before}");
    TEditButtonKv* B = T.Edit->GetEditButtons()->Add();
    B->SetStyle(ebsEllipsisKv);
    ASSERT_TRUE(T.Edit->GetButtonsBox()->GetVisible());
    TModalFormAnswer Answer([] { return static_cast<TCustomForm*>(TRichEditWinKv::GlobalInstance()); },
                            [Ok](TCustomForm* F) {
                              auto* W = static_cast<TRichEditWinKv*>(F);
                              EXPECT_EQ(Trim(W->Editor->GetText()), L"before");
                              SetRichTextKv(W->Editor, L"{\\rtf1\\ansi after}");
                              if (Ok) W->OKButtonClick(nullptr);
                              else W->CancelButtonClick(nullptr);
                            });
    T.Edit->GetButtonsBox()->GetBtnCtlList()[0].EditButtonControl->Click();
    EXPECT_EQ(Answer.Shown(), 1);
    EXPECT_EQ(T.Shown(), Ok ? L"after" : L"before");
    EXPECT_TRUE(StartsText(L"{\\rtf", T.Notes()));
    EXPECT_EQ(T.DS.GetState(), Ok ? dsEdit : dsBrowse);
  }
}

// A drop-down button drops the shared window under the control (not modally); OK writes the
// edited text into the field, Cancel leaves it; a read-only control gets a read-only window.
TEST(DBRichEdit, DropDownButtonDropsTheSharedWindowUnderTheControl) {
  const struct {
    bool Ok, ReadOnly;
    const wchar_t* Shown;
  } Cases[] = {{true, false, L"after"}, {false, false, L"before"}, {false, true, L"before"}};
  for (const auto& C : Cases) {
    TDBRichEditTestForm T(L"{\\rtf1\\ansi before}");
    T.Edit->SetReadOnly(C.ReadOnly);
    TEditButtonKv* B = T.Edit->GetEditButtons()->Add();
    B->SetStyle(ebsDropDownKv);
    TEditButtonControlKv* Control = T.Edit->GetButtonsBox()->GetBtnCtlList()[0].EditButtonControl;
    bool AutoRepeat = false, Handled = false;
    T.Edit->EditButtonDown(Control, true, AutoRepeat, Handled);
    TRichEditWinKv* W = TRichEditWinKv::GlobalInstance();
    ASSERT_TRUE(Handled);
    ASSERT_TRUE(W->GetVisible());
    EXPECT_TRUE(W->GetDropDownMode());
    EXPECT_TRUE(T.Edit->GetDroppedDown());
    EXPECT_TRUE(Control->GetAlwaysDown());
    RECT EditRect;
    GetWindowRect(T.Edit->GetHandle(), &EditRect);
    EXPECT_NEAR(W->GetTop(), EditRect.bottom, 2) << "under the control";
    EXPECT_EQ(Trim(W->Editor->GetText()), L"before");
    EXPECT_EQ(W->OKButton->GetEnabled(), !C.ReadOnly);
    EXPECT_EQ(W->Editor->GetReadOnly(), C.ReadOnly);
    SetRichTextKv(W->Editor, L"{\\rtf1\\ansi after}");
    // The buttons as clicked: their modal results and handlers together.
    if (C.Ok) W->OKButton->Click();
    else W->CancelButton->Click();
    Pump();
    EXPECT_FALSE(W->GetVisible());
    EXPECT_FALSE(T.Edit->GetDroppedDown());
    EXPECT_FALSE(Control->GetAlwaysDown());
    EXPECT_EQ(T.Shown(), C.Shown);
    EXPECT_TRUE(StartsText(L"{\\rtf", T.Notes()));
    EXPECT_EQ(Trim(T.Edit->GetText()) == L"after", C.Ok);
  }
}

// A second press on the first button while the window is down closes it without taking the
// text; the click of the press that opened it does not.
TEST(DBRichEdit, ClickOnTheDroppedDownButtonClosesTheWindow) {
  TDBRichEditTestForm T(L"{\\rtf1\\ansi kept}");
  T.Edit->GetEditButtons()->Add()->SetStyle(ebsDropDownKv);
  TEditButtonControlKv* Control = T.Edit->GetButtonsBox()->GetBtnCtlList()[0].EditButtonControl;
  bool AutoRepeat = false, Handled = false;
  T.Edit->EditButtonDown(Control, true, AutoRepeat, Handled);
  T.Edit->EditButtonClick(Control);
  TRichEditWinKv* W = TRichEditWinKv::GlobalInstance();
  ASSERT_TRUE(W->GetVisible()) << "the opening press's own click";
  SetRichTextKv(W->Editor, L"changed");
  T.Edit->EditButtonClick(Control);
  Pump();
  EXPECT_FALSE(W->GetVisible());
  EXPECT_FALSE(T.Edit->GetDroppedDown());
  EXPECT_EQ(T.Shown(), L"kept");
  EXPECT_EQ(T.DS.GetState(), dsBrowse);
}

// Mouse presses only move the caret: the window's change notification is off while one is
// handled and back on afterwards, so typing still marks the record modified.
TEST(DBRichEdit, MousePressesDoNotReportChanges) {
  TDBRichEditTestForm T(L"plain");
  auto ChangeOn = [&] {
    return (SendMessageW(T.Edit->GetHandle(), EM_GETEVENTMASK, 0, 0) & ENM_CHANGE) != 0;
  };
  ASSERT_TRUE(ChangeOn());
  for (UINT Msg : {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN}) {
    SendMessageW(T.Edit->GetHandle(), Msg, 0, MAKELPARAM(5, 5));
    SendMessageW(T.Edit->GetHandle(), Msg + 1, 0, MAKELPARAM(5, 5));
    EXPECT_TRUE(ChangeOn()) << Msg;
  }
  ReleaseCapture();
  EXPECT_EQ(T.DS.GetState(), dsBrowse);
  EXPECT_FALSE(T.Edit->GetDataLink()->GetModified());
  T.Edit->SetChangeEvents(false);
  EXPECT_FALSE(ChangeOn());
  T.Edit->SetChangeEvents(true);
  T.Char(L'x');
  EXPECT_EQ(T.DS.GetState(), dsEdit);
  EXPECT_TRUE(T.Edit->GetDataLink()->GetModified());
}

// Text that starts like rich text but is damaged: the edit keeps working, and the field keeps
// what it held.
TEST(DBRichEditFuzz, DamagedRichTextNeverBreaksTheEdit) {
  std::mt19937 Rng(99);
  const String Alphabet = L"{}\\rtfansib01 x\r\n'u-*";
  TDBRichEditTestForm T(L"start");
  for (Integer Round = 0; Round < 200; ++Round) {
    String Text = Round % 2 ? L"{\\rtf1" : L"{urtf1";
    Integer Len = Integer(Rng() % 60);
    for (Integer I = 0; I < Len; ++I) Text += Alphabet[Rng() % Alphabet.size()];
    T.DS.Edit();
    T.DS.FieldByName(L"Notes")->SetAsString(Text);
    T.DS.Post();
    EXPECT_TRUE(T.Edit->GetMemoLoaded());
    EXPECT_EQ(T.Notes(), Text);
  }
}
