/*
 * Writes and reads zip archives through one provider object that holds at most one archive at a
 * time. For writing, InitZipFileWriting opens the archive on a file or memory stream, AddFile adds
 * entries and one of the FinalizeZipFile methods ends it. For reading, ReadFile opens an archive
 * by file name, and the count, name, index and Read calls then work on it. FZipFile and FStream
 * carry the state between the calls, and Release clears both. The provider class in use is kept in
 * one global reference that is set at program start and can be exchanged.
 */
#include "kvlib/gridextras/ZipFileProviderKv.h"

#include <vector>

#include "framework/Contnrs.h"
#include "framework/Zip.h"
#include "framework/classes/Streams.h"

namespace {

// Stands above ZipFileProviderUnit so that it is constructed before that object registers the
// system provider and still exists when its destructor clears the registration.
TCustomFileZipingProviderKvClass RegisteredZipFileProviderClass;

struct TZipFileProviderUnit {
  TZipFileProviderUnit() { RegisterZipFileProviderClass(TSystemZipFileProviderKv::StaticClass()); }
  ~TZipFileProviderUnit() { RegisterZipFileProviderClass(nullptr); }
} ZipFileProviderUnit;

}  // namespace

TCustomFileZipingProviderKvClass RegisterZipFileProviderClass(TCustomFileZipingProviderKvClass ProviderClass) {
  // Handing back the former class lets a caller register its own for a while and restore the old
  // one afterwards.
  const TCustomFileZipingProviderKvClass Before = RegisteredZipFileProviderClass;
  RegisteredZipFileProviderClass = ProviderClass;
  return Before;
}

// ---- Base ---------------------------------------------------------------------------------------------

TStream* TCustomFileZipingProviderKv::InitZipFileWriting(const String&) {
  // The value-returning methods here have no return statement, so they depend on AbstractError
  // never coming back.
  AbstractError(L"TCustomFileZipingProviderKv.InitZipFileWriting");
}
Integer TCustomFileZipingProviderKv::GetFileCount() { AbstractError(L"TCustomFileZipingProviderKv.GetFileCount"); }
String TCustomFileZipingProviderKv::GetFileName(Integer) {
  AbstractError(L"TCustomFileZipingProviderKv.GetFileName");
}
void TCustomFileZipingProviderKv::AddFile(TStream*, const String&) {
  AbstractError(L"TCustomFileZipingProviderKv.AddFile");
}
void TCustomFileZipingProviderKv::FinalizeZipFile() { AbstractError(L"TCustomFileZipingProviderKv.FinalizeZipFile"); }
void TCustomFileZipingProviderKv::FinalizeZipFile(TStream*) {
  AbstractError(L"TCustomFileZipingProviderKv.FinalizeZipFile");
}
Integer TCustomFileZipingProviderKv::IndexOf(const String&) { AbstractError(L"TCustomFileZipingProviderKv.IndexOf"); }
void TCustomFileZipingProviderKv::ReadFile(const String&) { AbstractError(L"TCustomFileZipingProviderKv.ReadFile"); }
void TCustomFileZipingProviderKv::Read(const String&, TStream*&) {
  AbstractError(L"TCustomFileZipingProviderKv.Read");
}

// ---- System provider ----------------------------------------------------------------------------------

TSystemZipFileProviderKv::TSystemZipFileProviderKv() : FWriteStreams(std::make_unique<TObjectList>()) {}

TSystemZipFileProviderKv::~TSystemZipFileProviderKv() {
  // The archive works on the stream, so it has to go first.
  FZipFile.reset();
  FStream.reset();
}

// Every use of an open archive passes through here, so a call made too early or after finalizing
// raises an exception instead of using a null pointer.
TZipFile* TSystemZipFileProviderKv::Archive() {
  if (!FZipFile) throw EZipException(L"No zip file is open.");
  return FZipFile.get();
}

void TSystemZipFileProviderKv::Release(bool CloseArchive) {
  // The destructor of this local object runs on leaving the method, after Close or while its
  // exception passes through. Either way the provider ends up empty and can be used again.
  struct TFree {
    TSystemZipFileProviderKv* Self;
    ~TFree() {
      Self->FZipFile.reset();
      Self->FStream.reset();
    }
  } Free{this};
  if (CloseArchive && FZipFile && FZipFile->GetMode() != zmClosed) FZipFile->Close();
}

TStream* TSystemZipFileProviderKv::InitZipFileWriting(const String& FileName) {
  if (FStream || FZipFile) throw Exception(L"ZipFile is already Initialized.");
  try {
    if (!FileName.empty())
      FStream = std::make_unique<TFileStream>(FileName, fmCreate);
    else
      FStream = std::make_unique<TMemoryStream>();
    FFileName = FileName;
    FZipFile = std::make_unique<TZipFile>();
    FZipFile->Open(FStream.get(), zmWrite);
  } catch (...) {
    // Without this clean-up a failed start would leave the stream behind, and every later attempt
    // would be turned down as already initialized.
    FZipFile.reset();
    FStream.reset();
    throw;
  }
  // The provider still owns this stream; the pointer is good only until the archive is finalized
  // or released.
  return FStream.get();
}

void TSystemZipFileProviderKv::AddFile(TStream* Data, const String& FilePathAndName) {
  // Entries hold the whole stream, wherever the caller left its position.
  Data->SetPosition(0);
  Archive()->Add(Data, FilePathAndName, zcDeflate);
}

void TSystemZipFileProviderKv::FinalizeZipFile() { Release(true); }

void TSystemZipFileProviderKv::FinalizeZipFile(TStream* AStream) {
  struct TFree {
    TSystemZipFileProviderKv* Self;
    // Passes false because closing has been done or has just failed by then, and must not be tried
    // a second time.
    ~TFree() { Self->Release(false); }
  } Free{this};
  // Closing writes the zip's central directory, so it has to come before the copy.
  if (FZipFile && FZipFile->GetMode() != zmClosed) FZipFile->Close();
  // An archive opened by ReadFile has no stream here; it is only closed and nothing is copied.
  if (!FStream) return;
  std::vector<Byte> Buffer(1048576);
  FStream->SetPosition(0);
  for (;;) {
    const Integer Count = FStream->Read(Buffer.data(), Integer(Buffer.size()));
    if (Count <= 0) break;
    AStream->WriteBuffer(Buffer.data(), Count);
  }
}

void TSystemZipFileProviderKv::ReadFile(const String& FileName) {
  // An archive still being written is closed properly too, and so finished, before the new one is
  // opened.
  Release(true);
  FZipFile = std::make_unique<TZipFile>();
  try {
    FZipFile->Open(FileName, zmRead);
  } catch (...) {
    FZipFile.reset();
    throw;
  }
}

void TSystemZipFileProviderKv::Read(const String& FileName, TStream*& Stream) {
  TStream* Entry = nullptr;
  TZipHeader LocalHeader;
  Archive()->Read(FileName, Entry, LocalHeader);
  // The entry stream belongs to this method from here on and is freed also when the copying fails.
  std::unique_ptr<TStream> EntryOwner(Entry);
  auto Result = std::make_unique<TMemoryStream>();
  std::vector<Byte> Buffer(65536);
  for (;;) {
    const Integer Count = Entry->Read(Buffer.data(), Integer(Buffer.size()));
    if (Count <= 0) break;
    Result->WriteBuffer(Buffer.data(), Count);
  }
  Result->SetPosition(0);
  // The caller's pointer is set only after everything has succeeded; on an exception it keeps its
  // earlier value. An entry without content gives an empty stream, not null.
  Stream = Result.release();
}

Integer TSystemZipFileProviderKv::GetFileCount() { return Archive()->GetFileCount(); }

String TSystemZipFileProviderKv::GetFileName(Integer Index) { return Archive()->GetFileName(Index); }

Integer TSystemZipFileProviderKv::IndexOf(const String& FileName) { return Archive()->IndexOf(FileName); }
