#pragma once
// Answers a modal form once it shows: a thread timer, dispatched by the modal loop, hands the
// form that Find returns (when visible) to the test's action, which closes it.

#include <functional>

#include "framework/controls/ControlsTestUtil.h"

struct TModalFormAnswer {
  TModalFormAnswer(std::function<TCustomForm*()> AFind, std::function<void(TCustomForm*)> AAction) {
    Find() = std::move(AFind);
    Action() = std::move(AAction);
    ShownCount() = 0;
    Timer = SetTimer(nullptr, 0, 20, &Tick);
  }
  ~TModalFormAnswer() {
    KillTimer(nullptr, Timer);
    Action() = nullptr;
    Find() = nullptr;
  }
  int Shown() const { return ShownCount(); }
  UINT_PTR Timer;

  static std::function<TCustomForm*()>& Find() {
    static std::function<TCustomForm*()> F;
    return F;
  }
  static std::function<void(TCustomForm*)>& Action() {
    static std::function<void(TCustomForm*)> A;
    return A;
  }
  static int& ShownCount() {
    static int N = 0;
    return N;
  }
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (!Find() || !Action()) return;
    TCustomForm* F = Find()();
    if (!F || !F->GetVisible()) return;
    ++ShownCount();
    auto A = std::move(Action());
    Action() = nullptr;
    A(F);
  }
};
