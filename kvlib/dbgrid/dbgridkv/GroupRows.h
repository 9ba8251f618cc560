#pragma once
// The parameters handed to the group row and group footer painting events; the grid owns one of
// each and refills it for every row and cell.

#include "framework/Graphics.h"
#include "framework/Variants.h"
#include "kvlib/dbgrid/dbgridkv/GridTypes.h"

class TCustomImageList;

class TGroupRowParamsKv : public TPersistent {
  DECLARE_CLASS(TGroupRowParamsKv, TPersistent)
 public:
  TGroupRowParamsKv() = default;
  TColor Color = clWindow;
  TFont* Font = nullptr;  // the canvas's, borrowed
  String GroupRowText;
  Integer ImageIndex = -1;
  TCustomImageList* ImageList = nullptr;  // not owned
  TGridDrawState State;
  bool Highlight = false;
};

class TGroupFooterParamsKv : public TPersistent {
  DECLARE_CLASS(TGroupFooterParamsKv, TPersistent)
 public:
  TGroupFooterParamsKv() = default;
  TColor Color = clWindow;
  TFont* Font = nullptr;  // the canvas's, borrowed
  TGridDrawState State;
  String Text;
  Variant Value;
};
