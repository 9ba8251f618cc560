#pragma once
// TGridRowPanelKv: the row panel's settings: when active, every record is one grid row whose
// columns are placed in lines of a master cell. The grid's row-panel operations (layout, painting,
// hit tests, scrolling inside the panel) live in RowPanel.cpp; the arithmetic they rest on is here
// as plain functions over the columns' placements.

#include <vector>

#include "framework/Classes.h"
#include "kvlib/dbgrid/dbgridkv/Columns.h"
#include "kvlib/dbgrid/dbgridkv/GridTypes.h"

class TGridRowPanelKv : public TPersistent {
  DECLARE_CLASS(TGridRowPanelKv, TPersistent)
 public:
  explicit TGridRowPanelKv(TCustomDBGridKv* AGrid) : FGrid(AGrid) {}
  // From another row panel: Active.
  void Assign(TPersistent* Source) override;
  TCustomDBGridKv* GetGrid() const { return FGrid; }
  bool GetActive() const { return FActive; }
  // Turned on, the first data column becomes current; either way the grid lays out again.
  void SetActive(bool Value);
  TGridRowPanelNavKeysNavigationTypeKv GetNavKeysNavigationType() const { return FNavKeysNavigationType; }
  void SetNavKeysNavigationType(TGridRowPanelNavKeysNavigationTypeKv Value) { FNavKeysNavigationType = Value; }
  TGridRowPanelTabNavigationTypeKv GetTabNavigationType() const { return FTabNavigationType; }
  void SetTabNavigationType(TGridRowPanelTabNavigationTypeKv Value) { FTabNavigationType = Value; }
  PUBLISHED_DECL(TGridRowPanelKv);

 protected:
  TPersistent* GetOwner() override;

 private:
  bool FActive = false;
  TCustomDBGridKv* FGrid;
  TGridRowPanelNavKeysNavigationTypeKv FNavKeysNavigationType = rpntRowToRowKv;
  TGridRowPanelTabNavigationTypeKv FTabNavigationType = rpntUpToDownPriorityKv;
};

// ---- The layout arithmetic ------------------------------------------------------------------------

// One column as the panel's layout reads it.
struct TDBGridKvRowPanelColumn {
  Integer LinePos = 0;     // the first line (negative reads as 0)
  Integer LineHeight = 1;  // the number of lines (0 or less reads as 1)
  Integer Width = 0;
  bool Visible = true;
  bool AutoFit = false;
};

// What the layout takes of the grid.
struct TDBGridKvRowPanelMetrics {
  Integer LineHeight = 0;     // the height of one panel line
  Integer GridLineWidth = 1;
  bool RowLines = true;       // dgRowLines
  bool ColLines = true;       // dgColLines
  Integer ExtraFirstColumnWidth = 0;
};

struct TDBGridKvRowPanelLayout {
  std::vector<TColumnKvInRowPanelPlacement> Placements;  // one per column, in collection order
  Integer MasterWidth = 0;
  Integer MasterHeight = 0;
};

// Each column follows the columns before it on every line it spans; a hidden column takes no width,
// and the lines it spans all end at the largest of their edges. A column at the panel's left edge
// has its title and footer cells ExtraFirstColumnWidth wider than its data cell.
TDBGridKvRowPanelLayout DBGridKvLayoutRowPanel(const std::vector<TDBGridKvRowPanelColumn>& Columns,
                                               const TDBGridKvRowPanelMetrics& Metrics);

// The widths scaled by M / D through the scaled edges (halves to even), so that rounding does not
// pile up along a line. Lefts are the placements' Left; LineWidth the vertical line width. A
// divisor of 0 or less scales nothing.
std::vector<Integer> DBGridKvScaleRowPanelWidths(const std::vector<Integer>& Widths, const std::vector<Integer>& Lefts,
                                                 Integer LineWidth, Integer M, Integer D);

// Per line, the auto-fit columns share GridWidth less what the other columns of that line take,
// by their widths with cumulative rounding (halves to even); a share that rounds to 0 becomes 1.
// A line without auto-fit columns keeps its widths.
std::vector<Integer> DBGridKvFitRowPanelWidths(const std::vector<TDBGridKvRowPanelColumn>& Columns,
                                               Integer LineWidth, Integer GridWidth);

// A column's placement with whether it shows: hit tests and sizing zones look at shown ones only.
struct TDBGridKvRowPanelCell {
  TColumnKvInRowPanelPlacement P;
  bool Visible = true;
};

// The first shown column whose rectangle holds the point (right and bottom edges excluded), or -1.
// Title-type rectangles are (Left, Width), data cells (DataCellLeft, DataCellWidth); the right
// edge widens by ColLineWidth and the bottom by RowLineWidth.
Integer DBGridKvRowPanelColumnAt(const std::vector<TDBGridKvRowPanelCell>& Cells, const TPoint& P, bool TitleType,
                                 Integer ColLineWidth, Integer RowLineWidth);

// The sizing zone under (X, Y), both relative to the panel's origin: within 3 pixels of a shown
// column's right edge (column sizing, with ColSizing) or bottom edge (row sizing, with RowSizing);
// the first match in collection order. Edge is the edge's position; -1 when none.
enum class TDBGridKvRowPanelSizingKv { None, Col, Row };
Integer DBGridKvRowPanelSizingAt(const std::vector<TDBGridKvRowPanelCell>& Cells, Integer X, Integer Y,
                                 bool ColSizing, bool RowSizing, TDBGridKvRowPanelSizingKv& Kind, Integer& Edge);

// The collection order after loading: by Left, then Top; at one place a hidden column first.
// Answers the column indexes in their new order.
std::vector<Integer> DBGridKvRowPanelOrder(const std::vector<TDBGridKvRowPanelCell>& Cells);

// ---- Layout editing by mouse ----------------------------------------------------------------------

// The width that fills column Index up to the next column on a line it shares (or the master
// width): its own width when nothing is to fill.
Integer DBGridKvRowPanelFillWidth(const std::vector<TDBGridKvRowPanelCell>& Cells, Integer Index, Integer Width,
                                  Integer MasterWidth, Integer ColLineWidth);

// A new width of column Index snapped to another shown column's right edge within 3 pixels.
Integer DBGridKvRowPanelSnapWidth(const std::vector<TDBGridKvRowPanelCell>& Cells, Integer Index, Integer NewWidth);

// Where a moved column lands in the collection: the target column (-1: the panel's start) becomes
// the highest-indexed column whose right edge is not beyond its own; a forward move takes that
// index, a backward move the one after it (the target itself when it is the last column).
Integer DBGridKvRowPanelMoveIndex(const std::vector<TDBGridKvRowPanelCell>& Cells, Integer From, Integer Target);
