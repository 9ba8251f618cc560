#pragma once
// The multi-level title tree: captions split at "|" into merged captions over leaf titles, one
// leaf per column.

#include "kvlib/dbgrid/dbgridkv/GridTypes.h"
#include "kvlib/foundation/MemTreeKv.h"

class TDBGridMultiTitleNodeKv : public TBaseTreeNodeKv {
  DECLARE_CLASS(TDBGridMultiTitleNodeKv, TBaseTreeNodeKv)
 public:
  TDBGridMultiTitleNodeKv() = default;

  TColumnKv* GetColumn() const { return FColumn; }
  TDBGridMultiTitleNodeTypeKv GetNodeType() const { return FNodeType; }
  void SetNodeType(TDBGridMultiTitleNodeTypeKv Value) { FNodeType = Value; }
  Integer GetHeight() const { return FHeight; }
  Integer GetWidth() const { return FWidth; }
  const String& GetTitleText() const { return FText; }

  // ---- Fields, in the order of the node's data model ----------------------------------------------
  TObject* FSuperTitle = nullptr;  // kept for streams; the grid does not use it
  TColumnKv* FColumn = nullptr;
  TDBGridMultiTitleNodeTypeKv FNodeType = gmtnColumnTitleKv;
  bool FDrawn = false;
  Integer FHeight = 0;
  Integer FHeightPrn = 0;
  String FText;
  Integer FWidth = 0;
  Integer FWidthPrn = 0;
  Integer FWIndent = 0;
  Integer VLineWidth = 0;
};

class TDBGridMultiTitleTreeListKv : public TTreeListKv {
  DECLARE_CLASS(TDBGridMultiTitleTreeListKv, TTreeListKv)
 public:
  // The root has the node type gmtnRootKv.
  explicit TDBGridMultiTitleTreeListKv(TTreeNodeClassKv ItemClass);
  TDBGridMultiTitleNodeKv* GetTitleRoot() const { return static_cast<TDBGridMultiTitleNodeKv*>(GetRoot()); }
};
