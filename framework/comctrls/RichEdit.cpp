/*
 * Wraps the system's rich edit window, with loading, saving, searching and printing of its text.
 * The attribute objects store no formatting: their getters and setters exchange messages with the
 * window, creating it if needed. TRichEditStrings presents the text as lines, and text in bulk
 * passes through StreamIn and StreamOut, which use strings in memory as the stream. Rich text is
 * checked by RichTextFault before the window receives it. While there is no window, FSavedRtf
 * holds the formatted text: DestroyWnd fills it, and CreateHandle streams it back once the font
 * has been set.
 */
#include "framework/comctrls/RichEdit.h"

#include <richedit.h>

#include <cctype>
#include <vector>

#include "framework/classes/Streams.h"
#include "framework/classes/Strings.h"
#include "framework/graphics/Colors.h"
#include "framework/sysutils/Format.h"
#include "framework/Printers.h"
#include "framework/themes/StyleManager.h"

PUBLISHED_DEF(TRichEdit) {
  PROP(BorderStyle).Default(bsSingle);
  PROP(HideSelection).Default(true);
  PROP(MaxLength).Default(0);
  PROP(PlainText).Default(false);
  PROP(Lines);
  PROP(ReadOnly).Default(false);
  PROP(ScrollBars).Default(ssNone);
  PROP(WantReturns).Default(true);
  PROP(WantTabs).Default(false);
  PROP(WordWrap).Default(true);
  EVENT(OnChange);
  EVENT(OnSelectionChange);
}

namespace {

// Msftedit's window when the system has it; riched20's otherwise.
const wchar_t* RichEditClassName() {
  // Resolved once per process. Loading the library is what registers its window class, and the
  // library is not freed because windows of that class need its code.
  static const wchar_t* const Name = []() -> const wchar_t* {
    WNDCLASSW WC;
    if (LoadLibraryW(L"msftedit.dll") && GetClassInfoW(nullptr, MSFTEDIT_CLASS, &WC)) return MSFTEDIT_CLASS;
    LoadLibraryW(L"riched20.dll");
    return RICHEDIT_CLASSW;
  }();
  return Name;
}

// The state behind one streaming call: In and Pos for reading, Out for writing. It can live on the
// caller's stack, since SendMessage returns after the streaming is over.
struct TStreamCookie {
  const std::string* In = nullptr;
  size_t Pos = 0;
  std::string* Out = nullptr;
};

DWORD CALLBACK ReadCallback(DWORD_PTR Cookie, LPBYTE Buffer, LONG Count, LONG* Done) {
  auto* C = reinterpret_cast<TStreamCookie*>(Cookie);
  // Hands out what is asked for or what is left. With 10000 bytes and requests of 4096 the calls
  // give 4096, 4096, 1808 and then 0, which tells the window that the data has ended.
  size_t N = std::min(size_t(std::max<LONG>(Count, 0)), C->In->size() - C->Pos);
  memcpy(Buffer, C->In->data() + C->Pos, N);
  C->Pos += N;
  *Done = LONG(N);
  return 0;
}

DWORD CALLBACK WriteCallback(DWORD_PTR Cookie, LPBYTE Buffer, LONG Count, LONG* Done) {
  auto* C = reinterpret_cast<TStreamCookie*>(Cookie);
  // Reporting the full count and returning 0 lets the window continue; a nonzero result would stop
  // the transfer.
  C->Out->append(reinterpret_cast<const char*>(Buffer), size_t(std::max<LONG>(Count, 0)));
  *Done = Count;
  return 0;
}

// The format's own limits, which the platform's reader counts on: it copies each control word
// with its parameter, and each font or style name, into a buffer of fixed size without a check,
// and keeps the character formats of the groups open in a stack of 32 (a 33rd group corrupts it).
constexpr size_t RtfMaxControlWord = 32;      // letters
constexpr size_t RtfMaxParameterDigits = 10;  // after an optional minus
constexpr size_t RtfMaxNameText = 255;        // characters of one entry of the font table or style sheet
constexpr Integer RtfMaxDepth = 32;           // groups open at once

// Plain ASCII tests, so the result does not depend on the locale.
bool IsRtfLetter(char C) { return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z'); }
bool IsRtfDigit(char C) { return C >= '0' && C <= '9'; }

// Rich Text taken in UTF-8 ("{\\urtf", raw UTF-8 text) as the ANSI form any reader takes: every
// character past ASCII as "\\uN?" (N the signed UTF-16 unit, "?" the one fallback a reader that
// lacks the character shows). Anything else is passed on as it came.
std::string RtfWithUnicodeEscapes(const std::string& Utf8Rtf) {
  static const char Head[] = "{\\urtf";
  if (Utf8Rtf.compare(0, sizeof(Head) - 1, Head) != 0) return Utf8Rtf;
  size_t I = sizeof(Head) - 1;
  while (I < Utf8Rtf.size() && IsRtfDigit(Utf8Rtf[I])) ++I;
  std::string Out = "{\\rtf1\\ansi\\ansicpg" + std::to_string(GetACP()) + "\\uc1";
  Out.reserve(Utf8Rtf.size() + Out.size());
  std::wstring Units;
  while (I < Utf8Rtf.size()) {
    size_t End = I;
    while (End < Utf8Rtf.size() && Byte(Utf8Rtf[End]) < 0x80) ++End;
    // Text is taken in alternating runs. ASCII is copied as it stands; the run past ASCII is
    // converted in one piece, so no multi-byte sequence is cut in two.
    Out.append(Utf8Rtf, I, End - I);
    I = End;
    while (End < Utf8Rtf.size() && Byte(Utf8Rtf[End]) >= 0x80) ++End;
    if (End == I) continue;
    const int N = MultiByteToWideChar(CP_UTF8, 0, Utf8Rtf.data() + I, int(End - I), nullptr, 0);
    Units.resize(size_t(std::max(N, 0)));
    if (N > 0) MultiByteToWideChar(CP_UTF8, 0, Utf8Rtf.data() + I, int(End - I), Units.data(), N);
    for (wchar_t C : Units) {
      Out += "\\u";
      Out += std::to_string(int(int16_t(C)));
      Out += '?';
    }
    I = End;
  }
  return Out;
}

// Why the window must not be given S as Rich Text Format, or nothing when it may. Refused: what
// is not rich text, groups that do not close in balance or that leave more than blanks after the
// outer one (a cut-off or damaged stream), and whatever breaks the limits above.
String RichTextFault(const std::string& S) {
  // A single pass keeps a stack of open groups and the length of the current name. Since the text
  // starts with a brace, the stack stays filled until the outer group closes, and that is the one
  // place where the text is accepted.
  if (!IsRichText(S)) return L"the text is not valid rich text";
  // Per open group: whether it is (or lies in) a font table or style sheet, and whether its first
  // control word, which names the destination, is still to come.
  struct TGroup {
    bool Names, First;
  };
  std::vector<TGroup> Groups;
  size_t NameText = 0;  // characters of the current name entry
  size_t I = 0, N = S.size();
  // Has a side effect: it counts one character, though only inside a name table, and reports true
  // from the 256th on. Call it once per character of text.
  auto CountNameChar = [&] { return !Groups.empty() && Groups.back().Names && ++NameText > RtfMaxNameText; };
  const String TooLongName = L"a font or style name is longer than " + IntToStr(Integer(RtfMaxNameText)) + L" characters";
  while (I < N) {
    char C = S[I];
    if (C == '{') {
      // 32 groups may be open; the brace that would open the 33rd is refused before it is pushed.
      if (Integer(Groups.size()) >= RtfMaxDepth)
        return L"its groups nest deeper than " + IntToStr(RtfMaxDepth);
      // A nested group inherits the table mark, so that Arial in {\fonttbl{\f0 Arial;}} is counted
      // although it stands in the inner group.
      Groups.push_back({!Groups.empty() && Groups.back().Names, true});
      NameText = 0;
      ++I;
      continue;
    }
    if (C == '}') {
      if (Groups.empty()) return L"the text is not valid rich text";
      Groups.pop_back();
      NameText = 0;
      if (Groups.empty()) {
        // After the outer group white space and zero bytes are accepted, as files are often padded
        // with them.
        for (size_t J = I + 1; J < N; ++J)
          if (!isspace(static_cast<unsigned char>(S[J])) && S[J] != '\0') return L"the text is not valid rich text";
        return String();
      }
      ++I;
      continue;
    }
    if (C != '\\') {
      // A semicolon ends an entry, so the next name counts from zero. Line breaks in the source
      // are not text and are not counted.
      if (C == ';') NameText = 0;
      else if (C != '\r' && C != '\n' && CountNameChar()) return TooLongName;
      ++I;
      continue;
    }
    // A backslash as the last byte has nothing to escape.
    if (I + 1 >= N) return L"the text is not valid rich text";
    if (!IsRtfLetter(S[I + 1])) {
      // A control symbol: \'hh is one character of text, as are the escaped braces and backslash.
      if (S[I + 1] != '*' && CountNameChar()) return TooLongName;
      // An escape such as \'e9 takes four bytes. If the text is cut off within it, the index moves
      // past the end, the loop stops and the text is refused below.
      I += S[I + 1] == '\'' ? 4 : 2;
      continue;
    }
    size_t Word = I + 1;
    while (Word < N && IsRtfLetter(S[Word])) ++Word;
    const size_t Letters = Word - I - 1;
    if (Letters > RtfMaxControlWord)
      return L"a control word is longer than " + IntToStr(Integer(RtfMaxControlWord)) + L" letters";
    const std::string Name = S.substr(I + 1, Letters);
    size_t P = Word;
    // A minus belongs to the parameter only when a digit follows; otherwise it is text after the
    // control word.
    if (P + 1 < N && S[P] == '-' && IsRtfDigit(S[P + 1])) ++P;
    const size_t Digits0 = P;
    size_t Count = 0;
    while (P < N && IsRtfDigit(S[P])) {
      // Ten digits pass and the eleventh is refused. Count is used below for \bin alone.
      if (P - Digits0 >= RtfMaxParameterDigits)
        return L"a numeric parameter is longer than " + IntToStr(Integer(RtfMaxParameterDigits)) + L" digits";
      Count = Count * 10 + size_t(S[P] - '0');
      ++P;
    }
    const bool HasParameter = P > Digits0;
    if (P < N && S[P] == ' ') ++P;  // the delimiting blank belongs to the control word
    // Just the first control word of a group names its destination; a table word later in the
    // group changes nothing. The colour table is included, its entries ending in semicolons too.
    if (!Groups.empty() && Groups.back().First) {
      Groups.back().First = false;
      if (Name == "fonttbl" || Name == "stylesheet" || Name == "colortbl") Groups.back().Names = true;
    }
    if (Name == "u" && HasParameter && CountNameChar()) return TooLongName;
    if (Name == "bin" && HasParameter) {
      // \binN: N raw bytes follow the keyword and its one delimiting blank.
      if (S[Digits0 - 1] == '-' || Count > N - P) return L"the text is not valid rich text";
      P += Count;
    }
    I = P;
  }
  // The text ended while a group was still open.
  return L"the text is not valid rich text";
}

// Reads the text as UTF-16, which is code page 1200, with one CR per paragraph break. Character
// positions in the result therefore match those the window uses in its selection messages.
String WindowRawText(HWND H) {
  GETTEXTLENGTHEX L{GTL_NUMCHARS | GTL_PRECISE, 1200};
  Integer Len = Integer(SendMessageW(H, EM_GETTEXTLENGTHEX, WPARAM(&L), 0));
  if (Len <= 0) return String();
  // One unit more than the text, because the window adds a terminator. The final resize drops it
  // and anything the window did not fill.
  String S(size_t(Len) + 1, L'\0');
  GETTEXTEX G{};
  G.cb = DWORD((Len + 1) * sizeof(wchar_t));
  G.flags = GT_DEFAULT;
  G.codepage = 1200;
  Integer N = Integer(SendMessageW(H, EM_GETTEXTEX, WPARAM(&G), LPARAM(S.data())));
  S.resize(size_t(std::max(0, std::min(N, Len))));
  return S;
}

// For a selection of mixed formatting the window clears the dwMask bits of the attributes that
// vary. TTextAttributes::Assign relies on that.
CHARFORMAT2W GetCharFormat(HWND H, TAttributeType Type) {
  CHARFORMAT2W F{};
  F.cbSize = sizeof(F);
  SendMessageW(H, EM_GETCHARFORMAT, Type == atSelected ? SCF_SELECTION : SCF_DEFAULT, LPARAM(&F));
  return F;
}

void SetCharFormat(HWND H, TAttributeType Type, CHARFORMAT2W& F) {
  F.cbSize = sizeof(F);
  SendMessageW(H, EM_SETCHARFORMAT, Type == atSelected ? SCF_SELECTION : SCF_DEFAULT, LPARAM(&F));
}

// The format of the paragraphs the selection touches; there is no default variant as there is for
// characters.
PARAFORMAT2 GetParaFormat(HWND H) {
  PARAFORMAT2 P{};
  P.cbSize = sizeof(P);
  SendMessageW(H, EM_GETPARAFORMAT, 0, LPARAM(&P));
  return P;
}

void SetParaFormat(HWND H, PARAFORMAT2& P) {
  P.cbSize = sizeof(P);
  SendMessageW(H, EM_SETPARAFORMAT, 0, LPARAM(&P));
}

Integer ScreenPixelsPerInch() {
  HDC DC = GetDC(nullptr);
  Integer R = GetDeviceCaps(DC, LOGPIXELSY);
  ReleaseDC(nullptr, DC);
  // Falls back to 96, so the height conversions that divide by this cannot meet a zero.
  return R > 0 ? R : 96;
}

constexpr Integer TwipsPerPoint = 20;

// EM_FINDTEXTEXW's flags, from the common dialogs' header, which the lean Win32 headers leave out.
constexpr WPARAM FindDown = 0x1, FindWholeWord = 0x2, FindMatchCase = 0x4;

}  // namespace

bool IsRichText(const std::string& Text) {
  return Text.compare(0, 5, "{\\rtf") == 0 || Text.compare(0, 5, "{urtf") == 0;
}

// ---- Lines ---------------------------------------------------------------------------------------

// The rich edit's paragraphs. The window counts one character for a paragraph break, so positions
// come from its own text (breaks as CR) rather than from the CR LF text WM_GETTEXT gives.
class TRichEditStrings : public TStrings {
 public:
  explicit TRichEditStrings(TCustomRichEdit* RichEdit) : FRichEdit(RichEdit) {}
  // The text is read and split again for each request, so positions are current after any edit,
  // but a loop over all lines reads the whole text for each line. A break at the end opens no
  // further line: "a", CR, "b", CR counts 2, and an empty text counts 0.
  Integer GetCount() const override { return Integer(Starts(Text()).size()); }
  String Get(Integer Index) const override {
    String T = Text();
    auto S = Starts(T);
    CheckIndex(Index, S);
    return T.substr(S[Index], LineEnd(T, S[Index]) - S[Index]);
  }
  void Clear() override { FRichEdit->Clear(); }
  void Delete(Integer Index) override {
    String T = Text();
    auto S = Starts(T);
    CheckIndex(Index, S);
    // The range runs to the start of the next line and so takes the line's own break with it.
    Integer From = S[Index], To = Index + 1 < Integer(S.size()) ? S[Index + 1] : Integer(T.size());
    if (Index + 1 == Integer(S.size()) && Index > 0) From = LineEnd(T, S[Index - 1]);  // drop the break before
    Replace(From, To, L"");
  }
  void Insert(Integer Index, const String& Str) override {
    String T = Text();
    auto S = Starts(T);
    // An index equal to the count is allowed and appends.
    if (Index < 0 || Index > Integer(S.size())) throw EStringListError(L"List index out of bounds (%d)", {Index});
    if (Index < Integer(S.size())) {
      Replace(S[Index], S[Index], Str + Break());
      return;
    }
    // When appending, a break goes in front unless the text is empty or already ends in one:
    // adding "b" to "a" inserts CR and "b".
    bool NeedBreak = !T.empty() && T.back() != L'\n' && T.back() != L'\r';
    Replace(Integer(T.size()), Integer(T.size()), (NeedBreak ? Break() : String()) + Str);
  }
  void Put(Integer Index, const String& Str) override {
    String T = Text();
    auto S = Starts(T);
    CheckIndex(Index, S);
    // Stops short of the line's break, so the lines after it stay separate.
    Replace(S[Index], LineEnd(T, S[Index]), Str);
  }
  void SetTextStr(const String& Value) override {
    if (!FRichEdit->HandleAllocated()) {
      // Formatted text still waiting for a window would otherwise replace the new text once the
      // window is made.
      FRichEdit->FSavedRtf.clear();
      FRichEdit->SetText(Value);
      return;
    }
    // Through the stream so that a text that happens to start like Rich Text Format stays text.
    std::string Data(reinterpret_cast<const char*>(Value.data()), Value.size() * sizeof(wchar_t));
    // The Unicode stream format takes UTF-16 bytes, which is why the string is viewed as bytes and
    // its size doubled.
    FRichEdit->StreamIn(Data, SF_TEXT | SF_UNICODE);
  }
  // Reads from the current position to the end. The raw bytes decide: rich text goes to the
  // window, unless PlainText is set, and anything else is decoded by the base class.
  void LoadFromStream(TStream* Stream, TEncoding* Encoding) override {
    Int64 Start = Stream->GetPosition();
    Int64 Size = Stream->GetSize() - Start;
    std::string Data(size_t(std::max<Int64>(Size, 0)), '\0');
    if (!Data.empty()) Stream->ReadBuffer(Data.data(), Integer(Data.size()));
    if (!FRichEdit->GetPlainText() && IsRichText(Data)) {
      FRichEdit->StreamIn(Data, SF_RTF);
      return;
    }
    // The bytes were consumed to look at them, so the stream is set back for the base class to
    // read them again.
    Stream->SetPosition(Start);
    TStrings::LoadFromStream(Stream, Encoding);
  }
  void SaveToStream(TStream* Stream, TEncoding* Encoding) override {
    if (FRichEdit->GetPlainText()) {
      TStrings::SaveToStream(Stream, Encoding);
      return;
    }
    // The encoding plays no part for rich text, which is written as the bytes StreamOut returns.
    std::string Data = FRichEdit->StreamOut(SF_RTF);
    if (!Data.empty()) Stream->WriteBuffer(Data.data(), Integer(Data.size()));
  }

 private:
  String Text() const {
    // Formatted text read before the window existed is in the window only once it is made.
    if (!FRichEdit->HandleAllocated() && !FRichEdit->FSavedRtf.empty() &&
        (FRichEdit->GetParent() || FRichEdit->GetParentWindow()))
      FRichEdit->HandleNeeded();
    if (FRichEdit->HandleAllocated()) return WindowRawText(FRichEdit->GetHandle());
    return FRichEdit->GetText();
  }
  // The window's own text breaks lines with CR, the text kept without a window with CR LF. Lengths
  // and positions differ accordingly.
  String Break() const { return FRichEdit->HandleAllocated() ? String(L"\r") : String(L"\r\n"); }
  static Integer LineEnd(const String& T, Integer Start) {
    Integer I = Start;
    while (I < Integer(T.size()) && T[I] != L'\r' && T[I] != L'\n') ++I;
    return I;
  }
  // CR LF, a lone CR and a lone LF each count as one break. "a", CR LF, CR LF, "b" gives the
  // starts 0, 3 and 5, the middle line being empty.
  static std::vector<Integer> Starts(const String& T) {
    std::vector<Integer> R;
    Integer I = 0, N = Integer(T.size());
    while (I < N) {
      R.push_back(I);
      I = LineEnd(T, I);
      if (I < N && T[I] == L'\r') ++I;
      if (I < N && T[I] == L'\n') ++I;
    }
    return R;
  }
  static void CheckIndex(Integer Index, const std::vector<Integer>& S) {
    if (Index < 0 || Index >= Integer(S.size())) throw EStringListError(L"List index out of bounds (%d)", {Index});
  }
  // Replaces characters From..To through the selection, so that text put where the caret stands
  // takes the attributes set there (SelAttributes with nothing selected), as typing would.
  void Replace(Integer From, Integer To, const String& With) {
    if (!FRichEdit->HandleAllocated()) {
      String T = FRichEdit->GetText();
      T.replace(From, To - From, With);
      FRichEdit->SetText(T);
      return;
    }
    HWND H = FRichEdit->GetHandle();
    CHARRANGE R{From, To};
    SendMessageW(H, EM_EXSETSEL, 0, LPARAM(&R));
    // The zero keeps this replacement out of the undo buffer, unlike SetSelText, which passes
    // TRUE.
    SendMessageW(H, EM_REPLACESEL, 0, LPARAM(With.c_str()));
  }

  // A back pointer, not ownership: the edit holds this list, set up in its constructor.
  TCustomRichEdit* FRichEdit;
};

// ---- Text attributes -------------------------------------------------------------------------------

TTextAttributes::TTextAttributes(TCustomRichEdit* AOwner, TAttributeType AttributeType)
    : FRichEdit(AOwner), FType(AttributeType) {}

void TTextAttributes::Assign(TPersistent* Source) {
  if (auto* Font = dynamic_cast<TFont*>(Source)) {
    CHARFORMAT2W F{};
    // The mask names the fields that take effect. Effects listed in it without their bit in
    // dwEffects are switched off, so the font replaces earlier styles rather than adding to them.
    F.dwMask = CFM_COLOR | CFM_FACE | CFM_SIZE | CFM_CHARSET | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT;
    TColor C = Font->GetColor();
    // Window text colour becomes the automatic colour, which follows the system instead of fixing
    // today's RGB value.
    if (C == clWindowText || C == clDefault) F.dwEffects |= CFE_AUTOCOLOR;
    else F.crTextColor = ColorToRGB(C);
    // The structure starts zeroed and one place is left free, so a longer name is cut and still
    // terminated.
    wcsncpy(F.szFaceName, Font->GetName().c_str(), LF_FACESIZE - 1);
    F.yHeight = Font->GetSize() * TwipsPerPoint;
    F.bCharSet = Font->GetCharset();
    TFontStyles S = Font->GetStyle();
    if (S.Contains(fsBold)) F.dwEffects |= CFE_BOLD;
    if (S.Contains(fsItalic)) F.dwEffects |= CFE_ITALIC;
    if (S.Contains(fsUnderline)) F.dwEffects |= CFE_UNDERLINE;
    if (S.Contains(fsStrikeOut)) F.dwEffects |= CFE_STRIKEOUT;
    SetCharFormat(FRichEdit->GetHandle(), FType, F);
    return;
  }
  if (auto* A = dynamic_cast<TTextAttributes*>(Source)) {
    CHARFORMAT2W F = GetCharFormat(A->FRichEdit->GetHandle(), A->FType);
    // The source's mask is narrowed, not replaced: an attribute that varied over the source
    // selection has its bit cleared and is left unchanged in the target.
    F.dwMask &= CFM_COLOR | CFM_FACE | CFM_SIZE | CFM_CHARSET | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE |
                CFM_STRIKEOUT | CFM_PROTECTED;
    SetCharFormat(FRichEdit->GetHandle(), FType, F);
    return;
  }
  inherited::Assign(Source);
}

void TTextAttributes::AssignTo(TPersistent* Dest) {
  if (auto* Font = dynamic_cast<TFont*>(Dest)) {
    Font->SetColor(GetColor());
    Font->SetName(GetName());
    Font->SetCharset(GetCharset());
    Font->SetSize(GetSize());
    Font->SetStyle(GetStyle());
    Font->SetPitch(GetPitch());
    return;
  }
  inherited::AssignTo(Dest);
}

TFontCharset TTextAttributes::GetCharset() { return GetCharFormat(FRichEdit->GetHandle(), FType).bCharSet; }

void TTextAttributes::SetCharset(TFontCharset Value) {
  CHARFORMAT2W F{};
  F.dwMask = CFM_CHARSET;
  F.bCharSet = Value;
  SetCharFormat(FRichEdit->GetHandle(), FType, F);
}

TColor TTextAttributes::GetColor() {
  CHARFORMAT2W F = GetCharFormat(FRichEdit->GetHandle(), FType);
  // The counterpart of SetColor: automatic colour reads as clWindowText, so writing a colour just
  // read keeps it automatic. A clDefault that was set also comes back as clWindowText.
  if (F.dwEffects & CFE_AUTOCOLOR) return clWindowText;
  return TColor(F.crTextColor);
}

void TTextAttributes::SetColor(TColor Value) {
  CHARFORMAT2W F{};
  F.dwMask = CFM_COLOR;
  if (Value == clWindowText || Value == clDefault) F.dwEffects = CFE_AUTOCOLOR;
  else F.crTextColor = ColorToRGB(Value);
  SetCharFormat(FRichEdit->GetHandle(), FType, F);
}

TFontName TTextAttributes::GetName() { return GetCharFormat(FRichEdit->GetHandle(), FType).szFaceName; }

void TTextAttributes::SetName(const TFontName& Value) {
  CHARFORMAT2W F{};
  F.dwMask = CFM_FACE;
  wcsncpy(F.szFaceName, Value.c_str(), LF_FACESIZE - 1);
  SetCharFormat(FRichEdit->GetHandle(), FType, F);
}

TFontPitch TTextAttributes::GetPitch() {
  // The low two bits hold the pitch, the others the font family.
  switch (GetCharFormat(FRichEdit->GetHandle(), FType).bPitchAndFamily & 3) {
    case VARIABLE_PITCH: return fpVariable;
    case FIXED_PITCH: return fpFixed;
    default: return fpDefault;
  }
}

void TTextAttributes::SetPitch(TFontPitch Value) {
  // Indexed by TFontPitch, so the order must follow that enumeration.
  static const BYTE Pitches[] = {DEFAULT_PITCH, VARIABLE_PITCH, FIXED_PITCH};
  // The current format is read first because the mask for the face applies the face name too; a
  // zeroed structure would send an empty name with the new pitch.
  CHARFORMAT2W F = GetCharFormat(FRichEdit->GetHandle(), FType);
  F.dwMask = CFM_FACE;  // the pitch travels with the face
  F.bPitchAndFamily = BYTE((F.bPitchAndFamily & ~3) | Pitches[Value]);
  SetCharFormat(FRichEdit->GetHandle(), FType, F);
}

bool TTextAttributes::GetProtected() {
  return (GetCharFormat(FRichEdit->GetHandle(), FType).dwEffects & CFE_PROTECTED) != 0;
}

void TTextAttributes::SetProtected(bool Value) {
  CHARFORMAT2W F{};
  F.dwMask = CFM_PROTECTED;
  F.dwEffects = Value ? CFE_PROTECTED : 0;
  SetCharFormat(FRichEdit->GetHandle(), FType, F);
}

// Twips are twentieths of a point and the division drops fractions: 210 twips, or 10.5 points,
// read as 10.
Integer TTextAttributes::GetSize() { return GetCharFormat(FRichEdit->GetHandle(), FType).yHeight / TwipsPerPoint; }

void TTextAttributes::SetSize(Integer Value) {
  CHARFORMAT2W F{};
  F.dwMask = CFM_SIZE;
  F.yHeight = Value * TwipsPerPoint;
  SetCharFormat(FRichEdit->GetHandle(), FType, F);
}

// At 96 pixels per inch 12 points give 16 pixels.
Integer TTextAttributes::GetHeight() { return MulDiv(GetSize(), ScreenPixelsPerInch(), 72); }

// Sizes are stored in whole points, so a height may come back changed: at 96 pixels per inch 13
// pixels become 10 points and read back as 13, but 14 pixels become 11 points and read back as 15.
void TTextAttributes::SetHeight(Integer Value) { SetSize(MulDiv(Value, 72, ScreenPixelsPerInch())); }

TFontStyles TTextAttributes::GetStyle() {
  CHARFORMAT2W F = GetCharFormat(FRichEdit->GetHandle(), FType);
  TFontStyles S;
  if (F.dwEffects & CFE_BOLD) S << fsBold;
  if (F.dwEffects & CFE_ITALIC) S << fsItalic;
  if (F.dwEffects & CFE_UNDERLINE) S << fsUnderline;
  if (F.dwEffects & CFE_STRIKEOUT) S << fsStrikeOut;
  return S;
}

void TTextAttributes::SetStyle(TFontStyles Value) {
  CHARFORMAT2W F{};
  // All four styles are in the mask, so those missing from Value are turned off.
  F.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT;
  if (Value.Contains(fsBold)) F.dwEffects |= CFE_BOLD;
  if (Value.Contains(fsItalic)) F.dwEffects |= CFE_ITALIC;
  if (Value.Contains(fsUnderline)) F.dwEffects |= CFE_UNDERLINE;
  if (Value.Contains(fsStrikeOut)) F.dwEffects |= CFE_STRIKEOUT;
  SetCharFormat(FRichEdit->GetHandle(), FType, F);
}

// ---- Paragraph attributes --------------------------------------------------------------------------

void TParaAttributes::Assign(TPersistent* Source) {
  if (auto* P = dynamic_cast<TParaAttributes*>(Source)) {
    PARAFORMAT2 F = GetParaFormat(P->FRichEdit->GetHandle());
    // Limits the copy to the properties this class offers; the spacing and borders of the target
    // paragraphs stay as they were.
    F.dwMask = PFM_ALIGNMENT | PFM_STARTINDENT | PFM_OFFSET | PFM_RIGHTINDENT | PFM_NUMBERING | PFM_TABSTOPS;
    SetParaFormat(FRichEdit->GetHandle(), F);
    return;
  }
  inherited::Assign(Source);
}

TAlignment TParaAttributes::GetAlignment() {
  switch (GetParaFormat(FRichEdit->GetHandle()).wAlignment) {
    case PFA_RIGHT: return taRightJustify;
    case PFA_CENTER: return taCenter;
    // Other alignments, such as justified, read as left.
    default: return taLeftJustify;
  }
}

void TParaAttributes::SetAlignment(TAlignment Value) {
  // Indexed by TAlignment, so the order must follow that enumeration.
  static const WORD Alignments[] = {PFA_LEFT, PFA_RIGHT, PFA_CENTER};
  PARAFORMAT2 P{};
  P.dwMask = PFM_ALIGNMENT;
  P.wAlignment = Alignments[Value];
  SetParaFormat(FRichEdit->GetHandle(), P);
}

Integer TParaAttributes::GetFirstIndent() { return GetParaFormat(FRichEdit->GetHandle()).dxStartIndent / TwipsPerPoint; }

void TParaAttributes::SetFirstIndent(Integer Value) {
  PARAFORMAT2 P{};
  P.dwMask = PFM_STARTINDENT;
  P.dxStartIndent = Value * TwipsPerPoint;
  SetParaFormat(FRichEdit->GetHandle(), P);
}

// The offset applies to the second and later lines of a paragraph and is relative to its first
// line. As with the other indents, the unit here is the point.
Integer TParaAttributes::GetLeftIndent() { return GetParaFormat(FRichEdit->GetHandle()).dxOffset / TwipsPerPoint; }

void TParaAttributes::SetLeftIndent(Integer Value) {
  PARAFORMAT2 P{};
  P.dwMask = PFM_OFFSET;
  P.dxOffset = Value * TwipsPerPoint;
  SetParaFormat(FRichEdit->GetHandle(), P);
}

Integer TParaAttributes::GetRightIndent() { return GetParaFormat(FRichEdit->GetHandle()).dxRightIndent / TwipsPerPoint; }

void TParaAttributes::SetRightIndent(Integer Value) {
  PARAFORMAT2 P{};
  P.dwMask = PFM_RIGHTINDENT;
  P.dxRightIndent = Value * TwipsPerPoint;
  SetParaFormat(FRichEdit->GetHandle(), P);
}

TNumberingStyle TParaAttributes::GetNumbering() {
  // Numbered paragraphs of other kinds, which loaded rich text can contain, read as nsNone.
  return GetParaFormat(FRichEdit->GetHandle()).wNumbering == PFN_BULLET ? nsBullet : nsNone;
}

// An indent that is already set is kept when bullets are turned on. Turning them off sets the
// indent to 0, whatever it was.
void TParaAttributes::SetNumbering(TNumberingStyle Value) {
  PARAFORMAT2 P{};
  P.dwMask = PFM_NUMBERING;
  P.wNumbering = Value == nsBullet ? PFN_BULLET : 0;
  SetParaFormat(FRichEdit->GetHandle(), P);
  // A bulleted paragraph needs room for its bullet.
  if (Value == nsBullet && GetLeftIndent() == 0) SetLeftIndent(10);
  else if (Value == nsNone) SetLeftIndent(0);
}

Integer TParaAttributes::GetTabCount() { return GetParaFormat(FRichEdit->GetHandle()).cTabCount; }

void TParaAttributes::SetTabCount(Integer Value) {
  // Reads the present stops first, since the mask applies the count and the positions together and
  // a zeroed structure would wipe the positions.
  PARAFORMAT2 P = GetParaFormat(FRichEdit->GetHandle());
  P.dwMask = PFM_TABSTOPS;
  P.cTabCount = SHORT(std::max(0, std::min<Integer>(Value, MAX_TAB_STOPS)));
  SetParaFormat(FRichEdit->GetHandle(), P);
}

Integer TParaAttributes::GetTab(Integer Index) {
  if (Index < 0 || Index >= MAX_TAB_STOPS) throw EListError(L"List index out of bounds (%d)", {Index});
  return GetParaFormat(FRichEdit->GetHandle()).rgxTabs[Index] / TwipsPerPoint;
}

void TParaAttributes::SetTab(Integer Index, Integer Value) {
  if (Index < 0 || Index >= MAX_TAB_STOPS) throw EListError(L"List index out of bounds (%d)", {Index});
  PARAFORMAT2 P = GetParaFormat(FRichEdit->GetHandle());
  P.dwMask = PFM_TABSTOPS;
  P.rgxTabs[Index] = Value * TwipsPerPoint;
  // The count grows to include the new stop: setting index 4 with two stops present makes it 5.
  // Setting an existing stop leaves the count alone.
  if (P.cTabCount <= Index) P.cTabCount = SHORT(Index + 1);
  SetParaFormat(FRichEdit->GetHandle(), P);
}

// ---- The rich edit -----------------------------------------------------------------------------------

TCustomRichEdit::TCustomRichEdit(TComponent* AOwner)
    : TCustomMemo(AOwner),
      FSelAttributes(std::make_unique<TTextAttributes>(this, atSelected)),
      FDefAttributes(std::make_unique<TTextAttributes>(this, atDefaultText)),
      FParagraph(std::make_unique<TParaAttributes>(this)) {
  // Takes the place of the memo's own line list. The objects made here just store the pointer to
  // the edit, so no window is needed yet.
  ReplaceLines(std::make_unique<TRichEditStrings>(this));
}

TCustomRichEdit::~TCustomRichEdit() = default;

void TCustomRichEdit::CreateParams(TCreateParams& Params) {
  inherited::CreateParams(Params);
  CreateSubClass(Params, RichEditClassName());
  // The edit styles with no meaning here share bits with rich-edit styles (ES_NUMBER is
  // ES_DISABLENOSCROLL).
  Params.Style &= ~DWORD(ES_UPPERCASE | ES_LOWERCASE | ES_NUMBER | ES_PASSWORD);
  if (GetWantReturns()) Params.Style |= ES_WANTRETURN;
}

void TCustomRichEdit::CreateWnd() {
  inherited::CreateWnd();
  Integer Max = GetMaxLength();
  // A MaxLength of 0 means no limit, but the window has a modest limit of its own by default, so a
  // very large number is sent instead.
  SendMessageW(FHandle, EM_EXLIMITTEXT, 0, LPARAM(Max > 0 ? Max : 0x7FFFFFF0));
  // A rich edit sends no change or selection notifications until asked; OnSelectionChange depends
  // on this mask.
  SendMessageW(FHandle, EM_SETEVENTMASK, 0, ENM_CHANGE | ENM_SELCHANGE);
}

// The font goes to the window after CreateWnd and would reset the restored text's fonts: the
// formatted text kept from the last window comes back after it.
void TCustomRichEdit::CreateHandle() {
  inherited::CreateHandle();
  if (!FHandle) return;
  ApplyColors();
  if (FSavedRtf.empty()) return;
  std::string Saved;
  // Empties the field before streaming and keeps the text alive in a local for the length of the
  // call.
  Saved.swap(FSavedRtf);
  // The same text coming back is no change: no OnChange, and Modified stays as it was.
  bool WasModified = GetModified();
  FCreating = true;
  try {
    StreamIn(Saved, SF_RTF);
  } catch (...) {
    FCreating = false;
    throw;
  }
  FCreating = false;
  SetModified(WasModified);
}

void TCustomRichEdit::DestroyWnd() {
  // Cleared first, so that a failed StreamOut cannot leave older formatted text behind.
  FSavedRtf.clear();
  // A control being destroyed will not get another window, so the text need not be saved.
  if (!GetComponentState().Contains(csDestroying)) {
    // Without the formatted text the plain text the window held still comes back.
    try {
      FSavedRtf = StreamOut(SF_RTF);
    } catch (const EStreamError&) {
    }
  }
  inherited::DestroyWnd();
}

// Under a custom style the surface and the default text take the style's colours where the
// control has system colours; text written in a colour of its own keeps it.
void TCustomRichEdit::ApplyColors() {
  if (!FHandle) return;
  TCustomStyleServices* S = StyleServices();
  bool Styled = TStyleManager::IsCustomStyleActive();
  TColor Back = GetColor();
  // The high byte marks a system colour. A background given as a plain RGB value fails the test
  // and is kept under a style.
  if (Styled && GetStyleElements().Contains(seClient) && (Cardinal(Back) & 0xFF000000u) == Cardinal(clSystemColor))
    Back = S->GetStyleColor(GetEnabled() ? scEdit : scEditDisabled);
  SendMessageW(FHandle, EM_SETBKGNDCOLOR, 0, LPARAM(ColorToRGB(Back)));
  CHARFORMAT2W F{};
  F.dwMask = CFM_COLOR;
  TColor C = GetFont()->GetColor();
  bool Auto = C == clWindowText || C == clDefault;
  if (Styled && GetStyleElements().Contains(seFont) && Auto) F.crTextColor = ColorToRGB(S->GetStyleFontColor(sfEditBoxTextNormal));
  else if (Auto) F.dwEffects = CFE_AUTOCOLOR;
  else F.crTextColor = ColorToRGB(C);
  // Changes the default format, not the selection.
  SetCharFormat(FHandle, atDefaultText, F);
}

void TCustomRichEdit::CMStyleChanged(TMessage& Message) {
  // The inherited handling runs first so that the colours set here are the last to reach the
  // window. The colour and font handlers follow the same order.
  inherited::Dispatch(&Message);
  ApplyColors();
}

void TCustomRichEdit::CMColorChanged(TMessage& Message) {
  inherited::Dispatch(&Message);
  ApplyColors();
}

void TCustomRichEdit::CMFontChanged(TMessage& Message) {
  inherited::Dispatch(&Message);
  ApplyColors();
}

void TCustomRichEdit::KeyDown(Word& Key, TShiftState Shift) {
  inherited::KeyDown(Key, Shift);
  // The window makes its paragraph on the key itself, not on the character.
  if (Key == VK_RETURN && !GetWantReturns()) Key = 0;
}

void TCustomRichEdit::Clear() {
  // Without this the saved text would return with the next window.
  FSavedRtf.clear();
  SetText(L"");
}

// With a window a paragraph break counts as one character; without one the stored text is measured
// as it stands, where CR LF counts as two.
Integer TCustomRichEdit::GetTextLen() {
  if (!FHandle) return Integer(GetText().size());
  GETTEXTLENGTHEX L{GTL_NUMCHARS | GTL_PRECISE, 1200};
  return Integer(SendMessageW(FHandle, EM_GETTEXTLENGTHEX, WPARAM(&L), 0));
}

Integer TCustomRichEdit::GetSelStart() {
  if (!FHandle) return inherited::GetSelStart();
  CHARRANGE R{};
  SendMessageW(FHandle, EM_EXGETSEL, 0, LPARAM(&R));
  return R.cpMin;
}

void TCustomRichEdit::SetSelStart(Integer Value) {
  if (!FHandle) return inherited::SetSelStart(Value);
  // Equal ends make an empty selection, so moving the start also drops the selected length.
  CHARRANGE R{Value, Value};
  SendMessageW(FHandle, EM_EXSETSEL, 0, LPARAM(&R));
}

Integer TCustomRichEdit::GetSelLength() {
  if (!FHandle) return inherited::GetSelLength();
  CHARRANGE R{};
  SendMessageW(FHandle, EM_EXGETSEL, 0, LPARAM(&R));
  return R.cpMax - R.cpMin;
}

void TCustomRichEdit::SetSelLength(Integer Value) {
  if (!FHandle) return inherited::SetSelLength(Value);
  CHARRANGE R{};
  SendMessageW(FHandle, EM_EXGETSEL, 0, LPARAM(&R));
  // The end is counted from the present start, so SelStart has to be set before SelLength: start 5
  // and length 3 select 5 to 8.
  R.cpMax = R.cpMin + Value;
  SendMessageW(FHandle, EM_EXSETSEL, 0, LPARAM(&R));
  SendMessageW(FHandle, EM_SCROLLCARET, 0, 0);
}

String TCustomRichEdit::GetSelText() {
  if (!FHandle) return inherited::GetSelText();
  Integer Len = GetSelLength();
  // Room for the selection and a terminator; afterwards the string is cut to what the window
  // copied.
  String S(size_t(std::max(0, Len)) + 1, L'\0');
  Integer N = Integer(SendMessageW(FHandle, EM_GETSELTEXT, 0, LPARAM(S.data())));
  S.resize(size_t(std::max(0, std::min(N, Len))));
  return S;
}

void TCustomRichEdit::SetSelText(const String& Value) {
  if (!FHandle) return inherited::SetSelText(Value);
  // TRUE makes the replacement undoable.
  SendMessageW(FHandle, EM_REPLACESEL, TRUE, LPARAM(Value.c_str()));
}

void TCustomRichEdit::SetMaxLength(Integer Value) {
  inherited::SetMaxLength(Value);
  if (FHandle) SendMessageW(FHandle, EM_EXLIMITTEXT, 0, LPARAM(Value > 0 ? Value : 0x7FFFFFF0));
}

void TCustomRichEdit::ScrollToCaret() {
  if (FHandle) SendMessageW(FHandle, EM_SCROLLCARET, 0, 0);
}

// By pixels: EM_LINESCROLL counts lines of the default font's height, which need not be the
// height of the lines there.
void TCustomRichEdit::ScrollToLine(Integer Line) {
  HWND H = GetHandle();
  Integer Start = Integer(SendMessageW(H, EM_LINEINDEX, WPARAM(std::max(0, Line)), 0));
  // A line number past the end has no start, so the view goes to the end of the text.
  if (Start < 0) Start = GetTextLen();
  POINT Scroll{};
  SendMessageW(H, EM_GETSCROLLPOS, 0, LPARAM(&Scroll));
  POINTL At{};
  // A rich edit takes the point in the first parameter and the character index in the second.
  SendMessageW(H, EM_POSFROMCHAR, WPARAM(&At), LPARAM(Start));
  RECT Format{};
  SendMessageW(H, EM_GETRECT, 0, LPARAM(&Format));
  // The point is relative to the window, so it is added to the present scroll position: scrolled
  // by 300, with the line at 120 and the text area starting at 2, the new position is 418.
  Scroll.y = std::max<LONG>(0, Scroll.y + At.y - Format.top);
  SendMessageW(H, EM_SETSCROLLPOS, 0, LPARAM(&Scroll));
}

Integer TCustomRichEdit::GetFirstVisibleLine() {
  return FHandle ? Integer(SendMessageW(FHandle, EM_GETFIRSTVISIBLELINE, 0, 0)) : 0;
}

// Searches forward from StartPos through Length characters and returns the position of the match,
// or -1. Positions count a paragraph break as one character.
Integer TCustomRichEdit::FindText(const String& SearchStr, Integer StartPos, Integer Length, bool MatchCase,
                                  bool WholeWord) {
  FINDTEXTEXW F{};
  F.chrg.cpMin = StartPos;
  F.chrg.cpMax = StartPos + Length;
  F.lpstrText = SearchStr.c_str();
  WPARAM Flags = FindDown;
  if (MatchCase) Flags |= FindMatchCase;
  if (WholeWord) Flags |= FindWholeWord;
  return Integer(SendMessageW(GetHandle(), EM_FINDTEXTEXW, Flags, LPARAM(&F)));
}

std::string TCustomRichEdit::StreamOut(unsigned Format) {
  // Formatted text that has not reached a window is returned as it was saved, so no window is
  // created for it.
  if (!FHandle && !FSavedRtf.empty() && (Format & SF_RTF)) return FSavedRtf;
  if (!FHandle && !(Format & SF_RTF)) {
    String T = GetText();
    // Plain text comes back as UTF-16 bytes in a byte string, the form StreamIn accepts for plain
    // text.
    return std::string(reinterpret_cast<const char*>(T.data()), T.size() * sizeof(wchar_t));
  }
  // Rich Text in the ANSI code page gets a look-alike for a letter the page lacks (ı written as i):
  // it is taken in UTF-8 and written with every character kept.
  const bool Escaped = (Format & SF_RTF) && !(Format & SF_USECODEPAGE);
  std::string Out;
  TStreamCookie Cookie;
  Cookie.Out = &Out;
  EDITSTREAM ES{DWORD_PTR(&Cookie), 0, WriteCallback};
  // The code page travels in the high word of the format and is honoured because of the
  // SF_USECODEPAGE flag.
  SendMessageW(GetHandle(), EM_STREAMOUT, Escaped ? Format | SF_USECODEPAGE | (CP_UTF8 << 16) : Format, LPARAM(&ES));
  if (ES.dwError) throw EStreamError(L"Failed to save the rich text (error %d)", {Integer(ES.dwError)});
  return Escaped ? RtfWithUnicodeEscapes(Out) : Out;
}

void TCustomRichEdit::StreamIn(const std::string& Data, unsigned Format) {
  bool Rtf = (Format & SF_RTF) != 0;
  if (Rtf) {
    // Checked before anything is touched, so refused input leaves the present text as it is.
    String Fault = RichTextFault(Data);
    if (!Fault.empty()) throw EStreamError(L"Failed to load stream: " + Fault);
  }
  // Without a window (a form being read) the formatted text waits for one.
  if (!FHandle && !GetParent() && !GetParentWindow()) {
    if (Rtf) {
      // Either the formatted or the plain text is kept, and the other is emptied, so an outdated
      // one cannot reappear when the window is made.
      SetText(L"");
      FSavedRtf = Data;
    } else {
      FSavedRtf.clear();
      SetText(String(reinterpret_cast<const wchar_t*>(Data.data()), Data.size() / sizeof(wchar_t)));
    }
    return;
  }
  HWND H = GetHandle();
  // A load replaces the content as it goes, so the old text is saved first to be put back on an
  // error. This costs a full write of the old text per load.
  std::string Before = StreamOut(SF_RTF);
  TStreamCookie Cookie;
  Cookie.In = &Data;
  EDITSTREAM ES{DWORD_PTR(&Cookie), 0, ReadCallback};
  SendMessageW(H, EM_STREAMIN, Format, LPARAM(&ES));
  if (ES.dwError) {
    TStreamCookie Back;
    Back.In = &Before;
    EDITSTREAM Restore{DWORD_PTR(&Back), 0, ReadCallback};
    SendMessageW(H, EM_STREAMIN, SF_RTF, LPARAM(&Restore));
    // Reports the error of the load itself; the result of the restore is not looked at.
    throw EStreamError(L"Failed to load stream (error %d)", {Integer(ES.dwError)});
  }
}

void TCustomRichEdit::Print(const String& Caption) {
  HWND H = GetHandle();
  TPrinter* P = Printer();
  P->SetTitle(Caption);
  P->BeginDoc();
  try {
    HDC DC = P->GetHandle();
    Integer DpiX = GetDeviceCaps(DC, LOGPIXELSX), DpiY = GetDeviceCaps(DC, LOGPIXELSY);
    FORMATRANGE Range{};
    Range.hdc = DC;
    Range.hdcTarget = DC;
    // The window measures in twips, 1440 to the inch: a page 4960 pixels wide at 600 per inch is
    // 11904.
    Range.rcPage = {0, 0, MulDiv(P->GetPageWidth(), 1440, DpiX), MulDiv(P->GetPageHeight(), 1440, DpiY)};
    Integer Len = GetTextLen();
    // From the first character to the end of the text; the start moves on page by page.
    Range.chrg = {0, -1};
    for (;;) {
      // Reset for each page, because the window changes the rectangle to the part it used.
      Range.rc = Range.rcPage;
      LONG Next = LONG(SendMessageW(H, EM_FORMATRANGE, TRUE, LPARAM(&Range)));
      if (Next <= Range.chrg.cpMin) break;  // nothing fitted: stop rather than print blank pages
      Range.chrg.cpMin = Next;
      // Tested before NewPage, so no empty page follows the last text.
      if (Range.chrg.cpMin >= Len) break;
      P->NewPage();
    }
    // Frees what the window cached for this printer while formatting.
    SendMessageW(H, EM_FORMATRANGE, FALSE, 0);
    P->EndDoc();
  } catch (...) {
    SendMessageW(H, EM_FORMATRANGE, FALSE, 0);  // the window forgets the printer's context
    // The job may already have ended when the exception comes, and then there is nothing to abort.
    if (P->GetPrinting()) P->Abort();
    throw;
  }
}

void TCustomRichEdit::SelectionChange() { DoEvent(FOnSelectionChange, this); }

void TCustomRichEdit::CNNotify(TWMNotify& Message) {
  // Arrives because CreateWnd put ENM_SELCHANGE in the event mask; other notification codes are
  // ignored here.
  if (Message.NMHdr->code == EN_SELCHANGE) SelectionChange();
}
