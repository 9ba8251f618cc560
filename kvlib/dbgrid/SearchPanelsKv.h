#pragma once
// SearchPanelsKv: the search panel control, a strip with a find editor and five small buttons
// (search information, filter, find next, find previous, options) that a master control (the
// data grid) shows at its top, in its scroll-bar panel or nowhere. The generic panel knows nothing
// of its master: every operation that reaches it is virtual, and the base either does nothing or
// raises an exception naming the operation, so a panel is used through a descendant (the grid's
// comes with the grid accessories). The unit's data module holds the buttons' image lists.

#include <array>

#include "framework/Forms.h"
#include "framework/controls/CustomControl.h"
#include "kvlib/dbgrid/dbgridkv/GridTypes.h"
#include "kvlib/editors/dbctrls/DBComboBoxKv.h"
#include "kvlib/foundation/ButtonsKv.h"

class TCustomImageList;
class TImageList;
class TMenuItemKv;
class TPopupMenu;
class TSearchPanelControlKv;

// ---- Unit start and end ---------------------------------------------------------------------------

// Counted, so that nested pairs run once: the start makes the data module from its form resource
// (needs the screen, after FrameworkStartup), the end frees it and the shared options menu.
void SearchPanelsKvStartup();
void SearchPanelsKvShutdown();

// ---- The data module of the pictures ----------------------------------------------------------------

// Six image lists from the form resource TSEARCHPANELRES, their pictures (the filter, cancel,
// find next, find previous and options pictures of the family) drawn into them after reading.
class TSearchPanelRes : public TDataModule {
  DECLARE_CLASS(TSearchPanelRes, TDataModule)
 public:
  explicit TSearchPanelRes(TComponent* AOwner);
  void AfterConstruction() override;

  // IMList10 while themes are in use, else IMList10Bmp; the disabled ones alike.
  TCustomImageList* GetIMList10();
  TCustomImageList* GetIMList10Disabled();

  // 10 x 10 for themed drawing (32-bit) and for classic drawing (masked on the button face).
  TImageList* IMList10 = nullptr;
  TImageList* IMList10D = nullptr;
  TImageList* IMList10Bmp = nullptr;
  TImageList* IMList10DBmp = nullptr;
  // 12 x 12.
  TImageList* IMList12 = nullptr;
  TImageList* IMList12_D = nullptr;
};

// The module of the running unit; nil before its start and after its end.
TSearchPanelRes* SearchPanelRes();

// The number of pictures in each of the module's lists.
constexpr Integer SearchPanelResImageCount = 5;

// ---- The find buttons ---------------------------------------------------------------------------------

DECLARE_ENUM(TDBGridKvNavigatorFindBtn, gnfbSearchInfoBoxKv, gnfbCancelSearchFilterKv, gnfbFindNextKv,
             gnfbFindPrevKv, gnfbOptionsKv)

// One button of the panel. The search-info box paints the panel's search information instead of
// a face.
class TNavFindButtonKv : public TCustomSpeedButtonKv {
  DECLARE_CLASS(TNavFindButtonKv, TCustomSpeedButtonKv)
 public:
  explicit TNavFindButtonKv(TComponent* AOwner);

  TDBGridKvNavigatorFindBtn GetIndex() const { return FIndex; }
  void SetIndex(TDBGridKvNavigatorFindBtn Value) { FIndex = Value; }
  // Fired after the button's own handling of a press.
  TMouseEvent GetOnPostMouseDown() const { return FOnPostMouseDown; }
  void SetOnPostMouseDown(const TMouseEvent& Value) { FOnPostMouseDown = Value; }

 protected:
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void Paint() override;

 private:
  TDBGridKvNavigatorFindBtn FIndex = gnfbSearchInfoBoxKv;
  TMouseEvent FOnPostMouseDown;
};

// ---- The find editor ----------------------------------------------------------------------------------

// The longest find text. The system's edit control takes seconds over a line of tens of thousands
// of digits, and no search needs such a text: the editor holds at most this many characters,
// however the text comes (typed, pasted, set from code), and so does the grid's searching text.
constexpr Integer SearchPanelMaxFindTextLength = 1024;

// Text cut to at most Max characters (none when Max is 0 or less), never between the two halves
// of a surrogate pair.
String CutSearchPanelText(const String& Text, Integer Max);

// The panel's combo edit. Its owner is the panel, which its keys, presses and text changes reach
// first. Typing is the user's change (UserChanged); the panel sets the text silently.
class TSearchPanelTextEditKv : public TDBComboBoxKv {
  DECLARE_CLASS(TSearchPanelTextEditKv, TDBComboBoxKv)
  BEGIN_MESSAGE_MAP
    MESSAGE_HANDLER(WM_NCPAINT, TMessage, WMNCPaint)
    MESSAGE_HANDLER(WM_GETDLGCODE, TWMGetDlgCode, WMGetDlgCode)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, TWMMouse, WMLButtonDown)
    MESSAGE_HANDLER(WM_SETTEXT, TWMSetText, WMSetText)
    MESSAGE_HANDLER(CM_MOUSEENTER, TCMMouseEnter, CMMouseEnter)
    MESSAGE_HANDLER(CM_MOUSELEAVE, TCMMouseLeave, CMMouseLeave)
  END_MESSAGE_MAP

 public:
  // MaxLength starts at SearchPanelMaxFindTextLength.
  explicit TSearchPanelTextEditKv(TComponent* AOwner);

  // ---- New virtual operations, in slot order
  // The panel's find-editor border colour (cl3DDkShadow without a panel).
  virtual TColor GetBorderColor();
  // Typing changed the text: the panel hears it, then the applied state follows the filtering.
  virtual void UserChanged();
  // Frames the whole window in GetBorderColor; the rest of the frame takes the editor's colour.
  virtual void DrawBorder();
  // The MRU button shows exactly while the MRU list is active.
  virtual void MRUListActiveChanged(TObject* Sender);
  // Adds the text to an active, auto-adding MRU list while the editor has the focus.
  virtual void CheckAddTextToMRUList();

  // The text set by the panel: no user change is reported, Modified is cleared and
  // OnUpdateModified fires; the internal flag is reset on every path.
  void SetTextSilently(const String& Value);
  // Empties the text silently, clears Modified, marks the (empty) text applied and reports it.
  void CancelFilter();
  // The panel's operations of these names.
  void CancelSearchEditorMode();
  void ApplySearchFilter();
  void ClearSearchFilter();
  // The text's height plus 3 with MiniHeight, else plus 5.
  Integer CalcEditorHeight();

  TSearchPanelControlKv* GetSearchPanel();
  bool GetInternalChanging() const { return FInternalChanging; }
  bool GetIsEmptyState() const { return FIsEmptyState; }
  void SetIsEmptyState(bool Value) { FIsEmptyState = Value; }
  bool GetMiniHeight() const { return FMiniHeight; }
  void SetMiniHeight(bool Value) { FMiniHeight = Value; }
  bool GetTextAppliedAsFilter() const { return FTextAppliedAsFilter; }
  void SetTextAppliedAsFilter(bool Value) { FTextAppliedAsFilter = Value; }
  TEditButtonKv* GetMRUEditButton() const { return FMRUEditButton; }
  TNotifyEvent GetOnUpdateModified() const { return FOnUpdateModified; }
  void SetOnUpdateModified(const TNotifyEvent& Value) { FOnUpdateModified = Value; }
  // Fires OnUpdateModified when assigned.
  void UpdateModified();

  // The combo's rectangle less 2 at each side, and unless MiniHeight 1 at the top and bottom.
  TRect GetEditRect(const TRect& ClientRect) override;

 protected:
  void Change() override;
  void CreateWnd() override;
  void DoEnter() override;
  void DoExit() override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void KeyPress(Char& Key) override;
  void KeyUp(Word& Key, TShiftState Shift) override;
  // The MRU button opens the list, or closes it without taking a value.
  void DefaultEditButtonDown(TEditButtonKv* EditButton, TEditButtonControlKv* EditButtonControl, bool& Handled,
                             bool AutoRepeat, bool TopButton) override;
  void WMNCPaint(TMessage& Message);
  void WMGetDlgCode(TWMGetDlgCode& Message);
  void WMLButtonDown(TWMMouse& Message);
  // The edit control's limit holds for typing and pasting only: a text set is cut here.
  void WMSetText(TWMSetText& Message);
  void CMMouseEnter(TCMMouseEnter& Message);
  void CMMouseLeave(TCMMouseLeave& Message);

 private:
  // The colour of an editor without the focus: the parent's, 170 of 255 towards the window colour.
  void SetInactiveColor();

  // ---- Fields, in the order of the editor's data model
  bool FInternalChanging = false;
  bool FIsEmptyState = true;
  bool FMiniHeight = false;
  TNotifyEvent FOnUpdateModified;
  bool FTextAppliedAsFilter = false;
  TEditButtonKv* FMRUEditButton = nullptr;  // an item of the editor's edit buttons
};

// ---- The panel --------------------------------------------------------------------------------------------

// Make it with TComponent::Create<T>(Owner): AfterConstruction builds the editor and the buttons
// through the descendant's overrides (CreateFindEditor, the visibility answers).
class TSearchPanelControlKv : public TCustomControl {
  DECLARE_CLASS(TSearchPanelControlKv, TCustomControl)
  BEGIN_MESSAGE_MAP
    MESSAGE_HANDLER(WM_SIZE, TWMSize, WMSize)
    MESSAGE_HANDLER(WM_NCPAINT, TMessage, WMNCPaint)
  END_MESSAGE_MAP

 public:
  explicit TSearchPanelControlKv(TComponent* AOwner);
  ~TSearchPanelControlKv() override;
  // Builds the items: the find editor, the five buttons, the language texts.
  void AfterConstruction() override;

  // ---- New virtual operations, in slot order
  // The search-info box's width (0).
  virtual Integer CalcSearchInfoBoxWidth();
  virtual bool CancelSearchFilterEnable();
  virtual TSearchPanelTextEditKv* CreateFindEditor();
  virtual bool GetMasterControlSearchEditMode();
  // What the search-info box shows (empty).
  virtual String GetSearchInfoText();
  virtual bool OptionsButtonVisible();
  virtual bool FilterButtonVisible();
  virtual void AcquireMasterControlFocus();
  // After a button's own press handling: the master control's focus, the panel's, the options.
  virtual void FindButtonMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  // PopupMenu becomes the one menu all panels share, emptied; the base adds its item "Test".
  virtual void BuildOptionsPopupMenu(TPopupMenu*& PopupMenu);
  virtual void FindButtonClick(TObject* Sender);
  // Frames the whole window in RGB(226, 222, 197) unless a custom visual style is active.
  virtual void DrawBorder();
  virtual void ExecuteFindButtonAction(TDBGridKvNavigatorFindBtn FindBtn);
  // The master control first, then, with no shift key held, Down, Up, Tab, Enter and Escape.
  virtual void FindEditorKeyDown(Word& Key, TShiftState Shift);
  virtual void FindEditorKeyPress(Char& Key);
  virtual void FindEditorKeyUp(Word& Key, TShiftState Shift);
  virtual void FindEditorUserChanged();
  virtual void MasterControlApplySearchFilter();
  virtual void MasterControlCancelSearchEditorMode();
  virtual void MasterControlFindNext();
  virtual void MasterControlFindPrev();
  virtual void MasterControlProcessFindEditorKeyDown(Word& Key, TShiftState Shift);
  virtual void ProcessMasterControlSearchPanelFindEditorKeyPress(Char& Key);
  virtual void MasterControlProcessFindEditorKeyUp(Word& Key, TShiftState Shift);
  virtual void MasterControlRestartFind();
  // The left button only: the options menu under the button; the button is released afterwards.
  virtual void ShowOptionsMenu(TControl* Button, TMouseButton MouseButton);
  virtual void SetMasterControlSearchEditMode(bool Value);
  virtual bool CanPerformSearchActionInMasterControl();
  virtual TColor GetFindEditorBorderColor();
  virtual TColor GetBorderColor();
  virtual bool FilterOnTyping();
  virtual bool FilterEnabled();
  // Empties the text silently, leaves the master control's editor mode, unapplies.
  virtual void CancelSearchEditorMode();
  virtual void ClearSearchFilter();
  // The master control filters; the text counts as applied and joins the MRU list.
  virtual void ApplySearchFilter();
  // The gradient of the panel's face, from the top to the bottom.
  virtual void GetPaintColors(TColor& FromColor, TColor& ToColor);
  // With a window: the controls laid out for the current size.
  virtual void RealignControls();
  // The visible parts and the texts of the language again.
  virtual void UpdateLanguageVars();

  // ---- Operations
  // The find editor's height + 7.
  Integer CalcAutoHeight();
  // 4 x ANewHeight + 120.
  Integer CalcAutoWidthForHeight(Integer ANewHeight);
  TNavFindButtonKv* GetFindButtons(TDBGridKvNavigatorFindBtn FindBtn) const { return FFindButtons[FindBtn]; }
  TSearchPanelTextEditKv* GetFindEditor() const { return FFindEditor; }
  String GetSearchingText();
  // The find editor has the focus and a text.
  bool IsSearchingState();
  TSearchPanelLocationKv GetLocation() const { return FLocation; }
  // The editor is mini-high exactly in the scroll-bar panel.
  void SetLocation(TSearchPanelLocationKv Value);
  // The filter and options buttons shown as the answers say, the hints, the layout.
  void ResetVisibleControls();
  // Lays the buttons and the editor out for a panel of Width x Height (nothing while loading or
  // without a window).
  void SetControlsBounds(Integer AWidth, Integer AHeight);
  Integer GetButtonWidth() const { return ButtonWidth; }
  TPoint GetMinBtnSize() const { return MinBtnSize; }
  // The filter button's picture and state, the find buttons' state (the editor's OnUpdateModified).
  void FindEditorUpdateModified(TObject* Sender);

 protected:
  void Resize() override;
  void Paint() override;
  void WMSize(TWMSize& Message);
  void WMNCPaint(TMessage& Message);
  // Frames the window's rectangle in Color on its window device context.
  void FrameWindow(TColor Color);
  // The master control finds; the editor's text counts as unmodified, with no undo.
  void FindNext();
  void FindPrev();

  // ---- Fields, in the order of the panel's data model
  Integer ButtonWidth = 0;
  TSearchPanelTextEditKv* FFindEditor = nullptr;  // owned by the panel as a component
  TSearchPanelLocationKv FLocation = splGridTopKv;
  TPoint MinBtnSize{10, 10};
  TMenuItemKv* FTestMenuItem = nullptr;  // owned by the panel as a component, made on first use
  std::array<TNavFindButtonKv*, 5> FFindButtons{};  // owned by the panel as components
};

// Raises the base panel's exception for an operation a descendant must give: "Method
// TSearchPanelControlKv.<Name> is not implemented." (Tail replaces the full stop).
[[noreturn]] void RaiseSearchPanelNotImplemented(const wchar_t* Name, const wchar_t* Tail = L".");
