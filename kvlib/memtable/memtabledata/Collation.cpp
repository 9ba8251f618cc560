#include "kvlib/memtable/memtabledata/Collation.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "framework/SysUtils.h"
#include "framework/WinApi.h"

// The system's key of one character has five parts, each ended by 1 (the last by 0): the weights
// of its letters (two bytes each), their accents and their case (one byte each, the plain 2s at the
// end left out), a part for kana and widths, and the places and weights of the characters the first
// levels pass over (hyphens, apostrophes, controls). A text's key is the characters' parts laid
// side by side, with the places counted in letters; a combining accent adds its weight to the
// accent of the letter before it. Each UTF-16 value's parts are taken from the system once.

namespace {

constexpr LCID TurkishCollationLcid = 0x041F;
constexpr Byte CollPlain = 2;  // the accent and case weight of a plain letter

enum TCollKind : Byte {
  ckIgnore,     // no weight at any level (a soft hyphen, a joiner)
  ckLetters,    // weighted letters: their weights' units and, per letter, accent and case
  ckAccent,     // a combining accent: adds to the accent of the letter before
  ckPassedOver, // a hyphen, an apostrophe, a control: only its place counts, after the rest
  ckByCode      // weights that do not come apart per character: after all others, by code
};

// One UTF-16 value. A plain letter (one unit of weight, one place) is held in place; the rest
// (an expansion such as ß, the four-byte weights of ideographs, a passed-over character's bytes)
// in the side table from Side: the units after the first, then accent and case per place; a
// passed-over character's bytes with case, then without.
struct TCollUnit {
  Word First = 0;
  Byte Accent = CollPlain;
  Byte Case = CollPlain;
  TCollKind Kind = ckIgnore;
  Byte Units = 0;   // units of weight, or bytes of a passed-over weight
  Byte Places = 0;  // the places it takes at the accent and case levels
  Cardinal Side = 0;
};

}  // namespace

// One locale's collation: each UTF-16 value's parts, read from the system once.
struct TTextCollationKv {
  LCID Lcid = 0;
  // The Turkish alphabet's order for the i family rather than the system's; ckByCode characters
  // then order by code. Elsewhere a text holding one takes the system's own key.
  bool Turkish = false;
  // The accents weigh from the last letter back (French).
  bool AccentsBackwards = false;
  // Each case weight as the system weighs it without case (NORM_IGNORECASE): a capital's as its
  // small letter's, a full-width or other form's kept apart from the plain one.
  Byte CaseFree[256];
  TCollUnit Units[65536];
  std::vector<Word> Side;
  // Each unit of weight's code in a sort prefix, in the weights' order: the letters and digits of
  // common texts a code each (CollExactCode set), the weights between two of them one code.
  Byte PrefixCodes[65536];
  // Each UTF-16 value's first weight for a test of equality (TextFirstWeightsKv), made on first use.
  mutable std::once_flag FirstWeightsMade;
  mutable std::unique_ptr<Word[]> FirstWeights;
};

namespace {

using TCollTable = TTextCollationKv;

constexpr Byte CollExactCode = 0x80;

struct TCollParsed {
  std::vector<Word> Weights;
  std::vector<Byte> Accents, Cases, Passed;
};

// Splits the system's key of one character into its parts; false when it has a kana part or bytes
// the parts cannot hold. (P's room is kept: the table is read a character at a time.)
bool CollSplitKey(const Byte* K, size_t N, TCollParsed& P) {
  P.Weights.clear();
  P.Accents.clear();
  P.Cases.clear();
  P.Passed.clear();
  size_t I = 0;
  while (I < N && K[I] != 1) {
    if (I + 1 >= N || K[I] < 2 || K[I + 1] == 0) return false;
    P.Weights.push_back(Word((K[I] << 8) | K[I + 1]));
    I += 2;
  }
  if (I >= N) return false;
  for (++I; I < N && K[I] != 1; ++I) P.Accents.push_back(K[I]);
  if (I >= N) return false;
  for (++I; I < N && K[I] != 1; ++I) P.Cases.push_back(K[I]);
  if (I + 1 >= N || K[I + 1] != 1) return false;  // the kana and width part must be empty
  for (I += 2; I < N && K[I] != 0; ++I) P.Passed.push_back(K[I]);
  for (Byte B : P.Accents)
    if (B < 2) return false;
  for (Byte B : P.Cases)
    if (B < 2) return false;
  return I + 1 == N;
}

int CollSystemKey(LCID Lcid, const wchar_t* S, int N, Byte* Key, int Size, DWORD Flags = 0) {
  return LCMapStringW(Lcid, LCMAP_SORTKEY | Flags, S, N, reinterpret_cast<wchar_t*>(Key), Size);
}

// Reads one UTF-16 value's parts from the system into U, with P and More as scratch; false when
// they do not fit the model.
bool CollReadUnit(LCID Lcid, Word C, TCollUnit& U, std::vector<Word>& Side, TCollParsed& P, TCollParsed& More) {
  Byte Key[256];
  // A letter after it whose case weight shows: a capital A.
  wchar_t W[2] = {wchar_t(C), L'A'};
  const Byte After = 0x12;
  int N = CollSystemKey(Lcid, W, 1, Key, sizeof(Key));
  if (N <= 0 || !CollSplitKey(Key, size_t(N), P)) return false;
  if (P.Weights.empty()) {
    if (!P.Cases.empty()) return false;
    if (P.Accents.size() == 1 && P.Passed.empty()) {
      U.Kind = ckAccent;
      U.Accent = P.Accents[0];
      return true;
    }
    if (!P.Accents.empty()) return false;
    if (P.Passed.empty()) {
      U.Kind = ckIgnore;
      return true;
    }
    // Its place (FF FF, first) and its weight bytes, with case and then without: a small or a
    // full-width form weighs apart from the plain one, the small one without case not always.
    if (P.Passed.size() < 3 || P.Passed[0] != 0xFF || P.Passed[1] != 0xFF || P.Passed.size() - 2 > 255) return false;
    TCollParsed& Free = More;
    N = CollSystemKey(Lcid, W, 1, Key, sizeof(Key), NORM_IGNORECASE);
    if (N <= 0 || !CollSplitKey(Key, size_t(N), Free) || Free.Passed.size() != P.Passed.size()) return false;
    U.Kind = ckPassedOver;
    U.Units = Byte(P.Passed.size() - 2);
    U.Side = Cardinal(Side.size());
    Side.insert(Side.end(), P.Passed.begin() + 2, P.Passed.end());
    Side.insert(Side.end(), Free.Passed.begin() + 2, Free.Passed.end());
    return true;
  }
  if (!P.Passed.empty() || P.Weights.size() > 255) return false;
  // The places a letter takes: the letter after it shows them all at the case level.
  size_t Places = 1;
  if (P.Weights.size() > 1) {
    TCollParsed& With = More;
    int M = CollSystemKey(Lcid, W, 2, Key, sizeof(Key));
    if (M <= 0 || !CollSplitKey(Key, size_t(M), With) || With.Cases.empty() || With.Cases.back() != After) return false;
    Places = With.Cases.size() - 1;
    if (Places == 0 || Places > P.Weights.size() || With.Weights.size() != P.Weights.size() + 1) return false;
  }
  if (P.Accents.size() > Places || P.Cases.size() > Places) return false;
  P.Accents.resize(Places, CollPlain);
  P.Cases.resize(Places, CollPlain);
  U.Kind = ckLetters;
  U.First = P.Weights[0];
  U.Accent = P.Accents[0];
  U.Case = P.Cases[0];
  U.Units = Byte(P.Weights.size());
  U.Places = Byte(Places);
  if (U.Units > 1 || Places > 1) {
    U.Side = Cardinal(Side.size());
    Side.insert(Side.end(), P.Weights.begin() + 1, P.Weights.end());
    for (size_t K = 0; K < Places; ++K) Side.push_back(Word((P.Accents[K] << 8) | P.Cases[K]));
  }
  return true;
}

TCollTable* CollBuildTable(LCID Lcid, bool Turkish) {
  auto* T = new TCollTable();
  T->Lcid = Lcid;
  T->Turkish = Turkish;
  TCollParsed P, More;
  for (Cardinal C = 0; C < 65536; ++C) {
    TCollUnit& U = T->Units[C];
    if (!CollReadUnit(Lcid, Word(C), U, T->Side, P, More)) U = {0, CollPlain, CollPlain, ckByCode, 2, 2, 0};
  }
  // The Turkish alphabet for the i family: ı a letter of its own right before i (on a weight no
  // other character takes), I the capital of ı, İ the capital of i without an accent.
  const TCollUnit &I = T->Units[L'i'], &H = T->Units[L'h'];
  if (Turkish && I.Kind == ckLetters && H.Kind == ckLetters && I.Units == 1 && H.Units == 1 && H.First + 1 < I.First) {
    std::vector<bool> Taken(65536, false);
    for (const TCollUnit& U : T->Units)
      if (U.Kind == ckLetters) Taken[U.First] = true;
    Word Dotless = Word(I.First - 1);
    while (Dotless > H.First + 1 && Taken[Dotless]) --Dotless;
    const Byte Capital = 0x12;
    TCollUnit Small{Dotless, CollPlain, CollPlain, ckLetters, 1, 1, 0};
    T->Units[0x0131] = Small;  // ı
    Small.Case = Capital;
    T->Units[L'I'] = Small;
    T->Units[0x0130] = {I.First, CollPlain, Capital, ckLetters, 1, 1, 0};  // İ
  }
  // Without case the system maps each case weight alone (a capital's to its small letter's): read
  // from the first letter of each weight.
  for (Cardinal B = 0; B < 256; ++B) T->CaseFree[B] = Byte(B);
  std::vector<bool> Read(256, false);
  for (Cardinal C = 0; C < 65536; ++C) {
    const TCollUnit& U = T->Units[C];
    if (U.Kind != ckLetters || U.Places != 1 || U.Units != 1 || Read[U.Case]) continue;
    Read[U.Case] = true;
    const wchar_t W = wchar_t(C);
    Byte Key[64];
    const int N = CollSystemKey(Lcid, &W, 1, Key, sizeof(Key), NORM_IGNORECASE);
    if (N > 0 && CollSplitKey(Key, size_t(N), P) && P.Cases.size() <= 1)
      T->CaseFree[U.Case] = P.Cases.empty() ? CollPlain : P.Cases[0];
  }
  // Seven bits a letter: nine letters of a name tell it from nearly every other one. 0 is the
  // end of a text; every unit of weight is at least 0x0200. The exact codes and the codes between
  // them stay under 128.
  std::vector<bool> Exact(65536, false);
  // Names and codes part their words by a space, a dot, a comma or a slash: codes of their own too.
  for (const wchar_t* P = L"abc\u00E7defg\u011Fh\u0131ijklmno\u00F6pqrs\u015Ftu\u00FCvwxyz0123456789 .,/"; *P; ++P) {
    const TCollUnit& U = T->Units[Word(*P)];
    if (U.Kind == ckLetters && U.Units == 1) Exact[U.First] = true;
  }
  Byte Code = 0;
  bool AfterExact = true;
  for (Cardinal W = 1; W < 65536; ++W) {
    if (Exact[W]) {
      T->PrefixCodes[W] = Byte(++Code | CollExactCode);
      AfterExact = true;
    } else {
      if (AfterExact) ++Code;
      AfterExact = false;
      T->PrefixCodes[W] = Code;
    }
  }
  T->PrefixCodes[0] = 0;
  return T;
}

const TCollTable& CollTable() {
  static const TCollTable* Table = CollBuildTable(TurkishCollationLcid, true);  // kept for the program's life
  return *Table;
}

// The units of the letters' weights of a text in order.
class TCollLetters {
 public:
  TCollLetters(const TCollTable& T, const Char* S, size_t N) : FT(T), FS(S), FEnd(S + N) {}
  // Whether an accent came right after a character: the system composes the two first (c and
  // U+0327 read as ç), which the letters alone cannot tell.
  bool MetAccent() const { return FAccent; }
  // Whether a character the model does not hold came: outside the Turkish collation such a text
  // takes the system's own key, which the letters alone do not show.
  bool MetByCode() const { return FMetByCode; }
  // The next unit, or false at the end.
  bool Next(Word& Unit) {
    for (;;) {
      if (FMore > 0) {
        Unit = FByCode ? Word(0xFF00 | (FCode & 0xFF)) : FT.Side[FSide++];
        --FMore;
        return true;
      }
      if (FS == FEnd) return false;
      Word C = Word(*FS++);
      const TCollUnit& U = FT.Units[C];
      if (FS != FEnd && FT.Units[Word(*FS)].Kind == ckAccent) FAccent = true;
      if (U.Kind == ckAccent) FAccent = true;
      if (U.Kind == ckLetters) {
        Unit = U.First;
        FMore = U.Units - 1;
        FSide = U.Side;
        FByCode = false;
        return true;
      }
      if (U.Kind == ckByCode) {
        FMetByCode = true;
        Unit = Word(0xFF00 | (C >> 8));
        FCode = C;
        FMore = 1;
        FByCode = true;
        return true;
      }
    }
  }

 private:
  const TCollTable& FT;
  const Char* FS;
  const Char* FEnd;
  Integer FMore = 0;
  size_t FSide = 0;
  bool FByCode = false;
  Word FCode = 0;
  bool FAccent = false;
  bool FMetByCode = false;
};

// The letter an accent makes with the character right before it, as the system reads the two: a
// letter of its own (c and U+0327 are ç, a letter after c) where one character stands for exactly
// that pair. Others (ç and an acute) stay a letter with an accent. 0: none.
Word CollComposePair(const TCollTable& T, Word Base, Word Accent) {
  static std::mutex Lock;
  static std::unordered_map<UInt64, Word> Known;  // few pairs ever meet: texts rarely hold accents
  UInt64 Pair = (UInt64(T.Lcid) << 32) | (Cardinal(Base) << 16) | Accent;
  std::lock_guard<std::mutex> Guard(Lock);
  auto It = Known.find(Pair);
  if (It != Known.end()) return It->second;
  wchar_t In[2] = {wchar_t(Base), wchar_t(Accent)}, Out[4];
  int M = FoldStringW(MAP_PRECOMPOSED, In, 2, Out, 4);
  const TCollUnit& U = T.Units[Word(Out[0])];
  const TCollUnit& B = T.Units[Base];
  bool OwnLetter = M == 1 && U.Kind == ckLetters && U.Units == 1 && U.Accent == CollPlain &&
                   (B.Kind != ckLetters || B.First != U.First);
  Word C = OwnLetter ? Word(Out[0]) : 0;
  Known.emplace(Pair, C);
  return C;
}

// S itself, or S with its accents composed with the characters before them where the system does
// so (c and U+0327 read as ç).
std::pair<const Char*, size_t> CollComposed(const TCollTable& T, const Char* S, size_t N, std::wstring& Buffer) {
  size_t First = 0;
  while (First < N && T.Units[Word(S[First])].Kind != ckAccent) ++First;
  if (First == N) return {S, N};
  Buffer.assign(S, First);
  for (size_t I = First; I < N; ++I) {
    Word C = Word(S[I]);
    if (T.Units[C].Kind == ckAccent && !Buffer.empty())
      if (Word Composed = CollComposePair(T, Word(Buffer.back()), C)) {
        Buffer.back() = wchar_t(Composed);
        continue;
      }
    Buffer += wchar_t(C);
  }
  return {Buffer.data(), Buffer.size()};
}

void CollPutWeight(std::string& Key, Word W) {
  Key += char(W >> 8);
  Key += char(W & 0xFF);
}

void CollTrimPlain(std::string& S) {
  while (!S.empty() && Byte(S.back()) == CollPlain) S.pop_back();
}

}  // namespace

namespace {

// The key of a text of plain letters only (one weight and one place each: nearly every text),
// written straight into Key; false, Key undefined, for any other text.
bool CollSortKeyPlain(const TCollTable& T, const Char* S, size_t N, std::string& Key, bool WithCase) {
  constexpr size_t MaxPlain = 64;
  if (N > MaxPlain) return false;
  Byte Accents[MaxPlain], Cases[MaxPlain];
  Key.resize(N * 4 + 6);
  char* Out = Key.data();
  for (size_t I = 0; I < N; ++I) {
    const TCollUnit& U = T.Units[Word(S[I])];
    if (U.Kind != ckLetters || U.Units != 1 || U.Places != 1) return false;
    *Out++ = char(U.First >> 8);
    *Out++ = char(U.First & 0xFF);
    Accents[I] = U.Accent;
    Cases[I] = WithCase ? U.Case : T.CaseFree[U.Case];
  }
  if (T.AccentsBackwards) std::reverse(Accents, Accents + N);
  size_t NA = N, NC = N;
  while (NA > 0 && Accents[NA - 1] == CollPlain) --NA;
  while (NC > 0 && Cases[NC - 1] == CollPlain) --NC;
  *Out++ = char(1);
  for (size_t I = 0; I < NA; ++I) *Out++ = char(Accents[I]);
  *Out++ = char(1);
  for (size_t I = 0; I < NC; ++I) *Out++ = char(Cases[I]);
  *Out++ = char(1);
  *Out++ = char(1);
  *Out++ = char(0);
  Key.resize(size_t(Out - Key.data()));
  return true;
}

// The system's own key of a text, with case or without.
void CollSystemSortKey(LCID Lcid, const Char* Text, size_t Length, std::string& Key, bool WithCase = true) {
  Byte Near[256];  // most keys fit: one call
  const DWORD Map = LCMAP_SORTKEY | (WithCase ? 0 : NORM_IGNORECASE);
  int N = LCMapStringW(Lcid, Map, Text, int(Length), reinterpret_cast<wchar_t*>(Near), sizeof(Near));
  if (N > 0) {
    Key.assign(reinterpret_cast<const char*>(Near), size_t(N));
    return;
  }
  Key.clear();
  N = LCMapStringW(Lcid, Map, Text, int(Length), nullptr, 0);
  if (N <= 0) return;
  Key.resize(size_t(N));
  N = LCMapStringW(Lcid, Map, Text, int(Length), reinterpret_cast<wchar_t*>(Key.data()), N);
  Key.resize(size_t(std::max(N, 0)));
}

void CollSortKey(const TCollTable& T, const Char* Text, size_t Length, std::string& Key, bool WithCase) {
  if (CollSortKeyPlain(T, Text, Length, Key, WithCase)) return;
  Key.clear();
  thread_local std::wstring Composed;
  auto [S, N] = CollComposed(T, Text, Length, Composed);
  thread_local std::string Accents, Cases, Passed;
  Accents.clear();
  Cases.clear();
  Passed.clear();
  Cardinal Units = 0;
  for (size_t I = 0; I < N; ++I) {
    Word C = Word(S[I]);
    const TCollUnit& U = T.Units[C];
    if (U.Kind == ckByCode && !T.Turkish) {
      CollSystemSortKey(T.Lcid, Text, Length, Key, WithCase);
      return;
    }
    switch (U.Kind) {
      case ckIgnore:
        break;
      case ckLetters:
        CollPutWeight(Key, U.First);
        for (Integer K = 1; K < U.Units; ++K) CollPutWeight(Key, T.Side[U.Side + size_t(K - 1)]);
        if (U.Places == 1 && U.Units == 1) {
          Accents += char(U.Accent);
          Cases += char(WithCase ? U.Case : T.CaseFree[U.Case]);
        } else {
          // A backwards locale's key of the character holds its accents backwards already.
          const size_t From = U.Side + size_t(U.Units - 1);
          for (Integer K = 0; K < U.Places; ++K) {
            Word AC = T.Side[From + size_t(K)];
            Accents += char(T.Side[From + size_t(T.AccentsBackwards ? U.Places - 1 - K : K)] >> 8);
            Cases += char(WithCase ? Byte(AC & 0xFF) : T.CaseFree[AC & 0xFF]);
          }
        }
        Units += U.Units;
        break;
      case ckAccent:
        // On the letter before, or at the start in an accent's place of its own.
        if (!Accents.empty()) Accents.back() = char(Byte(Accents.back()) + U.Accent);
        else Accents += char(U.Accent);
        break;
      case ckPassedOver:
        CollPutWeight(Passed, Word(0xFFFF - Units));
        for (Integer K = 0; K < U.Units; ++K) Passed += char(T.Side[U.Side + size_t(WithCase ? K : U.Units + K)]);
        break;
      case ckByCode:
        CollPutWeight(Key, Word(0xFF00 | (C >> 8)));
        CollPutWeight(Key, Word(0xFF00 | (C & 0xFF)));
        Accents += char(CollPlain);
        Accents += char(CollPlain);
        Cases += char(CollPlain);
        Cases += char(CollPlain);
        Units += 2;
        break;
    }
  }
  if (T.AccentsBackwards) std::reverse(Accents.begin(), Accents.end());
  CollTrimPlain(Accents);
  CollTrimPlain(Cases);
  Key += char(1);
  Key += Accents;
  Key += char(1);
  Key += Cases;
  Key += char(1);
  Key += char(1);
  Key += Passed;
  Key += char(0);
}

// A number whose order is that of the keys as far as it goes: the first bytes of the letters'
// weights, two at a time, each pair through the codes of the prefixes. Any key's bytes give it,
// the system's own keys too.
UInt64 CollKeyPrefix(const TCollTable& T, const std::string& Key, size_t From = 0) {
  UInt64 Prefix = 0;
  for (size_t I = 0; I < 9; ++I) {
    size_t At = 2 * (From + I);
    if (At + 1 >= Key.size() || Byte(Key[At]) < 2) break;
    Byte C = T.PrefixCodes[Word((Byte(Key[At]) << 8) | Byte(Key[At + 1]))];
    Prefix |= UInt64(C & ~CollExactCode) << (56 - 7 * I);
    if (!(C & CollExactCode)) break;
  }
  return Prefix;
}

// The locale's own order holds when the system's key of every two characters is the one the parts
// make: no pair read as one letter (Czech ch), no order turned round. The Latin letters of Europe's
// alphabets, and the Thai and Lao vowels written before their consonant.
bool CollKeysHold(const TCollTable& T) {
  std::vector<wchar_t> Letters;
  for (Cardinal C = 0x20; C < 0x180; ++C)
    if (T.Units[C].Kind != ckByCode && T.Units[C].Kind != ckIgnore) Letters.push_back(wchar_t(C));
  for (wchar_t C : {L'\u0E40', L'\u0E41', L'\u0E42', L'\u0E01', L'\u0EC0', L'\u0E81'}) Letters.push_back(C);
  std::string Ours, System;
  for (wchar_t A : Letters)
    for (wchar_t B : Letters) {
      const wchar_t Pair[2] = {A, B};
      CollSortKey(T, Pair, 2, Ours, true);
      CollSystemSortKey(T.Lcid, Pair, 2, System);
      if (Ours != System) return false;
    }
  return true;
}

// The collation of a locale, made once; null where its keys do not come from its characters'.
const TTextCollationKv* CollTableOf(LCID Lcid, bool Turkish) {
  static std::mutex Lock;
  static std::vector<std::pair<LCID, const TTextCollationKv*>> Made;  // kept for the program's life
  std::lock_guard<std::mutex> Guard(Lock);
  for (const auto& [Of, Table] : Made)
    if (Of == Lcid) return Table;
  TCollTable* T = CollBuildTable(Lcid, Turkish);
  if (!Turkish && !CollKeysHold(*T)) {
    T->AccentsBackwards = true;
    if (!CollKeysHold(*T)) {
      delete T;
      T = nullptr;
    }
  }
  Made.emplace_back(Lcid, T);
  return T;
}

}  // namespace

const TTextCollationKv* TextCollationKv(Cardinal Lcid) {
  return PRIMARYLANGID(LANGIDFROMLCID(Lcid)) == LANG_TURKISH ? &CollTable() : CollTableOf(Lcid, false);
}

Cardinal UserCollationLcidKv() {
  static const Cardinal User = SysLocale.DefaultLCID;
  return User;
}

bool TextPlainCharsHoldKv() {
  const Cardinal Language = UserCollationLcidKv() & 0x3FF;
  return Language == LANG_TURKISH || Language == LANG_ENGLISH;
}

const TTextCollationKv* UserTextCollationKv() {
  static const TTextCollationKv* User = TextCollationKv(UserCollationLcidKv());
  return User;
}

void TextSortKeyKv(const TTextCollationKv& C, const Char* Text, size_t Length, std::string& Key) {
  CollSortKey(C, Text, Length, Key, true);
}

void TextSortKeyNoCaseKv(const TTextCollationKv& C, const Char* Text, size_t Length, std::string& Key) {
  CollSortKey(C, Text, Length, Key, false);
}

const Word* TextFirstWeightsKv(const TTextCollationKv& C) {
  std::call_once(C.FirstWeightsMade, [&C] {
    auto W = std::make_unique<Word[]>(65536);
    for (Cardinal U = 0; U < 65536; ++U) {
      const TCollUnit& X = C.Units[U];
      switch (X.Kind) {
        case ckIgnore:
        case ckPassedOver: W[U] = 0; break;
        case ckLetters: W[U] = X.Units == 1 && X.Places == 1 ? X.First : TextWeightUndecidedKv; break;
        // An accent the system composes with the letter before (c and U+0327 read as ç), whose
        // weight may then be another letter's.
        case ckAccent: W[U] = TextWeightComposingKv; break;
        // By code, an expansion: the whole comparison decides.
        default: W[U] = TextWeightUndecidedKv; break;
      }
      if (W[U] > TextWeightLastKv && X.Kind == ckLetters) W[U] = TextWeightUndecidedKv;
    }
    // The surrogates go by pairs.
    for (Cardinal U = 0xD800; U <= 0xDFFF; ++U) W[U] = TextWeightUndecidedKv;
    C.FirstWeights = std::move(W);
  });
  return C.FirstWeights.get();
}

const UInt64* TextCaseFreeLettersKv(const TTextCollationKv& C) {
  static std::mutex Lock;
  static std::unordered_map<const TTextCollationKv*, std::unique_ptr<UInt64[]>> Made;
  std::lock_guard<std::mutex> Guard(Lock);
  std::unique_ptr<UInt64[]>& N = Made[&C];
  if (!N) {
    N = std::make_unique<UInt64[]>(65536);
    for (Cardinal U = 0; U < 65536; ++U) {
      const TCollUnit& X = C.Units[U];
      const bool One = X.Kind == ckLetters && X.Units == 1 && X.Places == 1 && (U < 0xD800 || U > 0xDFFF);
      N[U] = One ? (UInt64(X.First) << 16 | UInt64(X.Accent) << 8 | C.CaseFree[X.Case]) : 0;
    }
  }
  return N.get();
}

bool TextLettersKv(const TTextCollationKv& T, const Char* S, size_t N, std::vector<TTextLetterKv>& Letters,
                   std::vector<Word>& Weights) {
  Letters.clear();
  Weights.clear();
  // The weights of one character, or false where the text takes the system's key.
  auto Put = [&](Word C) {
    const TCollUnit& U = T.Units[C];
    if (U.Kind == ckLetters) {
      Weights.push_back(U.First);
      for (Integer K = 1; K < U.Units; ++K) Weights.push_back(T.Side[U.Side + size_t(K - 1)]);
    } else if (U.Kind == ckByCode) {
      if (!T.Turkish) return false;
      Weights.push_back(Word(0xFF00 | (C >> 8)));
      Weights.push_back(Word(0xFF00 | (C & 0xFF)));
    }
    return true;
  };
  Word Last = 0;  // the character an accent after it may compose with, 0 for none
  for (size_t I = 0; I < N;) {
    const Word C = Word(S[I]);
    if (T.Units[C].Kind == ckAccent && !Letters.empty()) {
      // On the character before: composed with it where the key composes the two.
      TTextLetterKv& L = Letters.back();
      if (Word Composed = Last ? CollComposePair(T, Last, C) : 0) {
        Weights.resize(L.First);
        if (!Put(Composed)) return false;
        L.Count = Cardinal(Weights.size()) - L.First;
        Last = Composed;
      } else {
        Last = C;
      }
      L.To = Cardinal(++I);
      continue;
    }
    const bool Pair = C >= 0xD800 && C <= 0xDBFF && I + 1 < N && Word(S[I + 1]) >= 0xDC00 && Word(S[I + 1]) <= 0xDFFF;
    TTextLetterKv L{Cardinal(I), Cardinal(I + (Pair ? 2 : 1)), Cardinal(Weights.size()), 0};
    if (!Put(C) || (Pair && !Put(Word(S[I + 1])))) return false;
    L.Count = Cardinal(Weights.size()) - L.First;
    Letters.push_back(L);
    Last = Pair ? 0 : C;
    I = L.To;
  }
  return true;
}

Integer TextCompareKv(const TTextCollationKv& T, const Char* A, Integer NA, const Char* B, Integer NB, bool WithCase) {
  // The same characters (a key found): equal without reading the letters.
  if (NA == NB) {
    Integer I = 0;
    while (I < NA && A[I] == B[I]) ++I;
    if (I == NA) return 0;
  }
  // The letters decide nearly always; the whole keys only when they agree.
  TCollLetters LA(T, A, size_t(NA)), LB(T, B, size_t(NB));
  for (;;) {
    Word PA = 0, PB = 0;
    bool HasA = LA.Next(PA), HasB = LB.Next(PB);
    if (LA.MetAccent() || LB.MetAccent() || (!T.Turkish && (LA.MetByCode() || LB.MetByCode()))) break;
    if (!HasA || !HasB) {
      if (HasA != HasB) return HasA ? 1 : -1;
      break;
    }
    if (PA != PB) return PA < PB ? -1 : 1;
  }
  thread_local std::string KA, KB;
  CollSortKey(T, A, size_t(NA), KA, WithCase);
  CollSortKey(T, B, size_t(NB), KB, WithCase);
  int R = KA.compare(KB);
  return R < 0 ? -1 : R > 0 ? 1 : 0;
}

UInt64 TextSortPrefixKv(const TTextCollationKv& T, const Char* Text, size_t Length) {
  UInt64 Next;
  return TextSortPrefixKv(T, Text, Length, Next);
}

namespace {

// TextSortPrefixKv's numbers of a text whose characters up to where they end are letters of one
// weight each, or passed over, with no accent after them (nearly every text), read straight from
// the units; false, nothing written, for any other.
bool CollPrefixPlain(const TCollTable& T, const Char* Text, size_t Length, UInt64 Numbers[2]) {
  UInt64 N[2] = {0, 0};
  UInt64* Into = N;
  int Shift = 56;
  const Char* P = Text;
  const Char* End = Text + Length;
  while (P != End) {
    const TCollUnit& U = T.Units[Word(*P++)];
    if (U.Kind == ckIgnore || U.Kind == ckPassedOver) continue;
    if (U.Kind != ckLetters || U.Units != 1) return false;
    const Byte C = T.PrefixCodes[U.First];
    *Into |= UInt64(C & ~CollExactCode) << Shift;
    if (!(C & CollExactCode)) break;
    if (Shift > 0) {
      Shift -= 7;
    } else {
      if (Into != N) break;
      Into = N + 1;
      Shift = 56;
    }
  }
  // An accent right after the last letter read would make one letter with it.
  if (P != End && T.Units[Word(*P)].Kind == ckAccent) return false;
  Numbers[0] = N[0];
  Numbers[1] = N[1];
  return true;
}

}  // namespace

UInt64 TextSortPrefixKv(const TTextCollationKv& T, const Char* Text, size_t Length, UInt64& Next) {
  UInt64 Plain[2];
  if (CollPrefixPlain(T, Text, Length, Plain)) {
    Next = Plain[1];
    return Plain[0];
  }
  Next = 0;
  // A text without accents is read as it is (nearly every one; a thread's own buffer costs a call
  // per use).
  size_t First = 0;
  while (First < Length && T.Units[Word(Text[First])].Kind != ckAccent) ++First;
  std::wstring Composed;
  auto [S, N] = First == Length ? std::pair<const Char*, size_t>(Text, Length) : CollComposed(T, Text, Length, Composed);
  TCollLetters L(T, S, N);
  // Codes of seven bits from the top, nine of them; a code that stands for several weights ends
  // the number (what follows it cannot keep the order), and the next one is then 0.
  UInt64 Numbers[2] = {0, 0};
  for (Integer I = 0; I < 18; ++I) {
    Word P;
    if (!L.Next(P)) break;
    if (L.MetByCode() && !T.Turkish) {
      // The text takes the system's key: its numbers come from there.
      thread_local std::string Key;
      TextSortKeyKv(T, Text, Length, Key);
      if (I >= 9) {
        Next = CollKeyPrefix(T, Key, 9);
        return Numbers[0];
      }
      return CollKeyPrefix(T, Key);
    }
    Byte C = T.PrefixCodes[P];
    Numbers[I / 9] |= UInt64(C & ~CollExactCode) << (56 - 7 * (I % 9));
    if (!(C & CollExactCode)) break;
  }
  Next = Numbers[1];
  return Numbers[0];
}

void TurkishSortKeyKv(const Char* Text, size_t Length, std::string& Key) { TextSortKeyKv(CollTable(), Text, Length, Key); }

bool TurkishSortKeyKv(const String& S, std::string& Key) {
  TurkishSortKeyKv(S.data(), S.size(), Key);
  return true;
}

Integer TurkishCompareKv(const Char* A, Integer NA, const Char* B, Integer NB) {
  return TextCompareKv(CollTable(), A, NA, B, NB);
}

UInt64 TurkishSortPrefixKv(const Char* Text, size_t Length) { return TextSortPrefixKv(CollTable(), Text, Length); }

Integer TableTextCompareKv(const Char* A, Integer NA, const Char* B, Integer NB) {
  Integer R = 0;
  if (const TTextCollationKv* C = UserTextCollationKv()) {
    R = TextCompareKv(*C, A, NA, B, NB);
  } else {
    const int S = CompareStringW(LOCALE_USER_DEFAULT, 0, A, NA, B, NB);
    R = S == CSTR_LESS_THAN ? -1 : S == CSTR_GREATER_THAN ? 1 : 0;
  }
  if (R != 0) return R;
  const int Units = std::wmemcmp(A, B, size_t(std::min(NA, NB)));
  if (Units != 0) return Units < 0 ? -1 : 1;
  return NA < NB ? -1 : NA > NB ? 1 : 0;
}
