// The data-aware image: lazy loading, zoom and drag of the view, keys, its own menu, writing the
// picture back, damaged blobs, and the picture editor behind its ellipsis button.

#include "kvlib/editors/DBCtrlsKv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "framework/DB.h"
#include "framework/controls/ControlsTestUtil.h"
#include "tests/framework/db/ArrayDataSet.h"

using namespace ctltest;

namespace {

TBytes DBImageTestBitmapBytes(Integer W, Integer H) {
  TBitmap Bmp;
  Bmp.SetPixelFormat(pf24bit);
  Bmp.SetSize(W, H);
  TMemoryStream S;
  Bmp.SaveToStream(&S);
  const auto* P = static_cast<const Byte*>(S.GetMemory());
  return TBytes(P, P + S.GetSize());
}

// An image on a shown form, bound to the graphic field "Picture" of one record.
struct TDBImageTestForm {
  TFormHolder F{400, 400};
  TArrayDataSet DS{nullptr};
  TDataSource Source{nullptr};
  TDBImageKv* Image;
  explicit TDBImageTestForm(const TBytes& Data, bool AutoDisplay = true) {
    DS.GetFieldDefs()->Add(L"Picture", ftGraphic);
    DS.Open();
    DS.Append();
    if (!Data.empty()) DS.FieldByName(L"Picture")->SetAsBytes(Data);
    DS.Post();
    Source.SetDataSet(&DS);
    Image = new TDBImageKv(F.Form);
    Image->SetAutoDisplay(AutoDisplay);
    Image->SetParent(F.Form);
    Image->SetBounds(0, 0, 304, 304);
    Image->SetDataSource(&Source);
    Image->SetDataField(L"Picture");
    F->Show();
    Pump();
  }
  ~TDBImageTestForm() { Image->SetDataSource(nullptr); }
  TBytes Stored() { return DS.FieldByName(L"Picture")->GetAsBytes(); }
  void Char(wchar_t C) { SendMessageW(Image->GetHandle(), WM_CHAR, WPARAM(C), 0); }
};

TPoint DBImageCentre(const TRect& R) { return TPoint((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2); }

}  // namespace

TEST(DBImage, WheelZoomsByTenAndEscapeResetsZoomAndDrag) {
  TDBImageTestForm T(DBImageTestBitmapBytes(40, 30));
  ASSERT_TRUE(T.Image->GetPictureLoaded());
  EXPECT_EQ(T.Image->GetPicture()->GetWidth(), 40);
  HWND H = T.Image->GetHandle();
  T.Image->SetFocus();
  POINT Screen{50, 50};
  ClientToScreen(H, &Screen);
  for (Integer Expected : {110, 120}) {
    SendMessageW(H, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(Screen.x, Screen.y));
    EXPECT_EQ(T.Image->GetZoom(), Expected);
  }
  // A drag moves the picture by the mouse's way.
  SendMessageW(H, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  SendMessageW(H, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(30, 25));
  SendMessageW(H, WM_LBUTTONUP, 0, MAKELPARAM(30, 25));
  EXPECT_EQ(T.Image->GetImagePos(), TPoint(20, 15));
  T.Char(VK_ESCAPE);
  EXPECT_EQ(T.Image->GetZoom(), 100);
  EXPECT_EQ(T.Image->GetImagePos(), TPoint(0, 0));
}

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
  T.Image->TemporaryZoomTo(200);
  TRect At200 = T.Image->GetPictureDestRect();
  EXPECT_EQ(At200.Width(), 200);
  EXPECT_EQ(At200.Height(), 200);
  EXPECT_EQ(DBImageCentre(At200), DBImageCentre(At100));
  for (Integer I = 0; I < 30; ++I) T.Image->TemporaryZoomTo(T.Image->GetZoom() - 10);
  EXPECT_EQ(T.Image->GetZoom(), TCustomDBImageKv::MinZoomKv);
  EXPECT_FALSE(T.Image->GetPictureDestRect().IsEmpty());
}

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
  ASSERT_GE(Writable.size(), 7u);
  EXPECT_EQ(Writable[0], L"Kes");
  EXPECT_NE(std::find(Writable.begin(), Writable.end(), L"Temizle"), Writable.end());
  EXPECT_NE(std::find(Writable.begin(), Writable.end(), L"Yükle..."), Writable.end());
}

TEST(DBImage, ChangedPictureIsWrittenToTheFieldAndClearEmptiesIt) {
  TDBImageTestForm T(TBytes{});
  EXPECT_TRUE(T.Image->IsEmpty());
  TBitmap Bmp;
  Bmp.SetSize(12, 7);
  ASSERT_TRUE(T.Image->ChangeGraphic(&Bmp));
  // Written into the record being edited; posting is the dataset's business.
  EXPECT_EQ(T.DS.GetState(), dsEdit);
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
    TFileStream F(Path, fmCreate);
    const char Junk[] = "BMnot a bitmap at all";
    F.WriteBuffer(Junk, sizeof(Junk));
  }
  EXPECT_ANY_THROW(T.Image->LoadPictureFromFile(Path));
  EXPECT_ANY_THROW(T.Image->LoadPictureFromFile(Path + L".nosuchext"));
  EXPECT_EQ(T.Stored(), Before);
  EXPECT_EQ(T.Image->GetPicture()->GetWidth(), 20);
  DeleteFileW(Path.c_str());
}

TEST(DBImage, EllipsisButtonEditsThePictureThroughTheReplaceableRoutine) {
  TDBImageTestForm T(DBImageTestBitmapBytes(20, 20));
  auto Saved = PictureEditDialogProc;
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
  PictureEditDialogProc = Saved;
  EXPECT_EQ(SeenWidth, 20);
  std::unique_ptr<TGraphic> G(CreateGraphicFromField(T.DS.FieldByName(L"Picture")));
  EXPECT_EQ(G->GetWidth(), 33);
}

// Damaged blobs, with and without the 8-byte header: never a crash, the empty picture at worst,
// and the field is left as it was.
TEST(DBImageFuzz, DamagedBlobsShowTheEmptyPictureOrAPicture) {
  std::mt19937 Rng(4711);
  TBytes Good = DBImageTestBitmapBytes(8, 8);
  TDBImageTestForm T(Good);
  for (Integer Round = 0; Round < 300; ++Round) {
    TBytes Data = Good;
    switch (Round % 4) {
      case 0:  // flipped bytes
        for (Integer I = 0; I < 6; ++I) Data[Rng() % Data.size()] = Byte(Rng());
        break;
      case 1:  // cut short
        Data.resize(Rng() % Data.size());
        break;
      case 2: {  // a header whose size word may lie
        TBytes H = {1, 0, 0, 1, 0, 0, 0, 0};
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
    EXPECT_TRUE(T.Image->GetPictureLoaded());
    EXPECT_EQ(T.Stored(), Data);
  }
}
