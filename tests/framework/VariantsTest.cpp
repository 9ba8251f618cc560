/*
 * Pins down how Variant behaves: the kind each value gets, conversions, operators, comparisons,
 * arrays, and the passage to and from OLE's VARIANT. Most tests are tables of variants run through
 * one operation, and the Text helper turns each result into a "kind:text" string so that one
 * comparison covers both. The fixture fixes the global format settings for each test and puts the
 * old ones back, since number and date texts depend on them. Other tests watch ownership: which
 * variants share a text or an interface, when a text may be rewritten in place, and who releases
 * an OLE value.
 */
#include <gtest/gtest.h>

#include <cwchar>
#include <thread>

#include "framework/FMTBcd.h"
#include "framework/SysUtils.h"
#include "framework/Variants.h"
#include "framework/WinShell.h"

namespace {

// Number and date texts in these tests assume these settings, whatever the machine's locale.
class VariantsTest : public ::testing::Test {
 protected:
  // FormatSettings is global, so these writes reach every conversion in the process until
  // TearDown.
  void SetUp() override {
    FormatSettings.DecimalSeparator = L'.';
    FormatSettings.ThousandSeparator = L',';
    FormatSettings.DateSeparator = L'-';
    FormatSettings.TimeSeparator = L':';
    FormatSettings.ShortDateFormat = L"yyyy-mm-dd";
    FormatSettings.LongTimeFormat = L"hh:nn:ss";
  }
  // Runs after a fatal assertion too, so a failing test does not leave its settings to the next
  // one.
  void TearDown() override { FormatSettings = FSaved; }

 private:
  // Initialised while the fixture is constructed, which comes before SetUp, so it holds the
  // settings as they were. GoogleTest makes a fresh fixture for each test.
  TFormatSettings FSaved = FormatSettings;
};

// Gives "kind:text" in UTF-8, so that results compare with plain literals and print readably. A
// variant that has no text gives the error's message in angle brackets instead of letting the
// exception end the test.
std::string Text(const Variant& V) {
  try {
    return UTF8Encode(VarTypeAsText(V.Type()) + L":" + VarToStr(V));
  } catch (const Exception& E) {
    return UTF8Encode(VarTypeAsText(V.Type()) + L":<" + E.Message() + L">");
  }
}

// The whole part counts days and the fraction is the part of the day, so .5 is noon. A whole value
// such as 45417.0 prints without a time.
const TDateTime May5 = TDateTime(45417.5);  // 2024-05-05 12:00

// ---- Kinds ------------------------------------------------------------------------------------

TEST_F(VariantsTest, EveryConstructorGivesTheKindAndTextOfItsType) {
  struct Case {
    Variant V;
    TVarType Type;
    const char* Text;
  };
  const Case Cases[] = {
      {Variant(), varEmpty, "Empty:"},
      {Null, varNull, "Null:"},
      {Variant(short(-7)), varSmallint, "Smallint:-7"},
      {Variant(42), varInteger, "Integer:42"},
      {Variant(1.5f), varSingle, "Single:1.5"},
      {Variant(0.1), varDouble, "Double:0.1"},
      {Variant(Currency(12.3456)), varCurrency, "Currency:12.3456"},
      {Variant(May5), varDate, "Date:2024-05-05 12:00:00"},
      {Variant(TDateTime(45417.0)), varDate, "Date:2024-05-05"},
      {Variant(L"Şişli"), varUString, "UnicodeString:Şişli"},
      {Variant(String(L"x")), varUString, "UnicodeString:x"},
      {Variant(L'ç'), varUString, "UnicodeString:ç"},
      {Variant(AnsiString("abc")), varString, "String:abc"},
      {Variant(true), varBoolean, "Boolean:True"},
      {Variant(false), varBoolean, "Boolean:False"},
      {Variant((signed char)-5), varShortInt, "ShortInt:-5"},
      {Variant((unsigned char)200), varByte, "Byte:200"},
      {Variant((unsigned short)65535), varWord, "Word:65535"},
      {Variant(4000000000u), varLongWord, "LongWord:4000000000"},
      {Variant(Int64(-9000000000)), varInt64, "Int64:-9000000000"},
      {Variant(UInt64(18000000000000000000ull)), varUInt64, "UInt64:18000000000000000000"},
      {EmptyParam, varError, "Error:<Could not convert variant of type (Error) into type (UnicodeString)>"},
  };
  for (const auto& C : Cases) {
    // Checked apart from the text, so a wrong kind is reported even if the kind names were mixed
    // up as well.
    EXPECT_EQ(VarType(C.V), C.Type) << C.Text;
    EXPECT_EQ(Text(C.V), C.Text);
  }
}

// An argument of a list ("array of const") is the Variant its value makes, of the same kind and
// text, with texts and variants read in place.
template <class T>
void ExpectArgAsVariant(const T& Value) {
  // Builds the argument and the variant from the same value and asks both the same questions.
  // Value must outlive A, because the argument may read the text where it lies.
  const TVarArg A(Value);
  const Variant V(Value);
  EXPECT_EQ(A.Type(), V.Type()) << Text(V);
  EXPECT_EQ(Text(A.ToVariant()), Text(V));
  EXPECT_EQ(A.IsNull(), V.IsNull()) << Text(V);
  EXPECT_EQ(A.IsEmpty(), V.IsEmpty()) << Text(V);
  const String* S = V.StringData();
  // Kinds without text of their own have no StringData, and for them the argument's Text must be
  // empty.
  EXPECT_EQ(String(A.Text()), S ? *S : String()) << Text(V);
}

TEST_F(VariantsTest, AnArgumentIsTheVariantItsValueMakes) {
  // The third text has a zero character in its middle and is given with its length, so a routine
  // that stops at the first zero would cut it to one character. The last is long enough that no
  // small built-in buffer is likely to hide a mistake.
  const String Texts[] = {String(), L"Şişli", String(L"a\0b", 3), String(3000, L'ğ')};
  for (const String& S : Texts) ExpectArgAsVariant(S);
  // The template takes a reference, so the literal arrives as an array of characters and not as a
  // pointer; the null pointer below covers the other form.
  ExpectArgAsVariant(L"İstanbul");
  const wchar_t* None = nullptr;
  ExpectArgAsVariant(None);
  ExpectArgAsVariant(L'ç');
  ExpectArgAsVariant(AnsiString("abc"));
  ExpectArgAsVariant(short(-7));
  ExpectArgAsVariant(42);
  ExpectArgAsVariant(4000000000u);
  ExpectArgAsVariant(Int64(-9000000000));
  ExpectArgAsVariant(UInt64(18000000000000000000ull));
  ExpectArgAsVariant((unsigned char)200);
  // Plain char is a type of its own in C++, distinct from signed char and unsigned char, and so
  // needs its own check.
  ExpectArgAsVariant('a');
  ExpectArgAsVariant(1.5f);
  ExpectArgAsVariant(0.1);
  ExpectArgAsVariant(Currency(12.3456));
  ExpectArgAsVariant(May5);
  ExpectArgAsVariant(true);
  ExpectArgAsVariant(Null);
  ExpectArgAsVariant(Unassigned);
  ExpectArgAsVariant(EmptyParam);
  ExpectArgAsVariant(Variant(L"metin"));
  ExpectArgAsVariant(VarArrayOf({1, L"iki"}));
  // A variant's text is read where the variant keeps it; a String's where the String does.
  const Variant V(L"yerinde");
  // Equal addresses prove that no copy was made, which equal texts would not.
  EXPECT_EQ(TVarArg(V).Text().data(), V.StringData()->data());
  EXPECT_EQ(TVarArg(Texts[1]).Text().data(), Texts[1].data());
}

TEST_F(VariantsTest, NullAndUnassignedStayDistinct) {
  Variant N = Null, U = Unassigned;
  EXPECT_TRUE(VarIsNull(N));
  EXPECT_FALSE(VarIsEmpty(N));
  EXPECT_FALSE(VarIsClear(N));
  EXPECT_TRUE(VarIsEmpty(U));
  EXPECT_TRUE(VarIsClear(U));
  EXPECT_FALSE(VarIsNull(U));
  EXPECT_TRUE(VarIsEmptyParam(EmptyParam));
  // EmptyParam is a third state: neither Null nor Unassigned answers to its test, nor it to
  // theirs.
  EXPECT_FALSE(VarIsEmptyParam(N) || VarIsEmptyParam(U) || VarIsNull(EmptyParam) || VarIsEmpty(EmptyParam));

  EXPECT_EQ(VarToStr(N), L"");
  EXPECT_EQ(VarToStrDef(N, L"(yok)"), L"(yok)");
  // The default replaces Null alone; Unassigned still gives its own empty text.
  EXPECT_EQ(VarToStrDef(U, L"(yok)"), L"");
  EXPECT_EQ(U.AsInteger(), 0);
  EXPECT_FALSE(U.AsBoolean());
  // Unassigned converts to 0 or False, while Null refuses every named conversion tried here.
  // VarToStr above is the lenient way to get a text from it.
  EXPECT_THROW(N.AsInteger(), EVariantTypeCastError);
  EXPECT_THROW(N.AsBoolean(), EVariantTypeCastError);  // a Null filter result is no Boolean
  EXPECT_THROW(N.AsString(), EVariantTypeCastError);

  EXPECT_TRUE(N == Null);
  EXPECT_FALSE(N == U);
  EXPECT_FALSE(N == Variant(0));
  EXPECT_TRUE(U == Variant(0));  // Unassigned meets a number as 0
  EXPECT_TRUE(VarSameValue(N, Null));
  // VarSameValue does not turn Unassigned into 0 as the == operator does, so the same pair is
  // equal above and different here.
  EXPECT_FALSE(VarSameValue(U, Variant(0)));
  EXPECT_FALSE(VarSameValue(N, U));
}

TEST_F(VariantsTest, KindPredicatesFollowTheFramework) {
  struct Case {
    Variant V;
    bool Ordinal, Float, Numeric, Str;
  };
  // A Boolean counts as ordinal and numeric. A date is neither float nor numeric, although it is
  // kept as a floating-point day count.
  const Case Cases[] = {
      {Variant(1), true, false, true, false},          {Variant(true), true, false, true, false},
      {Variant(UInt64(1)), true, false, true, false},  {Variant(1.0), false, true, true, false},
      {Variant(Currency(1)), false, true, true, false}, {Variant(May5), false, false, false, false},
      {Variant(L"1"), false, false, false, true},      {Variant(AnsiString("1")), false, false, false, true},
      {Null, false, false, false, false},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(VarIsOrdinal(C.V), C.Ordinal) << Text(C.V);
    EXPECT_EQ(VarIsFloat(C.V), C.Float) << Text(C.V);
    EXPECT_EQ(VarIsNumeric(C.V), C.Numeric) << Text(C.V);
    EXPECT_EQ(VarIsStr(C.V), C.Str) << Text(C.V);
  }
  EXPECT_TRUE(VarIsType(Variant(1), {varSmallint, varInteger}));
  EXPECT_FALSE(VarIsType(Variant(1), varInt64));
}

// ---- Conversions ------------------------------------------------------------------------------

TEST_F(VariantsTest, StringDataShowsTheTextOfStringKindsOnly) {
  // The empty string is in the list because it must still give a pointer: nullptr means that the
  // kind is not a string, not that the text is empty.
  const Variant Texts[] = {Variant(L"Şişli"), Variant(AnsiString("abc")), VarAsType(Variant(L"İğne"), varOleStr),
                           Variant(String())};
  for (const Variant& V : Texts) {
    ASSERT_NE(V.StringData(), nullptr) << VarTypeAsText(V.Type());
    EXPECT_EQ(*V.StringData(), V.AsString());
    Variant Copy = V;
    EXPECT_EQ(Copy.StringData(), V.StringData());  // copies share the text
  }
  // An array of strings has no text of its own either.
  const Variant Others[] = {Variant(), Null, Variant(42), Variant(1.5), Variant(May5), Variant(true),
                            VarArrayOf({Variant(L"a")}), Variant(Currency(1))};
  for (const Variant& V : Others) EXPECT_EQ(V.StringData(), nullptr) << VarTypeAsText(V.Type());
}

// AssignText makes any variant that text; it writes again only a room nobody else holds, so a
// copy keeps its own text and another kind of string becomes a varUString.
TEST_F(VariantsTest, AssignTextLeavesCopiesTheirText) {
  const Variant Before[] = {Variant(L"Şişli kaldı"), Variant(AnsiString("abc")), Variant(42), Null,
                            VarArrayOf({Variant(L"a")})};
  for (const Variant& From : Before) {
    Variant V = From;
    // The copy is made before the write, so the string cases start out with a shared text that
    // AssignText must not touch.
    Variant Copy = V;
    V.AssignText(L"İğne", 4);
    EXPECT_EQ(V.Type(), varUString);
    EXPECT_EQ(V.AsString(), L"İğne");
    EXPECT_EQ(Copy.Type(), From.Type());
    // The numeric, Null and array cases have no text to compare; for them the kept kind is the
    // check.
    if (From.StringData()) {
      EXPECT_EQ(*Copy.StringData(), *From.StringData());
    }
  }
  Variant Alone(L"uzun bir metin, kısa olmayan");
  // The address is kept to show below that the shorter text went into the same room.
  const String* Room = Alone.StringData();
  Alone.AssignText(L"kısa", 4);
  EXPECT_EQ(Alone.StringData(), Room);  // written again in place
  EXPECT_EQ(Alone.AsString(), L"kısa");
  // Refilled in a loop with texts of every length up to its room and past it, from its own
  // characters too, it holds each text whole.
  const String Source = L"Çağlayan Ödemiş Işıklı ğüşiöç ÇĞÜŞİÖ 0123456789 abcdefghijklmnopqrstuvwxyz ABCDEFGHIJ";
  // The lengths go up and then jump down and up again, so both growing and refilling a larger room
  // are tried. Source has 85 characters, more than the longest length of 70, so no read runs past
  // it.
  for (size_t N : {0, 1, 3, 4, 5, 8, 13, 21, 40, 64, 65, 70, 2, 64, 9, 7, 15, 16, 31, 32, 63}) {
    Alone.AssignText(Source.data(), N);
    ASSERT_EQ(Alone.AsString(), Source.substr(0, N)) << N;
  }
  for (size_t From : {0, 1, 3}) {
    Alone.AssignText(Source.data(), 40);
    const String* Own = Alone.StringData();
    // Source and target overlap here: with From 3, characters 3 to 32 move to places 0 to 29 of
    // the same text. Clearing the room first, or copying from the back, would spoil characters not
    // yet read.
    Alone.AssignText(Own->data() + From, 30);
    ASSERT_EQ(Alone.AsString(), Source.substr(From, 30)) << From;
  }
}

// Only a text the variant alone holds, at the length asked, is handed out to be written over: a
// copy shares it, and other kinds and lengths have none; writes show in the variant's text.
TEST_F(VariantsTest, TextToRefillIsTheOwnTextOfTheLengthAsked) {
  // "Şişli" has five characters, so asking for 4 or 6 must fail even though the text is held by
  // this variant alone.
  Variant Own(L"Şişli");
  EXPECT_EQ(Own.TextToRefill(4), nullptr);
  EXPECT_EQ(Own.TextToRefill(6), nullptr);
  Char* To = Own.TextToRefill(5);
  ASSERT_NE(To, nullptr);
  // Writes exactly the five characters granted; the length of the text cannot change this way.
  std::wmemcpy(To, L"Ağrı!", 5);
  EXPECT_EQ(Own.AsString(), L"Ağrı!");
  Variant Copy = Own;
  EXPECT_EQ(Own.TextToRefill(5), nullptr);
  EXPECT_EQ(Copy.TextToRefill(5), nullptr);
  // Giving Copy another value ends the sharing, so Own is the sole holder again and may be
  // refilled.
  Copy = Variant(1);
  EXPECT_NE(Own.TextToRefill(5), nullptr);
  // Each of these is unfit for its kind, not its length: 12345 and "abcde" would both make five
  // characters.
  for (const Variant& Other : {Variant(12345), Variant(AnsiString("abcde")), Variant(Null), Variant()})
    EXPECT_EQ(Variant(Other).TextToRefill(5), nullptr) << Other.Type();
}

// String values take their blocks from a shared store of blocks: made, copied and freed on several
// threads at once, each keeps its own text.
TEST_F(VariantsTest, StringValuesOnManyThreadsKeepTheirTexts) {
  // The threads add to an atomic counter, and the one check is made after they have joined.
  std::atomic<Integer> Wrong{0};
  auto Work = [&Wrong](Integer Seed) {
    // Each thread keeps its own list, so the only thing the threads share through the variants is
    // whatever store lies behind them.
    std::vector<Variant> Kept;
    for (Integer I = 0; I < 10000; ++I) {
      String Text = L"Şişli-" + std::to_wstring(Seed) + L"-" + std::to_wstring(I);
      Variant V(Text), Copy = V;
      // Every third value is kept as an OleStr and the others as copies sharing V's text, so both
      // kinds of block are made and freed.
      Kept.push_back(I % 3 == 0 ? VarAsType(V, varOleStr) : Copy);
      if (I % 2 == 0) {
        // Swapping an entry with the last and dropping the last frees blocks out of the order they
        // were made. With one drop for every two additions, each thread ends with 5000 values.
        std::swap(Kept[size_t(I) % Kept.size()], Kept.back());
        Kept.pop_back();
      }
      // Compared after the drop, so a freed block that was wrongly still in use would show as a
      // changed text.
      if (Copy.AsString() != Text) ++Wrong;
    }
    // rfind from position 0 matches at the very start or not at all. The seed is part of the
    // prefix, so a text that came from another thread counts as wrong.
    for (const Variant& V : Kept)
      if (V.AsString().rfind(L"Şişli-" + std::to_wstring(Seed) + L"-", 0) != 0) ++Wrong;
  };
  std::vector<std::thread> Threads;
  for (Integer T = 0; T < 4; ++T) Threads.emplace_back(Work, T);
  // The threads hold references to Wrong and use Work's code, so they must finish before this
  // scope ends.
  for (std::thread& T : Threads) T.join();
  EXPECT_EQ(Wrong.load(), 0);
}

TEST_F(VariantsTest, VarAsTypeConvertsBetweenKinds) {
  struct Case {
    Variant V;
    TVarType To;
    const char* Text;
  };
  // Rounding to whole numbers sends halves to even from every source: "2.5" and Currency 2.5 give
  // 2, "3.5" gives 4, -2.5 gives -2. True becomes -1 as an integer. A value outside the target's
  // range raises an overflow error and does not wrap, as 300 into a Byte shows.
  const Case Cases[] = {
      {Variant(L"42"), varInteger, "Integer:42"},
      {Variant(L" 42"), varInteger, "Integer:42"},
      {Variant(L"2.5"), varInteger, "Integer:2"},  // halves to even
      {Variant(L"3.5"), varInteger, "Integer:4"},
      {Variant(L"True"), varInteger, "Integer:-1"},
      {Variant(L"1.25"), varDouble, "Double:1.25"},
      {Variant(L"1.25"), varCurrency, "Currency:1.25"},
      {Variant(L"2024-05-05 12:00:00"), varDate, "Date:2024-05-05 12:00:00"},
      {Variant(L"false"), varBoolean, "Boolean:False"},
      {Variant(L"0"), varBoolean, "Boolean:False"},
      {Variant(L"7"), varBoolean, "Boolean:True"},
      {Variant(-2.5), varInteger, "Integer:-2"},
      {Variant(1e10), varInt64, "Int64:10000000000"},
      {Variant(Currency(2.5)), varInteger, "Integer:2"},
      {Variant(Currency(1.2345)), varDouble, "Double:1.2345"},
      {Variant(1.23456), varCurrency, "Currency:1.2346"},
      {Variant(true), varInteger, "Integer:-1"},
      {Variant(true), varUString, "UnicodeString:True"},
      {Variant(0), varBoolean, "Boolean:False"},
      {Variant(45417.5), varDate, "Date:2024-05-05 12:00:00"},
      {Variant(May5), varDouble, "Double:45417.5"},
      {Variant(300), varByte, "Byte:<Overflow while converting variant of type (Integer) into type (Byte)>"},
      {Variant(-1), varLongWord, "LongWord:<Overflow while converting variant of type (Integer) into type (LongWord)>"},
      {Variant(65535), varWord, "Word:65535"},
      {Variant(42), varOleStr, "OleStr:42"},
      {Variant(42), varString, "String:42"},
      {Unassigned, varInteger, "Integer:0"},
      {Unassigned, varUString, "UnicodeString:"},
      {Unassigned, varNull, "Null:"},
  };
  for (const auto& C : Cases) {
    Variant R;
    try {
      R = VarAsType(C.V, C.To);
    } catch (const Exception& E) {
      // Builds the same form as Text but with the target kind in front, because there is no result
      // whose kind could be named.
      EXPECT_EQ(UTF8Encode(VarTypeAsText(C.To) + L":<" + E.Message() + L">"), C.Text) << Text(C.V);
      // R is still Unassigned after an error, so the comparison below must be skipped.
      continue;
    }
    EXPECT_EQ(Text(R), C.Text) << Text(C.V);
  }
}

TEST_F(VariantsTest, FailedConversionsRaiseTheCastErrorNamingBothKinds) {
  struct Case {
    Variant V;
    TVarType To;
    const wchar_t* Message;
  };
  // Text that is no number, a date that does not exist, Null and an array all raise the same
  // class; the message tells them apart by naming the source and target kinds.
  const Case Cases[] = {
      {Variant(L"abc"), varDouble, L"Could not convert variant of type (UnicodeString) into type (Double)"},
      {Variant(L"abc"), varInteger, L"Could not convert variant of type (UnicodeString) into type (Integer)"},
      {Variant(L"31-31-2024"), varDate, L"Could not convert variant of type (UnicodeString) into type (Date)"},
      {Variant(L"maybe"), varBoolean, L"Could not convert variant of type (UnicodeString) into type (Boolean)"},
      {Null, varInteger, L"Could not convert variant of type (Null) into type (Integer)"},
      {Null, varUString, L"Could not convert variant of type (Null) into type (UnicodeString)"},
      {VarArrayOf({1, 2}), varInteger, L"Could not convert variant of type (Array Variant) into type (Integer)"},
  };
  for (const auto& C : Cases) {
    try {
      VarAsType(C.V, C.To);
      // Reached when the conversion raised nothing; without it such a row would pass unnoticed.
      ADD_FAILURE() << "no error for " << Text(C.V);
    } catch (const EVariantTypeCastError& E) {
      EXPECT_EQ(E.Message(), C.Message);
    }
  }
}

TEST_F(VariantsTest, NamedConversionsRaiseOnBadText) {
  EXPECT_EQ(Variant(L"12").AsInteger(), 12);
  EXPECT_EQ(Variant(L"1.5").AsDouble(), 1.5);
  // Raw counts ten-thousandths, so 1.5 is 15000.
  EXPECT_EQ(Variant(L"1.5").AsCurrency().Raw(), 15000);
  EXPECT_EQ(Variant(3).AsString(), L"3");
  EXPECT_EQ(Variant(L"TRUE").AsBoolean(), true);
  EXPECT_EQ(Variant(L"abc").AsAnsiString(), "abc");
  EXPECT_THROW(Variant(L"12x").AsInteger(), EVariantTypeCastError);
  // 3e9 is a proper number but exceeds 2147483647, so it raises the overflow error and not the
  // cast error that unreadable text gives.
  EXPECT_THROW(Variant(3e9).AsInteger(), EVariantOverflowError);
  EXPECT_THROW(Variant(1e300).AsCurrency(), EVariantOverflowError);
  EXPECT_DOUBLE_EQ(VarToDateTime(Variant(L"2024-05-05 12:00:00")).Val, 45417.5);
  EXPECT_EQ(VarType(VarFromDateTime(May5)), varDate);
}

TEST_F(VariantsTest, FormatTakesVariantArgumentsAsText) {
  Variant V = 1.5, N = Null;
  // Null fills its place with nothing here, although AsString on it raises.
  EXPECT_EQ(Format(L"[%s] [%s] [%s]", {V, N, Variant(L"ş")}), L"[1.5] [] [ş]");
}

// ---- Operators --------------------------------------------------------------------------------

enum TOp { Add, Sub, Mul, Dvd, IDiv, Md, And, Or, Xor };

// Lets a table row name its operator as data. Whole-number division goes through Div, because / on
// two integers gives a Double: 7 / 2 is 3.5 and Div gives 3.
Variant Apply(const Variant& L, TOp Op, const Variant& R) {
  switch (Op) {
    case Add: return L + R;
    case Sub: return L - R;
    case Mul: return L * R;
    case Dvd: return L / R;
    case IDiv: return Div(L, R);
    case Md: return L % R;
    case And: return L & R;
    case Or: return L | R;
    // Xor is the one operator left for the default, so a new enumerator needs its own case above
    // or it would run as Xor.
    default: return L ^ R;
  }
}

TEST_F(VariantsTest, ArithmeticPicksTheResultKindAndPropagatesNull) {
  struct Case {
    Variant L;
    TOp Op;
    Variant R;
    const char* Text;
  };
  // The kinds of both operands choose the result's kind. Currency plus an integer stays Currency,
  // while Currency times a Double becomes Double. A date minus a date is a number of days, and a
  // date minus a number is a date. Null on either side gives Null; Unassigned takes the neutral
  // value of the other side, 0 or empty text. 7.6 Div 2 is 4 because 7.6 is first rounded to 8.
  const Case Cases[] = {
      {1, Add, 2, "Integer:3"},
      {Variant(short(1)), Add, Variant((unsigned char)2), "Integer:3"},
      {2147483647, Add, 1, "Int64:2147483648"},  // grows instead of wrapping
      {Variant(Int64(5)), Add, 1, "Int64:6"},
      {7, Dvd, 2, "Double:3.5"},
      {7, IDiv, 2, "Integer:3"},
      {-7, Md, 2, "Integer:-1"},
      {7.6, IDiv, 2, "Integer:4"},
      {1, Add, 0.5, "Double:1.5"},
      {Variant(Currency(1.1)), Add, 2, "Currency:3.1"},
      {Variant(Currency(10)), Dvd, Variant(Currency(3)), "Currency:3.3333"},
      {Variant(Currency(1.5)), Mul, 0.5, "Double:0.75"},
      {Variant(May5), Add, 1, "Date:2024-05-06 12:00:00"},
      {Variant(May5), Sub, 0.5, "Date:2024-05-05"},
      {Variant(May5), Sub, Variant(TDateTime(45416.5)), "Double:1"},
      {Variant(L"ab"), Add, Variant(L"cd"), "UnicodeString:abcd"},
      {Variant(L"1"), Add, 2, "Double:3"},  // a string meets a number as a number
      {2, Mul, Variant(L"1.5"), "Double:3"},
      {Variant(L"6"), Sub, Variant(L"2"), "Double:4"},
      {Variant(L"1.25"), Add, Variant(Currency(1)), "Currency:2.25"},
      {Null, Add, 1, "Null:"},
      {1, Mul, Null, "Null:"},
      {Null, Add, Variant(L"x"), "Null:"},
      {Unassigned, Add, 5, "Integer:5"},
      {Unassigned, Add, Variant(L"x"), "UnicodeString:x"},
      {true, And, false, "Boolean:False"},
      {true, Or, false, "Boolean:True"},
      {true, Xor, true, "Boolean:False"},
      {12, And, 10, "Integer:8"},
      {12, Or, 3, "Integer:15"},
      {Variant(L"True"), And, true, "Boolean:True"},
  };
  // The operator prints as its place in TOp, counted from 0 for Add.
  for (const auto& C : Cases) EXPECT_EQ(Text(Apply(C.L, C.Op, C.R)), C.Text) << Text(C.L) << " op" << C.Op << " " << Text(C.R);
}

TEST_F(VariantsTest, ArithmeticErrors) {
  EXPECT_THROW(Variant(L"abc") + 1, EVariantTypeCastError);
  // The two divisions raise different classes for a zero divisor, so a handler for one does not
  // have to catch the other.
  EXPECT_THROW(Variant(1) / Variant(0), EZeroDivide);
  EXPECT_THROW(Div(Variant(1), Variant(0)), EDivByZero);
  // Integer results can grow to Int64, but here there is nothing wider to grow into, so the
  // product raises.
  EXPECT_THROW(Variant(Int64(INT64_MAX)) * Variant(Int64(INT64_MAX)), EVariantOverflowError);
  EXPECT_THROW(VarArrayOf({1}) + 1, EVariantInvalidOpError);
  EXPECT_THROW(EmptyParam + 1, EVariantInvalidOpError);
}

TEST_F(VariantsTest, UnaryOperators) {
  EXPECT_EQ(Text(-Variant(5)), "Integer:-5");
  EXPECT_EQ(Text(-Variant(Currency(1.5))), "Currency:-1.5");
  EXPECT_EQ(Text(-Null), "Null:");
  EXPECT_EQ(Text(~Variant(true)), "Boolean:False");
  // On a Boolean ~ is logical, on an integer it flips every bit, and 0 with all bits set is -1.
  EXPECT_EQ(Text(~Variant(0)), "Integer:-1");
  Variant Sum = 0;
  // The sum runs 1, 3, 6, 10 and remains an Integer, since growth to Int64 happens on overflow and
  // not on each addition.
  for (int I = 1; I <= 4; ++I) Sum += I;
  EXPECT_EQ(Text(Sum), "Integer:10");
}

// ---- Comparisons ------------------------------------------------------------------------------

TEST_F(VariantsTest, ComparisonsCoerceAcrossKinds) {
  struct Case {
    Variant L, R;
    TVariantRelationship Rel;  // the coercing comparison (VarCompareValue)
  };
  // 9007199254740993 is 2^53 + 1, which a double would round down and call equal to its neighbour.
  // 18000000000000000000 against -1 must not be settled in one 64-bit type: read as signed the
  // first turns negative, read as unsigned the second becomes the largest value. Two texts compare
  // as texts, so "10" comes before "9".
  const Case Cases[] = {
      {1, 2, vrLessThan},
      {Variant(2.5), 2, vrGreaterThan},
      {Variant(L"10"), 9, vrGreaterThan},  // as numbers, not as texts
      {Variant(L"10"), 10, vrEqual},
      {Variant(L"10"), Variant(L"9"), vrLessThan},  // two texts compare as texts
      {Variant(L"abc"), Variant(L"abd"), vrLessThan},
      {Variant(L"a"), Variant(L"A"), vrLessThan},  // case counts
      {Variant(Currency(1.5)), 1.5, vrEqual},
      {Variant(Currency(1)), 1, vrEqual},
      {Variant(Int64(9007199254740993)), Variant(Int64(9007199254740992)), vrGreaterThan},  // beyond a double
      {Variant(UInt64(18000000000000000000ull)), Variant(-1), vrGreaterThan},
      {Variant(May5), Variant(L"2024-05-05 12:00:00"), vrEqual},
      {Variant(May5), 45417.5, vrEqual},
      {true, false, vrGreaterThan},
      {Variant(L"True"), true, vrEqual},
      {Unassigned, Unassigned, vrEqual},
      {Unassigned, 0, vrNotEqual},  // Unassigned against a value is no order
      {Null, Null, vrEqual},
      {Null, 5, vrNotEqual},
      {5, Null, vrNotEqual},
      {Unassigned, Null, vrNotEqual},
      {EmptyParam, EmptyParam, vrEqual},
  };
  for (const auto& C : Cases) EXPECT_EQ(VarCompareValue(C.L, C.R), C.Rel) << Text(C.L) << " vs " << Text(C.R);
}

TEST_F(VariantsTest, ComparisonOperatorsOrderNullFirst) {
  // The order operators put Null below any value, while VarCompareValue above reports Null against
  // 5 as merely not equal.
  EXPECT_TRUE(Null < Variant(0));
  EXPECT_TRUE(Variant(L"") > Null);
  EXPECT_FALSE(Null < Null);
  EXPECT_TRUE(Null <= Null);
  EXPECT_TRUE(Variant(1) != Variant(2));
  EXPECT_TRUE(Variant(L"2") <= 2);
  EXPECT_TRUE(Variant(L"2") >= Variant(1.5));
  // The cast to void marks the unused result of the comparison as intended; the exception is what
  // counts.
  EXPECT_THROW((void)(Variant(L"abc") == 1), EVariantTypeCastError);
  EXPECT_THROW((void)(VarArrayOf({1}) == VarArrayOf({1})), EVariantInvalidOpError);
  EXPECT_THROW(VarCompareValue(VarArrayOf({1}), VarArrayOf({1})), EVariantInvalidOpError);
}

// The smallest class that can be held by an interface reference, used for its reference count and
// its identity.
class TThing : public TInterfacedObject {
  DECLARE_CLASS(TThing, TInterfacedObject)
};

TEST_F(VariantsTest, InterfacesTravelCountedAndCompareByIdentity) {
  IPtr<IInterface> A(new TThing), B(new TThing);
  {
    // The inner scope ends V and W, which lets the count be checked again once they are gone.
    Variant V = A, W = V;
    EXPECT_EQ(VarType(V), varUnknown);
    // A holds one reference and V and W hold one between them, so the count is 2 and not 3.
    EXPECT_EQ(dynamic_cast<TThing*>(A.Get())->RefCount(), 2);  // copies of a variant share one reference
    EXPECT_TRUE(V.AsInterface() == A);
    EXPECT_TRUE(V == W);
    // Two objects of the same class are still different: the address decides, not the content.
    EXPECT_EQ(VarCompareValue(V, Variant(B)), vrNotEqual);
    EXPECT_FALSE(VarIsClear(V));
    EXPECT_THROW(V.AsString(), EVariantTypeCastError);
  }
  EXPECT_EQ(dynamic_cast<TThing*>(A.Get())->RefCount(), 1);
  EXPECT_TRUE(VarIsClear(VarAsType(Unassigned, varUnknown)));
}

// ---- Arrays -----------------------------------------------------------------------------------

TEST_F(VariantsTest, ArraysHaveBoundsAndElements) {
  // Bounds come in pairs, low then high, so {1, 3} is one dimension with three elements.
  Variant A = VarArrayCreate({1, 3}, varVariant);
  EXPECT_TRUE(VarIsArray(A));
  EXPECT_EQ(VarType(A), varArray | varVariant);
  EXPECT_EQ(VarTypeAsText(VarType(A)), L"Array Variant");
  EXPECT_EQ(VarArrayDimCount(A), 1);
  EXPECT_EQ(VarArrayLowBound(A, 1), 1);
  EXPECT_EQ(VarArrayHighBound(A, 1), 3);
  // Elements of a Variant array start as Unassigned.
  EXPECT_TRUE(VarIsEmpty(A[1]));
  A[1] = 10;
  A[2] = L"iki";
  A[3] = Null;
  EXPECT_EQ(Text(A[1]), "Integer:10");
  EXPECT_EQ(Text(A[2]), "UnicodeString:iki");
  EXPECT_TRUE(VarIsNull(A[3]));
  // Index 0 is outside because this array starts at 1; reading below the range and writing above
  // it raise the same error.
  EXPECT_THROW((void)Variant(A[0]), EVariantBadIndexError);
  EXPECT_THROW(A[4] = 1, EVariantBadIndexError);
  EXPECT_THROW(VarArrayLowBound(A, 2), EVariantBadIndexError);
  EXPECT_EQ(VarArrayDimCount(Variant(1)), 0);

  // The second argument is the new high bound and not a count. The low bound stays at 1, existing
  // elements keep their values and new ones start Unassigned.
  VarArrayRedim(A, 4);
  EXPECT_EQ(VarArrayHighBound(A, 1), 4);
  EXPECT_EQ(Text(A[2]), "UnicodeString:iki");
  EXPECT_TRUE(VarIsEmpty(A[4]));
  VarArrayRedim(A, 1);
  EXPECT_EQ(VarArrayHighBound(A, 1), 1);
  EXPECT_EQ(Text(A[1]), "Integer:10");
}

TEST_F(VariantsTest, CopiesOfAnArrayAreIndependent) {
  Variant Key = VarArrayOf({1, L"a"});
  Variant Copy = Key;
  // Unlike string copies, which may share one text, an array copy shows nothing of a write made
  // through the other variant. The changes on both sides check that in each direction.
  Copy[1] = L"b";
  Key[0] = Key[0] + 1;  // the last key element grows, as a view's key does
  EXPECT_EQ(Text(Key[0]), "Integer:2");
  EXPECT_EQ(Text(Key[1]), "UnicodeString:a");
  EXPECT_EQ(Text(Copy[0]), "Integer:1");
  EXPECT_EQ(Text(Copy[1]), "UnicodeString:b");
}

TEST_F(VariantsTest, TypedArraysCoerceTheirElements) {
  Variant A = VarArrayCreate({0, 2}, varInteger);
  // Elements of a typed array start at the zero or empty value of their kind, not as Unassigned.
  EXPECT_EQ(Text(A[0]), "Integer:0");
  A[1] = L"17";
  // The element keeps the array's kind, so the value is converted on the way in: 2.5 becomes 2 by
  // rounding halves to even.
  A[2] = 2.5;
  EXPECT_EQ(Text(A[1]), "Integer:17");
  EXPECT_EQ(Text(A[2]), "Integer:2");
  EXPECT_THROW(A[0] = L"x", EVariantTypeCastError);

  Variant S = VarArrayCreate({0, 1}, varOleStr);
  S[0] = 5;
  EXPECT_EQ(Text(S[0]), "OleStr:5");
  EXPECT_EQ(Text(S[1]), "OleStr:");

  Variant B = VarArrayCreate({0, 3}, varByte);
  // The lock gives direct access to the elements as consecutive bytes. The pointer is to be used
  // before the unlock, since a later resize may move the storage.
  Byte* P = static_cast<Byte*>(VarArrayLock(B));
  P[0] = 1;
  P[3] = 255;
  // Resizing is refused while the lock is held, as it could pull the storage from under P.
  EXPECT_THROW(VarArrayRedim(B, 10), EVariantArrayLockedError);
  VarArrayUnlock(B);
  // High bound 4 on an array that starts at 0 makes five elements, and those written through the
  // lock are still there.
  VarArrayRedim(B, 4);
  EXPECT_EQ(Text(B[0]), "Byte:1");
  EXPECT_EQ(Text(B[3]), "Byte:255");
  EXPECT_THROW(VarArrayCreate({0, 1}, varNull), EVariantBadVarTypeError);
  // A single number is a low bound without its high bound, so no array can be made from it.
  EXPECT_THROW(VarArrayCreate({0}, varVariant), EVariantArrayCreateError);
}

TEST_F(VariantsTest, MultiDimensionalArraysIndexEveryDimension) {
  // Two pairs make two dimensions: the first runs 1 to 2, the second 0 to 2. Each element is
  // filled with first index times 10 plus the second, so a value names its own place.
  Variant M = VarArrayCreate({1, 2, 0, 2}, varDouble);
  EXPECT_EQ(VarArrayDimCount(M), 2);
  EXPECT_EQ(VarArrayLowBound(M, 2), 0);
  EXPECT_EQ(VarArrayHighBound(M, 2), 2);
  for (int I = 1; I <= 2; ++I)
    for (int J = 0; J <= 2; ++J) VarArrayPut(M, I * 10 + J, {I, J});
  EXPECT_EQ(Text(VarArrayGet(M, {2, 1})), "Double:21");
  EXPECT_EQ(Text(VarArrayGet(M, {1, 2})), "Double:12");
  // The number of indexes must match the number of dimensions.
  EXPECT_THROW(VarArrayGet(M, {1}), EVariantBadIndexError);
  EXPECT_THROW(VarArrayGet(M, {3, 0}), EVariantBadIndexError);
  VarArrayRedim(M, 3);  // the last dimension grows; every element keeps its place
  EXPECT_EQ(Text(VarArrayGet(M, {2, 1})), "Double:21");
  EXPECT_EQ(Text(VarArrayGet(M, {1, 2})), "Double:12");
  // The grown column starts at the kind's zero; 2 by 3 elements became 2 by 4.
  EXPECT_EQ(Text(VarArrayGet(M, {2, 3})), "Double:0");
}

TEST_F(VariantsTest, NestedArraysServeAsMultiFieldKeys) {
  Variant List = VarArrayOf({VarArrayOf({1, L"A"}), VarArrayOf({2, L"B"})});
  EXPECT_TRUE(VarIsArray(List[0]));
  // The first index picks the inner array and the second an element in it.
  EXPECT_EQ(Text(List[1][1]), "UnicodeString:B");
  EXPECT_EQ(VarArrayHighBound(List[1], 1), 1);
  Variant Keys = VarArrayOf({});
  // An empty list starts at 0 and ends at -1, so a loop from low to high bound runs no times.
  EXPECT_EQ(VarArrayHighBound(Keys, 1), -1);
}

// ---- OLE --------------------------------------------------------------------------------------

struct OleVariantHolder {
  // Owned by the holder: the constructor makes it a valid empty VARIANT, which VariantClear
  // requires, and the destructor frees the string, array or interface it came to hold, also when
  // an assertion leaves the test early.
  VARIANT V;
  OleVariantHolder() { VariantInit(&V); }
  ~OleVariantHolder() { VariantClear(&V); }
};

TEST_F(VariantsTest, OleRoundTripKeepsKindAndValue) {
  const Variant Cases[] = {
      Unassigned,
      Null,
      Variant(short(-3)),
      Variant(123456),
      Variant(1.5f),
      Variant(2.25),
      Variant(Currency(-12.3456)),
      Variant(May5),
      Variant(true),
      Variant(false),
      Variant((signed char)-1),
      Variant((unsigned char)255),
      Variant((unsigned short)65000),
      Variant(4000000000u),
      Variant(Int64(-1) << 40),
      Variant(UInt64(1) << 63),
      EmptyParam,
  };
  for (const auto& C : Cases) {
    OleVariantHolder H;
    VariantToOle(C, H.V);
    // The framework's kind codes equal OLE's type codes for all the kinds in this table.
    EXPECT_EQ(H.V.vt, VarType(C));
    Variant Back = OleToVariant(H.V);
    EXPECT_EQ(Text(Back), Text(C));
  }
  // Strings are tested apart because their kind changes on the way: a UnicodeString goes out as a
  // BSTR and comes back as an OleStr with the same text.
  OleVariantHolder S;
  VariantToOle(Variant(L"Güncelleme"), S.V);
  ASSERT_EQ(S.V.vt, VT_BSTR);
  // The length comes from the BSTR itself, so the comparison does not rely on a terminating zero.
  EXPECT_EQ(String(S.V.bstrVal, SysStringLen(S.V.bstrVal)), L"Güncelleme");
  EXPECT_EQ(Text(OleToVariant(S.V)), "OleStr:Güncelleme");
}

TEST_F(VariantsTest, OleArraysBecomeSafeArrays) {
  Variant Ips = VarArrayCreate({0, 1}, varOleStr);
  Ips[0] = L"192.168.1.10";
  Ips[1] = L"10.0.0.1";
  OleVariantHolder H;
  VariantToOle(Ips, H.V);
  ASSERT_EQ(H.V.vt, VT_ARRAY | VT_BSTR);
  // Set to -1 so that a call which fails to write a bound cannot pass for the expected 0 or 1.
  LONG Lo = -1, Hi = -1;
  SafeArrayGetLBound(H.V.parray, 1, &Lo);
  SafeArrayGetUBound(H.V.parray, 1, &Hi);
  EXPECT_EQ(Lo, 0);
  EXPECT_EQ(Hi, 1);
  BSTR B = nullptr;
  LONG Index = 1;
  SafeArrayGetElement(H.V.parray, &Index, &B);
  EXPECT_EQ(String(B), L"10.0.0.1");
  // SafeArrayGetElement hands out a copy of the string, which the caller must free; the array
  // keeps its own and H frees that.
  SysFreeString(B);
  Variant Back = OleToVariant(H.V);
  EXPECT_EQ(VarType(Back), varArray | varOleStr);
  EXPECT_EQ(Text(Back[0]), "OleStr:192.168.1.10");
  EXPECT_TRUE(Back[1] == Variant(L"10.0.0.1"));

  Variant Mixed = VarArrayOf({1, L"x", Null, VarArrayOf({2.5})});
  OleVariantHolder M;
  VariantToOle(Mixed, M.V);
  // Elements of mixed kinds travel as VARIANTs, so each keeps its kind, Null and the nested array
  // included.
  EXPECT_EQ(M.V.vt, VT_ARRAY | VT_VARIANT);
  Variant MB = OleToVariant(M.V);
  EXPECT_EQ(Text(MB[0]), "Integer:1");
  EXPECT_EQ(Text(MB[1]), "OleStr:x");
  EXPECT_TRUE(VarIsNull(MB[2]));
  EXPECT_EQ(Text(MB[3][0]), "Double:2.5");

  Variant Grid = VarArrayCreate({1, 2, 5, 7}, varInteger);
  VarArrayPut(Grid, 42, {2, 6});
  OleVariantHolder G;
  VariantToOle(Grid, G.V);
  // OLE numbers dimensions from 1, and dimension 2 here is the second pair given to
  // VarArrayCreate, 5 to 7.
  SafeArrayGetLBound(G.V.parray, 2, &Lo);
  SafeArrayGetUBound(G.V.parray, 2, &Hi);
  EXPECT_EQ(Lo, 5);
  EXPECT_EQ(Hi, 7);
  // The indexes stand in the order of the dimensions: 2 lies in 1 to 2 and 6 in 5 to 7. Swapped,
  // both would be out of range.
  LONG Idx[2] = {2, 6};
  LONG Value = 0;
  SafeArrayGetElement(G.V.parray, Idx, &Value);
  EXPECT_EQ(Value, 42);
  EXPECT_EQ(Text(VarArrayGet(OleToVariant(G.V), {2, 6})), "Integer:42");
}

TEST_F(VariantsTest, OleByReferenceAndDecimalValuesAreRead) {
  LONG L = 77;
  // Used without the holder because it only points at locals and owns nothing that would need
  // clearing. For the same reason it can be given a new type below.
  VARIANT R;
  VariantInit(&R);
  R.vt = VT_I4 | VT_BYREF;
  R.plVal = &L;
  EXPECT_EQ(Text(OleToVariant(R)), "Integer:77");

  VARIANT Inner;
  VariantInit(&Inner);
  Inner.vt = VT_R8;
  Inner.dblVal = 0.5;
  // A VARIANT may refer to another VARIANT; the reader has to follow the reference to the inner
  // value and its type.
  R.vt = VT_VARIANT | VT_BYREF;
  R.pvarVal = &Inner;
  EXPECT_EQ(Text(OleToVariant(R)), "Double:0.5");

  VARIANT D;
  VariantInit(&D);
  D.vt = VT_DECIMAL;
  // The scale counts decimals, so 12345678901234567890 stands for 123456789012345678.90, and the
  // text drops the last zero. The digits exceed what a double keeps exactly and the amount exceeds
  // the range of Currency, so the value arrives as a Bcd variant.
  D.decVal.scale = 2;
  D.decVal.sign = DECIMAL_NEG;
  D.decVal.Hi32 = 0;
  D.decVal.Lo64 = 12345678901234567890ull;
  Variant B = OleToVariant(D);
  EXPECT_TRUE(VarIsFMTBcd(B));
  EXPECT_EQ(VarToStr(B), L"-123456789012345678.9");
}

TEST_F(VariantsTest, ComObjectsPassThroughOle) {
  IStream* Stream = nullptr;
  // TRUE ties the stream's memory to the stream, so the last release frees both.
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &Stream), S_OK);
  Variant V = Variant::FromOleUnknown(Stream);
  // From here on the variant's reference keeps the stream alive, and the comparisons with Stream
  // below depend on it.
  Stream->Release();  // the variant keeps its own reference
  EXPECT_EQ(VarType(V), varUnknown);
  EXPECT_EQ(VarToOleUnknown(V), Stream);
  OleVariantHolder H;
  VariantToOle(V, H.V);
  ASSERT_EQ(H.V.vt, VT_UNKNOWN);
  // H now holds the same object, and its destructor releases the reference that VariantToOle gave
  // it.
  EXPECT_EQ(H.V.punkVal, Stream);
  Variant Back = OleToVariant(H.V);
  EXPECT_TRUE(Back == V);
  // A memory stream offers no IDispatch, and the answer to that is nullptr, not an exception.
  EXPECT_EQ(VarToOleDispatch(V), nullptr);

  IPtr<IInterface> Own(new TThing);
  OleVariantHolder Bad;
  // TThing is counted by the framework but is no COM object, so it cannot be handed to OLE and the
  // conversion raises. Bad can still be cleared, as the holder made it a valid empty value.
  EXPECT_THROW(VariantToOle(Variant(Own), Bad.V), EVariantTypeCastError);
}

}  // namespace
