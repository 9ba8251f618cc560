#pragma once
// One stored record of the in-memory table (TMemoryRecordKv) with its value versions, and the
// holder of an update error. A record keeps its current values packed by field type in one block
// of the storage's pool, itself included; the versions an edit or a cached change needs are made
// only for the records that have them.

#include <exception>
#include <memory>
#include <new>
#include <vector>

#include "framework/Classes.h"
#include "framework/DB.h"
#include "kvlib/memtable/memtabledata/Values.h"

class TMTDataStructKv;
class TRecordsListKv;
class TRecordLayoutKv;
class TPackedValuesKv;
enum TPackedSlotKindKv : Byte;
enum TPackedStateKv : Byte;

// What a record reads of its layout where the layout's definition is not at hand: the high half of
// the identities of the records laid out by it (the layout's first base).
struct TRecordLayoutHeadKv {
  UInt64 IdBase = 0;
};

// Every record layout of the process by a number (0: none), by which a record names its layout in 4
// bytes instead of 8. One flat table at a fixed address, read without a lock: the layout of a record
// is one indexed load more than a pointer would be, with no chain of loads before it. Numbers of
// layouts gone are given again.
struct TRecordLayoutNosKv {
  static constexpr Cardinal Capacity = Cardinal(1) << 18;
  static TRecordLayoutHeadKv* Table[Capacity];
  // A number for L; raises when every number is taken.
  static Cardinal Take(TRecordLayoutHeadKv* L);
  static void Give(Cardinal No) noexcept;
};

// Attaches the error of a record change that failed to apply to the record; owns the exception.
class TUpdateErrorKv : public TPersistent {
  DECLARE_CLASS(TUpdateErrorKv, TPersistent)
 public:
  explicit TUpdateErrorKv(std::exception_ptr AException);
  // The exception the holder keeps, or null when it is not one of the framework's.
  const Exception* GetExceptionObject() const { return FObject; }
  std::exception_ptr GetException() const { return FException; }

 private:
  std::exception_ptr FException;
  const Exception* FObject = nullptr;
};

enum TRecordEditStateKv { resBrowseKv, resEditKv, resInsertKv, resEditForRefresh };
enum TDataValueVersionKv { dvvOldValueKv, dvvCurValueKv, dvvEditValueKv, dvvValueKv, dvvOldestValue, dvvRefreshValue };

// Where one field's current value lies in the records of one layout, kept by whoever reads that
// field record after record (a dataset's field): the place is looked up once a layout instead of
// at every read, and the value's load waits for the record alone, not for the layout's.
class TFieldPlaceKv {
 public:
  // Takes the place of field Field in L; false, and nothing taken, for a field L lacks.
  bool Find(const TRecordLayoutKv* L, Integer Field);
  // Whether this is the place in L.
  [[gnu::always_inline]] inline bool Of(const TRecordLayoutKv* L) const;
  // TPackedValuesKv::RefInPlace for the set of values at V, laid out as the place was found; but
  // of the texts, only the first one held in the room (false for the others).
  [[gnu::always_inline]] inline bool RefInPlace(const Byte* V, TMTValueRefKv& R) const;

 private:
  UInt64 FSerial = 0;  // the layout's; 0 for none (layouts count from 1)
  Word FOffset = 0;
  Word FStateAt = 0;  // the byte of the field's state bits
  Byte FStateShift = 0;
  TPackedSlotKindKv FKind{};
  bool FFirstText = false;  // the text whose characters start the room
  TVarType FVarType = varEmpty;
  Byte FLengthBytes = 2;  // of a text's length slot
  Word FLongTextMark = 0;
  Word FTextRoomAt = 0;
  bool FNarrowRoom = false;
};

// A record is no object of the class tree: a class pointer in each of a million records would be
// bytes of every record for nothing (no record class derives from it).
class TMemoryRecordKv {
 public:
  // A record of no structure and no list; its records list's NewRecord makes the usual ones.
  TMemoryRecordKv();
  ~TMemoryRecordKv();
  TMemoryRecordKv(const TMemoryRecordKv&) = delete;
  TMemoryRecordKv& operator=(const TMemoryRecordKv&) = delete;
  static void* operator new(size_t Size);
  // The block is as large as the record's values make it.
  static void operator delete(TMemoryRecordKv* P, std::destroying_delete_t) noexcept;
  // A record whose constructor raises gives back the block it was given.
  static void operator delete(void* P, size_t Size) noexcept;
  // As delete, the record's own block going to Batch (many records freed at once).
  static void FreeInto(TMemoryRecordKv* P, TMemTableFreeBatchKv& Batch) noexcept;

  void Edit();
  // Edit without the pre-edit copy, for a post that writes only values StoresAsIs takes and that
  // nobody hears before it is made (no cached update, applier or index whose key changes): a
  // cancel keeps what was written.
  void EditInPlace();
  void EditForRefresh();
  // Index: the record's place in its list when the caller knows it (checked; else counted).
  void Post(Integer Index = -1);
  // Ends an edit; a record being inserted frees itself (the caller must not use it afterwards).
  void Cancel();
  TRecordEditStateKv EditState() const { return TRecordEditStateKv(FPlace >> EditStateShift & 3); }
  void MergeChanges();
  void RevertRecord();
  void RefreshRecord(TMemoryRecordKv* Rec);
  void UpdateCalculatedFields();

  Variant GetDataValue(Integer FieldIndex, TDataValueVersionKv DataValueVersion);
  void SetDataValue(Integer FieldIndex, TDataValueVersionKv DataValueVersion, const Variant& Value);
  // SetDataValue of a value read in place, without its variant: a text's characters are copied; a
  // double goes into a currency or date field as the variant's conversion would put it; any other
  // type than the field's goes through SetDataValue, its conversion and its errors.
  void SetDataRef(Integer FieldIndex, TDataValueVersionKv DataValueVersion, const TMTValueRefKv& Value);
  // Whether SetDataRef keeps each of Values (Values[I] into field Fields[I]) as it is, with no
  // conversion that could refuse it, in the record's own block.
  bool StoresAsIs(const Integer* Fields, const TMTValueRefKv* Values, size_t Count);
  // SetDataRef of several current values at once (Values[I] into field Fields[I]) while the record
  // is edited or inserted. The texts go first, together: whatever block they need is taken before
  // any value changes, so that values StoresAsIs keeps are written all or none. Narrowable: the
  // caller found every text of Values of the narrow alphabet (not asked again). Bytes (by value,
  // may be null): a text's bytes the caller narrowed already, for a narrow room to copy.
  void SetDataRefs(const Integer* Fields, const TMTValueRefKv* Values, size_t Count, bool Narrowable = false,
                   const Byte* const* Bytes = nullptr);
  // EditInPlace and SetDataRefs in one pass, for a browsed record that keeps every value in place
  // (nothing beside it) when each of Values goes as it is (as StoresAsIs takes it) and every text
  // field is among them; false, and nothing done, otherwise. Raises (out of memory) only before
  // anything changes.
  bool PostInPlace(const Integer* Fields, const TMTValueRefKv* Values, size_t Count);
  Variant GetDataValues(const String& FieldNames, TDataValueVersionKv DataValueVersion);
  void SetDataValues(const String& FieldNames, TDataValueVersionKv DataValueVersion, const Variant& VarValue);
  Variant GetDataIndexValues(const TIntArray& FieldIndexes, TDataValueVersionKv DataValueVersion);
  void SetDataIndexValues(const TIntArray& FieldIndexes, TDataValueVersionKv DataValueVersion, const Variant& VarValue);
  void ReadRecordData(TReader* Reader);
  void WriteRecordData(TWriter* Writer);

  // A stored value read in place, without a variant: numbers and dates by value, a text as a view
  // of its characters. Valid until the record's values change. The field index is checked as
  // GetDataValue checks it.
  TMTValueRefKv GetValueRef(Integer FieldIndex, TDataValueVersionKv DataValueVersion = dvvValueKv);
  // GetValueRef(FieldIndex) inline for a current number, date or text kept in the record's own
  // block (how a dataset reads a row field by field); the rest through GetValueRef. Defined in
  // RecordLayout.h, which its callers include.
  inline TMTValueRefKv CurrentValueRef(Integer FieldIndex);
  // The same, the field's place taken from Place when it is the place in the record's layout, else
  // found and kept there.
  inline TMTValueRefKv CurrentValueRef(Integer FieldIndex, TFieldPlaceKv& Place);
  // Under the same conditions, the slot of a current value and its kind and state; else null.
  inline const Byte* CurrentSlot(Integer FieldIndex, TPackedSlotKindKv& Kind, TPackedStateKv& State) const;
  // The current values when the record keeps them all in place, as the structure lays them out
  // now (nothing kept beside it): how a filter reads many records. False: read through GetValueRef.
  // Defined in RecordLayout.h (inline: asked of every record a filter reads).
  inline bool PlainValues(TPackedValuesKv& Out) const;
  // DBVarCompareValue of the stored value with Value's, as GetDataValue's variant would compare.
  TVariantRelationship CompareDataValue(Integer FieldIndex, const TMTValueRefKv& Value,
                                        TDataValueVersionKv DataValueVersion = dvvValueKv);

  // The position in the records list (kept by the list; found in O(1) while the list does not
  // change, O(log n) after a change), -1 when not in one.
  Integer GetIndex() const;
  bool GetAttached() const { return (FPlace & PlaceMask) != 0; }
  TMTDataStructKv* GetDataStruct() const;
  // Never reused across every list of the process, so an identity kept elsewhere never finds
  // another record; 0 for a record of no list. Its high half is its layout's, the low half its own.
  UInt64 GetHashCode() const { return LayoutNo() ? TRecordLayoutNosKv::Table[LayoutNo()]->IdBase | FId : 0; }
  // Its layout. Defined in RecordLayout.h.
  inline TRecordLayoutKv* Layout() const;
  // A copy of the values before the first cached change; empty when there are none.
  TRecDataValues GetOldData() const;
  bool HasOldData() const;
  TRecordsListKv* GetRecordsList() const;
  TUpdateErrorKv* GetUpdateError() const;
  void SetUpdateError(TUpdateErrorKv* Value);
  Integer GetUpdateIndex() const;
  void SetUpdateIndex(Integer Value);
  TUpdateStatus GetUpdateStatus() const { return TUpdateStatus(FPlace >> UpdateStatusShift & 3); }
  void SetUpdateStatus(TUpdateStatus Value) {
    SetBits(UpdateStatusShift, 3, Cardinal(Value));
    if (Value != usUnmodified) StatusChanged();
  }

 private:
  // PostInPlace's checks and writes, whatever the edit state.
  bool PutInPlace(const Integer* Fields, const TMTValueRefKv* Values, size_t Count, bool Narrowable = false,
                  const Byte* const* Bytes = nullptr);
  friend class TRecordsListKv;
  friend class TMTDataStructKv;
  friend class TMTIndexKv;
  friend class TRecordLayoutKv;
  struct TChanges;
  struct TLonelyChanges;
  static TLonelyChanges& LonelyChanges();
  enum TValueSet { vsCurrent, vsTmpOld, vsOld, vsRefreshOld, vsSaved };

  // The place word: the list's chunk (+1, 0 while not listed) and the record's small states.
  static constexpr Cardinal PlaceMask = 0x00FFFFFF;
  static constexpr int EditStateShift = 24, UpdateStatusShift = 26, EditChangedBit = 28, HasChangesBit = 29,
                       ValuesOutBit = 30;
  void SetBits(int Shift, Cardinal Mask, Cardinal Value) {
    FPlace = (FPlace & ~(Mask << Shift)) | ((Value & Mask) << Shift);
  }
  void SetEditState(TRecordEditStateKv S) { SetBits(EditStateShift, 3, Cardinal(S)); }
  void SetEditChanged(bool B) { SetBits(EditChangedBit, 1, B); }
  bool HasChanges() const { return FPlace >> HasChangesBit & 1; }
  Cardinal Chunk() const { return FPlace & PlaceMask; }
  // Slot: where the list puts it in that chunk (any when C is 0).
  void SetChunk(Cardinal C, Integer Slot = 0) {
    FPlace = (FPlace & ~PlaceMask) | (C & PlaceMask);
    SetSlotHint(Slot);
  }
  // The layout word: the layout's number, and above it the slot of the record's chunk it was last
  // put in or found at. Changes in the chunk shift records by a slot without telling them, so it
  // is where the list looks first, not where the record surely is.
  static constexpr Cardinal LayoutNoMask = 0x00FFFFFF;
  static constexpr int SlotHintShift = 24;
  Cardinal LayoutNo() const { return FLayoutWord & LayoutNoMask; }
  Integer SlotHint() const { return Integer(FLayoutWord >> SlotHintShift); }
  void SetSlotHint(Integer Slot) const { FLayoutWord = (FLayoutWord & LayoutNoMask) | Cardinal(Slot) << SlotHintShift; }

  // The record's block: the record, then its current values (4 bytes past an 8-byte boundary, as
  // every set of values starts). Values laid out anew for a larger structure go to a block of their
  // own, whose address and the record block's size then take the place of the values.
  static constexpr size_t ValuesOffset = 12;
  static_assert(ValuesOffset % 8 == 4, "variants among the values stay aligned");
  static size_t BlockSize(const TRecordLayoutKv* Layout);
  // The least bytes of a record's values: room for the address of values laid out anew elsewhere.
  static constexpr size_t MinValueBytes = 16;
  // Tells the records list that not every record of it is unmodified any more.
  void StatusChanged();
  size_t OwnBlockBytes() const;
  static TMemoryRecordKv* Make(TRecordLayoutKv* Layout);
  Byte* InlineValues() const { return reinterpret_cast<Byte*>(const_cast<TMemoryRecordKv*>(this)) + ValuesOffset; }
  bool ValuesOut() const { return FPlace >> ValuesOutBit & 1; }
  Byte* ValuesData() const;
  TPackedValuesKv Current() const;

  // The layout is the structure's of now: values laid out for an older one follow their fields.
  void CheckLayout();
  TChanges* FindChanges() const;
  TChanges& Changes();
  // Lets the changes go once they keep nothing.
  void ReleaseChanges();
  bool HasTmpOld() const;
  // A pre-edit copy of the values, or none; the hidden copy a refresh keeps for the indexes.
  void TakeTmpOld();
  void DropTmpOld();
  void TakeRefreshOld();
  void DropRefreshOld();
  void SetOldFromTmpOld();
  void ClearOldData();
  // The set a version reads and writes; its odd values are in the changes under Set.
  TPackedValuesKv ValuesFor(TDataValueVersionKv DataValueVersion, TValueSet& Set);
  // The set the indexes read a record's key from: the posted values, or those before a refresh.
  TPackedValuesKv IndexValues(TValueSet& Set);
  const Variant* OddValue(TValueSet Set, Integer Field) const;
  TMTValueRefKv RefIn(const TPackedValuesKv& Values, TValueSet Set, Integer Field) const;
  // Stores a value of any type as it is (one of another type than the field's beside the record).
  void StoreIn(TPackedValuesKv& Values, TValueSet Set, Integer Field, const Variant& Value);
  void StoreRefIn(TPackedValuesKv& Values, TValueSet Set, Integer Field, const TMTValueRefKv& Value);
  void DropOdd(TValueSet Set, Integer Field);
  void DropOddSet(TValueSet Set);
  // Copies one set into another of the same layout, odd values included.
  void CopySet(TPackedValuesKv& To, TValueSet ToSet, const TPackedValuesKv& From, TValueSet FromSet);
  Integer FieldCount() const;
  void CheckFieldIndex(Integer FieldIndex) const;
  void MergeChangesInList(bool Batch);
  // The current values as variants, and written back from them (laid out for the structure now).
  TRecDataValues GetCurrentValues();
  void SetCurrentValues(const TRecDataValues& Values);
  void SetOldValues(const TRecDataValues& Values);
  // Rewrites the values for another layout of the same list; values follow their fields.
  void Relayout(TRecordLayoutKv* To);

  // Sets the layout's number.
  inline void SetLayout(const TRecordLayoutKv* L);

  mutable Cardinal FLayoutWord = 0;  // a lookup that finds the record away from its hint moves the hint
  Cardinal FPlace = Cardinal(resInsertKv) << EditStateShift;
  Cardinal FId = 0;  // the low half of the identity
};
