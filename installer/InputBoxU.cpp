/*
 * Asks for one line of text in a modal box: Show builds the form, fills it, makes room for the
 * prompt, and copies the answer out before the form is freed.
 */
#include "installer/InputBoxU.h"

#include <initializer_list>
#include <memory>

#include "framework/SysUtils.h"
#include "htmllabel/MarkupLabel.h"

PUBLISHED_DEF(TInputBox) {
  METHOD(FormCreate);
  METHOD(cmdTamamClick);
}

void TInputBox::Loaded() {
  inherited::Loaded();
  lbPrompt = dynamic_cast<TMarkupLabel*>(FindComponent(L"lbPrompt"));
  txInput = dynamic_cast<TEdit*>(FindComponent(L"txInput"));
  cmdTamam = dynamic_cast<TButton*>(FindComponent(L"cmdTamam"));
  cmdVazgec = dynamic_cast<TButton*>(FindComponent(L"cmdVazgec"));
  if (!lbPrompt || !txInput || !cmdTamam || !cmdVazgec) throw Exception(L"The form resource of TInputBox is incomplete");
}

void TInputBox::FormCreate(TObject*) { lbPrompt->SetStyleElements({}); }

void TInputBox::cmdTamamClick(TObject*) {
  // Blank input sets no modal result, so the box stays open.
  if (Trim(txInput->GetText()).empty()) {
    if (GetVisible() && txInput->CanFocus()) txInput->SetFocus();
    return;
  }
  SetModalResult(mrOk);
}

void TInputBox::FitPrompt() {
  // Text needing 65 in a label 40 high gives 25, which the label, the three controls below and the
  // client height all take; a shorter prompt shrinks nothing.
  const Integer Grow = lbPrompt->GetSizeWithMaxWidth(lbPrompt->GetWidth()).cy - lbPrompt->GetHeight();
  if (Grow <= 0) return;
  lbPrompt->SetHeight(lbPrompt->GetHeight() + Grow);
  for (TControl* C : std::initializer_list<TControl*>{txInput, cmdTamam, cmdVazgec}) C->SetTop(C->GetTop() + Grow);
  SetClientHeight(GetClientHeight() + Grow);
}

void TInputBox::Show(const String& ACaption, const String& APrompt, String& Result, const String& ADefault) {
  // Cleared first, so that a cancelled box leaves it empty.
  Result.clear();
  std::unique_ptr<TInputBox> Box(TComponent::Create<TInputBox>(Application));
  Box->SetCaption(ACaption);
  Box->txInput->SetText(ADefault);
  Box->lbPrompt->GetHTMLText()->SetText(APrompt);
  // Only after the prompt is set, as its text is what gets measured.
  Box->FitPrompt();
  if (Box->ShowModal() == mrOk) Result = Box->txInput->GetText();
}
