/*
 * Implements one bar of a data grid: its settings, the field it is bound to, the text, image or
 * value it shows, and the writing of a new value. Most settings pair a member with a flag in
 * FAssignedValues: a set flag makes the getter answer the member, otherwise a default comes from
 * the grid, the field or the bar type. Reading starts at GetField and GetBarType and ends in
 * DisplayText, EditText, EditValue or GetImageIndex. Writing enters through SetValueAsText or
 * SetValueAsVariant and meets in UpdateDataValues, where the update handler goes first. A bar can
 * exist without a grid, so FGrid is tested before use.
 */
#include "kvlib/axisgrid/dbaxisgrids/AxisBar.h"

#include "framework/DB.h"
#include "framework/FMTBcd.h"
#include "framework/Forms.h"
#include "framework/Menus.h"
#include "framework/SysUtils.h"
#include "framework/WinApi.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisGrid.h"
#include "kvlib/foundation/DBUtilsKv.h"
#include "kvlib/foundation/DropDownFormKv.h"
#include "kvlib/foundation/DynVarsKv.h"
#include "kvlib/grids/gridskv/InplaceEdit.h"
#include "kvlib/foundation/ToolCtrlsKv.h"

namespace axisbarkv {

// The memo types whose content is shown and edited as plain text when the grid's DrawMemoText is
// on; ftFmtMemo is not among them, although GetWordWrap wraps it.
bool IsMemoType(TFieldType T) { return T == ftMemo || T == ftOraClob || T == ftWideMemo; }

// The record that answers the link flags of every bar: made from the first grid that asks,
// freed with the program's statics.
std::unique_ptr<TAxisColCellParamsKv>& LinkFlagsParams() {
  // Handed out by reference so that the caller can fill the empty pointer on first use.
  static std::unique_ptr<TAxisColCellParamsKv> P;
  return P;
}

// Suspends a font's change event for a copy that must not count as the user's.
struct TFontChangeMute {
  TFont* Font;
  TNotifyEvent Saved;
  // The old handler is read before it is emptied, and the destructor puts it back even when the
  // copy throws. Without the mute, copying the grid's font into a bar would run FontChanged, which
  // sets cvFont, and the bar would stop following the grid from then on. The font must outlive
  // this object.
  explicit TFontChangeMute(TFont* F) : Font(F), Saved(F->GetOnChange()) { F->SetOnChange(TNotifyEvent()); }
  ~TFontChangeMute() { Font->SetOnChange(Saved); }
};

}  // namespace axisbarkv

// ---- Creation and destruction ----------------------------------------------------------------

namespace axisbarkv {

// Null for no collection and for a collection of another class, which is how a bar comes to have
// no grid.
TCustomDBAxisGridKv* GridOfCollection(TCollection* Collection) {
  auto* Bars = dynamic_cast<TGridAxisBarsKv*>(Collection);
  return Bars ? Bars->GetGrid() : nullptr;
}

// The grid of a collection that is not inside an update, which lays out once the new bar is in.
TCustomDBAxisGridKv* GridToLayOut(TCollection* Collection) {
  // With an update open the answer is null, so ten bars added between one BeginUpdate and
  // EndUpdate each give their layout block no grid.
  TCustomDBAxisGridKv* G = GridOfCollection(Collection);
  return G && Collection->GetUpdateCount() == 0 ? G : nullptr;
}

}  // namespace axisbarkv

// The base gets no collection, so the bar does not join while it is half built. The grid is
// therefore taken from the argument and not from GetCollection: DefaultFont needs it before the
// bar has joined.
TAxisBarKv::TAxisBarKv(TCollection* Collection) : TCollectionItem(nullptr) {
  using namespace axisbarkv;
  FGrid = GridOfCollection(Collection);
  if (FGrid) FCheckModifyColCellParamsKv.reset(FGrid->CreateColCellParams());
  // Destroyed at the closing brace, after SetCollection, so the block spans the moment the bar
  // joins its collection.
  TAxisGridLayoutBlockKv Layout(GridToLayOut(Collection));
  FDynProps = std::make_unique<TDynVarsKv>(this);
  FFont = std::make_unique<TFont>();
  // Copied before the change handler is attached; in the other order the copy could mark the font
  // of a new bar as assigned. Without a grid DefaultFont is FFont itself.
  FFont->Assign(DefaultFont());
  FFont->SetOnChange({this, &TAxisBarKv::FontChanged});
  FDropDownSpecRow = std::make_unique<TAxisBarSpecRowKv>(this);
  FDropDownSpecRow->SetOnChanged({this, &TAxisBarKv::DropDownSpecRowChanged});
  FDropDownBox = std::make_unique<TColumnDropDownBoxKv>(this);
  FMRUList = std::make_unique<TMRUListKv>(this);
  FMRUList->SetOnFillAutogenItems({this, &TAxisBarKv::FillMRUAutogenItems});
  FImageChangeLink = std::make_unique<TChangeLink>();
  FImageChangeLink->SetOnChange({this, &TAxisBarKv::ImageListChange});
  // Joined last, so that the grid's layout sees a whole bar.
  SetCollection(Collection);
}

TAxisBarKv::~TAxisBarKv() {
  // The list dataset outlives the bar: its filter event must not point here any more.
  try {
    // An exception that leaves a destructor ends the program, so a failure here is swallowed and
    // the remaining steps still run.
    RemoveListFilter();
  } catch (...) {
  }
  FreeDataListBox();
  // Leaving the collection here, while the members still exist, means that whatever the collection
  // does on removal meets a whole bar. This class's SetCollection also sets FGrid to null.
  SetCollection(nullptr);
  // The bar owns the link, so the image list must drop it before the unique_ptr frees it.
  if (FImageList) FImageList->UnRegisterChanges(FImageChangeLink.get());
}

TAxisBarEditButtonKv* TAxisBarKv::CreateEditButton() { return new TAxisBarEditButtonKv(nullptr); }

// The new object belongs to the caller; GetEditButtons puts it into a unique_ptr. The handler
// captures this bar, which is valid as long as the buttons do not outlive it.
TAxisBarEditButtonsKv* TAxisBarKv::CreateEditButtons() {
  auto* B = new TAxisBarEditButtonsKv(this, TAxisBarVisibleEditButtonKv::StaticClass());
  B->SetOnChanged([this](TObject*) { Changed(false); });
  return B;
}

TCellButtonsKv* TAxisBarKv::CreateCellButtons() {
  auto* B = new TCellButtonsKv(this, TCellButtonKv::StaticClass());
  B->SetOnChanged([this](TObject*) { Changed(false); });
  return B;
}

TAxisBarMainEditButtonKv* TAxisBarKv::CreateMainEditButton() {
  auto* B = new TAxisBarMainEditButtonKv(this);
  B->SetOnChanged([this](TObject*) { Changed(false); });
  return B;
}

TDBLookupDataKv* TAxisBarKv::CreateLookupData() { return new TDBLookupDataKv(this); }

// Made on first request, like the lookup data and the buttons below. Code that must not create the
// object as a side effect tests the member instead, as FontChanged does with FTitle and
// FCellButtons.
TAxisBarTitleKv* TAxisBarKv::GetTitle() {
  if (!FTitle) FTitle.reset(CreateTitle());
  return FTitle.get();
}

TDBLookupDataKv* TAxisBarKv::GetLookupParams() {
  if (!FLookupParams) FLookupParams.reset(CreateLookupData());
  return FLookupParams.get();
}

TAxisBarMainEditButtonKv* TAxisBarKv::GetEditButton() {
  if (!FEditButton) FEditButton.reset(CreateMainEditButton());
  return FEditButton.get();
}

TAxisBarEditButtonsKv* TAxisBarKv::GetEditButtons() {
  if (!FEditButtons) FEditButtons.reset(CreateEditButtons());
  return FEditButtons.get();
}

TCellButtonsKv* TAxisBarKv::GetCellButtons() {
  if (!FCellButtons) FCellButtons.reset(CreateCellButtons());
  return FCellButtons.get();
}
TAxisBarTitleKv* TAxisBarKv::CreateTitle() { return new TAxisBarTitleKv(this); }

Integer TAxisBarKv::GetDefaultRowHeight() { return FGrid ? FGrid->GetDefaultRowHeight() : 0; }

TEditButtonDrawBackTimeKv TAxisBarKv::GetEditButtonDrawBackTime() {
  return FGrid ? FGrid->GetAxisBarDefValues()->GetEditButtonDrawBackTime() : edbtWhenHotKv;
}

// ---- Collection item -----------------------------------------------------------------------------

void TAxisBarKv::SetCollection(TCollection* Value) {
  // The grid is worked out anew at each change of collection, so FGrid cannot go on pointing at
  // the grid of a collection the bar has left.
  TCollectionItem::SetCollection(Value);
  FGrid = axisbarkv::GridOfCollection(Value);
}

void TAxisBarKv::GridAttached(TCustomDBAxisGridKv* Grid) {
  FGrid = Grid;
  // The constructor makes this record only when it finds a grid; a bar attached later gets it
  // here. While it is null, CanModify skips its question to the cell parameters.
  if (Grid && !FCheckModifyColCellParamsKv) FCheckModifyColCellParamsKv.reset(Grid->CreateColCellParams());
}

String TAxisBarKv::GetDisplayName() const {
  if (!FFieldName.empty()) return FFieldName;
  return TCollectionItem::GetDisplayName();
}

String TAxisBarKv::GetName() const { return L"Column_" + IntToStr(GetIndex()) + L"_" + FFieldName; }

void TAxisBarKv::SetIndex(Integer Value) {
  auto* Bars = dynamic_cast<TGridAxisBarsKv*>(GetCollection());
  // In the default state with an active link the dataset's own field moves too. Value counts the
  // link's fields, which need not match the dataset's order, so the index is read from the field
  // found there: if link position 2 holds dataset field 5, this bar's field goes to 5.
  if (Bars && FGrid && Bars->GetState() == csDefault && FGrid->GetDataLink()->GetActive()) {
    TField* Target = FGrid->GetDataLink()->GetFields(Value);
    if (Target && GetField() && GetField() != Target) GetField()->SetIndex(Target->GetIndex());
  }
  Integer Old = GetIndex();
  // Sent before the base moves the item, so the receiver still sees the old position. With 4 bars
  // only 0 to 3 pass the test; a move to the present position sends nothing.
  if (Bars && Old >= 0 && Old != Value && Value >= 0 && Value < Bars->GetCount()) Bars->AxisBarChanged(this, 2);
  TCollectionItem::SetIndex(Value);
}

void TAxisBarKv::Changed(bool AllItems) { TCollectionItem::Changed(AllItems); }

// ---- Field binding -------------------------------------------------------------------------------

TField* TAxisBarKv::GetField() {
  // The field is looked up on demand and kept. While there is no name, grid or dataset the answer
  // is null and nothing is remembered, so a later call tries again.
  if (FField) return FField;
  if (FFieldName.empty() || !FGrid) return FField;
  TDataSet* DataSet = FGrid->GetDataLink()->GetDataSet();
  if (!DataSet) return FField;
  // A closed dataset with default fields creates them when it opens, so there is nothing to find
  // yet.
  if (!DataSet->GetActive() && DataSet->GetDefaultFields()) return FField;
  TField* Found = DataSet->FindField(FFieldName);
  if (Found != FField) {
    // Set before the lookup state is updated, so a call back into GetField returns at its first
    // line instead of searching again. The name then takes the field's own spelling, and the grid
    // asks to be told when the field is freed, since the bar holds a plain pointer.
    FField = Found;
    if (Found) {
      FFieldName = Found->GetFieldName();
      FGrid->FreeNotification(Found);
      GetLookupParams()->UpdateLookupState();
    }
  }
  return FField;
}

// Losing the field normally keeps FFieldName, so GetField can find the field again by name later.
// With a name left, the lookup state is not updated on the loss.
void TAxisBarKv::SetField(TField* Value) {
  if (Value == FField) return;
  FField = Value;
  if (Value) {
    FFieldName = Value->GetFieldName();
    if (FGrid) FGrid->FreeNotification(Value);
    GetLookupParams()->UpdateLookupState();
  } else if (FFieldName.empty()) {
    GetLookupParams()->UpdateLookupState();
  }
  // A default bar stands for its field alone, so without the field it gives up its name and its
  // assigned values too.
  if (!Value && IsDefaultBar()) {
    FFieldName.clear();
    RestoreDefaults();
  }
  Changed(false);
}

// Unlike GetField this also searches a closed dataset, and it passes a miss on as null, which
// releases the field bound before. While the grid is loading nothing is searched, and GetField
// resolves the name later.
void TAxisBarKv::BindField() {
  TField* Found = nullptr;
  if (FGrid && !FFieldName.empty() && !FGrid->GetLoading()) {
    if (TDataSet* DataSet = FGrid->GetDataLink()->GetDataSet()) Found = DataSet->FindField(FFieldName);
  }
  SetField(Found);
}

void TAxisBarKv::SetFieldName(const String& Value) {
  if (FFieldName == Value) return;
  FFieldName = Value;
  BindField();
}

// ---- Assigned properties --------------------------------------------------------------------------

template <class T>
void TAxisBarKv::SetAssigned(TAxisBarKvValue Member, T& Field, const T& Value) {
  // An equal value is skipped only when the flag is already set. Giving a bar the colour it
  // already shows from the grid therefore still pins it: a later change of the grid's colour no
  // longer reaches that bar.
  if (FAssignedValues.Contains(Member) && Field == Value) return;
  Field = Value;
  FAssignedValues << Member;
  Changed(false);
}

TColor TAxisBarKv::DefaultColor() { return FGrid ? FGrid->GetColor() : clWindow; }
TColor TAxisBarKv::GetColor() { return FAssignedValues.Contains(cvColor) ? FColor : DefaultColor(); }
void TAxisBarKv::SetColor(TColor Value) { SetAssigned(cvColor, FColor, Value); }

// Without a grid the answer is FFont itself; callers compare the pointers so as not to copy a font
// onto itself.
TFont* TAxisBarKv::DefaultFont() { return FGrid ? FGrid->GetFont() : FFont.get(); }

void TAxisBarKv::RefreshDefaultFont() {
  if (FAssignedValues.Contains(cvFont)) return;
  TFont* Def = DefaultFont();
  if (Def == FFont.get()) return;
  axisbarkv::TFontChangeMute Mute(FFont.get());
  FFont->Assign(Def);
}

// While no font is assigned, FFont is a copy of the default that is brought up to date here, on
// request, so a change of the grid's font shows at the next call. The caller gets the bar's own
// object: changing it runs FontChanged and turns the font into an assigned one.
TFont* TAxisBarKv::GetFont() {
  if (!FAssignedValues.Contains(cvFont)) {
    TFont* Def = DefaultFont();
    // Compared by value, not by handle: asked per painted cell, a handle is looked up under a lock.
    // The colour is not part of the font's data.
    if (Def != FFont.get() && (!(Def->GetData() == FFont->GetData()) || Def->GetColor() != FFont->GetColor())) {
      axisbarkv::TFontChangeMute Mute(FFont.get());
      FFont->Assign(Def);
    }
  }
  return FFont.get();
}

void TAxisBarKv::SetFont(TFont* Value) {
  // The copy can run FontChanged, which sets the flag as well. Setting it again below makes the
  // outcome independent of whether the copy fired, for instance when both fonts were equal.
  FFont->Assign(Value);
  FAssignedValues << cvFont;
  Changed(false);
}

void TAxisBarKv::FontChanged(TObject*) {
  FAssignedValues << cvFont;
  // A title that follows the bar's font (outside a grid) follows it now.
  if (FTitle) FTitle->RefreshDefaultFont();
  // Tested through the member, because GetCellButtons would create the buttons just to refresh
  // them.
  if (FCellButtons) FCellButtons->RefreshDefaultFont();
  Changed(false);
}

TAlignment TAxisBarKv::DefaultAlignment() {
  TField* F = GetField();
  return F ? F->GetAlignment() : taLeftJustify;
}

TAlignment TAxisBarKv::GetAlignment() {
  return FAssignedValues.Contains(cvAlignment) ? FAlignment : DefaultAlignment();
}

void TAxisBarKv::SetAlignment(TAlignment Value) {
  // On a default bar with an active link the field itself is changed and no flag is set;
  // GetAlignment then reads the value back through DefaultAlignment. Other users of the same field
  // see the change too. SetReadOnly follows the same rule.
  if (IsDefaultBar() && FGrid && FGrid->GetDataLink()->GetActive() && GetField()) {
    GetField()->SetAlignment(Value);
    return;
  }
  SetAssigned(cvAlignment, FAlignment, Value);
}

// True freezes the present default as the bar's own value: over a right-aligned field FAlignment
// becomes taRightJustify and stays so when the field changes. False drops the flag, and the bar
// follows the field again.
void TAxisBarKv::SetAlignmentStored(bool Value) {
  if (Value && !FAssignedValues.Contains(cvAlignment)) {
    FAlignment = DefaultAlignment();
    FAssignedValues << cvAlignment;
    Changed(false);
  } else if (!Value && FAssignedValues.Contains(cvAlignment)) {
    FAssignedValues >> cvAlignment;
    Changed(false);
  }
}

// Either the grid or the field is enough to make the default read-only. An assigned False hides
// both from GetReadOnly, which is why CanModify asks the grid and the field again.
bool TAxisBarKv::DefaultReadOnly() {
  TField* F = GetField();
  return (FGrid && FGrid->GetReadOnly()) || (F && F->GetReadOnly());
}

bool TAxisBarKv::GetReadOnly() { return FAssignedValues.Contains(cvReadOnly) ? FReadonly : DefaultReadOnly(); }

void TAxisBarKv::SetReadOnly(bool Value) {
  if (IsDefaultBar() && FGrid && FGrid->GetDataLink()->GetActive() && GetField()) {
    GetField()->SetReadOnly(Value);
    return;
  }
  SetAssigned(cvReadOnly, FReadonly, Value);
}

TImeMode TAxisBarKv::DefaultImeMode() { return FGrid ? FGrid->GetImeMode() : FImeMode; }
String TAxisBarKv::DefaultImeName() { return FGrid ? FGrid->GetImeName() : FImeName; }
TImeMode TAxisBarKv::GetImeMode() { return FAssignedValues.Contains(cvImeMode) ? FImeMode : DefaultImeMode(); }
String TAxisBarKv::GetImeName() { return FAssignedValues.Contains(cvImeName) ? FImeName : DefaultImeName(); }

void TAxisBarKv::SetImeMode(TImeMode Value) {
  // Other than in SetAssigned, a value equal to the default is not pinned while the flag is unset,
  // so the bar goes on following the grid. SetImeName works the same way.
  if (FAssignedValues.Contains(cvImeMode) || Value != DefaultImeMode()) {
    FImeMode = Value;
    FAssignedValues << cvImeMode;
  }
  Changed(false);
}

void TAxisBarKv::SetImeName(const String& Value) {
  if (FAssignedValues.Contains(cvImeName) || Value != DefaultImeName()) {
    FImeName = Value;
    FAssignedValues << cvImeName;
  }
  Changed(false);
}

// Without an assigned value, text and memo fields wrap and other types do not; a bar without a
// grid or field does not wrap either.
bool TAxisBarKv::GetWordWrap() {
  if (FAssignedValues.Contains(cvWordWrap)) return FWordWrap;
  TField* F = GetField();
  if (!FGrid || !F) return false;
  switch (F->GetDataType()) {
    case ftString: case ftMemo: case ftFmtMemo: case ftWideString: case ftOraClob: case ftWideMemo:
      return true;
    default:
      return false;
  }
}

void TAxisBarKv::SetWordWrap(bool Value) {
  // The effective value is read before the flag goes in. Setting True on a memo bar that already
  // wraps by default pins the value but reports no change.
  bool Old = GetWordWrap();
  FWordWrap = Value;
  FAssignedValues << cvWordWrap;
  if (Old != Value) Changed(false);
}

String TAxisBarKv::GetLookupDisplayFields() {
  return FAssignedValues.Contains(cvLookupDisplayFields) ? FLookupDisplayFields
                                                         : GetLookupParams()->GetLookupDisplayFieldName();
}

void TAxisBarKv::SetLookupDisplayFields(const String& Value) {
  // A text equal to the lookup's own display field is not pinned, but the drop-down list below is
  // given the new list field in either case.
  if (FAssignedValues.Contains(cvLookupDisplayFields) || Value != GetLookupParams()->GetLookupDisplayFieldName()) {
    FLookupDisplayFields = Value;
    FAssignedValues << cvLookupDisplayFields;
  }
  if (IPopupDataGridBoxKv* Box = GetDataListBox()) Box->SetListField(Value);
  Changed(false);
}

// A Boolean field shows checkboxes unless the bar says otherwise, and through GetBarType that
// decides before any lookup or list.
bool TAxisBarKv::GetCheckboxes() {
  if (FAssignedValues.Contains(cvCheckboxes)) return FCheckboxes;
  TField* F = GetField();
  return F && F->GetDataType() == ftBoolean;
}
void TAxisBarKv::SetCheckboxes(bool Value) { SetAssigned(cvCheckboxes, FCheckboxes, Value); }

// Each getter built here answers the bar's member when it is assigned, then the grid-wide bar
// default, and Fallback without a grid. The pasted names must exist on both sides: the member F
// plus Name in the bar, and Get plus Name in the grid's defaults.
#define AXISBARKV_DEFVALUE_PROP(Name, Member, Fallback)                                                   \
  bool TAxisBarKv::Get##Name() {                                                                          \
    if (FAssignedValues.Contains(Member)) return F##Name;                                                 \
    return FGrid ? FGrid->GetAxisBarDefValues()->Get##Name() : Fallback;                                  \
  }
AXISBARKV_DEFVALUE_PROP(AlwaysShowEditButton, cvAlwaysShowEditButton, false)
AXISBARKV_DEFVALUE_PROP(EndEllipsis, cvEndEllipsis, false)
AXISBARKV_DEFVALUE_PROP(AutoDropDown, cvAutoDropDown, false)
AXISBARKV_DEFVALUE_PROP(DblClickNextVal, cvDblClickNextVal, false)
AXISBARKV_DEFVALUE_PROP(ToolTips, cvToolTips, false)
AXISBARKV_DEFVALUE_PROP(DropDownSizing, cvDropDownSizing, false)
AXISBARKV_DEFVALUE_PROP(DropDownShowTitles, cvDropDownShowTitles, false)
AXISBARKV_DEFVALUE_PROP(HighlightRequired, cvHighlightRequired, false)
#undef AXISBARKV_DEFVALUE_PROP

void TAxisBarKv::SetAlwaysShowEditButton(bool Value) {
  SetAssigned(cvAlwaysShowEditButton, FAlwaysShowEditButton, Value);
}
void TAxisBarKv::SetEndEllipsis(bool Value) { SetAssigned(cvEndEllipsis, FEndEllipsis, Value); }
void TAxisBarKv::SetHighlightRequired(bool Value) { SetAssigned(cvHighlightRequired, FHighlightRequired, Value); }

namespace axisbarkv {
// Stores without a change notification.
void SetQuiet(TAxisBarKvValues& Assigned, TAxisBarKvValue Member, bool& Field, bool Value) {
  // The flag goes in even when the value equals the current default, so from then on the bar no
  // longer follows the grid-wide setting.
  if (!Assigned.Contains(Member) || Field != Value) {
    Field = Value;
    Assigned << Member;
  }
}
}  // namespace axisbarkv

void TAxisBarKv::SetAutoDropDown(bool Value) { axisbarkv::SetQuiet(FAssignedValues, cvAutoDropDown, FAutoDropDown, Value); }
void TAxisBarKv::SetDblClickNextVal(bool Value) {
  axisbarkv::SetQuiet(FAssignedValues, cvDblClickNextVal, FDblClickNextVal, Value);
}
void TAxisBarKv::SetToolTips(bool Value) { axisbarkv::SetQuiet(FAssignedValues, cvToolTips, FToolTips, Value); }
void TAxisBarKv::SetDropDownSizing(bool Value) {
  axisbarkv::SetQuiet(FAssignedValues, cvDropDownSizing, FDropDownSizing, Value);
}
void TAxisBarKv::SetDropDownShowTitles(bool Value) {
  axisbarkv::SetQuiet(FAssignedValues, cvDropDownShowTitles, FDropDownShowTitles, Value);
}

TTextLayout TAxisBarKv::GetLayout() {
  if (FAssignedValues.Contains(cvLayout)) return FLayout;
  return FGrid ? FGrid->GetAxisBarDefValues()->GetLayout() : tlTop;
}
void TAxisBarKv::SetLayout(TTextLayout Value) { SetAssigned(cvLayout, FLayout, Value); }

TBiDiMode TAxisBarKv::GetBiDiMode() {
  if (FAssignedValues.Contains(cvBiDiMode)) return FBiDiMode;
  return FGrid ? FGrid->GetBiDiMode() : FBiDiMode;
}
void TAxisBarKv::SetBiDiMode(TBiDiMode Value) { SetAssigned(cvBiDiMode, FBiDiMode, Value); }

// The default follows the bar type: bars showing images, checkboxes, graphics or an in-content
// button take no text editing, the others do.
bool TAxisBarKv::GetTextEditing() {
  if (FAssignedValues.Contains(cvTextEditing)) return FTextEditing;
  switch (GetBarType()) {
    case ctKeyImageList: case ctCheckboxes: case ctGraphicData: case ctInContentCellButton:
      return false;
    default:
      return true;
  }
}

void TAxisBarKv::SetTextEditing(bool Value) {
  // A value equal to the default is normally not pinned. While the grid is loading it is, because
  // the default comes from GetBarType and can still change as lists and lookups arrive.
  if (FAssignedValues.Contains(cvTextEditing) || Value != GetTextEditing() || (FGrid && FGrid->GetLoading())) {
    FTextEditing = Value;
    FAssignedValues << cvTextEditing;
  }
  Changed(false);
}

bool TAxisBarKv::GetLimitTextToListValues() {
  if (FLimitTextToListValuesStored) return FLimitTextToListValues;
  TAxisBarKvType T = GetBarType();
  // By default a text outside the list is refused for lookups and key lists, unless an OnNotInList
  // handler exists that could add it.
  return (T == ctLookupField || T == ctKeyPickList) && !FOnNotInList;
}

void TAxisBarKv::SetLimitTextToListValues(bool Value) {
  if (!FLimitTextToListValuesStored || FLimitTextToListValues != Value) {
    FLimitTextToListValuesStored = true;
    FLimitTextToListValues = Value;
  }
}

void TAxisBarKv::SetLimitTextToListValuesStored(bool Value) {
  if (Value) {
    // Read before the flag is set, so what gets frozen is the value in effect now.
    FLimitTextToListValues = GetLimitTextToListValues();
    FLimitTextToListValuesStored = true;
  } else {
    // Cleared before the getter is asked; in the other order the getter would return the old
    // member instead of the default.
    FLimitTextToListValuesStored = false;
    FLimitTextToListValues = GetLimitTextToListValues();
  }
}

// ---- Stored rules ---------------------------------------------------------------------------------

bool TAxisBarKv::IsColorStored() { return FAssignedValues.Contains(cvColor) && FColor != DefaultColor(); }
bool TAxisBarKv::IsReadOnlyStored() { return FAssignedValues.Contains(cvReadOnly) && FReadonly != DefaultReadOnly(); }
bool TAxisBarKv::IsImeModeStored() { return FAssignedValues.Contains(cvImeMode) && FImeMode != DefaultImeMode(); }
bool TAxisBarKv::IsImeNameStored() { return FAssignedValues.Contains(cvImeName) && FImeName != DefaultImeName(); }
bool TAxisBarKv::IsLookupDisplayFieldsStored() {
  return FAssignedValues.Contains(cvLookupDisplayFields) &&
         FLookupDisplayFields != GetLookupParams()->GetLookupDisplayFieldName();
}

// Assigned and different from what the grid-wide bar defaults say.
#define AXISBARKV_DEFVALUE_STORED(Name, Member)                                                      \
  bool TAxisBarKv::Is##Name##Stored() {                                                              \
    if (!FAssignedValues.Contains(Member)) return false;                                             \
    FAssignedValues >> Member;                                                                       \
    auto Def = Get##Name();                                                                          \
    FAssignedValues << Member;                                                                       \
    return F##Name != Def;                                                                           \
  }
// Each of these takes the flag out for a moment so that the getter answers the default, then puts
// it back and compares. With FEndEllipsis true and a grid default of true the answer is false, and
// nothing is streamed. The set is changed directly, so no change is reported.
AXISBARKV_DEFVALUE_STORED(AlwaysShowEditButton, cvAlwaysShowEditButton)
AXISBARKV_DEFVALUE_STORED(EndEllipsis, cvEndEllipsis)
AXISBARKV_DEFVALUE_STORED(AutoDropDown, cvAutoDropDown)
AXISBARKV_DEFVALUE_STORED(DblClickNextVal, cvDblClickNextVal)
AXISBARKV_DEFVALUE_STORED(ToolTips, cvToolTips)
AXISBARKV_DEFVALUE_STORED(DropDownSizing, cvDropDownSizing)
AXISBARKV_DEFVALUE_STORED(DropDownShowTitles, cvDropDownShowTitles)
AXISBARKV_DEFVALUE_STORED(Layout, cvLayout)
AXISBARKV_DEFVALUE_STORED(HighlightRequired, cvHighlightRequired)
AXISBARKV_DEFVALUE_STORED(TextEditing, cvTextEditing)
#undef AXISBARKV_DEFVALUE_STORED

// ---- Copying --------------------------------------------------------------------------------------

void TAxisBarKv::Assign(TPersistent* Source) {
  auto* Src = dynamic_cast<TAxisBarKv*>(Source);
  if (!Src) {
    TCollectionItem::Assign(Source);
    return;
  }
  TCollection* Bars = GetCollection();
  if (Bars) Bars->BeginUpdate();
  struct TEnd {
    TCollection* C;
    // EndUpdate runs on every way out of Assign, an exception included. Destructors are noexcept
    // by default; noexcept(false) lets an exception from EndUpdate reach the caller instead of
    // ending the program.
    ~TEnd() noexcept(false) {
      if (C) C->EndUpdate();
    }
  } End{Bars};
  // Flagged values are copied only where the source has them assigned. The others stay at this
  // bar's defaults, so a bar copied into another grid takes that grid's colour and font.
  TAxisBarKvValues A = Src->FAssignedValues;
  RestoreDefaults();
  // The field comes first because later steps depend on it: SetAlignment and SetReadOnly may write
  // into it, and the default SetTextEditing compares with comes from the bar type.
  SetFieldName(Src->FFieldName);
  if (A.Contains(cvColor)) SetColor(Src->FColor);
  if (A.Contains(cvFont)) SetFont(Src->FFont.get());
  if (A.Contains(cvImeMode)) SetImeMode(Src->FImeMode);
  if (A.Contains(cvImeName)) SetImeName(Src->FImeName);
  if (A.Contains(cvAlignment)) SetAlignment(Src->FAlignment);
  if (A.Contains(cvReadOnly)) SetReadOnly(Src->FReadonly);
  SetCaseInsensitiveTextSearch(Src->FCaseInsensitiveTextSearch);
  if (!GetLookupParams()->GetLookupInDataField()) GetLookupParams()->Assign(Src->GetLookupParams());
  if (Src->FLimitTextToListValuesStored) SetLimitTextToListValues(Src->FLimitTextToListValues);
  GetTitle()->Assign(Src->GetTitle());
  SetDropDownRows(Src->FDropDownRows);
  SetButtonStyle(Src->GetButtonStyle());
  // The member is passed rather than GetPickList, which would create an empty list in the source.
  // A null member clears the list here; the key list is handled alike.
  SetPickList(Src->FPickList.get());
  SetPopupMenu(Src->GetPopupMenu());
  if (A.Contains(cvWordWrap)) SetWordWrap(Src->FWordWrap);
  if (A.Contains(cvEndEllipsis)) SetEndEllipsis(Src->FEndEllipsis);
  SetDropDownWidth(Src->FDropDownWidth);
  if (A.Contains(cvLookupDisplayFields)) SetLookupDisplayFields(Src->FLookupDisplayFields);
  if (A.Contains(cvAutoDropDown)) SetAutoDropDown(Src->FAutoDropDown);
  if (A.Contains(cvAlwaysShowEditButton)) SetAlwaysShowEditButton(Src->FAlwaysShowEditButton);
  SetKeyList(Src->FKeyList.get());
  if (A.Contains(cvCheckboxes)) SetCheckboxes(Src->FCheckboxes);
  SetIncrement(Src->FIncrement);
  if (A.Contains(cvToolTips)) SetToolTips(Src->FToolTips);
  SetTag(Src->FTag);
  SetVisible(Src->FVisible);
  SetImageList(Src->GetImageList());
  SetNotInKeyListIndex(Src->FNotInKeyListIndex);
  if (A.Contains(cvDblClickNextVal)) SetDblClickNextVal(Src->FDblClickNextVal);
  if (A.Contains(cvDropDownSizing)) SetDropDownSizing(Src->FDropDownSizing);
  if (A.Contains(cvDropDownShowTitles)) SetDropDownShowTitles(Src->FDropDownShowTitles);
  SetOnNotInList(Src->FOnNotInList);
  SetOnUpdateData(Src->FOnUpdateData);
  GetEditButton()->SetOnClick(Src->GetEditButton()->GetOnClick());
  GetEditButton()->SetOnDown(Src->GetEditButton()->GetOnDown());
  GetEditButtons()->Assign(Src->GetEditButtons());
  FDropDownBox->Assign(Src->FDropDownBox.get());
  FMRUList->Assign(Src->FMRUList.get());
  SetDisplayFormat(Src->FDisplayFormat);
  SetEditMask(Src->FEditMask);
  SetShowImageAndText(Src->FShowImageAndText);
  if (A.Contains(cvLayout)) SetLayout(Src->FLayout);
  // Everything else the bar streams, so that bars loaded through Assign lose nothing.
  if (A.Contains(cvHighlightRequired)) SetHighlightRequired(Src->FHighlightRequired);
  if (A.Contains(cvBiDiMode)) SetBiDiMode(Src->FBiDiMode);
  if (A.Contains(cvTextEditing)) SetTextEditing(Src->FTextEditing);
  GetCellButtons()->Assign(Src->GetCellButtons());
  FDynProps->Assign(Src->FDynProps.get());
  // The special row's copy takes the effective colour as its own: only a row in use is copied.
  if (Src->FDropDownSpecRow->GetVisible() || Src->FDropDownSpecRow->IsColorStored())
    FDropDownSpecRow->Assign(Src->FDropDownSpecRow.get());
  SetCellDataIsLink(Src->FCellDataIsLink);
  TAxisBarMainEditButtonKv* Main = GetEditButton();
  TAxisBarMainEditButtonKv* SrcMain = Src->GetEditButton();
  Main->Assign(SrcMain);
  Main->GetDropDownFormParams()->Assign(SrcMain->GetDropDownFormParams());
  Main->SetVisibleStored(SrcMain->GetVisibleStored());
  if (SrcMain->GetVisibleStored()) Main->SetVisible(SrcMain->GetVisible());
}

// ---- Plain properties -------------------------------------------------------------------------------

void TAxisBarKv::SetDynProps(TDynVarsKv* Value) { FDynProps->Assign(Value); }

TPicture* TAxisBarKv::GetPictureFromBlobField() { return FGrid ? FGrid->GetPictureForField(this) : nullptr; }

void TAxisBarKv::InvalidateGrid() {
  if (FGrid) FGrid->Invalidate();
}

void TAxisBarKv::SetDisplayFormat(const String& Value) {
  if (FDisplayFormat == Value) return;
  FDisplayFormat = Value;
  Changed(false);
}

void TAxisBarKv::SetEditMask(const String& Value) {
  if (FEditMask == Value) return;
  FEditMask = Value;
  Changed(false);
}

void TAxisBarKv::SetDropDownWidth(Integer Value) {
  if (FDropDownWidth == Value) return;
  FDropDownWidth = Value;
  Changed(false);
}

void TAxisBarKv::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  // Showing or hiding a bar shifts its neighbours, so the change is reported for all items and not
  // just for this one.
  Changed(true);
}

void TAxisBarKv::SetShowImageAndText(bool Value) {
  if (FShowImageAndText == Value) return;
  FShowImageAndText = Value;
  Changed(false);
}

void TAxisBarKv::SetNotInKeyListIndex(Integer Value) {
  if (FNotInKeyListIndex == Value) return;
  FNotInKeyListIndex = Value;
  InvalidateGrid();
}

TStrings* TAxisBarKv::GetKeyList() {
  if (!FKeyList) {
    FKeyList = std::make_unique<TStringList>();
    // Keys that differ in case alone, such as a and A, are different keys.
    FKeyList->SetCaseSensitive(true);
  }
  return FKeyList.get();
}

void TAxisBarKv::SetKeyList(TStrings* Value) {
  if (!Value)
    FKeyList.reset();
  else
    GetKeyList()->Assign(Value);
  InvalidateGrid();
}

TStrings* TAxisBarKv::GetPickList() {
  if (!FPickList) FPickList = std::make_unique<TStringList>();
  return FPickList.get();
}

void TAxisBarKv::SetPickList(TStrings* Value) {
  if (!Value)
    FPickList.reset();
  else
    GetPickList()->Assign(Value);
}

TCustomImageList* TAxisBarKv::GetImageList() const { return FImageList; }

void TAxisBarKv::SetImageList(TCustomImageList* Value) {
  if (FImageList == Value) return;
  // One link serves the bar, so it is taken from the old list before the new one gets it;
  // otherwise the old list would go on repainting this grid.
  if (FImageList) FImageList->UnRegisterChanges(FImageChangeLink.get());
  FImageList = Value;
  if (Value) {
    Value->RegisterChanges(FImageChangeLink.get());
    if (FGrid) FGrid->FreeNotification(Value);
  }
  InvalidateGrid();
}

void TAxisBarKv::ImageListChange(TObject*) { InvalidateGrid(); }

TPopupMenu* TAxisBarKv::GetPopupMenu() const { return FPopupMenu; }

void TAxisBarKv::SetPopupMenu(TPopupMenu* Value) {
  FPopupMenu = Value;
  if (Value && FGrid) FGrid->FreeNotification(Value);
}

// The style is kept in the main edit button, so reading it creates that button when it does not
// exist yet.
TCellButtonStyleKv TAxisBarKv::GetButtonStyle() { return GetEditButton()->GetButtonStyle(); }
void TAxisBarKv::SetButtonStyle(TCellButtonStyleKv Value) { GetEditButton()->SetButtonStyle(Value); }

void TAxisBarKv::DropDownSpecRowChanged(TObject*) {
  Changed(false);
  if (FDataListBox) FDataListBox->SetSpecRow(FDropDownSpecRow.get());
}

void TAxisBarKv::DoCellDataLinkClick() {
  if (FOnCellDataLinkClick) FOnCellDataLinkClick(FGrid, this);
}

void TAxisBarKv::NotifyLookupChanged() {
  if (FGrid) FGrid->FillLookupValues(this);
}

void TAxisBarKv::SetTextArea(const TRect&) {
  throw Exception(L" TAxisBarKv.SetTextArea must be realized in the inherited class.");
}

void TAxisBarKv::GetValueAsVariant(Variant& Value) {
  TField* F = GetField();
  Value = F ? F->GetAsVariant() : Variant(Null);
}

void TAxisBarKv::SetValueFromVariantText(const Variant& Value) { SetValueAsText(VarToStr(Value)); }

void TAxisBarKv::RestoreDefaults() {
  // Noted before the set is emptied below, because afterwards nothing tells that the bar had a
  // font of its own.
  bool FontWasAssigned = FAssignedValues.Contains(cvFont);
  GetTitle()->RestoreDefaults();
  FAssignedValues = TAxisBarKvValues();
  // Must follow the emptying of the set: with cvFont still there the call returns at once and the
  // old font stays.
  RefreshDefaultFont();
  FPickList.reset();
  GetEditButton()->SetButtonStyle(cbsAuto);
  Changed(FontWasAssigned);
  FKeyList.reset();
}

// ---- The value shown ----------------------------------------------------------------------------

bool TAxisBarKv::GridDataSetActive() { return FGrid && FGrid->DataSetActive(); }
bool TAxisBarKv::GridLinkActive() { return FGrid && FGrid->GetDataLink()->GetActive(); }

// The order of the tests is the precedence when several apply. With a key list, a pick list and an
// image list together, FShowImageAndText decides: False gives ctKeyImageList, True gives
// ctKeyPickList. A key list with neither a pick list nor images ends as ctCommon.
TAxisBarKvType TAxisBarKv::GetBarType() {
  if (GetCellButtons()->InContentButtonCount() > 0) return ctInContentCellButton;
  if (GetCheckboxes()) return ctCheckboxes;
  if (GetLookupParams()->LookupIsSetUp()) return ctLookupField;
  if (FDropDownBox->GetListSource()) return ctDataList;
  TField* F = GetField();
  if (F && F->IsBlob() && F->GetDataType() == ftGraphic && FGrid && FGrid->GetDrawGraphicData()) return ctGraphicData;
  if (HasPickList() && !HasKeyList()) return ctPickList;
  if (FImageList && !FShowImageAndText) return ctKeyImageList;
  if (HasKeyList() && HasPickList()) return ctKeyPickList;
  return ctCommon;
}

String FormatFieldValue(TField* Field, const String& Format) {
  if (Format.empty()) return Field->GetDisplayText();
  // Caught before the formatting, since a null number read as a float is 0 and would be shown as
  // one.
  if (Field->IsNull()) return String();
  TFieldType T = Field->GetDataType();
  // Formatted from the BCD itself: a trip through a double would lose digits beyond about the
  // fifteenth.
  if (T == ftFMTBcd) return FormatBcd(Format, Field->GetAsBCD());
  if (IsNumericFieldType(T)) return FormatFloat(Format, Field->GetAsFloat());
  if (T == ftDate || T == ftTime || T == ftDateTime || T == ftTimeStamp) {
    String S;
    DateTimeToString(S, Format, Field->GetAsDateTime());
    return S;
  }
  return String();
}

// The sources are tried in order: an active lookup, the key list, memo text, then the field with
// the display format. An image bar has no text unless an active lookup supplies it.
String TAxisBarKv::DisplayText() {
  if (!GridDataSetActive()) return String();
  TDBLookupDataKv* Lookup = GetLookupParams();
  if (Lookup->GetLookupActive() && GridLinkActive()) {
    // The special row's text stands in for the looked-up one when the key equals the row's value,
    // or when the key fields are null and the row is set to show for that.
    if (FDropDownSpecRow->GetVisible()) {
      Variant Key;
      Lookup->GetKeyValue(Key);
      if (DBVarValuesEqual(Key, FDropDownSpecRow->GetValue()) ||
          (FDropDownSpecRow->GetShowIfNotInKeyList() && Lookup->GetKeyFieldsIsNull()))
        return FDropDownSpecRow->GetCellText(0);
    }
    Variant Value;
    Lookup->GetLookupValue(Value);
    return FieldValueToDisplayText(Value, Lookup->GetLookupDisplayField(), FDisplayFormat);
  }
  TField* F = GetField();
  if (!F || GetBarType() == ctKeyImageList) return String();
  if (HasKeyList()) {
    // The two lists run in parallel. With keys M, F and picks Male, Female, the field text F is
    // found at 1 and shows Female. X gives -1 and falls to FNotInKeyListIndex, whose published
    // default of -1 leaves the cell empty.
    Integer I = FKeyList->IndexOf(F->GetText());
    // The pick list may be missing or shorter than the key list. A count of 0 makes both range
    // tests fail, so the null pointer is not followed.
    Integer PickCount = FPickList ? FPickList->GetCount() : 0;
    if (I >= 0 && I < PickCount) return FPickList->GetStrings(I);
    if (FNotInKeyListIndex >= 0 && FNotInKeyListIndex < PickCount) return FPickList->GetStrings(FNotInKeyListIndex);
    return String();
  }
  if (FGrid->GetDrawMemoText() && axisbarkv::IsMemoType(F->GetDataType())) return F->GetAsString();
  return FormatFieldValue(F, FDisplayFormat);
}

// The text an editor starts from. Key lists and lookups give what the cell displays, other fields
// their raw text and not the one made with FDisplayFormat.
String TAxisBarKv::EditText() {
  if (GetBarType() == ctKeyImageList) return String();
  if (HasKeyList()) return DisplayText();
  TField* F = GetField();
  if (!F) return String();
  if (FGrid && FGrid->GetDrawMemoText() && axisbarkv::IsMemoType(F->GetDataType())) return F->GetAsString();
  if (GetBarType() == ctLookupField) return DisplayText();
  if (!F->GetEditMask().empty()) return FormatMaskTextKv(F->GetEditMask(), F->GetText());
  return F->GetText();
}

Variant TAxisBarKv::EditValue() {
  Variant V = Null;
  if (HasKeyList()) return DisplayText();
  TField* F = GetField();
  if (!F) return V;
  if (FGrid && FGrid->GetDrawMemoText() && axisbarkv::IsMemoType(F->GetDataType())) return F->GetAsString();
  if (GetBarType() == ctLookupField) return DisplayText();
  return F->GetAsVariant();
}

// The index comes from the key list, else from the pick list, else from the number in the field:
// an integer field holding 3 shows image 3. A null, a text not found or a failed conversion gives
// -1, which is replaced by FNotInKeyListIndex; other negative numbers are returned as they are.
Integer TAxisBarKv::GetImageIndex() {
  TField* F = GetField();
  if (!F || !GridLinkActive()) return -1;
  Integer R;
  if (HasKeyList())
    R = FKeyList->IndexOf(F->GetText());
  else if (HasPickList())
    R = StringsIndexOfKv(FPickList.get(), F->GetText());
  else if (F->IsNull() || !IsNumericFieldType(F->GetDataType()))
    R = -1;
  else {
    try {
      R = F->GetAsInteger();
    } catch (const Exception&) {
      R = -1;
    }
  }
  return R == -1 ? FNotInKeyListIndex : R;
}

Integer TAxisBarKv::GetCellHeight(Integer Row) { return FGrid ? FGrid->GetRowHeights(Row) : 0; }

bool TAxisBarKv::CurLineWordWrap(Integer RowHeight) {
  if (!GetWordWrap() || !FGrid) return false;
  TCanvas* Canvas = FGrid->GetCanvas();
  // The grid's canvas is borrowed for measuring: its font is saved, replaced by the bar's,
  // measured and put back, so that painting in progress keeps its font.
  TFont* Saved = new TFont();
  std::unique_ptr<TFont> Guard(Saved);
  Saved->Assign(Canvas->GetFont());
  Canvas->GetFont()->Assign(GetFont());
  TEXTMETRICW TM{};
  GetTextMetricsW(Canvas->GetHandle(), &TM);
  Canvas->GetFont()->Assign(Saved);
  // True when the row is taller than one line of text. With an interlinear of 4 and a text height
  // of 16, a row of 20 does not wrap and a row of 21 does.
  return FGrid->GetInterlinear() + TM.tmHeight < RowHeight;
}

// ---- Bidirectional rules ------------------------------------------------------------------------

bool TAxisBarKv::UseRightToLeftReading() { return SysLocale.MiddleEast && GetBiDiMode() != bdLeftToRight; }

// Mirrored alignment needs exactly bdRightToLeft and a field that allows it. Reading order changes
// in every mode but bdLeftToRight, and the scroll bar also moves in bdRightToLeftNoAlign.
bool TAxisBarKv::UseRightToLeftAlignment() {
  if (!SysLocale.MiddleEast || GetBiDiMode() != bdRightToLeft) return false;
  TField* F = GetField();
  return !F || OkToChangeFieldAlignment(F, GetAlignment());
}

bool TAxisBarKv::UseRightToLeftScrollBar() {
  TBiDiMode M = GetBiDiMode();
  return SysLocale.MiddleEast && (M == bdRightToLeft || M == bdRightToLeftNoAlign);
}

Integer TAxisBarKv::DrawTextBiDiModeFlagsReadingOnly() { return UseRightToLeftReading() ? DT_RTLREADING : 0; }

// ---- Cell parameters ------------------------------------------------------------------------------

void TAxisBarKv::FillColCellParams(TAxisColCellParamsKv* Params) {
  // Loads the record with the bar's values for the current record, ready for GetColCellParams to
  // adjust. Without a grid the position and the font are left as they were.
  if (FGrid) {
    TGridCoord Cell = FGrid->GetAxisBarCell(this);
    Params->SetCol(Cell.X);
    Params->SetRow(Cell.Y);
  }
  Params->SetState(TGridDrawState());
  if (FGrid) {
    // The font is copied into the grid's scratch font, so a style set through the record does not
    // reach the bar's own font, where it would count as assigned. The scratch font is shared: its
    // content holds until the next fill.
    FGrid->GetDummiFont()->Assign(GetFont());
    Params->SetFont(FGrid->GetDummiFont());
  }
  Params->SetBackground(GetColor());
  Params->SetAlignment(GetAlignment());
  Params->SetImageIndex(GetImageIndex());
  Params->SetText(DisplayText());
  Params->SetCheckboxState(cbUnchecked);
  Params->SetReadOnly(GetReadOnly());
  Params->SetTextEditing(GetTextEditing());
  Params->SetBlankCell(false);
  Params->SetTextIsLink(FCellDataIsLink);
  Params->SetImageIsLink(FCellDataIsLink);
  Params->SetAxisBarIndex(GetIndex());
}

void TAxisBarKv::GetColCellParams(bool, TAxisColCellParamsKv* Params) {
  if (!FGrid || !Params->GetFont()) return;
  TGridCoord Hot = FGrid->GetHotTrackCell();
  // Underlines the text while the mouse is over it in this cell. The style is changed on the font
  // the record holds, so the caller must supply one that may be altered.
  if (Hot.X == Params->GetCol() && Hot.Y == Params->GetRow() && FGrid->IsMouseOverCellText()) {
    TFontStyles S = Params->GetFont()->GetStyle();
    S << fsUnderline;
    Params->GetFont()->SetStyle(S);
  }
}

// Needs a grid; the two callers below test for it. The record is shared by the bars and refilled
// at each call, so a flag must be read before another bar asks.
TAxisColCellParamsKv* TAxisBarKv::LinkFlagsParams() {
  auto& P = axisbarkv::LinkFlagsParams();
  if (!P) P.reset(FGrid->CreateColCellParams());
  FillColCellParams(P.get());
  P->SetFont(FGrid->GetCanvas()->GetFont());
  GetColCellParams(false, P.get());
  return P.get();
}

bool TAxisBarKv::GetCellDataIsLink() { return FGrid ? LinkFlagsParams()->GetTextIsLink() : FCellDataIsLink; }
bool TAxisBarKv::GetCellImageIsLink() { return FGrid ? LinkFlagsParams()->GetImageIsLink() : FCellDataIsLink; }

// ---- Modify tests ---------------------------------------------------------------------------------

bool TAxisBarKv::CanModify(bool TryEdit) {
  // The verdict is built up from the grid and its link, the bar, and the field that would be
  // written. The cell parameters may then overrule it, and the dataset is put into edit mode last,
  // on request.
  bool Verdict = true;
  if (FGrid) {
    TAxisGridDataLinkKv* Link = FGrid->GetDataLink();
    if (FGrid->GetReadOnly() || !Link->GetActive() || Link->GetReadOnly()) Verdict = false;
  }
  if (GetReadOnly()) Verdict = false;
  TField* Tested = nullptr;
  if (GetLookupParams()->GetLookupActive()) {
    TFieldsArrKv Keys;
    GetLookupParams()->GetKeyFields(Keys);
    // A lookup is written through its key fields and not through the bar's field, so those are
    // tested. Without any key field there is nothing to write to.
    if (GetLookupParams()->GetKeyFieldNames().empty() || Keys.empty())
      Verdict = false;
    else {
      Tested = Keys[0];
      if (!FieldsArrCanModify(Keys)) Verdict = false;
    }
  } else {
    Tested = GetField();
    if (!Tested) Verdict = false;
  }
  if (Verdict && Tested) {
    // An ordinary field needs a grid that can edit or append, or no grid at all. A blob without
    // its own OnSetText must in addition be a memo that the grid draws as text, since only then is
    // there text to edit.
    if (!Tested->CanModify())
      Verdict = false;
    else if (!Tested->IsBlob() || Tested->GetOnSetText())
      Verdict = FGrid ? FGrid->CanAppendOrEdit() : true;
    else
      Verdict = FGrid && FGrid->GetDrawMemoText() && axisbarkv::IsMemoType(Tested->GetDataType()) &&
                FGrid->CanAppendOrEdit();
  }
  bool Result = Verdict;
  // The filling stores GetReadOnly, so the verdict is written over it afterwards. What
  // GetColCellParams leaves there replaces the verdict in both directions: it can lock a cell that
  // was editable or open one that was refused.
  if (FCheckModifyColCellParamsKv && CellParamsHooked()) {
    FillColCellParams(FCheckModifyColCellParamsKv.get());
    FCheckModifyColCellParamsKv->SetReadOnly(!Verdict);
    GetColCellParams(true, FCheckModifyColCellParamsKv.get());
    Result = !FCheckModifyColCellParamsKv->GetReadOnly();
  }
  // Only TryEdit changes the dataset's state. Edit may be turned down, so the answer is taken from
  // the link's editing state, and Modified is called only once editing has begun.
  if (TryEdit && Result && FGrid) {
    TAxisGridDataLinkKv* Link = FGrid->GetDataLink();
    Link->Edit();
    Result = Link->GetEditing();
    if (Result) Link->Modified();
  }
  return Result;
}

bool TAxisBarKv::CanEditAcceptKey(Char Key) {
  TField* F = GetField();
  // Without a field, typed text can go nowhere but to the update handler.
  if (!F) return bool(FOnUpdateData);
  // Key lists and lookups take the text of a list, not the field's own characters.
  if (HasKeyList() || GetLookupParams()->GetLookupActive()) return true;
  return F->IsValidChar(Key);
}

namespace {

// How many leading characters of Text the bar's field takes (CanEditAcceptKey per character, with
// what does not depend on the character asked once: a paste runs this for every cell); all of
// them without a field to check against. Answers false when the text is dropped whole (no field
// and no update handler to take it).
bool AcceptedPrefix(TAxisBarKv* Bar, TField* F, bool UpdateHandler, const String& Text, size_t& Count) {
  Count = Text.size();
  if (!F) return UpdateHandler;
  if (Bar->HasKeyList() || Bar->GetLookupParams()->GetLookupActive()) return true;
  // Stops at the first refused character: for a field taking digits, 12a4 gives 2.
  Count = 0;
  while (Count < Text.size() && F->IsValidChar(Text[Count])) ++Count;
  return true;
}

}  // namespace

// An empty text is accepted whenever there is a field or an update handler, since its prefix of 0
// equals its length.
bool TAxisBarKv::AcceptsEditText(const String& Text) {
  size_t Count;
  return AcceptedPrefix(this, GetField(), bool(FOnUpdateData), Text, Count) && Count == Text.size();
}

String TAxisBarKv::GetAcceptableEditText(const String& InputEditText) {
  TField* F = GetField();
  size_t I;
  if (!AcceptedPrefix(this, F, bool(FOnUpdateData), InputEditText, I)) return String();
  // Most texts keep every character: they are copied whole, not character by character.
  if (I == InputEditText.size()) return InputEditText;
  String R(InputEditText, 0, I);
  // Starts one past the refused character, which need not be asked again: 12a4 keeps 12, skips the
  // a at index 2 and appends 4, giving 124. F is not null here, because without a field the whole
  // text has already been returned or dropped.
  for (++I; I < InputEditText.size(); ++I)
    if (F->IsValidChar(InputEditText[I])) R += InputEditText[I];
  return R;
}

// A quicker test than CanModify: it asks no cell parameters and does not touch the dataset's
// state. An active lookup passes without a look at the bar's field, because its value goes into
// the key fields.
bool CanEditInplace(TAxisBarKv* AxisBar) {
  TCustomDBAxisGridKv* Grid = AxisBar->GetGrid();
  if (!AxisBar->GetVisible() || AxisBar->GetReadOnly() || !Grid || !Grid->GetDataLink()->GetActive()) return false;
  if (AxisBar->GetLookupParams()->GetLookupActive()) return true;
  TField* F = AxisBar->GetField();
  return F && !F->GetCalculated() && !F->GetReadOnly();
}

String GetAxisBarEditMask(TAxisBarKv* AxisBar) {
  TCustomDBAxisGridKv* Grid = AxisBar->GetGrid();
  if (!Grid || !Grid->GetDataLink()->GetActive()) return String();
  if (!AxisBar->GetEditMask().empty()) return AxisBar->GetEditMask();
  TField* F = AxisBar->GetField();
  // With a key list the edited text is an entry of the pick list, so the field's mask does not
  // apply to it; the bar's own mask, tested above, still does.
  if (F && !AxisBar->HasKeyList()) return F->GetEditMask();
  return String();
}

String GetAxisBarEditText(TAxisBarKv* AxisBar) {
  TCustomDBAxisGridKv* Grid = AxisBar->GetGrid();
  if (!Grid || !Grid->GetDataLink()->GetActive()) return String();
  String Text;
  TField* F = AxisBar->GetField();
  if (F) {
    // Cleared first, so that a key left by the cell edited before does not stay in the grid when
    // this bar has no key list.
    Grid->SetEditKeyValue(Null);
    if (AxisBar->HasKeyList()) {
      String Key = F->GetText();
      Grid->SetEditKeyValue(Key);
      Integer I = AxisBar->GetKeyList()->IndexOf(Key);
      if (I >= 0 && I < AxisBar->GetPickList()->GetCount()) Text = AxisBar->GetPickList()->GetStrings(I);
    } else if (Grid->GetDrawMemoText() && axisbarkv::IsMemoType(F->GetDataType())) {
      // Turns single line feeds into the CR LF pairs a Windows edit control needs to break lines.
      Text = AdjustLineBreaks(F->GetAsString());
    } else {
      Text = F->GetText();
    }
  }
  TAxisColCellParamsKv Params;
  Params.SetText(Text);
  Params.SetFont(Grid->GetCanvas()->GetFont());
  AxisBar->GetColCellParams(true, &Params);
  // The parameters may have changed the text, so the grid is given the same final text that is
  // returned.
  Grid->SetEditTextValue(Params.GetText());
  return Params.GetText();
}

void SetAxisBarEditText(TAxisBarKv* AxisBar, const String& Text) {
  if (TCustomDBAxisGridKv* Grid = AxisBar->GetGrid()) Grid->SetEditTextValue(Text);
}

bool GetAxisBarTextEditing(TAxisBarKv* AxisBar) {
  TAxisColCellParamsKv Params;
  AxisBar->FillColCellParams(&Params);
  TCustomDBAxisGridKv* Grid = AxisBar->GetGrid();
  // While the grid is loading, the bar's own setting is answered without asking GetColCellParams.
  if (!Grid || !Grid->GetLoading()) AxisBar->GetColCellParams(false, &Params);
  return Params.GetTextEditing();
}

TDataSet* GetListDataSet(TAxisBarKv* AxisBar) {
  // The drop-down box's own list source goes before the lookup; a source without a dataset falls
  // through to it.
  if (TDataSource* S = AxisBar->GetDropDownBox()->GetListSource())
    if (S->GetDataSet()) return S->GetDataSet();
  if (AxisBar->GetLookupParams()->LookupIsSetUp()) return AxisBar->GetLookupParams()->GetLookupDataSet();
  return nullptr;
}

String TAxisBarKv::GetDropDownBoxListField() {
  if (GetBarType() != ctDataList) return GetLookupParams()->GetLookupDisplayFieldName();
  // For a data list the field is chosen in steps: the one set in the box, then the list's field
  // with the same name as this bar's, then its first field. A list without fields gives an empty
  // name.
  String ListField = FDropDownBox->GetActualListField();
  if (!ListField.empty()) return ListField;
  TDataSource* S = FDropDownBox->GetListSource();
  TDataSet* DS = S ? S->GetDataSet() : nullptr;
  if (!DS) return String();
  if (TField* F = DS->FindField(FFieldName)) return F->GetFieldName();
  return DS->GetFields()->GetCount() > 0 ? DS->GetFields()->GetField(0)->GetFieldName() : String();
}

// ---- Writing a value ---------------------------------------------------------------------------------

namespace axisbarkv {

// The key of a lookup text: the record holding the whole text, the exact text before one without
// case, after OnNotInList had its chance to add it; found without touching the list's state,
// cursor or events (LookupListKeyOfText). An empty text clears the key. A text no record holds
// raises: a name its key does not hold must never be shown.
Variant LookupKeyOfText(TAxisBarKv* Bar, const String& Text) {
  if (Text.empty()) return EmptyParam;
  TDBLookupDataKv* Lookup = Bar->GetLookupParams();
  TDataSet* List = Lookup->GetLookupActive() ? GetListDataSet(Bar) : nullptr;
  const String Display = Lookup->GetLookupDisplayFieldName();
  if (List && List->GetActive() && !Display.empty()) {
    const String Keys = Lookup->GetLookupKeyFieldNames();
    Variant Key;
    bool Found = LookupListKeyOfText(List, Display, Text, Keys, Key);
    if (!Found && Bar->GetOnNotInList()) {
      // Accept starts as False, so a handler that does nothing refuses the text. After an
      // acceptance the list is searched again, because the key must come from a record that is
      // really there; if it is still missing the text is refused.
      bool Accept = false;
      Bar->GetOnNotInList()(Bar, Text, Accept);
      Found = Accept && LookupListKeyOfText(List, Display, Text, Keys, Key);
    }
    if (Found) return Key;
  }
  const String Name = Bar->GetFieldName().empty() ? Display : Bar->GetFieldName();
  if (!List || !Lookup->GetLookupActive())
    throw EDatabaseError(L"The lookup of '" + Name + L"' is not active: the text '" + Text + L"' cannot be located");
  throw EDatabaseError(L"No record of the lookup list of '" + Name + L"' has the text '" + Text + L"'");
}

}  // namespace axisbarkv

void TAxisBarKv::SetValueAsText(const String& Text) {
  // The text as a value is for the update handler alone: a written text never reads it.
  UpdateDataValues(Text, FOnUpdateData ? Variant(Text) : Variant(), true);
}
void TAxisBarKv::SetValueAsVariant(const Variant& Value) { UpdateDataValues(String(), Value, false); }

// Both setters end here. Without a grid nothing happens. An exception from the handler, the key
// search or the field passes to the caller.
void TAxisBarKv::UpdateDataValues(const String& AText, const Variant& AValue, bool AUseText) {
  if (!FGrid) return;
  TAxisGridDataLinkKv* Link = FGrid->GetDataLink();
  // Cleared on every path, failures included, but only when this call set it.
  struct TInUpdateGuard {
    TAxisGridDataLinkKv* Link = nullptr;
    ~TInUpdateGuard() {
      if (Link) Link->SetInUpdateData(false);
    }
  } Guard;
  // A nested call, made for instance from the update handler, finds the flag set and leaves its
  // guard empty, so the flag stays on until the outermost call ends.
  if (!Link->GetInUpdateData()) {
    Link->SetInUpdateData(true);
    Guard.Link = Link;
  }
  String Text = AText;
  Variant Value = AValue;
  bool UseText = AUseText;
  bool Handled = false;
  // The handler may change the text, the value and which of the two is used; the lines below work
  // with its versions. Setting Handled ends the write before any field is touched, which is how a
  // bar without a field can take a value.
  if (FOnUpdateData) FOnUpdateData(this, Text, Value, UseText, Handled);
  if (Handled) return;
  TField* F = GetField();
  bool Lookup = GetLookupParams()->GetLookupActive();
  if (!F && !Lookup) return;
  // Covers the bar's own lookup and a lookup field of the dataset. After the text has become a
  // key, the write goes to the key fields and not to F, which may be null for a lookup.
  if (UseText && (Lookup || F->GetLookup())) {
    // A lookup takes a text through its key only.
    Value = axisbarkv::LookupKeyOfText(this, Text);
    UseText = false;
    Lookup = true;
  }
  if (!UseText && Lookup)
    SetFieldsValues(Link->GetDataSet(), GetLookupParams()->GetKeyFieldNames(), Value);
  else if (!UseText)
    F->SetAsVariant(Value);
  else if (FGrid->GetDrawMemoText() && axisbarkv::IsMemoType(F->GetDataType()))
    F->SetAsString(Text);
  else
    F->SetText(Text);
  // Remembered only after the write has succeeded and only while the grid's editor is open, so
  // values set by code outside editing do not fill the recent list.
  TInplaceEdit* Editor = FGrid->GetInplaceEditor();
  if (FMRUList->GetAutoAdd() && FMRUList->GetActive() && Editor && Editor->GetVisible() && FGrid->GetEditorMode())
    FMRUList->Add(Text);
}

Integer TAxisBarKv::LocatePickList(const String& Str, bool PartialKey) {
  if (!FPickList) return -1;
  Integer Options = PartialKey ? slPartialKeyKv : 0;
  Integer I = StringsLocate(FPickList.get(), Str, Options);
  // The exact case is tried first. With abc and ABC in the list, ABC finds its own entry, where a
  // search without case could stop at abc.
  if (I < 0 && FCaseInsensitiveTextSearch) I = StringsLocate(FPickList.get(), Str, Options | slCaseInsensitiveKv);
  return I;
}

PUBLISHED_DEF(TAxisBarKv) {
  // Lists, the lookup and the buttons before the values whose defaults depend on the bar type.
  PROP(FieldName);
  // With no default value to compare against, the Stored method alone decides whether such a
  // property is written; an unassigned one stays out of the stream and keeps following its source.
  PROP(Alignment).NoDefault().Stored(&TAxisBarKv::IsAlignmentStored);
  PROP(AlwaysShowEditButton).NoDefault().Stored(&TAxisBarKv::IsAlwaysShowEditButtonStored);
  PROP(AutoDropDown).NoDefault().Stored(&TAxisBarKv::IsAutoDropDownStored);
  PROP(BiDiMode).NoDefault().Stored(&TAxisBarKv::IsBiDiModeStored);
  // The value belongs to the main edit button, which is published below as EditButton.
  PROP(ButtonStyle).Stored(false);
  PROP(CaseInsensitiveTextSearch).Default(true);
  PROP(CellDataIsLink).Default(false);
  PROP(Checkboxes).NoDefault().Stored(&TAxisBarKv::IsCheckboxesStored);
  PROP(Color).NoDefault().Stored(&TAxisBarKv::IsColorStored).Idents(&IdentToColor, &ColorToIdent);
  PROP(DblClickNextVal).NoDefault().Stored(&TAxisBarKv::IsDblClickNextValStored);
  PROP(DisplayFormat);
  PROP_READONLY(DropDownBox);
  // A value equal to the default named here is not streamed, so this number must match what a
  // newly made bar holds; otherwise a saved bar would load with another value. The same goes for
  // the other defaults in this list.
  PROP(DropDownRows).Default(7);
  PROP(DropDownShowTitles).NoDefault().Stored(&TAxisBarKv::IsDropDownShowTitlesStored);
  PROP(DropDownSizing).NoDefault().Stored(&TAxisBarKv::IsDropDownSizingStored);
  PROP_READONLY(DropDownSpecRow);
  PROP(DropDownWidth).Default(0);
  PROP(DynProps);
  PROP_READONLY(EditButton);
  PROP_READONLY(EditButtons);
  PROP(EditMask);
  PROP(EndEllipsis).NoDefault().Stored(&TAxisBarKv::IsEndEllipsisStored);
  PROP(Font).Stored(&TAxisBarKv::IsFontStored);
  PROP(HighlightRequired).NoDefault().Stored(&TAxisBarKv::IsHighlightRequiredStored);
  PROP(ImageList);
  PROP(ImeMode).NoDefault().Stored(&TAxisBarKv::IsImeModeStored);
  PROP(ImeName).Stored(&TAxisBarKv::IsImeNameStored);
  PROP(Increment).Stored(&TAxisBarKv::IsIncrementStored);
  PROP(KeyList);
  PROP(Layout).NoDefault().Stored(&TAxisBarKv::IsLayoutStored);
  PROP(LimitTextToListValues).NoDefault().Stored(&TAxisBarKv::GetLimitTextToListValuesStored);
  PROP_READONLY(LookupParams);
  PROP(LookupDisplayFields).Stored(&TAxisBarKv::IsLookupDisplayFieldsStored);
  PROP_READONLY(MRUList);
  PROP(NotInKeyListIndex).Default(-1);
  PROP(PickList);
  PROP(PopupMenu);
  PROP(ReadOnly).NoDefault().Stored(&TAxisBarKv::IsReadOnlyStored);
  PROP(ShowImageAndText).Default(false);
  PROP(Tag).Default(0);
  PROP_READONLY(CellButtons);
  PROP_READONLY(Title);
  PROP(ToolTips).NoDefault().Stored(&TAxisBarKv::IsToolTipsStored);
  PROP(Visible).Default(true);
  PROP(WordWrap).NoDefault().Stored(&TAxisBarKv::IsWordWrapStored);
  PROP(TextEditing).NoDefault().Stored(&TAxisBarKv::IsTextEditingStored);
}
