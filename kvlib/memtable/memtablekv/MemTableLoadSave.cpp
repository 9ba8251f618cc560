// Loading and saving of the in-memory table: from and to other datasets, from another table, and
// the storage object written to streams, files and the form that holds the table.

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/SysUtils.h"
#include "framework/classes/ObjectText.h"
#include "framework/classes/Reader.h"
#include "kvlib/memtable/memtablekv/MemTable.h"

namespace MemTableLoadSaveKv {
const wchar_t* const SInvalidStreamFormat = L"Invalid stream format.";

bool IsAutoIncField(TField* F, TMTDataFieldKv* DF) {
  return (DF && DF->GetAutoIncrement()) || (F && (F->GetAutoGenerateValue() == arAutoInc || dynamic_cast<TAutoIncField*>(F)));
}

// Controls of a dataset disabled for the scope.
class TControlsOff {
 public:
  explicit TControlsOff(TDataSet* D) : FDataSet(D) { FDataSet->DisableControls(); }
  ~TControlsOff() { FDataSet->EnableControls(); }
  TControlsOff(const TControlsOff&) = delete;
  TControlsOff& operator=(const TControlsOff&) = delete;

 private:
  TDataSet* FDataSet;
};

bool UnsupportedDefType(TFieldType T) {
  return T == ftCursor || T == ftArray || T == ftReference || T == ftDataSet || T == ftConnection || T == ftParams ||
         T == ftStream || T == ftObject || Integer(T) > Integer(ftSingle);
}

// Another stream read through a buffer: the component reader asks for a few bytes at a time, and
// a read of a file is a system call each. Large reads (the records' values, a window at a time)
// go past the buffer; the stream itself is left at the position reached.
class TBufferedReadKv : public TStream {
 public:
  explicit TBufferedReadKv(TStream* Stream) : FStream(Stream), FPos(Stream->GetPosition()), FSize(Stream->GetSize()) {}
  ~TBufferedReadKv() override { FStream->SetPosition(FPos); }
  using TStream::Read;
  using TStream::Write;
  Integer Read(void* Buffer, Integer Count) override {
    auto* Out = static_cast<Byte*>(Buffer);
    Integer Done = 0;
    while (Done < Count) {
      if (FPos >= FBufPos && FPos < FBufPos + FBufLen) {
        Integer N = Integer(std::min<Int64>(Count - Done, FBufPos + FBufLen - FPos));
        std::memcpy(Out + Done, FBuf.data() + (FPos - FBufPos), size_t(N));
        Done += N;
        FPos += N;
        continue;
      }
      FStream->SetPosition(FPos);
      if (Count - Done >= Integer(FBuf.size())) {
        Integer N = FStream->Read(Out + Done, Count - Done);
        if (N <= 0) break;
        Done += N;
        FPos += N;
        continue;
      }
      FBufPos = FPos;
      FBufLen = std::max(0, FStream->Read(FBuf.data(), Integer(FBuf.size())));
      if (FBufLen == 0) break;
    }
    return Done;
  }
  Integer Write(const void*, Integer) override { return 0; }
  Int64 Seek(Int64 Offset, TSeekOrigin Origin) override {
    Int64 Base = Origin == soBeginning ? 0 : Origin == soCurrent ? FPos : FSize;
    FPos = std::max<Int64>(0, Base + Offset);
    return FPos;
  }
  Int64 GetSize() override { return FSize; }

 private:
  TStream* FStream;
  Int64 FPos, FSize;
  std::vector<Byte> FBuf = std::vector<Byte>(64 * 1024);
  Int64 FBufPos = 0;
  Integer FBufLen = 0;
};

// Raises the exception being handled as a reading error: whatever a damaged stream makes the
// reading raise (an unknown class, a bad component name, text that is no value) is one.
[[noreturn]] void RaiseAsReadError() {
  try {
    throw;
  } catch (const EReadError&) {
    throw;
  } catch (const Exception& E) {
    throw EReadError(E.Message());
  }
}

// A structure read from a stream is one the table can open on: it has fields (unless a data driver
// brings them), and each makes a field of its class, of a size that class takes (a BCD's scale, a
// GUID's 38 characters). A damaged stream's structure that is none raises here, at the load,
// rather than at the opening after it.
void CheckReadStructure(TMemTableDataKv* Data, bool DataDriver) {
  TMTDataStructKv* Struct = Data->GetDataStruct();
  if (Struct->GetCount() == 0) {
    if (DataDriver) return;
    throw EReadError(L"Invalid property value: the stream's table has no fields");
  }
  TFieldDefs Defs(nullptr);
  Struct->BuildFieldDefsFromStruct(&Defs);
  for (Integer I = 0; I < Defs.GetCount(); ++I) {
    TFieldDef* D = Defs.GetItem(I);
    try {
      delete D->CreateField(nullptr);
    } catch (const Exception& E) {
      throw EReadError(L"Invalid property value: field '" + D->GetName() + L"': " + E.Message());
    }
  }
}

void RemoveUnsupportedDefs(TFieldDefs* Defs) {
  for (Integer I = Defs->GetCount() - 1; I >= 0; --I) {
    TFieldDef* D = Defs->GetItem(I);
    if (UnsupportedDefType(D->GetDataType())) {
      delete D;
      continue;
    }
    if (D->HasChildDefs()) RemoveUnsupportedDefs(D->GetChildDefs());
  }
}
}  // namespace MemTableLoadSaveKv

Integer TCustomMemTableKv::LoadFromDataSet(TDataSet* Source, Integer RecordCount, TLoadMode Mode,
                                           bool UseCachedUpdates) {
  // The dataset-feature registry offers no load of its own: the table's load does the work.
  return DefaultLoadFromDataSet(Source, RecordCount, Mode, UseCachedUpdates);
}

Integer TCustomMemTableKv::DefaultLoadFromDataSet(TDataSet* Source, Integer RecordCount, TLoadMode Mode,
                                                  bool UseCachedUpdates) {
  using namespace MemTableLoadSaveKv;
  if (!Source || Source == this) return 0;
  bool SourceWasActive = Source->GetActive();
  Integer Count = 0;
  try {
    TControlsOff SourceOff(Source), SelfOff(this);
    Source->Open();
    Source->CheckBrowseMode();
    Source->UpdateCursorPos();
    TMemTableDataKv* Data = GetMemTableData();
    if (Mode == lmCopy || Mode == lmCopyStructureOnly) {
      Close();
      Data->DestroyTable();
      Data->GetDataStruct()->BuildStructFromFields(Source->GetFields());
      GetFieldDefs()->SetUpdated(false);
      GetFieldDefs()->Update();
    }
    if (Mode != lmCopyStructureOnly) {
      if (!GetActive()) Open();
      CheckBrowseMode();
      if (RecordCount <= 0) {
        Source->First();
        RecordCount = -1;
      }
      try {
        if (!Source->IsEmpty() && !Source->Eof()) {
          TMTDataStructKv* S = Data->GetDataStruct();
          std::vector<TField*> Map(size_t(S->GetCount()), nullptr);
          for (Integer I = 0; I < S->GetCount(); ++I) Map[size_t(I)] = Source->FindField((*S)[I]->GetFieldName());
          TRecordsListKv* List = Data->GetRecordsList();
          bool Logged = UseCachedUpdates && GetCachedUpdates();
          while (!Source->Eof()) {
            if (Logged) {
              Append();
              for (TField* F : *GetFields()) {
                if (F->GetFieldKind() != fkData) continue;
                if (Mode == lmAppend && IsAutoIncField(F, S->FindField(F->GetFieldName()))) continue;
                if (TField* SF = Source->FindField(F->GetFieldName())) F->SetAsVariant(SF->GetAsVariant());
              }
              Post();
            } else {
              TMemoryRecordKv* Rec = List->NewRecord();
              try {
                for (Integer I = 0; I < S->GetCount(); ++I) {
                  TMTDataFieldKv* DF = (*S)[I];
                  if (Mode == lmAppend && IsAutoIncField(FindField(DF->GetFieldName()), DF))
                    Rec->SetDataValue(I, dvvValueKv, Data->GetAutoIncrement()->Promote());
                  else if (TField* SF = Map[size_t(I)])
                    Rec->SetDataValue(I, dvvValueKv, SF->GetAsVariant());
                }
                Rec = List->FitRecord(Rec);
                List->FetchRecord(Rec);
              } catch (...) {
                delete Rec;
                throw;
              }
            }
            ++Count;
            if (Count == RecordCount) break;
            Source->Next();
          }
        }
      } catch (...) {
        First();
        throw;
      }
      First();
    }
  } catch (...) {
    if (!SourceWasActive) Source->Close();
    throw;
  }
  if (!SourceWasActive) Source->Close();
  return Count;
}

Integer TCustomMemTableKv::LoadFromMemTableKv(TCustomMemTableKv* Source, Integer RecordCount, TLoadMode Mode,
                                              TMemTableLoadOptionsKv LoadOptions) {
  using namespace MemTableLoadSaveKv;
  if (!Source || Source == this) return 0;
  TControlsOff SelfOff(this);
  bool WasActive = GetActive();
  TMemTableDataKv* Data = GetMemTableData();
  TMemTableDataKv* SrcData = Source->GetMemTableData();
  if (Mode == lmCopy || Mode == lmCopyStructureOnly) {
    Close();
    Data->DestroyTable();
    Data->GetDataStruct()->Assign(SrcData->GetDataStruct());
    for (TField* F : *Source->GetFields())
      if (TMTDataFieldKv* DF = Data->GetDataStruct()->FindField(F->GetFieldName())) {
        DF->SetDisplayLabel(F->GetDisplayLabel());
        DF->SetAlignment(F->GetAlignment());
        DF->SetVisible(F->GetVisible());
      }
  }
  // The rows copied: the stored records, or the rows the source shows (its visible tree nodes in
  // tree mode), all of them or RecordCount from its current one.
  bool AllStored = LoadOptions.Contains(tloDisregardFilterKv);
  TRecordsListKv* SrcList = SrcData->GetRecordsList();
  TRecordsViewKv* SrcView = Source->GetRecordsView();
  Integer Total = Mode == lmCopyStructureOnly ? 0 : AllStored ? SrcList->GetCount() : SrcView->ViewItemsCount();
  Integer From = 0;
  if (RecordCount > 0 && Total > 0) {
    TMemoryRecordKv* Cur = Source->GetActive() ? Source->GetRec() : nullptr;
    From = !Cur ? Total : AllStored ? SrcList->IndexOf(Cur) : SrcView->IndexOfRec(Cur);
    if (From < 0) From = Total;
    Total = std::min(Total, From + RecordCount);
  }
  TMTDataStructKv* SrcStruct = SrcData->GetDataStruct();
  TMTDataStructKv* OwnStruct = Data->GetDataStruct();
  std::vector<Integer> Map(size_t(SrcStruct->GetCount()), -1);
  for (Integer I = 0; I < SrcStruct->GetCount(); ++I)
    Map[size_t(I)] = Mode == lmAppend ? OwnStruct->FieldIndex((*SrcStruct)[I]->GetFieldName()) : I;
  TRecordsListKv* List = Data->GetRecordsList();
  Integer Count = 0;
  // Rows the source shows in its storage's order are read from the storage, without the view.
  bool ViewIsStorage = AllStored || (Source->GetSortOrder().empty() && !SrcView->GetViewAsTreeList() &&
                                     SrcView->ViewItemsCount() == SrcList->GetCount());
  List->BeginUpdate();
  try {
    for (Integer Row = From; Row < Total; ++Row) {
      TMemoryRecordKv* SrcRec = ViewIsStorage ? SrcList->GetRec(Row) : SrcView->ViewRecord(Row);
      // A copy of the structure holds the values as the source does: they come over in one piece.
      TMemoryRecordKv* Rec = Mode == lmCopy ? List->NewRecordCopy(SrcRec) : nullptr;
      bool Copied = Rec != nullptr;
      if (!Rec) Rec = List->NewRecord();
      try {
        for (Integer I = 0; I < Integer(Map.size()) && !Copied; ++I)
          if (Map[size_t(I)] >= 0) Rec->SetDataValue(Map[size_t(I)], dvvValueKv, SrcRec->GetDataValue(I, dvvValueKv));
        if (!Copied) Rec = List->FitRecord(Rec);
        if (LoadOptions.Contains(tloUseCachedUpdatesKv)) FRecordsView->AddRecord(Rec);
        else List->FetchRecord(Rec);
      } catch (...) {
        if (!Rec->GetAttached()) delete Rec;
        throw;
      }
      ++Count;
    }
  } catch (...) {
    List->EndUpdate();
    throw;
  }
  FinishBulkLoad(List, LoadOptions.Contains(tloOpenOnLoad) || WasActive);
  if (GetActive()) {
    for (TField* F : *Source->GetFields())
      if (TField* Own = FindField(F->GetFieldName())) Own->SetIndex(std::min(F->GetIndex(), GetFields()->GetCount() - 1));
    if (Mode != lmCopy && Mode != lmCopyStructureOnly) Resync({});
  }
  return Count;
}

void TCustomMemTableKv::FinishBulkLoad(TRecordsListKv* List, bool OpenAfter) {
  if (GetActive() || !OpenAfter) {
    List->EndUpdate();
    return;
  }
  // The view is made once, by the opening, and not for the list's change before it as well: its
  // nodes meanwhile are of records gone, and nobody reads them before the opening makes them anew.
  FRecordsView->InstantDisableFilter();
  try {
    List->EndUpdate();
  } catch (...) {
    FRecordsView->InstantEnableFilter();
    FRecordsView->RefreshFilteredRecsList(false);
    throw;
  }
  FRecordsView->InstantEnableFilter();
  try {
    Open();
  } catch (...) {
    FRecordsView->RefreshFilteredRecsList(false);
    throw;
  }
}

Integer TCustomMemTableKv::SaveToDataSet(TDataSet* Dest, Integer RecordCount) {
  using namespace MemTableLoadSaveKv;
  if (!Dest || Dest == this) return 0;
  CheckBrowseMode();
  UpdateCursorPos();
  TControlsOff DestOff(Dest), SelfOff(this);
  if (Dest->GetActive()) Dest->CheckBrowseMode();
  else Dest->Open();
  if (RecordCount <= 0) {
    First();
    RecordCount = -1;
  }
  Integer Count = 0;
  try {
    while (!Eof()) {
      Dest->Append();
      for (TField* DF : *Dest->GetFields()) {
        if (DF->GetFieldKind() != fkData) continue;
        if (TField* F = FindField(DF->GetFieldName())) DF->SetAsVariant(F->GetAsVariant());
      }
      Dest->Post();
      ++Count;
      if (Count == RecordCount) break;
      Next();
    }
  } catch (...) {
    if (Dest->GetState() != dsBrowse) Dest->Cancel();
    Dest->First();
    throw;
  }
  Dest->First();
  return Count;
}

void TCustomMemTableKv::CopyStructure(TDataSet* Source) {
  CheckInactive();
  for (Integer I = GetFields()->GetCount() - 1; I >= 0; --I) delete GetFields()->GetField(I);
  if (!Source) return;
  Source->GetFieldDefs()->Update();
  GetFieldDefs()->Assign(Source->GetFieldDefs());
  MemTableLoadSaveKv::RemoveUnsupportedDefs(GetFieldDefs());
}

void TCustomMemTableKv::DestroyTable() {
  Close();
  GetMemTableData()->DestroyTable();
}

// ---- Streams and files ---------------------------------------------------------------------------

void TCustomMemTableKv::SaveToStream(TStream* Stream, TDfmStreamFormatKv Format) {
  TMemTableDataKv* Data = GetMemTableData();
  Data->SetStoreStructInStream(true);
  Data->SetStoreRecordsInStream(true);
  if (Format == dfmBinaryKv) {
    Stream->WriteComponent(Data);
    return;
  }
  TMemoryStream Binary;
  Binary.WriteComponent(Data);
  Binary.SetPosition(0);
  ObjectBinaryToText(&Binary, Stream);
}

void TCustomMemTableKv::LoadFromStream(TStream* Stream) {
  // All or nothing. The storage reads the whole stream into a scratch object, so a stream that
  // fails to read changes nothing; a complete read then replaces the storage's structure and
  // records, and what it replaced is kept aside (at no cost per record) until the table has opened
  // on what was read. When that fails (records the table's unique indexes refuse, a structure its
  // sort order, filter or indexes do not fit), the storage puts it back. Either way a failed load
  // leaves the table as it was, open again on the record it stood on.
  std::unique_ptr<MemTableLoadSaveKv::TBufferedReadKv> Buffered;
  if (!dynamic_cast<TCustomMemoryStream*>(Stream)) {
    Buffered = std::make_unique<MemTableLoadSaveKv::TBufferedReadKv>(Stream);
    Stream = Buffered.get();
  }
  std::unique_ptr<TMemoryStream> Binary;
  TStream* From = Stream;
  try {
    TStreamOriginalFormat Fmt = TestStreamFormat(Stream);
    if (Fmt == sofUnknown) throw EReadError(MemTableLoadSaveKv::SInvalidStreamFormat);
    if (Fmt != sofBinary) {
      Binary = std::make_unique<TMemoryStream>();
      ObjectTextToBinary(Stream, Binary.get());
      Binary->SetPosition(0);
      From = Binary.get();
    }
  } catch (...) {
    MemTableLoadSaveKv::RaiseAsReadError();
  }
  bool WasActive = GetActive();
  TBookmark Here = WasActive ? GetBookmark() : TBookmark();
  TMemTableDataKv* Data = GetMemTableData();
  const String Name = Data->GetName();  // the stream's root names it while it is read
  auto Restore = [&] {
    if (Data->GetName() != Name) Data->SetName(Name);
    if (!WasActive) return;
    Open();
    if (Here && BookmarkValid(Here)) GotoBookmark(Here);
  };
  Close();
  // The records come in one piece: the view and the indexes are made once, when the read ends.
  TRecordsListKv* List = Data->GetRecordsList();
  List->BeginUpdate();
  Data->SetUndoableRead(true);
  try {
    From->ReadComponent(Data);
  } catch (...) {
    Data->SetUndoableRead(false);
    List->EndUpdate();
    Restore();
    MemTableLoadSaveKv::RaiseAsReadError();
  }
  Data->SetUndoableRead(false);
  try {
    MemTableLoadSaveKv::CheckReadStructure(Data, FDataDriver != nullptr);
  } catch (...) {
    List->EndUpdate();
    Data->UndoRead();
    Restore();
    throw;
  }
  try {
    FinishBulkLoad(List, WasActive);
  } catch (...) {
    Close();
    Data->UndoRead();
    Restore();
    throw;
  }
  Data->KeepRead();
}

void TCustomMemTableKv::SaveToFile(const String& FileName, TDfmStreamFormatKv Format) {
  const String Temp = FileName + L"." + IntToStr(Integer(GetCurrentProcessId())) + L".tmp";
  try {
    {
      TFileStream S(Temp, fmCreate);
      SaveToStream(&S, Format);
    }
    if (!MoveFileExW(Temp.c_str(), FileName.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      throw EFCreateError(L"Cannot create file \"" + FileName + L"\". " + SysErrorMessage(GetLastError()));
  } catch (...) {
    ::DeleteFileW(Temp.c_str());
    throw;
  }
}

void TCustomMemTableKv::LoadFromFile(const String& FileName) {
  TFileStream S(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&S);
}

// ---- Storing with the form -----------------------------------------------------------------------

void TCustomMemTableKv::GetChildren(TGetChildProc Proc, TComponent* Root) {
  TDataSet::GetChildren(Proc, Root);
  TMemTableDataKv* Data = FInternMemTableData;
  bool Own = !FExternalMemData && Data->GetDataStruct()->GetCount() > 0;
  if (Own && !FDataDriver) {
    Data->SetStoreStructInStream(true);
    Data->SetStoreRecordsInStream(true);
    Proc(Data);
  } else if (Own && FOptions.Contains(mtoPersistentStructKv)) {
    Data->SetStoreStructInStream(true);
    Data->SetStoreRecordsInStream(false);
    Proc(Data);
  } else {
    Data->SetStoreStructInStream(true);
    Data->SetStoreRecordsInStream(true);
  }
}

void TCustomMemTableKv::LoadReaderCreateComponent(TReader*, TComponentClass ComponentClass, TComponent*& Component) {
  if (ComponentClass && ComponentClass->InheritsFrom(TMemTableDataKv::StaticClass())) Component = FInternMemTableData;
}

void TCustomMemTableKv::LoadReaderAncestorNotFound(TReader* Reader, const String& ComponentName, TComponentClass,
                                                   TComponent*& Component) {
  if (Reader->GetRoot() && SameText(ComponentName, L"MemTableData")) Component = FInternMemTableData;
}

void TCustomMemTableKv::ReadState(TReader* Reader) {
  // A stored storage object is read into the table's own one, not into a second.
  TReaderHandlerScope Handlers(Reader, {this, &TCustomMemTableKv::LoadReaderCreateComponent},
                               {this, &TCustomMemTableKv::LoadReaderAncestorNotFound});
  TDataSet::ReadState(Reader);
}
