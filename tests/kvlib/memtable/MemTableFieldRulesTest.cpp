// Values kept as the program gave them, by each field's own rule on every road into the table: an
// amount rounded once from its exact value to a BCD field's decimals, a date field's day and a time
// field's time of day, through the field's writes, AppendRecord and InsertRecord, a program's own
// buffer, the storage's own write, loads, an import and a paste; and a list of more values than
// the table has fields refused before anything is stored.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "framework/Clipbrd.h"
#include "framework/FMTBcd.h"
#include "framework/SysUtils.h"
#include "kvlib/memtable/MemTableKv.h"
#include "tests/kvlib/gridextras/DBGridKvImpExpTestUtil.h"

namespace {

// The message Step raises ("" none).
String RuleTry(const std::function<void()>& Step) {
  try {
    Step();
  } catch (const Exception& E) {
    return E.Message();
  }
  return String();
}

// ---- Values past the last field ---------------------------------------------------------------------

// A list longer than the fields is refused whole, naming both counts, on AppendRecord's direct road
// (a plain table) and its long one (a table with a handler), InsertRecord and SetFields, from a
// braced list and a vector: the table as it was, no handler run. A shorter list still leaves the
// fields after it Null.
TEST(MemTableFieldRules, ValuesPastTheLastFieldAreRefusedBeforeAnythingIsStored) {
  enum TRoad { rdAppendBraced, rdAppendVector, rdInsertBraced, rdInsertVector, rdSetFields };
  const struct {
    TRoad Road;
    bool Handler;
    const char* Name;
  } Cases[] = {{rdAppendBraced, false, "AppendRecord, direct"}, {rdAppendBraced, true, "AppendRecord, long"},
               {rdAppendVector, false, "AppendRecord of a vector, direct"},
               {rdAppendVector, true, "AppendRecord of a vector, long"},
               {rdInsertBraced, false, "InsertRecord"}, {rdInsertVector, true, "InsertRecord of a vector"},
               {rdSetFields, false, "SetFields"}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TMemTableKv T(nullptr);
    T.SetName(L"Ledger");
    T.GetFieldDefs()->Add(L"ID", ftInteger);
    T.GetFieldDefs()->Add(L"NAME", ftWideString, 20);
    T.CreateDataSet();
    T.AppendRecord({1, L"Kira"});
    T.AppendRecord({2, L"Aidat"});
    T.First();
    std::vector<String> Log;
    if (C.Handler) T.SetBeforeInsert([&](TDataSet*) { Log.push_back(L"BeforeInsert"); });
    const std::vector<Variant> Three = {3, L"Elektrik", 1500.75};
    if (C.Road == rdSetFields) T.Edit();
    const String Message = RuleTry([&] {
      switch (C.Road) {
        case rdAppendBraced: T.AppendRecord({3, L"Elektrik", 1500.75}); break;
        case rdAppendVector: T.AppendRecord(Three); break;
        case rdInsertBraced: T.InsertRecord({3, L"Elektrik", 1500.75}); break;
        case rdInsertVector: T.InsertRecord(Three); break;
        case rdSetFields: T.SetFields(Three); break;
      }
    });
    EXPECT_EQ(Message, L"Ledger: 3 values given for the 2 fields of a record");
    EXPECT_TRUE(Log.empty());
    EXPECT_EQ(T.GetState(), C.Road == rdSetFields ? dsEdit : dsBrowse);
    if (C.Road == rdSetFields) T.Post();
    EXPECT_EQ(T.GetRecordCount(), 2);
    EXPECT_EQ(T.GetRecNo(), 1);
    EXPECT_EQ(T.FieldByName(L"NAME")->GetAsString(), L"Kira");
    // A shorter list: the fields after it are left as a new record has them.
    if (C.Road == rdAppendBraced) T.AppendRecord({4});
    else if (C.Road == rdInsertBraced) T.InsertRecord({4});
    else continue;
    EXPECT_EQ(T.GetRecordCount(), 3);
    EXPECT_EQ(T.FieldByName(L"ID")->GetAsInteger(), 4);
    EXPECT_TRUE(T.FieldByName(L"NAME")->IsNull());
  }
}

// ---- The test's own decimals -------------------------------------------------------------------------

// An exact decimal: sign, digits (no leading zeros, none for zero) and how many are decimals.
struct TExact {
  bool Neg = false;
  std::string Digits;
  int Scale = 0;
};

void TrimExact(TExact& X) {
  size_t I = 0;
  while (I < X.Digits.size() && X.Digits[I] == '0') ++I;
  X.Digits.erase(0, I);
  if (X.Digits.empty()) X.Neg = false;
}

// "-12.345" (invariant).
TExact ExactOfText(const std::string& S) {
  TExact X;
  size_t I = 0;
  if (S[I] == '-') X.Neg = true, ++I;
  for (; I < S.size(); ++I)
    if (S[I] == '.') X.Scale = int(S.size() - I - 1);
    else X.Digits += S[I];
  TrimExact(X);
  return X;
}

// Digits (most significant first) times a small factor.
void TimesSmall(std::string& Digits, unsigned Factor) {
  unsigned Carry = 0;
  for (size_t I = Digits.size(); I-- > 0;) {
    const unsigned P = unsigned(Digits[I] - '0') * Factor + Carry;
    Digits[I] = char('0' + P % 10);
    Carry = P / 10;
  }
  for (; Carry; Carry /= 10) Digits.insert(Digits.begin(), char('0' + Carry % 10));
}

// The binary number a double or an extended holds, digit for digit: its significand times 2^E,
// which for a negative E is the significand times 5^-E over 10^-E.
TExact ExactOfFloat(long double V) {
  int E = 0;
  const long double M = std::frexp(std::fabs(V), &E);
  const unsigned long long Significand = (unsigned long long)std::ldexp(M, 64);
  E -= 64;
  TExact X;
  X.Digits = std::to_string(Significand);
  for (; E > 0; --E) TimesSmall(X.Digits, 2);
  for (int K = E; K < 0; ++K) TimesSmall(X.Digits, 5);
  X.Scale = std::max(-E, 0);
  X.Neg = V < 0;
  TrimExact(X);
  return X;
}

// Rounded to Decimals, half a unit of the last away from zero, as a till rounds.
TExact RoundedExact(TExact X, int Decimals) {
  if (X.Scale <= Decimals) return X;
  const size_t Drop = size_t(X.Scale - Decimals);
  if (X.Digits.size() < Drop + 1) X.Digits.insert(0, Drop + 1 - X.Digits.size(), '0');
  const bool Up = X.Digits[X.Digits.size() - Drop] >= '5';
  X.Digits.resize(X.Digits.size() - Drop);
  X.Scale = Decimals;
  if (Up) {
    size_t I = X.Digits.size();
    while (I > 0 && X.Digits[I - 1] == '9') X.Digits[--I] = '0';
    if (I == 0) X.Digits.insert(X.Digits.begin(), '1');
    else ++X.Digits[I - 1];
  }
  TrimExact(X);
  return X;
}

// The shortest text, as BcdToStr writes it under the invariant settings: "-12.3", "0".
std::string ExactText(TExact X) {
  while (X.Scale > 0 && !X.Digits.empty() && X.Digits.back() == '0') X.Digits.pop_back(), --X.Scale;
  if (X.Digits.empty()) return "0";
  std::string D = X.Digits;
  if (int(D.size()) <= X.Scale) D.insert(0, size_t(X.Scale) - D.size() + 1, '0');
  if (X.Scale > 0) D.insert(D.size() - size_t(X.Scale), 1, '.');
  return (X.Neg ? "-" : "") + D;
}

// The units (ten thousandths) of an amount of four decimals at most, when a currency holds them.
bool ExactUnits(const TExact& X, Int64& Units) {
  if (X.Scale > 4) return false;
  std::string D = X.Digits;
  D.append(size_t(4 - X.Scale), '0');
  const std::string Limit = X.Neg ? "9223372036854775808" : "9223372036854775807";
  if (D.size() > Limit.size() || (D.size() == Limit.size() && D > Limit)) return false;
  Units = D.empty() ? 0 : Int64(std::stoull(D) * (X.Neg ? -1ull : 1ull));
  return true;
}

std::string Narrow(const String& S) { return std::string(S.begin(), S.end()); }
String Widen(const char* S) { return String(S, S + std::strlen(S)); }

// ---- Amounts ------------------------------------------------------------------------------------------

// Halves at each decimal, just under and over them (in a few digits and in many), negatives, and
// the largest amounts a currency holds and just past them.
const char* const Amounts[] = {
    "0", "1", "-1", "0.5", "-0.5", "2.5", "-2.5", "7.25", "-7.25", "0.05", "12.345", "-2.675", "0.005", "-0.005",
    "0.015", "7.125", "1.0005", "-1.0005", "0.00005", "0.03125", "-0.03125", "1.40625", "0.99995", "-9.99995",
    "12.34499", "12.34501", "-2.67499", "-2.67501", "0.00495", "0.00505", "2.4999", "2.50001", "0.0312499",
    "0.0312501", "12.344999999999999999999", "12.345000000000000000001", "-0.004999999999999999999999",
    "123456789012.34567", "100000000000000.005", "922337203685477.4999", "922337203685477.5", "922337203685477.58",
    "922337203685477.5807", "-922337203685477.58", "-922337203685477.5808", "922337203685478",
    "-922337203685477.5809"};

// How an amount reaches a field: the text, the currency, the double, the extended and the exact
// decimal, each through the field's setter and as a variant; through AppendRecord of a plain table
// (the direct road), of a table with an AfterPost handler (Append, the writes and Post) and
// through InsertRecord.
enum TAmountWay { awText, awCurrency, awDouble, awExtended, awBcd };
enum TAmountRoad { arSetter, arVariant, arAppendPlain, arAppendHeard, arInsert };

struct TAmountCase {
  TAmountWay Way;
  TAmountRoad Road;
};

// The exact value the way gives of Amount; false when the way cannot carry it (a currency of
// more than four decimals or past its range).
bool GivenAmount(const char* Amount, TAmountWay Way, TExact& Given) {
  Given = ExactOfText(Amount);
  Int64 Units;
  switch (Way) {
    case awCurrency: return ExactUnits(Given, Units);
    case awDouble: Given = ExactOfFloat(std::strtod(Amount, nullptr)); break;
    case awExtended: Given = ExactOfFloat(std::strtold(Amount, nullptr)); break;
    default: break;
  }
  return true;
}

// The amount in the way's own kind.
Variant AmountValue(const char* Amount, TAmountWay Way) {
  switch (Way) {
    case awText: {
      String T = Widen(Amount);
      std::replace(T.begin(), T.end(), L'.', FormatSettings.DecimalSeparator);
      return Variant(T);
    }
    case awCurrency: {
      Int64 Units = 0;
      ExactUnits(ExactOfText(Amount), Units);
      return Variant(Currency::FromRaw(Units));
    }
    case awDouble: case awExtended: return Variant(std::strtod(Amount, nullptr));
    case awBcd: return VarFMTBcdCreate(StrToBcd(Widen(Amount), TFormatSettings::Invariant()));
  }
  return Variant();
}

void WriteAmount(TField* F, const char* Amount, TAmountWay Way, TAmountRoad Road) {
  const Variant V = AmountValue(Amount, Way);
  if (Road == arVariant) {
    F->SetAsVariant(V);
    return;
  }
  switch (Way) {
    case awText: F->SetAsString(V.AsString()); break;
    case awCurrency: F->SetAsCurrency(V.AsCurrency()); break;
    case awDouble: F->SetAsFloat(V.AsDouble()); break;
    case awExtended: F->SetAsExtended(std::strtold(Amount, nullptr)); break;
    case awBcd: F->SetAsBCD(VarToBcd(V)); break;
  }
}

// The amount a field holds, as the test writes exact decimals: a BCD field's currency as it is
// stored (its native BCD would be rounded on the way out), an FMT BCD field's decimal.
std::string HeldAmount(TField* F) {
  if (F->GetDataType() == ftFMTBcd) return Narrow(BcdToStr(F->GetAsBCD(), TFormatSettings::Invariant()));
  const Int64 Units = F->GetAsCurrency().Raw();
  TExact X;
  X.Neg = Units < 0;
  X.Digits = std::to_string(Units < 0 ? 0ull - (unsigned long long)Units : (unsigned long long)Units);
  X.Scale = 4;
  TrimExact(X);
  return ExactText(X);
}

// No precision: the field refuses no amount for its count of digits (which has tests of its own).
void UnlimitedPrecision(TField* F) {
  if (auto* B = dynamic_cast<TBCDField*>(F)) B->SetPrecision(0);
  if (auto* B = dynamic_cast<TFMTBCDField*>(F)) B->SetPrecision(0);
}

// A table of one amount field A of the type and size, open, with no precision.
void MakeAmountTable(TMemTableKv& T, TFieldType Type, Integer Size) {
  TFieldDef* D = T.GetFieldDefs()->AddFieldDef();
  D->SetName(L"A");
  D->SetDataType(Type);
  D->SetSize(Size);
  T.CreateDataSet();
  UnlimitedPrecision(T.FieldByName(L"A"));
}

// Whether a field of the type holds Kept: a BCD field's currency may not.
bool Holds(TFieldType Type, const TExact& Kept) {
  Int64 Units;
  return Type == ftFMTBcd || ExactUnits(Kept, Units);
}

// What F holds against Kept, and an FMT BCD field's AsCurrency against its value rounded to four
// decimals the same way.
void ExpectHeld(TField* F, const TExact& Kept) {
  EXPECT_EQ(HeldAmount(F), ExactText(Kept));
  Int64 Units;
  if (F->GetDataType() == ftFMTBcd && ExactUnits(RoundedExact(Kept, 4), Units)) {
    EXPECT_EQ(F->GetAsCurrency().Raw(), Units) << "AsCurrency of " << ExactText(Kept);
  }
}

}  // namespace

// Every amount by every way and road into BCD fields of every size and FMT BCD fields of every
// size: kept as its exact value (the text's digits, the double's or extended's binary value, the
// currency, the decimal) rounded once to the field's decimals, half away from zero, as the test's
// own digit rounding gives it; what a BCD field's currency cannot hold is refused, the field or
// the table as it was. An FMT BCD field's AsCurrency rounds the same way.
TEST(MemTableFieldRules, EveryAmountIsRoundedOnceFromItsExactValueOnEveryRoad) {
  const TAmountWay Ways[] = {awText, awCurrency, awDouble, awExtended, awBcd};
  const TAmountRoad Roads[] = {arSetter, arVariant, arAppendPlain, arAppendHeard, arInsert};
  // Each amount's exact value by each way, worked out once.
  std::vector<std::vector<std::pair<bool, TExact>>> Given(std::size(Ways));
  for (TAmountWay Way : Ways)
    for (const char* Amount : Amounts) {
      TExact G;
      const bool Carried = GivenAmount(Amount, Way, G);
      Given[Way].push_back({Carried, G});
    }
  std::vector<std::pair<TFieldType, Integer>> Kinds;
  for (Integer Size = 0; Size <= 4; ++Size) Kinds.push_back({ftBCD, Size});
  for (Integer Size = 0; Size <= 63; ++Size) Kinds.push_back({ftFMTBcd, Size});
  for (const auto& [Type, Size] : Kinds) {
    SCOPED_TRACE(std::string(Type == ftBCD ? "BCD " : "FMT BCD ") + std::to_string(Size));
    TMemTableKv Plain(nullptr), Heard(nullptr);
    MakeAmountTable(Plain, Type, Size);
    MakeAmountTable(Heard, Type, Size);
    Integer Posts = 0;
    Heard.SetAfterPost([&](TDataSet*) { ++Posts; });
    TField* Field = Plain.FieldByName(L"A");
    for (TAmountRoad Road : Roads)
      for (TAmountWay Way : Ways) {
        // A variant has no extended of its own.
        if (Road != arSetter && Way == awExtended) continue;
        for (size_t A = 0; A < std::size(Amounts); ++A) {
          const char* Amount = Amounts[A];
          if (!Given[Way][A].first) continue;
          const TExact Kept = RoundedExact(Given[Way][A].second, int(Size));
          const bool Held = Holds(Type, Kept);
          SCOPED_TRACE(std::string(Amount) + " way " + std::to_string(Way) + " road " + std::to_string(Road) +
                       " kept " + ExactText(Kept));
          if (Road == arSetter || Road == arVariant) {
            Plain.Append();
            Field->SetAsString(L"7");
            const String Why = RuleTry([&] { WriteAmount(Field, Amount, Way, Road); });
            const bool Refused = !Why.empty();
            EXPECT_EQ(Refused, !Held) << Narrow(Why);
            if (Refused) EXPECT_EQ(HeldAmount(Field), "7");
            else ExpectHeld(Field, Kept);
            Plain.Cancel();
            continue;
          }
          TMemTableKv& T = Road == arAppendPlain ? Plain : Heard;
          const Integer Count = T.GetRecordCount();
          const Variant V = AmountValue(Amount, Way);
          const String Why = RuleTry([&] {
            if (Road == arInsert) T.InsertRecord({V});
            else T.AppendRecord({V});
          });
          const bool Refused = !Why.empty();
          if (T.GetState() != dsBrowse) T.Cancel();
          EXPECT_EQ(Refused, !Held) << Narrow(Why);
          EXPECT_EQ(T.GetRecordCount(), Count + (Refused ? 0 : 1));
          if (!Refused) ExpectHeld(T.FieldByName(L"A"), Kept);
        }
      }
    EXPECT_EQ(Posts, Heard.GetRecordCount());
  }
}

// ---- Days and times ----------------------------------------------------------------------------------

namespace {

// The test's own reading of what a date field keeps of a moment (its day; within half a
// millisecond of the next midnight, the next day) and what a time field keeps (the time of day, to
// the millisecond). A moment before 1899-12-30 counts its time forward from its day.
double DayOf(double V) {
  const double Day = std::trunc(V);
  const long long Ms = std::llround(std::fabs(V - Day) * 86400000.0);
  return (Ms >= 86400000 ? Day + 1 : Day) + 0.0;
}
double TimeOf(double V) { return double(std::llround(std::fabs(V - std::trunc(V)) * 86400000.0) % 86400000) / 86400000.0; }
double KeptMoment(TFieldType Type, double V) { return Type == ftDate ? DayOf(V) : TimeOf(V); }

// Moments a program stamps: a day, one with a time of day (as Now() gives), a breath before
// midnight, before 1899-12-30, at the calendar's ends, a time alone.
const double Moments[] = {45000.0,  45000.75,     45000.618055555555, 45000.999999999,   -5.5,      -0.25,
                          1.0000000001, -693593.5, 2958465.99,         0.5,               45000.123456789};

// Every road a moment takes into a date or time field.
enum TMomentRoad {
  mrSetAsDateTime, mrSetAsFloat, mrVariantDate, mrVariantDouble, mrAppendPlain, mrAppendDouble, mrAppendHeard,
  mrInsert, mrProgramBuffer, mrStorageRecord, mrLoadFromDataSet, mrStream, mrTextStream
};

// A table of an integer ID and a field D of the type, open.
void MakeMomentTable(TMemTableKv& T, TFieldType Type) {
  T.GetFieldDefs()->Add(L"ID", ftInteger);
  T.GetFieldDefs()->Add(L"D", Type);
  T.CreateDataSet();
}

// Writes V into D of a new record of T (ID Id) by the road; the record is left current.
void WriteMoment(TMemTableKv& T, TFieldType Type, Integer Id, double V, TMomentRoad Road) {
  TField* D = T.FieldByName(L"D");
  auto Fresh = [&] {
    T.Append();
    T.FieldByName(L"ID")->SetAsInteger(Id);
  };
  switch (Road) {
    case mrSetAsDateTime: Fresh(); D->SetAsDateTime(TDateTime(V)); T.Post(); break;
    case mrSetAsFloat: Fresh(); D->SetAsFloat(V); T.Post(); break;
    case mrVariantDate: Fresh(); D->SetAsVariant(Variant(TDateTime(V))); T.Post(); break;
    case mrVariantDouble: Fresh(); D->SetAsVariant(Variant(V)); T.Post(); break;
    case mrAppendPlain: case mrAppendHeard: T.AppendRecord({Id, TDateTime(V)}); break;
    case mrAppendDouble: T.AppendRecord({Id, V}); break;
    case mrInsert: T.InsertRecord({Id, TDateTime(V)}); break;
    case mrProgramBuffer: {
      // A program's own buffer, in the field's working form.
      Fresh();
      TValueBuffer B(8);
      std::memcpy(B.data(), &V, 8);
      T.SetFieldData(D, &B, false);
      T.Post();
      break;
    }
    case mrStorageRecord: {
      // The storage's own write, as a driver's row or a copy makes it.
      T.AppendRecord({Id});
      TMTDataStructKv* S = T.GetMemTableData()->GetDataStruct();
      T.GetRec()->SetDataValue(S->FieldIndex(L"D"), dvvValueKv, Variant(TDateTime(V)));
      T.Resync({});
      break;
    }
    case mrLoadFromDataSet: {
      // From a table whose field of that name keeps the moment whole.
      TMemTableKv Source(nullptr);
      MakeMomentTable(Source, ftDateTime);
      Source.AppendRecord({Id, TDateTime(V)});
      T.LoadFromDataSet(&Source, 0, lmAppend, false);
      T.Last();
      break;
    }
    default: break;
  }
}

// Every moment loaded from a table stored before its field kept less: each moment whole (the
// storage's slot written as it is), saved in the binary or the text form.
void LoadMoments(TMemTableKv& T, TFieldType Type, TDfmStreamFormatKv Format) {
  TMemTableKv Stored(nullptr);
  MakeMomentTable(Stored, Type);
  for (Integer I = 0; I < Integer(std::size(Moments)); ++I) {
    Stored.AppendRecord({I + 1});
    Stored.GetMemTableData()->GetRecordsList()->SetValue(I, 1, Variant(TDateTime(Moments[I])));
  }
  TMemoryStream S;
  Stored.SaveToStream(&S, Format);
  S.SetPosition(0);
  T.LoadFromStream(&S);
}

}  // namespace

// A date field keeps the day of every moment and a time field its time of day, on every road:
// the field's writes, AppendRecord on both roads and InsertRecord, a program's own buffer, the
// storage's own write, a load from another dataset and from a stream (binary and text) stored
// when the field kept more. The day then counts as one value for Locate, a filter and an order.
TEST(MemTableFieldRules, ADateFieldKeepsTheDayAndATimeFieldTheTimeOnEveryRoad) {
  const TMomentRoad Roads[] = {mrSetAsDateTime, mrSetAsFloat,    mrVariantDate,   mrVariantDouble, mrAppendPlain,
                               mrAppendDouble,  mrAppendHeard,   mrInsert,        mrProgramBuffer, mrStorageRecord,
                               mrLoadFromDataSet, mrStream,      mrTextStream};
  for (TFieldType Type : {ftDate, ftTime}) {
    for (TMomentRoad Road : Roads) {
      SCOPED_TRACE(std::string(Type == ftDate ? "date" : "time") + " road " + std::to_string(Road));
      TMemTableKv T(nullptr);
      MakeMomentTable(T, Type);
      if (Road == mrAppendHeard) T.SetBeforePost([](TDataSet*) {});
      Integer Id = 0;
      if (Road == mrStream || Road == mrTextStream) {
        LoadMoments(T, Type, Road == mrStream ? dfmBinaryKv : dfmTextKv);
      } else {
        for (double V : Moments) {
          WriteMoment(T, Type, ++Id, V, Road);
          EXPECT_EQ(T.FieldByName(L"ID")->GetAsInteger(), Id);
          EXPECT_EQ(T.FieldByName(L"D")->GetAsDateTime().Val, KeptMoment(Type, V)) << V;
        }
      }
      // Each moment, read again from the storage (InsertRecord put each before the last).
      ASSERT_EQ(T.GetRecordCount(), Integer(std::size(Moments)));
      for (T.First(); !T.Eof(); T.Next())
        EXPECT_EQ(T.FieldByName(L"D")->GetAsDateTime().Val,
                  KeptMoment(Type, Moments[T.FieldByName(L"ID")->GetAsInteger() - 1]));
      // Ordered by the kept values, a day's records (or a time's) together by their ids.
      std::vector<std::pair<double, Integer>> Model;
      for (Integer I = 0; I < Integer(std::size(Moments)); ++I) Model.push_back({KeptMoment(Type, Moments[I]), I + 1});
      std::sort(Model.begin(), Model.end());
      T.SetSortOrder(L"D;ID");
      std::vector<std::pair<double, Integer>> Ordered;
      for (T.First(); !T.Eof(); T.Next())
        Ordered.push_back({T.FieldByName(L"D")->GetAsDateTime().Val, T.FieldByName(L"ID")->GetAsInteger()});
      EXPECT_EQ(Ordered, Model);
      T.SetSortOrder(L"");
      if (Type != ftDate) continue;
      // The day stamped with a time of day is that day: found and filtered as one (records 1, 2,
      // 3 and 11 are of 2023-03-15).
      EXPECT_TRUE(T.Locate(L"D", Variant(TDateTime(45000.0)), {}));
      EXPECT_EQ(T.FieldByName(L"D")->GetAsDateTime().Val, 45000.0);
      T.SetFilter(L"D = '2023-03-15'");
      T.SetFiltered(true);
      EXPECT_EQ(T.GetRecordCount(), 4);
      T.SetFiltered(false);
    }
  }
}

// A table stored when its amounts held more decimals than its fields keep (each amount written
// into the storage's slot as it is) loads, from the binary and the text form, each amount rounded
// once by its field's rule: a BCD field's currency and an FMT BCD field's exact decimal.
TEST(MemTableFieldRules, AStoredTableLoadsItsAmountsAsItsFieldsKeepThem) {
  for (TFieldType Type : {ftBCD, ftFMTBcd})
    for (Integer Size = 0; Size <= 3; ++Size)
      for (TDfmStreamFormatKv Format : {dfmBinaryKv, dfmTextKv}) {
        SCOPED_TRACE(std::string(Type == ftBCD ? "BCD " : "FMT BCD ") + std::to_string(Size) +
                     (Format == dfmBinaryKv ? " binary" : " text"));
        TMemTableKv Stored(nullptr);
        MakeAmountTable(Stored, Type, Size);
        std::vector<TExact> Kept;
        for (const char* Amount : Amounts) {
          TExact Exact;
          // A currency slot holds four decimals.
          if (Type == ftBCD && !GivenAmount(Amount, awCurrency, Exact)) continue;
          if (Type == ftFMTBcd) Exact = ExactOfText(Amount);
          const TExact Rounded = RoundedExact(Exact, int(Size));
          if (!Holds(Type, Rounded)) continue;
          Stored.AppendRecord({Null});
          Stored.GetMemTableData()->GetRecordsList()->SetValue(Integer(Kept.size()), 0,
                                                                 AmountValue(Amount, Type == ftBCD ? awCurrency : awBcd));
          Kept.push_back(Rounded);
        }
        TMemoryStream S;
        Stored.SaveToStream(&S, Format);
        S.SetPosition(0);
        TMemTableKv T(nullptr);
        MakeAmountTable(T, Type, Size);
        T.LoadFromStream(&S);
        ASSERT_EQ(T.GetRecordCount(), Integer(Kept.size()));
        size_t I = 0;
        for (T.First(); !T.Eof(); T.Next()) EXPECT_EQ(HeldAmount(T.FieldByName(L"A")), ExactText(Kept[I++]));
      }
}

// ---- Through a grid: an import and a paste -----------------------------------------------------------

namespace {

// A grid over a new table of the fields, taking new records.
struct TRulesGrid : impexptest::TImpExpFixture {
  TRulesGrid(std::initializer_list<impexptest::TFieldSpec> Fields, std::initializer_list<const wchar_t*> Columns)
      : TImpExpFixture(Fields, Columns) {
    Grid->SetAllowedOperations({alopInsertKv, alopUpdateKv, alopAppendKv});
  }
  void Post() {
    if (Table->GetState() != dsBrowse) Table->Post();
  }
};

void PlaceOnClipboard(Word Format, const TBytes& Bytes) {
  TClipboard* Clip = Clipboard();
  Clip->Open();
  Clip->Clear();
  Clip->SetBuffer(Format, Bytes.data(), Integer(Bytes.size()));
  Clip->Close();
}

}  // namespace

// The user's texts of amounts, imported into a grid and pasted into one, line by line, into BCD
// fields of each size and FMT BCD fields: each kept as the field's write keeps the text's digits.
TEST(MemTableFieldRules, AmountsImportedOrPastedAreRoundedOnceFromTheirDigits) {
  const std::pair<TFieldType, Integer> Kinds[] = {{ftBCD, 0}, {ftBCD, 1}, {ftBCD, 2}, {ftBCD, 3}, {ftBCD, 4},
                                                  {ftFMTBcd, 0}, {ftFMTBcd, 2}, {ftFMTBcd, 5}};
  for (const auto& [Type, Size] : Kinds)
    for (bool Paste : {false, true}) {
      SCOPED_TRACE(std::string(Type == ftBCD ? "BCD " : "FMT BCD ") + std::to_string(Size) + (Paste ? " pasted" : " imported"));
      String Text;
      std::vector<TExact> Kept;
      for (const char* Amount : Amounts) {
        const TExact Rounded = RoundedExact(ExactOfText(Amount), int(Size));
        // A value the field refuses would be asked about: the refusals have their own test.
        if (!Holds(Type, Rounded)) continue;
        Text += AmountValue(Amount, awText).AsString() + L"\r\n";
        Kept.push_back(Rounded);
      }
      TRulesGrid F({{L"A", Type, Size}}, {L"A"});
      UnlimitedPrecision(F.Table->FieldByName(L"A"));
      // A value refused would be asked about: answered, counted, never waited on.
      impexptest::TAlwaysYes Questions;
      if (Paste) {
        PlaceOnClipboard(CF_UNICODETEXT, impexptest::Utf16(Text + String(1, L'\0')));
        PasteDBGridKvFromClipboard(F.Grid, false);
      } else {
        EXPECT_EQ(impexptest::Import<TDBGridKvImportAsUnicodeText>(F.Grid, impexptest::Utf16(Text)), L"");
      }
      F.Post();
      EXPECT_EQ(Questions.Shown, 0);
      ASSERT_EQ(F.Table->GetRecordCount(), Integer(Kept.size()));
      size_t I = 0;
      for (F.Table->First(); !F.Table->Eof(); F.Table->Next())
        EXPECT_EQ(HeldAmount(F.Table->FieldByName(L"A")), ExactText(Kept[I++]));
    }
}

// Rows copied from a grid of moments (a date-and-time field) and pasted into a grid of a date
// field, or of a time field, or imported there from the interchange format: each keeps the day, or
// the time of day.
TEST(MemTableFieldRules, MomentsPastedOrImportedIntoADateOrTimeFieldKeepWhatTheFieldKeeps) {
  TRulesGrid From({{L"ID", ftInteger}, {L"D", ftDateTime}}, {L"ID", L"D"});
  Integer Id = 0;
  for (double V : Moments) From.Table->AppendRecord({++Id, TDateTime(V)});
  for (TFieldType Type : {ftDate, ftTime})
    for (bool Paste : {false, true}) {
      SCOPED_TRACE(std::string(Type == ftDate ? "date" : "time") + (Paste ? " pasted" : " imported"));
      TRulesGrid To({{L"ID", ftInteger}, {L"D", Type}}, {L"ID", L"D"});
      impexptest::TAlwaysYes Questions;
      if (Paste) {
        CopyDBGridKvToClipboard(From.Grid, true);
        PasteDBGridKvFromClipboard(To.Grid, true);
      } else {
        TMemoryStream S;
        ExportDBGridKvToStream(TDBGridKvExportAsVCLDBIF::StaticClass(), From.Grid, &S, true);
        S.SetPosition(0);
        ImportDBGridKvFromStream(TDBGridKvImportAsVCLDBIF::StaticClass(), To.Grid, &S, true);
      }
      To.Post();
      EXPECT_EQ(Questions.Shown, 0);
      ASSERT_EQ(To.Table->GetRecordCount(), Integer(std::size(Moments)));
      for (To.Table->First(); !To.Table->Eof(); To.Table->Next()) {
        const Integer I = To.Table->FieldByName(L"ID")->GetAsInteger() - 1;
        EXPECT_EQ(To.Table->FieldByName(L"D")->GetAsDateTime().Val, KeptMoment(Type, Moments[I])) << Moments[I];
      }
    }
}
