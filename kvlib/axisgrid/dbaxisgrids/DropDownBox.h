#pragma once
// A bar's drop-down list settings (TColumnDropDownBoxKv) and the seam to the window that shows
// the list, the data-list box. The box is a lookup grid of the grid accessories, which come
// later in the build; the axis grid reaches it only through IPopupDataGridBoxKv and makes it
// through PopupDataGridBoxFactoryKv, which the accessories install when they start. Without a
// factory no bar has a data-list box: lookup and data-list cells drop nothing down.

#include <memory>

#include "framework/Classes.h"
#include "framework/Variants.h"
#include "framework/controls/ControlTypes.h"
#include "kvlib/foundation/toolctrls/Routines.h"
#include "kvlib/grids/gridskv/ListBoxes.h"

class TAxisBarDefValuesKv;
class TColumnKv;
class TCustomDBAxisGridKv;
class TCustomForm;
class TDataSet;
class TDataSource;
class TGridAxisBarsKv;
class TSpecRowKv;

DECLARE_ENUM(TDBLookupGridKvOption, dlgColumnResizeKv, dlgColLinesKv, dlgRowLinesKv, dlgAutoSortMarkingKv,
             dlgMultiSortMarkingKv, dlgAutoFitRowHeightKv)
using TDBLookupGridKvOptions = Set<TDBLookupGridKvOption, 8>;

// The box tells who opened it whether a mouse release closes it with a choice.
using TDataListMouseCloseUpEventKv = Closure<void(TObject* Sender, bool Accept)>;
using TDataListColumnMovedEventKv = Closure<void(TObject* Sender, Integer FromIndex, Integer ToIndex)>;

// The data grid's title and cell events. The box's inner grid is a data grid, whose columns the
// data grid's column hands these on to, so the box seam carries them.
using TCheckTitleKvBtnEvent = Closure<void(TObject* Sender, Integer ACol, TColumnKv* Column, bool& Enabled)>;
using TDrawColumnCellEvent = Closure<void(TObject* Sender, const TRect& Rect, Integer DataCol, TColumnKv* Column,
                                          TGridDrawState State)>;
using TGetCellKvParamsEvent =
    Closure<void(TObject* Sender, TColumnKv* Column, TFont* AFont, TColor& Background, TGridDrawState State)>;
using TTitleKvClickEvent = Closure<void(TObject* Sender, Integer ACol, TColumnKv* Column)>;

// The data-list box as the axis grid sees it: a popup window over a lookup grid of a list
// dataset. The implementing object is the window GetForm answers; whoever made it frees it.
class IPopupDataGridBoxKv {
 public:
  virtual ~IPopupDataGridBoxKv() = default;
  // The popup window itself, which the editor colours, places, shows and hides.
  virtual TCustomForm* GetForm() = 0;
  // Between the two the box's height follows its row count, so the caller can size it.
  virtual void StartInitSize() = 0;
  virtual void StopInitSize() = 0;
  // Setting copies the row into the box's own.
  virtual TSpecRowKv* GetSpecRow() = 0;
  virtual void SetSpecRow(TSpecRowKv* Value) = 0;
  virtual Integer GetRowCount() = 0;
  virtual void SetRowCount(Integer Value) = 0;
  virtual bool GetShowTitles() = 0;
  virtual void SetShowTitles(bool Value) = 0;
  virtual String GetKeyField() = 0;
  virtual void SetKeyField(const String& Value) = 0;
  virtual Integer GetListFieldIndex() = 0;
  virtual void SetListFieldIndex(Integer Value) = 0;
  virtual String GetListField() = 0;
  virtual void SetListField(const String& Value) = 0;
  // The fields ListField names, resolved in the list dataset; empty without one.
  virtual TFieldsArrKv GetListFields() = 0;
  virtual bool GetAutoFitColWidths() = 0;
  virtual void SetAutoFitColWidths(bool Value) = 0;
  virtual bool GetUseMultiTitle() = 0;
  virtual void SetUseMultiTitle(bool Value) = 0;
  virtual TDataSource* GetListSource() = 0;
  virtual void SetListSource(TDataSource* Value) = 0;
  virtual Integer GetColumnsWidthToFit() = 0;
  // Setting positions the list on the key.
  virtual Variant GetKeyValue() = 0;
  virtual void SetKeyValue(const Variant& Value) = 0;
  virtual void SetOnColumnMoved(const TDataListColumnMovedEventKv& Value) = 0;
  virtual void SetTitleSortMarkerStyle(Integer Value) = 0;
  // The box's window and then its inner grid's.
  virtual void HandleNeeded() = 0;
  virtual Integer CalcAutoHeightForRowCount(Integer Rows) = 0;
  virtual bool GetSizeGripAlwaysShow() = 0;
  virtual void SetSizeGripAlwaysShow(bool Value) = 0;
  // Set by a resize of the user; the caller clears it after showing the box.
  virtual bool GetSizeGripResized() = 0;
  virtual void SetSizeGripResized(bool Value) = 0;
  // The list text of the selected row.
  virtual String GetSelectedItem() = 0;
  virtual TRect GetDataRect() = 0;
  // Locates KeyValue in the list; false when it is not there.
  virtual bool LocateKey() = 0;
  virtual void SetOnMouseCloseUp(const TDataListMouseCloseUpEventKv& Value) = 0;
  virtual void SetDrawMemoText(bool Value) = 0;
  // Highlights Text in the list column, or in every column.
  virtual void ResetHighlightSubstr(const String& Text, bool AllColumns) = 0;
  virtual TCustomDBAxisGridKv* GetInnerGrid() = 0;
  // What the inner grid's columns report as their owner when they stream.
  virtual TPersistent* GetAxisBarOwner() = 0;
  virtual void SetAxisBarOwner(TPersistent* Value) = 0;
  virtual TDBLookupGridKvOptions GetOptions() = 0;
  virtual void SetOptions(TDBLookupGridKvOptions Value) = 0;
  virtual bool GetSortLocal() = 0;
  virtual void SetSortLocal(bool Value) = 0;
  // The inner grid's OnCheckButton, OnDrawColumnCell, OnGetCellParams, OnSortMarkingChanged and
  // OnTitleBtnClick, which a data grid column publishes as its OnDropDownBox... events.
  virtual TCheckTitleKvBtnEvent GetOnCheckButton() = 0;
  virtual void SetOnCheckButton(const TCheckTitleKvBtnEvent& Value) = 0;
  virtual TDrawColumnCellEvent GetOnDrawColumnCell() = 0;
  virtual void SetOnDrawColumnCell(const TDrawColumnCellEvent& Value) = 0;
  virtual TGetCellKvParamsEvent GetOnGetCellParams() = 0;
  virtual void SetOnGetCellParams(const TGetCellKvParamsEvent& Value) = 0;
  virtual TNotifyEvent GetOnSortMarkingChanged() = 0;
  virtual void SetOnSortMarkingChanged(const TNotifyEvent& Value) = 0;
  virtual TTitleKvClickEvent GetOnTitleBtnClick() = 0;
  virtual void SetOnTitleBtnClick(const TTitleKvClickEvent& Value) = 0;
};

// Makes a box without owner; nil until the grid accessories install theirs.
using TPopupDataGridBoxFactoryKv = IPopupDataGridBoxKv* (*)();
extern TPopupDataGridBoxFactoryKv PopupDataGridBoxFactoryKv;

// What the drop-down settings ask of the bar they belong to.
class ILookupGridOwner {
 public:
  virtual ~ILookupGridOwner() = default;
  // The source is watched on behalf of the grid.
  virtual void ListSourceChanged(TDataSource* Source) = 0;
  // The inner grid of the data-list box; nil without one.
  virtual TCustomDBAxisGridKv* GetLookupGrid() = 0;
  virtual TDBLookupGridKvOptions GetLookupGridOptions() = 0;
  virtual void SetLookupGridOptions(TDBLookupGridKvOptions Value) = 0;
};

// The list a bar drops down from another dataset. The columns, their defaults, the options and
// the local sorting live in the data-list box and are reached through the owner; without a box
// they read as nothing and writes are dropped.
class TColumnDropDownBoxKv : public TPersistent {
  DECLARE_CLASS(TColumnDropDownBoxKv, TPersistent)
 public:
  explicit TColumnDropDownBoxKv(TPersistent* Owner);
  ~TColumnDropDownBoxKv() override;
  // Columns only when the source's are customized (else these are emptied); ListFieldNames, the
  // auto filter, the row height and lines and the special row are not copied.
  void Assign(TPersistent* Source) override;
  // "DropDownBox" after the owner's name path and ".".
  String GetNamePath() override;

  // The first of ListFieldNames, trimmed; empty when none.
  virtual String GetActualListField();
  // "*"; the in-memory table's, or a provider's, for their datasets.
  String GetLikeWildcardForSeveralCharacters();

  TDropDownAlign GetAlign() const { return FAlign; }
  void SetAlign(TDropDownAlign Value) { FAlign = Value; }
  bool GetAutoDrop() const { return FAutoDrop; }
  void SetAutoDrop(bool Value) { FAutoDrop = Value; }
  bool GetAutoFitColWidths() const { return FAutoFitColWidths; }
  void SetAutoFitColWidths(bool Value) { FAutoFitColWidths = Value; }
  TAxisBarDefValuesKv* GetColumnDefValues();
  void SetColumnDefValues(TAxisBarDefValuesKv* Value);
  TGridAxisBarsKv* GetColumns();
  void SetColumns(TGridAxisBarsKv* Value);
  bool IsColumnsStored();
  bool IsColumnDefValuesStored();
  const String& GetListFieldNames() const { return FListFieldNames; }
  void SetListFieldNames(const String& Value) { FListFieldNames = Value; }
  TDataSource* GetListSource() const;
  void SetListSource(TDataSource* Value);
  bool GetListSourceAutoFilter() const { return FListSourceAutoFilter; }
  void SetListSourceAutoFilter(bool Value) { FListSourceAutoFilter = Value; }
  bool GetListSourceAutoFilterAllColumns() const { return FListSourceAutoFilterAllColumns; }
  void SetListSourceAutoFilterAllColumns(bool Value) { FListSourceAutoFilterAllColumns = Value; }
  TLSAutoFilterTypeKv GetListSourceAutoFilterType() const { return FListSourceAutoFilterType; }
  void SetListSourceAutoFilterType(TLSAutoFilterTypeKv Value) { FListSourceAutoFilterType = Value; }
  TDBLookupGridKvOptions GetOptions();
  void SetOptions(TDBLookupGridKvOptions Value);
  bool IsOptionsStored();
  Integer GetRowHeight() const { return FRowHeight; }
  void SetRowHeight(Integer Value) { FRowHeight = Value; }
  Integer GetRowLines() const { return FRowLines; }
  void SetRowLines(Integer Value) { FRowLines = Value; }
  Integer GetRows() const { return FRows; }
  void SetRows(Integer Value) { FRows = Value; }
  bool GetShowTitles() const { return FShowTitles; }
  void SetShowTitles(bool Value) { FShowTitles = Value; }
  bool GetSizable() const { return FSizable; }
  void SetSizable(bool Value) { FSizable = Value; }
  bool GetSortLocal();
  void SetSortLocal(bool Value);
  bool IsSortLocalStored();
  TSpecRowKv* GetSpecRow() const { return FSpecRow.get(); }
  bool GetUseMultiTitle() const { return FUseMultiTitle; }
  void SetUseMultiTitle(bool Value) { FUseMultiTitle = Value; }
  Integer GetWidth() const { return FWidth; }
  void SetWidth(Integer Value) { FWidth = Value; }

  PUBLISHED_DECL(TColumnDropDownBoxKv);

 protected:
  TPersistent* GetOwner() override { return FOwner; }

 private:
  ILookupGridOwner* LookupGridOwner() const;
  TCustomDBAxisGridKv* LookupGrid() const;
  // The owning bar's data-list box; Make false answers only one made already.
  IPopupDataGridBoxKv* OwnerBox(bool Make) const;

  TDropDownAlign FAlign = daLeft;
  bool FAutoDrop = false;
  bool FAutoFitColWidths = true;
  String FListFieldNames;
  TComponentRef<TDataSource> FListSource;
  bool FListSourceAutoFilter = false;
  bool FListSourceAutoFilterAllColumns = false;
  TLSAutoFilterTypeKv FListSourceAutoFilterType = lsftBeginsWithKv;
  TPersistent* FOwner;  // the bar, which owns these settings
  Integer FRowHeight = 0;
  Integer FRowLines = 0;
  Integer FRows = 7;
  bool FShowTitles = false;
  bool FSizable = false;
  std::unique_ptr<TSpecRowKv> FSpecRow;
  bool FUseMultiTitle = false;
  Integer FWidth = 0;
};
