/*
 * Turns a database grid into a spreadsheet workbook: titles, records and footers become rows of
 * styled cells typed as String, Number or DateTime. ExportToStream prepares the number settings
 * and hands over to the base export; WritePrefix then creates the workbook writer that the row and
 * cell methods fill, and WriteSuffix sends the result to the stream. The writer is shared state,
 * so WritePrefix has to run before a title, record or footer is written and WriteSuffix after the
 * last of them.
 */
#include "kvlib/gridextras/DBGridKvXMLSpreadsheetExp.h"

#include <cstdio>

#include "framework/DB.h"
#include "framework/SysUtils.h"
#include "framework/sysutils/DateTime.h"
#include "framework/sysutils/Format.h"
#include "framework/sysutils/FormatSettings.h"
#include "kvlib/dbgrid/DBGridKv.h"

namespace {

// The cast is unchecked, so the list must hold TColumnKv objects; a null entry comes back as null,
// and callers here test for it.
TColumnKv* ColumnOf(TColumnsKvList* Columns, Integer Index) { return static_cast<TColumnKv*>(Columns->GetColumn(Index)); }

// A display format a spreadsheet reads as a plain number: only "#", ",", "." and "0" (or none).
bool PlainNumberFormat(const String& Format) {
  // "#,##0.00" passes and "0.00%" fails on the percent sign; an empty format passes because the
  // loop does not run.
  for (Char C : Format)
    if (C != L'#' && C != L',' && C != L'.' && C != L'0') return false;
  return true;
}

// A type listed here that has no case of its own in WriteDataCell is written through
// GetAsLargeInt, so a fractional type added here needs a case there too.
bool IsNumericType(TFieldType T) {
  switch (T) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD: case ftAutoInc:
    case ftLargeint: case ftFMTBcd: case ftLongWord: case ftShortint: case ftByte: case ftExtended: case ftSingle:
      return true;
    default:
      return false;
  }
}

// Fields of these types export as an empty text cell, since WriteDataCell leaves their value
// blank.
bool IsBinaryType(TFieldType T) {
  switch (T) {
    case ftBytes: case ftVarBytes: case ftBlob: case ftGraphic: case ftParadoxOle: case ftDBaseOle:
    case ftTypedBinary: case ftOraBlob:
      return true;
    default:
      return false;
  }
}

bool IsDateTimeType(TFieldType T) { return T == ftDate || T == ftTime || T == ftDateTime || T == ftTimeStamp; }

TSpShHorizontalAlignmentKv Horizontal(TAlignment A) {
  switch (A) {
    case taRightJustify:
      return haRightJustifyKv;
    case taCenter:
      return haCenterKv;
    default:
      return haLeftJustifyKv;
  }
}

String DateTimeText(TDateTime Value) {
  Word Y, M, D, H, N, S, Z;
  DecodeDate(Value, Y, M, D);
  DecodeTime(Value, H, N, S, Z);
  // The text takes 23 characters and a terminator, so 32 is enough; the value 2.5 gives
  // 1900-01-01T12:00:00.000.
  wchar_t Text[32];
  std::swprintf(Text, 32, L"%04u-%02u-%02uT%02u:%02u:%02u.%03u", unsigned(Y), unsigned(M), unsigned(D), unsigned(H),
                unsigned(N), unsigned(S), unsigned(Z));
  return Text;
}

}  // namespace

TDBGridKvExportAsXMLSpreadsheet::TDBGridKvExportAsXMLSpreadsheet()
    : FNumberSettings(std::make_unique<TFormatSettings>()) {}

TDBGridKvExportAsXMLSpreadsheet::~TDBGridKvExportAsXMLSpreadsheet() = default;

void TDBGridKvExportAsXMLSpreadsheet::ExportToStream(TStream* Stream, bool IsExportAll) {
  *FNumberSettings = FormatSettings;
  // The copy is changed, not the global settings. The thousand separator gives way when it is also
  // a point, because two equal separators would make a number ambiguous.
  FNumberSettings->DecimalSeparator = L'.';
  if (FNumberSettings->ThousandSeparator == L'.') FNumberSettings->ThousandSeparator = L',';
  // Frees the writer when the export throws halfway; after a normal WriteSuffix it is null already
  // and the reset does nothing.
  struct TFree {
    std::unique_ptr<TXMLSpreadsheetExportKv>& Writer;
    ~TFree() { Writer.reset(); }
  } Free{XMLSpreadsheet};
  TDBGridKvExport::ExportToStream(Stream, IsExportAll);
}

void TDBGridKvExportAsXMLSpreadsheet::WritePrefix() {
  XMLSpreadsheet = std::make_unique<TXMLSpreadsheetExportKv>();
  // Null columns get no width here and no cell in WriteTitle, which keeps the title cells under
  // the right widths.
  for (Integer I = 0; I < FExpCols->Count(); ++I)
    if (TColumnKv* Column = ColumnOf(FExpCols, I)) XMLSpreadsheet->AddColumn(Column->GetWidth());
}

void TDBGridKvExportAsXMLSpreadsheet::WriteSuffix() {
  XMLSpreadsheet->ExportToStream(FStream);
  XMLSpreadsheet.reset();
}

void TDBGridKvExportAsXMLSpreadsheet::CommonStyle(TSpShStyleKv& Style, TColor Color, TFont* Font,
                                                  TAlignment Alignment) {
  // The title methods reuse one style object from cell to cell, so they rely on this call to clear
  // what is set for some cells only, such as the rotation of a vertical title.
  XMLSpreadsheet->InitializeStyle(Style);
  Style.Interior.Color = FOptions.Contains(xmlssColoredKv) ? Color : FDBGridKv->GetColor();
  Style.Interior.Pattern = ipSolidKv;
  Style.AlignmentWrapText = FDBGridKv->GetOptionsKv().Contains(dghAutoFitRowHeight);
  Style.AlignmentHorizontal = Horizontal(Alignment);
  XMLSpreadsheet->SetFont(Style, Font);
}

namespace {

// Borders in the style's order left, top, right, bottom; top and bottom in the data's horizontal
// line colour, left and right in its vertical one.
void SetBorders(TSpShStyleKv& Style, TCustomDBGridKv* Grid, bool Horz, bool Vert) {
  TDBGridLineParamsKv* Lines = Grid->GetGridLineParams();
  const TColor HorzColor = Lines->GetDataHorzColor(), VertColor = Lines->GetDataVertColor();
  Style.Border[0] = {Vert, 1, VertColor};
  Style.Border[1] = {Horz, 1, HorzColor};
  Style.Border[2] = {Vert, 1, VertColor};
  Style.Border[3] = {Horz, 1, HorzColor};
  // A side without a line goes back to the default border, so its colour does not stay in the
  // style.
  for (TSpShBorderKv& B : Style.Border)
    if (!B.Set) B = TSpShBorderKv();
}

}  // namespace

void TDBGridKvExportAsXMLSpreadsheet::TitleStyle(TSpShStyleKv& Style, TColumnKv* Column) {
  TColumnTitleKv* Title = Column->GetTitle();
  CommonStyle(Style, Title->GetColor(), Title->GetFont(), Title->GetAlignment());
  TDBGridTitleParamsKv* Params = FDBGridKv->TitleParams();
  SetBorders(Style, FDBGridKv, Params->GetHorzLines(), Params->GetVertLines());
  Style.AlignmentVertical = vaCenterKv;
  if (Title->GetOrientation() == tohVertical) Style.AlignmentRotate = 90;
}

void TDBGridKvExportAsXMLSpreadsheet::WriteTitle(TColumnsKvList* Columns) {
  if (FDBGridKv->GetUseMultiTitle()) {
    WriteMultiTitle(Columns);
    return;
  }
  XMLSpreadsheet->BeginRow();
  TSpShStyleKv Style;
  for (Integer I = 0; I < Columns->Count(); ++I) {
    TColumnKv* Column = ColumnOf(Columns, I);
    if (!Column) continue;
    TitleStyle(Style, Column);
    XMLSpreadsheet->AddCell(Style, 0, Column->GetTitle()->GetCaption(), L"String");
  }
  XMLSpreadsheet->EndRow();
}

void TDBGridKvExportAsXMLSpreadsheet::WriteMultiTitle(TColumnsKvList* Columns) {
  TExportTitleLevelsKv Levels;
  Levels.Build(FDBGridKv, Columns);
  TSpShStyleKv Style;
  // Level 0 is the lowest title row and rows are written from the top down, so three levels are
  // written in the order 2, 1, 0.
  for (Integer R = Levels.LevelCount() - 1; R >= 0; --R) {
    XMLSpreadsheet->BeginRow();
    bool Skipped = false;
    for (Integer C = 0; C < Levels.ColCount(); ++C) {
      const TExportTitleCellKv& Cell = Levels.Cell(R, C);
      // Inside another cell's merged area: the next cell written says where it stands.
      if (!Cell.Column) {
        Skipped = true;
        continue;
      }
      TitleStyle(Style, Cell.Column);
      Style.MergeCells.ColSpan = Cell.ColSpan;
      Style.MergeCells.RowSpan = Cell.RowSpan;
      // The position is one-based and 0 means right after the previous cell: with column 1
      // skipped, the cell at C = 2 is written with position 3.
      XMLSpreadsheet->AddCell(Style, Skipped ? C + 1 : 0, Cell.Text, L"String");
      Skipped = false;
    }
    XMLSpreadsheet->EndRow();
  }
}

void TDBGridKvExportAsXMLSpreadsheet::WriteRecord(TColumnsKvList* Columns) {
  // The cells added by WriteDataCell must fall inside an open row, so the base class's work on the
  // record is bracketed by BeginRow and EndRow.
  XMLSpreadsheet->BeginRow();
  TDBGridKvExport::WriteRecord(Columns);
  XMLSpreadsheet->EndRow();
}

void TDBGridKvExportAsXMLSpreadsheet::WriteFooter(TColumnsKvList* Columns, Integer FooterRow) {
  XMLSpreadsheet->BeginRow();
  TDBGridKvExport::WriteFooter(Columns, FooterRow);
  XMLSpreadsheet->EndRow();
}

void TDBGridKvExportAsXMLSpreadsheet::WriteDataCell(TColumnKv* Column, TAxisColCellParamsKv* CellParams) {
  TSpShStyleKv Style;
  CommonStyle(Style, CellParams->GetBackground(), CellParams->GetFont(), CellParams->GetAlignment());
  TDBGridLineParamsKv* Lines = FDBGridKv->GetGridLineParams();
  SetBorders(Style, FDBGridKv, Lines->GetDataHorzLines(), Lines->GetDataVertLines());
  TField* Field = Column->GetField();
  const String& CellText = CellParams->GetText();
  String Value, Type = L"String";
  // The order of these tests decides the value: shown text for a column without a field or with a
  // key pick list, then a field's own OnGetText result, then an empty cell for null, then the two
  // text options, and last the typed value.
  if (!Field || Column->GetBarType() == ctKeyPickList) {
    Value = CellText;
  } else if (Field->GetOnGetText()) {
    Value = Field->GetText();
  } else if (Field->IsNull()) {
  } else if (FOptions.Contains(xmlssDataAsEditTextKv)) {
    Value = Field->GetText();
  } else if (FOptions.Contains(xmlssDataAsDisplayTextKv)) {
    Value = CellText;
  } else {
    const TFieldType DataType = Field->GetDataType();
    if ((DataType == ftDate || DataType == ftDateTime) && Double(Field->GetAsDateTime()) < 2.0) {
      Value = CellText;  // before 1900-01-01, which a spreadsheet cannot hold as a date
    } else if (IsBinaryType(DataType)) {
    } else if (IsNumericType(DataType)) {
      switch (DataType) {
        case ftFloat: case ftCurrency: case ftExtended:
          Value = FloatToStr(Field->GetAsFloat(), *FNumberSettings);
          break;
        case ftSingle:
          // Seven significant digits suit single precision: a stored 0.1 widened to double is
          // about 0.100000001 and would otherwise be written with that noise.
          Value = FloatToStrF(Field->GetAsFloat(), ffGeneral, 7, 0, *FNumberSettings);
          break;
        case ftBCD: case ftFMTBcd: {
          // The exact decimal text, its separator made ".".
          Value = Field->GetAsString();
          // GetAsString uses the program's separator, so "3,14" under a comma setting becomes
          // "3.14" here.
          for (Char& C : Value)
            if (C == FormatSettings.DecimalSeparator) C = L'.';
          break;
        }
        default:
          Value = IntToStr(Field->GetAsLargeInt());
      }
      // With another display format, such as "0.00%", the converted value stays a String cell.
      if (PlainNumberFormat(Column->GetDisplayFormat())) Type = L"Number";
    } else if (IsDateTimeType(DataType)) {
      Value = DateTimeText(Field->GetAsDateTime());
      Type = L"DateTime";
      Style.SpShNumberFormat = L"Short Date";
    } else {
      Value = VarToStr(Field->GetValue());
    }
  }
  XMLSpreadsheet->AddCell(Style, 0, Value, Type);
}

bool TDBGridKvExportAsXMLSpreadsheet::NumberText(const String& Text, String& Number) {
  Number.clear();
  for (Char C : Text) {
    // When both separators are the same character it counts as the decimal one and is kept.
    if (C == FormatSettings.ThousandSeparator && C != FormatSettings.DecimalSeparator) continue;
    Number += C == FormatSettings.DecimalSeparator ? L'.' : C;
  }
  // With "," for thousands, "1,234.50" has become "1234.50" and passes, while "12 kg" stops at the
  // space. Text such as "1-2" passes this test and is refused by the parse below. Number may hold
  // leftovers on false, so use it only on true.
  for (Char C : Number)
    if (!(C >= L'0' && C <= L'9') && C != L'.' && C != L'-' && C != L'+' && C != L'E' && C != L'e') return false;
  Extended V;
  return !Number.empty() && TryStrToFloat(Number, V, *FNumberSettings);
}

void TDBGridKvExportAsXMLSpreadsheet::WriteFooterCell(Integer DataCol, Integer Row, const String& Value,
                                                      TAlignment Alignment, TColor Background, TFont* AFont,
                                                      TColumnKv* Column) {
  TSpShStyleKv Style;
  CommonStyle(Style, Background, AFont, Alignment);
  SetBorders(Style, FDBGridKv, true, true);
  TColumnFooterKv* Footer = Column->UsedFooter(Row);
  String Text, Type = L"String";
  switch (Footer->GetValueType()) {
    case fvtSum:
    case fvtAvg:
    case fvtCount:
    case fvtFieldValue: {
      // A number only when its format is a plain one and the text reads as a number; else the
      // text as it shows.
      String Format = Footer->GetDisplayFormat();
      // A sum without a format of its own borrows the field's, so a sum over a percent field stays
      // text as the grid shows it. A column without a field leaves the format empty, which counts
      // as plain.
      if (Format.empty() && Footer->GetValueType() == fvtSum)
        if (auto* Numeric = dynamic_cast<TNumericField*>(Column->GetField())) Format = Numeric->GetDisplayFormat();
      String Number;
      if (PlainNumberFormat(Format) && NumberText(Value, Number)) {
        Text = Number;
        Type = L"Number";
      } else {
        Text = Value;
      }
      break;
    }
    case fvtStaticText:
    case fvtMin:
    case fvtMax:
      Text = Value;
      break;
    // Other footer kinds still add an empty cell, which keeps the following footers in their
    // columns.
    default:
      break;
  }
  XMLSpreadsheet->AddCell(Style, 0, Text, Type);
}
