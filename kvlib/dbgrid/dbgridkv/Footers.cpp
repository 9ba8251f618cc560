/*
 * Turns footer settings and totals into text and paints them below the data rows. A footer row
 * index counts the grid-level group totals first and the column footers after them, and
 * DrawFooterCell subtracts the first count to get the row the application knows. A column footer's
 * text starts in GetFooterValue, which finds a total in FSumList or reads the current record, and
 * passes through GetFooterParams, where a handler can change it before it is drawn. When the
 * totals change, SumListChanged refreshes the bars and asks for a repaint of the footer rows. A
 * missing dataset, field or total gives an empty text, since these lookups run inside painting.
 */
#include "kvlib/dbgrid/dbgridkv/Footers.h"

#include <algorithm>

#include "framework/DB.h"
#include "framework/FMTBcd.h"
#include "kvlib/axisgrid/DBSumLst.h"
#include "kvlib/dbgrid/DBGridKvGrouping.h"
#include "kvlib/dbgrid/dbgridkv/ColumnFooters.h"
#include "kvlib/dbgrid/dbgridkv/Columns.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/GroupRows.h"
#include "kvlib/dbgrid/dbgridkv/GroupingLevels.h"
#include "kvlib/dbgrid/dbgridkv/Params.h"
#include "kvlib/dbgrid/dbgridkv/Style.h"
#include "kvlib/foundation/toolctrls/Painting.h"

// ---- Value texts ------------------------------------------------------------------------------------

String FooterAggregateTextKv(const Variant& Value, TField* Field, const String& DisplayFormat) {
  String Format = DisplayFormat;
  // Digits matters only once FollowCurrency has chosen the currency format. A float field with its
  // Currency flag, no display format and two application currency decimals ends up with ffCurrency
  // and Digits 2.
  Integer Precision = 15, Digits = 0;
  TFloatFormat FloatFormat = ffGeneral;
  auto FollowCurrency = [&](bool IsCurrency) {
    if (!IsCurrency) return;
    FloatFormat = ffCurrency;
    Digits = FormatSettings.CurrencyDecimals;
  };
  const TFieldType Type = Field ? Field->GetDataType() : ftUnknown;
  if (Format.empty()) {
    switch (Type) {
      case ftSmallint:
      case ftInteger:
      case ftWord:
      case ftAutoInc:
      case ftLargeint:
      case ftLongWord:
      case ftShortint:
      case ftByte:
      case ftExtended:
      case ftSingle:
        // These types hand over only their display format: the precision stays at 15 and no
        // currency flag is asked for. If the cast fails, Format stays empty and the general format
        // applies.
        if (auto* F = dynamic_cast<TNumericField*>(Field)) Format = F->GetDisplayFormat();
        break;
      case ftFloat:
      case ftCurrency:
        if (auto* F = dynamic_cast<TFloatField*>(Field)) {
          Format = F->GetDisplayFormat();
          if (Format.empty()) {
            Precision = F->GetPrecision();
            FollowCurrency(F->GetCurrency());
          }
        }
        break;
      case ftBCD:
        // The field's precision is not read here, because CurrToStrF at the end takes none.
        if (auto* F = dynamic_cast<TBCDField*>(Field)) {
          Format = F->GetDisplayFormat();
          if (Format.empty()) FollowCurrency(F->GetCurrency());
        }
        break;
      case ftFMTBcd:
        if (auto* F = dynamic_cast<TFMTBCDField*>(Field)) {
          Format = F->GetDisplayFormat();
          if (Format.empty()) {
            Precision = F->GetPrecision();
            FollowCurrency(F->GetCurrency());
          }
        }
        break;
      default:
        break;
    }
  }
  // The minimum or maximum of a text field: the text itself.
  if (VarIsStr(Value)) return Value.AsString();
  // BCD values are formatted as BCD, before the conversions to double below, which could not hold
  // more than about 15 to 17 significant digits.
  if (VarIsFMTBcd(Value)) {
    const TBcd Bcd = VarToBcd(Value);
    return Format.empty() ? BcdToStrF(Bcd, FloatFormat, Precision, Digits) : FormatBcd(Format, Bcd);
  }
  // This must come before the numeric conversions: SumValueOf returns Null when the list has no
  // matching total.
  if (Value.IsNull() || Value.IsEmpty()) return String();
  if (!Format.empty()) return FormatFloat(Format, Value.AsDouble());
  // Currency values keep their fixed-point form here instead of passing through a double.
  if (Type == ftBCD || Value.Type() == varCurrency) return CurrToStrF(Value.AsCurrency(), FloatFormat, Digits);
  return FloatToStrF(Value.AsDouble(), FloatFormat, Precision, Digits);
}

// The count goes through BCD so that a numeric pattern can format it: 1234 with the pattern #,##0
// becomes 1,234 where the thousands separator is a comma.
String FooterCountTextKv(const Variant& Value, const String& DisplayFormat) {
  if (Value.IsNull() || Value.IsEmpty()) return String();
  return DisplayFormat.empty() ? VarToStr(Value) : FormatBcd(DisplayFormat, VarToBcd(Value));
}

namespace footerskv {

// GetFooterValue calls this for sums, averages, minimums and maximums only, so the default branch
// stands for fvtSum.
TGroupOperation OperationOf(TFooterValueType Type) {
  switch (Type) {
    case fvtAvg: return goAvg;
    case fvtMin: return goMin;
    case fvtMax: return goMax;
    default: return goSum;
  }
}

// No list and no matching entry both give Null, which the two text functions turn into an empty
// text. Callers therefore need no check of their own.
Variant SumValueOf(TDBGridKvSumList* List, TGroupOperation Operation, const String& FieldName) {
  TDBSum* Sum = List ? List->GetSumCollection()->GetSumByOpAndFName(Operation, FieldName) : nullptr;
  return Sum ? Sum->SumValue : Variant(Null);
}

}  // namespace footerskv

// Row counts the column footers from 0, without the group totals above them. DrawFooterCell and
// DefaultDrawFooterCell both take their text from here, so a new value type needs its case only in
// this switch.
String TCustomDBGridKv::GetFooterValue(Integer Row, TColumnKv* Column) {
  if (!Column) return String();
  TColumnFooterKv* Footer = Column->UsedFooter(Row);
  TDataSet* DataSet = GetDataLink()->GetDataSet();
  switch (Footer->GetValueType()) {
    case fvtCount:
      return FooterCountTextKv(footerskv::SumValueOf(FSumList.get(), goCount, String()), Footer->GetDisplayFormat());
    case fvtFieldValue: {
      // Looked up quietly as the totals are: a field that is gone must not raise inside every paint.
      if (!DataSet || !DataSet->GetActive() || Footer->GetFieldName().empty()) return String();
      TField* Field = DataSet->FindField(Footer->GetFieldName());
      return Field ? FormatFieldValue(Field, Footer->GetDisplayFormat()) : String();
    }
    case fvtStaticText:
      return Footer->GetValue();
    case fvtSum:
    case fvtAvg:
    case fvtMin:
    case fvtMax: {
      if (!DataSet) return String();
      // A total without a field name of its own works on the column's field, unlike fvtFieldValue
      // above, which stays empty then. A footer set to fvtSum on a Price column totals Price.
      const String& Name = Footer->GetFieldName().empty() ? Column->GetFieldName() : Footer->GetFieldName();
      TField* Field = DataSet->FindField(Name);
      if (!Field) return String();
      // The total is looked up under the field's own name, as the dataset spells it, not under the
      // name typed into the footer.
      const Variant Value =
          footerskv::SumValueOf(FSumList.get(), footerskv::OperationOf(Footer->GetValueType()), Field->GetFieldName());
      return FooterAggregateTextKv(Value, Field, Footer->GetDisplayFormat());
    }
    default:
      return String();
  }
}

// ---- Rows and notices -------------------------------------------------------------------------------

Integer TCustomDBGridKv::GetFullFooterRowCount() {
  return FFooterRowCount + GridGroupFooterRowCount();
}

// Gives 0 while grouping is off and also while FDataGrouping does not exist, which is so during
// part of the grid's construction and destruction.
Integer TCustomDBGridKv::GridGroupFooterRowCount() {
  return FDataGrouping && FDataGrouping->IsGroupingWorks() ? FDataGrouping->GetFooters()->GetVisibleItemsCount() : 0;
}

// Footer is null only for a row out of range, while the returned node can be null for a valid row
// too, when the tree has no root or no matching node. DrawFooterCell relies on this difference: it
// uses the footer directly but tests the node.
TGroupDataTreeNodeKv* TCustomDBGridKv::GridGroupFooterNode(Integer FooterRow, TGridDataGroupFooterKv*& Footer) {
  Footer = nullptr;
  if (FooterRow < 0 || FooterRow >= GridGroupFooterRowCount()) return nullptr;
  // The root keeps a footer node for every grid-level footer, hidden ones too.
  Footer = FDataGrouping->GetFooters()->GetVisibleFooter(FooterRow);
  TGroupDataTreeNodeKv* Root = FDataGrouping->GetGroupDataTree()->GetRoot();
  // The match goes by footer object because the two indexes differ. With footers A (hidden), B and
  // C, row 0 shows B, which is item 1 of the root.
  for (Integer I = 0; Root && I < Root->GetFooterItemCount(); ++I)
    if (Root->GetFooterItem(I)->GetDataGroupFooter() == Footer) return Root->GetFooterItem(I);
  return nullptr;
}

void TCustomDBGridKv::InvalidateFooter() {
  // The footer rows trail every other row, past the base grid's row count.
  const Integer Full = GetFullRowCount();
  // With 12 rows in full and 3 of them footers, rows 9 to 11 are invalidated. The lower bound of 0
  // covers a moment when the footer count exceeds the rows laid out so far.
  for (Integer Row = std::max(Full - GetFullFooterRowCount(), 0); Row < Full; ++Row) InvalidateRow(Row);
}

void TCustomDBGridKv::SetSumList(TDBGridKvSumList* Value) { FSumList->Assign(Value); }

// The bars are left alone while the dataset is closed or has its controls disabled, but the
// footers are repainted in either case.
void TCustomDBGridKv::SumListChanged(TObject*) {
  TAxisGridDataLinkKv* Link = GetDataLink();
  if (Link->GetActive() && Link->GetDataSet() && !Link->GetDataSet()->ControlsDisabled()) {
    // The bars take the sum list's record count and number; the whole grid is laid out and
    // repainted only when its shape changed, so that a post repaints just the footer rows.
    RenewBoundaries();
    RefreshScrollBarState();
  }
  InvalidateFooter();
}

void TCustomDBGridKv::SumListRecalcAll(TObject* Sender) {
  if (FOnSumListRecalcAll) FOnSumListRecalcAll(Sender);
}

void TCustomDBGridKv::SumListAfterRecalcAll(TObject* Sender) {
  if (FOnSumListAfterRecalcAll) FOnSumListAfterRecalcAll(Sender);
}

// Background, Alignment and Text come back changed, and AFont is the canvas font itself, so a
// handler's font changes take effect at once. AState is a copy: what a handler does to it goes no
// further.
void TCustomDBGridKv::GetFooterParams(Integer DataCol, Integer Row, TColumnKv* Column, TFont* AFont,
                                      TColor& Background, TAlignment& Alignment, TGridDrawState AState,
                                      String& Text) {
  if (FOnGetFooterParams) FOnGetFooterParams(this, DataCol, Row, Column, AFont, Background, Alignment, AState, Text);
}

// ---- Painting ---------------------------------------------------------------------------------------

void TCustomDBGridKv::DrawFooterCell(Integer ACol, Integer ARow, TCellAreaTypeKv AreaType, TGridDrawState AState,
                                     const TRect& ARect, Integer FooterRow, Integer ColumnIndex) {
  // The work runs in a fixed order: choose the fill area, collect text and colours, let the
  // handlers change them, apply the selection colours, paint, and draw the edges last. Moving a
  // handler call after the selection step would let its colours replace the highlight.
  TCanvas* C = GetCanvas();
  TDBGridColumnsKv* Columns = GetColumns();
  TColumnKv* Column = ColumnIndex >= 0 && ColumnIndex < Columns->GetCount() ? Columns->GetColumn(ColumnIndex) : nullptr;
  const Integer GroupFooters = GridGroupFooterRowCount();
  const bool GroupRow = FooterRow < GroupFooters;
  // The column footer row the application knows: counted below the group totals.
  const Integer Row = FooterRow - GroupFooters;
  // Cells without a column get the plain footer colour and nothing else; the code below can use
  // Column without testing it.
  if (!Column) {
    C->GetBrush()->SetColor(GetStyledSystemColor(GetFooterColor()));
    C->FillRect(ARect);
    return;
  }

  const bool Is3D = !GroupRow && CellIs3D(ACol, ARow, AState);
  if (Is3D) AState << gdFixed;
  const bool ByStyle = DrawFixedCellByStyle(ACol, ARow, Is3D, AreaType, AState, FooterRow, ColumnIndex);
  const TGridCellFillStyleKv FillStyle = FFooterParams->GetActualFillStyle();
  const bool Flat = GetFlat();

  // Margins and the part the background fills (a 3D cell keeps its edges, drawn last).
  Integer XMargin = 2;
  TRect FillRect = ARect;
  // The edges need a free border, so the fill shrinks: a cell of 0,0,80,18 is filled as 1,1,79,17,
  // or as 1,1,80,18 when flat. The margin drops from 2 to 1 to make up for the inset, which keeps
  // the text at the same place as in a cell without edges.
  if (Is3D && !(ByStyle && FillStyle == cfstGradientKv)) {
    XMargin = 1;
    // A themed fill grows to the theme's title fill rectangle inside the style itself.
    if (!ByStyle) {
      FillRect.Left += 1;
      FillRect.Top += 1;
      if (!Flat) {
        FillRect.Right -= 1;
        FillRect.Bottom -= 1;
      }
    }
  }
  const Integer YMargin = XMargin - (Flat ? 1 : 0);

  String Text;
  TColor Background;
  TAlignment Alignment;
  bool WordWrap = false, EndEllipsis = false;
  if (GroupRow) {
    // The grid-level group totals: the root's footer node of the visible footer this row shows.
    TGridDataGroupFooterKv* GroupFooter = nullptr;
    TGroupDataTreeNodeKv* FooterNode = GridGroupFooterNode(FooterRow, GroupFooter);
    TGridDataGroupFooterColumnItemsKv* Items = GroupFooter->GetColumnItems();
    TGridDataGroupFooterColumnItemKv* Item =
        ColumnIndex < Items->GetCount() ? Items->GetItem(ColumnIndex) : nullptr;
    C->GetFont()->Assign(Item ? Item->GetFont() : GetFooterFont());
    Background = Item ? Item->GetColor() : GetFooterColor();
    Alignment = Item ? Item->GetAlignment() : taRightJustify;
    // While the data link is inactive the value stays unassigned, so the item formats an empty
    // value rather than an old total.
    Variant Value = FooterNode && GetDataLink()->GetActive() ? FooterNode->GetFooterValues(ColumnIndex) : Variant();
    Text = Item ? Item->ConvertToDisplayText(Value) : String();
    // One parameter object serves every group total cell, so each field is filled anew before the
    // handler runs. Font points at the canvas font and is cleared afterwards so that the object
    // does not hold on to it; colour and text are copied back.
    TGroupFooterParamsKv* P = FGroupFooterParams.get();
    P->Color = Background;
    P->Text = Text;
    P->Font = C->GetFont();
    P->State = AState;
    P->Value = Value;
    if (FOnDataGroupGetFooterParams && Item) FOnDataGroupGetFooterParams(this, FooterNode, Item, P);
    Background = P->Color;
    Text = P->Text;
    P->Font = nullptr;
    EndEllipsis = Column->GetEndEllipsis();
  } else {
    TColumnFooterKv* Footer = Column->UsedFooter(Row);
    C->GetFont()->Assign(Footer->GetFont());
    C->GetFont()->SetColor(GetStyledSystemColor(Footer->GetFont()->GetColor()));
    Background = GetStyledSystemColor(Footer->GetColor());
    C->GetBrush()->SetColor(Background);
    Alignment = Footer->GetAlignment();
    Text = GetFooterValue(Row, Column);
    GetFooterParams(ColumnIndex, Row, Column, C->GetFont(), Background, Alignment, AState, Text);
    WordWrap = Footer->GetWordWrap() && FAllowWordWrap;
    EndEllipsis = Footer->GetEndEllipsis();
  }

  // A footer has no record, hence the empty bookmark: CellSelected then answers true only when
  // everything or this column is selected.
  const bool Selected = CellSelected(ACol, ARow, TBookmark(), ColumnIndex);
  const bool Highlight =
      GetCellSelectionColors(ACol, ARow, ColumnIndex, FooterRow, AreaType, AState, Selected, Background, C->GetFont());
  C->GetBrush()->SetColor(GetStyledSystemColor(Background));

  // No handler paints a group total row: it is drawn with default drawing off too.
  if (FDefaultDrawing || GroupRow) {
    TRect ForeRect = FillRect;
    if (FStyle) {
      TDBGridDrawFixedStateKv S;
      S.FillStyle = FillStyle;
      S.FillColor = Background;
      S.FontColor = C->GetFont()->GetColor();
      S.Selected = Highlight;
      S.HotTrack = AState.Contains(gdHotTrack);
      S.HorzLineColor = FFooterParams->GetHorzLineColor();
      S.VertLineColor = FFooterParams->GetVertLineColor();
      // The edges come last, around the whole cell.
      S.The3DRect = false;
      // Under a custom style a gradient or other non-solid fill takes the style's fixed-cell
      // colours. A solid fill takes the data colours only if the background is still the window
      // colour, so a colour the application chose is kept.
      if (IsCustomStyleActiveKv()) {
        if (FillStyle != cfstSolidKv) {
          S.FillColor = FInternalFixedColor;
          S.FontColor = FInternalFixedFontColor;
        } else if (Background == clWindow || Background == GetStyledSystemColor(clWindow)) {
          S.FillColor = FInternalColor;
          S.FontColor = FInternalFontColor;
        }
      }
      FStyle->DrawFixedCellBackground(this, C, FillRect, true, ForeRect, AState, S);
      // Font and fill colour are read back from S, not from the values put into it, because the
      // style can change them while it draws.
      C->GetFont()->SetColor(S.FontColor);
      C->GetBrush()->SetColor(GetStyledSystemColor(S.FillColor));
    } else {
      C->FillRect(FillRect);
    }
    // The text paints its own background only over a solid fill. Over a gradient, or where the
    // grid's background picture shows through, that would cover what has just been drawn.
    const bool FillText =
        FillStyle == cfstSolidKv && !(IsBackgroundShowing() && C->GetBrush()->GetColor() == FInternalColor);
    if (ForeRect.Width() > 0 && ForeRect.Height() > 0)
      WriteCellText(Column, C, ForeRect, FillText, XMargin, YMargin, Text, Alignment, Column->GetLayout(), WordWrap,
                    EndEllipsis, 0, 0);
  }
  if (GroupRow) return;
  if (Is3D && !ByStyle) DrawCellEdges(C, ARect, Flat, !(Flat && ThemesEnabledKv()), true, Highlight);
  if (FOnDrawFooterCell) FOnDrawFooterCell(this, ColumnIndex, Row, Column, ARect, AState);
}

void TCustomDBGridKv::DefaultDrawFooterCell(const TRect& Rect, Integer DataCol, Integer Row, TColumnKv* Column,
                                            TGridDrawState State) {
  // Meant for a handler that wants the standard look: the background starts from the canvas brush,
  // so a brush colour set before the call is used. GetFooterParams runs again here and can still
  // replace it.
  if (!Column) return;
  TCanvas* C = GetCanvas();
  TRect R = Rect;
  Integer XMargin = 2;
  if (FOptionsKv.Contains(dghFooter3D)) {
    InflateRect(R, -1, -1);
    XMargin = 1;
  }
  const Integer YMargin = XMargin - (GetFlat() ? 1 : 0);
  TColumnFooterKv* Footer = Column->UsedFooter(Row);
  String Text = GetFooterValue(Row, Column);
  TColor Background = C->GetBrush()->GetColor();
  TAlignment Alignment = Footer->GetAlignment();
  // The handler gets the grid's font in the canvas: what it changes stays out of the grid.
  C->GetFont()->Assign(GetFont());
  GetFooterParams(DataCol, Row, Column, C->GetFont(), Background, Alignment, State, Text);
  C->GetBrush()->SetColor(Background);
  WriteCellText(Column, C, R, true, XMargin, YMargin, Text, Alignment, Column->GetLayout(),
                Footer->GetWordWrap() && FAllowWordWrap, Footer->GetEndEllipsis(), 0, 0);
}
