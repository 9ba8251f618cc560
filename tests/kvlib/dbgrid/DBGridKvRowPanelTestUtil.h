#pragma once
// A grid in row-panel mode with a two-line panel: ID (width 100) and NAME (50) on line 0, PRICE
// (80) on line 1 under ID; right of PRICE line 1 is empty.

#include "kvlib/dbgrid/DBGridKv.h"
#include "tests/kvlib/dbgrid/DBGridKvTestUtil.h"

namespace dbgridtest {

struct TRowPanelFixture : TDBGridKvFixture {
  TRowPanelFixture() {
    Customize({L"ID", L"NAME", L"PRICE"});
    Column(0)->SetWidth(100);
    Column(1)->SetWidth(50);
    Column(2)->SetWidth(80);
    Column(2)->SetInRowLinePos(1);
    Grid->GetRowPanel()->SetActive(true);
  }
  Integer LineHeight() { return Grid->InRowPanelLineHeight(); }
  // Client point of a point inside the panel of grid row ARow.
  TPoint InPanel(Integer ARow, Integer X, Integer Y) {
    const TPoint Origin = Grid->RowPanelOrigin(ARow);
    return TPoint(Origin.X + X, Origin.Y + Y);
  }
  // Column I's title-type (or data) cell in the panel of grid row ARow, in client coordinates.
  TRect PanelCell(Integer ARow, Integer I, bool TitleType) {
    const TColumnKvInRowPanelPlacement& P = Column(I)->GetRowPlacement();
    const Integer Left = TitleType ? P.Left : P.DataCellLeft, Width = TitleType ? P.Width : P.DataCellWidth;
    const TPoint O = InPanel(ARow, Left, P.Top);
    return TRect(O.X, O.Y, O.X + Width, O.Y + P.Height);
  }
};

}  // namespace dbgridtest
