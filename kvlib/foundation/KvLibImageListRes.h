#pragma once
// The family's standard pictures (navigator, search panel and column-dialog buttons): six image
// lists of the same 21 pictures at 12, 16 and 24 pixels, each in a normal and a disabled look.
// The lists come from the data module's form resource; their pictures are drawn from the small
// vector descriptions in KvLibImageListRes.cpp, so every size is sharp.

#include "framework/Forms.h"
#include <initializer_list>
#include <vector>

#include "framework/ImgList.h"

class TGraphic;

class TKvLibImageListDataMod : public TDataModule {
  DECLARE_CLASS(TKvLibImageListDataMod, TDataModule)
 public:
  explicit TKvLibImageListDataMod(TComponent* AOwner);
  // Reads the form resource, then draws the pictures into the lists it made.
  void AfterConstruction() override;

  // The picture at ImageIndex as a new 32-bit bitmap with a defined alpha channel; the caller
  // owns it.
  static TGraphic* GetImageFromImageList(TCustomImageList* ImageList, Integer ImageIndex);

  TImageList* imList12_12 = nullptr;
  TImageList* imList12_12_Dis = nullptr;
  TImageList* imList16_16 = nullptr;
  TImageList* imList16_16_Dis = nullptr;
  TImageList* imList24_24 = nullptr;
  TImageList* imList24_24_Dis = nullptr;
};

// A picture as filled polygons on a 24 x 24 grid, drawn in order (a later shape covers an earlier
// one); lines and arcs are polygons of their width. Every size is drawn from it, never scaled.
struct TVectorPointKv {
  double X, Y;
};
struct TVectorShapeKv {
  std::vector<TVectorPointKv> Points;
  Cardinal Color;  // 0xRRGGBB
};
using TVectorPictureKv = std::vector<TVectorShapeKv>;

TVectorShapeKv VectorPolyKv(std::initializer_list<TVectorPointKv> Points, Cardinal Color);
TVectorShapeKv VectorRectKv(double L, double T, double R, double B, Cardinal Color);
// A straight stroke of width W from A to B.
TVectorShapeKv VectorLineKv(TVectorPointKv A, TVectorPointKv B, double W, Cardinal Color);
// A ring segment of width W around (CX, CY), from angle A0 to A1 in degrees (0 = right, clockwise
// on screen).
TVectorShapeKv VectorArcKv(double CX, double CY, double R, double A0, double A1, double W, Cardinal Color);
// Picture drawn at Size pixels as top-down BGRA rows with straight alpha; Disabled gives the
// family's disabled look (the luminance grey, lighter, at 3/4 opacity).
std::vector<Cardinal> RenderVectorPictureKv(const TVectorPictureKv& Picture, Integer Size, bool Disabled);
// Appends the pictures to ImageList, drawn at its width.
void AddVectorPicturesKv(TCustomImageList* ImageList, const std::vector<TVectorPictureKv>& Pictures, bool Disabled);

// Appends a picture of the list's size (top-down BGRA rows with straight alpha): as it is for the
// themed lists, or Masked for the classic ones (laid on the button face, the pixels below half
// opacity masked out in fuchsia).
void AddPictureKv(TCustomImageList* ImageList, std::vector<Cardinal> Pixels, bool Masked);
// The image list Name of a module read from its form resource; raises when the resource lacks it.
TImageList* ModuleImageListKv(TComponent* Module, const wchar_t* Name);

// The number of pictures in each list.
constexpr Integer KvLibStdImageCount = 21;
// The picture Index drawn at Size pixels as top-down BGRA rows with straight alpha.
std::vector<Cardinal> RenderKvLibStdImage(Integer Index, Integer Size, bool Disabled);

// The one data module, made on first use and freed at exit.
TKvLibImageListDataMod* KvLibImageListDataMod();
