#pragma once
// The data grid's tool windows (unit DBGridKvToolCtrls): the floating picture of a column title
// the user drags to move the column (TDBGridTitleDragWin), and the small arrow beneath it that
// points where the column would land (TDBGridMovePointKv). Both are popups that never take
// activation. The unit's start (run by DBGridKvAccessoriesStartup) gives the data grid the picture
// through its drag-window seam.
// It also holds the grid's search panel (TDBGridSearchPanelControlKv), which counts the cells
// matching the find text on a worker thread (TSearchResultThread) while the user goes on typing;
// the unit's start makes it the panel every data grid creates.
// Under the grid's horizontal scroll bar it puts the navigator (TDBGridKvScrollBarPanelControl with
// TDBGridKvNavigatorPanel): the record count, ten navigation buttons, the search panel and the
// sums of the selected cells. The resource module TDBGridKvRes holds the pictures and the "Copy"
// menu these controls share; the unit's start gives the grid its 10-pixel image lists.

#include <cstdint>
#include <functional>
#include <memory>

#include <vector>

#include "framework/DBCtrls.h"
#include "framework/classes/Thread.h"
#include "framework/db/DataLink.h"
#include "kvlib/foundation/ButtonsKv.h"
#include "kvlib/dbgrid/SearchPanelsKv.h"
#include "kvlib/dbgrid/dbgridkv/Seams.h"
#include "kvlib/grids/GridToolCtrlsKv.h"

class TColumnKv;
class TColumnTitleKv;
class TCustomDBGridKv;
class TDBGridSearchPanelKv;
class IMemTableKv;
class TImageList;
class TMenuItem;
class TPopupMenu;
class TStringList;
class TStrings;

// The milliseconds the fade and move animations read; tests step it. An empty clock puts the
// real one (GetTickCount64) back.
using TDBGridTitleDragWinClockKv = std::function<uint64_t()>;
void SetDBGridTitleDragWinClockKv(const TDBGridTitleDragWinClockKv& Clock);

// The arrow: a triangle pointing down with a stem, its tip at x 3. White is see-through.
class TDBGridMovePointKv : public TGridMoveLineKv {
  DECLARE_CLASS(TDBGridMovePointKv, TGridMoveLineKv)
 public:
  explicit TDBGridMovePointKv(TComponent* AOwner);

  TColor GetLineColor() const { return FLineColor; }
  void SetLineColor(TColor Value) { FLineColor = Value; }
  TColor GetForePaintColor() const { return FForePaintColor; }
  void SetForePaintColor(TColor Value) { FForePaintColor = Value; }
  TColor GetBackPaintColor() const { return FBackPaintColor; }
  void SetBackPaintColor(TColor Value) { FBackPaintColor = Value; }

 protected:
  void Paint() override;
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;

 private:
  TColor FLineColor = cl3DDkShadow;
  TColor FForePaintColor = cl3DDkShadow;
  TColor FBackPaintColor = clBtnFace;
};

// The picture of the dragged title, painted by the grid's own title painting; one window for the
// program (GetTitleDragWin), owned by the application.
class TDBGridTitleDragWin : public TGridDragFormKv, public IDBGridTitleDragWinKv {
  DECLARE_CLASS(TDBGridTitleDragWin, TGridDragFormKv)
  BEGIN_MESSAGE_MAP
    MESSAGE_HANDLER(CM_SHOWINGCHANGED, TMessage, CMShowingChanged)
  END_MESSAGE_MAP

 public:
  explicit TDBGridTitleDragWin(TComponent* AOwner);
  ~TDBGridTitleDragWin() override;

  static TDBGridTitleDragWin* GetTitleDragWin();

  using TGridDragFormKv::StartShow;
  // Remembers the title and the arrow, then shows at Pos (screen) with that size.
  void StartShow(TColumnTitleKv* DrawObject, const TPoint& Pos, Integer AWidth, Integer AHeight,
                 Integer AMovePointPos, Integer AMoveSize);
  // Grows from SourceBounds to the target while fading in, for the grid style's start time;
  // blocks while it runs.
  void StartShowAnimated(TColumnTitleKv* ADrawObject, const TRect& ASourceBounds, const TPoint& APos,
                         Integer AWidth, Integer AHeight, Integer AMovePointPos, Integer AMoveSize) override;
  using TGridDragFormKv::SetBounds;
  // Moves and sizes the window and the arrow; repaints when the window moved.
  void SetBounds(Integer X, Integer Y, Integer AWidth, Integer AHeight, Integer AMovePointPos,
                 Integer AMoveSize) override;
  // Slides to TargetBounds while fading out, for the grid style's finish time, then hides with
  // the opacity back at 255; blocks while it runs.
  void HideAnimated(const TRect& ATargetBounds) override;

  TDBGridMovePointKv* GetMovePoint() const { return FMovePoint; }
  TColumnTitleKv* GetDrawObject() const { return FDrawObject; }
  Integer GetMovePointPos() const { return FMovePointPos; }
  Integer GetMovePointSize() const { return FMovePointSize; }

 protected:
  void Paint() override;
  void CreateParams(TCreateParams& Params) override;
  void CMShowingChanged(TMessage& Message);

  TColumnTitleKv* FDrawObject = nullptr;  // not owned
  TDBGridMovePointKv* FMovePoint = nullptr;  // owned as a component
  Integer FMovePointPos = 5;
  Integer FMovePointSize = 4;

 private:
  // The dragged title's column and grid, when both still exist.
  bool ResolveDrawObject(TColumnKv*& Column, TCustomDBGridKv*& Grid);
  void RememberDrawObject(TColumnTitleKv* DrawObject);
  void PlaceMovePoint();
  // The grid's style's animation time, start or finish.
  Cardinal AnimationTime(bool Start);
  TComponentRef<TComponent> FDrawGrid;  // the grid of FDrawObject
};

// ---- The search panel and its hit count -------------------------------------------------------------

// The microseconds the hit count reads (both its 500 ms reports and the length of a hand-over);
// tests step it. An empty source puts the real one (the performance counter) back. It is read
// from the worker and the user-interface thread: replace it only while no count runs.
using TSearchResultClockKv = std::function<uint64_t()>;
void SetSearchResultClockKv(const TSearchResultClockKv& Clock);
// How long one hand-over to the user-interface thread counts rows, in microseconds (5,000 by
// default); 0 hands over one row at a time. Set it only while no count runs.
void SetSearchResultSliceKv(uint64_t Microseconds);
uint64_t GetSearchResultSliceKv();

// Counts the cells of the grid's view rows that match the search text. The counting itself runs
// on the user-interface thread, handed over in short slices of rows through Synchronize, so the
// grid and the table are never touched from this thread; between slices it reports the running
// total at most every 500 ms. A key-down waiting for the focused window stops it.
class TSearchResultThread : public TThread {
  DECLARE_CLASS(TSearchResultThread, TThread)
 public:
  // Made suspended, on the user-interface thread, for a grid with a table interface.
  explicit TSearchResultThread(TCustomDBGridKv* Grid);
  // Stops and waits for a running count (serving its hand-overs meanwhile).
  ~TSearchResultThread() override;

  // The rows of this count handed to the user-interface thread from Row on; Col is not read (a
  // row's hits are those of all its visible columns). Answers the hits of the rows it counted.
  Integer GetHitCountAt(Integer Row, Integer Col);

  // The total so far at the last report, the whole total at the end, -1 when stopped.
  Integer GetFoundCells() const { return FoundCells; }
  Integer GetColCount() const { return FColCount; }
  Integer GetRowCount() const { return FRowCount; }
  TNotifyEvent GetOnUpdateHitCount() const { return FOnUpdateHitCount; }
  void SetOnUpdateHitCount(const TNotifyEvent& Value) { FOnUpdateHitCount = Value; }

 protected:
  void Execute() override;
  // On the user-interface thread: counts a slice of rows from FCurRow (see GetHitCountAt).
  void DoGetHitCountAt();

 private:
  // Whether a key-down waits for the focused window (looked at, not removed).
  static bool KeyDownWaiting(void* FocusWnd);

  Integer FColCount = 0;
  Integer FCurRow = 0;
  Integer FDoGetHitCountAtResult = 0;
  TCustomDBGridKv* FGrid = nullptr;  // owns the panel that owns this thread
  TNotifyEvent FOnUpdateHitCount;
  Integer FRowCount = 0;
  Integer FoundCells = -1;
  Integer FNextRow = 0;  // the first row the last hand-over left uncounted
  String FSearchText;    // the text counted: a count for another one stops
};

// The grid's find editor.
class TDBGridSearchPanelTextEditKv : public TSearchPanelTextEditKv {
  DECLARE_CLASS(TDBGridSearchPanelTextEditKv, TSearchPanelTextEditKv)
 public:
  using TSearchPanelTextEditKv::TSearchPanelTextEditKv;
};

// The data grid's search panel: the panel's hooks answered by its owner grid and the grid's search
// settings, and the number of matching cells shown beside the find editor.
class TDBGridSearchPanelControlKv : public TSearchPanelControlKv {
  DECLARE_CLASS(TDBGridSearchPanelControlKv, TSearchPanelControlKv)
 public:
  explicit TDBGridSearchPanelControlKv(TComponent* AOwner);
  // The count is stopped and waited for before anything of the panel goes.
  ~TDBGridSearchPanelControlKv() override;

  // ---- New virtual operations, in slot order
  // Nothing; a place for descendants.
  virtual void SearchResultHook();
  // The thread ended: its total is shown plain, or nothing when it was stopped.
  virtual void SearchResultThreadTerminated(TObject* Sender);
  // The thread's running total, shown in parentheses.
  virtual void SearchResultThreadUpdateHitCount(TObject* Sender);
  // 1 when the visible column Col of view row Row matches the search text, else 0.
  virtual Integer GetHitCountAt(Integer Row, Integer Col);

  // ---- The panel's hooks
  Integer CalcSearchInfoBoxWidth() override;
  bool CancelSearchFilterEnable() override;
  TSearchPanelTextEditKv* CreateFindEditor() override;
  bool GetMasterControlSearchEditMode() override;
  String GetSearchInfoText() override;
  bool OptionsButtonVisible() override;
  bool FilterButtonVisible() override;
  void AcquireMasterControlFocus() override;
  void BuildOptionsPopupMenu(TPopupMenu*& PopupMenu) override;
  void FindEditorUserChanged() override;
  void MasterControlApplySearchFilter() override;
  void MasterControlCancelSearchEditorMode() override;
  void MasterControlFindNext() override;
  void MasterControlFindPrev() override;
  void MasterControlProcessFindEditorKeyDown(Word& Key, TShiftState Shift) override;
  void ProcessMasterControlSearchPanelFindEditorKeyPress(Char& Key) override;
  void MasterControlProcessFindEditorKeyUp(Word& Key, TShiftState Shift) override;
  void MasterControlRestartFind() override;
  void SetMasterControlSearchEditMode(bool Value) override;
  bool CanPerformSearchActionInMasterControl() override;
  TColor GetFindEditorBorderColor() override;
  TColor GetBorderColor() override;
  bool FilterOnTyping() override;
  bool FilterEnabled() override;
  void ClearSearchFilter() override;
  void GetPaintColors(TColor& FromColor, TColor& ToColor) override;
  // With the highlight colour the gradient is drawn for (the style's while the editor has the focus).
  void GetPaintColors(TColor& FromColor, TColor& ToColor, TColor& HighlightColor);

  // ---- Operations
  // The count for the current search text, on the thread.
  void UpdateFoundInfo() { UpdateFoundInfoInThread(); }
  // Stops a running count; an empty text shows none, another starts a new count over the table.
  void UpdateFoundInfoInThread();
  // Counts every view row and visible column at once (no count for an empty text).
  void UpdateFoundInfoNoThread();

  // Matching cells counted so far; -1 for no count.
  Integer GetFoundCells() const { return FoundCells; }
  bool GetSearchResultFinished() const { return FSearchResultFinished; }
  // The running or finished count; nil before the first.
  TSearchResultThread* GetSearchResultThread() const { return FSearchResultThread.get(); }
  TCustomDBGridKv* GetGrid() const { return FGrid; }

 protected:
  void DestroyContents() override;

  Integer FoundCells = -1;
  std::unique_ptr<TSearchResultThread> FSearchResultThread;
  bool FSearchResultFinished = true;

 private:
  TDBGridSearchPanelKv* Settings() const;
  // Terminates, waits for and frees the count.
  void StopSearchResultThread();
  // The controls laid out for the count's width and the count's box repainted.
  void ShowFoundCells();
  TCustomDBGridKv* FGrid = nullptr;  // the owner
};

// ---- The resource module ----------------------------------------------------------------------------

// The pictures of the 10-pixel lists: the family's standard pictures 0-14 (navigator 0-9, search
// panel 10-14), then insert and edit drawn light for dark styles, and the mark of an active filter.
constexpr Integer DBGridKvResInsertLightImage = 15;
constexpr Integer DBGridKvResEditLightImage = 16;
constexpr Integer DBGridKvResActiveFilterImage = 17;
constexpr Integer DBGridKvResImageCount = 18;

// The image lists and the "Copy" menu of the grid accessories, read from its form resource.
class TDBGridKvRes : public TDataModule {
  DECLARE_CLASS(TDBGridKvRes, TDataModule)
 public:
  explicit TDBGridKvRes(TComponent* AOwner);
  // Reads the form resource, then draws the pictures into its lists.
  void AfterConstruction() override;

  // The themed lists while themes are in use, else the bitmap ones.
  TCustomImageList* GetIMList10();
  TCustomImageList* GetIMList10Disabled();
  // Puts the item's Hint on the clipboard as text.
  void Copy1Click(TObject* Sender);

  TImageList* IMList10 = nullptr;
  TImageList* IMList10D = nullptr;
  TImageList* IMList12_D = nullptr;
  TImageList* IMList12 = nullptr;
  TPopupMenu* PopupMenu1 = nullptr;
  TMenuItem* Copy1 = nullptr;
  TImageList* IMList10Bmp = nullptr;
  TImageList* IMList10DBmp = nullptr;

  PUBLISHED_DECL(TDBGridKvRes);
};

// The one module: made without owner when first asked for, freed when the program ends.
TDBGridKvRes* DBGridKvRes();

// ---- The navigator ------------------------------------------------------------------------------------

class TDBGridKvNavigatorPanel;

using TNavClickKv = Closure<void(TObject* Sender, TNavigateBtnKv Button)>;

// One value of the selection info text and where it lies in the text, in pixels.
struct TSelectionInfoPanelDataItemKv {
  String Text;
  Integer Start = 0;
  Integer Finish = 0;
};

// The five aggregates of the selection: Sum, Count, Average, Min, Max.
enum TGridAggrIndexKv { gaiSumKv, gaiCountKv, gaiAverageKv, gaiMinKv, gaiMaxKv };
using TGridAggrInfoKv = Variant[5];

class TNavDataLinkKv : public TDataLink {
  DECLARE_CLASS(TNavDataLinkKv, TDataLink)
 public:
  explicit TNavDataLinkKv(TDBGridKvNavigatorPanel* ANav);
  ~TNavDataLinkKv() override;

 protected:
  void EditingChanged() override;
  void DataSetChanged() override;
  // A move of the cursor changes no value: the selection's sums stay.
  void DataSetScrolled(Integer Distance) override;
  void ActiveChanged() override;

 private:
  TDBGridKvNavigatorPanel* FNavigator;
};

class TNavButtonKv : public TCustomSpeedButtonKv {
  DECLARE_CLASS(TNavButtonKv, TCustomSpeedButtonKv)
  BEGIN_MESSAGE_MAP
    MESSAGE_HANDLER(CM_ENABLEDCHANGED, TMessage, CMNavEnabledChanged)
  END_MESSAGE_MAP
 public:
  explicit TNavButtonKv(TComponent* AOwner);

  TCustomImageList* GetDisabledImages() const { return FDisabledImages; }
  void SetDisabledImages(TCustomImageList* Value);
  Integer GetImageIndex() const { return FImageIndex; }
  void SetImageIndex(Integer Value);
  TCustomImageList* GetImages() const { return FImages; }
  void SetImages(TCustomImageList* Value);
  TNavigateBtnKv GetIndex() const { return FIndex; }
  void SetIndex(TNavigateBtnKv Value) { FIndex = Value; }
  TNavButtonStyle GetNavStyle() const { return FNavStyle; }
  // nsAllowTimer repeats the button's action while it is held.
  void SetNavStyle(TNavButtonStyle Value);
  // Whether the button is drawn in the state its Enabled holds (see the navigator's
  // SettleButtons).
  bool EnabledShown() const { return FShownEnabled == GetEnabled(); }

 protected:
  void Paint() override;
  void CMNavEnabledChanged(TMessage& Message);
  void PaintBackground(TRect& PaintRect, TPoint& Offset, TThemedElementDetails& Details) override;
  void PaintForeground(TRect& PaintRect, const TPoint& Offset, const TThemedElementDetails& Details) override;

 private:
  TDBGridKvNavigatorPanel* Navigator() const;
  TCustomImageList* FDisabledImages = nullptr;  // the navigator's
  Integer FImageIndex = -1;
  TCustomImageList* FImages = nullptr;  // the navigator's
  TNavigateBtnKv FIndex = nbFirstKv;
  TNavButtonStyle FNavStyle;
  // The enabled state the button was last made to show.
  bool FShownEnabled = true;
  friend class TDBGridKvNavigatorPanel;
  // Shows the state Enabled holds, when it does not yet.
  void ShowEnabled();
};

// The strip before the horizontal scroll bar: record count, buttons, search panel, selection sums.
// It reaches the grid as its parent's parent.
class TDBGridKvNavigatorPanel : public TCustomControl {
  DECLARE_CLASS(TDBGridKvNavigatorPanel, TCustomControl)
  BEGIN_MESSAGE_MAP
    MESSAGE_HANDLER(WM_GETDLGCODE, TWMNoParams, WMGetDlgCode)
    MESSAGE_HANDLER(WM_SETFOCUS, TMessage, WMSetFocus)
    MESSAGE_HANDLER(WM_KILLFOCUS, TMessage, WMKillFocus)
    MESSAGE_HANDLER(WM_NCPAINT, TMessage, WMNCPaint)
    MESSAGE_HANDLER(WM_WININICHANGE, TMessage, WMWinIniChange)
    MESSAGE_HANDLER(CM_ENABLEDCHANGED, TMessage, CMEnabledChanged)
    MESSAGE_HANDLER(CM_PARENTFONTCHANGED, TMessage, CMParentFontChanged)
    MESSAGE_HANDLER(CM_BIDIMODECHANGED, TMessage, CMBiDiModeChanged)
    MESSAGE_HANDLER(WM_USER, TMessage, WMSettleButtons)
  END_MESSAGE_MAP

 public:
  explicit TDBGridKvNavigatorPanel(TComponent* AOwner);
  ~TDBGridKvNavigatorPanel() override;

  // ---- New virtual operations, in slot order
  // The width of a divider between the items.
  virtual Integer DividerWidth();
  // Performs the button's action (see the unit's comment at the definition).
  virtual void NavBtnClick(TNavigateBtnKv Index);

  // ---- Operations
  // The optimal width, capped by the scroll-bar panel's room for it.
  void ResetWidth();
  Integer OptimalWidth();
  bool CheckConfirmDelete();
  // The five aggregates of the grid's selection (see TGridAggrIndexKv).
  void GetGridAggrInfo(TGridAggrInfoKv& ResultArr);
  // The selection's sums as shown, rebuilding SelectionInfoPanelDataKv.
  String GetSelectionInfoPanelText();
  // The record-count and selection boxes take their texts and widths again (the selection's
  // only with Selection: its sums read every selected record).
  void UpdateInfoPanels(bool Selection = true);
  // Button states from the data link; Scrolled: after a move of the cursor alone.
  void DataChanged(bool Scrolled = false);
  void ActiveChanged();
  void EditingChanged();
  // The grid: the scroll-bar panel's parent; nil while the panel stands alone.
  TCustomDBGridKv* Grid() const;
  // The record-count text ("120 (3)"); empty without an active dataset.
  String RecordsInfoText();

  // ---- Properties
  TNavClickKv GetBeforeAction() const { return FBeforeAction; }
  void SetBeforeAction(const TNavClickKv& Value) { FBeforeAction = Value; }
  TColor GetBorderColor() const { return FBorderColor; }
  void SetBorderColor(TColor Value);
  TDataSource* GetDataSource() const;
  void SetDataSource(TDataSource* Value);
  TCustomImageList* GetDisabledImages() const { return FDisabledImages; }
  void SetDisabledImages(TCustomImageList* Value);
  bool GetFlat() const { return FFlat; }
  void SetFlat(bool Value);
  // At design time an empty list reads as the default hints.
  TStrings* GetHints();
  // A list equal to the default hints clears the hints.
  void SetHints(TStrings* Value);
  TCustomImageList* GetImages() const { return FImages; }
  void SetImages(TCustomImageList* Value);
  TSearchPanelControlKv* GetSearchPanelControl() const { return FSearchPanelControl; }
  // Unparents the old control and parents the new one to the navigator.
  void SetSearchPanelControl(TSearchPanelControlKv* Value);
  TNavButtonSetKv GetVisibleButtons() const { return FVisibleButtons; }
  void SetVisibleButtons(TNavButtonSetKv Value);
  TGridSBItemsKv GetVisibleItems() const { return FVisibleItems; }
  void SetVisibleItems(TGridSBItemsKv Value);
  using TCustomControl::SetVisible;
  // None (nil) restores the button's default picture.
  TResourceImageItemKv* GetImageItem(TNavigateBtnKv Button) const;
  void SetImageItem(TNavigateBtnKv Button, TResourceImageItemKv* Value);
  TResourceImageItemKv* GetFirstImageItem() const { return GetImageItem(nbFirstKv); }
  void SetFirstImageItem(TResourceImageItemKv* Value) { SetImageItem(nbFirstKv, Value); }
  TResourceImageItemKv* GetPriorImageItem() const { return GetImageItem(nbPriorKv); }
  void SetPriorImageItem(TResourceImageItemKv* Value) { SetImageItem(nbPriorKv, Value); }
  TResourceImageItemKv* GetNextImageItem() const { return GetImageItem(nbNextKv); }
  void SetNextImageItem(TResourceImageItemKv* Value) { SetImageItem(nbNextKv, Value); }
  TResourceImageItemKv* GetLastImageItem() const { return GetImageItem(nbLastKv); }
  void SetLastImageItem(TResourceImageItemKv* Value) { SetImageItem(nbLastKv, Value); }
  TResourceImageItemKv* GetInsertImageItem() const { return GetImageItem(nbInsertKv); }
  void SetInsertImageItem(TResourceImageItemKv* Value) { SetImageItem(nbInsertKv, Value); }
  TResourceImageItemKv* GetDeleteImageItem() const { return GetImageItem(nbDeleteKv); }
  void SetDeleteImageItem(TResourceImageItemKv* Value) { SetImageItem(nbDeleteKv, Value); }
  TResourceImageItemKv* GetEditImageItem() const { return GetImageItem(nbEditKv); }
  void SetEditImageItem(TResourceImageItemKv* Value) { SetImageItem(nbEditKv, Value); }
  TResourceImageItemKv* GetPostImageItem() const { return GetImageItem(nbPostKv); }
  void SetPostImageItem(TResourceImageItemKv* Value) { SetImageItem(nbPostKv, Value); }
  TResourceImageItemKv* GetCancelImageItem() const { return GetImageItem(nbCancelKv); }
  void SetCancelImageItem(TResourceImageItemKv* Value) { SetImageItem(nbCancelKv, Value); }
  TResourceImageItemKv* GetRefreshImageItem() const { return GetImageItem(nbRefreshKv); }
  void SetRefreshImageItem(TResourceImageItemKv* Value) { SetImageItem(nbRefreshKv, Value); }
  TNavClickKv GetOnNavClick() const { return FOnNavClick; }
  void SetOnNavClick(const TNavClickKv& Value) { FOnNavClick = Value; }

  TNavButtonKv* GetNavButton(TNavigateBtnKv Button) const { return NavButtons[Button]; }
  TNavButtonKv* GetRecordsInfoPanel() const { return RecordsInfoPanel; }
  TNavButtonKv* GetNavButtonsDivider() const { return NavButtonsDivider; }
  TNavButtonKv* GetFindEditDivider() const { return FindEditDivider; }
  TNavButtonKv* GetSelectionInfoDivider() const { return SelectionInfoDivider; }
  TNavButtonKv* GetSelectionInfoPanel() const { return SelectionInfoPanel; }
  const std::vector<TSelectionInfoPanelDataItemKv>& GetSelectionInfoPanelData() const {
    return SelectionInfoPanelDataKv;
  }
  String GetSelectionInfoPanelTextValue() const { return FSelectionInfoPanelText; }
  TNavigateBtnKv GetFocusedButton() const { return FocusedButton; }
  Integer GetButtonWidth() const { return ButtonWidth; }
  // The value under X of the selection box: its menu pops up (see the definition).
  void SelectionInfoPanelClick(Integer X);

 protected:
  void CreateWnd() override;
  void Loaded() override;
  void Resize() override;
  void Paint() override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void WMGetDlgCode(TWMNoParams& Message);
  void WMSetFocus(TMessage& Message);
  void WMKillFocus(TMessage& Message);
  void WMNCPaint(TMessage& Message);
  void WMWinIniChange(TMessage& Message);
  void CMEnabledChanged(TMessage& Message);
  void CMParentFontChanged(TMessage& Message);
  void CMBiDiModeChanged(TMessage& Message);
  void WMSettleButtons(TMessage& Message);

  Integer ButtonWidth = 0;
  TNavClickKv FBeforeAction;
  TColor FBorderColor = clBtnShadow;
  std::unique_ptr<TNavDataLinkKv> FDataLink;
  std::unique_ptr<TStringList> FDefHints;
  TCustomImageList* FDisabledImages = nullptr;  // stored only
  bool FFlat = false;
  std::unique_ptr<TStringList> FHints;
  TCustomImageList* FImages = nullptr;  // stored only
  TNavigateBtnKv FocusedButton = nbFirstKv;
  TNavClickKv FOnNavClick;
  TSearchPanelControlKv* FSearchPanelControl = nullptr;  // not owned: the grid's
  String FSelectionInfoPanelText;
  // The text was taken for the selection and values as they are now: a move of the cursor keeps it.
  bool FSelectionInfoKnown = false;
  TNavButtonSetKv FVisibleButtons;
  TGridSBItemsKv FVisibleItems;
  TPoint MinBtnSize{10, 10};
  TNavButtonKv* FindEditDivider = nullptr;
  TNavButtonKv* NavButtons[10] = {};
  TNavButtonKv* NavButtonsDivider = nullptr;
  TNavButtonKv* RecordsInfoPanel = nullptr;
  TNavButtonKv* SelectionInfoDivider = nullptr;
  TNavButtonKv* SelectionInfoPanel = nullptr;
  std::vector<TSelectionInfoPanelDataItemKv> SelectionInfoPanelDataKv;

 private:
  void InitButtons();
  void InitHints();
  void HintsChanged(TObject* Sender);
  void UpdateItemsVisibility();
  void LayoutItems();
  void BtnMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  void BtnDown(TObject* Sender, bool& AutoRepeat, bool& Handled);
  void InfoPanelPaint(TObject* Sender);
  void DividerPaint(TObject* Sender);
  void SelectionInfoMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  // The record-count box's width for its text; 0 without an active dataset.
  Integer RecordsInfoWidth();
  void SetFocusedButton(TNavigateBtnKv Value);
  TResourceImageItemKv* FImageItems[10] = {};
  bool FLayingOut = false;
  // The record-count box's width as last measured, with the text and font it was measured for.
  struct TMeasuredRecordsInfo {
    String Text;
    TFontData Font;
    Integer PixelsPerInch = 0;
    Integer Width = -1;
  } FRecordsInfoMeasured;
  // A settling of the buttons' shown states is on its way (see SettleButtonsLater).
  bool FSettlePosted = false;
  // Whether a button's new enabled state may be shown when the queued notices are through: true
  // when the settling is (or was already) on its way.
  bool SettleButtonsLater();
  friend class TNavButtonKv;
};

// The data grid's scroll-bar panel: the horizontal one carries the navigator before its bar.
class TDBGridKvScrollBarPanelControl : public TGridScrollBarPanelControlKv,
                                       public IDBGridKvScrollBarPanelListenerKv,
                                       public IDBGridKvNavigatorHostKv {
  DECLARE_CLASS(TDBGridKvScrollBarPanelControl, TGridScrollBarPanelControlKv)
  BEGIN_MESSAGE_MAP
    MESSAGE_HANDLER(CM_BIDIMODECHANGED, TMessage, CMBiDiModeChanged)
  END_MESSAGE_MAP
 public:
  TDBGridKvScrollBarPanelControl(TComponent* AOwner, TScrollBarKind AKind);

  // The panel's width less two scroll-bar arrows of the panel's pixel density.
  Integer MaxSizeForExtraPanel();
  void Invalidate() override;
  void GridSelectionChanged() override;
  void DataSetChanged() override;

  TDBGridKvNavigatorPanel* GetExtraPanel() const { return FExtraPanel; }

  // ---- The grid's side
  void UpdateNavigator(bool Visible, TDataSource* Source, TColor BorderColor) override;
  TNavButtonSetKv GetNavigatorButtons() override;
  void SetNavigatorButtons(TNavButtonSetKv Value) override;
  TGridSBItemsKv GetNavigatorVisibleItems() override;
  void SetNavigatorVisibleItems(TGridSBItemsKv Value) override;
  TSearchPanelControlKv* GetNavigatorSearchPanel() override;
  void SetNavigatorSearchPanel(TSearchPanelControlKv* Control) override;
  void NavigatorResetWidth() override;

 protected:
  void Resize() override;
  void AlignControls(TControl* AControl, TRect& Rect) override;
  void CreateHandle() override;
  void CMBiDiModeChanged(TMessage& Message);

 private:
  TDBGridKvNavigatorPanel* FExtraPanel = nullptr;  // a child, freed with the panel
  bool FLayingOut = false;
};

// The unit's start and end, run by DBGridKvAccessoriesStartup and DBGridKvAccessoriesShutdown:
// the grid's title drag window, search panel, scroll-bar panel and 10-pixel image list seams filled,
// then put back to their plain defaults.
void DBGridKvToolCtrlsStartup();
void DBGridKvToolCtrlsShutdown();
