#pragma once
// Driving the axis grid's cell editor from tests: the editor shown on a column, and key presses
// posted as the window system delivers them (Alt as a system key), with the modifier state set
// around them.

#include "framework/WinApi.h"
#include "framework/controls/ControlsTestUtil.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisGrid.h"
#include "kvlib/axisgrid/dbaxisgrids/InplaceEdit.h"

namespace axisgridtest {

inline void SetEditKeyState(bool Shift, bool Ctrl, bool Alt) {
  BYTE Keys[256] = {};
  GetKeyboardState(Keys);
  Keys[VK_SHIFT] = Shift ? 0x80 : 0;
  Keys[VK_CONTROL] = Ctrl ? 0x80 : 0;
  Keys[VK_MENU] = Alt ? 0x80 : 0;
  SetKeyboardState(Keys);
}

inline void PostEditKey(HWND Wnd, Word Key, bool Shift = false, bool Ctrl = false, bool Alt = false) {
  SetEditKeyState(Shift, Ctrl, Alt);
  const LPARAM AltBit = Alt ? LPARAM(0x20000000) : 0;
  PostMessageW(Wnd, Alt ? WM_SYSKEYDOWN : WM_KEYDOWN, Key, LPARAM(1) | AltBit);
  ctltest::Pump();
  PostMessageW(Wnd, Alt ? WM_SYSKEYUP : WM_KEYUP, Key, LPARAM(0xC0000001) | AltBit);
  ctltest::Pump();
  SetEditKeyState(false, false, false);
}

// The grid on Form, editing Source's dataset, before it is shown.
inline void PlaceEditingGrid(TCustomDBAxisGridKv* Grid, TWinControl* Form, TDataSource* Source) {
  Grid->SetBorderStyle(bsNone);
  Grid->SetBounds(0, 0, 560, 200);
  Grid->SetParent(Form);
  Grid->SetOptions(Grid->GetOptions() + TGridOptionsKv{goEditingKv});
  Grid->SetDataSource(Source);
}

// The grid's editor on column Col of the current record.
inline TDBAxisGridInplaceEdit* ShowEditorAt(TCustomDBAxisGridKv* Grid, Integer Col) {
  Grid->HideEditor();
  Grid->SetCol(Col);
  Grid->ShowEditor();
  ctltest::Pump();
  return dynamic_cast<TDBAxisGridInplaceEdit*>(Grid->GetInplaceEditor());
}

}  // namespace axisgridtest
