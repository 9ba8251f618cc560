#pragma once
// A column's footers (TColumnFooterKv: the single footer each column owns, and the items of its
// further footers, TColumnFootersKv) and the grid's summary producer for footer sums
// (TDBGridKvSumList).

#include <memory>

#include "framework/Classes.h"
#include "framework/Graphics.h"
#include "kvlib/axisgrid/DBSumLst.h"
#include "kvlib/dbgrid/dbgridkv/GridTypes.h"

DECLARE_ENUM(TColumnFooterKvValue, cvFooterAlignment, cvFooterFont, cvFooterColor, cvFooterToolTips)
using TColumnFooterKvValues = Set<TColumnFooterKvValue, 8>;

class TColumnFooterKv : public TCollectionItem {
  DECLARE_CLASS(TColumnFooterKv, TCollectionItem)
 public:
  // An item of a column's footers collection.
  explicit TColumnFooterKv(TCollection* Collection);
  // A column's own footer, in no collection.
  explicit TColumnFooterKv(TColumnKv* Column);
  ~TColumnFooterKv() override;
  // From another footer: alignment, colour and font where the source has them assigned, then the
  // plain values.
  void Assign(TPersistent* Source) override;

  virtual void RestoreDefaults();

  TColumnKv* GetColumn() const { return FColumn; }
  TColumnFooterKvValues GetAssignedValues() const { return FAssignedValues; }
  TAlignment GetAlignment();
  void SetAlignment(TAlignment Value);
  bool IsAlignmentStored() const { return FAssignedValues.Contains(cvFooterAlignment); }
  TColor GetColor();
  void SetColor(TColor Value);
  bool IsColorStored() const { return FAssignedValues.Contains(cvFooterColor); }
  // The assigned font, else a copy of the default kept up to date.
  TFont* GetFont();
  void SetFont(TFont* Value) { FFont->Assign(Value); }
  bool IsFontStored() const { return FAssignedValues.Contains(cvFooterFont); }
  bool GetToolTips();
  void SetToolTips(bool Value);
  bool IsToolTipsStored() const { return FAssignedValues.Contains(cvFooterToolTips); }
  const String& GetDisplayFormat() const { return FDisplayFormat; }
  void SetDisplayFormat(const String& Value) { FDisplayFormat = Value; }
  bool GetEndEllipsis() const { return FEndEllipsis; }
  void SetEndEllipsis(bool Value) { FEndEllipsis = Value; }
  const String& GetFieldName() const { return FFieldName; }
  void SetFieldName(const String& Value) { FFieldName = Value; }
  const String& GetValue() const { return FValue; }
  void SetValue(const String& Value) { FValue = Value; }
  TFooterValueType GetValueType() const { return FValueType; }
  void SetValueType(TFooterValueType Value) { FValueType = Value; }
  bool GetWordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value) { FWordWrap = Value; }
  TDBSum* GetDBSum() const { return FDBSum; }

  TAlignment DefaultAlignment();
  TColor DefaultColor();
  TFont* DefaultFont();
  bool DefaultToolTips();

  PUBLISHED_DECL(TColumnFooterKv);

 private:
  void FontChanged(TObject* Sender);
  void Init();

  TAlignment FAlignment = taLeftJustify;
  TColumnFooterKvValues FAssignedValues;
  TColor FColor = clWindow;
  TColumnKv* FColumn = nullptr;
  String FDisplayFormat;
  bool FEndEllipsis = false;
  String FFieldName;
  std::unique_ptr<TFont> FFont;
  bool FToolTips = false;
  String FValue;
  TFooterValueType FValueType = fvtNon;
  bool FWordWrap = false;
  TDBSum* FDBSum = nullptr;  // kept in the grid's sum list, made when the footer needs one
  bool FFontUpdating = false;
};

class TColumnFootersKv : public TCollection {
  DECLARE_CLASS(TColumnFootersKv, TCollection)
 public:
  TColumnFootersKv(TColumnKv* Column, TCollectionItemClass FooterClass);
  TColumnFooterKv* Add() { return static_cast<TColumnFooterKv*>(TCollection::Add()); }
  TColumnFooterKv* GetFooter(Integer Index) const { return static_cast<TColumnFooterKv*>(GetItem(Index)); }
  void SetFooter(Integer Index, TColumnFooterKv* Value) { GetFooter(Index)->Assign(Value); }
  TColumnKv* GetColumn() const { return FColumn; }

 protected:
  TPersistent* GetOwner() override;

 private:
  TColumnKv* FColumn;
};

// The grid's summary producer; it starts inactive.
class TDBGridKvSumList : public TDBSumListProducer {
  DECLARE_CLASS(TDBGridKvSumList, TDBSumListProducer)
 public:
  explicit TDBGridKvSumList(TComponent* AOwner);
  PUBLISHED_DECL(TDBGridKvSumList);
};
