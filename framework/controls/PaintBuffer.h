#pragma once
// The off-screen bitmap of buffered paints. One is kept per thread for the next paint while it
// is at most 512 x 512 pixels (making and freeing a bitmap costs more than a small paint); a
// nested paint, or a larger one, gets a bitmap of its own. Each user finds the DC in the state it
// had when made (no clip, origin 0, the bitmap selected) and may leave it as it likes.

#include "framework/WinApi.h"

class TPaintBuffer {
 public:
  // A buffer of at least Width x Height pixels compatible with Target; GetDC() is null on failure.
  TPaintBuffer(HDC Target, int Width, int Height);
  ~TPaintBuffer();
  TPaintBuffer(const TPaintBuffer&) = delete;
  TPaintBuffer& operator=(const TPaintBuffer&) = delete;
  HDC GetDC() const { return FDC; }

 private:
  HDC FDC = nullptr;
  HBITMAP FBitmap = nullptr;
  HGDIOBJ FOld = nullptr;
  bool FKept = false;
  int FSaved = 0;
};
