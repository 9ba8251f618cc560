/*
 * Builds an XML Spreadsheet document from columns, rows and cells added in document order. Markup
 * gathers in FLine, passes through Flush into the memory stream FXMLStream, and stays there until
 * ExportToStream puts the header and the styles before it and the closing tags after it. That
 * order is needed because the style table and the column and row counts stand ahead of the cells
 * in the document but are complete only once the last cell is in. Each cell's formatting goes
 * through AddStyle, which reduces it to a text key and looks that up, so equal formattings share
 * one style name. AddColumn calls come first, then for each row BeginRow, its AddCell calls and
 * EndRow.
 */
#include "kvlib/gridextras/XMLSpreadsheetFormatKv.h"

#include <cstdio>
#include <string>
#include <unordered_map>

#include "framework/SysUtils.h"
#include "framework/WinApi.h"
#include "framework/classes/Streams.h"
#include "framework/sysutils/Encoding.h"
#include "framework/sysutils/Format.h"
#include "framework/sysutils/FormatSettings.h"

// The ids given out for registered names lie between 0xC000 and 0xFFFF, so the narrowing to Word
// loses nothing; a failed registration leaves 0.
Word CF_XMLSpreadsheetKv = Word(RegisterClipboardFormatW(L"XML Spreadsheet"));

// Must stay defined above SpShNumberFormatsUnit: globals of one source file are constructed in
// order of definition and destroyed in reverse, so the array exists whenever the unit object fills
// or empties it.
String SpShBuiltInNumberFormatsKv[SpShBuiltInNumberFormatCountKv];

namespace {

struct TSpShNumberFormatsUnit {
  TSpShNumberFormatsUnit() {
    const struct {
      Integer Index;
      const wchar_t* Format;
    } Formats[] = {
        {1, L"0"},
        {2, L"0.00"},
        {3, L"#,##0"},
        {4, L"#,##0.00"},
        {9, L"0%"},
        {10, L"0.00%"},
        {11, L"0.00E+00"},
        {12, L"# ?/?"},
        {13, L"# ?\?/??"},
        {14, L"mm-dd-yy"},
        {15, L"d-mmm-yy"},
        {16, L"d-mmm"},
        {17, L"mmm-yy"},
        {18, L"h:nn AM/PM"},
        {19, L"h:nn:ss AM/PM"},
        {20, L"h:nn"},
        {21, L"h:nn:ss"},
        {22, L"m/d/yy h:nn"},
        {37, L"#,##0; (#,##0)"},
        {38, L"#,##0;[Red](#,##0)"},
        {39, L"#,##0.00;(#,##0.00)"},
        {40, L"#,##0.00;[Red](#,##0.00)"},
        {45, L"nn:ss"},
        {46, L"[h]:nn:ss"},
        {47, L"nnss.0"},
        {48, L"##0.0E+0"},
        {49, L"@"},
    };
    for (const auto& F : Formats) SpShBuiltInNumberFormatsKv[F.Index] = F.Format;
  }
  ~TSpShNumberFormatsUnit() {
    // Swapping with a fresh String gives the text's memory back at once, while the element itself
    // stays a valid empty string.
    for (String& Format : SpShBuiltInNumberFormatsKv) String().swap(Format);
  }
} SpShNumberFormatsUnit;

}  // namespace

namespace {

// Writes one code point in one to four bytes. U+20AC takes the three-byte branch: 0xE0 | 2, 0x80 |
// 0x02, 0x80 | 0x2C, which is E2 82 AC. Surrogates must be joined or dropped beforehand, as
// AppendXMLTextKv does.
void AppendUtf8(std::string& To, uint32_t Code) {
  if (Code < 0x80) {
    To += char(Code);
  } else if (Code < 0x800) {
    To += char(0xC0 | (Code >> 6));
    To += char(0x80 | (Code & 0x3F));
  } else if (Code < 0x10000) {
    To += char(0xE0 | (Code >> 12));
    To += char(0x80 | ((Code >> 6) & 0x3F));
    To += char(0x80 | (Code & 0x3F));
  } else {
    To += char(0xF0 | (Code >> 18));
    To += char(0x80 | ((Code >> 12) & 0x3F));
    To += char(0x80 | ((Code >> 6) & 0x3F));
    To += char(0x80 | (Code & 0x3F));
  }
}

void AppendNumber(std::string& To, Int64 Value) { To += std::to_string(Value); }

void Attr(std::string& To, const char* Name, const String& Value) {
  To += ' ';
  To += Name;
  To += "=\"";
  AppendXMLTextKv(To, Value, true);
  To += '"';
}

// Writes the value as it stands, without escaping, so it is only for texts known to hold no markup
// characters, such as "1" or a colour. Anything that comes from a caller belongs in the String
// overload.
void Attr(std::string& To, const char* Name, const char* Value) {
  To += ' ';
  To += Name;
  To += "=\"";
  To += Value;
  To += '"';
}

void Attr(std::string& To, const char* Name, Int64 Value) {
  To += ' ';
  To += Name;
  To += "=\"";
  AppendNumber(To, Value);
  To += '"';
}

std::string ColorText(TColor Color) {
  const TColorRef Rgb = ColorToRGB(Color);
  char Text[8];
  // TColorRef holds red in its lowest byte, while the document wants red first: 0x000000FF gives
  // "#FF0000". The buffer fits exactly: the sign, six digits and the terminating zero.
  std::snprintf(Text, sizeof Text, "#%02X%02X%02X", unsigned(Rgb & 0xFF), unsigned((Rgb >> 8) & 0xFF),
                unsigned((Rgb >> 16) & 0xFF));
  return Text;
}

void Indent(std::string& To, int Spaces) { To.append(size_t(Spaces), ' '); }

// The compared fields of a style as one key: all but the number, the name and the merge spans.
std::string StyleKey(const TSpShStyleKv& S) {
  std::string K;
  auto Num = [&K](Int64 V) {
    K += std::to_string(V);
    K += '|';
  };
  // The length in front keeps neighbouring texts apart even when a text contains '|' or ':'.
  // "Arial" starts with "5:" and is followed by its raw character bytes, so two different styles
  // cannot give the same key.
  auto Text = [&K](const String& V) {
    K += std::to_string(V.size());
    K += ':';
    K.append(reinterpret_cast<const char*>(V.data()), V.size() * sizeof(Char));
    K += '|';
  };
  // A field added to TSpShStyleKv that changes the output has to be added here too; otherwise
  // styles differing only in that field would be merged into the first one.
  Num(Integer(S.AlignmentHorizontal));
  Num(Integer(S.AlignmentVertical));
  Num(S.AlignmentRotate);
  Num(S.AlignmentWrapText);
  for (const TSpShBorderKv& B : S.Border) {
    Num(B.Set);
    Num(B.Weight);
    Num(Int64(B.Color));
  }
  Num(Integer(S.Interior.Pattern));
  Num(Int64(S.Interior.Color));
  Text(S.Font.Name);
  Num(S.Font.CharSet);
  Text(S.Font.Family);
  Num(S.Font.Size);
  Num(Int64(S.Font.Color));
  Num(Int64(S.Font.Style.ToInt()));
  Text(S.SpShNumberFormat);
  return K;
}

// Indexed by the ordinals of the alignment enums and by the position in Border, so the order must
// follow those declarations. The empty first entries stand for the default, which ExportToStream
// never looks up.
const char* const HorizontalNames[] = {"", "Left", "Right", "Center"};
const char* const VerticalNames[] = {"", "Top", "Center", "Bottom"};
const char* const BorderPositions[] = {"Left", "Top", "Right", "Bottom"};

}  // namespace

void AppendXMLTextKv(std::string& To, const String& Text, bool Attribute) {
  const size_t N = Text.size();
  for (size_t I = 0; I < N; ++I) {
    const uint32_t C = Text[I];
    switch (C) {
      case '&':
        To += "&amp;";
        continue;
      case '<':
        To += "&lt;";
        continue;
      case '>':
        To += "&gt;";
        continue;
      case '"':
        To += Attribute ? "&quot;" : "\"";
        continue;
      case '\r':
        // A reader turns a bare CR into LF (and any break in an attribute into a space).
        To += "&#13;";
        continue;
      case '\t':
      case '\n':
        if (Attribute)
          To += C == '\t' ? "&#9;" : "&#10;";
        else
          To += char(C);
        continue;
      default:
        break;
    }
    // TAB, LF and CR were dealt with in the switch, so what is left below 0x20 is not allowed in
    // XML 1.0.
    if (C < 0x20 || C == 0xFFFE || C == 0xFFFF) continue;
    if (C >= 0xD800 && C <= 0xDBFF) {
      if (I + 1 < N && Text[I + 1] >= 0xDC00 && Text[I + 1] <= 0xDFFF) {
        // A surrogate pair becomes one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
        // = 0x1F600. The low half is then skipped; without a partner the high half is dropped and
        // the next unit is judged by itself.
        AppendUtf8(To, 0x10000 + ((C - 0xD800) << 10) + (uint32_t(Text[I + 1]) - 0xDC00));
        ++I;
      }
      continue;
    }
    if (C >= 0xDC00 && C <= 0xDFFF) continue;
    AppendUtf8(To, C);
  }
}

// Maps a style's key to its position in FStyles. Positions remain valid when the vector grows,
// which pointers to its elements would not.
struct TXMLSpreadsheetExportKv::TStyleIndex {
  std::unordered_map<std::string, size_t> First;
};

TXMLSpreadsheetExportKv::TXMLSpreadsheetExportKv()
    : FXMLStream(std::make_unique<TStringStream>(String(), TEncoding::UTF8())),
      FStyleIndex(std::make_unique<TStyleIndex>()) {
  // The default style takes position 0 and number 64, so the first style added by a cell becomes
  // "s65". Its key is that of an untouched InitializeStyle result, hence cells with such a style
  // need no style attribute.
  TSpShStyleKv Default;
  InitializeStyle(Default);
  Default.StyleNum = 64;
  Default.StyleName = L"Default";
  FStyles.push_back(Default);
  FStyleIndex->First.emplace(StyleKey(Default), 0);
}

// Defined here rather than in the header because the unique_ptr members need the complete types of
// the stream and the style index to delete them.
TXMLSpreadsheetExportKv::~TXMLSpreadsheetExportKv() = default;

void TXMLSpreadsheetExportKv::InitializeStyle(TSpShStyleKv& Style) {
  // Also resets the number to 0, which tells AddStyle to assign a number and a name.
  Style = TSpShStyleKv();
  Style.Font.Family = L"Swiss";
}

void TXMLSpreadsheetExportKv::SetFont(TSpShStyleKv& Style, TFont* Font) {
  Style.Font.Name = Font->GetName();
  Style.Font.Size = Font->GetSize();
  Style.Font.Style = Font->GetStyle();
  Style.Font.Color = Font->GetColor();
}

void TXMLSpreadsheetExportKv::Flush() {
  if (!FLine.empty()) FXMLStream->WriteBuffer(FLine.data(), Integer(FLine.size()));
  FLine.clear();
}

void TXMLSpreadsheetExportKv::AddColumn(Integer ColumnWidth) {
  // Points, with "." whatever the user's settings.
  TFormatSettings Dot = FormatSettings;
  Dot.DecimalSeparator = L'.';
  Dot.ThousandSeparator = L',';
  Indent(FLine, 4);
  FLine += "<Column";
  // At 96 pixels to 72 points, 100 pixels give 75 and 65 give 48.75. The width is a fraction in
  // general, hence the fixed decimal separator.
  Attr(FLine, "ss:Width", FloatToStr(Extended(ColumnWidth) * 72 / 96, Dot));
  Attr(FLine, "ss:AutoFitWidth", "0");
  FLine += "/>\r\n";
  Flush();
  ++FColCount;
}

void TXMLSpreadsheetExportKv::BeginRow() {
  Indent(FLine, 4);
  FLine += "<Row>\r\n";
}

void TXMLSpreadsheetExportKv::EndRow() {
  Indent(FLine, 4);
  FLine += "</Row>\r\n";
  Flush();
  // The count goes into the document's table element, so a row counts only once it is ended.
  ++FRowCount;
}

String TXMLSpreadsheetExportKv::AddStyle(const TSpShStyleKv& Style) {
  std::string Key = StyleKey(Style);
  auto It = FStyleIndex->First.find(Key);
  if (It != FStyleIndex->First.end()) return FStyles[It->second].StyleName;
  TSpShStyleKv Added = Style;
  // A style arriving with its own number keeps that number and its name. Otherwise numbering goes
  // on from the last style in the list, not from the highest one.
  if (Added.StyleNum == 0) {
    Added.StyleNum = FStyles.back().StyleNum + 1;
    Added.StyleName = L"s" + IntToStr(Added.StyleNum);
  }
  FStyles.push_back(Added);
  FStyleIndex->First.emplace(std::move(Key), FStyles.size() - 1);
  return Added.StyleName;
}

void TXMLSpreadsheetExportKv::AddCell(const TSpShStyleKv& Style, Integer ColIndex, const String& CellValue,
                                      const String& CellType) {
  const String Name = AddStyle(Style);
  Indent(FLine, 6);
  FLine += "<Cell";
  if (ColIndex > 0) Attr(FLine, "ss:Index", Int64(ColIndex));
  if (Name != L"Default") Attr(FLine, "ss:StyleID", Name);
  // The spans are taken from the cell and not from the shared style, since they are no part of the
  // key: cells that differ only in merging use the same style.
  if (Style.MergeCells.ColSpan > 0) Attr(FLine, "ss:MergeAcross", Int64(Style.MergeCells.ColSpan));
  if (Style.MergeCells.RowSpan > 0) Attr(FLine, "ss:MergeDown", Int64(Style.MergeCells.RowSpan));
  FLine += "><Data";
  Attr(FLine, "ss:Type", CellType);
  FLine += '>';
  AppendXMLTextKv(FLine, CellValue, false);
  FLine += "</Data></Cell>\r\n";
  // Very long rows are passed on in portions. This can happen in the middle of a row, because
  // FLine holds only finished elements at this point.
  if (FLine.size() >= 65536) Flush();
}

void TXMLSpreadsheetExportKv::ExportToStream(TStream* Stream) {
  // Cells added since the last flush must be in the stream before its size is taken below. Nothing
  // is reset, so a second export writes the same document again with whatever was added in
  // between.
  Flush();
  std::string D;
  D += "<?xml version=\"1.0\"?>\r\n";
  D += "<?mso-application progid=\"Excel.Sheet\"?>\r\n";
  D += "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"\r\n";
  D += " xmlns:o=\"urn:schemas-microsoft-com:office:office\"\r\n";
  D += " xmlns:x=\"urn:schemas-microsoft-com:office:excel\"\r\n";
  D += " xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"\r\n";
  D += " xmlns:html=\"http://www.w3.org/TR/REC-html40\">\r\n";
  D += "  <Styles>\r\n";
  for (const TSpShStyleKv& S : FStyles) {
    D += "  <Style";
    Attr(D, "ss:ID", S.StyleName);
    D += ">\r\n";
    if (!S.SpShNumberFormat.empty()) {
      D += "    <NumberFormat";
      Attr(D, "ss:Format", S.SpShNumberFormat);
      D += "/>\r\n";
    }
    if (S.AlignmentHorizontal != haDefaultKv || S.AlignmentVertical != vaDefaultKv || S.AlignmentRotate != 0 ||
        S.AlignmentWrapText) {
      D += "    <Alignment";
      if (S.AlignmentHorizontal != haDefaultKv) Attr(D, "ss:Horizontal", HorizontalNames[Integer(S.AlignmentHorizontal)]);
      if (S.AlignmentVertical != vaDefaultKv) Attr(D, "ss:Vertical", VerticalNames[Integer(S.AlignmentVertical)]);
      if (S.AlignmentRotate != 0) Attr(D, "ss:Rotate", Int64(S.AlignmentRotate));
      if (S.AlignmentWrapText) Attr(D, "ss:WrapText", "1");
      D += "/>\r\n";
    }
    // The Borders element is written only when at least one side is set.
    bool AnyBorder = false;
    for (const TSpShBorderKv& B : S.Border) AnyBorder = AnyBorder || B.Set;
    if (AnyBorder) {
      D += "    <Borders>\r\n";
      for (int I = 0; I < 4; ++I) {
        const TSpShBorderKv& B = S.Border[I];
        if (!B.Set) continue;
        D += "      <Border";
        Attr(D, "ss:LineStyle", "Continuous");
        Attr(D, "ss:Weight", Int64(B.Weight));
        Attr(D, "ss:Position", BorderPositions[I]);
        Attr(D, "ss:Color", ColorText(B.Color).c_str());
        D += "/>\r\n";
      }
      D += "    </Borders>\r\n";
    }
    D += "    <Font";
    if (!S.Font.Name.empty()) Attr(D, "ss:FontName", S.Font.Name);
    if (S.Font.Style.Contains(fsBold)) Attr(D, "ss:Bold", "1");
    if (S.Font.Style.Contains(fsItalic)) Attr(D, "ss:Italic", "1");
    if (S.Font.Style.Contains(fsUnderline)) Attr(D, "ss:Underline", "Single");
    if (S.Font.Style.Contains(fsStrikeOut)) Attr(D, "ss:StrikeThrough", "1");
    // clDefault means that no colour was chosen; the attribute is left out and the reading program
    // decides.
    if (S.Font.Color != clDefault) Attr(D, "ss:Color", ColorText(S.Font.Color).c_str());
    Attr(D, "ss:Size", Int64(S.Font.Size));
    D += "/>\r\n";
    if (S.Interior.Color != clDefault) {
      D += "    <Interior";
      Attr(D, "ss:Color", ColorText(S.Interior.Color).c_str());
      Attr(D, "ss:Pattern", "Solid");
      D += "/>\r\n";
    }
    D += "  </Style>\r\n";
  }
  D += "  </Styles>\r\n";
  D += "  <Worksheet ss:Name=\"Sheet1\">\r\n";
  D += "  <Table";
  Attr(D, "ss:ExpandedColumnCount", Int64(FColCount));
  Attr(D, "ss:ExpandedRowCount", Int64(FRowCount));
  Attr(D, "x:FullColumns", "1");
  Attr(D, "x:FullRows", "1");
  D += ">\r\n";
  const Int64 Size = FXMLStream->GetSize();
  const std::string Closing = "  </Table>\r\n  </Worksheet>\r\n</Workbook>\r\n";
  Stream->WriteBuffer(D.data(), Integer(D.size()));
  const Byte* Body = static_cast<const Byte*>(FXMLStream->GetMemory());
  for (Int64 Done = 0; Done < Size;) {
    // WriteBuffer takes an Integer count, so a large body goes out in pieces of at most 1 GiB: 2.5
    // GiB take three writes.
    const Integer Piece = Integer(std::min<Int64>(Size - Done, Int64(1) << 30));
    Stream->WriteBuffer(Body + Done, Piece);
    Done += Piece;
  }
  Stream->WriteBuffer(Closing.data(), Integer(Closing.size()));
}
