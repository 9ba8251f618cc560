// The multi-level title tree: captions split at "|" merged over neighbouring columns, the leaves'
// widths and heights, and Union's refusal of a run that is not one level.

#include <gtest/gtest.h>

#include "kvlib/dbgrid/DBGridKv.h"
#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"

namespace {

using namespace dbgridtest;

// The tree as text: "Text[child,child]" for a merged caption, "Text" for a leaf.
String Shape(TDBGridMultiTitleNodeKv* Node) {
  String S;
  for (Integer I = 0; I < Node->GetCount(); ++I) {
    TDBGridMultiTitleNodeKv* Child = Node->GetItem(I);
    if (I > 0) S += L",";
    S += Child->GetTitleText();
    if (Child->GetCount() > 0) S += L"[" + Shape(Child) + L"]";
  }
  return S;
}

class TTitleTreeGrid : public TTestDBGridKv {
  DECLARE_CLASS(TTitleTreeGrid, TTestDBGridKv)
 public:
  using TTestDBGridKv::TTestDBGridKv;
  Integer& TitleRowHeight() { return FTitleRowHeight; }
  std::vector<TLeafCol>& Leaves() { return FLeafFieldArr; }
};

// A grid over the test dataset whose columns (ID, NAME, PRICE, CREATED in turn, 50 pixels wide)
// take the given captions; the title row is 60 pixels high when the tree is made.
struct TTitleTreeFixture {
  TDBGridKvUnit Unit;
  ctltest::TFormHolder Form{600, 400};
  TArrayDataSet* DS = new TArrayDataSet(Form.Form);
  TDataSource* Source = new TDataSource(Form.Form);
  TTitleTreeGrid* Grid = new TTitleTreeGrid(Form.Form);

  TTitleTreeFixture() {
    AddTestFields(DS);
    DS->Open();
    AddTestRecords(DS);
    Source->SetDataSet(DS);
    Grid->SetBounds(0, 0, 500, 300);
    Grid->SetParent(Form.Form);
    Grid->HandleNeeded();
    Grid->SetDataSource(Source);
  }
  TDBGridColumnsKv* Columns() const { return Grid->GetColumns(); }
  TColumnKv* Column(Integer I) const { return Columns()->GetColumn(I); }
  void Build(const std::vector<const wchar_t*>& Captions) {
    static const wchar_t* Fields[] = {L"ID", L"NAME", L"PRICE", L"CREATED"};
    Columns()->BeginUpdate();
    Columns()->Clear();
    for (size_t I = 0; I < Captions.size(); ++I) {
      TColumnKv* C = Columns()->Add();
      C->SetFieldName(Fields[I]);
      C->SetWidth(50);
      C->GetTitle()->SetCaption(Captions[I]);
    }
    Columns()->EndUpdate();
  }
  TDBGridMultiTitleNodeKv* Root() { return Grid->GetHeadTree()->GetTitleRoot(); }
  String Make() {
    Grid->TitleRowHeight() = 60;
    Grid->GetHeadTree()->CreateFieldTree(Grid);
    return Shape(Root());
  }
};

TEST(DBGridKvMultiTitle, CaptionsMergeIntoTheirTrees) {
  struct TCase {
    std::vector<const wchar_t*> Captions;
    const wchar_t* Tree;
  } Cases[] = {
      {{L"Sales|Q1", L"Sales|Q2", L"Cost"}, L"Sales[Q1,Q2],Cost"},
      {{L"A|B|X", L"A|B|Y", L"A|C"}, L"A[B[X,Y],C]"},
      // Case-sensitive: no merge.
      {{L"A|B", L"a|C"}, L"A[B],a[C]"},
      {{L"A||B"}, L"A[B]"},
      {{L"A|B", L"A"}, L"A[B,]"},
      // Each leaf loses its own first word and separators, whatever their count.
      {{L"A||B", L"A|C"}, L"A[B,C]"},
      {{L"|A|B", L"A|||C|D"}, L"A[B,C[D]]"},
      // Only neighbours merge.
      {{L"A|X", L"B", L"A|Y"}, L"A[X],B,A[Y]"},
      {{L"Plain", L"Ünite|Şube", L"Ünite|İl"}, L"Plain,Ünite[Şube,İl]"},
  };
  for (const TCase& C : Cases) {
    TTitleTreeFixture F;
    F.Build(C.Captions);
    EXPECT_EQ(F.Make(), C.Tree) << C.Captions[0];
    // Every column has its leaf, in column order, and the leaf knows its column.
    ASSERT_EQ(F.Grid->Leaves().size(), C.Captions.size());
    for (size_t I = 0; I < C.Captions.size(); ++I) {
      TLeafCol& L = F.Grid->Leaves()[I];
      EXPECT_EQ(L.FColumn, F.Column(Integer(I)));
      EXPECT_EQ(L.FLeaf->GetColumn(), F.Column(Integer(I)));
      EXPECT_EQ(L.FLeaf->GetNodeType(), gmtnColumnTitleKv);
    }
  }
}

TEST(DBGridKvMultiTitle, LevelsHeightsAndWidths) {
  TTitleTreeFixture F;
  F.Build({L"A|B|X", L"A|B|Y", L"A|C", L"D"});
  ASSERT_EQ(F.Make(), L"A[B[X,Y],C],D");
  TDBGridMultiTitleNodeKv* A = F.Root()->GetItem(0);
  TDBGridMultiTitleNodeKv* B = A->GetItem(0);
  TDBGridMultiTitleNodeKv* X = B->GetItem(0);
  TDBGridMultiTitleNodeKv* C = A->GetItem(1);
  TDBGridMultiTitleNodeKv* D = F.Root()->GetItem(1);
  TDBGridMultiTitleTreeListKv* Tree = F.Grid->GetHeadTree();
  EXPECT_EQ(Tree->GetDepth(A), 1);
  EXPECT_EQ(Tree->GetDepth(X), 3);
  EXPECT_EQ(A->GetNodeType(), gmtnSuperTitleKv);
  EXPECT_EQ(F.Root()->GetNodeType(), gmtnRootKv);
  // A merged band is 20 high; a leaf keeps what the bands above it leave of the title row.
  EXPECT_EQ(A->GetHeight(), 20);
  EXPECT_EQ(B->GetHeight(), 20);
  EXPECT_EQ(X->GetHeight(), 20);
  EXPECT_EQ(C->GetHeight(), 40);
  EXPECT_EQ(D->GetHeight(), 60);
  // Default lines (dgColLines, title vertical lines): a leaf is its column's width, a merged
  // caption its children's widths and the lines between them.
  EXPECT_EQ(X->GetWidth(), 50);
  EXPECT_EQ(X->VLineWidth, 1);
  EXPECT_EQ(B->GetWidth(), 101);
  EXPECT_EQ(A->GetWidth(), 152);
  // GetNextSibling goes round to the first child after the last.
  EXPECT_EQ(C->GetNextSibling(), B);
  EXPECT_EQ(B->GetNextSibling(), C);
}

TEST(DBGridKvMultiTitle, WidthsFollowTheLineSettings) {
  struct TCase {
    bool ColLines, TitleVertLines;
    Integer Leaf, Merged;
  } Cases[] = {{true, true, 50, 101}, {false, true, 49, 99}, {true, false, 51, 102}, {false, false, 50, 100}};
  for (const TCase& C : Cases) {
    TTitleTreeFixture F;
    TDBGridOptions O = F.Grid->GetOptions();
    if (C.ColLines) O << dgColLines; else O >> dgColLines;
    F.Grid->SetOptions(O);
    F.Grid->TitleParams()->SetVertLines(C.TitleVertLines);
    F.Build({L"A|X", L"A|Y"});
    ASSERT_EQ(F.Make(), L"A[X,Y]");
    EXPECT_EQ(F.Root()->GetItem(0)->GetItem(0)->GetWidth(), C.Leaf) << C.ColLines << C.TitleVertLines;
    EXPECT_EQ(F.Root()->GetItem(0)->GetWidth(), C.Merged) << C.ColLines << C.TitleVertLines;
  }
}

TEST(DBGridKvMultiTitle, AHiddenColumnStaysInItsRun) {
  TTitleTreeFixture F;
  F.Build({L"A|X", L"A|Y", L"A|Z"});
  F.Column(1)->SetVisible(false);
  ASSERT_EQ(F.Make(), L"A[X,Y,Z]");
  TDBGridMultiTitleNodeKv* A = F.Root()->GetItem(0);
  // The hidden leaf and its line add nothing: the caption spans the two shown columns.
  EXPECT_EQ(A->GetItem(1)->GetWidth(), -1);
  EXPECT_EQ(A->GetWidth(), 101);
}

TEST(DBGridKvMultiTitle, SortMarkerAndFilterButtonKeepRoomAtTheRight) {
  TTitleTreeFixture F;
  F.Build({L"A|X", L"A|Y"});
  F.Column(0)->GetTitle()->SetSortMarker(smUpKv);
  F.Grid->GetSTFilter()->SetLocation(stflInTitleFilterKv);
  F.Grid->GetSTFilter()->SetVisible(true);
  F.Make();
  TDBGridMultiTitleNodeKv* A = F.Root()->GetItem(0);
  Integer Button = F.Column(1)->GetTitle()->GetFilterButtonAreaWidth();
  ASSERT_GT(Button, 0);
  EXPECT_EQ(A->GetItem(0)->FWIndent, 16 + Button);
  EXPECT_EQ(A->GetItem(1)->FWIndent, Button);
  // Drawn only while hot: no room kept.
  F.Grid->GetSTFilter()->SetFilterButtonDrawTime(fbdtWhenCellHotKv);
  F.Make();
  EXPECT_EQ(F.Root()->GetItem(0)->GetItem(0)->FWIndent, 16);
}

TEST(DBGridKvMultiTitle, UnionOfARunThatIsNotOneLevelRaisesAndChangesNothing) {
  TTitleTreeFixture F;
  F.Build({L"A|X", L"A|Y", L"B", L"C"});
  ASSERT_EQ(F.Make(), L"A[X,Y],B,C");
  TDBGridMultiTitleTreeListKv* Tree = F.Grid->GetHeadTree();
  TDBGridMultiTitleNodeKv* A = F.Root()->GetItem(0);
  TDBGridMultiTitleNodeKv* B = F.Root()->GetItem(1);
  TDBGridMultiTitleNodeKv* C = F.Root()->GetItem(2);
  // An end before the start, and an end of another level.
  for (auto [From, To] : {std::pair{C, B}, std::pair{B, A->GetItem(1)}}) {
    try {
      Tree->Union(From, To, L"U", 20);
      ADD_FAILURE() << "no error";
    } catch (const Exception& E) {
      EXPECT_EQ(E.Message(), L"ATo not in level");
    }
    EXPECT_EQ(Shape(F.Root()), L"A[X,Y],B,C");
  }
  // A following sibling is merged in place.
  TDBGridMultiTitleNodeKv* U = Tree->Union(B, C, L"U", 20);
  EXPECT_EQ(Shape(F.Root()), L"A[X,Y],U[B,C]");
  EXPECT_EQ(U->GetHeight(), 20);
  EXPECT_EQ(B->GetHeight(), 40);
  EXPECT_EQ(U->GetWidth(), B->GetWidth() + C->GetWidth() + 1);
}

TEST(DBGridKvMultiTitle, TreeOperationsPlaceNodes) {
  TDBGridKvUnit Unit;
  TDBGridMultiTitleTreeListKv Tree(TTreeNodeClassKv(TDBGridMultiTitleNodeKv::StaticClass()));
  TDBGridMultiTitleNodeKv* First = Tree.Add(nullptr, L"1", 30, 18);
  TDBGridMultiTitleNodeKv* Third = Tree.Add(First, L"3", 30, 18);
  Tree.Add(First, L"2", 30, 18);
  TDBGridMultiTitleNodeKv* Child = Tree.AddChild(Third, L"3a", 10, 40, naAddChildKv);
  EXPECT_EQ(Shape(Tree.GetTitleRoot()), L"1,2,3[3a]");
  EXPECT_EQ(Child->GetHeight(), 10);
  EXPECT_EQ(Child->GetWidth(), 40);
  EXPECT_EQ(Tree.GetDepth(Child), 2);
  TDBGridMultiTitleNodeKv* Apart = Tree.CreateChild(L"x", 5, 6);
  EXPECT_EQ(Apart->GetParent(), nullptr);
  Tree.AddNode(Apart, First, true, naAddChildKv);
  EXPECT_EQ(Shape(Tree.GetTitleRoot()), L"1[x],2,3[3a]");
}

}  // namespace
