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

// A bit for each unit that is a letter whose equals without case are the units of its capital:
// texts of them are equal without case exactly when their capitals are, unit by unit.
std::unique_ptr<UInt64[]> MakeSimpleUnits() {
  auto Bits = std::make_unique<UInt64[]>(0x10000 / 64);
  const TTextCollationKv* C = UserTextCollationKv();
  if (!C) return Bits;
  const UInt64* Numbers = TextCaseFreeLettersKv(*C);
  const Char* Upper = TextCaseTableKv();
  std::unordered_map<UInt64, Char> Capital;  // each number's capital, 0xFFFF where two differ
  for (size_t U = 1; U < 0x10000; ++U) {
    if (!Numbers[U]) continue;
    auto [It, New] = Capital.emplace(Numbers[U], Upper[U]);
    if (!New && It->second != Upper[U]) It->second = 0xFFFF;
  }
  for (size_t U = 1; U < 0x10000; ++U)
    if (Numbers[U] && Capital[Numbers[U]] == Upper[U] && Upper[U] != 0xFFFF && Numbers[Word(Upper[U])] == Numbers[U])
      Bits[U >> 6] |= UInt64(1) << (U & 63);
  return Bits;
}

const UInt64* SimpleUnits() {
  static const std::unique_ptr<UInt64[]> Bits = MakeSimpleUnits();
  return Bits.get();
}

bool AllSimple(const Char* S, size_t N) {
  const UInt64* Bits = SimpleUnits();
  for (size_t I = 0; I < N; ++I)
    if (!(Bits[Word(S[I]) >> 6] >> (Word(S[I]) & 63) & 1)) return false;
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

}  // namespace textcasekv

String TextCaseLowerKv(const String& S) {
  static const std::unique_ptr<Char[]> Table = textcasekv::MakeLowerTable();
  String R(S.size(), L'\0');
  for (size_t I = 0; I < S.size(); ++I) R[I] = Table[Word(S[I])];
  return R;
}

TTextPartKv::TTextPartKv(const String& Part) : FPart(Part), FUpper(TextCaseUpperKv(Part)) {
  FSimple = textcasekv::AllSimple(Part.data(), Part.size());
  if (const TTextCollationKv* C = UserTextCollationKv()) {
    std::vector<TTextLetterKv> Letters;
    FWeighed = TextLettersKv(*C, Part.data(), Part.size(), Letters, FWeights);
  }
}

Integer TTextPartKv::Search(const Char* S, size_t N, int Where, size_t* Length) const {
  const size_t M = FPart.size();
  if (M == 0) {
    if (Length) *Length = 0;
    return Where == 2 ? Integer(N) : 0;
  }
  // Letters whose case pairs are their capitals' alone, on both sides: unit by unit.
  if (FSimple && textcasekv::AllSimple(S, N)) {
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
  thread_local std::vector<TTextLetterKv> Letters;
  thread_local std::vector<Word> Weights;
  const TTextCollationKv* C = UserTextCollationKv();
  const bool Weighed = FWeighed && C && TextLettersKv(*C, S, N, Letters, Weights);
  if (!Weighed) textcasekv::Characters(S, N, Letters);
  const size_t L = Letters.size();
  // The run of characters I to J (both in), checked by the comparison itself.
  auto Equal = [&](size_t I, size_t J) {
    if (Where == 1 && I != 0) return false;
    if (Where == 2 && J + 1 != L) return false;
    const size_t From = Letters[I].From, To = Letters[J].To;
    if (textcasekv::Compare(S + From, To - From, FPart.data(), M, false) != 0) return false;
    return true;
  };
  auto Found = [&](size_t I, size_t J) {
    if (Length) *Length = Letters[J].To - Letters[I].From;
    return Integer(Letters[I].From);
  };
  if (!Weighed || FWeights.empty()) {
    // Every run (a part of no letters: runs of characters without letters, the rest never equal).
    for (size_t I = 0; I < L; ++I)
      for (size_t J = I; J < L; ++J) {
        if (Weighed && Letters[J].Count > 0) break;
        if (Equal(I, J)) return Found(I, J);
      }
    return -1;
  }
  // Runs whose letters' weights are the part's, from a character's first weight to another's last,
  // with the characters without letters around them or not.
  const size_t K = FWeights.size();
  size_t J = 0;
  for (size_t I = 0; I < L; ++I) {
    if (Letters[I].Count == 0) continue;
    const size_t W = Letters[I].First;
    if (W + K > Weights.size() || !std::equal(FWeights.begin(), FWeights.end(), Weights.begin() + std::ptrdiff_t(W))) continue;
    J = std::max(J, I);
    while (J < L && Letters[J].First + Letters[J].Count < W + K) ++J;
    if (J == L || Letters[J].First + Letters[J].Count != W + K) continue;
    size_t Before = I, After = J;
    while (Before > 0 && Letters[Before - 1].Count == 0) --Before;
    while (After + 1 < L && Letters[After + 1].Count == 0) ++After;
    for (size_t From = I + 1; From-- > Before;)
      for (size_t To = J; To <= After; ++To)
        if (Equal(From, To)) return Found(From, To);
  }
  return -1;
}

TLikeNoCaseKv::TLikeNoCaseKv(const String& Pattern) {
  if (Pattern.find(L'%') == String::npos) {
    FWhole = Pattern;
    return;
  }
  FLeading = Pattern.front() == L'%';
  FTrailing = Pattern.back() == L'%';
  for (size_t From = 0; From <= Pattern.size();) {
    size_t To = Pattern.find(L'%', From);
    if (To == String::npos) To = Pattern.size();
    if (To > From) FParts.emplace_back(Pattern.substr(From, To - From));
    From = To + 1;
  }
}

bool TLikeNoCaseKv::Match(const Char* S, size_t N) const {
  if (FParts.empty()) return !FWhole.empty() ? textcasekv::Compare(S, N, FWhole.data(), FWhole.size(), false) == 0 : true;
  size_t At = 0;
  for (size_t K = 0; K < FParts.size(); ++K) {
    const bool First = K == 0 && !FLeading, Last = K + 1 == FParts.size() && !FTrailing;
    // The last part is matched against the end of the whole text, as LIKE's own rules have it.
    if (Last) return FParts[K].Ends(S, N) && (!First || FParts[K].Begins(S, N));
    size_t Length = 0;
    const Integer Hit = FParts[K].Search(S + At, N - At, First ? 1 : 0, &Length);
    if (Hit < 0) return false;
    At += size_t(Hit) + Length;
  }
  return true;
}

bool HasSurrogateKv(const Char* S, size_t N) {
  for (size_t I = 0; I < N; ++I)
    if (S[I] >= 0xD800 && S[I] <= 0xDFFF) return true;
  return false;
}
