/*
 * Gives every axis grid its default response to edit button clicks and to the commands of a bar's
 * system menu. A grid passes the click, with itself as an argument, to one shared center object,
 * which picks the picture or the text action by the bar's type and field. Drop-down buttons act on
 * the press and ellipsis buttons on the later call with IsMouseDown false. Menu commands travel
 * the other way: each item carries its bar, and the handler calls that bar. The center, the cursor
 * numbers and the start count are shared by the whole program, and the counted start and end pair
 * sets them up and releases them.
 */
#include "kvlib/axisgrid/dbaxisgrids/Center.h"

#include <memory>

#include "framework/DB.h"
#include "framework/Forms.h"
#include "framework/WinApi.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisBar.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisGrid.h"
#include "kvlib/axisgrid/dbaxisgrids/BarValues.h"
#include "kvlib/axisgrid/dbaxisgrids/CellButtons.h"
#include "kvlib/axisgrid/dbaxisgrids/InplaceEdit.h"
#include "kvlib/editors/DBCtrlsKv.h"
#include "kvlib/editors/MemoEditFormsKv.h"
#include "kvlib/editors/dbctrls/DBImageKv.h"
#include "kvlib/foundation/DropDownFormKv.h"
#include "kvlib/foundation/KvLibVCL.h"
#include "kvlib/foundation/ToolCtrlsKv.h"
#include "kvlib/foundation/toolctrls/Pictures.h"
#include "kvlib/grids/gridskv/InplaceEdit.h"

// The bars' shared cell parameters for their link tests (AxisBar.cpp).
namespace axisbarkv {
std::unique_ptr<TAxisColCellParamsKv>& LinkFlagsParams();
}

bool DBAxisGridDragWinDoubleBufferingOffKv = false;

namespace centerkv {

// Holds the owner of the shared center, which may be empty. The reference lets callers replace or
// free the object, while AxisGridCenter is the access that fills an empty holder.
std::unique_ptr<TDBAxisGridKvCenter>& Instance() {
  static std::unique_ptr<TDBAxisGridKvCenter> C;
  return C;
}

// Zero means that no cursor slot is held, which ReleaseCursor relies on to skip it.
struct TCursors {
  Integer Down = 0, Right = 0, Left = 0;
};
TCursors Cursors;
// Starts not yet matched by an end. Only the steps from 0 to 1 and from 1 to 0 do any work.
Integer StartCount = 0;

// Decides whether a ctCommon bar gets the text action. A field of a type not listed here, such as
// an integer, gets no default action.
bool IsTextFieldType(TFieldType T) {
  switch (T) {
    case ftString: case ftMemo: case ftFmtMemo: case ftFixedChar: case ftWideString: case ftOraClob: case ftGuid:
    case ftFixedWideChar: case ftWideMemo:
      return true;
    default:
      return false;
  }
}

bool IsDropDownStyle(TEditButtonKv* Button) {
  return Button && (Button->GetStyle() == ebsDropDownKv || Button->GetStyle() == ebsAltDropDownKv);
}

bool IsEllipsisStyle(TEditButtonKv* Button) { return Button && Button->GetStyle() == ebsEllipsisKv; }

// EditControl when it is an axis grid's in-place editor; else none.
TInplaceEdit* GridEditor(TCustomDBAxisGridKv*, TWinControl* EditControl) {
  // A null or different control gives null, which the text action takes as "no editor open" and
  // then works from the bar and the screen rectangle.
  return dynamic_cast<TDBAxisGridInplaceEdit*>(EditControl);
}

// Clears the slot even when the screen no longer exists, so releasing it a second time does
// nothing.
void ReleaseCursor(Integer& Slot) {
  if (Slot > 0 && Screen) Screen->SetCursors(Slot, nullptr);
  Slot = 0;
}

// Null for a sender of another class or an item without a bar; the menu handlers then do nothing.
TAxisBarKv* ItemBar(TObject* Sender) {
  auto* Item = dynamic_cast<TAxisBarKvMenuItem*>(Sender);
  return Item ? Item->GetAxisBar() : nullptr;
}

}  // namespace centerkv

// ---- Default actions ------------------------------------------------------------------------------------

void TDBAxisGridKvCenter::EditButtonDefaultAction(TCustomDBAxisGridKv* Grid, TAxisBarKv* AxisBar,
                                                  TWinControl* EditControl, TInCellPlaceBoxKv* PlaceBox,
                                                  TEditButtonKv* EditButton, TEditButtonControlKv* EditButtonControl,
                                                  const TRect& EditControlScreenRect, bool IsMouseDown,
                                                  bool& Handled) {
  // Handled keeps the caller's value unless an action sets it. A graphic bar with text editing on
  // matches neither branch, because the second one asks for ctCommon.
  if (!AxisBar) return;
  TAxisBarKvType Type = AxisBar->GetBarType();
  if (Type == ctGraphicData && !AxisBar->GetTextEditing()) {
    EditButtonDefaultActionForImage(Grid, AxisBar, EditControl, EditButton, EditButtonControl, IsMouseDown, Handled);
  } else if (Type == ctCommon && AxisBar->GetField() && centerkv::IsTextFieldType(AxisBar->GetField()->GetDataType())) {
    EditButtonDefaultActionText(Grid, AxisBar, EditControl, PlaceBox, EditButton, EditButtonControl,
                                EditControlScreenRect, IsMouseDown, Handled);
  }
}

void TDBAxisGridKvCenter::EditButtonDefaultActionForImage(TCustomDBAxisGridKv* Grid, TAxisBarKv* AxisBar,
                                                          TWinControl*, TEditButtonKv* EditButton,
                                                          TEditButtonControlKv* EditButtonControl, bool IsMouseDown,
                                                          bool& Handled) {
  if (centerkv::IsDropDownStyle(EditButton) && IsMouseDown) {
    TPopupMenu* Menu = AxisBar->GetPopupMenu();
    if (!Menu || !EditButtonControl) return;
    // The menu hangs from the button's lower edge. For a button 16 wide and 20 high the anchor is
    // (16, 20) in the button's coordinates with a right-aligned menu, otherwise (0, 20).
    TPoint P = Menu->GetAlignment() == paRight
                   ? EditButtonControl->ClientToScreen(TPoint(EditButtonControl->GetWidth(), EditButtonControl->GetHeight()))
                   : EditButtonControl->ClientToScreen(TPoint(0, EditButtonControl->GetHeight()));
    Menu->Popup(P.X, P.Y);
    // The press that closed the menu must not press the button again.
    PeekMouseDownAtControl(EditButtonControl);
    // The menu can take the mouse release that belongs to the button, so the button is sent one to
    // end its pressed state.
    EditButtonControl->Perform(WM_LBUTTONUP, 0, 0);
    Handled = true;
  } else if (centerkv::IsEllipsisStyle(EditButton) && !IsMouseDown) {
    TField* F = AxisBar->GetField();
    if (!F || !PictureEditDialogProc || !Grid) return;
    // The dialog works on a local copy, so cancelling it leaves the field as it was.
    TPicture Picture;
    AssignPictureFromField(F, &Picture);
    if (!PictureEditDialogProc(&Picture)) return;
    // Only a value the bar may change is written.
    if (!BarValueModifiableKv(AxisBar)) return;
    Grid->GetDataLink()->Edit();
    // The request to edit can be refused, so the link's state afterwards decides whether the field
    // is written.
    if (!Grid->GetDataLink()->GetEditing()) return;
    AssignGraphicToFieldKv(F, Picture.GetGraphic());
  }
}

void TDBAxisGridKvCenter::EditButtonDefaultActionText(TCustomDBAxisGridKv* Grid, TAxisBarKv* AxisBar,
                                                      TWinControl* EditControl, TInCellPlaceBoxKv* PlaceBox,
                                                      TEditButtonKv* EditButton,
                                                      TEditButtonControlKv* EditButtonControl,
                                                      const TRect& EditControlScreenRect, bool IsMouseDown,
                                                      bool& Handled) {
  if (!Grid) return;
  TInplaceEdit* Editor = centerkv::GridEditor(Grid, EditControl);
  if (centerkv::IsDropDownStyle(EditButton) && IsMouseDown) {
    TDropDownFormCallParamsKv* Params = EditButton->GetDropDownFormParams();
    if (!Params) return;
    // The parameters come from the button and may still hold values from an earlier press, so they
    // are filled in before CheckShowDropDownForm uses them.
    Params->SetEditButtonControl(EditButtonControl);
    Params->SetDataLink(Grid->GetDataLink());
    Params->SetField(AxisBar->GetField());
    Params->SetOnGetActualDropDownFormProc({AxisBar, &TAxisBarKv::GetDropDownForm});
    SetDropDownParamsPlaceBoxKv(Params, PlaceBox);
    if (Editor) {
      Params->SetEditControl(Editor);
    } else {
      // Clears an editor left from an earlier press; the form is then placed by the cell's screen
      // rectangle.
      Params->SetEditControl(nullptr);
      Params->SetEditControlScreenRect(EditControlScreenRect);
    }
    Params->CheckShowDropDownForm(Handled);
  } else if (centerkv::IsEllipsisStyle(EditButton) && !IsMouseDown) {
    if (!MemoEditDialogProc) return;
    // An open editor may hold typing that has not reached the field yet, so its text comes before
    // the bar's.
    String Text = Editor ? Editor->GetText() : AxisBar->DisplayText();
    bool ReadOnly = !AxisBar->CanModify(false);
    if (!MemoEditDialogProc(Text, TRect(), ReadOnly)) return;
    // A dialog that answers true for a read-only value must not write it.
    if (ReadOnly || !AxisBar->CanModify(true)) return;
    if (Editor) {
      Editor->SetText(Text);
      Grid->PostEditorText();
    } else {
      // Straight to the bar: the grid's edit text belongs to the selected cell, not to this one.
      AxisBar->SetValueAsText(Text);
    }
    // Reached only after the text was written; a cancelled dialog or a refused change leaves
    // Handled alone.
    Handled = true;
  }
}

// ---- The bar's system menu -----------------------------------------------------------------------------

void TDBAxisGridKvCenter::FormSystemPopupMenuForColumn(TCustomDBAxisGridKv*, TAxisBarKv* AxisBar,
                                                       TPopupMenu* APopupMenu) {
  // AxisBar must not be null. Items are appended to what the menu already holds, and their
  // conditions are judged now, not at the click. A bar that can't be modified, with a field that
  // is not null, gives Copy, the separator and Save.
  TField* F = AxisBar->GetField();
  bool Modifiable = BarValueModifiableKv(AxisBar);
  struct TEntry {
    const wchar_t* Caption;
    bool Shown;
    void (TDBAxisGridKvCenter::*Handler)(TObject*);
  };
  // Paste is offered for what the bar takes: a bitmap on a graphic bar, text elsewhere.
  const TEntry Entries[] = {
      {L"Cut", Modifiable, &TDBAxisGridKvCenter::MenuItemCut},
      {L"Copy", true, &TDBAxisGridKvCenter::MenuItemCopy},
      {L"Paste", Modifiable && AxisBar->ClipboardHasValueFormat(), &TDBAxisGridKvCenter::MenuItemPaste},
      {L"Delete", Modifiable, &TDBAxisGridKvCenter::MenuItemDelete},
      {L"-", true, nullptr},
      {L"Load...", Modifiable, &TDBAxisGridKvCenter::MenuItemLoad},
      {L"Save...", F && !F->IsNull(), &TDBAxisGridKvCenter::MenuItemSave},
  };
  for (const TEntry& E : Entries) {
    if (!E.Shown) continue;
    auto* Item = new TAxisBarKvMenuItem(APopupMenu);
    Item->SetCaption(E.Caption);
    Item->SetAxisBar(AxisBar);
    if (E.Handler) {
      // Entries ends with this function, so the member pointer is copied into the click handler.
      // The handler also keeps this center, which must therefore outlive the menu's use. Calling
      // through the pointer still reaches a descendant's override.
      auto Handler = E.Handler;
      Item->SetOnClick([this, Handler](TObject* Sender) { (this->*Handler)(Sender); });
    }
    APopupMenu->GetItems()->Add(Item);
  }
}

void TDBAxisGridKvCenter::MenuItemCopy(TObject* Sender) {
  if (TAxisBarKv* Bar = centerkv::ItemBar(Sender)) Bar->CopyValueToClipboard();
}

void TDBAxisGridKvCenter::MenuItemCut(TObject* Sender) {
  if (TAxisBarKv* Bar = centerkv::ItemBar(Sender)) Bar->CutValueToClipboard();
}

void TDBAxisGridKvCenter::MenuItemPaste(TObject* Sender) {
  if (TAxisBarKv* Bar = centerkv::ItemBar(Sender)) Bar->PasteValueFromClipboard();
}

void TDBAxisGridKvCenter::MenuItemDelete(TObject* Sender) {
  if (TAxisBarKv* Bar = centerkv::ItemBar(Sender)) Bar->ClearValue();
}

void TDBAxisGridKvCenter::MenuItemLoad(TObject* Sender) {
  if (TAxisBarKv* Bar = centerkv::ItemBar(Sender)) Bar->LoadFromFileDialog();
}

void TDBAxisGridKvCenter::MenuItemSave(TObject* Sender) {
  if (TAxisBarKv* Bar = centerkv::ItemBar(Sender)) Bar->SaveToFileDialog();
}

// ---- The grid's side -------------------------------------------------------------------------------------

TDBAxisGridKvCenter* TCustomDBAxisGridKv::GetCenter() { return AxisGridCenter(); }

// The order matters: the editor's text is taken over first, then the data is updated from it.
void TCustomDBAxisGridKv::PostEditorText() {
  UpdateText();
  UpdateData();
}

void TCustomDBAxisGridKv::EditButtonDefaultAction(TAxisBarKv* AxisBar, TWinControl* EditControl,
                                                  TInCellPlaceBoxKv* PlaceBox, TEditButtonKv* EditButton,
                                                  TEditButtonControlKv* EditButtonControl,
                                                  const TRect& EditControlScreenRect, bool IsMouseDown,
                                                  bool& Handled) {
  GetCenter()->EditButtonDefaultAction(this, AxisBar, EditControl, PlaceBox, EditButton, EditButtonControl,
                                       EditControlScreenRect, IsMouseDown, Handled);
}

// Rebuilds the click's context from the button control alone: the editor is taken to be the parent
// of the control's parent. There is no place box on this path.
void TCustomDBAxisGridKv::EditButtonDefaultAction(TAxisBarKv* AxisBar, TEditButtonKv* Button, TObject* Sender,
                                                  bool IsMouseDown, bool& Handled) {
  auto* Control = dynamic_cast<TEditButtonControlKv*>(Sender);
  TWinControl* Editor = Control && Control->GetParent() ? Control->GetParent()->GetParent() : nullptr;
  TRect ScreenRect;
  // Asks for the rectangle only when the window exists; otherwise ScreenRect keeps its default
  // value.
  if (Editor && Editor->HandleAllocated()) {
    RECT R;
    GetWindowRect(Editor->GetHandle(), &R);
    ScreenRect = TRect(R.left, R.top, R.right, R.bottom);
  }
  EditButtonDefaultAction(AxisBar, Editor, nullptr, Button, Control, ScreenRect, IsMouseDown, Handled);
}

void TCustomDBAxisGridKv::FormSystemPopupMenuForColumn(TAxisBarKv* AxisBar, TPopupMenu* APopupMenu) {
  GetCenter()->FormSystemPopupMenuForColumn(this, AxisBar, APopupMenu);
}

// ---- The unit ---------------------------------------------------------------------------------------------

TDBAxisGridKvCenter* AxisGridCenter() {
  auto& C = centerkv::Instance();
  // Also makes a plain center after the holder was emptied. The pointer returned is valid only
  // until the center is replaced or the unit ends, so fetch it anew for each use.
  if (!C) C = std::make_unique<TDBAxisGridKvCenter>();
  return C.get();
}

// Value must be allocated with new and must not be the center already in place, since that one is
// deleted. Null empties the holder, and the next AxisGridCenter call makes a plain center.
void SetAxisGridCenter(TDBAxisGridKvCenter* Value) { centerkv::Instance().reset(Value); }

Integer DownCursorKv() { return centerkv::Cursors.Down; }
Integer RightCursorKv() { return centerkv::Cursors.Right; }
Integer LeftCursorKv() { return centerkv::Cursors.Left; }

void DBAxisGridsKvStartup() {
  using namespace centerkv;
  if (StartCount > 0) {
    ++StartCount;
    return;
  }
  // The cell editors open the editors' calendar, calculator and text windows. When their start
  // fails, this one has counted nothing either.
  DBCtrlsKvStartup();
  // Counted before the loading, because the shutdown in the catch block returns at once on a count
  // of 0. If the second cursor fails, the count goes from 1 to 0, the first cursor is released and
  // the other two, still 0, are skipped.
  StartCount = 1;
  try {
    // Keeps a descendant that was put in place before the start.
    AxisGridCenter();
    Cursors.Down = LoadRegisterCursorKv(L"DOWNCURKV");
    Cursors.Right = LoadRegisterCursorKv(L"RIGHTCURKV");
    Cursors.Left = LoadRegisterCursorKv(L"LEFTCURKV");
    // The first start overwrites an earlier setting, so a program sets this flag afterwards;
    // nested starts leave it alone.
    DBAxisGridDragWinDoubleBufferingOffKv = false;
  } catch (...) {
    DBAxisGridsKvShutdown();
    throw;
  }
}

void DBAxisGridsKvShutdown() {
  using namespace centerkv;
  // An end without a start does nothing, and with a count of 2 the first end only lowers it to 1.
  if (StartCount == 0 || --StartCount > 0) return;
  ReleaseCursor(Cursors.Down);
  ReleaseCursor(Cursors.Right);
  ReleaseCursor(Cursors.Left);
  // Frees a center installed by SetAxisGridCenter as well.
  Instance().reset();
  axisbarkv::LinkFlagsParams().reset();
  // Comes last, mirroring the start, where the editors' unit came first.
  DBCtrlsKvShutdown();
}
