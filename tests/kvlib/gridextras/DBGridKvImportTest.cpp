// The grid import: which records and columns receive the incoming text, the text scanners, the
// format errors with their place, and the question about values a column refuses.

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>

#include "framework/Clipbrd.h"
#include "framework/sysutils/Encoding.h"
#include "kvlib/axisgrid/dbaxisgrids/DBLookupUtilsKv.h"
#include "kvlib/dbgrid/dbgridkv/Center.h"
#include "kvlib/foundation/KvLibLangConsts.h"
#include "tests/framework/FuzzHarness.h"
#include "tests/kvlib/gridextras/DBGridKvImpExpTestUtil.h"

using namespace impexptest;

namespace {

TBytes Text(const std::string& S) { return TBytes(S.begin(), S.end()); }

// Text as the text export writes it: in the user's code page, or in UTF-8 after its preamble when
// the code page cannot hold it.
TBytes AnsiOrUtf8(const String& S) {
  const TBytes Ansi = TEncoding::ANSI()->GetBytes(S);
  if (TEncoding::ANSI()->GetString(Ansi) == S) return Ansi;
  TBytes Utf8{0xEF, 0xBB, 0xBF};
  const TBytes Body = TEncoding::UTF8()->GetBytes(S);
  Utf8.insert(Utf8.end(), Body.begin(), Body.end());
  return Utf8;
}

String Widen(const std::string& S) { return String(S.begin(), S.end()); }

// A program's own answers to the import's questions: no box, every reason noted.
template <class TReader>
class TAnsweringImport : public TReader {
 public:
  explicit TAnsweringImport(Integer AAnswer) : Answer(AAnswer) {}
  Integer AskImportError(const String& Reason) override {
    Reasons.push_back(Reason);
    return Answer;
  }
  void TellImportResult(const String& Text) override { Told.push_back(Text); }
  Integer Answer;
  std::vector<String> Reasons;
  std::vector<String> Told;
};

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
    {
      // The value the cell does not take is said, naming its column.
      TAnswers Answers(Way == std::string("none") ? std::vector<TMsgDlgBtn>{} : std::vector<TMsgDlgBtn>{mbYes});
      EXPECT_EQ(Import<TDBGridKvImportAsText>(F.Grid, Text("5\t6")), L"") << Way;
      EXPECT_EQ(Answers.Shown, Way == std::string("none") ? 0 : 1) << Way;
    }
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
    Integer Questions = 0;
  } const Cases[] = {
      {"two TABs give an empty cell", "5\t\t", 0, L"1;5;|2;20;200"},
      {"a line starting with TAB", "\t5", 0, L"1;;5|2;20;200"},
      // The cells past the columns are not imported, and the line says so once (Yes: go on).
      {"more cells than columns", "5\t6\t7\t8", 0, L"1;5;6|2;20;200", 1},
      {"more cells than columns, all empty", "5\t6\t\t", 0, L"1;5;6|2;20;200"},
      {"fewer cells keep the rest", "5", 0, L"1;5;100|2;20;200"},
      {"from the selected column on", "5", 1, L"1;10;5|2;20;200"},
      {"from the selected column on, a cell too many", "5\t6", 1, L"1;10;5|2;20;200", 1},
      {"an empty line gives an empty first cell", "\r\n5\t6", 0, L"1;;100|2;5;6"},
      {"a trailing line break adds nothing", "5\t6\r\n", 0, L"1;5;6|2;20;200"},
  };
  for (const auto& C : Cases) {
    TPairGrid F(2);
    F.Grid->SetAllowedOperations({alopUpdateKv});
    F.Grid->SetSelectedIndex(C.Column);
    {
      TAnswers Answers(std::vector<TMsgDlgBtn>(size_t(C.Questions), mbYes));
      EXPECT_EQ(Import<TDBGridKvImportAsText>(F.Grid, Text(C.Source)), L"") << C.What;
      EXPECT_EQ(Answers.Shown, C.Questions) << C.What;
    }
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

// Text whose ANSI bytes begin as UTF-8's preamble does ("ï»¿" in code pages 1252 and 1254) is
// written in UTF-8 with the preamble, so the import reads back every character; an encoding the
// program set refuses it rather than write bytes every reader takes for a preamble.
TEST(DBGridKvImport, TextBeginningLikeAUtf8PreambleComesBackWhole) {
  for (const String& Start : {String(L"ï»¿"), String(L"ï»¿abc"), String(L"\xFEFFx"), String(L"ï»¿Şişli")}) {
    SCOPED_TRACE(std::string(Start.begin(), Start.end()));
    TImpExpFixture From({{L"Ad", ftWideString, 30}}, {L"Ad"});
    From.Table->AppendRecord({Start});
    From.Table->AppendRecord({L"ï»¿"});
    From.Grid->SetOptions(From.Grid->GetOptions() - TDBGridOptions{dgTitles});
    const TBytes Bytes = Export<TDBGridKvExportAsText>(From.Grid, true);
    TImpExpFixture To({{L"Ad", ftWideString, 30}}, {L"Ad"});
    To.Grid->SetSelectedIndex(0);
    EXPECT_EQ(Import<TDBGridKvImportAsText>(To.Grid, Bytes), L"");
    EXPECT_EQ(To.Dump(L"Ad"), From.Dump(L"Ad"));
    // The system's code page named by the program: refused, nothing written.
    TDBGridKvExportAsText Ansi;
    Ansi.SetDBGridKv(From.Grid);
    Ansi.SetEncoding(TEncoding::ANSI());
    if (TEncoding::ANSI()->GetString(TEncoding::ANSI()->GetBytes(Start)) != Start) continue;
    TMemoryStream Out;
    try {
      Ansi.ExportToStream(&Out, true);
      ADD_FAILURE() << "exported";
    } catch (const Exception& E) {
      EXPECT_TRUE(E.Message().starts_with(
          L"TDBGridKvExportAsText.ExportToStream: the text begins with the bytes EF BB BF"))
          << std::string(E.Message().begin(), E.Message().end());
    }
    EXPECT_EQ(Out.GetSize(), 0);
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

// ---- Values a column cannot take ---------------------------------------------------------------------

namespace {

// An invoice's lines: the product chosen by its name (a lookup field of the products), a
// quantity, a price and a day; the grid shows the four. Line 1 holds Kaşar, 3, 10, 15.01.2024;
// line 2 Bal, 1, 2, 16.01.2024.
struct TLinesGrid {
  dbgridtest::TDBGridKvUnit Unit;
  ctltest::TFormHolder Form{700, 400};
  TMemTableKv* Products;
  TMemTableKv* Lines;
  TDataSource* Source;
  dbgridtest::TTestDBGridKv* Grid;

  TLinesGrid()
      : Products(new TMemTableKv(Form.Form)), Lines(new TMemTableKv(Form.Form)), Source(new TDataSource(Form.Form)),
        Grid(new dbgridtest::TTestDBGridKv(Form.Form)) {
    Products->GetFieldDefs()->Add(L"ID", ftInteger);
    Products->GetFieldDefs()->Add(L"Name", ftWideString, 30);
    Products->CreateDataSet();
    Products->AppendRecord({6, L"Kaşar"});
    Products->AppendRecord({7, L"Ilgaz Balı"});
    Products->AppendRecord({8, L"Bal"});
    Lines->GetFieldDefs()->Add(L"ProductID", ftInteger);
    Lines->GetFieldDefs()->Add(L"Qty", ftInteger);
    Lines->GetFieldDefs()->Add(L"Price", ftCurrency);
    Lines->GetFieldDefs()->Add(L"Day", ftDate);
    for (Integer I = 0; I < Lines->GetFieldDefs()->GetCount(); ++I)
      Lines->GetFieldDefs()->GetItem(I)->CreateField(Lines);
    auto* Name = new TWideStringField(Lines);
    Name->SetFieldName(L"ProductName");
    Name->SetSize(30);
    Name->SetFieldKind(fkLookup);
    Name->SetKeyFields(L"ProductID");
    Name->SetLookupDataSet(Products);
    Name->SetLookupKeyFields(L"ID");
    Name->SetLookupResultField(L"Name");
    Name->SetDataSet(Lines);
    Lines->CreateDataSet();
    Lines->AppendRecord({6, 3, 10, EncodeDate(2024, 1, 15)});
    Lines->AppendRecord({8, 1, 2, EncodeDate(2024, 1, 16)});
    Lines->First();
    Source->SetDataSet(Lines);
    Grid->SetBounds(0, 0, 600, 300);
    Grid->SetParent(Form.Form);
    Grid->HandleNeeded();
    Grid->SetDataSource(Source);
    Grid->GetColumns()->BeginUpdate();
    Grid->GetColumns()->Clear();
    for (const wchar_t* F : {L"ProductName", L"Qty", L"Price", L"Day"}) Grid->GetColumns()->Add()->SetFieldName(F);
    Grid->GetColumns()->EndUpdate();
    Grid->LayoutChanged();
    Grid->SetSelectedIndex(0);
    Grid->SetAllowedOperations({alopUpdateKv});
  }
  // Each line as "key;name;quantity;price in cents;day", "|" between lines; Null as "".
  String Dump() {
    if (Lines->GetState() != dsBrowse) Lines->Post();
    String R;
    const TBookmark Here = Lines->GetBookmark();
    for (Lines->First(); !Lines->GetEof(); Lines->Next()) {
      auto Text = [this](const wchar_t* Name, const std::function<String(TField*)>& Of) {
        TField* F = Lines->FieldByName(Name);
        return F->IsNull() ? String() : Of(F);
      };
      if (!R.empty()) R += L"|";
      R += Text(L"ProductID", [](TField* F) { return F->GetAsString(); }) + L";" +
           Text(L"ProductName", [](TField* F) { return F->GetAsString(); }) + L";" +
           Text(L"Qty", [](TField* F) { return F->GetAsString(); }) + L";" +
           Text(L"Price", [](TField* F) { return IntToStr(Int64(std::llround(F->GetAsFloat() * 100))); }) + L";" +
           Text(L"Day", [](TField* F) { return FormatDateTime(L"yyyy-mm-dd", F->GetAsDateTime()); });
    }
    Lines->GotoBookmark(Here);
    return R;
  }
};

const wchar_t* const UnchangedLines = L"6;Kaşar;3;1000;2024-01-15|8;Bal;1;200;2024-01-16";

// A line of the four cells.
String Line(const String& Product, const String& Qty, const String& Price, const String& Day) {
  return Product + L"\t" + Qty + L"\t" + Price + L"\t" + Day;
}

}  // namespace

// Every cell a column cannot take asks, Yes keeping what the column held; a text that only
// formats a number (the currency, thousand groups) is read; an empty cell is an empty value.
TEST(DBGridKvImport, AValueAColumnCannotTakeAsksAndKeepsWhatItHeld) {
  const String Price = FloatToStr(7.25), Day = DateToStr(EncodeDate(2024, 2, 1));
  const TFormatSettings& FS = FormatSettings;
  const String BadGroups = String(L"1") + FS.ThousandSeparator + L"5" + FS.DecimalSeparator + L"0";
  struct {
    const char* What;
    String Source;
    String Expected;  // the first line
    String Quoted;    // in the question, when one is asked
  } const Cases[] = {
      {"every cell taken", Line(L"Ilgaz Balı", L"2", Price, Day), L"7;Ilgaz Balı;2;725;2024-02-01", L""},
      {"a product's name, case ignored", Line(L"bAL", L"2", Price, Day), L"8;Bal;2;725;2024-02-01", L""},
      {"a word in the quantity", Line(L"Kaşar", L"beş", Price, Day), L"6;Kaşar;3;725;2024-02-01", L"'beş'"},
      {"a number with letters after it", Line(L"Kaşar", L"12abc", Price, Day), L"6;Kaşar;3;725;2024-02-01",
       L"'12abc'"},
      {"a name that is no product", Line(L"Ilgaz Balx", L"2", Price, Day), L"6;Kaşar;2;725;2024-02-01",
       L"'Ilgaz Balx'"},
      {"a part of a product's name", Line(L"Ilgaz", L"2", Price, Day), L"6;Kaşar;2;725;2024-02-01", L"'Ilgaz'"},
      {"a ';'-separated line", L"Ilgaz Balı;2;" + Price + L";" + Day, L"6;Kaşar;3;1000;2024-01-15",
       L"'Ilgaz Balı;2;"},
      {"more cells than columns", Line(L"Ilgaz Balı", L"2", Price, Day) + L"\tfazla",
       L"7;Ilgaz Balı;2;725;2024-02-01", L"(satır 1, sütun 5)"},
      {"an empty cell after the last column", Line(L"Ilgaz Balı", L"2", Price, Day) + L"\t",
       L"7;Ilgaz Balı;2;725;2024-02-01", L""},
      {"the price as the grid shows it", Line(L"Kaşar", L"3", CurrToStrF(7.25, ffCurrency, 2), Day),
       L"6;Kaşar;3;725;2024-02-01", L""},
      {"thousands in groups", Line(L"Kaşar", L"3", FormatFloat(L"#,##0.00", 1234.5), Day),
       L"6;Kaşar;3;123450;2024-02-01", L""},
      // Read without its separator it would be another price.
      {"a thousand separator out of place", Line(L"Kaşar", L"3", BadGroups, Day), L"6;Kaşar;3;1000;2024-02-01",
       L"'" + BadGroups + L"'"},
      {"empty cells empty the values", L"\t\t\t", L";;;;", L""},
  };
  for (const auto& C : Cases) {
    for (bool Unicode : {false, true}) {
      SCOPED_TRACE(std::string(C.What) + (Unicode ? ", Unicode text" : ", text"));
      TLinesGrid F;
      String Got;
      std::vector<String> Texts;
      {
        TAnswers Answers(C.Quoted.empty() ? std::vector<TMsgDlgBtn>{} : std::vector<TMsgDlgBtn>{mbYes});
        Got = Unicode ? Import<TDBGridKvImportAsUnicodeText>(F.Grid, Utf16(C.Source))
                      : Import<TDBGridKvImportAsText>(F.Grid, AnsiOrUtf8(C.Source));
        Texts = Answers.Texts;
      }
      EXPECT_EQ(Got, L"");
      EXPECT_EQ(F.Dump(), C.Expected + L"|8;Bal;1;200;2024-01-16");
      ASSERT_EQ(Texts.size(), C.Quoted.empty() ? 0u : 1u);
      if (!C.Quoted.empty()) {
        EXPECT_NE(Texts[0].find(C.Quoted), String::npos) << std::string(Texts[0].begin(), Texts[0].end());
      }
    }
  }
}

TEST(DBGridKvImport, NoEndsTheImportAndAllAsksOnce) {
  const String Price = FloatToStr(7.25), Day = DateToStr(EncodeDate(2024, 2, 1));
  const String Source = Line(L"Yok", L"beş", Price, Day) + L"\r\n" + Line(L"Kaşar", L"on", Price, Day);
  struct {
    const char* What;
    TMsgDlgBtn Answer;
    const wchar_t* Expected;
  } const Cases[] = {
      // The first refusal ends it: nothing after it is read.
      {"No", mbNo, UnchangedLines},
      {"All", mbAll, L"6;Kaşar;3;725;2024-02-01|6;Kaşar;1;725;2024-02-01"},
  };
  for (const auto& C : Cases) {
    TLinesGrid F;
    String Got;
    Integer Shown;
    {
      TAnswers Answers({C.Answer});
      Got = Import<TDBGridKvImportAsText>(F.Grid, AnsiOrUtf8(Source));
      Shown = Answers.Shown;
    }
    EXPECT_EQ(Got, C.Answer == mbNo ? L"<silent>" : L"") << C.What;
    EXPECT_EQ(Shown, 1) << C.What;
    EXPECT_EQ(F.Dump(), C.Expected) << C.What;
  }
}

// A column of a key list takes the key of a text of its pick list (the item written so, where two
// differ only in case); any other text asks and the key stays; an empty cell empties it.
TEST(DBGridKvImport, AKeyListColumnTakesTheItemsOfItsPickList) {
  struct {
    const char* Source;
    const wchar_t* Expected;
    Integer Questions;
  } const Cases[] = {{"5\tiki", L"1;5;2", 0},   {"5\t\xFC\xE7", L"1;5;100", 1}, {"5\t3", L"1;5;100", 1},
                     {"5\t", L"1;5;", 0},       {"5\tAdet", L"1;5;3", 0},       {"5\tadet", L"1;5;4", 0},
                     {"5\tKILO", L"1;5;6", 0},  {"5\tKilo", L"1;5;5", 0}};
  for (const auto& C : Cases) {
    TPairGrid F(1);
    F.Grid->SetAllowedOperations({alopUpdateKv});
    F.Column(1)->GetPickList()->SetText(L"bir\r\niki\r\nAdet\r\nadet\r\nKilo\r\nKILO");
    F.Column(1)->GetKeyList()->SetText(L"1\r\n2\r\n3\r\n4\r\n5\r\n6");
    ASSERT_EQ(F.Column(1)->GetBarType(), ctKeyPickList);
    Integer Shown;
    {
      TAnswers Answers(std::vector<TMsgDlgBtn>(size_t(C.Questions), mbYes));
      EXPECT_EQ(Import<TDBGridKvImportAsText>(F.Grid, Text(C.Source)), L"") << C.Source;
      Shown = Answers.Shown;
    }
    EXPECT_EQ(Shown, C.Questions) << C.Source;
    F.Table->CheckBrowseMode();
    EXPECT_EQ(F.Dump(L"ID;A;B"), C.Expected) << C.Source;
  }
}

// The grid's paste reads the clipboard's text through the same import.
TEST(DBGridKvImport, APastedNameThatIsNoProductAsks) {
  TLinesGrid F;
  Clipboard()->SetAsText(L"Ilgaz Balx\t2");
  std::vector<String> Texts;
  {
    TAnswers Answers({mbYes});
    PasteDBGridKvFromClipboard(F.Grid, false);
    Texts = Answers.Texts;
  }
  ASSERT_EQ(Texts.size(), 1u);
  EXPECT_NE(Texts[0].find(L"'Ilgaz Balx'"), String::npos);
  EXPECT_EQ(F.Dump(), L"6;Kaşar;2;1000;2024-01-15|8;Bal;1;200;2024-01-16");
}

// The question, its caption and its buttons are the family's texts, under any user (a quantity
// past the integers' range, which the field itself refuses).
TEST(DBGridKvImport, TheQuestionBoxSpeaksOneLanguage) {
  TLinesGrid F;
  std::vector<String> Frames, Texts;
  {
    TAnswers Answers({mbYes});
    EXPECT_EQ(Import<TDBGridKvImportAsUnicodeText>(F.Grid, Utf16(L"Kaşar\t99999999999")), L"");
    Frames = Answers.Frames;
    Texts = Answers.Texts;
  }
  ASSERT_EQ(Frames.size(), 1u);
  EXPECT_EQ(Frames[0], L"Hata | &Evet | &Hayır | &Tümü");
  EXPECT_EQ(Texts[0], L"Değer eklenirken hata oluştu:\n'99999999999' metni 'Qty' sütununun bir değeri değil\n\n"
                      L"Hata yoksayılsın mı?");
}

// Every reason the import gives itself is the family's Turkish text, naming the text and the column.
TEST(DBGridKvImport, TheReasonsAreTheFamilysTexts) {
  const String Price = FloatToStr(7.25), Day = DateToStr(EncodeDate(2024, 2, 1));
  struct {
    String Source;
    const wchar_t* Reason;
  } const Cases[] = {
      {Line(L"Kaşar", L"12a", Price, Day), L"'12a' metni 'Qty' sütununun bir değeri değil"},
      {Line(L"Ilgaz Balx", L"2", Price, Day), L"'Ilgaz Balx' metni 'ProductName' sütununun listesinde yok"},
      {Line(L"Kaşar", L"2", Price, Day) + L"\tfazla",
       L"Satırda, değerleri alan 4 sütundan fazla hücre var: bu hücre ve sonrakiler alınmadı (satır 1, sütun 5)"},
  };
  for (const auto& C : Cases) {
    TLinesGrid F;
    TAnsweringImport<TDBGridKvImportAsUnicodeText> Reader(mrYes);
    Reader.SetDBGridKv(F.Grid);
    TMemoryStream S;
    Fill(S, Utf16(C.Source));
    Reader.ImportFromStream(&S, false);
    ASSERT_EQ(Reader.Reasons.size(), 1u) << std::wstring(C.Reason);
    EXPECT_EQ(Reader.Reasons[0], C.Reason);
  }
}

// ---- Memo columns, columns the import cannot write, lines that store nothing ----------------------------

namespace {

// Products with notes: a number, a name and a memo (wide or ANSI) of several lines, the grid
// without its titles so that an export reads back from its first line.
struct TNotesGrid : TImpExpFixture {
  explicit TNotesGrid(TFieldType Memo, bool DrawMemoText)
      : TImpExpFixture({{L"ID", ftInteger}, {L"Name", ftWideString, 30}, {L"Notes", Memo}}, {L"ID", L"Name", L"Notes"}) {
    Grid->SetDrawMemoText(DrawMemoText);
    Grid->SetOptions(Grid->GetOptions() - TDBGridOptions{dgTitles});
    Grid->SetAllowedOperations({alopInsertKv, alopUpdateKv, alopDeleteKv, alopAppendKv});
    Grid->SetSelectedIndex(0);
  }
  // Every record's name and notes, the notes' line breaks shown as "<CR>" and "<LF>".
  String Notes() {
    String R;
    Table->CheckBrowseMode();
    for (Table->First(); !Table->GetEof(); Table->Next()) {
      String N = Table->FieldByName(L"Notes")->GetAsString();
      String Shown;
      for (Char C : N) Shown += C == L'\r' ? String(L"<CR>") : C == L'\n' ? String(L"<LF>") : String(1, C);
      R += (R.empty() ? L"" : L" | ") + Table->FieldByName(L"Name")->GetAsString() + L": " + Shown;
    }
    return R;
  }
};

// The bytes of a grid's records in the format, through its export.
TBytes Exported(const String& Format, TCustomDBGridKv* Grid) {
  if (Format == L"text") return Export<TDBGridKvExportAsText>(Grid, true);
  if (Format == L"Unicode text") return Export<TDBGridKvExportAsUnicodeText>(Grid, true);
  return Export<TDBGridKvExportAsVCLDBIF>(Grid, true);
}

String Imported(const String& Format, TCustomDBGridKv* Grid, const TBytes& Bytes) {
  if (Format == L"text") return Import<TDBGridKvImportAsText>(Grid, Bytes, true);
  if (Format == L"Unicode text") return Import<TDBGridKvImportAsUnicodeText>(Grid, Bytes, true);
  return Import<TDBGridKvImportAsVCLDBIF>(Grid, Bytes, true);
}

}  // namespace

// A memo column shown as text (DrawMemoText) goes out and comes back whole through the text,
// Unicode text and interchange formats: its lines, Turkish letters and quotes. Shown as "(MEMO)"
// it cannot be written, and the import says so once, naming it, and stores the rest.
TEST(DBGridKvImport, AMemoColumnComesBackWholeWhenTheGridShowsItsText) {
  const wchar_t* const Notes[] = {L"Şişe \"cam\"\r\nİkinci satır\r\n\r\nSon", L"Tek satır", L""};
  const String Expected = L"Çay: Şişe \"cam\"<CR><LF>İkinci satır<CR><LF><CR><LF>Son | Bal: Tek satır | Un: ";
  for (TFieldType Memo : {ftWideMemo, ftMemo})
    for (const String Format : {L"text", L"Unicode text", L"VCLDBIF"}) {
      // An ANSI memo holds what the user's code page holds.
      if (Memo == ftMemo && TEncoding::ANSI()->GetCodePage() != 1254) continue;
      SCOPED_TRACE(std::string(Format.begin(), Format.end()) + (Memo == ftMemo ? ", ftMemo" : ", ftWideMemo"));
      TNotesGrid From(Memo, true);
      const wchar_t* const Names[] = {L"Çay", L"Bal", L"Un"};
      for (Integer I = 0; I < 3; ++I) From.Table->AppendRecord({I + 1, Names[I], Notes[I]});
      const TBytes Bytes = Exported(Format, From.Grid);
      ASSERT_EQ(From.Notes(), Expected);
      TNotesGrid To(Memo, true);
      std::vector<String> Texts;
      {
        TAnswers Answers({});
        EXPECT_EQ(Imported(Format, To.Grid, Bytes), L"");
        Texts = Answers.Texts;
      }
      EXPECT_TRUE(Texts.empty());
      EXPECT_EQ(To.Notes(), Expected);
      // Without DrawMemoText the notes cannot be written: one question names the column, and
      // every other value is stored.
      TNotesGrid Plain(Memo, false);
      {
        TAnswers Answers({mbYes});
        EXPECT_EQ(Imported(Format, Plain.Grid, Bytes), L"");
        Texts = Answers.Texts;
      }
      ASSERT_EQ(Texts.size(), 1u);
      EXPECT_NE(Texts[0].find(L"'Notes' sütununa yazılamıyor"), String::npos)
          << std::string(Texts[0].begin(), Texts[0].end());
      EXPECT_EQ(Plain.Notes(), L"Çay:  | Bal:  | Un: ");
    }
}

// A column the import cannot write (read-only field, column or grid cell, a calculated field) is
// named once, at the file's first value for it; empty cells ask nothing.
TEST(DBGridKvImport, AColumnTheImportCannotWriteIsNamedOnce) {
  struct {
    const char* What;
    std::function<void(TPairGrid&)> Setup;
  } const Cases[] = {
      {"a read-only field", [](TPairGrid& F) { F.Table->FieldByName(L"B")->SetReadOnly(true); }},
      {"a read-only column", [](TPairGrid& F) { F.Column(1)->SetReadOnly(true); }},
      {"a read-only cell", [](TPairGrid& F) {
         F.Column(1)->SetOnGetCellParams([](TColumnKv*, bool, TColCellParamsKv* P) { P->SetReadOnly(true); });
       }},
  };
  for (const auto& C : Cases) {
    for (bool Empty : {false, true}) {
      SCOPED_TRACE(std::string(C.What) + (Empty ? ", its cells empty" : ""));
      TPairGrid F(3);
      F.Grid->SetAllowedOperations({alopUpdateKv});
      C.Setup(F);
      std::vector<String> Texts;
      {
        TAnswers Answers(Empty ? std::vector<TMsgDlgBtn>{} : std::vector<TMsgDlgBtn>{mbYes});
        EXPECT_EQ(Import<TDBGridKvImportAsText>(F.Grid, Text(Empty ? "5\t\r\n6\t\r\n7\t" : "5\t1\r\n6\t2\r\n7\t3")), L"");
        Texts = Answers.Texts;
      }
      ASSERT_EQ(Texts.size(), Empty ? 0u : 1u);
      if (!Empty) {
        EXPECT_NE(Texts[0].find(L"'B' sütununa yazılamıyor: dosyanın bu sütundaki değerleri alınmadı (satır 1)"),
                  String::npos);
      }
      F.Table->CheckBrowseMode();
      EXPECT_EQ(F.Dump(L"ID;A;B"), L"1;5;100|2;6;200|3;7;300");
    }
  }
}

// A line none of whose values was stored never becomes a record: a CSV read as text, each line
// whole into the number column, answered Tümü at its one question, adds nothing, and the import
// says how many lines it left out. A line with one value stored is a record, and the one record
// added waits in insert state for the user: the lines left out around it do not post it.
TEST(DBGridKvImport, ALineThatStoresNothingIsNoNewRecord) {
  std::string Csv;
  for (Integer I = 1; I <= 200; ++I) Csv += "\"" + std::to_string(I) + "\";\"Ürün " + std::to_string(I) + "\"\r\n";
  struct {
    const char* What;
    std::string Source;
    const wchar_t* Expected;
    Integer LeftOut;
  } const Cases[] = {
      {"a CSV", Csv, L"", 200},
      {"one line stores a value", "x\t\r\n4\tq\r\ny\tz", L";4;", 2},
  };
  for (bool Unicode : {false, true}) {
    for (const auto& C : Cases) {
      SCOPED_TRACE(std::string(C.What) + (Unicode ? ", Unicode text" : ", text"));
      // An empty table: every line is a new record.
      TPairGrid F(0);
      F.Grid->SetAllowedOperations({alopUpdateKv, alopAppendKv});
      std::vector<String> Texts, Frames;
      {
        TAnswers Answers({mbAll, mbYes});
        const TBytes Source = Text(C.Source);
        EXPECT_EQ(Unicode ? Import<TDBGridKvImportAsUnicodeText>(F.Grid, Utf16(Widen(C.Source)))
                          : Import<TDBGridKvImportAsText>(F.Grid, Source),
                  L"");
        Texts = Answers.Texts;
        Frames = Answers.Frames;
      }
      const bool Added = *C.Expected != 0;
      EXPECT_EQ(F.Table->GetState(), Added ? dsInsert : dsBrowse);
      if (Added) {
        EXPECT_EQ(F.Table->GetRecordCount(), 0);
        F.Table->Post();
      }
      EXPECT_EQ(F.Dump(L"ID;A;B"), C.Expected);
      // The question (Tümü), then what was left out, once.
      ASSERT_EQ(Texts.size(), 2u);
      EXPECT_EQ(Frames[1], L"Bilgi | Tamam");
      EXPECT_TRUE(Texts[1].starts_with(IntToStr(C.LeftOut) + L" satırın hiçbir değeri alınmadı")) << C.What;
    }
  }
}

// A paste of one line with values and lines with nothing to store (an empty line, a line of empty
// cells, values every column refuses) makes one record, which waits in insert state for the user
// as the paste of its line alone leaves it, while inserting or into an empty table, from every
// reader; each refused value is asked about once, and the lines left out are said once.
TEST(DBGridKvImport, LinesWithNothingToStoreLeaveTheOneNewRecordWaiting) {
  const struct {
    const char* What;
    String Text;
    Integer Questions;
    Integer LeftOut;
  } Cases[] = {
      {"an empty line after", L"5\t6\r\n\r\n", 0, 1},
      {"a line of empty cells after", L"5\t6\r\n\t\r\n", 0, 1},
      {"refused values after", L"5\t6\r\nx\ty", 2, 1},
      {"an empty line before and after", L"\r\n5\t6\r\n\r\nz", 1, 3},
  };
  // The interchange format has no empty line: a record of nulls stores nothing.
  TBytes Interchange;
  {
    TPairGrid Source(0);
    Source.Table->AppendRecord({1, 5, 6});
    Source.Table->AppendRecord({2, Null, Null});
    Interchange = Export<TDBGridKvExportAsVCLDBIF>(Source.Grid, true);
  }
  for (bool Inserting : {true, false}) {
    for (const auto& C : Cases) {
      for (const char* Reader : {"text", "Unicode text", "VCLDBIF"}) {
        const bool Vcl = Reader == std::string("VCLDBIF");
        if (Vcl && C.Questions > 0) continue;
        SCOPED_TRACE(std::string(C.What) + ", " + Reader + (Inserting ? ", inserting" : ", an empty table"));
        TPairGrid F(Inserting ? 2 : 0);
        if (Inserting) F.Table->Insert();
        auto Run = [&](auto& R) {
          R.SetDBGridKv(F.Grid);
          TMemoryStream S;
          Fill(S, Vcl                                 ? Interchange
                  : Reader == std::string("text") ? AnsiOrUtf8(C.Text)
                                                      : Utf16(C.Text));
          R.ImportFromStream(&S, false);
          EXPECT_EQ(Integer(R.Reasons.size()), Vcl ? 0 : C.Questions);
          ASSERT_EQ(R.Told.size(), 1u);
          EXPECT_TRUE(R.Told[0].starts_with(IntToStr(Vcl ? 1 : C.LeftOut) + L" satırın")) << R.Told[0];
        };
        if (Vcl) {
          TAnsweringImport<TDBGridKvImportAsVCLDBIF> R(mrYes);
          Run(R);
        } else if (Reader == std::string("text")) {
          TAnsweringImport<TDBGridKvImportAsText> R(mrYes);
          Run(R);
        } else {
          TAnsweringImport<TDBGridKvImportAsUnicodeText> R(mrYes);
          Run(R);
        }
        EXPECT_EQ(F.Table->GetState(), dsInsert);
        EXPECT_EQ(F.Table->GetRecordCount(), Inserting ? 2 : 0);
        EXPECT_EQ(F.Table->FieldByName(L"A")->GetAsInteger(), 5);
        EXPECT_EQ(F.Table->FieldByName(L"B")->GetAsInteger(), 6);
        F.Table->Post();
        EXPECT_EQ(F.Table->GetRecordCount(), Inserting ? 3 : 1);
      }
    }
  }
}

// A program answers the questions itself by overriding AskImportError (no box is shown): All
// goes on without asking again, No ends the import with EAbort, the values before it kept; the
// reasons are the family's Turkish texts.
TEST(DBGridKvImport, AProgramAnswersTheQuestionsItself) {
  for (Integer Answer : {Integer(mrAll), Integer(mrNo)}) {
    SCOPED_TRACE(Answer == mrAll ? "All" : "No");
    TPairGrid F(3);
    F.Grid->SetAllowedOperations({alopUpdateKv});
    TAnsweringImport<TDBGridKvImportAsUnicodeText> Reader(Answer);
    Reader.SetDBGridKv(F.Grid);
    TMemoryStream S;
    Fill(S, Utf16(L"5\t12a\r\n6\t7\r\nbeş\t8"));
    bool Aborted = false;
    Integer Boxes;
    {
      TAnswers Answers({});
      try {
        Reader.ImportFromStream(&S, false);
      } catch (const EAbort&) {
        Aborted = true;
      }
      Boxes = Answers.Shown;
    }
    EXPECT_EQ(Boxes, 0);
    EXPECT_EQ(Aborted, Answer == mrNo);
    ASSERT_EQ(Reader.Reasons.size(), 1u);
    EXPECT_EQ(Reader.Reasons[0], L"'12a' metni 'B' sütununun bir değeri değil");
    F.Table->CheckBrowseMode();
    EXPECT_EQ(F.Dump(L"ID;A;B"), Answer == mrAll ? L"1;5;100|2;6;7|3;30;8" : L"1;5;100|2;20;200|3;30;300");
  }
}

// ---- Hostile input ------------------------------------------------------------------------------------

namespace {

// The cells the bytes hold as a reader sees them (UTF-8 behind its preamble, else a character per
// byte of the code page; UTF-16 for the Unicode reader), up to a 0: the texts split at TAB and CR,
// an LF after a CR dropped. More cells than a reader makes, never fewer.
std::set<String> CellsOf(const TBytes& B, bool Unicode) {
  String Text;
  if (Unicode) {
    for (size_t I = 0; I + 1 < B.size(); I += 2) Text += Char(B[I] | (B[I + 1] << 8));
  } else if (B.size() >= 3 && B[0] == 0xEF && B[1] == 0xBB && B[2] == 0xBF) {
    Text = TEncoding::UTF8()->GetString(TBytes(B.begin() + 3, B.end()));
  } else {
    for (Byte Each : B) {
      const char C = char(Each);
      wchar_t W = 0xFFFD;
      MultiByteToWideChar(TEncoding::ANSI()->GetCodePage(), 0, &C, 1, &W, 1);
      Text += W;
    }
  }
  Text = Text.substr(0, Text.find(Char(0)));
  std::set<String> Cells;
  String Cell;
  for (size_t I = 0; I <= Text.size(); ++I) {
    if (I < Text.size() && Text[I] != L'\t' && Text[I] != L'\r') {
      Cell += Text[I];
      continue;
    }
    Cells.insert(Cell);
    Cell.clear();
    if (I + 1 < Text.size() && Text[I] == L'\r' && Text[I + 1] == L'\n') ++I;
  }
  return Cells;
}

// Whether a cell's text says the integer: its digits with at most a sign, the currency string,
// blanks, line breaks and thousand separators about them.
bool SaysInteger(String T, Integer Value) {
  const TFormatSettings& FS = FormatSettings;
  if (!FS.CurrencyString.empty())
    if (const size_t At = T.find(FS.CurrencyString); At != String::npos) T.erase(At, FS.CurrencyString.size());
  std::erase_if(T, [&](Char C) { return C <= L' ' || C == 0x00A0 || C == 0x202F || C == FS.ThousandSeparator; });
  if (!T.empty() && T[0] == L'+') T.erase(0, 1);
  Integer Read = 0;
  return !T.empty() && T.find_first_not_of(L"-0123456789") == String::npos && TryStrToInt(T, Read) && Read == Value;
}

// Three records under the grid; the fuzzed text goes into B, C and the product K (a lookup of
// the names "Bir" and "Yedi", keys 1 and 7) from the current record on. Only those cells may
// change, and only to what a cell of the text says (Null only for an empty cell): ID and D are
// out of the import, no record is added.
struct TFuzzGrid : TImpExpFixture {
  TMemTableKv* Names;
  TFuzzGrid()
      : TImpExpFixture({{L"ID", ftInteger}, {L"B", ftWideString, 40}, {L"C", ftInteger}, {L"D", ftWideString, 10},
                        {L"K", ftInteger}},
                       {L"ID", L"B", L"C", L"D", L"K"}),
        Names(new TMemTableKv(Form.Form)) {
    Names->GetFieldDefs()->Add(L"K", ftInteger);
    Names->GetFieldDefs()->Add(L"NAME", ftWideString, 20);
    Names->CreateDataSet();
    Names->AppendRecord({1, L"Bir"});
    Names->AppendRecord({7, L"Yedi"});
    TDBLookupDataKv* Lookup = Column(4)->GetLookupParams();
    Lookup->SetKeyFieldNames(L"K");
    Lookup->SetLookupDataSet(Names);
    Lookup->SetLookupKeyFieldNames(L"K");
    Lookup->SetLookupDisplayFieldName(L"NAME");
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
    for (Integer I = 1; I <= 3; ++I) Table->AppendRecord({I, L"b", I, L"d", 1});
    Table->SetRecNo(2);
    Table->EnableControls();
    Grid->SetSelectedIndex(1);
  }
  void Check(const String& Prefix, const String* Error, const TBytes& Bytes, bool Unicode) {
    EXPECT_EQ(Table->GetRecNo(), 2);
    EXPECT_FALSE(Table->ControlsDisabled());
    if (Table->GetState() != dsBrowse) Table->Post();
    EXPECT_EQ(Dump(L"ID;D"), L"1;d|2;d|3;d");
    EXPECT_EQ(Dump(L"B;C;K").substr(0, 6), L"b;1;1|");
    if (Error) {
      EXPECT_TRUE(Error->starts_with(Prefix + KvLibLanguageConsts()->GetInvalidTextFormat() + L" (line "))
          << std::string(Error->begin(), Error->end());
    }
    const std::set<String> Cells = CellsOf(Bytes, Unicode);
    // A cell of blanks or line breaks alone is as empty as the field reads it.
    const bool EmptyCell = std::any_of(Cells.begin(), Cells.end(), [](const String& T) { return Trim(T).empty(); });
    for (Integer RecNo : {2, 3}) {
      Table->SetRecNo(RecNo);
      TField* B = Table->FieldByName(L"B");
      TField* C = Table->FieldByName(L"C");
      TField* K = Table->FieldByName(L"K");
      if (B->IsNull()) {
        EXPECT_TRUE(EmptyCell) << RecNo;
      } else if (B->GetAsString() != L"b") {
        EXPECT_TRUE(Cells.contains(B->GetAsString())) << RecNo;
      }
      if (C->IsNull()) {
        EXPECT_TRUE(EmptyCell) << RecNo;
      } else if (C->GetAsInteger() != RecNo) {
        const Integer Value = C->GetAsInteger();
        EXPECT_TRUE(std::any_of(Cells.begin(), Cells.end(), [&](const String& T) { return SaysInteger(T, Value); }))
            << RecNo << " " << Value << " " << ::testing::PrintToString(Bytes);
      }
      if (K->IsNull()) {
        EXPECT_TRUE(EmptyCell) << RecNo;
      } else if (K->GetAsInteger() != 1) {
        EXPECT_EQ(K->GetAsInteger(), 7) << RecNo;
        EXPECT_TRUE(std::any_of(Cells.begin(), Cells.end(), [](const String& T) { return AnsiSameText(T, L"Yedi"); }))
            << RecNo;
      }
    }
    Table->SetRecNo(2);
  }
};

std::vector<TBytes> TextSeeds(bool Unicode) {
  std::vector<String> Texts{L"1\t2\r\n3\t4",        L"x\ty\tz\r\n\r\n\tq", L"Şişli\t12\r\nçığ\t-3\0",
                            L"a\nb\t7\r\n",         L"beş\t12abc\tYedi\tfazla\r\nbir\t7\tyok",
                            L"a;1;Yedi\r\n\t+1.234\t"};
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
  // Every other case answers No: the import then ends silently, never in success, and what it
  // wrote before is still only what the text said.
  Integer Case = 0;
  Fuzz({Name, TextSeeds(Unicode), 150, Seed, Tokens, Hostile}, [&](const TBytes& B) {
    F.Reset();
    TMemoryStream S;
    Fill(S, B);
    const bool No = ++Case % 2 == 0;
    Yes.Key = No ? VK_ESCAPE : VK_RETURN;
    Yes.Shown = 0;
    try {
      ImportDBGridKvFromStream(TReader::StaticClass(), F.Grid, &S, false);
    } catch (const EAbort&) {
      EXPECT_TRUE(No && Yes.Shown > 0) << "a silent end without a No";
      F.Check(Prefix, nullptr, B, Unicode);
      return;
    } catch (const Exception& E) {
      const String Message = E.Message();
      F.Check(Prefix, &Message, B, Unicode);
      throw;
    }
    EXPECT_FALSE(No && Yes.Shown > 0) << "a success after a No";
    F.Check(Prefix, nullptr, B, Unicode);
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
           F.Check(L"TDBGridKvImportAsText.CheckState: ", &Message, B, false);
           throw;
         }
         F.Check(L"", nullptr, B, false);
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

namespace {

// Committed private memory, region by region (Wine answers no private usage of its own).
Int64 ImportPrivateBytes() {
  Int64 Sum = 0;
  MEMORY_BASIC_INFORMATION M;
  for (char* P = nullptr; VirtualQuery(P, &M, sizeof(M)) == sizeof(M); P = static_cast<char*>(M.BaseAddress) + M.RegionSize) {
    if (M.State == MEM_COMMIT && M.Type == MEM_PRIVATE) Sum += Int64(M.RegionSize);
    if (static_cast<char*>(M.BaseAddress) + M.RegionSize <= P) break;
  }
  return Sum;
}

}  // namespace

// An import's memory follows its input: one line of a megabyte, its text stored whole in a memo
// shown as text (from memory and from a file, the grid painted after) or refused by a text field
// too short for it, grows the process's private bytes by less than ten times the line's bytes.
TEST(DBGridKvImport, AMegabyteLineTakesLessThanTenTimesItsBytes) {
  const struct {
    const char* Name;
    bool Stored, FromFile;
  } Cases[] = {{"stored", true, false}, {"stored from a file", true, true}, {"refused", false, false}};
  wchar_t Temp[MAX_PATH];
  GetTempPathW(MAX_PATH, Temp);
  const String Path = String(Temp) + L"qal-import-line-" + IntToStr(Integer(GetCurrentProcessId())) + L".txt";
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TNotesGrid F(ftWideMemo, true);
    F.Form->Show();
    F.Table->AppendRecord({1, L"x", L"y"});
    F.Table->First();
    ctltest::Pump();
    // Stored: the line's third cell goes into the notes; refused: its first cell is no number.
    const String Cells = C.Stored ? L"1\tkısa\t" : L"";
    String Line = Cells;
    while (Line.size() < 512 * 1024) Line += L"abcçdeğıişöü 0123";
    const TBytes Bytes = Utf16(Line);
    TMemoryStream S;
    Fill(S, Bytes);
    if (C.FromFile) S.SaveToFile(Path);
    TAnsweringImport<TDBGridKvImportAsUnicodeText> Reader(mrYes);
    Reader.SetDBGridKv(F.Grid);
    const Int64 Before = ImportPrivateBytes();
    if (C.FromFile) Reader.ImportFromFile(Path, false);
    else Reader.ImportFromStream(&S, false);
    F.Grid->Repaint();
    ctltest::Pump();
    const Int64 Grown = ImportPrivateBytes() - Before;
    if (C.FromFile) DeleteFileW(Path.c_str());
    EXPECT_EQ(F.Table->FieldByName(L"Notes")->GetAsString().size(), C.Stored ? Line.size() - Cells.size() : 1);
    EXPECT_EQ(Reader.Reasons.size(), C.Stored ? 0u : 1u);
    EXPECT_LT(Grown, Int64(10 * Bytes.size()));
  }
}
