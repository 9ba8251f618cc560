// Mutation fuzzing (FuzzHarness.h) of the framework's parsers of component streams (binary and
// text), ini files, BMP, ICO, PNG, JPEG and GIF, delimited texts and rich text.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>

#include "FuzzHarness.h"
#include "graphics/fixtures/RedSquareIcon.h"
#include "framework/Classes.h"
#include "framework/ComCtrls.h"
#include "framework/GIFImg.h"
#include "framework/Graphics.h"
#include "framework/IniFiles.h"
#include "framework/Jpeg.h"
#include "framework/PngImage.h"
#include "framework/WinApi.h"
#include "tests/framework/components/StreamingFixture.h"
#include "tests/framework/controls/ControlsTestUtil.h"

namespace {

#include "graphics/fixtures/alpha_png.inc"
#include "graphics/fixtures/anim_gif.inc"
#include "graphics/fixtures/noise_gif.inc"
#include "graphics/fixtures/noise_interlaced_gif.inc"

// Pieces of text form syntax, passed only to the text stream run. Openers and closers stand alone
// so that they can end up unbalanced, and several numbers are too big for their type:
// 99999999999999999999 is above 2^64 and 1E9999 is above the range of a double.
const std::vector<std::string> TextTokens = {
    "object ", "inherited ", "end\r\n", "(", ")", "<", ">", "{", "}", "item ", "'", "#99999999999", "1E9999",
    "99999999999999999999", "-", "$", "=", "[", "]", " + ", "INF", "15000c", "\r\n", "#0", "''", "Tag = "};

// Copies the whole stream from its first byte, wherever the position stands, so callers need not
// rewind after writing.
TBytes Bytes(TMemoryStream& M) {
  const Byte* P = static_cast<const Byte*>(M.GetMemory());
  return TBytes(P, P + M.GetSize());
}

// Replaces the content and rewinds, so a parser starts at the first byte and no tail of an earlier
// case is left. The write is skipped for empty data, whose data() may be null.
void LoadInto(TMemoryStream& M, const TBytes& Data) {
  M.Clear();
  if (!Data.empty()) M.WriteBuffer(Data.data(), Integer(Data.size()));
  M.SetPosition(0);
}

// ---- Seeds ------------------------------------------------------------------------------------

class TFuzzPictureHolder : public TComponent {
  DECLARE_CLASS(TFuzzPictureHolder, TComponent)
 public:
  explicit TFuzzPictureHolder(TComponent* AOwner) : TComponent(AOwner) {}
  TPicture* GetPicture() const { return FPicture.get(); }
  // Assigns into the picture the holder already has; FPicture itself is not replaced, and the
  // caller keeps Value.
  void SetPicture(TPicture* Value) { FPicture->Assign(Value); }
  PUBLISHED_DECL(TFuzzPictureHolder);

 private:
  // Made together with the holder and freed with it, so GetPicture has an object to return before
  // anything is assigned.
  std::unique_ptr<TPicture> FPicture = std::make_unique<TPicture>();
};

}  // namespace

// The name published here is the one that the hand-made stream in BinaryComponentStreams spells as
// Picture.Data. Renaming the property means changing that stream too.
PUBLISHED_DEF(TFuzzPictureHolder) { PROP(Picture); }

namespace {

// Nine pixels is an awkward width on purpose of coverage: at 1 bit a row fills 2 bytes and is
// padded to 4, at 24 bits it fills 27 and is padded to 28. The two coloured pixels sit in opposite
// corners, so the first and the last pixel differ from the white between them.
std::unique_ptr<TBitmap> SampleBitmap(TPixelFormat Format) {
  auto B = std::make_unique<TBitmap>();
  B->SetPixelFormat(Format);
  B->SetSize(9, 5);
  TCanvas* C = B->GetCanvas();
  C->GetBrush()->SetColor(clWhite);
  C->FillRect(Rect(0, 0, 9, 5));
  C->SetPixel(0, 0, clRed);
  C->SetPixel(8, 4, clBlue);
  return B;
}

// Writes G in its own file format; the caller still owns G.
TBytes Saved(TGraphic* G) {
  TMemoryStream M;
  G->SaveToStream(&M);
  return Bytes(M);
}

std::vector<TBytes> BitmapSeeds() {
  std::vector<TBytes> S;
  // One seed for each pixel depth. The temporary bitmap lives until the end of the full
  // expression, so the raw pointer is valid while Saved runs.
  for (TPixelFormat F : {pf1bit, pf4bit, pf8bit, pf16bit, pf24bit, pf32bit}) S.push_back(Saved(SampleBitmap(F).get()));
  // 32-bit bit fields of 10-10-10, and an OS/2 header over 24 bits.
  S.push_back(FuzzHex("424d460000000000000042000000280000000100000001000000010020000300000004000000000000000000000000000000000000000000f03f00fc0f00ff03000011111111"));
  S.push_back(FuzzHex("424d1e000000000000001a0000000c00000001000100010018000000ff00"));
  return S;
}

TBytes IconSeed() {
  TIcon I;
  MakeRedSquareIcon(I);
  return Saved(&I);
}

TBytes JpegSeed() {
  TJPEGImage J;
  J.Assign(SampleBitmap(pf24bit).get());
  return Saved(&J);
}

TBytes PngSeed() {
  TPngImage P;
  P.Assign(SampleBitmap(pf32bit).get());
  return Saved(&P);
}

// ComponentSeeds takes the first entry for its GIF picture, so the order of this list matters
// there.
std::vector<TBytes> GifSeeds() {
  return {TBytes(anim_gif, anim_gif + anim_gif_len), TBytes(noise_gif, noise_gif + noise_gif_len),
          TBytes(noise_interlaced_gif, noise_interlaced_gif + noise_interlaced_gif_len)};
}

// Builds a form whose properties cover many kinds of value, so that mutations of its stream reach
// many branches of the reader. It also registers the demo classes, which the two component stream
// tests do not do themselves: they depend on this call, made through ComponentSeeds.
TBytes FormSeed() {
  RegisterDemoClasses();
  TDemoForm F(nullptr);
  F.SetName(L"F");
  F.SetCaption(L"Kurulum 'İleri'");
  auto* Panel = new TDemoPanel(&F);
  Panel->SetName(L"P");
  Panel->SetOptions({dsItalic});
  auto* C = new TDemoControl(&F);
  C->SetName(L"C");
  // The form owns the control but the panel is its parent, so the stream nests three levels: form,
  // panel, control.
  C->SetParentComponent(Panel);
  C->SetCaption(String(80, L'x'));
  C->SetRatio(0.25);
  C->SetScale(1.5f);
  C->SetPrice(Currency(2.5));
  C->SetWhen(TDateTime(45000.5));
  // 2^40 does not fit 32 bits, so the value has to be stored as a 64-bit integer; the -300 below
  // does not fit one signed byte.
  C->SetBig(Int64(1) << 40);
  C->SetTag(-300);
  // A reference from the control to itself, which is streamed by name and must be resolved on
  // reading.
  C->SetBuddy(C);
  C->SetOnClick({&F, &TDemoForm::ButtonClick});
  C->SetValue(Variant(L"değer"));
  C->Data = {1, 2, 3, 0xFF};
  static_cast<TDemoColumn*>(C->GetColumns()->Add())->SetCaption(L"Ürün");
  C->GetLines()->Add(L"satır");
  TMemoryStream M;
  M.WriteComponent(&F);
  return Bytes(M);
}

// Returns the form's stream followed by one picture holder for each of bitmap, JPEG and GIF: four
// seeds. The holder class is registered here so that the reader can find it by name in the binary
// and text tests.
std::vector<TBytes> ComponentSeeds() {
  std::vector<TBytes> S = {FormSeed()};
  RegisterClass(TFuzzPictureHolder::StaticClass());
  // Keeps the graphics alive through the loop below and frees them on return; SetGraphic is only
  // lent a pointer.
  std::vector<std::unique_ptr<TGraphic>> Pictures;
  Pictures.push_back(SampleBitmap(pf24bit));
  auto J = std::make_unique<TJPEGImage>();
  J->Assign(SampleBitmap(pf24bit).get());
  Pictures.push_back(std::move(J));
  auto G = std::make_unique<TGIFImage>();
  TMemoryStream GM;
  LoadInto(GM, GifSeeds()[0]);
  G->LoadFromStream(&GM);
  Pictures.push_back(std::move(G));
  for (auto& P : Pictures) {
    TFuzzPictureHolder H(nullptr);
    H.SetName(L"H");
    H.GetPicture()->SetGraphic(P.get());
    TMemoryStream M;
    M.WriteComponent(&H);
    S.push_back(Bytes(M));
  }
  return S;
}

// Derives the text seeds from the binary ones, so both tests start from the same components, then
// adds a hand-written form.
std::vector<TBytes> TextSeeds() {
  std::vector<TBytes> S;
  for (const TBytes& B : ComponentSeeds()) {
    TMemoryStream In, Out;
    LoadInto(In, B);
    ObjectBinaryToText(&In, &Out);
    S.push_back(Bytes(Out));
  }
  // Written by hand to hold several spellings at once: a caption joined from pieces ('a'#39'b' +
  // 'c' gives a'bc), a hexadecimal number ($10 is 16), a negative infinity, a collection and a
  // string list.
  std::string Hand =
      "object F: TDemoForm\r\n  Caption = 'a'#39'b' +\r\n    'c'\r\n  object C: TDemoControl\r\n    Tag = $10\r\n"
      "    Price = 15000c\r\n    Ratio = -INF\r\n    Columns = <\r\n      item\r\n        Width = 3\r\n      end>\r\n"
      "    Lines.Strings = (\r\n      'x')\r\n  end\r\nend\r\n";
  S.push_back(TBytes(Hand.begin(), Hand.end()));
  return S;
}

std::vector<TBytes> IniSeeds() {
  // The lone byte FE can never occur in UTF-8, so this text can only be read as ANSI. Its key has
  // an empty value.
  std::string Ansi = "[Genel]\r\nAd=Kurulum\r\n; yorum\r\n[Yollar]\r\nHedef=C:\\Program Files\r\nBo\xFE=\r\n";
  // Starts with the UTF-8 byte order mark and has two sections whose names differ only in case.
  std::string Utf8 = "\xEF\xBB\xBF[Dil]\r\nİleri=İleri >\r\nGeri=< Geri\r\n[dil]\r\nÇıkış=Çıkış\r\n";
  std::wstring Wide = L"\xFEFF[Ayarlar]\r\nAnahtar=Değer\r\n[Boş]\r\n";
  // Takes the bytes of the wide string as they lie in memory. The factor 2 holds because wchar_t
  // has two bytes on Windows, and the leading FEFF becomes the bytes FF FE of a little-endian
  // mark.
  std::string Utf16(reinterpret_cast<const char*>(Wide.data()), Wide.size() * 2);
  // Gathers the odd shapes: a key before the first section, a blank section name, nested brackets,
  // an empty key, a doubled equals sign, a section repeated in other case and a bracket left open
  // at the end.
  std::string Odd = "önce=1\r\n[ ]\r\n[[iç]]\r\n=değer\r\n[a]\r\nx==y\r\n[A]\r\nx=z\r\n[";
  std::vector<TBytes> S;
  for (const std::string& T : {Ansi, Utf8, Utf16, Odd}) S.push_back(TBytes(T.begin(), T.end()));
  return S;
}

// ---- The parsers ------------------------------------------------------------------------------

std::string PStr(const std::string& S) { return char(S.size()) + S; }

TEST(Fuzz, BinaryComponentStreams) {
  auto Seeds = ComponentSeeds();
  // Lists nested 15,000 deep, and a bitmap in Picture.Data whose size says 1.3 GB.
  std::string Lists = "TPF0" + PStr("TDemoForm") + PStr("F") + PStr("Tag") + std::string(15000, '\x01') +
                      std::string(15002, '\0');
  // The explicit length 5 keeps the zeros in the literal. The blob announces 14 bytes: 8 for the
  // class name with its length byte, 4 for the size and 2 zeros. Read as little-endian, the size
  // is 0x4D427FFF, or 1,296,203,775.
  std::string Huge = "TPF0" + PStr("TFuzzPictureHolder") + PStr("P") + PStr("Picture.Data") +
                     std::string("\x0A\x0E\0\0\0", 5) + PStr("TBitmap") + "\xFF\x7F\x42\x4D" + std::string(2, '\0');
  std::vector<TBytes> Hostile = {TBytes(Lists.begin(), Lists.end()), TBytes(Huge.begin(), Huge.end())};
  // Counted after the seeds are built, so the comparison at the end covers only what the fuzzed
  // reads leave behind.
  int Live = DemoLiveCount();
  Fuzz({"binary", Seeds, 2500, 0x9E3779B97F4A7C15ULL, {}, Hostile}, [](const TBytes& B) {
    TMemoryStream M;
    LoadInto(M, B);
    // A refused stream must not end the case here, or the converter to text below would see only
    // streams that load as components.
    try {
      delete M.ReadComponent(nullptr);
    } catch (const Exception&) {
    }
    TMemoryStream Text;
    // The first parser has moved the position; without this the converter would start in the
    // middle or at the end.
    M.SetPosition(0);
    ObjectBinaryToText(&M, &Text);
  });
  // A read that fails halfway has to free the components it had already made, or this count goes
  // up.
  EXPECT_EQ(DemoLiveCount(), Live);
}

TEST(Fuzz, TextComponentStreams) {
  auto Seeds = TextSeeds();
  // Opens 10,000 lists and closes none, so the input ends at the deepest level.
  std::string Lists = "object R: TDemoForm\r\n  Tag = " + std::string(10000, '(');
  std::vector<TBytes> Hostile = {TBytes(Lists.begin(), Lists.end())};
  int Live = DemoLiveCount();
  Fuzz({"text", Seeds, 2500, 0xD1B54A32D192ED03ULL, TextTokens, Hostile}, [](const TBytes& B) {
    TMemoryStream M;
    LoadInto(M, B);
    // On a failure nothing is returned to delete, so the reader must clean up what it built; the
    // live count below checks that.
    delete ReadComponentFromStream(&M, nullptr);
  });
  EXPECT_EQ(DemoLiveCount(), Live);
}

TEST(Fuzz, IniFiles) {
  wchar_t Dir[MAX_PATH];
  GetTempPathW(MAX_PATH, Dir);
  // The process id keeps test programs running at the same time from sharing a file.
  String Name = String(Dir) + L"qal_fuzz_" + std::to_wstring(GetCurrentProcessId()) + L".ini";
  // One handle, rewritten for each case: creating the file anew each time is slow under Wine.
  HANDLE H = CreateFileW(Name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(H, INVALID_HANDLE_VALUE);
  Fuzz({"ini", IniSeeds(), 2000, 0x94D049BB133111EBULL}, [&](const TBytes& B) {
    DWORD W = 0;
    SetFilePointer(H, 0, nullptr, FILE_BEGIN);
    if (!B.empty()) WriteFile(H, B.data(), DWORD(B.size()), &W, nullptr);
    // Cuts the file at the end of this case. Without it a short case would keep the tail of a
    // longer one before it, and an empty case would not empty the file.
    SetEndOfFile(H);
    TMemIniFile Ini(Name);
    TStringList Sections, Values;
    Ini.ReadSections(&Sections);
    // Looks each section up again by the name just read, so odd names take the lookup path too.
    for (Integer I = 0; I < Sections.GetCount(); ++I) Ini.ReadSectionValues(Sections.GetStrings(I), &Values);
  });
  CloseHandle(H);
  DeleteFileW(Name.c_str());
}

template <class T>
std::function<void(const TBytes&)> LoadGraphic(std::function<void(T&)> After = nullptr) {
  // After is captured by value because the returned function outlives this call. Each input gets a
  // new T, so no state passes between cases, and After runs only when the load did not throw.
  return [After](const TBytes& B) {
    TMemoryStream M;
    LoadInto(M, B);
    T G;
    G.LoadFromStream(&M);
    if (After) After(G);
  };
}

TEST(Fuzz, Bitmaps) {
  // A full 32-bit channel mask.
  std::vector<TBytes> Hostile = {FuzzHex("424d46000000000000004200000028000000010000000100000001002000030000000400"
                                         "000000000000000000000000000000000000ffffffff00ff0000ff00000011111111")};
  Fuzz({"bmp", BitmapSeeds(), 3000, 0xBF58476D1CE4E5B9ULL, {}, Hostile}, LoadGraphic<TBitmap>());
}

TEST(Fuzz, Icons) {
  // The handle is where the system reads the image: make it for every icon that loads.
  // A width of 2^30 over 40 bytes.
  std::vector<TBytes> Hostile = {FuzzHex("000001000100101000000100200028000000160000002800000000000040020000000100"
                                         "2000000000000000000000000000000000000000000000000000")};
  Fuzz({"ico", {IconSeed()}, 2000, 0x2545F4914F6CDD1DULL, {}, Hostile},
       LoadGraphic<TIcon>([](TIcon& I) { I.GetHandle(); }));
}

TEST(Fuzz, PngImages) {
  // One seed comes from a fixture and the other from the framework's own writer.
  Fuzz({"png", {TBytes(alpha_png, alpha_png + alpha_png_len), PngSeed()}, 1500, 0x5851F42D4C957F2DULL},
       LoadGraphic<TPngImage>());
}

TEST(Fuzz, JpegImages) { Fuzz({"jpeg", {JpegSeed()}, 1500, 0x14057B7EF767814FULL}, LoadGraphic<TJPEGImage>()); }

TEST(Fuzz, GifImages) {
  // Two frames of 8192 x 8192 pixels on a 16 x 16 screen, one data byte each.
  std::vector<TBytes> Hostile = {
      FuzzHex("474946383961100010008000000000000000002c000000000020002000020144002c000000000020002000020144003b")};
  // Asks for the last frame, so that pixels are built and not just the file parsed. If a file
  // loads with no frames the index is -1, which GetFramePixels has to cope with.
  Fuzz({"gif", GifSeeds(), 3000, 0x6A09E667F3BCC909ULL, {}, Hostile}, LoadGraphic<TGIFImage>([](TGIFImage& G) {
         G.GetFramePixels(Integer(G.GetImages().size()) - 1);
       }));
}

// Delimited text of n characters gives at most n + 1 items, whatever it holds (a NUL, control
// characters, unbalanced quotes), and the items of a list come back from the text it writes.
TEST(Fuzz, DelimitedTexts) {
  std::vector<TBytes> Seeds;
  for (const char* T : {"a,b", "  a , b  ", "\"a b\",c", "\"a \"\"q\"\"\"", "a,,b", ",", "Id;Name;\"Full Name\"",
                        "'x;y';z", "\"open"})
    Seeds.push_back(FuzzBytes(T));
  // Lengths are given explicitly because a string made from a bare literal would stop at the first
  // NUL; the second text has 7 characters, NULs included.
  std::vector<TBytes> Hostile = {FuzzBytes(std::string(1, '\0')), FuzzBytes(std::string("a\0\x01\0b,\0", 7)),
                                 FuzzBytes(std::string(60000, '\0'))};
  struct TShape {
    Char Delimiter, Quote;
    bool Strict;
  };
  // Each text is split under all four settings, since the same characters can be a quote or
  // delimiter in one and plain text in another.
  const TShape Shapes[] = {{L',', L'"', false}, {L';', L'\'', false}, {L',', L'"', true}, {L'|', L'"', true}};
  Fuzz({"delimited", Seeds, 3000, 0xC2B2AE3D27D4EB4FULL, {"\"", "'", ",", ";", " ", "\t", std::string(1, '\0'), "\x1F"},
        Hostile},
       [&](const TBytes& B) {
         // Bytes as characters, NUL and the other control characters among them.
         const String Text(B.begin(), B.end());
         for (const TShape& S : Shapes) {
           TStringList L;
           L.SetDelimiter(S.Delimiter);
           L.SetQuoteChar(S.Quote);
           L.SetStrictDelimiter(S.Strict);
           L.SetDelimitedText(Text);
           // A text of one comma reaches the bound: 1 character, 2 items.
           EXPECT_LE(size_t(L.GetCount()), Text.size() + 1);
           TStringList Back;
           Back.SetDelimiter(S.Delimiter);
           Back.SetQuoteChar(S.Quote);
           Back.SetStrictDelimiter(S.Strict);
           Back.SetDelimitedText(L.GetDelimitedText());
           // Items are compared, not texts, because spacing and quoting may be written differently
           // from the input. Back needs the same three settings, set before the text is split.
           EXPECT_TRUE(Back.Equals(&L)) << "the items do not come back from " << UTF8Encode(L.GetDelimitedText());
         }
       });
}

// Rich text reaches the platform's reader only within the format's limits; the rest is refused
// with the control's text as it was. What passes goes to a real window, which must survive it.
TEST(Fuzz, RichText) {
  RegisterComControls();
  ctltest::TFormHolder F(300, 200);
  auto* Edit = new TRichEdit(F.Form);
  Edit->SetParent(F.Form);
  Edit->SetBounds(0, 0, 280, 180);
  F->Show();
  const std::string Doc =
      "{\\rtf1\\ansi\\ansicpg1254\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset162 Arial;}{\\f1\\fnil Courier New;}}"
      "{\\colortbl ;\\red255\\green0\\blue0;}{\\stylesheet{\\s1\\b heading 1;}}"
      "\\viewkind4\\uc1\\pard\\f0\\fs20 Merhaba \\'fe\\'fd\\u287?\\b kal\\b0 m\\cf1 \\par{\\i ikinci}\\par\\bin3 abc}";
  const std::vector<TBytes> Seeds = {FuzzBytes(Doc), FuzzBytes("{\\rtf1 a\\par b}"),
                                     FuzzBytes("{\\rtf1{\\fonttbl\\f0 Times;\\f1 Tahoma;}\\f1 x}")};
  // Each entry overdoes one thing: the digits of a number, a font name, a style name, a control
  // word, and the depth of groups, which reaches 5001 with the outer one.
  const std::vector<TBytes> Hostile = {
      FuzzBytes("{\\rtf1 \\fs" + std::string(1032, '9') + " x}"),
      FuzzBytes("{\\rtf1{\\fonttbl{\\f0 " + std::string(1100, 'A') + ";}}x}"),
      FuzzBytes("{\\rtf1{\\stylesheet{\\s1 " + std::string(1100, 'A') + ";}}x}"),
      FuzzBytes("{\\rtf1 \\" + std::string(1100, 'a') + " x}"),
      FuzzBytes("{\\rtf1 " + std::string(5000, '{') + std::string(5000, '}') + "}"),
  };
  Edit->GetLines()->SetText(L"önce");
  Fuzz({"rtf", Seeds, 800, 0x165667B19E3779F9ULL,
        {"{", "}", "\\", "\\fonttbl ", "\\stylesheet ", "\\'e7", "\\u-3913?", "\\bin", "99999999999", ";", "\\*",
         std::string(40, 'q')},
        Hostile},
       [&](const TBytes& B) {
         TMemoryStream M;
         LoadInto(M, B);
         // The window's own rich text, which puts its text back after it refused a stream, holds
         // no NUL: plain text loaded before with NULs in it comes back with blanks there.
         auto Text = [&] {
           String T = Edit->GetLines()->GetText();
           std::replace(T.begin(), T.end(), L'\0', L' ');
           return T;
         };
         // Read again for each case, since an earlier text that was accepted has replaced the
         // content.
         const String Before = Text();
         try {
           Edit->GetLines()->LoadFromStream(&M);
         } catch (const EStreamError&) {
           EXPECT_EQ(Text(), Before) << "a refused text changed the control";
           // Passed on after the check, so that the harness still sees the refusal.
           throw;
         }
       });
}

}  // namespace
