/*
 * Drives the standard controls through real windows and compares the state a control reports with
 * what its window holds. Many tests share one form filled from its resource, whose event handlers
 * write their names to a log, so both the events and their order can be checked. Others build a
 * single control on an empty form. Input is either posted to the focused window and pumped through
 * the message loop, or sent straight to a window when the loop plays no part. Tests run on live
 * focus and the message queue, so a step that posts something has to pump before its effect is
 * read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "framework/Buttons.h"
#include "framework/Classes.h"
#include "framework/ExtCtrls.h"
#include "framework/GIFImg.h"
#include "framework/Mask.h"
#include "framework/StdCtrls.h"
#include "framework/classes/ObjectText.h"
#include "framework/controls/ControlsTestUtil.h"
#include "framework/graphics/Bitmap.h"
#include "tests/framework/FuzzHarness.h"

using namespace ctltest;

namespace {

#include "framework/graphics/fixtures/anim_gif.inc"

// The form holding one of every control, declared in its form resource.
class TControlsForm : public TForm {
  DECLARE_CLASS(TControlsForm, TForm)
 public:
  using TForm::TForm;
  // Handler names in the order the events fired. Tests compare the whole list, so an event too
  // many fails as surely as a missing one.
  std::vector<String> Log;
  void edtNameChange(TObject*) { Log.push_back(L"edtNameChange"); }
  void cmbKindSelect(TObject*) { Log.push_back(L"cmbKindSelect"); }
  void chkGrayClick(TObject*) { Log.push_back(L"chkGrayClick"); }
  void sbPosChange(TObject*) { Log.push_back(L"sbPosChange"); }
  void rgSectorClick(TObject*) { Log.push_back(L"rgSectorClick"); }
  void btnOkClick(TObject*) { Log.push_back(L"btnOkClick"); }
  // Looks a component up by its resource name and checks its class in one go. A wrong name or
  // class is reported with the name, but the null is still returned, so a caller that uses it
  // straight away crashes after the report.
  template <class T>
  T* Find(const wchar_t* Name) {
    auto* C = dynamic_cast<T*>(FindComponent(Name));
    EXPECT_NE(C, nullptr) << Name;
    return C;
  }
  PUBLISHED_DECL(TControlsForm);
};

// Makes the handlers known by name, which is how the form resource refers to them. A new handler
// used in the resource needs its line here as well as its method above.
PUBLISHED_DEF(TControlsForm) {
  METHOD(edtNameChange);
  METHOD(cmbKindSelect);
  METHOD(chkGrayClick);
  METHOD(sbPosChange);
  METHOD(rgSectorClick);
  METHOD(btnOkClick);
}

// The form resource names its classes as text, so they have to be registered before a form is
// read. Each TControlsHolder calls this again, so repeated registration has to be harmless.
void RegisterAll() {
  RegisterStdControls();
  RegisterExtControls();
  RegisterButtonControls();
  RegisterMaskControls();
  RegisterClasses({TControlsForm::StaticClass()});
}

// Owns the form and deletes it at the end of the test. It holds a plain pointer, so a copy of the
// holder would delete the form twice.
struct TControlsHolder {
  TControlsForm* Form;
  // Show = false is for tests that only stream the form or that call ShowModal, which shows it by
  // itself.
  explicit TControlsHolder(bool Show = true) {
    RegisterAll();
    Form = new TControlsForm(nullptr);
    Form->AfterConstruction();
    if (Show) {
      Form->Show();
      Pump();
    }
  }
  ~TControlsHolder() {
    delete Form;
    // Messages left over from the destroyed windows are handled here, so they do not run into the
    // next test.
    Pump();
  }
  TControlsForm* operator->() const { return Form; }
};

// Asks the window itself, not the control, so a control whose stored text and window text differ
// is found out. Text beyond 255 characters is cut.
String WindowText(HWND H) {
  wchar_t B[256] = {};
  GetWindowTextW(H, B, 256);
  return B;
}

// GetHandle makes the window if there is none yet, so this also works on a control that was not
// shown.
LONG_PTR Style(TWinControl* C) { return GetWindowLongPtrW(C->GetHandle(), GWL_STYLE); }

TWinControl* FocusedControl() { return FindControl(GetFocus()); }

// Goes to whatever window has the focus now, so focus has to be set first. Posting, unlike
// sending, takes the character through the message loop, where keys can be turned into focus moves
// and button presses. Msg and Data let a caller pose as Alt+letter.
void PostChar(Char C, UINT Msg = WM_CHAR, LPARAM Data = 1) {
  PostMessageW(GetFocus(), Msg, C, Data);
  Pump();
}

void PostKey(Word Key) {
  HWND Wnd = GetFocus();
  PostMessageW(Wnd, WM_KEYDOWN, Key, 1);
  // In a key-up message bit 30 says the key was down before and bit 31 that it is being released;
  // the low word is a repeat count of 1.
  PostMessageW(Wnd, WM_KEYUP, Key, LPARAM(0xC0000001));
  Pump();
}

// ---- Streaming and window state ----------------------------------------------------------------

TEST(StdControlsResource, EveryControlStreamsItsPropertiesIntoItsWindow) {
  TControlsHolder F;
  auto* Lbl = F->Find<TLabel>(L"lblName");
  auto* Edt = F->Find<TEdit>(L"edtName");
  EXPECT_EQ(Lbl->GetCaption(), L"&Ad:");
  EXPECT_EQ(Lbl->GetFocusControl(), Edt);
  EXPECT_GT(Lbl->GetWidth(), 0);  // sized to its caption

  EXPECT_EQ(WindowText(Edt->GetHandle()), L"ABC");  // an upper-case edit shows its text so
  EXPECT_TRUE(Style(Edt) & ES_UPPERCASE);
  // The limit is read from the window, which shows that MaxLength was passed on when the window
  // was made.
  EXPECT_EQ(SendMessageW(Edt->GetHandle(), EM_GETLIMITTEXT, 0, 0), 10);

  auto* Msk = F->Find<TMaskEdit>(L"mskDate");
  EXPECT_EQ(WindowText(Msk->GetHandle()), L"01.02.2024");
  EXPECT_EQ(Msk->GetText(), L"01.02.2024");

  auto* Cmb = F->Find<TComboBox>(L"cmbKind");
  EXPECT_EQ(SendMessageW(Cmb->GetHandle(), CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(Cmb->GetText(), L"Restoran");
  // The two lowest style bits hold the combo box kind: 1 simple, 2 drop-down, 3 drop-down list.
  // Comparing both bits tells the list from the other two, while a plain test for a set bit would
  // not.
  EXPECT_EQ(Style(Cmb) & 3, CBS_DROPDOWNLIST);

  auto* Chk = F->Find<TCheckBox>(L"chkGray");
  EXPECT_EQ(Chk->GetState(), cbGrayed);
  EXPECT_EQ(SendMessageW(Chk->GetHandle(), BM_GETCHECK, 0, 0), BST_INDETERMINATE);
  EXPECT_EQ(WindowText(Chk->GetHandle()), L"&Gri");

  auto* RbA = F->Find<TRadioButton>(L"rbA");
  auto* RbB = F->Find<TRadioButton>(L"rbB");
  EXPECT_EQ(RbA->GetParent(), F->Find<TGroupBox>(L"gbBox"));
  EXPECT_EQ(SendMessageW(RbA->GetHandle(), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageW(RbB->GetHandle(), BM_GETCHECK, 0, 0), BST_UNCHECKED);

  auto* Lst = F->Find<TListBox>(L"lstItems");
  HWND L = Lst->GetHandle();
  ASSERT_EQ(SendMessageW(L, LB_GETCOUNT, 0, 0), 3);
  // The items are expected in alphabetical order.
  EXPECT_EQ(Lst->GetItems()->ToStringArray(), (std::vector<String>{L"Armut", L"Elma", L"Zeytin"}));

  auto* Mem = F->Find<TMemo>(L"memLog");
  EXPECT_EQ(WindowText(Mem->GetHandle()), L"bir\r\niki");
  EXPECT_TRUE(Style(Mem) & WS_VSCROLL);
  EXPECT_TRUE(Style(Mem) & ES_MULTILINE);
  // Lines are edited through the string list and read back from the window, so the two have to
  // stay in step. Line breaks stand between lines only, so deleting the first line takes its break
  // along.
  Mem->GetLines()->Add(L"üç");
  EXPECT_EQ(WindowText(Mem->GetHandle()), L"bir\r\niki\r\nüç");
  EXPECT_EQ(Mem->GetLines()->GetCount(), 3);
  Mem->GetLines()->Delete(0);
  EXPECT_EQ(WindowText(Mem->GetHandle()), L"iki\r\nüç");

  auto* Sb = F->Find<TScrollBar>(L"sbPos");
  // cbSize and the mask must be set before the call; the remaining members start at zero.
  SCROLLINFO SI{sizeof(SI), SIF_ALL};
  GetScrollInfo(Sb->GetHandle(), SB_CTL, &SI);
  EXPECT_EQ(SI.nPos, 20);
  EXPECT_EQ(SI.nMax, 50);
  EXPECT_EQ(SI.nPage, 10u);

  auto* Rg = F->Find<TRadioGroup>(L"rgSector");
  ASSERT_EQ(Rg->GetButtonCount(), 2);
  EXPECT_EQ(Rg->GetItemIndex(), 0);
  EXPECT_EQ(WindowText(Rg->GetButtons(1)->GetHandle()), L"Market");
  EXPECT_EQ(SendMessageW(Rg->GetButtons(0)->GetHandle(), BM_GETCHECK, 0, 0), BST_CHECKED);
  // Two columns: the second button stands beside the first.
  EXPECT_EQ(Rg->GetButtons(0)->GetTop(), Rg->GetButtons(1)->GetTop());
  EXPECT_GT(Rg->GetButtons(1)->GetLeft(), Rg->GetButtons(0)->GetLeft());

  auto* Pnl = F->Find<TPanel>(L"pnlTop");
  EXPECT_EQ(Pnl->GetCaption(), L"  Sektör");
  EXPECT_EQ(Pnl->GetBevelInner(), bvLowered);
  EXPECT_TRUE(Pnl->GetFont()->GetStyle().Contains(fsBold));
  EXPECT_TRUE(F->Find<TImage>(L"imgLogo")->GetProportional());
  auto* Shp = F->Find<TShape>(L"shpBox");
  EXPECT_EQ(Shp->GetPen()->GetWidth(), 4);
  EXPECT_EQ(Shp->GetPen()->GetColor(), TColor(0x3866F3));
  EXPECT_EQ(F->Find<TBevel>(L"bvlLine")->GetShape(), bsTopLine);
  EXPECT_EQ(F->Find<TSpeedButton>(L"sbBold")->GetGroupIndex(), 1);

  auto* Ok = F->Find<TButton>(L"btnOk");
  EXPECT_EQ(WindowText(Ok->GetHandle()), L"&Tamam");
  // The low four bits of a button's style hold its type, so the mask leaves the other style flags
  // out of the comparison.
  EXPECT_EQ(Style(Ok) & 0xF, BS_DEFPUSHBUTTON);
  EXPECT_EQ(F->Find<TButton>(L"btnCancel")->GetModalResult(), mrCancel);
  // Nothing fired while the form was read.
  EXPECT_EQ(F->Log, std::vector<String>{});
}

// Turns a component into its text form by writing it in binary and converting that. Position goes
// back to 0 between the two steps because writing leaves the stream at its end, where the
// converter would find nothing to read.
std::string FormText(TComponent* Root) {
  TMemoryStream M, Out;
  M.WriteComponent(Root);
  M.SetPosition(0);
  ObjectBinaryToText(&M, &Out);
  return std::string(static_cast<const char*>(Out.GetMemory()), size_t(Out.GetSize()));
}

// What a form writes, a form of the same class reads back to the same text: no property is lost
// or invented on the way.
TEST(StdControlsResource, EveryControlWritesWhatItReads) {
  // The form is never shown, so what is written comes from the controls as they were read, without
  // changes that showing might bring.
  TControlsHolder F(false);
  // A closed combo box is as high as its resource says, whatever height its window has dropped.
  EXPECT_EQ(F->Find<TComboBox>(L"cmbKind")->GetHeight(), 21);
  std::string Written = FormText(F.Form);
  EXPECT_NE(Written.find("object edtName: TEdit"), std::string::npos) << Written;

  TMemoryStream Binary;
  Binary.WriteComponent(F.Form);
  Binary.SetPosition(0);
  auto* Copy = new TControlsForm(nullptr, 0);
  Copy->AfterConstruction();
  std::unique_ptr<TControlsForm> Holder(Copy);
  // Copy gets its controls from Binary here. Comparing texts afterwards covers each written
  // property at once and makes a difference readable in the failure.
  ReadComponentFromStream(&Binary, Copy);
  EXPECT_EQ(FormText(Copy), Written);
}

TEST(StdControlsResource, EventsFireFromTheWindowsNotices) {
  TControlsHolder F;
  auto* Edt = F->Find<TEdit>(L"edtName");
  Edt->SetFocus();
  Pump();
  // Puts the caret behind ABC with nothing selected. Taking the focus can select the whole text,
  // and the typed letter would then replace it instead of following it.
  SendMessageW(Edt->GetHandle(), EM_SETSEL, 3, 3);
  PostChar(L'x');
  EXPECT_EQ(Edt->GetText(), L"ABCX");  // typed letters follow CharCase
  EXPECT_TRUE(Edt->GetModified());

  auto* Chk = F->Find<TCheckBox>(L"chkGray");
  // BM_CLICK runs the button's own click handling before it returns, so no pumping is needed. The
  // three clicks made here are the three chkGrayClick entries in the log below.
  SendMessageW(Chk->GetHandle(), BM_CLICK, 0, 0);
  EXPECT_EQ(Chk->GetState(), cbChecked);  // grayed -> checked -> unchecked -> grayed
  SendMessageW(Chk->GetHandle(), BM_CLICK, 0, 0);
  SendMessageW(Chk->GetHandle(), BM_CLICK, 0, 0);
  EXPECT_EQ(Chk->GetState(), cbGrayed);
  EXPECT_EQ(SendMessageW(Chk->GetHandle(), BM_GETCHECK, 0, 0), BST_INDETERMINATE);

  auto* RbB = F->Find<TRadioButton>(L"rbB");
  // Clicking one radio button has to clear its neighbour both in the control and in its window.
  SendMessageW(RbB->GetHandle(), BM_CLICK, 0, 0);
  EXPECT_TRUE(RbB->GetChecked());
  EXPECT_FALSE(F->Find<TRadioButton>(L"rbA")->GetChecked());
  EXPECT_EQ(SendMessageW(F->Find<TRadioButton>(L"rbA")->GetHandle(), BM_GETCHECK, 0, 0), BST_UNCHECKED);

  auto* Sb = F->Find<TScrollBar>(L"sbPos");
  // A scroll bar reports to its parent, so the notice is sent to the form with the bar's handle as
  // LPARAM. One page down moves by LargeChange: 20 + 1 = 21.
  SendMessageW(F.Form->GetHandle(), WM_HSCROLL, SB_PAGEDOWN, LPARAM(Sb->GetHandle()));
  EXPECT_EQ(Sb->GetPosition(), 21);  // LargeChange 1
  // With Max 50 and a page of 10, the last position is 50 - 10 + 1 = 41, not 50.
  SendMessageW(F.Form->GetHandle(), WM_HSCROLL, SB_BOTTOM, LPARAM(Sb->GetHandle()));
  EXPECT_EQ(Sb->GetPosition(), 41);  // the last page starts at Max - PageSize + 1

  auto* Cmb = F->Find<TComboBox>(L"cmbKind");
  SendMessageW(Cmb->GetHandle(), CB_SETCURSEL, 0, 0);
  // Setting the selection by message sends no notice to the parent, so the one a user's choice
  // would cause is sent by hand.
  SendMessageW(F.Form->GetHandle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(Cmb->GetHandle()), CBN_SELCHANGE),
               LPARAM(Cmb->GetHandle()));
  EXPECT_EQ(Cmb->GetText(), L"Market");

  // Events are expected in the order of the steps above, one for each change. The second radio
  // button adds nothing, as the form has no handler for it.
  EXPECT_EQ(F->Log, (std::vector<String>{L"edtNameChange", L"chkGrayClick", L"chkGrayClick", L"chkGrayClick",
                                         L"sbPosChange", L"sbPosChange", L"cmbKindSelect"}));
}

TEST(StdControlsResource, MalformedValuesNameThePropertyAndTheComponent) {
  RegisterAll();
  // Body is one object in text form, put inside a form below. Both Expected parts must occur in
  // the message: the first names component and property, the second the bad value or the reason.
  struct Case {
    const char* Body;
    const wchar_t* Expected[2];
  };
  const Case Cases[] = {
      {"  object edtX: TEdit\r\n    Colour = 1\r\n  end\r\n", {L"edtX.Colour", L"does not exist"}},
      {"  object edtX: TEdit\r\n    CharCase = ecTitle\r\n  end\r\n", {L"edtX.CharCase", L"ecTitle"}},
      {"  object lstX: TListBox\r\n    Style = lbVirtual\r\n  end\r\n", {L"lstX.Style", L"lbVirtual"}},
      {"  object mskX: TMaskEdit\r\n    EditMask = '99;12;_'\r\n  end\r\n", {L"mskX.EditMask", L"Invalid edit mask"}},
      {"  object mskX: TMaskEdit\r\n    EditMask = '99\\'\r\n  end\r\n", {L"mskX.EditMask", L"Invalid edit mask"}},
      {"  object mskX: TMaskEdit\r\n    EditMask = '00;1;ab'\r\n  end\r\n", {L"mskX.EditMask", L"Invalid edit mask"}},
  };
  for (const Case& C : Cases) {
    std::string Text = std::string("object F: TForm\r\n") + C.Body + "end\r\n";
    TForm* Form = new TForm(nullptr, 0);
    Form->AfterConstruction();
    TMemoryStream In;
    // The reader is given text here and binary in the test above, so it has to accept both.
    In.Write(Text.data(), Integer(Text.size()));
    In.SetPosition(0);
    // If no EReadError comes, Message stays empty and the search for the parts fails, so a
    // malformed value that is quietly accepted is caught too.
    String Message;
    try {
      ReadComponentFromStream(&In, Form);
    } catch (const EReadError& E) {
      Message = E.Message();
    }
    delete Form;
    for (const wchar_t* Part : C.Expected) EXPECT_NE(Message.find(Part), String::npos) << C.Body << " -> " << Message;
  }
}

// ---- Masked edit ------------------------------------------------------------------------------

// Keys of the typing table: printable characters are typed; these stand for special keys.
constexpr Char kLeft = 0x11, kRight = 0x12, kHome = 0x13, kEnd = 0x14, kDel = 0x7F, kBack = 0x08;

// Special keys go out as key-down and key-up, printable ones as characters. Backspace has no case
// of its own: it takes the default branch, since an edit receives it as the character 8.
void TypeKeys(const String& Keys) {
  for (Char C : Keys) {
    switch (C) {
      case kLeft: PostKey(VK_LEFT); break;
      case kRight: PostKey(VK_RIGHT); break;
      case kHome: PostKey(VK_HOME); break;
      case kEnd: PostKey(VK_END); break;
      case kDel: PostKey(VK_DELETE); break;
      default: PostChar(C); break;
    }
  }
}

TEST(MaskEdit, TypedKeysFillTheMaskPlaces) {
  // EditText is what the window shows, blanks and literals included. Text is the value handed to
  // the program: empty places become spaces, and literals are kept or dropped according to the
  // mask's second field. Caret is the position after the last key, counted from 0.
  struct Case {
    const wchar_t* Mask;
    String Keys;
    const wchar_t* EditText;
    const wchar_t* Text;
    Integer Caret;
  };
  // In the overwrite case 1234 leaves the caret at 5. Three lefts take it to 4, 3 and then 1,
  // stepping over the dot at 2. The 9 replaces the 2 there, giving 19.34, and the caret jumps over
  // the dot to 3.
  const Case Cases[] = {
      {L"!99.99.0000;1;_", L"01022024", L"01.02.2024", L"01.02.2024", 10},            // literals skipped
      {L"(999) 000-0000;1;_", L"5551234567", L"(555) 123-4567", L"(555) 123-4567", 14},
      {L"000-000;0;_", L"123456", L"123-456", L"123456", 7},                             // literals not saved
      {L"99-99;0;_", L"1", L"1_-__", L"1   ", 1},                                        // empty places are blanks
      {L">LL<ll;1;_", L"abCD", L"ABcd", L"ABcd", 4},                                     // case conversion
      {L"000;1;*", L"1", L"1**", L"1  ", 1},                                             // blank character
      {L"9999;1; ", L"12", L"12  ", L"12  ", 2},
      {L"000;1;_", L"1a2", L"12_", L"12 ", 2},                                           // a letter refused
      {L"LLL;1;_", L"a1b", L"ab_", L"ab ", 2},                                           // a digit refused
      {L"AAA;1;_", L"a1-", L"a1_", L"a1 ", 2},
      {L"CCC;1;_", L"a-!", L"a-!", L"a-!", 3},
      {L"###;1;_", L"+1x", L"+1_", L"+1 ", 2},
      {L"000;1;_", String(L"123") + kBack, L"12_", L"12 ", 2},                          // backspace clears
      {L"00.00;1;_", String(L"1234") + kLeft + kLeft + kLeft + L"9", L"19.34", L"19.34", 3},  // overwrite
      {L"000;1;_", String(L"12") + kHome + L"9", L"92_", L"92 ", 1},
      {L"000;1;_", String(L"123") + kHome + kDel, L"_23", L" 23", 0},
      {L"00-00;1;_", String(L"12") + kHome + kRight + kRight, L"12-__", L"12-  ", 3},      // right skips literals
      {L"00-00;1;_", String(L"12-3"), L"12-3_", L"12-3 ", 4},                            // a typed literal steps over
  };
  TFormHolder H;
  H->Show();
  for (const Case& C : Cases) {
    // A new edit for each mask keeps text, caret and mask of one case from leaking into the next.
    auto* E = new TMaskEdit(H.Form);
    E->SetParent(H.Form);
    E->SetEditMask(C.Mask);
    E->SetFocus();
    Pump();
    E->SelectAll();
    // The caret goes to the first place whatever entering the control selected, so the caret
    // column of the table can be counted from there.
    E->SetSelStart(0);
    TypeKeys(C.Keys);
    EXPECT_EQ(E->GetEditText(), C.EditText) << C.Mask;
    EXPECT_EQ(E->GetText(), C.Text) << C.Mask;
    EXPECT_EQ(E->GetSelStart(), C.Caret) << C.Mask;
    delete E;
  }
}

TEST(MaskEdit, ValidationRaisesAndKeepsWhatWasTyped) {
  // Typed goes in from place 0. Caret is compared only when Valid is false; the zeros in the valid
  // rows are fillers.
  struct Case {
    const wchar_t* Mask;
    const wchar_t* Typed;
    bool Valid;
    Integer Caret;  // where a failed validation leaves the caret
  };
  // A failed check leaves the caret at the first required place still empty. 123 in 000-00 fills
  // places 0 to 2, and 3 is the dash, so the answer is 4. In the telephone mask the 9 places may
  // stay empty, so the first missing one is the 0 at place 6.
  const Case Cases[] = {
      {L"000-00;1;_", L"123", false, 4},
      {L"000-00;1;_", L"12345", true, 0},
      {L"000-00;1;_", L"", true, 0},  // nothing entered
      {L"999;1;_", L"1", true, 0},     // optional places may stay empty
      {L"LL0;1;_", L"ab", false, 2},
      {L"(999) 000-0000;1;_", L"5", false, 6},
  };
  TFormHolder H;
  H->Show();
  for (const Case& C : Cases) {
    auto* E = new TMaskEdit(H.Form);
    E->SetParent(H.Form);
    E->SetEditMask(C.Mask);
    E->SetFocus();
    Pump();
    E->SetSelStart(0);
    TypeKeys(C.Typed);
    // Kept to show that validation, passed or failed, leaves the displayed text alone.
    String Before = E->GetEditText();
    if (C.Valid) {
      EXPECT_NO_THROW(E->ValidateEdit()) << C.Mask << " " << C.Typed;
    } else {
      try {
        E->ValidateEdit();
        // Reached only if no exception came, so a mask that wrongly accepts the entry is reported.
        ADD_FAILURE() << C.Mask << " " << C.Typed << " passed";
      } catch (const EDBEditError& Err) {
        EXPECT_EQ(Err.Message(), L"Invalid input value.  Use escape key to abandon changes");
        EXPECT_EQ(E->GetSelStart(), C.Caret) << C.Mask;
      }
    }
    EXPECT_EQ(E->GetEditText(), Before) << C.Mask;
    delete E;
  }
}

TEST(MaskEdit, LeavingAnInvalidEditReportsAndKeepsTheFocus) {
  TFormHolder H;
  TExceptionLog Errors;
  H->Show();
  auto* E = new TMaskEdit(H.Form);
  E->SetParent(H.Form);
  E->SetEditMask(L"000-00;1;_");
  auto* Other = new TEdit(H.Form);
  Other->SetParent(H.Form);
  Other->SetTop(40);
  E->SetFocus();
  Pump();
  TypeKeys(L"12");
  // Tab would move the focus to the second edit, and leaving is what starts the validation. The
  // error has to be reported once and the focus come back.
  PostKey(VK_TAB);
  EXPECT_EQ(Errors.Messages, std::vector<String>{L"Invalid input value.  Use escape key to abandon changes"});
  EXPECT_EQ(FocusedControl(), E);
  EXPECT_EQ(E->GetEditText(), L"12_-__");
  // The first empty required place in 12_-__ is number 2.
  EXPECT_EQ(E->GetSelStart(), 2);
  // Escape abandons the changes.
  PostKey(VK_ESCAPE);
  EXPECT_EQ(E->GetEditText(), L"___-__");
}

TEST(MaskEdit, TextAndEditTextFollowTheSaveFlag) {
  TFormHolder H;
  auto* E = new TMaskEdit(H.Form);
  E->SetParent(H.Form);
  // The second mask field is 0, so the text goes in and comes out without literals, while the edit
  // text shows them.
  E->SetEditMask(L"(999) 000-0000;0;_");
  E->SetText(L"5551234567");
  EXPECT_EQ(E->GetEditText(), L"(555) 123-4567");
  EXPECT_EQ(E->GetText(), L"5551234567");
  E->SetEditMask(L"(999) 000-0000;1;_");  // the value survives a new mask
  EXPECT_EQ(E->GetText(), L"(555) 123-4567");
  // Clearing a masked edit empties its places, while the literals stay on show.
  E->Clear();
  EXPECT_EQ(E->GetEditText(), L"(___) ___-____");
  E->SetText(L"(555) 123-4567");
  // Without a mask nothing is stripped or added any more: the text stays as it was last formatted.
  E->SetEditMask(L"");
  EXPECT_FALSE(E->IsMasked());
  EXPECT_EQ(E->GetText(), L"(555) 123-4567");
}

// A masked edit that counts the times its whole text is set.
class TTextSetCountingMaskEdit : public TMaskEdit {
 public:
  using TMaskEdit::TMaskEdit;
  // Counts WM_SETTEXT messages. Tests reset it after their set-up, because giving the edit a mask
  // or text may itself set the whole text.
  Integer TextSets = 0;

 protected:
  void WndProc(TMessage& Message) override {
    // Counting comes before the inherited handling, so a message is counted whatever that handling
    // does with it.
    if (Message.Msg == WM_SETTEXT) ++TextSets;
    TMaskEdit::WndProc(Message);
  }
};

// A wide form showing one such edit.
struct TCountingMaskEditForm {
  // H has to stay declared before E: members are initialised in that order, and E is created with
  // H.Form as its owner.
  TFormHolder H{700, 100};
  TTextSetCountingMaskEdit* E;
  TCountingMaskEditForm() : E(new TTextSetCountingMaskEdit(H.Form)) {
    H->Show();
    E->SetParent(H.Form);
    E->SetBounds(0, 0, 680, 24);
  }
};

// What one key did to the edit text: the places it changed, and whether it changed a literal or
// the length. Literal places are those that showed something other than the blank when empty.
struct TKeyEffect {
  // Changed counts differing places within the length both texts share; a difference in length
  // shows only in LengthChanged.
  Integer Changed = 0;
  bool LiteralChanged = false, LengthChanged = false;
};

// Compares the edit text before and after a key, place by place. With Empty __.__ and Blank _,
// going from 12.34 to 19.34 gives Changed 1 and no literal changed; a new character at place 2
// would set LiteralChanged, because Empty shows a dot there.
TKeyEffect KeyEffect(const String& Empty, Char Blank, const String& Before, const String& After) {
  TKeyEffect R;
  R.LengthChanged = After.size() != Before.size();
  for (size_t I = 0; I < std::min(Before.size(), After.size()); ++I) {
    if (Before[I] == After[I]) continue;
    ++R.Changed;
    // A literal that looks the same as the blank cannot be told from an empty place and counts as
    // a place.
    R.LiteralChanged = R.LiteralChanged || (I < Empty.size() && Empty[I] != Blank);
  }
  return R;
}

// A key typed into a long mask replaces the one place it reaches, as the plain edit's own typing
// does: the whole text is never set again (which made every key lay out the whole line anew).
TEST(MaskEdit, AKeyReplacesOnlyThePlaceItReaches) {
  TCountingMaskEditForm F;
  TTextSetCountingMaskEdit* E = F.E;
  String Picture, Typed;
  for (Integer I = 0; I < 400; ++I) {
    Picture += I % 4 == 3 ? L'-' : L'0';
    if (I % 4 != 3) Typed += Char(L'0' + I % 10);
  }
  E->SetEditMask(Picture + L";1;_");
  const String Empty = E->GetEditText();
  ASSERT_EQ(Empty.size(), 400u);
  E->SetFocus();
  E->SetSelStart(0);
  // Counting starts here, after the mask has been set, so that only the keys are measured.
  E->TextSets = 0;
  const HWND W = E->GetHandle();
  // SendMessageW returns once the key has been handled, so the text read afterwards already shows
  // its effect. The comparison works per key; checking only at the end could hide a change that a
  // later key undid.
  auto Key = [&](UINT Msg, WPARAM Code) {
    const String Before = E->GetEditText();
    SendMessageW(W, Msg, Code, 1);
    const TKeyEffect K = KeyEffect(Empty, L'_', Before, E->GetEditText());
    EXPECT_LE(K.Changed, 1) << "key " << Code << " at " << E->GetSelStart();
    EXPECT_FALSE(K.LiteralChanged || K.LengthChanged) << "key " << Code;
  };
  for (Char C : Typed) Key(WM_CHAR, C);
  const String Full = E->GetEditText();
  for (Integer I = 0; I < 400; ++I) ASSERT_EQ(Full[size_t(I)], I % 4 == 3 ? L'-' : Char(L'0' + I % 10)) << I;
  // Place 399 is the closing dash. The caret stays in front of it after the last digit went into
  // place 398.
  EXPECT_EQ(E->GetSelStart(), 399);
  // The backspaces clear places 398, 397 and 396, step over the dash at 395, and clear 394 and
  // 393. The 2 at place 392 is left, which gives the 2__-___- checked below.
  for (Integer I = 0; I < 5; ++I) Key(WM_CHAR, VK_BACK);
  E->SetSelStart(0);
  // Delete clears place 0 without drawing the following digits together, so 012- becomes _12-.
  Key(WM_KEYDOWN, VK_DELETE);
  Key(WM_CHAR, L'x');  // refused: a digit place
  EXPECT_EQ(E->GetEditText().substr(0, 4), L"_12-");
  EXPECT_EQ(E->GetEditText().substr(392), L"2__-___-");
  EXPECT_EQ(E->TextSets, 0) << "a key set the whole text";
  // The window's text cannot hold a NUL: a mask with one is refused, the edit keeping its own.
  const String Before = E->GetEditText();
  // The lengths are given because a string built from a plain literal would end at the NUL. The
  // first mask has it among the places, the second as the blank character.
  for (const String& Mask : {String(L"00\0-00", 6), String(L"00-00;1;\0", 9)})
    EXPECT_THROW(E->SetEditMask(Mask), EDBEditError);
  // A refused mask must leave both the old mask and the old text in force, not a half-changed
  // edit.
  EXPECT_EQ(E->GetEditMask(), Picture + L";1;_");
  EXPECT_EQ(E->GetEditText(), Before);
}

// Masks of every kind, mutated, and keys typed into them: a mask is taken or refused with an
// error, and each key changes at most the one place it reaches, never a literal nor the length,
// without setting the whole text. A case is the mask, a byte 1, then the keys (8 backspace,
// 127 delete, 17-20 left, right, home and end).
TEST(MaskEditFuzz, EachKeyChangesAtMostThePlaceItReaches) {
  TCountingMaskEditForm F;
  TTextSetCountingMaskEdit* E = F.E;
  E->SetFocus();
  const HWND W = E->GetHandle();
  // The seeds are split after their hex escapes on purpose: such an escape takes in all hex digits
  // that follow, so \x01 written together with 01022024 would be read as one overlong number.
  std::vector<TBytes> Seeds;
  for (const char* S : {"!99.99.0000;1;_\x01" "01022024", "(999) 000-0000;1;_\x01" "555\x08\x08" "123",
                        ">LL<ll;1;_\x01" "abCD\x13\x7F" "x", "000;1;*\x01" "1a2\x12\x14" "9", "AAA-CCC;0; \x01" "a1-b!?\x11\x11" "z",
                        "###.##;1;_\x01" "+1x.5", "\\(00\\);1;_\x01" "42", "!>L<aa-99;0;#\x01" "qWe12\x08\x08\x08"})
    Seeds.push_back(FuzzBytes(S));
  Fuzz({"masked typing", Seeds, 300, 0x9E6C63D0676A9A99ULL,
        {";", ";0;", ";1;", "\\", "!", ">", "<", "<>", "0", "9", "#", "L", "l", "A", "a", "C", "c", "-", "\x01",
         "\x08", "\x7F", "\x11", "\x12", "\x13", "\x14", "\xC4\xB0", "\xC5\x9F"}},
       [&](const TBytes& B) {
         const std::string Bytes(B.begin(), B.end());
         // Cut at the first byte 1. If mutation removed it, find gives npos: the whole input is
         // then the mask and no keys are typed.
         const size_t Split = Bytes.find('\x01');
         const String Mask = UTF8ToString(Bytes.substr(0, Split));
         const String Keys = Split == std::string::npos ? String() : UTF8ToString(Bytes.substr(Split + 1));
         // One edit serves all cases, so what the last one left is cleared first. The mask goes
         // before the text, otherwise the empty text would still be set under the old mask.
         E->SetEditMask(L"");
         E->SetText(L"");
         E->SetEditMask(Mask);  // an invalid mask is refused here
         // Read before any key, while the places are still empty, so that what differs from the
         // blank can be taken for a literal.
         const String Empty = E->GetEditText();
         const Char Blank = MaskGetMaskBlank(Mask);
         E->SetSelStart(0);
         E->TextSets = 0;
         for (Char C : Keys) {
           const String Before = E->GetEditText();
           switch (C) {
             case 0x7F: SendMessageW(W, WM_KEYDOWN, VK_DELETE, 1); break;
             case 0x11: SendMessageW(W, WM_KEYDOWN, VK_LEFT, 1); break;
             case 0x12: SendMessageW(W, WM_KEYDOWN, VK_RIGHT, 1); break;
             case 0x13: SendMessageW(W, WM_KEYDOWN, VK_HOME, 1); break;
             case 0x14: SendMessageW(W, WM_KEYDOWN, VK_END, 1); break;
             default:
               // Other control characters below 32 that mutation brings in are dropped, since they
               // do not stand for a key here.
               if (C == VK_BACK || C >= 32) SendMessageW(W, WM_CHAR, C, 1);
           }
           // An empty mask makes a plain edit, where a key may rightly change the length and shift
           // the text, so the checks on places do not apply.
           if (!E->IsMasked()) continue;
           const TKeyEffect K = KeyEffect(Empty, Blank, Before, E->GetEditText());
           EXPECT_LE(K.Changed, 1) << "key " << int(C) << " in " << UTF8Encode(Mask);
           EXPECT_FALSE(K.LiteralChanged) << "key " << int(C) << " in " << UTF8Encode(Mask);
           EXPECT_FALSE(K.LengthChanged) << "key " << int(C) << " in " << UTF8Encode(Mask);
         }
         if (E->IsMasked()) {
           EXPECT_EQ(E->TextSets, 0) << UTF8Encode(Mask);
         }
         try {
           // Only EDBEditError is an accepted outcome; an exception of another type leaves the
           // lambda.
           E->ValidateEdit();
         } catch (const EDBEditError&) {
           // an incomplete entry, refused as it should be
         }
       });
}

// Checks the mask functions without an edit or a window. A mask may have up to three fields parted
// by semicolons: the places, whether literals are saved, and the blank character.
TEST(MaskRoutines, FormatAndFields) {
  struct Case {
    const wchar_t* Mask;
    const wchar_t* Value;
    const wchar_t* Formatted;
  };
  // With literals not saved, 12 in 000-000 fills two places, and the rest show the blank: 12*-***.
  // A leading ! fills from the right, so 5 in three places becomes __5. The last mask has no
  // further fields and still converts the case.
  const Case Cases[] = {
      {L"!99.99.0000;1;_", L"01.02.2024", L"01.02.2024"},
      {L"000-000;0;_", L"123456", L"123-456"},
      {L"000-000;0;*", L"12", L"12*-***"},
      {L"!999;0;_", L"5", L"__5"},
      {L"00\\-00;1;_", L"12-34", L"12-34"},
      {L"000;1; ", L"", L"   "},
      {L">lll", L"abc", L"ABC"},
  };
  for (const Case& C : Cases) EXPECT_EQ(FormatMaskText(C.Mask, C.Value), C.Formatted) << C.Mask;
  // The position counts from 1, so the semicolon after 99 is at 3, and 0 means there is none. One
  // behind a backslash is a literal and does not part fields.
  EXPECT_EQ(MaskGetFldSeparator(L"99;1;_"), 3);
  EXPECT_EQ(MaskGetFldSeparator(L"9\\;9"), 0);
  EXPECT_EQ(MaskGetFldSeparator(L"999"), 0);
  EXPECT_FALSE(MaskGetMaskSave(L"99;0"));
  // Without a second field literals are saved, and without a third the blank is an underscore.
  EXPECT_TRUE(MaskGetMaskSave(L"99"));
  EXPECT_TRUE(MaskGetMaskSave(L"99;1;_"));
  EXPECT_EQ(MaskGetMaskBlank(L"99;1;*"), L'*');
  EXPECT_EQ(MaskGetMaskBlank(L"99"), L'_');
  EXPECT_EQ(PadInputLiterals(L"00-00", L"12-3", L'#'), L"12-3#");
}

// ---- Mouse and keyboard ----------------------------------------------------------------------

TEST(RadioGroup, PostedClicksSelectTheItem) {
  TControlsHolder F;
  auto* Rg = F->Find<TRadioGroup>(L"rgSector");
  // Posting button down and up takes the click through the message loop, as a real one would go.
  // The point is in the button's own client area, so the mouse itself need not be there.
  auto Click = [](TWinControl* C) {
    HWND H = C->GetHandle();
    PostMessageW(H, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    PostMessageW(H, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    Pump();
  };
  Click(Rg->GetButtons(1));
  EXPECT_EQ(Rg->GetItemIndex(), 1);
  EXPECT_EQ(SendMessageW(Rg->GetButtons(0)->GetHandle(), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(F->Log, std::vector<String>{L"rgSectorClick"});
  Click(Rg->GetButtons(1));  // the selected item again: no change, no event
  EXPECT_EQ(F->Log, std::vector<String>{L"rgSectorClick"});
  // A disabled group disables its buttons' windows, which then get no mouse input.
  Rg->SetEnabled(false);
  // Asked of the window, as messages posted straight to a disabled window would still arrive and
  // prove nothing.
  EXPECT_FALSE(IsWindowEnabled(Rg->GetButtons(0)->GetHandle()));
  Rg->SetEnabled(true);
  EXPECT_TRUE(IsWindowEnabled(Rg->GetButtons(0)->GetHandle()));
  Click(Rg->GetButtons(0));
  EXPECT_EQ(Rg->GetItemIndex(), 0);
  // New items make new buttons, the selection kept where it still fits.
  Rg->GetItems()->Add(L"Kafe");
  EXPECT_EQ(Rg->GetButtonCount(), 3);
  EXPECT_EQ(Rg->GetItemIndex(), 0);
  EXPECT_EQ(SendMessageW(Rg->GetButtons(0)->GetHandle(), BM_GETCHECK, 0, 0), BST_CHECKED);
}

TEST(Keyboard, TabFollowsTheDeclaredOrder) {
  TControlsHolder F;
  ASSERT_EQ(FocusedControl(), F->Find<TWinControl>(L"edtName"));
  auto* Rg = F->Find<TRadioGroup>(L"rgSector");
  // Of the two radio buttons in the box only the checked one is a stop, and the same goes for the
  // radio group. The last entry is the starting control, so the walk has to come full circle.
  std::vector<TWinControl*> Order = {F->Find<TWinControl>(L"mskDate"),  F->Find<TWinControl>(L"cmbKind"),
                                     F->Find<TWinControl>(L"chkGray"),  F->Find<TWinControl>(L"rbA"),
                                     F->Find<TWinControl>(L"lstItems"), F->Find<TWinControl>(L"memLog"),
                                     F->Find<TWinControl>(L"sbPos"),    Rg->GetButtons(0),
                                     F->Find<TWinControl>(L"btnOk"),    F->Find<TWinControl>(L"btnCancel"),
                                     F->Find<TWinControl>(L"edtName")};
  for (TWinControl* C : Order) {
    PostKey(VK_TAB);
    EXPECT_EQ(FocusedControl(), C) << C->GetName().c_str();
  }
}

TEST(Keyboard, AcceleratorsFocusAndPress) {
  TControlsHolder F;
  auto* Ok = F->Find<TButton>(L"btnOk");
  Ok->SetFocus();
  Pump();
  // A plain letter where the focused control takes no characters.
  PostChar(L'k');
  EXPECT_EQ(FocusedControl(), F->Find<TWinControl>(L"rbB"));
  EXPECT_TRUE(F->Find<TRadioButton>(L"rbB")->GetChecked());
  // Alt+letter from an edit that takes characters: the label gives the focus to its control.
  F->Find<TEdit>(L"edtName")->SetFocus();
  // Bit 29 of LPARAM says that Alt is held down, which makes this letter an accelerator; the low
  // word is a repeat count of 1.
  PostChar(L'g', WM_SYSCHAR, LPARAM(0x20000001));
  EXPECT_EQ(FocusedControl(), F->Find<TWinControl>(L"chkGray"));
  // The accelerator clicks the box as well as focusing it: grayed goes to checked in one step.
  EXPECT_EQ(F->Find<TCheckBox>(L"chkGray")->GetState(), cbChecked);
  PostChar(L'a', WM_SYSCHAR, LPARAM(0x20000001));
  EXPECT_EQ(FocusedControl(), F->Find<TWinControl>(L"edtName"));
  EXPECT_EQ(F->Find<TEdit>(L"edtName")->GetText(), L"ABC");  // the letter was not typed
  PostChar(L't', WM_SYSCHAR, LPARAM(0x20000001));
  // Only the check box and the OK button log something here. The label's accelerator moves the
  // focus without an event.
  EXPECT_EQ(F->Log, (std::vector<String>{L"chkGrayClick", L"btnOkClick"}));
}

TEST(Keyboard, DefaultAndCancelAnswerEnterAndEscapeInAModalForm) {
  struct Case {
    const wchar_t* Focus;
    Word Key;
    TModalResult Result;
  };
  const Case Cases[] = {
      {L"edtName", VK_RETURN, mrOk},
      {L"edtName", VK_ESCAPE, mrCancel},
      {L"btnCancel", VK_RETURN, mrCancel},  // a focused button is the one Enter presses
      {L"memLog", VK_RETURN, mrOk},         // the memo does not want returns
      {L"chkGray", VK_ESCAPE, mrCancel},
  };
  for (const Case& C : Cases) {
    // ShowModal has to find the form hidden, so the holder does not show it.
    TControlsHolder F(false);
    TWinControl* Target = F->Find<TWinControl>(C.Focus);
    TModalResult R = mrNone;
    // Sends the key once the modal loop runs.
    auto* T = new TTimer(F.Form);
    // ShowModal does not return until the form closes, so the key has to come from inside its
    // loop, by way of a timer.
    T->SetInterval(10);
    Word Key = C.Key;
    T->SetOnTimer([T, Key, Target](TObject*) {
      // Switched off first: PostKey pumps messages, and another tick could arrive during that and
      // send the key again.
      T->SetEnabled(false);
      Target->SetFocus();
      PostKey(Key);
    });
    R = F->ShowModal();
    EXPECT_EQ(R, C.Result) << C.Focus;
    // Compares two truths, so it also fails when the OK button was pressed although the form ended
    // with mrCancel.
    EXPECT_EQ(C.Result == mrOk, std::find(F->Log.begin(), F->Log.end(), L"btnOkClick") != F->Log.end()) << C.Focus;
  }
}

// ---- Edits and combo boxes -------------------------------------------------------------------

TEST(Edit, SelectionClipboardAndUndoWorkOnTheWindow) {
  TFormHolder H;
  auto* E = new TEdit(H.Form);
  E->SetParent(H.Form);
  E->SetText(L"Zelkor SQL");
  H->Show();
  E->SetFocus();
  Pump();
  EXPECT_EQ(E->GetSelLength(), 10);  // AutoSelect on entry by keyboard or code
  // In the ten characters of Zelkor SQL the S is at position 7 counted from 0, so three characters
  // from there are SQL.
  E->SetSelStart(7);
  E->SetSelLength(3);
  EXPECT_EQ(E->GetSelText(), L"SQL");
  E->CopyToClipboard();
  // Setting the selected text replaces the selection and can be undone like typing. The clipboard
  // is not touched by it and still holds SQL for the paste further down.
  E->SetSelText(L"Kurulum");
  EXPECT_EQ(E->GetText(), L"Zelkor Kurulum");
  E->Undo();
  EXPECT_EQ(E->GetText(), L"Zelkor SQL");
  E->SelectAll();
  E->PasteFromClipboard();
  EXPECT_EQ(E->GetText(), L"SQL");
  // Without a window the values wait in the control and reach the window when it is made.
  auto* P = new TEdit(H.Form);
  // All three values are set while the edit has no parent, and so no window. GetHandle then makes
  // the window, which must already show them.
  P->SetPasswordChar(L'*');
  P->SetReadOnly(true);
  P->SetText(L"gizli");
  P->SetParent(H.Form);
  EXPECT_EQ(SendMessageW(P->GetHandle(), EM_GETPASSWORDCHAR, 0, 0), L'*');
  EXPECT_TRUE(GetWindowLongPtrW(P->GetHandle(), GWL_STYLE) & ES_READONLY);
  EXPECT_EQ(WindowText(P->GetHandle()), L"gizli");
}

TEST(Memo, LinesCaretAndSpecialKeys) {
  TFormHolder H;
  auto* M = new TMemo(H.Form);
  M->SetParent(H.Form);
  M->GetLines()->Add(L"bir");
  M->GetLines()->Add(L"iki");
  // Index 1 puts the new line before the one that was there, so iki moves down to index 2.
  M->GetLines()->Insert(1, L"arada");
  EXPECT_EQ(M->GetText(), L"bir\r\narada\r\niki");
  H->Show();
  M->GetLines()->SetStrings(2, L"üç");
  EXPECT_EQ(M->GetLines()->ToStringArray(), (std::vector<String>{L"bir", L"arada", L"üç"}));
  // The point holds the column in X and the line in Y, both from 0: here behind the second letter
  // of arada.
  M->SetCaretPos(TPoint(2, 1));
  EXPECT_EQ(M->GetCaretPos(), TPoint(2, 1));
  HWND W = M->GetHandle();
  EXPECT_TRUE(SendMessageW(W, WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS);
  EXPECT_FALSE(M->Perform(WM_GETDLGCODE) & DLGC_WANTTAB);
  // The two settings work apart from each other: with both changed, the memo asks for Tab but
  // leaves Enter to the form's default button.
  M->SetWantTabs(true);
  M->SetWantReturns(false);
  EXPECT_TRUE(M->Perform(WM_GETDLGCODE) & DLGC_WANTTAB);
  EXPECT_FALSE(M->Perform(WM_GETDLGCODE) & DLGC_WANTALLKEYS);
}

TEST(Edit, MarginsSurviveANewWindowAndANewFont) {
  TFormHolder H;
  auto* E = new TEdit(H.Form);
  E->SetParent(H.Form);
  // Set with the form not yet shown. The margins are then asked for again after showing, after a
  // font change and after a new window, three points where they could fall back to the system's
  // values.
  E->SetEditMargins(7, 11);
  EXPECT_EQ(E->GetEditMargins(), TPoint(7, 11));  // kept before the window exists
  H->Show();
  EXPECT_EQ(E->GetEditMargins(), TPoint(7, 11));
  E->GetFont()->SetSize(14);
  EXPECT_EQ(E->GetEditMargins(), TPoint(7, 11));
  E->RecreateWnd();
  // RecreateWnd alone may leave the edit without a window; this makes sure the margins below are
  // read from the new one.
  E->HandleNeeded();
  EXPECT_EQ(E->GetEditMargins(), TPoint(7, 11));
}

TEST(Memo, ALineBeyondTheWindowsLimitIsRefusedAndTheOldTextKept) {
  TFormHolder H;
  auto* M = new TMemo(H.Form);
  M->SetParent(H.Form);
  // The limit counts line breaks too. kısa plus a break plus the 14 characters of the long line
  // make 20 and are refused, while kısa, a break and ek make 8 and fit.
  M->SetMaxLength(10);
  H->Show();
  M->GetLines()->SetText(L"kısa");
  EXPECT_THROW(M->GetLines()->Add(L"sığmayan satır"), EInvalidOperation);
  // The whole line is refused: no cut-off piece of it may be left in the memo.
  EXPECT_EQ(M->GetText(), L"kısa");
  M->GetLines()->Add(L"ek");
  EXPECT_EQ(M->GetText(), L"kısa\r\nek");
}

TEST(ComboBox, TypingCompletesAndTheListReportsItsMoves) {
  TFormHolder H;
  auto* C = new TComboBox(H.Form);
  C->GetItems()->Add(L"Market");
  C->GetItems()->Add(L"Restoran");
  C->SetParent(H.Form);
  std::vector<String> Log;
  C->SetOnDropDown([&](TObject*) { Log.push_back(L"drop"); });
  C->SetOnCloseUp([&](TObject*) { Log.push_back(L"close"); });
  C->SetOnChange([&](TObject*) { Log.push_back(L"change " + C->GetText()); });
  H->Show();
  C->SetFocus();
  Pump();
  // The completed part, estoran, is left selected behind the typed R. The next letter therefore
  // replaces it, which is how x leads to Rx and not to Restoranx.
  PostChar(L'R');
  EXPECT_EQ(C->GetText(), L"Restoran");
  EXPECT_EQ(C->GetItemIndex(), 1);
  PostChar(L'x');  // no item starts so: the typed text stays
  EXPECT_EQ(C->GetText(), L"Rx");
  C->SetDroppedDown(true);
  Pump();
  C->SetDroppedDown(false);
  Pump();
  // Completion must not report a change of its own: one typed letter gives one change, with the
  // text already completed.
  EXPECT_EQ(Log, (std::vector<String>{L"change Restoran", L"change Rx", L"drop", L"close"}));
  C->SetStyle(csDropDownList);  // the window is made again; the items stay
  EXPECT_EQ(SendMessageW(C->GetHandle(), CB_GETCOUNT, 0, 0), 2);
  // In a drop-down list a text can be shown only by selecting the item that carries it.
  C->SetText(L"Market");
  EXPECT_EQ(C->GetItemIndex(), 0);
}

TEST(RightToLeft, SystemControlsTakeTheMirroredStyles) {
  TControlsHolder F;
  struct Case {
    const wchar_t* Name;
    LONG_PTR ExStyle;  // expected in the window's extended style
    LONG_PTR Style;    // expected in the style (0: none)
  };
  const Case Cases[] = {
      {L"edtName", WS_EX_RTLREADING | WS_EX_LEFTSCROLLBAR, ES_RIGHT},
      {L"lstItems", WS_EX_RTLREADING | WS_EX_RIGHT | WS_EX_LEFTSCROLLBAR, 0},
      {L"cmbKind", WS_EX_RTLREADING | WS_EX_RIGHT, 0},
      {L"chkGray", WS_EX_RTLREADING, BS_LEFTTEXT},  // the box moves to the right
      {L"rbA", WS_EX_RTLREADING, BS_LEFTTEXT},
  };
  for (const Case& C : Cases) {
    auto* W = F->Find<TWinControl>(C.Name);
    // None of the bits may be set beforehand, otherwise finding them after the switch would prove
    // nothing.
    EXPECT_EQ(GetWindowLongPtrW(W->GetHandle(), GWL_EXSTYLE) & C.ExStyle, 0) << C.Name;
    // The parent's order passed on again, unchanged (as when the form is read), keeps the window.
    HWND Before = W->GetHandle();
    W->Perform(CM_PARENTBIDIMODECHANGED);
    EXPECT_EQ(W->GetHandle(), Before) << C.Name;
    W->SetBiDiMode(bdRightToLeft);
    Pump();
    // Compared with the full set of bits, so a control that took only some of them fails.
    EXPECT_EQ(GetWindowLongPtrW(W->GetHandle(), GWL_EXSTYLE) & C.ExStyle, C.ExStyle) << C.Name;
    EXPECT_EQ(GetWindowLongPtrW(W->GetHandle(), GWL_STYLE) & C.Style, C.Style) << C.Name;
  }
  // The window made again keeps the control's state.
  EXPECT_EQ(F->Find<TComboBox>(L"cmbKind")->GetItemIndex(), 1);
  // New styles can cost a control its window, and with it items, selection and check state held
  // there. These checks show that they are carried over.
  EXPECT_EQ(F->Find<TListBox>(L"lstItems")->GetCount(), 3);
  EXPECT_EQ(F->Find<TCheckBox>(L"chkGray")->GetState(), cbGrayed);
  EXPECT_EQ(WindowText(F->Find<TWinControl>(L"edtName")->GetHandle()), L"ABC");
}

TEST(Panel, BevelKindTakesItsEdgesOutOfTheClientArea) {
  TFormHolder H;
  auto* P = new TPanel(H.Form);
  P->SetParent(H.Form);
  P->SetBounds(0, 0, 100, 50);
  // Without the panel's own outer bevel the client area starts out as the full 100 by 50, so what
  // is missing later belongs to the window's frame.
  P->SetBevelOuter(bvNone);
  auto* Child = new TPanel(H.Form);
  Child->SetParent(P);
  Child->SetAlign(alClient);
  H->Show();
  Pump();
  EXPECT_EQ(P->GetClientRect(), TRect(0, 0, 100, 50));
  P->SetBevelKind(bkTile);
  // Two rings of one pixel at the top and at the bottom take 4 off the height, 50 - 4 = 46. The
  // width stays 100, as left and right are not among the edges.
  P->SetBevelEdges(TBevelEdges{beTop, beBottom});
  Pump();
  EXPECT_EQ(P->GetClientRect(), TRect(0, 0, 100, 46));
  EXPECT_EQ(Child->GetBoundsRect(), TRect(0, 0, 100, 46));
  // The frame is the window's: its own cuts (a raised inner and a lowered outer ring) whatever
  // the kind, not the panel's client-area cuts.
  P->SetBevelKind(bkFlat);
  EXPECT_EQ(P->GetClientRect(), TRect(0, 0, 100, 46));
  // Named with its class because the panel has a BevelInner of its own. This one belongs to the
  // window frame: without the inner ring each edge takes one pixel, 50 - 2 = 48.
  P->TWinControl::SetBevelInner(bvNone);
  EXPECT_EQ(P->GetClientRect(), TRect(0, 0, 100, 48));
}

TEST(Label, AutoSizeFollowsTheCaptionAndWrapping) {
  TFormHolder H;
  auto* L = new TLabel(H.Form);
  L->SetParent(H.Form);
  L->SetCaption(L"Lütfen Bekleyiniz...");
  Integer OneLine = L->GetHeight();
  Integer Wide = L->GetWidth();
  EXPECT_GT(Wide, 50);
  L->SetCaption(L"Lütfen");
  EXPECT_LT(L->GetWidth(), Wide);
  // Wrapped to a narrow width, the label grows down instead.
  L->SetCaption(L"Lütfen Bekleyiniz...");
  // Automatic sizing is off while the width is set, otherwise the label would go straight back to
  // the width of its caption. Switched on again, it may only grow downwards.
  L->SetAutoSize(false);
  L->SetWidth(75);  // wider than the longest word, narrower than the caption
  L->SetWordWrap(true);
  L->SetAutoSize(true);
  EXPECT_LE(L->GetWidth(), 75);
  EXPECT_GE(L->GetHeight(), 2 * OneLine);
  // Right-aligned labels keep their right edge.
  auto* R = new TLabel(H.Form);
  R->SetParent(H.Form);
  R->SetAutoSize(false);
  // The right edge is at 100 + 100 = 200. When the label shrinks to its caption, Left has to move
  // so that the edge stays there.
  R->SetBounds(100, 0, 100, 20);
  R->SetAlignment(taRightJustify);
  R->SetCaption(L"Sürüm 7.8");
  R->SetAutoSize(true);
  EXPECT_EQ(R->GetLeft() + R->GetWidth(), 200);
}

// A label made in code sizes itself before it has a parent, as it will once it has one.
TEST(Label, AutoSizeWorksBeforeTheLabelHasAParent) {
  TFormHolder H;
  auto* L = new TLabel(H.Form);
  L->SetCaption(L"Lütfen Bekleyiniz...");
  TSize Apart(L->GetWidth(), L->GetHeight());
  L->SetParent(H.Form);
  // The short caption in between changes the size, so the long one is measured again, now with a
  // parent, instead of keeping the earlier result.
  L->SetCaption(L"x");
  L->SetCaption(L"Lütfen Bekleyiniz...");
  EXPECT_EQ(TSize(L->GetWidth(), L->GetHeight()), Apart);
  EXPECT_GT(Apart.cx, 50);
}

TEST(RadioGroup, ArrowKeysMoveTheSelection) {
  TControlsHolder F;
  auto* Rg = F->Find<TRadioGroup>(L"rgSector");
  Rg->GetButtons(0)->SetFocus();
  Pump();
  // An arrow key inside the group moves focus and selection together, and each move counts as one
  // click in the log.
  PostKey(VK_DOWN);
  EXPECT_EQ(FocusedControl(), Rg->GetButtons(1));
  EXPECT_EQ(Rg->GetItemIndex(), 1);
  PostKey(VK_UP);
  EXPECT_EQ(Rg->GetItemIndex(), 0);
  EXPECT_EQ(F->Log, (std::vector<String>{L"rgSectorClick", L"rgSectorClick"}));
}

TEST(ScrollBar, ParametersMayBeSetInAnyOrder) {
  TFormHolder H;
  auto* S = new TScrollBar(H.Form);
  S->SetParent(H.Form);
  // Set changes one or more parameters, and the four numbers are the full state expected
  // afterwards, including values the step did not name.
  struct Step {
    std::function<void()> Set;
    Integer Min, Max, Position, PageSize;
  };
  // The steps build on each other and cannot be reordered. With range 0 to 10 a page of 50 is cut
  // to 10 - 0 + 1 = 11, which leaves 0 as the last position. Raising Min to 20 lifts Max and
  // Position to 20, and the page of 11 lasts to the end.
  const Step Steps[] = {
      {[&] { S->SetPageSize(0); }, 0, 100, 0, 0},
      {[&] { S->SetParams(150, 0, 200); }, 0, 200, 150, 0},
      {[&] { S->SetMax(10); }, 0, 10, 10, 0},          // position follows the range
      {[&] { S->SetPageSize(50); }, 0, 10, 0, 11},     // a page never exceeds the range
      {[&] { S->SetMin(20); }, 20, 20, 20, 11},        // max is raised to min
      {[&] { S->SetParams(5, 0, 100); }, 0, 100, 5, 11},
  };
  for (const Step& St : Steps) {
    St.Set();
    EXPECT_EQ(S->GetMin(), St.Min);
    EXPECT_EQ(S->GetMax(), St.Max);
    EXPECT_EQ(S->GetPosition(), St.Position);
    EXPECT_EQ(S->GetPageSize(), St.PageSize);
  }
}

// ---- Owner draw and painting -----------------------------------------------------------------

TEST(ListBox, OwnerDrawCallsTheDrawEventPerVisibleItem) {
  TFormHolder H;
  auto* L = new TListBox(H.Form);
  L->SetParent(H.Form);
  L->SetStyle(lbOwnerDrawFixed);
  L->SetItemHeight(20);
  // Five rows of 20 make 100, and the 4 more are for the border above and below. Another row
  // height or border changes which items are drawn.
  L->SetBounds(0, 0, 100, 100 + 4);  // room for five rows inside the border
  for (Integer I = 0; I < 12; ++I) L->GetItems()->Add(L"item " + std::to_wstring(I));
  std::vector<Integer> Drawn;
  std::vector<String> Texts;
  L->SetOnDrawItem([&](TWinControl* C, Integer Index, TRect Rect, TOwnerDrawState) {
    Drawn.push_back(Index);
    EXPECT_EQ(Rect.Height(), 20);
    // The event draws on the list box's canvas, so the canvas must have a device context while the
    // event runs.
    EXPECT_NE(static_cast<TListBox*>(C)->GetCanvas()->GetHandle(), nullptr);
  });
  H->Show();
  Pump();
  // Showing the form has drawn rows already; they are dropped so that only the repaint is counted.
  Drawn.clear();
  L->SetTopIndex(3);
  L->Repaint();
  Pump();
  // From top index 3, five visible rows are items 3 to 7, each drawn once and in order, though the
  // list has twelve.
  EXPECT_EQ(Drawn, (std::vector<Integer>{3, 4, 5, 6, 7}));
}

TEST(ListBox, VariableOwnerDrawMeasuresEachItem) {
  TFormHolder H;
  auto* L = new TListBox(H.Form);
  L->SetParent(H.Form);
  L->SetStyle(lbOwnerDrawVariable);
  std::vector<Integer> Measured;
  L->SetOnMeasureItem([&](TWinControl*, Integer Index, Integer& Height) {
    Measured.push_back(Index);
    Height = 10 + Index;
  });
  H->Show();
  // Items are added once the window is there, and each has to be measured once, under its own
  // index, as it comes in.
  L->GetItems()->Add(L"a");
  L->GetItems()->Add(L"b");
  EXPECT_EQ(Measured, (std::vector<Integer>{0, 1}));
  // Item 1 was given 10 + 1 = 11, so its rectangle shows that the measured height reached the
  // window.
  EXPECT_EQ(L->ItemRect(1).Height(), 11);
}

TEST(SpeedButton, GroupedButtonsStayDownOneAtATime) {
  TControlsHolder F;
  auto* B = F->Find<TSpeedButton>(L"sbBold");
  auto* I = F->Find<TSpeedButton>(L"sbItalic");
  auto Click = [&](TSpeedButton* S) {
    HWND H = F.Form->GetHandle();
    // A speed button has no window of its own, so the click goes to the form at the button's
    // place. Left and Top count from the parent and fit the form's client area only for a button
    // that lies directly on it.
    LPARAM P = MAKELPARAM(S->GetLeft() + 5, S->GetTop() + 5);
    PostMessageW(H, WM_LBUTTONDOWN, MK_LBUTTON, P);
    PostMessageW(H, WM_LBUTTONUP, 0, P);
    Pump();
  };
  Click(B);
  EXPECT_TRUE(B->GetDown());
  Click(I);
  EXPECT_TRUE(I->GetDown());
  EXPECT_FALSE(B->GetDown());
  Click(I);  // AllowAllUp: the last one comes up too
  EXPECT_FALSE(I->GetDown());
}

TEST(Painting, DisabledAndRightToLeftLooksDiffer) {
  // Each control paints itself into a bitmap through WM_PAINT with a DC; the disabled, mirrored
  // and pressed looks must differ from the plain one.
  TControlsHolder F;
  // Returns the pixels row by row. The bitmap is filled with white first, so places the control
  // leaves unpainted are the same in each shot, and WM_PAINT gets the bitmap's device context in
  // WPARAM to draw there instead of on the screen.
  auto Shot = [](TControl* C) {
    TBitmap B(C->GetWidth(), C->GetHeight());
    B.GetCanvas()->GetBrush()->SetColor(clWhite);
    B.GetCanvas()->FillRect(TRect(0, 0, C->GetWidth(), C->GetHeight()));
    C->Perform(WM_PAINT, WPARAM(B.GetCanvas()->GetHandle()), 0);
    std::vector<TColor> Px;
    for (Integer Y = 0; Y < C->GetHeight(); ++Y)
      for (Integer X = 0; X < C->GetWidth(); ++X) Px.push_back(B.GetCanvas()->GetPixel(X, Y));
    return Px;
  };
  struct Case {
    const wchar_t* Name;
    std::function<void(TControl*)> Change;
  };
  const Case Cases[] = {
      {L"pnlTop", [](TControl* C) { C->SetEnabled(false); }},
      {L"pnlTop", [](TControl* C) { C->SetBiDiMode(bdRightToLeft); static_cast<TPanel*>(C)->SetAlignment(taLeftJustify); }},
      {L"lblName", [](TControl* C) { C->SetEnabled(false); }},
      {L"gbBox", [](TControl* C) { C->SetBiDiMode(bdRightToLeft); }},
      {L"sbBold", [](TControl* C) { static_cast<TSpeedButton*>(C)->SetDown(true); }},
      {L"sbItalic", [](TControl* C) { C->SetEnabled(false); }},
      {L"bvlLine", [](TControl* C) { static_cast<TBevel*>(C)->SetStyle(bsRaised); }},
  };
  for (const Case& K : Cases) {
    TControl* C = F->Find<TControl>(K.Name);
    // Taken anew for each case, since a change to one control may last into a later case: enabled
    // state and reading order are put back at the end of the loop, alignment, Down and bevel style
    // are not.
    auto Plain = Shot(C);
    // At least one pixel must differ from white. Otherwise a control that paints nothing would
    // give two blank pictures to compare.
    EXPECT_NE(std::count(Plain.begin(), Plain.end(), TColor(clWhite)), Integer(Plain.size())) << K.Name;
    K.Change(C);
    EXPECT_NE(Shot(C), Plain) << K.Name;
    C->SetEnabled(true);
    C->SetBiDiMode(bdLeftToRight);
  }
}

TEST(Image, ProportionalPictureFitsItsBox) {
  TFormHolder H;
  auto* Img = new TImage(H.Form);
  Img->SetParent(H.Form);
  Img->SetBounds(0, 0, 73, 64);
  Img->SetProportional(true);
  // The width decides the scale: 73 / 150 is less than 64 / 130. The height becomes 130 * 73 / 150
  // = 63.3, cut to 63. Centring then has one row to share out, and half of it rounds down to 0, so
  // the rectangle stays the same.
  TBitmap Pic(150, 130);
  Img->GetPicture()->SetBitmap(&Pic);
  EXPECT_EQ(Img->DestRect(), TRect(0, 0, 73, 63));  // scaled down, shape kept
  Img->SetCenter(true);
  EXPECT_EQ(Img->DestRect(), TRect(0, 0, 73, 63));
  Img->SetProportional(false);
  // Left is (73 - 150) / 2 = -38.5, cut to -38, and top is (64 - 130) / 2 = -33. Adding the full
  // size of 150 by 130 gives 112 and 97.
  EXPECT_EQ(Img->DestRect(), TRect(-38, -33, 112, 97));  // centred, not scaled
  Img->SetStretch(true);
  // Stretching fills the box exactly, whatever the shape of the picture, and leaves centring with
  // nothing to do.
  EXPECT_EQ(Img->DestRect(), TRect(0, 0, 73, 64));
}

TEST(Image, AnAnimatedGifPlaysInTheImage) {
  TFormHolder H;
  auto* Img = new TImage(H.Form);
  Img->SetParent(H.Form);
  Img->SetBounds(0, 0, 8, 8);
  {
    // The image and its stream end with this block, so the picture has to go on without them. The
    // animation below is run on the graphic fetched back from the picture, not on this one.
    TGIFImage G;
    TMemoryStream M;
    M.WriteBuffer(anim_gif, Integer(anim_gif_len));
    M.SetPosition(0);
    G.LoadFromStream(&M);
    Img->GetPicture()->SetGraphic(&G);
  }
  auto* Gif = dynamic_cast<TGIFImage*>(Img->GetPicture()->GetGraphic());
  ASSERT_NE(Gif, nullptr);
  auto Shot = [&] {
    TBitmap B(8, 8);
    Img->Perform(WM_PAINT, WPARAM(B.GetCanvas()->GetHandle()), 0);
    std::vector<TColor> Px;
    for (Integer Y = 0; Y < 8; ++Y)
      for (Integer X = 0; X < 8; ++X) Px.push_back(B.GetCanvas()->GetPixel(X, Y));
    return Px;
  };
  H->Show();
  Pump();
  // The still picture to compare with, taken before the animation starts.
  auto First = Shot();
  Gif->SetAnimationSpeed(1000);
  Gif->SetAnimate(true);
  // Frames move on while messages are pumped, so the test waits for a frame other than the first
  // instead of sleeping for a fixed time.
  EXPECT_TRUE(PumpUntil([&] { return Gif->GetCurrentFrame() != 0; }));
  // Stopped before the second shot, so the frame cannot change while it is painted and compared.
  Gif->SetAnimate(false);
  EXPECT_NE(Shot(), First);  // the image shows the frame the animation reached
}

}  // namespace
