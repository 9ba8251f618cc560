#pragma once
// What the axis grid hands its data-hint builder: where the hint goes, how wide it may wrap, its
// look, the area in which it stays and its text. The data grid's hint parameters derive from it.

#include "framework/Graphics.h"

class TEditButtonKv;

class TDBAxisGridDataHintParamsKv : public TObject {
  DECLARE_CLASS(TDBAxisGridDataHintParamsKv, TObject)
 public:
  TDBAxisGridDataHintParamsKv() = default;

  TPoint HintPos;
  Integer HintMaxWidth = 0;
  TColor HintColor = clInfoBk;
  TFont* HintFont = nullptr;  // the grid's hint font
  TRect CursorRect;
  Integer ReshowTimeout = 0;
  Integer HideTimeout = 0;
  String HintStr;
  TEditButtonKv* EditButtonControl = nullptr;  // the bar's button, which outlives the hint
};
