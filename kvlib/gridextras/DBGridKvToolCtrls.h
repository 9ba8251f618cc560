#pragma once
// The data grid's tool windows (unit DBGridKvToolCtrls): the floating picture of a column title
// the user drags to move the column (TDBGridTitleDragWin), and the small arrow beneath it that
// points where the column would land (TDBGridMovePointKv). Both are popups that never take
// activation. The unit's start gives the data grid the picture through its drag-window seam.
// It also holds the grid's search panel (TDBGridSearchPanelControlKv), which counts the cells
// matching the find text on a worker thread (TSearchResultThread) while the user goes on typing;
// the unit's start makes it the panel every data grid creates.

#include <cstdint>
#include <functional>
#include <memory>

#include "framework/classes/Thread.h"
#include "kvlib/dbgrid/SearchPanelsKv.h"
#include "kvlib/dbgrid/dbgridkv/Seams.h"
#include "kvlib/grids/GridToolCtrlsKv.h"

class TColumnKv;
class TColumnTitleKv;
class TCustomDBGridKv;
class TDBGridSearchPanelKv;
class IMemTableKv;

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
