#pragma once
// The in-memory table's filter and aggregate expressions (TDataSetExprParserKv): the framework's
// parser compiles the text into byte code (framework/db/ExprParser.h), and the evaluator here
// reads that byte code against one record (a filter) or over the accountable records of a records
// view (an aggregate).
//
// Every function call and IN list reads its arguments from its own frame of the argument list, so
// nested calls (SUBSTRING(Name, 1, YEAR(D)), X IN ('a', TRIM(Y))) see only their own arguments.
// A filter whose value is Null or not a truth value does not accept the record; it raises nothing.
// Byte code is read with every offset checked: hand-made or damaged code raises, never reads
// outside the array.

#include <memory>
#include <vector>

#include "framework/DB.h"
#include "framework/Variants.h"
#include "framework/db/ExprParser.h"

class TMemoryRecordKv;
class TPackedValuesKv;
class TRecordsViewKv;

enum TDataSetExprParserTypeKv { dsptFilterKv, dsptAggregateKv };

class TDataSetExprParserKv {
 public:
  TDataSetExprParserKv(TDataSet* ADataSet, TDataSetExprParserTypeKv AExprParserType);
  ~TDataSetExprParserKv();
  TDataSetExprParserKv(const TDataSetExprParserKv&) = delete;
  TDataSetExprParserKv& operator=(const TDataSetExprParserKv&) = delete;

  // Compiles Expr for the dataset's fields; an error leaves the previous expression in force.
  void ParseExpression(const String& Expr);
  // Takes byte code made elsewhere (for tests and for code compiled once and shared).
  void SetExprData(const TExprData& Data);
  bool HasData() const { return FExprDataSize > 0; }
  const TExprData& GetExprData() const { return FExprData; }
  TDataSet* GetDataSet() const { return FDataSet; }
  TDataSetExprParserTypeKv GetExprParserType() const { return FExprParserType; }

  // False without an expression, and for a value that is Null or no truth value.
  bool IsCurRecordInFilter(TMemoryRecordKv* Rec);
  // IsCurRecordInFilter of each of Count records whose Pass is true, its answer kept there (a
  // record already refused is not read): a pass over many records asks once for what they share.
  void FilterRecords(TMemoryRecordKv* const* Recs, Integer Count, bool* Pass);
  // Record buffers are not evaluated.
  bool IsCurRecordBufInFilter(TRecordBuffer) { return true; }
  // The expression's value over the view's accountable records; false without an expression.
  Variant CalcAggregateValue(TRecordsViewKv* RecordsView);
  // The value for one record, as it is (for tests and value lists).
  Variant Evaluate(TMemoryRecordKv* Rec);
  // Whether the filter reads stored numbers and dates through its typed plan (for tests: both
  // ways must accept the same records).
  bool HasTypedPlan() const { return !FFast.empty(); }

 private:
  class TEvaluator;
  friend class TEvaluator;
  // Comparisons of a stored number, date or text with a constant and a stored text LIKE a constant
  // pattern, joined by AND, OR and NOT: read from the record's values in place, without variants.
  // A value of another kind sends the record to the interpreter, so both answer alike.
  struct TFastNode {
    Byte Kind = 0;    // 0 a comparison, 1 AND, 2 OR, 3 NOT, 4 LIKE
    Byte Op = 0;      // the comparison's operator
    Byte ConstKind = 0;  // 0 integer, 1 currency (raw), 2 floating (dates too), 3 text
    bool FieldLeft = true;
    Integer Field = 0;   // storage field index
    Integer A = -1, B = -1;  // operands, as plan positions
    Int64 Int = 0;       // a text: its place in FTexts; a LIKE: its pattern's in FLikes
    Double Float = 0;
  };
  class TTextConstant;
  class TLikeConstant;
  void ResetCache();
  void CompileFast();
  Integer CompileFastNode(TEvaluator& E, Integer NodeOffset, Integer Depth);
  // 1 accepted, 0 not, -1 for the interpreter. Plain: the record's values when it keeps them in place.
  // AndChain: only ANDs lead from the node to the whole filter, so a false operand rejects the
  // record whatever the others would give (the interpreter's false, or its error).
  Integer RunFast(TMemoryRecordKv* Rec, const TPackedValuesKv* Plain, Integer At, bool IgnoreCase,
                  bool AndChain) const;
  // Whether the texts are compared ignoring case (asked of the dataset only when the plan has texts).
  bool FastIgnoreCase() const;
  // The interpreter's answer for a record the plan cannot judge.
  bool InterpretedInFilter(TMemoryRecordKv* Rec);
  // RunFast of one part of the root's AND chain for a record, and the chain's answers for a block
  // of records, a part at a time.
  Integer RunPart(TMemoryRecordKv* Rec, Integer At, bool IgnoreCase, bool PlainLike) const;
  void FilterBlock(TMemoryRecordKv* const* Recs, Integer Count, bool* Pass, bool IgnoreCase);
  std::vector<TFastNode> FFast;
  std::vector<Integer> FChain;  // the parts the root joins by AND, in their order (the root alone when no AND)
  std::vector<std::unique_ptr<TTextConstant>> FTexts;
  std::vector<std::unique_ptr<TLikeConstant>> FLikes;

  TDataSet* FDataSet;
  TExprData FExprData;
  Integer FExprDataSize = 0;
  TDataSetExprParserTypeKv FExprParserType;
  // Constants decoded once (by node offset), so a filter allocates nothing per record for them.
  std::vector<Variant> FConstants;
  std::vector<Byte> FConstantKnown;
  // The argument list, kept between evaluations so its slots are reused.
  std::vector<Variant> FArgs;
  bool FBusy = false;
};

// 'ab' LIKE 'ab_': "%" any run, "_" one character, no escape; see the unit for the normalised
// wildcards and the tail that is matched at the end of the text.
bool IsLikeMatch(const String& Text, const String& Pattern, bool IgnoreCase);
// -1, 0 or 1 by the user's collation over the first PartialLength characters (0: whole texts).
Integer CompareVarStrings(const Variant& A, const Variant& B, Integer PartialLength, bool IgnoreCase);
