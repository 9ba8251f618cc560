#pragma once
// TDBGridKvCenter: the default behaviour every data grid hands to one object: text search,
// record moves, filter and sort application, popup menus, layout options, the filter list's
// values. A program changes it for all grids by putting a descendant in place of the global one;
// a grid registers with a center only when its Center is set.

#include <memory>

#include "framework/Classes.h"
#include "framework/Forms.h"
#include "kvlib/dbgrid/dbgridkv/GridTypes.h"
#include "kvlib/foundation/DBUtilsKv.h"
#include "kvlib/foundation/toolctrls/PopupForms.h"

class TObjectListKv;
class TPopupMenu;

// ---- Menu items of the grid's menus -------------------------------------------------------------

// An item that acts on one grid; TagObject is any object the command needs.
class TDBGridKvMenuItem : public TMenuItemKv {
  DECLARE_CLASS(TDBGridKvMenuItem, TMenuItemKv)
 public:
  using TMenuItemKv::TMenuItemKv;
  TCustomDBGridKv* GetGrid() const { return FGrid; }
  void SetGrid(TCustomDBGridKv* Value);
  TObject* GetTagObject() const { return FTagObject; }
  void SetTagObject(TObject* Value) { FTagObject = Value; }

 private:
  // A shared item outlives the grid it last served.
  TComponentRef<TCustomDBGridKv> FGrid;
  TObject* FTagObject = nullptr;
};

// A command of the indicator-title menu.
class TDBGridKvIndicatorTitleMenuItemKv : public TDBGridKvMenuItem {
  DECLARE_CLASS(TDBGridKvIndicatorTitleMenuItemKv, TDBGridKvMenuItem)
 public:
  using TDBGridKvMenuItem::TDBGridKvMenuItem;
  TDBGridKvStyleIndicatorTitleMenuKv GetTitleMenu() const { return FTitleMenu; }
  void SetTitleMenu(TDBGridKvStyleIndicatorTitleMenuKv Value) { FTitleMenu = Value; }

 private:
  TDBGridKvStyleIndicatorTitleMenuKv FTitleMenu = itmVisibleColumnsKv;
};

// An item that shows or hides one column.
class TColumnKvMenuItem : public TMenuItemKv {
  DECLARE_CLASS(TColumnKvMenuItem, TMenuItemKv)
 public:
  using TMenuItemKv::TMenuItemKv;
  TColumnKv* GetColumnKv() const { return FColumnKv; }
  void SetColumnKv(TColumnKv* Value) { FColumnKv = Value; }

 private:
  // The menu is rebuilt on every opening, so the column outlives the item.
  TColumnKv* FColumnKv = nullptr;
};

using TDBGridKvCenterGridEvent = Closure<void(TCustomDBGridKv* Grid)>;
using TDBGridKvCenterBuildMenuEvent = Closure<void(TCustomDBGridKv* Grid, TPopupMenu*& PopupMenu)>;
using TDBGridKvCenterFillListEvent =
    Closure<void(TCustomDBGridKv* Sender, TColumnKv* Column, TStrings* Items, bool& Processed)>;
using TLocateTextEventKv =
    Closure<bool(TCustomDBGridKv* Sender, const String& FieldName, const String& Text, TLocateTextOptionsKv Options,
                 TLocateTextDirectionKv Direction, TLocateTextMatchingKv Matching,
                 TLocateTextTreeFindRangeKv TreeFindRange)>;

class TDBGridKvCenter : public TPersistent {
  DECLARE_CLASS(TDBGridKvCenter, TPersistent)
 public:
  TDBGridKvCenter();
  // Clears the global reference when this is the global center; every registered grid, the last
  // first, then every grid that only held it, gets no center.
  ~TDBGridKvCenter() override;

  // ---- New virtual operations, in slot order --------------------------------------------------
  virtual bool DefaultLocateText(TCustomDBGridKv* Grid, const String& FieldName, const String& Text,
                                 TLocateTextOptionsKv Options, TLocateTextDirectionKv Direction,
                                 TLocateTextMatchingKv Matching, TLocateTextTreeFindRangeKv TreeFindRange,
                                 Cardinal TimeOut, const TCheckColumnValueAcceptEventKv& CheckValueEvent);
  virtual bool DefaultMoveRecords(TCustomDBGridKv* Grid, TBMListKv* BookmarkList, Integer ToRecNo, bool CheckOnly);
  virtual void GetColumnTitleCaption(TCustomDBGridKv* Grid, TColumnKv* Column, String& Caption);
  virtual bool LocateText(TCustomDBGridKv* Grid, const String& FieldName, const String& Text,
                          TLocateTextOptionsKv Options, TLocateTextDirectionKv Direction,
                          TLocateTextMatchingKv Matching, TLocateTextTreeFindRangeKv TreeFindRange,
                          Cardinal TimeOut, const TCheckColumnValueAcceptEventKv& CheckValueEvent);
  virtual bool MoveRecords(TCustomDBGridKv* Grid, TBMListKv* BookmarkList, Integer ToRecNo, bool CheckOnly);
  virtual void ApplyFilter(TCustomDBGridKv* Grid);
  // Hands the grid's dataset and the three arguments to its dataset-feature provider; nothing in
  // the family calls it. True when a provider took it.
  virtual bool ProviderPassThrough(TCustomDBGridKv* Grid, const Variant& Arg1, const Variant& Arg2,
                                   const Variant& Arg3);
  virtual void ApplySorting(TCustomDBGridKv* Grid);
  virtual void ExecuteFindDialog(TCustomDBGridKv* Grid, const String& Text, Integer Extra, bool IsModal);
  virtual Integer CalcIndicatorRowNumAreaWidth(TCustomDBGridKv* Grid);
  virtual bool CanColumnValueReadAsText(TCustomDBGridKv* Grid, TColumnKv* Column);
  virtual bool ColumnValueTypeIsComparable(TCustomDBGridKv* Grid, TColumnKv* Column);
  virtual TPopupMenu* GetCellPopupMenu(TCustomDBGridKv* Grid, const TPoint& MousePos, const TGridCoord& Cell,
                                       const TPoint& InCellMousePos, TCellAreaTypeKv CellAreaType,
                                       const TGridCoord& InAreaCell, bool InplaceEditorVisible, TColumnKv* AColumn,
                                       TGroupDataTreeNodeKv* AGroupDataNode);
  virtual TColumnKvSettingsKeeperOptions GetColumnSettingsKeeperOptions(TCustomDBGridKv* Grid);
  virtual TSortMarkerKv GetFirstSortMarkerState(TCustomDBGridKv* Grid, TColumnKv* Column);
  virtual TDBGridKvSettingsKeeperOptions GetGridSettingsKeeperOptions(TCustomDBGridKv* Grid);
  virtual String GetGroupFooterFunctionNames(TGroupFooterValueTypeKv AFooterValueType);
  virtual TSortOrderKv GetSortOrderForSortMarker(TCustomDBGridKv* Grid, TColumnKv* Column, TSortMarkerKv SortMarker);
  virtual TSTFilterDefaultOperatorKv GetSTFilterDefaultOperator(TCustomDBGridKv* Grid, TColumnKv* Column,
                                                                 TSTFilterExpressionKv& FExpression);
  virtual void BuildCellPopupMenu(TCustomDBGridKv* Grid, TPopupMenu* PopupMenu, const TPoint& MousePos,
                                  const TGridCoord& Cell, const TPoint& InCellMousePos, TCellAreaTypeKv CellAreaType,
                                  const TGridCoord& InAreaCell, bool InplaceEditorVisible, TColumnKv* AColumn,
                                  TGroupDataTreeNodeKv* AGroupDataNode);
  virtual void BuildIndicatorTitleMenu(TCustomDBGridKv* Grid, TPopupMenu*& PopupMenu);
  virtual void BuildSearchPanelOptionsPopupMenu(TCustomDBGridKv* Grid, TPopupMenu*& PopupMenu);
  virtual void DefaultApplyFilter(TCustomDBGridKv* AGrid);
  virtual void DefaultApplySorting(TCustomDBGridKv* AGrid);
  virtual void DefaultBuildIndicatorTitleMenu(TCustomDBGridKv* Grid, TPopupMenu*& PopupMenu);
  virtual void DefaultCellMouseClick(TCustomDBGridKv* Grid, const TGridCoord& Cell, TMouseButton Button,
                                     TShiftState Shift, Integer X, Integer Y) {}
  virtual void DefaultFillSTFilterListCommandValues(TCustomDBGridKv* AGrid, TColumnKv* Column, TStrings* Items);
  virtual void DefaultFillSTFilterListDataValues(TCustomDBGridKv* AGrid, TColumnKv* Column, TStrings* Items);
  virtual void DefaultIndicatorTitleMouseDown(TCustomDBGridKv* Grid, const TGridCoord& Cell, TMouseButton Button,
                                              TShiftState Shift, Integer X, Integer Y);
  virtual void GetColCellParams(TCustomDBGridKv*, TColumnKv*, bool, TColCellParamsKv*) {}
  virtual void GetTitleParams(TCustomDBGridKv*, TColumnKv*, TFont*, TColor&, TSortMarkerKv&, bool) {}
  virtual void IndicatorTitleMouseDown(TCustomDBGridKv* Grid, const TGridCoord& Cell, TMouseButton Button,
                                       TShiftState Shift, Integer X, Integer Y);
  virtual void MenuVisibleColumnClick(TObject* Sender);
  virtual void MenuSearchPanelOptionsClick(TObject* Sender);
  virtual void RowDetailPanelHide(TCustomDBGridKv*, bool&) {}
  virtual void RowDetailPanelShow(TCustomDBGridKv*, bool&) {}
  virtual void ShowCustomizeColumnsDialog(TObject* Sender);
  // The column's distinct values, restricted by the other columns' filters (FilterLists.cpp).
  virtual void StandardFillSTFilterListDataValues(TCustomDBGridKv* AGrid, TColumnKv* Column, TStrings* Items);
  // The sort, clear, apply, custom, all, non-empties and empties rows (FilterLists.cpp).
  virtual void StandardFillSTFilterListCommandValues(TCustomDBGridKv* AGrid, TColumnKv* Column, TStrings* Items,
                                                     bool AddEmpties, bool AddNotEmpties);

  // ---- Registration -------------------------------------------------------------------------------
  void AddChangeNotification(TCustomDBGridKv* Grid);
  // Also forgets the grid as a holder.
  void RemoveChangeNotification(TCustomDBGridKv* Grid);
  // A grid that took this center as the global one without registering: it is let go of too
  // when the center goes, so that no grid keeps a freed center.
  void AddHolder(TCustomDBGridKv* Grid);
  bool GridInChangeNotification(TCustomDBGridKv* Grid) const;
  Integer GridCount() const;
  void Changed() {}
  // OnCellMouseClick, then DefaultCellMouseClick unless the handler processed the click.
  void CellMouseClick(TCustomDBGridKv* Grid, const TGridCoord& Cell, TMouseButton Button, TShiftState Shift,
                      Integer X, Integer Y);
  void DefaultFillSTFilterListValues(TCustomDBGridKv* Grid, TColumnKv* Column, TStrings* Items);
  // The click of the indicator-title commands (a TDBGridKvIndicatorTitleMenuItemKv only).
  void IndicatorTitleMenuItemClick(TObject* Sender);

  // ---- Properties ---------------------------------------------------------------------------------
  Integer GetColWidthsOptimizationMaxWaitingTime() const { return FColWidthsOptimizationMaxWaitingTime; }
  void SetColWidthsOptimizationMaxWaitingTime(Integer Value) { FColWidthsOptimizationMaxWaitingTime = Value; }
  bool GetFilterEditCloseUpApplyFilter() const { return FFilterEditCloseUpApplyFilter; }
  void SetFilterEditCloseUpApplyFilter(bool Value) { FFilterEditCloseUpApplyFilter = Value; }
  TDBGridKvStyleIndicatorTitleMenusKv GetIndicatorTitleMenus() const { return FIndicatorTitleMenus; }
  void SetIndicatorTitleMenus(TDBGridKvStyleIndicatorTitleMenusKv Value) { FIndicatorTitleMenus = Value; }
  bool GetIndicatorTitleVisibleColumnsMenuAsDialog() const { return FIndicatorTitleVisibleColumnsMenuAsDialog; }
  void SetIndicatorTitleVisibleColumnsMenuAsDialog(bool Value) { FIndicatorTitleVisibleColumnsMenuAsDialog = Value; }
  bool GetPreferEditFormatForNumberFields() const { return FPreferEditFormatForNumberFields; }
  void SetPreferEditFormatForNumberFields(bool Value) { FPreferEditFormatForNumberFields = Value; }
  TSTFilterDefaultOperatorKv GetSTFilterDefaultBooleanOperator() const { return FSTFilterDefaultBooleanOperator; }
  void SetSTFilterDefaultBooleanOperator(TSTFilterDefaultOperatorKv V) { FSTFilterDefaultBooleanOperator = V; }
  TSTFilterDefaultOperatorKv GetSTFilterDefaultDateTimeOperator() const { return FSTFilterDefaultDateTimeOperator; }
  void SetSTFilterDefaultDateTimeOperator(TSTFilterDefaultOperatorKv V) { FSTFilterDefaultDateTimeOperator = V; }
  TSTFilterDefaultOperatorKv GetSTFilterDefaultNumberOperator() const { return FSTFilterDefaultNumberOperator; }
  void SetSTFilterDefaultNumberOperator(TSTFilterDefaultOperatorKv V) { FSTFilterDefaultNumberOperator = V; }
  TSTFilterDefaultOperatorKv GetSTFilterDefaultStringOperator() const { return FSTFilterDefaultStringOperator; }
  void SetSTFilterDefaultStringOperator(TSTFilterDefaultOperatorKv V) { FSTFilterDefaultStringOperator = V; }
  bool GetTryUseViewScroll() const { return FTryUseViewScroll; }
  void SetTryUseViewScroll(bool Value) { FTryUseViewScroll = Value; }
  bool GetUseExtendedScrollingForMemTable() const { return FUseExtendedScrollingForMemTable; }
  void SetUseExtendedScrollingForMemTable(bool Value) { FUseExtendedScrollingForMemTable = Value; }
  // Nil: the customise-columns dialog's own class.
  TFormClass GetCustomizeColumnsDialogFormClass() const { return FCustomizeColumnsDialogFormClass; }
  void SetCustomizeColumnsDialogFormClass(TFormClass Value) { FCustomizeColumnsDialogFormClass = Value; }
  // Passed to the dialog and written back, so the next dialog opens at the last size.
  TSize& DBGridKvCustomizeColumnsDialogSize() { return FDBGridKvCustomizeColumnsDialogSize; }

  TDBGridKvCenterGridEvent GetOnApplyFilter() const { return FOnApplyFilter; }
  void SetOnApplyFilter(const TDBGridKvCenterGridEvent& Value) { FOnApplyFilter = Value; }
  TDBGridKvCenterGridEvent GetOnApplySorting() const { return FOnApplySorting; }
  void SetOnApplySorting(const TDBGridKvCenterGridEvent& Value) { FOnApplySorting = Value; }
  TDBGridKvCenterBuildMenuEvent GetOnBuildIndicatorTitleMenu() const { return FOnBuildIndicatorTitleMenu; }
  void SetOnBuildIndicatorTitleMenu(const TDBGridKvCenterBuildMenuEvent& V) { FOnBuildIndicatorTitleMenu = V; }
  TGridKvCellMouseEvent GetOnCellMouseClick() const { return FOnCellMouseClick; }
  void SetOnCellMouseClick(const TGridKvCellMouseEvent& Value) { FOnCellMouseClick = Value; }
  TGridKvCellMouseEvent GetOnIndicatorTitleMouseDown() const { return FOnIndicatorTitleMouseDown; }
  void SetOnIndicatorTitleMouseDown(const TGridKvCellMouseEvent& Value) { FOnIndicatorTitleMouseDown = Value; }
  TDBGridKvCenterFillListEvent GetOnFillSTFilterListValues() const { return FOnFillSTFilterListValues; }
  void SetOnFillSTFilterListValues(const TDBGridKvCenterFillListEvent& Value) { FOnFillSTFilterListValues = Value; }
  TLocateTextEventKv GetOnLocateText() const { return FOnLocateText; }
  void SetOnLocateText(const TLocateTextEventKv& Value) { FOnLocateText = Value; }

 protected:
  std::unique_ptr<TObjectListKv> FGrids;
  std::unique_ptr<TObjectListKv> FHolders;
  Integer FColWidthsOptimizationMaxWaitingTime = 2000;
  bool FFilterEditCloseUpApplyFilter = false;
  TDBGridKvStyleIndicatorTitleMenusKv FIndicatorTitleMenus{itmVisibleColumnsKv, itmCut, itmCopy, itmPaste,
                                                           itmDelete, itmSelectAll};
  bool FIndicatorTitleVisibleColumnsMenuAsDialog = true;
  bool FPreferEditFormatForNumberFields = false;
  TSTFilterDefaultOperatorKv FSTFilterDefaultBooleanOperator = fdoAuto;
  TSTFilterDefaultOperatorKv FSTFilterDefaultDateTimeOperator = fdoAuto;
  TSTFilterDefaultOperatorKv FSTFilterDefaultNumberOperator = fdoAuto;
  TSTFilterDefaultOperatorKv FSTFilterDefaultStringOperator = fdoAuto;
  bool FTryUseViewScroll = true;
  bool FUseExtendedScrollingForMemTable = true;
  TFormClass FCustomizeColumnsDialogFormClass;
  TSize FDBGridKvCustomizeColumnsDialogSize{0, 0};
  TDBGridKvCenterGridEvent FOnApplyFilter;
  TDBGridKvCenterGridEvent FOnApplySorting;
  TDBGridKvCenterBuildMenuEvent FOnBuildIndicatorTitleMenu;
  TGridKvCellMouseEvent FOnCellMouseClick;
  TGridKvCellMouseEvent FOnIndicatorTitleMouseDown;
  TDBGridKvCenterFillListEvent FOnFillSTFilterListValues;
  TLocateTextEventKv FOnLocateText;
};

// The global center (nil when there is none); the unit's start sets it.
TDBGridKvCenter* DBGridKvDefaultCenter();
void SetDBGridKvDefaultCenter(TDBGridKvCenter* Value);

// The shared indicator-title menu "DBGridKvIndicatorTitlePopupMenu", owned by the screen and made
// on first use, as its seven commands and the search panel's seven option items are; the unit's
// end frees them.
TPopupMenu* DBGridKvIndicatorTitlePopupMenu();
