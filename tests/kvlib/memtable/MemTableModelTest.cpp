// The table under a model: fixed-seed sequences of what a program does with it (appends, inserts,
// edits posted and cancelled, deletes, moves, orders of up to three fields (the view's, and the
// storage sorted by them), filter texts, the
// case-insensitive option, storage indexes, Locate and Lookup, saves and loads in both forms,
// aggregates) and random filter expressions, each checked after every step against SQLite's
// :memory: database as the model. The model's functions hold the table's rules as written for it:
// Null equal to Null and before every other value, a text compared with Null as the empty text,
// texts by the system's comparison for the user, with case or without, LIKE's own matching (its %
// and _ rules; without case over characters, a literal text matching the runs the comparison takes
// for it), False before True, ties in
// the records' order, MIN and MAX over the values but Null, an expression's AVG over every row.
// Its texts hold the i family, combining accents, hyphens, characters the comparison passes over
// and surrogates. Both users run it (the tr_TR rerun); under a Turkish one a text of the i family
// is compared by the project's own comparison, whose Turkish alphabet Wine's lacks.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "framework/Classes.h"
#include "framework/SysUtils.h"
#include "framework/WinApi.h"
#include "framework/forms/Application.h"
#include "kvlib/foundation/TextCaseKv.h"
#include "kvlib/memtable/MemTableDataKv.h"
#include "kvlib/memtable/MemTableKv.h"
#include "tests/framework/FuzzHarness.h"

namespace memtablemodeltest {

// ---- The model's rules --------------------------------------------------------------------------------

std::wstring Wide(const unsigned char* Utf8) {
  if (!Utf8) return std::wstring();
  const std::string S(reinterpret_cast<const char*>(Utf8));
  const int N = MultiByteToWideChar(CP_UTF8, 0, S.data(), int(S.size()), nullptr, 0);
  std::wstring W(size_t(N), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, S.data(), int(S.size()), W.data(), N);
  return W;
}

std::string Utf8(const std::wstring& W) {
  const int N = WideCharToMultiByte(CP_UTF8, 0, W.data(), int(W.size()), nullptr, 0, nullptr, nullptr);
  std::string S(size_t(N), '\0');
  WideCharToMultiByte(CP_UTF8, 0, W.data(), int(W.size()), S.data(), N, nullptr, nullptr);
  return S;
}

bool TurkishUser() { return SysLocale.PriLangID == 0x1F; }

// A text of the i family (or a dot above, which makes I İ): under a Turkish user the table orders
// it by the Turkish alphabet, Wine's comparison by its own, which takes ı, I and İ for variants of i.
bool OfTheIFamily(const std::wstring& S) { return S.find_first_of(L"iIıİ\u0307") != std::wstring::npos; }

// Texts as the user's comparison orders them: the system's, with case or without; under a Turkish
// user a text of the i family by the project's own (Wine has no Turkish alphabet).
int TextOrder(const std::wstring& A, const std::wstring& B, bool NoCase) {
  if (TurkishUser() && (OfTheIFamily(A) || OfTheIFamily(B)))
    return int(NoCase ? TextCompareNoCaseKv(A.data(), A.size(), B.data(), B.size())
                      : TextCompareWithCaseKv(A.data(), A.size(), B.data(), B.size()));
  return CompareStringW(LOCALE_USER_DEFAULT, NoCase ? NORM_IGNORECASE : 0, A.data(), int(A.size()), B.data(),
                        int(B.size())) - CSTR_EQUAL;
}

// A text's characters as LIKE without case reads them: a unit, a pair of surrogates, a letter with
// the combining accents after it; those the comparison takes for no character at all left out.
std::vector<std::pair<size_t, size_t>> LikeCharacters(const std::wstring& S) {
  std::vector<std::pair<size_t, size_t>> R;
  for (size_t I = 0; I < S.size();) {
    if (S[I] >= 0x0300 && S[I] <= 0x036F && !R.empty()) {
      R.back().second = ++I;
      continue;
    }
    const size_t N = I + 1 < S.size() && S[I] >= 0xD800 && S[I] <= 0xDBFF && S[I + 1] >= 0xDC00 ? 2 : 1;
    R.push_back({I, I + N});
    I += N;
  }
  std::erase_if(R, [&S](const auto& C) { return TextOrder(S.substr(C.first, C.second - C.first), L"", true) == 0; });
  return R;
}

// LIKE: % any run, _ one character; the pattern's runs of % with _ beside them one %; a pattern of
// % alone matches anything. With case, unit by unit: the first segment at the start, each middle
// one where first found after the one before, the last segment matched against the end of the
// text; trailing _ may match nothing. Without case the same walk over characters, a literal text
// matching every run of characters the comparison without case takes for it (the shortest where
// a middle segment is found), one the comparison takes for the empty text matching nothing.
bool LikeMatches(std::wstring T, std::wstring P, bool NoCase) {
  if (T == P) return true;
  auto Squeeze = [&P](const wchar_t* From) {
    for (size_t At; (At = P.find(From)) != std::wstring::npos;) P.replace(At, 2, L"%");
  };
  Squeeze(L"%%");
  Squeeze(L"_%");
  Squeeze(L"%_");
  if (P == L"%") return true;
  if (T.empty() || P.empty()) return false;
  // Units with case, characters without: Count of them, and whether a literal text of the pattern
  // equals the run of them from I to J (one past).
  const auto Chars = LikeCharacters(T);
  const size_t Count = NoCase ? Chars.size() : T.size();
  auto RunEqual = [&](size_t I, size_t J, const std::wstring& Lit) {
    if (!NoCase) return T.compare(I, J - I, Lit) == 0;
    const std::wstring Run = J > I ? T.substr(Chars[I].first, Chars[J - 1].second - Chars[I].first) : L"";
    return TextOrder(Run, Lit, true) == 0;
  };
  // Every end of the runs from I that match a segment (literal texts and _); Whole: the pattern
  // itself, whose last _ may match nothing where the text ends.
  auto SegmentEnds = [&](const std::wstring& Seg, size_t I, bool Whole) {
    std::set<size_t> Ends{I};
    for (size_t K = 0; K < Seg.size() && !Ends.empty();) {
      std::set<size_t> Next;
      if (Seg[K] == L'_') {
        if (Whole && Ends.count(Count) && Seg.find_first_not_of(L'_', K) == std::wstring::npos) return std::set<size_t>{Count};
        for (size_t E : Ends)
          if (E < Count) Next.insert(E + 1);
        ++K;
      } else {
        const size_t To = std::min(Seg.find(L'_', K), Seg.size());
        const std::wstring Lit = Seg.substr(K, To - K);
        for (size_t E : Ends)
          for (size_t J = E; J <= Count; ++J)
            if (RunEqual(E, J, Lit)) Next.insert(J);
        K = To;
      }
      Ends.swap(Next);
    }
    return Ends;
  };
  std::vector<std::wstring> Segs;
  for (size_t From = 0;;) {
    const size_t To = P.find(L'%', From);
    Segs.push_back(P.substr(From, To == std::wstring::npos ? std::wstring::npos : To - From));
    if (To == std::wstring::npos) break;
    From = To + 1;
  }
  if (Segs.size() == 1) return SegmentEnds(Segs[0], 0, true).count(Count) > 0;
  size_t At = 0;
  for (size_t K = 0; K + 1 < Segs.size(); ++K) {
    if (Segs[K].empty()) continue;
    std::set<size_t> Ends;
    for (size_t From = At; From < Count && (K > 0 || From == 0) && Ends.empty(); ++From) Ends = SegmentEnds(Segs[K], From, false);
    if (Ends.empty()) return false;
    At = *Ends.begin();
    if (At == Count) return K + 2 == Segs.size() && Segs.back().empty();
  }
  if (Segs.back().empty()) return true;
  for (size_t From = 0; From < Count; ++From)
    if (SegmentEnds(Segs.back(), From, false).count(Count)) return true;
  return false;
}

std::wstring TextArg(sqlite3_value* V) {
  return sqlite3_value_type(V) == SQLITE_NULL ? std::wstring() : Wide(sqlite3_value_text(V));
}

// tcmp(a, b, nocase): texts, Null as the empty text. vcmp(a, b): values, Null equal to Null and
// before all else. like(t, p, nocase).
void SqlTextCompare(sqlite3_context* C, int, sqlite3_value** A) {
  sqlite3_result_int(C, TextOrder(TextArg(A[0]), TextArg(A[1]), sqlite3_value_int(A[2]) != 0));
}
void SqlValueCompare(sqlite3_context* C, int, sqlite3_value** A) {
  const bool N0 = sqlite3_value_type(A[0]) == SQLITE_NULL, N1 = sqlite3_value_type(A[1]) == SQLITE_NULL;
  if (N0 || N1) {
    sqlite3_result_int(C, N0 == N1 ? 0 : N0 ? -1 : 1);
    return;
  }
  const double X = sqlite3_value_double(A[0]), Y = sqlite3_value_double(A[1]);
  sqlite3_result_int(C, X < Y ? -1 : X > Y ? 1 : 0);
}
void SqlLike(sqlite3_context* C, int, sqlite3_value** A) {
  sqlite3_result_int(C, LikeMatches(TextArg(A[0]), TextArg(A[1]), sqlite3_value_int(A[2]) != 0));
}
// tpre(t, k, nocase): t's first units, as many as k has (a Locate's partial key), against k.
void SqlTextPrefix(sqlite3_context* C, int, sqlite3_value** A) {
  const std::wstring K = TextArg(A[1]);
  sqlite3_result_int(C, TextOrder(TextArg(A[0]).substr(0, K.size()), K, sqlite3_value_int(A[2]) != 0));
}
int SqlCollate(void* NoCase, int NA, const void* A, int NB, const void* B) {
  const std::wstring X(static_cast<const wchar_t*>(A), size_t(NA) / 2), Y(static_cast<const wchar_t*>(B), size_t(NB) / 2);
  return TextOrder(X, Y, NoCase != nullptr);
}

// ---- Records and the model ------------------------------------------------------------------------------

struct TRec {
  Integer Id = 0;
  std::optional<Integer> I;
  std::optional<double> F;
  std::optional<std::wstring> S;
  std::optional<bool> B;
  std::optional<Integer> D;  // a day
  // Under cached updates: 'u'nmodified, 'm'odified, 'i'nserted or 'd'eleted (kept, and hidden by
  // the status filter); a modified or deleted record's values before its first change.
  char Status = 'u';
  std::shared_ptr<const TRec> Old;
};

class TModel {
 public:
  TModel() {
    EXPECT_EQ(sqlite3_open(":memory:", &FDb), SQLITE_OK);
    sqlite3_create_function(FDb, "tcmp", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, SqlTextCompare, nullptr, nullptr);
    sqlite3_create_function(FDb, "vcmp", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, SqlValueCompare, nullptr, nullptr);
    sqlite3_create_function(FDb, "mlike", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, SqlLike, nullptr, nullptr);
    sqlite3_create_function(FDb, "tpre", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, SqlTextPrefix, nullptr, nullptr);
    sqlite3_create_collation(FDb, "SYS", SQLITE_UTF16LE, nullptr, SqlCollate);
    sqlite3_create_collation(FDb, "SYSNC", SQLITE_UTF16LE, reinterpret_cast<void*>(1), SqlCollate);
    Exec("CREATE TABLE m (id INTEGER, pos INTEGER, i INTEGER, f REAL, s TEXT, b INTEGER, d INTEGER, st TEXT)");
  }
  ~TModel() { sqlite3_close(FDb); }
  std::vector<TRec> Recs;  // in the storage's order, records marked deleted among them
  bool Cached = false;

  // The storage's changes, under cached updates or not.
  void Add(size_t At, TRec X) {
    X.Status = Cached ? 'i' : 'u';
    X.Old.reset();
    Recs.insert(Recs.begin() + std::ptrdiff_t(At), X);
  }
  void Edit(Integer Id, TRec X) {
    TRec* R = Find(Id);
    X.Status = R->Status;
    X.Old = R->Old;
    // The values before the first change are kept; an inserted record keeps none.
    if (Cached && R->Status == 'u') {
      X.Status = 'm';
      TRec Before = *R;
      X.Old = std::make_shared<const TRec>(Before);
    }
    *R = X;
  }
  void Delete(Integer Id) {
    TRec* R = Find(Id);
    if (Cached && R->Status != 'i') R->Status = 'd';
    else Recs.erase(Recs.begin() + std::ptrdiff_t(PosOf(Id)));
  }
  // The inserted records go; the changed and deleted ones take back their values before.
  void CancelUpdates() {
    std::erase_if(Recs, [](const TRec& R) { return R.Status == 'i'; });
    for (TRec& R : Recs) {
      if (R.Old) {
        const TRec Before = *R.Old;
        R = Before;
      }
      R.Status = 'u';
      R.Old.reset();
    }
  }
  // The deleted records go; the rest are unmodified.
  void ApplyUpdates() {
    std::erase_if(Recs, [](const TRec& R) { return R.Status == 'd'; });
    for (TRec& R : Recs) {
      R.Status = 'u';
      R.Old.reset();
    }
  }
  // A stream holds the records the table shows, with their values as they are and without the
  // change log: loaded, they are records of their own; those marked deleted are gone.
  void Reloaded() {
    std::erase_if(Recs, [](const TRec& R) { return R.Status == 'd'; });
    for (TRec& R : Recs) {
      R.Status = 'u';
      R.Old.reset();
    }
  }

  // The records' ids the filter (SQL) lets through, in the order (SQL ORDER BY items), ties by
  // storage order.
  std::vector<Integer> Rows(const std::string& Where, const std::string& OrderBy) {
    Fill();
    std::string Sql = "SELECT id FROM m";
    if (!Where.empty()) Sql += " WHERE " + Where;
    Sql += " ORDER BY " + (OrderBy.empty() ? std::string() : OrderBy + ", ") + "pos";
    std::vector<Integer> R;
    sqlite3_stmt* St = nullptr;
    if (sqlite3_prepare_v2(FDb, Sql.c_str(), -1, &St, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << "model: " << sqlite3_errmsg(FDb) << " in " << Sql;
      return R;
    }
    while (sqlite3_step(St) == SQLITE_ROW) R.push_back(sqlite3_column_int(St, 0));
    sqlite3_finalize(St);
    return R;
  }
  // One row of numbers over the rows of Where (aggregates).
  std::vector<std::optional<double>> Numbers(const std::string& Select, const std::string& Where) {
    Fill();
    std::string Sql = "SELECT " + Select + " FROM m" + (Where.empty() ? std::string() : " WHERE " + Where);
    std::vector<std::optional<double>> R;
    sqlite3_stmt* St = nullptr;
    if (sqlite3_prepare_v2(FDb, Sql.c_str(), -1, &St, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << "model: " << sqlite3_errmsg(FDb) << " in " << Sql;
      return R;
    }
    if (sqlite3_step(St) == SQLITE_ROW)
      for (int C = 0; C < sqlite3_column_count(St); ++C)
        R.push_back(sqlite3_column_type(St, C) == SQLITE_NULL ? std::nullopt
                                                               : std::optional<double>(sqlite3_column_double(St, C)));
    sqlite3_finalize(St);
    return R;
  }
  // One text over the rows of Where (an aggregate), or none for Null.
  std::optional<std::wstring> Text(const std::string& Select, const std::string& Where) {
    Fill();
    const std::string Sql = "SELECT " + Select + " FROM m" + (Where.empty() ? std::string() : " WHERE " + Where);
    std::optional<std::wstring> R;
    sqlite3_stmt* St = nullptr;
    if (sqlite3_prepare_v2(FDb, Sql.c_str(), -1, &St, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << "model: " << sqlite3_errmsg(FDb) << " in " << Sql;
      return R;
    }
    if (sqlite3_step(St) == SQLITE_ROW && sqlite3_column_type(St, 0) != SQLITE_NULL) R = Wide(sqlite3_column_text(St, 0));
    sqlite3_finalize(St);
    return R;
  }
  TRec* Find(Integer Id) {
    for (TRec& R : Recs)
      if (R.Id == Id) return &R;
    return nullptr;
  }
  size_t PosOf(Integer Id) const {
    for (size_t P = 0; P < Recs.size(); ++P)
      if (Recs[P].Id == Id) return P;
    return Recs.size();
  }

 private:
  void Exec(const char* Sql) { EXPECT_EQ(sqlite3_exec(FDb, Sql, nullptr, nullptr, nullptr), SQLITE_OK) << Sql; }
  void Fill() {
    Exec("BEGIN");
    Exec("DELETE FROM m");
    sqlite3_stmt* St = nullptr;
    sqlite3_prepare_v2(FDb, "INSERT INTO m VALUES (?, ?, ?, ?, ?, ?, ?, ?)", -1, &St, nullptr);
    for (size_t P = 0; P < Recs.size(); ++P) {
      const TRec& R = Recs[P];
      sqlite3_bind_int(St, 1, R.Id);
      sqlite3_bind_int(St, 2, Integer(P));
      if (R.I) sqlite3_bind_int(St, 3, *R.I); else sqlite3_bind_null(St, 3);
      if (R.F) sqlite3_bind_double(St, 4, *R.F); else sqlite3_bind_null(St, 4);
      if (R.S) {
        const std::string U = Utf8(*R.S);
        sqlite3_bind_text(St, 5, U.c_str(), int(U.size()), SQLITE_TRANSIENT);
      } else {
        sqlite3_bind_null(St, 5);
      }
      if (R.B) sqlite3_bind_int(St, 6, *R.B ? 1 : 0); else sqlite3_bind_null(St, 6);
      if (R.D) sqlite3_bind_int(St, 7, *R.D); else sqlite3_bind_null(St, 7);
      sqlite3_bind_text(St, 8, &R.Status, 1, SQLITE_TRANSIENT);
      sqlite3_step(St);
      sqlite3_reset(St);
    }
    sqlite3_finalize(St);
    Exec("COMMIT");
  }
  sqlite3* FDb = nullptr;
};

// ---- Random values, orders and filters ------------------------------------------------------------------

class TGen {
 public:
  // Awkward: texts of every kind below; else of the letters alone, now and then a soft hyphen or a
  // U+FEFF (as the saved sequences were made).
  explicit TGen(std::uint64_t Seed, bool Awkward = true) : R(Seed), FAwkward(Awkward) {}
  TFuzzRandom R;
  bool FAwkward;
  size_t Below(size_t N) { return R.Below(N); }
  bool OneIn(size_t N) { return R.Below(N) == 0; }
  // Letters of both cases, the i family among them, and blanks; now and then a combining accent (which the
  // comparison composes with the letter before), a hyphen, a character the comparison passes over
  // (a soft hyphen, U+FEFF, U+200D), ß or ss, or a pair of surrogates (a Deseret letter in either
  // case, an emoji). A text never splits a pair.
  std::wstring Text() {
    static const std::wstring Letters = L"aAbBcCçÇğĞsSşŞöÖzZiIıİ ";
    static const wchar_t* const Extras[] = {L"\u0327", L"\u0301", L"\u0308", L"\u0307", L"-",         L"\u2010",
                                            L"\u00AD", L"\uFEFF", L"\u200D", L"\U00010428", L"\U00010400", L"\U0001F600",
                                            L"\u00DF", L"ss"};
    std::wstring S;
    if (!FAwkward) {
      static const std::wstring Plain = L"aAbBçÇğĞşŞöÖzZiIıİ";
      for (size_t N = 1 + Below(3); N > 0; --N) S += Plain[Below(Plain.size())];
      if (OneIn(12)) S.insert(Below(S.size() + 1), 1, OneIn(2) ? L'\u00AD' : L'\uFEFF');
      return S;
    }
    for (size_t N = 1 + Below(3); N > 0; --N) S += Letters[Below(Letters.size())];
    for (size_t N = OneIn(3) ? 1 + Below(2) : 0; N > 0; --N) {
      size_t At = Below(S.size() + 1);
      if (At > 0 && At < S.size() && S[At] >= 0xDC00 && S[At] <= 0xDFFF) ++At;
      S.insert(At, Extras[Below(std::size(Extras))]);
    }
    return S;
  }
  TRec Record(Integer Id) {
    TRec X;
    X.Id = Id;
    if (!OneIn(6)) X.I = Integer(Below(7)) - 3;
    if (!OneIn(6)) X.F = double(Integer(Below(9)) - 4) / 2;
    if (!OneIn(6)) X.S = Text();
    if (!OneIn(5)) X.B = OneIn(2);
    if (!OneIn(6)) X.D = 45000 + Integer(Below(5));
    return X;
  }
  // An order of up to three fields: the table's text and the model's ORDER BY.
  std::pair<String, std::string> Order(bool NoCase) {
    static const wchar_t* const Fields[] = {L"I", L"F", L"S", L"B", L"D", L"ID"};
    static const char* const Columns[] = {"i", "f", "s", "b", "d", "id"};
    String T;
    std::string M;
    for (size_t N = Below(4); N > 0; --N) {
      const size_t K = Below(6);
      const bool Desc = OneIn(2);
      T += (T.empty() ? L"" : L";") + String(Fields[K]) + (Desc ? L" DESC" : L"");
      M += (M.empty() ? "" : ", ") + std::string(Columns[K]) + (K == 2 ? (NoCase ? " COLLATE SYSNC" : " COLLATE SYS") : "") +
           (Desc ? " DESC" : "");
    }
    return {T, M};
  }
  // A filter: the table's text and the model's condition.
  std::pair<String, std::string> Filter(bool NoCase, Integer Depth = 0) {
    const size_t Kind = Depth < 2 ? Below(10) : Below(7);
    const std::string NC = NoCase ? "1" : "0";
    static const wchar_t* const Ops[] = {L"=", L"<>", L"<", L">", L"<=", L">="};
    static const char* const SqlOps[] = {"=", "<>", "<", ">", "<=", ">="};
    const size_t Op = Below(6);
    auto Quoted = [](const std::wstring& S) { return L"'" + S + L"'"; };
    switch (Kind) {
      case 0: case 1: {
        const bool Int = Kind == 0;
        const Integer C = Integer(Below(7)) - 3;
        const String Field = Int ? L"I" : L"F";
        const std::string Col = Int ? "i" : "f";
        if (OneIn(4))
          return {Field + L" + 1 " + Ops[Op] + L" " + IntToStr(C),
                  "vcmp(" + Col + " + 1, " + std::to_string(C) + ") " + SqlOps[Op] + " 0"};
        return {Field + L" " + Ops[Op] + L" " + IntToStr(C), "vcmp(" + Col + ", " + std::to_string(C) + ") " + SqlOps[Op] + " 0"};
      }
      case 2: {
        const std::wstring T = Text();
        return {L"S " + String(Ops[Op]) + L" " + Quoted(T),
                "tcmp(s, '" + Utf8(T) + "', " + NC + ") " + SqlOps[Op] + " 0"};
      }
      case 3: {
        std::wstring P = Text();
        static const wchar_t* const Marks[] = {L"%", L"_"};
        // Never inside a pair of surrogates, which the model's UTF-8 would read as U+FFFD.
        for (size_t N = 1 + Below(2); N > 0; --N) {
          size_t At = Below(P.size() + 1);
          if (At > 0 && At < P.size() && P[At] >= 0xDC00 && P[At] <= 0xDFFF) ++At;
          P.insert(At, Marks[Below(2)]);
        }
        return {L"S LIKE " + Quoted(P), "mlike(s, '" + Utf8(P) + "', " + NC + ")"};
      }
      case 4: {
        const std::wstring A = Text(), B = Text();
        return {L"S IN (" + Quoted(A) + L", " + Quoted(B) + L")",
                "(tcmp(s, '" + Utf8(A) + "', " + NC + ") = 0 OR tcmp(s, '" + Utf8(B) + "', " + NC + ") = 0)"};
      }
      case 5: {
        const bool V = OneIn(2);
        return {String(L"B ") + Ops[Op] + (V ? L" True" : L" False"),
                "vcmp(b, " + std::string(V ? "1" : "0") + ") " + SqlOps[Op] + " 0"};
      }
      case 6: {
        static const wchar_t* const Fields[] = {L"I", L"S", L"B"};
        static const char* const Columns[] = {"i", "s", "b"};
        const size_t K = Below(3);
        const bool Not = OneIn(2);
        return {String(Fields[K]) + (Not ? L" IS NOT NULL" : L" IS NULL"),
                std::string(Columns[K]) + (Not ? " IS NOT NULL" : " IS NULL")};
      }
      default: {
        const auto A = Filter(NoCase, Depth + 1);
        if (Kind == 9) return {L"NOT (" + A.first + L")", "NOT (" + A.second + ")"};
        const auto B = Filter(NoCase, Depth + 1);
        const bool And = Kind == 7;
        return {L"(" + A.first + (And ? L") AND (" : L") OR (") + B.first + L")",
                "(" + A.second + (And ? ") AND (" : ") OR (") + B.second + ")"};
      }
    }
  }
};

// ---- The table beside its model -------------------------------------------------------------------------

// The table's shapes: its stored fields alone (a plain table, whose AppendRecord may store
// straight into the record and whose view may keep no node), or with a calculated field C (I * 10)
// and a lookup field N (the name of I in another table) beside them.
enum class TTableShape { Plain, Computed };

class TSubject {
 public:
  explicit TSubject(TTableShape AShape = TTableShape::Plain)
      : Table(nullptr), Master(nullptr), Names(nullptr), Source(nullptr), Shape(AShape) {
    Master.GetFieldDefs()->Add(L"ID", ftInteger);
    Master.CreateDataSet();
    for (Integer I = -1; I <= 2; ++I) Master.AppendRecord({I});
    Source.SetDataSet(&Master);
    Names.GetFieldDefs()->Add(L"K", ftInteger);
    Names.GetFieldDefs()->Add(L"NAME", ftWideString, 8);
    Names.CreateDataSet();
    for (Integer K = -3; K <= 3; ++K) Names.AppendRecord({K, NameOf(K)});
    Table.GetFieldDefs()->Add(L"ID", ftInteger);
    Table.GetFieldDefs()->Add(L"I", ftInteger);
    Table.GetFieldDefs()->Add(L"F", ftFloat);
    Table.GetFieldDefs()->Add(L"S", ftWideString, 12);
    Table.GetFieldDefs()->Add(L"B", ftBoolean);
    Table.GetFieldDefs()->Add(L"D", ftDate);
    if (Shape == TTableShape::Computed) {
      for (TFieldDef* D : Table.GetFieldDefList()) D->CreateField(&Table);
      auto* C = new TIntegerField(&Table);
      C->SetFieldName(L"C");
      C->SetFieldKind(fkCalculated);
      C->SetDataSet(&Table);
      Table.SetOnCalcFields([](TDataSet* D) {
        TField* I = D->FieldByName(L"I");
        if (!I->IsNull()) D->FieldByName(L"C")->SetAsInteger(I->GetAsInteger() * 10);
      });
      auto* N = new TWideStringField(&Table);
      N->SetFieldName(L"N");
      N->SetSize(8);
      N->SetFieldKind(fkLookup);
      N->SetKeyFields(L"I");
      N->SetLookupDataSet(&Names);
      N->SetLookupKeyFields(L"K");
      N->SetLookupResultField(L"NAME");
      N->SetDataSet(&Table);
    }
    Table.CreateDataSet();
  }
  static String NameOf(Integer K) { return L"n" + IntToStr(K); }
  TMemTableKv Table;
  // A master whose ID the table's I follows while linked.
  TMemTableKv Master;
  // The names the lookup field reads.
  TMemTableKv Names;
  TDataSource Source;
  TTableShape Shape;
  bool Linked = false;
  // The table's OnFilterRecord lets through records whose ID is no multiple of 3, while filtered.
  bool Handler = false;
  TModel Model;
  String Order;
  std::string ModelOrder;
  std::string ModelFilter;  // the filter's condition while the table is filtered
  bool NoCase = false;
  Integer NextId = 1;

  // The rows' ids; in the computed shape each row's calculated and lookup values are checked
  // against its I (Computed gets what differs).
  std::vector<Integer> TableRows(String* Computed = nullptr) {
    std::vector<Integer> R;
    TBookmark Here = Table.GetBookmark();
    Table.DisableControls();
    for (Table.First(); !Table.GetEof(); Table.Next()) {
      R.push_back(Table.FieldByName(L"ID")->GetAsInteger());
      if (Shape != TTableShape::Computed || !Computed) continue;
      TField* I = Table.FieldByName(L"I");
      const String C = Table.FieldByName(L"C")->GetAsString(), N = Table.FieldByName(L"N")->GetAsString();
      const String WantC = I->IsNull() ? String() : IntToStr(I->GetAsInteger() * 10);
      const String WantN = I->IsNull() ? String() : NameOf(I->GetAsInteger());
      if (C != WantC || N != WantN) *Computed += IntToStr(R.back()) + L": C " + C + L", N " + N + L"; ";
    }
    if (Here && Table.BookmarkValid(Here)) Table.GotoBookmark(Here);
    Table.EnableControls();
    return R;
  }
  // The model's condition of the rows shown: the status filter's, the filter's and the master's.
  std::string Where() {
    std::string W = ModelFilter;
    if (Handler && Table.GetFiltered()) W = W.empty() ? "id % 3 <> 0" : "(" + W + ") AND id % 3 <> 0";
    if (Linked) {
      const std::string M = "i = " + std::to_string(Master.FieldByName(L"ID")->GetAsInteger());
      W = W.empty() ? M : "(" + W + ") AND " + M;
    }
    return W.empty() ? "st <> 'd'" : "(" + W + ") AND st <> 'd'";
  }
  std::vector<Integer> ModelRows() { return Model.Rows(Where(), ModelOrder); }

  void Put(const TRec& X) {
    Table.FieldByName(L"ID")->SetAsInteger(X.Id);
    auto Set = [&](const wchar_t* Name, bool Has, const std::function<void(TField*)>& Write) {
      TField* F = Table.FieldByName(Name);
      if (Has) Write(F);
      else F->Clear();
    };
    Set(L"I", X.I.has_value(), [&](TField* F) { F->SetAsInteger(*X.I); });
    Set(L"F", X.F.has_value(), [&](TField* F) { F->SetAsFloat(*X.F); });
    Set(L"S", X.S.has_value(), [&](TField* F) { F->SetAsString(*X.S); });
    Set(L"B", X.B.has_value(), [&](TField* F) { F->SetAsBoolean(*X.B); });
    Set(L"D", X.D.has_value(), [&](TField* F) { F->SetAsDateTime(TDateTime(*X.D)); });
  }
  Integer CurrentId() { return Table.IsEmpty() ? 0 : Table.FieldByName(L"ID")->GetAsInteger(); }
  // A record appended to the table and the model alike.
  void Append(const TRec& X) {
    Table.Append();
    Put(X);
    Table.Post();
    Model.Add(Model.Recs.size(), X);
  }
  // The same through AppendRecord's list.
  void AppendRecord(const TRec& X) {
    auto Or = [](const auto& V) { return V ? Variant(*V) : Variant(Null); };
    Table.AppendRecord({X.Id, Or(X.I), Or(X.F), X.S ? Variant(String(*X.S)) : Variant(Null), Or(X.B),
                        X.D ? Variant(TDateTime(*X.D)) : Variant(Null)});
    Model.Add(Model.Recs.size(), X);
  }
  void SetHandler(bool On) {
    Handler = On;
    // (The handler is told the filter text's answer, and may change it.)
    if (On)
      Table.SetOnFilterRecord([](TDataSet* D, bool& Accept) { Accept = Accept && D->FieldByName(L"ID")->GetAsInteger() % 3 != 0; });
    else
      Table.SetOnFilterRecord(nullptr);
  }
  void SetCached(bool On) {
    if (!On) ApplyUpdates();
    Table.SetCachedUpdates(On);
    Model.Cached = On;
  }
  void ApplyUpdates() {
    Table.ApplyUpdates(-1);
    Model.ApplyUpdates();
  }
  void CancelUpdates() {
    Table.CancelUpdates();
    Model.CancelUpdates();
  }
  // A record of a text alone, with the next id.
  void AppendText(const wchar_t* S) {
    TRec X;
    X.Id = NextId++;
    X.S = S;
    Append(X);
  }
};

String Describe(const std::vector<Integer>& Ids) {
  String S;
  for (Integer I : Ids) S += IntToStr(I) + L" ";
  return S;
}

// The errors the application is told of (a filter's, once a filtering).
struct TModelTold {
  std::vector<String> Messages;
  TModelTold() {
    Application->SetOnException([this](TObject*, Exception* E) { Messages.push_back(E->Message()); });
  }
  ~TModelTold() { Application->SetOnException(nullptr); }
};

// The records view's identity map against a walk of its rows: the map's own rules first (its
// entries are those of the view's records, each once, where a lookup finds it), then each row's
// record found at its row through its identity and through its hash code (a bookmark's), no other
// record of the storage with a row, and no record gone from the storage found by the hash code it
// had. Known gathers the hash codes met; the fault, or empty.
String IdentityFault(TMemTableKv& Table, std::set<UInt64>& Known) {
  TRecordsViewKv* V = Table.GetRecordsView();
  TRecordsListKv* L = Table.GetMemTableData()->GetRecordsList();
  const String Own = V->IdentityMapFault();
  if (!Own.empty()) return Own;
  std::map<const TMemoryRecordKv*, Integer> Rows;
  std::set<UInt64> Now;
  for (Integer I = 0; I < L->GetCount(); ++I) Now.insert(L->GetRec(I)->GetHashCode());
  for (Integer Row = 0; Row < V->Count(); ++Row) {
    TMemoryRecordKv* R = V->Rec(Row);
    if (!R || !Rows.emplace(R, Row).second || !Now.count(R->GetHashCode()))
      return L"row " + IntToStr(Row) + L" has no record of the storage, or another row's";
  }
  for (Integer I = 0; I < L->GetCount(); ++I) {
    TMemoryRecordKv* R = L->GetRec(I);
    const auto At = Rows.find(R);
    const Integer Row = At == Rows.end() ? -1 : At->second;
    const String Which = L"record " + IntToStr(I) + L" (row " + IntToStr(Row) + L")";
    if (V->IndexOfRec(R) != Row) return Which + L" found at row " + IntToStr(V->IndexOfRec(R));
    TMemRecViewKv* Node = nullptr;
    TMemoryRecordKv* Found = V->RecOfRecId(R->GetHashCode(), Node);
    // A record without a row may be found too (a view that keeps an entry for every record).
    if (Found != R && (Row >= 0 || Found)) return Which + L" not found by its hash code";
    if (Node && Node->GetRec() != R) return Which + L" found with another record's node";
  }
  for (UInt64 Id : Known) {
    TMemRecViewKv* Node = nullptr;
    if (!Now.count(Id) && V->RecOfRecId(Id, Node)) return L"a record gone found by its hash code";
  }
  Known.insert(Now.begin(), Now.end());
  return String();
}

// One sequence: Steps operations from Seed, the rows checked against the model after each; not
// Awkward, texts and steps as the saved sequences were made, so that they replay as they did.
// The identity map is checked after about every other step (a check makes a map the table left to
// be made, which changes the roads of the steps after it).
void RunSequence(std::uint64_t Seed, Integer Steps, bool Awkward = true, TTableShape Shape = TTableShape::Plain) {
  TGen G(Seed, Awkward);
  TFuzzRandom Checks(Seed ^ 0x1D3A7);
  std::set<UInt64> Known;
  TSubject T(Shape);
  TModelTold Told;
  std::vector<String> Log;
  auto Fail = [&](const String& What) {
    String L;
    for (const String& S : Log) L += S + L"\n";
    ADD_FAILURE() << "seed " << Seed << ", step " << Log.size() << ": " << UTF8Encode(What) << "\nsteps:\n" << UTF8Encode(L);
  };
  for (Integer Step = 0; Step < Steps; ++Step) {
    const size_t Op = G.Below(Awkward ? 27 : 22);
    String Did;
    try {
      if (Op < 4) {
        // Append or insert at the cursor (before its row's record in the storage).
        const bool Insert = Op == 3 && !T.Table.IsEmpty();
        const TRec X = G.Record(T.NextId++);
        size_t At = T.Model.Recs.size();
        if (Insert) At = T.Model.PosOf(T.CurrentId());
        if (Insert) T.Table.Insert();
        else T.Table.Append();
        T.Put(X);
        T.Table.Post();
        T.Model.Add(At, X);
        Did = (Insert ? L"insert " : L"append ") + IntToStr(X.Id);
      } else if (Op < 7 && !T.Table.IsEmpty()) {
        // Edit the current record: posted, or cancelled.
        const Integer Id = T.CurrentId();
        TRec X = G.Record(Id);
        const bool Cancel = Op == 6;
        T.Table.Edit();
        T.Put(X);
        if (Cancel) T.Table.Cancel();
        else T.Table.Post();
        if (!Cancel) T.Model.Edit(Id, X);
        Did = (Cancel ? L"edit cancelled " : L"edit ") + IntToStr(Id);
      } else if (Op == 7 && !T.Table.IsEmpty()) {
        const Integer Id = T.CurrentId();
        T.Table.Delete();
        T.Model.Delete(Id);
        Did = L"delete " + IntToStr(Id);
      } else if (Op == 8) {
        const Integer Count = T.Table.GetRecordCount();
        if (Count > 0) T.Table.SetRecNo(1 + Integer(G.Below(size_t(Count))));
        Did = L"move to " + IntToStr(T.CurrentId());
      } else if (Op == 9 || Op == 10) {
        const auto O = G.Order(T.NoCase);
        T.Table.SetSortOrder(O.first);
        T.Order = O.first;
        T.ModelOrder = O.second;
        Did = L"order " + O.first;
      } else if (Op == 11 || Op == 12) {
        if (G.OneIn(4)) {
          T.Table.SetFiltered(false);
          T.ModelFilter.clear();
          Did = L"unfiltered";
        } else if (G.OneIn(8)) {
          // A filter that cannot judge a record holding a text (NOT of a text): no record is let
          // through, and the application hears of it once.
          Told.Messages.clear();
          const bool Refilters = !T.Table.GetFiltered() || T.Table.GetFilter() != L"NOT S";
          T.Table.SetFilter(L"NOT S");
          T.Table.SetFiltered(true);
          T.ModelFilter = "0";
          Did = L"filter NOT S";
          // (A detail served by an index tests its master's records alone.)
          const bool AnyText = !T.Model.Rows("s IS NOT NULL AND st <> 'd'", "").empty();
          if (Told.Messages.size() > 1 || (!AnyText && !Told.Messages.empty()) ||
              (AnyText && !T.Linked && Refilters && Told.Messages.empty()))
            Fail(Did + L": told " + IntToStr(Integer(Told.Messages.size())) + L" times");
        } else {
          const auto F = G.Filter(T.NoCase);
          T.Table.SetFilter(F.first);
          T.Table.SetFiltered(true);
          T.ModelFilter = F.second;
          Did = L"filter " + F.first;
        }
      } else if (Op == 13) {
        T.NoCase = !T.NoCase;
        TMemTableOptionsKv O = T.Table.GetOptions();
        T.Table.SetOptions(T.NoCase ? O << mtoTextFieldsCaseInsensitive : O >> mtoTextFieldsCaseInsensitive);
        // The texts of the order and the filter keep their words; their case rule changes.
        std::string& M = T.ModelOrder;
        for (size_t At = 0; (At = M.find("COLLATE SYS", At)) != std::string::npos; At += 11) {
          if (T.NoCase && M.compare(At, 13, "COLLATE SYSNC") != 0) M.insert(At + 11, "NC");
          if (!T.NoCase && M.compare(At, 13, "COLLATE SYSNC") == 0) M.erase(At + 11, 2);
        }
        std::string& W = T.ModelFilter;
        for (const char* Fn : {"tcmp(", "mlike("}) {
          for (size_t At = 0; (At = W.find(Fn, At)) != std::string::npos; ++At) {
            // The case flag is the call's last argument: the ", 0)" or ", 1)" after its text.
            size_t Quote = W.find('\'', At);
            Quote = W.find('\'', Quote + 1);
            while (Quote + 1 < W.size() && W[Quote + 1] == '\'') Quote = W.find('\'', Quote + 2);
            W[Quote + 3] = T.NoCase ? '1' : '0';
          }
        }
        Did = T.NoCase ? L"case ignored" : L"case kept";
      } else if (Op == 14) {
        // A storage index on a field, or none.
        TMTIndexesKv* Indexes = T.Table.GetMemTableData()->GetRecordsList()->GetIndexes();
        if (Indexes->GetCount() > 0 && G.OneIn(2)) {
          delete Indexes->GetItems(0);
          Did = L"index dropped";
        } else {
          static const wchar_t* const Fields[] = {L"I", L"S", L"B", L"ID"};
          TMTIndexKv* Index = Indexes->Add();
          Index->SetFields(Fields[G.Below(4)]);
          Index->SetActive(true);
          Did = L"index on " + Index->GetFields();
        }
      } else if (Op == 15 || Op == 16) {
        // Locate: the first row shown that matches, on a text or a number.
        const bool Text = G.OneIn(2);
        TLocateOptions Options;
        String Key;
        std::string Match;
        if (Text) {
          std::wstring K = G.Text();
          if (G.OneIn(2)) Options = Options << loCaseInsensitive;
          const bool Partial = G.OneIn(3);
          if (Partial) {
            Options = Options << loPartialKey;
            K = K.substr(0, K[0] >= 0xD800 && K[0] <= 0xDBFF ? 2 : 1);
          }
          Key = K;
          const std::string NC = Options.Contains(loCaseInsensitive) ? "1" : "0";
          // With options the field's text (Null's the empty one) is compared; without, the values.
          Match = (Options.Empty() ? "s IS NOT NULL AND " : "") + std::string(Partial ? "tpre(" : "tcmp(") + "s, '" +
                  Utf8(K) + "', " + NC + ") = 0";
        } else {
          const Integer V = Integer(G.Below(7)) - 3;
          Key = IntToStr(V);
          Match = "vcmp(i, " + std::to_string(V) + ") = 0";
        }
        const std::string Where = T.Where();
        const std::vector<Integer> Rows = T.Model.Rows(Where.empty() ? Match : "(" + Where + ") AND " + Match, T.ModelOrder);
        const bool Found = Text ? T.Table.Locate(L"S", Key, Options) : T.Table.Locate(L"I", StrToInt(Key), Options);
        Did = String(L"locate ") + (Text ? L"S " : L"I ") + Key;
        if (Found != !Rows.empty()) Fail(Did + L": found " + (Found ? L"yes" : L"no"));
        else if (Found && T.CurrentId() != Rows.front())
          Fail(Did + L": on " + IntToStr(T.CurrentId()) + L", the model's first " + IntToStr(Rows.front()));
        if (!Text) {
          const Variant L = T.Table.Lookup(L"I", StrToInt(Key), L"ID");
          const Integer Got = VarIsNull(L) || VarIsEmpty(L) ? 0 : L.AsInteger();
          if (Got != (Rows.empty() ? 0 : Rows.front())) Fail(Did + L": Lookup " + IntToStr(Got));
        }
      } else if (Op == 17) {
        // Saved and loaded again, in either form.
        TMemoryStream S;
        const bool AsText = G.OneIn(2);
        T.Table.SaveToStream(&S, AsText ? dfmTextKv : dfmBinaryKv);
        S.SetPosition(0);
        T.Table.LoadFromStream(&S);
        T.Model.Reloaded();
        Did = AsText ? L"saved and loaded as text" : L"saved and loaded";
      } else if (Op == 18) {
        // The range's aggregates over the rows shown, and an expression's.
        TAggrResultArr A;
        T.Table.GetAggregatedValuesForRange(TBookmark(), TBookmark(), L"I", A,
                                            {agfSumKv, agfCountKv, agfAvg, agfMin, agfMax});
        const auto M = T.Model.Numbers("SUM(i), COUNT(i), AVG(i), MIN(i), MAX(i)", T.Where());
        const TAggrFunctionKv Order[] = {agfSumKv, agfCountKv, agfAvg, agfMin, agfMax};
        Did = L"aggregates";
        for (size_t K = 0; K < 5 && K < M.size(); ++K) {
          const Variant& V = A[size_t(Order[K])];
          const bool Null = VarIsNull(V) || VarIsEmpty(V);
          std::optional<double> Want = M[K];
          if (Order[K] == agfCountKv && !Want) Want = 0;
          if (Null != !Want || (!Null && std::fabs(V.AsDouble() - *Want) > 1e-9))
            Fail(Did + L" " + IntToStr(Integer(K)) + L": " + (Null ? String(L"Null") : FloatToStr(V.AsDouble())));
        }
        TDataSetExprParserKv Expr(&T.Table, dsptAggregateKv);
        Expr.ParseExpression(L"AVG(I)");
        const Variant Avg = Expr.CalcAggregateValue(T.Table.GetRecordsView());
        const auto N = T.Model.Numbers("TOTAL(i) / COUNT(*), COUNT(*)", T.Where());
        const bool None = N.size() < 2 || !N[1] || *N[1] == 0;
        if ((VarIsNull(Avg) || VarIsEmpty(Avg)) != None || (!None && std::fabs(Avg.AsDouble() - *N[0]) > 1e-9))
          Fail(L"AVG(I): " + VarToStr(Avg));
        for (const wchar_t* F : {L"MIN(I)", L"MAX(I)"}) {
          Expr.ParseExpression(F);
          const Variant V = Expr.CalcAggregateValue(T.Table.GetRecordsView());
          const auto W = T.Model.Numbers(F[1] == L'I' ? "MIN(i)" : "MAX(i)", T.Where());
          const bool Null = VarIsNull(V) || VarIsEmpty(V);
          if (W.empty() || Null != !W[0] || (!Null && V.AsDouble() != *W[0])) Fail(String(F) + L": " + VarToStr(V));
        }
        // MIN and MAX of texts by the user's order, the case option's (texts equal but for case
        // tie), as an expression and as the range aggregates take them.
        TAggrResultArr Texts;
        T.Table.GetAggregatedValuesForRange(TBookmark(), TBookmark(), L"S", Texts, {agfMin, agfMax});
        for (const bool Max : {false, true}) {
          const char* Collate = T.NoCase ? " COLLATE SYSNC)" : " COLLATE SYS)";
          const auto W = T.Model.Text(std::string(Max ? "MAX(s" : "MIN(s") + Collate, T.Where());
          Expr.ParseExpression(Max ? L"MAX(S)" : L"MIN(S)");
          for (const Variant& V : {Expr.CalcAggregateValue(T.Table.GetRecordsView()), Texts[Max ? agfMax : agfMin]}) {
            const bool Null = VarIsNull(V) || VarIsEmpty(V);
            if (Null != !W || (!Null && TextOrder(VarToStr(V), *W, T.NoCase) != 0))
              Fail(String(Max ? L"MAX(S): " : L"MIN(S): ") + VarToStr(V) + L", the model's " + (W ? String(*W) : String(L"Null")));
          }
        }
      } else if (Op == 19) {
        // Linked as the master's detail (I = the master's ID), or on its own again.
        T.Linked = !T.Linked;
        if (T.Linked) {
          T.Table.SetDetailFields(L"I");
          T.Table.SetMasterFields(L"ID");
          T.Table.SetMasterSource(&T.Source);
        } else {
          T.Table.SetMasterSource(nullptr);
        }
        Did = T.Linked ? L"linked to the master" : L"unlinked";
      } else if (Op == 20) {
        T.Master.SetRecNo(1 + Integer(G.Below(size_t(T.Master.GetRecordCount()))));
        Did = L"master on " + IntToStr(T.Master.FieldByName(L"ID")->GetAsInteger());
      } else if (Op == 21 && Awkward) {
        // The storage itself sorted (as SortOrder orders the view: ties keep their places), unless
        // the view shows no row. (Not in the saved sequences, made before this step was.)
        const auto O = G.Order(T.NoCase);
        if (!O.first.empty()) {
          const bool Sorts = !T.ModelRows().empty();
          T.Table.SortByFields(O.first);
          if (Sorts) {
            std::vector<TRec> Sorted;
            for (Integer Id : T.Model.Rows("", O.second)) Sorted.push_back(*T.Model.Find(Id));
            T.Model.Recs = std::move(Sorted);
          }
        }
        Did = L"sorted by " + O.first;
      } else if (Op == 22) {
        // Cached updates on, or applied and off.
        T.SetCached(!T.Model.Cached);
        Did = T.Model.Cached ? L"cached updates on" : L"applied, cached updates off";
      } else if (Op == 23) {
        T.ApplyUpdates();
        Did = L"applied";
      } else if (Op == 24 && T.Model.Cached) {
        T.CancelUpdates();
        Did = L"cancelled";
      } else if (Op == 25) {
        // AppendRecord: straight into a new record where the table allows it, else the long way.
        const TRec X = G.Record(T.NextId++);
        T.AppendRecord(X);
        Did = L"append record " + IntToStr(X.Id);
      } else if (Op == 26) {
        T.SetHandler(!T.Handler);
        Did = T.Handler ? L"filter handler" : L"no filter handler";
      } else {
        Did = L"nothing";
      }
    } catch (const Exception& E) {
      Fail(Did + L" raised " + E.ClassName() + L": " + E.Message());
      return;
    }
    Log.push_back(Did);
    String Computed;
    const std::vector<Integer> Got = T.TableRows(&Computed), Want = T.ModelRows();
    if (Got != Want) {
      Fail(L"rows " + Describe(Got) + L"\nmodel " + Describe(Want) + L"\norder " + T.Order + L"\nfilter " +
           (T.Table.GetFiltered() ? T.Table.GetFilter() : String()));
      return;
    }
    if (!Computed.empty()) {
      Fail(L"calculated and lookup values: " + Computed);
      return;
    }
    if (Checks.Below(2) == 0) {
      const String Fault = IdentityFault(T.Table, Known);
      if (!Fault.empty()) {
        Fail(L"identity map: " + Fault);
        return;
      }
    }
  }
}

}  // namespace memtablemodeltest

using namespace memtablemodeltest;

// A sequence that found faults, kept on its own: a Boolean order (True sorted first) and a
// case-free Locate under an English user (ILGAZ found for ılgaz and for ilgaz). The sequences
// below found a detail's order lost when its master moved away and back while a storage index
// served its rows (the 21st).
TEST(MemTableModel, SavedSequencesAgreeWithTheModel) {
  for (std::uint64_t Seed : {1371602926ULL}) {
    RunSequence(Seed, 200, false);
    if (HasFailure()) return;
  }
}

// Sequences of 20 to 200 operations from fixed seeds, on a plain table and on one with a
// calculated and a lookup field.
TEST(MemTableModel, SequencesOfOperationsAgreeWithTheModel) {
  for (const TTableShape Shape : {TTableShape::Plain, TTableShape::Computed}) {
    SCOPED_TRACE(Shape == TTableShape::Plain ? "plain" : "computed");
    std::uint64_t Seed = Shape == TTableShape::Plain ? 0x51C0FFEE : 0xCA1CF1E1D;
    for (Integer N = 0; N < (Shape == TTableShape::Plain ? 150 : 75); ++N) {
      RunSequence(Seed, 20 + Integer(Seed % 181), true, Shape);
      Seed = Seed * 6364136223846793005ULL + 1442695040888963407ULL;
      if (HasFailure()) return;
    }
  }
}

// Cases a differential run found, replayed on both shapes with the rows and the identity map
// checked after each step. Under cached updates a record appended while a filter hides it, or
// records taken out by a cancel or an apply, left their entries in the records view's identity
// map of a plain table: the next look at the map read freed memory (the cancel, or a delete some
// steps after the apply, stopped the program).
TEST(MemTableModel, CachedUpdatesOnAFilteredTableKeepTheIdentityMapWhole) {
  using TStep = std::pair<const wchar_t*, std::function<void(TSubject&)>>;
  auto Rec = [](Integer Id) {
    TRec X;
    X.Id = Id;
    X.I = Id % 4;
    X.S = L"s" + std::to_wstring(Id);
    return X;
  };
  auto Filter = [](const wchar_t* Text, const char* Where) {
    return [=](TSubject& T) {
      T.Table.SetFilter(Text);
      T.Table.SetFiltered(true);
      T.ModelFilter = Where;
    };
  };
  auto Unfiltered = [](TSubject& T) {
    T.Table.SetFiltered(false);
    T.ModelFilter.clear();
  };
  auto DeleteFirstRow = [](TSubject& T) {
    T.Table.First();
    const Integer Id = T.CurrentId();
    T.Table.Delete();
    T.Model.Delete(Id);
  };
  const std::vector<TStep> Cases[] = {
      {{L"cached updates on", [](TSubject& T) { T.SetCached(true); }},
       {L"append 1", [&](TSubject& T) { T.Append(Rec(1)); }},
       {L"filter ID = 1", Filter(L"ID = 1", "id = 1")},
       {L"append 2, hidden", [&](TSubject& T) { T.Append(Rec(2)); }},
       {L"cancel", [](TSubject& T) { T.CancelUpdates(); }},
       {L"append 3", [&](TSubject& T) { T.Append(Rec(3)); }},
       {L"unfiltered", Unfiltered}},
      {{L"append 1 to 8", [&](TSubject& T) { for (Integer Id = 1; Id <= 8; ++Id) T.Append(Rec(Id)); }},
       {L"cached updates on", [](TSubject& T) { T.SetCached(true); }},
       {L"append 9, and 10 by AppendRecord", [&](TSubject& T) {
          T.Append(Rec(9));
          T.AppendRecord(Rec(10));
        }},
       {L"filter I > 0", Filter(L"I > 0", "i > 0")},
       {L"filter I > 1", Filter(L"I > 1", "i > 1")},
       {L"filter handler", [](TSubject& T) { T.SetHandler(true); }},
       {L"delete the first row", DeleteFirstRow},
       {L"apply", [](TSubject& T) { T.ApplyUpdates(); }},
       {L"delete the first row", DeleteFirstRow},
       {L"append 11 to 80", [&](TSubject& T) { for (Integer Id = 11; Id <= 80; ++Id) T.AppendRecord(Rec(Id)); }},
       {L"unfiltered", Unfiltered},
       {L"save and load", [](TSubject& T) {
          TMemoryStream S;
          T.Table.SaveToStream(&S, dfmBinaryKv);
          S.SetPosition(0);
          T.Table.LoadFromStream(&S);
          T.Model.Reloaded();
        }}}};
  for (const TTableShape Shape : {TTableShape::Plain, TTableShape::Computed})
    for (const std::vector<TStep>& Steps : Cases) {
      TSubject T(Shape);
      std::set<UInt64> Known;
      for (const auto& [Name, Step] : Steps) {
        SCOPED_TRACE(UTF8Encode(String(Shape == TTableShape::Plain ? L"plain: " : L"computed: ") + Name));
        Step(T);
        String Computed;
        ASSERT_EQ(T.TableRows(&Computed), T.ModelRows());
        ASSERT_EQ(Computed, L"");
        ASSERT_EQ(IdentityFault(T.Table, Known), L"");
      }
    }
}

// The same family in tree mode (ID the key, I the parent, always an earlier record's, so that no
// reference loops): appends both ways and inserts, edits, deletes, cached updates applied and
// cancelled, filters, orders, the storage sorted, saves and loads, with the identity map checked
// against a walk of the rows after each step, and the rows, every node expanded, the model's
// records while no filter hides any.
TEST(MemTableModel, TreeModeSequencesKeepTheIdentityMapWhole) {
  std::uint64_t Seed = 0x7AEE5;
  for (Integer Run = 0; Run < 30 && !HasFailure(); ++Run) {
    TGen G(Seed);
    Seed = Seed * 6364136223846793005ULL + 1442695040888963407ULL;
    TSubject T;
    T.Table.GetTreeList()->SetKeyFieldName(L"ID");
    T.Table.GetTreeList()->SetRefParentFieldName(L"I");
    T.Table.GetTreeList()->SetDefaultNodeExpanded(true);
    T.Table.GetTreeList()->SetActive(true);
    ASSERT_TRUE(T.Table.GetViewAsTreeList());
    std::set<UInt64> Known;
    std::vector<String> Log;
    auto Record = [&](Integer Id) {
      TRec X = G.Record(Id);
      if (X.I && *X.I >= Id) X.I = Id - 1;
      return X;
    };
    for (Integer Step = 0; Step < 80; ++Step) {
      const size_t Op = G.Below(12);
      String Did;
      if (Op < 3) {
        const TRec X = Record(T.NextId++);
        if (Op == 0) T.Append(X);
        else T.AppendRecord(X);
        Did = L"append " + IntToStr(X.Id);
      } else if (Op == 3 && !T.Table.IsEmpty()) {
        const Integer Id = T.CurrentId();
        const TRec X = Record(Id);
        T.Table.Edit();
        T.Put(X);
        T.Table.Post();
        T.Model.Edit(Id, X);
        Did = L"edit " + IntToStr(Id);
      } else if (Op == 4 && !T.Table.IsEmpty()) {
        const Integer Id = T.CurrentId();
        T.Table.Delete();
        T.Model.Delete(Id);
        Did = L"delete " + IntToStr(Id);
      } else if (Op == 5) {
        T.SetCached(!T.Model.Cached);
        Did = T.Model.Cached ? L"cached updates on" : L"applied, cached updates off";
      } else if (Op == 6) {
        T.ApplyUpdates();
        Did = L"applied";
      } else if (Op == 7 && T.Model.Cached) {
        T.CancelUpdates();
        Did = L"cancelled";
      } else if (Op == 8) {
        const bool On = G.OneIn(2);
        const String Filter = L"S > '" + String(G.Text()) + L"'";
        T.Table.SetFilter(Filter);
        T.Table.SetFiltered(On);
        Did = On ? L"filter " + Filter : L"unfiltered";
      } else if (Op == 9) {
        const String Order = G.Order(false).first;
        T.Table.SetSortOrder(Order);
        Did = L"order " + Order;
      } else if (Op == 10 && T.Table.GetRecordCount() > 0) {
        T.Table.SetRecNo(1 + Integer(G.Below(size_t(T.Table.GetRecordCount()))));
        Did = L"move to " + IntToStr(T.CurrentId());
      } else if (Op == 11) {
        TMemoryStream S;
        T.Table.SaveToStream(&S, dfmBinaryKv);
        S.SetPosition(0);
        T.Table.LoadFromStream(&S);
        T.Model.Reloaded();
        Did = L"saved and loaded";
      }
      Log.push_back(Did);
      const String Fault = IdentityFault(T.Table, Known);
      std::vector<Integer> Got = T.TableRows(), Want = T.Model.Rows("st <> 'd'", "");
      std::sort(Got.begin(), Got.end());
      std::sort(Want.begin(), Want.end());
      if (!Fault.empty() || (!T.Table.GetFiltered() && Got != Want)) {
        String L;
        for (const String& S : Log) L += S + L"\n";
        ADD_FAILURE() << "run " << Run << ": " << UTF8Encode(Fault) << "\nrows " << UTF8Encode(Describe(Got))
                      << "\nmodel " << UTF8Encode(Describe(Want)) << "\nsteps:\n" << UTF8Encode(L);
        break;
      }
    }
  }
}

// Random filters over one table, with and without the case option, each against the model.
TEST(MemTableModel, FilterExpressionsAgreeWithTheModel) {
  TGen G(0xF117E25);
  TSubject T;
  for (Integer I = 0; I < 120; ++I) {
    T.Append(G.Record(T.NextId++));
  }
  for (Integer N = 0; N < 5000 && !HasFailure(); ++N) {
    const bool NoCase = N % 2 == 1;
    if (NoCase != T.NoCase) {
      T.NoCase = NoCase;
      T.Table.SetOptions(NoCase ? TMemTableOptionsKv{mtoTextFieldsCaseInsensitive} : TMemTableOptionsKv{});
    }
    const auto F = G.Filter(NoCase);
    T.Table.SetFilter(F.first);
    T.Table.SetFiltered(true);
    T.ModelFilter = F.second;
    const std::vector<Integer> Got = T.TableRows(), Want = T.ModelRows();
    EXPECT_EQ(Got, Want) << UTF8Encode(F.first) << (NoCase ? " (case ignored)" : "") << "\n" << F.second;
  }
}

// Cases a wider differential run found, each checked against the model.
// A record an edit hides (a filter, a master link, an extra filter) sorts by a calculated field's
// value of its new data: it sorted by the value kept from before the edit.
TEST(MemTableModel, ASortByACalculatedFieldTakesTheValueOfARecordJustHidden) {
  for (const char* Hider : {"filter", "master", "extra filter"}) {
    SCOPED_TRACE(Hider);
    TSubject T;
    T.Table.Close();
    for (TFieldDef* D : T.Table.GetFieldDefList()) D->CreateField(&T.Table);
    auto* C = new TIntegerField(&T.Table);
    C->SetFieldName(L"C");
    C->SetFieldKind(fkCalculated);
    C->SetDataSet(&T.Table);
    T.Table.SetOnCalcFields([](TDataSet* D) { D->FieldByName(L"C")->SetAsInteger(D->FieldByName(L"I")->GetAsInteger() * 10); });
    T.Table.CreateDataSet();
    for (Integer Id : {1, 2}) {
      TRec X;
      X.Id = Id;
      X.I = 2;
      T.Append(X);
    }
    TMemTableFilterItemKv* Extra = nullptr;
    if (Hider[0] == 'f') {
      T.Table.SetFilter(L"I = 2");
      T.Table.SetFiltered(true);
    } else if (Hider[0] == 'm') {
      T.Master.Locate(L"ID", 2, {});
      T.Table.SetDetailFields(L"I");
      T.Table.SetMasterFields(L"ID");
      T.Table.SetMasterSource(&T.Source);
    } else {
      Extra = T.Table.AddExtraFilter(L"I = 2", nullptr);
    }
    EXPECT_EQ(T.TableRows(), (std::vector<Integer>{1, 2}));
    // Every row's value read, so that each row keeps one.
    for (T.Table.First(); !T.Table.GetEof(); T.Table.Next()) C->GetAsInteger();
    T.Table.First();
    T.Table.Edit();
    T.Table.FieldByName(L"I")->SetAsInteger(5);
    T.Table.Post();
    T.Model.Find(1)->I = 5;
    T.Table.SortByFields(L"C");
    std::stable_sort(T.Model.Recs.begin(), T.Model.Recs.end(), [](const TRec& A, const TRec& B) { return *A.I < *B.I; });
    if (Hider[0] == 'f') T.Table.SetFiltered(false);
    else if (Hider[0] == 'm') T.Table.SetMasterSource(nullptr);
    else T.Table.DeleteExtraFilter(Extra);
    EXPECT_EQ(T.TableRows(), T.Model.Rows("", ""));
    EXPECT_EQ(T.TableRows(), (std::vector<Integer>{2, 1}));
    T.Table.SetOnCalcFields(nullptr);
  }
}

// SUM, AVG, MIN and MAX over an FMTBcd field, through the aggregate expression, the range
// aggregates a grid's footers ask and an aggregate field, and a filter's comparison: as the model's
// over the same numbers (SUM and AVG answered 0).
TEST(MemTableModel, AggregatesAndComparisonsOverAnFMTBcdFieldAgreeWithTheModel) {
  TModel Model;
  TMemTableKv Table(nullptr);
  Table.GetFieldDefs()->Add(L"ID", ftInteger);
  Table.GetFieldDefs()->Add(L"F", ftFMTBcd, 4);
  Table.CreateDataSet();
  const std::optional<double> Values[] = {1.5, 2.25, std::nullopt, -0.5};
  Integer Id = 0;
  for (const std::optional<double>& V : Values) {
    TRec X;
    X.Id = ++Id;
    X.F = V;
    Table.Append();
    Table.FieldByName(L"ID")->SetAsInteger(Id);
    if (V) Table.FieldByName(L"F")->SetAsString(FloatToStr(*V));
    Table.Post();
    Model.Recs.push_back(X);
  }
  const auto M = Model.Numbers("SUM(f), TOTAL(f) / COUNT(*), MIN(f), MAX(f), COUNT(f), AVG(f)", "");
  ASSERT_EQ(M.size(), 6u);
  TDataSetExprParserKv Expr(&Table, dsptAggregateKv);
  const wchar_t* const Exprs[] = {L"SUM(F)", L"AVG(F)", L"MIN(F)", L"MAX(F)"};
  for (size_t K = 0; K < 4; ++K) {
    Expr.ParseExpression(Exprs[K]);
    const Variant V = Expr.CalcAggregateValue(Table.GetRecordsView());
    ASSERT_FALSE(VarIsNull(V)) << UTF8Encode(Exprs[K]);
    EXPECT_DOUBLE_EQ(V.AsDouble(), *M[K]) << UTF8Encode(Exprs[K]);
  }
  TAggrResultArr A;
  Table.GetAggregatedValuesForRange(TBookmark(), TBookmark(), L"F", A, {agfSumKv, agfCountKv, agfAvg, agfMin, agfMax});
  EXPECT_DOUBLE_EQ(A[agfSumKv].AsDouble(), *M[0]);
  EXPECT_DOUBLE_EQ(A[agfCountKv].AsDouble(), *M[4]);
  EXPECT_DOUBLE_EQ(A[agfAvg].AsDouble(), *M[5]);
  EXPECT_DOUBLE_EQ(A[agfMin].AsDouble(), *M[2]);
  EXPECT_DOUBLE_EQ(A[agfMax].AsDouble(), *M[3]);
  const std::pair<const wchar_t*, const char*> Conds[] = {
      {L"F > 1", "vcmp(f, 1) > 0"}, {L"F <= 1.5", "vcmp(f, 1.5) <= 0"}, {L"F = 2.25", "vcmp(f, 2.25) = 0"}, {L"F < 0", "vcmp(f, 0) < 0"}};
  for (const auto& [Cond, Where] : Conds) {
    Table.SetFilter(Cond);
    Table.SetFiltered(true);
    std::vector<Integer> Got;
    for (Table.First(); !Table.GetEof(); Table.Next()) Got.push_back(Table.FieldByName(L"ID")->GetAsInteger());
    EXPECT_EQ(Got, Model.Rows(Where, "")) << Where;
  }
}

// A table whose component name has a letter beyond ASCII, loaded from a text stream, saves itself as
// text that loads back whole (it wrote '?' for the letter, and the text no longer loaded).
TEST(MemTableModel, ATableNamedBeyondAsciiSavesTextThatLoadsBack) {
  TSubject T;
  TGen G(0x5A71);
  for (Integer I = 0; I < 12; ++I) {
    T.Append(G.Record(T.NextId++));
  }
  // The storage's object in the text named Sipariş, as another program wrote it.
  {
    TMemoryStream S;
    T.Table.SaveToStream(&S, dfmTextKv);
    std::string Text(static_cast<const char*>(S.GetMemory()), size_t(S.GetSize()));
    const size_t At = Text.find("object MemTableData:");
    ASSERT_NE(At, std::string::npos);
    Text.replace(At, 20, "object " + UTF8Encode(L"Sipari\u015F") + ":");
    TMemoryStream Named;
    Named.WriteBuffer(Text.data(), Integer(Text.size()));
    Named.SetPosition(0);
    T.Table.LoadFromStream(&Named);
  }
  for (Integer Round = 0; Round < 2; ++Round) {
    SCOPED_TRACE(Round);
    TMemoryStream S;
    T.Table.SaveToStream(&S, dfmTextKv);
    const std::string Text(static_cast<const char*>(S.GetMemory()), size_t(S.GetSize()));
    EXPECT_NE(Text.find(UTF8Encode(L"Sipari\u015F")), std::string::npos);
    S.SetPosition(0);
    TMemTableKv Back(nullptr);
    ASSERT_NO_THROW(Back.LoadFromStream(&S));
    Back.Open();
    std::vector<Integer> Rows;
    for (Back.First(); !Back.GetEof(); Back.Next()) Rows.push_back(Back.FieldByName(L"ID")->GetAsInteger());
    EXPECT_EQ(Rows, T.Model.Rows("", ""));
    // Loaded into the named table itself, which saves again.
    S.SetPosition(0);
    ASSERT_NO_THROW(T.Table.LoadFromStream(&S));
    EXPECT_EQ(T.TableRows(), T.Model.Rows("", ""));
  }
}

// Extra filters follow the case-insensitive option at once, as the table's own filter does (they
// kept the option they were parsed with until a Refresh).
TEST(MemTableModel, ExtraFiltersFollowTheCaseOptionAtOnce) {
  TSubject T;
  for (const wchar_t* S : {L"ab", L"AB", L"aB", L"b", L"\u00E7", L"\u00C7"}) T.AppendText(S);
  for (const wchar_t* Text : {L"AB", L"\u00C7"}) {
    TMemTableFilterItemKv* Extra = T.Table.AddExtraFilter(L"S = '" + String(Text) + L"'", nullptr);
    for (bool NoCase : {false, true, false}) {
      SCOPED_TRACE(NoCase);
      T.Table.SetOptions(NoCase ? TMemTableOptionsKv{mtoTextFieldsCaseInsensitive} : TMemTableOptionsKv{});
      EXPECT_EQ(T.TableRows(), T.Model.Rows("tcmp(s, '" + Utf8(Text) + "', " + (NoCase ? "1" : "0") + ") = 0", ""));
    }
    T.Table.DeleteExtraFilter(Extra);
  }
}

// Texts of the i family in one order on every road: SortOrder, SortByFields and a filter's
// comparison, with case and without (under a Turkish user SortOrder gave ıb, Ib, ia, İa,
// SortByFields ia, İa, Ib, ıb, and S < 'ia' showed none of them).
TEST(MemTableModel, TextsOfTheIFamilyTakeOneOrderOnEveryRoad) {
  const wchar_t* const Texts[] = {L"ıb", L"ia", L"Ib", L"İa", L"ha", L"IA", L"ıa"};
  for (const bool NoCase : {false, true}) {
    SCOPED_TRACE(NoCase ? "without case" : "with case");
    TSubject T;
    for (const wchar_t* S : Texts) T.AppendText(S);
    if (NoCase) T.Table.SetOptions(TMemTableOptionsKv{mtoTextFieldsCaseInsensitive});
    const std::string Collate = NoCase ? "s COLLATE SYSNC" : "s COLLATE SYS";
    const std::vector<Integer> Sorted = T.Model.Rows("", Collate);
    T.Table.SetSortOrder(L"S");
    EXPECT_EQ(T.TableRows(), Sorted) << "SortOrder";
    for (const wchar_t* Key : {L"ia", L"ıb", L"IA"})
      for (const auto& [Op, SqlOp] : {std::pair<const wchar_t*, const char*>{L"<", "<"}, {L"=", "="}, {L">=", ">="}}) {
        T.Table.SetFilter(L"S " + String(Op) + L" '" + Key + L"'");
        T.Table.SetFiltered(true);
        EXPECT_EQ(T.TableRows(), T.Model.Rows("tcmp(s, '" + Utf8(Key) + "', " + (NoCase ? "1" : "0") + ") " + SqlOp + " 0", Collate))
            << UTF8Encode(T.Table.GetFilter());
        T.Table.SetFiltered(false);
      }
    T.Table.SetSortOrder(L"");
    T.Table.SortByFields(L"S");
    EXPECT_EQ(T.TableRows(), Sorted) << "SortByFields";
  }
}

// UPPER and LOWER in a filter pair letters as the user's comparison without case does: under an
// English or a German user UPPER(S) = UPPER('isa') no longer shows ısa (the framework's rule made
// ı's capital I), under a Turkish user i goes with İ and ı with I.
TEST(MemTableModel, UpperAndLowerInAFilterPairLettersAsTheUsersComparisonDoes) {
  TSubject T;
  for (const wchar_t* S : {L"isa", L"\u0131sa", L"ISA", L"\u0130sa", L"Isa", L"\u0130SA"}) T.AppendText(S);
  for (const wchar_t* Fn : {L"UPPER", L"LOWER"})
    for (const wchar_t* Key : {L"isa", L"\u0131sa", L"\u0130SA", L"ISA"}) {
      T.Table.SetFilter(String(Fn) + L"(S) = " + Fn + L"('" + Key + L"')");
      T.Table.SetFiltered(true);
      EXPECT_EQ(T.TableRows(), T.Model.Rows("tcmp(s, '" + Utf8(Key) + "', 1) = 0", "")) << UTF8Encode(T.Table.GetFilter());
    }
}
