/*
 * Keeps an editor's attached label in step with it: which parent it sits on, whether it shows,
 * what it says and where it goes. Parent and caption are found through the focus control, while
 * visibility and placement go through the component's owner, so the label is consistent only when
 * both are the same editor. Changing the visibility first moves the label onto or off a parent and
 * then settles the inherited visibility. Placement is a round trip: a size or location change
 * calls the editor through IControlLabelOwnerKv, and CalcLabelPosForControl turns the settings
 * into a point.
 */
#include "kvlib/editors/dbctrls/ControlLabelKv.h"

// ---- TControlLabelKv --------------------------------------------------------------------------

PUBLISHED_DEF(TControlLabelKv) {
  PROP(Caption).Stored(&TControlLabelKv::IsCaptionStored);
  // Left and Top are read-only because the position is worked out from the label location, not set
  // directly.
  PROP_READONLY(Left);
  PROP_READONLY(Top);
  PROP(Width).Stored(&TControlLabelKv::IsSizeStored);
  PROP(Height).Stored(&TControlLabelKv::IsSizeStored);
  PROP(Visible).Default(false);
  PROP(Layout).Default(tlTop);
  PROP(ShowAccelChar).Default(true);
  PROP(Transparent);
  PROP(WordWrap).Default(false);
  EVENT(OnMouseActivate);
}

TControlLabelKv::TControlLabelKv(TComponent* AOwner) : TCustomLabel(AOwner) {
  SetName(L"SubLabel");
  SetSubComponent(true);
  AdjustBounds();
  // Calls the base setter because the class's own SetVisible(false) would return at once:
  // FLabelVisible already starts as false.
  TControl::SetVisible(false);
  RefreshCaption();
}

void TControlLabelKv::SetCaption(const String& Value) {
  if (Value.empty()) {
    // The flag must fall first, since RefreshCaption returns early while the caption counts as the
    // label's own.
    FCaptionStored = false;
    RefreshCaption();
    return;
  }
  SetText(Value);
  FCaptionStored = true;
  Invalidate();
}

void TControlLabelKv::SetVisible(bool Value) {
  if (FLabelVisible == Value) return;
  FLabelVisible = Value;
  UpdateParent();
  UpdateVisibility();
  Invalidate();
}

void TControlLabelKv::UpdateParent() {
  TWinControl* Editor = GetFocusControl();
  if (FLabelVisible && Editor && !GetComponentState().Contains(csLoading)) SetParent(Editor->GetParent());
  else SetParent(nullptr);
}

void TControlLabelKv::UpdateVisibility() {
  if (GetComponentState().Contains(csDesigning)) {
    // At design time an invisible control would normally still be drawn; this style keeps a label
    // that is switched off out of the designer.
    if (FLabelVisible) FControlStyle >> csNoDesignVisible;
    else FControlStyle << csNoDesignVisible;
  }
  auto* Editor = dynamic_cast<TControl*>(GetOwner());
  bool Show = FLabelVisible && (!Editor || Editor->GetVisible());
  // When the inherited value already matches, the message is sent directly, so a change of only
  // the design style above still takes effect.
  if (TControl::GetVisible() == Show) Perform(CM_VISIBLECHANGED, WPARAM(Show), 0);
  else TControl::SetVisible(Show);
}

void TControlLabelKv::RefreshCaption() {
  if (FCaptionStored) return;
  if (auto* Owner = dynamic_cast<IControlLabelOwnerKv*>(GetFocusControl())) SetText(Owner->GetFieldDisplayName());
}

void TControlLabelKv::AdjustBounds() {
  inherited::AdjustBounds();
  if (auto* Owner = dynamic_cast<IControlLabelOwnerKv*>(GetOwner())) Owner->UpdateLabelPos();
}

void TControlLabelKv::Loaded() {
  inherited::Loaded();
  // UpdateParent chooses no parent during loading, so a label streamed as visible gets its parent
  // here, once the inherited call has ended the loading state.
  UpdateParent();
}

// ---- TControlLabelLocationKv ------------------------------------------------------------------

PUBLISHED_DEF(TControlLabelLocationKv) {
  PROP(LabelSpacingBound).Default(sbNearBoundKv);
  PROP(Spacing).Default(3);
  PROP(Offset).Default(0);
  PROP(Position).Default(lpAboveLeftKv);
}

void TControlLabelLocationKv::CalcLabelPosForControl(Integer LabelWidth, Integer LabelHeight, TPoint& LabelPos) {
  TRect C = FEditControl->GetBoundsRect();
  Integer S = FSpacing, O = FOffset, LW = LabelWidth, LH = LabelHeight;
  // Relies on the enum order: the six above and below positions are declared before the left and
  // right ones.
  bool AboveOrBelow = FPosition <= lpBelowRightKv;
  Integer A = FLabelSpacingBound == sbFarBoundKv ? (AboveOrBelow ? LH : LW) : 0;
  Integer B = 0;
  // The baseline is asked for only where it is used. With the editor's top at 100, a baseline of
  // 15 and a label height of 13, the label's top is 102, so its bottom edge meets the baseline at
  // 115.
  if (FPosition == lpLeftTextBaselineKv || FPosition == lpRightTextBaselineKv)
    if (auto* Owner = dynamic_cast<IControlLabelOwnerKv*>(FEditControl)) B = Owner->GetTextBaseline();
  Integer Above = C.Top - LH - S + A, Below = C.Bottom + S + A;
  Integer Left = C.Left - LW - S + A, Right = C.Right + S + A;
  // An editor at 100 that is 120 wide centres a 40 wide label at 140. A label wider than the
  // editor gives a negative difference and overhangs both sides evenly.
  Integer HorzCenter = C.Left + (C.Width() - LW) / 2 + O, VertCenter = C.Top + (C.Height() - LH) / 2 + O;
  switch (FPosition) {
    case lpAboveLeftKv: LabelPos = TPoint(C.Left + O, Above); break;
    case lpAboveCenterKv: LabelPos = TPoint(HorzCenter, Above); break;
    case lpAboveRightKv: LabelPos = TPoint(C.Right - LW + O, Above); break;
    case lpBelowLeftKv: LabelPos = TPoint(C.Left + O, Below); break;
    case lpBelowCenterKv: LabelPos = TPoint(HorzCenter, Below); break;
    case lpBelowRightKv: LabelPos = TPoint(C.Right - LW + O, Below); break;
    case lpLeftTopKv: LabelPos = TPoint(Left, C.Top + O); break;
    case lpLeftTextBaselineKv: LabelPos = TPoint(Left, C.Top + B - LH + O); break;
    case lpLeftCenterKv: LabelPos = TPoint(Left, VertCenter); break;
    case lpLeftBottomKv: LabelPos = TPoint(Left, C.Bottom - LH + O); break;
    case lpRightTopKv: LabelPos = TPoint(Right, C.Top + O); break;
    case lpRightTextBaselineKv: LabelPos = TPoint(Right, C.Top + B - LH + O); break;
    case lpRightCenterKv: LabelPos = TPoint(Right, VertCenter); break;
    case lpRightBottomKv: LabelPos = TPoint(Right, C.Bottom - LH + O); break;
  }
}

void TControlLabelLocationKv::SetLabelSpacingBound(TSpacingBoundKv Value) {
  if (FLabelSpacingBound == Value) return;
  FLabelSpacingBound = Value;
  Changed();
}

void TControlLabelLocationKv::SetSpacing(Integer Value) {
  if (FSpacing == Value) return;
  FSpacing = Value;
  Changed();
}

void TControlLabelLocationKv::SetOffset(Integer Value) {
  if (FOffset == Value) return;
  FOffset = Value;
  Changed();
}

void TControlLabelLocationKv::SetPosition(TLabelPositionKv Value) {
  if (FPosition == Value) return;
  FPosition = Value;
  Changed();
}

TPersistent* TControlLabelLocationKv::GetOwner() { return FEditControl; }

void TControlLabelLocationKv::Changed() {
  if (auto* Owner = dynamic_cast<IControlLabelOwnerKv*>(FEditControl)) Owner->LabelPositionChanged();
}
