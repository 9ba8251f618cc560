#pragma once
// TDBGridKvStyle: the look every data grid consults (selection colours, sort markers, focus
// rectangle, loading and column-moving animations). One global style serves every grid; grids
// register with it and hear its changes through DrawStyleChanged.

#include <memory>

#include "framework/Classes.h"
#include "framework/Graphics.h"
#include "kvlib/dbgrid/dbgridkv/GridTypes.h"
#include "kvlib/foundation/ButtonsKv.h"

class TObjectListKv;

using TDBGridKvGetColorEvent = Closure<void(TCustomDBGridKv* Grid, TColor& Color)>;

class TDBGridKvStyle : public TComponent {
  DECLARE_CLASS(TDBGridKvStyle, TComponent)
 public:
  explicit TDBGridKvStyle(TComponent* AOwner);
  // Clears the global reference when this is the global style; the grids it served forget it.
  ~TDBGridKvStyle() override;

  // A grid once; registered grids hear every Changed.
  void AddChangeNotification(TCustomDBGridKv* Grid);
  void RemoveChangeNotification(TCustomDBGridKv* Grid);
  bool GridInChangeNotification(TCustomDBGridKv* Grid) const;
  Integer GridCount() const;
  // Every registered grid's DrawStyleChanged, in registration order.
  void Changed();

  // ---- New virtual operations (those not built yet answer the plain default) ----------------------
  virtual bool DefaultIsDrawFocusRect();
  virtual TColor GetSelectionColor();
  virtual TColor GetSelectionFontColor();
  virtual TColor GetSelectionInactiveColor();
  virtual Integer GetDataCellHorzOffset(TCustomDBGridKv* Grid, TColumnKv* Column);
  // Themed tree signs under the system's themes, classic ones without them or under a custom style.
  virtual TTreeViewGlyphStyleKv GetActualTreeGlyphStyle();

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
  TGridThemeTitleFillElementKv GetThemeTitleFillElement() const { return FThemeTitleFillElement; }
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
  HWND FWindowHandle = nullptr;  // the hidden window that hears colour changes (made by the style's painting)
  Cardinal FTitleFinishColumnMovingAnimationTime = 150;
  Cardinal FTitleStartColumnMovingAnimationTime = 120;
};

// The global style (nil when there is none); the unit's start sets it.
TDBGridKvStyle* DBGridKvDefaultStyle();
void SetDBGridKvDefaultStyle(TDBGridKvStyle* Value);
