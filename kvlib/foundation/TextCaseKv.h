#pragma once
// The family's one rule for texts compared without case, the same under every user: the table's
// filters (its own, the extra filters of a grid's filter row), its case-insensitive order, Locate
// and the grids' search panel and text search all go through it, so that what a filter finds a
// search finds and the sort puts beside its equals.
//
// A text is taken by its capitals, one UTF-16 unit at a time, the Turkish way for every user (i
// with İ, ı with I; every other letter as every locale pairs it); two texts are then compared as
// texts with case are, by the user's collation (AnsiCompareStr). That comparison passes over the
// characters it ignores (a soft hyphen, U+FEFF, U+200D, U+FFFD) alike with the case ignored or
// not. Units the system maps only in pairs (surrogates) are mapped with their text.

#include <cstddef>

#include "framework/System.h"

// The capital of each UTF-16 unit: 65,536 entries, NUL and the surrogates mapped to themselves;
// one table under every user, so a search over a million records needs no system call per text.
const Char* TextCaseTableKv();
// A text's capitals.
String TextCaseUpperKv(const Char* S, size_t N);
String TextCaseUpperKv(const String& S);
// The order of two texts without case: negative, 0 or positive.
Integer TextCompareNoCaseKv(const Char* A, size_t NA, const Char* B, size_t NB);
Integer TextCompareNoCaseKv(const String& A, const String& B);
inline bool TextSameNoCaseKv(const String& A, const String& B) { return TextCompareNoCaseKv(A, B) == 0; }
// Whether a text holds a surrogate: the table maps units alone, TextCaseUpperKv pairs as a whole.
bool HasSurrogateKv(const Char* S, size_t N);
