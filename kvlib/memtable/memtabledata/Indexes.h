#pragma once
// Indexes of the in-memory table's records list. An index keeps its records in key order, equal
// keys by record position, in runs of at most 256 entries; an entry is the record itself, whose
// key is read from it when needed, so that a record that comes, goes or moves changes one entry
// and renumbers nothing. Beside the record an entry keeps its key's leading number in the key's
// order, so that a lookup reads the records of equal numbers only, and the record's position as
// its run last found it, which serves while the list's places stay as they were then. An index of
// one text field also keeps copies of its keys, run by run, in the entries' order: they serve
// while neither the list's records nor the entries changed since they were made.

#include <array>
#include <memory>
#include <vector>

#include "framework/Classes.h"
#include "framework/DB.h"
#include "kvlib/memtable/memtabledata/RecordsList.h"

class TMTDataStructKv;

// One entry as the index hands it out: its key and its record's position when it was handed out
// (a copy, which later changes of the index leave as it is). How long it lives: TMTIndexKv::GetItems.
class TIndexItemKv {
 public:
  Variant Value;
  Integer RecIndex = 0;
};

class EUniqueKeyViolationKv : public EDatabaseError {
  DECLARE_CLASS(EUniqueKeyViolationKv, EDatabaseError)
 public:
  EUniqueKeyViolationKv(const String& AFieldNames, const Variant& AValue);
  String FieldNames;
  Variant Value;
};

class TMTIndexKv : public TCollectionItem {
  DECLARE_CLASS(TMTIndexKv, TCollectionItem)
 public:
  explicit TMTIndexKv(TCollection* Collection);
  // A detached index over ARecordsList, in no collection.
  static TMTIndexKv* CreateApart(TRecordsListKv* ARecordsList);
  ~TMTIndexKv() override;

  TRecordsListKv* RecordsList() const;
  bool GetActive() const { return FActive; }
  void SetActive(bool Value);
  // Active without being built now: it is built when first used, as after changes it was not told of.
  void ActivateLater();
  const String& GetFields() const { return FFields; }
  void SetFields(const String& Value);
  bool GetPrimary() const { return FPrimary; }
  void SetPrimary(bool Value);
  bool GetUnique() const { return FUnique; }
  void SetUnique(bool Value);

  void RebuildIndex();
  void ClearIndex();
  // Sorts the entries from L to R in the index's order.
  void QuickSort(Integer L, Integer R);
  void CheckUnique();
  // Inline: a walk asks for it at every item.
  Integer GetCount() {
    Sync();
    return FCount;
  }
  // The entry at Index as one of the index's own items, which are written again in turn: an item
  // stays as it was handed out through the next ItemsLive - 1 calls of GetItems on this index and
  // while the index lives, whatever changes the index meanwhile; a caller that keeps more items
  // copies them. The items are all the memory a walk takes, and a walk in order (Index one past
  // the last) steps to the next entry without a search, asks memory early for the records ahead,
  // and reads positions its entries keep (found a run at a time after the list changed); the list
  // then reads the item's record by its position at once. Where the run's key copies serve, the
  // item is made without reading its record at all (copied again a run at a time by a walk in
  // order after a change). Items of a copied key of up to RingLengths characters come from a ring
  // of their key's length, whose texts keep that length: only the characters are written. The
  // index holds at most ItemsHeld items, however many it hands out.
  static constexpr size_t ItemsLive = 16;
  static constexpr size_t RingLengths = 32;
  static constexpr size_t ItemsHeld = ItemsLive * (RingLengths + 1);
  TIndexItemKv* GetItems(Integer Index) {
    if (Index == FCalm.Index && CalmHolds()) return CalmItem();
    return GetItemsSlowly(Index);
  }
  // The record of the entry at Index: a walk in the index's order without the entries' keys.
  TMemoryRecordKv* RecordAt(Integer Index) { return Entry(Index); }
  Variant GetKeyValue(Integer Index);
  // An entry's key is its record's: a key other than the record's own is refused.
  void SetKeyValue(Integer Index, const Variant& Value);
  bool FindKeyValueIndex(const Variant& Value, Integer& Index);
  bool FindRecordIndexByKey(const Variant& Value, Integer& Index);
  // Appends copies of the entries (as many as match, so not the index's own items).
  void FillMatchedKeyList(const Variant& Value, std::vector<TIndexItemKv>& List);
  void FillMatchedRecsList(const Variant& Value, TList* List);
  // Visits the record of every entry with the key Value (the one found first, then those before
  // it, then those after): FillMatchedRecsList without a list.
  template <class F>
  void ForEachMatch(const Variant& Value, F&& Visit);
  // The same, telling Ahead the hash code of the record likely found before its record is read
  // (a hint only: the visits decide).
  template <class F, class A>
  void ForEachMatch(const Variant& Value, F&& Visit, A&& Ahead);
  // Visits the record of every entry with the key Value in the index's order (equal keys by
  // their records' places).
  template <class F>
  void ForEachMatchInOrder(const Variant& Value, F&& Visit);
  void Notify(TMemoryRecordKv* MemRec, Integer Index, TRecordsListNotification Action);
  virtual void RecordMoved(TMemoryRecordKv* Item, Integer OldIndex, Integer NewIndex);
  // Puts the entry of the record at RecIndexValue at Index (where its key belongs).
  virtual void InsertItem(Integer Index, const Variant& Value, Integer RecIndexValue);
  // Records left the list at once: their entries go, in one pass.
  void RecordsRemoved();
  // Writing Values[I] into the field Fields[I] of the listed record Rec leaves its entry where it
  // is: no key field is given a value that orders otherwise than the record's own (true for an
  // index that keeps no entries now).
  bool KeepsEntry(TMemoryRecordKv* Rec, const Integer* Fields, const TMTValueRefKv* Values, size_t Count);
  // Entries shifted, split off or moved so far: what the index's changes cost, so that a test can
  // tell local changes from ones that rework the whole list.
  Int64 GetEntryMoves() const { return FEntryMoves; }

 private:
  friend class TMTIndexesKv;
  friend class TRecordsListKv;
  // The entries are kept in runs, in order: a change shifts the entries of one run only. A
  // rebuild leaves a single run; a change to a run longer than RunMax splits it first.
  struct TEntry {
    TMemoryRecordKv* Rec;
    UInt64 Prefix;  // the key as a number in the fences' order (while the fences serve)
    // The low half of the record's hash code (the high half: FIdHigh): what a caller looks up
    // next can be asked for early.
    Cardinal IdLow;
    // The record's position (-1: in no list) while its run's FRunPlaces is the list's of now.
    Integer Pos;
  };
  using TEntryRun = std::vector<TEntry>;
  static constexpr size_t RunMax = 256;
  struct TSlot {
    size_t Run = 0;
    size_t At = 0;
  };
  // A key looked for: its parts read in place (a few in the probe itself, with no allocation).
  struct TProbe {
    static constexpr size_t Inline = 8;
    TMTValueRefKv InlineParts[Inline];
    std::vector<TMTValueRefKv> MoreParts;
    std::vector<Variant> Held;  // the elements of a key of several fields
    size_t Count = 0;
    bool Comparable = true;
    bool HasPrefix = false;  // the first part in the fences' order
    UInt64 Prefix = 0;
    void Resize(size_t N) {
      Count = N;
      if (N > Inline) MoreParts.resize(N);
    }
    TMTValueRefKv* Parts() { return Count > Inline ? MoreParts.data() : InlineParts; }
    const TMTValueRefKv* Parts() const { return Count > Inline ? MoreParts.data() : InlineParts; }
  };

  bool IsMaintained() const { return FActive && !FFields.empty(); }
  // Changes the list made without telling: the index is rebuilt before it is next used.
  void MarkStale() { FStale = true; }
  void Sync() {
    if (FStale) RebuildIndex();
  }
  bool UsesField(Integer Field);
  void BeginRekey(TMemoryRecordKv* Rec);
  void EndRekey(TMemoryRecordKv* Rec);

  TMemoryRecordKv*& EntryAt(TSlot S) { return FRuns[S.Run][S.At].Rec; }
  // A new entry of Rec with its number (Rec's own key's, or the key it is being placed under).
  TEntry MakeEntry(TMemoryRecordKv* Rec, Integer Pos = -1) {
    UInt64 Id = Rec->GetHashCode();
    FIdHigh = Id & ~UInt64(0xFFFFFFFF);
    return {Rec, FFenced ? EntryPrefix(Rec) : 0, Cardinal(Id), Pos};
  }
  // The hash code an entry tells of (a hint: a record of another high half is told wrong).
  UInt64 EntryId(const TEntry& E) const { return FIdHigh | E.IdLow; }
  TMemoryRecordKv* Entry(Integer Index);
  // The run and place of a position; Index = Count gives the place behind the last entry.
  TSlot SlotOf(Integer Index) const;
  Integer PositionOf(TSlot S) const;
  // Counts the runs' entries anew after runs came or went.
  void IndexRuns();
  void RunResized(size_t Run, Integer Delta);
  void SplitRun(size_t Run);
  // All the entries in one run, for sorting.
  void JoinRuns();
  void InsertAt(TSlot S, TMemoryRecordKv* Rec);
  void EraseAt(TSlot S);
  // The slot after S, or false at the end.
  bool Next(TSlot& S) const;
  bool Prev(TSlot& S) const;
  // The number of a key part in the fences' order; false for a part of another kind.
  bool FencePrefix(const TMTValueRefKv& Part, UInt64& Prefix) const;
  UInt64 EntryPrefix(TMemoryRecordKv* Rec);
  // The fences (and sub-fences) of a run whose entries changed; of every run.
  void SetFence(size_t Run);
  void SetFences();
  // The part of a run where entries of Key's number lie, [L, H]; false without numbers.
  bool NarrowByFences(size_t Run, const TProbe& Key, size_t& L, size_t& H) const;
  // Compares a run's last entry with Key through its fence when the numbers differ.
  TVariantRelationship CompareLast(size_t Run, const TProbe& Key);
  // An entry with Key: by the numbers when they differ, else by the record's key.
  TVariantRelationship CompareSlot(const TEntry& E, const TProbe& Key) {
    if (FFenced && Key.HasPrefix && E.Prefix != Key.Prefix) return E.Prefix < Key.Prefix ? vrLessThan : vrGreaterThan;
    return CompareEntry(E.Rec, Key);
  }
  // The entries changed: a walk finds its place again, and the key copies serve no more.
  void Changed() {
    FWalkAt = -1;
    ++FEntryChanges;
  }
  // Whether the positions the entries of Run keep are L's of now.
  bool PlacesKnown(size_t Run, const TRecordsListKv* L) const {
    return L && L == FPlacesList && FRunPlaces[Run] == L->PlaceChanges() + 1;
  }
  // Whether the key copies of Run are those of the entries and records of now.
  bool KeysKnown(size_t Run) const {
    return Run < FRunKeys.size() && FRunKeys[Run].EntryChanges == FEntryChanges && FKeysList &&
           FRunKeys[Run].ListChanges == FKeysList->GetChangeCount() + 1;
  }
  // Copies the keys of the entries of Run from their records and marks them the list's of now;
  // false (nothing marked) for an index that keeps no copies.
  bool CopyRunKeys(size_t Run);
  // Rec's entry key when it is a text (read in place), as AssignEntryKey hands it out; false for
  // a key of any other kind.
  bool EntryKeyText(TMemoryRecordKv* Rec, TMTValueRefKv& Part);
  // Asks memory for the first Bytes of the records of the eight entries from sixteen after S on.
  void PrefetchAhead(TSlot S, size_t Bytes) const;
  // Writes the positions of the entries of Run and marks them the list's of now; false (nothing
  // marked) when a record lies in another list than the index's.
  bool FindRunPlaces(size_t Run);
  // Out made the entry key of Rec (EntryKeyOf), a text written into the room Out holds.
  void AssignEntryKey(TMemoryRecordKv* Rec, Variant& Out);

  // The key fields, resolved for the structure's layout of now (an unknown name raises).
  const TIntArray& KeyFields(const TMTDataStructKv* S);
  const TIntArray& ResolveKeyFields(const TMTDataStructKv* S);  // KeyFields anew
  Variant KeyOf(TMemoryRecordKv* Rec, TDataValueVersionKv Version);
  // The key an entry has: the record's posted key (its key before a refresh while one is open).
  Variant EntryKeyOf(TMemoryRecordKv* Rec);
  void ReadKey(TMemoryRecordKv* Rec, TMTValueRefKv* Parts);
  TProbe MakeProbe(const Variant& Value);
  // The record's key read in place (valid while its values stay).
  TProbe ProbeOfRecord(TMemoryRecordKv* Rec);
  // Rec's entry key copied into FOldParts (its texts into FOldTexts); false when a part is kept as
  // a variant (then the parts are not to be read).
  bool CopyEntryKey(TMemoryRecordKv* Rec);
  Variant CopiedKey() const;
  // Whether Rec's posted key is the copied one, stored value for stored value.
  bool KeyAsCopied(TMemoryRecordKv* Rec);
  TVariantRelationship CompareRecordKeys(TMemoryRecordKv* A, TMemoryRecordKv* B);
  TVariantRelationship ComparePart(const TMTValueRefKv& A, const TMTValueRefKv& B) const;
  // An entry with a key looked for.
  TVariantRelationship CompareEntry(TMemoryRecordKv* Rec, const TProbe& Key);
  // Equal keys order by position: a record that just left or moved counts at its former place.
  Int64 PositionKey(TMemoryRecordKv* Rec) const;
  // A bisection for Key: an entry with an equal key, or where Key would go.
  bool FindKey(const TProbe& Key, TSlot& S);
  // FindKey in two steps: the run and the part of it to bisect (false, S set, when Key is past
  // the last entry), with the first entry there of Key's number (null: none or no numbers); then
  // the bisection of that part.
  bool FindKeyPart(const TProbe& Key, TSlot& S, size_t& L, size_t& H, const TEntry*& Likely);
  bool FindKeyIn(const TProbe& Key, size_t Run, size_t L, size_t H, TSlot& S);
  // A bisection for the place of (Key, position of Rec); true when the entry there is Rec's.
  bool FindPlace(const TProbe& Key, TMemoryRecordKv* Rec, TSlot& S);
  // The entry of Rec under Key, by bisection, or by a walk over the entries (for a record whose
  // entry is not under its key: one changed behind the index's back).
  bool FindEntryOfRecord(const TProbe& Key, TMemoryRecordKv* Rec, TSlot& S);
  // Enters Rec's entry at its place (its key read from it, or Key when given).
  void EnterRecord(TMemoryRecordKv* Rec, const Variant* Key = nullptr);
  bool IsUniqueKind() const { return FUnique || FPrimary; }

  bool FActive = false;
  String FFields;
  Variant FOldValue;  // the announced key as a variant, when FOldHeld
  std::vector<TMTValueRefKv> FOldParts;  // the announced key, when FOldPlain
  std::vector<String> FOldTexts;         // rooms of its texts, kept from change to change
  bool FOldPlain = false, FOldHeld = false;
  TMemoryRecordKv* FAnnounced = nullptr;  // the record whose change the old key is from
  bool FReturning = false;                // it comes back from a deletion mark
  bool FPrimary = false;
  std::vector<TEntryRun> FRuns;
  std::vector<Integer> FRunSums;  // Fenwick sums of the runs' sizes, from 1
  // For each run, 1 + FPlacesList's PlaceChanges when its entries' positions were found (0: not).
  std::vector<UInt64> FRunPlaces;
  const TRecordsListKv* FPlacesList = nullptr;
  UInt64 FIdHigh = 0;  // the high half of the records' hash codes, as the last entry made had it
  // Each run's last key as a number in the key's order (see IndexPrefixOf), side by side: a lookup
  // finds its run among them without reading a record per step. Kept while every key is of the
  // field's own kind; equal numbers leave the order to the keys.
  std::vector<UInt64> FFences;
  // Beside each fence the numbers of eight entries spread over its run (the last of each eighth),
  // in one cache line: a lookup reads the eighth that holds its key and no other part of the run.
  struct alignas(64) TSubFences {
    UInt64 At[8];
  };
  std::vector<TSubFences> FSubFences;
  bool FFenced = false;
  TMTValueKindKv FFenceKind = mvkNullKv;
  Integer FCount = 0;
  Int64 FEntryMoves = 0;
  TRecordsListKv* FRecordsList = nullptr;
  bool FUnique = false;
  bool FKeyed = false;  // texts compare by the Turkish collation
  bool FStale = false;
  // While a record's entry is looked for or placed: the key and position it counts with.
  TMemoryRecordKv* FOverride = nullptr;
  const TProbe* FOverrideKey = nullptr;
  TMemoryRecordKv* FGone = nullptr;
  Int64 FGonePosition = 0;
  Variant FRekeyOld;
  // The key fields' positions, for the structure and layout they were resolved in.
  TIntArray FKeyFields;
  const TMTDataStructKv* FKeyStruct = nullptr;
  Int64 FKeyLayout = -1;
  // The copies of a run's keys: entry I's characters are [At[I], At[I + 1]) of Text, unless At[I]
  // has NoKeyCopy (a key of another kind, read from the record).
  struct TRunKeys {
    UInt64 ListChanges = 0;  // 1 + the list's change count when they were made (0: none)
    UInt64 EntryChanges = 0;
    std::vector<Cardinal> At;
    std::vector<Char> Text;
  };
  static constexpr Cardinal NoKeyCopy = Cardinal(1) << 31;
  // Whether the index keeps copies: one key field, of text (set by a rebuild).
  bool FCopiesKeys = false;
  std::vector<TRunKeys> FRunKeys;
  const TRecordsListKv* FKeysList = nullptr;
  UInt64 FEntryChanges = 0;  // moves on with every change of the entries
  // What GetItems hands out, in turn: a ring for each length of a copied key up to RingLengths
  // (made when first used), and one for every other key.
  struct TItemsRing {
    std::array<TIndexItemKv, ItemsLive> Items;
    size_t Next = 0;
    TIndexItemKv& Take() {
      TIndexItemKv& It = Items[Next];
      Next = (Next + 1) % ItemsLive;
      return It;
    }
  };
  TItemsRing FItems;
  std::array<std::unique_ptr<TItemsRing>, RingLengths + 1> FRingsByLength;
  // An item holding the N characters at Key (a key copy).
  [[gnu::always_inline]] TIndexItemKv& CopiedKeyItem(const Char* Key, size_t N) {
    TItemsRing* R = N - 1 < RingLengths ? FRingsByLength[N].get() : &FItems;
    if (!R) R = (FRingsByLength[N] = std::make_unique<TItemsRing>()).get();
    TIndexItemKv& It = R->Take();
    if (Char* To = It.Value.TextToRefill(N)) CopyShortBytes(To, Key, N * sizeof(Char));
    else It.Value.AssignText(Key, N);
    return It;
  }
  // The rest of the run a walk is in, while its positions and key copies serve: the next item in
  // order comes from here alone, as long as nothing changed since (the counts below).
  struct TCalm {
    Integer Index = -1;  // the next item's position
    const TEntry* Entry = nullptr;
    const TEntry* End = nullptr;
    const Cardinal* At = nullptr;  // where its key copy starts
    const Char* Text = nullptr;
    UInt64 EntryChanges = 0;
    UInt64 PlaceChanges = 0;  // the list's, which moves with its change count too
  };
  TCalm FCalm;
  bool CalmHolds() const {
    return FCalm.Entry != FCalm.End && !FStale && FCalm.EntryChanges == FEntryChanges &&
           FCalm.PlaceChanges == FPlacesList->PlaceChanges() && !(*FCalm.At & NoKeyCopy);
  }
  TIndexItemKv* CalmItem();
  TIndexItemKv* GetItemsSlowly(Integer Index);
  // Sets FCalm (empty) to the entries after S, when S's run keeps positions and key copies of now.
  void StayCalm(TSlot S, Integer Index);
  // The position GetItems read last and its slot, while no entry changed since (else -1).
  Integer FWalkAt = -1;
  TSlot FWalkSlot;
  // Items handed out in order since a run's positions were last found: a list that changes under
  // a walk at every item makes it look records up one by one for a while, instead of a run each.
  static constexpr Integer WalkCalm = 32;
  Integer FWalkedSincePlaces = WalkCalm;
};

template <class F>
void TMTIndexKv::ForEachMatch(const Variant& Value, F&& Visit) {
  ForEachMatch(Value, std::forward<F>(Visit), [](UInt64) {});
}

template <class F, class A>
void TMTIndexKv::ForEachMatch(const Variant& Value, F&& Visit, A&& Ahead) {
  Sync();
  TProbe Key = MakeProbe(Value);
  TSlot Found;
  size_t L, H;
  const TEntry* Likely;
  if (!FindKeyPart(Key, Found, L, H, Likely)) return;
  if (Likely) Ahead(EntryId(*Likely));
  if (!FindKeyIn(Key, Found.Run, L, H, Found)) return;
  Visit(EntryAt(Found));
  for (TSlot S = Found; Prev(S) && CompareSlot(FRuns[S.Run][S.At], Key) == vrEqual;) Visit(EntryAt(S));
  for (TSlot S = Found; Next(S) && CompareSlot(FRuns[S.Run][S.At], Key) == vrEqual;) Visit(EntryAt(S));
}

template <class F>
void TMTIndexKv::ForEachMatchInOrder(const Variant& Value, F&& Visit) {
  Sync();
  TProbe Key = MakeProbe(Value);
  TSlot S;
  if (!FindKey(Key, S)) return;
  for (TSlot P = S; Prev(P) && CompareSlot(FRuns[P.Run][P.At], Key) == vrEqual;) S = P;
  do Visit(EntryAt(S));
  while (Next(S) && CompareSlot(FRuns[S.Run][S.At], Key) == vrEqual);
}

class TMTIndexesKv : public TCollection {
  DECLARE_CLASS(TMTIndexesKv, TCollection)
 public:
  explicit TMTIndexesKv(TRecordsListKv* ARecList);
  TMTIndexKv* Add() { return static_cast<TMTIndexKv*>(TCollection::Add()); }
  TMTIndexKv* GetItems(Integer Index) const { return static_cast<TMTIndexKv*>(GetItem(Index)); }
  TMTIndexKv* GetIndexForFields(const String& Fields) const;
  void UpdateIndexes();
  void Notify(TMemoryRecordKv* MemRec, Integer Index, TRecordsListNotification Action);
  virtual void RecordMoved(TMemoryRecordKv* Item, Integer OldIndex, Integer NewIndex);
  TRecordsListKv* GetRecList() const { return FRecList; }

 private:
  friend class TRecordsListKv;
  void MarkStale();
  void BeginRekey(TMemoryRecordKv* Rec);
  void EndRekey(TMemoryRecordKv* Rec);
  TRecordsListKv* FRecList;
};
