// The data-aware image: lazy loading, zoom and drag of the view, keys, its own menu, writing the
// picture back, damaged blobs, and the picture editor behind its ellipsis button.

#include "kvlib/editors/DBCtrlsKv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "framework/DB.h"
#include "framework/StdCtrls.h"
#include "framework/controls/ControlsTestUtil.h"
#include "kvlib/editors/MemoEditFormsKv.h"
#include "kvlib/foundation/ButtonsKvTestUtil.h"
#include "tests/framework/db/ArrayDataSet.h"

using namespace ctltest;
using namespace buttontest;

namespace {

// Paints a W by H bitmap in one colour and returns it as the bytes TBitmap saves, with no header
// put in front. The range is copied into the result because the memory belongs to the stream,
// which dies on return.
TBytes DBImageTestBitmapBytes(Integer W, Integer H, TColor Fill = clBlack) {
  TBitmap Bmp;
  Bmp.SetPixelFormat(pf24bit);
  Bmp.SetSize(W, H);
  Bmp.GetCanvas()->GetBrush()->SetColor(Fill);
  Bmp.GetCanvas()->FillRect(TRect(0, 0, W, H));
  TMemoryStream S;
  Bmp.SaveToStream(&S);
  const auto* P = static_cast<const Byte*>(S.GetMemory());
  return TBytes(P, P + S.GetSize());
}

// An image on a shown form, bound to the graphic field "Picture" of one record.
struct TDBImageTestForm {
  // The holder is declared first and so destroyed last, after DS and Source. The image belongs to
  // the holder's form and can therefore outlive both, which is why the destructor unhooks it.
  TFormHolder F{400, 400};
  TArrayDataSet DS{nullptr};
  TDataSource Source{nullptr};
  TDBImageKv* Image;
  explicit TDBImageTestForm(const TBytes& Data, bool AutoDisplay = true) {
    DS.GetFieldDefs()->Add(L"Picture", ftGraphic);
    DS.Open();
    DS.Append();
    // Empty data leaves the field of the new record unset, so TBytes{} stands for a record without
    // a picture.
    if (!Data.empty()) DS.FieldByName(L"Picture")->SetAsBytes(Data);
    DS.Post();
    Source.SetDataSet(&DS);
    Image = new TDBImageKv(F.Form);
    // Set before the source and the field, so that with false the binding below finds loading
    // already switched off.
    Image->SetAutoDisplay(AutoDisplay);
    Image->SetParent(F.Form);
    Image->SetBounds(0, 0, 304, 304);
    Image->SetDataSource(&Source);
    Image->SetDataField(L"Picture");
    F->Show();
    Pump();
  }
  // Must run before the members go: Source and DS are destroyed ahead of the form that owns the
  // image.
  ~TDBImageTestForm() { Image->SetDataSource(nullptr); }
  TBytes Stored() { return DS.FieldByName(L"Picture")->GetAsBytes(); }
  // Sent straight to the window procedure, so the key has been handled when the call returns and
  // no pumping is needed.
  void Char(wchar_t C) { SendMessageW(Image->GetHandle(), WM_CHAR, WPARAM(C), 0); }
};

// Whole-number centre; halves are cut off. A rectangle from 100 to 200 and one from 50 to 250 both
// give 150.
TPoint DBImageCentre(const TRect& R) { return TPoint((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2); }

}  // namespace

// Drives the view through real window messages. Both the zoom and the drag offset have to be away
// from their defaults before Escape, or the reset would prove nothing.
TEST(DBImage, WheelZoomsByTenAndEscapeResetsZoomAndDrag) {
  TDBImageTestForm T(DBImageTestBitmapBytes(40, 30));
  ASSERT_TRUE(T.Image->GetPictureLoaded());
  EXPECT_EQ(T.Image->GetPicture()->GetWidth(), 40);
  HWND H = T.Image->GetHandle();
  T.Image->SetFocus();
  // The wheel message carries screen coordinates, while the button and move messages below carry
  // client ones, so only this point is converted.
  POINT Screen{50, 50};
  ClientToScreen(H, &Screen);
  // One notch per pass, from 100 to 110 and then 120; the step is added, not multiplied (a factor
  // would give 121).
  for (Integer Expected : {110, 120}) {
    SendMessageW(H, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(Screen.x, Screen.y));
    EXPECT_EQ(T.Image->GetZoom(), Expected);
  }
  // A drag moves the picture by the mouse's way.
  SendMessageW(H, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  // From (10, 10) to (30, 25) is a way of 20 across and 15 down, the offset expected below.
  SendMessageW(H, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(30, 25));
  SendMessageW(H, WM_LBUTTONUP, 0, MAKELPARAM(30, 25));
  EXPECT_EQ(T.Image->GetImagePos(), TPoint(20, 15));
  T.Char(VK_ESCAPE);
  EXPECT_EQ(T.Image->GetZoom(), 100);
  EXPECT_EQ(T.Image->GetImagePos(), TPoint(0, 0));
}

// ScaleRect keeps the left top corner and scales width and height: {20, 20, 120, 70} is 100 by 50,
// at 50 % it is 50 by 25, so the right bottom corner lands on (70, 45). GetPictureDestRect is what
// keeps the centre, as the second half checks.
TEST(DBImage, ZoomScalesAboutTheCornerKeepsTheCentreAndStopsAtTenPercent) {
  struct {
    TRect In;
    Integer Zoom;
    TRect Out;
  } Cases[] = {
      {{50, 10, 150, 110}, 200, {50, 10, 250, 210}},
      {{0, 0, 100, 100}, 110, {0, 0, 110, 110}},
      {{20, 20, 120, 70}, 50, {20, 20, 70, 45}},
  };
  TDBImageTestForm T(DBImageTestBitmapBytes(100, 100));
  for (const auto& C : Cases) EXPECT_EQ(T.Image->ScaleRect(C.In, C.Zoom), C.Out);
  // A small picture at 100 % sits centred at its own size; at 200 % it stays centred.
  TRect At100 = T.Image->GetPictureDestRect();
  EXPECT_EQ(At100.Width(), 100);
  EXPECT_EQ(DBImageCentre(At100), DBImageCentre(T.Image->GetClientRect()));
  // The picture doubles from 100 to 200 pixels and still fits the client area, so its size and
  // centre can be compared without any clipping.
  T.Image->TemporaryZoomTo(200);
  TRect At200 = T.Image->GetPictureDestRect();
  EXPECT_EQ(At200.Width(), 200);
  EXPECT_EQ(At200.Height(), 200);
  EXPECT_EQ(DBImageCentre(At200), DBImageCentre(At100));
  // Nineteen steps lead from 200 to 10; the remaining ones ask for less and have to be held at the
  // minimum. Without the stop the zoom would pass zero and the rectangle checked below would be
  // empty or inverted.
  for (Integer I = 0; I < 30; ++I) T.Image->TemporaryZoomTo(T.Image->GetZoom() - 10);
  EXPECT_EQ(T.Image->GetZoom(), TCustomDBImageKv::MinZoomKv);
  EXPECT_FALSE(T.Image->GetPictureDestRect().IsEmpty());
}

// With AutoDisplay off, IsEmpty answers for the image's own unloaded picture, so it is true
// although the field holds data. Enter loads the picture on demand.
TEST(DBImage, AutoDisplayOffWaitsForEnter) {
  TDBImageTestForm T(DBImageTestBitmapBytes(20, 20), false);
  EXPECT_FALSE(T.Image->GetPictureLoaded());
  EXPECT_TRUE(T.Image->IsEmpty());
  EXPECT_EQ(T.Image->GetFieldDisplayName(), L"Picture") << "painted as (Picture)";
  T.Image->SetFocus();
  T.Char(VK_RETURN);
  EXPECT_TRUE(T.Image->GetPictureLoaded());
  EXPECT_EQ(T.Image->GetPicture()->GetWidth(), 20);
}

// Compares menus by caption, with "-" for a separator. The read-only menu is checked whole, in
// order; of the writable one only the first item and the presence of the clear and load items are
// fixed, so other items may be added there.
TEST(DBImage, MenuOffersOnlyWhatTheImageAllows) {
  auto Captions = [](TPopupMenu* M) {
    std::vector<String> R;
    for (Integer I = 0; I < M->GetItems()->GetCount(); ++I) R.push_back(M->GetItems()->GetItems(I)->GetCaption());
    return R;
  };
  TDBImageTestForm T(DBImageTestBitmapBytes(20, 20));
  T.Image->SetReadOnly(true);
  EXPECT_EQ(Captions(T.Image->GetSystemPopupMenu()),
            (std::vector<String>{L"Kopyala", L"-", L"Kaydet...", L"-", L"Sıfırla (Esc)"}));
  T.Image->SetReadOnly(false);
  std::vector<String> Writable = Captions(T.Image->GetSystemPopupMenu());
  // Stops the test on a short menu, since Writable[0] is read next.
  ASSERT_GE(Writable.size(), 7u);
  EXPECT_EQ(Writable[0], L"Kes");
  EXPECT_NE(std::find(Writable.begin(), Writable.end(), L"Temizle"), Writable.end());
  EXPECT_NE(std::find(Writable.begin(), Writable.end(), L"Yükle..."), Writable.end());
}

// The record was posted by the form's constructor, so the dataset is browsing when ChangeGraphic
// is called, and the image itself has to begin the edit. A null graphic clears the field.
TEST(DBImage, ChangedPictureIsWrittenToTheFieldAndClearEmptiesIt) {
  TDBImageTestForm T(TBytes{});
  EXPECT_TRUE(T.Image->IsEmpty());
  TBitmap Bmp;
  Bmp.SetSize(12, 7);
  ASSERT_TRUE(T.Image->ChangeGraphic(&Bmp));
  // Written into the record being edited; posting is the dataset's business.
  EXPECT_EQ(T.DS.GetState(), dsEdit);
  // The graphic read back from the field is the caller's to free. Going through the field checks
  // the stored bytes, not the picture the image still holds.
  std::unique_ptr<TGraphic> G(CreateGraphicFromField(T.DS.FieldByName(L"Picture")));
  ASSERT_NE(G, nullptr);
  EXPECT_EQ(G->GetWidth(), 12);
  EXPECT_EQ(G->GetHeight(), 7);
  ASSERT_TRUE(T.Image->ChangeGraphic(nullptr));
  EXPECT_TRUE(T.Stored().empty());
}

TEST(DBImage, AFileThatDoesNotLoadRaisesAndLeavesTheField) {
  TDBImageTestForm T(DBImageTestBitmapBytes(20, 20));
  TBytes Before = T.Stored();
  String Path = GetEnvironmentVariable(L"TEMP") + L"\\dbimage_broken.bmp";
  {
    // The inner block closes the file before the image tries to open it.
    TFileStream F(Path, fmCreate);
    // Begins with the two letters of a bitmap file, so the damage lies in what follows them. The
    // size written includes the terminating zero.
    const char Junk[] = "BMnot a bitmap at all";
    F.WriteBuffer(Junk, sizeof(Junk));
  }
  EXPECT_ANY_THROW(T.Image->LoadPictureFromFile(Path));
  // Nothing was written under this name, so the load has no file to read.
  EXPECT_ANY_THROW(T.Image->LoadPictureFromFile(Path + L".nosuchext"));
  EXPECT_EQ(T.Stored(), Before);
  EXPECT_EQ(T.Image->GetPicture()->GetWidth(), 20);
  DeleteFileW(Path.c_str());
}

// Swaps the global dialog routine for one that puts in a 33 by 11 bitmap and returns true. The
// width of 20 it sees proves that it gets the current picture; the 33 read from the field proves
// that its result is written back.
TEST(DBImage, EllipsisButtonEditsThePictureThroughTheReplaceableRoutine) {
  TDBImageTestForm T(DBImageTestBitmapBytes(20, 20));
  auto Saved = PictureEditDialogProc;
  // Static, so the lambda can use it without a capture.
  static Integer SeenWidth = 0;
  PictureEditDialogProc = [](TPicture* P) {
    SeenWidth = P->GetWidth();
    TBitmap Bmp;
    Bmp.SetSize(33, 11);
    P->SetBitmap(&Bmp);
    return true;
  };
  T.Image->GetEditButton()->SetStyle(ebsEllipsisKv);
  T.Image->GetEditButton()->SetVisible(true);
  ASSERT_TRUE(T.Image->GetEditButtonControl()->GetVisible());
  T.Image->GetEditButtonControl()->Click();
  // The routine is global and outlives this test, so the saved one is put back.
  PictureEditDialogProc = Saved;
  EXPECT_EQ(SeenWidth, 20);
  std::unique_ptr<TGraphic> G(CreateGraphicFromField(T.DS.FieldByName(L"Picture")));
  EXPECT_EQ(G->GetWidth(), 33);
}

// Damaged blobs, with and without the 8-byte header: never a crash, the empty picture at worst,
// and the field is left as it was.
TEST(DBImageFuzz, DamagedBlobsShowTheEmptyPictureOrAPicture) {
  // A fixed seed gives the same damage on each run with the same generator, so a failing round can
  // be repeated.
  std::mt19937 Rng(4711);
  TBytes Good = DBImageTestBitmapBytes(8, 8);
  TDBImageTestForm T(Good);
  for (Integer Round = 0; Round < 300; ++Round) {
    TBytes Data = Good;
    // The four kinds of damage take turns, 75 rounds each.
    switch (Round % 4) {
      case 0:  // flipped bytes
        for (Integer I = 0; I < 6; ++I) Data[Rng() % Data.size()] = Byte(Rng());
        break;
      case 1:  // cut short
        // The remainder is below the current size, so the blob always loses at least one byte and
        // may end up empty.
        Data.resize(Rng() % Data.size());
        break;
      case 2: {  // a header whose size word may lie
        TBytes H = {1, 0, 0, 1, 0, 0, 0, 0};
        // This case gets rounds 2, 6, 10, 14 and so on. Rounds 2, 10 and 18 carry the true size,
        // rounds 6, 14 and 22 a random one.
        Cardinal Size = Round % 8 == 2 ? Cardinal(Data.size()) : Cardinal(Rng());
        std::memcpy(H.data() + 4, &Size, 4);
        Data.insert(Data.begin(), H.begin(), H.end());
        break;
      }
      default:  // noise
        Data.resize(Rng() % 200);
        for (Byte& B : Data) B = Byte(Rng());
    }
    T.DS.Edit();
    T.DS.FieldByName(L"Picture")->SetAsBytes(Data);
    T.DS.Post();
    EXPECT_NO_THROW(T.Image->Repaint());
    // Loaded means that the load was carried out, not that the bytes made a picture; it holds for
    // damaged data too.
    EXPECT_TRUE(T.Image->GetPictureLoaded());
    // Showing a blob must not write a repaired or emptied version back.
    EXPECT_EQ(T.Stored(), Data);
  }
}

// ---- The button's drop-down form ----------------------------------------------------------------

TEST(DBImage, ButtonDropsItsFormDownAndTheCloseLeavesThePicture) {
  TDBImageTestForm T(DBImageTestBitmapBytes(20, 20));
  TExceptionLog Errors;
  TEditButtonKv* B = T.Image->GetEditButton();
  B->SetStyle(ebsDropDownKv);
  B->SetVisible(true);
  B->GetDropDownFormParams()->SetDropDownForm(GetGlobalDropDownFormKv(TMemoEditWinKv::StaticClass()));
  B->GetDropDownFormParams()->SetPassParams(pspFieldValueKv);
  // Static because the close handler below captures nothing.
  static Integer Closes = 0;
  static bool Accepted = false;
  static TEditButtonKv* ClosedButton = nullptr;
  // Statics keep their values when the test is repeated in one process, so the count starts again
  // here.
  Closes = 0;
  T.Image->SetOnCloseDropDownForm([](TWinControl*, TEditButtonKv* Button, bool Accept, TCustomForm*, TDynVarsKv*) {
    ++Closes;
    Accepted = Accept;
    ClosedButton = Button;
  });
  TBytes Before = T.Stored();
  TEditButtonControlKv* Control = T.Image->GetEditButtonControl();
  bool AutoRepeat = false, Handled = false;
  // Called directly in place of a mouse press. AutoRepeat and Handled are passed as variables
  // because the image answers through them.
  T.Image->EditButtonDown(Control, true, AutoRepeat, Handled);
  EXPECT_TRUE(Handled);
  EXPECT_FALSE(B->GetDefaultAction()) << "a button with a form of its own";
  TMemoEditWinKv* W = TMemoEditWinKv::GlobalInstance();
  ASSERT_TRUE(W->GetVisible());
  EXPECT_TRUE(T.Image->GetDroppedDown());
  EXPECT_TRUE(Control->GetAlwaysDown());
  // The click of the press that opened the form leaves it open.
  T.Image->EditButtonClick(Control);
  EXPECT_TRUE(W->GetVisible());
  // The form hands back text, which is no picture; the close is accepted, yet the stored bytes
  // must stay as they were.
  W->Memo1->SetText(L"not a picture");
  W->sbOkClick(nullptr);
  Pump();
  EXPECT_FALSE(W->GetVisible());
  EXPECT_EQ(Closes, 1);
  EXPECT_TRUE(Accepted);
  EXPECT_EQ(ClosedButton, B);
  EXPECT_FALSE(T.Image->GetDroppedDown());
  EXPECT_FALSE(Control->GetAlwaysDown());
  EXPECT_EQ(T.DS.GetState(), dsBrowse) << "the edit the close began is posted";
  EXPECT_EQ(T.Stored(), Before);
  EXPECT_EQ(T.Image->GetPicture()->GetWidth(), 20);
  EXPECT_TRUE(Errors.Messages.empty());
  T.Image->SetOnCloseDropDownForm(nullptr);
}

// ---- Painting -----------------------------------------------------------------------------------

namespace {

class DBImagePainting : public ClassicLook {};

// Drops the top byte, so only blue, green and red are compared.
TColor DBImagePixel(TBitmap* B, Integer X, Integer Y) { return B->GetCanvas()->GetPixel(X, Y) & 0xFFFFFF; }

}  // namespace

// The corner pixel and one three pixels in tell the styles apart: a filled background shows the
// highlight at both, a framed one changes only the edge. The record has no picture that could
// cover either point.
TEST_F(DBImagePainting, FocusedBackgroundFollowsTheSelectionStyle) {
  TDBImageTestForm T(TBytes{});
  T.Image->SetColor(TColor(0x00F0E0D0));
  TColor Highlight = ColorToRGB(clHighlight) & 0xFFFFFF;
  TColor Frame = ColorToRGB(clWindowFrame) & 0xFFFFFF;
  struct {
    TSelectionDrawStyleKv Style;
    bool Focused;
    TColor Corner, Inside;
  } Cases[] = {
      {sdsClassicKv, true, Highlight, Highlight},
      {sdsThemedKv, true, Highlight, Highlight},  // no visual style: drawn classic
      {sdsFramedKv, true, Frame, TColor(0x00F0E0D0)},
      {sdsDefaultKv, true, Frame, TColor(0x00F0E0D0)},
      {sdsClassicKv, false, TColor(0x00F0E0D0), TColor(0x00F0E0D0)},
      {sdsFramedKv, false, TColor(0x00F0E0D0), TColor(0x00F0E0D0)},
  };
  auto* Other = new TButton(T.F.Form);
  Other->SetParent(T.F.Form);
  // Starts at 320, right of the image's edge at 304, so it can take the focus without covering the
  // image.
  Other->SetBounds(320, 0, 50, 20);
  for (const auto& C : Cases) {
    T.Image->SetSelectionDrawStyle(C.Style);
    if (C.Focused) T.Image->SetFocus();
    else Other->SetFocus();
    Pump();
    auto B = PaintForm(T.Image);
    EXPECT_EQ(DBImagePixel(B.get(), 0, 0), C.Corner) << Integer(C.Style) << C.Focused;
    EXPECT_EQ(DBImagePixel(B.get(), 3, 3), C.Inside) << Integer(C.Style) << C.Focused;
  }
}

TEST_F(DBImagePainting, PlaceholderBoxIsCentredFramedAndGoesWithAPicture) {
  TDBImageTestForm T(TBytes{});
  T.Image->SetColor(clWhite);
  TDBImageEmptyDataInfoKv* Info = T.Image->GetEmptyDataInfo();
  EXPECT_EQ(Info->GetAlignment(), taCenter);
  EXPECT_FALSE(Info->Showing()) << "no text, no colour";
  Info->SetText(L"Resim yok");
  Info->SetColor(TColor(0x0000FFFF));
  ASSERT_TRUE(Info->Showing());
  TRect Box = T.Image->GetEmptyDataInfoRect();
  TRect Client = T.Image->GetClientRect();
  // The canvas needs the placeholder's font, or the text would be measured in another size than
  // the box was.
  T.Image->GetCanvas()->SetFont(Info->GetFont());
  TSize Text = T.Image->GetCanvas()->TextExtent(L"Resim yok");
  EXPECT_EQ(Box.Width(), Text.cx + 10);
  EXPECT_EQ(Box.Height(), Text.cy + 2 + 10);
  // Left plus right less the client width is twice the distance from the centre, so 1 allows for
  // rounding. In a client 300 wide, a box of 61 from 119 to 180 gives 299.
  EXPECT_LE(std::abs((Box.Left + Box.Right) - Client.Width()), 1);
  EXPECT_LE(std::abs((Box.Top + Box.Bottom) - Client.Height()), 1);
  auto B = PaintForm(T.Image);
  EXPECT_EQ(DBImagePixel(B.get(), Box.Left + 1, Box.Top + 1), TColor(0x0000FFFF)) << "filled";
  TColor FrameColor = MixColors(Info->GetFont()->GetColor(), clWhite, 192) & 0xFFFFFF;
  EXPECT_EQ(DBImagePixel(B.get(), Box.Left - 1, Box.Top + 3), FrameColor) << "framed one pixel out";
  EXPECT_EQ(DBImagePixel(B.get(), Box.Left - 3, Box.Top + 3), TColor(clWhite));
  // A picture takes the placeholder away.
  TBitmap Bmp;
  Bmp.SetSize(8, 8);
  ASSERT_TRUE(T.Image->ChangeGraphic(&Bmp));
  EXPECT_FALSE(Info->Showing());
  EXPECT_TRUE(T.Image->GetEmptyDataInfoRect().IsEmpty());
}

// A grid paints one look of the image per row: the copy shows the row's field, whether or not
// the image itself has loaded it.
TEST_F(DBImagePainting, APaintedCopyShowsTheFieldsPicture) {
  // Pure red, since the low byte of a TColor is red, and loading switched off, so red in the
  // middle can come only from the field.
  TDBImageTestForm T(DBImageTestBitmapBytes(40, 40, TColor(0x000000FF)), false);
  T.Image->SetColor(clWhite);
  T.Image->GetEmptyDataInfo()->SetText(L"Boş");
  TPoint Mid(T.Image->GetClientWidth() / 2, T.Image->GetClientHeight() / 2);
  ASSERT_FALSE(T.Image->GetPictureLoaded());
  EXPECT_TRUE(T.Image->IsEmpty());
  EXPECT_NE(DBImagePixel(PaintForm(T.Image).get(), Mid.X, Mid.Y), TColor(0x000000FF));
  // Set by hand, as a grid does around painting a row. While it is set, IsEmpty answers for the
  // field instead of the image's own picture.
  T.Image->SetControlState(T.Image->GetControlState() + TControlState{csPaintCopy});
  EXPECT_FALSE(T.Image->IsEmpty());
  auto B = PaintForm(T.Image);
  T.Image->SetControlState(T.Image->GetControlState() - TControlState{csPaintCopy});
  EXPECT_EQ(DBImagePixel(B.get(), Mid.X, Mid.Y), TColor(0x000000FF));
  EXPECT_EQ(DBImagePixel(B.get(), 5, 5), TColor(clWhite)) << "at its own size, centred";
  EXPECT_FALSE(T.Image->GetPictureLoaded()) << "the copy does not load the image";
  // An empty row shows the placeholder in the copy.
  T.DS.Edit();
  T.DS.FieldByName(L"Picture")->Clear();
  T.DS.Post();
  T.Image->SetControlState(T.Image->GetControlState() + TControlState{csPaintCopy});
  EXPECT_TRUE(T.Image->IsEmpty());
  EXPECT_TRUE(T.Image->GetEmptyDataInfo()->Showing());
  T.Image->SetControlState(T.Image->GetControlState() - TControlState{csPaintCopy});
}

// ---- Streaming and border -----------------------------------------------------------------------

TEST(DBImage, OwnPictureIsStreamedOnlyWhileUnbound) {
  // Writes the component in binary and turns that into text, so a property can be looked for by
  // name. The stream has to be rewound in between, because writing leaves it at its end.
  auto Written = [](TComponent* C) {
    TMemoryStream Bin, Text;
    Bin.WriteComponent(C);
    Bin.SetPosition(0);
    ObjectBinaryToText(&Bin, &Text);
    std::string S(static_cast<const char*>(Text.GetMemory()), size_t(Text.GetSize()));
    return S;
  };
  TDBImageKv Image(nullptr);
  TBitmap Bmp;
  Bmp.SetSize(9, 5);
  Image.GetPicture()->SetBitmap(&Bmp);
  TMemoryStream Bin;
  Bin.WriteComponent(&Image);
  Bin.SetPosition(0);
  TDBImageKv Read(nullptr);
  Bin.ReadComponent(&Read);
  EXPECT_EQ(Read.GetPicture()->GetWidth(), 9);
  EXPECT_EQ(Read.GetPicture()->GetHeight(), 5);
  EXPECT_NE(Written(&Image).find("Picture.Data"), std::string::npos);
  // Bound, the field holds the picture.
  TDBImageTestForm T(DBImageTestBitmapBytes(20, 20));
  EXPECT_EQ(Written(T.Image).find("Picture.Data"), std::string::npos);
}

// The handle is asked for again at each check, so the test holds even if the border change makes a
// new window. Without a border the client width equals the full 304.
TEST(DBImage, SingleBorderIsAClientEdge) {
  TDBImageTestForm T(TBytes{});
  EXPECT_TRUE(GetWindowLongW(T.Image->GetHandle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
  T.Image->SetBorderStyle(bsNone);
  EXPECT_FALSE(GetWindowLongW(T.Image->GetHandle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
  EXPECT_FALSE(GetWindowLongW(T.Image->GetHandle(), GWL_STYLE) & WS_BORDER);
  EXPECT_EQ(T.Image->GetClientWidth(), 304);
}

TEST(DBImage, LabelFollowsTheImagesVisibilityAndName) {
  TFormHolder F(300, 200);
  auto* Image = new TDBImageKv(F.Form);
  Image->SetName(L"Photo");
  Image->SetParent(F.Form);
  Image->SetBounds(20, 40, 100, 100);
  TControlLabelKv* Label = Image->GetControlLabel();
  Label->SetVisible(true);
  F->Show();
  Pump();
  EXPECT_EQ(Label->GetCaption(), L"Photo");
  // The qualified call asks the base class for the visibility of the label as a control, even if
  // the label has a getter of its own.
  EXPECT_TRUE(Label->TControl::GetVisible());
  Image->SetVisible(false);
  EXPECT_FALSE(Label->TControl::GetVisible());
  Image->SetVisible(true);
  EXPECT_TRUE(Label->TControl::GetVisible());
  Image->SetName(L"Portrait");
  EXPECT_EQ(Label->GetCaption(), L"Portrait");
  Image->SetBiDiMode(bdRightToLeft);
  EXPECT_EQ(Label->GetBiDiMode(), bdRightToLeft);
}
