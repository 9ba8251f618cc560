// The table's order, filter and search: SortOrder handed to the records view, one-off sorts of
// the storage, the record filter the view asks (text, handler, detail condition, extra filters),
// and Locate, Lookup and LookupAll over the view's rows.

#include <algorithm>
#include <cwchar>
#include <memory>
#include <optional>
#include <vector>

#include "framework/db/DBConsts.h"
#include "framework/forms/Application.h"
#include "kvlib/foundation/TextCaseKv.h"
#include "kvlib/memtable/memtabledata/Collation.h"
#include "kvlib/memtable/memtabledata/RecordLayout.h"
#include "kvlib/memtable/memtablekv/MemTable.h"

namespace MemTableSortingKv {
const wchar_t* const SSortInInstantRead = L"Sort data in InstantReadMode is not allowed.";
const wchar_t* const SFilterFailed = L"Filter \"%s\" could not judge a record: %s";

bool IsTextType(TFieldType T) {
  return T == ftString || T == ftMemo || T == ftFmtMemo || T == ftFixedChar || T == ftWideString || T == ftOraClob;
}

// Null and Unassigned first; texts by the user's collation, as the view's order and the filters
// have them; other values as variants compare.
Integer CompareValues(const Variant& V1, const Variant& V2, bool CaseInsensitive) {
  bool N1 = V1.IsNull() || V1.IsEmpty(), N2 = V2.IsNull() || V2.IsEmpty();
  if (N1) return N2 ? 0 : -1;
  if (N2) return 1;
  if (CaseInsensitive) {
    Integer C = TextCompareNoCaseKv(VarToStr(V1), VarToStr(V2));
    return C == 0 ? 0 : (C < 0 ? -1 : 1);
  }
  if (VarIsStr(V1) && VarIsStr(V2)) {
    Integer C = TextCompareWithCaseKv(VarToStr(V1), VarToStr(V2));
    return C == 0 ? 0 : (C < 0 ? -1 : 1);
  }
  try {
    TVariantRelationship R = VarCompareValue(V1, V2);
    return R == vrLessThan ? -1 : (R == vrGreaterThan ? 1 : 0);
  } catch (const Exception&) {
    return 0;
  }
}

// Two integers directly, arrays element by element, anything else as variants compare; a
// comparison that fails is no match.
bool ValuesEqual(const Variant& V1, const Variant& V2) {
  try {
    if (V1.Type() == varInteger && V2.Type() == varInteger) return V1.AsInteger() == V2.AsInteger();
    bool A1 = VarIsArray(V1), A2 = VarIsArray(V2);
    if (A1 != A2) return false;
    if (A1) {
      if (VarArrayDimCount(V1) != VarArrayDimCount(V2)) return false;
      Integer Lo = VarArrayLowBound(V1, 1), Hi = VarArrayHighBound(V1, 1);
      if (Lo != VarArrayLowBound(V2, 1) || Hi != VarArrayHighBound(V2, 1)) return false;
      for (Integer I = Lo; I <= Hi; ++I)
        if (!ValuesEqual(VarArrayGet(V1, {I}), VarArrayGet(V2, {I}))) return false;
      return true;
    }
    if ((V1.IsNull() || V1.IsEmpty()) || (V2.IsNull() || V2.IsEmpty()))
      return (V1.IsNull() || V1.IsEmpty()) && (V2.IsNull() || V2.IsEmpty()) && V1.Type() == V2.Type();
    // Texts by the user's collation, as an index and the filters compare them.
    if (VarIsStr(V1) && VarIsStr(V2)) return TextCompareWithCaseKv(VarToStr(V1), VarToStr(V2)) == 0;
    return V1 == V2;
  } catch (const Exception&) {
    return false;
  }
}

Variant KeyElement(const Variant& KeyValues, Integer I, Integer Count) {
  if (Count == 1) return KeyValues;
  if (!VarIsArray(KeyValues)) return Variant();
  Integer Lo = VarArrayLowBound(KeyValues, 1);
  if (Lo + I > VarArrayHighBound(KeyValues, 1)) return Variant();
  return VarArrayGet(KeyValues, {Lo + I});
}

// A direct search's test of one stored value against a key of one field, read in place where the
// answer is certain without the comparison: an integer against an integer; a text the same
// characters as the key (without case: the same capitals by the user's case rule, TextCaseKv); a
// text and key of plain characters that differ; a text whose letters' first weights (the
// collation's, TextFirstWeightsKv) differ from the key's, which no two texts the comparison takes
// for equal do, with case or without, whatever characters they hold (hyphens, blanks, dots,
// Turkish letters), unless an accent follows the letter, which the comparison may compose with
// it into another one. Otherwise the comparison decides: texts by the user's collation, with case
// or without (TextCaseKv), other keys as the variants compare; without case a Null value reads as
// an empty text.
struct TDirectKey {
  const Variant* Key = nullptr;
  String Text;     // a text key's characters
  String Upper;    // without case: its capitals, where equal capitals make equal texts
  Integer Int = 0;
  bool Plain = false;                  // a text key of plain characters (TextOfPlainCharsKv)
  const Word* Weights = nullptr;       // set for a text key whose first weights are all decided
  std::vector<Word> KeyWeights;        // its first weights in order, zeros left out
  const Char* Case = nullptr;          // without case: the rule's capital of each unit, set with Upper
  bool NullMatches = false;            // without case: whether a Null value (an empty text) matches
  bool IntegerKey = false;
  bool TextKey = false;
  bool NoCase = false;
  // Where the field's value lies in records of the layouts read, by the layout's number: the
  // records of a table take several layouts (as their texts fit), met in any order.
  mutable TFieldPlaceKv Places[16];

  TDirectKey(const Variant& AKey, bool WithoutCase) : Key(&AKey), NoCase(WithoutCase) {
    if (AKey.Type() == varInteger && !NoCase) {
      IntegerKey = true;
      Int = AKey.AsInteger();
    } else if (VarIsStr(AKey)) {
      TextKey = true;
      Text = AKey.AsString();
      if (NoCase) NullMatches = TextCompareNoCaseKv(String(), Text) == 0;
      const TTextCollationKv* C = UserTextCollationKv();
      if (C) {
        Weights = TextFirstWeightsKv(*C);
        for (Char Ch : Text) {
          const Word W = Weights[Word(Ch)];
          if (W > TextWeightLastKv) {
            Weights = nullptr;
            KeyWeights.clear();
            break;
          }
          if (W) KeyWeights.push_back(W);
        }
      }
      // The same capitals are the same text without case where each character stands alone: no
      // surrogate (a pair maps as a whole), no accent (composed with the letter before), and a
      // collation of the user's own (no two letters read as one).
      if (NoCase && Weights) {
        Case = TextCaseTableKv();
        Upper = TextCaseUpperKv(Text);
      }
      Plain = TextPlainCharsHoldKv() && TextOfPlainCharsKv(Text.data(), Text.size()) && (!NoCase || Case);
    }
  }
  // False when the text's first weights are not the key's (certainly no match); true when they
  // are, or a character leaves them undecided.
  bool SameWeights(const Char* S, Integer N) const {
    size_t K = 0;
    for (Integer I = 0; I < N; ++I) {
      const Word W = Weights[Word(S[I])];
      if (!W) continue;
      if (W > TextWeightLastKv) return true;
      // (An accent right after the letter may make it another one.)
      if (K == KeyWeights.size() || KeyWeights[K] != W)
        return I + 1 < N && Weights[Word(S[I + 1])] == TextWeightComposingKv;
      ++K;
    }
    return K == KeyWeights.size();
  }
  // The text against the key: 1 the same, 0 certainly no match, -1 not known without the
  // comparison. (A plain text's capitals are plain; a text holding a surrogate is never the key's
  // capitals, which hold none, and its first weights are undecided.)
  int InPlace(const Char* S, Integer N) const {
    // (A loop of its own: most texts part in their first units, and the library's wmemcmp is a
    // call per record.)
    if (!NoCase) {
      if (size_t(N) == Text.size()) {
        size_t I = 0;
        while (I < Text.size() && Text[I] == S[I]) ++I;
        if (I == Text.size()) return 1;
      }
    } else if (Case && size_t(N) == Upper.size()) {
      size_t I = 0;
      while (I < Upper.size() && Upper[I] == Case[Word(S[I])]) ++I;
      if (I == Upper.size()) return 1;
    }
    if (Plain && TextOfPlainCharsKv(S, size_t(N))) return 0;
    if (Weights && !SameWeights(S, N)) return 0;
    return -1;
  }
  bool SameText(const Char* S, size_t N) const {
    return (NoCase ? TextCompareNoCaseKv(S, N, Text.data(), Text.size())
                   : TextCompareWithCaseKv(S, N, Text.data(), Text.size())) == 0;
  }
  bool Matches(TMemoryRecordKv* Rec, Integer DataIndex) const {
    if (TextKey || IntegerKey) {
      // A record keeping its values in place is read there, without the versions' bookkeeping.
      const TRecordLayoutKv* L = Rec->Layout();
      const TMTValueRefKv R = Rec->CurrentValueRef(DataIndex, Places[L ? L->No % std::size(Places) : 0]);
      if (IntegerKey && R.Kind == mvkIntegerKv && R.VarType == varInteger) return R.Int == Int;
      if (TextKey && R.Kind == mvkTextKv) {
        TMTWideScratchKv Wide;
        const Char* S = R.Wide(Wide).data();
        if (const int Known = InPlace(S, R.Length); Known >= 0) return Known == 1;
        return SameText(S, size_t(R.Length));
      }
      if (NoCase && R.Kind == mvkNullKv) return NullMatches;
    }
    if (NoCase) {
      const String V = VarToStr(Rec->GetDataValue(DataIndex, dvvValueKv));
      return SameText(V.data(), V.size());
    }
    return ValuesEqual(Rec->GetDataValue(DataIndex, dvvValueKv), *Key);
  }
};

}  // namespace MemTableSortingKv

Integer TMTOrderByList::GetFieldIndex(const String& FieldName) {
  TField* F = FDataSet ? FDataSet->FindField(FieldName) : nullptr;
  return F ? F->GetIndex() : -1;
}

// ---- Options and the sort order ---------------------------------------------------------------------

void TCustomMemTableKv::SetOptions(TMemTableOptionsKv Value) {
  if (Value == FOptions) return;
  FOptions = Value;
  bool CaseIns = Value.Contains(mtoTextFieldsCaseInsensitive);
  TFilterOptions F = GetFilterOptions();
  if (CaseIns) F += TFilterOptions{foCaseInsensitive};
  else F -= TFilterOptions{foCaseInsensitive};
  SetFilterOptions(F);
  FRecordsView->SetSortOrderCaseInsensitive(CaseIns);
}

void TCustomMemTableKv::SetSortOrder(const String& Value) {
  if (Value == FSortOrder) return;
  if (GetActive() && GetInstantReadMode()) throw Exception(MemTableSortingKv::SSortInInstantRead);
  String Old = FSortOrder;
  FSortOrder = Value;
  try {
    ApplySortOrder();
  } catch (...) {
    FSortOrder = Old;
    throw;
  }
}

void TCustomMemTableKv::ApplySortOrder() {
  // The view parses the text against the storage's fields; a text it refuses keeps its order.
  if (!GetActive()) return;
  CheckBrowseMode();
  const String Before = FRecordsView->GetSortOrder();
  // The view's own list change is held back, so that receivers (a grouped grid rebuilding its
  // tree) hear of the new order once.
  FListChangeHeld = true;
  FListChangedWhileHeld = false;
  try {
    FRecordsView->SetSortOrder(FSortOrder);
  } catch (...) {
    FListChangeHeld = false;
    if (FListChangedWhileHeld) ViewListChanged();
    throw;
  }
  FListChangeHeld = false;
  // A new order starts at its first row, as a new filter does: the row number kept would name
  // another record.
  if (FRecordsView->GetSortOrder() != Before)
    ViewRefiltered();
  else if (FListChangedWhileHeld)
    ViewListChanged();
}

Integer TCustomMemTableKv::CompareRecords(TMemoryRecordKv* Rec1, TMemoryRecordKv* Rec2, TObject* ParamSort) {
  using MemTableSortingKv::CompareValues;
  auto* List = dynamic_cast<TOrderByList*>(ParamSort);
  if (!List || List->GetCount() == 0 || GetFields()->GetCount() == 0) return Rec1->GetIndex() - Rec2->GetIndex();
  auto CaseInsFor = [](const TOrderByItemKv* It, TFieldType T) {
    return It->CaseIns && MemTableSortingKv::IsTextType(T);
  };
  bool ThroughFields = bool(FGetOrderVarValueProc);
  if (!ThroughFields && dynamic_cast<TMTOrderByList*>(List))
    for (Integer I = 0; I < List->GetCount(); ++I) {
      Integer FI = List->GetItem(I)->FieldIndex;
      if (FI >= 0 && FI < GetFields()->GetCount() && GetFields()->GetField(FI)->GetFieldNo() <= 0) ThroughFields = true;
    }
  if (ThroughFields) {
    auto KeyOf = [&](TMemoryRecordKv* Rec) {
      if (FGetOrderVarValueProc) {
        Integer Ix = Rec->GetIndex();
        return Ix >= 0 && Ix < Integer(FSortingValues.size()) ? FSortingValues[size_t(Ix)] : Variant();
      }
      // A record the view no longer shows (an edit has just hidden it) may keep a node whose
      // computed values are from before the edit: it is read from its own data.
      TMemRecViewKv* Node = FRecordsView->NodeOfRec(Rec);
      const Integer Row = Node ? FRecordsView->IndexOfRec(Rec) : -1;
      if (Node && Row >= 0) {
        InstantReadEnter(Node, Row);
      } else {
        InstantReadEnter(Rec, -1);
        RecBuf(InstantBuffer())->CalcDeferred = GetCalcFieldsSize() > 0;
      }
      Variant Key;
      try {
        if (List->GetCount() == 1) {
          Key = GetFields()->GetField(List->GetItem(0)->FieldIndex)->GetAsVariant();
        } else {
          std::vector<Variant> Parts;
          for (Integer I = 0; I < List->GetCount(); ++I)
            Parts.push_back(GetFields()->GetField(List->GetItem(I)->FieldIndex)->GetAsVariant());
          Key = VarArrayOf(Parts);
        }
      } catch (...) {
        InstantReadLeave();
        throw;
      }
      InstantReadLeave();
      return Key;
    };
    Variant K1 = KeyOf(Rec1), K2 = KeyOf(Rec2);
    for (Integer I = 0; I < List->GetCount(); ++I) {
      TOrderByItemKv* It = List->GetItem(I);
      Variant A = List->GetCount() == 1 ? K1 : MemTableSortingKv::KeyElement(K1, I, List->GetCount());
      Variant B = List->GetCount() == 1 ? K2 : MemTableSortingKv::KeyElement(K2, I, List->GetCount());
      Integer C = CompareValues(A, B, CaseInsFor(It, It->DataType));
      if (C != 0) return It->Desc ? -C : C;
    }
    return Rec1->GetIndex() - Rec2->GetIndex();
  }
  TMTDataStructKv* S = GetMemTableData()->GetDataStruct();
  for (Integer I = 0; I < List->GetCount(); ++I) {
    TOrderByItemKv* It = List->GetItem(I);
    Integer DataIndex = It->MTFieldIndex;
    TFieldType T = ftUnknown;
    if (It->FieldIndex >= 0 && GetActive() && It->FieldIndex < GetFields()->GetCount()) {
      TField* F = GetFields()->GetField(It->FieldIndex);
      DataIndex = DataIndexOf(F);
      T = F->GetDataType();
    } else if (DataIndex >= 0 && DataIndex < S->GetCount()) {
      T = S->GetDataField(DataIndex)->GetDataType();
    }
    if (DataIndex < 0) continue;
    Integer C = CompareValues(Rec1->GetDataValue(DataIndex, dvvValueKv), Rec2->GetDataValue(DataIndex, dvvValueKv),
                              CaseInsFor(It, T));
    if (C != 0) return It->Desc ? -C : C;
  }
  return Rec1->GetIndex() - Rec2->GetIndex();
}

Integer TCustomMemTableKv::CompareTreeNodes(TMemRecViewKv* Node1, TMemRecViewKv* Node2, TObject* ParamSort) {
  return CompareRecords(Node1->GetRec(), Node2->GetRec(), ParamSort);
}

void TCustomMemTableKv::SortByFields(const String& SortByStr) { InternalSortByFields(SortByStr); }

std::unique_ptr<TMTOrderByList> TCustomMemTableKv::ParseSortByStr(const String& SortByStr) {
  auto List = std::make_unique<TMTOrderByList>(this);
  List->ParseOrderByStr(SortByStr);
  for (Integer I = 0; I < List->GetCount(); ++I) {
    TOrderByItemKv* It = List->GetItem(I);
    It->DataType = GetFields()->GetField(It->FieldIndex)->GetDataType();
    It->CaseIns = GetFilterOptions().Contains(foCaseInsensitive);
  }
  return List;
}

void TCustomMemTableKv::InternalSortByFields(const String& SortByStr) {
  if (SortByStr.empty()) return;
  SortWithList(ParseSortByStr(SortByStr).get());
}

void TCustomMemTableKv::SortWithList(TOrderByList* List) {
  if (!GetActive() || FRecordsView->ViewItemsCount() == 0) return;
  CheckBrowseMode();
  if (GetInstantReadMode()) throw Exception(MemTableSortingKv::SSortInInstantRead);
  // The storage itself is reordered; a tree shows its siblings in storage order, so it follows.
  GetMemTableData()->GetRecordsList()->SortData(
      [this](TMemoryRecordKv* A, TMemoryRecordKv* B, TObject* P) { return CompareRecords(A, B, P); }, List);
  ClearBuffers();
  Resync({});
}

void TCustomMemTableKv::SortWithExternalProc(const TGetOrderVarValueProcKv& OrderValueProc,
                                             const TExternalSortDataArrKv& DescDirections) {
  TMTOrderByList List(this);
  for (size_t I = 0; I < DescDirections.size(); ++I) {
    auto* It = new TOrderByItemKv();
    It->FieldIndex = -1;
    It->Desc = DescDirections[I].Desc;
    It->DataType = DescDirections[I].DataType;
    It->CaseIns = GetFilterOptions().Contains(foCaseInsensitive);
    List.Add(It);
  }
  TRecordsListKv* Records = GetMemTableData()->GetRecordsList();
  FSortingValues.assign(size_t(Records->GetCount()), Variant());
  for (Integer R = 0; R < Records->GetCount(); ++R) {
    InstantReadEnter(Records->GetRec(R), -1);
    try {
      if (DescDirections.size() < 2) {
        Variant V = Null;
        OrderValueProc(V, 0);
        FSortingValues[size_t(R)] = V;
      } else {
        std::vector<Variant> Parts;
        for (size_t I = 0; I < DescDirections.size(); ++I) {
          Variant V = Null;
          OrderValueProc(V, Integer(I));
          Parts.push_back(V);
        }
        FSortingValues[size_t(R)] = VarArrayOf(Parts);
      }
    } catch (...) {
      InstantReadLeave();
      throw;
    }
    InstantReadLeave();
  }
  FGetOrderVarValueProc = OrderValueProc;
  try {
    SortWithList(&List);
  } catch (...) {
    FGetOrderVarValueProc = nullptr;
    throw;
  }
  FGetOrderVarValueProc = nullptr;
}

// ---- The record filter ------------------------------------------------------------------------------

bool TCustomMemTableKv::FilterTestNeeded() {
  if (!FActive) return false;
  bool Own = GetFiltered() && (bool(FOnFilterRecord) || FFilterExpr->HasData());
  return Own || DetailFilterActive() || FExtraFilters->GetActiveFilterCount() > 0;
}

bool TCustomMemTableKv::RecordFilter(TMemoryRecordKv* Rec, TMemRecViewKv* Node) {
  // The filter text alone, the usual case: no state for handlers, each record read in place. It
  // answers as the whole test below does.
  if (FActive && GetFiltered() && !FOnFilterRecord && FFilterExpr->HasData() && FExtraFilters->GetCount() == 0 &&
      !DetailFilterActive()) {
    try {
      return FFilterExpr->IsCurRecordInFilter(Rec);
    } catch (const EAbort&) {
      FRecordsView->SetFilterAborted(true);
      return false;
    } catch (...) {
      SayFilterError(GetFilter());
      return false;
    }
  }
  // The extra filters' texts alone (a grid's filter row): no state for handlers either, and the
  // same answers as the whole test below.
  if (FActive && FExtraFilters->TextsOnly() && !(GetFiltered() && (FOnFilterRecord || FFilterExpr->HasData())) &&
      !DetailFilterActive()) {
    try {
      return FExtraFilters->IsCurRecordInFilter(Rec);
    } catch (const EAbort&) {
      FRecordsView->SetFilterAborted(true);
      return false;
    } catch (...) {
      // A handler's error (an item's expression says its own).
      SayFilterError(String());
      return true;
    }
  }
  if (!FilterTestNeeded()) return true;
  bool Accept = true;
  // (Asked once per record of a pass: the handler is tested in place, not copied.)
  bool Handlers = (GetFiltered() && FOnFilterRecord) || FExtraFilters->HasEventActiveFilter();
  TDataSetState Old = GetState();
  bool StateSet = false;
  try {
    if (Handlers && GetTempBuffer()) {
      // The handlers read the record through the fields.
      Old = SetTempState(dsFilter);
      StateSet = true;
      TRecordBuffer T = GetTempBuffer();
      FillRecBufFromRecord(Rec, -1, T, false);
      TMTRecBuf* B = RecBuf(T);
      B->RecView = Node;
      B->NeedUpdateCalcFields = true;
      if (GetCalcFieldsSize() > 0) CalculateFields(T);
    }
    if (GetFiltered() && FFilterExpr->HasData()) {
      // A record the expression cannot judge is not accepted, and the application hears of it once
      // a filtering: an error box per record would stop a large table's filtering for good.
      try {
        Accept = FFilterExpr->IsCurRecordInFilter(Rec);
      } catch (const EAbort&) {
        throw;
      } catch (...) {
        SayFilterError(GetFilter());
        Accept = false;
      }
    }
    // Called through a copy: a handler may replace itself.
    if (GetFiltered() && FOnFilterRecord) GetOnFilterRecord()(this, Accept);
    if (Accept && DetailFilterActive()) Accept = DetailFilterAccepts(Rec);
    if (Accept && FExtraFilters->GetActiveFilterCount() > 0) Accept = FExtraFilters->IsCurRecordInFilter(Rec);
  } catch (const EAbort&) {
    // The pass stops as AbortFilter stops it: the view's lists are never left half made.
    FRecordsView->SetFilterAborted(true);
    Accept = false;
  } catch (...) {
    // Filtering goes on; the application hears of the handler's error.
    SayFilterError(String());
  }
  if (StateSet) RestoreState(Old);
  return Accept;
}

void TCustomMemTableKv::SayFilterError(const String& Expression) {
  // Called inside the handler of the error.
  if (FRecordsView->GetFilterRound() == FFilterErrorRound) return;
  FFilterErrorRound = FRecordsView->GetFilterRound();
  if (!Application) return;
  if (Expression.empty()) {
    Application->HandleException(this);
    return;
  }
  String Message;
  try {
    throw;
  } catch (const Exception& E) {
    Message = E.Message();
  } catch (const std::exception& E) {
    Message = UTF8ToString(E.what());
  } catch (...) {
    Message = L"Unknown exception";
  }
  try {
    DatabaseErrorFmt(MemTableSortingKv::SFilterFailed, {Expression, Message}, this);
  } catch (...) {
    Application->HandleException(this);
  }
}

bool TCustomMemTableKv::RecordsFilter(TMemoryRecordKv* const* Recs, Integer Count, bool* Pass) {
  // RecordFilter's two short ways, their conditions asked once for the run.
  if (!FActive || DetailFilterActive()) return false;
  const bool Own = GetFiltered() && !FOnFilterRecord && FFilterExpr->HasData() && FExtraFilters->GetCount() == 0;
  if (!Own && !(FExtraFilters->TextsOnly() && !(GetFiltered() && (FOnFilterRecord || FFilterExpr->HasData()))))
    return false;
  try {
    if (Own) FFilterExpr->FilterRecords(Recs, Count, Pass);
    else FExtraFilters->FilterRecords(Recs, Count, Pass);
  } catch (...) {
    // The records go to RecordFilter one by one, which answers for a failing one as it always has.
    return false;
  }
  return true;
}

void TCustomMemTableKv::ParseFilter() {
  // Parsed once per change, by the table's own evaluator.
  if (GetFiltered() && !Trim(GetFilter()).empty()) FFilterExpr->ParseExpression(GetFilter());
  else FFilterExpr->ParseExpression(String());
}

void TCustomMemTableKv::SetFilterText(const String& Value) {
  if (!GetActive() || !GetFiltered()) {
    TDataSet::SetFilterText(Value);
    return;
  }
  if (Value == GetFilter()) return;
  CheckBrowseMode();
  // A text that does not parse raises here and the previous one stays in force.
  if (!Trim(Value).empty()) FFilterExpr->ParseExpression(Value);
  else FFilterExpr->ParseExpression(String());
  FFilterText = Value;
  RefilterView();
  CursorPosChanged();
  UpdateCursorPos();
  First();
}

void TCustomMemTableKv::SetFiltered(bool Value) {
  if (!GetActive()) {
    FFiltered = Value;
    return;
  }
  CheckBrowseMode();
  if (Value == GetFiltered()) return;
  FFiltered = Value;
  try {
    ParseFilter();
  } catch (...) {
    FFiltered = !Value;
    throw;
  }
  RefilterView();
  CursorPosChanged();
  UpdateCursorPos();
  First();
}

void TCustomMemTableKv::SetFilterOptions(TFilterOptions Value) {
  if (Value == GetFilterOptions()) return;
  FFilterOptions = Value;
  if (!GetActive()) return;
  ParseFilter();
  // The extra filters' texts compare by the same options: parsed again with them.
  const bool Extra = FExtraFilters->HasTextActiveFilter();
  if (Extra) FExtraFilters->RecreateFilterExpr();
  if (GetFiltered() || Extra) {
    RefilterView();
    First();
  }
}

void TCustomMemTableKv::SetOnFilterRecord(const TFilterRecordEvent& Value) {
  if (!GetActive()) {
    FOnFilterRecord = Value;
    return;
  }
  CheckBrowseMode();
  FOnFilterRecord = Value;
  if (GetFiltered()) RefilterView();
}

// ---- Finding records --------------------------------------------------------------------------------

bool TCustomMemTableKv::FindRecord(bool, bool) { DatabaseError(SFindRecordNotSupported); }

bool TCustomMemTableKv::FindRecMatches(const std::vector<TField*>& Fields, const Variant& KeyValues,
                                       TLocateOptions Options) {
  if (Fields.empty()) return false;
  for (size_t I = 0; I < Fields.size(); ++I) {
    TField* F = Fields[I];
    Variant Key = MemTableSortingKv::KeyElement(KeyValues, Integer(I), Integer(Fields.size()));
    TFieldType T = F->GetDataType();
    bool Text = T == ftString || T == ftMemo || T == ftFmtMemo || T == ftWideString || T == ftWideMemo;
    if (!Options.Contains(loPartialKey) && !Text) {
      if (!MemTableSortingKv::ValuesEqual(F->GetAsVariant(), Key)) return false;
      continue;
    }
    // Texts; with a partial key an integer compares as its text too.
    String FieldText = F->GetAsString(), KeyText = VarToStr(Key);
    if (Options.Contains(loPartialKey)) FieldText = Copy(FieldText, 1, Length(KeyText));
    Integer C = Options.Contains(loCaseInsensitive) ? TextCompareNoCaseKv(FieldText, KeyText)
                                                    : TextCompareWithCaseKv(FieldText, KeyText);
    if (C != 0) return false;
  }
  return true;
}

const std::vector<TField*>& TCustomMemTableKv::FindRecFields(const String& KeyFields) {
  TFindRecKeys& K = FFindRecKeys;
  // Fields still at their places under the same names are what the names resolve to.
  bool Kept = K.KeyFields == KeyFields && !K.Fields.empty();
  for (size_t I = 0; Kept && I < K.Fields.size(); ++I) {
    Integer P = K.Positions[I];
    Kept = P >= 0 && P < GetFields()->GetCount() && GetFields()->GetField(P) == K.Fields[I] &&
           K.Fields[I]->GetFieldName() == K.Names[I];
  }
  if (Kept) return K.Fields;
  K = TFindRecKeys();
  std::vector<TField*> Fields;
  GetFieldList(Fields, KeyFields);
  K.Fields = std::move(Fields);
  K.KeyFields = KeyFields;
  for (TField* F : K.Fields) {
    K.Names.push_back(F->GetFieldName());
    K.Positions.push_back(GetFields()->IndexOf(F));
  }
  return K.Fields;
}

TMTIndexKv* TCustomMemTableKv::FindRecIndex(const std::vector<TField*>& Fields) {
  TFindRecKeys& K = FFindRecKeys;
  TMTIndexesKv* Indexes = GetMemTableData()->GetRecordsList()->GetIndexes();
  // The index found last, while the collection and the index's fields stay as they were.
  if (K.Index && Indexes->GetCount() == K.IndexCount && K.IndexPos < K.IndexCount &&
      Indexes->GetItems(K.IndexPos) == K.Index && K.Index->GetFields() == K.IndexFields)
    return K.Index;
  String Names;
  for (TField* F : Fields) Names += (Names.empty() ? L"" : L";") + F->GetFieldName();
  TMTIndexKv* Index = Indexes->GetIndexForFields(Names);
  K.Index = nullptr;
  if (Index && &Fields == &K.Fields) {
    K.Index = Index;
    K.IndexFields = Index->GetFields();
    K.IndexPos = Index->GetIndex();
    K.IndexCount = Indexes->GetCount();
  }
  return Index;
}

Integer TCustomMemTableKv::FindRec(const String& KeyFields, const Variant& KeyValues, TLocateOptions Options,
                                   Integer StartRecIndex, bool TryUseIndex, TMemRecViewKv** Node) {
  if (Node) *Node = nullptr;
  const std::vector<TField*>& Fields = FindRecFields(KeyFields);
  if (Fields.empty()) return -1;
  // Rows tested through the fields may run handlers that search for other fields: they test with
  // a copy.
  std::vector<TField*> Tested;
  StartRecIndex = std::max(StartRecIndex, 0);
  // A case-free search of one wide text field by a text reads the stored texts in place too, by the
  // family's case rule, as FindRecMatches compares them.
  const bool NoCase = Options == TLocateOptions{loCaseInsensitive} && Fields.size() == 1 &&
                      Fields[0]->GetDataType() == ftWideString && VarIsStr(KeyValues);
  bool Slow = !Options.Empty() && !NoCase;
  for (TField* F : Fields) Slow = Slow || F->GetFieldNo() <= 0 || DataIndexOf(F) < 0;
  auto TestRow = [&](Integer Row) {
    if (Tested.empty()) Tested = Fields;
    InstantReadEnter(Row);
    bool Match = false;
    try {
      Match = FindRecMatches(Tested, KeyValues, Options);
    } catch (...) {
      InstantReadLeave();
      throw;
    }
    InstantReadLeave();
    return Match;
  };
  Integer Result = -1;
  if (Slow) {
    for (Integer Row = StartRecIndex; Row < FRecordsView->ViewItemsCount() && Result < 0; ++Row)
      if (TestRow(Row)) Result = Row;
  } else {
    TMTIndexKv* Index = nullptr;
    if (TryUseIndex && !NoCase) {  // (an index's keys keep their case)
      Index = FindRecIndex(Fields);
      if (Index && !Index->GetActive()) Index = nullptr;
    }
    if (Index) {
      // Every entry with the key: the lowest row at or after the start, found through the
      // identity map, so a match hidden by the filter does not hide a later visible one.
      TMemRecViewKv* Found = nullptr;
      Index->ForEachMatch(
          KeyValues,
          [&](TMemoryRecordKv* Rec) {
            TMemRecViewKv* N;
            Integer Row = FRecordsView->IndexOfRec(Rec, N);
            if (Row >= StartRecIndex && (Result < 0 || Row < Result)) {
              Result = Row;
              Found = N;
            }
          },
          // The identity map's slot and node come in while the record is compared.
          [&](UInt64 Id) { FRecordsView->PrefetchRecId(Id); });
      if (Node) *Node = Found;
    } else {
      std::vector<Integer> DataIndexes;
      for (TField* F : Fields) DataIndexes.push_back(DataIndexOf(F));
      bool RefObject = Fields.size() == 1 && dynamic_cast<TRefObjectField*>(Fields[0]);
      std::optional<MemTableSortingKv::TDirectKey> Direct;
      if (!RefObject && Fields.size() == 1) Direct.emplace(KeyValues, NoCase);
      Result = FRecordsView->FindRow(StartRecIndex, [&](TMemoryRecordKv* Rec) {
        if (RefObject)
          return RefObjectFromVariant(Rec->GetDataValue(DataIndexes[0], dvvValueKv)) == RefObjectFromVariant(KeyValues);
        if (Direct) return Direct->Matches(Rec, DataIndexes[0]);
        for (size_t I = 0; I < Fields.size(); ++I)
          if (!MemTableSortingKv::ValuesEqual(Rec->GetDataValue(DataIndexes[I], dvvValueKv),
                                              MemTableSortingKv::KeyElement(KeyValues, Integer(I), Integer(Fields.size()))))
            return false;
        return true;
      });
    }
  }
  // Records not read yet may hold the key.
  if (Result < 0 && FDataDriver && Tested.empty()) Tested = Fields;
  while (Result < 0 && FDataDriver && !FDataDriver->GetProviderEOF()) {
    Integer Before = FRecordsView->ViewItemsCount();
    FetchMore(false);
    Integer Count = FRecordsView->ViewItemsCount();
    if (Count == Before) {
      if (FDataDriver->GetProviderEOF()) break;
      continue;
    }
    if (Count - 1 >= StartRecIndex && TestRow(Count - 1)) Result = Count - 1;
  }
  return Result;
}

bool TCustomMemTableKv::Locate(const String& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
  CheckBrowseMode();
  if (GetBof() && GetEof()) return false;
  TMemRecViewKv* Node;
  Integer Row = FindRec(KeyFields, KeyValues, Options, 0, true, &Node);
  if (Row < 0) return false;
  DoBeforeScroll();
  FRecordPos = Row;
  // The row is read at once: with the node the search met, unless a handler ran since (it may
  // have changed the rows).
  FGotoRow = Row;
  FGotoNode = GetBeforeScroll() ? nullptr : Node;
  Resync({rmExact, rmCenter});
  DoAfterScroll();
  return true;
}

Variant TCustomMemTableKv::Lookup(const String& KeyFields, const Variant& KeyValues, const String& ResultFields) {
  Variant Result;  // Unassigned when nothing matches
  if (!GetActive()) return Result;
  FRecordsView->SetCatchChanged(false);
  Integer Row = FindRec(KeyFields, KeyValues, {}, 0, true);
  if (Row >= 0) {
    InstantReadEnter(Row);
    try {
      Result = GetFieldValues(ResultFields);
    } catch (...) {
      InstantReadLeave();
      throw;
    }
    InstantReadLeave();
  }
  if (FRecordsView->GetCatchChanged() && GetState() == dsBrowse) Resync({});
  return Result;
}

Variant TCustomMemTableKv::LookupAll(const String& KeyFields, const Variant& KeyValues, const String& ResultFields,
                                    TLocateOptions) {
  Variant Result;
  if (!GetActive()) return Result;
  FRecordsView->SetCatchChanged(false);
  std::vector<Variant> Found;
  Integer Start = 0;
  for (;;) {
    Integer Row = FindRec(KeyFields, KeyValues, {}, Start, false);
    if (Row < 0) break;
    InstantReadEnter(Row);
    try {
      Found.push_back(GetFieldValues(ResultFields));
    } catch (...) {
      InstantReadLeave();
      throw;
    }
    InstantReadLeave();
    Start = Row + 1;
  }
  if (Found.size() == 1) Result = Found[0];
  else if (Found.size() > 1) Result = VarArrayOf(Found);
  if (FRecordsView->GetCatchChanged() && GetState() == dsBrowse) Resync({});
  return Result;
}
