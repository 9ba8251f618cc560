/*
 * Exercises the base layer that the rest of the framework builds on: one-based text routines,
 * short byte copies, rounding and fixed-point money, sets, class references with a name registry,
 * event closures and exceptions. Most tests compare one call with a literal result, while the byte
 * copy and the money conversion are swept over many inputs and checked against a second way of
 * working out the answer. Three small animal classes serve the object tests. The class registry
 * outlives a test, so the test that registers a class also takes it out again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "framework/System.h"

namespace {

struct CopyCase {
  const wchar_t* S;
  Integer Index, Count;
  const wchar_t* Expected;
};

TEST(TextRoutines, CopyClipsOutOfRangeParts) {
  // An index below 1 counts as 1, so (0, 2) on "abc" gives "ab". The count 0x7FFFFFFF is there
  // because adding it to the index would overflow a 32-bit Integer.
  const CopyCase Cases[] = {
      {L"İstanbul", 1, 3, L"İst"}, {L"abc", 0, 2, L"ab"}, {L"abc", 3, 10, L"c"},
      {L"abc", 4, 1, L""},         {L"abc", 2, -1, L""},  {L"abc", 2, 0x7FFFFFFF, L"bc"},
  };
  for (const auto& C : Cases) EXPECT_EQ(Copy(C.S, C.Index, C.Count), C.Expected) << C.S << " " << C.Index;
}

TEST(TextRoutines, PosIsOneBasedAndHonoursOffset) {
  EXPECT_EQ(Pos(L"ş", L"aşbş"), 2);
  EXPECT_EQ(Pos(L"ş", L"aşbş", 3), 4);
  EXPECT_EQ(Pos(L"x", L"aşbş"), 0);
  EXPECT_EQ(Pos(L"", L"abc"), 0);
  // A start past the end answers 0, the same as not found.
  EXPECT_EQ(Pos(L"a", L"abc", 9), 0);
}

TEST(TextRoutines, DeleteAndInsertAreOneBased) {
  String S = L"Güncelleme";
  Delete(S, 2, 1);
  EXPECT_EQ(S, L"Gncelleme");
  Insert(L"ü", S, 2);
  EXPECT_EQ(S, L"Güncelleme");
  // A position past the end appends instead of failing.
  Insert(L"!", S, 100);
  EXPECT_EQ(S, L"Güncelleme!");
  Delete(S, 0, 3);  // out of range: unchanged
  EXPECT_EQ(S, L"Güncelleme!");
}

TEST(TextRoutines, Utf8RoundTripKeepsTurkishLetters) {
  String S = L"ığüşöçİĞÜŞÖÇ";
  EXPECT_EQ(UTF8ToString(UTF8Encode(S)), S);
  EXPECT_EQ(UTF8Encode(L"ı"), std::string("\xC4\xB1"));
}

// A short copy writes exactly its bytes, whatever pieces it moves them in: every length up to and
// past the pieces' reach, to and from places of every alignment, with guard bytes around.
TEST(ShortCopies, CopyExactlyTheirBytes) {
  std::vector<Byte> From(300), To(300);
  // 7 is odd, so the pattern repeats only after 256 bytes. Within one copy of at most 140 bytes
  // every value is different, and a piece taken from the wrong offset shows.
  for (size_t I = 0; I < From.size(); ++I) From[I] = Byte(I * 7 + 1);
  for (size_t Shift : {0, 1, 3, 6}) {
    for (size_t N = 0; N <= 140; ++N) {
      std::fill(To.begin(), To.end(), Byte(0xEE));
      // Source and target shift by different amounts, so their alignments vary against each other.
      // The furthest byte written is 8 + 6 + 139 = 153, which leaves guard bytes on both sides of
      // the 300.
      CopyShortBytes(To.data() + 8 + Shift, From.data() + Shift * 2, N);
      for (size_t I = 0; I < To.size(); ++I) {
        const bool Inside = I >= 8 + Shift && I < 8 + Shift + N;
        // Maps a target place back to its source: with Shift 3 the first copied byte is at 11, and
        // 11 - 8 - 3 + 6 = 6 is where the source began.
        ASSERT_EQ(To[I], Inside ? From[I - 8 - Shift + Shift * 2] : Byte(0xEE)) << "length " << N << " at " << I;
      }
    }
  }
}

TEST(Numerics, RoundSendsHalvesToEven) {
  // 1e15 + 0.5 is an exact half in a double, so it tests the tie rule at large size. The last two
  // rows are the doubles next to plus and minus 2^63 that still fit an Int64.
  const std::pair<double, Int64> Cases[] = {{0.5, 0},   {1.5, 2},          {2.5, 2},   {-0.5, 0},       {-1.5, -2},
                                            {-2.5, -2}, {-3.5, -4},        {2.4999, 2}, {2.5001, 3},     {-2.4999, -2},
                                            {-2.5001, -3}, {-0.2, 0},      {1e15 + 0.5, 1000000000000000},
                                            {-1e15 - 1.5, -1000000000000002}, {9.2233720368547748e18, 9223372036854774784},
                                            {-9.2233720368547748e18, -9223372036854774784}};
  for (auto [X, R] : Cases) EXPECT_EQ(Round(X), R) << X;
  // 9.3e18 is above 2^63, about 9.22e18, so no Int64 can hold it.
  EXPECT_THROW(Round(9.3e18), EInvalidOp);
}

TEST(Numerics, CurrencyKeepsFourDecimalsAndRoundsToEven) {
  EXPECT_EQ(Currency(1.23455).Raw(), 12346);  // binary 1.23455 lies just above the half
  EXPECT_EQ((Currency::FromRaw(1) * Currency(0.5)).Raw(), 0);  // exact halves go to even
  // Raw counts ten-thousandths: 3 times 0.5 is 1.5, and the tie goes to the even 2.
  EXPECT_EQ((Currency::FromRaw(3) * Currency(0.5)).Raw(), 2);
  EXPECT_EQ((Currency(10) / Currency(3)).Raw(), 33333);
  EXPECT_EQ((Currency(1.5) * Currency(1.5)).Raw(), 22500);
  EXPECT_THROW(Currency(1) / Currency(0), EZeroDivide);
  EXPECT_THROW(Currency(1e300), EOverflow);
}

// A double becomes the same amount whichever way the conversion takes (double arithmetic for the
// usual amounts, long double near a half or out of its range).
TEST(Numerics, CurrencyOfADoubleIsTheLongDoubleConversion) {
  // The cast picks the long double constructor, which serves as the reference for the double one.
  auto Same = [](double V) {
    Currency Slow(static_cast<long double>(V));
    EXPECT_EQ(Currency(V).Raw(), Slow.Raw()) << V;
  };
  // 109951162.7776 is 2^40 ten-thousandths, so its neighbours in the list lie just on either side
  // of that raw value.
  for (double V : {0.0, -0.0, 0.00005, -0.00005, 0.00015, 1.23455, -1.23455, 2.5e-5, 7.49995e-4, 123456.78905,
                   0.1 + 0.2, 109951162.7775, 109951162.7776, -109951162.7776, 109951162.77765, 1e12 + 0.00005})
    Same(V);
  // The fixed seed makes each run try the same values, so a failure can be repeated.
  std::mt19937_64 Rng(68);
  for (int I = 0; I < 200000; ++I) {
    Int64 Cents = Int64(Rng() % 2000000001) - 1000000000;
    Same(double(Cents) / 100);                                  // amounts as a program keeps them
    Same(double(Cents) / 10000 + 0.00005);                      // near halves of the last decimal
    Same(std::ldexp(double(Rng() >> 11), -int(14 + Rng() % 60)));  // any double up to 2^39
  }
  // A NaN fails every ordered comparison, so the range check has to catch it explicitly or by its
  // form.
  EXPECT_THROW(Currency(std::nan("")), EOverflow);
  EXPECT_THROW(Currency(-1e300), EOverflow);
}

enum TStyle { stBold, stItalic, stUnderline, stStrike };

TEST(Sets, BehaveAsPascalSets) {
  Set<TStyle> A{stBold, stItalic}, B{stItalic, stStrike};
  EXPECT_TRUE(A.Contains(stBold));
  EXPECT_FALSE(A.Contains(stStrike));
  // The outer parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(A + B, (Set<TStyle>{stBold, stItalic, stStrike}));
  EXPECT_EQ(A * B, Set<TStyle>{stItalic});
  EXPECT_EQ(A - B, Set<TStyle>{stBold});
  EXPECT_TRUE(Set<TStyle>{stItalic} <= A);
  EXPECT_FALSE(A <= B);
  A >> stBold >> stItalic;
  EXPECT_TRUE(A.Empty());
  // Bit n stands for the enumerator of value n: bits 0 and 3 are stBold and stStrike.
  EXPECT_EQ(Set<TStyle>::FromInt(0b1001), (Set<TStyle>{stBold, stStrike}));
}

class TAnimal : public TObject {
  DECLARE_CLASS(TAnimal, TObject)
 public:
  using TCtorArgs = ::TCtorArgs<const String&>;
  explicit TAnimal(const String& Name) : FName(Name) {}
  virtual String Speak() const = 0;
  String Name() const { return FName; }

 private:
  String FName;
};

class TDog : public TAnimal {
  DECLARE_CLASS(TDog, TAnimal)
 public:
  using TAnimal::TAnimal;
  String Speak() const override { return L"Hav"; }
};

class TPuppy : public TDog {
  DECLARE_CLASS(TPuppy, TDog)
 public:
  using TDog::TDog;
  String Speak() const override { return L"Hav hav"; }
};

TEST(ObjectModel, ClassReferencesActAsVirtualConstructors) {
  // The reference is typed by the base, but Create runs the constructor of the class it holds. The
  // new object belongs to the caller, which deletes it below.
  TClassRef<TAnimal> Ref = TPuppy::StaticClass();
  TAnimal* A = Ref.Create(String(L"Karabaş"));
  EXPECT_EQ(A->ClassName(), L"TPuppy");
  EXPECT_EQ(A->Speak(), L"Hav hav");
  EXPECT_EQ(A->Name(), L"Karabaş");
  EXPECT_TRUE(A->InheritsFrom(TDog::StaticClass()));
  EXPECT_FALSE(TDog::StaticClass()->InheritsFrom(TPuppy::StaticClass()));
  EXPECT_EQ(A->ClassParent(), TDog::StaticClass());
  delete A;
  // TAnimal leaves Speak pure, so there is no object to make; the request compiles and fails at
  // run time.
  EXPECT_THROW(TClassRef<TAnimal>(TAnimal::StaticClass()).Create(String(L"x")), EAbstractError);
}

TEST(ObjectModel, RegistryFindsClassesByNameIgnoringCase) {
  RegisterClass(TDog::StaticClass());
  EXPECT_EQ(GetClass(L"tdog"), TDog::StaticClass());
  EXPECT_EQ(GetClass(L"TCat"), nullptr);
  EXPECT_THROW(FindClass(L"TCat"), EClassNotFound);
  // Without this TDog would stay registered for whatever runs later in the same process.
  UnRegisterClass(TDog::StaticClass());
  EXPECT_EQ(GetClass(L"TDog"), nullptr);
}

class TCounter : public TObject {
  DECLARE_CLASS(TCounter, TObject)
 public:
  int Count = 0;
  void Tick(TObject*) { ++Count; }
  void Tock(TObject*) { Count += 10; }
};

TEST(Closures, CompareByReceiverAndMethod) {
  TCounter A, B;
  TNotifyEvent E1(&A, &TCounter::Tick), E2(&A, &TCounter::Tick), E3(&B, &TCounter::Tick), E4(&A, &TCounter::Tock);
  EXPECT_TRUE(E1 == E2);
  EXPECT_FALSE(E1 == E3);
  EXPECT_FALSE(E1 == E4);
  EXPECT_EQ(E1.Data(), &A);
  E1(nullptr);
  E4(nullptr);
  // Tick through E1 adds 1 and Tock through E4 adds 10.
  EXPECT_EQ(A.Count, 11);
  TNotifyEvent Empty;
  EXPECT_FALSE(Empty);
  DoEvent(Empty, nullptr);  // unassigned events are skipped
  int Calls = 0;
  TNotifyEvent L = [&](TObject*) { ++Calls; };
  TNotifyEvent LCopy = L;
  EXPECT_TRUE(L == LCopy);
  // The same source text written twice gives two separate closures; equality holds between copies
  // of one closure.
  EXPECT_FALSE(L == TNotifyEvent([&](TObject*) { ++Calls; }));
  LCopy(nullptr);
  EXPECT_EQ(Calls, 1);
}

TEST(Exceptions, CarryMessageAndClass) {
  try {
    throw EConvertError(L"'x' geçerli bir tamsayı değil");
  } catch (const Exception& E) {
    // Caught by its base, the exception still reports the class that was thrown.
    EXPECT_EQ(E.ClassName(), L"EConvertError");
    EXPECT_EQ(E.Message(), L"'x' geçerli bir tamsayı değil");
    EXPECT_TRUE(E.InheritsFrom(Exception::StaticClass()));
  }
  EXPECT_THROW(Abort(), EAbort);
  try {
    RaiseLastOSError(2);
  } catch (const EOSError& E) {
    EXPECT_EQ(E.ErrorCode, 2u);
    EXPECT_NE(E.Message().find(L"Code: 2"), String::npos);
  }
}

}  // namespace
