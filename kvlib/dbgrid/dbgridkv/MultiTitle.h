#pragma once
// The multi-level title tree: captions split at "|" into merged captions over leaf titles, one
// leaf per column. The grid rebuilds it from its columns (CreateFieldTree) when the title row is
// laid out; the title painting draws each merged caption once per paint from it.

#include <vector>

#include "kvlib/dbgrid/dbgridkv/GridOptions.h"
#include "kvlib/foundation/MemTreeKv.h"

class TColumnKv;
class TCustomDBGridKv;

class TDBGridMultiTitleNodeKv : public TBaseTreeNodeKv {
  DECLARE_CLASS(TDBGridMultiTitleNodeKv, TBaseTreeNodeKv)
 public:
  TDBGridMultiTitleNodeKv() = default;

  // Sets the caption, the width and the height in one go (the node's own band).
  void CreateText(const String& AText, Integer AWidth, Integer AHeight);

  TColumnKv* GetColumn() const { return FColumn; }
  TDBGridMultiTitleNodeTypeKv GetNodeType() const { return FNodeType; }
  void SetNodeType(TDBGridMultiTitleNodeTypeKv Value) { FNodeType = Value; }
  Integer GetHeight() const { return FHeight; }
  void SetHeight(Integer Value) { FHeight = Value; }
  Integer GetWidth() const { return FWidth; }
  void SetWidth(Integer Value) { FWidth = Value; }
  const String& GetTitleText() const { return FText; }
  void SetTitleText(const String& Value);

  TDBGridMultiTitleNodeKv* GetParent() const { return static_cast<TDBGridMultiTitleNodeKv*>(TBaseTreeNodeKv::GetParent()); }
  TDBGridMultiTitleNodeKv* GetItem(Integer Index) const {
    return static_cast<TDBGridMultiTitleNodeKv*>(TBaseTreeNodeKv::GetItem(Index));
  }
  TDBGridMultiTitleNodeKv* GetFirstChild() const { return GetCount() > 0 ? GetItem(0) : nullptr; }
  // The next sibling; after the last one the parent's first child again (nil without a parent).
  TDBGridMultiTitleNodeKv* GetNextSibling() const;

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

  // A new node placed after AAfter (the root's last child when AAfter is nil).
  TDBGridMultiTitleNodeKv* Add(TDBGridMultiTitleNodeKv* AAfter, const String& AText, Integer AWidth, Integer AHeight);
  // A new node attached to ANode (the root when nil) by Mode.
  TDBGridMultiTitleNodeKv* AddChild(TDBGridMultiTitleNodeKv* ANode, const String& AText, Integer AHeight,
                                    Integer AWidth, TNodeAttachModeKv Mode);
  // A new node attached nowhere; AddNode or MoveTo places it.
  TDBGridMultiTitleNodeKv* CreateChild(const String& AText, Integer AHeight, Integer AWidth);
  // The node's level: 1 for a child of the root.
  Integer GetDepth(TDBGridMultiTitleNodeKv* ANode) const { return ANode ? ANode->GetLevel() : 0; }
  // Puts the siblings AFrom..ATo under a new caption AText of height AHeight, placed where they
  // were. ATo must be AFrom or a later sibling: otherwise "ATo not in level" is raised and the tree
  // stays as it was. The moved nodes lose AHeight of their own height.
  TDBGridMultiTitleNodeKv* Union(TDBGridMultiTitleNodeKv* AFrom, TDBGridMultiTitleNodeKv* ATo, const String& AText,
                                 Integer AHeight);
  // Rebuilds the tree from the grid's columns: one leaf per column in collection order (hidden
  // ones too), then neighbouring leaves of one level that begin with the same word are merged
  // under that word, level by level. The leaves are stored in the grid's leaf array.
  void CreateFieldTree(TCustomDBGridKv* AAxisGrid);
};

// The caption separator and the height a merged caption band is created with.
constexpr Char MultiTitleSeparatorKv = L'|';
constexpr Integer MultiTitleBandHeightKv = 20;

// The words of a caption: maximal runs of characters other than the separator.
std::vector<String> MultiTitleWordsKv(const String& Text);
// Text without its leading separators, its first word and the separators after that word.
String MultiTitleCutFirstWordKv(const String& Text);
