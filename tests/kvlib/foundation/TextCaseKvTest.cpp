// The family's comparison of texts, one per user: under a Turkish user the Turkish pairs (i with İ,
// ı with I, never i with I), under any other those of the system's comparison without case (i with
// I; ı and İ letters of their own; ß equal to ss); the characters the collation passes over
// counted alike with the case ignored or not. Run under an English, a Turkish and a German user.

#include "kvlib/foundation/TextCaseKv.h"

#include <gtest/gtest.h>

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
