/*
 * Answers a context request on a grid cell with a popup menu. DoContextPopup turns the mouse or
 * keyboard position into a cell, its area, column and group node, and GetCellPopupMenu picks the
 * menu through the center when there is one, otherwise through the grid's Internal method. With
 * BuildMenuOnPopup the picked menu is copied into the shared one, which is emptied first, and
 * BuildCellPopupMenu adds the grid's items after it; without it the first menu found is shown as
 * it is. Group footer items carry their footer column item and value type, which the click handler
 * reads back.
 */
#include "kvlib/dbgrid/dbgridkv/Menus.h"

#include <memory>

#include "framework/Forms.h"
#include "framework/Menus.h"
#include "kvlib/dbgrid/DBGridKvGrouping.h"
#include "kvlib/dbgrid/dbgridkv/Center.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/GroupingLevels.h"
#include "kvlib/dbgrid/dbgridkv/InstantRead.h"
#include "kvlib/dbgrid/dbgridkv/Params.h"
#include "kvlib/dbgrid/dbgridkv/UnitStart.h"
#include "kvlib/foundation/KvLibLangConsts.h"

TPopupMenu* DBGridKvGlobalPopupMenu() {
  TComponentRef<TComponent>& Ref = DBGridKvSharedMenus().CellMenu;
  if (!Ref) {
    auto* Menu = new TPopupMenuKv(Screen);
    Menu->SetName(L"DBGridKvGlobalPopupMenu");
    // Manual hot keys keep the framework from writing accelerator marks into the captions of the
    // collected items.
    Menu->SetAutoHotkeys(maManual);
    Ref = Menu;
  }
  return static_cast<TPopupMenu*>(Ref.Get());
}

void CopyMenuItemPropertiesKv(TMenuItem* Source, TMenuItem* Dest) {
  Dest->SetAutoHotkeys(Source->GetAutoHotkeys());
  Dest->SetAutoLineReduction(Source->GetAutoLineReduction());
  Dest->SetBreak(Source->GetBreak());
  Dest->SetOnDrawItem(Source->GetOnDrawItem());
  Dest->SetOnAdvancedDrawItem(Source->GetOnAdvancedDrawItem());
  Dest->SetOnMeasureItem(Source->GetOnMeasureItem());
  // The action is set before the caption, check mark, image, hint and click, so that the source's
  // own current values are written last, over whatever the action brings along.
  Dest->SetAction(Source->GetAction());
  Dest->SetAutoCheck(Source->GetAutoCheck());
  // Without a source bitmap the one Dest may hold stays untouched.
  if (Source->HasBitmap()) Dest->SetBitmap(Source->GetBitmap());
  Dest->SetCaption(Source->GetCaption());
  Dest->SetChecked(Source->GetChecked());
  Dest->SetSubMenuImages(Source->GetSubMenuImages());
  Dest->SetDefault(Source->GetDefault());
  Dest->SetEnabled(Source->GetEnabled());
  Dest->SetGroupIndex(Source->GetGroupIndex());
  Dest->SetHelpContext(Source->GetHelpContext());
  Dest->SetHint(Source->GetHint());
  Dest->SetImageIndex(Source->GetImageIndex());
  Dest->SetRadioItem(Source->GetRadioItem());
  Dest->SetShortCut(Source->GetShortCut());
  Dest->SetVisible(Source->GetVisible());
  Dest->SetOnClick(Source->GetOnClick());
}

namespace menuskv {

// Empties the shared menu from the front; only the items it owns are freed.
void EmptySharedMenu(TPopupMenu* Menu) {
  TMenuItem* Items = Menu->GetItems();
  while (Items->GetCount() > 0) {
    TMenuItem* Item = Items->GetItems(0);
    // Delete takes the item out of the menu without freeing it. Copies made by CopyMenuItemsKv
    // with the menu as owner are freed next; an item with another owner is merely detached and
    // stays that owner's to free.
    Items->Delete(0);
    if (Item->GetOwner() == Menu) delete Item;
  }
}

TFooterValueType AggregateOf(TGroupFooterValueTypeKv Type) {
  switch (Type) {
    case gfvSumKv: return fvtSum;
    case gfvMaxKv: return fvtMax;
    case gfvMinKv: return fvtMin;
    case gfvCountKv: return fvtCount;
    case gfvAvgKv: return fvtAvg;
    default: return fvtNon;
  }
}

// The footer node's column item at the area column, or nil.
TGridDataGroupFooterColumnItemKv* FooterColumnItemAt(TGroupDataTreeNodeKv* Node, Integer AreaCol) {
  // Nodes of other types, and columns outside the footer's items, give nil, so callers need no
  // check of their own before asking.
  if (!Node || Node->GetNodeType() != dntDataGroupFooterKv || !Node->GetDataGroupFooter()) return nullptr;
  TGridDataGroupFooterColumnItemsKv* Items = Node->GetDataGroupFooter()->GetColumnItems();
  return AreaCol >= 0 && AreaCol < Items->GetCount() ? Items->GetItem(AreaCol) : nullptr;
}

// The one test for whether a footer cell offers the value menu; both the direct menu and the
// shared one go through it.
TGridDataGroupFooterColumnItemKv* CustomizableFooterItem(TGroupDataTreeNodeKv* Node, Integer AreaCol) {
  TGridDataGroupFooterColumnItemKv* Item = FooterColumnItemAt(Node, AreaCol);
  return Item && Item->GetRunTimeCustomizable() ? Item : nullptr;
}

}  // namespace menuskv

void CopyMenuItemsKv(TMenuItem* Source, TMenuItem* Dest, TComponent* Owner) {
  for (Integer I = 0; I < Source->GetCount(); ++I) {
    TMenuItem* From = Source->GetItems(I);
    // The copy is held by the unique_ptr until it is inserted, so an error in Assign frees it and
    // Dest gets no half-filled item.
    auto Copy = std::unique_ptr<TMenuItem>(static_cast<TMenuItem*>(TComponentClass(From->ClassType()).Create(Owner)));
    // The test is for the exact class: a descendant of TMenuItem goes through Assign, which may
    // carry over more than the plain properties.
    if (From->ClassType() == TMenuItem::StaticClass()) {
      CopyMenuItemPropertiesKv(From, Copy.get());
    } else {
      try {
        Copy->Assign(From);
      } catch (const EConvertError&) {
        CopyMenuItemPropertiesKv(From, Copy.get());
      }
    }
    TMenuItem* Item = Copy.release();
    Dest->Insert(Dest->GetCount(), Item);
    // The sub-items follow after their parent is in place, with the same Owner at every depth. An
    // item without sub-items ends the recursion.
    CopyMenuItemsKv(From, Item, Owner);
  }
}

// ---- The context request ------------------------------------------------------------------------------

void TCustomDBGridKv::DoContextPopup(const TPoint& MousePos, bool& Handled) {
  TPoint At = MousePos;
  TGridCoord Cell;
  if (At.X == -1 && At.Y == -1) {
    // From the keyboard: the current cell's centre.
    Cell = TGridCoord{GetCol(), GetRow()};
    const TRect R = CellRect(Cell.X, Cell.Y);
    At = TPoint((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2);
  } else {
    Cell = MouseCoord(At.X, At.Y);
  }
  // Both positions stay at -1 when the request falls outside the cells, and Column and Node stay
  // nil.
  TPoint InCell(-1, -1);
  TGridCoord InArea{-1, -1};
  TCellAreaTypeKv AreaType;
  TColumnKv* Column = nullptr;
  TGroupDataTreeNodeKv* Node = nullptr;
  if (Cell.X >= 0 && Cell.Y >= 0) {
    const TRect R = CellRect(Cell.X, Cell.Y);
    InCell = TPoint(At.X - R.Left, At.Y - R.Top);
    AreaType = GetCellAreaType(Cell.X, Cell.Y, InArea.X, InArea.Y);
    if (AreaType.HorzType == hctDataKv && InArea.X >= 0 && InArea.X < GetColumns()->GetCount())
      Column = GetColumns()->GetColumn(InArea.X);
    // The node is looked up just for data cells of a grouped grid with visible rows, and after
    // InArea.Y is checked against the record count, because the instant read goes to that row.
    if (FDataGrouping->IsGroupingWorks() && FDataGrouping->GetGroupDataTree()->GetFlatVisibleCount() > 0 &&
        AreaType.HorzType == hctDataKv && AreaType.VertType == vctDataKv && InArea.Y >= 0 &&
        InArea.Y < InstantReadRecordCount()) {
      TDBGridKvInstantReadScope Read(this, InArea.Y);
      Node = InstantReadCurDataNode();
    }
  }
  // The menu is chosen, and with BuildMenuOnPopup the shared one refilled, before the inherited
  // handler runs. A handler that sets Handled thus stops the showing, not the building.
  TPopupMenu* Menu = GetCellPopupMenu(At, Cell, InCell, AreaType, InArea, false, Column, Node);
  TCustomDBAxisGridKv::DoContextPopup(MousePos, Handled);
  // With no menu, or one with AutoPopup off, Handled stays as the inherited call left it.
  if (Handled || !Menu || !Menu->GetAutoPopup()) return;
  // Popup runs its own message loop, so capture, tracking and a running column or row operation
  // are ended first.
  CancelMode();
  Menu->SetPopupComponent(this);
  // At, not MousePos, is converted: for a keyboard request MousePos is (-1, -1) and At the centre
  // of the current cell.
  const TPoint OnScreen = ClientToScreen(At);
  Menu->Popup(OnScreen.X, OnScreen.Y);
  Handled = true;
}

TPopupMenu* TCustomDBGridKv::GetCellPopupMenu(const TPoint& MousePos, const TGridCoord& Cell,
                                              const TPoint& InCellMousePos, TCellAreaTypeKv CellAreaType,
                                              const TGridCoord& InAreaCell, bool InplaceEditorVisible,
                                              TColumnKv* AColumn, TGroupDataTreeNodeKv* AGroupDataNode) {
  if (FCenter)
    return FCenter->GetCellPopupMenu(this, MousePos, Cell, InCellMousePos, CellAreaType, InAreaCell,
                                     InplaceEditorVisible, AColumn, AGroupDataNode);
  return InternalGetCellPopupMenu(MousePos, Cell, InCellMousePos, CellAreaType, InAreaCell, InplaceEditorVisible,
                                  AColumn, AGroupDataNode);
}

TPopupMenu* TCustomDBGridKv::InternalGetCellPopupMenu(const TPoint& MousePos, const TGridCoord& Cell,
                                                      const TPoint& InCellMousePos, TCellAreaTypeKv CellAreaType,
                                                      const TGridCoord& InAreaCell, bool InplaceEditorVisible,
                                                      TColumnKv* AColumn, TGroupDataTreeNodeKv* AGroupDataNode) {
  const bool BuildOnPopup = FPopupMenuParams->GetBuildMenuOnPopup();
  TPopupMenu* Result = nullptr;
  // Without BuildMenuOnPopup a customizable group footer cell wins over the column's and the
  // grid's menus. Result is still nil here, which makes BuildGroupFooterPopupMenu use the grid's
  // own footer menu.
  if (!BuildOnPopup)
    if (TGridDataGroupFooterColumnItemKv* Item = menuskv::CustomizableFooterItem(AGroupDataNode, InAreaCell.X)) {
      BuildGroupFooterPopupMenu(Item, Result);
      return Result;
    }
  if (AColumn) {
    // A title cell asks its title first, then the title parameters, then falls back to the
    // column's menu as a data cell does. The grid's menu comes last.
    if (CellAreaType.VertType == vctTitleKv) {
      Result = AColumn->GetTitle()->GetPopupMenu();
      if (!Result) Result = FTitleParams->GetPopupMenu();
    }
    if (!Result) Result = AColumn->GetPopupMenu();
  }
  TPopupMenu* Found = Result ? Result : GetPopupMenu();
  Result = Found;
  // The indicator title menu stands in here when nothing was found. With BuildMenuOnPopup it is
  // instead added by InternalBuildCellPopupMenu, whether or not a menu was found.
  if (!Result && !BuildOnPopup && FPopupMenuParams->GetUseIndicatorMenu()) BuildIndicatorTitleMenu(Result);
  if (!BuildOnPopup) return Result;

  TPopupMenu* Shared = DBGridKvGlobalPopupMenu();
  // The shared menu still holds the items of the previous request, perhaps from another grid, and
  // must be emptied before the copies go in.
  menuskv::EmptySharedMenu(Shared);
  if (Found) {
    // The items are copied, not moved, so the menu found keeps its own. The shared menu owns the
    // copies, which is what lets EmptySharedMenu free them next time.
    CopyMenuItemsKv(Found->GetItems(), Shared->GetItems(), Shared);
    auto* Line = new TMenuItem(Shared);
    Line->SetCaption(L"-");
    Shared->GetItems()->Add(Line);
  }
  BuildCellPopupMenu(Shared, MousePos, Cell, InCellMousePos, CellAreaType, InAreaCell, InplaceEditorVisible, AColumn,
                     AGroupDataNode);
  return Shared;
}

void TCustomDBGridKv::BuildCellPopupMenu(TPopupMenu* PopupMenu, const TPoint& MousePos, const TGridCoord& Cell,
                                         const TPoint& InCellMousePos, TCellAreaTypeKv CellAreaType,
                                         const TGridCoord& InAreaCell, bool InplaceEditorVisible, TColumnKv* AColumn,
                                         TGroupDataTreeNodeKv* AGroupDataNode) {
  if (FCenter)
    FCenter->BuildCellPopupMenu(this, PopupMenu, MousePos, Cell, InCellMousePos, CellAreaType, InAreaCell,
                                InplaceEditorVisible, AColumn, AGroupDataNode);
  else
    InternalBuildCellPopupMenu(PopupMenu, MousePos, Cell, InCellMousePos, CellAreaType, InAreaCell,
                               InplaceEditorVisible, AColumn, AGroupDataNode);
}

void TCustomDBGridKv::InternalBuildCellPopupMenu(TPopupMenu* PopupMenu, const TPoint&, const TGridCoord&,
                                                 const TPoint&, TCellAreaTypeKv, const TGridCoord& InAreaCell, bool,
                                                 TColumnKv*, TGroupDataTreeNodeKv* AGroupDataNode) {
  // PopupMenu is not nil on the path from InternalGetCellPopupMenu, so the footer items are
  // appended to it and the grid's own footer menu is not used.
  if (TGridDataGroupFooterColumnItemKv* Item = menuskv::CustomizableFooterItem(AGroupDataNode, InAreaCell.X))
    BuildGroupFooterPopupMenu(Item, PopupMenu);
  if (FPopupMenuParams->GetUseIndicatorMenu()) BuildIndicatorTitleMenu(PopupMenu);
}

// ---- The group footer value menu ------------------------------------------------------------------------

void TCustomDBGridKv::BuildGroupFooterPopupMenu(TGridDataGroupFooterColumnItemKv* FooterColumnItem,
                                                TPopupMenu*& PopupMenu) {
  // Two uses: a nil PopupMenu is set to the grid's own footer menu, cleared and filled anew, while
  // a given one keeps its items and gets the footer items after a separator.
  if (!PopupMenu) {
    if (!FGroupFooterPopupMenu) FGroupFooterPopupMenu = std::make_unique<TPopupMenu>(nullptr);  // the grid holds it
    PopupMenu = FGroupFooterPopupMenu.get();
    PopupMenu->GetItems()->Clear();
    PopupMenu->SetAutoHotkeys(maManual);
  }
  TMenuItem* Items = PopupMenu->GetItems();
  auto AddItem = [&](const String& Caption, TGroupFooterValueTypeKv Type, bool Value) {
    auto* Item = new TDBGridKvIndicatorTitleMenuItemKv(PopupMenu);
    Item->SetCaption(Caption);
    if (Value) {
      Item->SetGrid(this);
      // The item remembers its target here: the footer item in TagObject and the value type in
      // Tag. GroupFooterValueTypeMenuClick relies on this pair.
      Item->SetTagObject(FooterColumnItem);
      Item->SetTag(NativeInt(Type));
      Item->SetOnClick({this, &TCustomDBGridKv::GroupFooterValueTypeMenuClick});
    }
    Items->Add(Item);
  };
  if (Items->GetCount() > 0) AddItem(L"-", gfvNonKv, false);
  // The column the item sums up: footer column items stand in the order of the grid's columns.
  const Integer Index = FooterColumnItem ? FooterColumnItem->GetIndex() : -1;
  TColumnKv* Column = Index >= 0 && Index < GetColumns()->GetCount() ? GetColumns()->GetColumn(Index) : nullptr;
  TKvLibLanguageConsts* Texts = KvLibLanguageConsts();
  const std::pair<TGroupFooterValueTypeKv, String> Kinds[] = {
      {gfvSumKv, Texts->GetDBGridKvGroupingFooter_Sum()},     {gfvMaxKv, Texts->GetDBGridKvGroupingFooter_Max()},
      {gfvMinKv, Texts->GetDBGridKvGroupingFooter_Min()},     {gfvCountKv, Texts->GetDBGridKvGroupingFooter_Count()},
      {gfvAvgKv, Texts->GetDBGridKvGroupingFooter_Avg()},
  };
  // An aggregate appears when the column can apply it, so a column that allows just counting gets
  // Count and the empty entry. With no matching column the empty entry stands alone.
  for (const auto& [Type, Caption] : Kinds)
    if (Column && Column->CanApplyAggregateFunction(menuskv::AggregateOf(Type))) AddItem(Caption, Type, true);
  // The empty entry is added in every case, so a chosen value can be taken off again.
  AddItem(Texts->GetDBGridKvGroupingFooter_Empty(), gfvNonKv, true);
}

void TCustomDBGridKv::GroupFooterValueTypeMenuClick(TObject* Sender) {
  auto* Item = dynamic_cast<TDBGridKvIndicatorTitleMenuItemKv*>(Sender);
  if (!Item) return;
  // A sender of another class, or an item without a footer column item in TagObject, changes
  // nothing.
  if (auto* FooterItem = dynamic_cast<TGridDataGroupFooterColumnItemKv*>(Item->GetTagObject())) {
    FooterItem->SetValueType(TGroupFooterValueTypeKv(Item->GetTag()));
    Invalidate();
  }
}
