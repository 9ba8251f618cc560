#pragma once
// TSTColumnFilterKv: one column's filter-row settings (a key list or a list dataset for the
// drop-down) and its current filter, the text the user typed and the expression parsed from it.

#include <memory>
#include <vector>

#include "framework/Classes.h"
#include "kvlib/dbgrid/dbgridkv/GridTypes.h"

class TDataSource;
class TDropDownFormCallParamsKv;
class TFieldDataLinkKv;
class TStringList;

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
  virtual void CheckRecodeKeyList() {}

  // ---- ISTColumnFilterKv ----------------------------------------------------------------------------
  void GetExpression(TSTFilterExpressionKv& Expression) override { Expression = FExpression; }
  String GetDataField() override { return FDataField; }

  // Empties the key values and the expression text.
  void Clear();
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
  const TSTFilterExpressionKv& Expression() const { return FExpression; }
  TDropDownFormCallParamsKv* GetDropDownFormParams() const { return FDropDownFormParams.get(); }
  std::vector<bool>& GetListValuesCheckingState() { return FListValuesCheckingState; }

  PUBLISHED_DECL(TSTColumnFilterKv);

 protected:
  TPersistent* GetOwner() override;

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
  std::unique_ptr<TFieldDataLinkKv> FListLink;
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
