// The interpreter of filter and aggregate byte code. The layout is the one ExprParser.cpp writes:
// a 10-byte header whose bytes 8-9 give the start of the literal area, nodes addressed by their
// offset from byte 10, literals by their offset from the literal area.

#include "kvlib/memtable/memtabledata/ExprEvaluator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cwchar>

#include "framework/FMTBcd.h"
#include "framework/SqlTimSt.h"
#include "framework/SysUtils.h"
#include "framework/WinApi.h"
#include "kvlib/foundation/TextCaseKv.h"
#include "kvlib/foundation/ToolCtrlsKv.h"
#include "kvlib/memtable/memtabledata/Collation.h"
#include "kvlib/memtable/memtabledata/RecordLayout.h"
#include "kvlib/memtable/memtabledata/Records.h"
#include "kvlib/memtable/memtabledata/RecordsView.h"

namespace ExprEvaluatorKv {

const wchar_t* const SOperatorNotSupported = L"Operator <%d:%d> not supported.";
const wchar_t* const SUnsupportedFunction = L"Unsupported function: %s";
const wchar_t* const SIncorrectArgCount = L"Incorrect number of arguments in function <%s>";
const wchar_t* const SUnsupportedDataType = L"Unsupported data type: [%d].";
const wchar_t* const SBadByteCode = L"Invalid filter byte code at offset %d";
const wchar_t* const SBadFieldNumber = L"Field '%s' cannot be used in a filter expression";
const wchar_t* const SAggregateNeedsView = L"Aggregate function %s needs a records view";
const wchar_t* const STooDeep = L"Filter byte code nests too deep";

constexpr size_t HeaderSize = 10;
// The parser nests at most 256 levels; hand-made code that loops on itself stops here.
constexpr Integer MaxDepth = 2048;
// Below this depth no stack check is made; above it each node checks that the thread's stack keeps
// StackReserve bytes, since a deep enough tree of calls and operators overflows before MaxDepth.
constexpr Integer CheckedDepth = 64;
constexpr uintptr_t StackReserve = 64 * 1024;

// The lowest address this thread's stack may use for a node, the reserve kept below it.
uintptr_t StackFloor() {
  thread_local const uintptr_t Floor = [] {
    MEMORY_BASIC_INFORMATION M{};
    VirtualQuery(&M, &M, sizeof M);
    return uintptr_t(M.AllocationBase) + StackReserve;
  }();
  return Floor;
}

// Field-type numbers that the unsupported constant codes map to.
Integer UnsupportedTypeOf(Word Code) {
  switch (Code) {
    case 3: return 15;
    case 9: return 12;
    case 15: return 13;
    case 20: return 26;
    case 21: return 27;
    case 22: return 28;
    case 23: return 29;
    default: return Code;
  }
}

bool IsNumericVar(const Variant& V) {
  switch (VarType(V)) {
    case varSmallint: case varInteger: case varSingle: case varDouble: case varCurrency: case varDate:
    case varBoolean: case varShortInt: case varByte: case varWord: case varLongWord: case varInt64:
      return true;
    default:
      return VarIsFMTBcd(V);
  }
}

Variant DateVar(TDateTime D) { return Variant(DateTimeWithoutMSec(D)); }

// Text of a value for the string operations: Null gives ''.
String TextOf(const Variant& V) { return VarIsStr(V) ? V.AsString() : VarToStr(V); }

String TrimChars(const String& S, const String& TrimText, bool Left, bool Right) {
  if (TrimText.size() != 1) return S;
  Char C = TrimText[0];
  size_t B = 0, E = S.size();
  if (Left)
    while (B < E && S[B] == C) ++B;
  if (Right)
    while (E > B && S[E - 1] == C) --E;
  return S.substr(B, E - B);
}

}  // namespace ExprEvaluatorKv

Integer CompareVarStrings(const Variant& A, const Variant& B, Integer PartialLength, bool IgnoreCase) {
  String SA = ExprEvaluatorKv::TextOf(A), SB = ExprEvaluatorKv::TextOf(B);
  if (PartialLength > 0) {
    if (Integer(SA.size()) > PartialLength) SA.resize(size_t(PartialLength));
    if (Integer(SB.size()) > PartialLength) SB.resize(size_t(PartialLength));
  }
  Integer R = IgnoreCase ? TextCompareNoCaseKv(SA, SB) : TextCompareWithCaseKv(SA, SB);
  return R < 0 ? -1 : (R > 0 ? 1 : 0);
}

namespace ExprEvaluatorKv {

void ReplaceAllRepeated(String& S, const wchar_t* From, const wchar_t* To) {
  size_t FromLen = std::wcslen(From);
  for (;;) {
    size_t P = S.find(From);
    if (P == String::npos) return;
    while (P != String::npos) {
      S.replace(P, FromLen, To);
      P = S.find(From, P);
    }
  }
}

// The wildcards normalised: a_% means a% (kept as the table has always done).
String NormalLikePattern(const String& APattern) {
  String Pattern = APattern;
  ReplaceAllRepeated(Pattern, L"%%", L"%");
  ReplaceAllRepeated(Pattern, L"_%", L"%");
  ReplaceAllRepeated(Pattern, L"%_", L"%");
  return Pattern;
}

}  // namespace ExprEvaluatorKv

bool IsLikeMatch(const String& AText, const String& APattern, bool IgnoreCase) {
  if (AText == APattern) return true;
  String Pattern = ExprEvaluatorKv::NormalLikePattern(APattern);
  if (Pattern == L"%") return true;
  if (AText.empty() || Pattern.empty()) return false;
  if (IgnoreCase) return TLikeNoCaseKv(Pattern).Match(AText.data(), AText.size());
  return LikeMatchUnitsKv(AText.data(), AText.size(), Pattern.data(), Pattern.size(), nullptr);
}

// ---- The interpreter ----------------------------------------------------------------------------

class TDataSetExprParserKv::TEvaluator {
 public:
  TEvaluator(TDataSetExprParserKv& Owner, TRecordsViewKv* View, TMemoryRecordKv* Rec)
      : FOwner(Owner), FData(Owner.FExprData), FView(View), FRec(Rec), FBase(Owner.FArgs.size()) {
    FLiterals = U16(8);
  }
  ~TEvaluator() { FOwner.FArgs.resize(FBase); }

  // Reading nodes for the fast plan.
  Cardinal NodeClass(Integer NodeOffset) const { return U32(size_t(NodeOffset) + ExprEvaluatorKv::HeaderSize) & 0x7F; }
  Cardinal NodeOp(Integer NodeOffset) const { return U32(size_t(NodeOffset) + ExprEvaluatorKv::HeaderSize + 4); }
  Word NodeOperand(Integer NodeOffset, Integer I) const {
    return Operand(size_t(NodeOffset) + ExprEvaluatorKv::HeaderSize, I);
  }
  Variant NodeConstant(Integer NodeOffset) {
    return Constant(NodeOffset, size_t(NodeOffset) + ExprEvaluatorKv::HeaderSize);
  }

  Variant Node(Integer NodeOffset) {
    if (++FDepth > ExprEvaluatorKv::MaxDepth) throw Exception(ExprEvaluatorKv::STooDeep);
    if (FDepth > ExprEvaluatorKv::CheckedDepth && uintptr_t(__builtin_frame_address(0)) < ExprEvaluatorKv::StackFloor())
      throw Exception(ExprEvaluatorKv::STooDeep);
    // A tree visits each of its nodes once (per row of an aggregate); code whose nodes share an
    // operand would take exponential time.
    if (++FVisits > FBudget) throw Exception(ExprEvaluatorKv::STooDeep);
    struct TDepth {
      Integer& D;
      ~TDepth() { --D; }
    } Depth{FDepth};
    size_t At = size_t(NodeOffset) + ExprEvaluatorKv::HeaderSize;
    Cardinal Class = U32(At);
    Cardinal Op = U32(At + 4);
    switch (Class & 0x7F) {
      case 1: return Unary(At, Class, Op);
      case 2: return Binary(At, Class, Op);
      case 3: return Compare(At, Class, Op);
      case 4:
        CheckOp(Class, Op, coFIELD2);
        return Field(At);
      case 5:
        CheckOp(Class, Op, coCONST2);
        return Constant(NodeOffset, At);
      case 10:
        CheckOp(Class, Op, coFUNC2);
        return Function(At);
      case 11: {
        CheckOp(Class, Op, coLISTELEM2);
        AppendList(NodeOffset);
        return Variant(true);
      }
      default:
        return Null;
    }
  }

 private:
  // ---- Reading the byte code, every offset checked ----
  [[noreturn]] void Bad(size_t At) const { throw Exception(ExprEvaluatorKv::SBadByteCode, {Integer(At)}); }
  Word U16(size_t At) const {
    if (At + 2 > FData.size()) Bad(At);
    return Word(FData[At] | FData[At + 1] << 8);
  }
  Cardinal U32(size_t At) const {
    if (At + 4 > FData.size()) Bad(At);
    Cardinal V;
    std::memcpy(&V, &FData[At], 4);
    return V;
  }
  Word Operand(size_t At, Integer I) const { return U16(At + 8 + size_t(I) * 2); }
  // The zero-terminated byte string at a literal offset.
  String LiteralName(Word Offset) const {
    size_t At = size_t(FLiterals) + Offset;
    String S;
    for (;; ++At) {
      if (At >= FData.size()) Bad(At);
      if (FData[At] == 0) return S;
      S += Char(FData[At]);
    }
  }
  void CheckOp(Cardinal Class, Cardinal Op, Cardinal Allowed) const {
    if (Op != Allowed) throw Exception(ExprEvaluatorKv::SOperatorNotSupported, {Integer(Class), Integer(Op)});
  }
  bool IgnoreCase() const {
    return FOwner.FDataSet && FOwner.FDataSet->GetFilterOptions().Contains(foCaseInsensitive);
  }

  // ---- Node classes ----
  Variant Unary(size_t At, Cardinal Class, Cardinal Op) {
    switch (Op) {
      case coISBLANK: case coNOTBLANK: case coNOT: case coUPPER: case coLOWER: break;
      default: throw Exception(ExprEvaluatorKv::SOperatorNotSupported, {Integer(Class), Integer(Op)});
    }
    Variant V = Node(Operand(At, 0));
    switch (Op) {
      case coISBLANK:
        return Variant(VarIsStr(V) ? V.AsString().empty() : VarIsNull(V));
      case coNOTBLANK:
        return Variant(VarIsStr(V) ? !V.AsString().empty() : !VarIsNull(V));
      case coNOT:
        // NOT of Null stays Null: not a truth value, so a filter does not accept it.
        if (VarIsNull(V) || VarIsEmpty(V)) return Null;
        return Variant(!V.AsBoolean());
      default:
        if (VarIsNull(V)) return Null;
        return Variant(Op == coUPPER ? TextCaseUpperKv(ExprEvaluatorKv::TextOf(V)) : TextCaseLowerKv(ExprEvaluatorKv::TextOf(V)));
    }
  }

  static bool Relation(Cardinal Op, Integer C) {
    switch (Op) {
      case coEQ: return C == 0;
      case coNE: return C != 0;
      case coGT: return C > 0;
      case coLT: return C < 0;
      case coGE: return C >= 0;
      default: return C <= 0;
    }
  }

  // Equality as IN tests it: texts by the collation, dates without their milliseconds.
  bool ValuesEqual(const Variant& L, const Variant& R) {
    if (VarIsStr(L) || VarIsStr(R)) return CompareVarStrings(L, R, 0, IgnoreCase()) == 0;
    if (VarType(L) == varDate && VarType(R) == varDate)
      return DateTimeWithoutMSec(L.AsDateTime()).Val == DateTimeWithoutMSec(R.AsDateTime()).Val;
    return L == R;
  }

  Variant Binary(size_t At, Cardinal Class, Cardinal Op) {
    switch (Op) {
      case coEQ: case coNE: case coGT: case coLT: case coGE: case coLE: case coAND: case coOR: case coADD:
      case coSUB: case coMUL: case coDIV: case coLIKE: case coIN:
        break;
      default:
        throw Exception(ExprEvaluatorKv::SOperatorNotSupported, {Integer(Class), Integer(Op)});
    }
    Variant L = Node(Operand(At, 0));
    if (Op == coIN) {
      size_t Base = FOwner.FArgs.size();
      TFrame Frame(FOwner.FArgs, Base);
      AppendList(Operand(At, 1));
      for (size_t I = Base; I < FOwner.FArgs.size(); ++I)
        if (ValuesEqual(L, FOwner.FArgs[I])) return Variant(true);
      return Variant(false);
    }
    Variant R = Node(Operand(At, 1));
    switch (Op) {
      case coEQ: case coNE: case coGT: case coLT: case coGE: case coLE: {
        if (VarIsStr(L) || VarIsStr(R)) return Variant(Relation(Op, CompareVarStrings(L, R, 0, IgnoreCase())));
        if (Op == coEQ && VarType(L) == varDate && VarType(R) == varDate)
          return Variant(DateTimeWithoutMSec(L.AsDateTime()).Val == DateTimeWithoutMSec(R.AsDateTime()).Val);
        switch (Op) {
          case coEQ: return Variant(L == R);
          case coNE: return Variant(L != R);
          case coGT: return Variant(L > R);
          case coLT: return Variant(L < R);
          case coGE: return Variant(L >= R);
          default: return Variant(L <= R);
        }
      }
      case coAND: return L & R;
      case coOR: return L | R;
      case coADD:
        if (VarIsNull(L) && VarIsNull(R)) return Null;
        if (VarIsStr(L) || VarIsStr(R)) return Variant(ExprEvaluatorKv::TextOf(L) + ExprEvaluatorKv::TextOf(R));
        return L + R;
      case coSUB: return L - R;
      case coMUL: return L * R;
      case coDIV: return L / R;
      default:
        return Variant(IsLikeMatch(ExprEvaluatorKv::TextOf(L), ExprEvaluatorKv::TextOf(R), IgnoreCase()));
    }
  }

  Variant Compare(size_t At, Cardinal Class, Cardinal Op) {
    if (Op != coEQ && Op != coNE && Op != coLIKE)
      throw Exception(ExprEvaluatorKv::SOperatorNotSupported, {Integer(Class), Integer(Op)});
    bool Case = Operand(At, 0) == 1;
    Integer Partial = Operand(At, 1);
    Variant L = Node(Operand(At, 2));
    Variant R = Node(Operand(At, 3));
    if (Op == coLIKE) return Variant(IsLikeMatch(ExprEvaluatorKv::TextOf(L), ExprEvaluatorKv::TextOf(R), Case));
    Integer C = CompareVarStrings(L, R, Partial, Case);
    return Variant(Op == coEQ ? C == 0 : C != 0);
  }

  Variant Field(size_t At) {
    Integer No = Integer(SmallInt(Operand(At, 0)));
    Word NameAt = Operand(At, 1);
    TMemoryRecordKv* Rec = FRec;
    if (!Rec && FView) {
      if (FView->AccountableItemsCount() < 1) return Null;
      Rec = FView->AccountableRecord(FAggRow);
    }
    if (Rec) {
      if (No < 1) throw Exception(ExprEvaluatorKv::SBadFieldNumber, {LiteralName(NameAt)});
      return Rec->GetDataValue(No - 1, dvvValueKv);
    }
    String Name = LiteralName(NameAt);
    if (!FOwner.FDataSet) throw Exception(ExprEvaluatorKv::SBadFieldNumber, {Name});
    return FOwner.FDataSet->GetFieldValues(Name);
  }

  Variant Constant(Integer NodeOffset, size_t At) {
    size_t Slot = size_t(NodeOffset);
    if (Slot < FOwner.FConstantKnown.size() && FOwner.FConstantKnown[Slot]) return FOwner.FConstants[Slot];
    Variant V = DecodeConstant(At);
    if (Slot < FOwner.FConstantKnown.size()) {
      FOwner.FConstants[Slot] = V;
      FOwner.FConstantKnown[Slot] = 1;
    }
    return V;
  }

  Variant DecodeConstant(size_t At) {
    Word Code = Operand(At, 0);
    Word Size = Operand(At, 1);
    size_t V = size_t(FLiterals) + Operand(At, 2);
    auto Get = [&](void* P, size_t N) {
      if (N > Size || V + N > FData.size()) Bad(V);
      std::memcpy(P, &FData[V], N);
    };
    if (Code == ExprWideStringType) {
      Word L = 0;
      Get(&L, 2);
      if (V + 2 + L > FData.size()) Bad(V);
      String S(L / 2, L'\0');
      for (size_t I = 0; I < S.size(); ++I) S[I] = Char(FData[V + 2 + 2 * I] | FData[V + 3 + 2 * I] << 8);
      return Variant(S);
    }
    if (Code > ExprWideStringType) return Null;
    switch (Code) {
      case 0: case 14: case 16: case 17: case 30: case 31:
        return Null;
      case 1: case 26: {
        if (Size < 1 || V + Size > FData.size()) Bad(V);
        return Variant(AnsiString(reinterpret_cast<const char*>(&FData[V]), Size - 1));
      }
      case 2: {
        Integer Day = 0;
        Get(&Day, 4);
        TTimeStamp T;
        T.Date = Day;
        if (Day < 1) return Null;
        return ExprEvaluatorKv::DateVar(TimeStampToDateTime(T));
      }
      case 4: {
        Word W = 0;
        Get(&W, 2);
        return Variant(W != 0);
      }
      case 5: {
        SmallInt S = 0;
        Get(&S, 2);
        return Variant(S);
      }
      case 6: case 13: {
        Integer I = 0;
        Get(&I, 4);
        return Variant(I);
      }
      case 7: {
        double D = 0;
        Get(&D, 8);
        return Variant(D);
      }
      case 8: case 25: {
        TBcd B;
        Get(&B, sizeof(B));
        Currency C;
        try {
          if (!BCDToCurr(B, C)) return Null;
        } catch (const Exception&) {
          return Null;
        }
        return Variant(C);
      }
      case 10: {
        Integer MS = 0;
        Get(&MS, 4);
        return ExprEvaluatorKv::DateVar(TDateTime(double(MS) / MSecsPerDay));
      }
      case 11: {
        double MS = 0;
        Get(&MS, 8);
        if (!std::isfinite(MS) || MS < double(MSecsPerDay) || MS > 3.2e14) return Null;
        return ExprEvaluatorKv::DateVar(TimeStampToDateTime(MSecsToTimeStamp(Int64(std::llround(MS)))));
      }
      case 12: {
        Word W = 0;
        Get(&W, 2);
        return Variant(W);
      }
      case 18: case 19: {
        Int64 I = 0;
        Get(&I, 8);
        return Variant(I);
      }
      case 24: {
        TSQLTimeStamp T;
        Get(&T, sizeof(T));
        return VarSQLTimeStampCreate(T);
      }
      case 27: {
        float F = 0;
        Get(&F, 4);
        return Variant(F);
      }
      case 28: {
        signed char I = 0;
        Get(&I, 1);
        return Variant(I);
      }
      case 29: {
        unsigned char I = 0;
        Get(&I, 1);
        return Variant(I);
      }
      default:
        throw Exception(ExprEvaluatorKv::SUnsupportedDataType, {ExprEvaluatorKv::UnsupportedTypeOf(Code)});
    }
  }

  // Appends the value of every element of the list that starts at ListOffset.
  void AppendList(Integer ListOffset) {
    // A list longer than the code has nodes can only be a loop.
    size_t Limit = FData.size() / 12 + 1;
    for (Integer Elem = ListOffset;; ) {
      size_t At = size_t(Elem) + ExprEvaluatorKv::HeaderSize;
      Cardinal Class = U32(At);
      if ((Class & 0x7F) != 11) {
        // A plain expression where an element is expected counts as one element.
        FOwner.FArgs.push_back(Node(Elem));
        return;
      }
      CheckOp(Class, U32(At + 4), coLISTELEM2);
      FOwner.FArgs.push_back(Node(Operand(At, 0)));
      const Integer Next = Operand(At, 1);  // 16 bits unsigned: lists run past 32K of code
      if (Next < 1) return;
      if (--Limit == 0) Bad(At);
      Elem = Next;
    }
  }

  // The part of the argument list a call owns; given back when the call ends, error or not.
  struct TFrame {
    std::vector<Variant>& Args;
    size_t Base;
    TFrame(std::vector<Variant>& A, size_t B) : Args(A), Base(B) {}
    ~TFrame() { Args.resize(Base); }
    Integer Count() const { return Integer(Args.size() - Base); }
    const Variant& operator[](Integer I) const { return Args[Base + size_t(I)]; }
  };

  Variant Function(size_t At) {
    String Name = LiteralName(Operand(At, 0));
    Word First = Operand(At, 1);
    String U = UpperCase(Name);
    static const wchar_t* const Known[] = {L"SUBSTRING", L"UPPER",   L"LOWER", L"TRIM",   L"TRIMLEFT",
                                           L"TRIMRIGHT", L"YEAR",    L"MONTH", L"DAY",    L"HOUR",
                                           L"MINUTE",    L"SECOND",  L"GETDATE", L"DATE", L"TIME",
                                           L"SUM",       L"MIN",     L"MAX",   L"AVG",    L"COUNT"};
    if (std::none_of(std::begin(Known), std::end(Known), [&](const wchar_t* K) { return U == K; }))
      throw Exception(ExprEvaluatorKv::SUnsupportedFunction, {Name});
    if (U == L"SUM" || U == L"MIN" || U == L"MAX" || U == L"AVG" || U == L"COUNT") return Aggregate(U, Name, First);
    TFrame A(FOwner.FArgs, FOwner.FArgs.size());
    if (First != 0) AppendList(First);
    Integer N = A.Count();
    auto Need = [&](Integer Lo, Integer Hi) {
      if (N < Lo || N > Hi) throw Exception(ExprEvaluatorKv::SIncorrectArgCount, {Name});
    };
    if (U == L"SUBSTRING") {
      Need(2, 3);
      if (VarIsNull(A[0])) return Null;
      String S = ExprEvaluatorKv::TextOf(A[0]);
      Int64 From = A[1].AsInt64();
      Int64 Len = N == 3 ? A[2].AsInt64() : Int64(S.size());
      if (From < 1) From = 1;
      if (Len < 0 || From > Int64(S.size())) return Variant(String());
      return Variant(S.substr(size_t(From - 1), size_t(std::min<Int64>(Len, Int64(S.size()) - From + 1))));
    }
    if (U == L"UPPER" || U == L"LOWER") {
      Need(1, 1);
      if (VarIsNull(A[0])) return Null;
      return Variant(U == L"UPPER" ? TextCaseUpperKv(ExprEvaluatorKv::TextOf(A[0])) : TextCaseLowerKv(ExprEvaluatorKv::TextOf(A[0])));
    }
    if (U == L"TRIM" || U == L"TRIMLEFT" || U == L"TRIMRIGHT") {
      Need(1, 2);
      if (VarIsNull(A[0])) return Null;
      String T = N == 2 ? ExprEvaluatorKv::TextOf(A[1]) : String(L" ");
      return Variant(ExprEvaluatorKv::TrimChars(ExprEvaluatorKv::TextOf(A[0]), T, U != L"TRIMRIGHT", U != L"TRIMLEFT"));
    }
    if (U == L"GETDATE") {
      Need(0, 0);
      return Variant(Now());
    }
    Need(1, 1);
    if (VarIsNull(A[0])) return Null;
    TDateTime D(A[0].AsDouble());
    if (U == L"DATE") return Variant(TDateTime(std::trunc(D.Val)));
    if (U == L"TIME") return Variant(TDateTime(std::fabs(D.Val - std::trunc(D.Val))));
    if (!std::isfinite(D.Val) || std::fabs(D.Val) > 2958466.0) throw EConvertError(L"Invalid date value");
    Word Y, M, Dd, H, Mi, S, MS;
    DecodeDate(D, Y, M, Dd);
    DecodeTime(D, H, Mi, S, MS);
    if (U == L"YEAR") return Variant(Y);
    if (U == L"MONTH") return Variant(M);
    if (U == L"DAY") return Variant(Dd);
    if (U == L"HOUR") return Variant(H);
    if (U == L"MINUTE") return Variant(Mi);
    return Variant(S);
  }

  // One value of the aggregate's argument at the current row.
  Variant RowValue(const String& Name, Word First) {
    TFrame A(FOwner.FArgs, FOwner.FArgs.size());
    if (First != 0) AppendList(First);
    if (A.Count() != 1) throw Exception(ExprEvaluatorKv::SIncorrectArgCount, {Name});
    return A[0];
  }

  Variant Aggregate(const String& U, const String& Name, Word First) {
    if (!FView) throw Exception(ExprEvaluatorKv::SAggregateNeedsView, {Name});
    Integer Count = FView->AccountableItemsCount();
    if (U == L"COUNT" && First == 0) return Variant(Count);
    if (Count < 1) return Null;
    Variant Sum(0), Running;
    Integer Counted = 0;
    bool First1 = true;
    for (Integer Row = 0; Row < Count; ++Row) {
      FAggRow = Row;
      FBudget += FData.size();
      Variant V = RowValue(Name, First);
      if (U == L"SUM" || U == L"AVG") {
        if (!VarIsNull(V) && ExprEvaluatorKv::IsNumericVar(V)) Sum = First1 ? V : Sum + V;
        else if (First1) Sum = Variant(0);
      } else if (U == L"COUNT") {
        if (!VarIsNull(V)) ++Counted;
      } else if (!VarIsNull(V)) {
        // Nulls take no part: a Null first row does not hide the values after it.
        // Texts in the order a sort by them gives (the user's collation, the filter's case rule).
        if (Running.IsEmpty()) {
          Running = V;
        } else {
          Integer C = SortOrderCompareKv(V, Running, IgnoreCase());
          if (U == L"MIN" ? C < 0 : C > 0) Running = V;
        }
      }
      First1 = false;
    }
    if (U == L"COUNT") return Variant(Counted);
    if (U == L"MIN" || U == L"MAX") return Running.IsEmpty() ? Variant(Null) : Running;
    if (U == L"SUM") return Sum;
    // AVG divides by every accountable record, those without a value included.
    return Sum / Variant(Count);
  }

  TDataSetExprParserKv& FOwner;
  const TExprData& FData;
  TRecordsViewKv* FView;
  TMemoryRecordKv* FRec;
  size_t FBase;
  Word FLiterals = 0;
  Integer FAggRow = 0;
  Integer FDepth = 0;
  size_t FVisits = 0;
  size_t FBudget = FData.size();
};

// ---- The expression object ----------------------------------------------------------------------

TDataSetExprParserKv::TDataSetExprParserKv(TDataSet* ADataSet, TDataSetExprParserTypeKv AExprParserType)
    : FDataSet(ADataSet), FExprParserType(AExprParserType) {}

TDataSetExprParserKv::~TDataSetExprParserKv() = default;

void TDataSetExprParserKv::ParseExpression(const String& Expr) {
  TParserOptions Options = {poExtSyntax};
  if (FExprParserType == dsptAggregateKv) Options.Include(poAggregate);
  TFilterOptions FilterOptions = FDataSet ? FDataSet->GetFilterOptions() : TFilterOptions();
  TExprParser Parser(FDataSet, Expr, FilterOptions, Options, String(), nullptr, DefaultFieldMap, false);
  SetExprData(Parser.GetFilterData());
}

void TDataSetExprParserKv::SetExprData(const TExprData& Data) {
  FExprData = Data;
  FExprDataSize = Integer(Data.size());
  ResetCache();
  CompileFast();
}

void TDataSetExprParserKv::CompileFast() {
  FFast.clear();
  FTexts.clear();
  FLikes.clear();
  FChain.clear();
  if (!HasData() || FExprParserType != dsptFilterKv) return;
  try {
    TEvaluator E(*this, nullptr, nullptr);
    if (CompileFastNode(E, 0, 0) < 0) FFast.clear();
  } catch (const Exception&) {
    // Code the plan cannot read is left to the interpreter, which reports it.
    FFast.clear();
  }
  // The root's AND chain, left to right, as RunFast reads it.
  std::vector<Integer> Stack;
  if (!FFast.empty()) Stack.push_back(Integer(FFast.size()) - 1);
  while (!Stack.empty()) {
    Integer At = Stack.back();
    Stack.pop_back();
    if (FFast[size_t(At)].Kind == 1) {
      Stack.push_back(FFast[size_t(At)].B);
      Stack.push_back(FFast[size_t(At)].A);
    } else {
      FChain.push_back(At);
    }
  }
  ResetCache();
}

// The plan position of the node's operation, -1 when it is not of the plan's kinds.
Integer TDataSetExprParserKv::CompileFastNode(TEvaluator& E, Integer NodeOffset, Integer Depth) {
  // Bounded: byte code whose nodes share operands would otherwise be read exponentially often.
  if (Depth > 64 || FFast.size() >= 1024) return -1;
  Cardinal Class = E.NodeClass(NodeOffset), Op = E.NodeOp(NodeOffset);
  TFastNode N;
  if (Class == 1 && Op == coNOT) {
    N.Kind = 3;
    N.A = CompileFastNode(E, E.NodeOperand(NodeOffset, 0), Depth + 1);
    if (N.A < 0) return -1;
  } else if (Class == 2 && (Op == coAND || Op == coOR)) {
    N.Kind = Op == coAND ? 1 : 2;
    N.A = CompileFastNode(E, E.NodeOperand(NodeOffset, 0), Depth + 1);
    if (N.A < 0) return -1;
    N.B = CompileFastNode(E, E.NodeOperand(NodeOffset, 1), Depth + 1);
    if (N.B < 0) return -1;
  } else if (Class == 2 && Op == coLIKE) {
    // A stored text against a constant pattern.
    Integer L = E.NodeOperand(NodeOffset, 0), R = E.NodeOperand(NodeOffset, 1);
    if (E.NodeClass(L) != 4 || E.NodeOp(L) != coFIELD2 || E.NodeClass(R) != 5 || E.NodeOp(R) != coCONST2) return -1;
    Integer No = Integer(SmallInt(E.NodeOperand(L, 0)));
    if (No < 1) return -1;
    Variant C = E.NodeConstant(R);
    if (!VarIsStr(C)) return -1;
    N.Kind = 4;
    N.Field = No - 1;
    N.Int = Int64(FLikes.size());
    FLikes.push_back(std::make_unique<TLikeConstant>(C.AsString()));
  } else if (Class == 2 && (Op == coEQ || Op == coNE || Op == coGT || Op == coLT || Op == coGE || Op == coLE)) {
    Integer L = E.NodeOperand(NodeOffset, 0), R = E.NodeOperand(NodeOffset, 1);
    auto IsField = [&](Integer At) { return E.NodeClass(At) == 4 && E.NodeOp(At) == coFIELD2; };
    auto IsConst = [&](Integer At) { return E.NodeClass(At) == 5 && E.NodeOp(At) == coCONST2; };
    Integer FieldAt, ConstAt;
    if (IsField(L) && IsConst(R)) {
      FieldAt = L;
      ConstAt = R;
    } else if (IsConst(L) && IsField(R)) {
      FieldAt = R;
      ConstAt = L;
      N.FieldLeft = false;
    } else {
      return -1;
    }
    Integer No = Integer(SmallInt(E.NodeOperand(FieldAt, 0)));
    if (No < 1) return -1;
    N.Field = No - 1;
    N.Op = Byte(Op);
    Variant C = E.NodeConstant(ConstAt);
    switch (VarType(C)) {
      case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord: case varInt64:
        N.ConstKind = 0;
        N.Int = C.AsInt64();
        break;
      case varCurrency:
        N.ConstKind = 1;
        N.Int = C.AsCurrency().Raw();
        break;
      case varDate:
        // Two dates are equal without their milliseconds: the interpreter's case.
        if (Op == coEQ) return -1;
        [[fallthrough]];
      case varDouble: case varSingle:
        N.ConstKind = 2;
        N.Float = C.AsDouble();
        break;
      case varUString: case varOleStr: case varString:
        N.ConstKind = 3;
        N.Int = Int64(FTexts.size());
        FTexts.push_back(std::make_unique<TTextConstant>(C.AsString()));
        break;
      default:
        return -1;
    }
  } else {
    return -1;
  }
  FFast.push_back(N);
  return Integer(FFast.size()) - 1;
}

namespace ExprEvaluatorKv {

// A number as the variant comparison sees it: 0 integer, 1 currency (raw), 2 floating.
struct TFastNumber {
  Byte Kind;
  Int64 Int;
  Double Float;
  Double AsDouble() const { return Kind == 0 ? Double(Int) : Kind == 1 ? Currency::FromRaw(Int).ToDouble() : Float; }
};

// The variants' order of two numbers: -1, 0, 1, or 2 when unordered (NaN).
inline Integer FastOrder(const TFastNumber& L, const TFastNumber& R) {
  if (L.Kind == 0 && R.Kind == 0) return L.Int < R.Int ? -1 : L.Int > R.Int ? 1 : 0;
  if (L.Kind < 2 && R.Kind < 2) {
    __int128 A = L.Kind == 0 ? __int128(L.Int) * 10000 : __int128(L.Int);
    __int128 B = R.Kind == 0 ? __int128(R.Int) * 10000 : __int128(R.Int);
    return A < B ? -1 : A > B ? 1 : 0;
  }
  Double A = L.AsDouble(), B = R.AsDouble();
  if (A != A || B != B) return 2;
  return A < B ? -1 : A > B ? 1 : 0;
}

}  // namespace ExprEvaluatorKv


// A text constant of the plan, and the user's collation's answers for the stored texts met so far:
// a field of few distinct texts (a city, a status) is compared by the system once per text, not
// once per record. An answer depends on the two texts alone (the locale stays, the case rule is
// part of the key), so it is the interpreter's.
class TDataSetExprParserKv::TTextConstant {
 public:
  explicit TTextConstant(String AText) : FText(std::move(AText)) {}
  // The order of the text S against the constant: -1, 0 or 1. Equality (for = and <>): 0 or 1,
  // which texts of plain characters answer without the collation (TextOfPlainCharsKv).
  Integer OrderOf(const Char* S, size_t N, bool IgnoreCase, bool Equality);
  // The same of a narrow text's bytes: the usual answers (its own characters, another text of
  // plain ones) come from the bytes, and only a text the collation must judge is made wide.
  Integer OrderOfNarrow(const Byte* S, size_t N, bool IgnoreCase, bool Equality);

 private:
  // OrderOf past the answers the characters give: the answers kept, else the collation's.
  Integer Collated(const Char* S, size_t N, bool IgnoreCase);
  bool Plain() {
    if (FPlain < 0) FPlain = TextPlainCharsHoldKv() && TextOfPlainCharsKv(FText.data(), FText.size());
    return FPlain;
  }

  static constexpr size_t Slots = 1024, Probes = 8, Room = 24;
  struct TSlot {
    UInt64 Hash = 0;
    Word Length = 0xFFFF;  // none
    signed char Order = 0;
    Char Chars[Room];
  };
  String FText;
  std::unique_ptr<TSlot[]> FSlots;  // made on first use
  signed char FIgnoreCase = -1;     // the case rule of the answers kept
  signed char FPlain = -1;          // whether the constant is of plain characters, once asked
  signed char FNarrowable = -1;     // whether the constant has a narrow form, once asked
  std::vector<Byte> FNarrow;        // that form
};

namespace {

// The N code units at A and at B are the same: four at a time, the last four read where they end.
[[gnu::always_inline]] inline bool SameUnits(const Char* A, const Char* B, size_t N) {
  if (N < 4) {
    for (size_t I = 0; I < N; ++I)
      if (A[I] != B[I]) return false;
    return true;
  }
  UInt64 X, Y;
  for (size_t I = 0; I + 4 < N; I += 4) {
    std::memcpy(&X, A + I, 8);
    std::memcpy(&Y, B + I, 8);
    if (X != Y) return false;
  }
  std::memcpy(&X, A + N - 4, 8);
  std::memcpy(&Y, B + N - 4, 8);
  return X == Y;
}

}  // namespace

Integer TDataSetExprParserKv::TTextConstant::OrderOf(const Char* S, size_t N, bool IgnoreCase, bool Equality) {
  // The same characters are equal under any collation; other plain ones are not (with case).
  if (N == FText.size() && SameUnits(S, FText.data(), N)) return 0;
  if (Equality && !IgnoreCase && Plain() && TextOfPlainCharsKv(S, N)) return 1;
  return Collated(S, N, IgnoreCase);
}

namespace {

// Whether each byte's unit is one of TextOfPlainCharsKv's.
const std::array<bool, 256>& PlainNarrowBytes() {
  static const std::array<bool, 256> B = [] {
    std::array<bool, 256> B{};
    for (size_t I = 0; I < B.size(); ++I) B[I] = TextOfPlainCharsKv(&MTNarrowUnitsKv[I], 1);
    return B;
  }();
  return B;
}

}  // namespace

Integer TDataSetExprParserKv::TTextConstant::OrderOfNarrow(const Byte* S, size_t N, bool IgnoreCase, bool Equality) {
  // The bytes stand for their units one to one, and a constant without a narrow form holds a unit
  // no narrow text does: the same bytes are the same characters, as OrderOf finds them.
  if (FNarrowable < 0) {
    FNarrowable = MTNarrowableKv(FText.data(), FText.size());
    if (FNarrowable) {
      FNarrow.resize(FText.size());
      MTNarrowKv(FText.data(), FText.size(), FNarrow.data());
    }
  }
  if (FNarrowable && N == FNarrow.size() && (N == 0 || std::memcmp(S, FNarrow.data(), N) == 0)) return 0;
  if (Equality && !IgnoreCase && Plain()) {
    const std::array<bool, 256>& Bytes = PlainNarrowBytes();
    size_t I = 0;
    while (I < N && Bytes[S[I]]) ++I;
    if (I == N) return 1;
  }
  TMTWideScratchKv Wide;
  Char* W = Wide.Room(N);
  MTWidenKv(S, N, W);
  return Collated(W, N, IgnoreCase);
}

Integer TDataSetExprParserKv::TTextConstant::Collated(const Char* S, size_t N, bool IgnoreCase) {
  bool Keep = N <= Room;
  TSlot* Slot = nullptr;
  UInt64 Hash = N;
  if (Keep) {
    // The first, middle and last four characters, each read at once: the hash only sorts texts
    // into slots, which compare them whole (texts alike in the rest share a run of slots).
    if (N >= 4) {
      UInt64 A, B, C;
      std::memcpy(&A, S, 8);
      std::memcpy(&B, S + N / 2 - 2, 8);
      std::memcpy(&C, S + N - 4, 8);
      Hash = (A * 0x9E3779B97F4A7C15ull) ^ ((B ^ N) * 0xC2B2AE3D27D4EB4Full) ^ (C * 0x165667B19E3779F9ull);
    } else {
      for (size_t I = 0; I < N; ++I) Hash = Hash << 16 | S[I];
      Hash *= 0x9E3779B97F4A7C15ull;
    }
    Hash ^= Hash >> 29;
    if (!FSlots || FIgnoreCase != static_cast<signed char>(IgnoreCase)) {
      if (!FSlots) FSlots = std::make_unique<TSlot[]>(Slots);
      for (size_t I = 0; I < Slots; ++I) FSlots[I].Length = 0xFFFF;
      FIgnoreCase = static_cast<signed char>(IgnoreCase);
    }
    // A few slots from the text's own: a free one takes a new answer, a full run gives its first.
    size_t Home = size_t(Hash >> 40) & (Slots - 1);
    for (size_t K = 0; K < Probes; ++K) {
      TSlot& At = FSlots[(Home + K) & (Slots - 1)];
      if (At.Length == 0xFFFF) {
        Slot = &At;
        break;
      }
      if (At.Hash == Hash && At.Length == N && SameUnits(At.Chars, S, N)) return At.Order;
    }
    if (!Slot) Slot = &FSlots[Home];
  }
  Integer C = IgnoreCase ? TextCompareNoCaseKv(S, N, FText.data(), FText.size())
                         : TextCompareWithCaseKv(S, N, FText.data(), FText.size());
  signed char Order = C < 0 ? -1 : C > 0 ? 1 : 0;
  if (Slot) {
    Slot->Hash = Hash;
    Slot->Length = Word(N);
    Slot->Order = Order;
    std::wmemcpy(Slot->Chars, S, N);
  }
  return Order;
}

// A constant LIKE pattern of the plan, normalised once; ignoring case, matched as TLikeNoCaseKv
// matches (TextCaseKv), made on the first text so.
class TDataSetExprParserKv::TLikeConstant {
 public:
  explicit TLikeConstant(String APattern)
      : FRaw(std::move(APattern)), FNormal(ExprEvaluatorKv::NormalLikePattern(FRaw)), FAll(FNormal == L"%") {
    // A beginning and one % at the end: the usual filter, read unit by unit without the search.
    const size_t P = FNormal.find(L'%');
    FPrefixOnly = P != String::npos && P + 1 == FNormal.size() && P > 0;
    FPlainPrefix = FPrefixOnly && FNormal.find(L'_') == String::npos;
  }
  // A beginning without _ and one final %, the filter row's usual pattern.
  bool PlainPrefix() const { return FPlainPrefix; }
  // Match's answer for such a pattern with case kept, without its other steps: asked of every record.
  [[gnu::always_inline]] bool MatchPlainPrefix(const Char* S, size_t N) const {
    if (N == FRaw.size() && std::wmemcmp(S, FRaw.data(), N) == 0) return true;
    const size_t K = FNormal.size() - 1;
    return N >= K && std::wmemcmp(S, FNormal.data(), K) == 0;
  }
  bool Match(const Char* S, size_t N, bool IgnoreCase) {
    if (N == FRaw.size() && std::wmemcmp(S, FRaw.data(), N) == 0) return true;
    if (FAll) return true;
    if (N == 0 || FNormal.empty()) return false;
    if (IgnoreCase) {
      if (!FNoCase) FNoCase = std::make_unique<TLikeNoCaseKv>(FNormal);
      return FNoCase->Match(S, N);
    }
    if (FPrefixOnly) return PrefixMatch(S, N, FNormal);
    return LikeMatchUnitsKv(S, N, FNormal.data(), FNormal.size(), nullptr);
  }

 private:
  // What the general match answers for a pattern of a beginning and a final %: a text shorter
  // than the beginning matches when the beginning's rest is all _.
  static bool PrefixMatch(const Char* S, size_t N, const String& Pattern) {
    const size_t K = Pattern.size() - 1;
    const size_t M = N < K ? N : K;
    for (size_t I = 0; I < M; ++I)
      if (Pattern[I] != L'_' && Pattern[I] != S[I]) return false;
    for (size_t I = M; I < K; ++I)
      if (Pattern[I] != L'_') return false;
    return true;
  }

  String FRaw, FNormal;
  std::unique_ptr<TLikeNoCaseKv> FNoCase;
  bool FAll, FPrefixOnly = false, FPlainPrefix = false;
};

Integer TDataSetExprParserKv::RunFast(TMemoryRecordKv* Rec, const TPackedValuesKv* Plain, Integer At,
                                      bool IgnoreCase, bool AndChain) const {
  const TFastNode& N = FFast[size_t(At)];
  switch (N.Kind) {
    case 1: case 2: {
      // Both sides, unless a false one ends an AND chain: either may need the interpreter.
      const bool Chain = AndChain && N.Kind == 1;
      Integer A = RunFast(Rec, Plain, N.A, IgnoreCase, Chain);
      if (A < 0) return -1;
      if (Chain && A == 0) return 0;
      Integer B = RunFast(Rec, Plain, N.B, IgnoreCase, Chain);
      if (B < 0) return -1;
      return N.Kind == 1 ? (A && B) : (A || B);
    }
    case 3: {
      Integer A = RunFast(Rec, Plain, N.A, IgnoreCase, false);
      return A < 0 ? -1 : !A;
    }
    default:
      break;
  }
  TMTValueRefKv V;
  if (!Plain || N.Field >= Plain->Layout()->Count() || !Plain->RefInPlace(N.Field, V))
    V = Rec->GetValueRef(N.Field);
  if (N.Kind == 4) {
    // The interpreter reads Null as the empty text.
    if (V.Kind == mvkTextKv) {
      TMTWideScratchKv Wide;
      TLikeConstant& Like = *FLikes[size_t(N.Int)];
      const Char* Text = V.Wide(Wide).data();
      if (!IgnoreCase && Like.PlainPrefix()) return Like.MatchPlainPrefix(Text, size_t(V.Length));
      return Like.Match(Text, size_t(V.Length), IgnoreCase);
    }
    if (V.Kind == mvkNullKv) return FLikes[size_t(N.Int)]->Match(L"", 0, IgnoreCase);
    return -1;
  }
  Integer Order;
  if (N.ConstKind == 3) {
    // Texts by the user's collation; Null reads as the empty text.
    const bool Equality = N.Op == coEQ || N.Op == coNE;
    TTextConstant& Text = *FTexts[size_t(N.Int)];
    if (V.Kind == mvkTextKv && V.Narrow) Order = Text.OrderOfNarrow(V.NarrowChars(), size_t(V.Length), IgnoreCase, Equality);
    else if (V.Kind == mvkTextKv) Order = Text.OrderOf(V.WideChars(), size_t(V.Length), IgnoreCase, Equality);
    else if (V.Kind == mvkNullKv) Order = Text.OrderOf(L"", 0, IgnoreCase, Equality);
    else return -1;
  } else if (V.Kind == mvkNullKv) {
    // Null comes before any value and equals none.
    Order = -1;
  } else {
    ExprEvaluatorKv::TFastNumber F{0, 0, 0};
    switch (V.Kind) {
      case mvkIntegerKv:
        switch (V.VarType) {
          case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord:
          case varInt64:
            break;
          default:
            return -1;
        }
        F.Int = V.Int;
        break;
      case mvkCurrencyKv:
        if (V.VarType != varCurrency) return -1;
        F.Kind = 1;
        F.Int = V.Int;
        break;
      case mvkFloatKv: case mvkDateKv:
        if (V.VarType != varDouble && V.VarType != varDate && V.VarType != varSingle) return -1;
        F.Kind = 2;
        F.Float = V.VarType == varSingle ? Double(float(V.Float)) : V.Float;
        break;
      default:
        return -1;
    }
    ExprEvaluatorKv::TFastNumber C{N.ConstKind, N.Int, N.Float};
    Order = ExprEvaluatorKv::FastOrder(F, C);
  }
  if (!N.FieldLeft && Order != 2) Order = -Order;
  switch (N.Op) {
    case coEQ: return Order == 0;
    case coNE: return Order != 0;
    case coGT: return Order == 1;
    case coLT: return Order == -1;
    case coGE: return Order == 1 || Order == 0;
    default: return Order == -1 || Order == 0;
  }
}

void TDataSetExprParserKv::ResetCache() {
  size_t Nodes = FExprData.size() > ExprEvaluatorKv::HeaderSize ? FExprData.size() - ExprEvaluatorKv::HeaderSize : 0;
  FConstants.assign(Nodes, Variant());
  FConstantKnown.assign(Nodes, 0);
}

Variant TDataSetExprParserKv::Evaluate(TMemoryRecordKv* Rec) {
  if (!HasData()) return Null;
  TEvaluator E(*this, nullptr, Rec);
  return E.Node(0);
}

bool TDataSetExprParserKv::FastIgnoreCase() const {
  return (!FTexts.empty() || !FLikes.empty()) && FDataSet && FDataSet->GetFilterOptions().Contains(foCaseInsensitive);
}

bool TDataSetExprParserKv::InterpretedInFilter(TMemoryRecordKv* Rec) {
  Variant V = Evaluate(Rec);
  switch (VarType(V)) {
    case varBoolean:
      return V.AsBoolean();
    case varSmallint: case varInteger: case varSingle: case varDouble: case varCurrency: case varShortInt:
    case varByte: case varWord: case varLongWord: case varInt64: case varUInt64:
      return V.AsDouble() != 0;
    default:
      // Null, texts and anything else are no truth value: the record is not accepted.
      return false;
  }
}

bool TDataSetExprParserKv::IsCurRecordInFilter(TMemoryRecordKv* Rec) {
  if (!HasData()) return false;
  if (Rec && !FFast.empty()) {
    TPackedValuesKv Values(nullptr, nullptr);
    Integer R =
        RunFast(Rec, Rec->PlainValues(Values) ? &Values : nullptr, Integer(FFast.size()) - 1, FastIgnoreCase(), true);
    if (R >= 0) return R != 0;
  }
  return InterpretedInFilter(Rec);
}

Integer TDataSetExprParserKv::RunPart(TMemoryRecordKv* Rec, Integer At, bool IgnoreCase, bool PlainLike) const {
  TPackedValuesKv Values(nullptr, nullptr);
  const bool Plain = Rec->PlainValues(Values);
  if (!PlainLike) return RunFast(Rec, Plain ? &Values : nullptr, At, IgnoreCase, true);
  // RunFast's LIKE of a beginning and %, case kept, without its dispatch.
  const TFastNode& N = FFast[size_t(At)];
  TMTValueRefKv V;
  if (!Plain || N.Field >= Values.Layout()->Count() || !Values.RefInPlace(N.Field, V)) V = Rec->GetValueRef(N.Field);
  const TLikeConstant& Like = *FLikes[size_t(N.Int)];
  if (V.Kind == mvkTextKv) {
    TMTWideScratchKv Wide;
    return Like.MatchPlainPrefix(V.Wide(Wide).data(), size_t(V.Length));
  }
  if (V.Kind == mvkNullKv) return Like.MatchPlainPrefix(L"", 0);
  return -1;
}

void TDataSetExprParserKv::FilterBlock(TMemoryRecordKv* const* Recs, Integer Count, bool* Pass, bool IgnoreCase) {
  // A part at a time over the records still in: a record meets the parts in RunFast's order, up to
  // the first that refuses it or leaves it to the interpreter.
  bool ToInterpreter[256] = {};
  for (Integer At : FChain) {
    const TFastNode& N = FFast[size_t(At)];
    const bool PlainLike = N.Kind == 4 && !IgnoreCase && FLikes[size_t(N.Int)]->PlainPrefix();
    for (Integer I = 0; I < Count; ++I) {
      // The records ahead asked for meanwhile (a record spans two lines).
      if (I + 8 < Count && Recs[I + 8]) {
        __builtin_prefetch(Recs[I + 8]);
        __builtin_prefetch(reinterpret_cast<const char*>(Recs[I + 8]) + 64);
      }
      if (!Pass[I] || ToInterpreter[I]) continue;
      const Integer R = Recs[I] ? RunPart(Recs[I], At, IgnoreCase, PlainLike) : -1;
      if (R < 0) ToInterpreter[I] = true;
      else if (R == 0) Pass[I] = false;
    }
  }
  for (Integer I = 0; I < Count; ++I)
    if (ToInterpreter[I]) Pass[I] = InterpretedInFilter(Recs[I]);
}

void TDataSetExprParserKv::FilterRecords(TMemoryRecordKv* const* Recs, Integer Count, bool* Pass) {
  if (!HasData()) {
    std::fill(Pass, Pass + Count, false);
    return;
  }
  if (FFast.empty()) {
    for (Integer I = 0; I < Count; ++I)
      if (Pass[I]) Pass[I] = InterpretedInFilter(Recs[I]);
    return;
  }
  const bool IgnoreCase = FastIgnoreCase();
  for (Integer From = 0; From < Count; From += 256)
    FilterBlock(Recs + From, std::min<Integer>(Count - From, 256), Pass + From, IgnoreCase);
}

Variant TDataSetExprParserKv::CalcAggregateValue(TRecordsViewKv* RecordsView) {
  if (!HasData()) return Variant(false);
  TEvaluator E(*this, RecordsView, nullptr);
  return E.Node(0);
}
