/*
 * Checks message boxes and input queries in two ways. Forms from CreateMessageDialog are
 * inspected, or painted into bitmaps, without a modal loop, while calls such as MessageDlg,
 * ShowException and InputQuery block until the dialog is answered. For the blocking calls a
 * TDialogDriver is built first and its steps run from timer ticks inside the call: they wait for
 * ShownDialog, copy what the dialog shows into locals of the test and post the input that closes
 * it. The assertions on those copies run after the call returns, so the driver and the captured
 * locals must outlive it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "framework/Dialogs.h"
#include "framework/ExtCtrls.h"
#include "framework/Graphics.h"
#include "framework/StdCtrls.h"
#include "framework/SysUtils.h"
#include "framework/graphics/Bitmap.h"
#include "framework/controls/ControlsTestUtil.h"
#include "framework/dialogs/DialogDriver.h"
#include "framework/themes/ThemesTestUtil.h"

using namespace dlgtest;

namespace {

// The dialog form shown now, once its control Name exists and it has the focus.
TCustomForm* ShownDialog(const wchar_t* Name) {
  TCustomForm* F = Screen->GetActiveForm();
  // Null means "not yet": a driver step passes it on as false and is tried again on the next tick.
  // The focus test matters because the steps post their keys to GetFocus().
  if (!F || !F->GetVisible() || !F->FindComponent(Name) || !GetFocus()) return nullptr;
  return F;
}

std::vector<String> ButtonCaptions(TForm* F) {
  std::vector<String> Captions;
  // Captions come in component order and other components are skipped by the cast, so comparing
  // the result with a list checks the order of the buttons as well as their texts.
  for (Integer I = 0; I < F->GetComponentCount(); ++I)
    if (auto* B = dynamic_cast<TButton*>(F->GetComponents(I))) Captions.push_back(B->GetCaption());
  return Captions;
}

TEST(MessageDlg, ButtonSetsGiveCaptionsDefaultAndCancelButtons) {
  struct Case {
    TMsgDlgButtons Buttons;
    std::vector<String> Captions;
    TModalResult Default;
    TModalResult Cancel;  // mrNone: no button cancels
  };
  // The last row gives an empty set and still expects one OK button, which is both default and
  // cancel button. Every row has at least one caption, because C.Captions[0] labels the failures
  // below.
  const Case Cases[] = {
      {mbYesNo, {L"&Yes", L"&No"}, mrYes, mrNo},
      {mbYesNoCancel, {L"&Yes", L"&No", L"Cancel"}, mrYes, mrCancel},
      {{mbOK}, {L"OK"}, mrOk, mrOk},
      {mbOKCancel, {L"OK", L"Cancel"}, mrOk, mrCancel},
      {mbAbortRetryIgnore, {L"&Abort", L"&Retry", L"&Ignore"}, mrAbort, mrNone},
      {mbYesAllNoAllCancel, {L"&Yes", L"&No", L"Cancel", L"N&o to All", L"Yes to &All"}, mrYes, mrCancel},
      {{mbAll, mbHelp, mbClose}, {L"&All", L"&Help", L"&Close"}, mrAll, mrClose},
      {{}, {L"OK"}, mrOk, mrOk},
  };
  for (const Case& C : Cases) {
    std::unique_ptr<TForm> F(CreateMessageDialog(L"Devam edilsin mi?", mtConfirmation, C.Buttons));
    EXPECT_EQ(ButtonCaptions(F.get()), C.Captions);
    // mrNone stays in place when no button carries the flag. For Abort, Retry, Ignore the loop
    // finds Abort as default and leaves Cancel at mrNone, which is what that row expects.
    TModalResult Default = mrNone, Cancel = mrNone;
    for (Integer I = 0; I < F->GetComponentCount(); ++I)
      if (auto* B = dynamic_cast<TButton*>(F->GetComponents(I))) {
        if (B->GetDefault()) Default = B->GetModalResult();
        if (B->GetCancel()) Cancel = B->GetModalResult();
        // Each button's window id is the result it answers (the help button's is mrHelp).
        TModalResult Id = B->GetModalResult() != mrNone ? B->GetModalResult() : mrHelp;
        EXPECT_EQ(GetDlgItem(F->GetHandle(), Id), B->GetHandle()) << B->GetCaption();
      }
    EXPECT_EQ(Default, C.Default) << C.Captions[0];
    EXPECT_EQ(Cancel, C.Cancel) << C.Captions[0];
    // A close box only where a button cancels.
    bool CloseBox = (GetWindowLongPtrW(F->GetHandle(), GWL_STYLE) & WS_SYSMENU) != 0;
    // With Abort, Retry, Ignore there is no cancel result for a close box to give, so WS_SYSMENU
    // must be absent; with Yes and No it must be present, since No cancels.
    EXPECT_EQ(CloseBox, C.Cancel != mrNone) << C.Captions[0];
  }
}

TEST(MessageDlg, TypeGivesCaptionAndIcon) {
  struct Case {
    TMsgDlgType Type;
    String Caption;
    bool Icon;
  };
  const Case Cases[] = {
      {mtWarning, L"Warning", true},     {mtError, L"Error", true},
      {mtInformation, L"Information", true}, {mtConfirmation, L"Confirm", true},
      {mtCustom, Application->GetTitle(), false},
  };
  for (const Case& C : Cases) {
    std::unique_ptr<TForm> F(CreateMessageDialog(L"İşlem tamamlandı", C.Type, {mbOK}));
    EXPECT_EQ(F->GetCaption(), C.Caption);
    // FindComponent and the cast give null when the form has no such image, which is the expected
    // outcome for mtCustom; the width is therefore read only behind the check below.
    auto* Image = dynamic_cast<TImage*>(F->FindComponent(L"Image"));
    EXPECT_EQ(Image != nullptr, C.Icon) << C.Caption;
    if (Image) {
      EXPECT_EQ(Image->GetPicture()->GetWidth(), 32);
    }
    auto* Label = dynamic_cast<TLabel*>(F->FindComponent(L"Message"));
    ASSERT_NE(Label, nullptr);
    EXPECT_EQ(Label->GetCaption(), L"İşlem tamamlandı");
  }
}

TEST(MessageDlg, LongTextWrapsAndEverythingFitsInTheForm) {
  String Long;
  // Sixty times seven characters makes 420, too much for one line within the width limit checked
  // below.
  for (int I = 0; I < 60; ++I) Long += L"kelime ";
  std::unique_ptr<TForm> F(CreateMessageDialog(Long, mtWarning, mbYesNoCancel));
  auto* Label = dynamic_cast<TLabel*>(F->FindComponent(L"Message"));
  ASSERT_NE(Label, nullptr);
  EXPECT_LE(Label->GetWidth(), Screen->GetWidth() / 2 + 1);
  // A font height may be negative, which in Windows counts the character height without internal
  // leading, so abs is needed before comparing. A single line stays under twice that size.
  EXPECT_GT(Label->GetHeight(), 2 * std::abs(Label->GetFont()->GetHeight()));  // several lines
  for (Integer I = 0; I < F->GetControlCount(); ++I) {
    TControl* C = F->GetControl(I);
    EXPECT_GE(C->GetLeft(), 0);
    EXPECT_LE(C->GetLeft() + C->GetWidth(), F->GetClientWidth()) << C->GetName();
    EXPECT_LE(C->GetTop() + C->GetHeight(), F->GetClientHeight()) << C->GetName();
  }
  // The buttons stand below the text.
  auto* Yes = dynamic_cast<TControl*>(F->FindComponent(L"Yes"));
  ASSERT_NE(Yes, nullptr);
  EXPECT_GT(Yes->GetTop(), Label->GetTop() + Label->GetHeight());
}

enum TBoxKey { aEnter, aEscape, aCharN, aCloseBox };

// Each row runs a real modal loop. The input is posted, not sent, so that it passes through that
// loop, where Enter, Escape and accelerators are handled, and so that the step has returned before
// the dialog closes.
TEST(MessageDlg, AnsweredByPostedKeysReturnsThePressedButton) {
  struct Case {
    TMsgDlgButtons Buttons;
    TMsgDlgBtn DefaultButton;
    TBoxKey Action;
    TModalResult Expected;
  };
  // Where mbOK is passed but the set has no OK button, the usual default stands: Yes/No with mbOK
  // answers mrYes on Enter. OK/Cancel with mbCancel answers mrCancel on the same key.
  const Case Cases[] = {
      {mbYesNo, mbOK, aEnter, mrYes},
      {mbYesNo, mbOK, aEscape, mrNo},
      {mbYesNoCancel, mbOK, aEscape, mrCancel},
      {mbOKCancel, mbCancel, aEnter, mrCancel},  // the chosen default button
      {mbYesNoCancel, mbOK, aCharN, mrNo},        // the accelerator of "&No"
      {{mbOK}, mbOK, aEscape, mrOk},
      {mbYesNo, mbOK, aCloseBox, mrNo},
      {mbYesNoCancel, mbOK, aCloseBox, mrCancel},
  };
  for (const Case& C : Cases) {
    TBoxKey Action = C.Action;
    TDialogDriver Driver({[Action] {
      if (!ShownDialog(L"Message")) return false;
      HWND Focus = GetFocus();
      switch (Action) {
        case aEnter: PostKey(Focus, VK_RETURN); break;
        case aEscape: PostKey(Focus, VK_ESCAPE); break;
        case aCharN: PostText(Focus, L"n"); break;
        // The close request goes to the form's own window, unlike the keys, which go to the
        // focused control.
        case aCloseBox: PostMessageW(Screen->GetActiveForm()->GetHandle(), WM_CLOSE, 0, 0); break;
      }
      return true;
    }});
    EXPECT_EQ(MessageDlg(L"Kurulum devam etsin mi?", mtConfirmation, C.Buttons, 0, C.DefaultButton), C.Expected)
        << int(C.Action);
    // The driver's time limit also closes a dialog with mrCancel, the expected answer of three
    // rows, so the result alone would not show that the step ran.
    EXPECT_TRUE(Driver.Finished());
  }
}

TEST(MessageDlg, MessageDlgPosPlacesTheDialog) {
  RECT Seen{};
  TDialogDriver Driver({[&] {
    TCustomForm* F = ShownDialog(L"Message");
    if (!F) return false;
    // The rectangle has to be taken while the dialog is open; after MessageDlgPos returns there is
    // no shown window left to measure. GetWindowRect gives screen coordinates of the whole window,
    // frame included.
    GetWindowRect(F->GetHandle(), &Seen);
    PostKey(GetFocus(), VK_RETURN);
    return true;
  }});
  EXPECT_EQ(MessageDlgPos(L"Konum", mtInformation, {mbOK}, 0, 40, 30), mrOk);
  EXPECT_EQ(Seen.left, 40);
  EXPECT_EQ(Seen.top, 30);
}

TEST(ShowMessage, PlainBoxWithTheApplicationTitleAndOneButton) {
  String Caption;
  std::vector<String> Buttons;
  TDialogDriver Driver({[&] {
    TCustomForm* F = ShownDialog(L"Message");
    if (!F) return false;
    // ShowMessage returns nothing, so caption and buttons are copied here for the checks that
    // follow the call.
    Caption = F->GetCaption();
    Buttons = ButtonCaptions(static_cast<TForm*>(F));
    PostKey(GetFocus(), VK_RETURN);
    return true;
  }});
  ShowMessage(L"Lütfen alanları doldurunuz");
  EXPECT_TRUE(Driver.Finished());
  EXPECT_EQ(Caption, Application->GetTitle());
  EXPECT_EQ(Buttons, std::vector<String>{L"OK"});
}

// ---- The user's language and the active style --------------------------------------------------

// The tests run under an English and a Turkish user (tr_suites): the expected text follows the
// user's locale.
bool MessageDlgTestTurkishUser() { return SysLocale.PriLangID == LANG_TURKISH; }

TEST(MessageDlgTexts, ButtonsAndCaptionsSpeakTheUsersLanguage) {
  struct Case {
    TMsgDlgBtn Button;
    const wchar_t* English;
    const wchar_t* Turkish;
  };
  // The rows stand in the order in which the dialog creates its buttons, since Expected is filled
  // in row order and compared with ButtonCaptions. Moving a row breaks that comparison even if
  // every text is right.
  const Case Cases[] = {
      {mbYes, L"&Yes", L"&Evet"},           {mbNo, L"&No", L"&Hayır"},
      {mbOK, L"OK", L"Tamam"},              {mbCancel, L"Cancel", L"İptal"},
      {mbAbort, L"&Abort", L"&Durdur"},     {mbRetry, L"&Retry", L"&Yeniden Dene"},
      {mbIgnore, L"&Ignore", L"&Yoksay"},   {mbAll, L"&All", L"&Tümü"},
      {mbNoToAll, L"N&o to All", L"Tümüne H&ayır"}, {mbYesToAll, L"Yes to &All", L"Tümüne E&vet"},
      {mbHelp, L"&Help", L"&Yardım"},       {mbClose, L"&Close", L"&Kapat"},
  };
  bool Turkish = MessageDlgTestTurkishUser();
  TMsgDlgButtons Every;
  std::vector<String> Expected;
  for (const Case& C : Cases) {
    // The conditional picks a pointer to member, so one expression reads either the English or the
    // Turkish column of the row.
    EXPECT_EQ(MsgDlgButtonCaption(C.Button), C.*(Turkish ? &Case::Turkish : &Case::English));
    Every.Include(C.Button);
    Expected.push_back(Turkish ? C.Turkish : C.English);
  }
  // The buttons the dialog makes carry the same texts.
  std::unique_ptr<TForm> F(CreateMessageDialog(L"Devam edilsin mi?", mtConfirmation, Every));
  EXPECT_EQ(ButtonCaptions(F.get()), Expected);

  const struct {
    TMsgDlgType Type;
    const wchar_t* English;
    const wchar_t* Turkish;
  } Types[] = {
      {mtWarning, L"Warning", L"Uyarı"},
      {mtError, L"Error", L"Hata"},
      {mtInformation, L"Information", L"Bilgi"},
      {mtConfirmation, L"Confirm", L"Onay"},
  };
  for (const auto& T : Types) {
    std::unique_ptr<TForm> D(CreateMessageDialog(L"İşlem tamamlandı", T.Type, {mbOK}));
    EXPECT_EQ(D->GetCaption(), Turkish ? T.Turkish : T.English);
  }
  // A custom box has no word of its own in either language and takes the application title.
  EXPECT_EQ(MsgDlgTypeCaption(mtCustom), Application->GetTitle());
}

TEST(MessageDlgTexts, TheExceptionBoxIsAMessageFormWithTheTitle) {
  String Caption, Text;
  std::vector<String> Buttons;
  bool Icon = false;
  TDialogDriver Driver({[&] {
    TCustomForm* F = ShownDialog(L"Message");
    if (!F) return false;
    Caption = F->GetCaption();
    Text = static_cast<TLabel*>(F->FindComponent(L"Message"))->GetCaption();
    Buttons = ButtonCaptions(static_cast<TForm*>(F));
    Icon = F->FindComponent(L"Image") != nullptr;
    PostKey(GetFocus(), VK_RETURN);
    return true;
  }});
  // The message is given without a full stop, and the box is expected to show it with one added:
  // "Dosya bulunamadı" becomes "Dosya bulunamadı.".
  Exception E(L"Dosya bulunamadı");
  Application->ShowException(&E);
  EXPECT_TRUE(Driver.Finished());
  EXPECT_EQ(Caption, Application->GetTitle());
  EXPECT_EQ(Text, L"Dosya bulunamadı.");
  EXPECT_EQ(Buttons, std::vector<String>{MessageDlgTestTurkishUser() ? L"Tamam" : L"OK"});
  EXPECT_TRUE(Icon);
}

// The lightest pixel of R on a bitmap.
Integer MessageDlgTestLightest(TBitmap& B, const TRect& R) {
  // Starting from 0 means an empty rectangle answers 0, so a "lighter than" check fails on it.
  // Right and Bottom are exclusive.
  Integer Light = 0;
  for (Integer Y = R.Top; Y < R.Bottom; ++Y)
    for (Integer X = R.Left; X < R.Right; ++X)
      Light = std::max(Light, themetest::Luminance(B.GetCanvas()->GetPixel(X, Y)));
  return Light;
}

TEST(MessageDlgStyle, TheDialogWearsTheActiveStyle) {
  // Nothing refers to this object again; it works by being alive. Declared first, it is destroyed
  // last, after the form that was painted under it.
  themetest::TPearlStyle Pearl;
  std::unique_ptr<TForm> F(CreateMessageDialog(L"Kurulum tamamlandı", mtInformation, mbOKCancel));
  // The form is never shown. Its window is created here, and the paint messages below carry a
  // bitmap's device context in WPARAM, so the drawing lands where pixels can be read.
  F->HandleNeeded();
  TBitmap Surface(F->GetClientWidth(), F->GetClientHeight());
  F->Perform(WM_ERASEBKGND, WPARAM(Surface.GetCanvas()->GetHandle()), 0);
  EXPECT_EQ(Surface.GetCanvas()->GetPixel(2, 2), themetest::Hex(0x17181C));

  auto* Ok = static_cast<TButton*>(F->FindComponent(L"OK"));
  ASSERT_NE(Ok, nullptr);
  TBitmap B(Ok->GetWidth(), Ok->GetHeight());
  // White beforehand, so that a button that painted no face would fail the darkness check on the
  // pixel near its left edge.
  B.GetCanvas()->GetBrush()->SetColor(clWhite);
  B.GetCanvas()->FillRect(TRect(0, 0, Ok->GetWidth(), Ok->GetHeight()));
  Ok->Perform(WM_PAINT, WPARAM(B.GetCanvas()->GetHandle()), 0);
  EXPECT_LT(themetest::Luminance(B.GetCanvas()->GetPixel(4, Ok->GetHeight() / 2)), 90) << "button face";
  EXPECT_GT(MessageDlgTestLightest(B, TRect(0, 0, Ok->GetWidth(), Ok->GetHeight())), 180) << "button text";

  // The message itself: light text on the dark surface.
  F->Perform(WM_PAINT, WPARAM(Surface.GetCanvas()->GetHandle()), 0);
  auto* Label = static_cast<TLabel*>(F->FindComponent(L"Message"));
  EXPECT_GT(MessageDlgTestLightest(Surface, Label->GetBoundsRect()), 180) << "message text";
}

// ---- Input query ----------------------------------------------------------------------------------

TEST(InputQuery, AnsweredByPostedKeysReturnsTheTypedText) {
  struct Case {
    String Default;
    String Typed;
    Word Key;
    bool Result;
    String Value;
  };
  const Case Cases[] = {
      {L"abc", L"Zelkor", VK_RETURN, true, L"Zelkor"},  // typing replaces the selected default
      {L"abc", L"", VK_RETURN, true, L"abc"},
      {L"", L"İstanbul ş ğ", VK_RETURN, true, L"İstanbul ş ğ"},
      {L"abc", L"x", VK_ESCAPE, false, L"abc"},        // cancelled: the value stays
  };
  // Typing and the closing key are two steps, so the key is posted on a later tick than the text.
  // The second step needs no ShownDialog check because it runs only after the first has found the
  // dialog.
  for (const Case& C : Cases) {
    String Prompt;
    TDialogDriver Driver({[&] {
                            TCustomForm* F = ShownDialog(L"Value");
                            if (!F) return false;
                            Prompt = static_cast<TLabel*>(F->FindComponent(L"Prompt"))->GetCaption();
                            PostText(GetFocus(), C.Typed);
                            return true;
                          },
                          [&] {
                            PostKey(GetFocus(), C.Key);
                            return true;
                          }});
    // Value goes in as the default and comes back as the answer. With "abc", typed "x" and Escape,
    // the call gives false and Value is still "abc".
    String Value = C.Default;
    EXPECT_EQ(InputQuery(L"Sunucu", L"Sunucu adı:", Value), C.Result) << C.Typed;
    EXPECT_EQ(Value, C.Value);
    EXPECT_EQ(Prompt, L"Sunucu adı:");
  }
}

TEST(InputBox, CancelledAnswersTheDefault) {
  TDialogDriver Driver({[] {
    if (!ShownDialog(L"Value")) return false;
    PostText(GetFocus(), L"yeni");
    PostKey(GetFocus(), VK_ESCAPE);
    return true;
  }});
  // InputBox gives back only a string, so cancelling shows in the default "eski" coming back
  // instead of the typed "yeni".
  EXPECT_EQ(InputBox(L"Sunucu", L"Ad:", L"eski"), L"eski");
}

}  // namespace
