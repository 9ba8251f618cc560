/*
 * Records what a grid editor does to its drop-down data list, so a test can read the calls back
 * from public fields and prepare the answers. The editor gets a box from the global factory, which
 * a scope replaces, and hands it a list source, field names and a key. Key, key field and list
 * source together drive LocateKey, whose result in Located decides whether GetSelectedItem answers
 * a text. A scope must be in place before an editor asks for a box; its Last then gives the test
 * the box to inspect.
 */
#pragma once
// A stand-in for the grid accessories' data-list box: a popup window over the list dataset that
// keeps what the editor gives it, locates keys with the dataset's Locate and answers fixed sizes
// (rows of RowHeightPx plus a border of 2 on each side, columns fitting in FitWidth). Its inner
// grid is the test grid, so the drop-down settings' columns are real bars. TFakeDataGridBoxScope
// installs its factory for one test.

#include <vector>

#include "framework/DB.h"
#include "framework/StrUtils.h"
#include "kvlib/axisgrid/dbaxisgrids/DropDownBox.h"
#include "kvlib/foundation/toolctrls/DropDownParts.h"
#include "kvlib/foundation/toolctrls/PopupForms.h"
#include "tests/kvlib/axisgrid/AxisGridTestUtil.h"

namespace axisgridtest {

class TFakeDataGridBoxKv : public TPopupInactiveFormKv, public IPopupDataGridBoxKv {
 public:
  static constexpr Integer RowHeightPx = 18;
  static constexpr Integer BorderPx = 2;

  explicit TFakeDataGridBoxKv(TComponent* AOwner)
      : TPopupInactiveFormKv(AOwner), FSpecRow(this), Inner(new TTestAxisGridKv(this)) {
    Inner->SetParent(this);
  }

  TCustomForm* GetForm() override { return this; }
  // A nesting count rather than a flag: every start must be matched by a stop, so a test expects 0
  // here once the list is open.
  void StartInitSize() override { ++InitSizes; }
  void StopInitSize() override { --InitSizes; }
  TSpecRowKv* GetSpecRow() override { return &FSpecRow; }
  // The box keeps its own row and takes over the contents of Value, so later edits to FSpecRow in
  // a test do not touch the row passed in.
  void SetSpecRow(TSpecRowKv* Value) override {
    FSpecRow.Assign(Value);
    ++SpecRowsGiven;
  }
  Integer GetRowCount() override { return RowCount; }
  // Clamps to 1..100, so 0 becomes 1 and 250 becomes 100. A test that writes the RowCount field
  // directly bypasses this.
  void SetRowCount(Integer Value) override { RowCount = Value < 1 ? 1 : Value > 100 ? 100 : Value; }
  bool GetShowTitles() override { return ShowTitles; }
  void SetShowTitles(bool Value) override { ShowTitles = Value; }
  String GetKeyField() override { return KeyField; }
  void SetKeyField(const String& Value) override { KeyField = Value; }
  Integer GetListFieldIndex() override { return ListFieldIndex; }
  void SetListFieldIndex(Integer Value) override { ListFieldIndex = Value; }
  String GetListField() override { return ListField; }
  void SetListField(const String& Value) override { ListField = Value; }
  // Resolves the semicolon-separated names against the list dataset. Names that are not found are
  // skipped, so positions can shift: with "NAME;NOPE;CODE" and no field NOPE, CODE is at index 1.
  // Without a dataset the result is empty.
  TFieldsArrKv GetListFields() override {
    TFieldsArrKv Fields;
    TDataSet* DS = ListSource ? ListSource->GetDataSet() : nullptr;
    if (!DS) return Fields;
    for (const String& Name : SplitString(ListField, L";"))
      if (TField* F = DS->FindField(Trim(Name))) Fields.push_back(F);
    return Fields;
  }
  bool GetAutoFitColWidths() override { return AutoFitColWidths; }
  void SetAutoFitColWidths(bool Value) override { AutoFitColWidths = Value; }
  bool GetUseMultiTitle() override { return UseMultiTitle; }
  void SetUseMultiTitle(bool Value) override { UseMultiTitle = Value; }
  TDataSource* GetListSource() override { return ListSource; }
  void SetListSource(TDataSource* Value) override { ListSource = Value; }
  Integer GetColumnsWidthToFit() override { return FitWidth; }
  Variant GetKeyValue() override { return KeyValue; }
  void SetKeyValue(const Variant& Value) override {
    // Stored first, because LocateKey searches for the member and takes no argument.
    KeyValue = Value;
    LocateKey();
  }
  void SetOnColumnMoved(const TDataListColumnMovedEventKv& Value) override { OnColumnMoved = Value; }
  void SetTitleSortMarkerStyle(Integer Value) override { SortMarkerStyle = Value; }
  // Both bases declare this method; the qualified call reaches the window's own version, where an
  // unqualified one would call itself again.
  void HandleNeeded() override { TPopupInactiveFormKv::HandleNeeded(); }
  // Three rows give 3 * 18 + 2 * 2 = 58 pixels.
  Integer CalcAutoHeightForRowCount(Integer Rows) override { return Rows * RowHeightPx + 2 * BorderPx; }
  bool GetSizeGripAlwaysShow() override { return SizeGripAlwaysShow; }
  void SetSizeGripAlwaysShow(bool Value) override { SizeGripAlwaysShow = Value; }
  bool GetSizeGripResized() override { return SizeGripResized; }
  void SetSizeGripResized(bool Value) override { SizeGripResized = Value; }
  // Reads the list dataset's current record, so the text is that of the located row.
  // ListFieldIndex must be an index into GetListFields by then; it starts at -1, which names no
  // field.
  String GetSelectedItem() override {
    TDataSet* DS = ListSource ? ListSource->GetDataSet() : nullptr;
    TFieldsArrKv Fields = GetListFields();
    if (!DS || Fields.empty() || !Located) return String();
    return Fields[size_t(ListFieldIndex)]->GetAsString();
  }
  TRect GetDataRect() override { return GetClientRect(); }
  bool LocateKey() override {
    TDataSet* DS = ListSource ? ListSource->GetDataSet() : nullptr;
    // The checks run left to right and stop at the first that fails, so a null key or an empty key
    // field leaves the dataset where it stands and clears Located. A successful Locate moves the
    // dataset to the row.
    Located = DS && DS->GetActive() && !KeyField.empty() && !VarIsNull(KeyValue) &&
              DS->Locate(KeyField, KeyValue, {});
    return Located;
  }
  void SetOnMouseCloseUp(const TDataListMouseCloseUpEventKv& Value) override { OnMouseCloseUp = Value; }
  void SetDrawMemoText(bool Value) override { DrawMemoText = Value; }
  void ResetHighlightSubstr(const String& Text, bool AllColumns) override {
    Highlight = Text;
    HighlightAllColumns = AllColumns;
  }
  TCustomDBAxisGridKv* GetInnerGrid() override { return Inner; }
  TPersistent* GetAxisBarOwner() override { return AxisBarOwner; }
  void SetAxisBarOwner(TPersistent* Value) override { AxisBarOwner = Value; }
  TDBLookupGridKvOptions GetOptions() override { return Options; }
  void SetOptions(TDBLookupGridKvOptions Value) override { Options = Value; }
  bool GetSortLocal() override { return SortLocal; }
  void SetSortLocal(bool Value) override { SortLocal = Value; }
  TCheckTitleKvBtnEvent GetOnCheckButton() override { return OnCheckButton; }
  void SetOnCheckButton(const TCheckTitleKvBtnEvent& Value) override { OnCheckButton = Value; }
  TDrawColumnCellEvent GetOnDrawColumnCell() override { return OnDrawColumnCell; }
  void SetOnDrawColumnCell(const TDrawColumnCellEvent& Value) override { OnDrawColumnCell = Value; }
  TGetCellKvParamsEvent GetOnGetCellParams() override { return OnGetCellParams; }
  void SetOnGetCellParams(const TGetCellKvParamsEvent& Value) override { OnGetCellParams = Value; }
  TNotifyEvent GetOnSortMarkingChanged() override { return OnSortMarkingChanged; }
  void SetOnSortMarkingChanged(const TNotifyEvent& Value) override { OnSortMarkingChanged = Value; }
  TTitleKvClickEvent GetOnTitleBtnClick() override { return OnTitleBtnClick; }
  void SetOnTitleBtnClick(const TTitleKvClickEvent& Value) override { OnTitleBtnClick = Value; }

  // What the user would do: pick the row of Key (Null: nothing), then release inside the list.
  void Choose(const Variant& Key) {
    // Fires no event and closes nothing: the test ends the choice itself, by CloseUp, a key or
    // OnMouseCloseUp.
    KeyValue = Key;
    LocateKey();
  }

  TSpecRowKv FSpecRow;
  TTestAxisGridKv* Inner;
  // The -1 values stand for "not given yet", so a test can tell them from an index or style of 0.
  // FitWidth is the answer to GetColumnsWidthToFit and is meant to be set by the test.
  Integer InitSizes = 0, SpecRowsGiven = 0, RowCount = 1, ListFieldIndex = -1, FitWidth = 150, SortMarkerStyle = -1;
  bool ShowTitles = false, AutoFitColWidths = false, UseMultiTitle = false, SizeGripAlwaysShow = false,
       SizeGripResized = false, DrawMemoText = false, SortLocal = false, Located = false, HighlightAllColumns = false;
  String KeyField, ListField, Highlight;
  TComponentRef<TDataSource> ListSource;
  Variant KeyValue;
  TDataListColumnMovedEventKv OnColumnMoved;
  TDataListMouseCloseUpEventKv OnMouseCloseUp;
  // The inner grid's events, kept as a data grid would keep them.
  TCheckTitleKvBtnEvent OnCheckButton;
  TDrawColumnCellEvent OnDrawColumnCell;
  TGetCellKvParamsEvent OnGetCellParams;
  TNotifyEvent OnSortMarkingChanged;
  TTitleKvClickEvent OnTitleBtnClick;
  TPersistent* AxisBarOwner = nullptr;
  TDBLookupGridKvOptions Options{dlgColLinesKv};
};

// Installs the fake's factory; the boxes it made are listed in Made (their bars free them).
struct TFakeDataGridBoxScope {
  // The factory lambda captures nothing, so it finds the list of made boxes through this pointer.
  // The destructor sets it to null instead of restoring an earlier value, so scopes of this type
  // must not be nested.
  static inline std::vector<TFakeDataGridBoxKv*>* Current = nullptr;
  std::vector<TFakeDataGridBoxKv*> Made;
  TPopupDataGridBoxFactoryKv Saved;

  // Saved copies the installed factory in the initializer list, before the body replaces it.
  TFakeDataGridBoxScope() : Saved(PopupDataGridBoxFactoryKv) {
    Current = &Made;
    PopupDataGridBoxFactoryKv = [] () -> IPopupDataGridBoxKv* {
      // Made without an owner; Made holds plain pointers and frees nothing.
      auto* Box = TComponent::Create<TFakeDataGridBoxKv>(nullptr);
      if (Current) Current->push_back(Box);
      return Box;
    };
  }
  ~TFakeDataGridBoxScope() {
    PopupDataGridBoxFactoryKv = Saved;
    Current = nullptr;
  }
  // The newest box, or null when none was made. The pointer is good only as long as the bar that
  // holds the box.
  TFakeDataGridBoxKv* Last() const { return Made.empty() ? nullptr : Made.back(); }
};

// No box factory for one test, whatever the grid accessories installed.
struct TNoDataGridBoxScope {
  // Member initializers run before the constructor body, so this still sees the factory that the
  // body then clears.
  TPopupDataGridBoxFactoryKv Saved = PopupDataGridBoxFactoryKv;
  TNoDataGridBoxScope() { PopupDataGridBoxFactoryKv = nullptr; }
  ~TNoDataGridBoxScope() { PopupDataGridBoxFactoryKv = Saved; }
  // A copy would put the saved factory back a second time, at the end of its own life.
  TNoDataGridBoxScope(const TNoDataGridBoxScope&) = delete;
  TNoDataGridBoxScope& operator=(const TNoDataGridBoxScope&) = delete;
};

}  // namespace axisgridtest
