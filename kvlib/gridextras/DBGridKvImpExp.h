#pragma once
// DBGridKvImpExp: writing a data grid's selection (or all of it) to a stream, and reading cell
// values back. The export base walks the selection record by record, collects each cell's text as
// the grid would paint it and sums footers over the exported records; the writers here produce
// tab-separated ANSI (or any encoding) text, tab-separated UTF-16 text, CSV and RTF. The import base
// decides which records and columns receive the incoming records; the two text readers parse
// tab-separated text. Other formats (the interchange format, XML, the clipboard) derive from these
// classes.
//
// Text from outside is untrusted: a format error raises an Exception whose message begins with
// the reader's class and operation ("TDBGridKvImportAsText.CheckState: ") and ends with where it
// happened (" (line L, column C)"). Readers allocate in proportion to the input only.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/Graphics.h"
#include "framework/Variants.h"
#include "framework/controls/Alignment.h"

class TColCellParamsKv;
class TAxisColCellParamsKv;
class TColumnKv;
class TColumnsKvList;
class TCustomDBGridKv;
class TDBGridMultiTitleNodeKv;
class TMemoryStream;
class TMemoryStreamKv;
class TDataSet;
class TEncoding;
class TField;
class TStream;
class TStringList;
class TTextImportCoreKv;

// ---- Export ---------------------------------------------------------------------------------------

class TDBGridKvExport : public TObject {
  DECLARE_CLASS(TDBGridKvExport, TObject)
 public:
  TDBGridKvExport();
  ~TDBGridKvExport() override;

  TCustomDBGridKv* GetDBGridKv() const { return FDBGridKv; }
  void SetDBGridKv(TCustomDBGridKv* Value) { FDBGridKv = Value; }

  // Adds the current record to the footer accumulators.
  virtual void CalcFooterValues();
  virtual void WritePrefix() {}
  virtual void WriteSuffix() {}
  virtual void WriteTitle(TColumnsKvList* Columns) {}
  virtual void WriteRecord(TColumnsKvList* Columns);
  virtual void WriteDataCell(TColumnKv* Column, TAxisColCellParamsKv* CellParams) {}
  virtual void WriteFooter(TColumnsKvList* Columns, Integer FooterRow);
  // DataCol is the column's position in the exported list.
  virtual void WriteFooterCell(Integer DataCol, Integer Row, const String& Value, TAlignment Alignment,
                               TColor Background, TFont* AFont, TColumnKv* Column) {}
  // IsExportAll: the whole grid; otherwise its selection (the current cell when none).
  virtual void ExportToStream(TStream* Stream, bool IsExportAll);
  // The file is replaced only by a complete export: a failed one leaves it as it was.
  virtual void ExportToFile(const String& FileName, bool IsExportAll);

  // A sum or count accumulator as text.
  void FormatFooterValue(Integer FooterRow, Integer DataCol, String& Text);

 protected:
  std::unique_ptr<TColCellParamsKv> FColCellParamsKv;
  TCustomDBGridKv* FDBGridKv = nullptr;
  // The exported columns; the grid's visible columns or a list of this export's own.
  TColumnsKvList* FExpCols = nullptr;
  TStream* FStream = nullptr;
  // Per footer row and exported column (row * column count + position): units of 1/10000.
  std::vector<Int64> FooterValues;

 private:
  void ChooseColumns(TColumnsKvList* Columns);
  void WriteHead(TColumnsKvList* Columns);
  void WriteFooters(TColumnsKvList* Columns);
  // The field a footer sums: its own field name, else the column's.
  TField* FooterField(TColumnKv* Column, Integer FooterRow);
  // The field an accumulator sums, looked up again only when its name changes: a name lookup
  // compares by locale, and the sums are taken per record.
  struct TSummedField {
    String Name;
    TField* Field = nullptr;
    bool Known = false;
  };
  std::vector<TSummedField> FSummedFields;
  TField* SummedField(TColumnKv* Column, Integer FooterRow, size_t At);
  std::unique_ptr<TFont> FCellFont;
  std::unique_ptr<TFont> FFooterFont;
  std::unique_ptr<TColumnsKvList> FOwnCols;
};

using TDBGridKvExportClass = TClassRef<TDBGridKvExport>;

// Plain text: cells separated by TAB, lines separated (never terminated) by CR LF, encoded with
// Encoding (not owned) or the system's ANSI code page. No character is ever changed: text the
// system's code page cannot hold, or whose bytes would begin as UTF-8's byte-order mark does, is
// written in UTF-8 with that mark instead, and such text in the given Encoding is refused (an
// Exception that names the Unicode text export), writing nothing.
class TDBGridKvExportAsText : public TDBGridKvExport {
  DECLARE_CLASS(TDBGridKvExportAsText, TDBGridKvExport)
 public:
  TDBGridKvExportAsText();
  ~TDBGridKvExportAsText() override;

  bool GetWriteBOM() const { return FWriteBOM; }
  void SetWriteBOM(bool Value) { FWriteBOM = Value; }
  TEncoding* GetEncoding() const { return FEncoding; }
  void SetEncoding(TEncoding* Value) { FEncoding = Value; }
  // The encoding the last export was written in: Encoding, the system's ANSI one, or UTF-8.
  TEncoding* GetUsedEncoding() const { return FUsedEncoding; }

  void ExportToStream(TStream* Stream, bool IsExportAll) override;
  void WriteTitle(TColumnsKvList* Columns) override;
  void WriteRecord(TColumnsKvList* Columns) override;
  void WriteDataCell(TColumnKv* Column, TAxisColCellParamsKv* CellParams) override;
  void WriteFooter(TColumnsKvList* Columns, Integer FooterRow) override;
  void WriteFooterCell(Integer DataCol, Integer Row, const String& Value, TAlignment Alignment, TColor Background,
                       TFont* AFont, TColumnKv* Column) override;
  virtual void WriteRecordSeparator();
  virtual void WriteCellSeparator();
  virtual void WriteText(const String& Text);

 protected:
  bool FirstRec = false;
  bool FirstCell = false;
  bool FWriteBOM = false;
  TEncoding* FEncoding = nullptr;

 private:
  // Text not yet encoded, and the bytes so far: written to the stream only once the export is
  // complete, so a failed export writes nothing.
  String FPending;
  TBytes FEncoded;
  TEncoding* FUsedEncoding = nullptr;
  bool FEncodeInPieces = false;
  void Put(std::wstring_view Text);
  void EncodePending(bool All);
};

// UTF-16 little-endian text without a byte-order mark, in the plain text's layout.
class TDBGridKvExportAsUnicodeText : public TDBGridKvExport {
  DECLARE_CLASS(TDBGridKvExportAsUnicodeText, TDBGridKvExport)
 public:
  void ExportToStream(TStream* Stream, bool IsExportAll) override;
  void WriteSuffix() override;
  void WriteTitle(TColumnsKvList* Columns) override;
  void WriteRecord(TColumnsKvList* Columns) override;
  void WriteDataCell(TColumnKv* Column, TAxisColCellParamsKv* CellParams) override;
  void WriteFooter(TColumnsKvList* Columns, Integer FooterRow) override;
  void WriteFooterCell(Integer DataCol, Integer Row, const String& Value, TAlignment Alignment, TColor Background,
                       TFont* AFont, TColumnKv* Column) override;
  virtual void WriteRecordSeparator();
  virtual void WriteCellSeparator();

 protected:
  bool FirstRec = false;
  bool FirstCell = false;

 private:
  // Text goes to the stream in blocks, so a file is not written a cell at a time.
  void Put(const String& Text);
  void Flush();
  String FPending;
};

// Unit settings a new CSV writer starts from.
extern Char CSVDefaultSeparator;
extern Char CSVDefaultQuoteChar;

// CSV: every cell quoted (QuoteChar doubled inside), cells separated by Separator; a zero
// character switches either off.
class TDBGridKvExportAsCSV : public TDBGridKvExportAsText {
  DECLARE_CLASS(TDBGridKvExportAsCSV, TDBGridKvExportAsText)
 public:
  TDBGridKvExportAsCSV();
  Char GetSeparator() const { return FSeparator; }
  void SetSeparator(Char Value) { FSeparator = Value; }
  Char GetQuoteChar() const { return FQuoteChar; }
  void SetQuoteChar(Char Value) { FQuoteChar = Value; }

  void WriteTitle(TColumnsKvList* Columns) override;
  void WriteDataCell(TColumnKv* Column, TAxisColCellParamsKv* CellParams) override;
  void WriteFooterCell(Integer DataCol, Integer Row, const String& Value, TAlignment Alignment, TColor Background,
                       TFont* AFont, TColumnKv* Column) override;
  void WriteCellSeparator() override;

 protected:
  Char FSeparator;
  Char FQuoteChar;

 private:
  String Quoted(const String& Text) const;
};

// One cell of a multi-level title as the rich writers lay it out: the node it shows (nil when the
// cell lies inside another cell's merged area), how many further columns and levels it covers,
// and which of its sides are the outer sides of its area (the ones that get a border).
struct TExportTitleCellKv {
  TDBGridMultiTitleNodeKv* Node = nullptr;
  TColumnKv* Column = nullptr;
  String Text;
  Integer ColSpan = 0;
  Integer RowSpan = 0;
  bool Left = true, Top = true, Right = true, Bottom = true;
};

// The levels of a multi-level title over the exported columns: level 0 holds each column's leaf
// title node; each further level moves the columns with the least height gathered so far up to
// their parent caption (a level is kept only when some column moved). Equal nodes are merged
// downward, then rightward.
class TExportTitleLevelsKv {
 public:
  void Build(TCustomDBGridKv* Grid, TColumnsKvList* Columns);
  Integer LevelCount() const { return FLevelCount; }
  Integer ColCount() const { return FColCount; }
  const TExportTitleCellKv& Cell(Integer Level, Integer Col) const {
    return FCells[size_t(Level) * size_t(FColCount) + size_t(Col)];
  }

 private:
  Integer FLevelCount = 0;
  Integer FColCount = 0;
  std::vector<TExportTitleCellKv> FCells;
};

// Rich Text Format: one table of a row per title line, record and footer line, with the grid's
// column widths, colours, fonts, alignments and borders. The body is built first, then written
// after the colour and font tables it filled.
class TDBGridKvExportAsRTF : public TDBGridKvExport {
  DECLARE_CLASS(TDBGridKvExportAsRTF, TDBGridKvExport)
 public:
  TDBGridKvExportAsRTF();
  ~TDBGridKvExportAsRTF() override;

  void ExportToStream(TStream* Stream, bool IsExportAll) override;
  void WriteSuffix() override;
  void WriteTitle(TColumnsKvList* Columns) override;
  void WriteRecord(TColumnsKvList* Columns) override;
  void WriteDataCell(TColumnKv* Column, TAxisColCellParamsKv* CellParams) override;
  void WriteFooter(TColumnsKvList* Columns, Integer FooterRow) override;
  void WriteFooterCell(Integer DataCol, Integer Row, const String& Value, TAlignment Alignment, TColor Background,
                       TFont* AFont, TColumnKv* Column) override;

 protected:
  // The document body, built first (a step of 131072 bytes).
  std::unique_ptr<TMemoryStreamKv> FCacheStream;
  // Colour keys ("%3d%3d%3d" of red, green, blue) and font names; a position is the index.
  std::unique_ptr<TStringList> ColorTblList;
  std::unique_ptr<TStringList> FontTblList;

  // Text in the system's ANSI code page (what is written is ASCII but for font names).
  void WriteRTF(const String& Text);
  void WriteRTFLine(const String& Text);
  // The font's size, style, font and colour, the background, one space, the escaped text.
  void WriteCellText(TFont* AFont, const String& Text, TColor Background);
  String GetAlignmentTag(TAlignment Alignment);
  Integer GetFontIndex(const String& FontName);
  Integer GetColorIndex(TColor Color);
  // Written in the order left, top, bottom, right.
  void WriteCellBorders(bool Left, bool Top, bool Right, bool Bottom);
  // The column's colour after the grid's OnGetCellParams.
  TColor GetDataCellColor(TColumnsKvList* Columns, Integer Index);
  // The footer's colour after the grid's OnGetFooterParams.
  TColor GetFooterCellColor(TColumnsKvList* Columns, Integer Index, Integer FooterRow);

 private:
  // "\trowd", then each column's borders, colour and right edge (Colors and Borders per column,
  // Borders as left, top, right, bottom bits), then "{\trrh0".
  void WriteRowHead(TColumnsKvList* Columns, const std::vector<Integer>& Colors, const std::vector<Byte>& Borders);
  void WriteMultiTitle(TColumnsKvList* Columns);
  void FlushLine();
  Integer PixelsPerInch();
  // Spacing above and below a cell's text: 12 twips in a flat grid, 24 otherwise.
  String CellSpacing();
  std::string FLine;
  std::unique_ptr<TFont> FColorFont;
  struct TIndexMap;
  std::unique_ptr<TIndexMap> FIndexes;
  Integer FPixelsPerInch = 0;
  bool FComplete = false;
};

// The family's binary interchange format "VCLDBIF": a twelve-byte header, one entry per column,
// then each record's values (a tag byte and its payload, little-endian), then one 0 byte. Values
// keep their type: integers, doubles (dates as day counts), ANSI, binary and wide text, nulls.
class TDBGridKvExportAsVCLDBIF : public TDBGridKvExport {
  DECLARE_CLASS(TDBGridKvExportAsVCLDBIF, TDBGridKvExport)
 public:
  void ExportToStream(TStream* Stream, bool IsExportAll) override;
  // Footers are not part of the format: nothing to sum.
  void CalcFooterValues() override {}
  void WritePrefix() override;
  void WriteSuffix() override;
  void WriteRecord(TColumnsKvList* Columns) override;
  void WriteDataCell(TColumnKv* Column, TAxisColCellParamsKv* CellParams) override;

  void WriteVCLDBIFHeader(TColumnsKvList* Columns);
  // The column's value on the current record; a lookup column's key texts as one comma text.
  void WriteVCLDBIFValue(TColumnKv* Column);
  void WriteVCLDBIFEnd();

 private:
  void Put(const void* Data, size_t Size);
  void Flush();
  std::string FPending;
};

// Makes an exporter of the class, exports the grid and frees the exporter, also on failure.
void ExportDBGridKvToStream(TDBGridKvExportClass ExportClass, TCustomDBGridKv* Grid, TStream* Stream,
                            bool IsExportAll);

// ---- Import ---------------------------------------------------------------------------------------

class TDBGridKvImport : public TObject {
  DECLARE_CLASS(TDBGridKvImport, TObject)
 public:
  TDBGridKvImport();
  ~TDBGridKvImport() override;

  TCustomDBGridKv* GetDBGridKv() const { return FDBGridKv; }
  void SetDBGridKv(TCustomDBGridKv* Value) { FDBGridKv = Value; }

  virtual void ReadPrefix() {}
  virtual void ReadSuffix() {}
  // One incoming record into the current record: ReadValue for each column in order.
  virtual void ReadRecord(TColumnsKvList* Columns);
  virtual void ReadValue(TColumnKv* Column) {}
  // IsImportAll: from the first record and the first visible column on, selection cleared.
  // A line none of whose values was stored never becomes a new record: it is left out, and the
  // import says so once as it ends (TellImportResult).
  virtual void ImportFromStream(TStream* Stream, bool IsImportAll);
  virtual void ImportFromFile(const String& FileName, bool IsImportAll);

  // What the import cannot store, as Reason says it in the family's language (the text and its
  // column, or the column and the line): a value a column refuses, the first value of the file
  // for a column it cannot write (read-only, or a memo the grid does not show as text), the first
  // extra cell of a line. Answers mrYes to skip it and go on, mrAll to skip it and every later one
  // without asking, anything else to end the import: it then raises EAbort, the values written
  // before staying. The default asks the user in the family's box ("Hata": "&Evet", "&Hayır",
  // "&Tümü"); a descendant answers for a program that imports without a user.
  virtual Integer AskImportError(const String& Reason);
  // Said once as an import ends that left lines out (Text names how many and the first); the
  // default shows the family's box "Bilgi" with "Tamam".
  virtual void TellImportResult(const String& Text);

 protected:
  TCustomDBGridKv* FDBGridKv = nullptr;
  TStream* FStream = nullptr;
  TColumnsKvList* FImpCols = nullptr;
  // The source holds no further record.
  bool Eos = false;
  // The line (the record of the interchange format) being read, from 1.
  Int64 FLine = 0;

  // What could not be stored: asks AskImportError unless IgnoreAll; All sets IgnoreAll, and an
  // answer other than Yes or All ends the import with the silent abort.
  void AskValueError(const String& Reason, bool& IgnoreAll);
  // The file has a value for a column the import cannot write: asked once per column.
  void ColumnNotWritten(TColumnKv* Column, bool& IgnoreAll);
  // A value (no empty text, no Null) went into its column: a new record with none is left out.
  // While FCheckOnly, a value that would go in.
  void ValueStored() { ++FStored; }
  // The line is read only to learn whether it has a value to store: the reader checks each value
  // as it would before storing it and writes nothing; with FQuiet it asks nothing either.
  bool FCheckOnly = false;
  bool FQuiet = false;
  // Restores where the reader stands (before the next line), to read that line again; empty for a
  // reader that cannot.
  virtual std::function<void()> LinePlace() { return nullptr; }
  // A format error: Prefix, the reader's text for it, and where (1-based line and cell).
  [[noreturn]] static void RaiseFormatError(const String& Prefix, const String& Text, Int64 Line, Int64 Cell);

 private:
  // New records for the incoming ones left; Count goes on from the records overwritten so far.
  void AddRecords(TDataSet* DataSet, bool AppendMode, Integer& Count);
  // Whether the next line has a value to store, read without writing or asking; the reader stands
  // where it stood. True without reading for a reader that cannot go back.
  bool LineHasAValue();
  // Reads the next line, which has no value to store, for its questions alone, and counts it left out.
  void LeaveOutLine();
  std::unique_ptr<TColumnsKvList> FOwnCols;
  Int64 FStored = 0;
  Int64 FLeftOut = 0;
  Int64 FFirstLeftOut = 0;
  std::vector<TColumnKv*> FToldColumns;
};

using TDBGridKvImportClass = TClassRef<TDBGridKvImport>;

DECLARE_ENUM(TImportTextSreamState, itssChar, itssTab, itssNewLine, itssEof)

// The scanner the text readers share: the data they scan, one code unit (one byte or two) at a
// time, and where the scan stands in lines and cells. The data is a memory stream's own bytes, or
// Own holding what another stream gave.
struct TImportTextScanKv {
  TBytes Own;
  const Byte* Data = nullptr;
  size_t Size = 0;
  size_t Pos = 0;
  Int64 Line = 1;
  Int64 Cell = 1;
};

// Tab-separated text in the system's ANSI code page (read whole, then scanned byte by byte), or in
// UTF-8 when it starts with UTF-8's byte-order mark, as the text export writes what the code page
// cannot hold.
class TDBGridKvImportAsText : public TDBGridKvImport {
  DECLARE_CLASS(TDBGridKvImportAsText, TDBGridKvImport)
 public:
  void ImportFromStream(TStream* Stream, bool IsImportAll) override;
  void ReadPrefix() override;
  void ReadSuffix() override;
  void ReadRecord(TColumnsKvList* Columns) override;
  void ReadValue(TColumnKv* Column) override;

 protected:
  std::function<void()> LinePlace() override;
  Char FLastChar = 0;
  TImportTextSreamState FLastState = itssEof;
  String FLastString;
  bool FIgnoreAll = false;
  // The text scanned, from ReadPrefix to ReadSuffix.
  std::unique_ptr<TImportTextScanKv> FStringStream;

  TImportTextSreamState CheckState();
  // The next character, false at the end of the data.
  bool ReadChar(Char& C);
  // Appends the run of ordinary characters of a cell that follows (no separator, end or lead
  // byte); answers its last character, or 0 when there is none.
  Char ReadPlainRun(String& Text);
  void ReadCell();

 private:
  friend class TTextImportCoreKv;
  // Per byte of the code page: its character, and whether it leads a double-byte character.
  std::vector<Char> FCharOfByte;
  std::vector<bool> FLeadByte;
  // The text was UTF-8: the scan holds it as UTF-16 units.
  bool FUtf8 = false;
};

// Tab-separated UTF-16 little-endian text; a last odd byte is not read.
class TDBGridKvImportAsUnicodeText : public TDBGridKvImport {
  DECLARE_CLASS(TDBGridKvImportAsUnicodeText, TDBGridKvImport)
 public:
  void ImportFromStream(TStream* Stream, bool IsImportAll) override;
  void ReadPrefix() override;
  void ReadRecord(TColumnsKvList* Columns) override;
  void ReadValue(TColumnKv* Column) override;

 protected:
  std::function<void()> LinePlace() override;
  Char FLastChar = 0;
  TImportTextSreamState FLastState = itssEof;
  String FLastString;
  bool FIgnoreAll = false;

  TImportTextSreamState CheckState();
  bool ReadChar(Char& C);
  Char ReadPlainRun(String& Text);
  void ReadCell();

 private:
  friend class TTextImportCoreKv;
  // The source's bytes from where the import began; the stream is left after what was scanned.
  std::unique_ptr<TImportTextScanKv> FScan;
  Int64 FStart = 0;
};

#pragma pack(push, 1)
struct TVCLDBIF_BOF {
  char Signatura[7] = {};
  Byte Version = 0;
  Integer ColCount = 0;
};
#pragma pack(pop)
static_assert(sizeof(TVCLDBIF_BOF) == 12);

// Reads what TDBGridKvExportAsVCLDBIF writes. Every length is checked against the bytes left
// before anything is read or allocated; a format error names where it happened: " (header)",
// " (header, column C)" or " (record R, column C)" with R and C counted from 1 in the stream.
class TDBGridKvImportAsVCLDBIF : public TDBGridKvImport {
  DECLARE_CLASS(TDBGridKvImportAsVCLDBIF, TDBGridKvImport)
 public:
  TDBGridKvImportAsVCLDBIF();
  ~TDBGridKvImportAsVCLDBIF() override;

  void ImportFromStream(TStream* Stream, bool IsImportAll) override;
  void ReadPrefix() override;
  void ReadRecord(TColumnsKvList* Columns) override;
  void ReadValue(TColumnKv* Column) override;

  const TVCLDBIF_BOF& GetPrefix() const { return Prefix; }

 protected:
  TVCLDBIF_BOF Prefix;
  bool FIgnoreAll = false;
  Variant LastValue;
  // One item per column entry: its name, with the entry's flag byte as the object.
  std::unique_ptr<TStringList> FieldNames;
  bool UseFieldNames = false;

  void ReadVCLDBIFPrefix();
  void ReadNextValue();
  // False at the end byte.
  bool ReadValueFromVCLDBIFStream(Variant& Value);
  void AssignVCLDBIFValue(const Variant& Value, TColumnKv* Column);
  void SetVCLDBIFFieldValue(TField* Field, TColumnKv* Column, const Variant& Value);
  std::function<void()> LinePlace() override;

 private:
  [[noreturn]] void FormatError(const String& Where);
  [[noreturn]] void ValueFormatError();
  String ValuePlace() const;
  // Bytes left to read; true when N bytes are there.
  bool Has(Int64 N) const { return N >= 0 && N <= FEnd - FPos; }
  const Byte* FData = nullptr;
  Int64 FPos = 0;
  Int64 FEnd = 0;
  Int64 FStart = 0;
  TBytes FOwnData;
  // The stream's value being read, counted from 0.
  Int64 FValueIndex = 0;
};

// ---- Clipboard ------------------------------------------------------------------------------------

// The registered clipboard formats of the grids' exchange.
extern Word CF_VCLDBIF;
extern Word CF_CSV;
extern Word CF_RICHTEXT;

// The unit's start and end, run by DBGridKvAccessoriesStartup and DBGridKvAccessoriesShutdown: the
// grid's cut, copy, paste and delete seams filled, then emptied.
void DBGridKvImpExpStartup();
void DBGridKvImpExpShutdown();

// Copy puts the selection (all of the grid when IsAll) on the clipboard as plain text, Unicode
// text, "Csv", "Rich Text Format", "VCLDBIF" and "XML Spreadsheet" at once; paste reads the first
// of "VCLDBIF", Unicode text and plain text present.
void CopyDBGridKvToClipboard(TCustomDBGridKv* Grid, bool IsAll);
void PasteDBGridKvFromClipboard(TCustomDBGridKv* Grid, bool IsAll);
void CutDBGridKvToClipboard(TCustomDBGridKv* Grid, bool IsAll);
// Deletes the selected rows (from the last), clears the cells of a rectangle or of the selected
// columns, or deletes every record (IsAll), after the question when the grid asks to confirm.
void DeleteDBGridKvSelection(TCustomDBGridKv* Grid, bool IsAll);
bool ConfirmDBGridKvDelete(TCustomDBGridKv* Grid, bool IsAll);
void StreamToClipboard(Word Format, TMemoryStream* Stream);
// Appends the clipboard's block of the format (at most its GlobalSize bytes); nothing when absent.
void ClipboardToStream(Word Format, TStream* Stream);
void StreamWriteZeroByte(TStream* Stream);
void StreamWriteZeroWideChar(TStream* Stream);

// Makes an importer of the class, imports into the grid and frees the importer, also on failure.
void ImportDBGridKvFromStream(TDBGridKvImportClass ImportClass, TCustomDBGridKv* Grid, TStream* Stream,
                              bool IsImportAll);
