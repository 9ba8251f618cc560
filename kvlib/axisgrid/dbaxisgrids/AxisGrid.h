#pragma once
// TCustomDBAxisGridKv: the data-aware layer over the base grid. It shows one dataset through
// its bars, keeps the bars in step with the dataset's fields (the layout pass), and writes the
// in-place editor's value back (UpdateData). Layout and update locks nest; the outermost end of
// a layout block runs the pass once, and a grid that cannot lay out now posts itself
// WM_USER + 100 (at most one queued at a time).
// TAxisGridDataLinkKv is its data link, with the column-to-field map.

#include <memory>
#include <vector>

#include "framework/db/DataLink.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisBars.h"
#include "kvlib/axisgrid/dbaxisgrids/CellDrawing.h"
#include "kvlib/foundation/DBGridServicesKv.h"
#include "kvlib/foundation/KvLibVCL.h"
#include "kvlib/foundation/MemTableIntfKv.h"
#include "kvlib/editors/dbctrls/InplaceEditKv.h"
#include "kvlib/grids/gridskv/CustomGrid.h"

class TCellButtonKv;
class TCellPlaceBoxVisibleListKv;
class TDBAxisGridDataHintParamsKv;
class TDBAxisGridKvCenter;
class TControlBorderKv;
class TCustomDBAxisGridKv;
class TDBAxisGridLineParamsKv;
class TDynVarsKv;
class TEditButtonsBoxKv;
class TEditButtonControlKv;
class TEditButtonKv;
class TInCellPlaceBoxKv;
class TPopupMenu;

// The deferred layout message a grid posts to itself.
constexpr Cardinal WM_DEFERREDLAYOUTKV = WM_USER + 100;
// The message a grid posts to itself to refill its bars' stale lookup caches outside painting.
constexpr Cardinal WM_LOOKUPCACHEREFILLKV = WM_USER + 103;
// A map never grows past this many columns.
constexpr Integer MaxMapSizeKv = 0x0FFFFFFF;

DECLARE_ENUM(TDBGridKvAllowedOperation, alopInsertKv, alopUpdateKv, alopDeleteKv, alopAppendKv)
using TDBGridKvAllowedOperations = Set<TDBGridKvAllowedOperation, 8>;

class TAxisGridDataLinkKv : public TDataLink {
  DECLARE_CLASS(TAxisGridDataLinkKv, TDataLink)
 public:
  explicit TAxisGridDataLinkKv(TCustomDBAxisGridKv* AGrid);
  ~TAxisGridDataLinkKv() override;

  // Raises EInvalidGridOperationKv past MaxMapSizeKv entries, leaving the map as it was.
  bool AddMapping(const String& FieldName);
  // The same for a field already found at FieldIndex of the dataset's fields (nil: missing).
  void AddMappingOf(TField* Field, Integer FieldIndex);
  void ClearMapping();
  // Nil outside the map or for a missing field.
  TField* GetFields(Integer I);
  // The map entry, -1 outside the map.
  Integer GetMappedIndex(Integer ColIndex) const;
  Integer GetFieldCount() const { return FFieldCount; }
  Integer GetFieldMapSize() const { return FFieldMapSize; }
  bool GetDefaultFields();
  TCustomDBAxisGridKv* GetGrid() const { return FGrid; }
  bool GetSparseMap() const { return FSparseMap; }
  void SetSparseMap(bool Value) { FSparseMap = Value; }
  void Modified() { FModified = true; }
  bool GetModified() const { return FModified; }
  bool GetInUpdateData() const { return FInUpdateData; }
  void SetInUpdateData(bool Value) { FInUpdateData = Value; }
  const TBookmark& GetLastBookmark() const { return FLastBookmark; }
  TDataSetState GetLastDataSetState() const { return FLastDataSetState; }
  void Reset();
  // Public for the grid, which relays its own layout changes through the link.
  void LayoutChanged() override;

 protected:
  // The most columns the map holds: MaxMapSizeKv.
  virtual Integer GetMaxMapSize() const { return MaxMapSizeKv; }
  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void DataSetChanged() override;
  void DataSetScrolled(Integer Distance) override;
  void EditingChanged() override;
  void FocusControl(TField*& Field) override;
  void RecordChanged(TField* Field) override;
  void DataEvent(TDataEvent Event, NativeInt Info) override;
  void UpdateData() override;

 private:
  void TakeLastBookmark();
  Integer FFieldCount = 0;
  std::vector<Integer> FFieldMap;
  Integer FFieldMapSize = 0;
  TCustomDBAxisGridKv* FGrid;
  bool FInUpdateData = false;
  bool FSparseMap = false;
  bool FModified = false;
  TBookmark FLastBookmark;
  TDataSetState FLastDataSetState = dsInactive;
};

class TCustomDBAxisGridKv : public TCustomGridKv,
                            public ISideOwnerKv,
                            public IDBAxisGridKv,
                            public IInplaceEditHolderKv {
  DECLARE_CLASS(TCustomDBAxisGridKv, TCustomGridKv)
  BEGIN_MESSAGE_MAP
    MESSAGE_HANDLER(WM_DEFERREDLAYOUTKV, TMessage, WMDeferredLayout)
    MESSAGE_HANDLER(WM_LOOKUPCACHEREFILLKV, TMessage, WMLookupCacheRefill)
    MESSAGE_HANDLER(CM_FONTCHANGED, TMessage, CMFontChanged)
    MESSAGE_HANDLER(WM_NCCALCSIZE, TWMNCCalcSize, WMNCCalcSize)
    // Interaction (AxisGridInteraction.cpp).
    MESSAGE_HANDLER(WM_SETFOCUS, TWMSetFocus, WMSetFocusAxis)
    MESSAGE_HANDLER(WM_KILLFOCUS, TWMKillFocus, WMKillFocusAxis)
    MESSAGE_HANDLER(WM_ERASEBKGND, TWMEraseBkgnd, WMEraseBkgndAxis)
    MESSAGE_HANDLER(CM_WANTSPECIALKEY, TMessage, CMWantSpecialKeyAxis)
    MESSAGE_HANDLER(CM_SYSCOLORCHANGE, TMessage, CMSysColorChangeAxis)
    MESSAGE_HANDLER(CM_HINTSHOWPAUSE, TMessage, CMHintShowPauseAxis)
    MESSAGE_HANDLER(WM_IME_STARTCOMPOSITION, TMessage, WMImeStartCompositionAxis)
  END_MESSAGE_MAP

 public:
  explicit TCustomDBAxisGridKv(TComponent* AOwner);
  ~TCustomDBAxisGridKv() override;

  Integer _AddRef() override { return -1; }
  Integer _Release() override { return -1; }

  // ---- ISideOwnerKv -----------------------------------------------------------------------------
  bool IsSidePropertyName(const String& PropertyName) override;
  bool CanSideOwnComponent(TComponent* AComponent) override;

  // ---- New virtual operations, in slot order -----------------------------------------------------
  virtual bool DefaultTrueQuery() { return true; }
  virtual void GetMouseDownInfo(TPoint& Pos, Cardinal& Time);
  virtual void EditorKeyDownHook(TObject*, Word&, TShiftState) {}
  virtual void EditorKeyPressHook(TObject*, Char&) {}
  virtual void EditorKeyHook(TObject*, Word&, TShiftState) {}
  virtual bool EditorHook(TObject*, TMessage&) { return false; }
  // The text-bound index of a point in the hot cell, in cell coordinates.
  virtual Integer GetCellTextBoundIndexAt(const TPoint& InCellPos);
  virtual bool AcquireEditFocus();
  virtual bool CanAppendOrEdit();
  virtual String GetAxisBarsPropertyName() { return L"<Define property Name>"; }
  virtual bool IsColumnEditable(TAxisBarKv*) { return false; }
  virtual bool CanEditModifyCell();
  virtual bool CanReshowEditor() { return false; }
  virtual void GetCellDataRect(Integer ACol, Integer ARow, TRect& ARect);
  virtual bool CellIs3D(Integer, Integer, TGridDrawState State) { return State.Contains(gdFixed); }
  virtual TAxisBarDefValuesKv* CreateAxisBarDefValues();
  virtual TGridAxisBarsKv* CreateAxisBars();
  virtual TAxisColCellParamsKv* CreateColCellParams();
  virtual TAxisGridDataLinkKv* CreateDataLink();
  virtual TAlignment GetDefaultTitleAlignment() { return taLeftJustify; }
  virtual TColor GetDefaultTitleColor() { return GetFixedColor(); }
  virtual TAxisBarKv* GetColumnAtTitlePoint(const TPoint&) { return nullptr; }
  // Validates the place-box buffer first; nil for a cell that is not visible.
  virtual TInCellPlaceBoxKv* GetCellPlaceBox(Integer ACol, Integer ARow);
  virtual TAxisColCellParamsKv* GetColCellParams();
  virtual Integer GetAxisBarDataCellHorzOffset() { return 3; }
  virtual Integer GetEditButtonAutoFade(Integer, Integer) { return 0; }
  virtual TEditButtonsBoxKv* GetEditButtonsBox();
  // The child of the cell's box under a point in cell coordinates; nil when none.
  virtual TInCellPlaceBoxKv* GetInCellPlaceBoxAt(Integer ACol, Integer ARow, const TPoint& InCellPos);
  virtual WPARAM GetDeferredLayoutParam() { return 0; }
  virtual Integer GetSelectedIndex() override { return -1; }
  virtual TColor GetSelectionColor();
  virtual Integer GetTitleSortMarkerStyle() { return 0; }
  // Raises: descendants keep the title font.
  virtual TFont* GetTitleFont();
  virtual bool IsEditButtonsBoxVisible();
  virtual bool IsFixed3D() { return true; }
  virtual bool IsFocusWithin();
  virtual bool IsWaitingClickMessage(LPARAM Value);
  // Link hover tests of the hot cell; the descendant that lays cell text out answers them.
  virtual bool IsMouseOverCellImage();
  virtual bool IsMouseOverCellLink();
  virtual bool IsMouseOverCellText();
  virtual bool IsMemTableDataSet() { return FIntMemTable != nullptr; }
  // A bar leaves the grid (freed, deleted or taken out of the bars), still in them: the editor's
  // and the grid's button strips, the hot-tracked bar, a press on an in-cell button and the place
  // boxes let go of it, so that no later layout pass reads its parts.
  virtual void AxisBarDeleting(TAxisBarKv* Bar);
  virtual TEditButtonControlKv* CreateEditButtonControl();
  virtual void DataChanged() {}
  virtual void DefineFieldMap();
  // Drawing of data cells (CellDrawing.cpp).
  virtual void DrawCellArea(const TGridCoord& Cell, const TGridCoord& AreaCell, TAxisBarKv* AxisBar,
                            const TRect& ARect, TAxisColCellParamsKv* Params);
  virtual void DrawDataCellContent(const TGridCoord& Cell, const TGridCoord& AreaCell, TAxisBarKv* AxisBar,
                                   const TRect& ACellRect, TAxisColCellParamsKv* Params, const TRect& ContentRect);
  virtual void PaintBorder();
  // The picture of the bar's graphic field (or its text) in ARect; Unused is not read.
  virtual void DrawCellData(TCanvas* Canvas, TAxisBarKv* AxisBar, const TRect& ARect, bool Unused, bool Fill,
                            Double Zoom);
  virtual void DrawCheckBoxFrame(TCanvas* Canvas, const TRect& ARect, bool Pressed, TCheckBoxState State);
  virtual void DoEditButtonClick();
  // An editor button's default action: the full one below with the editor the button sits on.
  virtual void EditButtonDefaultAction(TAxisBarKv* AxisBar, TEditButtonKv* Button, TObject* Sender,
                                       bool IsMouseDown, bool& Handled);
  virtual void EditingChanged();
  virtual void FillCellBackground(const TRect& ARect, bool Highlighted, bool Is3D, TAxisColCellParamsKv* Params);
  // The center fills the bar's system menu (Center.cpp).
  virtual void FormSystemPopupMenuForColumn(TAxisBarKv* AxisBar, TPopupMenu* APopupMenu);
  virtual void GetDataCellParams() {}
  virtual TGridCoord GetAxisBarCell(TAxisBarKv* AxisBar);
  virtual void GetDatasetFieldList(TList* FieldList);
  // Widens a content rectangle by 2 pixels at the right and at the bottom, as asked.
  virtual void AdjustCellContentRect(TRect& ARect, bool Right, bool Bottom);
  virtual void HideEditButtonsBox();
  virtual void InternalLayout();
  virtual void LayoutChanged();
  virtual void LinkActive(bool Value);
  virtual void FillLookupValues(TAxisBarKv*) {}
  virtual void BindAxisBarsToFields();
  virtual void RecordChanged(TField* Field);
  // Repaints what shows the current record's values after a change of them all.
  virtual void InvalidateCurrentRecord() { Invalidate(); }
  virtual void Scroll(Integer) {}
  virtual void UpdateSelectionActive();
  virtual void EditButtonHeightChanged() {}
  virtual void SetDataSource(TDataSource* Value);
  // Raises: descendants map bars to columns.
  virtual void SetSelectedIndex(Integer Value) override;
  virtual void SetTitleFont(TFont* Value);
  virtual void UpdateActive() {}
  virtual void UpdateCellTextBoundsAtPos(const TPoint&);
  // Raises: descendants decide which cells get boxes.
  virtual void UpdatePlaceBoxListForCell(Integer ACol, Integer ARow, TInCellPlaceBoxKv* Box);
  virtual Integer GetCellTreeElmentsAreaWidth() { return 0; }
  virtual bool CheckFillDataCell(const TGridCoord& Cell, const TGridCoord& AreaCell, TAxisBarKv* AxisBar,
                                 const TRect& AreaRect, TAxisColCellParamsKv* Params);
  // Whether the cell is drawn highlighted; may change the colour and the font.
  virtual bool HighlightDataCellColor(Integer DataCol, Integer DataRow, const String& Value, TGridDrawState AState,
                                      TColor& AColor, TFont* AFont);
  virtual void CancelEditing() {}
  virtual void DefaultDrawDataCell(const TGridCoord& Cell, const TGridCoord& AreaCell, TAxisBarKv* AxisBar,
                                   const TRect& AreaRect, TAxisColCellParamsKv* Params);
  // Writes the editor's value to the dataset through the selected bar.
  virtual void UpdateData();

  // ---- Operations ---------------------------------------------------------------------------------
  void BeginUpdate();
  void EndUpdate();
  void BeginLayout();
  void EndLayout();
  bool TryBeginLayout();
  void EndLayoutQuiet();
  void EndLayoutDeferred();
  TDataSource* GetDataSource() override;
  bool DataSetActive();
  Integer GetFieldCount() { return GetDataLink()->GetFieldCount(); }
  TField* GetFields(Integer FieldIndex) { return GetDataLink()->GetFields(FieldIndex); }
  bool ValidFieldIndex(Integer FieldIndex) { return GetDataLink()->GetMappedIndex(FieldIndex) >= 0; }
  TField* GetSelectedField();
  void SetSelectedField(TField* Value);
  // Case-insensitive as the locale compares; nil when none.
  TAxisBarKv* FindFieldColumn(const String& FieldName);
  // Raises the family's "field not found" text when none.
  TAxisBarKv* GetFieldAxisBars(const String& FieldName);
  bool HasIntMemTable() { return FIntMemTable != nullptr; }
  TGridOptionsKv GetBaseGridOptions() const { return GetOptions(); }
  void SetBaseGridOptions(TGridOptionsKv Value) { SetOptions(Value); }
  void ShowEditor() override;
  void HideEditor() override;
  // Forgets the editor's read-only flag; an open list stays open while the editor reloads.
  void InvalidateEditor() override;

  // ---- Cell drawing (CellDrawing.cpp) -------------------------------------------------------------
  virtual void DrawThemedCellBackground(TCanvas* Canvas, TGridCellFillStyleKv FillStyle, const TRect& ARect,
                                        bool Pressed, bool Highlighted, const TRect& ContentRect, bool Unused1,
                                        bool Unused2, TColor AColor);
  virtual TGridCellFillStyleKv GetFixedCellFillStyle();
  // The visual style's colours of a fixed cell; all clNone without a custom style.
  void GetCellColors(TColor& FillColor, TColor& TextColor, TColor& GradColor1, TColor& GradColor2,
                     TGridCellFillStyleKv FillStyle, bool Hot, bool Pressed);
  void GetCellColorsForState(TColor& FillColor, TColor& TextColor, TColor& GradColor1, TColor& GradColor2, bool Hot,
                             bool Pressed);
  void DrawCellEdges(TCanvas* Canvas, const TRect& ARect, bool Flat, bool RightBottom, bool LeftTop, bool Pressed);
  // One in-cell or edit button; Transparency is a percentage (0 opaque).
  void PaintCellButton(TAxisBarKv* AxisBar, TCanvas* Canvas, TEditButtonStyleKv Style, const TRect& ButtonRect,
                       const TRect& ClipRect, bool Pressed, bool Hot, bool Flat, bool Enabled, TColor BackColor,
                       TBitmap* Glyph, Integer Transparency, TCustomImageList* Images, Integer ImageIndex,
                       bool DrawButtonBack, const String& Caption, TFont* Font);
  void WriteCellText(TAxisBarKv* AxisBar, TCanvas* Canvas, const TRect& ARect, bool FillRect, Integer DX, Integer DY,
                     const String& Text, TAlignment Alignment, TTextLayout Layout, bool WordWrap, bool EndEllipsis,
                     Integer LeftMarg, Integer RightMarg);
  virtual void WriteCellTextVirtual(TAxisBarKv* AxisBar, TCanvas* Canvas, const TRect& ARect, bool FillRect,
                                    Integer DX, Integer DY, const String& Text, TAlignment Alignment,
                                    TTextLayout Layout, bool WordWrap, bool EndEllipsis, Integer LeftMarg,
                                    Integer RightMarg);
  // Text turned to read from bottom to top, laid out as WriteCellText lays it out in the turned cell.
  void WriteCellVertText(TAxisBarKv* AxisBar, TCanvas* Canvas, const TRect& ARect, bool FillRect, Integer DX,
                         Integer DY, const String& Text, TAlignment Alignment, TTextLayout Layout, bool WordWrap,
                         bool EndEllipsis);
  void DrawEditButton(TCanvas* Canvas, const TRect& ARect, bool Pressed, bool Active, bool Flat,
                      TDrawButtonControlStyleKv Style, TCheckBoxState CheckState, TColor BackColor);
  void WriteCellImage(TCustomImageList* Images, TGraphic* Graphic, const TRect& ARect, TAlignment Placement,
                      Integer ImageIndex, const TRect& ClipRect, TCanvas* Canvas);
  // A new picture from the bar's blob field; the caller frees it. Raises on unreadable data.
  TPicture* GetPictureForField(TAxisBarKv* AxisBar);
  using TCustomGridKv::CellRect;
  // CellRect is clipped at the fixed cells, CellRectAbs is not; without IncludeCellLines the
  // cell's own right (left when right to left) and bottom lines are cut off.
  TRect CellRect(Integer ACol, Integer ARow, bool IncludeCellLines);
  TRect CellRectAbs(Integer ACol, Integer ARow, bool IncludeCellLines);

  // ---- In-cell place boxes (PlaceBoxes.cpp) -------------------------------------------------------
  TCellPlaceBoxVisibleListKv* GetPlaceBoxList();
  // Lays a cell of ARect (cell coordinates) out into Box.
  virtual void FillPlaceBoxListForCell(Integer ACol, Integer ARow, const TRect& ARect, TAxisBarKv* AxisBar,
                                       TInCellPlaceBoxKv* Box);
  // The same for the cell's own rectangle without its grid lines.
  void FillPlaceBoxListForCellRect(Integer ACol, Integer ARow, TInCellPlaceBoxKv* Box, TAxisBarKv* AxisBar);
  // Every bar takes its CalcInplaceEditorButtonHeight.
  void StoreInplaceEditorButtonHeights();
  // The width a button takes in a cell: its own, scaled, or the editor button width.
  Integer PlaceBoxButtonWidth(TEditButtonKv* Button);
  void Invalidate() override;
  void InvalidateGridRect(const TGridRect& GridRect) override;
  Integer GetInplaceEditorButtonHeight() const { return FInplaceEditorButtonHeight; }
  void SetInplaceEditorButtonHeight(Integer Value) { FInplaceEditorButtonHeight = Value; }
  Integer GetInplaceEditorButtonWidth() const { return FInplaceEditorButtonWidth; }
  void SetInplaceEditorButtonWidth(Integer Value) { FInplaceEditorButtonWidth = Value; }

  // ---- Interaction (AxisGridInteraction.cpp) --------------------------------------------------------
  // The editor's holder: it asks the grid through these.
  bool CanEditorModify(TCustomDBEditKv*) override { return DefaultTrueQuery(); }
  void EditorWndProc(TCustomDBEditKv* Editor, TMessage& Message) override;
  void EditorKeyDown(TCustomDBEditKv* Editor, Word& Key, TShiftState Shift) override;
  void EditorKeyPress(TCustomDBEditKv* Editor, Char& Key) override;
  void EditorKeyUp(TCustomDBEditKv* Editor, Word& Key, TShiftState Shift) override;
  void SetFocusToControl(HWND Window) override;
  bool IsEditorVisible();
  void LockEditor() { ++FLockEditorCount; }
  void UnlockEditor() { --FLockEditorCount; }
  Integer GetLockEditorCount() const { return FLockEditorCount; }
  // Lays the selected bar's buttons out over the current cell, or hides the box.
  void UpdateEditorGraphicMode();
  // The mouse is over the grid and its last position lies in ARect.
  bool IsMouseInRect(const TRect& ARect);
  // -1 unless (ACol, ARow) is the hot cell.
  Integer GetCellTextBoundIndexAt(Integer ACol, Integer ARow, Integer X, Integer Y);
  virtual void GetCellParamsAt(Integer ACol, Integer ARow, TAxisBarKv* AxisBar);
  void FillCellTextBounds(const TSize& CellSize, TAxisBarKv* AxisBar);
  const std::vector<TRect>& GetMouseCellTextBounds() const { return FMouseCellTextBounds; }
  Integer GetMousePointInCellTextBoundIndex() const { return FMousePointInCellTextBoundIndex; }
  TObject* GetHotTrackInCellControl() const { return FHotTrackInCellControl; }
  TInCellPlaceBoxKv* GetMouseDownInCellPlaceBox() const { return FMouseDownInCellPlaceBox; }
  void SetMouseDownInCellPlaceBox(TInCellPlaceBoxKv* Value) { FMouseDownInCellPlaceBox = Value; }
  TGridCoord GetMouseDownCell() const { return FMouseDownCell; }
  // The repeat timer on the base grid's timer; -1 as the interval while stopped.
  void StartTimer(Integer Interval);
  void StopTimer();
  bool GetTimerActive() const { return FTimerActive; }
  Integer GetTimerInterval() const { return FTimerInterval; }
  // The data hint of a cell whose text does not fit (or of an edit button under the mouse). The
  // text lies in the cell within Params->CursorRect as it comes in.
  void DefaultFillDataHintShowInfo(const TPoint& CursorPos, const TGridCoord& Cell, TAxisBarKv* AxisBar,
                                   TDBAxisGridDataHintParamsKv* Params);
  TFont* GetHintFont();
  // Under a Far-East locale: the grid's own IME settings, or the selected bar's.
  void UpdateIme();
  void SetIme();
  // ---- Center and cell buttons (Center.cpp, CellButtons.cpp) --------------------------------------
  // The shared axis grid center.
  virtual TDBAxisGridKvCenter* GetCenter();
  // An edit or cell button's default action, as the center decides it.
  virtual void EditButtonDefaultAction(TAxisBarKv* AxisBar, TWinControl* EditControl, TInCellPlaceBoxKv* PlaceBox,
                                       TEditButtonKv* EditButton, TEditButtonControlKv* EditButtonControl,
                                       const TRect& EditControlScreenRect, bool IsMouseDown, bool& Handled);
  // Opens the cell button's drop-down form against ScreenRect; Handled when one opened.
  bool ShowCellButtonDropDown(TInCellPlaceBoxKv* PlaceBox, TCellButtonKv* Button, TAxisBarKv* AxisBar,
                              const TRect& ScreenRect, bool& Handled);
  // The editor's text into the edit values (UpdateText), then UpdateData.
  void PostEditorText();

  // ---- Lines and border (LineParams.cpp) ----------------------------------------------------------
  TDBAxisGridLineParamsKv* GetLineParams();
  TControlBorderKv* GetControlBorder();
  Integer GetBorderWidth() const { return FBorderWidth; }

  // ---- Properties -----------------------------------------------------------------------------------
  // The bars, the bar defaults, the data link and the cell parameters come from factories and
  // are made on first use, so that a descendant's factory is the one that runs.
  TGridAxisBarsKv* GetAxisBars();
  void SetAxisBars(TGridAxisBarsKv* Value) { GetAxisBars()->Assign(Value); }
  TAxisBarDefValuesKv* GetAxisBarDefValues();
  TAxisGridDataLinkKv* GetDataLink();
  TAxisBarsKvList* GetVisibleAxisBars() const { return FVisibleAxisBars.get(); }
  TDynVarsKv* GetDynProps() const { return FDynProps.get(); }
  bool GetDrawGraphicData() const { return FDrawGraphicData; }
  void SetDrawGraphicData(bool Value);
  bool GetDrawMemoText() const { return FDrawMemoText; }
  void SetDrawMemoText(bool Value);
  bool GetIncludeImageModules() const { return FIncludeImageModules; }
  void SetIncludeImageModules(bool Value) { FIncludeImageModules = Value; }
  bool GetReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  TDBGridKvAllowedOperations GetAllowedOperations() const { return FAllowedOperations; }
  void SetAllowedOperations(TDBGridKvAllowedOperations Value);
  TNotifyEvent GetOnEditButtonClick() const { return FOnEditButtonClick; }
  void SetOnEditButtonClick(const TNotifyEvent& Value) { FOnEditButtonClick = Value; }
  Integer GetInterlinear() const { return FInterlinear; }
  TFont* GetDummiFont() const { return FDummiFont.get(); }
  const String& GetEditTextValue() const { return FEditText; }
  void SetEditTextValue(const String& Value) { FEditText = Value; }
  const Variant& GetEditKeyValue() const { return FEditKeyValue; }
  void SetEditKeyValue(const Variant& Value) { FEditKeyValue = Value; }
  IMemTableKv* GetIntMemTable() const { return FIntMemTable; }
  bool GetLayoutFromDataset() const { return FLayoutFromDataset; }
  Integer GetUpdateLock() const { return FUpdateLock; }
  Integer GetLayoutLock() const { return FLayoutLock; }
  TGridCoord GetHotTrackCell() const { return FHotTrackCell; }
  bool GetDestroying() const { return GetComponentState().Contains(csDestroying); }
  bool GetLoading() const { return GetComponentState().Contains(csLoading); }
  // Inside the grid's WM_PAINT: nothing may move a dataset then.
  bool GetPainting() const { return FPaintDepth > 0; }
  // Posts WM_LOOKUPCACHEREFILLKV unless one is queued already (nothing without a window).
  void RequestLookupCacheRefill();

 protected:
  // The bars under GetAxisBarsPropertyName, when customized (or unlike the ancestor's).
  void DefineProperties(TFiler* Filer) override;
  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void ChangeScale(Integer M, Integer D, bool IsDpiChange) override;
  bool CanEditModify() override { return false; }
  // The axis grid's editor (InplaceEdit.cpp).
  TInplaceEdit* CreateEditor() override;
  void SetEditText(Integer ACol, Integer ARow, const String& Value) override;
  String GetEditText(Integer ACol, Integer ARow) override;
  void WMDeferredLayout(TMessage& Message);
  // Refills every bar's stale lookup cache and repaints when one was read again.
  void WMLookupCacheRefill(TMessage& Message);
  // Interaction (AxisGridInteraction.cpp).
  bool CanEditAcceptKey(Char Key) override;
  bool CanEditShow() override;
  bool CanHotTrackCell(Integer, Integer) override { return true; }
  Integer GetEditLimit() override;
  String GetEditMask(Integer ACol, Integer ARow) override;
  bool NeedBufferedPaint() override { return true; }
  void CancelMode() override;
  void CurrentCellMoved(const TGridCoord& OldCurrent) override;
  void UpdateHotTrack(Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void DoEnter() override;
  void DoExit() override;
  void WMSetFocusAxis(TWMSetFocus& Message);
  void WMKillFocusAxis(TWMKillFocus& Message);
  void WMEraseBkgndAxis(TWMEraseBkgnd& Message);
  void CMWantSpecialKeyAxis(TMessage& Message);
  void CMSysColorChangeAxis(TMessage& Message);
  void CMHintShowPauseAxis(TMessage& Message);
  void WMImeStartCompositionAxis(TMessage& Message);
  void EditButtonsBoxCreateControl(TEditButtonControlKv*& Control);
  TComponentRef<TEditButtonsBoxKv> FEditButtonsBox;
  void CMFontChanged(TMessage& Message);
  // Place-box buffer and border (PlaceBoxes.cpp, LineParams.cpp).
  void AxisScrolled(Int64 OldLeftPos, Int64 OldTopPos) override;
  void Paint() override;
  TGridLineColorsKv* CreateGridLineColors() override;
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void FlatChanged() override;
  void WndProc(TMessage& Message) override;
  void WMNCCalcSize(TWMNCCalcSize& Message);
  std::unique_ptr<TCellPlaceBoxVisibleListKv> FPlaceBoxList;
  std::unique_ptr<TControlBorderKv> FControlBorder;

  TDBGridKvAllowedOperations FAllowedOperations;
  std::unique_ptr<TGridAxisBarsKv> FAxisBars;
  std::unique_ptr<TAxisColCellParamsKv> FColCellParamsKv;
  std::unique_ptr<TAxisBarDefValuesKv> FColumnDefValues;
  std::unique_ptr<TAxisGridDataLinkKv> FDataLink;
  bool FDefaultDrawing = true;
  std::unique_ptr<TFont> FDummiFont;
  std::unique_ptr<TDynVarsKv> FDynProps;
  bool FIncludeImageModules = false;
  bool FLayoutChangedInUpdateLock = false;
  Integer FPaintDepth = 0;
  // Plain ints: nesting deeper than a byte must not wrap.
  Integer FLayoutLock = 0;
  TNotifyEvent FOnEditButtonClick;
  bool FReadOnly = false;
  Integer FUpdateLock = 0;
  bool FUserChange = true;
  bool FAcquireFocus = true;
  bool FAllowWordWrap = false;
  Integer FBorderWidth = 0;
  Cardinal FDownMouseMessageTime = 0;
  TPoint FDownMousePos;
  bool FDrawGraphicData = false;
  bool FDrawMemoText = false;
  Variant FEditKeyValue;
  String FEditText;
  Integer FInterlinear = 4;
  IMemTableKv* FIntMemTable = nullptr;  // the dataset's; descendants set and release it
  bool FLayoutFromDataset = false;
  Integer FLockEditorCount = 0;
  TPoint FMoveMousePos;
  bool FSelectionActive = false;
  std::unique_ptr<TAxisBarsKvList> FVisibleAxisBars;
  TAxisBarKv* FHotTrackAxisBar = nullptr;
  TPersistent* FAxisBarOwner = nullptr;
  // The grid's own IME settings, remembered when the window is made.
  TImeMode FOriginalImeMode = imDontCare;
  String FOriginalImeName;
  bool FCanvasHandleAllocated = false;
  // Design-time information: nil at run time, where no design controller is set.
  std::unique_ptr<TCollection> FDesignInfoCollection;
  std::unique_ptr<TFont> FHintFont;  // made on first use
  Integer FInplaceEditorButtonHeight = 0;
  Integer FInplaceEditorButtonWidth = 0;
  bool FNoDesigntControler = false;
  TNotifyEvent FOnTopLeftChanged;
  TGridCoord FPressedCell{-1, -1};
  bool FTimerActive = false;
  // -1 once the timer stops: signed, so the sentinel is a real value.
  Integer FTimerInterval = -1;
  std::vector<TRect> FMouseCellTextBounds;
  bool FMouseCellTextBoundsObsolete = true;
  Integer FMousePointInCellTextBoundIndex = -1;
  bool FCellDataWantAsLink = false;
  bool FCellImageWantAsLink = false;
  TInCellPlaceBoxKv* FMouseDownInCellPlaceBox = nullptr;
  TObject* FHotTrackInCellControl = nullptr;

 private:
  friend class TAxisGridDataLinkKv;
  friend class TGridAxisBarsKv;
  // The editor reads the edit limit, the selection state and the focus-resetting flag.
  friend class TDBAxisGridInplaceEdit;
  friend class TControlBorderKv;
  void ReadAxisBars(TReader* Reader);
  void WriteAxisBars(TWriter* Writer);
  void ReadDesignInfo(TReader* Reader);
  void WriteDesignInfo(TWriter* Writer);
  // Every bar holding a reference to the removed component drops it.
  void DropRemovedComponent(TComponent* AComponent);
};

// A layout block of a grid (nil: none) that ends on every path; a pass that raises still
// closes it and the error goes on.
class TAxisGridLayoutBlockKv {
 public:
  explicit TAxisGridLayoutBlockKv(TCustomDBAxisGridKv* Grid) : FGrid(Grid) {
    if (FGrid) FGrid->BeginLayout();
  }
  ~TAxisGridLayoutBlockKv() noexcept(false) {
    if (FGrid) FGrid->EndLayout();
  }
  TAxisGridLayoutBlockKv(const TAxisGridLayoutBlockKv&) = delete;
  TAxisGridLayoutBlockKv& operator=(const TAxisGridLayoutBlockKv&) = delete;

 private:
  TCustomDBAxisGridKv* FGrid;
};
