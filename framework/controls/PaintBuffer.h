#pragma once
// The off-screen bitmap of buffered paints. One is kept per thread for the next paint while it
// is at most 512 x 512 pixels (making and freeing a bitmap costs more than a small paint); a
// larger paint uses its control's store when it has one, and a nested paint, or a larger one
// without a store, gets a bitmap of its own. Each user finds the DC in the state it
// had when made (no clip, origin 0, the bitmap selected) and may leave it as it likes.

#include "framework/WinApi.h"

// A control's own bitmap for its buffered paints larger than the thread's: kept between paints at
// the largest area painted, so that a whole repaint, or a row and the footers far below it, does
// not make and free a bitmap each time. Its owner frees it when resized and when destroyed.
class TPaintBufferStore {
 public:
  TPaintBufferStore() = default;
  ~TPaintBufferStore();
  TPaintBufferStore(const TPaintBufferStore&) = delete;
  TPaintBufferStore& operator=(const TPaintBufferStore&) = delete;
  // Frees the bitmap now, or after the paint using it.
  void Free();
  int GetWidth() const { return FW; }
  int GetHeight() const { return FH; }

 private:
  friend class TPaintBuffer;
  void Release();
  HDC FDC = nullptr;
  HBITMAP FBitmap = nullptr;
  HGDIOBJ FOld = nullptr;
  int FW = 0, FH = 0;
  bool FInUse = false, FFreeAfterUse = false;
};

class TPaintBuffer {
 public:
  // A buffer of at least Width x Height pixels compatible with Target; GetDC() is null on failure.
  // A paint larger than the thread's kept bitmap uses Store when one is given.
  TPaintBuffer(HDC Target, int Width, int Height, TPaintBufferStore* Store = nullptr);
  ~TPaintBuffer();
  TPaintBuffer(const TPaintBuffer&) = delete;
  TPaintBuffer& operator=(const TPaintBuffer&) = delete;
  HDC GetDC() const { return FDC; }

 private:
  HDC FDC = nullptr;
  HBITMAP FBitmap = nullptr;
  HGDIOBJ FOld = nullptr;
  bool FKept = false;
  TPaintBufferStore* FStore = nullptr;
  int FSaved = 0;
};
