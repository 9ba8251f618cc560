#pragma once
// The interface through which date and time editors drive the popup calendar that the library
// manager names (part of the unit ToolCtrlsKv, included where it is used). The editors never name
// the popup's class, so another popup can be installed in the manager in its place.

#include "framework/Controls.h"
#include "kvlib/foundation/toolctrls/Routines.h"

// Heard once when the popup closes: Control is the popup, Accept whether a value was chosen.
using TCloseWinCallbackProcKv = Closure<void(TWinControl* Control, bool Accept)>;

class IPopupDateTimePickerKv : public virtual IInterface {
 public:
  virtual TDateTime GetDateTime() = 0;
  virtual TCalendarDateTimeUnitsKv GetTimeUnits() = 0;
  virtual bool GetAllowFocus() = 0;
  virtual bool GetWantFocus() = 0;
  // Closes without accepting.
  virtual void Cancel() = 0;
  virtual void SetTimeUnits(TCalendarDateTimeUnitsKv Value) = 0;
  virtual void SetFont(TFont* Font) = 0;
  // Opens with its top-left corner at Pos (screen coordinates, already fitted to the screen).
  virtual void DropDown(const TPoint& Pos, const TCloseWinCallbackProcKv& CloseCallback, TDateTime DateTime) = 0;
  virtual void UpdateSize() = 0;
};
