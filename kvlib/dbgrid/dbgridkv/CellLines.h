#pragma once
// The data grid's answer for every cell border the base grid draws (GetCellLineParams): whether
// the line is drawn, its colour and whether it covers the corner pixel. The rules read only a
// facts record, which the grid fills from its line, title, filter-row, indicator and footer
// settings, so that they can be tried in any state without a window.

#include "framework/Graphics.h"
#include "kvlib/dbgrid/dbgridkv/GridOptions.h"
#include "kvlib/grids/gridskv/GridParts.h"

// The line settings of one kind of fixed cell (title, indicator, footer); colours as the settings
// answer them (clNone: no line).
struct TCellLineSetKv {
  bool VertLines = false;
  TColor VertLineColor = clNone;
  bool HorzLines = false;
  TColor HorzLineColor = clNone;
};

// What the line of one border depends on.
struct TCellLineFactsKv {
  TGridCellBorderTypeKv Border = cbtRightKv;
  TCellAreaTypeKv Area;
  // The border's cell: a vertical border of a column whose cell width is 0 draws nothing.
  bool ZeroWidthColumn = false;
  // The cell lies in the fixed columns or rows (the indicator, the titles, the frozen columns).
  bool InFixed = false;
  // The right border of the last frozen column.
  bool LastFrozenColumn = false;
  // The right edge: the last visible column, and the cell just after the last column.
  bool LastVisibleColumn = false;
  bool AfterLastColumn = false;
  // The bottom edge: the last visible data row; the first footer row; the last row of the grid.
  bool LastVisibleRow = false;
  bool FirstFooterRow = false;
  bool LastRow = false;
  // The grid.
  bool ColLines = false;  // dgColLines
  bool RowLines = false;  // dgRowLines
  bool GridBoundaries = false;
  bool AutoFit = false;
  bool MultiTitle = false;         // multi-level titles in use
  bool EmptySpaceStyleNone = true;  // the lines' VertEmptySpaceStyle is dessNonKv
  // The line parameters: DataHorzColor, DataVertColor and DataBoundaryColor as set (clDefault:
  // not set).
  TColor DarkColor = clBtnShadow;
  TColor BrightColor = clBtnFace;
  bool DataHorzLines = false;
  bool DataVertLines = false;
  TColor DataHorzColor = clDefault;
  TColor DataVertColor = clDefault;
  TColor DataBoundaryColor = clDefault;
  // The fixed cells' settings.
  bool TitleBorderInFillStyle = false;
  TCellLineSetKv Title, Indicator, Footer;
  // The filter row's own colours (clDefault or clNone: the title's stay).
  TColor FilterVertLineColor = clDefault;
  TColor FilterHorzLineColor = clDefault;
  // Grouping: the rule applies only while grouping works with levels, the group tree shows
  // nodes and the data link is active. The row's node kind, whether a next row exists and its
  // kind; the grid's last column and the first visible column.
  bool Grouping = false;
  TGroupDataTreeNodeTypeKv RowNode = dntDataSetRecordKv;
  bool HasNextRow = false;
  TGroupDataTreeNodeTypeKv NextRowNode = dntDataSetRecordKv;
  bool LastGridColumn = false;
  bool FirstVisibleColumn = false;
};

struct TCellLineKv {
  bool Visible = false;
  TColor Color = clNone;
  bool Extends = true;
};

// The line of one border.
TCellLineKv CellLineParamsKv(const TCellLineFactsKv& F);
