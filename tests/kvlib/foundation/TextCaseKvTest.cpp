// The family's one case rule: the Turkish capitals under every user, compared as texts with case
// are, so that characters the collation ignores count alike with the case ignored or not.

#include "kvlib/foundation/TextCaseKv.h"

#include <gtest/gtest.h>

#include "framework/SysUtils.h"
#include "tests/framework/sysutils/LocaleScope.h"

namespace {

String ThroughTable(const String& S) {
  String R = S;
  for (Char& C : R) C = TextCaseTableKv()[C];
  return R;
}

}  // namespace

// Every unit, in an order other than the table's making (neighbours differ), as a Turkish user's
// AnsiUpperCase maps the whole text, whoever the user is.
TEST(TextCaseTable, IsTheTurkishUpperCaseUnderEveryUser) {
  String All;
  for (Integer C = 0xFFFF; C >= 1; --C)
    if (C < 0xD800 || C > 0xDFFF) All.push_back(Char(C));
  String Turkish;
  {
    LocaleScope Scope(::Turkish);
    Turkish = AnsiUpperCase(All);
  }
  for (Cardinal Locale : {::Turkish, English, Cardinal(0x0407)}) {
    LocaleScope Scope(Locale);
    EXPECT_TRUE(ThroughTable(All) == Turkish) << Locale;
    EXPECT_TRUE(TextCaseUpperKv(All) == Turkish) << Locale;
    EXPECT_EQ(TextCaseTableKv()[0], Char(0));
    EXPECT_EQ(TextCaseTableKv()[0xD83D], Char(0xD83D));
  }
}

// The pairs under both users: i with İ and ı with I, never i with I; the other letters as every
// locale pairs them; a surrogate pair by its own capital; the characters the collation passes
// over (a soft hyphen, U+FEFF, U+200D, U+FFFD) as the comparison with case passes over them.
TEST(TextCaseTable, PairsTheSameLettersUnderEveryUser) {
  const struct {
    const wchar_t *A, *B;
    bool Same;
  } Cases[] = {
      {L"istanbul", L"İSTANBUL", true},   {L"ılgaz", L"ILGAZ", true},      {L"ilgaz", L"ILGAZ", false},
      {L"ılgaz", L"İLGAZ", false},        {L"iğne", L"İĞNE", true},        {L"İğne", L"iĞNE", true},
      {L"çorum", L"ÇORUM", true},         {L"şişli", L"ŞİŞLİ", true},      {L"Ankara", L"aNKARA", true},
      {L"kuş", L"kus", false},            {L"a", L"b", false},             {L"\U00010428", L"\U00010400", true},
      {L"A\u00ADB", L"ab", true},         {L"A\uFEFFB", L"ab", true},      {L"A\u200DB", L"aB", true},
      {L"A\uFFFDB", L"Ab", true},         {L"", L"\u00AD", true},
  };
  for (Cardinal Locale : {::Turkish, English}) {
    LocaleScope Scope(Locale);
    for (const auto& C : Cases) {
      EXPECT_EQ(TextCompareNoCaseKv(C.A, C.B) == 0, C.Same) << Locale << ": " << C.A << " / " << C.B;
      EXPECT_EQ(TextCompareNoCaseKv(C.B, C.A) == 0, C.Same) << Locale << ": " << C.B << " / " << C.A;
      // Texts equal with case are equal without it.
      if (AnsiCompareStr(C.A, C.B) == 0) EXPECT_TRUE(C.Same) << Locale << ": " << C.A;
    }
    // An order, not only equality: the capitals' order with case.
    EXPECT_LT(TextCompareNoCaseKv(L"ankara", L"BURSA"), 0);
    EXPECT_GT(TextCompareNoCaseKv(L"Zonguldak", L"bursa"), 0);
  }
}

TEST(TextCaseTable, FindsSurrogates) {
  const String Plain = L"Ankara", Emoji = L"An\xD83D\xDE00kara";
  EXPECT_FALSE(HasSurrogateKv(Plain.data(), Plain.size()));
  EXPECT_TRUE(HasSurrogateKv(Emoji.data(), Emoji.size()));
  EXPECT_TRUE(HasSurrogateKv(Emoji.data() + 3, 1));
}
