#pragma once
// The borderless form a bench puts its grid on, placed where it was designed.

#include "framework/Forms.h"

inline TForm* NewBenchForm(Integer Width, Integer Height) {
  TForm* Form = new TForm(nullptr, 0);
  Form->AfterConstruction();
  Form->SetPosition(poDesigned);
  Form->SetBorderStyle(bsNone);
  Form->SetBounds(0, 0, Width, Height);
  return Form;
}
