// The interchange format: the exact bytes written, typed values read back, and data from other
// programs that only ever ends in a format error naming its place.

#include <cstring>

#include "kvlib/foundation/KvLibLangConsts.h"
#include "kvlib/memtable/MemTableKv.h"
#include "tests/framework/FuzzHarness.h"
#include "tests/kvlib/gridextras/DBGridKvImpExpTestUtil.h"

using namespace impexptest;

namespace {

// Interchange bytes put together by hand.
struct TVclDbif {
  TBytes B;
  // Writes seven signature bytes, the version, the column count in four bytes, then for each
  // column a leading byte and the zero that ends its empty name. That is 12 + 2 * Columns bytes,
  // 16 for two columns.
  explicit TVclDbif(Integer Columns, Byte Version = 1) {
    for (char C : std::string("VCLDBIF")) B.push_back(Byte(C));
    B.push_back(Version);
    Int(Columns);
    for (Integer I = 0; I < Columns; ++I) {
      B.push_back(1);
      B.push_back(0);
    }
  }
  // Copies the number as it lies in memory, low byte first on the platform, so 1 becomes 01 00 00
  // 00.
  TVclDbif& Int(int32_t V) {
    const Byte* P = reinterpret_cast<const Byte*>(&V);
    B.insert(B.end(), P, P + 4);
    return *this;
  }
  TVclDbif& Tag(Byte T) {
    B.push_back(T);
    return *this;
  }
  TVclDbif& Integer3(int32_t V) { return Tag(3).Int(V); }
  TVclDbif& Ansi(const std::string& S) {
    Tag(5).Int(int32_t(S.size()));
    B.insert(B.end(), S.begin(), S.end());
    return *this;
  }
  // The length counts bytes, not characters, so two letters give 4. Doubling the size agrees with
  // Utf16 as long as each element of S becomes a single 16-bit unit.
  TVclDbif& Wide(const String& S) {
    Tag(7).Int(int32_t(S.size() * 2));
    const TBytes W = Utf16(S);
    B.insert(B.end(), W.begin(), W.end());
    return *this;
  }
  TVclDbif& End() { return Tag(0); }
};

String FormatText() {
  return L"TDBGridKvImportAsVCLDBIF.ReadPrefix: " + KvLibLanguageConsts()->GetInvalidVCLDBIFFormat();
}

// The pair grid updating in place, pasting the format's bytes.
struct TVclPairGrid : TPairGrid {
  explicit TVclPairGrid(Integer Records) : TPairGrid(Records) { Grid->SetAllowedOperations({alopUpdateKv}); }
  // Returns the error text, empty on success. A record left in edit is posted even after an error,
  // so a dump taken next shows what was stored before the reading stopped.
  String Paste(const TBytes& Bytes) {
    const String Error = Import<TDBGridKvImportAsVCLDBIF>(Grid, Bytes);
    if (Table->GetState() != dsBrowse) Table->Post();
    return Error;
  }
};

}  // namespace

// The size adds up as 16 bytes of header, five integers of 5 bytes each, one byte for the null,
// whose tag 2 carries no data, and the end byte: 16 + 25 + 1 + 1 = 43.
TEST(DBGridKvVCLDBIF, TwoIntegerColumnsAreExactlyTheseBytes) {
  TImpExpFixture F({{L"A", ftInteger}, {L"B", ftInteger}}, {L"A", L"B"});
  F.Table->AppendRecord({1, 2});
  F.Table->AppendRecord({3, Null});
  F.Table->AppendRecord({5, 6});
  const TBytes Expected = FuzzHex(
      "56434C44424946" "01" "02000000" "0100" "0100"
      "0301000000" "0302000000" "0303000000" "02" "0305000000" "0306000000" "00");
  ASSERT_EQ(Expected.size(), 43u);
  EXPECT_EQ(Export<TDBGridKvExportAsVCLDBIF>(F.Grid, true), Expected);

  // Read back into an empty table (appending), a version byte of 2 read as well.
  TImpExpFixture G({{L"A", ftInteger}, {L"B", ftInteger}}, {L"A", L"B"});
  TBytes Version2 = Expected;
  Version2[7] = 2;
  EXPECT_EQ(Import<TDBGridKvImportAsVCLDBIF>(G.Grid, Version2, true), L"");
  if (G.Table->GetState() != dsBrowse) G.Table->Post();
  EXPECT_EQ(G.Dump(L"A;B"), L"1;2|3;|5;6");
  G.Table->SetRecNo(2);
  EXPECT_TRUE(G.Table->FieldByName(L"B")->IsNull());
}

// The small integer widens to the four bytes of tag 3, float and date-time both go as a raw double
// under tag 4, narrow text takes 5, wide text 7 and the blob 6. The expected bytes are built by
// hand, so a mistake shared by writer and reader would still show.
TEST(DBGridKvVCLDBIF, TypesTravelUnderTheirTags) {
  TImpExpFixture F({{L"I", ftSmallint}, {L"F", ftFloat}, {L"S", ftString, 10}, {L"W", ftWideString, 10},
                    {L"D", ftDateTime}, {L"Y", ftBlob}},
                   {L"I", L"F", L"S", L"W", L"D", L"Y", L""});
  F.Table->AppendRecord({Integer(-7), 2.5, L"ab", L"Şı", Double(45000.5), AnsiString("\x01\x02", 2)});
  TVclDbif Expected(7);
  Expected.Integer3(-7).Tag(4);
  const double Half = 2.5, Day = 45000.5;
  Expected.B.insert(Expected.B.end(), reinterpret_cast<const Byte*>(&Half), reinterpret_cast<const Byte*>(&Half) + 8);
  Expected.Ansi("ab").Wide(L"Şı").Tag(4);
  Expected.B.insert(Expected.B.end(), reinterpret_cast<const Byte*>(&Day), reinterpret_cast<const Byte*>(&Day) + 8);
  // The blob is tag 6 and a length of 2. The two Tag calls after it append the blob's own bytes 1
  // and 2, not tags.
  Expected.Tag(6).Int(2).Tag(1).Tag(2);
  // A column without a field is tag 1.
  Expected.Tag(1).End();
  EXPECT_EQ(Export<TDBGridKvExportAsVCLDBIF>(F.Grid, true), Expected.B);

  // The same values into a cleared record come back equal; the fieldless column takes nothing.
  TBytes Data = Export<TDBGridKvExportAsVCLDBIF>(F.Grid, true);
  F.Table->Edit();
  // The data was exported before this, so after the clearing only the import can supply the values
  // checked below.
  for (Integer I = 0; I < F.Table->GetFieldCount(); ++I) F.Table->GetFields()->GetField(I)->Clear();
  F.Table->Post();
  F.Grid->SetAllowedOperations({alopUpdateKv});
  {
    // The blob column cannot be written: said once, naming it.
    TAnswers Answers({mbYes});
    EXPECT_EQ(Import<TDBGridKvImportAsVCLDBIF>(F.Grid, Data, true), L"");
    ASSERT_EQ(Answers.Texts.size(), 1u);
    EXPECT_NE(Answers.Texts[0].find(L"'Y' sütununa yazılamıyor"), String::npos);
  }
  if (F.Table->GetState() != dsBrowse) F.Table->Post();
  EXPECT_EQ(F.Table->FieldByName(L"I")->GetAsInteger(), -7);
  EXPECT_EQ(F.Table->FieldByName(L"F")->GetAsFloat(), 2.5);
  EXPECT_EQ(F.Table->FieldByName(L"S")->GetAsString(), L"ab");
  EXPECT_EQ(F.Table->FieldByName(L"W")->GetAsString(), L"Şı");
  EXPECT_EQ(F.Table->FieldByName(L"D")->GetAsFloat(), 45000.5);
  // The grid edits no blob but a memo it draws as text: the blob column takes nothing.
  EXPECT_TRUE(F.Table->FieldByName(L"Y")->IsNull());
}

// Both columns start with a value, 5 and x, so the result shows that empty text really is assigned
// and not skipped.
TEST(DBGridKvVCLDBIF, EmptyTextIsNullOnlyInANumericColumn) {
  TImpExpFixture F({{L"N", ftInteger}, {L"S", ftWideString, 10}}, {L"N", L"S"});
  F.Table->AppendRecord({5, L"x"});
  F.Grid->SetAllowedOperations({alopUpdateKv});
  EXPECT_EQ(Import<TDBGridKvImportAsVCLDBIF>(F.Grid, TVclDbif(2).Ansi("").Ansi("").End().B, true), L"");
  if (F.Table->GetState() != dsBrowse) F.Table->Post();
  EXPECT_TRUE(F.Table->FieldByName(L"N")->IsNull());
  EXPECT_FALSE(F.Table->FieldByName(L"S")->IsNull());
  EXPECT_EQ(F.Table->FieldByName(L"S")->GetAsString(), L"");
}

// The column sits on K1, but its lookup joins K1 and K2 to the list, so the exported value has to
// hold both keys. They travel inside a single wide value, where 7 and a b become 7,"a b", quoted
// because of the space.
TEST(DBGridKvVCLDBIF, LookupColumnCarriesItsKeysAsOneCommaText) {
  TImpExpFixture F({{L"K1", ftInteger}, {L"K2", ftWideString, 10}}, {L"K1"});
  auto* Places = new TMemTableKv(F.Form.Form);
  Places->GetFieldDefs()->Add(L"LK1", ftInteger);
  Places->GetFieldDefs()->Add(L"LK2", ftWideString, 10);
  Places->GetFieldDefs()->Add(L"NAME", ftWideString, 20);
  Places->CreateDataSet();
  Places->AppendRecord({7, L"a b", L"Yedi"});
  Places->AppendRecord({8, L"c,\"d", L"Sekiz"});
  TDBLookupDataKv* L = F.Column(0)->GetLookupParams();
  L->SetKeyFieldNames(L"K1;K2");
  L->SetLookupDataSet(Places);
  L->SetLookupKeyFieldNames(L"LK1;LK2");
  L->SetLookupDisplayFieldName(L"NAME");
  ASSERT_TRUE(L->GetLookupActive());
  F.Table->AppendRecord({7, L"a b"});
  EXPECT_EQ(Export<TDBGridKvExportAsVCLDBIF>(F.Grid, true), TVclDbif(1).Wide(L"7,\"a b\"").End().B);

  // Both keys set from the one value; a quote and a comma inside a key survive.
  F.Grid->SetAllowedOperations({alopUpdateKv});
  // The quotes keep the second comma inside the key and the doubled quote stands for one, so the
  // text splits into 8 and c,"d.
  EXPECT_EQ(Import<TDBGridKvImportAsVCLDBIF>(F.Grid, TVclDbif(1).Wide(L"8,\"c,\"\"d\"").End().B, true), L"");
  if (F.Table->GetState() != dsBrowse) F.Table->Post();
  EXPECT_EQ(F.Dump(L"K1;K2"), L"8;c,\"d");
}

// A and B start at ten and a hundred times the ID. With three columns in the data, six values make
// the records 1, 2, 3 and 4, 5, 6, and the third of each has no grid column to go to. With one
// column, 1 and 4 land in A of successive records and B stays.
TEST(DBGridKvVCLDBIF, ValuesBeyondTheColumnsAndAfterTheEnd) {
  struct {
    const char* What;
    TBytes Data;
    const wchar_t* Expected;
  } const Cases[] = {
      {"extra values per record are dropped", TVclDbif(3).Integer3(1).Integer3(2).Integer3(3).Integer3(4).Integer3(5)
                                                   .Integer3(6).End().B, L"1;1;2|2;4;5"},
      {"fewer values leave the other columns", TVclDbif(1).Integer3(1).Integer3(4).End().B, L"1;1;100|2;4;200"},
      {"reading stops at the end byte", TVclDbif(2).Integer3(1).Integer3(2).End().Integer3(9).Integer3(9).B,
       L"1;1;2|2;20;200"},
      {"an empty value assigns nothing", TVclDbif(2).Tag(1).Integer3(2).End().B, L"1;10;2|2;20;200"},
  };
  for (const auto& C : Cases) {
    TVclPairGrid F(2);
    EXPECT_EQ(F.Paste(C.Data), L"") << C.What;
    EXPECT_EQ(F.Dump(L"ID;A;B"), C.Expected) << C.What;
  }
}

// The place in a message counts records of the data, not of the table: the paste starts at the
// table's second record, yet its first value is record 1, column 1. With no end byte, 1 and 2 fill
// that record, then the next tag is looked for at record 2, column 1, and the error comes there.
TEST(DBGridKvVCLDBIF, HostileDataEndsInAFormatErrorWithItsPlace) {
  // Takes the builder by value, so a temporary can be passed and raw, even broken, bytes are
  // appended after a proper header.
  auto Tail = [](TVclDbif D, const char* Hex) {
    const TBytes T = FuzzHex(Hex);
    D.B.insert(D.B.end(), T.begin(), T.end());
    return D.B;
  };
  const String Value11 = FormatText() + L" (record 1, column 1)";
  struct {
    const char* What;
    TBytes Data;
    String Expected;
    const wchar_t* After = L"1;10;100|2;20;200";  // values read before the error stay
  } const Cases[] = {
      {"a length far past the 10 bytes left", Tail(TVclDbif(1), "05FFFFFF7F00000000000000000000"), Value11},
      {"a negative length", Tail(TVclDbif(1), "06FFFFFFFF0000"), Value11},
      {"an odd wide length", Tail(TVclDbif(1), "0703000000414200"), Value11},
      {"a column count no data could hold", FuzzHex("56434C4442494601FFFFFF7F010000"), FormatText() + L" (header)"},
      {"a negative column count", FuzzHex("56434C4442494601FFFFFFFF00"), FormatText() + L" (header)"},
      {"shorter than the header", FuzzHex("56434C44424946010200"), FormatText() + L" (header)"},
      {"another signature", FuzzHex("56434C444249470101000000010000"), FormatText() + L" (header)"},
      {"a column name without its end", FuzzHex("56434C44424946010200000001000141"),
       FormatText() + L" (header, column 2)"},
      {"no end byte", TVclDbif(2).Integer3(1).Integer3(2).B, FormatText() + L" (record 2, column 1)",
       L"1;10;100|2;1;2"},
      {"values but no columns", TVclDbif(0).Integer3(1).End().B, Value11},
      {"an integer cut short", Tail(TVclDbif(2), "030100000003020000"), FormatText() + L" (record 1, column 2)",
       L"1;10;100|2;1;200"},
  };
  for (const auto& C : Cases) {
    TVclPairGrid F(2);
    F.Table->SetRecNo(2);
    EXPECT_EQ(F.Paste(C.Data), C.Expected) << C.What;
    // The grid is back at its place, its controls on.
    EXPECT_EQ(F.Table->GetRecNo(), 2) << C.What;
    EXPECT_FALSE(F.Table->ControlsDisabled()) << C.What;
    EXPECT_EQ(F.Dump(L"ID;A;B"), C.After) << C.What;
  }
}

// The first paste stores 3 in A of the second record before the short double stops it, so only B
// keeps 200 there. In the second paste the unknown tag opens the record, so the 4 behind it is not
// read and both cells stay.
TEST(DBGridKvVCLDBIF, ErrorInTheSecondRecordKeepsTheFirst) {
  {
    TVclPairGrid F(3);
    // The double needs 8 bytes; 4 are there.
    EXPECT_EQ(F.Paste(TVclDbif(2).Integer3(1).Integer3(2).Integer3(3).Tag(4).Int(0).B),
              FormatText() + L" (record 2, column 2)");
    EXPECT_EQ(F.Dump(L"ID;A;B"), L"1;1;2|2;3;200|3;30;300");
  }
  {
    TVclPairGrid F(3);
    EXPECT_EQ(F.Paste(TVclDbif(2).Integer3(1).Integer3(2).Tag(8).Integer3(4).End().B),
              L"ReadValueFromVCLDBIFStream: Unixpected value type: 8 (record 2, column 1)");
    EXPECT_EQ(F.Dump(L"ID;A;B"), L"1;1;2|2;20;200|3;30;300");
  }
}

// ---- Fuzzing ---------------------------------------------------------------------------------------

namespace {

// Three records under a grid of an ID out of the import and B, C, D in it; the fuzzed data goes
// into B, C and D from the second record on. Only those cells may change and no record is added.
struct TVclDbifFuzzGrid : TImpExpFixture {
  TVclDbifFuzzGrid()
      : TImpExpFixture({{L"ID", ftInteger}, {L"B", ftWideString, 40}, {L"C", ftInteger}, {L"D", ftFloat},
                        {L"E", ftWideString, 10}},
                       {L"ID", L"B", L"C", L"D"}) {
    Column(0)->SetReadOnly(true);
    Grid->SetAllowedOperations({alopUpdateKv});
  }
  // The grid hears of the new records once, not at each of them: a case costs its import.
  void Reset() {
    // A case can end with a record still in edit, and its values must not reach the next case.
    if (Table->GetState() != dsBrowse) Table->Cancel();
    Table->DisableControls();
    Table->EmptyTable();
    for (Integer I = 1; I <= 3; ++I) Table->AppendRecord({I, L"b", I, 1.5, L"e"});
    Table->SetRecNo(2);
    Table->EnableControls();
    Grid->SetSelectedIndex(1);
  }
  // Error is null after a successful import. Position and controls are checked before the post, as
  // the import left them. The four characters b;1| are B and C of the first record, which lies
  // above the paste and must not change.
  void Check(const String* Error) {
    EXPECT_EQ(Table->GetRecNo(), 2);
    EXPECT_FALSE(Table->ControlsDisabled());
    if (Table->GetState() != dsBrowse) Table->Post();
    EXPECT_EQ(Dump(L"ID;E"), L"1;e|2;e|3;e");
    EXPECT_EQ(Dump(L"B;C").substr(0, 4), L"b;1|");
    Table->DisableControls();
    Table->First();
    EXPECT_EQ(Table->FieldByName(L"D")->GetAsFloat(), 1.5);
    Table->SetRecNo(2);
    Table->EnableControls();
    if (Error) {
      const bool Format = Error->starts_with(FormatText() + L" (");
      const bool Tag = Error->starts_with(L"ReadValueFromVCLDBIFStream: Unixpected value type: ");
      EXPECT_TRUE((Format || Tag) && Error->ends_with(L")")) << std::string(Error->begin(), Error->end());
    }
  }
};

// Gives the fuzzer valid data to alter: the plain grid, the grid with non-ASCII text and a null
// number, and a hand-made one. Pasted from B on, the last puts empty text in C and D, then a null,
// a skipped value and -1 in the next record.
std::vector<TBytes> VclDbifSeeds() {
  TVclDbifFuzzGrid F;
  F.Reset();
  std::vector<TBytes> Seeds{Export<TDBGridKvExportAsVCLDBIF>(F.Grid, true)};
  F.Table->First();
  F.Table->Edit();
  F.Table->FieldByName(L"B")->SetAsString(L"Şişli çığ");
  F.Table->FieldByName(L"D")->Clear();
  F.Table->Post();
  Seeds.push_back(Export<TDBGridKvExportAsVCLDBIF>(F.Grid, true));
  Seeds.push_back(TVclDbif(3).Ansi("12").Ansi("").Wide(L"").Tag(2).Tag(1).Integer3(-1).End().B);
  return Seeds;
}

}  // namespace

TEST(DBGridKvVCLDBIFFuzz, ReaderEndsInSuccessOrAFormatError) {
  TVclDbifFuzzGrid F;
  TAlwaysYes Yes;
  std::vector<TBytes> Hostile{
      FuzzBytes(""), FuzzBytes("VCLDBIF"), FuzzHex("56434C4442494601FFFFFF7F"),
      FuzzHex("56434C444249460101000000010005FFFFFF7F"), FuzzHex("56434C444249460101000000010007FFFFFFFF"),
      FuzzHex("56434C44424946010100000001000700000080"), FuzzHex("56434C4442494601000000000300000000"),
      TVclDbif(1).Tag(9).B, TVclDbif(40000).End().B};
  // Many records of one column: a long paste through the whole walk.
  TVclDbif Long(1);
  // The paste starts at the second of three records, so just two of these values have a record to
  // go to.
  for (Integer I = 0; I < 5000; ++I) Long.Integer3(I);
  Hostile.push_back(Long.End().B);
  Fuzz({"grid import VCLDBIF", VclDbifSeeds(), 150, 0x2F8A1C7E5B3D9460ULL, {}, Hostile}, [&](const TBytes& B) {
    F.Reset();
    TMemoryStream S;
    Fill(S, B);
    try {
      // Called directly, not through the Import helper that returns the message, so the exception
      // can be checked here and then passed on to the harness.
      ImportDBGridKvFromStream(TDBGridKvImportAsVCLDBIF::StaticClass(), F.Grid, &S, false);
    } catch (const Exception& E) {
      const String Message = E.Message();
      F.Check(&Message);
      throw;
    }
    F.Check(nullptr);
  });
}
