#pragma once
// TDBGridSearchPanelKv: a grid's search settings (where the panel shows, what and how it
// searches, whether typing filters) and its commands, a sub-component named "SearchPanel" that
// streams inside the grid. It keeps the searching text and the found column, runs find next,
// find previous, restart and try through the grid's LocateText, and decides when the panel
// control shows and when its editor is active.

#include "framework/Classes.h"
#include "framework/menus/ShortCut.h"
#include "kvlib/dbgrid/dbgridkv/GridOptions.h"

class TColumnKv;
class TCustomDBGridKv;
class TMRUListKv;
class TSearchPanelControlKv;

using TDBGridKvCheckCellHitSearchEvent = Closure<void(TCustomDBGridKv* Grid, TColumnKv* Column, bool& Accept)>;
using TDBGridKvGetHighlightStringsEvent =
    Closure<void(TCustomDBGridKv* Grid, TColumnKv* Column, std::vector<String>& Strings)>;

class TDBGridSearchPanelKv : public TComponent, public IDBGridSearchPanelKv {
  DECLARE_CLASS(TDBGridSearchPanelKv, TComponent)
 public:
  explicit TDBGridSearchPanelKv(TCustomDBGridKv* AGrid);
  ~TDBGridSearchPanelKv() override;
  // Copies the published settings (not the text, the activity or the visibility).
  void Assign(TPersistent* Source) override;

  Integer _AddRef() override { return -1; }
  Integer _Release() override { return -1; }

  // ---- New virtual operations, in slot order --------------------------------------------------
  // The searching text's highlight in cells other than the current one, and in the current one.
  virtual TColor HighlightColor() { return TColor(0x96FFFF); }           // RGB(255, 255, 150)
  virtual TColor CurrentCellHighlightColor() { return TColor(0x5796FD); }  // RGB(253, 150, 87)
  // Ctrl+F is the default and is not written.
  virtual bool IsShortCutStored() { return FShortCut != ShortCut('F', TShiftState{ssCtrl}); }
  // Searches Text everywhere (not the searching text); true when a cell was found and made current.
  virtual bool TryFindText(const String& Text);

  // ---- Commands: each calls the grid's LocateText with the searching text -------------------------
  bool FindNext();
  bool FindPrev();
  // TimeOut in milliseconds, 0 for none.
  bool RestartFind(Cardinal TimeOut);
  // The grid filters by the searching text, or drops the search filter.
  void ApplySearchFilter();
  void CancelSearchFilter();
  // The panel control leaves its editor mode.
  void CancelSearchPanelMode();
  // The height the panel takes at the top of the grid: the control's height when it shows there.
  Integer InGridVertCaptureSize();
  // A change lets the grid hook or unhook the dataset's filter-record event.
  void SetDataSetFilterEventNeeded(bool Value);

  // ---- Activity -----------------------------------------------------------------------------------
  // Whether the editor is active: the flag in the cell or outside the grid, else the control's
  // find editor visible and focused.
  bool IsEditorActive();
  // Activation (shows the panel, focuses its editor) or deactivation (gives the focus back, hides
  // a panel that is not persistent and holds no text); nothing when the editor is already so.
  void ActivateEditor(bool Value);

  // ---- IDBGridSearchPanelKv -------------------------------------------------------------------------
  // Outside the grid the stored flag, else the grid's search-panel mode.
  bool GetActive() override;
  Integer GetFoundColumnIndex() override { return FFoundColumnIndex; }
  // Moves the current cell to the column (scrolls it into view with row select), then repaints
  // the current row.
  void SetFoundColumnIndex(Integer Index) override;

  // ---- Properties ---------------------------------------------------------------------------------
  void SetActive(bool Value);
  TCustomDBGridKv* GetGrid() const { return FGrid; }
  bool GetCaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool Value);
  bool GetCellBeginsWithMode() const { return FCellBeginsWithMode; }
  void SetCellBeginsWithMode(bool Value);
  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  bool GetDataSetFilterEventNeeded() const { return FDataSetFilterEventNeeded; }
  bool GetFilterEnabled() const { return FFilterEnabled; }
  void SetFilterEnabled(bool Value);
  bool GetFilterOnTyping() const { return FFilterOnTyping; }
  void SetFilterOnTyping(bool Value) { FFilterOnTyping = Value; }
  TSearchPanelLocationKv GetLocation() const { return FLocation; }
  void SetLocation(TSearchPanelLocationKv Value);
  TDBGridSearchPanelOptionMenuItemsKv GetOptionsPopupMenuItems() const { return FOptionsPopupMenuItems; }
  void SetOptionsPopupMenuItems(TDBGridSearchPanelOptionMenuItemsKv Value);
  bool GetPersistentShowing() const { return FPersistentShowing; }
  void SetPersistentShowing(bool Value);
  bool GetPreferSearchToEdit() const { return FPreferSearchToEdit; }
  void SetPreferSearchToEdit(bool Value) { FPreferSearchToEdit = Value; }
  // The stored column, or the grid's selected column while none is stored (-1).
  Integer GetSearchingColumnIndex();
  const String& GetSearchingText() const { return FSearchingText; }
  // Both stores keep at most the find editor's SearchPanelMaxFindTextLength characters.
  void SetSearchingText(const String& Value);
  // The panel control's store while typing: the text only, and no searching column for an
  // empty one.
  void SetSearchingTextInternal(const String& Value);
  TDBGridSearchPanelScopeKv GetSearchScope() const { return FSearchScope; }
  void SetSearchScope(TDBGridSearchPanelScopeKv Value);
  TShortCut GetShortCut() const { return FShortCut; }
  void SetShortCut(TShortCut Value) { FShortCut = Value; }
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool Value);
  bool GetWholeWords() const { return FWholeWords; }
  void SetWholeWords(bool Value);
  // The find editor's MRU list (nil without a panel control).
  TMRUListKv* GetMRUList();
  void SetMRUList(TMRUListKv* Value);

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
  void RealignGridSearchPanel();
  TSearchPanelControlKv* PanelControl() const;
  // Visible as Enabled and (PersistentShowing or a text) say.
  void UpdateVisible();
  // Ends the grid's search-panel mode when the panel sits in the grid.
  void LeaveGridSearchPanelMode();
  // Drops the search filter in force, when there is one.
  void DropSearchFilter();
  // The panel is out of sight in the grid and holds no text that would show the filter.
  bool HiddenWithoutText() const;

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
