#pragma once
// A column's footers (TColumnFooterKv: the single footer each column owns, and the items of its
// further footers, TColumnFootersKv) and the grid's summary producer for footer sums
// (TDBGridKvSumList). A footer that sums, averages, counts or takes an extreme keeps one aggregate
// item in the grid's sum list for as long as its value type needs it.

#include <memory>

#include "framework/Classes.h"
#include "framework/Graphics.h"
#include "kvlib/axisgrid/DBSumLst.h"
#include "kvlib/dbgrid/dbgridkv/GridOptions.h"

class TColumnKv;
class TCustomDBGridKv;

DECLARE_ENUM(TColumnFooterKvValue, cvFooterAlignment, cvFooterFont, cvFooterColor, cvFooterToolTips)
using TColumnFooterKvValues = Set<TColumnFooterKvValue, 8>;

class TColumnFooterKv : public TCollectionItem {
  DECLARE_CLASS(TColumnFooterKv, TCollectionItem)
 public:
  // An item of a column's footers collection.
  explicit TColumnFooterKv(TCollection* Collection);
  // CreateApart: a column's own footer, in no collection.
  explicit TColumnFooterKv(TColumnKv* Column);
  // Frees the aggregate item; the grid repaints its footer.
  ~TColumnFooterKv() override;
  // From another footer: alignment, colour and font where the source has them assigned, then the
  // plain values and the effective tool tips. Any other source raises the framework's assign error.
  void Assign(TPersistent* Source) override;

  // Forgets every assigned value and takes the default font again.
  virtual void RestoreDefaults();
  // Creates, updates or frees the aggregate item as the value type needs (nothing without a
  // column in a grid).
  void EnsureSumValue();
  // The aggregate item's current value; Null without one.
  Variant GetSumValue();

  TColumnKv* GetColumn() const { return FColumn; }
  TColumnFooterKvValues GetAssignedValues() const { return FAssignedValues; }
  TAlignment GetAlignment();
  void SetAlignment(TAlignment Value);
  bool IsAlignmentStored();
  TColor GetColor();
  void SetColor(TColor Value);
  bool IsColorStored();
  // The assigned font, else a copy of the default kept up to date.
  TFont* GetFont();
  void SetFont(TFont* Value) { FFont->Assign(Value); }
  bool IsFontStored() const { return FAssignedValues.Contains(cvFooterFont); }
  bool GetToolTips();
  void SetToolTips(bool Value);
  bool IsToolTipsStored() const { return FAssignedValues.Contains(cvFooterToolTips) && FToolTips; }
  const String& GetDisplayFormat() const { return FDisplayFormat; }
  void SetDisplayFormat(const String& Value);
  bool GetEndEllipsis() const { return FEndEllipsis; }
  void SetEndEllipsis(bool Value);
  // Empty: the column's field.
  const String& GetFieldName() const { return FFieldName; }
  void SetFieldName(const String& Value);
  const String& GetValue() const { return FValue; }
  void SetValue(const String& Value);
  TFooterValueType GetValueType() const { return FValueType; }
  void SetValueType(TFooterValueType Value);
  bool GetWordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  // The aggregate item in the grid's sum list; nil when the footer has none (or the sum list let
  // it go).
  TDBSum* GetDBSum();

  // The column's field's alignment (left without a field), the grid's footer colour (clWindow
  // without a grid), the grid's footer font (the column's font without a grid; nil without a
  // column) and the grid-wide footer tool tips.
  TAlignment DefaultAlignment();
  TColor DefaultColor();
  TFont* DefaultFont();
  bool DefaultToolTips();

  PUBLISHED_DECL(TColumnFooterKv);

 private:
  friend class TColumnFootersKv;
  friend class TColumnKv;
  void Init();
  // An item made by its collection's Add learns its column once it is in.
  void ColumnAttached(TColumnKv* Column);
  void FontChanged(TObject* Sender);
  void ColumnChanged(bool AllItems);
  template <class T>
  void StoreChanged(T& Field, const T& Value);
  void AggregateChanged();
  // The grid's sum collection, nil without a grid.
  TDBSumCollection* SumCollection();
  void FreeDBSum();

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
  // Owned by the footer, kept in the grid's sum collection; its ID tells it from an item made
  // later at the same address once the collection freed it.
  TDBSum* FDBSum = nullptr;
  Integer FDBSumID = -1;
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
  // A footer that joins takes the column's defaults.
  void Notify(TCollectionItem* Item, TCollectionNotification Action) override;

 private:
  TColumnKv* FColumn;
};

// The grid's summary producer. It works at design time, starts inactive and recalculates only
// under a grid that is not loading; while its grid is designed it leaves the dataset's events
// alone. Hooking or unhooking for an owner that is no data grid raises the invalid-cast error.
class TDBGridKvSumList : public TDBSumListProducer {
  DECLARE_CLASS(TDBGridKvSumList, TDBSumListProducer)
 public:
  explicit TDBGridKvSumList(TComponent* AOwner);
  void SetDataSetEvents() override;
  void ResetDataSetEvents() override;
  void RecalcAll() override;
  PUBLISHED_DECL(TDBGridKvSumList);

 private:
  TCustomDBGridKv* OwnerGrid() const;
};
