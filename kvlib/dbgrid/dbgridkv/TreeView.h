#pragma once
// The tree view of an in-memory table in the data grid's first visible column (TreeView.cpp):
// one element per level with the dotted lines and the expand buttons, the click on a button, and
// centring the current row. The elements of a row are decided here apart from the painting, which
// only draws what DBGridKvTreeRowElements answers.

#include <vector>

#include "framework/System.h"

// An element that is only filled with the background.
constexpr Integer TreeElementFillKv = -1;

// What decides a row's tree elements: the node's level (1 at the top), for each ancestor level
// i (1 .. Level - 1) whether that ancestor has a next visible sibling (index i - 1), and the
// node's own facts.
struct TDBGridKvTreeRowFacts {
  Integer Level = 0;
  std::vector<bool> AncestorHasNextSibling;
  bool HasNextSibling = false;
  bool HasPriorSibling = false;
  bool HasVisibleChildren = false;
  bool Expanded = false;
};

class IMemTableKv;
class TColumnKv;
class TCustomDBGridKv;

// Whether the grid shows its records as the tree of an active in-memory table.
bool DBGridKvShowsTree(TCustomDBGridKv* Grid);
// The grid's first visible column (where the tree is drawn), or nil.
TColumnKv* DBGridKvFirstVisibleColumn(TCustomDBGridKv* Grid);

// The facts of the row the table reads now (its current or instant-read row).
TDBGridKvTreeRowFacts DBGridKvReadTreeRowFacts(IMemTableKv* Table);
// The node's own element code (0-14, or TreeElementFillKv with the tree lines hidden).
Integer DBGridKvTreeNodeElement(const TDBGridKvTreeRowFacts& F, bool ShowTreeLines);
// The elements of a row from left to right, one per level, the node's own last. In continuation
// mode (below the row's first line) only lines that go on downwards are drawn, as element 13.
std::vector<Integer> DBGridKvTreeRowElements(const TDBGridKvTreeRowFacts& F, bool ShowTreeLines,
                                             bool Continuation = false);
// Whether the element has a line leaving the cell downwards.
bool DBGridKvTreeElementGoesDown(Integer Element);
