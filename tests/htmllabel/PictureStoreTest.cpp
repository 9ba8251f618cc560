/*
 * Loads pictures made in memory or written to temporary files and checks what THTMLPicture, its
 * cache and TPictureStore report and draw. Bytes from the fixtures usually go through LoadStored
 * into a picture, whose size, frames and kept data are then read, or which is drawn on a white
 * TStoreScreen where a changed pixel proves drawing. The address tests go through LoadFromURL
 * instead, and partly through PictureFileURLPath, which turns an address into a local path or
 * refuses it. Some state belongs to the whole process: the decode counter, the current folder and
 * the running of GDI+. Tests that read or change it therefore compare with an earlier value or put
 * it back before they end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <random>

#include "framework/Controls.h"
#include "framework/Graphics.h"
#include "framework/StrUtils.h"
#include "framework/SysUtils.h"
#include "framework/WinShell.h"
#include "htmllabel/GdipObjects.h"
#include "htmllabel/PictureFixtures.h"
#include "htmllabel/PictureStore.h"

namespace {

// Writing leaves the stream at its end, so it is rewound before the picture reads it. The stream
// dies on return, yet tests ask for GetDatastream afterwards, so the picture has to keep its own
// bytes. Empty data skips the write and loads a stream of size 0.
void LoadStored(THTMLPicture& Pic, const fixtures::TData& D) {
  TMemoryStream M;
  if (!D.empty()) M.WriteBuffer(D.data(), Integer(D.size()));
  M.SetPosition(0);
  Pic.LoadFromStream(&M);
}

// A white 24-bit bitmap to draw on. White is the mark of "nothing drawn here", so pictures meant
// to be seen need another colour at the pixels that are tested.
struct TStoreScreen {
  TBitmap Bmp;
  TStoreScreen(Integer W, Integer H) {
    Bmp.SetPixelFormat(pf24bit);
    Bmp.SetSize(W, H);
    Bmp.GetCanvas()->GetBrush()->SetColor(clWhite);
    Bmp.GetCanvas()->FillRect(Rect(0, 0, W, H));
  }
  TCanvas* Canvas() { return Bmp.GetCanvas(); }
  // Compares exactly and stops at the first other colour, so even one faintly tinted pixel counts
  // as drawing.
  bool AllWhite() {
    for (Integer Y = 0; Y < Bmp.GetHeight(); ++Y)
      for (Integer X = 0; X < Bmp.GetWidth(); ++X)
        if (Canvas()->GetPixel(X, Y) != clWhite) return false;
    return true;
  }
};

// Writes the bytes below the temporary folder and returns the full path. GetTempPathW ends its
// answer with a backslash, so the name is simply appended; a name with folders in it needs those
// folders made first. The file is closed when F goes out of scope, before the caller opens it, and
// the caller deletes it.
String TempFile(const String& Name, const fixtures::TData& D) {
  wchar_t Dir[MAX_PATH];
  GetTempPathW(MAX_PATH, Dir);
  String Path = String(Dir) + Name;
  TFileStream F(Path, fmCreate);
  F.WriteBuffer(D.data(), Integer(D.size()));
  return Path;
}

}  // namespace

TEST(HTMLPicture, EveryFormatLoadsAndDraws) {
  struct {
    const char* Name;
    fixtures::TData Data;
    Integer Width, Height;
  } Cases[] = {
      {"png", fixtures::Png(7, 5, 0xFF0000FF), 7, 5},
      {"jpeg", fixtures::Jpeg(8, 8, 0xFF0000FF), 8, 8},
      {"bmp", fixtures::Bmp(6, 4, 0x0000FF), 6, 4},
      {"ico", fixtures::Ico(16, 16), 16, 16},
      {"gif", fixtures::ThreeFrameGif(), 16, 12},
  };
  for (auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    THTMLPicture Pic;
    EXPECT_TRUE(Pic.GetEmpty());
    LoadStored(Pic, C.Data);
    EXPECT_FALSE(Pic.GetEmpty());
    EXPECT_EQ(Pic.GetWidth(), C.Width);
    EXPECT_EQ(Pic.GetHeight(), C.Height);
    TStoreScreen Screen(20, 20);
    // The target covers 0 to 15 both ways on a 20 x 20 screen. Pixel (2, 2) lies inside even the
    // smallest picture, 6 x 4, whether or not it is scaled; (18, 18) lies outside the target and
    // must stay white.
    Pic.Draw(Screen.Canvas(), Rect(0, 0, 16, 16));
    EXPECT_NE(Screen.Canvas()->GetPixel(2, 2), clWhite);
    EXPECT_EQ(Screen.Canvas()->GetPixel(18, 18), clWhite);
  }
}

TEST(HTMLPicture, PngIsNoGif) {
  THTMLPicture Pic;
  LoadStored(Pic, fixtures::Png(4, 4));
  EXPECT_FALSE(Pic.GetIsGIF());
  // -1 means "no GIF", as distinct from 0, which a GIF without a frame reports.
  EXPECT_EQ(Pic.GetFrameCount(), -1);
  EXPECT_EQ(Pic.GetFrameTime(1), -1);
}

TEST(HTMLPicture, GifFramesAreCountedAndStepped) {
  THTMLPicture Pic;
  Integer Changes = 0;
  Pic.SetOnFrameChange([&](TObject*) { ++Changes; });
  LoadStored(Pic, fixtures::ThreeFrameGif());
  ASSERT_TRUE(Pic.GetIsGIF());
  EXPECT_EQ(Pic.GetFrameCount(), 3);
  EXPECT_EQ(Pic.GetAnimMaxX(), 16);
  EXPECT_EQ(Pic.GetAnimMaxY(), 12);
  struct {
    Integer Frame;
    Word X, Y, W, H;
  } Frames[] = {{1, 0, 0, 16, 12}, {2, 2, 3, 8, 5}, {3, 4, 1, 6, 9}};
  for (auto& F : Frames) {
    SCOPED_TRACE(F.Frame);
    Pic.SetFrame(F.Frame);
    EXPECT_EQ(Pic.GetFrameXPos(), F.X);
    EXPECT_EQ(Pic.GetFrameYPos(), F.Y);
    EXPECT_EQ(Pic.GetFrameXSize(), F.W);
    EXPECT_EQ(Pic.GetFrameYSize(), F.H);
    EXPECT_GT(Pic.GetWidth(), 0);
  }
  // Counts the notices of the load and of the three SetFrame calls together, so an extra one from
  // either would show here.
  EXPECT_EQ(Changes, 3);
  // Stepping wraps at both ends: from frame 3 on to 1, then back from 1 to 3.
  Pic.FrameNext();
  EXPECT_EQ(Pic.GetFrame(), 1);
  Pic.FramePrev();
  EXPECT_EQ(Pic.GetFrame(), 3);
  Pic.FramePrev();
  EXPECT_EQ(Pic.GetFrame(), 2);
  // GetFrameTime also selects the frame that GetFrameTransp and GetFrameDisposal describe: they
  // give frame 2's values after asking for 2, and transparency turns false after asking for 3,
  // with no SetFrame between. The order of these calls therefore matters. Frames count from 1, so
  // 0 and 4 are out of range and give -1.
  EXPECT_EQ(Pic.GetFrameTime(2), 20);
  EXPECT_TRUE(Pic.GetFrameTransp());
  EXPECT_EQ(Pic.GetFrameDisposal(), 2);
  EXPECT_EQ(Pic.GetFrameTime(3), 30);
  EXPECT_FALSE(Pic.GetFrameTransp());
  EXPECT_EQ(Pic.GetFrameTime(4), -1);
  EXPECT_EQ(Pic.GetFrameTime(0), -1);
}

TEST(HTMLPicture, StepMovesOnWhenTheFrameDelayHasPassed) {
  THTMLPicture Pic;
  LoadStored(Pic, fixtures::ThreeFrameGif());  // delays 10, 20 and 30 hundredths
  // Ticks of 100 ms: frame 1 shows for one tick, frame 2 for two, frame 3 for three.
  const bool Moves[] = {false, true, false, true, false, false, true, true};
  // The frame after each call. Call 2 moves to frame 2, which stays through call 3; call 4 moves
  // to frame 3, which stays through call 6; call 7 wraps to frame 1, and call 8 leaves it again
  // after its single tick.
  const Integer FrameAfter[] = {1, 2, 2, 3, 3, 3, 1, 2};
  for (size_t I = 0; I < std::size(Moves); ++I) {
    SCOPED_TRACE(I);
    EXPECT_EQ(Pic.Step(), Moves[I]);
    EXPECT_EQ(Pic.GetFrame(), FrameAfter[I]);
  }
  THTMLPicture Still;
  LoadStored(Still, fixtures::Png(3, 3));
  EXPECT_FALSE(Still.Step());
  THTMLPicture Empty;
  EXPECT_FALSE(Empty.Step());
}

TEST(HTMLPicture, TruncatedGifsStopCleanly) {
  fixtures::TData Full = fixtures::ThreeFrameGif();
  Integer Last = 0;
  // Tries each cut of the file, from no bytes to all of them, so the data ends once inside every
  // header, table and data block.
  for (size_t Len = 0; Len <= Full.size(); ++Len) {
    THTMLPicture Pic;
    LoadStored(Pic, fixtures::TData(Full.begin(), Full.begin() + ptrdiff_t(Len)));
    Integer Count = Pic.GetFrameCount();
    // Fewer than five bytes are not taken for a GIF at all. From five on the count is at least 0,
    // because Last starts there.
    if (Len < 5) {
      EXPECT_EQ(Count, -1) << Len;
      continue;
    }
    EXPECT_GE(Count, Last) << Len;
    EXPECT_LE(Count, 3) << Len;
    // Carried to the next length, so one more byte may add a frame but must not lose one. At full
    // length it has to reach 3.
    Last = Count;
    for (Integer F = 1; F <= 3; ++F) Pic.SetFrame(F);  // never reads past the data
    TStoreScreen Screen(4, 4);
    Pic.Draw(Screen.Canvas(), Rect(0, 0, 4, 4));
  }
  EXPECT_EQ(Last, 3);
}

TEST(HTMLPicture, ByteRunsInsideImageDataAreNoFrames) {
  // A frame whose image data holds the bytes of a control extension and a descriptor.
  fixtures::TData D = fixtures::Gif(4, 4, {{0, 0, 4, 4, 5, 1}});
  D.pop_back();  // trailer
  // A ten-byte image descriptor, the code size 2 and a sub-block length of 12, which puts the
  // following 0x21 0xF9 and 0x2C inside image data. A reader that searches for these bytes instead
  // of skipping blocks by their length would count a frame too many.
  const Byte Image[] = {0x2C, 0, 0, 0, 0, 4, 0, 4, 0, 0, 2, 12, 0x21, 0xF9, 4, 0, 5, 0, 0, 0, 0x2C, 0, 0, 0, 0};
  D.insert(D.end(), std::begin(Image), std::end(Image));
  D.push_back(0);
  D.push_back(0x3B);
  THTMLPicture Pic;
  LoadStored(Pic, D);
  EXPECT_EQ(Pic.GetFrameCount(), 1);
}

TEST(HTMLPicture, CraftedGifsNeverReadPastTheirData) {
  fixtures::TData Gif = fixtures::ThreeFrameGif();
  fixtures::TData HugeTable = Gif;
  // Size bits of 7 call for 256 entries of 3 bytes, 768 in all, where only 12 bytes of table are
  // present.
  HugeTable[10] = 0x87;  // a global colour table longer than the file
  fixtures::TData LongBlock = Gif;
  LongBlock[19 + 13 + 8 + 10 + 1] = 0xFF;  // the first data sub-block runs past the end
  // Signature and screen descriptor only, though the flag byte 0x81 still promises a colour table.
  fixtures::TData Header(Gif.begin(), Gif.begin() + 13);
  // A 4 x 4 screen without a colour table and one whole control extension, after which the data
  // ends with no image.
  fixtures::TData NoDescriptor = {'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0, 0, 0, 0x21, 0xF9, 4, 0, 1, 0, 0, 0};
  for (auto* D : {&HugeTable, &LongBlock, &Header, &NoDescriptor}) {
    THTMLPicture Pic;
    LoadStored(Pic, *D);
    // For the damaged files only the range is fixed, since how many frames survive depends on
    // where reading stops. The file without an image must give exactly 0 and is loaded again below
    // for that.
    EXPECT_GE(Pic.GetFrameCount(), 0);
    EXPECT_LE(Pic.GetFrameCount(), 3);
  }
  THTMLPicture Pic;
  LoadStored(Pic, NoDescriptor);
  EXPECT_EQ(Pic.GetFrameCount(), 0);
  EXPECT_TRUE(Pic.GetEmpty());
}

TEST(HTMLPicture, BadDataLeavesAnEmptyUndrawnPicture) {
  fixtures::TData Png = fixtures::Png(8, 8), Jpeg = fixtures::Jpeg(8, 8), Bmp = fixtures::Bmp(8, 8, 0xFF),
                  Gif = fixtures::ThreeFrameGif();
  // Width starts at byte 18 and height at byte 22, low byte first. Setting the two low bytes of
  // each turns 8 into 0xFFFF, 65535, while only 8 rows of 24 bytes follow.
  fixtures::TData Crafted = Bmp;
  Crafted[18] = 0xFF;  // width and height far beyond the pixels that follow
  Crafted[19] = 0xFF;
  Crafted[22] = 0xFF;
  Crafted[23] = 0xFF;
  // The cuts end at telling places: 33 bytes of a PNG are its signature and header chunk (8 + 25),
  // so the size is known but no pixel is; 30 bytes of the bitmap end just after its colour depth;
  // 20 bytes of the GIF end inside its colour table.
  struct {
    const char* Name;
    fixtures::TData Data;
  } Cases[] = {
      {"nothing", {}},
      {"png signature", fixtures::TData(Png.begin(), Png.begin() + 8)},
      {"png header only", fixtures::TData(Png.begin(), Png.begin() + 33)},
      {"jpeg start", fixtures::TData(Jpeg.begin(), Jpeg.begin() + 20)},
      {"bmp header", fixtures::TData(Bmp.begin(), Bmp.begin() + 30)},
      {"bmp crafted size", Crafted},
      {"gif header", fixtures::TData(Gif.begin(), Gif.begin() + 20)},
      {"text", {'<', 'h', 't', 'm', 'l', '>'}},
  };
  for (auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    THTMLPicture Pic;
    LoadStored(Pic, C.Data);
    EXPECT_TRUE(Pic.GetEmpty());
    // A size read from a header must not show through when the pixels could not be decoded.
    EXPECT_EQ(Pic.GetWidth(), 0);
    TStoreScreen Screen(8, 8);
    Pic.Draw(Screen.Canvas(), Rect(0, 0, 8, 8));
    EXPECT_TRUE(Screen.AllWhite());
    // The bytes are kept as they came.
    EXPECT_EQ(Pic.GetDatastream()->GetSize(), Int64(C.Data.size()));
  }
}

TEST(HTMLPicture, DecodesOnceUntilDataOrFrameChange) {
  THTMLPicture Pic;
  // The counter is shared by all pictures of the process, so only its growth from here on says
  // anything.
  Int64 Before = THTMLPicture::DecodeCount();
  LoadStored(Pic, fixtures::Png(32, 32));
  // Loading itself decodes, before anything is drawn. The fifty draws below must add nothing, the
  // second load makes it 2, and the change of frame makes it 3 however often that frame is drawn.
  EXPECT_EQ(THTMLPicture::DecodeCount() - Before, 1);
  TStoreScreen Screen(32, 32);
  for (int I = 0; I < 50; ++I) Pic.Draw(Screen.Canvas(), Rect(0, 0, 32, 32));
  EXPECT_EQ(THTMLPicture::DecodeCount() - Before, 1);
  LoadStored(Pic, fixtures::ThreeFrameGif());
  EXPECT_EQ(THTMLPicture::DecodeCount() - Before, 2);
  Pic.SetFrame(2);
  for (int I = 0; I < 50; ++I) Pic.Draw(Screen.Canvas(), Rect(0, 0, 32, 32));
  EXPECT_EQ(THTMLPicture::DecodeCount() - Before, 3);
}

TEST(HTMLPicture, AssignCopiesOrEmpties) {
  THTMLPicture Source;
  LoadStored(Source, fixtures::ThreeFrameGif());
  Source.SetFrame(2);
  Source.SetStretch(true);
  Source.SetID(L"res://ANIM");
  THTMLPicture Copy;
  Integer Changes = 0;
  Copy.SetOnChange([&](TObject*) { ++Changes; });
  Copy.Assign(&Source);
  EXPECT_FALSE(Copy.GetEmpty());
  EXPECT_EQ(Copy.GetFrame(), 2);
  EXPECT_TRUE(Copy.GetStretch());
  EXPECT_EQ(Copy.GetID(), L"res://ANIM");
  // 8 is the width of frame 2, against 16 for frame 1: the copy stands on the source's frame and
  // knows its measures.
  EXPECT_EQ(Copy.GetFrameXSize(), 8);
  EXPECT_GE(Changes, 1);

  TPicture Holder;
  // An empty source is no error: it clears both the image and the kept bytes, as a null source
  // does further down.
  Copy.Assign(&Holder);  // a holder without a graphic
  EXPECT_TRUE(Copy.GetEmpty());
  EXPECT_EQ(Copy.GetDatastream()->GetSize(), 0);

  TBitmap Bmp;
  Bmp.SetSize(5, 3);
  Copy.Assign(&Bmp);
  EXPECT_FALSE(Copy.GetEmpty());
  EXPECT_EQ(Copy.GetWidth(), 5);
  Copy.Assign(nullptr);
  EXPECT_TRUE(Copy.GetEmpty());
}

TEST(HTMLPicture, ResourceAddressLoadsTheLinkedResource) {
  THTMLPictureCache Cache;
  // The cache owns the picture, so the test does not delete it.
  THTMLPicture* Pic = Cache.AddPicture();
  // LOGO is a 6 x 4 picture linked into the test program as a resource.
  Pic->LoadFromURL(L"res://LOGO");
  EXPECT_FALSE(Pic->GetEmpty());
  EXPECT_EQ(Pic->GetWidth(), 6);
  EXPECT_EQ(Pic->GetHeight(), 4);
  EXPECT_EQ(Cache.FindPicture(L"res://LOGO"), Pic);
  // The cache compares addresses with case, unlike the store, which finds its pictures by name in
  // any case.
  EXPECT_EQ(Cache.FindPicture(L"RES://LOGO"), nullptr);

  THTMLPicture Missing;
  LoadStored(Missing, fixtures::Png(2, 3));
  // A resource that is not there raises nothing when named by address: the old picture stays, but
  // the ID already holds the new address. Loading by resource number throws instead.
  Missing.LoadFromURL(L"RES://NO_SUCH_PICTURE");
  EXPECT_EQ(Missing.GetHeight(), 3);  // left as it was
  EXPECT_EQ(Missing.GetID(), L"RES://NO_SUCH_PICTURE");
  EXPECT_THROW(Missing.LoadFromResourceID(HInstance(), 4321), EResNotFound);
}

TEST(HTMLPicture, FileAddressLoadsTheFile) {
  String Path = TempFile(L"qal_htmlpicture.gif", fixtures::ThreeFrameGif());
  THTMLPicture Pic;
  Pic.LoadFromURL(L"file://" + Path);
  EXPECT_FALSE(Pic.GetEmpty());
  EXPECT_EQ(Pic.GetFrameCount(), 3);
  EXPECT_EQ(Pic.GetID(), L"file://" + Path);
  DeleteFileW(Path.c_str());
  THTMLPicture Missing;
  // The file is gone by now, so this shows that a missing file leaves the picture empty without an
  // exception.
  Missing.LoadFromURL(L"FILE://" + Path);
  EXPECT_TRUE(Missing.GetEmpty());
}

TEST(HTMLPicture, FileAddressesOfOtherMachinesAreNeverOpened) {
  // A file the host forms would reach were they read as a local path: under the current folder,
  // as "127.0.0.1\share\x.gif".
  const String Saved = GetCurrentDir();
  wchar_t Temp[MAX_PATH];
  GetTempPathW(MAX_PATH, Temp);
  const String Dir = ExcludeTrailingPathDelimiter(Temp);
  // The folders must exist before TempFile writes into them.
  ForceDirectories(Dir + L"\\127.0.0.1\\share");
  const String Local = TempFile(L"127.0.0.1\\share\\x.gif", fixtures::ThreeFrameGif());
  SetCurrentDir(Dir);
  const wchar_t* const Refused[] = {
      L"file://\\\\127.0.0.1\\share\\x.gif", L"file:////127.0.0.1/share/x.gif", L"file://\\/127.0.0.1/share/x.gif",
      L"FILE://\\\\?\\UNC\\127.0.0.1\\share\\x.gif", L"file://\\\\.\\UNC\\127.0.0.1\\share\\x.gif",
      L"file://127.0.0.1/share/x.gif", L"file://127.0.0.1\\share\\x.gif", L"file://"};
  for (const wchar_t* URL : Refused) {
    THTMLPicture Pic;
    Pic.LoadFromURL(URL);
    EXPECT_TRUE(Pic.GetEmpty()) << UTF8Encode(URL);
    // A refused address is still kept as the ID.
    EXPECT_EQ(Pic.GetID(), URL);
  }
  // This machine's files still load: by drive, and from the drive's root.
  for (const String& URL : {L"file://" + Local, L"file://" + Local.substr(2)}) {
    THTMLPicture Pic;
    Pic.LoadFromURL(URL);
    EXPECT_FALSE(Pic.GetEmpty()) << UTF8Encode(URL);
  }
  SetCurrentDir(Saved);
  DeleteFileW(Local.c_str());
  // The inner folder goes first, because only an empty folder can be removed.
  RemoveDir(Dir + L"\\127.0.0.1\\share");
  RemoveDir(Dir + L"\\127.0.0.1");
}

// The forms a local file's address is written in: with the empty host's third slash, with
// backslashes, with "localhost", without the third slash, with escapes ("%20", the UTF-8 bytes of
// a Turkish letter, an escaped drive colon) in either case.
TEST(HTMLPicture, EveryFormOfALocalFileAddressLoads) {
  wchar_t Temp[MAX_PATH];
  GetTempPathW(MAX_PATH, Temp);
  const String Dir = String(Temp) + L"qal picture ı";
  ForceDirectories(Dir);
  // The width of 6 is checked after each load to show that this very file was read.
  const String Path = TempFile(L"qal picture ı\\x ş.bmp", fixtures::Bmp(6, 4, 0x0000FF));
  String Slashed = Path;
  for (wchar_t& C : Slashed)
    if (C == L'\\') C = L'/';
  // The folder and the file with their blanks and Turkish letters escaped.
  const String Escaped = StringReplace(StringReplace(StringReplace(Slashed, L" ", L"%20", {rfReplaceAll}), L"ı",
                                                     L"%C4%B1", {rfReplaceAll}),
                                       L"ş", L"%c5%9f", {rfReplaceAll});
  // The last form also escapes the drive's colon: "C:/x" becomes "C%3A/x". The escapes in Escaped
  // mix upper and lower case hex digits on purpose.
  const String Loaded[] = {L"file://" + Slashed,
                           L"file:///" + Slashed,
                           L"file:///" + Path,
                           L"FILE:///" + Path,
                           L"file://localhost/" + Slashed,
                           L"file:///" + Escaped,
                           L"file:///" + Escaped.substr(0, 1) + L"%3A" + Escaped.substr(2)};
  for (const String& URL : Loaded) {
    String Named;
    // The address is resolved on its own before the load, so a failure shows whether the path or
    // the reading went wrong.
    EXPECT_TRUE(PictureFileURLPath(URL, Named)) << UTF8Encode(URL);
    THTMLPicture Pic;
    Pic.LoadFromURL(URL);
    EXPECT_FALSE(Pic.GetEmpty()) << UTF8Encode(URL);
    EXPECT_EQ(Pic.GetWidth(), 6) << UTF8Encode(URL);
    EXPECT_EQ(Pic.GetID(), URL);
  }
  DeleteFileW(Path.c_str());
  RemoveDir(Dir);
}

// Addresses that name no file of this machine, or name it unreadably: broken escapes, bytes that
// are no UTF-8, control characters, devices, hosts hidden behind escapes, the system's own path
// forms ("\??\", "\\.\", "\\?\"), streams of a file. Each leaves the picture empty without
// opening anything.
TEST(HTMLPicture, AddressesNamingNoLocalFileAreRefused) {
  // Rules apply to the decoded text: "%3F" is refused as the wildcard it stands for, and "%C2%B9"
  // as the superscript 1 of a COM device. "%C4" opens a two-byte UTF-8 sequence, so it is broken
  // both alone and before "%41", which cannot continue it.
  const wchar_t* const Refused[] = {
      L"file:///C:/x%", L"file:///C:/x%4", L"file:///C:/x%zz.png", L"file:///C:/x%C4.png", L"file:///C:/x%C4%41.png",
      L"file:///C:/x%00.png", L"file:///C:/x%0D%0A.png", L"file:///C:/x\u0001.png", L"file:///C:/CON",
      L"file:///C:/dir/nul.png", L"file:///C:/com1.gif", L"file:///LPT9", L"file:///C:/CONIN$",
      L"file:///%5C%5Chost/share/x.png", L"file://%2F%2Fhost/share/x.png", L"file:///\\\\host/x.png",
      L"file://localhost//host/x.png",
      L"file://host/C:/x.png", L"file://x.png", L"file://",
      // The system's own forms of another machine, a pipe or a device, plain and escaped.
      L"file://\\??\\UNC\\127.0.0.1\\share\\x.bmp", L"file://%5C%3F%3F%5CUNC%5C127.0.0.1%5Cshare%5Cx.bmp",
      L"file://\\??\\C:\\x.bmp", L"file://localhost/\\??\\UNC\\host\\x.bmp", L"file://\\??\\pipe\\qal",
      L"file://\\\\.\\pipe\\qal", L"file://\\\\?\\C:\\x.bmp", L"file://\\\\.\\C:\\x.bmp",
      L"file://\\\\?\\GLOBALROOT\\Device\\Null",
      // A stream of a file, and wildcards.
      L"file:///C:/dir/x.bmp:hidden", L"file:///C:/dir/x.bmp::$DATA", L"file:///C:/dir/x%3A.bmp", L"file:///C:/x*.bmp",
      L"file:///C:/x%3F.bmp", L"file:///C:/x<1>.bmp", L"file:///C:/a|b.bmp",
      // Devices with a colon, an extension, superscript digits, any case, blanks and dots.
      L"file:///C:/CON:.png", L"file:///C:/dir/NUL:x.png", L"file:///C:/COM1:.gif", L"file:///C:/COM\u00B9.gif",
      L"file:///C:/com%C2%B9.gif", L"file:///C:/dir/LPT\u00B2", L"file:///C:/lpt\u00B3.bmp", L"file:///C:/AUX:",
      L"file:///C:/dir/aux", L"file:///C:/nul .png", L"file:///C:/Nul..png", L"file:///C:/con . txt",
      L"file:///C:/dir/COM9.", L"file:///C:/prn%20%20.gif", L"file:///C:/CONOUT$.bmp", L"file:///C:/NUL/x.png",
      L"file://CON:.png", L"file://NUL:x.png", L"file://AUX:"};
  for (const wchar_t* URL : Refused) {
    String Named;
    EXPECT_FALSE(PictureFileURLPath(URL, Named)) << UTF8Encode(URL) << " named " << UTF8Encode(Named);
    // A refusal must leave the path empty, so a caller that overlooks the result has no half-read
    // path to open.
    EXPECT_TRUE(Named.empty());
    THTMLPicture Pic;
    Pic.LoadFromURL(URL);
    EXPECT_TRUE(Pic.GetEmpty()) << UTF8Encode(URL);
  }
}

// A pipe of this machine named in any of the system's forms is never connected to: the server
// sees no client after each load.
TEST(HTMLPicture, NoAddressConnectsToAPipe) {
  // The process number keeps test programs running at the same time from meeting on one pipe name.
  const String Name = L"qal-picture-" + IntToStr(Integer(GetCurrentProcessId()));
  HANDLE Pipe = CreateNamedPipeW((L"\\\\.\\pipe\\" + Name).c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                 PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
  ASSERT_NE(Pipe, INVALID_HANDLE_VALUE);
  OVERLAPPED Connect{};
  // A manual-reset event, not set at first: once a client connects it stays set, so a connection
  // cannot slip by between two checks.
  Connect.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // On an overlapped pipe this returns at once with FALSE and ERROR_IO_PENDING while it waits for
  // a client. With any other outcome the event would tell nothing, so the test stops here.
  ASSERT_FALSE(ConnectNamedPipe(Pipe, &Connect));
  ASSERT_EQ(GetLastError(), DWORD(ERROR_IO_PENDING));
  const String Addresses[] = {L"file://\\??\\pipe\\" + Name,        L"file://%5C%3F%3F%5Cpipe%5C" + Name,
                              L"FILE://\\??\\PIPE\\" + Name,        L"file://localhost/\\??\\pipe\\" + Name,
                              L"file://\\\\.\\pipe\\" + Name,       L"file:////./pipe/" + Name,
                              L"file://\\\\?\\pipe\\" + Name,       L"file://\\\\?\\GLOBALROOT\\Device\\NamedPipe\\" + Name};
  for (const String& URL : Addresses) {
    THTMLPicture Pic;
    Pic.LoadFromURL(URL);
    EXPECT_TRUE(Pic.GetEmpty()) << UTF8Encode(URL);
    // A wait of 0 ms only reads the event's state; a timeout means that no client has come.
    EXPECT_EQ(WaitForSingleObject(Connect.hEvent, 0), DWORD(WAIT_TIMEOUT)) << UTF8Encode(URL) << " connected";
  }
  // The waiting connect still uses Connect and its event, so it is cancelled before the handles
  // are closed.
  CancelIo(Pipe);
  CloseHandle(Connect.hEvent);
  CloseHandle(Pipe);
}

// Mutated file addresses around a real picture: each is refused or names a path of this machine
// (no host, no device, no control character), and a picture loaded from it holds exactly the
// bytes of the file that path names.
TEST(HTMLPictureFuzz, FileAddressesNameOnlyLocalFiles) {
  wchar_t Temp[MAX_PATH];
  GetTempPathW(MAX_PATH, Temp);
  const String Path = TempFile(L"qal_fuzz_picture.bmp", fixtures::Bmp(3, 2, 0x00FF00));
  // Addresses that load, mixed with ones that must be refused, so that small edits cross the
  // border from both sides.
  const String Seeds[] = {L"file:///" + Path, L"file://" + Path, L"file://localhost/" + Path,
                          L"file:///" + StringReplace(Path, L"\\", L"/", {rfReplaceAll}),
                          L"file:///C%3A/x%20y%C4%B1.bmp", L"file:////host/share/x.bmp", L"file:///C:/dir/CON.bmp",
                          L"file://\\??\\UNC\\host\\share\\x.bmp", L"file://%5C%3F%3F%5Cpipe%5Cqal",
                          L"file:///C:/dir/NUL:x.png", L"file:///C:/COM\u00B9.gif", L"file://" + Path + L":s"};
  const wchar_t Alphabet[] = L"/\\:%.CcZz0123456789AaFf?#\u0131 \u0001lhostNULOMPT\u00B9\u00B2*$";
  // The fixed seed repeats the same sequence of edits on every run.
  std::mt19937 Rng(4242);
  // Gives 0 to N - 1; N must not be 0.
  auto Pick = [&](size_t N) { return size_t(Rng() % N); };
  Integer Named = 0, Loaded = 0;
  for (Integer I = 0; I < 1500; ++I) {
    String URL = Seeds[size_t(I) % std::size(Seeds)];
    for (Integer E = Integer(Pick(5)); E > 0 && URL.size() > 7; --E) {
      const size_t At = 7 + Pick(URL.size() - 7);
      // One less than the array's size leaves out the terminating null.
      const wchar_t C = Alphabet[Pick(std::size(Alphabet) - 1)];
      switch (Pick(3)) {
        case 0: URL.insert(At, 1, C); break;
        case 1: URL.erase(At, 1 + Pick(3)); break;
        default: URL[At] = C; break;
      }
    }
    String File;
    if (!PictureFileURLPath(URL, File)) continue;
    ++Named;
    // A full path of a drive, with no colon past the drive's, no wildcard and no device in it.
    ASSERT_GE(File.size(), 3u) << UTF8Encode(URL);
    // The search starts at index 2, past the drive's own colon.
    EXPECT_TRUE(File[1] == L':' && File[2] == L'\\' && File.find_first_of(L":?*", 2) == String::npos)
        << UTF8Encode(URL) << " named " << UTF8Encode(File);
    for (wchar_t C : File) EXPECT_GE(C, 0x20) << UTF8Encode(URL);
    for (const String& Part : SplitString(File.substr(3), L"\\")) {
      // Reduces a part to the name that Windows compares with its devices: cut at the first dot,
      // trimmed and in capitals, so "nul .png" gives "NUL".
      String Name = UpperCase(Trim(Part.substr(0, Part.find(L'.'))));
      if (Name.size() == 4 && (Name[3] == L'\u00B9' || Name[3] == L'\u00B2' || Name[3] == L'\u00B3')) Name[3] = L'1';
      EXPECT_FALSE(Name == L"CON" || Name == L"NUL" || Name == L"AUX" || Name == L"PRN" ||
                   (Name.size() == 4 && (Name.rfind(L"COM", 0) == 0 || Name.rfind(L"LPT", 0) == 0) && Name[3] >= L'0' &&
                    Name[3] <= L'9'))
          << UTF8Encode(URL) << " named the device " << UTF8Encode(File);
    }
    THTMLPicture Pic;
    Pic.LoadFromURL(URL);
    // A path may be well formed and still name no file, which is no failure.
    if (Pic.GetDatastream()->GetSize() == 0) continue;
    ++Loaded;
    TFileStream F(File, fmOpenRead | fmShareDenyNone);
    TMemoryStream Bytes;
    Bytes.LoadFromStream(&F);
    // Equal sizes are required first, since the comparison below reads that many bytes from both.
    ASSERT_EQ(Bytes.GetSize(), Pic.GetDatastream()->GetSize()) << UTF8Encode(URL);
    EXPECT_EQ(std::memcmp(Bytes.GetMemory(), Pic.GetDatastream()->GetMemory(), size_t(Bytes.GetSize())), 0);
  }
  // These floors keep the test from passing idly if nearly every address were refused or none
  // loaded.
  EXPECT_GT(Named, 100);
  EXPECT_GT(Loaded, 10);
  DeleteFileW(Path.c_str());
}

TEST(HTMLPicture, OtherAddressesStayEmpty) {
  THTMLPicture Pic;
  Pic.LoadFromURL(L"http://127.0.0.1/logo.png");
  EXPECT_TRUE(Pic.GetEmpty());
  // Loading is asynchronous unless switched off, so the call returns with the thread busy and the
  // picture still empty.
  EXPECT_TRUE(Pic.GetThreadBusy());
  EXPECT_EQ(Pic.GetURL(), L"http://127.0.0.1/logo.png");
  // A second address starts no second thread.
  Pic.LoadFromURL(L"http://127.0.0.1/other.png");
  EXPECT_EQ(Pic.GetURL(), L"http://127.0.0.1/logo.png");
  EXPECT_TRUE(Pic.GetEmpty());

  THTMLPicture Sync;
  // With asynchronous loading off no thread is left busy; the address is kept as the ID, and the
  // picture stays empty here too.
  Sync.SetAsynch(false);
  Sync.LoadFromURL(L"http://127.0.0.1/x.gif");
  EXPECT_FALSE(Sync.GetThreadBusy());
  EXPECT_EQ(Sync.GetID(), L"http://127.0.0.1/x.gif");
  EXPECT_TRUE(Sync.GetEmpty());
}

TEST(HTMLPictureCache, AnimateStepsEveryPicture) {
  THTMLPictureCache Cache;
  LoadStored(*Cache.AddPicture(), fixtures::ThreeFrameGif());
  LoadStored(*Cache.AddPicture(), fixtures::Png(2, 2));
  // The first tick only uses up the 100 ms of the GIF's first frame; the second moves it to frame
  // 2. The still picture does not move, so one moving picture is enough for true.
  EXPECT_FALSE(Cache.Animate());
  EXPECT_TRUE(Cache.Animate());
  EXPECT_EQ(Cache.GetPicture(0)->GetFrame(), 2);
  // Replaces the picture in place, so the count stays 2. The new picture is handed over to the
  // cache.
  Cache.SetPicture(1, new THTMLPicture());
  EXPECT_EQ(Cache.GetCount(), 2);
  Cache.ClearPictures();
  EXPECT_EQ(Cache.GetCount(), 0);
}

namespace {
// A store with a still picture as item 0 and an animation as item 1. Tests fetch items by these
// indexes, so the order matters.
struct TStoreFixture {
  TPictureStore Store{nullptr};
  TStoreFixture() {
    TPictureItem* Logo = Store.GetItems()->Add();
    Logo->SetName(L"Logo");
    LoadStored(*Logo->GetPicture(), fixtures::Png(6, 4));
    TPictureItem* Anim = Store.GetItems()->Add();
    Anim->SetName(L"Anim");
    LoadStored(*Anim->GetPicture(), fixtures::ThreeFrameGif());
  }
};
}  // namespace

TEST(PictureStore, FindsPicturesByNameIgnoringCase) {
  TStoreFixture F;
  EXPECT_EQ(F.Store.FindPicture(L"logo"), F.Store.GetItems()->GetItem(0)->GetPicture());
  EXPECT_EQ(F.Store.FindPicture(L"ANIM"), F.Store.GetItems()->GetItem(1)->GetPicture());
  // Only the whole name matches, not one that merely begins the same.
  EXPECT_EQ(F.Store.FindPicture(L"Logos"), nullptr);
  EXPECT_EQ(F.Store.GetVersion(), L"2.1.0.0");
  // Setting the version has no effect; the store goes on reporting its own.
  F.Store.SetVersion(L"9");
  EXPECT_EQ(F.Store.GetVersion(), L"2.1.0.0");
}

TEST(PictureStore, FindBitmapHoldersStayWithTheCaller) {
  TStoreFixture F;
  TPicture* Logo = F.Store.FindBitmap(L"LOGO");
  ASSERT_NE(Logo, nullptr);
  EXPECT_EQ(Logo->GetWidth(), 6);
  TPicture* Anim = F.Store.FindBitmap(L"anim");
  ASSERT_NE(Anim, nullptr);
  // The first holder is still alive and still holds its picture.
  EXPECT_EQ(Logo->GetWidth(), 6);
  EXPECT_EQ(Anim->GetWidth(), 16);
  // Asking again, in other letters, gives the same holder and not a new one. Callers may therefore
  // keep the pointer across further lookups.
  EXPECT_EQ(F.Store.FindBitmap(L"logo"), Logo);
  EXPECT_EQ(F.Store.FindBitmap(L"none"), nullptr);
  EXPECT_EQ(Logo->GetHeight(), 4);
}

TEST(PictureStore, ChangesRepaintRegisteredControls) {
  TStoreFixture F;
  Integer Changes = 0;
  F.Store.SetOnChange([&](TObject*) { ++Changes; });
  auto* Control = new TControl(nullptr);
  F.Store.RegisterControl(Control);
  // Registering a control twice keeps one entry.
  F.Store.RegisterControl(Control);
  EXPECT_EQ(F.Store.RegisteredControlCount(), 1);
  LoadStored(*F.Store.GetItems()->GetItem(0)->GetPicture(), fixtures::Png(3, 3));
  EXPECT_GE(Changes, 1);
  // A deleted control must leave the list by itself, or the change raised by Add below would reach
  // a dead object.
  delete Control;
  EXPECT_EQ(F.Store.RegisteredControlCount(), 0);
  Integer Before = Changes;
  F.Store.GetItems()->Add();
  EXPECT_GT(Changes, Before);
}

TEST(PictureStore, StreamsItsPictures) {
  TStoreFixture F;
  RegisterClasses({TPictureStore::StaticClass()});
  TMemoryStream M;
  M.WriteComponent(&F.Store);
  M.SetPosition(0);
  TPictureStore Copy(nullptr);
  M.ReadComponent(&Copy);
  ASSERT_EQ(Copy.GetItems()->GetCount(), 2);
  EXPECT_EQ(Copy.GetItems()->GetItem(1)->GetName(), L"Anim");
  THTMLPicture* Anim = Copy.FindPicture(L"anim");
  ASSERT_NE(Anim, nullptr);
  // Counted from the bytes that were streamed, so the animation came through and not just the
  // item's name.
  EXPECT_EQ(Anim->GetFrameCount(), 3);
  EXPECT_EQ(Anim->GetDatastream()->GetSize(), F.Store.FindPicture(L"Anim")->GetDatastream()->GetSize());
}

TEST(GdipStart, PicturesStayUndrawnWhileGdiplusIsDown) {
  // Stops GDI+ for the whole process, so it has to be started again before the test ends.
  FinalizeGdipObjects();
  ASSERT_FALSE(GdipObjectsStarted());
  THTMLPicture Pic;
  LoadStored(Pic, fixtures::Png(8, 8, 0xFF000000));
  TStoreScreen Screen(40, 40);
  {
    TGPGraphics G(Screen.Canvas()->GetHandle());
    // With GDI+ down the wrappers can still be made, but hold no native object and report the
    // reason as their status.
    EXPECT_EQ(G.NativeGraphics(), nullptr);
    EXPECT_EQ(G.GetLastStatus(), GdiplusNotInitialized);
  }
  {
    TGPMatrix M;
    EXPECT_EQ(M.NativeMatrix(), nullptr);
    EXPECT_EQ(M.Clone(), nullptr);
  }
  // The picture's place, 24 to 31 both ways, lies apart from the text at the top left. Pixel (28,
  // 28) can then show that the picture was not drawn, while the text accounts for the pixels that
  // are no longer white.
  Pic.Draw(Screen.Canvas(), Rect(24, 24, 32, 32));
  // The canvas still draws its own text.
  Screen.Canvas()->TextOut(0, 0, L"M");
  ASSERT_EQ(InitializeGdipObjects(), Ok);
  // Starting GDI+ does not decode earlier data by itself; the picture stays empty until it is
  // loaded again.
  EXPECT_TRUE(Pic.GetEmpty());
  EXPECT_EQ(Screen.Canvas()->GetPixel(28, 28), clWhite);
  EXPECT_FALSE(Screen.AllWhite());
  // Loaded again once GDI+ runs, the same bytes draw.
  TMemoryStream M;
  // The bytes were kept although they could not be decoded, so they can be saved and read back.
  Pic.SaveToStream(&M);
  M.SetPosition(0);
  Pic.LoadFromStream(&M);
  EXPECT_FALSE(Pic.GetEmpty());
}

TEST(GetDPIScale, IsOneWithoutAScaledForm) {
  // Without a control, or with one that has no form to take a scale from, the factor is exactly 1,
  // so sizes multiplied by it stay as they are.
  EXPECT_EQ(GetDPIScale(nullptr), 1.0);
  TControl Control(nullptr);
  EXPECT_EQ(GetDPIScale(&Control), 1.0);
}
