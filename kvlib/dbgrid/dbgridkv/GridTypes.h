/*
 * Gives the data grid and the objects it owns the signatures of their events, with two small types
 * for cell parameters and multi-title leaves. An event is a Closure that the grid tests before
 * calling, as the group row code does with its two parameter events. Handlers answer through what
 * they are handed: a reference such as bool& or String& carries one value back, and a pointer to a
 * parameter object lets them change several. A const reference or a plain value is input only. The
 * move records event is the one that answers by its return value.
 */
#pragma once
// The data grid's small records and event types, shared by the grid and the objects it owns,
// with its option sets and states (GridOptions.h).

#include "framework/TypInfo.h"
#include "framework/db/DataSet.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisCellParams.h"
// TCheckTitleKvBtnEvent, TDrawColumnCellEvent, TGetCellKvParamsEvent and TTitleKvClickEvent.
#include "kvlib/axisgrid/dbaxisgrids/DropDownBox.h"
#include "kvlib/dbgrid/dbgridkv/GridOptions.h"
#include "kvlib/foundation/DBGridServicesKv.h"
#include "kvlib/foundation/toolctrls/LibManager.h"
#include "kvlib/foundation/toolctrls/Painting.h"

// Forward declarations are enough because the signatures and the leaf record below use these
// classes only through pointers and references. A source file that calls their methods must
// include the real class headers itself, as GroupRows.cpp does.
class TCustomDBGridKv;
class TDBGridKv;
class TColumnKv;
class TDBGridColumnsKv;
class TDBGridKvStyle;
class TDBGridKvCenter;
// The data hint event gets this object by plain pointer, so a handler changes its contents but
// can't put another object in its place.
class TDBAxisGridDataHintParamsKv;
class TDBGridDrawTitleCellParamsKv;
class TDBGridMultiTitleNodeKv;
// One footer's entry for one column. The group footer code finds it by the column's index, so its
// place in the footer's list matters.
class TGridDataGroupFooterColumnItemKv;
class TGridDataGroupFooterKv;
// One node class serves records, groups and group footers alike. GetNodeType tells them apart,
// with the values of TGroupDataTreeNodeTypeKv.
class TGroupDataTreeNodeKv;
// The grid fills this with colour, font, state, text and value before the footer event, then
// paints with the colour and text the handler leaves. The font in it is the canvas's own while the
// handler runs and is cleared by the drawing code afterwards, so a handler must not keep that
// pointer.
class TGroupFooterParamsKv;
// Works like the footer parameters for group rows, with an image list and image index added. Both
// are reset before each call, so a handler has to set them for every row that should show an
// image.
class TGroupRowParamsKv;
// The indicator menu event takes a reference to the pointer, so a handler can put another menu in
// place of the one offered, not only change its items.
class TPopupMenu;
// The filter list event passes the list by plain pointer: the handler fills the existing list and
// can't replace it.
class TStrings;

// The data grid's per-grid cell parameters (the axis grid's, without new fields).
class TColCellParamsKv : public TAxisColCellParamsKv {
  // The inherited constructors are the only ones brought in below, so an object of this class is
  // built exactly like the axis grid's. The separate class lets the data grid's draw event name
  // its own parameter type.
  DECLARE_CLASS(TColCellParamsKv, TAxisColCellParamsKv)
 public:
  using TAxisColCellParamsKv::TAxisColCellParamsKv;
};

// A multi-title leaf of one column.
struct TLeafCol {
  // Null until it is filled in. The record is a plain pair of pointers and frees neither object,
  // so it must not be used after the column or its title node is gone.
  TColumnKv* FColumn = nullptr;
  // The title tree node that stands for FColumn; the two are only meaningful together.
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
