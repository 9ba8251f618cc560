#pragma once
// The in-memory table as a dataset (TCustomMemTableKv, published as TMemTableKv): records live in
// a storage object (TMemTableDataKv) and are seen through a records view (TRecordsViewKv) that
// filters and sorts them; the cursor is a row of that view. Record buffers are TMTRecBuf objects
// of the table's record cache, handed to the dataset base as their 1-based cache index. A buffer
// reads data values from its stored record until the first write (copy on write); calculated and
// lookup values of a row are computed once and kept in the row's view node.
//
// Bookmarks are 16 bytes (TBookmarkDataKv): the record's never-reused identity, its view row and
// its place in the sorted list as hints. A bookmark resolves through the hint, else through the
// view's identity map; an identity whose record is gone never resolves.

#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "framework/DB.h"
#include "framework/db/DataLink.h"
#include "kvlib/foundation/MemTableIntfKv.h"
#include "kvlib/memtable/MemTableDataKv.h"
#include "kvlib/memtable/DataDriverKv.h"
#include "kvlib/memtable/memtablekv/MemTableTree.h"
#include "kvlib/memtable/memtablekv/MemTableValueList.h"

class TCustomMemTableKv;
class TParams;

DECLARE_ENUM(TMemTableOptionKv, mtoPersistentStructKv, mtoTextFieldsCaseInsensitive)
using TMemTableOptionsKv = Set<TMemTableOptionKv, 8>;

// ---- Loading and saving
DECLARE_ENUM(TLoadMode, lmCopy, lmAppend, lmCopyStructureOnly)
DECLARE_ENUM(TMemTableLoadOptionKv, tloUseCachedUpdatesKv, tloDisregardFilterKv, tloOpenOnLoad)
using TMemTableLoadOptionsKv = Set<TMemTableLoadOptionKv, 8>;
DECLARE_ENUM(TDfmStreamFormatKv, dfmBinaryKv, dfmTextKv)

using TMemTableChangeFieldValueEventKv = Closure<void(TCustomMemTableKv* MemTable, TField* Field, Variant& Value)>;
using TMTTreeNodeExpandingEventKv = Closure<void(TObject* Sender, Integer RecNo, bool& AllowExpansion)>;
using TRecordsViewTreeNodeExpandingEventKv = Closure<void(TObject* Sender, TMemRecViewKv* Node, bool& AllowExpansion)>;
using TRecordsViewTreeNodeExpandedEventKv = Closure<void(TObject* Sender, TMemRecViewKv* Node)>;
using TRecordsViewCheckMoveNodeEventKv = Closure<void(TObject* Sender, TMemRecViewKv* SourceNode,
                                                      TMemRecViewKv* AppointedParent, Integer AppointedIndex,
                                                      bool& Allow)>;

// ---- Master-detail
DECLARE_ENUM(TMasterDetailSideKv, mdsOnSelfKv, mdsOnProviderKv, mdsOnSelfAfterProviderKv)

// The detail table's link to its master's data source: holds the master's fields named by
// FieldNames while active and tells the table when the master's record or layout changes.
class TMasterDataLinkKv : public TDetailDataLink {
  DECLARE_CLASS(TMasterDataLinkKv, TDetailDataLink)
 public:
  explicit TMasterDataLinkKv(TDataSet* ADataSet);
  ~TMasterDataLinkKv() override;
  const String& GetFieldNames() const { return FFieldNames; }
  void SetFieldNames(const String& Value);
  TFieldListKv* GetFields() const { return FFields.get(); }
  TNotifyEvent GetOnMasterChange() const { return FOnMasterChange; }
  void SetOnMasterChange(const TNotifyEvent& Value) { FOnMasterChange = Value; }
  TNotifyEvent GetOnMasterDisable() const { return FOnMasterDisable; }
  void SetOnMasterDisable(const TNotifyEvent& Value) { FOnMasterDisable = Value; }
  TDataSet* GetDetailDataSet() override { return FDataSet; }

 protected:
  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void LayoutChanged() override { ActiveChanged(); }
  void RecordChanged(TField* Field) override;

 private:
  bool DetailAlive() const;
  TDataSet* FDataSet;
  String FFieldNames;
  std::unique_ptr<TFieldListKv> FFields;
  TNotifyEvent FOnMasterChange, FOnMasterDisable;
};

#pragma pack(push, 4)
struct TBookmarkDataKv {
  UInt64 RecId = 0;               // the record's GetHashCode; 0 for none
  Integer RecViewIndex = -1;      // view row, -1 when not resolved
  Integer InSortedListIndex = -1;  // place in the view's sorted list, -1 when not resolved
};
#pragma pack(pop)
static_assert(sizeof(TBookmarkDataKv) == 16, "a bookmark is 16 bytes");

// One record buffer of the table.
class TMTRecBuf {
 public:
  bool InUse = false;
  TBookmarkDataKv BookmarkData;
  TBookmarkFlag BookmarkFlag = bfCurrent;
  Integer RecordStatus = -2;
  Integer RecordNumber = -2;  // the view row the buffer was filled from; -1 new or released
  bool NewTreeNodeExpanded = false;
  bool NewTreeNodeHasChildren = false;
  TMemRecViewKv* RecView = nullptr;
  TMemoryRecordKv* MemRec = nullptr;
  std::vector<Variant> Values;  // by the field's Index
  bool UseMemRec = false;
  bool NeedUpdateCalcFields = false;
  // Its calculated and lookup fields are computed at the first read of one of them (filled from a
  // row whose values were not asked for yet).
  bool CalcDeferred = false;
  // Its stored record's data fields read their old values (while an old computed value is made).
  bool ReadsOldData = false;

  // A data field's value kept without a variant (a number, date or text as its buffer gave it or
  // the record held it): it stands for Values at the same index until that is written, reads as
  // the variant the variant path would have kept, and a post writes it into the record as it is.
  struct TTypedValue {
    TMTValueKindKv Kind = mvkNullKv;  // mvkNullKv: none, the value is in Values
    TVarType VarType = varNull;       // the variant it reads as
    Int64 Int = 0;
    Double Float = 0;
    String Text;  // its room kept from value to value
    TMTValueRefKv Ref() const;
    // Ref written into R (freshly made), field by field: a copy of a value just written so stalls.
    void RefTo(TMTValueRefKv& R) const {
      R.Kind = Kind;
      R.VarType = VarType;
      if (Kind == mvkFloatKv || Kind == mvkDateKv) R.Float = Float;
      else if (Kind == mvkBooleanKv) R.Bool = Int != 0;
      else R.Int = Int;
      if (Kind == mvkTextKv) R.SetText(Text.data(), Integer(Text.size()));
    }
  };
  std::vector<TTypedValue> Typed;  // by the field's Index; empty until a typed value is kept
  Integer TypedCount = 0;          // slots holding a value

  // DataIndex: the field's index in the storage structure, -1 for a field the storage lacks.
  Variant GetValue(TField* Field, Integer DataIndex) const;
  void SetValue(TField* Field, Integer DataIndex, const Variant& Value, const std::vector<Integer>& DataIndexes,
                TFields* Fields);
  // The typed value GetValue would answer for a data field, or null (then GetValue's variant).
  // Index: the field's, when the caller knows it (else found).
  const TTypedValue* TypedFor(TField* Field, Integer DataIndex, Integer Index = -1) const;
  // SetValue of a data field's value kept typed: the slot to fill (its Kind set by the caller).
  // Index: the field's, when the caller knows it (else found).
  [[gnu::always_inline]] TTypedValue& SetTyped(TField* Field, Integer DataIndex, const std::vector<Integer>& DataIndexes,
                                               TFields* Fields, Integer Index = -1) {
    // The usual write: the slots made, no stored record's values to take over first.
    if (size_t I = size_t(Index); Index >= 0 && !UseMemRec && I < Values.size() && Typed.size() >= Values.size()) {
      TTypedValue& T = Typed[I];
      if (T.Kind == mvkNullKv) ++TypedCount;
      T.Kind = mvkEmptyKv;  // the caller's kind follows
      if (!Values[I].IsEmpty()) Values[I] = Variant();
      return T;
    }
    return SetTypedSlow(Field, DataIndex, DataIndexes, Fields, Index);
  }
  Variant GetOldValue(TField* Field, Integer DataIndex) const;
  void SetLength(Integer N);
  void Clear();
  Integer ReadValueCount() const { return Integer(Values.size()); }

 private:
  Variant ValueAt(Integer I) const;
  TTypedValue& SetTypedSlow(TField* Field, Integer DataIndex, const std::vector<Integer>& DataIndexes, TFields* Fields,
                            Integer Index);
  void DropTyped(Integer I) {
    if (TypedCount > 0 && I < Integer(Typed.size()) && Typed[size_t(I)].Kind != mvkNullKv) {
      Typed[size_t(I)].Kind = mvkNullKv;
      --TypedCount;
    }
  }
  // The copy on the first write of an edit: every data value of the record comes over.
  void TakeRecordValues(const std::vector<Integer>& DataIndexes, TFields* Fields);
};

class TCustomMemTableKv : public TDataSet, public IMemTableKv {
  DECLARE_CLASS(TCustomMemTableKv, TDataSet)
 public:
  explicit TCustomMemTableKv(TComponent* AOwner);
  ~TCustomMemTableKv() override;

  // ---- Opening, structure
  void SetActive(bool Value) override;
  void CreateDataSet();
  void EmptyTable();
  TRecordsViewKv* GetRecordsView() const { return FRecordsView.get(); }
  TMemTableDataKv* GetMemTableData() const;
  TMemTableDataKv* GetInternMemTableData() const { return FInternMemTableData; }
  TCustomMemTableKv* GetExternalMemData() const { return FExternalMemData; }
  void SetExternalMemData(TCustomMemTableKv* Value);
  TMemTableOptionsKv GetOptions() const { return FOptions; }
  void SetOptions(TMemTableOptionsKv Value);
  TIndexDefs* GetIndexDefs();
  void SetIndexDefs(TIndexDefs* Value);
  bool GetStoreDefs() const { return FStoreDefs; }
  void SetStoreDefs(bool Value) { FStoreDefs = Value; }
  TParams* GetParams() const { return FParams.get(); }
  void SetParams(TParams* Value);
  void FetchParams() {}
  TAutoIncrementKv* GetAutoIncrement() const { return GetMemTableData()->GetAutoIncrement(); }
  void SetAutoIncrement(TAutoIncrementKv* Value) { GetMemTableData()->SetAutoIncrement(Value); }
  void UpdateIndexDefs() override;
  TIndexDefs* PSGetIndexDefs() override { return GetIndexDefs(); }

  // ---- Navigation and bookmarks
  Integer GetRecordCount() override;
  Integer GetRecNo() override;
  void SetRecNo(Integer Value) override;
  bool IsSequenced() override { return true; }
  bool GotoRec(TMemoryRecordKv* Rec) override;
  // While a row is read instantly, the bookmark of that row.
  TBookmark GetBookmark() override;
  TMemoryRecordKv* BookmarkToRec(const TBookmark& Bookmark);
  TBookmark RecToBookmark(TMemoryRecordKv* Rec);
  bool BookmarkValid(const TBookmark& Bookmark) override;
  bool UniBookmarkValid(const TBytes& Bookmark);
  bool BookmarkStrValid(const AnsiString& Bookmark);
  Integer BookmarkToRecNo(const TBookmark& Bookmark);
  Integer UniBookmarkToRecNo(const TBytes& Bookmark);
  Integer BookmarkStrToRecNo(const AnsiString& Bookmark);
  bool BookmarkInVisibleView(const TBookmark& Bookmark) override;
  Integer CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2) override;
  void Resync(TResyncMode Mode) override;
  void BeginRecordsViewUpdate() { ++FRecordsViewUpdating; }
  void EndRecordsViewUpdate(bool DoResync);
  virtual void RefilterView();
  void DataEvent(TDataEvent Event, NativeInt Info) override;
  virtual void NotifyEventReceivers(Integer RowNum, Integer EventType, Integer OldRowNum);
  // The current record (null when there is none).
  TMemoryRecordKv* GetRec() override;
  TMemRecViewKv* GetRecView();

  // ---- Field data
  bool GetFieldData(TField* Field, TValueBuffer& Buffer) override;
  bool GetFieldData(Integer FieldNo, TValueBuffer& Buffer) override;
  bool GetFieldData(TField* Field, TValueBuffer& Buffer, bool NativeFormat) override;
  bool GetFieldData(TField* Field, Pointer Buffer) override;
  bool GetFieldData(TField* Field, Pointer Buffer, bool NativeFormat) override;
  Integer ReadFieldNative(TField* Field, void* Dest, Integer Size, bool NativeFormat) override;
  Integer ReadFieldChars(TField* Field, std::wstring_view& Chars) override;
  bool WriteFieldNative(TField* Field, const void* Source, Integer Size, bool NativeFormat) override;
  bool WriteFieldText(TField* Field, const Char* Text, size_t Length) override;
  bool WriteFieldCurrency(TField* Field, Currency Value) override;
  void SetFieldData(TField* Field, const TValueBuffer* Buffer) override;
  void SetFieldData(TField* Field, const TValueBuffer* Buffer, bool NativeFormat) override;
  void SetFieldData(TField* Field, Pointer Buffer) override;
  void SetFieldData(TField* Field, Pointer Buffer, bool NativeFormat) override;
  void VarValueToValueBuffer(TField* Field, Variant& Value, TValueBuffer& Buffer, bool NativeFormat);
  void VarValueToPointerBuffer(TField* Field, Variant& Value, Pointer Buffer, bool NativeFormat);
  virtual bool GetFieldValue(TField* Field, Variant& Value);
  virtual String GetFieldDisplayText(TField* Field);
  virtual bool GetFieldDataAsObject(TField* Field, TObject*& Value);
  virtual void SetFieldDataAsObject(TField* Field, TObject* Value);
  void CheckFieldDataVarValue(TField* Field, Variant& VarValue);
  Variant CalcLookupValue(TField* AField);
  TStream* CreateBlobStream(TField* Field, TBlobStreamMode Mode) override;
  void CloseBlob(TField*) override {}
  Variant GetAggregateValue(TField* Field) override;
  void ResetAggField(TField* Field) override;
  bool GetAggregatesActive() const;
  void SetAggregatesActive(bool Value);
  TMemTableChangeFieldValueEventKv GetOnGetFieldValue() const { return FOnGetFieldValue; }
  void SetOnGetFieldValue(const TMemTableChangeFieldValueEventKv& Value) { FOnGetFieldValue = Value; }
  TMemTableChangeFieldValueEventKv GetOnSetFieldValue() const { return FOnSetFieldValue; }
  void SetOnSetFieldValue(const TMemTableChangeFieldValueEventKv& Value) { FOnSetFieldValue = Value; }
  // The buffer field access uses in the current state; false when there is none.
  bool GetActiveRecBuf(TRecordBuffer& Buffer, bool IgnoreInstantRead = false);

  // ---- Editing and the change log
  bool CanModify() override { return !FReadOnly; }
  bool GetReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  TUpdateStatus UpdateStatus() override;
  TUpdateErrorKv* GetUpdateError();
  bool GetCachedUpdates() const;
  void SetCachedUpdates(bool Value);
  TUpdateStatusSetKv GetStatusFilter() const { return FRecordsView->GetStatusFilter(); }
  void SetStatusFilter(TUpdateStatusSetKv Value);
  virtual Integer ApplyUpdates(Integer MaxErrors);
  void CancelUpdates();
  void MergeChangeLog();
  void RevertRecord();
  void RefreshRecord();
  bool HasCachedChanges() const;
  // Whether nothing would hear of an append now, nor give the new record a value of its own: the
  // one list of what AppendRecord's direct road must not pass by (its definition). When true,
  // AppendRecord stores values of the kinds it knows straight into a new record.
  bool AppendsUnheard() override;
  Integer FetchRecords(Integer Count) override;
  void DriverStructChanged() { DataEvent(dePropertyChange, 0); }
  virtual void CopyBufferToRecord(TRecordBuffer Buffer, TMemoryRecordKv* Rec);
  virtual Integer InternalApplyUpdates(TMemTableDataKv* MemTableData, Integer MaxErrors);
  bool GetFetchAllOnOpen() const { return FFetchAllOnOpen; }
  void SetFetchAllOnOpen(bool Value) { FFetchAllOnOpen = Value; }
  TDataDriverKv* GetDataDriver() const { return FDataDriver; }
  void SetDataDriver(TDataDriverKv* Value);

  // ---- Sorting, filtering and locating (MemTableSorting.cpp)
  const String& GetSortOrder() const { return FSortOrder; }
  void SetSortOrder(const String& Value);
  virtual void ApplySortOrder();
  void SortByFields(const String& SortByStr);
  void SortWithExternalProc(const TGetOrderVarValueProcKv& OrderValueProc, const TExternalSortDataArrKv& DescDirections);
  virtual Integer CompareRecords(TMemoryRecordKv* Rec1, TMemoryRecordKv* Rec2, TObject* ParamSort);
  virtual Integer CompareTreeNodes(TMemRecViewKv* Node1, TMemRecViewKv* Node2, TObject* ParamSort);
  void SetFiltered(bool Value) override;
  void SetFilterText(const String& Value) override;
  void SetFilterOptions(TFilterOptions Value) override;
  void SetOnFilterRecord(const TFilterRecordEvent& Value) override;
  bool FindRecord(bool Restart, bool GoForward) override;
  bool Locate(const String& KeyFields, const Variant& KeyValues, TLocateOptions Options) override;
  Variant Lookup(const String& KeyFields, const Variant& KeyValues, const String& ResultFields) override;
  Variant LookupAll(const String& KeyFields, const Variant& KeyValues, const String& ResultFields,
                    TLocateOptions Options);
  // The view row of the first match at or after StartRecIndex, or -1.
  // Node, when given, gets the row's node where the search met it (else null).
  Integer FindRec(const String& KeyFields, const Variant& KeyValues, TLocateOptions Options, Integer StartRecIndex,
                  bool TryUseIndex, TMemRecViewKv** Node = nullptr);
  TMemTableFiltersKv* GetExtraFilters() const { return FExtraFilters.get(); }
  void SetExtraFilters(TMemTableFiltersKv* Value);

  // ---- The table interface for grids (MemTableIntf.cpp)
  Integer GetInstantReadCurRow() override;
  bool QueryAlwaysFalse() override { return false; }
  bool GetTreeNodeExpanded() override;
  bool GetTreeNodeHasVisibleChildren() override;
  Integer GetTreeNodeLevel() override;
  Integer GetPrevVisibleTreeNodeLevel() override;
  Integer GetNextVisibleTreeNodeLevel() override;
  Integer InstantReadIndexOfBookmark(const TBookmark& Bookmark) override;
  Integer InstantReadRowCount() override;
  Integer InstantReadViewRow() override;
  bool IsInOperatorSupported() override { return true; }
  bool GetViewAsTreeList() override;
  TMemTableFilterItemKv* AddExtraFilter(const String& Filter, const TFilterRecordEvent& FilterProc) override;
  bool UpdateExtraFilter(TMemTableFilterItemKv* Item, const String& Filter,
                         const TFilterRecordEvent& FilterProc) override;
  bool DeleteExtraFilter(TMemTableFilterItemKv* Item) override;
  // UpdateExtraFilter for a text that refuses every record the item's text before refused (that
  // text AND more conditions): when nothing changed since the rows were chosen, only they are
  // tested again.
  bool NarrowExtraFilter(TMemTableFilterItemKv* Item, const String& Filter);
  bool ParentHasNextSibling(Integer ParentLevel) override;
  bool ParentHasPriorSibling(Integer ParentLevel) override;
  Integer SetTreeNodeExpanded(Integer RowNum, bool Value) override;
  IPtr<IMemTableDataFieldValueListKv> CreateFieldValueList(const String& FieldName) override;
  bool MoveRecord(Integer FromIndex, Integer ToIndex, Integer TreeLevel, bool CheckOnly);
  bool MoveRecords(TBMListKv* BookmarkList, Integer ToRecNo, Integer TreeLevel, bool CheckOnly) override;
  String GetLikeOneCharWildcard() override { return L"_"; }
  String GetLikeManyCharsWildcard() override { return L"%"; }
  void GetAggregatedValuesForRange(const TBookmark& FromBM, const TBookmark& ToBM, const String& FieldName,
                                   TAggrResultArr& ResultArr, TAggrFunctionsKv AggrFuncs) override;
  void MTDisableControls() override { DisableControls(); }
  void MTEnableControls(bool ForceUpdateState) override;
  void InstantReadEnter(Integer RowNum) override;
  void InstantReadEnter(TMemRecViewKv* RecView, Integer RowNum);
  void InstantReadEnter(TMemoryRecordKv* MemRec, Integer RowNum);
  // Raises "TCustomMemTableKv not in instant read mode." without an enter.
  void InstantReadLeave() override;
  bool GetInstantReadMode() const { return !FInstantBuffers.empty(); }
  void RegisterEventReceiver(TObject* AObject) override;
  void UnregisterEventReceiver(TObject* AObject) override;
  void AbortFilter() override;

  // ---- Tree mode (MemTableTree.cpp)
  TMemTableTreeListKv* GetTreeList() const { return FTreeList.get(); }
  void SetTreeList(TMemTableTreeListKv* Value) { FTreeList->Assign(Value); }
  TMemRecViewKv* GetTreeNode();
  Integer GetTreeNodeChildCount();
  void SetTreeNodeExpanded(bool Value);
  bool GetTreeNodeHasChildren();
  void SetTreeNodeHasVisibleChildren(bool Value);
  TMTTreeNodeExpandingEventKv GetOnTreeNodeExpanding() const { return FOnTreeNodeExpanding; }
  void SetOnTreeNodeExpanding(const TMTTreeNodeExpandingEventKv& Value) { FOnTreeNodeExpanding = Value; }
  TRecordsViewTreeNodeExpandingEventKv GetOnRecordsViewTreeNodeExpanding() const {
    return FOnRecordsViewTreeNodeExpanding;
  }
  void SetOnRecordsViewTreeNodeExpanding(const TRecordsViewTreeNodeExpandingEventKv& Value) {
    FOnRecordsViewTreeNodeExpanding = Value;
  }
  TRecordsViewTreeNodeExpandedEventKv GetOnRecordsViewTreeNodeExpanded() const { return FOnRecordsViewTreeNodeExpanded; }
  void SetOnRecordsViewTreeNodeExpanded(const TRecordsViewTreeNodeExpandedEventKv& Value) {
    FOnRecordsViewTreeNodeExpanded = Value;
  }
  TRecordsViewTreeNodeExpandedEventKv GetOnRecordsViewTreeNodeCollapsed() const {
    return FOnRecordsViewTreeNodeCollapsed;
  }
  void SetOnRecordsViewTreeNodeCollapsed(const TRecordsViewTreeNodeExpandedEventKv& Value) {
    FOnRecordsViewTreeNodeCollapsed = Value;
  }
  TRecordsViewCheckMoveNodeEventKv GetOnRecordsViewCheckMoveNode() const { return FOnRecordsViewCheckMoveNode; }
  void SetOnRecordsViewCheckMoveNode(const TRecordsViewCheckMoveNodeEventKv& Value) {
    FOnRecordsViewCheckMoveNode = Value;
  }

  // ---- Loading and saving (MemTableLoadSave.cpp); each answers the number of records copied.
  virtual Integer LoadFromDataSet(TDataSet* Source, Integer RecordCount, TLoadMode Mode, bool UseCachedUpdates);
  Integer DefaultLoadFromDataSet(TDataSet* Source, Integer RecordCount, TLoadMode Mode, bool UseCachedUpdates);
  Integer LoadFromMemTableKv(TCustomMemTableKv* Source, Integer RecordCount, TLoadMode Mode,
                             TMemTableLoadOptionsKv LoadOptions);
  Integer SaveToDataSet(TDataSet* Dest, Integer RecordCount);
  void CopyStructure(TDataSet* Source);
  void DestroyTable();
  void SaveToStream(TStream* Stream, TDfmStreamFormatKv Format = dfmBinaryKv);
  // Whole or nothing: a stream that cannot be read (damaged or cut: EReadError) leaves structure,
  // records and Active as they were.
  void LoadFromStream(TStream* Stream);
  // Written beside the target and moved over it only when complete.
  void SaveToFile(const String& FileName, TDfmStreamFormatKv Format = dfmBinaryKv);
  void LoadFromFile(const String& FileName);
  void GetChildren(TGetChildProc Proc, TComponent* Root) override;

  // ---- Master-detail (MemTableMaster.cpp)
  TDataSource* GetDataSource() override { return GetMasterSource(); }
  TDataSource* GetMasterSource() const { return FMasterLink->GetDataSource(); }
  void SetMasterSource(TDataSource* Value);
  const String& GetMasterFields() const { return FMasterLink->GetFieldNames(); }
  void SetMasterFields(const String& Value);
  const String& GetDetailFields() const { return FDetailFields; }
  void SetDetailFields(const String& Value);
  TMasterDetailSideKv GetMasterDetailSide() const { return FMasterDetailSide; }
  void SetMasterDetailSide(TMasterDetailSideKv Value);
  TMasterDataLinkKv* GetMasterLink() const { return FMasterLink.get(); }
  bool GetDetailMode() const { return FDetailMode; }

 protected:
  void ReadState(TReader* Reader) override;
  // ---- What the dataset base asks for
  TRecordBuffer AllocRecBuf() override;
  void FreeRecBuf(TRecordBuffer& Buffer) override;
  TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) override;
  Integer GetRecordSize() override { return FRecBufSize & 0xFFFF; }
  void OpenCursor(bool InfoQuery) override;
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() override { return FActive; }
  void InternalFirst() override;
  void InternalLast() override;
  void InternalInitFieldDefs() override;
  void InternalHandleException() override;
  void InitRecord(TRecordBuffer Buffer) override;
  void InternalInitRecord(TRecordBuffer Buffer) override;
  void InternalInsert() override;
  void InternalEdit() override;
  void InternalPost() override;
  void InternalCancel() override;
  void InternalDelete() override;
  void InternalRefresh() override;
  void InternalGotoBookmark(const TBookmark& Bookmark) override;
  void InternalSetToRecord(TRecordBuffer Buffer) override;
  void GetBookmarkData(TRecordBuffer Buffer, TBookmark& Bookmark) override;
  void SetBookmarkData(TRecordBuffer Buffer, const TBookmark& Bookmark) override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer Buffer) override;
  void SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) override;
  void CreateFields() override;
  TFieldClass GetFieldClass(TFieldType FieldType) override;
  void DefChanged(TObject*) override { FStoreDefs = true; }
  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void DoOnNewRecord() override;
  void ClearCalcFields(TRecordBuffer Buffer) override;
  void GetCalcFields(TRecordBuffer Buffer) override;
  void RefreshInternalCalcFields(TRecordBuffer Buffer) override { GetCalcFields(Buffer); }
  // In instant read the fields read another row.
  bool ReadsActiveBuffer() override { return FInstantReadDepth == 0; }
  // The buffer a field reads now computes its calculated fields, when its fill left them to be.
  void BeforeComputedRead() override;

  // ---- The table's own
  virtual TMemTableDataKv* CreateMemTableData();
  virtual void InternalCreateIndexes();
  [[gnu::always_inline]] TMTRecBuf* RecBuf(TRecordBuffer Buffer) const {
    return Buffer > 0 && size_t(Buffer) <= FRecordCache.size() ? FRecordCache[size_t(Buffer - 1)].get() : nullptr;
  }
  virtual void InternalSortByFields(const String& SortByStr);
  // The order list of a SortByFields text, by the table's fields (the caller owns it).
  std::unique_ptr<TMTOrderByList> ParseSortByStr(const String& SortByStr);
  // The detail condition of master-detail mode: the record's DetailFields equal the master's values.
  virtual bool DetailFilterActive();
  virtual bool DetailFilterAccepts(TMemoryRecordKv* Rec);
  // The rows shown anew after the view was refiltered: the buffers refilled from the first row.
  void ViewRefiltered();
  // The view's rows changed as a whole: the buffers read again, the receivers told.
  void ViewListChanged();

 private:
  friend class TMemBlobStreamKv;
  friend class TMemTableFilterItemKv;
  // Whether any field has a default expression (a new record takes it).
  bool AnyDefault();
  // Ends the list update of a bulk load; opens the table when OpenAfter and it is closed.
  void FinishBulkLoad(TRecordsListKv* List, bool OpenAfter);
  void LoadReaderCreateComponent(TReader* Reader, TComponentClass ComponentClass, TComponent*& Component);
  void LoadReaderAncestorNotFound(TReader* Reader, const String& ComponentName, TComponentClass ComponentClass,
                                  TComponent*& Component);
  // Node: the row's node when the caller has it already (else found from Row). Rec with Row: the
  // row's record, which a view without nodes then does not look up.
  void FillRecBufFromRecord(TMemoryRecordKv* Rec, Integer Row, TRecordBuffer Buffer, bool Calculate = true,
                            TMemRecViewKv* Node = nullptr);
  // The bookmark's hints made true for the view as it is now, written into the bookmark itself.
  // Without SortedIndex the sorted-list position is left for whoever needs it (-1 or unchecked:
  // every reader of the bookmark checks it).
  // The bookmark's record, or null; Node gets its node (null in a view that keeps none).
  TMemoryRecordKv* RefreshBookmark(TBookmarkDataKv& Data, TMemRecViewKv*& Node, bool SortedIndex = true);
  TMemRecViewKv* ResolveBookmark(const TBookmark& Bookmark, TBookmarkDataKv* Data = nullptr, bool SortedIndex = true,
                                 TMemoryRecordKv** Rec = nullptr);
  Integer GotoBookmarkData(const TBookmark& Bookmark, TMemRecViewKv** Node = nullptr);
  [[gnu::always_inline]] Integer DataIndexOf(TField* Field) const {
    if (size_t No = size_t(Field->GetFieldNo()); No > 0 && No < FFieldsByNo.size() && FFieldsByNo[No].Field == Field)
      return FFieldsByNo[No].DataIndex;
    return DataIndexByPlace(Field);
  }
  Integer DataIndexByPlace(TField* Field) const;
  void RebuildFieldMaps();
  void FetchMore(bool All);
  Integer ViewFetchRecords(Integer Count);
  void ViewApplyUpdates(TMemTableDataKv* AMemTableData);
  void ViewStructChanged(TMemTableDataKv* AMemTableData);
  void ViewCalcLookupBuffer(TMemoryRecordKv* Item, TMemRecViewKv* RecView);
  // The computation a fill of Buffer left to its first read, made now (the row's node, which keeps
  // the values, made with it).
  void ComputeDeferred(TRecordBuffer Buffer);
  bool LookupBufferNeeded() const;
  void InternalCalcRecord(TMemoryRecordKv* MemRec, TVariantArrayKv& FieldValues);
  void InternalAddRecordBuffer(TRecordBuffer Buffer, bool Append);
  // AppendRecord's values straight into a new record, with no buffer between, when nothing hears
  // of the append (AppendsUnheard) and the values are of kinds the fields' rules are asked for;
  // the values as Append, the field writes and Post store them. False, before anything changed,
  // leaves the record to that road.
  bool AppendRecordDirect(const TVarArg* Values, size_t Count) override;
  // Whether the direct append takes a value of variant type Type for the field (its class and
  // what the storage keeps it as, Stored): the one list of the pairs DirectValue stores.
  static bool DirectTakes(TField* Field, TVarType Stored, TVarType Type);
  // The reference into R to Value as the field's write and the post would store it (what the
  // field keeps of it asked of the field), for a pair DirectTakes takes; false for a value the
  // field refuses. Narrowable: a text's units all have a byte. Room: where a text that fits it is
  // narrowed as it is checked (Bytes then its bytes, Room what is left after them; else Bytes null).
  bool DirectValue(TField* Field, TVarType Stored, const TVarArg& Value, TMTValueRefKv& R, bool& Narrowable,
                   std::span<Byte>& Room, const Byte*& Bytes);
  // The view row of Rec (-1: none), looked for first at Likely.
  Integer RowOfRec(TMemoryRecordKv* Rec, Integer Likely);
  // The values B posts, in one walk: the typed ones and the Nulls into FPostFields / FPostRefs
  // (written at once); the answer whether other variants follow (written through their
  // conversions). With TextsOf, FTextChars gets the characters of each text by storage field (-2:
  // not known; 0 for a field B does not give, which a new record stores Null). Into: the structure
  // of the record written (null: not known), whose amounts and dates get doubles in their own kind.
  bool GatherPostValues(TMTRecBuf* B, TMTDataStructKv* TextsOf, TMTDataStructKv* Into);
  // Writes into Rec what GatherPostValues gathered from B, then the converted variants. Narrowed:
  // it was given TextsOf (the texts checked, and narrowed where they fit FPostRoom).
  void WritePostValues(TMTRecBuf* B, TMemoryRecordKv* Rec, bool Converted, bool Narrowed = false);
  // Whether an edit of Rec may post the values GatherPostValues gathered from B (Converted: its
  // answer) without the record's pre-edit copy, once the record stores every one as it is
  // (StoresAsIs, PostInPlace): nobody hears of the change before it is made (the table's own view
  // alone listens, not as a tree; no cached update or applier, no index whose key it changes), so
  // the post cannot be refused once it has started writing.
  bool PostsInPlace(TMTRecBuf* B, TMemoryRecordKv* Rec, bool Converted);
  // Visit(Index, Field, DataIndex, Typed) for each data field of B: its typed value, or null when
  // its value is the buffer's variant. False from Visit stops the walk (and is the answer).
  template <class TVisit>
  bool ForEachDataValue(TMTRecBuf* B, TVisit&& Visit);
  void CheckFieldWriteState(TField* Field, bool PointerForm);
  void StoreFieldValue(TField* Field, Variant& Value, bool AllowAnyState);
  Variant ValueBufferToVar(TField* Field, const Byte* Data, size_t Size, bool NativeFormat, bool PointerForm);
  // SetFieldData's usual case kept without a variant; false: the variant path takes it.
  bool StoreFieldTyped(TField* Field, const Byte* Data, size_t Size, bool NativeFormat);
  // StoreFieldTyped's write into B, once TypedWritable has answered.
  bool StoreTypedIn(TMTRecBuf* B, TField* Field, Integer DataIndex, Integer Index, TVarType Stored, const Byte* Data,
                    size_t Size, bool NativeFormat);
  // A date buffer in the native format as the variant path reads it (apart from StoreFieldTyped:
  // its buffers would weigh on every write's frame).
  [[gnu::noinline]] Double NativeDateValue(TField* Field, const Byte* Data, size_t Size);
  bool StoreFieldText(TField* Field, const Char* Text, size_t Length);
  // StoreFieldText's write into B, once the checks have passed.
  void StoreTextIn(TMTRecBuf* B, TField* Field, Integer DataIndex, Integer Index, const Char* Text, size_t Length);
  // DataEvent(deFieldChange, Field) after a field write: without the dispatch when the class's
  // DataEvent is the table's own and has nothing of its own to do for it (nothing kept back for the
  // event receivers, open before and after). Inline in MemTableFieldData.cpp, its only user.
  [[gnu::always_inline]] inline void FieldChanged(TField* Field);
  // Whether the class's DataEvent is the table's own, not a descendant's that sees every event
  // first; looked at when the table opens.
  bool FOwnDataEvent = false;
  // Whether StoreFieldTyped may keep Field's value: its storage field and that field's type.
  // Index: the field's (-1 when not known without a search).
  bool TypedWritable(TField* Field, Integer& DataIndex, TVarType& Stored, Integer& Index);
  bool ReadFieldVar(TField* Field, Variant& Value);
  Variant OldComputedValue(TRecordBuffer Buffer, TField* Field);
  // The stored value of a data field read in place into Buffer: 1 read, 0 Null, -1 not a kind
  // read so (the variant path reads it).
  Integer ReadStoredNative(TField* Field, TValueBuffer& Buffer, bool NativeFormat);
  // The active record's stored value of a data field, in place; Found: 1 read (R may be Null), 0 no
  // record, -1 a read the variant path makes (another state, OnGetFieldValue, a computed field).
  // Inline in MemTableFieldData.cpp, its only user.
  inline TMTValueRefKv StoredValueRef(TField* Field, Integer& Found);
  TRecordBuffer InstantBuffer();
  // ---- Sorting, filtering, the table interface and tree mode
  void InitTableParts();
  void DoneTableParts();
  void OpenTableParts();
  // NotifyEventReceivers with the controls enabled (apart: the disabled case runs every record).
  [[gnu::noinline]] void TellEventReceivers(Integer RowNum, Integer EventType, Integer OldRowNum);
  void TableDataEventBefore(TDataEvent Event);
  void TableDataEventAfter();
  void ReceiverRemoved(TComponent* AComponent);
  void ViewDataEvent(TMemoryRecordKv* MemRec, Integer Index, TRecordsListNotification Action);
  void ViewRecordMovedEvent(TMemoryRecordKv* MemRec, Integer OldIndex, Integer NewIndex);
  Integer EventRow(Integer Row) const;
  bool RecordFilter(TMemoryRecordKv* Rec, TMemRecViewKv* Node);
  bool RecordsFilter(TMemoryRecordKv* const* Recs, Integer Count, bool* Pass);
  bool FilterTestNeeded();
  // Tells the application of an error of a filter (its expression, or a handler's when Expression is
  // empty): once a filtering, the records it could not judge left out.
  void SayFilterError(const String& Expression);
  UInt64 FFilterErrorRound = 0;  // the view's filtering whose error was said last
  void ParseFilter();
  void SortWithList(TOrderByList* List);
  bool FindRecMatches(const std::vector<TField*>& Fields, const Variant& KeyValues, TLocateOptions Options);
  void TreeExpandedChanging(TMemRecViewKv* Node, bool& Allow);
  void TreeExpandedChanged(TMemRecViewKv* Node);
  TMemRecViewKv* CurrentTreeNode();
  TMemRecViewKv* ParentAtLevel(Integer ParentLevel);

  std::vector<std::unique_ptr<TMTRecBuf>> FRecordCache;
  bool FActive = false;
  Integer FAutoInc = 1;
  std::vector<Integer> FCalcFieldIndexes;
  std::vector<Integer> FDataIndexes;  // by the field's Index: its storage field, -1 for none
  // GatherPostValues's walk worked out once: each data field's place in the fields and its storage
  // field, as the maps answered them while the fields' version and the maps stayed as they are.
  // For a double, the storage field's own kind when that is an amount or a date, and for a text
  // when the storage keeps it as an OLE string (a wide memo's) (the structure and its version it
  // was read at kept with the plan): the post hands it over so.
  enum TPostAs : Byte { paAsIs, paAmount, paDate, paOleText };
  struct TPostPlace {
    TField* Field;
    Integer Place;
    Integer DataIndex;
    TPostAs As;
  };
  std::vector<TPostPlace> FPostPlan;
  UInt64 FPostPlanFields = 0;   // the fields' version it was made for (0: none)
  Cardinal FPostPlanMaps = 0;
  TMTDataStructKv* FPostPlanStruct = nullptr;
  Int64 FPostPlanStructVersion = -1;
  Cardinal FMapsVersion = 1;    // moves on whenever the field maps are made anew or dropped
  const std::vector<TPostPlace>& PostPlan(TMTDataStructKv* Struct);
  // The amount a currency field's double was given as (WriteFieldCurrency), for the typed slot
  // StoreFieldTyped fills next; NoAmount otherwise.
  static constexpr Int64 NoAmount = std::numeric_limits<Int64>::min();
  Int64 FGivenAmount = NoAmount;
  // Whether a field has a default expression, asked once per fields' version.
  UInt64 FDefaultsFields = 0;  // AnyDefault's answer, for the fields' version
  bool FAnyDefault = false;
  // GatherPostValues's answers, their room kept.
  std::vector<Integer> FTextChars;
  bool FTextsNarrow = false;  // every text of the post is of the narrow alphabet
  TNarrowSlotsKv FSmall;  // the post's integers and dates (by storage field) that fit fewer bytes
  std::vector<String> FWideChars;  // ReadFieldChars' narrow texts made wide, by field
  std::vector<Integer> FPostFields;
  std::vector<TMTValueRefKv> FPostRefs;
  std::vector<const Byte*> FPostBytes;  // a new record's texts narrowed as they were checked (by value)
  Byte FPostRoom[1024];                  // the long road's room for them
  // By FieldNo: the data field and its storage field, so a read finds it without a search of the fields.
  // Also its Index and the type its storage field keeps values as, so a write needs no search
  // either: one entry read a write.
  // And where the field's value lies in the records of the layout last read, so that reading it
  // row after row looks its place up once.
  struct TFieldByNo {
    TField* Field = nullptr;
    Integer DataIndex = -1;
    Integer Index = -1;
    TVarType Stored = varEmpty;
    TFieldPlaceKv Place;
  };
  std::vector<TFieldByNo> FFieldsByNo;
  TDataDriverKv* FDataDriver = nullptr;
  TDataSet* FDataSetReader = nullptr;
  bool FFetchAllOnOpen = false;
  std::vector<TRecordBuffer> FInstantBuffers;  // handles, pushed while reading in place
  Integer FInstantReadDepth = 0;
  Integer FInstantReadCurRowNum = -1;
  std::unique_ptr<TParams> FParams;
  bool FReadOnly = false;
  Integer FRecBufSize = 0;
  Integer FRecordPos = -1;
  // The node InternalGotoBookmark found for the row it went to, for the Resync that follows at once:
  // taken by the next GetRecord, dropped by a Resync put off.
  TMemRecViewKv* FGotoNode = nullptr;
  Integer FGotoRow = -1;
  // The record of row FKnownRow, for the current record's read to take instead of finding it
  // again (set around a read that follows the record's append).
  TMemoryRecordKv* FKnownRec = nullptr;
  Integer FKnownRow = -1;
  std::unique_ptr<TRecordsViewKv> FRecordsView;
  std::unique_ptr<TIndexDefs> FIndexDefs;
  bool FStoreDefs = false;
  TMemTableDataKv* FInternMemTableData = nullptr;  // owned as a component
  TCustomMemTableKv* FExternalMemData = nullptr;
  Integer FRecordsViewUpdating = 0;
  bool FRecordsViewUpdated = false;
  // A jump by RecNo: the window's first row and size before it, told as a scroll when it lands.
  bool FJumping = false;
  Integer FJumpFirstRow = -1, FJumpWindow = 0;
  Integer WindowFirstRow() const;
  // While a new order is applied, the view's list change waits: the new order tells once.
  bool FListChangeHeld = false;
  bool FListChangedWhileHeld = false;
  TMemTableChangeFieldValueEventKv FOnGetFieldValue, FOnSetFieldValue;
  TMemTableOptionsKv FOptions;
  String FAutoIncrementFieldName;
  bool FInLoaded = false;
  // A hidden message window, made when a design-time activation is deferred to it.
  NativeUInt FActivationWindow = 0;
  void PostActivation();
  void DeferredActivation();
  static NativeInt __stdcall ActivationWndProc(void* Wnd, Cardinal Msg, NativeUInt WParam, NativeInt LParam);
  bool FRestoringDriver = false;
  // ---- Sorting, filtering, the table interface and tree mode
  String FSortOrder;
  std::unique_ptr<TDataSetExprParserKv> FFilterExpr;
  std::unique_ptr<TMemTableFiltersKv> FExtraFilters;
  // What the view's rows were last chosen by (FilterKey; empty: unknown), and the extra filter
  // being narrowed with its text before (NarrowExtraFilter).
  String FRowsFilterKey;
  TMemTableFilterItemKv* FNarrowItem = nullptr;
  String FNarrowFrom;
  // Every setting that decides the filter's answers, Item's text taken as ItemText; empty when a
  // handler, a master or the clock may answer differently on another pass.
  String FilterKey(TMemTableFilterItemKv* Item = nullptr, const String& ItemText = String());
  std::unique_ptr<TMemTableTreeListKv> FTreeList;
  TGetOrderVarValueProcKv FGetOrderVarValueProc;
  std::vector<Variant> FSortingValues;  // by storage index, from the last external sort
  // The key fields and index of the last search, kept while the fields and indexes stay: a
  // repeated Locate does not look names up again.
  struct TFindRecKeys {
    String KeyFields;
    std::vector<TField*> Fields;
    std::vector<String> Names;
    std::vector<Integer> Positions;  // in Fields of the table
    TMTIndexKv* Index = nullptr;
    String IndexFields;
    Integer IndexPos = -1, IndexCount = -1;
  };
  TFindRecKeys FFindRecKeys;
  const std::vector<TField*>& FindRecFields(const String& KeyFields);
  TMTIndexKv* FindRecIndex(const std::vector<TField*>& Fields);
  std::vector<TObject*> FEventReceivers;
  bool FStateInsert = false;
  Integer FStateInsertRowNum = -1;
  Integer FMTViewDataEventInactiveCount = 0;
  Integer FInactiveEventRowNum = -1;
  Integer FInactiveEvent = 0;
  Integer FInactiveEventOldRowNum = -1;
  bool FOldActive = false;
  TMTTreeNodeExpandingEventKv FOnTreeNodeExpanding;
  TRecordsViewTreeNodeExpandingEventKv FOnRecordsViewTreeNodeExpanding;
  TRecordsViewTreeNodeExpandedEventKv FOnRecordsViewTreeNodeExpanded, FOnRecordsViewTreeNodeCollapsed;
  TRecordsViewCheckMoveNodeEventKv FOnRecordsViewCheckMoveNode;
  // ---- Master-detail
  void UpdateDetailMode(bool Refresh);
  void MasterChanged(TObject* Sender);
  Variant MasterLinkValues();
  void PassMasterParams();
  void RefreshDetailFromProvider();
  // Refilters through the detail index when one fits: only the detail records are visited.
  void RefilterDetail();
  TMTIndexKv* DetailIndex();
  const std::vector<TMemoryRecordKv*>* DetailPrefilteredList();
  void MasterDetailClosed();
  void AssignDetailFieldsFromMaster();
  std::unique_ptr<TMasterDataLinkKv> FMasterLink;
  String FDetailFields;
  TMasterDetailSideKv FMasterDetailSide = mdsOnSelfKv;
  std::vector<TField*> FDetailFieldList;
  bool FDetailMode = false;
  Variant FMasterValues;
  std::unique_ptr<TSortedVarlistKv> FMasterValList;
  std::vector<std::unique_ptr<TSortedVarItemKv>> FMasterValItems;  // what FMasterValList holds
  std::vector<TMemoryRecordKv*> FDetailRecList;
  bool FDetailRecListActive = false;
};

class TMemTableKv : public TCustomMemTableKv {
  DECLARE_CLASS(TMemTableKv, TCustomMemTableKv)
 public:
  explicit TMemTableKv(TComponent* AOwner) : TCustomMemTableKv(AOwner) {}
  // FieldDefs and IndexDefs go with the form only while StoreDefs is on.
  bool IsDefsStored() { return GetStoreDefs(); }
  bool IsParamsStored();
  PUBLISHED_DECL(TMemTableKv);
};

// The stream a blob field of the table reads and writes: the field's stored value as bytes;
// written bytes replace the value when the stream is freed.
class TMemBlobStreamKv : public TMemoryStream {
  DECLARE_CLASS(TMemBlobStreamKv, TMemoryStream)
 public:
  TMemBlobStreamKv(TBlobField* Field, TBlobStreamMode Mode);
  ~TMemBlobStreamKv() override;
  Integer Write(const void* Buffer, Integer Count) override;
  void SetSize(Int64 NewSize) override;
  void Truncate();

 private:
  void ReadBlobData();
  TBlobField* FField;
  TCustomMemTableKv* FDataSet;
  TRecordBuffer FBuffer = 0;
  Integer FFieldNo;
  bool FModified = false;
  bool FReady = false;  // construction done: size changes from now on are the user's
};
