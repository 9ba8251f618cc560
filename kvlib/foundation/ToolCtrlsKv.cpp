/*
 * Supplies free routines shared by grid-like controls: conversion of variants to and from text,
 * comparison of key values, array and list edits, popup placement, text search, line breaking and
 * text painting on a canvas. Conversions split in two: those taking the fixed settings give text
 * that reads the same for every user, the others follow the user's. Search feeds painting:
 * FindTextPositions gives the hits, BuildTextLines the lines, and DrawTextSearchHighlights joins
 * them into rectangles. WriteTextKv is the common painter, choosing between DrawText, TextRect and
 * a detour through one shared scratch bitmap. Places in a text are 1-based in FindTextPos and
 * 0-based in FindTextPositions and the line records, so callers must convert between them.
 */
#include "kvlib/foundation/ToolCtrlsKv.h"

#include <cmath>
#include <cstdlib>
#include <memory>

#include "framework/DB.h"
#include "framework/FMTBcd.h"
#include "framework/Mask.h"
#include "framework/SqlTimSt.h"
#include "framework/SysUtils.h"
#include "framework/WinApi.h"
#include "framework/controls/WinControl.h"
#include "framework/forms/Application.h"
#include "kvlib/foundation/DBUtilsKv.h"
#include "kvlib/foundation/KvLibVCL.h"
#include "kvlib/foundation/TextCaseKv.h"
#include "framework/Graphics.h"
#include "framework/classes/Lists.h"
#include "framework/classes/Strings.h"

namespace {

// Built once and only read afterwards, so every thread may pass it to a conversion.
const TFormatSettings& FixedFormatSettings() {
  // The language runs the initialiser of a local static once, even when several threads arrive
  // together, so no lock is needed here. Minutes are spelt NN because MM stands for the month.
  static const TFormatSettings Settings = [] {
    TFormatSettings S = TFormatSettings::Invariant();
    S.DecimalSeparator = L'.';
    S.DateSeparator = L'-';
    S.ShortDateFormat = L"YYYY/MM/DD";
    S.TimeSeparator = L':';
    S.LongTimeFormat = L"HH:NN:SS";
    return S;
  }();
  return Settings;
}

// Picks the kinds for which StrToVarFixedFormat tries a whole number and then a rounded one.
// Booleans are left out, so their text goes straight to the variant cast.
bool IsOrdinalVarType(TVarType T) {
  switch (T) {
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord:
    case varInt64: case varUInt64:
      return true;
    default:
      return false;
  }
}

// Both arrays with the same dimensions and the same bounds of the first one.
bool SameArrayShape(const Variant& V1, const Variant& V2) {
  // Bounds count, not only lengths: 0..2 and 1..3 both hold three items but differ here, since the
  // callers walk both arrays with one index. Both values must already be known to be arrays.
  Integer Dims = VarArrayDimCount(V1);
  return Dims == VarArrayDimCount(V2) && VarArrayLowBound(V1, 1) == VarArrayLowBound(V2, 1) &&
         VarArrayHighBound(V1, 1) == VarArrayHighBound(V2, 1);
}

// Null equals Null and comes before any other value, so VarCompareValue is reached only with two
// values that are not Null.
TVariantRelationship NullAwareCompare(const Variant& V1, const Variant& V2) {
  bool Null1 = VarIsNull(V1), Null2 = VarIsNull(V2);
  if (Null1 && Null2) return vrEqual;
  if (Null1) return vrLessThan;
  if (Null2) return vrGreaterThan;
  return VarCompareValue(V1, V2);
}

// An empty result means "no format" to the callers; a field that is not a TNumericField gives the
// same, so they need no type test of their own.
String NumericDisplayFormat(TField* Field) {
  auto* Numeric = dynamic_cast<TNumericField*>(Field);
  return Numeric ? Numeric->GetDisplayFormat() : String();
}

// The largest value a Currency holds, for FMT BCD values that would overflow it.
constexpr Double MaxCurrencyMagnitude = 922337203685477.0;

}  // namespace

// ---- Conversions ------------------------------------------------------------------------------

String FloatToStrInvariant(Double Value) { return FloatToStr(Value, FixedFormatSettings()); }

// Writes the text that StrToVarFixedFormat reads back under the same settings. A kind added to one
// of the two needs its counterpart in the other.
String VarToStrFixedFormat(const Variant& V) {
  const TFormatSettings& S = FixedFormatSettings();
  TVarType T = VarType(V);
  // Every kind whose text depends on the settings goes through the fixed ones; the rest
  // (integers, strings, Booleans, Null) reads the same under any locale.
  switch (T) {
    case varCurrency: return CurrToStr(V.AsCurrency(), S);
    case varDate: return DateTimeToStr(V.AsDateTime(), S);
    // Seven digits are what a Single holds. Widened to Double and printed in full, 0.1 would show
    // the digits of its binary rounding, such as 0.100000001490116.
    case varSingle: return FloatToStrF(V.AsDouble(), ffGeneral, 7, 0, S);
    case varDouble: return FloatToStr(V.AsDouble(), S);
    default: break;
  }
  // The type codes of these two kinds come from function calls, so they cannot be labels of the
  // switch above and are tested after it.
  if (T == VarFMTBcd()) return BcdToStr(VarToBcd(V), S);
  if (T == VarSQLTimeStamp()) return SQLTimeStampToStr(String(), VarToSQLTimeStamp(V), S);
  return VarToStr(V);
}

// The kinds with separators in their text are parsed with the fixed settings; the rest go through
// the variant cast. Nothing is caught here, so a conversion that raises on bad text raises to the
// caller.
Variant StrToVarFixedFormat(const String& Text, TVarType AVarType) {
  const TFormatSettings& S = FixedFormatSettings();
  switch (AVarType) {
    case varDate: return Variant(StrToDateTime(Text, S));
    case varDouble: return Variant(Double(StrToFloat(Text, S)));
    case varSingle: return Variant(Single(StrToFloat(Text, S)));
    case varCurrency: return Variant(StrToCurr(Text, S));
    default: break;
  }
  if (AVarType == VarFMTBcd()) return VarFMTBcdCreate(StrToBcd(Text, S));
  if (AVarType == VarSQLTimeStamp()) return VarSQLTimeStampCreate(StrToSQLTimeStamp(Text, S));
  if (IsOrdinalVarType(AVarType)) {
    // "2.5" into an integer kind rounds as a number does; the cast alone would read the
    // decimals with the user's separator.
    Int64 I;
    Extended E;
    // The whole number is tried first so that a long one is not pushed through a Double, which
    // holds only about 15 to 17 digits. Only text that fails as Int64 but reads as a number, like
    // "2.5", takes this return; text that is neither falls to the cast below.
    if (!TryStrToInt64(Text, I) && TryStrToFloat(Text, E, S)) return VarAsType(Variant(Double(E)), AVarType);
  }
  return VarAsType(Variant(Text), AVarType);
}

// Dates are written with the user's settings here, so the text is for showing and not for
// StrToVarFixedFormat to read back.
String VarToStrDateTime(const Variant& V) {
  if (VarType(V) == varDate) return DateTimeToStr(V.AsDateTime());
  return VarToStr(V);
}

// Items that are arrays themselves are written by recursion: an array of 1 and the array (2, 3)
// gives "[1, [2, 3]]". An array without items gives "[]", and a value that is no array its plain
// text without brackets.
String VarArrayToStrKv(const Variant& V) {
  if (!VarIsArray(V)) return VarToStr(V);
  String Result = L"[";
  Integer Low = VarArrayLowBound(V, 1);
  for (Integer I = Low, High = VarArrayHighBound(V, 1); I <= High; ++I) {
    if (I > Low) Result += L", ";
    Result += VarArrayToStrKv(V[I]);
  }
  return Result + L"]";
}

// Chooses the format in a fixed order: the caller's Format, then the field's own display format,
// then a default for the field's type. Empty and Null give an empty text before the type is looked
// at. Field must not be null, as its data type drives the choice.
String FieldValueToDisplayText(const Variant& Value, TField* Field, const String& Format) {
  if (VarIsEmpty(Value) || VarIsNull(Value)) return String();
  switch (Field->GetDataType()) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: {
      if (!Format.empty()) return FormatFloat(Format, Value.AsDouble());
      String DisplayFormat = NumericDisplayFormat(Field);
      if (!DisplayFormat.empty()) return FormatFloat(DisplayFormat, Value.AsDouble());
      return IntToStr(Value.AsInt64());
    }
    case ftFloat: case ftCurrency: {
      if (!Format.empty()) return FormatFloat(Format, Value.AsDouble());
      String DisplayFormat = NumericDisplayFormat(Field);
      if (!DisplayFormat.empty()) return FormatFloat(DisplayFormat, Value.AsDouble());
      auto* Float = dynamic_cast<TFloatField*>(Field);
      // A field of this type that is not a TFloatField has no precision to ask for, so 15 digits
      // are used, about what a Double holds reliably.
      Integer Precision = Float ? Float->GetPrecision() : 15;
      if (Float && Float->GetCurrency())
        return FloatToStrF(Value.AsDouble(), ffCurrency, Precision, FormatSettings.CurrencyDecimals);
      return FloatToStrF(Value.AsDouble(), ffGeneral, Precision, 0);
    }
    case ftBCD: case ftFMTBcd: {
      if (!Format.empty()) return FormatFloat(Format, Value.AsDouble());
      bool AsCurrencyText = false;
      // The currency flag is asked of each BCD class separately, and a field that is neither keeps
      // the general form.
      if (auto* Bcd = dynamic_cast<TBCDField*>(Field)) AsCurrencyText = Bcd->GetCurrency();
      if (auto* FmtBcd = dynamic_cast<TFMTBCDField*>(Field)) AsCurrencyText = FmtBcd->GetCurrency();
      TFloatFormat Form = AsCurrencyText ? ffCurrency : ffGeneral;
      Integer Digits = AsCurrencyText ? FormatSettings.CurrencyDecimals : 0;
      // An FMT BCD value past the Currency range keeps its digits instead of overflowing.
      if (VarType(Value) == VarFMTBcd()) {
        TBcd Bcd = VarToBcd(Value);
        // The test stands before the display format is looked up because both ways below go
        // through AsCurrency. A value this large is therefore shown with up to 32 digits and
        // without the field's display format.
        if (std::abs(BcdToDouble(Bcd)) >= MaxCurrencyMagnitude) return BcdToStrF(Bcd, Form, 32, Digits);
      }
      String DisplayFormat = NumericDisplayFormat(Field);
      if (!DisplayFormat.empty()) return FormatCurr(DisplayFormat, Value.AsCurrency());
      return CurrToStrF(Value.AsCurrency(), Form, Digits);
    }
    case ftDate: case ftTime: case ftDateTime: {
      // The value holds date and time together, so the field's type decides which part is shown.
      // The global FormatSettings are read here, not the fixed ones, since this text is for the
      // user.
      TDateTime DateTime = Value.AsDateTime();
      if (!Format.empty()) return FormatDateTime(Format, DateTime);
      if (Field->GetDataType() == ftDate) return FormatDateTime(FormatSettings.ShortDateFormat, DateTime);
      if (Field->GetDataType() == ftTime) return FormatDateTime(FormatSettings.LongTimeFormat, DateTime);
      return FormatDateTime(L"c", DateTime);
    }
    default:
      // Format has no effect on the remaining types; their value is shown as the variant's own
      // text.
      return VarToStr(Value);
  }
}

String FormatMaskTextKv(const String& EditMask, const String& Value) {
  // Where the mask says that its literals are saved with the value, the value already contains
  // them, and formatting it as bare input would treat them as typed characters. Such a value is
  // only padded with the mask's blank.
  if (MaskGetMaskSave(EditMask)) return PadInputLiterals(EditMask, Value, MaskGetMaskBlank(EditMask));
  return FormatMaskText(EditMask, Value);
}

// Works on whole milliseconds since midnight, not on the fraction of a day, so no rounding creeps
// in: 10:00:01.750 is 36001750, the remainder 750 is taken off and 36001000 is left.
TDateTime DateTimeWithoutMSec(TDateTime Value) {
  TTimeStamp Stamp = DateTimeToTimeStamp(Value);
  Stamp.Time -= Stamp.Time % MSecsPerSec;
  return TimeStampToDateTime(Stamp);
}

// In a TDateTime the fraction counts away from zero even before day 0: -1.25 is day -1 at 06:00,
// not a quarter of a day earlier. So the time is subtracted from negative days: day -1 with time
// 0.25 gives -1.25, where adding would give -0.75, another day.
void ReplaceTimeOfDateTime(TDateTime& DateValue, TDateTime TimeValue) {
  Extended Days = Int(DateValue.Val);
  Extended Time = std::abs(Frac(TimeValue.Val));
  DateValue = TDateTime(Days >= 0 ? Days + Time : Days - Time);
}

// ---- Comparisons ------------------------------------------------------------------------------

bool DBVarValuesEqual(const Variant& V1, const Variant& V2) {
  // Comparing variants of kinds that do not convert into each other can raise; for an equality
  // test that simply means "not equal", so the exception ends here.
  try {
    bool Array1 = VarIsArray(V1), Array2 = VarIsArray(V2);
    if (Array1 != Array2) return false;
    if (Array1 && SameArrayShape(V1, V2)) {
      Integer Low = VarArrayLowBound(V1, 1), High = VarArrayHighBound(V1, 1);
      // Two arrays without items do not count as equal, not even to each other; DBVarCompareValue
      // keeps the same rule.
      if (High < Low) return false;
      for (Integer I = Low; I <= High; ++I)
        if (!(V1[I] == V2[I])) return false;
      return true;
    }
    // An Empty value can equal only another Empty one, whatever the variants' own comparison would
    // make of it. Two arrays of different shape also come down here and are left to that
    // comparison, with the catch below for when it raises.
    if (VarIsEmpty(V1) != VarIsEmpty(V2)) return false;
    return V1 == V2;
  } catch (const Exception&) {
    return false;
  }
}

// Compares array keys item by item, the first difference deciding: (1, 5) against (1, 7) gives
// vrLessThan. vrNotEqual means that the two have no order, so a caller that sorts must treat it
// apart from less and greater. Unlike DBVarValuesEqual this catches nothing, so an exception from
// comparing two items reaches the caller.
TVariantRelationship DBVarCompareValue(const Variant& V1, const Variant& V2) {
  bool Array1 = VarIsArray(V1), Array2 = VarIsArray(V2);
  if (Array1 != Array2) return vrNotEqual;
  if (Array1) {
    // Keys of different lengths cannot be ordered: not equal rather than an exception.
    if (!SameArrayShape(V1, V2)) return vrNotEqual;
    Integer Low = VarArrayLowBound(V1, 1), High = VarArrayHighBound(V1, 1);
    if (High < Low) return vrNotEqual;
    for (Integer I = Low; I <= High; ++I) {
      // Any result but equal ends the walk, vrNotEqual included, so later items never outweigh an
      // earlier one.
      TVariantRelationship R = NullAwareCompare(V1[I], V2[I]);
      if (R != vrEqual) return R;
    }
    return vrEqual;
  }
  return NullAwareCompare(V1, V2);
}

// ---- Arrays and lists -------------------------------------------------------------------------

namespace {

// Checks first, so a refused call leaves the array as it was; the opened slots keep what they held.
template <class T>
void ToolCtrlsArrayInsertRange(std::vector<T>& Extents, Integer StartIndex, Integer Amount) {
  // All three checks run before the first change to the vector. StartIndex may equal the length,
  // which appends.
  if (Amount < 0) throw Exception(L"ArrayInsertRange: (Amount < 0)");
  if (StartIndex > Integer(Extents.size())) throw Exception(L"ArrayInsertRange: StartIndex > Length(Extents)");
  // A negative start would move items to before the array's first slot.
  if (StartIndex < 0) throw Exception(L"ArrayInsertRange: (StartIndex < 0)");
  size_t OldLength = Extents.size();
  // The vector grows first, and the iterators below are taken afterwards because a resize may move
  // the storage. With A, B, C, start 1 and amount 1, the tail B, C moves to slots 2 and 3, and
  // slot 1 then takes a copy of B: A, B, B, C.
  Extents.resize(OldLength + size_t(Amount));
  // The tail moves once (a variant's move is much cheaper than its copy, and a cache of a million
  // rows moves its tail on every inserted row); the opened slots then take copies of what stood
  // there before.
  std::move_backward(Extents.begin() + StartIndex, Extents.begin() + Integer(OldLength), Extents.end());
  // Only as many opened slots can be refilled as the tail had items. With A, B, C, start 2 and
  // amount 3, C moves to slot 5 and is copied back to slot 2, while slots 3 and 4 keep the default
  // values the resize gave them.
  size_t Opened = std::min(size_t(Amount), OldLength - size_t(StartIndex));
  for (size_t I = 0; I < Opened; ++I) Extents[size_t(StartIndex) + I] = Extents[size_t(StartIndex + Amount) + I];
}

template <class T>
void ToolCtrlsArrayDeleteRange(std::vector<T>& Extents, Integer StartIndex, Integer Amount) {
  if (Amount < 0) throw Exception(L"ArrayDeleteRange: (Amount < 0)");
  // The sum is made in 64 bits, so a large StartIndex with a large Amount cannot wrap round to a
  // small number and pass the test.
  if (Int64(StartIndex) + Amount > Int64(Extents.size()))
    throw Exception(L"ArrayDeleteRange: StartIndex + Amount > Length(Extents)");
  if (StartIndex < 0) throw Exception(L"ArrayDeleteRange: (StartIndex < 0)");
  Extents.erase(Extents.begin() + StartIndex, Extents.begin() + StartIndex + Amount);
}

}  // namespace

// These overloads bind the templates above to the two element types, so variant caches and integer
// arrays share the same limits and messages.
void ArrayInsertRange(TVariantArrayKv& Extents, Integer StartIndex, Integer Amount) {
  ToolCtrlsArrayInsertRange(Extents, StartIndex, Amount);
}

void ArrayDeleteRange(TVariantArrayKv& Extents, Integer StartIndex, Integer Amount) {
  ToolCtrlsArrayDeleteRange(Extents, StartIndex, Amount);
}

void ArrayInsertRange(TIntegerArrayKv& Extents, Integer StartIndex, Integer Amount) {
  ToolCtrlsArrayInsertRange(Extents, StartIndex, Amount);
}

void ArrayDeleteRange(TIntegerArrayKv& Extents, Integer StartIndex, Integer Amount) {
  ToolCtrlsArrayDeleteRange(Extents, StartIndex, Amount);
}

// Returns the 0-based index of the first match, or -1. With the partial option an item is cut to
// the length of Text before comparing, so "Lon" finds "London"; a shorter item is skipped, and an
// empty Text matches the first item of any list that has one.
Integer StringsLocate(TStrings* Strings, const String& Text, Integer Options) {
  bool IgnoreCase = (Options & slCaseInsensitiveKv) != 0;
  bool Partial = (Options & slPartialKeyKv) != 0;
  for (Integer I = 0, Count = Strings->GetCount(); I < Count; ++I) {
    String Item = Strings->GetStrings(I);
    if (Partial) {
      if (Item.size() < Text.size()) continue;
      Item.resize(Text.size());
    }
    if (IgnoreCase ? TextCompareNoCaseKv(Item, Text) == 0 : CompareStr(Item, Text) == 0) return I;
  }
  return -1;
}

// The exact match goes first so that, in a list holding both "a" and "A", each text finds its own
// item even if the list's IndexOf ignores case. Only without an exact match does the list's own
// rule decide.
Integer StringsIndexOfKv(TStrings* Strings, const String& Text) {
  const Integer Exact = StringsLocate(Strings, Text, 0);
  return Exact >= 0 ? Exact : Strings->IndexOf(Text);
}

// One field that refuses changes is enough for false, and an empty list gives true. The items are
// cast without a check, so the list must hold TField pointers and no nulls.
bool FieldsCanModify(TList* FieldList) {
  for (Integer I = 0; I < FieldList->GetCount(); ++I)
    if (!static_cast<TField*>(FieldList->GetItems(I))->CanModify()) return false;
  return true;
}

// The same rule as FieldsCanModify for a typed array: true when it is empty, and no entry may be
// null.
bool FieldsArrCanModify(const TFieldsArrKv& Fields) {
  for (TField* Field : Fields)
    if (!Field->CanModify()) return false;
  return true;
}

// ---- Dates and locale -------------------------------------------------------------------------

TCalendarDateTimeUnitsKv DateTimeFormatToUnits(const String& Format) {
  TCalendarDateTimeUnitsKv Units;
  // Capitals make the scan blind to case, so "hh" and "HH" give the same unit. A letter repeated
  // merely sets the same member of the set again.
  String F = AnsiUpperCase(Format);
  size_t I = 0;
  while (I < F.size()) {
    Char C = F[I];
    if (C == L'\'' || C == L'"') {
      // Quoted text is literal and its letters are no units: in "hh 'Day' nn" the D and Y are
      // skipped. A quote that is never closed takes in the rest of the format.
      size_t Close = F.find(C, I + 1);
      I = Close == String::npos ? F.size() : Close + 1;
      continue;
    }
    bool AmPm = false;
    // The markers are tried before single letters, or the M in "AM/PM" would be counted as a
    // month. A match is stepped over whole; compare stops at the end of the text, so a marker cut
    // short there does not match.
    for (const wchar_t* Token : {L"AM/PM", L"AMPM", L"A/P"}) {
      if (F.compare(I, wcslen(Token), Token) == 0) {
        Units << cdtuAmPmKv;
        I += wcslen(Token);
        AmPm = true;
        break;
      }
    }
    if (AmPm) continue;
    switch (C) {
      case L'Y': Units << cdtuYearKv; break;
      case L'M': Units << cdtuMonthKv; break;
      case L'D': Units << cdtuDayKv; break;
      case L'H': Units << cdtuHourKv; break;
      case L'N': Units << cdtuMinuteKv; break;
      case L'S': Units << cdtuSecondKv; break;
      default: break;
    }
    ++I;
  }
  return Units;
}

void GetLocaleClockSettings(THoursTimeFormatKv& HoursFormat, TAmPmPosKv& AmPmPos) {
  Integer Locale = Integer(GetUserDefaultLCID());
  String Hours = GetLocaleStr(Locale, LOCALE_ITIME, L"0");
  String Marker = GetLocaleStr(Locale, LOCALE_ITIMEMARKPOSN, L"0");
  // Windows gives "0" for a 12-hour clock and "1" for a 24-hour one, and for the marker's place
  // "0" after the time and "1" before it. An empty answer is taken as 24 hours with the marker in
  // front.
  HoursFormat = !Hours.empty() && Hours[0] == L'0' ? htfAmPm12hKv : htf24hKv;
  AmPmPos = !Marker.empty() && Marker[0] == L'0' ? appAmPmSuffixKv : appAmPmPrefixKv;
}

// ---- Types ------------------------------------------------------------------------------------

bool VarIsNumericKv(const Variant& V) {
  // The FMT BCD type code comes from a call and cannot be a case label, so it is compared in the
  // default branch. Dates and Booleans do not count as numbers.
  switch (VarType(V)) {
    case varSmallint: case varInteger: case varSingle: case varDouble: case varCurrency: case varShortInt:
    case varByte: case varWord: case varLongWord: case varInt64:
      return true;
    default:
      return VarType(V) == VarFMTBcd();
  }
}

bool IsNumericFieldType(TFieldType FieldType) {
  switch (FieldType) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd:
    case ftLongWord: case ftShortint: case ftByte: case ftExtended: case ftSingle:
      return true;
    default:
      return false;
  }
}

// Besides the character and memo types, variants and GUIDs count as text here.
bool IsStringFieldType(TFieldType FieldType) {
  switch (FieldType) {
    case ftString: case ftMemo: case ftFmtMemo: case ftFixedChar: case ftWideString: case ftOraClob:
    case ftVariant: case ftGuid: case ftFixedWideChar: case ftWideMemo:
      return true;
    default:
      return false;
  }
}

// ---- Small routines ---------------------------------------------------------------------------

TPoint InterpolatePoint(const TPoint& P1, const TPoint& P2, Double Fraction) {
  // The offset from P1 is cut towards zero, so steps in either direction are rounded alike: from
  // 10 to 0 at 0.25 the offset -2.5 becomes -2 and the result is 8. Fraction 0 gives P1 and 1
  // gives P2; values outside that range are not held back and go beyond the two points.
  return TPoint(LongInt(P1.X + Trunc((P2.X - P1.X) * Fraction)), LongInt(P1.Y + Trunc((P2.Y - P1.Y) * Fraction)));
}

// Each change moves the grip along one axis and leaves the other alone, so a vertical and a
// horizontal change can be applied one after the other: bottom right, sent to the top and then to
// the left, ends at top left. A grip already on the wanted side stays where it is.
TSizeGripPosition SizeGripPositionAfterChange(TSizeGripPosition Position, TSizeGripChangePosition Change) {
  switch (Change) {
    case sgcpToLeft:
      if (Position == sgpTopRight) return sgpTopLeft;
      if (Position == sgpBottomRight) return sgpBottomLeft;
      break;
    case sgcpToRight:
      if (Position == sgpTopLeft) return sgpTopRight;
      if (Position == sgpBottomLeft) return sgpBottomRight;
      break;
    case sgcpToTop:
      if (Position == sgpBottomRight) return sgpTopRight;
      if (Position == sgpBottomLeft) return sgpTopLeft;
      break;
    case sgcpToBottom:
      if (Position == sgpTopRight) return sgpBottomRight;
      if (Position == sgpTopLeft) return sgpBottomLeft;
      break;
  }
  return Position;
}

TSizeGripPosition MirroredSizeGripPosition(TSizeGripPosition Position) {
  // The position's number is the index, so the table must follow the order in which the
  // enumeration declares its values. Changing that order without changing the table would mirror
  // to the wrong corner.
  static const TSizeGripPosition Mirror[] = {sgpTopRight, sgpTopLeft, sgpBottomLeft, sgpBottomRight};
  return Mirror[Position];
}

Integer ScaleByFourThirds(Integer Value, bool Flag) {
  // Multiplying as Extended before dividing keeps the fraction for the rounding and avoids an
  // Integer overflow: 10 becomes 13.33 and then 13. Without Flag the value is returned as it came.
  return Flag ? Integer(Round(Extended(Value) * 4 / 3)) : Value;
}

// Two thirds of the scroll bar's width plus one: a 17-pixel bar gives 18 / 3 * 2 = 12. It is
// worked out once at program start, so a later change of the system metric does not reach it.
Integer DefaultFlatButtonWidth = Integer(Round(Extended(GetSystemMetrics(SM_CXVSCROLL) + 1) / 3 * 2));

// ---- Input state ------------------------------------------------------------------------------

TShiftState GetShiftStateKv() {
  // GetKeyState sets the high bit for a key held down, which makes the result negative. It reports
  // the keys as of the message the thread is handling, so the answer fits the event being
  // processed even when that comes late.
  TShiftState S;
  if (GetKeyState(VK_SHIFT) < 0) S << ssShift;
  if (GetKeyState(VK_MENU) < 0) S << ssAlt;
  if (GetKeyState(VK_CONTROL) < 0) S << ssCtrl;
  return S;
}

bool IsMouseButtonDown(TMouseButton Button) {
  int Key;
  switch (Button) {
    case mbLeft: Key = VK_LBUTTON; break;
    case mbRight: Key = VK_RBUTTON; break;
    case mbMiddle: Key = VK_MBUTTON; break;
    default: return false;
  }
  // Unlike GetShiftStateKv this asks for the state at this moment, whatever messages still wait in
  // the queue.
  return GetAsyncKeyState(Key) < 0;
}

bool IsDoubleClickKv(const TPoint& FirstPoint, const TPoint& Point, Cardinal Elapsed) {
  // Time and distance both follow the user's system settings, and a click exactly at either limit
  // still counts.
  if (Elapsed > GetDoubleClickTime()) return false;
  return std::abs(Point.X - FirstPoint.X) <= GetSystemMetrics(SM_CXDOUBLECLK) &&
         std::abs(Point.Y - FirstPoint.Y) <= GetSystemMetrics(SM_CYDOUBLECLK);
}

void PostMessageOnce(Cardinal Msg, WPARAM WParam, LPARAM LParam) {
  MSG Waiting;
  // The message is looked for in the calling thread's queue, for any of its windows. If one is
  // waiting, nothing is posted and the new parameters are dropped, so the message suits a
  // "something changed" notice rather than one that carries data. It has to be posted from the
  // thread that receives it for the check to see earlier ones.
  if (PeekMessageW(&Waiting, nullptr, Msg, Msg, PM_NOREMOVE)) return;
  PostMessageW(Application ? Application->GetHandle() : nullptr, Msg, WParam, LParam);
}

// ---- Controls and popups ----------------------------------------------------------------------

namespace {

// The first left-button message waiting for the window of Control, when it is a press or a
// double click and, where asked, falls inside Control's client area.
bool PeekMouseDown(TControl* Control, bool ChildOnly, bool CheckClientArea) {
  if (!Control) return false;
  TWinControl* Window = dynamic_cast<TWinControl*>(Control);
  // A control without a window of its own gets its mouse messages through its parent, so the
  // parent's queue is the one to look in. Without a window handle no message can be waiting.
  if (!Window) Window = Control->GetParent();
  if (!Window || !Window->HandleAllocated()) return false;
  HWND Handle = Window->GetHandle();
  MSG M;
  // The range also takes in the button's release, which lies between the two. If a release comes
  // first the answer is false, so a later press is never taken ahead of it.
  if (!PeekMessageW(&M, Handle, WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, PM_NOREMOVE | PM_NOYIELD)) return false;
  if (M.message != WM_LBUTTONDOWN && M.message != WM_LBUTTONDBLCLK) return false;
  // The coordinates are signed 16-bit halves of LParam. Without the cast a point at -5, left of
  // the window, would read as 65531.
  TPoint P(SmallInt(LOWORD(M.lParam)), SmallInt(HIWORD(M.lParam)));
  // Controls lying on one window share its messages, so the point must be shown to hit this very
  // control and not a neighbour.
  if ((ChildOnly || Control != Window) && Window->ControlAtPos(P, true) != Control) return false;
  if (CheckClientArea && !Control->GetClientRect().Contains(Control->ScreenToClient(Window->ClientToScreen(P))))
    return false;
  // The message is removed only after every test has passed; on any earlier return it stays in the
  // queue and is handled in the usual way. The filter names the kind just seen.
  PeekMessageW(&M, Handle, M.message, M.message, PM_REMOVE | PM_NOYIELD);
  return true;
}

}  // namespace

// This one asks that the press fall in the control's client area, with a hit test only for a
// control without its own window; PeekMouseDownAtControl always makes the hit test and leaves the
// client area out. Both take the press out of the queue when they return true.
bool PeekMouseDownForControl(TControl* Control) { return PeekMouseDown(Control, false, true); }

bool PeekMouseDownAtControl(TControl* Control) { return PeekMouseDown(Control, true, false); }

TRect ControlScreenRect(TControl* Control) {
  TPoint Origin = Control->GetClientOrigin();
  return Bounds(Origin.X, Origin.Y, Control->GetWidth(), Control->GetHeight());
}

// Places a drop-down at HostRect, in screen coordinates, inside the work area of the host's
// monitor: first the vertical side, then the horizontal place. It may shrink DropDown and tells it
// on each axis where its size grip belongs, but does not move it; the place is handed back in Pos.
// Align is 0 for left edges in line, 1 for right edges and 2 for centred.
void AdjustPopupBounds(const TRect& HostRect, TControl* DropDown, Integer Align, TPoint& Pos) {
  RECT Host = {HostRect.Left, HostRect.Top, HostRect.Right, HostRect.Bottom};
  MONITORINFO Info = {};
  Info.cbSize = sizeof(Info);
  GetMonitorInfoW(MonitorFromRect(&Host, MONITOR_DEFAULTTONEAREST), &Info);
  const TRect Work(Info.rcWork.left, Info.rcWork.top, Info.rcWork.right, Info.rcWork.bottom);
  auto Tell = [DropDown](TSizeGripChangePosition Way) { DropDown->Perform(CM_SIZEGRIPCHANGEPOSITION, WPARAM(Way), 0); };

  Integer Height = DropDown->GetHeight();
  bool FitsAbove = HostRect.Top - Height >= Work.Top;
  bool FitsBelow = Work.Bottom >= HostRect.Bottom + Height;
  // Below is preferred; above is taken when below is too small and above either fits or has more
  // room. In a work area of 0 to 1000 with the host at 700 to 720, a height of 400 does not fit in
  // the 280 below but does above, at 300. A height of 800 fits neither way and is cut to the 700
  // above.
  bool Upward = !FitsBelow && (FitsAbove || Work.Bottom - HostRect.Bottom < HostRect.Top - Work.Top);
  Integer Y;
  if (Upward) {
    if (!FitsAbove) DropDown->SetHeight(HostRect.Top - Work.Top);
    // The height is read again because it may just have been cut; the old value would put the
    // popup's top outside the work area.
    Y = HostRect.Top - DropDown->GetHeight();
    Tell(sgcpToTop);
  } else {
    if (!FitsBelow) DropDown->SetHeight(Work.Bottom - HostRect.Bottom);
    Y = HostRect.Bottom;
    Tell(sgcpToBottom);
  }

  Integer X = HostRect.Left;
  if (Align == 1)
    X += HostRect.Width() - DropDown->GetWidth();
  else if (Align == 2)
    X -= (DropDown->GetWidth() - HostRect.Width()) / 2;
  // Narrowing comes before the edge tests, so a popup moved back from the right edge does not then
  // stick out at the left one.
  if (Work.Width() < DropDown->GetWidth()) DropDown->SetWidth(Work.Width());
  Integer Width = DropDown->GetWidth();
  // A popup pushed against one edge of the work area gets its grip on the opposite side, where
  // there is room to drag. One that fits has its grip away from the edge it is lined up with, and
  // on the right when centred.
  if (X + Width > Work.Right) {
    X = Work.Right - Width;
    Tell(sgcpToLeft);
  } else if (X < Work.Left) {
    X = Work.Left;
    Tell(sgcpToRight);
  } else {
    Tell(Align == 1 ? sgcpToLeft : sgcpToRight);
  }
  Pos = TPoint(X, Y);
}

void AdjustPopupBoundsForControl(TControl* Host, TControl* DropDown, Integer Align, TPoint& Pos) {
  // The bounds are relative to the parent's client area, so they are moved to the screen through
  // it. A host without a parent has bounds on the screen already.
  TRect R = Host->GetBoundsRect();
  if (TWinControl* Parent = Host->GetParent()) {
    TPoint TopLeft = Parent->ClientToScreen(R.TopLeft());
    R = Bounds(TopLeft.X, TopLeft.Y, R.Width(), R.Height());
  }
  AdjustPopupBounds(R, DropDown, Align, Pos);
}

// ---- Text measuring and search ----------------------------------------------------------------

// The en dash stands where a Turkish capital letter (U+011E) would have made "DAĞ" two words.
const String WordDelimitersKv =
    L" .;,:(){}\"'/\\<>!?[]-+*=\t\u2018\u2019\u201C\u201D\u00A0\u2013\u201E";

namespace {

// Whatever is not in the list belongs to a word, digits and the underscore included, so "a_b" is
// one word to a whole-word search.
bool IsWordDelimiter(Char C) { return WordDelimitersKv.find(C) != String::npos; }

// The case-insensitive highlight search goes through the data utilities' hooked routine, so that
// a program's text transform (TextTransformHookKv) applies to it too.
Integer RoutedFindTextPos(const String& SubText, const String& Text, Integer StartPos, bool IgnoreCase,
                          bool WholeWord) {
  return FindTextPosHooked(SubText, Text, StartPos, IgnoreCase, WholeWord);
}

}  // namespace

// FindTextPositions calls through this pointer when case is ignored, so a program can put its own
// search here. It must not be null and must return 1-based hits, with 0 for none.
TFindTextPosProcKv FindTextPosProcKv = RoutedFindTextPos;

namespace {

// The part searched for without case last, kept for the next cell of a search.
const TTextPartKv& PreparedPart(const String& SubText) {
  // Preparing a part costs more than one search with it, and a search over many cells uses the
  // same text each time. One copy per thread needs no lock. The reference holds only until the
  // same thread asks for a different text.
  thread_local std::unique_ptr<TTextPartKv> Part;
  if (!Part || Part->Part() != SubText) Part = std::make_unique<TTextPartKv>(SubText);
  return *Part;
}

// The units of the hit at Hit (1-based): the run found there without case, else the text searched.
Integer HitLength(const String& SubText, const String& Text, Integer Hit, bool IgnoreCase) {
  // Without case a hit may have more or fewer units than the text searched, as when "ss" finds "ß"
  // where the user's comparison takes them for equal.
  if (!IgnoreCase || Hit < 1 || Hit > Integer(Text.size())) return Integer(SubText.size());
  size_t Units = 0;
  // The run is measured again from the hit itself, with Where 1 for "at the start". A replaced
  // search routine may report a hit that this comparison does not confirm; the length of the
  // searched text is then used.
  if (PreparedPart(SubText).Search(Text.data() + Hit - 1, Text.size() - size_t(Hit - 1), 1, &Units) < 0)
    return Integer(SubText.size());
  return Integer(Units);
}

}  // namespace

Integer FindTextPos(const String& SubText, const String& Text, bool IgnoreCase, bool WholeWord, Integer StartPos) {
  // An empty search text finds nothing here, although TTextPartKv would find it at 0.
  if (SubText.empty()) return 0;
  // The hit at Start or after (1-based), 0 for none; Length its units. Without case, a run the
  // comparison without case takes for the text (TextCaseKv).
  const TTextPartKv* Part = IgnoreCase ? &PreparedPart(SubText) : nullptr;
  const Integer Len = Integer(Text.size());
  auto Next = [&](Integer Start, Integer& Length) -> Integer {
    if (!Part) {
      Length = Integer(SubText.size());
      return Pos(SubText, Text, Start);
    }
    // Start is 1-based and is checked before it becomes a pointer offset. Past the end there is no
    // hit, which also ends the callers' loops.
    if (Start < 1 || Start > Len) return 0;
    size_t Units = 0;
    const Integer Hit = Part->Find(Text.data() + Start - 1, size_t(Len - Start + 1), &Units);
    Length = Integer(Units);
    // Find counts from 0 at Start, so adding the two gives the 1-based place in the whole text:
    // Start 5 with a find at 2 is place 7.
    return Hit < 0 ? 0 : Start + Hit;
  };
  Integer SubLen = 0;
  if (!WholeWord) return Next(StartPos, SubLen);
  for (Integer Start = StartPos;;) {
    Integer Hit = Next(Start, SubLen);
    if (Hit == 0) return 0;
    Integer After = Hit - 1 + SubLen;  // 0-based index of the character after the hit
    // Hit is 1-based, so the character before it has the 0-based index Hit - 2. For "cat" in
    // "concat cat" the hit at 4 is refused for the n before it; the search goes on from 5 and
    // finds 8, which has a blank before it and the text's end after it.
    bool FreeBefore = Hit == 1 || IsWordDelimiter(Text[size_t(Hit - 2)]);
    bool FreeAfter = After >= Len || IsWordDelimiter(Text[size_t(After)]);
    if (FreeBefore && FreeAfter) return Hit;
    if (After >= Len) return 0;
    // From the next character: a whole word may begin inside a rejected hit ("a-a" in "ba-a-a").
    Start = Hit + 1;
  }
}

// Gives a 1-based place and 0 for none, the same convention as FindTextPos.
Integer CharPosInStr(Char Ch, const String& Text) {
  size_t P = Text.find(Ch);
  return P == String::npos ? 0 : Integer(P) + 1;
}

bool FindTextPositions(const String& Text, const String& SubText, std::vector<Integer>& Positions, bool IgnoreCase,
                       bool WholeWords, bool BeginsWith) {
  Positions.clear();
  // Hits are places in the capitals, while callers use them as places in Text, so the capitals
  // must have as many units as the text they come from.
  String T = IgnoreCase ? TextCaseUpperKv(Text) : Text;
  String Sub = IgnoreCase ? TextCaseUpperKv(SubText) : SubText;
  // The two routines take their arguments in different orders: StartPos is third in one and last
  // in the other. A search with case does not pass through the replaceable routine.
  auto Find = [&](Integer Start) {
    return IgnoreCase ? FindTextPosProcKv(Sub, T, Start, true, WholeWords)
                      : FindTextPos(Sub, T, false, WholeWords, Start);
  };
  // The search goes on one character after each hit, so overlapping hits are all listed: "aa" in
  // "aaa" gives 0 and 1. With BeginsWith the leftmost hit is enough, for if that is not at 0, none
  // is.
  for (Integer Hit = Find(1); Hit > 0; Hit = Find(Hit + 1)) {
    Positions.push_back(Hit - 1);
    if (BeginsWith) break;
  }
  if (BeginsWith) {
    bool AtStart = !Positions.empty() && Positions[0] == 0;
    if (!AtStart) Positions.clear();
    return AtStart;
  }
  return !Positions.empty();
}

String ShortenTextWithEllipsis(const String& Text, TCanvas* Canvas, Integer MaxWidth) {
  // A text that fits is returned whole, so the bisection below deals only with texts that are too
  // wide.
  if (Text.empty() || Canvas->TextWidth(Text) <= MaxWidth) return Text;
  // The candidates are the first K characters and "..." for K = Len - 2 down to 0; their widths
  // grow with K, so the longest that fits is found by bisection rather than trying each.
  const Integer Len = Integer(Text.size());
  auto Candidate = [&](Integer K) { return Text.substr(0, size_t(K)) + L"..."; };
  Integer Lo = 0, Hi = std::max(0, Len - 2);  // the answer lies in [Lo, Hi]
  // When not even the three dots fit they are returned all the same, so the result can be wider
  // than MaxWidth.
  if (Canvas->TextWidth(Candidate(Lo)) > MaxWidth) return Candidate(0);
  while (Lo < Hi) {
    // Rounding up makes every step shrink the range. Rounded down, Lo 0 and Hi 1 would give Mid 0
    // and, as that fits, loop for ever.
    Integer Mid = Lo + (Hi - Lo + 1) / 2;
    if (Canvas->TextWidth(Candidate(Mid)) <= MaxWidth)
      Lo = Mid;
    else
      Hi = Mid - 1;
  }
  return Candidate(Lo);
}

Integer TextWidthByDrawText(TCanvas* Canvas, const String& Text) {
  // The handle is used directly below, so the canvas must first select its font into it, or the
  // width would be that of another font. DT_NOPREFIX counts an ampersand as a character and not as
  // an underline mark.
  Canvas->RequiredState(TCanvasState{csHandleValid, csFontValid});
  RECT R{0, 0, 1, 0};
  DrawTextW(Canvas->GetHandle(), Text.c_str(), int(Text.size()), &R, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  return R.right - R.left;
}

// Judges by the first character alone: 0 for left to right, 1 for right to left. A character with
// no clear direction, such as a blank or a full stop, gives Default, but an empty text gives 0
// whatever Default is.
Byte IsRightToLeftChar(const String& Text, Byte Default) {
  if (Text.empty()) return 0;
  WORD Type = 0;
  if (!GetStringTypeExW(LOCALE_INVARIANT, CT_CTYPE2, Text.c_str(), 1, &Type)) return Default;
  if (Type == C2_LEFTTORIGHT) return 0;
  if (Type == C2_RIGHTTOLEFT || Type == C2_ARABICNUMBER) return 1;
  return Default;
}

// Both ends are included and both are held to the array: 1 to 5 of (5, 6, 7) gives 13. A range
// with From past To gives 0.
Integer SumIntRange(const std::vector<Integer>& Values, Integer From, Integer To) {
  Integer Sum = 0;
  for (Integer I = std::max(From, 0); I <= To && I < Integer(Values.size()); ++I) Sum += Values[size_t(I)];
  return Sum;
}

Integer FindLineBreak(const String& Text, Integer Start, Integer MaxWidth, Integer& Width,
                      const std::vector<Integer>& Widths, bool WordWrap) {
  // Returns the index where the next line starts and sets Width to this line's width. With
  // characters 10 wide and MaxWidth 35, "ab cde" passes the limit at c with 40; the break goes
  // back to the blank, so Width is 30 and the next line starts at 3. The blank stays on the line
  // it ends.
  const Integer Len = Integer(Text.size());
  Integer Sum = 0, LastBlank = -1, WidthToBlank = 0;
  for (Integer I = Start; I < Len; ++I) {
    Char C = Text[size_t(I)];
    Sum += Widths[size_t(I)];
    if (WordWrap && (C == L'\r' || C == L'\n')) {
      Integer End = I + 1;
      // A carriage return with a line feed after it is one break, not two, or every such pair
      // would add an empty line.
      if (C == L'\r' && End < Len && Text[size_t(End)] == L'\n') Sum += Widths[size_t(End++)];
      Width = Sum;
      return End;
    }
    // The blank is noted before the width test, so a blank that itself passes the limit can end
    // the line. A word too long for the line is not split: with no blank seen yet, the line runs
    // on to the next blank or the end.
    if (C == L' ') {
      LastBlank = I;
      WidthToBlank = Sum;
    }
    if (Sum > MaxWidth && LastBlank >= 0) {
      if (WordWrap) {
        Width = WidthToBlank;
        return LastBlank + 1;
      }
      Width = Sum;
      return I;
    }
  }
  Width = Sum;
  return Len;
}

void BuildTextLines(TCanvas* Canvas, Integer MaxWidth, const String& Text, bool WordWrap, TSize& Size,
                    TTextLinesKv& Lines) {
  Size = TSize();
  Lines.clear();
  if (Text.empty()) return;
  TSize Whole;
  std::vector<Integer> Widths;
  GetTextCharExtents(Canvas, Text, Whole, Widths);
  // Turns running totals into single widths, from the back so that each entry still finds its
  // neighbour's total: 7, 12, 20 becomes 7, 5, 8. Going forwards would subtract widths already
  // reduced.
  for (size_t I = Widths.size(); I-- > 1;) Widths[I] -= Widths[I - 1];
  const Integer Len = Integer(Text.size());
  Integer Start = 0;
  do {
    Integer Width = 0;
    Integer End = FindLineBreak(Text, Start, MaxWidth, Width, Widths, WordWrap);
    if (End <= Start) End = Start + 1;  // a line holds one character at least
    Lines.push_back({Start, End - Start, Width, Whole.cy});
    Size.cx = std::max(Size.cx, LongInt(Width));
    Start = End;
  } while (Start < Len && WordWrap);
  // The loop makes one line only when WordWrap is off. Each line has the height of the whole
  // text's measure, so the total is that height times the lines; a break at the very end of the
  // text adds no empty line.
  Size.cy = LongInt(Lines.size()) * Whole.cy;
}

// Measures with the same line builder that the highlights use, so size and lines agree; the lines
// themselves are dropped.
void CalcWrappedTextSize(TCanvas* Canvas, Integer MaxWidth, const String& Text, bool WordWrap, TSize& Size) {
  TTextLinesKv Lines;
  BuildTextLines(Canvas, MaxWidth, Text, WordWrap, Size, Lines);
}

// ---- World transform and clipping -------------------------------------------------------------

void SetWorldTransformRotation(TCanvas* Canvas, Double Scale, Double Angle, Double DX, Double DY) {
  HDC DC = Canvas->GetHandle();
  // Windows refuses a world transform in compatible mode, so the mode is set first.
  SetGraphicsMode(DC, GM_ADVANCED);
  SetMapMode(DC, MM_ANISOTROPIC);
  const Double Rad = Angle * 3.14159265358979323846 / 180.0;
  // Points are scaled and turned about the origin and then shifted by DX, DY. Angle is in degrees;
  // as y grows downwards, a positive one turns clockwise: at 90 with scale 1 the point (1, 0)
  // lands on (0, 1) before the shift.
  XFORM X{FLOAT(Scale * std::cos(Rad)), FLOAT(Scale * std::sin(Rad)), FLOAT(-Scale * std::sin(Rad)),
          FLOAT(Scale * std::cos(Rad)), FLOAT(DX), FLOAT(DY)};
  SetWorldTransform(DC, &X);
}

void ResetWorldTransformKv(TCanvas* Canvas) {
  HDC DC = Canvas->GetHandle();
  // The identity must be set first, as a device context cannot go back to compatible mode while
  // another transform is in force.
  ModifyWorldTransform(DC, nullptr, MWT_IDENTITY);
  SetGraphicsMode(DC, GM_COMPATIBLE);
}

void RotateCanvasMinus90(TCanvas* Canvas) {
  HDC DC = Canvas->GetHandle();
  // Logical (x, y) lands on device (y, -x): text along x reads upwards.
  XFORM X{0.0f, -1.0f, 1.0f, 0.0f, 0.0f, 0.0f};
  if (!CanvasHasWorldTransform(Canvas)) {
    SetGraphicsMode(DC, GM_ADVANCED);
    SetWorldTransform(DC, &X);
  } else {
    // With the rotation as the right-hand factor, points pass through the transform already there
    // and are then turned, so an earlier scale or shift is kept and turned with them.
    ModifyWorldTransform(DC, &X, MWT_RIGHTMULTIPLY);
  }
}

bool CanvasHasWorldTransform(TCanvas* Canvas) {
  XFORM X{};
  if (!GetWorldTransform(Canvas->GetHandle(), &X)) return false;
  // The identity's entries are exact in floating point, so plain comparison is enough. A mere
  // shift counts as a transform too.
  return X.eM11 != 1 || X.eM12 != 0 || X.eM21 != 0 || X.eM22 != 1 || X.eDx != 0 || X.eDy != 0;
}

HRGN SetClipRectKv(TCanvas* Canvas, const TRect& Rect) {
  HDC DC = Canvas->GetHandle();
  HRGN Old = CreateRectRgn(0, 0, 0, 0);
  // GetClipRgn copies into a region that must already exist, hence the empty one made above, and
  // answers 1 only when a clip region is set. A null result tells RestoreClipRgnKv that there was
  // none. The caller owns the region and must hand it to that routine.
  if (GetClipRgn(DC, Old) != 1) {
    DeleteObject(Old);
    Old = nullptr;
  }
  IntersectClipRect(DC, Rect.Left, Rect.Top, Rect.Right, Rect.Bottom);
  return Old;
}

void RestoreClipRgnKv(TCanvas* Canvas, HRGN Region) {
  // A null region removes the clipping altogether, which is the state SetClipRectKv found in that
  // case. Windows selects a copy, so the region can be deleted here, and the caller must not use
  // it again.
  SelectClipRgn(Canvas->GetHandle(), Region);
  if (Region) DeleteObject(Region);
}

// ---- Text painting ----------------------------------------------------------------------------

namespace {

// Indexed by Alignment: 0 left, 1 right, 2 centred. The order must stay that of WriteTextKv's own
// arithmetic, or the two ways of painting would place a text differently.
constexpr UINT UnwrappedAlignFlags[3] = {0x840, 0x842, 0x841};
constexpr UINT ReadingOrderFlags[3] = {0, DT_RTLREADING, 0};

void WriteTextByDrawText(TCanvas* Canvas, const TRect& ARect, Integer DX, Integer DY, const String& Text,
                         Integer Alignment, Integer Layout, bool WordWrap, bool EndEllipsis, Integer LeftMarg,
                         Integer RightMarg, Integer ReadingMode, bool SingleLine) {
  UINT Flags = WordWrap ? DT_WORDBREAK : SingleLine ? DT_SINGLELINE : 0;
  if (EndEllipsis) Flags |= DT_END_ELLIPSIS;
  Flags |= UnwrappedAlignFlags[Alignment >= 0 && Alignment < 3 ? Alignment : 0];
  Flags |= ReadingOrderFlags[ReadingMode >= 0 && ReadingMode < 3 ? ReadingMode : 0];
  DRAWTEXTPARAMS Params{sizeof(DRAWTEXTPARAMS), 0, LeftMarg, RightMarg, 0};
  RECT R{ARect.Left, ARect.Top, ARect.Right, ARect.Bottom};
  if (Alignment == 0) R.left += DX;
  else if (Alignment == 2) R.right -= DX;
  else Params.iRightMargin = LeftMarg + DX;
  Canvas->RequiredState(TCanvasState{csHandleValid, csFontValid, csBrushValid});
  HDC DC = Canvas->GetHandle();
  String Buf = Text;  // DrawTextEx may write into the text it is given
  // The text may have several lines, so its height is measured first and the top set from it. The
  // flags are the same as for drawing, so the lines break alike, and the measuring works on copies
  // because it writes to its rectangle. In a rectangle of 0 to 100, a height of 40 puts the top at
  // 30 for Layout 1, and at 58 for Layout 2 with DY 2.
  if (Layout == 1 || Layout == 2) {
    RECT Calc = R;
    DRAWTEXTPARAMS CalcParams = Params;
    Integer H = DrawTextExW(DC, Buf.data(), int(Buf.size()), &Calc, Flags | DT_CALCRECT, &CalcParams);
    R.top = Layout == 1 ? (R.top + R.bottom - H) / 2 : R.bottom - H - DY;
  } else {
    R.top += DY;
  }
  HRGN Saved = nullptr;
  // A text taller than the rectangle starts above it: height 20 and text 50 give a top of -15.
  // DrawText cuts only at the rectangle it is given, which has then moved up, so the original one
  // is set as a clip. Under a world transform no clip is set.
  bool Clip = R.top < ARect.Top && !CanvasHasWorldTransform(Canvas);
  if (Clip) Saved = SetClipRectKv(Canvas, ARect);
  Params.uiLengthDrawn = 0;
  DrawTextExW(DC, Buf.data(), int(Buf.size()), &R, Flags, &Params);
  if (Clip) RestoreClipRgnKv(Canvas, Saved);
}

std::unique_ptr<TBitmap>& ScratchBitmapSlot() {
  // Returned by reference so that ScratchBitmapKv can fill the slot and FreeScratchBitmapKv empty
  // it; one bitmap serves every caller.
  static std::unique_ptr<TBitmap> Bitmap;
  return Bitmap;
}

// A brush colour the device can only show dithered (a palette device) breaks up behind text;
// such text is drawn on a true-colour bitmap and copied over whole.
bool BrushIsDithered(TCanvas* Canvas) {
  Canvas->RequiredState(TCanvasState{csHandleValid});
  const COLORREF Color = COLORREF(ColorToRGB(Canvas->GetBrush()->GetColor()));
  const COLORREF Nearest = GetNearestColor(Canvas->GetHandle(), Color);
  // If the device cannot name a nearest colour, the brush counts as plain and the text is drawn
  // directly.
  return Nearest != CLR_INVALID && Nearest != Color;
}

// Paints through the scratch bitmap: Paint draws into (0, 0, width, height) of it, already
// filled with the brush, in Canvas's font; the result is copied to ARect.
template <class TPaint>
void RenderThroughScratch(TCanvas* Canvas, const TRect& ARect, TPaint Paint) {
  const Integer W = ARect.Width(), H = ARect.Height();
  if (W <= 0 || H <= 0) return;
  TBitmap* Scratch = ScratchBitmapKv();
  TCanvas* SC = Scratch->GetCanvas();
  SC->Lock();
  try {
    // The bitmap only grows, and each side keeps its larger value, so painting many cells of mixed
    // sizes soon stops allocating. It may thus be larger than this rectangle, which is why just
    // Area is filled and copied.
    if (Scratch->GetWidth() < W || Scratch->GetHeight() < H)
      Scratch->SetSize(std::max(Scratch->GetWidth(), W), std::max(Scratch->GetHeight(), H));
    SC->GetFont()->Assign(Canvas->GetFont());
    SC->GetBrush()->SetColor(Canvas->GetBrush()->GetColor());
    SC->GetBrush()->SetStyle(bsSolid);
    const TRect Area(0, 0, W, H);
    SC->FillRect(Area);
    SC->RequiredState(TCanvasState{csHandleValid, csFontValid, csBrushValid});
    // The background is already filled, so the glyphs are drawn without one of their own.
    SetBkMode(SC->GetHandle(), TRANSPARENT);
    Paint(SC, Area);
    Canvas->CopyRect(ARect, SC, Area);
  } catch (...) {
    // The lock must be released on both ways out, or a later painter on another thread would wait
    // for it for ever.
    SC->Unlock();
    throw;
  }
  SC->Unlock();
}

}  // namespace

// Made on first use and owned by the slot: callers must not delete it or keep the pointer past
// FreeScratchBitmapKv. Size and content are whatever the last painting left.
TBitmap* ScratchBitmapKv() {
  auto& Slot = ScratchBitmapSlot();
  if (!Slot) {
    Slot = std::make_unique<TBitmap>();
    Slot->SetPixelFormat(pf32bit);
  }
  return Slot.get();
}

// The next call of ScratchBitmapKv makes a new bitmap, so freeing is possible between paintings
// but not during one.
void FreeScratchBitmapKv() { ScratchBitmapSlot().reset(); }

void WriteTextKv(TCanvas* Canvas, const TRect& ARect, bool FillRect, Integer DX, Integer DY, const String& Text,
                 Integer Alignment, Integer Layout, bool WordWrap, bool EndEllipsis, Integer LeftMarg,
                 Integer RightMarg, Integer ReadingMode, bool SingleLine) {
  if (BrushIsDithered(Canvas)) {
    // The background is always filled here: the copy covers the whole rectangle.
    RenderThroughScratch(Canvas, ARect, [&](TCanvas* SC, const TRect& Area) {
      WriteTextByDrawText(SC, Area, DX, DY, Text, Alignment, Layout, WordWrap, EndEllipsis, LeftMarg, RightMarg,
                          ReadingMode, SingleLine);
    });
    return;
  }
  TBrush* Brush = Canvas->GetBrush();
  const TColor SavedColor = Brush->GetColor();
  const TBrushStyle SavedStyle = Brush->GetStyle();
  auto Restore = [&] {
    // With FillRect the brush was never changed, so there is nothing to put back.
    if (FillRect) return;
    Brush->SetStyle(SavedStyle);
    Brush->SetColor(SavedColor);
  };
  // TextRect draws one line at a given point, so wrapping, margins, an ellipsis, several lines and
  // very long texts go to DrawText. A text must be declared SingleLine to take the quicker way
  // below.
  if (WordWrap || LeftMarg != 0 || RightMarg != 0 || EndEllipsis || Text.size() > 32768 || !SingleLine) {
    if (FillRect)
      Canvas->FillRect(ARect);
    else
      Brush->SetStyle(bsClear);
    WriteTextByDrawText(Canvas, ARect, DX, DY, Text, Alignment, Layout, WordWrap, EndEllipsis, LeftMarg, RightMarg,
                        ReadingMode, SingleLine);
    Restore();
    return;
  }
  TFontStyles Style = Canvas->GetFont()->GetStyle();
  // Right and centred places depend on the width, so for bold and italic fonts it is measured by
  // DrawText instead of the canvas. For left alignment the width is not used in placing the text.
  Integer Width = Alignment != 0 && (Style.Contains(fsBold) || Style.Contains(fsItalic))
                      ? TextWidthByDrawText(Canvas, Text)
                      : Canvas->TextWidth(Text);
  Integer X = ARect.Left + DX;
  // In a rectangle of 0 to 100, a text 30 wide with DX 2 starts at 67 when aligned right, one
  // pixel being kept free at the edge. Centred it starts at 50 - 15 = 35, and DX plays no part.
  if (Alignment == 1) X = ARect.Right - Width - DX - 1;
  if (Alignment == 2) X = ARect.Left < ARect.Right ? ARect.Left + (ARect.Right - ARect.Left) / 2 - Width / 2 : 0;
  Integer Y = ARect.Top + DY;
  Integer H = Canvas->TextHeight(Text);
  // The text is moved down only if it is lower than the rectangle; a taller one stays at the top,
  // so its beginning is cut less than if it were centred.
  if (Layout != 0 && H < ARect.Height() - DY) Y = Layout == 1 ? (ARect.Top + ARect.Bottom - H) / 2 : ARect.Bottom - H - DY;
  if (!FillRect) Brush->SetStyle(bsClear);
  if (ReadingMode == 1) Canvas->SetTextFlags(Canvas->GetTextFlags() | ETO_RTLREADING);
  Canvas->TextRect(ARect, X, Y, Text);
  Restore();
}

void DrawClippedText(TCanvas* Canvas, const TRect& ARect, Integer DX, Integer DY, const String& Text,
                     Integer Alignment) {
  if (BrushIsDithered(Canvas)) {
    constexpr UINT WrappedAlignFlags[3] = {0x850, 0x852, 0x851};
    RenderThroughScratch(Canvas, ARect, [&](TCanvas* SC, const TRect& Area) {
      RECT R{DX, DY, Area.Right - 1, Area.Bottom - 1};
      DrawTextW(SC->GetHandle(), Text.c_str(), int(Text.size()), &R,
                WrappedAlignFlags[Alignment >= 0 && Alignment < 3 ? Alignment : 0]);
    });
    return;
  }
  Integer Width = Canvas->TextWidth(Text);
  Integer X = ARect.Left + DX;
  if (Alignment == 1) X = ARect.Right - Width - 3;
  if (Alignment == 2) X = ARect.Left + (ARect.Right - ARect.Left) / 2 - Width / 2;
  // A solid brush makes TextRect paint the whole rectangle, so the background is always covered;
  // the brush keeps this style afterwards.
  Canvas->GetBrush()->SetStyle(bsSolid);
  Canvas->TextRect(ARect, X, ARect.Top + DY, Text);
}

// ---- Vertical text and search highlights ------------------------------------------------------

Integer WriteTextVerticalKv(TCanvas* Canvas, const TRect& ARect, bool FillRect, Integer DX, Integer DY,
                            const String& Text, Integer Alignment, Integer Layout, bool WordWrap, bool EndEllipsis,
                            Integer) {
  // Everything the text needs is selected before the save, so the restore leaves the canvas's
  // own idea of its device context true.
  Canvas->RequiredState(TCanvasState{csHandleValid, csFontValid, csBrushValid, csPenValid});
  HDC DC = Canvas->GetHandle();
  Integer Saved = SaveDC(DC);
  try {
    // Saving the device context first means that one RestoreDC undoes the transform, the graphics
    // mode and any clipping together, on the normal way out and after an exception.
    RotateCanvasMinus90(Canvas);
    const Integer W = ARect.Right - ARect.Left;
    // The rectangle in turned coordinates, with the old height as its width. For (10, 20)-(40,
    // 120) it is (-120, 10)-(-20, 40): its left top corner lands on device (10, 120), the cell's
    // bottom left, so the text starts there and reads upwards.
    TRect R(-ARect.Bottom, ARect.Left, -ARect.Top, ARect.Left + W);
    WriteTextKv(Canvas, R, FillRect, DX, DY, Text, Alignment, Layout, WordWrap, EndEllipsis, 0, 0, 0, false);
  } catch (...) {
    RestoreDC(DC, Saved);
    throw;
  }
  RestoreDC(DC, Saved);
  return 0;
}

void DrawTextSearchHighlights(TCanvas* Canvas, const TRect& ARect, Integer TextLeftOffset, Integer TopOffset,
                              const String& Text, Integer Alignment, bool VertCentred, bool WordWrap, Integer,
                              Integer, Integer, Integer, const String& SearchText, bool IgnoreCase, bool WholeWords,
                              bool BeginsWith, TColor HighlightColor, Integer, Integer, Integer& OutOfViewCount) {
  // Set before any return, so the caller gets 0 when nothing is found.
  OutOfViewCount = 0;
  std::vector<Integer> Hits;
  if (!FindTextPositions(Text, SearchText, Hits, IgnoreCase, WholeWords, BeginsWith) || Hits.empty()) return;
  const Integer CellWidth = ARect.Right - ARect.Left, CellHeight = ARect.Bottom - ARect.Top;
  Integer VOffset = TopOffset;
  if (VertCentred) {
    RECT Calc{0, 0, CellWidth, 0};
    Canvas->RequiredState(TCanvasState{csHandleValid, csFontValid});
    DrawTextW(Canvas->GetHandle(), Text.c_str(), Integer(Text.size()), &Calc, DT_WORDBREAK | DT_CALCRECT);
    // The centred offset replaces TopOffset. The height is measured with word breaks over the full
    // cell width.
    VOffset = CellHeight / 2 - (Calc.bottom - Calc.top) / 2;
  }
  TSize Size;
  TTextLinesKv Lines;
  // Rebuilds the line breaks to learn on which line each hit stands. The highlights fall on the
  // text only if it was painted with the same font, width and offsets.
  BuildTextLines(Canvas, CellWidth - TextLeftOffset, Text, true, Size, Lines);
  if (Lines.empty()) return;
  TSize Whole;
  std::vector<Integer> Extents;  // cumulative: the width of the first I + 1 characters
  GetTextCharExtents(Canvas, Text, Whole, Extents);
  // The width of the first End characters. The index is held to the last entry, so a hit that
  // reaches the text's end cannot read past the array.
  auto WidthUpTo = [&](Integer End) { return End <= 0 ? 0 : Extents[size_t(std::min<Integer>(End, Integer(Extents.size())) - 1)]; };
  const bool RightToLeft = IsRightToLeftChar(Text, 0) == 1;
  const TColor OldBrush = Canvas->GetBrush()->GetColor(), OldFont = Canvas->GetFont()->GetColor();
  try {
    Canvas->GetBrush()->SetColor(HighlightColor);
    Canvas->GetFont()->SetColor(clWindowText);
    for (Integer Hit : Hits) {
      // Hits are 0-based and HitLength wants a 1-based place. The length is asked for each hit
      // because, without case, it may differ from one to the next.
      const Integer Len = HitLength(SearchText, Text, Hit + 1, IgnoreCase);
      // Ends at the last line that starts at or before the hit; the lines are in order and the
      // first starts at 0, so there is always one.
      size_t L = 0;
      while (L + 1 < Lines.size() && Lines[L + 1].Start <= Hit) ++L;
      const TTextLineInfoKv& Line = Lines[L];
      Integer Offset = Alignment == 1   ? CellWidth - Line.Width - TextLeftOffset - 1
                       : Alignment == 2 ? (CellWidth - Line.Width) / 2
                                        : TextLeftOffset;
      // A hit that runs over a line break is highlighted only as far as its first line goes.
      const Integer HitEnd = std::min(Hit + Len, Line.Start + Line.Length);
      Integer X = WidthUpTo(Hit) - WidthUpTo(Line.Start);
      const Integer W = WidthUpTo(HitEnd) - WidthUpTo(Hit);
      if (RightToLeft) X = Line.Width - X - W;  // mirrored within the line
      const Integer Y = Integer(L) * Line.Height;
      TRect R(ARect.Left + Offset + X, ARect.Top + VOffset + Y, ARect.Left + Offset + X + W,
              ARect.Top + VOffset + Y + Line.Height);
      DrawTextDefault(Canvas, Text.substr(size_t(Hit), size_t(HitEnd - Hit)), R);
      // Counts hits that start wholly past the cell's right or bottom edge; one that is partly
      // visible is not counted.
      if (R.Left >= ARect.Right || R.Top >= ARect.Bottom) ++OutOfViewCount;
    }
  } catch (...) {
    Canvas->GetBrush()->SetColor(OldBrush);
    Canvas->GetFont()->SetColor(OldFont);
    throw;
  }
  Canvas->GetBrush()->SetColor(OldBrush);
  Canvas->GetFont()->SetColor(OldFont);
}
