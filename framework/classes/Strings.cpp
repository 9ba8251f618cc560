/*
 * Keeps ordered lists of strings, each with an optional object, and converts them to and from line
 * text, delimited text, name/value pairs, streams and files. TStrings builds nearly all of this on
 * a few virtual methods (GetCount, Get, Insert, Delete, Clear), while TStringList stores the items
 * in a vector and adds sorting, duplicate handling, object ownership and change events. Bulk
 * operations run between BeginUpdate and EndUpdate, which must stay paired even when an exception
 * passes, so that TStringList can merge the events. A sorted list is searched by halving, so its
 * order must match what CompareStrings answers.
 */
#include "framework/classes/Strings.h"

#include <memory>

#include "framework/WinApi.h"
#include "framework/classes/Streams.h"
#include "framework/sysutils/Encoding.h"
#include "framework/sysutils/Strings.h"

const wchar_t* const SDuplicateString = L"String list does not allow duplicates";
const wchar_t* const SSortedListError = L"Operation not allowed on sorted list";

namespace {
// Both the sort callback and TStringList::CompareStrings come here, so the order Sort produces is
// the one Find searches by. Changing one without the other would make Find miss items.
Integer LocaleCompare(const String& S1, const String& S2, bool CaseSensitive) {
  return CaseSensitive ? AnsiCompareStr(S1, S2) : AnsiCompareText(S1, S2);
}

// Covers characters 1 to 32. NUL is left out, so it counts as part of an item in delimited text.
bool IsBlank(Char C) { return C >= 1 && C <= L' '; }

// Encloses S in Quote, doubling the quotes inside.
String QuotedStr(const String& S, Char Quote) {
  String R(1, Quote);
  for (Char C : S) {
    R += C;
    if (C == Quote) R += Quote;
  }
  R += Quote;
  return R;
}

// Reads a quoted item at P (which is at the opening quote); a doubled quote is one quote, and a
// missing closing quote takes the rest. P ends after the closing quote.
String ExtractQuoted(const String& Text, size_t& P, Char Quote) {
  String R;
  ++P;
  while (P < Text.size()) {
    Char C = Text[P++];
    if (C == Quote) {
      // With P just after a quote, a second quote there means a literal one: "a""b" in the text
      // yields a"b, while "a",b stops with P at the comma.
      if (P < Text.size() && Text[P] == Quote)
        ++P;
      else
        break;
    }
    R += C;
  }
  return R;
}

// Shared standard encodings are left alone; other instances are the list's own clones from
// KeepEncoding. The reference lets the caller's field be nulled, so no dangling pointer stays
// behind.
void FreeIfOwned(TEncoding*& E) {
  if (E && !TEncoding::IsStandardEncoding(E)) delete E;
  E = nullptr;
}

// Clones a non-standard encoding, so the caller keeps ownership of the instance passed in and the
// list owns its copy. Null passes through as null.
TEncoding* KeepEncoding(TEncoding* Value) {
  if (!Value || TEncoding::IsStandardEncoding(Value)) return Value;
  return Value->Clone();
}
}  // namespace

// ---- TStrings ---------------------------------------------------------------------------------

TStrings::TStrings() : FDefaultEncoding(TEncoding::Default()) {}

TStrings::~TStrings() {
  FreeIfOwned(FEncoding);
  FreeIfOwned(FDefaultEncoding);
}

// Puts Data in place of the first %d; a message without one is used as it stands. It ends in a
// throw, so callers can use it as a guard with no return after it.
void TStrings::Error(const String& Msg, NativeInt Data) const {
  String S = Msg;
  size_t P = S.find(L"%d");
  if (P != String::npos) S.replace(P, 2, std::to_wstring(static_cast<long long>(Data)));
  throw EStringListError(S);
}

Integer TStrings::Add(const String& S) {
  Integer Result = GetCount();
  Insert(Result, S);
  return Result;
}

Integer TStrings::AddObject(const String& S, TObject* AObject) {
  Integer Result = Add(S);
  PutObject(Result, AObject);
  return Result;
}

TStrings* TStrings::AddPair(const String& Name, const String& Value) {
  Add(Name + FNameValueSeparator + Value);
  return this;
}

TStrings* TStrings::AddPair(const String& Name, const String& Value, TObject* AObject) {
  AddObject(Name + FNameValueSeparator + Value, AObject);
  return this;
}

// The objects are copied as pointers, so both lists refer to the same ones afterwards.
void TStrings::AddStrings(TStrings* Strings) {
  BeginUpdate();
  try {
    for (Integer I = 0; I < Strings->GetCount(); ++I) AddObject(Strings->Get(I), Strings->GetObject(I));
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::AddStrings(const std::vector<String>& Strings) {
  BeginUpdate();
  try {
    for (const String& S : Strings) Add(S);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::Assign(TPersistent* Source) {
  if (auto* Src = dynamic_cast<TStrings*>(Source)) {
    // Without this test the Clear below would empty the source before it was copied.
    if (Src == this) return;
    BeginUpdate();
    try {
      Clear();
      // The setters clone non-standard encodings, so the two lists never free the same instance.
      SetDefaultEncoding(Src->FDefaultEncoding);
      SetEncoding(Src->FEncoding);
      FNameValueSeparator = Src->FNameValueSeparator;
      FQuoteChar = Src->FQuoteChar;
      FDelimiter = Src->FDelimiter;
      FLineBreak = Src->FLineBreak;
      FStrictDelimiter = Src->FStrictDelimiter;
      FWriteBOM = Src->FWriteBOM;
      FTrailingLineBreak = Src->FTrailingLineBreak;
      AddStrings(Src);
    } catch (...) {
      EndUpdate();
      throw;
    }
    EndUpdate();
    return;
  }
  TPersistent::Assign(Source);
}

// Calls nest: only the outermost pair reaches SetUpdateState. Here the state is set before the
// count rises.
void TStrings::BeginUpdate() {
  if (FUpdateCount == 0) SetUpdateState(true);
  ++FUpdateCount;
}

void TStrings::EndUpdate() {
  // A surplus call is ignored, so the count cannot go below zero.
  if (FUpdateCount <= 0) return;
  // The count is already zero when SetUpdateState(false) runs; TStringList depends on this, as its
  // Changed fires the event only at zero.
  if (--FUpdateCount == 0) SetUpdateState(false);
}

void TStrings::SetUpdateState(bool) {}

void TStrings::InsertObject(Integer Index, const String& S, TObject* AObject) {
  Insert(Index, S);
  PutObject(Index, AObject);
}

// Compares the strings exactly, case included, and does not go through CompareStrings. Objects and
// settings such as the delimiter play no part.
bool TStrings::Equals(TStrings* Strings) const {
  if (!Strings || Strings->GetCount() != GetCount()) return false;
  for (Integer I = 0; I < GetCount(); ++I)
    if (Get(I) != Strings->Get(I)) return false;
  return true;
}

// The first item's string and object are both saved before anything is overwritten. Each string is
// put before its object, because the base Put deletes and reinserts the item.
void TStrings::Exchange(Integer Index1, Integer Index2) {
  BeginUpdate();
  try {
    TObject* TempObject = GetObject(Index1);
    String TempString = Get(Index1);
    Put(Index1, Get(Index2));
    PutObject(Index1, GetObject(Index2));
    Put(Index2, TempString);
    PutObject(Index2, TempObject);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// NewIndex is the position in the finished list, since the insertion happens after the deletion:
// with A, B, C, D, Move(0, 2) leaves B, C, D and then gives B, C, A, D.
void TStrings::Move(Integer CurIndex, Integer NewIndex) {
  if (CurIndex == NewIndex) return;
  BeginUpdate();
  try {
    String TempString = Get(CurIndex);
    TObject* TempObject = GetObject(CurIndex);
    PutObject(CurIndex, nullptr);  // so that an owning list does not free it on Delete
    Delete(CurIndex);
    InsertObject(NewIndex, TempString, TempObject);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

Integer TStrings::IndexOf(const String& S) const {
  for (Integer I = 0; I < GetCount(); ++I)
    if (CompareStrings(Get(I), S) == 0) return I;
  return -1;
}

// Items without the separator are passed over, even if their whole text equals Name. Only the part
// before the first separator is compared, and the first match wins.
Integer TStrings::IndexOfName(const String& Name) const {
  for (Integer I = 0; I < GetCount(); ++I) {
    String S = Get(I);
    size_t P = S.find(FNameValueSeparator);
    if (P != String::npos && CompareStrings(S.substr(0, P), Name) == 0) return I;
  }
  return -1;
}

// Compares addresses, so a null AObject finds the first item that has no object.
Integer TStrings::IndexOfObject(TObject* AObject) const {
  for (Integer I = 0; I < GetCount(); ++I)
    if (GetObject(I) == AObject) return I;
  return -1;
}

void TStrings::LoadFromStream(TStream* Stream, TEncoding* Encoding) {
  BeginUpdate();
  try {
    // Only the bytes from the current position to the end are read; at or past the end the buffer
    // is empty and the list becomes empty or, with an empty line break, one empty item.
    Int64 Size = Stream->GetSize() - Stream->GetPosition();
    TBytes Buffer(static_cast<size_t>(Size > 0 ? Size : 0));
    if (!Buffer.empty()) Stream->ReadBuffer(Buffer.data(), Integer(Buffer.size()));
    Integer Skip = TEncoding::GetBufferEncoding(Buffer, Encoding, FDefaultEncoding);
    // Remembering the encoding used lets a later SaveToStream without an argument write the text
    // back the same way.
    SetEncoding(Encoding);
    SetTextStr(Encoding->GetString(Buffer, Skip, Integer(Buffer.size()) - Skip));
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::SaveToStream(TStream* Stream, TEncoding* Encoding) {
  // An explicit argument wins, then the encoding kept from loading, then the list's default, and
  // last the global default.
  if (!Encoding) Encoding = FEncoding ? FEncoding : FDefaultEncoding ? FDefaultEncoding : TEncoding::Default();
  TBytes Buffer = Encoding->GetBytes(GetTextStr());
  if (FWriteBOM) {
    TBytes Preamble = Encoding->GetPreamble();
    if (!Preamble.empty()) Stream->WriteBuffer(Preamble.data(), Integer(Preamble.size()));
  }
  if (!Buffer.empty()) Stream->WriteBuffer(Buffer.data(), Integer(Buffer.size()));
}

void TStrings::LoadFromFile(const String& FileName, TEncoding* Encoding) {
  TFileStream Stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&Stream, Encoding);
}

void TStrings::SaveToFile(const String& FileName, TEncoding* Encoding) {
  TFileStream Stream(FileName, fmCreate);
  SaveToStream(&Stream, Encoding);
}

std::vector<String> TStrings::ToStringArray() const {
  std::vector<String> R;
  R.reserve(GetCount());
  for (Integer I = 0; I < GetCount(); ++I) R.push_back(Get(I));
  return R;
}

std::vector<TObject*> TStrings::ToObjectArray() const {
  std::vector<TObject*> R;
  R.reserve(GetCount());
  for (Integer I = 0; I < GetCount(); ++I) R.push_back(GetObject(I));
  return R;
}

// Capacity is only a hint at this level; TStringList overrides this to reserve room.
void TStrings::SetCapacity(Integer) {}

// GetDelimitedText reads its delimiter, quote and strictness from the fields, so they are switched
// for the call and put back on both the normal and the exception path. The const_cast is needed
// because the method is const, though the fields do change while it runs.
String TStrings::GetCommaText() const {
  auto* Self = const_cast<TStrings*>(this);
  Char OldDelimiter = FDelimiter, OldQuote = FQuoteChar;
  bool OldStrict = FStrictDelimiter;
  Self->FDelimiter = L',';
  Self->FQuoteChar = L'"';
  Self->FStrictDelimiter = false;
  String R;
  try {
    R = GetDelimitedText();
  } catch (...) {
    Self->FDelimiter = OldDelimiter, Self->FQuoteChar = OldQuote, Self->FStrictDelimiter = OldStrict;
    throw;
  }
  Self->FDelimiter = OldDelimiter, Self->FQuoteChar = OldQuote, Self->FStrictDelimiter = OldStrict;
  return R;
}

// The caller's delimiter settings come back even when parsing throws, but the list's former items
// are not restored.
void TStrings::SetCommaText(const String& Value) {
  Char OldDelimiter = FDelimiter, OldQuote = FQuoteChar;
  bool OldStrict = FStrictDelimiter;
  FDelimiter = L',';
  FQuoteChar = L'"';
  FStrictDelimiter = false;
  try {
    SetDelimitedText(Value);
  } catch (...) {
    FDelimiter = OldDelimiter, FQuoteChar = OldQuote, FStrictDelimiter = OldStrict;
    throw;
  }
  FDelimiter = OldDelimiter, FQuoteChar = OldQuote, FStrictDelimiter = OldStrict;
}

String TStrings::GetDelimitedText() const {
  Integer Count = GetCount();
  // A single empty item is written as a pair of quotes, because an empty result already stands for
  // an empty list.
  if (Count == 1 && Get(0).empty()) return String(2, FQuoteChar);
  String Result;
  // In comma text the items a b, c"d and e become "a b","c""d",e. With FStrictDelimiter blanks
  // need no quotes, since the reader then does not split at them.
  for (Integer I = 0; I < Count; ++I) {
    String S = Get(I);
    bool NeedsQuotes = false;
    for (Char C : S)
      if (C == FQuoteChar || C == FDelimiter || (!FStrictDelimiter && IsBlank(C))) {
        NeedsQuotes = true;
        break;
      }
    if (I > 0) Result += FDelimiter;
    Result += NeedsQuotes ? QuotedStr(S, FQuoteChar) : S;
  }
  return Result;
}

// Without FStrictDelimiter blanks separate items as delimiters do, so a b gives two items; with it
// they belong to the item. As comma text, a, "b c", gives a, then b c, then an empty item for the
// trailing comma.
void TStrings::SetDelimitedText(const String& Value) {
  BeginUpdate();
  try {
    Clear();
    size_t P = 0, N = Value.size();
    auto SkipBlanks = [&] {
      if (!FStrictDelimiter)
        while (P < N && IsBlank(Value[P])) ++P;
    };
    SkipBlanks();
    while (P < N) {
      String S;
      if (Value[P] == FQuoteChar) {
        S = ExtractQuoted(Value, P, FQuoteChar);
      } else {
        // A NUL is an ordinary character of the item: stopping at it would consume nothing.
        size_t P1 = P;
        while (P < N && (FStrictDelimiter || !IsBlank(Value[P])) && Value[P] != FDelimiter) ++P;
        S = Value.substr(P1, P - P1);
      }
      Add(S);
      SkipBlanks();
      if (P < N && Value[P] == FDelimiter) {
        if (P + 1 == N) Add(String());  // a trailing delimiter ends with an empty item
        ++P;
        SkipBlanks();
      }
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// The name ends at the first separator, so with = as separator a=b=c gives a. AllNames decides
// whether an item without a separator counts as a name or answers an empty string.
String TStrings::ExtractName(const String& S, bool AllNames) const {
  size_t P = S.find(FNameValueSeparator);
  if (P != String::npos) return S.substr(0, P);
  return AllNames ? S : String();
}

String TStrings::GetNames(Integer Index) const { return ExtractName(Get(Index), false); }
String TStrings::GetKeyNames(Integer Index) const { return ExtractName(Get(Index), true); }

// A missing name and a name with an empty value both answer an empty string; use IndexOfName to
// tell them apart.
String TStrings::GetValues(const String& Name) const {
  Integer I = IndexOfName(Name);
  return I >= 0 ? GetValueFromIndex(I) : String();
}

// An empty Value removes the item instead of storing an empty value. For a new name an empty item
// is added first, so that Put has something to replace.
void TStrings::SetValues(const String& Name, const String& Value) {
  Integer I = IndexOfName(Name);
  if (!Value.empty()) {
    if (I < 0) I = Add(String());
    Put(I, Name + FNameValueSeparator + Value);
  } else if (I >= 0) {
    Delete(I);
  }
}

String TStrings::GetValueFromIndex(Integer Index) const {
  // Accepts the -1 of a failed IndexOfName; other bad indexes are left to Get.
  if (Index < 0) return String();
  String S = Get(Index);
  size_t P = S.find(FNameValueSeparator);
  return P == String::npos ? String() : S.substr(P + 1);
}

// Keeps the item's name and replaces what follows it. A negative Index adds an item with an empty
// name, and an empty Value deletes the item.
void TStrings::SetValueFromIndex(Integer Index, const String& Value) {
  if (!Value.empty()) {
    if (Index < 0) Index = Add(String());
    Put(Index, GetNames(Index) + FNameValueSeparator + Value);
  } else if (Index >= 0) {
    Delete(Index);
  }
}

void TStrings::SetDefaultEncoding(TEncoding* Value) {
  // Assigning the pointer already held must stop here: otherwise the instance would be freed and
  // then cloned.
  if (Value == FDefaultEncoding) return;
  FreeIfOwned(FDefaultEncoding);
  FDefaultEncoding = KeepEncoding(Value);
}

void TStrings::SetEncoding(TEncoding* Value) {
  if (Value == FEncoding) return;
  FreeIfOwned(FEncoding);
  FEncoding = KeepEncoding(Value);
}

// Fallback for descendants that offer only Delete and Insert; the object is carried over by hand.
// TStringList overrides it to change the string in place.
void TStrings::Put(Integer Index, const String& S) {
  TObject* Temp = GetObject(Index);
  Delete(Index);
  InsertObject(Index, S, Temp);
}

// A descendant that stores no objects can leave this pair alone: every object reads as null and
// stored ones are dropped.
TObject* TStrings::GetObject(Integer) const { return nullptr; }
void TStrings::PutObject(Integer, TObject*) {}

String TStrings::GetTextStr() const {
  String Result;
  Integer Count = GetCount();
  for (Integer I = 0; I < Count; ++I) {
    Result += Get(I);
    // Without FTrailingLineBreak the breaks stand only between items, so a and b give a, break, b
    // with nothing after it.
    if (I < Count - 1 || FTrailingLineBreak) Result += FLineBreak;
  }
  return Result;
}

void TStrings::SetTextStr(const String& Value) {
  BeginUpdate();
  try {
    Clear();
    size_t P = 0, N = Value.size();
    // With the CR LF setting a lone CR, a lone LF and the pair each end one line, so a CR LF LF b
    // gives a, an empty item and b. A break at the very end adds no empty item.
    if (FLineBreak == L"\r\n") {
      while (P < N) {
        size_t Start = P;
        while (P < N && Value[P] != L'\r' && Value[P] != L'\n') ++P;
        Add(Value.substr(Start, P - Start));
        if (P < N && Value[P] == L'\r') ++P;
        if (P < N && Value[P] == L'\n') ++P;
      }
    } else if (!FLineBreak.empty()) {
      while (P < N) {
        size_t LB = Value.find(FLineBreak, P);
        size_t End = LB == String::npos ? N : LB;
        Add(Value.substr(P, End - P));
        P = LB == String::npos ? N : LB + FLineBreak.size();
      }
    } else {
      // With an empty line break there is nothing to split at, so the whole text becomes one item,
      // even when it is empty.
      Add(Value);
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

Integer TStrings::CompareStrings(const String& S1, const String& S2) const {
  return AnsiCompareText(S1, S2);
}

// ---- TStringList ------------------------------------------------------------------------------

TStringList::~TStringList() {
  // The handlers are dropped first, so code run by the destructors of owned objects cannot reach
  // them through this list.
  FOnChange = nullptr;
  FOnChanging = nullptr;
  if (FOwnsObjects)
    for (auto& Item : FList) delete Item.FObject;
}

// Inside an update block the change is only noted; SetUpdateState then fires one event for the
// whole block.
void TStringList::Changed() {
  if (GetUpdateCount() == 0)
    DoEvent(FOnChange, this);
  else
    FChangedWhileUpdating = true;
}

// Unlike Changed, this cannot wait for the end of the block, as handlers must hear of it before
// the items change. FChangingFired limits it to once per block.
void TStringList::Changing() {
  if (GetUpdateCount() == 0) {
    DoEvent(FOnChanging, this);
  } else if (!FChangingFired) {
    FChangingFired = true;
    DoEvent(FOnChanging, this);
  }
}

void TStringList::SetUpdateState(bool Updating) {
  if (Updating) {
    FChangingFired = false;
    FChangedWhileUpdating = false;
  } else if (FChangedWhileUpdating) {
    FChangedWhileUpdating = false;
    FChangingFired = false;
    Changed();
  }
}

Integer TStringList::Add(const String& S) { return AddObject(S, nullptr); }

// An unsorted list appends and never checks for duplicates. A sorted one takes its position from
// Find, which sets Result whether or not the string is there. It calls InsertItem directly because
// InsertObject refuses sorted lists.
Integer TStringList::AddObject(const String& S, TObject* AObject) {
  Integer Result;
  if (!FSorted) {
    Result = GetCount();
  } else if (Find(S, Result)) {
    switch (FDuplicates) {
      // The existing item keeps its own object; AObject is neither stored nor freed, so it remains
      // the caller's.
      case dupIgnore: return Result;
      case dupError: Error(SDuplicateString, 0);
      case dupAccept: break;
    }
  }
  InsertItem(Result, S, AObject);
  return Result;
}

// Does not check Index or the sort order; callers must have done so.
void TStringList::InsertItem(Integer Index, const String& S, TObject* AObject) {
  Changing();
  FList.insert(FList.begin() + Index, TStringItem{S, AObject});
  Changed();
}

void TStringList::Clear() {
  if (FList.empty()) return;
  Changing();
  std::vector<TStringItem> Old;
  // The items leave the list before their objects are freed, so a destructor that looks at the
  // list finds it empty, not full of dying objects.
  Old.swap(FList);
  if (FOwnsObjects)
    for (auto& Item : Old) delete Item.FObject;
  Changed();
}

void TStringList::Delete(Integer Index) {
  if (Index < 0 || Index >= GetCount()) Error(SListIndexError, Index);
  Changing();
  // The pointer is saved and the item erased before the object is freed, so the list never holds a
  // pointer to a freed object.
  TObject* Obj = FList[Index].FObject;
  FList.erase(FList.begin() + Index);
  if (FOwnsObjects) delete Obj;
  Changed();
}

void TStringList::Exchange(Integer Index1, Integer Index2) {
  if (Index1 < 0 || Index1 >= GetCount()) Error(SListIndexError, Index1);
  if (Index2 < 0 || Index2 >= GetCount()) Error(SListIndexError, Index2);
  Changing();
  ExchangeItems(Index1, Index2);
  Changed();
}

// Raises no events, so QuickSort can call it many times within the single Changing and Changed of
// CustomSort.
void TStringList::ExchangeItems(Integer Index1, Integer Index2) { std::swap(FList[Index1], FList[Index2]); }

// Halves the range in a list ordered by CompareStrings. On a miss Index is where S belongs: for d
// in a, c, e the search passes c, stops before e and answers 2.
bool TStringList::Find(const String& S, Integer& Index) const {
  bool Result = false;
  Integer L = 0, H = GetCount() - 1;
  while (L <= H) {
    Integer I = (L + H) >> 1;
    Integer C = CompareStrings(FList[I].FString, S);
    if (C < 0) {
      L = I + 1;
    } else {
      H = I - 1;
      if (C == 0) {
        Result = true;
        // Without accepted duplicates one match is enough, and this ends the loop. With dupAccept
        // the search goes on to the first equal item: for b in b, b, c it answers 0 instead of 1.
        if (FDuplicates != dupAccept) L = I;
      }
    }
  }
  Index = L;
  return Result;
}

Integer TStringList::IndexOf(const String& S) const {
  if (!FSorted) return TStrings::IndexOf(S);
  Integer I;
  return Find(S, I) ? I : -1;
}

void TStringList::Insert(Integer Index, const String& S) { InsertObject(Index, S, nullptr); }

void TStringList::InsertObject(Integer Index, const String& S, TObject* AObject) {
  if (FSorted) Error(SSortedListError, 0);
  // Index may equal the count, which appends.
  if (Index < 0 || Index > GetCount()) Error(SListIndexError, Index);
  InsertItem(Index, S, AObject);
}

String TStringList::Get(Integer Index) const {
  if (Index < 0 || Index >= GetCount()) Error(SListIndexError, Index);
  return FList[Index].FString;
}

void TStringList::Put(Integer Index, const String& S) {
  if (FSorted) Error(SSortedListError, 0);
  if (Index < 0 || Index >= GetCount()) Error(SListIndexError, Index);
  Changing();
  FList[Index].FString = S;
  Changed();
}

TObject* TStringList::GetObject(Integer Index) const {
  if (Index < 0 || Index >= GetCount()) Error(SListIndexError, Index);
  return FList[Index].FObject;
}

// The previous object is not freed, even with FOwnsObjects; Move relies on this when it sets null
// before Delete. Sorted lists allow the call because objects do not affect the order.
void TStringList::PutObject(Integer Index, TObject* AObject) {
  if (Index < 0 || Index >= GetCount()) Error(SListIndexError, Index);
  Changing();
  FList[Index].FObject = AObject;
  Changed();
}

void TStringList::SetCapacity(Integer NewCapacity) {
  if (NewCapacity < GetCount()) Error(SListCapacityError, NewCapacity);
  // A vector's reserve never shrinks, so a smaller capacity that still holds the items has no
  // effect.
  FList.reserve(NewCapacity);
}

namespace {
Integer StringListCompareStrings(TStringList* List, Integer Index1, Integer Index2) {
  return LocaleCompare(List->GetStrings(Index1), List->GetStrings(Index2), List->GetCaseSensitive());
}
}  // namespace

void TStringList::Sort() { CustomSort(StringListCompareStrings); }

void TStringList::CustomSort(TStringListSortCompare Compare) {
  // A list marked sorted is left alone, since another order would break Find. SetSorted and
  // SetCaseSensitive therefore call in with FSorted false.
  if (FSorted || GetCount() <= 1) return;
  Changing();
  QuickSort(0, GetCount() - 1, Compare);
  Changed();
}

// Sorts the range L to R in place, recursing into the left part and looping on the right. P is the
// pivot's index, as SCompare takes indexes. For c, a, b the pivot a is swapped to the front,
// giving a, c, b; the loop then sorts c, b.
void TStringList::QuickSort(Integer L, Integer R, TStringListSortCompare SCompare) {
  Integer I;
  do {
    I = L;
    Integer J = R, P = (L + R) >> 1;
    do {
      // The bounds keep an inconsistent comparison from walking off the list.
      while (I < R && SCompare(this, I, P) < 0) ++I;
      while (J > L && SCompare(this, J, P) > 0) --J;
      if (I <= J) {
        if (I != J) ExchangeItems(I, J);
        // A swap may have moved the pivot, so P follows it; otherwise later comparisons would use
        // a different item.
        if (P == I)
          P = J;
        else if (P == J)
          P = I;
        ++I;
        --J;
      }
    } while (I <= J);
    if (L < J) QuickSort(L, J, SCompare);
    L = I;
  } while (I < R);
}

void TStringList::SetSorted(bool Value) {
  if (FSorted == Value) return;
  // Sorts before the flag is set, because CustomSort ignores a sorted list. Turning the flag off
  // keeps the current order.
  if (Value) Sort();
  FSorted = Value;
}

void TStringList::SetCaseSensitive(bool Value) {
  if (FCaseSensitive == Value) return;
  FCaseSensitive = Value;
  if (FSorted) {
    // The old order no longer fits the new comparison. Clearing the flag first is what makes
    // SetSorted sort again rather than return at once.
    FSorted = false;
    SetSorted(true);
  }
}

// Replaces the base's case-insensitive comparison, so IndexOf, IndexOfName and Find follow
// FCaseSensitive.
Integer TStringList::CompareStrings(const String& S1, const String& S2) const {
  return LocaleCompare(S1, S2, FCaseSensitive);
}
