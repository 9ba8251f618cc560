#pragma once
// The user's locale's upper case one UTF-16 unit at a time, for the routines that upper-case a
// text per record (a search or LIKE filter over a million records): the system maps each unit
// alone, so a table of its answers, made once per locale, gives AnsiUpperCase's texts without a
// system call and an allocation per text.

#include <cstddef>

#include "framework/System.h"

// The table of the current locale (SysLocale.DefaultLCID): 65,536 units, NUL and the surrogates
// mapped to themselves. Nullptr when the locale maps some unit to other than one unit; the
// caller then upper-cases with AnsiUpperCase.
const Char* LocaleUpperTableKv();
// Whether a text holds a surrogate: the system maps pairs as a whole, the table does not.
bool HasSurrogateKv(const Char* S, size_t N);
