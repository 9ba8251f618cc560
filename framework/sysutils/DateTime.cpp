/*
 * Converts between calendar dates, clock times, text and the TDateTime number, whose whole part
 * counts days and whose fraction is the time of day. Decoding goes through DateTimeToTimeStamp,
 * which yields a day number and milliseconds that are then split into fields; encoding checks the
 * fields and joins date and time in CombineDateTime. TDateFormatter walks a format string and
 * TDateScanner walks input text, both taking patterns, names and separators from the
 * TFormatSettings passed in. A day outside the calendar decodes as zeros, whereas encoding one
 * fails.
 */
#include "framework/sysutils/DateTime.h"

#include <cmath>

#include "framework/WinApi.h"
#include "framework/sysutils/Format.h"
#include "framework/sysutils/Strings.h"

// Row 1 is for leap years, so IsLeapYear can serve as the index. Column 0 is a filler that lets
// months 1 to 12 index directly.
const Word MonthDays[2][13] = {
    {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
};

namespace {

// Days before 1 January of Year, counted from 0001-01-01.
Integer DaysBeforeYear(Integer Year) {
  Integer I = Year - 1;
  return I * 365 + I / 4 - I / 100 + I / 400;
}

// The time stamp day of a valid date (0001-01-01 is day 1).
Integer DayNumber(Word Year, Word Month, Word Day) {
  const Word* Table = MonthDays[IsLeapYear(Year)];
  Integer N = DaysBeforeYear(Year);
  for (Word M = 1; M < Month; ++M) N += Table[M];
  return N + Day;
}

// The date of a time stamp day; zeros for days before 0001-01-01 or past what a Word holds.
void DayNumberToDate(Integer Number, Word& Year, Word& Month, Word& Day) {
  if (Number <= 0) {
    Year = Month = Day = 0;
    return;
  }
  // The days in 1, 4, 100 and 400 years: 365, 1461, 36524 and 146097. A century normally lacks its
  // last leap day, hence the - 1, and every fourth century has it, hence the + 1.
  constexpr Integer D1 = 365, D4 = D1 * 4 + 1, D100 = D4 * 25 - 1, D400 = D100 * 4 + 1;
  Integer T = Number - 1;
  Integer Y = 1 + 400 * (T / D400);
  T %= D400;
  Integer I = T / D100, R = T % D100;
  // With T = 146096 the division gives I = 4 and R = 0, which would start a fifth century.
  // Stepping back to I = 3 and R = 36524 leads to 31 December of year 400.
  if (I == 4) {  // the last day of a 400-year cycle
    --I;
    R += D100;
  }
  Y += I * 100;
  T = R;
  Y += 4 * (T / D4);
  T %= D4;
  I = T / D1;
  R = T % D1;
  if (I == 4) {  // the last day of a leap year
    --I;
    R += D1;
  }
  Y += I;
  if (Y > 0xFFFF) {
    Year = Month = Day = 0;
    return;
  }
  const Word* Table = MonthDays[IsLeapYear(Word(Y))];
  // R is now the zero-based day of the year. In a leap year R = 59 loses 31 for January, and the
  // remaining 28 is below 29, so the date is 29 February.
  Integer M = 1;
  while (M < 12 && R >= Table[M]) R -= Table[M++];
  Year = Word(Y);
  Month = Word(M);
  Day = Word(R + 1);
}

// Puts a time of day after a date, keeping the sign convention of dates before 1899-12-30.
TDateTime CombineDateTime(double Date, double Time) { return Date >= 0 ? Date + Time : Date - Time; }

String IntToText(Integer N, Integer Digits) {
  // The sign is put on after padding, so -5 with three digits becomes "-005".
  String S = IntToStr(N < 0 ? -N : N);
  if (Length(S) < Digits) S.insert(0, Digits - Length(S), L'0');
  return N < 0 ? L"-" + S : S;
}

[[noreturn]] void ConvertError(const String& Text, const wchar_t* What) {
  throw EConvertError(L"'" + Text + L"' is not a valid " + What);
}

// ---- Formatting ------------------------------------------------------------------------------

struct TDateParts {
  // Year, Month, Day and DOW are all zero when the day could not be decoded. DOW otherwise runs
  // from 1 for Sunday to 7 for Saturday.
  Word Year, Month, Day, DOW, Hour, Min, Sec, MSec;
  bool Midnight;
};

bool StartsWithNoCase(const String& S, size_t At, const wchar_t* Prefix) {
  for (size_t I = 0; Prefix[I]; ++I)
    if (At + I >= S.size() || UpCase(S[At + I]) != UpCase(Prefix[I])) return false;
  return true;
}

// The clock is 12-hour when an am/pm marker follows the hour before the next hour or the next
// other 'a'; quoted text is skipped.
bool Uses12HourClock(const String& Fmt, size_t From) {
  bool Quoted = false;
  Char Quote = 0;
  for (size_t I = From; I < Fmt.size(); ++I) {
    Char C = Fmt[I];
    if (Quoted) {
      if (C == Quote) Quoted = false;
      continue;
    }
    if (C == L'"' || C == L'\'') {
      Quoted = true;
      Quote = C;
    } else if (C == L'h' || C == L'H') {
      // A later hour token comes first, so the marker belongs to that one: in "h-h am/pm" only the
      // second hour is on the 12-hour clock.
      return false;
    } else if (C == L'a' || C == L'A') {
      return StartsWithNoCase(Fmt, I, L"am/pm") || StartsWithNoCase(Fmt, I, L"a/p") ||
             StartsWithNoCase(Fmt, I, L"ampm");
    }
  }
  return false;
}

// Appends to Out one run of equal letters at a time. It holds references to the parts and
// settings, so both must outlive it.
class TDateFormatter {
 public:
  TDateFormatter(const TDateParts& Parts, const TFormatSettings& Settings) : P(Parts), S(Settings) {}

  // Level counts how deep the patterns are nested. Tokens that expand to a pattern from the
  // settings write nothing at level 2, which ends the recursion when such a pattern names itself.
  void Append(const String& Fmt, Integer Level) {
    Char LastToken = 0;
    size_t I = 0;
    while (I < Fmt.size()) {
      Char C = Fmt[I];
      Char Token = UpCase(C);
      size_t Count = 1;
      // Letters are grouped without regard to case, so "yyYY" is one run of four. Other characters
      // are taken one by one.
      if (Token >= L'A' && Token <= L'Z')
        while (I + Count < Fmt.size() && UpCase(Fmt[I + Count]) == Token) ++Count;
      switch (Token) {
        case L'Y':
          Out += Count <= 2 ? IntToText(P.Year % 100, 2) : IntToText(P.Year, 4);
          break;
        case L'M':
          // In "hh:mm" the m run means minutes, because the colon leaves LastToken at H. After
          // another letter token, as in "hh:nn mm", it is the month, and three or more letters
          // mean the month in either place.
          if (LastToken == L'H' && Count <= 2)
            Out += IntToText(P.Min, Count == 1 ? 1 : 2);
          else if (Count <= 2)
            Out += IntToText(P.Month, Integer(Count));
          else if (P.Month >= 1 && P.Month <= 12)
            Out += Count == 3 ? S.ShortMonthNames[P.Month - 1] : S.LongMonthNames[P.Month - 1];
          break;
        case L'D':
          if (Count <= 2)
            Out += IntToText(P.Day, Integer(Count));
          else if (Count <= 4) {
            // A DOW of 0, from a day that could not be decoded, writes no name and stays clear of
            // index -1.
            if (P.DOW >= 1 && P.DOW <= 7) Out += Count == 3 ? S.ShortDayNames[P.DOW - 1] : S.LongDayNames[P.DOW - 1];
          } else if (Level < 2) {
            Append(Count == 5 ? S.ShortDateFormat : S.LongDateFormat, Level + 1);
          }
          break;
        case L'E':
          // The digit count is only a minimum, so 2024 is written in full for both "e" and "ee".
          Out += IntToText(P.Year, Count == 1 ? 1 : 2);
          break;
        case L'G':
          Out += L"A.D.";
          break;
        case L'H': {
          Integer H = P.Hour;
          // The search starts after this run of h, since the run itself would end it at once.
          if (Uses12HourClock(Fmt, I + Count)) {
            // 13 becomes 1, while 0 and 12 both become 12.
            H %= 12;
            if (H == 0) H = 12;
          }
          Out += IntToText(H, Count == 1 ? 1 : 2);
          break;
        }
        case L'N':
          Out += IntToText(P.Min, Count == 1 ? 1 : 2);
          break;
        case L'S':
          Out += IntToText(P.Sec, Count == 1 ? 1 : 2);
          break;
        case L'Z':
          Out += IntToText(P.MSec, Count == 1 ? 1 : 3);
          break;
        case L'T':
          if (Level < 2) Append(Count == 1 ? S.ShortTimeFormat : S.LongTimeFormat, Level + 1);
          break;
        case L'C':
          if (Level < 2) {
            Append(S.ShortDateFormat, Level + 1);
            // At exact midnight the general format shows the date alone.
            if (!P.Midnight) {
              Out += L' ';
              Append(S.LongTimeFormat, Level + 1);
            }
          }
          break;
        case L'A':
          // The marker's own length replaces the run count, because "am/pm" holds characters that
          // are not part of a run of a.
          Count = AppendAmPm(Fmt, I);
          break;
        case L'/':
          Out += S.DateSeparator;
          break;
        case L':':
          Out += S.TimeSeparator;
          break;
        case L'"':
        case L'\'': {
          // For 'at' in quotes, End is 3 from an opening quote at 0: two characters are copied and
          // four skipped. Without a closing quote the rest of the format is literal, and Count
          // stops at its end.
          size_t End = Fmt.find(C, I + 1);
          if (End == String::npos) End = Fmt.size();
          Out.append(Fmt, I + 1, End - I - 1);
          Count = End < Fmt.size() ? End - I + 1 : End - I;
          break;
        }
        default:
          Out.append(Fmt, I, Count);
          break;
      }
      // A marker does not count as the last token, so in "h ampm mm" the mm still means minutes.
      if (Token >= L'A' && Token <= L'Z' && Token != L'A') LastToken = Token;
      I += Count;
    }
  }

  String Out;

 private:
  // Writes the marker starting at Fmt[I] and answers its length; a lone 'a' is plain text.
  size_t AppendAmPm(const String& Fmt, size_t I) {
    bool AM = P.Hour < 12;
    if (StartsWithNoCase(Fmt, I, L"am/pm")) {
      Out.append(Fmt, AM ? I : I + 3, 2);  // in the case the format wrote it
      return 5;
    }
    if (StartsWithNoCase(Fmt, I, L"a/p")) {
      Out += Fmt[AM ? I : I + 2];
      return 3;
    }
    if (StartsWithNoCase(Fmt, I, L"ampm")) {
      Out += AM ? S.TimeAMString : S.TimePMString;
      return 4;
    }
    Out += Fmt[I];
    return 1;
  }

  const TDateParts& P;
  const TFormatSettings& S;
};

// ---- Parsing ---------------------------------------------------------------------------------

enum class TDateOrder { MDY, DMY, YMD };

// Some locales close the short date with its separator ("yyyy. mm. dd.").
bool EndsWithSeparator(const String& Fmt, Char Separator) {
  size_t N = Fmt.find_last_not_of(L' ');
  return N != String::npos && (Fmt[N] == L'/' || Fmt[N] == Separator);
}

// The first unquoted d, m, y or e decides: "dd.mm.yyyy" gives DMY. A format with none of them
// counts as MDY.
TDateOrder GetDateOrder(const String& Fmt) {
  Char Quote = 0;
  for (Char C : Fmt) {
    if (Quote) {
      if (C == Quote) Quote = 0;
      continue;
    }
    switch (UpCase(C)) {
      case L'"':
      case L'\'':
        Quote = C;
        break;
      case L'D':
        return TDateOrder::DMY;
      case L'M':
        return TDateOrder::MDY;
      case L'Y':
      case L'E':
        return TDateOrder::YMD;
    }
  }
  return TDateOrder::MDY;
}

// Reads text from left to right with the cursor Pos. A scan that fails may already have moved the
// cursor, so trying another reading needs Restart first. Text and settings are held by reference
// and must outlive the scanner.
class TDateScanner {
 public:
  TDateScanner(const String& Text, const TFormatSettings& Settings) : S(Text), F(Settings) {}

  bool AtEnd() {
    SkipBlanks();
    return Pos >= S.size();
  }
  void Restart() { Pos = 0; }

  bool ScanDate(TDateTime& Date) {
    Integer N1, N2, N3, L1, L2, L3;
    if (!(ScanNumber(N1, L1) && ScanChar(F.DateSeparator) && ScanNumber(N2, L2))) return false;
    TDateOrder Order = GetDateOrder(F.ShortDateFormat);
    Integer Y, M, D, YL = 0;
    if (ScanChar(F.DateSeparator)) {
      if (!ScanNumber(N3, L3)) return false;
      if (Order == TDateOrder::YMD) {
        Y = N1, YL = L1, M = N2, D = N3;
      } else {
        Y = N3, YL = L3;
        M = Order == TDateOrder::MDY ? N1 : N2;
        D = Order == TDateOrder::MDY ? N2 : N1;
      }
      // Only a year written with one or two digits is expanded: "24" gets a century, "0024" stays
      // year 24.
      if (Y <= 99 && YL <= 2) Y = ExpandYear(Y);
    } else {
      Y = CurrentYear();  // only day and month were given
      M = Order == TDateOrder::DMY ? N2 : N1;
      D = Order == TDateOrder::DMY ? N1 : N2;
    }
    // The closing separator is optional in the input, so the result is ignored.
    if (EndsWithSeparator(F.ShortDateFormat, F.DateSeparator)) ScanChar(F.DateSeparator);
    return Y > 0 && Y <= 9999 && M > 0 && M <= 12 && D > 0 && TryEncodeDate(Word(Y), Word(M), Word(D), Date);
  }

  bool ScanTime(TDateTime& Time) {
    // The marker may stand before or after the time; the second look happens only if the first
    // found nothing.
    Integer BaseHour = ScanAmPm();
    Integer Hour, Min = 0, Sec = 0, MSec = 0, L;
    if (!ScanNumber(Hour, L)) return false;
    if (ScanChar(F.TimeSeparator)) {
      if (!ScanNumber(Min, L)) return false;
      if (ScanChar(F.TimeSeparator)) {
        if (!ScanNumber(Sec, L)) return false;
        if (ScanChar(F.DecimalSeparator) && !ScanFraction(MSec)) return false;
      }
    }
    if (BaseHour < 0) BaseHour = ScanAmPm();
    if (BaseHour >= 0) {
      if (Hour == 0 || Hour > 12) return false;
      // 12 counts as 0 within its half of the day: 12 AM gives 0, 12 PM gives 12 and 3 PM gives
      // 15.
      Hour = Hour % 12 + BaseHour;
    }
    return Hour < 24 && Min < 60 && Sec < 60 && TryEncodeTime(Word(Hour), Word(Min), Word(Sec), Word(MSec), Time);
  }

 private:
  void SkipBlanks() {
    while (Pos < S.size() && S[Pos] == L' ') ++Pos;
  }

  // At most four digits, as a year has.
  bool ScanNumber(Integer& N, Integer& Digits) {
    SkipBlanks();
    // Stopping after four digits keeps N from overflowing. The rest of a longer run stays at Pos,
    // where a separator is then looked for in vain.
    size_t Start = Pos;
    N = 0;
    while (Pos < S.size() && Pos - Start < 4 && S[Pos] >= L'0' && S[Pos] <= L'9') N = N * 10 + (S[Pos++] - L'0');
    Digits = Integer(Pos - Start);
    return Digits > 0;
  }

  // Digits after the decimal separator, read as a fraction of a second.
  bool ScanFraction(Integer& MSec) {
    size_t Start = Pos;
    MSec = 0;
    while (Pos < S.size() && S[Pos] >= L'0' && S[Pos] <= L'9') {
      // Digits after the third are consumed but dropped, so ".1239" gives 123; the loop below
      // fills up short ones, so ".5" gives 500. The result stays under 1000.
      if (Pos - Start < 3) MSec = MSec * 10 + (S[Pos] - L'0');
      ++Pos;
    }
    for (size_t N = Pos - Start; N < 3; ++N) MSec *= 10;
    return Pos > Start;
  }

  bool ScanChar(Char C) {
    size_t Start = Pos;
    SkipBlanks();
    // When the separator itself is a blank, SkipBlanks has already consumed it, so having moved at
    // all is the match.
    if (C == L' ') return Pos > Start;
    if (Pos < S.size() && S[Pos] == C) {
      ++Pos;
      return true;
    }
    return false;
  }

  bool ScanString(const String& Symbol) {
    // An empty marker would match at any position and turn every time into a morning one.
    if (Symbol.empty()) return false;
    SkipBlanks();
    if (S.size() - Pos < Symbol.size()) return false;
    // Month names and time markers are text: they ignore case as AnsiSameText does.
    if (AnsiStrLIComp(S.data() + Pos, Symbol.data(), Cardinal(Symbol.size())) != 0) return false;
    Pos += Symbol.size();
    return true;
  }

  // 0 for a morning marker, 12 for an afternoon one, -1 for none.
  Integer ScanAmPm() {
    if (ScanString(F.TimeAMString) || ScanString(L"AM")) return 0;
    if (ScanString(F.TimePMString) || ScanString(L"PM")) return 12;
    return -1;
  }

  Integer ExpandYear(Integer Year) {
    Integer Window = F.TwoDigitYearCenturyWindow;
    // The window reaches back from the current year. With 2020 and a window of 50, Base is 1970:
    // 80 becomes 1980, while 30 first becomes 1930 and, being below Base, moves to 2030. With a
    // window of 0 the year stays in the current century.
    Integer Base = CurrentYear() - Window;
    Year += Base / 100 * 100;
    if (Window > 0 && Year < Base) Year += 100;
    return Year;
  }

  const String& S;
  const TFormatSettings& F;
  size_t Pos = 0;
};

}  // namespace

// ---- Encoding and decoding -------------------------------------------------------------------

bool IsLeapYear(Word Year) { return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0); }

bool TryEncodeDate(Word Year, Word Month, Word Day, TDateTime& Date) {
  // The month is checked before it indexes MonthDays; the order of the tests matters.
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 || Day > MonthDays[IsLeapYear(Year)][Month])
    return false;
  // DateDelta moves the count from 0001-01-01 to 1899-12-30, which TDateTime numbers 0.
  Date = double(DayNumber(Year, Month, Day) - DateDelta);
  return true;
}

bool TryEncodeTime(Word Hour, Word Min, Word Sec, Word MSec, TDateTime& Time) {
  if (Hour >= HoursPerDay || Min >= MinsPerHour || Sec >= SecsPerMin || MSec >= MSecsPerSec) return false;
  // The time is counted in whole milliseconds and divided once: 06:00 is 21600000 / 86400000 =
  // 0.25.
  Time = double(((Hour * MinsPerHour + Min) * SecsPerMin + Sec) * MSecsPerSec + MSec) / MSecsPerDay;
  return true;
}

TDateTime EncodeDate(Word Year, Word Month, Word Day) {
  TDateTime R;
  if (!TryEncodeDate(Year, Month, Day, R)) throw EConvertError(L"Invalid argument to date encode");
  return R;
}

TDateTime EncodeTime(Word Hour, Word Min, Word Sec, Word MSec) {
  TDateTime R;
  if (!TryEncodeTime(Hour, Min, Sec, MSec, R)) throw EConvertError(L"Invalid argument to time encode");
  return R;
}

TTimeStamp DateTimeToTimeStamp(TDateTime DateTime) {
  double V = DateTime;
  if (!std::isfinite(V)) throw EInvalidOp(L"Invalid floating point operation");
  // The limit also keeps the conversion to Integer below from overflowing.
  if (std::fabs(V) > 1e8) return TTimeStamp();  // far outside the calendar: decodes as zeros
  double Days = std::trunc(V);
  // The fraction is a time of day whatever the sign: -1.25 is day -1 at 06:00.
  Int64 MSecs = Round(std::fabs(V - Days) * MSecsPerDay);
  TTimeStamp R;
  R.Date = DateDelta + Integer(Days);
  if (MSecs >= MSecsPerDay) {  // rounded up to the next midnight, which is later whatever the sign
    MSecs -= MSecsPerDay;
    ++R.Date;
  }
  R.Time = Integer(MSecs);
  return R;
}

TDateTime TimeStampToDateTime(const TTimeStamp& TimeStamp) {
  // Day 0 is refused, so the zero stamp that stands for a value far outside the calendar cannot be
  // turned back into a date.
  if (TimeStamp.Time < 0 || TimeStamp.Time >= MSecsPerDay || TimeStamp.Date <= 0)
    throw EConvertError(L"'" + std::to_wstring(TimeStamp.Date) + L"." + std::to_wstring(TimeStamp.Time) +
                        L"' is not a valid timestamp");
  return CombineDateTime(double(TimeStamp.Date - DateDelta), double(TimeStamp.Time) / MSecsPerDay);
}

TTimeStamp MSecsToTimeStamp(Int64 MSecs) {
  TTimeStamp R;
  // A negative count leaves a negative Time, since the remainder takes the sign of MSecs;
  // TimeStampToDateTime rejects such a stamp.
  R.Date = Integer(MSecs / MSecsPerDay);
  R.Time = Integer(MSecs % MSecsPerDay);
  return R;
}

Int64 TimeStampToMSecs(const TTimeStamp& TimeStamp) { return Int64(TimeStamp.Date) * MSecsPerDay + TimeStamp.Time; }

// The result tells whether the year is a leap year, not whether decoding worked: false also comes
// back for common years. A failed decode shows as Year and DOW of 0.
bool DecodeDateFully(TDateTime Date, Word& Year, Word& Month, Word& Day, Word& DOW) {
  TTimeStamp T = DateTimeToTimeStamp(Date);
  DayNumberToDate(T.Date, Year, Month, Day);
  if (Year == 0) {
    DOW = 0;
    return false;
  }
  // Day 1, 0001-01-01, is a Monday and gives 2, so Sunday is 1.
  DOW = Word(T.Date % 7 + 1);
  return IsLeapYear(Year);
}

void DecodeDate(TDateTime Date, Word& Year, Word& Month, Word& Day) {
  DayNumberToDate(DateTimeToTimeStamp(Date).Date, Year, Month, Day);
}

void DecodeTime(TDateTime Time, Word& Hour, Word& Min, Word& Sec, Word& MSec) {
  Integer T = DateTimeToTimeStamp(Time).Time;
  // Each field drops the larger units by a remainder: 45296789 splits into 12, 34, 56 and 789.
  Hour = Word(T / (MSecsPerSec * SecsPerHour));
  Min = Word(T / (MSecsPerSec * SecsPerMin) % MinsPerHour);
  Sec = Word(T / MSecsPerSec % SecsPerMin);
  MSec = Word(T % MSecsPerSec);
}

Integer DayOfWeek(TDateTime DateTime) { return DateTimeToTimeStamp(DateTime).Date % 7 + 1; }

void DateTimeToSystemTime(TDateTime DateTime, _SYSTEMTIME& SystemTime) {
  Word DOW;
  DecodeDateFully(DateTime, SystemTime.wYear, SystemTime.wMonth, SystemTime.wDay, DOW);
  // SYSTEMTIME counts weekdays from 0 for Sunday, one less than DOW.
  SystemTime.wDayOfWeek = DOW > 0 ? Word(DOW - 1) : 0;
  DecodeTime(DateTime, SystemTime.wHour, SystemTime.wMinute, SystemTime.wSecond, SystemTime.wMilliseconds);
}

TDateTime SystemTimeToDateTime(const _SYSTEMTIME& SystemTime) {
  return CombineDateTime(EncodeDate(SystemTime.wYear, SystemTime.wMonth, SystemTime.wDay),
                         EncodeTime(SystemTime.wHour, SystemTime.wMinute, SystemTime.wSecond, SystemTime.wMilliseconds));
}

TDateTime Now() {
  SYSTEMTIME ST;
  // Date and time come from a single reading of the clock, so midnight cannot fall between them as
  // it could with separate calls to Date and Time.
  GetLocalTime(&ST);
  return SystemTimeToDateTime(ST);
}

TDateTime Date() {
  SYSTEMTIME ST;
  GetLocalTime(&ST);
  return EncodeDate(ST.wYear, ST.wMonth, ST.wDay);
}

TDateTime Time() {
  SYSTEMTIME ST;
  GetLocalTime(&ST);
  return EncodeTime(ST.wHour, ST.wMinute, ST.wSecond, ST.wMilliseconds);
}

Word CurrentYear() {
  SYSTEMTIME ST;
  GetLocalTime(&ST);
  return ST.wYear;
}

void IncAMonth(Word& Year, Word& Month, Word& Day, Integer NumberOfMonths) {
  // Counts months from year 0 with January as 0. November 2023 plus 3 gives 24289, which is 2024
  // with remainder 1, so February.
  Int64 Months = Int64(Year) * 12 + (Month - 1) + NumberOfMonths;
  // Division has to round down for negative counts too: -1 gives year -1 and month 12, which keeps
  // M within 1 to 12 for the table below.
  Int64 Y = Months >= 0 ? Months / 12 : -((-Months + 11) / 12);
  Int64 M = Months - Y * 12 + 1;
  // A year out of range is left for EncodeDate to reject.
  Year = Y < 0 || Y > 0xFFFF ? Word(0) : Word(Y);
  Month = Word(M);
  Word Last = MonthDays[IsLeapYear(Year)][Month];
  // The day is only ever lowered: 31 January plus one month becomes the last day of February,
  // while 28 February plus one month stays on the 28th.
  if (Day > Last) Day = Last;
}

TDateTime IncMonth(TDateTime DateTime, Integer NumberOfMonths) {
  Word Year, Month, Day;
  DecodeDate(DateTime, Year, Month, Day);
  IncAMonth(Year, Month, Day, NumberOfMonths);
  TDateTime R = EncodeDate(Year, Month, Day);
  // EncodeDate returned midnight; this puts the original time of day back.
  ReplaceTime(R, DateTime);
  return R;
}

void ReplaceTime(TDateTime& DateTime, TDateTime NewTime) {
  // The absolute value takes the time correctly from a negative date: -1.25 gives 0.25.
  double Time = std::fabs(NewTime - std::trunc(NewTime));
  DateTime = CombineDateTime(std::trunc(DateTime.Val), Time);
}

void ReplaceDate(TDateTime& DateTime, TDateTime NewDate) {
  // Built in a copy, because DateTime still has to supply its time of day.
  TDateTime R = NewDate;
  ReplaceTime(R, DateTime);
  DateTime = R;
}

// ---- Text ------------------------------------------------------------------------------------

void DateTimeToString(String& Result, const String& Format, TDateTime DateTime, const TFormatSettings& Settings) {
  TDateParts P{};
  DecodeDateFully(DateTime, P.Year, P.Month, P.Day, P.DOW);
  DecodeTime(DateTime, P.Hour, P.Min, P.Sec, P.MSec);
  P.Midnight = P.Hour == 0 && P.Min == 0 && P.Sec == 0 && P.MSec == 0;
  TDateFormatter F(P, Settings);
  // An empty format means the general one, which DateTimeToStr relies on.
  F.Append(Format.empty() ? String(L"C") : Format, 0);
  Result = std::move(F.Out);
}

String FormatDateTime(const String& Format, TDateTime DateTime, const TFormatSettings& Settings) {
  String R;
  DateTimeToString(R, Format, DateTime, Settings);
  return R;
}

String DateToStr(TDateTime Date, const TFormatSettings& Settings) {
  return FormatDateTime(Settings.ShortDateFormat, Date, Settings);
}

String TimeToStr(TDateTime Time, const TFormatSettings& Settings) {
  return FormatDateTime(Settings.LongTimeFormat, Time, Settings);
}

String DateTimeToStr(TDateTime DateTime, const TFormatSettings& Settings) {
  return FormatDateTime(String(), DateTime, Settings);
}

bool TryStrToDate(const String& S, TDateTime& Value, const TFormatSettings& Settings) {
  TDateScanner Scan(S, Settings);
  TDateTime D;
  // Anything but blanks after the date makes the text invalid, and Value is written only on
  // success.
  if (!Scan.ScanDate(D) || !Scan.AtEnd()) return false;
  Value = D;
  return true;
}

bool TryStrToTime(const String& S, TDateTime& Value, const TFormatSettings& Settings) {
  TDateScanner Scan(S, Settings);
  TDateTime T;
  if (!Scan.ScanTime(T) || !Scan.AtEnd()) return false;
  Value = T;
  return true;
}

bool TryStrToDateTime(const String& S, TDateTime& Value, const TFormatSettings& Settings) {
  TDateScanner Scan(S, Settings);
  TDateTime D, T;
  if (Scan.ScanDate(D)) {
    // After a date the time may be missing, but other text may not follow.
    if (!Scan.AtEnd() && !(Scan.ScanTime(T) && Scan.AtEnd())) return false;
    Value = CombineDateTime(D, T);
    return true;
  }
  // For "10:30" the date scan has consumed the 10 before missing its separator, so the time must
  // be read from the start again.
  Scan.Restart();
  if (!Scan.ScanTime(T) || !Scan.AtEnd()) return false;
  Value = T;
  return true;
}

TDateTime StrToDate(const String& S, const TFormatSettings& Settings) {
  TDateTime R;
  // ConvertError does not return, so R is reached only after a successful parse.
  if (!TryStrToDate(S, R, Settings)) ConvertError(S, L"date");
  return R;
}

TDateTime StrToTime(const String& S, const TFormatSettings& Settings) {
  TDateTime R;
  if (!TryStrToTime(S, R, Settings)) ConvertError(S, L"time");
  return R;
}

TDateTime StrToDateTime(const String& S, const TFormatSettings& Settings) {
  TDateTime R;
  if (!TryStrToDateTime(S, R, Settings)) ConvertError(S, L"date and time");
  return R;
}

TDateTime StrToDateDef(const String& S, TDateTime Default, const TFormatSettings& Settings) {
  TDateTime R;
  // Text that does not parse, empty text included, gives Default instead of an exception.
  return TryStrToDate(S, R, Settings) ? R : Default;
}

TDateTime StrToTimeDef(const String& S, TDateTime Default, const TFormatSettings& Settings) {
  TDateTime R;
  return TryStrToTime(S, R, Settings) ? R : Default;
}

TDateTime StrToDateTimeDef(const String& S, TDateTime Default, const TFormatSettings& Settings) {
  TDateTime R;
  return TryStrToDateTime(S, R, Settings) ? R : Default;
}
