#pragma once
// For the benchmarks that run beside SQLite: the storage's Turkish collation for SQLite (SQLite
// keeps texts as UTF-8, turned into UTF-16 on the way to the table's own comparison), and the
// names their rows share.
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>

#include "framework/WinApi.h"
#include "kvlib/memtable/memtabledata/Collation.h"
#include "sqlite3.h"
#include "tests/kvlib/TurkishProvinces.h"

namespace benchsqlitetr {

using turkishprovinces::Provinces;

// The name of row I of a benchmark's table, shaped as users' names are: 6 to 10 Turkish letters
// (for a field of 20), the first a capital; one name in a thousand holds a hyphen, an apostrophe,
// an accented letter, a space or ß, and another one in a thousand is all small letters.
inline std::wstring BenchRowName(std::mt19937& Rng, int I) {
  static const std::wstring Lower = L"abcçdefgğhıijklmnoöprsştuüvyz";
  static const std::wstring Upper = L"ABCÇDEFGĞHIİJKLMNOÖPRSŞTUÜVYZ";
  static const wchar_t* const Odd[] = {L"-", L"'", L"é", L"â", L"Ê", L" ", L"ß"};
  const size_t Length = 6 + Rng() % 5;
  std::wstring Name(Length, L' ');
  Name[0] = I % 1000 == 750 ? Lower[Rng() % Lower.size()] : Upper[Rng() % Upper.size()];
  for (size_t C = 1; C < Length; ++C) Name[C] = Lower[Rng() % Lower.size()];
  if (I % 1000 == 500) Name[1 + Rng() % (Length - 2)] = Odd[(I / 1000) % std::size(Odd)][0];
  return Name;
}

// The other shape of names a table holds: a person's full name and a number, 20 to 30 characters
// ("Ayşe Nur Yılmaz 100040"), from a few dozen given names and surnames, so that many names share
// their first letters (and words) with many others. The number tells rows apart.
inline std::wstring BenchLongName(std::mt19937& Rng, int I) {
  static const wchar_t* const Given[] = {
      L"Ayşe", L"Fatma", L"Emine", L"Hatice", L"Zeynep", L"Elif", L"Meryem", L"Şerife", L"Zehra", L"Sultan",
      L"Merve", L"Özlem", L"Yasemin", L"Hülya", L"Gülsüm", L"Büşra", L"İrem", L"Nur", L"Mehmet", L"Mustafa",
      L"Ahmet", L"Ali", L"Hüseyin", L"Hasan", L"İbrahim", L"İsmail", L"Osman", L"Yusuf", L"Murat", L"Ömer",
      L"Ramazan", L"Halil", L"Süleyman", L"Abdullah", L"Recep", L"Fatih", L"Emre", L"Burak", L"Şükrü", L"Çağlar",
      L"Gökhan", L"Oğuz", L"Ümit", L"Ilgaz"};
  static const wchar_t* const Surnames[] = {
      L"Yılmaz", L"Kaya", L"Demir", L"Şahin", L"Çelik", L"Yıldız", L"Yıldırım", L"Öztürk", L"Aydın", L"Özdemir",
      L"Arslan", L"Doğan", L"Kılıç", L"Aslan", L"Çetin", L"Kara", L"Koç", L"Kurt", L"Özkan", L"Şimşek", L"Polat",
      L"Korkmaz", L"Çakır", L"Erdoğan", L"Yavuz", L"Acar", L"Aktaş", L"Güler", L"Yalçın", L"Güneş", L"Bozkurt",
      L"Keskin", L"Ünal", L"Işık", L"Kaplan", L"Avcı", L"Sarı", L"Tekin", L"Köse", L"Yüksel", L"Ateş", L"Aksoy"};
  const std::wstring Number = std::to_wstring(100000 + I);
  for (;;) {
    std::wstring Name = Given[Rng() % std::size(Given)];
    if (Rng() % 2) Name += std::wstring(L" ") + Given[Rng() % std::size(Given)];
    Name += std::wstring(L" ") + Surnames[Rng() % std::size(Surnames)];
    if (Rng() % 4 == 0) Name += std::wstring(L"-") + Surnames[Rng() % std::size(Surnames)];
    Name += L" " + Number;
    if (Name.size() >= 20 && Name.size() <= 30) return Name;
  }
}

// A row's name of the shape a benchmark was asked for (QAL_BENCH_NAMES=long: BenchLongName).
inline bool BenchLongNames() {
  static const bool Long = [] {
    const char* S = std::getenv("QAL_BENCH_NAMES");
    return S && std::string(S) == "long";
  }();
  return Long;
}

// The size of a name field of that shape.
inline int BenchNameSize() { return BenchLongNames() ? 40 : 20; }

inline std::wstring BenchName(std::mt19937& Rng, int I) {
  return BenchLongNames() ? BenchLongName(Rng, I) : BenchRowName(Rng, I);
}

inline size_t Utf8ToUtf16(const unsigned char* S, int N, std::wstring& Out) {
  Out.clear();
  for (int I = 0; I < N;) {
    unsigned C = S[I];
    if (C < 0x80) {
      Out += wchar_t(C);
      ++I;
      continue;
    }
    int More = C >= 0xF0 ? 3 : C >= 0xE0 ? 2 : 1;
    unsigned Code = C & (0x3F >> More);
    for (int K = 1; K <= More && I + K < N; ++K) Code = (Code << 6) | (S[I + K] & 0x3F);
    I += More + 1;
    if (Code >= 0x10000) {
      Code -= 0x10000;
      Out += wchar_t(0xD800 + (Code >> 10));
      Out += wchar_t(0xDC00 + (Code & 0x3FF));
    } else {
      Out += wchar_t(Code);
    }
  }
  return Out.size();
}

// The table's order (the user's locale's), for SQLite: the texts it keeps as UTF-8 turned into UTF-16
// on the way.
inline int CollateTR(void*, int NA, const void* A, int NB, const void* B) {
  static thread_local std::wstring WA, WB;
  Utf8ToUtf16(static_cast<const unsigned char*>(A), NA, WA);
  Utf8ToUtf16(static_cast<const unsigned char*>(B), NB, WB);
  return TextCompareKv(*UserTextCollationKv(), WA.data(), Integer(WA.size()), WB.data(), Integer(WB.size()));
}

// The same order without the case level, as the table sorts under mtoTextFieldsCaseInsensitive.
inline int CollateTRNoCase(void*, int NA, const void* A, int NB, const void* B) {
  static thread_local std::wstring WA, WB;
  static thread_local std::string KA, KB;
  Utf8ToUtf16(static_cast<const unsigned char*>(A), NA, WA);
  Utf8ToUtf16(static_cast<const unsigned char*>(B), NB, WB);
  TextSortKeyNoCaseKv(*UserTextCollationKv(), WA.data(), WA.size(), KA);
  TextSortKeyNoCaseKv(*UserTextCollationKv(), WB.data(), WB.size(), KB);
  return KA.compare(KB);
}

// UPPER_TR(text): the text in the user locale's capitals (Turkish: "i" to "İ", "ı" to "I"), as the
// grid's search upper-cases; Null stays Null.
inline void UpperTR(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  const void* T = sqlite3_value_text16(Args[0]);
  if (!T) {
    sqlite3_result_null(Ctx);
    return;
  }
  const int Length = sqlite3_value_bytes16(Args[0]) / 2;
  static thread_local std::wstring Upper;
  Upper.assign(size_t(Length) * 2 + 1, L'\0');
  const int N = Length ? LCMapStringW(GetUserDefaultLCID(),
                                      LCMAP_UPPERCASE | LCMAP_LINGUISTIC_CASING, static_cast<const wchar_t*>(T), Length,
                                      Upper.data(), int(Upper.size()))
                      : 0;
  sqlite3_result_text16(Ctx, Upper.data(), N * 2, SQLITE_TRANSIENT);
}

inline int RegisterUpperTR(sqlite3* Db) {
  return sqlite3_create_function16(Db, L"UPPER_TR", 1, SQLITE_UTF16 | SQLITE_DETERMINISTIC, nullptr, UpperTR, nullptr,
                                   nullptr);
}

}  // namespace benchsqlitetr
