/*
 * Implements the non-inline half of the runtime core: 1-based text routines, rounding and
 * four-decimal money, class descriptors, raise helpers, program arguments and the class registry.
 * Currency scales its input and passes through Round wherever a result may fall on a half, so
 * money and plain rounding share one tie rule. Class descriptors are compared by address, and the
 * registry maps folded names to those same addresses under a mutex. The argument list and the
 * registry are function-local statics, built on first use, so callers need no start-up order.
 */
#include "framework/System.h"

#include <cfenv>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>

#include "framework/WinShell.h"

// ---- Text -------------------------------------------------------------------------------------

String Copy(const String& S, Integer Index, Integer Count) {
  Integer Len = Length(S);
  if (Index < 1) Index = 1;
  // Index is raised to 1 before this test and Count is not reduced to match, so Copy("abc", -1, 2)
  // gives "ab".
  if (Count <= 0 || Index > Len) return String();
  Int64 Avail = Int64(Len) - Index + 1;
  return S.substr(Index - 1, static_cast<size_t>(Count < Avail ? Count : Avail));
}

// Compares the upper-case forms, so an underscore sorts after the letters. When one name is a
// prefix of the other the shorter comes first: "ab" against "ABC" gives -1.
Integer CompareIdent(std::wstring_view A, std::wstring_view B) {
  size_t N = std::min(A.size(), B.size());
  for (size_t I = 0; I < N; ++I) {
    Char X = UpCase(A[I]), Y = UpCase(B[I]);
    if (X != Y) return Integer(X) - Integer(Y);
  }
  return A.size() < B.size() ? -1 : (A.size() > B.size() ? 1 : 0);
}

Integer Pos(const String& SubStr, const String& S, Integer Offset) {
  // An empty SubStr must be refused here, because find would report it as present at the starting
  // offset.
  if (SubStr.empty() || Offset < 1 || Offset > Length(S)) return 0;
  size_t P = S.find(SubStr, Offset - 1);
  return P == String::npos ? 0 : Integer(P) + 1;
}

Integer Pos(Char C, const String& S, Integer Offset) {
  if (Offset < 1 || Offset > Length(S)) return 0;
  size_t P = S.find(C, Offset - 1);
  return P == String::npos ? 0 : Integer(P) + 1;
}

void Delete(String& S, Integer Index, Integer Count) {
  Integer Len = Length(S);
  // Unlike Copy and Insert, an Index outside the text is not clamped but leaves S unchanged. A
  // Count past the end is cut by erase.
  if (Index < 1 || Index > Len || Count <= 0) return;
  S.erase(Index - 1, static_cast<size_t>(Count));
}

void Insert(const String& Source, String& S, Integer Index) {
  if (Source.empty()) return;
  if (Index < 1) Index = 1;
  if (Index > Length(S) + 1) Index = Length(S) + 1;
  S.insert(Index - 1, Source);
}

String StringOfChar(Char C, Integer Count) { return Count > 0 ? String(Count, C) : String(); }

std::string UTF8Encode(const String& S) {
  if (S.empty()) return std::string();
  // The first call only measures and the second fills. The explicit length keeps a terminator out
  // of the count, and empty text returns earlier because the API rejects a zero length.
  int N = WideCharToMultiByte(CP_UTF8, 0, S.data(), Length(S), nullptr, 0, nullptr, nullptr);
  std::string R(N, '\0');
  WideCharToMultiByte(CP_UTF8, 0, S.data(), Length(S), R.data(), N, nullptr, nullptr);
  return R;
}

String UTF8ToString(const std::string& S) {
  if (S.empty()) return String();
  int N = MultiByteToWideChar(CP_UTF8, 0, S.data(), int(S.size()), nullptr, 0);
  String R(N, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, S.data(), int(S.size()), R.data(), N);
  return R;
}

// ---- Numerics ---------------------------------------------------------------------------------

Int64 Round(Extended X) {
  // The range test must come before the conversion, which is undefined for a value that does not
  // fit an Int64.
  if (!std::isfinite(X) || X >= 9.2233720368547758e18L || X <= -9.2233720368547758e18L)
    throw EInvalidOp(L"Invalid floating point operation");
  // The whole part by conversion (exact: the mantissa holds any Int64) rather than through the C
  // runtime's long double floor and fmod, which cost more than the rest of a currency store.
  Int64 I = static_cast<Int64>(X);
  if (Extended(I) > X) --I;
  Extended D = X - Extended(I);
  if (D > 0.5L || (D == 0.5L && (I & 1) != 0)) ++I;
  return I;
}

Int64 Trunc(Extended X) {
  if (!std::isfinite(X) || X >= 9.2233720368547758e18L || X <= -9.2233720368547758e18L)
    throw EInvalidOp(L"Invalid floating point operation");
  return static_cast<Int64>(X);
}

Extended Frac(Extended X) { return X - std::trunc(X); }
Extended Int(Extended X) { return std::trunc(X); }

// ---- Currency ---------------------------------------------------------------------------------

Currency::Currency(double V) {
  // In double arithmetic when that cannot round otherwise than the long double way: below 2^40
  // the scaled value is off by less than 2^-13, so one not within 1/1000 of a half has the same
  // nearest whole number. Every stored amount takes this way.
  double Scaled = V * 10000.0;
  if (std::fabs(Scaled) < 0x1p40) {  // false for NaN
    Int64 I = static_cast<Int64>(Scaled);
    double Frac = Scaled - double(I);
    // Frac carries the sign of V, hence the two-sided adjustment below. 1.23456 scales to about
    // 12345.6 and is stored as 12346; a fraction near a half goes to the long double constructor
    // instead.
    if (std::fabs(std::fabs(Frac) - 0.5) > 1e-3) {
      FValue = Frac > 0.5 ? I + 1 : Frac < -0.5 ? I - 1 : I;
      return;
    }
  }
  *this = Currency(static_cast<long double>(V));
}

Currency::Currency(long double V) {
  long double Scaled = V * 10000.0L;
  // Tested before Round so that NaN, infinity and too large amounts raise EOverflow rather than
  // Round's EInvalidOp.
  if (!std::isfinite(Scaled) || Scaled >= 9.2233720368547758e18L || Scaled <= -9.2233720368547758e18L)
    throw EOverflow(L"Floating point overflow");
  FValue = ::Round(Scaled);
}

Currency Currency::operator*(Currency R) const {
  // Both raw values carry the factor 10000, so one factor is divided out: 1.5 * 2 is 15000 * 20000
  // / 10000 = 30000, which is 3.
  long double P = (long double)FValue * (long double)R.FValue / 10000.0L;
  if (P >= 9.2233720368547758e18L || P <= -9.2233720368547758e18L) throw EOverflow(L"Floating point overflow");
  return FromRaw(::Round(P));
}

Currency Currency::operator/(Currency R) const {
  if (R.FValue == 0) throw EZeroDivide(L"Floating point division by zero");
  // The quotient of two raw values loses the scale, so it is put back first: 1 / 3 gives 10000 *
  // 10000 / 30000, rounded to 3333, or 0.3333.
  long double Q = (long double)FValue * 10000.0L / (long double)R.FValue;
  if (Q >= 9.2233720368547758e18L || Q <= -9.2233720368547758e18L) throw EOverflow(L"Floating point overflow");
  return FromRaw(::Round(Q));
}

// ---- Object model -----------------------------------------------------------------------------

bool TMetaClass::InheritsFrom(const TMetaClass* AClass) const {
  // The walk starts at the class itself, so a class inherits from itself; a null AClass gives
  // false.
  for (const TMetaClass* C = this; C; C = C->FParent)
    if (C == AClass) return true;
  return false;
}

TClass TObject::StaticClass() {
  // The null parent makes this the root that ends every InheritsFrom walk. Being static gives the
  // class a single descriptor address, on which the comparisons rely.
  static const TMetaClass Meta(L"TObject", nullptr, fw_detail::Factory<TObject, TCtorArgs>::Get(),
                               &typeid(TCtorArgs), typeid(TObject));
  return &Meta;
}

void RaiseAbstractClass(TClass AClass) {
  // TClassRef::Create also comes here with a null reference, hence the "nil" name.
  throw EAbstractError(L"Cannot create instance of abstract class " + (AClass ? AClass->ClassName() : String(L"nil")));
}

void RaiseFactoryMismatch(TClass AClass) {
  throw EInvalidCast(L"Class " + AClass->ClassName() + L" is not made by this kind of class reference");
}

void RaiseInvalidCast() { throw EInvalidCast(L"Invalid class typecast"); }
void RaiseIntfCast() { throw EIntfCastError(L"Interface not supported"); }

// Calling an unassigned closure is a programming error, reported as std::function reports it.
void fw_closure::RaiseEmptyClosure() { throw std::bad_function_call(); }

Integer TInterfacedObject::_AddRef() { return ++FRefCount; }

Integer TInterfacedObject::_Release() {
  // The result is kept in a local because FRefCount is gone once the object deletes itself. The
  // count starts at 0, so the first matched _AddRef and _Release pair already frees the object,
  // which must therefore come from new.
  Integer R = --FRefCount;
  if (R == 0) delete this;
  return R;
}

// ---- Exceptions -------------------------------------------------------------------------------

const char* Exception::what() const noexcept {
  try {
    // The text is stored in the object so the returned pointer outlives the call; another call to
    // what() replaces it. A failed conversion must not leave this noexcept method, as that would
    // end the program.
    FWhat = UTF8Encode(FMessage);
  } catch (...) {
    return "Exception";
  }
  return FWhat.c_str();
}

void Abort() { throw EAbort(L"Operation aborted"); }

void RaiseLastOSError() { RaiseLastOSError(GetLastError()); }

void RaiseLastOSError(Cardinal Code) {
  String Msg;
  if (Code != 0) {
    wchar_t* Buf = nullptr;
    // The system allocates the buffer, which LocalFree must release. Inserts are ignored because
    // no arguments are supplied for them.
    DWORD N = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                                 FORMAT_MESSAGE_ARGUMENT_ARRAY,
                             nullptr, Code, 0, reinterpret_cast<wchar_t*>(&Buf), 0, nullptr);
    if (Buf) {
      Msg.assign(Buf, N);
      LocalFree(Buf);
    }
    while (!Msg.empty() && (Msg.back() == L'\n' || Msg.back() == L'\r' || Msg.back() == L' ' || Msg.back() == L'.'))
      Msg.pop_back();
    Msg = L"System Error.  Code: " + std::to_wstring(Code) + L".\r\n" + Msg;
  } else {
    Msg = L"A call to an OS function failed";
  }
  EOSError E(Msg);
  // The constructors take only the message, so the code is set on a named object before the throw.
  E.ErrorCode = Code;
  throw E;
}

void AbstractError(const String& Operation) { throw EAbstractError(L"Abstract error: " + Operation); }

// ---- Program arguments ------------------------------------------------------------------------

namespace {
std::vector<String>& Args() {
  static std::vector<String> A = [] {
    std::vector<String> R;
    int N = 0;
    LPWSTR* V = CommandLineToArgvW(GetCommandLineW(), &N);
    if (V) {
      // Element 0 is the program name and is skipped, so ParamStr(1) reads A[0]; ParamStr(0) asks
      // the system for the path instead.
      for (int I = 1; I < N; ++I) R.emplace_back(V[I]);
      LocalFree(V);
    }
    return R;
  }();
  return A;
}
}  // namespace

NativeUInt HInstance() { return reinterpret_cast<NativeUInt>(GetModuleHandleW(nullptr)); }
NativeUInt MainInstance() { return HInstance(); }

String ParamStr(Integer Index) {
  if (Index == 0) {
    wchar_t Buf[MAX_PATH * 4];
    DWORD N = GetModuleFileNameW(nullptr, Buf, DWORD(std::size(Buf)));
    return String(Buf, N);
  }
  auto& A = Args();
  return Index >= 1 && Index <= Integer(A.size()) ? A[Index - 1] : String();
}

Integer ParamCount() { return Integer(Args().size()); }

// ---- Class registry ---------------------------------------------------------------------------

namespace {
struct TClassRegistry {
  // Guards ByName; each function that touches the map holds it for the whole access.
  std::mutex Lock;
  std::map<String, TClass> ByName;  // keyed by upper-case name: class names match case-insensitively
};
TClassRegistry& ClassRegistry() {
  static TClassRegistry R;
  return R;
}
String Key(const String& S) {
  String K = S;
  for (auto& C : K) C = UpCase(C);
  return K;
}
}  // namespace

void RegisterClass(TClass AClass) {
  auto& R = ClassRegistry();
  std::lock_guard<std::mutex> G(R.Lock);
  // emplace keeps an existing entry, so the first class registered under a name stays and a later
  // one is ignored.
  R.ByName.emplace(Key(AClass->ClassName()), AClass);
}

void RegisterClasses(std::initializer_list<TClass> Classes) {
  // RegisterClass takes the lock for each class. Holding it around this loop would lock a
  // non-recursive mutex twice.
  for (TClass C : Classes) RegisterClass(C);
}

void UnRegisterClass(TClass AClass) {
  auto& R = ClassRegistry();
  std::lock_guard<std::mutex> G(R.Lock);
  auto It = R.ByName.find(Key(AClass->ClassName()));
  // The entry goes only if it belongs to this very class, so a class that lost its name to an
  // earlier one cannot remove that one.
  if (It != R.ByName.end() && It->second == AClass) R.ByName.erase(It);
}

TClass GetClass(const String& ClassName) {
  auto& R = ClassRegistry();
  std::lock_guard<std::mutex> G(R.Lock);
  auto It = R.ByName.find(Key(ClassName));
  return It == R.ByName.end() ? nullptr : It->second;
}

TClass FindClass(const String& ClassName) {
  TClass C = GetClass(ClassName);
  if (!C) throw EClassNotFound(L"Class " + ClassName + L" not found");
  return C;
}
