/*
 * Reads and writes settings files of sections with key=value lines, in two ways under one set of
 * typed readers and writers. The typed methods turn numbers, dates and bytes into text and pass it
 * through ReadString and WriteString. TIniFile loads the file into a TIniDocument for each call
 * and replaces the file at once when something changes. TMemIniFile loads it once, works on
 * sections in memory and writes only in UpdateFile. Both replace the file through ReplaceIniFile.
 */
#include "framework/IniFiles.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <unordered_map>

#include "framework/SysUtils.h"
#include "framework/WinApi.h"
#include "framework/classes/Streams.h"
#include "framework/classes/Strings.h"

namespace {

// Accepts decimal, or hexadecimal after $ or 0x, with an optional sign and blanks around: "-$10"
// gives -16. Value is left alone on failure. Sixteen hexadecimal digits fill all bits, so
// $FFFFFFFFFFFFFFFF gives -1.
bool ParseInt64(const String& Text, Int64& Value) {
  String S = Trim(Text);
  if (S.empty()) return false;
  bool Neg = S[0] == L'-';
  size_t I = (S[0] == L'-' || S[0] == L'+') ? 1 : 0;
  int Base = 10;
  if (I < S.size() && S[I] == L'$') {
    Base = 16;
    ++I;
  } else if (I + 1 < S.size() && S[I] == L'0' && (S[I + 1] == L'x' || S[I + 1] == L'X')) {
    Base = 16;
    I += 2;
  }
  // Catches text that ends after its sign or prefix, such as "-" or "0x".
  if (I >= S.size()) return false;
  std::uint64_t V = 0;
  for (; I < S.size(); ++I) {
    int D = HexDigitValue(S[I]);
    // The test against Base refuses letters in a decimal number: "12a" fails as a whole.
    if (D < 0 || D >= Base) return false;
    V = V * Base + D;
  }
  Value = Neg ? -Int64(V) : Int64(V);
  return true;
}

}  // namespace

// ---- TCustomIniFile ---------------------------------------------------------------------------

bool TCustomIniFile::SectionExists(const String& Section) {
  TStringList L;
  // Goes by keys: a header with no values under it does not count as a section here.
  ReadSection(Section, &L);
  return L.GetCount() > 0;
}

bool TCustomIniFile::ValueExists(const String& Section, const String& Ident) {
  TStringList L;
  ReadSection(Section, &L);
  // Looks for the key's name, so a key with an empty value exists.
  return L.IndexOf(Ident) >= 0;
}

// The range reaches up to UINT32_MAX so that 32-bit values written unsigned can be read: $FFFFFFFF
// gives -1. Larger or smaller numbers give Default, as does a missing key, whose empty text does
// not parse.
Integer TCustomIniFile::ReadInteger(const String& Section, const String& Ident, Integer Default) {
  Int64 V;
  if (!ParseInt64(ReadString(Section, Ident, String()), V) || V < INT32_MIN || V > UINT32_MAX) return Default;
  return Integer(V);
}

void TCustomIniFile::WriteInteger(const String& Section, const String& Ident, Integer Value) {
  WriteString(Section, Ident, std::to_wstring(Value));
}

Int64 TCustomIniFile::ReadInt64(const String& Section, const String& Ident, Int64 Default) {
  Int64 V;
  return ParseInt64(ReadString(Section, Ident, String()), V) ? V : Default;
}

void TCustomIniFile::WriteInt64(const String& Section, const String& Ident, Int64 Value) {
  WriteString(Section, Ident, std::to_wstring(Value));
}

// A number other than 0 is true, so "2" is true, while a word such as "yes" is no number and gives
// Default.
bool TCustomIniFile::ReadBool(const String& Section, const String& Ident, bool Default) {
  return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const String& Section, const String& Ident, bool Value) {
  WriteString(Section, Ident, Value ? L"1" : L"0");
}

// Missing, empty and unreadable text all give Default. The date and time readers below follow the
// same pattern.
Double TCustomIniFile::ReadFloat(const String& Section, const String& Ident, Double Default) {
  String S = ReadString(Section, Ident, String());
  Extended V;
  return !S.empty() && TryStrToFloat(S, V) ? Double(V) : Default;
}

void TCustomIniFile::WriteFloat(const String& Section, const String& Ident, Double Value) {
  WriteString(Section, Ident, FloatToStr(Value));
}

TDateTime TCustomIniFile::ReadDate(const String& Section, const String& Ident, TDateTime Default) {
  String S = ReadString(Section, Ident, String());
  TDateTime V;
  return !S.empty() && TryStrToDate(S, V) ? V : Default;
}

void TCustomIniFile::WriteDate(const String& Section, const String& Ident, TDateTime Value) {
  WriteString(Section, Ident, DateToStr(Value));
}

TDateTime TCustomIniFile::ReadDateTime(const String& Section, const String& Ident, TDateTime Default) {
  String S = ReadString(Section, Ident, String());
  TDateTime V;
  return !S.empty() && TryStrToDateTime(S, V) ? V : Default;
}

void TCustomIniFile::WriteDateTime(const String& Section, const String& Ident, TDateTime Value) {
  WriteString(Section, Ident, DateTimeToStr(Value));
}

TDateTime TCustomIniFile::ReadTime(const String& Section, const String& Ident, TDateTime Default) {
  String S = ReadString(Section, Ident, String());
  TDateTime V;
  return !S.empty() && TryStrToTime(S, V) ? V : Default;
}

void TCustomIniFile::WriteTime(const String& Section, const String& Ident, TDateTime Value) {
  WriteString(Section, Ident, TimeToStr(Value));
}

// Two hexadecimal digits make one byte. Reading stops at the first pair that is not hexadecimal
// and keeps what came before: "0AFFx1" writes 0A and FF and returns 2. An odd last digit is
// ignored.
Integer TCustomIniFile::ReadBinaryStream(const String& Section, const String& Name, TStream* Value) {
  String Text = ReadString(Section, Name, String());
  TBytes B;
  for (size_t I = 0; I + 1 < Text.size(); I += 2) {
    int Hi = HexDigitValue(Text[I]), Lo = HexDigitValue(Text[I + 1]);
    if (Hi < 0 || Lo < 0) break;
    B.push_back(Byte(Hi * 16 + Lo));
  }
  if (!B.empty()) Value->WriteBuffer(B.data(), Integer(B.size()));
  return Integer(B.size());
}

// Takes the stream from its current position to its end; the byte 0xAF becomes "AF". An empty
// stream stores an empty value.
void TCustomIniFile::WriteBinaryStream(const String& Section, const String& Name, TStream* Value) {
  static const wchar_t Digits[] = L"0123456789ABCDEF";
  String Text;
  Byte Buf[1024];
  for (Integer N; (N = Value->Read(Buf, sizeof Buf)) > 0;)
    for (Integer I = 0; I < N; ++I) {
      Text += Digits[Buf[I] >> 4];
      Text += Digits[Buf[I] & 15];
    }
  WriteString(Section, Name, Text);
}

// ---- TIniFile ---------------------------------------------------------------------------------

TIniFile::~TIniFile() {
  // An exception leaving a destructor would end the program, so errors stop here.
  try {
    UpdateFile();
  } catch (...) {
  }
}

namespace {
// Converts without keeping the result, only to learn whether a letter has no place in the ANSI
// code page. Replacing letters by lookalikes is forbidden, as it would hide such a loss. Empty
// text is answered first because the call fails on length 0.
bool FitsAnsi(const String& S) {
  if (S.empty()) return true;
  BOOL Lost = FALSE;
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, S.data(), int(S.size()), nullptr, 0, nullptr, &Lost);
  return !Lost;
}

enum TIniEncoding { ieAnsi, ieUtf8, ieUtf16, ieUtf16BE };

// Goes by the byte-order mark alone; ieAnsi here means no mark was found. The casts to Byte matter
// where char is signed and 0xFF would compare as -1.
TIniEncoding IniEncodingOf(const std::string& Head) {
  if (Head.size() >= 2 && Byte(Head[0]) == 0xFF && Byte(Head[1]) == 0xFE) return ieUtf16;
  if (Head.size() >= 2 && Byte(Head[0]) == 0xFE && Byte(Head[1]) == 0xFF) return ieUtf16BE;
  if (Head.size() >= 3 && Byte(Head[0]) == 0xEF && Byte(Head[1]) == 0xBB && Byte(Head[2]) == 0xBF) return ieUtf8;
  return ieAnsi;
}

// The file's bytes (up to Limit of them), empty when it cannot be read.
std::string IniFileBytes(const String& FileName, size_t Limit = size_t(-1)) {
  // Sharing for writing lets the file be read while another program holds it open for writing.
  HANDLE H = CreateFileW(FileName.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  std::string B;
  if (H == INVALID_HANDLE_VALUE) return B;
  char Buf[8192];
  DWORD N = 0;
  // No read asks for more than what is left of Limit; a read of 0 bytes is the end of the file.
  while (B.size() < Limit && ReadFile(H, Buf, DWORD(std::min(sizeof Buf, Limit - B.size())), &N, nullptr) && N > 0)
    B.append(Buf, N);
  CloseHandle(H);
  return B;
}

// Swaps the two bytes of each letter, 0x4100 becoming 0x0041. It undoes itself, so it serves for
// both reading and writing.
void IniSwapUtf16(String& Text) {
  for (auto& C : Text) C = wchar_t((C >> 8) | (C << 8));
}

// Bytes written beside the file and moved over it whole: a failure midway leaves the old file.
void ReplaceIniFile(const String& FileName, const std::string& Bytes) {
  // The process id and tick count keep programs from using each other's temporary file. It lies in
  // the target's folder, so the move stays on one volume.
  const String Temp = FileName + L"." + IntToStr(Integer(GetCurrentProcessId())) + L"-" +
                      IntToStr(Integer(GetTickCount())) + L".tmp";
  HANDLE H = CreateFileW(Temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (H == INVALID_HANDLE_VALUE) throw EIniFileException(L"Unable to write to " + FileName);
  DWORD W = 0;
  // Fewer bytes written than asked for, as on a full disk, counts as failure.
  bool Ok = WriteFile(H, Bytes.data(), DWORD(Bytes.size()), &W, nullptr) && W == Bytes.size();
  // CloseHandle stands first so that it runs even after a failed write; the file must be closed
  // before it can be moved or deleted.
  Ok = CloseHandle(H) && Ok;
  if (!Ok || !MoveFileExW(Temp.c_str(), FileName.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DeleteFileW(Temp.c_str());
    throw EIniFileException(L"Unable to write to " + FileName);
  }
}


// A settings file read and written whole, line for line: the lines no call changes are written
// back as they stood. The system's profile functions are not used: some files (a damaged one, one
// they turned into UTF-16) lose values in their hands. Sections and keys are found as TMemIniFile
// finds them; values read as the profile functions read them, without the blanks around them and
// without one pair of quotes enclosing them.
class TIniDocument {
 public:
  explicit TIniDocument(const String& FileName) : FFileName(FileName) { Load(IniFileBytes(FileName)); }
  // A document of bytes in memory, for IniFileBytesWith.
  TIniDocument(const std::string& Bytes, const String& Name) : FFileName(Name) { Load(Bytes); }

  // Appends to FLines without clearing it, so it is meant for a fresh document; both constructors
  // call it once.
  void Load(const std::string& B) {
    FEncoding = IniEncodingOf(B);
    String Text;
    if (FEncoding == ieUtf16 || FEncoding == ieUtf16BE) {
      // The 2 is the byte-order mark. An odd last byte is dropped: 7 bytes give 2 letters.
      Text.assign((B.size() - 2) / 2, L'\0');
      std::memcpy(Text.data(), B.data() + 2, Text.size() * 2);
      if (FEncoding == ieUtf16BE) IniSwapUtf16(Text);
    } else {
      // A file without a byte-order mark is in the ANSI code page, as the profile functions take it.
      const size_t Skip = FEncoding == ieUtf8 ? 3 : 0;
      const UINT CodePage = FEncoding == ieUtf8 ? CP_UTF8 : CP_ACP;
      // The first call only measures and the second converts. For an empty or unreadable file N is
      // 0 and the document has no lines.
      int N = MultiByteToWideChar(CodePage, 0, B.data() + Skip, int(B.size() - Skip), nullptr, 0);
      Text.assign(size_t(std::max(N, 0)), L'\0');
      if (N > 0) MultiByteToWideChar(CodePage, 0, B.data() + Skip, int(B.size() - Skip), Text.data(), N);
    }
    // Ends a line at CR, LF or the pair. "a", CR LF, LF, "b" gives "a", "" and "b", so blank lines
    // survive.
    size_t Start = 0;
    for (size_t I = 0; I < Text.size(); ++I) {
      if (Text[I] != L'\r' && Text[I] != L'\n') continue;
      FLines.push_back(Text.substr(Start, I - Start));
      if (Text[I] == L'\r' && I + 1 < Text.size() && Text[I + 1] == L'\n') ++I;
      Start = I + 1;
    }
    // A last line without a line end still counts.
    if (Start < Text.size()) FLines.push_back(Text.substr(Start));
  }

  // What a line is: a section header (Name), a value (Name, Value as it stands) or anything else.
  enum TKind { lkOther, lkSection, lkValue };
  // The header test comes first, so "[a=b]" is a section. "Key = 5 ;x" gives the name "Key" and
  // the value " 5 ;x": a semicolon marks a comment only at the start of a line. Name and Value are
  // set only for the kinds that have them.
  static TKind Parse(const String& Line, String& Name, String& Value) {
    const String S = Trim(Line);
    if (S.size() >= 2 && S.front() == L'[' && S.back() == L']') {
      Name = Trim(S.substr(1, S.size() - 2));
      return lkSection;
    }
    const size_t Eq = S.find(L'=');
    if (S.empty() || S[0] == L';' || S[0] == L'#' || Eq == String::npos) return lkOther;
    Name = Trim(S.substr(0, Eq));
    Value = S.substr(Eq + 1);
    return lkValue;
  }

  // Trims first, then takes off one matching pair, so blanks inside the quotes survive. A lone
  // quote is kept because a pair needs two characters.
  static String ValueRead(const String& Stored) {
    String V = Trim(Stored);
    if (V.size() >= 2 && V.front() == V.back() && (V.front() == L'"' || V.front() == L'\'')) V = V.substr(1, V.size() - 2);
    return V;
  }

  // Calls Each(line index, name, value) for the value lines of every section named Section.
  template <class F>
  void ForValues(const String& Section, F Each) const {
    bool In = Trim(Section).empty();  // lines before the first header belong to the unnamed section
    String Name, Value;
    for (size_t I = 0; I < FLines.size(); ++I) {
      const TKind K = Parse(FLines[I], Name, Value);
      // Decided anew at each header, so a section that appears twice in the file is visited in
      // both places.
      if (K == lkSection) In = SameFileName(Name, Trim(Section));
      else if (K == lkValue && In && !Each(I, Name, Value)) return;
    }
  }

  // The first match wins. Line and Value are set only when the result is true.
  bool Find(const String& Section, const String& Ident, size_t& Line, String& Value) const {
    bool Found = false;
    ForValues(Section, [&](size_t I, const String& N, const String& V) {
      if (!SameFileName(N, Trim(Ident))) return true;
      Line = I;
      Value = V;
      Found = true;
      return false;
    });
    return Found;
  }

  // A name used by several headers is listed once, as first spelled; a header without a name is
  // left out.
  std::vector<String> Sections() const {
    std::vector<String> R;
    String Name, Value;
    for (const String& L : FLines)
      if (Parse(L, Name, Value) == lkSection && !Name.empty() &&
          std::none_of(R.begin(), R.end(), [&](const String& S) { return SameFileName(S, Name); }))
        R.push_back(Name);
    return R;
  }

  // Changes the lines in memory only; Write also saves them. An existing key is replaced in place,
  // a new one joins its section, and a missing section is added at the end.
  void Set(const String& Section, const String& Ident, const String& Value) {
    const String S = Trim(Section), K = Trim(Ident);
    // The length is given because the third character is the zero that would otherwise end the
    // literal.
    auto Breaks = [](const String& T) { return T.find_first_of(String(L"\r\n\0", 3)) != String::npos; };
    // Such text would read back as something else: a line break splits the line, an equals sign
    // moves the end of the key, and a leading bracket, semicolon or hash can turn it into a header
    // or comment.
    if (Breaks(S) || Breaks(K) || Breaks(Value) || K.find(L'=') != String::npos ||
        (!K.empty() && (K[0] == L'[' || K[0] == L';' || K[0] == L'#')))
      throw EIniFileException(L"Unable to write to " + FFileName + L": a section, key or value that a settings file cannot hold");
    // Blanks around the value and enclosing quotes would be lost on reading: quotes keep them.
    const bool Quote = Value != Trim(Value) ||
                       (Value.size() >= 2 && Value.front() == Value.back() && (Value[0] == L'"' || Value[0] == L'\''));
    // The value 'x' is stored as "'x'": ValueRead takes off only the outer pair and returns it
    // whole.
    String Line = K + L"=" + (Quote ? L"\"" + Value + L"\"" : Value);
    size_t At;
    String Old;
    if (Find(S, K, At, Old)) {
      String Name, V;
      Parse(FLines[At], Name, V);
      // What follows the key in Line is the equals sign and the value. Setting "width" to 7 where
      // the file has "Width = 5" gives "Width=7".
      FLines[At] = Name + Line.substr(K.size());  // the key as the file spells it
    } else if (SectionEnd(S, At)) {
      FLines.insert(FLines.begin() + ptrdiff_t(At), Line);
    } else {
      FLines.push_back(L"[" + S + L"]");
      FLines.push_back(Line);
    }
  }

  void Write(const String& Section, const String& Ident, const String& Value) {
    Set(Section, Ident, Value);
    Save();
  }

  // Removes each section of that name from its header to the next one, comments included. In
  // starts false, so lines before the first header are not touched.
  bool EraseSection(const String& Section) {
    bool In = false, Changed = false;
    String Name, Value;
    for (size_t I = 0; I < FLines.size();) {
      if (Parse(FLines[I], Name, Value) == lkSection) In = SameFileName(Name, Trim(Section));
      if (In) {
        FLines.erase(FLines.begin() + ptrdiff_t(I));
        Changed = true;
      } else {
        // Moves on only when nothing was erased, since an erasure brings the next line to the same
        // index.
        ++I;
      }
    }
    return Changed;
  }

  // Unlike Find, goes on past the first match, so no duplicate of the key stays behind to be read.
  bool DeleteKey(const String& Section, const String& Ident) {
    std::vector<size_t> Gone;
    ForValues(Section, [&](size_t I, const String& N, const String&) {
      if (SameFileName(N, Trim(Ident))) Gone.push_back(I);
      return true;
    });
    for (auto It = Gone.rbegin(); It != Gone.rend(); ++It) FLines.erase(FLines.begin() + ptrdiff_t(*It));
    return !Gone.empty();
  }

  // The whole text, in the file's own encoding while that holds every letter, else in UTF-16
  // (which the profile functions of every Windows read), moved over the old file whole.
  void Save() const { ReplaceIniFile(FFileName, Bytes()); }

  std::string Bytes() const {
    String Text;
    // Lines are kept without their ends, so each is written with CR LF whatever the file had.
    for (const String& L : FLines) Text += L + L"\r\n";
    std::string Bytes;
    if (FEncoding == ieUtf16 || FEncoding == ieUtf16BE || !FitsAnsi(Text)) {
      // This mark stands for little-endian, the order of the text in memory. A big-endian file is
      // therefore written back as little-endian.
      Bytes = "\xFF\xFE";
      Bytes.append(reinterpret_cast<const char*>(Text.data()), Text.size() * 2);
    } else if (FEncoding == ieUtf8) {
      Bytes = "\xEF\xBB\xBF" + UTF8Encode(Text);
    } else if (!Text.empty()) {
      // Measures first, then converts. Empty text skips this branch and gives an empty file.
      int N = WideCharToMultiByte(CP_ACP, 0, Text.data(), int(Text.size()), nullptr, 0, nullptr, nullptr);
      Bytes.assign(size_t(std::max(N, 0)), '\0');
      if (N > 0) WideCharToMultiByte(CP_ACP, 0, Text.data(), int(Text.size()), Bytes.data(), N, nullptr, nullptr);
    }
    return Bytes;
  }

 private:
  // Where a new key of Section goes: after its last value, before the blank lines that close it.
  bool SectionEnd(const String& Section, size_t& At) const {
    // At is the index to insert before. For "[A]", "x=1", "", "[B]" it is 2 for section A, so the
    // blank line still separates the two sections.
    bool In = false, Found = false;
    String Name, Value;
    for (size_t I = 0; I < FLines.size(); ++I) {
      const TKind K = Parse(FLines[I], Name, Value);
      if (K == lkSection) {
        if (In) break;  // the first section of that name takes it
        In = SameFileName(Name, Section);
        if (In) At = I + 1, Found = true;
      } else if (In && !Trim(FLines[I]).empty()) {
        // Comments count as content here, so a new key also goes after a comment that closes the
        // section.
        At = I + 1;
      }
    }
    return Found;
  }

  String FFileName;
  // Found by Load and used by Bytes to choose how the text is written.
  TIniEncoding FEncoding = ieAnsi;
  std::vector<String> FLines;
};
}  // namespace

// Works on memory only; the name given to the document serves its error messages. Values are
// applied in order, so a later one for the same key wins, and one the format cannot hold throws.
std::string IniFileBytesWith(const std::string& Bytes, const std::vector<TIniValue>& Values) {
  TIniDocument D(Bytes, L"(bellek)");
  for (const TIniValue& V : Values) D.Set(V.Section, V.Ident, V.Value);
  return D.Bytes();
}

// Reads the file anew on each call and so sees what other programs wrote meanwhile. A key with an
// empty value gives the empty text, not Default.
String TIniFile::ReadString(const String& Section, const String& Ident, const String& Default) {
  TIniDocument D(FFileName);
  size_t Line;
  String Value;
  return D.Find(Section, Ident, Line, Value) ? TIniDocument::ValueRead(Value) : Default;
}

void TIniFile::WriteString(const String& Section, const String& Ident, const String& Value) {
  TIniDocument(FFileName).Write(Section, Ident, Value);
}

// Lists keys in file order, and a key that occurs twice is listed twice.
void TIniFile::ReadSection(const String& Section, TStrings* Strings) {
  TIniDocument D(FFileName);
  Strings->BeginUpdate();
  Strings->Clear();
  D.ForValues(Section, [&](size_t, const String& Name, const String&) {
    Strings->Add(Name);
    return true;
  });
  Strings->EndUpdate();
}

void TIniFile::ReadSections(TStrings* Strings) {
  TIniDocument D(FFileName);
  Strings->BeginUpdate();
  Strings->Clear();
  for (const String& S : D.Sections()) Strings->Add(S);
  Strings->EndUpdate();
}

// Values come without outer blanks and quotes, as ReadString gives them.
void TIniFile::ReadSectionValues(const String& Section, TStrings* Strings) {
  TIniDocument D(FFileName);
  Strings->BeginUpdate();
  Strings->Clear();
  D.ForValues(Section, [&](size_t, const String& Name, const String& Value) {
    Strings->Add(Name + L"=" + TIniDocument::ValueRead(Value));
    return true;
  });
  Strings->EndUpdate();
}

void TIniFile::EraseSection(const String& Section) {
  TIniDocument D(FFileName);
  // Saves only after a real change, so erasing what is not there neither rewrites nor creates the
  // file.
  if (D.EraseSection(Section)) D.Save();
}

void TIniFile::DeleteKey(const String& Section, const String& Ident) {
  TIniDocument D(FFileName);
  if (D.DeleteKey(Section, Ident)) D.Save();
}

// Every write reaches the file at once: nothing is held back.
void TIniFile::UpdateFile() {}

// ---- TMemIniFile ------------------------------------------------------------------------------

// A section keeps its lines in order; comments and blank lines have no key.
struct TMemIniFile::TSection {
  // Empty for the lines that stand before the first header.
  String Name;
  struct TLine {
    bool IsValue;
    String Key, Value;  // Key holds the raw text of a line that is no value
  };
  std::vector<TLine> Lines;
};

// A missing or unreadable file gives an object without sections, not an error.
TMemIniFile::TMemIniFile(const String& FileName) : TCustomIniFile(FileName) { LoadValues(); }

// Defined here, where TSection is complete, because destroying the owned sections needs the full
// type.
TMemIniFile::~TMemIniFile() = default;

// Sections and keys compare as the profile functions (and so TIniFile) compare them: as the file
// system compares names, never by the user's locale.
bool TMemIniFile::Same(const String& A, const String& B) const { return FCaseSensitive ? A == B : SameFileName(A, B); }

// Sections are held by pointer, so the result stays valid while others are added, until the
// section is erased or the list reloaded.
TMemIniFile::TSection* TMemIniFile::FindSection(const String& Name) {
  for (auto& S : FSections)
    if (Same(S->Name, Name)) return S.get();
  return nullptr;
}

TMemIniFile::TSection& TMemIniFile::AddSection(const String& Name) {
  if (TSection* S = FindSection(Name)) return *S;
  FSections.push_back(std::make_unique<TSection>());
  FSections.back()->Name = Name;
  return *FSections.back();
}

// Replaces all that is in memory, so changes not yet written by UpdateFile are lost.
void TMemIniFile::LoadValues() {
  FSections.clear();
  // UpdateFile uses these numbers: 0 is no mark, 1 UTF-8, 2 UTF-16 and 3 big-endian UTF-16.
  FEncoding = 0;
  const std::string B = IniFileBytes(FFileName);
  String Text;
  const TIniEncoding Encoding = IniEncodingOf(B);
  if (Encoding == ieUtf8) {
    FEncoding = 1;
    Text = UTF8ToString(B.substr(3));
  } else if (Encoding == ieUtf16 || Encoding == ieUtf16BE) {
    FEncoding = Encoding == ieUtf16 ? 2 : 3;
    Text.assign((B.size() - 2) / 2, L'\0');
    std::memcpy(Text.data(), B.data() + 2, Text.size() * 2);
    if (Encoding == ieUtf16BE) IniSwapUtf16(Text);
  } else if (!B.empty()) {
    // A file without a mark is first tried as strict UTF-8. The bytes C3 A9 pass and make one
    // letter, while a lone FC fails and the file is read as ANSI. TIniFile takes such files as
    // ANSI without this test.
    int Len = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, B.data(), int(B.size()), nullptr, 0);
    UINT Cp = Len > 0 ? CP_UTF8 : CP_ACP;
    Len = MultiByteToWideChar(Cp, 0, B.data(), int(B.size()), nullptr, 0);
    Text.assign(size_t(Len), L'\0');
    MultiByteToWideChar(Cp, 0, B.data(), int(B.size()), Text.data(), Len);
  }
  std::vector<String> Lines;
  String Cur;
  for (size_t I = 0; I < Text.size(); ++I) {
    if (Text[I] == L'\r' || Text[I] == L'\n') {
      Lines.push_back(Cur);
      Cur.clear();
      // Takes CR LF as one line end; otherwise each pair would add a blank line.
      if (Text[I] == L'\r' && I + 1 < Text.size() && Text[I + 1] == L'\n') ++I;
    } else {
      Cur += Text[I];
    }
  }
  if (!Cur.empty()) Lines.push_back(Cur);
  SetLines(Lines);
}

namespace {
// A key under which every name that Same may call equal falls together, whatever the case rule:
// only ASCII letters and digits count, folded, and i/I (whose case differs between languages)
// is left out with everything else.
String SectionBucket(const String& Name) {
  String K;
  for (Char C : Name) {
    if (C >= L'a' && C <= L'z') C = Char(C - 32);
    // "Main-1" gives "MAN1". Different names may share a bucket; Same decides between them.
    if ((C >= L'A' && C <= L'Z' && C != L'I') || (C >= L'0' && C <= L'9')) K += C;
  }
  return K;
}
}  // namespace

void TMemIniFile::SetLines(const std::vector<String>& Lines) {
  FSections.clear();
  // Loading stays linear in the number of sections: a new one is compared only with those of its bucket.
  std::unordered_map<String, std::vector<TSection*>> Index;
  auto Section = [&](const String& Name) -> TSection* {
    auto& Bucket = Index[SectionBucket(Name)];
    for (TSection* S : Bucket)
      if (Same(S->Name, Name)) return S;
    FSections.push_back(std::make_unique<TSection>());
    FSections.back()->Name = Name;
    // The bucket may keep this pointer because growing FSections moves only the owning pointers,
    // not the sections.
    Bucket.push_back(FSections.back().get());
    return FSections.back().get();
  };
  TSection* Cur = nullptr;
  for (const String& Raw : Lines) {
    String S = Trim(Raw);
    if (S.size() >= 2 && S.front() == L'[' && S.back() == L']') {
      // A repeated header leads back to the first section of that name, so the two are merged in
      // memory.
      Cur = Section(Trim(S.substr(1, S.size() - 2)));
      continue;
    }
    if (!Cur) {
      // Blank lines before any content are dropped instead of opening an unnamed section.
      if (S.empty()) continue;
      // Made while no other section exists, so it stands first, which GetStrings relies on to
      // leave out its header.
      Cur = Section(String());  // lines before the first section
    }
    // Comments and other lines keep their raw text. A value keeps the blanks after its equals sign
    // but loses those at the end of the line.
    size_t Eq = S.find(L'=');
    if (S.empty() || S[0] == L';' || S[0] == L'#' || Eq == String::npos)
      Cur->Lines.push_back({false, Raw, String()});
    else
      Cur->Lines.push_back({true, Trim(S.substr(0, Eq)), S.substr(Eq + 1)});
  }
}

// Gives the value as stored: leading blanks and enclosing quotes stay, while TIniFile removes
// them.
String TMemIniFile::ReadString(const String& Section, const String& Ident, const String& Default) {
  if (TSection* S = FindSection(Section))
    for (auto& L : S->Lines)
      if (L.IsValue && Same(L.Key, Ident)) return L.Value;
  return Default;
}

// Changes memory only, and the file follows with UpdateFile. A missing section is created.
void TMemIniFile::WriteString(const String& Section, const String& Ident, const String& Value) {
  TSection& S = AddSection(Section);
  for (auto& L : S.Lines)
    if (L.IsValue && Same(L.Key, Ident)) {
      L.Value = Value;
      return;
    }
  // New keys go after the last value, before trailing blank lines.
  size_t At = S.Lines.size();
  while (At > 0 && !S.Lines[At - 1].IsValue && Trim(S.Lines[At - 1].Key).empty()) --At;
  // At is now behind the last line with content: for "x=1" and two blank lines it is 1. A closing
  // comment stops the walk too, so the key goes after it.
  S.Lines.insert(S.Lines.begin() + At, {true, Ident, Value});
}

void TMemIniFile::ReadSection(const String& Section, TStrings* Strings) {
  Strings->BeginUpdate();
  Strings->Clear();
  if (TSection* S = FindSection(Section))
    for (auto& L : S->Lines)
      if (L.IsValue) Strings->Add(L.Key);
  Strings->EndUpdate();
}

void TMemIniFile::ReadSections(TStrings* Strings) {
  Strings->BeginUpdate();
  Strings->Clear();
  for (auto& S : FSections)
    if (!S->Name.empty()) Strings->Add(S->Name);
  Strings->EndUpdate();
}

void TMemIniFile::ReadSectionValues(const String& Section, TStrings* Strings) {
  Strings->BeginUpdate();
  Strings->Clear();
  if (TSection* S = FindSection(Section))
    for (auto& L : S->Lines)
      if (L.IsValue) Strings->Add(L.Key + L"=" + L.Value);
  Strings->EndUpdate();
}

// A section without keys counts here, unlike in the base class.
bool TMemIniFile::SectionExists(const String& Section) { return FindSection(Section) != nullptr; }

bool TMemIniFile::ValueExists(const String& Section, const String& Ident) {
  if (TSection* S = FindSection(Section))
    for (auto& L : S->Lines)
      if (L.IsValue && Same(L.Key, Ident)) return true;
  return false;
}

void TMemIniFile::EraseSection(const String& Section) {
  for (auto It = FSections.begin(); It != FSections.end(); ++It)
    if (Same((*It)->Name, Section)) {
      // Returns at once because the erasure makes the iterator invalid. Loading merges equal names
      // and AddSection reuses them, so one match is enough.
      FSections.erase(It);
      return;
    }
}

void TMemIniFile::DeleteKey(const String& Section, const String& Ident) {
  if (TSection* S = FindSection(Section))
    for (auto It = S->Lines.begin(); It != S->Lines.end(); ++It)
      if (It->IsValue && Same(It->Key, Ident)) {
        S->Lines.erase(It);
        return;
      }
}

// The file keeps its content until UpdateFile, and the remembered encoding stays.
void TMemIniFile::Clear() { FSections.clear(); }

void TMemIniFile::GetStrings(TStrings* List) {
  List->BeginUpdate();
  List->Clear();
  for (auto& S : FSections) {
    // Only a leading unnamed section goes without a header, since lines before the first header
    // are read back into it.
    if (!S->Name.empty() || S != FSections.front()) List->Add(L"[" + S->Name + L"]");
    // For a comment or blank line Key holds the whole raw line, which is given back unchanged.
    for (auto& L : S->Lines) List->Add(L.IsValue ? L.Key + L"=" + L.Value : L.Key);
  }
  List->EndUpdate();
}

// Takes the lines as if loaded from a file, replacing all sections; nothing is written.
void TMemIniFile::SetStrings(TStrings* List) {
  std::vector<String> Lines;
  for (Integer I = 0; I < List->GetCount(); ++I) Lines.push_back(List->GetStrings(I));
  SetLines(Lines);
}

// Without Reload the values in memory stay, and the next UpdateFile writes them under the new
// name.
void TMemIniFile::Rename(const String& FileName, bool Reload) {
  FFileName = FileName;
  if (Reload) LoadValues();
}

void TMemIniFile::UpdateFile() {
  TStringList L;
  GetStrings(&L);
  String Text = L.GetText();
  bool Ascii = true;
  for (Char C : Text)
    if (C > 0x7F) Ascii = false;
  std::string Bytes;
  // A marked file keeps its encoding. An unmarked one stays unmarked while all is ASCII; one
  // letter above 0x7F makes it UTF-16, whose mark leaves no doubt on the next load.
  Integer Enc = FEncoding ? FEncoding : (Ascii ? 0 : 2);
  if (Enc == 1) {
    Bytes = "\xEF\xBB\xBF" + UTF8Encode(Text);
  } else if (Enc == 2 || Enc == 3) {
    // The swap changes Text itself, so it has to come before the bytes are taken.
    if (Enc == 3) IniSwapUtf16(Text);
    Bytes = Enc == 2 ? "\xFF\xFE" : "\xFE\xFF";
    Bytes.append(reinterpret_cast<const char*>(Text.data()), Text.size() * 2);
  } else {
    // Each letter is at most 0x7F here, so one letter becomes one byte without loss.
    Bytes.assign(Text.begin(), Text.end());
  }
  ReplaceIniFile(FFileName, Bytes);
  // Reached only when the file was replaced; a failed write throws before this and leaves the
  // remembered encoding.
  FEncoding = Enc;
}
