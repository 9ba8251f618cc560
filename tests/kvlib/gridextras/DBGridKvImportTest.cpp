// The grid import: which records and columns receive the incoming text, the text scanners, the
// format errors with their place, and the question about values a column refuses.

#include <memory>

#include "kvlib/dbgrid/dbgridkv/Center.h"
#include "kvlib/foundation/KvLibLangConsts.h"
#include "tests/framework/FuzzHarness.h"
#include "tests/kvlib/gridextras/DBGridKvImpExpTestUtil.h"

using namespace impexptest;

namespace {

TBytes Text(const std::string& S) { return TBytes(S.begin(), S.end()); }

String Widen(const std::string& S) { return String(S.begin(), S.end()); }

}  // namespace

TEST(DBGridKvImport, PastingTwoLinesAtTheFirstColumn) {
  const std::string Source("1\t2\r\n3\t4\0", 9);
  // Two records: both overwritten, the second posted.
  {
    TPairGrid F(2);
    F.Grid->SetAllowedOperations({alopUpdateKv});
    EXPECT_EQ(Import<TDBGridKvImportAsText>(F.Grid, Text(Source)), L"");
    EXPECT_EQ(F.Table->GetState(), dsBrowse);
    EXPECT_EQ(F.Dump(L"ID;A;B"), L"1;1;2|2;3;4");
    EXPECT_EQ(F.Table->GetRecNo(), 1);
    EXPECT_FALSE(F.Table->ControlsDisabled());
  }
  // One record and appending allowed: the second line becomes a new, posted record.
  {
    TPairGrid F(1);
    EXPECT_EQ(Import<TDBGridKvImportAsUnicodeText>(F.Grid, Utf16(L"1\t2\r\n3\t4")), L"");
    EXPECT_EQ(F.Table->GetState(), dsBrowse);
    EXPECT_EQ(F.Dump(L"ID;A;B"), L"1;1;2|;3;4");
  }
  // Not allowed: dropped.
  {
    TPairGrid F(1);
    F.Grid->SetAllowedOperations({alopUpdateKv});
    EXPECT_EQ(Import<TDBGridKvImportAsText>(F.Grid, Text(Source)), L"");
    EXPECT_EQ(F.Dump(L"ID;A;B"), L"1;1;2");
  }
}

// One line pasted into the current record leaves it in edit state for the user, from either
// reader and whatever the current record; nothing is posted by going back to the grid's place.
TEST(DBGridKvImport, AOneLinePasteIsLeftInEditState) {
  for (Integer RecNo : {1, 2}) {
    for (bool Unicode : {false, true}) {
      TPairGrid F(2);
      F.Grid->SetAllowedOperations({alopUpdateKv});
      F.Table->SetRecNo(RecNo);
      const String Error = Unicode ? Import<TDBGridKvImportAsUnicodeText>(F.Grid, Utf16(L"5\t6"))
                                   : Import<TDBGridKvImportAsText>(F.Grid, Text("5\t6"));
      EXPECT_EQ(Error, L"");
      EXPECT_EQ(F.Table->GetState(), dsEdit) << RecNo << Unicode;
      EXPECT_EQ(F.Table->GetRecNo(), RecNo);
      EXPECT_EQ(F.Table->FieldByName(L"A")->GetAsInteger(), 5);
      F.Table->Cancel();
      EXPECT_EQ(F.Dump(L"ID;A;B"), L"1;10;100|2;20;200") << RecNo << Unicode;
    }
  }
}

// A 0 ends the data: what stands after it (a clipboard block's slack) never decides whether the
// text before it is read.
// A cell made read-only by its column's handler or by the grid's center keeps its value; with
// neither, the cell is written.
TEST(DBGridKvImport, ACellMadeReadOnlyByItsParametersKeepsItsValue) {
  class TReadOnlyCenter : public TDBGridKvCenter {
   public:
    void GetColCellParams(TCustomDBGridKv*, TColumnKv* Column, bool, TColCellParamsKv* Params) override {
      if (Column->GetFieldName() == L"B") Params->SetReadOnly(true);
    }
  } Center;
  for (const char* Way : {"none", "handler", "center"}) {
    TPairGrid F(1);
    F.Grid->SetAllowedOperations({alopUpdateKv});
    if (Way == std::string("handler"))
      F.Column(1)->SetOnGetCellParams([](TColumnKv*, bool, TColCellParamsKv* P) { P->SetReadOnly(true); });
    if (Way == std::string("center")) F.Grid->SetCenter(&Center);
    EXPECT_EQ(Import<TDBGridKvImportAsText>(F.Grid, Text("5\t6")), L"") << Way;
    EXPECT_EQ(F.Table->FieldByName(L"A")->GetAsInteger(), 5) << Way;
    EXPECT_EQ(F.Table->FieldByName(L"B")->GetAsInteger(), Way == std::string("none") ? 6 : 100) << Way;
    F.Table->Cancel();
    F.Grid->SetCenter(nullptr);
  }
}

TEST(DBGridKvImport, NothingAfterTheEndingZeroIsRead) {
  for (const std::string& After : {std::string("\r"), std::string("\rx"), std::string("\t\r"), std::string("x\r\r")}) {
    TPairGrid F(2);
    F.Grid->SetAllowedOperations({alopUpdateKv});
    const std::string Ansi = std::string("5\t6\r\n7\t8") + '\0' + After;
    EXPECT_EQ(Import<TDBGridKvImportAsText>(F.Grid, Text(Ansi)), L"") << After.size();
    EXPECT_EQ(F.Dump(L"ID;A;B"), L"1;5;6|2;7;8") << After.size();
    TPairGrid G(2);
    G.Grid->SetAllowedOperations({alopUpdateKv});
    const String Wide = String(L"5\t6\r\n7\t8") + Char(0) + Widen(After);
    EXPECT_EQ(Import<TDBGridKvImportAsUnicodeText>(G.Grid, Utf16(Wide)), L"") << After.size();
    EXPECT_EQ(G.Dump(L"ID;A;B"), L"1;5;6|2;7;8") << After.size();
  }
}

// A memory stream is scanned where it stands, without a copy; a file is read whole. Either way the
// bytes before the position are not read, and the stream is left as reading it would leave it: at
// its end for the ANSI reader, after the last code unit scanned for the Unicode one.
TEST(DBGridKvImport, TheReadersStartWhereTheStreamStandsAndLeaveItAsReadingLeaves) {
  const String Name = String(_wgetenv(L"TEMP") ? _wgetenv(L"TEMP") : L".") + L"\\qal-import-position.txt";
  const String Body = String(L"5\t6\r\n7\t8") + Char(0) + L"\r\t";
  for (bool Unicode : {false, true})
    for (bool File : {false, true}) {
      SCOPED_TRACE(std::string(Unicode ? "unicode" : "ansi") + (File ? ", file" : ", memory"));
      const TBytes Skipped = Unicode ? Utf16(L"9\t9\r\n") : Text("9\t9\r\n");
      TBytes Bytes = Skipped;
      const TBytes Rest = Unicode ? Utf16(Body) : Text(std::string(Body.begin(), Body.end()));
      Bytes.insert(Bytes.end(), Rest.begin(), Rest.end());
      std::unique_ptr<TStream> S;
      if (File) {
        {
          TFileStream W(Name, fmCreate);
          W.WriteBuffer(Bytes.data(), Integer(Bytes.size()));
        }
        S = std::make_unique<TFileStream>(Name, fmOpenRead | fmShareDenyWrite);
      } else {
        auto* M = new TMemoryStream;
        Fill(*M, Bytes);
        S.reset(M);
      }
      S->SetPosition(Int64(Skipped.size()));
      TPairGrid F(2);
      F.Grid->SetAllowedOperations({alopUpdateKv});
      if (Unicode)
        ImportDBGridKvFromStream(TDBGridKvImportAsUnicodeText::StaticClass(), F.Grid, S.get(), false);
      else
        ImportDBGridKvFromStream(TDBGridKvImportAsText::StaticClass(), F.Grid, S.get(), false);
      EXPECT_EQ(F.Dump(L"ID;A;B"), L"1;5;6|2;7;8");
      // The Unicode reader stops after the 0 that ends the data.
      EXPECT_EQ(S->GetPosition(), Unicode ? Int64(Skipped.size()) + 2 * 9 : Int64(Bytes.size()));
      S.reset();
      if (File) ::DeleteFileW(Name.c_str());
    }
}

TEST(DBGridKvImport, CellsOfALine) {
  struct {
    const char* What;
    std::string Source;
    Integer Column;  // the selected column
    const wchar_t* Expected;
  } const Cases[] = {
      {"two TABs give an empty cell", "5\t\t7", 0, L"1;5;|2;20;200"},
      {"a line starting with TAB", "\t5", 0, L"1;;5|2;20;200"},
      {"more cells than columns", "5\t6\t7\t8", 0, L"1;5;6|2;20;200"},
      {"fewer cells keep the rest", "5", 0, L"1;5;100|2;20;200"},
      {"from the selected column on", "5\t6", 1, L"1;10;5|2;20;200"},
      {"an empty line gives an empty first cell", "\r\n5\t6", 0, L"1;;100|2;5;6"},
      {"a trailing line break adds nothing", "5\t6\r\n", 0, L"1;5;6|2;20;200"},
  };
  for (const auto& C : Cases) {
    TPairGrid F(2);
    F.Grid->SetAllowedOperations({alopUpdateKv});
    F.Grid->SetSelectedIndex(C.Column);
    EXPECT_EQ(Import<TDBGridKvImportAsText>(F.Grid, Text(C.Source)), L"") << C.What;
    if (F.Table->GetState() != dsBrowse) F.Table->Post();
    EXPECT_EQ(F.Dump(L"ID;A;B"), C.Expected) << C.What;
  }
}

TEST(DBGridKvImport, ALoneCarriageReturnIsAFormatErrorWithItsPlace) {
  const String Ansi = L"TDBGridKvImportAsText.CheckState: " + KvLibLanguageConsts()->GetInvalidTextFormat();
  const String Wide = L"TDBGridKvImportAsUnicodeText.CheckState: " + KvLibLanguageConsts()->GetInvalidTextFormat();
  struct {
    std::string Source;
    const wchar_t* Place;
    const wchar_t* Expected;
  } const Cases[] = {
      {"1\r2", L" (line 1, column 1)", L"1;10;100|2;20;200"},
      // The first record was overwritten before the error and stays so.
      {"1\t2\r\n3\r4", L" (line 2, column 1)", L"1;1;2|2;20;200"},
      // The cells read before the error in its own line were assigned and stay.
      {"1\t2\t\r", L" (line 1, column 3)", L"1;1;2|2;20;200"},
  };
  for (const auto& C : Cases) {
    for (bool Unicode : {false, true}) {
      TPairGrid F(2);
      F.Table->SetRecNo(1);
      const String Got = Unicode ? Import<TDBGridKvImportAsUnicodeText>(F.Grid, Utf16(Widen(C.Source)))
                                 : Import<TDBGridKvImportAsText>(F.Grid, Text(C.Source));
      EXPECT_EQ(Got, (Unicode ? Wide : Ansi) + C.Place) << C.Source;
      F.Table->CheckBrowseMode();
      EXPECT_EQ(F.Dump(L"ID;A;B"), C.Expected) << C.Source;
      EXPECT_EQ(F.Table->GetRecNo(), 1);
      EXPECT_FALSE(F.Table->ControlsDisabled());
    }
  }
}

TEST(DBGridKvImport, SelectedRecordsReceiveTheLinesInOrder) {
  TPairGrid F(4);
  F.Grid->GetSelectedRows()->AppendBookmark(F.Mark(1));
  F.Grid->GetSelectedRows()->AppendBookmark(F.Mark(3));
  F.Grid->GetSelectedRows()->AppendBookmark(F.Mark(4));
  EXPECT_EQ(Import<TDBGridKvImportAsText>(F.Grid, Text("5\t6\r\n7\t8")), L"");
  F.Table->CheckBrowseMode();
  EXPECT_EQ(F.Dump(L"ID;A;B"), L"1;5;6|2;20;200|3;7;8|4;40;400");
}

TEST(DBGridKvImport, ABookmarkOfADeletedRecordNeverWritesALaterRecord) {
  TPairGrid F(3);
  F.Grid->GetSelectedRows()->AppendBookmark(F.Mark(1));
  F.Grid->GetSelectedRows()->AppendBookmark(F.Mark(2));
  std::vector<TBookmark> Kept{F.Grid->GetSelectedRows()->GetItem(0), F.Grid->GetSelectedRows()->GetItem(1)};
  F.Table->GotoBookmark(Kept[1]);
  F.Table->Delete();
  F.Table->AppendRecord({9, 90, 900});
  F.Grid->GetSelectedRows()->Clear();
  for (const TBookmark& B : Kept) F.Grid->GetSelectedRows()->AppendBookmark(B);
  EXPECT_EQ(Import<TDBGridKvImportAsText>(F.Grid, Text("5\t6\r\n7\t8")), L"");
  F.Table->CheckBrowseMode();
  EXPECT_EQ(F.Dump(L"ID;A;B"), L"1;5;6|3;30;300|9;90;900");
}

TEST(DBGridKvImport, RectangleFillsItsColumnsDownToItsBottomRow) {
  TPairGrid F(4);
  F.Grid->GetSelection()->GetRect()->Select(1, F.Mark(2), false);
  F.Grid->GetSelection()->GetRect()->Select(1, F.Mark(3), true);
  EXPECT_EQ(Import<TDBGridKvImportAsText>(F.Grid, Text("5\r\n6\r\n7")), L"");
  F.Table->CheckBrowseMode();
  EXPECT_EQ(F.Dump(L"ID;A;B"), L"1;10;100|2;20;5|3;30;6|4;40;400");
}

TEST(DBGridKvImport, ImportAllStartsAtTheTopLeft) {
  TPairGrid F(2);
  F.Table->SetRecNo(2);
  F.Grid->SetSelectedIndex(1);
  F.Grid->GetSelectedRows()->AppendBookmark(F.Mark(2));
  EXPECT_EQ(Import<TDBGridKvImportAsText>(F.Grid, Text("5\t6\r\n7\t8"), true), L"");
  EXPECT_EQ(F.Dump(L"ID;A;B"), L"1;5;6|2;7;8");
  EXPECT_EQ(F.Grid->GetSelection()->GetSelectionType(), gstNon);
}

TEST(DBGridKvImport, PastingWhileInsertingStartsARecordAndLeavesItInInsertState) {
  TPairGrid F(2);
  F.Table->SetRecNo(1);
  F.Table->Insert();
  EXPECT_EQ(Import<TDBGridKvImportAsText>(F.Grid, Text("5\t6")), L"");
  EXPECT_EQ(F.Table->GetState(), dsInsert);
  EXPECT_EQ(F.Table->FieldByName(L"A")->GetAsInteger(), 5);
  F.Table->Post();
  EXPECT_EQ(F.Table->GetRecordCount(), 3);
  // Two lines: every new record posted.
  F.Table->Last();
  F.Table->Append();
  EXPECT_EQ(Import<TDBGridKvImportAsText>(F.Grid, Text("1\t2\r\n3\t4")), L"");
  EXPECT_EQ(F.Table->GetState(), dsBrowse);
  EXPECT_EQ(F.Table->GetRecordCount(), 5);
}

TEST(DBGridKvImport, ARefusedValueIsAskedAboutOncePerValue) {
  const std::string Bad = "99999999999";  // past the integer range
  struct {
    const char* What;
    std::vector<TMsgDlgBtn> Answers;
    const wchar_t* Expected;
    bool Silent;
  } const Cases[] = {
      {"Yes skips the value", {mbYes, mbYes}, L"1;1;200|2;3;400", false},
      {"All asks once", {mbAll}, L"1;1;200|2;3;400", false},
      {"No ends the import, earlier values kept", {mbNo}, L"1;1;200|2;20;400", true},
  };
  for (const auto& C : Cases) {
    TPairGrid F(2);
    for (Integer I = 1; I <= 2; ++I) {
      F.Table->SetRecNo(I);
      F.Table->Edit();
      F.Table->FieldByName(L"B")->SetAsInteger(I * 200);
      F.Table->Post();
    }
    F.Table->First();
    F.Grid->SetAllowedOperations({alopUpdateKv});
    String Got;
    Integer Shown;
    std::vector<String> Texts;
    {
      TAnswers Answers(C.Answers);
      Got = Import<TDBGridKvImportAsText>(F.Grid, Text("1\t" + Bad + "\r\n3\t" + Bad));
      Shown = Answers.Shown;
      Texts = Answers.Texts;
    }
    EXPECT_EQ(Got, C.Silent ? L"<silent>" : L"") << C.What;
    EXPECT_EQ(Shown, Integer(C.Answers.size())) << C.What;
    if (F.Table->GetState() != dsBrowse) F.Table->Post();
    EXPECT_EQ(F.Dump(L"ID;A;B"), C.Expected) << C.What;
    ASSERT_FALSE(Texts.empty());
    TKvLibLanguageConsts* Consts = KvLibLanguageConsts();
    EXPECT_TRUE(Texts[0].starts_with(Consts->GetErrorDuringInsertValue() + L"\n"));
    EXPECT_TRUE(Texts[0].ends_with(L"\n\n" + Consts->GetIgnoreError()));
  }
}

TEST(DBGridKvImport, ExportedTextComesBackThroughBothReaders) {
  TFormatScope Scope(L"tr-TR");
  TImpExpFixture From({{L"Ad", ftWideString, 30}, {L"Tutar", ftFloat}}, {L"Ad", L"Tutar"});
  From.Table->AppendRecord({L"Çığ şişe", 1.25});
  From.Table->AppendRecord({L"İğne\ntel", -3.5});
  From.Grid->SetOptions(From.Grid->GetOptions() - TDBGridOptions{dgTitles});
  for (bool Unicode : {false, true}) {
    TImpExpFixture To({{L"Ad", ftWideString, 30}, {L"Tutar", ftFloat}}, {L"Ad", L"Tutar"});
    To.Grid->SetSelectedIndex(0);
    const String Got =
        Unicode ? Import<TDBGridKvImportAsUnicodeText>(To.Grid, Export<TDBGridKvExportAsUnicodeText>(From.Grid, true))
                : Import<TDBGridKvImportAsText>(To.Grid, Export<TDBGridKvExportAsText>(From.Grid, true));
    EXPECT_EQ(Got, L"");
    if (Unicode || TEncoding::ANSI()->GetCodePage() == 1254)
      EXPECT_EQ(To.Dump(L"Ad;Tutar"), From.Dump(L"Ad;Tutar"));
    else
      EXPECT_EQ(To.Table->GetRecordCount(), 2);
  }
}

TEST(DBGridKvImport, ImportFromFileReadsTheFile) {
  TPairGrid F(1);
  const String Name = String(_wgetenv(L"TEMP") ? _wgetenv(L"TEMP") : L".") + L"\\qal-import-test.txt";
  {
    TFileStream S(Name, fmCreate);
    S.WriteBuffer("4\t5", 3);
  }
  TDBGridKvImportAsText Reader;
  Reader.SetDBGridKv(F.Grid);
  Reader.ImportFromFile(Name, false);
  F.Table->CheckBrowseMode();
  EXPECT_EQ(F.Dump(L"ID;A;B"), L"1;4;5");
  ::DeleteFileW(Name.c_str());
}

// ---- Hostile input ------------------------------------------------------------------------------------

namespace {

// Three records under the grid; the fuzzed text goes into B and C from the current record on.
// Only those cells may change: ID and D are out of the import, no record is added.
struct TFuzzGrid : TImpExpFixture {
  TFuzzGrid()
      : TImpExpFixture({{L"ID", ftInteger}, {L"B", ftWideString, 40}, {L"C", ftInteger}, {L"D", ftWideString, 10}},
                       {L"ID", L"B", L"C", L"D"}) {
    Column(0)->SetReadOnly(true);
    Column(3)->SetVisible(false);
    Grid->LayoutChanged();
    Grid->SetAllowedOperations({alopUpdateKv});
  }
  // The grid hears of the new records once, not at each of them: a case costs its import.
  void Reset() {
    if (Table->GetState() != dsBrowse) Table->Cancel();
    Table->DisableControls();
    Table->EmptyTable();
    for (Integer I = 1; I <= 3; ++I) Table->AppendRecord({I, L"b", I, L"d"});
    Table->SetRecNo(2);
    Table->EnableControls();
    Grid->SetSelectedIndex(1);
  }
  void Check(const String& Prefix, const String* Error) {
    EXPECT_EQ(Table->GetRecNo(), 2);
    EXPECT_FALSE(Table->ControlsDisabled());
    if (Table->GetState() != dsBrowse) Table->Post();
    EXPECT_EQ(Dump(L"ID;D"), L"1;d|2;d|3;d");
    EXPECT_EQ(Dump(L"B;C").substr(0, 4), L"b;1|");
    if (Error) {
      EXPECT_TRUE(Error->starts_with(Prefix + KvLibLanguageConsts()->GetInvalidTextFormat() + L" (line "))
          << std::string(Error->begin(), Error->end());
    }
  }
};

std::vector<TBytes> TextSeeds(bool Unicode) {
  std::vector<String> Texts{L"1\t2\r\n3\t4", L"x\ty\tz\r\n\r\n\tq", L"Şişli\t12\r\nçığ\t-3\0", L"a\nb\t7\r\n"};
  std::vector<TBytes> Seeds;
  for (const String& T : Texts) Seeds.push_back(Unicode ? Utf16(T) : TEncoding::ANSI()->GetBytes(T));
  return Seeds;
}

template <class TReader>
void FuzzReader(const char* Name, bool Unicode, std::uint64_t Seed, const String& Prefix) {
  TFuzzGrid F;
  TAlwaysYes Yes;
  std::vector<std::string> Tokens{"\r", "\n", "\t", std::string(1, '\0'), "\r\n", "\t\t"};
  if (Unicode) Tokens = {std::string("\r\0", 2), std::string("\n\0", 2), std::string("\t\0", 2),
                         std::string("\0\0", 2), std::string("\x00\xD8", 2), std::string("\x00\xDC", 2),
                         std::string("\r\0\n\0", 4)};
  std::vector<TBytes> Hostile{FuzzBytes(""),         FuzzBytes("\r"),       FuzzBytes("\t\t\t\t\r\n\r\n"),
                              FuzzBytes(std::string(100000, '\t')), FuzzBytes(std::string(50000, '\n')),
                              FuzzBytes("\r\n\r\n\r\n\r\n\r\n\r\n"), FuzzBytes(std::string("\0\r", 2)),
                              FuzzHex("FFFE0D000A00"), FuzzHex("00D800DC0DD8")};
  Fuzz({Name, TextSeeds(Unicode), 150, Seed, Tokens, Hostile}, [&](const TBytes& B) {
    F.Reset();
    TMemoryStream S;
    Fill(S, B);
    try {
      ImportDBGridKvFromStream(TReader::StaticClass(), F.Grid, &S, false);
    } catch (const Exception& E) {
      const String Message = E.Message();
      F.Check(Prefix, &Message);
      throw;
    }
    F.Check(Prefix, nullptr);
  });
}

}  // namespace

TEST(DBGridKvImportFuzz, AnsiText) {
  FuzzReader<TDBGridKvImportAsText>("grid import text", false, 0x9E3779B97F4A7C15ULL,
                                    L"TDBGridKvImportAsText.CheckState: ");
}

TEST(DBGridKvImportFuzz, UnicodeText) {
  FuzzReader<TDBGridKvImportAsUnicodeText>("grid import unicode text", true, 0xC2B2AE3D27D4EB4FULL,
                                           L"TDBGridKvImportAsUnicodeText.CheckState: ");
}

TEST(DBGridKvImportFuzz, ImportFromFileOfHostileBytes) {
  TFuzzGrid F;
  TAlwaysYes Yes;
  const String Name = String(_wgetenv(L"TEMP") ? _wgetenv(L"TEMP") : L".") + L"\\qal-import-fuzz.txt";
  Fuzz({"grid import file", TextSeeds(false), 30, 0x165667B19E3779F9ULL, {"\r", "\t", "\n"}, {FuzzBytes("\r\r")}},
       [&](const TBytes& B) {
         F.Reset();
         {
           TFileStream S(Name, fmCreate);
           if (!B.empty()) S.WriteBuffer(B.data(), Integer(B.size()));
         }
         TDBGridKvImportAsText Reader;
         Reader.SetDBGridKv(F.Grid);
         try {
           Reader.ImportFromFile(Name, false);
         } catch (const Exception& E) {
           const String Message = E.Message();
           F.Check(L"TDBGridKvImportAsText.CheckState: ", &Message);
           throw;
         }
         F.Check(L"", nullptr);
       });
  ::DeleteFileW(Name.c_str());
}

// Text behind a UTF-8 preamble is read as UTF-8 (the preamble is no cell's); bytes that are no
// UTF-8 there are refused before any cell is written, not read as replacement characters.
TEST(DBGridKvImport, TextBehindAUtf8PreambleMustBeUtf8) {
  {
    TPairGrid F(2);
    F.Table->SetRecNo(1);
    EXPECT_EQ(Import<TDBGridKvImportAsText>(F.Grid, Text("\xEF\xBB\xBF" "5\t6")), L"");
    F.Table->CheckBrowseMode();
    EXPECT_EQ(F.Dump(L"ID;A;B"), L"1;5;6|2;20;200");
  }
  for (const char* Bad : {"\xC5" "1\t2", "1\t\xFF", "\xE2\x82"}) {
    TPairGrid F(2);
    F.Table->SetRecNo(1);
    EXPECT_EQ(Import<TDBGridKvImportAsText>(F.Grid, Text(std::string("\xEF\xBB\xBF") + Bad)),
              L"TDBGridKvImportAsText.ReadPrefix: the text after its UTF-8 preamble is not UTF-8")
        << Bad;
    F.Table->CheckBrowseMode();
    EXPECT_EQ(F.Dump(L"ID;A;B"), L"1;10;100|2;20;200") << Bad;
  }
}
