/*
 * Carries out the work a data grid hands to its centre: text search, record moves, filtering,
 * sorting, popup menus, filter lists and dialogs. Where an event can be assigned, its handler goes
 * first. Most data operations then ask the feature provider of the grid's dataset, and some fall
 * back to general code or an installed dialog procedure. The standard menu items are shared
 * between grids and centres, so building a menu takes each one out of its former parent and points
 * it at the current grid. The click handlers read the grid back from the item.
 */
#include "kvlib/dbgrid/dbgridkv/Center.h"

#include <algorithm>
#include <climits>

#include "framework/DB.h"
#include "framework/Menus.h"
#include "kvlib/dbgrid/dbgridkv/FilterRow.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/Menus.h"
#include "kvlib/dbgrid/dbgridkv/Params.h"
#include "kvlib/dbgrid/dbgridkv/RowPanel.h"
#include "kvlib/dbgrid/dbgridkv/Seams.h"
#include "kvlib/dbgrid/dbgridkv/UnitStart.h"
#include "kvlib/foundation/KvLibCore.h"
#include "kvlib/foundation/KvLibLangConsts.h"

namespace {
// A plain pointer that owns nothing. Setting another centre does not free the former one, and a
// centre clears the pointer itself when it is destroyed.
TDBGridKvCenter* GlobalCenter = nullptr;
}

TDBGridKvCenter* DBGridKvDefaultCenter() { return GlobalCenter; }
void SetDBGridKvDefaultCenter(TDBGridKvCenter* Value) { GlobalCenter = Value; }

TDBGridKvCenter::TDBGridKvCenter()
    : FGrids(std::make_unique<TObjectListKv>(false)), FHolders(std::make_unique<TObjectListKv>(false)) {}

TDBGridKvCenter::~TDBGridKvCenter() {
  // Cleared before the grids are detached, so that code run by SetCenter cannot fetch this centre
  // through DBGridKvDefaultCenter while it is being destroyed.
  if (GlobalCenter == this) GlobalCenter = nullptr;
  for (TObjectListKv* List : {FGrids.get(), FHolders.get()})
    for (Integer I = List->GetCount() - 1; I >= 0; --I) {
      if (I >= List->GetCount()) continue;
      auto* Grid = static_cast<TCustomDBGridKv*>(List->GetItems(I));
      if (Grid->GetDBGridCenter() == this) Grid->SetCenter(nullptr);
      // Runs whether or not SetCenter was called, so the entry also goes when the grid already
      // points at another centre.
      List->Remove(Grid);
    }
}

void TDBGridKvCenter::AddChangeNotification(TCustomDBGridKv* Grid) {
  // A grid is listed once however often it registers, so a single removal is enough to forget it.
  if (Grid && FGrids->IndexOf(Grid) < 0) FGrids->Add(Grid);
}
void TDBGridKvCenter::RemoveChangeNotification(TCustomDBGridKv* Grid) {
  // One call ends both registrations; there is no separate way to leave the holders only.
  FGrids->Remove(Grid);
  FHolders->Remove(Grid);
}
void TDBGridKvCenter::AddHolder(TCustomDBGridKv* Grid) {
  if (Grid && FHolders->IndexOf(Grid) < 0) FHolders->Add(Grid);
}
bool TDBGridKvCenter::GridInChangeNotification(TCustomDBGridKv* Grid) const { return FGrids->IndexOf(Grid) >= 0; }
Integer TDBGridKvCenter::GridCount() const { return FGrids->GetCount(); }

// ---- Menu items ---------------------------------------------------------------------------------------

void TDBGridKvMenuItem::SetGrid(TCustomDBGridKv* Value) { FGrid = Value; }

// ---- The shared menus ---------------------------------------------------------------------------------

namespace {

// The screen owns them and the unit's end frees them (DBGridKvSharedMenus); the references go
// nil as they go.
struct TCenterMenus {
  TComponentRef<TPopupMenuKv> TitleMenu;
  TComponentRef<TDBGridKvIndicatorTitleMenuItemKv> Customize, VisibleColumns;
  // The index is the position in the Commands table of DefaultBuildIndicatorTitleMenu. Changing
  // the order in one place means changing it in the other.
  TComponentRef<TDBGridKvIndicatorTitleMenuItemKv> Commands[5];  // cut, copy, paste, delete, select all
  TComponentRef<TDBGridKvMenuItem> SearchScope, CurrentColumn, EntireGrid, CaseSensitive, WholeWords, BeginsWith,
      Close;
};

TCenterMenus& CenterMenus() {
  static TCenterMenus Menus;
  return Menus;
}

// The shared item, made on first use (and handed to the unit's end to free), out of whatever menu
// it stood in before.
template <class T>
T* SharedItem(TComponentRef<T>& Ref, std::vector<TComponentRef<TComponent>>& Owned) {
  // The reference is nil before the first use and again after the item was freed, and in both
  // cases a new item is made and registered.
  if (!Ref) {
    Ref = new T(Screen);
    Owned.emplace_back(static_cast<TComponent*>(Ref.Get()));
  }
  T* Item = Ref;
  // A menu item can stand under one parent only, so it has to leave the old menu before the caller
  // adds it to the new one.
  if (TMenuItem* Parent = Item->GetParent()) Parent->Remove(Item);
  return Item;
}

// Takes the sub-items out of Item; those Item's menu made for one opening are freed.
void EmptyItem(TMenuItem* Item, TComponent* FreeOwner) {
  // Goes backwards because Delete moves the later items down by one.
  for (Integer I = Item->GetCount() - 1; I >= 0; --I) {
    TMenuItem* Sub = Item->GetItems(I);
    Item->Delete(I);
    // Delete only detaches the item, so freeing it is a separate step. With FreeOwner given, only
    // the items it owns are freed, and the shared ones, owned by Screen, survive for the next
    // menu. A null FreeOwner frees every sub-item.
    if (!FreeOwner || Sub->GetOwner() == FreeOwner) delete Sub;
  }
}

// Answers nil when the grid, its data source or the dataset is missing, so callers need a single
// test.
TDataSet* CenterDataSet(TCustomDBGridKv* Grid) {
  TDataSource* Source = Grid ? Grid->GetDataSource() : nullptr;
  return Source ? Source->GetDataSet() : nullptr;
}

TDatasetFeaturesKv* CenterProvider(TCustomDBGridKv* Grid) {
  TDataSet* DataSet = CenterDataSet(Grid);
  return DataSet ? GetDatasetFeatureProvider(DataSet) : nullptr;
}

}  // namespace

TPopupMenu* DBGridKvIndicatorTitlePopupMenu() {
  TComponentRef<TPopupMenuKv>& Ref = CenterMenus().TitleMenu;
  // The menu is made once and then reused by every caller; DefaultBuildIndicatorTitleMenu empties
  // it before filling it again.
  if (!Ref) {
    auto* Menu = new TPopupMenuKv(Screen);
    Menu->SetName(L"DBGridKvIndicatorTitlePopupMenu");
    Menu->SetAutoHotkeys(maAutomatic);
    Ref = Menu;
    DBGridKvSharedMenus().IndicatorTitleMenu = Menu;
  }
  return Ref;
}

// ---- Text search, record moves, filter and sort application --------------------------------------------

bool TDBGridKvCenter::LocateText(TCustomDBGridKv* Grid, const String& FieldName, const String& Text,
                                 TLocateTextOptionsKv Options, TLocateTextDirectionKv Direction,
                                 TLocateTextMatchingKv Matching, TLocateTextTreeFindRangeKv TreeFindRange,
                                 Cardinal TimeOut, const TCheckColumnValueAcceptEventKv& CheckValueEvent) {
  // A handler's answer is final. It is not given TimeOut or CheckValueEvent, so neither limits a
  // search done by a handler.
  if (FOnLocateText) return FOnLocateText(Grid, FieldName, Text, Options, Direction, Matching, TreeFindRange);
  return DefaultLocateText(Grid, FieldName, Text, Options, Direction, Matching, TreeFindRange, TimeOut,
                           CheckValueEvent);
}

bool TDBGridKvCenter::DefaultLocateText(TCustomDBGridKv* Grid, const String& FieldName, const String& Text,
                                        TLocateTextOptionsKv Options, TLocateTextDirectionKv Direction,
                                        TLocateTextMatchingKv Matching, TLocateTextTreeFindRangeKv TreeFindRange,
                                        Cardinal TimeOut, const TCheckColumnValueAcceptEventKv& CheckValueEvent) {
  if (!Grid) return false;
  // The limit is passed on as a signed number. A TimeOut of 4294967295 would turn into -1 in a
  // plain cast; here it becomes INT_MAX, 2147483647.
  Integer TimeLimit = Integer(std::min<Cardinal>(TimeOut, INT_MAX));
  if (TDatasetFeaturesKv* Provider = CenterProvider(Grid)) {
    bool Found = false;
    // The return value says whether the provider did the search, and Found says whether the text
    // was there. A provider that searched in vain therefore ends the search, and the grid's own
    // search does not run.
    if (Provider->LocateText(Grid, FieldName, Text, Options, Direction, Matching, TreeFindRange, TimeLimit,
                             CheckValueEvent, Found))
      return Found;
  }
  return GridLocateText(Grid, FieldName, Text, Options, Direction, Matching, TimeLimit, CheckValueEvent);
}

bool TDBGridKvCenter::MoveRecords(TCustomDBGridKv* Grid, TBMListKv* BookmarkList, Integer ToRecNo, bool CheckOnly) {
  return DefaultMoveRecords(Grid, BookmarkList, ToRecNo, CheckOnly);
}

bool TDBGridKvCenter::DefaultMoveRecords(TCustomDBGridKv* Grid, TBMListKv* BookmarkList, Integer ToRecNo,
                                         bool CheckOnly) {
  bool Moved = false;
  // Moved counts only when the provider took the request. Without a provider, or when it declines,
  // the answer is false, and there is no fallback that moves records another way.
  if (TDatasetFeaturesKv* Provider = CenterProvider(Grid))
    if (Provider->MoveRecords(Grid, BookmarkList, ToRecNo, CheckOnly, Moved)) return Moved;
  return false;
}

void TDBGridKvCenter::GetColumnTitleCaption(TCustomDBGridKv*, TColumnKv* Column, String& Caption) {
  Caption = Column ? Column->GetTitle()->GetCaption() : String();
}

void TDBGridKvCenter::ApplyFilter(TCustomDBGridKv* Grid) {
  // The handler replaces the default completely. One that only wants to add something has to call
  // DefaultApplyFilter itself.
  if (FOnApplyFilter)
    FOnApplyFilter(Grid);
  else
    DefaultApplyFilter(Grid);
}

bool TDBGridKvCenter::ProviderPassThrough(TCustomDBGridKv* Grid, const Variant& Arg1, const Variant& Arg2,
                                          const Variant& Arg3) {
  TDataSet* DataSet = CenterDataSet(Grid);
  TDatasetFeaturesKv* Provider = DataSet ? GetDatasetFeatureProvider(DataSet) : nullptr;
  return Provider && Provider->PassThrough(DataSet, Arg1, Arg2, Arg3);
}

void TDBGridKvCenter::ApplySorting(TCustomDBGridKv* Grid) {
  if (FOnApplySorting)
    FOnApplySorting(Grid);
  else
    DefaultApplySorting(Grid);
}

void TDBGridKvCenter::DefaultApplyFilter(TCustomDBGridKv* AGrid) {
  TDataSet* DataSet = CenterDataSet(AGrid);
  if (!DataSet) return;
  // The provider is also told whether the dataset is active, and it is called for a closed dataset
  // too.
  if (TDatasetFeaturesKv* Provider = GetDatasetFeatureProvider(DataSet))
    Provider->ApplyFilter(AGrid, DataSet, DataSet->GetActive());
}

void TDBGridKvCenter::DefaultApplySorting(TCustomDBGridKv* AGrid) {
  TDataSet* DataSet = CenterDataSet(AGrid);
  if (!DataSet) return;
  TDatasetFeaturesKv* Provider = GetDatasetFeatureProvider(DataSet);
  // Unlike filtering, sorting looks at the provider's answer. If there is no provider or it
  // declines, the grid is told to take back its markers, so that the titles do not show an order
  // the data does not have.
  if (!Provider || !Provider->ApplySorting(AGrid, DataSet, DataSet->GetActive())) AGrid->TakeBackUnappliedSortMarkers();
}

void TDBGridKvCenter::ExecuteFindDialog(TCustomDBGridKv* Grid, const String& Text, Integer Extra, bool IsModal) {
  if (!Grid) return;
  // A provider that answers true has dealt with the request. Otherwise the installed dialog
  // procedure is used, and if none is installed nothing happens. Extra reaches the provider only.
  if (TDatasetFeaturesKv* Provider = CenterProvider(Grid))
    if (Provider->ExecuteFindDialog(Grid, Text, Extra, IsModal)) return;
  if (ExecuteDBGridKvFindDialogProc) ExecuteDBGridKvFindDialogProc(Grid, Text, String(), TColumnFieldsArrKv(), IsModal);
}

// The keys follow the order of the marked columns, so the first one is the main sort key.
std::vector<TDBGridSortKeyKv> TCustomDBGridKv::GetSortKeys() {
  std::vector<TDBGridSortKeyKv> Keys;
  for (Integer I = 0; I < FSortMarkedColumns->Count(); ++I) {
    auto* Column = static_cast<TColumnKv*>(FSortMarkedColumns->GetColumn(I));
    if (!Column) continue;
    TSortMarkerKv Marker = Column->GetTitle()->GetSortMarker();
    // This test also protects the call below: GetSortOrderForSortMarker throws for a column
    // without a marker.
    if (Marker == smNoneKv) continue;
    // Without a centre the down marker means descending, the same as the centre's own mapping
    // gives.
    bool Descending = FCenter ? FCenter->GetSortOrderForSortMarker(this, Column, Marker) == soDescKv
                              : Marker == smDownKv;
    Keys.push_back(TDBGridSortKeyKv{Column, Column->GetFieldName(), Descending});
  }
  return Keys;
}

// ---- Small answers ---------------------------------------------------------------------------------------

Integer TDBGridKvCenter::CalcIndicatorRowNumAreaWidth(TCustomDBGridKv* Grid) {
  return Grid ? Grid->DefaultCalcIndicatorRowNumAreaWidth() : 0;
}

bool TDBGridKvCenter::CanColumnValueReadAsText(TCustomDBGridKv* Grid, TColumnKv* Column) {
  return ColumnValueTypeIsComparable(Grid, Column);
}

bool TDBGridKvCenter::ColumnValueTypeIsComparable(TCustomDBGridKv*, TColumnKv* Column) {
  TField* Field = Column ? Column->GetField() : nullptr;
  // A column without a field is treated as comparable; only a known field of an unlisted type is
  // refused.
  if (!Field) return true;
  switch (Field->GetDataType()) {
    case ftString: case ftSmallint: case ftInteger: case ftWord: case ftBoolean: case ftFloat: case ftCurrency:
    case ftBCD: case ftDate: case ftTime: case ftDateTime: case ftAutoInc: case ftMemo: case ftFmtMemo:
    case ftFixedChar: case ftWideString: case ftLargeint: case ftADT: case ftVariant: case ftGuid:
    case ftTimeStamp: case ftFMTBcd: case ftFixedWideChar: case ftWideMemo: case ftOraTimeStamp:
    case ftOraInterval: case ftLongWord: case ftShortint: case ftByte: case ftExtended: case ftSingle:
      return true;
    default:
      return false;
  }
}

TPopupMenu* TDBGridKvCenter::GetCellPopupMenu(TCustomDBGridKv* Grid, const TPoint& MousePos, const TGridCoord& Cell,
                                              const TPoint& InCellMousePos, TCellAreaTypeKv CellAreaType,
                                              const TGridCoord& InAreaCell, bool InplaceEditorVisible,
                                              TColumnKv* AColumn, TGroupDataTreeNodeKv* AGroupDataNode) {
  return Grid ? Grid->InternalGetCellPopupMenu(MousePos, Cell, InCellMousePos, CellAreaType, InAreaCell,
                                               InplaceEditorVisible, AColumn, AGroupDataNode)
              : nullptr;
}

void TDBGridKvCenter::BuildCellPopupMenu(TCustomDBGridKv* Grid, TPopupMenu* PopupMenu, const TPoint& MousePos,
                                         const TGridCoord& Cell, const TPoint& InCellMousePos,
                                         TCellAreaTypeKv CellAreaType, const TGridCoord& InAreaCell,
                                         bool InplaceEditorVisible, TColumnKv* AColumn,
                                         TGroupDataTreeNodeKv* AGroupDataNode) {
  if (Grid)
    Grid->InternalBuildCellPopupMenu(PopupMenu, MousePos, Cell, InCellMousePos, CellAreaType, InAreaCell,
                                     InplaceEditorVisible, AColumn, AGroupDataNode);
}

TColumnKvSettingsKeeperOptions TDBGridKvCenter::GetColumnSettingsKeeperOptions(TCustomDBGridKv* Grid) {
  // Column visibility is kept in every case, even for a nil grid. Each further setting is kept
  // only if the grid lets it be changed or uses it.
  TColumnKvSettingsKeeperOptions Result{cskoColVisibleKv};
  if (!Grid) return Result;
  TDBGridKvOptions OptionsKv = Grid->GetOptionsKv();
  if (OptionsKv.Contains(dghColumnMove)) Result << cskoColIndexKv;
  if (OptionsKv.Contains(dghColumnResize)) Result << cskoColWidthsKv;
  if (OptionsKv.Contains(dghAutoSortMarking)) Result << cskoSortMarkerKv;
  if (Grid->GetOptions().Contains(dgEditing)) Result << cskoDropDownRowsKv << cskoDropDownWidthKv;
  if (Grid->GetRowPanel()->GetActive()) Result << cskoRowPanelColPlacementKv;
  if (Grid->GetSTFilter()->GetVisible()) Result << cskoColSTFilterKv;
  return Result;
}

TSortMarkerKv TDBGridKvCenter::GetFirstSortMarkerState(TCustomDBGridKv*, TColumnKv* Column) {
  TField* Field = Column ? Column->GetField() : nullptr;
  if (!Field) return smDownKv;
  TFieldType Type = Field->GetDataType();
  // Text and memo columns start with the up marker, which GetSortOrderForSortMarker maps to
  // ascending. Other fields, and columns without a field, start with the down marker, which is
  // descending.
  if (dynamic_cast<TStringField*>(Field) || Type == ftMemo || Type == ftFmtMemo || Type == ftWideMemo) return smUpKv;
  return smDownKv;
}

TDBGridKvSettingsKeeperOptions TDBGridKvCenter::GetGridSettingsKeeperOptions(TCustomDBGridKv* Grid) {
  TDBGridKvSettingsKeeperOptions Result;
  if (!Grid) return Result;
  if (Grid->GetRowSizingAllowed()) Result << gskoRowHeightKv;
  if (Grid->GetSearchPanel()->GetEnabled())
    Result << gskoSearchPanelScopesKv << gskoSearchPanelCaseSensitiveKv << gskoSearchPanelWholeWordsKv
           << gskoSearchPanelBeginsWithKv;
  return Result;
}

String TDBGridKvCenter::GetGroupFooterFunctionNames(TGroupFooterValueTypeKv AFooterValueType) {
  TKvLibLanguageConsts* Texts = KvLibLanguageConsts();
  switch (AFooterValueType) {
    case gfvSumKv: return Texts->GetDBGridKvGroupingFooter_Sum() + L" = ";
    case gfvAvgKv: return Texts->GetDBGridKvGroupingFooter_Avg() + L" = ";
    case gfvCountKv: return Texts->GetDBGridKvGroupingFooter_Count() + L" = ";
    case gfvMaxKv: return Texts->GetDBGridKvGroupingFooter_Max() + L" = ";
    case gfvMinKv: return Texts->GetDBGridKvGroupingFooter_Min() + L" = ";
    // Other kinds give an empty string without the equals sign, so the caller has nothing to put
    // before the value.
    default: return String();
  }
}

TSortOrderKv TDBGridKvCenter::GetSortOrderForSortMarker(TCustomDBGridKv*, TColumnKv*, TSortMarkerKv SortMarker) {
  switch (SortMarker) {
    case smDownKv: return soDescKv;
    case smUpKv: return soAscKv;
    // There is no neutral order to answer, so callers have to leave out unmarked columns first, as
    // GetSortKeys does.
    default: throw Exception(L"SortOrder for SortMarker None is not defined.");
  }
}

TSTFilterDefaultOperatorKv TDBGridKvCenter::GetSTFilterDefaultOperator(TCustomDBGridKv*, TColumnKv* Column,
                                                                       TSTFilterExpressionKv& FExpression) {
  // Columns with a lookup or a key field are compared by equality whatever the type of the
  // expression. This test comes before the defaults by type, which would otherwise win.
  if (Column && (Column->GetLookupParams()->GetLookupActive() || !Column->GetSTFilter()->GetKeyField().empty()))
    return fdoEqual;
  switch (FExpression.ExpressionType) {
    case botNumber: return FSTFilterDefaultNumberOperator;
    case botDateTime: return FSTFilterDefaultDateTimeOperator;
    case botBoolean: return FSTFilterDefaultBooleanOperator;
    default: return FSTFilterDefaultStringOperator;
  }
}

// ---- The indicator-title menu ------------------------------------------------------------------------------

void TDBGridKvCenter::BuildIndicatorTitleMenu(TCustomDBGridKv* Grid, TPopupMenu*& PopupMenu) {
  if (FOnBuildIndicatorTitleMenu)
    FOnBuildIndicatorTitleMenu(Grid, PopupMenu);
  else
    DefaultBuildIndicatorTitleMenu(Grid, PopupMenu);
}

void TDBGridKvCenter::DefaultBuildIndicatorTitleMenu(TCustomDBGridKv* Grid, TPopupMenu*& PopupMenu) {
  if (!Grid) return;
  TCenterMenus& M = CenterMenus();
  TKvLibLanguageConsts* Texts = KvLibLanguageConsts();
  // A caller without a menu gets the shared one back through the reference. It is emptied first:
  // items it owns are freed, and shared items are only taken out. A menu the caller brings keeps
  // its items, and the standard ones follow after a separator.
  if (!PopupMenu) {
    PopupMenu = DBGridKvIndicatorTitlePopupMenu();
    EmptyItem(PopupMenu->GetItems(), PopupMenu);
  }
  TMenuItem* Items = PopupMenu->GetItems();
  if (Items->GetCount() > 0) {
    // The separator belongs to the menu, so the next EmptyItem on the shared menu frees it.
    auto* Line = new TDBGridKvIndicatorTitleMenuItemKv(PopupMenu);
    Line->SetCaption(L"-");
    Items->Add(Line);
  }
  // When the global menu is off, none of the standard entries is offered, and only the grid's own
  // drop-down items are added below.
  bool UseGlobal = Grid->GetIndicatorTitle()->GetUseGlobalMenu();
  auto Offered = [&](TDBGridKvStyleIndicatorTitleMenuKv Member) {
    return UseGlobal && FIndicatorTitleMenus.Contains(Member);
  };
  if (Offered(itmVisibleColumnsKv)) {
    if (FIndicatorTitleVisibleColumnsMenuAsDialog) {
      TDBGridKvIndicatorTitleMenuItemKv* Item = SharedItem(M.Customize, DBGridKvSharedMenus().IndicatorTitleItems);
      Item->SetCaption(Texts->GetCustomizeColumnsDialog());
      Item->SetTitleMenu(itmVisibleColumnsKv);
      Item->SetGrid(Grid);
      Item->SetEnabled(true);
      Item->SetOnClick({this, &TDBGridKvCenter::IndicatorTitleMenuItemClick});
      Items->Insert(0, Item);
    } else {
      TDBGridKvIndicatorTitleMenuItemKv* Parent = SharedItem(M.VisibleColumns, DBGridKvSharedMenus().IndicatorTitleItems);
      // The column items inside may have been made for another popup menu, so all of them are
      // freed rather than only those this menu owns. They stayed under the shared parent when the
      // menu itself was emptied.
      EmptyItem(Parent, nullptr);
      Parent->SetCaption(Texts->GetVisibleColumns());
      Parent->SetTitleMenu(itmVisibleColumnsKv);
      Parent->SetGrid(Grid);
      Parent->SetEnabled(true);
      Parent->SetOnClick({});
      Items->Add(Parent);
      TDBGridColumnsKv* Columns = Grid->GetColumns();
      bool MultiTitle = Grid->IsUseMultiTitle();
      for (Integer I = 0; I < Columns->GetCount(); ++I) {
        TColumnKv* Column = Columns->GetColumn(I);
        String Caption = Column->GetTitle()->GetCaption();
        // A column without a caption would give a blank entry, so it is left out.
        if (Caption.empty()) continue;
        // With multi-level titles the bar separates the levels, so Address|City is shown as
        // Address - City.
        if (MultiTitle) Caption = StringReplace(Caption, L"|", L" - ", TReplaceFlags{rfReplaceAll});
        auto* Item = new TColumnKvMenuItem(PopupMenu);
        Item->SetCaption(Caption);
        // Reads the flag in the same way as MenuVisibleColumnClick does, so the tick and the
        // toggle agree.
        Item->SetChecked(Column->TAxisBarKv::GetVisible());
        Item->SetColumnKv(Column);
        // The menu stays open so that several columns can be switched in one go, which is why the
        // click handler has to update the tick itself.
        Item->SetCloseMenuOnClick(false);
        Item->SetOnClick({this, &TDBGridKvCenter::MenuVisibleColumnClick});
        Parent->Add(Item);
      }
    }
  }
  struct TCommand {
    TDBGridKvStyleIndicatorTitleMenuKv Member;
    String Caption;
    Word Key;
    bool Enabled;
  };
  TGridEditActionsKv Actions = Grid->GetEditActions();
  // A command is enabled only when the grid's own check passes and the action is among the allowed
  // edit actions. A command that fails either test is still shown, but disabled. The rows stand in
  // the order of the shared Commands references.
  const TCommand Commands[5] = {
      {itmCut, Texts->GetCut(), 'X', Grid->CheckCutAction() && Actions.Contains(geaCutKv)},
      {itmCopy, Texts->GetCopy(), 'C', Grid->CheckCopyAction() && Actions.Contains(geaCopyKv)},
      {itmPaste, Texts->GetPaste(), 'V', Grid->CheckPasteAction() && Actions.Contains(geaPasteKv)},
      {itmDelete, Texts->GetDelete(), 'D', Grid->CheckDeleteAction() && Actions.Contains(geaDeleteKv)},
      {itmSelectAll, Texts->GetSelectAll(), 'A', Grid->CheckSelectAllAction() && Actions.Contains(geaSelectAllKv)},
  };
  for (Integer I = 0; I < 5; ++I) {
    const TCommand& C = Commands[I];
    if (!Offered(C.Member)) continue;
    // The item may last have served another grid, so each property that depends on the grid is set
    // again here.
    TDBGridKvIndicatorTitleMenuItemKv* Item = SharedItem(M.Commands[I], DBGridKvSharedMenus().IndicatorTitleItems);
    Item->SetCaption(C.Caption);
    Item->SetGrid(Grid);
    Item->SetTitleMenu(C.Member);
    Item->SetOnClick({this, &TDBGridKvCenter::IndicatorTitleMenuItemClick});
    Item->SetShortCut(ShortCut(C.Key, TShiftState{ssCtrl}));
    Item->SetEnabled(C.Enabled);
    Items->Add(Item);
  }
  TPopupMenu* DropDown = Grid->GetIndicatorTitle()->GetDropdownMenu();
  if (!DropDown) return;
  if (Items->GetCount() > 0) {
    auto* Line = new TMenuItem(PopupMenu);
    Line->SetCaption(L"-");
    Items->Add(Line);
  }
  TMenuItem* Sources = DropDown->GetItems();
  for (Integer I = 0; I < Sources->GetCount(); ++I) {
    TMenuItem* Source = Sources->GetItems(I);
    // The drop-down menu keeps its own items and the popup gets copies. They are owned by the
    // popup, so emptying the shared menu frees them.
    auto* Copy = new TMenuItemKv(PopupMenu, Source);
    Copy->SetTag(Source->GetTag());
    CopyMenuItemPropertiesKv(Source, Copy);
    Items->Add(Copy);
    PopupMenu->SetImages(Source->GetImageList());
  }
}

void TDBGridKvCenter::IndicatorTitleMenuItemClick(TObject* Sender) {
  auto* Item = dynamic_cast<TDBGridKvIndicatorTitleMenuItemKv*>(Sender);
  TCustomDBGridKv* Grid = Item ? Item->GetGrid() : nullptr;
  if (!Grid) return;
  auto Run = [Grid](TDBGridKvClipboardProc Proc) {
    // The clipboard and delete procedures are installed from elsewhere; a command whose procedure
    // is not set does nothing.
    if (Proc) Proc(Grid, false);
  };
  switch (Item->GetTitleMenu()) {
    case itmVisibleColumnsKv:
      // The mode is tested because the parent of the column submenu carries the same menu kind,
      // and it must not open the dialog.
      if (FIndicatorTitleVisibleColumnsMenuAsDialog) ShowCustomizeColumnsDialog(Grid);
      break;
    case itmCut: Run(CutDBGridKvToClipboardProc); break;
    case itmCopy: Run(CopyDBGridKvToClipboardProc); break;
    case itmPaste: Run(PasteDBGridKvFromClipboardProc); break;
    case itmDelete: Run(DeleteDBGridKvSelectionProc); break;
    case itmSelectAll:
      Grid->GetSelection()->SetSelectionType(gstAll);
      Grid->Invalidate();
      break;
  }
}

void TDBGridKvCenter::MenuVisibleColumnClick(TObject* Sender) {
  auto* Item = dynamic_cast<TColumnKvMenuItem*>(Sender);
  TColumnKv* Column = Item ? Item->GetColumnKv() : nullptr;
  TCustomDBGridKv* Grid = Column ? Column->GetGrid() : nullptr;
  if (!Grid) return;
  bool Visible = Column->TAxisBarKv::GetVisible();
  if (Visible) {
    // The last visible column cannot be hidden.
    TDBGridColumnsKv* Columns = Grid->GetColumns();
    // Counting stops at two, which is enough to know that another column stays visible. With ten
    // visible columns only the first two are looked at.
    Integer Shown = 0;
    for (Integer I = 0; I < Columns->GetCount() && Shown < 2; ++I)
      if (Columns->GetColumn(I)->TAxisBarKv::GetVisible()) ++Shown;
    // Leaves before the tick is changed, so the item still shows the column as visible.
    if (Shown < 2) return;
  }
  // An open editor is closed before the column changes and opened again afterwards. Without one,
  // the filter row's edit mode is ended first.
  if (Grid->GetEditorMode()) {
    Grid->HideEditor();
    Column->SetVisible(!Visible);
    Grid->ShowEditor();
  } else {
    Grid->SetFilterEditMode(false);
    Column->SetVisible(!Visible);
  }
  Item->SetChecked(!Item->GetChecked());
}

// ---- The search panel's options menu ------------------------------------------------------------------------

void TDBGridKvCenter::BuildSearchPanelOptionsPopupMenu(TCustomDBGridKv* Grid, TPopupMenu*& PopupMenu) {
  // No menu is made here: a nil PopupMenu leaves the call without effect, unlike the
  // indicator-title menu.
  if (!Grid || !PopupMenu) return;
  TCenterMenus& M = CenterMenus();
  TKvLibLanguageConsts* Texts = KvLibLanguageConsts();
  TDBGridSearchPanelKv* Panel = Grid->GetSearchPanel();
  TDBGridSearchPanelOptionMenuItemsKv Offered = Panel->GetOptionsPopupMenuItems();
  TMenuItem* Items = PopupMenu->GetItems();
  // Sets every property the handler and the display rely on, since the shared item may come from
  // another grid's menu or another centre. Only the close behaviour is changed afterwards, for the
  // Close item.
  auto Prepare = [&](TComponentRef<TDBGridKvMenuItem>& Ref, const String& Caption, bool Checked) {
    TDBGridKvMenuItem* Item = SharedItem(Ref, DBGridKvSharedMenus().SearchPanelOptionsItems);
    Item->SetGrid(Grid);
    Item->SetEnabled(true);
    Item->SetCloseMenuOnClick(false);
    Item->SetOnClick({this, &TDBGridKvCenter::MenuSearchPanelOptionsClick});
    Item->SetCaption(Caption);
    Item->SetChecked(Checked);
    return Item;
  };
  if (Offered.Contains(gsmuSearchScopesKv)) {
    TDBGridKvMenuItem* Parent = Prepare(M.SearchScope, Texts->GetSearchScopeKv(), false);
    // The two scope items are owned by Screen and not by PopupMenu, so this only detaches them,
    // and Prepare can use them again below.
    EmptyItem(Parent, PopupMenu);
    Items->Add(Parent);
    Parent->Add(Prepare(M.CurrentColumn, Texts->GetCurrentColumnKv(),
                        Panel->GetSearchScope() == gssCurrentColumnKv));
    Parent->Add(Prepare(M.EntireGrid, Texts->GetTheEntireGridKv(), Panel->GetSearchScope() == gssEntireGridKv));
  }
  if (Offered.Contains(gsmuCaseSensitiveKv))
    Items->Add(Prepare(M.CaseSensitive, Texts->GetCaseSensitiveKv(), Panel->GetCaseSensitive()));
  if (Offered.Contains(gsmuWholeWordsKv))
    Items->Add(Prepare(M.WholeWords, Texts->GetWholeWordsKv(), Panel->GetWholeWords()));
  if (Offered.Contains(gsmuBeginsWithKv))
    Items->Add(Prepare(M.BeginsWith, Texts->GetBeginsWithKv(), Panel->GetCellBeginsWithMode()));
  // The Close item is added only to a menu that has something in it, which includes items the
  // caller had put there before.
  if (Items->GetCount() > 0) {
    TDBGridKvMenuItem* Close = Prepare(M.Close, Texts->GetCloseInBracketsKv(), false);
    // This undoes the setting from Prepare. The click still reaches MenuSearchPanelOptionsClick,
    // where no branch matches the item, so closing the menu is all it does.
    Close->SetCloseMenuOnClick(true);
    Items->Add(Close);
  }
}

void TDBGridKvCenter::MenuSearchPanelOptionsClick(TObject* Sender) {
  auto* Item = dynamic_cast<TDBGridKvMenuItem*>(Sender);
  TCustomDBGridKv* Grid = Item ? Item->GetGrid() : nullptr;
  if (!Grid) return;
  TCenterMenus& M = CenterMenus();
  TDBGridSearchPanelKv* Panel = Grid->GetSearchPanel();
  bool Was = Item->GetChecked();
  // The handler recognises an item by comparing it with the shared references, so only the items
  // made through Prepare have an effect.
  if (Item == M.CurrentColumn) {
    Item->SetChecked(!Was);
    // The two scope items act as a pair. Clicking the ticked one switches to the other: if the
    // current column was ticked, Was is true, the scope becomes the entire grid and that item
    // takes the tick.
    Panel->SetSearchScope(Was ? gssEntireGridKv : gssCurrentColumnKv);
    if (M.EntireGrid) M.EntireGrid->SetChecked(Was);
  } else if (Item == M.EntireGrid) {
    Item->SetChecked(!Was);
    Panel->SetSearchScope(!Was ? gssEntireGridKv : gssCurrentColumnKv);
    // The other tick is set by hand because the menu stays open and would otherwise show the old
    // scope.
    if (M.CurrentColumn) M.CurrentColumn->SetChecked(Was);
  } else if (Item == M.CaseSensitive) {
    Item->SetChecked(!Was);
    Panel->SetCaseSensitive(!Was);
  } else if (Item == M.WholeWords) {
    Item->SetChecked(!Was);
    Panel->SetWholeWords(!Was);
  } else if (Item == M.BeginsWith) {
    Item->SetChecked(!Was);
    Panel->SetCellBeginsWithMode(!Was);
  }
}

// ---- Filter-list values, clicks and the dialog ---------------------------------------------------------------

void TDBGridKvCenter::DefaultFillSTFilterListCommandValues(TCustomDBGridKv* AGrid, TColumnKv* Column,
                                                           TStrings* Items) {
  // A provider that answers true has filled the list, and the standard values are not added to it.
  if (TDatasetFeaturesKv* Provider = CenterProvider(AGrid))
    if (Provider->FillSTFilterListCommandValues(AGrid, Column, Items)) return;
  StandardFillSTFilterListCommandValues(AGrid, Column, Items, true, true);
}

void TDBGridKvCenter::DefaultFillSTFilterListDataValues(TCustomDBGridKv* AGrid, TColumnKv* Column, TStrings* Items) {
  if (TDatasetFeaturesKv* Provider = CenterProvider(AGrid))
    if (Provider->FillSTFilterListDataValues(AGrid, Column, Items)) return;
  StandardFillSTFilterListDataValues(AGrid, Column, Items);
}

void TDBGridKvCenter::IndicatorTitleMouseDown(TCustomDBGridKv* Grid, const TGridCoord& Cell, TMouseButton Button,
                                              TShiftState Shift, Integer X, Integer Y) {
  bool Processed = false;
  if (FOnIndicatorTitleMouseDown) FOnIndicatorTitleMouseDown(Grid, Cell, Button, Shift, X, Y, Processed);
  // Processed starts as false, so a handler that leaves it alone adds to the default action, and
  // one that sets it to true replaces it.
  if (!Processed) DefaultIndicatorTitleMouseDown(Grid, Cell, Button, Shift, X, Y);
}

void TDBGridKvCenter::DefaultIndicatorTitleMouseDown(TCustomDBGridKv* Grid, const TGridCoord& Cell,
                                                     TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (Grid) Grid->DefaultIndicatorTitleMouseDown(Cell, Button, Shift, X, Y);
}

void TDBGridKvCenter::CellMouseClick(TCustomDBGridKv* Grid, const TGridCoord& Cell, TMouseButton Button,
                                     TShiftState Shift, Integer X, Integer Y) {
  bool Processed = false;
  if (FOnCellMouseClick) FOnCellMouseClick(Grid, Cell, Button, Shift, X, Y, Processed);
  // Follows the same rule as the indicator title: the default click runs unless the handler sets
  // Processed.
  if (!Processed) DefaultCellMouseClick(Grid, Cell, Button, Shift, X, Y);
}

void TDBGridKvCenter::DefaultFillSTFilterListValues(TCustomDBGridKv* Grid, TColumnKv* Column, TStrings* Items) {
  if (Grid) Grid->DefaultFillSTFilterListValues(Column, Items);
}

void TDBGridKvCenter::ShowCustomizeColumnsDialog(TObject* Sender) {
  auto* Grid = dynamic_cast<TCustomDBGridKv*>(Sender);
  // A sender that is not a grid is ignored, and so is the request when no dialog procedure is
  // installed.
  if (Grid && ExecuteDBGridKvCustomizeColumnsDialogProc)
    ExecuteDBGridKvCustomizeColumnsDialogProc(Grid, FDBGridKvCustomizeColumnsDialogSize,
                                              FCustomizeColumnsDialogFormClass);
}
