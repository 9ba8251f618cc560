#include "kvlib/dbgrid/dbgridkv/Titles.h"

#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/Params.h"

TTitleSortRoomKv TitleSortRoomKv(Integer TextWidth, bool HasMarker, Integer IndexWidth, Integer ImageWidth) {
  TTitleSortRoomKv R;
  R.TextWidth = TextWidth;
  R.Marker = HasMarker;
  R.Index = HasMarker && IndexWidth > 0;
  if (!HasMarker) return R;
  // The marker and the index share the 16 pixels at the right: the index keeps its width and 2.
  R.TextWidth -= 16;
  const Integer Index = R.Index ? IndexWidth : 0;
  if (R.TextWidth < ImageWidth) {
    R.TextWidth += 14 - Index;
    R.Marker = false;
  }
  if (R.TextWidth < ImageWidth && R.Index) {
    R.TextWidth += Index + 2;
    R.Index = false;
  }
  return R;
}

// ---- The grid's title answers ---------------------------------------------------------------------

TAlignment TCustomDBGridKv::GetDefaultTitleAlignment() { return GetUseMultiTitle() ? taCenter : taLeftJustify; }
TColor TCustomDBGridKv::GetDefaultTitleColor() { return FTitleParams ? FTitleParams->GetColor() : GetFixedColor(); }
Integer TCustomDBGridKv::GetTitleSortMarkerStyle() {
  return FTitleParams ? Integer(FTitleParams->GetSortMarkerStyle()) : 0;
}
bool TCustomDBGridKv::IsFixed3D() { return FOptionsKv.Contains(dghFixed3D); }

void TCustomDBGridKv::GetTitleParams(TDBGridDrawTitleCellParamsKv* Params) {
  if (FOnGetTitleParams) FOnGetTitleParams(this, Params);
}

void TCustomDBGridKv::InvalidateTitle() {
  for (Integer Row = 0; Row < GetTopDataOffset() && Row < GetRowCount(); ++Row) InvalidateRow(Row);
}
