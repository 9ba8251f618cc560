#pragma once
// TSTColumnFilterKv: one column's filter-row settings (a key list or a list dataset for the
// drop-down) and its current filter, the text the user typed and the expression parsed from it.

#include <memory>
#include <vector>

#include "framework/Classes.h"
#include "kvlib/foundation/DBGridServicesKv.h"

class TColumnKv;
class TCustomDBGridKv;
class TDataSet;
class TField;
class TDataSource;
class TDropDownFormCallParamsKv;
class TStringList;
class TStrings;
class IMemTableDataFieldValueListKv;
class TSTColumnFilterListLinkKv;

// Which way CheckRecodeKeyList maps the operands of a key pick-list column.
DECLARE_ENUM(TSTFilterRecodeDirectionKv, rdDisplayToDataKv, rdDataToDisplayKv)

class TSTColumnFilterKv : public TPersistent, public ISTColumnFilterKv {
  DECLARE_CLASS(TSTColumnFilterKv, TPersistent)
 public:
  explicit TSTColumnFilterKv(TColumnKv* AColumn);
  ~TSTColumnFilterKv() override;
  // From another column filter: the data field, visibility, key field, list field and list source.
  void Assign(TPersistent* Source) override;

  // ---- New virtual operations, in slot order --------------------------------------------------
  virtual String GetExpressionAsString();
  virtual bool DropDownButtonVisible() { return true; }
  virtual void InternalSetExpressionStr(const String& Value);
  void GetFilterFieldName(String& Name) override;
  virtual Variant GetOperand1();
  virtual Variant GetOperand2();
  // Maps the operands between the column's PickList and KeyList; null operands and texts found
  // in neither stay as they are.
  virtual void CheckRecodeKeyList(TSTFilterExpressionKv& AExpression, TSTFilterRecodeDirectionKv Direction);

  // ---- ISTColumnFilterKv ----------------------------------------------------------------------------
  void GetExpression(TSTFilterExpressionKv& Expression) override { Expression = FExpression; }
  // The center clears and restores the column's own condition around a list filling.
  TSTFilterExpressionKv& ExpressionRef() { return FExpression; }
  String GetDataField() override { return FDataField; }

  // Empties the key values and the expression text.
  void Clear();

  // ---- The lists a column is filtered through ----------------------------------------------------
  String CurrentKeyField();
  String CurrentDataField();
  String CurrentListField();
  TDataSet* CurrentListDataSet();
  bool ListIsLookup();

  // Writes the record and rebuilds the text from it.
  void SetExpression(const TSTFilterExpressionKv& Value);
  // The text of one operand for the editing dialogs.
  String GetOperandAsString(TSTFilterOperatorKv Operator, const Variant& Value);
  // The drop-down list's side: the checked rows become the filter; the filter ticks the rows.
  void SetExpressionFromListItems(TStrings* Items, std::vector<bool>& CheckStates);
  void SetListItemsCheckStates(TStrings* Items, std::vector<bool>& CheckStates);
  // An "In" filter on Text whose keys for the dataset are KeyValues; a null KeyValues only clears.
  void SetKeyListValues(const String& Text, const Variant& KeyValues);
  void SetKeysFromListValues(TStrings* Values);
  // The distinct values of the list source's field; nil without an open list source.
  IPtr<IMemTableDataFieldValueListKv> GetFieldValueList();
  TColumnKv* GetColumn() const { return FColumn; }
  TCustomDBGridKv* GetGrid() const;
  void SetDataField(const String& Value) { FDataField = Value; }
  const String& GetKeyField() const { return FKeyField; }
  void SetKeyField(const String& Value) { FKeyField = Value; }
  const String& GetListField() const { return FListField; }
  void SetListField(const String& Value) { FListField = Value; }
  TDataSource* GetListSource() const;
  void SetListSource(TDataSource* Value);
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool Value);
  Integer GetDropDownListRows() const { return FDropDownListRows; }
  void SetDropDownListRows(Integer Value) { FDropDownListRows = Value; }
  Integer GetDropDownListWidth() const { return FDropDownListWidth; }
  void SetDropDownListWidth(Integer Value) { FDropDownListWidth = Value; }
  const String& GetKeyCommaText() const { return FKeyCommaText; }
  const Variant& GetKeyValues() const { return FKeyValues; }
  const String& GetExpressionStr() const { return FExpressionStr; }
  void SetExpressionStr(const String& Value);
  // The record a text would give, checked as InternalSetExpressionStr checks it; raises the
  // parser's or the dataset's error and changes nothing.
  TSTFilterExpressionKv ExpressionOfText(const String& Value);
  // A text set while the column had no field (its dataset closed) was read without a type and
  // filters nothing: once the field is there it is read again. One the field's type refuses
  // stays as it is, filtering nothing; nothing is raised.
  void ReadTextForField();
  const TSTFilterExpressionKv& Expression() const { return FExpression; }
  TSTFilterExpressionKv GetExpressionRec() const { return FExpression; }
  TDropDownFormCallParamsKv* GetDropDownFormParams() const { return FDropDownFormParams.get(); }
  std::vector<bool>& GetListValuesCheckingState() { return FListValuesCheckingState; }
  // The drop-down list's working state, kept per column.
  Integer GetPopupListboxDownIndex() const { return FPopupListboxDownIndex; }
  void SetPopupListboxDownIndex(Integer Value) { FPopupListboxDownIndex = Value; }
  Integer GetPopupListboxDragHoverIndex() const { return FPopupListboxDragHoverIndex; }
  void SetPopupListboxDragHoverIndex(Integer Value) { FPopupListboxDragHoverIndex = Value; }
  bool GetEnterNotClearData() const { return FEnterNotClearData; }
  void SetEnterNotClearData(bool Value) { FEnterNotClearData = Value; }
  bool GetInFilterListBox() const { return FInFilterListBox; }
  void SetInFilterListBox(bool Value) { FInFilterListBox = Value; }
  TStringList* GetPopupFilterItems() const { return FPopupFilterItems.get(); }

  PUBLISHED_DECL(TSTColumnFilterKv);

 protected:
  TPersistent* GetOwner() override;
  // The dataset's field of the column while the grid's link is active.
  TField* DataSetField();
  bool ColumnLookupActive();
  // Replaces display texts by keys of the list dataset; a non-empty text without a key raises.
  void RecodeToKeys(TSTFilterExpressionKv& AExpression, const String& Text);
  void ListLinkActiveChanged();
  void RepaintTitle();
  friend class TSTColumnFilterListLinkKv;

  // ---- Fields, in the order of the filter's data model ------------------------------------------
  TColumnKv* FColumn;
  String FDataField;
  String FKeyField;
  String FKeyCommaText;
  String FListField;
  Integer FDropDownListRows = 15;
  Integer FDropDownListWidth = 0;
  std::unique_ptr<TStringList> FKeys;
  std::unique_ptr<TStringList> FList;
  Variant FKeyValues;
  std::unique_ptr<TSTColumnFilterListLinkKv> FListLink;
  std::unique_ptr<TStringList> FPopupFilterItems;
  Integer FPopupListboxDownIndex = -1;
  Integer FPopupListboxDragHoverIndex = -1;
  std::unique_ptr<TObject> FPopupListboxItemData;
  bool FVisible = true;
  std::unique_ptr<TDropDownFormCallParamsKv> FDropDownFormParams;
  bool FEnterNotClearData = false;
  TSTFilterExpressionKv FExpression;
  String FExpressionStr;
  bool FInFilterListBox = false;
  std::vector<bool> FListValuesCheckingState;
};
