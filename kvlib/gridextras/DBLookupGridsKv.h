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
#include "framework/Messages.h"
#include "framework/themes/StyleHooks.h"
#include "kvlib/axisgrid/dbaxisgrids/DropDownBox.h"
#include "kvlib/dbgrid/DBGridKv.h"
#include "kvlib/foundation/KvLibCore.h"
#include "kvlib/foundation/toolctrls/PopupForms.h"

class TDBLookupGridKv;
class TFieldListKv;
class TGridHighlightTextParamsKv;
class TSpecRowKv;
struct TWMGetDlgCode;
struct TWMSetCursor;
struct TWMSize;
struct TCMHintShow;

class TPopupDataGridBoxKv;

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

// ---- The popup data grid box ----------------------------------------------------------------------

// The lookup grid inside the popup box: it never takes the focus (the editor under the box keeps
// the caret), follows the mouse, tells its box when a release should close the list and when the
// user (not the program) moved the selection, and carries a size grip.
class TPopupInnerDataGridKv : public TDBLookupGridKv {
  DECLARE_CLASS(TPopupInnerDataGridKv, TDBLookupGridKv)
  BEGIN_MESSAGE_MAP
    MESSAGE_HANDLER(WM_ERASEBKGND, TWMEraseBkgnd, WMEraseBkgnd)
    MESSAGE_HANDLER(WM_SIZE, TWMSize, WMSize)
    MESSAGE_HANDLER(CM_CTL3DCHANGED, TMessage, CMCtl3DChanged)
    MESSAGE_HANDLER(CM_SIZEGRIPCHANGEPOSITION, TMessage, CMSizeGripChangePosition)
  END_MESSAGE_MAP

 public:
  explicit TPopupInnerDataGridKv(TComponent* AOwner);
  ~TPopupInnerDataGridKv() override;

  // Always focused as far as painting goes, never focusable.
  bool Focused() override { return true; }
  bool CanFocus() override { return false; }
  // The box sizes the grid; the grid never sizes itself.
  bool AutoHeight() override { return false; }
  // Widens the whole box, so that sizing a column with auto-fit on widens the popup.
  void SetColResizedControlWidth(Integer W) override;
  void KeyValueChanged() override;
  // Highlights Text (case-insensitive) in the list field's column, or in every visible column;
  // an empty text only removes the highlight.
  void ResetHighlightSubstr(const String& Text, bool AllColumns);

  bool GetSizeGripResized() const { return FSizeGripResized; }
  void SetSizeGripResized(bool Value) { FSizeGripResized = Value; }
  Integer GetVisibleRowCount() { return TCustomGridKv::GetVisibleRowCount(); }
  TDataListMouseCloseUpEventKv GetOnMouseCloseUp() const { return FOnMouseCloseUp; }
  void SetOnMouseCloseUp(const TDataListMouseCloseUpEventKv& Value) { FOnMouseCloseUp = Value; }
  TNotifyEvent GetOnUserKeyValueChange() const { return FOnUserKeyValueChange; }
  void SetOnUserKeyValueChange(const TNotifyEvent& Value) { FOnUserKeyValueChange = Value; }
  // The data grid's events the box hands on.
  TDataListColumnMovedEventKv GetOnColumnMoved() const { return FOnColumnMoved; }
  void SetOnColumnMoved(const TDataListColumnMovedEventKv& Value) { FOnColumnMoved = Value; }
  TCheckTitleKvBtnEvent GetOnCheckButton() const { return FOnCheckButton; }
  void SetOnCheckButton(const TCheckTitleKvBtnEvent& Value) { FOnCheckButton = Value; }
  TDrawColumnCellEvent GetOnDrawColumnCell() const { return FOnDrawColumnCell; }
  void SetOnDrawColumnCell(const TDrawColumnCellEvent& Value) { FOnDrawColumnCell = Value; }
  TGetCellKvParamsEvent GetOnGetCellParams() const { return FOnGetCellParams; }
  void SetOnGetCellParams(const TGetCellKvParamsEvent& Value) { FOnGetCellParams = Value; }
  TNotifyEvent GetOnSortMarkingChanged() const { return FOnSortMarkingChanged; }
  void SetOnSortMarkingChanged(const TNotifyEvent& Value) { FOnSortMarkingChanged = Value; }
  TTitleKvClickEvent GetOnTitleBtnClick() const { return FOnTitleBtnClick; }
  void SetOnTitleBtnClick(const TTitleKvClickEvent& Value) { FOnTitleBtnClick = Value; }
  TPersistent* GetAxisBarOwner() const { return FAxisBarOwner; }
  void SetAxisBarOwner(TPersistent* Value) { FAxisBarOwner = Value; }

 protected:
  bool CanResize(Integer& NewWidth, Integer& NewHeight) override;
  void CreateParams(TCreateParams& Params) override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void KeyUp(Word& Key, TShiftState Shift) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void PaintBorder() override;
  void WMEraseBkgnd(TWMEraseBkgnd& Message);
  void WMSize(TWMSize& Message);
  void CMCtl3DChanged(TMessage& Message);
  void CMSizeGripChangePosition(TMessage& Message);

  TDataListMouseCloseUpEventKv FOnMouseCloseUp;
  TNotifyEvent FOnUserKeyValueChange;
  bool FSizeGripResized = false;
  // True while a key or mouse handler of the user runs.
  bool FUserKeyValueChanged = false;
  // True from a press that may close the list.
  bool FKeySelection = false;

 private:
  friend class TPopupDataGridBoxKv;
  // 1 with Ctl3D and no custom style, else 0.
  void UpdateBorderWidth();
  // The raised edge is drawn with Ctl3D under the system look, and without it under a custom style.
  bool RaisedBorder();
};

// The drop-down list of a grid cell whose column has a data list: a popup that never takes
// activation, over one inner grid that is its master actions control. Every property but the
// few noted is the inner grid's.
class TPopupDataGridBoxKv : public TPopupInactiveFormKv, public IPopupDataGridBoxKv {
  DECLARE_CLASS(TPopupDataGridBoxKv, TPopupInactiveFormKv)
  BEGIN_MESSAGE_MAP
    MESSAGE_HANDLER(CM_MOUSEWHEEL, TCMMouseWheel, CMMouseWheel)
  END_MESSAGE_MAP

 public:
  explicit TPopupDataGridBoxKv(TComponent* AOwner);
  ~TPopupDataGridBoxKv() override;

  // ---- New virtual operations, in slot order --------------------------------------------------
  virtual bool InrenalListDataChanging();
  bool LocateKey() override;
  // Left to right the width; right to left the width plus the inner grid's frame, keeping the
  // right edge where it is.
  virtual void SetColResizedControlWidth(Integer Width);

  // Heights pass through the inner grid first: whole rows, at least one.
  void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) override;

  TPopupInnerDataGridKv* GetInnerDataGrid() const { return FInnerDataGrid; }
  TRect DataRect();
  TDBGridTitleParamsKv* GetTitleParams();
  bool GetReadOnly();
  void SetReadOnly(bool Value);
  TSpecRowKv* GetSpecRow() override;
  void SetSpecRow(TSpecRowKv* Value) override;
  // Clamped to 1..100; the box takes the height of that many rows.
  Integer GetRowCount() override;
  void SetRowCount(Integer Value) override;
  TNotifyEvent GetOnUserKeyValueChange();
  void SetOnUserKeyValueChange(const TNotifyEvent& Value);
  TDataListMouseCloseUpEventKv GetOnMouseCloseUp();
  String GetSearchText();
  // Into the inner grid's field as it is.
  void SetSearchText(const String& Value);
  TAxisGridDataLinkKv* GetListLink();

  // ---- IPopupDataGridBoxKv --------------------------------------------------------------------
  TCustomForm* GetForm() override { return this; }
  // The inner grid leaves the client alignment so that its height follows its row count; the
  // box then takes that height and aligns it again.
  void StartInitSize() override;
  void StopInitSize() override;
  bool GetShowTitles() override;
  void SetShowTitles(bool Value) override;
  String GetKeyField() override;
  void SetKeyField(const String& Value) override;
  Integer GetListFieldIndex() override;
  void SetListFieldIndex(Integer Value) override;
  String GetListField() override;
  void SetListField(const String& Value) override;
  TFieldsArrKv GetListFields() override;
  bool GetAutoFitColWidths() override;
  void SetAutoFitColWidths(bool Value) override;
  bool GetUseMultiTitle() override;
  void SetUseMultiTitle(bool Value) override;
  TDataSource* GetListSource() override;
  void SetListSource(TDataSource* Value) override;
  Integer GetColumnsWidthToFit() override;
  Variant GetKeyValue() override;
  // Re-selects through the inner grid.
  void SetKeyValue(const Variant& Value) override;
  void SetOnColumnMoved(const TDataListColumnMovedEventKv& Value) override;
  void SetTitleSortMarkerStyle(Integer Value) override;
  void HandleNeeded() override;
  Integer CalcAutoHeightForRowCount(Integer Rows) override;
  bool GetSizeGripAlwaysShow() override;
  void SetSizeGripAlwaysShow(bool Value) override;
  bool GetSizeGripResized() override;
  void SetSizeGripResized(bool Value) override;
  String GetSelectedItem() override;
  TRect GetDataRect() override { return DataRect(); }
  void SetOnMouseCloseUp(const TDataListMouseCloseUpEventKv& Value) override;
  void SetDrawMemoText(bool Value) override;
  void ResetHighlightSubstr(const String& Text, bool AllColumns) override;
  TCustomDBAxisGridKv* GetInnerGrid() override;
  TPersistent* GetAxisBarOwner() override;
  void SetAxisBarOwner(TPersistent* Value) override;
  TDBLookupGridKvOptions GetOptions() override;
  void SetOptions(TDBLookupGridKvOptions Value) override;
  bool GetSortLocal() override;
  void SetSortLocal(bool Value) override;
  TCheckTitleKvBtnEvent GetOnCheckButton() override;
  void SetOnCheckButton(const TCheckTitleKvBtnEvent& Value) override;
  TDrawColumnCellEvent GetOnDrawColumnCell() override;
  void SetOnDrawColumnCell(const TDrawColumnCellEvent& Value) override;
  TGetCellKvParamsEvent GetOnGetCellParams() override;
  void SetOnGetCellParams(const TGetCellKvParamsEvent& Value) override;
  TNotifyEvent GetOnSortMarkingChanged() override;
  void SetOnSortMarkingChanged(const TNotifyEvent& Value) override;
  TTitleKvClickEvent GetOnTitleBtnClick() override;
  void SetOnTitleBtnClick(const TTitleKvClickEvent& Value) override;

 protected:
  bool DoMouseWheel(TShiftState Shift, Integer WheelDelta, const TPoint& MousePos) override;
  void CMMouseWheel(TCMMouseWheel& Message);

  TPopupInnerDataGridKv* FInnerDataGrid = nullptr;  // owned by the box as a component
  // Guards the wheel's forwarding to the inner grid, which hands unhandled wheels back up.
  bool FMouseWheelInInnerDataGrid = false;
};

// Paints the lookup grids as the scrolling hook does, then their scroll bars once more: the
// grid's own painting may cover them.
class TPopupDataGridKvStyleHook : public TScrollingStyleHook {
  DECLARE_CLASS(TPopupDataGridKvStyleHook, TScrollingStyleHook)
 public:
  using TScrollingStyleHook::TScrollingStyleHook;

 protected:
  bool WndProc(TMessage& Message) override;
};

// The unit's start and end, run by DBGridKvAccessoriesStartup and DBGridKvAccessoriesShutdown: the
// start registers the lookup grid and its column class for form streams, the style hook of the
// lookup grid and the inner grid, and makes the popup data grid box the list every axis grid's
// column drops down (PopupDataGridBoxFactoryKv); the end takes the hooks and the box back.
void DBLookupGridsKvStartup();
void DBLookupGridsKvShutdown();
