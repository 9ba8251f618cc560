/*
 * Keeps lists of dataset bookmarks and distinct field values, turns what a user types under a
 * column title into a dataset filter, and searches a grid's cells for text. Filter text goes
 * through TFilterLexer, which hands lexemes to ParseSTFilterExpression; the resulting expression
 * is turned into a condition by BuildColumnFilterString, and BuildGridFilterString joins the
 * columns' conditions with AND. The text search walks candidate columns and records through
 * TGridTextSearch and tests cells through the replaceable text hooks. Those hooks and the registry
 * of dataset features are shared by the whole process, while the lists and searches keep their
 * state in their own objects.
 */
#include "kvlib/foundation/DBUtilsKv.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "framework/DB.h"
#include "framework/SysUtils.h"
#include "framework/Variants.h"
#include "kvlib/foundation/KvLibLangConsts.h"
#include "kvlib/foundation/TextCaseKv.h"

namespace {

// Language texts of the filter parser, from the family's language constants.
enum TFilterTextKv {
  ftxQuoteIsAbsent,
  ftxLeftBracketExpected,
  ftxErrorInExpression,
  ftxUnexpectedExpressionAfterOperator,
  ftxUnexpectedExpressionBeforeNull,
  ftxIncorrectExpression,
  ftxUnexpectedANDorOR
};

// Asks the language constants object at the moment an error is raised, so no message text is kept
// here. A value outside the enum gives an empty text.
String FilterLanguageText(TFilterTextKv Text) {
  TKvLibLanguageConsts* C = KvLibLanguageConsts();
  switch (Text) {
    case ftxQuoteIsAbsent: return C->GetQuoteIsAbsentKv();
    case ftxLeftBracketExpected: return C->GetLeftBracketExpectedKv();
    case ftxErrorInExpression: return C->GetErrorInExpressionKv();
    case ftxUnexpectedExpressionAfterOperator: return C->GetUnexpectedExpressionAfterOperatorKv();
    case ftxUnexpectedExpressionBeforeNull: return C->GetUnexpectedExpressionBeforeNullKv();
    case ftxIncorrectExpression: return C->GetIncorrectExpressionKv();
    case ftxUnexpectedANDorOR: return C->GetUnexpectedANDorORKv();
  }
  return String();
}

// The parser's keyword texts besides the English keywords (LIKE has none).
const wchar_t* const SFilterNot = L"Not";
const wchar_t* const SFilterAnd = L"AND";
const wchar_t* const SFilterOr = L"OR";
const wchar_t* const SFilterIn = L"In";
const wchar_t* const SFilterNull = L"Null";

}  // namespace

// ---- TBMListKv --------------------------------------------------------------------------------

TBMListKv::~TBMListKv() {
  // An exception leaving a destructor would end the program, so one raised while clearing stops
  // here.
  try {
    TBMListKv::Clear();
  } catch (...) {
  }
}

const TBookmark& TBMListKv::GetItem(Integer Index) const {
  if (Index < 0 || Index >= GetCount()) TList::Error(SListIndexError, Index);
  return FList[size_t(Index)];
}

// Replaces the entry without looking at its place in the order. Find searches by halving and
// presumes bookmark order, so an Item that does not fit its neighbours needs a SortByBookmarks
// before the next lookup.
void TBMListKv::SetItem(Integer Index, const TBookmark& Item) {
  if (Index < 0 || Index >= GetCount()) TList::Error(SListIndexError, Index);
  FList[size_t(Index)] = Item;
  // The answer remembered by Find may concern the entry just replaced.
  DropCache();
}

// Closes one level of a nested update. With the count at 2, the first call leaves 1 and reports
// nothing, and the second reaches 0 and calls Changed. A call without an open update is ignored,
// so the count cannot go negative here.
void TBMListKv::EndUpdate() {
  if (FUpdateCount <= 0) return;
  if (--FUpdateCount == 0) Changed();
}

// Lets callers use the result without a test of their own: a missing dataset raises instead of
// answering nil.
TDataSet* TBMListKv::CheckedDataSet() {
  TDataSet* DataSet = GetDataSet();
  if (!DataSet) RaiseError(SDataSetClosed);
  return DataSet;
}

Integer TBMListKv::CompareBookmarks(const TBookmark& Item1, const TBookmark& Item2) {
  return DataSetCompareBookmarks(CheckedDataSet(), Item1, Item2);
}

// Searches by halving, so the entries must be in bookmark order. Index is set on a miss too: it is
// then the place where Item has to be inserted to keep that order. With entries 10, 20, 30,
// looking for 20 answers true with Index 1; looking for 25 moves Lo to 2, then Hi to 1, and
// answers false with Index 2.
bool TBMListKv::Find(const TBookmark& Item, Integer& Index) {
  // The last answer is kept, misses included, because callers often ask about the same record
  // again. Code that changes FList must call DropCache, or this shortcut would give an outdated
  // index.
  if (FCacheIndex >= 0 && CompareBookmarks(Item, FCache) == 0) {
    Index = FCacheIndex;
    return FCacheFind;
  }
  bool Result = false;
  const Integer Count = GetCount();
  // The two ends are tested before halving. An item beyond them costs at most two comparisons,
  // which makes adding records in ascending order cheap; the count test also keeps FList[0] from
  // being read in an empty list.
  if (Count == 0 || CompareBookmarks(FList[0], Item) > 0) {
    Index = 0;
  } else if (CompareBookmarks(FList[size_t(Count - 1)], Item) < 0) {
    Index = Count;
  } else {
    Integer Lo = 0, Hi = Count - 1;
    while (Hi >= Lo) {
      Integer Mid = (Lo + Hi) / 2;
      Integer C = CompareBookmarks(FList[size_t(Mid)], Item);
      if (C < 0) {
        Lo = Mid + 1;
      } else {
        Hi = Mid - 1;
        // On a hit Hi is already Mid - 1, so setting Lo to Mid ends the loop with Index on the
        // matching entry. With equal entries this is one of them, not necessarily the first.
        if (C == 0) {
          Result = true;
          Lo = Mid;
        }
      }
    }
    Index = Lo;
  }
  FCache = Item;
  FCacheIndex = Index;
  FCacheFind = Result;
  return Result;
}

Integer TBMListKv::IndexOf(const TBookmark& Item) {
  Integer Index;
  return Find(Item, Index) ? Index : -1;
}

// Raises both for an inactive link and for a missing dataset, so a caller that gets a result has a
// bookmark taken from a present dataset.
TBookmark TBMListKv::GetCurrentBookmark() {
  if (!FLinkActive) RaiseError(SDataSetClosed);
  return CheckedDataSet()->GetBookmark();
}

bool TBMListKv::GetCurrentRowSelected() {
  // Tested before the bookmark is fetched, so an empty list answers false even with an inactive
  // link, where GetCurrentBookmark would raise.
  if (FList.empty()) return false;
  Integer Index;
  return Find(GetCurrentBookmark(), Index);
}

// One Find serves both purposes: its answer tells whether anything has to change, and its Index is
// the place to insert at or the entry to delete. Asking for the state already in force changes and
// reports nothing.
void TBMListKv::SetCurrentRowSelected(bool Value) {
  TBookmark Current = GetCurrentBookmark();
  Integer Index;
  if (Find(Current, Index) == Value) return;
  if (Value)
    InsertBookmarkAt(Index, Current);
  else
    DeleteItem(Index);
}

// Index may equal the count, which appends. The caller answers for the order: AppendBookmark and
// SetCurrentRowSelected pass the index that Find gave them. Inside an update the report is held
// back until EndUpdate.
void TBMListKv::InsertBookmarkAt(Integer Index, const TBookmark& Item) {
  if (Index < 0 || Index > GetCount()) TList::Error(SListIndexError, Index);
  FList.insert(FList.begin() + Index, Item);
  DropCache();
  if (!Updating()) Changed();
}

// Unlike an insertion, Index must name an existing entry, so the count itself is out of range.
// Erasing shifts the later entries down by one, which is why loops over this method run from the
// end.
void TBMListKv::DeleteItem(Integer Index) {
  if (Index < 0 || Index >= GetCount()) TList::Error(SListIndexError, Index);
  FList.erase(FList.begin() + Index);
  DropCache();
  if (!Updating()) Changed();
}

// Adds at the end without a search, so neither order nor uniqueness is kept. After a series of
// these, SortByBookmarks brings back the order that Find needs.
void TBMListKv::AppendItem(const TBookmark& Item) { InsertBookmarkAt(GetCount(), Item); }

// The ordered way to add: the entry goes where Find says it belongs, and a bookmark already
// present is left as it is.
void TBMListKv::AppendBookmark(const TBookmark& Item) {
  Integer Index;
  if (!Find(Item, Index)) InsertBookmarkAt(Index, Item);
}

// Answers whether an entry was removed; an absent bookmark leaves the list unchanged and reports
// nothing.
bool TBMListKv::DeleteBookmark(const TBookmark& Item) {
  Integer Index;
  if (!Find(Item, Index)) return false;
  DeleteItem(Index);
  return true;
}

// Raises the update count so that the deletions do not report one by one. The count is lowered
// directly instead of through EndUpdate: a failure then rethrows without a report, and success
// gives a single Changed, even when the caller has an update of its own open. An empty list
// returns without reporting.
void TBMListKv::Clear() {
  if (FList.empty()) return;
  BeginUpdate();
  try {
    // From the end, so that the indexes still to be visited stay valid and no entries have to be
    // shifted.
    for (Integer I = GetCount() - 1; I >= 0; --I) DeleteItem(I);
  } catch (...) {
    --FUpdateCount;
    throw;
  }
  --FUpdateCount;
  Changed();
  Invalidate();
}

// Empties the list whichever way the link goes, since bookmarks taken from one opening of a
// dataset need not hold in the next. Clear and UpdateState run while FLinkActive still has its
// former value.
void TBMListKv::SetLinkActive(bool Value) {
  Clear();
  UpdateState();
  FLinkActive = Value;
}

void TBMListKv::Changed() { DropCache(); }

void TBMListKv::RaiseError(const String& Msg) { throw Exception(Msg); }

// Sorts the entries Left to Right in place. Compare receives indexes, not bookmarks, so it must
// read the list as it stands at that moment. The left part is sorted by recursion and the right
// part by the next round of the outer loop, with Left moved up to I. The range must not be empty,
// which CustomSort ensures.
void TBMListKv::QuickSort(TDataSet* DataSet, TBMListSortCompareKv Compare, Integer Left, Integer Right) {
  Integer I;
  do {
    I = Left;
    Integer J = Right, P = (Left + Right) / 2;
    do {
      while (Compare(this, DataSet, I, P) < 0) ++I;
      while (Compare(this, DataSet, J, P) > 0) --J;
      if (I <= J) {
        if (I != J) std::swap(FList[size_t(I)], FList[size_t(J)]);
        // The pivot is an index: follow its entry when it moved.
        if (P == I)
          P = J;
        else if (P == J)
          P = I;
        ++I;
        --J;
      }
    } while (I <= J);
    if (Left < J) QuickSort(DataSet, Compare, Left, J);
    Left = I;
  } while (I < Right);
}

// Find works on bookmark order. After sorting by another rule, run SortByBookmarks before using
// Find, IndexOf or the row-selected methods again. Changed is not called, since the set of entries
// stays the same.
void TBMListKv::CustomSort(TDataSet* DataSet, TBMListSortCompareKv Compare) {
  if (GetCount() <= 1) return;
  QuickSort(DataSet, Compare, 0, GetCount() - 1);
  DropCache();
}

// Puts back the order that Find relies on, for example after AppendItem or SetItem. The dataset
// decides the order of two bookmarks, so the result follows its current record order.
void TBMListKv::SortByBookmarks() {
  CustomSort(GetDataSet(), [](TBMListKv* List, TDataSet* DataSet, Integer Index1, Integer Index2) {
    return DataSetCompareBookmarks(DataSet, List->FList[size_t(Index1)], List->FList[size_t(Index2)]);
  });
}

// Re-sorts the list and, with DeleteInvalid, first drops the bookmarks the dataset no longer
// accepts. Answers true when entries were dropped, so a mere re-sort answers false. A missing
// dataset raises before anything is touched.
bool TBMListKv::Refresh(bool DeleteInvalid) {
  TDataSet* DataSet = CheckedDataSet();
  bool Result = false;
  // Settles a pending edit before bookmarks are checked; if that raises, the list has not been
  // changed yet.
  DataSet->CheckBrowseMode();
  try {
    if (DeleteInvalid) {
      // One pass from the end, the valid entries gathered in order at the back: erasing each in
      // place is quadratic when many records went. A check that throws leaves the entries not yet
      // looked at in front, as they were, and only the invalid ones behind them gone.
      const Integer Count = GetCount();
      Integer Back = Count;  // the kept entries are [Back, Count)
      Integer I = Count - 1;
      auto CloseGap = [&] {
        if (Back == I + 1) return;
        FList.erase(FList.begin() + (I + 1), FList.begin() + Back);
        DropCache();
        Result = true;
      };
      try {
        for (; I >= 0; --I) {
          if (!DataSetBookmarkValid(DataSet, FList[size_t(I)])) continue;
          // Back moves down for each valid entry, and the test avoids moving an entry onto itself.
          // The moved-from slot lies within the gap, so CloseGap removes it.
          if (--Back != I) FList[size_t(Back)] = std::move(FList[size_t(I)]);
        }
      } catch (...) {
        CloseGap();
        throw;
      }
      CloseGap();
    }
    // Runs without DeleteInvalid as well: a refreshed dataset may order the same bookmarks
    // differently.
    SortByBookmarks();
  } catch (...) {
    // The same closing steps as on success: the dataset's cursor is put back in step, and entries
    // already dropped are reported before the exception goes on.
    UpdateState();
    DataSet->UpdateCursorPos();
    if (Result) {
      Changed();
      Invalidate();
    }
    throw;
  }
  UpdateState();
  DataSet->UpdateCursorPos();
  if (Result) {
    Changed();
    Invalidate();
  }
  return Result;
}

// Walks the dataset and adds each record through SetCurrentRowSelected, so rows already selected
// are not added twice. The open update turns the many insertions into one report, and the disabled
// controls keep the grid from following the walk. An inactive link makes it do nothing.
void TBMListKv::SelectAll() {
  if (!FLinkActive) return;
  TDataSet* DataSet = CheckedDataSet();
  DataSet->DisableControls();
  BeginUpdate();
  try {
    TBookmark Saved = DataSet->GetBookmark();
    DataSet->First();
    while (!DataSet->Eof()) {
      SetCurrentRowSelected(true);
      DataSet->Next();
    }
    // The walk leaves the dataset at its end, so the user's record is restored; an empty bookmark
    // gives no place to return to.
    if (!Saved.IsEmpty()) DataSet->GotoBookmark(Saved);
  } catch (...) {
    DataSet->EnableControls();
    EndUpdate();
    throw;
  }
  DataSet->EnableControls();
  EndUpdate();
}

// Deletes the selected records from the dataset, not just their entries in the list. An entry goes
// only after its record was deleted, so when the dataset refuses one, that record and those not
// yet reached stay selected.
void TBMListKv::Delete() {
  TDataSet* DataSet = CheckedDataSet();
  DataSet->DisableControls();
  try {
    for (Integer I = GetCount() - 1; I >= 0; --I) {
      DataSet->GotoBookmark(FList[size_t(I)]);
      DataSet->Delete();
      DeleteItem(I);
    }
  } catch (...) {
    DataSet->EnableControls();
    throw;
  }
  DataSet->EnableControls();
  UpdateState();
}

// ---- TDataLinkKv ------------------------------------------------------------------------------

void TDataLinkKv::DataEvent(TDataEvent Event, NativeInt Info) {
  // The link handles the event first, so the handler finds it already up to date.
  inherited::DataEvent(Event, Info);
  DoEvent(FOnDataEvent, Event, Info);
}

// ---- TDatasetFieldValueListKv -------------------------------------------------------------------

TDatasetFieldValueListKv::TDatasetFieldValueListKv()
    : FDataLink(std::make_unique<TDataLinkKv>()),
      FDataSource(std::make_unique<TDataSource>(nullptr)),
      FValues(std::make_unique<TStringList>()) {
  // Ignoring duplicates works on a sorted list only; the two settings together make Add keep one
  // copy of each value, in sorted order.
  FValues->SetSorted(true);
  FValues->SetDuplicates(dupIgnore);
  FDataLink->SetOnDataEvent([this](TDataEvent Event, NativeInt Info) { DataEvent(Event, Info); });
}

// The handler captures this object, so it is removed first: detaching the sources can raise data
// events, and those must not reach an object being destroyed.
TDatasetFieldValueListKv::~TDatasetFieldValueListKv() {
  FDataLink->SetOnDataEvent(nullptr);
  FDataLink->SetDataSource(nullptr);
  FDataSource->SetDataSet(nullptr);
}

// Values are read on demand: changes only mark them obsolete, and the dataset is walked at the
// next call here. The list stays owned by this object, and a later refresh changes its contents
// under anyone who kept the pointer.
TStrings* TDatasetFieldValueListKv::GetValues() {
  if (FDataObsoleted) RefreshValues();
  return FValues.get();
}

void TDatasetFieldValueListKv::SetFieldName(const String& Value) {
  if (Value == FFieldName) return;
  FFieldName = Value;
  FDataObsoleted = true;
}

TDataSet* TDatasetFieldValueListKv::GetDataSet() { return FDataSource->GetDataSet(); }

// Works through the object's own data source, which replaces an outside one set by SetDataSource.
// Values are marked obsolete only if the source or the dataset really changes.
void TDatasetFieldValueListKv::SetDataSet(TDataSet* Value) {
  // Coming back from an outside source, the values read were that source's.
  if (FDataLink->GetDataSource() != FDataSource.get()) {
    FDataLink->SetDataSource(FDataSource.get());
    FDataObsoleted = true;
  }
  if (FDataSource->GetDataSet() != Value) {
    FDataObsoleted = true;
    FDataSource->SetDataSet(Value);
  }
}

TDataSource* TDatasetFieldValueListKv::GetDataSource() { return FDataLink->GetDataSource(); }

void TDatasetFieldValueListKv::SetDataSource(TDataSource* Value) {
  if (FDataLink->GetDataSource() == Value) return;
  FDataObsoleted = true;
  FDataLink->SetDataSource(Value);
}

bool TDatasetFieldValueListKv::GetCaseSensitive() const { return FValues->GetCaseSensitive(); }

void TDatasetFieldValueListKv::SetCaseSensitive(bool Value) {
  if (Value == FValues->GetCaseSensitive()) return;
  FValues->SetCaseSensitive(Value);
  // Values that were one under the old rule may be two under the new.
  FDataObsoleted = true;
}

// Only marks the values. Reading them here would walk the dataset from within its own
// notification. Other events, such as a plain move between records, leave the values as they are.
void TDatasetFieldValueListKv::DataEvent(TDataEvent Event, NativeInt) {
  if (Event == deDataSetChange || Event == dePropertyChange || Event == deFieldListChange) FDataObsoleted = true;
}

// With an inactive link, no dataset or an unknown field name, the list is left empty and stays
// marked obsolete, so the next GetValues tries again. The same holds when the walk raises halfway.
void TDatasetFieldValueListKv::RefreshValues() {
  FValues->Clear();
  TDataSet* DataSet = FDataLink->GetDataSet();
  if (!FDataLink->GetActive() || !DataSet) return;
  TField* Field = DataSet->FindField(FFieldName);
  if (!Field) return;
  // Keeps bound controls still during the walk. It must be undone on every way out, hence the
  // separate handler for exceptions.
  DataSet->DisableControls();
  try {
    TBookmark Saved = DataSet->GetBookmark();
    DataSet->First();
    while (!DataSet->Eof()) {
      FValues->Add(Field->GetAsString());
      DataSet->Next();
    }
    if (!Saved.IsEmpty()) DataSet->GotoBookmark(Saved);
  } catch (...) {
    DataSet->EnableControls();
    throw;
  }
  DataSet->EnableControls();
  // Enabling the controls reports a dataset change: the values are current only after it.
  FDataObsoleted = false;
}

// ---- Field routines ---------------------------------------------------------------------------

void FieldListByNames(TList* List, TDataSet* DataSet, TComponent* Component, const String& Names) {
  // ExtractFieldName takes one name at the 1-based Pos and moves Pos past its separator, so the
  // loop ends once Pos lies beyond the text. An unknown name raises, and the fields found before
  // it have then already been added. With a nil List the names are merely checked.
  Integer Pos = 1;
  while (Pos <= Length(Names)) {
    String Name = ExtractFieldName(Names, Pos);
    TField* Field = DataSet->FindField(Name);
    if (!Field) DatabaseErrorFmt(SFieldNotFound, {Name}, Component);
    if (List) List->Add(Field);
  }
}

void FieldsArrByNames(TDataSet* DataSet, TComponent* Component, const String& Names, TFieldsArrKv& Fields) {
  // Collected apart, so an unknown name raises with the caller's Fields unchanged. For "ID;Name"
  // the result holds the two fields in that order, and an empty Names gives an empty array.
  TFieldsArrKv Result;
  Integer Pos = 1;
  while (Pos <= Length(Names)) {
    String Name = ExtractFieldName(Names, Pos);
    TField* Field = DataSet->FindField(Name);
    if (!Field) DatabaseErrorFmt(SFieldNotFound, {Name}, Component);
    Result.push_back(Field);
  }
  Fields = std::move(Result);
}

void SetFieldsValues(TDataSet* DataSet, const String& Names, const Variant& Value) {
  // EmptyParam stands for no value and clears each named field. The names are all resolved before
  // the first field is cleared, so an unknown one raises with nothing changed.
  if (VarIsEmptyParam(Value)) {
    TFieldsArrKv Fields;
    FieldsArrByNames(DataSet, DataSet, Names, Fields);
    for (TField* Field : Fields) Field->Clear();
  } else {
    DataSet->SetFieldValues(Names, Value);
  }
}

// The shape follows the number of fields: none gives Null, one gives the plain value, and several
// give a variant array from 0, so three fields have the bounds 0 to 2. Code reading the value must
// tell a plain value from an array.
void GetFieldsValues(const TFieldsArrKv& Fields, Variant& Value) {
  if (Fields.empty()) {
    Value = Null;
  } else if (Fields.size() == 1) {
    Value = Fields[0]->GetValue();
  } else {
    Value = VarArrayCreate({0, Integer(Fields.size()) - 1}, varVariant);
    for (size_t I = 0; I < Fields.size(); ++I) Value[Integer(I)] = Fields[I]->GetValue();
  }
}

// ---- TOrderByList -----------------------------------------------------------------------------

// The items are the list's own making (ParseOrderByStr), owned or not.
TOrderByList::~TOrderByList() { ClearFreeItems(); }

void TOrderByList::ClearFreeItems() {
  for (Integer I = 0; I < GetCount(); ++I) {
    TObject* Item = GetItems(I);
    // Nil the slot first so an owning list does not free the item a second time.
    bool Owns = GetOwnsObjects();
    // With ownership off, storing nil frees nothing. The flag is put back before the delete, and
    // the final Clear then meets nil slots only.
    SetOwnsObjects(false);
    SetItems(I, nullptr);
    SetOwnsObjects(Owns);
    delete Item;
  }
  Clear();
}

// Reads one token from the 1-based Pos and leaves Pos after it; an empty Token tells that the text
// has ended. For "[Order No] desc, Name" the calls give "Order No", "desc", ",", "Name" and then
// an empty token.
void TOrderByList::GetToken(const String& Text, Integer& Pos, String& Token) {
  Token.clear();
  const Integer Len = Length(Text);
  while (Pos <= Len && Text[size_t(Pos - 1)] == L' ') ++Pos;
  if (Pos > Len) return;
  Char C = Text[size_t(Pos - 1)];
  if (C == L',' || C == L';') {
    Token = String(1, C);
    ++Pos;
  } else if (C == L'[') {
    // Inside brackets, blanks and separators belong to the name. Without a closing bracket the
    // rest of the text is the name.
    Integer Start = ++Pos;
    while (Pos <= Len && Text[size_t(Pos - 1)] != L']') ++Pos;
    Token = Copy(Text, Start, Pos - Start);
    if (Pos <= Len) ++Pos;
  } else {
    Integer Start = Pos;
    while (Pos <= Len && Text[size_t(Pos - 1)] != L' ' && Text[size_t(Pos - 1)] != L',' &&
           Text[size_t(Pos - 1)] != L';')
      ++Pos;
    Token = Copy(Text, Start, Pos - Start);
    if (Pos <= Len && Text[size_t(Pos - 1)] == L']') ++Pos;
  }
}

// Expects field names, each followed by optional ASC or DESC words and parted by a comma or a
// semicolon. "Name DESC; City" gives Name with Desc true and City with Desc false. A name that
// GetFieldIndex does not know and any other word after a name raise.
void TOrderByList::ParseOrderByStr(const String& Text) {
  // Parsed into a list of its own first, so a failure leaves the current items in place.
  std::vector<std::unique_ptr<TOrderByItemKv>> Parsed;
  Integer Pos = 1;
  String Token;
  GetToken(Text, Pos, Token);
  while (!Token.empty()) {
    Integer FieldIndex = GetFieldIndex(Token);
    if (FieldIndex == -1) throw Exception(String(L" Field - \"") + Token + L"\" not found.");
    bool Desc = false;
    // Reads direction words until a separator or the end of the text. The separator is left in
    // Token, and the GetToken after the item is stored replaces it with the next field name; a
    // trailing separator therefore simply ends the list.
    for (;;) {
      GetToken(Text, Pos, Token);
      String Word = AnsiUpperCase(Token);
      if (Word == L"ASC") continue;
      if (Word == L"DESC") {
        Desc = true;
        continue;
      }
      if (Token.empty() || Token == L";" || Token == L",") break;
      throw Exception(String(L" Invalid token - \"") + Token + L"\"");
    }
    auto Item = std::make_unique<TOrderByItemKv>();
    SetItemFieldIndex(Item.get(), FieldIndex);
    Item->Desc = Desc;
    Parsed.push_back(std::move(Item));
    GetToken(Text, Pos, Token);
  }
  ClearFreeItems();
  // The list takes the raw pointers over, and ClearFreeItems deletes them later.
  for (auto& Item : Parsed) Add(Item.release());
}

// ---- Column filter tables ---------------------------------------------------------------------

const wchar_t* const STFilterOperatorsStrMapKv[foNotEqualToNull + 1] = {
    L"", L"=", L"<>", L">", L"<", L">=", L"<=", L"~", L"!~", L"In", L"!In", L"Null", L"Null", L"AND", L"OR",
    L"", L"Null", L"Null"};
// Indexed by TSTFilterOperatorKv, so the entries must follow the order of that enum. The null
// forms contain their whole right side, which is why no operand is written after them; the AND and
// OR entries join a column's two conditions.
const wchar_t* const STFilterOperatorsSQLStrMapKv[foNotEqualToNull + 1] = {
    L"", L"=", L"<>", L">", L"<", L">=", L"<=", L"LIKE", L"NOT LIKE", L"IN", L"NOT IN", L"IS NULL",
    L"IS NOT NULL", L"AND", L"OR", L"", L"= NULL", L"<> NULL"};
const Char STFieldNameBracketsKv[2] = {L'[', L']'};
const wchar_t* const STFilterMarkerKv = L"/*FILTER*/";

// Indexed by field type, so a new type needs its entry at the same place in the order. The operand
// type decides what follows: numbers and dates are converted by ConvertOperand, strings get LIKE
// as their automatic operator, and for botNon BuildColumnFilterString writes no condition.
const TSTOperandTypeKv STFldTypeMapKv[FieldTypeCount] = {
    botNon,       // ftUnknown
    botString,    // ftString
    botNumber,    // ftSmallint
    botNumber,    // ftInteger
    botNumber,    // ftWord
    botBoolean,   // ftBoolean
    botNumber,    // ftFloat
    botNumber,    // ftCurrency
    botNumber,    // ftBCD
    botDateTime,  // ftDate
    botDateTime,  // ftTime
    botDateTime,  // ftDateTime
    botNon,       // ftBytes
    botNon,       // ftVarBytes
    botNumber,    // ftAutoInc
    botNon,       // ftBlob
    botString,    // ftMemo
    botString,    // ftGraphic
    botString,    // ftFmtMemo
    botString,    // ftParadoxOle
    botString,    // ftDBaseOle
    botString,    // ftTypedBinary
    botString,    // ftCursor
    botString,    // ftFixedChar
    botString,    // ftWideString
    botNumber,    // ftLargeint
    botString,    // ftADT
    botString,    // ftArray
    botNon,       // ftReference
    botNon,       // ftDataSet
    botString,    // ftOraBlob
    botString,    // ftOraClob
    botString,    // ftVariant
    botNon,       // ftInterface
    botNon,       // ftIDispatch
    botString,    // ftGuid
    botDateTime,  // ftTimeStamp
    botNumber,    // ftFMTBcd
    botString,    // ftFixedWideChar
    botString,    // ftWideMemo
    botNon,       // ftOraTimeStamp
    botString,    // ftOraInterval
    botNumber,    // ftLongWord
    botNumber,    // ftShortint
    botNumber,    // ftByte
    botNumber,    // ftExtended
    botNon,       // ftConnection
    botNon,       // ftParams
    botNon,       // ftStream
    botNon,       // ftTimeStampOffset
    botNon,       // ftObject
    botNumber,    // ftSingle
};

// ---- Column filter parser ---------------------------------------------------------------------
//
// What a user types under a column title:
//   filter    := condition [ (AND | OR | & | '|') condition ]
//   condition := value                        the column's default operator applies (first only)
//              | op value | (IN | NOT IN) '(' value {',' value} ')' | (= | <> | !=) NULL
//   op        := = <> != < <= > >= ~ (LIKE) !~ (NOT LIKE) NULL NOT NULL ; ! is NOT
//   value     := 'quoted, '' for a quote' | text up to a blank before an operator, a bracket,
//                a list comma, or the end
// Anything else that raises nothing is looked for as it stands: LIKE with the whole text.

namespace {

// The operator of each default operator, and its wildcards.
struct TDefaultOperatorKv {
  TSTFilterOperatorKv Operator;
  // Puts % before the operand, as "ends with" needs; TrailingPercent puts it after, as "begins
  // with" needs.
  bool LeadingPercent;
  bool TrailingPercent;
};
// Indexed by TSTFilterDefaultOperatorKv, so both have to be kept in the same order. The entry for
// fdoBeginsWith turns Ann into LIKE Ann%, and the one for fdoContains into LIKE %Ann%. The first
// entry is not consulted, because the parser treats fdoAuto separately.
const TDefaultOperatorKv DefaultOperators[fdoDoesntContain + 1] = {
    {foNon, false, false},      {foEqual, false, false},    {foNotEqual, false, false},
    {foGreaterThan, false, false}, {foLessThan, false, false}, {foGreaterOrEqual, false, false},
    {foLessOrEqual, false, false}, {foLike, false, false},  {foNotLike, false, false},
    {foIn, false, false},       {foNotIn, false, false},    {foLike, false, true},
    {foNotLike, false, true},   {foLike, true, false},      {foNotLike, true, false},
    {foLike, true, true},       {foNotLike, true, true}};

// Relies on the enum's order: foEqual to foNotIn are the operators that take an operand. An
// operator inserted between them is treated as one of these.
bool IsConversionOperator(TSTFilterOperatorKv Op) { return Op >= foEqual && Op <= foNotIn; }

// One lexeme: nothing, an operator (foNon for "(" and a NOT that leads nowhere), or values.
struct TFilterLexeme {
  enum TKind { lkNone, lkOperator, lkValue } Kind = lkNone;
  TSTFilterOperatorKv Operator = foNon;
  Variant Value;
  bool IsList = false;
  // Lets the parser treat an opening bracket or a NOT without a partner like an absent lexeme.
  bool NoLexeme() const { return Kind == lkNone || (Kind == lkOperator && Operator == foNon); }
};

// Reads the lexemes of a trimmed filter text. Positions are 1-based.
class TFilterLexer {
 public:
  explicit TFilterLexer(const String& Text) : FText(Text), FLen(Length(Text)) {}

  Integer Pos() const { return FPos; }
  bool PastEnd() const { return FPos > FLen; }
  Char At(Integer P) const { return CharAtPos(FText, P); }
  void SetListsAllowed(bool Value) { FListsAllowed = Value; }

  // The message ends with the whole filter text, and the exception carries the current position,
  // so the caller can show where reading stopped.
  [[noreturn]] void Fail(TFilterTextKv Text) const {
    throw EFilterExpressionErrorKv(FilterLanguageText(Text) + FText, FPos);
  }

  // Over spaces; blanks that run to the end leave the position where it is.
  void SkipBlanks() {
    Integer P = FPos;
    while (P <= FLen && At(P) == L' ') ++P;
    if (P <= FLen) FPos = P;
  }

  bool SkipChar(Char C) {
    if (At(FPos) != C) return false;
    ++FPos;
    return true;
  }

  // The order of the tests matters. Right after the bracket of an IN, and at a quote, a value is
  // read even if it looks like an operator, so "IN (NULL)" yields an element. Elsewhere operators
  // go first, and bare text becomes a value only when ValueAllowed is set; otherwise the answer is
  // an empty lexeme with the position kept.
  TFilterLexeme Read(bool ValueAllowed) {
    TFilterLexeme L;
    if (FPos <= FLen && (FPos == FInBracketPos || At(FPos) == L'\'')) return ReadValueList();
    if (FPos <= FLen && ReadOperator(L)) return L;
    if (ValueAllowed) return ReadValueList();
    return L;
  }

 private:
  // The characters that end a keyword. "IN(" is thus read as IN and a bracket, while "Android" is
  // a single word and not AND followed by more.
  static bool IsWordEnd(Char C) { return C < 32 || String(L" !\"&'()+,-.<=>|~").find(C) != String::npos; }

  // The English keywords are syntax: they fold as identifiers do, so "in" and "like" are
  // keywords under a Turkish user too, whose upper case of i is İ.
  static bool IsKeyword(const String& Word, const wchar_t* English, const wchar_t* Resource) {
    String Upper = AnsiUpperCase(Word);
    return SameIdent(Word, English) || Upper == English || (Resource && Upper == AnsiUpperCase(Resource));
  }

  enum TOperatorKind { okNone, okOp, okNot, okIn };

  // One operator at the position, the position moved past it (and, for IN, past the blanks and
  // the bracket after it); okNone, the position kept, when there is none.
  TOperatorKind ReadOneOperator(TSTFilterOperatorKv& Op) {
    Char C = At(FPos), C2 = At(FPos + 1);
    TOperatorKind Kind = okNone;
    Op = foNon;
    // The opening bracket is taken with foNon: it moves the position, but NoLexeme counts it as
    // nothing, so brackets do not group conditions.
    auto Take = [&](Integer Chars, TSTFilterOperatorKv O) {
      FPos += Chars;
      Kind = okOp;
      Op = O;
    };
    // Two-character operators are tested before their first character alone; otherwise "!=" would
    // be read as NOT and "=", and "<>" as "<" and ">".
    if ((C == L'!' && C2 == L'=') || (C == L'<' && C2 == L'>'))
      Take(2, foNotEqual);
    else if (C == L'!') {
      ++FPos;
      Kind = okNot;
    } else if (C == L'&')
      Take(1, foAND);
    else if (C == L'|')
      Take(1, foOR);
    else if (C == L'~')
      Take(1, foLike);
    else if (C == L'(')
      Take(1, foNon);
    else if (C == L'<' && C2 == L'=')
      Take(2, foLessOrEqual);
    else if (C == L'<')
      Take(1, foLessThan);
    else if (C == L'>' && C2 == L'=')
      Take(2, foGreaterOrEqual);
    else if (C == L'>')
      Take(1, foGreaterThan);
    else if (C == L'=')
      Take(1, foEqual);
    else {
      Integer P = FPos;
      while (P <= FLen && !IsWordEnd(At(P))) ++P;
      // The position moves only after the word proved to be a keyword, so ordinary text stays in
      // place for ReadValue.
      String Word = Copy(FText, FPos, P - FPos);
      if (Word.empty()) return okNone;
      if (IsKeyword(Word, L"NOT", SFilterNot))
        Kind = okNot;
      else if (IsKeyword(Word, L"AND", SFilterAnd))
        Op = foAND, Kind = okOp;
      else if (IsKeyword(Word, L"OR", SFilterOr))
        Op = foOR, Kind = okOp;
      else if (IsKeyword(Word, L"LIKE", nullptr))
        Op = foLike, Kind = okOp;
      else if (IsKeyword(Word, L"IN", SFilterIn))
        Op = foIn, Kind = okIn;
      else if (IsKeyword(Word, L"NULL", SFilterNull))
        Op = foNull, Kind = okOp;
      else
        return okNone;
      FPos = P;
    }
    SkipBlanks();
    // IN is complete only with its bracket. The position behind it is remembered, so that Read
    // takes what stands there as values and not as an operator.
    if (Kind == okIn) {
      if (!SkipChar(L'(')) Fail(ftxLeftBracketExpected);
      FInBracketPos = FPos;
    }
    return Kind;
  }

  // An operator lexeme at the position (and the blanks after it); false, the position kept,
  // when there is none. A NOT takes the lexeme after it: LIKE, IN and NULL become their negations,
  // anything else (another NOT too) makes the whole no operator.
  bool ReadOperator(TFilterLexeme& L) {
    // A run of NOTs is walked in a loop, and the run that a later NOT of it starts is known
    // already: OperatorFollows asks at every blank of a value, which would walk it again each time.
    Integer Nots = 0;
    // For "!In (1,2)" the first round counts one NOT, the second reads In together with its
    // bracket, and the result is foNotIn. With two or more NOTs, or a partner that has no
    // negation, the result is an operator lexeme with foNon.
    TSTFilterOperatorKv Op = foNon;
    TOperatorKind Kind = okNone;
    Integer FirstNot = 0, LastNot = 0;
    // The first round always runs; further rounds need text left. A NOT at the very end leaves
    // Kind as okNot and Op as foNon, and so gives no usable operator.
    while (Nots == 0 || FPos <= FLen) {
      // Answers from the remembered run. In "a NOT NOT NOT b" the look-ahead from the first blank
      // walks the NOTs at 3, 7 and 11 and stops at 15. Asked again from 7, the 2 stored in Nots
      // just means more than one, which is all that the result depends on.
      if (Nots == 0 && FNotRun.First > 0 && FPos >= FNotRun.First && FPos <= FNotRun.Last) {
        Nots = FPos == FNotRun.Last ? 1 : 2;
        Kind = FNotRun.Kind;
        Op = FNotRun.Op;
        FPos = FNotRun.End;
        // Reading the IN anew would have set this, so the shortcut has to set it too, or the
        // elements could be taken for operators.
        if (Kind == okIn) FInBracketPos = FPos;
        break;
      }
      const Integer At = FPos;
      Kind = ReadOneOperator(Op);
      if (Kind != okNot) break;
      if (!Nots++) FirstNot = At;
      LastNot = At;
    }
    // FirstNot is still 0 when the answer came from the remembered run, which then stays as it is.
    if (Nots > 0 && FirstNot > 0) FNotRun = {FirstNot, LastNot, FPos, Kind, Op};
    if (Nots == 0 && Kind == okNone) return false;
    L.Kind = TFilterLexeme::lkOperator;
    if (Nots == 0)
      L.Operator = Op;
    else if (Nots > 1 || Kind == okNone)
      L.Operator = foNon;
    else
      L.Operator = Op == foLike ? foNotLike : Op == foIn ? foNotIn : Op == foNull ? foNotNull : foNon;
    return true;
  }

  // Whether the blank at P ends a value: an operator lexeme follows the blanks.
  bool OperatorFollows(Integer P) {
    // The look-ahead uses the same reader as real parsing, so both positions it moves are saved
    // and put back. The remembered run of NOTs is kept on purpose, since it holds facts about the
    // text and not about the position.
    const Integer SavedPos = FPos, SavedBracket = FInBracketPos;
    FPos = P;
    SkipBlanks();
    bool Result = false;
    TFilterLexeme L;
    if (At(FPos) != L' ' && FPos <= FLen && ReadOperator(L)) {
      // An operator without meaning (foNon) does not end a value. "Smith AND Jones" stops after
      // Smith, while in "rock not roll" the NOT finds no partner and the value runs on to the end.
      switch (L.Operator) {
        case foEqual: case foNotEqual: case foGreaterThan: case foLessThan: case foGreaterOrEqual:
        case foLessOrEqual: case foLike: case foNotLike: case foIn: case foNotIn: case foNull:
        case foNotNull: case foAND: case foOR:
          Result = true;
          break;
        default:
          break;
      }
    }
    FPos = SavedPos;
    FInBracketPos = SavedBracket;
    return Result;
  }

  Variant ReadValue() {
    // Null means that there was nothing to read, as opposed to EmptyParam, which stands for the
    // typed word NULL.
    if (FPos > FLen) return Null;
    // Blanks in front of a quoted value do not make it unquoted ("IN ('a', 'b')").
    Integer Q = FPos;
    while (Q <= FLen && At(Q) == L' ') ++Q;
    // Inside quotes a doubled quote counts as one, so 'O''Brien' gives O'Brien. The result is
    // returned as text at once, so a quoted 'NULL' is not taken here for the null word.
    if (At(Q) == L'\'') {
      String S;
      Integer P = Q + 1;
      for (;;) {
        if (P > FLen) Fail(ftxQuoteIsAbsent);
        if (At(P) == L'\'') {
          if (At(P + 1) != L'\'') break;
          ++P;
        }
        S += At(P++);
      }
      FPos = P + 1;
      return S;
    }
    // The blanks a list element starts with are its own: "IN (1, NULL)" reads NULL as an element.
    Integer P = FPos;
    // Until the first character other than a blank, no operator is looked for; afterwards each run
    // of blanks may end the value.
    bool Started = false;
    for (; P <= FLen; ++P) {
      Char C = At(P);
      // A comma parts values only inside an IN list, so "Smith, John" typed alone stays one value.
      if (C == L'(' || C == L')' || (C == L',' && FListsAllowed)) break;
      if (C == L' ' && Started) {
        if (OperatorFollows(P)) break;
        // Every blank of a run has the same answer: the rest of the run need not ask.
        while (At(P + 1) == L' ') ++P;
        continue;
      }
      Started = Started || C != L' ';
    }
    String S = Copy(FText, FPos, P - FPos);
    FPos = P;
    // The trimmed text is only compared; an ordinary value is returned with the blanks it was read
    // with.
    if (AnsiUpperCase(Trim(S)) == L"NULL") return EmptyParam;
    return S;
  }

  // A single value is stored plainly, with IsList false, even inside IN; a variant array arises
  // from two values on. Code that handles foIn must therefore accept both forms, as
  // DefaultFilterConditionText does.
  TFilterLexeme ReadValueList() {
    std::vector<Variant> Values{ReadValue()};
    while (FListsAllowed && At(FPos) == L',') {
      ++FPos;
      Values.push_back(ReadValue());
    }
    TFilterLexeme L;
    if (Values.size() == 1) {
      // Nothing was read, so the lexeme stays lkNone and the parser sees a missing operand.
      if (VarIsNull(Values[0])) return L;
      L.Kind = TFilterLexeme::lkValue;
      L.Value = Values[0];
    } else {
      L.Kind = TFilterLexeme::lkValue;
      L.IsList = true;
      L.Value = VarArrayOf(Values);
    }
    return L;
  }

  // The last run of NOTs walked: its first and last NOT, where reading stopped after the lexeme
  // that ended it, and that lexeme.
  struct TNotRun {
    // Positions are 1-based, so First at 0 means that no run is remembered yet.
    Integer First = 0, Last = 0, End = 0;
    TOperatorKind Kind = okNone;
    TSTFilterOperatorKv Op = foNon;
  };

  // A reference, not a copy: the text must outlive the lexer.
  const String& FText;
  const Integer FLen;
  Integer FPos = 1;
  // The position just behind the bracket of the latest IN; 0 matches no position.
  Integer FInBracketPos = 0;
  // The parser switches this on just before it reads the operand of IN or NOT IN, so commas
  // elsewhere remain ordinary characters.
  bool FListsAllowed = false;
  TNotRun FNotRun;
};

String PercentWrapped(const Variant& Value, const TDefaultOperatorKv& Default) {
  String S = VarToStr(Value);
  if (Default.TrailingPercent && CharAtPos(S, 1) != L'%') S += L'%';
  if (Default.LeadingPercent && CharAtPos(S, 1) != L'%') S = L'%' + S;
  return S;
}

// Meant for botNumber and botDateTime only: whatever is not a number is read as a date. Text that
// cannot be converted raises. The word NOW stays text, since its moment is not fixed at parsing.
Variant ConvertOneOperand(const Variant& V, TSTOperandTypeKv Type) {
  String S = Trim(VarToStr(V));
  if (Type == botNumber) {
    // A number past the double's range would become INF, which no filter reads back.
    Double D = 0;
    if (!TryStrToFloat(S, D) || !std::isfinite(D))
      throw EConvertError(Format(L"'%s' is not a valid floating point value", {S}));
    return Variant(D);
  }
  if (SameText(S, L"NOW")) return String(L"NOW");
  return Variant(StrToDateTime(S));
}

Variant ConvertOperand(TSTFilterOperatorKv Op, const Variant& V, TSTOperandTypeKv Type) {
  // Operators such as NULL have no operand, and whatever was stored is replaced by the mark of an
  // absent one.
  if (!IsConversionOperator(Op)) return EmptyParam;
  if (Type != botNumber && Type != botDateTime) return V;
  if (VarIsNull(V) || VarIsEmptyParam(V)) return V;
  if (!VarIsArray(V)) return ConvertOneOperand(V, Type);
  // Elements are converted within a copy that keeps the array's bounds. "IN (1, NULL, 3)" on a
  // number column gives 1, EmptyParam and 3, where EmptyParam later becomes a condition for Null.
  Variant Result = V;
  for (Integer I = VarArrayLowBound(V, 1); I <= VarArrayHighBound(V, 1); ++I) {
    Variant E = V[I];
    if (VarIsNull(E) || VarIsEmptyParam(E)) continue;
    Result[I] = AnsiUpperCase(Trim(VarToStr(E))) == L"NULL" ? EmptyParam : ConvertOneOperand(E, Type);
  }
  return Result;
}

}  // namespace

// Leaves ExpressionType alone, so the cleared record can be parsed into again for the same column.
void ClearSTFilterExpression(TSTFilterExpressionKv& Expression) {
  Expression.Operator1 = foNon;
  Expression.Operand1 = EmptyParam;
  Expression.Relation = foNon;
  Expression.Operator2 = foNon;
  Expression.Operand2 = EmptyParam;
}

// Answers character 0 outside the text, so a look at the next character needs no range check at
// the end. Pos is 1-based while the string is indexed from 0.
Char CharAtPos(const String& Text, Integer Pos) {
  return Pos >= 1 && Pos <= Length(Text) ? Text[size_t(Pos - 1)] : Char(0);
}

// Answers true only when a second condition was read; one condition, a blank text and the fallback
// answer false, so false is no sign of failure. For ">=10 AND <20" on a number column, the
// operator and 10 are read first, AND becomes the relation, then "<" and 20 follow, and both
// operands end as numbers.
bool ParseSTFilterExpression(const String& AText, TSTFilterExpressionKv& Expression,
                             TSTFilterDefaultOperatorKv DefaultOperator) {
  // Built apart and stored only when the whole text was read, so a text that raises leaves the
  // filter in force as it was.
  TSTFilterExpressionKv E;
  E.ExpressionType = Expression.ExpressionType;
  const String Text = Trim(AText);
  // A blank text removes the filter: the expression is stored empty with its type kept.
  if (Text.empty()) {
    Expression = E;
    return false;
  }
  auto Fallback = [&]() {
    // What cannot be read as conditions is looked for as it stands.
    ClearSTFilterExpression(E);
    // The operand remains the typed text even for a number or date column, because this way out
    // leaves before ConvertOperand runs.
    E.Operator1 = foLike;
    E.Operand1 = Text;
    Expression = E;
    return false;
  };
  TFilterLexer Lx(Text);
  bool Result = false;

  TFilterLexeme L = Lx.Read(true);
  if (L.Kind == TFilterLexeme::lkValue) {
    // A bare first value takes the column's default operator. With fdoAuto the type decides: LIKE
    // for strings and = for other types.
    if (DefaultOperator != fdoAuto) {
      const TDefaultOperatorKv& D = DefaultOperators[DefaultOperator];
      E.Operator1 = D.Operator;
      E.Operand1 = (D.LeadingPercent || D.TrailingPercent) && !VarIsArray(L.Value) ? Variant(PercentWrapped(L.Value, D))
                                                                                   : L.Value;
    } else {
      E.Operator1 = L.IsList ? foIn : E.ExpressionType == botString ? foLike : foEqual;
      E.Operand1 = L.Value;
    }
  } else {
    // Reached by text that begins with an opening bracket or with a NOT that has no partner, for
    // example "(a".
    if (L.NoLexeme()) Lx.Fail(ftxErrorInExpression);
    // AND or OR cannot start a condition: there is nothing for them to join.
    if (L.Operator == foAND || L.Operator == foOR) Lx.Fail(ftxUnexpectedANDorOR);
    E.Operator1 = L.Operator;
    bool InList = E.Operator1 == foIn || E.Operator1 == foNotIn;
    // Set before the operand is read, because it decides whether a comma ends a value: ">a,b"
    // compares with the text "a,b", while "IN (a,b)" has two elements.
    Lx.SetListsAllowed(InList);
    TFilterLexeme O = Lx.Read(true);
    // NULL is read as an operator, so the pair is folded into one: "= NULL" becomes foNull and "<>
    // NULL" becomes foNotNull, without an operand. Another operator in front, as in "> NULL",
    // makes the whole text a LIKE search.
    if (O.Kind == TFilterLexeme::lkOperator && O.Operator == foNull) {
      if (E.Operator1 == foEqual)
        E.Operator1 = foNull;
      else if (E.Operator1 == foNotEqual)
        E.Operator1 = foNotNull;
      else
        return Fallback();
    } else if (O.Kind != TFilterLexeme::lkValue) {
      Lx.Fail(ftxUnexpectedExpressionAfterOperator);
    } else {
      E.Operand1 = O.Value;
    }
    // The list must be closed before the text goes on. Commas lose their meaning here, so that a
    // second condition is read by the ordinary rules.
    if (InList) {
      Lx.SkipBlanks();
      Lx.SetListsAllowed(false);
      if (!Lx.SkipChar(L')')) return Fallback();
    }
  }

  Lx.SkipBlanks();
  L = Lx.Read(false);
  // Nothing usable follows the first condition. If text is left, it was not a condition after all:
  // in "a) b" the value stops at the bracket, and the whole text is then searched for.
  if (L.NoLexeme()) {
    if (!Lx.PastEnd()) return Fallback();
  } else if (L.Kind != TFilterLexeme::lkOperator || (L.Operator != foAND && L.Operator != foOR)) {
    // A second lexeme without AND or OR between them: "a = b" reads a as the value and then meets
    // "=".
    Lx.Fail(ftxUnexpectedANDorOR);
  } else {
    E.Relation = L.Operator;
    Lx.SkipBlanks();
    L = Lx.Read(true);
    if (L.NoLexeme()) {
      if (!Lx.PastEnd()) Lx.Fail(ftxIncorrectExpression);
    } else if (L.Kind == TFilterLexeme::lkValue) {
      // DefaultOperator applies to the first condition only; a bare second value goes by its type.
      E.Operator2 = L.IsList ? foIn : E.ExpressionType == botString ? foLike : foEqual;
      E.Operand2 = L.Value;
      Result = true;
    } else {
      if (L.Operator == foAND || L.Operator == foOR) Lx.Fail(ftxUnexpectedANDorOR);
      E.Operator2 = L.Operator;
      Lx.SetListsAllowed(E.Operator2 == foIn || E.Operator2 == foNotIn);
      TFilterLexeme O = Lx.Read(true);
      // Folds NULL as in the first condition, but an unsuitable operator raises here instead of
      // falling back to a LIKE search.
      if (O.Kind == TFilterLexeme::lkOperator && O.Operator == foNull) {
        if (E.Operator2 == foEqual)
          E.Operator2 = foNull;
        else if (E.Operator2 == foNotEqual)
          E.Operator2 = foNotNull;
        else
          Lx.Fail(ftxUnexpectedExpressionBeforeNull);
      } else if (O.Kind != TFilterLexeme::lkValue) {
        Lx.Fail(ftxUnexpectedExpressionAfterOperator);
      } else {
        E.Operand2 = O.Value;
      }
      Lx.SetListsAllowed(false);
      Result = true;
    }
  }
  // Catches text that ends right after the joining word, such as "a AND".
  if (E.Relation != foNon && E.Operator2 == foNon) Lx.Fail(ftxErrorInExpression);

  // Conversion may raise too, so it comes before the result is stored; a wrong number or date then
  // leaves the caller's expression as it was.
  E.Operand1 = ConvertOperand(E.Operator1, E.Operand1, E.ExpressionType);
  E.Operand2 = ConvertOperand(E.Operator2, E.Operand2, E.ExpressionType);
  Expression = E;
  return Result;
}

// ---- Column filter builder --------------------------------------------------------------------

namespace {

String BracketedName(const String& FieldName) {
  return String(1, STFieldNameBracketsKv[0]) + FieldName + STFieldNameBracketsKv[1];
}

// These forms take no operand, and their text in the SQL table is already complete.
bool IsNullForm(TSTFilterOperatorKv Op) {
  return Op == foNull || Op == foNotNull || Op == foEqualToNull || Op == foNotEqualToNull;
}

// An absent element (the word NULL in a list) stands for Null.
bool IsNullElement(const Variant& V) { return VarIsNull(V) || VarIsEmptyParam(V) || VarIsEmpty(V); }

// Floating-point and currency values are written bare, dates through DateProc or as quoted text,
// and the rest as quoted text. QuotedStr doubles inner quotes, so O'Brien is written as
// 'O''Brien'.
String ValueText(const Variant& Value, TDataSet* DataSet, const TDateValueToDatasetDateStringEventKv& DateProc) {
  TVarType T = VarType(Value) & varTypeMask;
  // The dataset's filter reads numbers with "." whatever the user's locale.
  if (T == varDouble || T == varSingle || T == varCurrency) return FloatToStrInvariant(Value.AsDouble());
  if (T == varDate) {
    // The text from the handler is used as it comes, so the handler must supply any quotes or
    // marks around the date.
    if (DateProc) {
      String Text;
      DateProc(DataSet, Value, Text);
      return Text;
    }
    return QuotedStr(DateTimeToStr(Value.AsDateTime()));
  }
  return QuotedStr(VarToStr(Value));
}

// Index counts from 0 whatever the array's lower bound. A plain value answers itself for every
// index, and an array with too few elements answers Null for the missing ones.
Variant ElementOf(const Variant& Value, Integer Index) {
  if (!VarIsArray(Value)) return Value;
  Integer I = VarArrayLowBound(Value, 1) + Index;
  return I <= VarArrayHighBound(Value, 1) ? Value[I] : Variant(Null);
}

// Pairs the names of a semicolon list with the elements of Value and joins the comparisons by AND.
// For foEqual on "A;B" with the numbers 1 and 2 the result is "(  [A] = 1 AND  [B] = 2 )".
String MultiFieldCondition(TSTFilterOperatorKv Op, const Variant& Value, const String& FieldNames, TDataSet* DataSet,
                           const TDateValueToDatasetDateStringEventKv& DateProc) {
  String Result = L"( ";
  Integer Pos = 1, Index = 0;
  while (Pos <= Length(FieldNames)) {
    String Name = ExtractFieldName(FieldNames, Pos);
    if (Index > 0) Result += L" AND ";
    Result += L" " + BracketedName(Name) + L" " + STFilterOperatorsSQLStrMapKv[Op];
    if (!IsNullForm(Op)) Result += L" " + ValueText(ElementOf(Value, Index), DataSet, DateProc);
    ++Index;
  }
  return Result + L" )";
}

}  // namespace

void DefaultFilterConditionText(TSTFilterOperatorKv Operator, const Variant& Value, const String& FieldName,
                                TDataSet* DataSet, const TDateValueToDatasetDateStringEventKv& DateValueToString,
                                bool LikeSupported, bool NullAsComparison, bool InSupported, String& Result) {
  const String F = BracketedName(FieldName);
  const bool FieldList = FieldName.find(L';') != String::npos;
  // For datasets that test Null with "= NULL" instead of "IS NULL"; the two forms are separate
  // entries of the SQL table.
  if (NullAsComparison) {
    if (Operator == foNull) Operator = foEqualToNull;
    if (Operator == foNotNull) Operator = foNotEqualToNull;
  }
  auto Text = [&](const Variant& V) { return ValueText(V, DataSet, DateValueToString); };

  if (Operator == foIn || Operator == foNotIn) {
    const bool Not = Operator == foNotIn;
    const bool IsArray = VarIsArray(Value);
    // A true In( needs an array and a single field. Everything else goes on to the list of "="
    // comparisons below, including one value typed in brackets: IN (5) on a number column A gives
    // " ([A] = 5)".
    if (InSupported && IsArray && !FieldList) {
      // [A] In(1 ,  2) with the Null elements as a condition of their own: an In( list that
      // would be empty is left out rather than written broken.
      String List;
      bool NullNoted = false;
      for (Integer I = VarArrayLowBound(Value, 1); I <= VarArrayHighBound(Value, 1); ++I) {
        Variant E = Value[I];
        if (IsNullElement(E))
          NullNoted = true;
        else
          List += Text(E) + L" ,  ";
      }
      Result = L" (";
      // The separator after each element has four characters, and substr cuts off the last one: "1
      // ,  2 ,  " becomes "1 ,  2".
      if (!List.empty()) Result += F + (Not ? L" Not In(" : L" In(") + List.substr(0, List.size() - 4) + L") ";
      if (NullNoted) {
        // In accepts a record that is in the list or Null; Not In demands that it is neither,
        // which takes AND.
        if (!List.empty()) Result += Not ? L" AND " : L" OR ";
        Result += F + (Not ? L" Is Not Null " : L" Is Null ");
      }
      Result += L")";
      return;
    }
    String Body;
    // Each alternative ends in " OR ", four characters that are cut off after the last one. NOT IN
    // with 1 and Null gives " ( NOT ([A] = 1 OR [A] Is Null))". For a list of fields, an element
    // holds the values of one record's fields, and these are compared together.
    auto AddElement = [&](const Variant& E) {
      if (FieldList)
        Body += MultiFieldCondition(foEqual, E, FieldName, DataSet, DateValueToString) + L" OR ";
      else if (IsNullElement(E))
        Body += F + L" Is Null OR ";
      else
        Body += F + L" = " + Text(E) + L" OR ";
    };
    if (IsArray)
      for (Integer I = VarArrayLowBound(Value, 1); I <= VarArrayHighBound(Value, 1); ++I) AddElement(Value[I]);
    else
      AddElement(Value);
    if (Body.size() >= 4) Body.resize(Body.size() - 4);
    // NOT covers the whole alternative, not only its first comparison.
    Result = Not ? L" ( NOT (" + Body + L"))" : L" (" + Body + L")";
    return;
  }

  // With LIKE support the result is " [Name] Like 'A%'", or " Not ( [Name] Like 'A%')" for the
  // negation. Without it, = or <> is written with the same operand, wildcards included.
  if (Operator == foLike || Operator == foNotLike) {
    Result = L" " + String(1, STFieldNameBracketsKv[0]) + FieldName;
    if (LikeSupported) {
      if (Operator == foNotLike) Result = L" Not (" + Result;
      Result += String(1, STFieldNameBracketsKv[1]) + L" Like ";
    } else {
      Result += String(1, STFieldNameBracketsKv[1]) + (Operator == foLike ? L" = " : L" <> ");
    }
    Result += Text(Value);
    if (Operator == foNotLike && LikeSupported) Result += L")";
    return;
  }

  if (FieldList) {
    Result = MultiFieldCondition(Operator, Value, FieldName, DataSet, DateValueToString);
    return;
  }
  Result = L" " + F + L" " + STFilterOperatorsSQLStrMapKv[Operator];
  if (!IsNullForm(Operator)) Result += L" " + Text(Value);
}

namespace {

// The standard condition builder writes a date column's operand as a date, a number column's as a
// finite number and a boolean column's as True or False, the literals the dataset's filter parser
// takes. A boolean column also takes the words its field reads (a leading part of "True" or
// "False", or of the field's DisplayValues), turned into the literal. What it cannot write that
// way (NOW, which the parser keeps as text for builders of the caller's own; an infinite number;
// another word on a boolean column) is refused instead of written as a filter that the dataset
// cannot read. Answers the operand to write.
Variant DefaultWritableOperand(TSTOperandTypeKv Type, TSTFilterOperatorKv Op, const Variant& Value, TField* Field) {
  // Operators without an operand and the remaining types pass unchanged. Field must not be nil,
  // because it supplies the name for the error message.
  if (!IsConversionOperator(Op) || (Type != botDateTime && Type != botNumber && Type != botBoolean)) return Value;
  // DisplayValues has the true text first, so "Yes;No" puts Yes in Words[1] and No in Words[0].
  // Typing "y" matches the first letter of Yes and means True. False is tried first, so a leading
  // part common to both means False. A missing half is an empty word and matches nothing.
  auto BooleanWord = [&](const String& S, bool& Result) {
    String Words[2] = {L"False", L"True"};
    if (auto* B = dynamic_cast<TBooleanField*>(Field); B && !B->GetDisplayValues().empty()) {
      const String& D = B->GetDisplayValues();
      size_t Semi = D.find(L';');
      Words[1] = D.substr(0, Semi);
      Words[0] = Semi == String::npos ? String() : D.substr(Semi + 1);
    }
    const String T = Trim(S);
    for (bool V : {false, true})
      if (!T.empty() && (SameText(T, V ? L"True" : L"False") || AnsiCompareText(Copy(Words[V], 1, Length(T)), T) == 0)) {
        Result = V;
        return true;
      }
    return false;
  };
  auto Writable = [&](const Variant& V) -> Variant {
    // Null elements are left for the condition builder, which writes an Is Null test for them in a
    // list.
    if (IsNullElement(V)) return V;
    const TVarType T = VarType(V) & varTypeMask;
    bool Ok = false;
    if (Type == botBoolean) {
      bool B = false;
      if (T == varBoolean) return String(V.AsBoolean() ? L"True" : L"False");
      if (BooleanWord(VarToStr(V), B)) return String(B ? L"True" : L"False");
    } else {
      Ok = Type == botDateTime ? T == varDate
                               : (T == varDouble || T == varSingle || T == varCurrency) && std::isfinite(V.AsDouble());
    }
    // Raises with the value and the field's display name, so the user can tell which column's
    // filter is refused.
    if (!Ok) DatabaseErrorFmt(SInvalidFilterValue, {VarToStr(V), Field->GetDisplayName()});
    return V;
  };
  if (!VarIsArray(Value)) return Writable(Value);
  // A copy is changed element by element, so one unwritable element refuses the whole list.
  Variant Result = Value;
  for (Integer I = VarArrayLowBound(Value, 1); I <= VarArrayHighBound(Value, 1); ++I) Result[I] = Writable(Value[I]);
  return Result;
}

}  // namespace

// Answers an empty text when there is nothing to filter by: no column, field or filter, an
// expression of type botNon, or no first operator. BuildGridFilterString skips such columns.
String BuildColumnFilterString(IColumnKv* Column, TSTFilterConditionTextProcKv ConditionProc,
                               const TDateValueToDatasetDateStringEventKv& DateValueToString, bool UseOrigin,
                               bool LikeSupported, bool NullAsComparison, bool InSupported) {
  if (!Column) return String();
  TField* Field = nullptr;
  IDBLookupDataKv* Lookup = Column->GetLookupParams();
  // With an active lookup the column is filtered by its key, so the first key field stands in for
  // the column's own field in the type checks, the origin and the dataset.
  if (Lookup && Lookup->GetLookupActive()) {
    TFieldsArrKv Keys;
    Lookup->GetKeyFields(Keys);
    if (!Keys.empty()) Field = Keys[0];
  } else {
    Field = Column->GetField();
  }
  ISTColumnFilterKv* Filter = Column->GetSTFilter();
  if (!Field || !Filter) return String();
  if (!ConditionProc) ConditionProc = DefaultFilterConditionText;

  String FieldName;
  // The origin is used only if the field has one and the filter names no data field of its own,
  // which has priority.
  if (UseOrigin && !Field->GetOrigin().empty() && Filter->GetDataField().empty())
    FieldName = Field->GetOrigin();
  else
    Filter->GetFilterFieldName(FieldName);

  TSTFilterExpressionKv E;
  Filter->GetExpression(E);
  if (E.ExpressionType == botNon || E.Operator1 == foNon) return String();
  // Only the standard builder's operands are checked. Another builder receives them as parsed, the
  // text NOW included, and must deal with them itself.
  if (ConditionProc == DefaultFilterConditionText) {
    E.Operand1 = DefaultWritableOperand(E.ExpressionType, E.Operator1, E.Operand1, Field);
    if (E.Relation != foNon) E.Operand2 = DefaultWritableOperand(E.ExpressionType, E.Operator2, E.Operand2, Field);
  }
  String Result, Second;
  ConditionProc(E.Operator1, E.Operand1, FieldName, Field->GetDataSet(), DateValueToString, LikeSupported,
                NullAsComparison, InSupported, Result);
  // InSupported is passed as false here, so an IN in the second condition is written as "="
  // comparisons joined by OR.
  if (E.Relation != foNon) {
    ConditionProc(E.Operator2, E.Operand2, FieldName, Field->GetDataSet(), DateValueToString, LikeSupported,
                  NullAsComparison, false, Second);
    Result += L" " + String(STFilterOperatorsSQLStrMapKv[E.Relation]) + Second;
  }
  // Columns are joined by AND, which binds tighter than OR. The brackets keep the pair together,
  // as in "( [A] = 1 OR [A] = 2)".
  if (E.Relation == foOR) Result = L"(" + Result + L")";
  return Result;
}

void BuildGridFilterString(IDBGridKv* Grid, TSTFilterConditionTextProcKv ConditionProc,
                           const TDateValueToDatasetDateStringEventKv& DateValueToString, bool UseOrigin,
                           bool LikeSupported, bool NullAsComparison, bool InSupported, String& Result,
                           std::vector<String>* Conditions) {
  // Built apart: a column whose filter is refused leaves the caller's text (and list) as it was.
  String Text;
  std::vector<String> Columns;
  TDataSource* Source = Grid ? Grid->GetDataSource() : nullptr;
  // Without a grid, a source or a dataset no column is visited, and the caller still receives an
  // empty text and an empty list.
  if (Source && Source->GetDataSet())
    for (Integer I = 0; I < Grid->GetColumnCount(); ++I) {
      String Column = BuildColumnFilterString(Grid->GetColumn(I), ConditionProc, DateValueToString, UseOrigin,
                                              LikeSupported, NullAsComparison, InSupported);
      if (Column.empty()) continue;
      Text += Column + L" AND ";
      if (Conditions) Columns.push_back(Column);
    }
  // Cuts four of the five characters of the last " AND ", so the text ends in one blank.
  if (!Text.empty()) Text.resize(Text.size() - 4);
  Result = Text;
  if (Conditions) *Conditions = std::move(Columns);
}

// ---- Hooked text routines ---------------------------------------------------------------------

namespace {

// Without a hook the text is used as it is. Callers pass both sides of a comparison through here,
// since transforming one alone would make equal texts differ.
String Transformed(const String& Text) { return TextTransformHookKv ? TextTransformHookKv(Text) : Text; }

Integer DefaultCompareTextHooked(const String& S1, const String& S2) {
  return TextCompareNoCaseKv(Transformed(S1), Transformed(S2));
}

// The position is counted in the transformed text, so it fits the original only if the hook keeps
// the characters in their places.
Integer DefaultFindTextPosHooked(const String& SubText, const String& Text, Integer StartPos, bool IgnoreCase,
                                 bool WholeWords) {
  return FindTextPos(Transformed(SubText), Transformed(Text), IgnoreCase, WholeWords, StartPos);
}

// An empty search text is answered with 0, not found, before it gets to the search.
Integer DefaultPosExHooked(const String& SubText, const String& Text, Integer Offset) {
  String Sub = Transformed(SubText);
  return Sub.empty() ? 0 : Pos(Sub, Transformed(Text), Offset);
}

}  // namespace

TTextTransformProcKv TextTransformHookKv = nullptr;
// Plain function pointers that an application can replace for the whole process. Callers go
// through the pointer, as CellMatches does for the two search routines below, so a replacement
// must keep the meaning of the arguments and results.
Integer (*CompareTextHooked)(const String& S1, const String& S2) = DefaultCompareTextHooked;
Integer (*FindTextPosHooked)(const String& SubText, const String& Text, Integer StartPos, bool IgnoreCase,
                             bool WholeWords) = DefaultFindTextPosHooked;
Integer (*PosExHooked)(const String& SubText, const String& Text, Integer Offset) = DefaultPosExHooked;

// ---- Grid text search -------------------------------------------------------------------------

namespace {

// One call of GridLocateText: where it stands among the candidate columns and selected rows.
class TGridTextSearch {
 public:
  // Rows and rectangle are taken only when the search is limited to the selection and the
  // selection is of that kind. At most one of them is set; with neither, the records of the whole
  // dataset are searched. Any direction but ltdUpKv runs forward.
  TGridTextSearch(IDBGridKv* Grid, TDataSet* DataSet, TLocateTextOptionsKv Options, TLocateTextDirectionKv Direction)
      : FGrid(Grid),
        FDataSet(DataSet),
        FOptions(Options),
        FForward(Direction != ltdUpKv) {
    IDBGridKvSelection* Sel = Grid->GetSelection();
    TDBGridKvSelectionType Type = Sel ? Sel->GetSelectionType() : gstNon;
    bool Inside = Options.Contains(ltoInsideSelectionKv);
    if (Inside && Type == gstRecordBookmarks) FRows = Sel->GetRows();
    if (Inside && Type == gstRectangle) FRect = Sel->GetRect();
  }

  TColumnsKvList Columns;
  // An index into Columns, not the grid's own column index.
  Integer ColumnPos = 0;

  bool InsideRows() const { return FRows != nullptr; }
  TBMListKv* Rows() const { return FRows; }

  // The first case that fits decides: a named field, the selected columns, the columns of the
  // rectangle, all visible columns, or the selected column. An empty result makes GridLocateText
  // answer false.
  void CollectColumns(const String& FieldName) {
    IDBGridKvSelection* Sel = FGrid->GetSelection();
    TDBGridKvSelectionType Type = Sel ? Sel->GetSelectionType() : gstNon;
    bool Inside = FOptions.Contains(ltoInsideSelectionKv);
    TColumnsKvList* Visible = FGrid->GetVisibleColumns();
    if (!FieldName.empty()) {
      if (IColumnKv* Column = FGrid->GetFieldColumns(FieldName)) Columns.Add(Column);
    } else if (Inside && Type == gstColumns) {
      TColumnsKvList* Selected = Sel->GetColumns();
      for (Integer I = 0; Selected && I < Selected->Count(); ++I)
        if (IColumnKv* Column = Selected->GetColumn(I); Column && FGrid->CanColumnValueReadAsText(Column))
          Columns.Add(Column);
    } else if (Inside && Type == gstRectangle) {
      // The corners are cut to the visible columns: with corners 2 and 9 and five visible columns,
      // 2 to 4 are taken. Without visible columns Right is -1 and the loop does not run.
      Integer Right = std::min(FRect->GetRightCol(), Visible ? Visible->Count() - 1 : -1);
      for (Integer I = std::max(FRect->GetLeftCol(), 0); I <= Right; ++I)
        if (FGrid->CanColumnValueReadAsText(Visible->GetColumn(I))) Columns.Add(Visible->GetColumn(I));
    } else if (FOptions.Contains(ltoAllFieldsKv)) {
      for (Integer I = 0; Visible && I < Visible->Count(); ++I)
        if (FGrid->CanColumnValueReadAsText(Visible->GetColumn(I))) Columns.Add(Visible->GetColumn(I));
    } else {
      Integer Selected = FGrid->GetSelectedIndex();
      if (Selected >= 0 && Selected < FGrid->GetColumnCount()) Columns.Add(FGrid->GetColumn(Selected));
    }
  }

  // Stands on the current record's place in the selected rows, or on the first selected row.
  void EnterRows() {
    // Needs at least one selected row, which GridLocateText checks beforehand. The dataset moves
    // only if its current record is not selected.
    FRowPos = FRows->IndexOf(FDataSet->GetBookmark());
    if (FRowPos < 0) {
      FRowPos = 0;
      FDataSet->GotoBookmark(FRows->GetItem(0));
    }
  }

  bool EndReached() const {
    // Within a selection the dataset's own Eof and Bof say nothing about the selection's edge, so
    // flags set by RecordStep are used.
    if (FRows || FRect) return FForward ? FSelEnd : FSelStart;
    return FForward ? FDataSet->Eof() : FDataSet->Bof();
  }

  // Places the dataset on the first (Forward) or last record of whatever is searched: rows,
  // rectangle or dataset. FRowPos has to move together with the bookmark, because RecordStep
  // continues from it.
  void GoToStart(bool Forward) {
    if (Forward) {
      if (FRows) {
        FRowPos = 0;
        FDataSet->GotoBookmark(FRows->GetItem(0));
      } else if (FRect) {
        TBookmark Top;
        FRect->GetTopRow(Top);
        FDataSet->GotoBookmark(Top);
      } else {
        FDataSet->First();
      }
    } else {
      if (FRows) {
        FRowPos = FRows->GetCount() - 1;
        FDataSet->GotoBookmark(FRows->GetItem(FRowPos));
      } else if (FRect) {
        TBookmark Bottom;
        FRect->GetBottomRow(Bottom);
        FDataSet->GotoBookmark(Bottom);
      } else {
        FDataSet->Last();
      }
    }
    ColumnPos = 0;
  }

  // Starts over from the opposite end, once in a search. Going up, the last column comes first, so
  // it replaces the 0 set by GoToStart. The edge flags must be cleared, or EndReached would stay
  // true and end the search at once.
  void Wrap() {
    GoToStart(FForward);
    if (!FForward) ColumnPos = Columns.Count() - 1;
    FWrapped = true;
    FSelEnd = FSelStart = false;
  }

  bool Wrapped() const { return FWrapped; }
  bool Moved() const { return FMoved; }
  void ClearMoved() { FMoved = false; }

  // With all fields searched, a step goes to the next column and changes the record only past the
  // last one: three columns run 0, 1, 2 and then 0 of the next record. Otherwise the column stays
  // and each step changes the record.
  void Step() {
    if (FOptions.Contains(ltoAllFieldsKv)) {
      if (FForward) {
        if (ColumnPos < Columns.Count() - 1) {
          ++ColumnPos;
        } else {
          RecordStep(true);
          ColumnPos = 0;
        }
      } else {
        if (ColumnPos > 0) {
          --ColumnPos;
        } else {
          RecordStep(false);
          ColumnPos = Columns.Count() - 1;
        }
      }
    } else {
      RecordStep(FForward);
    }
  }

 private:
  void RecordStep(bool Forward) {
    // Set even if an edge stops the move. GridLocateText uses it to look at the clock and the keys
    // once per record instead of once per cell.
    FMoved = true;
    if (FRect) {
      TBookmark Edge;
      if (Forward)
        FRect->GetBottomRow(Edge);
      else
        FRect->GetTopRow(Edge);
      // The edge is recognised before moving, so the dataset does not leave the rectangle. Eof or
      // Bof after a move counts as an edge as well, in case the dataset ends before the corner is
      // met.
      bool AtEdge = FDataSet->CompareBookmarks(FDataSet->GetBookmark(), Edge) == 0;
      if (Forward) {
        if (AtEdge) {
          FSelEnd = true;
        } else {
          FDataSet->Next();
          FSelEnd = FDataSet->Eof();
        }
      } else {
        if (AtEdge) {
          FSelStart = true;
        } else {
          FDataSet->Prior();
          FSelStart = FDataSet->Bof();
        }
      }
    } else if (FRows) {
      if (Forward) {
        // On the last row the flag is set and the dataset stays; FRowPos never runs beyond the
        // selected rows.
        if (FRowPos < FRows->GetCount() - 1)
          FDataSet->GotoBookmark(FRows->GetItem(++FRowPos));
        else
          FSelEnd = true;
      } else {
        if (FRowPos > 0)
          FDataSet->GotoBookmark(FRows->GetItem(--FRowPos));
        else
          FSelStart = true;
      }
    } else if (Forward) {
      FDataSet->Next();
    } else {
      FDataSet->Prior();
    }
  }

  IDBGridKv* FGrid;
  TDataSet* FDataSet;
  TLocateTextOptionsKv FOptions;
  bool FForward;
  TBMListKv* FRows = nullptr;
  IDBGridKvSelectionRect* FRect = nullptr;
  Integer FRowPos = 0;
  bool FWrapped = false;
  bool FSelEnd = false;
  bool FSelStart = false;
  bool FMoved = false;
};

// Sub is the searched text, already in upper case when the case is ignored; Part the searched text
// prepared for the search without case (TextCaseKv), nil with case.
bool CellMatches(IColumnKv* Column, const String& Text, const String& Sub, const TTextPartKv* Part,
                 TLocateTextOptionsKv Options, TLocateTextMatchingKv Matching,
                 const TCheckColumnValueAcceptEventKv& CheckValueMethod) {
  // A handler decides alone: the options and the matching mode are then not consulted, and a cell
  // it does not accept counts as no match.
  if (CheckValueMethod) {
    bool Accept = false;
    CheckValueMethod(Column, Accept, Text);
    return Accept;
  }
  const String Cell = Options.Contains(ltoMatchFormatKv) ? Column->GetDisplayText() : Column->GetEditText();
  if (Part) {
    // Without case, by the user's comparison: a run of the cell that it takes for the text.
    switch (Matching) {
      case ltmAnyPartKv:
        // Sub is already in upper case, so only the cell has to be folded here.
        return FindTextPosHooked(Sub, TextCaseUpperKv(Cell), 1, true, Options.Contains(ltoWholeWordsKv)) > 0;
      case ltmWholeKv:
        return TextSameNoCaseKv(Cell, Text);
      case ltmFromBegingKv:
        return Part->Begins(Cell);
    }
    return false;
  }
  switch (Matching) {
    case ltmAnyPartKv:
      if (Options.Contains(ltoWholeWordsKv)) return FindTextPosHooked(Sub, Cell, 1, false, true) > 0;
      return PosExHooked(Sub, Cell, 1) > 0;
    case ltmWholeKv:
      return Cell == Sub;
    case ltmFromBegingKv:
      // A cell shorter than the searched text yields a shorter copy and so does not match.
      return Copy(Cell, 1, Length(Sub)) == Sub;
  }
  return false;
}

constexpr UInt64 KeyLookIntervalMs = 10;

// Looks at the first key press waiting for the window. Any key counts unless EscapeOnly is set,
// and it stays queued for the window to handle. Escape is taken out of the queue, so it stops the
// search without acting on the grid afterwards.
bool KeyDownWaiting(HWND Wnd, bool EscapeOnly) {
  if (!Wnd) return false;
  MSG Msg;
  if (!PeekMessageW(&Msg, Wnd, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE)) return false;
  if (!EscapeOnly) return true;
  if (Msg.wParam != VK_ESCAPE) return false;
  PeekMessageW(&Msg, Wnd, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE);
  return true;
}

}  // namespace

// Searches from the current cell, going on at the other end once, and selects the cell found. When
// nothing matches, or a key or the time limit stops it, the answer is false and the former record
// is restored. A missing, closed or empty dataset also answers false.
bool GridLocateText(IDBGridKv* Grid, const String& FieldName, const String& Text, TLocateTextOptionsKv Options,
                    TLocateTextDirectionKv Direction, TLocateTextMatchingKv Matching, Integer TimeLimit,
                    const TCheckColumnValueAcceptEventKv& CheckValueMethod) {
  // 64-bit ticks: a 32-bit count wraps after 49.7 days and would end the search at once.
  const UInt64 StartTick = GetTickCount64Compat();
  if (!Grid) return false;
  TDataSource* Source = Grid->GetDataSource();
  TDataSet* DataSet = Source ? Source->GetDataSet() : nullptr;
  if (!DataSet || !DataSet->GetActive() || DataSet->IsEmpty()) return false;

  TGridTextSearch S(Grid, DataSet, Options, Direction);
  S.CollectColumns(FieldName);
  IDBGridSearchPanelKv* Panel = Grid->GetSearchPanel();
  const bool PanelActive = Panel && Panel->GetActive();
  // A shown search panel continues from the column of its last hit, otherwise the selected column
  // counts. A column that is not among the candidates makes the search begin at the first of them.
  Integer Current = PanelActive ? Panel->GetFoundColumnIndex() : Grid->GetSelectedIndex();
  if (Current < 0) Current = 0;
  if (Current < Grid->GetColumnCount()) S.ColumnPos = std::max(S.Columns.IndexOf(Grid->GetColumn(Current)), 0);
  // A selection of records with no row in it gives nothing to search.
  if (S.InsideRows() && S.Rows()->GetCount() == 0) return false;
  if (S.InsideRows()) S.EnterRows();
  // With whole rows selected there is no current cell to continue from, so the row is searched
  // from its first candidate column.
  if (!PanelActive && Grid->GetRowSelect() && FieldName.empty()) S.ColumnPos = 0;
  TColumnsKvList* Visible = Grid->GetVisibleColumns();
  if (!Visible || Visible->Count() == 0 || S.Columns.Count() == 0) return false;

  bool Result = false;
  // Prepared once for the whole search, as is Part below, since each cell visited needs them.
  const String Sub = Options.Contains(ltoCaseInsensitiveKv) ? TextCaseUpperKv(Text) : Text;
  const std::optional<TTextPartKv> Part =
      Options.Contains(ltoCaseInsensitiveKv) ? std::optional<TTextPartKv>(Text) : std::nullopt;
  UInt64 LastLook = StartTick;
  // Everything from here to the end must enable the controls again, on an exception too; the early
  // exits above come before this point.
  DataSet->DisableControls();
  try {
    Grid->SaveBookmark();
    // ltdAllKv begins with the first record and includes its first cell. The other directions step
    // on before testing, so a repeated search does not find the current cell again.
    if (Direction == ltdAllKv)
      S.GoToStart(true);
    else
      S.Step();
    for (;;) {
      // The first end met starts the second round, the next one ends the search. A text that
      // occurs in the current cell only is therefore still found in the second round.
      if (S.EndReached()) {
        if (S.Wrapped()) break;
        S.Wrap();
      }
      IColumnKv* Column = S.Columns.GetColumn(S.ColumnPos);
      if (CellMatches(Column, Text, Sub, Part ? &*Part : nullptr, Options, Matching, CheckValueMethod)) {
        Result = true;
        // Both calls take the collection index and move the current cell; with the panel shown,
        // the panel does so and remembers the column as well.
        if (PanelActive)
          Panel->SetFoundColumnIndex(Column->GetIndex());
        else
          Grid->SetSelectedIndex(Column->GetIndex());
        break;
      }
      if (S.Moved()) {
        // A look at the message queue costs far more than a record (milliseconds under some
        // platforms): a search looks once it has run KeyLookIntervalMs, then once in each of them.
        // Escape stays prompt over a million records, and a short search is not slowed by it.
        const UInt64 Now = GetTickCount64Compat();
        if (Now - LastLook >= KeyLookIntervalMs) {
          LastLook = Now;
          if (Options.Contains(ltoStopOnEscapeKv) && KeyDownWaiting(Grid->GetGridHandle(), true)) break;
          if (Options.Contains(ltoStopKeyMessageKv) && KeyDownWaiting(GetFocus(), false)) break;
        }
        // The limit is in milliseconds, and 0 or less means none. It is checked after a change of
        // record, so a single record with many columns may overrun it.
        if (TimeLimit > 0 && Now - StartTick > UInt64(TimeLimit)) break;
        S.ClearMoved();
      }
      S.Step();
    }
    if (!Result) {
      // A database error while returning, for example because the record has gone, is dropped: the
      // search has already ended without a hit. Other exceptions go on to the outer handler.
      try {
        Grid->RestoreBookmark();
      } catch (const EDatabaseError&) {
      }
    }
  } catch (...) {
    DataSet->EnableControls();
    throw;
  }
  DataSet->EnableControls();
  return Result;
}

// ---- Dataset-feature registry -----------------------------------------------------------------

namespace {

// The registrations by dataset class name; the list owns the providers.
class TFeatureRegistry {
 public:
  TFeatureRegistry() { FList.SetDuplicates(dupError); }
  // Deletes the providers when the program ends, since the string list holds them as plain
  // objects.
  ~TFeatureRegistry() {
    for (Integer I = FList.GetCount() - 1; I >= 0; --I) {
      delete FList.GetObjects(I);
      FList.Delete(I);
    }
  }
  TStringList FList;
};

// Built at the first call, so a registration made while other static objects are being initialised
// finds it ready.
TFeatureRegistry& FeatureRegistry() {
  static TFeatureRegistry Registry;
  return Registry;
}

// Compares the names one by one as identifiers, so letter case does not matter. -1 tells that
// there is no entry.
Integer FeatureIndex(const String& ClassName) {
  TStringList& List = FeatureRegistry().FList;
  for (Integer I = 0; I < List.GetCount(); ++I)
    if (SameIdent(List[I], ClassName)) return I;
  return -1;
}

}  // namespace

// The base answers to each request are false, meaning that nothing was done; a provider overrides
// what its dataset supports.
bool TDatasetFeaturesKv::ApplyFilter(IDBGridKv*, TDataSet*, bool) { return false; }
bool TDatasetFeaturesKv::ApplySorting(IDBGridKv*, TDataSet*, bool) { return false; }
bool TDatasetFeaturesKv::LocateText(IDBGridKv*, const String&, const String&, TLocateTextOptionsKv,
                                    TLocateTextDirectionKv, TLocateTextMatchingKv, TLocateTextTreeFindRangeKv, Integer,
                                    const TCheckColumnValueAcceptEventKv&, bool& Found) {
  // Set even though the request is not handled, so the caller's variable has a defined value;
  // Moved below is treated likewise.
  Found = false;
  return false;
}
bool TDatasetFeaturesKv::MoveRecords(IDBGridKv*, TBMListKv*, Integer, bool, bool& Moved) {
  Moved = false;
  return false;
}
bool TDatasetFeaturesKv::ExecuteFindDialog(IDBGridKv*, const String&, Integer, bool) { return false; }
bool TDatasetFeaturesKv::FillSTFilterListCommandValues(IDBGridKv*, IColumnKv*, TStrings*) { return false; }
bool TDatasetFeaturesKv::FillSTFilterListDataValues(IDBGridKv*, IColumnKv*, TStrings*) { return false; }
bool TDatasetFeaturesKv::PassThrough(TDataSet*, const Variant&, const Variant&, const Variant&) { return false; }

// Takes ownership from the moment of the call, on failure as well: a provider without a dataset
// class, or for a class already registered, is deleted before the exception is raised. The caller
// must not use or delete the pointer afterwards.
void RegisterDatasetFeaturesKv(TDatasetFeaturesKv* Features) {
  if (!Features) return;
  String Name = Features->GetDataSetClass() ? Features->GetDataSetClass()->ClassName() : String();
  if (Name.empty() || FeatureIndex(Name) >= 0) {
    delete Features;
    throw EStringListError(SDuplicateString);
  }
  FeatureRegistry().FList.AddObject(Name, Features);
}

// Deletes the provider together with its entry, so pointers obtained from
// GetDatasetFeatureProvider for it become invalid. A nil or unregistered class is ignored.
void UnregisterDatasetFeaturesKv(TClass DataSetClass) {
  if (!DataSetClass) return;
  Integer I = FeatureIndex(DataSetClass->ClassName());
  if (I < 0) return;
  TStringList& List = FeatureRegistry().FList;
  delete List.GetObjects(I);
  List.Delete(I);
}

// A provider registered for a base class also serves its descendants that have no entry of their
// own. The registry keeps ownership of the result; nil means that no class in the chain is
// registered.
TDatasetFeaturesKv* GetDatasetFeatureProvider(TDataSet* DataSet) {
  if (!DataSet) return nullptr;
  // The nearest class up the chain that has an entry wins.
  for (TClass C = DataSet->ClassType(); C; C = C->ClassParent()) {
    Integer I = FeatureIndex(C->ClassName());
    if (I >= 0) return static_cast<TDatasetFeaturesKv*>(FeatureRegistry().FList.GetObjects(I));
  }
  return nullptr;
}
