#pragma once
// ZipFileProviderKv: writing entries from streams into a new zip archive (a file, or memory handed
// to the caller's stream at the end) and reading entries of an archive into streams. The unit
// keeps one registered provider class, TSystemZipFileProviderKv from its start.

#include <memory>

#include "framework/System.h"

class TObjectList;
class TStream;
class TZipFile;

class TCustomFileZipingProviderKv : public TObject {
  DECLARE_CLASS(TCustomFileZipingProviderKv, TObject)
 public:
  // A new provider of the class; the base answers none.
  static TCustomFileZipingProviderKv* CreateInstance() { return nullptr; }

  // Every operation of the base raises the abstract-method error.
  // A new archive in the file (in memory when FileName is empty); answers the stream written to.
  virtual TStream* InitZipFileWriting(const String& FileName);
  virtual Integer GetFileCount();
  virtual String GetFileName(Integer Index);
  virtual void AddFile(TStream* Data, const String& FilePathAndName);
  virtual void FinalizeZipFile();
  // Finishes the archive and copies it whole into AStream.
  virtual void FinalizeZipFile(TStream* AStream);
  // The entry's index, -1 when absent.
  virtual Integer IndexOf(const String& FileName);
  // Opens the archive file for reading.
  virtual void ReadFile(const String& FileName);
  // The named entry decompressed into a new stream at its start, which the caller frees.
  virtual void Read(const String& FileName, TStream*& Stream);
};

using TCustomFileZipingProviderKvClass = TClassRef<TCustomFileZipingProviderKv>;

// On the framework's zip archive. One provider either writes or reads an archive at a time.
class TSystemZipFileProviderKv : public TCustomFileZipingProviderKv {
  DECLARE_CLASS(TSystemZipFileProviderKv, TCustomFileZipingProviderKv)
 public:
  TSystemZipFileProviderKv();
  ~TSystemZipFileProviderKv() override;

  static TCustomFileZipingProviderKv* CreateInstance() { return new TSystemZipFileProviderKv(); }

  // Raises "ZipFile is already Initialized." while an archive or its stream is open.
  TStream* InitZipFileWriting(const String& FileName) override;
  Integer GetFileCount() override;
  String GetFileName(Integer Index) override;
  // The stream's whole content, deflated.
  void AddFile(TStream* Data, const String& FilePathAndName) override;
  void FinalizeZipFile() override;
  void FinalizeZipFile(TStream* AStream) override;
  Integer IndexOf(const String& FileName) override;
  // An archive open before is closed and freed first. A damaged archive raises the framework's
  // EZipException and leaves the provider without an archive.
  void ReadFile(const String& FileName) override;
  void Read(const String& FileName, TStream*& Stream) override;

 protected:
  std::unique_ptr<TStream> FStream;
  String FFileName;
  std::unique_ptr<TZipFile> FZipFile;
  std::unique_ptr<TObjectList> FWriteStreams;

 private:
  TZipFile* Archive();
  // Closes and frees the archive and its stream, also when closing fails.
  void Release(bool CloseArchive);
};

// Stores the provider class (or none); answers the class registered before.
TCustomFileZipingProviderKvClass RegisterZipFileProviderClass(TCustomFileZipingProviderKvClass ProviderClass);
