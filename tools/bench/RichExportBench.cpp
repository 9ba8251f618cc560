// The rich writers beside direct loops over the same table (First/Next, each field's text, the
// grid's column widths, fonts, colours and alignments read once) that write the same bytes:
//  - RTF export of the whole grid (titles, records, the sum footer);
//  - XML spreadsheet export of the whole grid;
//  - the XML export (coloured) with an OnGetCellParams handler giving the rows 64 backgrounds,
//    against the same export whose handler gives one background: styles are found by hash, so
//    many styles must not cost a scan per cell.
#include "tools/bench/RichExportBench.h"

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/Classes.h"
#include "framework/DB.h"
#include "framework/SysUtils.h"
#include "framework/sysutils/DateTime.h"
#include "framework/sysutils/Encoding.h"
#include "kvlib/dbgrid/DBGridKv.h"
#include "kvlib/gridextras/DBGridKvXMLSpreadsheetExp.h"
#include "tools/bench/BenchTiming.h"

namespace {

using namespace benchtiming;

// Times the grid's rich exporters against hand-written loops and checks that both give the same
// bytes. StepRichExport drives it: for each format it times Run, which exports through the grid's
// own writer into memory, and then DirectRTF or DirectXML, which build the document as one string.
// Both direct writers collect the body first and write the header last, because the colour, font
// or style tables are complete only once the body has been walked. Table entries are numbered by
// first use, so the order of lookups is part of the output and must not be rearranged. A last part
// times the XML writer alone under a cell handler and compares style counts instead of bytes.
TColumnKv* Col(TDBGridKv* Grid, int I) { return Grid->GetColumns()->GetColumn(I); }

std::string Num(long long V) { return std::to_string(V); }

// Options reach the writer only when the class made is the XML spreadsheet one; for other classes
// they are ignored. The bytes are copied out because the stream, a local, frees its memory on
// return.
TBytes Run(TDBGridKvExportClass Class, TDBGridKv* Grid, TExportAsXMLSpShOptionsKv Options = {}) {
  TMemoryStream S;
  std::unique_ptr<TDBGridKvExport> W(Class.Create());
  W->SetDBGridKv(Grid);
  if (auto* X = dynamic_cast<TDBGridKvExportAsXMLSpreadsheet*>(W.get())) X->SetOptions(Options);
  W->ExportToStream(&S, true);
  const Byte* P = static_cast<const Byte*>(S.GetMemory());
  return TBytes(P, P + S.GetSize());
}

// ---- RTF by hand --------------------------------------------------------------------------------

void RtfText(std::string& To, const String& Text) {
  // Control characters other than tab, CR and LF match no branch and are dropped.
  for (size_t I = 0; I < Text.size(); ++I) {
    const wchar_t C = Text[I];
    if (C >= 0x20 && C < 0x80) {
      if (C == L'\\' || C == L'{' || C == L'}') To += '\\';
      To += char(C);
    } else if (C >= 0x80) {
      To += "\\u" + Num(short(C)) + "?";
    } else if (C == L'\t') {
      To += "\\tab ";
    } else if (C == L'\r' || C == L'\n') {
      // A CR LF pair counts as one break: the LF is skipped here, or it would give a second \line.
      if (C == L'\r' && I + 1 < Text.size() && Text[I + 1] == L'\n') ++I;
      To += "\\line ";
    }
  }
}

// The colour and font tables of the document. An entry's index is the number the body writes after
// \cf, \cb, \clcfpat or \f, so entries are only appended and never reordered.
struct TRtfTables {
  std::vector<TColorRef> Colors;
  std::vector<String> Fonts;
  int Color(TColor C) {
    // System colours are resolved first and the high byte is cut off, so two names for the same
    // RGB value share one entry.
    const TColorRef R = ColorToRGB(C) & 0xFFFFFF;
    for (size_t I = 0; I < Colors.size(); ++I)
      if (Colors[I] == R) return int(I);
    Colors.push_back(R);
    return int(Colors.size() - 1);
  }
  int Font(const String& Name) {
    for (size_t I = 0; I < Fonts.size(); ++I)
      if (Fonts[I] == Name) return int(I);
    Fonts.push_back(Name);
    return int(Fonts.size() - 1);
  }
};

const char* Align(TAlignment A) { return A == taRightJustify ? "\\qr" : A == taCenter ? "\\qc" : "\\ql"; }

// Returns the whole RTF document. The table's cursor is moved to the end, and the column at index
// 2 must exist and hold values readable as currency, since the footer sums it.
TBytes DirectRTF(TDataSet* T, TDBGridKv* Grid) {
  const int N = Grid->GetColumns()->GetCount();
  TRtfTables Tab;
  // Black goes in first because the cell borders in RowHead refer to colour 0 by a fixed \brdrcf0.
  Tab.Color(clBlack);
  Tab.Color(clWhite);
  Tab.Color(clBtnFace);
  const std::string Spacing = Grid->GetFlat() ? "\\sb12\\sa12" : "\\sb24\\sa24";
  // Builds the row definition and opens the row's group; the caller must close it with \row}.
  auto RowHead = [&](const std::vector<int>& Colors) {
    std::string S = "\\trowd\\trgaph40\r\n";
    long long X = 0;
    for (int C = 0; C < N; ++C) {
      S += "\\clbrdrl\\brdrs\\brdrcf0\r\n\\clbrdrt\\brdrs\\brdrcf0\r\n\\clbrdrb\\brdrs\\brdrcf0\r\n\\clbrdrr\\brdrs\\brdrcf0\r\n";
      // \cellx is the cell's right edge from the row's start, not its width, so X accumulates.
      // Pixels at 96 per inch become twips at 1440 per inch: two columns of 64 pixels give 960 and
      // 1920.
      X += (long long)(double(Col(Grid, C)->GetWidth()) / 96.0 * 1440.0);
      S += "\\clshdng10000\\clcfpat" + Num(Colors[size_t(C)]) + "\\cellx" + Num(X) + "\r\n";
    }
    return S + "{\\trrh0\r\n";
  };
  // Opens a cell's group, which the caller closes with \cell} after the text. Font, text colour
  // and background are looked up in separate statements, which fixes the order in which new ones
  // enter the tables.
  auto CellHead = [&](TAlignment A, TFont* F, TColor Back) {
    // \fs counts half points, so a font of size 8 is written as \fs16.
    std::string S = std::string("\\pard\\intbl{") + Align(A) + Spacing + "\\fs" + Num(F->GetSize() * 2);
    if (F->GetStyle().Contains(fsBold)) S += "\\b";
    S += "\\f" + Num(Tab.Font(F->GetName()));
    S += "\\cf" + Num(Tab.Color(F->GetColor()));
    return S + "\\cb" + Num(Tab.Color(Back)) + " ";
  };
  // Everything constant, in the order a walk meets it.
  std::vector<int> TitleColors, DataColors, FooterColors;
  // The backgrounds of the whole title row are entered before any title's font colour, because the
  // row definition comes ahead of its cells.
  for (int C = 0; C < N; ++C) TitleColors.push_back(Tab.Color(Col(Grid, C)->GetTitle()->GetColor()));
  std::string Body = RowHead(TitleColors);
  for (int C = 0; C < N; ++C) {
    TColumnTitleKv* Title = Col(Grid, C)->GetTitle();
    Body += CellHead(Title->GetAlignment(), Title->GetFont(), Title->GetColor());
    RtfText(Body, Title->GetCaption());
    Body += "\\cell}\r\n";
  }
  Body += "\\pard\\intbl\\row}\r\n";
  for (int C = 0; C < N; ++C) DataColors.push_back(Tab.Color(Col(Grid, C)->GetColor()));
  // The row definition and the cell heads are the same for each record, so they are built once and
  // the record loop only appends them around the field texts.
  const std::string DataHead = RowHead(DataColors);
  std::vector<std::string> Heads;
  std::vector<TField*> Fields;
  for (int C = 0; C < N; ++C) {
    Heads.push_back(CellHead(Col(Grid, C)->GetAlignment(), Col(Grid, C)->GetFont(), Col(Grid, C)->GetColor()));
    Fields.push_back(Col(Grid, C)->GetField());
  }
  Currency Sum;
  // Keeps the controls bound to the table from following the cursor through the loop, which would
  // be counted in the time.
  T->DisableControls();
  for (T->First(); !T->GetEof(); T->Next()) {
    Body += DataHead;
    for (int C = 0; C < N; ++C) {
      Body += Heads[size_t(C)];
      RtfText(Body, Fields[size_t(C)]->GetDisplayText());
      Body += "\\cell}\r\n";
    }
    Body += "\\pard\\intbl\\row}\r\n";
    // NULL adds nothing to the sum. Adding the raw values keeps the sum in Currency's own
    // fixed-point form, without a detour through floating point.
    if (!Fields[2]->IsNull()) Sum = Currency::FromRaw(Sum.Raw() + Fields[2]->GetAsCurrency().Raw());
  }
  T->EnableControls();
  // Footer colours are looked up only after the records, so new ones come after the data colours
  // in the table.
  for (int C = 0; C < N; ++C) FooterColors.push_back(Tab.Color(Col(Grid, C)->GetFooter()->GetColor()));
  Body += RowHead(FooterColors);
  for (int C = 0; C < N; ++C) {
    TColumnFooterKv* F = Col(Grid, C)->GetFooter();
    Body += CellHead(F->GetAlignment(), F->GetFont(), F->GetColor());
    // Only the summed column has footer text; the other cells are written empty so that the row
    // keeps its N cells.
    if (C == 2) RtfText(Body, CurrToStrF(Sum, ffGeneral, 0));
    Body += "\\cell}\r\n";
  }
  // The last brace closes the document group that Head opens below.
  Body += "\\pard\\intbl\\row}\r\n}";
  std::string Head = "{\\rtf0\\ansi\r\n{\\colortbl";
  // A colour value holds red in its lowest byte, then green, then blue.
  for (TColorRef R : Tab.Colors)
    Head += "\\red" + Num(R & 0xFF) + "\\green" + Num((R >> 8) & 0xFF) + "\\blue" + Num((R >> 16) & 0xFF) + ";";
  Head += "}\r\n{\\fonttbl";
  for (size_t I = 0; I < Tab.Fonts.size(); ++I) {
    Head += "\\f" + Num((long long)I) + "\\fnil ";
    RtfText(Head, Tab.Fonts[I]);
    Head += ";";
  }
  Head += "}\r\n" + Body;
  return TBytes(Head.begin(), Head.end());
}

// ---- XML spreadsheet by hand ----------------------------------------------------------------------

void XmlText(std::string& To, const String& Text) {
  // Encoding comes before escaping, which can then go byte by byte: in UTF-8 the bytes of a
  // multi-byte character are all 0x80 or above and can't be mistaken for markup.
  const std::string U = [&] {
    TBytes B = TEncoding::UTF8()->GetBytes(Text);
    return std::string(B.begin(), B.end());
  }();
  for (char C : U) {
    if (C == '&')
      To += "&amp;";
    else if (C == '<')
      To += "&lt;";
    else if (C == '>')
      To += "&gt;";
    else
      To += C;
  }
}

std::string Hex(TColor C) {
  const TColorRef R = ColorToRGB(C);
  // Exactly the room for a hash sign, six digits and the closing zero. Red is the lowest byte, so
  // the value 0x0000FF becomes #FF0000.
  char B[8];
  std::snprintf(B, sizeof B, "#%02X%02X%02X", unsigned(R & 0xFF), unsigned((R >> 8) & 0xFF), unsigned((R >> 16) & 0xFF));
  return B;
}

// Style bodies and their IDs, kept in step by index. A style is identified by its full text, so
// cells that look alike share an ID; the scan is cheap here because styles are looked up per
// column, not per cell.
struct TXmlStyles {
  std::vector<std::string> Bodies{"    <Font ss:Size=\"11\"/>\r\n"};
  std::vector<std::string> Names{"Default"};
  std::string Name(const std::string& Body) {
    for (size_t I = 0; I < Bodies.size(); ++I)
      if (Bodies[I] == Body) return Names[I];
    Bodies.push_back(Body);
    // The number comes from the count before the new name is added: with only Default present it
    // is 64 + 1, so the first new style is s65 and the next s66.
    Names.push_back("s" + Num(64 + (long long)Names.size()));
    return Names.back();
  }
};

// Returns the whole SpreadsheetML document. As in the RTF loop, the cursor ends past the last
// record and the column at index 2 is summed for the footer.
TBytes DirectXML(TDataSet* T, TDBGridKv* Grid) {
  const int N = Grid->GetColumns()->GetCount();
  TXmlStyles Styles;
  TDBGridLineParamsKv* Lines = Grid->GetGridLineParams();
  const std::string H = Hex(Lines->GetDataHorzColor()), V = Hex(Lines->GetDataVertColor());
  // Builds the inside of a style element. The element order, and the border order Left, Top,
  // Right, Bottom, count twice: for equality with the export and for finding an equal style in
  // TXmlStyles.
  auto Body = [&](TAlignment A, bool Title, bool Date, TFont* F, bool Horz, bool Vert) {
    std::string S;
    if (Date) S += "    <NumberFormat ss:Format=\"Short Date\"/>\r\n";
    S += std::string("    <Alignment ss:Horizontal=\"") + (A == taRightJustify ? "Right" : A == taCenter ? "Center" : "Left") +
         "\"" + (Title ? " ss:Vertical=\"Center\"" : "") + "/>\r\n";
    if (Horz || Vert) {
      S += "    <Borders>\r\n";
      auto B = [&](const char* Pos, const std::string& Color) {
        S += std::string("      <Border ss:LineStyle=\"Continuous\" ss:Weight=\"1\" ss:Position=\"") + Pos +
             "\" ss:Color=\"" + Color + "\"/>\r\n";
      };
      if (Vert) B("Left", V);
      if (Horz) B("Top", H);
      if (Vert) B("Right", V);
      if (Horz) B("Bottom", H);
      S += "    </Borders>\r\n";
    }
    S += "    <Font ss:FontName=\"";
    XmlText(S, F->GetName());
    S += "\"";
    if (F->GetStyle().Contains(fsBold)) S += " ss:Bold=\"1\"";
    S += " ss:Color=\"" + Hex(F->GetColor()) + "\" ss:Size=\"" + Num(F->GetSize()) + "\"/>\r\n";
    return S + "    <Interior ss:Color=\"" + Hex(Grid->GetColor()) + "\" ss:Pattern=\"Solid\"/>\r\n";
  };
  // A copy with a decimal point, because numbers in the file must not follow the user's locale;
  // the global settings stay as they are.
  TFormatSettings Dot = FormatSettings;
  Dot.DecimalSeparator = L'.';
  std::string Rows = "";
  for (int C = 0; C < N; ++C) {
    Rows += "    <Column ss:Width=\"";
    // Column widths are in points, 72 to the inch: 64 pixels at 96 per inch give 48.
    XmlText(Rows, FloatToStr(Col(Grid, C)->GetWidth() * 72.0 / 96.0, Dot));
    Rows += "\" ss:AutoFitWidth=\"0\"/>\r\n";
  }
  // Leaves both Cell and Data open; the caller appends the value and then closes the two.
  auto Cell = [](std::string& To, const std::string& Style, const char* Type) {
    To += "      <Cell";
    if (Style != "Default") To += " ss:StyleID=\"" + Style + "\"";
    To += std::string("><Data ss:Type=\"") + Type + "\">";
  };
  TDBGridTitleParamsKv* TP = Grid->TitleParams();
  Rows += "    <Row>\r\n";
  for (int C = 0; C < N; ++C) {
    TColumnTitleKv* Ti = Col(Grid, C)->GetTitle();
    Cell(Rows, Styles.Name(Body(Ti->GetAlignment(), true, false, Ti->GetFont(), TP->GetHorzLines(), TP->GetVertLines())),
         "String");
    XmlText(Rows, Ti->GetCaption());
    Rows += "</Data></Cell>\r\n";
  }
  Rows += "    </Row>\r\n";
  std::vector<std::string> Style;
  std::vector<TField*> F;
  for (int C = 0; C < N; ++C) {
    F.push_back(Col(Grid, C)->GetField());
    // Only date columns get a number format, so a date column never shares a style with a text
    // column that otherwise looks the same.
    const bool Date = F.back()->GetDataType() == ftDate;
    Style.push_back(Styles.Name(Body(Col(Grid, C)->GetAlignment(), false, Date, Col(Grid, C)->GetFont(),
                                     Lines->GetDataHorzLines(), Lines->GetDataVertLines())));
  }
  Currency Sum;
  // Starts at 1 for the title row and gains one for the footer after the loop, so 10 records give
  // an ExpandedRowCount of 12.
  int RowCount = 1;
  T->DisableControls();
  for (T->First(); !T->GetEof(); T->Next(), ++RowCount) {
    Rows += "    <Row>\r\n";
    for (int C = 0; C < N; ++C) {
      TField* Fl = F[size_t(C)];
      // Tested before the type: a NULL number or date becomes an empty String cell, still in its
      // column's style.
      if (Fl->IsNull()) {
        Cell(Rows, Style[size_t(C)], "String");
      } else if (Fl->GetDataType() == ftInteger) {
        Cell(Rows, Style[size_t(C)], "Number");
        Rows += Num(Fl->GetAsLargeInt());
      } else if (Fl->GetDataType() == ftBCD) {
        Cell(Rows, Style[size_t(C)], "Number");
        String S = Fl->GetAsString();
        // The field's text uses the locale's decimal separator, which is turned into a point; a
        // decimal comma in 12,5 thus becomes 12.5.
        for (wchar_t& Ch : S)
          if (Ch == FormatSettings.DecimalSeparator) Ch = L'.';
        XmlText(Rows, S);
      } else if (Fl->GetDataType() == ftDate) {
        Cell(Rows, Style[size_t(C)], "DateTime");
        Word Y, M, D;
        DecodeDate(Fl->GetAsDateTime(), Y, M, D);
        char B[40];
        // The time part is constant, so only the date is written. The text is 23 characters long
        // for a four-digit year and fits the buffer.
        std::snprintf(B, sizeof B, "%04u-%02u-%02uT00:00:00.000", unsigned(Y), unsigned(M), unsigned(D));
        Rows += B;
      } else {
        Cell(Rows, Style[size_t(C)], "String");
        // Takes the field's value, whereas the RTF loop takes its display text.
        XmlText(Rows, VarToStr(Fl->GetValue()));
      }
      Rows += "</Data></Cell>\r\n";
    }
    Rows += "    </Row>\r\n";
    if (!F[2]->IsNull()) Sum = Currency::FromRaw(Sum.Raw() + F[2]->GetAsCurrency().Raw());
  }
  T->EnableControls();
  Rows += "    <Row>\r\n";
  for (int C = 0; C < N; ++C) {
    TColumnFooterKv* Ft = Col(Grid, C)->GetFooter();
    // Footer cells have borders on all four sides whatever the grid's line settings, in the
    // colours of the data lines.
    const std::string Name = Styles.Name(Body(Ft->GetAlignment(), false, false, Ft->GetFont(), true, true));
    if (C == 2) {
      Cell(Rows, Name, "Number");
      XmlText(Rows, CurrToStrF(Sum, ffGeneral, 0, Dot));
    } else {
      Cell(Rows, Name, "String");
    }
    Rows += "</Data></Cell>\r\n";
  }
  Rows += "    </Row>\r\n";
  ++RowCount;
  // Put together last, since the style list and the row count are known only now.
  std::string D =
      "<?xml version=\"1.0\"?>\r\n<?mso-application progid=\"Excel.Sheet\"?>\r\n"
      "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"\r\n"
      " xmlns:o=\"urn:schemas-microsoft-com:office:office\"\r\n"
      " xmlns:x=\"urn:schemas-microsoft-com:office:excel\"\r\n"
      " xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"\r\n"
      " xmlns:html=\"http://www.w3.org/TR/REC-html40\">\r\n  <Styles>\r\n";
  for (size_t I = 0; I < Styles.Bodies.size(); ++I)
    D += "  <Style ss:ID=\"" + Styles.Names[I] + "\">\r\n" + Styles.Bodies[I] + "  </Style>\r\n";
  D += "  </Styles>\r\n  <Worksheet ss:Name=\"Sheet1\">\r\n  <Table ss:ExpandedColumnCount=\"" + Num(N) +
       "\" ss:ExpandedRowCount=\"" + Num(RowCount) + "\" x:FullColumns=\"1\" x:FullRows=\"1\">\r\n" + Rows +
       "  </Table>\r\n  </Worksheet>\r\n</Workbook>\r\n";
  return TBytes(D.begin(), D.end());
}

// One printed line of results: the times of the grid's export and of its reference in
// microseconds, one entry per round, and whether the results agreed.
struct TRichLine {
  const char* What;
  std::vector<double> Side, Ref;
  bool Same = true;
};

// Leaves the first round out when there are more: of five rounds the last four count, while a
// single round is used as it is.
double RichMedian(const std::vector<double>& V) {
  return Median(std::vector<double>(V.begin() + (V.size() > 1 ? 1 : 0), V.end()));
}

// Prints milliseconds and the ratio of the two medians: 30000 against 20000 microseconds shows as
// 30.0, 20.0 and 1.50 x. The goal is only printed; missing it doesn't make the step fail.
void PrintRich(const TRichLine& L, const char* RefName, double Goal) {
  const double S = RichMedian(L.Side), R = RichMedian(L.Ref);
  std::printf("%-22s | grid %8.1f ms | %-16s %8.1f ms | %5.2f x (goal <= %.1f) | %s\n", L.What, S / 1000, RefName,
              R / 1000, S / R, Goal, L.Same ? "same result" : "RESULTS DIFFER");
}

}  // namespace

// The result depends only on the comparisons, not on the times. The grid's OnGetCellParams handler
// is replaced and left empty at the end, so a caller's own handler doesn't survive the call.
bool StepRichExport(TDataSet* Table, TDBGridKv* Grid, int Rounds) {
  bool AllSame = true;
  const struct {
    const char* What;
    TDBGridKvExportClass Class;
    TBytes (*Direct)(TDataSet*, TDBGridKv*);
  } Kinds[] = {{"export RTF", TDBGridKvExportAsRTF::StaticClass(), DirectRTF},
               {"export XML spreadsheet", TDBGridKvExportAsXMLSpreadsheet::StaticClass(), DirectXML}};
  for (const auto& K : Kinds) {
    TRichLine Line{K.What};
    TBytes Out, Direct;
    for (int Round = 0; Round < Rounds; ++Round) {
      InTurn(Round, [&] { Line.Side.push_back(TimePerOp(1, [&](int) { Out = Run(K.Class, Grid); })); },
             [&] { Line.Ref.push_back(TimePerOp(1, [&](int) { Direct = K.Direct(Table, Grid); })); });
      PumpBench();
    }
    // Each round overwrites both buffers, so the comparison covers the last round's output.
    Line.Same = Out == Direct;
    if (!Line.Same) {
      // Finds the first differing byte; when one output is the beginning of the other, this is the
      // shorter one's length.
      size_t At = 0;
      while (At < Out.size() && At < Direct.size() && Out[At] == Direct[At]) ++At;
      // Starts up to 200 bytes early to show context: a difference at byte 1000 prints 400 bytes
      // from byte 800 on. The start never lies beyond the end of either output.
      const size_t From = At > 200 ? At - 200 : 0;
      std::fprintf(stderr, "%s: differs at byte %zu\n--- export:\n%.400s\n--- direct:\n%.400s\n", K.What, At,
                   std::string(Out.begin() + long(From), Out.end()).c_str(),
                   std::string(Direct.begin() + long(From), Direct.end()).c_str());
    }
    AllSame = AllSame && Line.Same;
    PrintRich(Line, "direct loop", 2.0);
  }
  // Many backgrounds against one: the handler is the same, only the colours it gives differ.
  std::vector<TColor> Palette;
  // Each step adds 1, 2 and 3 to the three bytes. The last colour is 0xFDBE7F, so no byte
  // overflows into the next and all 64 colours differ.
  for (int I = 0; I < 64; ++I) Palette.push_back(TColor(0x404040 + I * 0x030201));
  long long Calls = 0;
  bool Many = false;
  const int N = Grid->GetColumns()->GetCount();
  // The handler holds references to locals of this function, so it must be taken off the grid
  // before they go out of scope.
  Grid->SetOnGetCellParams([&](TObject*, TColumnKv*, TFont*, TColor& Background, TGridDrawState) {
    // Takes N calls as one row, which relies on one call per cell in row order: with 5 columns,
    // calls 0 to 4 get colour 0 and calls 5 to 9 colour 1. After 64 rows the colours repeat.
    Background = Many ? Palette[size_t((Calls++ / N) % 64)] : Palette[0];
  });
  TRichLine Line{"XML 64 backgrounds"};
  TBytes ManyOut, OneOut;
  for (int Round = 0; Round < Rounds; ++Round) {
    InTurn(Round,
           [&] {
             Many = true;
             // Restarts the row count, so that calls made since the last run don't shift the
             // colours.
             Calls = 0;
             Line.Side.push_back(TimePerOp(1, [&](int) {
               ManyOut = Run(TDBGridKvExportAsXMLSpreadsheet::StaticClass(), Grid, {xmlssColoredKv});
             }));
           },
           [&] {
             Many = false;
             Line.Ref.push_back(TimePerOp(1, [&](int) {
               OneOut = Run(TDBGridKvExportAsXMLSpreadsheet::StaticClass(), Grid, {xmlssColoredKv});
             }));
           });
    PumpBench();
  }
  // Done before the styles are counted, as both outputs are already in memory.
  Grid->SetOnGetCellParams({});
  // 64 interiors for each column style of the records, against one.
  auto Count = [](const TBytes& B) {
    const std::string S(B.begin(), B.end());
    size_t N = 0;
    // The space after the tag's name keeps the enclosing Styles element out of the count.
    for (size_t At = S.find("<Style "); At != std::string::npos; At = S.find("<Style ", At + 1)) ++N;
    return N;
  };
  const size_t ManyStyles = Count(ManyOut), OneStyles = Count(OneOut);
  // The bytes are meant to differ here, so the style counts are compared: three styles growing
  // from 1 to 64 each add 3 * 63 = 189. This needs at least 64 records, or not all colours come
  // up.
  Line.Same = ManyStyles >= OneStyles + 63 * 3;  // three data styles (left, right, date), 64 each
  std::printf("  (styles: %zu with 64 backgrounds, %zu with one)\n", ManyStyles, OneStyles);
  AllSame = AllSame && Line.Same;
  PrintRich(Line, "one background", 1.3);
  return AllSame;
}
