#pragma once
// The grid's parameter objects: cell lines, titles, the indicator, footers, the tree view and the
// background picture, the indicator title and the popup-menu settings, the drawing state of one
// title cell and one text-highlight request; the columns' lookup data with its per-row values,
// the title defaults of the column defaults and the typed cell-button collection. Each belongs to
// its grid and is set by copying.
//
// A value with a Stored companion (HorzLines with HorzLinesStored) reads as its default until it
// is written; writing the Stored flag either way puts the current default into the value. A font
// with ParentFont follows the grid's font until something outside the grid changes it.

#include <memory>
#include <vector>

#include "framework/Classes.h"
#include "framework/Graphics.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisBarParts.h"
#include "kvlib/axisgrid/dbaxisgrids/CellDrawing.h"
#include "kvlib/axisgrid/dbaxisgrids/DBLookupUtilsKv.h"
#include "kvlib/axisgrid/dbaxisgrids/LineParams.h"
#include "kvlib/dbgrid/dbgridkv/GridTypes.h"

class TCustomImageList;
class TPopupMenu;
class TDBGridCellButtonKv;

// A value with a Stored companion: read as the value while stored, else the default.
#define DBGRIDKV_STORED_PROP(T, Name)             \
  T Get##Name();                                  \
  void Set##Name(T Value);                        \
  bool Get##Name##Stored() const { return F##Name##Stored; } \
  void Set##Name##Stored(bool Value);

class TDBGridLineParamsKv : public TDBAxisGridLineParamsKv {
  DECLARE_CLASS(TDBGridLineParamsKv, TDBAxisGridLineParamsKv)
 public:
  explicit TDBGridLineParamsKv(TCustomDBGridKv* AGrid);
  void Assign(TPersistent* Source) override;

  // The data lines follow the grid's dgRowLines and dgColLines.
  bool DefaultDataHorzLines() override;
  bool DefaultDataVertLines() override;
  // ColorScheme when set; else themed under themed titles, flat with themes or a flat grid,
  // classic otherwise.
  TDBGridLinesColorSchemeKv GetActualColorScheme() override;
  // The footer area's vertical lines: the set colour; else the bright colour on a flat white
  // footer (no dghFooter3D, footer colour clWindow), the dark colour otherwise.
  TColor GetVertAreaContraVertColor() override;
  // A change applies the grid's options again, so that the base grid's boundary lines follow.
  void SetGridBoundaries(bool Value) override;
  // Leaving dessNonKv adds dghExtendVertLines to the grid, going to it removes it; the base
  // grid's goExtendVertLinesKv then follows.
  void SetVertEmptySpaceStyle(TDrawEmptySpaceStyle Value) override;

  TCustomDBGridKv* GetGrid() const { return FGrid; }
  TDBGridHorzEmptySpaceStyleKv GetHorzEmptySpaceStyle() const { return FHorzEmptySpaceStyle; }
  void SetHorzEmptySpaceStyle(TDBGridHorzEmptySpaceStyleKv Value);
  bool IsDataHorzLinesStored() const { return FDataHorzLinesStored; }
  bool IsDataVertLinesStored() const { return FDataVertLinesStored; }

  PUBLISHED_DECL(TDBGridLineParamsKv);

 private:
  TCustomDBGridKv* FGrid;
  TDBGridHorzEmptySpaceStyleKv FHorzEmptySpaceStyle = deshNonKv;
};

class TDBGridTitleParamsKv : public TPersistent {
  DECLARE_CLASS(TDBGridTitleParamsKv, TPersistent)
 public:
  explicit TDBGridTitleParamsKv(TCustomDBGridKv* AGrid);
  ~TDBGridTitleParamsKv() override;
  void Assign(TPersistent* Source) override;

  // ---- New virtual operations, in slot order --------------------------------------------------
  virtual TColor GetVertLineColor();
  virtual TColor GetHorzLineColor();
  virtual TColor DefaultHorzLineColor();
  virtual TColor DefaultVertLineColor();
  // The fill the titles are painted with: see TitleFillStyle in Params.cpp.
  virtual TGridCellFillStyleKv GetActualFillStyle();
  virtual TColor DefaultSecondColor();

  // Copies the grid's font again while ParentFont is on.
  void RefreshDefaultFont();

  TCustomDBGridKv* GetGrid() const { return FGrid; }
  bool GetBorderInFillStyle() const { return FBorderInFillStyle; }
  void SetBorderInFillStyle(bool Value);
  DBGRIDKV_STORED_PROP(TColor, Color)
  TGridCellFillStyleKv GetFillStyle() const { return FFillStyle; }
  void SetFillStyle(TGridCellFillStyleKv Value);
  // The grid's font while ParentFont is on.
  TFont* GetFont();
  void SetFont(TFont* Value) { FFont->Assign(Value); }
  bool IsFontStored() const { return !FParentFont; }
  void SetHorzLineColor(TColor Value);
  DBGRIDKV_STORED_PROP(bool, HorzLines)
  TCustomImageList* GetImages() const;
  void SetImages(TCustomImageList* Value);
  bool GetMultiTitle() const { return FMultiTitle; }
  void SetMultiTitle(bool Value);
  bool GetParentFont() const { return FParentFont; }
  void SetParentFont(bool Value);
  TPopupMenu* GetPopupMenu() const;
  void SetPopupMenu(TPopupMenu* Value);
  Integer GetRowHeight() const { return FRowHeight; }
  void SetRowHeight(Integer Value);
  Integer GetRowLines() const { return FRowLines; }
  void SetRowLines(Integer Value);
  DBGRIDKV_STORED_PROP(TColor, SecondColor)
  DBGRIDKV_STORED_PROP(TSortMarkerStyleKv, SortMarkerStyle)
  void SetVertLineColor(TColor Value);
  DBGRIDKV_STORED_PROP(bool, VertLines)
  Integer GetVTitleMargin() const { return FVTitleMargin; }
  void SetVTitleMargin(Integer Value);
  bool IsHorzLineColorStored() const { return FHorzLineColor != clDefault; }
  bool IsVertLineColorStored() const { return FVertLineColor != clDefault; }

  PUBLISHED_DECL(TDBGridTitleParamsKv);

 protected:
  TPersistent* GetOwner() override;

 private:
  void FontChanged(TObject* Sender);
  TColor DefaultColor();
  bool DefaultHorzLines();
  TSortMarkerStyleKv DefaultSortMarkerStyle();
  bool DefaultVertLines();
  // The row height and lines change the grouping panel's boxes when it shows.
  void RowsChanged();

  bool FBorderInFillStyle = false;
  TColor FColor = clBtnFace;
  bool FColorStored = false;
  TGridCellFillStyleKv FFillStyle = cfstDefaultKv;
  std::unique_ptr<TFont> FFont;
  TCustomDBGridKv* FGrid;
  TColor FHorzLineColor = clDefault;
  bool FHorzLines = false;
  bool FHorzLinesStored = false;
  TComponentRef<TCustomImageList> FImages;
  bool FMultiTitle = false;
  bool FParentFont = true;
  TComponentRef<TPopupMenu> FPopupMenu;
  Integer FRowHeight = 0;
  Integer FRowLines = 0;
  TColor FSecondColor = clWindow;
  bool FSecondColorStored = false;
  TSortMarkerStyleKv FSortMarkerStyle = smstDefaultKv;
  bool FSortMarkerStyleStored = false;
  TColor FVertLineColor = clDefault;
  bool FVertLines = false;
  bool FVertLinesStored = false;
  Integer FVTitleMargin = 10;
  bool FFontUpdating = false;
};

class TDBGridIndicatorParamsKv : public TPersistent {
  DECLARE_CLASS(TDBGridIndicatorParamsKv, TPersistent)
 public:
  explicit TDBGridIndicatorParamsKv(TCustomDBGridKv* AGrid);
  void Assign(TPersistent* Source) override;

  // ---- New virtual operations, in slot order --------------------------------------------------
  virtual TColor GetVertLineColor();
  virtual TColor GetHorzLineColor();
  virtual TColor DefaultHorzLineColor();
  virtual TColor DefaultVertLineColor();
  virtual TGridCellFillStyleKv GetActualFillStyle();

  TCustomDBGridKv* GetGrid() const { return FGrid; }
  DBGRIDKV_STORED_PROP(TColor, Color)
  TGridCellFillStyleKv GetFillStyle() const { return FFillStyle; }
  void SetFillStyle(TGridCellFillStyleKv Value);
  void SetHorzLineColor(TColor Value);
  DBGRIDKV_STORED_PROP(bool, HorzLines)
  // Any integer is accepted; painting treats a step below 1 as no numbering between the ends.
  Integer GetRecNoShowStep() const { return FRecNoShowStep; }
  void SetRecNoShowStep(Integer Value);
  void SetVertLineColor(TColor Value);
  DBGRIDKV_STORED_PROP(bool, VertLines)
  bool IsHorzLineColorStored() const { return FHorzLineColor != clDefault; }
  bool IsVertLineColorStored() const { return FVertLineColor != clDefault; }

  PUBLISHED_DECL(TDBGridIndicatorParamsKv);

 protected:
  TPersistent* GetOwner() override;

 private:
  TColor DefaultColor();
  bool DefaultHorzLines();
  bool DefaultVertLines();

  TColor FColor = clBtnFace;
  bool FColorStored = false;
  TGridCellFillStyleKv FFillStyle = cfstDefaultKv;
  TCustomDBGridKv* FGrid;
  TColor FHorzLineColor = clDefault;
  bool FHorzLines = false;
  bool FHorzLinesStored = false;
  Integer FRecNoShowStep = 1;
  TColor FVertLineColor = clDefault;
  bool FVertLines = false;
  bool FVertLinesStored = false;
};

class TDBGridFooterParamsKv : public TPersistent {
  DECLARE_CLASS(TDBGridFooterParamsKv, TPersistent)
 public:
  explicit TDBGridFooterParamsKv(TCustomDBGridKv* AGrid);
  ~TDBGridFooterParamsKv() override;
  void Assign(TPersistent* Source) override;

  // ---- New virtual operations, in slot order --------------------------------------------------
  virtual TColor DefaultHorzLineColor();
  virtual TColor DefaultVertLineColor();
  virtual TGridCellFillStyleKv GetActualFillStyle();
  // The set colour; clDefault reads as the grid's Color.
  virtual TColor GetColor();
  virtual TColor GetHorzLineColor();
  virtual TColor GetVertLineColor();

  // Copies the grid's font again while ParentFont is on.
  void RefreshDefaultFont();

  TCustomDBGridKv* GetGrid() const { return FGrid; }
  void SetColor(TColor Value);
  bool IsColorStored() const { return FColor != clDefault; }
  TGridCellFillStyleKv GetFillStyle() const { return FFillStyle; }
  void SetFillStyle(TGridCellFillStyleKv Value);
  TFont* GetFont();
  void SetFont(TFont* Value) { FFont->Assign(Value); }
  bool IsFontStored() const { return !FParentFont; }
  void SetHorzLineColor(TColor Value);
  DBGRIDKV_STORED_PROP(bool, HorzLines)
  bool GetParentFont() const { return FParentFont; }
  void SetParentFont(bool Value);
  Integer GetRowHeight() const { return FRowHeight; }
  void SetRowHeight(Integer Value);
  Integer GetRowLines() const { return FRowLines; }
  void SetRowLines(Integer Value);
  void SetVertLineColor(TColor Value);
  DBGRIDKV_STORED_PROP(bool, VertLines)
  bool IsHorzLineColorStored() const { return FHorzLineColor != clDefault; }
  bool IsVertLineColorStored() const { return FVertLineColor != clDefault; }
  // One height per footer row, filled when the footer heights are computed.
  std::vector<Integer>& CalculatedRowHeights() { return FCalculatedRowHeights; }

  PUBLISHED_DECL(TDBGridFooterParamsKv);

 protected:
  TPersistent* GetOwner() override;

 private:
  void FontChanged(TObject* Sender);
  bool DefaultHorzLines();
  bool DefaultVertLines();

  TColor FColor = clDefault;
  TGridCellFillStyleKv FFillStyle = cfstDefaultKv;
  std::unique_ptr<TFont> FFont;
  TCustomDBGridKv* FGrid;
  TColor FHorzLineColor = clDefault;
  bool FHorzLines = false;
  bool FHorzLinesStored = false;
  bool FParentFont = true;
  Integer FRowHeight = 0;
  Integer FRowLines = 0;
  TColor FVertLineColor = clDefault;
  bool FVertLines = false;
  bool FVertLinesStored = false;
  std::vector<Integer> FCalculatedRowHeights;
  bool FFontUpdating = false;
};

class TGridTreeViewParamsKv : public TPersistent {
  DECLARE_CLASS(TGridTreeViewParamsKv, TPersistent)
 public:
  explicit TGridTreeViewParamsKv(TCustomDBGridKv* AGrid) : FGrid(AGrid) {}
  void Assign(TPersistent* Source) override;
  // GlyphStyle unless it is tvgsDefaultKv, else the grid style's choice.
  TTreeViewGlyphStyleKv GetActualGlyphStyle();
  TCustomDBGridKv* GetGrid() const { return FGrid; }
  TTreeViewGlyphStyleKv GetGlyphStyle() const { return FGlyphStyle; }
  void SetGlyphStyle(TTreeViewGlyphStyleKv Value);
  bool GetShowTreeLines() const { return FShowTreeLines; }
  void SetShowTreeLines(bool Value);
  PUBLISHED_DECL(TGridTreeViewParamsKv);

 protected:
  TPersistent* GetOwner() override;

 private:
  TCustomDBGridKv* FGrid;
  TTreeViewGlyphStyleKv FGlyphStyle = tvgsDefaultKv;
  bool FShowTreeLines = true;
};

class TDBGridBackgroundDataKv : public TGridBackgroundDataKv {
  DECLARE_CLASS(TDBGridBackgroundDataKv, TGridBackgroundDataKv)
 public:
  explicit TDBGridBackgroundDataKv(TCustomDBGridKv* AGrid);
  void Assign(TPersistent* Source) override;
  // The cell area less the footer rows, the indicator or the titles as the Exclude switches say.
  TRect BoundRect() override;
  bool GetExcludeTitle() const { return FExcludeTitle; }
  void SetExcludeTitle(bool Value);
  bool GetExcludeIndicator() const { return FExcludeIndicator; }
  void SetExcludeIndicator(bool Value);
  bool GetExcludeFooter() const { return FExcludeFooter; }
  void SetExcludeFooter(bool Value);
  PUBLISHED_DECL(TDBGridBackgroundDataKv);

 private:
  void SetExclude(bool& Field, bool Value);
  bool FExcludeIndicator = false;
  bool FExcludeTitle = false;
  bool FExcludeFooter = false;
};

class TDBGridKvIndicatorTitle : public TPersistent {
  DECLARE_CLASS(TDBGridKvIndicatorTitle, TPersistent)
 public:
  explicit TDBGridKvIndicatorTitle(TCustomDBGridKv* AGrid);
  ~TDBGridKvIndicatorTitle() override;
  void Assign(TPersistent* Source) override;
  bool GetDown() const { return FDown; }
  TPopupMenu* GetDropdownMenu() const;
  void SetDropdownMenu(TPopupMenu* Value);
  bool GetShowDropDownSign() const { return FShowDropDownSign; }
  void SetShowDropDownSign(bool Value);
  bool GetTitleButton() const { return FTitleButton; }
  void SetTitleButton(bool Value) { FTitleButton = Value; }
  bool GetUseGlobalMenu() const { return FUseGlobalMenu; }
  void SetUseGlobalMenu(bool Value) { FUseGlobalMenu = Value; }
  PUBLISHED_DECL(TDBGridKvIndicatorTitle);

 protected:
  TPersistent* GetOwner() override;

 private:
  bool FDown = false;
  TComponentRef<TPopupMenu> FDropdownMenu;
  TCustomDBGridKv* FGrid;
  bool FShowDropDownSign = false;
  bool FTitleButton = false;
  bool FUseGlobalMenu = true;
};

class TDBGridKvPopupMenuParams : public TPersistent {
  DECLARE_CLASS(TDBGridKvPopupMenuParams, TPersistent)
 public:
  explicit TDBGridKvPopupMenuParams(TCustomDBGridKv* AGrid) : FGrid(AGrid) {}
  void Assign(TPersistent* Source) override;
  bool GetUseGlobalMenu() const { return FUseGlobalMenu; }
  void SetUseGlobalMenu(bool Value) { FUseGlobalMenu = Value; }
  bool GetUseIndicatorMenu() const { return FUseIndicatorMenu; }
  void SetUseIndicatorMenu(bool Value) { FUseIndicatorMenu = Value; }
  bool GetBuildMenuOnPopup() const { return FBuildMenuOnPopup; }
  void SetBuildMenuOnPopup(bool Value) { FBuildMenuOnPopup = Value; }
  PUBLISHED_DECL(TDBGridKvPopupMenuParams);

 protected:
  TPersistent* GetOwner() override;

 private:
  TCustomDBGridKv* FGrid;
  bool FUseGlobalMenu = false;
  bool FUseIndicatorMenu = false;
  bool FBuildMenuOnPopup = false;
};

// The drawing state of one title cell, refilled for every title cell and merged caption.
class TDBGridDrawTitleCellParamsKv : public TPersistent {
  DECLARE_CLASS(TDBGridDrawTitleCellParamsKv, TPersistent)
 public:
  TDBGridDrawTitleCellParamsKv();
  ~TDBGridDrawTitleCellParamsKv() override;

  // Takes the cell's column and multi-title node, and MultiTitle from the column's grid.
  void InitParams(TColumnKv* AColumn, TDBGridMultiTitleNodeKv* ANode);

  TFont* GetFont() const { return FFont.get(); }
  TDBGridMultiTitleNodeKv* GetMultiTitleNode() const { return FMultiTitleNode; }
  TColumnKv* GetColumn() const { return FColumn; }

  TAlignment Alignment = taLeftJustify;
  TColor Color = clBtnFace;
  TColor SecondColor = clWindow;
  String Text;
  bool CellMultiSelected = false;
  bool Down = false;
  bool DrawByThemes = false;
  bool DrawByThemesOverLines = false;
  bool DrawFilterButton = false;
  bool DrawSortIndex = false;
  bool Highlight = false;
  bool HorzBorderInFillStyle = false;
  TTextLayout Layout = tlCenter;
  bool MultiTitle = false;
  TTextOrientationKv Orientation = tohHorizontal;
  TSortMarkerKv SortMarker = smNoneKv;
  bool Draw3DBorder = false;
  bool VertBorderInFillStyle = false;
  bool WordWrap = false;
  TGridDrawState CellState;
  TRect ForeInsideRect;
  Integer ForeXDataOffset = 0;
  Integer ForeYDataOffset = 0;
  bool EndEllipsis = false;

 protected:
  std::unique_ptr<TFont> FFont;
  TDBGridMultiTitleNodeKv* FMultiTitleNode = nullptr;
  TColumnKv* FColumn = nullptr;
};

// One text-highlight request that cell painting honours in the listed columns.
class TGridHighlightTextParamsKv : public TPersistent {
  DECLARE_CLASS(TGridHighlightTextParamsKv, TPersistent)
 public:
  TGridHighlightTextParamsKv();
  ~TGridHighlightTextParamsKv() override;
  bool GetCaseInsensitivity() const { return FCaseInsensitivity; }
  void SetCaseInsensitivity(bool Value) { FCaseInsensitivity = Value; }
  const String& GetText() const { return FText; }
  void SetText(const String& Value) { FText = Value; }
  TColor GetColor() const { return FColor; }
  void SetColor(TColor Value) { FColor = Value; }
  TColumnsKvList* GetColumnsList() const { return FColumnsList.get(); }
  // Copies the columns of List.
  void SetColumnsList(TColumnsKvList* List);

 private:
  bool FCaseInsensitivity = false;
  String FText;
  TColor FColor = clNone;
  std::unique_ptr<TColumnsKvList> FColumnsList;
};

// A data grid column's lookup model, with one lookup value per view row of an in-memory table.
class TDBGridColumnLookupDataKv : public TDBLookupDataKv {
  DECLARE_CLASS(TDBGridColumnLookupDataKv, TDBLookupDataKv)
 public:
  explicit TDBGridColumnLookupDataKv(TAxisBarKv* AxisBar) : TDBLookupDataKv(AxisBar) {}

  // Whether the column's grid holds its dataset's table interface (the per-row values are kept).
  bool GetLookupValuesCached();
  // The lookup list cache is refilled, then the grid resets the column's per-row values.
  void RefreshLookupData();

  TColumnKv* GetColumn() const;
  TVariantArrayKv& GetLookupValues() { return FLookupValues; }

 private:
  TVariantArrayKv FLookupValues;
};

// The title defaults of the data grid's column defaults: the axis grid's, with ShowImageAndText.
class TColumnTitleDefValuesKv : public TAxisBarCaptionDefValuesKv {
  DECLARE_CLASS(TColumnTitleDefValuesKv, TAxisBarCaptionDefValuesKv)
 public:
  using TAxisBarCaptionDefValuesKv::TAxisBarCaptionDefValuesKv;
  void Assign(TPersistent* Source) override;
  bool GetShowImageAndText() const { return FShowImageAndText; }
  void SetShowImageAndText(bool Value);
  PUBLISHED_DECL(TColumnTitleDefValuesKv);

 private:
  bool FShowImageAndText = false;
};

// ---- Cell buttons of the data grid's columns -------------------------------------------------------

using TDBGridKvCellButtonGetEnabledStateEvent =
    Closure<void(TCustomDBGridKv* Grid, TColumnKv* Column, TDBGridCellButtonKv* CellButton, bool& ButtonEnabled)>;
using TDBGridKvDrawCellButtonEvent =
    Closure<void(TCustomDBGridKv* Grid, TColumnKv* Column, TDBGridCellButtonKv* CellButton, TCanvas* Canvas,
                 const TGridCoord& Cell, const TGridCoord& AreaCell, const TRect& ARect,
                 TCellButtonDrawParamsKv* ButtonDrawParams, bool& Handled)>;
using TDBGridKvMouseCellButtonEvent =
    Closure<void(TCustomDBGridKv* Grid, TColumnKv* Column, TDBGridCellButtonKv* CellButton, TMouseButton Button,
                 TShiftState Shift, const TPoint& InButtonPos, TCellButtonMouseParamsKv* ButtonMouseParams,
                 bool& Handled)>;

// The axis grid's cell button with its events typed for the data grid: each is handed on to the
// button's own event, whose handler passes the grid, column and button on with the data grid's
// types.
class TDBGridCellButtonKv : public TCellButtonKv {
  DECLARE_CLASS(TDBGridCellButtonKv, TCellButtonKv)
 public:
  explicit TDBGridCellButtonKv(TCollection* Collection) : TCellButtonKv(Collection) {}
  void Assign(TPersistent* Source) override;

  TDBGridKvDrawCellButtonEvent GetOnDraw() const { return FOnDrawKv; }
  void SetOnDraw(const TDBGridKvDrawCellButtonEvent& Value);
  TDBGridKvCellButtonGetEnabledStateEvent GetOnGetEnabledState() const { return FOnGetEnabledStateKv; }
  void SetOnGetEnabledState(const TDBGridKvCellButtonGetEnabledStateEvent& Value);
  TDBGridKvMouseCellButtonEvent GetOnMouseClick() const { return FOnMouseClickKv; }
  void SetOnMouseClick(const TDBGridKvMouseCellButtonEvent& Value);
  TDBGridKvMouseCellButtonEvent GetOnMouseDown() const { return FOnMouseDownKv; }
  void SetOnMouseDown(const TDBGridKvMouseCellButtonEvent& Value);

  PUBLISHED_DECL(TDBGridCellButtonKv);

 private:
  void DrawRelay(TCustomDBAxisGridKv* Grid, TAxisBarKv* AxisBar, TCellButtonKv* CellButton, TCanvas* Canvas,
                 const TGridCoord& Cell, const TGridCoord& AreaCell, const TRect& ARect,
                 TCellButtonDrawParamsKv* ButtonDrawParams, bool& Handled);
  void GetEnabledStateRelay(TCustomDBAxisGridKv* Grid, TAxisBarKv* AxisBar, TCellButtonKv* CellButton,
                            bool& ButtonEnabled);
  void MouseClickRelay(TCustomDBAxisGridKv* Grid, TAxisBarKv* AxisBar, TCellButtonKv* CellButton,
                       TMouseButton Button, TShiftState Shift, const TPoint& InButtonPos,
                       TCellButtonMouseParamsKv* ButtonMouseParams, bool& Handled);
  void MouseDownRelay(TCustomDBAxisGridKv* Grid, TAxisBarKv* AxisBar, TCellButtonKv* CellButton,
                      TMouseButton Button, TShiftState Shift, const TPoint& InButtonPos,
                      TCellButtonMouseParamsKv* ButtonMouseParams, bool& Handled);

  TDBGridKvDrawCellButtonEvent FOnDrawKv;
  TDBGridKvCellButtonGetEnabledStateEvent FOnGetEnabledStateKv;
  TDBGridKvMouseCellButtonEvent FOnMouseClickKv;
  TDBGridKvMouseCellButtonEvent FOnMouseDownKv;
};

class TDBGridCellButtonsKv : public TCellButtonsKv {
  DECLARE_CLASS(TDBGridCellButtonsKv, TCellButtonsKv)
 public:
  using TCellButtonsKv::TCellButtonsKv;
  TDBGridCellButtonKv* Add() { return static_cast<TDBGridCellButtonKv*>(TCellButtonsKv::Add()); }
  TDBGridCellButtonKv* GetCellButton(Integer Index) const {
    return static_cast<TDBGridCellButtonKv*>(TCellButtonsKv::GetCellButton(Index));
  }
  void SetCellButton(Integer Index, TDBGridCellButtonKv* Value) { TCellButtonsKv::SetCellButton(Index, Value); }
};

#undef DBGRIDKV_STORED_PROP
