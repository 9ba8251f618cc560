#pragma once
// The data grid's option sets, states and small records, shared by the grid and the objects it
// owns. The sets keep their ordinal values (OptionsKv is stored in 32 bits), since forms store
// them by name and settings by value.

#include "framework/TypInfo.h"
#include "framework/db/DataSet.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisCellParams.h"
// TCheckTitleKvBtnEvent, TDrawColumnCellEvent, TGetCellKvParamsEvent and TTitleKvClickEvent.
#include "kvlib/axisgrid/dbaxisgrids/DropDownBox.h"
#include "kvlib/foundation/DBGridServicesKv.h"
#include "kvlib/foundation/toolctrls/LibManager.h"
#include "kvlib/foundation/toolctrls/Painting.h"

class TCustomDBGridKv;
class TDBGridKv;
class TColumnKv;
class TDBGridColumnsKv;
class TDBGridKvStyle;
class TDBGridKvCenter;
class TDBAxisGridDataHintParamsKv;
class TDBGridDrawTitleCellParamsKv;
class TDBGridMultiTitleNodeKv;
class TGridDataGroupFooterColumnItemKv;
class TGridDataGroupFooterKv;
class TGroupDataTreeNodeKv;
class TGroupFooterParamsKv;
class TGroupRowParamsKv;
class TPopupMenu;
class TStrings;

// ---- Options ----------------------------------------------------------------------------------

DECLARE_ENUM(TDBGridOption, dgEditing, dgAlwaysShowEditor, dgTitles, dgIndicator, dgColumnResize, dgColLines,
             dgRowLines, dgTabs, dgRowSelect, dgAlwaysShowSelection, dgConfirmDelete, dgCancelOnExit, dgMultiSelect)
using TDBGridOptions = Set<TDBGridOption, 16>;

DECLARE_ENUM(TDBGridKvOption, dghFixed3D, dghFrozen3D, dghFooter3D, dghData3D, dghResizeWholeRightPart,
             dghHighlightFocus, dghClearSelection, dghFitRowHeightToText, dghAutoSortMarking, dghMultiSortMarking,
             dghEnterAsTab, dghTraceColSizing, dghIncSearch, dghPreferIncSearch, dghRowHighlight,
             dghDblClickOptimizeColWidth, dghDialogFind, dghRecordMoving, dghShowRecNo, dghColumnResize,
             dghColumnMove, dghAutoFitRowHeight, dghHotTrack, dghExtendVertLines)
using TDBGridKvOptions = Set<TDBGridKvOption, 32>;

DECLARE_ENUM(TDBGridKvIndicatorOption, gioShowRowIndicatorKv, gioShowRecNoKv, gioShowRowselCheckboxesKv)
using TDBGridKvIndicatorOptions = Set<TDBGridKvIndicatorOption, 8>;

// TDBGridKvSelectionType is the foundation's (gstRecordBookmarks ... gstNon).
using TDBGridKvAllowedSelections = Set<TDBGridKvSelectionType, 8>;

DECLARE_ENUM(TGridEditActionKv, geaCutKv, geaCopyKv, geaPasteKv, geaDeleteKv, geaSelectAllKv)
using TGridEditActionsKv = Set<TGridEditActionKv, 8>;

DECLARE_ENUM(TEditButtonsShowOptionKv, sebShowOnlyForCurCellKv, sebShowOnlyForCurRowKv,
             sebShowOnlyWhenGridActiveKv, sebShowOnlyWhenDataEditingKv)
using TEditButtonsShowOptionsKv = Set<TEditButtonsShowOptionKv, 8>;

// The data grid's own mouse state beside the base grid's; every release returns it to dgsNormal.
DECLARE_ENUM(TDBGridKvState, dgsNormal, dgsRowSelecting, dgsColSelecting, dgsRectSelecting, dgsPosTracing,
             dgsTitleDown, dgsColSizing, dgsRowMoving, dgsTitleFilterButtonDown, dgsGroupPanelTitleMoving,
             dgsGroupPanelTitleDown)

// ---- Cell areas -------------------------------------------------------------------------------

DECLARE_ENUM(THorzCellAreaTypeKv, hctIndicatorKv, hctDataKv)
DECLARE_ENUM(TVertCellAreaTypeKv, vctTitleKv, vctSubTitleKv, vctDataKv, vctAboveFooterKv, vctFooterKv)

struct TCellAreaTypeKv {
  THorzCellAreaTypeKv HorzType = hctIndicatorKv;
  TVertCellAreaTypeKv VertType = vctTitleKv;
};

// ---- Columns, sorting, footers ----------------------------------------------------------------

// TSortMarkerKv (smNoneKv, smDownKv, smUpKv) and TSortMarkerStyleKv are the foundation's.
DECLARE_ENUM(TSortOrderKv, soAscKv, soDescKv)

DECLARE_ENUM(TFooterValueType, fvtNon, fvtSum, fvtAvg, fvtCount, fvtFieldValue, fvtStaticText, fvtMin, fvtMax)

DECLARE_ENUM(TGroupFooterValueTypeKv, gfvNonKv, gfvSumKv, gfvAvgKv, gfvCountKv, gfvMaxKv, gfvMinKv, gfvStaticTextKv,
             gfvCustomKv)

DECLARE_ENUM(TGroupDataTreeNodeTypeKv, dntDataSetRecordKv, dntDataGroupKv, dntDataGroupFooterKv)

DECLARE_ENUM(TDBGridMultiTitleNodeTypeKv, gmtnSuperTitleKv, gmtnColumnTitleKv, gmtnRootKv)

// ---- Filter row, search panel -------------------------------------------------------------------

DECLARE_ENUM(TSTFilterLocationKv, stflUnderTitleFilterKv, stflInTitleFilterKv)
DECLARE_ENUM(TDBGridFilterButtonDrawTimeKv, fbdtAlwaysKv, fbdtWhenRowHotKv, fbdtWhenCellHotKv)

DECLARE_ENUM(TSearchPanelLocationKv, splGridTopKv, splHorzScrollBarExtraPanelKv, splExternal, splCellInplaceKv)
DECLARE_ENUM(TDBGridSearchPanelScopeKv, gssCurrentColumnKv, gssEntireGridKv)
DECLARE_ENUM(TDBGridSearchPanelOptionMenuItemKv, gsmuSearchScopesKv, gsmuCaseSensitiveKv, gsmuWholeWordsKv,
             gsmuBeginsWithKv)
using TDBGridSearchPanelOptionMenuItemsKv = Set<TDBGridSearchPanelOptionMenuItemKv, 8>;

// ---- Style, center, settings ------------------------------------------------------------------

DECLARE_ENUM(TDBGridHorzEmptySpaceStyleKv, deshNonKv, deshExtendTitleWideSpaceKv, deshExtendGridWideSpaceKv)
DECLARE_ENUM(TGridThemeTitleFillElementKv, gtfeHeaderItemKv, gtfeSplitButtonKv)

DECLARE_ENUM(TDBGridKvStyleIndicatorTitleMenuKv, itmVisibleColumnsKv, itmCut, itmCopy, itmPaste, itmDelete,
             itmSelectAll)
using TDBGridKvStyleIndicatorTitleMenusKv = Set<TDBGridKvStyleIndicatorTitleMenuKv, 8>;

DECLARE_ENUM(TColumnKvRestoreParam, crpColIndexKv, crpColWidthsKv, crpSortMarkerKv, crpColVisibleKv,
             crpDropDownRowsKv, crpDropDownWidthKv, crpRowPanelColPlacementKv)
using TColumnKvRestoreParams = Set<TColumnKvRestoreParam, 8>;

DECLARE_ENUM(TDBGridKvRestoreParam, grpColIndexKv, grpColWidthsKv, grpSortMarkerKv, grpColVisibleKv,
             grpRowHeightKv, grpDropDownRowsKv, grpDropDownWidthKv, grpRowPanelColPlacementKv)
using TDBGridKvRestoreParams = Set<TDBGridKvRestoreParam, 8>;

DECLARE_ENUM(TDBGridKvSettingsKeeperOption, gskoRowHeightKv, gskoSearchPanelScopesKv,
             gskoSearchPanelCaseSensitiveKv, gskoSearchPanelWholeWordsKv, gskoSearchPanelBeginsWithKv)
using TDBGridKvSettingsKeeperOptions = Set<TDBGridKvSettingsKeeperOption, 8>;

DECLARE_ENUM(TColumnKvSettingsKeeperOption, cskoColIndexKv, cskoColWidthsKv, cskoSortMarkerKv, cskoColVisibleKv,
             cskoDropDownRowsKv, cskoDropDownWidthKv, cskoRowPanelColPlacementKv, cskoColSTFilterKv)
using TColumnKvSettingsKeeperOptions = Set<TColumnKvSettingsKeeperOption, 8>;

// ---- Row panel, scroll-bar panel ----------------------------------------------------------------

DECLARE_ENUM(TGridRowPanelNavKeysNavigationTypeKv, rpntRowToRowKv, rpntCellToCellKv)
DECLARE_ENUM(TGridRowPanelTabNavigationTypeKv, rpntUpToDownPriorityKv, rpntLeftToRightPriorityKv)

DECLARE_ENUM(TNavigateBtnKv, nbFirstKv, nbPriorKv, nbNextKv, nbLastKv, nbInsertKv, nbDeleteKv, nbEditKv, nbPostKv,
             nbCancelKv, nbRefreshKv)
using TNavButtonSetKv = Set<TNavigateBtnKv, 16>;
DECLARE_ENUM(TGridSBItemKv, gsbiRecordsInfoKv, gsbiNavigator, gsbiSelAggregationInfoKv)
using TGridSBItemsKv = Set<TGridSBItemKv, 8>;

// The data grid's per-grid cell parameters (the axis grid's, without new fields).
class TColCellParamsKv : public TAxisColCellParamsKv {
  DECLARE_CLASS(TColCellParamsKv, TAxisColCellParamsKv)
 public:
  using TAxisColCellParamsKv::TAxisColCellParamsKv;
};

// A multi-title leaf of one column.
struct TLeafCol {
  TColumnKv* FColumn = nullptr;
  TDBGridMultiTitleNodeKv* FLeaf = nullptr;
};

// ---- Event types --------------------------------------------------------------------------------

using TDBGridKvAdvDrawDataCellEvent =
    Closure<void(TCustomDBGridKv* Sender, const TGridCoord& Cell, const TGridCoord& AreaCell, TColumnKv* Column,
                 const TRect& ARect, TColCellParamsKv*& Params, bool& Processed)>;
using TDBGridKvBuildIndicatorTitleMenu = Closure<void(TCustomDBGridKv* Grid, TPopupMenu*& PopupMenu)>;
using TDBGridKvCheckRowHaveDetailPanelEvent = Closure<void(TCustomDBGridKv* Sender, bool& RowHaveDetailPanel)>;
// The group footer value events: aggregate one record, finalise, and convert to text.
using TDBGridKvGroupFooterAggregateValueEvent =
    Closure<void(TCustomDBGridKv* Grid, TColumnKv* Column, TGridDataGroupFooterKv* GroupFooter,
                 TGridDataGroupFooterColumnItemKv* FooterColumnItem, Variant& AValue, TGroupDataTreeNodeKv* Node,
                 bool& Processed)>;
using TDBGridKvGroupFooterFinalizeValueEvent =
    Closure<void(TCustomDBGridKv* Grid, TColumnKv* Column, TGridDataGroupFooterKv* GroupFooter,
                 TGridDataGroupFooterColumnItemKv* FooterColumnItem, Variant& AValue, bool& Processed)>;
using TDBGridKvGroupFooterToDisplayTextEvent =
    Closure<void(TCustomDBGridKv* Grid, TColumnKv* Column, TGridDataGroupFooterKv* GroupFooter,
                 TGridDataGroupFooterColumnItemKv* FooterColumnItem, const Variant& AValue, String& DisplayValue,
                 bool& Processed)>;
using TDBGridKvDataGroupGetFooterParamsEvent =
    Closure<void(TCustomDBGridKv* Sender, TGroupDataTreeNodeKv* GroupDataTreeNode,
                 TGridDataGroupFooterColumnItemKv* FooterColumnItem, TGroupFooterParamsKv* Params)>;
using TDBGridKvDataGroupGetRowParamsEvent =
    Closure<void(TCustomDBGridKv* Sender, TGroupDataTreeNodeKv* GroupDataTreeNode, TGroupRowParamsKv* Params)>;
using TDBGridKvDataGroupGetRowTextEvent =
    Closure<void(TCustomDBGridKv* Sender, TGroupDataTreeNodeKv* GroupDataTreeNode, String& GroupRowText)>;
using TDBGridKvDataHintShowEvent =
    Closure<void(TCustomDBGridKv* Grid, const TPoint& CursorPos, const TGridCoord& Cell, const TPoint& InCellCursorPos,
                 TColumnKv* Column, TDBAxisGridDataHintParamsKv* Params, bool& Processed)>;
using TDBGridKvHintShowPauseEvent =
    Closure<void(TCustomDBGridKv* Grid, const TPoint& CursorPos, const TGridCoord& Cell, const TPoint& InCellCursorPos,
                 TColumnKv* Column, Integer& HintPause, bool& Processed)>;
using TDrawDataCellEvent = Closure<void(TObject* Sender, const TRect& Rect, TField* Field, TGridDrawState State)>;
using TDBGridKvDrawTitleCellEvent = Closure<void(TCustomDBGridKv* Grid, TCanvas* ACanvas, const TRect& ARect,
                                                 TDBGridDrawTitleCellParamsKv* Params, bool& Processed)>;
using TDBGridKvFillSTFilterListValuesEvent =
    Closure<void(TCustomDBGridKv* Sender, TColumnKv* Column, TStrings* Items, bool& Processed)>;
using TGetFooterParamsEvent =
    Closure<void(TObject* Sender, Integer DataCol, Integer Row, TColumnKv* Column, TFont* AFont, TColor& Background,
                 TAlignment& Alignment, TGridDrawState State, String& Text)>;
using TDBGridKvGetTitleParamsEvent = Closure<void(TCustomDBGridKv* Grid, TDBGridDrawTitleCellParamsKv* Params)>;
using TGetBtnParamsEvent = Closure<void(TObject* Sender, TColumnKv* Column, TFont* AFont, TColor& Background,
                                        TSortMarkerKv& SortMarker, bool IsDown)>;
using TDBGridKvNavigatorPanelButtonClickEvent =
    Closure<void(TCustomDBGridKv* Sender, TNavigateBtnKv AButton, bool& Processed)>;
using TDBGridKvRowDetailPanelShowEvent = Closure<void(TCustomDBGridKv* Sender, bool& CanShow)>;
using TDBGridKvRowDetailPanelHideEvent = Closure<void(TCustomDBGridKv* Sender, bool& CanHide)>;
using TDBGridSelectedRowsItemChangedKv =
    Closure<void(TCustomDBGridKv* Sender, const TBookmark& Item, TListNotification Action)>;
using TDrawFooterCellEvent = Closure<void(TObject* Sender, Integer DataCol, Integer Row, TColumnKv* Column,
                                          const TRect& Rect, TGridDrawState State)>;

// ---- Event types --------------------------------------------------------------------------------

using TDBGridKvNotifyEvent = Closure<void(TCustomDBGridKv* Sender)>;
using TDBGridKvClickEvent = Closure<void(TColumnKv* Column)>;
using TGetDBGridKvRowHeightEvent = Closure<void(TObject* Sender, Integer& RowHeight)>;
using TGridMoveRecordsEventKv =
    Closure<bool(TObject* Sender, TBMListKv* BookmarkList, Integer ToRecNo, Integer TreeLevel, bool CheckOnly)>;

// Events of a column.
using TDBGridKvCheckDrawRequiredStateEvent = Closure<void(TObject* Sender, const String& Text, bool& DrawState)>;
using TDBGridKvDropDownBoxApplyTextFilterEvent =
    Closure<void(TCustomDBGridKv* Grid, TColumnKv* Column, TDataSet* DataSet, const String& FieldName,
                 TSTFilterOperatorKv Operation, const String& FilterText)>;
using TDBGridKvGetHideDuplicatesValueEvent = Closure<void(TObject* Sender, TColumnKv* Column, Variant& KeyValue)>;
using TDBGridKvGroupGetKeyValueEvent = Closure<void(TCustomDBGridKv* Grid, TColumnKv* Column, Variant& KeyValue)>;
using TDBGridKvGroupGetKeyValueAsTextEvent =
    Closure<void(TCustomDBGridKv* Grid, TGroupDataTreeNodeKv* GroupDataTreeNode, String& KeyValueAsText,
                 const Variant& KeyValue)>;
