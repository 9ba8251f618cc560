/*
 * Checks the ini file classes and the registry classes against real storage, mostly by writing
 * through one object and reading back through another, so that a value held only in memory cannot
 * pass for a stored one. The ini tests put chosen bytes in a file in the temp folder, change it
 * through TIniFile or TMemIniFile, then compare the raw bytes or the flat list of sections and
 * lines that ProfileView builds. The fuzz test applies the same before-and-after comparison to
 * mutated files. The registry tests work below a key named after the running test, which TearDown
 * removes.
 */
#include <gtest/gtest.h>

#include "framework/Classes.h"
#include "framework/IniFiles.h"
#include "framework/Registry.h"
#include "framework/SysUtils.h"
#include "framework/WinApi.h"
#include "tests/framework/FuzzHarness.h"

namespace {

// Returns a path at which no file stands, as a leftover from an earlier run would change what a
// test reads. GetTempPathW ends its answer with a backslash, so Name is appended directly. The
// names are fixed, so two tests must not use the same one.
String TempIni(const wchar_t* Name) {
  wchar_t Dir[MAX_PATH];
  GetTempPathW(MAX_PATH, Dir);
  String P = String(Dir) + Name;
  DeleteFileW(P.c_str());
  return P;
}

// Copies the list into a vector so that one EXPECT_EQ checks the number of lines, their order and
// their text together.
std::vector<String> Lines(TStrings& L) {
  std::vector<String> R;
  for (Integer I = 0; I < L.GetCount(); ++I) R.push_back(L.GetStrings(I));
  return R;
}

std::string FileBytes(const String& Path) {
  TFileStream F(Path, fmOpenRead | fmShareDenyNone);
  std::string B(size_t(F.GetSize()), '\0');
  // An empty file gives an empty string without a read.
  if (!B.empty()) F.ReadBuffer(B.data(), Integer(B.size()));
  return B;
}

// Both ini classes behave the same through TCustomIniFile.
template <class T>
void CheckTypedValues(TCustomIniFile& Ini) {
  // The order of these writes matters: the section is later expected to list Server before Port,
  // as they were written.
  Ini.WriteString(L"Zelkor50", L"Server", L"sunucu-ığüşöç");
  Ini.WriteInteger(L"Zelkor50", L"Port", 5432);
  Ini.WriteBool(L"DemoData", L"Active", true);
  Ini.WriteFloat(L"DemoData", L"Ratio", 2.5);
  Ini.WriteString(L"DemoData", L"Hex", L"$1F");
  EXPECT_EQ(Ini.ReadString(L"zelkor50", L"server", L"?"), L"sunucu-ığüşöç");
  EXPECT_EQ(Ini.ReadInteger(L"Zelkor50", L"Port", 0), 5432);
  EXPECT_EQ(Ini.ReadInteger(L"Zelkor50", L"Server", -1), -1);  // not a number
  // The dollar sign marks hexadecimal: $1F is 1 * 16 + 15 = 31.
  EXPECT_EQ(Ini.ReadInteger(L"DemoData", L"Hex", 0), 31);
  EXPECT_TRUE(Ini.ReadBool(L"DemoData", L"Active", false));
  EXPECT_EQ(Ini.ReadFloat(L"DemoData", L"Ratio", 0), 2.5);
  EXPECT_EQ(Ini.ReadString(L"Nope", L"Nope", L"def"), L"def");
  EXPECT_TRUE(Ini.SectionExists(L"DemoData"));
  EXPECT_TRUE(Ini.ValueExists(L"Zelkor50", L"Port"));
  TStringList L;
  Ini.ReadSections(&L);
  EXPECT_GE(L.IndexOf(L"Zelkor50"), 0);
  EXPECT_GE(L.IndexOf(L"DemoData"), 0);
  // L still holds the section names here. The exact comparison passes only if the call replaces
  // the list's content instead of adding to it; ReadSection below relies on the same.
  Ini.ReadSectionValues(L"Zelkor50", &L);
  EXPECT_EQ(Lines(L), (std::vector<String>{L"Server=sunucu-ığüşöç", L"Port=5432"}));
  Ini.DeleteKey(L"Zelkor50", L"Port");
  Ini.ReadSection(L"Zelkor50", &L);
  EXPECT_EQ(Lines(L), std::vector<String>{L"Server"});
  // With Port and DemoData gone, Server in Zelkor50 is what remains of these writes, and the
  // callers look for it again after reopening the file.
  Ini.EraseSection(L"DemoData");
  EXPECT_FALSE(Ini.SectionExists(L"DemoData"));
}

TEST(IniFiles, IniFileWritesTypedValuesAndKeepsOtherKeys) {
  String Path = TempIni(L"qal_test_ini.ini");
  {
    // The inner block closes the stream before TIniFile opens the same path.
    TFileStream F(Path, fmCreate);
    std::string Old = "; kept\r\n[Database]\r\nDBServer=old\r\nOther=1\r\n";
    F.WriteBuffer(Old.data(), Integer(Old.size()));
  }
  {
    TIniFile Ini(Path);
    CheckTypedValues<TIniFile>(Ini);
    Ini.WriteString(L"Database", L"DBServer", L"new");
  }
  // Turned UTF-16 when the Turkish letters do not fit the ANSI code page (they fit 1254, the
  // code page of a Turkish user).
  BOOL Lost = FALSE;
  // Asks only whether the six letters fit: with no output buffer nothing is converted, and Lost is
  // set when a letter would need the default character. Without WC_NO_BEST_FIT_CHARS a letter such
  // as ı could be replaced by a similar one and still count as fitting.
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, L"ığüşöç", 6, nullptr, 0, nullptr, &Lost);
  std::string B = FileBytes(Path);
  EXPECT_EQ(B.substr(0, 2) == "\xFF\xFE", bool(Lost));
  TIniFile Again(Path);
  EXPECT_EQ(Again.ReadString(L"Database", L"Other", L""), L"1");
  EXPECT_EQ(Again.ReadString(L"Database", L"DBServer", L""), L"new");
  EXPECT_EQ(Again.ReadString(L"Zelkor50", L"Server", L""), L"sunucu-ığüşöç");
  // In UTF-16 the two bytes of the mark are skipped and the rest is counted in two-byte units, so
  // 22 bytes give 10 characters. Otherwise the bytes are widened one by one, which is enough to
  // find the ASCII comment.
  String Text = Lost ? String(reinterpret_cast<const wchar_t*>(B.data() + 2), (B.size() - 2) / 2)
                     : String(B.begin(), B.end());
  EXPECT_NE(Text.find(L"; kept"), String::npos);  // the comment survived the conversion
  DeleteFileW(Path.c_str());
}

TEST(IniFiles, MemIniFileSavesOnUpdateAndKeepsTurkishLetters) {
  String Path = TempIni(L"qal_test_memini.ini");
  {
    TMemIniFile Ini(Path);
    CheckTypedValues<TMemIniFile>(Ini);
    // TempIni removed any older file, so a missing file here proves that the writes stayed in
    // memory.
    EXPECT_EQ(GetFileAttributesW(Path.c_str()), INVALID_FILE_ATTRIBUTES);  // nothing written yet
    Ini.UpdateFile();
  }
  std::string B = FileBytes(Path);
  ASSERT_GE(B.size(), 2u);
  EXPECT_EQ(B.substr(0, 2), "\xFF\xFE");  // UTF-16, so the letters survive
  TMemIniFile Again(Path);
  EXPECT_EQ(Again.ReadString(L"Zelkor50", L"Server", L""), L"sunucu-ığüşöç");
  // The system's profile functions read the same file.
  TIniFile Sys(Path);
  EXPECT_EQ(Sys.ReadString(L"Zelkor50", L"Server", L""), L"sunucu-ığüşöç");
  DeleteFileW(Path.c_str());
}

TEST(IniFiles, MemIniFileKeepsCommentsAndReadsUtf8) {
  String Path = TempIni(L"qal_test_utf8.ini");
  {
    TFileStream F(Path, fmCreate);
    // The file has no byte-order mark, so the reader must recognise UTF-8 from the content: ğ is
    // the two bytes C4 9F.
    std::string Old = "; yorum\r\n[A]\r\nx=" + UTF8Encode(L"ğ") + "\r\n\r\n[B]\r\ny=2\r\n";
    F.WriteBuffer(Old.data(), Integer(Old.size()));
  }
  TMemIniFile Ini(Path);
  EXPECT_EQ(Ini.ReadString(L"A", L"x", L""), L"ğ");
  Ini.WriteString(L"A", L"z", L"3");
  TStringList L;
  Ini.GetStrings(&L);
  // The new key goes after the last key of its section, before the blank line that separates it
  // from [B].
  EXPECT_EQ(Lines(L), (std::vector<String>{L"; yorum", L"[A]", L"x=ğ", L"z=3", L"", L"[B]", L"y=2"}));
  DeleteFileW(Path.c_str());
}

// The profile functions' view of a file: every section's key=value lines, in order.
std::vector<String> ProfileView(const String& Path) {
  TIniFile Ini(Path);
  TStringList Sections, Values;
  Ini.ReadSections(&Sections);
  std::vector<String> R;
  for (Integer I = 0; I < Sections.GetCount(); ++I) {
    // Values is reused for the sections in turn, and the call replaces its content. A section
    // without keys adds just its header to the result.
    Ini.ReadSectionValues(Sections.GetStrings(I), &Values);
    R.push_back(L"[" + Sections.GetStrings(I) + L"]");
    for (const String& L : Lines(Values)) R.push_back(L);
  }
  return R;
}

void WriteIniBytes(const String& Path, const std::string& Bytes) {
  // fmCreate empties a file that already exists, so a loop can write one case over another.
  TFileStream F(Path, fmCreate);
  if (!Bytes.empty()) F.WriteBuffer(Bytes.data(), Integer(Bytes.size()));
}

// Puts the byte-order mark first, then splits the characters into two bytes. For ğ, 0x011F, Lo is
// 1F and Hi is 01: little-endian stores 1F 01, big-endian 01 1F.
std::string IniUtf16Bytes(const String& S, bool BigEndian) {
  std::string B = BigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (wchar_t C : S) {
    const char Lo = char(C & 0xFF), Hi = char(C >> 8);
    B += BigEndian ? Hi : Lo;
    B += BigEndian ? Lo : Hi;
  }
  return B;
}

// Ω and ğ fit no single-byte code page together: writing them turns an ANSI file into UTF-16.
const wchar_t* const WideValue = L"Ω değer ğ";

TEST(IniFiles, IniFileWritesIntoAFileOfAnyEncodingAndLosesNothing) {
  const String Text = L"; yorum\r\n[Genel]\r\nAd=Kurulum\r\nYol=C:\\Zelkor\r\n[Diğer]\r\nx=1\r\n";
  // The case with NUL bytes gives its length, since a string made from the bare literal would end
  // at the first NUL: 9 + 12 + 9 + 5 + 5 = 40 bytes.
  const struct {
    const char* What;
    std::string Bytes;
  } Cases[] = {
      {"UTF-16", IniUtf16Bytes(Text, false)},
      {"UTF-16 big-endian", IniUtf16Bytes(Text, true)},
      {"UTF-8 with its mark", "\xEF\xBB\xBF" + UTF8Encode(Text)},
      {"ANSI", "; yorum\r\n[Genel]\r\nAd=Kurulum\r\nYol=C:\\Zelkor\r\n"},
      {"ANSI with NUL bytes", std::string("[Genel]\r\nAd=Kurulum\r\n\0\0junk\0\r\n[B]\r\ny=2\r\n", 40)},
      {"empty", ""},
  };
  const String Path = TempIni(L"qal_test_encodings.ini");
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    // The first value forces an ANSI file to change its encoding, the second fits in any of them.
    // The file is written afresh for both, so neither run sees the result of the other.
    for (const wchar_t* Value : {WideValue, L"ascii"}) {
      WriteIniBytes(Path, C.Bytes);
      const std::vector<String> Before = ProfileView(Path);
      {
        TIniFile Ini(Path);
        Ini.WriteString(L"Yeni", L"Anahtar", Value);
        EXPECT_EQ(Ini.ReadString(L"Yeni", L"Anahtar", L"(yok)"), Value);
      }
      // The same bytes made in memory, for a caller that writes the file itself.
      EXPECT_EQ(IniFileBytesWith(C.Bytes, {{L"Yeni", L"Anahtar", Value}}), FileBytes(Path));
      // Everything read before reads the same, and the new value after it.
      std::vector<String> After = ProfileView(Path);
      // back() on an empty vector is undefined, so the test must stop here.
      ASSERT_FALSE(After.empty());
      EXPECT_EQ(After.back(), String(L"Anahtar=") + Value);
      // Drops the two lines the write added, the [Yeni] header and its key. In the ANSI case the
      // view grows from 3 lines to 5, and the first 3 must equal Before.
      After.resize(After.size() - 2);
      EXPECT_EQ(After, Before);
      TMemIniFile Mem(Path);
      EXPECT_EQ(Mem.ReadString(L"Yeni", L"Anahtar", L"(yok)"), Value);
    }
    // Big-endian becomes little-endian, the one byte order the profile functions of every
    // Windows read and write.
    const std::string B = FileBytes(Path);
    // The file now holds the run with the plain ASCII value, so a big-endian file is shown to be
    // converted even when the value itself does not call for it.
    EXPECT_TRUE(B.size() < 2 || B.substr(0, 2) != "\xFE\xFF");
  }
  DeleteFileW(Path.c_str());
}

TEST(IniFiles, IniFileConvertsInPlaceOfTheOldFileOnlyWhenWhole) {
  // A file that cannot be replaced (open without sharing) is not half converted: the write fails.
  const String Path = TempIni(L"qal_test_locked.ini");
  WriteIniBytes(Path, "[A]\r\nx=1\r\n");
  // The handle shares reading only: others can still read the file, but cannot write, delete or
  // replace it until the handle is closed.
  HANDLE Lock = CreateFileW(Path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(Lock, INVALID_HANDLE_VALUE);
  {
    TIniFile Ini(Path);
    // WideValue does not fit the ANSI file, so this write has to convert the whole file, and that
    // is the step the lock stops.
    EXPECT_THROW(Ini.WriteString(L"A", L"y", WideValue), EIniFileException);
  }
  CloseHandle(Lock);
  EXPECT_EQ(FileBytes(Path), "[A]\r\nx=1\r\n");
  // No temporary file is left beside it.
  TSearchRec F;
  // The pattern also matches the ini file itself, so a count of 1 means nothing else with that
  // beginning is there.
  Integer Count = 0;
  if (FindFirst(ExtractFilePath(Path) + L"qal_test_locked*", faAnyFile, F) == 0) {
    do ++Count;
    while (FindNext(F) == 0);
    FindClose(F);
  }
  EXPECT_EQ(Count, 1);
  DeleteFileW(Path.c_str());
}

TEST(IniFiles, MemIniFileKeepsABigEndianFile) {
  const String Path = TempIni(L"qal_test_be.ini");
  WriteIniBytes(Path, IniUtf16Bytes(L"[Dil]\r\nİleri=İleri >\r\n", true));
  {
    TMemIniFile Ini(Path);
    EXPECT_EQ(Ini.ReadString(L"Dil", L"İleri", L""), L"İleri >");
    Ini.WriteString(L"Dil", L"Geri", L"< Geri");
    Ini.UpdateFile();
  }
  // The whole file is compared byte for byte: unlike TIniFile, which turns such a file
  // little-endian, TMemIniFile saves it with the byte order it was read in.
  EXPECT_EQ(FileBytes(Path), IniUtf16Bytes(L"[Dil]\r\nİleri=İleri >\r\nGeri=< Geri\r\n", true));
  DeleteFileW(Path.c_str());
}

TEST(IniFiles, IniFileValuesReadBackAsWrittenAndOtherKeysKeepTheirs) {
  const String Path = TempIni(L"qal_test_values.ini");
  // An empty value elsewhere in the file survives the file turning UTF-16.
  WriteIniBytes(Path, "[Zelkor50]\r\nServer=eski\r\n[DemoData]\r\nActive=\r\n");
  {
    TIniFile Ini(Path);
    Ini.WriteString(L"Zelkor50", L"Server", WideValue);
    EXPECT_TRUE(Ini.ValueExists(L"DemoData", L"Active"));
    // The default differs from the expected result, so an empty answer proves that the key was
    // found with an empty value.
    EXPECT_EQ(Ini.ReadString(L"DemoData", L"Active", L"(yok)"), L"");
  }
  EXPECT_EQ(FileBytes(Path).substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(ProfileView(Path), (std::vector<String>{L"[Zelkor50]", String(L"Server=") + WideValue, L"[DemoData]", L"Active="}));
  // The system's own reader finds what was written.
  wchar_t Buf[64] = {};
  GetPrivateProfileStringW(L"Zelkor50", L"Server", L"", Buf, 64, Path.c_str());
  EXPECT_EQ(String(Buf), WideValue);

  // A damaged file of six bytes: NUL, CR, a UTF-16 byte-order mark, "[", NUL.
  WriteIniBytes(Path, std::string("\0\r\xFF\xFE[\0", 6));
  {
    TIniFile Ini(Path);
    Ini.WriteString(L"Yeni", L"Anahtar", L"değer");
    EXPECT_EQ(Ini.ReadString(L"Yeni", L"Anahtar", L"(yok)"), L"değer");
  }
  EXPECT_EQ(TIniFile(Path).ReadString(L"Yeni", L"Anahtar", L"(yok)"), L"değer");

  // Blanks around a value and enclosing quotes read back as written; the lines around stay as
  // they stood.
  WriteIniBytes(Path, "; yorum\r\n[A]\r\n  x = 1  \r\ny=\"q\"\r\n\r\n[B]\r\nz=2\r\n");
  {
    TIniFile Ini(Path);
    EXPECT_EQ(Ini.ReadString(L"A", L"x", L""), L"1");
    EXPECT_EQ(Ini.ReadString(L"A", L"y", L""), L"q");
    // The two reads above show that outer blanks and a pair of enclosing quotes are dropped. These
    // values therefore come back whole only if the write protects them: a bare "tirnakli" in
    // quotes would read back without them.
    for (const wchar_t* V : {L"  iki yani bos  ", L"\"tirnakli\"", L"'tek'", L"\"", L"a\"b\"", L""}) {
      Ini.WriteString(L"A", L"v", V);
      EXPECT_EQ(Ini.ReadString(L"A", L"v", L"(yok)"), V);
    }
    Ini.WriteString(L"A", L"v", L"son");
  }
  // However often v was written, it has one line, placed after y and before the blank line. The
  // blanks around x and the quotes around q are still there byte for byte.
  EXPECT_EQ(FileBytes(Path), "; yorum\r\n[A]\r\n  x = 1  \r\ny=\"q\"\r\nv=son\r\n\r\n[B]\r\nz=2\r\n");

  // What a line of a settings file cannot hold is refused, and the file stays as it was.
  const std::string Kept = FileBytes(Path);
  // Any of these would read back as something else. The line break in the first value would start
  // a section [B], a=b would split into key a with value b=1, [k would look like a section header
  // and ;k like a comment.
  const struct {
    const wchar_t *Section, *Ident, *Value;
  } Refused[] = {{L"A", L"k", L"bir\r\n[B]\r\nz=3"}, {L"A", L"a=b", L"1"}, {L"A", L"[k", L"1"},
                 {L"A", L";k", L"1"}, {L"A\nB", L"k", L"1"}};
  for (const auto& R : Refused) {
    TIniFile Ini(Path);
    EXPECT_THROW(Ini.WriteString(R.Section, R.Ident, R.Value), EIniFileException) << UTF8Encode(R.Ident);
  }
  EXPECT_EQ(FileBytes(Path), Kept);
  DeleteFileW(Path.c_str());
}

// Ini files of every kind, mutated; a value written must read back, through both ini classes, and
// everything else read before must read the same. An existing key written anew changes only its own
// value.
TEST(IniFileFuzz, WritesNeverLoseAValue) {
  const String Path = TempIni(L"qal_fuzz_write.ini");
  std::vector<TBytes> Seeds;
  for (const std::string& S : {std::string("; yorum\r\n[Genel]\r\nAd=Kurulum\r\n[Yollar]\r\nHedef=C:\\x\r\n"),
                               "\xEF\xBB\xBF[Dil]\r\n" + UTF8Encode(L"İleri=İleri >\r\n"),
                               IniUtf16Bytes(L"[Ayarlar]\r\nAnahtar=Değer\r\n[Boş]\r\n", false),
                               IniUtf16Bytes(L"[Ayarlar]\r\nAnahtar=Değer\r\n", true),
                               std::string("[Zelkor50]\r\nServer=x\r\n[DemoData]\r\nActive=\r\n")})
    Seeds.push_back(FuzzBytes(S));
  TFuzzSuite Suite{"ini write", Seeds, 150, 0x3C6EF372FE94F82BULL, {"[", "]", "=", "\r\n", ";", std::string(2, '\0'), "\""}};
  Suite.Hostile = {FuzzBytes(std::string("\0\r\xFF\xFE[\0", 6))};
  // The view without one section.
  auto Without = [](std::vector<String> View, const String& Section) {
    for (size_t I = 0; I < View.size();) {
      if (!SameText(View[I], L"[" + Section + L"]")) {
        ++I;
        continue;
      }
      size_t End = I + 1;
      while (End < View.size() && View[End].rfind(L"[", 0) != 0) ++End;
      View.erase(View.begin() + ptrdiff_t(I), View.begin() + ptrdiff_t(End));
    }
    return View;
  };
  Fuzz(Suite, [&](const TBytes& B) {
    WriteIniBytes(Path, std::string(B.begin(), B.end()));
    // The section about to be written is left out on both sides, so what is compared is just what
    // the write must not touch.
    const std::vector<String> Before = Without(ProfileView(Path), L"Yeni");
    TIniFile(Path).WriteString(L"Yeni", L"Anahtar", WideValue);
    EXPECT_EQ(TMemIniFile(Path).ReadString(L"Yeni", L"Anahtar", L"(yok)"), WideValue);
    EXPECT_EQ(TIniFile(Path).ReadString(L"Yeni", L"Anahtar", L"(yok)"), WideValue);
    std::vector<String> After = ProfileView(Path);
    EXPECT_EQ(Without(After, L"Yeni"), Before);
    // The first key of the first section written anew: that line of the view changes, no other.
    String Section;
    // Looks for a header directly followed by a key line, skipping sections without keys. The
    // bound I + 1 keeps the look ahead inside the vector. If no other section has a key, the one
    // found is Yeni itself.
    for (size_t I = 0; I + 1 < After.size(); ++I) {
      if (After[I].rfind(L"[", 0) != 0 || After[I + 1].rfind(L"[", 0) == 0) continue;
      // Cuts off the brackets: [Genel] has 7 characters, and 5 of them from position 1 give Genel.
      Section = After[I].substr(1, After[I].size() - 2);
      const String Key = After[I + 1].substr(0, After[I + 1].find(L'='));
      TIniFile Ini(Path);
      Ini.WriteString(Section, Key, L" yeni \"değer\" ");
      // The expected view is the old one with this single line replaced, so comparing the whole
      // view also catches a change to a neighbour. The outer blanks and the inner quotes must show
      // in it.
      After[I + 1] = Key + L"= yeni \"değer\" ";
      EXPECT_EQ(ProfileView(Path), After);
      break;
    }
  });
  DeleteFileW(Path.c_str());
}

// ---- Registry ----

// Each test has a key of its own: CTest runs them side by side in one registry.
class RegistryTest : public testing::Test {
 protected:
  // The leading backslash makes the path start at the root key and not at the key currently open.
  // TestKey is built from Base, so Base must stay declared first.
  String Base = L"\\Software\\QalTests\\" + UTF8ToString(testing::UnitTest::GetInstance()->current_test_info()->name());
  String TestKey = Base + L"\\Components";
  void TearDown() override {
    TRegistry R;
    // Takes the subkeys along. The result is not checked, because a test may already have deleted
    // Base itself.
    R.DeleteKey(Base);
  }
};

TEST_F(RegistryTest, ValuesOfEveryTypeAreWrittenAndReadBack) {
  {
    TRegistry R(KEY_ALL_ACCESS | KEY_WOW64_64KEY);
    R.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(R.OpenKey(TestKey, true));
    // The current path is reported without the leading backslash, hence substr(1).
    EXPECT_EQ(R.GetCurrentPath(), TestKey.substr(1));
    R.WriteString(L"DisplayName", L"Zelkor Perakende İşlem");
    R.WriteExpandString(L"ImagePath", L"%ProgramFiles%\\Zelkor");
    R.WriteInteger(L"PosType", -2);
    R.WriteBool(L"CertPropEnabled", true);
    R.WriteFloat(L"Ratio", 0.125);
    R.WriteDateTime(L"Installed", TDateTime(45123.5));
    R.WriteCurrency(L"Price", Currency(9.99));
    const Byte Data[] = {1, 2, 3, 0xFF};
    R.WriteBinaryData(L"Blob", Data, 4);
    EXPECT_TRUE(R.CreateKey(L"Sub1"));
    EXPECT_TRUE(R.CreateKey(L"Sub2\\Deeper"));
    R.CloseKey();
  }
  TRegistry R(KEY_READ);
  ASSERT_TRUE(R.OpenKeyReadOnly(TestKey));
  EXPECT_EQ(R.ReadString(L"DisplayName"), L"Zelkor Perakende İşlem");
  EXPECT_EQ(R.ReadString(L"ImagePath"), L"%ProgramFiles%\\Zelkor");
  EXPECT_EQ(R.GetDataType(L"ImagePath"), rdExpandString);
  EXPECT_EQ(R.GetDataType(L"DisplayName"), rdString);
  EXPECT_EQ(R.ReadInteger(L"PosType"), -2);
  EXPECT_EQ(R.GetDataType(L"PosType"), rdInteger);
  EXPECT_TRUE(R.ReadBool(L"CertPropEnabled"));
  EXPECT_EQ(R.ReadFloat(L"Ratio"), 0.125);
  EXPECT_EQ(double(R.ReadDate(L"Installed")), 45123.5);
  // Currency holds ten-thousandths, so 9.99 is 99900.
  EXPECT_EQ(R.ReadCurrency(L"Price").Raw(), 99900);
  Byte Back[8] = {};
  // The buffer has room for 8 bytes, but the answer is the size of the stored data.
  EXPECT_EQ(R.ReadBinaryData(L"Blob", Back, 8), 4);
  EXPECT_EQ(Back[3], 0xFF);
  EXPECT_EQ(R.GetDataSize(L"Blob"), 4);
  // A missing value is answered differently by each call: the size is -1, text is empty, and an
  // integer raises.
  EXPECT_EQ(R.GetDataSize(L"Missing"), -1);
  EXPECT_EQ(R.ReadString(L"Missing"), L"");
  EXPECT_THROW(R.ReadInteger(L"Missing"), ERegistryException);
  // Caught by hand so that the message can be compared too; FAIL covers the case where nothing is
  // raised.
  try {
    R.ReadInteger(L"DisplayName");
    FAIL();
  } catch (const ERegistryException& E) {
    EXPECT_EQ(E.Message(), L"Invalid data type for 'DisplayName'");
  }
  EXPECT_THROW(R.WriteString(L"X", L"read-only key"), ERegistryException);
  TStringList L;
  R.GetKeyNames(&L);
  // Only direct subkeys are listed, so Deeper does not appear.
  EXPECT_EQ(Lines(L), (std::vector<String>{L"Sub1", L"Sub2"}));
  R.GetValueNames(&L);
  // The eight values written above; the refused write of X has added none.
  EXPECT_EQ(L.GetCount(), 8);
  EXPECT_TRUE(R.ValueExists(L"Blob"));
  EXPECT_TRUE(R.HasSubKeys());
  EXPECT_TRUE(R.KeyExists(L"Sub2\\Deeper"));
  EXPECT_FALSE(R.KeyExists(L"Sub3"));
}

TEST_F(RegistryTest, KeysAreDeletedWithTheirSubkeysAndValuesOneByOne) {
  TRegistry R;
  ASSERT_TRUE(R.OpenKey(TestKey, true));
  R.CreateKey(L"A\\B\\C");
  R.WriteString(L"V", L"1");
  EXPECT_TRUE(R.DeleteValue(L"V"));
  // Deleting a value that is already gone answers false and does not raise.
  EXPECT_FALSE(R.DeleteValue(L"V"));
  EXPECT_TRUE(R.DeleteKey(L"A"));
  EXPECT_FALSE(R.KeyExists(L"A"));
  R.CloseKey();
  // Without permission to create, opening a missing key answers false and does not raise.
  EXPECT_FALSE(R.OpenKey(Base + L"\\NotThere", false));
  EXPECT_TRUE(R.KeyExists(TestKey));
  EXPECT_TRUE(R.DeleteKey(Base));
  EXPECT_FALSE(R.KeyExists(TestKey));
}

TEST_F(RegistryTest, RegIniFileUsesSubkeysAsSectionsAndTheDefaultValue) {
  {
    TRegIniFile Ini(Base.substr(1) + L"\\Layouts");
    Ini.WriteString(L"Grid1", L"Col1", L"0,120,Ürün");
    Ini.WriteString(L"Grid1", L"", L"20,1");  // the section's default value
    Ini.WriteInteger(L"Grid1", L"Count", 3);
    Ini.WriteString(L"Grid2", L"Num", L"42");
    EXPECT_EQ(Ini.ReadString(L"Grid1", L"", L""), L"20,1");
    EXPECT_EQ(Ini.ReadInteger(L"Grid1", L"Count", 0), 3);
    EXPECT_EQ(Ini.ReadInteger(L"Grid2", L"Num", 0), 42);  // a number held as text
    // Conversion works in the other direction too: Count was written as an integer and is read as
    // text.
    EXPECT_EQ(Ini.ReadString(L"Grid1", L"Count", L""), L"3");
    TStringList L;
    Ini.ReadSections(&L);
    EXPECT_EQ(Lines(L), (std::vector<String>{L"Grid1", L"Grid2"}));
    // The call goes through the base class, as it would from code that knows only TCustomIniFile,
    // and must still delete the registry subkey.
    TCustomIniFile* AsIni = &Ini;
    EXPECT_TRUE(Is<TRegIniFile>(AsIni));
    AsIni->EraseSection(L"Grid1");
    EXPECT_FALSE(Ini.SectionExists(L"Grid1"));
    EXPECT_EQ(Ini.ReadString(L"Grid1", L"Col1", L"gone"), L"gone");
  }
  TRegistry R;
  // Seen through a plain TRegistry, the section is an ordinary key, and erasing Grid1 has left
  // Grid2 in place.
  EXPECT_TRUE(R.KeyExists(Base + L"\\Layouts\\Grid2"));
}

}  // namespace
