// The editors' unit: its start and end, and the registration of its controls for form resources.

#include "kvlib/editors/DBCtrlsKv.h"

#include "framework/themes/StyleHooks.h"
#include "framework/themes/StyleManager.h"
#include "kvlib/editors/CalculatorKv.h"
#include "kvlib/editors/DateTimeCalendarPickersKv.h"
#include "kvlib/editors/MemoEditFormsKv.h"
#include "kvlib/editors/PictureEditFormsKv.h"
#include "kvlib/editors/RichEditFormsKv.h"
#include "kvlib/foundation/DropDownFormKv.h"
#include "kvlib/foundation/toolctrls/DropDownParts.h"
#include "kvlib/foundation/toolctrls/LibManager.h"
#include "kvlib/grids/GridsKv.h"

namespace dbctrlskv {

Integer StartCount = 0;

// What the start put in place, taken away: a seam the program filled itself keeps its routine.
void RemovePieces() {
  if (DBRichEditDefaultEditButtonActionProc == &DBRichEditDefaultEditButtonAction)
    DBRichEditDefaultEditButtonActionProc = nullptr;
  if (DefaultTextDropDownFormClass == TMemoEditWinKv::StaticClass()) DefaultTextDropDownFormClass = nullptr;
  if (DBEditDefaultEditButtonActionProc == &DefaultEditButtonAction) DBEditDefaultEditButtonActionProc = nullptr;
  if (KvLibManager()->GetPopupDateTimePickerClass() == TPopupDateTimeCalendarFormKv::StaticClass())
    KvLibManager()->SetPopupDateTimePickerClass(nullptr);
  PictureEditFormsKvShutdown();
  MemoEditFormsKvShutdown();
  CalculatorKvShutdown();
  TStyleManager::UnRegisterStyleHook(TCustomDBMemoKv::StaticClass(), TMemoStyleHook::StaticClass());
}

}  // namespace dbctrlskv

void DBCtrlsKvStartup() {
  using namespace dbctrlskv;
  if (StartCount > 0) {
    ++StartCount;
    return;
  }
  // The calendar's views and the popup lists are grids of the family.
  GridsKvStartup();
  // A start that fails half way takes away what it put in place and leaves the count at 0, so
  // that the next start begins afresh.
  struct TUndoOnFailure {
    bool Done = false;
    ~TUndoOnFailure() {
      if (Done) return;
      RemovePieces();
      GridsKvShutdown();
    }
  } Undo;
  // Drop-down forms are named by class in call parameters, the size grip in form resources.
  RegisterClasses({TCustomDropDownFormKv::StaticClass(), TSizeGripKv::StaticClass()});
  TStyleManager::RegisterStyleHook(TCustomDBMemoKv::StaticClass(), TMemoStyleHook::StaticClass());
  // The forms the edits open: the keypad, the memo and rich text windows, the picture dialog.
  CalculatorKvStartup();
  MemoEditFormsKvStartup();
  RichEditFormsKvStartup();
  PictureEditFormsKvStartup();
  // The popup calendar of the date-time edit and of a grid's date cells.
  if (!KvLibManager()->GetPopupDateTimePickerClass())
    KvLibManager()->SetPopupDateTimePickerClass(TPopupDateTimeCalendarFormKv::StaticClass());
  if (!GetClass(TDBDateTimeEditKv::StaticClass()->ClassName())) RegisterClass(TDBDateTimeEditKv::StaticClass());
  // Every edit's default button action, with the memo window as its shared text editor.
  if (!DBEditDefaultEditButtonActionProc) DBEditDefaultEditButtonActionProc = &DefaultEditButtonAction;
  if (!DefaultTextDropDownFormClass) DefaultTextDropDownFormClass = TMemoEditWinKv::StaticClass();
  if (!DBRichEditDefaultEditButtonActionProc) DBRichEditDefaultEditButtonActionProc = &DBRichEditDefaultEditButtonAction;
  Undo.Done = true;
  StartCount = 1;
}

void DBCtrlsKvShutdown() {
  using namespace dbctrlskv;
  if (StartCount == 0 || --StartCount > 0) return;
  RemovePieces();
  GridsKvShutdown();
}

void NeedDBCtrlsKvStartup(const wchar_t* What) {
  if (dbctrlskv::StartCount == 0)
    throw EInvalidOperation(String(What) + L" needs the editors' unit: call DBCtrlsKvStartup() after FrameworkStartup()");
}

void RegisterDBCtrlsKv() {
  RegisterClasses({TDBCheckBoxKv::StaticClass(), TDBEditKv::StaticClass(), TDBComboBoxKv::StaticClass(),
                   TDBNumberEditKv::StaticClass(), TDBImageKv::StaticClass()});
}
