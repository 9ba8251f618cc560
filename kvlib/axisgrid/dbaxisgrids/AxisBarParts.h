#pragma once
// The parts a bar owns beside its own data: the title, the grid-wide bar defaults, the special
// row, the edit buttons and the cell buttons. Here they hold their data and answer
// the queries the bar core asks of them; painting and editing build on them. The lookup data has
// its own unit, DBLookupUtilsKv, and so have the drop-down list settings, DropDownBox.

#include <memory>

#include "framework/Classes.h"
#include "framework/Graphics.h"
#include "framework/controls/Alignment.h"
#include "framework/controls/ControlTypes.h"
#include "kvlib/axisgrid/dbaxisgrids/PlaceBoxes.h"
#include "kvlib/foundation/ButtonsKv.h"
#include "kvlib/foundation/DBGridServicesKv.h"
#include "kvlib/foundation/toolctrls/DropDownParts.h"
#include "kvlib/axisgrid/dbaxisgrids/PlaceBoxes.h"

class TAxisBarKv;
class TCustomDBAxisGridKv;
class TDataSet;
class TDataSource;
class TPopupMenu;
class TCellButtonKv;
class TCellButtonDrawParamsKv;
class TCellButtonMouseParamsKv;
class TPadding;
class TTimer;

DECLARE_ENUM(TTextOrientationKv, tohHorizontal, tohVertical)
DECLARE_ENUM(TCellButtonStyleKv, cbsAuto, cbsEllipsis, cbsNone, cbsUpDown, cbsDropDown, cbsAltUpDown,
             cbsAltDropDown)
DECLARE_ENUM(TEditButtonHorzPlacementKv, ebhpLeftKv, ebhpRightKv, ebhpInContentKv)

// The properties of a bar and its title that were set explicitly.
DECLARE_ENUM(TAxisBarKvValue, cvColor, cvWidth, cvFont, cvAlignment, cvReadOnly, cvTitleColor, cvTitleCaption,
             cvTitleAlignment, cvTitleFont, cvTitleButton, cvTitleEndEllipsis, cvTitleToolTips, cvTitleOrientation,
             cvImeMode, cvImeName, cvWordWrap, cvLookupDisplayFields, cvCheckboxes, cvAlwaysShowEditButton,
             cvEndEllipsis, cvAutoDropDown, cvDblClickNextVal, cvToolTips, cvDropDownSizing, cvDropDownShowTitles,
             cvLayout, cvHighlightRequired, cvBiDiMode, cvTextEditing)
using TAxisBarKvValues = Set<TAxisBarKvValue, 32>;

// ---- Title ------------------------------------------------------------------------------------

class TAxisBarCaptionDefValuesKv;

// The title cell of a bar. Its assigned-values flags live in the bar's set; unassigned values
// follow the grid-wide title defaults, the field and the grid's title font.
class TAxisBarTitleKv : public TPersistent {
  DECLARE_CLASS(TAxisBarTitleKv, TPersistent)
 public:
  explicit TAxisBarTitleKv(TAxisBarKv* AxisBar);
  ~TAxisBarTitleKv() override;
  // Values that arrive assigned only when they are assigned in the source.
  void Assign(TPersistent* Source) override;

  TAxisBarKv* GetAxisBar() const { return FAxisBar; }
  TAlignment GetAlignment();
  void SetAlignment(TAlignment Value);
  TColor GetColor();
  void SetColor(TColor Value);
  // The assigned caption, else the bound field's display name, else the bar's field name.
  String GetCaption();
  virtual void SetCaption(const String& Value);
  // The grid's title font while unassigned (copied without counting as the user's).
  TFont* GetFont();
  void SetFont(TFont* Value) { FFont->Assign(Value); }
  bool GetTitleButton();
  void SetTitleButton(bool Value);
  bool GetEndEllipsis();
  void SetEndEllipsis(bool Value);
  bool GetToolTips();
  void SetToolTips(bool Value);
  TTextOrientationKv GetOrientation();
  void SetOrientation(TTextOrientationKv Value);
  const String& GetHint() const { return FHint; }
  void SetHint(const String& Value) { FHint = Value; }
  Integer GetImageIndex() const { return FImageIndex; }
  void SetImageIndex(Integer Value);
  TPopupMenu* GetPopupMenu() const;
  void SetPopupMenu(TPopupMenu* Value);

  TAlignment DefaultAlignment();
  String DefaultCaption();
  TColor DefaultColor();
  bool DefaultEndEllipsis();
  TFont* DefaultFont();
  bool DefaultTitleButton();
  bool DefaultToolTips();
  TTextOrientationKv DefaultOrientation();
  bool IsAlignmentStored();
  bool IsCaptionStored();
  bool IsColorStored();
  bool IsFontStored();
  bool IsTitleButtonStored();
  bool IsEndEllipsisStored();
  bool IsToolTipsStored();
  bool IsOrientationStored();

  // Copies the default font unless the font was set.
  void RefreshDefaultFont();
  virtual void RestoreDefaults();

  PUBLISHED_DECL(TAxisBarTitleKv);

 protected:
  TPersistent* GetOwner() override;

 private:
  bool Assigned(TAxisBarKvValue Member) const;
  void Mark(TAxisBarKvValue Member);
  template <class T>
  void SetMarked(TAxisBarKvValue Member, T& Field, const T& Value);
  void FontChanged(TObject* Sender);
  TAxisBarCaptionDefValuesKv* GridTitleDefaults();

  TAlignment FAlignment = taLeftJustify;
  TAxisBarKv* FAxisBar;
  String FCaption;
  TColor FColor = clBtnFace;
  bool FEndEllipsis = false;
  std::unique_ptr<TFont> FFont;
  String FHint;
  Integer FImageIndex = -1;
  TTextOrientationKv FOrientation = tohHorizontal;
  TComponentRef<TPopupMenu> FPopupMenu;
  bool FToolTips = false;
  bool FTitleButton = false;
};

// ---- Grid-wide defaults ------------------------------------------------------------------------

class TAxisBarDefValuesKv;

DECLARE_ENUM(TAxisBarCaptionDefValuesKvValue, cvdpTitleColorKv, cvdpTitleAlignmentKv)
using TAxisBarCaptionDefValuesKvValues = Set<TAxisBarCaptionDefValuesKvValue, 8>;

// The grid-wide title defaults. Colour and alignment follow the grid until they are set.
class TAxisBarCaptionDefValuesKv : public TPersistent {
  DECLARE_CLASS(TAxisBarCaptionDefValuesKv, TPersistent)
 public:
  explicit TAxisBarCaptionDefValuesKv(TAxisBarDefValuesKv* ColumnDefValues) : FColumnDefValues(ColumnDefValues) {}
  // Alignment and colour are taken only where this object has them assigned already.
  void Assign(TPersistent* Source) override;

  TAlignment GetAlignment();
  void SetAlignment(TAlignment Value);
  bool IsAlignmentStored();
  TColor GetColor();
  void SetColor(TColor Value);
  bool IsColorStored();
  bool GetEndEllipsis() const { return FEndEllipsis; }
  void SetEndEllipsis(bool Value);
  TTextOrientationKv GetOrientation() const { return FOrientation; }
  void SetOrientation(TTextOrientationKv Value);
  bool GetTitleButton() const { return FTitleButton; }
  void SetTitleButton(bool Value) { FTitleButton = Value; }
  bool GetToolTips() const { return FToolTips; }
  void SetToolTips(bool Value) { FToolTips = Value; }
  TAxisBarCaptionDefValuesKvValues GetAssignedValues() const { return FAssignedValues; }
  TAxisBarDefValuesKv* GetColumnDefValues() const { return FColumnDefValues; }

  PUBLISHED_DECL(TAxisBarCaptionDefValuesKv);

 protected:
  TPersistent* GetOwner() override;

 private:
  TCustomDBAxisGridKv* Grid() const;
  TAlignment FAlignment = taLeftJustify;
  TAxisBarCaptionDefValuesKvValues FAssignedValues;
  TColor FColor = clBtnFace;
  TAxisBarDefValuesKv* FColumnDefValues;
  bool FEndEllipsis = false;
  TTextOrientationKv FOrientation = tohHorizontal;
  bool FTitleButton = false;
  bool FToolTips = false;
};

// The footer part of the data grid's column defaults.
class TColumnFooterDefValuesKv : public TPersistent {
  DECLARE_CLASS(TColumnFooterDefValuesKv, TPersistent)
 public:
  TColumnFooterDefValuesKv() = default;
  void Assign(TPersistent* Source) override;
  bool GetToolTips() const { return FToolTips; }
  void SetToolTips(bool Value) { FToolTips = Value; }
  PUBLISHED_DECL(TColumnFooterDefValuesKv);

 private:
  bool FToolTips = false;
};

// The values bars follow while their own are unassigned.
class TAxisBarDefValuesKv : public TPersistent {
  DECLARE_CLASS(TAxisBarDefValuesKv, TPersistent)
 public:
  explicit TAxisBarDefValuesKv(TCustomDBAxisGridKv* Grid);
  ~TAxisBarDefValuesKv() override;
  // Layout, HighlightRequired and EditButtonDrawBackTime stay as they are.
  void Assign(TPersistent* Source) override;

  bool GetAlwaysShowEditButton() const { return FAlwaysShowEditButton; }
  void SetAlwaysShowEditButton(bool Value);
  bool GetAutoDropDown() const { return FAutoDropDown; }
  void SetAutoDropDown(bool Value) { FAutoDropDown = Value; }
  bool GetDblClickNextVal() const { return FDblClickNextVal; }
  void SetDblClickNextVal(bool Value) { FDblClickNextVal = Value; }
  bool GetDropDownShowTitles() const { return FDropDownShowTitles; }
  void SetDropDownShowTitles(bool Value) { FDropDownShowTitles = Value; }
  bool GetDropDownSizing() const { return FDropDownSizing; }
  void SetDropDownSizing(bool Value) { FDropDownSizing = Value; }
  TEditButtonDrawBackTimeKv GetEditButtonDrawBackTime() const { return FEditButtonDrawBackTime; }
  void SetEditButtonDrawBackTime(TEditButtonDrawBackTimeKv Value);
  bool GetEndEllipsis() const { return FEndEllipsis; }
  void SetEndEllipsis(bool Value);
  TCustomDBAxisGridKv* GetGrid() const { return FGrid; }
  bool GetHighlightRequired() const { return FHighlightRequired; }
  void SetHighlightRequired(bool Value);
  TTextLayout GetLayout() const { return FLayout; }
  void SetLayout(TTextLayout Value);
  // Made on first use, so that a descendant's factory is the one that runs.
  TAxisBarCaptionDefValuesKv* GetTitle();
  void SetTitle(TAxisBarCaptionDefValuesKv* Value) { GetTitle()->Assign(Value); }
  bool GetToolTips() const { return FToolTips; }
  void SetToolTips(bool Value) { FToolTips = Value; }

 protected:
  virtual TAxisBarCaptionDefValuesKv* CreateTitleDefValues();
  TPersistent* GetOwner() override;

 private:
  void InvalidateGrid();
  bool FAlwaysShowEditButton = false;
  bool FAutoDropDown = false;
  bool FDblClickNextVal = false;
  bool FDropDownShowTitles = false;
  bool FDropDownSizing = false;
  TEditButtonDrawBackTimeKv FEditButtonDrawBackTime = edbtAlwaysKv;
  bool FEndEllipsis = false;
  TCustomDBAxisGridKv* FGrid;
  bool FHighlightRequired = false;
  TTextLayout FLayout = tlTop;
  std::unique_ptr<TAxisBarCaptionDefValuesKv> FTitle;
  bool FToolTips = false;
};

// The bar defaults with the properties the data grid publishes.
class TCustomColumnDefValuesKv : public TAxisBarDefValuesKv {
  DECLARE_CLASS(TCustomColumnDefValuesKv, TAxisBarDefValuesKv)
 public:
  using TAxisBarDefValuesKv::TAxisBarDefValuesKv;
  PUBLISHED_DECL(TCustomColumnDefValuesKv);
};

// ---- Special row -------------------------------------------------------------------------------

class TAxisBarSpecRowKv : public TSpecRowKv {
  DECLARE_CLASS(TAxisBarSpecRowKv, TSpecRowKv)
 public:
  explicit TAxisBarSpecRowKv(TPersistent* Owner) : TSpecRowKv(Owner) {}
  // The owning bar's colour and font (CellDrawing.cpp).
  TColor DefaultColor() const override;
  TFont* DefaultFont() const override;
};

// ---- Edit buttons -----------------------------------------------------------------------------

// A button of a bar. It also draws itself in the bar's cells when the bar always shows its
// buttons, and a press there shows the editor (EditButtons.cpp).
class TAxisBarEditButtonKv : public TEditButtonKv, public IInCellControlKv {
  DECLARE_CLASS(TAxisBarEditButtonKv, TEditButtonKv)
 public:
  // The collection's owner must be a bar: anything else raises the invalid-cast error.
  explicit TAxisBarEditButtonKv(TCollection* Collection);
  // Items join their collection after they are made: the bar is found on first use.
  TAxisBarKv* GetAxisBar() const;
  bool GetAutoFade() const { return FAutoFade; }
  void SetAutoFade(bool Value);
  // The edit button's values and what a bar's button streams beyond them (AutoFade, a stored
  // DefaultAction and DrawBackTime, the drop-down form parameters): bars loaded through Assign
  // lose none of it.
  void Assign(TPersistent* Source) override;

  // ---- In-cell control ----
  bool InCellMouseDownShowsEditor() override { return true; }
  void InCellCancelPress(TInCellPlaceBoxKv*) override {}
  void InCellDraw(TCanvas* Canvas, const TGridCoord& Cell, const TGridCoord& AreaCell, TAxisBarKv* AxisBar,
                  const TRect& AreaRect, TAxisColCellParamsKv* Params, TInCellPlaceBoxKv* PlaceBox) override;
  void InCellMouseDown(const TGridCoord&, const TPoint&, TMouseButton, TShiftState, TInCellPlaceBoxKv*) override {}
  void InCellMouseUp(const TGridCoord&, const TPoint&, TMouseButton, TShiftState, TInCellPlaceBoxKv*) override {}
  void InCellMouseMove(const TGridCoord&, const TPoint&, TShiftState, TInCellPlaceBoxKv*) override {}

  PUBLISHED_DECL(TAxisBarEditButtonKv);

 protected:
  TDropDownFormCallParamsKv* CreateDropDownFormParams() override;
  TAxisBarKv* FAxisBar = nullptr;  // the bar owns its buttons

 private:
  bool FAutoFade = true;
};

// Visible from the start, dropping down on Alt+Down.
class TAxisBarVisibleEditButtonKv : public TAxisBarEditButtonKv {
  DECLARE_CLASS(TAxisBarVisibleEditButtonKv, TAxisBarEditButtonKv)
 public:
  explicit TAxisBarVisibleEditButtonKv(TCollection* Collection);
  PUBLISHED_DECL(TAxisBarVisibleEditButtonKv);
};

// The bar's own button, outside any collection. Until its visibility is set it shows when the
// bar has something to drop down (DefaultVisible); the bar's ButtonStyle is a view of it.
class TAxisBarMainEditButtonKv : public TAxisBarEditButtonKv {
  DECLARE_CLASS(TAxisBarMainEditButtonKv, TAxisBarEditButtonKv)
 public:
  explicit TAxisBarMainEditButtonKv(TAxisBarKv* AxisBar);
  virtual bool DefaultVisible() const;
  bool GetVisible() const override { return FVisibleStored ? FVisible : DefaultVisible(); }
  void SetVisible(bool Value) override;
  bool GetVisibleStored() const { return FVisibleStored; }
  void SetVisibleStored(bool Value);
  TCellButtonStyleKv GetButtonStyle() const;
  void SetButtonStyle(TCellButtonStyleKv Value);

  PUBLISHED_DECL(TAxisBarMainEditButtonKv);

 private:
  bool FVisible = false;
  bool FVisibleStored = false;
};

class TAxisBarEditButtonsKv : public TEditButtonsKv {
  DECLARE_CLASS(TAxisBarEditButtonsKv, TEditButtonsKv)
 public:
  TAxisBarEditButtonsKv(TPersistent* Owner, TEditButtonClassKv ItemClass) : TEditButtonsKv(Owner, ItemClass) {}
  TAxisBarEditButtonKv* Add() { return static_cast<TAxisBarEditButtonKv*>(TEditButtonsKv::Add()); }
  TAxisBarEditButtonKv* GetEditButton(Integer Index) const {
    return static_cast<TAxisBarEditButtonKv*>(TEditButtonsKv::GetItem(Index));
  }
  void SetEditButton(Integer Index, TAxisBarEditButtonKv* Value) { TEditButtonsKv::SetItem(Index, Value); }
};

// ---- Cell buttons -----------------------------------------------------------------------------

using TCellButtonGetEnabledStateEventKv = Closure<void(TCustomDBAxisGridKv* Grid, TAxisBarKv* AxisBar,
                                                      TCellButtonKv* CellButton, bool& ButtonEnabled)>;
using TDrawCellButtonEventKv =
    Closure<void(TCustomDBAxisGridKv* Grid, TAxisBarKv* AxisBar, TCellButtonKv* CellButton, TCanvas* Canvas,
                 const TGridCoord& Cell, const TGridCoord& AreaCell, const TRect& ARect,
                 TCellButtonDrawParamsKv* ButtonDrawParams, bool& Handled)>;
using TMouseCellButtonEventKv =
    Closure<void(TCustomDBAxisGridKv* Grid, TAxisBarKv* AxisBar, TCellButtonKv* CellButton, TMouseButton Button,
                 TShiftState Shift, const TPoint& InButtonPos, TCellButtonMouseParamsKv* ButtonMouseParams,
                 bool& Handled)>;

// A button drawn in every data cell of its bar (CellButtons.cpp). It draws itself and takes the
// mouse through the place boxes; up/down styles step the value and repeat while held, a drop-down
// menu or form keeps it drawn down while open.
class TCellButtonKv : public TAxisBarVisibleEditButtonKv {
  DECLARE_CLASS(TCellButtonKv, TAxisBarVisibleEditButtonKv)
 public:
  explicit TCellButtonKv(TCollection* Collection);
  ~TCellButtonKv() override;

  // ---- In-cell control --------------------------------------------------------------------------
  bool InCellMouseDownShowsEditor() override { return false; }
  // Clears the pressed part and stops a repeat in progress.
  void InCellCancelPress(TInCellPlaceBoxKv* PlaceBox) override;
  void InCellDraw(TCanvas* Canvas, const TGridCoord& Cell, const TGridCoord& AreaCell, TAxisBarKv* AxisBar,
                  const TRect& AreaRect, TAxisColCellParamsKv* Params, TInCellPlaceBoxKv* PlaceBox) override;
  void InCellMouseDown(const TGridCoord& Cell, const TPoint& InCellPos, TMouseButton Button, TShiftState Shift,
                       TInCellPlaceBoxKv* PlaceBox) override;
  void InCellMouseUp(const TGridCoord& Cell, const TPoint& InCellPos, TMouseButton Button, TShiftState Shift,
                     TInCellPlaceBoxKv* PlaceBox) override;
  void InCellMouseMove(const TGridCoord&, const TPoint&, TShiftState, TInCellPlaceBoxKv*) override {}

  // ---- New virtual operations, in slot order ----------------------------------------------------
  // The grid's link is active and the button Enabled; OnGetEnabledState has the last word.
  virtual bool GetEnabledState();
  virtual void UpDownMouseDown(const TPoint& InButtonPos, TInCellPlaceBoxKv* PlaceBox, bool& Handled);
  // A failing step stops the repeat and is reported once.
  virtual void RepeatTimerTick(TObject* Sender);
  virtual void StartRepeatTimer(Cardinal Interval);
  virtual void StepUpDown();
  virtual void StartWaitForRepress(TInCellPlaceBoxKv* PlaceBox);
  virtual void EndWaitForRepress(TObject* Sender);
  virtual void DefaultDrawEditButton(TCanvas* Canvas, const TRect& ARect, TCellButtonDrawParamsKv* Params);

  // A full press of the button in the grid's current cell (its shortcut).
  void DoDownUpAction();
  // Copies the default font again unless the user set one.
  void RefreshDefaultFont();
  // Items join their collection after they are made: the bar's font is known only then.
  void SetCollection(TCollection* Value) override;
  // Also the cell button's own values and events; the font only when the user set it.
  void Assign(TPersistent* Source) override;
  // Stops the repeat (a release the grid routes, a lost capture).
  void StopRepeat();

  TAxisBarKv* GetAxisBar() const;
  TCustomDBAxisGridKv* GetGrid() const;
  bool GetPersistentDown() const { return FPersistentDown; }
  void SetPersistentDown(bool Value) { FPersistentDown = Value; }
  // 1 upper part, 2 lower part, 0 none.
  Integer GetUpDownButtonNum() const { return FUpDownButtonNum; }
  bool GetWaitingForRepress() const { return FWaitingForRepress; }
  // Made on first use, disabled.
  TTimer* GetTimer();
  TTimer* GetTimerIfMade() const { return FTimer.get(); }
  TCellButtonDrawParamsKv* GetButtonDrawParams() const { return FButtonDrawParams.get(); }
  TCellButtonMouseParamsKv* GetCellButtonMouseParams() const { return FCellButtonMouseParams.get(); }
  TPadding* GetMargins() const { return FMargins.get(); }
  void SetMargins(TPadding* Value);
  bool IsFontStored() const { return FFontChaned; }
  TCellButtonGetEnabledStateEventKv GetOnGetEnabledState() const { return FOnGetEnabledState; }
  void SetOnGetEnabledState(const TCellButtonGetEnabledStateEventKv& Value) { FOnGetEnabledState = Value; }
  TDrawCellButtonEventKv GetOnDraw() const { return FOnDraw; }
  void SetOnDraw(const TDrawCellButtonEventKv& Value) { FOnDraw = Value; }
  TMouseCellButtonEventKv GetOnMouseDown() const { return FOnMouseDown; }
  void SetOnMouseDown(const TMouseCellButtonEventKv& Value) { FOnMouseDown = Value; }
  TMouseCellButtonEventKv GetOnMouseClick() const { return FOnMouseClick; }
  void SetOnMouseClick(const TMouseCellButtonEventKv& Value) { FOnMouseClick = Value; }

  TEditButtonHorzPlacementKv GetHorzPlacement() const { return FHorzPlacement; }
  void SetHorzPlacement(TEditButtonHorzPlacementKv Value);
  bool GetPressable() const { return FPressable; }
  void SetPressable(bool Value) { FPressable = Value; }
  const String& GetCaption() const { return FCaption; }
  void SetCaption(const String& Value);
  TFont* GetFont() const { return FFont.get(); }
  void SetFont(TFont* Value) { FFont->Assign(Value); }

  PUBLISHED_DECL(TCellButtonKv);

 private:
  TEditButtonHorzPlacementKv FHorzPlacement = ebhpRightKv;
  bool FPressable = true;
  String FCaption;
  std::unique_ptr<TFont> FFont;
  // ---- Cell-button state (CellButtons.cpp) ----
  TFont* DefaultFont() const;
  void FontChanged(TObject* Sender);
  void RepaintCell(const TGridCoord& Cell);
  bool FPersistentDown = false;
  std::unique_ptr<TTimer> FTimer;
  Integer FUpDownButtonNum = 0;
  bool FWaitingForRepress = false;
  TInCellPlaceBoxKv* FPressedPlaceBox = nullptr;  // compared only, never followed
  TCellButtonGetEnabledStateEventKv FOnGetEnabledState;
  TDrawCellButtonEventKv FOnDraw;
  std::unique_ptr<TCellButtonDrawParamsKv> FButtonDrawParams;
  std::unique_ptr<TCellButtonMouseParamsKv> FCellButtonMouseParams;
  TMouseCellButtonEventKv FOnMouseDown, FOnMouseClick;
  bool FFontChaned = false;  // the user set the font
  bool FFontRefreshing = false;
  std::unique_ptr<TPadding> FMargins;
};

class TCellButtonsKv : public TEditButtonsKv {
  DECLARE_CLASS(TCellButtonsKv, TEditButtonsKv)
 public:
  TCellButtonsKv(TPersistent* Owner, TEditButtonClassKv ItemClass) : TEditButtonsKv(Owner, ItemClass) {}
  TCellButtonKv* Add() { return static_cast<TCellButtonKv*>(TEditButtonsKv::Add()); }
  TCellButtonKv* GetCellButton(Integer Index) const { return static_cast<TCellButtonKv*>(TEditButtonsKv::GetItem(Index)); }
  void SetCellButton(Integer Index, TCellButtonKv* Value) { TEditButtonsKv::SetItem(Index, Value); }
  Integer InContentButtonCount() const;
  Integer InContentVisibleButtonCount() const;
  // The first button with that shortcut, or none (CellButtons.cpp).
  TCellButtonKv* GetButtonByShortCut(TShortCut ShortCut) const;
  void RefreshDefaultFont();

 protected:
  // A button takes the bar's font once it is in.
  void Added(TCollectionItem* Item) override;
};
