/*
 * Runs the drop-down in which a grid column's values are ticked for filtering: a search box, a
 * check list and OK and Cancel buttons. The values sit in a base list with one tick per value, and
 * the list box shows them through a view of references into it, so a search changes which rows are
 * listed but no tick. Two shared row objects draw the rows and turn mouse and keyboard input into
 * ticks on the form that owns the list box. InitDataForBaseList must follow a filling of the base
 * list, before the form's init handler builds the rows.
 */
#include "kvlib/gridextras/FilterDropDownFormsKv.h"

#include <emmintrin.h>

#include <algorithm>

#include "framework/ExtCtrls.h"
#include "framework/StdCtrls.h"
#include "framework/Themes.h"
#include "kvlib/dbgrid/dbgridkv/Seams.h"
#include "kvlib/editors/DBCtrlsKv.h"
#include "kvlib/foundation/KvLibLangConsts.h"
#include "kvlib/foundation/TextCaseKv.h"
#include "kvlib/foundation/ToolCtrlsKv.h"
#include "kvlib/gridextras/DBGridKvToolCtrls.h"
#include "kvlib/grids/gridskv/GridFinally.h"

PUBLISHED_DEF(TFilterDropDownForm) {
  METHOD(CustomDropDownFormKvCreate);
  METHOD(CustomDropDownFormKvDestroy);
  METHOD(CustomDropDownFormKvKeyDown);
  METHOD(CustomDropDownFormKvInitForm);
  METHOD(bOkClick);
  METHOD(bCancelClick);
}

namespace FilterDropDownFormsKv {

// Held through a function, so the reference is made at its first use. The form's destructor
// empties it, and the next GetFilterDropDownForm then makes a new form.
TComponentRef<TFilterDropDownForm>& Shared() {
  static TComponentRef<TFilterDropDownForm> Form;
  return Form;
}

// The rows hold no state of a list, so one object of each kind serves every list. They live as long
// as the program: the shared form keeps them beyond the grid unit's end and a new start.
TDDFormListboxItemKvData* DataItem = nullptr;
TDDFormListboxItemKvSelectAll* SelectAllItem = nullptr;
struct TRows {
  TRows() {
    DataItem = new TDDFormListboxItemKvData();
    SelectAllItem = new TDDFormListboxItemKvSelectAll();
  }
  ~TRows() {
    delete DataItem;
    delete SelectAllItem;
    DataItem = nullptr;
    SelectAllItem = nullptr;
  }
} Rows;


// A search text looked for eight places at a time, on its first and last characters: every
// keystroke searches the texts of all the values.
class TSearchTextKv {
 public:
  // Keeps a pointer to the needle's characters, not a copy, so the string must outlive this
  // object. It must not be empty either: front and back are read here. UpdateFilterList meets both
  // with its local Upper, which it has tested before.
  explicit TSearchTextKv(const String& Needle)
      : FNeedle(Needle.data()),
        FSize(Needle.size()),
        FFirst(_mm_set1_epi16(static_cast<short>(Needle.front()))),
        FLast(_mm_set1_epi16(static_cast<short>(Needle.back()))) {}

  // Where the text first starts in Text at From or after, or String::npos.
  size_t FindIn(const String& Text, size_t From) const {
    const size_t N = FSize;
    // The length test has to come first: the sizes are unsigned, and Text.size() - N would wrap
    // round for a needle longer than the text.
    if (N > Text.size() || From > Text.size() - N) return String::npos;
    const Char* T = Text.data();
    const size_t Stop = Text.size() - N;  // the last place a hit can start
    size_t I = From;
    // With 20 characters of text and a needle of 3, Stop is 17: the blocks at 0 and 8 cover places
    // 0 to 15, and the plain loop below takes 16 and 17. The bound also keeps the second load
    // inside the text, as its last character is at I + 7 + N - 1, at most Text.size() - 1.
    for (; I + 7 <= Stop; I += 8) {
      const __m128i A = _mm_loadu_si128(reinterpret_cast<const __m128i*>(T + I));
      const __m128i B = _mm_loadu_si128(reinterpret_cast<const __m128i*>(T + I + N - 1));
      // Two mask bits per place.
      for (unsigned Mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(A, FFirst), _mm_cmpeq_epi16(B, FLast))));
           Mask; Mask &= Mask - 1, Mask &= Mask - 1) {
        // A match at place 3 of the block sets mask bits 6 and 7; the lowest set bit is 6, and
        // half of it gives 3 again. The loop's step clears two bits for the same reason. Places
        // are taken from the lowest up, so the first full match is the leftmost.
        const size_t At = I + size_t(__builtin_ctz(Mask)) / 2;
        // The first and last characters are known to match, so just those between them are
        // compared; a needle of one or two characters has none.
        if (N <= 2 || std::equal(FNeedle + 1, FNeedle + N - 1, T + At + 1)) return At;
      }
    }
    for (; I <= Stop; ++I)
      if (T[I] == FNeedle[0] && std::equal(FNeedle + 1, FNeedle + N, T + I + 1)) return I;
    return String::npos;
  }

 private:
  const Char* FNeedle;
  size_t FSize;
  __m128i FFirst, FLast;
};

// The "(Select All)" row's state for Ticked of Listed rows ticked.
TCheckBoxState SelectAllStateOf(Integer Listed, Integer Ticked) {
  return Ticked == 0 ? cbUnchecked : Ticked == Listed ? cbChecked : cbGrayed;
}

// A key for the search box waits: the list being built is stale already.
bool SearchKeyWaiting(TWinControl* SearchEdit) {
  if (!SearchEdit || !SearchEdit->HandleAllocated()) return false;
  MSG Msg;
  return PeekMessageW(&Msg, SearchEdit->GetHandle(), WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE | PM_NOYIELD) != 0;
}

// The check list's rows as a view: row 0 is "(Select All)", row R the base entry the form's
// FListRefCheckingState names. Only the form changes it, by rebuilding the references.
class TFilterRowsKv : public TStrings {
 public:
  explicit TFilterRowsKv(TFilterDropDownForm* AForm) : Form(AForm) {}
  Integer GetCount() const override { return Integer(Form->ListRefCheckingState().size()); }
  // RowRef gives -1 for row 0 and for a row out of range alike, so the index has to tell the
  // caption row from a row that isn't there.
  String Get(Integer Index) const override {
    const Integer Ref = Form->RowRef(Index);
    if (Ref >= 0) return Form->GetBaseList()->GetStrings(Ref);
    return Index == 0 ? KvLibLanguageConsts()->GetSTFilterListItem_SelectAll() : String();
  }
  // Hands out the row object that draws the row and takes its input: the base list's own for a
  // value, the shared "(Select All)" object for row 0, null beyond the rows.
  TObject* GetObject(Integer Index) const override {
    const Integer Ref = Form->RowRef(Index);
    if (Ref >= 0) return Form->GetBaseList()->GetObjects(Ref);
    return Index == 0 ? SelectAllItem : nullptr;
  }
  void Clear() override {}
  void Delete(Integer) override {}
  void Insert(Integer, const String&) override {}

 private:
  TFilterDropDownForm* Form;
};

// Can run again after EndUnit: the form class is registered only if it isn't known yet, and a form
// provider that someone else has already set is left in place.
void StartUnit() {
  RegisterClasses({TPanel::StaticClass(), TButton::StaticClass()});
  RegisterDBCtrlsKv();
  if (!GetClass(TFilterDropDownForm::StaticClass()->ClassName())) RegisterClass(TFilterDropDownForm::StaticClass());
  if (!FilterDropDownFormProc) FilterDropDownFormProc = &GetFilterDropDownForm;
}

// Withdraws the provider only if it is still this one, so a replacement set in the meantime
// survives.
void EndUnit() {
  if (FilterDropDownFormProc == &GetFilterDropDownForm) FilterDropDownFormProc = nullptr;
}

}  // namespace FilterDropDownFormsKv

// Once SetRows has given a view, the list box reads its rows from there and its own item storage
// is passed over; with a null view it falls back to that storage.
TStrings* TFilterDropDownFormListboxKv::GetItems() { return FRows ? FRows : TCustomListboxKv::GetItems(); }

// A request that DeferWholeInvalidate takes over goes no further here. UpdateFilterList relies on
// this to repaint once for several changes.
void TFilterDropDownFormListboxKv::Invalidate() {
  if (DeferWholeInvalidate()) return;
  inherited::Invalidate();
}

void TFilterDropDownFormListboxKv::SetRows(TStrings* Value) {
  FRows = Value;
  RowsChanged();
}

TCustomImageList* FilterDropDownFormSearchImages() { return DBGridKvRes()->GetIMList10(); }

// Makes the form on the first call and returns the same one afterwards. The unique_ptr holds it
// until AfterConstruction has returned, so an exception there deletes the form and leaves the
// shared reference empty; from then on Application, its owner, keeps it.
TCustomDropDownFormKv* GetFilterDropDownForm() {
  auto& Shared = FilterDropDownFormsKv::Shared();
  if (!Shared) {
    std::unique_ptr<TFilterDropDownForm> Form(new TFilterDropDownForm(Application));
    Form->AfterConstruction();
    Shared = Form.release();
  }
  return Shared;
}

// ---- Rows -------------------------------------------------------------------------------------

TFilterDropDownForm* TDDFormFilterPopupListboxItemKv::FormOf(TCustomListboxKv* Sender) {
  return Sender ? dynamic_cast<TFilterDropDownForm*>(Sender->GetOwner()) : nullptr;
}

// Paints the tick box on the reading side of the row, then lets the list box draw the text in what
// is left, and last lays the search highlights over that text. ItemIndex is a data index, while
// the form's drag fields hold visible ones, hence the conversion to Row.
void TDDFormFilterPopupListboxItemKv::DrawCheckRow(TCustomListboxKv* Sender, Integer ItemIndex, TGridDrawState State,
                                                   const TRect& ARect, TCheckBoxState CheckState) {
  TFilterDropDownForm* Form = FormOf(Sender);
  TCanvas* Canvas = Sender->GetCanvas();
  const Integer Row = Sender->DataIndexToVisibleIndex(ItemIndex);
  bool InDrag = false;
  // Rows count as dragged over only once the pointer has left the pressed row, so a plain click
  // doesn't flash a selection. Pressing row 6 and moving to row 3 marks 3 to 6: the ends are put
  // in order first.
  if (Form && Form->FPopupListboxDownIndex >= 0 && Form->FPopupListboxDragHoverIndex >= 0 &&
      Form->FPopupListboxDragHoverIndex != Form->FPopupListboxDownIndex) {
    const Integer A = std::min(Form->FPopupListboxDownIndex, Form->FPopupListboxDragHoverIndex);
    const Integer B = std::max(Form->FPopupListboxDownIndex, Form->FPopupListboxDragHoverIndex);
    InDrag = Row >= A && Row <= B;
  }
  bool Hot = false;
  // The box looks hot only while no window holds the mouse capture, so nothing lights up under the
  // pointer during a press or a drag.
  if (!GetCapture() && Sender->HandleAllocated()) {
    POINT P;
    GetCursorPos(&P);
    ScreenToClient(Sender->GetHandle(), &P);
    Hot = Sender->VisibleItemAtPos(TPoint(P.x, P.y), true) == Row;
  }
  const Integer BoxWidth = CheckBoxSizeKv().cx;
  const bool RightToLeft = Sender->UseRightToLeftAlignment();
  TRect Box = ARect, Rest = ARect;
  if (RightToLeft) {
    Box.Left = ARect.Right - BoxWidth - 2;
    Rest.Right = Box.Left;
  } else {
    Box.Right = ARect.Left + BoxWidth + 2;
    Rest.Left = Box.Right;
  }
  Canvas->GetBrush()->SetColor(GetStyledSystemColor(InDrag ? clHighlight : Sender->GetColor()));
  Canvas->FillRect(Box);
  // The glyph is a square centred in its cell: with a box width of 13 the cell is 15 wide and the
  // glyph starts 1 pixel in.
  TRect Glyph(Box.Left + (Box.Width() - BoxWidth) / 2, Box.Top + (Box.Height() - BoxWidth) / 2, 0, 0);
  Glyph.Right = Glyph.Left + BoxWidth;
  Glyph.Bottom = Glyph.Top + BoxWidth;
  PaintButtonControlKv(Canvas, Glyph, clNone, bcsCheckboxKv, InDrag ? 1 : 0, false, Hot, true, CheckState, 1.0, false);
  if (InDrag) {
    Canvas->GetFont()->SetColor(GetStyledSystemColor(clHighlightText));
    State << gdSelected;
  }
  Sender->DefaultDrawItem(Row, Rest, State);
  const String Search = Form && Form->GetSearchEdit() ? Form->GetSearchEdit()->GetText() : String();
  // The "(Select All)" row gets no highlight, as its caption isn't one of the values searched.
  if (!Search.empty() && IsDataItem()) {
    String Text;
    Sender->GetItemText(Row, Text);
    Integer OutOfView = 0;
    DrawTextSearchHighlights(Canvas, Rest, 2, 0, Text, Integer(taLeftJustify), false, false, 0, 0, 0, 0, Search, true,
                             false, false, FilterDropDownFormSearchHighlightColor, 0, 0, OutOfView);
  }
}

// Records the press without changing a tick; MouseUp decides whether it was a click or a drag.
// Both ends start on the same row, which means no drag yet.
void TDDFormFilterPopupListboxItemKv::PressRow(TCustomListboxKv* Sender, Integer ItemIndex, TMouseButton Button) {
  TFilterDropDownForm* Form = FormOf(Sender);
  if (!Form || Button != mbLeft) return;
  const Integer Row = Sender->DataIndexToVisibleIndex(ItemIndex);
  Form->FPopupListboxDownIndex = Row;
  Form->FPopupListboxDragHoverIndex = Row;
  Sender->InvalidateIndex(Row);
}

// Runs the row's action, then makes the row under the pointer the current one; if there is none
// there, the current row stays.
void TDDFormFilterPopupListboxItemKv::ExecutePressedRow(TCustomListboxKv* Sender, Integer ItemIndex, TShiftState Shift,
                                                        const TPoint& Pos) {
  Execute(Sender, ItemIndex, Pos, Shift);
  const Integer Under = Sender->VisibleItemAtPos(Pos, true);
  if (Under >= 0) Sender->SetItemVisibleIndex(Under);
}

// A blank value would show as an empty row, so it gets a caption of its own. The stored text stays
// blank, and the search compares the stored text.
void TDDFormListboxItemKvData::GetDisplayText(TCustomListboxKv* Sender, Integer ItemIndex, String& Text) {
  TDDFormFilterPopupListboxItemKv::GetDisplayText(Sender, ItemIndex, Text);
  if (Text.empty()) Text = KvLibLanguageConsts()->GetSTFilterListItem_Empties();
}

void TDDFormListboxItemKvData::DrawItem(TCustomListboxKv* Sender, Integer ItemIndex, TGridDrawState State,
                                        const TRect& ARect) {
  TFilterDropDownForm* Form = FormOf(Sender);
  const bool Checked = Form && Form->RowChecked(Sender->DataIndexToVisibleIndex(ItemIndex));
  DrawCheckRow(Sender, ItemIndex, State, ARect, Checked ? cbChecked : cbUnchecked);
}

void TDDFormListboxItemKvData::MouseDown(TCustomListboxKv* Sender, Integer ItemIndex, TMouseButton Button,
                                         TShiftState, const TPoint&) {
  PressRow(Sender, ItemIndex, Button);
}

// Extends the drag to the row under the pointer. A down index below 0 means no press is pending,
// and a move within the same row is dropped to avoid needless repaints. The whole list is
// repainted because a range that shrinks has to unmark rows as well.
void TDDFormListboxItemKvData::MouseMove(TCustomListboxKv* Sender, Integer ItemIndex, TShiftState, const TPoint&) {
  TFilterDropDownForm* Form = FormOf(Sender);
  if (!Form || Form->FPopupListboxDownIndex < 0) return;
  const Integer Row = Sender->DataIndexToVisibleIndex(ItemIndex);
  if (Row < 0 || Row == Form->FPopupListboxDragHoverIndex) return;
  Sender->InvalidateIndex(Form->FPopupListboxDownIndex);
  Form->FPopupListboxDragHoverIndex = Row;
  Sender->Invalidate();
}

// A release on the pressed row toggles that row; otherwise the dragged range gets one common
// state. Either way both drag fields go back to -1, or the next mouse move would carry on the old
// drag.
void TDDFormListboxItemKvData::MouseUp(TCustomListboxKv* Sender, Integer ItemIndex, TMouseButton, TShiftState Shift,
                                       const TPoint& Pos) {
  TFilterDropDownForm* Form = FormOf(Sender);
  if (!Form) return;
  const Integer Down = Form->FPopupListboxDownIndex;
  const Integer Row = Sender->DataIndexToVisibleIndex(ItemIndex);
  if (Down >= 0 && Row == Down) {
    // Set before the click is executed, so that Execute keeps the other ticks.
    Form->FEnterNotClearData = true;
    ExecutePressedRow(Sender, ItemIndex, Shift, Pos);
  } else if (Down >= 0 && Form->FPopupListboxDragHoverIndex >= 0) {
    // "(Select All)" is never part of a range: a drag from it starts at the first value.
    const Integer From = Form->RowRef(Down) < 0 ? 1 : Down;
    // The range ends at the last row the drag reached, as MouseMove recorded it, not at the row
    // this event names.
    const Integer To = Form->FPopupListboxDragHoverIndex;
    const Integer StateRow = From;
    // With a search that finds nothing, "(Select All)" is the sole row and row 1 doesn't exist, so
    // there is no state to start from.
    if (StateRow < Integer(Form->ListRefCheckingState().size())) {
      // The first row of the drag decides for all: pressing unticked row 3 and dragging to row 6
      // ticks 3 to 6, even those ticked before. The state is read ahead of the loop, which changes
      // that row too.
      const bool NewState = !Form->RowChecked(StateRow);
      for (Integer R = std::min(From, To); R <= std::max(From, To); ++R)
        if (Form->RowRef(R) >= 0) Form->SetRowChecked(R, NewState);
    }
    Form->UpdateSelectAllState();
  }
  Form->FPopupListboxDownIndex = -1;
  Form->FPopupListboxDragHoverIndex = -1;
  Sender->Invalidate();
}

// Toggles one value. Unless FEnterNotClearData is set, the ticks of all values are dropped first,
// hidden ones included, so this value ends up as the only one ticked; the mouse and space key
// handlers here set the flag beforehand. FInFilterListBox is on for the duration and is reset on
// an exception too.
void TDDFormListboxItemKvData::Execute(TCustomListboxKv* Sender, Integer ItemIndex, const TPoint&, TShiftState) {
  TFilterDropDownForm* Form = FormOf(Sender);
  if (!Form) return;
  Form->FInFilterListBox = true;
  try {
    if (!Form->FEnterNotClearData) std::fill(Form->FListValuesCheckingState.begin(), Form->FListValuesCheckingState.end(), false);
    const Integer Row = Sender->DataIndexToVisibleIndex(ItemIndex);
    if (Form->RowRef(Row) >= 0) Form->SetRowChecked(Row, !Form->RowChecked(Row));
    Form->UpdateSelectAllState();
  } catch (...) {
    Form->FInFilterListBox = false;
    throw;
  }
  Form->FInFilterListBox = false;
  Sender->Invalidate();
}

void TDDFormListboxItemKvSelectAll::DrawItem(TCustomListboxKv* Sender, Integer ItemIndex, TGridDrawState State,
                                             const TRect& ARect) {
  TFilterDropDownForm* Form = FormOf(Sender);
  DrawCheckRow(Sender, ItemIndex, State, ARect, Form ? Form->GetSelectAllState() : cbUnchecked);
}

void TDDFormListboxItemKvSelectAll::MouseDown(TCustomListboxKv* Sender, Integer ItemIndex, TMouseButton Button,
                                              TShiftState, const TPoint&) {
  PressRow(Sender, ItemIndex, Button);
}

// Acts only if the press began on this same row. Otherwise the pending press or drag is dropped
// and no tick changes.
void TDDFormListboxItemKvSelectAll::MouseUp(TCustomListboxKv* Sender, Integer ItemIndex, TMouseButton,
                                            TShiftState Shift, const TPoint& Pos) {
  TFilterDropDownForm* Form = FormOf(Sender);
  if (!Form) return;
  const Integer Row = Sender->DataIndexToVisibleIndex(ItemIndex);
  if (Form->FPopupListboxDownIndex >= 0 && Row == Form->FPopupListboxDownIndex)
    ExecutePressedRow(Sender, ItemIndex, Shift, Pos);
  Form->FPopupListboxDownIndex = -1;
  Form->FPopupListboxDragHoverIndex = -1;
  Sender->Invalidate();
}

// Unchecked ticks every listed value; checked and grayed both untick them, so from a grayed box it
// takes two clicks to tick all.
void TDDFormListboxItemKvSelectAll::Execute(TCustomListboxKv* Sender, Integer, const TPoint&, TShiftState) {
  TFilterDropDownForm* Form = FormOf(Sender);
  if (!Form) return;
  // Only the listed values change; those the search hides keep their ticks.
  const bool Tick = Form->FSelectAllState == cbUnchecked;
  for (Integer R = 0; R < Integer(Form->ListRefCheckingState().size()); ++R)
    if (Form->RowRef(R) >= 0) Form->SetRowChecked(R, Tick);
  Form->FSelectAllState = Tick ? cbChecked : cbUnchecked;
  Sender->Invalidate();
}

// ---- Menu buttons -----------------------------------------------------------------------------

TMenuButtonKv::TMenuButtonKv(TComponent* AOwner) : TCustomControl(AOwner) {
  // Paint fills the whole client area, so the control can be declared opaque and nothing behind it
  // needs drawing first.
  SetControlStyle(GetControlStyle() + TControlStyle{csOpaque});
}

// As in menus, a caption of a single dash stands for a separator.
bool TMenuButtonKv::IsLine() { return GetCaption() == L"-"; }

void TMenuButtonKv::SetCaptionMargin(Integer Value) {
  if (FCaptionMargin == Value) return;
  FCaptionMargin = Value;
  Invalidate();
}

// Tracks the pointer only while styles are enabled and not at design time. The flag is tested as
// well, so a repeated enter message causes no second repaint.
void TMenuButtonKv::CMMouseEnter(TMessage& Message) {
  inherited::Dispatch(&Message);
  if (StyleServices()->Enabled() && !GetComponentState().Contains(csDesigning) && !FMouseInControl) {
    FMouseInControl = true;
    Invalidate();
  }
}

void TMenuButtonKv::CMMouseLeave(TMessage& Message) {
  inherited::Dispatch(&Message);
  if (!FMouseInControl) return;
  FMouseInControl = false;
  Invalidate();
}

// Works in layers: parent background, then either a separator, which ends the painting, or the hot
// background and the caption. Keyboard focus shows the same way as the pointer does.
void TMenuButtonKv::Paint() {
  TCanvas* Canvas = GetCanvas();
  const TRect R = GetClientRect();
  Canvas->SetFont(GetFont());
  Canvas->GetFont()->SetColor(GetStyledSystemColor(GetFont()->GetColor()));
  TWinControl* ParentControl = GetParent();
  const bool Themed = ThemesEnabledKv() && !IsCustomStyleActiveKv();
  Canvas->GetBrush()->SetColor(GetStyledSystemColor(ParentControl ? ParentControl->GetColor() : GetColor()));
  Canvas->FillRect(R);
  if (Themed && HandleAllocated())
    StyleServices()->DrawParentBackground(GetHandle(), Canvas->GetHandle(), nullptr, false, nullptr);
  if (IsLine() && Themed) {
    StyleServices()->DrawElement(Canvas->GetHandle(), StyleServices()->GetElementDetails(tmPopupSeparator), R);
    return;
  }
  if (IsLine()) {
    // An etched line across the middle.
    const Integer Y = R.Top + R.Height() / 2 - 1;
    Canvas->GetPen()->SetColor(GetStyledSystemColor(clBtnShadow));
    Canvas->MoveTo(R.Left + FCaptionMargin, Y);
    Canvas->LineTo(R.Right - 2, Y);
    Canvas->GetPen()->SetColor(GetStyledSystemColor(clBtnHighlight));
    Canvas->MoveTo(R.Left + FCaptionMargin, Y + 1);
    Canvas->LineTo(R.Right - 2, Y + 1);
    return;
  }
  if ((FMouseInControl || Focused()) && Themed) {
    StyleServices()->DrawElement(Canvas->GetHandle(), StyleServices()->GetElementDetails(tmPopupItemHot), R);
  } else if (FMouseInControl || Focused()) {
    Canvas->GetBrush()->SetColor(GetStyledSystemColor(clHighlight));
    Canvas->FillRect(R);
    Canvas->GetFont()->SetColor(GetStyledSystemColor(clHighlightText));
  }
  // Comes after the hot colours so that a disabled button's text stays gray under the pointer as
  // well.
  if (!GetEnabled()) Canvas->GetFont()->SetColor(GetStyledSystemColor(clGrayText));
  const bool RightToLeft = ParentControl && ParentControl->UseRightToLeftAlignment();
  TRect TextRect = R;
  if (RightToLeft)
    TextRect.Right -= FCaptionMargin;
  else
    TextRect.Left += FCaptionMargin;
  WriteTextKv(Canvas, TextRect, false, 0, 0, GetCaption(), Integer(RightToLeft ? taRightJustify : taLeftJustify), 0,
              false, false, 0, 0, RightToLeft ? 1 : 0, true);
}

// ---- The form ---------------------------------------------------------------------------------

TFilterDropDownForm::TFilterDropDownForm(TComponent* AOwner) : TCustomDropDownFormKv(AOwner) {}

TFilterDropDownForm::~TFilterDropDownForm() {
  if (FilterDropDownFormsKv::Shared() == this) FilterDropDownFormsKv::Shared() = nullptr;
  // The list outlives the rows' view by a moment: it goes with the form's components.
  if (FFilterList) FFilterList->ForgetRows();
}

void TFilterDropDownForm::Loaded() {
  inherited::Loaded();
  Panel1 = RequireComponent<TPanel>(this, L"Panel1");
  bOk = RequireComponent<TButton>(this, L"bOk");
  bCancel = RequireComponent<TButton>(this, L"bCancel");
}

// Builds the controls that are made in code. It reads Panel1, bOk and bCancel, so Loaded must have
// bound them before. The bounds set here are provisional: RealignControls lays the controls out
// again at each opening.
void TFilterDropDownForm::CustomDropDownFormKvCreate(TObject*) {
  FMenuItemHeight = GetSystemMetrics(SM_CYMENU) + 2;
  FLeftMargin = FMenuItemHeight;

  FSearchEdit = TComponent::Create<TDBEditKv>(this);
  FSearchEdit->SetParent(this);
  FSearchEdit->SetBounds(FLeftMargin, 0, GetClientWidth() - FLeftMargin - 5, FSearchEdit->GetHeight());
  FSearchEdit->SetAnchors(TAnchors{akLeft, akTop, akRight});
  FSearchEdit->SetFlat(true);
  FSearchEdit->SetOnChange({this, &TFilterDropDownForm::SearchEditChange});
  TEditButtonKv* Button = FSearchEdit->GetEditButtons()->Add();
  Button->SetStyle(ebsGlyphKv);
  // Image 10 of the grid resources' 10-pixel list, a cross, in every state.
  TEditButtonImagesKv* Images = Button->GetImages();
  if (TCustomImageList* List = FilterDropDownFormSearchImages()) {
    Images->SetNormalImages(List);
    Images->SetHotImages(List);
    Images->SetPressedImages(List);
    Images->SetDisabledImages(List);
  }
  Images->SetNormalIndex(10);
  Images->SetHotIndex(10);
  Images->SetPressedIndex(10);
  Images->SetDisabledIndex(10);
  Button->SetOnClick({this, &TFilterDropDownForm::SearchEditButtonClick});
  // The button clears the search, so it starts disabled with the empty box; SearchEditChange
  // switches it with the text.
  Button->SetEnabled(false);

  FFilterList = TComponent::Create<TFilterDropDownFormListboxKv>(this);
  FFilterList->SetParent(this);
  FFilterList->SetSizeGripAlwaysShow(false);
  const Integer ListTop = FSearchEdit->GetTop() + FSearchEdit->GetHeight() + 5;
  FFilterList->SetBounds(FLeftMargin, ListTop, GetClientWidth() - FSearchEdit->GetLeft() - 5,
                         std::max(0, Panel1->GetTop() - ListTop));
  FFilterList->SetAnchors(TAnchors{akLeft, akTop, akRight, akBottom});
  // Makes the list box use the objects the view returns, which is how the shared row objects come
  // to draw the rows and handle the mouse.
  FFilterList->SetUseItemObjects(true);
  FFilterList->GetSelectionDrawParams()->SetSelectionStyle(gsdsClassicKv);
  FFilterList->SetOnKeyPress({this, &TFilterDropDownForm::FilterListKeyPress});
  FRows = std::make_unique<FilterDropDownFormsKv::TFilterRowsKv>(this);
  // FBaseList is made only further down. The view can be attached before that because the
  // reference list is still empty, so it reports no rows to be read.
  FFilterList->SetRows(FRows.get());

  TKvLibLanguageConsts* Texts = KvLibLanguageConsts();
  bOk->SetCaption(Texts->GetOKButtonKv());
  bCancel->SetCaption(Texts->GetCancelButtonKv());
  FBaseList = std::make_unique<TStringList>();
}

void TFilterDropDownForm::CustomDropDownFormKvDestroy(TObject*) {
  FListRefCheckingState.clear();
  FListValuesCheckingState.clear();
}

// Plain Escape cancels; with Shift, Alt or Ctrl it is left to others. The key is zeroed first, so
// nothing else acts on it once the form closes.
void TFilterDropDownForm::CustomDropDownFormKvKeyDown(TObject*, Word& Key, TShiftState Shift) {
  if (Key == VK_ESCAPE && !Shift.Contains(ssShift) && !Shift.Contains(ssAlt) && !Shift.Contains(ssCtrl)) {
    Key = 0;
    bCancelClick(bCancel);
  }
}

// Prepares each opening. The rows are built from whatever the search box still holds; Init then
// empties the box, which rebuilds them in full if there was a text. Drag fields left from an
// earlier opening are reset, so no stale press counts.
void TFilterDropDownForm::CustomDropDownFormKvInitForm(TCustomDropDownFormKv*, TDynVarsKv*) {
  FFilterList->SetItemHeight(FFilterList->GetTextHeight() + 1);
  UpdateFilterList();
  FPopupListboxDownIndex = -1;
  FPopupListboxDragHoverIndex = -1;
  RealignControls();
  Init();
}

// Takes over a newly filled base list. Entries without an object get the shared data row, those
// with one keep it, and all ticks are cleared. The references are only sized here, all at -1,
// until UpdateFilterList fills them in.
void TFilterDropDownForm::InitDataForBaseList() {
  FBaseList->BeginUpdate();
  try {
    for (Integer I = 0; I < FBaseList->GetCount(); ++I)
      if (!FBaseList->GetObjects(I)) FBaseList->SetObjects(I, FilterDropDownFormsKv::DataItem);
  } catch (...) {
    FBaseList->EndUpdate();
    throw;
  }
  FBaseList->EndUpdate();
  const size_t N = size_t(FBaseList->GetCount());
  FListValuesCheckingState.assign(N, false);
  FListRefCheckingState.assign(N + 1, -1);
  MakeBaseUpper();
}

void TFilterDropDownForm::MakeBaseUpper() {
  // Each value upper-cased once per opening, not per keystroke, end to end in one text.
  const Integer N = FBaseList->GetCount();
  FBaseUpperText.clear();
  FBaseUpperStarts.assign(1, 0);
  FBaseUpperStarts.reserve(size_t(N) + 1);
  FBaseOneByOne.clear();
  for (Integer I = 0; I < N; ++I) {
    const String S = FBaseList->GetStrings(I);
    if (TextSearchedByUnitsKv(S.data(), S.size()))
      FBaseUpperText += TextCaseUpperKv(S);
    else
      FBaseOneByOne.push_back(I);
    FBaseUpperStarts.push_back(FBaseUpperText.size());
  }
}

// Puts the focus in the list, so that the space key ticks rows straight away, and starts with an
// empty search.
void TFilterDropDownForm::Init() {
  if (FFilterList->CanFocus() || !GetVisible()) SetActiveControl(FFilterList);
  ClearSearchText();
}

void TFilterDropDownForm::ClearSearchText() {
  // The edit tells only the user's changes; a cleared box rebuilds the list here.
  const bool Changed = !FSearchEdit->GetText().empty();
  FSearchEdit->SetText(String());
  if (Changed) SearchEditChange(FSearchEdit);
}

void TFilterDropDownForm::SearchEditButtonClick(TObject*, bool& Handled) {
  ClearSearchText();
  Handled = true;
}

void TFilterDropDownForm::SearchEditChange(TObject*) {
  if (FInternalChanging) return;
  UpdateFilterList();
  if (FSearchEdit->GetEditButtons()->GetCount() > 0)
    FSearchEdit->GetEditButtons()->GetItem(0)->SetEnabled(!FSearchEdit->GetText().empty());
}

// Rebuilds the rows from the search text, with ticks left as they are. The rows come out in base
// order by one of three ways: everything without a search, an entry by entry comparison, or the
// scan of the joined text. A pass cut short by a waiting key keeps what it has listed so far,
// until that key's own pass replaces it.
void TFilterDropDownForm::UpdateFilterList() {
  using namespace FilterDropDownFormsKv;
  const Integer N = FBaseList->GetCount();
  // Only the count is compared, so new texts in the same number go unnoticed here; they need
  // InitDataForBaseList.
  if (FBaseUpperStarts.size() != size_t(N) + 1) MakeBaseUpper();
  if (FListValuesCheckingState.size() != size_t(N)) FListValuesCheckingState.resize(size_t(N), false);
  // The new rows, the row count and "(Select All)" each invalidate the list: one trip for all.
  FFilterList->BeginInvalidateBatch();
  TGridFinallyKv EndBatch([this] { FFilterList->EndInvalidateBatch(); });
  const String Search = FSearchEdit->GetText();
  const String Upper = Search.empty() ? String() : TextCaseUpperKv(Search);
  // An entry holds the search where a run of it is what the user's comparison without case takes
  // for it (TextCaseKv).
  const TTextPartKv Part(Search);
  auto Holds = [&](Integer I) {
    const String S = FBaseList->GetStrings(I);
    return Part.Holds(S.data(), S.size());
  };
  // The rows are written in place and the list cut to them at the end: a keystroke may list
  // every value, and a push each was most of the pass.
  FListRefCheckingState.resize(size_t(N) + 1);
  Integer* const Rows = FListRefCheckingState.data();
  Integer* Out = Rows;
  *Out++ = -1;  // "(Select All)"
  // A waiting keystroke rebuilds the list again. A look at the queue costs a trip to the window
  // system, so a pass looks at its start, then once every few milliseconds it runs (a pass
  // slowed by a busy machine does not make more trips).
  ULONGLONG LastLook = GetTickCount64();
  Integer NextLook = 4095;
  auto KeyWaits = [&](Integer I) {
    // Cheap test first: most entries cost one comparison, the clock is read about every 4096
    // entries, and the queue is looked at only if 5 ms have passed since the last look.
    if (I < NextLook) return false;
    NextLook = I + 4096;
    const ULONGLONG Now = GetTickCount64();
    if (Now - LastLook < 5) return false;
    LastLook = Now;
    return SearchKeyWaiting(FSearchEdit);
  };
  Integer Ticked = 0;
  const std::vector<bool>& Ticks = FListValuesCheckingState;
  auto List = [&](Integer I) {
    *Out++ = I;
    Ticked += Ticks[size_t(I)];
  };
  if (SearchKeyWaiting(FSearchEdit)) {
    // Nothing is listed: the next keystroke's pass lists.
  } else if (Upper.empty()) {
    for (Integer I = 0; I < N && !KeyWaits(I); ++I) List(I);
  } else if (!Part.Simple()) {
    for (Integer I = 0; I < N && !KeyWaits(I); ++I)
      if (Holds(I)) List(I);
  } else {
    // One search through all the texts end to end; a hit names its entry, and the search goes
    // on from the next entry. A hit across two entries' boundary is no hit. The entries searched
    // one by one are listed in their places between the hits.
    const String& Text = FBaseUpperText;
    const size_t* Starts = FBaseUpperStarts.data();
    const TSearchTextKv Needle(Upper);
    size_t Pos = 0, OneByOne = 0;
    bool Stopped = false;
    auto ListOneByOneBefore = [&](Integer Stop) {
      // The cursor only moves forward, so each of these entries is tested once. With hits in
      // entries 2 and 7 and one-by-one entries 4 and 9, entry 4 is tested just before 7 is listed,
      // and 9 by the final call after the loop.
      for (; OneByOne < FBaseOneByOne.size() && FBaseOneByOne[OneByOne] < Stop; ++OneByOne) {
        const Integer J = FBaseOneByOne[OneByOne];
        if ((Stopped = KeyWaits(J))) return;
        if (Holds(J)) List(J);
      }
    };
    Integer I = 0;
    while (I < N && !(Stopped = KeyWaits(I))) {
      const size_t Hit = Needle.FindIn(Text, Pos);
      if (Hit == String::npos) break;
      while (Starts[I + 1] <= Hit) ++I;
      // For "ab" and "ba" the text is "ABBA" with starts 0, 2, 4. A search for "BB" hits at 1 in
      // entry 0 but ends at 3, past its end at 2, so it is passed over. The search resumes one
      // character on, not at the next entry, since this entry may still hold a real hit.
      if (Hit + Upper.size() > Starts[I + 1]) {
        Pos = Hit + 1;
        continue;
      }
      ListOneByOneBefore(I);
      if (Stopped) break;
      List(I);
      // Goes straight to the next entry's start, so a value that contains the text several times
      // is listed once.
      Pos = Starts[++I];
    }
    // After the last hit the remaining one-by-one entries still have to be tested, unless a key
    // has stopped the pass.
    if (!Stopped) ListOneByOneBefore(N);
  }
  FListRefCheckingState.resize(size_t(Out - Rows));
  // Must follow the cut above: the view takes its row count from the size of this vector.
  FFilterList->RowsChanged();
  // "(Select All)" follows the rows listed, counted as they were chosen rather than walked again.
  FSelectAllState = SelectAllStateOf(Integer(FListRefCheckingState.size()) - 1, Ticked);
  FFilterList->InvalidateIndex(0);
}

// Gives the base index behind a visible row, or -1 for "(Select All)" and for rows out of range.
// Callers therefore need only one test, below 0, to skip both.
Integer TFilterDropDownForm::RowRef(Integer Row) const {
  if (Row < 0 || Row >= Integer(FListRefCheckingState.size())) return -1;
  return FListRefCheckingState[size_t(Row)];
}

bool TFilterDropDownForm::RowChecked(Integer Row) const {
  const Integer Ref = RowRef(Row);
  return Ref >= 0 && Ref < Integer(FListValuesCheckingState.size()) && FListValuesCheckingState[size_t(Ref)];
}

void TFilterDropDownForm::SetRowChecked(Integer Row, bool Value) {
  const Integer Ref = RowRef(Row);
  if (Ref >= 0 && Ref < Integer(FListValuesCheckingState.size())) FListValuesCheckingState[size_t(Ref)] = Value;
}

// Counts the listed values only: if a search leaves 3 of 10 and all 3 are ticked, the box is
// checked, whatever the hidden 7 are. Needed after ticks change through SetRowChecked, which
// doesn't touch this state.
void TFilterDropDownForm::UpdateSelectAllState() {
  Integer Listed = 0, Ticked = 0;
  for (Integer R = 0; R < Integer(FListRefCheckingState.size()); ++R) {
    if (RowRef(R) < 0) continue;
    ++Listed;
    if (RowChecked(R)) ++Ticked;
  }
  FSelectAllState = FilterDropDownFormsKv::SelectAllStateOf(Listed, Ticked);
  if (FFilterList) FFilterList->InvalidateIndex(0);
}

// Space does what a click on the current row does and keeps the other ticks. There is no mouse
// position to pass, hence -1, -1. The key is consumed even if no row is current.
void TFilterDropDownForm::FilterListKeyPress(TObject*, Char& Key) {
  if (Key != L' ') return;
  const Integer Row = FFilterList->GetItemIndex();
  if (TCustomListboxItemKv* Item = FFilterList->ItemObjectOf(Row)) {
    FEnterNotClearData = true;
    Item->Execute(FFilterList, Row, TPoint(-1, -1), GetShiftStateKv());
  }
  Key = 0;
}

void TFilterDropDownForm::RealignControls() {
  const bool RightToLeft = UseRightToLeftAlignment();
  // The OK button's anchors serve as the record of the panel's present layout: left means
  // mirrored. The children are flipped only when that differs from the direction wanted, and
  // before the anchors are changed; otherwise every opening would flip them again.
  const bool AnchoredLeft = bOk->GetAnchors().Contains(akLeft);
  if (!RightToLeft) {
    if (AnchoredLeft) Panel1->FlipChildren(false);
    bOk->SetAnchors(TAnchors{akTop, akRight});
    bCancel->SetAnchors(TAnchors{akTop, akRight});
    FSearchEdit->SetBounds(FLeftMargin, 5, GetClientWidth() - FLeftMargin - 5, FSearchEdit->GetHeight());
  } else {
    if (!AnchoredLeft) Panel1->FlipChildren(false);
    bOk->SetAnchors(TAnchors{akLeft, akTop});
    bCancel->SetAnchors(TAnchors{akLeft, akTop});
    // The margin moves to the other side: with a client width of 300 and a margin of 22 the box is
    // 273 wide either way, from 22 left to right and from 5 right to left.
    FSearchEdit->SetBounds(5, 5, GetClientWidth() - FLeftMargin - 5, FSearchEdit->GetHeight());
  }
  const Integer ListTop = FSearchEdit->GetTop() + FSearchEdit->GetHeight() + 5;
  FFilterList->SetBounds(FSearchEdit->GetLeft(), ListTop, FSearchEdit->GetWidth(),
                         std::max(0, Panel1->GetTop() - 5 - ListTop));
}

void TFilterDropDownForm::PaintFormBorder(const TRect& Rect) {
  // Themed, the form wears a popup menu's border.
  if (!ThemesEnabledKv() || IsCustomStyleActiveKv()) {
    inherited::PaintFormBorder(Rect);
    return;
  }
  TCanvas* C = GetCanvas();
  C->RequiredState(TCanvasState{csHandleValid});
  HDC DC = C->GetHandle();
  const Integer Saved = SaveDC(DC);
  const Integer B = GetBorderWidth();
  // Cuts the interior out of the clipping region, so the themed border can't paint over the
  // controls. The clip is undone by RestoreDC, or later drawing on this canvas would lose the
  // interior.
  ExcludeClipRect(DC, Rect.Left + B, Rect.Top + B, Rect.Right - B, Rect.Bottom - B);
  StyleServices()->DrawElement(DC, StyleServices()->GetElementDetails(tmPopupBorders), Rect);
  RestoreDC(DC, Saved);
}

void TFilterDropDownForm::bOkClick(TObject*) { Close(); }

// The result is set before Close, so that it is already in place while the form closes; bOkClick
// closes without setting one.
void TFilterDropDownForm::bCancelClick(TObject*) {
  SetModalResult(mrCancel);
  Close();
}

void FilterDropDownFormsKvStartup() { FilterDropDownFormsKv::StartUnit(); }

void FilterDropDownFormsKvShutdown() { FilterDropDownFormsKv::EndUnit(); }
