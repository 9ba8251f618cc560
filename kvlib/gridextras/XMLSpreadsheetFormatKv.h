#pragma once
// XMLSpreadsheetFormatKv: a small writer of XML Spreadsheet 2003 workbooks. Columns, rows and
// cells are added in order; each cell's formatting becomes a shared style (equal formattings share
// one); ExportToStream writes the whole document in UTF-8.
//
// Values and attributes are escaped, and characters XML 1.0 does not allow (controls other than
// TAB, LF and CR, unpaired surrogates, U+FFFE, U+FFFF) are left out, so any cell text gives a
// well-formed document.

#include <memory>
#include <string>
#include <vector>

#include "framework/Graphics.h"

class TStream;
class TStringStream;

DECLARE_ENUM(TExportAsXMLSpShOptionKv, xmlssColoredKv, xmlssDataAsDisplayTextKv, xmlssDataAsEditTextKv)
using TExportAsXMLSpShOptionsKv = Set<TExportAsXMLSpShOptionKv, 3>;
DECLARE_ENUM(TSpShHorizontalAlignmentKv, haDefaultKv, haLeftJustifyKv, haRightJustifyKv, haCenterKv)
DECLARE_ENUM(TSpShVerticalAlignmentKv, vaDefaultKv, vaTopKv, vaCenterKv, vaBottomKv)
DECLARE_ENUM(TSpShInteriorPatternKv, ipNoneKv, ipSolidKv)

struct TSpShFontKv {
  String Name;
  Integer CharSet = -1;
  String Family;
  Integer Size = 11;
  TColor Color = clDefault;
  TFontStyles Style;
};

struct TSpShInteriorKv {
  TSpShInteriorPatternKv Pattern = ipNoneKv;
  TColor Color = clDefault;
};

// The further columns and rows a cell covers.
struct TSpShMergeCells {
  Integer ColSpan = 0;
  Integer RowSpan = 0;
};

struct TSpShBorderKv {
  bool Set = false;
  Integer Weight = 1;
  TColor Color = clDefault;
};

// The formatting of one cell. Borders in the order left, top, right, bottom.
struct TSpShStyleKv {
  Integer StyleNum = 0;
  String StyleName;
  TSpShHorizontalAlignmentKv AlignmentHorizontal = haDefaultKv;
  TSpShVerticalAlignmentKv AlignmentVertical = vaDefaultKv;
  Integer AlignmentRotate = 0;
  bool AlignmentWrapText = false;
  TSpShBorderKv Border[4];
  TSpShInteriorKv Interior;
  TSpShFontKv Font;
  TSpShMergeCells MergeCells;
  String SpShNumberFormat;
};

using TSpShStyleArrKv = std::vector<TSpShStyleKv>;

class TXMLSpreadsheetExportKv : public TObject {
  DECLARE_CLASS(TXMLSpreadsheetExportKv, TObject)
 public:
  TXMLSpreadsheetExportKv();
  ~TXMLSpreadsheetExportKv() override;

  // A fresh style: nothing set, family "Swiss", size 11, every colour clDefault.
  void InitializeStyle(TSpShStyleKv& Style);
  // The font's name, size, style bits and colour (character set and family stay).
  void SetFont(TSpShStyleKv& Style, TFont* Font);
  // A column of the width in pixels (written in points, 72 to 96).
  void AddColumn(Integer ColumnWidth);
  void BeginRow();
  void EndRow();
  // ColIndex: the 1-based column written as ss:Index, or 0 for none.
  void AddCell(const TSpShStyleKv& Style, Integer ColIndex, const String& CellValue, const String& CellType);
  void ExportToStream(TStream* Stream);

  Integer GetColCount() const { return FColCount; }
  Integer GetRowCount() const { return FRowCount; }
  const TSpShStyleArrKv& GetStyles() const { return FStyles; }

 protected:
  // The name of the first style equal to Style; a new one ("s" and its number) when none is.
  String AddStyle(const TSpShStyleKv& Style);

  Integer FColCount = 0;
  Integer FRowCount = 0;
  TSpShStyleArrKv FStyles;
  // The column and row markup so far, in UTF-8.
  std::unique_ptr<TStringStream> FXMLStream;

 private:
  struct TStyleIndex;
  std::unique_ptr<TStyleIndex> FStyleIndex;
  std::string FLine;
  void Flush();
};

// The registered clipboard format "XML Spreadsheet".
extern Word CF_XMLSpreadsheetKv;

// The spreadsheet file format's built-in number formats by their index (minutes as "nn"); the
// indexes the format keeps for itself hold empty texts. Filled when the unit starts.
constexpr Integer SpShBuiltInNumberFormatCountKv = 50;
extern String SpShBuiltInNumberFormatsKv[SpShBuiltInNumberFormatCountKv];

// Cell text fit for XML: "&", "<" and ">" escaped (and the double quote too when Attribute),
// characters XML 1.0 does not allow left out; the result in UTF-8.
void AppendXMLTextKv(std::string& To, const String& Text, bool Attribute);
