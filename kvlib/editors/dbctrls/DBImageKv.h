#pragma once
// The family's data-aware image (part of the unit DBCtrlsKv): a picture from a blob field, or its
// own while unbound, loaded lazily per record, placed by a TImagePlacementKv, zoomed by the wheel
// and dragged with the mouse (for the view only: the field keeps the picture as it is), edited
// through the clipboard, its own context menu, one edit button and the picture editor dialog.

#include <memory>

#include "framework/Menus.h"
#include "kvlib/editors/dbctrls/ControlLabelKv.h"
#include "kvlib/editors/dbctrls/EmptyDataInfoKv.h"
#include "kvlib/foundation/ButtonsKv.h"
#include "kvlib/foundation/DropDownFormKv.h"
#include "kvlib/foundation/KvLibVCL.h"
#include "kvlib/foundation/ToolCtrlsKv.h"

class TDataSource;
class TDynVarsKv;
class TField;
class TFieldDataLinkKv;
class TCustomDBImageKv;

DECLARE_ENUM(TSelectionDrawStyleKv, sdsDefaultKv, sdsClassicKv, sdsFramedKv, sdsThemedKv)

// Fills Menu with the image's commands (what the image allows right now); replaceable.
using TDBImageFormPopupMenuProcKv = void (*)(TCustomDBImageKv* Image, TPopupMenu* Menu);
void DefaultDBImageFormPopupMenu(TCustomDBImageKv* Image, TPopupMenu* Menu);
extern TDBImageFormPopupMenuProcKv DBImageFormPopupMenuProc;

// The action of the image's button that nothing else handled: a drop-down style pops the menu up
// on a press, an ellipsis edits the picture in the picture editor on a click. Replaceable.
using TDBImageDefaultEditButtonActionProcKv = void (*)(TCustomDBImageKv* Image, bool IsMouseDown, bool& Handled);
void DefaultDBImageEditButtonAction(TCustomDBImageKv* Image, bool IsMouseDown, bool& Handled);
extern TDBImageDefaultEditButtonActionProcKv DBImageDefaultEditButtonActionProc;

// Edits Picture in the shared picture editor; true when the user accepted. Installed by the editors'
// start (DBCtrlsKvStartup, through PictureEditFormsKvStartup); nil before it and after the end.
using TPictureEditDialogProcKv = bool (*)(TPicture* Picture);
extern TPictureEditDialogProcKv PictureEditDialogProc;

// The image's placeholder: centred, in the image's font and colour, while the image is empty.
class TDBImageEmptyDataInfoKv : public TCustomControlEmptyDataInfoKv {
  DECLARE_CLASS(TDBImageEmptyDataInfoKv, TCustomControlEmptyDataInfoKv)
 public:
  explicit TDBImageEmptyDataInfoKv(TCustomDBImageKv* Image);
  TAlignment DefaultAlignment() override { return taCenter; }
  TFont* ControlFont() override;
  TColor DefaultColor() override;
  bool IsControlEmpty() override;
  // The text in a framed box centred in the image.
  void PaintEmptyDataInfo() override;

  PUBLISHED_DECL(TDBImageEmptyDataInfoKv);

 private:
  TCustomDBImageKv* Image();
};

class TCustomDBImageKv : public TCustomControlKv, public IControlLabelOwnerKv {
  DECLARE_CLASS(TCustomDBImageKv, TCustomControlKv)
  BEGIN_MESSAGE_MAP
    MESSAGE_HANDLER(CM_ENTER, TCMEnter, CMEnter)
    MESSAGE_HANDLER(CM_EXIT, TCMExit, CMExit)
    MESSAGE_HANDLER(CM_TEXTCHANGED, TMessage, CMTextChanged)
    MESSAGE_HANDLER(CM_GETDATALINK, TMessage, CMGetDataLink)
    MESSAGE_HANDLER(CM_FONTCHANGED, TMessage, CMFontChanged)
    MESSAGE_HANDLER(CM_VISIBLECHANGED, TMessage, CMVisibleChanged)
    MESSAGE_HANDLER(CM_BIDIMODECHANGED, TMessage, CMBiDiModeChanged)
    MESSAGE_HANDLER(WM_CUT, TMessage, WMCut)
    MESSAGE_HANDLER(WM_COPY, TMessage, WMCopy)
    MESSAGE_HANDLER(WM_PASTE, TMessage, WMPaste)
    MESSAGE_HANDLER(WM_SIZE, TWMSize, WMSize)
  END_MESSAGE_MAP

 public:
  explicit TCustomDBImageKv(TComponent* AOwner);
  ~TCustomDBImageKv() override;

  // Not read-only and the link can modify.
  bool CanModify();
  // Zoom 100 % and no offset.
  void ResetZoom();
  void ResetPos();
  void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) override;
  void SetParent(TWinControl* AParent) override;
  // The label follows the name while it shows it.
  void SetName(const String& NewName) override;

  // ---- Properties
  bool GetAutoDisplay() const { return FAutoDisplay; }
  TBorderStyle GetBorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  void SetAutoDisplay(bool Value);
  TControlLabelKv* GetControlLabel() const { return FControlLabel; }
  void SetControlLabel(TControlLabelKv* Value);
  TControlLabelLocationKv* GetControlLabelLocation() const { return FControlLabelLocation.get(); }
  void SetControlLabelLocation(TControlLabelLocationKv* Value);
  String GetDataField();
  void SetDataField(const String& Value);
  TDataSource* GetDataSource();
  void SetDataSource(TDataSource* Value);
  TField* GetField();
  TFieldDataLinkKv* GetDataLink() const { return FDataLink.get(); }
  TDynVarsKv* GetDynProps() const { return FDynProps.get(); }
  void SetDynProps(TDynVarsKv* Value);
  TEditButtonKv* GetEditButton() const { return FEditButton.get(); }
  void SetEditButton(TEditButtonKv* Value);
  TEditButtonControlKv* GetEditButtonControl() const { return FEditButtonControl; }
  TDBImageEmptyDataInfoKv* GetEmptyDataInfo() const { return FEmptyDataInfo.get(); }
  void SetEmptyDataInfo(TDBImageEmptyDataInfoKv* Value);
  TPictureKv* GetPicture() const { return FPicture.get(); }
  // Copies Value's graphic; a bound image writes it to the field through the link.
  void SetPicture(TPicture* Value);
  bool GetPictureLoaded() const { return FPictureLoaded; }
  // Streamed only while the image holds its value itself.
  bool IsPictureStored();
  TImagePlacementKv GetPicturePlacement() const { return FPicturePlacement; }
  void SetPicturePlacement(TImagePlacementKv Value);
  bool GetReadOnly() const;
  void SetReadOnly(bool Value);
  TSelectionDrawStyleKv GetSelectionDrawStyle() const { return FSelectionDrawStyle; }
  void SetSelectionDrawStyle(TSelectionDrawStyleKv Value);
  Integer GetZoom() const { return FZoom; }
  bool GetZoomAllowed() const { return FZoomAllowed; }
  void SetZoomAllowed(bool Value) { FZoomAllowed = Value; }
  TPoint GetImagePos() const { return FImagePos; }
  TButtonClickEventKv GetOnButtonClick() const { return FOnButtonClick; }
  void SetOnButtonClick(const TButtonClickEventKv& Value) { FOnButtonClick = Value; }
  TEditButtonDownEventKv GetOnButtonDown() const { return FOnButtonDown; }
  void SetOnButtonDown(const TEditButtonDownEventKv& Value) { FOnButtonDown = Value; }
  TEditControlCloseDropDownFormEventKv GetOnCloseDropDownForm() const { return FOnCloseDropDownForm; }
  void SetOnCloseDropDownForm(const TEditControlCloseDropDownFormEventKv& Value) { FOnCloseDropDownForm = Value; }
  TEditControlShowDropDownFormEventKv GetOnOpenDropDownForm() const { return FOnOpenDropDownForm; }
  void SetOnOpenDropDownForm(const TEditControlShowDropDownFormEventKv& Value) { FOnOpenDropDownForm = Value; }
  // The button's drop-down form is open.
  bool GetDroppedDown() const { return FDroppedDown; }

  // ---- IControlLabelOwnerKv
  String GetFieldDisplayName() override;
  Integer GetTextBaseline() override;
  void UpdateLabelPos() override;
  void LabelPositionChanged() override;

  // ---- Virtual operations
  virtual bool IsEditButtonUsable();
  // The image's own context menu, rebuilt on every request; owned by the image.
  virtual TPopupMenu* GetSystemPopupMenu();
  virtual TSelectionDrawStyleKv ActualSelectionDrawStyle();
  // No picture, no graphic or an empty graphic; while a copy is painted (a grid's row), the bound
  // blob field's picture is asked.
  virtual bool IsEmpty();
  // A press of the button control: OnButtonDown, the button's own form, the default action.
  virtual void EditButtonDown(TObject* Sender, bool TopButton, bool& AutoRepeat, bool& Handled);
  // The button's click, OnButtonClick, the default action; an unhandled click closes the form
  // the button dropped down (unless its press opened it).
  virtual void EditButtonClick(TObject* Sender);
  // Keeps the button control drawn down while its form is open.
  virtual void SetDroppedDownButton();
  // Releases the button control.
  virtual void CloseUp();
  // Width and height scaled by ZoomPercent about the rectangle's top-left corner.
  virtual TRect ScaleRect(const TRect& ARect, Integer ZoomPercent);
  virtual void FormPopupMenu();
  virtual void CopyToClipboard();
  virtual void CutToClipboard();
  virtual void PasteFromClipboard();
  // The field's picture when it is not loaded yet (a damaged picture gives the empty one).
  virtual void LoadPicture();
  // Asks for a file and loads it into the field; a file that does not load raises the picture's
  // error and leaves the field as it was.
  virtual void MenuItemLoad();
  virtual void MenuItemSave();
  // Never below 10 %: a smaller picture has nothing left to show.
  virtual void TemporaryZoomTo(Integer ZoomPercent);
  virtual void TemporaryMoveImageTo(const TPoint& APos);
  // Where the picture is drawn in the client area, with zoom and offset.
  TRect GetPictureDestRect();
  TRect GetPictureDestRect(TPictureKv* Picture);
  // Where the placeholder's framed box goes (empty when it is not showing).
  TRect GetEmptyDataInfoRect();
  // Loads FileName into the picture and writes it to the field (the file's error passes on).
  void LoadPictureFromFile(const String& FileName);
  // Replaces the picture's graphic by Graphic (nil empties it) in edit mode and writes the field.
  bool ChangeGraphic(TGraphic* Graphic);

  static constexpr Integer MinZoomKv = 10;

 protected:
  // Its only children are its own button control: nothing to stream.
  void GetChildren(TGetChildProc Proc, TComponent* Root) override {}
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void Paint() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void KeyPress(Char& Key) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void DblClick() override;
  bool DoMouseWheel(TShiftState Shift, Integer WheelDelta, const TPoint& MousePos) override;
  void DoContextPopup(const TPoint& MousePos, bool& Handled) override;

  void PictureChanged(TObject* Sender);
  void DataChange(TObject* Sender);
  void UpdateData(TObject* Sender);
  void EditButtonChanged(TObject* Sender);
  void EditButtonImagesChanged(TObject* Sender, TComponent* RefComponent);
  void UpdateEditButton();
  // No handler, no menu of its own and no drop-down form: the family's default action applies.
  bool IsButtonDefaultAction();
  void DoOpenDropDownForm(TWinControl* EditControl, TEditButtonKv* Button, TCustomForm*& DropDownForm,
                          TDynVarsKv* DynParams);
  void DropDownFormClosed(TWinControl* EditControl, TEditButtonKv* Button, bool Accept, TCustomForm* DropDownForm,
                          TDynVarsKv* DynParams);
  // The background: focused, the selection style's; else the control colour.
  void PaintBackground(TCanvas* C, const TRect& Client, bool Focused);
  void PaintPicture(TCanvas* C, const TRect& Client, bool Focused, bool PaintCopy);
  void CMEnter(TCMEnter& Message);
  void CMExit(TCMExit& Message);
  void CMTextChanged(TMessage& Message);
  void CMGetDataLink(TMessage& Message);
  void CMFontChanged(TMessage& Message);
  void CMVisibleChanged(TMessage& Message);
  void CMBiDiModeChanged(TMessage& Message);
  void WMCut(TMessage& Message);
  void WMCopy(TMessage& Message);
  void WMPaste(TMessage& Message);
  void WMSize(TWMSize& Message);

 private:
  bool FAutoDisplay = true;
  TBorderStyle FBorderStyle = bsSingle;
  TComponentRef<TControlLabelKv> FControlLabel;  // owned through the component list
  std::unique_ptr<TControlLabelLocationKv> FControlLabelLocation;
  std::unique_ptr<TFieldDataLinkKv> FDataLink;
  bool FDataUpdating = false;
  std::unique_ptr<TDynVarsKv> FDynProps;
  std::unique_ptr<TEditButtonKv> FEditButton;
  std::unique_ptr<TDBImageEmptyDataInfoKv> FEmptyDataInfo;
  TComponentRef<TEditButtonControlKv> FEditButtonControl;  // a child, owned through the component list
  std::unique_ptr<TPictureKv> FPicture;
  bool FPictureLoaded = false;
  TImagePlacementKv FPicturePlacement = ipReduceFitKv;
  TSelectionDrawStyleKv FSelectionDrawStyle = sdsDefaultKv;
  std::unique_ptr<TPopupMenu> FSystemPopupMenu;
  Integer FZoom = 100;
  bool FZoomAllowed = true;
  bool FZoomIsTemporary = false;
  TPoint FImageMouseDownPos;
  TPoint FImagePos;
  TPoint FMouseDownPos;
  bool FDragging = false;
  bool FDroppedDown = false;
  // The press that opened the form: its click must not close it again.
  bool FNoClickCloseUp = false;
  // The bound field's picture while a copy is painted (IsEmpty asks it).
  TPicture* FPaintCopyPicture = nullptr;
  TButtonClickEventKv FOnButtonClick;
  TEditButtonDownEventKv FOnButtonDown;
  TEditControlCloseDropDownFormEventKv FOnCloseDropDownForm;
  TEditControlShowDropDownFormEventKv FOnOpenDropDownForm;
};

class TDBImageKv : public TCustomDBImageKv {
  DECLARE_CLASS(TDBImageKv, TCustomDBImageKv)
 public:
  using TCustomDBImageKv::TCustomDBImageKv;
  PUBLISHED_DECL(TDBImageKv);
};
