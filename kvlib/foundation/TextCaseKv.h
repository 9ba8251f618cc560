#pragma once
// The family's comparison of texts, one per user, with case and without: the table's filters (its
// own, the extra filters of a grid's filter row), LIKE and IN, its orders (SortOrder, SortByFields,
// an index), Locate and Lookup, the grids' search panel and text search, the filter drop-down and
// the lookup and popup lists all go through it, so that what a filter finds a search finds and
// the sort puts beside its equals.
//
// Texts are compared by the user's collation (the table's, Collation.h): the system's comparison
// for the user, but for the Turkish alphabet's i family under a Turkish user. Without case, the
// case pairs are the user's: under a Turkish user i with İ and ı with I, never i with I (the
// family's own rule, where Wine's comparison takes i with I); under any other user those of the
// system's comparison without case (i with I, ı and İ letters of their own; ß equal to ss and SS
// where the system takes them for equal). The comparison passes over the characters it ignores (a
// soft hyphen, U+FEFF, U+200D, U+FFFD) alike with the case ignored or not.
//
// A search for a part of a text (LIKE, the search panel, the text search, the drop-downs' search
// boxes) goes unit by unit through the user's capitals: a unit's capital is the system's capital
// for the user's locale where the comparison without case takes the two for equal, the unit itself
// otherwise (so ß, which has no capital of one unit, is not ss there). Units the system maps only
// in pairs (surrogates) are mapped with their text.

#include <cstddef>

#include "framework/System.h"

class Variant;

// The capital of each UTF-16 unit for the user: 65,536 entries, NUL and the surrogates mapped to
// themselves; made once, so a search over a million records needs no system call per text.
const Char* TextCaseTableKv();
// A text's capitals.
String TextCaseUpperKv(const Char* S, size_t N);
String TextCaseUpperKv(const String& S);
// The order of two texts with case, by the user's collation: negative, 0 or positive.
Integer TextCompareWithCaseKv(const Char* A, size_t NA, const Char* B, size_t NB);
Integer TextCompareWithCaseKv(const String& A, const String& B);
// The order of two texts without case: negative, 0 or positive.
Integer TextCompareNoCaseKv(const Char* A, size_t NA, const Char* B, size_t NB);
Integer TextCompareNoCaseKv(const String& A, const String& B);
inline bool TextSameNoCaseKv(const String& A, const String& B) { return TextCompareNoCaseKv(A, B) == 0; }
// Two values in the order a sort by them shows them, as MIN and MAX take them (the table's
// aggregates and an expression's, a grid's range aggregates and totals): two texts by the user's
// collation, as TextCompareWithCaseKv, or where CaseIns as TextCompareNoCaseKv (texts equal but
// for case then tie); any other pair as the variants compare (DBVarCompareValue, Null first).
// Negative, 0 or positive.
Integer SortOrderCompareKv(const Variant& A, const Variant& B, bool CaseIns = false);
// Whether a text holds a surrogate: the table maps units alone, TextCaseUpperKv pairs as a whole.
bool HasSurrogateKv(const Char* S, size_t N);
