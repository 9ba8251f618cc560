/*
 * Feeds damaged, extreme and unusual component streams to the binary reader, the text parser and
 * the converters between the two forms. Bad input has to end in the matching exception with a
 * telling message, and valid input has to survive the trip to text and back byte for byte. Small
 * helpers assemble the binary streams by hand, so a test can produce nesting that no normal writer
 * would. The last test measures how often a memory stream reallocates as it grows.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "framework/Classes.h"
#include "framework/WinApi.h"
#include "tests/framework/components/StreamingFixture.h"
#include "tests/framework/components/StreamText.h"

namespace {

void Fill(TMemoryStream& M, const std::string& S) {
  M.Clear();
  if (!S.empty()) M.WriteBuffer(S.data(), Integer(S.size()));
  // Reading starts at the current position, which is at the end after a write, so the stream has
  // to be rewound.
  M.SetPosition(0);
}

// The length goes into a single byte in front of the text, so S must not be longer than 255
// characters.
std::string ShortStr(const std::string& S) { return char(S.size()) + S; }

std::string Repeat(const std::string& S, size_t N) {
  std::string R;
  R.reserve(S.size() * N);
  for (size_t I = 0; I < N; ++I) R += S;
  return R;
}

// The form's root with its Tag property about to get a value.
const std::string TagPrefix = "TPF0" + ShortStr("TDemoForm") + ShortStr("F") + ShortStr("Tag");

// Each component is its class name, its name and a zero byte that ends its empty property list.
// The closing zeros end the child lists, one per nested component and one for the root: N = 1
// needs two.
std::string NestedComponents(size_t N) {
  std::string S = "TPF0" + ShortStr("TDemoForm") + ShortStr("F") + std::string(1, '\0');
  for (size_t I = 0; I < N; ++I) S += ShortStr("TDemoControl") + ShortStr("c" + std::to_string(I)) + std::string(1, '\0');
  return S + std::string(N + 1, '\0');
}

// ---- Nesting ----------------------------------------------------------------------------------

TEST(HostileStreams, DeepNestingInBinaryStreamsIsAReadingError) {
  RegisterDemoClasses();
  const size_t N = 20000;  // beyond what the stack holds when each level recurses
  // Each entry supplies enough zero bytes to close the levels it opens. The depth, and not an
  // early end of the data, is then what stops the reader.
  const std::pair<const char*, std::string> Cases[] = {
      {"lists", TagPrefix + std::string(N, '\x01') + std::string(N + 2, '\0')},
      {"collections", TagPrefix + Repeat(std::string("\x0E\x01", 2) + ShortStr("Item"), N) + std::string(3 * N, '\0')},
      {"components", NestedComponents(6000)},
  };
  // Taken before the loop and compared after each failure: components built before the exception
  // must have been freed by the reader, since the caller gets no pointer to delete.
  int Live = DemoLiveCount();
  for (const auto& [Name, Data] : Cases) {
    TMemoryStream M;
    Fill(M, Data);
    try {
      delete M.ReadComponent(nullptr);
      ADD_FAILURE() << Name;
    } catch (const EReadError& E) {
      EXPECT_NE(E.Message().find(L"nests too deeply"), String::npos) << Name << ": " << E.Message();
    }
    EXPECT_EQ(DemoLiveCount(), Live) << Name;
    // The converter to text walks the same values.
    EXPECT_THROW(StreamBinaryToText(Data), EReadError) << Name;
  }
}

TEST(HostileStreams, DeepNestingInTextIsAParserError) {
  RegisterDemoClasses();
  const size_t N = 20000;
  const std::string Head = "object R: TDemoForm\r\n  Tag = ";
  // These texts never close what they open, so a parser without a depth limit would also fail, but
  // at the end of the text. Checking the message tells the two apart.
  const std::pair<const char*, std::string> Cases[] = {
      {"lists", Head + std::string(N, '(')},
      {"objects", "object R: TDemoForm\r\n" + Repeat("object A: TDemoControl\r\n", N)},
      {"collections", Head + Repeat("< item Items = ", N)},
  };
  for (const auto& [Name, Text] : Cases) {
    try {
      StreamTextToBinary(Text);
      ADD_FAILURE() << Name;
    } catch (const EParserError& E) {
      EXPECT_NE(E.Message().find(L"nests too deeply"), String::npos) << Name << ": " << E.Message();
    }
  }
}

TEST(HostileStreams, NestingThatFormsUseStillReads) {
  RegisterDemoClasses();
  // A hundred levels of lists and of components go through both forms unchanged.
  std::string Text = "object R: TDemoForm\r\n  Tag = " + std::string(100, '(') + "1" + std::string(100, ')') + "\r\nend\r\n";
  std::string B = StreamTextToBinary(Text);
  // The comparison is between binary streams, because the text may be laid out differently from
  // the input and still mean the same.
  EXPECT_EQ(StreamTextToBinary(StreamBinaryToText(B)), B);
  std::unique_ptr<TComponent> F;
  {
    TMemoryStream M;
    Fill(M, NestedComponents(100));
    F.reset(M.ReadComponent(nullptr));
  }
  // The components are nested a hundred deep, but the root owns them all, so its count is 100 and
  // not 1.
  EXPECT_EQ(F->GetComponentCount(), 100);
}

// ---- Number and string fidelity ---------------------------------------------------------------

TEST(HostileStreams, CurrencyIsWrittenAndReadAsTenThousandths) {
  RegisterDemoClasses();
  // The number before the c is the raw value, already multiplied by 10000, so reading must not
  // scale it again. The large one is close to the Int64 limit of about 9.22E18, and 2.5E4c shows
  // that an exponent is allowed when the result is whole.
  const std::pair<const char*, Int64> Cases[] = {
      {"15000c", 15000},             // 1.5
      {"123456c", 123456},           // 12.3456
      {"-1c", -1},                   // -0.0001
      {"9000000000000000000c", 9000000000000000000LL},
      {"2.5E4c", 25000},
  };
  for (auto [Text, Raw] : Cases) {
    std::string B = StreamTextToBinary(std::string("object F: TDemoForm\r\n  object C: TDemoControl\r\n    Price = ") + Text +
                                 "\r\n  end\r\nend\r\n");
    TMemoryStream M;
    Fill(M, B);
    std::unique_ptr<TComponent> F(M.ReadComponent(nullptr));
    auto* C = static_cast<TDemoControl*>(F->FindComponent(L"C"));
    EXPECT_EQ(C->GetPrice().Raw(), Raw) << Text;
  }
  TDemoForm F(nullptr);
  F.SetName(L"F");
  auto* C = new TDemoControl(&F);
  C->SetName(L"C");
  // The opposite direction: 1.5 is held as 15000 and has to be written in that form.
  C->SetPrice(Currency(1.5));
  TMemoryStream M;
  M.WriteComponent(&F);
  EXPECT_NE(StreamBinaryToText(StreamBytes(M)).find("Price = 15000c\r\n"), std::string::npos) << StreamBinaryToText(StreamBytes(M));
}

TEST(HostileStreams, EightBitStringsAreInTheAnsiCodePage) {
  RegisterDemoClasses();
  // "Kafé" as a short string (vaString) and as a long one (vaLString), byte E9 in the ANSI page.
  std::string Short = "\x06" + ShortStr("Kaf\xE9");
  // The length takes four bytes here, lowest first. The explicit count of 5 keeps the zero bytes,
  // which would otherwise end the literal early.
  std::string Long = std::string("\x0C\x04\x00\x00\x00", 5) + "Kaf\xE9";
  wchar_t E9 = 0;
  // The system is asked for the expected letter, because byte E9 stands for different letters in
  // different ANSI pages. On page 1252 it is é, and the text then shows #233.
  MultiByteToWideChar(CP_ACP, 0, "\xE9", 1, &E9, 1);
  for (const std::string& Value : {Short, Long}) {
    // The two zero bytes at the end close the property list and the empty child list.
    std::string B = "TPF0" + ShortStr("TDemoForm") + ShortStr("F") + ShortStr("Caption") + Value + std::string(2, '\0');
    TMemoryStream M;
    Fill(M, B);
    std::unique_ptr<TComponent> F(M.ReadComponent(nullptr));
    EXPECT_EQ(static_cast<TDemoForm*>(F.get())->GetCaption(), String(L"Kaf") + E9);
    EXPECT_NE(StreamBinaryToText(B).find("Caption = 'Kaf'#" + std::to_string(unsigned(E9)) + "\r\n"), std::string::npos);
  }
}

TEST(HostileStreams, InfinitiesAndNaNRoundTripThroughText) {
  RegisterDemoClasses();
  const double Inf = std::numeric_limits<double>::infinity();
  struct Case {
    double Ratio;
    Single Scale;
    const char* RatioText;
    const char* ScaleText;
  };
  // A Single has the suffix s in the text and a double has none, which lets the parser restore the
  // same binary type. The signs of the two properties are opposite in the infinity cases, so
  // mixing them up would show.
  const Case Cases[] = {
      {Inf, -std::numeric_limits<Single>::infinity(), "Ratio = INF\r\n", "Scale = -INFs\r\n"},
      {-Inf, std::numeric_limits<Single>::infinity(), "Ratio = -INF\r\n", "Scale = INFs\r\n"},
      {std::nan(""), std::numeric_limits<Single>::quiet_NaN(), "Ratio = NAN\r\n", "Scale = NANs\r\n"},
  };
  for (const auto& C : Cases) {
    TDemoForm F(nullptr);
    F.SetName(L"F");
    auto* X = new TDemoControl(&F);
    X->SetName(L"X");
    X->SetRatio(C.Ratio);
    X->SetScale(C.Scale);
    TMemoryStream M;
    M.WriteComponent(&F);
    std::string T = StreamBinaryToText(StreamBytes(M));
    EXPECT_NE(T.find(C.RatioText), std::string::npos) << T;
    EXPECT_NE(T.find(C.ScaleText), std::string::npos) << T;
    EXPECT_EQ(StreamTextToBinary(T), StreamBytes(M));
    TMemoryStream Back;
    Fill(Back, StreamTextToBinary(T));
    std::unique_ptr<TComponent> G(Back.ReadComponent(nullptr));
    auto* Y = static_cast<TDemoControl*>(G->FindComponent(L"X"));
    // NaN is not equal even to itself, so EXPECT_EQ would fail on a correct result.
    if (std::isnan(C.Ratio)) {
      EXPECT_TRUE(std::isnan(Y->GetRatio()));
      EXPECT_TRUE(std::isnan(Y->GetScale()));
    } else {
      EXPECT_EQ(Y->GetRatio(), C.Ratio);
      EXPECT_EQ(Y->GetScale(), C.Scale);
    }
  }
}

TEST(HostileStreams, OverflowingOrEmptyNumbersAreParserErrors) {
  // Some values miss by one step: -9223372036854775809 is one below the Int64 minimum, and
  // $1FFFFFFFFFFFFFFFF needs 65 bits. Others have a sign, prefix or exponent without digits. 1E99s
  // would fit a double but not a Single, whose maximum is about 3.4E38.
  const char* Values[] = {"99999999999999999999", "-9223372036854775809", "-", "$", "-$", "$1FFFFFFFFFFFFFFFF",
                          "1E9999",               "1E",                   "1E99999c", "99999999999999999999c",
                          "1E99s"};
  for (const char* V : Values) {
    try {
      StreamTextToBinary(std::string("object F: TDemoForm\r\n  Tag = ") + V + "\r\nend\r\n");
      ADD_FAILURE() << V;
    } catch (const EParserError& E) {
      // The value stands on the second line of the text, and the error has to point there.
      EXPECT_NE(E.Message().find(L"on line 2"), String::npos) << V << ": " << E.Message();
    }
  }
  // The extremes themselves are numbers.
  for (const char* V : {"9223372036854775807", "-9223372036854775808", "$FFFFFFFFFFFFFFFF"})
    EXPECT_NO_THROW(StreamTextToBinary(std::string("object F: TDemoForm\r\n  Tag = ") + V + "\r\nend\r\n")) << V;
}

// ---- Layout -----------------------------------------------------------------------------------

TEST(HostileStreams, TextLayoutFollowsTheStandardForm) {
  RegisterDemoClasses();
  TDemoForm F(nullptr);
  F.SetName(L"F");
  // 70 characters with a quote at 40 and a letter outside ASCII at 66.
  String Long = String(40, L'a') + L"'" + String(25, L'b') + L"ş" + String(3, L'c');
  F.SetCaption(Long);
  auto* C = new TDemoControl(&F);
  C->SetName(L"C");
  C->SetCaption(L"it's");
  C->Data = TBytes(40, 0xAB);
  C->GetLines()->Add(String(65, L'x'));
  TMemoryStream M;
  M.WriteComponent(&F);
  std::string T = StreamBinaryToText(StreamBytes(M));
  // The cut counts characters of the value, not of its escaped form. The first piece holds 40 + 1
  // + 23 = 64, though the quote is written as #39, and the second holds the other 6: two b, the
  // letter ş as #351 and ccc. The 40 data bytes split into 32 and 8, and the list's 65 characters
  // into 64 and 1.
  const char* Expected[] = {
      // A string longer than 64 characters starts on its own line and is cut every 64.
      "  Caption = \r\n    '" /* 40 a */ "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa'#39'" /* 23 b */
      "bbbbbbbbbbbbbbbbbbbbbbb' +\r\n    'bb'#351'ccc'\r\n",
      "    Caption = 'it'#39's'\r\n",
      // Binary data: 32 bytes to a line, each line of its own.
      "    Data = {\r\n      ABABABABABABABABABABABABABABABABABABABABABABABABABABABABABABABAB\r\n      ABABABABABABABAB}\r\n",
      "    Lines.Strings = (\r\n      \r\n        'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx' +\r\n        'x')\r\n",
  };
  for (const char* E : Expected) EXPECT_NE(T.find(E), std::string::npos) << E << "\n--- in ---\n" << T;
  // And it reads back to the same stream.
  EXPECT_EQ(StreamTextToBinary(T), StreamBytes(M));
}

// ---- Memory streams ---------------------------------------------------------------------------

class TCountingStream : public TMemoryStream {
 public:
  int Changes = 0;
  void SetCapacity(NativeInt NewCapacity) override {
    // Requests for the capacity already in place are not counted, so the number reflects real
    // changes of the buffer size.
    if (NewCapacity != GetCapacity()) ++Changes;
    TMemoryStream::SetCapacity(NewCapacity);
  }
};

TEST(HostileStreams, MemoryStreamGrowsGeometrically) {
  TCountingStream M;
  const char Chunk[16] = "0123456789abcde";
  // This makes 65536 writes. Growing by a fixed 8 KB would take 128 steps to reach a megabyte,
  // well above the limit of 40 below.
  for (int I = 0; I < 0x100000 / 16; ++I) M.WriteBuffer(Chunk, 16);
  EXPECT_EQ(M.GetSize(), 0x100000);
  // A megabyte written 16 bytes at a time: a few dozen reallocations, not one per 8 KB.
  EXPECT_LT(M.Changes, 40);
  // Offset 0xFFFF0 is 16 bytes before the end, so this compares the last chunk written, including
  // the literal's closing zero.
  EXPECT_EQ(std::memcmp(static_cast<const char*>(M.GetMemory()) + 0xFFFF0, Chunk, 16), 0);
}

}  // namespace
