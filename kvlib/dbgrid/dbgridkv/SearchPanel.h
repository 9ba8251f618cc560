#pragma once
// TDBGridSearchPanelKv: a grid's search settings (where the panel shows, what and how it
// searches, whether typing filters) and its commands, a sub-component named "SearchPanel" that
// streams inside the grid.

#include "framework/Classes.h"
#include "framework/menus/ShortCut.h"
#include "kvlib/dbgrid/dbgridkv/GridTypes.h"

using TDBGridKvCheckCellHitSearchEvent = Closure<void(TCustomDBGridKv* Grid, TColumnKv* Column, bool& Accept)>;
using TDBGridKvGetHighlightStringsEvent =
    Closure<void(TCustomDBGridKv* Grid, TColumnKv* Column, std::vector<String>& Strings)>;

class TDBGridSearchPanelKv : public TComponent, public IDBGridSearchPanelKv {
  DECLARE_CLASS(TDBGridSearchPanelKv, TComponent)
 public:
  explicit TDBGridSearchPanelKv(TCustomDBGridKv* AGrid);
  ~TDBGridSearchPanelKv() override;
  void Assign(TPersistent* Source) override;

  Integer _AddRef() override { return -1; }
  Integer _Release() override { return -1; }

  // ---- New virtual operations, in slot order --------------------------------------------------
  virtual TColor HighlightColor() { return TColor(0x96FFFF); }           // RGB(255, 255, 150)
  virtual TColor CurrentCellHighlightColor() { return TColor(0x5796FD); }  // RGB(253, 150, 87)
  virtual bool IsShortCutStored() { return FShortCut != ShortCut('F', TShiftState{ssCtrl}); }
  virtual bool TryFindText(const String& Text);

  // ---- IDBGridSearchPanelKv -------------------------------------------------------------------------
  bool GetActive() override { return FActive; }
  Integer GetFoundColumnIndex() override { return FFoundColumnIndex; }
  void SetFoundColumnIndex(Integer Index) override { FFoundColumnIndex = Index; }

  TCustomDBGridKv* GetGrid() const { return FGrid; }
  bool GetCaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool Value);
  bool GetCellBeginsWithMode() const { return FCellBeginsWithMode; }
  void SetCellBeginsWithMode(bool Value);
  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool Value) { FEnabled = Value; }
  bool GetDataSetFilterEventNeeded() const { return FDataSetFilterEventNeeded; }
  bool GetFilterEnabled() const { return FFilterEnabled; }
  void SetFilterEnabled(bool Value) { FFilterEnabled = Value; }
  bool GetFilterOnTyping() const { return FFilterOnTyping; }
  void SetFilterOnTyping(bool Value) { FFilterOnTyping = Value; }
  TSearchPanelLocationKv GetLocation() const { return FLocation; }
  void SetLocation(TSearchPanelLocationKv Value) { FLocation = Value; }
  TDBGridSearchPanelOptionMenuItemsKv GetOptionsPopupMenuItems() const { return FOptionsPopupMenuItems; }
  void SetOptionsPopupMenuItems(TDBGridSearchPanelOptionMenuItemsKv Value) { FOptionsPopupMenuItems = Value; }
  bool GetPersistentShowing() const { return FPersistentShowing; }
  void SetPersistentShowing(bool Value) { FPersistentShowing = Value; }
  bool GetPreferSearchToEdit() const { return FPreferSearchToEdit; }
  void SetPreferSearchToEdit(bool Value) { FPreferSearchToEdit = Value; }
  Integer GetSearchingColumnIndex() const { return FSearchingColumnIndex; }
  const String& GetSearchingText() const { return FSearchingText; }
  void SetSearchingText(const String& Value) { FSearchingText = Value; }
  TDBGridSearchPanelScopeKv GetSearchScope() const { return FSearchScope; }
  void SetSearchScope(TDBGridSearchPanelScopeKv Value);
  TShortCut GetShortCut() const { return FShortCut; }
  void SetShortCut(TShortCut Value) { FShortCut = Value; }
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool Value) { FVisible = Value; }
  bool GetWholeWords() const { return FWholeWords; }
  void SetWholeWords(bool Value);

  TDBGridKvCheckCellHitSearchEvent GetOnCheckCellHitSearch() const { return FOnCheckCellHitSearch; }
  void SetOnCheckCellHitSearch(const TDBGridKvCheckCellHitSearchEvent& V) { FOnCheckCellHitSearch = V; }
  TDBGridKvGetHighlightStringsEvent GetOnGetHighlightStrings() const { return FOnGetHighlightStrings; }
  void SetOnGetHighlightStrings(const TDBGridKvGetHighlightStringsEvent& V) { FOnGetHighlightStrings = V; }
  TNotifyEvent GetOnSearchEditChange() const { return FOnSearchEditChange; }
  void SetOnSearchEditChange(const TNotifyEvent& V) { FOnSearchEditChange = V; }
  TKeyEvent GetOnSearchEditKeyDown() const { return FOnSearchEditKeyDown; }
  void SetOnSearchEditKeyDown(const TKeyEvent& V) { FOnSearchEditKeyDown = V; }
  TKeyPressEvent GetOnSearchEditKeyPress() const { return FOnSearchEditKeyPress; }
  void SetOnSearchEditKeyPress(const TKeyPressEvent& V) { FOnSearchEditKeyPress = V; }
  TKeyEvent GetOnSearchEditKeyUp() const { return FOnSearchEditKeyUp; }
  void SetOnSearchEditKeyUp(const TKeyEvent& V) { FOnSearchEditKeyUp = V; }

  PUBLISHED_DECL(TDBGridSearchPanelKv);

 protected:
  void InvalidateGrid();

  // ---- Fields, in the order of the settings' data model ------------------------------------------
  bool FActive = false;
  bool FCaseSensitive = false;
  bool FCellBeginsWithMode = false;
  bool FEnabled = false;
  bool FDataSetFilterEventNeeded = false;
  bool FFilterEnabled = true;
  bool FFilterOnTyping = false;
  Integer FFoundColumnIndex = -1;
  TCustomDBGridKv* FGrid;
  TSearchPanelLocationKv FLocation = splGridTopKv;
  TDBGridSearchPanelOptionMenuItemsKv FOptionsPopupMenuItems;
  bool FPersistentShowing = true;
  bool FPreferSearchToEdit = false;
  Integer FSearchingColumnIndex = -1;
  String FSearchingText;
  TDBGridSearchPanelScopeKv FSearchScope = gssEntireGridKv;
  TShortCut FShortCut;
  bool FVisible = false;
  bool FWholeWords = false;
  TDBGridKvCheckCellHitSearchEvent FOnCheckCellHitSearch;
  TDBGridKvGetHighlightStringsEvent FOnGetHighlightStrings;
  TNotifyEvent FOnSearchEditChange;
  TKeyEvent FOnSearchEditKeyDown;
  TKeyPressEvent FOnSearchEditKeyPress;
  TKeyEvent FOnSearchEditKeyUp;
};
