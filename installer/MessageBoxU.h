#pragma once
// The wizard's confirmation box: formatted text, and a Yes button that unlocks only after a
// ten-second countdown, so the operator reads before agreeing.

#include "framework/Forms.h"

class TButton;
class TImage;
class TMarkupLabel;
class TTimer;

class TMessageBox : public TForm {
  DECLARE_CLASS(TMessageBox, TForm)
 public:
  using TForm::TForm;
  using TForm::Show;
  // 6 (Yes) when the operator agreed, 7 (No) for every other way the box was closed. AMessage is
  // marked-up text (bold, line breaks, coloured words).
  static Integer Show(const String& ACaption, const String& AMessage);

  void FormCreate(TObject* Sender);
  void TimerTimer(TObject* Sender);
  // Widens the box, by at most a fifth of the message's width, when its text then takes fewer
  // lines: a font wider than the one the box was laid out for (Wine without Tahoma) would leave
  // a word alone on the line before a break.
  void FitMessage();

  TImage* Image1 = nullptr;
  TMarkupLabel* lbMessage = nullptr;
  TButton* cmdEvet = nullptr;
  TButton* cmdHayir = nullptr;
  TTimer* Timer = nullptr;
  Integer FCountdown = 10;

  PUBLISHED_DECL(TMessageBox);

 protected:
  void Loaded() override;
};
