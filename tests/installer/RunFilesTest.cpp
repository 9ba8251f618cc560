// The self-update's exchange of the running program, reached directly: what it writes and what it
// takes back, each through the handles it proved.
#include <gtest/gtest.h>

#include <algorithm>

#include "installer/InstallerTestUtil.h"
#include "installer/RunFiles.h"

using namespace insttest;

namespace {

// The names in Folder, sorted; a passing file's drawn part as "*".
std::vector<String> NamesIn(const String& Folder) {
  std::vector<String> Names;
  WIN32_FIND_DATAW Found;
  HANDLE Search = FindFirstFileW((Folder + L"\\*").c_str(), &Found);
  if (Search == INVALID_HANDLE_VALUE) return Names;
  do {
    String Name = Found.cFileName;
    if (Name == L"." || Name == L"..") continue;
    if (Name.starts_with(L"Qal.exe.") && Name.ends_with(L".yeni")) Name = L"Qal.exe.*.yeni";
    Names.push_back(Name);
  } while (FindNextFileW(Search, &Found));
  FindClose(Search);
  std::sort(Names.begin(), Names.end());
  return Names;
}

void WriteThrough(void* Handle, const std::string& Bytes) {
  Cardinal Error = 0;
  ASSERT_TRUE(WriteHeld(Handle, Bytes.data(), Bytes.size(), Error)) << Error;
}

// The running program goes aside to "123.exe" only once the new one is whole, its digest handed on;
// taken back, it has its name again, and "Qal.exe" goes only as the file the exchange named so: one
// put in its place since is someone else's and stays.
TEST(QalProgramExchange, TakenBackItRemovesOnlyItsOwnNewProgram) {
  const struct {
    const char* What;
    bool ReplacedSince;
    std::vector<String> After;
  } Cases[] = {
      {"its new program as it left it", false, {L"calisan.exe"}},
      {"its new program replaced since", true, {L"Qal.exe", L"calisan.exe"}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TScratchFolder Folder(L"exchange");
    WriteText(Folder / L"calisan.exe", L"eski program");
    {
      TProgramExchange Exchange;
      Exchange.Begin(Folder / L"calisan.exe");
      EXPECT_EQ(NamesIn(Folder.Path()), (std::vector<String>{L"Qal.exe.*.yeni", L"calisan.exe"}));
      WriteThrough(Exchange.NewFile(), "yeni program");
      TDigest Digest{};
      ASSERT_TRUE(Exchange.Exchange(Digest));
      EXPECT_EQ(Digest, Sha256Of("eski program"));
      EXPECT_EQ(NamesIn(Folder.Path()), (std::vector<String>{L"123.exe", L"Qal.exe", L"Qal.exe.*.yeni"}));
      Exchange.Release();
      EXPECT_EQ(NamesIn(Folder.Path()), (std::vector<String>{L"123.exe", L"Qal.exe"}));
      EXPECT_EQ(ReadBytes(Folder / L"Qal.exe"), "yeni program");
      if (C.ReplacedSince) {
        ASSERT_TRUE(DeleteFileW((Folder / L"Qal.exe").c_str()));
        WriteText(Folder / L"Qal.exe", L"başkasının");
      }
      EXPECT_EQ(Exchange.Undo(), L"");
    }
    EXPECT_EQ(NamesIn(Folder.Path()), C.After);
    EXPECT_EQ(ReadText(Folder / L"calisan.exe"), L"eski program");
    if (C.ReplacedSince) EXPECT_EQ(ReadText(Folder / L"Qal.exe"), L"başkasının");
  }
}

// A running program that cannot go aside (an item holds "123.exe") changes nothing: the exchange
// says so, and its passing file goes with it.
TEST(QalProgramExchange, WhereTheRunningProgramCannotGoAsideNothingChanges) {
  TScratchFolder Folder(L"exchange-held");
  WriteText(Folder / L"calisan.exe", L"eski program");
  WriteText(Folder / L"123.exe", L"kullanıcının");
  {
    TProgramExchange Exchange;
    Exchange.Begin(Folder / L"calisan.exe");
    WriteThrough(Exchange.NewFile(), "yeni program");
    TDigest Digest{};
    EXPECT_FALSE(Exchange.Exchange(Digest));
    EXPECT_EQ(Exchange.Undo(), L"");
  }
  EXPECT_EQ(NamesIn(Folder.Path()), (std::vector<String>{L"123.exe", L"calisan.exe"}));
  EXPECT_EQ(ReadText(Folder / L"123.exe"), L"kullanıcının");
  EXPECT_EQ(ReadText(Folder / L"calisan.exe"), L"eski program");
}

}  // namespace
