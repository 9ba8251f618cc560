// The table's collation of every user locale: the order of the system's comparison (CompareStringW,
// with case and without) from keys made once per text, on random and on tricky texts under several
// locales; the numbers that go before the keys in the same order; locales that read two letters as
// one left to the system; and an index and a sorted view under the user's locale in the system's
// order.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "framework/SysUtils.h"
#include "framework/WinApi.h"
#include "kvlib/memtable/MemTableDataKv.h"
#include "kvlib/memtable/memtabledata/Collation.h"

namespace localecollation {

constexpr Cardinal EnglishUS = 0x0409, German = 0x0407, French = 0x040C, Swedish = 0x041D, Turkish = 0x041F;

Integer Sign(Integer R) { return R < 0 ? -1 : R > 0 ? 1 : 0; }

Integer SystemOrder(Cardinal Lcid, const String& A, const String& B) {
  return CompareStringW(Lcid, 0, A.data(), Integer(A.size()), B.data(), Integer(B.size())) - CSTR_EQUAL;
}

// The order without case: the system's.
Integer SystemNoCaseOrder(Cardinal Lcid, const String& A, const String& B) {
  return CompareStringW(Lcid, NORM_IGNORECASE, A.data(), Integer(A.size()), B.data(), Integer(B.size())) - CSTR_EQUAL;
}

Integer NoCaseOrder(const TTextCollationKv& C, const String& A, const String& B) {
  std::string KA, KB;
  TextSortKeyNoCaseKv(C, A.data(), A.size(), KA);
  TextSortKeyNoCaseKv(C, B.data(), B.size(), KB);
  // The comparison without case agrees with the keys.
  EXPECT_EQ(TextCompareKv(C, A.data(), Integer(A.size()), B.data(), Integer(B.size()), false), Sign(KA.compare(KB)))
      << UTF8Encode(A) << " vs " << UTF8Encode(B);
  return Sign(KA.compare(KB));
}

std::string Codes(const String& S) {
  std::string R;
  for (wchar_t C : S) R += (C > 32 && C < 127 ? std::string(1, char(C)) : "U+" + std::to_string(unsigned(C))) + " ";
  return R;
}

// Where the Turkish collation departs from Wine's Turkish comparison on purpose: ı, I and İ, which
// Wine takes for variants of i (the alphabet holds), and kana (after all else, by code).
bool TurkishDeparts(Cardinal Lcid, const String& S) {
  return Lcid == Turkish && S.find_first_of(L"ıIİ\u30A2\u3042") != String::npos;
}

// What the collation says of two texts, checked for agreement between its comparison, its keys and
// its prefixes.
Integer Collated(const TTextCollationKv& C, const String& A, const String& B) {
  Integer Ours = TextCompareKv(C, A.data(), Integer(A.size()), B.data(), Integer(B.size()));
  std::string KA, KB;
  TextSortKeyKv(C, A.data(), A.size(), KA);
  TextSortKeyKv(C, B.data(), B.size(), KB);
  EXPECT_EQ(Ours, Sign(KA.compare(KB))) << Codes(A) << " vs " << Codes(B);
  UInt64 NA, NB;
  const std::pair<UInt64, UInt64> PA(TextSortPrefixKv(C, A.data(), A.size(), NA), NA),
      PB(TextSortPrefixKv(C, B.data(), B.size(), NB), NB);
  EXPECT_EQ(PA.first, TextSortPrefixKv(C, A.data(), A.size())) << Codes(A);
  if (Ours < 0) {
    EXPECT_LE(PA, PB) << Codes(A) << " vs " << Codes(B);
  } else if (Ours == 0) {
    EXPECT_EQ(PA, PB) << Codes(A) << " vs " << Codes(B);
  }
  return Ours;
}

const Cardinal Locales[] = {EnglishUS, German, French, Swedish, Turkish};

// Count pairs of texts from Make, ordered by Ours and by the system's comparison (without case with
// NoCase): none may differ (the Turkish departures aside), and the sample must reach different
// texts the system takes for equal.
void ExpectTheSystemsOrder(Cardinal Lcid, bool NoCase, Integer Count,
                           const std::function<std::pair<String, String>()>& Make,
                           const std::function<Integer(const String&, const String&)>& Ours) {
  Integer Differ = 0, Equal = 0;
  for (Integer N = 0; N < Count; ++N) {
    const auto [A, B] = Make();
    const Integer Mine = Ours(A, B);
    if (TurkishDeparts(Lcid, A + B)) continue;
    const Integer System = NoCase ? SystemNoCaseOrder(Lcid, A, B) : SystemOrder(Lcid, A, B);
    Equal += System == 0 && A != B;
    if (Mine != System && ++Differ <= 5)
      ADD_FAILURE() << std::hex << Lcid << ": " << Codes(A) << " vs " << Codes(B) << ": " << Mine << ", system "
                    << System;
  }
  EXPECT_EQ(Differ, 0) << std::hex << Lcid;
  EXPECT_GT(Equal, 0);
}

TEST(LocaleCollation, RandomTextsOrderAsTheSystemCompares) {
  // Letters of several alphabets in both cases, accents precomposed and combining, digits, blanks,
  // hyphens, apostrophes, a soft hyphen (ignored), and kana (weighed in a way keys of single
  // characters cannot show).
  const String Letters = L"aAbBcCeEiIoOsSzZ01 9-'.,\u00AD\u0301\u0308áÁàâäÄåÅéÉèêëíïñÑóöÖøØúüÜýçÇæÆœßğĞşŞıİ\u30A2\u3042";
  for (Cardinal Lcid : Locales) {
    const TTextCollationKv* C = TextCollationKv(Lcid);
    ASSERT_NE(C, nullptr) << std::hex << Lcid;
    std::mt19937 Rng(Lcid);
    auto Text = [&] {
      String S;
      for (Integer N = Integer(Rng() % 8); N > 0; --N) S += Letters[Rng() % Letters.size()];
      return S;
    };
    auto Pair = [&] {
      String A = Text(), B = Rng() % 3 ? Text() : A;
      if (!B.empty() && Rng() % 2) B[Rng() % B.size()] = Letters[Rng() % Letters.size()];
      return std::pair{A, B};
    };
    ExpectTheSystemsOrder(Lcid, false, 20000, Pair, [&](const String& A, const String& B) { return Collated(*C, A, B); });
  }
}

// Every two of these texts, both ways, under each locale: case, accents (also combining), hyphens
// and apostrophes (passed over until all else is equal), ß and ss, digits, empty texts, texts the
// system takes for equal; with and without case.
TEST(LocaleCollation, TrickyTextsOrderAsTheSystemCompares) {
  const std::vector<String> Texts = {
      L"", L"\u00AD", L"a", L"A", L"á", L"Á", L"ä", L"ab", L"a-b", L"ab-", L"-ab", L"a'b", L"a b", L"its", L"it's",
      L"co-op", L"coop", L"Coop", L"ß", L"ss", L"SS", L"straße", L"strasse", L"Strasse", L"STRASSE", L"1", L"10", L"2",
      L"a1", L"a10", L"a2", L"résumé", L"resume", L"Résumé", L"re\u0301sume\u0301", L"naïve", L"naive", L"a\u00ADb",
      L"æ", L"ae", L"Ærø", L"øre", L"Öl", L"ol", L"zz", L"Zebra", L"İzmir", L"Izmir", L"ılık", L"ilik", L"Çay", L"cay",
      L"ア", L"あ", L"aア", L"McDonald", L"Mc Donald", L"O'Brien", L"OBrien"};
  for (Cardinal Lcid : Locales) {
    const TTextCollationKv* C = TextCollationKv(Lcid);
    ASSERT_NE(C, nullptr);
    for (const String& A : Texts)
      for (const String& B : Texts) {
        Integer Ours = Collated(*C, A, B);
        if (!TurkishDeparts(Lcid, A + B)) {
          EXPECT_EQ(Ours, SystemOrder(Lcid, A, B)) << std::hex << Lcid << ": " << Codes(A) << " vs " << Codes(B);
        }
        if (TurkishDeparts(Lcid, A + B)) continue;
        EXPECT_EQ(NoCaseOrder(*C, A, B), SystemNoCaseOrder(Lcid, A, B))
            << std::hex << Lcid << " without case: " << Codes(A) << " vs " << Codes(B);
      }
  }
}

// Without case, as the system compares without case: ß with ss, SS and ẞ; ı and İ letters of their
// own (under a Turkish user the pairs of the Turkish alphabet, below); the small and full-width
// hyphen-minus apart from "-"; Deseret capitals and smalls apart at the first level; full-width,
// superscript and circled forms apart from the plain ones, a full-width capital equal to its small
// letter. Then random texts of such characters, supplementary ones among them, under each locale.
TEST(LocaleCollation, CaseFreeOrderIsTheSystemsWithoutCase) {
  const struct {
    const wchar_t *A, *B;
  } Pairs[] = {
      {L"\u00DF", L"ss"},         {L"\u00DF", L"SS"},         {L"\u00DF", L"\u1E9E"},     {L"stra\u00DFe", L"STRASSE"},
      {L"i", L"\u0131"},          {L"I", L"\u0131"},          {L"a-b", L"a\uFE63b"},       {L"a-b", L"a\uFF0Db"},
      {L"\uFE63", L"\uFF0D"},     {L"\U00010400", L"\U00010428"}, {L"\U00010401x", L"\U00010429X"},
      {L"\uFF21", L"a"},          {L"\uFF21", L"\uFF41"},     {L"\u00B2", L"2"},           {L"\u2461", L"2"},
      {L"x\u00B2", L"X2"},        {L"\u2461", L"\u00B2"},     {L"Ab", L"aB"},              {L"\u00C5", L"\u00E5"},
  };
  const String Letters = L"aAbBiI\u0131\u0130sS\u00DF\u1E9E-\uFE63\uFF0D\uFF21\uFF41\u00B2\u2461\u2082 '2\u00E9\u0301"
                         L"\U00010400\U00010428\U0001F600\U00020000\U0001D400\U0001D41A\u4E2D";
  // The letters as whole characters: a surrogate pair is one.
  std::vector<String> Chars;
  for (size_t I = 0; I < Letters.size(); ++I) {
    const bool Pair = Letters[I] >= 0xD800 && Letters[I] <= 0xDBFF;
    Chars.push_back(Letters.substr(I, Pair ? 2 : 1));
    I += Pair;
  }
  for (Cardinal Lcid : Locales) {
    const TTextCollationKv* C = TextCollationKv(Lcid);
    ASSERT_NE(C, nullptr);
    for (const auto& P : Pairs)
      for (const auto& [A, B] : {std::pair<String, String>{P.A, P.B}, std::pair<String, String>{P.B, P.A}})
        if (!TurkishDeparts(Lcid, A + B)) {
          EXPECT_EQ(NoCaseOrder(*C, A, B), SystemNoCaseOrder(Lcid, A, B))
              << std::hex << Lcid << ": " << Codes(A) << " vs " << Codes(B);
        }
    std::mt19937 Rng(Lcid + 1);
    auto Text = [&] {
      String S;
      for (Integer N = Integer(Rng() % 7); N > 0; --N) S += Chars[Rng() % Chars.size()];
      return S;
    };
    auto Pair = [&] {
      String A = Text(), B = Rng() % 2 ? Text() : A + Chars[Rng() % Chars.size()];
      if (Rng() % 2) B = A.substr(0, A.size() / 2) + Chars[Rng() % Chars.size()];
      return std::pair{A, B};
    };
    ExpectTheSystemsOrder(Lcid, true, 6000, Pair,
                          [&](const String& A, const String& B) { return NoCaseOrder(*C, A, B); });
  }
  // The Turkish alphabet's pairs, where Wine's comparison takes i with I.
  const TTextCollationKv& Tr = *TextCollationKv(Turkish);
  EXPECT_EQ(NoCaseOrder(Tr, L"istanbul", L"İSTANBUL"), 0);
  EXPECT_EQ(NoCaseOrder(Tr, L"ılgaz", L"ILGAZ"), 0);
  EXPECT_LT(NoCaseOrder(Tr, L"ILGAZ", L"ilgaz"), 0);
  EXPECT_LT(NoCaseOrder(Tr, L"Ib", L"İa"), 0);
  EXPECT_EQ(NoCaseOrder(Tr, L"straße", L"STRASSE"), 0);
}

// Czech reads c and h as one letter after h, traditional Spanish ch and ll: keys of single
// characters cannot make that order, so the system compares there.
TEST(LocaleCollation, LocalesReadingTwoLettersAsOneAreLeftToTheSystem) {
  const struct {
    Cardinal Lcid;
    bool Keyed;
  } Cases[] = {{EnglishUS, true}, {German, true}, {French, true}, {Swedish, true}, {Turkish, true}, {0x0405, false},
               {0x040A, false}};
  for (const auto& Case : Cases) EXPECT_EQ(TextCollationKv(Case.Lcid) != nullptr, Case.Keyed) << std::hex << Case.Lcid;
}

// Records of an ID (the name's place) and a NAME, one for each name.
TRecordsListKv* NamesTable(TMemTableDataKv& Data, const std::vector<String>& Names) {
  Data.GetDataStruct()->BuildDataFieldForDef(L"ID", ftInteger, 0, 0);
  Data.GetDataStruct()->BuildDataFieldForDef(L"NAME", ftWideString, 40, 0);
  TRecordsListKv* L = Data.GetRecordsList();
  for (size_t I = 0; I < Names.size(); ++I) {
    TMemoryRecordKv* Rec = L->NewRecord();
    Rec->SetDataValue(0, dvvValueKv, Variant(Integer(I)));
    Rec->SetDataValue(1, dvvValueKv, Variant(Names[I]));
    L->AddRecord(Rec);
  }
  return L;
}

// The names' places in the user's order, equal names by their place.
std::vector<Integer> InSystemOrder(Cardinal User, const std::vector<String>& Names) {
  std::vector<Integer> Order(Names.size());
  for (size_t I = 0; I < Order.size(); ++I) Order[I] = Integer(I);
  std::stable_sort(Order.begin(), Order.end(),
                   [&](Integer A, Integer B) { return SystemOrder(User, Names[size_t(A)], Names[size_t(B)]) < 0; });
  return Order;
}

// The positions an index on NAME hands out, in its order.
std::vector<Integer> IndexedOrder(TRecordsListKv* L) {
  TMTIndexKv* Index = L->GetIndexes()->Add();
  Index->SetFields(L"NAME");
  Index->SetActive(true);
  std::vector<Integer> Indexed;
  for (Integer I = 0; I < Index->GetCount(); ++I) Indexed.push_back(Index->GetItems(I)->RecIndex);
  return Indexed;
}

// An index on a text field and a view sorted by it, under the user's locale, hold the records in
// the order of the system's comparison, equal texts by their position.
TEST(LocaleCollation, IndexAndSortKeepTheUsersOrder) {
  const Cardinal User = SysLocale.DefaultLCID;
  std::vector<String> Names = {L"Zeki", L"zeki", L"a-b", L"ab", L"a'b", L"Ab", L"straße", L"strasse", L"Öl", L"ol",
                               L"résumé", L"re\u0301sume\u0301", L"resume", L"", L"10", L"2", L"a\u00ADb", L"ア",
                               L"İzmir", L"Izmir", L"ılık", L"ilik", L"Çay", L"cay", L"McDonald", L"Mc Donald"};
  std::mt19937 Rng(7);
  const String Letters = L"abcdefghjklmnoprstuvyzçöüéABCDEFGHJKLMNOPRSTUVYZÇÖÜ";
  for (Integer N = 0; N < 400; ++N) {
    String S;
    for (Integer K = 6 + Integer(Rng() % 5); K > 0; --K) S += Letters[Rng() % Letters.size()];
    Names.push_back(S);
  }
  Names.erase(std::remove_if(Names.begin(), Names.end(), [&](const String& S) { return TurkishDeparts(User, S); }),
              Names.end());
  TMemTableDataKv Data(nullptr);
  TRecordsListKv* L = NamesTable(Data, Names);
  const std::vector<Integer> Expected = InSystemOrder(User, Names);
  EXPECT_EQ(IndexedOrder(L), Expected);
  TRecordsViewKv View(nullptr);
  View.SetMemTableData(&Data);
  View.SetSortOrder(L"NAME");
  std::vector<Integer> Sorted;
  for (Integer I = 0; I < View.Count(); ++I) Sorted.push_back(View.Rec(I)->GetDataValue(0, dvvValueKv).AsInteger());
  EXPECT_EQ(Sorted, Expected);
}

// Full names and a number, 20 to 30 characters sharing their first words, under each locale and
// in an index under the user's: the numbers before the keys (their first eighteen letters) agree
// with the comparison, and the index holds the system's order. The words hold what parts the
// numbers' letters (a space, a dot, symbols, a hyphen, an apostrophe, an accent also combining,
// ß and ss, a soft hyphen) and the names repeat, so that equal names go by their position.
TEST(LocaleCollation, NamesSharingTheirFirstWordsKeepTheUsersOrder) {
  const String Given[] = {L"Ayşe", L"ayşe", L"Ayse", L"Nur", L"Ömer", L"Şükrü", L"Çağla", L"Renée", L"Rene\u0301e", L"A."};
  const String Surnames[] = {L"Öztürk", L"Özdemir", L"Kaya-Demir", L"Kaya Demir", L"Kaya & Acar", L"Kaya + Demir",
                             L"Kaya @ Acar", L"Kaya # Demir", L"O'Neal", L"Oneal", L"Strauß", L"Strauss",
                             L"Güne\u00ADş", L"Güneş"};
  std::mt19937 Rng(18);
  std::vector<String> Names;
  while (Names.size() < 600) {
    String S = Given[Rng() % std::size(Given)] + L" ";
    if (Rng() % 2) S += Given[Rng() % std::size(Given)] + L" ";
    S += Surnames[Rng() % std::size(Surnames)] + L" " + std::to_wstring(Rng() % 40 * 1000 + Rng() % 3);
    if (S.size() >= 20 && S.size() <= 30) Names.push_back(S);
  }
  const Cardinal User = SysLocale.DefaultLCID;
  TMemTableDataKv Data(nullptr);
  TRecordsListKv* L = NamesTable(Data, Names);
  const std::vector<Integer> Expected = InSystemOrder(User, Names);
  EXPECT_EQ(IndexedOrder(L), Expected);
  // Neighbours in that order share the most letters.
  for (Cardinal Lcid : Locales)
    for (size_t I = 0; I + 1 < Expected.size(); ++I) {
      Collated(*TextCollationKv(Lcid), Names[size_t(Expected[I])], Names[size_t(Expected[I + 1])]);
      Collated(*TextCollationKv(Lcid), Names[I], Names[I + 1]);
    }
}

// A sort of thousands of records, in both cases: the first keys short, the later ones long (their
// bytes past the first 16 outgrow the room judged from the first keys).
TEST(LocaleCollation, LongSortsKeepTheUsersOrder) {
  const Cardinal User = SysLocale.DefaultLCID;
  const String Letters = L"abcçdefgğhıijklmnoöprsştuüvyzéABCÇDEFGĞHIİJKLMNOÖPRSŞTUÜVYZÉ";
  std::mt19937 Rng(11);
  std::vector<String> Names;
  for (Integer N = 0; N < 3000; ++N) {
    String S;
    for (Integer K = N < 1200 ? 1 + Integer(Rng() % 3) : 8 + Integer(Rng() % 13); K > 0; --K)
      S += Letters[Rng() % Letters.size()];
    if (!TurkishDeparts(User, S)) Names.push_back(S);
  }
  TMemTableDataKv Data(nullptr);
  NamesTable(Data, Names);
  for (bool CaseIns : {false, true}) {
    std::vector<Integer> Expected(Names.size());
    for (size_t I = 0; I < Expected.size(); ++I) Expected[I] = Integer(I);
    std::stable_sort(Expected.begin(), Expected.end(), [&](Integer A, Integer B) {
      const String &NA = Names[size_t(A)], &NB = Names[size_t(B)];
      return (CaseIns ? SystemNoCaseOrder(User, NA, NB) : SystemOrder(User, NA, NB)) < 0;
    });
    TRecordsViewKv View(nullptr);
    View.SetMemTableData(&Data);
    View.SetSortOrderCaseInsensitive(CaseIns);
    View.SetSortOrder(L"NAME");
    std::vector<Integer> Sorted;
    for (Integer I = 0; I < View.Count(); ++I) Sorted.push_back(View.Rec(I)->GetDataValue(0, dvvValueKv).AsInteger());
    EXPECT_EQ(Sorted, Expected) << "case-free: " << CaseIns;
  }
}

}  // namespace localecollation
