/*
 * Maintains a collection of bars that may or may not belong to a grid: it adds, rebuilds, finds,
 * copies and streams them. With a grid present, bulk changes run under a TAxisGridLayoutBlockKv.
 * Streaming goes through a TColumnsWrapper component, and loading fills a separate collection
 * before handing it to Assign. Notify links an added bar to the grid and warns the grid when a bar
 * leaves.
 */
#include "kvlib/axisgrid/dbaxisgrids/AxisBars.h"

#include <memory>

#include "framework/DB.h"
#include "framework/classes/Reader.h"
#include "kvlib/axisgrid/dbaxisgrids/AxisGrid.h"

namespace axisbarskv {

void RegisterColumnsWrapper() {
  // A static initialiser runs once, so repeated saves and loads register the class a single time.
  static const bool Registered = (RegisterClass(TColumnsWrapper::StaticClass()), true);
  (void)Registered;
}

// The reader takes any root into the instance it is given, so the class the stream names is
// checked first; the stream is left where it was.
void CheckColumnsWrapperStream(TStream* Stream) {
  Int64 Start = Stream->GetPosition();
  String ClassName;
  {
    // The inner scope destroys the reader before the position is reset, so nothing its buffering
    // does to the stream outlasts the reset.
    TReader Reader(Stream);
    Reader.ReadSignature();
    TFilerFlags Flags;
    Integer ChildPos;
    Reader.ReadPrefix(Flags, ChildPos);
    ClassName = Reader.ReadStr();
  }
  Stream->SetPosition(Start);
  if (!SameText(ClassName, TColumnsWrapper::StaticClass()->ClassName()))
    throw EReadError(L"Invalid stream format: a " + ClassName + L" is no TColumnsWrapper");
}

}  // namespace axisbarskv

TGridAxisBarsKv::TGridAxisBarsKv(TCustomDBAxisGridKv* Grid, TAxisBarKvClass ColumnClass)
    : TCollection(TCollectionItemClass(TClass(ColumnClass))), FGrid(Grid) {}

void TGridAxisBarsKv::ActiveChanged() {
  for (Integer I = 0; I < GetCount(); ++I) GetAxisBar(I)->GetLookupParams()->UpdateLookupState();
}

TAxisBarKv* TGridAxisBarsKv::AddBar(bool Stored) {
  if (!FGrid || GetUpdateCount() > 0) {
    auto* Bar = static_cast<TAxisBarKv*>(TCollection::Add());
    Bar->SetStored(Stored);
    return Bar;
  }
  TAxisGridLayoutBlockKv Block(FGrid);
  auto* Bar = static_cast<TAxisBarKv*>(TCollection::Add());
  // Stored is set after the add, so Notify has already seen the bar by then.
  Bar->SetStored(Stored);
  return Bar;
}

TAxisBarKv* TGridAxisBarsKv::AddDefaultBar() { return AddBar(false); }

// The first bar alone decides: an empty collection, or one whose first bar is not stored, counts
// as csDefault.
TDBGridBarsState TGridAxisBarsKv::GetState() const {
  return GetCount() > 0 && GetAxisBar(0)->GetStored() ? csCustomized : csDefault;
}

void TGridAxisBarsKv::SetState(TDBGridBarsState Value) {
  if (Value == GetState()) return;
  if (Value == csCustomized)
    RebuildBars();
  else
    Clear();
}

// Existing bars are not matched against the fields: with two bars, three fields and DeleteExisting
// false, the result is five bars.
void TGridAxisBarsKv::AddAllBars(bool DeleteExisting) {
  TDataSet* DataSet = FGrid ? FGrid->GetDataLink()->GetDataSet() : nullptr;
  if (!DataSet) {
    if (DeleteExisting) Clear();
    return;
  }
  // Taken before Clear, so that emptying and refilling fall under one block.
  TAxisGridLayoutBlockKv Block(FGrid);
  if (DeleteExisting) Clear();
  TList Fields;
  FGrid->GetDatasetFieldList(&Fields);
  for (Integer I = 0; I < Fields.GetCount(); ++I) Add()->SetFieldName(static_cast<TField*>(Fields[I])->GetFieldName());
}

void TGridAxisBarsKv::RestoreDefaults() {
  BeginUpdate();
  // The destructor calls EndUpdate, so a bar that throws cannot leave the update count raised.
  struct TEnd {
    TCollection* C;
    ~TEnd() { C->EndUpdate(); }
  } End{this};
  for (Integer I = 0; I < GetCount(); ++I) GetAxisBar(I)->RestoreDefaults();
}

// With duplicate names the lowest index wins; no match gives null.
TAxisBarKv* TGridAxisBarsKv::FindBarByName(const String& ColumnName) const {
  for (Integer I = 0; I < GetCount(); ++I)
    if (GetAxisBar(I)->GetName() == ColumnName) return GetAxisBar(I);
  return nullptr;
}

void TGridAxisBarsKv::GetBarNames(TStrings* List) const {
  for (Integer I = 0; I < GetCount(); ++I) List->Add(GetAxisBar(I)->GetName());
}

// Compares addresses only and never follows AxisBar, so null or a stale pointer simply gives
// false.
bool TGridAxisBarsKv::CheckItemInList(TAxisBarKv* AxisBar) const {
  for (Integer I = 0; I < GetCount(); ++I)
    if (GetAxisBar(I) == AxisBar) return true;
  return false;
}

void TGridAxisBarsKv::Assign(TPersistent* Source) {
  if (!FGrid) {
    TCollection::Assign(Source);
    return;
  }
  TAxisGridLayoutBlockKv Block(FGrid);
  TCollection::Assign(Source);
}

void TGridAxisBarsKv::SaveToStream(TStream* Stream) {
  axisbarskv::RegisterColumnsWrapper();
  std::unique_ptr<TColumnsWrapper> Wrapper(new TColumnsWrapper(nullptr));
  Wrapper->SetAxisBars(this);
  Stream->WriteComponent(Wrapper.get());
}

void TGridAxisBarsKv::SaveToFile(const String& FileName) {
  TFileStream Stream(FileName, fmCreate);
  SaveToStream(&Stream);
}

void TGridAxisBarsKv::LoadFromStream(TStream* Stream) {
  axisbarskv::RegisterColumnsWrapper();
  axisbarskv::CheckColumnsWrapperStream(Stream);
  // Reading into a fresh collection leaves the current bars untouched if the stream fails halfway.
  // Without a grid, the new collection uses the same item class as this one.
  std::unique_ptr<TGridAxisBarsKv> Fresh(FGrid ? FGrid->CreateAxisBars()
                                               : new TGridAxisBarsKv(nullptr, TAxisBarKvClass(GetItemClass())));
  // Declared after Fresh, so the wrapper that refers to it is destroyed first, even when reading
  // throws.
  std::unique_ptr<TColumnsWrapper> Wrapper(new TColumnsWrapper(nullptr));
  Wrapper->SetAxisBars(Fresh.get());
  Stream->ReadComponent(Wrapper.get());
  Wrapper.reset();
  Assign(Fresh.get());
}

void TGridAxisBarsKv::LoadFromFile(const String& FileName) {
  TFileStream Stream(FileName, fmOpenRead);
  LoadFromStream(&Stream);
}

PUBLISHED_DEF(TColumnsWrapper) { PROP(AxisBars); }

// FAxisBarOwner, when set, stands in for the grid as owner; with no grid the result is null.
TPersistent* TGridAxisBarsKv::GetOwner() {
  if (FGrid && FGrid->FAxisBarOwner) return FGrid->FAxisBarOwner;
  return FGrid;
}

// AxisBarDeleting goes out before the base call and AxisBarChanged after it, so holders are told
// to let go before the change is announced.
void TGridAxisBarsKv::Notify(TCollectionItem* Item, TCollectionNotification Action) {
  auto* Bar = static_cast<TAxisBarKv*>(Item);
  if (Action == cnAdded) Bar->GridAttached(FGrid);
  // A bar leaving by Delete or by being freed (Clear, a default set made again): whoever holds it
  // lets go.
  if ((Action == cnDeleting || Action == cnExtracting) && FGrid) FGrid->AxisBarDeleting(Bar);
  TCollection::Notify(Item, Action);
  if (Action == cnExtracting) {
    AxisBarChanged(Bar, 0);
    // Out of the grid, the bar reaches it no more: a bar freed later, after the grid, must not.
    if (FGrid) Bar->GridAttached(nullptr);
  } else if (Action == cnDeleting) {
    AxisBarChanged(Bar, 1);
  }
}

// Takes over the other list's entries in order; the bars themselves are not duplicated.
void TAxisBarsKvList::Assign(TAxisBarsKvList* List) {
  Clear();
  for (Integer I = 0; I < List->GetCount(); ++I) Add(List->GetItems(I));
}
