#pragma once
// The collation the table's indexes and sorts keep for the user's locale: keys made once per text
// from the system's weights of each character, compared as bytes. The system's own keys where the
// model of a character does not hold; none at all for a locale whose keys do not come from its
// characters' (pairs read as one letter), where the system compares.
//
// The Turkish collation the table's indexes keep under a Turkish user: the order of the system's
// Turkish comparison (CompareStringW), made from the system's own weights for each UTF-16 value
// once, so that every text has a key and a comparison costs no system call. Where the system
// departs from the Turkish alphabet (Wine takes ı, I and İ for variants of i) the alphabet holds:
// ı before i as a letter of its own, I the capital of ı and İ that of i. Characters whose weights
// do not come apart character by character (kana, jamo, a few compatibility forms) order after
// all others, by their codes.

#include <array>
#include <string>
#include <vector>

#include "framework/System.h"

struct TTextCollationKv;
// The collation of a locale, made on first use and kept; null where the system has to compare.
const TTextCollationKv* TextCollationKv(Cardinal Lcid);
// The user's locale, as the program first asked for it: the locale of the user's collation and
// case rule (TextCaseKv) for the program's life.
Cardinal UserCollationLcidKv();
// The user locale's (the Turkish collation under a Turkish user).
const TTextCollationKv* UserTextCollationKv();
// A key whose byte order is the collation's order of the texts; with NoCase, its order without
// case: each case weight as the system's comparison without case takes it (a capital's as its
// small letter's; under a Turkish user İ's as i's and I's as ı's), so that the texts a case-free
// filter takes for equal have one key.
void TextSortKeyKv(const TTextCollationKv& C, const Char* S, size_t N, std::string& Key);
void TextSortKeyNoCaseKv(const TTextCollationKv& C, const Char* S, size_t N, std::string& Key);
// For a quick test of equality, each UTF-16 value's first weight: 0 for one the first level passes
// over (a character of no weight, a hyphen, an apostrophe, a control), its letter's weight for a
// letter of one weight, TextWeightComposingKv for a combining accent, TextWeightUndecidedKv for the
// rest (an expansion such as ß, a character ordered by its code, a surrogate). The system composes
// an accent with the character right before it, which may make that another letter (under a
// Turkish user c and U+0327 read as ç, a letter after c): a letter's weight holds only where no
// accent follows it. Two texts the collation takes for equal, with case or without, have the same
// weights in order, zeros left out, where neither holds an undecided or composing one and no letter
// is followed by an accent; so do two that the system's comparison takes for equal (the collation
// departs from it only in the order of letters the system tells apart too). Made on first use.
constexpr Word TextWeightUndecidedKv = 0xFFFF;
constexpr Word TextWeightComposingKv = 0xFFFE;
constexpr Word TextWeightLastKv = 0xFFFD;  // the highest a letter's first weight reads as
const Word* TextFirstWeightsKv(const TTextCollationKv& C);
// Each UTF-16 value's weights at every level without case in one number, for a letter of one
// weight and one place, whose part of a key does not depend on its neighbours (unless an accent
// follows it): two such letters are equal without case exactly when their numbers are, and two
// texts of them exactly when their letters are, one by one. 0 for every other value. Made on
// first use.
const UInt64* TextCaseFreeLettersKv(const TTextCollationKv& C);
// A character of a text, as a search for a part of it takes it: a unit, a pair of surrogates, or a
// letter with the accents after it; From and To its units (To one past), and its letters' weights,
// as the text's key lays them, Weights[First] to Weights[First + Count - 1].
struct TTextLetterKv {
  Cardinal From, To, First, Count;
};
// A text's characters and its letters' weights in order (the first part of its key, accents
// composed with the letter before them as the key composes them). False where the text's key is
// the system's own (a character the model does not hold), whose weights the model cannot tell.
bool TextLettersKv(const TTextCollationKv& C, const Char* S, size_t N, std::vector<TTextLetterKv>& Letters,
                   std::vector<Word>& Weights);
// Letters and digits of the Turkish and English alphabets, and the blank: under a Turkish or an
// English user (TextPlainCharsHoldKv) the comparison never passes over, expands, composes or takes
// for one another two of them, so two texts made of them are equal exactly when their characters
// are (without case, their capitals: TextCaseKv). Known without the collation, which a filter or a
// search then need not make for such texts.
bool TextPlainCharsHoldKv();
inline bool TextOfPlainCharsKv(const Char* S, size_t N) {
  static constexpr std::array<UInt64, 6> Bits = [] {
    std::array<UInt64, 6> B{};
    auto Set = [&B](unsigned C) { B[C >> 6] |= UInt64(1) << (C & 63); };
    Set(L' ');
    for (unsigned C = L'0'; C <= L'9'; ++C) Set(C);
    for (unsigned C = L'A'; C <= L'Z'; ++C) Set(C);
    for (unsigned C = L'a'; C <= L'z'; ++C) Set(C);
    for (unsigned C : {0xE7u, 0xC7u, 0x11Fu, 0x11Eu, 0x131u, 0x130u, 0xF6u, 0xD6u, 0x15Fu, 0x15Eu, 0xFCu, 0xDCu}) Set(C);
    return B;
  }();
  for (size_t I = 0; I < N; ++I) {
    const unsigned C = Word(S[I]);
    if (C >= 64 * Bits.size() || !(Bits[C >> 6] >> (C & 63) & 1)) return false;
  }
  return true;
}
// The order of the keys (negative, 0 or positive), reading the letters alone where they decide;
// without case (WithCase false), that of the case-free keys.
Integer TextCompareKv(const TTextCollationKv& C, const Char* A, Integer NA, const Char* B, Integer NB,
                      bool WithCase = true);
// A number whose order is the keys' as far as it goes: equal prefixes leave the order to
// TextCompareKv.
UInt64 TextSortPrefixKv(const TTextCollationKv& C, const Char* S, size_t N);
// The same, and in Next the number of the nine letters after those when each of the first nine
// has a code of its own (else 0): texts of equal prefixes and equal nexts share the weights of
// their first eighteen letters, and unequal ones are in the numbers' order.
UInt64 TextSortPrefixKv(const TTextCollationKv& C, const Char* S, size_t N, UInt64& Next);

// A key whose byte order is the collation's order of the texts: the letters' weights, then the
// accents', then the case's (lower before upper), then the places of hyphens and apostrophes,
// which the first levels pass over. Every text has one.
bool TurkishSortKeyKv(const String& S, std::string& Key);
void TurkishSortKeyKv(const Char* S, size_t N, std::string& Key);
// The order of the keys (negative, 0 or positive) without making them, unless the texts agree
// on their letters.
Integer TurkishCompareKv(const Char* A, Integer NA, const Char* B, Integer NB);
// The first letters' weights in a number whose order is the collation's as far as it goes: equal
// prefixes leave the order to TurkishCompareKv.
UInt64 TurkishSortPrefixKv(const Char* S, size_t N);
// Two texts in the order the table sorts them: the user locale's collation (the system's comparison
// where it has none). Texts that order takes for equal go by their code units, so that only
// the same texts tie.
Integer TableTextCompareKv(const Char* A, Integer NA, const Char* B, Integer NB);
