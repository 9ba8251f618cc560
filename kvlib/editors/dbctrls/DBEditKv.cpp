/*
 * Ties a masked edit to a dataset field, or to a value kept in the data link when the edit is data
 * independent. Values come in through LinkDataChanged and DataChanged, which set the text under
 * FInternalTextSetting so that Change does not take it for typing. Typing marks the link as
 * modified, and the link later asks for the value through LinkUpdateData and UpdateData. Setting
 * the text or value from code enters edit mode, changes the text and posts at once, reloading on
 * failure. FDataPosting stops a post from starting another one.
 */
#include "kvlib/editors/dbctrls/DBEditKv.h"

#include <cmath>
#include <utility>

#include "framework/ActnList.h"
#include "framework/DB.h"
#include "framework/DBCtrls.h"
#include "framework/classes/Reader.h"
#include "framework/classes/Writer.h"
#include "kvlib/editors/dbctrls/EditButtonsBoxKv.h"
#include "kvlib/editors/dbctrls/FieldDataLinkKv.h"
#include "kvlib/foundation/DynVarsKv.h"
#include "kvlib/foundation/toolctrls/DropDownParts.h"
#include "kvlib/grids/gridskv/PopupListboxForm.h"

UINT DropDownCloseUpMarkerMsgKv() {
  // Windows returns the same number for the same string throughout the session, so separately
  // built modules agree on it. The static keeps it to one registration call.
  static const UINT Msg = RegisterWindowMessageW(L"KvLibDropDownCloseUpMarker");
  return Msg;
}

PUBLISHED_DEF(TDBEditKv) { PublishDBEditKvProps<TDBEditKv>(FwD_); }

// Trailing breaks are dropped and each inner break becomes one space. For example a, CR, LF, b,
// LF, LF, c, CR, LF gives a, one space, b, two spaces, c: CR LF is a pair, while two equal breaks
// count separately.
String FlattenLineBreaksKv(const String& Text) {
  size_t End = Text.size();
  while (End > 0 && (Text[End - 1] == L'\r' || Text[End - 1] == L'\n')) --End;
  String R;
  R.reserve(End);
  for (size_t I = 0; I < End; ++I) {
    Char C = Text[I];
    if (C != L'\r' && C != L'\n') {
      R += C;
      continue;
    }
    // A pair of different break characters is one break.
    if (I + 1 < End && (Text[I + 1] == L'\r' || Text[I + 1] == L'\n') && Text[I + 1] != C) ++I;
    R += L' ';
  }
  return R;
}

// ---- Construction -----------------------------------------------------------------------------

TCustomDBEditKv::TCustomDBEditKv(TComponent* AOwner) : TCustomMaskEdit(AOwner) {
  FControlStyle << csCaptureMouse << csReplicatable;
  FDataLink.reset(CreateDataLink());
  FDataLink->SetControl(this);
  FDataLink->SetOnDataChange({this, &TCustomDBEditKv::LinkDataChanged});
  FDataLink->SetOnEditingChange({this, &TCustomDBEditKv::LinkEditingChanged});
  FDataLink->SetOnUpdateData({this, &TCustomDBEditKv::LinkUpdateData});
  FDataLink->SetOnActiveChange({this, &TCustomDBEditKv::LinkActiveChanged});

  FEditButton.reset(CreateEditButton());
  FEditButton->SetOnChanged({this, &TCustomDBEditKv::EditButtonsChanged});
  FEditButton->SetOnRefComponentChanged({this, &TCustomDBEditKv::EditButtonImagesChanged});
  FEditButtons.reset(CreateEditButtons());
  FEditButtons->SetOnChanged({this, &TCustomDBEditKv::EditButtonsChanged});
  FEditButtons->SetOnRefComponentChanged({this, &TCustomDBEditKv::EditButtonImagesChanged});

  FEditImage.reset(CreateEditImage());
  FMRUList = std::make_unique<TMRUListKv>(this);
  FMRUList->SetOnSetDropDown({this, &TCustomDBEditKv::MRUListDropDown});
  FMRUList->SetOnSetCloseUpEvent({this, &TCustomDBEditKv::MRUListCloseUp});
  FMRUList->SetOnFillAutogenItems({this, &TCustomDBEditKv::FillMRUAutogenItems});
  FDynProps = std::make_unique<TDynVarsKv>(this);
  FEmptyDataInfo = std::make_unique<TControlEmptyDataInfoKv>(this);

  // Both calls read objects made above, the data link and the edit image, so they cannot move
  // further up.
  UpdateReadOnlyState();
  RefreshEditImageIndex();

  // Owned by the edit as a component, so the destructor does not delete it; Notification clears
  // the pointer when it goes.
  FButtonsBox = new TEditButtonsBoxKv(this);
  FButtonsBox->SetBounds(0, 0, 0, 0);
  FButtonsBox->SetVisible(false);
  FButtonsBox->SetParent(this);
  FButtonsBox->SetOnDown({this, &TCustomDBEditKv::EditButtonDown});
  FButtonsBox->SetOnButtonClick({this, &TCustomDBEditKv::EditButtonClick});
  FButtonsBox->SetOnButtonMouseMove({this, &TCustomDBEditKv::EditButtonMouseMove});
  FButtonsBox->SetOnButtonMouseUp({this, &TCustomDBEditKv::EditButtonMouseUp});
  FButtonsBox->SetOnCreateEditButtonControl({this, &TCustomDBEditKv::CreateEditButtonControl});

  FControlLabel = new TControlLabelKv(this);
  // Makes sure Notification hears of the label's removal and clears FControlLabel, which the label
  // code tests before each use.
  FControlLabel->FreeNotification(this);
  FControlLabel->SetFocusControl(this);
  FControlLabelLocation = std::make_unique<TControlLabelLocationKv>(this);
}

TCustomDBEditKv::~TCustomDBEditKv() {
  // The label and the strip go with the component list (before this destructor when the edit is
  // deleted); the references forget them when they go.
  FDataLink->SetOnDataChange(nullptr);
  FDataLink->SetOnEditingChange(nullptr);
  FDataLink->SetOnUpdateData(nullptr);
  FDataLink->SetOnActiveChange(nullptr);
  // The handlers are cleared first, so that detaching the source cannot call back into an edit
  // that is being taken apart.
  FDataLink->SetDataSource(nullptr);
  FEditImage.reset();
  FEditButton.reset();
  FEditButtons.reset();
  FDataLink.reset();
  FCanvas.reset();
  FMRUList.reset();
  FEmptyDataInfo.reset();
  FDynProps.reset();
  FControlLabelLocation.reset();

}

bool TCustomDBEditKv::CanDropDown() { return GetEnabled() && FDataLink->GetActive(); }
TFieldDataLinkKv* TCustomDBEditKv::CreateDataLink() { return new TFieldDataLinkKv(); }
TEditButtonKv* TCustomDBEditKv::CreateEditButton() { return new TEditButtonKv(static_cast<TWinControl*>(this)); }
TEditButtonsKv* TCustomDBEditKv::CreateEditButtons() {
  return new TEditButtonsKv(this, TVisibleEditButtonKv::StaticClass());
}
TEditImageKv* TCustomDBEditKv::CreateEditImage() { return new TEditImageKv(this); }
bool TCustomDBEditKv::DataIndepended() { return FDataLink->GetDataIndepended(); }
String TCustomDBEditKv::GetDataFieldSlot() { return FDataLink->GetFieldName(); }
TDataSource* TCustomDBEditKv::GetDataSourceSlot() { return FDataLink->GetDataSource(); }
TField* TCustomDBEditKv::GetField() { return FDataLink->GetField(); }

TAlignment TCustomDBEditKv::DefaultAlignment() {
  TField* Field = GetField();
  return Field ? Field->GetAlignment() : taLeftJustify;
}

String TCustomDBEditKv::DefaultEditMask() {
  TField* Field = GetField();
  return Field ? Field->GetEditMask() : String();
}

bool TCustomDBEditKv::IsValidChar(Char InputChar) {
  TField* Field = GetField();
  return !Field || Field->IsValidChar(InputChar);
}

// Does nothing for a data-independent edit or when there is no dataset, so callers need not check.
void TCustomDBEditKv::EditDataSet() {
  if (DataIndepended()) return;
  if (TDataSource* Source = GetDataSource())
    if (TDataSet* DataSet = Source->GetDataSet()) DataSet->Edit();
}

// Arrays and values that cannot be converted give an empty text instead of an exception, so a load
// does not fail on them.
String TCustomDBEditKv::ValueToTextKv(const Variant& Value) {
  if (VarIsArray(Value)) return String();
  try {
    return VarToStr(Value);
  } catch (const Exception&) {
    return String();
  }
}

// ---- Text and value ---------------------------------------------------------------------------

void TCustomDBEditKv::SetText(const String& Value) {
  // At design time a bound edit ignores values set from code, which would otherwise edit live
  // data; a data-independent one accepts them.
  if (GetComponentState().Contains(csDesigning) && !DataIndepended()) return;
  EditDataSet();
  // Runs before the text is touched, so a value that does not fit the mask leaves the old text in
  // place.
  CheckTextFromCode(Value);
  InternalSetText(Value);
  PostOrReload();
}

void TCustomDBEditKv::CheckTextFromCode(const String& Text) {
  if (!TextFitsMask(Text))
    throw EDBEditError(L"Invalid input value \"" + Text + L"\" for " + EditedName() + L": it does not fit the edit mask \"" +
                       GetEditMask() + L"\"");
}

// Names the field if there is one, then the component, then the class, so that an error message
// always has something to point to.
String TCustomDBEditKv::EditedName() {
  if (TField* Field = GetField()) return L"the field '" + Field->GetFieldName() + L"'";
  return L"the edit '" + (GetName().empty() ? ClassName() : GetName()) + L"'";
}

void TCustomDBEditKv::SetVarValue(const Variant& Value) {
  if (GetComponentState().Contains(csDesigning) && !DataIndepended()) return;
  EditDataSet();
  InternalSetValue(Value);
  PostOrReload();
}

Variant TCustomDBEditKv::GetVariantValue() { return Variant(GetText()); }

void TCustomDBEditKv::InternalSetText(const String& AText) {
  // The previous value is restored rather than false, so a nested call does not end the protection
  // of the outer one.
  bool Old = FInternalTextSetting;
  FInternalTextSetting = true;
  try {
    TCustomMaskEdit::SetText(AText);
  } catch (...) {
    FInternalTextSetting = Old;
    throw;
  }
  FInternalTextSetting = Old;
}

void TCustomDBEditKv::InternalSetValue(const Variant& AValue) { InternalSetText(ValueToTextKv(AValue)); }

void TCustomDBEditKv::Undo() {
  EditDataSet();
  if (FHandle) SendMessageW(FHandle, WM_UNDO, 0, 0);
  // Without the focus no exit will follow to post the change, so it is posted now.
  if (!Focused()) PostOrReload();
}

void TCustomDBEditKv::PostOrReload() {
  // Text set by an FOnUpdateData handler ends up here while a post is running; returning avoids a
  // second post inside the first.
  if (FDataPosting) return;
  try {
    UpdateData();
  } catch (...) {
    // A value that could not be written is replaced by the stored one, so the edit does not go on
    // showing text the data never took.
    FDataLink->Reset();
    throw;
  }
}

void TCustomDBEditKv::Reset() {
  FDataLink->Reset();
  SelectAll();
}

void TCustomDBEditKv::Deselect() {
  Integer Len = Integer(GetEditText().size());
  // Equal start and end select nothing and put the caret after the last character.
  if (FHandle) SendMessageW(FHandle, EM_SETSEL, WPARAM(Len), LPARAM(Len));
}

void TCustomDBEditKv::ValidateEdit() {
  try {
    TCustomMaskEdit::ValidateEdit();
  } catch (const EDBEditError&) {
    throw EDBEditError(L"Invalid input value \"" + GetEditText() + L"\" for " + EditedName() +
                       L": it does not fit the edit mask \"" + GetEditMask() + L"\".  Use escape key to abandon changes");
  }
}

bool TCustomDBEditKv::IsEmpty() {
  // Looks at the stored value, not the text on screen, so typing not yet posted does not count.
  // Only an edit with neither a field nor an independent value judges by its text.
  if (DataIndepended()) return VarIsNull(FDataLink->DataIndependentValue) || VarIsEmpty(FDataLink->DataIndependentValue);
  TField* Field = GetField();
  return Field ? Field->IsNull() : GetEditText().empty();
}

// ---- Loading and posting ----------------------------------------------------------------------

void TCustomDBEditKv::LinkDataChanged(TObject*) {
  // The link can still report changes while the component is being destroyed, when the parts used
  // below may be gone.
  if (GetComponentState().Contains(csDestroying)) return;
  DataChanged();
  UpdateEditButtonsState();
  if (FControlLabel) FControlLabel->RefreshCaption();
}

void TCustomDBEditKv::DataChanged() {
  TField* Field = GetField();
  if (Field) {
    Variant Value;
    bool Handled = false;
    // A handler that sets Handled supplies the value itself, and then the alignment, mask and
    // length limit are not taken from the field either.
    DoEvent(FOnGetFieldData, this, Value, Handled);
    if (!Handled) {
      if (Field->IsBlob()) Value = Variant(Field->GetAsString());
      else if (FFocused && FDataLink->GetCanModify()) Value = Variant(Field->GetText());
      else Value = Variant(Field->GetDisplayText());
      if (FAssignedValues.Contains(evAlignmentKv) ? false : Field->GetAlignment() != FAlignment) Invalidate();
      // Calls the base setter, because the edit's own SetEditMask would mark the mask as assigned
      // and stop it following the field.
      if (!FAssignedValues.Contains(evEditMaskKv)) TCustomMaskEdit::SetEditMask(Field->GetEditMask());
      // Only an unset limit is filled from the field. UpdateMaxLengthFromField sets it back to 0
      // before the field changes, so the next field can give its own size.
      if (!GetComponentState().Contains(csDesigning) && GetMaxLength() == 0 &&
          (Field->GetDataType() == ftString || Field->GetDataType() == ftWideString))
        SetMaxLength(Field->GetSize());
    }
    String Text = ValueToTextKv(Value);
    if (FFocused && FDataLink->GetCanModify()) {
      InternalSetText(Text);
    } else {
      String Mask = TCustomMaskEdit::GetEditMask();
      // Outside editing the text is laid out by the mask here and set as edit text, under the same
      // flag that keeps Change from marking the link as modified.
      String Shown = Mask.empty() ? Text : FormatMaskTextKv(Mask, Text);
      bool Old = FInternalTextSetting;
      FInternalTextSetting = true;
      try {
        SetEditText(Shown);
      } catch (...) {
        FInternalTextSetting = Old;
        throw;
      }
      FInternalTextSetting = Old;
    }
  } else {
    if (!FAssignedValues.Contains(evEditMaskKv)) TCustomMaskEdit::SetEditMask(String());
    // With no field the edit shows the independent value, or is emptied so that nothing of the
    // former field remains.
    InternalSetText(DataIndepended() ? ValueToTextKv(FDataLink->DataIndependentValue) : String());
  }
  UpdateReadOnlyState();
  SetModified(false);
}

void TCustomDBEditKv::LinkUpdateData(TObject*) {
  // A post already under way will write the text, so a request arriving in the middle of it is
  // ignored.
  if (!FDataPosting) UpdateData();
}

void TCustomDBEditKv::UpdateData() {
  // Only text being typed is validated here; text set through SetText was checked against the mask
  // before it went in.
  if (FFocused) ValidateEdit();
  bool Handled = false;
  FDataPosting = true;
  try {
    // A handler that sets Handled has stored the value itself, and the default write is skipped.
    DoEvent(FOnUpdateData, this, Handled);
    if (!Handled) InternalUpdatePostData();
  } catch (...) {
    // Without this a single failed post would leave the flag set and block the later ones.
    FDataPosting = false;
    throw;
  }
  FDataPosting = false;
  SetModified(false);
  // Reached only after a successful post, so rejected text never enters the list.
  if (FMRUList->GetAutoAdd() && FMRUList->GetActive() && IsShowing()) FMRUList->Add(GetText());
}

void TCustomDBEditKv::InternalUpdatePostData() {
  if (DataIndepended()) FDataLink->SetText(GetEditText());
  // A masked edit with nothing entered holds the empty text, not its literals and blanks.
  else if (IsMasked() && NothingEntered()) FDataLink->SetText(String());
  else FDataLink->SetText(GetText());
}

void TCustomDBEditKv::Change() {
  if (GetComponentState().Contains(csDestroying)) return;
  // Text put in by loading or by code must not mark the link as modified, or showing a record
  // would look like an edit.
  if (!FInternalTextSetting) {
    FDataLink->Modified();
    FUserTextChanged = true;
  }
  if (FHandle && !FInternalTextSetting) SendMessageW(FHandle, EM_SETMODIFY, 1, 0);
  RefreshEditImageIndex();
  inherited::Change();
}

// ---- Edit mode and read-only state ------------------------------------------------------------

bool TCustomDBEditKv::EditCanModify() { return !FReadOnly && FDataLink->Edit(); }

// The native flag is worked out anew from several sources: FReadOnly, then whether the link is
// editing, then the exceptions. It must be called again whenever one of them changes.
void TCustomDBEditKv::UpdateReadOnlyState() {
  bool RO = FReadOnly;
  if (!RO) {
    RO = !FDataLink->GetEditing();
    // With an FOnUpdateData handler the edit stays open to typing while the dataset is in dsEdit,
    // even though the link itself is not editing.
    if (RO && FOnUpdateData && !DataIndepended())
      if (TDataSource* Source = GetDataSource())
        if (TDataSet* DataSet = Source->GetDataSet(); DataSet && DataSet->GetState() == dsEdit) RO = false;
  }
  // The holder has the last word and can lift the flag even when FReadOnly set it. EditCanModify
  // still tests FReadOnly, so such an edit refuses paste and clear.
  if (RO && FInplaceMode && FIntfInplaceEditHolder && FIntfInplaceEditHolder->CanEditorModify(this)) RO = false;
  TCustomMaskEdit::SetReadOnly(RO);
}

void TCustomDBEditKv::SetReadOnly(bool Value) {
  if (FReadOnly == Value) return;
  // Holds the owner's wish only; the native flag also follows the state of the data and may differ
  // from it.
  FReadOnly = Value;
  UpdateReadOnlyState();
}

void TCustomDBEditKv::UpdateMaxLengthAndFlags() {
  UpdateMaxLengthFromField();
  UpdateEditButtonsState();
}

// Removes a limit that equals the field's size, since DataChanged will supply it again. With a
// size of 20, a limit of 20 becomes 0 and a later field of 50 can set 50, while a limit of 15 set
// by hand stays.
void TCustomDBEditKv::UpdateMaxLengthFromField() {
  if (GetMaxLength() <= 0) return;
  TDataSource* Source = GetDataSource();
  TDataSet* DataSet = Source ? Source->GetDataSet() : nullptr;
  if (!DataSet || GetDataField().empty()) return;
  TField* Field = DataSet->FindField(GetDataField());
  if (Field && (Field->GetDataType() == ftString || Field->GetDataType() == ftWideString) &&
      Field->GetSize() == GetMaxLength())
    SetMaxLength(0);
}

// ---- Properties -------------------------------------------------------------------------------

void TCustomDBEditKv::SetDataSourceSlot(TDataSource* Value) {
  if (Value == GetDataSource()) return;
  TComponentState CS = GetComponentState();
  // A link with a fixed source keeps it while the component is loading or being destroyed; at
  // other times the source can be replaced.
  bool Fixed = FDataLink->GetDataSourceFixed() && (CS.Contains(csLoading) || CS.Contains(csDestroying));
  if (!Fixed) FDataLink->SetDataSource(Value);
  if (Value) Value->FreeNotification(this);
  LinkDataChanged(this);
  Invalidate();
  // Notification compares against this reference to recognise the source when it is removed.
  FInternalDataSourceRef = Value;
  FDataLink->UpdateDataIndepended();
}

void TCustomDBEditKv::SetDataFieldSlot(const String& Value) {
  // Must come before the name changes, because it compares the limit with the size of the old
  // field.
  if (!GetComponentState().Contains(csDesigning)) UpdateMaxLengthFromField();
  FDataLink->SetFieldName(Value);
  UpdateEditButtonsState();
  Invalidate();
}

TAlignment TCustomDBEditKv::GetAlignment() {
  return FAssignedValues.Contains(evAlignmentKv) ? FAlignment : DefaultAlignment();
}

void TCustomDBEditKv::SetAlignment(TAlignment Value) {
  // Setting the value already held still counts the first time, as it marks the alignment as
  // assigned and stops it following the field.
  if (FAssignedValues.Contains(evAlignmentKv) && Value == FAlignment) return;
  FAlignment = Value;
  FAssignedValues << evAlignmentKv;
  if (FHandle) RecreateWnd();
  Invalidate();
}

void TCustomDBEditKv::SetEditMask(const String& Value) {
  if (FAssignedValues.Contains(evEditMaskKv) && Value == TCustomMaskEdit::GetEditMask()) return;
  bool Loading = GetComponentState().Contains(csLoading);
  // The new mask may alter the text, and during loading a data-independent text may have been read
  // before its mask, so it is saved here and put back below.
  String Kept = Loading && DataIndepended() ? GetText() : String();
  TCustomMaskEdit::SetEditMask(Value);
  FAssignedValues << evEditMaskKv;
  if (Loading && DataIndepended()) InternalSetText(Kept);
  // A data-independent edit stores its text again under the new mask; a bound one reloads from the
  // field.
  if (DataIndepended()) InternalUpdatePostData();
  else LinkDataChanged(this);
}

void TCustomDBEditKv::SetAlwaysShowBorder(bool Value) {
  if (FAlwaysShowBorder == Value) return;
  FAlwaysShowBorder = Value;
  UpdateBorderActive();
}

void TCustomDBEditKv::SetControlLabel(TControlLabelKv* Value) {
  // Copies the settings into the existing label. The object is never swapped, so the edit keeps
  // its ownership and a null value is ignored.
  if (FControlLabel && Value) FControlLabel->Assign(Value);
}

void TCustomDBEditKv::SetControlLabelLocation(TControlLabelLocationKv* Value) {
  FControlLabelLocation->Assign(Value);
}

void TCustomDBEditKv::SetMRUList(TMRUListKv* Value) { FMRUList->Assign(Value); }
void TCustomDBEditKv::SetDynProps(TDynVarsKv* Value) { FDynProps->Assign(Value); }
void TCustomDBEditKv::SetEmptyDataInfo(TControlEmptyDataInfoKv* Value) { FEmptyDataInfo->Assign(Value); }

void TCustomDBEditKv::SetFlat(bool Value) {
  if (FFlat == Value) return;
  FFlat = Value;
  if (FHandle) RecreateWnd();
}

void TCustomDBEditKv::SetHighlightRequired(bool Value) {
  if (FHighlightRequired == Value) return;
  FHighlightRequired = Value;
  Invalidate();
}

TCustomImageList* TCustomDBEditKv::GetImages() const { return FEditImage->GetImages(); }
void TCustomDBEditKv::SetImages(TCustomImageList* Value) { FEditImage->SetImages(Value); }

void TCustomDBEditKv::SetOwnShowHint(bool Value) {
  FShowHint = Value;
  UpdateHintShowing();
}

void TCustomDBEditKv::SetTooltips(bool Value) {
  FTooltips = Value;
  UpdateHintShowing();
}

// The control's own ShowHint is derived: it is on when either setting is on, so FShowHint keeps
// what was asked for while tooltips are enabled.
void TCustomDBEditKv::UpdateHintShowing() { TControl::SetShowHint(FTooltips || FShowHint); }

void TCustomDBEditKv::SetWordWrap(bool Value) {
  if (FWordWrap == Value) return;
  FWordWrap = Value;
  if (FHandle) RecreateWnd();
}

void TCustomDBEditKv::SetPasswordChar(Char Value) {
  if (Value == GetPasswordChar()) return;
  TCustomMaskEdit::SetPasswordChar(Value);
  if (FHandle) RecreateWnd();
}

// With a field the text belongs to the data and is not saved with the form.
bool TCustomDBEditKv::IsTextStored() { return DataIndepended() && !GetText().empty(); }
bool TCustomDBEditKv::IsValueStored() { return DataIndepended() && !VarIsNull(FDataLink->DataIndependentValue); }

void TCustomDBEditKv::RefreshEditImageIndex() {
  if (!FEditImage || !FEditImage->GetVisible() || !FEditImage->GetImages()) return;
  Integer Index = DefaultImageIndex();
  Variant V = GetValue();
  TVarType T = VarType(V);
  // Only these numeric types choose an image by value, rounded to the nearest whole number: 2.4
  // gives 2 and 2.5 gives 3. Other values keep the default index, and the event may still replace
  // either.
  if (T == varSmallint || T == varInteger || T == varSingle || T == varDouble || T == varCurrency)
    Index = Integer(std::llround(V.AsDouble()));
  DoEvent(FOnGetImageIndex, this, Index);
  FEditImage->SetImageIndex(Index);
}

bool TCustomDBEditKv::ExecuteAction(TBasicAction* Action) {
  return ExecuteDataControlActionKv(this, FDataLink.get(), Action);
}

bool TCustomDBEditKv::UpdateAction(TBasicAction* Action) {
  return UpdateDataControlActionKv(this, FDataLink.get(), Action);
}

bool TCustomDBEditKv::UseRightToLeftAlignment() const {
  // The framework's data-aware rule: a centred field stays centred whatever the reading order.
  if (!inherited::UseRightToLeftAlignment()) return false;
  // An edit without a link or field has no centred field to respect and follows the reading order.
  TField* Field = FDataLink ? FDataLink->GetField() : nullptr;
  return !Field || Field->GetAlignment() != taCenter;
}

// ---- Life cycle -------------------------------------------------------------------------------

void TCustomDBEditKv::Loaded() {
  inherited::Loaded();
  // A saved limit equal to the field's size is cleared, so that after loading the limit follows
  // the field again.
  UpdateMaxLengthFromField();
  if (GetComponentState().Contains(csDesigning)) LinkDataChanged(this);
  UpdateBorderActive();
}

void TCustomDBEditKv::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FControlLabel) FControlLabel = nullptr;
  if (AComponent == FButtonsBox) FButtonsBox = nullptr;
  if (AComponent == FMRUListControl) FMRUListControl = nullptr;
  ForgetButtonsReference(AComponent);
  // The link is tested because it is gone once the destructor has released it. The reference is
  // cleared before the source is detached.
  if (FDataLink && AComponent == FInternalDataSourceRef) {
    FInternalDataSourceRef = nullptr;
    SetDataSource(nullptr);
  }
  // Without its holder the edit leaves in-place mode, so visibility, focus and messages follow the
  // ordinary control paths again.
  if (AComponent == FInplaceEditHolder) {
    FInplaceEditHolder = nullptr;
    FIntfInplaceEditHolder = nullptr;
    FInplaceMode = false;
  }
}

void TCustomDBEditKv::DefineProperties(TFiler* Filer) {
  inherited::DefineProperties(Filer);
  // The mask is written whenever it was assigned, even if empty. An empty mask chosen to override
  // the field's thus survives saving, since reading it back through SetEditMask marks it as
  // assigned.
  Filer->DefineProperty(
      L"EditMask", [this](TReader* Reader) { SetEditMask(Reader->ReadString()); },
      [this](TWriter* Writer) { Writer->WriteString(TCustomMaskEdit::GetEditMask()); },
      FAssignedValues.Contains(evEditMaskKv));
}

void TCustomDBEditKv::SetParent(TWinControl* AParent) {
  inherited::SetParent(AParent);
  // The label may already have been removed when the parent is cleared during destruction.
  if (!FControlLabel) return;
  FControlLabel->UpdateParent();
  FControlLabel->UpdateVisibility();
  FControlLabel->RefreshCaption();
}

void TCustomDBEditKv::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  inherited::SetBounds(ALeft, ATop, AWidth, AHeight);
  // The label is a separate control that does not move with the edit, so each change of bounds
  // places it again.
  UpdateLabelPos();
}

// ---- The label --------------------------------------------------------------------------------

String TCustomDBEditKv::GetFieldDisplayName() {
  TField* Field = GetField();
  return Field ? Field->GetDisplayName() : GetName();
}

// Measured from the top of the edit as the font height plus the upper text margin: a height of 13
// and a margin of 2 give 15.
Integer TCustomDBEditKv::GetTextBaseline() {
  Integer X = 0, Y = 0;
  GetTextMargins(X, Y);
  return FontHeight(TControl::GetFont()) + Y;
}

void TCustomDBEditKv::UpdateLabelPos() {
  // The label and its location are created and released at different moments, so a move of the
  // edit may find only one of them.
  if (!FControlLabel || !FControlLabelLocation) return;
  TPoint Pos;
  FControlLabelLocation->CalcLabelPosForControl(FControlLabel->GetWidth(), FControlLabel->GetHeight(), Pos);
  FControlLabel->SetBounds(Pos.X, Pos.Y, FControlLabel->GetWidth(), FControlLabel->GetHeight());
}

void TCustomDBEditKv::LabelPositionChanged() {
  // While loading, the location settings arrive one by one, and placing the label after each would
  // use a half-read set.
  if (!GetComponentState().Contains(csLoading)) UpdateLabelPos();
}

