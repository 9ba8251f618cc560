/*
 * Shows and edits a picture kept in a blob field, or one of its own when it is data-independent. A
 * data change drops the picture and loads the new one, and FPictureLoaded tells that loading apart
 * from a later change by the user. Edits go through ChangeGraphic, which enters edit mode,
 * replaces the graphic and has the data link write the record, where UpdateData fills the blob.
 * Clipboard, menu and picture dialog all end there. Painting uses the loaded picture, or the row's
 * own for a grid copy, shifted and scaled by a view state that is not saved.
 */
#include "kvlib/editors/dbctrls/DBImageKv.h"

#include <algorithm>

#include "framework/Clipbrd.h"
#include "framework/DB.h"
#include "framework/ExtDlgs.h"
#include "framework/Forms.h"
#include "framework/Themes.h"
#include "kvlib/editors/DBCtrlsKv.h"
#include "kvlib/editors/dbctrls/DBEditKv.h"
#include "kvlib/editors/dbctrls/FieldDataLinkKv.h"
#include "kvlib/foundation/DynVarsKv.h"
#include "kvlib/foundation/KvLibLangConsts.h"

PUBLISHED_DEF(TDBImageKv) {
  PROP(Align);
  PROP(Anchors);
  PROP(AutoDisplay).Default(true);
  PROP(BorderStyle).Default(bsSingle);
  PROP(Color);
  PROP(ControlLabel);
  PROP(ControlLabelLocation);
  PROP(DataField);
  PROP(DataSource);
  PROP(DynProps);
  PROP(EditButton);
  PROP(Enabled);
  PROP(Font);
  PROP(Picture).Stored(&TDBImageKv::IsPictureStored);
  PROP(PicturePlacement).Default(ipReduceFitKv);
  PROP(PopupMenu);
  PROP(ReadOnly).Default(false);
  PROP(SelectionDrawStyle).Default(sdsDefaultKv);
  PROP(TabOrder);
  PROP(TabStop).Default(true);
  PROP(Visible);
  EVENT(OnButtonClick);
  EVENT(OnButtonDown);
}

// These hooks can be replaced. The first two are tested for null before each call; the dialog hook
// starts null, and the default action then calls NeedDBCtrlsKvStartup in its place.
TDBImageFormPopupMenuProcKv DBImageFormPopupMenuProc = &DefaultDBImageFormPopupMenu;
TDBImageDefaultEditButtonActionProcKv DBImageDefaultEditButtonActionProc = &DefaultDBImageEditButtonAction;
TPictureEditDialogProcKv PictureEditDialogProc = nullptr;

namespace DBImageKv {

TGraphic* GraphicOf(TPicture* Picture) { return Picture ? Picture->GetGraphic() : nullptr; }

bool HasGraphic(TPicture* Picture) {
  TGraphic* G = GraphicOf(Picture);
  // A graphic object that is present but empty counts as no picture.
  return G && !G->GetEmpty();
}

TMenuItem* AddItem(TPopupMenu* Menu, const String& Caption, std::function<void()> OnClick) {
  // The menu owns the item, so it is freed with the menu. A null OnClick, as for the separators,
  // leaves the item without a handler.
  auto* Item = new TMenuItem(Menu);
  Item->SetCaption(Caption);
  if (OnClick) Item->SetOnClick([OnClick](TObject*) { OnClick(); });
  Menu->GetItems()->Add(Item);
  return Item;
}

}  // namespace DBImageKv

// ---- Placeholder ------------------------------------------------------------------------------

PUBLISHED_DEF(TDBImageEmptyDataInfoKv) {
  PROP(Color).Default(clDefault).Idents(&IdentToColor, &ColorToIdent);
  PROP(Text);
  PROP(Font).Stored(&TDBImageEmptyDataInfoKv::IsFontStored);
  PROP(ParentFont).Default(true);
  PROP(Alignment).Stored(&TDBImageEmptyDataInfoKv::GetAlignmentIsStored);
  PROP(AlignmentIsStored).Stored(false);
}

TDBImageEmptyDataInfoKv::TDBImageEmptyDataInfoKv(TCustomDBImageKv* Image) : TCustomControlEmptyDataInfoKv(Image) {
  InitFromControl();
}

TCustomDBImageKv* TDBImageEmptyDataInfoKv::Image() { return static_cast<TCustomDBImageKv*>(GetControl()); }
TFont* TDBImageEmptyDataInfoKv::ControlFont() { return Image() ? Image()->GetFont() : GetFont(); }
TColor TDBImageEmptyDataInfoKv::DefaultColor() { return Image() ? Image()->GetColor() : clWindow; }
bool TDBImageEmptyDataInfoKv::IsControlEmpty() { return Image() && Image()->IsEmpty(); }

void TDBImageEmptyDataInfoKv::PaintEmptyDataInfo() {
  TCustomDBImageKv* Owner = Image();
  if (!Owner) return;
  // GetEmptyDataInfoRect has measured the text with the same font, so the box fits what is written
  // here.
  TRect Box = Owner->GetEmptyDataInfoRect();
  TCanvas* C = Owner->GetCanvas();
  C->SetFont(GetFont());
  C->GetBrush()->SetStyle(bsSolid);
  C->GetBrush()->SetColor(GetStyledSystemColor(ActualColor()));
  WriteTextKv(C, Box, true, 6, 6, GetText(), 2, 1, false, false, 0, 0, 0, true);
  // The frame lies one pixel outside the filled box and so does not cut into it.
  InflateRect(Box, 1, 1);
  C->GetBrush()->SetColor(MixColors(GetFont()->GetColor(), Owner->GetColor(), 192));
  C->FrameRect(Box);
}

// ---- Creation ---------------------------------------------------------------------------------

TCustomDBImageKv::TCustomDBImageKv(TComponent* AOwner) : TCustomControlKv(AOwner) {
  FControlStyle << csCaptureMouse << csOpaque << csReplicatable << csNeedsBorderPaint;
  // This already reaches UpdateLabelPos, which returns because the label and its location do not
  // exist yet.
  SetBounds(GetLeft(), GetTop(), 100, 100);
  SetTabStop(true);
  SetParentColor(false);
  FPicture = std::make_unique<TPictureKv>();
  FPicture->SetOnChange({this, &TCustomDBImageKv::PictureChanged});
  FDataLink = std::make_unique<TFieldDataLinkKv>();
  FDataLink->SetControl(this);
  FDataLink->SetOnDataChange({this, &TCustomDBImageKv::DataChange});
  FDataLink->SetOnUpdateData({this, &TCustomDBImageKv::UpdateData});
  FDynProps = std::make_unique<TDynVarsKv>(this);
  SetDoubleBuffered(true);
  FEditButton = std::make_unique<TEditButtonKv>(static_cast<TWinControl*>(this));
  FEditButton->SetOnChanged({this, &TCustomDBImageKv::EditButtonChanged});
  FEditButtonControl = FEditButton->CreateEditButtonControl();
  FEditButtonControl->SetBounds(0, 0, 10, 17);
  FEditButtonControl->SetVisible(false);
  FEditButtonControl->SetParent(this);
  FEditButtonControl->SetOnDown({this, &TCustomDBImageKv::EditButtonDown});
  FEditButtonControl->SetOnClick({this, &TCustomDBImageKv::EditButtonClick});
  FControlLabel = new TControlLabelKv(this);
  // The label is held as a plain pointer; the notification lets Notification set it to null when
  // the label is freed.
  FControlLabel->FreeNotification(this);
  FControlLabel->SetFocusControl(this);
  FControlLabelLocation = std::make_unique<TControlLabelLocationKv>(this);
  FEditButton->SetOnRefComponentChanged({this, &TCustomDBImageKv::EditButtonImagesChanged});
  FEmptyDataInfo = std::make_unique<TDBImageEmptyDataInfoKv>(this);
}

TCustomDBImageKv::~TCustomDBImageKv() {
  // The handlers come off first, so that detaching the source and freeing the picture cannot call
  // back into a half-destroyed control.
  FDataLink->SetOnDataChange(nullptr);
  FDataLink->SetOnUpdateData(nullptr);
  FDataLink->SetDataSource(nullptr);
  FPicture->SetOnChange(nullptr);
  FEmptyDataInfo.reset();
  FSystemPopupMenu.reset();
  FEditButton.reset();
  FDataLink.reset();
  FControlLabelLocation.reset();
}

void TCustomDBImageKv::CreateParams(TCreateParams& Params) {
  inherited::CreateParams(Params);
  if (FBorderStyle == bsSingle) {
    if (NewStyleControls && GetCtl3D()) Params.ExStyle |= WS_EX_CLIENTEDGE;
    else Params.Style |= WS_BORDER;
  }
  // The window class need not redraw everything on a size change, because WMSize invalidates the
  // control itself.
  Params.WindowClass.style &= ~UINT(CS_HREDRAW | CS_VREDRAW);
}

void TCustomDBImageKv::CreateWnd() {
  inherited::CreateWnd();
  UpdateEditButton();
}

void TCustomDBImageKv::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FControlLabel) FControlLabel = nullptr;
  if (AComponent == FEditButtonControl) FEditButtonControl = nullptr;
  // The destructor resets the data link and the edit button, so both are tested before use.
  if (FDataLink && AComponent == FDataLink->GetDataSource()) SetDataSource(nullptr);
  if (FEditButton && !GetComponentState().Contains(csDestroying)) {
    TEditButtonImagesKv* I = FEditButton->GetImages();
    // One image list may serve several button states, so each of the four is compared on its own.
    if (I->GetNormalImages() == AComponent) I->SetNormalImages(nullptr);
    if (I->GetHotImages() == AComponent) I->SetHotImages(nullptr);
    if (I->GetPressedImages() == AComponent) I->SetPressedImages(nullptr);
    if (I->GetDisabledImages() == AComponent) I->SetDisabledImages(nullptr);
  }
}

// ---- Properties -------------------------------------------------------------------------------

String TCustomDBImageKv::GetDataField() { return FDataLink->GetFieldName(); }
void TCustomDBImageKv::SetDataField(const String& Value) { FDataLink->SetFieldName(Value); }
TDataSource* TCustomDBImageKv::GetDataSource() { return FDataLink->GetDataSource(); }

void TCustomDBImageKv::SetDataSource(TDataSource* Value) {
  FDataLink->SetDataSource(Value);
  // A data source can belong to another form; this makes its removal reach Notification, which
  // then detaches it.
  if (Value) Value->FreeNotification(this);
}

TField* TCustomDBImageKv::GetField() { return FDataLink->GetField(); }
bool TCustomDBImageKv::GetReadOnly() const { return FDataLink->GetReadOnly(); }
void TCustomDBImageKv::SetReadOnly(bool Value) { FDataLink->SetReadOnly(Value); }

void TCustomDBImageKv::SetAutoDisplay(bool Value) {
  if (FAutoDisplay == Value) return;
  FAutoDisplay = Value;
  // Turning automatic display on loads the picture at once. Turning it off leaves a loaded picture
  // on show until the data changes.
  if (Value) LoadPicture();
}

void TCustomDBImageKv::SetControlLabel(TControlLabelKv* Value) {
  // The settings are copied into the existing label. The pointer stays, and nothing happens once
  // the label has been freed.
  if (FControlLabel && Value) FControlLabel->Assign(Value);
}

void TCustomDBImageKv::SetControlLabelLocation(TControlLabelLocationKv* Value) { FControlLabelLocation->Assign(Value); }
void TCustomDBImageKv::SetDynProps(TDynVarsKv* Value) { FDynProps->Assign(Value); }
void TCustomDBImageKv::SetEditButton(TEditButtonKv* Value) { FEditButton->Assign(Value); }
void TCustomDBImageKv::SetEmptyDataInfo(TDBImageEmptyDataInfoKv* Value) { FEmptyDataInfo->Assign(Value); }

void TCustomDBImageKv::SetPicture(TPicture* Value) { FPicture->Assign(Value); }
// A picture that comes from a field is not written to the form file; a data-independent picture
// has no other place to be kept.
bool TCustomDBImageKv::IsPictureStored() { return FDataLink->IsDataIndepended(); }

void TCustomDBImageKv::SetBorderStyle(TBorderStyle Value) {
  if (FBorderStyle == Value) return;
  FBorderStyle = Value;
  // The border is a window creation style that CreateParams sets, so a repaint would not be
  // enough.
  RecreateWnd();
}

void TCustomDBImageKv::SetPicturePlacement(TImagePlacementKv Value) {
  if (FPicturePlacement == Value) return;
  FPicturePlacement = Value;
  Invalidate();
}

void TCustomDBImageKv::SetSelectionDrawStyle(TSelectionDrawStyleKv Value) {
  if (FSelectionDrawStyle == Value) return;
  FSelectionDrawStyle = Value;
  Invalidate();
}

TSelectionDrawStyleKv TCustomDBImageKv::ActualSelectionDrawStyle() {
  return FSelectionDrawStyle == sdsDefaultKv ? sdsFramedKv : FSelectionDrawStyle;
}

bool TCustomDBImageKv::CanModify() { return !GetReadOnly() && FDataLink->GetCanModify(); }

// ---- Data -------------------------------------------------------------------------------------

void TCustomDBImageKv::PictureChanged(TObject*) {
  // The first change after DataChange is the loading itself and just raises the flag. A later
  // change counts as an edit and marks the link modified.
  if (FPictureLoaded) FDataLink->Modified();
  FPictureLoaded = true;
  Invalidate();
}

void TCustomDBImageKv::DataChange(TObject*) {
  // Writing the blob in UpdateData can report a data change; without this test it would drop the
  // very picture being saved.
  if (FDataUpdating) return;
  FPicture->SetGraphic(nullptr);
  // Lowered after the graphic is dropped, because that change runs PictureChanged, which raises
  // the flag.
  FPictureLoaded = false;
  if (FAutoDisplay) LoadPicture();
  if (FControlLabel) FControlLabel->RefreshCaption();
  Invalidate();
}

void TCustomDBImageKv::LoadPicture() {
  if (FPictureLoaded) return;
  TField* Field = GetField();
  // A field that is no blob leaves the flag down, so Paint goes on showing the field's name in
  // brackets.
  if (Field && !Field->IsBlob()) return;
  if (Field) {
    try {
      AssignPictureFromField(Field, FPicture.get());
    } catch (const Exception&) {
      // Damaged picture data shows as the empty picture; the field stays as it is.
      FPicture->SetOnChange(nullptr);
      FPicture->SetGraphic(nullptr);
      FPicture->SetOnChange({this, &TCustomDBImageKv::PictureChanged});
      FPictureLoaded = true;
    }
  } else {
    // With no field there is nothing to wait for, and the control's own picture counts as loaded.
    FPictureLoaded = true;
  }
  // A newly loaded picture starts at 100 percent and in its normal place, whatever the view of the
  // last one was.
  ResetZoom();
  ResetPos();
  Invalidate();
}

void TCustomDBImageKv::UpdateData(TObject*) {
  if (FDataLink->IsDataIndepended()) return;
  auto* Blob = dynamic_cast<TBlobField*>(GetField());
  if (!Blob) return;
  FDataUpdating = true;
  // Lowers the flag on each way out, exceptions from the stream or the field included. Left up, it
  // would make DataChange ignore later records.
  struct TReset {
    bool& F;
    ~TReset() { F = false; }
  } Reset{FDataUpdating};
  TGraphic* G = FPicture->GetGraphic();
  // An empty picture clears the field instead of storing an image without content.
  if (!G || G->GetEmpty()) {
    Blob->Clear();
    return;
  }
  TMemoryStream Stream;
  G->SaveToStream(&Stream);
  // Saving leaves the position at the end of the data, so the stream is wound back for reading.
  Stream.SetPosition(0);
  Blob->LoadFromStream(&Stream);
}

bool TCustomDBImageKv::ChangeGraphic(TGraphic* Graphic) {
  // If edit mode is refused, neither picture nor field is touched and the caller gets false.
  if (!FDataLink->Edit()) return false;
  FPicture->SetGraphic(Graphic);
  // Marked here as well, because PictureChanged does not do so for a picture that was not loaded
  // yet, as with automatic display off. UpdateRecord then writes to the field at once, without
  // posting the record.
  FDataLink->Modified();
  FDataLink->UpdateRecord();
  return true;
}

void TCustomDBImageKv::LoadPictureFromFile(const String& FileName) {
  // Loaded aside first: a file that fails leaves the picture and the field untouched.
  TPicture Loaded;
  Loaded.LoadFromFile(FileName);
  ChangeGraphic(Loaded.GetGraphic());
}

bool TCustomDBImageKv::IsEmpty() {
  if (FControlState.Contains(csPaintCopy)) {
    // Paint has already read the row's picture for a copy; using it here saves a second reading.
    // Outside a paint the blob is read afresh.
    if (FPaintCopyPicture) return !DBImageKv::HasGraphic(FPaintCopyPicture);
    TField* Field = GetField();
    if (Field && Field->IsBlob()) {
      std::unique_ptr<TPicture> P(CreatePictureFromField(Field));
      return !DBImageKv::HasGraphic(P.get());
    }
  }
  // A picture not loaded yet has no graphic and so counts as empty.
  return !DBImageKv::HasGraphic(FPicture.get());
}

// ---- Focus ------------------------------------------------------------------------------------

void TCustomDBImageKv::CMEnter(TCMEnter& Message) {
  inherited::Dispatch(&Message);
  Invalidate();
}

void TCustomDBImageKv::CMExit(TCMExit& Message) {
  try {
    TDataSource* Source = GetDataSource();
    // The picture is written before the focus leaves. If that fails, the focus comes back, the
    // exception goes on and the inherited exit handling is skipped.
    if (Source && Source->GetDataSet() && (Source->GetDataSet()->GetState() == dsEdit || Source->GetDataSet()->GetState() == dsInsert))
      FDataLink->UpdateRecord();
  } catch (...) {
    SetFocus();
    throw;
  }
  inherited::Dispatch(&Message);
  Invalidate();
}

void TCustomDBImageKv::CMTextChanged(TMessage& Message) {
  inherited::Dispatch(&Message);
  if (!FPictureLoaded) Invalidate();
}

void TCustomDBImageKv::CMGetDataLink(TMessage& Message) { Message.Result = LRESULT(FDataLink.get()); }

void TCustomDBImageKv::CMFontChanged(TMessage& Message) {
  inherited::Dispatch(&Message);
  if (FEmptyDataInfo) FEmptyDataInfo->RefreshDefaultFont();
}

// ---- Zoom and position ------------------------------------------------------------------------

TRect TCustomDBImageKv::ScaleRect(const TRect& ARect, Integer ZoomPercent) {
  TRect R = ARect;
  // The top left corner stays and the size is cut to whole pixels: 200 at 150 percent gives 300,
  // 33 at 50 percent gives 16.
  R.Right = R.Left + ARect.Width() * ZoomPercent / 100;
  R.Bottom = R.Top + ARect.Height() * ZoomPercent / 100;
  return R;
}

TRect TCustomDBImageKv::GetPictureDestRect() { return GetPictureDestRect(FPicture.get()); }

TRect TCustomDBImageKv::GetPictureDestRect(TPictureKv* Picture) {
  TRect R = GetClientRect();
  if (FZoom != 100) {
    // The zoomed picture keeps its centre where the placement put it.
    TRect Placed = Picture->GetDestRect(R, FPicturePlacement);
    TRect Scaled = ScaleRect(Placed, FZoom);
    R = Scaled;
    // Half the difference in size goes to each side. A placed width of 200 at 150 percent becomes
    // 300 and moves by -50; at 50 percent it becomes 100 and moves by 50.
    OffsetRect(R, (Placed.Width() - Scaled.Width()) / 2, (Placed.Height() - Scaled.Height()) / 2);
  } else {
    R = Picture->GetDestRect(R, FPicturePlacement);
  }
  // The drag offset is added after scaling, so the picture follows the mouse pixel for pixel at
  // any zoom.
  OffsetRect(R, FImagePos.X, FImagePos.Y);
  return R;
}

void TCustomDBImageKv::TemporaryZoomTo(Integer ZoomPercent) {
  // MinZoomKv bounds the zoom from below; there is no upper limit here.
  FZoom = std::max(ZoomPercent, MinZoomKv);
  FZoomIsTemporary = true;
  Invalidate();
}

void TCustomDBImageKv::TemporaryMoveImageTo(const TPoint& APos) {
  FImagePos = APos;
  Invalidate();
}

void TCustomDBImageKv::ResetZoom() {
  FZoom = 100;
  FZoomIsTemporary = false;
  Invalidate();
}

void TCustomDBImageKv::ResetPos() {
  FImagePos = TPoint(0, 0);
  Invalidate();
}

// ---- Painting ---------------------------------------------------------------------------------

void TCustomDBImageKv::Paint() {
  TCanvas* C = GetCanvas();
  TRect Client = GetClientRect();
  bool PaintCopy = FControlState.Contains(csPaintCopy);
  // A copy painted for a grid row does not count as focused, even while the control itself has the
  // focus.
  bool Focused = !PaintCopy && HandleAllocated() && ::GetFocus() == GetHandle();
  // A copy shows the row's own picture (the grid paints one per row), read once for the paint.
  std::unique_ptr<TPicture> CopyPicture;
  TField* Field = GetField();
  if (PaintCopy && Field && Field->IsBlob()) {
    try {
      CopyPicture.reset(CreatePictureFromField(Field));
    } catch (const Exception&) {
      // An unreadable picture becomes an empty one, not null: with null, PaintPicture would fall
      // back to FPicture and show another row's image.
      CopyPicture = std::make_unique<TPicture>();
    }
  }
  FPaintCopyPicture = CopyPicture.get();
  // Declared after CopyPicture and so destroyed before it: the member is null again before the
  // picture it points to is freed.
  struct TClearCopy {
    TPicture*& P;
    ~TClearCopy() { P = nullptr; }
  } ClearCopy{FPaintCopyPicture};
  PaintBackground(C, Client, Focused);
  if (FPictureLoaded || PaintCopy) {
    PaintPicture(C, Client, Focused, PaintCopy);
  } else {
    String Text = L"(" + GetFieldDisplayName() + L")";
    C->SetFont(GetFont());
    C->GetFont()->SetColor(GetStyledSystemColor(GetFont()->GetColor()));
    // A clear brush keeps the text from painting a box over the background just drawn.
    C->GetBrush()->SetStyle(bsClear);
    RECT R{Client.Left, Client.Top, Client.Right, Client.Bottom};
    DrawTextW(C->GetHandle(), Text.c_str(), Integer(Text.size()), &R,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    C->GetBrush()->SetStyle(bsSolid);
  }
  if (ActualSelectionDrawStyle() == sdsFramedKv && !PaintCopy && !GetComponentState().Contains(csDesigning)) {
    TCustomForm* Form = GetParentForm(this);
    // The form's active control is asked, not the window focus, so the frame stays while another
    // program is in front.
    if (Form && Form->GetActiveControl() == this) {
      C->GetBrush()->SetColor(GetStyledSystemColor(clWindowFrame));
      C->FrameRect(Client);
    }
  }
  if (FEmptyDataInfo->Showing()) FEmptyDataInfo->PaintEmptyDataInfo();
}

void TCustomDBImageKv::PaintBackground(TCanvas* C, const TRect& Client, bool Focused) {
  TSelectionDrawStyleKv Style = ActualSelectionDrawStyle();
  C->GetBrush()->SetStyle(bsSolid);
  if (Focused && Style == sdsThemedKv) {
    TCustomStyleServices* Services = StyleServices();
    // If themes are off or the element cannot be drawn, the focused background falls back to the
    // classic highlight colour.
    if (Services->Enabled() &&
        Services->DrawElement(C->GetHandle(), Services->GetElementDetails(tlGroupHeaderCloseSelected), Client))
      return;
    // Without a visual style the selection looks classic.
    Style = sdsClassicKv;
  }
  C->GetBrush()->SetColor(Focused && Style == sdsClassicKv ? GetStyledSystemColor(clHighlight)
                                                           : GetStyledSystemColor(GetColor()));
  C->FillRect(Client);
}

void TCustomDBImageKv::PaintPicture(TCanvas* C, const TRect& Client, bool Focused, bool PaintCopy) {
  TPictureKv* Picture = FPicture.get();
  TPictureKv Work;
  if (PaintCopy && FPaintCopyPicture) {
    // The copy was read into a plain TPicture; the placement and painting used below need a
    // TPictureKv.
    Work.Assign(FPaintCopyPicture);
    Picture = &Work;
  }
  TGraphic* G = Picture->GetGraphic();
  if (!G || G->GetEmpty()) return;
  HPALETTE OldPalette = nullptr;
  bool Realized = false;
  if (Focused && G->GetPalette()) {
    // The focused control takes the foreground palette. The old one is put back at the end, before
    // the device context is used for anything else.
    OldPalette = SelectPalette(C->GetHandle(), G->GetPalette(), FALSE);
    RealizePalette(C->GetHandle());
    Realized = true;
  }
  TRect Dest = GetPictureDestRect(Picture);
  // Dest already carries placement, zoom and offset, so at 100 percent the picture is simply
  // stretched into it.
  Picture->PaintTo(C, Dest, FZoom != 100 ? ipFitKv : ipStretchKv, TPoint(0, 0), Client);
  if (Realized) SelectPalette(C->GetHandle(), OldPalette, TRUE);
}

TRect TCustomDBImageKv::GetEmptyDataInfoRect() {
  if (!FEmptyDataInfo->Showing()) return TRect();
  TCanvas* C = GetCanvas();
  C->SetFont(FEmptyDataInfo->GetFont());
  TSize Text = C->TextExtent(FEmptyDataInfo->GetText());
  Integer W = Text.cx, H = Text.cy + 2;
  // Centres the text box, then widens it by 5 on each side. A 60 by 13 text in a client area of
  // 200 by 100 has H 15 and spans 70 to 130 and 43 to 58, which grows to 65 to 135 and 38 to 63.
  Integer Left = GetClientWidth() / 2 - W / 2, Top = GetClientHeight() / 2 - H / 2;
  TRect Box(Left, Top, Left + W, Top + H);
  InflateRect(Box, 5, 5);
  return Box;
}

void TCustomDBImageKv::WMSize(TWMSize& Message) {
  inherited::Dispatch(&Message);
  // The button is placed from the right edge, so a new width moves it.
  UpdateEditButton();
  Invalidate();
}

// ---- Mouse and keys ---------------------------------------------------------------------------

void TCustomDBImageKv::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (Button == mbLeft) {
    if (GetTabStop() && CanFocus()) SetFocus();
    FDragging = true;
    FMouseDownPos = TPoint(X, Y);
    // The picture's offset and the mouse position are both taken at the press. Each move is
    // computed from them, so rounding or skipped moves do not add up: offset 10, press at 50 and
    // mouse at 65 give 25.
    FImageMouseDownPos = FImagePos;
  }
  inherited::MouseDown(Button, Shift, X, Y);
}

void TCustomDBImageKv::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  // The left button must still be down, which covers a release that never reached this control.
  if (FDragging && Shift.Contains(ssLeft))
    TemporaryMoveImageTo(TPoint(FImageMouseDownPos.X + X - FMouseDownPos.X, FImageMouseDownPos.Y + Y - FMouseDownPos.Y));
  inherited::MouseMove(Shift, X, Y);
}

void TCustomDBImageKv::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (Button == mbLeft) FDragging = false;
  inherited::MouseUp(Button, Shift, X, Y);
}

void TCustomDBImageKv::DblClick() {
  // With automatic display off, this is how the user brings up the picture; once it is loaded, the
  // call does nothing.
  LoadPicture();
  inherited::DblClick();
}

bool TCustomDBImageKv::DoMouseWheel(TShiftState Shift, Integer WheelDelta, const TPoint& MousePos) {
  bool Handled = false;
  // The handler comes first, and a wheel turn it handles does not zoom.
  if (GetOnMouseWheel()) GetOnMouseWheel()(this, Shift, WheelDelta, MousePos, Handled);
  if (Handled || !FZoomAllowed) return Handled;
  // Each message changes the zoom by 10 points whatever the size of the delta, so 100 becomes 110
  // or 90.
  TemporaryZoomTo(FZoom + (WheelDelta > 0 ? 10 : -10));
  return true;
}

void TCustomDBImageKv::KeyDown(Word& Key, TShiftState Shift) {
  inherited::KeyDown(Key, Shift);
  // The shift state must match exactly: with both Shift and Ctrl held, none of the three applies.
  if (Key == VK_INSERT && Shift == TShiftState{ssShift}) PasteFromClipboard();
  else if (Key == VK_INSERT && Shift == TShiftState{ssCtrl}) CopyToClipboard();
  else if (Key == VK_DELETE && Shift == TShiftState{ssShift}) CutToClipboard();
}

void TCustomDBImageKv::KeyPress(Char& Key) {
  inherited::KeyPress(Key);
  switch (Key) {
    // 3, 22 and 24 are the control characters of Ctrl+C, Ctrl+V and Ctrl+X.
    case 3: CopyToClipboard(); break;
    case 22: PasteFromClipboard(); break;
    case 24: CutToClipboard(); break;
    case VK_RETURN: LoadPicture(); break;
    case VK_ESCAPE:
      // Escape resets the view; the picture and the record's edit state stay.
      ResetZoom();
      ResetPos();
      break;
    default: return;
  }
  // A key used here is swallowed; the default branch has already returned with the others
  // unchanged.
  Key = 0;
}

void TCustomDBImageKv::WMCut(TMessage&) { CutToClipboard(); }
void TCustomDBImageKv::WMCopy(TMessage&) { CopyToClipboard(); }
void TCustomDBImageKv::WMPaste(TMessage&) { PasteFromClipboard(); }

// ---- Clipboard --------------------------------------------------------------------------------

void TCustomDBImageKv::CopyToClipboard() {
  if (IsEmpty()) return;
  Word Format = 0;
  NativeUInt Data = 0;
  HPALETTE Palette = nullptr;
  FPicture->SaveToClipboardFormat(Format, Data, Palette);
  TClipboard* Cb = Clipboard();
  Cb->Open();
  Cb->Clear();
  // The clipboard owns the data from here on, so it is not freed in this method.
  Cb->SetAsHandle(Format, Data);
  Cb->Close();
}

void TCustomDBImageKv::CutToClipboard() {
  // Both tests come before the copy, so a picture that cannot be removed does not replace what is
  // on the clipboard.
  if (IsEmpty() || !CanModify()) return;
  CopyToClipboard();
  ChangeGraphic(nullptr);
}

void TCustomDBImageKv::PasteFromClipboard() {
  if (!Clipboard()->HasFormat(CF_BITMAP) || !CanModify()) return;
  TPicture Pasted;
  TClipboard* Cb = Clipboard();
  Cb->Open();
  try {
    Pasted.LoadFromClipboardFormat(CF_BITMAP, Cb->GetAsHandle(CF_BITMAP), nullptr);
  } catch (...) {
    // The clipboard is closed on failure too; left open, it would stay blocked for other programs.
    Cb->Close();
    throw;
  }
  Cb->Close();
  // The field is changed after the clipboard is closed, so an error in the dataset cannot leave it
  // open.
  ChangeGraphic(Pasted.GetGraphic());
}

// ---- Context menu -----------------------------------------------------------------------------

TPopupMenu* TCustomDBImageKv::GetSystemPopupMenu() {
  if (!FSystemPopupMenu) FSystemPopupMenu = std::make_unique<TPopupMenu>(nullptr);
  // The menu object is kept, but its items are built anew at each call, because they depend on
  // edit rights and on the clipboard at that moment.
  FormPopupMenu();
  return FSystemPopupMenu.get();
}

void TCustomDBImageKv::FormPopupMenu() {
  FSystemPopupMenu->GetItems()->Clear();
  if (DBImageFormPopupMenuProc) DBImageFormPopupMenuProc(this, FSystemPopupMenu.get());
}

void TCustomDBImageKv::DoContextPopup(const TPoint& MousePos, bool& Handled) {
  inherited::DoContextPopup(MousePos, Handled);
  // A handler that dealt with the event, or a menu assigned to the control, takes the place of the
  // built-in one.
  if (Handled || GetPopupMenu() || GetComponentState().Contains(csDestroying)) return;
  // The position -1, -1 means the menu was asked for from the keyboard; it then opens at the
  // control's top left corner.
  TPoint P = MousePos.X == -1 && MousePos.Y == -1 ? TPoint(0, 0) : MousePos;
  P = ClientToScreen(P);
  GetSystemPopupMenu()->Popup(P.X, P.Y);
  Handled = true;
}

void TCustomDBImageKv::MenuItemLoad() {
  TOpenPictureDialog Dialog(nullptr);
  if (!Dialog.Execute()) return;
  LoadPictureFromFile(Dialog.GetFileName());
}

void TCustomDBImageKv::MenuItemSave() {
  TGraphic* G = FPicture->GetGraphic();
  if (!G) return;
  TSavePictureDialog Dialog(nullptr);
  // Extension and filter follow the graphic's class, so the dialog offers the format the picture
  // is really in.
  Dialog.SetDefaultExt(GraphicExtension(G->ClassType()));
  Dialog.SetFilter(GraphicFilter(G->ClassType()));
  Dialog.SetOptions(Dialog.GetOptions() << ofOverwritePrompt);
  if (Dialog.Execute()) FPicture->SaveToFile(Dialog.GetFileName());
}

void DefaultDBImageFormPopupMenu(TCustomDBImageKv* Image, TPopupMenu* Menu) {
  using DBImageKv::AddItem;
  TKvLibLanguageConsts* Texts = KvLibLanguageConsts();
  bool Modify = Image->CanModify();
  // Each handler keeps a plain pointer to Image, so the menu must not be used after the control is
  // gone.
  if (Modify) AddItem(Menu, Texts->GetPictureEditorDialog_Cut(), [Image] { Image->CutToClipboard(); });
  AddItem(Menu, Texts->GetPictureEditorDialog_Copy(), [Image] { Image->CopyToClipboard(); });
  if (Modify && Clipboard()->HasFormat(CF_BITMAP))
    AddItem(Menu, Texts->GetPictureEditorDialog_Paste(), [Image] { Image->PasteFromClipboard(); });
  if (Modify) AddItem(Menu, Texts->GetPictureEditorDialog_Clear(), [Image] { Image->ChangeGraphic(nullptr); });
  AddItem(Menu, L"-", nullptr);
  if (Modify) AddItem(Menu, Texts->GetPictureEditorDialog_Load(), [Image] { Image->MenuItemLoad(); });
  if (Image->GetPicture()->GetGraphic())
    AddItem(Menu, Texts->GetPictureEditorDialog_Save(), [Image] { Image->MenuItemSave(); });
  AddItem(Menu, L"-", nullptr);
  AddItem(Menu, Texts->GetPictureEditorDialog_Reset() + L" (Esc)", [Image] {
    Image->ResetZoom();
    Image->ResetPos();
  });
}

// ---- Edit button ------------------------------------------------------------------------------

bool TCustomDBImageKv::IsEditButtonUsable() { return GetEnabled() && FDataLink->GetActive(); }

void TCustomDBImageKv::EditButtonChanged(TObject*) { UpdateEditButton(); }

void TCustomDBImageKv::EditButtonImagesChanged(TObject*, TComponent* RefComponent) {
  Invalidate();
  // Lets Notification clear the button's image lists when the component is freed.
  if (RefComponent) RefComponent->FreeNotification(this);
}

bool TCustomDBImageKv::IsButtonDefaultAction() {
  TDropDownFormCallParamsKv* P = FEditButton->GetDropDownFormParams();
  // The built-in action applies while the button has no click or press handler and no drop-down
  // form, given either as an object or by class name.
  return !FEditButton->GetOnClick() && !FEditButton->GetOnDown() && !P->GetDropDownForm() &&
         P->GetDropDownFormClassName().empty();
}

void TCustomDBImageKv::UpdateEditButton() {
  if (!FEditButtonControl || !FEditButton) return;
  TEditButtonControlKv* C = FEditButtonControl;
  C->SetVisible(FEditButton->GetVisible());
  // With the image enabled, the button's own setting decides. With it disabled the button is
  // disabled too, because IsEditButtonUsable asks for GetEnabled.
  C->SetEnabled(GetEnabled() ? FEditButton->GetEnabled() : IsEditButtonUsable());
  C->SetStyle(FEditButton->GetStyle());
  C->GetGlyph()->Assign(FEditButton->GetGlyph());
  C->SetNumGlyphs(FEditButton->GetNumGlyphs());
  C->SetHint(FEditButton->GetHint());
  C->SetFlat(false);
  // A width of 0 means the width of a system scroll bar.
  Integer W = FEditButton->GetWidth() > 0 ? FEditButton->GetWidth() : GetSystemMetrics(SM_CXVSCROLL);
  // Adding 0.5 rounds to the nearest pixel: a scale of 1.1 gives 17.6 and so 18.
  Integer H = Integer(16 * GetScaleFactor() + 0.5);
  C->SetBounds(GetClientWidth() - W - 2, 2, W, H);
  FEditButton->SetOwnerDefaultAction(IsButtonDefaultAction());
}

void TCustomDBImageKv::EditButtonDown(TObject* Sender, bool TopButton, bool& AutoRepeat, bool& Handled) {
  if (CanFocus()) SetFocus();
  if (Sender != FEditButtonControl || !FEditButtonControl->GetEnabled()) return;
  // Handlers or a form may have been given to the button since it was laid out.
  FEditButton->SetOwnerDefaultAction(IsButtonDefaultAction());
  // The press is offered in turn to the handler, the drop-down form and the default action, until
  // one of them sets Handled.
  if (FOnButtonDown) FOnButtonDown(this, TopButton, AutoRepeat, Handled);
  // The form's values go back to the fields it names, never into the picture.
  if (!Handled)
    ShowButtonDropDownForm(this, FDataLink.get(), GetField(), Handled,
                           {this, &TCustomDBImageKv::DropDownFormClosed},
                           {this, &TCustomDBImageKv::DoOpenDropDownForm}, FEditButtonControl, FEditButton.get(),
                           [](const Variant&) {}, Variant(GetText()));
  if (!Handled && FEditButton->GetDefaultAction() && DBImageDefaultEditButtonActionProc)
    DBImageDefaultEditButtonActionProc(this, true, Handled);
}

void TCustomDBImageKv::EditButtonClick(TObject* Sender) {
  bool Handled = false;
  FEditButton->Click(this, Handled);
  if (!Handled && FOnButtonClick) FOnButtonClick(this, Handled);
  if (!Handled && FEditButton->GetDefaultAction() && DBImageDefaultEditButtonActionProc)
    DBImageDefaultEditButtonActionProc(this, false, Handled);
  // A click on the button while the form is open closes it. The click that ends the opening press
  // is let through by FNoClickCloseUp, which is then lowered so the next one closes.
  if (!Handled && FDroppedDown && !FNoClickCloseUp && Sender == FEditButtonControl) CloseUp();
  FNoClickCloseUp = false;
}

void TCustomDBImageKv::DoOpenDropDownForm(TWinControl* EditControl, TEditButtonKv* Button, TCustomForm*& DropDownForm,
                                          TDynVarsKv* DynParams) {
  // A picture that cannot be changed gets a read-only form. The event comes afterwards, so its
  // handler sees that setting and can still change it or the form.
  if (auto* Form = dynamic_cast<TCustomDropDownFormKv*>(DropDownForm); Form && !CanModify()) Form->SetReadOnly(true);
  if (FOnOpenDropDownForm) FOnOpenDropDownForm(EditControl, Button, DropDownForm, DynParams);
  SetDroppedDownButton();
  FNoClickCloseUp = true;
}

void TCustomDBImageKv::DropDownFormClosed(TWinControl* EditControl, TEditButtonKv* Button, bool Accept,
                                          TCustomForm* DropDownForm, TDynVarsKv* DynParams) {
  // The button is released before the event, so the handler finds the control already closed up.
  CloseUp();
  if (FOnCloseDropDownForm)
    FOnCloseDropDownForm(EditControl, Button ? Button : FEditButton.get(), Accept, DropDownForm, DynParams);
}

void TCustomDBImageKv::SetDroppedDownButton() {
  // The state is kept even if the button control is gone, and AlwaysDown shows the button pressed
  // while the form is open.
  FDroppedDown = true;
  if (!FEditButtonControl) return;
  FEditButtonControl->SetAlwaysDown(true);
  FEditButtonControl->Invalidate();
}

void TCustomDBImageKv::CloseUp() {
  FDroppedDown = false;
  if (!FEditButtonControl || !FEditButtonControl->GetAlwaysDown()) return;
  FEditButtonControl->SetAlwaysDown(false);
  FEditButtonControl->Invalidate();
}

void DefaultDBImageEditButtonAction(TCustomDBImageKv* Image, bool IsMouseDown, bool& Handled) {
  TEditButtonKv* Button = Image->GetEditButton();
  TEditButtonStyleKv Style = Button->GetStyle();
  if (IsMouseDown && (Style == ebsDropDownKv || Style == ebsAltDropDownKv)) {
    TPopupMenu* Menu = Button->GetDropdownMenu();
    // The button's own menu comes first. Without one, and without an action, the control's popup
    // menu is used, and failing that the built-in menu.
    if (!Menu && !Button->GetAction()) Menu = Image->GetPopupMenu() ? Image->GetPopupMenu() : Image->GetSystemPopupMenu();
    if (!Menu) return;
    TEditButtonControlKv* C = Image->GetEditButtonControl();
    // The menu opens under the button, from its right edge if the menu is right-aligned.
    TPoint P = C->ClientToScreen(TPoint(Menu->GetAlignment() == paRight ? C->GetWidth() : 0, C->GetHeight()));
    Menu->Popup(P.X, P.Y);
    // The press the menu swallowed is let go, so the button does not stay down.
    PeekMouseDownAtControl(C);
    C->Perform(WM_LBUTTONUP, 0, 0);
    Handled = true;
  } else if (!IsMouseDown && Style == ebsEllipsisKv && !PictureEditDialogProc) {
    NeedDBCtrlsKvStartup(L"The image's picture dialog");
  } else if (!IsMouseDown && Style == ebsEllipsisKv) {
    TPicture Copy;
    // The dialog works on a copy, so cancelling leaves picture and field as they were. Handled is
    // set either way.
    Copy.Assign(Image->GetPicture());
    if (PictureEditDialogProc(&Copy)) Image->ChangeGraphic(Copy.GetGraphic());
    Handled = true;
  }
}

// ---- Label and layout -------------------------------------------------------------------------

void TCustomDBImageKv::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  inherited::SetBounds(ALeft, ATop, AWidth, AHeight);
  // During loading the label stays where the form file puts it.
  if (!GetComponentState().Contains(csLoading)) UpdateLabelPos();
}

void TCustomDBImageKv::SetParent(TWinControl* AParent) {
  inherited::SetParent(AParent);
  if (!FControlLabel) return;
  // The label is a separate control beside the image, so it has to be moved to the new parent
  // along with it.
  FControlLabel->UpdateParent();
  FControlLabel->UpdateVisibility();
  FControlLabel->RefreshCaption();
}

String TCustomDBImageKv::GetFieldDisplayName() {
  TField* Field = GetField();
  return Field ? Field->GetDisplayName() : GetName();
}

Integer TCustomDBImageKv::GetTextBaseline() {
  Integer TextHeight = GetFontTextHeight(nullptr, GetFont(), false);
  Integer Border = GetSystemMetrics(SM_CYBORDER);
  // With a text height of 13 and a border of 1, a 3D control gives 13 + 2 + 1 = 16. The older
  // style below, with a system font no smaller, gives 13 + 3 + 4 = 20.
  if (NewStyleControls) return TextHeight + 2 * Border + (GetCtl3D() ? 1 : 0);
  HDC DC = GetDC(nullptr);
  TEXTMETRICW SystemMetrics{};
  GetTextMetricsW(DC, &SystemMetrics);
  ReleaseDC(nullptr, DC);
  Integer Smaller = std::min(TextHeight, Integer(SystemMetrics.tmHeight));
  return TextHeight + Smaller / 4 + 4 * Border;
}

void TCustomDBImageKv::SetName(const String& NewName) {
  inherited::SetName(NewName);
  if (!FControlLabel) return;
  FControlLabel->RefreshCaption();
  // A new caption can change the label's size, so its position is worked out afterwards.
  UpdateLabelPos();
}

void TCustomDBImageKv::CMVisibleChanged(TMessage& Message) {
  inherited::Dispatch(&Message);
  if (FControlLabel) FControlLabel->UpdateVisibility();
}

void TCustomDBImageKv::CMBiDiModeChanged(TMessage& Message) {
  inherited::Dispatch(&Message);
  if (FControlLabel) FControlLabel->SetBiDiMode(GetBiDiMode());
}

void TCustomDBImageKv::UpdateLabelPos() {
  if (!FControlLabel || !FControlLabelLocation) return;
  TPoint Pos;
  FControlLabelLocation->CalcLabelPosForControl(FControlLabel->GetWidth(), FControlLabel->GetHeight(), Pos);
  FControlLabel->SetBounds(Pos.X, Pos.Y, FControlLabel->GetWidth(), FControlLabel->GetHeight());
}

void TCustomDBImageKv::LabelPositionChanged() {
  if (!GetComponentState().Contains(csLoading)) UpdateLabelPos();
}
