/*
 * Gives the data grid the vocabulary it is set up with: enumerations of single choices, and set
 * types for the choices that can be combined. An enumeration with a set beside it is meant to be
 * held as several flags at once and asked with Contains, as the group row painting asks for
 * dgRowLines or dghHighlightFocus; one without a set names one state, place or kind at a time. The
 * second argument of Set is the room it has, so a new member must still fit under it. The one
 * structure here joins a horizontal and a vertical area into the kind of a grid cell.
 */
#pragma once
// The data grid's option sets, states and small enumerations (the part of GridTypes.h that needs
// no grid class): headers that name only these include this one. The sets keep their ordinal
// values (OptionsKv is stored in 32 bits), since forms store them by name and settings by value.

#include "framework/TypInfo.h"
#include "kvlib/foundation/DBGridServicesKv.h"

// ---- Options ----------------------------------------------------------------------------------

DECLARE_ENUM(TDBGridOption, dgEditing, dgAlwaysShowEditor, dgTitles, dgIndicator, dgColumnResize, dgColLines,
             dgRowLines, dgTabs, dgRowSelect, dgAlwaysShowSelection, dgConfirmDelete, dgCancelOnExit, dgMultiSelect)
using TDBGridOptions = Set<TDBGridOption, 16>;

// The 24 members leave eight places free in the set of 32. New members belong at the end, because
// one put in the middle would shift the value of those after it.
DECLARE_ENUM(TDBGridKvOption, dghFixed3D, dghFrozen3D, dghFooter3D, dghData3D, dghResizeWholeRightPart,
             dghHighlightFocus, dghClearSelection, dghFitRowHeightToText, dghAutoSortMarking, dghMultiSortMarking,
             dghEnterAsTab, dghTraceColSizing, dghIncSearch, dghPreferIncSearch, dghRowHighlight,
             dghDblClickOptimizeColWidth, dghDialogFind, dghRecordMoving, dghShowRecNo, dghColumnResize,
             dghColumnMove, dghAutoFitRowHeight, dghHotTrack, dghExtendVertLines)
using TDBGridKvOptions = Set<TDBGridKvOption, 32>;

// What the indicator column can show, as independent flags: row mark, record number and checkbox
// may be on together.
DECLARE_ENUM(TDBGridKvIndicatorOption, gioShowRowIndicatorKv, gioShowRecNoKv, gioShowRowselCheckboxesKv)
using TDBGridKvIndicatorOptions = Set<TDBGridKvIndicatorOption, 8>;

// TDBGridKvSelectionType is the foundation's (gstRecordBookmarks ... gstNon).
using TDBGridKvAllowedSelections = Set<TDBGridKvSelectionType, 8>;

// These name edit commands, five of a possible eight, so a grid can allow copying, for example,
// while leaving out cutting, pasting and deleting.
DECLARE_ENUM(TGridEditActionKv, geaCutKv, geaCopyKv, geaPasteKv, geaDeleteKv, geaSelectAllKv)
using TGridEditActionsKv = Set<TGridEditActionKv, 8>;

// The members are conditions that can be combined in one set, not alternatives.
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
  // The default pair is indicator and title, the first member of each enumeration. It names a real
  // area, the top left corner, and not an unknown one, so code that fills this structure must set
  // both fields.
  THorzCellAreaTypeKv HorzType = hctIndicatorKv;
  // Independent of HorzType: a footer cell of the indicator column is hctIndicatorKv with
  // vctFooterKv.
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

// Seven members for a set of eight. They follow the order of the first seven
// TColumnKvSettingsKeeperOption members, but the types are separate, so a change here has to be
// weighed there too.
DECLARE_ENUM(TColumnKvRestoreParam, crpColIndexKv, crpColWidthsKv, crpSortMarkerKv, crpColVisibleKv,
             crpDropDownRowsKv, crpDropDownWidthKv, crpRowPanelColPlacementKv)
using TColumnKvRestoreParams = Set<TColumnKvRestoreParam, 8>;

// The set is full with eight members, so a ninth needs a larger Set. Row height stands fifth here
// and has no column counterpart, which moves the later members by one: drop-down rows is sixth
// here and fifth in TColumnKvRestoreParam. Convert between the two by name, not by number.
DECLARE_ENUM(TDBGridKvRestoreParam, grpColIndexKv, grpColWidthsKv, grpSortMarkerKv, grpColVisibleKv,
             grpRowHeightKv, grpDropDownRowsKv, grpDropDownWidthKv, grpRowPanelColPlacementKv)
using TDBGridKvRestoreParams = Set<TDBGridKvRestoreParam, 8>;

// Settings of the grid as a whole; those belonging to one column are in
// TColumnKvSettingsKeeperOption.
DECLARE_ENUM(TDBGridKvSettingsKeeperOption, gskoRowHeightKv, gskoSearchPanelScopesKv,
             gskoSearchPanelCaseSensitiveKv, gskoSearchPanelWholeWordsKv, gskoSearchPanelBeginsWithKv)
using TDBGridKvSettingsKeeperOptions = Set<TDBGridKvSettingsKeeperOption, 8>;

// This set is full as well: the seven column settings of TColumnKvRestoreParam and the column's
// filter make eight.
DECLARE_ENUM(TColumnKvSettingsKeeperOption, cskoColIndexKv, cskoColWidthsKv, cskoSortMarkerKv, cskoColVisibleKv,
             cskoDropDownRowsKv, cskoDropDownWidthKv, cskoRowPanelColPlacementKv, cskoColSTFilterKv)
using TColumnKvSettingsKeeperOptions = Set<TColumnKvSettingsKeeperOption, 8>;

// ---- Row panel, scroll-bar panel ----------------------------------------------------------------

DECLARE_ENUM(TGridRowPanelNavKeysNavigationTypeKv, rpntRowToRowKv, rpntCellToCellKv)
DECLARE_ENUM(TGridRowPanelTabNavigationTypeKv, rpntUpToDownPriorityKv, rpntLeftToRightPriorityKv)

DECLARE_ENUM(TNavigateBtnKv, nbFirstKv, nbPriorKv, nbNextKv, nbLastKv, nbInsertKv, nbDeleteKv, nbEditKv, nbPostKv,
             nbCancelKv, nbRefreshKv)
using TNavButtonSetKv = Set<TNavigateBtnKv, 16>;
// The set says which items are present but keeps no order, so the order of display can't be
// expressed by it.
DECLARE_ENUM(TGridSBItemKv, gsbiRecordsInfoKv, gsbiNavigator, gsbiSelAggregationInfoKv)
using TGridSBItemsKv = Set<TGridSBItemKv, 8>;
