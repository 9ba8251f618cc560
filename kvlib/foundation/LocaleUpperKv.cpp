#include "kvlib/foundation/LocaleUpperKv.h"

#include <map>
#include <memory>
#include <mutex>

#include "framework/SysUtils.h"
#include "framework/WinApi.h"

namespace localeupperkv {

// Null when the locale's mapping is not one unit for one.
std::unique_ptr<Char[]> MakeTable(LCID Locale) {
  constexpr size_t Units = 0x10000;
  // Every unit but NUL and the surrogates, mapped in one call: the mapping of each unit stands alone.
  String All;
  All.reserve(Units);
  for (size_t C = 1; C < Units; ++C)
    if (C < 0xD800 || C > 0xDFFF) All.push_back(Char(C));
  const DWORD Flags = LCMAP_UPPERCASE | LCMAP_LINGUISTIC_CASING;
  const int N = ::LCMapStringW(Locale, Flags, All.data(), int(All.size()), nullptr, 0);
  if (N != int(All.size())) return nullptr;
  String Upper(All.size(), L'\0');
  if (::LCMapStringW(Locale, Flags, All.data(), int(All.size()), Upper.data(), N) != N) return nullptr;
  auto Table = std::make_unique<Char[]>(Units);
  for (size_t C = 0; C < Units; ++C) Table[C] = Char(C);
  for (size_t I = 0; I < All.size(); ++I) Table[size_t(All[I])] = Upper[I];
  return Table;
}

}  // namespace localeupperkv

const Char* LocaleUpperTableKv() {
  static std::mutex Lock;
  static std::map<LCID, std::unique_ptr<Char[]>> Tables;
  thread_local LCID LastLocale = 0;
  thread_local const Char* Last = nullptr;
  thread_local bool Known = false;
  const LCID Locale = SysLocale.DefaultLCID;
  if (Known && Locale == LastLocale) return Last;
  std::lock_guard<std::mutex> Guard(Lock);
  auto It = Tables.find(Locale);
  if (It == Tables.end()) It = Tables.emplace(Locale, localeupperkv::MakeTable(Locale)).first;
  LastLocale = Locale;
  Last = It->second.get();
  Known = true;
  return Last;
}

bool HasSurrogateKv(const Char* S, size_t N) {
  for (size_t I = 0; I < N; ++I)
    if (S[I] >= 0xD800 && S[I] <= 0xDFFF) return true;
  return false;
}
