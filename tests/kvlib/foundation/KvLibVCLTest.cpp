// The family's base classes (control, lists, memory stream, object wrapper) and its small
// routines around rectangles, message parameters, locale comparison and bookmarks.

#include "kvlib/foundation/KvLibVCL.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "framework/DB.h"
#include "framework/Forms.h"
#include "framework/SysUtils.h"
#include "framework/WinApi.h"
#include "tests/framework/db/ArrayDataSet.h"

namespace {

// Counts its own destruction, to see who frees it.
class TCounted : public TObject {
 public:
  // The counter is borrowed and the destructor writes through it, so it has to outlive the object.
  // The tests declare their Freed before any TCounted local; locals go in reverse order, which
  // keeps the counter alive until the last object has gone.
  explicit TCounted(Integer* Freed) : FFreed(Freed) {}
  ~TCounted() override { ++*FFreed; }

 private:
  Integer* FFreed;
};

TEST(ObjectListKv, OwnsItsItemsOnlyWhenAsked) {
  Integer Freed = 0;
  // Stack objects on purpose: a list that freed them would delete memory that never came from new,
  // and the count would no longer be 0.
  TCounted A(&Freed), B(&Freed);
  {
    TObjectListKv List;
    List.Add(&A);
    List.Add(&B);
    List.Clear();
    List.Add(&A);
    List.Remove(&A);
    // B goes back in so that the list still holds an item when the scope ends. That puts its
    // destructor under the same check as Clear and Remove above.
    List.Add(&B);
  }
  EXPECT_EQ(Freed, 0);

  {
    // With true the list takes over each item at Add, so the test must not delete them. Delete(0)
    // destroys the first, which makes the count 1, and Clear the second, which makes it 2.
    TObjectListKv Owning(true);
    Owning.Add(new TCounted(&Freed));
    Owning.Add(new TCounted(&Freed));
    Owning.Delete(0);
    EXPECT_EQ(Freed, 1);
    Owning.Clear();
    EXPECT_EQ(Freed, 2);
  }
}

TEST(ObjectListKv, SortsWithACompareFunction) {
  Integer Freed = 0;
  TCounted A(&Freed), B(&Freed), C(&Freed);
  TObjectListKv List;
  List.Add(&B);
  List.Add(&C);
  List.Add(&A);
  // By address, which the test knows the order of.
  List.Sort([](Pointer P1, Pointer P2) -> Integer { return P1 < P2 ? -1 : P1 > P2 ? 1 : 0; });
  // Comparing neighbours is enough to prove the whole order, and the strict comparison would also
  // fail if one pointer stood in the list twice.
  for (Integer I = 1; I < List.GetCount(); ++I) EXPECT_LT(List.GetItems(I - 1), List.GetItems(I));
}

TEST(MemoryStreamKv, CapacityMovesInSteps) {
  TMemoryStreamKv S;
  // By default a request is rounded up to whole steps of 8192 bytes: 1 gives 8192 and 8193 gives
  // 16384, while 8192 is already a whole step and stays. The last request also shows that capacity
  // can go down.
  S.SetCapacity(1);
  EXPECT_EQ(S.GetCapacity(), 8192);
  S.SetCapacity(8193);
  EXPECT_EQ(S.GetCapacity(), 16384);
  S.SetCapacity(8192);
  EXPECT_EQ(S.GetCapacity(), 8192);

  // The bytes after the text are zero-filled by the initialiser, so the memcmp over all 100 bytes
  // below compares defined values.
  const char Data[100] = "abc";
  S.Write(Data, 100);
  S.SetCapacity(100);  // the stream's size itself is kept unrounded
  EXPECT_EQ(S.GetCapacity(), 100);
  EXPECT_EQ(std::memcmp(S.GetMemory(), Data, 100), 0);

  // Zero gives everything back although 100 bytes had been written: the capacity, the memory
  // pointer and the real block size all return to nothing together.
  S.SetCapacity(0);
  EXPECT_EQ(S.GetCapacity(), 0);
  EXPECT_EQ(S.GetMemory(), nullptr);
  EXPECT_EQ(S.BlockSize(), 0);
}

TEST(MemoryStreamKv, SetHalfMemoryDeltaChangesTheStepOfTheNextGrowth) {
  TMemoryStreamKv S;
  S.SetCapacity(1);
  EXPECT_EQ(S.GetCapacity(), 8192);
  // The value is half of a step: 65536 makes the step 131072, and the 1500 used further down makes
  // it 3000.
  S.SetHalfMemoryDelta(65536);
  EXPECT_EQ(S.GetCapacity(), 8192);  // taken at the next growth, not at once
  std::vector<Byte> Piece(1000, 7);
  bool WholeSteps = true;
  std::set<NativeInt> Capacities;
  // 400 pieces of 1000 bytes come to 400000. The ninth write passes 8192 bytes and brings the
  // first growth, to 131072; from there each capacity seen must be a multiple of 131072, so it
  // ends at no less than four steps, 524288.
  for (Integer I = 0; I < 400; ++I) {
    S.Write(Piece.data(), Integer(Piece.size()));
    WholeSteps = WholeSteps && (S.GetCapacity() == 8192 || S.GetCapacity() % 131072 == 0);
    Capacities.insert(S.GetCapacity());
  }
  EXPECT_TRUE(WholeSteps);
  EXPECT_TRUE(Capacities.count(131072));  // the first growth past 8192 bytes
  EXPECT_GE(S.GetCapacity(), 400000);
  // A step that is no power of two still rounds up to a whole number of steps.
  TMemoryStreamKv Odd;
  Odd.SetHalfMemoryDelta(1500);
  // The step is 3000 here, so 4000 rounds up to two steps, 6000. Rounding with a bit mask, which
  // works only for powers of two, would not pass this.
  Odd.SetCapacity(4000);
  EXPECT_EQ(Odd.GetCapacity(), 6000);
  for (Integer Bad : {0, -1}) EXPECT_THROW(Odd.SetHalfMemoryDelta(Bad), EStreamError) << Bad;
  // A refused value must leave the old one in place, so the check has to come before the
  // assignment.
  EXPECT_EQ(Odd.GetHalfMemoryDelta(), 1500);
}

TEST(MemoryStreamKv, ManySmallWritesMoveTheBlockRarely) {
  TMemoryStreamKv S;
  Byte Piece[100];
  // Distinct block sizes stand in for the number of reallocations. BlockSize is what is really
  // allocated and may run ahead of GetCapacity, which still moves in 8192-byte steps for the
  // caller to see.
  std::set<NativeInt> Blocks;
  const Integer Pieces = 30000;  // about 3 MB
  bool WholeSteps = true, BlockHoldsCapacity = true;
  for (Integer I = 0; I < Pieces; ++I) {
    // Each piece is filled with the low byte of its index, so piece 255 holds 255 and piece 256
    // holds 0 again. A piece lost or shifted while the block moves then shows up in the samples
    // read below.
    std::memset(Piece, I & 0xFF, sizeof Piece);
    S.Write(Piece, sizeof Piece);
    WholeSteps = WholeSteps && S.GetCapacity() % 8192 == 0;
    BlockHoldsCapacity = BlockHoldsCapacity && S.BlockSize() >= S.GetCapacity();
    Blocks.insert(S.BlockSize());
  }
  EXPECT_TRUE(WholeSteps);
  EXPECT_TRUE(BlockHoldsCapacity);
  EXPECT_EQ(S.GetSize(), Int64(Pieces) * 100);
  EXPECT_LT(Blocks.size(), 30u);  // geometric growth, not one step per 8 KB (366 of them)
  const Byte* P = static_cast<const Byte*>(S.GetMemory());
  // Offset 50 is the middle of a 100-byte piece. The last sample is piece 29999, whose low byte is
  // 47.
  for (Integer I : {0, 1, 255, 256, Pieces - 1}) EXPECT_EQ(P[I * 100 + 50], Byte(I & 0xFF)) << I;

  // Ten bytes round up to a single step of 8192. The block may stay larger than that, but it has
  // to fall below 1048576 bytes from the three million or so it held.
  S.SetSize(10);
  EXPECT_EQ(S.GetCapacity(), 8192);
  EXPECT_LT(S.BlockSize(), 1 << 20);  // a stream cut down gives back its memory
}

TEST(InterfacedObjectWrapper, CarriesAnObjectInAVariant) {
  Integer Freed = 0;
  TCounted Obj(&Freed);
  Variant V;
  // The variant holds a wrapper as an interface, and reference counting frees that wrapper. The
  // object inside is only pointed to, so it may live on the stack, but it has to outlive any
  // variant that will still be read.
  RefObjectToVariant(&Obj, V);
  EXPECT_EQ(VarType(V), varUnknown);
  EXPECT_EQ(RefObjectFromVariant(V), &Obj);
  Variant Copy = V;
  EXPECT_EQ(RefObjectFromVariant(Copy), &Obj);
  // Both variants are cleared before the count is checked, because the wrapper lives as long as
  // either of them refers to it.
  V = Null;
  Copy = Null;
  EXPECT_EQ(Freed, 0);  // the wrapper went, the object stays

  // A null object is a legal content: it reads back as nullptr and does not raise.
  RefObjectToVariant(nullptr, V);
  EXPECT_EQ(RefObjectFromVariant(V), nullptr);
}

class TOtherIntf : public TInterfacedObject {};

TEST(InterfacedObjectWrapper, OtherInterfacesAreRefused) {
  Variant Other(IPtr<IInterface>(new TOtherIntf));
  EXPECT_THROW(RefObjectFromVariant(Other), EInvalidCast);
  // A variant that holds no interface at all must fail too. Only the base class Exception is asked
  // for here, while a foreign interface has to give EInvalidCast.
  EXPECT_THROW(RefObjectFromVariant(Variant(5)), Exception);
}

// A descendant with its own rescale, which the base rescale must pass by.
class TRescaled : public TCustomControlKv {
 public:
  using TCustomControlKv::TCustomControlKv;
  Integer OwnRescales = 0;

 protected:
  // The override counts and then passes the call on, so a rescale that arrives by virtual dispatch
  // still works but leaves a trace in OwnRescales.
  void ChangeScale(Integer M, Integer D, bool IsDpiChange) override {
    ++OwnRescales;
    TCustomControlKv::ChangeScale(M, D, IsDpiChange);
  }
};

TEST(CustomControlKv, StartsUnscaledAndRemakesItsWindow) {
  TForm* Form = new TForm(nullptr, 0);
  Form->AfterConstruction();
  // The form owns the control, so deleting the form at the end frees both and Control must not be
  // deleted or used after that.
  auto* Control = new TRescaled(Form);
  Control->SetParent(Form);
  Control->SetBounds(0, 0, 100, 50);
  EXPECT_EQ(Control->GetScaleFactor(), 1.0f);
  HWND Before = Control->GetHandle();
  Control->RecreateWndHandle();
  HWND After = Control->GetHandle();
  EXPECT_NE(After, nullptr);
  EXPECT_TRUE(IsWindow(After));
  // Windows may hand out the same handle value again. The old handle is therefore expected to be
  // dead only when it differs from the new one.
  EXPECT_FALSE(Before != After && IsWindow(Before));

  // The factor is 2/1, so 100 by 50 becomes 200 by 100 and the scale factor goes from 1 to 2.
  // OwnRescales staying 0 shows that the size changed without a call to the override.
  Control->BaseChangeScale(2, 1, false);
  EXPECT_EQ(Control->GetWidth(), 200);
  EXPECT_EQ(Control->GetHeight(), 100);
  EXPECT_EQ(Control->GetScaleFactor(), 2.0f);
  EXPECT_EQ(Control->OwnRescales, 0);
  delete Form;
}

// A white bitmap to draw into, and the box of whatever is not white afterwards.
class VclPaper {
 public:
  VclPaper(Integer W, Integer H) {
    Bmp.SetSize(W, H);
    // C points into Bmp and is not owned, so it is good only as long as this object lives.
    C = Bmp.GetCanvas();
    C->GetBrush()->SetColor(clWhite);
    C->FillRect(TRect(0, 0, W, H));
    C->GetFont()->SetColor(clBlack);
    // A negative height asks Windows for the height of the characters themselves, without the
    // internal leading of the line.
    C->GetFont()->SetHeight(-16);
  }
  TRect Ink() {
    // The box starts inside out, so an untouched paper gives Right less than Left. Right and
    // Bottom lie one past the last inked pixel: a single dark pixel at 3,4 gives the box 3,4,4,5.
    // Grey edge pixels count as ink too, since anything but pure white does.
    TRect R(Bmp.GetWidth(), Bmp.GetHeight(), -1, -1);
    for (Integer Y = 0; Y < Bmp.GetHeight(); ++Y)
      for (Integer X = 0; X < Bmp.GetWidth(); ++X)
        if (C->GetPixel(X, Y) != clWhite) {
          R.Left = std::min(R.Left, X);
          R.Top = std::min(R.Top, Y);
          R.Right = std::max(R.Right, X + 1);
          R.Bottom = std::max(R.Bottom, Y + 1);
        }
    return R;
  }
  TBitmap Bmp;
  TCanvas* C;
};

TEST(DrawTextWithParams, AlignsAndLaysOutInTheRectangle) {
  struct {
    const char* Name;
    // Alignment takes 0 for left, 1 for right and 2 for centre; Layout takes 0 for top, 1 for
    // centre and 2 for bottom. The bounds in the checks are loose because the exact glyph size
    // depends on the font.
    Byte Alignment, Layout;
    bool (*Check)(const TRect& Ink);
  } const Cases[] = {
      {"left top", 0, 0, [](const TRect& I) { return I.Left < 20 && I.Top < 20; }},
      {"right top", 1, 0, [](const TRect& I) { return I.Left > 100 && I.Right <= 200 && I.Top < 20; }},
      {"centre centre", 2, 1, [](const TRect& I) { return I.Left > 40 && I.Right < 160 && I.Top > 30 && I.Bottom < 70; }},
      {"left bottom", 0, 2, [](const TRect& I) { return I.Left < 20 && I.Top > 70 && I.Bottom <= 100; }},
  };
  for (const auto& Case : Cases) {
    // Each case gets fresh paper, as ink left by an earlier one would widen the box.
    VclPaper P(200, 100);
    TDrawTextParamsKv Params;
    Params.Alignment = Case.Alignment;
    Params.Layout = Case.Layout;
    Params.WrapMode = 2;
    DrawTextWithParams(P.C, L"Hamit", TRect(0, 0, 200, 100), TRect(), Params);
    TRect Ink = P.Ink();
    // The first condition catches text that was not drawn at all. A blank paper gives
    // 200,100,-1,-1, and those numbers would pass the centre check on their own.
    EXPECT_TRUE(Ink.Right > Ink.Left && Case.Check(Ink))
        << Case.Name << ": " << Ink.Left << "," << Ink.Top << "," << Ink.Right << "," << Ink.Bottom;
  }
}

TEST(DrawTextWithParams, EllipsisKeepsTheTextInsideAndClearBrushLeavesTheBackground) {
  VclPaper P(200, 40);
  TDrawTextParamsKv Params;
  Params.EndEllipsis = true;
  Params.WrapMode = 2;
  // Red would show at once if the background were painted: Ink takes any colour but white, so its
  // corner would then be a red pixel.
  P.C->GetBrush()->SetColor(clRed);
  DrawTextWithParams(P.C, L"Çok uzun bir başlık metni burada kesilir", TRect(0, 0, 60, 40), TRect(), Params);
  TRect Ink = P.Ink();
  // Right is exclusive, so 60 means that the last inked column is 59. The paper is 200 wide so
  // that text running past its rectangle would be seen.
  EXPECT_LE(Ink.Right, 60);
  // The call leaves the brush style changed, so a caller that fills afterwards has to set the
  // style again.
  EXPECT_EQ(P.C->GetBrush()->GetStyle(), bsClear);  // not opaque: the red brush painted nothing
  EXPECT_NE(P.C->GetPixel(Ink.Left, Ink.Top + 1), clRed);
}

TEST(FillRectAlphaBlend, BlendsAConstantOpacity) {
  VclPaper P(60, 60);
  FillRectAlphaBlend(P.C, TRect(10, 10, 20, 20), clBlack, 128);
  TColor Mid = P.C->GetPixel(15, 15);
  // Black at 128 of 255 over white leaves 255 - 128 = 127 in each channel; the tolerance of 2
  // allows for rounding.
  EXPECT_NEAR(Mid & 0xFF, 127, 2);
  EXPECT_EQ(P.C->GetPixel(25, 25), clWhite);
  FillRectAlphaBlend(P.C, TRect(0, 30, 60, 60), clBlack, 255);  // a larger fill grows the shared bitmap
  // The mask drops the top byte, which is no part of the colour. The pixel at 15,15 lies above row
  // 30, outside the second fill, so it has to keep its first blend.
  EXPECT_EQ(P.C->GetPixel(59, 59) & 0xFFFFFF, 0);
  EXPECT_EQ(P.C->GetPixel(15, 15), Mid);
}

// Cells tinted over a solid fill take the blended colour in one fill: it must be the colour the
// blend itself leaves, to the last bit.
TEST(FillRectAlphaBlend, TheBlendedColourIsWhatTheBlendLeavesOnASolidFill) {
  struct {
    TColor Under, Over;
    // The table takes both ends, 0 and 255, and the smallest step, 1, because rounding errors show
    // most easily there.
    Byte Alpha;
  } const Cases[] = {{clWhite, clBlack, 128}, {TColor(0x00F0E0D0), TColor(0x00336699), 64},
                     {TColor(0x00102030), TColor(0x00FFEECC), 200}, {TColor(0x0080FF00), TColor(0x0000FF80), 1},
                     {TColor(0x00123456), TColor(0x00654321), 255}, {TColor(0x00ABCDEF), TColor(0x00FEDCBA), 0}};
  VclPaper P(20, 20);
  for (const auto& C : Cases) {
    // The canvas is shared by the cases, so style and colour are both set again before each fill.
    P.C->GetBrush()->SetStyle(bsSolid);
    P.C->GetBrush()->SetColor(C.Under);
    P.C->FillRect(TRect(0, 0, 20, 20));
    FillRectAlphaBlend(P.C, TRect(0, 0, 20, 20), C.Over, C.Alpha);
    EXPECT_EQ(P.C->GetPixel(10, 10) & 0xFFFFFF, AlphaBlendedColor(C.Under, C.Over, C.Alpha))
        << std::hex << C.Under << " " << C.Over << " " << std::dec << int(C.Alpha);
  }
}

TEST(TextMeasures, ExtentsAndHeights) {
  VclPaper P(10, 10);
  TSize Size;
  // Six entries for a text of four characters: the routine has to resize the vector to the text,
  // and to empty it for an empty text.
  std::vector<Integer> Extents{1, 2, 3, 4, 5, 6};
  GetTextCharExtents(P.C, L"İğne", Size, Extents);
  ASSERT_EQ(Extents.size(), 4u);
  EXPECT_GT(Extents[0], 0);
  for (size_t I = 1; I < Extents.size(); ++I) EXPECT_GT(Extents[I], Extents[I - 1]);
  // The extents are running widths, each measured from the start of the text to the end of its
  // character. That is why they must rise and why the last one equals the full width.
  EXPECT_EQ(Size.cx, Extents.back());
  GetTextCharExtents(P.C, L"", Size, Extents);
  EXPECT_TRUE(Extents.empty());
  EXPECT_EQ(Size.cx, 0);

  TFont Font;
  Font.SetHeight(-20);
  // Both measuring calls accept a null canvas here. A line cannot be lower than its characters, so
  // 20 is the least to expect from a font of height -20.
  Integer Plain = GetFontTextHeight(nullptr, &Font, false);
  EXPECT_GE(Plain, 20);
  EXPECT_GE(GetFontTextHeight(nullptr, &Font, true), Plain);
  EXPECT_EQ(FontCharHeight(&Font), 20);
  EXPECT_EQ(MiddleDotChar(), Char(0x00B7));
}

TEST(RectRoutines, Table) {
  // Each number is added to its own side: 10-1, 10-2, 20+3, 20+4. Growing to the left or upwards
  // therefore takes a negative value.
  EXPECT_EQ(InflateRectSides(TRect(10, 10, 20, 20), -1, -2, 3, 4), TRect(9, 8, 23, 24));
  // Mirroring turns x into Left + Right - x and swaps the sides so that Left stays the smaller:
  // 100-30 = 70 and 100-10 = 90. Top and bottom do not move.
  EXPECT_EQ(MirrorRectInRect(TRect(0, 0, 100, 50), TRect(10, 5, 30, 15)), TRect(70, 5, 90, 15));
  // The outer rectangle need not start at 0: 20+120-120 = 20 and 20+120-20 = 120, so a rectangle
  // of full width lands on itself.
  EXPECT_EQ(MirrorRectInRect(TRect(20, 0, 120, 50), TRect(20, 5, 120, 15)), TRect(20, 5, 120, 15));
  EXPECT_EQ(MirrorPointInRect(TRect(0, 0, 100, 50), TPoint(10, 7)), TPoint(90, 7));
  TRect R(5, 6, 15, 26);
  // The size of 10 by 20 is kept while the corner moves. R is carried from one call to the next,
  // so the order of these steps matters.
  MoveRectTo(R, -3, 4);
  EXPECT_EQ(R, TRect(-3, 4, 7, 24));
  MoveRectToPoint(R, TPoint(1, 2));
  EXPECT_EQ(R, TRect(1, 2, 11, 22));
  ClearRect(R);
  EXPECT_EQ(R, TRect(0, 0, 0, 0));

  struct {
    TRect R;
    // Empty means no width or no height, and turned sides count as well: 5,5,1,9 has a width of
    // -4. Negative coordinates alone do not make a rectangle empty.
    bool Empty;
  } const Cases[] = {{TRect(0, 0, 0, 0), true},   {TRect(0, 0, 1, 1), false}, {TRect(0, 0, 5, 0), true},
                     {TRect(0, 0, 0, 5), true},   {TRect(5, 5, 1, 9), true},  {TRect(-5, -5, -1, -1), false}};
  for (const auto& C : Cases) EXPECT_EQ(RectIsEmpty(C.R), C.Empty) << C.R.Left << "," << C.R.Right;
}

TEST(MessageParameters, PointsAndRecords) {
  struct {
    // The low word is x and the high word is y, each read as a signed 16-bit number. In 0x00640032
    // these are 50 and 100; in 0xFFFF0001 they are 1 and -1, as they can be on a monitor left of
    // or above the main one.
    LPARAM LParam;
    TPoint Expected;
  } const Cases[] = {
      {LPARAM(0xFFFF0001u), TPoint(1, -1)},
      {LPARAM(0x0001FFFFu), TPoint(-1, 1)},
      {LPARAM(0x00640032u), TPoint(50, 100)},
      {LPARAM(0x80007FFFu), TPoint(32767, -32768)},
  };
  for (const auto& C : Cases) EXPECT_EQ(LParamToPoint(C.LParam), C.Expected) << std::hex << C.LParam;
  EXPECT_EQ(LParamToPoint(SmallPointToLParam(SmallPoint(-7, -300))), TPoint(-7, -300));

  TCounted* Obj = nullptr;
  Integer Freed = 0;
  TCounted Local(&Freed);
  Obj = &Local;
  EXPECT_EQ(IntPtrToObject(ObjectToIntPtr(Obj)), Obj);

  // Pointer-sized parameters survive the copy whole.
  TMessage A, B;
  // Bits are set above the low 32, so a copy through a 32-bit field would lose part of the value
  // and fail.
  const LPARAM Big = LPARAM(0x1234567890ABCDEFll);
  CopyToMessage(A, WM_USER + 5, WPARAM(~0ull), Big, LRESULT(-2));
  // The source comes first and the destination second.
  CopyMessage(A, B);
  EXPECT_EQ(B.Msg, Cardinal(WM_USER + 5));
  EXPECT_EQ(B.WParam, WPARAM(~0ull));
  EXPECT_EQ(B.LParam, Big);
  EXPECT_EQ(B.Result, LRESULT(-2));
}

TEST(LocaleStrings, CompareOverACount) {
  struct {
    const wchar_t *S1, *S2;
    // A count of 0 compares the whole strings. With 2, abc and ABD are compared as ab and AB and
    // are equal without case; with 0 the third letter decides. A count beyond the end, such as 5
    // for one letter, is allowed.
    Integer Count;
    bool IgnoreCase;
    Integer Expected;
  } const Cases[] = {
      {L"abc", L"ABD", 2, true, 0},   {L"abc", L"ABD", 0, true, -1}, {L"abd", L"abc", 3, false, 1},
      {L"ab", L"abc", 0, false, -1},  {L"ab", L"abc", 2, false, 0},  {L"abc", L"abc", 0, false, 0},
      {L"", L"", 0, true, 0},         {L"b", L"a", 5, true, 1},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(CompareStringsLocale(C.S1, C.S2, C.Count, C.IgnoreCase), C.Expected) << C.S1 << " " << C.S2;
    // The two functions share one table, as they have to agree in every case.
    EXPECT_EQ(CompareWideStringsLocale(C.S1, C.S2, C.Count, C.IgnoreCase), C.Expected) << C.S1 << " " << C.S2;
  }
  EXPECT_EQ(CompareTextLocale(L"Şule", L"şULE"), 0);
  // Only a difference is asked for, since which of the two cases sorts first is up to the locale.
  EXPECT_NE(CompareStrLocale(L"Şule", L"şULE"), 0);
  EXPECT_EQ(NullSafeVarToStr(Null), L"");
  EXPECT_EQ(NullSafeVarToStr(Variant(12)), L"12");
  wchar_t Buf[8];
  EXPECT_EQ(CopyWideChars(Buf, L"Ğüz"), Buf);
  EXPECT_EQ(String(Buf), L"Ğüz");
  // A text longer than the buffer is cut and terminated, never written past the end.
  wchar_t Small[6] = {1, 1, 1, 1, 1, 1};  // the sixth character takes the terminator
  CopyWideChars(Small, L"Kadıköy merkez");
  EXPECT_EQ(String(Small), L"Kadık");
  // With room for 0 characters not even the terminator may be written: the buffer keeps its old
  // text and is still returned.
  EXPECT_EQ(CopyWideChars(Buf, 0, L"abc"), Buf);
  EXPECT_EQ(String(Buf), L"Ğüz");
  EXPECT_TRUE(IsCharInSet(L'b', {L'a', L'b'}));
  EXPECT_FALSE(IsCharInSet(L'c', {L'a', L'b'}));
  // Red is the lowest byte: 1 + 2*256 + 3*65536 = 0x030201.
  EXPECT_EQ(RGBColor(1, 2, 3), TColor(0x030201));
}

TEST(DataSetBookmarks, EmptyIsNeverValidAndTheDataSetDecidesTheRest) {
  EXPECT_FALSE(DataSetBookmarkValid(nullptr, TBookmark()));  // the dataset is not asked

  TArrayDataSet DS(nullptr);
  DS.GetFieldDefs()->Add(L"A", ftInteger);
  DS.Open();
  for (Integer I = 1; I <= 2; ++I) {
    DS.Append();
    DS.FieldByName(L"A")->SetAsInteger(I);
    DS.Post();
  }
  // A bookmark marks the record the cursor stands on, so the cursor is moved before each one is
  // taken.
  DS.First();
  TBookmark First = DS.GetBookmark();
  DS.Next();
  TBookmark Second = DS.GetBookmark();
  EXPECT_TRUE(DataSetBookmarkValid(&DS, First));
  EXPECT_LT(DataSetCompareBookmarks(&DS, First, Second), 0);
  EXPECT_GT(DataSetCompareBookmarks(&DS, Second, First), 0);
  EXPECT_EQ(DataSetCompareBookmarks(&DS, First, First), 0);
  // The cursor is still on the second record after Next, so this deletes the very record that
  // Second marks.
  DS.Delete();
  EXPECT_FALSE(DataSetBookmarkValid(&DS, Second));
}

// A component with a published data source, as the data-aware controls have.
class TSourced : public TComponent {
  DECLARE_CLASS(TSourced, TComponent)
 public:
  using TComponent::TComponent;
  TDataSource* GetDataSource() const { return FDataSource; }
  // Only the pointer is kept: the component neither owns the source nor notices when it is freed.
  void SetDataSource(TDataSource* Value) { FDataSource = Value; }
  // Declared as a plain TComponent although it may hold a data source, so the lookup has to go by
  // the class of the object found, not by the declared type.
  TComponent* GetOther() const { return FOther; }
  void SetOther(TComponent* Value) { FOther = Value; }
  PUBLISHED_DECL(TSourced);

 private:
  TDataSource* FDataSource = nullptr;
  TComponent* FOther = nullptr;
};

PUBLISHED_DEF(TSourced) {
  PROP(DataSource);
  PROP(Other);
}

TEST(DataSetBookmarks, DataSetOfAPublishedDataSource) {
  TArrayDataSet DS(nullptr);
  TDataSource Source(nullptr);
  Source.SetDataSet(&DS);
  TSourced Obj(nullptr);
  PPropInfo DataSourceProp = GetPropInfo(&Obj, L"DataSource");
  PPropInfo OtherProp = GetPropInfo(&Obj, L"Other");
  ASSERT_NE(DataSourceProp, nullptr);
  EXPECT_EQ(GetPropDataSourceDataSet(&Obj, DataSourceProp), nullptr);  // no source yet
  Obj.SetDataSource(&Source);
  EXPECT_EQ(GetPropDataSourceDataSet(&Obj, DataSourceProp), &DS);
  Obj.SetOther(&Source);
  EXPECT_EQ(GetPropDataSourceDataSet(&Obj, OtherProp), &DS);
  Obj.SetOther(&DS);  // a component, not a data source
  EXPECT_EQ(GetPropDataSourceDataSet(&Obj, OtherProp), nullptr);
  // Name is a text property, not an object. It gives nullptr just as a missing property does, and
  // neither raises.
  EXPECT_EQ(GetPropDataSourceDataSet(&Obj, GetPropInfo(&Obj, L"Name")), nullptr);
  EXPECT_EQ(GetPropDataSourceDataSet(&Obj, nullptr), nullptr);
}

TEST(SystemRoutines, PendingMessagesAndLocale) {
  TForm* Form = new TForm(nullptr, 0);
  Form->AfterConstruction();
  HWND Wnd = Form->GetHandle();
  const UINT Msg = WM_USER + 321;
  PostMessageW(Wnd, Msg, 1, 0);
  PostMessageW(Wnd, Msg, 2, 0);
  // Only the oldest matching message is taken. The one with wParam 2 stays, and once it has been
  // read none is left.
  RemovePendingMessage(Wnd, Msg);
  MSG M;
  ASSERT_TRUE(PeekMessageW(&M, Wnd, Msg, Msg, PM_REMOVE));
  EXPECT_EQ(M.wParam, WPARAM(2));
  EXPECT_FALSE(PeekMessageW(&M, Wnd, Msg, Msg, PM_REMOVE));
  delete Form;

  Integer Day = GetLocaleFirstDayOfWeek();
  // The first day depends on the settings of the machine, so only the range of 0 to 6 can be
  // checked.
  EXPECT_GE(Day, 0);
  EXPECT_LE(Day, 6);
  EXPECT_GT(GetTickCount64Compat(), 0u);
}

TEST(SystemRoutines, DropShadowClassStyle) {
  TCreateParams Params;
  // A style bit that is already there must survive, so the shadow bit has to be added and removed
  // on its own without rewriting the whole style.
  Params.WindowClass.style = CS_DBLCLKS;
  EXPECT_TRUE(SetDropShadowStyle(nullptr, Params, true));
  EXPECT_EQ(Params.WindowClass.style, UINT(CS_DBLCLKS | CS_DROPSHADOW));
  EXPECT_TRUE(SetDropShadowStyle(nullptr, Params, false));
  EXPECT_EQ(Params.WindowClass.style, UINT(CS_DBLCLKS));
}

TEST(ThinWrappers, PassPointsRectanglesAndSelections) {
  HRGN Rgn = WinCreatePolygonRgn({TPoint(0, 0), TPoint(10, 0), TPoint(0, 10)}, ALTERNATE);
  ASSERT_NE(Rgn, nullptr);
  EXPECT_TRUE(PtInRegion(Rgn, 2, 2));
  // The triangle holds the points whose x and y add up to less than 10. The point 8,8 lies in its
  // bounding square but outside the slanted side.
  EXPECT_FALSE(PtInRegion(Rgn, 8, 8));
  // A region made by GDI belongs to the caller until it is deleted.
  DeleteObject(Rgn);

  TBitmap Bmp;
  Bmp.SetSize(20, 20);
  TRect R(1, 2, 3, 4);
  WinLPtoDP(Bmp.GetCanvas()->GetHandle(), R);
  // A new device context maps one logical unit to one pixel from origin 0, so the conversion
  // changes nothing.
  EXPECT_EQ(R, TRect(1, 2, 3, 4));
  TRect Calc(0, 0, 1, 0);
  // The text is measured through the raw handle, so the canvas has to select its font into it
  // first.
  Bmp.GetCanvas()->RequiredState(TCanvasState{csHandleValid, csFontValid});
  EXPECT_GT(DrawTextExPlain(Bmp.GetCanvas()->GetHandle(), L"Ağ", Calc, DT_CALCRECT | DT_SINGLELINE), 0);
  // DT_CALCRECT draws nothing and writes the needed size back into the rectangle, which started
  // only 1 wide.
  EXPECT_GT(Calc.Right, 1);

  HWND Edit = CreateWindowExW(0, L"EDIT", L"abcdef", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(Edit, nullptr);
  // The end is exclusive: 2 to 4 selects the two characters cd.
  SendEditSetSel(Edit, 2, 4);
  DWORD Start = 0, End = 0;
  SendEditGetSel(Edit, Start, End);
  EXPECT_EQ(Start, 2u);
  EXPECT_EQ(End, 4u);
  EXPECT_EQ(WinSendTextMessage(Edit, WM_SETTEXT, 0, L"Iğdır"), LRESULT(TRUE));
  wchar_t Buf[16] = {};
  // The 16 counts characters with the terminator and has to match the length of Buf.
  WinSendMessage(Edit, WM_GETTEXT, 16, reinterpret_cast<LPARAM>(Buf));
  EXPECT_EQ(String(Buf), L"Iğdır");
  DestroyWindow(Edit);
}

}  // namespace
