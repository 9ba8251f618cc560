#include "installer/MessageBoxU.h"

#include <memory>

#include "framework/SysUtils.h"
#include "htmllabel/MarkupLabel.h"

PUBLISHED_DEF(TMessageBox) {
  METHOD(FormCreate);
  METHOD(TimerTimer);
}

void TMessageBox::Loaded() {
  inherited::Loaded();
  Image1 = RequireComponent<TImage>(this, L"Image1");
  lbMessage = RequireComponent<TMarkupLabel>(this, L"lbMessage");
  cmdEvet = RequireComponent<TButton>(this, L"cmdEvet");
  cmdHayir = RequireComponent<TButton>(this, L"cmdHayir");
  Timer = RequireComponent<TTimer>(this, L"Timer");
}

void TMessageBox::FormCreate(TObject*) { FCountdown = 10; }

void TMessageBox::TimerTimer(TObject*) {
  --FCountdown;
  cmdEvet->SetCaption(IntToStr(FCountdown));
  if (FCountdown <= 0) {
    Timer->SetEnabled(false);
    cmdEvet->SetEnabled(true);
    cmdEvet->SetCaption(L"&Evet");
  }
}

void TMessageBox::FitMessage() {
  const Integer Width = lbMessage->GetWidth(), Widest = Width + Width / 5;
  const Integer Least = lbMessage->GetSizeWithMaxWidth(Widest).cy;
  if (lbMessage->GetSizeWithMaxWidth(Width).cy <= Least) return;
  // The narrowest width that takes as few lines: the height falls as the width grows.
  Integer Low = Width, High = Widest;
  while (High - Low > 1) {
    Integer Mid = (Low + High) / 2;
    (lbMessage->GetSizeWithMaxWidth(Mid).cy <= Least ? High : Low) = Mid;
  }
  const Integer Grow = High - Width;
  SetClientWidth(GetClientWidth() + Grow);  // the message is anchored on both sides
  for (TButton* B : {cmdEvet, cmdHayir}) B->SetLeft(B->GetLeft() + Grow);
}

Integer TMessageBox::Show(const String& ACaption, const String& AMessage) {
  std::unique_ptr<TMessageBox> Box(TComponent::Create<TMessageBox>(Application));
  Box->SetCaption(ACaption);
  Box->lbMessage->GetHTMLText()->SetText(AMessage);
  Box->FitMessage();
  // Alt+F4 closes even a box without a close box; only Yes counts as agreement.
  return Box->ShowModal() == mrYes ? mrYes : mrNo;
}
