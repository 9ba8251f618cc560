/*
 * Keeps the footer cells of grid columns and ties the computed ones to aggregate items in the
 * grid's sum list. Alignment, colour, font and tool tips follow the column or grid until they are
 * set, which FAssignedValues records. A change of value type or field name goes through
 * AggregateChanged to EnsureSumValue, which adds, alters or removes the footer's item; GetSumValue
 * reads its result. The item belongs to the sum collection, so a footer finds it again by pointer
 * and ID before each use. The sum list itself leaves dataset events alone at design time and does
 * not recalculate while the grid is loading.
 */
#include "kvlib/dbgrid/dbgridkv/ColumnFooters.h"

#include "framework/DB.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"

namespace {

bool NeedsAggregate(TFooterValueType Type) {
  return Type == fvtSum || Type == fvtAvg || Type == fvtCount || Type == fvtMin || Type == fvtMax;
}

TGroupOperation AggregateOf(TFooterValueType Type) {
  switch (Type) {
    case fvtAvg: return goAvg;
    case fvtCount: return goCount;
    case fvtMin: return goMin;
    case fvtMax: return goMax;
    // Reached for fvtSum alone, because EnsureSumValue first turns away the types that need no
    // aggregate.
    default: return goSum;
  }
}

// A grid that is neither loading its parts nor going away, or nil.
TCustomDBGridKv* LiveGrid(TColumnKv* Column) {
  TCustomDBGridKv* Grid = Column ? Column->GetGrid() : nullptr;
  return Grid && !Grid->GetDestroying() ? Grid : nullptr;
}

}  // namespace

// ---- TColumnFooterKv ------------------------------------------------------------------------------

TColumnFooterKv::TColumnFooterKv(TCollection* Collection) : TCollectionItem(Collection) {
  if (auto* Footers = dynamic_cast<TColumnFootersKv*>(Collection)) FColumn = Footers->GetColumn();
  Init();
}

TColumnFooterKv::TColumnFooterKv(TColumnKv* Column) : TCollectionItem(nullptr), FColumn(Column) { Init(); }

void TColumnFooterKv::Init() {
  FFont = std::make_unique<TFont>();
  // Copied before the handler is set; the other way round this copy would mark the font as
  // assigned and cut it off from later default changes.
  if (TFont* Default = DefaultFont()) FFont->Assign(Default);
  FFont->SetOnChange({this, &TColumnFooterKv::FontChanged});
  if (TCustomDBGridKv* Grid = LiveGrid(FColumn)) Grid->InvalidateFooter();
}

void TColumnFooterKv::ColumnAttached(TColumnKv* Column) {
  if (FColumn == Column) return;
  FColumn = Column;
  // Called for its side effect: it refreshes the font copy from the new column's default.
  if (!FAssignedValues.Contains(cvFooterFont)) GetFont();
  if (TCustomDBGridKv* Grid = LiveGrid(FColumn)) Grid->InvalidateFooter();
}

TColumnFooterKv::~TColumnFooterKv() {
  if (TCustomDBGridKv* Grid = LiveGrid(FColumn)) Grid->InvalidateFooter();
  // Unhooked first so that nothing the font does while being torn down calls back into this
  // object.
  FFont->SetOnChange(nullptr);
  FreeDBSum();
}

void TColumnFooterKv::ColumnChanged(bool AllItems) {
  if (FColumn) FColumn->Changed(AllItems);
}

// Reached also when a caller alters the font object that GetFont returned, so editing it in place
// is enough to make it the footer's own.
void TColumnFooterKv::FontChanged(TObject*) {
  FAssignedValues << cvFooterFont;
  ColumnChanged(true);
}

void TColumnFooterKv::Assign(TPersistent* Source) {
  auto* S = dynamic_cast<TColumnFooterKv*>(Source);
  if (!S) {
    TCollectionItem::Assign(Source);
    return;
  }
  // Alignment, colour and font are copied only if the source had them set. One that merely follows
  // its default leaves this footer's value as it was.
  if (S->FAssignedValues.Contains(cvFooterAlignment)) SetAlignment(S->FAlignment);
  if (S->FAssignedValues.Contains(cvFooterColor)) SetColor(S->FColor);
  if (S->FAssignedValues.Contains(cvFooterFont)) SetFont(S->FFont.get());
  SetEndEllipsis(S->FEndEllipsis);
  SetValueType(S->FValueType);
  SetFieldName(S->FFieldName);
  SetValue(S->FValue);
  SetWordWrap(S->FWordWrap);
  SetDisplayFormat(S->FDisplayFormat);
  SetToolTips(S->GetToolTips());
}

void TColumnFooterKv::RestoreDefaults() {
  // Remembered before the set is cleared, since it decides whether all items or just this column
  // must be updated.
  bool FontWasAssigned = FAssignedValues.Contains(cvFooterFont);
  FAssignedValues.Clear();
  GetFont();
  ColumnChanged(FontWasAssigned);
}

// ---- Defaults ----

TAlignment TColumnFooterKv::DefaultAlignment() {
  TField* Field = FColumn ? FColumn->GetField() : nullptr;
  return Field ? Field->GetAlignment() : taLeftJustify;
}

TColor TColumnFooterKv::DefaultColor() {
  TCustomDBGridKv* Grid = FColumn ? FColumn->GetGrid() : nullptr;
  // Without a grid or its footer settings the plain window colour is used.
  return Grid && Grid->FooterParams() ? Grid->GetFooterColor() : clWindow;
}

TFont* TColumnFooterKv::DefaultFont() {
  if (!FColumn) return nullptr;
  TCustomDBGridKv* Grid = FColumn->GetGrid();
  // Footer settings of the grid come first, then the column's own font. A footer without a column
  // has no default at all, and callers test for nil.
  return Grid && Grid->FooterParams() ? Grid->GetFooterFont() : FColumn->TAxisBarKv::GetFont();
}

bool TColumnFooterKv::DefaultToolTips() {
  TCustomDBGridKv* Grid = FColumn ? FColumn->GetGrid() : nullptr;
  return Grid ? Grid->GetColumnDefValues()->GetFooter()->GetToolTips() : false;
}

// ---- Assigned values ----

TAlignment TColumnFooterKv::GetAlignment() {
  return FAssignedValues.Contains(cvFooterAlignment) ? FAlignment : DefaultAlignment();
}

void TColumnFooterKv::SetAlignment(TAlignment Value) {
  // An equal value is skipped only when already assigned. Setting a value that happens to equal
  // the default still pins it, so it no longer follows the grid or field.
  if (FAssignedValues.Contains(cvFooterAlignment) && FAlignment == Value) return;
  FAlignment = Value;
  FAssignedValues << cvFooterAlignment;
  ColumnChanged(false);
}

bool TColumnFooterKv::IsAlignmentStored() {
  // An assigned value that equals the current default is not written to the form.
  return FAssignedValues.Contains(cvFooterAlignment) && FAlignment != DefaultAlignment();
}

TColor TColumnFooterKv::GetColor() { return FAssignedValues.Contains(cvFooterColor) ? FColor : DefaultColor(); }

void TColumnFooterKv::SetColor(TColor Value) {
  if (FAssignedValues.Contains(cvFooterColor) && FColor == Value) return;
  FColor = Value;
  FAssignedValues << cvFooterColor;
  ColumnChanged(false);
}

bool TColumnFooterKv::IsColorStored() { return FAssignedValues.Contains(cvFooterColor) && FColor != DefaultColor(); }

bool TColumnFooterKv::GetToolTips() {
  return FAssignedValues.Contains(cvFooterToolTips) ? FToolTips : DefaultToolTips();
}

void TColumnFooterKv::SetToolTips(bool Value) {
  if (FAssignedValues.Contains(cvFooterToolTips) && FToolTips == Value) return;
  FToolTips = Value;
  FAssignedValues << cvFooterToolTips;
}

TFont* TColumnFooterKv::GetFont() {
  if (FAssignedValues.Contains(cvFooterFont)) return FFont.get();
  TFont* Default = DefaultFont();
  // The private copy is renewed only when the default differs. Colour is compared separately
  // because a font handle does not include it.
  if (Default && Default != FFont.get() &&
      (Default->GetHandle() != FFont->GetHandle() || Default->GetColor() != FFont->GetColor())) {
    // The copy is no choice of the user's: it must not mark the font assigned.
    FFont->SetOnChange(nullptr);
    FFont->Assign(Default);
    FFont->SetOnChange({this, &TColumnFooterKv::FontChanged});
  }
  // The footer's own object is returned even while it mirrors the default, so a caller who changes
  // it does not alter the font of the grid or column.
  return FFont.get();
}

// ---- Plain values ----

template <class T>
void TColumnFooterKv::StoreChanged(T& Field, const T& Value) {
  Field = Value;
  ColumnChanged(false);
}

void TColumnFooterKv::SetDisplayFormat(const String& Value) {
  if (FDisplayFormat != Value) StoreChanged(FDisplayFormat, Value);
}

void TColumnFooterKv::SetEndEllipsis(bool Value) { StoreChanged(FEndEllipsis, Value); }
void TColumnFooterKv::SetValue(const String& Value) { StoreChanged(FValue, Value); }
void TColumnFooterKv::SetWordWrap(bool Value) { StoreChanged(FWordWrap, Value); }

// The column brings all its footers' aggregate items up to date (this one's without a column).
void TColumnFooterKv::AggregateChanged() {
  if (FColumn)
    FColumn->EnsureFooterSumValues();
  else
    EnsureSumValue();
  ColumnChanged(false);
}

void TColumnFooterKv::SetFieldName(const String& Value) {
  // Stored without comparing; EnsureSumValue notices when the aggregate item already fits and then
  // causes no recalculation.
  FFieldName = Value;
  AggregateChanged();
}

void TColumnFooterKv::SetValueType(TFooterValueType Value) {
  if (FValueType == Value) return;
  FValueType = Value;
  AggregateChanged();
}

// ---- The aggregate item ----

TDBSumCollection* TColumnFooterKv::SumCollection() {
  TCustomDBGridKv* Grid = FColumn ? FColumn->GetGrid() : nullptr;
  return Grid && Grid->GetSumList() ? Grid->GetSumList()->GetSumCollection() : nullptr;
}

TDBSum* TColumnFooterKv::GetDBSum() {
  if (!FDBSum) return nullptr;
  // The sum list may have let the item go (a collection assigned or cleared by the program).
  TDBSumCollection* Sums = SumCollection();
  // The stored pointer may refer to a deleted item, so it is compared with the living items before
  // it is dereferenced. The ID guards against a new item that was created at the same address.
  if (Sums)
    for (Integer I = 0; I < Sums->GetCount(); ++I)
      if (Sums->GetItem(I) == FDBSum && FDBSum->GetID() == FDBSumID) return FDBSum;
  FDBSum = nullptr;
  FDBSumID = -1;
  return nullptr;
}

void TColumnFooterKv::FreeDBSum() {
  if (TDBSum* Sum = GetDBSum()) {
    // Forgotten before the delete, so anything the removal sets off finds no item here instead of
    // one half destroyed.
    FDBSum = nullptr;
    FDBSumID = -1;
    delete Sum;
  }
}

void TColumnFooterKv::EnsureSumValue() {
  TDBSumCollection* Sums = SumCollection();
  // A collection exists only with a column and its grid, so FColumn can be used without a test
  // further down.
  if (!Sums) return;
  TDBSum* Sum = GetDBSum();
  // Switching to a type such as fvtNon gives the item back, and the sum list no longer computes
  // it.
  if (!NeedsAggregate(FValueType)) {
    FreeDBSum();
    return;
  }
  // A count is taken over records and has no field name. Otherwise the footer's own field is used,
  // or the column's if that is empty: fvtSum in a column Price sums Price.
  String Name = FValueType == fvtCount ? String() : FFieldName.empty() ? FColumn->GetFieldName() : FFieldName;
  TGroupOperation Operation = AggregateOf(FValueType);
  if (Sum && Sum->GetGroupOperation() == Operation && Sum->GetFieldName() == Name) return;
  // One recalculation of the sum list for the new or changed item.
  Sums->BeginUpdate();
  try {
    if (!Sum) {
      Sum = Sums->Add();
      // Remembered before the settings are made, so if one of them raises, the new item is still
      // known and FreeDBSum can remove it.
      FDBSum = Sum;
      FDBSumID = Sum->GetID();
    }
    Sum->SetGroupOperation(Operation);
    Sum->SetFieldName(Name);
  } catch (...) {
    // The update must be closed on failure too, or the collection would stay locked.
    Sums->EndUpdate();
    throw;
  }
  Sums->EndUpdate();
}

Variant TColumnFooterKv::GetSumValue() {
  TDBSum* Sum = GetDBSum();
  // Null stands for no aggregate, which differs from a sum of 0.
  return Sum ? Sum->SumValue : Variant(Null);
}

PUBLISHED_DEF(TColumnFooterKv) {
  // The defaults of these properties depend on the grid and field, so no fixed one can be
  // declared; the Stored functions decide when the form is saved.
  PROP(Alignment).NoDefault().Stored(&TColumnFooterKv::IsAlignmentStored);
  PROP(Color).NoDefault().Stored(&TColumnFooterKv::IsColorStored).Idents(&IdentToColor, &ColorToIdent);
  PROP(DisplayFormat);
  PROP(EndEllipsis).Default(false);
  PROP(FieldName);
  PROP(Font).Stored(&TColumnFooterKv::IsFontStored);
  PROP(ToolTips).NoDefault().Stored(&TColumnFooterKv::IsToolTipsStored);
  PROP(Value);
  PROP(ValueType).Default(fvtNon);
  PROP(WordWrap).Default(false);
}

// ---- TColumnFootersKv -----------------------------------------------------------------------------

TColumnFootersKv::TColumnFootersKv(TColumnKv* Column, TCollectionItemClass FooterClass)
    : TCollection(FooterClass), FColumn(Column) {}

TPersistent* TColumnFootersKv::GetOwner() { return FColumn; }

void TColumnFootersKv::Notify(TCollectionItem* Item, TCollectionNotification Action) {
  TCollection::Notify(Item, Action);
  // Gives each added item the collection's column; ColumnAttached does nothing if the item already
  // has it. The cast requires the item class passed to the constructor to derive from
  // TColumnFooterKv.
  if (Action == cnAdded) static_cast<TColumnFooterKv*>(Item)->ColumnAttached(FColumn);
}

// ---- TDBGridKvSumList -----------------------------------------------------------------------------

TDBGridKvSumList::TDBGridKvSumList(TComponent* AOwner) : TDBSumListProducer(AOwner) {
  // Nothing is hooked yet: inactive without passing through the hooks, which need a grid owner.
  FActive = false;
  FDesignTimeWork = true;
}

TCustomDBGridKv* TDBGridKvSumList::OwnerGrid() const { return dynamic_cast<TCustomDBGridKv*>(FOwner); }

void TDBGridKvSumList::SetDataSetEvents() {
  TCustomDBGridKv* Grid = OwnerGrid();
  if (!Grid) RaiseInvalidCast();
  // At design time only the flag is set, so the list counts as hooked while the dataset's event
  // handlers stay untouched. ResetDataSetEvents takes the same branch, which keeps the two in
  // step.
  if (Grid->GetComponentState().Contains(csDesigning))
    FEventsOverloaded = true;
  else
    TDBSumListProducer::SetDataSetEvents();
}

void TDBGridKvSumList::ResetDataSetEvents() {
  TCustomDBGridKv* Grid = OwnerGrid();
  if (!Grid) RaiseInvalidCast();
  if (Grid->GetComponentState().Contains(csDesigning))
    FEventsOverloaded = false;
  else
    TDBSumListProducer::ResetDataSetEvents();
}

void TDBGridKvSumList::RecalcAll() {
  TCustomDBGridKv* Grid = OwnerGrid();
  // Skipped without an error when the owner is no grid, unlike the two event methods above, which
  // raise.
  if (Grid && !Grid->GetLoading()) TDBSumListProducer::RecalcAll();
}

PUBLISHED_DEF(TDBGridKvSumList) {
  PROP(Active).Default(false);
  PROP(ExternalRecalc).Default(false);
  PROP(VirtualRecords).Default(false);
  EVENT(SumListChanged);
  EVENT(OnRecalcAll);
  EVENT(OnAfterRecalcAll);
}
