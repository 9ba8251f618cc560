#pragma once
// DBGridKvXMLSpreadsheetExp: the grid's selection as an XML Spreadsheet 2003 workbook, with the
// grid's colours, fonts, alignments, grid lines, merged multi-level titles and typed values.
//
// Numbers are written with "." as the decimal separator through settings of the writer's own; the
// program's format settings are never touched, so a failed export leaves nothing to restore.

#include <memory>

#include "kvlib/gridextras/DBGridKvImpExp.h"
#include "kvlib/gridextras/XMLSpreadsheetFormatKv.h"

struct TFormatSettings;

class TDBGridKvExportAsXMLSpreadsheet : public TDBGridKvExport {
  DECLARE_CLASS(TDBGridKvExportAsXMLSpreadsheet, TDBGridKvExport)
 public:
  TDBGridKvExportAsXMLSpreadsheet();
  ~TDBGridKvExportAsXMLSpreadsheet() override;

  TExportAsXMLSpShOptionsKv GetOptions() const { return FOptions; }
  void SetOptions(TExportAsXMLSpShOptionsKv Value) { FOptions = Value; }

  void ExportToStream(TStream* Stream, bool IsExportAll) override;
  void WritePrefix() override;
  void WriteSuffix() override;
  void WriteTitle(TColumnsKvList* Columns) override;
  void WriteRecord(TColumnsKvList* Columns) override;
  void WriteDataCell(TColumnKv* Column, TAxisColCellParamsKv* CellParams) override;
  void WriteFooter(TColumnsKvList* Columns, Integer FooterRow) override;
  void WriteFooterCell(Integer DataCol, Integer Row, const String& Value, TAlignment Alignment, TColor Background,
                       TFont* AFont, TColumnKv* Column) override;

 protected:
  TExportAsXMLSpShOptionsKv FOptions;
  // The program's settings with "." as the decimal separator, for the numbers written.
  std::unique_ptr<TFormatSettings> FNumberSettings;
  // The workbook being written, from WritePrefix to WriteSuffix.
  std::unique_ptr<TXMLSpreadsheetExportKv> XMLSpreadsheet;

 private:
  // Interior, wrapping, horizontal alignment and font, common to titles, data and footers.
  void CommonStyle(TSpShStyleKv& Style, TColor Color, TFont* Font, TAlignment Alignment);
  void TitleStyle(TSpShStyleKv& Style, TColumnKv* Column);
  // The text as a number with ".", when it reads as one under the program's settings.
  bool NumberText(const String& Text, String& Number);
  void WriteMultiTitle(TColumnsKvList* Columns);
};
