// Copy, cut, paste and delete of a grid's selection through the system clipboard: the six formats
// a copy offers, the one a paste takes, the delete questions and what each kind of selection loses.

#include "framework/Clipbrd.h"
#include "framework/db/DBConsts.h"
#include "framework/sysutils/Encoding.h"
#include "kvlib/foundation/KvLibLangConsts.h"
#include "kvlib/gridextras/XMLSpreadsheetFormatKv.h"
#include "tests/framework/FuzzHarness.h"
#include "tests/kvlib/gridextras/DBGridKvImpExpTestUtil.h"

using namespace impexptest;

namespace {

// The pair grid (records I, I * 10, I * 100) updating in place.
struct TClipGrid : TPairGrid {
  explicit TClipGrid(Integer Records) : TPairGrid(Records) {
    Grid->SetAllowedOperations({alopUpdateKv});
    // Deletes without the question unless a test asks for it.
    Grid->SetOptions(Grid->GetOptions() >> dgConfirmDelete);
  }
  void Confirming() { Grid->SetOptions(Grid->GetOptions() << dgConfirmDelete << dgMultiSelect); }
  void Post() {
    if (Table->GetState() != dsBrowse) Table->Post();
  }
};

// Places the blocks on the clipboard together, nothing else with them.
void Place(std::initializer_list<std::pair<Word, TBytes>> Blocks) {
  TClipboard* Clip = Clipboard();
  Clip->Open();
  Clip->Clear();
  for (const auto& [Format, Bytes] : Blocks) Clip->SetBuffer(Format, Bytes.data(), Integer(Bytes.size()));
  Clip->Close();
}

TBytes Cat(TBytes A, const TBytes& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

bool StartsWith(const TBytes& Block, const TBytes& Prefix) {
  return Block.size() >= Prefix.size() && std::equal(Prefix.begin(), Prefix.end(), Block.begin());
}

TBytes VclDbifOf(std::initializer_list<int32_t> Values, int32_t Columns) {
  TBytes B = FuzzBytes("VCLDBIF");
  B.push_back(1);
  const Byte* C = reinterpret_cast<const Byte*>(&Columns);
  B.insert(B.end(), C, C + 4);
  for (int32_t I = 0; I < Columns; ++I) B.insert(B.end(), {1, 0});
  for (int32_t V : Values) {
    B.push_back(3);
    const Byte* P = reinterpret_cast<const Byte*>(&V);
    B.insert(B.end(), P, P + 4);
  }
  B.push_back(0);
  return B;
}

}  // namespace

TEST(DBGridKvClipboard, CopyOffersAllSixFormats) {
  TClipGrid F(2);
  Place({{CF_CSV, FuzzBytes("old")}});
  CopyDBGridKvToClipboard(F.Grid, true);
  TClipboard* Clip = Clipboard();
  for (Word Format : {Word(CF_TEXT), Word(CF_UNICODETEXT), CF_CSV, CF_RICHTEXT, CF_VCLDBIF, CF_XMLSpreadsheetKv})
    EXPECT_TRUE(Clip->HasFormat(Format)) << Format;
  // Plain text as another program reads it: tab-separated lines, one 0 byte after them.
  TBytes Text = Export<TDBGridKvExportAsText>(F.Grid, true);
  const TBytes Block = Clip->GetBuffer(CF_TEXT);
  ASSERT_TRUE(StartsWith(Block, Text));
  ASSERT_GT(Block.size(), Text.size());
  EXPECT_EQ(Block[Text.size()], 0);
  EXPECT_TRUE(StartsWith(Clip->GetBuffer(CF_UNICODETEXT), Cat(Utf16(L"A\tB\r\n10\t100\r\n20\t200"), TBytes{0, 0})));
  EXPECT_TRUE(StartsWith(Clip->GetBuffer(CF_CSV), Cat(Export<TDBGridKvExportAsCSV>(F.Grid, true), TBytes{0})));
  EXPECT_TRUE(StartsWith(Clip->GetBuffer(CF_VCLDBIF), VclDbifOf({10, 100, 20, 200}, 2)));
  EXPECT_FALSE(F.Table->ControlsDisabled());
}

// Text the system's code page cannot hold under any user: the ANSI formats are left to the
// system (plain text made from the Unicode text, no CSV), never given in another encoding; the
// other formats carry the text.
TEST(DBGridKvClipboard, TextOutsideTheCodePageLeavesTheAnsiFormatsOut) {
  TImpExpFixture F({{L"Ad", ftWideString, 20}}, {L"Ad"});
  F.Table->AppendRecord({L"Yılmaz \U0001F600"});
  Place({{CF_CSV, FuzzBytes("old")}});
  CopyDBGridKvToClipboard(F.Grid, true);
  TClipboard* Clip = Clipboard();
  EXPECT_FALSE(Clip->HasFormat(CF_CSV));
  for (Word Format : {Word(CF_UNICODETEXT), CF_RICHTEXT, CF_VCLDBIF, CF_XMLSpreadsheetKv})
    EXPECT_TRUE(Clip->HasFormat(Format)) << Format;
  EXPECT_TRUE(StartsWith(Clip->GetBuffer(CF_UNICODETEXT), Cat(Utf16(L"Ad\r\nYılmaz \U0001F600"), TBytes{0, 0})));
  if (Clip->HasFormat(CF_TEXT)) {
    EXPECT_FALSE(StartsWith(Clip->GetBuffer(CF_TEXT), TEncoding::UTF8()->GetPreamble()));
  }
}

TEST(DBGridKvClipboard, PasteTakesTheRichestFormat) {
  struct {
    const char* What;
    std::vector<std::pair<Word, TBytes>> Blocks;
    const wchar_t* Expected;
  } const Cases[] = {
      {"the interchange format before text", {{CF_UNICODETEXT, Utf16(L"1\t2")}, {CF_VCLDBIF, VclDbifOf({7, 8}, 2)}},
       L"1;7;8|2;20;200"},
      {"Unicode text", {{CF_UNICODETEXT, Cat(Utf16(L"5\t6"), TBytes{0, 0})}}, L"1;5;6|2;20;200"},
      {"an odd-sized Unicode block", {{CF_UNICODETEXT, Cat(Utf16(L"5\t6"), TBytes{0x37})}}, L"1;5;6|2;20;200"},
      {"an embedded 0 ends the data", {{CF_TEXT, FuzzBytes(std::string("5\0\t6", 4))}}, L"1;5;100|2;20;200"},
      {"only CSV: nothing", {{CF_CSV, FuzzBytes("\"5\";\"6\"")}}, L"1;10;100|2;20;200"},
      {"only RTF: nothing", {{CF_RICHTEXT, FuzzBytes("{\\rtf1 5}")}}, L"1;10;100|2;20;200"},
  };
  for (const auto& C : Cases) {
    TClipGrid F(2);
    TClipboard* Clip = Clipboard();
    Clip->Open();
    Clip->Clear();
    for (const auto& [Format, Bytes] : C.Blocks) Clip->SetBuffer(Format, Bytes.data(), Integer(Bytes.size()));
    Clip->Close();
    PasteDBGridKvFromClipboard(F.Grid, false);
    F.Post();
    EXPECT_EQ(F.Dump(L"ID;A;B"), C.Expected) << C.What;
  }
}

TEST(DBGridKvClipboard, BlockWithoutTerminatorEndsAtItsLastByte) {
  // Under a registered format the block stays as placed (the system ends its own text formats).
  Place({{CF_CSV, FuzzBytes("5\t6")}});
  TMemoryStream S;
  ClipboardToStream(CF_CSV, &S);
  const Byte* P = static_cast<const Byte*>(S.GetMemory());
  const TBytes Block(P, P + S.GetSize());
  ASSERT_TRUE(StartsWith(Block, FuzzBytes("5\t6")));
  TClipGrid F(2);
  EXPECT_EQ(Import<TDBGridKvImportAsText>(F.Grid, Block), L"");
  F.Post();
  EXPECT_EQ(F.Dump(L"ID;A;B"), L"1;5;6|2;20;200");
  // A format not on the clipboard appends nothing.
  ClipboardToStream(CF_RICHTEXT, &S);
  EXPECT_EQ(S.GetSize(), Int64(Block.size()));
}

TEST(DBGridKvClipboard, CopiedRowsPasteIntoAnotherGrid) {
  TClipGrid From(3);
  From.Grid->GetSelectedRows()->AppendBookmark(From.Mark(1));
  From.Grid->GetSelectedRows()->AppendBookmark(From.Mark(3));
  CopyDBGridKvToClipboard(From.Grid, false);
  TClipGrid To(0);
  To.Grid->SetAllowedOperations({alopInsertKv, alopUpdateKv, alopAppendKv});
  PasteDBGridKvFromClipboard(To.Grid, false);
  To.Post();
  EXPECT_EQ(To.Dump(L"A;B"), L"10;100|30;300");
}

TEST(DBGridKvClipboard, DeleteQuestions) {
  const String Several = L"Seçilen 3 kayıt silinsin mi ?";
  struct {
    const char* What;
    std::function<void(TClipGrid&)> Select;
    bool IsAll;
    TMsgDlgBtn Answer;
    String Question;  // empty: never asked
    const wchar_t* Expected;
  } const Cases[] = {
      {"three rows, OK",
       [](TClipGrid& F) {
         for (Integer I : {1, 2, 4}) F.Grid->GetSelectedRows()->AppendBookmark(F.Mark(I));
       },
       false, mbYes, Several, L"3"},
      {"three rows, Cancel",
       [](TClipGrid& F) {
         for (Integer I : {1, 2, 4}) F.Grid->GetSelectedRows()->AppendBookmark(F.Mark(I));
       },
       false, mbNo, Several, L"1|2|3|4"},
      {"one row", [](TClipGrid& F) { F.Grid->GetSelectedRows()->AppendBookmark(F.Mark(2)); }, false, mbYes,
       SDeleteRecordQuestion, L"1|3|4"},
      {"all records", [](TClipGrid&) {}, true, mbYes, L"Tüm kayıtlat silinsin mi ?", L""},
      {"a rectangle", [](TClipGrid& F) {
         F.Grid->GetSelection()->GetRect()->Select(0, F.Mark(2), false);
         F.Grid->GetSelection()->GetRect()->Select(0, F.Mark(3), true);
       },
       false, mbYes, L"Seçili hücreleri temizle?", L"1|2|3|4"},
      {"columns never ask", [](TClipGrid& F) { F.Grid->GetSelection()->GetColumns()->Select(F.Column(1), false); },
       false, mbYes, L"", L"1|2|3|4"},
  };
  for (const auto& C : Cases) {
    TClipGrid F(4);
    F.Confirming();
    C.Select(F);
    {
      TAnswers Answers(C.Question.empty() ? std::vector<TMsgDlgBtn>{} : std::vector<TMsgDlgBtn>{C.Answer});
      DeleteDBGridKvSelection(F.Grid, C.IsAll);
      EXPECT_EQ(Answers.Shown, C.Question.empty() ? 0 : 1) << C.What;
      if (Answers.Shown) {
        EXPECT_EQ(Answers.Texts[0], C.Question) << C.What;
      }
    }
    F.Post();
    EXPECT_EQ(F.Dump(L"ID"), C.Expected) << C.What;
    EXPECT_FALSE(F.Table->ControlsDisabled()) << C.What;
    if (C.Answer == mbYes && !C.IsAll && String(C.Expected) == L"3") {
      EXPECT_EQ(F.Grid->GetSelection()->GetSelectionType(), gstNon) << C.What;
    }
  }
}

TEST(DBGridKvClipboard, SelectedColumnsAreCleared) {
  // Selected columns: their cells become null in every record, the records stay.
  {
    TClipGrid F(3);
    F.Grid->GetSelection()->GetColumns()->Select(F.Column(1), false);
    DeleteDBGridKvSelection(F.Grid, false);
    F.Post();
    EXPECT_EQ(F.Dump(L"ID;A;B"), L"1;10;|2;20;|3;30;");
  }
}

TEST(DBGridKvClipboard, StaleBookmarkDeletesNothingElse) {
  // A bookmark of a record deleted meanwhile never deletes the record appended after it.
  {
    TClipGrid F(3);
    const TBookmark Second = F.Mark(2);
    F.Grid->GetSelectedRows()->AppendBookmark(F.Mark(1));
    F.Grid->GetSelectedRows()->AppendBookmark(Second);
    F.Table->GotoBookmark(Second);
    F.Table->Delete();
    F.Table->AppendRecord({4, 40, 400});
    DeleteDBGridKvSelection(F.Grid, false);
    EXPECT_EQ(F.Dump(L"ID"), L"3|4");
    EXPECT_EQ(F.Grid->GetSelection()->GetSelectionType(), gstNon);
  }
}

TEST(DBGridKvClipboard, CutOfARectangleKeepsTheRecords) {
  TClipGrid F(3);
  F.Grid->GetSelection()->GetRect()->Select(0, F.Mark(1), false);
  F.Grid->GetSelection()->GetRect()->Select(1, F.Mark(2), true);
  CutDBGridKvToClipboard(F.Grid, false);
  F.Post();
  EXPECT_EQ(F.Dump(L"ID;A;B"), L"1;;|2;;|3;30;300");
  EXPECT_TRUE(StartsWith(Clipboard()->GetBuffer(CF_VCLDBIF), VclDbifOf({10, 100, 20, 200}, 2)));
  // Pasted back over the same rectangle, the values return.
  PasteDBGridKvFromClipboard(F.Grid, false);
  F.Post();
  EXPECT_EQ(F.Dump(L"ID;A;B"), L"1;10;100|2;20;200|3;30;300");
}

// ---- Fuzzing ---------------------------------------------------------------------------------------

TEST(DBGridKvClipboardFuzz, PasteOfAnyBlockUnderEachFormat) {
  TAlwaysYes Yes;
  const struct {
    Word Format;
    const char* Name;
    TBytes Seed;
  } Formats[] = {{CF_VCLDBIF, "grid paste VCLDBIF", VclDbifOf({1, 2, 3, 4}, 2)},
                 {CF_UNICODETEXT, "grid paste Unicode text", Cat(Utf16(L"5\t6\r\n7\t8"), TBytes{0, 0})},
                 {CF_TEXT, "grid paste text", FuzzBytes(std::string("5\t6\r\n7\t8\0", 9))}};
  TClipGrid F(3);
  for (const auto& [Format, Name, Seed] : Formats) {
    Fuzz({Name, {Seed, Cat(Seed, Seed)}, 60, 0x51ED2701A3C4E9B5ULL ^ Format, {}, {TBytes{}, TBytes{0}, TBytes{0x56}}},
         [&](const TBytes& B) {
           // The grid hears of the new records once, not at each of them: a case costs its paste.
           if (F.Table->GetState() != dsBrowse) F.Table->Cancel();
           F.Table->DisableControls();
           F.Table->EmptyTable();
           for (Integer I = 1; I <= 3; ++I) F.Table->AppendRecord({I, I * 10, I * 100});
           F.Table->SetRecNo(2);
           F.Table->EnableControls();
           F.Grid->SetSelectedIndex(0);
           Place({{Format, B}});
           auto Check = [&] {
             EXPECT_EQ(F.Table->GetRecNo(), 2);
             EXPECT_FALSE(F.Table->ControlsDisabled());
             F.Post();
             // Only A and B of the second and later records may change; no record is added.
             EXPECT_EQ(F.Dump(L"ID"), L"1|2|3");
             EXPECT_EQ(F.Dump(L"A;B").substr(0, 7), L"10;100|");
           };
           try {
             PasteDBGridKvFromClipboard(F.Grid, false);
           } catch (const Exception&) {
             Check();
             throw;
           }
           Check();
         });
  }
}
