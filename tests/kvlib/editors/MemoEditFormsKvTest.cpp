// The shared memo editor window: one instance, its captions, the values in and out, read-only use
// and the modal memo-editing routine.

#include "kvlib/editors/MemoEditFormsKv.h"

#include <gtest/gtest.h>

#include <functional>

#include "framework/Buttons.h"
#include "framework/StdCtrls.h"
#include "framework/SysUtils.h"
#include "kvlib/editors/MemoEditFormsKvTestUtil.h"

using namespace ctltest;

TEST(MemoEditWin, OneSharedWindowOwnedByTheApplicationWithTheFamilysCaptions) {
  TMemoEditWinKv* W = TMemoEditWinKv::GlobalInstance();
  ASSERT_NE(W, nullptr);
  EXPECT_EQ(W, TMemoEditWinKv::GlobalInstance());
  EXPECT_EQ(W->GetGlobalRef(), W);
  EXPECT_EQ(W->GetOwner(), Application);
  // The window belongs to the application but must not have become its main form.
  EXPECT_NE(Application->GetMainForm(), W);
  EXPECT_EQ(W->sbOk->GetCaption(), L"Tamam");
  EXPECT_EQ(W->sbCancel->GetCaption(), L"İptal");
  EXPECT_EQ(W->GetCaption(), L"");
  // The memo fills the left, the buttons and the line keep the right edge.
  EXPECT_EQ(W->Memo1->GetAlign(), alClient);
  EXPECT_EQ(W->Panel1->GetAlign(), alRight);
  EXPECT_EQ(W->Bevel1->GetAlign(), alRight);
  EXPECT_GE(W->Panel1->GetWidth(), 70) << "the buttons show";
  // The class must also be found by its name.
  EXPECT_NE(GetClass(L"TMemoEditWinKv"), nullptr);
}

// The cases share one window and run in order, because the last one relies on the text left by the
// case before it.
TEST(MemoEditWin, ValuesInAndOutByTheirCount) {
  TMemoEditWinKv* W = TMemoEditWinKv::GlobalInstance();
  const struct {
    std::vector<const wchar_t*> In;
    const wchar_t* Shown;
    TDropDownPassParamsKv Pass;
    std::vector<const wchar_t*> Out;  // after OK with the memo's text changed to "yeni"
  } Cases[] = {
      {{L"abc"}, L"abc", pspFieldValueKv, {L"yeni"}},
      {{L"bir", L"iki"}, L"bir", pspRecordValuesKv, {L"yeni", L"iki"}},
      // Nothing passed: the memo keeps what it had and nothing is returned.
      {{}, L"bir", pspByFieldNamesKv, {}},
  };
  for (const auto& C : Cases) {
    TDynVarsKv Dyn(nullptr);
    // The number of values decides the pass mode: one is a field value, two are record values,
    // none means by field names.
    for (size_t I = 0; I < C.In.size(); ++I) Dyn.CreateDynVar(L"V" + IntToStr(Integer(I)), Variant(String(C.In[I])));
    W->SetReadOnly(false);
    W->CustomDropDownFormKvInitForm(W, &Dyn);
    EXPECT_EQ(W->Memo1->GetText(), C.Shown);
    EXPECT_EQ(W->GetPassParams(), C.Pass);
    EXPECT_TRUE(W->sbOk->GetEnabled());
    W->Memo1->SetText(L"yeni");
    W->CustomDropDownFormKvReturnParams(W, &Dyn);
    ASSERT_EQ(Dyn.GetCount(), Integer(C.Out.size()));
    // The memo edits the first value only, so in the second case "iki" must come back as it went
    // in.
    for (size_t I = 0; I < C.Out.size(); ++I) EXPECT_EQ(Dyn.GetItem(Integer(I))->GetValue().AsString(), C.Out[I]);
    // Puts a known text back. The case with no values expects to find exactly this, because
    // nothing is loaded over it.
    W->Memo1->SetText(L"bir");
  }
}

TEST(MemoEditWin, ReadOnlyUseDisablesOkAndTheMemo) {
  TMemoEditWinKv* W = TMemoEditWinKv::GlobalInstance();
  TDynVarsKv Dyn(nullptr);
  Dyn.CreateDynVar(String(), Variant(String(L"sabit")));
  W->SetReadOnly(true);
  // The flag is set before this call, and the button and memo are checked after it.
  W->CustomDropDownFormKvInitForm(W, &Dyn);
  EXPECT_FALSE(W->sbOk->GetEnabled());
  EXPECT_TRUE(W->Memo1->GetReadOnly());
  // The window is shared and outlives the test, so read-only must be switched off again here.
  W->SetReadOnly(false);
  W->CustomDropDownFormKvInitForm(W, &Dyn);
  EXPECT_TRUE(W->sbOk->GetEnabled());
  EXPECT_FALSE(W->Memo1->GetReadOnly());
}

TEST(MemoEditWin, TheRoutineAnswersWhetherTheUserAccepted) {
  // Accepting returns true and the edited text. Cancelling returns false and leaves the caller's
  // text alone, whether or not the memo was read-only.
  const struct {
    bool Ok;
    bool ReadOnly;
    bool Answer;
    const wchar_t* Text;
  } Cases[] = {
      {true, false, true, L"abcx"},
      {false, false, false, L"abc"},
      {false, true, false, L"abc"},
  };
  ASSERT_NE(MemoEditDialogProc, nullptr);
  for (const auto& C : Cases) {
    // Must exist before the routine is called: that call does not return until the form closes,
    // and this action is what closes it.
    TMemoModalAnswer Answer([&](TMemoEditWinKv* W) {
      EXPECT_EQ(W->Memo1->GetText(), L"abc");
      EXPECT_EQ(W->Memo1->GetReadOnly(), C.ReadOnly);
      // The text is changed in the cancelled cases too, so an unchanged result there proves that
      // the edit was dropped.
      W->Memo1->SetText(L"abcx");
      if (C.Ok) W->sbOkClick(nullptr);
      else W->sbCancelClick(nullptr);
    });
    // Passed in as the starting text and also receives the result.
    String Text = L"abc";
    EXPECT_EQ(MemoEditDialogProc(Text, TRect(), C.ReadOnly), C.Answer);
    EXPECT_EQ(Answer.Shown(), 1);
    EXPECT_EQ(Text, C.Text);
    // The window lives on after the call, so it must not keep pointing at values that belonged to
    // it.
    EXPECT_EQ(TMemoEditWinKv::GlobalInstance()->GetDynParams(), nullptr) << "the call's values are gone";
  }
}
