// The locale's upper-case table against AnsiUpperCase, which it stands in for.

#include "kvlib/foundation/LocaleUpperKv.h"

#include <gtest/gtest.h>

#include "framework/SysUtils.h"
#include "tests/framework/sysutils/LocaleScope.h"

namespace {

// The table is indexed by the code unit itself with no range check, so it must have an entry for
// every unit up to 0xFFFF. Units map one to one, so the result is as long as S.
String ThroughTable(const Char* Table, const String& S) {
  String R = S;
  for (Char& C : R) C = Table[C];
  return R;
}

}  // namespace

// Every unit, in an order other than the table's making (neighbours differ), mapped as one text.
TEST(LocaleUpperTable, MapsEveryUnitAsTheWholeTextIsMapped) {
  for (Cardinal Locale : {Turkish, English, Cardinal(0x0407)}) {
    LocaleScope Scope(Locale);
    const Char* Table = LocaleUpperTableKv();
    ASSERT_NE(Table, nullptr) << Locale;
    String All;
    // Leaves out 0 and the surrogates D800 to DFFF; the two checks after the comparison sample
    // those.
    for (Integer C = 0xFFFF; C >= 1; --C)
      if (C < 0xD800 || C > 0xDFFF) All.push_back(Char(C));
    EXPECT_TRUE(ThroughTable(Table, All) == AnsiUpperCase(All)) << Locale;
    EXPECT_EQ(Table[0], Char(0));
    EXPECT_EQ(Table[0xD83D], Char(0xD83D));
  }
}

TEST(LocaleUpperTable, FollowsTheLocale) {
  const struct {
    Cardinal Locale;
    const wchar_t* Text;
    const wchar_t* Upper;
  } Cases[] = {
      {Turkish, L"istanbul ılgaz Çiğdem", L"İSTANBUL ILGAZ ÇİĞDEM"},
      {English, L"istanbul ılgaz", L"ISTANBUL ILGAZ"},
      {Turkish, L"straße", L"STRAßE"},
  };
  for (const auto& C : Cases) {
    // The table is fetched anew inside each scope, because the same "i" must give "İ" under
    // Turkish and "I" under English.
    LocaleScope Scope(C.Locale);
    EXPECT_EQ(ThroughTable(LocaleUpperTableKv(), C.Text), String(C.Upper)) << C.Text;
    EXPECT_EQ(AnsiUpperCase(C.Text), String(C.Upper)) << C.Text;
  }
}

TEST(LocaleUpperTable, FindsSurrogates) {
  const String Plain = L"Ankara", Emoji = L"An\xD83D\xDE00kara";
  EXPECT_FALSE(HasSurrogateKv(Plain.data(), Plain.size()));
  EXPECT_TRUE(HasSurrogateKv(Emoji.data(), Emoji.size()));
  // Index 3 holds DE00, the second half of the pair, so half a pair on its own must be found too.
  EXPECT_TRUE(HasSurrogateKv(Emoji.data() + 3, 1));
}
