#include "kvlib/foundation/LocaleUpperKv.h"

#include <atomic>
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
  // Asked per text by filters: the last locale's table is found without a lock (MinGW's
  // thread_local costs a call and a lookup); entries are never freed, so a reader never sees one go.
  struct TEntry {
    LCID Locale;
    std::unique_ptr<Char[]> Table;
  };
  static std::atomic<const TEntry*> Last{nullptr};
  static std::mutex Lock;
  static std::map<LCID, std::unique_ptr<TEntry>> Tables;
  const LCID Locale = SysLocale.DefaultLCID;
  const TEntry* E = Last.load(std::memory_order_acquire);
  if (E && E->Locale == Locale) return E->Table.get();
  std::lock_guard<std::mutex> Guard(Lock);
  std::unique_ptr<TEntry>& Slot = Tables[Locale];
  if (!Slot) Slot.reset(new TEntry{Locale, localeupperkv::MakeTable(Locale)});
  Last.store(Slot.get(), std::memory_order_release);
  return Slot->Table.get();
}

bool HasSurrogateKv(const Char* S, size_t N) {
  for (size_t I = 0; I < N; ++I)
    if (S[I] >= 0xD800 && S[I] <= 0xDFFF) return true;
  return false;
}
