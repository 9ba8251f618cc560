#include "kvlib/dbgrid/dbgridkv/ColumnFilter.h"

#include "framework/DB.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/editors/dbctrls/FieldDataLinkKv.h"
#include "kvlib/foundation/DropDownFormKv.h"

TSTColumnFilterKv::TSTColumnFilterKv(TColumnKv* AColumn)
    : FColumn(AColumn),
      FKeys(std::make_unique<TStringList>()),
      FList(std::make_unique<TStringList>()),
      FKeyValues(Null),
      FListLink(std::make_unique<TFieldDataLinkKv>()),
      FPopupFilterItems(std::make_unique<TStringList>()),
      FDropDownFormParams(std::make_unique<TDropDownFormCallParamsKv>()) {}

TSTColumnFilterKv::~TSTColumnFilterKv() = default;

TPersistent* TSTColumnFilterKv::GetOwner() { return FColumn; }

TCustomDBGridKv* TSTColumnFilterKv::GetGrid() const { return FColumn ? FColumn->GetGrid() : nullptr; }

void TSTColumnFilterKv::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TSTColumnFilterKv*>(Source)) {
    SetDataField(S->FDataField);
    SetVisible(S->FVisible);
    SetKeyField(S->FKeyField);
    SetListField(S->FListField);
    SetListSource(S->GetListSource());
    return;
  }
  TPersistent::Assign(Source);
}

TDataSource* TSTColumnFilterKv::GetListSource() const { return FListLink->GetDataSource(); }
void TSTColumnFilterKv::SetListSource(TDataSource* Value) { FListLink->SetDataSource(Value); }

void TSTColumnFilterKv::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  if (FColumn) FColumn->Changed(false);
}

String TSTColumnFilterKv::GetExpressionAsString() { return FExpressionStr; }

void TSTColumnFilterKv::InternalSetExpressionStr(const String& Value) { FExpressionStr = Value; }

void TSTColumnFilterKv::GetFilterFieldName(String& Name) {
  Name = !FDataField.empty() ? FDataField : FColumn ? FColumn->GetFieldName() : String();
}

Variant TSTColumnFilterKv::GetOperand1() { return FKeyField.empty() ? FExpression.Operand1 : FKeyValues; }
Variant TSTColumnFilterKv::GetOperand2() { return FExpression.Operand2; }

void TSTColumnFilterKv::Clear() {
  FKeyValues = Null;
  SetExpressionStr(String());
}

void TSTColumnFilterKv::SetExpressionStr(const String& Value) {
  InternalSetExpressionStr(Value);
  if (TCustomDBGridKv* Grid = GetGrid()) Grid->Invalidate();
}

PUBLISHED_DEF(TSTColumnFilterKv) {
  PROP(DataField);
  PROP(KeyField);
  PROP(ListField);
  PROP(ListSource);
  PROP(Visible).Default(true);
}
