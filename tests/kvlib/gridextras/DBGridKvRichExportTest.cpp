// The rich writers: RTF and the XML spreadsheet. Golden documents, the table geometry, escaping of
// cell texts, multi-level titles, the typing of spreadsheet cells, hostile cell texts, and that
// the program's number formatting never changes.

#include <random>
#include <string>
#include <vector>

#include "framework/Graphics.h"
#include "framework/sysutils/Encoding.h"
#include "framework/sysutils/FormatSettings.h"
#include "kvlib/gridextras/DBGridKvXMLSpreadsheetExp.h"
#include "tests/kvlib/gridextras/DBGridKvImpExpTestUtil.h"

using namespace impexptest;

namespace {

std::string Text(const TBytes& B) { return std::string(B.begin(), B.end()); }

bool Has(const std::string& S, const std::string& Part) { return S.find(Part) != std::string::npos; }

// Format needs three unsigned conversions, filled in the order red, green, blue. ColorToRGB first
// resolves a system colour such as clBtnFace, so the expected text follows the machine's own
// scheme. Red sits in the lowest byte: clYellow is 0x00FFFF and gives FFFF00 with "%02X%02X%02X".
std::string Rgb(TColor Color, const char* Format) {
  const TColorRef C = ColorToRGB(Color);
  char Buf[64];
  std::snprintf(Buf, sizeof Buf, Format, unsigned(C & 0xFF), unsigned((C >> 8) & 0xFF), unsigned((C >> 16) & 0xFF));
  return Buf;
}

// Columns over a table of a text and a float field (three columns: a second float), Tahoma 8 in
// black, colours pinned: white cells, silver titles, a yellow footer with the sum of Tutar.
struct TPinnedGrid {
  // Declared before F because members are built in the order of declaration: the locale must be
  // pinned before the fixture makes its fields and columns.
  TFormatScope Format{L"en-US"};
  TImpExpFixture F;
  // The table has all three fields either way; the flag only decides whether the grid shows Kur.
  // That is why TwoRecords can fill three values for both shapes.
  explicit TPinnedGrid(bool ThreeColumns = false)
      : F({{L"Ad", ftWideString, 20}, {L"Tutar", ftFloat}, {L"Kur", ftFloat}},
          ThreeColumns ? std::initializer_list<const wchar_t*>{L"Ad", L"Tutar", L"Kur"}
                       : std::initializer_list<const wchar_t*>{L"Ad", L"Tutar"}) {
    TFont* Font = F.Grid->GetFont();
    Font->SetName(L"Tahoma");
    Font->SetSize(8);
    Font->SetColor(clBlack);
    F.Grid->SetFooterRowCount(1);
    for (Integer I = 0; I < F.Grid->GetColumns()->GetCount(); ++I) {
      TColumnKv* C = F.Column(I);
      // Widths are 64, 100 and 136 pixels. The edges and widths that the tests expect are derived
      // from them: at 96 dpi a pixel is 15 twips in RTF and 0.75 points in the spreadsheet.
      C->SetWidth(64 + 36 * I);
      C->SetColor(clWhite);
      C->GetTitle()->SetColor(clSilver);
      C->GetFooter()->SetColor(clYellow);
    }
    F.Column(1)->GetFooter()->SetValueType(fvtSum);
    // Brings the grid up to date with the widths, footer and fonts set above before a test exports
    // it.
    F.Grid->LayoutChanged();
  }
  // Tutar adds up to 3.75, which the footers are expected to show. The table is left on the second
  // record, so a test that checks the restored record number calls First() before it exports.
  void TwoRecords() {
    F.Table->AppendRecord({L"Kalem", 1.5, 1.0});
    F.Table->AppendRecord({L"Defter", 2.25, 2.0});
  }
};

// The true asks for the whole grid; with false the writers take the selection or, without one, the
// current cell.
std::string RTFOf(TCustomDBGridKv* Grid) { return Text(Export<TDBGridKvExportAsRTF>(Grid, true)); }

// The options reach the writer through the callback, before the export runs. An empty set gives
// the plain form, with white interiors and typed data.
std::string XMLOf(TCustomDBGridKv* Grid, TExportAsXMLSpShOptionsKv Options = {}) {
  return Text(Export<TDBGridKvExportAsXMLSpreadsheet>(
      Grid, true, [&](TDBGridKvExportAsXMLSpreadsheet* W) { W->SetOptions(Options); }));
}

// The row head's cell definitions: four borders, a colour and the right edge.
std::string RTFCellDef(const std::string& Borders, int Color, int Edge) {
  // Borders lists the sides in the order they are written, and a side left out is how a merged
  // title loses its inner line. Edge is the distance from the left end of the row in twips, not
  // the cell's own width.
  std::string S;
  for (char B : Borders) S += std::string("\\clbrdr") + B + "\\brdrs\\brdrcf0\r\n";
  return S + "\\clshdng10000\\clcfpat" + std::to_string(Color) + "\\cellx" + std::to_string(Edge) + "\r\n";
}

// Fits only the two-column TPinnedGrid: 64 pixels * 15 = 960 twips, and (64 + 100) * 15 = 2460.
// Each string in Cells holds the formatting words, the space that ends them and the escaped text;
// the braces and \\cell are added here.
std::string RTFRow(int Color, const std::vector<std::string>& Cells) {
  std::string S = "\\trowd\\trgaph40\r\n" + RTFCellDef("ltbr", Color, 960) + RTFCellDef("ltbr", Color, 2460) +
                  "{\\trrh0\r\n";
  for (const std::string& C : Cells) S += "\\pard\\intbl{" + C + "\\cell}\r\n";
  return S + "\\pard\\intbl\\row}\r\n";
}

// An RTF document is unbroken when its groups balance and it holds only printable ASCII and
// line breaks.
bool RTFWellFormed(const std::string& Doc) {
  int Depth = 0;
  for (size_t I = 0; I < Doc.size(); ++I) {
    const unsigned char C = Doc[I];
    if (C >= 0x80 || (C < 0x20 && C != '\r' && C != '\n')) return false;
    // The character after a backslash is skipped, so the escaped braces \\{ and \\} do not count
    // as groups.
    if (C == '\\') {
      ++I;
      continue;
    }
    if (C == '{') ++Depth;
    // A depth below zero fails at once. Otherwise "}{" would pass, because its count ends at zero.
    if (C == '}' && --Depth < 0) return false;
  }
  return Depth == 0;
}

// A small well-formedness check of what the spreadsheet writer produces: tags balance, attribute
// values are quoted and hold no "<", "&" starts only an entity, every byte sequence is UTF-8 and no
// character is one XML 1.0 forbids.
bool XMLWellFormed(const std::string& Doc, std::string& Why) {
  // Holds the names of the elements still open, innermost last. The scan takes one character,
  // entity, declaration or tag at a time, and each failure stores its reason in Why before it
  // returns false through the comma operator.
  std::vector<std::string> Open;
  for (size_t I = 0; I < Doc.size();) {
    const unsigned char C = Doc[I];
    if (C < 0x20 && C != '\t' && C != '\r' && C != '\n') return Why = "control " + std::to_string(C), false;
    if (C >= 0x80) {
      // The lead byte gives the length of the sequence. 0x80 to 0xBF are continuation bytes, which
      // cannot start one, so they get length 0 and fail.
      const int Len = C >= 0xF0 ? 4 : C >= 0xE0 ? 3 : C >= 0xC0 ? 2 : 0;
      if (Len == 0 || I + Len > Doc.size()) return Why = "bad UTF-8", false;
      // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
      // for four. For C3 A7 this is 3, then (3 << 6) | 0x27 = 0xE7.
      uint32_t Code = C & (0xFF >> (Len + 1));
      for (int K = 1; K < Len; ++K) {
        if ((Doc[I + K] & 0xC0) != 0x80) return Why = "bad UTF-8", false;
        Code = (Code << 6) | (Doc[I + K] & 0x3F);
      }
      // Lone surrogates would show up here as three-byte sequences. A proper pair has to arrive as
      // one four-byte sequence, which passes.
      if ((Code >= 0xD800 && Code <= 0xDFFF) || Code == 0xFFFE || Code == 0xFFFF) return Why = "surrogate", false;
      I += size_t(Len);
      continue;
    }
    if (C == '&') {
      const size_t End = Doc.find(';', I);
      // Without a closing ";" the entity is empty and fails the list below. The list is narrower
      // than XML itself: &apos; is refused, for example.
      const std::string Entity = End == std::string::npos ? "" : Doc.substr(I, End - I + 1);
      if (Entity != "&amp;" && Entity != "&lt;" && Entity != "&gt;" && Entity != "&quot;" && Entity != "&#13;" &&
          Entity != "&#9;" && Entity != "&#10;")
        return Why = "entity " + Entity, false;
      I = End + 1;
      continue;
    }
    // Each ">" that ends a tag is consumed by the tag branch below, so one met here stands in a
    // text. XML would mostly accept it, but this check demands &gt;.
    if (C == '>') return Why = "stray >", false;
    if (C != '<') {
      ++I;
      continue;
    }
    // Must come before the tag branch: "?" is not a name character, so a declaration would be
    // reported as a tag without a name.
    if (Doc.compare(I, 2, "<?") == 0) {
      const size_t End = Doc.find("?>", I);
      if (End == std::string::npos) return Why = "open declaration", false;
      I = End + 2;
      continue;
    }
    const bool Closing = Doc.compare(I, 2, "</") == 0;
    size_t P = I + (Closing ? 2 : 1);
    const size_t NameStart = P;
    while (P < Doc.size() && (std::isalnum((unsigned char)Doc[P]) || Doc[P] == ':')) ++P;
    const std::string Name = Doc.substr(NameStart, P - NameStart);
    if (Name.empty()) return Why = "tag without a name", false;
    // Attributes: name="value" with no "<" or raw quote inside.
    for (;;) {
      while (P < Doc.size() && std::isspace((unsigned char)Doc[P])) ++P;
      if (P >= Doc.size()) return Why = "open tag", false;
      if (Doc[P] == '>' || Doc.compare(P, 2, "/>") == 0) break;
      const size_t Eq = Doc.find('=', P);
      if (Eq == std::string::npos || Doc[Eq + 1] != '"') return Why = "unquoted attribute in " + Name, false;
      const size_t Close = Doc.find('"', Eq + 2);
      if (Close == std::string::npos) return Why = "open attribute", false;
      const std::string Value = Doc.substr(Eq + 2, Close - Eq - 2);
      if (Value.find('<') != std::string::npos) return Why = "< in attribute", false;
      // compare gives 0 on a match, so the chain is true only when none of the entities starts at
      // this "&". The search then goes on one character later, so every "&" in the value is looked
      // at.
      for (size_t A = Value.find('&'); A != std::string::npos; A = Value.find('&', A + 1))
        if (Value.compare(A, 5, "&amp;") && Value.compare(A, 6, "&quot;") && Value.compare(A, 4, "&lt;") &&
            Value.compare(A, 4, "&gt;") && Value.compare(A, 4, "&#9;") && Value.compare(A, 5, "&#10;") &&
            Value.compare(A, 5, "&#13;"))
          return Why = "raw & in attribute", false;
      P = Close + 1;
    }
    // A self-closing tag has no content and never enters Open.
    if (Doc.compare(P, 2, "/>") == 0) {
      I = P + 2;
    } else {
      I = P + 1;
      if (Closing) {
        // A closing tag must name the innermost open element, so crossed tags such as
        // <a><b></a></b> fail although their counts agree.
        if (Open.empty() || Open.back() != Name) return Why = "unbalanced </" + Name + ">", false;
        Open.pop_back();
      } else {
        Open.push_back(Name);
      }
    }
  }
  if (!Open.empty()) return Why = "unclosed " + Open.back(), false;
  return true;
}

// The type of the n-th cell (0-based) of the document.
std::string XMLCellType(const std::string& Doc, size_t N) {
  // Cells are counted through the whole document, row by row and titles first. With two columns
  // and one title row, 0 and 1 are titles and the first record starts at 2. At moves on by 15, the
  // length of the searched text, so it ends on the first character of the type.
  size_t At = 0;
  for (size_t I = 0; I <= N; ++I) {
    At = Doc.find("<Data ss:Type=\"", At);
    if (At == std::string::npos) return "<none>";
    At += 15;
  }
  return Doc.substr(At, Doc.find('"', At) - At);
}

// The data of the n-th cell (0-based) of the document, as written.
std::string XMLCellData(const std::string& Doc, size_t N) {
  // Counts as XMLCellType does. The result is the raw text between the tags with its entities
  // unresolved, so callers compare against "a&lt;b" rather than "a<b".
  size_t At = 0;
  for (size_t I = 0; I <= N; ++I) {
    At = Doc.find("<Data ", At);
    if (At == std::string::npos) return "<none>";
    At += 6;
  }
  const size_t Begin = Doc.find('>', At) + 1;
  return Doc.substr(Begin, Doc.find("</Data>", Begin) - Begin);
}

}  // namespace

// ---- RTF ---------------------------------------------------------------------------------------------

TEST(DBGridKvRTFExport, GoldenDocument) {
  TPinnedGrid G;
  G.TwoRecords();
  // The row colours are indexes into the colour table: 0 black, 1 white, 2 button face, 3 the
  // titles' silver, 4 the footer's yellow. \\fs counts half points, so size 8 is \\fs16. Ad has no
  // footer value and gives an empty cell, while Tutar's footer is 1.5 + 2.25 = 3.75.
  const std::string Expected =
      "{\\rtf0\\ansi\r\n{\\colortbl\\red0\\green0\\blue0;\\red255\\green255\\blue255;" +
      Rgb(clBtnFace, "\\red%u\\green%u\\blue%u;") +
      "\\red192\\green192\\blue192;\\red255\\green255\\blue0;}\r\n"
      "{\\fonttbl\\f0\\fnil Tahoma;}\r\n" +
      RTFRow(3, {"\\ql\\sb24\\sa24\\fs16\\f0\\cf0\\cb3 Ad", "\\ql\\sb24\\sa24\\fs16\\f0\\cf0\\cb3 Tutar"}) +
      RTFRow(1, {"\\ql\\sb24\\sa24\\fs16\\f0\\cf0\\cb1 Kalem", "\\qr\\sb24\\sa24\\fs16\\f0\\cf0\\cb1 1.5"}) +
      RTFRow(1, {"\\ql\\sb24\\sa24\\fs16\\f0\\cf0\\cb1 Defter", "\\qr\\sb24\\sa24\\fs16\\f0\\cf0\\cb1 2.25"}) +
      RTFRow(4, {"\\ql\\sb24\\sa24\\fs16\\f0\\cf0\\cb4 ", "\\qr\\sb24\\sa24\\fs16\\f0\\cf0\\cb4 3.75"}) + "}";
  EXPECT_EQ(RTFOf(G.F.Grid), Expected);
  // A flat grid spaces its cells by 12 twips.
  G.F.Grid->SetFlat(true);
  EXPECT_TRUE(Has(RTFOf(G.F.Grid), "{\\qr\\sb12\\sa12\\fs16"));
}

TEST(DBGridKvRTFExport, CellEdgesFontsAndColourTable) {
  TPinnedGrid G(true);
  // The third edge is 2460 + 75 * 15 = 3585 twips, which shows that the edges add up across
  // columns.
  G.F.Column(2)->SetWidth(75);
  G.F.Table->AppendRecord({L"Kalem", 1.5, 1.0});
  G.F.Grid->SetFooterRowCount(0);
  TFont* TitleFont = G.F.Column(0)->GetTitle()->GetFont();
  // Size 10 becomes \\fs20. The font words have a fixed order: size, styles, font index, text
  // colour, background.
  TitleFont->SetSize(10);
  TitleFont->SetStyle({fsBold});
  std::string Doc = RTFOf(G.F.Grid);
  EXPECT_TRUE(Has(Doc, "\\cellx960\r\n")) << Doc;
  EXPECT_TRUE(Has(Doc, "\\cellx2460\r\n"));
  EXPECT_TRUE(Has(Doc, "\\cellx3585\r\n"));
  EXPECT_TRUE(Has(Doc, "\\fs20\\b\\f0\\cf0\\cb3 Ad\\cell}"));
  // Every style bit in its place.
  TitleFont->SetStyle({fsBold, fsItalic, fsUnderline, fsStrikeOut});
  EXPECT_TRUE(Has(RTFOf(G.F.Grid), "\\fs20\\b\\i\\strike\\ul\\f0"));
  // Black, white and button face lead the table even when no cell uses them.
  G.F.Grid->GetFont()->SetColor(clRed);
  TitleFont->SetColor(clRed);
  for (Integer I = 0; I < 3; ++I) {
    G.F.Column(I)->SetColor(clLime);
    G.F.Column(I)->GetTitle()->SetColor(clBlue);
  }
  Doc = RTFOf(G.F.Grid);
  EXPECT_TRUE(Has(Doc, "{\\colortbl\\red0\\green0\\blue0;\\red255\\green255\\blue255;" +
                           Rgb(clBtnFace, "\\red%u\\green%u\\blue%u;") + "\\red0\\green0\\blue255;"))
      << Doc;
  // No text is black any more, so index 0 must not appear as a text colour. The borders still
  // write \\brdrcf0, but that does not contain \\cf0 with its backslash and so does not match.
  EXPECT_FALSE(Has(Doc, "\\cf0"));
}

TEST(DBGridKvRTFExport, CellTextsAreEscaped) {
  TPinnedGrid G;
  struct {
    const wchar_t* Cell;
    const char* Written;
  } const Cases[] = {
      {L"a{b}", "a\\{b\\}"},
      {L"c:\\yol", "c:\\\\yol"},
      {L"\u00E7", "\\u231?"},
      {L"\uFF01", "\\u-255?"},
      {L"\U0001F600", "\\u-10179?\\u-8704?"},
      {L"a\tb", "a\\tab b"},
      {L"1\r\n2\n3\r4", "1\\line 2\\line 3\\line 4"},
      {L"a\x01" L"b\x0B" L"c", "abc"},
  };
  for (const auto& C : Cases) {
    G.F.Table->AppendRecord({C.Cell, 1.0});
    const std::string Doc = RTFOf(G.F.Grid);
    EXPECT_TRUE(Has(Doc, std::string("\\cb1 ") + C.Written + "\\cell}")) << C.Written << "\n" << Doc;
    EXPECT_TRUE(RTFWellFormed(Doc)) << C.Written;
    // Deletes the record just appended, so each document holds a single data row and an earlier
    // case cannot satisfy the next search.
    G.F.Table->Delete();
  }
  // A font name goes through the same escaping.
  G.F.Grid->GetFont()->SetName(L"A}B\u00E7");
  G.F.Table->AppendRecord({L"x", 1.0});
  const std::string Doc = RTFOf(G.F.Grid);
  EXPECT_TRUE(Has(Doc, "{\\fonttbl\\f0\\fnil A\\}B\\u231?;}")) << Doc;
  EXPECT_TRUE(RTFWellFormed(Doc));
}

namespace {

// Captions Ad, Para|Tutar and Para|Kur: "Para" over the last two; Ad alone spans both levels.
void TwoTitleLevels(TPinnedGrid& G) {
  // The "|" separates the levels of a caption, and neighbours with the same upper part share one
  // cell there. G must have been built with three columns.
  G.F.Column(1)->GetTitle()->SetCaption(L"Para|Tutar");
  G.F.Column(2)->GetTitle()->SetCaption(L"Para|Kur");
  G.F.Grid->SetUseMultiTitle(true);
  G.F.Grid->SetFooterRowCount(0);
  G.F.Grid->LayoutChanged();
}

}  // namespace

TEST(DBGridKvRTFExport, MultiLevelTitlesMergeWithOuterBordersOnly) {
  TPinnedGrid G(true);
  TwoTitleLevels(G);
  // Gives the upper level a colour of its own. It is written first, so gray takes index 3 and the
  // lowest level's silver index 4, and the expectations can tell the two rows apart.
  G.F.Grid->SetFixedColor(clGray);
  G.F.Grid->GetTitleFont()->SetColor(clBlack);
  G.F.Table->AppendRecord({L"Kalem", 1.5, 1.0});
  const std::string Doc = RTFOf(G.F.Grid);
  // Level 1: Ad spans down (no bottom border); Para spans two columns (no inner side).
  // Colours: black, white, button face, then gray (3) and the titles' silver (4).
  const std::string Top = "\\trowd\\trgaph40\r\n" + RTFCellDef("ltr", 3, 960) + RTFCellDef("ltb", 3, 2460) +
                          RTFCellDef("tbr", 3, 4500) + "{\\trrh0\r\n";
  EXPECT_TRUE(Has(Doc, Top)) << Doc;
  // Level 0: Ad's lower cell, empty, without the top border; Tutar and Kur on their own.
  const std::string Low = "\\trowd\\trgaph40\r\n" + RTFCellDef("lbr", 4, 960) + RTFCellDef("ltbr", 4, 2460) +
                          RTFCellDef("ltbr", 4, 4500) + "{\\trrh0\r\n";
  EXPECT_TRUE(Has(Doc, Low)) << Doc;
  // Margin: 10 pixels / 2 / 96 * 1440 - 20 = 55 twips; a cleared cell has no spacing, no text.
  EXPECT_TRUE(Has(Doc, "\\pard\\intbl{\\qc\\sb55\\sa55\\fs16\\f0\\cf0\\cb3 Ad\\cell}")) << Doc;
  EXPECT_TRUE(Has(Doc, "\\pard\\intbl{\\qc\\sb55\\sa55\\fs16\\f0\\cf0\\cb3 Para\\cell}\r\n"
                       "\\pard\\intbl{\\qc\\fs16\\f0\\cf0\\cb3 \\cell}"));
  EXPECT_TRUE(Has(Doc, "\\pard\\intbl{\\qc\\fs16\\f0\\cf0\\cb4 \\cell}\r\n"
                       "\\pard\\intbl{\\qc\\sb55\\sa55\\fs16\\f0\\cf0\\cb4 Tutar\\cell}"));
  EXPECT_TRUE(RTFWellFormed(Doc));
}

TEST(DBGridKvRTFExport, FailureWritesNothingAndRestoresTheGrid) {
  TPinnedGrid G;
  G.TwoRecords();
  // Puts the table on record 1, so that the record number checked after the failure differs from
  // where a half-finished walk would leave it.
  G.F.Table->First();
  // Counts the handler's calls. Two records of two columns make four cells, and each is asked for
  // twice, so a full export makes eight calls and the fifth falls in the middle of the work.
  Integer Cells = 0;
  G.F.Grid->SetOnGetCellParams([&](TObject*, TColumnKv*, TFont*, TColor&, TGridDrawState) {
    if (++Cells == 5) throw Exception(L"yarıda");
  });
  TDBGridKvExportAsRTF Writer;
  Writer.SetDBGridKv(G.F.Grid);
  TMemoryStream S;
  EXPECT_THROW(Writer.ExportToStream(&S, true), Exception);
  EXPECT_EQ(S.GetSize(), 0);
  EXPECT_FALSE(G.F.Table->ControlsDisabled());
  EXPECT_EQ(G.F.Table->GetRecNo(), 1);
  // The same writer works again; both events fire twice per cell.
  Cells = -100;
  Integer Footers = 0;
  G.F.Grid->SetOnGetFooterParams(
      [&](TObject*, Integer, Integer, TColumnKv*, TFont*, TColor&, TAlignment&, TGridDrawState, String&) { ++Footers; });
  Writer.ExportToStream(&S, true);
  EXPECT_EQ(Cells, -100 + 2 * 2 * 2);
  // Two columns in one footer row, each asked for twice.
  EXPECT_EQ(Footers, 2 * 2);
  EXPECT_TRUE(RTFWellFormed(Text(TBytes(static_cast<const Byte*>(S.GetMemory()),
                                        static_cast<const Byte*>(S.GetMemory()) + S.GetSize()))));
}

// ---- XML spreadsheet ------------------------------------------------------------------------------------

TEST(DBGridKvXMLSpreadsheetExport, GoldenDocument) {
  TPinnedGrid G;
  G.TwoRecords();
  // #H and #V stand for the grid's horizontal and vertical line colours, which TPinnedGrid does
  // not pin. They are replaced below by the colours the grid reports.
  const std::string Borders =
      "    <Borders>\r\n"
      "      <Border ss:LineStyle=\"Continuous\" ss:Weight=\"1\" ss:Position=\"Left\" ss:Color=\"#V\"/>\r\n"
      "      <Border ss:LineStyle=\"Continuous\" ss:Weight=\"1\" ss:Position=\"Top\" ss:Color=\"#H\"/>\r\n"
      "      <Border ss:LineStyle=\"Continuous\" ss:Weight=\"1\" ss:Position=\"Right\" ss:Color=\"#V\"/>\r\n"
      "      <Border ss:LineStyle=\"Continuous\" ss:Weight=\"1\" ss:Position=\"Bottom\" ss:Color=\"#H\"/>\r\n"
      "    </Borders>\r\n";
  // The interior is white for every style, even for the silver titles and the yellow footer,
  // because colours are exported only on request. The footer cells can therefore share s66 and s67
  // with the data cells.
  auto Style = [&](const char* Id, const char* Alignment) {
    return std::string("  <Style ss:ID=\"") + Id + "\">\r\n    <Alignment " + Alignment + "/>\r\n" + Borders +
           "    <Font ss:FontName=\"Tahoma\" ss:Color=\"#000000\" ss:Size=\"8\"/>\r\n"
           "    <Interior ss:Color=\"#FFFFFF\" ss:Pattern=\"Solid\"/>\r\n  </Style>\r\n";
  };
  auto Cell = [](const char* Id, const char* Type, const char* Value) {
    return std::string("      <Cell ss:StyleID=\"") + Id + "\"><Data ss:Type=\"" + Type + "\">" + Value +
           "</Data></Cell>\r\n";
  };
  // Widths are in points: 64 * 0.75 = 48 and 100 * 0.75 = 75. The row count of 4 is the title row,
  // two records and the footer.
  std::string Expected =
      "<?xml version=\"1.0\"?>\r\n"
      "<?mso-application progid=\"Excel.Sheet\"?>\r\n"
      "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"\r\n"
      " xmlns:o=\"urn:schemas-microsoft-com:office:office\"\r\n"
      " xmlns:x=\"urn:schemas-microsoft-com:office:excel\"\r\n"
      " xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"\r\n"
      " xmlns:html=\"http://www.w3.org/TR/REC-html40\">\r\n"
      "  <Styles>\r\n"
      "  <Style ss:ID=\"Default\">\r\n    <Font ss:Size=\"11\"/>\r\n  </Style>\r\n" +
      Style("s65", "ss:Horizontal=\"Left\" ss:Vertical=\"Center\"") + Style("s66", "ss:Horizontal=\"Left\"") +
      Style("s67", "ss:Horizontal=\"Right\"") +
      "  </Styles>\r\n"
      "  <Worksheet ss:Name=\"Sheet1\">\r\n"
      "  <Table ss:ExpandedColumnCount=\"2\" ss:ExpandedRowCount=\"4\" x:FullColumns=\"1\" x:FullRows=\"1\">\r\n"
      "    <Column ss:Width=\"48\" ss:AutoFitWidth=\"0\"/>\r\n"
      "    <Column ss:Width=\"75\" ss:AutoFitWidth=\"0\"/>\r\n"
      "    <Row>\r\n" +
      Cell("s65", "String", "Ad") + Cell("s65", "String", "Tutar") + "    </Row>\r\n    <Row>\r\n" +
      Cell("s66", "String", "Kalem") + Cell("s67", "Number", "1.5") + "    </Row>\r\n    <Row>\r\n" +
      Cell("s66", "String", "Defter") + Cell("s67", "Number", "2.25") + "    </Row>\r\n    <Row>\r\n" +
      Cell("s66", "String", "") + Cell("s67", "Number", "3.75") +
      "    </Row>\r\n"
      "  </Table>\r\n"
      "  </Worksheet>\r\n"
      "</Workbook>\r\n";
  TDBGridLineParamsKv* Lines = G.F.Grid->GetGridLineParams();
  const std::string H = Rgb(Lines->GetDataHorzColor(), "%02X%02X%02X"), V = Rgb(Lines->GetDataVertColor(), "%02X%02X%02X");
  // Each pass replaces only the letter after "#". The loop ends because the six hex digits put in
  // its place can never form the marker again.
  for (size_t At; (At = Expected.find("#H\"")) != std::string::npos;) Expected.replace(At + 1, 1, H);
  for (size_t At; (At = Expected.find("#V\"")) != std::string::npos;) Expected.replace(At + 1, 1, V);
  EXPECT_EQ(XMLOf(G.F.Grid), Expected);
  // Coloured: each element's own colour; the footer's yellow gives styles of its own.
  const std::string Coloured = XMLOf(G.F.Grid, {xmlssColoredKv});
  EXPECT_TRUE(Has(Coloured, "<Interior ss:Color=\"#C0C0C0\" ss:Pattern=\"Solid\"/>"));
  EXPECT_TRUE(Has(Coloured, "<Interior ss:Color=\"#FFFF00\" ss:Pattern=\"Solid\"/>"));
}

TEST(DBGridKvXMLSpreadsheetExport, TableSizeAndColumnWidthsUnderEitherLocale) {
  for (const wchar_t* Locale : {L"en-US", L"tr-TR"}) {
    TPinnedGrid G(true);
    // Comes after G, whose own scope pins en-US, so that this locale is the one in force during
    // the export.
    TFormatScope Pinned(Locale);
    G.F.Grid->SetFooterRowCount(0);
    G.F.Column(0)->SetWidth(64);
    // 65 * 0.75 = 48.75 is a width with a fraction, which would show a decimal comma under tr-TR
    // if the writer used the program's separator.
    G.F.Column(1)->SetWidth(65);
    G.TwoRecords();
    const std::string Doc = XMLOf(G.F.Grid);
    EXPECT_TRUE(Has(Doc, "ss:ExpandedColumnCount=\"3\" ss:ExpandedRowCount=\"3\"")) << Doc;
    EXPECT_TRUE(Has(Doc, "<Column ss:Width=\"48\" ss:AutoFitWidth=\"0\"/>\r\n"
                         "    <Column ss:Width=\"48.75\" ss:AutoFitWidth=\"0\"/>"))
        << Doc;
    // Numbers with "." too; the program's separator is untouched.
    EXPECT_EQ(XMLCellData(Doc, 4), "1.5");
    EXPECT_EQ(FormatSettings.DecimalSeparator, Locale[0] == L't' ? L',' : L'.');
  }
}

TEST(DBGridKvXMLSpreadsheetExport, StylesAreSharedAndNamedInOrder) {
  // Works on the spreadsheet writer without a grid. A style is compared with those already kept
  // when a cell is added, and a new one is stored only if none is equal.
  TXMLSpreadsheetExportKv W;
  TSpShStyleKv A, B;
  W.InitializeStyle(A);
  EXPECT_EQ(A.Font.Family, L"Swiss");
  EXPECT_EQ(A.Font.Size, 11);
  EXPECT_EQ(A.Font.CharSet, -1);
  EXPECT_EQ(A.Interior.Color, clDefault);
  W.BeginRow();
  W.AddCell(A, 0, L"x", L"String");  // equal to "Default": no style added
  A.Font.Name = L"Arial";
  // The second argument is the 1-based column of the cell, and 0 means the next free one. Only a
  // value other than 0 is written as ss:Index.
  W.AddCell(A, 0, L"y", L"String");
  B = A;
  // Merge spans belong to the cell and not to the style, so this cell still uses s65. Wrapping,
  // set further down, does belong to the style and brings s66.
  B.MergeCells.ColSpan = 2;
  B.MergeCells.RowSpan = 1;
  W.AddCell(B, 3, L"z", L"String");
  B.AlignmentWrapText = true;
  W.AddCell(B, 0, L"w", L"String");
  W.EndRow();
  // The three are "Default", s65 and s66. The size is asserted because the next lines index into
  // the list.
  ASSERT_EQ(W.GetStyles().size(), 3u);
  EXPECT_EQ(W.GetStyles()[1].StyleName, L"s65");
  EXPECT_EQ(W.GetStyles()[2].StyleName, L"s66");
  TMemoryStream S;
  W.ExportToStream(&S);
  const std::string Doc(static_cast<const char*>(S.GetMemory()), size_t(S.GetSize()));
  EXPECT_TRUE(Has(Doc, "      <Cell><Data ss:Type=\"String\">x</Data></Cell>\r\n"
                       "      <Cell ss:StyleID=\"s65\"><Data ss:Type=\"String\">y</Data></Cell>\r\n"
                       "      <Cell ss:Index=\"3\" ss:StyleID=\"s65\" ss:MergeAcross=\"2\" ss:MergeDown=\"1\">"
                       "<Data ss:Type=\"String\">z</Data></Cell>\r\n"
                       "      <Cell ss:StyleID=\"s66\" ss:MergeAcross=\"2\" ss:MergeDown=\"1\">"))
      << Doc;
  EXPECT_TRUE(Has(Doc, "    <Alignment ss:WrapText=\"1\"/>\r\n"));
}

TEST(DBGridKvXMLSpreadsheetExport, CellTypes) {
  TFormatScope Format(L"en-US");
  TImpExpFixture F({{L"Ad", ftWideString, 20},
                    {L"Sayi", ftInteger},
                    {L"Tutar", ftBCD, 2},
                    {L"Tarih", ftDate},
                    {L"Var", ftBoolean}},
                   {L"Ad", L"Sayi", L"Tutar", L"Tarih", L"Var"});
  // Without titles a cell's number is record * 5 + column: 0 to 4 for the first record, 5 to 9 for
  // the second.
  F.Grid->SetOptions(F.Grid->GetOptions() - TDBGridOptions{dgTitles});
  // Currency keeps four decimals as an integer, so the raw 123400 is 12.34.
  F.Table->AppendRecord({L"a<b&c", 7, Currency::FromRaw(123400), TDateTime(EncodeDate(2024, 2, 29)), true});
  F.Table->AppendRecord({L"", Variant(), Currency::FromRaw(0), TDateTime(0.0), false});
  // Read while the second record is current, because the field returns the text of the current
  // record. The date value 0.0 is 1899-12-30.
  const std::string OldDate = Text(TEncoding::UTF8()->GetBytes(F.Table->FieldByName(L"Tarih")->GetDisplayText()));
  ASSERT_FALSE(OldDate.empty());
  std::string Doc = XMLOf(F.Grid);
  struct {
    size_t Cell;
    std::string Data;
    const char* Type;
  } const Cases[] = {
      {0, "a&lt;b&amp;c", "String"},
      {1, "7", "Number"},
      {2, "12.34", "Number"},
      {3, "2024-02-29T00:00:00.000", "DateTime"},
      {4, "True", "String"},
      {6, "", "String"},       // null
      {7, "0", "Number"},
      {8, OldDate, "String"},  // 1899-12-30: before 1900, its display text
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(XMLCellData(Doc, C.Cell), C.Data) << C.Cell;
    EXPECT_EQ(XMLCellType(Doc, C.Cell), C.Type) << C.Cell;
  }
  EXPECT_TRUE(Has(Doc, "<NumberFormat ss:Format=\"Short Date\"/>"));
  // A display format other than a plain number makes the number a text.
  F.Column(1)->SetDisplayFormat(L"0 adet");
  Doc = XMLOf(F.Grid);
  EXPECT_EQ(XMLCellType(Doc, 1), "String");
  EXPECT_EQ(XMLCellData(Doc, 1), "7");
  // As display texts, every data cell is a text.
  Doc = XMLOf(F.Grid, {xmlssDataAsDisplayTextKv});
  EXPECT_FALSE(Has(Doc, "ss:Type=\"Number\"")) << Doc;
  EXPECT_FALSE(Has(Doc, "ss:Type=\"DateTime\""));
  EXPECT_TRUE(Has(Doc, "<Data ss:Type=\"String\">a&lt;b&amp;c</Data>"));
}

TEST(DBGridKvXMLSpreadsheetExport, MultiLevelTitlesMerge) {
  TPinnedGrid G(true);
  TwoTitleLevels(G);
  G.F.Table->AppendRecord({L"Kalem", 1.5, 1.0});
  const std::string Doc = XMLOf(G.F.Grid);
  // One style for all title cells: they differ only in their merge spans.
  EXPECT_TRUE(Has(Doc, "    <Row>\r\n"
                       "      <Cell ss:StyleID=\"s65\" ss:MergeDown=\"1\"><Data ss:Type=\"String\">Ad</Data></Cell>\r\n"
                       "      <Cell ss:StyleID=\"s65\" ss:MergeAcross=\"1\"><Data ss:Type=\"String\">Para</Data></Cell>\r\n"
                       "    </Row>\r\n"
                       "    <Row>\r\n"
                       "      <Cell ss:Index=\"2\" ss:StyleID=\"s65\"><Data ss:Type=\"String\">Tutar</Data></Cell>\r\n"
                       "      <Cell ss:StyleID=\"s65\"><Data ss:Type=\"String\">Kur</Data></Cell>\r\n"
                       "    </Row>\r\n"))
      << Doc;
  // Two title rows and one record.
  EXPECT_TRUE(Has(Doc, "ss:ExpandedRowCount=\"3\""));
  // A vertical title is turned by 90 degrees.
  G.F.Grid->SetUseMultiTitle(false);
  G.F.Column(2)->GetTitle()->SetOrientation(tohVertical);
  EXPECT_TRUE(Has(XMLOf(G.F.Grid), "<Alignment ss:Horizontal=\"Left\" ss:Vertical=\"Center\" ss:Rotate=\"90\"/>"));
}

TEST(DBGridKvXMLSpreadsheetExport, DecimalSeparatorNeverChanges) {
  TPinnedGrid G;
  TFormatScope Turkish(L"tr-TR");
  G.TwoRecords();
  G.F.Table->First();
  std::vector<Char> Seen;
  // FailAt stays 0 for the first export. Cells is raised before the comparison, so it is at least
  // 1 and the handler never stops that run.
  Integer Cells = 0, FailAt = 0;
  G.F.Grid->SetOnGetCellParams([&](TObject*, TColumnKv*, TFont*, TColor&, TGridDrawState) {
    Seen.push_back(FormatSettings.DecimalSeparator);
    if (++Cells == FailAt) Abort();
  });
  EXPECT_EQ(FormatSettings.DecimalSeparator, L',');
  const std::string Doc = XMLOf(G.F.Grid);
  EXPECT_EQ(FormatSettings.DecimalSeparator, L',');
  // One call for each of the four data cells, half as many as the RTF writer makes. The handler
  // sees the comma each time, so the separator is not switched even for the duration of the
  // export.
  EXPECT_EQ(Seen, std::vector<Char>(4, L','));
  // Cells 0 and 1 are titles, 2 to 5 the records, 6 and 7 the footer.
  EXPECT_EQ(XMLCellData(Doc, 3), "1.5");
  EXPECT_EQ(XMLCellData(Doc, 7), "3.75");  // the footer, read back as a number
  EXPECT_EQ(XMLCellType(Doc, 7), "Number");
  // Stopped half-way by a handler: the error passes, nothing is written, nothing is left changed.
  Cells = 0;
  // The third call is the first cell of the second record, when one record has already been gone
  // through.
  FailAt = 3;
  TDBGridKvExportAsXMLSpreadsheet Writer;
  Writer.SetDBGridKv(G.F.Grid);
  TMemoryStream S;
  EXPECT_THROW(Writer.ExportToStream(&S, true), EAbort);
  EXPECT_EQ(S.GetSize(), 0);
  EXPECT_EQ(FormatSettings.DecimalSeparator, L',');
  EXPECT_FALSE(G.F.Table->ControlsDisabled());
  EXPECT_EQ(G.F.Table->GetRecNo(), 1);
  EXPECT_EQ(FloatToStr(1.5), L"1,5");
}

TEST(DBGridKvXMLSpreadsheetExport, HostileTextsGiveWellFormedDocuments) {
  TPinnedGrid G;
  // The name lands in an attribute, where a raw quote would end the value early.
  G.F.Grid->GetFont()->SetName(L"A\"B&C");
  G.F.Table->AppendRecord({String(L"a\x01" L"b"), 1.0});
  // The surrogates stand alone here, each followed by a letter, and are dropped together with the
  // control and the two noncharacters. The pair at the end is a valid character and stays, as the
  // four UTF-8 bytes expected below.
  G.F.Table->AppendRecord({String(L"x\x0B\xD800y\xDC00z\xFFFE\xFFFF") + L"\U0001F600", 2.0});
  std::string Doc = XMLOf(G.F.Grid), Why;
  EXPECT_TRUE(XMLWellFormed(Doc, Why)) << Why << "\n" << Doc;
  EXPECT_TRUE(Has(Doc, "ss:FontName=\"A&quot;B&amp;C\""));
  EXPECT_EQ(XMLCellData(Doc, 2), "ab");
  EXPECT_EQ(XMLCellData(Doc, 4), "xyz\xF0\x9F\x98\x80");
}

TEST(DBGridKvRichExport, NoSelectionWritesTheCurrentCellOrNothing) {
  TPinnedGrid G;
  G.F.Grid->SetFooterRowCount(0);
  // The table is still empty, so there is no current cell and not even a document frame is
  // written.
  EXPECT_TRUE(Export<TDBGridKvExportAsRTF>(G.F.Grid, false).empty());
  EXPECT_TRUE(Export<TDBGridKvExportAsXMLSpreadsheet>(G.F.Grid, false).empty());
  G.TwoRecords();
  // The current cell is now Tutar of the second record, the one appended last: 2.25.
  G.F.Grid->SetSelectedIndex(1);
  const std::string RTF = Text(Export<TDBGridKvExportAsRTF>(G.F.Grid, false));
  // The edge is 100 * 15 = 1500: columns that are not exported take no room on the left.
  EXPECT_TRUE(Has(RTF, "\\cellx1500\r\n{\\trrh0\r\n\\pard\\intbl{\\qr\\sb24\\sa24\\fs16\\f0\\cf0\\cb1 2.25\\cell}"))
      << RTF;
  EXPECT_FALSE(Has(RTF, "Tutar"));
  const std::string XML = Text(Export<TDBGridKvExportAsXMLSpreadsheet>(G.F.Grid, false));
  EXPECT_TRUE(Has(XML, "ss:ExpandedColumnCount=\"1\" ss:ExpandedRowCount=\"1\"")) << XML;
  EXPECT_TRUE(Has(XML, "<Column ss:Width=\"75\" ss:AutoFitWidth=\"0\"/>"));
  EXPECT_EQ(XMLCellData(XML, 0), "2.25");
}

// Random cell texts of every kind of code unit: each document stays well-formed and keeps the text
// (XML: every character XML allows; RTF: groups balance, ASCII only).
TEST(DBGridKvRichExport, RandomTextsKeepDocumentsWellFormed) {
  TPinnedGrid G;
  // The fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 Rng(94);
  // Characters with a meaning in either format, controls, both ends of the high and the low
  // surrogates, the two noncharacters, the byte order mark and some plain letters. About two units
  // in three come from here, the rest from the whole 16-bit range, so pairs and lone halves both
  // turn up.
  const Char Tokens[] = {L'{', L'}', L'\\', L'<', L'>', L'&', L'"', L'\'', L'\r', L'\n', L'\t', 0x01, 0x1F,
                         0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xFFFE, 0xFFFF, 0xFEFF, L'\u00E7', L'\u015F', L'a', L' '};
  std::vector<String> Texts;
  // Keeps the grid from following each of the 300 appends. The controls must be enabled again
  // before the export.
  G.F.Table->DisableControls();
  for (int I = 0; I < 300; ++I) {
    String T;
    // At most 11 units, which fits the 20 of the field Ad, so the table has no reason to cut a
    // text.
    const int Len = int(Rng() % 12);
    for (int K = 0; K < Len; ++K)
      T += Rng() % 3 ? Tokens[Rng() % (sizeof Tokens / sizeof *Tokens)] : Char(Rng() % 0x10000);
    // The table keeps no NUL inside a text.
    for (Char& C : T)
      if (C == 0) C = L'0';
    Texts.push_back(T);
    G.F.Table->AppendRecord({T, Double(I)});
  }
  G.F.Table->EnableControls();
  const std::string RTF = RTFOf(G.F.Grid);
  EXPECT_TRUE(RTFWellFormed(RTF));
  std::string Why;
  const std::string XML = XMLOf(G.F.Grid);
  // Asserted rather than expected, because picking out cells by number below relies on the tags
  // being in order.
  ASSERT_TRUE(XMLWellFormed(XML, Why)) << Why;
  for (size_t I = 0; I < Texts.size(); ++I) {
    // What XML can hold of the text: no controls but TAB, LF, CR; surrogates only in pairs.
    const String& T = Texts[I];
    String Allowed;
    for (size_t K = 0; K < T.size(); ++K) {
      const Char C = T[K];
      // A high surrogate counts only with a low one right after it. Both are then taken together,
      // and the extra step of K keeps the low half from being judged alone.
      if (C >= 0xD800 && C <= 0xDBFF && K + 1 < T.size() && T[K + 1] >= 0xDC00 && T[K + 1] <= 0xDFFF) {
        Allowed += C;
        Allowed += T[++K];
      } else if ((C >= 0x20 || C == L'\t' || C == L'\n' || C == L'\r') && !(C >= 0xD800 && C <= 0xDFFF) &&
                 C != 0xFFFE && C != 0xFFFF) {
        Allowed += C;
      }
    }
    const std::string Written = XMLCellData(XML, 2 + 2 * I);
    std::string Data;
    // Turns the entities back in one pass. K jumps past a whole entity, so "&amp;lt;" gives "&lt;"
    // and is not decoded a second time. A CR is expected as &#13; because an XML reader would turn
    // a raw one into LF.
    for (size_t K = 0; K < Written.size(); ++K) {
      bool Entity = false;
      for (const auto& E : {std::pair<std::string, char>{"&lt;", '<'}, {"&gt;", '>'}, {"&#13;", '\r'},
                            {"&quot;", '"'}, {"&amp;", '&'}})
        if (!Entity && Written.compare(K, E.first.size(), E.first) == 0) {
          Data += E.second;
          K += E.first.size() - 1;
          Entity = true;
        }
      if (!Entity) Data += Written[K];
    }
    EXPECT_EQ(TEncoding::UTF8()->GetString(TBytes(Data.begin(), Data.end())), Allowed) << I;
  }
}
