// The combo edit (part of the unit DBCtrlsKv): items and key items, searching and completing the
// typed text, the popup list, stepping with keys and the wheel, and limiting the text to the items.

#include "kvlib/editors/dbctrls/DBComboBoxKv.h"

#include <algorithm>

#include "framework/Clipbrd.h"
#include "framework/DB.h"
#include "kvlib/editors/dbctrls/EditImageKv.h"
#include "kvlib/editors/dbctrls/FieldDataLinkKv.h"
#include "kvlib/foundation/DynVarsKv.h"
#include "kvlib/foundation/toolctrls/DropDownParts.h"
#include "kvlib/foundation/DBUtilsKv.h"
#include "kvlib/foundation/ToolCtrlsKv.h"
#include "kvlib/grids/gridskv/PopupListboxForm.h"

PUBLISHED_DEF(TDropDownBoxKv) {
  PROP(Align).Default(daLeft);
  PROP(AutoDrop).Default(false);
  PROP(AutoFilterType).Default(lsftBeginsWithKv);
  PROP(AutoFilter).Default(false);
  PROP(Rows).Default(7);
  PROP(Sizable).Default(false);
  // Any value below 1 except -1 makes the list as wide as the combo; -1 makes DropDown measure the
  // widest item.
  PROP(Width).Default(0);
}

PUBLISHED_DEF(TDBComboBoxKv) {
  // The text of a stream is looked up among the items, which come first.
  PublishDBEditKvProps<TDBComboBoxKv>(FwD_, [](::TTypeData* FwD_) {
    using FwPublishedSelf_ = TDBComboBoxKv;
    PROP(CaseInsensitiveTextSearch).Default(true);
    PROP(Items);
    PROP(KeyItems);
  });
  PROP(DropDownBox);
  PROP(EditButton);
  // Written only once the value was set explicitly. Reading it back turns
  // LimitTextToListValuesStored on by itself, so the flag that follows in the stream then changes
  // nothing.
  PROP(LimitTextToListValues).Stored(&TDBComboBoxKv::GetLimitTextToListValuesStored);
  PROP(LimitTextToListValuesStored).Default(false);
  EVENT(OnCloseUp);
  EVENT(OnDropDown);
  EVENT(OnGetItemImageIndex);
  EVENT(OnNotInList);
}

// Copies the fields directly between two boxes; a source of another type is left to the base
// class.
void TDropDownBoxKv::Assign(TPersistent* Source) {
  if (auto* Src = dynamic_cast<TDropDownBoxKv*>(Source)) {
    FAlign = Src->FAlign;
    FAutoDrop = Src->FAutoDrop;
    FAutoFilterType = Src->FAutoFilterType;
    FAutoFilter = Src->FAutoFilter;
    FRows = Src->FRows;
    FSizable = Src->FSizable;
    FWidth = Src->FWidth;
    return;
  }
  inherited::Assign(Source);
}

// ---- Construction -----------------------------------------------------------------------------

TCustomDBComboBoxKv::TCustomDBComboBoxKv(TComponent* AOwner) : TCustomDBEditKv(AOwner) {
  // Both lists get their handlers here, so a later change to either recounts the usable items
  // through ItemsChanged.
  FItems.reset(GetItemsClass().Create());
  FItems->SetComboBox(this);
  FItems->SetOnChange({this, &TCustomDBComboBoxKv::ItemsChanged});
  FKeyItems = std::make_unique<TStringList>();
  // Keys that differ only in case are different keys: "a" and "A" may belong to two items.
  FKeyItems->SetCaseSensitive(true);
  FKeyItems->SetOnChange({this, &TCustomDBComboBoxKv::KeyItemsChanged});
  FVarValue = Null;
  FDropDownBox.reset(CreateDropDownBox());
  FItemIndex = -1;
  // Matches the default of CaseInsensitiveTextSearch, whose setter keeps the two opposite from
  // then on.
  FItems->SetCaseSensitive(false);
  // The base made its main button before this class was there to choose it.
  TEditButtonKv* Visible = CreateEditButton();
  Visible->Assign(FEditButton.get());
  Visible->SetVisible(true);
  Visible->SetOnChanged({this, &TCustomDBComboBoxKv::EditButtonsChanged});
  Visible->SetOnRefComponentChanged({this, &TCustomDBComboBoxKv::EditButtonImagesChanged});
  // Destroys the base's button, so its settings have to be copied and the handlers attached to the
  // new one before this.
  FEditButton.reset(Visible);
}

TCustomDBComboBoxKv::~TCustomDBComboBoxKv() {
  // The handler goes before the data source, since detaching the source can signal a data change.
  // The list handlers are cut next, so that nothing calls into the combo while its members are
  // released.
  FDataLink->SetOnDataChange(nullptr);
  FDataLink->SetDataSource(nullptr);
  FItems->SetOnChange(nullptr);
  FKeyItems->SetOnChange(nullptr);
  FDropDownBox.reset();
  FKeyItems.reset();
  FItems.reset();
}

TDropDownBoxKv* TCustomDBComboBoxKv::CreateDropDownBox() {
  auto* Box = new TDropDownBoxKv();
  // Has to equal the published default of Rows, because a stream leaves out a value that equals
  // its default.
  Box->SetRows(7);
  return Box;
}

TCustomComboBoxStringsClassKv TCustomDBComboBoxKv::GetItemsClass() { return TCustomComboBoxStringsKv::StaticClass(); }

TEditButtonKv* TCustomDBComboBoxKv::CreateEditButton() {
  return new TVisibleEditButtonKv(static_cast<TWinControl*>(this));
}

void TCustomDBComboBoxKv::SetImages(TCustomImageList* Value) {
  TCustomDBEditKv::SetImages(Value);
  // Assigning a list turns the image on; assigning null leaves its visibility as it was.
  FEditImage->SetVisible(Value != nullptr || FEditImage->GetVisible());
}

// ---- Items ------------------------------------------------------------------------------------

void TCustomDBComboBoxKv::UpdateKeyBased() {
  FItemsCount = FItems->GetCount();
  FKeyBased = FKeyItems->GetCount() > 0;
  if (FKeyBased) {
    // An item is usable only with a key at the same index: 5 items and 3 keys give 3, and the last
    // two items can be neither found nor selected.
    FItemsCount = std::min(FItems->GetCount(), FKeyItems->GetCount());
    // The same stored key may now belong to another item, so the value is looked up again.
    DataChanged();
  }
  UpdateReadOnlyState();
}

void TCustomDBComboBoxKv::ItemsChanged(TObject*) {
  if (GetComponentState().Contains(csDestroying)) return;
  // The count comes first, because UpdateItemIndex checks its result against FItemsCount.
  UpdateKeyBased();
  UpdateItemIndex();
  UpdateMaxLengthFromField();
}

void TCustomDBComboBoxKv::KeyItemsChanged(TObject* Sender) {
  ItemsChanged(Sender);
  // Covers the key list having just become empty, where UpdateKeyBased does not reload the data
  // and the combo would go on showing a value read as a key.
  if (!GetComponentState().Contains(csDestroying)) DataChanged();
}

void TCustomDBComboBoxKv::CheckItemsList() {
  // Fills the list on demand. Selecting, typing, stepping and opening the list call this first;
  // UpdateItemIndex does not, so merely loading a record asks for no items. A handler that adds
  // nothing is asked again next time.
  if (FItems->GetCount() == 0 && FOnGetItemsList) FOnGetItemsList(this);
}

void TCustomDBComboBoxKv::SetCaseInsensitiveTextSearch(bool Value) {
  if (FCaseInsensitiveTextSearch == Value) return;
  FCaseInsensitiveTextSearch = Value;
  FItems->SetCaseSensitive(!Value);
}

bool TCustomDBComboBoxKv::GetLimitTextToListValues() const {
  // An explicit setting wins. Otherwise the text is limited when there are key items and no
  // OnNotInList handler, as a text without a key could then not be turned into a value.
  if (FLimitTextToListValuesStored) return FLimitTextToListValues;
  return FKeyItems->GetCount() > 0 && !FOnNotInList;
}

void TCustomDBComboBoxKv::SetLimitTextToListValues(bool Value) {
  // An assignment counts as explicit even when it equals the current default, so later changes to
  // the key items no longer alter it.
  FLimitTextToListValues = Value;
  FLimitTextToListValuesStored = true;
  UpdateReadOnlyState();
}

void TCustomDBComboBoxKv::SetLimitTextToListValuesStored(bool Value) {
  if (Value == FLimitTextToListValuesStored) return;
  bool Default = FKeyItems->GetCount() > 0 && !FOnNotInList;
  FLimitTextToListValuesStored = Value;
  // Turning the flag on freezes the default of this moment: with 2 key items and no OnNotInList
  // handler the limit becomes true and stays true after the keys are removed. Turning it off
  // returns to the computed default.
  FLimitTextToListValues = Default;
  UpdateReadOnlyState();
}

void TCustomDBComboBoxKv::UpdateItemIndex() {
  // The index follows from the text alone. A text found beyond the usable items counts as not
  // found: with 5 items and 3 keys, the text of item 4 gives -1.
  Integer Index = StringsIndexOfKv(FItems.get(), GetEditText());
  FItemIndex = Index < FItemsCount ? Index : -1;
  UpdatePopupItemIndex();
  RefreshEditImageIndex();
}

void TCustomDBComboBoxKv::UpdatePopupItemIndex() {
  if (FListVisible && FPopupListbox) FPopupListbox->SetItemIndex(FItemIndex);
}

void TCustomDBComboBoxKv::SelectItemIndex(Integer Index) {
  // The same index leaves key and text untouched; a caller that needs them written again must
  // reset FItemIndex first, as UpdateData does.
  if (Index == FItemIndex) return;
  CheckItemsList();
  // An index out of range clears the selection, the key and, below, the text, instead of raising
  // an error.
  if (Index < 0 || Index >= FItemsCount) {
    FItemIndex = -1;
    FVarValue = Null;
  } else {
    FItemIndex = Index;
    if (FKeyBased) FVarValue = Variant(FKeyItems->GetStrings(Index));
  }
  RefreshEditImageIndex();
  UpdatePopupItemIndex();
  // A change the user or the program chose: the link hears it as a modification.
  Integer Kept = FItemIndex;
  SetEditText(Kept >= 0 ? FItems->GetStrings(Kept) : String());
  // Setting the text can run Change, whose UpdateItemIndex finds the first item with that text.
  // With items "A", "B", "A" and index 2 it would find 0, so the chosen index is put back.
  FItemIndex = Kept;
}

void TCustomDBComboBoxKv::SetItemIndex(Integer Value) {
  // In the designer a bound combo ignores the assignment, so designing a form does not edit the
  // data.
  if (GetComponentState().Contains(csDesigning) && !DataIndepended()) return;
  if (!DataIndepended())
    if (TDataSource* Source = GetDataSource())
      if (TDataSet* DataSet = Source->GetDataSet()) DataSet->Edit();
  SelectItemIndex(Value);
  try {
    // The field is written at once. If it refuses the value, the link is reset before the error
    // passes on.
    UpdateData();
  } catch (...) {
    FDataLink->Reset();
    throw;
  }
}

void TCustomDBComboBoxKv::Change() {
  // Updated before the base reports the change, so that a handler reading the item index gets the
  // one of the new text.
  UpdateItemIndex();
  inherited::Change();
}

void TCustomDBComboBoxKv::RefreshEditImageIndex() {
  // The image index starts as the item index, so item 3 shows image 3 unless the handler puts
  // another number in.
  FDefaultItemIndex = FItemIndex;
  DoEvent(FOnGetItemImageIndex, this, FItemIndex, FDefaultItemIndex);
  inherited::RefreshEditImageIndex();
}

// ---- Values -----------------------------------------------------------------------------------

void TCustomDBComboBoxKv::Clear() {
  // The key has to become Null as well; clearing the text alone would not express that.
  if (FKeyBased) SetValue(Null);
  else inherited::Clear();
}

TAlignment TCustomDBComboBoxKv::DefaultAlignment() {
  // The window shows item texts and not the field's own value, so an alignment chosen for that
  // value does not apply.
  return FKeyBased ? taLeftJustify : inherited::DefaultAlignment();
}

// With key items the value is the key, while the window shows the item at the same index.
Variant TCustomDBComboBoxKv::GetVariantValue() { return FKeyBased ? FVarValue : inherited::GetVariantValue(); }

// Typed characters are matched against item texts. A numeric key field would otherwise refuse the
// letters of its items.
bool TCustomDBComboBoxKv::IsValidChar(Char InputChar) { return FKeyBased || inherited::IsValidChar(InputChar); }

void TCustomDBComboBoxKv::UpdateMaxLengthFromField() {
  if (FKeyBased) {
    // The field's size limits the key and not the item shown: a field of size 2 holding "DE" must
    // still be able to show "Germany". Zero means no limit.
    if (GetMaxLength() > 0) SetMaxLength(0);
    return;
  }
  inherited::UpdateMaxLengthFromField();
}

// FKeyItems is tested because it is null until the constructor has made it and again once the
// destructor has released it.
void TCustomDBComboBoxKv::UpdateReadOnlyState() {
  // Typing into a limited combo goes through the item search, never straight into the window.
  if (FKeyItems && GetLimitTextToListValues()) TCustomMaskEdit::SetReadOnly(true);
  else inherited::UpdateReadOnlyState();
}

void TCustomDBComboBoxKv::CheckTextFromCode(const String& Text) {
  inherited::CheckTextFromCode(Text);
  // The empty text passes, and so does any text while the combo has no keys and is not limited.
  if (Text.empty() || (!FKeyBased && !GetLimitTextToListValues())) return;
  // The comparison is exact whatever CaseInsensitiveTextSearch says: "red" is refused when the
  // item is "Red". Items without a key are not considered.
  for (Integer I = 0; I < FItemsCount; ++I)
    if (FItems->GetStrings(I) == Text) return;
  throw EDBEditError(L"\"" + Text + L"\" is not an item of the list of " + EditedName());
}

void TCustomDBComboBoxKv::InternalSetText(const String& AText) {
  if (!FKeyBased) {
    inherited::InternalSetText(AText);
    UpdateItemIndex();
    return;
  }
  // The empty text clears the key.
  if (AText.empty()) {
    InternalSetValue(Null);
    return;
  }
  Integer Index = StringsIndexOfKv(FItems.get(), AText);
  // A text outside the usable items is ignored: text, key and index all stay as they were.
  if (Index < 0 || Index >= FItemsCount) return;
  FItemIndex = Index;
  RefreshEditImageIndex();
  UpdatePopupItemIndex();
  // The key is stored before the text is set, so that code run by the text change already reads
  // the matching value.
  FVarValue = Variant(FKeyItems->GetStrings(Index));
  inherited::InternalSetText(AText);
  // Put back because the text change can look the index up again and settle on an earlier item
  // with the same text.
  FItemIndex = Index;
}

void TCustomDBComboBoxKv::InternalSetValue(const Variant& AValue) {
  if (!FKeyBased) {
    inherited::InternalSetValue(AValue);
    UpdateItemIndex();
    return;
  }
  // Kept even when no key matches. With keys "1" and "2" and the value 9 the combo shows nothing,
  // yet its value is still 9 and is not lost.
  FVarValue = AValue;
  Integer Index = -1;
  // Keys are compared as text, so a numeric value 5 finds the key "5". Null and empty values skip
  // the search and keep -1.
  if (!VarIsNull(AValue) && !VarIsEmpty(AValue)) Index = FKeyItems->IndexOf(ValueToTextKv(AValue));
  String Text = Index >= 0 && Index < FItemsCount ? FItems->GetStrings(Index) : String();
  // Has to be the base's method: the one of this class would turn an empty text into a Null value
  // and so drop an unknown key. The index is set afterwards, since the text change may look it up
  // by text.
  inherited::InternalSetText(Text);
  FItemIndex = Index;
  RefreshEditImageIndex();
  UpdatePopupItemIndex();
}

void TCustomDBComboBoxKv::DataChanged() {
  if (GetComponentState().Contains(csDestroying) || !FKeyItems) return;
  TField* Field = GetField();
  // While the user can edit, the combo shows the field's editing text; otherwise it shows the
  // display text, which may carry formatting.
  bool Modifiable = FFocused && FDataLink->GetCanModify();
  if (Field) {
    Variant Value;
    bool Handled = false;
    DoEvent(FOnGetFieldData, this, Value, Handled);
    if (!Handled) {
      // Key-based combos take the editing text even without focus, because a formatted display
      // text would not match a key.
      Value = Variant((Modifiable || FKeyBased) ? Field->GetText() : Field->GetDisplayText());
      if (!FAssignedValues.Contains(evAlignmentKv) && Field->GetAlignment() != FAlignment) Invalidate();
      if (!FAssignedValues.Contains(evEditMaskKv)) TCustomMaskEdit::SetEditMask(Field->GetEditMask());
      // A limit already set is left alone; only a combo without one takes the size of its string
      // field.
      if (!GetComponentState().Contains(csDesigning) && !FKeyBased && GetMaxLength() == 0 &&
          (Field->GetDataType() == ftString || Field->GetDataType() == ftWideString))
        SetMaxLength(Field->GetSize());
    }
    if (Modifiable || FKeyBased) {
      InternalSetValue(Variant(ValueToTextKv(Value)));
    } else {
      // The previous value is put back on both paths, also when setting the text fails, so a
      // nested call does not end the outer one's setting.
      bool Old = FInternalTextSetting;
      FInternalTextSetting = true;
      try {
        SetEditText(ValueToTextKv(Value));
      } catch (...) {
        FInternalTextSetting = Old;
        throw;
      }
      FInternalTextSetting = Old;
    }
  } else if (DataIndepended()) {
    if (!FAssignedValues.Contains(evEditMaskKv)) TCustomMaskEdit::SetEditMask(String());
    // The value an unbound combo holds is a key when there are key items, and plain text
    // otherwise.
    if (FKeyBased) InternalSetValue(FDataLink->DataIndependentValue);
    else InternalSetText(ValueToTextKv(FDataLink->DataIndependentValue));
  } else {
    if (!FAssignedValues.Contains(evEditMaskKv)) TCustomMaskEdit::SetEditMask(String());
    // A combo that has neither a field nor a value of its own shows nothing; with key items this
    // clears the key too.
    InternalSetText(String());
  }
  UpdateReadOnlyState();
  // Comes last, because setting the text above may mark the combo modified, and loading data is
  // not a change by the user.
  SetModified(false);
}

void TCustomDBComboBoxKv::InternalUpdatePostData() {
  // With key items this posts the key and not the item text on screen. Only an unbound combo
  // without keys posts its edit text as it stands.
  if (GetField() || FKeyBased) FDataLink->SetText(ValueToTextKv(GetValue()));
  else FDataLink->SetText(GetEditText());
}

void TCustomDBComboBoxKv::UpdateData() {
  if (FOnNotInList && FItemIndex == -1) {
    bool Recheck = false;
    // A copy, because a handler that adds items can trigger a reload that replaces the text in the
    // window.
    const String NewText = GetText();
    FOnNotInList(this, NewText, Recheck);
    // The handler may have added the text (new key items re-read the data): look the text up
    // again, so that its new key is what posts.
    if (Recheck) {
      Integer Index = StringsIndexOfKv(FItems.get(), NewText);
      if (Index >= 0 && Index < FItemsCount) {
        // Forces SelectItemIndex past its early return. Adding the item may already have moved
        // FItemIndex to it by text, and then its key would not be stored.
        FItemIndex = -1;
        SelectItemIndex(Index);
      }
    }
  }
  inherited::UpdateData();
}

String TCustomDBComboBoxKv::GetDisplayTextForPaintCopy() {
  if (GetComponentState().Contains(csDesigning) && !FDataLink->GetActive()) return GetName();
  TField* Field = GetField();
  // Only a copy a grid paints shows the field's text; the combo itself paints what it holds.
  if (!Field || !FControlState.Contains(csPaintCopy)) return GetEditText();
  String Text = Field->GetDisplayText();
  if (FKeyBased) {
    // The copy looks up the item of the record being painted without touching the combo's own key
    // or index; an unknown key paints as empty.
    Integer Index = FKeyItems->IndexOf(Field->GetText());
    Text = Index >= 0 && Index < FItemsCount ? FItems->GetStrings(Index) : String();
  }
  // The painted copy does not pass through the edit window, so the character case is applied here.
  if (GetCharCase() == ecUpperCase) return AnsiUpperCase(Text);
  if (GetCharCase() == ecLowerCase) return AnsiLowerCase(Text);
  return Text;
}

// ---- Searching and typing ---------------------------------------------------------------------

bool TCustomDBComboBoxKv::CanEditValue() { return !FReadOnly && FDataLink->Edit(); }

bool TCustomDBComboBoxKv::LocateStr(const String& Text, bool Partial) {
  if (!EditCanModify()) return false;
  const Integer Old = FItemIndex;
  try {
    Integer Options = Partial ? slPartialKeyKv : 0;
    Integer Index = StringsLocate(FItems.get(), Text, Options);
    // A match in the typed case is preferred: "App" finds "Apple" even if "apple" stands earlier.
    // Only when that fails is case ignored.
    if (Index < 0 && FCaseInsensitiveTextSearch) Index = StringsLocate(FItems.get(), Text, Options | slCaseInsensitiveKv);
    if (Index >= FItemsCount) Index = -1;
    if (Index >= 0) {
      SelectItemIndex(Index);
      String Item = FItems->GetStrings(Index);
      // SelectItemIndex does nothing when the item is already current, although the window may
      // hold only part of its text; this completes it.
      if (GetEditText() != Item) SetEditText(Item);
      // The completed tail is selected, the caret at the end.
      if (HandleAllocated())
        SendMessageW(GetHandle(), EM_SETSEL, WPARAM(std::min(Text.size(), Item.size())), LPARAM(Item.size()));
    } else if (!GetLimitTextToListValues()) {
      // Free text that matches no item stays, and its index is worked out anew. A limited combo
      // keeps its previous item instead.
      UpdateItemIndex();
    }
    FilterPopupList();
  } catch (const EConvertError&) {
    // A text the field cannot convert counts as no match and raises nothing; other errors restore
    // the index too but pass on.
    FItemIndex = Old;
  } catch (...) {
    FItemIndex = Old;
    throw;
  }
  // Tells whether the item changed, not whether one was found: typing on towards the same item
  // returns false.
  return FItemIndex != Old;
}

bool TCustomDBComboBoxKv::ProcessTypedText(const String& Text) {
  if (!(GetField() || DataIndepended()) || !EditCanModify()) return false;
  if (Text == String(1, Char(VK_BACK))) {
    const Integer Len = Integer(GetEditText().size());
    const Integer SelLen = GetSelLength();
    // The text stays; the selection grows back from the end.
    Integer NewLen = SelLen >= Len ? 1 : SelLen + 1;
    // In "Berlin" with "lin" selected, Len is 6 and SelLen 3, so 4 characters get selected and
    // "Be" remains as the text to search with; a typed "r" then searches "Ber". When all 6 are
    // selected it starts again with 1. An empty text gives 0.
    NewLen = std::min(NewLen, Len);
    if (HandleAllocated()) SendMessageW(GetHandle(), EM_SETSEL, WPARAM(Len - NewLen), LPARAM(Len));
    FilterPopupList();
    return false;
  }
  CheckItemsList();
  // Only the text before the selection counts as typed; the completed tail behind it is dropped
  // from the search. An empty Text therefore searches for what stands before the caret.
  String Search = GetEditText().substr(0, size_t(std::max(GetSelStart(), 0))) + Text;
  if (Search.empty()) return false;
  return LocateStr(Search, true);
}

void TCustomDBComboBoxKv::FilterPopupList() {
  if (!FListVisible || !FPopupListbox || !FDropDownBox->GetAutoFilter()) return;
  // Filters by the typed part only: "Berlin" with "lin" selected filters by "Ber", so that other
  // items beginning so stay listed.
  String Before = GetEditText().substr(0, size_t(std::max(GetSelStart(), 0)));
  FPopupListbox->ApplyFilter(Before, FDropDownBox->GetAutoFilterType(), FCaseInsensitiveTextSearch);
}

void TCustomDBComboBoxKv::SelectNextValue(bool IsPrior) {
  if (!EditCanModify()) return;
  CheckItemsList();
  // Stepping does not wrap at either end. From no item, down goes to the first and up to the last;
  // with no items the index stays -1 and nothing happens.
  Integer Index = FItemIndex;
  if (IsPrior) {
    if (Index > 0) --Index;
    else if (Index < 0) Index = FItemsCount - 1;
  } else if (Index < FItemsCount - 1) {
    ++Index;
  }
  if (Index == FItemIndex) return;
  SelectItemIndex(Index);
  SelectAll();
}

// ---- Popup list -------------------------------------------------------------------------------

TPopupListboxFormKv* TCustomDBComboBoxKv::GetPopupListbox() {
  // The form is made on first use and kept for later openings.
  if (FPopupListbox) return FPopupListbox;
  TPopupListboxFormClassKv Class = FPopupListboxClass ? FPopupListboxClass : TPopupListboxFormClassKv(TPopupListboxFormKv::StaticClass());
  // Held by the smart pointer until AfterConstruction has succeeded, so a failure there frees the
  // form. Afterwards the combo owns it as a component.
  std::unique_ptr<TPopupListboxFormKv> Made(Class.Create(static_cast<TComponent*>(this)));
  Made->AfterConstruction();
  TPopupListboxFormKv* P = Made.release();
  P->SetVisible(false);
  P->SetCtl3D(true);
  P->SetOnMouseUp({this, &TCustomDBComboBoxKv::PopupMouseUp});
  P->SetOnGetImageIndex({this, &TCustomDBComboBoxKv::PopupGetImageIndex});
  P->FreeNotification(this);
  FPopupListbox = P;
  return P;
}

void TCustomDBComboBoxKv::PopupGetImageIndex(TObject*, Integer ItemIndex, Integer& ImageIndex) {
  DoEvent(FOnGetItemImageIndex, this, ItemIndex, ImageIndex);
}

void TCustomDBComboBoxKv::PopupMouseUp(TObject*, TMouseButton Button, TShiftState, Integer X, Integer Y) {
  if (Button != mbLeft || !FPopupListbox || !FPopupListbox->GetIsMouseUpCloseListbox()) return;
  // Releasing the button inside the grid accepts the item under it; releasing elsewhere on the
  // form cancels.
  CloseUp(FPopupListbox->GetListGrid()->GetClientRect().Contains(TPoint(X, Y)));
}

void TCustomDBComboBoxKv::DropDown(TEditButtonKv* AEditButton) {
  if (FListVisible) return;
  // Null when the list opens from typing or from a click on the text; the default button then
  // stands for it.
  TEditButtonKv* Button = AEditButton ? AEditButton : GetFirstDefaultActionEditButton();
  if (Button) SetDroppedDownButton(Button, GetEditButtonControlByEditButton(Button));
  // Runs before the items are checked and measured, so a handler can still fill or change the list
  // for this opening.
  DoEvent(FOnDropDown, this);
  TPopupListboxFormKv* P = GetPopupListbox();
  P->HandleNeeded();
  CheckItemsList();
  P->SetInternalResizing(true);
  P->SetColor(GetPopupColor());
  P->SetFont(GetPopupFont());
  P->SetImageList(GetImages());
  // A row is as high as the text or, where the image height is used, at least one pixel higher
  // than an image.
  Integer ItemHeight = P->GetTextHeight();
  if (TCustomImageList* Images = GetImages())
    if (FEditImage->GetUseImageHeight() && ItemHeight < Images->GetHeight() + 1) ItemHeight = Images->GetHeight() + 1;
  P->SetItemHeight(ItemHeight);
  P->ClearFilter();
  P->SetExtItems(nullptr);
  P->SetExtItems(FItems.get());
  P->GetListGrid()->SetCount(FItems->GetCount());
  // Capped at the usable items, so that the row count below leaves out items without a key.
  const Integer Count = std::min(P->GetCount(), FItemsCount);
  if (FItemIndex < Count) P->SetItemIndex(FItemIndex);
  Integer Width = FDropDownBox->GetWidth();
  if (Width == -1) {
    TCanvas* Canvas = GetEditCanvas();
    Canvas->SetFont(TControl::GetFont());
    Integer Widest = 0;
    for (Integer I = 0; I < FItemsCount; ++I) Widest = std::max(Widest, Canvas->TextWidth(FItems->GetStrings(I)));
    // A widest text of 100 pixels gives 105 without images, or 125 with images 16 wide, plus the
    // border on both sides.
    Width = Widest + (GetImages() ? GetImages()->GetWidth() + 9 : 5) + 2 * P->GetBorderWidth();
  } else if (Width < 1) {
    Width = GetWidth();
  }
  // The list is not made narrower than the combo: a width of 80 under a combo of 120 gives 120.
  P->SetWidth(std::max(Width, GetWidth()));
  // Three items with Rows at 7 show 3 rows; an empty list still shows one.
  P->SetRowCount(std::max(1, std::min(Count, FDropDownBox->GetRows())));
  P->SetSizeGripAlwaysShow(FDropDownBox->GetSizable());
  TDropDownAlign Align = FDropDownBox->GetAlign();
  // In a right-to-left layout left and right change places; centred stays centred.
  if (UseRightToLeftAlignment() && Align != daCenter) Align = Align == daLeft ? daRight : daLeft;
  TPoint Pos;
  AdjustPopupBoundsForControl(this, P, Integer(Align), Pos);
  P->SetBounds(Pos.X, Pos.Y, P->GetWidth(), P->GetHeight());
  P->SetMasterFocusControl(this);
  P->Show();
  P->SetInternalResizing(false);
  // Set only after the form is shown; until then FilterPopupList and UpdatePopupItemIndex treat
  // the list as closed.
  FListVisible = true;
  // Cleared after the sizing above, so CloseUp takes over the size only if it was changed while
  // the list was open.
  P->SetSizeGripResized(false);
  FDroppedDown = true;
}

void TCustomDBComboBoxKv::CloseUp(bool Accept) {
  if (!FListVisible || !FPopupListbox) return;
  TPopupListboxFormKv* P = FPopupListbox;
  // Ends a mouse capture still held, such as a press in the list, before the form disappears.
  if (HWND Captured = GetCapture()) SendMessageW(Captured, WM_CANCELMODE, 0, 0);
  // Has to be read before the form is hidden, since hiding it moves the focus away.
  bool HadFocus = P->HandleAllocated() && (GetFocus() == P->GetHandle() || IsChild(P->GetHandle(), GetFocus()));
  P->SetVisible(false);
  // A size the user dragged becomes the setting for the next opening.
  if (P->GetSizeGripResized()) {
    FDropDownBox->SetRows(P->GetResizedRowCount());
    FDropDownBox->SetWidth(P->GetResizedWidth());
  }
  if (HadFocus && CanFocus()) SetFocus();
  // Cleared before the events, so a handler that calls CloseUp again returns at once, and the
  // selection below no longer touches the popup.
  FListVisible = false;
  ClearDroppedDownButton();
  inherited::CloseUp(Accept);
  DoEvent(FOnClosingUp, this, Accept);
  // An accepted item is taken only if the data can be edited; OnCloseUp still fires with Accept
  // true when it cannot.
  if (Accept && !FReadOnly && FDataLink->Edit()) {
    SelectItemIndex(P->GetItemIndex());
    if (Focused()) SelectAll();
  }
  DoEvent(FOnCloseUp, this, Accept);
  // The filter is lifted only after the chosen index has been read from the list.
  P->ClearFilter();
}

void TCustomDBComboBoxKv::EditButtonDropDown(TEditButtonKv* EditButton, TEditButtonControlKv* EditButtonControl,
                                             bool& Handled) {
  // Keeps the button drawn pressed while its list is open.
  if (EditButtonControl) EditButtonControl->SetAlwaysDown(true);
  inherited::EditButtonDropDown(EditButton, EditButtonControl, Handled);
  DropDown(EditButton);
  Handled = true;
}

void TCustomDBComboBoxKv::DefaultEditButtonDown(TEditButtonKv* EditButton, TEditButtonControlKv* EditButtonControl,
                                                bool& Handled, bool, bool TopButton) {
  TEditButtonStyleKv Style = EditButton->GetStyle();
  // Up-down buttons step through the items and open no list; the top half goes to the previous
  // item.
  if (Style == ebsUpDownKv || Style == ebsAltUpDownKv) {
    if (!FReadOnly && FDataLink->Edit()) SelectNextValue(TopButton);
    Handled = true;
    return;
  }
  if (FListVisible) return;
  EditButtonDropDown(EditButton, EditButtonControl, Handled);
  FNoClickCloseUp = true;
}

// ---- Keys, mouse and messages -----------------------------------------------------------------

void TCustomDBComboBoxKv::KeyDown(Word& Key, TShiftState Shift) {
  inherited::KeyDown(Key, Shift);
  if (Key == 0) return;
  if ((Key == VK_UP || Key == VK_DOWN) && Shift.Empty() && !FListVisible) {
    // In a word-wrapped text the arrows move the caret between lines, unless the whole text is
    // selected.
    if (GetWordWrap() && GetSelLength() < Integer(GetEditText().size())) return;
    if (!FReadOnly) {
      SelectNextValue(Key == VK_UP);
      Key = 0;
    }
    return;
  }
  if (!GetLimitTextToListValues()) return;
  if (Key == VK_DELETE && Shift.Empty()) {
    TField* Field = GetField();
    // Delete clears the whole value, since a limited text cannot lose single characters. A
    // required field keeps its value, but the key is consumed either way.
    if ((DataIndepended() || (Field && !Field->GetRequired())) && CanEditValue()) SetValue(Null);
    Key = 0;
  } else if (Key == 'V' && Shift == TShiftState{ssCtrl}) {
    // The window of a limited combo is read-only and would not paste by itself, so the message is
    // sent explicitly.
    Perform(WM_PASTE, 0, 0);
    Key = 0;
  }
}

void TCustomDBComboBoxKv::KeyPress(Char& Key) {
  // Return accepts and Escape cancels; both are consumed before the base handling can act on them.
  if (FListVisible && (Key == VK_RETURN || Key == VK_ESCAPE)) {
    CloseUp(Key == VK_RETURN);
    Key = 0;
    return;
  }
  // Taken before the base call, which may change Key.
  String Complete = FCompleteKeyPress.empty() ? String(1, Key) : FCompleteKeyPress;
  inherited::KeyPress(Key);
  if (Key == 0) return;
  const bool Limited = GetLimitTextToListValues() && !FReadOnly;
  if (Key == VK_BACK && Limited) {
    ProcessTypedText(String(1, Char(VK_BACK)));
    Key = 0;
    return;
  }
  if (Key > 31) {
    // Opened before the search, so that the first typed character already filters the list.
    if (FDropDownBox->GetAutoDrop() && !FListVisible) DropDown(nullptr);
    if (Limited) {
      ProcessTypedText(Complete);
      // The search has set the text itself; letting the character through would handle it twice.
      Key = 0;
    }
  }
}

void TCustomDBComboBoxKv::WMCharCombo(TWMChar& Message) {
  // The base runs first, so the text and caret read below already include the typed character.
  WMChar(Message);
  // A character the key handling consumed (an Enter that applied, say) searches nothing.
  const Char Typed = Char(Message.CharCode);
  // A limited combo has done its search in KeyPress already.
  if (Typed == 0 || GetLimitTextToListValues() || Typed == L'.' || GetKeyState(VK_CONTROL) < 0) return;
  const Integer Len = Integer(GetEditText().size());
  if (GetSelStart() != Len || GetSelLength() > 0 || Typed == VK_BACK) {
    // After an edit inside the text only a match of the whole text counts. The selection then runs
    // from the end back to this position, so the caret stays where the user typed.
    const Integer Caret = GetSelStart();
    CheckItemsList();
    if (LocateStr(GetEditText(), false) && HandleAllocated())
      SendMessageW(GetHandle(), EM_SETSEL, WPARAM(Integer(GetEditText().size())), LPARAM(Caret));
  } else if (FListVisible) {
    // Text typed at the end searches the open list only: with the list closed nothing is
    // searched, so no keystroke fills a list that may take a pass over every record.
    ProcessTypedText(String());
  }
}

void TCustomDBComboBoxKv::WMPasteCombo(TMessage& Message) {
  if (!GetLimitTextToListValues()) {
    WMPaste(Message);
    return;
  }
  // Pasted text works like typed text: it joins what stands before the selection, and the first
  // item beginning with the result is selected. Without a match the text stays.
  if (IsClipboardFormatAvailable(CF_TEXT) || IsClipboardFormatAvailable(CF_UNICODETEXT))
    ProcessTypedText(Clipboard()->GetAsText());
}

void TCustomDBComboBoxKv::WMClearCombo(TMessage& Message) {
  if (FKeyBased) {
    // Clears the key together with the text, and only when the data can be edited.
    if (CanEditValue()) SetValue(Null);
    return;
  }
  WMClear(Message);
}

void TCustomDBComboBoxKv::WMSetCursorCombo(TWMSetCursor& Message) {
  // Shows an arrow instead of the text cursor, as a limited text is chosen and not edited with the
  // caret.
  if (GetLimitTextToListValues() && Message.HitTest == HTCLIENT) {
    ::SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    Message.Result = 1;
    return;
  }
  WMSetCursor(Message);
}

bool TCustomDBComboBoxKv::LimitedMouseMessage(TMessage& Message) {
  // The range takes in presses, releases and double clicks of the left, right and middle buttons;
  // mouse moves and the wheel lie outside it and go on as usual.
  if (!GetLimitTextToListValues() || Message.Msg < WM_LBUTTONDOWN || Message.Msg > WM_MBUTTONDBLCLK) return false;
  TPoint P = LParamToPoint(Message.LParam);
  if (ButtonsRect().Contains(P)) return false;
  if (Message.Msg == WM_LBUTTONDOWN) {
    // A click on the text opens the list, and a second click closes it without accepting.
    if (!FListVisible && CanDropDown()) {
      if (CanFocus()) SetFocus();
      DropDown(nullptr);
    } else if (FListVisible) {
      CloseUp(false);
    }
  } else if (Message.Msg == WM_RBUTTONUP) {
    // The release is swallowed here, so the context menu has to be requested by hand; that message
    // expects screen coordinates.
    TPoint S = ClientToScreen(P);
    Perform(WM_CONTEXTMENU, WPARAM(GetHandle()), MAKELPARAM(S.X, S.Y));
  }
  return true;
}

void TCustomDBComboBoxKv::WndProc(TMessage& Message) {
  if (FListVisible && FPopupListbox && (Message.Msg == WM_KEYDOWN || Message.Msg == WM_SYSKEYDOWN)) {
    const Word Key = Word(Message.WParam);
    const bool Ctrl = GetKeyState(VK_CONTROL) < 0;
    TShiftState Shift = KeyDataToShiftState(Message.LParam);
    // With the list open these keys move in the list while the focus stays in the combo. Home and
    // End need Ctrl, as without it they move the caret in the text. A shortcut of an edit button
    // takes precedence.
    if ((Key == VK_PRIOR || Key == VK_NEXT || Key == VK_UP || Key == VK_DOWN ||
         ((Key == VK_END || Key == VK_HOME) && Ctrl)) &&
        !GetEditButtonByShortCut(ShortCut(Key, Shift))) {
      FPopupListbox->GetListGrid()->Perform(Message.Msg, Message.WParam, Message.LParam);
      return;
    }
  }
  // Claims Return and Escape while the list is open, so that they reach KeyPress and close the
  // list instead of acting on the form's buttons.
  if (FListVisible && Message.Msg == CM_WANTSPECIALKEY && (Message.WParam == VK_RETURN || Message.WParam == VK_ESCAPE)) {
    Message.Result = 1;
    return;
  }
  if (LimitedMouseMessage(Message)) return;
  inherited::WndProc(Message);
}

bool TCustomDBComboBoxKv::DoMouseWheel(TShiftState Shift, Integer WheelDelta, const TPoint& MousePos) {
  // The flag stops a loop if the list hands the wheel message back to the combo.
  if (FListVisible && FPopupListbox && !FWheelEventInListbox) {
    FWheelEventInListbox = true;
    LRESULT R = 0;
    try {
      R = FPopupListbox->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, WheelDelta), MAKELPARAM(MousePos.X, MousePos.Y));
    } catch (...) {
      FWheelEventInListbox = false;
      throw;
    }
    FWheelEventInListbox = false;
    if (R) return true;
  }
  if (inherited::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
  // Without an open list the wheel changes the value, so it needs editable data and no modifier
  // key or mouse button held down.
  if (!Shift.Empty() || FReadOnly || !FDataLink->Edit()) return false;
  // Turning the wheel up gives a positive delta and selects the previous item.
  SelectNextValue(WheelDelta > 0);
  return true;
}

void TCustomDBComboBoxKv::CMExitCombo(TCMExit& Message) {
  // Focus that moved into the list itself does not close it. Otherwise the list closes without
  // accepting before the base handles the exit.
  if (FListVisible && FPopupListbox &&
      !(FPopupListbox->HandleAllocated() && IsChild(FPopupListbox->GetHandle(), GetFocus())))
    CloseUp(false);
  CMExit(Message);
}

void TCustomDBComboBoxKv::CMCancelModeCombo(TCMCancelMode& Message) {
  CMCancelMode(Message);
  if (!FListVisible || !FPopupListbox) return;
  TControl* Sender = Message.Sender;
  // Clicks on the combo, on the popup or on a direct child of either keep the list open; any other
  // sender, null included, closes it without accepting.
  if (Sender == this || (Sender && Sender->GetParent() == this) || Sender == FPopupListbox ||
      (Sender && Sender->GetParent() == FPopupListbox))
    return;
  CloseUp(false);
}
