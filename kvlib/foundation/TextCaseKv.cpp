#include "kvlib/foundation/TextCaseKv.h"

#include <algorithm>
#include <cwchar>
#include <memory>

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

bool HasSurrogateKv(const Char* S, size_t N) {
  for (size_t I = 0; I < N; ++I)
    if (S[I] >= 0xD800 && S[I] <= 0xDFFF) return true;
  return false;
}
