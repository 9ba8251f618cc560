#pragma once
// How the axis grid's lines and frame look. TDBAxisGridLineParamsKv adds colour schemes, the
// data area's line switches, the boundary colour and the empty-space style to the base grid's
// line colours; the data grid's parameters supply the defaults left open here. TControlBorderKv
// lets a flat grid draw its own non-client border, in a colour and on chosen edges, instead of
// the system's 3-D client edge.

#include "framework/Classes.h"
#include "framework/Graphics.h"
#include "framework/controls/ControlTypes.h"
#include "kvlib/grids/gridskv/GridParts.h"

class TCustomDBAxisGridKv;

DECLARE_ENUM(TDBGridLinesColorSchemeKv, glcsDefaultKv, glcsClassicKv, glcsFlatKv, glcsThemedKv)
DECLARE_ENUM(TDrawEmptySpaceStyle, dessNonKv, dessSolidKv, dessGradiendKv)
DECLARE_ENUM(TEdgeBorderKv, ebLeft, ebTop, ebRight, ebBottom)
using TEdgeBordersKv = Set<TEdgeBorderKv, 8>;

class TDBAxisGridLineParamsKv : public TGridLineColorsKv {
  DECLARE_CLASS(TDBAxisGridLineParamsKv, TGridLineColorsKv)
 public:
  explicit TDBAxisGridLineParamsKv(TCustomDBAxisGridKv* AGrid);

  // ---- New virtual operations, in slot order ----------------------------------------------------
  // Raise: the data grid's parameters supply them.
  virtual bool DefaultDataHorzLines();
  virtual bool DefaultDataVertLines();
  virtual void SetDataHorzLines(bool Value);
  virtual void SetDataHorzLinesStored(bool Value);
  virtual void SetDataVertLines(bool Value);
  virtual void SetDataVertLinesStored(bool Value);
  virtual void SetGridBoundaries(bool Value);
  virtual void SetColorScheme(TDBGridLinesColorSchemeKv Value);
  virtual void SetVertEmptySpaceStyle(TDrawEmptySpaceStyle Value);
  virtual TDBGridLinesColorSchemeKv GetActualColorScheme();
  virtual TColor GetDataBoundaryColor();

  TColor GetDarkColor() override;
  TColor GetBrightColor() override;

  bool GetDataHorzLines();
  bool GetDataHorzLinesStored() const { return FDataHorzLinesStored; }
  bool GetDataVertLines();
  bool GetDataVertLinesStored() const { return FDataVertLinesStored; }
  void SetDataBoundaryColor(TColor Value);
  // Whether DataBoundaryColor was set (GetDataBoundaryColor answers a default otherwise).
  bool IsDataBoundaryColorStored() const { return FDataBoundaryColor != clDefault; }
  bool GetGridBoundaries() const { return FGridBoundaries; }
  TDBGridLinesColorSchemeKv GetColorScheme() const { return FColorScheme; }
  TDrawEmptySpaceStyle GetVertEmptySpaceStyle() const { return FVertEmptySpaceStyle; }
  TCustomDBAxisGridKv* GetAxisGrid() const;

 protected:
  TDBGridLinesColorSchemeKv FColorScheme = glcsDefaultKv;
  TColor FDataBoundaryColor = clDefault;
  bool FDataHorzLines = false;
  bool FDataHorzLinesStored = false;
  bool FDataVertLines = false;
  bool FDataVertLinesStored = false;
  bool FGridBoundaries = false;
  TDrawEmptySpaceStyle FVertEmptySpaceStyle = dessGradiendKv;

 private:
  void RepaintGrid();
  void RelayoutGrid();
};

class TControlBorderKv : public TPersistent {
  DECLARE_CLASS(TControlBorderKv, TPersistent)
 public:
  explicit TControlBorderKv(TCustomDBAxisGridKv* AGrid);

  TColor GetColor() const { return FColor; }
  void SetColor(TColor Value);
  bool GetCtl3D() const;
  void SetCtl3D(bool Value);
  TEdgeBordersKv GetEdgeBorders() const { return FEdgeBorders; }
  void SetEdgeBorders(TEdgeBordersKv Value);
  bool GetExtendedDraw();
  void SetExtendedDraw(bool Value);
  bool GetExtendedDrawStored() const { return FExtendedDrawStored; }
  void SetExtendedDrawStored(bool Value);
  TBorderStyle GetStyle() const;
  void SetStyle(TBorderStyle Value);

  // Not flat: never; Ctl3D: always; otherwise when a colour is set or an edge is left out.
  bool DefaultExtendedDraw();
  // Recreates the grid's window when the default changed since it was last remembered.
  void UpdateExtendedDraw();
  // The grid's window style and border width for the current setting.
  void AdjustCreateParams(TCreateParams& Params);
  // Shrinks the client rectangle by the border width on each chosen edge.
  void AdjustClientRect(RECT& R);
  void PaintBorder();
  // The border of a window of Size drawn on DC, in window coordinates.
  void PaintBorderTo(HDC DC, const TSize& Size);

 protected:
  TPersistent* GetOwner() override;

 private:
  void FrameChanged();

  TColor FColor = clDefault;
  TEdgeBordersKv FEdgeBorders{ebLeft, ebTop, ebRight, ebBottom};
  bool FExtendedDraw = false;
  bool FExtendedDrawStored = false;
  TCustomDBAxisGridKv* FGrid;  // the grid owns its border
  bool FOldExtendedDraw = false;
};
