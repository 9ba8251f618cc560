// The table's interface for grids: instant read of any view row, the event receivers and the
// held-back event, aggregates over a row range, record moves, extra filters and value lists.

#include <algorithm>
#include <typeinfo>

#include "framework/db/DBConsts.h"
#include "kvlib/foundation/TextCaseKv.h"
#include "kvlib/memtable/memtablekv/MemTable.h"

namespace MemTableIntfKv {
const wchar_t* const SNotInInstantReadMode = L"TCustomMemTableKv not in instant read mode.";

// The test takes two closed ranges of type codes, so it relies on their numeric order. Dates fall
// outside both, which is why callers test varDate separately.
bool IsNumericVarType(TVarType T) {
  return (T >= varSmallint && T <= varCurrency) || (T >= varShortInt && T <= varInt64);
}

// The range aggregates of a number or date field read in place: no variant per record. False
// (nothing answered) when a stored value is not of the field's plain kinds or an integer or
// currency sum leaves 64 bits, so that the caller's variant walk answers, with its errors.
struct TTypedAggregates {
  // Count holds the values that are neither null nor empty. Sum, Min and Max stay Null when they
  // were not asked for or no value was found.
  Integer Count = 0;
  Variant Sum = Null, Min = Null, Max = Null;
};

// The rows of a range in turn, their nodes and records fetched into the cache ahead of use: in a
// sorted view they lie anywhere in memory, and waiting on each costs more than all the rest.
class TRowWalk {
 public:
  // AFirst and ALast are zero-based rows, both included. The first 16 nodes are requested here, so
  // that Rec finds its slot filled from its first call on.
  TRowWalk(TRecordsViewKv* AView, Integer AFirst, Integer ALast)
      : FView(AView), FLast(ALast), FNodes(AView->HasNodes()) {
    if (FNodes)
      for (Integer I = 0; I < Ahead; ++I) Fetch(AFirst + I);
  }
  // With nodes, rows must be asked for one after another from AFirst to ALast. Each slot serves
  // every sixteenth row: reading row 5 empties slot 5 and refills it with row 21, so skipping
  // ahead or going back would return another row's record.
  TMemoryRecordKv* Rec(Integer Row) {
    // Rows without nodes are the stored records, read ahead by the view itself.
    if (!FNodes) {
      TMemRecViewKv* None;
      return FView->ReadRowRec(Row, None);
    }
    // The node is taken out before Fetch, because row Row + Ahead lands in the very same slot.
    TMemRecViewKv* N = FRing[size_t(Row) % Ahead];
    Fetch(Row + Ahead);
    // The record is requested eight rows ahead, not sixteen: its address stands in the node, and
    // by then the node itself has had eight rows of time to arrive.
    if (Row + Ahead / 2 <= FLast) {
      const char* R = reinterpret_cast<const char*>(FRing[size_t(Row + Ahead / 2) % Ahead]->GetRec());
      __builtin_prefetch(R);
      __builtin_prefetch(R + 64);
    }
    return N->GetRec();
  }

 private:
  static constexpr Integer Ahead = 16;
  void Fetch(Integer Row) {
    // Past the end a slot keeps its old node, which does no harm because Rec is not called for
    // rows beyond FLast.
    if (Row > FLast) return;
    TMemRecViewKv* N = FView->RecordView(Row);
    FRing[size_t(Row) % Ahead] = N;
    __builtin_prefetch(N);
  }
  TRecordsViewKv* FView;
  Integer FLast;
  bool FNodes;
  TMemRecViewKv* FRing[Ahead] = {};
};

// First and Last are record numbers counted from 1, both included. An empty range answers true
// with a count of 0. After false, Out may be partly filled and must not be used.
bool TypedAggregates(TRecordsViewKv* View, Integer First, Integer Last, Integer DataIndex, TVarType T, bool WantSum,
                     bool WantMin, bool WantMax, TTypedAggregates& Out) {
  // The sum is kept in 128 bits so that adding one more 64-bit value cannot overflow before the
  // range check below sees it.
  __int128 SumI = 0;
  Double SumF = 0;
  bool Wide = T == varInt64 || T == varUInt64, AnyFloat = false, AnyInt = false, AnyCurrency = false;
  bool HasExtremes = false;
  TMTValueRefKv MinRef, MaxRef;
  TRowWalk Walk(View, First - 1, Last - 1);
  for (Integer Row = First - 1; Row <= Last - 1; ++Row) {
    TMTValueRefKv R = Walk.Rec(Row)->GetValueRef(DataIndex, dvvValueKv);
    switch (R.Kind) {
      case mvkNullKv:
      case mvkEmptyKv:
        continue;
      case mvkIntegerKv:
        // Integers are summed and compared through the signed Int member, so an unsigned 64-bit
        // value is left to the variant walk.
        if (R.VarType == varUInt64) return false;
        AnyInt = true;
        if (WantSum) SumI += R.Int;
        break;
      case mvkCurrencyKv:
        AnyCurrency = true;
        if (WantSum) SumI += R.Int;
        break;
      case mvkFloatKv:
      case mvkDateKv:
        AnyFloat = true;
        if (WantSum) SumF += R.Float;
        break;
      default:
        return false;
    }
    // Currency is held as a raw scaled integer, so it can be neither added to nor compared with
    // plain integers through Int. One kind for the whole range also lets the comparisons below
    // read the same member of both references.
    if (int(AnyInt) + int(AnyCurrency) + int(AnyFloat) > 1) return false;
    // The check is made on each partial sum, so a sum that leaves 64 bits and would come back is
    // refused as well.
    if (SumI > INT64_MAX || SumI < INT64_MIN) return false;
    // As variant sums go: 32 bits until a partial sum leaves them.
    if (SumI > INT32_MAX || SumI < INT32_MIN) Wide = true;
    ++Out.Count;
    if (!HasExtremes) {
      // The first value starts both extremes even when neither was asked for, because the sum of a
      // lone value is taken from MinRef too. Later equal values do not replace it.
      MinRef = MaxRef = R;
      HasExtremes = true;
      continue;
    }
    bool Less, Greater;
    if (R.Kind == mvkFloatKv || R.Kind == mvkDateKv) {
      Less = R.Float < MinRef.Float;
      Greater = R.Float > MaxRef.Float;
    } else {
      Less = R.Int < MinRef.Int;
      Greater = R.Int > MaxRef.Int;
    }
    if (WantMin && Less) MinRef = R;
    if (WantMax && Greater) MaxRef = R;
  }
  if (WantSum && Out.Count == 1) {
    Out.Sum = T == varDate ? Variant(Null) : MinRef.ToVariant();  // a lone value is its own sum, of its own type
  } else if (WantSum && Out.Count > 0) {
    if (AnyFloat) Out.Sum = T == varDate ? Variant(Null) : Variant(SumF);
    else if (AnyCurrency) Out.Sum = Variant(Currency::FromRaw(Int64(SumI)));
    else Out.Sum = Wide ? Variant(static_cast<long long>(SumI)) : Variant(Integer(SumI));
  }
  if (HasExtremes) {
    if (WantMin) Out.Min = MinRef.ToVariant();
    if (WantMax) Out.Max = MaxRef.ToVariant();
  }
  return true;
}
}  // namespace MemTableIntfKv

// ---- Set-up and the hooks of the dataset core ---------------------------------------------------------

void TCustomMemTableKv::InitTableParts() {
  // The view calls back into the table through the handlers set below, and they all hold this
  // table's address, so the view must not call them once the table is gone.
  FFilterExpr = std::make_unique<TDataSetExprParserKv>(this, dsptFilterKv);
  FExtraFilters = std::make_unique<TMemTableFiltersKv>(this);
  FTreeList = std::make_unique<TMemTableTreeListKv>(this);
  // Method closures: the view asks per record, and a lambda's closure pins itself on each call.
  FRecordsView->SetOnFilterRecord({this, &TCustomMemTableKv::RecordFilter}, {this, &TCustomMemTableKv::FilterTestNeeded});
  FRecordsView->SetOnFilterRecords({this, &TCustomMemTableKv::RecordsFilter});
  FRecordsView->SetOnViewDataEvent({this, &TCustomMemTableKv::ViewDataEvent});
  FRecordsView->SetOnViewRecordMovedEvent(
      [this](TMemoryRecordKv* MemRec, Integer OldIndex, Integer NewIndex) { ViewRecordMovedEvent(MemRec, OldIndex, NewIndex); });
  // A tree node's SortByFields orders its children by the table's fields.
  FRecordsView->SetOnParseOrderByStr([this](const String& Text) -> TObject* { return ParseSortByStr(Text).release(); });
  FRecordsView->SetOnCompareTreeNode({this, &TCustomMemTableKv::CompareTreeNodes});
  TMemoryTreeListKv* Tree = FRecordsView->GetMemoryTreeList();
  Tree->SetOnExpandedChanging([this](TMemRecViewKv* Node, bool& Allow) { TreeExpandedChanging(Node, Allow); });
  Tree->SetOnExpandedChanged([this](TMemRecViewKv* Node) { TreeExpandedChanged(Node); });
  Tree->SetFullBuildCheck(true);
}

void TCustomMemTableKv::DoneTableParts() {
  if (FRecordsView->GetViewAsTreeList()) {
    // An error on leaving the tree view is swallowed, so that the parts below are still released.
    try {
      FRecordsView->SetViewAsTreeList(false);
    } catch (...) {
    }
  }
  FExtraFilters.reset();
  FTreeList.reset();
  FEventReceivers.clear();
}

void TCustomMemTableKv::OpenTableParts() {
  ParseFilter();
  FExtraFilters->RecreateFilterExpr(true);
  FRecordsView->UpdateFields();
  // The case option goes to the view before the sort order, so the order is set with the option
  // already in place.
  FRecordsView->SetSortOrderCaseInsensitive(FOptions.Contains(mtoTextFieldsCaseInsensitive));
  FRecordsView->SetSortOrder(FSortOrder);
}

void TCustomMemTableKv::ReceiverRemoved(TComponent* AComponent) {
  // The list holds TObject addresses, so the component is converted to one before comparing. If it
  // was never registered, the list stays as it is.
  FEventReceivers.erase(std::remove(FEventReceivers.begin(), FEventReceivers.end(), static_cast<TObject*>(AComponent)),
                        FEventReceivers.end());
}

// ---- Instant read --------------------------------------------------------------------------------------

void TCustomMemTableKv::InstantReadEnter(Integer RowNum) {
  // Every InstantReadEnter puts a buffer on a stack and InstantReadLeave takes the last one off,
  // so the calls must come in pairs and may be nested.
  TRecordBuffer Buffer = AllocRecBuf();
  FInstantBuffers.push_back(Buffer);
  ++FInstantReadDepth;
  TMTRecBuf* R = RecBuf(Buffer);
  TDataSetState State = GetState();
  bool Editing = State == dsEdit || State == dsInsert;
  // Outside editing the stored row number is taken without updating the cursor, since CurRow is
  // only looked at while editing or inserting.
  Integer CurRow = Editing ? GetInstantReadCurRow() : FInstantReadCurRowNum;
  Integer Count = FRecordsView->ViewItemsCount();
  // The row being edited shows the values typed so far; but a post whose record the view's order
  // moved leaves another record at the row the cursor still names, and that one reads as stored.
  const TMTRecBuf* Edited = Editing ? RecBuf(GetActiveBuffer()) : nullptr;
  // In an edit the typed values are used when the record is still at this row, when the buffer has
  // no record, or when the row lies past the view's end.
  if (Editing && RowNum == CurRow &&
      (State == dsInsert || !Edited->MemRec || RowNum >= Count || FRecordsView->ViewRecord(RowNum) == Edited->MemRec)) {
    const TMTRecBuf* A = Edited;
    R->Values = A->Values;
    R->Typed = A->Typed;
    R->TypedCount = A->TypedCount;
    R->UseMemRec = A->UseMemRec;
    R->MemRec = A->MemRec;
    R->RecView = A->RecView;
    R->RecordNumber = A->RecordNumber;
    // Its computed values as the edited row's: the copy computes them itself where they wait.
    R->CalcDeferred = A->CalcDeferred || CalcFieldsPending(GetActiveBuffer());
    R->BookmarkData = A->BookmarkData;
    R->BookmarkFlag = A->BookmarkFlag;
    R->NewTreeNodeExpanded = A->NewTreeNodeExpanded;
    R->NewTreeNodeHasChildren = A->NewTreeNodeHasChildren;
    // A new record has no stored record behind it, so whatever the copied buffer says of one is
    // cleared. The record number -1 is what InstantReadViewRow turns back into the row of the
    // insert.
    if (State == dsInsert) {
      R->RecordNumber = -1;
      R->RecView = nullptr;
      R->MemRec = nullptr;
      R->UseMemRec = false;
      R->BookmarkData.RecId = 0;
      R->BookmarkData.RecViewIndex = -1;
    }
    return;
  }
  // With an insert open at row 2, row 3 reads stored row 2, while rows 0 and 1 read the stored
  // rows of the same number.
  Integer Row = RowNum;
  // Rows after the one being inserted are the stored rows one up.
  if (State == dsInsert && RowNum > CurRow) --Row;
  if (Row >= 0 && Row < Count) {
    FillRecBufFromRecord(nullptr, Row, Buffer);  // the node and its record in one lookup
  } else {
    // A row before the first or after the last stored one reads as a blank record instead of
    // raising an error.
    InternalInitRecord(Buffer);
    R->RecordNumber = -1;
  }
}

void TCustomMemTableKv::InstantReadEnter(TMemRecViewKv* RecView, Integer RowNum) {
  TRecordBuffer Buffer = AllocRecBuf();
  FInstantBuffers.push_back(Buffer);
  ++FInstantReadDepth;
  // The record is filled in without a row, and the node and row the caller gave are set
  // afterwards. RowNum is not checked against the view.
  FillRecBufFromRecord(RecView->GetRec(), -1, Buffer, false);
  TMTRecBuf* R = RecBuf(Buffer);
  R->RecView = RecView;
  R->RecordNumber = RowNum;
  R->BookmarkData.RecViewIndex = RowNum;
  // Internal calculated fields are worked out at once. Otherwise the buffer is only marked, which
  // spares the calculation for rows whose calculated fields are not read.
  if (GetInternalCalcFields()) CalculateFields(Buffer);
  else R->CalcDeferred = GetCalcFieldsSize() > 0;  // computed when first read
}

void TCustomMemTableKv::InstantReadEnter(TMemoryRecordKv* MemRec, Integer RowNum) {
  TRecordBuffer Buffer = AllocRecBuf();
  FInstantBuffers.push_back(Buffer);
  ++FInstantReadDepth;
  TMTRecBuf* R = RecBuf(Buffer);
  // With no record the buffer stays as it was allocated, apart from its row number.
  if (MemRec) {
    FillRecBufFromRecord(MemRec, -1, Buffer, false);
    R->BookmarkData.RecViewIndex = RowNum;
  }
  R->RecordNumber = RowNum;
}

void TCustomMemTableKv::InstantReadLeave() {
  // A call without a matching InstantReadEnter raises an error before any buffer is touched.
  if (FInstantBuffers.empty()) throw Exception(MemTableIntfKv::SNotInInstantReadMode);
  TRecordBuffer Buffer = FInstantBuffers.back();
  // Freed while on the stack, so that the cache keeps it: reading row after row allocates nothing.
  FreeRecBuf(Buffer);
  FInstantBuffers.pop_back();
  --FInstantReadDepth;
}

Integer TCustomMemTableKv::GetInstantReadCurRow() {
  // An open table brings its cursor up to date first, so that the number returned is not that of
  // an earlier position. A closed one returns the last number known.
  if (GetActive()) UpdateCursorPos();
  return FInstantReadCurRowNum;
}

Integer TCustomMemTableKv::InstantReadViewRow() {
  // This turns a stored row back into a row as the grid counts them. With an insert open at row 2,
  // stored row 1 stays 1, stored row 2 becomes 3, and the inserted record's -1 becomes 2. Outside
  // an instant read the cursor's row is returned.
  if (FInstantBuffers.empty()) return GetInstantReadCurRow();
  Integer R = RecBuf(FInstantBuffers.back())->RecordNumber;
  if (GetState() != dsInsert) return R;
  if (R == -1) return FInstantReadCurRowNum;
  return R >= FInstantReadCurRowNum ? R + 1 : R;
}

Integer TCustomMemTableKv::InstantReadRowCount() {
  // The cursor is left alone while the view is being updated. The record being inserted counts as
  // a row although the view does not hold it yet.
  if (FRecordsViewUpdating == 0 && GetActive()) UpdateCursorPos();
  return FRecordsView->ViewItemsCount() + (GetState() == dsInsert ? 1 : 0);
}

Integer TCustomMemTableKv::InstantReadIndexOfBookmark(const TBookmark& Bookmark) {
  // Record numbers start at 1 and instant read rows at 0, so record number 1 gives row 0. An empty
  // bookmark gives -1.
  if (Bookmark.IsEmpty()) return -1;
  return BookmarkToRecNo(Bookmark) - 1;
}

// ---- Event receivers -----------------------------------------------------------------------------------

void TCustomMemTableKv::RegisterEventReceiver(TObject* AObject) {
  // Null and an object already in the list are ignored, so a receiver hears each event once
  // however often it registers.
  if (!AObject || std::find(FEventReceivers.begin(), FEventReceivers.end(), AObject) != FEventReceivers.end()) return;
  FEventReceivers.push_back(AObject);
  // Components ask to be reported when they are freed. Any other receiver must unregister before
  // it is destroyed, because the list holds bare pointers.
  if (auto* C = dynamic_cast<TComponent*>(AObject)) C->FreeNotification(this);
}

void TCustomMemTableKv::UnregisterEventReceiver(TObject* AObject) {
  FEventReceivers.erase(std::remove(FEventReceivers.begin(), FEventReceivers.end(), AObject), FEventReceivers.end());
}

Integer TCustomMemTableKv::EventRow(Integer Row) const {
  // While an insert is open the grid shows one row more than the view. With the insert at row 2,
  // an event on stored row 2 is reported for row 3, and one on row 1 keeps its number.
  return FStateInsert && Row >= FInstantReadCurRowNum ? Row + 1 : Row;
}

void TCustomMemTableKv::NotifyEventReceivers(Integer RowNum, Integer EventType, Integer OldRowNum) {
  if (!FActive) return;
  if (ControlsDisabled()) {
    // One event is kept as it is; more collapse into one change of the whole view.
    FMTViewDataEventInactiveCount = std::min(FMTViewDataEventInactiveCount + 1, 2);
    if (FMTViewDataEventInactiveCount == 1) {
      FInactiveEventRowNum = RowNum;
      FInactiveEvent = EventType;
      FInactiveEventOldRowNum = OldRowNum;
    } else {
      FInactiveEventRowNum = -1;
      FInactiveEvent = mtViewDataChangedKv;
      FInactiveEventOldRowNum = -1;
    }
    return;
  }
  TellEventReceivers(RowNum, EventType, OldRowNum);
}

void TCustomMemTableKv::TellEventReceivers(Integer RowNum, Integer EventType, Integer OldRowNum) {
  // Telling the receivers now settles whatever was held, so the count is cleared here. It is
  // cleared again after the loop, which drops events held while the receivers were at work.
  FMTViewDataEventInactiveCount = 0;
  // A receiver may unregister while hearing of the event.
  std::vector<TObject*> Receivers = FEventReceivers;
  for (TObject* O : Receivers) {
    // The copy may name a receiver that an earlier one has just unregistered, perhaps because it
    // was destroyed, so each is looked up in the live list before it is touched.
    if (std::find(FEventReceivers.begin(), FEventReceivers.end(), O) == FEventReceivers.end()) continue;
    if (auto* R = dynamic_cast<IMTEventReceiverKv*>(O)) R->MTViewEvent(RowNum, TMTViewEventTypeKv(EventType), OldRowNum);
  }
  FMTViewDataEventInactiveCount = 0;
  // A row inserted at or above the open insert pushes it down by one: with the insert at row 3, a
  // row added at 1 makes it 4. The deletion reported when the insert ends then names the right
  // row.
  if (FStateInsert && EventType == mtRowInsertedKv && FStateInsertRowNum >= RowNum) ++FStateInsertRowNum;
}

void TCustomMemTableKv::TableDataEventBefore(TDataEvent Event) {
  // An event held while controls were disabled goes out with the first data event after they are
  // enabled, ahead of that event's own handling. The count is cleared before it is sent.
  if (GetActive() && !ControlsDisabled() && FMTViewDataEventInactiveCount > 0) {
    FMTViewDataEventInactiveCount = 0;
    NotifyEventReceivers(FInactiveEventRowNum, FInactiveEvent, FInactiveEventOldRowNum);
  }
  if (Event == deUpdateState) {
    // FStateInsert remembers that the receivers know of the extra row, so further state updates
    // during the same insert report nothing.
    if (GetState() == dsInsert && !FStateInsert) {
      FStateInsert = true;
      Integer Row = GetInstantReadCurRow();
      // A new record inserted before a stored one takes that record's row.
      if (TMTRecBuf* B = RecBuf(GetActiveBuffer())) {
        // A record appended at the end takes the row after the last, and one without a record to
        // stand before takes row 0. Otherwise the bookmarked record's row is used, or the cursor's
        // row when the view does not show that record.
        if (B->BookmarkFlag == bfEOF || B->BookmarkData.RecId == 0) {
          Row = B->BookmarkFlag == bfEOF ? FRecordsView->ViewItemsCount() : 0;
        } else {
          TMemRecViewKv* N;
          if (TMemoryRecordKv* Rec = FRecordsView->RecOfRecId(B->BookmarkData.RecId, N)) {
            Integer R = FRecordsView->IndexOfRec(Rec);
            if (R >= 0) Row = R;
          }
        }
      }
      FInstantReadCurRowNum = Row;
      NotifyEventReceivers(Row, mtRowInsertedKv, -1);
      // The number is set only after the event has gone out. Set earlier, it would be moved on by
      // TellEventReceivers, which counts a row inserted at the same place as one above it.
      FStateInsertRowNum = Row;
    } else if (GetState() == dsBrowse && FStateInsert) {
      // The extra row goes whether the insert was posted or cancelled; a record added to the view
      // is reported by ViewDataEvent. FStateInsert is cleared first, so EventRow no longer shifts
      // rows. A tree view reports a change of the whole view instead of one deleted row.
      FStateInsert = false;
      if (FRecordsView->GetViewAsTreeList()) NotifyEventReceivers(-1, mtViewDataChangedKv, -1);
      else NotifyEventReceivers(FStateInsertRowNum, mtRowDeletedKv, -1);
      FStateInsertRowNum = -1;
    }
  } else if (Event == deLayoutChange && FActive) {
    FRecordsView->UpdateAllLookupBuffer();
  }
}

void TCustomMemTableKv::TableDataEventAfter() {
  // This branch runs once per opening, when the table is active now but was not at the previous
  // data event.
  if (GetActive() && !FOldActive) {
    // The exact type is compared, not the base class, because a derived class may have a DataEvent
    // of its own that has to hear the quiet events.
    FOwnDataEvent = typeid(*this) == typeid(TMemTableKv) || typeid(*this) == typeid(TCustomMemTableKv);
    NotifyEventReceivers(-1, mtViewDataChangedKv, -1);
  }
  FOldActive = GetActive();
  // Open before and after, the table's own DataEvent returns at once with a quiet event.
  SetQuietEventsSkipped(FOwnDataEvent && FOldActive);
  if (!FOldActive) {
    // A table closed during an insert forgets the extra row, so that the next opening does not
    // start with shifted rows.
    FStateInsert = false;
    FStateInsertRowNum = -1;
  }
}

void TCustomMemTableKv::ViewDataEvent(TMemoryRecordKv*, Integer Index, TRecordsListNotification Action) {
  if (!FActive) return;
  switch (Action) {
    case rlnRecAddedKv:
      NotifyEventReceivers(EventRow(Index), mtRowInsertedKv, -1);
      break;
    case rlnRecChangedKv:
      NotifyEventReceivers(EventRow(Index), mtRowChangedKv, -1);
      break;
    case rlnRecDeletedKv:
      NotifyEventReceivers(EventRow(Index), mtRowDeletedKv, -1);
      break;
    case rlnListChangedKv:
      // While list changes are held, this one is only noted in the flag and neither the buffers
      // nor the receivers are touched.
      if (FListChangeHeld) {
        FListChangedWhileHeld = true;
        return;
      }
      ViewListChanged();
      return;
    default:
      return;
  }
  // Resync reads the buffers again from the records, so it is done only in browse state, where no
  // typed values can be lost.
  if (GetState() == dsBrowse) Resync({});
}

void TCustomMemTableKv::ViewListChanged() {
  // Buffers being edited stay: the post or cancel that follows brings the window up to date.
  if (GetState() == dsBrowse) {
    // The buffers still describe rows of the old list, so they are cleared before being read
    // again.
    ClearBuffers();
    Resync({});
  }
  NotifyEventReceivers(-1, mtViewDataChangedKv, -1);
  // The state is asked anew, because a receiver may have started an edit or moved the table while
  // it handled the event.
  if (GetState() == dsBrowse) Resync({});
}

void TCustomMemTableKv::ViewRecordMovedEvent(TMemoryRecordKv*, Integer OldIndex, Integer NewIndex) {
  // Moves made while controls are disabled are dropped here, not held like the other events.
  if (!FActive || ControlsDisabled()) return;
  NotifyEventReceivers(EventRow(NewIndex), mtRowMovedKv, EventRow(OldIndex));
}

void TCustomMemTableKv::MTEnableControls(bool ForceUpdateState) {
  if (ControlsDisabled()) {
    // With controls disabled this event is held, not sent. Alone or together with one already
    // held, it leaves a change of the whole view, which goes out with a data event once controls
    // are enabled. It therefore has to come before EnableControls.
    NotifyEventReceivers(-1, mtViewDataChangedKv, -1);
    if (ForceUpdateState) DataEvent(deDisabledStateChange, -1);
  }
  EnableControls();
}

// ---- Aggregates over a range -----------------------------------------------------------------------------

void TCustomMemTableKv::GetAggregatedValuesForRange(const TBookmark& FromBM, const TBookmark& ToBM,
                                                    const String& FieldName, TAggrResultArr& ResultArr,
                                                    TAggrFunctionsKv AggrFuncs) {
  // These values are the answer wherever the method returns early, as for a closed table, an
  // invalid bookmark or an unknown field.
  ResultArr = {Variant(Null), Variant(0), Variant(Null), Variant(Null), Variant(Null)};
  if (!GetActive()) return;
  // An empty bookmark leaves its end of the range open. Both ends are record numbers from 1, so an
  // empty view has Last = 0 and stops at the check below.
  Integer First = 1, Last = FRecordsView->ViewItemsCount();
  if (!FromBM.IsEmpty()) {
    if (!BookmarkValid(FromBM)) return;
    First = BookmarkToRecNo(FromBM);
  }
  if (!ToBM.IsEmpty()) {
    if (!BookmarkValid(ToBM)) return;
    Last = BookmarkToRecNo(ToBM);
  }
  // A bookmark outside the view has no row.
  if (First < 1 || Last < 1) return;
  // Without a field the rows themselves are counted, whatever they hold. From record 3 to record 5
  // gives 3, and a range whose end lies before its start gives 0.
  if (FieldName.empty() && AggrFuncs == TAggrFunctionsKv{agfCountKv}) {
    ResultArr[agfCountKv] = Variant(std::max(Last - First + 1, 0));
    return;
  }
  TMTDataStructKv* S = GetMemTableData()->GetDataStruct();
  Integer DataIndex = S->FieldIndex(FieldName);
  if (DataIndex < 0) return;
  TVarType T = S->GetDataField(DataIndex)->VarDataType();
  bool Numeric = MemTableIntfKv::IsNumericVarType(T);
  // An average needs both the count and the sum, so asking for it turns on both. Dates have
  // extremes but no sum, and therefore no average.
  bool WantCount = AggrFuncs.Contains(agfCountKv) || AggrFuncs.Contains(agfAvg);
  bool WantSum = (AggrFuncs.Contains(agfSumKv) || AggrFuncs.Contains(agfAvg)) && T != varDate;
  bool WantMin = AggrFuncs.Contains(agfMin), WantMax = AggrFuncs.Contains(agfMax);
  const bool CaseIns = GetOptions().Contains(mtoTextFieldsCaseInsensitive);
  Integer Count = 0;
  Variant Sum = Null, Min = Null, Max = Null;
  MemTableIntfKv::TTypedAggregates Typed;
  bool Answered = T != varSingle && T != varUInt64 && (Numeric || T == varDate) &&
                  MemTableIntfKv::TypedAggregates(FRecordsView.get(), First, Last, DataIndex, T, WantSum, WantMin,
                                                  WantMax, Typed);
  // When the typed walk gave up, its partial results are ignored and the loop below starts again
  // from the first row.
  if (Answered) {
    Count = WantCount ? Typed.Count : 0;
    Sum = Typed.Sum;
    Min = Typed.Min;
    Max = Typed.Max;
  }
  for (Integer Row = First - 1; !Answered && Row <= Last - 1; ++Row) {
    Variant V = FRecordsView->Rec(Row)->GetDataValue(DataIndex, dvvValueKv);
    if (V.IsNull() || V.IsEmpty()) continue;
    // The value is counted before its type is compared, so in a field that is not numeric a value
    // of another type adds to the count but not to the extremes.
    if (WantCount) ++Count;
    if (!Numeric && V.Type() != T) continue;
    // The first value becomes the sum as it is, since adding to the initial Null would leave Null.
    if (WantSum) Sum = Sum.IsNull() ? V : Variant(Sum + V);
    // Texts in the order the table's sort gives them (the user's collation, its case option).
    if (WantMin && (Min.IsNull() || SortOrderCompareKv(Min, V, CaseIns) > 0)) Min = V;
    if (WantMax && (Max.IsNull() || SortOrderCompareKv(Max, V, CaseIns) < 0)) Max = V;
  }
  // A sum gathered only for the average is not handed out, whereas the count is.
  ResultArr[agfSumKv] = AggrFuncs.Contains(agfSumKv) ? Sum : Variant(Null);
  ResultArr[agfCountKv] = Variant(Count);
  ResultArr[agfMin] = Min;
  ResultArr[agfMax] = Max;
  // Nulls are in neither the sum nor the count: 10, null and 20 average 30 / 2 = 15.
  if (AggrFuncs.Contains(agfAvg) && !Sum.IsNull() && Count > 0) ResultArr[agfAvg] = Variant(Sum.AsDouble() / Count);
}

// ---- Record moves ----------------------------------------------------------------------------------------

bool TCustomMemTableKv::MoveRecord(Integer FromIndex, Integer ToIndex, Integer TreeLevel, bool CheckOnly) {
  Integer Count = FRecordsView->ViewItemsCount();
  // Indexes are view rows from 0. A closed table or a row outside the view moves nothing and still
  // returns true, so true does not prove that a record was moved.
  if (!GetActive() || FromIndex > Count || ToIndex > Count || FromIndex < 0 || ToIndex < 0) return true;
  if (FromIndex >= Count || ToIndex >= Count) return true;
  TRecordsListKv* List = GetMemTableData()->GetRecordsList();
  TMemoryRecordKv* Current = nullptr;
  {
    // The current record is remembered, not its row, so that the cursor can follow it to wherever
    // the move puts it.
    TRecordBuffer B = 0;
    if (GetActiveRecBuf(B, true)) Current = RecBuf(B)->MemRec;
  }
  auto ReturnToCurrent = [&] {
    if (!Current) return;
    Integer Row = FRecordsView->IndexOfRec(Current);
    if (Row >= 0) FRecordPos = Row;
  };
  if (!FRecordsView->GetViewAsTreeList()) {
    if (CheckOnly) return true;
    TMemoryRecordKv* From = FRecordsView->Rec(FromIndex);
    TMemoryRecordKv* To = FRecordsView->Rec(ToIndex);
    // View rows are turned into places in the stored list, which differ once the view is filtered
    // or sorted. If the view shows stored records 0, 3 and 7, moving row 0 to row 2 moves record 0
    // to place 7.
    List->Move(From->GetIndex(), To->GetIndex());
    ReturnToCurrent();
    Resync({});
    return true;
  }
  TMemoryTreeListKv* Tree = FRecordsView->GetMemoryTreeList();
  bool Result = true;
  if (!CheckOnly) BeginRecordsViewUpdate();
  try {
    TMemRecViewKv* N = FRecordsView->RecordView(FromIndex);
    TMemRecViewKv *Above = nullptr, *Below = nullptr;
    // Above and Below are the neighbours the node will have after the move. Going from row 2 to 5
    // it lands between 5 and 6, because the rows after it move up; going from 5 to 2 it lands
    // between 1 and 2.
    if (FromIndex < ToIndex) {
      Above = FRecordsView->RecordView(ToIndex);
      if (ToIndex + 1 < Count) Below = FRecordsView->RecordView(ToIndex + 1);
    } else {
      if (ToIndex > 0) Above = FRecordsView->RecordView(ToIndex - 1);
      Below = FRecordsView->RecordView(ToIndex);
    }
    enum { None, After, Before, Child } Mode = None;
    TMemRecViewKv* Target = nullptr;
    // TreeLevel decides the new place: beside a neighbour of that level, else as a child of a
    // shallower Above. If Above lies deeper, its ancestors are climbed: with Above on level 3 and
    // level 1 wanted, the node goes after the ancestor on level 1.
    if (Above && Above->GetNodeLevel() == TreeLevel) {
      Mode = After;
      Target = Above;
    } else if (Below && Below->GetNodeLevel() == TreeLevel) {
      Mode = Before;
      Target = Below;
    } else if (Above && Above->GetNodeLevel() < TreeLevel) {
      Mode = Child;
      Target = Above;
    } else if (Above && Above->GetNodeLevel() > TreeLevel) {
      TMemRecViewKv* A = Above;
      while (A && A != Tree->GetRoot() && A->GetNodeLevel() > TreeLevel) A = A->GetNodeParent();
      if (A && A != Tree->GetRoot()) {
        Mode = After;
        Target = A;
      }
    }
    // With no place of the wanted level, or when the node would be put beside itself, nothing
    // changes and the result stays true.
    if (Mode != None && Target != N) {
      Integer NIndex = N->GetRec()->GetIndex(), TIndex = Target->GetRec()->GetIndex();
      Variant NewRef;
      TMemRecViewKv* AppointedParent = Target;
      Integer AppointedIndex = 0, MoveTo = -1;
      // A child refers to the target's key, while a sibling takes over the target's own parent
      // reference. For a child MoveTo stays -1, so its place in the stored list is kept.
      if (Mode == Child) {
        NewRef = Tree->KeyOf(Target->GetRec());
      } else {
        NewRef = Tree->RefOf(Target->GetRec());
        AppointedParent = Target->GetNodeParent();
        if (Mode == After) {
          // Taking a record out shifts those behind it. To go after a target at 5, a record from 2
          // is moved to 5, since the target slips to 4, and a record from 7 is moved to 6. Going
          // before the target, the same records are moved to 4 and 5.
          AppointedIndex = TIndex + (NIndex >= TIndex ? 1 : 0);
          MoveTo = NIndex < TIndex ? TIndex : TIndex + 1;
        } else {
          AppointedIndex = TIndex - (NIndex < TIndex ? 1 : 0);
          MoveTo = NIndex < TIndex ? TIndex - 1 : TIndex;
        }
      }
      bool Allow = true;
      // The handler can refuse the move. It is asked for checks and for real moves alike, before
      // anything is written.
      if (FOnRecordsViewCheckMoveNode) FOnRecordsViewCheckMoveNode(this, N, AppointedParent, AppointedIndex, Allow);
      if (!Allow) {
        Result = false;
      } else if (CheckOnly) {
        Result = !Tree->CheckReferenceLoop(N->GetRec(), NewRef);
      } else {
        TMemoryRecordKv* Rec = N->GetRec();
        const TIntArray& RefFields = FRecordsView->GetTreeViewRefParentFields();
        Rec->Edit();
        try {
          // A single reference field takes the key itself; with several, the key is an array whose
          // elements match the fields in order.
          for (size_t I = 0; I < RefFields.size(); ++I)
            Rec->SetDataValue(RefFields[I], dvvValueKv,
                              RefFields.size() == 1 ? NewRef : VarArrayGet(NewRef, {Integer(I)}));
          Rec->Post();
        } catch (...) {
          // Post may already have ended the edit when it failed, so the record is cancelled only
          // if it is still being edited.
          if (Rec->EditState() == resEditKv) Rec->Cancel();
          throw;
        }
        if (MoveTo >= 0 && MoveTo != Rec->GetIndex())
          List->Move(Rec->GetIndex(), std::clamp(MoveTo, 0, List->GetCount() - 1));
        if (!GetCachedUpdates()) InternalApplyUpdates(GetMemTableData(), -1);
      }
    }
  } catch (...) {
    if (!CheckOnly) EndRecordsViewUpdate(false);
    throw;
  }
  if (!CheckOnly) {
    // The cursor is put on its record before the update ends.
    ReturnToCurrent();
    FRecordsViewUpdated = true;
    EndRecordsViewUpdate(true);
  }
  return Result;
}

bool TCustomMemTableKv::MoveRecords(TBMListKv* BookmarkList, Integer ToRecNo, Integer TreeLevel, bool CheckOnly) {
  if (!GetActive() || !BookmarkList) return true;
  // Bookmarks whose records the view does not show are passed over.
  std::vector<TMemoryRecordKv*> Recs;
  // The records are gathered before anything moves, since each move changes the row numbers behind
  // the bookmarks.
  for (Integer I = 0; I < BookmarkList->GetCount(); ++I) {
    Integer RecNo = BookmarkToRecNo(BookmarkList->GetItem(I));
    if (RecNo >= 1 && RecNo <= FRecordsView->ViewItemsCount()) Recs.push_back(FRecordsView->Rec(RecNo - 1));
  }
  bool Result = true;
  if (!CheckOnly) BeginRecordsViewUpdate();
  try {
    Integer Target = ToRecNo - 1;
    // Records are placed from last to first, each in front of the one before. In A B C D E, moving
    // A and C to record number 4 first puts C at row 3, giving A B D C E. A comes from above the
    // target, so the target drops to 2, giving B D A C E. The first refusal ends the loop.
    for (size_t K = Recs.size(); K-- > 0 && Result;) {
      Integer FromIndex = FRecordsView->IndexOfRec(Recs[K]);
      if (FromIndex < 0) continue;
      if (K != Recs.size() - 1 && FromIndex < Target) --Target;
      Result = MoveRecord(FromIndex, Target, TreeLevel, CheckOnly);
    }
    if (!CheckOnly) {
      BookmarkList->BeginUpdate();
      for (Integer I = 0; I < BookmarkList->GetCount(); ++I) {
        TMemoryRecordKv* Rec = BookmarkToRec(BookmarkList->GetItem(I));
        // The bookmarks are made anew from their records, because the moves changed the rows they
        // were taken at. The list is then sorted again to follow the new order.
        if (Rec) BookmarkList->SetItem(I, RecToBookmark(Rec));
      }
      BookmarkList->CustomSort(this, [](TBMListKv* L, TDataSet* D, Integer A, Integer B) {
        return D->CompareBookmarks(L->GetItem(A), L->GetItem(B));
      });
      BookmarkList->EndUpdate();
    }
  } catch (...) {
    if (!CheckOnly) EndRecordsViewUpdate(false);
    throw;
  }
  if (!CheckOnly) {
    FRecordsViewUpdated = true;
    EndRecordsViewUpdate(true);
  }
  return Result;
}

// ---- Extra filters, value lists, aborting -------------------------------------------------------------------

namespace {

// Changes the extra filters in one update. When a text is refused (while changing, or when the
// update ends and every text is read again), Undo puts the filters back inside a new update, whose
// end reads only texts that were read before; the table keeps the filters and rows it had.
template <class TChange, class TUndo>
void ChangeExtraFilters(TMemTableFiltersKv* Filters, TChange&& Change, TUndo&& Undo) {
  Filters->BeginUpdate();
  try {
    Change();
  } catch (...) {
    // The update opened above is still open here, so the undo joins it and one EndUpdate closes
    // it.
    Undo();
    Filters->EndUpdate();
    throw;
  }
  try {
    Filters->EndUpdate();
  } catch (...) {
    Filters->BeginUpdate();
    Undo();
    Filters->EndUpdate();
    throw;
  }
}

}  // namespace

TMemTableFilterItemKv* TCustomMemTableKv::AddExtraFilter(const String& Filter, const TFilterRecordEvent& FilterProc) {
  TMemTableFiltersKv* Filters = FExtraFilters.get();
  TMemTableFilterItemKv* Item = nullptr;
  ChangeExtraFilters(
      Filters,
      [&] {
        // Item is set before the text is, so that a refused text leaves the undo something to
        // delete. It stays null if Add itself fails, and then nothing is deleted.
        Item = Filters->Add();
        Item->SetFilter(Filter);
        Item->SetOnFilterRecord(FilterProc);
        Item->SetActive(true);
      },
      [&] {
        if (const Integer I = Item ? Filters->IndexOfFilter(Item) : -1; I >= 0) Filters->Delete(I);
      });
  return Item;
}

bool TCustomMemTableKv::UpdateExtraFilter(TMemTableFilterItemKv* Item, const String& Filter,
                                          const TFilterRecordEvent& FilterProc) {
  // The item is looked up before it is used; one that is not in this table's filters gives false.
  if (FExtraFilters->IndexOfFilter(Item) < 0) return false;
  if (Item->GetFilter() != Filter) {
    const String OldFilter = Item->GetFilter();
    const TFilterRecordEvent OldProc = Item->GetOnFilterRecord();
    ChangeExtraFilters(
        FExtraFilters.get(),
        [&] {
          Item->SetFilter(Filter);
          Item->SetOnFilterRecord(FilterProc);
        },
        [&] {
          Item->SetFilter(OldFilter);
          Item->SetOnFilterRecord(OldProc);
        });
  } else if (Item->GetOnFilterRecord() == FilterProc) {
    // Text and handler are the same as before, yet the handler may now decide differently, so the
    // item is told of a change explicitly.
    Item->FilterProcChanged();
  } else {
    // Only the handler changes here. No text is read that could be refused, so no undo is
    // prepared.
    Item->SetOnFilterRecord(FilterProc);
  }
  return true;
}

bool TCustomMemTableKv::NarrowExtraFilter(TMemTableFilterItemKv* Item, const String& Filter) {
  if (FExtraFilters->IndexOfFilter(Item) < 0) return false;
  // FNarrowItem and the item's former text are set only for the length of the update, and the text
  // has to be saved before it is replaced. The item is cleared on failure too, or a later change
  // of filters would be taken for a narrowing one.
  FNarrowItem = Item;
  FNarrowFrom = Item->GetFilter();
  bool Result;
  try {
    // Passing no handler also removes the one the item had.
    Result = UpdateExtraFilter(Item, Filter, nullptr);
  } catch (...) {
    FNarrowItem = nullptr;
    throw;
  }
  FNarrowItem = nullptr;
  return Result;
}

bool TCustomMemTableKv::DeleteExtraFilter(TMemTableFilterItemKv* Item) {
  Integer I = FExtraFilters->IndexOfFilter(Item);
  if (I < 0) return false;
  FExtraFilters->Delete(I);
  return true;
}

void TCustomMemTableKv::SetExtraFilters(TMemTableFiltersKv* Value) { FExtraFilters->Assign(Value); }

void TCustomMemTableKv::AbortFilter() { FRecordsView->SetFilterAborted(true); }

IPtr<IMemTableDataFieldValueListKv> TCustomMemTableKv::CreateFieldValueList(const String& FieldName) {
  TField* Field = FindField(FieldName);
  if (!Field) return {};
  // A lookup field's values are listed from the result field of its lookup dataset, not from this
  // table's records.
  if (Field->GetFieldKind() == fkLookup) {
    auto* L = new TDatasetFieldValueListKv();
    // The new object is handed to the counted pointer at once, so it is released if one of the
    // setters below raises an error.
    IPtr<IMemTableDataFieldValueListKv> Result(L);
    L->SetFieldName(Field->GetLookupResultField());
    L->SetDataSet(Field->GetLookupDataSet());
    return Result;
  }
  auto* L = new TMemTableDataFieldValueListKv(this);
  IPtr<IMemTableDataFieldValueListKv> Result(L);
  L->SetFieldName(FieldName);
  L->SetDataObject(GetMemTableData());
  return Result;
}
