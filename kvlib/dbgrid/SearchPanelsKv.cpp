/*
 * Draws and runs a search panel: a text editor followed by a row of buttons for filter, next,
 * previous and options. Keys and clicks arrive at the editor or the buttons and go to the panel,
 * which passes the real work to hooks for the master control. Editor changes come back through an
 * event that sets the button states, and the flag for text applied as a filter decides whether the
 * filter button applies or cancels. A counted startup builds the image lists, and an options menu
 * is shared by the panels.
 */
#include "kvlib/dbgrid/SearchPanelsKv.h"

#include <algorithm>
#include <cwchar>
#include <memory>

#include "framework/ImgList.h"
#include "framework/Menus.h"
#include "framework/graphics/Bitmap.h"
#include "framework/stdctrls/StdTypes.h"
#include "kvlib/foundation/KvLibImageListRes.h"
#include "kvlib/foundation/KvLibImageReses.h"
#include "kvlib/foundation/KvLibLangConsts.h"
#include "kvlib/foundation/toolctrls/DropDownParts.h"
#include "kvlib/foundation/toolctrls/Painting.h"
#include "kvlib/foundation/toolctrls/PopupForms.h"

namespace searchpanelskv {

// Counts nested starts: with two startups, the first shutdown takes it from 2 to 1 and keeps the
// module, and the second reaches 0 and frees it.
Integer StartCount = 0;
std::unique_ptr<TSearchPanelRes> Module;
// The options menu all panels share; the screen owns it, so it may go before the unit ends.
TComponentRef<TPopupMenu> OptionsMenu;

// The pictures of the module's lists, as the family's standard pictures number them: filter,
// cancel, find next, find previous, options.
constexpr Integer PictureIndexes[SearchPanelResImageCount] = {14, 10, 11, 12, 13};

// The pictures drawn for the themed lists (with their alpha) or the classic ones (masked).
void AddPictures(TCustomImageList* List, bool Disabled, bool Masked) {
  // Each picture is rendered at the list's own width, so the list must have its size before this
  // runs. The order of PictureIndexes becomes the order of the images in the list.
  for (Integer Index : PictureIndexes) AddPictureKv(List, RenderKvLibStdImage(Index, List->GetWidth(), Disabled), Masked);
}

void FreeUnitObjects() {
  // The menu is reached through a reference because its owner may already have destroyed it; then
  // there is nothing to empty here.
  if (TPopupMenu* Menu = OptionsMenu) {
    // The items belong to the panels and the center: they leave the menu, they are not freed.
    TMenuItem* Items = Menu->GetItems();
    while (Items->GetCount() > 0) Items->Delete(Items->GetCount() - 1);
    // Clearing the reference first means OptionsMenu does not name a menu that is being destroyed.
    OptionsMenu = nullptr;
    delete Menu;
  }
  Module.reset();
}

}  // namespace searchpanelskv

// ---- Unit start and end ---------------------------------------------------------------------------

void SearchPanelsKvStartup() {
  using namespace searchpanelskv;
  // Later starts just raise the count; the first one goes on to create the module.
  if (StartCount++ > 0) return;
  try {
    Module.reset(TComponent::Create<TSearchPanelRes>(nullptr));
  } catch (...) {
    // A failed start takes its count back and removes what was made, so the next call tries again
    // from the beginning and the caller still sees the exception.
    StartCount = 0;
    FreeUnitObjects();
    throw;
  }
}

void SearchPanelsKvShutdown() {
  using namespace searchpanelskv;
  // A shutdown without a matching start is ignored, so the count cannot go below zero.
  if (StartCount == 0 || --StartCount > 0) return;
  FreeUnitObjects();
}

// Null before the first startup and after the last shutdown. The caller does not own the result.
TSearchPanelRes* SearchPanelRes() { return searchpanelskv::Module.get(); }

// Ends in a throw, and [[noreturn]] lets the hooks below that return a value call it without a
// return statement. Name and Tail go in unchanged: FilterOnTyping with a tail of one blank gives
// "Method TSearchPanelControlKv.FilterOnTyping is not implemented ", trailing blank included.
[[noreturn]] void RaiseSearchPanelNotImplemented(const wchar_t* Name, const wchar_t* Tail) {
  throw Exception(String(L"Method TSearchPanelControlKv.") + Name + L" is not implemented" + Tail);
}

// ---- TSearchPanelRes ----------------------------------------------------------------------------------

TSearchPanelRes::TSearchPanelRes(TComponent* AOwner) : TDataModule(AOwner) {
  // Component streaming finds classes by their registered name, so TImageList has to be known by
  // the time a stream names it.
  RegisterClasses({TImageList::StaticClass()});
}

void TSearchPanelRes::AfterConstruction() {
  inherited::AfterConstruction();
  // The lists are looked up by name in this module, so these strings must match the names the
  // module uses.
  auto List = [this](const wchar_t* Name) { return ModuleImageListKv(this, Name); };
  IMList10 = List(L"IMList10");
  IMList10D = List(L"IMList10D");
  IMList10Bmp = List(L"IMList10Bmp");
  IMList10DBmp = List(L"IMList10DBmp");
  IMList12 = List(L"IMList12");
  IMList12_D = List(L"IMList12_D");
  using namespace searchpanelskv;
  // All six lists get the same five pictures in the same order, so one image index fits the
  // normal, disabled, themed and classic variants.
  AddPictures(IMList10, false, false);
  AddPictures(IMList10D, true, false);
  AddPictures(IMList12, false, false);
  AddPictures(IMList12_D, true, false);
  AddPictures(IMList10Bmp, false, true);
  AddPictures(IMList10DBmp, true, true);
}

// The choice is made on each call, so a change of theme is picked up the next time a caller asks.
// Callers should not keep the pointer across such a change.
TCustomImageList* TSearchPanelRes::GetIMList10() { return ThemesEnabledKv() ? IMList10 : IMList10Bmp; }
TCustomImageList* TSearchPanelRes::GetIMList10Disabled() { return ThemesEnabledKv() ? IMList10D : IMList10DBmp; }

// ---- TNavFindButtonKv ---------------------------------------------------------------------------------

TNavFindButtonKv::TNavFindButtonKv(TComponent* AOwner) : TCustomSpeedButtonKv(AOwner) {}

void TNavFindButtonKv::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  inherited::MouseDown(Button, Shift, X, Y);
  // Runs after the inherited press handling, so the handler can open a menu or move the focus once
  // the button has already reacted to the press.
  if (FOnPostMouseDown) FOnPostMouseDown(this, Button, Shift, X, Y);
}

void TNavFindButtonKv::Paint() {
  // The info box is the one kind that draws text instead of a picture; the other kinds keep the
  // standard button painting.
  if (FIndex != gnfbSearchInfoBoxKv) {
    inherited::Paint();
    return;
  }
  auto* Panel = dynamic_cast<TSearchPanelControlKv*>(GetParent());
  if (!Panel) return;
  String Text = Panel->GetSearchInfoText();
  TCanvas* C = GetCanvas();
  C->SetFont(GetFont());
  C->GetFont()->SetColor(clGrayText);
  // A clear brush keeps the text from painting a box over the panel's gradient.
  C->GetBrush()->SetStyle(bsClear);
  TRect R = GetClientRect();
  TTextFormat Format{tfSingleLine, tfVerticalCenter, tfCenter};
  if (UseRightToLeftReading()) Format << tfRtlReading;
  C->TextRect(R, Text, Format);
}

// ---- TSearchPanelTextEditKv -----------------------------------------------------------------------

String CutSearchPanelText(const String& Text, Integer Max) {
  // A Max of zero or less means no limit.
  if (Max <= 0 || Integer(Text.size()) <= Max) return Text;
  size_t Length = size_t(Max);
  // A cut must not leave half of a UTF-16 surrogate pair. With Max 5 and four letters followed by
  // one emoji (6 units), unit 4 is a high surrogate, so the length drops to 4 and the whole emoji
  // goes.
  if (Text[Length - 1] >= 0xD800 && Text[Length - 1] <= 0xDBFF) --Length;
  return Text.substr(0, Length);
}

TSearchPanelTextEditKv::TSearchPanelTextEditKv(TComponent* AOwner) : TDBComboBoxKv(AOwner) {
  SetMaxLength(SearchPanelMaxFindTextLength);
  GetItems()->BeginUpdate();
  // The duplicates setting of a string list works only while the list is sorted, so both are set
  // together. The casts rely on the items really being a TStringList.
  static_cast<TStringList*>(GetItems())->SetSorted(true);
  static_cast<TStringList*>(GetItems())->SetDuplicates(dupIgnore);
  GetItems()->EndUpdate();
  SetCaseInsensitiveTextSearch(false);
  FMRUEditButton = GetEditButtons()->Add();
  FMRUEditButton->SetVisible(false);
  FMRUEditButton->SetStyle(ebsAltDropDownKv);
  FMRUEditButton->SetDrawBackTime(edbtWhenHotKv);
  // From here on the drop-down button, hidden at first, is shown or hidden along with the active
  // state of the recent-texts list.
  GetMRUList()->SetOnActiveChanged({this, &TSearchPanelTextEditKv::MRUListActiveChanged});
}

TSearchPanelControlKv* TSearchPanelTextEditKv::GetSearchPanel() {
  // The panel is found through the owner, not the parent, so an editor created with another owner
  // gets null and the calls that need a panel are skipped.
  return dynamic_cast<TSearchPanelControlKv*>(GetOwner());
}

TColor TSearchPanelTextEditKv::GetBorderColor() {
  TSearchPanelControlKv* Panel = GetSearchPanel();
  return Panel ? Panel->GetFindEditorBorderColor() : cl3DDkShadow;
}

void TSearchPanelTextEditKv::UpdateModified() {
  if (FOnUpdateModified) FOnUpdateModified(this);
}

// Handles a change made by the user, which Change tells apart from one made by code. The panel
// hears of it first. If it filters while typing, the applied flag stays as the panel left it;
// otherwise the edited text no longer matches the applied filter, so the flag is cleared and the
// filter button offers to apply again.
void TSearchPanelTextEditKv::UserChanged() {
  TSearchPanelControlKv* Panel = GetSearchPanel();
  if (Panel) Panel->FindEditorUserChanged();
  if (Panel && Panel->FilterEnabled() && Panel->FilterOnTyping()) {
    UpdateModified();
    return;
  }
  FTextAppliedAsFilter = false;
  UpdateModified();
}

// Paints the non-client area by hand. The DC covers the whole window with its origin at the
// window's corner, so the rectangles are computed relative to that corner.
void TSearchPanelTextEditKv::DrawBorder() {
  if (!HandleAllocated()) return;
  HWND H = GetHandle();
  HDC DC = GetWindowDC(H);
  if (!DC) return;
  RECT W, Client;
  ::GetWindowRect(H, &W);
  ::GetClientRect(H, &Client);
  POINT Origin{0, 0};
  ::ClientToScreen(H, &Origin);
  RECT Whole{0, 0, W.right - W.left, W.bottom - W.top};
  // The client origin in screen terms minus the window corner gives the client offset. A window at
  // (50, 60) whose client starts at (52, 62) gives 2 and 2; with a client of 96 by 16, Inner
  // becomes 2, 2, 98, 18.
  RECT Inner{Origin.x - W.left, Origin.y - W.top, 0, 0};
  Inner.right = Inner.left + Client.right;
  Inner.bottom = Inner.top + Client.bottom;
  // The frame between the border line and the text area takes the editor's colour.
  ExcludeClipRect(DC, Inner.left, Inner.top, Inner.right, Inner.bottom);
  HBRUSH Back = CreateSolidBrush(ColorToRGB(GetColor()));
  FillRect(DC, &Whole, Back);
  DeleteObject(Back);
  HBRUSH Line = CreateSolidBrush(ColorToRGB(GetBorderColor()));
  // Drawn after the fill, which would otherwise cover the line.
  FrameRect(DC, &Whole, Line);
  DeleteObject(Line);
  ReleaseDC(H, DC);
}

void TSearchPanelTextEditKv::MRUListActiveChanged(TObject*) {
  if (FMRUEditButton) FMRUEditButton->SetVisible(GetMRUList()->GetActive());
}

// Remembers the text only while the editor has the focus, so a filter applied with the focus
// elsewhere leaves the list as it is.
void TSearchPanelTextEditKv::CheckAddTextToMRUList() {
  TMRUListKv* List = GetMRUList();
  if (List->GetAutoAdd() && List->GetActive() && Focused()) List->Add(GetText());
}

// Replaces the text without it counting as user input: while FInternalChanging is set, Change
// skips UserChanged. The local Reset object clears the flag on every way out, including an
// exception from SetText.
void TSearchPanelTextEditKv::SetTextSilently(const String& Value) {
  struct TReset {
    bool& Flag;
    ~TReset() { Flag = false; }
  } Reset{FInternalChanging};
  FInternalChanging = true;
  SetText(Value);
  SetModified(false);
  UpdateModified();
}

void TSearchPanelTextEditKv::CancelFilter() {
  SetTextSilently(String());
  SetModified(false);
  FTextAppliedAsFilter = true;
  UpdateModified();
}

// This and the next two methods hand the request to the panel, which does the work and then
// updates this editor's state. Without a panel they do nothing.
void TSearchPanelTextEditKv::CancelSearchEditorMode() {
  if (TSearchPanelControlKv* Panel = GetSearchPanel()) Panel->CancelSearchEditorMode();
}
void TSearchPanelTextEditKv::ApplySearchFilter() {
  if (TSearchPanelControlKv* Panel = GetSearchPanel()) Panel->ApplySearchFilter();
}
void TSearchPanelTextEditKv::ClearSearchFilter() {
  if (TSearchPanelControlKv* Panel = GetSearchPanel()) Panel->ClearSearchFilter();
}

// Height of the font plus a margin. The normal margin is 2 larger than the mini one, which matches
// the one pixel GetEditRect takes off at the top and at the bottom in normal height.
Integer TSearchPanelTextEditKv::CalcEditorHeight() { return FontHeight(TControl::GetFont()) + (FMiniHeight ? 3 : 5); }

TRect TSearchPanelTextEditKv::GetEditRect(const TRect& ClientRect) {
  TRect R = inherited::GetEditRect(ClientRect);
  R.Left += 2;
  R.Right -= 2;
  if (!FMiniHeight) {
    R.Top += 1;
    R.Bottom -= 1;
  }
  return R;
}

void TSearchPanelTextEditKv::Change() {
  inherited::Change();
  if (!FInternalChanging) UserChanged();
}

// The idle colour is mixed from the parent's colour and the window colour, so the editor blends
// into its panel until it is hovered or focused.
void TSearchPanelTextEditKv::SetInactiveColor() {
  TColor Parent = GetParent() ? GetParent()->GetColor() : clBtnFace;
  SetColor(MixColors(Parent, clWindow, 170));
}

void TSearchPanelTextEditKv::CreateWnd() {
  inherited::CreateWnd();
  if (!Focused()) SetInactiveColor();
}

void TSearchPanelTextEditKv::CMMouseEnter(TCMMouseEnter& Message) {
  inherited::Dispatch(&Message);
  SetColor(GetStyledSystemColor(clWindow));
}

void TSearchPanelTextEditKv::CMMouseLeave(TCMMouseLeave& Message) {
  inherited::Dispatch(&Message);
  // A focused editor keeps its active colour when the mouse leaves.
  if (!Focused()) SetInactiveColor();
}

void TSearchPanelTextEditKv::DoEnter() {
  SetColor(clWindow);
  TControl::GetFont()->SetColor(clWindowText);
  // DoExit records whether the editor was left empty. Clearing goes through the silent path, so
  // gaining the focus does not count as typing and cannot start a filter.
  if (FIsEmptyState) SetTextSilently(String());
  inherited::DoEnter();
}

void TSearchPanelTextEditKv::DoExit() {
  SetInactiveColor();
  FIsEmptyState = GetText().empty();
  inherited::DoExit();
}

// The panel sees the key first and sets it to 0 to swallow it; only a key that survives reaches
// the normal editing. KeyPress and KeyUp follow the same rule.
void TSearchPanelTextEditKv::KeyDown(Word& Key, TShiftState Shift) {
  if (TSearchPanelControlKv* Panel = GetSearchPanel()) Panel->FindEditorKeyDown(Key, Shift);
  if (Key != 0) inherited::KeyDown(Key, Shift);
}

void TSearchPanelTextEditKv::KeyPress(Char& Key) {
  if (TSearchPanelControlKv* Panel = GetSearchPanel()) Panel->FindEditorKeyPress(Key);
  if (Key != 0) inherited::KeyPress(Key);
}

void TSearchPanelTextEditKv::KeyUp(Word& Key, TShiftState Shift) {
  if (TSearchPanelControlKv* Panel = GetSearchPanel()) Panel->FindEditorKeyUp(Key, Shift);
  if (Key != 0) inherited::KeyUp(Key, Shift);
}

void TSearchPanelTextEditKv::DefaultEditButtonDown(TEditButtonKv* EditButton, TEditButtonControlKv* EditButtonControl,
                                                   bool& Handled, bool AutoRepeat, bool TopButton) {
  if (EditButton != FMRUEditButton) {
    inherited::DefaultEditButtonDown(EditButton, EditButtonControl, Handled, AutoRepeat, TopButton);
    return;
  }
  TMRUListKv* List = GetMRUList();
  // A second press on the button closes the open list without accepting a choice.
  if (List->GetDroppedDown())
    List->CloseUp(false);
  else
    List->DropDown();
  Handled = true;
}

// The inherited handler is left out on purpose of the custom border: calling it as well would
// paint the standard frame too.
void TSearchPanelTextEditKv::WMNCPaint(TMessage&) { DrawBorder(); }

void TSearchPanelTextEditKv::WMGetDlgCode(TWMGetDlgCode& Message) {
  inherited::Dispatch(&Message);
  // Without this flag dialog navigation would take the Tab key, and FindEditorKeyDown could not
  // use it to leave search mode. The inherited handler runs first because it fills in Result.
  Message.Result |= DLGC_WANTTAB;
}

void TSearchPanelTextEditKv::WMSetText(TWMSetText& Message) {
  const Integer Max = GetMaxLength();
  String Cut;
  // The maximum length of a Windows edit control limits typing, not text set by message, so the
  // limit is enforced here as well. Cut is declared outside the block because Message.Text points
  // into it until the dispatch is done.
  if (Max > 0 && Message.Text && std::wcslen(Message.Text) > size_t(Max)) {
    Cut = CutSearchPanelText(Message.Text, Max);
    Message.Text = Cut.c_str();
  }
  inherited::Dispatch(&Message);
}

void TSearchPanelTextEditKv::WMLButtonDown(TWMMouse& Message) {
  // Search mode is switched on before the click is processed, so the master control already knows
  // about it when the editor takes the focus.
  if (CanFocus())
    if (TSearchPanelControlKv* Panel = GetSearchPanel()) Panel->SetMasterControlSearchEditMode(true);
  inherited::Dispatch(&Message);
}

// ---- TSearchPanelControlKv ----------------------------------------------------------------------------

TSearchPanelControlKv::TSearchPanelControlKv(TComponent* AOwner) : TCustomControl(AOwner) {
  // Without csSetCaption the control does not copy its component name into its text.
  SetControlStyle(GetControlStyle() - TControlStyle{csSetCaption});
  SetDoubleBuffered(true);
  SetText(String());
}

TSearchPanelControlKv::~TSearchPanelControlKv() = default;

void TSearchPanelControlKv::AfterConstruction() {
  inherited::AfterConstruction();
  MinBtnSize = TPoint(10, 10);
  // Created after construction because a virtual call made inside a C++ base constructor would not
  // reach a derived class's override.
  FFindEditor = CreateFindEditor();
  FFindEditor->SetFlat(true);
  FFindEditor->SetBevelEdges(TBevelEdges{beLeft, beTop, beRight, beBottom});
  FFindEditor->SetBevelKind(bkFlat);
  FFindEditor->SetBorderStyle(bsNone);
  FFindEditor->SetCtl3D(true);
  FFindEditor->SetTabStop(false);
  FFindEditor->SetParent(this);
  FFindEditor->SetAutoSize(false);
  FFindEditor->SetIsEmptyState(true);
  FFindEditor->SetOnUpdateModified({this, &TSearchPanelControlKv::FindEditorUpdateModified});
  FFindEditor->GetEditButton()->SetVisible(false);
  TKvLibImageResources* Images = KvLibImageResources();
  // Indexed by button kind, so the order must follow the enumeration. The first entry is null
  // because the info box draws text.
  TResourceImageItemKv* const Pictures[] = {nullptr, Images->GetSearchPanelFilterImageItem(),
                                            Images->GetSearchPanelFindNextImageItem(),
                                            Images->GetSearchPanelFindPriorImageItem(),
                                            Images->GetSearchPanelMenuImageItem()};
  // Provisional places, at 85, 95, 105, 115 and 125. SetControlsBounds replaces them once the
  // panel has a window handle.
  Integer X = 85;
  for (Integer Kind = gnfbSearchInfoBoxKv; Kind <= gnfbOptionsKv; ++Kind) {
    // The panel is the owner and frees the buttons; FFindButtons only refers to them.
    auto* Button = new TNavFindButtonKv(this);
    Button->SetFlat(true);
    Button->SetBounds(X, 0, MinBtnSize.X, MinBtnSize.Y);
    X += MinBtnSize.X;
    Button->SetIndex(TDBGridKvNavigatorFindBtn(Kind));
    Button->SetResourceImageItem(Pictures[Kind]);
    Button->SetEnabled(true);
    Button->SetOnClick({this, &TSearchPanelControlKv::FindButtonClick});
    Button->SetOnPostMouseDown({this, &TSearchPanelControlKv::FindButtonMouseDown});
    Button->SetParent(this);
    FFindButtons[Kind] = Button;
  }
  // Has to come last, since it reaches into FFindButtons and needs the editor and the buttons to
  // exist.
  UpdateLanguageVars();
}

// ---- The base answers

Integer TSearchPanelControlKv::CalcSearchInfoBoxWidth() { return 0; }
bool TSearchPanelControlKv::CancelSearchFilterEnable() { RaiseSearchPanelNotImplemented(L"CancelSearchFilterEnable"); }
TSearchPanelTextEditKv* TSearchPanelControlKv::CreateFindEditor() { return new TSearchPanelTextEditKv(this); }
bool TSearchPanelControlKv::GetMasterControlSearchEditMode() {
  RaiseSearchPanelNotImplemented(L"GetMasterControlSearchEditMode");
}
String TSearchPanelControlKv::GetSearchInfoText() { return String(); }
bool TSearchPanelControlKv::OptionsButtonVisible() { return false; }
bool TSearchPanelControlKv::FilterButtonVisible() { return false; }
void TSearchPanelControlKv::AcquireMasterControlFocus() { RaiseSearchPanelNotImplemented(L"AcquireMasterControlFocus"); }
void TSearchPanelControlKv::FindEditorUserChanged() {}
void TSearchPanelControlKv::MasterControlApplySearchFilter() {
  RaiseSearchPanelNotImplemented(L"MasterControlApplySearchFilter");
}
void TSearchPanelControlKv::MasterControlCancelSearchEditorMode() {
  RaiseSearchPanelNotImplemented(L"MasterControlCancelSearchEditorMode");
}
void TSearchPanelControlKv::MasterControlFindNext() { RaiseSearchPanelNotImplemented(L"MasterControlFindNext"); }
void TSearchPanelControlKv::MasterControlFindPrev() { RaiseSearchPanelNotImplemented(L"MasterControlFindPrev"); }
void TSearchPanelControlKv::MasterControlProcessFindEditorKeyDown(Word&, TShiftState) {
  RaiseSearchPanelNotImplemented(L"MasterControlProcessFindEditorKeyDown");
}
void TSearchPanelControlKv::ProcessMasterControlSearchPanelFindEditorKeyPress(Char&) {
  RaiseSearchPanelNotImplemented(L"ProcessMasterControlSearchPanelFindEditorKeyPress");
}
void TSearchPanelControlKv::MasterControlProcessFindEditorKeyUp(Word&, TShiftState) {}
void TSearchPanelControlKv::MasterControlRestartFind() {}
// The message names the read and write pair, as the family has always raised it.
void TSearchPanelControlKv::SetMasterControlSearchEditMode(bool) {
  RaiseSearchPanelNotImplemented(L"SetGetMasterControlSearchEditMode");
}
bool TSearchPanelControlKv::CanPerformSearchActionInMasterControl() {
  RaiseSearchPanelNotImplemented(L"CanPerformSearchActionInMasterControl");
}
TColor TSearchPanelControlKv::GetFindEditorBorderColor() { return cl3DDkShadow; }
TColor TSearchPanelControlKv::GetBorderColor() { return cl3DDkShadow; }
bool TSearchPanelControlKv::FilterOnTyping() { RaiseSearchPanelNotImplemented(L"FilterOnTyping", L" "); }
bool TSearchPanelControlKv::FilterEnabled() { RaiseSearchPanelNotImplemented(L"FilterEnabled", L" "); }
void TSearchPanelControlKv::ClearSearchFilter() {}
// Paint calls this each time, so a panel class that is shown has to override it.
void TSearchPanelControlKv::GetPaintColors(TColor&, TColor&) { RaiseSearchPanelNotImplemented(L"GetPaintColors"); }

// ---- Sizes

Integer TSearchPanelControlKv::CalcAutoHeight() { return (FFindEditor ? FFindEditor->CalcEditorHeight() : 0) + 7; }

// A height of 25 gives 4 * 25 + 120 = 220.
Integer TSearchPanelControlKv::CalcAutoWidthForHeight(Integer ANewHeight) { return 4 * ANewHeight + 120; }

String TSearchPanelControlKv::GetSearchingText() { return FFindEditor ? FFindEditor->GetText() : String(); }

// Needs both the focus and some text; text left behind in an unfocused editor does not count as
// searching.
bool TSearchPanelControlKv::IsSearchingState() {
  return FFindEditor && FFindEditor->Focused() && !FFindEditor->GetText().empty();
}

void TSearchPanelControlKv::SetLocation(TSearchPanelLocationKv Value) {
  if (FLocation == Value) return;
  FLocation = Value;
  if (FFindEditor) FFindEditor->SetMiniHeight(Value == splHorzScrollBarExtraPanelKv);
}

// ---- Layout

void TSearchPanelControlKv::SetControlsBounds(Integer AWidth, Integer AHeight) {
  if (GetComponentState().Contains(csLoading) || !HandleAllocated() || !FFindEditor) return;
  // Buttons are square and one pixel shorter than the panel, which leaves the bottom row free for
  // the line Paint draws.
  ButtonWidth = AHeight - 1;
  const bool RightToLeft = UseRightToLeftAlignment();
  // From the right edge inward (the left one, right to left), the options button first.
  Integer Edge = RightToLeft ? 3 : AWidth - 3;
  for (Integer Kind = gnfbOptionsKv; Kind >= gnfbSearchInfoBoxKv; --Kind) {
    TNavFindButtonKv* Button = FFindButtons[Kind];
    if (!Button->GetVisible()) {
      // A hidden button shrinks to nothing and does not move Edge, so its neighbours close the
      // gap.
      Button->SetBounds(0, 0, 0, 0);
      continue;
    }
    const Integer W = Kind == gnfbSearchInfoBoxKv ? CalcSearchInfoBoxWidth() : ButtonWidth;
    if (RightToLeft) {
      Button->SetBounds(Edge, 0, W, ButtonWidth);
      Edge += W;
    } else {
      Edge -= W;
      Button->SetBounds(Edge, 0, W, ButtonWidth);
    }
  }
  Integer Left = RightToLeft ? Edge + 1 : 3;
  // The editor takes what the buttons leave. With a width of 200, a height of 25, four visible
  // buttons of 24 and an info box of width 0, Edge goes from 197 to 101, so the editor starts at 3
  // and is 97 wide. Right to left, Edge ends at 99 and the editor starts at 100, again 97 wide.
  Integer Width = RightToLeft ? AWidth - 3 - Left : Edge - 1 - Left;
  Integer Top, Height;
  if (FLocation == splGridTopKv) {
    Top = 3;
    Height = AHeight - 7;
  } else {
    Height = FFindEditor->CalcEditorHeight();
    // Centred with integer division: a panel of 25 and an editor of 18 give a top of 3, or 4 with
    // a custom style.
    Top = (AHeight - Height) / 2 + (IsCustomStyleActiveKv() ? 1 : 0);
  }
  // A panel too narrow or too low would give negative sizes, so they stop at zero.
  FFindEditor->SetBounds(Left, Top, std::max(Width, 0), std::max(Height, 0));
}

void TSearchPanelControlKv::RealignControls() {
  if (HandleAllocated()) SetControlsBounds(GetWidth(), GetHeight());
}

void TSearchPanelControlKv::Resize() {
  inherited::Resize();
  RealignControls();
}

void TSearchPanelControlKv::WMSize(TWMSize& Message) {
  inherited::Dispatch(&Message);
  RealignControls();
}

// Empty on purpose of the layout: the panel takes the message and no standard frame is drawn.
void TSearchPanelControlKv::WMNCPaint(TMessage&) {}

// ---- Painting

void TSearchPanelControlKv::Paint() {
  TColor From = clNone, To = clNone;
  GetPaintColors(From, To);
  // Without themes both ends get the same colour, so the gradient becomes a flat fill.
  if (!ThemesEnabledKv()) To = From;
  TCanvas* C = GetCanvas();
  TRect R = GetClientRect();
  const bool AtTop = FLocation == splGridTopKv;
  // The last row is kept out of the fill because the border line goes there.
  if (AtTop) R.Bottom -= 1;
  FillGradientRect(C, R, From, To);
  if (!AtTop) return;
  // A line along the bottom and up the right edge.
  const TRect Client = GetClientRect();
  C->GetPen()->SetColor(GetBorderColor());
  C->GetPen()->SetWidth(1);
  C->GetPen()->SetStyle(psSolid);
  // The end point lies one above the top because GDI leaves out the last point of a line; this way
  // row 0 is still drawn.
  const TPoint Line[] = {{Client.Left, Client.Bottom - 1},
                         {Client.Right - 1, Client.Bottom - 1},
                         {Client.Right - 1, Client.Top - 1}};
  C->Polyline(Line, 3);
}

void TSearchPanelControlKv::FrameWindow(TColor Color) {
  if (!HandleAllocated()) return;
  HDC DC = GetWindowDC(GetHandle());
  if (!DC) return;
  RECT W;
  ::GetWindowRect(GetHandle(), &W);
  RECT R{0, 0, W.right - W.left, W.bottom - W.top};
  HBRUSH Brush = CreateSolidBrush(ColorToRGB(Color));
  FrameRect(DC, &R, Brush);
  DeleteObject(Brush);
  ReleaseDC(GetHandle(), DC);
}

void TSearchPanelControlKv::DrawBorder() {
  // With a custom style active no frame is drawn here.
  if (!IsCustomStyleActiveKv()) FrameWindow(TColor(RGB(226, 222, 197)));
}

// ---- Button states and language texts

void TSearchPanelControlKv::FindEditorUpdateModified(TObject*) {
  if (!GetParent() || !FFindEditor) return;
  TKvLibImageResources* Images = KvLibImageResources();
  TKvLibLanguageConsts* Texts = KvLibLanguageConsts();
  TNavFindButtonKv* Filter = FFindButtons[gnfbCancelSearchFilterKv];
  // One button plays two parts, and the flag read here is the same one ExecuteFindButtonAction
  // checks, so picture, hint and action agree.
  if (FFindEditor->GetTextAppliedAsFilter()) {
    Filter->SetResourceImageItem(Images->GetSearchPanelCancelSearchImageItem());
    Filter->SetEnabled(CancelSearchFilterEnable());
    // Once the text is the applied filter, undo cannot bring back an earlier text that the filter
    // does not match.
    FFindEditor->ClearUndo();
    Filter->SetHint(Texts->GetSearchPanelCancelFilterKv());
  } else {
    Filter->SetResourceImageItem(Images->GetSearchPanelFilterImageItem());
    Filter->SetEnabled(true);
    Filter->SetHint(Texts->GetSearchPanelApplyFilterKv());
  }
  const bool HasText = !FFindEditor->GetText().empty();
  for (TDBGridKvNavigatorFindBtn Kind : {gnfbFindNextKv, gnfbFindPrevKv}) {
    FFindButtons[Kind]->SetVisible(true);
    // There is nothing to search for in an empty editor, so next and previous are disabled.
    FFindButtons[Kind]->SetEnabled(HasText);
  }
}

void TSearchPanelControlKv::UpdateLanguageVars() {
  ResetVisibleControls();
  if (FFindEditor) FFindEditor->GetEmptyDataInfo()->SetText(KvLibLanguageConsts()->GetSearchPanelEditorPromptText());
}

void TSearchPanelControlKv::ResetVisibleControls() {
  if (!FFindEditor) return;
  TNavFindButtonKv* Filter = FFindButtons[gnfbCancelSearchFilterKv];
  const bool FilterVisible = FilterButtonVisible();
  if (FilterVisible != Filter->GetVisible()) {
    Filter->SetVisible(FilterVisible);
    SetControlsBounds(GetWidth(), GetHeight());
  }
  FFindButtons[gnfbOptionsKv]->SetVisible(OptionsButtonVisible());
  TKvLibLanguageConsts* Texts = KvLibLanguageConsts();
  Filter->SetHint(Texts->GetSearchPanelApplyFilterKv());
  FFindButtons[gnfbFindNextKv]->SetHint(Texts->GetSearchPanelFindNextKv());
  FFindButtons[gnfbFindPrevKv]->SetHint(Texts->GetSearchPanelFindPrevKv());
  FFindButtons[gnfbOptionsKv]->SetHint(Texts->GetSearchPanelOptionsKv());
  // Runs after the visibility changes, so the options button gains or loses its space too.
  RealignControls();
}

// ---- Clicks and presses

void TSearchPanelControlKv::FindButtonClick(TObject* Sender) {
  if (auto* Button = dynamic_cast<TNavFindButtonKv*>(Sender)) ExecuteFindButtonAction(Button->GetIndex());
}

void TSearchPanelControlKv::ExecuteFindButtonAction(TDBGridKvNavigatorFindBtn FindBtn) {
  if (!CanPerformSearchActionInMasterControl()) return;
  // The master control must be in search mode before the action runs, since the button may be
  // clicked while it is not.
  if (!GetMasterControlSearchEditMode()) SetMasterControlSearchEditMode(true);
  switch (FindBtn) {
    case gnfbCancelSearchFilterKv:
      if (FFindEditor->GetTextAppliedAsFilter())
        FFindEditor->CancelSearchEditorMode();
      else
        FFindEditor->ApplySearchFilter();
      break;
    case gnfbFindNextKv:
      FindNext();
      break;
    case gnfbFindPrevKv:
      FindPrev();
      break;
    // The options button acts on the mouse press in FindButtonMouseDown, so its click, like that
    // of the info box, does nothing here.
    default:
      break;
  }
}

void TSearchPanelControlKv::FindNext() {
  MasterControlFindNext();
  // The searched text counts as settled: it is no longer modified and cannot be undone to an
  // earlier one.
  FFindEditor->SetModified(false);
  FFindEditor->ClearUndo();
}

void TSearchPanelControlKv::FindPrev() {
  MasterControlFindPrev();
  FFindEditor->SetModified(false);
  FFindEditor->ClearUndo();
}

void TSearchPanelControlKv::FindButtonMouseDown(TObject* Sender, TMouseButton Button, TShiftState, Integer, Integer) {
  AcquireMasterControlFocus();
  if (GetTabStop() && !Focused() && CanFocus()) {
    SetFocus();
    // If the panel could not take the focus, the press ends here and no menu opens.
    if (!Focused()) return;
  }
  auto* FindButton = dynamic_cast<TNavFindButtonKv*>(Sender);
  if (FindButton && FindButton->GetIndex() == gnfbOptionsKv) ShowOptionsMenu(FindButton, Button);
}

void TSearchPanelControlKv::ShowOptionsMenu(TControl* Button, TMouseButton MouseButton) {
  if (MouseButton != mbLeft || !Button) return;
  TPopupMenu* Menu = nullptr;
  BuildOptionsPopupMenu(Menu);
  // Checked because a menu with no items would have nothing to show.
  if (!Menu || Menu->GetItems()->GetCount() == 0) return;
  // The menu hangs from the button's lower left corner, or from the lower right one when the
  // layout runs right to left.
  const TPoint Corner = UseRightToLeftAlignment() ? TPoint(Button->GetWidth(), Button->GetHeight())
                                                  : TPoint(0, Button->GetHeight());
  const TPoint At = Button->ClientToScreen(Corner);
  Menu->Popup(At.X, At.Y);
  // The menu took the button's release: without it the button would stay pressed.
  Button->Perform(WM_LBUTTONUP, 0, PointToLParam(TPoint(0, 0)));
}

void TSearchPanelControlKv::BuildOptionsPopupMenu(TPopupMenu*& PopupMenu) {
  using namespace searchpanelskv;
  // The menu is created on first use, and again if its owner has destroyed it since.
  if (!OptionsMenu) {
    auto* Menu = new TPopupMenuKv(Screen);
    Menu->SetAutoHotkeys(maAutomatic);
    OptionsMenu = Menu;
  }
  // The menu may still hold the items of the panel that used it last, so it is emptied before each
  // use.
  TMenuItem* Items = OptionsMenu->GetItems();
  while (Items->GetCount() > 0) Items->Delete(Items->GetCount() - 1);
  if (!FTestMenuItem) {
    FTestMenuItem = new TMenuItemKv(this);
    FTestMenuItem->SetCaption(L"Test");
  }
  FTestMenuItem->SetEnabled(true);
  FTestMenuItem->SetOnClick(nullptr);
  Items->Add(FTestMenuItem);
  // The caller gets the shared menu to show and must not free it.
  PopupMenu = OptionsMenu;
}

// ---- Keys of the find editor

void TSearchPanelControlKv::FindEditorKeyDown(Word& Key, TShiftState Shift) {
  // The master control sees the key first and may set it to 0; the switch below then matches
  // nothing and returns.
  MasterControlProcessFindEditorKeyDown(Key, Shift);
  // Keys held with Shift, Ctrl or Alt are not commands here and go on to the editor, so Shift with
  // an arrow does not start a search.
  if (Shift.Contains(ssShift) || Shift.Contains(ssCtrl) || Shift.Contains(ssAlt)) return;
  switch (Key) {
    case VK_DOWN:
      FindNext();
      break;
    case VK_UP:
      FindPrev();
      break;
    case VK_TAB:
      SetMasterControlSearchEditMode(false);
      break;
    case VK_RETURN:
      // Enter depends on the state: empty text leaves search mode, text with a visible filter
      // button applies the filter, and any other text finds the next match.
      if (GetSearchingText().empty())
        CancelSearchEditorMode();
      else if (FilterButtonVisible())
        ApplySearchFilter();
      else
        FindNext();
      break;
    case VK_ESCAPE:
      CancelSearchEditorMode();
      break;
    default:
      return;
  }
  // Reached only by the keys handled above; the zero tells the editor's KeyDown to skip its own
  // handling.
  Key = 0;
}

void TSearchPanelControlKv::FindEditorKeyPress(Char& Key) { ProcessMasterControlSearchPanelFindEditorKeyPress(Key); }

void TSearchPanelControlKv::FindEditorKeyUp(Word& Key, TShiftState Shift) {
  MasterControlProcessFindEditorKeyUp(Key, Shift);
}

// ---- Applying and cancelling

void TSearchPanelControlKv::ApplySearchFilter() {
  // The master control goes first, so if it raises, the text is not marked as applied.
  MasterControlApplySearchFilter();
  FFindEditor->SetModified(false);
  FFindEditor->SetTextAppliedAsFilter(true);
  // Must follow the flag, because the event handler reads it to turn the filter button into a
  // cancel button.
  FFindEditor->UpdateModified();
  FFindEditor->CheckAddTextToMRUList();
}

void TSearchPanelControlKv::CancelSearchEditorMode() {
  // The text is emptied before the master control is told, so a hook that reads GetSearchingText
  // already gets an empty string.
  FFindEditor->SetTextSilently(String());
  MasterControlCancelSearchEditorMode();
  FFindEditor->SetModified(false);
  FFindEditor->SetTextAppliedAsFilter(false);
  // SetTextSilently has already updated the buttons, but with the old flag; this second update
  // shows the filter button as ready to apply again.
  FFindEditor->UpdateModified();
}
