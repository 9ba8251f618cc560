#include "kvlib/dbgrid/DBGridKvGrouping.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <typeinfo>
#include <unordered_map>

#include "framework/Controls.h"
#include "framework/Forms.h"
#include "framework/DB.h"
#include "framework/FMTBcd.h"
#include "framework/SqlTimSt.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisBars.h"
#include "kvlib/dbgrid/dbgridkv/BookmarkList.h"
#include "kvlib/dbgrid/dbgridkv/Center.h"
#include "kvlib/dbgrid/dbgridkv/Columns.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/RowLayout.h"
#include "kvlib/foundation/KvLibCore.h"
#include "kvlib/foundation/MemTableIntfKv.h"
#include "kvlib/foundation/TextCaseKv.h"
#include "kvlib/foundation/ToolCtrlsKv.h"
#include "kvlib/grids/gridskv/GridFinally.h"
#include "kvlib/memtable/memtabledata/Collation.h"
#include "kvlib/memtable/memtabledata/NodeList.h"

namespace {

// ---- The order of group keys ------------------------------------------------------------------------

enum TKeyKind { kkNull, kkEmpty, kkNumber, kkDateTime, kkString, kkOther, kkArray };

TKeyKind KindOf(const Variant& V) {
  TVarType T = V.Type();
  if (T & varArray) return kkArray;
  if (T == varNull) return kkNull;
  if (T == varEmpty) return kkEmpty;
  if (T == varString || T == varUString || T == varOleStr) return kkString;
  if (T == varDate || VarIsSQLTimeStamp(T) || T == VarSQLTimeStampOffset()) return kkDateTime;
  if (T == varBoolean) return kkOther;
  if (VarIsNumeric(V) || VarIsFMTBcd(T)) return kkNumber;
  return kkOther;
}

Integer Sign(TVariantRelationship R) { return R == vrLessThan ? -1 : R == vrGreaterThan ? 1 : 0; }

bool IsNaN(const Variant& V) {
  TVarType T = V.Type();
  return (T == varDouble || T == varSingle) && std::isnan(V.AsDouble());
}

// Texts in the order the table sorts its rows by them, so that groups come as a sort would show
// them (the Turkish alphabet under a Turkish user).
Integer CompareTexts(const Variant& A, const Variant& B) {
  String ScratchA, ScratchB;
  auto Text = [](const Variant& V, String& Scratch) -> const String& {
    if (V.Type() == varUString || V.Type() == varOleStr) return *V.StringData();
    Scratch = VarToStr(V);
    return Scratch;
  };
  const String& TA = Text(A, ScratchA);
  const String& TB = Text(B, ScratchB);
  return TableTextCompareKv(TA.data(), Integer(TA.size()), TB.data(), Integer(TB.size()));
}

// Two values of one kind; a pair the platform cannot order falls back to a fixed order of its
// own, so that only equal values answer 0.
Integer CompareSameKind(TKeyKind Kind, const Variant& A, const Variant& B) {
  if (Kind == kkString) return CompareTexts(A, B);
  TVariantRelationship R = vrNotEqual;
  try {
    R = VarCompareValue(A, B);
  } catch (const Exception&) {
    R = vrNotEqual;
  }
  if (R != vrNotEqual) return Sign(R);
  if (Kind == kkNumber) {
    // NaN after every number, equal to itself.
    bool NA = IsNaN(A), NB = IsNaN(B);
    if (NA != NB) return NA ? 1 : -1;
    if (NA) return 0;
  }
  if (A.Type() != B.Type()) return A.Type() < B.Type() ? -1 : 1;
  String SA, SB;
  try {
    SA = VarToStr(A);
    SB = VarToStr(B);
  } catch (const Exception&) {
    return 0;
  }
  return SA < SB ? -1 : SB < SA ? 1 : 0;
}

}  // namespace

Integer GroupKeyCompareKv(const Variant& A, const Variant& B) {
  TKeyKind KA = KindOf(A), KB = KindOf(B);
  if (KA != KB) return KA < KB ? -1 : 1;
  switch (KA) {
    case kkNull:
    case kkEmpty:
      return 0;
    case kkArray: {
      Integer LA = VarArrayLowBound(A, 1), HA = VarArrayHighBound(A, 1);
      Integer LB = VarArrayLowBound(B, 1), HB = VarArrayHighBound(B, 1);
      Integer NA = HA - LA + 1, NB = HB - LB + 1;
      for (Integer I = 0; I < NA && I < NB; ++I)
        if (Integer R = GroupKeyCompareKv(A[LA + I], B[LB + I]); R != 0) return R;
      return NA < NB ? -1 : NA > NB ? 1 : 0;
    }
    default:
      return CompareSameKind(KA, A, B);
  }
}

namespace {

// A key by its kind and bits (or text): keys alike in this are equal keys, so a group found by it
// needs no comparison in the key order (whose text comparison asks the system).
// The text is seen in the variant that holds it, which must outlive the key.
struct TExactKey {
  TVarType Type = varEmpty;
  UInt64 Bits = 0;
  std::wstring_view Text;
  bool operator==(const TExactKey&) const = default;
};

struct TExactKeyHash {
  size_t operator()(const TExactKey& K) const {
    return std::hash<std::wstring_view>()(K.Text) ^ (std::hash<UInt64>()(K.Bits) * 31 + K.Type);
  }
};

bool ExactKeyOf(const Variant& V, TExactKey& Key) {
  Key.Type = V.Type();
  switch (Key.Type) {
    case varNull: case varEmpty:
      return true;
    case varUString: case varOleStr:
      Key.Text = *V.StringData();
      return true;
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord:
    case varInt64: case varBoolean:
      Key.Bits = UInt64(V.AsInt64());
      return true;
    case varDouble: case varSingle: case varDate: {
      Double D = V.AsDouble();
      std::memcpy(&Key.Bits, &D, sizeof D);
      return true;
    }
    case varCurrency:
      Key.Bits = UInt64(V.AsCurrency().Raw());
      return true;
    default:
      return false;
  }
}

}  // namespace

namespace {

TCustomDBGridKv* GridOf(TComponent* Grid) { return dynamic_cast<TCustomDBGridKv*>(Grid); }

TField* ColumnField(TPersistent* Column) {
  auto* Bar = dynamic_cast<TAxisBarKv*>(Column);
  return Bar ? Bar->GetField() : nullptr;
}

// The own font takes Parent's description when they differ (the handle and the colour, which
// the handle does not carry), without calling the own font's change handler.
// Answers whether it copied.
bool CopyParentFont(TFont* Own, TFont* Parent) {
  if (!Own || !Parent || Own == Parent) return false;
  if (Own->GetHandle() == Parent->GetHandle() && Own->GetColor() == Parent->GetColor()) return false;
  TNotifyEvent Handler = Own->GetOnChange();
  Own->SetOnChange(nullptr);
  TGridFinallyKv Restore([Own, &Handler] { Own->SetOnChange(Handler); });
  Own->Assign(Parent);
  return true;
}

// Instant read of one view row for the length of a scope.
struct TInstantRead {
  IMemTableKv* Table;
  TInstantRead(IMemTableKv* T, Integer Row) : Table(T) { Table->InstantReadEnter(Row); }
  ~TInstantRead() { Table->InstantReadLeave(); }
  TInstantRead(const TInstantRead&) = delete;
  TInstantRead& operator=(const TInstantRead&) = delete;
};

}  // namespace

// ---- Footers (the definitions) ----------------------------------------------------------------------

namespace {

// The grid of a footer's grouping, nil outside one.
TCustomDBGridKv* FooterGrid(const TGridDataGroupFooterKv* Footer) {
  TGridDataGroupFootersKv* Footers = Footer ? Footer->GetFooters() : nullptr;
  return Footers ? GridOf(Footers->GetGrid()) : nullptr;
}

TGridDataGroupsKv* FooterGroups(const TGridDataGroupFooterKv* Footer) {
  TGridDataGroupFootersKv* Footers = Footer ? Footer->GetFooters() : nullptr;
  return Footers ? Footers->GetMasterGroups() : nullptr;
}

bool IsFunctionType(TGroupFooterValueTypeKv Type) { return Type >= gfvSumKv && Type <= gfvMinKv; }

}  // namespace

TGridDataGroupFooterColumnItemKv::TGridDataGroupFooterColumnItemKv(TCollection* Collection)
    : TCollectionItem(Collection), FFont(std::make_unique<TFont>()) {
  // The footer's font comes on the first read, once the item is in its collection.
  FFont->SetOnChange(TNotifyEvent(this, &TGridDataGroupFooterColumnItemKv::FontChanged));
}

TGridDataGroupFooterColumnItemKv::~TGridDataGroupFooterColumnItemKv() = default;

TGridDataGroupFooterColumnItemsKv* TGridDataGroupFooterColumnItemKv::GetItems() const {
  return dynamic_cast<TGridDataGroupFooterColumnItemsKv*>(GetCollection());
}

TGridDataGroupFooterKv* TGridDataGroupFooterColumnItemKv::GetFooter() const {
  TGridDataGroupFooterColumnItemsKv* Items = GetItems();
  return Items ? Items->GetFooter() : nullptr;
}

void TGridDataGroupFooterColumnItemKv::Assign(TPersistent* Source) {
  auto* S = dynamic_cast<TGridDataGroupFooterColumnItemKv*>(Source);
  if (!S) {
    TCollectionItem::Assign(Source);
    return;
  }
  SetAlignment(S->FAlignment);
  SetColor(S->FColor);
  SetDisplayFormat(S->FDisplayFormat);
  SetFont(S->FFont.get());
  SetParentColor(S->FParentColor);
  SetParentFont(S->FParentFont);
  SetValueType(S->FValueType);
  SetShowFunctionName(S->FShowFunctionName);
  SetShowFunctionNameStored(S->FShowFunctionNameStored);
  SetRunTimeCustomizable(S->FRunTimeCustomizable);
  SetRunTimeCustomizableStored(S->FRunTimeCustomizableStored);
  // A static text is part of what the item shows: a copy without it would lose it.
  SetText(S->FText);
}

String TGridDataGroupFooterColumnItemKv::GetDisplayName() const {
  TGridDataGroupFooterKv* Footer = GetFooter();
  if (!Footer) return TCollectionItem::GetDisplayName();
  String Result = Footer->GetDisplayName();
  if (auto* Bar = dynamic_cast<TAxisBarKv*>(FColumn); Bar && !Bar->GetFieldName().empty())
    Result += L"[" + Bar->GetFieldName() + L"]";
  return Result;
}

void TGridDataGroupFooterColumnItemKv::Changed() {
  if (TGridDataGroupFooterKv* Footer = GetFooter()) Footer->Changed();
}

void TGridDataGroupFooterColumnItemKv::ValuesChanged() {
  if (TGridDataGroupFooterColumnItemsKv* Items = GetItems()) Items->ValuesChanged();
}

bool TGridDataGroupFooterColumnItemKv::DefaultRunTimeCustomizable() {
  TGridDataGroupFooterKv* Footer = GetFooter();
  return Footer ? Footer->GetRunTimeCustomizable() : false;
}

namespace {

// A footer's minimum and maximum: texts in the order a sort by them shows, as the table's MIN and
// MAX take them.
bool FooterValueLess(const Variant& A, const Variant& B) {
  if (KindOf(A) == kkString && KindOf(B) == kkString) return SortOrderCompareKv(A, B) < 0;
  return A < B;
}

// One record's value V added to an accumulated footer value, by the value type.
void AccumulateFooterValue(TGroupFooterValueTypeKv Type, const String& Text, Variant& AValue, const Variant& V) {
  // 3: the first record.
  if (VarIsEmpty(AValue)) {
    switch (Type) {
      case gfvNonKv: AValue = Null; break;
      case gfvSumKv:
      case gfvMaxKv:
      case gfvMinKv: AValue = V; break;
      case gfvAvgKv: {
        Variant Pair = VarArrayCreate({0, 1}, varVariant);
        Pair[0] = V;
        Pair[1] = Variant(Integer(VarIsNull(V) ? 0 : 1));
        AValue = Pair;
        break;
      }
      case gfvCountKv: AValue = Variant(Integer(VarIsNull(V) ? 0 : 1)); break;
      case gfvStaticTextKv: AValue = Variant(Text); break;
      case gfvCustomKv: AValue = Variant(String(L"Custom")); break;
    }
    return;
  }
  // 4: the records after it.
  switch (Type) {
    case gfvNonKv: AValue = Variant(String()); break;
    case gfvSumKv:
      if (!VarIsNull(V)) AValue = VarIsNull(AValue) ? V : AValue + V;
      break;
    case gfvAvgKv:
      if (!VarIsNull(V)) {
        const Variant& Pair = AValue;
        Variant Sum = Pair[0], Count = Pair[1];
        AValue[0] = VarIsNull(Sum) ? V : Sum + V;
        AValue[1] = Count + Variant(Integer(1));
      }
      break;
    case gfvCountKv:
      if (!VarIsNull(V)) AValue = AValue + Variant(Integer(1));
      break;
    case gfvMaxKv:
      if (!VarIsNull(V) && (VarIsNull(AValue) || FooterValueLess(AValue, V))) AValue = V;
      break;
    case gfvMinKv:
      if (!VarIsNull(V) && (VarIsNull(AValue) || FooterValueLess(V, AValue))) AValue = V;
      break;
    case gfvStaticTextKv: AValue = Variant(Text); break;
    case gfvCustomKv: AValue = Variant(String(L"Custom")); break;
  }
}

}  // namespace

void TGridDataGroupFooterColumnItemKv::AggregateValue(Variant& AValue, TGroupDataTreeNodeKv* Node) {
  // 1: only the computed types look at the record's value.
  Variant V = Null;
  if (IsFunctionType(FValueType))
    if (TField* Field = ColumnField(FColumn)) V = Field->GetValue();
  // 2
  if (FValueType != gfvNonKv && CheckCustomAggregateValue(AValue, Node)) return;
  // 3, 4
  AccumulateFooterValue(FValueType, FText, AValue, V);
}

void TGridDataGroupFooterColumnItemKv::FinalizeValue(Variant& AValue) {
  if (FValueType != gfvNonKv && CheckCustomFinalizeValue(AValue)) return;
  if (FValueType == gfvAvgKv && VarIsArray(AValue)) {
    const Variant& Pair = AValue;
    Variant Sum = Pair[0], Count = Pair[1];
    if (!VarIsNull(Count) && Count.AsInteger() != 0 && !VarIsNull(Sum))
      AValue = Sum / Count;
    else
      AValue = Null;
  } else if (FValueType == gfvCountKv && VarIsEmpty(AValue)) {
    AValue = Variant(Integer(0));
  }
}

String TGridDataGroupFooterColumnItemKv::ConvertToDisplayText(const Variant& AValue) {
  // 1
  String Result;
  if (FValueType != gfvNonKv && CheckCustomConvertToDisplayText(AValue, Result)) return Result;
  // 2
  auto* Bar = dynamic_cast<TAxisBarKv*>(FColumn);
  String Format = !FDisplayFormat.empty() ? FDisplayFormat : Bar ? Bar->GetDisplayFormat() : String();
  // 3
  TField* Field = ColumnField(FColumn);
  if (!Field || VarIsEmpty(AValue) || VarIsNull(AValue)) {
    Result = VarIsEmpty(AValue) || VarIsNull(AValue) ? String() : VarToStr(AValue);
  } else {
    switch (FValueType) {
      case gfvSumKv:
      case gfvMaxKv:
      case gfvMinKv: Result = FieldValueToDisplayText(AValue, Field, Format); break;
      case gfvAvgKv:
        Result = FieldValueToDisplayText(AValue, Field, FDisplayFormat.empty() ? String(L"0.####") : FDisplayFormat);
        break;
      case gfvCountKv:
        Result = FDisplayFormat.empty() ? VarToStr(AValue) : FormatFloat(FDisplayFormat, Extended(AValue.AsDouble()));
        break;
      default: Result = VarToStr(AValue); break;
    }
  }
  // 4
  if (IsFunctionType(FValueType) && GetShowFunctionName()) {
    TCustomDBGridKv* Grid = FooterGrid(GetFooter());
    TDBGridKvCenter* Center = Grid && Grid->GetDBGridCenter() ? Grid->GetDBGridCenter() : DBGridKvDefaultCenter();
    Result = Center->GetGroupFooterFunctionNames(FValueType) + Result;
  }
  return Result;
}

Variant TGridDataGroupFooterColumnItemKv::AggrValue(TGroupDataTreeNodeKv* FooterNode) {
  auto* Column = dynamic_cast<TCollectionItem*>(FColumn);
  if (!FooterNode || !Column) return Null;
  return FooterNode->GetFooterValues(Column->GetIndex());
}

bool TGridDataGroupFooterColumnItemKv::CheckCustomAggregateValue(Variant& AValue, TGroupDataTreeNodeKv* Node) {
  bool Processed = false;
  if (TCustomDBGridKv* Grid = FooterGrid(GetFooter()))
    Grid->DataGroupFooterAggregateValue(dynamic_cast<TColumnKv*>(FColumn), GetFooter(), this, AValue, Node, Processed);
  return Processed;
}

bool TGridDataGroupFooterColumnItemKv::CheckCustomFinalizeValue(Variant& AValue) {
  bool Processed = false;
  if (TCustomDBGridKv* Grid = FooterGrid(GetFooter()))
    Grid->DataGroupFooterFinalizeValue(dynamic_cast<TColumnKv*>(FColumn), GetFooter(), this, AValue, Processed);
  return Processed;
}

bool TGridDataGroupFooterColumnItemKv::CheckCustomConvertToDisplayText(const Variant& AValue, String& DisplayValue) {
  bool Processed = false;
  if (TCustomDBGridKv* Grid = FooterGrid(GetFooter()))
    Grid->DataGroupFooterToDisplayText(dynamic_cast<TColumnKv*>(FColumn), GetFooter(), this, AValue, DisplayValue,
                                       Processed);
  return Processed;
}

void TGridDataGroupFooterColumnItemKv::SetAlignment(TAlignment Value) {
  if (FAlignment == Value) return;
  FAlignment = Value;
  Changed();
}

TColor TGridDataGroupFooterColumnItemKv::GetColor() {
  TGridDataGroupFooterKv* Footer = GetFooter();
  return FParentColor && Footer ? Footer->GetColor() : FColor;
}

void TGridDataGroupFooterColumnItemKv::SetColor(TColor Value) {
  if (!FParentColor && FColor == Value) return;
  FColor = Value;
  FParentColor = false;
  Changed();
}

TFont* TGridDataGroupFooterColumnItemKv::GetFont() {
  RefreshParentFont();
  return FFont.get();
}

void TGridDataGroupFooterColumnItemKv::RefreshParentFont() {
  TGridDataGroupFooterKv* Footer = GetFooter();
  if (FParentFont && Footer) CopyParentFont(FFont.get(), Footer->GetFont());
}

void TGridDataGroupFooterColumnItemKv::FontChanged(TObject*) {
  FParentFont = false;
  Changed();
}

void TGridDataGroupFooterColumnItemKv::SetDisplayFormat(const String& Value) {
  if (FDisplayFormat == Value) return;
  FDisplayFormat = Value;
  Changed();
}

void TGridDataGroupFooterColumnItemKv::SetParentColor(bool Value) {
  if (FParentColor == Value) return;
  FParentColor = Value;
  Changed();
}

void TGridDataGroupFooterColumnItemKv::SetParentFont(bool Value) {
  if (FParentFont == Value) return;
  FParentFont = Value;
  RefreshParentFont();
  Changed();
}

bool TGridDataGroupFooterColumnItemKv::GetRunTimeCustomizable() {
  return FRunTimeCustomizableStored ? FRunTimeCustomizable : DefaultRunTimeCustomizable();
}

void TGridDataGroupFooterColumnItemKv::SetRunTimeCustomizable(bool Value) {
  FRunTimeCustomizable = Value;
  FRunTimeCustomizableStored = true;
}

void TGridDataGroupFooterColumnItemKv::SetRunTimeCustomizableStored(bool Value) {
  if (FRunTimeCustomizableStored == Value) return;
  FRunTimeCustomizableStored = Value;
  FRunTimeCustomizable = DefaultRunTimeCustomizable();
}

bool TGridDataGroupFooterColumnItemKv::GetShowFunctionName() {
  if (FShowFunctionNameStored) return FShowFunctionName;
  TGridDataGroupFooterKv* Footer = GetFooter();
  return Footer ? Footer->GetShowFunctionName() : false;
}

void TGridDataGroupFooterColumnItemKv::SetShowFunctionName(bool Value) {
  if (FShowFunctionNameStored && FShowFunctionName == Value) return;
  FShowFunctionNameStored = true;
  FShowFunctionName = Value;
  Changed();
}

void TGridDataGroupFooterColumnItemKv::SetShowFunctionNameStored(bool Value) {
  if (FShowFunctionNameStored == Value) return;
  FShowFunctionNameStored = Value;
  TGridDataGroupFooterKv* Footer = GetFooter();
  FShowFunctionName = Footer ? Footer->GetShowFunctionName() : false;
  ValuesChanged();
}

void TGridDataGroupFooterColumnItemKv::SetText(const String& Value) {
  if (FText == Value) return;
  FText = Value;
  ValuesChanged();
}

void TGridDataGroupFooterColumnItemKv::SetValueType(TGroupFooterValueTypeKv Value) {
  if (FValueType == Value) return;
  FValueType = Value;
  ValuesChanged();
}

PUBLISHED_DEF(TGridDataGroupFooterColumnItemKv) {
  PROP(Alignment).Default(taRightJustify);
  PROP(Color).NoDefault().Stored(&TGridDataGroupFooterColumnItemKv::IsColorStored).Idents(&IdentToColor, &ColorToIdent);
  PROP(DisplayFormat);
  PROP(Font).Stored(&TGridDataGroupFooterColumnItemKv::IsFontStored);
  PROP(ParentColor).Default(true);
  PROP(ParentFont).Default(true);
  PROP(RunTimeCustomizable).NoDefault().Stored(&TGridDataGroupFooterColumnItemKv::GetRunTimeCustomizableStored);
  PROP(RunTimeCustomizableStored).Stored(false);
  PROP(ShowFunctionName).NoDefault().Stored(&TGridDataGroupFooterColumnItemKv::GetShowFunctionNameStored);
  PROP(ShowFunctionNameStored).Stored(false);
  PROP(Text);
  PROP(ValueType).Default(gfvNonKv);
}

// ---- TGridDataGroupFooterColumnItemsKv -----------------------------------------------------------------

TPersistent* TGridDataGroupFooterColumnItemsKv::GetOwner() { return FOwner; }

void TGridDataGroupFooterColumnItemsKv::Assign(TPersistent* Source) {
  auto* S = dynamic_cast<TCollection*>(Source);
  if (!S) {
    TCollection::Assign(Source);
    return;
  }
  BeginUpdate();
  TGridFinallyKv End([this] { EndUpdate(); });
  while (GetCount() > S->GetCount()) Delete(GetCount() - 1);
  while (GetCount() < S->GetCount()) Add();
  for (Integer I = 0; I < S->GetCount(); ++I) GetItem(I)->Assign(S->GetItem(I));
}

Integer TGridDataGroupFooterColumnItemsKv::ItemIndexByColumn(TPersistent* Column) const {
  for (Integer I = 0; I < GetCount(); ++I)
    if (GetItem(I)->GetColumn() == Column) return I;
  return -1;
}

void TGridDataGroupFooterColumnItemsKv::RefreshParentFonts() {
  for (Integer I = 0; I < GetCount(); ++I) GetItem(I)->RefreshParentFont();
}

void TGridDataGroupFooterColumnItemsKv::ValuesChanged() {
  if (FOwner) FOwner->ValuesChanged();
}

// ---- TGridDataGroupFooterKv ------------------------------------------------------------------------------

TGridDataGroupFooterKv::TGridDataGroupFooterKv(TCollection* Collection)
    : TCollectionItem(Collection),
      FColumnItems(std::make_unique<TGridDataGroupFooterColumnItemsKv>(
          this, TCollectionItemClass(TGridDataGroupFooterColumnItemKv::StaticClass()))),
      FFont(std::make_unique<TFont>()) {
  // The rest of the making waits for the collection (its Added): the item joins it only now.
  FFont->SetOnChange(TNotifyEvent(this, &TGridDataGroupFooterKv::FontChanged));
}

// The collection hears that the footer left it (its Update), and renews the visible list then.
TGridDataGroupFooterKv::~TGridDataGroupFooterKv() = default;

TGridDataGroupFootersKv* TGridDataGroupFooterKv::GetFooters() const {
  return dynamic_cast<TGridDataGroupFootersKv*>(GetCollection());
}

void TGridDataGroupFooterKv::Assign(TPersistent* Source) {
  auto* S = dynamic_cast<TGridDataGroupFooterKv*>(Source);
  if (!S) {
    TCollectionItem::Assign(Source);
    return;
  }
  SetColor(S->FColor);
  SetFont(S->FFont.get());
  SetVisible(S->FVisible);
  SetColumnItems(S->FColumnItems.get());
  SetParentColor(S->FParentColor);
  SetParentFont(S->FParentFont);
  SetShowFunctionName(S->FShowFunctionName);
  SetShowFunctionNameStored(S->FShowFunctionNameStored);
  SetRunTimeCustomizable(S->FRunTimeCustomizable);
  SetRunTimeCustomizableStored(S->FRunTimeCustomizableStored);
}

String TGridDataGroupFooterKv::GetDisplayName() const {
  TGridDataGroupFootersKv* Footers = GetFooters();
  TComponent* Grid = Footers ? Footers->GetGrid() : nullptr;
  if (!Grid) return TCollectionItem::GetDisplayName();
  String Result = Grid->GetName() + L".DataGrouping";
  if (Footers->Groups()) Result += L".Footers[" + IntToStr(GetIndex()) + L"]";
  return Result;
}

bool TGridDataGroupFooterKv::SyncColumnItems(TCollection* Columns) {
  if (!Columns) return false;
  bool Changes = false;
  // 1: items of columns that went.
  for (Integer I = FColumnItems->GetCount() - 1; I >= 0; --I) {
    TPersistent* Column = FColumnItems->GetItem(I)->GetColumn();
    bool Found = false;
    for (Integer C = 0; C < Columns->GetCount() && !Found; ++C) Found = Columns->GetItem(C) == Column;
    if (!Found) {
      FColumnItems->Delete(I);
      Changes = true;
    }
  }
  // 2: item i for column i.
  for (Integer I = 0; I < Columns->GetCount(); ++I) {
    TCollectionItem* Column = Columns->GetItem(I);
    auto* Bar = dynamic_cast<TAxisBarKv*>(Column);
    String FieldName = Bar ? Bar->GetFieldName() : String();
    Integer J = FColumnItems->ItemIndexByColumn(Column);
    if (J == I) {
      TGridDataGroupFooterColumnItemKv* Item = FColumnItems->GetItem(I);
      if (Item->GetFieldName() != FieldName) {
        Item->SetFieldName(FieldName);
        Changes = true;
      }
    } else if (J < 0) {
      TGridDataGroupFooterColumnItemKv* Item = static_cast<TGridDataGroupFooterColumnItemKv*>(FColumnItems->Insert(I));
      Item->SetColumn(Column);
      Item->SetFieldName(FieldName);
      Changes = true;
    } else {
      FColumnItems->GetItem(J)->SetIndex(I);
      Changes = true;
    }
  }
  return Changes;
}

void TGridDataGroupFooterKv::Changed() {
  if (TGridDataGroupFootersKv* Footers = GetFooters()) Footers->Changed();
}

void TGridDataGroupFooterKv::ValuesChanged() {
  if (TGridDataGroupFootersKv* Footers = GetFooters()) Footers->ValuesChanged();
}

bool TGridDataGroupFooterKv::DefaultRunTimeCustomizable() {
  TGridDataGroupsKv* Groups = FooterGroups(this);
  return Groups ? Groups->GetFootersDefValues()->GetRunTimeCustomizable() : false;
}

TColor TGridDataGroupFooterKv::DefaultColor() {
  TGridDataGroupFootersKv* Footers = GetFooters();
  if (TGridDataGroupLevelKv* Level = Footers ? Footers->GroupLevel() : nullptr) return Level->DefaultFooterColor();
  if (TGridDataGroupsKv* Groups = Footers ? Footers->Groups() : nullptr) return Groups->DefaultFooterColor();
  return clWindow;
}

TFont* TGridDataGroupFooterKv::DefaultFont() {
  TGridDataGroupFootersKv* Footers = GetFooters();
  if (TGridDataGroupLevelKv* Level = Footers ? Footers->GroupLevel() : nullptr) return Level->DefaultFooterFont();
  if (TGridDataGroupsKv* Groups = Footers ? Footers->Groups() : nullptr) return Groups->DefaultFooterFont();
  return FFont.get();
}

TColor TGridDataGroupFooterKv::GetColor() { return FParentColor ? DefaultColor() : FColor; }

void TGridDataGroupFooterKv::SetColor(TColor Value) {
  if (!FParentColor && FColor == Value) return;
  FColor = Value;
  FParentColor = false;
  Changed();
}

bool TGridDataGroupFooterKv::IsColumnItemsStored() const {
  auto* Bars = dynamic_cast<TGridAxisBarsKv*>(FooterGrid(this) ? FooterGrid(this)->GetColumns() : nullptr);
  return Bars && Bars->GetState() == csCustomized;
}

TFont* TGridDataGroupFooterKv::GetFont() {
  // The items read this font in their own refresh: this one refreshes the footer's alone.
  if (FParentFont) CopyParentFont(FFont.get(), DefaultFont());
  return FFont.get();
}

void TGridDataGroupFooterKv::RefreshParentFont() {
  if (FParentFont) CopyParentFont(FFont.get(), DefaultFont());
  FColumnItems->RefreshParentFonts();
}

void TGridDataGroupFooterKv::FontChanged(TObject*) {
  FParentFont = false;
  FColumnItems->RefreshParentFonts();
  Changed();
}

void TGridDataGroupFooterKv::SetParentColor(bool Value) {
  if (FParentColor == Value) return;
  FParentColor = Value;
  Changed();
}

void TGridDataGroupFooterKv::SetParentFont(bool Value) {
  if (FParentFont == Value) return;
  FParentFont = Value;
  RefreshParentFont();
  Changed();
}

bool TGridDataGroupFooterKv::GetRunTimeCustomizable() {
  return FRunTimeCustomizableStored ? FRunTimeCustomizable : DefaultRunTimeCustomizable();
}

void TGridDataGroupFooterKv::SetRunTimeCustomizable(bool Value) {
  FRunTimeCustomizable = Value;
  FRunTimeCustomizableStored = true;
}

void TGridDataGroupFooterKv::SetRunTimeCustomizableStored(bool Value) {
  if (FRunTimeCustomizableStored == Value) return;
  FRunTimeCustomizableStored = Value;
  FRunTimeCustomizable = DefaultRunTimeCustomizable();
}

bool TGridDataGroupFooterKv::GetShowFunctionName() {
  if (FShowFunctionNameStored) return FShowFunctionName;
  TGridDataGroupsKv* Groups = FooterGroups(this);
  return Groups ? Groups->GetFootersDefValues()->GetShowFunctionName() : false;
}

void TGridDataGroupFooterKv::SetShowFunctionName(bool Value) {
  if (FShowFunctionNameStored && FShowFunctionName == Value) return;
  FShowFunctionNameStored = true;
  FShowFunctionName = Value;
  Changed();
}

void TGridDataGroupFooterKv::SetShowFunctionNameStored(bool Value) {
  if (FShowFunctionNameStored == Value) return;
  FShowFunctionNameStored = Value;
  TGridDataGroupsKv* Groups = FooterGroups(this);
  FShowFunctionName = Groups ? Groups->GetFootersDefValues()->GetShowFunctionName() : false;
  ValuesChanged();
}

void TGridDataGroupFooterKv::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  if (TGridDataGroupFootersKv* Footers = GetFooters()) Footers->StructureChanged();
}

PUBLISHED_DEF(TGridDataGroupFooterKv) {
  PROP(Color).NoDefault().Stored(&TGridDataGroupFooterKv::IsColorStored).Idents(&IdentToColor, &ColorToIdent);
  PROP(ColumnItems).Stored(&TGridDataGroupFooterKv::IsColumnItemsStored);
  PROP(Font).Stored(&TGridDataGroupFooterKv::IsFontStored);
  PROP(ParentColor).Default(true);
  PROP(ParentFont).Default(true);
  PROP(RunTimeCustomizable).NoDefault().Stored(&TGridDataGroupFooterKv::GetRunTimeCustomizableStored);
  PROP(RunTimeCustomizableStored).Stored(false);
  PROP(ShowFunctionName).NoDefault().Stored(&TGridDataGroupFooterKv::GetShowFunctionNameStored);
  PROP(ShowFunctionNameStored).Stored(false);
  PROP(Visible).Default(false);
}

// ---- TGridDataGroupFootersKv ----------------------------------------------------------------------------

TGridDataGroupFootersKv::TGridDataGroupFootersKv(TPersistent* Owner, TCollectionItemClass FooterClass)
    : TCollection(FooterClass), FOwner(Owner) {}

TGridDataGroupLevelKv* TGridDataGroupFootersKv::GroupLevel() const {
  return dynamic_cast<TGridDataGroupLevelKv*>(FOwner);
}

TGridDataGroupsKv* TGridDataGroupFootersKv::Groups() const { return dynamic_cast<TGridDataGroupsKv*>(FOwner); }

TGridDataGroupsKv* TGridDataGroupFootersKv::GetMasterGroups() const {
  if (auto* Level = GroupLevel()) return Level->GetDataGroups();
  return Groups();
}

TComponent* TGridDataGroupFootersKv::GetGrid() const {
  TGridDataGroupsKv* Master = GetMasterGroups();
  return Master ? Master->GetGridComponent() : nullptr;
}

void TGridDataGroupFootersKv::RefreshParentFonts() {
  for (Integer I = 0; I < GetCount(); ++I) GetFooter(I)->RefreshParentFont();
}

void TGridDataGroupFootersKv::Changed() {
  if (auto* Level = GroupLevel())
    Level->Changed();
  else if (auto* Owner = Groups())
    Owner->Changed();
}

void TGridDataGroupFootersKv::ValuesChanged() {
  if (TGridDataGroupsKv* Master = GetMasterGroups()) Master->FooterValuesChanged();
}

void TGridDataGroupFootersKv::Update(TCollectionItem* Item) {
  TCollection::Update(Item);
  // A footer came or went.
  StructureChanged();
}

void TGridDataGroupFootersKv::Added(TCollectionItem* Item) {
  TCollection::Added(Item);
  auto* Footer = static_cast<TGridDataGroupFooterKv*>(Item);
  Footer->RefreshParentFont();
  // One item per column, unless the items come with the form.
  TCustomDBGridKv* Grid = GridOf(GetGrid());
  if (Grid && !Grid->GetLoading() && Footer->SyncColumnItems(Grid->GetColumns())) StructureChanged();
}

void TGridDataGroupFootersKv::StructureChanged() {
  FVisibleFooters.clear();
  for (Integer I = 0; I < GetCount(); ++I)
    if (GetFooter(I)->GetVisible()) FVisibleFooters.push_back(GetFooter(I));
  // A level that is going takes its groups along; the tree is not rebuilt for its footers.
  if (auto* Level = GroupLevel(); Level && Level->FDestroying) return;
  TGridDataGroupsKv* Master = GetMasterGroups();
  if (Master && !Master->GetDestroying()) Master->FooterStructureChanged();
}

TPersistent* TGridDataGroupFootersDefValuesKv::GetOwner() { return FDataGroups; }

void TGridDataGroupFootersDefValuesKv::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TGridDataGroupFootersDefValuesKv*>(Source)) {
    SetRunTimeCustomizable(S->FRunTimeCustomizable);
    SetShowFunctionName(S->FShowFunctionName);
    return;
  }
  TPersistent::Assign(Source);
}

void TGridDataGroupFootersDefValuesKv::SetShowFunctionName(bool Value) {
  if (FShowFunctionName == Value) return;
  FShowFunctionName = Value;
  if (FDataGroups) FDataGroups->FooterValuesChanged();
}

PUBLISHED_DEF(TGridDataGroupFootersDefValuesKv) {
  PROP(ShowFunctionName).Default(false);
  PROP(RunTimeCustomizable).Default(false);
}

// ---- Group-row defaults -----------------------------------------------------------------------------

TPersistent* TGridGroupLinePenKv::GetOwner() { return FOwner; }

void TGridGroupLinePenKv::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TGridGroupLinePenKv*>(Source)) {
    SetColor(S->GetColor());
    SetWidth(S->GetWidth());
    return;
  }
  TPersistent::Assign(Source);
}

void TGridGroupLinePenKv::SetColor(TColor Value) {
  if (Value == GetColor()) return;
  FColor = Value;
  if (FOwner && FOwner->GetDataGroups()) FOwner->GetDataGroups()->Changed();
}

void TGridGroupLinePenKv::SetWidth(Integer Value) {
  if (Value == GetWidth()) return;
  FWidth = Value;
  if (FOwner && FOwner->GetDataGroups()) FOwner->GetDataGroups()->Changed();
}

PUBLISHED_DEF(TGridGroupLinePenKv) {
  PROP(Color).Default(clDefault).Idents(&IdentToColor, &ColorToIdent);
  PROP(Width).Default(1);
}

TGridDataGroupRowDefValuesKv::TGridDataGroupRowDefValuesKv(TGridDataGroupsKv* DataGroups)
    : FBottomLine(std::make_unique<TGridGroupLinePenKv>(this)), FDataGroups(DataGroups) {}

TGridDataGroupRowDefValuesKv::~TGridDataGroupRowDefValuesKv() = default;

TPersistent* TGridDataGroupRowDefValuesKv::GetOwner() { return FDataGroups; }

void TGridDataGroupRowDefValuesKv::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TGridDataGroupRowDefValuesKv*>(Source)) {
    FBottomLine->Assign(S->FBottomLine.get());
    SetFooterInGroupRow(S->FFooterInGroupRow);
    SetRowHeight(S->FRowHeight);
    SetRowLines(S->FRowLines);
    return;
  }
  TPersistent::Assign(Source);
}

void TGridDataGroupRowDefValuesKv::SetFooterInGroupRow(bool Value) {
  if (FFooterInGroupRow == Value) return;
  FFooterInGroupRow = Value;
  if (FDataGroups) FDataGroups->FooterStructureChanged();
}

void TGridDataGroupRowDefValuesKv::SetRowHeight(Integer Value) {
  if (FRowHeight == Value) return;
  FRowHeight = Value;
  if (FDataGroups) FDataGroups->FooterStructureChanged();
}

void TGridDataGroupRowDefValuesKv::SetRowLines(Integer Value) {
  if (FRowLines == Value) return;
  CheckDBGridKvLineCount(Value, L"Group row line count");
  FRowLines = Value;
  if (FDataGroups) FDataGroups->FooterStructureChanged();
}

PUBLISHED_DEF(TGridDataGroupRowDefValuesKv) {
  PROP(FooterInGroupRow).Default(false);
  PROP(RowHeight).Default(0);
  PROP(RowLines).Default(0);
  PROP(BottomLine);
}

// ---- TGridDataGroupLevelKv ------------------------------------------------------------------------

TGridDataGroupLevelKv::TGridDataGroupLevelKv(TCollection* Collection)
    : TCollectionItem(Collection),
      FFont(std::make_unique<TFont>()),
      FFooters(std::make_unique<TGridDataGroupFootersKv>(
          this, TCollectionItemClass(TGridDataGroupFooterKv::StaticClass()))) {
  if (TGridDataGroupsKv* Groups = GetDataGroups()) FFont->Assign(Groups->GetFont());
  FFont->SetOnChange(TNotifyEvent(this, &TGridDataGroupLevelKv::FontChanged));
}

TGridDataGroupLevelKv::~TGridDataGroupLevelKv() {
  FDestroying = true;
  FFooters.reset();
}

void TGridDataGroupLevelKv::Assign(TPersistent* Source) {
  auto* S = dynamic_cast<TGridDataGroupLevelKv*>(Source);
  if (!S) {
    TCollectionItem::Assign(Source);
    return;
  }
  SetColumn(S->FColumn);
  SetColor(S->FColor);
  SetFont(S->FFont.get());
  SetParentColor(S->FParentColor);
  SetParentFont(S->FParentFont);
  SetSortOrder(S->FSortOrder);
  SetRowHeight(S->FRowHeight);
  SetRowHeightStored(S->FRowHeightStored);
  SetRowLines(S->FRowLines);
  SetRowLinesStored(S->FRowLinesStored);
}

String TGridDataGroupLevelKv::GetDisplayName() const {
  TGridDataGroupsKv* Groups = GetDataGroups();
  TComponent* Grid = Groups ? Groups->GetGridComponent() : nullptr;
  if (!Grid) return TCollectionItem::GetDisplayName();
  String Result = Grid->GetName() + L".DataGrouping";
  if (auto* Bar = dynamic_cast<TAxisBarKv*>(FColumn); Bar && !Bar->GetFieldName().empty())
    Result += L"['" + Bar->GetFieldName() + L"']";
  return Result;
}

TGridDataGroupLevelsKv* TGridDataGroupLevelKv::GridDataGroupLevels() const {
  return dynamic_cast<TGridDataGroupLevelsKv*>(GetCollection());
}

TGridDataGroupsKv* TGridDataGroupLevelKv::GetDataGroups() const {
  TGridDataGroupLevelsKv* Levels = GridDataGroupLevels();
  return Levels ? Levels->DataGroup() : nullptr;
}

TGridDataGroupRowDefValuesKv* TGridDataGroupLevelKv::RowDefValues() const {
  TGridDataGroupsKv* Groups = GetDataGroups();
  return Groups ? Groups->GetGroupRowDefValues() : nullptr;
}

TColor TGridDataGroupLevelKv::DefaultFooterColor() {
  TGridDataGroupsKv* Groups = GetDataGroups();
  return Groups ? Groups->DefaultFooterColor() : clWindow;
}

TFont* TGridDataGroupLevelKv::DefaultFooterFont() {
  TGridDataGroupsKv* Groups = GetDataGroups();
  return Groups ? Groups->DefaultFooterFont() : FFont.get();
}

void TGridDataGroupLevelKv::Changed() {
  if (TGridDataGroupsKv* Groups = GetDataGroups()) Groups->Changed();
}

Variant TGridDataGroupLevelKv::GetKeyValue() {
  Variant Result = Null;
  if (FOnGetKeyValue) {
    FOnGetKeyValue(this);
    return Result;
  }
  TField* Field = ColumnField(FColumn);
  if (Field && Field->GetDataSet() && Field->GetDataSet()->GetActive()) Result = Field->GetValue();
  return Result;
}

TField* TGridDataGroupLevelKv::KeyField() {
  return typeid(*this) == typeid(TGridDataGroupLevelKv) ? OwnKeyField() : nullptr;
}

TField* TGridDataGroupLevelKv::OwnKeyField() {
  if (FOnGetKeyValue) return nullptr;
  TField* Field = ColumnField(FColumn);
  return Field && Field->GetDataSet() && Field->GetDataSet()->GetActive() ? Field : nullptr;
}

String TGridDataGroupLevelKv::GetKeyValueAsText(TGroupDataTreeNodeKv* Node) {
  if (!Node) return String();
  try {
    return VarToStr(Node->GetKeyValue());
  } catch (const Exception&) {
    return String();
  }
}

void TGridDataGroupLevelKv::CollapseNodes() {
  TGridDataGroupsKv* Groups = GetDataGroups();
  Integer I = Groups ? Groups->IndexOfActiveGroupLevel(this) : -1;
  if (I >= 0) Groups->GetGroupDataTree()->CollapseLevel(I + 1);
}

void TGridDataGroupLevelKv::ExtractNodes() {
  TGridDataGroupsKv* Groups = GetDataGroups();
  Integer I = Groups ? Groups->IndexOfActiveGroupLevel(this) : -1;
  if (I >= 0) Groups->GetGroupDataTree()->ExpandLevel(I + 1);
}

void TGridDataGroupLevelKv::ExpandNodes() { ExtractNodes(); }

TGridDataGroupFootersKv* TGridDataGroupLevelKv::UsedFooters() const {
  TGridDataGroupsKv* Groups = GetDataGroups();
  if (FParentFooters) return Groups ? Groups->GetFooters() : nullptr;
  return FFooters.get();
}

TGridDataGroupFooterKv* TGridDataGroupLevelKv::GetVisibleFooter(Integer Index) const {
  TGridDataGroupFootersKv* Footers = UsedFooters();
  return Footers ? Footers->GetFooter(Index) : nullptr;
}

Integer TGridDataGroupLevelKv::GetVisibleFootersCount() const {
  TGridDataGroupFootersKv* Footers = UsedFooters();
  return Footers ? Footers->GetCount() : 0;
}

void TGridDataGroupLevelKv::SetColumn(TPersistent* Value) {
  if (FColumn == Value) return;
  FColumn = Value;
  TCollectionItem::Changed(false);
}

TColor TGridDataGroupLevelKv::GetColor() {
  TGridDataGroupsKv* Groups = GetDataGroups();
  return FParentColor && Groups ? Groups->GetColor() : FColor;
}

void TGridDataGroupLevelKv::SetColor(TColor Value) {
  if (!FParentColor && FColor == Value) return;
  FColor = Value;
  FParentColor = false;
  Changed();
}

TFont* TGridDataGroupLevelKv::GetFont() {
  RefreshParentFont();
  return FFont.get();
}

void TGridDataGroupLevelKv::RefreshParentFont() {
  TGridDataGroupsKv* Groups = GetDataGroups();
  if (FParentFont && Groups) CopyParentFont(FFont.get(), Groups->GetFont());
}

void TGridDataGroupLevelKv::FontChanged(TObject*) {
  FParentFont = false;
  Changed();
}

void TGridDataGroupLevelKv::SetParentColor(bool Value) {
  if (FParentColor == Value) return;
  FParentColor = Value;
  Changed();
}

void TGridDataGroupLevelKv::SetParentFont(bool Value) {
  if (FParentFont == Value) return;
  FParentFont = Value;
  RefreshParentFont();
  Changed();
}

void TGridDataGroupLevelKv::SetFooters(TGridDataGroupFootersKv* Value) { FFooters->Assign(Value); }

bool TGridDataGroupLevelKv::IsFootersStored() const { return FFooters->GetCount() > 0; }

void TGridDataGroupLevelKv::SetSortOrder(TSortOrderKv Value) {
  if (FSortOrder == Value) return;
  FSortOrder = Value;
  if (TGridDataGroupLevelsKv* Levels = GridDataGroupLevels()) Levels->SortOrderChanged(this);
}

bool TGridDataGroupLevelKv::GetFooterInGroupRow() const {
  if (FFooterInGroupRowStored) return FFooterInGroupRow;
  TGridDataGroupRowDefValuesKv* Def = RowDefValues();
  return Def ? Def->GetFooterInGroupRow() : false;
}

void TGridDataGroupLevelKv::SetFooterInGroupRow(bool Value) {
  if (FFooterInGroupRowStored && FFooterInGroupRow == Value) return;
  FFooterInGroupRowStored = true;
  FFooterInGroupRow = Value;
  if (TGridDataGroupsKv* Groups = GetDataGroups()) Groups->FooterStructureChanged();
}

void TGridDataGroupLevelKv::SetFooterInGroupRowStored(bool Value) {
  if (FFooterInGroupRowStored == Value) return;
  FFooterInGroupRowStored = Value;
  TGridDataGroupRowDefValuesKv* Def = RowDefValues();
  FFooterInGroupRow = Def ? Def->GetFooterInGroupRow() : false;
}

Integer TGridDataGroupLevelKv::GetRowHeight() const {
  if (FRowHeightStored) return FRowHeight;
  TGridDataGroupRowDefValuesKv* Def = RowDefValues();
  return Def ? Def->GetRowHeight() : 0;
}

void TGridDataGroupLevelKv::SetRowHeight(Integer Value) {
  if (FRowHeightStored && FRowHeight == Value) return;
  FRowHeightStored = true;
  FRowHeight = Value;
  if (TGridDataGroupsKv* Groups = GetDataGroups()) Groups->FooterStructureChanged();
}

void TGridDataGroupLevelKv::SetRowHeightStored(bool Value) {
  if (FRowHeightStored == Value) return;
  FRowHeightStored = Value;
  TGridDataGroupRowDefValuesKv* Def = RowDefValues();
  FRowHeight = Def ? Def->GetRowHeight() : 0;
}

Integer TGridDataGroupLevelKv::GetRowLines() const {
  if (FRowLinesStored) return FRowLines;
  TGridDataGroupRowDefValuesKv* Def = RowDefValues();
  return Def ? Def->GetRowLines() : 0;
}

void TGridDataGroupLevelKv::SetRowLines(Integer Value) {
  if (FRowLinesStored && FRowLines == Value) return;
  CheckDBGridKvLineCount(Value, L"Group row line count");
  FRowLinesStored = true;
  FRowLines = Value;
  if (TGridDataGroupsKv* Groups = GetDataGroups()) Groups->FooterStructureChanged();
}

void TGridDataGroupLevelKv::SetRowLinesStored(bool Value) {
  if (FRowLinesStored == Value) return;
  FRowLinesStored = Value;
  TGridDataGroupRowDefValuesKv* Def = RowDefValues();
  FRowLines = Def ? Def->GetRowLines() : 0;
}

// ---- TGridDataGroupLevelsKv -----------------------------------------------------------------------

TGridDataGroupLevelsKv::TGridDataGroupLevelsKv(TGridDataGroupsKv* DataGroups, TCollectionItemClass ItemClass)
    : TCollection(ItemClass), FDataGroups(DataGroups) {}

TPersistent* TGridDataGroupLevelsKv::GetOwner() { return FDataGroups; }

TComponent* TGridDataGroupLevelsKv::GetGrid() const { return FDataGroups ? FDataGroups->GetGridComponent() : nullptr; }

void TGridDataGroupLevelsKv::SortOrderChanged(TGridDataGroupLevelKv* Level) {
  if (!FDataGroups) return;
  Integer I = FDataGroups->IndexOfActiveGroupLevel(Level);
  if (I >= 0) FDataGroups->SortOrderChanged(I, Level->GetSortOrder());
}

void TGridDataGroupLevelsKv::Notify(TCollectionItem* Item, TCollectionNotification Action) {
  TCollection::Notify(Item, Action);
  if (Action == cnAdded)
    if (auto* Level = dynamic_cast<TGridDataGroupLevelKv*>(Item)) Level->RefreshParentFont();
}

void TGridDataGroupLevelsKv::Update(TCollectionItem* Item) {
  TCollection::Update(Item);
  if (!FDataGroups || FDataGroups->GetDestroying()) return;
  FDataGroups->CheckActiveGroupLevels();
  // The form designer hears that the grid changed (this program runs none).
  auto* Grid = dynamic_cast<TControl*>(FDataGroups->GetGridComponent());
  if (Grid && Grid->GetComponentState().Contains(csDesigning))
    if (TCustomForm* Form = GetParentForm(Grid)) (void)Form->GetDesigner();
}

// ---- TGridDataGroupsKv ----------------------------------------------------------------------------

TGridDataGroupsKv::TGridDataGroupsKv(TComponent* AGrid)
    : FActiveGroupColumns(std::make_unique<TObjectListKv>(false)),
      FActiveGroupLevels(std::make_unique<TObjectListKv>(false)),
      FFont(std::make_unique<TFont>()),
      FFootersDefValues(std::make_unique<TGridDataGroupFootersDefValuesKv>(this)),
      FGrid(AGrid),
      FGroupRowDefValues(std::make_unique<TGridDataGroupRowDefValuesKv>(this)) {
  FGroupDataTree = std::make_unique<TGridGroupDataTreeKv>(this, TTreeNodeClassKv(TGroupDataTreeNodeKv::StaticClass()));
  FFooters = std::make_unique<TGridDataGroupFootersKv>(this, TCollectionItemClass(TGridDataGroupFooterKv::StaticClass()));
  FFont->Assign(DefaultFont());
  FFont->SetOnChange(TNotifyEvent(this, &TGridDataGroupsKv::FontChanged));
}

TGridDataGroupsKv::~TGridDataGroupsKv() {
  FDestroying = true;
  FGroupDataTree->Clear();
  FGroupLevels.reset();
  FGroupDataTree.reset();
  FFooters.reset();
}

TPersistent* TGridDataGroupsKv::GetOwner() { return FGrid; }

void TGridDataGroupsKv::Assign(TPersistent* Source) {
  auto* S = dynamic_cast<TGridDataGroupsKv*>(Source);
  if (!S) {
    TPersistent::Assign(Source);
    return;
  }
  SetActive(S->FActive);
  GetGroupLevels()->Assign(S->GetGroupLevels());
  SetGroupPanelVisible(S->FGroupPanelVisible);
}

TGridDataGroupLevelsKv* TGridDataGroupsKv::CreateGroupLevels() {
  return new TGridDataGroupLevelsKv(this, TCollectionItemClass(TGridDataGroupLevelKv::StaticClass()));
}

TGridDataGroupLevelsKv* TGridDataGroupsKv::GetGroupLevels() {
  if (!FGroupLevels) FGroupLevels.reset(CreateGroupLevels());
  return FGroupLevels.get();
}

TColor TGridDataGroupsKv::DefaultColor() {
  auto* Control = dynamic_cast<TControl*>(FGrid);
  return Control ? Control->GetColor() : FColor;
}

TFont* TGridDataGroupsKv::DefaultFont() {
  auto* Control = dynamic_cast<TControl*>(FGrid);
  return Control ? Control->GetFont() : FFont.get();
}

void TGridDataGroupsKv::Changed() {
  if (auto* Control = dynamic_cast<TControl*>(FGrid)) Control->Invalidate();
}

void TGridDataGroupsKv::RebuildActiveGroupLevels() {
  FActiveGroupLevels->Clear();
  FActiveGroupColumns->Clear();
  TGridDataGroupLevelsKv* Levels = GetGroupLevels();
  for (Integer I = 0; I < Levels->GetCount(); ++I) {
    TGridDataGroupLevelKv* Level = Levels->GetDataGroup(I);
    if (!Level->GetColumn()) continue;
    FActiveGroupLevels->Add(Level);
    FActiveGroupColumns->Add(Level->GetColumn());
  }
}

void TGridDataGroupsKv::SortOrderChanged(Integer LevelIndex, TSortOrderKv SortOrder) {
  FGroupDataTree->ResortLevel(LevelIndex, SortOrder);
}

void TGridDataGroupsKv::ColumnsChanged() {
  auto* Grid = GridOf(FGrid);
  // A grid made at run time has its columns from the start; a streamed one once they are bound.
  if (!FActive || !Grid || (!FColumsLoaded && Grid->GetLoading())) return;
  bool Changes = false;
  for (Integer I = 0; I < FFooters->GetCount(); ++I)
    Changes = FFooters->GetFooter(I)->SyncColumnItems(Grid->GetColumns()) || Changes;
  if (Changes) FGroupDataTree->RebuildFooters();
}

void TGridDataGroupsKv::ColumnsLoaded() {
  FColumsLoaded = true;
  auto* Grid = GridOf(FGrid);
  if (!Grid) return;
  TCollection* Columns = Grid->GetColumns();
  // Item i belongs to column i. A stored footer that no longer matches the columns still loads:
  // the items past the last column go and a missing one is made.
  for (Integer F = 0; F < FFooters->GetCount(); ++F) {
    TGridDataGroupFooterKv* Footer = FFooters->GetFooter(F);
    TGridDataGroupFooterColumnItemsKv* Items = Footer->GetColumnItems();
    for (Integer I = 0; I < Items->GetCount() && I < Columns->GetCount(); ++I) {
      Items->GetItem(I)->SetColumn(Columns->GetItem(I));
      auto* Bar = dynamic_cast<TAxisBarKv*>(Columns->GetItem(I));
      Items->GetItem(I)->SetFieldName(Bar ? Bar->GetFieldName() : String());
    }
    Footer->SyncColumnItems(Columns);
  }
}

void TGridDataGroupsKv::FooterStructureChanged() {
  if (FGroupDataTree && !FDestroying) FGroupDataTree->RebuildFooters();
}

void TGridDataGroupsKv::FooterValuesChanged() {
  if (FDestroying || !IsGroupingWorks()) return;
  FGroupDataTree->RecalculateFootersValues();
  if (auto* Grid = GridOf(FGrid)) Grid->UpdateAllDataRowHeights();
}

void TGridDataGroupsKv::CheckActiveGroupLevels() {
  // 1-2: the levels with a column that still match the active ones, in a row.
  TGridDataGroupLevelsKv* Levels = GetGroupLevels();
  Integer Matched = 0, WithColumn = 0;
  bool InRow = true;
  for (Integer I = 0; I < Levels->GetCount(); ++I) {
    TGridDataGroupLevelKv* Level = Levels->GetDataGroup(I);
    if (!Level->GetColumn()) continue;
    if (InRow && WithColumn < FActiveGroupLevels->GetCount() && FActiveGroupLevels->GetItems(WithColumn) == Level &&
        FActiveGroupColumns->GetItems(WithColumn) == Level->GetColumn())
      ++Matched;
    else
      InRow = false;
    ++WithColumn;
  }
  if (Matched == WithColumn && Matched == FActiveGroupLevels->GetCount()) return;
  // 3: the groups of the unchanged levels above stay, with their expanded state.
  FGroupDataTree->DeleteRecordNodesUpToLevel(Matched + 1);
  // 4: the table's view-data notice comes while the bracket is open, so the grid waits.
  IMemTableKv* Table = GetIntMemTable();
  FGroupDataTree->BeginUpdate();
  {
    TGridFinallyKv Close([this] { FGroupDataTree->EndUpdate(); });
    if (Table) Table->MTDisableControls();
    TGridFinallyKv Enable([Table] {
      if (Table) Table->MTEnableControls(true);
    });
    RebuildActiveGroupLevels();
  }
  // 5
  if (FActive) ActiveGroupingStructChanged();
}

IMemTableKv* TGridDataGroupsKv::GetIntMemTable() const {
  TCustomDBGridKv* Grid = GridOf(FGrid);
  return Grid ? Grid->GetIntMemTable() : nullptr;
}

Variant TGridDataGroupsKv::CurrentRecordKey(Integer ViewRecNo) {
  Integer N = GetActiveGroupLevelsCount();
  Variant Key = VarArrayCreate({0, N}, varVariant);
  for (Integer I = 0; I < N; ++I) Key[I] = GetActiveGroupLevels(I)->GetKeyValue();
  Key[N] = Variant(ViewRecNo);
  return Key;
}

Variant TGridDataGroupsKv::GetKeyValueForViewRecNo(Integer ViewRecNo) {
  IMemTableKv* Table = GetIntMemTable();
  if (!Table) return CurrentRecordKey(ViewRecNo);
  if (Table->GetInstantReadCurRow() == ViewRecNo) return CurrentRecordKey(ViewRecNo);
  TInstantRead Read(Table, ViewRecNo);
  return CurrentRecordKey(ViewRecNo);
}

Integer TGridDataGroupsKv::GetActiveGroupLevelsCount() const { return FActiveGroupLevels->GetCount(); }

TGridDataGroupLevelKv* TGridDataGroupsKv::GetActiveGroupLevels(Integer Index) const {
  return static_cast<TGridDataGroupLevelKv*>(FActiveGroupLevels->GetItems(Index));
}

TPersistent* TGridDataGroupsKv::GetActiveGroupColumns(Integer Index) const {
  return static_cast<TPersistent*>(FActiveGroupColumns->GetItems(Index));
}

Integer TGridDataGroupsKv::IndexOfActiveGroupLevel(TGridDataGroupLevelKv* Level) const {
  return FActiveGroupLevels->IndexOf(Level);
}

void TGridDataGroupsKv::SetActive(bool Value) {
  if (FActive == Value) return;
  FActive = Value;
  ActiveChanged();
}

TColor TGridDataGroupsKv::GetColor() { return FParentColor ? DefaultColor() : FColor; }

void TGridDataGroupsKv::SetColor(TColor Value) {
  if (!FParentColor && FColor == Value) return;
  FColor = Value;
  FParentColor = false;
  Changed();
}

TFont* TGridDataGroupsKv::GetFont() {
  RefreshParentFont();
  return FFont.get();
}

void TGridDataGroupsKv::RefreshParentFont() {
  if (!FParentFont) return;
  TFont* Parent = DefaultFont();
  // The levels take the new font (a level's refresh reads this font again, which is then current).
  if (Parent == FFont.get() || !CopyParentFont(FFont.get(), Parent)) return;
  if (FGroupLevels)
    for (Integer I = 0; I < FGroupLevels->GetCount(); ++I) FGroupLevels->GetDataGroup(I)->RefreshParentFont();
}

void TGridDataGroupsKv::FontChanged(TObject*) {
  FParentFont = false;
  if (FGroupLevels)
    for (Integer I = 0; I < FGroupLevels->GetCount(); ++I) FGroupLevels->GetDataGroup(I)->RefreshParentFont();
  FFooters->RefreshParentFonts();
  Changed();
}

void TGridDataGroupsKv::SetFooters(TGridDataGroupFootersKv* Value) { FFooters->Assign(Value); }

bool TGridDataGroupsKv::IsFootersStored() const { return FFooters->GetCount() > 0; }

void TGridDataGroupsKv::SetGroupPanelVisible(bool Value) {
  if (FGroupPanelVisible == Value) return;
  FGroupPanelVisible = Value;
  if (TCustomDBGridKv* Grid = GridOf(FGrid)) Grid->GroupPanelVisibleChanged();
}

void TGridDataGroupsKv::SetParentColor(bool Value) {
  if (FParentColor == Value) return;
  FParentColor = Value;
  Changed();
}

void TGridDataGroupsKv::SetParentFont(bool Value) {
  if (FParentFont == Value) return;
  FParentFont = Value;
  RefreshParentFont();
  Changed();
}

void TGridDataGroupsKv::SetShiftFolldataGroupRow(bool Value) {
  if (FShiftFolldataGroupRow == Value) return;
  FShiftFolldataGroupRow = Value;
  if (TCustomDBGridKv* Grid = GridOf(FGrid)) Grid->LayoutChanged();
}

PUBLISHED_DEF(TGridDataGroupsKv) {
  PROP(Active).Default(false);
  PROP(Color).NoDefault().Stored(&TGridDataGroupsKv::IsColorStored).Idents(&IdentToColor, &ColorToIdent);
  PROP(DefaultStateExpanded).Default(false);
  PROP(Font).Stored(&TGridDataGroupsKv::IsFontStored);
  PROP(Footers).Stored(&TGridDataGroupsKv::IsFootersStored);
  PROP(FootersDefValues);
  PROP(GroupLevels).Stored(&TGridDataGroupsKv::IsGroupLevelsStored);
  PROP(GroupPanelVisible).Default(false);
  PROP(GroupRowDefValues);
  PROP(ParentColor).Default(true);
  PROP(ParentFont).Default(true);
  PROP(ShiftFolldataGroupRow).Default(true);
}

// ---- TGroupDataTreeNodeKv ---------------------------------------------------------------------------

namespace {

// Every group below Node, depth first (in the order GetNext meets them). A group holds groups or
// records, never both: a child list that starts with a record is not walked.
template <class F>
void ForEachGroupBelow(TGroupDataTreeNodeKv* Node, const F& Visit) {
  Integer Count = Node->GetCount();
  if (Count == 0 || Node->FirstDataItem()->GetNodeType() != dntDataGroupKv) return;
  for (Integer I = 0; I < Count; ++I) {
    TGroupDataTreeNodeKv* Child = Node->GetDataItem(I);
    Visit(Child);
    ForEachGroupBelow(Child, Visit);
  }
}

}  // namespace

// A tree of a million records holds a million nodes: each must stay a small block of the memory
// manager (256 bytes at most), which is many times quicker to make and free than a heap block,
// and the smaller the block the less the tree costs per record.
static_assert(sizeof(TGroupDataTreeNodeKv) <= 80);

Integer TGroupDataTreeNodeKv::GetCount() const {
  // Records not made count without being made.
  TObjectListKv* List = RawItemList();
  Integer Made = std::max((List ? List->GetCount() : 0) - GetFooterItemCount(), Integer(0));
  return FPart ? Made + FPart->UnmadeRecords : Made;
}

TGroupDataTreeNodeKv* TGroupDataTreeNodeKv::FirstDataItem() const {
  // A group's first record is made whether or not its others are.
  TObjectListKv* List = RawItemList();
  Integer Raw = List ? List->GetCount() : 0;
  return Raw > GetFooterItemCount() ? static_cast<TGroupDataTreeNodeKv*>(List->GetItems(0)) : nullptr;
}

void TGroupDataTreeNodeKv::MakeChildren() {
  if (TGridGroupDataTreeKv* Tree = GetOwner(); Tree && HasUnmadeRecords()) Tree->MakeRecords(this);
}

TGroupDataTreeNodeKv* TGroupDataTreeNodeKv::GetDataItem(Integer Index) const {
  return static_cast<TGroupDataTreeNodeKv*>(GetItem(Index));
}

TGroupDataTreeNodeKv* TGroupDataTreeNodeKv::GetFooterItem(Integer Index) const {
  // The footer nodes are the last children, made or not the records before them.
  TObjectListKv* List = RawItemList();
  Integer Raw = List ? List->GetCount() : 0;
  if (Index < 0 || Index >= GetFooterItemCount() || Index >= Raw) TList::Error(SListIndexError, Index);
  return static_cast<TGroupDataTreeNodeKv*>(List->GetItems(Raw - GetFooterItemCount() + Index));
}

TGroupDataTreeNodeKv::~TGroupDataTreeNodeKv() {
  TGridGroupDataTreeKv* Tree = GetOwner();
  if (!Tree) return;
  // Nor the groups the grid is to show again.
  if (!Tree->FFlatTouched.empty() && FGroupDataTreeNodeType == dntDataGroupKv) std::erase(Tree->FFlatTouched, this);
  // Nor the values kept of a record that goes (a new node may come at its address).
  if (Tree->FKnownRecord == this) Tree->ForgetRecordValues();
  // Nor may the grid keep it as its current row, whichever way it goes: one by one out of the
  // sequences, or in bulk after they let go of it (a level deleted, the records dropped).
  LeaveGrid();
  // The sequences must not keep a node that goes.
  if (FRowBlockId) Tree->FRows.Remove(this);
  if (FFlatLink) {
    Integer Index = Tree->FFlat.IndexOf(this);
    Tree->FFlat.Remove(this);
    Tree->FlatEdited(Index, -1);
  }
}

void TGroupDataTreeNodeKv::LeaveGrid() {
  TGridGroupDataTreeKv* Tree = GetOwner();
  if (TCustomDBGridKv* Grid = Tree ? Tree->Grid() : nullptr; Grid && Grid->FCurGroupDataNode == this)
    Grid->FCurGroupDataNode = nullptr;
}

Integer TGroupDataTreeNodeKv::GetDataSetRecordViewNo() const {
  const TGroupDataTreeNodeKv* Node = this;
  while (Node && Node->FGroupDataTreeNodeType == dntDataGroupKv) Node = Node->FirstDataItem();
  if (!Node || Node->FGroupDataTreeNodeType != dntDataSetRecordKv) return -1;
  TGridGroupDataTreeKv* Tree = Node->GetOwner();
  return Tree ? Tree->RowOf(Node) : -1;
}

Variant TGroupDataTreeNodeKv::GetFullKey() const {
  if (FGroupDataTreeNodeType != dntDataSetRecordKv || !GetParent()) return Variant();
  // A record keeps no key of its own (a million keys would cost more than the tree): its groups'
  // keys are its own, in the group order, and its row closes the key.
  Integer Depth = 0;
  for (const TGroupDataTreeNodeKv* G = GetParent(); G->GetParent(); G = G->GetParent()) ++Depth;
  Variant Key = VarArrayCreate({0, Depth}, varVariant);
  Integer I = Depth;
  for (const TGroupDataTreeNodeKv* G = GetParent(); G->GetParent(); G = G->GetParent()) Key[--I] = G->Key();
  Key[Depth] = Variant(GetDataSetRecordViewNo());
  return Key;
}

Variant TGroupDataTreeNodeKv::GetKeyValue() const {
  if (FGroupDataTreeNodeType == dntDataSetRecordKv && GetParent()) return Variant(GetDataSetRecordViewNo());
  return Key();
}

TGroupNodePartKv& TGroupDataTreeNodeKv::Part() {
  if (!FPart) FPart = std::make_unique<TGroupNodePartKv>();
  return *FPart;
}

const Variant& TGroupDataTreeNodeKv::Key() const {
  static const Variant None;
  return FPart ? FPart->Key : None;
}

const String& TGroupDataTreeNodeKv::GetDisplayValue() const {
  static const String None;
  return FPart ? FPart->DisplayValue : None;
}

Variant TGroupDataTreeNodeKv::GetFooterValues(Integer Index) const {
  return Index >= 0 && Index < GetFooterValueCount() ? FPart->FooterValue.Values[size_t(Index)] : Variant(Null);
}

Integer TGroupDataTreeNodeKv::GetFooterValueCount() const {
  return FPart ? Integer(FPart->FooterValue.Values.size()) : 0;
}

std::vector<Variant>& TGroupDataTreeNodeKv::FooterValue() {
  return Part().FooterValue.Values;
}

std::vector<Variant>& TGroupDataTreeNodeKv::FooterAccum() {
  return Part().FooterValue.Accums;
}

std::vector<TFooterExactSumKv>& TGroupDataTreeNodeKv::FooterExact() {
  return Part().FooterValue.Exact;
}

void TGroupDataTreeNodeKv::ResetFooterAccum(Integer Count) {
  FooterAccum().assign(size_t(Count), Variant());
  FooterExact().assign(size_t(Count), TFooterExactSumKv());
}

TGridGroupDataTreeKv* TGroupDataTreeNodeKv::GetOwner() const {
  return static_cast<TGridGroupDataTreeKv*>(TBaseTreeNodeKv::GetOwner());
}

void TGroupDataTreeNodeKv::SetFooterItemCount(Integer Value) {
  Value = std::max(Value, Integer(0));
  if (Value == GetFooterItemCount()) return;
  TGridGroupDataTreeKv* Tree = GetOwner();
  Integer& Count = Part().FooterItemCount;
  while (Count < Value) {
    if (HasUnmadeRecords()) {
      // Footers change without making the records: they go last in the list as it is.
      std::unique_ptr<TGroupDataTreeNodeKv> Node(static_cast<TGroupDataTreeNodeKv*>(Tree->CreateNodeApart(String(), nullptr)));
      Node->FParent = this;
      Node->FIndex = FMore->Items.Add(Node.get());
      Node.release()->SetLevel(FLevel + 1);
      VisibleItemsBecomeObsolete();
    } else {
      Tree->AddChild(String(), this, nullptr);
    }
    ++Count;
  }
  while (Count > Value) {
    Tree->DeleteNode(GetFooterItem(Count - 1), false);
    --Count;
  }
}

bool TGroupDataTreeNodeKv::GetRowHeightNeedUpdate() const {
  TGridGroupDataTreeKv* Tree = GetOwner();
  return !Tree || FRowHeightEpoch != Tree->FHeightEpoch;
}

Integer TGroupDataTreeNodeKv::GetRowHeight() {
  if (GetRowHeightNeedUpdate()) UpdateRowHeight();
  return FRowHeight;
}

void TGroupDataTreeNodeKv::SetRowHeight(Integer Value) {
  FRowHeight = Value;
  TGridGroupDataTreeKv* Tree = GetOwner();
  FRowHeightEpoch = Tree ? Tree->FHeightEpoch : 0;
}

void TGroupDataTreeNodeKv::UpdateRowHeight() {
  TGridGroupDataTreeKv* Tree = GetOwner();
  TCustomDBGridKv* Grid = Tree ? GridOf(Tree->GetGridDataGroups()->GetGridComponent()) : nullptr;
  if (!Grid) {
    SetRowHeight(0);
    return;
  }
  if (FGroupDataTreeNodeType != dntDataSetRecordKv) {
    SetRowHeight(Grid->CalcGroupNodeRowHeight(this));
    return;
  }
  IMemTableKv* Table = Grid->GetIntMemTable();
  if (!Table) {
    SetRowHeight(Grid->CalcCurRecordRowHeight());
    return;
  }
  Integer Height;
  {
    TInstantRead Read(Table, GetDataSetRecordViewNo());
    Height = Grid->CalcCurRecordRowHeight();
  }
  SetRowHeight(Height);
}

void TGroupDataTreeNodeKv::ResetFooters() {
  TGridGroupDataTreeKv* Tree = GetOwner();
  TGridDataGroupsKv* Groups = Tree ? Tree->GetGridDataGroups() : nullptr;
  if (!Groups) return;
  TGridDataGroupFootersKv* Footers = nullptr;
  if (!GetParent())
    Footers = Groups->GetFooters();
  else if (GetDataGroupLevel())
    Footers = GetDataGroupLevel()->UsedFooters();
  Integer Count = Footers ? Footers->GetCount() : 0;
  SetFooterItemCount(Count);
  for (Integer I = 0; I < Count; ++I) {
    TGroupDataTreeNodeKv* Node = GetFooterItem(I);
    TGridDataGroupFooterKv* Footer = Footers->GetFooter(I);
    Node->FGroupDataTreeNodeType = dntDataGroupFooterKv;
    Node->Part().DataGroupFooter = Footer;
    Node->FooterValue().assign(size_t(Footer->GetColumnItems()->GetCount()), Variant());
    Node->ResetFooterAccum(Footer->GetColumnItems()->GetCount());
    Node->RowDataChanged();
  }
}

bool TGroupDataTreeNodeKv::RecordNodeLastInGroup() const {
  TGroupDataTreeNodeKv* P = GetParent();
  return FGroupDataTreeNodeType == dntDataSetRecordKv && P && GetIndex() == P->GetCount() - 1;
}

bool TGroupDataTreeNodeKv::CanAppendDataRec() const {
  const TGroupDataTreeNodeKv* Group = this;
  if (FGroupDataTreeNodeType == dntDataGroupFooterKv) {
    TGroupDataTreeNodeKv* P = GetParent();
    if (!P || P->GetFooterItemCount() == 0 || P->GetFooterItem(0) != this) return false;
    Group = P;
  }
  if (Group->FGroupDataTreeNodeType != dntDataGroupKv || !Group->GetDataGroupLevel()) return false;
  TGridGroupDataTreeKv* Tree = GetOwner();
  TGridDataGroupsKv* Groups = Tree ? Tree->GetGridDataGroups() : nullptr;
  if (!Groups) return false;
  Integer N = Groups->GetActiveGroupLevelsCount();
  return N > 0 && Groups->GetActiveGroupLevels(N - 1) == Group->GetDataGroupLevel();
}

void TGroupDataTreeNodeKv::AppendDataRec(IMemTableKv* AIntMemTable, TDataSet* ADataSet) {
  if (FGroupDataTreeNodeType == dntDataGroupFooterKv) {
    if (TGroupDataTreeNodeKv* P = GetParent()) P->AppendDataRec(AIntMemTable, ADataSet);
    return;
  }
  if (FGroupDataTreeNodeType != dntDataGroupKv || GetCount() == 0) return;
  if (GetDataItem(0)->FGroupDataTreeNodeType != dntDataSetRecordKv) return;
  TGridGroupDataTreeKv* Tree = GetOwner();
  TGridDataGroupsKv* Groups = Tree->GetGridDataGroups();
  TCustomDBGridKv* Grid = GridOf(Groups->GetGridComponent());
  // 1: the new record joins this group, after its records.
  TGroupDataTreeNodeKv* Last = GetDataItem(GetCount() - 1);
  Variant Key = Last->GetFullKey();
  if (VarIsArray(Key)) Key[VarArrayHighBound(Key, 1)] = Variant(Integer(2147483647));
  Groups->SetInsertingKeyValue(Key);
  // 2
  bool SetFlag = Grid && !Grid->FInternalUpdatingDatasetPos;
  if (SetFlag) Grid->FInternalUpdatingDatasetPos = true;
  TGridFinallyKv Restore([Grid, SetFlag, AIntMemTable] {
    if (!SetFlag) return;
    // 4, on every path: the grid's current node follows the new record.
    TGridFinallyKv Clear([Grid] { Grid->FInternalUpdatingDatasetPos = false; });
    Grid->GotoGroupNodeOfViewRow(AIntMemTable->GetInstantReadCurRow(), false);
  });
  // 3
  Integer Row = Last->GetDataSetRecordViewNo();
  if (Row + 1 == AIntMemTable->InstantReadRowCount()) {
    ADataSet->Append();
  } else {
    TBookmark Bookmark;
    {
      TInstantRead Read(AIntMemTable, Row);
      Bookmark = ADataSet->GetBookmark();
    }
    ADataSet->GotoBookmark(Bookmark);
    ADataSet->Next();
    ADataSet->Insert();
  }
}

TCheckBoxState TGroupDataTreeNodeKv::GetChildSelectionState() {
  TGridGroupDataTreeKv* Tree = GetOwner();
  TCustomDBGridKv* Grid = Tree ? GridOf(Tree->GetGridDataGroups()->GetGridComponent()) : nullptr;
  IMemTableKv* Table = Grid ? Grid->GetIntMemTable() : nullptr;
  Integer Records = 0, Selected = 0;
  std::function<void(TGroupDataTreeNodeKv*)> Walk = [&](TGroupDataTreeNodeKv* Node) {
    for (Integer I = 0; I < Node->GetCount(); ++I) {
      TGroupDataTreeNodeKv* Item = Node->GetDataItem(I);
      if (Item->FGroupDataTreeNodeType == dntDataGroupKv) {
        Walk(Item);
      } else if (Item->FGroupDataTreeNodeType == dntDataSetRecordKv) {
        ++Records;
        if (Table && Grid->GetSelectedRows()) {
          TInstantRead Read(Table, Item->GetDataSetRecordViewNo());
          if (Grid->GetSelectedRows()->GetCurrentRowSelected()) ++Selected;
        }
      }
    }
  };
  Walk(this);
  if (Selected == 0) return cbUnchecked;
  return Selected == Records ? cbChecked : cbGrayed;
}

bool TGroupDataTreeNodeKv::DropChildren(const std::function<bool(TGroupDataTreeNodeKv*)>& Drop,
                                        std::vector<TGroupDataTreeNodeKv*>* Detached) {
  Integer Count = GetFullItemCount();
  std::vector<TGroupDataTreeNodeKv*> Kept, Dropped;
  Kept.reserve(size_t(Count));
  for (Integer I = 0; I < Count; ++I) {
    auto* Child = static_cast<TGroupDataTreeNodeKv*>(GetItem(I));
    (Drop(Child) ? Dropped : Kept).push_back(Child);
  }
  if (Dropped.empty()) return false;
  TObjectListKv& List = Items();
  List.Clear();
  if (TObjectListKv* Own = OwnVisibleItems()) Own->Clear();
  Integer Footers = 0;
  for (TGroupDataTreeNodeKv* Child : Kept) {
    Child->FIndex = List.Add(Child);
    if (Child->FGroupDataTreeNodeType == dntDataGroupFooterKv) ++Footers;
  }
  if (FPart) FPart->FooterItemCount = std::min(FPart->FooterItemCount, Footers);
  FHasChildren = !Kept.empty();
  VisibleItemsBecomeObsolete();
  for (TGroupDataTreeNodeKv* Child : Dropped) {
    Child->FParent = nullptr;
    Child->FIndex = -1;
    if (!Detached)
      delete Child;
    else if (!Child->FRowBlockId)  // those in the sequence of rows the caller has
      Detached->push_back(Child);
  }
  return true;
}

void TGroupDataTreeNodeKv::CutDataItems() {
  // The records not made go with the sequence of rows that holds them.
  if (HasUnmadeRecords()) {
    FPart->UnmadeRecords = 0;
    FMore->Unmade = false;
  }
  const Integer Data = GetCount(), Full = GetFullItemCount();
  if (Data == 0) return;
  TObjectListKv& List = Items();
  for (Integer I = Data; I < Full; ++I) {
    auto* Footer = static_cast<TGroupDataTreeNodeKv*>(List.GetItems(I));
    Footer->FIndex = I - Data;
    List.SetItems(I - Data, Footer);
  }
  List.SetCount(Full - Data);
  List.SetCapacity(Full - Data);
  if (TObjectListKv* Own = OwnVisibleItems()) Own->Clear();
  FHasChildren = Full > Data;
  VisibleItemsBecomeObsolete();
}

void TGroupDataTreeNodeKv::OpenForRecords(Integer Count, std::vector<TGroupDataTreeNodeKv*>& Footers) {
  const Integer Data = GetCount(), Full = GetFullItemCount();
  for (Integer I = Data; I < Full; ++I) Footers.push_back(static_cast<TGroupDataTreeNodeKv*>(GetItem(I)));
  TObjectListKv& List = Items();
  List.SetCount(Data);
  List.SetCapacity(Full + Count);
}

void TGroupDataTreeNodeKv::CloseForRecords(const std::vector<TGroupDataTreeNodeKv*>& Footers) {
  TObjectListKv& List = Items();
  for (TGroupDataTreeNodeKv* Footer : Footers) Footer->FIndex = List.Add(Footer);
  FHasChildren = List.GetCount() > 0;
  if (TObjectListKv* Own = OwnVisibleItems()) Own->Clear();
  VisibleItemsBecomeObsolete();
}

void TGroupDataTreeNodeKv::ResetAsRecord() {
  FMore.reset();
  FParent = nullptr;
  FIndex = -1;
  FVisibleIndex = 0;
  FExpanded = false;
  FHasChildren = false;
  FHasVisibleChildren = false;
  FVisible = true;
  FVisibleItemsObsolete = false;
  FRowHeight = 0;
  TGridGroupDataTreeKv::FillRecordNode(this);
}

void TGroupDataTreeNodeKv::SetDataItemOrder(const std::vector<TGroupDataTreeNodeKv*>& Order) {
  if (Integer(Order.size()) != GetCount()) return;
  for (Integer I = 0; I < GetCount(); ++I) {
    Items().SetItems(I, Order[size_t(I)]);
    Order[size_t(I)]->FIndex = I;
  }
  VisibleItemsBecomeObsolete();
}

void TGroupDataTreeNodeKv::SortData(TObject* ParamSort, bool Recurse, const TCompareNodesKv& Compare) {
  Integer Count = GetCount();
  if (Count > 1) {
    // The data items only: the footer nodes stay last.
    QuickSort(0, Count - 1, ParamSort, Compare);
    VisibleItemsBecomeObsolete();
  }
  if (Recurse)
    for (Integer I = 0; I < Count; ++I) GetDataItem(I)->SortData(ParamSort, true, Compare);
}

// ---- TGroupNodeSeqKv ----------------------------------------------------------------------------------

TGroupNodeLinkKv* TGroupNodeSeqKv::LinkOf(const TGroupDataTreeNodeKv* Node) const {
  return Node ? const_cast<TGroupDataTreeNodeKv*>(Node)->*FLink : nullptr;
}

Integer TGroupNodeSeqKv::Count() const { return SizeOf(FRoot); }

bool TGroupNodeSeqKv::Contains(const TGroupDataTreeNodeKv* Node) const { return LinkOf(Node) != nullptr; }

void TGroupNodeSeqKv::Pull(TLink* L) {
  L->Size = 1 + SizeOf(L->Left) + SizeOf(L->Right);
  if (L->Left) L->Left->Up = L;
  if (L->Right) L->Right->Up = L;
}

TGroupNodeLinkKv* TGroupNodeSeqKv::Merge(TLink* A, TLink* B) {
  if (!A) return B;
  if (!B) return A;
  if (A->Priority > B->Priority) {
    A->Right = Merge(A->Right, B);
    Pull(A);
    return A;
  }
  B->Left = Merge(A, B->Left);
  Pull(B);
  return B;
}

void TGroupNodeSeqKv::Split(TLink* T, Integer K, TLink*& A, TLink*& B) {
  if (!T) {
    A = B = nullptr;
    return;
  }
  if (SizeOf(T->Left) >= K) {
    Split(T->Left, K, A, T->Left);
    B = T;
  } else {
    Split(T->Right, K - SizeOf(T->Left) - 1, T->Right, B);
    A = T;
  }
  Pull(T);
}

void TGroupNodeSeqKv::FixSizes(TLink* L) {
  if (!L) return;
  FixSizes(L->Left);
  FixSizes(L->Right);
  Pull(L);
}

TGroupNodeLinkKv* TGroupNodeSeqKv::Build(const std::vector<TGroupDataTreeNodeKv*>& Nodes) {
  // In order, each link under the last one of a higher priority: a treap in linear time.
  std::vector<TLink*> Spine;
  for (TGroupDataTreeNodeKv* Node : Nodes) {
    FSeed ^= FSeed << 13;
    FSeed ^= FSeed >> 17;
    FSeed ^= FSeed << 5;
    auto* L = new TLink;
    L->Node = Node;
    L->Priority = FSeed;
    Node->*FLink = L;
    TLink* Last = nullptr;
    while (!Spine.empty() && Spine.back()->Priority < L->Priority) {
      Last = Spine.back();
      Spine.pop_back();
    }
    L->Left = Last;
    if (!Spine.empty()) Spine.back()->Right = L;
    Spine.push_back(L);
  }
  if (Spine.empty()) return nullptr;
  FixSizes(Spine.front());
  Spine.front()->Up = nullptr;
  return Spine.front();
}

void TGroupNodeSeqKv::Release(TLink* L) {
  std::vector<TLink*> Stack;
  if (L) Stack.push_back(L);
  while (!Stack.empty()) {
    TLink* N = Stack.back();
    Stack.pop_back();
    if (N->Left) Stack.push_back(N->Left);
    if (N->Right) Stack.push_back(N->Right);
    N->Node->*FLink = nullptr;
    delete N;
  }
}

TGroupDataTreeNodeKv* TGroupNodeSeqKv::At(Integer Index) const {
  if (Index < 0 || Index >= Count()) return nullptr;
  if (FCursor && Index >= FCursorIndex - 1 && Index <= FCursorIndex + 1) {
    // The next or the one before: a step in order, constant on average.
    TLink* C = FCursor;
    if (Index != FCursorIndex) {
      bool Forward = Index > FCursorIndex;
      if (TLink* Down = Forward ? C->Right : C->Left) {
        C = Down;
        while (TLink* Next = Forward ? C->Left : C->Right) C = Next;
      } else {
        while (C->Up && (Forward ? C->Up->Right : C->Up->Left) == C) C = C->Up;
        C = C->Up;
      }
    }
    FCursor = C;
    FCursorIndex = Index;
    return C->Node;
  }
  TLink* N = FRoot;
  Integer Rest = Index;
  while (N) {
    Integer Left = SizeOf(N->Left);
    if (Rest < Left) {
      N = N->Left;
    } else if (Rest == Left) {
      FCursor = N;
      FCursorIndex = Index;
      return N->Node;
    } else {
      Rest -= Left + 1;
      N = N->Right;
    }
  }
  return nullptr;
}

Integer TGroupNodeSeqKv::IndexOf(const TGroupDataTreeNodeKv* Node) const {
  TLink* L = LinkOf(Node);
  if (!L) return -1;
  Integer Index = SizeOf(L->Left);
  for (; L->Up; L = L->Up)
    if (L->Up->Right == L) Index += SizeOf(L->Up->Left) + 1;
  return Index;
}

void TGroupNodeSeqKv::Insert(Integer Index, TGroupDataTreeNodeKv* Node) { InsertRange(Index, {Node}); }

void TGroupNodeSeqKv::InsertRange(Integer Index, const std::vector<TGroupDataTreeNodeKv*>& Nodes) {
  FCursor = nullptr;
  if (Nodes.empty()) return;
  for (TGroupDataTreeNodeKv* Node : Nodes)
    if (Contains(Node)) Remove(Node);
  Index = std::clamp(Index, Integer(0), Count());
  TLink *A, *B;
  Split(FRoot, Index, A, B);
  FRoot = Merge(Merge(A, Build(Nodes)), B);
  FRoot->Up = nullptr;
}

void TGroupNodeSeqKv::Remove(TGroupDataTreeNodeKv* Node) {
  FCursor = nullptr;
  TLink* L = LinkOf(Node);
  if (!L) return;
  TLink* Up = L->Up;
  TLink* Joined = Merge(L->Left, L->Right);
  if (Joined) Joined->Up = Up;
  if (!Up) {
    FRoot = Joined;
  } else {
    (Up->Left == L ? Up->Left : Up->Right) = Joined;
    for (TLink* N = Up; N; N = N->Up) --N->Size;
  }
  Node->*FLink = nullptr;
  delete L;
}

void TGroupNodeSeqKv::RemoveRange(Integer Index, Integer Count) {
  FCursor = nullptr;
  Index = std::max(Index, Integer(0));
  Count = std::min(Count, this->Count() - Index);
  if (Count <= 0) return;
  TLink *A, *B, *Middle, *C;
  Split(FRoot, Index, A, B);
  Split(B, Count, Middle, C);
  FRoot = Merge(A, C);
  if (FRoot) FRoot->Up = nullptr;
  Release(Middle);
}

void TGroupNodeSeqKv::Assign(const std::vector<TGroupDataTreeNodeKv*>& Nodes) {
  Clear();
  FRoot = Build(Nodes);
}

void TGroupNodeSeqKv::Clear() {
  FCursor = nullptr;
  Release(FRoot);
  FRoot = nullptr;
}

void TGroupNodeSeqKv::ForEach(const std::function<void(TGroupDataTreeNodeKv*, Integer)>& Visit) const {
  std::vector<TLink*> Stack;
  Integer Index = 0;
  for (TLink* N = FRoot; N || !Stack.empty();) {
    for (; N; N = N->Left) Stack.push_back(N);
    N = Stack.back();
    Stack.pop_back();
    Visit(N->Node, Index++);
    N = N->Right;
  }
}

// ---- TGroupRowSeqKv ----------------------------------------------------------------------------------

TGroupRowBlockKv* TGroupRowSeqKv::NewBlock() {
  auto* Block = new TGroupRowBlockKv;
  if (FFreeIds.empty()) {
    FById.push_back(Block);
    Block->Id = Cardinal(FById.size());
  } else {
    Block->Id = FFreeIds.back();
    FFreeIds.pop_back();
    FById[Block->Id - 1] = Block;
  }
  return Block;
}

void TGroupRowSeqKv::FreeBlock(TGroupRowBlockKv* Block) {
  FById[Block->Id - 1] = nullptr;
  FFreeIds.push_back(Block->Id);
  delete Block;
}

TGroupRowBlockKv* TGroupRowSeqKv::BlockOfNode(const TGroupDataTreeNodeKv* Node) const {
  return Node && Node->FRowBlockId ? FById[Node->FRowBlockId - 1] : nullptr;
}

void TGroupRowSeqKv::Place(TGroupRowBlockKv* Block, Integer Slot, TGroupDataTreeNodeKv* Node) {
  Block->Items[Slot] = Node;
  if (IsTag(Node)) return;
  Node->FRowBlockId = Block->Id;
  Node->FRowSlot = Word(Slot);
}

TGroupDataTreeNodeKv* TGroupRowSeqKv::At(Integer Index) const {
  if (Index < 0 || Index >= FCount) return nullptr;
  Integer Rest;
  TGroupRowBlockKv* Block = BlockOf(Index, Rest);
  return Block->Items[Rest];
}

Integer TGroupRowSeqKv::IndexOf(const TGroupDataTreeNodeKv* Node) const {
  TGroupRowBlockKv* Block = BlockOfNode(Node);
  return Block ? RowsBefore(Block) + Node->FRowSlot : -1;
}

TGroupRowBlockKv* TGroupRowSeqKv::BlockOf(Integer Index, Integer& Rest) const {
  Rest = Index;
  size_t Pos = NodeListKv::Descend(FSums, Rest);
  if (Pos >= FBlocks.size()) {
    // Index == Count: just past the last row.
    TGroupRowBlockKv* Last = FBlocks.back();
    Rest = Last->Count;
    return Last;
  }
  return FBlocks[Pos];
}

Integer TGroupRowSeqKv::RowsBefore(const TGroupRowBlockKv* Block) const {
  return NodeListKv::Prefix(FSums, size_t(Block->Ordinal));
}

void TGroupRowSeqKv::AddToSums(Integer Ordinal, Integer Delta) { NodeListKv::Add(FSums, Ordinal, Delta); }

void TGroupRowSeqKv::Renumber() {
  for (size_t I = 0; I < FBlocks.size(); ++I) FBlocks[I]->Ordinal = Integer(I);
  NodeListKv::Build(FSums, FBlocks.size(), [this](size_t I) { return FBlocks[I]->Count; });
}

void TGroupRowSeqKv::Insert(Integer Index, TGroupDataTreeNodeKv* Node) {
  Index = std::clamp(Index, Integer(0), FCount);
  if (FBlocks.empty()) {
    FBlocks.push_back(NewBlock());
    Renumber();
  }
  Integer Rest;
  TGroupRowBlockKv* Block = BlockOf(Index, Rest);
  if (Block->Count == TGroupRowBlockKv::Max) {
    // A full block gives its second half to a new block after it.
    TGroupRowBlockKv* Next = NewBlock();
    Integer Half = TGroupRowBlockKv::Max / 2;
    Next->Count = Block->Count - Half;
    for (Integer I = 0; I < Next->Count; ++I) Place(Next, I, Block->Items[Half + I]);
    Block->Count = Half;
    FBlocks.insert(FBlocks.begin() + Block->Ordinal + 1, Next);
    Renumber();
    if (Rest > Half) {
      Block = Next;
      Rest -= Half;
    }
  }
  for (Integer I = Block->Count; I > Rest; --I) Place(Block, I, Block->Items[I - 1]);
  Place(Block, Rest, Node);
  ++Block->Count;
  ++FCount;
  AddToSums(Block->Ordinal, 1);
}

void TGroupRowSeqKv::Remove(TGroupDataTreeNodeKv* Node) {
  TGroupRowBlockKv* Block = BlockOfNode(Node);
  if (!Block) return;
  for (Integer I = Node->FRowSlot; I + 1 < Block->Count; ++I) Place(Block, I, Block->Items[I + 1]);
  --Block->Count;
  --FCount;
  Node->FRowBlockId = 0;
  Node->FRowSlot = 0;
  if (Block->Count > 0) {
    AddToSums(Block->Ordinal, -1);
    return;
  }
  FBlocks.erase(FBlocks.begin() + Block->Ordinal);
  FreeBlock(Block);
  Renumber();
}

void TGroupRowSeqKv::Assign(const std::vector<TGroupDataTreeNodeKv*>& Nodes) {
  Clear();
  for (TGroupDataTreeNodeKv* Node : Nodes) AppendBulk(Node);
  EndBulk();
}

void TGroupRowSeqKv::AppendBulk(TGroupDataTreeNodeKv* Node) {
  // Blocks three quarters full: inserts find room before a block splits.
  constexpr Integer Fill = TGroupRowBlockKv::Max / 4 * 3;
  if (FBlocks.empty() || FBlocks.back()->Count >= Fill) FBlocks.push_back(NewBlock());
  TGroupRowBlockKv* Block = FBlocks.back();
  Place(Block, Block->Count++, Node);
  ++FCount;
}

void TGroupRowSeqKv::Clear() {
  for (TGroupRowBlockKv* Block : FBlocks) {
    for (Integer I = 0; I < Block->Count; ++I)
      if (!IsTag(Block->Items[I])) Block->Items[I]->FRowBlockId = 0;
    delete Block;
  }
  FBlocks.clear();
  FSums.clear();
  FById.clear();
  FFreeIds.clear();
  FCount = 0;
}

// ---- TGridGroupDataTreeKv ---------------------------------------------------------------------------


TGridGroupDataTreeKv::TGridGroupDataTreeKv(TGridDataGroupsKv* AGridDataGroups, TTreeNodeClassKv ItemClass)
    : TTreeListKv(ItemClass), FGridDataGroups(AGridDataGroups) {}

TCustomDBGridKv* TGridGroupDataTreeKv::Grid() const {
  if (!FGridFound) {
    FGrid = GridOf(FGridDataGroups->GetGridComponent());
    FGridFound = true;
  }
  return FGrid;
}

TGridGroupDataTreeKv::~TGridGroupDataTreeKv() {
  // The nodes go after the sequences let go of them, not taking themselves out one by one.
  Clear();
}

void TGridGroupDataTreeKv::Clear() {
  // Out of the sequences no node tells the grid it goes: the grid lets go of its current one here.
  if (TCustomDBGridKv* Grid = GridOf(FGridDataGroups->GetGridComponent()))
    if (TGroupDataTreeNodeKv* Current = Grid->GetCurGroupDataNode()) Current->LeaveGrid();
  DropSequences();
  TTreeListKv::Clear();
}

void TGridGroupDataTreeKv::DropSequences() {
  FRows.Clear();
  FFlat.Clear();
  FFlatStale = true;
  ResetFlatEdits(false);
}

void TGridGroupDataTreeKv::ResetFlatEdits(bool Known) {
  FFlatEdits.clear();
  FFlatTouched.clear();
  FFlatEditsKnown = Known;
}

void TGridGroupDataTreeKv::FlatEdited(Integer Index, Integer Count) {
  if (!FFlatEditsKnown || Count == 0) return;
  // A group going takes its rows one by one, at the same place or just before: one run.
  if (!FFlatEdits.empty() && Count < 0 && FFlatEdits.back().Count < 0) {
    TFlatEditKv& Last = FFlatEdits.back();
    if (Index == Last.Index || Index - Count == Last.Index) {
      Last.Index = std::min(Index, Last.Index);
      Last.Count += Count;
      return;
    }
  }
  // A long run of changes is cheaper taken whole.
  if (FFlatEdits.size() >= 64) {
    ResetFlatEdits(false);
    return;
  }
  FFlatEdits.push_back({Index, Count});
}

void TGridGroupDataTreeKv::FlatTouched(TGroupDataTreeNodeKv* Node) {
  if (!FFlatEditsKnown) return;
  for (TGroupDataTreeNodeKv* G = Node; G && G != GetRoot(); G = G->GetParent())
    if (G->FGroupDataTreeNodeType == dntDataGroupKv && std::find(FFlatTouched.begin(), FFlatTouched.end(), G) == FFlatTouched.end()) {
      if (FFlatTouched.size() >= 64) {
        ResetFlatEdits(false);
        return;
      }
      FFlatTouched.push_back(G);
    }
}

IMemTableKv* TGridGroupDataTreeKv::Table() const { return FGridDataGroups->GetIntMemTable(); }

void TGridGroupDataTreeKv::ExpandedChanged(TBaseTreeNodeKv* Node) {
  TTreeListKv::ExpandedChanged(Node);
  if (FUpdateCount > 0) {
    FFlatStale = true;
    return;
  }
  if (!FFlatStale) FlatExpandedChanged(Typed(Node));
  FlatChanged();
}

void TGridGroupDataTreeKv::FlatChanged() {
  if (FUpdateCount > 0 || FFlatNoticeHeld > 0) return;
  if (FFlatStale) {
    RebuildFlatVisibleList();
    return;
  }
  // The grid moves and measures only the rows that changed when the log tells them.
  if (TCustomDBGridKv* Grid = GridOf(FGridDataGroups->GetGridComponent())) {
    if (FFlatEditsKnown)
      Grid->UpdateGroupedRows();
    else
      Grid->UpdateGroupedRowCount();
  }
}

bool TGridGroupDataTreeKv::IsShownRow(TGroupDataTreeNodeKv* Node) {
  if (!Node->GetVisible()) return false;
  if (Node->FGroupDataTreeNodeType != dntDataGroupFooterKv) return true;
  // Grid-level footers show in the grid's footer area; a level's first footer may show in its
  // group row.
  TGroupDataTreeNodeKv* Parent = Node->GetParent();
  if (!Parent || Parent == GetRoot()) return false;
  if (Parent->GetDataGroupLevel() && Parent->GetDataGroupLevel()->GetFooterInGroupRow() &&
      Parent->GetFooterItemCount() > 0 && Parent->GetFooterItem(0) == Node)
    return false;
  return !Node->GetDataGroupFooter() || Node->GetDataGroupFooter()->GetVisible();
}

bool TGridGroupDataTreeKv::IsPathOpen(TGroupDataTreeNodeKv* Node) {
  if (!Node->GetVisible()) return false;
  for (TGroupDataTreeNodeKv* P = Node->GetParent(); P && P != GetRoot(); P = P->GetParent())
    if (!P->GetVisible() || !P->GetExpanded()) return false;
  return true;
}

void TGridGroupDataTreeKv::CollectShown(TGroupDataTreeNodeKv* Node, bool WithNode,
                                        std::vector<TGroupDataTreeNodeKv*>& Out) {
  if (WithNode) {
    if (!Node->GetVisible()) return;
    if (IsShownRow(Node)) Out.push_back(Node);
    if (!Node->GetExpanded()) return;
  }
  for (Integer I = 0; I < Node->GetFullItemCount(); ++I) {
    auto* Child = Typed(Node->GetItem(I));
    if (!Child->GetVisible()) continue;
    if (IsShownRow(Child)) Out.push_back(Child);
    if (Child->GetExpanded() && Child->GetFullItemCount() > 0) CollectShown(Child, false, Out);
  }
}

TGroupDataTreeNodeKv* TGridGroupDataTreeKv::LastFlatIn(TGroupDataTreeNodeKv* Node) {
  if (!Node->GetVisible()) return nullptr;
  if (Node->GetExpanded())
    for (Integer I = Node->GetFullItemCount() - 1; I >= 0; --I)
      if (TGroupDataTreeNodeKv* Last = LastFlatIn(Typed(Node->GetItem(I)))) return Last;
  return FFlat.Contains(Node) ? Node : nullptr;
}

namespace {

Integer IndexInParent(TBaseTreeNodeKv* Node) {
  TBaseTreeNodeKv* Parent = Node->GetParent();
  Integer I = Node->GetIndex();
  if (I >= 0 && I < Parent->GetCount() && Parent->GetItem(I) == Node) return I;
  for (I = 0; I < Parent->GetCount(); ++I)
    if (Parent->GetItem(I) == Node) return I;
  return -1;
}

}  // namespace

Integer TGridGroupDataTreeKv::FlatPlaceOf(TGroupDataTreeNodeKv* Node) {
  // After the last shown row before it: in the siblings before it, else its parent's row, going up.
  for (TGroupDataTreeNodeKv* N = Node; N && N != GetRoot(); N = N->GetParent()) {
    TGroupDataTreeNodeKv* Parent = N->GetParent();
    for (Integer I = IndexInParent(N) - 1; I >= 0; --I)
      if (TGroupDataTreeNodeKv* Last = LastFlatIn(Typed(Parent->GetItem(I)))) return FFlat.IndexOf(Last) + 1;
    if (FFlat.Contains(Parent)) return FFlat.IndexOf(Parent) + 1;
  }
  return 0;
}

void TGridGroupDataTreeKv::FlatAdded(TGroupDataTreeNodeKv* Node) {
  if (FUpdateCount > 0) FFlatStale = true;
  if (FFlatStale || !IsPathOpen(Node)) return;
  std::vector<TGroupDataTreeNodeKv*> Rows;
  CollectShown(Node, true, Rows);
  if (Rows.empty()) return;
  Integer Place = FlatPlaceOf(Node);
  FFlat.InsertRange(Place, Rows);
  FlatEdited(Place, Integer(Rows.size()));
}

void TGridGroupDataTreeKv::FlatExpandedChanged(TGroupDataTreeNodeKv* Node) {
  // A group not shown shows or hides nothing.
  Integer Index = FFlat.IndexOf(Node);
  if (Index < 0) return;
  if (Node->GetExpanded()) {
    std::vector<TGroupDataTreeNodeKv*> Rows;
    CollectShown(Node, false, Rows);
    FFlat.InsertRange(Index + 1, Rows);
    FlatEdited(Index + 1, Integer(Rows.size()));
    return;
  }
  // Its rows are the run after it up to the first shown row past its subtree.
  Integer End = FFlat.Count();
  for (TGroupDataTreeNodeKv* N = Node; N && N != GetRoot(); N = N->GetParent()) {
    TGroupDataTreeNodeKv* Parent = N->GetParent();
    TGroupDataTreeNodeKv* First = nullptr;
    for (Integer I = IndexInParent(N) + 1; I < Parent->GetFullItemCount() && !First; ++I)
      First = FirstFlatIn(Typed(Parent->GetItem(I)));
    if (First) {
      End = FFlat.IndexOf(First);
      break;
    }
  }
  FFlat.RemoveRange(Index + 1, End - Index - 1);
  FlatEdited(Index + 1, -(End - Index - 1));
}

TGroupDataTreeNodeKv* TGridGroupDataTreeKv::FirstFlatIn(TGroupDataTreeNodeKv* Node) {
  if (!Node->GetVisible()) return nullptr;
  if (FFlat.Contains(Node)) return Node;
  if (Node->GetExpanded())
    for (Integer I = 0; I < Node->GetFullItemCount(); ++I)
      if (TGroupDataTreeNodeKv* First = FirstFlatIn(Typed(Node->GetItem(I)))) return First;
  return nullptr;
}

TGroupDataTreeNodeKv* TGridGroupDataTreeKv::GetNodeToInsertForKey1(TGroupDataTreeNodeKv* ParentNode,
                                                                   const Variant& Key1, TSortOrderKv SortOrder,
                                                                   TNodeAttachModeKv& InsertMode) {
  Integer Count = ParentNode->GetCount();
  if (Count == 0) {
    InsertMode = naAddChildKv;
    return nullptr;
  }
  Integer Direction = SortOrder == soDescKv ? -1 : 1;
  // Positive: the item comes after the key in the sort order.
  auto Order = [&](Integer I) {
    TGroupDataTreeNodeKv* Item = ParentNode->GetDataItem(I);
    // A record's key is its view row, which it does not keep.
    return Direction * (Item->FGroupDataTreeNodeType == dntDataGroupKv ? GroupKeyCompareKv(Item->Key(), Key1)
                                                                         : GroupKeyCompareKv(Item->GetKeyValue(), Key1));
  };
  if (Order(0) > 0) {
    InsertMode = naInsertKv;
    return ParentNode->GetDataItem(0);
  }
  if (Order(Count - 1) < 0) {
    InsertMode = naAddKv;
    return ParentNode->GetDataItem(Count - 1);
  }
  Integer Lo = 0, Hi = Count - 1, Mid = Hi / 2;
  for (;;) {
    Integer R = Order(Mid);
    if (R == 0) {
      InsertMode = naAddChildKv;
      return ParentNode->GetDataItem(Mid);
    }
    if (R > 0)
      Hi = Mid;
    else
      Lo = Mid;
    Integer Next = (Hi + Lo) / 2;
    if (Next == Mid) {
      TGroupDataTreeNodeKv* Result = ParentNode->GetDataItem(Mid + 1);
      InsertMode = Order(Mid + 1) == 0 ? naAddChildKv : naInsertKv;
      return Result;
    }
    Mid = Next;
  }
}

TGroupDataTreeNodeKv* TGridGroupDataTreeKv::AddChildDataNode(const String&, TGroupDataTreeNodeKv* Parent, TObject*) {
  if (!Parent) Parent = GetRoot();
  if (Parent->GetFooterItemCount() == 0) return Typed(AddChild(String(), Parent, nullptr));
  std::unique_ptr<TBaseTreeNodeKv> Node(CreateNodeApart(String(), nullptr));
  AddNode(Node.get(), Parent->GetFooterItem(0), true, naInsertKv);
  return Typed(Node.release());
}

void TGridGroupDataTreeKv::AddDataNode(TGroupDataTreeNodeKv* Node, TGroupDataTreeNodeKv* Destination,
                                       TNodeAttachModeKv Mode, bool ReIndex) {
  if (Mode == naAddChildKv && Destination && Destination->GetFooterItemCount() > 0) {
    AddNode(Node, Destination->GetFooterItem(0), ReIndex, naInsertKv);
    return;
  }
  TGroupDataTreeNodeKv* Parent = Destination ? Destination->GetParent() : nullptr;
  if (Mode == naAddKv && Parent && Parent->GetFooterItemCount() > 0) {
    AddNode(Node, Parent->GetFooterItem(0), ReIndex, naInsertKv);
    return;
  }
  AddNode(Node, Destination, ReIndex, Mode);
}

TGroupDataTreeNodeKv* TGridGroupDataTreeKv::AddRecordNodeForKey(const Variant& AKey, Integer RecViewNo) {
  return AddRecordNodeAt(GroupForKey(AKey), RecViewNo, nullptr);
}

TGroupDataTreeNodeKv* TGridGroupDataTreeKv::GroupForKey(const Variant& AKey) {
  Integer N = FGridDataGroups->GetActiveGroupLevelsCount();
  TGroupDataTreeNodeKv* Parent = GetRoot();
  TGroupDataTreeNodeKv* Node = GetRoot();
  TNodeAttachModeKv Mode = naAddChildKv;
  for (Integer I = 0; I < N; ++I) {
    Variant Key = AKey[I];
    TGridDataGroupLevelKv* Level = FGridDataGroups->GetActiveGroupLevels(I);
    if (Mode == naAddChildKv && Node) Node = GetNodeToInsertForKey1(Parent, Key, Level->GetSortOrder(), Mode);
    TGroupDataTreeNodeKv* Found;
    if (Mode == naAddChildKv && Node) {
      Found = Node;
    } else {
      TGroupDataTreeNodeKv* Group;
      if (Node) {
        std::unique_ptr<TBaseTreeNodeKv> Apart(CreateNodeApart(String(), nullptr));
        AddDataNode(Typed(Apart.get()), Node, Mode, true);
        Group = Typed(Apart.release());
      } else {
        Group = AddChildDataNode(String(), Parent, nullptr);
      }
      InitGroup(Group, Level, Key);
      Found = nullptr;
      Node = Group;
    }
    if (I == N - 1) break;
    Parent = Node;
    Node = Found;
  }
  return N > 0 ? Node : GetRoot();
}

TGroupDataTreeNodeKv* TGridGroupDataTreeKv::AddRecordNodeAt(TGroupDataTreeNodeKv* Group, Integer Row,
                                                            TGroupDataTreeNodeKv* Kept) {
  // Before the first record of the group whose row is Row or later (that row moves on by one).
  Integer Lo = 0, Hi = Group->GetCount();
  while (Lo < Hi) {
    Integer Mid = Lo + (Hi - Lo) / 2;
    if (Group->GetDataItem(Mid)->GetDataSetRecordViewNo() < Row)
      Lo = Mid + 1;
    else
      Hi = Mid;
  }
  TGroupDataTreeNodeKv* Node;
  if (Kept) {
    // Already in the sequence of rows, at its row.
    AddDataNode(Kept, Lo == Group->GetCount() ? Group : Group->GetDataItem(Lo),
                Lo == Group->GetCount() ? naAddChildKv : naInsertKv, true);
    return Kept;
  }
  if (Lo == Group->GetCount()) {
    Node = AddChildDataNode(String(), Group, nullptr);
  } else {
    std::unique_ptr<TBaseTreeNodeKv> Apart(CreateNodeApart(String(), nullptr));
    AddDataNode(Typed(Apart.get()), Group->GetDataItem(Lo), naInsertKv, true);
    Node = Typed(Apart.release());
  }
  Row = std::clamp(Row, Integer(0), FRows.Count());
  FRows.Insert(Row, Node);
  return Node;
}

void TGridGroupDataTreeKv::FillRecordNode(TGroupDataTreeNodeKv* Node) {
  Node->FPart.reset();
  Node->FGroupDataTreeNodeType = dntDataSetRecordKv;
  Node->RowDataChanged();
}

void TGridGroupDataTreeKv::RowLoop(IMemTableKv* AIntMemTable, std::vector<TGroupDataTreeNodeKv*>& Spare,
                                   const TRowLoopHooks* Hooks, bool Lazy) {
  // Spare nodes no row took go at the end, whatever happens.
  TGridFinallyKv FreeSpare([&Spare] {
    for (TGroupDataTreeNodeKv* Node : Spare) delete Node;
    Spare.clear();
  });
  if (!AIntMemTable) return;
  Integer N = FGridDataGroups->GetActiveGroupLevelsCount();
  // The groups of each parent by key: a record finds its group without a search of the child list
  // and a new group goes last, so that a parent of many groups is not moved about for each; every
  // parent that got a new group is sorted once at the end. The rows come in order, so each record
  // goes last in its group. The tree is the one placing the records one by one would make.
  struct TKeyLess {
    bool operator()(const Variant& A, const Variant& B) const { return GroupKeyCompareKv(A, B) < 0; }
  };
  struct TRun {
    Integer Base = 0;  // the group's data items before the run
    Integer Count = 0;  // records made
    Integer Unmade = 0;  // records left as tags of the group
    Integer Hooked = 0;  // what the hooks answered for the group
    std::vector<TGroupDataTreeNodeKv*> Footers;
  };
  struct TChildren;
  // A group as a key finds it, with what the loop keeps of it once met: the next record with the
  // key goes from the lookup straight to the group's subgroups, or to its run.
  struct TEntry {
    TGroupDataTreeNodeKv* Group = nullptr;
    TChildren* Children = nullptr;
    TRun* Run = nullptr;
  };
  struct TChildren {
    TGroupDataTreeNodeKv* Parent = nullptr;
    std::map<Variant, TGroupDataTreeNodeKv*, TKeyLess> ByKey;
    bool Ordered = false;  // ByKey made
    std::unordered_map<TExactKey, TEntry, TExactKeyHash> Exact;
    bool Grown = false;
  };
  std::unordered_map<TGroupDataTreeNodeKv*, TChildren> Index;
  // The groups a parent has already are found by their exact keys (each key seen in its node);
  // the ordered map is made only when a key is not found so (a new group, or a key alike only in
  // the key order), so that a rebuild over the same groups orders nothing.
  auto ChildrenOf = [&Index](TEntry* Entry) -> TChildren& {
    if (!Entry->Children) {
      TGroupDataTreeNodeKv* Parent = Entry->Group;
      auto [It, Made] = Index.try_emplace(Parent);
      TChildren& C = It->second;
      if (Made) {
        C.Parent = Parent;
        for (Integer I = 0; I < Parent->GetCount(); ++I) {
          TGroupDataTreeNodeKv* Child = Parent->GetDataItem(I);
          TExactKey Exact;
          if (Child->FGroupDataTreeNodeType == dntDataGroupKv && ExactKeyOf(Child->Key(), Exact))
            C.Exact.emplace(Exact, TEntry{Child});
        }
      }
      Entry->Children = &C;
    }
    return *Entry->Children;
  };
  auto Ordered = [](TChildren& Children) -> std::map<Variant, TGroupDataTreeNodeKv*, TKeyLess>& {
    if (!Children.Ordered) {
      TGroupDataTreeNodeKv* Parent = Children.Parent;
      for (Integer I = 0; I < Parent->GetCount(); ++I)
        if (TGroupDataTreeNodeKv* Child = Parent->GetDataItem(I); Child->FGroupDataTreeNodeType == dntDataGroupKv)
          Children.ByKey.emplace(Child->Key(), Child);
      Children.Ordered = true;
    }
    return Children.ByKey;
  };
  // A level whose key is a text field's value alone reads the text into scratch storage: a group
  // met before is found by it, and the key's variant is made only for a new one.
  struct TLevelKey {
    TGridDataGroupLevelKv* Level;
    TField* Field;       // the key field when nothing else takes part, else nil
    TWideStringField* Text;  // the same, when its text can be read as it is
    String Scratch;
    bool HasText = false;  // Scratch holds the key (else Null), not Key
    Variant Key;
  };
  std::vector<TLevelKey> Keys;
  for (Integer I = 0; I < N; ++I) {
    TGridDataGroupLevelKv* Level = FGridDataGroups->GetActiveGroupLevels(I);
    TField* Field = Level->KeyField();
    TWideStringField* Text =
        Field && typeid(*Field) == typeid(TWideStringField) ? static_cast<TWideStringField*>(Field) : nullptr;
    Keys.push_back({Level, Field, Text, String(), false, Variant()});
  }
  Integer Count = AIntMemTable->InstantReadRowCount();
  // Records are given to their groups at the end, in row order, each group's list made to measure
  // first; until then the sequence of rows holds them for this loop. Each record node is made
  // whole (its group, level, place and row) while the loop has it at hand, and no list of every
  // node is kept beside the sequence.
  std::unordered_map<TGroupDataTreeNodeKv*, TRun> Runs;
  bool Given = false;
  TGridFinallyKv FreeUngiven([&] {
    if (Given) return;
    std::vector<TGroupDataTreeNodeKv*> Placed;
    FRows.ForEach([&Placed](TGroupDataTreeNodeKv* Node, Integer) {
      if (!TGroupRowSeqKv::IsTag(Node)) Placed.push_back(Node);
    });
    FRows.Clear();
    for (TGroupDataTreeNodeKv* Node : Placed) delete Node;
  });
  TEntry RootEntry{GetRoot()};
  // A group no exact key finds is met through an entry of this record alone.
  TEntry Apart;
  FRows.Clear();
  for (Integer R = 0; R < Count; ++R) {
    TInstantRead Read(AIntMemTable, R);
    // The levels' keys, read as GetKeyValueForViewRecNo reads them, into kept storage: the record
    // keeps none of them.
    for (TLevelKey& K : Keys) {
      if (K.Text) {
        K.HasText = K.Text->GetValue(K.Scratch);
        continue;
      }
      K.Key = K.Field ? K.Field->GetValue() : K.Level->GetKeyValue();
    }
    TEntry* Entry = &RootEntry;
    for (Integer I = 0; I < N; ++I) {
      TChildren& Children = ChildrenOf(Entry);
      TLevelKey& K = Keys[size_t(I)];
      TExactKey Exact;
      bool HasExact;
      if (K.Text) {
        Exact.Type = K.HasText ? TVarType(varUString) : TVarType(varNull);
        if (K.HasText) Exact.Text = K.Scratch;
        HasExact = true;
      } else {
        HasExact = ExactKeyOf(K.Key, Exact);
      }
      TEntry* Found = nullptr;
      if (HasExact)
        if (auto E = Children.Exact.find(Exact); E != Children.Exact.end()) Found = &E->second;
      if (!Found) {
        // As the field reads it: the text, or Null.
        if (K.Text) K.Key = K.HasText ? Variant(K.Scratch) : Variant(Null);
        const Variant& LevelKey = K.Key;
        HasExact = ExactKeyOf(LevelKey, Exact);
        std::map<Variant, TGroupDataTreeNodeKv*, TKeyLess>& ByKey = Ordered(Children);
        TGroupDataTreeNodeKv* Group;
        if (auto It = ByKey.find(LevelKey); It != ByKey.end()) {
          Group = It->second;
        } else {
          Group = AddChildDataNode(String(), Children.Parent, nullptr);
          InitGroup(Group, K.Level, LevelKey);
          if (Hooks) Hooks->GroupMade(Group);
          ByKey.emplace(LevelKey, Group);
          Children.Grown = ByKey.size() > 1;
        }
        // Keyed as this record's key, seen in the variant the map keeps (it lives as long as
        // the loop): the next record with it finds the group at once.
        if (HasExact) {
          ExactKeyOf(ByKey.find(LevelKey)->first, Exact);
          Found = &Children.Exact.emplace(Exact, TEntry{Group}).first->second;
        } else {
          Apart = TEntry{Group};
          Found = &Apart;
        }
      }
      Entry = Found;
    }
    TGroupDataTreeNodeKv* Parent = Entry->Group;
    if (!Entry->Run) {
      // Runs holds one per group, whatever the keys that found it.
      auto [It, Made] = Runs.try_emplace(Parent);
      if (Made) {
        It->second.Base = Parent->GetCount();
        if (Hooks) It->second.Hooked = Hooks->LeafMet(Parent);
      }
      Entry->Run = &It->second;
    }
    TRun& Run = *Entry->Run;
    // A closed group of the last level makes its first record alone: the others wait as tags
    // until someone reads its list.
    if (Lazy && N > 0 && !Parent->FExpanded && Run.Base == 0 && Run.Count > 0) {
      FRows.AppendBulk(TGroupRowSeqKv::TagOf(Parent));
      ++Run.Unmade;
      if (Hooks) Hooks->RecordPlaced(Run.Hooked, nullptr);
      continue;
    }
    // A node of the records before, in their row order (the nodes lie in memory as the rows
    // come), else a new one.
    TGroupDataTreeNodeKv* Node =
        size_t(R) < Spare.size() ? std::exchange(Spare[size_t(R)], nullptr) : Typed(CreateNodeApart(String(), nullptr));
    FRows.AppendBulk(Node);
    Node->ResetAsRecord();
    Node->FParent = Parent;
    Node->FLevel = Parent->FLevel + 1;
    Node->FIndex = Run.Base + Run.Count++;
    if (Hooks) Hooks->RecordPlaced(Run.Hooked, Node);
  }
  FRows.EndBulk();
  for (auto& [Group, Run] : Runs) Group->OpenForRecords(Run.Count, Run.Footers);
  FRows.ForEach([](TGroupDataTreeNodeKv* Node, Integer) {
    if (!TGroupRowSeqKv::IsTag(Node)) Node->GetParent()->Items().Add(Node);
  });
  Given = true;
  for (auto& [Group, Run] : Runs) {
    Group->CloseForRecords(Run.Footers);
    if (Run.Unmade > 0) {
      Group->Part().UnmadeRecords = Run.Unmade;
      Group->FMore->Unmade = true;
      Group->VisibleItemsBecomeObsolete();
    }
  }
  // The map holds a parent's groups in key order already.
  for (auto& [Parent, Children] : Index) {
    if (!Children.Grown) continue;
    std::vector<TGroupDataTreeNodeKv*> Order;
    Order.reserve(Children.ByKey.size());
    for (auto& [K, Group] : Children.ByKey) Order.push_back(Group);
    if (FGridDataGroups->GetActiveGroupLevels(Parent->GetLevel())->GetSortOrder() == soDescKv)
      std::reverse(Order.begin(), Order.end());
    Parent->SetDataItemOrder(Order);
  }
}

void TGridGroupDataTreeKv::InitGroup(TGroupDataTreeNodeKv* Group, TGridDataGroupLevelKv* Level, const Variant& Key) {
  TGroupNodePartKv& Part = Group->Part();
  Part.DataGroupLevel = Level;
  Group->FGroupDataTreeNodeType = dntDataGroupKv;
  Part.Key = Key;
  String Text = Level->GetKeyValueAsText(Group);
  Part.DisplayValue = std::move(Text);
  // A new group starts in the default state; nothing shows it yet, so no flat list is rebuilt.
  Group->FExpanded = FGridDataGroups->GetDefaultStateExpanded();
  Group->RowDataChanged();
  Group->ResetFooters();
}

void TGridGroupDataTreeKv::RebuildDataTree(IMemTableKv* AIntMemTable) {
  Clear();
  // The root keeps its grid-level footer nodes, as it always does.
  if (GetRoot()->FPart) GetRoot()->FPart->FooterItemCount = 0;
  GetRoot()->ResetFooters();
  BeginUpdate();
  {
    TGridFinallyKv Close([this] { EndUpdate(); });
    std::vector<TGroupDataTreeNodeKv*> None;
    RowLoop(AIntMemTable, None);
  }
  RebuildFlatVisibleList();
  UpdateAllDataRowHeights();
}

bool TGridGroupDataTreeKv::ExpandPath(TGroupDataTreeNodeKv* Node) {
  bool Changed = false;
  for (TGroupDataTreeNodeKv* P = Node ? Node->GetParent() : nullptr; P && P != GetRoot(); P = P->GetParent())
    if (!P->GetExpanded()) {
      P->SetExpanded(true);
      Changed = Changed || P->GetExpanded();
    }
  return Changed;
}

void TGridGroupDataTreeKv::ExpandNodePathToView(TGroupDataTreeNodeKv* Node) {
  // Each group opened shows its rows; the grid hears of them once.
  bool Changed;
  ++FFlatNoticeHeld;
  {
    TGridFinallyKv Release([this] { --FFlatNoticeHeld; });
    Changed = ExpandPath(Node);
  }
  if (Changed) FlatChanged();
}

namespace {

// The lowest group that holds both A and B.
TGroupDataTreeNodeKv* CommonGroup(TGroupDataTreeNodeKv* A, TGroupDataTreeNodeKv* B) {
  std::vector<TGroupDataTreeNodeKv*> Above;
  for (TGroupDataTreeNodeKv* N = A; N; N = N->GetParent()) Above.push_back(N);
  for (TGroupDataTreeNodeKv* N = B; N; N = N->GetParent())
    if (std::find(Above.begin(), Above.end(), N) != Above.end()) return N;
  return nullptr;
}

void RepaintGrid(TGridDataGroupsKv* Groups) {
  if (auto* Grid = dynamic_cast<TControl*>(Groups->GetGridComponent())) Grid->Invalidate();
}

// The highest of the groups above Node that hold nothing but the path to it (new groups), or Node.
TGroupDataTreeNodeKv* TopOfNewPath(TGroupDataTreeNodeKv* Node, TGroupDataTreeNodeKv* Root) {
  while (Node->GetParent() && Node->GetParent() != Root && Node->GetParent()->GetCount() == 1) Node = Node->GetParent();
  return Node;
}

}  // namespace

void TGridGroupDataTreeKv::RecordInserted(Integer RecNum) {
  IMemTableKv* AIntMemTable = Table();
  if (!AIntMemTable) return;
  TCustomDBGridKv* Grid = GridOf(FGridDataGroups->GetGridComponent());
  // 1: the rows after it move on by themselves (a record's row is its place among the records).
  TGroupDataTreeNodeKv* Node;
  bool NewRecord;
  TRecordValues Values;
  {
    // 2
    TInstantRead Read(AIntMemTable, RecNum);
    Variant Key = FGridDataGroups->CurrentRecordKey(RecNum);
    // 3
    TDataSet* DataSet = Grid && Grid->GetDataLink()->GetActive() ? Grid->GetDataLink()->GetDataSet() : nullptr;
    NewRecord = DataSet && DataSet->GetState() == dsInsert && AIntMemTable->GetInstantReadCurRow() == RecNum;
    if (NewRecord) {
      SetDataSetkeyValue();
      if (!VarIsEmpty(FGridDataGroups->GetInsertingKeyValue())) Key = FGridDataGroups->GetInsertingKeyValue();
      FGridDataGroups->ClearInsertingKeyValue();
    }
    // 4
    Node = AddRecordNodeForKey(Key, RecNum);
    FillRecordNode(Node);
    Values = ReadFooterFields();
  }
  // The new rows (the record, and the groups made for it) take their places in the flat list.
  FlatAdded(TopOfNewPath(Node, GetRoot()));
  // 5
  if (NewRecord) {
    ++FFlatNoticeHeld;
    TGridFinallyKv Release([this] { --FFlatNoticeHeld; });
    ExpandPath(Node);
  }
  // 6: the grid hears of its rows; the footers of the groups above the record take it.
  FlatTouched(Node->GetParent());
  ShiftFooters(Node->GetParent(), nullptr, nullptr, &Values);
  FKnownRecord = Node;
  FKnownValues = std::move(Values);
  RepaintGrid(FGridDataGroups);
  FlatChanged();
}

void TGridGroupDataTreeKv::DeleteRecordNode(TGroupDataTreeNodeKv* RecNode) {
  if (!RecNode || RecNode == GetRoot()) return;
  // The node leaves the rows and the flat list as it goes (so do the groups it leaves empty, and
  // their footers); a group's row is its first record's, so none names the row that went.
  TGroupDataTreeNodeKv* Parent = RecNode->GetParent();
  DeleteNode(RecNode, true);
  DeleteEmptiedGroups(Parent);
}

void TGridGroupDataTreeKv::DeleteEmptiedGroups(TGroupDataTreeNodeKv* Parent) {
  Integer N = FGridDataGroups->GetActiveGroupLevelsCount();
  for (Integer I = 0; I < N && Parent && Parent != GetRoot() && Parent->GetCount() == 0; ++I) {
    TGroupDataTreeNodeKv* Up = Parent->GetParent();
    DeleteNode(Parent, true);
    Parent = Up;
  }
}

void TGridGroupDataTreeKv::RecordDeleted(Integer RecNum) {
  // 1 (2: the rows after it move back by themselves)
  TGroupDataTreeNodeKv* Record = GetNodeByRecordViewNo(RecNum);
  TGroupDataTreeNodeKv* Left = Record ? PathLeftAfterRemoving(Record) : nullptr;
  const bool Known = Record && FKnownRecord == Record;
  TRecordValues Old = Known ? std::move(FKnownValues) : TRecordValues();
  DeleteRecordNode(Record);
  FlatTouched(Left);
  // 3: the footers of the groups the record left.
  if (Left && Known) {
    ShiftFooters(Left, nullptr, &Old, nullptr);
    RepaintGrid(FGridDataGroups);
  } else if (Left) {
    RecalculateFootersOfPath(Left);
  } else {
    RecalculateFootersValues();
  }
  FlatChanged();
}

void TGridGroupDataTreeKv::RecordMoved(Integer RecNum, Integer OldRecNum) {
  if (RecNum == OldRecNum || RecNum < 0 || OldRecNum < 0 || RecNum >= FRows.Count() || !Table()) return;
  // The node goes with its row, under the groups it had, so that the rows of the sequence are the
  // table's again (a footer added up now reads the records it holds): the change told after the
  // move finds it at its new row and takes it to other groups if its keys changed, the footers
  // following by difference. Its groups' totals do not change by a move.
  TGroupDataTreeNodeKv* Node = GetNodeByRecordViewNo(OldRecNum);
  if (!Node || Node->FGroupDataTreeNodeType != dntDataSetRecordKv) return;
  if (Node->FFlatLink) {
    Integer Index = FFlat.IndexOf(Node);
    FFlat.Remove(Node);
    FlatEdited(Index, -1);
  }
  TGroupDataTreeNodeKv* Parent = Node->GetParent();
  const Integer At = IndexInParent(Node);
  ExtractNode(Node, false);
  ReIndexChildren(Parent, false, -1, std::min(At, Parent->GetFullItemCount()));
  FRows.Remove(Node);
  FRows.Insert(RecNum, Node);
  AddRecordNodeAt(Parent, RecNum, Node);
  FlatAdded(Node);
  FlatTouched(Parent);
  FlatChanged();
}

void TGridGroupDataTreeKv::RecordChanged(Integer RecordViewNo) {
  TGroupDataTreeNodeKv* Node = GetNodeByRecordViewNo(RecordViewNo);
  // The grid forwards rows of the table's view only; a row without a node changes nothing.
  if (!Node) return;
  Variant Key = FGridDataGroups->GetKeyValueForViewRecNo(RecordViewNo);
  // With the values the footers hold of the record kept, they move by the difference alone.
  const bool Known = FKnownRecord == Node;
  TRecordValues Old = Known ? std::move(FKnownValues) : TRecordValues();
  ForgetRecordValues();
  TRecordValues New;
  if (IMemTableKv* AIntMemTable = Table()) {
    TInstantRead Read(AIntMemTable, RecordViewNo);
    New = ReadFooterFields();
  }
  Node->RowDataChanged();
  if (GroupKeyCompareKv(Key, Node->GetFullKey()) != 0) {
    // The record moves to another group: the footers of the groups it left and of those it joins.
    TGroupDataTreeNodeKv* Left = PathLeftAfterRemoving(Node);
    PlaceRecordNode(Node, Key);
    FlatTouched(Left);
    TGroupDataTreeNodeKv* Moved = GetNodeByRecordViewNo(RecordViewNo);
    if (Moved) FlatTouched(Moved->GetParent());
    if (TGroupDataTreeNodeKv* Common = Known && Moved && Left ? CommonGroup(Left, Moved->GetParent()) : nullptr) {
      ShiftFooters(Left, Common, &Old, nullptr);
      ShiftFooters(Moved->GetParent(), Common, nullptr, &New);
      ShiftFooters(Common, nullptr, &Old, &New);
      RepaintGrid(FGridDataGroups);
    } else {
      RecalculateFootersOfPath(Left);
      if (Moved) RecalculateFootersOfPath(Moved->GetParent());
    }
    if (Moved) {
      FKnownRecord = Moved;
      FKnownValues = std::move(New);
    }
    FlatChanged();
    return;
  }
  if (Integer I = IndexOfVisibleNode(Node); I >= 0)
    if (TCustomDBGridKv* Grid = GridOf(FGridDataGroups->GetGridComponent())) Grid->UpdateDataRowHeight(I);
  if (Known) {
    ShiftFooters(Node->GetParent(), nullptr, &Old, &New);
    RepaintGrid(FGridDataGroups);
  } else {
    RecalculateFootersOfPath(Node->GetParent());
  }
  FKnownRecord = Node;
  FKnownValues = std::move(New);
}

void TGridGroupDataTreeKv::UpdateRecordNodePosInTree(TGroupDataTreeNodeKv* RecNode) {
  Integer Row = RecNode ? RecNode->GetDataSetRecordViewNo() : -1;
  if (!Table() || Row < 0) return;
  PlaceRecordNode(RecNode, FGridDataGroups->GetKeyValueForViewRecNo(Row));
}

void TGridGroupDataTreeKv::PlaceRecordNode(TGroupDataTreeNodeKv* RecNode, const Variant& Key) {
  Integer Row = RecNode->GetDataSetRecordViewNo();
  IMemTableKv* AIntMemTable = Table();
  if (!AIntMemTable || Row < 0) return;
  // The node itself moves, keeping its place in the sequence of rows (its row is the same): no
  // node is freed and made again, and no row of the sequence shifts. Everything else goes as
  // for a node deleted and made anew: the grid and the kept values let go of it.
  if (RecNode->FFlatLink) {
    Integer Index = FFlat.IndexOf(RecNode);
    FFlat.Remove(RecNode);
    FlatEdited(Index, -1);
  }
  RecNode->LeaveGrid();
  if (FKnownRecord == RecNode) ForgetRecordValues();
  TGroupDataTreeNodeKv* Parent = RecNode->GetParent();
  const Integer At = IndexInParent(RecNode);
  // Only the children after it take new indexes.
  ExtractNode(RecNode, false);
  ReIndexChildren(Parent, false, -1, std::min(At, Parent->GetFullItemCount()));
  DeleteEmptiedGroups(Parent);
  {
    TInstantRead Read(AIntMemTable, Row);
    AddRecordNodeAt(GroupForKey(Key), Row, RecNode);
    FillRecordNode(RecNode);
  }
  FlatAdded(TopOfNewPath(RecNode, GetRoot()));
}

void TGridGroupDataTreeKv::SetDataSetkeyValue() {
  const Variant& Key = FGridDataGroups->GetInsertingKeyValue();
  if (VarIsEmpty(Key) || !VarIsArray(Key)) return;
  Integer High = VarArrayHighBound(Key, 1);
  for (Integer I = 0; I < FGridDataGroups->GetActiveGroupLevelsCount() && I <= High; ++I)
    if (TField* Field = ColumnField(FGridDataGroups->GetActiveGroupLevels(I)->GetColumn())) Field->SetValue(Key[I]);
}

void TGridGroupDataTreeKv::DeleteRecordNodes() {
  for (TGroupDataTreeNodeKv* Node : DetachRecordNodes()) delete Node;
}

std::vector<TGroupDataTreeNodeKv*> TGridGroupDataTreeKv::DetachRecordNodes() {
  // Every record node leaves the tree, each parent's list compacted once; the flat list is made
  // again after. Nothing may hold one of them as before: the grid, the kept values.
  std::vector<TGroupDataTreeNodeKv*> Records;
  Records.reserve(size_t(FRows.Count()));
  auto Collect = [this, &Records] {
    Records.clear();
    FRows.ForEach([&Records](TGroupDataTreeNodeKv* Node, Integer) {
      if (!TGroupRowSeqKv::IsTag(Node)) Records.push_back(Node);
    });
  };
  Collect();
  if (TCustomDBGridKv* Grid = GridOf(FGridDataGroups->GetGridComponent()))
    if (TGroupDataTreeNodeKv* Current = Grid->GetCurGroupDataNode();
        Current && Current->FGroupDataTreeNodeType == dntDataSetRecordKv)
      Current->LeaveGrid();
  ForgetRecordValues();
  // A group holds groups or records: when the groups of records hold as many as the sequence of
  // rows, they hold those, and their lists are cut without a visit to each record (whose links
  // the rows placed next set again). Otherwise records not in the sequence of rows (none, unless
  // one was let go of) are found by the walk.
  std::vector<TGroupDataTreeNodeKv*> OfRecords;
  Integer Held = 0;
  auto Note = [&](TGroupDataTreeNodeKv* Node) {
    if (Node->FirstDataItem() && Node->FirstDataItem()->FGroupDataTreeNodeType == dntDataSetRecordKv) {
      OfRecords.push_back(Node);
      Held += Node->GetCount();
    }
  };
  Note(GetRoot());
  ForEachGroupBelow(GetRoot(), Note);
  if (Held == FRows.Count()) {
    for (TGroupDataTreeNodeKv* Node : OfRecords) Node->CutDataItems();
  } else {
    // The walk reads every list: the records not made are made first, with their nodes taken.
    MakeRecords(nullptr);
    Collect();
    std::function<void(TGroupDataTreeNodeKv*)> DropRecords = [&](TGroupDataTreeNodeKv* Node) {
      Node->DropChildren([](TGroupDataTreeNodeKv* C) { return C->FGroupDataTreeNodeType == dntDataSetRecordKv; },
                         &Records);
      for (Integer I = 0; I < Node->GetCount(); ++I) DropRecords(Node->GetDataItem(I));
    };
    DropRecords(GetRoot());
  }
  DropSequences();
  // Empty groups of a level that is no longer the one their depth calls for.
  Integer N = FGridDataGroups->GetActiveGroupLevelsCount();
  std::function<void(TGroupDataTreeNodeKv*)> DropStale = [&](TGroupDataTreeNodeKv* Node) {
    for (Integer I = 0; I < Node->GetCount(); ++I) DropStale(Node->GetDataItem(I));
    Node->DropChildren([N, this](TGroupDataTreeNodeKv* C) {
      if (C->FGroupDataTreeNodeType != dntDataGroupKv || C->GetCount() > 0) return false;
      Integer Level = C->GetLevel();
      return Level > N || C->GetDataGroupLevel() != FGridDataGroups->GetActiveGroupLevels(Level - 1);
    });
  };
  DropStale(GetRoot());
  return Records;
}

void TGridGroupDataTreeKv::DeleteEmptyNodes() {
  // Children first, so that a parent their going leaves empty goes too.
  std::function<void(TGroupDataTreeNodeKv*)> Drop = [&](TGroupDataTreeNodeKv* Node) {
    // Records have no children: a child list of records is left as it is.
    if (!Node->FirstDataItem() || Node->FirstDataItem()->FGroupDataTreeNodeType != dntDataGroupKv) return;
    for (Integer I = 0; I < Node->GetCount(); ++I) Drop(Node->GetDataItem(I));
    Node->DropChildren([](TGroupDataTreeNodeKv* C) {
      return C->FGroupDataTreeNodeType == dntDataGroupKv && C->GetCount() == 0;
    });
  };
  Drop(GetRoot());
}

void TGridGroupDataTreeKv::DeleteRecordNodesUpToLevel(Integer Level) {
  if (Level < 1) return;
  // The flat list is made again after. When the records lie below the groups that go, they all
  // go: the sequence of rows lets go of them at once rather than one by one.
  FFlat.Clear();
  FFlatStale = true;
  ResetFlatEdits(false);
  if (TGroupDataTreeNodeKv* First = FRows.At(0)) {
    Integer RecordLevel = TGroupRowSeqKv::IsTag(First) ? TGroupRowSeqKv::LeafOfTag(First)->GetLevel() + 1 : First->GetLevel();
    if (RecordLevel > Level) FRows.Clear();
  }
  std::function<void(TGroupDataTreeNodeKv*)> Drop = [&](TGroupDataTreeNodeKv* Node) {
    // A group of records holds no group to drop.
    if (!Node->FirstDataItem() || Node->FirstDataItem()->FGroupDataTreeNodeType != dntDataGroupKv) return;
    if (Node->GetLevel() == Level - 1) {
      Node->DropChildren([](TGroupDataTreeNodeKv* C) { return C->FGroupDataTreeNodeType == dntDataGroupKv; });
      return;
    }
    for (Integer I = 0; I < Node->GetCount(); ++I)
      if (Node->GetDataItem(I)->FGroupDataTreeNodeType == dntDataGroupKv) Drop(Node->GetDataItem(I));
  };
  Drop(GetRoot());
}

void TGridGroupDataTreeKv::RebuildFlatVisibleList() {
  std::vector<TGroupDataTreeNodeKv*> Rows;
  CollectShown(GetRoot(), false, Rows);
  FFlat.Assign(Rows);
  FFlatStale = false;
  ResetFlatEdits(false);
  if (TCustomDBGridKv* Grid = GridOf(FGridDataGroups->GetGridComponent())) Grid->UpdateGroupedRowCount();
}

void TGridGroupDataTreeKv::RebuildFooters() {
  // Footer nodes come and go in bulk: the flat list is made again after. The fields they read may
  // be others now.
  ForgetRecordValues();
  FFlatStale = true;
  ForEachGroupBelow(GetRoot(), [](TGroupDataTreeNodeKv* Group) { Group->ResetFooters(); });
  GetRoot()->ResetFooters();
  if (!FGridDataGroups->GetActive()) return;
  RecalculateFootersValues();
  UpdateAllDataRowHeights();
  RebuildFlatVisibleList();
}

namespace {

bool IsSumType(TGroupFooterValueTypeKv Type) { return Type == gfvSumKv || Type == gfvAvgKv; }

// D in units of 2^-64, taken from its bits (a float conversion of that width is a library call);
// false unless |D| < 2^62 and D is a whole number of units.
bool ExactUnits(double D, __int128& Units) {
  UInt64 Bits;
  std::memcpy(&Bits, &D, sizeof D);
  const int Exp = int(Bits >> 52) & 0x7FF;
  UInt64 Mant = Bits & ((UInt64(1) << 52) - 1);
  if (Exp == 0) {  // zero; any other subnormal is a fraction of a unit
    Units = 0;
    return Mant == 0;
  }
  if (Exp >= 1023 + 62) return false;  // 2^62 and up, infinities, NaN
  Mant |= UInt64(1) << 52;
  const int Shift = Exp - 1075 + 64;  // D * 2^64 = Mant * 2^Shift
  if (Shift >= 0) {
    Units = __int128(Mant) << Shift;
  } else {
    if (Shift <= -53 || (Mant & ((UInt64(1) << -Shift) - 1)) != 0) return false;
    Units = __int128(Mant >> -Shift);
  }
  if (Bits >> 63) Units = -Units;
  return true;
}

// Adds a 192-bit number (High * 2^128 + Low, two's complement) to an exact sum. The sum of every
// value a sum can hold stays below 2^158 in size, so it never wraps.
void AddWide(TFooterExactSumKv& E, unsigned __int128 Low, std::int64_t High) {
  const unsigned __int128 Sum = E.Low + Low;
  E.High = std::int64_t(UInt64(E.High) + UInt64(High) + (Sum < E.Low ? 1 : 0));
  E.Low = Sum;
}

// V (Null: nothing) added to an exact sum (Sign 1) or taken out of it (Sign -1). Floats held to
// 2^-64 within +-2^62 fit; anything else leaves the sum no longer valid.
void ExactAdd(TFooterExactSumKv& E, const Variant& V, int Sign) {
  if (V.IsNull() || V.IsEmpty()) return;
  E.Count += Sign;
  if (!E.Valid) return;
  __int128 Units;
  if (V.Type() != varDouble || !ExactUnits(V.AsDouble(), Units)) {
    E.Valid = false;
    return;
  }
  if (Sign < 0) Units = -Units;  // |Units| < 2^126: no overflow
  AddWide(E, (unsigned __int128)Units, Units < 0 ? -1 : 0);
}

void MergeExact(TFooterExactSumKv& Whole, const TFooterExactSumKv& Part) {
  Whole.Count += Part.Count;
  Whole.Counted = Whole.Counted && Part.Counted;
  if (!Whole.Valid || !Part.Valid) {
    Whole.Valid = false;
    return;
  }
  AddWide(Whole, Part.Low, Part.High);
}

// The sum an exact sum stands for, rounded once.
Variant ExactValue(const TFooterExactSumKv& E) {
  const bool Negative = E.High < 0;
  unsigned __int128 Low = E.Low;
  UInt64 High = UInt64(E.High);
  if (Negative) {
    Low = ~Low + 1;
    High = ~High + (Low == 0 ? 1 : 0);
  }
  double Magnitude;
  if (High == 0) {
    Magnitude = double(Low);  // rounded to nearest, even on a tie
  } else {
    // Down to 128 bits, the bits shifted out kept as one sticky bit below the rounding point, so
    // that the one rounding to 53 bits still sees them.
    const int Shift = 64 - __builtin_clzll(High);
    unsigned __int128 Top = (Low >> Shift) | ((unsigned __int128)High << (128 - Shift));
    if ((Low & (((unsigned __int128)1 << Shift) - 1)) != 0) Top |= 1;
    Magnitude = std::ldexp(double(Top), Shift);
  }
  return Variant((Negative ? -Magnitude : Magnitude) * 0x1p-64);
}

// A float sum (a sum's value, an average's first half) is the rounding of its exact sum when that
// holds every value: the same however the records came.
void UseExactSum(TGroupFooterValueTypeKv Type, Variant& Accum, const TFooterExactSumKv& E) {
  if (!IsSumType(Type) || !E.Valid || E.Count <= 0) return;
  if (Type == gfvSumKv) {
    if (VarType(Accum) == varDouble) Accum = ExactValue(E);
  } else if (VarIsArray(Accum)) {
    const Variant& Pair = Accum;
    if (VarType(Pair[0]) == varDouble) Accum[0] = ExactValue(E);
  }
}

// Adds a part's accumulated value (a subgroup's) to a whole's, as AggregateValue adds a record's.
void MergeAccum(TGroupFooterValueTypeKv Type, Variant& Whole, const Variant& Part) {
  if (VarIsEmpty(Part)) return;
  if (VarIsEmpty(Whole)) {
    Whole = Part;
    return;
  }
  switch (Type) {
    case gfvNonKv:  // more than one record
      if (VarIsNull(Whole)) Whole = Variant(String());
      break;
    case gfvSumKv:
      if (!VarIsNull(Part)) Whole = VarIsNull(Whole) ? Part : Whole + Part;
      break;
    case gfvAvgKv: {
      const Variant& W = Whole;
      Variant Sum = W[0], Count = W[1], PartSum = Part[0], PartCount = Part[1];
      Whole[0] = VarIsNull(PartSum) ? Sum : VarIsNull(Sum) ? PartSum : Sum + PartSum;
      Whole[1] = Count + PartCount;
      break;
    }
    case gfvCountKv: Whole = Whole + Part; break;
    case gfvMaxKv:
      if (!VarIsNull(Part) && (VarIsNull(Whole) || FooterValueLess(Whole, Part))) Whole = Part;
      break;
    case gfvMinKv:
      if (!VarIsNull(Part) && (VarIsNull(Whole) || FooterValueLess(Part, Whole))) Whole = Part;
      break;
    default: break;  // the same text in every part
  }
}

// An application's aggregation cannot be merged: with one, a group reads its own records.
bool AggregationMerges(TCustomDBGridKv* Grid) {
  if (!Grid) return true;
  if (Grid->GetOnDataGroupFooterAggregateValue()) return false;
  TDBGridColumnsKv* Columns = Grid->GetColumns();
  for (Integer I = 0; I < Columns->GetCount(); ++I)
    if (Columns->GetColumn(I)->GetOnDataGroupFooterAggregateValue()) return false;
  return true;
}

// Whether the full pass may merge subgroups' values into their parents: nothing the application
// aggregates itself, by an event or by an item class of its own.
bool FullPassMerges(TCustomDBGridKv* Grid, TGridDataGroupsKv* Groups) {
  if (!AggregationMerges(Grid)) return false;
  auto Plain = [](TGridDataGroupFootersKv* Footers) {
    for (Integer F = 0; Footers && F < Footers->GetCount(); ++F) {
      TGridDataGroupFooterColumnItemsKv* Items = Footers->GetFooter(F)->GetColumnItems();
      for (Integer J = 0; J < Items->GetCount(); ++J)
        if (typeid(*Items->GetItem(J)) != typeid(TGridDataGroupFooterColumnItemKv)) return false;
    }
    return true;
  };
  bool Result = Plain(Groups->GetFooters());
  TGridDataGroupLevelsKv* Levels = Groups->GetGroupLevels();
  for (Integer I = 0; Result && I < Levels->GetCount(); ++I) Result = Plain(Levels->GetDataGroup(I)->GetFooters());
  return Result;
}

// Whether the application may take over the item's aggregation (an event assigned, a class of
// its own): then it is asked itself, record by record.
bool ItemAsked(TCustomDBGridKv* Grid, TGridDataGroupFooterColumnItemKv* Item) {
  if (typeid(*Item) != typeid(TGridDataGroupFooterColumnItemKv)) return true;
  if (Item->GetValueType() == gfvNonKv || !Grid || Grid->GetLoading()) return false;
  auto* Column = dynamic_cast<TColumnKv*>(Item->GetColumn());
  return Grid->GetOnDataGroupFooterAggregateValue() || (Column && Column->GetOnDataGroupFooterAggregateValue());
}

// A sum, average, count, minimum or maximum over values of one plain kind (float, Integer, Int64,
// currency), kept as a number: the Variant adding the values one by one would hold is made once,
// at the end, with the same value and kind. A value of another kind, or one whose addition would
// overflow, hands over to the Variant (which then raises as it would have).
struct TTypedAccumKv {
  enum TKind : Byte { tkNone, tkFloat, tkInt32, tkInt64, tkCurrency };
  bool Typed = false;     // false: the Variant holds the value
  bool Came = false;      // a record came: the Variant is no longer Empty
  bool HasValue = false;  // a value other than Null came
  bool Wide = false;      // an Integer sum went past 32 bits: an Int64 from then on
  TKind Kind = tkNone;
  Integer Count = 0;      // the values other than Null
  double F = 0;
  Int64 I = 0;            // integers; currency in its own units

  static TKind KindOf(TVarType T) {
    switch (T) {
      case varDouble: return tkFloat;
      case varInteger: return tkInt32;
      case varInt64: return tkInt64;
      case varCurrency: return tkCurrency;
      default: return tkNone;
    }
  }

  // V added as AccumulateFooterValue adds it; false (nothing changed) when only the Variant can.
  bool Add(TGroupFooterValueTypeKv Type, const Variant& V) {
    const TVarType T = VarType(V);
    if (Type == gfvCountKv) {
      if (T != varNull && Count == INT32_MAX) return false;
      Came = true;
      Count += T != varNull;
      return true;
    }
    if (T == varNull) {
      Came = true;  // a first Null leaves Null; later ones change nothing
      return true;
    }
    const TKind K = KindOf(T);
    if (K == tkNone || (HasValue && K != Kind)) return false;
    const double D = K == tkFloat ? V.AsDouble() : 0;
    const Int64 X = K == tkFloat ? 0 : K == tkCurrency ? V.AsCurrency().Raw() : V.AsInt64();
    if (!HasValue) {
      Came = HasValue = true;
      Kind = K;
      F = D;
      I = X;
      Count = 1;
      return true;
    }
    if (Type == gfvMaxKv || Type == gfvMinKv) {
      const bool Further = K == tkFloat ? (Type == gfvMaxKv ? F < D : D < F) : (Type == gfvMaxKv ? I < X : X < I);
      if (Further) F = D, I = X;
      return true;
    }
    // A sum (an average's too).
    if (Count == INT32_MAX) return false;
    if (K == tkFloat) {
      const double S = F + D;
      if (std::isinf(S) && std::isfinite(F) && std::isfinite(D)) return false;
      F = S;
    } else {
      const __int128 S = __int128(I) + X;
      if (S < INT64_MIN || S > INT64_MAX) return false;
      if (K == tkInt32 && (S < INT32_MIN || S > INT32_MAX)) Wide = true;
      I = Int64(S);
    }
    ++Count;
    return true;
  }

  Variant Number() const {
    if (!HasValue) return Null;
    switch (Kind) {
      case tkFloat: return Variant(F);
      case tkInt32: return Wide ? Variant(static_cast<long long>(I)) : Variant(Integer(I));
      case tkCurrency: return Variant(Currency::FromRaw(I));
      default: return Variant(static_cast<long long>(I));
    }
  }

  // The Variant the values came to (Empty when no record came).
  Variant Value(TGroupFooterValueTypeKv Type) const {
    if (!Came) return Variant();
    if (Type == gfvCountKv) return Variant(Count);
    if (Type != gfvAvgKv) return Number();
    Variant Pair = VarArrayCreate({0, 1}, varVariant);
    Pair[0] = Number();
    Pair[1] = Variant(Count);
    return Pair;
  }
};

// Adds records to footer nodes the way their items' AggregateValue would, without asking each
// item for its field and the grid for its events on every record: each footer's items are looked
// at once per pass, each field is read once per record, whatever the number of footers that sum
// it, and a computed item adds plain numbers as numbers (TTypedAccumKv). An item whose aggregation
// the application may take over (an event assigned, a class of its own) is asked itself. Finish
// puts the numbers into the footers' accumulated values.
class TFooterAggregatorKv {
 public:
  explicit TFooterAggregatorKv(TCustomDBGridKv* Grid) : FGrid(Grid) {}
  // A new record: no field read yet.
  void BeginRecord() { ++FRecord; }
  void Add(TGroupDataTreeNodeKv* Footer, TGroupDataTreeNodeKv* Record) { AddTo(StateOf(Footer), Record); }
  // The footers of a group, looked up once: its records then go to them by the number answered.
  Integer Group(TGroupDataTreeNodeKv* Group) {
    std::vector<TState*>& States = FGroups.emplace_back();
    for (Integer F = 0; F < Group->GetFooterItemCount(); ++F)
      if (Group->GetFooterItem(F)->GetDataGroupFooter()) States.push_back(&StateOf(Group->GetFooterItem(F)));
    return Integer(FGroups.size() - 1);
  }
  // A new record into every footer of a group numbered by Group.
  void AddToGroup(Integer Group, TGroupDataTreeNodeKv* Record) {
    BeginRecord();
    for (TState* State : FGroups[size_t(Group)]) AddTo(*State, Record);
  }
  // The values kept as numbers into their footers' accumulated values.
  void Finish() {
    for (TState& State : FStates)
      for (size_t J = 0; J < State.Typed.size(); ++J)
        if (State.Typed[J].Typed && State.Typed[J].Came)
          (*State.Accums)[J] = State.Typed[J].Value((*State.Plan)[J].Type);
    FStates.clear();
    FStateOf.clear();
    FGroups.clear();
    std::fill(std::begin(FRecent), std::end(FRecent), nullptr);
  }

 private:
  struct TStep {
    TGridDataGroupFooterColumnItemKv* Item;
    TGroupFooterValueTypeKv Type;
    Integer Slot;  // the field read, -1 for none
    bool Asked;
  };
  using TPlan = std::vector<TStep>;
  // A footer node in this pass: its plan, its values and the items kept as numbers.
  struct TState {
    TGroupDataTreeNodeKv* Footer;
    const TPlan* Plan;
    std::vector<Variant>* Accums;
    std::vector<TFooterExactSumKv>* Exact;
    std::vector<TTypedAccumKv> Typed;
    // An item with no value to read changes with the first record and, for gfvNonKv, the second
    // alone: after two records only the items that read a value (or ask) are visited.
    std::vector<size_t> Reading;
    Integer Settling = 2;
  };
  TCustomDBGridKv* FGrid;
  std::deque<std::pair<TGridDataGroupFooterKv*, TPlan>> FPlans;  // kept in place: states point at plans
  std::vector<TField*> FFields;
  std::vector<Variant> FValues;
  std::vector<UInt64> FReadIn;  // the record a field's value was read in
  UInt64 FRecord = 0;
  const Variant FNull = Null;
  std::deque<TState> FStates;
  std::unordered_map<TGroupDataTreeNodeKv*, TState*> FStateOf;
  std::vector<std::vector<TState*>> FGroups;
  // The footers met last: a record goes to the few footers of its groups, the next record mostly
  // to the same.
  TState* FRecent[16] = {};
  size_t FNextRecent = 0;

  void AddTo(TState& State, TGroupDataTreeNodeKv* Record) {
    const size_t Count = std::min(State.Plan->size(), State.Accums->size());
    if (State.Settling > 0) {
      --State.Settling;
      for (size_t J = 0; J < Count; ++J) Step(State, J, Record);
    } else {
      for (size_t J : State.Reading) Step(State, J, Record);
    }
  }

  void Step(TState& State, size_t J, TGroupDataTreeNodeKv* Record) {
    const TStep& Step = (*State.Plan)[J];
    Variant& A = (*State.Accums)[J];
    std::vector<TFooterExactSumKv>& Exact = *State.Exact;
    if (Step.Asked) {
      Step.Item->AggregateValue(A, Record);
      if (J < Exact.size()) Exact[J].Valid = Exact[J].Counted = false;
      return;
    }
    if (Step.Slot < 0) {
      // Without a value read, only the first record and, for gfvNonKv, the second change it.
      if (A.IsEmpty())
        AccumulateFooterValue(Step.Type, Step.Item->GetText(), A, FNull);
      else if (Step.Type == gfvNonKv && A.IsNull())
        A = Variant(String());
      return;
    }
    const size_t Slot = size_t(Step.Slot);
    if (FReadIn[Slot] != FRecord) {
      FValues[Slot] = FFields[Slot]->GetValue();
      FReadIn[Slot] = FRecord;
    }
    const Variant& V = FValues[Slot];
    TTypedAccumKv& T = State.Typed[J];
    if (T.Typed && !T.Add(Step.Type, V)) {
      if (T.Came) A = T.Value(Step.Type);
      T.Typed = false;
    }
    if (!T.Typed) AccumulateFooterValue(Step.Type, Step.Item->GetText(), A, V);
    if (IsSumType(Step.Type) && J < Exact.size()) ExactAdd(Exact[J], V, 1);
  }

  TState& StateOf(TGroupDataTreeNodeKv* Footer) {
    for (TState* S : FRecent)
      if (S && S->Footer == Footer) return *S;
    TState*& Found = FStateOf[Footer];
    if (!Found) {
      const TPlan& Plan = PlanOf(Footer->GetDataGroupFooter());
      TState& S = FStates.emplace_back(TState{Footer, &Plan, &Footer->FooterAccum(), &Footer->FooterExact(), {}, {}});
      S.Typed.resize(Plan.size());
      for (size_t J = 0; J < Plan.size() && J < S.Accums->size(); ++J) {
        const TStep& Step = Plan[J];
        S.Typed[J].Typed = !Step.Asked && Step.Slot >= 0 && VarIsEmpty((*S.Accums)[J]);
        if (Step.Asked || Step.Slot >= 0) S.Reading.push_back(J);
      }
      Found = &S;
    }
    FRecent[FNextRecent++ % std::size(FRecent)] = Found;
    return *Found;
  }

  const TPlan& PlanOf(TGridDataGroupFooterKv* Footer) {
    for (const auto& [Def, Plan] : FPlans)
      if (Def == Footer) return Plan;
    TPlan Plan;
    TGridDataGroupFooterColumnItemsKv* Items = Footer->GetColumnItems();
    for (Integer J = 0; J < Items->GetCount(); ++J) {
      TGridDataGroupFooterColumnItemKv* Item = Items->GetItem(J);
      TStep Step{Item, Item->GetValueType(), -1, ItemAsked(FGrid, Item)};
      if (IsFunctionType(Step.Type))
        if (TField* Field = ColumnField(Item->GetColumn())) {
          auto It = std::find(FFields.begin(), FFields.end(), Field);
          Step.Slot = Integer(It - FFields.begin());
          if (It == FFields.end()) {
            FFields.push_back(Field);
            FValues.emplace_back();
            FReadIn.push_back(0);
          }
        }
      Plan.push_back(Step);
    }
    FPlans.emplace_back(Footer, std::move(Plan));
    return FPlans.back().second;
  }
};

// The shown values of a footer node, from its accumulated ones.
void FinalizeFooterNode(TGroupDataTreeNodeKv* Footer) {
  TGridDataGroupFooterColumnItemsKv* Items = Footer->GetDataGroupFooter()->GetColumnItems();
  std::vector<Variant>& Accums = Footer->FooterAccum();
  const std::vector<TFooterExactSumKv>& Exact = Footer->FooterExact();
  for (size_t J = 0; J < Accums.size() && J < Exact.size() && Integer(J) < Items->GetCount(); ++J)
    UseExactSum(Items->GetItem(Integer(J))->GetValueType(), Accums[J], Exact[J]);
  std::vector<Variant>& Values = Footer->FooterValue();
  Values = Accums;
  for (Integer J = 0; J < Items->GetCount() && J < Integer(Values.size()); ++J)
    Items->GetItem(J)->FinalizeValue(Values[size_t(J)]);
}

}  // namespace

bool TGridGroupDataTreeKv::AnyFooters() const {
  bool Any = FGridDataGroups->GetFooters()->GetCount() > 0;
  TGridDataGroupLevelsKv* Levels = FGridDataGroups->GetGroupLevels();
  for (Integer I = 0; I < Levels->GetCount() && !Any; ++I) Any = Levels->GetDataGroup(I)->GetFooters()->GetCount() > 0;
  return Any;
}

void TGridGroupDataTreeKv::ResetGroupFooterValues(TGroupDataTreeNodeKv* Parent) {
  for (Integer F = 0; F < Parent->GetFooterItemCount(); ++F) {
    TGroupDataTreeNodeKv* Footer = Parent->GetFooterItem(F);
    Integer Items = Footer->GetDataGroupFooter() ? Footer->GetDataGroupFooter()->GetColumnItems()->GetCount() : 0;
    Footer->FooterValue().assign(size_t(Items), Variant());
    Footer->ResetFooterAccum(Items);
  }
}

void TGridGroupDataTreeKv::ResetFooterValues() {
  ResetGroupFooterValues(GetRoot());
  ForEachGroupBelow(GetRoot(), ResetGroupFooterValues);
}

void TGridGroupDataTreeKv::RecalculateFootersValues() {
  // Nothing at all without footers.
  if (!AnyFooters()) return;
  ResetFooterValues();
  // Each record into the footers of every ancestor, the root included; or, where subgroups'
  // values merge, into its own group's alone, the groups above merging theirs after (a record
  // read once instead of once per level). The records in row order: each footer still takes its
  // own records in the order they have in their group.
  TCustomDBGridKv* Grid = GridOf(FGridDataGroups->GetGridComponent());
  const bool Merges = FullPassMerges(Grid, FGridDataGroups);
  IMemTableKv* AIntMemTable = Table();
  if (AIntMemTable) {
    // The application aggregating by itself is handed every record node.
    if (!Merges) MakeRecords(nullptr);
    TFooterAggregatorKv Aggregator(Grid);
    FRows.ForEach([&](TGroupDataTreeNodeKv* Entry, Integer Row) {
      TInstantRead Read(AIntMemTable, Row);
      Aggregator.BeginRecord();
      TGroupDataTreeNodeKv* Node = TGroupRowSeqKv::IsTag(Entry) ? nullptr : Entry;
      for (TGroupDataTreeNodeKv* A = TGroupRowSeqKv::GroupOf(Entry); A; A = Merges ? nullptr : A->GetParent())
        for (Integer F = 0; F < A->GetFooterItemCount(); ++F)
          if (A->GetFooterItem(F)->GetDataGroupFooter()) Aggregator.Add(A->GetFooterItem(F), Node);
    });
    Aggregator.Finish();
  }
  FinishFooterValues(Merges);
}

void TGridGroupDataTreeKv::FinishFooterValues(bool Merges) {
  auto Finalize = [](TGroupDataTreeNodeKv* Parent) {
    for (Integer F = 0; F < Parent->GetFooterItemCount(); ++F)
      if (Parent->GetFooterItem(F)->GetDataGroupFooter()) FinalizeFooterNode(Parent->GetFooterItem(F));
  };
  if (Merges) {
    // Groups of records were filled; the rest, from the lowest up, merge their subgroups (or read
    // their records where a subgroup lacks the footer).
    std::function<void(TGroupDataTreeNodeKv*)> Up = [&](TGroupDataTreeNodeKv* Node) {
      const bool OfGroups = Node->FirstDataItem() && Node->FirstDataItem()->GetNodeType() == dntDataGroupKv;
      if (!OfGroups) {
        Finalize(Node);
        return;
      }
      for (Integer I = 0; I < Node->GetCount(); ++I) Up(Node->GetDataItem(I));
      RecalculateGroupFooters(Node);
    };
    Up(GetRoot());
  } else {
    Finalize(GetRoot());
    ForEachGroupBelow(GetRoot(), Finalize);
  }
  // The values change no row of the flat list, so the grid only repaints (a caller that changed
  // rows renews them itself); the heights are taken again as the rows are read.
  UpdateAllDataRowHeights();
  if (auto* Grid = dynamic_cast<TControl*>(FGridDataGroups->GetGridComponent())) Grid->Invalidate();
}

void TGridGroupDataTreeKv::RebuildDataTreeEx(IMemTableKv* AIntMemTable) {
  // Where the application aggregates nothing itself, the footers take each record while the
  // rows are placed: every record is read once, not twice. An error there (a value a footer
  // cannot add) leaves the records to the full pass after, which raises it where it always did.
  TCustomDBGridKv* Grid = GridOf(FGridDataGroups->GetGridComponent());
  // Records of closed groups wait unmade unless the application may be handed them to aggregate.
  const bool Lazy = FullPassMerges(Grid, FGridDataGroups);
  const bool Fused = AIntMemTable && AnyFooters() && Lazy;
  std::optional<TFooterAggregatorKv> Aggregator;
  bool Failed = false;
  TRowLoopHooks Hooks;
  if (Fused) {
    Aggregator.emplace(Grid);
    Hooks.GroupMade = &ResetGroupFooterValues;
    Hooks.LeafMet = [&](TGroupDataTreeNodeKv* Leaf) { return Aggregator->Group(Leaf); };
    Hooks.RecordPlaced = [&](Integer Leaf, TGroupDataTreeNodeKv* Record) {
      if (Failed) return;
      try {
        Aggregator->AddToGroup(Leaf, Record);
      } catch (...) {
        Failed = true;
      }
    };
  }
  BeginUpdate();
  {
    TGridFinallyKv Close([this] { EndUpdate(); });
    // The record nodes serve the new rows: a million nodes are not freed and made again.
    std::vector<TGroupDataTreeNodeKv*> Spare = DetachRecordNodes();
    if (Fused) ResetFooterValues();
    RowLoop(AIntMemTable, Spare, Fused ? &Hooks : nullptr, Lazy);
    DeleteEmptyNodes();
  }
  if (Fused && !Failed) {
    Aggregator->Finish();
    FinishFooterValues(true);
  } else {
    RecalculateFootersValues();
  }
  RebuildFlatVisibleList();
  UpdateAllDataRowHeights();
}

void TGridGroupDataTreeKv::RecalculateGroupFooters(TGroupDataTreeNodeKv* Group) {
  const bool Merges = AggregationMerges(GridOf(FGridDataGroups->GetGridComponent()));
  std::vector<TGroupDataTreeNodeKv*> Scanned;
  for (Integer F = 0; F < Group->GetFooterItemCount(); ++F) {
    TGroupDataTreeNodeKv* Footer = Group->GetFooterItem(F);
    TGridDataGroupFooterKv* Def = Footer->GetDataGroupFooter();
    if (!Def) continue;
    const Integer Count = Def->GetColumnItems()->GetCount();
    Footer->ResetFooterAccum(Count);
    std::vector<Variant>& Accums = Footer->FooterAccum();
    std::vector<TFooterExactSumKv>& Exact = Footer->FooterExact();
    // The subgroups' values, when each subgroup keeps a footer node of the same footer.
    std::vector<TGroupDataTreeNodeKv*> Parts;
    bool Merge = Merges && Group->GetCount() > 0;
    for (Integer I = 0; Merge && I < Group->GetCount(); ++I) {
      TGroupDataTreeNodeKv* Sub = Group->GetDataItem(I);
      TGroupDataTreeNodeKv* Part = nullptr;
      for (Integer P = 0; Sub->FGroupDataTreeNodeType == dntDataGroupKv && P < Sub->GetFooterItemCount() && !Part; ++P)
        if (Sub->GetFooterItem(P)->GetDataGroupFooter() == Def) Part = Sub->GetFooterItem(P);
      Merge = Part && Integer(Part->FooterAccum().size()) == Count;
      Parts.push_back(Part);
    }
    if (Merge) {
      for (TGroupDataTreeNodeKv* Part : Parts)
        for (Integer J = 0; J < Count; ++J) {
          MergeAccum(Def->GetColumnItems()->GetItem(J)->GetValueType(), Accums[size_t(J)],
                     Part->FooterAccum()[size_t(J)]);
          MergeExact(Exact[size_t(J)], Part->FooterExact()[size_t(J)]);
        }
      FinalizeFooterNode(Footer);
      Footer->RowDataChanged();
    } else {
      Scanned.push_back(Footer);
    }
  }
  if (Scanned.empty()) return;
  // The group's own records, each read once for every footer that needs them.
  if (IMemTableKv* AIntMemTable = Table()) {
    TFooterAggregatorKv Aggregator(GridOf(FGridDataGroups->GetGridComponent()));
    std::function<void(TGroupDataTreeNodeKv*)> Walk = [&](TGroupDataTreeNodeKv* Node) {
      for (Integer I = 0; I < Node->GetCount(); ++I) {
        TGroupDataTreeNodeKv* Item = Node->GetDataItem(I);
        if (Item->FGroupDataTreeNodeType != dntDataSetRecordKv) {
          Walk(Item);
          continue;
        }
        TInstantRead Read(AIntMemTable, Item->GetDataSetRecordViewNo());
        Aggregator.BeginRecord();
        for (TGroupDataTreeNodeKv* Footer : Scanned) Aggregator.Add(Footer, Item);
      }
    };
    Walk(Group);
    Aggregator.Finish();
  }
  for (TGroupDataTreeNodeKv* Footer : Scanned) {
    FinalizeFooterNode(Footer);
    Footer->RowDataChanged();
  }
}

void TGridGroupDataTreeKv::RecalculateFootersOfPath(TGroupDataTreeNodeKv* Group) {
  for (TGroupDataTreeNodeKv* Node = Group; Node; Node = Node->GetParent()) RecalculateGroupFooters(Node);
  RepaintGrid(FGridDataGroups);
}

namespace {

// How a footer value adds up: floats exactly through their exact sum, currency and integers
// exactly as they are (in units of their own); other values only by a pass over the records.
enum TAddKind { akNull, akFloat, akCurrency, akInteger, akOther };

TAddKind AddKindOf(const Variant& V) {
  if (VarIsNull(V)) return akNull;
  switch (VarType(V)) {
    case varDouble: return akFloat;
    case varCurrency: return akCurrency;
    case varShortInt:
    case varByte:
    case varSmallint:
    case varWord:
    case varInteger:
    case varLongWord:
    case varInt64: return akInteger;
    default: return akOther;
  }
}

__int128 UnitsOf(TAddKind Kind, const Variant& V) {
  return Kind == akCurrency ? __int128(V.AsCurrency().Raw()) : __int128(V.AsInt64());
}

// Units back as a value of the kind, false when they do not fit; a sum of values narrower than
// 64 bits stays an Integer while it fits one, as the variant sum does.
bool FromUnits(TAddKind Kind, __int128 X, const Variant& Value, Variant& Result) {
  if (X < INT64_MIN || X > INT64_MAX) return false;
  if (Kind == akCurrency)
    Result = Variant(Currency::FromRaw(Int64(X)));
  else if (VarType(Value) != varInt64 && X >= INT32_MIN && X <= INT32_MAX)
    Result = Variant(Integer(X));
  else
    Result = Variant(static_cast<long long>(X));
  return true;
}

// The sum in an accumulated sum or average, and its replacement.
Variant SumPart(TGroupFooterValueTypeKv Type, const Variant& A) {
  if (Type == gfvSumKv) return A;
  const Variant& Pair = A;
  return Pair[0];
}

void SetSumPart(TGroupFooterValueTypeKv Type, Variant& A, const Variant& Sum) {
  if (Type == gfvSumKv)
    A = Sum;
  else
    A[0] = Sum;
}

void StepAverageCount(Variant& A, Integer By) {
  const Variant& Pair = A;
  Variant Count = Pair[1];
  A[1] = Count + Variant(By);
}

// A currency or integer sum (or average) with Old taken out or New put in, exactly; false when
// it would not fit (a pass then raises the overflow, as it would have).
bool ShiftExactSum(TGroupFooterValueTypeKv Type, TAddKind Kind, Variant& A, TFooterExactSumKv& E, const Variant* Old,
                   const Variant* New) {
  if (Old && !VarIsNull(*Old)) {
    if (VarIsEmpty(A) || VarIsNull(A) || !E.Counted) return false;
    const Variant Sum = SumPart(Type, A);
    if (AddKindOf(Sum) != Kind) return false;
    Variant Left;
    if (!FromUnits(Kind, UnitsOf(Kind, Sum) - UnitsOf(Kind, *Old), *Old, Left)) return false;
    ExactAdd(E, *Old, -1);
    SetSumPart(Type, A, E.Count > 0 ? Left : Variant(Null));
    if (Type == gfvAvgKv) StepAverageCount(A, -1);
  }
  if (!New || VarIsNull(*New)) return true;
  if (VarIsEmpty(A)) {
    AccumulateFooterValue(Type, String(), A, *New);
  } else {
    const Variant Sum = SumPart(Type, A);
    Variant Total = *New;
    if (!VarIsNull(Sum)) {
      if (AddKindOf(Sum) != Kind || !FromUnits(Kind, UnitsOf(Kind, Sum) + UnitsOf(Kind, *New), *New, Total))
        return false;
    }
    SetSumPart(Type, A, Total);
    if (Type == gfvAvgKv) StepAverageCount(A, 1);
  }
  ExactAdd(E, *New, 1);
  return true;
}

// One item's accumulated value A (and exact sum E) with a record's value Old taken out and New
// put in (nil: none), as a pass over the records would leave them; false when only such a pass
// can tell (an extreme taken out, a value that adds only approximately, a count the item's text
// depends on). A may be half changed then: the caller makes the footer again.
bool ShiftAccum(TGridDataGroupFooterColumnItemKv* Item, Variant& A, TFooterExactSumKv& E, const Variant* Old,
                const Variant* New) {
  const TGroupFooterValueTypeKv Type = Item->GetValueType();
  const bool Function = IsFunctionType(Type);
  // Sums and extremes by the values, when both are of one kind that adds exactly; a count by
  // their being there.
  TAddKind Kind = akNull;
  if (Function && Type != gfvCountKv) {
    for (const Variant* V : {Old, New}) {
      const TAddKind K = V ? AddKindOf(*V) : akNull;
      if (K == akNull) continue;
      if (K == akOther || (Kind != akNull && K != Kind)) return false;
      Kind = K;
    }
    if ((Kind == akCurrency || Kind == akInteger) && IsSumType(Type)) return ShiftExactSum(Type, Kind, A, E, Old, New);
  }
  if (Function && Old && !VarIsNull(*Old)) {
    if (VarIsEmpty(A) || VarIsNull(A)) return false;
    switch (Type) {
      case gfvSumKv:
      case gfvAvgKv:
        ExactAdd(E, *Old, -1);
        if (!E.Valid) return false;
        SetSumPart(Type, A, E.Count > 0 ? ExactValue(E) : Variant(Null));
        if (Type == gfvAvgKv) StepAverageCount(A, -1);
        break;
      case gfvCountKv: A = A - Variant(Integer(1)); break;
      case gfvMaxKv:
      case gfvMinKv: {
        if (AddKindOf(A) != Kind) return false;
        if (!(*Old == A)) break;
        // The extreme goes: only a value at least as far out takes its place without a pass.
        if (!New || VarIsNull(*New)) return false;
        if (Type == gfvMaxKv ? *New < *Old : *Old < *New) return false;
        A = *New;
        return true;
      }
      default: break;
    }
  } else if (Old && !New && Type == gfvNonKv) {
    return false;  // one record less may leave one
  }
  if (!New || (Old && !Function)) return true;
  AccumulateFooterValue(Type, Item->GetText(), A, *New);
  if (IsSumType(Type)) {
    ExactAdd(E, *New, 1);
    if (!VarIsNull(*New) && !E.Valid) return false;
    UseExactSum(Type, A, E);
  }
  return true;
}

// The value of Field among Values: Null for no field, nil when Values did not read it.
const Variant* ValueOf(const TGridGroupDataTreeKv::TRecordValues& Values, TField* Field) {
  static const Variant NullValue = Null;
  if (!Field) return &NullValue;
  for (const auto& [F, V] : Values)
    if (F == Field) return &V;
  return nullptr;
}

}  // namespace

TGridGroupDataTreeKv::TRecordValues TGridGroupDataTreeKv::ReadFooterFields() {
  TRecordValues R;
  auto Take = [&](TGridDataGroupFootersKv* Footers) {
    for (Integer F = 0; Footers && F < Footers->GetCount(); ++F) {
      TGridDataGroupFooterColumnItemsKv* Items = Footers->GetFooter(F)->GetColumnItems();
      for (Integer J = 0; J < Items->GetCount(); ++J) {
        TGridDataGroupFooterColumnItemKv* Item = Items->GetItem(J);
        if (!IsFunctionType(Item->GetValueType())) continue;
        TField* Field = ColumnField(Item->GetColumn());
        if (Field && std::none_of(R.begin(), R.end(), [Field](const auto& P) { return P.first == Field; }))
          R.emplace_back(Field, Field->GetValue());
      }
    }
  };
  Take(FGridDataGroups->GetFooters());
  for (Integer I = 0; I < FGridDataGroups->GetActiveGroupLevelsCount(); ++I)
    Take(FGridDataGroups->GetActiveGroupLevels(I)->UsedFooters());
  return R;
}

void TGridGroupDataTreeKv::RememberRecordValues(Integer RecordViewNo) {
  ForgetRecordValues();
  TGroupDataTreeNodeKv* Node = GetNodeByRecordViewNo(RecordViewNo);
  IMemTableKv* AIntMemTable = Table();
  if (!Node || !AIntMemTable) return;
  TInstantRead Read(AIntMemTable, RecordViewNo);
  FKnownValues = ReadFooterFields();
  FKnownRecord = Node;
}

void TGridGroupDataTreeKv::ShiftFooters(TGroupDataTreeNodeKv* Group, TGroupDataTreeNodeKv* Stop,
                                        const TRecordValues* Old, const TRecordValues* New) {
  TCustomDBGridKv* Grid = GridOf(FGridDataGroups->GetGridComponent());
  for (TGroupDataTreeNodeKv* Node = Group; Node && Node != Stop; Node = Node->GetParent()) {
    bool Shifted = true;
    for (Integer F = 0; Shifted && F < Node->GetFooterItemCount(); ++F) {
      TGroupDataTreeNodeKv* Footer = Node->GetFooterItem(F);
      TGridDataGroupFooterKv* Def = Footer->GetDataGroupFooter();
      if (!Def) continue;
      TGridDataGroupFooterColumnItemsKv* Items = Def->GetColumnItems();
      std::vector<Variant>& Accums = Footer->FooterAccum();
      std::vector<TFooterExactSumKv>& Exact = Footer->FooterExact();
      if (Integer(Accums.size()) != Items->GetCount() || Exact.size() != Accums.size()) {
        Shifted = false;
        break;
      }
      for (Integer J = 0; Shifted && J < Items->GetCount(); ++J) {
        TGridDataGroupFooterColumnItemKv* Item = Items->GetItem(J);
        // Only the computed types read a value; the others go by the records being there.
        TField* Field = IsFunctionType(Item->GetValueType()) ? ColumnField(Item->GetColumn()) : nullptr;
        const Variant* OldValue = Old ? ValueOf(*Old, Field) : nullptr;
        const Variant* NewValue = New ? ValueOf(*New, Field) : nullptr;
        Shifted = !ItemAsked(Grid, Item) && (!Old || OldValue) && (!New || NewValue) &&
                  ShiftAccum(Item, Accums[size_t(J)], Exact[size_t(J)], OldValue, NewValue);
      }
      if (Shifted) {
        FinalizeFooterNode(Footer);
        Footer->RowDataChanged();
      }
    }
    if (!Shifted) RecalculateGroupFooters(Node);
  }
}

TGroupDataTreeNodeKv* TGridGroupDataTreeKv::PathLeftAfterRemoving(TGroupDataTreeNodeKv* Record) {
  // As DeleteRecordNode goes: each parent the record leaves without data items goes too.
  TGroupDataTreeNodeKv* Left = Record->GetParent();
  Integer N = FGridDataGroups->GetActiveGroupLevelsCount();
  for (Integer I = 0; I < N && Left && Left != GetRoot() && Left->GetCount() == 1; ++I) Left = Left->GetParent();
  return Left;
}

void TGridGroupDataTreeKv::UpdateAllDataRowHeights() {
  // Each height is taken again when its row is next read: measuring every node here would read
  // every record of the table and measure every group, shown or not; even marking each node
  // would walk a million of them, so the epoch moves on instead (0 stays "never taken").
  if (++FHeightEpoch == 0) FHeightEpoch = 1;
}

Integer TGridGroupDataTreeKv::CompareNodes(TBaseTreeNodeKv* Node1, TBaseTreeNodeKv* Node2, TSortOrderKv ParamSort) {
  auto* N1 = Typed(Node1);
  auto* N2 = Typed(Node2);
  if (N1->FGroupDataTreeNodeType != dntDataGroupKv) return 0;
  Integer R = GroupKeyCompareKv(N1->Key(), N2->Key());
  return ParamSort == soDescKv ? -R : R;
}

void TGridGroupDataTreeKv::ResortLevel(Integer LevelIndex, TSortOrderKv SortOrder) {
  TCompareNodesKv Compare = [this, SortOrder](TBaseTreeNodeKv* N1, TBaseTreeNodeKv* N2, TObject*) {
    return CompareNodes(N1, N2, SortOrder);
  };
  if (LevelIndex == 0) {
    GetRoot()->SortData(nullptr, false, Compare);
  } else {
    BeginUpdate();
    TGridFinallyKv Close([this] { EndUpdate(); });
    for (TGroupDataTreeNodeKv* Node = GetFirstNodeAtLevel(LevelIndex); Node; Node = GetNextNodeAtLevel(Node, LevelIndex))
      Node->SortData(nullptr, false, Compare);
  }
  RebuildFlatVisibleList();
}

void TGridGroupDataTreeKv::CollapseLevel(Integer Level) {
  // Each group hides its own rows from the flat list; the grid hears of them once.
  {
    ++FFlatNoticeHeld;
    TGridFinallyKv Release([this] { --FFlatNoticeHeld; });
    for (TGroupDataTreeNodeKv* Node = GetFirstNodeAtLevel(Level); Node; Node = GetNextNodeAtLevel(Node, Level))
      Node->SetExpanded(false);
  }
  if (FUpdateCount > 0 || FFlatStale)
    RebuildFlatVisibleList();
  else
    FlatChanged();
}

void TGridGroupDataTreeKv::ExpandLevel(Integer Level) {
  // The groups of the last level about to show their records: theirs made in one pass, not in one
  // pass each.
  if (Level == FGridDataGroups->GetActiveGroupLevelsCount()) MakeRecords(nullptr);
  {
    ++FFlatNoticeHeld;
    TGridFinallyKv Release([this] { --FFlatNoticeHeld; });
    for (TGroupDataTreeNodeKv* Node = GetFirstNodeAtLevel(Level); Node; Node = GetNextNodeAtLevel(Node, Level))
      Node->SetExpanded(true);
  }
  if (FUpdateCount > 0 || FFlatStale)
    RebuildFlatVisibleList();
  else
    FlatChanged();
}

TGroupDataTreeNodeKv* TGridGroupDataTreeKv::GetFirstNodeAtLevel(Integer Level) {
  if (Level < 1) return nullptr;
  TGroupDataTreeNodeKv* Node = GetFirst();
  if (!Node) return nullptr;
  return Node->GetLevel() == Level ? Node : GetNextNodeAtLevel(Node, Level);
}

TGroupDataTreeNodeKv* TGridGroupDataTreeKv::GetNextNodeAtLevel(TGroupDataTreeNodeKv* Node, Integer Level) {
  // Depth first, never below Level: the nodes there cannot be at it.
  TBaseTreeNodeKv* Root = GetRoot();
  TBaseTreeNodeKv* N = Node;
  for (;;) {
    TBaseTreeNodeKv* Next = nullptr;
    if (N->GetLevel() < Level && N->GetCount() > 0) {
      Next = N->GetItem(0);
    } else {
      for (TBaseTreeNodeKv* A = N; A && A != Root; A = A->GetParent())
        if ((Next = GetNextSibling(A))) break;
    }
    if (!Next) return nullptr;
    if (Next->GetLevel() == Level) return Typed(Next);
    N = Next;
  }
}

TGroupDataTreeNodeKv* TGridGroupDataTreeKv::GetNodeByRecordViewNo(Integer RecordViewNo) {
  TGroupDataTreeNodeKv* Entry = FRows.At(RecordViewNo);
  if (!TGroupRowSeqKv::IsTag(Entry)) return Entry;
  MakeRecords(TGroupRowSeqKv::LeafOfTag(Entry));
  return FRows.At(RecordViewNo);
}

TGroupDataTreeNodeKv* TGroupRowSeqKv::GroupOf(TGroupDataTreeNodeKv* Entry) {
  return IsTag(Entry) ? LeafOfTag(Entry) : Entry->GetParent();
}

void TGridGroupDataTreeKv::MakeRecords(TGroupDataTreeNodeKv* Leaf) {
  if (Leaf && !Leaf->HasUnmadeRecords()) return;
  // Each group's records in row order: the ones made (in its list, in row order) merged with the
  // nodes made for its tags. Every node is made before any row changes, so that running out of
  // memory leaves the tree as it was.
  struct TMaking {
    std::vector<TGroupDataTreeNodeKv*> Made;  // the list's records, in row order
    size_t NextMade = 0;
    Integer NextMadeRow = -1;
    std::vector<TGroupDataTreeNodeKv*> Records;
  };
  std::unordered_map<TGroupDataTreeNodeKv*, TMaking> Making;
  std::vector<TGroupDataTreeNodeKv*> Fresh;
  TGridFinallyKv FreeFresh([&Fresh] {
    for (TGroupDataTreeNodeKv* Node : Fresh) delete Node;
  });
  auto Take = [&](TGroupDataTreeNodeKv* Group) {
    TMaking& M = Making[Group];
    TObjectListKv* List = Group->RawItemList();
    const Integer Made = List->GetCount() - Group->GetFooterItemCount();
    for (Integer I = 0; I < Made; ++I) M.Made.push_back(static_cast<TGroupDataTreeNodeKv*>(List->GetItems(I)));
    M.NextMadeRow = M.Made.empty() ? -1 : RowOf(M.Made[0]);
    M.Records.reserve(size_t(Made + Group->FPart->UnmadeRecords));
    for (Integer I = 0; I < Group->FPart->UnmadeRecords; ++I) {
      Fresh.push_back(Typed(CreateNodeApart(String(), nullptr)));
      FillRecordNode(Fresh.back());
    }
  };
  if (Leaf) {
    Take(Leaf);
  } else {
    ForEachGroupBelow(GetRoot(), [&](TGroupDataTreeNodeKv* Group) {
      if (Group->HasUnmadeRecords()) Take(Group);
    });
    if (Making.empty()) return;
  }
  size_t Next = 0;
  TMaking* Last = nullptr;
  TGroupDataTreeNodeKv* LastGroup = nullptr;
  FRows.Replace([&](TGroupDataTreeNodeKv* Entry, Integer Row) -> TGroupDataTreeNodeKv* {
    // Rows of one group mostly follow each other: its making is looked up once for them. A record
    // taken out of its group on its way to another (the one being made) has none yet.
    TGroupDataTreeNodeKv* Group = TGroupRowSeqKv::GroupOf(Entry);
    if (!Group) return nullptr;
    if (Group != LastGroup) {
      auto It = Making.find(Group);
      if (It == Making.end()) return nullptr;
      LastGroup = Group;
      Last = &It->second;
    }
    if (!TGroupRowSeqKv::IsTag(Entry)) {
      // A made record of a group being made: it comes at its row among the others.
      if (Row == Last->NextMadeRow) {
        Last->Records.push_back(Entry);
        ++Last->NextMade;
        Last->NextMadeRow = Last->NextMade < Last->Made.size() ? RowOf(Last->Made[Last->NextMade]) : -1;
      }
      return nullptr;
    }
    TGroupDataTreeNodeKv* Node = Fresh[Next];
    Fresh[Next++] = nullptr;
    Node->FParent = Group;
    Node->FLevel = Group->FLevel + 1;
    Last->Records.push_back(Node);
    return Node;
  });
  Fresh.clear();
  for (auto& [Group, M] : Making) {
    // Any made record the pass did not meet (none, unless one left the rows) stays after them.
    for (size_t I = M.NextMade; I < M.Made.size(); ++I) M.Records.push_back(M.Made[I]);
    TObjectListKv* List = Group->RawItemList();
    const Integer Footers = Group->GetFooterItemCount();
    std::vector<TGroupDataTreeNodeKv*> FooterNodes;
    for (Integer I = List->GetCount() - Footers; I < List->GetCount(); ++I)
      FooterNodes.push_back(static_cast<TGroupDataTreeNodeKv*>(List->GetItems(I)));
    List->SetCount(0);
    List->SetCapacity(Integer(M.Records.size()) + Footers);
    for (TGroupDataTreeNodeKv* Node : M.Records) Node->FIndex = List->Add(Node);
    for (TGroupDataTreeNodeKv* Node : FooterNodes) Node->FIndex = List->Add(Node);
    Group->FPart->UnmadeRecords = 0;
    Group->FMore->Unmade = false;
    Group->FHasChildren = List->GetCount() > 0;
    if (TObjectListKv* Own = Group->OwnVisibleItems()) Own->Clear();
    Group->VisibleItemsBecomeObsolete();
  }
}

TGroupDataTreeNodeKv* TGridGroupDataTreeKv::GetFlatVisibleItem(Integer Index) const {
  TGroupDataTreeNodeKv* Node = FFlat.At(Index);
  if (!Node) throw EListError(L"List index out of bounds (" + IntToStr(Index) + L")");
  return Node;
}

Integer TGridGroupDataTreeKv::GetFlatVisibleCount() const { return FFlat.Count(); }

Integer TGridGroupDataTreeKv::IndexOfVisibleNode(TGroupDataTreeNodeKv* Node) const { return FFlat.IndexOf(Node); }

Integer TGridGroupDataTreeKv::IndexOfVisibleRecordViewNo(Integer RecordViewNo) const {
  // Only the record's own groups can name its row, and they come before it: the highest shown
  // one that does, else the record.
  TGroupDataTreeNodeKv* Record = FRows.At(RecordViewNo);
  if (!Record) return -1;
  // A record not made is in no open group: only its groups may show.
  const bool Tag = TGroupRowSeqKv::IsTag(Record);
  std::vector<TGroupDataTreeNodeKv*> Path;
  for (TGroupDataTreeNodeKv* G = TGroupRowSeqKv::GroupOf(Record); G && G != GetRoot(); G = G->GetParent())
    Path.push_back(G);
  for (auto It = Path.rbegin(); It != Path.rend(); ++It)
    if (FFlat.Contains(*It) && (*It)->GetDataSetRecordViewNo() == RecordViewNo) return FFlat.IndexOf(*It);
  return Tag ? -1 : FFlat.IndexOf(Record);
}
