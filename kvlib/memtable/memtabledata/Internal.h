#pragma once
// Inside the storage unit only: what its files share beyond the public interface.

#include <cmath>
#include <cstring>
#include <utility>

#include "framework/DB.h"
#include "framework/Variants.h"

// Runs its action when it goes out of scope, error or not: the bracket's closing half.
template <class F>
class TMTScopeExitKv {
 public:
  explicit TMTScopeExitKv(F Action) : FAction(std::move(Action)) {}
  ~TMTScopeExitKv() {
    if (FArmed) FAction();
  }
  TMTScopeExitKv(const TMTScopeExitKv&) = delete;
  TMTScopeExitKv& operator=(const TMTScopeExitKv&) = delete;
  // The action is no longer needed (the work completed otherwise).
  void Dismiss() { FArmed = false; }

 private:
  F FAction;
  bool FArmed = true;
};

// Clears of a few dozen bytes (a record's values) in a few moves, as two pieces of a fixed size that
// may overlap: the C runtime's memset is slow for so few bytes.
[[gnu::always_inline]] inline void MTZeroBytesKv(void* To, size_t N) {
  char* P = static_cast<char*>(To);
  if (N > 128) std::memset(P, 0, N);
  else if (N > 64) std::memset(P, 0, 64), std::memset(P + N - 64, 0, 64);  // a record's values, say
  else if (N > 32) std::memset(P, 0, 32), std::memset(P + N - 32, 0, 32);
  else if (N > 16) std::memset(P, 0, 16), std::memset(P + N - 16, 0, 16);
  else if (N > 8) std::memset(P, 0, 8), std::memset(P + N - 8, 0, 8);
  else if (N >= 4) std::memset(P, 0, 4), std::memset(P + N - 4, 0, 4);
  else if (N >= 2) std::memset(P, 0, 2), std::memset(P + N - 2, 0, 2);
  else if (N == 1) *P = 0;
}

// Source converted for storing under AVarType, or Null when the type cannot take it.
Variant MTConvertOrNull(const Variant& Source, TVarType AVarType);

bool MTIsByteArray(const Variant& V);
TBytes MTByteArrayBytes(const Variant& V);
Variant MTBytesToByteArray(const Byte* Data, size_t Count);

// Whether D can be the value of a date or time field: any finite day, as the storage keeps it
// (one past the year 9999 shows as "0/0/0000"). NaN and the infinities are none: the field's own
// write refuses them, and reading one as a date raises.
inline bool MTIsDateValueKv(double D) { return std::isfinite(D); }

// Whether a double goes into a currency slot as a currency: within the currency's range (false for
// NaN and the infinities, whose conversion raises). Every road that hands a double to a currency
// field asks it.
inline bool MTAmountFitsKv(double D) { return std::fabs(D) < 922337203685477.5807; }

class TMTDataFieldKv;
// Raises EReadError: the stream holds a value of Field that is no date (damaged bytes).
[[noreturn]] void MTRaiseNoDateKv(const TMTDataFieldKv* Field);

// Field types whose values a stream holds as binary. Oracle blobs keep byte arrays as the
// others do, which the variant encoding cannot carry: they are written as binary too.
bool MTIsBinaryFieldType(TFieldType T);
// The name a variant field's value is tagged with when the stream's own tags would not bring
// its type back (a BCD, a time stamp, an integer or text of another width, a byte array); null
// for a type written plain.
const wchar_t* MTTypeTagOf(TVarType T);
