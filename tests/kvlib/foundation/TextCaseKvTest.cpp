// The family's comparison of texts, one per user: under a Turkish user the Turkish pairs (i with İ,
// ı with I, never i with I), under any other those of the system's comparison without case (i with
// I; ı and İ letters of their own; ß equal to ss); the characters the collation passes over
// counted alike with the case ignored or not. Run under an English, a Turkish and a German user.

#include "kvlib/foundation/TextCaseKv.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "framework/SysUtils.h"
#include "framework/WinApi.h"
#include "kvlib/memtable/memtabledata/Collation.h"

namespace textcasetest {

bool TurkishUser() { return (UserCollationLcidKv() & 0x3FF) == 0x1F; }

String HexUnits(const String& S) {
  String R;
  for (Char C : S) R += IntToHex(Integer(C), 4) + L" ";
  return R;
}

}  // namespace textcasetest

// Every unit's capital is one the user's comparison without case takes for it; under a user other
// than a Turkish one, one the system's comparison without case takes for it too, and every unit the
// system's capital of which it takes for it has that capital. Each unit maps alone: the text of all
// of them maps as each does.
TEST(TextCaseTable, PairsEachUnitWithTheCapitalTheUsersComparisonTakesForIt) {
  const Char* Table = TextCaseTableKv();
  EXPECT_EQ(Table[0], Char(0));
  EXPECT_EQ(Table[0xD83D], Char(0xD83D));
  const Cardinal User = UserCollationLcidKv();
  String All;
  for (Integer C = 0xFFFF; C >= 1; --C)
    if (C < 0xD800 || C > 0xDFFF) All.push_back(Char(C));
  const String Upper = TextCaseUpperKv(All);
  Integer Pairs = 0;
  for (size_t I = 0; I < All.size(); ++I) {
    const Char C = All[I], U = Table[C];
    ASSERT_EQ(Upper[I], U) << textcasetest::HexUnits(String(1, C));
    if (U == C) continue;
    ++Pairs;
    EXPECT_EQ(TextCompareNoCaseKv(&C, 1, &U, 1), 0) << textcasetest::HexUnits(String(1, C) + U);
    if (textcasetest::TurkishUser()) continue;
    EXPECT_EQ(CompareStringW(User, NORM_IGNORECASE, &C, 1, &U, 1), CSTR_EQUAL) << textcasetest::HexUnits(String(1, C) + U);
  }
  EXPECT_GT(Pairs, 1000);
  if (textcasetest::TurkishUser()) return;
  for (Char C : All) {
    Char U = C;
    if (LCMapStringW(User, LCMAP_UPPERCASE | LCMAP_LINGUISTIC_CASING, &C, 1, &U, 1) != 1 || U == C) continue;
    const Word* Weights = TextFirstWeightsKv(*UserTextCollationKv());
    const bool Composing = (Weights[C] == TextWeightComposingKv) != (Weights[U] == TextWeightComposingKv);
    if (CompareStringW(User, NORM_IGNORECASE, &C, 1, &U, 1) == CSTR_EQUAL && !Composing) {
      EXPECT_EQ(Table[C], U) << textcasetest::HexUnits(String(1, C) + U);
    }
  }
}

// The pairs of each user, whole texts and capitals; a surrogate pair by its own capital, where the
// comparison pairs them; the
// characters the collation passes over (a soft hyphen, U+FEFF, U+200D, U+FFFD) as the comparison
// with case passes over them; ß, which has no capital of one unit, equal to ss and SS.
TEST(TextCaseTable, PairsTheUsersLetters) {
  const struct {
    const wchar_t *A, *B;
    bool Turkish, Other;  // the same without case for a Turkish user, for any other
  } Cases[] = {
      {L"istanbul", L"İSTANBUL", true, false}, {L"ılgaz", L"ILGAZ", true, false},  {L"ilgaz", L"ILGAZ", false, true},
      {L"ılgaz", L"İLGAZ", false, false},      {L"iğne", L"İĞNE", true, false},    {L"İğne", L"iĞNE", true, false},
      {L"isabel", L"ISABEL", false, true},     {L"Isabel", L"ısabel", true, false}, {L"çorum", L"ÇORUM", true, true},
      {L"şişli", L"ŞİŞLİ", true, false},       {L"Ankara", L"aNKARA", true, true},  {L"kuş", L"kus", false, false},
      {L"a", L"b", false, false},              {L"\U00010428", L"\U00010400", false, false},
      {L"straße", L"STRASSE", true, true},     {L"ß", L"ss", true, true},          {L"ß", L"\u1E9E", true, true},
      {L"A\u00ADB", L"ab", true, true},        {L"A\uFEFFB", L"ab", true, true},    {L"A\u200DB", L"aB", true, true},
      {L"A\uFFFDB", L"Ab", true, true},        {L"", L"\u00AD", true, true},        {L"\uFF21", L"\uFF41", true, true},
      {L"\uFF21", L"a", false, false},
  };
  const bool Turkish = textcasetest::TurkishUser();
  for (const auto& C : Cases) {
    const bool Same = Turkish ? C.Turkish : C.Other;
    EXPECT_EQ(TextCompareNoCaseKv(C.A, C.B) == 0, Same) << C.A << " / " << C.B;
    EXPECT_EQ(TextCompareNoCaseKv(C.B, C.A) == 0, Same) << C.B << " / " << C.A;
    // Texts equal with case are equal without it.
    if (TextCompareWithCaseKv(C.A, C.B) == 0) {
      EXPECT_TRUE(Same) << C.A;
    }
  }
  EXPECT_EQ(TextCaseUpperKv(String(L"isabel ılgaz")), Turkish ? L"İSABEL ILGAZ" : L"ISABEL ıLGAZ");
  EXPECT_EQ(TextCaseUpperKv(String(L"İ I ß ǆ")), L"İ I ß Ǆ");
  // Deseret's capitals and smalls differ at the first level, with case or without: no pair.
  EXPECT_EQ(TextCaseUpperKv(String(L"\U00010428")), L"\U00010428");
  // An order, not only equality.
  EXPECT_LT(TextCompareNoCaseKv(L"ankara", L"BURSA"), 0);
  EXPECT_GT(TextCompareNoCaseKv(L"Zonguldak", L"bursa"), 0);
  EXPECT_LT(TextCompareWithCaseKv(L"ankara", L"Ankara"), 0);
  // The Turkish alphabet's ı before i, with case and without; elsewhere ı an i with an accent.
  EXPECT_EQ(TextCompareWithCaseKv(L"ıb", L"ia") < 0, Turkish);
  EXPECT_EQ(TextCompareNoCaseKv(L"Ib", L"İa") < 0, Turkish);
}

TEST(TextCaseTable, FindsSurrogates) {
  const String Plain = L"Ankara", Emoji = L"An\xD83D\xDE00kara";
  EXPECT_FALSE(HasSurrogateKv(Plain.data(), Plain.size()));
  EXPECT_TRUE(HasSurrogateKv(Emoji.data(), Emoji.size()));
  EXPECT_TRUE(HasSurrogateKv(Emoji.data() + 3, 1));
}

namespace textcasetest {

// The characters of a text a run may not split: a pair of surrogates, a letter and its accents.
std::vector<std::pair<size_t, size_t>> Characters(const std::wstring& S) {
  std::vector<std::pair<size_t, size_t>> R;
  const TTextCollationKv* C = UserTextCollationKv();
  const Word* First = C ? TextFirstWeightsKv(*C) : nullptr;
  for (size_t I = 0; I < S.size();) {
    const Word U = Word(S[I]);
    const bool Accent = First ? First[U] == TextWeightComposingKv : U >= 0x0300 && U <= 0x036F;
    if (Accent && !R.empty()) {
      R.back().second = ++I;
      continue;
    }
    const bool Pair = U >= 0xD800 && U <= 0xDBFF && I + 1 < S.size() && S[I + 1] >= 0xDC00 && S[I + 1] <= 0xDFFF;
    R.push_back({I, I + (Pair ? 2 : 1)});
    I += Pair ? 2 : 1;
  }
  return R;
}

// The long way: every run of characters compared with the part by the comparison without case.
// Where: 0 anywhere, 1 at the start, 2 at the end. A part the comparison takes for the empty text
// is found in every text, as the empty part is.
bool AnyRunEqual(const std::wstring& S, const std::wstring& Part, int Where) {
  if (TextCompareNoCaseKv(Part.data(), Part.size(), L"", 0) == 0) return true;
  const auto Chars = Characters(S);
  for (size_t I = 0; I < Chars.size(); ++I)
    for (size_t J = I; J < Chars.size(); ++J) {
      if ((Where == 1 && I != 0) || (Where == 2 && J + 1 != Chars.size())) continue;
      const size_t From = Chars[I].first, To = Chars[J].second;
      if (TextCompareNoCaseKv(S.data() + From, To - From, Part.data(), Part.size()) == 0) return true;
    }
  return false;
}

}  // namespace textcasetest

// A part is found without case in every text holding a run of characters that the user's
// comparison without case takes for equal to it (the characters it passes over passed over, a
// letter with combining accents as one character, ß as ss where the user's comparison takes them
// for equal), and in no other: the same answer as comparing every run, for anywhere, the start and
// the end, on texts of letters, accents, passed-over characters, hyphens, expansions and surrogates.
TEST(TextCaseTable, APartIsFoundInEveryTextHoldingARunEqualToItWithoutCase) {
  using namespace textcasetest;
  // Cases a user meets, found wherever the user's comparison finds the whole text equal.
  const std::pair<const wchar_t*, const wchar_t*> Met[] = {
      {L"co\u00ADop", L"coop"},   {L"Co\u00ADop Market", L"COOP"},   {L"i\u0307sa", L"\u0130sa"},
      {L"Stra\u00DFe", L"STRASSE"}, {L"Hauptstra\u00DFe 5", L"strasse"}, {L"STRASSE", L"stra\u00DFe"},
      {L"e\u0301lan", L"\u00C9LAN"}, {L"\uFEFFAli", L"al"},            {L"Ay\u015Fe", L"AY\u015EE"},
      {L"c\u0327ay", L"\u00C7AY"},  {L"\u0131s\u0131k", L"ISIK"},     {L"i\u015Fik", L"\u0130\u015E"}};
  for (const auto& [Text, Part] : Met) {
    SCOPED_TRACE(UTF8Encode(String(Text) + L" / " + Part));
    const TTextPartKv P(Part);
    EXPECT_EQ(P.Find(Text) >= 0, AnyRunEqual(Text, Part, 0));
  }
  // The texts under the users whose comparison takes them for equal.
  EXPECT_EQ(TTextPartKv(L"coop").Find(L"co\u00ADop"), 0);
  if (TextCompareNoCaseKv(String(L"Stra\u00DFe"), String(L"STRASSE")) == 0) {
    EXPECT_GE(TTextPartKv(L"STRASSE").Find(L"Hauptstra\u00DFe 5"), 0);
    EXPECT_TRUE(TTextPartKv(L"strasse").Ends(L"Hauptstra\u00DFe"));
  }
  // Random texts and parts: a part of the text, or a text of its own.
  static const std::wstring Letters = L"aAbBcC\u00E7\u00C7\u011F\u011EsS\u015F\u015EiI\u0131\u0130 ";
  static const wchar_t* const Extras[] = {L"\u0327", L"\u0301", L"\u0307", L"-",         L"\u00AD", L"\uFEFF",
                                          L"\u200D", L"\u00DF", L"ss",     L"\U00010428", L"'",      L".",
                                          // a digit, and the tone letters Wine's comparison takes for it
                                          L"5",       L"\u01BC", L"\u01BD"};
  std::mt19937 Rnd(175);
  auto Text = [&](size_t Most) {
    std::wstring S;
    for (size_t N = 1 + Rnd() % Most; N > 0; --N) {
      if (Rnd() % 4 == 0) S += Extras[Rnd() % std::size(Extras)];
      else S += Letters[Rnd() % Letters.size()];
    }
    return S;
  };
  for (Integer Round = 0; Round < 3000 && !HasFailure(); ++Round) {
    const std::wstring S = Text(8);
    std::wstring Part;
    if (Rnd() % 2 == 0) {
      const size_t From = Rnd() % S.size();
      Part = S.substr(From, 1 + Rnd() % (S.size() - From));
      // Other letters in other case, as a user types them.
      for (wchar_t& C : Part)
        if (Rnd() % 2 == 0) C = wchar_t(Rnd() % 2 ? TextCaseUpperKv(String(1, C))[0] : TextCaseLowerKv(String(1, C))[0]);
    } else {
      Part = Text(3);
    }
    const TTextPartKv P(Part);
    size_t Length = 0;
    const Integer At = P.Find(S.data(), S.size(), &Length);
    SCOPED_TRACE(UTF8Encode(String(L"'") + S + L"' / '" + Part + L"'"));
    ASSERT_EQ(At >= 0, AnyRunEqual(S, Part, 0));
    if (At >= 0) {
      ASSERT_EQ(TextCompareNoCaseKv(S.data() + At, Length, Part.data(), Part.size()), 0);
    }
    ASSERT_EQ(P.Begins(S.data(), S.size()), AnyRunEqual(S, Part, 1));
    ASSERT_EQ(P.Ends(S.data(), S.size()), AnyRunEqual(S, Part, 2));
    // The filters' shortcut, which stops at the first hit of the capitals it can trust.
    ASSERT_EQ(P.Holds(S.data(), S.size()), At >= 0);
    ASSERT_EQ(P.Holds(S.data(), S.size(), true), AnyRunEqual(S, Part, 1));
  }
}
