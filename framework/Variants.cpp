/*
 * Implements a value whose kind is chosen at run time. A type tag says where the content lives:
 * simple kinds sit in an inline 64-bit value, while texts, interfaces, arrays and custom kinds sit
 * in a reference-counted payload, reached here through VariantAccess. Conversions run through the
 * To... helpers, operators through DoBinaryOp and DoCompare, which first settle arrays, Null,
 * custom and Unassigned operands and then choose a rule by kind. Custom kinds are passed to
 * handlers found in a locked registry. The last part maps values to and from OLE VARIANTs and
 * SAFEARRAYs.
 */
#include "framework/Variants.h"

#include <atomic>
#include <cfloat>
#include <cmath>
#include <mutex>
#include <thread>

#include "framework/FMTBcd.h"
#include "framework/SysUtils.h"
#include "framework/WinShell.h"

// ---- Access to the representation -------------------------------------------------------------

namespace {

using Int128 = __int128;

// A string's payload (with its shared count) takes a block of its own size from large pieces,
// and freed blocks are kept for reuse: a table of texts takes and gives back a great many, and the
// system heap (Wine's above all) is slow with each, the more so after it gave its pages back to
// the system. The pieces come from operator new and are never given back.
class TPayloadBlocks {
 public:
  // Size is the byte size of each block this pool hands out, so one pool serves one payload size.
  explicit TPayloadBlocks(size_t Size) : FSize(Size) {}
  // Pops the most recently freed block, or cuts the next one from the current piece when the free
  // list is empty.
  void* Take() {
    Lock();
    void* Block = FFree;
    if (Block) {
      // A free block holds the link to the next free one in its own first bytes, so the list needs
      // no memory of its own.
      FFree = *static_cast<void**>(Block);
      if (FFree) {  // read and written by the next request: fetched meanwhile
        __builtin_prefetch(FFree, 1);
        __builtin_prefetch(static_cast<char*>(FFree) + FSize - 1, 1);
      }
    } else {
      // Both pointers start null, so the first request finds no room and fetches a piece. A tail
      // too short for a block is abandoned: 48-byte blocks fill 262128 of the 262144 bytes and
      // leave 16.
      if (size_t(FEnd - FNext) < FSize) {
        try {
          FNext = static_cast<char*>(::operator new(PieceSize));
        } catch (...) {
          // Without this, a failed allocation would leave the lock held and each later Take or
          // Give would spin for good.
          Unlock();
          throw;
        }
        FEnd = FNext + PieceSize;
      }
      Block = FNext;
      FNext += FSize;
    }
    Unlock();
    return Block;
  }
  // Pushes the block on the free list. Its first bytes are overwritten by the link, so the object
  // in it must already be destroyed.
  void Give(void* Block) noexcept {
    Lock();
    *static_cast<void**>(Block) = FFree;
    FFree = Block;
    Unlock();
  }

 private:
  static constexpr size_t PieceSize = 256 * 1024;
  // Held for a few instructions: a spin lock is far cheaper than a mutex under Wine.
  void Lock() noexcept {
    while (FLock.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
  }
  // The release pairs with the acquire in Lock: the next holder sees the list and piece pointers
  // as this one left them.
  void Unlock() noexcept { FLock.clear(std::memory_order_release); }
  std::atomic_flag FLock = ATOMIC_FLAG_INIT;
  size_t FSize;
  void* FFree = nullptr;
  char* FNext = nullptr;
  char* FEnd = nullptr;
};

template <size_t Size>
TPayloadBlocks& PayloadBlocks() {
  // A free block must have room for the link, and blocks are cut back to back, so a size that is a
  // multiple of the pointer's alignment keeps each of them aligned.
  static_assert(Size % alignof(void*) == 0 && Size >= sizeof(void*));
  static TPayloadBlocks* Blocks = new TPayloadBlocks(Size);  // never freed: values may outlive static destruction
  return *Blocks;
}

// Sends single-object requests to the pool of that size. allocate_shared rebinds the allocator to
// its own node of count and object together, so sizeof(T) is then the node's size, not that of
// TText.
template <class T>
struct TPayloadAllocator {
  using value_type = T;
  TPayloadAllocator() = default;
  template <class U>
  TPayloadAllocator(const TPayloadAllocator<U>&) {}
  T* allocate(size_t N) {
    // The test on N must match the one in deallocate: a pool block passed to operator delete, or
    // the reverse, would corrupt the heap.
    if (N == 1) return static_cast<T*>(PayloadBlocks<sizeof(T)>().Take());
    return static_cast<T*>(::operator new(N * sizeof(T)));
  }
  void deallocate(T* P, size_t N) noexcept {
    if (N == 1) PayloadBlocks<sizeof(T)>().Give(P);
    else ::operator delete(P);
  }
  // The allocator has no state, so what one instance allocated any other may free.
  template <class U>
  bool operator==(const TPayloadAllocator<U>&) const { return true; }
};

// Puts the text object and its count in one pooled block, beside whatever buffer the String itself
// needs.
template <class... A>
std::shared_ptr<const Variant::TPayload> MakeStrPayload(A&&... Args) {
  return std::allocate_shared<Variant::TText>(TPayloadAllocator<Variant::TText>(), std::forward<A>(Args)...);
}

struct TVarIntf : Variant::TPayload {
  explicit TVarIntf(IPtr<IInterface> V) : P(std::move(V)) {}
  IPtr<IInterface> P;
};

// Elements are stored leftmost index fastest, as a SAFEARRAY keeps them: raw values for the
// simple kinds, Variants for the rest.
struct TVarArrayData : Variant::TPayload {
  TVarType ElemType = varVariant;
  // One entry per dimension, leftmost first; LinearIndex and VarArrayRedim depend on this order.
  std::vector<TVarArrayBound> Bounds;
  size_t ElemSize = 0;  // 0: the elements are Variants
  std::vector<Byte> Raw;
  std::vector<Variant> Items;
  // Raised by VarArrayLock. While it is above zero VarArrayRedim refuses to work, since a resize
  // could move the memory whose address was handed out.
  Integer LockCount = 0;

  // The product of the dimension sizes: 3 by 4 gives 12, and a dimension of size 0 gives 0. With
  // no bounds the empty product would be 1, so that case is answered separately.
  size_t Count() const {
    size_t N = 1;
    for (const auto& B : Bounds) N *= size_t(B.ElementCount);
    return Bounds.empty() ? 0 : N;
  }
  // N counts elements, not bytes. Either Raw or Items is in use, chosen by ElemSize, and the other
  // stays empty.
  void Resize(size_t N) {
    if (ElemSize) Raw.resize(N * ElemSize);
    else Items.resize(N);
  }
};

// A COM object inside a variant; the framework's interfaces are not COM interfaces.
class TOleInterfaceHolder : public TInterfacedObject {
  DECLARE_CLASS(TOleInterfaceHolder, TInterfacedObject)
 public:
  // Takes a reference of its own, so the caller still owns the one it came with. IsDispatch must
  // be true only for a real IDispatch, because VarToOleDispatch casts the pointer down on the
  // strength of it.
  TOleInterfaceHolder(IUnknown* Intf, bool IsDispatch) : FIntf(Intf), FIsDispatch(IsDispatch) {
    if (FIntf) FIntf->AddRef();
  }
  ~TOleInterfaceHolder() override {
    if (FIntf) FIntf->Release();
  }
  // The pointer is borrowed: whoever keeps it beyond the holder's life needs an AddRef.
  IUnknown* Intf() const { return FIntf; }
  bool IsDispatch() const { return FIsDispatch; }

 private:
  IUnknown* FIntf;
  bool FIsDispatch;
};

// The widths match those of SAFEARRAY elements, Booleans taking two bytes, so ArrayToOle and
// ArrayFromOle can copy raw data in one block. 0 means the kind has no raw form.
size_t ElementSize(TVarType T) {
  switch (T) {
    case varShortInt: case varByte: return 1;
    case varSmallint: case varWord: case varBoolean: return 2;
    case varInteger: case varLongWord: case varSingle: case varError: return 4;
    case varDouble: case varCurrency: case varDate: case varInt64: case varUInt64: return 8;
    default: return 0;
  }
}

// ElementSize gives 0 both for kinds stored as Variants and for kinds an array cannot hold; the
// list here tells the two apart.
bool IsValidArrayElemType(TVarType T) {
  return ElementSize(T) != 0 || T == varVariant || T == varOleStr || T == varUString || T == varString ||
         T == varUnknown || T == varDispatch;
}

bool IsIntType(TVarType T) {
  switch (T) {
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord:
    case varInt64: case varUInt64: return true;
    default: return false;
  }
}
bool IsStrType(TVarType T) { return T == varOleStr || T == varString || T == varUString; }
bool IsFloatType(TVarType T) { return T == varSingle || T == varDouble; }
// The upper limit keeps a tag that carries the array flag from passing as a custom kind.
bool IsCustomType(TVarType T) { return T >= CFirstUserType && T < varArray; }
bool IsIntfType(TVarType T) { return T == varUnknown || T == varDispatch; }

// The lock and the registry are function-local statics, so handlers constructed during the static
// initialisation of other source files find them ready.
std::mutex& RegistryLock() {
  static std::mutex M;
  return M;
}
std::vector<TCustomVariantType*>& VariantTypeRegistry() {
  static std::vector<TCustomVariantType*> R;
  return R;
}

// Raises when the code was not registered or its handler has since been destroyed, which leaves a
// null slot in the registry.
TCustomVariantType* Handler(TVarType T) {
  TCustomVariantType* H = nullptr;
  if (!FindCustomVariantType(T, H)) throw EVariantBadVarTypeError(L"Invalid variant type");
  return H;
}

}  // namespace

// Reads and builds variants with no conversion. The readers cast the payload or pick the value's
// field without a look at the tag, so the caller must have tested the kind; Arr alone tests it.
struct VariantAccess {
  static const Variant NullValue, UnassignedValue, EmptyParamValue;
  static Int64 I64(const Variant& V) { return V.FValue.I64; }
  static UInt64 U64(const Variant& V) { return V.FValue.U64; }
  static Double D(const Variant& V) { return V.FValue.D; }
  static Single F(const Variant& V) { return V.FValue.F; }
  static bool B(const Variant& V) { return V.FValue.B; }
  // The reference points into the shared payload and lasts only as long as some variant keeps that
  // payload.
  static const String& Str(const Variant& V) { return static_cast<const Variant::TText*>(V.FRef.get())->S; }
  static const IPtr<IInterface>& Intf(const Variant& V) { return static_cast<const TVarIntf*>(V.FRef.get())->P; }
  static const TVarArrayData& Arr(const Variant& V) {
    if (!(V.FVType & varArray)) throw EVariantInvalidArgError(L"Invalid argument: not a variant array");
    return *static_cast<const TVarArrayData*>(V.FRef.get());
  }
  // Dropping const works because an array payload belongs to one variant: copying a variant clones
  // its array, and the payload object itself was not created const.
  static TVarArrayData& MutArr(Variant& V) { return const_cast<TVarArrayData&>(Arr(V)); }
  static Variant MakeStr(String S, TVarType T) {
    Variant V;
    V.FVType = T;
    V.FRef = MakeStrPayload(std::move(S));
    return V;
  }
  static Variant MakeIntf(IPtr<IInterface> P, TVarType T) {
    Variant V;
    V.FVType = T;
    V.FRef = std::make_shared<TVarIntf>(std::move(P));
    return V;
  }
  // The element kind is held twice, in the payload and in the tag: an array of Integer is tagged
  // varArray | varInteger.
  static Variant MakeArray(std::shared_ptr<TVarArrayData> A) {
    Variant V;
    V.FVType = varArray | A->ElemType;
    V.FRef = std::move(A);
    return V;
  }
  // No range check is made here, so Bits must already fit T. The value is kept widened to 64 bits
  // whatever T is, which lets I64 read any of the signed and the narrower unsigned kinds.
  static Variant MakeInt(TVarType T, Int64 Bits) { return Variant(T, Bits); }
  // A Single lives in its own float field and must be read back through F, not D.
  static Variant MakeFloat(TVarType T, double D) {
    Variant V(T, 0);
    if (T == varSingle) V.FValue.F = static_cast<float>(D);
    else V.FValue.D = D;
    return V;
  }
  static void SetCustom(Variant& V, TVarType T, std::shared_ptr<const Variant::TPayload> P) {
    V.FVType = T;
    V.FValue.I64 = 0;
    V.FRef = std::move(P);
  }
};

using VA = VariantAccess;

// These are constant-initialised, so static initialisers in other source files can already use
// Null, Unassigned and EmptyParam.
constinit const Variant VariantAccess::NullValue{varNull, 0};
constinit const Variant VariantAccess::UnassignedValue{varEmpty, 0};
constinit const Variant VariantAccess::EmptyParamValue{varError, Int64(Integer(0x80020004))};  // DISP_E_PARAMNOTFOUND
constinit const Variant& Null = VariantAccess::NullValue;
constinit const Variant& Unassigned = VariantAccess::UnassignedValue;
constinit const Variant& EmptyParam = VariantAccess::EmptyParamValue;

// ---- Errors -----------------------------------------------------------------------------------

String VarTypeAsText(TVarType AVarType) {
  // Indexed by type code, so the order of the entries is fixed. Code 15 has no name and is spelled
  // in hex, like the unknown codes further down.
  static const wchar_t* const Names[] = {L"Empty",    L"Null",    L"Smallint", L"Integer", L"Single",  L"Double",
                                         L"Currency", L"Date",    L"OleStr",   L"Dispatch", L"Error",  L"Boolean",
                                         L"Variant",  L"Unknown", L"Decimal",  L"$000F",    L"ShortInt", L"Byte",
                                         L"Word",     L"LongWord", L"Int64",   L"UInt64"};
  TVarType T = AVarType & varTypeMask;
  String Name;
  if (T < std::size(Names)) Name = Names[T];
  else if (T == varString) Name = L"String";
  else if (T == varAny) Name = L"Any";
  else if (T == varUString) Name = L"UnicodeString";
  else {
    TCustomVariantType* H = nullptr;
    // The lookup that returns false is used rather than Handler, which would raise a second error
    // while the text of the first is being built.
    if (FindCustomVariantType(T, H)) Name = H->Name();
    else {
      wchar_t Buf[8];
      swprintf(Buf, 8, L"$%04X", unsigned(T));
      Name = Buf;
    }
  }
  // Prefixes are added from the inside out, so an array of Integer passed by reference reads
  // "ByRef Array Integer".
  if (AVarType & varArray) Name = L"Array " + Name;
  if (AVarType & varByRef) Name = L"ByRef " + Name;
  return Name;
}

void VarCastError(TVarType SourceType, TVarType DestType) {
  throw EVariantTypeCastError(L"Could not convert variant of type (" + VarTypeAsText(SourceType) + L") into type (" +
                              VarTypeAsText(DestType) + L")");
}

void VarInvalidOp() { throw EVariantInvalidOpError(L"Invalid variant operation"); }

void VarOverflowError(TVarType SourceType, TVarType DestType) {
  throw EVariantOverflowError(L"Overflow while converting variant of type (" + VarTypeAsText(SourceType) +
                              L") into type (" + VarTypeAsText(DestType) + L")");
}

namespace {
[[noreturn]] void RaiseBadIndex() { throw EVariantBadIndexError(L"Variant or safe array index out of bounds"); }
[[noreturn]] void RaiseBadType() { throw EVariantBadVarTypeError(L"Invalid variant type"); }
[[noreturn]] void RaiseOverflow() { throw EVariantOverflowError(L"Variant overflow"); }
}  // namespace

// ---- Construction -----------------------------------------------------------------------------

namespace {
// Copies the elements, which gives arrays value semantics; arrays nested in Items are cloned in
// turn by Variant's copy constructor. The lock count is reset because the address handed out
// belongs to the original.
std::shared_ptr<const Variant::TPayload> CloneArray(const std::shared_ptr<const Variant::TPayload>& P) {
  auto A = std::make_shared<TVarArrayData>(*static_cast<const TVarArrayData*>(P.get()));
  A->LockCount = 0;
  return A;
}
}  // namespace

// Texts, interfaces and custom data are shared by count, since they are not changed while shared.
// Arrays are written in place and so are cloned at once: copying an array variant costs its full
// size.
Variant::Variant(const Variant& Source) : FVType(Source.FVType), FValue(Source.FValue), FRef(Source.FRef) {
  if (FVType & varArray) FRef = CloneArray(Source.FRef);
}

Variant::Variant(Variant&& Source) noexcept
    : FVType(Source.FVType), FValue(Source.FValue), FRef(std::move(Source.FRef)) {
  // The source becomes Unassigned. A tag that still said text or array above the emptied FRef
  // would send the next reader through a null pointer.
  Source.FVType = varEmpty;
  Source.FValue.I64 = 0;
}

Variant& Variant::operator=(const Variant& Source) {
  if (this != &Source) {
    // Copying first leaves this value untouched if cloning raises. It also allows a source that
    // lives inside this variant's own array, as when an array is replaced by one of its elements.
    Variant Tmp(Source);
    *this = std::move(Tmp);
  }
  return *this;
}

Variant& Variant::operator=(Variant&& Source) noexcept {
  if (this != &Source) {
    FVType = Source.FVType;
    FValue = Source.FValue;
    FRef = std::move(Source.FRef);
    Source.FVType = varEmpty;
    Source.FValue.I64 = 0;
  }
  return *this;
}

Variant::~Variant() = default;

Variant::Variant(const String& V) : FVType(varUString), FRef(MakeStrPayload(V)) {}
Variant::Variant(String&& V) : FVType(varUString), FRef(MakeStrPayload(std::move(V))) {}
// A null pointer gives an empty text, not Null or Unassigned.
Variant::Variant(const wchar_t* V) : Variant(String(V ? V : L"")) {}
Variant::Variant(wchar_t V) : Variant(String(1, V)) {}

// Decodes with the system ANSI code page, asking first for the length and then for the characters.
// The kind stays varString although the stored text is wide.
Variant::Variant(const AnsiString& V) : FVType(varString) {
  String W;
  // The API treats a zero length as an error, so an empty text skips it.
  if (!V.empty()) {
    int N = MultiByteToWideChar(CP_ACP, 0, V.data(), int(V.size()), nullptr, 0);
    W.resize(N);
    MultiByteToWideChar(CP_ACP, 0, V.data(), int(V.size()), W.data(), N);
  }
  FRef = MakeStrPayload(std::move(W));
}

Variant::Variant(const IPtr<IInterface>& V) : FVType(varUnknown), FRef(std::make_shared<TVarIntf>(V)) {}

void Variant::Clear() { *this = Variant(); }

// Rewrites the text in place when this variant is the sole owner of its payload. Otherwise it
// builds a new one, and the variants sharing the old payload keep their text.
void Variant::AssignText(const Char* P, size_t N) {
  if (FVType == varUString && FRef.use_count() == 1) {
    String& S = const_cast<TText*>(static_cast<const TText*>(FRef.get()))->S;
    // A text refilled in a loop (an index handing out its keys) keeps its room: while it does and
    // P is not its own, the characters are copied in place.
    constexpr size_t Few = 64;
    // P must lie wholly before or after the string's buffer: erase and resize write into that
    // buffer, and would spoil characters still to be copied. Longer or overlapping text goes to
    // assign, which copes with both.
    if (N <= Few && N <= S.capacity() && (P + N <= S.data() || P >= S.data() + S.capacity())) {
      // The length first (within the room: no allocation), then the characters over its fill.
      if (S.size() >= N) S.erase(N);
      else S.resize(N);
      CopyShortBytes(S.data(), P, N * sizeof(Char));
      return;
    }
    S.assign(P, N);
    return;
  }
  *this = Variant(String(P, N));
}

// Null for a kind that is not text. Otherwise the pointer leads into the payload and holds until
// this variant is changed or destroyed.
const String* Variant::StringData() const { return IsStrType(FVType) ? &VA::Str(*this) : nullptr; }

// Only the range of the code is tested here; whether a handler exists shows when an operation
// first looks it up.
Variant Variant::FromCustom(TVarType AVarType, std::shared_ptr<const TPayload> Data) {
  if (!IsCustomType(AVarType)) RaiseBadType();
  Variant V;
  VA::SetCustom(V, AVarType, std::move(Data));
  return V;
}

Variant Variant::FromError(Integer Code) { return VA::MakeInt(varError, Code); }

// A null interface still gives a variant of kind Unknown, which VarIsClear reports as clear,
// rather than Unassigned.
Variant Variant::FromOleUnknown(::IUnknown* Intf) {
  return VA::MakeIntf(IPtr<IInterface>(Intf ? new TOleInterfaceHolder(Intf, false) : nullptr), varUnknown);
}

Variant Variant::FromOleDispatch(::IDispatch* Intf) {
  return VA::MakeIntf(IPtr<IInterface>(Intf ? new TOleInterfaceHolder(Intf, true) : nullptr), varDispatch);
}

// ---- Conversions ------------------------------------------------------------------------------

namespace {

// The kind decides how the 64 bits are read: all ones is 18446744073709551615 as UInt64 and -1
// otherwise. Int128 holds both ranges, so limits can be compared exactly.
Int128 IntValue(const Variant& V) {
  return V.Type() == varUInt64 ? Int128(VA::U64(V)) : Int128(VA::I64(V));
}

Int128 RoundToInt(long double X, TVarType From, TVarType To) {
  // Must come before the cast, as converting NaN, infinity or a value beyond the target is
  // undefined. The limit lies just above the UInt64 maximum of about 1.845e19; the exact range is
  // left to CheckedInt.
  if (!std::isfinite(X) || std::fabs(X) > 1.9e19L) VarOverflowError(From, To);
  return static_cast<Int128>(std::nearbyint(X));  // the default rounding mode sends halves to even
}

// The callers run again on the result, so the handler has to deliver a built-in kind for that
// recursion to end.
Variant CastViaHandler(const Variant& V, TVarType To) {
  Variant R;
  Handler(V.Type())->CastTo(R, V, To);
  return R;
}

// Any value as a wide integer, for a conversion into the integer kind To.
Int128 ToInt128(const Variant& V, TVarType To) {
  TVarType T = V.Type();
  if (IsIntType(T)) return IntValue(V);
  switch (T) {
    case varEmpty: return 0;
    // True counts as -1, all bits set, wherever a Boolean is used as a number.
    case varBoolean: return VA::B(V) ? -1 : 0;
    case varSingle: return RoundToInt(VA::F(V), T, To);
    case varDouble: case varDate: return RoundToInt(VA::D(V), T, To);
    case varCurrency: {
      // Currency is stored in ten-thousandths and halves go to the even neighbour, as in
      // RoundToInt. For 2.5, Q is 2 and Rm 5000, so it stays 2; 3.5 becomes 4. The remainder has
      // the sign of the value, hence the mirrored test that takes -3.5 to -4.
      Int128 Raw = VA::I64(V), Q = Raw / 10000, Rm = Raw % 10000;
      if (Rm > 5000 || (Rm == 5000 && (Q & 1))) ++Q;
      else if (Rm < -5000 || (Rm == -5000 && (Q & 1))) --Q;
      return Q;
    }
    case varOleStr: case varString: case varUString: {
      const String& S = VA::Str(V);
      Int64 I;
      // Text is tried from the strictest reading to the loosest: a whole number, then a decimal
      // that is rounded ("2.5" gives 2), then a Boolean word that gives -1 or 0.
      if (TryStrToInt64(S, I)) return I;
      Extended E;
      if (TryStrToFloat(S, E)) return RoundToInt(E, T, To);
      bool B;
      if (TryStrToBool(S, B)) return B ? -1 : 0;
      VarCastError(T, To);
    }
    // Null arrives here too: it has no numeric value, so it raises a cast error.
    default:
      if (IsCustomType(T)) return ToInt128(CastViaHandler(V, varInt64), To);
      VarCastError(T, To);
  }
}

// Converts at full width and compares afterwards, so 300 cast to Byte raises an overflow instead
// of wrapping to 44.
Int128 CheckedInt(const Variant& V, TVarType To, Int128 Lo, Int128 Hi) {
  Int128 I = ToInt128(V, To);
  if (I < Lo || I > Hi) VarOverflowError(V.Type(), To);
  return I;
}

// Follows the same steps as ToInt128, except that a Boolean word is not accepted as text. To only
// names the target in an error. Integers beyond 2^53 may lose their low digits.
double ToDouble(const Variant& V, TVarType To = varDouble) {
  TVarType T = V.Type();
  if (IsIntType(T)) return static_cast<double>(IntValue(V));
  switch (T) {
    case varEmpty: return 0;
    case varBoolean: return VA::B(V) ? -1 : 0;
    case varSingle: return VA::F(V);
    case varDouble: case varDate: return VA::D(V);
    case varCurrency: return Currency::FromRaw(VA::I64(V)).ToDouble();
    case varOleStr: case varString: case varUString: {
      Double D;
      if (TryStrToFloat(VA::Str(V), D)) return D;
      VarCastError(T, To);
    }
    default:
      if (IsCustomType(T)) return ToDouble(CastViaHandler(V, varDouble), To);
      VarCastError(T, To);
  }
}

// The largest whole amount that still fits an Int64 once multiplied by 10000: 9223372036854775807
// / 10000, with the remainder dropped.
constexpr Int64 MaxCurrencyUnits = 922337203685477;

Currency ToCurrency(const Variant& V) {
  TVarType T = V.Type();
  if (IsIntType(T) || T == varBoolean || T == varEmpty) {
    Int128 I = T == varEmpty ? 0 : T == varBoolean ? (VA::B(V) ? -1 : 0) : IntValue(V);
    if (I > MaxCurrencyUnits || I < -MaxCurrencyUnits) VarOverflowError(T, varCurrency);
    return Currency::FromRaw(Int64(I) * 10000);
  }
  if (T == varCurrency) return Currency::FromRaw(VA::I64(V));
  if (IsStrType(T)) {
    Currency C;
    if (TryStrToCurr(VA::Str(V), C)) return C;
  }
  if (IsCustomType(T)) return ToCurrency(CastViaHandler(V, varCurrency));
  double D = ToDouble(V, varCurrency);
  if (!std::isfinite(D) || std::fabs(D) >= 922337203685477.5807) VarOverflowError(T, varCurrency);
  return Currency(D);
}

double ToDate(const Variant& V) {
  TVarType T = V.Type();
  if (IsStrType(T)) {
    TDateTime D;
    if (TryStrToDateTime(VA::Str(V), D)) return D.Val;
    VarCastError(T, varDate);
  }
  if (IsCustomType(T)) return ToDate(CastViaHandler(V, varDate));
  return ToDouble(V, varDate);
}

// Any number but zero is True. Currency is tested on its raw value, so 0.0001, raw 1, is True as
// well.
bool ToBool(const Variant& V) {
  TVarType T = V.Type();
  if (IsIntType(T)) return IntValue(V) != 0;
  switch (T) {
    case varEmpty: return false;
    case varBoolean: return VA::B(V);
    case varSingle: return VA::F(V) != 0;
    case varDouble: case varDate: return VA::D(V) != 0;
    case varCurrency: return VA::I64(V) != 0;
    case varOleStr: case varString: case varUString: {
      bool B;
      if (TryStrToBool(VA::Str(V), B)) return B;
      VarCastError(T, varBoolean);
    }
    default:
      if (IsCustomType(T)) return ToBool(CastViaHandler(V, varBoolean));
      VarCastError(T, varBoolean);
  }
}

// Null has no text and ends in the cast error; VarToStrDef tests for it before calling.
String ToStr(const Variant& V, TVarType To = varUString) {
  TVarType T = V.Type();
  switch (T) {
    case varEmpty: return String();
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord:
    case varInt64: return IntToStr(VA::I64(V));
    case varUInt64: return UIntToStr(VA::U64(V));
    // Seven significant digits are about what a Single carries; printed as a Double, 0.1 would
    // show the noise of its conversion.
    case varSingle: return FloatToStrF(VA::F(V), ffGeneral, 7, 0);
    case varDouble: return FloatToStr(VA::D(V));
    case varCurrency: return CurrToStr(Currency::FromRaw(VA::I64(V)));
    case varDate: return DateTimeToStr(TDateTime(VA::D(V)));
    case varBoolean: return BoolToStr(VA::B(V), true);
    case varOleStr: case varString: case varUString: return VA::Str(V);
    default:
      if (IsCustomType(T)) return ToStr(CastViaHandler(V, varUString), To);
      VarCastError(T, To);
  }
}

// Null and Unassigned both give a null interface, although the conversions to numbers and text
// reject Null.
IPtr<IInterface> ToIntf(const Variant& V, TVarType To) {
  TVarType T = V.Type();
  if (IsIntfType(T)) return VA::Intf(V);
  if (T == varEmpty || T == varNull) return nullptr;
  VarCastError(T, To);
}

}  // namespace

Integer Variant::AsInteger() const {
  // An integer kept as one, the usual case (a field's value read into a variant), at once.
  if (FVType == varInteger) return Integer(FValue.I64);
  return Integer(CheckedInt(*this, varInteger, INT32_MIN, INT32_MAX));
}
Int64 Variant::AsInt64() const { return Int64(CheckedInt(*this, varInt64, INT64_MIN, INT64_MAX)); }
UInt64 Variant::AsUInt64() const { return UInt64(CheckedInt(*this, varUInt64, 0, Int128(UINT64_MAX))); }
Cardinal Variant::AsCardinal() const { return Cardinal(CheckedInt(*this, varLongWord, 0, UINT32_MAX)); }
Double Variant::AsDouble() const { return ToDouble(*this); }
Currency Variant::AsCurrency() const { return ToCurrency(*this); }
TDateTime Variant::AsDateTime() const { return TDateTime(ToDate(*this)); }
bool Variant::AsBoolean() const { return ToBool(*this); }
String Variant::AsString() const { return ToStr(*this); }
IPtr<IInterface> Variant::AsInterface() const { return ToIntf(*this, varUnknown); }

// The counterpart of the AnsiString constructor. Characters missing from the ANSI code page may be
// replaced, so a round trip can lose text.
AnsiString Variant::AsAnsiString() const {
  String W = ToStr(*this, varString);
  AnsiString A;
  if (!W.empty()) {
    int N = WideCharToMultiByte(CP_ACP, 0, W.data(), int(W.size()), nullptr, 0, nullptr, nullptr);
    A.resize(N);
    WideCharToMultiByte(CP_ACP, 0, W.data(), int(W.size()), A.data(), N, nullptr, nullptr);
  }
  return A;
}

// Strict: an integer of any kind is refused, even if it equals an error code.
Integer Variant::ErrorCode() const {
  if (FVType != varError) VarCastError(FVType, varError);
  return Integer(FValue.I64);
}

// The order of the tests matters. Equal kinds return first, so an array asked for as its own kind
// passes, while any other cast from or to an array raises. The custom target is asked before a
// custom source, so between two custom kinds the target's Cast decides.
Variant VarAsType(const Variant& V, TVarType AVarType) {
  TVarType T = V.Type();
  if (T == AVarType) return V;
  if ((T | AVarType) & varArray) VarCastError(T, AVarType);
  if (IsCustomType(AVarType)) {
    if (T == varNull) VarCastError(T, AVarType);
    Variant R;
    Handler(AVarType)->Cast(R, V);
    return R;
  }
  if (IsCustomType(T)) return CastViaHandler(V, AVarType);
  // Null and Unassigned turn into each other; a cast of Null to any further kind raises just
  // below.
  if (AVarType == varNull && T == varEmpty) return Null;
  if (AVarType == varEmpty && T == varNull) return Unassigned;
  if (T == varNull) VarCastError(T, AVarType);
  switch (AVarType) {
    case varEmpty: VarCastError(T, AVarType);
    case varSmallint: return VA::MakeInt(varSmallint, Int64(CheckedInt(V, AVarType, INT16_MIN, INT16_MAX)));
    case varInteger: return VA::MakeInt(varInteger, Int64(CheckedInt(V, AVarType, INT32_MIN, INT32_MAX)));
    case varShortInt: return VA::MakeInt(varShortInt, Int64(CheckedInt(V, AVarType, INT8_MIN, INT8_MAX)));
    case varByte: return VA::MakeInt(varByte, Int64(CheckedInt(V, AVarType, 0, UINT8_MAX)));
    case varWord: return VA::MakeInt(varWord, Int64(CheckedInt(V, AVarType, 0, UINT16_MAX)));
    case varLongWord: return VA::MakeInt(varLongWord, Int64(CheckedInt(V, AVarType, 0, UINT32_MAX)));
    case varInt64: return VA::MakeInt(varInt64, Int64(CheckedInt(V, AVarType, INT64_MIN, INT64_MAX)));
    case varUInt64: return Variant(static_cast<unsigned long long>(CheckedInt(V, AVarType, 0, Int128(UINT64_MAX))));
    case varSingle: {
      double D = ToDouble(V, varSingle);
      // Only a finite value too large for a Single is an overflow; infinity and NaN are carried
      // over.
      if (std::isfinite(D) && std::fabs(D) > FLT_MAX) VarOverflowError(T, varSingle);
      return VA::MakeFloat(varSingle, D);
    }
    case varDouble: return VA::MakeFloat(varDouble, ToDouble(V));
    case varDate: return VA::MakeFloat(varDate, ToDate(V));
    case varCurrency: return Variant(ToCurrency(V));
    case varBoolean: return Variant(ToBool(V));
    case varOleStr: case varString: case varUString: return VA::MakeStr(ToStr(V, AVarType), AVarType);
    case varUnknown: case varDispatch: {
      if (T == varEmpty) return VA::MakeIntf(nullptr, AVarType);
      if (!IsIntfType(T)) VarCastError(T, AVarType);
      // Dispatch needs a holder flagged as an IDispatch, so a framework interface or a plain
      // IUnknown is refused. Toward Unknown any interface passes, wrapped or not.
      auto* H = dynamic_cast<TOleInterfaceHolder*>(VA::Intf(V).Get());
      if (AVarType == varDispatch && !(H && H->IsDispatch())) VarCastError(T, AVarType);
      return VA::MakeIntf(VA::Intf(V), AVarType);
    }
    default: VarCastError(T, AVarType);
  }
}

void VarCast(Variant& Dest, const Variant& Source, TVarType AVarType) { Dest = VarAsType(Source, AVarType); }
void VarClear(Variant& V) { V.Clear(); }

// Only Null selects the default; Unassigned gives an empty text through ToStr.
String VarToStrDef(const Variant& V, const String& ADefault) { return V.IsNull() ? ADefault : ToStr(V); }
String VarToStr(const Variant& V) { return VarToStrDef(V, String()); }
String VarToWideStr(const Variant& V) { return VarToStr(V); }
TDateTime VarToDateTime(const Variant& V) { return V.AsDateTime(); }
Variant VarFromDateTime(TDateTime DateTime) { return Variant(DateTime); }

// ---- Kinds ------------------------------------------------------------------------------------

TVarType VarType(const Variant& V) { return V.Type(); }
bool VarIsType(const Variant& V, TVarType AVarType) { return V.Type() == AVarType; }
bool VarIsType(const Variant& V, std::initializer_list<TVarType> AVarTypes) {
  for (TVarType T : AVarTypes)
    if (V.Type() == T) return true;
  return false;
}
bool VarIsNull(const Variant& V) { return V.Type() == varNull; }
bool VarIsEmpty(const Variant& V) { return V.Type() == varEmpty; }
// The code is compared as well as the kind, so other Error values do not pass for an omitted
// parameter.
bool VarIsEmptyParam(const Variant& V) { return V.Type() == varError && VA::I64(V) == VA::I64(EmptyParam); }
bool VarIsError(const Variant& V) { return V.Type() == varError; }
bool VarIsArray(const Variant& V) { return V.IsArray(); }
bool VarIsOrdinal(const Variant& V) { return IsIntType(V.Type()) || V.Type() == varBoolean; }
// Currency counts as a float here although it is stored as a scaled integer. Dates do not count,
// so VarIsNumeric answers false for them.
bool VarIsFloat(const Variant& V) { return IsFloatType(V.Type()) || V.Type() == varCurrency; }
bool VarIsNumeric(const Variant& V) { return VarIsOrdinal(V) || VarIsFloat(V); }
bool VarIsStr(const Variant& V) { return IsStrType(V.Type()); }
bool VarIsCustom(const Variant& V) { return IsCustomType(V.Type()); }

// Unassigned and an interface kind holding null are clear, and custom kinds decide for themselves.
// Null is a value and is not clear.
bool VarIsClear(const Variant& V) {
  TVarType T = V.Type();
  if (T == varEmpty) return true;
  if (IsIntfType(T)) return !VA::Intf(V);
  if (IsCustomType(T)) return Handler(T)->IsClear(V);
  return false;
}

// ---- Operations -------------------------------------------------------------------------------

namespace {

bool IsWideInt(TVarType T) { return T == varInt64 || T == varUInt64; }

// Picks the narrowest of Integer, Int64 and UInt64 that holds the result, but skips Integer when
// an operand is 64-bit. So Integer 2147483647 + 1 gives the Int64 2147483648, and Int64 2 + 3
// stays an Int64.
Variant IntResult(Int128 R, TVarType LT, TVarType RT) {
  if (!IsWideInt(LT) && !IsWideInt(RT) && R >= INT32_MIN && R <= INT32_MAX) return Variant(Integer(R));
  if (R >= INT64_MIN && R <= INT64_MAX) return Variant(static_cast<long long>(R));
  if (R >= 0 && R <= Int128(UINT64_MAX)) return Variant(static_cast<unsigned long long>(R));
  RaiseOverflow();
}

// The kind passed on only labels an error; the value is not limited to 32 bits. Fractions are
// rounded half to even, so 7.5 enters an integer operation as 8.
Int128 IntOperand(const Variant& V) { return ToInt128(V, IsWideInt(V.Type()) ? V.Type() : varInteger); }

// The zero of R's kind, standing in for an Unassigned operand.
Variant ZeroLike(const Variant& R) {
  // The kind matters: Unassigned + "abc" joins to "abc", whereas a numeric zero would make
  // DoBinaryOp parse "abc" as a number and raise.
  if (IsStrType(R.Type())) return VA::MakeStr(String(), R.Type());
  if (R.Type() == varBoolean) return Variant(false);
  if (IsIntfType(R.Type())) return VA::MakeIntf(nullptr, R.Type());
  return Variant(0);
}

// Gives the left operand's handler the first chance and the right one's the second. BinaryOp
// leaves its result in its first argument, so it works on a copy.
Variant CustomBinaryOp(const Variant& L, const Variant& R, TVarOp Op) {
  TVarType Req;
  // Req is filled in by RightPromotion. When both kinds are equal that call is skipped and Req
  // must not be read, which is why the kinds are compared again below.
  if (IsCustomType(L.Type()) && (R.Type() == L.Type() || Handler(L.Type())->RightPromotion(R, Op, Req))) {
    Variant Left = L;
    Handler(L.Type())->BinaryOp(Left, R.Type() == L.Type() ? R : VarAsType(R, Req), Op);
    return Left;
  }
  if (!IsCustomType(R.Type()) || !Handler(R.Type())->LeftPromotion(L, Op, Req)) VarInvalidOp();
  Variant Left = VarAsType(L, Req);
  if (!IsCustomType(Left.Type())) VarInvalidOp();
  // The promoted left operand's handler does the work, and its kind need not be that of R; R is
  // converted when they differ.
  Handler(Left.Type())->BinaryOp(Left, Left.Type() == R.Type() ? R : VarAsType(R, Left.Type()), Op);
  return Left;
}

Variant LogicalOp(const Variant& L, const Variant& R, TVarOp Op) {
  TVarType LT = L.Type(), RT = R.Type();
  bool LB = LT == varBoolean || IsStrType(LT), RB = RT == varBoolean || IsStrType(RT);
  // Logical only if one side is Boolean and the other is Boolean or text. Two texts, or a number
  // on either side, are combined bit by bit: True and 6 gives -1 & 6, which is 6.
  if (LB && RB && (LT == varBoolean || RT == varBoolean)) {
    bool A = ToBool(L), B = ToBool(R);
    return Variant(Op == opAnd ? (A && B) : Op == opOr ? (A || B) : (A != B));
  }
  Int128 A = IntOperand(L), B = IntOperand(R);
  Int128 X = Op == opAnd ? (A & B) : Op == opOr ? (A | B) : (A ^ B);
  return IntResult(X, LT, RT);
}

// Each step relies on the ones before it. Arrays are refused, Null is passed on, custom kinds are
// handed over and Unassigned is replaced by a zero; then come joining, logic, text as number,
// integer division, floats and dates, Currency, and integers last.
Variant DoBinaryOp(const Variant& L0, const Variant& R0, TVarOp Op) {
  TVarType LT = L0.Type(), RT = R0.Type();
  if ((LT | RT) & varArray) VarInvalidOp();
  // Comes before the custom kinds and the logical operators, so Null wins over both: even False
  // and Null is Null.
  if (LT == varNull || RT == varNull) return Null;
  if (IsCustomType(LT) || IsCustomType(RT)) return CustomBinaryOp(L0, R0, Op);
  if (LT == varEmpty && RT == varEmpty) return Unassigned;
  const Variant L = LT == varEmpty ? ZeroLike(R0) : L0;
  const Variant R = RT == varEmpty ? ZeroLike(L0) : R0;
  LT = L.Type();
  RT = R.Type();
  if (IsIntfType(LT) || IsIntfType(RT) || LT == varError || RT == varError) VarInvalidOp();

  // Only addition joins texts: "2" + "3" is "23", while "2" * "3" goes on to be parsed and gives
  // 6.
  if (IsStrType(LT) && IsStrType(RT) && Op == opAdd)
    return VA::MakeStr(VA::Str(L) + VA::Str(R), LT == RT ? LT : varUString);
  if (Op == opAnd || Op == opOr || Op == opXor) return LogicalOp(L, R, Op);

  // A string meets the other operand as a number (as currency beside currency).
  if (IsStrType(LT) || IsStrType(RT)) {
    auto Num = [](const Variant& S, TVarType Other) {
      // Whatever is text becomes a number here, so the nested DoBinaryOp meets no text and the
      // recursion ends after one step.
      if (!IsStrType(S.Type())) return S;
      return Other == varCurrency ? Variant(ToCurrency(S)) : Variant(ToDouble(S));
    };
    return DoBinaryOp(Num(L, RT), Num(R, LT), Op);
  }

  // Placed before the floating branch, so Div and Mod round Double operands to integers. Division
  // truncates and the remainder follows the left sign: -7 Div 2 is -3 and -7 Mod 2 is -1.
  if (Op == opIntDivide || Op == opModulus) {
    Int128 A = IntOperand(L), B = IntOperand(R);
    if (B == 0) throw EDivByZero(L"Division by zero");
    return IntResult(Op == opIntDivide ? A / B : A % B, LT, RT);
  }

  bool HasDate = LT == varDate || RT == varDate;
  bool HasFloat = IsFloatType(LT) || IsFloatType(RT);
  if (HasDate || HasFloat) {
    double A = ToDouble(L), B = ToDouble(R), X = 0;
    switch (Op) {
      case opAdd: X = A + B; break;
      case opSubtract: X = A - B; break;
      case opMultiply: X = A * B; break;
      case opDivide:
        // Plain IEEE division would quietly return infinity or NaN. Zero by zero is reported as an
        // invalid operation, other values by zero as a division by zero.
        if (B == 0) {
          if (A == 0 || std::isnan(A)) throw EInvalidOp(L"Invalid floating point operation");
          throw EZeroDivide(L"Floating point division by zero");
        }
        X = A / B;
        break;
      default: VarInvalidOp();
    }
    // Infinity produced from finite operands is an overflow; one that was already in an operand
    // passes through.
    if (std::isinf(X) && std::isfinite(A) && std::isfinite(B)) throw EOverflow(L"Floating point overflow");
    // A date plus or minus a number stays a date. The difference of two dates is a number of days
    // and so a Double, as are products and quotients.
    bool DateResult = HasDate && (Op == opAdd || Op == opSubtract) && !(LT == varDate && RT == varDate && Op == opSubtract);
    return VA::MakeFloat(DateResult ? varDate : varDouble, X);
  }

  // Reached only with no float or date involved: Currency beside a Double was computed as Double
  // above.
  if (LT == varCurrency || RT == varCurrency) {
    Currency A = ToCurrency(L), B = ToCurrency(R);
    switch (Op) {
      case opAdd: case opSubtract: {
        // Adding the raw values in 128 bits lets an overflow be seen before the result is
        // narrowed.
        Int128 X = Op == opAdd ? Int128(A.Raw()) + B.Raw() : Int128(A.Raw()) - B.Raw();
        if (X > INT64_MAX || X < INT64_MIN) RaiseOverflow();
        return Variant(Currency::FromRaw(Int64(X)));
      }
      case opMultiply: return Variant(A * B);
      case opDivide: return Variant(A / B);
      default: VarInvalidOp();
    }
  }

  // Integers and Booleans.
  Int128 A = IntOperand(L), B = IntOperand(R);
  switch (Op) {
    case opAdd: return IntResult(A + B, LT, RT);
    case opSubtract: return IntResult(A - B, LT, RT);
    case opMultiply: return IntResult(A * B, LT, RT);
    case opDivide:
      if (B == 0) {
        if (A == 0) throw EInvalidOp(L"Invalid floating point operation");
        throw EZeroDivide(L"Floating point division by zero");
      }
      // Yields a Double even for 6 / 2; Div is the operation that keeps integers.
      return Variant(double(A) / double(B));
    default: VarInvalidOp();
  }
}

// ordUnordered is for values that differ without an order: NaN, distinct interfaces, distinct
// error codes. It makes ==, <, <= and >= all false.
enum TOrder { ordLess, ordEqual, ordGreater, ordUnordered };

// Asks only for operator<. NaN would therefore come out as equal, so DoCompare filters it
// beforehand.
template <class T>
TOrder OrderOf(const T& A, const T& B) {
  return A < B ? ordLess : B < A ? ordGreater : ordEqual;
}

TOrder FromCompareResult(TVarCompareResult R) {
  return R == crLessThan ? ordLess : R == crGreaterThan ? ordGreater : ordEqual;
}

// Collates by the user's locale, so the order can differ from that of the character codes. The
// call answers 0 on failure, and then the plain string order is used.
TOrder CompareStrings(const String& A, const String& B) {
  int R = CompareStringW(LOCALE_USER_DEFAULT, 0, A.data(), int(A.size()), B.data(), int(B.size()));
  if (R == 0) return OrderOf(A, B);
  return R == CSTR_LESS_THAN ? ordLess : R == CSTR_GREATER_THAN ? ordGreater : ordEqual;
}

TOrder DoCompare(const Variant& L0, const Variant& R0) {
  TVarType LT = L0.Type(), RT = R0.Type();
  if ((LT | RT) & varArray) VarInvalidOp();
  // Null equals itself and comes before any other value, which gives it a definite place in a
  // sort.
  if (LT == varNull || RT == varNull) return LT == RT ? ordEqual : LT == varNull ? ordLess : ordGreater;
  TVarType Req;
  TVarCompareResult CR = crEqual;
  // Stricter than CustomBinaryOp: the promotion must arrive at the handler's own kind, because
  // Compare is given two operands of that kind. If the left handler declines, the right one is
  // tried.
  if (IsCustomType(LT) && (RT == LT || (Handler(LT)->RightPromotion(R0, opCompare, Req) && Req == LT))) {
    Handler(LT)->Compare(L0, RT == LT ? R0 : VarAsType(R0, LT), CR);
    return FromCompareResult(CR);
  }
  if (IsCustomType(RT) && Handler(RT)->LeftPromotion(L0, opCompare, Req) && Req == RT) {
    Handler(RT)->Compare(VarAsType(L0, RT), R0, CR);
    return FromCompareResult(CR);
  }
  if (IsCustomType(LT) || IsCustomType(RT)) VarInvalidOp();
  if (LT == varEmpty && RT == varEmpty) return ordEqual;
  const Variant L = LT == varEmpty ? ZeroLike(R0) : L0;
  const Variant R = RT == varEmpty ? ZeroLike(L0) : R0;
  LT = L.Type();
  RT = R.Type();

  if (IsIntfType(LT) || IsIntfType(RT)) {
    if (!IsIntfType(LT) || !IsIntfType(RT)) VarCastError(IsIntfType(LT) ? RT : LT, IsIntfType(LT) ? LT : RT);
    // Two variants made from one COM object have different holders, so the wrapped pointers are
    // compared. For a framework interface the dynamic_cast finds the start of the whole object,
    // which is the same for each of its interfaces.
    auto Raw = [](const Variant& V) -> const void* {
      const IPtr<IInterface>& P = VA::Intf(V);
      if (auto* H = dynamic_cast<TOleInterfaceHolder*>(P.Get())) return H->Intf();
      return P.Get() ? dynamic_cast<const void*>(P.Get()) : nullptr;
    };
    return Raw(L) == Raw(R) ? ordEqual : ordUnordered;
  }
  if (LT == varError || RT == varError) {
    if (LT != RT) VarCastError(LT == varError ? RT : LT, varError);
    return VA::I64(L) == VA::I64(R) ? ordEqual : ordUnordered;
  }

  if (IsStrType(LT) && IsStrType(RT)) return CompareStrings(VA::Str(L), VA::Str(R));
  if (IsStrType(LT) || IsStrType(RT)) {
    TVarType Other = IsStrType(LT) ? RT : LT;
    // Text takes on the other side's kind if that is Boolean, Date or Currency, and becomes a
    // Double otherwise: "10" against 9 compares 10 with 9. Text that does not convert raises.
    TVarType As = Other == varBoolean || Other == varDate || Other == varCurrency ? Other : varDouble;
    return DoCompare(IsStrType(LT) ? VarAsType(L, As) : L, IsStrType(RT) ? VarAsType(R, As) : R);
  }
  // Handled apart because False must come before True; as numbers True is -1 and would come first.
  if (LT == varBoolean && RT == varBoolean) return OrderOf(VA::B(L), VA::B(R));

  bool LI = IsIntType(LT) || LT == varBoolean, RI = IsIntType(RT) || RT == varBoolean;
  // A Boolean beside an integer counts as -1 or 0, so True equals -1 and not 1.
  if (LI && RI) return OrderOf(ToInt128(L, varInt64), ToInt128(R, varInt64));
  if ((LT == varCurrency || LI) && (RT == varCurrency || RI)) {
    // Integers are scaled to ten-thousandths to meet the raw Currency: 2 becomes 20000 against
    // 25000 for 2.5, with no rounding through double.
    auto Scaled = [](const Variant& V, bool IsInt) { return IsInt ? ToInt128(V, varInt64) * 10000 : Int128(VA::I64(V)); };
    return OrderOf(Scaled(L, LI), Scaled(R, RI));
  }
  double A = ToDouble(L), B = ToDouble(R);
  if (std::isnan(A) || std::isnan(B)) return ordUnordered;
  return OrderOf(A, B);
}

}  // namespace

Variant operator+(const Variant& L, const Variant& R) { return DoBinaryOp(L, R, opAdd); }
Variant operator-(const Variant& L, const Variant& R) { return DoBinaryOp(L, R, opSubtract); }
Variant operator*(const Variant& L, const Variant& R) { return DoBinaryOp(L, R, opMultiply); }
Variant operator/(const Variant& L, const Variant& R) { return DoBinaryOp(L, R, opDivide); }
Variant operator%(const Variant& L, const Variant& R) { return DoBinaryOp(L, R, opModulus); }
Variant Div(const Variant& L, const Variant& R) { return DoBinaryOp(L, R, opIntDivide); }
Variant Mod(const Variant& L, const Variant& R) { return DoBinaryOp(L, R, opModulus); }
Variant operator&(const Variant& L, const Variant& R) { return DoBinaryOp(L, R, opAnd); }
Variant operator|(const Variant& L, const Variant& R) { return DoBinaryOp(L, R, opOr); }
Variant operator^(const Variant& L, const Variant& R) { return DoBinaryOp(L, R, opXor); }

Variant operator-(const Variant& V) {
  TVarType T = V.Type();
  if (T & varArray) VarInvalidOp();
  if (T == varNull || T == varEmpty) return V;
  if (IsCustomType(T)) {
    Variant R = V;
    Handler(T)->UnaryOp(R, opNegate);
    return R;
  }
  // IntResult widens where needed: negating the Integer -2147483648 gives an Int64. Negating True
  // gives 1.
  if (IsIntType(T) || T == varBoolean) return IntResult(-IntOperand(V), T, T);
  if (T == varCurrency) return Variant(-Currency::FromRaw(VA::I64(V)));
  if (T == varSingle || T == varDouble || T == varDate) return VA::MakeFloat(T, -ToDouble(V));
  if (IsStrType(T)) return Variant(-ToDouble(V));
  VarInvalidOp();
}

Variant operator~(const Variant& V) {
  TVarType T = V.Type();
  if (T & varArray) VarInvalidOp();
  if (T == varNull) return V;
  if (IsCustomType(T)) {
    Variant R = V;
    Handler(T)->UnaryOp(R, opNot);
    return R;
  }
  if (T == varBoolean) return Variant(!VA::B(V));
  if (IsStrType(T)) {
    Int64 I;
    bool B;
    // Text that reads as an integer is inverted bit by bit below, so "5" gives -6; only other text
    // is tried as a Boolean word.
    if (!TryStrToInt64(VA::Str(V), I) && TryStrToBool(VA::Str(V), B)) return Variant(!B);
  }
  if (T == varEmpty) return Variant(-1);
  return IntResult(~IntOperand(V), T, T);
}

bool operator==(const Variant& L, const Variant& R) {
  // Settled before DoCompare, which refuses arrays, so comparing an array with Null answers false
  // and does not raise.
  if (L.IsNull() || R.IsNull()) return L.IsNull() && R.IsNull();
  return DoCompare(L, R) == ordEqual;
}
bool operator<(const Variant& L, const Variant& R) { return DoCompare(L, R) == ordLess; }
bool operator<=(const Variant& L, const Variant& R) {
  TOrder O = DoCompare(L, R);
  return O == ordLess || O == ordEqual;
}
// Not written as the negation of <, since for an unordered pair both must be false.
bool operator>=(const Variant& L, const Variant& R) {
  TOrder O = DoCompare(L, R);
  return O == ordGreater || O == ordEqual;
}

// Unassigned and Null equal only their own kind here. So Unassigned differs from 0, while
// operator== treats it as a zero and finds them equal.
TVariantRelationship VarCompareValue(const Variant& A, const Variant& B) {
  TVarType AT = A.Type(), BT = B.Type();
  if (AT == varEmpty || AT == varNull) return AT == BT ? vrEqual : vrNotEqual;
  if (BT == varEmpty || BT == varNull) return vrNotEqual;
  switch (DoCompare(A, B)) {
    case ordLess: return vrLessThan;
    case ordEqual: return vrEqual;
    case ordGreater: return vrGreaterThan;
    default: return vrNotEqual;
  }
}

bool VarSameValue(const Variant& A, const Variant& B) {
  TVarType AT = A.Type(), BT = B.Type();
  if (AT == varEmpty || AT == varNull) return AT == BT;
  if (BT == varEmpty || BT == varNull) return false;
  return DoCompare(A, B) == ordEqual;
}

// ---- Arrays -----------------------------------------------------------------------------------

namespace {

Variant ReadRaw(const TVarArrayData& A, size_t I) {
  const Byte* P = A.Raw.data() + I * A.ElemSize;
  // Raw is a plain byte buffer, so the value is copied out rather than read through a cast
  // pointer. Sample only supplies the type.
  auto Get = [P](auto Sample) {
    decltype(Sample) X;
    std::memcpy(&X, P, sizeof X);
    return X;
  };
  switch (A.ElemType) {
    case varShortInt: return Variant(Get((signed char)0));
    case varByte: return Variant(Get((unsigned char)0));
    case varSmallint: return Variant(Get((short)0));
    case varWord: return Variant(Get((unsigned short)0));
    case varBoolean: return Variant(Get((short)0) != 0);
    case varInteger: return Variant(Get(0));
    case varLongWord: return Variant(Get(0u));
    case varError: return Variant::FromError(Get(0));
    case varSingle: return Variant(Get(0.0f));
    case varDouble: return Variant(Get(0.0));
    case varDate: return Variant(TDateTime(Get(0.0)));
    case varCurrency: return Variant(Currency::FromRaw(Get(Int64(0))));
    case varInt64: return Variant(static_cast<long long>(Get(Int64(0))));
    case varUInt64: return Variant(static_cast<unsigned long long>(Get(UInt64(0))));
    default: RaiseBadType();
  }
}

void WriteRaw(TVarArrayData& A, size_t I, const Variant& Value) {
  Byte* P = A.Raw.data() + I * A.ElemSize;
  // The conversion comes before any write, so a value that does not convert leaves the element as
  // it was.
  Variant V = VarAsType(Value, A.ElemType);
  auto Put = [P](auto X) { std::memcpy(P, &X, sizeof X); };
  switch (A.ElemType) {
    case varShortInt: case varByte: case varSmallint: case varWord: case varInteger: case varLongWord:
    case varInt64: case varUInt64: case varCurrency: case varError: {
      Int64 Bits = VA::I64(V);
      std::memcpy(P, &Bits, A.ElemSize);  // little-endian: the low bytes hold the value
      break;
    }
    // Stored as 16-bit -1 or 0, the form a SAFEARRAY of Booleans uses.
    case varBoolean: Put(short(VA::B(V) ? -1 : 0)); break;
    case varSingle: Put(VA::F(V)); break;
    case varDouble: case varDate: Put(VA::D(V)); break;
    default: RaiseBadType();
  }
}

// Turns one index per dimension into a position, leftmost fastest. With bounds 0..2 and 1..4, the
// index (2, 3) has offsets 2 and 2 and strides 1 and 3, giving 2 + 2 * 3 = 8. A wrong number of
// indices raises like one out of range.
size_t LinearIndex(const TVarArrayData& A, const Integer* Indices, size_t N) {
  if (N != A.Bounds.size()) RaiseBadIndex();
  size_t Linear = 0, Stride = 1;
  for (size_t D = 0; D < N; ++D) {
    // Subtracted in 64 bits, so extreme indices and low bounds cannot overflow before the check.
    Int64 Off = Int64(Indices[D]) - A.Bounds[D].LowBound;
    if (Off < 0 || Off >= A.Bounds[D].ElementCount) RaiseBadIndex();
    Linear += size_t(Off) * Stride;
    Stride *= size_t(A.Bounds[D].ElementCount);
  }
  return Linear;
}

Variant GetElement(const TVarArrayData& A, size_t I) { return A.ElemSize ? ReadRaw(A, I) : A.Items[I]; }

// An array of Variants keeps the value's own kind; any other converts it, so 5 put into an array
// of strings is stored as "5".
void PutElement(TVarArrayData& A, size_t I, const Variant& Value) {
  if (A.ElemSize) WriteRaw(A, I, Value);
  else if (A.ElemType == varVariant) A.Items[I] = Value;
  else A.Items[I] = VarAsType(Value, A.ElemType);
}

// Bounds holds a low and a high bound for each dimension: {0, 2, 1, 4} makes 3 by 4. A high bound
// one below the low one makes an empty dimension; anything lower is refused.
std::shared_ptr<TVarArrayData> NewArray(const Integer* Bounds, size_t N, TVarType ElemType) {
  if (N == 0 || N % 2 != 0) throw EVariantArrayCreateError(L"Error creating variant or safe array");
  if (!IsValidArrayElemType(ElemType)) RaiseBadType();
  auto A = std::make_shared<TVarArrayData>();
  A->ElemType = ElemType;
  A->ElemSize = ElementSize(ElemType);
  for (size_t I = 0; I < N; I += 2) {
    Int64 Count = Int64(Bounds[I + 1]) - Bounds[I] + 1;
    if (Count < 0) throw EVariantArrayCreateError(L"Error creating variant or safe array");
    A->Bounds.push_back({Integer(Count), Bounds[I]});
  }
  A->Resize(A->Count());
  // Text and interface elements start as an empty text or a null interface of their kind.
  // ArrayToOle depends on this when it reads their payload without testing it.
  if (!A->ElemSize && ElemType != varVariant)
    for (auto& E : A->Items) E = VarAsType(Unassigned, ElemType == varDispatch ? varUnknown : ElemType);
  if (ElemType == varDispatch)
    for (auto& E : A->Items) E = VA::MakeIntf(nullptr, varDispatch);
  return A;
}

}  // namespace

Variant VarArrayCreate(std::initializer_list<Integer> Bounds, TVarType AVarType) {
  return VA::MakeArray(NewArray(Bounds.begin(), Bounds.size(), AVarType));
}

Variant VarArrayCreate(const std::vector<Integer>& Bounds, TVarType AVarType) {
  return VA::MakeArray(NewArray(Bounds.data(), Bounds.size(), AVarType));
}

Variant VarArrayOf(const std::vector<Variant>& Values) {
  // An empty list gives the bounds 0..-1, a valid array with no elements.
  Integer B[2] = {0, Integer(Values.size()) - 1};
  auto A = NewArray(B, 2, varVariant);
  A->Items = Values;
  return VA::MakeArray(A);
}

Variant VarArrayOf(std::initializer_list<Variant> Values) { return VarArrayOf(std::vector<Variant>(Values)); }

Integer VarArrayDimCount(const Variant& A) { return A.IsArray() ? Integer(VA::Arr(A).Bounds.size()) : 0; }

namespace {
// Dimensions are counted from 1, so 0 is out of range. A variant that is no array raises inside
// Arr.
const TVarArrayBound& DimBound(const Variant& A, Integer Dim) {
  const TVarArrayData& D = VA::Arr(A);
  if (Dim < 1 || Dim > Integer(D.Bounds.size())) RaiseBadIndex();
  return D.Bounds[Dim - 1];
}
}  // namespace

Integer VarArrayLowBound(const Variant& A, Integer Dim) { return DimBound(A, Dim).LowBound; }
// For an empty dimension this is one below the low bound, so a loop from low to high does not run.
Integer VarArrayHighBound(const Variant& A, Integer Dim) {
  const TVarArrayBound& B = DimBound(A, Dim);
  return B.LowBound + B.ElementCount - 1;
}

// Only the last dimension can change. It varies slowest, so the elements that remain keep their
// positions and nothing has to be moved.
void VarArrayRedim(Variant& A, Integer HighBound) {
  TVarArrayData& D = VA::MutArr(A);
  if (D.LockCount > 0) throw EVariantArrayLockedError(L"Variant or safe array is locked");
  TVarArrayBound& Last = D.Bounds.back();
  Int64 Count = Int64(HighBound) - Last.LowBound + 1;
  if (Count < 0) throw EVariantArrayCreateError(L"Error creating variant or safe array");
  // Counted before the bound changes: from this position on the elements are new and need the
  // starting value of their kind, as in NewArray.
  size_t Old = D.Count();
  Last.ElementCount = Integer(Count);
  D.Resize(D.Count());
  if (!D.ElemSize && D.ElemType != varVariant)
    for (size_t I = Old; I < D.Items.size(); ++I)
      D.Items[I] = D.ElemType == varDispatch ? VA::MakeIntf(nullptr, varDispatch) : VarAsType(Unassigned, D.ElemType);
}

Variant VarArrayGet(const Variant& A, std::initializer_list<Integer> Indices) {
  const TVarArrayData& D = VA::Arr(A);
  return GetElement(D, LinearIndex(D, Indices.begin(), Indices.size()));
}

void VarArrayPut(Variant& A, const Variant& Value, std::initializer_list<Integer> Indices) {
  TVarArrayData& D = VA::MutArr(A);
  PutElement(D, LinearIndex(D, Indices.begin(), Indices.size()), Value);
}

// Returns the address of the first element: raw values or Variants, depending on the element kind.
// Locks nest, and each needs its own VarArrayUnlock before the array can be resized.
Pointer VarArrayLock(Variant& A) {
  TVarArrayData& D = VA::MutArr(A);
  ++D.LockCount;
  return D.ElemSize ? static_cast<Pointer>(D.Raw.data()) : static_cast<Pointer>(D.Items.data());
}

void VarArrayUnlock(Variant& A) {
  TVarArrayData& D = VA::MutArr(A);
  if (D.LockCount <= 0) throw EVariantNotImplError(L"Variant or safe array is not locked");
  --D.LockCount;
}

TVarType VarArrayElementType(const Variant& A) { return VA::Arr(A).ElemType; }

Variant Variant::operator[](Integer Index) const { return VarArrayGet(*this, {Index}); }
// Indexing a non-const variant gives a proxy that remembers the place, so an assignment goes to
// VarArrayPut and a read to VarArrayGet. With its single index it serves one-dimensional arrays;
// others raise.
TVarArrayElement Variant::operator[](Integer Index) { return TVarArrayElement(*this, Index); }
TVarArrayElement::operator Variant() const { return VarArrayGet(FOwner, {FIndex}); }
TVarArrayElement& TVarArrayElement::operator=(const Variant& Value) {
  VarArrayPut(FOwner, Value, {FIndex});
  return *this;
}

// ---- Custom kinds -----------------------------------------------------------------------------

TCustomVariantType::TCustomVariantType(const String& AName) : FName(AName) {
  std::lock_guard<std::mutex> G(RegistryLock());
  auto& R = VariantTypeRegistry();
  // The code is the handler's position in the registry and so depends on the order of
  // construction.
  FVarType = TVarType(CFirstUserType + R.size());
  R.push_back(this);
}

TCustomVariantType::~TCustomVariantType() {
  std::lock_guard<std::mutex> G(RegistryLock());
  auto& R = VariantTypeRegistry();
  size_t I = FVarType - CFirstUserType;
  // The slot is emptied, not removed: removing it would shift the later handlers away from the
  // positions their codes stand for.
  if (I < R.size() && R[I] == this) R[I] = nullptr;
}

// The lock covers the lookup alone, so a handler must stay alive while callers use the pointer
// they received.
bool FindCustomVariantType(TVarType AVarType, TCustomVariantType*& CustomVariantType) {
  std::lock_guard<std::mutex> G(RegistryLock());
  auto& R = VariantTypeRegistry();
  // Wraps to a huge number for a code below the first custom one; the range test in the next line
  // comes first and rejects it.
  size_t I = size_t(AVarType) - CFirstUserType;
  CustomVariantType = AVarType >= CFirstUserType && I < R.size() ? R[I] : nullptr;
  return CustomVariantType != nullptr;
}

bool TCustomVariantType::IsClear(const Variant&) const { return false; }
// The base class refuses each cast and operation with an error, so a kind overrides just what it
// supports.
void TCustomVariantType::Cast(Variant&, const Variant& Source) const { RaiseCastError(Source.Type(), FVarType); }
void TCustomVariantType::CastTo(Variant&, const Variant& Source, TVarType AVarType) const {
  RaiseCastError(Source.Type(), AVarType);
}
void TCustomVariantType::BinaryOp(Variant&, const Variant&, TVarOp) const { RaiseInvalidOp(); }
void TCustomVariantType::UnaryOp(Variant&, TVarOp) const { RaiseInvalidOp(); }
void TCustomVariantType::Compare(const Variant&, const Variant&, TVarCompareResult&) const { RaiseInvalidOp(); }
// By default a handler accepts any partner and asks for its conversion to its own kind; whether
// that is possible shows when the conversion runs.
bool TCustomVariantType::LeftPromotion(const Variant&, TVarOp, TVarType& RequiredVarType) const {
  RequiredVarType = FVarType;
  return true;
}
bool TCustomVariantType::RightPromotion(const Variant&, TVarOp, TVarType& RequiredVarType) const {
  RequiredVarType = FVarType;
  return true;
}
void TCustomVariantType::RaiseCastError(TVarType From, TVarType To) const { VarCastError(From, To); }
void TCustomVariantType::RaiseInvalidOp() const { VarInvalidOp(); }

// ---- OLE --------------------------------------------------------------------------------------

namespace {

// The text kinds all travel as BSTR. The codes of the others coincide with OLE's, so a cast is
// enough.
VARTYPE OleElemType(TVarType T) { return IsStrType(T) ? VT_BSTR : T == varVariant ? VT_VARIANT : VARTYPE(T); }

// The caller owns the result. The length is passed along, so characters after an embedded null
// survive.
BSTR AllocBStr(const String& S) {
  BSTR B = SysAllocStringLen(S.data(), UINT(S.size()));
  if (!B) throw EVariantOutOfMemoryError(L"Out of memory");
  return B;
}

// The pointer is borrowed. A framework interface has no COM object behind it and raises a cast
// error.
IUnknown* OleIntf(const Variant& V) {
  const IPtr<IInterface>& P = VA::Intf(V);
  if (!P) return nullptr;
  auto* H = dynamic_cast<TOleInterfaceHolder*>(P.Get());
  if (!H) VarCastError(V.Type(), varDispatch);
  return H->Intf();
}

// Keeps the array's data locked for the life of this object, and unlocks it when an exception
// passes too. A locked SAFEARRAY cannot be destroyed, so the guard has to end before
// SafeArrayDestroy runs.
struct TSafeArrayAccess {
  SAFEARRAY* Psa;
  void* Data = nullptr;
  explicit TSafeArrayAccess(SAFEARRAY* P) : Psa(P) {
    if (FAILED(SafeArrayAccessData(Psa, &Data))) throw EVariantError(L"Variant or safe array is locked");
  }
  ~TSafeArrayAccess() { SafeArrayUnaccessData(Psa); }
};

SAFEARRAY* ArrayToOle(const Variant& Source) {
  const TVarArrayData& A = VA::Arr(Source);
  VARTYPE Vt = OleElemType(A.ElemType);
  std::vector<SAFEARRAYBOUND> B;
  for (const auto& Bd : A.Bounds) B.push_back({ULONG(Bd.ElementCount), LONG(Bd.LowBound)});
  SAFEARRAY* Psa = SafeArrayCreate(Vt, UINT(B.size()), B.data());
  if (!Psa) throw EVariantArrayCreateError(L"Error creating variant or safe array");
  try {
    TSafeArrayAccess Acc(Psa);
    size_t N = A.Count();
    // Element widths and order are the same on both sides, so the raw values go over in one block.
    if (A.ElemSize) std::memcpy(Acc.Data, A.Raw.data(), A.Raw.size());
    else
      for (size_t I = 0; I < N; ++I) {
        if (Vt == VT_BSTR) static_cast<BSTR*>(Acc.Data)[I] = AllocBStr(VA::Str(A.Items[I]));
        else if (Vt == VT_VARIANT) VariantToOle(A.Items[I], static_cast<VARIANT*>(Acc.Data)[I]);
        else if (IUnknown* U = OleIntf(A.Items[I])) {
          // The SAFEARRAY releases its interfaces when destroyed and so needs a reference of its
          // own.
          U->AddRef();
          static_cast<IUnknown**>(Acc.Data)[I] = U;
        }
      }
  } catch (...) {
    // Also frees the elements filled so far; the rest are still zero from SafeArrayCreate.
    SafeArrayDestroy(Psa);
    throw;
  }
  return Psa;
}

// Writes the 96-bit mantissa as decimal text and lets the BCD parser read it. Mantissa 1234 with
// scale 2 gives "12.34"; 5 with scale 3 is padded to "0005" and becomes "0.005".
Variant DecimalToVariant(const DECIMAL& D) {
  unsigned __int128 M = (unsigned __int128)D.Hi32 << 64 | D.Lo64;
  String Digits;
  // Tested at the end, so that a zero mantissa still yields one digit.
  do {
    Digits.insert(Digits.begin(), wchar_t(L'0' + int(M % 10)));
    M /= 10;
  } while (M);
  if (D.scale > 0) {
    while (Digits.size() <= D.scale) Digits.insert(Digits.begin(), L'0');
    Digits.insert(Digits.size() - D.scale, 1, L'.');
  }
  if (D.sign & DECIMAL_NEG) Digits.insert(Digits.begin(), L'-');
  TBcd Bcd;
  // The point was written by hand above, so it must be read with invariant settings and not with
  // the user's decimal separator.
  if (!TryStrToBcd(Digits, Bcd, TFormatSettings::Invariant())) VarCastError(14, VarFMTBcd());
  return VarFMTBcdCreate(Bcd);
}

// P is the address of the value itself, be it inside a VARIANT, behind a reference or in an array,
// so one switch serves all three.
Variant ScalarFromOle(VARTYPE Vt, const void* P) {
  auto Get = [P](auto Sample) {
    decltype(Sample) X;
    std::memcpy(&X, P, sizeof X);
    return X;
  };
  switch (Vt) {
    case VT_EMPTY: return Unassigned;
    case VT_NULL: return Null;
    case VT_I2: return Variant(Get((short)0));
    case VT_I4: case VT_INT: return Variant(Get(0));
    case VT_R4: return Variant(Get(0.0f));
    case VT_R8: return Variant(Get(0.0));
    case VT_CY: return Variant(Currency::FromRaw(Get(Int64(0))));
    case VT_DATE: return Variant(TDateTime(Get(0.0)));
    case VT_BSTR: {
      BSTR B = Get(BSTR(nullptr));
      // A null BSTR stands for an empty text. The characters are copied and the source keeps its
      // string.
      return VA::MakeStr(B ? String(B, SysStringLen(B)) : String(), varOleStr);
    }
    case VT_DISPATCH: return Variant::FromOleDispatch(Get((IDispatch*)nullptr));
    case VT_UNKNOWN: return Variant::FromOleUnknown(Get((IUnknown*)nullptr));
    case VT_ERROR: return Variant::FromError(Get(0));
    case VT_BOOL: return Variant(Get(VARIANT_BOOL(0)) != 0);
    case VT_VARIANT: return OleToVariant(*static_cast<const VARIANT*>(P));
    case VT_DECIMAL: return DecimalToVariant(*static_cast<const DECIMAL*>(P));
    case VT_I1: return Variant(Get((signed char)0));
    case VT_UI1: return Variant(Get((unsigned char)0));
    case VT_UI2: return Variant(Get((unsigned short)0));
    case VT_UI4: case VT_UINT: return Variant(Get(0u));
    case VT_I8: return Variant(static_cast<long long>(Get(Int64(0))));
    case VT_UI8: return Variant(static_cast<unsigned long long>(Get(UInt64(0))));
    default: RaiseBadType();
  }
}

Variant ArrayFromOle(VARTYPE Vt, SAFEARRAY* Psa) {
  // A null array has no bounds to rebuild and becomes Unassigned.
  if (!Psa) return Unassigned;
  TVarType ElemType;
  switch (Vt) {
    case VT_BSTR: ElemType = varOleStr; break;
    // A Decimal has no raw form among the array kinds, so each element becomes a variant of its
    // own.
    case VT_VARIANT: case VT_DECIMAL: ElemType = varVariant; break;
    case VT_INT: ElemType = varInteger; break;
    case VT_UINT: ElemType = varLongWord; break;
    default:
      ElemType = TVarType(Vt);
      if (!IsValidArrayElemType(ElemType) || IsStrType(ElemType)) RaiseBadType();
  }
  UINT Dims = SafeArrayGetDim(Psa);
  std::vector<Integer> Bounds;
  // SAFEARRAY dimensions are counted from 1, leftmost first, which is the order NewArray expects.
  for (UINT D = 1; D <= Dims; ++D) {
    LONG Lo = 0, Hi = -1;
    SafeArrayGetLBound(Psa, D, &Lo);
    SafeArrayGetUBound(Psa, D, &Hi);
    Bounds.push_back(Lo);
    Bounds.push_back(Hi);
  }
  auto A = NewArray(Bounds.data(), Bounds.size(), ElemType);
  size_t N = A->Count();
  // With no elements there is nothing to copy, so the data is not locked.
  if (N == 0) return VA::MakeArray(A);
  TSafeArrayAccess Acc(Psa);
  if (A->ElemSize) std::memcpy(A->Raw.data(), Acc.Data, A->Raw.size());
  else
    for (size_t I = 0; I < N; ++I) {
      if (Vt == VT_BSTR) A->Items[I] = ScalarFromOle(VT_BSTR, static_cast<BSTR*>(Acc.Data) + I);
      else if (Vt == VT_VARIANT) A->Items[I] = OleToVariant(static_cast<VARIANT*>(Acc.Data)[I]);
      else if (Vt == VT_DECIMAL) A->Items[I] = DecimalToVariant(static_cast<DECIMAL*>(Acc.Data)[I]);
      else A->Items[I] = ScalarFromOle(Vt, static_cast<IUnknown**>(Acc.Data) + I);
    }
  return VA::MakeArray(A);
}

}  // namespace

// Dest is taken as uninitialised: VariantInit frees nothing, so earlier content must be cleared by
// the caller, who also owns the result.
void VariantToOle(const Variant& Source, tagVARIANT& Dest) {
  VariantInit(&Dest);
  TVarType T = Source.Type();
  if (T & varArray) {
    SAFEARRAY* Psa = ArrayToOle(Source);
    // The type is written only after the array is built. Should building it raise, Dest is still a
    // valid empty VARIANT.
    Dest.vt = VT_ARRAY | OleElemType(T & varTypeMask);
    Dest.parray = Psa;
    return;
  }
  if (IsCustomType(T)) {
    // OLE does not know the custom kinds, so they travel as their text.
    Dest.bstrVal = AllocBStr(VarToStr(Source));
    Dest.vt = VT_BSTR;
    return;
  }
  switch (T) {
    case varEmpty: case varNull: break;
    case varSmallint: Dest.iVal = SHORT(VA::I64(Source)); break;
    case varInteger: Dest.lVal = LONG(VA::I64(Source)); break;
    case varSingle: Dest.fltVal = VA::F(Source); break;
    case varDouble: Dest.dblVal = VA::D(Source); break;
    case varCurrency: Dest.cyVal.int64 = VA::I64(Source); break;
    case varDate: Dest.date = VA::D(Source); break;
    case varOleStr: case varString: case varUString:
      Dest.bstrVal = AllocBStr(VA::Str(Source));
      Dest.vt = VT_BSTR;
      return;
    case varDispatch: case varUnknown: {
      IUnknown* U = OleIntf(Source);
      // The VARIANT gets its own reference, which VariantClear will release.
      if (U) U->AddRef();
      Dest.punkVal = U;
      break;
    }
    case varError: Dest.scode = SCODE(VA::I64(Source)); break;
    case varBoolean: Dest.boolVal = VA::B(Source) ? VARIANT_TRUE : VARIANT_FALSE; break;
    case varShortInt: Dest.cVal = CHAR(VA::I64(Source)); break;
    case varByte: Dest.bVal = BYTE(VA::I64(Source)); break;
    case varWord: Dest.uiVal = USHORT(VA::I64(Source)); break;
    case varLongWord: Dest.ulVal = ULONG(VA::I64(Source)); break;
    case varInt64: Dest.llVal = VA::I64(Source); break;
    case varUInt64: Dest.ullVal = VA::U64(Source); break;
    default: VarCastError(T, varVariant);
  }
  // The kinds that come this far have the same codes in OLE, Null included, so the tag is copied
  // as it is.
  Dest.vt = VARTYPE(T);
}

Variant OleToVariant(const tagVARIANT& Source) {
  VARTYPE Vt = Source.vt;
  VARTYPE Base = Vt & VT_TYPEMASK;
  // Tested before the plain reference, since an array by reference carries both flags and needs
  // one more step through a pointer.
  if (Vt & VT_ARRAY) return ArrayFromOle(Base, (Vt & VT_BYREF) ? *Source.pparray : Source.parray);
  if (Vt & VT_BYREF) {
    if (!Source.byref) return Null;
    return ScalarFromOle(Base, Source.byref);
  }
  // A VARIANT may hold another one only by reference, and that case was handled above.
  if (Base == VT_VARIANT) RaiseBadType();
  // A DECIMAL overlays the whole VARIANT with its type field, so it cannot be read from the
  // address that serves the other kinds.
  if (Base == VT_DECIMAL) return DecimalToVariant(Source.decVal);
  // The members of the union share one address, so that of llVal serves any of them.
  return ScalarFromOle(Base, &Source.llVal);
}

::IUnknown* VarToOleUnknown(const Variant& V) {
  if (!IsIntfType(V.Type())) return nullptr;
  // Null for a framework interface as well. The pointer is borrowed: no reference is added.
  auto* H = dynamic_cast<TOleInterfaceHolder*>(VA::Intf(V).Get());
  return H ? H->Intf() : nullptr;
}

::IDispatch* VarToOleDispatch(const Variant& V) {
  if (!IsIntfType(V.Type())) return nullptr;
  auto* H = dynamic_cast<TOleInterfaceHolder*>(VA::Intf(V).Get());
  // The flag set when the value was made is what justifies the static downcast from IUnknown.
  return H && H->IsDispatch() ? static_cast<IDispatch*>(H->Intf()) : nullptr;
}

// ---- Format's variant arguments ---------------------------------------------------------------

namespace {
String FormatVariantArg(const Variant& V) { return VarToStr(V); }
// Initialised for its side effect: it installs the hook during static initialisation, so Format
// can print variants with no explicit setup call.
const bool FormatHookSet = (FormatVariantArgHook = &FormatVariantArg, true);
}  // namespace
