/*
 * Connects a data grid's scroll bars to the extra panel in the horizontal bar, and places the
 * grid's search panel. The panel object keeps only its visibility; navigator buttons and items are
 * read from and written to the grid's horizontal panel control, when that control offers the
 * navigator host interface. A change of visibility makes the grid recompute its boundaries, and
 * the horizontal bar's own visibility and box size take the panel into account. RealignSearchPanel
 * moves one search control between that navigator and the top of the grid, then lays the grid out
 * again if something changed.
 */
#include "kvlib/dbgrid/dbgridkv/ScrollBars.h"

#include "kvlib/dbgrid/SearchPanelsKv.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/Params.h"
#include "kvlib/dbgrid/dbgridkv/Seams.h"
#include "kvlib/grids/GridToolCtrlsKv.h"

// ---- TDBGridKvScrollBarPanel --------------------------------------------------------------------------

void TDBGridKvScrollBarPanel::Assign(TPersistent* Source) {
  // Only visibility is copied, because buttons and items belong to the navigator host and not to
  // this object. A null or foreign source fails the cast and goes to the base class.
  if (auto* S = dynamic_cast<TDBGridKvScrollBarPanel*>(Source)) {
    SetVisible(S->FVisible);
    return;
  }
  TPersistent::Assign(Source);
}

TPersistent* TDBGridKvScrollBarPanel::GetOwner() { return FScrollBar; }

TCustomDBGridKv* TDBGridKvScrollBarPanel::GetGrid() const {
  return FScrollBar ? dynamic_cast<TCustomDBGridKv*>(FScrollBar->GetGrid()) : nullptr;
}

void TDBGridKvScrollBarPanel::SetVisible(bool Value) {
  // An unchanged value stops here, so repeated assignments do not recompute the grid's boundaries.
  if (FVisible == Value) return;
  FVisible = Value;
  if (TCustomDBGridKv* Grid = GetGrid()) Grid->UpdateBoundaries();
}

namespace scrollbarskv {

// Null when there is no grid, no panel control yet, or a control without the navigator interface;
// callers must test the result.
IDBGridKvNavigatorHostKv* NavigatorHost(TCustomDBGridKv* Grid) {
  return Grid ? dynamic_cast<IDBGridKvNavigatorHostKv*>(Grid->GetHorzScrollBarPanelControl()) : nullptr;
}

// Serves both as the getter's answer without a host and as the published default, so a panel
// without a navigator reads as unchanged from its default. AllSBItems plays the same double part.
const TNavButtonSetKv AllNavButtons{nbFirstKv, nbPriorKv, nbNextKv, nbLastKv, nbInsertKv,
                                        nbDeleteKv, nbEditKv, nbPostKv, nbCancelKv, nbRefreshKv};
const TGridSBItemsKv AllSBItems{gsbiRecordsInfoKv, gsbiNavigator, gsbiSelAggregationInfoKv};

}  // namespace scrollbarskv

TNavButtonSetKv TDBGridKvScrollBarPanel::GetNavigatorButtons() const {
  IDBGridKvNavigatorHostKv* Host = scrollbarskv::NavigatorHost(GetGrid());
  return Host ? Host->GetNavigatorButtons() : scrollbarskv::AllNavButtons;
}

void TDBGridKvScrollBarPanel::SetNavigatorButtons(TNavButtonSetKv Value) {
  // Without a host the value is not kept, and the getter goes on answering the full set.
  if (IDBGridKvNavigatorHostKv* Host = scrollbarskv::NavigatorHost(GetGrid())) Host->SetNavigatorButtons(Value);
}

TGridSBItemsKv TDBGridKvScrollBarPanel::GetVisibleItems() const {
  IDBGridKvNavigatorHostKv* Host = scrollbarskv::NavigatorHost(GetGrid());
  return Host ? Host->GetNavigatorVisibleItems() : scrollbarskv::AllSBItems;
}

void TDBGridKvScrollBarPanel::SetVisibleItems(TGridSBItemsKv Value) {
  if (IDBGridKvNavigatorHostKv* Host = scrollbarskv::NavigatorHost(GetGrid())) Host->SetNavigatorVisibleItems(Value);
}

PUBLISHED_DEF(TDBGridKvScrollBarPanel) {
  PROP(Visible).Default(false);
  PROP(NavigatorButtons).Default(scrollbarskv::AllNavButtons);
  PROP(VisibleItems).Default(scrollbarskv::AllSBItems);
}

// ---- THorzDBGridKvScrollBar ---------------------------------------------------------------------------

THorzDBGridKvScrollBar::THorzDBGridKvScrollBar(TCustomGridKv* AGrid, TScrollBarKind AKind)
    : TGridScrollBarKv(AGrid, AKind) {
  SetSmoothStep(true);
  FExtraPanel = std::make_unique<TDBGridKvScrollBarPanel>(this);
}

THorzDBGridKvScrollBar::~THorzDBGridKvScrollBar() = default;

void THorzDBGridKvScrollBar::Assign(TPersistent* Source) {
  // The base settings come from whatever source the base accepts; the extra panel is copied only
  // from another horizontal bar.
  TGridScrollBarKv::Assign(Source);
  if (auto* S = dynamic_cast<THorzDBGridKvScrollBar*>(Source)) FExtraPanel->Assign(S->FExtraPanel.get());
}

bool THorzDBGridKvScrollBar::CalcScrollBarVisible() {
  // The panel sits in the bar's strip, so a visible panel keeps the bar shown even when there is
  // nothing to scroll.
  return FExtraPanel->GetVisible() || TGridScrollBarKv::CalcScrollBarVisible();
}

// True only for a horizontal bar with its panel shown while the vertical bar's Size is 0, meaning
// no explicit size to borrow.
bool THorzDBGridKvScrollBar::IsKeepMaxSizeInDefault() {
  TCustomGridKv* Grid = GetGrid();
  return GetKind() == sbHorizontal && FExtraPanel->GetVisible() && Grid && Grid->GetVertScrollBar()->GetSize() == 0;
}

// Takes the vertical bar's explicit size when it is smaller than this bar's actual size: with an
// actual size of 17, a vertical Size of 12 gives 12, while 20 or 0 leaves the base result.
Integer THorzDBGridKvScrollBar::ActualScrollBarBoxSize() {
  TCustomGridKv* Grid = GetGrid();
  const Integer VertSize = Grid ? Grid->GetVertScrollBar()->GetSize() : 0;
  if (!IsKeepMaxSizeInDefault() && VertSize != 0 && VertSize < ActualSize()) return VertSize;
  return TGridScrollBarKv::ActualScrollBarBoxSize();
}

bool THorzDBGridKvScrollBar::ScrollBarPanel() { return FExtraPanel->GetVisible(); }

// Size stays readable for older forms; Height is what is written.
PUBLISHED_DEF(THorzDBGridKvScrollBar) {
  PROP(ExtraPanel);
  PROP(Height).Default(0);
  PROP(Size).Stored(false);
  PROP(SmoothStep).Default(true);
  PROP(VisibleMode).Default(sbAutoShowKv);
  PROP(Visible).Stored(false);
}

// ---- TVertDBGridKvScrollBar ---------------------------------------------------------------------------

PUBLISHED_DEF(TVertDBGridKvScrollBar) {
  PROP(Width).Default(0);
  PROP(Size).Stored(false);
  PROP(SmoothStep).Default(false);
  PROP(VisibleMode).Default(sbAutoShowKv);
  PROP(Visible).Stored(false);
}

// ---- The grid's part ------------------------------------------------------------------------------------

TGridScrollBarKv* TCustomDBGridKv::CreateScrollBar(TScrollBarKind AKind) {
  // The typed getters below downcast without a check, so each branch must keep returning its class
  // or a descendant of it.
  if (AKind == sbHorizontal) return new THorzDBGridKvScrollBar(this, AKind);
  return new TVertDBGridKvScrollBar(this, AKind);
}

// The base grid makes its settings on first use through CreateScrollBar, never while the grid
// is being built, so they are the data grid's classes.
THorzDBGridKvScrollBar* TCustomDBGridKv::GetHorzScrollBar() {
  return static_cast<THorzDBGridKvScrollBar*>(TCustomDBAxisGridKv::GetHorzScrollBar());
}

// Copies the settings into the grid's own object; the pointer passed in is not kept.
void TCustomDBGridKv::SetHorzScrollBar(THorzDBGridKvScrollBar* Value) { GetHorzScrollBar()->Assign(Value); }

TVertDBGridKvScrollBar* TCustomDBGridKv::GetVertScrollBar() {
  return static_cast<TVertDBGridKvScrollBar*>(TCustomDBAxisGridKv::GetVertScrollBar());
}

void TCustomDBGridKv::SetVertScrollBar(TVertDBGridKvScrollBar* Value) { GetVertScrollBar()->Assign(Value); }

bool TCustomDBGridKv::ScrollBarPanel() {
  return GetHorzScrollBar()->ScrollBarPanel() || GetVertScrollBar()->ScrollBarPanel();
}

TGridScrollBarPanelControlKv* TCustomDBGridKv::CreateHorzScrollBarPanel() {
  return DBGridScrollBarPanelFactory(this, sbHorizontal);
}

TGridScrollBarPanelControlKv* TCustomDBGridKv::CreateVertScrollBarPanel() {
  return DBGridScrollBarPanelFactory(this, sbVertical);
}

void TCustomDBGridKv::UpdateScrollBarPanels() {
  TCustomDBAxisGridKv::UpdateScrollBarPanels();
  // The navigator is refreshed only once the grid has both a data link and a window.
  if (!GetDataLink() || !HandleAllocated()) return;
  if (IDBGridKvNavigatorHostKv* Host = scrollbarskv::NavigatorHost(this))
    Host->UpdateNavigator(GetHorzScrollBar()->GetExtraPanel()->GetVisible(), GetDataSource(),
                          GetGridLineParams()->GetBrightColor());
}

void TCustomDBGridKv::NavigatorPanelButtonClick(TNavigateBtnKv AButton, bool& Processed) {
  // Without a handler, Processed keeps the value the caller gave it.
  if (FOnNavigatorPanelButtonClick) FOnNavigatorPanelButtonClick(this, AButton, Processed);
}

void TCustomDBGridKv::RealignSearchPanel() {
  TSearchPanelControlKv* Control = FSearchPanelControl;
  if (!Control || !FSearchPanel || FRealigningSearchPanel) return;
  // Clears the flag on every way out. It is still set during the final LayoutChanged, so a call
  // back into this method from there returns at once instead of recursing.
  struct TGuard {
    bool& Flag;
    ~TGuard() { Flag = false; }
  } Guard{FRealigningSearchPanel};
  FRealigningSearchPanel = true;
  // Bounds and visibility are remembered before any branch touches the control, to decide at the
  // end whether a new layout is needed.
  const TRect OldBounds = Control->GetBoundsRect();
  const bool OldVisible = Control->GetVisible();
  auto Hide = [Control] {
    Control->SetBounds(0, 0, 0, 0);
    Control->SetVisible(false);
  };
  if (!FSearchPanel->GetVisible()) {
    Hide();
  } else {
    Control->SetLocation(FSearchPanel->GetLocation());
    switch (FSearchPanel->GetLocation()) {
      case splHorzScrollBarExtraPanelKv: {
        // The navigator of the horizontal scroll-bar panel holds and places it there.
        IDBGridKvNavigatorHostKv* Host = scrollbarskv::NavigatorHost(this);
        if (!Host) break;
        if (Host->GetNavigatorSearchPanel() != Control) {
          // Detached from its present parent before the navigator takes it over; skipped when the
          // navigator already holds it.
          Control->SetParent(nullptr);
          Host->SetNavigatorSearchPanel(Control);
        }
        // Before the window exists only the handover is done; showing and measuring wait for a
        // later call.
        if (!HandleAllocated()) break;
        Control->ResetVisibleControls();
        Control->SetVisible(true);
        Host->NavigatorResetWidth();
        break;
      }
      case splGridTopKv: {
        // The navigator must let go of the control before the grid becomes its parent, or both
        // would claim it.
        if (IDBGridKvNavigatorHostKv* Host = scrollbarskv::NavigatorHost(this);
            Host && Host->GetNavigatorSearchPanel() == Control)
          Host->SetNavigatorSearchPanel(nullptr);
        if (Control->GetParent() != this) Control->SetParent(this);
        if (!HandleAllocated()) break;
        if (TSearchPanelTextEditKv* Editor = Control->GetFindEditor()) Editor->SetFont(GetFont());
        Control->ResetVisibleControls();
        const Integer ClientWidth = GetClientWidth();
        const Integer RightIndent = GetOutBoundaryData()->GetRightIndent();
        Integer Left, Right;
        if (UseRightToLeftAlignment()) {
          // Right to left, the span is mirrored: with a client width of 400, a client stop of 380
          // and a right indent of 10, it runs from 20 to 390.
          Left = ClientWidth - FHorzAxis->GetGridClientStop();
          Right = ClientWidth - RightIndent;
        } else {
          TGridScrollBarPanelControlKv* VertPanel = GetVertScrollBarPanelControl();
          // A hidden or absent vertical panel takes no room; a shown one 16 wide, with client
          // width 400 and indent 10, leaves a right edge of 374.
          const Integer VertPanelWidth = VertPanel && VertPanel->GetVisible() ? VertPanel->GetWidth() : 0;
          Left = 0;
          Right = ClientWidth - RightIndent - VertPanelWidth;
        }
        // A grid narrower than its indents gives width 0, not a negative one.
        Control->SetBounds(Left, 0, std::max(Right - Left, 0), Control->CalcAutoHeight());
        Control->SetVisible(true);
        break;
      }
      case splExternal:
      case splCellInplaceKv:
        if (HandleAllocated()) Hide();
        break;
    }
  }
  const bool Changed = Control->GetBoundsRect() != OldBounds || Control->GetVisible() != OldVisible;
  // UpdateTopIndent stands first so that it runs even when Changed is already true.
  if (UpdateTopIndent() || Changed) LayoutChanged();
}
