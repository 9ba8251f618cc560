// The bar title's assigned values and the grid-wide bar and title defaults they fall back on.

#include "framework/DB.h"
#include "framework/Menus.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisBar.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisBarParts.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisGrid.h"

namespace bartitlekv {

// Copies a default font into an owned one without firing its change event, so the copy does
// not count as set by the user.
void CopyFontQuietly(TFont* Target, TFont* Source) {
  // Assign would fire the change event, and for a title font FontChanged would then mark
  // cvTitleFont. The handler is therefore taken off for the time of the copy.
  TNotifyEvent Saved = Target->GetOnChange();
  Target->SetOnChange(TNotifyEvent());
  // The handler goes back on in a destructor, so it returns even when Assign throws. Left off,
  // later changes to the font would no longer reach its owner.
  struct TRestore {
    TFont* F;
    TNotifyEvent E;
    ~TRestore() { F->SetOnChange(E); }
  } Restore{Target, Saved};
  Target->Assign(Source);
}

}  // namespace bartitlekv

// ---- TAxisBarTitleKv ------------------------------------------------------------------------------

TAxisBarTitleKv::TAxisBarTitleKv(TAxisBarKv* AxisBar) : FAxisBar(AxisBar), FFont(std::make_unique<TFont>()) {
  // The default is copied before the handler is attached, so building a title does not mark
  // cvTitleFont. Without a bar DefaultFont returns FFont itself and the copy changes nothing.
  FFont->Assign(DefaultFont());
  FFont->SetOnChange({this, &TAxisBarTitleKv::FontChanged});
  FTitleButton = false;
  // Must agree with the Default(-1) of ImageIndex in the published list: an index left out of the
  // stream is taken to be -1.
  SetImageIndex(-1);
}

TAxisBarTitleKv::~TAxisBarTitleKv() = default;

TPersistent* TAxisBarTitleKv::GetOwner() { return FAxisBar; }

// The marks live in the bar's assigned-value set, not in the title. A title without a bar has
// nothing assigned, so its getters answer with defaults whatever its fields hold.
bool TAxisBarTitleKv::Assigned(TAxisBarKvValue Member) const {
  return FAxisBar && FAxisBar->GetAssignedValues().Contains(Member);
}

// Works on a copy of the bar's set and hands it back whole through SetAssignedValues. Without a
// bar the mark is dropped.
void TAxisBarTitleKv::Mark(TAxisBarKvValue Member) {
  if (!FAxisBar) return;
  TAxisBarKvValues V = FAxisBar->GetAssignedValues();
  V << Member;
  FAxisBar->SetAssignedValues(V);
}

// Shared path of the simple setters: store, mark, then tell the bar. The field is written before
// Changed runs, so whatever reads the title from there sees the new value.
template <class T>
void TAxisBarTitleKv::SetMarked(TAxisBarKvValue Member, T& Field, const T& Value) {
  // An equal value is skipped only when it is already marked. Setting taLeftJustify on a title
  // that merely follows a left-justified default still marks it, and the title then keeps it when
  // the default changes.
  if (Assigned(Member) && Field == Value) return;
  Field = Value;
  Mark(Member);
  if (FAxisBar) FAxisBar->Changed(false);
}

// Null when there is no bar or the bar has no grid; each Default method below then falls back on a
// fixed value of its own.
TAxisBarCaptionDefValuesKv* TAxisBarTitleKv::GridTitleDefaults() {
  TCustomDBAxisGridKv* Grid = FAxisBar ? FAxisBar->GetGrid() : nullptr;
  return Grid ? Grid->GetAxisBarDefValues()->GetTitle() : nullptr;
}

TAlignment TAxisBarTitleKv::DefaultAlignment() {
  auto* D = GridTitleDefaults();
  return D ? D->GetAlignment() : taLeftJustify;
}
TColor TAxisBarTitleKv::DefaultColor() {
  auto* D = GridTitleDefaults();
  return D ? D->GetColor() : clBtnFace;
}
bool TAxisBarTitleKv::DefaultTitleButton() {
  auto* D = GridTitleDefaults();
  return D && D->GetTitleButton();
}
bool TAxisBarTitleKv::DefaultEndEllipsis() {
  auto* D = GridTitleDefaults();
  return D && D->GetEndEllipsis();
}
bool TAxisBarTitleKv::DefaultToolTips() {
  auto* D = GridTitleDefaults();
  return D && D->GetToolTips();
}
TTextOrientationKv TAxisBarTitleKv::DefaultOrientation() {
  auto* D = GridTitleDefaults();
  return D ? D->GetOrientation() : tohHorizontal;
}

String TAxisBarTitleKv::DefaultCaption() {
  if (!FAxisBar) return String();
  // The field's display name comes first; the bare field name serves while no field object is
  // bound, as with a closed dataset.
  if (TField* Field = FAxisBar->GetField()) return Field->GetDisplayName();
  return FAxisBar->GetFieldName();
}

// Returns a borrowed pointer: the grid's title font, else the bar's font, else FFont. Callers
// compare the result with FFont to avoid copying the font onto itself.
TFont* TAxisBarTitleKv::DefaultFont() {
  TCustomDBAxisGridKv* Grid = FAxisBar ? FAxisBar->GetGrid() : nullptr;
  if (Grid) return Grid->GetTitleFont();
  return FAxisBar ? FAxisBar->GetFont() : FFont.get();
}

TAlignment TAxisBarTitleKv::GetAlignment() { return Assigned(cvTitleAlignment) ? FAlignment : DefaultAlignment(); }
void TAxisBarTitleKv::SetAlignment(TAlignment Value) { SetMarked(cvTitleAlignment, FAlignment, Value); }
// Written to the stream only when it is marked and differs from the default of the moment. A
// marked value that equals the default is left out, so after loading it follows the default again.
bool TAxisBarTitleKv::IsAlignmentStored() { return Assigned(cvTitleAlignment) && FAlignment != DefaultAlignment(); }

TColor TAxisBarTitleKv::GetColor() { return Assigned(cvTitleColor) ? FColor : DefaultColor(); }
void TAxisBarTitleKv::SetColor(TColor Value) { SetMarked(cvTitleColor, FColor, Value); }
bool TAxisBarTitleKv::IsColorStored() { return Assigned(cvTitleColor) && FColor != DefaultColor(); }

String TAxisBarTitleKv::GetCaption() { return Assigned(cvTitleCaption) ? FCaption : DefaultCaption(); }

void TAxisBarTitleKv::SetCaption(const String& Value) {
  TCustomDBAxisGridKv* Grid = FAxisBar ? FAxisBar->GetGrid() : nullptr;
  // A default bar names its field: the label belongs to the field, and the title follows it.
  if (Grid && FAxisBar->IsDefaultBar() && Grid->GetDataLink()->GetActive() && FAxisBar->GetField()) {
    // The label is written to the field and cvTitleCaption is not marked, so GetCaption keeps
    // reading the field's display name through DefaultCaption.
    FAxisBar->GetField()->SetDisplayLabel(Value);
    return;
  }
  SetMarked(cvTitleCaption, FCaption, Value);
}
bool TAxisBarTitleKv::IsCaptionStored() { return Assigned(cvTitleCaption) && FCaption != DefaultCaption(); }

// While the font is not assigned, each read brings FFont into line with the default first. Callers
// get the title's own font in either case, so a change they make to it arrives in FontChanged.
TFont* TAxisBarTitleKv::GetFont() {
  if (!Assigned(cvTitleFont)) {
    TFont* Def = DefaultFont();
    // Handle and colour are compared because the colour is not part of the Windows font handle: a
    // default that only turned red keeps its handle.
    if (Def != FFont.get() && (Def->GetHandle() != FFont->GetHandle() || Def->GetColor() != FFont->GetColor()))
      bartitlekv::CopyFontQuietly(FFont.get(), Def);
  }
  return FFont.get();
}

// Copies without the comparison made in GetFont. An assigned font is left alone, so a caller that
// drops the mark must do so before calling this.
void TAxisBarTitleKv::RefreshDefaultFont() {
  if (Assigned(cvTitleFont)) return;
  TFont* Def = DefaultFont();
  if (Def != FFont.get()) bartitlekv::CopyFontQuietly(FFont.get(), Def);
}

// Unlike the other values, a marked font is stored without being compared with the default.
bool TAxisBarTitleKv::IsFontStored() { return Assigned(cvTitleFont); }

// Runs for a change made directly on the font object, which passes through no setter here. Default
// copies do not arrive here, since CopyFontQuietly takes the handler off.
void TAxisBarTitleKv::FontChanged(TObject*) {
  Mark(cvTitleFont);
  if (FAxisBar) FAxisBar->Changed(true);
}

bool TAxisBarTitleKv::GetTitleButton() { return Assigned(cvTitleButton) ? FTitleButton : DefaultTitleButton(); }
void TAxisBarTitleKv::SetTitleButton(bool Value) { SetMarked(cvTitleButton, FTitleButton, Value); }
bool TAxisBarTitleKv::IsTitleButtonStored() { return Assigned(cvTitleButton) && FTitleButton != DefaultTitleButton(); }

bool TAxisBarTitleKv::GetEndEllipsis() { return Assigned(cvTitleEndEllipsis) ? FEndEllipsis : DefaultEndEllipsis(); }
void TAxisBarTitleKv::SetEndEllipsis(bool Value) { SetMarked(cvTitleEndEllipsis, FEndEllipsis, Value); }
bool TAxisBarTitleKv::IsEndEllipsisStored() {
  return Assigned(cvTitleEndEllipsis) && FEndEllipsis != DefaultEndEllipsis();
}

bool TAxisBarTitleKv::GetToolTips() { return Assigned(cvTitleToolTips) ? FToolTips : DefaultToolTips(); }
void TAxisBarTitleKv::SetToolTips(bool Value) {
  // Stored quietly: tool tips change nothing on screen until the mouse comes.
  if (!Assigned(cvTitleToolTips) || FToolTips != Value) {
    FToolTips = Value;
    Mark(cvTitleToolTips);
  }
}
bool TAxisBarTitleKv::IsToolTipsStored() { return Assigned(cvTitleToolTips) && FToolTips != DefaultToolTips(); }

TTextOrientationKv TAxisBarTitleKv::GetOrientation() {
  return Assigned(cvTitleOrientation) ? FOrientation : DefaultOrientation();
}
void TAxisBarTitleKv::SetOrientation(TTextOrientationKv Value) { SetMarked(cvTitleOrientation, FOrientation, Value); }
bool TAxisBarTitleKv::IsOrientationStored() {
  return Assigned(cvTitleOrientation) && FOrientation != DefaultOrientation();
}

// ImageIndex has no assigned mark and no grid default; the value stands as it is.
void TAxisBarTitleKv::SetImageIndex(Integer Value) {
  FImageIndex = Value;
  TCustomDBAxisGridKv* Grid = FAxisBar ? FAxisBar->GetGrid() : nullptr;
  TCollection* Bars = FAxisBar ? FAxisBar->GetCollection() : nullptr;
  // While the collection is inside an update the layout is not recalculated for each bar. The
  // constructor also comes through here, so the grid and the collection may both be absent.
  if (Grid && Bars && Bars->GetUpdateCount() == 0) Grid->LayoutChanged();
}

TPopupMenu* TAxisBarTitleKv::GetPopupMenu() const { return FPopupMenu; }

void TAxisBarTitleKv::SetPopupMenu(TPopupMenu* Value) {
  FPopupMenu = Value;
  TCustomDBAxisGridKv* Grid = FAxisBar ? FAxisBar->GetGrid() : nullptr;
  // The menu is not owned. The grid asks to be notified when it is freed, because the title is no
  // component and cannot receive the notice itself.
  if (Value && Grid) Grid->FreeNotification(Value);
}

void TAxisBarTitleKv::Assign(TPersistent* Source) {
  auto* Src = dynamic_cast<TAxisBarTitleKv*>(Source);
  if (!Src) {
    TPersistent::Assign(Source);
    return;
  }
  // A value the source only follows stays a default here too.
  if (Src->Assigned(cvTitleAlignment)) SetAlignment(Src->GetAlignment());
  if (Src->Assigned(cvTitleColor)) SetColor(Src->GetColor());
  if (Src->Assigned(cvTitleCaption)) SetCaption(Src->GetCaption());
  // Goes through the font object, so marking cvTitleFont is left to its change event and
  // FontChanged.
  if (Src->Assigned(cvTitleFont)) GetFont()->Assign(Src->GetFont());
  // Hint, popup menu and image index carry no assigned mark, so they are copied unconditionally,
  // empty values included.
  SetHint(Src->GetHint());
  if (Src->Assigned(cvTitleOrientation)) SetOrientation(Src->GetOrientation());
  SetPopupMenu(Src->GetPopupMenu());
  SetImageIndex(Src->GetImageIndex());
  if (Src->Assigned(cvTitleButton)) SetTitleButton(Src->GetTitleButton());
  if (Src->Assigned(cvTitleEndEllipsis)) SetEndEllipsis(Src->GetEndEllipsis());
  if (Src->Assigned(cvTitleToolTips)) SetToolTips(Src->GetToolTips());
}

// Returns the eight marked values to their defaults. Hint, PopupMenu and ImageIndex have no mark
// and keep their values.
void TAxisBarTitleKv::RestoreDefaults() {
  if (!FAxisBar) return;
  // Read before the marks are cleared, since afterwards it could not be told whether the font is
  // changing. It becomes the argument of Changed, where FontChanged passes true and SetMarked
  // false.
  bool FontWasAssigned = Assigned(cvTitleFont);
  TAxisBarKvValues V = FAxisBar->GetAssignedValues();
  for (TAxisBarKvValue M : {cvTitleColor, cvTitleCaption, cvTitleAlignment, cvTitleFont, cvTitleButton,
                            cvTitleEndEllipsis, cvTitleToolTips, cvTitleOrientation})
    V >> M;
  // The cleared set must be back in the bar before RefreshDefaultFont, which returns at once while
  // cvTitleFont is still marked.
  FAxisBar->SetAssignedValues(V);
  FCaption.clear();
  RefreshDefaultFont();
  FAxisBar->Changed(FontWasAssigned);
}

PUBLISHED_DEF(TAxisBarTitleKv) {
  // These defaults come from the grid at run time, so no fixed default is declared and the Stored
  // function decides what is written.
  PROP(Alignment).NoDefault().Stored(&TAxisBarTitleKv::IsAlignmentStored);
  PROP(Caption).Stored(&TAxisBarTitleKv::IsCaptionStored);
  PROP(Color).NoDefault().Stored(&TAxisBarTitleKv::IsColorStored).Idents(&IdentToColor, &ColorToIdent);
  PROP(EndEllipsis).NoDefault().Stored(&TAxisBarTitleKv::IsEndEllipsisStored);
  PROP(Font).Stored(&TAxisBarTitleKv::IsFontStored);
  PROP(Hint);
  PROP(ImageIndex).Default(-1);
  PROP(Orientation).NoDefault().Stored(&TAxisBarTitleKv::IsOrientationStored);
  PROP(PopupMenu);
  PROP(TitleButton).NoDefault().Stored(&TAxisBarTitleKv::IsTitleButtonStored);
  PROP(ToolTips).NoDefault().Stored(&TAxisBarTitleKv::IsToolTipsStored);
}

// ---- Title defaults --------------------------------------------------------------------------------

TPersistent* TAxisBarCaptionDefValuesKv::GetOwner() { return FColumnDefValues; }

TCustomDBAxisGridKv* TAxisBarCaptionDefValuesKv::Grid() const {
  return FColumnDefValues ? FColumnDefValues->GetGrid() : nullptr;
}

// An unassigned value is asked of the grid on each call, so a change of the grid's own default
// shows through. Without a grid the field is the only source.
TAlignment TAxisBarCaptionDefValuesKv::GetAlignment() {
  if (FAssignedValues.Contains(cvdpTitleAlignmentKv) || !Grid()) return FAlignment;
  return Grid()->GetDefaultTitleAlignment();
}

void TAxisBarCaptionDefValuesKv::SetAlignment(TAlignment Value) {
  // The same rule as in the bar's title: an equal value still has to be marked once, or it would
  // go on following the grid.
  if (FAssignedValues.Contains(cvdpTitleAlignmentKv) && FAlignment == Value) return;
  FAlignment = Value;
  FAssignedValues << cvdpTitleAlignmentKv;
  // Alignment and orientation ask for a new layout, while colour and end ellipsis only repaint.
  if (Grid()) Grid()->LayoutChanged();
}

bool TAxisBarCaptionDefValuesKv::IsAlignmentStored() {
  // With no grid there is nothing to compare with, so any assigned value is stored.
  return FAssignedValues.Contains(cvdpTitleAlignmentKv) && (!Grid() || FAlignment != Grid()->GetDefaultTitleAlignment());
}

TColor TAxisBarCaptionDefValuesKv::GetColor() {
  if (FAssignedValues.Contains(cvdpTitleColorKv) || !Grid()) return FColor;
  return Grid()->GetDefaultTitleColor();
}

void TAxisBarCaptionDefValuesKv::SetColor(TColor Value) {
  if (FAssignedValues.Contains(cvdpTitleColorKv) && FColor == Value) return;
  FColor = Value;
  FAssignedValues << cvdpTitleColorKv;
  if (Grid()) Grid()->Invalidate();
}

bool TAxisBarCaptionDefValuesKv::IsColorStored() {
  return FAssignedValues.Contains(cvdpTitleColorKv) && (!Grid() || FColor != Grid()->GetDefaultTitleColor());
}

// End ellipsis and orientation have no assigned mark. The field is the value itself, compared with
// a fixed default when stored.
void TAxisBarCaptionDefValuesKv::SetEndEllipsis(bool Value) {
  if (FEndEllipsis == Value) return;
  FEndEllipsis = Value;
  if (Grid()) Grid()->Invalidate();
}

void TAxisBarCaptionDefValuesKv::SetOrientation(TTextOrientationKv Value) {
  if (FOrientation == Value) return;
  FOrientation = Value;
  if (Grid()) Grid()->LayoutChanged();
}

void TAxisBarCaptionDefValuesKv::Assign(TPersistent* Source) {
  auto* Src = dynamic_cast<TAxisBarCaptionDefValuesKv*>(Source);
  if (!Src) {
    TPersistent::Assign(Source);
    return;
  }
  if (FAssignedValues.Contains(cvdpTitleAlignmentKv)) SetAlignment(Src->GetAlignment());
  if (FAssignedValues.Contains(cvdpTitleColorKv)) SetColor(Src->GetColor());
  SetEndEllipsis(Src->GetEndEllipsis());
  SetOrientation(Src->GetOrientation());
  FTitleButton = Src->FTitleButton;
  FToolTips = Src->FToolTips;
}

PUBLISHED_DEF(TAxisBarCaptionDefValuesKv) {
  PROP(Alignment).NoDefault().Stored(&TAxisBarCaptionDefValuesKv::IsAlignmentStored);
  PROP(Color).NoDefault().Stored(&TAxisBarCaptionDefValuesKv::IsColorStored).Idents(&IdentToColor, &ColorToIdent);
  PROP(EndEllipsis).Default(false);
  PROP(Orientation).Default(tohHorizontal);
  PROP(TitleButton).Default(false);
  PROP(ToolTips).Default(false);
}

void TColumnFooterDefValuesKv::Assign(TPersistent* Source) {
  if (auto* Src = dynamic_cast<TColumnFooterDefValuesKv*>(Source))
    FToolTips = Src->FToolTips;
  else
    TPersistent::Assign(Source);
}

PUBLISHED_DEF(TColumnFooterDefValuesKv) { PROP(ToolTips).Default(false); }

// ---- Bar defaults --------------------------------------------------------------------------------------

TAxisBarDefValuesKv::TAxisBarDefValuesKv(TCustomDBAxisGridKv* Grid) : FGrid(Grid) { FLayout = tlTop; }
TAxisBarDefValuesKv::~TAxisBarDefValuesKv() = default;

TPersistent* TAxisBarDefValuesKv::GetOwner() { return FGrid; }

// The title defaults are made on the first request and kept in FTitle, which owns them. Callers
// such as GridTitleDefaults therefore need no test of the result.
TAxisBarCaptionDefValuesKv* TAxisBarDefValuesKv::GetTitle() {
  if (!FTitle) FTitle.reset(CreateTitleDefValues());
  return FTitle.get();
}

// Hands over a new object that GetTitle takes into FTitle; other code that calls this must take
// ownership itself.
TAxisBarCaptionDefValuesKv* TAxisBarDefValuesKv::CreateTitleDefValues() { return new TAxisBarCaptionDefValuesKv(this); }

void TAxisBarDefValuesKv::InvalidateGrid() {
  if (FGrid) FGrid->Invalidate();
}

// Like the setters after it, returns early on an equal value, so assigning the same settings again
// causes no repaint.
void TAxisBarDefValuesKv::SetAlwaysShowEditButton(bool Value) {
  if (FAlwaysShowEditButton == Value) return;
  FAlwaysShowEditButton = Value;
  InvalidateGrid();
}

void TAxisBarDefValuesKv::SetEditButtonDrawBackTime(TEditButtonDrawBackTimeKv Value) {
  if (FEditButtonDrawBackTime == Value) return;
  FEditButtonDrawBackTime = Value;
  InvalidateGrid();
}

void TAxisBarDefValuesKv::SetEndEllipsis(bool Value) {
  if (FEndEllipsis == Value) return;
  FEndEllipsis = Value;
  InvalidateGrid();
}

void TAxisBarDefValuesKv::SetHighlightRequired(bool Value) {
  if (FHighlightRequired == Value) return;
  FHighlightRequired = Value;
  InvalidateGrid();
}

void TAxisBarDefValuesKv::SetLayout(TTextLayout Value) {
  if (FLayout == Value) return;
  FLayout = Value;
  InvalidateGrid();
}

void TAxisBarDefValuesKv::Assign(TPersistent* Source) {
  auto* Src = dynamic_cast<TAxisBarDefValuesKv*>(Source);
  if (!Src) {
    TPersistent::Assign(Source);
    return;
  }
  SetTitle(Src->GetTitle());
  SetAlwaysShowEditButton(Src->FAlwaysShowEditButton);
  SetEndEllipsis(Src->FEndEllipsis);
  FAutoDropDown = Src->FAutoDropDown;
  FDblClickNextVal = Src->FDblClickNextVal;
  FToolTips = Src->FToolTips;
  FDropDownSizing = Src->FDropDownSizing;
  FDropDownShowTitles = Src->FDropDownShowTitles;
}

// The defaults given here must equal the initial values of the fields, because a value equal to
// its default is not written and loading leaves the field as it was built.
PUBLISHED_DEF(TCustomColumnDefValuesKv) {
  PROP(AlwaysShowEditButton).Default(false);
  PROP(AutoDropDown).Default(false);
  PROP(DblClickNextVal).Default(false);
  PROP(DropDownShowTitles).Default(false);
  PROP(DropDownSizing).Default(false);
  PROP(EditButtonDrawBackTime).Default(edbtAlwaysKv);
  PROP(EndEllipsis).Default(false);
  PROP(HighlightRequired).Default(false);
  PROP(Layout).Default(tlTop);
  PROP(Title);
  PROP(ToolTips).Default(false);
}
