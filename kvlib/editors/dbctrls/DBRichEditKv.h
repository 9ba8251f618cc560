#pragma once
// The family's data-aware rich edit (part of the unit DBCtrlsKv): a rich edit bound to one field.
// Rich Text Format content ("{\rtf" or "{urtf") shows formatted, anything else as plain text; a
// blob field gets the formatted text back, any other field the plain text. Unbound it keeps its
// own text, stored in form streams as "RtfText". Its edit buttons sit in a strip at the right;
// a drop-down button drops the shared rich text editor window under the control, an ellipsis
// button shows it modally.

#include <memory>

#include "framework/ComCtrls.h"
#include "kvlib/editors/dbctrls/ControlLabelKv.h"
#include "kvlib/foundation/ButtonsKv.h"
#include "kvlib/foundation/DropDownFormKv.h"

class TCustomDropDownFormKv;
class TCustomForm;
class TDataSource;
class TDynVarsKv;
class TEditButtonsBoxKv;
class TField;
class TFieldDataLinkKv;

class TCustomDBRichEditKv : public TCustomRichEdit, public IControlLabelOwnerKv {
  DECLARE_CLASS(TCustomDBRichEditKv, TCustomRichEdit)
  BEGIN_MESSAGE_MAP
    MESSAGE_HANDLER(CM_ENTER, TCMEnter, CMEnter)
    MESSAGE_HANDLER(CM_EXIT, TCMExit, CMExit)
    MESSAGE_HANDLER(CM_GETDATALINK, TMessage, CMGetDataLink)
    MESSAGE_HANDLER(WM_CUT, TMessage, WMCut)
    MESSAGE_HANDLER(WM_PASTE, TMessage, WMPaste)
    MESSAGE_HANDLER(WM_CLEAR, TMessage, WMClear)
    MESSAGE_HANDLER(WM_LBUTTONDBLCLK, TMessage, WMLButtonDblClk)
    MESSAGE_HANDLER(WM_SIZE, TWMSize, WMSize)
  END_MESSAGE_MAP

 public:
  explicit TCustomDBRichEditKv(TComponent* AOwner);
  ~TCustomDBRichEditKv() override;

  // Formatted when Text starts with "{\rtf" or "{urtf", else plain. Formatted text the window
  // cannot read leaves the previous text and raises EStreamError.
  void SetRichText(const String& Text);
  // Lines saved as the Rich Text Format document (the kept text while there is no window).
  String GetRtfText();
  // A bound control enters edit mode and writes the field at once; a failing write resets the
  // link and the error passes on.
  void SetRtfText(const String& Value);
  // Loads a blob field's content when it is not loaded yet.
  virtual void LoadMemo();
  virtual bool DataIndepended();
  // Editing, or the link could start editing.
  bool EditCanModify();
  // The shared rich text editor window (its resource's classes registered by the editors' start,
  // DBCtrlsKvStartup); the call does not free it.
  virtual void GetRichEditWindow(TCustomForm*& Form, bool& FreeFormOnClose);
  // Opens the shared window modally with RtfText; OK takes the edited text back.
  bool EditInRichEditWindow();
  // Drops the shared window under the control with RtfText for the press of Button; accepting
  // it assigns the edited text back. Handled when it opened (or the press closed it).
  void DropDownRichEditWindow(TEditButtonKv* Button, TEditButtonControlKv* Control, bool& Handled);
  // Closes an open drop-down without accepting it.
  virtual void CloseUp();
  bool GetDroppedDown() const { return FDroppedDown; }
  // Switches the window's change notification on or off.
  void SetChangeEvents(bool Value);
  void WndProc(TMessage& Message) override;
  // The strip's press and click of a button control.
  void EditButtonDown(TObject* Sender, bool TopButton, bool& AutoRepeat, bool& Handled);
  void EditButtonClick(TObject* Sender);

  TEditControlShowDropDownFormEventKv GetOnOpenDropDownForm() const { return FOnOpenDropDownForm; }
  void SetOnOpenDropDownForm(const TEditControlShowDropDownFormEventKv& Value) { FOnOpenDropDownForm = Value; }
  TEditControlCloseDropDownFormEventKv GetOnCloseDropDownForm() const { return FOnCloseDropDownForm; }
  void SetOnCloseDropDownForm(const TEditControlCloseDropDownFormEventKv& Value) { FOnCloseDropDownForm = Value; }

  bool GetAutoDisplay() const { return FAutoDisplay; }
  void SetAutoDisplay(bool Value);
  TControlLabelKv* GetControlLabel() const { return FControlLabel; }
  TControlLabelLocationKv* GetControlLabelLocation() const { return FControlLabelLocation.get(); }
  String GetDataField();
  void SetDataField(const String& Value);
  TDataSource* GetDataSource();
  void SetDataSource(TDataSource* Value);
  TField* GetField();
  TFieldDataLinkKv* GetDataLink() const { return FDataLink.get(); }
  TEditButtonsKv* GetEditButtons() const { return FEditButtons.get(); }
  void SetEditButtons(TEditButtonsKv* Value) { FEditButtons->Assign(Value); }
  TEditButtonsBoxKv* GetButtonsBox() const { return FButtonsBox; }
  bool GetReadOnly() const;
  void SetReadOnly(bool Value);
  bool GetMemoLoaded() const { return FMemoLoaded; }
  void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) override;
  void SetParent(TWinControl* AParent) override;

  // ---- IControlLabelOwnerKv
  String GetFieldDisplayName() override;
  Integer GetTextBaseline() override;
  void UpdateLabelPos() override;
  void LabelPositionChanged() override;

 protected:
  void CreateWnd() override;
  void DestroyWnd() override;
  void DefineProperties(TFiler* Filer) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void KeyPress(Char& Key) override;
  void Change() override;
  bool UseRightToLeftAlignment() const override;

  void DataChange(TObject* Sender);
  void EditingChange(TObject* Sender);
  void UpdateData(TObject* Sender);
  void EditButtonsChanged(TObject* Sender);
  void EditButtonMouseMove(TObject* Sender, TShiftState Shift, Integer X, Integer Y);
  void EditButtonMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  // The button's own drop-down form (its form or form class), with RtfText passed in.
  virtual void DoOpenDropDownForm(TEditButtonKv* Button, TEditButtonControlKv* Control, bool& Handled);
  void DropDownFormClosed(TWinControl* EditControl, TEditButtonKv* Button, bool Accept, TCustomForm* DropDownForm,
                          TDynVarsKv* DynParams);
  void UpdateEditButtonsBox();
  void CMEnter(TCMEnter& Message);
  void CMExit(TCMExit& Message);
  void CMGetDataLink(TMessage& Message);
  void WMCut(TMessage& Message);
  void WMPaste(TMessage& Message);
  void WMClear(TMessage& Message);
  void WMLButtonDblClk(TMessage& Message);
  void WMSize(TWMSize& Message);

 private:
  void ShowText(const String& Text);
  void UpdateReadOnlyState();
  TEditButtonKv* ButtonOfControl(TObject* Sender);
  void ReleaseButtonControls();
  // Fills Button's call parameters for this control; FormGetter null: the button's own form.
  void PrepareDropDownCall(TEditButtonKv* Button, TEditButtonControlKv* Control,
                           const TGetDropDownFormEventKv& FormGetter);
  void OpenDropDownCall(TEditButtonKv* Button, bool& Handled);

  std::unique_ptr<TFieldDataLinkKv> FDataLink;
  bool FAutoDisplay = true;
  bool FFocused = false;
  bool FMemoLoaded = false;
  String FDataSave;
  String FInternalRtfText;
  bool FHasInternalText = false;
  bool FDataPosting = false;
  bool FSettingText = false;
  std::unique_ptr<TDynVarsKv> FDynProps;
  TComponentRef<TControlLabelKv> FControlLabel;  // owned through the component list
  std::unique_ptr<TControlLabelLocationKv> FControlLabelLocation;
  TComponentRef<TEditButtonsBoxKv> FButtonsBox;  // a child, owned through the component list
  std::unique_ptr<TEditButtonsKv> FEditButtons;
  bool FDroppedDown = false;
  TEditButtonKv* FDroppedDownButton = nullptr;  // one of FEditButtons while FDroppedDown
  bool FNoClickCloseUp = false;
  TEditControlShowDropDownFormEventKv FOnOpenDropDownForm;
  TEditControlCloseDropDownFormEventKv FOnCloseDropDownForm;
};

// The family-wide action of a rich edit's button that nothing else handled: IsMouseDown true for
// the press (drop-down buttons drop the editor window), false for the click (ellipsis buttons
// show it modally). EditControl must be a TCustomDBRichEditKv.
void DBRichEditDefaultEditButtonAction(TWinControl* EditControl, TEditButtonKv* EditButton,
                                       TEditButtonControlKv* EditButtonControl, bool IsMouseDown, bool& Handled);
// Installed when the editors' unit starts; nil leaves unhandled buttons doing nothing.
extern void (*DBRichEditDefaultEditButtonActionProc)(TWinControl* EditControl, TEditButtonKv* EditButton,
                                                     TEditButtonControlKv* EditButtonControl, bool IsMouseDown,
                                                     bool& Handled);
