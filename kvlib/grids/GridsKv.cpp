// The unit's start and end: the scrolling style hook for every grid of the family, and the draw
// style that grids without one of their own share.

#include "kvlib/grids/GridsKv.h"

#include <memory>

#include "framework/Themes.h"

namespace {

TGridDrawStyleKv*& GridsKvDefaultDrawStyle() {
  static TGridDrawStyleKv* Style = nullptr;
  return Style;
}

Integer GridsKvStartCount = 0;

}  // namespace

void GridsKvStartup() {
  if (GridsKvStartCount > 0) {
    ++GridsKvStartCount;
    return;
  }
  // The style is made first: when that fails, nothing is in place and the count stays at 0.
  auto Style = std::make_unique<TGridDrawStyleKv>(nullptr);
  TStyleManager::Engine()->RegisterStyleHook(TCustomGridKv::StaticClass(), TScrollingStyleHook::StaticClass());
  GridsKvDefaultDrawStyle() = Style.release();
  GridsKvStartCount = 1;
}

void GridsKvShutdown() {
  if (GridsKvStartCount == 0 || --GridsKvStartCount > 0) return;
  // The style stops being the default first, so grids still registered stay without one.
  delete GridsKvDefaultDrawStyle();
  TStyleManager::Engine()->UnRegisterStyleHook(TCustomGridKv::StaticClass(), TScrollingStyleHook::StaticClass());
}

TGridDrawStyleKv* GetDefaultGridDrawStyle() { return GridsKvDefaultDrawStyle(); }

void ForgetDefaultGridDrawStyle(TGridDrawStyleKv* Style) {
  if (GridsKvDefaultDrawStyle() == Style) GridsKvDefaultDrawStyle() = nullptr;
}
