// The grid export: the walk over each kind of selection, the cell texts, footer sums and the
// bytes of the text, Unicode text and CSV writers.

#include <filesystem>

#include <richedit.h>

#include "framework/ComCtrls.h"
#include "framework/sysutils/Encoding.h"
#include "kvlib/gridextras/DBGridKvXMLSpreadsheetExp.h"
#include "tests/kvlib/gridextras/DBGridKvImpExpTestUtil.h"

using namespace impexptest;

namespace {

TImpExpFixture* NotesGrid(std::unique_ptr<TImpExpFixture>& Holder) {
  Holder = std::make_unique<TImpExpFixture>(
      std::initializer_list<TFieldSpec>{{L"Ad", ftWideString, 20}, {L"Not", ftWideString, 20}},
      std::initializer_list<const wchar_t*>{L"Ad", L"Not"});
  return Holder.get();
}

}  // namespace

TEST(DBGridKvExport, GoldenBytesOfEachWriter) {
  std::unique_ptr<TImpExpFixture> H;
  TImpExpFixture& F = *NotesGrid(H);
  F.Table->AppendRecord({L"Kalem", L"a\"b"});
  EXPECT_EQ(Export<TDBGridKvExportAsText>(F.Grid, true), Ascii("Ad\tNot\r\nKalem\ta\"b"));
  EXPECT_EQ(Export<TDBGridKvExportAsCSV>(F.Grid, true), Ascii("\"Ad\";\"Not\"\r\n\"Kalem\";\"a\"\"b\""));
  EXPECT_EQ(Export<TDBGridKvExportAsUnicodeText>(F.Grid, true), Utf16(L"Ad\tNot\r\nKalem\ta\"b"));
  // The unit settings start every new CSV writer; a zero character switches each part off.
  struct {
    Char Separator, Quote;
    std::string Expected;
  } const Csv[] = {
      {L',', L'\'', "'Ad','Not'\r\n'Kalem','a\"b'"},
      {0, L'"', "\"Ad\"\"Not\"\r\n\"Kalem\"\"a\"\"b\""},
      {L';', 0, "Ad;Not\r\nKalem;a\"b"},
  };
  for (const auto& C : Csv) {
    CSVDefaultSeparator = C.Separator;
    CSVDefaultQuoteChar = C.Quote;
    EXPECT_EQ(Export<TDBGridKvExportAsCSV>(F.Grid, true), Ascii(C.Expected)) << C.Expected;
  }
  CSVDefaultSeparator = L';';
  CSVDefaultQuoteChar = L'"';
}

TEST(DBGridKvExport, TextEncodingsAndByteOrderMark) {
  std::unique_ptr<TImpExpFixture> H;
  TImpExpFixture& F = *NotesGrid(H);
  F.Grid->SetOptions(F.Grid->GetOptions() - TDBGridOptions{dgTitles});
  F.Table->AppendRecord({L"Şişli", L""});
  F.Grid->SetSelectedIndex(0);
  std::unique_ptr<TEncoding> Turkish(TEncoding::GetEncoding(1254));
  EXPECT_EQ(Export<TDBGridKvExportAsText>(F.Grid, false, [&](auto* W) { W->SetEncoding(Turkish.get()); }),
            TBytes({0xDE, 0x69, 0xFE, 0x6C, 0x69}));
  EXPECT_EQ(Export<TDBGridKvExportAsText>(F.Grid, false,
                                          [](auto* W) {
                                            W->SetEncoding(TEncoding::UTF8());
                                            W->SetWriteBOM(true);
                                          }),
            TBytes({0xEF, 0xBB, 0xBF, 0xC5, 0x9E, 0x69, 0xC5, 0x9F, 0x6C, 0x69}));
  // No encoding: the system's ANSI code page, and no preamble even when asked (it has none), when
  // the page holds the text; UTF-8 with its preamble when it does not (an English user's 1252).
  const TBytes Default = Export<TDBGridKvExportAsText>(F.Grid, false, [](auto* W) { W->SetWriteBOM(true); });
  if (GetACP() == 1254)
    EXPECT_EQ(Default, TBytes({0xDE, 0x69, 0xFE, 0x6C, 0x69}));
  else
    EXPECT_EQ(Default, TBytes({0xEF, 0xBB, 0xBF, 0xC5, 0x9E, 0x69, 0xC5, 0x9F, 0x6C, 0x69}));
}

// A currency column's cells are the field's text, with the currency sign once the field shows
// money: a Turkish user's "₺" is in no ANSI code page, so the CSV of such a grid is UTF-8 with its
// preamble there, not code page 1254; an English user's "$" keeps code page 1252. The import
// reads either back.
TEST(DBGridKvExport, ACurrencyColumnCarriesItsSign) {
  TImpExpFixture F({{L"Tutar", ftCurrency}}, {L"Tutar"});
  F.Grid->SetOptions(F.Grid->GetOptions() - TDBGridOptions{dgTitles});
  static_cast<TFloatField*>(F.Table->FieldByName(L"Tutar"))->SetCurrency(true);
  F.Table->AppendRecord({7.25});
  const String Shown = F.Table->FieldByName(L"Tutar")->GetDisplayText();
  EXPECT_EQ(Shown, CurrToStrF(7.25, ffCurrency, 2));
  const TBytes Csv = Export<TDBGridKvExportAsCSV>(F.Grid, true);
  TBytes Expected = TEncoding::UTF8()->GetPreamble();
  const TBytes Body = TEncoding::UTF8()->GetBytes(L"\"" + Shown + L"\"");
  Expected.insert(Expected.end(), Body.begin(), Body.end());
  if (GetACP() == 1254) {
    EXPECT_EQ(Shown, L"₺7,25");
    EXPECT_EQ(Csv, Expected);
  } else if (GetACP() == 1252) {
    EXPECT_EQ(Shown, L"$7.25");
    EXPECT_EQ(Csv, Ascii("\"$7.25\""));
  }
  // Back through the text import: the sign is no part of the value.
  const TBytes Text = Export<TDBGridKvExportAsText>(F.Grid, true);
  F.Table->Edit();
  F.Table->FieldByName(L"Tutar")->SetAsFloat(1);
  F.Table->Post();
  EXPECT_EQ(Import<TDBGridKvImportAsText>(F.Grid, Text, true), L"");
  if (F.Table->GetState() != dsBrowse) F.Table->Post();
  EXPECT_EQ(F.Table->FieldByName(L"Tutar")->GetAsFloat(), 7.25);
}

namespace {

String FromUtf16(const TBytes& B) { return String(reinterpret_cast<const Char*>(B.data()), B.size() / 2); }

// The text a rich edit reads from the document, its paragraph and cell breaks as blanks.
String RichTextRead(const TBytes& Document) {
  ctltest::TFormHolder Form;
  auto* Edit = new TRichEdit(Form.Form);
  Edit->SetParent(Form.Form);
  Edit->StreamIn(std::string(Document.begin(), Document.end()), SF_RTF);
  String Text = Edit->GetText();
  for (Char& C : Text)
    if (C < L' ') C = L' ';
  return Text;
}

}  // namespace

// Under any user no export changes a character. The text writers (plain text, CSV) keep the
// system's code page where it holds the text and write UTF-8 with its byte-order mark where it
// does not, and the text import reads either back; Unicode text, RTF, the XML spreadsheet and
// the interchange format carry every character; an encoding the program set that cannot hold the
// text is refused by name, writing nothing.
TEST(DBGridKvExport, NoFormatChangesACharacter) {
  const bool TurkishUser = GetACP() == 1254;
  struct {
    const wchar_t* Ad;
    const wchar_t* Not;
    bool InUsersCodePage, InWestern;
  } const Cases[] = {
      {L"Ayşe", L"İzmir Yılmaz ğĞ", TurkishUser, false},
      {L"Çiçek öğün", L"Müşteri \U0001F600", false, false},
      {L"Kalem", L"a\"b é€", true, true},
  };
  for (const auto& C : Cases) {
    std::unique_ptr<TImpExpFixture> H;
    TImpExpFixture& F = *NotesGrid(H);
    F.Grid->SetOptions(F.Grid->GetOptions() - TDBGridOptions{dgTitles});
    F.Table->AppendRecord({C.Ad, C.Not});
    const String Line = String(C.Ad) + L"\t" + C.Not;
    const String Csv = AnsiQuotedStr(C.Ad, L'"') + L";" + AnsiQuotedStr(C.Not, L'"');
    const TBytes Text = Export<TDBGridKvExportAsText>(F.Grid, true);
    const TBytes Quoted = Export<TDBGridKvExportAsCSV>(F.Grid, true);
    TBytes Utf8Text = TEncoding::UTF8()->GetPreamble(), Utf8Csv = Utf8Text;
    for (const auto& [Bytes, Of] : {std::pair{&Utf8Text, &Line}, std::pair{&Utf8Csv, &Csv}}) {
      const TBytes B = TEncoding::UTF8()->GetBytes(*Of);
      Bytes->insert(Bytes->end(), B.begin(), B.end());
    }
    EXPECT_EQ(Text, C.InUsersCodePage ? TEncoding::ANSI()->GetBytes(Line) : Utf8Text) << UTF8Encode(Line);
    EXPECT_EQ(Quoted, C.InUsersCodePage ? TEncoding::ANSI()->GetBytes(Csv) : Utf8Csv) << UTF8Encode(Line);
    EXPECT_EQ(FromUtf16(Export<TDBGridKvExportAsUnicodeText>(F.Grid, true)), Line);
    const String Rich = RichTextRead(Export<TDBGridKvExportAsRTF>(F.Grid, true));
    EXPECT_NE(Rich.find(C.Ad), String::npos) << UTF8Encode(Rich);
    EXPECT_NE(Rich.find(C.Not), String::npos) << UTF8Encode(Rich);
    const TBytes Xml = Export<TDBGridKvExportAsXMLSpreadsheet>(F.Grid, true);
    const String XmlText = TEncoding::UTF8()->GetString(Xml);
    EXPECT_NE(XmlText.find(C.Ad), String::npos);
    EXPECT_NE(XmlText.find(C.Not), String::npos) << UTF8Encode(XmlText);
    // Read back into the record: the text import and the interchange format.
    const TBytes Interchange = Export<TDBGridKvExportAsVCLDBIF>(F.Grid, true);
    for (const auto& [Reader, Bytes] : {std::pair{0, Text}, std::pair{1, Interchange}}) {
      F.Table->Edit();
      F.Table->FieldByName(L"Ad")->SetAsString(L"-");
      F.Table->FieldByName(L"Not")->SetAsString(L"-");
      F.Table->Post();
      const String Error = Reader == 0 ? Import<TDBGridKvImportAsText>(F.Grid, Bytes, true)
                                       : Import<TDBGridKvImportAsVCLDBIF>(F.Grid, Bytes, true);
      EXPECT_EQ(Error, L"");
      if (F.Table->GetState() != dsBrowse) F.Table->Post();
      EXPECT_EQ(F.Dump(L"Ad;Not"), String(C.Ad) + L";" + C.Not) << Reader;
    }
    // An encoding the program chose that cannot hold the text: refused, naming the Unicode text
    // export and the character, nothing written.
    std::unique_ptr<TEncoding> Western(TEncoding::GetEncoding(1252));
    for (bool AsCsv : {false, true}) {
      TDBGridKvExportAsText Plain;
      TDBGridKvExportAsCSV Separated;
      TDBGridKvExportAsText& Writer = AsCsv ? Separated : Plain;
      Writer.SetDBGridKv(F.Grid);
      Writer.SetEncoding(Western.get());
      TMemoryStream S;
      if (C.InWestern) {
        Writer.ExportToStream(&S, true);
        EXPECT_GT(S.GetSize(), 0);
        continue;
      }
      try {
        Writer.ExportToStream(&S, true);
        ADD_FAILURE() << "no error for " << UTF8Encode(Line);
      } catch (const Exception& E) {
        EXPECT_NE(E.Message().find(Writer.ClassName() + L".ExportToStream: "), String::npos) << UTF8Encode(E.Message());
        EXPECT_NE(E.Message().find(L"TDBGridKvExportAsUnicodeText"), String::npos) << UTF8Encode(E.Message());
        EXPECT_NE(E.Message().find(L"U+"), String::npos);
      }
      EXPECT_EQ(S.GetSize(), 0);
    }
  }
}

// A text longer than the pieces the writer encodes as it goes: the bytes are those of the whole
// text encoded at once in every encoding, and an export that fails after several pieces writes
// nothing.
TEST(DBGridKvExport, ALongTextIsWrittenAsItsWholeEncoding) {
  std::unique_ptr<TImpExpFixture> H;
  TImpExpFixture& F = *NotesGrid(H);
  F.Grid->SetOptions(F.Grid->GetOptions() - TDBGridOptions{dgTitles});
  // Records of the two texts with their numbers, in letters the encoding holds.
  auto Fill = [&F](const String& Ad, const String& Not) {
    String Whole;
    F.Table->DisableControls();
    F.Table->EmptyTable();
    for (Integer I = 0; I < 3000; ++I) {
      const String A = Ad + IntToStr(I), N = Not + IntToStr(I * 7);
      F.Table->AppendRecord({A, N});
      Whole += (I ? L"\r\n" : L"") + A + L"\t" + N;
    }
    F.Table->EnableControls();
    return Whole;
  };
  std::unique_ptr<TEncoding> Turkish(TEncoding::GetEncoding(1254)), Japanese(TEncoding::GetEncoding(932));
  const struct {
    TEncoding* Encoding;
    const wchar_t *Ad, *Not;
  } Cases[] = {{TEncoding::UTF8(), L"Şişli ", L"\U0001F600ğ"},
               {TEncoding::Unicode(), L"Şişli ", L"\U0001F600ğ"},
               {Turkish.get(), L"Şişli ", L"ğüç"},
               {Japanese.get(), L"日本 ", L"ｶﾅ"}};
  for (const auto& C : Cases) {
    const String Whole = Fill(C.Ad, C.Not);
    EXPECT_EQ(Export<TDBGridKvExportAsText>(F.Grid, true, [&](auto* W) { W->SetEncoding(C.Encoding); }),
              C.Encoding->GetBytes(Whole))
        << C.Encoding->GetCodePage();
  }
  // The system's code page holds the first pieces but not the last one: the whole text in UTF-8.
  String Whole = Fill(L"Kalem ", L"abc");
  F.Table->Last();
  F.Table->Edit();
  F.Table->FieldByName(L"Not")->SetAsString(L"\U0001F600");
  F.Table->Post();
  Whole = Whole.substr(0, Whole.rfind(L'\t') + 1) + L"\U0001F600";
  TBytes Expected = TEncoding::UTF8()->GetPreamble();
  const TBytes Utf8 = TEncoding::UTF8()->GetBytes(Whole);
  Expected.insert(Expected.end(), Utf8.begin(), Utf8.end());
  EXPECT_EQ(Export<TDBGridKvExportAsText>(F.Grid, true), Expected);
  Fill(L"Şişli ", L"\U0001F600ğ");
  Integer Cells = 0;
  F.Grid->SetOnGetCellParams([&](TObject*, TColumnKv*, TFont*, TColor&, TGridDrawState) {
    if (++Cells == 5000) throw Exception(L"yarıda");
  });
  TDBGridKvExportAsText Writer;
  Writer.SetDBGridKv(F.Grid);
  TMemoryStream S;
  EXPECT_THROW(Writer.ExportToStream(&S, true), Exception);
  EXPECT_EQ(S.GetSize(), 0);
}

// A writer used again sums the field its footer names by then.
TEST(DBGridKvExport, AWriterUsedAgainSumsTheFieldNamedThen) {
  TImpExpFixture F({{L"A", ftInteger}, {L"B", ftInteger}}, {L"A", L"B"});
  F.Table->AppendRecord({1, 10});
  F.Table->AppendRecord({2, 20});
  F.Grid->SetOptions(F.Grid->GetOptions() - TDBGridOptions{dgTitles});
  F.Grid->SetFooterRowCount(1);
  F.Column(0)->GetFooter()->SetValueType(fvtSum);
  TDBGridKvExportAsText Writer;
  Writer.SetDBGridKv(F.Grid);
  auto Footer = [&] {
    TMemoryStream S;
    Writer.ExportToStream(&S, true);
    const std::string Text(static_cast<const char*>(S.GetMemory()), size_t(S.GetSize()));
    return Text.substr(Text.rfind("\r\n") + 2);
  };
  EXPECT_EQ(Footer(), "3\t");
  F.Column(0)->GetFooter()->SetFieldName(L"B");
  EXPECT_EQ(Footer(), "30\t");
}

TEST(DBGridKvExport, NoSelectionWritesTheCurrentCellOrNothingAtAll) {
  std::unique_ptr<TImpExpFixture> H;
  TImpExpFixture& F = *NotesGrid(H);
  // An empty table: not a byte, not even the CSV title; only a preamble asked for.
  EXPECT_TRUE(Export<TDBGridKvExportAsText>(F.Grid, false).empty());
  EXPECT_TRUE(Export<TDBGridKvExportAsCSV>(F.Grid, false).empty());
  EXPECT_TRUE(Export<TDBGridKvExportAsUnicodeText>(F.Grid, false).empty());
  EXPECT_EQ(Export<TDBGridKvExportAsText>(F.Grid, false,
                                          [](auto* W) {
                                            W->SetEncoding(TEncoding::UTF8());
                                            W->SetWriteBOM(true);
                                          }),
            TBytes({0xEF, 0xBB, 0xBF}));
  F.Table->AppendRecord({L"Kalem", L"mavi"});
  F.Table->AppendRecord({L"Silgi", L"beyaz"});
  F.Table->First();
  F.Grid->SetSelectedIndex(1);
  // The current cell alone, without titles.
  EXPECT_EQ(Export<TDBGridKvExportAsText>(F.Grid, false), Ascii("mavi"));
  EXPECT_EQ(Export<TDBGridKvExportAsCSV>(F.Grid, false), Ascii("\"mavi\""));
  // Without dgTitles the whole grid has no title line.
  F.Grid->SetOptions(F.Grid->GetOptions() - TDBGridOptions{dgTitles});
  EXPECT_EQ(Export<TDBGridKvExportAsText>(F.Grid, true), Ascii("Kalem\tmavi\r\nSilgi\tbeyaz"));
  // The walk left the grid where it was.
  EXPECT_EQ(F.Table->GetRecNo(), 1);
  EXPECT_FALSE(F.Table->ControlsDisabled());
}

TEST(DBGridKvExport, FooterSumsAndCountsCoverTheExportedRecords) {
  for (const wchar_t* Locale : {L"en-US", L"tr-TR"}) {
    TFormatScope Scope(Locale);
    TImpExpFixture F({{L"Ad", ftWideString, 20}, {L"Tutar", ftFloat}, {L"Adet", ftInteger}, {L"Fiyat", ftBCD, 2}},
                     {L"Ad", L"Tutar", L"Adet", L"Fiyat"});
    F.Table->AppendRecord({L"a", 1.5, 1, 1.25});
    F.Table->AppendRecord({L"b", Null, 2, 2.5});
    F.Table->AppendRecord({L"c", 2.0, 3, Null});
    F.Grid->SetOptions(F.Grid->GetOptions() - TDBGridOptions{dgTitles});
    F.Grid->SetFooterRowCount(1);
    F.Column(0)->GetFooter()->SetValueType(fvtCount);
    F.Column(1)->GetFooter()->SetValueType(fvtSum);
    F.Column(2)->GetFooter()->SetValueType(fvtSum);
    F.Column(3)->GetFooter()->SetValueType(fvtSum);
    const String Sep(1, FormatSettings.DecimalSeparator);
    const TBytes Text = Export<TDBGridKvExportAsUnicodeText>(F.Grid, true);
    const String Last = String(reinterpret_cast<const Char*>(Text.data()), Integer(Text.size() / 2));
    EXPECT_TRUE(Last.ends_with(L"\r\n3\t3" + Sep + L"5\t6\t3" + Sep + L"75")) << Locale;
    // Only the exported records: a selection of the first two.
    F.Grid->GetSelectedRows()->AppendBookmark(F.Mark(1));
    F.Grid->GetSelectedRows()->AppendBookmark(F.Mark(2));
    EXPECT_EQ(Export<TDBGridKvExportAsCSV>(F.Grid, false),
              TEncoding::ANSI()->GetBytes(L"\"a\";\"1" + Sep + L"5\";\"1\";\"1" + Sep + L"25\"\r\n\"b\";\"\";\"2\";\"2" +
                                          Sep + L"5\"\r\n\"2\";\"1" + Sep + L"5\";\"3\";\"3" + Sep + L"75\""))
        << Locale;
  }
}

TEST(DBGridKvExport, FooterEventsAndCellEventsShapeTheText) {
  TFormatScope Scope(L"en-US");
  TImpExpFixture F({{L"Ad", ftWideString, 20}, {L"Tutar", ftFloat}}, {L"Ad", L"Tutar"});
  F.Table->AppendRecord({L"a", 1.0});
  F.Grid->SetOptions(F.Grid->GetOptions() - TDBGridOptions{dgTitles});
  F.Grid->SetFooterRowCount(1);
  F.Column(0)->GetFooter()->SetValueType(fvtStaticText);
  std::vector<Integer> Seen;
  F.Grid->SetOnGetFooterParams([&](TObject*, Integer DataCol, Integer Row, TColumnKv*, TFont*, TColor&, TAlignment&,
                                   TGridDrawState, String& Text) {
    Seen.push_back(DataCol);
    Text = L"[" + Text + L"]";
  });
  F.Column(1)->GetFooter()->SetValueType(fvtSum);
  F.Column(1)->GetFooter()->SetDisplayFormat(L"0.00");
  EXPECT_EQ(Export<TDBGridKvExportAsText>(F.Grid, true), Ascii("a\t1\r\n[]\t[1.00]"));
  EXPECT_EQ(Seen, (std::vector<Integer>{0, 1}));
}

TEST(DBGridKvExport, RectangleStopsAtItsBottomRow) {
  TImpExpFixture F({{L"A", ftInteger}, {L"B", ftInteger}, {L"C", ftInteger}}, {L"A", L"B", L"C"});
  for (Integer I = 1; I <= 5; ++I) F.Table->AppendRecord({I, I * 10, I * 100});
  F.Grid->GetSelection()->GetRect()->Select(1, F.Mark(2), false);
  F.Grid->GetSelection()->GetRect()->Select(2, F.Mark(3), true);
  ASSERT_EQ(F.Grid->GetSelection()->GetSelectionType(), gstRectangle);
  F.Table->SetRecNo(5);
  EXPECT_EQ(Export<TDBGridKvExportAsText>(F.Grid, false), Ascii("B\tC\r\n20\t200\r\n30\t300"));
  EXPECT_EQ(F.Table->GetRecNo(), 5);
  // Columns: every record, in the columns' order.
  F.Grid->GetSelection()->Clear();
  F.Grid->GetSelection()->GetColumns()->Select(F.Column(2), false);
  EXPECT_EQ(Export<TDBGridKvExportAsText>(F.Grid, false), Ascii("C\r\n100\r\n200\r\n300\r\n400\r\n500"));
}

TEST(DBGridKvExport, ABookmarkOfADeletedRecordIsSkipped) {
  TImpExpFixture F({{L"A", ftInteger}}, {L"A"});
  for (Integer I = 1; I <= 3; ++I) F.Table->AppendRecord({I});
  F.Grid->SetOptions(F.Grid->GetOptions() - TDBGridOptions{dgTitles});
  const TBookmark Second = F.Mark(2);
  F.Grid->GetSelectedRows()->AppendBookmark(F.Mark(1));
  F.Grid->GetSelectedRows()->AppendBookmark(Second);
  F.Grid->GetSelectedRows()->AppendBookmark(F.Mark(3));
  std::vector<TBookmark> Kept;
  for (Integer I = 0; I < F.Grid->GetSelectedRows()->GetCount(); ++I) Kept.push_back(F.Grid->GetSelectedRows()->GetItem(I));
  F.Table->GotoBookmark(Second);
  F.Table->Delete();
  F.Table->AppendRecord({4});
  // However the selection keeps it, the gone record's bookmark never writes another record.
  F.Grid->GetSelectedRows()->Clear();
  for (const TBookmark& B : Kept) F.Grid->GetSelectedRows()->AppendBookmark(B);
  EXPECT_EQ(Export<TDBGridKvExportAsText>(F.Grid, false), Ascii("1\r\n3"));
}

TEST(DBGridKvExport, NumbersInEditFormWhenTheCenterPrefersIt) {
  TFormatScope Scope(L"en-US");
  TImpExpFixture F({{L"Tutar", ftFloat}}, {L"Tutar"});
  F.Grid->SetOptions(F.Grid->GetOptions() - TDBGridOptions{dgTitles});
  F.Table->AppendRecord({1234.5});
  static_cast<TFloatField*>(F.Table->FieldByName(L"Tutar"))->SetDisplayFormat(L"#,##0.00");
  static_cast<TFloatField*>(F.Table->FieldByName(L"Tutar"))->SetEditFormat(L"0.0");
  F.Grid->GetDBGridCenter()->SetPreferEditFormatForNumberFields(true);
  EXPECT_EQ(Export<TDBGridKvExportAsText>(F.Grid, true), Ascii("1234.5"));
  // CSV always writes the painted text.
  EXPECT_EQ(Export<TDBGridKvExportAsCSV>(F.Grid, true), Ascii("\"1,234.50\""));
  F.Grid->GetDBGridCenter()->SetPreferEditFormatForNumberFields(false);
  EXPECT_EQ(Export<TDBGridKvExportAsText>(F.Grid, true), Ascii("1,234.50"));
}

TEST(DBGridKvExport, AFailedExportToFileKeepsTheOldFile) {
  std::unique_ptr<TImpExpFixture> H;
  TImpExpFixture& F = *NotesGrid(H);
  for (Integer I = 0; I < 3; ++I) F.Table->AppendRecord({L"Kalem", L"x"});
  const std::filesystem::path Dir = std::filesystem::temp_directory_path() / L"qal-impexp-test";
  std::filesystem::remove_all(Dir);
  std::filesystem::create_directories(Dir);
  const String Target = (Dir / L"liste.txt").wstring().c_str();
  {
    TFileStream Old(Target, fmCreate);
    Old.WriteBuffer("eski", 4);
  }
  Integer Cells = 0;
  F.Grid->SetOnGetCellParams([&](TObject*, TColumnKv*, TFont*, TColor&, TGridDrawState) {
    if (++Cells == 3) throw Exception(L"yarıda");
  });
  TDBGridKvExportAsText Writer;
  Writer.SetDBGridKv(F.Grid);
  EXPECT_THROW(Writer.ExportToFile(Target, true), Exception);
  EXPECT_FALSE(F.Table->ControlsDisabled());
  std::vector<std::wstring> Names;
  for (const auto& E : std::filesystem::directory_iterator(Dir)) Names.push_back(E.path().filename().wstring());
  EXPECT_EQ(Names, std::vector<std::wstring>{L"liste.txt"});
  EXPECT_EQ(std::filesystem::file_size(Dir / L"liste.txt"), 4u);
  // A complete export replaces it.
  F.Grid->SetOnGetCellParams({});
  TDBGridKvExportAsText Second;
  Second.SetDBGridKv(F.Grid);
  Second.ExportToFile(Target, true);
  EXPECT_EQ(std::filesystem::file_size(Dir / L"liste.txt"), std::string("Ad\tNot").size() + 3 * 9);
  std::filesystem::remove_all(Dir);
}

// A target that cannot be written is refused under its own name before anything is written: a
// read-only file stays byte for byte, and a missing folder is not reported as the temporary file.
TEST(DBGridKvExport, ATargetThatCannotBeWrittenIsRefusedUnderItsName) {
  std::unique_ptr<TImpExpFixture> H;
  TImpExpFixture& F = *NotesGrid(H);
  F.Table->AppendRecord({L"Kalem", L"x"});
  const std::filesystem::path Dir = std::filesystem::temp_directory_path() / L"qal-impexp-readonly";
  std::filesystem::remove_all(Dir);
  std::filesystem::create_directories(Dir);
  const String ReadOnly = (Dir / L"salt.txt").wstring().c_str();
  {
    TFileStream Old(ReadOnly, fmCreate);
    Old.WriteBuffer("eski", 4);
  }
  ASSERT_TRUE(SetFileAttributesW(ReadOnly.c_str(), FILE_ATTRIBUTE_READONLY));
  const String Missing = (Dir / L"yok" / L"x.txt").wstring().c_str();
  for (const String& Target : {ReadOnly, Missing}) {
    TDBGridKvExportAsText Writer;
    Writer.SetDBGridKv(F.Grid);
    try {
      Writer.ExportToFile(Target, true);
      ADD_FAILURE() << UTF8Encode(Target) << " was written";
    } catch (const EFCreateError& E) {
      EXPECT_EQ(E.Message().rfind(L"Cannot create file \"" + ExpandFileName(Target) + L"\".", 0), 0u)
          << UTF8Encode(E.Message());
    }
    std::vector<std::wstring> Names;
    for (const auto& E : std::filesystem::directory_iterator(Dir))
      if (E.is_regular_file()) Names.push_back(E.path().filename().wstring());
    EXPECT_EQ(Names, std::vector<std::wstring>{L"salt.txt"});
  }
  TFileStream Kept(ReadOnly, fmOpenRead);
  char Bytes[8] = {};
  EXPECT_EQ(Kept.Read(Bytes, 8), 4);
  EXPECT_EQ(std::string(Bytes, 4), "eski");
  SetFileAttributesW(ReadOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
}
