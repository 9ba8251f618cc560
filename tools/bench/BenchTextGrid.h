#pragma once
// The base grid's text grid the window benchmarks measure against: each cell's coordinates as its
// text, drawn straight with ExtTextOut.
#include <cwchar>

#include "kvlib/grids/GridsKv.h"

class TBenchTextGridKv : public TCustomGridKv {
 public:
  explicit TBenchTextGridKv(TComponent* AOwner) : TCustomGridKv(AOwner) {}

 protected:
  void DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState) override {
    TCanvas* C = GetCanvas();
    C->GetBrush()->SetColor(clWindow);
    C->GetFont()->SetColor(clWindowText);
    wchar_t Text[32];
    int N = swprintf(Text, 32, L"%d:%d", ACol, ARow);
    RECT R{ARect.Left, ARect.Top, ARect.Right, ARect.Bottom};
    ExtTextOutW(C->GetHandle(), ARect.Left + 2, ARect.Top + 2, ETO_OPAQUE | ETO_CLIPPED, &R, Text, UINT(N), nullptr);
  }
};
