#pragma once
// The data grid's columns: TColumnKv on the axis grid's bar, with its title (sort marker and
// index), footers, filter-row settings, width limits and row-panel placement; TDBGridColumnKv, the
// class the grid's collection makes, which only publishes; TDBGridColumnsKv, the grid's owned
// collection; TColumnDefValuesKv, the grid-wide column defaults with the footer's.

#include <memory>
#include <vector>

#include "kvlib/axisgrid/dbaxisgrids/AxisBar.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisBars.h"
#include "kvlib/dbgrid/dbgridkv/ColumnFilter.h"
#include "kvlib/dbgrid/dbgridkv/GridTypes.h"
#include "kvlib/foundation/MemTableIntfKv.h"

class TColumnFooterKv;
class TColumnFootersKv;

class TColumnTitleKv : public TAxisBarTitleKv {
  DECLARE_CLASS(TColumnTitleKv, TAxisBarTitleKv)
 public:
  explicit TColumnTitleKv(TAxisBarKv* Column) : TAxisBarTitleKv(Column) {}
  // The bar title's values, then the sort index and marker.
  void Assign(TPersistent* Source) override;

  TColumnKv* GetColumn() const;
  Integer GetSortIndex() const { return FSortIndex; }
  void SetSortIndex(Integer Value);
  TSortMarkerKv GetSortMarker() const { return FSortMarker; }
  void SetSortMarker(TSortMarkerKv Value);
  // The set value, else the grid-wide title default's (false without one).
  bool GetShowImageAndText();
  void SetShowImageAndText(bool Value);
  bool IsShowImageAndTextStored() const { return FShowImageAndTextStored; }

  PUBLISHED_DECL(TColumnTitleKv);

 private:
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
  ~TColumnKv() override;

  Integer _AddRef() override { return -1; }
  Integer _Release() override { return -1; }

  // ---- New virtual operations, in slot order --------------------------------------------------
  virtual TColumnFooterKv* CreateFooter();
  virtual TColumnFootersKv* CreateFooters();
  virtual TSTColumnFilterKv* CreateSTFilter();
  // The lookup value of a view row; Null without one.
  virtual void GetRowLookupValue(Integer Row, Variant& Value);
  virtual void SetHideDuplicates(bool Value);
  virtual void OptimizeWidth();

  // ---- The bar's width operations and factories ---------------------------------------------------
  bool GetAutoFitColWidth() override { return FAutoFitColWidth; }
  // The explicit width while assigned, else DefaultWidth.
  Integer GetWidth() override;
  Integer GetMinWidth() override { return FMinWidth; }
  Integer GetMaxWidth() override { return FMaxWidth; }
  void SetAutoFitColWidth(bool Value) override { FAutoFitColWidth = Value; }
  void SetMaxWidth(Integer Value) override { FMaxWidth = Value; }
  void SetMinWidth(Integer Value) override { FMinWidth = Value; }
  void SetWidth(Integer Value) override;
  TAxisBarTitleKv* CreateTitle() override;
  // The text area the cell layout found; kept for the column's own text layout.
  void SetTextArea(const TRect& Value) override { FTextArea = Value; }
  void Assign(TPersistent* Source) override;

  // ---- IColumnKv ------------------------------------------------------------------------------------
  TDBLookupDataKv* GetLookupParams() override { return TAxisBarKv::GetLookupParams(); }
  TField* GetField() override { return TAxisBarKv::GetField(); }
  String GetDisplayText() override { return DisplayText(); }
  String GetEditText() override { return EditText(); }
  bool GetVisible() override { return TAxisBarKv::GetVisible(); }
  Integer GetIndex() override { return TAxisBarKv::GetIndex(); }
  // The filter-row settings and current filter.
  TSTColumnFilterKv* GetSTFilter() override { return FSTFilter.get(); }

  // ---- Properties ---------------------------------------------------------------------------------
  TCustomDBGridKv* GetGrid() const;
  TColumnTitleKv* GetTitle() { return static_cast<TColumnTitleKv*>(TAxisBarKv::GetTitle()); }
  void SetTitle(TColumnTitleKv* Value) { GetTitle()->Assign(Value); }
  // Without a grid 64, else the grid's default column width.
  Integer DefaultWidth();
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
  // Row-panel placement: the first line (never below 0) and the number of lines (at least 1).
  Integer GetInRowLinePos() const { return FRowLine; }
  void SetInRowLinePos(Integer Value) { FRowLine = Value < 0 ? 0 : Value; }
  Integer GetInRowLineHeight() const { return FHeight; }
  void SetInRowLineHeight(Integer Value) { FHeight = Value < 1 ? 1 : Value; }
  const TColumnKvInRowPanelPlacement& GetRowPlacement() const { return FRowPlacement; }
  void SetRowPlacement(const TColumnKvInRowPanelPlacement& Value) { FRowPlacement = Value; }
  std::vector<bool>& GetCheckedDuplicates() { return FCheckedDuplicates; }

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
  COLUMNKV_EVENT(TGetCellKvParamsEvent, GetCellParams)
  COLUMNKV_EVENT(TDBGridKvGetHideDuplicatesValueEvent, GetHideDuplicatesValue)
  COLUMNKV_EVENT(TDBGridKvGroupGetKeyValueEvent, GroupGetKeyValue)
  COLUMNKV_EVENT(TDBGridKvGroupGetKeyValueAsTextEvent, GroupGetKeyValueAsText)
  COLUMNKV_EVENT(TDBGridKvHintShowPauseEvent, HintShowPause)
#undef COLUMNKV_EVENT

 protected:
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
  TGetCellKvParamsEvent FOnGetCellParams;
  TDBGridKvGetHideDuplicatesValueEvent FOnGetHideDuplicatesValue;
  TDBGridKvGroupGetKeyValueEvent FOnGroupGetKeyValue;
  TDBGridKvGroupGetKeyValueAsTextEvent FOnGroupGetKeyValueAsText;
  TDBGridKvHintShowPauseEvent FOnHintShowPause;
  bool FAutoFitColWidth = true;
  Integer FInitWidth = 0;
  TColumnKvInRowPanelPlacement FRowPlacement;
  TRect FTextArea;
};

// The class the grid's column collection makes: it only publishes.
class TDBGridColumnKv : public TColumnKv {
  DECLARE_CLASS(TDBGridColumnKv, TColumnKv)
 public:
  explicit TDBGridColumnKv(TCollection* Collection) : TColumnKv(Collection) {}
  PUBLISHED_DECL(TDBGridColumnKv);
};

class TDBGridColumnsKv : public TBaseColumnsKv {
  DECLARE_CLASS(TDBGridColumnsKv, TBaseColumnsKv)
  // The grid's layout pass sets the visible-column references.
  friend class TCustomDBGridKv;

 public:
  TDBGridColumnsKv(TCustomDBGridKv* Grid, TAxisBarKvClass ColumnClass);

  TColumnKv* GetColumn(Integer Index) const { return static_cast<TColumnKv*>(GetAxisBar(Index)); }
  void SetColumn(Integer Index, TColumnKv* Value) { SetAxisBar(Index, Value); }
  TColumnKv* Add() { return static_cast<TColumnKv*>(TGridAxisBarsKv::Add()); }
  TCustomDBGridKv* GetDBGrid() const;

  // The visible-column references the layout pass keeps (nil until then).
  TColumnKv* GetUpDownBaseColumn() const { return FUpDownBaseColumn; }
  void SetUpDownBaseColumn(TColumnKv* Value) { FUpDownBaseColumn = Value; }
  TColumnKv* FirstScrollVisibleColumn() const { return FFirstScrollVisibleColumn; }
  TColumnKv* LastScrollVisibleColumn() const { return FLastScrollVisibleColumn; }
  TColumnKv* FirstFrozenVisibleColumn() const { return FFirstFrozenVisibleColumn; }
  TColumnKv* LastFrozenVisibleColumn() const { return FLastFrozenVisibleColumn; }
  TColumnKv* FirstContraVisibleColumn() const { return FFirstContraVisibleColumn; }
  TColumnKv* LastContraVisibleColumn() const { return FLastContraVisibleColumn; }

 protected:
  TColumnKv* FUpDownBaseColumn = nullptr;
  TColumnKv* FFirstScrollVisibleColumn = nullptr;
  TColumnKv* FLastScrollVisibleColumn = nullptr;
  TColumnKv* FFirstFrozenVisibleColumn = nullptr;
  TColumnKv* FLastFrozenVisibleColumn = nullptr;
  TColumnKv* FFirstContraVisibleColumn = nullptr;
  TColumnKv* FLastContraVisibleColumn = nullptr;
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

 private:
  std::unique_ptr<TColumnFooterDefValuesKv> FFooter;
};
