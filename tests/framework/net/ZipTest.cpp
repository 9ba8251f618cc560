/*
 * Exercises TZipFile by writing archives into memory streams or temporary files, reopening them
 * and comparing names, headers, bytes and extracted files with what went in. Archives come from
 * three sources: the writer itself, a recorded byte table, and records assembled by hand or
 * patched after writing. Helper streams stand in for sources too large to hold or that fail
 * midway. The later tests feed damaged or contradictory archives and expect EZipException with
 * little or nothing left on disk. A writer has to be closed or destroyed before its stream is read
 * back, which is why so many writers sit in a scope of their own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "framework/Classes.h"
#include "framework/SysUtils.h"
#include "framework/WinApi.h"
#include "framework/Zip.h"
#include "tests/framework/FuzzHarness.h"

namespace {

// Steps a 64-bit linear congruential generator and keeps the top byte of each state, because the
// low bits of such a generator repeat after short periods. The same Size and Seed give the same
// bytes, so a test can build its expected data again, and deflate finds next to nothing to
// shorten.
TBytes Pattern(size_t Size, unsigned Seed) {
  TBytes B(Size);
  UInt64 X = Seed * 2654435761u + 1;
  for (auto& C : B) {
    X = X * 6364136223846793005ull + 1442695040888963407ull;
    C = Byte(X >> 56);
  }
  return B;
}

TBytes FileBytes(const String& Name) {
  TFileStream F(Name, fmOpenRead | fmShareDenyNone);
  TBytes B(size_t(F.GetSize()));
  // An empty vector may have a null data(), so an empty file is not read at all.
  if (!B.empty()) F.ReadBuffer(B.data(), Integer(B.size()));
  return B;
}

// Copies from the start of the buffer whatever the stream's position is, so it can follow directly
// after writing.
TBytes StreamBytes(TMemoryStream& S) {
  const Byte* P = static_cast<const Byte*>(S.GetMemory());
  return TBytes(P, P + S.GetSize());
}

// Gives each test a fresh temporary folder and removes it with all its content afterwards, whether
// the test passed or not.
class ZipFile : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t Buf[MAX_PATH];
    GetTempPathW(MAX_PATH, Buf);
    // The process id keeps test processes running side by side apart. Root ends in a backslash, so
    // tests append names to it directly, while RemoveTree and Listing add their own separator and
    // get it stripped.
    Root = IncludeTrailingPathDelimiter(Buf) + L"qal-zip-" + IntToStr(Integer(GetCurrentProcessId())) + L"-" +
           IntToStr(Integer(GetTickCount())) + L"\\";
    ASSERT_TRUE(ForceDirectories(Root));
  }
  void TearDown() override { RemoveTree(ExcludeTrailingPathDelimiter(Root)); }

  // Works depth first, because RemoveDir takes only an empty folder: files and subfolders go
  // before the folder that holds them.
  static void RemoveTree(const String& Dir) {
    TSearchRec F;
    if (FindFirst(Dir + L"\\*", faAnyFile, F) == 0) {
      do {
        // Following these two names would recurse into the same folder without end or climb to the
        // parent and delete there. The continue still runs FindNext, since it jumps to the loop's
        // condition.
        if (F.Name == L"." || F.Name == L"..") continue;
        String Path = Dir + L"\\" + F.Name;
        if (F.Attr & faDirectory) RemoveTree(Path);
        else DeleteFile(Path);
      } while (FindNext(F) == 0);
      // The search is closed before RemoveDir, as an open search handle keeps the folder in use.
      FindClose(F);
    }
    RemoveDir(Dir);
  }

  // Every file and folder below Dir, relative, "\"-separated, folders ending in "\".
  static std::vector<String> Listing(const String& Dir, const String& Prefix = String()) {
    // A folder that does not exist gives an empty list, not an error, so callers may list a target
    // that was never created.
    std::vector<String> R;
    TSearchRec F;
    if (FindFirst(Dir + L"\\*", faAnyFile, F) == 0) {
      do {
        if (F.Name == L"." || F.Name == L"..") continue;
        if (F.Attr & faDirectory) {
          R.push_back(Prefix + F.Name + L"\\");
          for (auto& S : Listing(Dir + L"\\" + F.Name, Prefix + F.Name + L"\\")) R.push_back(S);
        } else {
          R.push_back(Prefix + F.Name);
        }
      } while (FindNext(F) == 0);
      FindClose(F);
    }
    // FindFirst promises no order, so the list is sorted by character code. Expected lists in the
    // tests have to be written in that order, a folder directly before its content.
    std::sort(R.begin(), R.end());
    return R;
  }

  String Root;
};

struct Entry {
  String Name;
  TBytes Data;
};

// Each call builds equal data, so the writer's and the reader's copies can be compared. The order
// matters: the round trip looks up entry 3, the zeros, by its index.
std::vector<Entry> SampleEntries() {
  return {
      {L"empty.txt", {}},
      {L"readme.txt", TBytes{'M', 'e', 'r', 'h', 'a', 'b', 'a'}},
      {L"random.bin", Pattern(700 * 1024, 1)},               // incompressible, several blocks
      {L"zeros/sıfır.bin", TBytes(900 * 1024, 0)},           // compressible, a UTF-8 name in a folder
      {L"klasör/İçerik Ğüşöç.txt", Pattern(1000, 2)},
  };
}

TEST_F(ZipFile, RoundTripsStoredAndDeflatedEntries) {
  // Both methods have to give the same result; what differs is the method number in the header and
  // the compressed size.
  for (TZipCompression Compression : {zcStored, zcDeflate}) {
    SCOPED_TRACE(Compression == zcStored ? "stored" : "deflate");
    TMemoryStream Archive;
    {
      TZipFile Z;
      Z.Open(&Archive, zmWrite);
      for (const auto& E : SampleEntries()) Z.Add(E.Data, E.Name, Compression);
      Z.Close();
    }
    TZipFile Z;
    // Writing left the position at the end, so the stream is rewound before the reader gets it.
    Archive.SetPosition(0);
    Z.Open(&Archive, zmRead);
    const auto Entries = SampleEntries();
    ASSERT_EQ(Z.GetFileCount(), Integer(Entries.size()));
    for (Integer I = 0; I < Z.GetFileCount(); ++I) {
      const Entry& E = Entries[size_t(I)];
      SCOPED_TRACE(UTF8Encode(E.Name));
      EXPECT_EQ(Z.GetFileName(I), E.Name);
      EXPECT_EQ(Z.IndexOf(E.Name), I);
      const TZipHeader& H = Z.GetFileInfo(I);
      // Holds the enum's values to the method numbers that stand in the file.
      EXPECT_EQ(H.CompressionMethod, Word(Compression));
      EXPECT_EQ(H.UncompressedSize, E.Data.size());
      // Bit 11 of the flags marks a UTF-8 name. "readme.txt" is below 0x80 throughout and must not
      // have it, while the dotless i in "sıfır.bin" requires it.
      bool Ascii = std::all_of(E.Name.begin(), E.Name.end(), [](wchar_t C) { return C < 0x80; });
      EXPECT_EQ((H.Flag & 0x0800) != 0, !Ascii) << "UTF-8 flag only where the name needs it";
      TBytes Back;
      Z.Read(I, Back);
      EXPECT_EQ(Back, E.Data);
    }
    if (Compression == zcDeflate) {
      // 921600 zeros deflate to roughly 900 bytes at the format's best ratio of about 1032 to 1,
      // so 10000 leaves ample room and still proves that compression took place.
      EXPECT_LT(Z.GetFileInfo(3).CompressedSize, 10000u);
    }

    const String Target = Root + (Compression == zcStored ? L"stored" : L"deflate");
    Z.ExtractAll(Target);
    for (const auto& E : Entries) {
      // Entry names separate folders with "/", but the extracted file is looked up by its Windows
      // path.
      String Name = E.Name;
      for (auto& C : Name)
        if (C == L'/') C = L'\\';
      EXPECT_EQ(FileBytes(Target + L"\\" + Name), E.Data) << UTF8Encode(E.Name);
    }
  }
}

TEST_F(ZipFile, AddsFilesAndAppendsToAnExistingArchive) {
  const String Source = Root + L"kaynak ğ.txt";
  {
    TFileStream F(Source, fmCreate);
    F.WriteBuffer("abc", 3);
  }
  const String Name = Root + L"a.zip";
  {
    TZipFile Z;
    Z.Open(Name, zmWrite);
    Z.SetComment(L"yedek ğ");
    // Without a name given, the entry takes the file's name without its folder, as the list of
    // names below shows.
    Z.Add(Source);
    Z.Add(Source, L"alt\\kopya.txt", zcStored);
  }  // the destructor finishes the archive
  {
    TZipFile Z;
    // Opening for both reading and writing keeps the two entries and the comment, and the new
    // entry goes behind them.
    Z.Open(Name, zmReadWrite);
    EXPECT_EQ(Z.GetComment(), L"yedek ğ");
    Z.Add(TBytes{'x'}, L"son.txt");
    Z.Close();
  }
  TZipFile Z;
  Z.Open(Name, zmRead);
  EXPECT_EQ(Z.GetFileNames(), (std::vector<String>{L"kaynak ğ.txt", L"alt/kopya.txt", L"son.txt"}));
  TBytes B;
  // The lookup ignores case and takes "\" for "/": the entry is listed as "alt/kopya.txt".
  Z.Read(L"ALT\\KOPYA.TXT", B);
  EXPECT_EQ(B, (TBytes{'a', 'b', 'c'}));
  Z.Read(L"son.txt", B);
  EXPECT_EQ(B, TBytes{'x'});
  EXPECT_EQ(Z.GetComment(), L"yedek ğ");
  EXPECT_TRUE(TZipFile::IsValid(Name));
}

TEST_F(ZipFile, ReadsAnArchiveOfAnotherMaker) {
  // Deflate with data descriptors and UTF-8 names, and a folder entry.
  static const Byte Foreign[] = {
      0x50, 0x4B, 0x03, 0x04, 0x14, 0x00, 0x08, 0x08, 0x08, 0x00, 0x05, 0x39, 0xA6, 0x58, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12, 0x00, 0x00, 0x00, 0x6B, 0x6C,
      0x61, 0x73, 0xC3, 0xB6, 0x72, 0x2F, 0xC4, 0xB1, 0x6C, 0xC4, 0xB1, 0x6B, 0x2E, 0x74, 0x78, 0x74,
      0xF3, 0x4D, 0x2D, 0xCA, 0x48, 0x4C, 0x4A, 0x54, 0x48, 0x39, 0xBC, 0x27, 0xAF, 0x32, 0x91, 0xCB,
      0x17, 0x2F, 0x17, 0x00, 0x50, 0x4B, 0x07, 0x08, 0x24, 0x6E, 0xE3, 0xB3, 0x14, 0x00, 0x00, 0x00,
      0x2D, 0x00, 0x00, 0x00, 0x50, 0x4B, 0x03, 0x04, 0x14, 0x00, 0x08, 0x08, 0x00, 0x00, 0x05, 0x39,
      0xA6, 0x58, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00,
      0x00, 0x00, 0x62, 0x6F, 0xC5, 0x9F, 0x2F, 0x50, 0x4B, 0x07, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x50, 0x4B, 0x01, 0x02, 0x14, 0x03, 0x14, 0x00, 0x08,
      0x08, 0x08, 0x00, 0x05, 0x39, 0xA6, 0x58, 0x24, 0x6E, 0xE3, 0xB3, 0x14, 0x00, 0x00, 0x00, 0x2D,
      0x00, 0x00, 0x00, 0x12, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80,
      0x01, 0x00, 0x00, 0x00, 0x00, 0x6B, 0x6C, 0x61, 0x73, 0xC3, 0xB6, 0x72, 0x2F, 0xC4, 0xB1, 0x6C,
      0xC4, 0xB1, 0x6B, 0x2E, 0x74, 0x78, 0x74, 0x50, 0x4B, 0x01, 0x02, 0x14, 0x03, 0x14, 0x00, 0x08,
      0x08, 0x00, 0x00, 0x05, 0x39, 0xA6, 0x58, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80,
      0x01, 0x54, 0x00, 0x00, 0x00, 0x62, 0x6F, 0xC5, 0x9F, 0x2F, 0x50, 0x4B, 0x05, 0x06, 0x00, 0x00,
      0x00, 0x00, 0x02, 0x00, 0x02, 0x00, 0x73, 0x00, 0x00, 0x00, 0x87, 0x00, 0x00, 0x00, 0x00, 0x00,
  };
  TBytesStream Archive(TBytes(std::begin(Foreign), std::end(Foreign)));
  TZipFile Z;
  Z.Open(&Archive, zmRead);
  EXPECT_EQ(Z.GetFileNames(), (std::vector<String>{L"klasör/ılık.txt", L"boş/"}));
  std::vector<std::pair<String, Int64>> Events;
  // Collects the calls in order, so that both their number and their positions can be checked
  // after the extraction.
  Z.SetOnProgress([&](TObject*, const String& FileName, const TZipHeader&, Int64 Position) {
    Events.emplace_back(FileName, Position);
  });
  Z.ExtractAll(Root + L"out");
  EXPECT_EQ(Listing(Root + L"out"), (std::vector<String>{L"boş\\", L"klasör\\", L"klasör\\ılık.txt"}));
  const std::string Text = "Merhaba d\xC3\xBCnya\n";
  // One line is 15 bytes in UTF-8, the ü taking two, so three make 45, the position the second
  // event must report.
  const std::string Expected = Text + Text + Text;
  EXPECT_EQ(FileBytes(Root + L"out\\klasör\\ılık.txt"), TBytes(Expected.begin(), Expected.end()));
  // The file reports its start and its end, the folder entry a single zero. The assertion stops
  // the test before a shorter list is indexed.
  ASSERT_EQ(Events.size(), 3u);
  EXPECT_EQ(Events[0], std::make_pair(String(L"klasör/ılık.txt"), Int64(0)));
  EXPECT_EQ(Events[1], std::make_pair(String(L"klasör/ılık.txt"), Int64(Expected.size())));
  EXPECT_EQ(Events[2], std::make_pair(String(L"boş/"), Int64(0)));
}

// One small entry whose sizes and offset stand in a ZIP64 extra record, and a ZIP64 end record,
// as an archive over 4 GB has them.
TBytes Zip64Archive(const std::string& Name, const std::string& Data) {
  TBytes B;
  // The helpers append little-endian values, each built on the one before: P32(0x04034B50) gives
  // 50 4B 03 04. P16 drops whatever lies above 16 bits.
  auto P16 = [&](unsigned V) { B.push_back(Byte(V)); B.push_back(Byte(V >> 8)); };
  auto P32 = [&](Cardinal V) { P16(V & 0xFFFF); P16(V >> 16); };
  auto P64 = [&](UInt64 V) { P32(Cardinal(V)); P32(Cardinal(V >> 32)); };
  auto Text = [&](const std::string& S) { B.insert(B.end(), S.begin(), S.end()); };
  // The value is fixed, so Data has to be "hello"; other data would fail its CRC check.
  const Cardinal CRC = 0x3610A686;  // of "hello"
  // Local header, 30 bytes before the name. Both 32-bit sizes are 0xFFFFFFFF, which sends the
  // reader to the ZIP64 extra record for the real ones.
  P32(0x04034B50); P16(45); P16(0x0800); P16(0); P32(0x58A63905); P32(CRC); P32(0xFFFFFFFF); P32(0xFFFFFFFF);
  // The extra field is 20 bytes: a 2-byte id of 1, a 2-byte length of 16, then the uncompressed
  // and compressed size at 8 bytes each. They are equal because the data is stored.
  P16(unsigned(Name.size())); P16(20); Text(Name); P16(1); P16(16); P64(Data.size()); P64(Data.size());
  Text(Data);
  // The directory starts where the data ends. For "büyük.txt", 11 bytes in UTF-8, that is 30 + 11
  // + 20 + 5 = 66.
  const UInt64 Dir = B.size();
  P32(0x02014B50); P16(45); P16(45); P16(0x0800); P16(0); P32(0x58A63905); P32(CRC); P32(0xFFFFFFFF); P32(0xFFFFFFFF);
  // Here the extra field is 28 bytes, since the local header's offset is 0xFFFFFFFF as well and
  // stands as a third 8-byte value after the two sizes, in this fixed order.
  P16(unsigned(Name.size())); P16(28); P16(0); P16(0); P16(0); P32(0); P32(0xFFFFFFFF); Text(Name);
  P16(1); P16(24); P64(Data.size()); P64(Data.size()); P64(0);
  // Both are taken after the directory and before the next record is appended. In the example the
  // directory is 46 + 11 + 28 = 85 bytes, so End64 is 66 + 85 = 151.
  const UInt64 DirSize = B.size() - Dir, End64 = B.size();
  // The 44 counts what follows the length field itself: 2 + 2 + 4 + 4 bytes and four 8-byte
  // values.
  P32(0x06064B50); P64(44); P16(45); P16(45); P32(0); P32(0); P64(1); P64(1); P64(DirSize); P64(Dir);
  // The locator, through which a reader coming from the end of the file finds the ZIP64 end record
  // at End64.
  P32(0x07064B50); P32(0); P64(End64); P32(1);
  // The plain end record comes last with its counts, size and offset at their maximum, which says
  // that the real values are in the ZIP64 record.
  P32(0x06054B50); P16(0); P16(0); P16(0xFFFF); P16(0xFFFF); P32(0xFFFFFFFF); P32(0xFFFFFFFF); P16(0);
  return B;
}

TEST_F(ZipFile, ReadsZip64Records) {
  TBytesStream Archive(Zip64Archive("büyük.txt", "hello"));
  TZipFile Z;
  Z.Open(&Archive, zmRead);
  ASSERT_EQ(Z.GetFileCount(), 1);
  EXPECT_EQ(Z.GetFileName(0), L"büyük.txt");
  EXPECT_EQ(Z.GetFileInfo(0).UncompressedSize, 5u);
  TBytes B;
  Z.Read(0, B);
  EXPECT_EQ(B, (TBytes{'h', 'e', 'l', 'l', 'o'}));
}

TEST_F(ZipFile, WritesZip64EndRecordsForManyEntries) {
  const Integer Count = 70000;  // more than a plain end record can count
  TMemoryStream Archive;
  {
    TZipFile Z;
    Z.Open(&Archive, zmWrite);
    // The data is the low byte of the index: entry 69999 holds 69999 mod 256 = 111, so a mixed-up
    // lookup is likely to show.
    for (Integer I = 0; I < Count; ++I) Z.Add(TBytes{Byte(I)}, L"d/" + IntToStr(I), zcStored);
  }
  const TBytes Bytes = StreamBytes(Archive);
  // An end record without a comment is exactly 22 bytes and closes the file. The signature check
  // confirms that End points at it before its fields are read.
  const Byte* End = Bytes.data() + Bytes.size() - 22;
  ASSERT_EQ(End[0] | End[1] << 8 | End[2] << 16 | End[3] << 24, 0x06054B50);
  EXPECT_EQ(End[10] | End[11] << 8, 0xFFFF) << "the count is in the ZIP64 record";
  TZipFile Z;
  Archive.SetPosition(0);
  Z.Open(&Archive, zmRead);
  ASSERT_EQ(Z.GetFileCount(), Count);
  TBytes B;
  Z.Read(L"d/69999", B);
  EXPECT_EQ(B, TBytes{Byte(69999)});
}

// A stream as long as it is written, which keeps only the blocks that hold more than zeros: an
// archive past 4 GB of zeros fits in memory.
class THoleStream : public TStream {
  DECLARE_CLASS(THoleStream, TStream)
 public:
  using TStream::Read;
  using TStream::Write;
  // The rule of this class: a block missing from FBlocks is all zeros, and one that is present has
  // exactly this many bytes.
  static constexpr Int64 Block = 64 * 1024;
  Integer Read(void* Buffer, Integer Count) override {
    // Computed in 64 bits, because the remaining length can pass 4 GB; the minimum with Count
    // makes the result fit an Integer. A position past the end gives 0, not a negative count.
    Integer N = Integer(std::max<Int64>(0, std::min<Int64>(Count, FSize - FPosition)));
    Byte* Out = static_cast<Byte*>(Buffer);
    for (Integer Done = 0; Done < N;) {
      const Int64 At = FPosition + Done, Index = At / Block, Offset = At % Block;
      // Cuts the request at block borders: 10 bytes from position 65530 become 6 from block 0 and
      // 4 from block 1.
      const Integer Part = Integer(std::min<Int64>(N - Done, Block - Offset));
      auto Found = FBlocks.find(Index);
      if (Found == FBlocks.end()) std::fill(Out + Done, Out + Done + Part, Byte(0));
      else std::copy_n(Found->second.data() + Offset, Part, Out + Done);
      Done += Part;
    }
    FPosition += N;
    return N;
  }
  Integer Write(const void* Buffer, Integer Count) override {
    const Byte* In = static_cast<const Byte*>(Buffer);
    for (Integer Done = 0; Done < Count;) {
      const Int64 At = FPosition + Done, Index = At / Block, Offset = At % Block;
      const Integer Part = Integer(std::min<Int64>(Count - Done, Block - Offset));
      auto Found = FBlocks.find(Index);
      // Zeros may be dropped only where no block exists yet. Over an existing block they have to
      // be copied, or the older bytes would show through.
      if (Found != FBlocks.end() || std::any_of(In + Done, In + Done + Part, [](Byte B) { return B != 0; })) {
        TBytes& B = FBlocks[Index];
        // A new block is filled with zeros around the part being written; an existing one already
        // has this size and stays as it is.
        B.resize(size_t(Block));
        std::copy_n(In + Done, Part, B.data() + Offset);
      }
      Done += Part;
    }
    FPosition += Count;
    // Going back to overwrite earlier bytes must not shorten the stream, so the size only grows
    // here.
    FSize = std::max(FSize, FPosition);
    return Count;
  }
  Int64 Seek(Int64 Offset, TSeekOrigin Origin) override {
    // The position is not held to the size. Writing after a seek past the end leaves a gap that
    // reads as zeros, as no block exists for it.
    FPosition = Origin == soBeginning ? Offset : Origin == soCurrent ? FPosition + Offset : FSize + Offset;
    return FPosition;
  }
  Int64 GetSize() override { return FSize; }
  void SetSize(Int64 NewSize) override { FSize = NewSize; }

 private:
  std::map<Int64, TBytes> FBlocks;
  Int64 FPosition = 0, FSize = 0;
};

// Size zero bytes.
class TZeroStream : public TStream {
  DECLARE_CLASS(TZeroStream, TStream)
 public:
  explicit TZeroStream(Int64 Size) : FSize(Size) {}
  using TStream::Read;
  using TStream::Write;
  // Produces its bytes on demand, so a source of over 4 GB takes no memory. The end is handled as
  // in THoleStream, by returning fewer bytes and then 0.
  Integer Read(void* Buffer, Integer Count) override {
    const Integer N = Integer(std::max<Int64>(0, std::min<Int64>(Count, FSize - FPosition)));
    std::memset(Buffer, 0, size_t(N));
    FPosition += N;
    return N;
  }
  Integer Write(const void*, Integer) override { return 0; }
  Int64 Seek(Int64 Offset, TSeekOrigin Origin) override {
    FPosition = Origin == soBeginning ? Offset : Origin == soCurrent ? FPosition + Offset : FSize + Offset;
    return FPosition;
  }
  Int64 GetSize() override { return FSize; }

 private:
  Int64 FSize, FPosition = 0;
};

// The product folder's backup can pass 4 GB: an entry of that size, and one whose data starts
// beyond it, need the ZIP64 records.
TEST_F(ZipFile, WritesZip64ForAnEntryPast4GB) {
  // 4294979641 bytes, more than 32 bits can hold, so the sizes of this entry and the offset of the
  // one after it both need 64-bit fields.
  const Int64 Big = 0x100000000LL + 12345;
  THoleStream Archive;
  {
    TZipFile Z;
    Z.Open(&Archive, zmWrite);
    Z.Add(TBytes{'a'}, L"önce.txt", zcStored);
    TZeroStream Zeros(Big);
    Z.Add(&Zeros, L"veri/büyük.bin", zcStored);
    Z.Add(TBytes{'s', 'o', 'n'}, L"sonra.txt", zcStored);
  }
  Archive.SetPosition(0);
  TZipFile Z;
  Z.Open(&Archive, zmRead);
  ASSERT_EQ(Z.GetFileNames(), (std::vector<String>{L"önce.txt", L"veri/büyük.bin", L"sonra.txt"}));
  EXPECT_EQ(Z.GetFileInfo(1).UncompressedSize, UInt64(Big));
  EXPECT_EQ(Z.GetFileInfo(1).CompressedSize, UInt64(Big));
  EXPECT_GT(Z.GetFileInfo(2).LocalHeaderOffset, UInt64(Big));
  TStream* Raw = nullptr;
  TZipHeader Local;
  Z.Read(1, Raw, Local);
  // This form of Read hands out a new stream that the caller has to delete; it reads from Archive,
  // which therefore has to outlive it.
  std::unique_ptr<TStream> Entry(Raw);
  // 4 bytes of id and length and two 8-byte sizes make 20. The assertion also guards the two
  // indexed bytes below.
  ASSERT_GE(Local.ExtraField.size(), 20u);
  EXPECT_EQ(Local.ExtraField[0] | Local.ExtraField[1] << 8, 0x0001) << "sizes in the local ZIP64 record";
  TBytes B;
  Z.Read(2, B);
  EXPECT_EQ(B, (TBytes{'s', 'o', 'n'}));
  Z.Read(0, B);
  EXPECT_EQ(B, TBytes{'a'});
}

TEST_F(ZipFile, RejectsEntriesThatLeaveTheTargetFolder) {
  // Parent folders with either slash, rooted, drive and network paths, and a colon, which on NTFS
  // names a stream within a file. The forms with a blank or three dots are there because Windows
  // trims dots and blanks from the end of a name, so what looks harmless may become another path.
  const wchar_t* Escaping[] = {
      L"../evil.txt", L"a/../../evil.txt", L"..\\evil.txt", L"a\\..\\..\\evil.txt", L"/evil.txt",
      L"\\evil.txt", L"C:/evil.txt", L"C:evil.txt", L"ok.txt:evil", L"a/.. /evil.txt", L"a/.../evil.txt",
      L"\\\\server\\share\\evil.txt", L"..",
  };
  // One level below Root, so that an entry climbing out by one folder would land in Root, where
  // the listing shows it.
  const String Target = Root + L"hedef\\";
  for (const wchar_t* Name : Escaping) {
    SCOPED_TRACE(UTF8Encode(Name));
    TMemoryStream Archive;
    {
      TZipFile Z;
      Z.Open(&Archive, zmWrite);
      Z.Add(TBytes{'o', 'k'}, L"good.txt");
      // The writer takes these names as they are; the refusal tested here belongs to extraction.
      Z.Add(TBytes{'x'}, Name);
      Z.Add(TBytes{'o', 'k'}, L"later.txt");
    }
    Archive.SetPosition(0);
    TZipFile Z;
    Z.Open(&Archive, zmRead);
    EXPECT_THROW(Z.Extract(1, Target), EZipException);
    EXPECT_THROW(Z.ExtractAll(Target), EZipException);
    // The entry before it was written, nothing of the bad one anywhere, and the extraction stopped.
    EXPECT_EQ(Listing(ExcludeTrailingPathDelimiter(Root)), (std::vector<String>{L"hedef\\", L"hedef\\good.txt"}));
    EXPECT_FALSE(FileExists(L"C:\\evil.txt"));
  }
}

// A part of an entry's path that Windows would take for a device or change (in any folder of the
// path) is refused before anything is written for it, saying why; the device is never opened.
TEST_F(ZipFile, RejectsNamesWindowsDoesNotKeep) {
  // Why is the end of the exception's message, so a name refused for the wrong reason fails too.
  // The superscript two is among the cases because Windows counts it as a digit in port names.
  const struct {
    const wchar_t* Name;
    const wchar_t* Why;
  } Cases[] = {
      {L"CON", L"names a device"},
      {L"bin/NUL", L"names a device"},
      {L"COM1", L"names a device"},
      {L"aux.txt", L"names a device"},
      {L"bin/LPT1.log", L"names a device"},
      {L"Nul/a.txt", L"names a device"},
      {L"lpt\u00B2", L"names a device"},
      {L"notes.txt.", L"ends in a dot or blank"},
      {L"notes.txt ", L"ends in a dot or blank"},
      {L"klasör./a.txt", L"ends in a dot or blank"},
      {L"a<b.txt", L"holds a character Windows refuses"},
      {L"a|b/c.txt", L"holds a character Windows refuses"},
  };
  const String Target = Root + L"hedef\\";
  for (const auto& C : Cases) {
    SCOPED_TRACE(UTF8Encode(C.Name));
    TMemoryStream Archive;
    {
      TZipFile Z;
      Z.Open(&Archive, zmWrite);
      Z.Add(TBytes{'o', 'k'}, L"good.txt");
      Z.Add(TBytes{'x'}, C.Name);
    }
    Archive.SetPosition(0);
    TZipFile Z;
    Z.Open(&Archive, zmRead);
    // Creates the target and one good file, so that the listing after the refused entry is the
    // same in each case.
    Z.Extract(0, Target);
    // A try block instead of EXPECT_THROW, because the message is compared as well; getting past
    // Extract is reported as a failure.
    try {
      Z.Extract(1, Target);
      ADD_FAILURE() << "extracted";
    } catch (const EZipException& E) {
      EXPECT_EQ(E.Message(), L"Invalid zip entry name: \"" + String(C.Name) + L"\" " + C.Why);
    }
    // The name check can be called on its own, without an archive, and has to refuse the same
    // names.
    EXPECT_THROW(TZipFile::SafeEntryPath(C.Name), EZipException);
    EXPECT_EQ(Listing(ExcludeTrailingPathDelimiter(Root)), (std::vector<String>{L"hedef\\", L"hedef\\good.txt"}));
    // Removed so that the next case has to write it anew and cannot pass on a leftover.
    DeleteFile(Target + L"good.txt");
  }
  // Their neighbours are names like any other.
  for (const wchar_t* Name : {L"CONSOLE.txt", L"com10", L"bin/nul_", L"a.con", L".gizli"})
    EXPECT_NO_THROW(TZipFile::SafeEntryPath(Name)) << UTF8Encode(Name);
}

// A source that fails while it is read never ends as an entry cut short that reads as whole.
TEST_F(ZipFile, AddingFromASourceThatFailsRaises) {
  // Gives out the first 1000 bytes and then fails with -1, although its size still says 5000. A
  // read is cut to end at 1000: 900 bytes asked for at position 600 give 400.
  class TFailingStream : public TMemoryStream {
   public:
    using TMemoryStream::Read;
    Integer Read(void* Buffer, Integer Count) override {
      if (GetPosition() >= 1000) return -1;
      return TMemoryStream::Read(Buffer, std::min<Integer>(Count, Integer(1000 - GetPosition())));
    }
  };
  for (TZipCompression Method : {zcStored, zcDeflate}) {
    SCOPED_TRACE(Method);
    TFailingStream Source;
    const TBytes Data = Pattern(5000, 9);
    Source.WriteBuffer(Data.data(), Integer(Data.size()));
    Source.SetPosition(0);
    TMemoryStream Archive;
    TZipFile Z;
    Z.Open(&Archive, zmWrite);
    // The source's own read error has to reach the caller, not an EZipException and not a quiet
    // end of data.
    EXPECT_THROW(Z.Add(&Source, L"kesik.bin", Method), EReadError);
  }
}

TEST_F(ZipFile, ExtractsOnlyTheNameWithoutSubfolders) {
  TMemoryStream Archive;
  {
    TZipFile Z;
    Z.Open(&Archive, zmWrite);
    Z.Add(TBytes{'1'}, L"a/b/c.txt");
  }
  Archive.SetPosition(0);
  TZipFile Z;
  Z.Open(&Archive, zmRead);
  // With false as the last argument the folders of the entry's path are dropped, so "a/b/c.txt"
  // lands directly in the target.
  Z.Extract(L"a/b/c.txt", Root + L"flat", false);
  EXPECT_EQ(Listing(Root + L"flat"), std::vector<String>{L"c.txt"});
}

TEST_F(ZipFile, EmptyEntryReportsPositionZero) {
  TMemoryStream Archive;
  {
    TZipFile Z;
    Z.Open(&Archive, zmWrite);
    Z.Add(TBytes{}, L"bos.txt", zcDeflate);
  }
  Archive.SetPosition(0);
  TZipFile Z;
  Z.Open(&Archive, zmRead);
  // An entry without data has no block to report, yet a caller still gets one event, and the file
  // is created with a size of 0.
  std::vector<std::pair<Int64, UInt64>> Events;  // position, the header's size
  Z.SetOnProgress([&](TObject* Sender, const String&, const TZipHeader& Header, Int64 Position) {
    EXPECT_EQ(Sender, &Z);
    Events.emplace_back(Position, Header.UncompressedSize);
  });
  Z.ExtractAll(Root);
  EXPECT_EQ(Events, (std::vector<std::pair<Int64, UInt64>>{{0, 0}}));
  EXPECT_TRUE(FileExists(Root + L"bos.txt"));
  EXPECT_EQ(FileSize(Root + L"bos.txt"), 0);
}

TEST_F(ZipFile, ReportsProgressPerBlock) {
  const TBytes Data = Pattern(1000 * 1000, 3);
  TMemoryStream Archive;
  {
    TZipFile Z;
    Z.Open(&Archive, zmWrite);
    Z.Add(Data, L"big.bin");
  }
  Archive.SetPosition(0);
  TZipFile Z;
  Z.Open(&Archive, zmRead);
  std::vector<Int64> Positions;
  Z.SetOnProgress([&](TObject*, const String&, const TZipHeader&, Int64 Position) { Positions.push_back(Position); });
  Z.ExtractAll(Root);
  // The start, at least one position between and the end. It asserts because front() and back()
  // below are undefined on an empty vector.
  ASSERT_GE(Positions.size(), 3u);
  EXPECT_EQ(Positions.front(), 0);
  EXPECT_EQ(Positions.back(), Int64(Data.size()));
  EXPECT_TRUE(std::is_sorted(Positions.begin(), Positions.end()));
  EXPECT_EQ(FileBytes(Root + L"big.bin"), Data);
}

// Adding reports too, so that a caller can show a large entry's progress and stay responsive.
TEST_F(ZipFile, ReportsProgressPerBlockWhileAdding) {
  const TBytes Data = Pattern(1000 * 1000, 5);
  for (TZipCompression Compression : {zcStored, zcDeflate}) {
    SCOPED_TRACE(Compression == zcStored ? "stored" : "deflate");
    TMemoryStream Archive;
    TZipFile Z;
    Z.Open(&Archive, zmWrite);
    std::vector<Int64> Positions;
    std::vector<String> Names;
    Z.SetOnProgress([&](TObject* Sender, const String& Name, const TZipHeader& Header, Int64 Position) {
      EXPECT_EQ(Sender, &Z);
      // The full size has to be in the header from the first call on, so that a caller can turn
      // positions into a percentage.
      EXPECT_EQ(Header.UncompressedSize, UInt64(Data.size()));
      Positions.push_back(Position);
      Names.push_back(Name);
    });
    Z.Add(Data, L"klasör/büyük.bin", Compression);
    ASSERT_GE(Positions.size(), 3u);
    EXPECT_EQ(Positions.front(), 0);
    EXPECT_EQ(Positions.back(), Int64(Data.size()));
    EXPECT_TRUE(std::is_sorted(Positions.begin(), Positions.end()));
    EXPECT_EQ(Names.front(), L"klasör/büyük.bin");
    // The directory is written on closing; before that the reader would find no end record in the
    // stream.
    Z.Close();
    Archive.SetPosition(0);
    TZipFile R;
    R.Open(&Archive, zmRead);
    R.ExtractAll(Root);
    EXPECT_EQ(FileBytes(Root + L"klasör\\büyük.bin"), Data);
  }
}

TEST_F(ZipFile, CorruptDataFailsItsCheckAndLeavesNoFile) {
  for (TZipCompression Compression : {zcStored, zcDeflate}) {
    SCOPED_TRACE(Compression == zcStored ? "stored" : "deflate");
    TMemoryStream Archive;
    {
      TZipFile Z;
      Z.Open(&Archive, zmWrite);
      // Pattern data hardly shrinks, so an offset of 2000 behind the 30-byte header and the 5-byte
      // name falls within the data for either method.
      Z.Add(Pattern(5000, 4), L"a.bin", Compression);
    }
    // A byte in the middle of the entry's data.
    static_cast<Byte*>(Archive.GetMemory())[30 + 5 + 2000] ^= 0x55;
    Archive.SetPosition(0);
    TZipFile Z;
    Z.Open(&Archive, zmRead);
    EXPECT_THROW(Z.ExtractAll(Root), EZipException);
    // The checksum can be judged only after the data has gone through, so a file already begun has
    // to be deleted again.
    EXPECT_FALSE(FileExists(Root + L"a.bin"));
    TBytes B;
    EXPECT_THROW(Z.Read(0, B), EZipException);
  }
}

TEST_F(ZipFile, BrokenArchivesDoNotOpen) {
  TMemoryStream Good;
  {
    TZipFile Z;
    Z.Open(&Good, zmWrite);
    Z.Add(Pattern(3000, 5), L"a.bin");
  }
  const TBytes Whole = StreamBytes(Good);
  struct Case {
    const char* What;
    TBytes Bytes;
  };
  TBytes BadDirectory = Whole;
  // Counted from the end: 22 bytes of end record, then the single directory record of 46 bytes and
  // its name, which leads to that record's first byte.
  BadDirectory[Whole.size() - 22 - 46 - 5] ^= 0xFF;  // the central record's signature (its name is 5 bytes)
  TBytes BadOffset = Whole;
  // Byte 19 is the highest of the little-endian offset at 16 to 19, so an offset of about 3000
  // turns into one of over 2 GB.
  BadOffset[Whole.size() - 22 + 19] = 0x7F;      // the directory's offset far past the end
  const Case Cases[] = {
      {"empty", {}},
      {"not a zip", TBytes(100, 'x')},
      {"cut short", TBytes(Whole.begin(), Whole.begin() + Whole.size() / 2)},
      {"bad central record", BadDirectory},
      {"bad directory offset", BadOffset},
  };
  for (const auto& C : Cases) {
    TBytesStream S(C.Bytes);
    TZipFile Z;
    EXPECT_THROW(Z.Open(&S, zmRead), EZipException) << C.What;
    // A failed Open must not leave the object half open.
    EXPECT_EQ(Z.GetMode(), zmClosed) << C.What;
  }
  const String Name = Root + L"junk.zip";
  {
    TFileStream F(Name, fmCreate);
    // Only the signature of an end record, without the 18 bytes that have to follow it.
    F.WriteBuffer("PK\x05\x06", 4);
  }
  EXPECT_FALSE(TZipFile::IsValid(Name));
  EXPECT_FALSE(TZipFile::IsValid(Root + L"missing.zip"));
}

TEST_F(ZipFile, EntryStreamReadsInPieces) {
  const TBytes Data = Pattern(300 * 1000, 6);
  TMemoryStream Archive;
  {
    TZipFile Z;
    Z.Open(&Archive, zmWrite);
    Z.Add(Data, L"p.bin");
  }
  Archive.SetPosition(0);
  TZipFile Z;
  Z.Open(&Archive, zmRead);
  TStream* Raw = nullptr;
  TZipHeader Local;
  Z.Read(L"p.bin", Raw, Local);
  std::unique_ptr<TStream> S(Raw);
  EXPECT_EQ(Local.FileName, (TBytes{'p', '.', 'b', 'i', 'n'}));
  EXPECT_EQ(S->GetSize(), Int64(Data.size()));
  TBytes Back;
  // An odd size, so that reads do not line up with block borders inside the stream: 300000 bytes
  // are 386 full pieces and a last one of 78.
  Byte Piece[777];
  for (Integer N; (N = S->Read(Piece, sizeof(Piece))) > 0;) Back.insert(Back.end(), Piece, Piece + N);
  EXPECT_EQ(Back, Data);
}

// ---- Hostile archives ---------------------------------------------------------------------------

// An archive in memory made by the writer.
TBytes MadeArchive(const std::vector<Entry>& Entries, TZipCompression Compression = zcDeflate) {
  // The inner scope matters: the writer's destructor completes the archive before its bytes are
  // copied.
  TMemoryStream M;
  {
    TZipFile Z;
    Z.Open(&M, zmWrite);
    for (const auto& E : Entries) Z.Add(E.Data, E.Name, Compression);
  }
  return StreamBytes(M);
}

// Overwrites four bytes in little-endian order without changing the length. At + 3 has to lie
// within B, which is not checked.
void Put32At(TBytes& B, size_t At, Cardinal V) {
  for (int I = 0; I < 4; ++I) B[At + size_t(I)] = Byte(V >> (8 * I));
}

// Where the central directory of a plain archive starts (its end record has no comment).
size_t DirectoryStart(const TBytes& B) {
  // The end record is the last 22 bytes, and the directory's offset stands at byte 16 of it.
  const size_t End = B.size() - 22;
  return size_t(B[End + 16]) | size_t(B[End + 17]) << 8 | size_t(B[End + 18]) << 16 | size_t(B[End + 19]) << 24;
}

// One archive of a single entry whose central record stands Count times, all pointing at the one
// local header: every record extracts the same data again.
TBytes OverlappingArchive(size_t EntrySize, size_t Count) {
  const TBytes One = MadeArchive({{L"a.bin", TBytes(EntrySize, 0)}});
  // With a single entry the whole directory is one record, so its length is what lies between Dir
  // and the end record.
  const size_t Dir = DirectoryStart(One), Record = One.size() - 22 - Dir;
  TBytes B(One.begin(), One.begin() + Dir);
  for (size_t I = 0; I < Count; ++I) B.insert(B.end(), One.begin() + Dir, One.begin() + Dir + Record);
  TBytes End(One.end() - 22, One.end());
  // Only the low bytes of the two counts are set, so Count must not pass 255. The directory's
  // offset stays right, because the directory still starts at Dir.
  End[8] = End[10] = Byte(Count);
  // The directory's size grows with the copies: a record of 46 + 5 = 51 bytes standing 8 times
  // makes 408.
  Put32At(End, 12, Cardinal(Record * Count));
  B.insert(B.end(), End.begin(), End.end());
  return B;
}

// The first central record with 32-bit fields replaced (16 CRC, 20 compressed size, 24
// uncompressed size, 42 local header offset).
TBytes WithCentralFields(const std::vector<Entry>& Entries, TZipCompression Compression,
                         std::initializer_list<std::pair<size_t, Cardinal>> Fields) {
  // The local header keeps its true values, so the two descriptions of the entry contradict each
  // other afterwards.
  TBytes B = MadeArchive(Entries, Compression);
  for (const auto& [Field, V] : Fields) Put32At(B, DirectoryStart(B) + Field, V);
  return B;
}

TEST_F(ZipFile, HostileArchivesFailWithoutWritingOrAllocatingWhatTheyClaim) {
  const TBytes Small = Pattern(3000, 7);
  struct Case {
    const char* What;
    TBytes Archive;
  };
  // For the stored cases the data runs from 35 to 3035, where the directory starts. A size of 3010
  // therefore reaches 10 bytes into it, and an offset of 30 + 5 + 3000 points exactly at it.
  const Case Cases[] = {
      // 2 GB claimed by a file of about a hundred bytes.
      {"uncompressed size claims 2 GB", WithCentralFields({{L"a.bin", Small}}, zcDeflate, {{24, 0x7FFFFFFF}})},
      {"inflates past its declared size", WithCentralFields({{L"a.bin", Small}}, zcDeflate, {{24, 1000}})},
      {"eight entries over one local header", OverlappingArchive(4 << 20, 8)},
      {"two entries over one local header", OverlappingArchive(1000, 2)},
      {"stored data running into the directory",
       WithCentralFields({{L"a.bin", Small}}, zcStored, {{20, 3010}, {24, 3010}})},
      {"local header inside the directory",
       WithCentralFields({{L"a.bin", Small}}, zcStored, {{42, Cardinal(30 + 5 + Small.size())}})},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TBytesStream S(C.Archive);
    TZipFile Z;
    bool Opened = false;
    // An archive may be refused on opening or only when its entries are read. Both are accepted,
    // but a refusal on opening has to say that the file is invalid.
    try {
      Z.Open(&S, zmRead);
      Opened = true;
    } catch (const EZipException& E) {
      EXPECT_NE(E.Message().find(L"Invalid zip file"), String::npos) << UTF8Encode(E.Message());
    }
    if (!Opened) continue;
    const String Target = Root + L"out";
    EXPECT_THROW(Z.ExtractAll(Target), EZipException);
    // Whatever was written before the failure is no more than one entry's real data.
    Int64 Written = 0;
    for (const String& F : Listing(Target))
      if (F.back() != L'\\') Written += FileSize(Target + L"\\" + F);
    // 4 MB is the size of the largest entry here; eight overlapping records written out in full
    // would come to 32 MB.
    EXPECT_LE(Written, Int64(4 << 20));
    for (Integer I = 0; I < Z.GetFileCount(); ++I) {
      TBytes B;
      // With overlapping records the first one has to fail too, not just the later ones that
      // repeat it.
      EXPECT_THROW(Z.Read(I, B), EZipException);
    }
    // The next case uses the same folder and would count these files as its own.
    RemoveTree(Target);
  }
}

// The counterpart to the overlap cases: an entry ending exactly where the next one or the
// directory begins is valid, so the bounds check must not be off by one.
TEST_F(ZipFile, EntriesSideBySideStillRead) {
  // Stored, deflated and empty entries back to back, the last one against the directory.
  const std::vector<Entry> Entries = {{L"a", Pattern(10, 1)}, {L"b", {}}, {L"c", Pattern(70000, 2)}, {L"d", {}}};
  for (TZipCompression Compression : {zcStored, zcDeflate}) {
    TBytesStream S(MadeArchive(Entries, Compression));
    TZipFile Z;
    Z.Open(&S, zmRead);
    for (Integer I = 0; I < Z.GetFileCount(); ++I) {
      TBytes B;
      Z.Read(I, B);
      EXPECT_EQ(B, Entries[size_t(I)].Data);
    }
  }
}

// Reads every entry of every archive into memory; what reads must be what the header says, and
// all of it together no more than deflate can make of the archive's bytes.
TEST(ZipFuzz, ArchivesReadOrFailCleanly) {
  // Valid archives of several shapes to start from: both methods, a folder entry, highly
  // compressible data and ZIP64 records.
  std::vector<TBytes> Seeds = {
      MadeArchive({{L"a.txt", FuzzBytes("Merhaba")}, {L"klasör/ılık.bin", Pattern(5000, 3)}, {L"boş/", {}}}),
      MadeArchive({{L"s.bin", Pattern(2000, 4)}, {L"z.bin", TBytes(3000, 0)}}, zcStored),
      MadeArchive({{L"zeros.bin", TBytes(200000, 0)}}),
      Zip64Archive("büyük.txt", "hello"),
  };
  TFuzzSuite Suite{"zip", Seeds, 8000, 0x8CB92BA72F3D8DD7ULL};
  Suite.Hostile = {WithCentralFields({{L"a.bin", Pattern(3000, 7)}}, zcDeflate, {{24, 0x7FFFFFFF}}),
                   OverlappingArchive(4 << 20, 8)};
  Fuzz(Suite, [](const TBytes& Data) {
    TBytesStream S(Data);
    TZipFile Z;
    // Not caught here, unlike the reads below, so an archive refused on opening ends the run
    // through the harness.
    Z.Open(&S, zmRead);
    UInt64 Total = 0;
    for (Integer I = 0; I < Z.GetFileCount(); ++I) {
      TBytes B;
      try {
        Z.Read(I, B);
      } catch (const EZipException&) {
        // One unreadable entry does not end the run; those after it are still read and counted.
        continue;
      }
      EXPECT_EQ(B.size(), Z.GetFileInfo(I).UncompressedSize);
      Total += B.size();
    }
    // Deflate reaches at most about 1032 to 1, so 1100 is above anything honest data can give, and
    // the constant leaves room for tiny inputs: 1000 bytes may yield 1165536. Overlapping entries
    // read more than once would break the limit.
    EXPECT_LE(Total, UInt64(Data.size()) * 1100 + 65536) << "more came out than the archive holds";
  });
}

}  // namespace
