/*
 * Runs one shared multi-line text window, both as a drop-down and as a modal dialog. The text
 * travels in the first item of a variable set: EditTextInWindowKv wraps a string in a one-item
 * set, hands it to the window and shows it, the init handler fills the memo, and the return
 * handler writes the memo back into the set. The shared instance is made on first request and
 * registers itself while it is constructed. Startup comes before any use of MemoEditDialogProc,
 * which starts out null.
 */
#include "kvlib/editors/MemoEditFormsKv.h"

#include <memory>

#include "framework/Buttons.h"
#include "framework/ExtCtrls.h"
#include "framework/StdCtrls.h"
#include "kvlib/foundation/KvLibLangConsts.h"

PUBLISHED_DEF(TMemoEditWinKv) {
  METHOD(CustomDropDownFormKvCreate);
  METHOD(CustomDropDownFormKvInitForm);
  METHOD(CustomDropDownFormKvReturnParams);
  METHOD(sbOkClick);
  METHOD(sbCancelClick);
}

TMemoEditDialogProcKv MemoEditDialogProc = nullptr;

void MemoEditFormsKvStartup() {
  // The window's resource names the framework's controls it is made of.
  RegisterClasses({TMemo::StaticClass(), TPanel::StaticClass(), TBevel::StaticClass(), TSpeedButton::StaticClass()});
  if (!GetClass(TMemoEditWinKv::StaticClass()->ClassName())) RegisterClass(TMemoEditWinKv::StaticClass());
  if (!MemoEditDialogProc) MemoEditDialogProc = &MemoEditDialogKv;
}

void MemoEditFormsKvShutdown() {
  // Compares first, so a routine the program installed itself stays in place.
  if (MemoEditDialogProc == &MemoEditDialogKv) MemoEditDialogProc = nullptr;
}

String FirstDynParamTextKv(TDynVarsKv* DynParams) {
  // Reads item 0 without checking the count, so callers make sure the set is not empty.
  Variant V = DynParams->GetItem(0)->GetValue();
  if (VarIsArray(V)) return String();
  try {
    return VarToStr(V);
  } catch (const Exception&) {
    return String();
  }
}

TCustomDropDownFormKv* GetGlobalDropDownFormKv(TClass FormClass) {
  if (TCustomDropDownFormKv* Shared = TCustomDropDownFormKv::GetGlobalRef(FormClass)) return Shared;
  // Owned by the application, though not through CreateForm: the editor must never become the
  // program's main form.
  std::unique_ptr<TCustomForm> Form(TFormClass(FormClass).Create(Application));
  // The window classes make themselves the shared instance during this call, which is what the
  // lookup at the end relies on. If it throws, the unique_ptr deletes the form; after release()
  // the application's ownership takes over.
  Form->AfterConstruction();
  Form.release();
  return TCustomDropDownFormKv::GetGlobalRef(FormClass);
}

// ---- The window -------------------------------------------------------------------------------

TMemoEditWinKv::TMemoEditWinKv(TComponent* AOwner) : TCustomDropDownFormKv(AOwner) {}

void TMemoEditWinKv::AfterConstruction() {
  inherited::AfterConstruction();
  // A second instance made directly leaves the first one shared.
  if (!TCustomDropDownFormKv::GetGlobalRef(ClassType())) SetAsGlobalRef();
}

void TMemoEditWinKv::Loaded() {
  inherited::Loaded();
  Memo1 = RequireComponent<TMemo>(this, L"Memo1");
  Panel1 = RequireComponent<TPanel>(this, L"Panel1");
  sbOk = RequireComponent<TSpeedButton>(this, L"sbOk");
  sbCancel = RequireComponent<TSpeedButton>(this, L"sbCancel");
  Bevel1 = RequireComponent<TBevel>(this, L"Bevel1");
}

Integer TMemoEditWinKv::ShowModal() {
  TDynVarsKv* DynParams = GetDynParams();
  Integer Result = inherited::ShowModal();
  // DynParams was taken before the loop and still names the caller's set. If the window holds the
  // same pointer afterwards, nothing was forgotten and no second return is made.
  if (Result == mrOk && DynParams && GetDynParams() != DynParams) CustomDropDownFormKvReturnParams(this, DynParams);
  return Result;
}

TCustomDropDownFormKv* TMemoEditWinKv::GetGlobalRef() { return GetGlobalDropDownFormKv(ClassType()); }

TMemoEditWinKv* TMemoEditWinKv::GlobalInstance() {
  return static_cast<TMemoEditWinKv*>(GetGlobalDropDownFormKv(StaticClass()));
}

void TMemoEditWinKv::CustomDropDownFormKvCreate(TObject*) {
  TKvLibLanguageConsts* Texts = KvLibLanguageConsts();
  sbOk->SetCaption(Texts->GetOKButtonKv());
  sbCancel->SetCaption(Texts->GetCancelButtonKv());
  SetCaption(Texts->GetMemoEditWin_Caption());
}

void TMemoEditWinKv::CustomDropDownFormKvInitForm(TCustomDropDownFormKv*, TDynVarsKv* DynParams) {
  Integer Count = DynParams ? DynParams->GetCount() : 0;
  if (Count == 0) {
    FPassParams = pspByFieldNamesKv;
  } else {
    // One variable counts as a single field's value, two or more as a record's values; either way
    // the memo shows the first.
    FPassParams = Count == 1 ? pspFieldValueKv : pspRecordValuesKv;
    Memo1->SetText(FirstDynParamTextKv(DynParams));
  }
  sbOk->SetEnabled(!GetReadOnly());
  Memo1->SetReadOnly(GetReadOnly());
}

void TMemoEditWinKv::CustomDropDownFormKvReturnParams(TCustomDropDownFormKv*, TDynVarsKv* DynParams) {
  // Nothing was passed, so there is nothing to return the text in.
  if (!DynParams || DynParams->GetCount() == 0) return;
  DynParams->GetItem(0)->SetValue(Variant(Memo1->GetText()));
}

void TMemoEditWinKv::sbOkClick(TObject*) {
  SetModalResult(mrOk);
  // Setting the result ends a modal loop; a drop-down runs without one and has to be closed.
  if (GetDropDownMode()) Close();
}

void TMemoEditWinKv::sbCancelClick(TObject*) {
  SetModalResult(mrCancel);
  if (GetDropDownMode()) Close();
}

// ---- The dialog routine -----------------------------------------------------------------------

bool EditTextInWindowKv(TCustomDropDownFormKv* Window, String& Text, bool ReadOnly, bool& Accepted) {
  Accepted = false;
  IDynParamsInteractableKv* Params = nullptr;
  if (!Window || !Supports(Window, Params)) return false;
  TDynVarsKv DynParams(nullptr);
  DynParams.CreateDynVar(String(), Variant(Text));
  Params->SetDynParams(&DynParams);
  // Clears the window's pointer on every way out, an exception from ShowModal included, because
  // DynParams lives on this stack frame while the shared window outlives it.
  struct TForget {
    IDynParamsInteractableKv* P;
    ~TForget() { P->SetDynParams(nullptr); }
  } Forget{Params};
  Window->SetReadOnly(ReadOnly);
  // A cancelled edit still returns true: the window took the value, Accepted stays false and Text
  // is unchanged.
  if (Window->ShowModal() != mrOk) return true;
  // The window forgets the values when it closes; they are read from the set handed to it.
  Text = FirstDynParamTextKv(&DynParams);
  Accepted = true;
  return true;
}

bool MemoEditDialogKv(String& Text, const TRect&, bool ReadOnly) {
  bool Accepted = false;
  return EditTextInWindowKv(GetGlobalDropDownFormKv(TMemoEditWinKv::StaticClass()), Text, ReadOnly, Accepted) &&
         Accepted;
}
