#pragma once
// The row detail panel: its settings (TRowDetailPanelKv) and the window (TRowDetailPanelControlKv,
// named "RowDetailData") that opens under the current row and holds the controls a form places on
// it. The grid owns one window for its whole life; forms stream the controls on it with the grid.

#include <memory>

#include "framework/Classes.h"
#include "framework/Messages.h"
#include "framework/graphics/Canvas.h"
#include "framework/ExtCtrls.h"
#include "framework/controls/ScrollingWinControl.h"

class TColumnKv;
class TCustomDBGridKv;
class TWinControl;

// The width of the plus/minus sign in front of the first column: 18 pixels at 100 %.
Integer DBGridKvRowDetailSignWidth(Double ScaleFactor);

class TRowDetailPanelKv : public TPersistent {
  DECLARE_CLASS(TRowDetailPanelKv, TPersistent)
 public:
  explicit TRowDetailPanelKv(TCustomDBGridKv* AGrid);
  ~TRowDetailPanelKv() override;
  // From another panel: Active.
  void Assign(TPersistent* Source) override;

  TCustomDBGridKv* GetGrid() const { return FGrid; }
  // Turning the panel on lets the panel window take controls; turning it off closes the panel.
  bool GetActive() const { return FActive; }
  void SetActive(bool Value);
  // Whether the panel is open. Opening needs an active link to a non-empty dataset unless the
  // center's RowDetailPanelShow or OnRowDetailPanelShow allow it; closing may be refused by
  // RowDetailPanelHide or OnRowDetailPanelHide. A refused change leaves everything as it was.
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool Value);
  // 0: as wide as the visible data area allows.
  Integer GetWidth() const { return FWidth; }
  void SetWidth(Integer Value);
  // Kept at MinHeight or above and, with a positive MaxHeight, at MaxHeight or below.
  Integer GetHeight() const { return FHeight; }
  void SetHeight(Integer Value);
  // The grid forgets the control when it is freed.
  TWinControl* GetActiveControl() const;
  void SetActiveControl(TWinControl* Value);
  TBevelEdges GetBevelEdges() const { return FBevelEdges; }
  void SetBevelEdges(TBevelEdges Value);
  TBevelCut GetBevelInner() const { return FBevelInner; }
  void SetBevelInner(TBevelCut Value);
  TBevelCut GetBevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TBevelCut Value);
  TBevelKind GetBevelKind() const { return FBevelKind; }
  void SetBevelKind(TBevelKind Value);
  Integer GetBevelWidth() const { return FBevelWidth; }
  void SetBevelWidth(Integer Value);
  TBorderStyle GetBorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  // The grid's Color with ParentColor.
  TColor GetColor();
  void SetColor(TColor Value);
  bool IsColorStored();
  bool GetParentColor() const { return FParentColor; }
  void SetParentColor(bool Value);
  // Held by the panel window.
  bool GetParentPopupMenu() const;
  void SetParentPopupMenu(bool Value);
  bool GetVertSizing() const { return FVertSizing; }
  void SetVertSizing(bool Value);
  // Only stored: a height above it stays until the height or VertSizing is set again.
  Integer GetMaxHeight() const { return FMaxHeight; }
  void SetMaxHeight(Integer Value);
  Integer GetMinHeight() const { return FMinHeight; }
  void SetMinHeight(Integer Value);
  Integer GetSizingBarHeight() const { return FSizingBarHeight; }
  void SetSizingBarHeight(Integer Value);
  bool GetSizingBarBeveled() const { return FSizingBarBeveled; }
  void SetSizingBarBeveled(bool Value);

  PUBLISHED_DECL(TRowDetailPanelKv);

 protected:
  TPersistent* GetOwner() override;

 private:
  // The panel window follows a changed setting.
  void Changed();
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
  bool FVertSizing = false;
  Integer FMaxHeight = 0;
  Integer FMinHeight = 1;
  Integer FSizingBarHeight = 8;
  bool FSizingBarBeveled = true;
};

class TRowDetailPanelControlKv : public TScrollingWinControl {
  DECLARE_CLASS(TRowDetailPanelControlKv, TScrollingWinControl)
  BEGIN_MESSAGE_MAP
    MESSAGE_HANDLER(CM_CHILDKEY, TCMChildKey, CMChildKey)
    MESSAGE_HANDLER(WM_CONTEXTMENU, TWMContextMenu, WMContextMenu)
    MESSAGE_HANDLER(WM_NCCALCSIZE, TWMNCCalcSize, WMNCCalcSize)
    MESSAGE_HANDLER(WM_NCHITTEST, TWMNCHitTest, WMNCHitTest)
    MESSAGE_HANDLER(WM_NCLBUTTONDOWN, TWMMouse, WMNCLButtonDown)
    MESSAGE_HANDLER(WM_NCLBUTTONUP, TWMMouse, WMNCLButtonUp)
    MESSAGE_HANDLER(WM_NCMOUSEMOVE, TWMMouse, WMNCMouseMove)
    MESSAGE_HANDLER(WM_SETCURSOR, TWMSetCursor, WMSetCursor)
    MESSAGE_HANDLER(WM_NCPAINT, TWMNCPaint, WMNCPaint)
    MESSAGE_HANDLER(CM_DESIGNHITTEST, TCMDesignHitTest, CMDesignHitTest)
    MESSAGE_HANDLER(CM_CTL3DCHANGED, TMessage, CMCtl3DChanged)
  END_MESSAGE_MAP

 public:
  explicit TRowDetailPanelControlKv(TComponent* AOwner);
  ~TRowDetailPanelControlKv() override;

  // A change of the border, the bar or its height makes the window again.
  TBorderStyle GetBorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  TCanvas* GetCanvas() const { return FCanvas.get(); }
  // Off: the panel opens no context menu of the grid's.
  bool GetParentPopupMenu() const { return FParentPopupMenu; }
  void SetParentPopupMenu(bool Value) { FParentPopupMenu = Value; }
  bool GetSizingBarBeveled() const { return FSizingBarBeveled; }
  void SetSizingBarBeveled(bool Value);
  Integer GetSizingBarHeight() const { return FSizingBarHeight; }
  void SetSizingBarHeight(Integer Value);
  // The sizing bar at the bottom edge, in the non-client area.
  bool GetVertSizing() const { return FVertSizing; }
  void SetVertSizing(bool Value);

 protected:
  void CreateParams(TCreateParams& Params) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void CMChildKey(TCMChildKey& Message);
  void WMContextMenu(TWMContextMenu& Message);
  void WMNCCalcSize(TWMNCCalcSize& Message);
  void WMNCHitTest(TWMNCHitTest& Message);
  void WMNCLButtonDown(TWMMouse& Message);
  void WMNCLButtonUp(TWMMouse& Message);
  void WMNCMouseMove(TWMMouse& Message);
  void WMSetCursor(TWMSetCursor& Message);
  void WMNCPaint(TWMNCPaint& Message);
  void CMDesignHitTest(TCMDesignHitTest& Message);
  void CMCtl3DChanged(TMessage& Message);

 private:
  // The grid that owns the window (nil for a stray one).
  TCustomDBGridKv* Grid();
  // Whether a client row lies in the sizing bar (below the client area).
  bool InSizingBar(Integer ClientY);
  Integer WindowToClientY(Integer WindowY);
  TBorderStyle FBorderStyle = bsSingle;
  std::unique_ptr<TControlCanvas> FCanvas;
  TPoint FDownGlobPos;
  TPoint FHitTest;
  bool FParentPopupMenu = true;
  bool FSizeArea = false;
  bool FSizingBarBeveled = true;
  Integer FSizingBarHeight = 8;
  bool FVertSizing = false;
  Integer FYDelta = 0;
};
