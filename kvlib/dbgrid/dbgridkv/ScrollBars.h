#pragma once
// The data grid's scroll-bar settings (published as HorzScrollBar and VertScrollBar): the
// horizontal bar's extra panel switches the navigator panel of its scroll-bar panel on, and while
// it shows, the bar shows too. The grid's part of them (ScrollBars.cpp) makes these settings,
// places the search panel control and hands the navigator's buttons to OnNavigatorPanelButtonClick.

#include <memory>

#include "kvlib/dbgrid/dbgridkv/GridOptions.h"
#include "kvlib/grids/gridskv/GridParts.h"

class TCustomDBGridKv;
class THorzDBGridKvScrollBar;

// The extra panel of the horizontal scroll bar, where the navigator panel shows.
class TDBGridKvScrollBarPanel : public TPersistent {
  DECLARE_CLASS(TDBGridKvScrollBarPanel, TPersistent)
 public:
  explicit TDBGridKvScrollBarPanel(THorzDBGridKvScrollBar* ScrollBar) : FScrollBar(ScrollBar) {}
  void Assign(TPersistent* Source) override;

  TCustomDBGridKv* GetGrid() const;
  bool GetVisible() const { return FVisible; }
  // A change makes the grid lay its scroll-bar panels and client area out again.
  void SetVisible(bool Value);
  // The navigator's own: without one, all buttons and all items.
  TNavButtonSetKv GetNavigatorButtons() const;
  void SetNavigatorButtons(TNavButtonSetKv Value);
  TGridSBItemsKv GetVisibleItems() const;
  void SetVisibleItems(TGridSBItemsKv Value);

  PUBLISHED_DECL(TDBGridKvScrollBarPanel);

 protected:
  TPersistent* GetOwner() override;

 private:
  THorzDBGridKvScrollBar* FScrollBar;  // owns this panel
  bool FVisible = false;
};

class THorzDBGridKvScrollBar : public TGridScrollBarKv {
  DECLARE_CLASS(THorzDBGridKvScrollBar, TGridScrollBarKv)
 public:
  THorzDBGridKvScrollBar(TCustomGridKv* AGrid, TScrollBarKind AKind);
  ~THorzDBGridKvScrollBar() override;
  // The base's settings and the extra panel's.
  void Assign(TPersistent* Source) override;

  // Shown while the extra panel is, else as the base says.
  bool CalcScrollBarVisible() override;
  // No higher than the vertical bar's own size when that is set and smaller (unless the default
  // size is kept), else the base's answer.
  Integer ActualScrollBarBoxSize() override;
  // The horizontal bar keeps to the system's height while the extra panel shows and the vertical
  // bar has no size of its own.
  bool IsKeepMaxSizeInDefault() override;
  bool ScrollBarPanel() override;

  TDBGridKvScrollBarPanel* GetExtraPanel() const { return FExtraPanel.get(); }
  void SetExtraPanel(TDBGridKvScrollBarPanel* Value) { FExtraPanel->Assign(Value); }
  // The base's Size: 0 is the grid's standard size.
  Integer GetHeight() const { return GetSize(); }
  void SetHeight(Integer Value) { SetSize(Value); }

  PUBLISHED_DECL(THorzDBGridKvScrollBar);

 private:
  std::unique_ptr<TDBGridKvScrollBarPanel> FExtraPanel;
};

class TVertDBGridKvScrollBar : public TGridScrollBarKv {
  DECLARE_CLASS(TVertDBGridKvScrollBar, TGridScrollBarKv)
 public:
  using TGridScrollBarKv::TGridScrollBarKv;
  // The base's Size: 0 is the grid's standard size.
  Integer GetWidth() const { return GetSize(); }
  void SetWidth(Integer Value) { SetSize(Value); }

  PUBLISHED_DECL(TVertDBGridKvScrollBar);
};
