#pragma once
// FilterDropDownFormsKv: the filter drop-down form. A search box over a check list of a column's
// distinct values headed by "(Select All)", with OK and Cancel; ticking values and pressing OK
// filters to them. The values live in FBaseList with one tick per entry; the visible list shows
// the entries that contain the search text, each row remembering its base entry, so the search
// never changes a tick. The shared row objects live as long as the program; the unit's start (run by
// DBGridKvAccessoriesStartup) puts GetFilterDropDownForm into the grid's FilterDropDownFormProc.

#include <memory>
#include <vector>

#include "kvlib/foundation/DropDownFormKv.h"
#include "kvlib/grids/gridskv/ListBoxes.h"

class TButton;
class TCustomImageList;
class TDBEditKv;
class TFilterDropDownForm;
class TPanel;

// The form's check list. Its rows are the form's view of the base list (no text is copied per
// keystroke); without a view it shows its own items.
class TFilterDropDownFormListboxKv : public TCustomListboxKv {
  DECLARE_CLASS(TFilterDropDownFormListboxKv, TCustomListboxKv)
 public:
  using TCustomListboxKv::TCustomListboxKv;
  TStrings* GetItems() override;
  // The rows to show from now on (nil: the own items); the caller keeps them alive.
  void SetRows(TStrings* Value);
  // The rows changed as a whole.
  void RowsChanged() { ItemsChanged(nullptr); }
  // The view goes away with the list (the form is being destroyed): nothing is redrawn.
  void ForgetRows() { FRows = nullptr; }
  // Held back inside an invalidation batch: a rebuilt list is invalidated once.
  void Invalidate() override;

 private:
  TStrings* FRows = nullptr;
};

// What the value and "(Select All)" rows share: the form they belong to and the check-box row.
class TDDFormFilterPopupListboxItemKv : public TCustomListboxItemKv {
  DECLARE_CLASS(TDDFormFilterPopupListboxItemKv, TCustomListboxItemKv)
 public:
  bool IsPlainItem() override { return false; }
  // The form that owns the list, or nil.
  static TFilterDropDownForm* FormOf(TCustomListboxKv* Sender);

 protected:
  // A check box in State at the row's leading edge, the rest of the row by the list.
  void DrawCheckRow(TCustomListboxKv* Sender, Integer ItemIndex, TGridDrawState State, const TRect& ARect,
                    TCheckBoxState CheckState);
  // A left press makes the row the pressed and the hovered one.
  void PressRow(TCustomListboxKv* Sender, Integer ItemIndex, TMouseButton Button);
  // A release on the pressed row: the row runs, and the list's current row follows the mouse.
  void ExecutePressedRow(TCustomListboxKv* Sender, Integer ItemIndex, TShiftState Shift, const TPoint& Pos);
};

// A value row.
class TDDFormListboxItemKvData : public TDDFormFilterPopupListboxItemKv {
  DECLARE_CLASS(TDDFormListboxItemKvData, TDDFormFilterPopupListboxItemKv)
 public:
  // An empty value shows the language text for empties.
  void GetDisplayText(TCustomListboxKv* Sender, Integer ItemIndex, String& Text) override;
  void DrawItem(TCustomListboxKv* Sender, Integer ItemIndex, TGridDrawState State, const TRect& ARect) override;
  void MouseDown(TCustomListboxKv* Sender, Integer ItemIndex, TMouseButton Button, TShiftState Shift,
                 const TPoint& Pos) override;
  void MouseMove(TCustomListboxKv* Sender, Integer ItemIndex, TShiftState Shift, const TPoint& Pos) override;
  // A release on another row than the pressed one sets the whole range to the negation of the
  // pressed row's tick.
  void MouseUp(TCustomListboxKv* Sender, Integer ItemIndex, TMouseButton Button, TShiftState Shift,
               const TPoint& Pos) override;
  void KeyPress(TCustomListboxKv*, Integer, Char&, TShiftState, bool&) override {}
  // Flips the row's tick (unticking all first unless the form says not to).
  void Execute(TCustomListboxKv* Sender, Integer ItemIndex, const TPoint& InItemPos, TShiftState Shift) override;
};

// The "(Select All)" row: ticks or unticks every listed value.
class TDDFormListboxItemKvSelectAll : public TDDFormFilterPopupListboxItemKv {
  DECLARE_CLASS(TDDFormListboxItemKvSelectAll, TDDFormFilterPopupListboxItemKv)
 public:
  bool IsDataItem() override { return false; }
  void DrawItem(TCustomListboxKv* Sender, Integer ItemIndex, TGridDrawState State, const TRect& ARect) override;
  void MouseDown(TCustomListboxKv* Sender, Integer ItemIndex, TMouseButton Button, TShiftState Shift,
                 const TPoint& Pos) override;
  void MouseMove(TCustomListboxKv*, Integer, TShiftState, const TPoint&) override {}
  void MouseUp(TCustomListboxKv* Sender, Integer ItemIndex, TMouseButton Button, TShiftState Shift,
               const TPoint& Pos) override;
  void Execute(TCustomListboxKv* Sender, Integer ItemIndex, const TPoint& InItemPos, TShiftState Shift) override;
};

// A menu command of the form: a flat row that runs its item's Execute when clicked; the caption
// "-" makes it a separator line.
class TMenuButtonKv : public TCustomControl {
  DECLARE_CLASS(TMenuButtonKv, TCustomControl)
  BEGIN_MESSAGE_MAP
    MESSAGE_HANDLER(CM_MOUSEENTER, TMessage, CMMouseEnter)
    MESSAGE_HANDLER(CM_MOUSELEAVE, TMessage, CMMouseLeave)
  END_MESSAGE_MAP
 public:
  explicit TMenuButtonKv(TComponent* AOwner);
  bool IsLine();
  TCustomListboxItemKv* GetActionItem() const { return FActionItem; }
  void SetActionItem(TCustomListboxItemKv* Value) { FActionItem = Value; }
  Integer GetCaptionMargin() const { return FCaptionMargin; }
  void SetCaptionMargin(Integer Value);
  TFilterDropDownForm* GetDropDownForm() const { return FDropDownForm; }
  void SetDropDownForm(TFilterDropDownForm* Value) { FDropDownForm = Value; }
  bool GetMouseInControl() const { return FMouseInControl; }

 protected:
  void Paint() override;
  void CMMouseEnter(TMessage& Message);
  void CMMouseLeave(TMessage& Message);

  TCustomListboxItemKv* FActionItem = nullptr;  // a shared item of the unit
  bool FMouseInControl = false;
  Integer FCaptionMargin = 0;
  TFilterDropDownForm* FDropDownForm = nullptr;  // the owner
};

class TFilterDropDownForm : public TCustomDropDownFormKv {
  DECLARE_CLASS(TFilterDropDownForm, TCustomDropDownFormKv)
 public:
  // Streams the form's resource.
  explicit TFilterDropDownForm(TComponent* AOwner);
  ~TFilterDropDownForm() override;

  // ---- New virtual operations, in slot order --------------------------------------------------
  // Rebuilds the visible rows from FBaseList and the search text. Stops early when a key for the
  // search box waits in the queue: the next keystroke rebuilds the list anyway.
  virtual void UpdateFilterList();
  virtual void ClearSearchText();
  // Space runs the current row's item; other keys pass on.
  virtual void FilterListKeyPress(TObject* Sender, Char& Key);
  // The check list becomes the active control and the search box is cleared.
  virtual void Init();
  // Gives every base entry without an object the shared value row and one tick (unticked); the
  // upper-cased texts the search compares are made here, once per opening.
  virtual void InitDataForBaseList();
  virtual void RealignControls();

  // Counts the listed values and the ticked ones among them.
  void UpdateSelectAllState();

  void CustomDropDownFormKvCreate(TObject* Sender);
  void CustomDropDownFormKvDestroy(TObject* Sender);
  void CustomDropDownFormKvKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  void CustomDropDownFormKvInitForm(TCustomDropDownFormKv* Sender, TDynVarsKv* DynParams);
  void bOkClick(TObject* Sender);
  void bCancelClick(TObject* Sender);
  void SearchEditChange(TObject* Sender);
  void SearchEditButtonClick(TObject* Sender, bool& Handled);

  PUBLISHED_DECL(TFilterDropDownForm);

  TPanel* Panel1 = nullptr;
  TButton* bOk = nullptr;
  TButton* bCancel = nullptr;

  TStringList* GetBaseList() const { return FBaseList.get(); }
  TFilterDropDownFormListboxKv* GetFilterList() const { return FFilterList; }
  TDBEditKv* GetSearchEdit() const { return FSearchEdit; }
  std::vector<bool>& ListValuesCheckingState() { return FListValuesCheckingState; }
  const std::vector<Integer>& ListRefCheckingState() const { return FListRefCheckingState; }
  TCheckBoxState GetSelectAllState() const { return FSelectAllState; }
  Integer GetMenuItemHeight() const { return FMenuItemHeight; }
  Integer GetLeftMargin() const { return FLeftMargin; }
  // The base entry of a list row; -1 for "(Select All)" and out of range.
  Integer RowRef(Integer Row) const;
  bool RowChecked(Integer Row) const;
  void SetRowChecked(Integer Row, bool Value);

  // ---- Fields, in the order of the form's data model ----------------------------------------
  std::unique_ptr<TStringList> FBaseList;
  bool FEnterNotClearData = false;
  TFilterDropDownFormListboxKv* FFilterList = nullptr;  // a child
  bool FInFilterListBox = false;
  bool FInternalChanging = false;
  std::vector<Integer> FListRefCheckingState;
  std::vector<bool> FListValuesCheckingState;
  Integer FPopupListboxDownIndex = -1;
  Integer FPopupListboxDragHoverIndex = -1;
  TDBEditKv* FSearchEdit = nullptr;  // a child
  TCheckBoxState FSelectAllState = cbUnchecked;
  Integer FMenuItemHeight = 0;
  Integer FLeftMargin = 0;

 protected:
  void Loaded() override;
  void PaintFormBorder(const TRect& Rect) override;

  // The base entries upper-cased, end to end: entry I is FBaseUpperText from
  // FBaseUpperStarts[I] to FBaseUpperStarts[I + 1].
  void MakeBaseUpper();
  String FBaseUpperText;
  std::vector<size_t> FBaseUpperStarts;
  // The entries a part is not found in through their capitals (TextSearchedByUnitsKv), empty in
  // FBaseUpperText and searched one by one, in order.
  std::vector<Integer> FBaseOneByOne;
  // The list's rows: "(Select All)" and the base entries FListRefCheckingState names.
  std::unique_ptr<TStrings> FRows;
};

// The shared form, made on first use with the application as owner.
TCustomDropDownFormKv* GetFilterDropDownForm();

// The image list whose image 10 (a cross) the search box's clear button shows: the grid
// resources' 10-pixel list.
TCustomImageList* FilterDropDownFormSearchImages();

// The colour behind the search text's occurrences in the list.
constexpr TColor FilterDropDownFormSearchHighlightColor = TColor(0x0096FFFF);

// The unit's start and end, run by DBGridKvAccessoriesStartup and DBGridKvAccessoriesShutdown.
void FilterDropDownFormsKvStartup();
void FilterDropDownFormsKvShutdown();
