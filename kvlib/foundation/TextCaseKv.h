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
// boxes) finds, without case, every run of characters that the comparison without case takes for
// the part (TTextPartKv): the characters it passes over passed over, a letter with combining
// accents one character, ß and ss where the user's comparison takes them for equal; a run never
// splits a character (a pair of surrogates, a letter and its accents). Texts of letters whose case
// pairs are the capitals' alone (nearly every text) are searched unit by unit through the
// capitals, a unit's capital being the system's capital for the user's locale where the comparison
// without case takes the two for equal, the unit itself otherwise; the rest by their letters'
// weights, each run so found checked by the comparison.

#include <cstddef>
#include <vector>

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
// A text's small letters by the same pairs as TextCaseUpperKv's capitals: a unit's small letter
// where the comparison without case takes the two for equal (under a Turkish user I's is ı and İ's
// is i), the unit itself otherwise.
String TextCaseLowerKv(const String& S);

// A part searched for in texts without case, prepared once for many texts (see above).
class TTextPartKv {
 public:
  explicit TTextPartKv(const String& Part);
  const String& Part() const { return FPart; }
  // Where a run equal to the part starts in S (the leftmost run, and the shortest there, with the
  // characters the comparison ignores before it), Length its units; -1 when there is none. The
  // empty part, and one the comparison takes for the empty text, is found at 0 with no units.
  Integer Find(const Char* S, size_t N, size_t* Length = nullptr) const { return Search(S, N, 0, Length); }
  Integer Find(const String& S, size_t* Length = nullptr) const { return Find(S.data(), S.size(), Length); }
  // S begins, or ends, with such a run.
  bool Begins(const Char* S, size_t N) const { return Search(S, N, 1, nullptr) >= 0; }
  bool Begins(const String& S) const { return Begins(S.data(), S.size()); }
  bool Ends(const Char* S, size_t N) const { return Search(S, N, 2, nullptr) >= 0; }
  bool Ends(const String& S) const { return Ends(S.data(), S.size()); }
  // Find, Begins and Ends in one: Where 0 anywhere, 1 at the start, 2 at the end.
  Integer Search(const Char* S, size_t N, int Where, size_t* Length) const;
  // Whether S holds such a run anywhere, or at its start: Search's answer, found sooner where the
  // place does not matter (a filter's cell test).
  bool Holds(const Char* S, size_t N, bool AtStart = false) const;
  // The part is of simple letters: in a text TextSearchedByUnitsKv takes, its runs are those whose
  // capitals are its capitals, unit by unit.
  bool Simple() const { return FSimple; }

 private:
  friend class TLikeNoCaseKv;
  struct TChars;
  // The ends (characters one past) of the runs from character A of a text read as TChars that
  // equal the part, in order.
  void RunEnds(const Char* S, const TChars& T, size_t A, std::vector<size_t>& Ends) const;

  String FPart;
  String FUpper;          // the part's capitals, for the search unit by unit
  bool FSimple = false;   // the part is of simple letters (unit by unit through the capitals)
  bool FHollow = false;   // the comparison takes the part for the empty text
  bool FWeighed = false;  // the part's letters' weights are known
  std::vector<Word> FWeights;
};

// LIKE without case, for a normalised pattern (no %%, _% nor %_): the walk of LIKE's own rules
// with runs of characters for units. A text without % in the pattern is equal to it, its last _
// matching nothing where the text ends before them; else the part before the first % begins the
// text, each part between two %s is found where it first is after the one before (its shortest
// run there), and the part after the last % ends the text. A part's literal texts match the runs
// TTextPartKv finds; _ is one character: a letter with the accents after it, a pair of surrogates
// or any other unit, those the comparison ignores (a soft hyphen) going with their neighbours.
class TLikeNoCaseKv {
 public:
  explicit TLikeNoCaseKv(const String& Pattern);
  bool Match(const Char* S, size_t N) const;

 private:
  struct TStep {
    TTextPartKv Part;  // a literal text, empty before a leading _
    size_t Blanks;     // the _ after it
  };
  using TSegment = std::vector<TStep>;
  // The ends of the runs from character A that match the segment, in order; Whole: the segment is
  // the pattern, whose last _ may match nothing at the text's end.
  void SegmentEnds(const Char* S, const TTextPartKv::TChars& T, const TSegment& Segment, size_t A,
                   std::vector<size_t>& Ends, bool Whole) const;

  std::vector<TSegment> FSegments;  // between the %s
  String FUpper;                    // the pattern's capitals, for the walk unit by unit
  bool FSimple = false;             // its literal texts are of simple letters
};

// A text of simple letters (a letter whose equals without case are the letters of its capital) and
// of characters that stand alone (a hyphen, an apostrophe, a control): a part of simple letters is
// found in it unit by unit, through the capitals.
bool TextSearchedByUnitsKv(const Char* S, size_t N);

// LIKE's walk unit by unit for a normalised pattern, each unit of the text read through Table (the
// capitals, for a pattern in capitals; nullptr: as it is).
bool LikeMatchUnitsKv(const Char* Text, size_t TextLength, const Char* Pattern, size_t PatternLength,
                      const Char* Table);

// Whether a text holds a surrogate: the table maps units alone, TextCaseUpperKv pairs as a whole.
bool HasSurrogateKv(const Char* S, size_t N);
