#pragma once
// TCustomDBGridKv: the data grid. It shows a dataset's records as rows and its fields as columns
// (TColumnKv) on the axis grid, and adds sort markers and multi-level titles, footers, the filter
// row, the indicator, selections, the search panel, grouping, the row panel and the row detail
// panel, a global style and a global center of default behaviour, and saved layouts.
//
// This header holds the whole shape of the class: every field and every virtual operation in
// slot order. The operations are filled in by the grid's parts (dbgridkv/*.cpp); the overrides
// whose answer is 0 or the inherited behaviour are in PlainAnswers.cpp.
// TDBGridKv only publishes the properties. TGridDataLinkKv is the grid's data link.

#include <functional>
#include <memory>
#include <vector>

#include "framework/themes/ThemeTypes.h"
#include "kvlib/axisgrid/DBAxisGridsKv.h"
#include "kvlib/dbgrid/dbgridkv/Columns.h"
#include "kvlib/dbgrid/dbgridkv/GridTypes.h"
#include "kvlib/dbgrid/dbgridkv/SearchPanel.h"
#include "kvlib/dbgrid/dbgridkv/Selection.h"

class TBookmarkListKv;
class TDatasetFeaturesKv;
class TDBGridBackgroundDataKv;
class TDBGridDrawTitleCellParamsKv;
class TDBGridFooterParamsKv;
class TDBGridIndicatorParamsKv;
class TDBGridKvDataGroupsKv;
class TDBGridKvIndicatorTitle;
class TDBGridKvPopupMenuParams;
class TDBGridKvSumList;
class TDBGridLineParamsKv;
class TDBGridMultiTitleNodeKv;
class TDBGridMultiTitleTreeListKv;
class TCustomDropDownFormKv;
class TDropDownFormSysParams;
class TDynVarsKv;
class TDBGridTitleParamsKv;
class TGridDataGroupFooterColumnItemKv;
class TGridDataGroupFooterKv;
class TGridDataGroupLevelKv;
class TGridEmptyDataInfoKv;
class THorzDBGridKvScrollBar;
class TVertDBGridKvScrollBar;
class TGridHighlightTextParamsKv;
class TGridRowPanelKv;
struct TDBGridKvRowPanelCell;
class TGridTreeViewParamsKv;
class TTextPartKv;
class TGroupDataTreeNodeKv;
class TGroupFooterParamsKv;
class TGroupRowParamsKv;
class TMemTableFilterItemKv;
class TObjectListKv;
class TPopupMenu;
class TRowDetailPanelControlKv;
class TRowDetailPanelKv;
class TSearchPanelControlKv;
class TSettingsKeeperKv;
class TSTColumnFilterKv;
class TSTDBGridKvFilter;
class TThemedCellPicturesKv;
struct TCellLineFactsKv;
class TCustomIniFile;
class TRegIniFile;
struct TDataCellOverlayKv;
class TTimer;

// ---- The data link ------------------------------------------------------------------------------

class TGridDataLinkKv : public TAxisGridDataLinkKv {
  DECLARE_CLASS(TGridDataLinkKv, TAxisGridDataLinkKv)
 public:
  explicit TGridDataLinkKv(TCustomDBGridKv* AGrid);

 protected:
  // The axis grid's handling, then the grid's scroll bars follow.
  void ActiveChanged() override;
};

// ---- The grid -------------------------------------------------------------------------------------

class TCustomDBGridKv : public TCustomDBAxisGridKv, public IDBGridKv, public IMTEventReceiverKv {
  DECLARE_CLASS(TCustomDBGridKv, TCustomDBAxisGridKv)
  // Window and framework messages (Messages.cpp, Hints.cpp).
  BEGIN_MESSAGE_MAP
    MESSAGE_HANDLER(WM_SETFOCUS, TWMSetFocus, WMSetFocusGrid)
    MESSAGE_HANDLER(WM_KILLFOCUS, TWMKillFocus, WMKillFocusGrid)
    MESSAGE_HANDLER(WM_SIZE, TWMSize, WMSizeGrid)
    MESSAGE_HANDLER(WM_COMMAND, TWMCommand, WMCommandGrid)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, TWMMouse, WMButtonDownGrid)
    MESSAGE_HANDLER(WM_RBUTTONDOWN, TWMMouse, WMButtonDownGrid)
    MESSAGE_HANDLER(WM_WININICHANGE, TMessage, WMWinIniChangeGrid)
    MESSAGE_HANDLER(WM_DEFERREDLAYOUTKV, TMessage, WMDeferredLayoutGrid)
    MESSAGE_HANDLER(CM_HINTSHOW, TCMHintShow, CMHintShowGrid)
    MESSAGE_HANDLER(CM_HINTSHOWPAUSE, TCMHintShowPause, CMHintShowPauseGrid)
    MESSAGE_HANDLER(CM_MOUSEWHEEL, TCMMouseWheel, CMMouseWheelGrid)
    MESSAGE_HANDLER(CM_MOUSELEAVE, TCMMouseLeave, CMMouseLeaveGrid)
    MESSAGE_HANDLER(CM_FONTCHANGED, TMessage, CMFontChangedGrid)
  END_MESSAGE_MAP

 public:
  explicit TCustomDBGridKv(TComponent* AOwner);
  // Builds the grid as the constructor does, without ever notifying the design-time controller.
  TCustomDBGridKv(TComponent* AOwner, Integer Dummy);
  ~TCustomDBGridKv() override;

  Integer _AddRef() override { return -1; }
  Integer _Release() override { return -1; }

  // ---- New virtual operations, in slot order --------------------------------------------------
  // Record moving and the tree view of an in-memory table (TreeView.cpp, RecordMoving.cpp).
  virtual bool AllowRowMoving(Integer& Origin, Integer& Destination, const TPoint& MousePt);
  // The left x of the move line for ARow, and the target tree level.
  virtual Integer CalcRowMovingTreeLevel(Integer ARow, const TPoint& MousePt, Integer& TreeLevel);
  // Row heights (RowHeights.cpp).
  virtual Integer CalcDataRowHeight(Integer DataRow);
  virtual Integer CalcCurRecordRowHeight();
  virtual bool CanDrawFocusRect();
  virtual bool CanShowFilterEditor();
  // Whether the cell (grid column, grid row, the row's bookmark, data column) is selected.
  virtual bool CellSelected(Integer ACol, Integer ARow, const TBookmark& Bookmark, Integer DataCol);
  virtual bool CheckTreeNodeButtonClick(Integer X, Integer Y, bool CheckOnly);
  virtual bool CheckBeginRowMoving(Integer X, Integer Y, bool CheckOnly);
  virtual bool CellHitRowDetailSign(Integer X, const TRect& CellRect, TColumnKv* Column);
  virtual bool CheckRowDetailSignHit(Integer X, Integer Y);
  virtual TCustomDBEditKv* CreateFilterEdit();
  virtual TDBGridSearchPanelKv* CreateSearchPanel();
  virtual bool ConfirmDeleteRecords();
  // Paints the row-detail sign and answers the width it took.
  virtual Integer DrawRowDetailPanelSign(Integer ColumnIndex, Integer DataRow, bool Is3D, TRect& ARect,
                                         TGridDrawState AState);
  virtual bool ExtendedScrollingActive();
  virtual void GetColumnDisplayText(TColumnKv* Column, String& Text);
  TColCellParamsKv* GetColCellParams() override;
  virtual TColor GetColumnColor(TColumnKv* Column);
  virtual TColor GetColumnFontColor(TColumnKv* Column, TGridDrawState AState);
  // 0 on a title filter button or a filter-row edit button, else -1.
  virtual Integer GetCellButtonAt(Integer ACol, Integer ARow, TColumnKv* Column, Integer X, Integer Y);
  virtual Integer GetFullFooterRowCount();
  virtual TThemedElementDetails GetSelectionElementDetails(TGridSelectionDrawStyleKv Style, TGridDrawState State);
  virtual Integer GetFilterRowCount();
  virtual Integer GetTitleRowCount();
  virtual bool GetCellSelectionColors(Integer ACol, Integer ARow, Integer AreaCol, Integer AreaRow,
                                      TCellAreaTypeKv AreaType, TGridDrawState AState, bool IsSelected,
                                      TColor& Background, TFont* AFont);
  virtual bool IndicatorColumnVisible();
  virtual bool AutoFitColWidthsActive();
  virtual bool DrawFixedCellByStyle(Integer ACol, Integer ARow, bool Is3D, TCellAreaTypeKv AreaType,
                                    TGridDrawState AState, Integer AreaRow, Integer AreaCol);
  virtual bool CellHighlighted(Integer ACol, Integer ARow, TGridDrawState AState, Integer DataRow,
                               Integer ColumnIndex);
  virtual bool MoveDataRows(TBMListKv* BookmarkList, Integer ToDataRow, Integer TreeLevel, bool CheckOnly);
  virtual bool MoveRecordsTo(Integer ToDataRow, Integer TreeLevel, bool CheckOnly);
  // True when the top indent changed.
  virtual bool UpdateTopIndent();
  virtual void CellClick(TColumnKv* Column);
  virtual void CheckCellHitSearchPanelData(TColumnKv* Column, bool& Accept, const String& SearchText);
  virtual void CheckButton(Integer ACol, TColumnKv* Column, bool& Enabled);
  virtual void CancelSearchFilter();
  virtual void ColEnter();
  virtual void ColExit();
  virtual void UpdateGroupedRowCount();
  virtual void ApplySizeChanged();
  virtual void SortMarkingChanged();
  virtual void TitleBtnClick(Integer ACol, TColumnKv* Column);
  virtual void DrawStyledSelectionBackground(Integer ACol, Integer ARow, bool RowSelect, TGridDrawState AState,
                                             const TRect& ARect, TColumnKv* Column, Integer DataRow,
                                             Integer ColumnIndex);
  virtual void DrawTreeAreaBackground(Integer DataCol, Integer DataRow, const TRect& ARect, TGridDrawState AState);
  virtual void DrawColumnCell(const TGridCoord& Cell, const TGridCoord& AreaCell, TColCellParamsKv* Params,
                              TColumnKv* Column);
  virtual void PaintTitleCellForeground(TCanvas* ACanvas, TColumnKv* Column, const TRect& ARect,
                                        TDBGridDrawTitleCellParamsKv* Params);
  virtual void DrawRowPanelDataRow(Integer ACol, Integer ARow, Integer AreaCol, Integer AreaRow, const TRect& ARect,
                                   TGridDrawState AState, TCellAreaTypeKv AreaType);
  virtual void PaintDataCell(Integer ACol, Integer ARow, Integer ColumnIndex, Integer DataRow, const TRect& ARect,
                             TGridDrawState AState, TCellAreaTypeKv AreaType);
  virtual void DrawDownArrowGlyph(const TRect& ARect, bool Highlighted);
  virtual void DrawFocusRect(TCanvas* ACanvas, const TRect& ARect, const TRect* AClipRect);
  virtual void DrawRowPanelFooterRow(Integer ACol, Integer ARow, Integer AreaCol, Integer AreaRow,
                                     const TRect& ARect, TGridDrawState AState, TCellAreaTypeKv AreaType);
  virtual void DrawFooterCell(Integer ACol, Integer ARow, TCellAreaTypeKv AreaType, TGridDrawState AState,
                              const TRect& ARect, Integer FooterRow, Integer ColumnIndex);
  virtual void DrawGroupRowTreeArea(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState,
                                    TGroupDataTreeNodeKv* Node, Integer DataRow, Integer ColumnIndex);
  virtual void DrawGroupDataRow(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState,
                                TGroupDataTreeNodeKv* Node, Integer DataRow, Integer ColumnIndex);
  virtual void DrawGroupFooterTreeArea(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState,
                                       TGroupDataTreeNodeKv* Node, Integer DataRow, Integer ColumnIndex);
  virtual void DrawGroupFooterCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState,
                                   TGroupDataTreeNodeKv* Node, Integer DataRow, Integer ColumnIndex);
  virtual void DrawIndicatorCell(Integer ACol, Integer ARow, Integer AreaCol, Integer AreaRow, const TRect& ARect,
                                 TGridDrawState AState, TCellAreaTypeKv AreaType);
  virtual void DrawIndicatorArrowGlyph(bool Highlighted, const TRect& ARect);
  virtual void DrawIndicatorText(const String& Text, const TRect& ARect, TFont* AFont, Integer FontSize,
                                 TColor Color);
  virtual void DrawIndicatorGlyph(Integer ACol, Integer ARow, Integer GlyphKind, Integer XOffset, Integer YOffset,
                                  const TRect& ARect);
  virtual void DrawFilterRowCell(Integer ACol, Integer ARow, Integer ColumnIndex, Integer AreaRow,
                                 TCellAreaTypeKv AreaType, const TRect& ARect, TGridDrawState AState,
                                 bool& Highlight);
  virtual void DrawRowPanelTitleRow(Integer ACol, Integer ARow, Integer AreaCol, Integer AreaRow, const TRect& ARect,
                                    TGridDrawState AState, TCellAreaTypeKv AreaType);
  virtual void DrawTitleCell(Integer ACol, Integer ARow, Integer ColumnIndex, Integer AreaRow, const TRect& ARect,
                             TGridDrawState AState, TCellAreaTypeKv AreaType);
  virtual void DrawGroupPanelTitle(const TRect& ARect, TGridDataGroupLevelKv* Level);
  virtual void FinishRowMoving(Integer X, Integer Y, bool Accept);
  virtual void GetGroupRowParams(TGroupDataTreeNodeKv* Node, TGridDrawState AState, TGroupRowParamsKv* Params,
                                 Integer DataCol, Integer DataRow);
  virtual void GetGroupFooterParams(TGroupDataTreeNodeKv* Node, TColumnKv* Column, TGroupFooterParamsKv* Params,
                                    Integer DataCol, Integer DataRow, TGridDrawState AState,
                                    TGridDataGroupFooterColumnItemKv* FooterColumnItem);
  virtual void FillSTFilterListValues(TSTColumnFilterKv* STFilter, TStrings* Items);
  virtual void FillMultiTitleNodeDrawParams(const TRect& ARect, TDBGridMultiTitleNodeKv* Node,
                                            TDBGridDrawTitleCellParamsKv* Params, bool Init);
  virtual void FillTitleCellDrawParams(Integer ACol, Integer ARow, Integer ColumnIndex, Integer AreaRow,
                                       const TRect& ARect, TGridDrawState AState, TCellAreaTypeKv AreaType,
                                       TDBGridDrawTitleCellParamsKv* Params);
  // Empties Text when the typed text went to a search.
  virtual void HandleSearchKeyPress(String& Text);
  virtual void GetFooterParams(Integer DataCol, Integer Row, TColumnKv* Column, TFont* AFont, TColor& Background,
                               TAlignment& Alignment, TGridDrawState AState, String& Text);
  virtual void GetTitleParams(TDBGridDrawTitleCellParamsKv* Params);
  virtual void TrackColumnMoving(TShiftState Shift, Integer X, Integer Y);
  virtual void GroupFooterValueTypeMenuClick(TObject* Sender);
  virtual void ToggleGroupNode(TGroupDataTreeNodeKv* Node);
  virtual void InplaceSearchTimerTimer(TObject* Sender);
  virtual void GroupDataRowMouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y,
                                     TGroupDataTreeNodeKv* Node);
  virtual void GroupPanelMouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  // The new left x of the move line.
  virtual Integer TrackRowMovingPos(Integer Pos, Integer ARow, TGridAxisDataKv* Axis, bool IsVertical,
                                    const TPoint& MousePt);
  virtual void NavigatorPanelButtonClick(TNavigateBtnKv AButton, bool& Processed);
  virtual void DrawDataCell(const TRect& ARect, TField* Field, TGridDrawState AState);
  virtual void AdjustColForIndicator(TDBGridOptions OldOptions);
  virtual void BuildGroupFooterPopupMenu(TGridDataGroupFooterColumnItemKv* FooterColumnItem, TPopupMenu*& PopupMenu);
  // Tells the scroll-bar panels and fires OnSelectionChanged (the base grid's selection notice
  // with a rectangle is another operation).
  virtual void SelectionChanged();
  virtual void StoreFilterEditText(Integer Index);
  virtual void SetSearchFilter(const String& Text);
  virtual void StartGroupPanelTitleMoving(TShiftState Shift, Integer X, Integer Y);
  virtual void StartRowPanelColumnMoving(TShiftState Shift, Integer X, Integer Y, Integer Index);
  virtual void StartColumnMoving(const TRect& ARect, Integer Index);
  virtual void FinishColumnMoving(bool Apply);
  virtual void TimerScroll();
  virtual void TitleClick(TColumnKv* Column);
  virtual void UpdateDataRowHeight(Integer DataRow);
  virtual void InitFilterEditForColumn(Integer Index);
  virtual void UpdateLanguageVars();
  virtual void UpdateRowCount();
  virtual void SyncGroupNodeWithDataSet();
  virtual void EmptyHook() {}
  virtual Integer DefaultCalcIndicatorRowNumAreaWidth();
  virtual bool DefaultMoveDataRows(TBMListKv* BookmarkList, Integer ToRecNo, Integer TreeLevel, bool CheckOnly);
  // The arguments describe the cell under the mouse (see TDBGridKvCenter::GetCellPopupMenu).
  virtual TPopupMenu* GetCellPopupMenu(const TPoint& MousePos, const TGridCoord& Cell, const TPoint& InCellMousePos,
                                       TCellAreaTypeKv CellAreaType, const TGridCoord& InAreaCell,
                                       bool InplaceEditorVisible, TColumnKv* AColumn,
                                       TGroupDataTreeNodeKv* AGroupDataNode);
  virtual TColor GetDataCellBackgroundOverlay(const TGridCoord& Cell, const TGridCoord& AreaCell, TColumnKv* Column,
                                              TColCellParamsKv* Params);
  virtual String GetFooterValue(Integer Row, TColumnKv* Column);
  virtual bool HighlightGroupDataCellColor(Integer DataCol, Integer DataRow, const String& Value,
                                           TGridDrawState AState, TColor& AColor, TFont* AFont);
  virtual Integer InRowPanelLineHeight();
  virtual TPopupMenu* InternalGetCellPopupMenu(const TPoint& MousePos, const TGridCoord& Cell,
                                               const TPoint& InCellMousePos, TCellAreaTypeKv CellAreaType,
                                               const TGridCoord& InAreaCell, bool InplaceEditorVisible,
                                               TColumnKv* AColumn, TGroupDataTreeNodeKv* AGroupDataNode);
  virtual bool IsDrawEditButton(TColumnKv* AColumn, Integer ARow);
  virtual bool IsFindDialogShowAsModal();
  virtual bool IsSearchingState();
  virtual bool IsUseMultiTitle();
  // TimeOut in milliseconds, 0 for none; answers whether a record was found and made current.
  virtual bool LocateText(TCustomDBGridKv* AGrid, const String& FieldName, const String& Text,
                          TLocateTextOptionsKv Options, TLocateTextDirectionKv Direction,
                          TLocateTextMatchingKv Matching, TLocateTextTreeFindRangeKv TreeFindRange, Cardinal TimeOut,
                          const TCheckColumnValueAcceptEventKv& CheckValueEvent);
  virtual bool ScrollBarPanel();
  virtual void BuildCellPopupMenu(TPopupMenu* PopupMenu, const TPoint& MousePos, const TGridCoord& Cell,
                                  const TPoint& InCellMousePos, TCellAreaTypeKv CellAreaType,
                                  const TGridCoord& InAreaCell, bool InplaceEditorVisible, TColumnKv* AColumn,
                                  TGroupDataTreeNodeKv* AGroupDataNode);
  virtual void CenterCurRowInView();
  virtual bool CheckCellHitSearchPanelText(const String& Text, bool& Accept, const String& SearchText);
  virtual void ClearSortMarkers();
  virtual void DefaultApplyFilter();
  virtual void DefaultApplySorting();
  virtual void DefaultBuildIndicatorTitleMenu(TPopupMenu*& PopupMenu);
  virtual void DefaultCheckCellHitSearchPanelData(TColumnKv* Column, bool& Accept, const String& SearchText);
  virtual void DefaultDrawColumnDataCell(const TGridCoord& Cell, const TGridCoord& AreaCell, TColumnKv* Column,
                                         const TRect& AreaRect, TColCellParamsKv* Params);
  virtual void DefaultDrawFooterCell(const TRect& Rect, Integer DataCol, Integer Row, TColumnKv* Column,
                                     TGridDrawState State);
  virtual void DefaultDrawTitleCell(TCanvas* ACanvas, const TRect& ARect, TDBGridDrawTitleCellParamsKv* ATitleState);
  virtual void DefaultFillSTFilterListCommandValues(TColumnKv* Column, TStrings* Items);
  virtual void DefaultFillSTFilterListDataValues(TColumnKv* Column, TStrings* Items);
  virtual void DefaultFillSTFilterListValues(TColumnKv* Column, TStrings* Items);
  virtual void DefaultIndicatorTitleMouseDown(const TGridCoord& Cell, TMouseButton Button, TShiftState Shift,
                                              Integer X, Integer Y);
  virtual void DrawColumnDataCellBackground(const TGridCoord& Cell, const TGridCoord& AreaCell, TColumnKv* Column,
                                            const TRect& AreaRect, TColCellParamsKv* Params);
  virtual void FillDataCellBackgroundOverlay(const TGridCoord& Cell, const TGridCoord& AreaCell, TColumnKv* Column,
                                             const TRect& AreaRect, TColCellParamsKv* Params);
  virtual void DrawColumnDataCellMainContent(const TGridCoord& Cell, const TGridCoord& AreaCell, TColumnKv* Column,
                                             const TRect& AreaRect, TColCellParamsKv* Params,
                                             const TRect& ContentRect);
  virtual void DrawTitleCellBackground(TCanvas* ACanvas, const TRect& ARect,
                                       TDBGridDrawTitleCellParamsKv* ATitleState);
  virtual void DrawTitleCellForeground(TCanvas* ACanvas, const TRect& ARect,
                                       TDBGridDrawTitleCellParamsKv* ATitleState);
  virtual void InternalBuildCellPopupMenu(TPopupMenu* PopupMenu, const TPoint& MousePos, const TGridCoord& Cell,
                                          const TPoint& InCellMousePos, TCellAreaTypeKv CellAreaType,
                                          const TGridCoord& InAreaCell, bool InplaceEditorVisible,
                                          TColumnKv* AColumn, TGroupDataTreeNodeKv* AGroupDataNode);
  // Saved layouts in a settings keeper (Layouts.cpp): with every option, or with those given.
  virtual void ReadSettings(TSettingsKeeperKv* SettingsKeeper);
  virtual void ReadSettings(TSettingsKeeperKv* SettingsKeeper, TDBGridKvSettingsKeeperOptions GridOptions,
                            TColumnKvSettingsKeeperOptions ColumnOptions);
  virtual void ReadGridSettings(TSettingsKeeperKv* SettingsKeeper, TDBGridKvSettingsKeeperOptions Options);
  virtual void ReadSearchPanelSettings(TSettingsKeeperKv* SettingsKeeper, TDBGridKvSettingsKeeperOptions Options);
  virtual void ReadColumnsSettings(TSettingsKeeperKv* SettingsKeeper, TColumnKvSettingsKeeperOptions Options);
  virtual void ReadColumnSettings(TSettingsKeeperKv* SettingsKeeper, TColumnKv* Column,
                                  TColumnKvSettingsKeeperOptions Options);
  virtual TSettingsKeeperKv* WriteSettings(TSettingsKeeperKv* SettingsKeeper);
  virtual TSettingsKeeperKv* WriteSettings(TSettingsKeeperKv* SettingsKeeper, TDBGridKvSettingsKeeperOptions GridOptions,
                                           TColumnKvSettingsKeeperOptions ColumnOptions);
  virtual TSettingsKeeperKv* WriteGridSettings(TSettingsKeeperKv* SettingsKeeper,
                                               TDBGridKvSettingsKeeperOptions Options);
  virtual TSettingsKeeperKv* WriteSearchPanelSettings(TSettingsKeeperKv* SettingsKeeper,
                                                      TDBGridKvSettingsKeeperOptions Options);
  virtual TSettingsKeeperKv* WriteColumnsSettings(TSettingsKeeperKv* SettingsKeeper,
                                                  TColumnKvSettingsKeeperOptions Options);
  virtual TSettingsKeeperKv* WriteColumnSettings(TSettingsKeeperKv* SettingsKeeper, TColumnKv* Column,
                                                 TColumnKvSettingsKeeperOptions Options);
  // Keep the current record's place by key field values ("A;B" as Locate takes them).
  virtual void RestoreVertPos(const String& KeyFieldNames);
  virtual void SaveVertPos(const String& KeyFieldNames);
  virtual void UpdateAllDataRowHeights();
  virtual void UpdateAllGridDataRowHeights();
  virtual void UpdateFooterRowHeights();
  virtual void UpdateGroupFooterRowHeights();
  // Further answers of the grid (Sizing.cpp, EmptyArea.cpp, DataCells.cpp).
  // The fade level of an auto-fading cell button (a percentage).
  virtual Integer GetCellButtonAutoFadeLevel(const TGridCoord& Cell, TColCellParamsKv* Params, TColumnKv* Column);
  virtual bool RequireExternalSorting();
  virtual void GetSortValue(Variant& Value, Integer Index);
  virtual void BeginTraceColSizing() {}
  virtual void EndTraceColSizing() {}
  virtual bool TraceColSizingHandled() { return false; }
  virtual Integer HiddenColumnWidth();
  virtual Integer EmptyRowHeight();

  // ---- Sizing zones (Sizing.cpp) ------------------------------------------------------------------
  // Column sizing of the frozen columns from their title borders (State dgsColSizing).
  void CalcFrozenColSizingState(Integer X, Integer Y, Integer& SizingOfs, Integer& SizingPos, Integer& Index,
                                TDBGridKvState& State);
  bool FrozenColSizingHitTest(Integer X, Integer Y);
  // The dotted XOR line at the sizing position (drawn again, it is erased); the pen is kept.
  void DrawTraceSizingLine(Integer X, Integer Y);
  // The end of the indicator columns.
  Integer IndicatorColumnsEnd();

  // ---- Overrides of the axis grid's and the base grid's operations ----------------------------------
  bool AcquireEditFocus() override;
  bool IsColumnEditable(TAxisBarKv* Column) override;
  bool CanEditModifyCell() override;
  bool CanReshowEditor() override;
  bool CanAppendOrEdit() override;
  String GetAxisBarsPropertyName() override;
  void GetCellDataRect(Integer ACol, Integer ARow, TRect& ARect) override;
  bool CellIs3D(Integer ACol, Integer ARow, TGridDrawState AState) override;
  TAxisBarDefValuesKv* CreateAxisBarDefValues() override;
  TGridAxisBarsKv* CreateAxisBars() override;
  TAxisColCellParamsKv* CreateColCellParams() override;
  TAxisGridDataLinkKv* CreateDataLink() override;
  TAlignment GetDefaultTitleAlignment() override;
  TColor GetDefaultTitleColor() override;
  TAxisBarKv* GetColumnAtTitlePoint(const TPoint& Point) override;
  // The data grid's answer for cell and edit buttons alike.
  Integer GetEditButtonAutoFade(Integer ACol, Integer ARow) override;
  TInCellPlaceBoxKv* GetInCellPlaceBoxAt(Integer ACol, Integer ARow, const TPoint& InCellPos) override;
  WPARAM GetDeferredLayoutParam() override;
  Integer GetSelectedIndex() override;
  Integer GetTitleSortMarkerStyle() override;
  TFont* GetTitleFont() override;
  bool IsFixed3D() override;
  bool IsMemTableDataSet() override;
  // The filter editor, the sort-marked list, the selection, the collection's references, the
  // footers' aggregate items and the group levels let go of the column, then the axis grid's part.
  void AxisBarDeleting(TAxisBarKv* Bar) override;
  void DataChanged() override;
  void FillCellBackground(const TRect& ARect, bool Highlighted, bool Is3D, TAxisColCellParamsKv* Params) override;
  // The themed fill draws the header element through the grid's pictures of it.
  void DrawThemedCellBackground(TCanvas* Canvas, TGridCellFillStyleKv FillStyle, const TRect& ARect, bool Pressed,
                                bool Highlighted, const TRect& ContentRect, bool Unused1, bool Unused2,
                                TColor AColor) override;
  // The pictures of theme elements the grid's cells are drawn with (made on first use).
  TThemedCellPicturesKv* ThemedPictures();
  void PaintBorder() override;
  void EditingChanged() override;
  TGridCoord GetAxisBarCell(TAxisBarKv* AxisBar) override;
  void AdjustCellContentRect(TRect& ARect, bool Right, bool Bottom) override;
  void InternalLayout() override;
  // The cell's menu (Menus.cpp); the keyboard's request comes at (-1, -1).
  void DoContextPopup(const TPoint& MousePos, bool& Handled) override;
  void LayoutChanged() override;
  void LinkActive(bool Value) override;
  void FillLookupValues(TAxisBarKv* AxisBar) override;
  void RecordChanged(TField* Field) override;
  void InvalidateCurrentRecord() override;
  void InvalidateGridRect(const TGridRect& GridRect) override;
  void Scroll(Integer Distance) override;
  void UpdateSelectionActive() override;
  void EditButtonHeightChanged() override;
  void SetDataSource(TDataSource* Value) override;
  void SetSelectedIndex(Integer Value) override;
  void SetTitleFont(TFont* Value) override;
  void UpdateActive() override;
  void UpdateCellTextBoundsAtPos(const TPoint& Cell) override;
  void GetCellParamsAt(Integer ACol, Integer ARow, TAxisBarKv* AxisBar) override;
  void UpdatePlaceBoxListForCell(Integer ACol, Integer ARow, TInCellPlaceBoxKv* Box) override;
  Integer GetCellTreeElmentsAreaWidth() override;
  bool CheckFillDataCell(const TGridCoord& Cell, const TGridCoord& AreaCell, TAxisBarKv* AxisBar,
                         const TRect& AreaRect, TAxisColCellParamsKv* Params) override;
  bool HighlightDataCellColor(Integer DataCol, Integer DataRow, const String& Value, TGridDrawState AState,
                              TColor& AColor, TFont* AFont) override;
  void CancelEditing() override;
  void UpdateData() override;
  void InvalidateEditor() override;
  void DrawStyleChanged() override;
  void UpdateScrollBarPanels() override;
  void GetCellLineParams(Integer ACol, Integer ARow, TGridCellBorderTypeKv LineType, bool& Visible, TColor& Color,
                         bool& Extends) override;
  // The facts of the border lines that are the grid's, not a cell's.
  void GetGridLineFacts(TCellLineFactsKv& F);

  // ---- IDBGridKv --------------------------------------------------------------------------------
  TDataSource* GetDataSource() override { return TCustomDBAxisGridKv::GetDataSource(); }
  Integer GetColumnCount() override;
  IColumnKv* GetColumn(Integer Index) override;
  // The visible columns in display order, filled by the layout pass.
  TColumnsKvList* GetVisibleColumns() override { return FVisibleColumns.get(); }
  // The column bound to the field; raises the axis grid's "field not found" error when none is.
  TColumnKv* GetFieldColumns(const String& FieldName) override;
  void SaveBookmark() override;
  void RestoreBookmark() override;
  bool GetRowSelect() override { return FOptions.Contains(dgRowSelect); }
  TDBGridKvSelection* GetSelection() override { return FSelection.get(); }
  TDBGridSearchPanelKv* GetSearchPanel() override { return FSearchPanel.get(); }
  bool CanColumnValueReadAsText(IColumnKv* Column) override;
  HWND GetGridHandle() override { return GetHandle(); }
  // The sort-marked columns with their fields; the center's reading of each marker (Center.cpp).
  std::vector<TDBGridSortKeyKv> GetSortKeys() override;

  // ---- IMTEventReceiverKv: the in-memory table's view events --------------------------------------
  void MTViewEvent(Integer RowNum, TMTViewEventTypeKv Event, Integer OldRowNum) override;

  // ---- Operations of the core -------------------------------------------------------------------
  // Data column = grid column - IndicatorOffset; in row-panel mode every data column lives in the
  // one grid column after the indicator.
  Integer GridColToDataCol(Integer ACol) const { return ACol - FIndicatorOffset; }
  Integer DataColToGridCol(Integer DataCol);
  // The first column bound to the field, or nil.
  TColumnKv* FindFieldColumn(const String& FieldName);
  // Takes the global style (and registers with it) unless it is the grid's already.
  void AttachDefaultStyle();
  // Takes (registering) or drops the in-memory table interface as TryUseMemTableInt and the link say.
  void UpdateIntMemTable();
  // The three group footer value checks: the column's event, then the grid's; nothing while loading.
  void DataGroupFooterAggregateValue(TColumnKv* Column, TGridDataGroupFooterKv* GroupFooter,
                                     TGridDataGroupFooterColumnItemKv* FooterColumnItem, Variant& AValue,
                                     TGroupDataTreeNodeKv* Node, bool& Processed);
  void DataGroupFooterFinalizeValue(TColumnKv* Column, TGridDataGroupFooterKv* GroupFooter,
                                    TGridDataGroupFooterColumnItemKv* FooterColumnItem, Variant& AValue,
                                    bool& Processed);
  void DataGroupFooterToDisplayText(TColumnKv* Column, TGridDataGroupFooterKv* GroupFooter,
                                    TGridDataGroupFooterColumnItemKv* FooterColumnItem, const Variant& AValue,
                                    String& DisplayValue, bool& Processed);
  // Nothing while a layout lock is held; else the base grid lays out its scroll bars.
  void UpdateScrollBars();
  // The standard data row height: "Wg" in the grid font, plus 1 (flat) or 3, plus the row line
  // with dgRowLines; also keeps the text height.
  Integer CalcStdDefaultRowHeight();
  // The in-place editor's button height for a standard row height: the row height when it is at
  // most 3/2 of the button width, else the width (4/3 of it on a flat grid); halves round to even.
  static Integer InplaceEditorButtonHeightFor(Integer StdRowHeight, Integer ButtonWidth, bool Flat);
  // Places the row detail panel's window under the current row (or hides it).
  void UpdateRowDetailPanel();
  // Scrolls the open detail panel of the current row into view, its row's top kept visible.
  void ScrollRowDetailPanelInView();
  // The width of the detail sign at the grid's scale.
  Integer RowDetailSignWidth();
  // Moves both rolling starts by the distances, each kept in its range.
  void ScrollByPixels(Integer DX, Integer DY);
  // ---- The empty space (EmptyArea.cpp) -----------------------------------------------------------
  void FillEmptyAreaBelowRows(Integer ACol, const TRect& ARect);
  void FillEmptyAreaRightOfColumns(Integer ARow, const TRect& ARect);
  // Top to bottom, From to To, in one call.
  void FillEmptyGradient(const TRect& ARect, TColor From, TColor To);
  // Moves the filter editor to the current filter column, or hides it.
  void UpdateFilterEditor();
  // ---- Grouping (GroupingLevels.cpp) --------------------------------------------------------------
  // The height of a group or footer row (0 while the grid has no window).
  Integer CalcGroupNodeRowHeight(TGroupDataTreeNodeKv* Node);
  // The tree area's width added to the first visible column while grouping works with a level.
  Integer CalcExtraFirstColumnWidth();
  // A column's width in the grid (0 for a hidden column), and back.
  Integer ColumnGridWidth(TColumnKv* Column, Integer Width);
  Integer GridWidthToColumnWidth(TColumnKv* Column, Integer Width);
  // The record node of a view row, or its nearest shown group, becomes the current group node;
  // with Expand its groups open first.
  void GotoGroupNodeOfViewRow(Integer ViewRow, bool Expand);
  // The grouping panel was shown or hidden.
  void GroupPanelVisibleChanged();
  // The group tree drops its record nodes, then its empty nodes (the table interface went, or
  // grouping went off).
  void DropGroupRecordNodes();
  // ---- The row panel (RowPanel.cpp) ---------------------------------------------------------------
  // The column at a point of the master cell (title and footer cells, or data cells), or nil.
  TColumnKv* GetColumnInRowPanelAtPos(const TPoint& Point, bool IsTitleTypeCell);
  // The column whose title-type cell holds the point, with that cell (lines included on request).
  TColumnKv* GetCellRectInRowPanelAtPos(const TPoint& Point, TRect& CellRect, bool IncludeLines);
  // Once after loading: the collection takes the order of the placements.
  void SortColumnsByRowPlacement();
  void ScrollInRowPanelCellIntoView(Integer ColumnIndex);
  void SetInRowPanelCol(Integer Index);
  // The sizing zone of a title cell in the panel: column sizing at a right edge, row sizing at a
  // bottom edge (Index: the column).
  void CalcRowPanelSizingState(Integer X, Integer Y, TGridStateKv& State, Integer& Index, Integer& SizingPos,
                               Integer& SizingOfs);
  bool PointInRowPanelTitle(Integer X, Integer Y);
  // The options that govern sizing and moving.
  TGridOptionsKv GetSizingOptions();
  // The placements of the columns with whether they show, in collection order.
  std::vector<TDBGridKvRowPanelCell> RowPanelCells();
  // The master cell's left and top in client coordinates (scrolled) on grid row ARow.
  TPoint RowPanelOrigin(Integer ARow);
  // The column of the panel on grid row ARow under the client point (title-type cells or data
  // cells), with that cell in client coordinates when asked; nil between the columns.
  TColumnKv* RowPanelColumnAtPoint(Integer X, Integer Y, Integer ARow, bool IsTitleTypeCell,
                                   TRect* ACellRect = nullptr);
  // ---- Grouped navigation (GroupedNavigation.cpp) -------------------------------------------------
  // The first record node of a view row becomes current: with Select as a user's move does
  // (SetCurGroupNode), else its nearest shown group (SetCurGroupNodeVisible). A row without a
  // record node (a record being inserted) leaves the current node alone.
  void SelectGroupNodeForViewRow(Integer ViewRow, bool Select);
  // Node becomes current with its groups opened; the current cell and the dataset follow.
  void SetCurGroupNode(TGroupDataTreeNodeKv* Node, bool Select);
  // Node, or its outermost collapsed group, becomes current; nil forgets the current node.
  void SetCurGroupNodeVisible(TGroupDataTreeNodeKv* Node, bool Select);
  // The dataset goes to the record of the current node (a group's first, a footer's last before it).
  void SyncDataSetWithGroupNode();
  // Moves over the shown group rows and answers the distance moved; past the last record row
  // AppendAtEnd appends or inserts a record into its group.
  Integer GroupDataMoveBy(Integer Distance, bool AppendAtEnd);
  // ---- Grouping panel (GroupingPanel.cpp) ---------------------------------------------------------
  // The panel's boxes and the top indent made again after the panel or its levels changed.
  void GroupPanelChanged();
  // Every active level's box in panel coordinates.
  void CalcGroupPanelLayout();
  // The end of a press on a box: a click reverses the level's sort order.
  void GroupPanelTitleButtonUp();
  // Where a box or a column dropped at X goes: the active level index, the move line's height and
  // its client point.
  void CalcGroupPanelDropPos(Integer X, Integer& Index, Integer& LineHeight, TPoint& Point);
  // The drag of a box (or of a column over the panel): follow, and end (dropping when Drop).
  void TrackGroupPanelTitleMoving(TShiftState Shift, Integer X, Integer Y);
  void FinishGroupPanelTitleMoving(Integer X, bool Drop, Integer Y);
  // The grid cell's area kinds and its place inside the area (RowLayout.cpp).
  TCellAreaTypeKv GetCellAreaType(Integer ACol, Integer ARow, Integer& AreaCol, Integer& AreaRow);
  Integer GetTopDataOffset() { return GetTitleRowCount() + GetFilterRowCount(); }
  // The grid rectangle of the data cells.
  TGridRect DataBox();
  // ---- Data cell painting (DataCells.cpp) ----------------------------------------------------
  // Focus as the running paint found it, else as it is now: the window manager answers each of
  // these with a round trip, and a paint would ask for every cell.
  bool PaintFocused();
  bool PaintFocusWithin();
  bool PaintEditorFocused();
  using TCustomDBAxisGridKv::DefaultDrawDataCell;
  // Fires OnGetCellParams.
  void GetDataCellParams(TColumnKv* Column, TFont* AFont, TColor& Background, TGridDrawState AState);
  // The classic drawing of a cell for OnDrawColumnCell and OnDrawDataCell handlers.
  void DefaultDrawColumnCell(const TRect& Rect, Integer DataCol, TColumnKv* Column, TGridDrawState State);
  void DefaultDrawDataCell(const TRect& Rect, TField* Field, TGridDrawState State);
  // Sets the canvas's font, pen and brush colours to black and back, so that the canvas selects
  // its own objects into the device context again (after the theme engine drew on it).
  void ResetCanvasColors();
  // The marks a data cell's text gets (TextMarks.cpp).
  // Duplicate hiding before the background: may empty the text and the image, and sets BottomLine
  // when the line under the cell is to be painted over afterwards (PaintDuplicateBottomLine).
  void HideDuplicateValue(TColumnKv* Column, Integer DataRow, const TRect& AreaRect, TColCellParamsKv* Params,
                          bool& PaintBottomLine, TRect& BottomLine);
  void PaintDuplicateBottomLine(const TRect& BottomLine, TColCellParamsKv* Params);
  // The classic drawing's rule: the text emptied when the row above shows the same value.
  void HideClassicDuplicateValue(TColumnKv* Column, String& Text);
  void DrawRequiredMark(TColumnKv* Column, Integer DataRow, const TRect& ARect, TColCellParamsKv* Params);
  void DrawInplaceSearchText(const TGridCoord& Cell, TColumnKv* Column, const TRect& ARect, TColCellParamsKv* Params);
  // After the text of a cell while the grid searches.
  void DrawSearchHighlights(const TGridCoord& Cell, TColumnKv* Column, const TRect& ARect, TColCellParamsKv* Params);
  // Every registered text highlight whose columns hold the column, in Color.
  void HighlightCellText(TCanvas* ACanvas, TColumnKv* Column, TColor Color, const String& Text, Integer XMargin,
                         Integer YMargin, const TRect& ARect);
  // True when the row above (CheckPrevRow) or below DataRow shows Text's value in the column;
  // NextTreeNodeLevel gets the lower row's tree level over an in-memory table, else -1. The reading
  // position is given back on every way out.
  bool CheckColumnDuplicateValues(TColumnKv* Column, Integer DataRow, Integer& NextTreeNodeLevel, bool CheckPrevRow,
                                  const String& Text);

  // ---- Saved layouts in the registry and ini files (Layouts.cpp) ----------------------------------
  // A registry ini object always has its section (the grid's ComponentSectionName) erased first;
  // another ini object only through the *Ini forms with DeleteSection.
  void SaveColumnsLayout(TRegIniFile* IniFile);
  void SaveColumnsLayout(TCustomIniFile* IniFile, const String& Section);
  void SaveColumnsLayoutIni(const String& IniFileName, const String& Section, bool DeleteSection);
  void RestoreColumnsLayout(TRegIniFile* IniFile, TColumnKvRestoreParams RestoreParams);
  void RestoreColumnsLayout(TCustomIniFile* IniFile, const String& Section, TColumnKvRestoreParams RestoreParams);
  void RestoreColumnsLayoutIni(const String& IniFileName, const String& Section, TColumnKvRestoreParams RestoreParams);
  void SaveGridLayout(TRegIniFile* IniFile);
  void SaveGridLayout(TCustomIniFile* IniFile, const String& Section);
  void SaveGridLayoutIni(const String& IniFileName, const String& Section, bool DeleteSection);
  void RestoreGridLayout(TRegIniFile* IniFile, TDBGridKvRestoreParams RestoreParams);
  void RestoreGridLayout(TCustomIniFile* IniFile, const String& Section, TDBGridKvRestoreParams RestoreParams);
  void RestoreGridLayoutIni(const String& IniFileName, const String& Section, TDBGridKvRestoreParams RestoreParams);

  // ---- Layout, rows and heights (Layout.cpp, RowLayout.cpp) ------------------------------------
  // Shadows the base grid's: the current cell moves up first when it would fall outside.
  void SetRowCount(Integer Value);
  // The base grid's visible row count.
  Integer VisibleDataRowCount();
  // The indicator column's width without its line.
  Integer CalcIndicatorColWidth();
  // Measures the indicator again; true (and a pending size change) when its width changed.
  bool CheckIndicatorColWidthChanged();
  // The data grid's widths and heights leave the grid line out; the base grid's hold it.
  Integer GetColWidthWithoutLine(Integer ACol);
  void SetColWidthWithoutLine(Integer ACol, Integer Value);
  Integer GetRowHeightWithoutLine(Integer ARow);
  void SetRowHeightWithoutLine(Integer ARow, Integer Value);
  // Shadows the base grid's default row height, without the row line. Writing it gives every row
  // the new height, unless the rows fit their heights to the records of an in-memory table.
  Integer GetDefaultRowHeight();
  void SetDefaultRowHeight(Integer Value);
  // Brings the current row to the dataset's current record, which moved by Distance records.
  void SyncCurrentRowWithDataSet(Integer Distance);
  // The base grid's, remembering the counts and lengths it laid out.
  void UpdateBoundaries() override;

  // ---- Instant reading (InstantRead.cpp) --------------------------------------------------------
  // Field values answer for data row Index until the matching leave; brackets nest, and
  // TDBGridKvInstantReadScope pairs them on every path.
  void InstantReadRowEnter(Integer Index);
  void InstantReadRowLeave();
  TGroupDataTreeNodeKv* InstantReadCurDataNode();
  Integer InstantReadRecordCount();
  bool IsCurrentDataRow(Integer Index);

  // ---- Loading status (LoadingStatus.cpp) -------------------------------------------------------
  // Covers the grid with its dimmed image while data loads. An empty caption is the language
  // text; a duration of -1 is the style's, and one of 0 or less shows the end at once. Calls nest.
  void StartLoadingStatus(const String& LoadingCaption = String(), Integer RenderDuration = -1,
                          bool ShowCaption = true);
  // Raises without an open start; only the finish that closes the last start fades out.
  void FinishLoadingStatus(Integer RenderDuration = -1);
  bool GetLoadingStatusShowing() const { return FShowingLoadingMode; }
  void InvalidateTitle();
  void InvalidateFooter();
  // Whether the kind of selection may be made now: gstNon always; any other kind needs
  // dgMultiSelect and the kind in AllowedSelections, and rectangles and columns need dgRowSelect off.
  bool SelectionTypeAllowed(TDBGridKvSelectionType Kind);
  bool CanSelectType(TDBGridKvSelectionType Kind) { return SelectionTypeAllowed(Kind); }
  bool IsDataCellSelected(Integer DataCol, const TBookmark& Bookmark);
  void ClearSelection();
  // ---- Keyboard navigation and selection (Keyboard.cpp) ------------------------------------------
  // Moves the current record by Distance (with ToEnd on to the dataset's end that way), growing or
  // shrinking the running row shift selection (RowMode or dgRowSelect) or the rectangle when Select.
  void MoveBySelecting(bool Select, Integer Distance, bool ToEnd, bool RowMode);
  // Makes data column Index current, walking by Step to a visible one (nothing when the walk
  // leaves the columns); ExtendRect stretches the rectangle selection to it.
  void MoveToDataColumn(Integer Index, Integer Step, bool ExtendRect);
  // ClearSelection with dghClearSelection; the running shift selection ends either way.
  void CancelShiftSelection();
  // The character(s) of the WM_CHAR being handled; empty outside one.
  String GetCompleteKeyPress() const { return FCompleteKeyPress; }
  // Shows the filter-row editor and posts Ch to it.
  void PassCharToFilterEdit(Char Ch);
  // The current column takes the value the record before the current one holds.
  void SetValueFromPrevRecord();
  // The filter row's entry points the keys use (FilterRow.cpp, FilterEditing.cpp).
  bool IsFilterEditColumn(Integer Index);
  void StartFilterEdit(Integer Index);
  void DropDownInTitleFilterList(TColumnKv* Column);
  // The grouping's key handlers for a current group row or group footer (GroupedNavigation.cpp).
  void GroupRowKeyDown(Word& Key, TShiftState Shift);
  void GroupFooterRowKeyDown(Word& Key, TShiftState Shift);
  void StopTracking();
  void ApplyFilter();
  void ClearFilter();
  // ---- Filter row editing and applying (FilterEditing.cpp) -----------------------------------------
  // Leaves filter editing; a text the column refuses raises and changes nothing, unless
  // KeepRefusedText leaves it unstored in the hidden editor (layout passes raise nothing).
  void StopFilterEdit(bool KeepRefusedText = false);
  // Hides the filter editor, storing its text into the column it edited first; a refused text
  // raises and changes nothing, or with KeepRefusedText stays unstored in the hidden editor.
  void HideFilterEdit(bool KeepRefusedText = false);
  // Places and shows the filter editor over its column's filter cell; Init reloads its text.
  void UpdateFilterEdit(bool Init);
  // Stores what was typed into the column the editor was loaded from: nothing while the editor
  // holds that column's own text, so that a way out never overwrites a text the program set.
  void StoreCurrentFilterEditText();
  String GetColumnFilterText(Integer Index);
  bool IsFilterRow(Integer Row);
  // Filter editing goes to the next (Step 1) or previous (Step -1) filter column, wrapping once.
  void MoveFilterEditColumn(Integer Step);
  // The first (Last false) or last filter column.
  void MoveFilterEditColumnToEnd(bool Last);
  // Applies the column filters: OnApplyFilter or DefaultApplyFilter, keeping the horizontal
  // position, the sums and the filter editor whatever the handler does. Without StoreTypedText
  // (a restore applying its own texts) what the editor holds stays the editor's, unstored.
  void InternalApplyFilter(bool StoreTypedText = true);
  // Filters through the dataset's filter-record event and the provider's record test.
  void ApplyFilterViaDataSetFilterEvent();
  // A provider asked to filter a closed dataset, whose columns have no fields to build a filter
  // from: the filter it has stays, and the texts as they stand are applied when it opens.
  void ApplyFilterWhenOpen() { FFilterApplyWhenOpen = true; }
  // The filter editor's list: its rows, its width and the rows its filter selects.
  void PrepareFilterListItems();
  void ShowInTitleFilterList(TColumnKv* Column, const TRect& ARect);
  bool GetInTitleFilterListboxVisible() const { return FInTitleFilterListboxVisible; }
  // ---- Search filtering (SearchFilter.cpp) -----------------------------------------------------------
  bool GetSearchPanelInplaceMode();
  void StartSearchFilter();
  void StopSearchFilter();
  void RefilterSearchFilter();
  // Stops the filtering installed on a dataset that is no longer the link's or is closed.
  void ReleaseSearchFilterOfOtherDataSet();
  // Hooks or unhooks the dataset's filter-record event as the search panel and the filter row need it.
  void UpdateDataSetFilterEventHook();
  // The record test of the search filter and of the column filters through the filter event.
  void SearchFilterRecord(TDataSet* DataSet, bool& Accept);
  TDataSet* GetEventFilterDataSet() const { return FEventFilterDataSet; }
  // The cell editor leaves the filter editor's way.
  void ShowEditor() override;
  void HideEditor() override;
  // ---- Title filter buttons (FilterRow.cpp) ---------------------------------------------------------
  // The filter button inside a title cell; whether P lies in it.
  bool FilterButtonRect(const TPoint& P, const TRect& ACellRect, TRect& ButtonRect);
  // 8 when P hits the filter button of a title cell while the filters sit in the titles, else 0.
  // ACellRect may be narrowed to the leaf's band; in row-panel mode Column is the one under P.
  Integer CheckTitleFilterButtonHit(const TGridCoord& Cell, const TPoint& P, TRect& ButtonRect, TColumnKv*& Column,
                                    TRect& ACellRect);
  TDBGridKvState TitleFilterButtonHit(const TGridCoord& Cell, const TPoint& P, TColumnKv*& Column, TRect& ACellRect);
  // ---- Text location and in-place search (InplaceSearch.cpp) -------------------------------------
  // Ends the in-place search mode (the timer, the text), showing an always-shown editor again.
  void StopInplaceSearch();
  // Adds Text to the in-place search text and finds it at the start of the current column's
  // cells; TimeOut in milliseconds ends the mode (negative: never, 0: at the next timer message).
  void StartInplaceSearch(const String& Text, Integer TimeOut, TLocateTextDirectionKv Direction);
  String GetSearchingText();
  void StartInplaceSearchTimer();
  void StopInplaceSearchTimer();
  // A highlight of a text in the cells of its columns, drawn once however often it is added;
  // each change repaints. The grid does not own the parameters.
  void AddHighlightTextParams(TGridHighlightTextParamsKv* Params);
  void RemoveHighlightTextParams(TGridHighlightTextParamsKv* Params);
  // Marks every registered highlight whose columns hold Column in the cell's Text at ARect (its
  // text laid out XMargin and YMargin inside, as the column aligns and wraps it) in Color.
  void DrawHighlightTexts(TCanvas* ACanvas, TColumnKv* Column, const TRect& ARect, Integer XMargin, Integer YMargin,
                          const String& Text, TColor Color);
  // Starts, re-runs or stops the grid's search filtering as the search panel and the filter row
  // need the dataset's filter event.
  void UpdateSearchFilterState();

  // ---- Scroll-bar settings and the search panel's place (ScrollBars.cpp) ------------------------
  // The data grid's scroll-bar settings; the setters copy.
  THorzDBGridKvScrollBar* GetHorzScrollBar();
  void SetHorzScrollBar(THorzDBGridKvScrollBar* Value);
  TVertDBGridKvScrollBar* GetVertScrollBar();
  void SetVertScrollBar(TVertDBGridKvScrollBar* Value);
  // Puts the search panel control where the settings say (or hides it); lays the grid out again
  // when its bounds, its visibility or the top indent changed.
  void RealignSearchPanel();

  // ---- Position, wheel, record numbers and the indicator title (Position.cpp) --------------------
  // With an in-memory table its view's answer, else the dataset's BookmarkValid.
  bool BookmarkInVisibleView(const TBookmark& Bookmark);
  // The rows below the titles and the filter row.
  Integer DataRowCount();
  // The record number of a data row: 0 while the link is inactive.
  Integer DataRowToRecNo(Integer DataRow);
  // OnIndicatorTitleMouseDown, then DefaultIndicatorTitleMouseDown unless the handler processed it.
  void IndicatorTitleMouseDown(const TGridCoord& Cell, TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  // OnBuildIndicatorTitleMenu, else DefaultBuildIndicatorTitleMenu.
  void BuildIndicatorTitleMenu(TPopupMenu*& PopupMenu);
  // ---- Row heights (RowHeights.cpp) ----------------------------------------------------------------
  // ExtraHeight + Lines text lines of Font (without external leading).
  Integer CalcLinesHeight(TFont* Font, Integer Lines, Integer ExtraHeight);
  // ---- Actions and sort marking (Actions.cpp) ----------------------------------------------------
  // The data link first, then, while the grid has the focus, the standard edit commands (copy,
  // paste, cut, select all, delete) that EditActions allows; any other action is declined.
  bool ExecuteAction(TBasicAction* Action) override;
  // Sets the first matching allowed command's Enabled to its check.
  bool UpdateAction(TBasicAction* Action) override;
  // The client rectangle of the data cells, from the indicator offset to the last column and from
  // the first data row to the last row.
  TRect DataRect();
  // Rebuilds the sort-marked list from the titles: the marked ones in the order of their SortIndex,
  // numbered 1..n again; an unmarked title's SortIndex becomes 0.
  void SetSortMarkedColumns();
  // Whether a sort-marked column left the grid since the last call (the columns' update then sorts
  // the rows again).
  bool TakeSortMarkedColumnLeft();
  // The enabling rules of the edit commands (also the popup menu's and the short cuts').
  bool CheckCopyAction();
  bool CheckCutAction();
  bool CheckPasteAction();
  bool CheckDeleteAction();
  bool CheckSelectAllAction();
  // Tracks a pressed title button under the mouse.
  void TrackButton(Integer X, Integer Y);
  void SetFilterEditMode(bool Value);

  void SetSearchPanelMode(bool Value);
  // Moves the dataset (group-aware) and answers the distance moved.
  Integer MoveBy(Integer Distance);
  void DataFirst();
  void DataLast();
  void DataInsert();
  void DataAppend();
  bool GetBof();
  bool GetEof();
  // The current cell's grid column.
  Integer GetOriginCol() const { return GetCol(); }
  void SetOriginCol(Integer Value) { SetCol(Value); }
  // Fires OnSelectedRowsItemChanged unless the grid is being destroyed; the selected rows call it.
  void DoSelectedRowsItemChanged(const TBookmark& Item, TListNotification Action);
  // Narrows the canvas's clipping to ARect (mirrored on a right-to-left grid); the answer is
  // handed to RestoreClipRectangle to put the clipping back.
  HRGN SelectClipRectangle(TCanvas* ACanvas, const TRect& ARect);
  void RestoreClipRectangle(TCanvas* ACanvas, HRGN ClipRecord);
  // The grid's optimal widths for the listed columns (CheckRowCount -1: every record;
  // MaxWaitingTime 0 or below: no time limit, else milliseconds).
  void OptimizeColsWidth(TColumnsKvList* ColumnsList, Integer CheckRowCount, Integer MaxWaitingTime);
  // ---- Tree view, record moving and column widths (TreeView.cpp, RecordMoving.cpp, ColumnWidths.cpp)
  // Every column; the column with the selected columns (or all of them), every record.
  void OptimizeAllColsWidth(Integer CheckRowCount, Integer MaxWaitingTime);
  void OptimizeSelectedColsWidth(TColumnKv* Column, Integer MaxWaitingTime);
  // Measures the captions under Node and gives each node its height; answers Node's block height.
  Integer CalcMultiTitleNodeHeights(TDBGridMultiTitleNodeKv* Node);
  // One tree level's width: 18 pixels at 100%.
  Integer TreeElementWidth();
  // One tree element (0-14); a right-to-left grid draws it mirrored in device coordinates.
  void DrawCellTreeElement(TCanvas* ACanvas, const TRect& ARect, Integer Element, bool DotPhase, Double VertScale,
                           Double HorzScale, bool RightToLeft, bool StyleColors, TTreeViewGlyphStyleKv GlyphStyle);
  // The tree area of the row being read, from ARect's left edge, in the canvas's brush colour;
  // Continuation draws only the lines that go on below the row's first line.
  void DrawTreeArea(TCanvas* ACanvas, const TRect& ARect, bool Continuation, bool LineFlag);
  // Whether the pressed title, filter button or group panel box is under the point.
  void TrackPressedState(Integer X, Integer Y);
  // Leaves filter-editing mode.
  void StopFilterEditing();

  // ---- Properties ---------------------------------------------------------------------------------
  // The parameter objects are read as TitleParams(), FooterParams(), GroupRowParams() and
  // GroupFooterParams(): GetTitleParams and the like are the grid's event operations.
  TDBGridColumnsKv* GetColumns() { return static_cast<TDBGridColumnsKv*>(GetAxisBars()); }
  void SetColumns(TDBGridColumnsKv* Value);
  TGridDataLinkKv* GetDataLink() { return static_cast<TGridDataLinkKv*>(TCustomDBAxisGridKv::GetDataLink()); }
  // Options shadows the base grid's: GetBaseGridOptions reads the base grid's own set.
  TDBGridOptions GetOptions() const { return FOptions; }
  void SetOptions(TDBGridOptions Value);
  TDBGridKvOptions GetOptionsKv() const { return FOptionsKv; }
  void SetOptionsKv(TDBGridKvOptions Value);
  TDBGridKvIndicatorOptions GetIndicatorOptions() const { return FIndicatorOptions; }
  void SetIndicatorOptions(TDBGridKvIndicatorOptions Value);
  TDBGridKvAllowedSelections GetAllowedSelections() const { return FAllowedSelections; }
  void SetAllowedSelections(TDBGridKvAllowedSelections Value);
  // Whether the grid paints its cells itself before the drawing events (true by default).
  bool GetDefaultDrawing() const { return FDefaultDrawing; }
  void SetDefaultDrawing(bool Value);
  TGridEditActionsKv GetEditActions() const { return FEditActions; }
  void SetEditActions(TGridEditActionsKv Value) { FEditActions = Value; }
  TEditButtonsShowOptionsKv GetEditButtonsShowOptions() const { return FEditButtonsShowOptions; }
  void SetEditButtonsShowOptions(TEditButtonsShowOptionsKv Value);
  Integer GetIndicatorOffset() const { return FIndicatorOffset; }
  Integer GetTitleOffset() const { return FTitleOffset; }
  bool GetTryUseMemTableInt() const { return FTryUseMemTableInt; }
  void SetTryUseMemTableInt(bool Value);
  TDBGridKvStyle* GetStyle() const { return FStyle; }
  void SetStyle(TDBGridKvStyle* Value);
  // GetCenter is the axis grid's shared center; the data grid's behaviour object is this one.
  TDBGridKvCenter* GetDBGridCenter() const { return FCenter; }
  TControlBorderKv* GetBorder() { return GetControlBorder(); }
  void SetCenter(TDBGridKvCenter* Value);
  bool GetAutoFitColWidths() const { return FAutoFitColWidths; }
  void SetAutoFitColWidths(bool Value);
  Integer GetMinAutoFitWidth() const { return FMinAutoFitWidth; }
  void SetMinAutoFitWidth(Integer Value);
  Integer GetContraColCount() const { return FContraColCount; }
  void SetContraColCount(Integer Value);
  Integer GetFooterRowCount() const { return FFooterRowCount; }
  void SetFooterRowCount(Integer Value);
  Integer GetFrozenCols() const { return FFrozenCols; }
  void SetFrozenCols(Integer Value);
  Integer GetRowHeight() const { return FNewRowHeight; }
  void SetRowHeight(Integer Value);
  Integer GetRowLines() const { return FRowLines; }
  void SetRowLines(Integer Value);
  bool GetRowSizingAllowed() const { return FRowSizingAllowed; }
  void SetRowSizingAllowed(bool Value);
  bool GetSortLocal() const { return FSortLocal; }
  void SetSortLocal(bool Value) { FSortLocal = Value; }
  TColor GetEvenRowColor() const { return FEvenRowColorStored ? FEvenRowColor : GetColor(); }
  void SetEvenRowColor(TColor Value);
  bool IsEvenRowColorStored() const { return FEvenRowColorStored; }
  TColor GetOddRowColor() const { return FOddRowColorStored ? FOddRowColor : GetColor(); }
  void SetOddRowColor(TColor Value);
  bool IsOddRowColorStored() const { return FOddRowColorStored; }
  // Forwarded to the title parameters.
  Integer GetTitleHeight();
  void SetTitleHeight(Integer Value);
  Integer GetTitleLines();
  void SetTitleLines(Integer Value);
  Integer GetVTitleMargin();
  void SetVTitleMargin(Integer Value);
  bool GetUseMultiTitle();
  void SetUseMultiTitle(bool Value);
  // Each column's leaf title node (collection order), as the multi-level title was last laid out.
  const std::vector<TLeafCol>& GetLeafFieldArr() const { return FLeafFieldArr; }
  TCustomImageList* GetTitleImages();
  void SetTitleImages(TCustomImageList* Value);
  // Forwarded to the footer parameters.
  TFont* GetFooterFont();
  void SetFooterFont(TFont* Value);
  TColor GetFooterColor();
  void SetFooterColor(TColor Value);
  TFont* GetSortMarkerFont() const { return FSortMarkerFont.get(); }
  Integer GetStdDefaultRowHeight() const { return FStdDefaultRowHeight; }
  Integer GetExtraFirstColumnWidth() const { return FExtraFirstColumnWidth; }
  TDBGridKvState GetDBGridKvState() const { return FDBGridKvState; }
  bool GetFilterEditMode() const { return FFilterEditMode; }
  TCustomDBEditKv* GetFilterEdit() const { return FFilterEdit; }
  bool GetSearchPanelMode() const { return FSearchPanelMode; }
  bool GetInplaceSearching() const { return FInplaceSearching; }
  const String& GetInplaceSearchText() const { return FInplaceSearchText; }
  bool GetTimerActive() const { return FTimerActive; }
  Integer GetGridMasterCellWidth() const { return FGridMasterCellWidth; }
  Integer GetGridMasterCellHeight() const { return FGridMasterCellHeight; }
  Integer GetInRowPanelCol() const { return FInRowPanelCol; }
  TGroupDataTreeNodeKv* GetCurGroupDataNode() const { return FCurGroupDataNode; }
  // The group tree's flat list changed as its log of changes tells: only the rows that came or
  // went move, and only they and the groups whose records changed are measured (a change it
  // cannot follow so takes every row, as UpdateGroupedRowCount).
  void UpdateGroupedRows();
  // Whether a default column's width is written back to its field's DisplayWidth.
  bool GetUpdateFields() const { return FUpdateFields; }
  // The column whose filter the filter editor edits, followed wherever it moves while edited.
  Integer GetFilterCol();
  // A column filter's text was set other than by the filter editor: an editor holding that
  // column's text shows the new one.
  void ColumnFilterTextSet(TColumnKv* Column);
  // A column leaves the grid: a filter editor loaded from it closes, its unconfirmed text unstored,
  // and neither the editor's list nor the in-title list holds it any more.
  void FilterEditColumnFreed(TColumnKv* Column);
  // The column and group level whose filter list is open in a title; nil when none.
  TColumnKv* GetInTitleFilterListboxColumn() const { return FInTitleFilterListboxColumn; }
  TGridDataGroupLevelKv* GetInTitleFilterListboxGroupLevel() const { return FInTitleFilterListboxGroupLevel; }

  TBookmarkListKv* GetSelectedRows() const { return FBookmarks.get(); }
  TBookmarkListKv* GetBookmarks() const { return FBookmarks.get(); }
  TColumnsKvList* GetSortMarkedColumns() const { return FSortMarkedColumns.get(); }
  TDBGridLineParamsKv* GetGridLineParams();
  void SetGridLineParams(TDBGridLineParamsKv* Value);
  TDBGridBackgroundDataKv* GetBackgroundData();
  void SetBackgroundData(TDBGridBackgroundDataKv* Value);
  TColumnDefValuesKv* GetColumnDefValues();
  void SetColumnDefValues(TColumnDefValuesKv* Value);
  TDBGridTitleParamsKv* TitleParams() const { return FTitleParams.get(); }
  void SetTitleParams(TDBGridTitleParamsKv* Value);
  TDBGridIndicatorParamsKv* GetIndicatorParams() const { return FIndicatorParams.get(); }
  void SetIndicatorParams(TDBGridIndicatorParamsKv* Value);
  TDBGridFooterParamsKv* FooterParams() const { return FFooterParams.get(); }
  void SetFooterParams(TDBGridFooterParamsKv* Value);
  TGridTreeViewParamsKv* GetTreeViewParams() const { return FTreeViewParams.get(); }
  void SetTreeViewParams(TGridTreeViewParamsKv* Value);
  TDBGridKvIndicatorTitle* GetIndicatorTitle() const { return FIndicatorTitle.get(); }
  void SetIndicatorTitle(TDBGridKvIndicatorTitle* Value);
  TDBGridKvPopupMenuParams* GetPopupMenuParams() const { return FPopupMenuParams.get(); }
  void SetPopupMenuParams(TDBGridKvPopupMenuParams* Value);
  TGridEmptyDataInfoKv* GetEmptyDataInfo() const { return FEmptyDataInfo.get(); }
  void SetEmptyDataInfo(TGridEmptyDataInfoKv* Value);
  TSTDBGridKvFilter* GetSTFilter() const { return FSTFilter.get(); }
  void SetSTFilter(TSTDBGridKvFilter* Value);
  TDBGridKvSumList* GetSumList() const { return FSumList.get(); }
  void SetSumList(TDBGridKvSumList* Value);
  void SetSearchPanel(TDBGridSearchPanelKv* Value);
  TDBGridKvDataGroupsKv* GetDataGrouping() const { return FDataGrouping.get(); }
  void SetDataGrouping(TDBGridKvDataGroupsKv* Value);
  TRowDetailPanelKv* GetRowDetailPanel() const { return FRowDetailPanel.get(); }
  void SetRowDetailPanel(TRowDetailPanelKv* Value);
  TRowDetailPanelControlKv* GetRowDetailPanelControl() const { return FRowDetailControl; }
  TGridRowPanelKv* GetRowPanel() const { return FGridRowPanel.get(); }
  void SetRowPanel(TGridRowPanelKv* Value);
  TGridRowPanelKv* GetGridRowPanel() const { return FGridRowPanel.get(); }
  TDBGridMultiTitleTreeListKv* GetHeadTree() const { return FHeadTree.get(); }
  // Column's leaf in the multi-level title tree; nil without one.
  TDBGridMultiTitleNodeKv* GetColumnLeafNode(TColumnKv* Column) const {
    for (const TLeafCol& L : FLeafFieldArr)
      if (L.FColumn == Column) return L.FLeaf;
    return nullptr;
  }
  TSearchPanelControlKv* GetSearchPanelControl() const { return FSearchPanelControl; }
  TDBGridDrawTitleCellParamsKv* GetTitleCellDrawState() const { return FTitleCellDrawState.get(); }
  TGroupRowParamsKv* GroupRowParams() const { return FGroupRowParams.get(); }
  TGroupFooterParamsKv* GroupFooterParams() const { return FGroupFooterParams.get(); }
  TObjectListKv* GetHighlightTextParamsList() const { return FHighlightTextParamsList.get(); }
  // Made the first time it is asked for: a timer makes a window, which a grid that never searches
  // in place need not pay for.
  TTimer* GetInplaceSearchTimer();
  TDBGridKvSelection* GetSearchFilterSelection() const { return FSearchFilterSelection.get(); }

  // ---- Events -------------------------------------------------------------------------------------
#define DBGRIDKV_EVENT(T, Name)                      \
  T GetOn##Name() const { return FOn##Name; }        \
  void SetOn##Name(const T& Value) { FOn##Name = Value; }
  DBGRIDKV_EVENT(TDBGridKvNotifyEvent, ActiveGroupingStructChanged)
  DBGRIDKV_EVENT(TDBGridKvAdvDrawDataCellEvent, AdvDrawDataCell)
  DBGRIDKV_EVENT(TNotifyEvent, ApplyFilter)
  DBGRIDKV_EVENT(TDBGridKvBuildIndicatorTitleMenu, BuildIndicatorTitleMenu)
  DBGRIDKV_EVENT(TDBGridKvClickEvent, CellClick)
  DBGRIDKV_EVENT(TDBGridKvCheckRowHaveDetailPanelEvent, CheckRowHaveDetailPanel)
  DBGRIDKV_EVENT(TNotifyEvent, ColEnter)
  DBGRIDKV_EVENT(TNotifyEvent, ColExit)
  DBGRIDKV_EVENT(TMovedEvent, ColumnMoved)
  DBGRIDKV_EVENT(TNotifyEvent, ColWidthsChanged)
  DBGRIDKV_EVENT(TDBGridKvGroupFooterAggregateValueEvent, DataGroupFooterAggregateValue)
  DBGRIDKV_EVENT(TDBGridKvGroupFooterFinalizeValueEvent, DataGroupFooterFinalizeValue)
  DBGRIDKV_EVENT(TDBGridKvGroupFooterToDisplayTextEvent, DataGroupFooterToDisplayText)
  DBGRIDKV_EVENT(TDBGridKvDataGroupGetFooterParamsEvent, DataGroupGetFooterParams)
  DBGRIDKV_EVENT(TDBGridKvDataGroupGetRowParamsEvent, DataGroupGetRowParams)
  DBGRIDKV_EVENT(TDBGridKvDataGroupGetRowTextEvent, DataGroupGetRowText)
  DBGRIDKV_EVENT(TDBGridKvDataHintShowEvent, DataHintShow)
  DBGRIDKV_EVENT(TDrawColumnCellEvent, DrawColumnCell)
  DBGRIDKV_EVENT(TDrawDataCellEvent, DrawDataCell)
  DBGRIDKV_EVENT(TDBGridKvDrawTitleCellEvent, DrawTitleCell)
  DBGRIDKV_EVENT(TDBGridKvFillSTFilterListValuesEvent, FillSTFilterListValues)
  DBGRIDKV_EVENT(TGetCellKvParamsEvent, GetCellParams)
  DBGRIDKV_EVENT(TGetFooterParamsEvent, GetFooterParams)
  DBGRIDKV_EVENT(TGetDBGridKvRowHeightEvent, GetRowHeight)
  DBGRIDKV_EVENT(TDBGridKvGetTitleParamsEvent, GetTitleParams)
  DBGRIDKV_EVENT(TDBGridKvHintShowPauseEvent, HintShowPause)
  DBGRIDKV_EVENT(TGridKvCellMouseEvent, IndicatorTitleMouseDown)
  DBGRIDKV_EVENT(TDBGridKvNavigatorPanelButtonClickEvent, NavigatorPanelButtonClick)
  DBGRIDKV_EVENT(TDBGridKvRowDetailPanelHideEvent, RowDetailPanelHide)
  DBGRIDKV_EVENT(TDBGridKvRowDetailPanelShowEvent, RowDetailPanelShow)
  DBGRIDKV_EVENT(TDBGridSelectedRowsItemChangedKv, SelectedRowsItemChanged)
  DBGRIDKV_EVENT(TNotifyEvent, SelectionChanged)
  DBGRIDKV_EVENT(TNotifyEvent, SortMarkingChanged)
  DBGRIDKV_EVENT(TNotifyEvent, SumListAfterRecalcAll)
  DBGRIDKV_EVENT(TNotifyEvent, SumListRecalcAll)
  DBGRIDKV_EVENT(TDBGridKvClickEvent, TitleClick)
  DBGRIDKV_EVENT(TCheckTitleKvBtnEvent, CheckButton)
  DBGRIDKV_EVENT(TDrawFooterCellEvent, DrawFooterCell)
  DBGRIDKV_EVENT(TGetBtnParamsEvent, GetBtnParams)
  DBGRIDKV_EVENT(TGridMoveRecordsEventKv, MoveRecords)
  DBGRIDKV_EVENT(TTitleKvClickEvent, TitleBtnClick)
#undef DBGRIDKV_EVENT
  TNotifyEvent GetOnTopLeftChanged() const { return FOnTopLeftChanged; }
  void SetOnTopLeftChanged(const TNotifyEvent& Value) { FOnTopLeftChanged = Value; }

 protected:
  using TCustomDBAxisGridKv::GetDataCellParams;
  using TCustomGridKv::SelectionChanged;
  void ReadState(TReader* Reader) override;
  // The row detail panel's window is the grid's only child stored with a form.
  void GetChildren(TGetChildProc Proc, TComponent* Root) override;
  void CreateWnd() override;
  void DefaultHandler(void* Message) override;
  void DoEnter() override;
  // Posts the pending edit, or cancels an untouched insert with dgCancelOnExit; a post that
  // raises gives the focus back to the grid before the error goes on.
  void DoExit() override;
  bool CanEditModify() override;
  bool CanEditShow() override;
  // In the filter row, the cells of columns whose filter is hidden are skipped.
  bool CanSelectCell(Integer ACol, Integer ARow) override;
  bool CanEditAcceptChar(Char Key) override;
  bool AllowMouseDblClick(const TGridCoord& Cell, TMouseButton Button, TShiftState Shift,
                          const TPoint& GridMousePos, const TPoint& CellMousePos) override;
  TInplaceEdit* CreateEditor() override;
  TGridLineColorsKv* CreateGridLineColors() override;
  TGridBackgroundDataKv* CreateBackgroundData() override;
  TGridScrollBarKv* CreateScrollBar(TScrollBarKind AKind) override;
  TGridScrollBarPanelControlKv* CreateHorzScrollBarPanel() override;
  TGridScrollBarPanelControlKv* CreateVertScrollBarPanel() override;
  TSizeGripPanelKv* CreateCornerPanel() override;
  // With selected columns the whole block moves; otherwise the column moves and OnColumnMoved fires.
  void ColMoved(Integer FromIndex, Integer ToIndex) override;
  bool EndColumnDrag(Integer& Origin, Integer& Destination, const TPoint& MousePt) override;
  bool BeginColumnDrag(Integer& Origin, Integer& Destination, const TPoint& MousePt) override;
  void OutBoundaryChanged() override;
  void CreateParams(TCreateParams& Params) override;
  void CheckCurrentCellInRange() override;
  void CelLenChanged(TGridAxisDataKv* Axis, Integer Index, Integer OldLen) override;
  void CalcSizingState(Integer X, Integer Y, TGridStateKv& State, Integer& Index, Integer& SizingPos,
                       Integer& SizingOfs) override;
  bool IsSizingHitTest(Integer X, Integer Y) override;
  void PaintSizingLine() override;
  void GetSizingLineBounds(Integer& Start, Integer& Stop) override;
  void StartSizingLine() override;
  void FillEmptyArea(Integer ACol, Integer ARow, const TRect& ARect) override;
  void InvalidateHotTrackCell(TGridHotTrackSpotKv* Spot) override;
  bool HasGridLines(bool Horz) override;
  Integer GetVertLineWidth() override;
  Integer GetHorzLineWidth() override;
  bool IsTabStopCol(Integer ACol) override;
  bool GetDefaultDrawFocusFrame() override;
  bool IsSmoothHorzScroll() override;
  bool IsSmoothVertScroll() override;
  bool CanHotTrackCell(Integer ACol, Integer ARow) override;
  void GetCellContentRect(Integer ACol, Integer ARow, TRect& ARect) override;
  TGridCellFillStyleKv GetFixedCellFillStyle() override;
  void DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState State) override;
  void PaintOutBoundaryTop(const TRect& ARect) override;
  void FocusCell(Integer ACol, Integer ARow, bool MoveAnchor) override;
  void ColWidthsChanged() override;
  void SetColWidth(Integer Index, Integer Value) override;
  void RowHeightsChanged() override;
  void GetHorzScrollBarParams(Integer& Position, Integer& Min, Integer& Max, Integer& PageSize) override;
  void GetVertScrollBarParams(Integer& Position, Integer& Min, Integer& Max, Integer& PageSize) override;
  void VertScroll(Integer ScrollCode, Integer Pos) override;
  void DrawMoveLine() override;
  void HideMoveLine() override;
  void ExtendSelection(TGridScrollDirectionsKv Directions) override;
  void DefaultCellMouseClick(const TGridCoord& Cell, TMouseButton Button, TShiftState Shift,
                             const TRect& ACellRect, const TPoint& GridMousePos, const TPoint& CellMousePos) override;
  void GridTimerTick(TObject* Sender) override;
  void UpdateInternalColors() override;
  // Themed only where the theme draws the selection's element: elsewhere the classic look.
  bool IsThemedSelectionCell(TGridDrawState State) override;
  void UpdateHotTrack(Integer X, Integer Y) override;
  // The hot cell over a panel cell (grid cell Cell): the column under the point, and the text
  // bound under the mouse inside that column.
  void UpdateRowPanelHotTrack(Integer X, Integer Y, const TGridCoord& Cell);
  void UpdateEdit() override;
  void UpdateText() override;
  // The filter editor's keys: moving between filter columns and leaving the row.
  void EditorKeyDownHook(TObject* Sender, Word& Key, TShiftState Shift) override;
  void EditorKeyPressHook(TObject* Sender, Char& Key) override;
  String GetEditMask(Integer ACol, Integer ARow) override;
  String GetEditText(Integer ACol, Integer ARow) override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void KeyPress(Char& Key) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void DblClick() override;
  bool DoMouseWheel(TShiftState Shift, Integer WheelDelta, const TPoint& MousePos) override;
  bool DoMouseWheelDown(TShiftState Shift, const TPoint& MousePos) override;
  bool DoMouseWheelUp(TShiftState Shift, const TPoint& MousePos) override;
  void FlatChanged() override;
  void Paint() override;
  void Loaded() override;
  void ChangeScale(Integer M, Integer D, bool IsDpiChange) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // The bars under "Columns", then the legacy entries older forms hold (read, never written).
  void DefineProperties(TFiler* Filer) override;
  void WndProc(TMessage& Message) override;
  // Ends Ctrl-held sort marking at the release of Ctrl.
  void KeyUp(Word& Key, TShiftState Shift) override;
  TCursor GetHitTestCursor(const TPoint& Pos) override;
  void CancelMode() override;
  void AxisScrolled(Int64 OldLeftPos, Int64 OldTopPos) override;
  void ScrollBarLayoutChanged() override;
  bool FullRepaintOnScroll() override;
  // The message handlers (Messages.cpp, Hints.cpp).
  void WMSetFocusGrid(TWMSetFocus& Message);
  void WMKillFocusGrid(TWMKillFocus& Message);
  void WMSizeGrid(TWMSize& Message);
  void WMCommandGrid(TWMCommand& Message);
  void WMButtonDownGrid(TWMMouse& Message);
  void WMWinIniChangeGrid(TMessage& Message);
  void WMDeferredLayoutGrid(TMessage& Message);
  void CMHintShowGrid(TCMHintShow& Message);
  void CMHintShowPauseGrid(TCMHintShowPause& Message);
  // The column a hint at client point P speaks for, with its cell (ACellRect comes in as the grid
  // cell's): in the row panel the column under the point and its own cell.
  TColumnKv* HintColumnAt(const TPoint& P, const TGridCoord& Cell, TRect& ACellRect);
  void CMMouseWheelGrid(TCMMouseWheel& Message);
  void CMMouseLeaveGrid(TCMMouseLeave& Message);
  void CMFontChangedGrid(TMessage& Message);
  // Applies pending Ctrl-held sort marking.
  void EndSortMarking();
  // Whether the vertical scroll bar showed when the columns were last fitted to the client.
  bool FFittedToVertScrollBar = false;

  // ---- Fields, in the order of the grid's data model ------------------------------------------
  TDBGridKvAllowedSelections FAllowedSelections;
  bool FAutoDrag = false;
  bool FSelectedCellPressed = false;
  std::unique_ptr<TBookmarkListKv> FBookmarks;
  // Over the in-memory table: the selected records may have gone or changed order since the list
  // was last refreshed (the table says so by its view events).
  bool FBookmarksStale = true;
  TDBGridKvCenter* FCenter = nullptr;  // not owned; it drops the grid when it goes
  String FCompleteKeyPress;
  Integer FContraColCount = 0;
  bool FCurGroupDataListBof = false;
  bool FCurGroupDataListEof = false;
  TGroupDataTreeNodeKv* FCurGroupDataNode = nullptr;  // a node of the group tree, not owned
  std::unique_ptr<TDBGridKvDataGroupsKv> FDataGrouping;
  std::unique_ptr<TObjectListKv> FDrawnGroupList;
  bool FDSMouseCapture = false;
  TGridEditActionsKv FEditActions;
  TEditButtonsShowOptionsKv FEditButtonsShowOptions;
  std::unique_ptr<TGridEmptyDataInfoKv> FEmptyDataInfo;
  TColor FEvenRowColor = clWindow;
  bool FEvenRowColorStored = false;
  bool FFetchingRecords = false;
  Integer FFilterCol = -1;
  // The column the filter editor's text was loaded from, a reference its destructor lets go of;
  // FFilterCol follows it while filter editing is on.
  TColumnKv* FFilterEditColumn = nullptr;
  TComponentRef<TCustomDBEditKv> FFilterEdit;  // owned by the grid as a component, made on first use
  bool FFilterEditMode = false;
  bool FFilterListAccepted = false;  // the filter editor's list closed with acceptance
  Integer FFilterApplying = 0;       // filters being applied, whose end places the filter editor
  std::unique_ptr<TDBGridFooterParamsKv> FFooterParams;
  std::unique_ptr<TGridRowPanelKv> FGridRowPanel;
  std::unique_ptr<TObjectListKv> FHighlightTextParamsList;
  bool FInColExit = false;
  Byte FIndicatorOffset = 0;
  TDBGridKvIndicatorOptions FIndicatorOptions;
  std::unique_ptr<TDBGridIndicatorParamsKv> FIndicatorParams;
  std::unique_ptr<TDBGridKvIndicatorTitle> FIndicatorTitle;
  Integer FInRowPanelCol = 0;
  // The panel column and grid row the cell editor was loaded for; -1 when it holds none.
  Integer FInplacePanelCol = -1, FInplacePanelRow = -1;
  std::unique_ptr<TObjectListKv> FInstantReadDataNodes;
  std::unique_ptr<TBitmap> FLoadingModeBitmap;
  Integer FLoadingModeCallCount = 0;
  String FLoadingModeText;
  bool FLoadingShowText = false;
  bool FLockAutoShowCurCell = false;
  TColor FOddRowColor = clWindow;
  bool FOddRowColorStored = false;
  Integer FOldActiveRecord = -1;
  // Shadows the base grid's option set of the same name.
  TDBGridOptions FOptions;
  TDBGridKvOptions FOptionsKv;
  std::unique_ptr<TDBGridKvPopupMenuParams> FPopupMenuParams;
  Integer FRecNoTextWidth = 0;
  std::unique_ptr<TRowDetailPanelKv> FRowDetailPanel;
  bool FSelecting = false;
  std::unique_ptr<TDBGridKvSelection> FSelection;
  TBookmark FSelectionAnchor;
  bool FSelfChangingFooterFont = false;
  bool FSelfChangingTitleFont = false;
  Integer FSelRow = -1;
  bool FShowingLoadingMode = false;
  bool FSizeChanged = false;
  bool FSortLocal = false;
  std::unique_ptr<TFont> FSortMarkerFont;
  bool FSortMarking = false;
  bool FSortMarkedColumnLeft = false;
  bool FFilterApplyWhenOpen = false;
  std::unique_ptr<TSTDBGridKvFilter> FSTFilter;
  TDBGridKvStyle* FStyle = nullptr;  // not owned; it drops the grid when it goes
  std::unique_ptr<TThemedCellPicturesKv> FThemedPictures;
  // The grid-wide facts of the border lines, taken once a paint (they are asked for every border
  // of every cell, and each colour asks the theme); outside a paint they are taken every time.
  std::unique_ptr<TCellLineFactsKv> FPaintLineFacts;
  bool FPaintLineFactsOn = false;
  bool FPaintLineFactsTaken = false;
  bool FSumListRecalcing = false;
  // FTimerActive is the axis grid's.
  std::unique_ptr<TChangeLink> FTitleImageChangeLink;
  Byte FTitleOffset = 0;  // nothing sets it
  std::unique_ptr<TDBGridTitleParamsKv> FTitleParams;
  bool FTopLeftVisible = false;
  std::unique_ptr<TGridTreeViewParamsKv> FTreeViewParams;
  bool FTryUseMemTableInt = false;
  TDBGridKvNotifyEvent FOnActiveGroupingStructChanged;
  TDBGridKvAdvDrawDataCellEvent FOnAdvDrawDataCell;
  TNotifyEvent FOnApplyFilter;
  TDBGridKvBuildIndicatorTitleMenu FOnBuildIndicatorTitleMenu;
  TDBGridKvClickEvent FOnCellClick;
  TDBGridKvCheckRowHaveDetailPanelEvent FOnCheckRowHaveDetailPanel;
  TNotifyEvent FOnColEnter;
  TNotifyEvent FOnColExit;
  TMovedEvent FOnColumnMoved;
  TNotifyEvent FOnColWidthsChanged;
  TDBGridKvGroupFooterAggregateValueEvent FOnDataGroupFooterAggregateValue;
  TDBGridKvGroupFooterFinalizeValueEvent FOnDataGroupFooterFinalizeValue;
  TDBGridKvGroupFooterToDisplayTextEvent FOnDataGroupFooterToDisplayText;
  TDBGridKvDataGroupGetFooterParamsEvent FOnDataGroupGetFooterParams;
  TDBGridKvDataGroupGetRowParamsEvent FOnDataGroupGetRowParams;
  TDBGridKvDataGroupGetRowTextEvent FOnDataGroupGetRowText;
  TDBGridKvDataHintShowEvent FOnDataHintShow;
  TDrawColumnCellEvent FOnDrawColumnCell;
  TDrawDataCellEvent FOnDrawDataCell;
  TDBGridKvDrawTitleCellEvent FOnDrawTitleCell;  // published as OnDrawTitleCell
  TDBGridKvFillSTFilterListValuesEvent FOnFillSTFilterListValues;
  TGetCellKvParamsEvent FOnGetCellParams;
  TGetFooterParamsEvent FOnGetFooterParams;
  TGetDBGridKvRowHeightEvent FOnGetRowHeight;
  TDBGridKvGetTitleParamsEvent FOnGetTitleParams;
  TDBGridKvHintShowPauseEvent FOnHintShowPause;
  TGridKvCellMouseEvent FOnIndicatorTitleMouseDown;
  TDBGridKvNavigatorPanelButtonClickEvent FOnNavigatorPanelButtonClick;
  TDBGridKvRowDetailPanelHideEvent FOnRowDetailPanelHide;
  TDBGridKvRowDetailPanelShowEvent FOnRowDetailPanelShow;
  TDBGridSelectedRowsItemChangedKv FOnSelectedRowsItemChanged;
  TNotifyEvent FOnSelectionChanged;
  TNotifyEvent FOnSortMarkingChanged;
  TNotifyEvent FOnSumListAfterRecalcAll;
  TNotifyEvent FOnSumListRecalcAll;
  TDBGridKvClickEvent FOnTitleClick;
  // FOnTopLeftChanged is the axis grid's.
  bool FWheelEventChildWheelControl = false;
  bool FAntiSelection = false;
  bool FAutoFitColWidths = false;
  bool FCellTreeElementMouseDown = false;
  bool FColWidthsChanged = false;
  std::unique_ptr<TBitmap> FCurrentStyleCellBitmap;
  bool FDataAdding = false;
  Integer FDataRowMoveLeftBoundary = 0;
  Integer FDataRowMoveRightBoundary = 0;
  bool FDataRowMoveVisible = false;
  bool FDataTracking = false;
  TDBGridKvState FDBGridKvState = dgsNormal;
  bool FDefaultRowChanged = false;
  TRect FDragCellRect;
  Integer FExtraFirstColumnWidth = 0;
  TDatasetFeaturesKv* FEventFilterDataSetFeatures = nullptr;  // the registry's
  TMemTableFilterItemKv* FFilterObj = nullptr;                // the table's extra filter item
  Integer FFooterRowCount = 0;
  Integer FFrozenCols = 0;
  Integer FGridMasterCellHeight = 0;
  Integer FGridMasterCellWidth = 0;
  Integer FGroupDataMovingIndex = -1;
  Integer FGroupPanelDragDataCol = -1;  // the column a column drag over the grouping panel carries
  std::unique_ptr<TGroupFooterParamsKv> FGroupFooterParams;
  std::unique_ptr<TPopupMenu> FGroupFooterPopupMenu;  // made on first use
  std::unique_ptr<TGroupRowParamsKv> FGroupRowParams;
  std::unique_ptr<TDBGridMultiTitleTreeListKv> FHeadTree;
  Integer FHotTrackEditButton = -1;
  Integer FHTitleMargin = 0;
  bool FIndicatorPressed = false;
  // With the base grid's FInplaceRow: the editor's place in row-panel mode.
  Integer FInplaceColInRowPanel = -1;
  bool FInplaceSearching = false;
  bool FInplaceSearchingInProcess = false;
  String FInplaceSearchText;
  Integer FInplaceSearchTimeOut = 0;
  std::unique_ptr<TTimer> FInplaceSearchTimer;
  bool FInplaceSearchTimerActive = false;
  bool FInternalUpdatingDatasetPos = false;
  TColor FInternalCurrentStyleCellColor = clNone;
  Integer FInternalCurrentStyleCellColorLuminance = 0;
  // Whether the theme draws the selected item's elements of the themed selection style.
  bool FSelectionElementDrawn = true;
  TColumnKv* FInTitleFilterListboxColumn = nullptr;
  TGridDataGroupLevelKv* FInTitleFilterListboxGroupLevel = nullptr;
  bool FInTitleFilterListboxVisible = false;
  // The shared form showing a title's filter list, while the list is open: it calls the grid back.
  TComponentRef<TCustomDropDownFormKv> FInTitleFilterForm;
  TComponentRef<TDataSet> FEventFilterDataSet;
  TFilterRecordEvent FLastFilterPanelEvent;
  Integer FLastVisibleCol = -1;
  std::vector<TLeafCol> FLeafFieldArr;
  TBookmark FLockedBookmark;
  Integer FLockRowPosFromDatasetPos = 0;
  Variant FLookedKeyValue;
  Integer FLookedOffset = 0;
  Integer FLookedTopPos = 0;
  Integer FMinAutoFitWidth = 0;
  bool FMouseInTrackRowRect = false;
  TShiftState FMouseShift;
  TBookmark FMoveBookmarkSour;
  Integer FMoveRowDest = -1;
  Integer FMoveRowDestLevel = -1;
  Integer FMoveRowLeftBounds = 0;
  Integer FMoveRowSour = -1;
  Integer FMoveRowSourLevel = -1;
  Integer FNewRowHeight = 0;
  TGridCoord FOldTopLeft;
  TCheckTitleKvBtnEvent FOnCheckButton;
  TDrawFooterCellEvent FOnDrawFooterCell;
  TGetBtnParamsEvent FOnGetBtnParams;
  TGridMoveRecordsEventKv FOnMoveRecords;
  TTitleKvClickEvent FOnTitleBtnClick;
  bool FPressed = false;
  Integer FPressedCol = -1;
  Integer FPressedDataCol = -1;
  Integer FPressedDataGroupLevelIdx = -1;
  TComponentRef<TRowDetailPanelControlKv> FRowDetailControl;  // owned by the grid as a component
  Integer FRowLines = 0;
  Integer FRowselCheckboxesWidth = 0;
  bool FRowSizingAllowed = false;
  bool FSearchPanelMode = false;
  String FSearchFilter;
  std::unique_ptr<TDBGridKvSelection> FSearchFilterSelection;
  bool FSearchFilteringInProgress = false;
  // The searching text prepared for the search without case (TextCaseKv), made once a filtering.
  std::shared_ptr<const TTextPartKv> FSearchPart;
  UInt64 FSearchFilteringStartTime = 0;  // 64-bit ticks: no wrap after 49 days
  bool FSearchFilteringWaitStarted = false;
  std::unique_ptr<TDBGridSearchPanelKv> FSearchPanel;
  TComponentRef<TSearchPanelControlKv> FSearchPanelControl;  // owned by the grid as a component
  bool FSelectionAnchorSelected = false;
  std::unique_ptr<TColumnsKvList> FSortMarkedColumns;
  TShiftState FStartShiftState;
  Integer FStdDefaultRowHeight = 0;
  Integer FStdDefaultTextHeight = 0;
  std::unique_ptr<TDBGridKvSumList> FSumList;
  bool FSuppressDataSetChanged = false;
  std::unique_ptr<TDBGridDrawTitleCellParamsKv> FTitleCellDrawState;
  Integer FTitleHeightFull = 0;
  Integer FTitleRowHeight = 0;
  Integer FToMoveColumnIndex = -1;
  Integer FToMoveInRowLinePos = 0;
  TPoint FTopLeftCellOffset;
  bool FTracking = false;
  TRect FTrackingStateRect;
  bool FUpdateFields = false;
  TScrollBarVisibleModeKv FVertScrollBarVisibleMode = sbAutoShowKv;
  bool FWholeGridChanged = false;
  // The view rows the table reported changed in place since the last data change, and whether
  // it reported more than that (rows inserted, deleted, moved, a new view).
  std::vector<Integer> FViewRowsChanged;
  bool FViewReshaped = false;
  // Grouped: the rows those changes repaint (the records' rows, their groups' footers).
  std::vector<Integer> FGroupRowsToRepaint;
  // The parts of the window asked to repaint since the last message, paint, scroll or validation:
  // an edit and its post ask for the row and the footers several times, each a round trip.
  std::vector<TRect> FAskedRepaint;
  // While set, the rectangles asked to repaint are gathered here (InvalidateRowsAtOnce).
  std::vector<TRect>* FRepaintCollected = nullptr;
  // The rows, and the footer rows with Footers, repainted through one request.
  void InvalidateRowsAtOnce(const std::vector<Integer>& Rows, bool Footers);
  bool FUpdatingDataRowHeightsNeeded = false;
  // The visible columns in display order, beside the axis grid's visible bars.
  std::unique_ptr<TColumnsKvList> FVisibleColumns;

 private:
  friend class TGridDataLinkKv;
  // The filter editor's and the in-title list's handlers (FilterEditing.cpp).
  void FilterEditKeyPress(TObject* Sender, Char& Key);
  void FilterEditExit(TObject* Sender);
  void FilterEditClosingUp(TObject* Sender, bool& Accept);
  void FilterEditCloseUp(TObject* Sender, bool Accept);
  void FilterEditGetItemsList(TObject* Sender);
  void InTitleFilterListClosed(TCustomForm* Form, bool Accept, TDynVarsKv* DynParams, TDropDownFormSysParams* SysParams);
  // Whether the search part of the record test applies (SearchFilter.cpp).
  bool SearchFilterAccepts(TDataSet* DataSet);
  // The group rows' indent unit, and the tree area of a record or footer row, whose bottom rises
  // above the line it draws (GroupRows.cpp).
  Integer GroupIndentUnit();
  void PaintGroupTreeArea(TRect& ARect, TGroupDataTreeNodeKv* Node, Integer DataRow, bool FooterRow);
  // A footer row as tall as its tallest column item.
  Integer GroupFooterRowHeight(TGridDataGroupFooterKv* Footer);
  // The center's default found nothing to sort the dataset: the markers go (DataSetFeatures.cpp).
  void TakeBackUnappliedSortMarkers();
  // The parameter objects reach the grid's font flags, its title-image link and base options.
  friend class TDBGridLineParamsKv;
  friend class TDBGridTitleParamsKv;
  friend class TDBGridFooterParamsKv;
  friend class TSTDBGridKvFilter;
  // The detail panel's settings and window reach its events and the grid's scrolling.
  friend class TRowDetailPanelKv;
  friend class TRowDetailPanelControlKv;
  // The filter list's filling reads values while the grid ignores the dataset's changes.
  friend class TDBGridKvCenter;
  // The group tree reads and restores the grid's position flag around its own moves.
  friend class TGroupDataTreeNodeKv;
  // The style reads the colours and states the grid paints with.
  friend class TDBGridKvStyle;
  // The search panel paints with the grid's internal colours, brought up to date first.
  friend class TDBGridSearchPanelControlKv;
  friend class TDBGridKvNavigatorPanel;
  // Focus taken when a paint starts (PaintFocused...); Valid only while the grid paints.
  struct TPaintFocusKv {
    bool Valid = false, Focused = false, FocusWithin = false, EditorFocused = false;
  };
  TPaintFocusKv FPaintFocus;
  bool FOverlayOnSolidFill = false;  // the cell's background was just filled with the brush
  // What the current-cell colour was last measured for (UpdateInternalColors).
  struct TCurrentCellColorKeyKv {
    Integer SelectionStyle = -1;
    bool Themes = false;
    const void* Services = nullptr;
    TColor SelectionColor = clNone;
    bool operator==(const TCurrentCellColorKeyKv&) const = default;
  } FCurrentCellColorKey;
  void UpdateCurrentStyleCellColor();
  // The title tree fills the leaf array from the columns.
  friend class TDBGridMultiTitleTreeListKv;
  friend class TDBGridColumnsKv;
  // A list copied in marks the grid's selected rows for the next refresh.
  friend class TBookmarkListKv;
  // The cell editor hands the grid's own keys to KeyDown.
  friend class TDBGridInplaceEdit;
  // The key steps (Keyboard.cpp).
  void DownStep(bool Select, TShiftState Shift);
  void UpStep(bool Select, TShiftState Shift);
  void TabStep(bool GoForward);
  void RowPanelVertStep(bool GoDown);
  void CtrlKeyDown(Word& Key, TShiftState Shift);
  void PlainKeyDown(Word& Key, TShiftState Shift);
  bool ShortCutKeyDown(Word& Key, TShiftState Shift);
  void ClearCheckboxValue(Word& Key, TShiftState Shift);
  void NumericKeyDown(Word Key);
  void EnterFilterRow();
  void WMCharGrid(TMessage& Message);
  // The merged captions above Node, from its parent upward, each drawn once per paint; NodeRect is
  // Node's own band.
  void DrawMultiTitleCaptions(TDBGridMultiTitleNodeKv* Node, const TRect& NodeRect, bool EndEllipsis,
                              bool AllSelected);
  void Construct();
  void SumListChanged(TObject* Sender);
  void SumListRecalcAll(TObject* Sender);
  void SumListAfterRecalcAll(TObject* Sender);
  void TitleImageListChange(TObject* Sender);
  // ReadState's reader handlers: the detail panel's window stands in for the one a stream names.
  void ReaderCreateComponent(TReader* Reader, TComponentClass ComponentClass, TComponent*& Component);
  void ReaderAncestorNotFound(TReader* Reader, const String& ComponentName, TComponentClass ComponentClass,
                              TComponent*& Component);
  // The block move of the selected columns to grid column ToIndex (FromIndex the dragged one).
  void MoveSelectedColumns(Integer FromIndex, Integer ToIndex);
  void SyncBaseGridOptions();
  // Grouping works and the current group node is a group row or a group footer.
  bool CurrentGroupNodeIsNotRecord();
  static bool GroupNodeIsRecord(TGroupDataTreeNodeKv* Node);
  static TGroupDataTreeNodeTypeKv GroupNodeType(TGroupDataTreeNodeKv* Node);
  // MoveBy, with AppendAtEnd handed to the grouped move (Down on the last record row).
  Integer MoveByAppending(Integer Distance, bool AppendAtEnd);
  // The moves of the grouped keys (GroupedNavigation.cpp): Insert into the node's group, and Tab
  // to the next or the previous row's first or last tab column.
  void GroupNodeAppendRecord(TGroupDataTreeNodeKv* Node);
  void GroupRowTabStep(bool GoForward);
  // The overlay of a painted data cell (its colour and alpha), one decision for both its users.
  TDataCellOverlayKv DataCellOverlay(const TGridCoord& Cell, const TGridCoord& AreaCell, TColCellParamsKv* P);
  // The group tree is inside an update bracket.
  bool GroupTreeUpdating();
  // The group tree rebuilt from the table's view (while grouping works).
  void GroupTreeRebuild();
  // The group tree's side of the row heights: every node measures itself again when next read.
  void GroupTreeUpdateAllDataRowHeights();
  // The height of the group tree's row being read (0: none, the record's own height applies).
  Integer GroupTreeInstantReadRowHeight();
  // The footer rows start with the grid-level group totals while grouping works: how many there
  // are, and the root's footer node (and its footer) a footer row shows, nil past them.
  Integer GridGroupFooterRowCount();
  TGroupDataTreeNodeKv* GridGroupFooterNode(Integer FooterRow, TGridDataGroupFooterKv*& Footer);
  // Set while every data row is refitted: a new height then repaints nothing by itself.
  bool FRefittingAllRows = false;
  // Runs a refit of data rows in one paint lock and layout block (the scroll bars and the paint
  // follow once, when a height changed); Refit sets Changed when it changed one.
  void RefitDataRows(const std::function<void(bool& Changed)>& Refit);
  // Every data row had the standard height when the last refit of all rows ended, and no row
  // height changed since (a new standard height or new rows are checked when it is read): a refit
  // that would give every row the standard height again then walks no row.
  bool FDataRowHeightsStandard = false;
  Integer FDataRowHeightsStandardHeight = 0;
  // Grouped: the last walk gave every row of this many its height, and none changed since.
  Integer FGroupRowHeightsWalkedRows = -1;
  // The table's view event, while grouping works, to the group tree (OldRowNum: a move's old row).
  void GroupTreeViewEvent(Integer RowNum, TMTViewEventTypeKv Event, Integer OldRowNum = -1);
  // A changed record of a grouped grid: in place, its rows to repaint; else the view reshaped.
  void GroupedRecordChanged(Integer RowNum);
  // Whether a change of the current record's values shows in its own row and the footers alone.
  bool RecordRepaintsAlone();
  // Whether the rows a change names repaint alone: nothing else shows their values or heights.
  bool ChangedRowsRepaintAlone();
  // Whether the table changed the current record alone, in place, since the last data change
  // (grouped: the records it changed, with GroupRows the rows they repaint); starts the next count.
  bool TakeChangeInPlace(std::vector<Integer>& GroupRows);
  bool EditorsFocused();
  bool FilterEditFocused();
  // The dataset FIntMemTable belongs to: a table being destroyed is not called.
  TComponentRef<TDataSet> FIntMemTableDataSet;
  void ReadLegacyVTitleMargin(TReader* Reader);
  void ReadLegacyUseMultiTitle(TReader* Reader);
  void ReadLegacyTitleHeight(TReader* Reader);
  void ReadLegacyTitleLines(TReader* Reader);
  void ReadLegacyFooterColor(TReader* Reader);
  void WriteNothing(TWriter*) {}
  // RealignSearchPanel is running (the layout it starts comes back to it).
  bool FRealigningSearchPanel = false;

  // The layout pass's steps (Layout.cpp) and the rows (RowLayout.cpp).
  TGridOptionsKv BaseGridOptionsFor(TDBGridOptions Value, TDBGridKvOptions ValueKv);
  // dgColumnResize stands for both dghColumnResize and dghColumnMove: the pair about to be
  // stored is made to agree, and the base grid's sizing and moving follow it.
  void SyncColumnSizingOptions(TDBGridOptions& NewOptions, TDBGridKvOptions& NewOptionsKv);
  void LayoutColumnCounts();
  void CalcDefaultRowHeight();
  void FitColWidthsToClient();
  void CalcTitleRowHeight();
  // Runs the layout pass again once the messages queued now are through.
  void DeferLayout();
  // The rows follow the dataset's records one to one (view scrolling over an in-memory table).
  bool ReadsViewRows() { return IsMemTableDataSet(); }
  // Grouping works and shows rows: the grid's rows are the group tree's visible nodes.
  bool ReadsGroupNodes();
  void UpdateBufferedRowCount();
  void UpdateViewRowCount();
  void FetchRecordsOnDemand();
  void SetFooterRowHeights();
  Integer FilterRowHeight();
  // The base default row height becomes Height; the rows take it through the default length.
  void ResetRowHeights(Integer Height);
  // Moves the current cell to ARow of the current column (the first scrolling one when the
  // current column is fixed), scrolling it into view when Show.
  void MoveCurrentRow(Integer ARow, bool Show);
  bool AutoShowCurrentCell();
  // The active records saved by nested instant reads without an in-memory table.
  std::vector<Integer> FInstantReadSavedRecords;
  // What the base grid's boundaries follow of the axes (counts, fixed and trailing lengths, the
  // extents), as last laid out: a layout pass renews the boundaries mid-way only when it changed it.
  std::vector<Integer> BoundariesShape();
  std::vector<Integer> FLaidOutShape;
  void RenewBoundaries();
  // The picture the grid shows while a loading fade runs (nil otherwise).
  TBitmap* FLoadingFrame = nullptr;
  void RenderLoadingFade(TBitmap* From, TBitmap* To, Integer Duration);
  void CaptureGridImage(TBitmap* Image);

  // Mouse handling and hot tracking (Mouse.cpp, HotTrack.cpp).
  // Row-panel layout editing by mouse (ColumnMoving.cpp).
  void RowPanelTitleMouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  void RowPanelDataCellMouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  void RowPanelTitleMouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  void RowPanelDataCellMouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  void RowPanelFillColumnWidth(Integer Index);
  void DrawRowPanelMoveMarker();
  // One auto-scroll step of a moved row-panel column; true when the panel scrolled.
  bool RowPanelMoveAutoScroll(Integer Direction);
  TPoint RowPanelMoveReference();
  // The row-panel column move hands the drag to the group panel here.
  void HandRowPanelMoveToGroupPanel(TShiftState Shift, Integer X, Integer Y);
  bool FTitleDragWinShown = false;
  Integer FRowPanelMoveDirection = 0;
  // The line height the placements were last laid out with.
  Integer FRowPanelLineHeight = 0;
  // The client rectangle of the data cells: right of the fixed columns, below the titles and the
  // filter row, up to the rolling boundaries.
  TRect DataAreaRect();
  // The height of the column's own caption band in a multi-level title (0 without one).
  Integer TitleLeafHeight(Integer DataCol);
  // The group tree node of a data row while grouping works (nil otherwise).
  TGroupDataTreeNodeKv* GroupNodeOfRow(Integer ARow);
  // A cell that shows a record's value: no title, filter row, footer, indicator or group row.
  bool RecordDataCell(const TGridCoord& Cell);
  // The column of a grid column, or nil for the indicator and beyond the columns.
  TColumnKv* ColumnOfGridCol(Integer ACol);
  // The release of a press that started in an in-cell place box: its control's InCellMouseUp.
  void ReleaseInCellPlaceBox(TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  // The dotted line of untraced fixed-column sizing is drawn (XOR: drawn again erases it).
  bool FSizingLineShown = false;
  void DrawDottedSizingLine();
  // UpdateRowDetailPanel is running (a row height it sets comes back to it).
  bool FUpdatingRowDetailPanel = false;
  // The grid row whose height holds the open detail panel (-1: none).
  Integer FRowDetailHeightRow = -1;
  // The record-moving line at the target row from Left to the end of the drawn columns (RecordMoving.cpp).
  void ShowDataRowMoveLine(Integer Left);
  void HideDataRowMoveLine();
  // Optimal widths (ColumnWidths.cpp): the title's width, and the widths grown to the current
  // record's text and to the footers.
  Integer OptimalTitleWidth(TColumnKv* Column);
  Integer OptimalDataWidth(TColumnKv* Column);
  Integer OptimalFooterWidth(TColumnKv* Column, Integer Width);
  // ColWidthsChanged's steps inside the filter row's update bracket.
  void ColWidthsWrittenBack();
  // A visible column's cell is not as wide as the column (a user sized it).
  bool CellWidthsDifferFromColumns();
};

// The published grid.
class TDBGridKv : public TCustomDBGridKv {
  DECLARE_CLASS(TDBGridKv, TCustomDBGridKv)
 public:
  using TCustomDBGridKv::TCustomDBGridKv;
  PUBLISHED_DECL(TDBGridKv);
};
