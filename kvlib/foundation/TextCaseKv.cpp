#include "kvlib/foundation/TextCaseKv.h"

#include <memory>

#include "framework/SysUtils.h"
#include "framework/WinApi.h"

namespace textcasekv {

// The Turkish user's capitals, whoever the user is: the system's linguistic casing of Turkish,
// each unit alone.
constexpr LCID TurkishLocale = 0x041F;
constexpr DWORD UpperFlags = LCMAP_UPPERCASE | LCMAP_LINGUISTIC_CASING;

std::unique_ptr<Char[]> MakeTable() {
  constexpr size_t Units = 0x10000;
  auto Table = std::make_unique<Char[]>(Units);
  for (size_t C = 0; C < Units; ++C) Table[C] = Char(C);
  // Every unit but NUL and the surrogates, in one call: the mapping of each unit stands alone.
  String All;
  All.reserve(Units);
  for (size_t C = 1; C < Units; ++C)
    if (C < 0xD800 || C > 0xDFFF) All.push_back(Char(C));
  const int N = ::LCMapStringW(TurkishLocale, UpperFlags, All.data(), int(All.size()), nullptr, 0);
  String Upper(All.size(), L'\0');
  if (N == int(All.size()) &&
      ::LCMapStringW(TurkishLocale, UpperFlags, All.data(), int(All.size()), Upper.data(), N) == N) {
    for (size_t I = 0; I < All.size(); ++I) Table[size_t(All[I])] = Upper[I];
  } else {
    // A unit mapped to more than one (none is, under Wine or Windows): each alone, those kept as
    // they are.
    for (Char C : All) {
      Char U[4];
      if (::LCMapStringW(TurkishLocale, UpperFlags, &C, 1, U, 4) == 1) Table[C] = U[0];
    }
  }
  // The pairs the rule names, whatever the system's casing did.
  Table[L'i'] = 0x0130;
  Table[0x0131] = L'I';
  Table[L'I'] = L'I';
  Table[0x0130] = 0x0130;
  return Table;
}

}  // namespace textcasekv

const Char* TextCaseTableKv() {
  static const std::unique_ptr<Char[]> Table = textcasekv::MakeTable();
  return Table.get();
}

String TextCaseUpperKv(const Char* S, size_t N) {
  if (HasSurrogateKv(S, N)) {
    // A pair maps as a whole; the rest of the text maps as the table does.
    String R(S, N);
    for (size_t I = 0; I < N; ++I) {
      if (R[I] >= 0xD800 && R[I] <= 0xDBFF && I + 1 < N && R[I + 1] >= 0xDC00 && R[I + 1] <= 0xDFFF) {
        Char U[4];
        if (::LCMapStringW(textcasekv::TurkishLocale, textcasekv::UpperFlags, &R[I], 2, U, 4) == 2) {
          R[I] = U[0];
          R[I + 1] = U[1];
        }
        ++I;
      } else {
        R[I] = TextCaseTableKv()[R[I]];
      }
    }
    return R;
  }
  const Char* Table = TextCaseTableKv();
  String R(N, L'\0');
  for (size_t I = 0; I < N; ++I) R[I] = Table[S[I]];
  return R;
}

String TextCaseUpperKv(const String& S) { return TextCaseUpperKv(S.data(), S.size()); }

Integer TextCompareNoCaseKv(const Char* A, size_t NA, const Char* B, size_t NB) {
  const String UA = TextCaseUpperKv(A, NA), UB = TextCaseUpperKv(B, NB);
  if (UA == UB) return 0;
  return AnsiCompareStrRange(UA.data(), Integer(UA.size()), UB.data(), Integer(UB.size()));
}

Integer TextCompareNoCaseKv(const String& A, const String& B) {
  return TextCompareNoCaseKv(A.data(), A.size(), B.data(), B.size());
}

bool HasSurrogateKv(const Char* S, size_t N) {
  for (size_t I = 0; I < N; ++I)
    if (S[I] >= 0xD800 && S[I] <= 0xDFFF) return true;
  return false;
}
