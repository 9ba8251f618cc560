#pragma once
// The axis grid's cell editor. The frame (TDBAxisGridInplaceEdit) takes the current bar's edit
// style, shows the bar's edit buttons in a strip at its right edge and the bar's image at its left,
// completes typed text from pick lists and lookup lists, and leaves the text and the chosen key in
// the grid's edit values (FEditText, FEditKeyValue); the grid posts them. It never writes a field
// itself except through the grid's UpdateData. The edit inside it
// (TDBAxisGridnplaceEditCoreControl, spelled so) routes keys to an open drop-down or MRU list
// before the frame and the grid see them.

#include <memory>

#include "kvlib/grids/gridskv/InplaceEdit.h"

class TAxisBarKv;
class TAxisBarEditButtonKv;
class TControlCanvas;
class TCustomDBAxisGridKv;
class TDataSource;
class TEditButtonControlKv;
class TEditButtonKv;
class TEditButtonsBoxKv;
class TMRUListKv;
class TPopupListboxFormKv;

DECLARE_ENUM(TEditStyle, esSimple, esEllipsis, esPickList, esLookupDataList, esDateCalendar, esUpDown, esDropDown,
             esAltUpDown, esAltDropDown, esAltCalendar, esAltPickList, esAltLookupDataList, esDataList, esAltDataList)

bool IsPickListEditStyleKv(TEditStyle Style);
// The lookup and data-list styles.
bool IsLookupEditStyleKv(TEditStyle Style);
bool IsCalendarEditStyleKv(TEditStyle Style);

class TDBAxisGridnplaceEditCoreControl : public TInplaceEditCoreControl {
  DECLARE_CLASS(TDBAxisGridnplaceEditCoreControl, TInplaceEditCoreControl)
 public:
  explicit TDBAxisGridnplaceEditCoreControl(TComponent* AOwner);
  ~TDBAxisGridnplaceEditCoreControl() override;

  void WndProc(TMessage& Message) override;
  TCanvas* GetCoreCanvas() const;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  bool DoMouseWheel(TShiftState Shift, Integer WheelDelta, const TPoint& MousePos) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void Resize() override;

 private:
  class TDBAxisGridInplaceEdit* Frame() const;
  std::unique_ptr<TControlCanvas> FCanvas;
};

class TDBAxisGridInplaceEdit : public TInplaceEdit {
  DECLARE_CLASS(TDBAxisGridInplaceEdit, TInplaceEdit)
  BEGIN_MESSAGE_MAP
    MESSAGE_HANDLER(CM_CANCELMODE, TCMCancelMode, CMCancelModeEdit)
    MESSAGE_HANDLER(WM_COMMAND, TWMCommand, WMCommandEdit)
    MESSAGE_HANDLER(WM_SETFOCUS, TWMSetFocus, WMSetFocusEdit)
  END_MESSAGE_MAP

 public:
  explicit TDBAxisGridInplaceEdit(TComponent* AOwner);
  ~TDBAxisGridInplaceEdit() override;

  // ---- New virtual operations, in slot order ------------------------------------------------------
  virtual void UpdateImageIndex();
  virtual bool ListMouseWheel(TShiftState Shift, Integer WheelDelta, const TPoint& MousePos);
  virtual TWinControl* CreateMRUListControl();
  // Whether the WM_USER a closing drop-down form posts (for Button, else for the editor) waits in
  // the queue, so that the click that closed the form does not open it again.
  virtual bool IsDropDownFormClosePending(TEditButtonControlKv* Control, TEditButtonKv* Button);
  virtual TWinControl* GetPopupCalculator();
  virtual void DefaultEditButtonDown(bool Down, bool& Handled);
  virtual TRect GetEditRect();
  virtual void OpenButtonDropDownForm(TEditButtonKv* Button, TEditButtonControlKv* Control, bool& Handled);
  virtual void CreateEditButtonControl(TEditButtonControlKv*& EditButtonControl);
  // S is one typed character (or a UTF-16 surrogate pair); emptying it swallows the keystroke.
  virtual void ProcessTypedText(String& S);
  virtual void DropDown();
  virtual void EditButtonClick(TObject* Sender);
  virtual void EditButtonDown(TObject* Sender, bool TopButton, bool& AutoRepeat, bool& Handled);
  virtual void EditButtonMouseMove(TObject* Sender, TShiftState Shift, Integer X, Integer Y);
  virtual void EditButtonMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  virtual void MRUListAccepts(const String& Item, bool& Accept);
  virtual Variant GetVariantValue();
  virtual void SetVarValue(const Variant& Value);
  virtual void UserTextChanged();

  // ---- Drop-down lists ----------------------------------------------------------------------------
  // Minimal here: no list drops down. The drop-down lists fill these in (InplaceEditLists.cpp).
  virtual void CloseUp(bool Accept);
  // Chooses FActiveList for FEditStyle (already set when it runs).
  virtual void UpdateActiveList();
  // The MRU popup, made on first use through CreateMRUListControl.
  virtual TWinControl* GetMRUListControl();
  virtual void UpdateMRUList();
  virtual void CloseMRUList(bool Accept);
  // The MRU list is open.
  virtual bool IsMRUListDroppedDown();
  // The text filters of an open list, and whether the open list filters as the user types.
  virtual void ApplyListTextFilter(const String& Text);
  virtual void ApplyPickListFilter();
  virtual bool IsListAutoFiltering();
  // The list dataset's controls around a key change typed into a filtering list: the list does
  // not follow each step of it.
  void DisableListSourceControls();
  void EnableListSourceControls();
  // The open data-list box takes Key; the pick list form selects Index (when it holds it).
  virtual void DataListTakeKey(const Variant& Key);
  virtual void PickListSelect(Integer Index);
  // After a navigation key went to the open list: the text follows its selection.
  virtual void TextFollowsActiveList();
  // Routes a key message to the open list (or the MRU popup); false when there is none.
  virtual bool SendKeyToActiveList(TMessage& Message);
  virtual bool SendKeyToMRUList(TMessage& Message);
  // The lists' own events (InplaceEditLists.cpp): a left-button release closes the pick list or
  // the MRU popup, accepting inside the list; the data-list box reports its close-up and column
  // moves; the calculator and the calendar report their close.
  void PickListMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  void MRUListMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  void DataListMouseCloseUp(TObject* Sender, bool Accept);
  void DataListColumnMoved(TObject* Sender, Integer FromIndex, Integer ToIndex);
  void PopupCloseUp(TObject* Sender, bool Accept);
  void PickerCloseUp(TWinControl* Sender, bool Accept);
  // ---- End of the drop-down lists group -------------------------------------------------------------

  // ---- Overrides of the base editor -----------------------------------------------------------------
  void GetEditCoreControlRect(TRect& Rect) override { Rect = GetEditRect(); }
  bool IsCutRefused(TMessage& Message) override;
  bool IsPasteRefused(TMessage& Message) override;
  bool IsClearRefused(TMessage& Message) override;
  TInplaceEditCoreControl* CreateEditCoreControl() override;
  void UpdateEditCoreControlBounds() override;
  void CoreControlKillFocus(HWND FocusedWnd) override;
  void UpdateContents() override;
  void Hide() override;

  // ---- Operations -----------------------------------------------------------------------------------
  TCustomDBAxisGridKv* GetInplaceEditGrid() const;
  // The bar at the grid's selected index; nil without one.
  TAxisBarKv* GetAxisBar() const;
  // Bar leaves its grid: its open list closes, the strip shows none of its buttons and its MRU
  // list is no longer the editor's.
  void AxisBarDeleting(TAxisBarKv* Bar);
  Integer FirstVisibleButtonIndex();
  TEditButtonKv* FindEditButtonByShortCut(TShortCut ShortCut);
  // Steps the value by the bar's Increment (down: negated), posting a changed text first.
  void StepValue(bool Down);
  // One step of Step (a double click steps by 1 or -1).
  void StepBy(Extended Step);
  void HandleDropDownKeys(Word& Key, TShiftState Shift);
  // The grid's edit values from the text (and, in a lookup style, the key it names).
  void UpdateEditValues();
  void UpdateEditButtons();
  void UpdateEditButtonsState();
  void UpdateEditStyle();
  void SetEditButtonStyle(TEditStyle Value);
  void SetEditStyle(TEditStyle Value);
  void SetWordWrap(bool Value);
  // The main button's control held down or released (the bar's EditButtonPressed).
  bool GetEditButtonPressed();
  void SetEditButtonPressed(bool Value);

  TEditStyle GetEditStyle() const { return FEditStyle; }
  TEditStyle GetEditButtonStyle() const { return FEditButtonStyle; }
  TEditButtonsBoxKv* GetButtonsBox() const { return FButtonsBox; }
  Integer GetImageIndex() const { return FImageIndex; }
  bool GetWordWrap() const { return FWordWrap; }
  bool GetDroppedDown() const { return FDroppedDown; }
  bool GetListVisible() const { return FListVisible; }
  bool GetReadOnlyStored() const { return FReadOnlyStored; }
  void SetReadOnlyStored(bool Value) { FReadOnlyStored = Value; }
  bool GetLockCloseList() const { return FLockCloseList; }
  void SetLockCloseList(bool Value) { FLockCloseList = Value; }
  TWinControl* GetActiveList() const { return FActiveList; }
  TDataSource* GetLookupSource() const { return FLookupSource; }

 protected:
  void Paint() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void DefaultHandler(void* Message) override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void KeyPress(Char& Key) override;
  void KeyUp(Word& Key, TShiftState Shift) override;
  bool DoMouseWheelDown(TShiftState Shift, const TPoint& MousePos) override;
  bool DoMouseWheelUp(TShiftState Shift, const TPoint& MousePos) override;
  void CMCancelModeEdit(TCMCancelMode& Message);
  void WMCommandEdit(TWMCommand& Message);
  void WMSetFocusEdit(TWMSetFocus& Message);

  // Key steps shared by KeyDown.
  bool DeleteKeyDown(Word& Key);
  bool BackspaceKeyDown();
  // The open data-list box takes the key, the pick list the item of the edit values.
  void OpenListsFollowEditValues();
  bool SpecRowKeyDown(Word& Key, TShiftState Shift);
  // Pick-list and lookup completion of a typed string.
  void PickListTypedText(String& S);
  void LookupTypedText(String& S);
  // Text, selection and both edit values at once.
  void SetTextAndEditValues(const String& Text, Integer SelStart, Integer SelLength, const Variant& Key);
  // The editor's own paste; false leaves the paste to the edit.
  bool PasteText();
  // The key of a matched pick-list item, Null where the key list does not reach it.
  Variant PickListKey(Integer Index);

  TWinControl* FActiveList = nullptr;
  TEditButtonsBoxKv* FButtonsBox = nullptr;  // owned by the editor, a child of it
  String FCharKeyStr;
  TWinControl* FDataList = nullptr;  // the bar's; the editor registers for its removal
  bool FDroppedDown = false;
  TEditStyle FEditButtonStyle = esSimple;
  TEditStyle FEditStyle = esSimple;
  Integer FImageIndex = -1;
  bool FListColumnMothed = false;
  bool FLockCloseList = false;
  TDataSource* FLookupSource = nullptr;  // owned by the editor
  TMRUListKv* FMRUList = nullptr;        // the bar's
  TWinControl* FMRUListControl = nullptr;  // owned by the editor, made on first use
  bool FNoClickCloseUp = false;
  TPopupListboxFormKv* FPickList = nullptr;  // owned by the editor, made on first use
  TWinControl* FPopupCalculator = nullptr;     // owned by the editor, made on first use
  TWinControl* FPopupMonthCalendar = nullptr;  // owned by the editor, made on first use
  bool FUserTextChanged = false;
  bool FWordWrap = false;
  bool FListVisible = false;
  bool FVisibleListWantFocus = false;
  bool FReadOnlyStored = false;

 private:
  friend class TDBAxisGridnplaceEditCoreControl;
  // Set by KeyDown for an arrow that must only move the caret; the edit reads and clears it.
  bool FCaretOnlyKey = false;
  // The style's list opens on keys: pick-list, lookup, calendar, or calculator styles.
  bool IsListStyle();
  // Each list's own drop-down and accept steps (InplaceEditLists.cpp).
  bool DropDownDataList(Integer Align);
  void DropDownCalendar(Integer Align);
  void DropDownCalculator(Integer Align);
  void DropDownPickList(Integer Align);
  void AcceptDataList(const Variant& Value, bool Selected, const String& Item);
  void AcceptCalendar();
  void AcceptCalculator();
  void AcceptPickList(const Variant& Value, Integer Index);
  bool IsNumericFieldBar();
};
