/*
 * Column captions are turned into a tree in which neighbouring titles that share a first word hang
 * under a common caption. CreateFieldTree adds one leaf per column under the root and records it
 * in the grid's leaf array, then works from that array: it finds a run of leaves, cuts the shared
 * word from each and has Union put a caption node above them. Captions are split anew from each
 * node's current text on every pass, so the shrinking text is what carries the progress. Heights
 * and widths are settled along the way, which means the leaves need their final widths before the
 * first Union.
 */
#include "kvlib/dbgrid/dbgridkv/MultiTitle.h"

#include "kvlib/dbgrid/dbgridkv/Columns.h"
#include "kvlib/dbgrid/dbgridkv/FilterRow.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/Params.h"
#include "kvlib/dbgrid/dbgridkv/RowPanel.h"

// ---- Caption words ------------------------------------------------------------------------------

std::vector<String> MultiTitleWordsKv(const String& Text) {
  std::vector<String> Words;
  size_t I = 0;
  while (I < Text.size()) {
    while (I < Text.size() && Text[I] == MultiTitleSeparatorKv) ++I;
    size_t Start = I;
    while (I < Text.size() && Text[I] != MultiTitleSeparatorKv) ++I;
    // Doubled or trailing separators yield no empty word: "A||B|" gives "A" and "B", and a caption
    // of separators alone gives an empty list.
    if (I > Start) Words.push_back(Text.substr(Start, I - Start));
  }
  return Words;
}

// "A|B|C" becomes "B|C", and a one-word caption becomes empty, since substr accepts a start equal
// to the size.
String MultiTitleCutFirstWordKv(const String& Text) {
  size_t I = 0;
  while (I < Text.size() && Text[I] == MultiTitleSeparatorKv) ++I;
  while (I < Text.size() && Text[I] != MultiTitleSeparatorKv) ++I;
  while (I < Text.size() && Text[I] == MultiTitleSeparatorKv) ++I;
  return Text.substr(I);
}

// ---- The node -------------------------------------------------------------------------------------

void TDBGridMultiTitleNodeKv::CreateText(const String& AText, Integer AWidth, Integer AHeight) {
  SetTitleText(AText);
  FWidth = AWidth;
  FHeight = AHeight;
}

// The text is held both here and in the base node. The merge passes read FText, so change a
// caption through this method to keep the two equal.
void TDBGridMultiTitleNodeKv::SetTitleText(const String& Value) {
  FText = Value;
  SetText(Value);
}

TDBGridMultiTitleNodeKv* TDBGridMultiTitleNodeKv::GetNextSibling() const {
  TDBGridMultiTitleNodeKv* Parent = GetParent();
  if (!Parent) return nullptr;
  Integer Next = GetIndex() + 1;
  // A loop over siblings must stop when it meets its starting node again, because this never
  // returns null below a parent; an only child gets itself.
  return Next < Parent->GetCount() ? Parent->GetItem(Next) : Parent->GetFirstChild();
}

// ---- The tree -------------------------------------------------------------------------------------

TDBGridMultiTitleTreeListKv::TDBGridMultiTitleTreeListKv(TTreeNodeClassKv ItemClass) : TTreeListKv(ItemClass) {
  if (auto* Root = dynamic_cast<TDBGridMultiTitleNodeKv*>(GetRoot())) Root->SetNodeType(gmtnRootKv);
}

TDBGridMultiTitleNodeKv* TDBGridMultiTitleTreeListKv::CreateChild(const String& AText, Integer AHeight,
                                                                  Integer AWidth) {
  // The cast is unchecked, so the tree's item class must derive from TDBGridMultiTitleNodeKv.
  auto* Node = static_cast<TDBGridMultiTitleNodeKv*>(CreateNodeApart(AText, nullptr));
  Node->CreateText(AText, AWidth, AHeight);
  return Node;
}

TDBGridMultiTitleNodeKv* TDBGridMultiTitleTreeListKv::AddChild(TDBGridMultiTitleNodeKv* ANode, const String& AText,
                                                               Integer AHeight, Integer AWidth,
                                                               TNodeAttachModeKv Mode) {
  TDBGridMultiTitleNodeKv* Node = CreateChild(AText, AHeight, AWidth);
  try {
    AddNode(Node, ANode, true, Mode);
  } catch (...) {
    // The new node is still unattached if AddNode throws, so it is freed here before the exception
    // goes on.
    delete Node;
    throw;
  }
  return Node;
}

TDBGridMultiTitleNodeKv* TDBGridMultiTitleTreeListKv::Add(TDBGridMultiTitleNodeKv* AAfter, const String& AText,
                                                          Integer AWidth, Integer AHeight) {
  // Add takes width before height, AddChild height before width; both are Integer, so the compiler
  // will not notice a swap.
  if (!AAfter) return AddChild(nullptr, AText, AHeight, AWidth, naAddChildKv);
  return AddChild(AAfter, AText, AHeight, AWidth, naAddAfterKv);
}

TDBGridMultiTitleNodeKv* TDBGridMultiTitleTreeListKv::Union(TDBGridMultiTitleNodeKv* AFrom,
                                                            TDBGridMultiTitleNodeKv* ATo, const String& AText,
                                                            Integer AHeight) {
  if (!AFrom || !ATo || AFrom->GetOwner() != this || AFrom->GetParent() == nullptr ||
      ATo->GetParent() != AFrom->GetParent() || ATo->GetIndex() < AFrom->GetIndex())
    throw Exception(L"ATo not in level");
  TDBGridMultiTitleNodeKv* Parent = AFrom->GetParent();
  const Integer First = AFrom->GetIndex(), Last = ATo->GetIndex();
  // Placing the caption after ATo keeps the indexes First to Last valid for the loop. With a run
  // at 1 and 2 it starts at 3 and slides to 1 as the two nodes move under it.
  TDBGridMultiTitleNodeKv* Node = AddChild(ATo, AText, AHeight, 0, naAddAfterKv);
  Node->FNodeType = gmtnSuperTitleKv;
  Node->VLineWidth = ATo->VLineWidth;
  Integer Width = 0;
  for (Integer I = First; I <= Last; ++I) {
    // The run's first node is always at First: each move takes the one before it away.
    TDBGridMultiTitleNodeKv* Moved = Parent->GetItem(First);
    MoveTo(Moved, Node, true, naAddChildKv);
    Moved->FHeight -= AHeight;
    Width += Moved->FWidth + Node->VLineWidth;
  }
  // Lines between the children count towards the width, the one after the last child does not:
  // widths 40 and 60 with 1-pixel lines give 41 + 61 - 1 = 101.
  if (Node->VLineWidth > 0) Width -= Node->VLineWidth;
  Node->FWidth = Width;
  return Node;
}

void TDBGridMultiTitleTreeListKv::CreateFieldTree(TCustomDBGridKv* AAxisGrid) {
  Clear();
  std::vector<TLeafCol>& Leaves = AAxisGrid->FLeafFieldArr;
  // The array holds pointers to the tree's nodes, so it is emptied together with the tree.
  Leaves.clear();
  TDBGridColumnsKv* Columns = AAxisGrid->GetColumns();
  TDBGridTitleParamsKv* Params = AAxisGrid->TitleParams();
  const bool ColLines = AAxisGrid->GetOptions().Contains(dgColLines);
  const bool TitleVertLines = Params->GetVertLines();
  const bool FilterButtonAlways = AAxisGrid->GetSTFilter()->GetFilterButtonDrawTime() == fbdtAlwaysKv;
  for (Integer I = 0; I < Columns->GetCount(); ++I) {
    TColumnKv* Column = Columns->GetColumn(I);
    TColumnTitleKv* Title = Column->GetTitle();
    // A hidden column must add nothing to a merged caption. Its width ends at -1 with a title line
    // of 1, or at 0 with none, so the sum Union takes is 0 in every combination of the two line
    // options.
    Integer Width = Column->TAxisBarKv::GetVisible() ? Column->FullWidth() : (ColLines ? -1 : 0);
    TDBGridMultiTitleNodeKv* Leaf = AddChild(nullptr, Title->GetCaption(), AAxisGrid->FTitleRowHeight, 0, naAddChildKv);
    Leaf->FColumn = Column;
    Leaf->FNodeType = gmtnColumnTitleKv;
    Leaf->FWIndent = Title->GetSortMarker() != smNoneKv ? 16 : 0;
    Integer FilterWidth = Title->GetFilterButtonAreaWidth();
    // The filter button takes room from the caption only when it is drawn permanently.
    if (FilterWidth > 0 && FilterButtonAlways) Leaf->FWIndent += FilterWidth;
    // Width plus VLineWidth must equal the column's full width plus its grid line, if any. For a
    // full width of 50 with column lines this is 50 + 1 or 51 + 0; without them it is 49 + 1 or 50
    // + 0.
    if (TitleVertLines) {
      Leaf->VLineWidth = 1;
      if (!ColLines) --Width;
    } else {
      Leaf->VLineWidth = 0;
      if (ColLines) ++Width;
    }
    Leaf->FWidth = Width;
    Leaves.push_back(TLeafCol{Column, Leaf});
  }

  // Merge passes: the first leaf with two words starts a run of following sibling leaves with the
  // same first word; each leaf of the run loses its own first word, the run goes under that word.
  for (;;) {
    // Start equal to the leaf count means no caption has two words left, which ends the loop. Each
    // pass takes a word from at least one such leaf, so it does end. "A|X|P", "A|X|Q", "A|Y" first
    // go under A as "X|P", "X|Q", "Y"; the next pass puts P and Q under X.
    size_t Start = Leaves.size();
    String Word;
    for (size_t I = 0; I < Leaves.size(); ++I) {
      std::vector<String> Words = MultiTitleWordsKv(Leaves[I].FLeaf->FText);
      if (Words.size() >= 2) {
        Start = I;
        Word = Words[0];
        break;
      }
    }
    if (Start == Leaves.size()) break;
    TDBGridMultiTitleNodeKv* First = Leaves[Start].FLeaf;
    size_t End = Start;
    while (End + 1 < Leaves.size()) {
      TDBGridMultiTitleNodeKv* Next = Leaves[End + 1].FLeaf;
      // Equal words are not enough: after "A|B|1" has moved under A, its "B|1" must not join a
      // top-level "B|2", and Union would raise for such a pair.
      if (Next->GetParent() != First->GetParent() || Next->GetIndex() != Leaves[End].FLeaf->GetIndex() + 1) break;
      std::vector<String> Words = MultiTitleWordsKv(Next->FText);
      // A one-word leaf cannot start a run but can join one: "A" after "A|X" goes under A with an
      // empty caption. The empty test protects Words[0] for blank captions.
      if (Words.empty() || Words[0] != Word) break;
      ++End;
    }
    for (size_t I = Start; I <= End; ++I)
      Leaves[I].FLeaf->SetTitleText(MultiTitleCutFirstWordKv(Leaves[I].FLeaf->FText));
    // A run of one leaf gets its own caption too. Every level takes one band from the leaf, so a
    // title row of 60 leaves 20 for a leaf under two captions.
    Union(First, Leaves[End].FLeaf, Word, MultiTitleBandHeightKv);
  }
}

// A row panel lays out its own titles.
bool TCustomDBGridKv::IsUseMultiTitle() { return GetUseMultiTitle() && !FGridRowPanel->GetActive(); }
