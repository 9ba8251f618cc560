#include "kvlib/dbgrid/dbgridkv/SearchPanel.h"

#include "kvlib/dbgrid/dbgridkv/Grid.h"

TDBGridSearchPanelKv::TDBGridSearchPanelKv(TCustomDBGridKv* AGrid)
    : TComponent(nullptr),
      FGrid(AGrid),
      FOptionsPopupMenuItems{gsmuSearchScopesKv, gsmuCaseSensitiveKv, gsmuWholeWordsKv, gsmuBeginsWithKv},
      FShortCut(ShortCut('F', TShiftState{ssCtrl})) {
  SetSubComponent(true);
}

TDBGridSearchPanelKv::~TDBGridSearchPanelKv() = default;

void TDBGridSearchPanelKv::Assign(TPersistent* Source) {
  auto* S = dynamic_cast<TDBGridSearchPanelKv*>(Source);
  if (!S) {
    TComponent::Assign(Source);
    return;
  }
  FEnabled = S->FEnabled;
  FCaseSensitive = S->FCaseSensitive;
  FCellBeginsWithMode = S->FCellBeginsWithMode;
  FFilterEnabled = S->FFilterEnabled;
  FFilterOnTyping = S->FFilterOnTyping;
  FLocation = S->FLocation;
  FOptionsPopupMenuItems = S->FOptionsPopupMenuItems;
  FPersistentShowing = S->FPersistentShowing;
  FPreferSearchToEdit = S->FPreferSearchToEdit;
  FSearchScope = S->FSearchScope;
  FShortCut = S->FShortCut;
  FWholeWords = S->FWholeWords;
  InvalidateGrid();
}

bool TDBGridSearchPanelKv::TryFindText(const String&) { return false; }

void TDBGridSearchPanelKv::InvalidateGrid() {
  if (FGrid) FGrid->Invalidate();
}

void TDBGridSearchPanelKv::SetCaseSensitive(bool Value) {
  FCaseSensitive = Value;
  InvalidateGrid();
}
void TDBGridSearchPanelKv::SetCellBeginsWithMode(bool Value) {
  FCellBeginsWithMode = Value;
  InvalidateGrid();
}
void TDBGridSearchPanelKv::SetSearchScope(TDBGridSearchPanelScopeKv Value) {
  FSearchScope = Value;
  InvalidateGrid();
}
void TDBGridSearchPanelKv::SetWholeWords(bool Value) {
  FWholeWords = Value;
  InvalidateGrid();
}

PUBLISHED_DEF(TDBGridSearchPanelKv) {
  PROP(Enabled).Default(false);
  PROP(CaseSensitive).Default(false);
  PROP(CellBeginsWithMode).Default(false);
  PROP(FilterEnabled).Default(true);
  PROP(FilterOnTyping).Default(false);
  PROP(Location).Default(splGridTopKv);
  PROP(OptionsPopupMenuItems)
      .Default(TDBGridSearchPanelOptionMenuItemsKv{gsmuSearchScopesKv, gsmuCaseSensitiveKv, gsmuWholeWordsKv,
                                                   gsmuBeginsWithKv});
  PROP(PersistentShowing).Default(true);
  PROP(PreferSearchToEdit).Default(false);
  PROP(SearchScope).Default(gssEntireGridKv);
  PROP(ShortCut).Stored(&TDBGridSearchPanelKv::IsShortCutStored);
  PROP(WholeWords).Default(false);
  EVENT(OnCheckCellHitSearch);
  EVENT(OnGetHighlightStrings);
  EVENT(OnSearchEditChange);
  EVENT(OnSearchEditKeyDown);
  EVENT(OnSearchEditKeyPress);
  EVENT(OnSearchEditKeyUp);
}
