// The zip file provider: archives written to memory or a file and read back, its registration,
// the abstract base, and damaged archives that end in the zip error and leave it usable.

#include <gtest/gtest.h>

#include <memory>

#include "framework/SysUtils.h"
#include "framework/WinApi.h"
#include "framework/Zip.h"
#include "framework/classes/Streams.h"
#include "kvlib/gridextras/XMLSpreadsheetFormatKv.h"
#include "kvlib/gridextras/ZipFileProviderKv.h"
#include "tests/framework/FuzzHarness.h"

namespace {

// Repeatable bytes, so a test can build the expected content again instead of keeping it. The
// shift changes the pattern every 128 bytes: with Step 3, byte 200 is 600 ^ 1 = 601, cut to 89.
TBytes Pattern(size_t Size, Byte Step) {
  TBytes B(Size);
  for (size_t I = 0; I < Size; ++I) B[I] = Byte((I * Step) ^ (I >> 7));
  return B;
}

// Reads the whole stream wherever it stood and leaves it at the end, so a check of the position
// has to come before this call. An empty stream skips the read, as an empty vector may have no
// data pointer.
TBytes BytesOf(TStream* S) {
  TBytes B(size_t(S->GetSize()));
  S->SetPosition(0);
  if (!B.empty()) S->ReadBuffer(B.data(), Integer(B.size()));
  return B;
}

// A folder of its own under the temporary folder, removed with what is in it.
struct TScratch {
  String Dir;
  TScratch() {
    wchar_t Temp[MAX_PATH];
    GetTempPathW(MAX_PATH, Temp);
    // GetTempPathW ends its path with a backslash, so the name follows directly. The process id
    // keeps two running test processes apart; two scratch folders alive in one process would be
    // the same folder.
    Dir = String(Temp) + L"qal-zipprovider-" + IntToStr(Integer(GetCurrentProcessId()));
    CreateDirectoryW(Dir.c_str(), nullptr);
  }
  ~TScratch() {
    // The files go first, because RemoveDirectoryW takes only an empty folder. Subfolders are not
    // walked into.
    for (const String& F : Files()) DeleteFileW((Dir + L"\\" + F).c_str());
    RemoveDirectoryW(Dir.c_str());
  }
  String Path(const String& Name) const { return Dir + L"\\" + Name; }
  // The names come without their path and in the order the file system gives them; a folder that
  // can't be searched yields an empty list.
  std::vector<String> Files() const {
    std::vector<String> Names;
    WIN32_FIND_DATAW D;
    HANDLE H = FindFirstFileW((Dir + L"\\*").c_str(), &D);
    if (H == INVALID_HANDLE_VALUE) return Names;
    do {
      const String N = D.cFileName;
      if (N != L"." && N != L"..") Names.push_back(N);
    } while (FindNextFileW(H, &D));
    FindClose(H);
    return Names;
  }
  void Write(const String& Name, const TBytes& B) {
    // fmCreate replaces a file of the same name, and the stream closes as the method returns, so
    // the file can be opened by the provider right after.
    TFileStream S(Path(Name), fmCreate);
    if (!B.empty()) S.WriteBuffer(B.data(), Integer(B.size()));
  }
};

// Two entries written to memory and handed to a stream.
TBytes TwoEntryArchive() {
  TSystemZipFileProviderKv P;
  P.InitZipFileWriting(L"");
  TBytesStream A(TBytes{'M', 'e', 'r', 'h', 'a', 'b', 'a'});
  // 70000 bytes is more than a 16-bit size can hold, and the entry's name has a folder and a
  // letter outside ASCII.
  TBytesStream B(Pattern(70000, 3));
  P.AddFile(&A, L"a.txt");
  P.AddFile(&B, L"klasör/b.bin");
  TMemoryStream Out;
  P.FinalizeZipFile(&Out);
  return BytesOf(&Out);
}

}  // namespace

TEST(ZipFileProvider, InMemoryArchiveReadsBackThroughTheZipFile) {
  TBytesStream Archive(TwoEntryArchive());
  // Declared after the stream it reads, so it is destroyed before it.
  TZipFile Z;
  Z.Open(&Archive, zmRead);
  ASSERT_EQ(Z.GetFileCount(), 2);
  EXPECT_EQ(Z.GetFileName(0), L"a.txt");
  EXPECT_EQ(Z.GetFileName(1), L"klasör/b.bin");
  TBytes A, B;
  Z.Read(0, A);
  Z.Read(1, B);
  EXPECT_EQ(A, (TBytes{'M', 'e', 'r', 'h', 'a', 'b', 'a'}));
  EXPECT_EQ(B, Pattern(70000, 3));
  // The repeating pattern must really be compressed, not just stored: the method and the smaller
  // size are both checked.
  EXPECT_EQ(Z.GetFileInfo(1).CompressionMethod, zcDeflate);
  EXPECT_LT(Z.GetFileInfo(1).CompressedSize, Z.GetFileInfo(1).UncompressedSize);
}

TEST(ZipFileProvider, FileArchiveWrittenAndRead) {
  TScratch S;
  TSystemZipFileProviderKv P;
  TStream* Written = P.InitZipFileWriting(S.Path(L"a.zip"));
  ASSERT_NE(Written, nullptr);
  TBytesStream Data(Pattern(5000, 7));
  Data.SetPosition(4000);  // the whole stream goes in, wherever it stands
  P.AddFile(&Data, L"x\\y.bin");
  // The file is complete only after this call, so reading it back has to wait for it.
  P.FinalizeZipFile();

  P.ReadFile(S.Path(L"a.zip"));
  EXPECT_EQ(P.GetFileCount(), 1);
  // Zip entry names use forward slashes, so the backslash given to AddFile is turned round, and
  // lookups must use the turned name.
  EXPECT_EQ(P.GetFileName(0), L"x/y.bin");
  EXPECT_EQ(P.IndexOf(L"x/y.bin"), 0);
  EXPECT_EQ(P.IndexOf(L"missing.txt"), -1);
  TStream* Entry = nullptr;
  // Read makes a new stream and hands it over: the caller has to free it, hence the unique_ptr.
  P.Read(L"x/y.bin", Entry);
  std::unique_ptr<TStream> Owner(Entry);
  // The entry must come back ready to be read from its start; checked before BytesOf, which would
  // rewind it anyway.
  EXPECT_EQ(Entry->GetPosition(), 0);
  EXPECT_EQ(BytesOf(Entry), Pattern(5000, 7));
  // Another archive read by the same provider replaces the first.
  S.Write(L"b.zip", TwoEntryArchive());
  P.ReadFile(S.Path(L"b.zip"));
  EXPECT_EQ(P.GetFileCount(), 2);
  EXPECT_EQ(P.IndexOf(L"x/y.bin"), -1);
}

TEST(ZipFileProvider, SecondStartOfWritingKeepsTheFirstArchive) {
  TSystemZipFileProviderKv P;
  P.InitZipFileWriting(L"");
  TBytesStream A(TBytes{'1', '2'});
  P.AddFile(&A, L"one.txt");
  try {
    P.InitZipFileWriting(L"");
    // A non-fatal failure that doesn't throw, so the catch below isn't entered by it and the rest
    // of the test still runs.
    ADD_FAILURE() << "a second start was taken";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), L"ZipFile is already Initialized.");
  }
  TMemoryStream Out;
  P.FinalizeZipFile(&Out);
  TZipFile Z;
  Out.SetPosition(0);
  Z.Open(&Out, zmRead);
  // The entry added before the refused start must still be there: the refusal may neither clear
  // nor restart the archive.
  ASSERT_EQ(Z.GetFileCount(), 1);
  EXPECT_EQ(Z.GetFileName(0), L"one.txt");
  // Finished, a new archive may start.
  EXPECT_NE(P.InitZipFileWriting(L""), nullptr);
}

TEST(ZipFileProvider, CutArchiveRaisesTheZipErrorAndLeavesTheProviderUsable) {
  TScratch S;
  TBytes Cut = TwoEntryArchive();
  // A zip's directory of entries stands at its end, so the first half alone has none and can't be
  // opened.
  Cut.resize(Cut.size() / 2);
  S.Write(L"cut.zip", Cut);
  TSystemZipFileProviderKv P;
  EXPECT_THROW(P.ReadFile(S.Path(L"cut.zip")), EZipException);
  // The failed read leaves no archive open, so asking for its count raises too instead of
  // answering 0.
  EXPECT_THROW(P.GetFileCount(), Exception);
  P.InitZipFileWriting(L"");
  TBytesStream A(TBytes{'x'});
  P.AddFile(&A, L"x.txt");
  TMemoryStream Out;
  P.FinalizeZipFile(&Out);
  EXPECT_GT(Out.GetSize(), 0);
  // The archive written afterwards went to the stream alone; the folder still holds just the cut
  // file.
  EXPECT_EQ(S.Files(), std::vector<String>{L"cut.zip"});
}

TEST(ZipFileProvider, RegistrationAndTheAbstractBase) {
  // The unit's start registered the system provider.
  const TCustomFileZipingProviderKvClass Started = RegisterZipFileProviderClass(nullptr);
  EXPECT_EQ(TClass(Started), TSystemZipFileProviderKv::StaticClass());
  EXPECT_EQ(TClass(RegisterZipFileProviderClass(Started)), nullptr);

  EXPECT_EQ(TCustomFileZipingProviderKv::CreateInstance(), nullptr);
  std::unique_ptr<TCustomFileZipingProviderKv> Made(TSystemZipFileProviderKv::CreateInstance());
  EXPECT_TRUE(Made->InheritsFrom(TSystemZipFileProviderKv::StaticClass()));

  // The base can be made, but each operation called on it below raises the abstract error rather
  // than quietly doing nothing.
  TCustomFileZipingProviderKv Base;
  TStream* Out = nullptr;
  TBytesStream Data(TBytes{});
  EXPECT_THROW(Base.InitZipFileWriting(L""), EAbstractError);
  EXPECT_THROW(Base.GetFileCount(), EAbstractError);
  EXPECT_THROW(Base.GetFileName(0), EAbstractError);
  EXPECT_THROW(Base.AddFile(&Data, L"a"), EAbstractError);
  EXPECT_THROW(Base.FinalizeZipFile(), EAbstractError);
  EXPECT_THROW(Base.FinalizeZipFile(&Data), EAbstractError);
  EXPECT_THROW(Base.IndexOf(L"a"), EAbstractError);
  EXPECT_THROW(Base.ReadFile(L"a"), EAbstractError);
  EXPECT_THROW(Base.Read(L"a", Out), EAbstractError);
}

TEST(SpreadsheetNumberFormats, BuiltInTable) {
  struct {
    Integer Index;
    // Minutes are written nn, because mm means months in these formats: compare 14 with 18 and 47.
    const wchar_t* Format;
  } const Cases[] = {{0, L""}, {1, L"0"}, {2, L"0.00"}, {5, L""}, {9, L"0%"}, {14, L"mm-dd-yy"}, {18, L"h:nn AM/PM"},
                     {23, L""}, {37, L"#,##0; (#,##0)"}, {40, L"#,##0.00;[Red](#,##0.00)"}, {47, L"nnss.0"},
                     {49, L"@"}};
  for (const auto& C : Cases) EXPECT_EQ(SpShBuiltInNumberFormatsKv[C.Index], C.Format) << C.Index;
}

TEST(ZipFileProviderFuzz, ReadingMutatedArchives) {
  TScratch S;
  std::vector<TBytes> Seeds{TwoEntryArchive()};
  {
    TSystemZipFileProviderKv P;
    P.InitZipFileWriting(L"");
    // A hundred thousand equal bytes shrink to very little, which gives the mutations a seed with
    // a high ratio of output to input.
    TBytesStream Zeros(TBytes(100000, 0));
    P.AddFile(&Zeros, L"zeros.bin");
    TMemoryStream Out;
    P.FinalizeZipFile(&Out);
    Seeds.push_back(BytesOf(&Out));
  }
  const String Name = S.Path(L"in.zip");
  // One provider serves every round, so anything a failed read left behind would show in the next
  // one.
  TSystemZipFileProviderKv P;
  Fuzz({"zip provider read", Seeds, 300, 0x6A09E667F3BCC909ULL, {}, {TBytes{}, FuzzHex("504B0506")}},
       [&](const TBytes& B) {
         S.Write(L"in.zip", B);
         // Reading may leave nothing on disk beside the input, whether it succeeds or fails.
         auto Check = [&] { EXPECT_EQ(S.Files(), std::vector<String>{L"in.zip"}) << "the provider wrote a file"; };
         try {
           P.ReadFile(Name);
           UInt64 Total = 0;
           for (Integer I = 0; I < P.GetFileCount(); ++I) {
             TStream* Entry = nullptr;
             P.Read(P.GetFileName(I), Entry);
             std::unique_ptr<TStream> Owner(Entry);
             Total += UInt64(Entry->GetSize());
           }
           // Bounds the output by the input: an archive of 200 bytes may yield at most 200 * 1100
           // + 65536 = 285536 bytes. Deflate itself stays near 1032 to 1, below the factor used.
           EXPECT_LE(Total, UInt64(B.size()) * 1100 + 65536) << "more came out than the archive holds";
         } catch (const EZipException&) {
           // Finishes with the archive before the folder is checked and the next round writes
           // in.zip again, then passes the error on to the harness.
           P.FinalizeZipFile();
           Check();
           throw;
         } catch (const Exception& E) {
           // Any other exception is a failure of the test; the zip error has to be caught first,
           // as it would match this handler too.
           ADD_FAILURE() << "not the zip error: " << std::string(E.Message().begin(), E.Message().end());
           throw;
         }
         P.FinalizeZipFile();
         Check();
       });
  // Still usable after every failure: it writes a new archive.
  P.InitZipFileWriting(L"");
  P.FinalizeZipFile();
}
