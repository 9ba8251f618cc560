// The grid export: the walk over each kind of selection, the cell texts, footer sums and the
// bytes of the text, Unicode text and CSV writers.

#include <filesystem>

#include "framework/sysutils/Encoding.h"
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
  // No encoding: the system's ANSI code page, and no preamble even when asked (it has none).
  EXPECT_EQ(Export<TDBGridKvExportAsText>(F.Grid, false, [](auto* W) { W->SetWriteBOM(true); }),
            TEncoding::ANSI()->GetBytes(L"Şişli"));
}

// A text longer than the pieces the writer encodes as it goes: the bytes are those of the whole
// text encoded at once in every encoding, and an export that fails after several pieces writes
// nothing.
TEST(DBGridKvExport, ALongTextIsWrittenAsItsWholeEncoding) {
  std::unique_ptr<TImpExpFixture> H;
  TImpExpFixture& F = *NotesGrid(H);
  F.Grid->SetOptions(F.Grid->GetOptions() - TDBGridOptions{dgTitles});
  String Whole;
  F.Table->DisableControls();
  for (Integer I = 0; I < 3000; ++I) {
    const String Ad = L"Şişli " + IntToStr(I), Not = L"\U0001F600ğ" + IntToStr(I * 7);
    F.Table->AppendRecord({Ad, Not});
    Whole += (I ? L"\r\n" : L"") + Ad + L"\t" + Not;
  }
  F.Table->EnableControls();
  std::unique_ptr<TEncoding> Turkish(TEncoding::GetEncoding(1254)), Japanese(TEncoding::GetEncoding(932));
  for (TEncoding* E : {TEncoding::UTF8(), TEncoding::Unicode(), Turkish.get(), Japanese.get()})
    EXPECT_EQ(Export<TDBGridKvExportAsText>(F.Grid, true, [&](auto* W) { W->SetEncoding(E); }), E->GetBytes(Whole))
        << E->GetCodePage();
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
