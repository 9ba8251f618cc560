// The grid's popup menus at the decision level, with a popup menu that records its Popup instead
// of showing: the menu each place offers, the keyboard's request, AutoPopup off, the shared menu
// built on popup (copies, ownership, the conversion fallback) and the group footer value menu.

#include <gtest/gtest.h>

#include <memory>

#include "framework/Menus.h"
#include "kvlib/dbgrid/DBGridKvGrouping.h"
#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"

using namespace dbgridtest;

namespace {

class TRecordingPopupMenu : public TPopupMenu {
 public:
  explicit TRecordingPopupMenu(TComponent* AOwner) : TPopupMenu(AOwner) {}
  std::vector<TPoint> Popups;
  void Popup(Integer X, Integer Y) override { Popups.push_back(TPoint(X, Y)); }
};

// A menu of the given captions owned by Owner.
TRecordingPopupMenu* MenuOf(TComponent* Owner, std::initializer_list<const wchar_t*> MenuCaptions) {
  auto* Menu = new TRecordingPopupMenu(Owner);
  for (const wchar_t* Caption : MenuCaptions) {
    auto* Item = new TMenuItem(Menu);
    Item->SetCaption(Caption);
    Menu->GetItems()->Add(Item);
  }
  return Menu;
}

std::vector<String> MenuCaptions(TPopupMenu* Menu) {
  std::vector<String> R;
  for (Integer I = 0; I < Menu->GetItems()->GetCount(); ++I) R.push_back(Menu->GetItems()->GetItems(I)->GetCaption());
  return R;
}

TPopupMenu* Choose(TCustomDBGridKv* Grid, TColumnKv* Column, TVertCellAreaTypeKv Vert) {
  TCellAreaTypeKv Area;
  Area.HorzType = Column ? hctDataKv : hctIndicatorKv;
  Area.VertType = Vert;
  const TGridCoord Cell = Column ? TGridCoord{1, 1} : TGridCoord{-1, -1};
  return Grid->InternalGetCellPopupMenu(TPoint(5, 5), Cell, TPoint(1, 1), Area, Cell, false, Column, nullptr);
}

}  // namespace

TEST(DBGridKvMenus, TheMenuOfEachPlace) {
  TDBGridKvFixture F;
  auto* GridMenu = MenuOf(F.Form.Form, {L"grid"});
  auto* TitlesMenu = MenuOf(F.Form.Form, {L"titles"});
  auto* ColumnMenu = MenuOf(F.Form.Form, {L"column"});
  TColumnKv* Column = F.Column(1);
  EXPECT_EQ(Choose(F.Grid, nullptr, vctTitleKv), nullptr);
  F.Grid->GetPopupMenuParams()->SetUseIndicatorMenu(true);
  EXPECT_EQ(Choose(F.Grid, nullptr, vctTitleKv), DBGridKvIndicatorTitlePopupMenu()) << "outside every cell";
  F.Grid->SetPopupMenu(GridMenu);
  EXPECT_EQ(Choose(F.Grid, nullptr, vctTitleKv), GridMenu) << "outside every cell";
  EXPECT_EQ(Choose(F.Grid, Column, vctDataKv), GridMenu);
  Column->SetPopupMenu(ColumnMenu);
  F.Grid->TitleParams()->SetPopupMenu(TitlesMenu);
  EXPECT_EQ(Choose(F.Grid, Column, vctTitleKv), TitlesMenu) << "the title parameters' before the column's";
  EXPECT_EQ(Choose(F.Grid, Column, vctDataKv), ColumnMenu);
  auto* TitleMenu = MenuOf(F.Form.Form, {L"title"});
  Column->GetTitle()->SetPopupMenu(TitleMenu);
  EXPECT_EQ(Choose(F.Grid, Column, vctTitleKv), TitleMenu);
}

TEST(DBGridKvMenus, ContextRequests) {
  struct {
    const char* What;
    bool Keyboard, AutoPopup;
    bool Handled;
  } Cases[] = {
      {"the menu key", true, true, true},
      {"a click", false, true, true},
      {"AutoPopup off", false, false, false},
  };
  for (const auto& C : Cases) {
    TDBGridKvFixture F;
    auto* Menu = MenuOf(F.Form.Form, {L"grid"});
    Menu->SetAutoPopup(C.AutoPopup);
    F.Grid->SetPopupMenu(Menu);
    const TRect Cell = F.Grid->CellRect(F.Grid->GetCol(), F.Grid->GetRow());
    const TPoint Centre((Cell.Left + Cell.Right) / 2, (Cell.Top + Cell.Bottom) / 2);
    bool Handled = false;
    F.Grid->DoContextPopup(C.Keyboard ? TPoint(-1, -1) : TPoint(Cell.Left + 3, Cell.Top + 2), Handled);
    EXPECT_EQ(Handled, C.Handled) << C.What;
    ASSERT_EQ(Menu->Popups.size(), C.Handled ? 1u : 0u) << C.What;
    if (C.Keyboard) {
      EXPECT_EQ(Menu->Popups[0], F.Grid->ClientToScreen(Centre)) << C.What;
    }
    if (C.Handled) {
      EXPECT_EQ(Menu->GetPopupComponent(), F.Grid) << C.What;
    }
  }
}

TEST(DBGridKvMenus, SharedMenuHoldsOnlyTheLastGridsCopies) {
  TDBGridKvFixture F;
  auto* Second = new TTestDBGridKv(F.Form.Form);
  Second->SetParent(F.Form.Form);
  Second->SetDataSource(F.Source);
  auto* Menu1 = MenuOf(F.Form.Form, {L"one", L"two"});
  auto* Menu2 = MenuOf(F.Form.Form, {L"three"});
  F.Grid->SetPopupMenu(Menu1);
  Second->SetPopupMenu(Menu2);
  F.Grid->GetPopupMenuParams()->SetBuildMenuOnPopup(true);
  Second->GetPopupMenuParams()->SetBuildMenuOnPopup(true);
  TPopupMenu* Shared = Choose(F.Grid, nullptr, vctTitleKv);
  EXPECT_EQ(Shared, DBGridKvGlobalPopupMenu());
  EXPECT_EQ(Shared->GetName(), L"DBGridKvGlobalPopupMenu");
  EXPECT_EQ(Shared->GetOwner(), Screen);
  EXPECT_EQ(MenuCaptions(Shared), (std::vector<String>{L"one", L"two", L"-"}));
  // An item another component owns leaves the menu without being freed.
  auto* Foreign = new TMenuItem(F.Form.Form);
  TComponentRef<TMenuItem> ForeignRef(Foreign);
  Shared->GetItems()->Add(Foreign);
  EXPECT_EQ(Choose(Second, nullptr, vctTitleKv), Shared);
  EXPECT_EQ(MenuCaptions(Shared), (std::vector<String>{L"three", L"-"}));
  EXPECT_TRUE(ForeignRef) << "not freed";
  EXPECT_EQ(Foreign->GetParent(), nullptr);
  EXPECT_EQ(MenuCaptions(Menu1), (std::vector<String>{L"one", L"two"}));
  EXPECT_EQ(MenuCaptions(Menu2), (std::vector<String>{L"three"}));
  EXPECT_EQ(Shared->GetItems()->GetItems(0)->GetOwner(), Shared);
}

TEST(DBGridKvMenus, ItemsThatCannotAssignAreCopiedByProperty) {
  TDBGridKvFixture F;
  auto* Source = new TRecordingPopupMenu(F.Form.Form);
  auto* Item = new TMenuItemKv(Source);
  Item->SetCaption(L"Kopyala");
  Item->SetShortCut(ShortCut('C', TShiftState{ssCtrl}));
  Integer Clicks = 0;
  Item->SetOnClick([&](TObject*) { ++Clicks; });
  auto* Sub = new TMenuItem(Source);
  Sub->SetCaption(L"Alt");
  Item->Add(Sub);
  Source->GetItems()->Add(Item);
  TPopupMenu Dest(nullptr);
  CopyMenuItemsKv(Source->GetItems(), Dest.GetItems(), &Dest);
  ASSERT_EQ(Dest.GetItems()->GetCount(), 1);
  TMenuItem* Copy = Dest.GetItems()->GetItems(0);
  EXPECT_EQ(Copy->ClassType(), TMenuItemKv::StaticClass());
  EXPECT_EQ(Copy->GetCaption(), L"Kopyala");
  EXPECT_EQ(Copy->GetShortCut(), Item->GetShortCut());
  ASSERT_EQ(Copy->GetCount(), 1);
  EXPECT_EQ(Copy->GetItems(0)->GetCaption(), L"Alt");
  Copy->Click();
  EXPECT_EQ(Clicks, 1);
}

TEST(DBGridKvMenus, GroupFooterValueMenu) {
  struct {
    const char* What;
    Integer Column;
    std::vector<String> Expected;
  } Cases[] = {
      {"text", 0, {L"Max", L"Min", L"Count", L"(Empty)"}},
      {"float", 1, {L"Sum", L"Max", L"Min", L"Count", L"Average", L"(Empty)"}},
      {"no field", 2, {L"(Empty)"}},
  };
  for (const auto& C : Cases) {
    TDBGridKvFixture F;
    F.Customize({L"NAME", L"PRICE", L""});
    TGridDataGroupFooterColumnItemsKv Items(nullptr, TGridDataGroupFooterColumnItemKv::StaticClass());
    for (Integer I = 0; I < 3; ++I) Items.Add();
    auto* Item = Items.GetItem(C.Column);
    TPopupMenu* Menu = nullptr;
    F.Grid->BuildGroupFooterPopupMenu(Item, Menu);
    ASSERT_TRUE(Menu) << C.What;
    EXPECT_EQ(MenuCaptions(Menu), C.Expected) << C.What;
    for (Integer I = 0; I < Menu->GetItems()->GetCount(); ++I) {
      TMenuItem* Value = Menu->GetItems()->GetItems(I);
      if (Value->GetCaption() != L"Count") continue;
      Value->Click();
      EXPECT_EQ(Item->GetValueType(), gfvCountKv) << C.What;
    }
  }
}
