// What a bar does with its value beyond showing it: the check-box state by its key list,
// stepping to the next value, the clipboard, loading a picture and the bar's menus.

#include "kvlib/axisgrid/dbaxisgrids/BarValues.h"

#include <cmath>

#include "framework/Clipbrd.h"
#include "framework/DB.h"
#include "framework/ExtDlgs.h"
#include "framework/Forms.h"
#include "framework/Menus.h"
#include "framework/SysUtils.h"
#include "framework/WinApi.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisBar.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisGrid.h"
#include "kvlib/foundation/ToolCtrlsKv.h"
#include "kvlib/grids/gridskv/InplaceEdit.h"

namespace barvalueskv {

// The values of a key-list entry: its parts between ";", trimmed. "1;" holds "1" and "".
std::vector<String> EntryValues(const String& Entry) {
  std::vector<String> R;
  // For "Yes;Y" the first search finds position 3 and yields "Yes"; the next starts at 4, finds no
  // separator, yields "Y" and ends.
  size_t Start = 0;
  for (;;) {
    size_t P = Entry.find(L';', Start);
    // Pushed before the test for the end, so even an empty entry gives one value, "".
    // EntryFirstValue relies on that when it takes front().
    R.push_back(Trim(Entry.substr(Start, P == String::npos ? String::npos : P - Start)));
    if (P == String::npos) break;
    Start = P + 1;
  }
  return R;
}

// Case is ignored. An entry such as "1;" also matches an empty text, which is how a key list gives
// an empty field a state.
bool EntryMatches(const String& Entry, const String& Text) {
  for (const String& V : EntryValues(Entry))
    if (AnsiSameText(V, Text)) return true;
  return false;
}

// The value an entry writes: its first one.
String EntryFirstValue(TStrings* KeyList, Integer Index) {
  // A missing list or an index past its end gives an empty string. The lower bound is not tested;
  // SetCheckboxState passes 0 or 1.
  if (!KeyList || Index >= KeyList->GetCount()) return String();
  return EntryValues(KeyList->GetStrings(Index)).front();
}

// Types whose value SetNextFieldValue may add a step to when the bar type has no stepping of its
// own. Fields of other types are then left unchanged.
bool IsStepNumericType(TFieldType T) {
  switch (T) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd:
    case ftSingle:
      return true;
    default:
      return false;
  }
}

// The neighbour of I in a list of Count entries: forward or back, wrapping at both ends; an
// entry not in the list (I < 0) goes to the first forward and to the last back.
Integer StepIndex(Integer I, Integer Count, bool Forward) {
  // With three entries, forward turns 1 into 2, 2 into 0 and -1 into 0.
  if (Forward) return I < 0 || I >= Count - 1 ? 0 : I + 1;
  // With three entries, back turns 2 into 1, 0 into 2 and -1 into 2.
  return I <= 0 || I >= Count ? Count - 1 : I - 1;
}

}  // namespace barvalueskv

void AssignGraphicToFieldKv(TField* Field, TGraphic* Graphic) {
  auto* Blob = dynamic_cast<TBlobField*>(Field);
  // The cast also yields null for a null field, so that raises here as well.
  if (!Blob) throw EInvalidGraphicOperation(L"A picture goes only into a blob field");
  if (!Graphic || Graphic->GetEmpty()) {
    Blob->Clear();
    return;
  }
  TMemoryStream Stream;
  Graphic->SaveToStream(&Stream);
  // Saving leaves the position at the end of the stream, so it is rewound before the blob reads
  // it.
  Stream.SetPosition(0);
  Blob->LoadFromStream(&Stream);
}

// A bar without a grid can still pass this test; EnterEdit is stricter and wants a grid with an
// active link.
bool BarValueModifiableKv(TAxisBarKv* AxisBar) {
  TField* F = AxisBar->GetField();
  TCustomDBAxisGridKv* Grid = AxisBar->GetGrid();
  return F && !AxisBar->GetReadOnly() && !(Grid && Grid->GetReadOnly()) && F->CanModify();
}

namespace barvalueskv {

// Modifiable, and the grid's link editing.
bool EnterEdit(TAxisBarKv* Bar) {
  if (!BarValueModifiableKv(Bar)) return false;
  TCustomDBAxisGridKv* Grid = Bar->GetGrid();
  if (!Grid) return false;
  TAxisGridDataLinkKv* Link = Grid->GetDataLink();
  if (!Link->GetActive()) return false;
  Link->Edit();
  // Edit may leave the dataset out of edit mode without raising, so the result is checked.
  // Modified is called only once editing has really begun, and callers write to the field only
  // after true.
  if (!Link->GetEditing()) return false;
  Link->Modified();
  return true;
}

}  // namespace barvalueskv

// ---- Check-box state ---------------------------------------------------------------------------------

TCheckBoxState TAxisBarKv::GetCheckboxState() {
  TField* F = GetField();
  // With no field, grid or open dataset the box shows unchecked, not grayed; grayed is left for a
  // null or unmatched value.
  if (!F || !FGrid || !FGrid->DataSetActive()) return cbUnchecked;
  // A key list outranks the field type: a Boolean or numeric field with keys is judged by its
  // text, like any other field.
  bool NoKeys = !HasKeyList();
  if (NoKeys && F->GetDataType() == ftBoolean) {
    if (F->IsNull()) return cbGrayed;
    return F->GetAsBoolean() ? cbChecked : cbUnchecked;
  }
  if (NoKeys && IsNumericFieldType(F->GetDataType())) {
    if (F->IsNull()) return cbGrayed;
    // Only exactly 1 counts as checked; 0, 2 and -1 all read as unchecked.
    return F->GetAsFloat() == 1 ? cbChecked : cbUnchecked;
  }
  String Text = F->GetText();
  TStrings* Keys = HasKeyList() ? GetKeyList() : nullptr;
  if (!Keys) return cbGrayed;
  // With the keys "Y;Yes" and "N;No", "yes" is checked, "No" is unchecked and "maybe" is grayed.
  // Entry 0 is tested first, so a value present in both reads as checked, and entries after the
  // second play no part.
  if (barvalueskv::EntryMatches(Keys->GetStrings(0), Text)) return cbChecked;
  if (Keys->GetCount() >= 2 && barvalueskv::EntryMatches(Keys->GetStrings(1), Text)) return cbUnchecked;
  return cbGrayed;
}

void TAxisBarKv::SetCheckboxState(TCheckBoxState Value) {
  TField* F = GetField();
  if (!F) return;
  // Grayed writes Null whatever the field type or key list.
  if (Value == cbGrayed) {
    UpdateDataValues(String(), Null, false);
    return;
  }
  bool NoKeys = !HasKeyList();
  if (NoKeys && F->GetDataType() == ftBoolean) {
    UpdateDataValues(String(), Variant(Value == cbChecked), false);
  } else if (NoKeys && IsNumericFieldType(F->GetDataType())) {
    UpdateDataValues(String(), Variant(Integer(Value == cbChecked ? 1 : 0)), false);
  } else {
    // Only the first value of the entry is written: checking with the key "Y;Yes" stores "Y". A
    // list with a single entry has nothing for unchecked, so an empty string goes out.
    String Key = barvalueskv::EntryFirstValue(HasKeyList() ? GetKeyList() : nullptr, Value == cbChecked ? 0 : 1);
    UpdateDataValues(Key, Key, true);
  }
}

// ---- Stepping ------------------------------------------------------------------------------------------

void TAxisBarKv::SetNextFieldValue(Extended Step) {
  if (!FGrid) return;
  // The modify test, passed once more through the grid's cell parameters as an edit.
  bool Allowed = CanModify(false);
  TAxisColCellParamsKv* Params = FGrid->GetColCellParams();
  FillColCellParams(Params);
  Params->SetReadOnly(!Allowed);
  GetColCellParams(true, Params);
  // GetColCellParams may have changed the flag in either direction, so the decision is read back
  // from Params and not from Allowed.
  if (Params->GetReadOnly()) return;
  TAxisGridDataLinkKv* Link = FGrid->GetDataLink();
  Link->Edit();
  if (!Link->GetEditing()) return;
  Link->Modified();

  TField* F = GetField();
  TInplaceEdit* Editor = FGrid->GetInplaceEditor();
  // A visible in-place editor may hold text the field does not have yet, so its text is preferred.
  String CurText = Editor && Editor->GetVisible() ? Editor->GetText() : (F ? F->GetText() : String());
  bool Forward = Step > 0;
  TAxisBarKvType Type = GetBarType();

  if (Type == ctCheckboxes) {
    // A grayed box steps to checked, and stepping does not lead back to grayed.
    SetCheckboxState(GetCheckboxState() == cbChecked ? cbUnchecked : cbChecked);
  } else if ((Type == ctKeyPickList || Type == ctKeyImageList) && HasKeyList()) {
    if (!F) return;
    TStrings* Keys = GetKeyList();
    // The whole entry is looked up and written back, without splitting at ";" as the check-box
    // code does.
    Integer I = barvalueskv::StepIndex(Keys->IndexOf(F->GetText()), Keys->GetCount(), Forward);
    UpdateDataValues(CurText, Keys->GetStrings(I), false);
  } else if (Type == ctKeyImageList) {
    TCustomImageList* Images = GetImageList();
    if (!F || !Images || Images->GetCount() == 0) return;
    Integer Count = Images->GetCount();
    // Int64 keeps a large stored index plus the step from overflowing. Null becomes 0 with no step
    // applied, and a step of 0.5 truncates to 0.
    Int64 Index = F->IsNull() ? 0 : Int64(F->GetAsInteger()) + Int64(std::trunc(Step));
    // Going past an end wraps to the other end, not by the remainder: with 5 images, 4 + 3 gives 0
    // and 0 - 1 gives 4.
    if (Index >= Count) Index = 0;
    else if (Index < 0) Index = Count - 1;
    UpdateDataValues(CurText, Variant(Integer(Index)), false);
  } else if (Type == ctPickList) {
    if (!F) return;
    TStrings* Picks = GetPickList();
    Integer I = barvalueskv::StepIndex(StringsIndexOfKv(Picks, F->GetText()), Picks->GetCount(), Forward);
    String Text = Picks->GetStrings(I);
    UpdateDataValues(Text, Text, true);
  } else if (Type == ctLookupField) {
    TDataSet* List = GetListDataSet(this);
    if (!List) return;
    TDBLookupDataKv* Lookup = GetLookupParams();
    TField* KeyField = F;
    if (Lookup->GetLookupActive()) {
      TFieldsArrKv Keys;
      Lookup->GetKeyFields(Keys);
      // With an active lookup the bar's own field is not the key. The first key field is used just
      // to learn whether a key is present.
      KeyField = Keys.empty() ? nullptr : Keys[0];
    }
    if (!KeyField || KeyField->IsNull()) {
      // Without a key, or with one the list does not hold, stepping starts at the first record in
      // either direction.
      List->First();
    } else {
      Variant Key = Link->GetDataSet()->GetFieldValues(Lookup->GetKeyFieldNames());
      if (List->Locate(Lookup->GetLookupKeyFieldNames(), Key, {})) {
        if (Forward) {
          List->Next();
          // Eof is raised only by moving past the last record, so the wrap is tested after the
          // move; Bof works likewise going back.
          if (List->GetEof()) List->First();
        } else {
          List->Prior();
          if (List->GetBof()) List->Last();
        }
      } else {
        List->First();
      }
    }
    UpdateDataValues(CurText, List->GetFieldValues(Lookup->GetLookupKeyFieldNames()), false);
  } else if (F && barvalueskv::IsStepNumericType(F->GetDataType())) {
    // Null starts at minus the step, so the sum is 0: with a step of 5, -5 + 5. The first step on
    // an empty number thus gives 0.
    Variant Value = F->IsNull() ? Variant(-Step) : F->GetAsVariant();
    try {
      UpdateDataValues(CurText, Value + Variant(Step), false);
    } catch (const EDatabaseError&) {
      // The dataset refused the value (out of range, say): the value stays as it was.
    }
  }
}

// ---- Clipboard -------------------------------------------------------------------------------------------

void TAxisBarKv::CopyValueToClipboard() {
  if (GetBarType() == ctGraphicData) {
    if (!FGrid) return;
    // The picture returned by the grid belongs to the caller, hence the unique_ptr.
    std::unique_ptr<TPicture> Picture(FGrid->GetPictureForField(this));
    if (Picture && Picture->GetGraphic()) Clipboard()->Assign(Picture.get());
  } else {
    Clipboard()->SetAsText(EditText());
  }
}

void TAxisBarKv::CutValueToClipboard() {
  // Tested before the copy, so cutting from a read-only bar leaves the clipboard as it was.
  if (!BarValueModifiableKv(this)) return;
  CopyValueToClipboard();
  ClearValue();
}

bool TAxisBarKv::ClipboardHasValueFormat() {
  if (GetBarType() == ctGraphicData) return Clipboard()->HasFormat(CF_BITMAP);
  return Clipboard()->HasFormat(CF_UNICODETEXT) || Clipboard()->HasFormat(CF_TEXT);
}

void TAxisBarKv::PasteValueFromClipboard() {
  TField* F = GetField();
  // The format is tested before EnterEdit; a clipboard with nothing usable must not put the
  // dataset into edit mode.
  if (!F || !ClipboardHasValueFormat() || !barvalueskv::EnterEdit(this)) return;
  if (GetBarType() == ctGraphicData) {
    TPicture Picture;
    Picture.GetBitmap()->Assign(Clipboard());
    AssignGraphicToFieldKv(F, Picture.GetGraphic());
  } else {
    // Through UpdateDataValues, so OnUpdateData and the key list see the text.
    SetValueAsText(Clipboard()->GetAsText());
  }
}

void TAxisBarKv::ClearValue() {
  TField* F = GetField();
  if (!F || !barvalueskv::EnterEdit(this)) return;
  F->Clear();
}

// ---- Pictures ----------------------------------------------------------------------------------------------

void TAxisBarKv::LoadPictureFromFile(const String& FileName) {
  TField* F = GetField();
  if (!F || GetBarType() != ctGraphicData) return;
  TPicture Picture;
  Picture.LoadFromFile(FileName);  // raises before the field is touched
  // The file is already read by now. The link must be editing before the blob is written, as
  // AssignGraphicToFieldKv requires.
  if (!FGrid) return;
  TAxisGridDataLinkKv* Link = FGrid->GetDataLink();
  Link->Edit();
  if (!Link->GetEditing()) return;
  AssignGraphicToFieldKv(F, Picture.GetGraphic());
}

void TAxisBarKv::LoadFromFileDialog() {
  if (!GetField() || GetBarType() != ctGraphicData) return;
  TOpenPictureDialog Dialog(nullptr);
  Dialog.SetTitle(L"Load Picture");
  if (Dialog.Execute()) LoadPictureFromFile(Dialog.GetFileName());
}

// ---- Menus ---------------------------------------------------------------------------------------------------

TPopupMenu* TAxisBarKv::GetCellPopupMenu() {
  // The bar's own menu replaces the system one entirely; the two are not merged.
  if (TPopupMenu* Menu = GetPopupMenu()) return Menu;
  return GetSystemPopupMenu();
}

// One menu object is kept per bar and filled anew on each call. The bar owns it, and items taken
// from an earlier call are gone after the next.
TPopupMenu* TAxisBarKv::GetSystemPopupMenu() {
  if (!FSystemPopupMenu) FSystemPopupMenu = std::make_unique<TPopupMenu>(nullptr);
  FormSystemPopupMenu(FSystemPopupMenu.get());
  return FSystemPopupMenu.get();
}

void TAxisBarKv::FormSystemPopupMenu(TPopupMenu* Menu) {
  // Cleared first, or each opening would add the same items again. Without a grid the menu stays
  // empty.
  Menu->GetItems()->Clear();
  if (FGrid) FGrid->FormSystemPopupMenuForColumn(this, Menu);
}
