#pragma once
// The grid's parameter objects: cell lines, titles, the indicator, footers, the tree view and the
// background picture, the indicator title and the popup-menu settings, the drawing state of one
// title cell and one text-highlight request. Each belongs to its grid and is set by copying.

#include <memory>
#include <vector>

#include "framework/Classes.h"
#include "framework/Graphics.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisBarParts.h"
#include "kvlib/axisgrid/dbaxisgrids/CellDrawing.h"
#include "kvlib/axisgrid/dbaxisgrids/LineParams.h"
#include "kvlib/dbgrid/dbgridkv/GridTypes.h"

class TCustomImageList;
class TPopupMenu;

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
  virtual TGridCellFillStyleKv GetActualFillStyle();
  virtual TColor DefaultSecondColor();

  TCustomDBGridKv* GetGrid() const { return FGrid; }
  bool GetBorderInFillStyle() const { return FBorderInFillStyle; }
  void SetBorderInFillStyle(bool Value) { FBorderInFillStyle = Value; }
  DBGRIDKV_STORED_PROP(TColor, Color)
  TGridCellFillStyleKv GetFillStyle() const { return FFillStyle; }
  void SetFillStyle(TGridCellFillStyleKv Value) { FFillStyle = Value; }
  // The grid's font while ParentFont is on.
  TFont* GetFont();
  void SetFont(TFont* Value) { FFont->Assign(Value); }
  bool IsFontStored() const { return !FParentFont; }
  void SetHorzLineColor(TColor Value) { FHorzLineColor = Value; }
  DBGRIDKV_STORED_PROP(bool, HorzLines)
  TCustomImageList* GetImages() const;
  void SetImages(TCustomImageList* Value);
  bool GetMultiTitle() const { return FMultiTitle; }
  void SetMultiTitle(bool Value) { FMultiTitle = Value; }
  bool GetParentFont() const { return FParentFont; }
  void SetParentFont(bool Value);
  TPopupMenu* GetPopupMenu() const;
  void SetPopupMenu(TPopupMenu* Value);
  Integer GetRowHeight() const { return FRowHeight; }
  void SetRowHeight(Integer Value) { FRowHeight = Value; }
  Integer GetRowLines() const { return FRowLines; }
  void SetRowLines(Integer Value) { FRowLines = Value; }
  DBGRIDKV_STORED_PROP(TColor, SecondColor)
  DBGRIDKV_STORED_PROP(TSortMarkerStyleKv, SortMarkerStyle)
  void SetVertLineColor(TColor Value) { FVertLineColor = Value; }
  DBGRIDKV_STORED_PROP(bool, VertLines)
  Integer GetVTitleMargin() const { return FVTitleMargin; }
  void SetVTitleMargin(Integer Value) { FVTitleMargin = Value; }
  bool IsHorzLineColorStored() const { return FHorzLineColor != clDefault; }
  bool IsVertLineColorStored() const { return FVertLineColor != clDefault; }

  PUBLISHED_DECL(TDBGridTitleParamsKv);

 protected:
  TPersistent* GetOwner() override;

 private:
  void FontChanged(TObject* Sender);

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
  void SetFillStyle(TGridCellFillStyleKv Value) { FFillStyle = Value; }
  void SetHorzLineColor(TColor Value) { FHorzLineColor = Value; }
  DBGRIDKV_STORED_PROP(bool, HorzLines)
  // Any integer is accepted; painting treats a step below 1 as no numbering between the ends.
  Integer GetRecNoShowStep() const { return FRecNoShowStep; }
  void SetRecNoShowStep(Integer Value) { FRecNoShowStep = Value; }
  void SetVertLineColor(TColor Value) { FVertLineColor = Value; }
  DBGRIDKV_STORED_PROP(bool, VertLines)
  bool IsHorzLineColorStored() const { return FHorzLineColor != clDefault; }
  bool IsVertLineColorStored() const { return FVertLineColor != clDefault; }

  PUBLISHED_DECL(TDBGridIndicatorParamsKv);

 protected:
  TPersistent* GetOwner() override;

 private:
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

  TCustomDBGridKv* GetGrid() const { return FGrid; }
  void SetColor(TColor Value);
  bool IsColorStored() const { return FColor != clDefault; }
  TGridCellFillStyleKv GetFillStyle() const { return FFillStyle; }
  void SetFillStyle(TGridCellFillStyleKv Value) { FFillStyle = Value; }
  TFont* GetFont();
  void SetFont(TFont* Value) { FFont->Assign(Value); }
  bool IsFontStored() const { return !FParentFont; }
  void SetHorzLineColor(TColor Value) { FHorzLineColor = Value; }
  DBGRIDKV_STORED_PROP(bool, HorzLines)
  bool GetParentFont() const { return FParentFont; }
  void SetParentFont(bool Value);
  Integer GetRowHeight() const { return FRowHeight; }
  void SetRowHeight(Integer Value) { FRowHeight = Value; }
  Integer GetRowLines() const { return FRowLines; }
  void SetRowLines(Integer Value) { FRowLines = Value; }
  void SetVertLineColor(TColor Value) { FVertLineColor = Value; }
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
  bool GetExcludeTitle() const { return FExcludeTitle; }
  void SetExcludeTitle(bool Value) { FExcludeTitle = Value; }
  bool GetExcludeIndicator() const { return FExcludeIndicator; }
  void SetExcludeIndicator(bool Value) { FExcludeIndicator = Value; }
  bool GetExcludeFooter() const { return FExcludeFooter; }
  void SetExcludeFooter(bool Value) { FExcludeFooter = Value; }
  PUBLISHED_DECL(TDBGridBackgroundDataKv);

 private:
  bool FExcludeIndicator = false;
  bool FExcludeTitle = false;
  bool FExcludeFooter = false;
};

class TDBGridKvIndicatorTitle : public TPersistent {
  DECLARE_CLASS(TDBGridKvIndicatorTitle, TPersistent)
  // The grid presses and releases the title (Down) around its menu.
  friend class TCustomDBGridKv;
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

#undef DBGRIDKV_STORED_PROP
