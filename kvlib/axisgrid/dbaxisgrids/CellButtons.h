#pragma once
// Cell buttons (TCellButtonKv, declared with the bar's other parts): the parameter objects their
// drawing and mouse events get, and the steps a drop-down form opened from a cell button takes
// when it opens and closes.

#include "framework/Classes.h"
#include "framework/Graphics.h"
#include "framework/ImgList.h"
#include "kvlib/grids/gridskv/CustomGrid.h"

class TCustomDBAxisGridKv;
class TDropDownFormCallParamsKv;
class TInCellPlaceBoxKv;

// What a cell button is drawn with, refilled for every paint.
class TCellButtonDrawParamsKv : public TPersistent {
  DECLARE_CLASS(TCellButtonDrawParamsKv, TPersistent)
 public:
  TCellButtonDrawParamsKv();
  ~TCellButtonDrawParamsKv() override;
  // 0 none, 1 the whole button or its upper part, 2 its lower part.
  Integer GetDownButton() const { return FDownButton; }
  void SetDownButton(Integer Value) { FDownButton = Value; }
  // A percentage; 0 opaque.
  Integer GetTransparency() const { return FTransparency; }
  void SetTransparency(Integer Value) { FTransparency = Value; }
  bool GetDrawButtonBack() const { return FDrawButtonBack; }
  void SetDrawButtonBack(bool Value) { FDrawButtonBack = Value; }
  bool GetHotTrack() const { return FHotTrack; }
  void SetHotTrack(bool Value) { FHotTrack = Value; }
  bool GetPressed() const { return FPressed; }
  void SetPressed(bool Value) { FPressed = Value; }
  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool Value) { FEnabled = Value; }
  TCustomImageList* GetImageList() const { return FImageList; }
  void SetImageList(TCustomImageList* Value) { FImageList = Value; }
  Integer GetImageIndex() const { return FImageIndex; }
  void SetImageIndex(Integer Value) { FImageIndex = Value; }
  TBitmap* GetGlyph() const { return FGlyph; }
  void SetGlyph(TBitmap* Value) { FGlyph = Value; }
  TFont* GetFont() const { return FFont.get(); }
  void SetFont(TFont* Value);
  const String& GetCaption() const { return FCaption; }
  void SetCaption(const String& Value) { FCaption = Value; }
  // The cell's rectangle.
  const TRect& GetMasterRect() const { return FMasterRect; }
  void SetMasterRect(const TRect& Value) { FMasterRect = Value; }

 private:
  Integer FDownButton = 0;
  Integer FTransparency = 0;
  bool FDrawButtonBack = false;
  bool FHotTrack = false;
  bool FPressed = false;
  bool FEnabled = true;
  TCustomImageList* FImageList = nullptr;  // the button's, for one paint
  Integer FImageIndex = -1;
  TBitmap* FGlyph = nullptr;  // the button's, for one paint
  std::unique_ptr<TFont> FFont;
  String FCaption;
  TRect FMasterRect;
};

// Where a mouse event on a cell button happened, refilled for every event.
class TCellButtonMouseParamsKv : public TPersistent {
  DECLARE_CLASS(TCellButtonMouseParamsKv, TPersistent)
 public:
  TGridCoord GetCell() const { return FCell; }
  void SetCell(const TGridCoord& Value) { FCell = Value; }
  const TRect& GetCellRect() const { return FCellRect; }
  void SetCellRect(const TRect& Value) { FCellRect = Value; }
  // OnMouseDown may set it to make the press repeat.
  bool GetAutoRepeat() const { return FAutoRepeat; }
  void SetAutoRepeat(bool Value) { FAutoRepeat = Value; }
  bool GetTopButton() const { return FTopButton; }
  void SetTopButton(bool Value) { FTopButton = Value; }
  const TRect& GetButtonRect() const { return FButtonRect; }
  void SetButtonRect(const TRect& Value) { FButtonRect = Value; }

 private:
  TGridCoord FCell{-1, -1};
  TRect FCellRect;
  bool FAutoRepeat = false;
  bool FTopButton = true;
  TRect FButtonRect;
};

// A drop-down form opened from a place box: a cell button there is held down while it is open.
void CellButtonDropDownOpenedKv(TInCellPlaceBoxKv* PlaceBox);
// ... and released when it closes; the grid repaints and gets the click-guard message (WM_USER,
// its handle, the place box), so the click that closed the form does not reopen it.
void CellButtonDropDownClosedKv(TCustomDBAxisGridKv* Grid, TInCellPlaceBoxKv* PlaceBox);

// Records the place box a bar button's drop-down call comes from (bar buttons' call parameters only).
void SetDropDownParamsPlaceBoxKv(TDropDownFormCallParamsKv* Params, TInCellPlaceBoxKv* PlaceBox);
