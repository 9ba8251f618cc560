#pragma once
// The records list of the in-memory table's storage, with its change log and its notifications,
// and the notificator that listens to a storage object or a records view.
//
// Positions are kept in O(log n): the records sit in chunks of at most 124, a Fenwick tree sums the
// chunks' sizes, and a record knows its chunk and its slot there (a hint: changes in the chunk shift
// it). Inserting, deleting or moving a record in the middle shifts one chunk; a record's position
// is found from its chunk when asked.

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "framework/Classes.h"
#include "framework/Contnrs.h"
#include "kvlib/foundation/KvLibCore.h"
#include "kvlib/memtable/memtabledata/Records.h"

class TMTDataStructKv;
class TMemTableDataKv;
class TMTIndexesKv;
class TRecordLayoutKv;

enum TRecordsListNotification {
  rlnRecAddingKv, rlnRecAddedKv, rlnRecChangingKv, rlnRecChangedKv, rlnRecDeletingKv, rlnRecDeletedKv,
  rlnListChangingKv, rlnListChangedKv, rlnRecMarkingForDelKv, rlnRecMarkedForDelKv
};

struct TRecordsRangeKv {
  Integer LowIndex = 0;
  Integer HighIndex = 0;
};

// The fields (by bit, of the first 64) whose values a record made whole keeps in fewer bytes than
// their type's slot: integers in 1, 2 or 3 bytes, dates of the days 0 to 65535 (1899-12-30 to
// 2079-06-06) in 2. A value of each is noted as it is written.
struct TNarrowSlotsKv {
  UInt64 Int8 = 0, Int16 = 0, Int24 = 0, Day16 = 0;
  UInt64 Any() const { return Int8 | Int16 | Int24 | Day16; }
  bool operator==(const TNarrowSlotsKv&) const = default;
  [[gnu::always_inline]] void NoteInteger(Integer Field, Int64 Value) {
    if (Field >= 64) return;
    const UInt64 Bit = UInt64(1) << Field;
    if (Value >= -128 && Value <= 127) Int8 |= Bit;
    else if (Value >= -32768 && Value <= 32767) Int16 |= Bit;
    else if (Value >= -8388608 && Value <= 8388607) Int24 |= Bit;
  }
  [[gnu::always_inline]] void NoteDate(Integer Field, Double Date) {
    if (Field < 64 && Date >= 0 && Date <= 65535 && Date == Double(Integer(Date)) && !std::signbit(Date))
      Day16 |= UInt64(1) << Field;
  }
};

using TCompareRecords = Closure<Integer(TMemoryRecordKv* Rec1, TMemoryRecordKv* Rec2, TObject* ParamSort)>;
// Each record's new values and new old values, laid out for a new structure.
using TLaidValuesKv = std::vector<std::pair<TRecDataValues, TRecDataValues>>;

// Records by their addresses; a list that owns them frees each one that leaves it (Delete, Clear,
// a replaced item, its own end), as an object list frees its objects.
class TMemoryRecordListKv : public TList {
 public:
  explicit TMemoryRecordListKv(bool AOwnsRecords = false) : FOwnsRecords(AOwnsRecords) {}
  ~TMemoryRecordListKv() override;
  Integer Add(TMemoryRecordKv* Rec) { return TList::Add(Rec); }
  TMemoryRecordKv* GetItems(Integer Index) const { return static_cast<TMemoryRecordKv*>(Get(Index)); }
  void SetItems(Integer Index, TMemoryRecordKv* Rec) { Put(Index, Rec); }
  bool GetOwnsRecords() const { return FOwnsRecords; }
  void SetOwnsRecords(bool Value) { FOwnsRecords = Value; }

 protected:
  void Notify(Pointer Ptr, TListNotification Action) override;

 private:
  bool FOwnsRecords;
};

class TRecordsListKv : public TComponent {
  DECLARE_CLASS(TRecordsListKv, TComponent)
 public:
  // AOwner must be a storage object or null; the list is not owned as a component.
  explicit TRecordsListKv(TComponent* AOwner);
  ~TRecordsListKv() override;

  // A record laid out for the list's structure, not yet in the list. It lives by the list's
  // layouts: one that is never added must be freed before the list.
  TMemoryRecordKv* NewRecord();
  // A new record (as NewRecord) in the block FitRecord would give it once written, when the
  // characters of each of its texts are known: CharsOf[F] for the structure's field F (-1 not
  // known: then NewRecord's block). Fitted: whether every text was known, so that FitRecord of
  // the record written with those texts would leave it as it is. Narrow: every text is of the
  // narrow alphabet (the room takes a byte a character). Small: the fields whose values fit fewer
  // bytes.
  TMemoryRecordKv* NewRecordFitting(const std::vector<Integer>& CharsOf, bool* Fitted = nullptr, bool Narrow = false,
                                    const TNarrowSlotsKv& Small = {});
  // A new record (as NewRecord) holding a copy of Source's values, when Source's values are laid out
  // as this list's records' are; null otherwise, and the caller copies value by value.
  TMemoryRecordKv* NewRecordCopy(TMemoryRecordKv* Source);
  // A record made whole and not yet listed or handed out, in a block whose room for texts is what
  // its texts take, instead of the room the list keeps for records written value by value. Rec is
  // freed when another block takes its place; returned as it is when that would save nothing (or
  // it keeps anything beside itself).
  TMemoryRecordKv* FitRecord(TMemoryRecordKv* Rec);
  Integer AddRecord(TMemoryRecordKv* Rec);
  void InsertRecord(Integer Index, TMemoryRecordKv* Rec);
  Integer FetchRecord(TMemoryRecordKv* Rec);
  void DeleteRecord(Integer Index);
  void DeleteRecords(const std::vector<TRecordsRangeKv>& RecordsRanges);
  void PersistDeleteRecord(Integer Index);
  void PersistDeleteRecords(const std::vector<TRecordsRangeKv>& RecordsRanges);
  void PersistRemoveRecord(Integer Index);
  void Move(Integer CurIndex, Integer NewIndex);
  Integer IndexOf(TMemoryRecordKv* Item) const;
  // The positions of many records at once (-1 for one not in the list): each chunk's records are
  // looked through once, where asking record by record scans a chunk each time.
  void PositionsOf(const std::vector<TMemoryRecordKv*>& Recs, std::vector<Integer>& Positions) const;
  TMemoryRecordKv* GetRec(Integer Index) const {
    // The record an index just handed out (inline: a walk asks for it once per item).
    if (Index == FHandedAt && FHandedChange == PlaceChanges()) return FHanded;
    return RecAt(Index);
  }
  // The records from Index on that lie side by side in the list's memory: their count (0 past the
  // end), First at the first of them. A walk by runs looks up no position per record; the run is
  // valid until the list changes.
  Integer RunFrom(Integer Index, TMemoryRecordKv* const*& First) const;
  // The run after the one that holds Index (0 for none), found without moving the place a walk in
  // order keeps: a walk looks into it ahead of reaching it.
  Integer RunAfter(Integer Index, TMemoryRecordKv* const*& First) const;
  // Stores into the slot without any bookkeeping: the list neither frees nor announces the record
  // it replaces; the indexes are rebuilt when next used.
  void SetRec(Integer Index, TMemoryRecordKv* Value);
  TMemoryRecordKv* operator[](Integer Index) const { return GetRec(Index); }
  Variant GetValue(Integer RecNo, Integer ValNo) const;
  void SetValue(Integer RecNo, Integer ValNo, const Variant& Value);
  void SortData(const TCompareRecords& Compare, TObject* ParamSort);
  virtual void QuickSort(Integer L, Integer R, const TCompareRecords& Compare, TObject* ParamSort);
  void Clear();
  virtual void BeginUpdate() { ++FUpdateCount; }
  virtual void EndUpdate();

  bool GetCachedUpdates() const { return FCachedUpdates; }
  void SetCachedUpdates(bool Value) { FCachedUpdates = Value; }
  // Some change waits in the delta list (emptied slots do not count).
  bool HasCachedChanges() const;
  void MergeChangeLog();
  void CancelUpdates();
  void RevertRecord(Integer Index);
  void RefreshRecord(Integer Index, TMemoryRecordKv* FromRec);
  void CleanupChangedRecs();
  void SetAutoIncValue(TMemoryRecordKv* Rec);
  // Replaces the records with those of another list (read from a stream), fetched in order.
  void AdoptRecords(TRecordsListKv* From);
  // Exchanges the records of this list and Other, with their change logs, at no cost per record:
  // each list keeps its structure, settings, listeners and indexes (made again when next used).
  void SwapRecords(TRecordsListKv* Other);
  // Points the list's layouts at it, and at its structure where they describe that structure's fields.
  void RelinkLayouts();

  Integer GetCount() const { return FCount; }
  // The low half of the next record's identity (an identity's end is reached without making four
  // billion records first); 0 takes a new high half.
  void SetNextIdentity(Cardinal Low) { FNextId = Low; }
  // No record was given another status than unmodified since the list was last emptied: a view
  // need not read the records' statuses.
  bool GetAllUnmodified() const { return FAllUnmodified; }
  // Moves on at every change of the records or their order, announced or not: rows a view chose
  // at one count still answer its filter while the count stays.
  UInt64 GetChangeCount() const { return FChangeCount; }
  void NoteChange() { ++FChangeCount; }
  TMTDataStructKv* GetDataStruct() const;
  TMemoryRecordListKv* GetDeltaList() { return &FDeltaList; }
  TMemoryRecordListKv* GetDeletedList() { return &FDeletedList; }
  TMTIndexesKv* GetIndexes() const { return FIndexes.get(); }
  TMemTableDataKv* GetMemTableData() const { return FMemTableData; }
  Integer GetRecValCount() const;

  virtual void Notify(TMemoryRecordKv* Rec, Integer Index, TRecordsListNotification Action);
  virtual void RecordMoved(TMemoryRecordKv* Item, Integer OldIndex, Integer NewIndex);

 protected:
  void DefineProperties(TFiler* Filer) override;

 private:
  friend class TMemoryRecordKv;
  friend class TMemTableDataKv;
  friend class TMTDataStructKv;
  friend class TMTIndexKv;
  class TReadRecords;
  struct TChunk;
  struct TChunkPlace {
    TChunk* Chunk;
    Integer At;
  };

  // ---- Positions
  TChunkPlace PlaceOf(Integer Index) const;
  TMemoryRecordKv* RecAt(Integer Index) const;  // GetRec by the chunks
  TChunkPlace PlaceOfFar(Integer Index) const;  // PlaceOf's way past the chunk last looked up
  // The record's position; the chunk last looked up is then its chunk.
  Integer PositionOf(const TMemoryRecordKv* Rec) const;
  // Where a record was found: its chunk's ordinal and first position, and its slot (-1: not listed).
  struct TFoundPlace {
    Integer Ordinal = -1;
    Integer Base = 0;
    Integer At = -1;
  };
  static constexpr size_t PlacesAtOnce = 64;
  // The places of N (at most PlacesAtOnce) records, found side by side: every record's word
  // first, then every chunk's slot, so that their reads of memory overlap instead of each
  // waiting for the one before.
  void PlacesOf(TMemoryRecordKv* const* Recs, size_t N, TFoundPlace* Places) const;
  // Moves on whenever a record may have another position (more often than GetChangeCount).
  UInt64 PlaceChanges() const { return FChangeCount + FPlaceChanges; }
  // Rec is at Index now, as an index that keeps positions knows: GetRec(Index) then reads no chunk
  // (until the list's places change).
  void HandOut(Integer Index, TMemoryRecordKv* Rec) const {
    FHandedAt = Index;
    FHanded = Rec;
    FHandedChange = PlaceChanges();
  }
  // Rec's slot in C, looked for at its hint and near it first (-1: not in C); the hint follows.
  static Integer SlotIn(const TChunk* C, const TMemoryRecordKv* Rec);
  // How many records the chunks before C hold: O(1) amortised while the list does not change.
  Integer ChunkBase(const TChunk* C) const;
  // The chunks from Ordinal on begin elsewhere now.
  void BasesChangedFrom(Integer Ordinal) const;
  TChunk* NewChunk(Integer Ordinal);
  void FreeChunk(TChunk* C);
  // Renumbers the chunks from From on and sums their sizes anew (chunks came or went).
  void ReindexChunks(Integer From);
  void ChunkResized(const TChunk* C, Integer Delta);
  void PutRecord(TMemoryRecordKv* Rec, TChunk* C, Integer At);
  // Takes the record at Index out of its chunk (not freed); answers it.
  TMemoryRecordKv* TakeOut(Integer Index);
  void ChunkEmptied();
  void PutIn(Integer Index, TMemoryRecordKv* Rec);
  void AppendRecord(TMemoryRecordKv* Rec);
  // The records in order, and the list made of them anew.
  std::vector<TMemoryRecordKv*> AllRecords() const;
  void RebuildChunks(const std::vector<TMemoryRecordKv*>& Recs);
  // Drops the emptied slots (records set to nil).
  void Pack();
  // Frees every record and chunk.
  void FreeAll();

  // ---- Layouts
  // The layout new records take, for the structure as it is now.
  TRecordLayoutKv* CurrentLayout();
  TRecordLayoutKv* MakeLayout(Word TextRoom, bool NarrowRoom = false, const TNarrowSlotsKv& Small = {});
  // The fields (by bit) whose currencies and dates take 8 bytes in the layouts made now.
  UInt64 WideSlots();
  // A value of L's field that its 4-byte slot could not hold: once a few have been met, the
  // field takes 8 bytes in the layouts made after.
  void NoteWideValue(const TRecordLayoutKv* L, Integer Field);
  // To, or the same layout for records whose identities have the high half IdBase.
  TRecordLayoutKv* LayoutOfIds(TRecordLayoutKv* To, UInt64 IdBase);
  // Records made from now on take identities of a new high half.
  void NewIdBase();
  // The layout of the structure as it is now with Room bytes for texts (Room ends a record block
  // on the record's grain; a byte a character when NarrowRoom) and the fields of Small in fewer
  // bytes, made once for each.
  TRecordLayoutKv* FitLayout(Word Room, bool NarrowRoom, const TNarrowSlotsKv& Small);
  // The layout of L's fields whose room holds texts of Bytes bytes in all, the longest of Longest
  // characters (narrow ones when NarrowRoom), whose fields of Small take fewer bytes (of the
  // integers and dates L keeps in 4), and which ends the record's block on its grain; null when L
  // itself is that, or no block of the pool's would do.
  TRecordLayoutKv* FittedLayout(const TRecordLayoutKv* L, size_t Bytes, size_t Longest, bool NarrowRoom,
                                TNarrowSlotsKv Small = {});
  // Every record's values laid out for the structure as it is now; the indexes are rebuilt.
  void RelayoutAll();
  void TakeLaidValues(TLaidValuesKv& Laid);
  // The room for texts follows the texts the list takes.
  void NoteTexts(const TMemoryRecordKv* Rec);
  size_t BestTextRoom(const TRecordLayoutKv& L) const;
  void LinkLayout(TRecordLayoutKv* L);

  // ---- Indexes behind the notifications
  bool KeysField(Integer Field) const;
  // Writes a listed record's values without an announcement; the indexes follow.
  void Rekey(TMemoryRecordKv* Rec, const std::function<void()>& Write);
  // The indexes find the record's entry anew (its values changed without an announcement).
  void ReplaceInIndexes(TMemoryRecordKv* Rec);
  bool HasActiveIndexes() const;

  void InternalAddRecord(TMemoryRecordKv* Rec, Integer Index, bool Fetching, bool Append);
  void TakeDeltaSlot(TMemoryRecordKv* Rec);
  void EmptyDeltaSlot(TMemoryRecordKv* Rec);
  enum TApplyKind { akInsert, akModify, akDelete };
  bool HasApplier() const;
  void ApplyImmediately(TMemoryRecordKv* Rec, TApplyKind Kind);
  void PersistRemoveRecordInBatch(TMemoryRecordKv* Rec);
  // Makes a change of the record's values and announces it (rlnRecChangingKv) with the new values
  // in place; a listener's refusal puts the former values back and reaches the caller.
  void ChangeValues(TMemoryRecordKv* Rec, Integer Index, const std::function<void()>& Change);
  void ReadData(TReader* Reader);
  void WriteData(TWriter* Writer);

  bool FCachedUpdates = false;
  TMemoryRecordListKv FDeletedList{true};
  TMemoryRecordListKv FDeltaList;
  std::unique_ptr<TMTIndexesKv> FIndexes;
  TMemTableDataKv* FMemTableData = nullptr;
  Integer FUpdateCount = 0;
  UInt64 FChangeCount = 0;
  bool FAllUnmodified = true;
  bool FIndexesCurrent = false;  // the indexes already follow the list-wide change being announced

  std::vector<TChunk*> FChunks;     // in order
  std::vector<TChunk*> FChunkById;  // a record's chunk number - 1 finds its chunk here
  std::vector<Cardinal> FFreeChunkIds;
  std::vector<Integer> FChunkSums;  // Fenwick sums of the chunks' sizes, from 1
  Integer FCount = 0;
  Integer FEmptyChunks = 0;  // emptied chunks still in place (about)
  mutable Integer FHintOrdinal = -1;  // the chunk last looked up, for walks in order
  mutable Integer FHintBase = 0;
  mutable std::vector<Integer> FBases;  // each chunk's first position, known for the first FBasesKnown
  mutable size_t FBasesKnown = 0;
  mutable size_t FBaseMisses = 0;
  mutable UInt64 FPlaceChanges = 0;  // ChunkBase's sums up the tree since the bases were last known
  mutable Integer FHandedAt = -1;  // HandOut's record and position, for its PlaceChanges
  mutable TMemoryRecordKv* FHanded = nullptr;
  mutable UInt64 FHandedChange = 0;

  std::vector<std::unique_ptr<TRecordLayoutKv>> FLayouts;  // every layout a record may still have
  TRecordLayoutKv* FNewLayout = nullptr;
  UInt64 FIdBase = 0;     // the high half of the identities of the records made now
  Cardinal FNextId = 1;   // the low half of the next one (0: every one taken)
  // FitLayout's layouts by room / 4 (twice: wide, narrow), for the structure and layout version
  // they were made for.
  struct TFitLayout {
    TNarrowSlotsKv Small;
    TRecordLayoutKv* Layout;
  };
  std::vector<std::vector<TFitLayout>> FFitLayouts;
  const TMTDataStructKv* FFitStruct = nullptr;
  Int64 FFitVersion = -1;
  // WideSlots, and how many values of each field its 4-byte slot could not hold, for the
  // structure and layout version they were counted for.
  static constexpr Integer WideAfter = 16;
  UInt64 FWide = 0;
  std::vector<Integer> FWideMisses;
  const TMTDataStructKv* FWideStruct = nullptr;
  Int64 FWideVersion = -1;
  // How many of the records taken so far held how many characters of text (the last: more),
  // for the room of new ones.
  static constexpr size_t TextSizeBuckets = 256;
  std::array<Int64, TextSizeBuckets + 1> FTextSizes{};
  Int64 FLongTextChars = 0;
  Int64 FTextRecords = 0;
  Int64 FNextRoomCheck = 16;
  std::unordered_map<const TMemoryRecordKv*, std::unique_ptr<TMemoryRecordKv::TChanges>> FChanges;

  // The scratch list a stream is read into keeps the records read for AdoptRecords instead of
  // fetching them itself.
  bool FKeepRead = false;
  std::unique_ptr<TReadRecords> FKeptRead;
};

using TRecordsListNotificatorDataEventKv =
    Closure<void(TMemoryRecordKv* MemRec, Integer Index, TRecordsListNotification Action)>;
using TRecordsListApplyUpdatesEventKv = Closure<void(TMemTableDataKv* AMemTableData)>;
using TRecordsListFetchRecordsEventKv = Closure<Integer(Integer Count)>;
using TRecordsListRecordMovedEventKv = Closure<void(TMemoryRecordKv* Item, Integer OldIndex, Integer NewIndex)>;

class TRecordsListNotificatorKv : public TComponent {
  DECLARE_CLASS(TRecordsListNotificatorKv, TComponent)
 public:
  explicit TRecordsListNotificatorKv(TComponent* AOwner);
  ~TRecordsListNotificatorKv() override;

  virtual Integer FetchRecords(Integer Count);
  virtual void AfterDataEvent(TMemoryRecordKv* MemRec, Integer Index, TRecordsListNotification Action);
  virtual void DataEvent(TMemoryRecordKv* MemRec, Integer Index, TRecordsListNotification Action);
  virtual void RecordAdded(TMemoryRecordKv*, Integer) {}
  virtual void RecordChanged(TMemoryRecordKv*, Integer) {}
  virtual void RecordDeleted(TMemoryRecordKv*, Integer) {}
  virtual void RecordListChanged() {}
  virtual void RecordMoved(TMemoryRecordKv* Item, Integer OldIndex, Integer NewIndex);
  virtual void StructChanged(TMemTableDataKv* AMemTableData);
  void CallApplyUpdates(TMemTableDataKv* AMemTableData);
  bool HasApplyUpdatesHandler() const { return bool(FOnApplyUpdates); }

  TComponent* GetDataObject() const { return FDataObject; }
  void SetDataObject(TComponent* Value);
  TMemTableDataKv* GetMemTableData() const { return FMemTableData; }

  TRecordsListNotificatorDataEventKv GetOnAfterDataEvent() const { return FOnAfterDataEvent; }
  void SetOnAfterDataEvent(TRecordsListNotificatorDataEventKv Value) { FOnAfterDataEvent = Value; }
  TRecordsListApplyUpdatesEventKv GetOnApplyUpdates() const { return FOnApplyUpdates; }
  void SetOnApplyUpdates(TRecordsListApplyUpdatesEventKv Value) { FOnApplyUpdates = Value; }
  TRecordsListNotificatorDataEventKv GetOnDataEvent() const { return FOnDataEvent; }
  void SetOnDataEvent(TRecordsListNotificatorDataEventKv Value) { FOnDataEvent = Value; }
  TRecordsListFetchRecordsEventKv GetOnFetchRecords() const { return FOnFetchRecords; }
  void SetOnFetchRecords(TRecordsListFetchRecordsEventKv Value) { FOnFetchRecords = Value; }
  TRecordsListRecordMovedEventKv GetOnRecordMoved() const { return FOnRecordMoved; }
  void SetOnRecordMoved(TRecordsListRecordMovedEventKv Value) { FOnRecordMoved = Value; }
  TRecordsListApplyUpdatesEventKv GetOnStructChanged() const { return FOnStructChanged; }
  void SetOnStructChanged(TRecordsListApplyUpdatesEventKv Value) { FOnStructChanged = Value; }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void DestroyContents() override;
  // Attaching to another kind of data object (a records view) is its own business.
  virtual bool AttachTo(TComponent* ADataObject);
  virtual void DetachFrom(TComponent* ADataObject);

 private:
  TMemTableDataKv* FMemTableData = nullptr;
  TRecordsListNotificatorDataEventKv FOnAfterDataEvent;
  TRecordsListApplyUpdatesEventKv FOnApplyUpdates;
  TRecordsListNotificatorDataEventKv FOnDataEvent;
  TRecordsListFetchRecordsEventKv FOnFetchRecords;
  TRecordsListRecordMovedEventKv FOnRecordMoved;
  TComponent* FDataObject = nullptr;  // a free notification clears it
  TRecordsListApplyUpdatesEventKv FOnStructChanged;
};
