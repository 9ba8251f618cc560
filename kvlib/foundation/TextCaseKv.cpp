#include "kvlib/foundation/TextCaseKv.h"

#include <algorithm>
#include <cwchar>
#include <memory>
#include <unordered_map>

#include "framework/SysUtils.h"
#include "framework/Variants.h"
#include "framework/WinApi.h"
#include "kvlib/foundation/ToolCtrlsKv.h"
#include "kvlib/memtable/memtabledata/Collation.h"

namespace textcasekv {

constexpr DWORD UpperFlags = LCMAP_UPPERCASE | LCMAP_LINGUISTIC_CASING;

bool IsTurkish(LCID Lcid) { return PRIMARYLANGID(LANGIDFROMLCID(Lcid)) == LANG_TURKISH; }

// The system's comparison, for a locale without a collation of its own (one that reads two letters
// as one); a text it refuses goes by its units.
Integer SystemCompare(const Char* A, size_t NA, const Char* B, size_t NB, DWORD Flags) {
  const int R = ::CompareStringW(UserCollationLcidKv(), Flags, A, int(NA), B, int(NB));
  if (R != 0) return R - CSTR_EQUAL;
  const int C = std::wmemcmp(A, B, std::min(NA, NB));
  return C != 0 ? (C < 0 ? -1 : 1) : NA < NB ? -1 : NA > NB ? 1 : 0;
}

Integer Compare(const Char* A, size_t NA, const Char* B, size_t NB, bool WithCase) {
  if (const TTextCollationKv* C = UserTextCollationKv()) return TextCompareKv(*C, A, Integer(NA), B, Integer(NB), WithCase);
  return SystemCompare(A, NA, B, NB, WithCase ? 0 : NORM_IGNORECASE);
}

// The user's capital of each unit where the comparison without case pairs the two.
std::unique_ptr<Char[]> MakeTable() {
  constexpr size_t Units = 0x10000;
  const LCID Lcid = UserCollationLcidKv();
  auto Table = std::make_unique<Char[]>(Units);
  for (size_t C = 0; C < Units; ++C) Table[C] = Char(C);
  // Every unit but NUL and the surrogates, in one call: the mapping of each unit stands alone.
  String All;
  All.reserve(Units);
  for (size_t C = 1; C < Units; ++C)
    if (C < 0xD800 || C > 0xDFFF) All.push_back(Char(C));
  const int N = ::LCMapStringW(Lcid, UpperFlags, All.data(), int(All.size()), nullptr, 0);
  String Upper(All.size(), L'\0');
  if (N == int(All.size()) && ::LCMapStringW(Lcid, UpperFlags, All.data(), int(All.size()), Upper.data(), N) == N) {
    for (size_t I = 0; I < All.size(); ++I) Table[size_t(All[I])] = Upper[I];
  } else {
    // A unit mapped to more than one (none is, under Wine or Windows): each alone, those kept as
    // they are.
    for (Char C : All) {
      Char U[4];
      if (::LCMapStringW(Lcid, UpperFlags, &C, 1, U, 4) == 1) Table[C] = U[0];
    }
  }
  if (IsTurkish(Lcid)) {
    // The Turkish pairs, whatever the system's casing did.
    Table[L'i'] = 0x0130;
    Table[0x0131] = L'I';
    Table[L'I'] = L'I';
    Table[0x0130] = 0x0130;
  }
  // A capital the comparison tells from its letter is no pair (under an English user ı, whose
  // linguistic capital is I), nor is one of a combining accent and a character of its own.
  const TTextCollationKv* Collation = UserTextCollationKv();
  const Word* Weights = Collation ? TextFirstWeightsKv(*Collation) : nullptr;
  auto Composing = [Weights](Char C) { return Weights && Weights[Word(C)] == TextWeightComposingKv; };
  for (size_t C = 1; C < Units; ++C) {
    const Char Letter = Char(C);
    if (Table[C] != Letter &&
        (Composing(Letter) != Composing(Table[C]) || Compare(&Letter, 1, &Table[C], 1, false) != 0))
      Table[C] = Letter;
  }
  return Table;
}

}  // namespace textcasekv

const Char* TextCaseTableKv() {
  static const std::unique_ptr<Char[]> Table = textcasekv::MakeTable();
  return Table.get();
}

String TextCaseUpperKv(const Char* S, size_t N) {
  const Char* Table = TextCaseTableKv();
  String R(N, L'\0');
  for (size_t I = 0; I < N; ++I) R[I] = Table[S[I]];
  if (!HasSurrogateKv(S, N)) return R;
  // A pair maps as a whole, where the comparison without case takes its capital for it.
  for (size_t I = 0; I + 1 < N; ++I)
    if (S[I] >= 0xD800 && S[I] <= 0xDBFF && S[I + 1] >= 0xDC00 && S[I + 1] <= 0xDFFF) {
      Char U[4];
      if (::LCMapStringW(UserCollationLcidKv(), textcasekv::UpperFlags, &S[I], 2, U, 4) == 2 &&
          (U[0] != S[I] || U[1] != S[I + 1]) && textcasekv::Compare(&S[I], 2, U, 2, false) == 0) {
        R[I] = U[0];
        R[I + 1] = U[1];
      }
      ++I;
    }
  return R;
}

String TextCaseUpperKv(const String& S) { return TextCaseUpperKv(S.data(), S.size()); }

Integer TextCompareWithCaseKv(const Char* A, size_t NA, const Char* B, size_t NB) {
  return textcasekv::Compare(A, NA, B, NB, true);
}

Integer TextCompareWithCaseKv(const String& A, const String& B) {
  return TextCompareWithCaseKv(A.data(), A.size(), B.data(), B.size());
}

Integer TextCompareNoCaseKv(const Char* A, size_t NA, const Char* B, size_t NB) {
  return textcasekv::Compare(A, NA, B, NB, false);
}

Integer TextCompareNoCaseKv(const String& A, const String& B) {
  return TextCompareNoCaseKv(A.data(), A.size(), B.data(), B.size());
}

Integer SortOrderCompareKv(const Variant& A, const Variant& B, bool CaseIns) {
  const String *TA = A.StringData(), *TB = B.StringData();
  if (TA && TB) return textcasekv::Compare(TA->data(), TA->size(), TB->data(), TB->size(), !CaseIns);
  const TVariantRelationship R = DBVarCompareValue(A, B);
  return R == vrLessThan ? -1 : R == vrGreaterThan ? 1 : 0;
}

namespace textcasekv {

// The small letter of each unit where the comparison without case pairs the two.
std::unique_ptr<Char[]> MakeLowerTable() {
  constexpr size_t Units = 0x10000;
  const LCID Lcid = UserCollationLcidKv();
  auto Table = std::make_unique<Char[]>(Units);
  for (size_t C = 0; C < Units; ++C) Table[C] = Char(C);
  for (size_t C = 1; C < Units; ++C) {
    if (C >= 0xD800 && C <= 0xDFFF) continue;
    const Char Letter = Char(C);
    Char L[4];
    if (::LCMapStringW(Lcid, LCMAP_LOWERCASE | LCMAP_LINGUISTIC_CASING, &Letter, 1, L, 4) == 1) Table[C] = L[0];
  }
  if (IsTurkish(Lcid)) {
    Table[L'I'] = 0x0131;
    Table[0x0130] = L'i';
    Table[L'i'] = L'i';
    Table[0x0131] = 0x0131;
  }
  const Char* Upper = TextCaseTableKv();
  for (size_t C = 1; C < Units; ++C) {
    const Char Letter = Char(C);
    // A pair the capitals do not make (ı and I under an English user) is none here either.
    if (Table[C] != Letter && (Upper[Word(Table[C])] != Upper[C] || Compare(&Letter, 1, &Table[C], 1, false) != 0))
      Table[C] = Letter;
  }
  return Table;
}

// Each unit's kind for the searches: a simple letter (a letter of one weight whose equals without
// case are the letters of its capital: texts of them are equal without case exactly when their
// capitals are, unit by unit), a character passed over at the first levels that stands alone (a
// hyphen, an apostrophe, a control: no letter equals it, and a run equal to a part without one
// holds none), or a character the comparison ignores (a soft hyphen, U+FEFF).
struct TUnitKinds {
  UInt64 Simple[1024] = {}, Plain[1024] = {}, Ignored[1024] = {};  // Plain: simple or standing alone
};

bool Has(const UInt64* Bits, Word U) { return Bits[U >> 6] >> (U & 63) & 1; }
void Set(UInt64* Bits, Word U) { Bits[U >> 6] |= UInt64(1) << (U & 63); }
bool IsSurrogate(Word U) { return U >= 0xD800 && U <= 0xDFFF; }

std::unique_ptr<TUnitKinds> MakeUnitKinds() {
  auto K = std::make_unique<TUnitKinds>();
  const Char None = 0;
  const TTextCollationKv* C = UserTextCollationKv();
  if (!C) {
    // The system's comparison alone tells only what it ignores.
    for (size_t U = 1; U < 0x10000; ++U) {
      const Char X = Char(U);
      if (!IsSurrogate(Word(U)) && SystemCompare(&X, 1, &None, 0, NORM_IGNORECASE) == 0) Set(K->Ignored, Word(U));
    }
    return K;
  }
  const UInt64* Numbers = TextCaseFreeLettersKv(*C);
  const Word* First = TextFirstWeightsKv(*C);
  const Char* Upper = TextCaseTableKv();
  // Each number's capital: the lowest of its letters' capitals (the digit 5 beside the tone letters
  // Ƽ and ƽ, A beside the modifier letters U+1D2C and U+1D43); a letter of another capital is no
  // simple letter, and a text holding it goes the long way.
  std::unordered_map<UInt64, Char> Capital;
  for (size_t U = 1; U < 0x10000; ++U)
    if (Numbers[U] && Numbers[Word(Upper[U])] == Numbers[U]) {
      const auto [It, New] = Capital.emplace(Numbers[U], Upper[U]);
      if (!New && Upper[U] < It->second) It->second = Upper[U];
    }
  for (size_t U = 1; U < 0x10000; ++U) {
    const Word W = Word(U);
    if (IsSurrogate(W)) continue;
    if (Numbers[U]) {
      const auto It = Capital.find(Numbers[U]);
      if (It != Capital.end() && It->second == Upper[U]) {
        Set(K->Simple, W);
        Set(K->Plain, W);
      }
    } else if (First[U] == 0) {
      const Char X = Char(U);
      Set(Compare(&X, 1, &None, 0, false) == 0 ? K->Ignored : K->Plain, W);
    }
  }
  return K;
}

const TUnitKinds& UnitKinds() {
  static const std::unique_ptr<TUnitKinds> Kinds = MakeUnitKinds();
  return *Kinds;
}

bool All(const UInt64* Bits, const Char* S, size_t N) {
  for (size_t I = 0; I < N; ++I)
    if (!Has(Bits, Word(S[I]))) return false;
  return true;
}

// The characters of a text where the model cannot weigh it: units, pairs of surrogates, letters
// with the combining accents after them.
void Characters(const Char* S, size_t N, std::vector<TTextLetterKv>& Letters) {
  Letters.clear();
  const TTextCollationKv* C = UserTextCollationKv();
  const Word* First = C ? TextFirstWeightsKv(*C) : nullptr;
  for (size_t I = 0; I < N;) {
    const Word U = Word(S[I]);
    const bool Accent = First ? First[U] == TextWeightComposingKv : U >= 0x0300 && U <= 0x036F;
    if (Accent && !Letters.empty()) {
      Letters.back().To = Cardinal(++I);
      continue;
    }
    const bool Pair = U >= 0xD800 && U <= 0xDBFF && I + 1 < N && Word(S[I + 1]) >= 0xDC00 && Word(S[I + 1]) <= 0xDFFF;
    Letters.push_back({Cardinal(I), Cardinal(I + (Pair ? 2 : 1)), 0, 0});
    I += Pair ? 2 : 1;
  }
}

// A character the comparison takes for no character at all.
bool Ignored(const Char* S, const TTextLetterKv& L) {
  if (L.To == L.From + 1) return Has(UnitKinds().Ignored, Word(S[L.From]));
  const Char None = 0;
  return L.Count == 0 && (Has(UnitKinds().Ignored, Word(S[L.From])) || IsSurrogate(Word(S[L.From]))) &&
         Compare(S + L.From, L.To - L.From, &None, 0, false) == 0;
}

}  // namespace textcasekv

String TextCaseLowerKv(const String& S) {
  static const std::unique_ptr<Char[]> Table = textcasekv::MakeLowerTable();
  String R(S.size(), L'\0');
  for (size_t I = 0; I < S.size(); ++I) R[I] = Table[Word(S[I])];
  return R;
}

bool TextSearchedByUnitsKv(const Char* S, size_t N) { return textcasekv::All(textcasekv::UnitKinds().Plain, S, N); }

bool LikeMatchUnitsKv(const Char* Text, size_t TextLength, const Char* Pattern, size_t PatternLength, const Char* Table) {
  auto Unit = [Table](Char C) { return Table ? Table[Word(C)] : C; };
  auto SegmentAt = [&](size_t At, size_t From, size_t Count) {
    if (At + Count > TextLength) return false;
    for (size_t K = 0; K < Count; ++K)
      if (Pattern[From + K] != L'_' && Pattern[From + K] != Unit(Text[At + K])) return false;
    return true;
  };
  size_t I = 0, J = 0;
  while (I < TextLength && J < PatternLength) {
    Char P = Pattern[J];
    if (P == L'%') {
      size_t Next = J + 1;
      while (Next < PatternLength && Pattern[Next] != L'%') ++Next;
      if (Next == PatternLength) {
        // The tail is matched against the end of the text.
        size_t Tail = PatternLength - J - 1;
        if (Tail == 0) return true;
        if (Tail > TextLength) return false;
        return SegmentAt(TextLength - Tail, J + 1, Tail);
      }
      size_t Count = Next - J - 1, At = I;
      while (At + Count <= TextLength && !SegmentAt(At, J + 1, Count)) ++At;
      if (At + Count > TextLength) return false;
      I = At + Count;
      J = Next;
    } else if (P == L'_' || P == Unit(Text[I])) {
      ++I;
      ++J;
    } else {
      return false;
    }
  }
  if (I < TextLength) return false;
  for (; J < PatternLength; ++J)
    if (Pattern[J] != L'%' && Pattern[J] != L'_') return false;
  return true;
}

// A text as the long way reads it: its characters but those the comparison ignores, and their
// letters' weights where the collation can tell them.
struct TTextPartKv::TChars {
  std::vector<TTextLetterKv> List;
  std::vector<Word> Weights;
  bool Weighed = false;

  void Read(const Char* S, size_t N) {
    const TTextCollationKv* C = UserTextCollationKv();
    Weighed = C && TextLettersKv(*C, S, N, List, Weights);
    if (!Weighed) textcasekv::Characters(S, N, List);
    std::erase_if(List, [S](const TTextLetterKv& L) { return textcasekv::Ignored(S, L); });
  }
};

TTextPartKv::TTextPartKv(const String& Part) : FPart(Part), FUpper(TextCaseUpperKv(Part)) {
  using namespace textcasekv;
  const Char None = 0;
  FSimple = All(UnitKinds().Simple, Part.data(), Part.size());
  FHollow = !Part.empty() && Compare(Part.data(), Part.size(), &None, 0, false) == 0;
  if (const TTextCollationKv* C = UserTextCollationKv()) {
    std::vector<TTextLetterKv> Letters;
    FWeighed = TextLettersKv(*C, Part.data(), Part.size(), Letters, FWeights);
  }
}

void TTextPartKv::RunEnds(const Char* S, const TChars& T, size_t A, std::vector<size_t>& Ends) const {
  const std::vector<TTextLetterKv>& Chars = T.List;
  const size_t L = Chars.size(), M = FPart.size();
  if (M == 0 || FHollow) {
    Ends.push_back(A);
    return;
  }
  auto Check = [&](size_t B) {
    const size_t From = Chars[A].From, To = Chars[B - 1].To;
    if (textcasekv::Compare(S + From, To - From, FPart.data(), M, false) == 0) Ends.push_back(B);
  };
  if (T.Weighed && FWeighed) {
    // The letters' weights from A on must be the part's, those of characters without letters aside
    // (no more of them than the part has units); each run whose weights are all of them is checked.
    const size_t K = FWeights.size();
    size_t Weights = 0, Bare = 0;
    for (size_t B = A; B < L; ++B) {
      const TTextLetterKv& C = Chars[B];
      if (C.Count == 0) {
        if (++Bare > M) break;
      } else {
        const auto At = T.Weights.begin() + std::ptrdiff_t(C.First);
        if (Weights + C.Count > K || !std::equal(At, At + std::ptrdiff_t(C.Count), FWeights.begin() + std::ptrdiff_t(Weights)))
          break;
        Weights += C.Count;
      }
      if (Weights == K) Check(B + 1);
    }
    return;
  }
  // Without weights every run up to a bound: a character of the part reads as at most a few of a
  // text's (ß as ss, a ligature as its letters).
  for (size_t B = A + 1; B <= L && B - A <= 4 * M + 4; ++B) Check(B);
}

bool TTextPartKv::Holds(const Char* S, size_t N, bool AtStart) const {
  using namespace textcasekv;
  if (FPart.empty() || FHollow) return true;
  if (FSimple) {
    // A hit of the capitals whose units are simple letters, with no accent or ignored character
    // after it to join them, is a run equal to the part: most texts answer without being read to
    // their end. Where no such hit is, a text Search takes unit by unit holds no run.
    const size_t M = FPart.size();
    const Char* Table = TextCaseTableKv();
    const TUnitKinds& K = UnitKinds();
    if (M <= N) {
      const size_t Last = AtStart ? 0 : N - M;
      for (size_t At = 0; At <= Last; ++At) {
        size_t J = 0;
        while (J < M && Table[Word(S[At + J])] == FUpper[J]) ++J;
        if (J < M) continue;
        bool Run = At + M == N || Has(K.Plain, Word(S[At + M]));
        for (J = 0; Run && J < M; ++J) Run = Has(K.Simple, Word(S[At + J]));
        if (Run) return true;
        return Search(S, N, AtStart ? 1 : 0, nullptr) >= 0;
      }
    }
    if (All(K.Plain, S, N)) return false;
  }
  return Search(S, N, AtStart ? 1 : 0, nullptr) >= 0;
}

Integer TTextPartKv::Search(const Char* S, size_t N, int Where, size_t* Length) const {
  const size_t M = FPart.size();
  if (M == 0 || FHollow) {
    if (Length) *Length = 0;
    return Where == 2 ? Integer(N) : 0;
  }
  // Simple letters in the part, and in the text but characters standing alone: unit by unit.
  if (FSimple && TextSearchedByUnitsKv(S, N)) {
    if (M > N) return -1;
    const Char* Table = TextCaseTableKv();
    const size_t From = Where == 2 ? N - M : 0, Last = Where == 1 ? 0 : N - M;
    for (size_t At = From; At <= Last; ++At) {
      size_t K = 0;
      while (K < M && Table[Word(S[At + K])] == FUpper[K]) ++K;
      if (K == M) {
        if (Length) *Length = M;
        return Integer(At);
      }
    }
    return -1;
  }
  thread_local TChars T;
  thread_local std::vector<size_t> Ends;
  T.Read(S, N);
  const size_t L = T.List.size();
  for (size_t A = 0; A < (Where == 1 ? std::min<size_t>(L, 1) : L); ++A) {
    Ends.clear();
    RunEnds(S, T, A, Ends);
    if (Ends.empty() || (Where == 2 && Ends.back() != L)) continue;
    // The run takes the ignored characters before it: it begins where the character before ends.
    const size_t B = Where == 2 ? L : Ends.front(), From = A == 0 ? 0 : T.List[A - 1].To;
    if (Length) *Length = T.List[B - 1].To - From;
    return Integer(From);
  }
  return -1;
}

TLikeNoCaseKv::TLikeNoCaseKv(const String& Pattern) : FUpper(TextCaseUpperKv(Pattern)) {
  FSimple = true;
  const UInt64* Simple = textcasekv::UnitKinds().Simple;
  for (Char C : Pattern)
    if (C != L'%' && C != L'_' && !textcasekv::Has(Simple, Word(C))) FSimple = false;
  // The segments between the %s, each its parts with the _ after each.
  FSegments.emplace_back();
  String Part;
  size_t Blanks = 0;
  auto Close = [&] {
    if (!Part.empty() || Blanks > 0) FSegments.back().push_back({TTextPartKv(Part), Blanks});
    Part.clear();
    Blanks = 0;
  };
  for (Char C : Pattern) {
    if (C == L'%') {
      Close();
      FSegments.emplace_back();
    } else if (C == L'_') {
      ++Blanks;
    } else {
      if (Blanks > 0) Close();
      Part.push_back(C);
    }
  }
  Close();
}

void TLikeNoCaseKv::SegmentEnds(const Char* S, const TTextPartKv::TChars& T, const TSegment& Segment, size_t A,
                                std::vector<size_t>& Ends, bool Whole) const {
  const size_t L = T.List.size();
  Ends.assign(1, A);
  std::vector<size_t> Next;
  for (size_t K = 0; K < Segment.size() && !Ends.empty(); ++K) {
    Next.clear();
    for (size_t From : Ends) Segment[K].Part.RunEnds(S, T, From, Next);
    std::sort(Next.begin(), Next.end());
    Next.erase(std::unique(Next.begin(), Next.end()), Next.end());
    Ends.swap(Next);
    for (size_t Blank = 0; Blank < Segment[K].Blanks && !Ends.empty(); ++Blank) {
      // The whole text's last _ may match nothing.
      if (Whole && K + 1 == Segment.size() && std::find(Ends.begin(), Ends.end(), L) != Ends.end()) {
        Ends.assign(1, L);
        return;
      }
      std::erase(Ends, L);
      for (size_t& E : Ends) ++E;
    }
  }
}

bool TLikeNoCaseKv::Match(const Char* S, size_t N) const {
  if (FSimple && TextSearchedByUnitsKv(S, N))
    return LikeMatchUnitsKv(S, N, FUpper.data(), FUpper.size(), TextCaseTableKv());
  thread_local TTextPartKv::TChars T;
  thread_local std::vector<size_t> Ends;
  T.Read(S, N);
  const size_t L = T.List.size();
  // The walk of the units' LIKE with runs for units: without %, the whole text; else the first
  // segment at the start, each middle one where it is first found after the one before (its
  // shortest run), the last at the end.
  if (FSegments.size() == 1) {
    SegmentEnds(S, T, FSegments[0], 0, Ends, true);
    return std::find(Ends.begin(), Ends.end(), L) != Ends.end();
  }
  size_t At = 0;
  for (size_t K = 0; K + 1 < FSegments.size(); ++K) {
    if (FSegments[K].empty()) continue;
    size_t From = K == 0 ? 0 : At;
    for (;; ++From) {
      if (From >= L || (K == 0 && From > 0)) return false;
      SegmentEnds(S, T, FSegments[K], From, Ends, false);
      if (!Ends.empty()) break;
    }
    At = Ends.front();
    // Text left over only for wildcards: the pattern ends in a % after this segment.
    if (At == L) return K + 2 == FSegments.size() && FSegments.back().empty();
  }
  const TSegment& Tail = FSegments.back();
  if (Tail.empty()) return true;
  for (size_t From = 0; From < L; ++From) {
    SegmentEnds(S, T, Tail, From, Ends, false);
    if (!Ends.empty() && Ends.back() == L) return true;
  }
  return false;
}

bool HasSurrogateKv(const Char* S, size_t N) {
  for (size_t I = 0; I < N; ++I)
    if (S[I] >= 0xD800 && S[I] <= 0xDFFF) return true;
  return false;
}
