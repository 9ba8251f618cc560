#pragma once
// The title cells of the data grid (the grid's operations are declared with the grid): how a title
// cell's drawing parameters are formed, the default title painting with its image, sort marker,
// sort index and in-title filter button, and the merged captions of multi-level titles, drawn
// once per paint. The room rule of the caption is a free function of its widths.

#include <vector>

#include "framework/Types.h"
#include "framework/WinApi.h"
#include "framework/themes/ThemeTypes.h"

class TCanvas;

// What a title keeps of its sort marker and sort index when the caption's room is short.
struct TTitleSortRoomKv {
  Integer TextWidth = 0;  // the caption's room after the marker and index took theirs
  bool Marker = false;
  bool Index = false;
};

// TextWidth: the caption's room before the marker; HasMarker: the title shows a marker (it takes
// 16 pixels); IndexWidth: the sort index's text width (0 without one); ImageWidth: the title
// image's width (0 without one). A room narrower than the image drops the marker first, then the
// index.
TTitleSortRoomKv TitleSortRoomKv(Integer TextWidth, bool HasMarker, Integer IndexWidth, Integer ImageWidth);

// Pictures of theme elements by element state, size and the colour under them. Drawing a header
// element through the theme costs milliseconds a cell under Wine; copying its picture costs little.
// A few pictures are kept (the oldest goes first when a new size comes); a theme change drops all.
class TThemedCellPicturesKv {
 public:
  static constexpr Integer Capacity = 16;
  TThemedCellPicturesKv() = default;
  TThemedCellPicturesKv(const TThemedCellPicturesKv&) = delete;
  TThemedCellPicturesKv& operator=(const TThemedCellPicturesKv&) = delete;
  ~TThemedCellPicturesKv();
  // Draws the element over ARect, only inside Clip when Clip is not empty (the canvas's own clip
  // holds too). Fill: the colour under the element; with clNone the element goes over what the
  // canvas holds, so an element with transparent parts is then drawn through the theme each time.
  void Draw(TCanvas* Canvas, const TThemedElementDetails& Details, const TRect& ARect, TColor Fill,
            const TRect& Clip);
  void Clear();
  Integer Count() const { return Integer(FEntries.size()); }
  Integer Rendered() const { return FRendered; }  // pictures drawn through the theme so far

 private:
  struct TEntry {
    const void* Services = nullptr;  // the style services that drew it
    TThemedElementDetails Details;
    Integer Width = 0;
    Integer Height = 0;
    TColor Fill = clNone;
    HBITMAP Bitmap = nullptr;
    // The picture stays selected into its own memory DC: selecting a bitmap into a new DC for
    // every cell costs Wine three server round trips.
    HDC Memory = nullptr;
    HGDIOBJ OldBitmap = nullptr;
  };
  static void Free(TEntry& E);
  std::vector<TEntry> FEntries;
  size_t FOldest = 0;
  Integer FRendered = 0;
};
