// The grid unit's start and end with its program-wide objects, the settings keeper's stand-ins for
// columns, and the grid's small operations that belong to no other part.

#include "kvlib/dbgrid/dbgridkv/UnitStart.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "framework/ImgList.h"
#include "framework/themes/StyleHooks.h"
#include "framework/themes/StyleManager.h"
#include "kvlib/axisgrid/dbaxisgrids/Center.h"
#include "kvlib/dbgrid/SearchPanelsKv.h"
#include "kvlib/dbgrid/dbgridkv/DataSetFeatures.h"
#include "kvlib/dbgrid/dbgridkv/Center.h"
#include "kvlib/dbgrid/dbgridkv/ColumnFooters.h"
#include "kvlib/dbgrid/dbgridkv/Columns.h"
#include "kvlib/dbgrid/dbgridkv/EmptyDataInfo.h"
#include "kvlib/dbgrid/dbgridkv/Grid.h"
#include "kvlib/dbgrid/dbgridkv/GroupingLevels.h"
#include "kvlib/dbgrid/dbgridkv/RowDetailPanel.h"
#include "kvlib/dbgrid/dbgridkv/Style.h"
#include "kvlib/foundation/KvLibVCL.h"
#include "kvlib/foundation/ToolCtrlsKv.h"
#include "kvlib/gridextras/DBGridKvAccessories.h"

TShortCut DBGridKvInplaceSearchKey = 0;
TShortCut DBGridKvInplaceSearchNextKey = 0;
TShortCut DBGridKvInplaceSearchPriorKey = 0;
TShortCut DBGridKvSetValueFromPrevRecordKey = 0;
TShortCut DBGridKvFindDialogKey = 0;
TShortCut DBGridKvSTFilterEditorKey = 0;
Integer DBGridKvInplaceSearchTimeOut = 0;
TColor DBGridKvInplaceSearchColor = clNone;
TColor DBGridKvInplaceSearchTextColor = clNone;

namespace unitstartkv {

Integer StartCount = 0;

// The unit's objects in the order the start makes them.
struct TUnitObjects {
  std::unique_ptr<TCustomImageList> IndicatorImages;
  std::unique_ptr<TCustomImageList> SortMarkerImages;
  std::unique_ptr<TColCellParamsKv> ColumnCellParams;
  std::unique_ptr<TPopupListboxItemKvLine> LineItem;
  std::unique_ptr<TPopupListboxItemKvSort> SortUpItem;
  std::unique_ptr<TPopupListboxItemKvSort> SortDownItem;
  std::array<std::unique_ptr<TPopupListboxItemKvSpec>, 6> SpecItems;
  std::unique_ptr<TPopupListboxItemKvData> DataItem;
  std::unique_ptr<TColCellParamsKv> ColumnTextCellParams;
  bool StyleHookRegistered = false;
  bool AxisGridStarted = false;
  bool SearchPanelsStarted = false;
  bool AccessoriesStarted = false;
};

TUnitObjects Objects;
TDBGridKvSharedMenusKv SharedMenus;

// The virtual key of the apostrophe key on US keyboards (VK_OEM_7).
constexpr Word VkApostrophe = 222;
// The indicator glyphs' own background: a mask of this colour leaves the glyph alone.
constexpr TColor GlyphMaskTeal = clTeal;

std::unique_ptr<TBitmap> LoadGlyph(const wchar_t* Name) {
  auto Bitmap = std::make_unique<TBitmap>();
  LoadBitmapResource(Bitmap.get(), Name);
  return Bitmap;
}

// A list of the first bitmap's size holding the bitmaps in order, each with its mask colour.
std::unique_ptr<TCustomImageList> BuildGlyphList(std::initializer_list<std::pair<const wchar_t*, TColor>> Glyphs) {
  std::unique_ptr<TCustomImageList> List;
  for (const auto& [Name, Mask] : Glyphs) {
    std::unique_ptr<TBitmap> Bitmap = LoadGlyph(Name);
    if (!List) List = std::make_unique<TImageList>(nullptr, Bitmap->GetWidth(), Bitmap->GetHeight());
    List->AddMasked(Bitmap.get(), Mask);
  }
  return List;
}

void FreeComponent(TComponentRef<TComponent>& Ref) {
  TComponent* C = Ref;
  Ref = nullptr;
  delete C;
}

void SetShortCutsAndValues() {
  DBGridKvInplaceSearchKey = scCtrl | Word('F');
  DBGridKvInplaceSearchNextKey = scCtrl | VK_RETURN;
  DBGridKvInplaceSearchPriorKey = scCtrl | scShift | VK_RETURN;
  DBGridKvSetValueFromPrevRecordKey = scCtrl | VkApostrophe;
  DBGridKvFindDialogKey = scCtrl | Word('F');
  DBGridKvSTFilterEditorKey = scCtrl | Word('T');
  DBGridKvInplaceSearchTimeOut = 1500;
  DBGridKvInplaceSearchColor = TColor(RGB(253, 150, 87));
  DBGridKvInplaceSearchTextColor = clBlack;
}

// Frees in the unit's end order; safe on a start that stopped half way.
void FreeUnitObjects() {
  TUnitObjects& O = Objects;
  if (O.AccessoriesStarted) DBGridKvAccessoriesShutdown();
  O.AccessoriesStarted = false;
  UnregisterDBGridDatasetFeatures();
  O.IndicatorImages.reset();
  O.SortMarkerImages.reset();
  // Each clears its global reference and lets go of the grids that still use it.
  delete DBGridKvDefaultStyle();
  delete DBGridKvDefaultCenter();
  O.ColumnCellParams.reset();
  for (TComponentRef<TComponent>& Item : SharedMenus.IndicatorTitleItems) FreeComponent(Item);
  SharedMenus.IndicatorTitleItems.clear();
  FreeComponent(SharedMenus.IndicatorTitleMenu);
  FreeComponent(SharedMenus.CellMenu);
  for (TComponentRef<TComponent>& Item : SharedMenus.SearchPanelOptionsItems) FreeComponent(Item);
  SharedMenus.SearchPanelOptionsItems.clear();
  O.LineItem.reset();
  O.SortUpItem.reset();
  O.SortDownItem.reset();
  for (auto& Item : O.SpecItems) Item.reset();
  O.DataItem.reset();
  O.ColumnTextCellParams.reset();
  if (O.StyleHookRegistered)
    TStyleManager::UnRegisterStyleHook(TRowDetailPanelControlKv::StaticClass(), TScrollBoxStyleHook::StaticClass());
  O.StyleHookRegistered = false;
  GridEmptyDataInfoDefaultText = String();
  if (O.SearchPanelsStarted) SearchPanelsKvShutdown();
  O.SearchPanelsStarted = false;
  if (O.AxisGridStarted) DBAxisGridsKvShutdown();
  O.AxisGridStarted = false;
}

}  // namespace unitstartkv

// ---- Start and end ------------------------------------------------------------------------------

void DBGridKvStartup() {
  using namespace unitstartkv;
  if (StartCount++ > 0) return;
  // A start that fails half way ends what it made, so that the next start begins afresh.
  struct TUndoOnFailure {
    bool Done = false;
    ~TUndoOnFailure() {
      if (Done) return;
      StartCount = 0;
      FreeUnitObjects();
    }
  } Undo;
  TUnitObjects& O = Objects;
  // The axis grid's cursors (the column selection's among them) before the first data grid.
  DBAxisGridsKvStartup();
  O.AxisGridStarted = true;
  // The search panel unit beside it: every grid makes its search panel control.
  SearchPanelsKvStartup();
  O.SearchPanelsStarted = true;
  // 1
  TStyleManager::RegisterStyleHook(TRowDetailPanelControlKv::StaticClass(), TScrollBoxStyleHook::StaticClass());
  O.StyleHookRegistered = true;
  // 2
  RegisterStoragePropertyInterceptor(TColumnKv::StaticClass(), TColumnKvPropertyInterceptor::StaticClass());
  RegisterStoragePropertyInterceptor(TDBGridColumnsKv::StaticClass(), TColumnsKvPropertyInterceptor::StaticClass());
  // 3
  SetDBGridKvDefaultStyle(new TDBGridKvStyle(nullptr));
  SetDBGridKvDefaultCenter(new TDBGridKvCenter());
  // 4
  SetShortCutsAndValues();
  // 5
  O.IndicatorImages = BuildGlyphList({{L"DBGARROWKV", clWhite},
                                      {L"DBEDITKV", clWhite},
                                      {L"DBINSERTKV", clWhite},
                                      {L"DBMULTIDOTKV", clWhite},
                                      {L"DBMULTIARROWKV", clWhite},
                                      {L"DBGARROWKVW", GlyphMaskTeal}});
  BuildInplaceSearchGlyph();
  O.SortMarkerImages = BuildGlyphList({{L"DBSMDOWNKV", clFuchsia},
                                       {L"DBSMUPKV", clFuchsia},
                                       {L"DROPDOWNKV", clWhite},
                                       {L"DBSMDOWNKV_1", clFuchsia},
                                       {L"DBSMUPKV_1", clFuchsia}});
  // 6
  O.ColumnCellParams = std::make_unique<TColCellParamsKv>();
  // 7: with the classes the grid's form streams name.
  RegisterClass(TRowDetailPanelControlKv::StaticClass());
  RegisterClasses({TDBGridKv::StaticClass(), TDBGridColumnKv::StaticClass(), TColumnFooterKv::StaticClass(),
                   TDBGridKvDataGroupLevelKv::StaticClass()});
  // 8
  O.LineItem = std::make_unique<TPopupListboxItemKvLine>();
  O.SortUpItem = std::make_unique<TPopupListboxItemKvSort>(smUpKv);
  O.SortDownItem = std::make_unique<TPopupListboxItemKvSort>(smDownKv);
  for (Integer T = 0; T < Integer(O.SpecItems.size()); ++T)
    O.SpecItems[T] = std::make_unique<TPopupListboxItemKvSpec>(TPopupListboxItemKvSpecType(T));
  O.DataItem = std::make_unique<TPopupListboxItemKvData>();
  O.ColumnTextCellParams = std::make_unique<TColCellParamsKv>();
  // The providers that make the sort markers and the column filters take effect.
  RegisterDBGridDatasetFeatures();
  // The accessories (export, clipboard, dialogs, filter lists, search panel, lookup grid) fill the
  // grid's seams: called from here, they are in every grid program however the library is built.
  DBGridKvAccessoriesStartup();
  O.AccessoriesStarted = true;
  Undo.Done = true;
}

void DBGridKvShutdown() {
  using namespace unitstartkv;
  if (StartCount == 0 || --StartCount > 0) return;
  FreeUnitObjects();
}

// ---- Glyphs and shared objects ----------------------------------------------------------------------

TCustomImageList* DBGridKvIndicatorImages() { return unitstartkv::Objects.IndicatorImages.get(); }
TCustomImageList* DBGridKvSortMarkerImages() { return unitstartkv::Objects.SortMarkerImages.get(); }

void BuildInplaceSearchGlyph() {
  TCustomImageList* Indicator = DBGridKvIndicatorImages();
  if (!Indicator) return;
  std::unique_ptr<TBitmap> Arrow = unitstartkv::LoadGlyph(L"DBGARROWKVW");
  // The arrow's white shows the list's background; a teal colour would vanish in the glyph's own
  // teal mask below, so a near teal stands in for it.
  TImageList Scratch(nullptr, Arrow->GetWidth(), Arrow->GetHeight());
  Scratch.SetBkColor(DBGridKvInplaceSearchColor == unitstartkv::GlyphMaskTeal ? TColor(RGB(0, 127, 127))
                                                                              : DBGridKvInplaceSearchColor);
  Scratch.AddMasked(Arrow.get(), clWhite);
  TBitmap Glyph;
  Scratch.GetBitmap(0, &Glyph);
  if (Indicator->GetCount() == 7) Indicator->Delete(6);
  Indicator->AddMasked(&Glyph, unitstartkv::GlyphMaskTeal);
}

TColCellParamsKv* DBGridKvColumnCellParams() { return unitstartkv::Objects.ColumnCellParams.get(); }
TColCellParamsKv* DBGridKvColumnTextCellParams() { return unitstartkv::Objects.ColumnTextCellParams.get(); }

TPopupListboxItemKvLine* DBGridKvFilterLineItem() { return unitstartkv::Objects.LineItem.get(); }

TPopupListboxItemKvSort* DBGridKvFilterSortItem(TSortMarkerKv SortState) {
  switch (SortState) {
    case smUpKv: return unitstartkv::Objects.SortUpItem.get();
    case smDownKv: return unitstartkv::Objects.SortDownItem.get();
    default: return nullptr;
  }
}

TPopupListboxItemKvSpec* DBGridKvFilterSpecItem(TPopupListboxItemKvSpecType Type) {
  size_t I = size_t(Type);
  return I < unitstartkv::Objects.SpecItems.size() ? unitstartkv::Objects.SpecItems[I].get() : nullptr;
}

TPopupListboxItemKvData* DBGridKvFilterDataItem() { return unitstartkv::Objects.DataItem.get(); }

TDBGridKvSharedMenusKv& DBGridKvSharedMenus() { return unitstartkv::SharedMenus; }

// ---- Settings keeper stand-ins --------------------------------------------------------------------

void TColumnKvPropertyInterceptor::SetWidth(Integer Value) {
  auto* Column = dynamic_cast<TColumnKv*>(GetTarget());
  if (!Column) return;
  TCustomDBGridKv* Grid = Column->GetGrid();
  // Under auto-fit the restored width is where the next fit starts; the shown width stays.
  if (Grid && Grid->GetAutoFitColWidths())
    Column->SetInitWidth(Value);
  else
    Column->SetWidth(Value);
}

PUBLISHED_DEF(TColumnKvPropertyInterceptor) { PROP_WRITEONLY(Width); }

String TColumnsKvPropertyInterceptor::GetColumnsIndex() {
  auto* Columns = dynamic_cast<TDBGridColumnsKv*>(GetTarget());
  if (!Columns) return String();
  // Each name quoted, a quote inside it doubled, as a comma text reads it back.
  size_t Length = 0;
  for (Integer I = 0; I < Columns->GetCount(); ++I) Length += Columns->GetColumn(I)->GetFieldName().size() + 3;
  String Text;
  Text.reserve(Length);
  for (Integer I = 0; I < Columns->GetCount(); ++I) {
    if (I > 0) Text += L',';
    Text += L'"';
    for (Char C : Columns->GetColumn(I)->GetFieldName()) {
      if (C == L'"') Text += C;
      Text += C;
    }
    Text += L'"';
  }
  return Text;
}

void TColumnsKvPropertyInterceptor::SetColumnsIndex(const String& Value) {
  FColumnsIndex = Value;
  auto* Columns = dynamic_cast<TDBGridColumnsKv*>(GetTarget());
  if (!Columns || Columns->GetCount() == 0) return;
  TStringList Names;
  Names.SetCommaText(Value);
  // The columns by exact name, so that a layout of many columns is not compared name by name
  // against every column. A name several columns share is looked up in the order reached so far.
  struct TNamed {
    TColumnKv* Column;
    bool Shared;
  };
  std::unordered_map<std::wstring_view, TNamed> ByName;
  ByName.reserve(size_t(Columns->GetCount()));
  for (Integer C = 0; C < Columns->GetCount(); ++C) {
    auto [It, Added] = ByName.try_emplace(Columns->GetColumn(C)->GetFieldName(), TNamed{Columns->GetColumn(C), false});
    if (!Added) It->second.Shared = true;
  }
  struct TUpdateBracket {
    TDBGridColumnsKv* Columns;
    explicit TUpdateBracket(TDBGridColumnsKv* C) : Columns(C) { Columns->BeginUpdate(); }
    ~TUpdateBracket() { Columns->EndUpdate(); }
  } Bracket(Columns);
  // A layout saved with more columns than the grid has now gives a later name a place past the
  // end: that column goes last instead of failing the rest of the restore.
  const Integer Last = Columns->GetCount() - 1;
  for (Integer I = 0; I < Names.GetCount(); ++I) {
    const String Name = Names.GetStrings(I);
    TColumnKv* Found = nullptr;
    auto It = ByName.find(Name);
    if (It != ByName.end() && !It->second.Shared) Found = It->second.Column;
    for (Integer C = 0; It != ByName.end() && !Found && C <= Last; ++C)
      if (Columns->GetColumn(C)->GetFieldName() == Name) Found = Columns->GetColumn(C);
    // A name no column has exactly is compared as the locale compares (with case).
    for (Integer C = 0; !Found && C <= Last; ++C)
      if (AnsiCompareStr(Columns->GetColumn(C)->GetFieldName(), Name) == 0) Found = Columns->GetColumn(C);
    if (Found) Found->SetIndex(std::min(I, Last));
  }
}

PUBLISHED_DEF(TColumnsKvPropertyInterceptor) { PROP(ColumnsIndex); }

// ---- Small grid operations ----------------------------------------------------------------------------

bool TCustomDBGridKv::GetBof() {
  if (FDataGrouping && FDataGrouping->IsGroupingWorks()) return FCurGroupDataListBof;
  TDataSet* DataSet = GetDataLink()->GetActive() ? GetDataLink()->GetDataSet() : nullptr;
  return !DataSet || DataSet->GetBof();
}

bool TCustomDBGridKv::GetEof() {
  if (FDataGrouping && FDataGrouping->IsGroupingWorks()) return FCurGroupDataListEof;
  TDataSet* DataSet = GetDataLink()->GetActive() ? GetDataLink()->GetDataSet() : nullptr;
  return !DataSet || DataSet->GetEof();
}

void TCustomDBGridKv::DoSelectedRowsItemChanged(const TBookmark& Item, TListNotification Action) {
  if (GetDestroying()) return;
  DoEvent(FOnSelectedRowsItemChanged, this, Item, Action);
}

HRGN TCustomDBGridKv::SelectClipRectangle(TCanvas* ACanvas, const TRect& ARect) {
  TRect R = ARect;
  if (UseRightToLeftAlignment()) {
    R.Left = GetHorzAxis()->RightToLeftReflect(ARect.Right);
    R.Right = GetHorzAxis()->RightToLeftReflect(ARect.Left);
  }
  return SetClipRectKv(ACanvas, R);
}

void TCustomDBGridKv::RestoreClipRectangle(TCanvas* ACanvas, HRGN ClipRecord) { RestoreClipRgnKv(ACanvas, ClipRecord); }
