#pragma once
// TDBGridKvStyle: the look every data grid consults (selection colours, sort markers, focus
// rectangle, loading and column-moving animations). One global style serves every grid; grids
// register with it and hear its changes through DrawStyleChanged. The style answers the colour
// questions of cell painting and paints fixed-cell backgrounds and sort markers.
//
// The colour decisions are split in two: the style gathers what a grid shows into a facts record,
// and a decision of the style reads only that record, so a test can try any state without a
// window. The unit's colour depth (D below) is process-wide: -1 on a true-colour screen.

#include <memory>

#include "framework/Classes.h"
#include "framework/Graphics.h"
#include "framework/themes/ThemeTypes.h"
#include "kvlib/axisgrid/dbaxisgrids/CellDrawing.h"
#include "kvlib/dbgrid/dbgridkv/GridTypes.h"
#include "kvlib/foundation/ButtonsKv.h"

class TObjectListKv;

using TDBGridKvGetColorEvent = Closure<void(TCustomDBGridKv* Grid, TColor& Color)>;

// One fixed cell's background as the style paints it.
struct TDBGridDrawFixedStateKv {
  TRect ClipRect;  // empty: no clipping
  bool DrawByThemesOverLines = false;
  TColor EndGradientColor = clDefault;
  TColor FillColor = clBtnFace;
  TGridCellFillStyleKv FillStyle = cfstDefaultKv;
  TColor FontColor = clWindowText;
  bool HorzBorderInFillStyle = false;
  TColor HorzLineColor = clNone;
  bool HotTrack = false;
  bool Pressed = false;
  bool Selected = false;
  TColor StartGradientColor = clDefault;
  bool The3DRect = false;
  bool VertBorderInFillStyle = false;
  TColor VertLineColor = clNone;
};

// What the highlight of a data cell depends on. The style's HighlightDataCellColor reads it from
// the grid; DecideDataCellHighlight reads only this.
struct TDataCellHighlightFactsKv {
  // The cell: its grid column and row, its data column, and whether it is in the selection.
  Integer ACol = 0, ARow = 0, DataCol = 0;
  bool InSelection = false;
  // The grid row of the cell's data row (the title and filter rows above it counted).
  Integer GridDataRow = 0;
  // The grid's CellHighlighted answer: the base grid draws a themed selection band here.
  bool Themed = false;
  // The grid.
  bool LinkActive = false;
  bool Focused = false;      // the grid itself has the focus
  bool FocusWithin = false;  // the focus is in the grid or a window inside it
  bool FilterEditing = false;
  bool EditorFocused = false;
  bool UpdateLocked = false;
  bool SelectionEmpty = true;
  TDBGridOptions Options;
  TDBGridKvOptions OptionsKv;
  Integer Row = 0, Col = 0, SelectedCol = -1;
  Integer HotTrackCol = -1, HotTrackRow = -1;
  bool CanHotTrack = false;  // CanHotTrackCell for the cell
  Integer IndicatorOffset = 0;
  bool SearchPanelActive = false;
  Integer SearchFoundCol = -1;
  // The visual style: custom, system themes on Windows 6 or later, and its selected-cell colours
  // (clNone when it has none).
  bool CustomStyle = false;
  bool ThemesVista = false;
  TColor ThemedSelectedText = clNone;    // tgCellSelected
  TColor ClassicSelectedFill = clNone;   // tgClassicCellSelected
  TColor ClassicSelectedText = clNone;
  // The screen: the colour depth, and a device that tells the nearest colour it shows (nil: every
  // colour shows as it is).
  Integer ColorDepth = -1;
  HDC NearestDC = nullptr;
};

struct TDataCellHighlightKv {
  bool Highlighted = false;
  TGridDrawState State;
  TColor Background = clWindow;
  // FontColor is set only when FontColorSet.
  bool FontColorSet = false;
  TColor FontColor = clWindowText;
};

// What the selection colours of a fixed or footer cell depend on.
struct TCellSelectionFactsKv {
  bool Selected = false;
  TCellAreaTypeKv AreaType;
  bool FooterColorIsFixed = false;  // the grid's footer colour equals its FixedColor
  bool CustomStyle = false;
  TColor InternalFixedColor = clBtnFace, InternalFixedFontColor = clWindowText;
  bool FocusWithin = false;
  Integer ColorDepth = -1;
};

// What the colours of a sort marker depend on (G the column's grid, L its line parameters).
struct TSortMarkerColorFactsKv {
  bool CustomStyle = false;
  TColor InternalFixedColor = clBtnFace, InternalFixedFontColor = clWindowText;
  TColor DarkColor = clBtnShadow, BrightColor = clBtnHighlight;
  bool DarkColorSet = false;  // L's own dark colour, not its default
  bool TitleFillThemed = false;
};

class TDBGridKvStyle : public TComponent {
  DECLARE_CLASS(TDBGridKvStyle, TComponent)
 public:
  // Makes the hidden window that hears colour changes and measures the colour depth.
  explicit TDBGridKvStyle(TComponent* AOwner);
  // Clears the global reference when this is the global style; the grids it served take the
  // global one again.
  ~TDBGridKvStyle() override;

  // A grid once; registered grids hear every Changed.
  void AddChangeNotification(TCustomDBGridKv* Grid);
  void RemoveChangeNotification(TCustomDBGridKv* Grid);
  bool GridInChangeNotification(TCustomDBGridKv* Grid) const;
  Integer GridCount() const;
  // Every registered grid's DrawStyleChanged, in registration order.
  void Changed();

  // ---- New virtual operations, in slot order --------------------------------------------------
  // The family's grid draw style's DrawFocusFrame.
  virtual bool DefaultIsDrawFocusRect();
  // Whether the data cell is highlighted; may add gdSelected to AState and change Background and
  // the font's colour.
  virtual bool HighlightDataCellColor(TCustomDBGridKv* Grid, Integer ACol, Integer ARow, Integer DataCol,
                                      Integer DataRow, const String& Value, TGridDrawState& AState, bool InSelection,
                                      TColor& Background, TFont* AFont);
  // False for a cell that is not selected; else true with its colours set.
  virtual bool GetCellSelectionColors(TCustomDBGridKv* Grid, Integer ACol, Integer ARow, TFont* AFont,
                                      TColor& Background, bool Selected, TCellAreaTypeKv AreaType, Integer AreaCol,
                                      Integer AreaRow);
  // The hidden window's messages: a system colour change measures the colour depth again.
  virtual void WndProc(TMessage& Message);
  // D from the screen's NUMCOLORS and BITSPIXEL; empties the shared button-bitmap cache.
  virtual void UpdateColorDepth();
  virtual TColor LightenColor(TColor AColor, TColor GlassColor, bool Ungray);
  virtual TColor GetColumnFontColor(TColumnKv* Column, TGridDrawState AState);
  virtual TColor GetColumnColor(TColumnKv* Column);
  virtual TColor GetSubtitleRowColor(TCustomDBGridKv* Grid);
  virtual TColor DefaultGetSubtitleRowColor(TCustomDBGridKv* Grid);
  virtual TColor GetGroupPanelColor(TCustomDBGridKv* Grid);
  virtual TColor GetSelectionColor();
  virtual TColor GetSelectionFontColor();
  virtual TColor GetSelectionInactiveColor();
  virtual TSize GetSortMarkerSize(TCanvas* Canvas, TSortMarkerStyleKv SMStyle);
  virtual Integer GetDataCellHorzOffset(TCustomDBGridKv* Grid, TColumnKv* Column);
  // Themed tree signs under the system's themes, classic ones without them or under a custom style.
  virtual TTreeViewGlyphStyleKv GetActualTreeGlyphStyle();
  virtual void GetSelectionBackgroundParams(TCustomDBGridKv* Grid, bool IsActiveState, TColor& AColor,
                                            Integer& ATransparencyLevel);
  virtual void GetRowHighlightBackgroundParams(TCustomDBGridKv* Grid, bool IsActiveState, TColor& AColor,
                                               Integer& ATransparencyLevel);
  virtual void DrawCustomStyleCellBackground(TCustomDBGridKv* Grid, TCanvas* Canvas, const TRect& ARect,
                                             TGridCellFillStyleKv FillStyle, TColor AColor, TGridDrawState AState,
                                             Integer ACol, Integer ARow, bool CellPressed, const TRect& ClipRect);
  virtual void DrawTitleCellBackground(TCustomDBGridKv* Grid, TColumnKv* Column, TCanvas* Canvas, const TRect& ARect,
                                       bool FillInside, TRect& InsideRect, TGridDrawState AState,
                                       TDBGridDrawTitleCellParamsKv* ATitleState, const TRect& ClipRect);
  virtual void DrawFixedCellBackground(TCustomDBGridKv* Grid, TCanvas* Canvas, const TRect& ARect, bool FillInside,
                                       TRect& InsideRect, TGridDrawState AState, TDBGridDrawFixedStateKv& AFixedState);
  virtual void GetSortMarkerColors(TSortMarkerStyleKv SMStyle, TColumnKv* Column, TSortMarkerKv Direction,
                                   bool Selected, TColor& FrameBrightColor, TColor& FrameDarkColor, TColor& FillColor);
  virtual void DrawSortMarkerNew(TCanvas* Canvas, TSortMarkerStyleKv SMStyle, TSortMarkerKv Direction, bool Selected,
                                 const TRect& ARect, TColor FrameBrightColor, TColor FrameDarkColor, TColor FillColor);
  virtual void GetDefaultFixedGradientColor(TColor& AStartColor, TColor& AEndColor, bool IsTrack, bool IsPressed);
  virtual void GetCustomStyleFixedColors(TColor& AFillColor, TColor& ATextColor, TColor& AStartColor,
                                         TColor& AEndColor, TGridCellFillStyleKv FillStyle, bool IsTrack,
                                         bool IsPressed);

  // ---- The decisions, on their facts ----------------------------------------------------------------
  TDataCellHighlightKv DecideDataCellHighlight(const TDataCellHighlightFactsKv& F, TGridDrawState AState,
                                               TColor Background);
  // Answers Selected; Background and FontColor are set only for a selected cell.
  bool DecideCellSelectionColors(const TCellSelectionFactsKv& F, TColor& Background, TColor& FontColor);
  void DecideSortMarkerColors(const TSortMarkerColorFactsKv& F, TSortMarkerStyleKv SMStyle, bool Selected,
                              TColor& FrameBrightColor, TColor& FrameDarkColor, TColor& FillColor);
  // What the grid shows, for the decisions.
  TDataCellHighlightFactsKv DataCellHighlightFacts(TCustomDBGridKv* Grid, Integer ACol, Integer ARow, Integer DataCol,
                                                   Integer DataRow, TGridDrawState AState, bool InSelection);
  TCellSelectionFactsKv CellSelectionFacts(TCustomDBGridKv* Grid, bool Selected, TCellAreaTypeKv AreaType);
  TSortMarkerColorFactsKv SortMarkerColorFacts(TColumnKv* Column);

  // ---- Further drawing and answers --------------------------------------------------------------
  // The family's sort-marker painter with the colours of an unselected marker.
  void DrawSortMarker(TCanvas* Canvas, TSortMarkerStyleKv SMStyle, TColumnKv* Column, TSortMarkerKv Direction,
                      bool Selected, const TRect& ARect);
  // The theme element of a title's background.
  TThemedElementDetails GetThemeTitleFillElement(bool AIsDown, bool AIsSelected);
  // Grows a title's fill rectangle over the cell's grid lines.
  void GetThemeTitleFillRect(TRect& AFillRect, bool IncVerBoundary, bool IncHorzBoundary);
  HWND GetWindowHandle() const { return FWindowHandle; }

  // ---- Properties -----------------------------------------------------------------------------------
  Integer GetDataCellHorzOffsetValue() const { return FDataCellHorzOffset; }
  void SetDataCellHorzOffsetValue(Integer Value) { FDataCellHorzOffset = Value; }
  TSortMarkerStyleKv GetDefaultSortMarkerStyle() const { return FDefaultSortMarkerStyle; }
  void SetDefaultSortMarkerStyle(TSortMarkerStyleKv Value) { FDefaultSortMarkerStyle = Value; }
  Integer GetFinishLoadingStatusRenderDuration() const { return FFinishLoadingStatusRenderDuration; }
  void SetFinishLoadingStatusRenderDuration(Integer Value) { FFinishLoadingStatusRenderDuration = Value; }
  bool GetGradientEnabledInClassicTheme() const { return FGradientEnabledInClassicTheme; }
  void SetGradientEnabledInClassicTheme(bool Value);
  TEditButtonStyleKv GetInTitleFilterButtonStyle() const { return FInTitleFilterButtonStyle; }
  void SetInTitleFilterButtonStyle(TEditButtonStyleKv Value) { FInTitleFilterButtonStyle = Value; }
  // The own value once one was set, else DefaultIsDrawFocusRect.
  bool GetIsDrawFocusRect();
  void SetIsDrawFocusRect(bool Value);
  bool IsIsDrawFocusRectStored() const { return FIsDrawFocusRectStored; }
  bool GetLuminateSelection() const { return FLuminateSelection; }
  void SetLuminateSelection(bool Value);
  TDBGridKvGetColorEvent GetOnGetSubtitleRowColor() const { return FOnGetSubtitleRowColor; }
  void SetOnGetSubtitleRowColor(const TDBGridKvGetColorEvent& Value) { FOnGetSubtitleRowColor = Value; }
  TColor GetSelectionColorValue() const { return FSelectionColor; }
  void SetSelectionColor(TColor Value);
  TColor GetSelectionFontColorValue() const { return FSelectionFontColor; }
  void SetSelectionFontColor(TColor Value);
  TColor GetSelectionInactiveColorValue() const { return FSelectionInactiveColor; }
  void SetSelectionInactiveColor(TColor Value) { FSelectionInactiveColor = Value; }
  TSortMarkerStyleKv GetSortMarkerStyle() const { return FSortMarkerStyle; }
  void SetSortMarkerStyle(TSortMarkerStyleKv Value);
  Integer GetStartLoadingStatusRenderDuration() const { return FStartLoadingStatusRenderDuration; }
  void SetStartLoadingStatusRenderDuration(Integer Value) { FStartLoadingStatusRenderDuration = Value; }
  TGridThemeTitleFillElementKv GetThemeTitleFillElementValue() const { return FThemeTitleFillElement; }
  void SetThemeTitleFillElement(TGridThemeTitleFillElementKv Value) { FThemeTitleFillElement = Value; }
  Cardinal GetTitleFinishColumnMovingAnimationTime() const { return FTitleFinishColumnMovingAnimationTime; }
  void SetTitleFinishColumnMovingAnimationTime(Cardinal Value) { FTitleFinishColumnMovingAnimationTime = Value; }
  Cardinal GetTitleStartColumnMovingAnimationTime() const { return FTitleStartColumnMovingAnimationTime; }
  void SetTitleStartColumnMovingAnimationTime(Cardinal Value) { FTitleStartColumnMovingAnimationTime = Value; }

  PUBLISHED_DECL(TDBGridKvStyle);

 protected:
  Integer FDataCellHorzOffset = -1;
  TSortMarkerStyleKv FDefaultSortMarkerStyle = smstFrameKv;
  Integer FFinishLoadingStatusRenderDuration = 500;
  bool FGradientEnabledInClassicTheme = false;
  std::unique_ptr<TObjectListKv> FGrids;
  TEditButtonStyleKv FInTitleFilterButtonStyle = ebsDropDownKv;
  bool FIsDrawFocusRect = true;
  bool FIsDrawFocusRectStored = false;
  bool FLuminateSelection = true;
  TDBGridKvGetColorEvent FOnGetSubtitleRowColor;
  TColor FSelectionColor = clDefault;
  TColor FSelectionFontColor = clDefault;
  TColor FSelectionInactiveColor = clDefault;
  TSortMarkerStyleKv FSortMarkerStyle = smstDefaultKv;
  Integer FStartLoadingStatusRenderDuration = 300;
  TGridThemeTitleFillElementKv FThemeTitleFillElement = gtfeHeaderItemKv;
  HWND FWindowHandle = nullptr;
  Cardinal FTitleFinishColumnMovingAnimationTime = 150;
  Cardinal FTitleStartColumnMovingAnimationTime = 120;

 private:
  // SelColor and SelFont of a highlighted cell.
  void SelectionColorsFor(const TDataCellHighlightFactsKv& F, TColor Background, TColor B0, TColor& SelColor,
                          TColor& SelFont);
};

// The global style (nil when there is none); the unit's start sets it.
TDBGridKvStyle* DBGridKvDefaultStyle();
void SetDBGridKvDefaultStyle(TDBGridKvStyle* Value);

// The colour depth D: the screen's colour count, -1 for a true-colour screen. Every style's
// UpdateColorDepth measures it again; a program may set it for a device that differs.
Integer DBGridKvColorDepth();
void SetDBGridKvColorDepth(Integer Value);
// D as NUMCOLORS and BITSPIXEL give it.
Integer ColorDepthFor(Integer NumColors, Integer BitsPixel);

// The nested hourglass: only the outermost pair changes the screen's cursor; a stop without a
// start does nothing.
void StartWaitCursor();
void StopWaitCursor();

// Keeps the top-left corner and swaps the width and the height.
void TransposeRect(TRect& R);
