#pragma once
// The data grid's columns: TColumnKv on the axis grid's bar, with its title (sort marker and
// index), footers, filter-row settings, width limits, the lookup values it caches per view row and
// its row-panel placement; TDBGridColumnKv, the class the grid's collection makes, which only
// publishes; TDBGridColumnsKv, the grid's owned collection with the column navigation;
// TColumnDefValuesKv, the grid-wide column defaults with the footer's.

#include <memory>
#include <vector>

#include "kvlib/axisgrid/dbaxisgrids/AxisBar.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisBars.h"
#include "kvlib/dbgrid/dbgridkv/ColumnFilter.h"
#include "kvlib/dbgrid/dbgridkv/GridTypes.h"
#include "kvlib/foundation/MemTableIntfKv.h"

class TColumnFooterKv;
class TColumnFootersKv;
class TDBGridColumnsKv;

// The column's own cell-parameter event: the last word on a cell after the grid and the center.
using TColCellParamsEventKv = Closure<void(TColumnKv* Column, bool EditMode, TColCellParamsKv* Params)>;

class TColumnTitleKv : public TAxisBarTitleKv {
  DECLARE_CLASS(TColumnTitleKv, TAxisBarTitleKv)
 public:
  explicit TColumnTitleKv(TAxisBarKv* Column) : TAxisBarTitleKv(Column) {}
  // The bar title's values, then the sort index and the marker through their setters. (The bar
  // title's RestoreDefaults keeps the sort state.)
  void Assign(TPersistent* Source) override;

  TColumnKv* GetColumn() const;
  Integer GetSortIndex() const { return FSortIndex; }
  // Negative counts as 0. Outside a collection update it only moves the column to a place another
  // sort-marked column holds, swapping the two.
  void SetSortIndex(Integer Value);
  TSortMarkerKv GetSortMarker() const { return FSortMarker; }
  // Keeps the sort indexes and the grid's sort-marked list in step (single or multi sort marking).
  void SetSortMarker(TSortMarkerKv Value);
  // The marker a title click gives; without KeepMulti the other columns lose theirs first.
  void SetNextSortMarkerValue(bool KeepMulti);
  // The pixel width of the sort-marker area (0 without a sort index).
  Integer GetSortMarkingWidth();
  // The width of the filter button drawn inside the title; 0 unless the filter sits in the title.
  Integer GetFilterButtonAreaWidth();
  // The title images' width plus 2 when the grid has title images and ImageIndex is set; else 0.
  Integer ImageAreaWidth();
  // The set value, else the grid-wide title default's.
  bool GetShowImageAndText();
  void SetShowImageAndText(bool Value);
  bool IsShowImageAndTextStored() const { return FShowImageAndTextStored; }

  PUBLISHED_DECL(TColumnTitleKv);

 private:
  // The grid numbers the marked titles again when it rebuilds its sort-marked list.
  friend class TCustomDBGridKv;
  Integer FSortIndex = 0;
  bool FShowImageAndTextStored = false;
  bool FShowImageAndText = false;
  TSortMarkerKv FSortMarker = smNoneKv;
};

// A column's place in the row panel's master cell.
struct TColumnKvInRowPanelPlacement {
  Integer Left = 0, Top = 0, Width = 0, Height = 0, DataCellLeft = 0, DataCellWidth = 0;
};

class TColumnKv : public TBaseColumnKv, public IColumnKv {
  DECLARE_CLASS(TColumnKv, TBaseColumnKv)
 public:
  explicit TColumnKv(TCollection* Collection);
  // Leaves the collection, where the grid lets go of it (AxisBarDeleting), before its footers
  // and filter go.
  ~TColumnKv() override;

  Integer _AddRef() override { return -1; }
  Integer _Release() override { return -1; }

  // ---- New virtual operations, in slot order --------------------------------------------------
  virtual TColumnFooterKv* CreateFooter();
  virtual TColumnFootersKv* CreateFooters();
  virtual TSTColumnFilterKv* CreateSTFilter();
  // The lookup value of view row Row (-1: the current record), with the special row's text.
  virtual void GetRowLookupValue(Integer Row, Variant& Value);
  virtual void SetHideDuplicates(bool Value);
  // Fits the width to the content (the grid's optimal widths).
  virtual void OptimizeWidth();

  // ---- The bar's operations ------------------------------------------------------------------------
  // The data grid's title, lookup parameters (TDBGridColumnLookupDataKv, which a descendant's
  // factory must keep as its base: it holds the per-row lookup values) and cell buttons.
  TAxisBarTitleKv* CreateTitle() override;
  TDBLookupDataKv* CreateLookupData() override;
  TCellButtonsKv* CreateCellButtons() override;
  // Binds through the bar when the field is not bound yet; a new binding brings the footers'
  // aggregate items up to date.
  TField* GetField() override;
  void SetField(TField* Value) override;
  // Refreshes the current row's cached lookup value.
  void FieldDataChanged(TField* Field) override;
  Integer GetDefaultRowHeight() override;
  // The height the current record's text or picture needs (the grid's standard height otherwise).
  Integer CalcRowHeight() override;
  bool CurLineWordWrap(Integer RowHeight) override;
  Integer GetCellHeight(Integer Row) override;
  Integer GetCellEditorLeftMargin() override;
  // The bar's hook cannot narrow a rectangle given as const: SetTextArea(TRect&) does.
  void SetTextArea(const TRect&) override {}
  // Narrows the data text rectangle by the edit buttons, the tree, detail-sign and group areas of
  // the first visible column, and the image.
  void SetTextArea(TRect& ARect);
  TAlignment DefaultAlignment() override;
  // With an active lookup over the in-memory table, the cached value of the row being read.
  String DisplayText() override;
  String GetTextValue(bool IsDisplayText) override;
  void GetColCellParams(bool EditMode, TAxisColCellParamsKv* Params) override;
  bool IsAlwaysShowEditButton() override;
  void DropDownSpecRowChanged(TObject* Sender) override;
  void DropDownBoxApplyTextFilter(TDataSet* DataSet, const String& FieldName, TSTFilterOperatorKv Operation,
                                  const String& FilterText) override;
  bool GetAutoFitColWidth() override { return FAutoFitColWidth; }
  // The explicit width while assigned, else DefaultWidth.
  Integer GetWidth() override;
  Integer GetMinWidth() override { return FMinWidth; }
  Integer GetMaxWidth() override { return FMaxWidth; }
  void SetAutoFitColWidth(bool Value) override;
  void SetMaxWidth(Integer Value) override;
  void SetMinWidth(Integer Value) override;
  // A default column writes its field's DisplayWidth; -1 stores nothing; the limits apply, the
  // minimum winning.
  void SetWidth(Integer Value) override;
  // Inside one collection update: the bar's values, then width, weight, footers, limits, the cell
  // event and HideDuplicates. The filter and the sort state stay (the title brings its own).
  void Assign(TPersistent* Source) override;

  // ---- IColumnKv ------------------------------------------------------------------------------------
  TDBLookupDataKv* GetLookupParams() override { return TAxisBarKv::GetLookupParams(); }
  String GetDisplayText() override { return DisplayText(); }
  String GetEditText() override { return EditText(); }
  bool GetVisible() override { return TAxisBarKv::GetVisible(); }
  Integer GetIndex() override { return TAxisBarKv::GetIndex(); }
  // The filter-row settings and current filter.
  TSTColumnFilterKv* GetSTFilter() override { return FSTFilter.get(); }

  // ---- Operations -----------------------------------------------------------------------------------
  // Without a grid 64; without a field the grid's default column width; else the field's
  // DisplayWidth in the column font's digits.
  Integer DefaultWidth();
  // Width, plus the grid's extra first-column width for the first visible column.
  Integer FullWidth();
  // A width within the limits: a positive MinWidth wins over a positive MaxWidth.
  Integer ClampWidth(Integer AWidth);
  // Footer Index of Footers; the single Footer for an index outside them.
  TColumnFooterKv* UsedFooter(Integer Index);
  // Whether a footer of that value type can aggregate the column's field.
  bool CanApplyAggregateFunction(TFooterValueType AFooterValueType);
  // The footer's and every further footer's aggregate item brought up to date.
  void EnsureFooterSumValues();
  // The footers' aggregate items leave the grid's sum list (the column leaves the grid).
  void FreeFooterSums();
  // The column's distinct values, made once until the collection's ActiveChanged; nil without a
  // source.
  IMemTableDataFieldValueListKv* GetCurrentFieldValueList();
  // The current record's lookup value.
  Variant GetLookupValue();
  // Keeps the per-row lookup values in step with one view event of the in-memory table.
  void UpdateLookupCacheRow(Integer Row, TMTViewEventTypeKv EventType);
  // One lookup value per view row (Unassigned until the row is first shown), kept by the lookup
  // parameters; empty while not cached.
  TVariantArrayKv& GetLookupValues();
  // Whether this is the first of the grid's visible columns.
  bool IsFirstVisibleColumn();

  // ---- Properties ---------------------------------------------------------------------------------
  TCustomDBGridKv* GetGrid() const;
  TDBGridColumnsKv* GetColumns() const;
  TColumnTitleKv* GetTitle() { return static_cast<TColumnTitleKv*>(TAxisBarKv::GetTitle()); }
  void SetTitle(TColumnTitleKv* Value) { GetTitle()->Assign(Value); }
  bool IsWidthStored();
  bool GetHideDuplicates() const { return FHideDuplicates; }
  TColumnFooterKv* GetFooter() const { return FFooter.get(); }
  void SetFooter(TColumnFooterKv* Value);
  TColumnFootersKv* GetFooters() const { return FFooters.get(); }
  void SetFooters(TColumnFootersKv* Value);
  void SetSTFilter(TSTColumnFilterKv* Value);
  Integer GetInitWidth() const { return FInitWidth; }
  void SetInitWidth(Integer Value) { FInitWidth = Value; }
  bool GetNotInWidthRange() const { return FNotInWidthRange; }
  void SetNotInWidthRange(bool Value) { FNotInWidthRange = Value; }
  // Row-panel placement: the first line (a negative value reads as 0) and the number of lines (0
  // or below reads as 1); streamed as "InRowLinePos" and "InRowLineHeight".
  Integer GetInRowLinePos() const { return FRowLine < 0 ? 0 : FRowLine; }
  void SetInRowLinePos(Integer Value);
  Integer GetInRowLineHeight() const { return FHeight < 1 ? 1 : FHeight; }
  void SetInRowLineHeight(Integer Value);
  const TColumnKvInRowPanelPlacement& GetRowPlacement() const { return FRowPlacement; }
  // The column's place in the order Tab takes through the row panel's shown columns: the
  // collection's order, or line by line from the left when the panel's Tab goes left to right
  // first. -1 for a hidden column or one outside a collection.
  Integer GetInRowTabIndex();
  void SetRowPlacement(const TColumnKvInRowPanelPlacement& Value) { FRowPlacement = Value; }
  std::vector<bool>& GetCheckedDuplicates() { return FCheckedDuplicates; }

  // Setting a new handler repaints the grid.
  TColCellParamsEventKv GetOnGetCellParams() const { return FOnGetCellParams; }
  void SetOnGetCellParams(const TColCellParamsEventKv& Value);
#define COLUMNKV_EVENT(T, Name)                      \
  T GetOn##Name() const { return FOn##Name; }        \
  void SetOn##Name(const T& Value) { FOn##Name = Value; }
  COLUMNKV_EVENT(TDBGridKvAdvDrawDataCellEvent, AdvDrawDataCell)
  COLUMNKV_EVENT(TDBGridKvCheckDrawRequiredStateEvent, CheckDrawRequiredState)
  COLUMNKV_EVENT(TDBGridKvGroupFooterAggregateValueEvent, DataGroupFooterAggregateValue)
  COLUMNKV_EVENT(TDBGridKvGroupFooterFinalizeValueEvent, DataGroupFooterFinalizeValue)
  COLUMNKV_EVENT(TDBGridKvGroupFooterToDisplayTextEvent, DataGroupFooterToDisplayText)
  COLUMNKV_EVENT(TDBGridKvDataHintShowEvent, DataHintShow)
  COLUMNKV_EVENT(TDBGridKvDropDownBoxApplyTextFilterEvent, DropDownBoxApplyTextFilter)
  COLUMNKV_EVENT(TDBGridKvFillSTFilterListValuesEvent, FillSTFilterListValues)
  COLUMNKV_EVENT(TDBGridKvGetHideDuplicatesValueEvent, GetHideDuplicatesValue)
  COLUMNKV_EVENT(TDBGridKvGroupGetKeyValueEvent, GroupGetKeyValue)
  COLUMNKV_EVENT(TDBGridKvGroupGetKeyValueAsTextEvent, GroupGetKeyValueAsText)
  COLUMNKV_EVENT(TDBGridKvHintShowPauseEvent, HintShowPause)
#undef COLUMNKV_EVENT

  // The data-list box's inner-grid events. They live in the box; a write made while no box can
  // be made is kept here and handed to the box once the column reaches one. Reading makes no box.
  TCheckTitleKvBtnEvent GetOnDropDownBoxCheckButton();
  void SetOnDropDownBoxCheckButton(const TCheckTitleKvBtnEvent& Value);
  TDrawColumnCellEvent GetOnDropDownBoxDrawColumnCell();
  void SetOnDropDownBoxDrawColumnCell(const TDrawColumnCellEvent& Value);
  TGetCellKvParamsEvent GetOnDropDownBoxGetCellParams();
  void SetOnDropDownBoxGetCellParams(const TGetCellKvParamsEvent& Value);
  TNotifyEvent GetOnDropDownBoxSortMarkingChanged();
  void SetOnDropDownBoxSortMarkingChanged(const TNotifyEvent& Value);
  TTitleKvClickEvent GetOnDropDownBoxTitleBtnClick();
  void SetOnDropDownBoxTitleBtnClick(const TTitleKvClickEvent& Value);

 protected:
  // "InRowLinePos" when not 0 and "InRowLineHeight" when not 1, after the bar's properties.
  void DefineProperties(TFiler* Filer) override;

  // ---- Fields, in the order of the column's data model ----------------------------------------
  std::vector<bool> FCheckedDuplicates;
  IPtr<IMemTableDataFieldValueListKv> FFieldValueList;
  std::unique_ptr<TColumnFooterKv> FFooter;
  std::unique_ptr<TColumnFootersKv> FFooters;
  Integer FHeight = 1;
  bool FHideDuplicates = false;
  Integer FMaxWidth = 0;
  Integer FMinWidth = 0;
  bool FNotInWidthRange = false;
  Integer FRowLine = 0;
  std::unique_ptr<TSTColumnFilterKv> FSTFilter;
  Integer FWidth = 0;
  TDBGridKvAdvDrawDataCellEvent FOnAdvDrawDataCell;
  TDBGridKvCheckDrawRequiredStateEvent FOnCheckDrawRequiredState;
  TDBGridKvGroupFooterAggregateValueEvent FOnDataGroupFooterAggregateValue;
  TDBGridKvGroupFooterFinalizeValueEvent FOnDataGroupFooterFinalizeValue;
  TDBGridKvGroupFooterToDisplayTextEvent FOnDataGroupFooterToDisplayText;
  TDBGridKvDataHintShowEvent FOnDataHintShow;
  TDBGridKvDropDownBoxApplyTextFilterEvent FOnDropDownBoxApplyTextFilter;
  TDBGridKvFillSTFilterListValuesEvent FOnFillSTFilterListValues;
  TColCellParamsEventKv FOnGetCellParams;
  TDBGridKvGetHideDuplicatesValueEvent FOnGetHideDuplicatesValue;
  TDBGridKvGroupGetKeyValueEvent FOnGroupGetKeyValue;
  TDBGridKvGroupGetKeyValueAsTextEvent FOnGroupGetKeyValueAsText;
  TDBGridKvHintShowPauseEvent FOnHintShowPause;
  bool FAutoFitColWidth = true;
  Integer FInitWidth = 0;
  TColumnKvInRowPanelPlacement FRowPlacement;

 private:
  friend class TDBGridColumnsKv;
  // The column filter drops the cached value list; the filter list makes it on the first filling.
  friend class TSTColumnFilterKv;
  friend IMemTableDataFieldValueListKv* DBGridKvColumnFilterValueList(TCustomDBGridKv* Grid, TColumnKv* Column);
  // The box events written while no box existed, kept until the column reaches one.
  struct TKeptBoxEvents {
    TCheckTitleKvBtnEvent CheckButton;
    TDrawColumnCellEvent DrawColumnCell;
    TGetCellKvParamsEvent GetCellParams;
    TNotifyEvent SortMarkingChanged;
    TTitleKvClickEvent TitleBtnClick;
    Byte Pending = 0;  // a bit per event, in the order above
  } FKeptBoxEvents;
  // The box made already, with the kept events handed over.
  IPopupDataGridBoxKv* MadeBoxWithEvents();
  // The box, made now when a factory exists, with the kept events handed over.
  IPopupDataGridBoxKv* BoxForWrite();
  void HandKeptEventsTo(IPopupDataGridBoxKv* Box);
  void ReadInRowLinePos(TReader* Reader);
  void WriteInRowLinePos(TWriter* Writer);
  void ReadInRowLineHeight(TReader* Reader);
  void WriteInRowLineHeight(TWriter* Writer);
};

// The class the grid's column collection makes: it only publishes.
class TDBGridColumnKv : public TColumnKv {
  DECLARE_CLASS(TDBGridColumnKv, TColumnKv)
 public:
  explicit TDBGridColumnKv(TCollection* Collection) : TColumnKv(Collection) {}
  // Only a handler, or a center or column of a class of its own, can hook the cell parameters.
  bool CellParamsHooked() override;
  PUBLISHED_DECL(TDBGridColumnKv);
};

class TDBGridColumnsKv : public TBaseColumnsKv {
  DECLARE_CLASS(TDBGridColumnsKv, TBaseColumnsKv)
 public:
  TDBGridColumnsKv(TCustomDBGridKv* Grid, TAxisBarKvClass ColumnClass);

  TColumnKv* GetColumn(Integer Index) const { return static_cast<TColumnKv*>(GetAxisBar(Index)); }
  void SetColumn(Integer Index, TColumnKv* Value) { SetAxisBar(Index, Value); }
  TColumnKv* Add() { return static_cast<TColumnKv*>(TGridAxisBarsKv::Add()); }
  TCustomDBGridKv* GetDBGrid() const;
  // One column per field of the dataset.
  void AddAllColumns(bool DeleteExisting) { AddAllBars(DeleteExisting); }
  void RebuildColumns() { AddAllColumns(true); }
  // Nil when no column has the name.
  TColumnKv* FindColumnByName(const String& ColumnName) const {
    return static_cast<TColumnKv*>(FindBarByName(ColumnName));
  }
  // Appends every column's name, in collection order.
  void GetColumnNames(TStrings* List) const { GetBarNames(List); }
  // Whether some column's single footer has the value type (further footers are not looked at).
  bool ExistFooterValueType(TFooterValueType AFooterValueType) const;
  // The bars' handling, then every column forgets its distinct-value list and, the link active,
  // reads a filter text set while its dataset was closed again with the field's type.
  void ActiveChanged() override;

  // ---- The row panel (RowPanel.cpp) -----------------------------------------------------------
  // Every column's placement in the master cell, and the master cell's size.
  void RelayoutCellsInRowPanel();
  // Widths scaled by Multiplier / Divisor along the lines, then laid out again.
  void ScaleWidths(Integer Multiplier, Integer Divisor);
  // Per line the auto-fit columns share what the others leave of GridWidth, then laid out again.
  void FixupAutoFitColWidths(Integer GridWidth);

  // ---- Navigation (nil or the starting column when nothing qualifies) --------------------------
  // Tab: the next column that can take the editor, never a contra column and never wrapping.
  TColumnKv* GetNextTabColumn(TColumnKv* ForColumn, bool GoForward);
  // Along the row panel's lines, and on to the other lines with TillTheLastCol.
  TColumnKv* GetNextHorzColumn(TColumnKv* ForColumn, bool GoForward, bool TillTheLastCol, bool CheckTabStop);
  // To the nearest line below or above under the span of the up-down base column.
  TColumnKv* GetNextVertColumn(TColumnKv* ForColumn, bool GoForward);
  TColumnKv* GetTopColumn(TColumnKv* ForColumn);
  TColumnKv* GetBottomColumn(TColumnKv* ForColumn);
  TColumnKv* GetFirstTabColumn();
  TColumnKv* GetLastTabColumn();

  // The column whose span vertical navigation keeps, and the visible-column references the
  // layout pass keeps (nil until then).
  TColumnKv* GetUpDownBaseColumn() const { return FUpDownBaseColumn; }
  void SetUpDownBaseColumn(TColumnKv* Value) { FUpDownBaseColumn = Value; }
  TColumnKv* FirstScrollVisibleColumn() const { return FFirstScrollVisibleColumn; }
  TColumnKv* LastScrollVisibleColumn() const { return FLastScrollVisibleColumn; }
  TColumnKv* FirstFrozenVisibleColumn() const { return FFirstFrozenVisibleColumn; }
  TColumnKv* LastFrozenVisibleColumn() const { return FLastFrozenVisibleColumn; }
  TColumnKv* FirstContraVisibleColumn() const { return FFirstContraVisibleColumn; }
  TColumnKv* LastContraVisibleColumn() const { return FLastContraVisibleColumn; }
  void SetScrollVisibleColumns(TColumnKv* First, TColumnKv* Last);
  void SetFrozenVisibleColumns(TColumnKv* First, TColumnKv* Last);
  void SetContraVisibleColumns(TColumnKv* First, TColumnKv* Last);

 protected:
  // One column: its grid column follows the width (under auto-fit the weight moves to the right
  // neighbour); the whole collection: the sort-marked list is rebuilt and the grid lays out.
  void Update(TCollectionItem* Item) override;

  TColumnKv* FUpDownBaseColumn = nullptr;
  TColumnKv* FFirstScrollVisibleColumn = nullptr;
  TColumnKv* FLastScrollVisibleColumn = nullptr;
  TColumnKv* FFirstFrozenVisibleColumn = nullptr;
  TColumnKv* FLastFrozenVisibleColumn = nullptr;
  TColumnKv* FFirstContraVisibleColumn = nullptr;
  TColumnKv* FLastContraVisibleColumn = nullptr;

 private:
  friend class TColumnKv;
  friend class TCustomDBGridKv;
  // A column going forgets the references to it.
  void ForgetColumn(TColumnKv* Column);
  void UpdateColumn(TCustomDBGridKv* Grid, TColumnKv* Column);
};

// The grid-wide column defaults, with the footers' own; the properties the axis grid's data grid
// defaults publish, then Footer.
class TColumnDefValuesKv : public TCustomColumnDefValuesKv {
  DECLARE_CLASS(TColumnDefValuesKv, TCustomColumnDefValuesKv)
 public:
  explicit TColumnDefValuesKv(TCustomDBAxisGridKv* Grid);
  ~TColumnDefValuesKv() override;
  void Assign(TPersistent* Source) override;

  TColumnFooterDefValuesKv* GetFooter() const { return FFooter.get(); }
  void SetFooter(TColumnFooterDefValuesKv* Value) { FFooter->Assign(Value); }

  PUBLISHED_DECL(TColumnDefValuesKv);

 protected:
  // The title defaults with ShowImageAndText (TColumnTitleDefValuesKv).
  TAxisBarCaptionDefValuesKv* CreateTitleDefValues() override;

 private:
  std::unique_ptr<TColumnFooterDefValuesKv> FFooter;
};
