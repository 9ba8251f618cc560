#pragma once
// TDBLookupGridKv: a data grid that lists the records of a list dataset and lets the user pick one;
// the pick is a key value (the key fields' values of the chosen record). It works stand-alone
// (ListSource, KeyField, ListField, KeyValue), bound to master fields of another dataset
// (DataSource, DataField), or in lookup mode (DataField names one lookup field, whose lookup
// dataset, key and result fields it takes). An optional special row above the data rows stands for
// a value outside the list. The grid sizes its height to whole rows. It is the inner grid of the
// popup data grid box that the axis grid's editor drops down.
//
// The grid's own data link (ListLink) shows the list; TLookupGridDataLinkKv watches the data field.
// Over an in-memory table the grid scrolls through the table's view (every record a row), else
// through the link's record buffer.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "framework/DB.h"
#include "kvlib/axisgrid/dbaxisgrids/DropDownBox.h"
#include "kvlib/dbgrid/DBGridKv.h"
#include "kvlib/foundation/KvLibCore.h"

class TDBLookupGridKv;
class TFieldListKv;
class TGridHighlightTextParamsKv;
class TSpecRowKv;
struct TWMGetDlgCode;
struct TWMSetCursor;
struct TWMSize;
struct TCMHintShow;

// The link to the bound dataset's data field(s).
class TLookupGridDataLinkKv : public TDataLink {
  DECLARE_CLASS(TLookupGridDataLinkKv, TDataLink)
 public:
  explicit TLookupGridDataLinkKv(TDBLookupGridKv* Grid) : FDBLookupGrid(Grid) {}
  // The grid clears it before it frees the link.
  TDBLookupGridKv* FDBLookupGrid;

 protected:
  void ActiveChanged() override;
  void LayoutChanged() override;
  void RecordChanged(TField* Field) override;
  void FocusControl(TField*& Field) override;
};

// The special row's cell under one column; each value falls back to the grid's special row until
// it is assigned.
class TGridColumnSpecCellKv : public TPersistent {
  DECLARE_CLASS(TGridColumnSpecCellKv, TPersistent)
 public:
  explicit TGridColumnSpecCellKv(TColumnKv* AOwner);
  ~TGridColumnSpecCellKv() override;
  // Text and Color through the setters (so they count as assigned); the font only when the
  // source's is assigned.
  void Assign(TPersistent* Source) override;

  String GetText();
  void SetText(const String& Value);
  bool IsTextStored() const { return FTextAssigned; }
  TColor GetColor();
  void SetColor(TColor Value);
  bool IsColorStored() const { return FColorAssigned; }
  TFont* GetFont();
  void SetFont(TFont* Value);
  bool IsFontStored() const { return FFontAssigned; }
  Integer GetImageIndex() const { return FImageIndex; }
  void SetImageIndex(Integer Value);

  PUBLISHED_DECL(TGridColumnSpecCellKv);

 protected:
  TPersistent* GetOwner() override;

 private:
  // The grid's special row, when the column belongs to a lookup grid.
  TSpecRowKv* GridSpecRow();
  void FontChanged(TObject* Sender);
  TColumnKv* FOwner;  // the column owns the cell
  std::unique_ptr<TFont> FFont;
  TColor FColor = clWindow;
  String FText;
  Integer FImageIndex = -1;
  bool FColorAssigned = false;
  bool FFontAssigned = false;
  bool FTextAssigned = false;
};

class TDBLookupGridColumnKv : public TColumnKv {
  DECLARE_CLASS(TDBLookupGridColumnKv, TColumnKv)
 public:
  explicit TDBLookupGridColumnKv(TCollection* Collection);
  ~TDBLookupGridColumnKv() override;
  // Moves the special row's cell text with the column; a default column also keeps the grid's
  // list field and rewrites ListField in the new column order.
  void SetIndex(Integer Value) override;
  // A default column leaves its field's DisplayWidth alone.
  void SetWidth(Integer Value) override;

  TGridColumnSpecCellKv* GetSpecCell() const { return FSpecCell.get(); }
  void SetSpecCell(TGridColumnSpecCellKv* Value) { FSpecCell->Assign(Value); }
  TDBLookupGridKv* GetLookupGrid() const;

  PUBLISHED_DECL(TDBLookupGridColumnKv);

 private:
  std::unique_ptr<TGridColumnSpecCellKv> FSpecCell;
};

class TDBLookupGridColumnDefValuesKv : public TColumnDefValuesKv {
  DECLARE_CLASS(TDBLookupGridColumnDefValuesKv, TColumnDefValuesKv)
 public:
  using TColumnDefValuesKv::TColumnDefValuesKv;
  PUBLISHED_DECL(TDBLookupGridColumnDefValuesKv);
};

// The tick source of the incremental search, shared by every lookup grid of the process; tests
// replace it. The default reads GetTickCount64.
using TLookupGridTickSourceKv = std::function<uint64_t()>;
void SetLookupGridTickSourceKv(const TLookupGridTickSourceKv& Source);

class TDBLookupGridKv : public TCustomDBGridKv {
  DECLARE_CLASS(TDBLookupGridKv, TCustomDBGridKv)
  BEGIN_MESSAGE_MAP
    MESSAGE_HANDLER(CM_RECREATEWND, TMessage, CMRecreateWnd)
    MESSAGE_HANDLER(CM_HINTSHOW, TCMHintShow, CMHintShow)
    MESSAGE_HANDLER(WM_GETDLGCODE, TWMGetDlgCode, WMGetDlgCode)
    MESSAGE_HANDLER(WM_KILLFOCUS, TWMKillFocus, WMKillFocus)
    MESSAGE_HANDLER(WM_SETCURSOR, TWMSetCursor, WMSetCursor)
    MESSAGE_HANDLER(WM_SETFOCUS, TWMSetFocus, WMSetFocus)
    MESSAGE_HANDLER(WM_SIZE, TWMSize, WMSize)
  END_MESSAGE_MAP

 public:
  explicit TDBLookupGridKv(TComponent* AOwner);
  ~TDBLookupGridKv() override;

  // ---- New virtual operations, in slot order --------------------------------------------------
  virtual bool CanModify();
  virtual bool CanLocateKeyValue(const TFieldsArrKv& KeyFields, const Variant& KeyValue);
  virtual Integer GetBorderSize();
  virtual Integer GetDataRowHeight();
  virtual Integer GetSpecRowHeight();
  virtual void KeyValueChanged();
  virtual void UpdateRecordPosition();
  virtual void ProcessSearchKey(Char Key);
  virtual void SelectKeyValue(const Variant& Value);
  virtual void SetColResizedControlWidth(Integer W);
  virtual void SpecRowChanged(TObject* Sender);
  virtual void UpdateColumnsWidths();
  virtual void UpdateDataFields();
  virtual void UpdateListFields();
  virtual void UpdateSelectedItem(bool Found);
  // Whether the grid itself is moving the list dataset now.
  virtual bool InrenalListDataChanging();
  virtual bool LocateKey();
  virtual bool AutoHeight();
  // The height offered, reduced to whole rows; stores nothing.
  virtual Integer AdjustHeight(Integer AHeight);
  virtual Integer CalcAutoHeightForRowCount(Integer ARowCount);
  // AColor and AFont take the selection colours of a cell that is not otherwise highlighted.
  virtual void HighlightLookupGridCellColor(Integer DataCol, Integer DataRow, const String& Value,
                                            TGridDrawState AState, bool Highlight, TColor& AColor, TFont* AFont);

  // ---- Overrides ---------------------------------------------------------------------------------
  void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) override;
  bool ExtendedScrollingActive() override;
  void DataChanged() override;
  void LinkActive(bool Value) override;
  void Scroll(Integer Distance) override;
  void UpdateActive() override;
  bool CanDrawFocusRect() override;
  bool CellIs3D(Integer ACol, Integer ARow, TGridDrawState AState) override;
  TAxisBarDefValuesKv* CreateAxisBarDefValues() override;
  TGridAxisBarsKv* CreateAxisBars() override;
  void DefineFieldMap() override;
  void GetDatasetFieldList(TList* FieldList) override;
  bool HighlightDataCellColor(Integer DataCol, Integer DataRow, const String& Value, TGridDrawState AState,
                              TColor& AColor, TFont* AFont) override;
  TColor GetColumnFontColor(TColumnKv* Column, TGridDrawState AState) override;
  Integer GetFilterRowCount() override;
  void DrawFilterRowCell(Integer ACol, Integer ARow, Integer ColumnIndex, Integer AreaRow, TCellAreaTypeKv AreaType,
                         const TRect& ARect, TGridDrawState AState, bool& Highlight) override;
  void TimerScroll() override;
  void UpdateRowCount() override;

  // ---- Operations ----------------------------------------------------------------------------------
  // From the first data column to the last column, from the special row (or the first data row) down.
  TRect DataRect();
  // What the visible columns need side by side, grid lines included.
  Integer GetColumnsWidthToFit();
  // The key of the bound record: none or a master field changed.
  void DataLinkRecordChanged(TField* Field);
  // The list record under a client point becomes the pick (the special row above the data rows).
  void SelectItemAt(Integer X, Integer Y);
  void SelectCurrent();
  void SelectSpecRow();
  // Raise when a property the lookup field defines is set, or the data link's source is fixed.
  void CheckNotLookup();
  void CheckNotCircular();

  // ---- Properties ---------------------------------------------------------------------------------
  bool GetAutoFitColWidths() const { return FLGAutoFitColWidths; }
  void SetAutoFitColWidths(bool Value);
  String GetDataField() const { return FDataFieldName; }
  void SetDataField(const String& Value);
  // The published DataSource is the data field's; the grid's own source (GetDataSource) is the list's.
  TDataSource* GetFieldDataSource() const { return FDataLink->GetDataSource(); }
  void SetFieldDataSource(TDataSource* Value);
  TField* GetField() const { return FDataFields.empty() ? nullptr : FDataFields[0]; }
  String GetKeyField() const { return FLookupMode ? String() : FKeyFieldName; }
  void SetKeyField(const String& Value);
  Variant GetKeyValue() const { return FKeyValue; }
  void SetKeyValue(const Variant& Value);
  bool GetListActive() const { return FListActive; }
  String GetListField() const { return FListFieldName; }
  void SetListField(const String& Value);
  Integer GetListFieldIndex() const { return FListFieldIndex; }
  void SetListFieldIndex(Integer Value);
  TFieldListKv* GetListFields() const { return FListFields.get(); }
  TAxisGridDataLinkKv* GetListLink() { return TCustomDBGridKv::GetDataLink(); }
  TDataSource* GetListSource();
  void SetListSource(TDataSource* Value);
  // Shadows the data grid's options: the lookup grid's own set, mapped onto the grid's.
  TDBLookupGridKvOptions GetOptions() const { return FOptions; }
  void SetOptions(TDBLookupGridKvOptions Value);
  // Shadows the data grid's: the data field link's read-only flag.
  bool GetReadOnly() const { return FDataLink->GetReadOnly(); }
  void SetReadOnly(bool Value) { FDataLink->SetReadOnly(Value); }
  String GetSearchText() const { return FSearchText; }
  void SetSearchText(const String& Value) { FSearchText = Value; }
  String GetSelectedItem() const { return FSelectedItem; }
  TSpecRowKv* GetSpecRow() const { return FSpecRow.get(); }
  void SetSpecRow(TSpecRowKv* Value);
  bool GetShowTitles() const;
  void SetShowTitles(bool Value);
  // Shadows the base grid's row count: the data rows the height shows.
  Integer GetRowCount() const { return FRowCount; }
  void SetRowCount(Integer Value);
  bool GetUseMultiTitle() { return TCustomDBGridKv::GetUseMultiTitle(); }
  void SetUseMultiTitle(bool Value);
  bool GetPopup() const { return FPopup; }
  void SetPopup(bool Value) { FPopup = Value; }
  bool GetKeySelected() const { return FKeySelected; }
  bool GetKeyRowVisible() const { return FKeyRowVisible; }
  TGridHighlightTextParamsKv* GetHighlightTextParams() const { return FHighlightTextParams.get(); }

  PUBLISHED_DECL(TDBLookupGridKv);

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  bool CanResize(Integer& NewWidth, Integer& NewHeight) override;
  void CreateWnd() override;
  void ColWidthsChanged() override;
  void GetVertScrollBarParams(Integer& Position, Integer& Min, Integer& Max, Integer& PageSize) override;
  void VertScroll(Integer ScrollCode, Integer Pos) override;
  // While the grid tracks the mouse, each tick scrolls the list (TimerScroll).
  void GridTimerTick(TObject* Sender) override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  bool DoMouseWheelDown(TShiftState Shift, const TPoint& MousePos) override;
  bool DoMouseWheelUp(TShiftState Shift, const TPoint& MousePos) override;
  void CMRecreateWnd(TMessage& Message);
  void CMHintShow(TCMHintShow& Message);
  void WMGetDlgCode(TWMGetDlgCode& Message);
  void WMKillFocus(TWMKillFocus& Message);
  void WMSetCursor(TWMSetCursor& Message);
  void WMSetFocus(TWMSetFocus& Message);
  void WMSize(TWMSize& Message);

  // ---- Fields ---------------------------------------------------------------------------------------
  String FDataFieldName;
  TFieldsArrKv FDataFields;
  std::unique_ptr<TLookupGridDataLinkKv> FDataLink;
  bool FHasFocus = false;
  String FKeyFieldName;
  TFieldsArrKv FKeyFields;
  bool FKeyRowVisible = false;
  bool FKeySelected = false;
  Variant FKeyValue;
  bool FListActive = false;
  TField* FListField = nullptr;  // a field of the list dataset
  Integer FListFieldIndex = 0;
  String FListFieldName;
  std::unique_ptr<TFieldListKv> FListFields;
  bool FLockPosition = false;
  bool FLookupMode = false;
  std::unique_ptr<TDataSource> FLookupSource;
  String FMasterFieldNames;
  TFieldsArrKv FMasterFields;
  Integer FMousePos = 0;
  TDBLookupGridKvOptions FOptions;
  bool FPopup = false;
  Integer FRecordCount = 0;
  Integer FRecordIndex = 0;
  Integer FRowCount = 0;
  String FSearchText;
  String FSelectedItem;
  std::unique_ptr<TSpecRowKv> FSpecRow;
  std::unique_ptr<TGridHighlightTextParamsKv> FHighlightTextParams;
  Integer FInrenalListDataChanging = 0;
  bool FInternalHeightSetting = false;
  bool FInternalWidthSetting = false;
  bool FLGAutoFitColWidths = false;
  Integer FSpecRowHeight = 0;

 private:
  // LocateKey is moving the list: the grid follows once the locate is done.
  bool FLocatingKey = false;
  bool FDataChangedWhileLocating = false;
  friend class TDBLookupGridColumnKv;
  friend class TLookupGridDataLinkKv;
  // The grid moves the list dataset itself inside this bracket (InrenalListDataChanging).
  struct TListChangingScope;
  void SetLookupMode(bool Value);
  // Resolves the key fields; with Retake, the list field is taken again from the list fields.
  void ResolveKeyFields();
  void TakeListField();
  // The key of the list's current record (a variant array for several key fields).
  Variant CurrentKeyValue();
  bool KeyValueIsNull() const;
  // A key value with as many elements as there are key fields.
  bool KeyValueFitsKeyFields(const Variant& Value) const;
  // The buffer row holding the key record, -1 when none (the active record is kept).
  Integer GetKeyIndex();
  bool ListDataSetAtBof();
  void ListFirst();
  void ListLast();
  Integer ListMoveBy(Integer Distance);
  bool SpecRowVisible() const;
  bool SpecRowSelected() const;
  Integer TitleRowHeight();
  // The special row's grid row.
  Integer SpecGridRow() { return GetTopDataOffset() - 1; }
};
