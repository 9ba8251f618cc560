#pragma once
// The row detail panel: its settings (TRowDetailPanelKv) and the window (TRowDetailPanelControlKv,
// named "RowDetailData") that opens under the current row and holds the controls a form places on
// it. The grid owns one window for its whole life; forms stream the controls on it with the grid.

#include "framework/Classes.h"
#include "framework/ExtCtrls.h"
#include "framework/controls/ScrollingWinControl.h"
#include "kvlib/dbgrid/dbgridkv/GridTypes.h"

class TWinControl;

class TRowDetailPanelKv : public TPersistent {
  DECLARE_CLASS(TRowDetailPanelKv, TPersistent)
 public:
  explicit TRowDetailPanelKv(TCustomDBGridKv* AGrid);
  ~TRowDetailPanelKv() override;
  // From another panel: Active.
  void Assign(TPersistent* Source) override;

  TCustomDBGridKv* GetGrid() const { return FGrid; }
  bool GetActive() const { return FActive; }
  void SetActive(bool Value);
  // Whether the panel is open.
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool Value);
  Integer GetWidth() const { return FWidth; }
  void SetWidth(Integer Value) { FWidth = Value; }
  Integer GetHeight() const { return FHeight; }
  void SetHeight(Integer Value);
  TWinControl* GetActiveControl() const;
  void SetActiveControl(TWinControl* Value);
  TBevelEdges GetBevelEdges() const { return FBevelEdges; }
  void SetBevelEdges(TBevelEdges Value) { FBevelEdges = Value; }
  TBevelCut GetBevelInner() const { return FBevelInner; }
  void SetBevelInner(TBevelCut Value) { FBevelInner = Value; }
  TBevelCut GetBevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TBevelCut Value) { FBevelOuter = Value; }
  TBevelKind GetBevelKind() const { return FBevelKind; }
  void SetBevelKind(TBevelKind Value) { FBevelKind = Value; }
  Integer GetBevelWidth() const { return FBevelWidth; }
  void SetBevelWidth(Integer Value) { FBevelWidth = Value; }
  TBorderStyle GetBorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value) { FBorderStyle = Value; }
  // The grid's Color with ParentColor.
  TColor GetColor();
  void SetColor(TColor Value);
  bool IsColorStored();
  bool GetParentColor() const { return FParentColor; }
  void SetParentColor(bool Value) { FParentColor = Value; }
  bool GetParentPopupMenu() const { return FParentPopupMenu; }
  void SetParentPopupMenu(bool Value) { FParentPopupMenu = Value; }
  bool GetVertSizing() const { return FVertSizing; }
  void SetVertSizing(bool Value) { FVertSizing = Value; }
  Integer GetMaxHeight() const { return FMaxHeight; }
  void SetMaxHeight(Integer Value) { FMaxHeight = Value; }
  Integer GetMinHeight() const { return FMinHeight; }
  void SetMinHeight(Integer Value) { FMinHeight = Value; }
  Integer GetSizingBarHeight() const { return FSizingBarHeight; }
  void SetSizingBarHeight(Integer Value) { FSizingBarHeight = Value; }
  bool GetSizingBarBeveled() const { return FSizingBarBeveled; }
  void SetSizingBarBeveled(bool Value) { FSizingBarBeveled = Value; }

  PUBLISHED_DECL(TRowDetailPanelKv);

 protected:
  TPersistent* GetOwner() override;

 private:
  TCustomDBGridKv* FGrid;
  bool FActive = false;
  bool FVisible = false;
  Integer FWidth = 0;
  Integer FHeight = 120;
  TComponentRef<TWinControl> FActiveControl;
  TBevelEdges FBevelEdges{beLeft, beTop, beRight, beBottom};
  TBevelCut FBevelInner = bvRaised;
  TBevelCut FBevelOuter = bvLowered;
  TBevelKind FBevelKind = bkNone;
  Integer FBevelWidth = 1;
  TBorderStyle FBorderStyle = bsSingle;
  TColor FColor = clBtnFace;
  bool FParentColor = false;
  bool FParentPopupMenu = true;
  bool FVertSizing = false;
  Integer FMaxHeight = 0;
  Integer FMinHeight = 1;
  Integer FSizingBarHeight = 8;
  bool FSizingBarBeveled = true;
};

class TRowDetailPanelControlKv : public TScrollingWinControl {
  DECLARE_CLASS(TRowDetailPanelControlKv, TScrollingWinControl)
 public:
  explicit TRowDetailPanelControlKv(TComponent* AOwner);
  ~TRowDetailPanelControlKv() override;

  TBorderStyle GetBorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value) { FBorderStyle = Value; }
  bool GetParentPopupMenu() const { return FParentPopupMenu; }
  void SetParentPopupMenu(bool Value) { FParentPopupMenu = Value; }
  bool GetSizingBarBeveled() const { return FSizingBarBeveled; }
  void SetSizingBarBeveled(bool Value) { FSizingBarBeveled = Value; }
  Integer GetSizingBarHeight() const { return FSizingBarHeight; }
  void SetSizingBarHeight(Integer Value) { FSizingBarHeight = Value; }
  bool GetVertSizing() const { return FVertSizing; }
  void SetVertSizing(bool Value) { FVertSizing = Value; }

 private:
  TBorderStyle FBorderStyle = bsSingle;
  TPoint FDownGlobPos;
  TPoint FHitTest;
  bool FParentPopupMenu = true;
  bool FSizeArea = false;
  bool FSizingBarBeveled = true;
  Integer FSizingBarHeight = 8;
  bool FVertSizing = false;
  Integer FYDelta = 0;
};
