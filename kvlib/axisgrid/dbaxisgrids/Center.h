#pragma once
// TDBAxisGridKvCenter: the default behaviour every axis grid hands to one shared object: what an
// edit button of a bar does when the application leaves its click alone (a drop-down form, the
// memo window, the bar's menu, the picture editor), and which commands a bar's system menu
// offers. A program changes it for all grids by putting a descendant in place of the shared one.
// The unit's start makes the center and loads the grid cursors; its end frees them.

#include "framework/Classes.h"
#include "framework/Menus.h"
#include "kvlib/foundation/toolctrls/PopupForms.h"

class TAxisBarKv;
class TCustomDBAxisGridKv;
class TEditButtonControlKv;
class TEditButtonKv;
class TInCellPlaceBoxKv;
class TWinControl;

class TDBAxisGridKvCenter : public TPersistent {
  DECLARE_CLASS(TDBAxisGridKvCenter, TPersistent)
 public:
  TDBAxisGridKvCenter() = default;

  virtual void Changed() {}
  // A graphic bar without text editing gets the picture action, a plain text bar the text one.
  virtual void EditButtonDefaultAction(TCustomDBAxisGridKv* Grid, TAxisBarKv* AxisBar, TWinControl* EditControl,
                                       TInCellPlaceBoxKv* PlaceBox, TEditButtonKv* EditButton,
                                       TEditButtonControlKv* EditButtonControl, const TRect& EditControlScreenRect,
                                       bool IsMouseDown, bool& Handled);
  // A drop-down press pops the bar's menu up; an ellipsis click edits the picture.
  virtual void EditButtonDefaultActionForImage(TCustomDBAxisGridKv* Grid, TAxisBarKv* AxisBar,
                                               TWinControl* EditControl, TEditButtonKv* EditButton,
                                               TEditButtonControlKv* EditButtonControl, bool IsMouseDown,
                                               bool& Handled);
  // A drop-down press opens the button's form; an ellipsis click edits the text in the memo window.
  virtual void EditButtonDefaultActionText(TCustomDBAxisGridKv* Grid, TAxisBarKv* AxisBar, TWinControl* EditControl,
                                           TInCellPlaceBoxKv* PlaceBox, TEditButtonKv* EditButton,
                                           TEditButtonControlKv* EditButtonControl,
                                           const TRect& EditControlScreenRect, bool IsMouseDown, bool& Handled);
  // "Cut", "Copy", "Paste", "Delete", "-", "Load...", "Save..." as the bar's value allows.
  virtual void FormSystemPopupMenuForColumn(TCustomDBAxisGridKv* Grid, TAxisBarKv* AxisBar, TPopupMenu* APopupMenu);
  virtual void MenuItemCopy(TObject* Sender);
  virtual void MenuItemCut(TObject* Sender);
  virtual void MenuItemPaste(TObject* Sender);
  virtual void MenuItemDelete(TObject* Sender);
  virtual void MenuItemLoad(TObject* Sender);
  virtual void MenuItemSave(TObject* Sender);
};

// A menu item that knows the bar it acts on.
class TAxisBarKvMenuItem : public TMenuItemKv {
  DECLARE_CLASS(TAxisBarKvMenuItem, TMenuItemKv)
 public:
  explicit TAxisBarKvMenuItem(TComponent* AOwner) : TMenuItemKv(AOwner) {}
  TAxisBarKv* GetAxisBar() const { return FAxisBar; }
  void SetAxisBar(TAxisBarKv* Value) { FAxisBar = Value; }

 private:
  TAxisBarKv* FAxisBar = nullptr;  // the menu is rebuilt before every use
};

// The shared center; made on first use when the unit was not started.
TDBAxisGridKvCenter* AxisGridCenter();
// Puts Value (owned from then on) in place of the shared center and frees the old one.
void SetAxisGridCenter(TDBAxisGridKvCenter* Value);

// The screen cursor numbers of "DOWNCURKV", "RIGHTCURKV" and "LEFTCURKV"; 0 before the start.
Integer DownCursorKv();
Integer RightCursorKv();
Integer LeftCursorKv();
// Turns the column-title drag window's double buffering off; off at start.
extern bool DBAxisGridDragWinDoubleBufferingOffKv;

// The unit's start and end, counted so that nested pairs run once. The start needs the screen
// (after FrameworkStartup) and starts the editors' unit first (DBCtrlsKvStartup: the cell editors'
// calendar, calculator and text windows); it raises when no cursor slot is left. The end gives the
// cursor slots back, frees the center and the bars' shared cell parameters and ends the editors.
void DBAxisGridsKvStartup();
void DBAxisGridsKvShutdown();
