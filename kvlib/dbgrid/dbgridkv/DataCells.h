#pragma once
// The painting of the data grid's cells: TCustomDBGridKv's DrawCell sends every cell to its
// painter, and DataCells.cpp paints the data cells (colours, highlight, selection band and
// overlay, image, check box, text, in-cell buttons, focus rectangle) with the events an
// application changes or replaces each step through. It also holds the grid's answers on cell
// geometry (place boxes, data rectangles, line widths) and the selection's theme elements.
//
// The decisions every cell kind shares read only their facts, so that a test can try any state
// without a window or a canvas: whether a cell gets a 3D frame, the fill style of 3D cells, which
// fixed cells the theme paints, the highlight and selection colours a grid without a style gives,
// and the translucent overlay of a data cell.

#include "kvlib/dbgrid/dbgridkv/GridTypes.h"
#include "kvlib/dbgrid/dbgridkv/Style.h"

// The canvas clipped to a rectangle for a scope (nothing for an empty one); the former clip comes
// back on every path.
class TCanvasClipScopeKv {
 public:
  TCanvasClipScopeKv(TCanvas* Canvas, const TRect& R);
  ~TCanvasClipScopeKv();
  TCanvasClipScopeKv(const TCanvasClipScopeKv&) = delete;
  TCanvasClipScopeKv& operator=(const TCanvasClipScopeKv&) = delete;

 private:
  TCanvas* FCanvas;
  bool FClipped = false;
  HRGN FOld = nullptr;
};

// ---- 3D frames and fill styles ---------------------------------------------------------------------

struct TCellIs3DFactsKv {
  TDBGridKvOptions OptionsKv;
  TGridDrawState State;
  Integer ACol = 0, ARow = 0;
  Integer IndicatorOffset = 0;
  Integer TopDataOffset = 0;  // the title and filter rows
  Integer RowCount = 0;       // the base grid's rows; the footer rows follow them
  bool HasFooterRows = false;
  Integer FrozenCols = 0;
  // The filter row sits under the title and this column shows a filter cell there.
  bool FilterRowUnderTitle = false;
  bool ColumnFilterVisible = false;
};
bool CellIs3DKv(const TCellIs3DFactsKv& F);

// The fill style of 3D cells: gradient (3D fixed cells) or solid on a flat grid, themed with
// themes, else solid.
TGridCellFillStyleKv FixedCellFillStyleKv(bool Flat, bool Fixed3D, bool ThemesEnabled);

// Whether the theme engine paints a fixed cell: under a custom style or themes, a title cell whose
// titles are themed, an indicator cell whose indicator (or, for its title cell, whose titles) is
// themed, and a footer cell whose footers are themed.
struct TFixedCellByStyleFactsKv {
  bool StyledOrThemed = false;
  TCellAreaTypeKv AreaType;
  TGridCellFillStyleKv TitleFill = cfstDefaultKv, IndicatorFill = cfstDefaultKv, FooterFill = cfstDefaultKv;
};
bool DrawFixedCellByStyleKv(const TFixedCellByStyleFactsKv& F);

// ---- Highlight and selection colours without a style --------------------------------------------------

struct TFallbackHighlightFactsKv {
  bool InSelection = false;  // the cell belongs to the grid's selection
  TGridDrawState State;
  bool RowSelect = false;
  bool InCurrentRow = false;
  bool InCurrentColumn = false;
  bool RowHighlight = false;  // dghRowHighlight
  bool SelectionEmpty = true;
  bool Focused = false;
  bool HighlightFocus = false;  // dghHighlightFocus
  bool AlwaysShowSelection = false;
  bool UpdateLocked = false;
  // A custom style's selected-cell fill (clNone without one).
  TColor CustomSelectedFill = clNone;
};
TDataCellHighlightKv FallbackDataCellHighlightKv(const TFallbackHighlightFactsKv& F, TColor Background);

// The selection colours of a fixed cell without a style: false for one not selected; FontColor
// stays clNone when the font keeps its colour.
bool FallbackCellSelectionColorsKv(bool Selected, TCellAreaTypeKv AreaType, bool Focused, TColor& Background,
                                   TColor& FontColor);

// ---- The overlay of a data cell -----------------------------------------------------------------------

struct TDataCellOverlayFactsKv {
  bool Highlight = false;
  bool DrawnByThemed = false;    // the background was painted as a themed selection
  bool CellHighlighted = false;  // the grid's CellHighlighted answer
  TGridDrawState State;
  bool Focused = false;
  bool CustomStyle = false;
  TColor CustomSelectedFill = clNone;  // the style's selected grid cell fill
  TColor CurrentCellColor = clNone;    // the grid's measured current-cell colour
  TColor InactiveColor = clNone;       // the style's inactive selection colour
  bool RowHighlight = false, RowSelect = false, SelectionEmpty = true, InCurrentRow = false;
  // The style's answers for a highlighted row and for a selection.
  TColor RowHighlightColor = clNone;
  Integer RowHighlightAlpha = 0;
  TColor SelectionColor = clNone;
  Integer SelectionAlpha = 0;
};
struct TDataCellOverlayKv {
  TColor Color = clNone;  // clNone: no overlay
  Byte Alpha = 255;
};
TDataCellOverlayKv DataCellOverlayKv(const TDataCellOverlayFactsKv& F);
