/*
 * Wraps the Windows clipboard in one shared object. Opens are counted, so methods that open and
 * close for themselves can also run inside a caller's own Open and Close. The first write of such
 * a session empties the clipboard and later ones add formats beside it. Text travels through the
 * raw buffer methods, pictures through handles made by the graphic. Memory and handles belong to
 * this code until SetClipboardData succeeds, then to the system.
 */
#include "framework/Clipbrd.h"

#include <memory>

#include "framework/WinApi.h"
#include "framework/graphics/Graphic.h"

namespace {
std::unique_ptr<TClipboard>& ClipboardInstance() {
  static std::unique_ptr<TClipboard> Instance;
  return Instance;
}

// Global memory that is freed unless handed over to the clipboard.
struct TGlobalMemory {
  HGLOBAL Handle;
  // SetClipboardData requires movable memory, hence GMEM_MOVEABLE and the GlobalLock around each
  // access.
  explicit TGlobalMemory(SIZE_T Size) : Handle(GlobalAlloc(GMEM_MOVEABLE, Size)) {
    if (!Handle) throw EOutOfMemory(L"Out of memory");
  }
  ~TGlobalMemory() {
    if (Handle) GlobalFree(Handle);
  }
  HGLOBAL Release() {
    HGLOBAL H = Handle;
    Handle = nullptr;
    return H;
  }
};
}  // namespace

TClipboard* Clipboard() {
  auto& I = ClipboardInstance();
  if (!I) I = std::make_unique<TClipboard>();
  return I.get();
}

// Takes ownership of the new object and hands the old one to the caller, who must delete it. After
// a null, the next Clipboard() call creates a fresh instance.
TClipboard* SetClipboard(TClipboard* NewClipboard) {
  auto& I = ClipboardInstance();
  TClipboard* Old = I.release();
  I.reset(NewClipboard);
  return Old;
}

TClipboard::TClipboard() {
  // The clipboard needs an owner window: without one, EmptyClipboard leaves it ownerless and
  // SetClipboardData then fails.
  FWindow = reinterpret_cast<NativeUInt>(CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                                         reinterpret_cast<HINSTANCE>(HInstance()), nullptr));
}

TClipboard::~TClipboard() {
  while (FOpenRefCount > 0) Close();
  if (FWindow) DestroyWindow(reinterpret_cast<HWND>(FWindow));
}

void TClipboard::Open() {
  if (FOpenRefCount == 0) {
    // Another program may hold the clipboard for a moment.
    bool Opened = false;
    // Up to ten tries with 10 ms pauses, so about 100 ms before giving up. The count is still 0
    // when the exception leaves, so the caller owes no Close.
    for (int Try = 0; Try < 10 && !(Opened = OpenClipboard(reinterpret_cast<HWND>(FWindow))); ++Try) Sleep(10);
    if (!Opened) throw Exception(L"Cannot open clipboard");
    FEmptied = false;
  }
  ++FOpenRefCount;
}

void TClipboard::Close() {
  if (FOpenRefCount == 0) return;
  if (--FOpenRefCount == 0) {
    CloseClipboard();
    FEmptied = false;
  }
}

void TClipboard::Clear() {
  Open();
  try {
    EmptyClipboard();
    // Inside an outer Open this spares the next write a second emptying; otherwise the Close below
    // resets it.
    FEmptied = true;
  } catch (...) {
    Close();
    throw;
  }
  Close();
}

// Decides between replacing and adding. After a caller's own Open, SetAsText empties the clipboard
// and a following SetBuffer adds its format beside the text. Without that outer Open, each call is
// a session of its own and replaces what the last one wrote.
void TClipboard::Adding() {
  if (FOpenRefCount != 0 && !FEmptied) {
    EmptyClipboard();
    FEmptied = true;
  }
}

bool TClipboard::HasFormat(Word Format) const { return IsClipboardFormatAvailable(Format) != 0; }

Integer TClipboard::GetFormatCount() const { return CountClipboardFormats(); }

// Formats can only be enumerated in sequence on an open clipboard, so this walks Index + 1 steps.
// An index past the end, or a negative one, answers 0.
Word TClipboard::GetFormats(Integer Index) const {
  auto* Self = const_cast<TClipboard*>(this);
  Self->Open();
  UINT F = 0;
  for (Integer I = 0; I <= Index; ++I) {
    F = EnumClipboardFormats(F);
    if (!F) break;
  }
  Self->Close();
  return Word(F);
}

// The handle still belongs to the clipboard: do not free it, and keep the clipboard open around
// its use, since emptying it invalidates the handle.
NativeUInt TClipboard::GetAsHandle(Word Format) {
  Open();
  NativeUInt H = reinterpret_cast<NativeUInt>(GetClipboardData(Format));
  Close();
  return H;
}

void TClipboard::SetAsHandle(Word Format, NativeUInt Value) {
  Open();
  try {
    Adding();
    // Success passes the handle to the system; on failure it remains the caller's to free.
    if (!SetClipboardData(Format, reinterpret_cast<HANDLE>(Value))) RaiseLastOSError();
  } catch (...) {
    Close();
    throw;
  }
  Close();
}

void TClipboard::SetBuffer(Word Format, const void* Buffer, Integer Size) {
  if (Size < 0) throw EArgumentOutOfRangeException(L"Negative clipboard buffer size");
  Open();
  try {
    // At least one byte, because a movable block of size zero has no memory behind it. Allocating
    // and filling come before Adding, so running out of memory leaves the old contents in place.
    TGlobalMemory Mem(SIZE_T(Size ? Size : 1));
    if (Size) {
      void* P = GlobalLock(Mem.Handle);
      std::memcpy(P, Buffer, size_t(Size));
      GlobalUnlock(Mem.Handle);
    }
    Adding();
    if (!SetClipboardData(Format, Mem.Handle)) RaiseLastOSError();
    // Only after success: the system owns the block now, and the destructor must not free it.
    Mem.Release();
  } catch (...) {
    Close();
    throw;
  }
  Close();
}

TBytes TClipboard::GetBuffer(Word Format) {
  TBytes Result;
  Open();
  HANDLE H = GetClipboardData(Format);
  if (H) {
    // GlobalSize may exceed the size first asked for, so the result can carry extra bytes at its
    // end.
    SIZE_T Size = GlobalSize(H);
    if (const void* P = GlobalLock(H)) {
      Result.assign(static_cast<const Byte*>(P), static_cast<const Byte*>(P) + Size);
      GlobalUnlock(H);
    }
  }
  Close();
  return Result;
}

String TClipboard::GetAsText() {
  String Result;
  Open();
  HANDLE H = GetClipboardData(CF_UNICODETEXT);
  if (H) {
    if (auto* P = static_cast<const wchar_t*>(GlobalLock(H))) {
      SIZE_T Max = GlobalSize(H) / sizeof(wchar_t);
      // Bounded by the block size, so text without a terminator is not read past its end.
      Result.assign(P, wcsnlen(P, Max));
      GlobalUnlock(H);
    }
  }
  Close();
  return Result;
}

// Counts the terminating null: "abc" takes (3 + 1) * 2 = 8 bytes.
void TClipboard::SetAsText(const String& Value) { SetBuffer(CF_UNICODETEXT, Value.c_str(), Integer((Value.size() + 1) * sizeof(wchar_t))); }

Integer TClipboard::GetTextBuf(wchar_t* Buffer, Integer BufSize) {
  if (!Buffer || BufSize <= 0) return 0;
  String S = GetAsText();
  // Keeps room for the terminator: 8 characters into a buffer of 5 copy 4, and 4 is returned.
  Integer N = std::min(Integer(S.size()), BufSize - 1);
  std::memcpy(Buffer, S.data(), size_t(N) * sizeof(wchar_t));
  Buffer[N] = 0;
  return N;
}

void TClipboard::SetTextBuf(const wchar_t* Buffer) { SetAsText(Buffer ? Buffer : L""); }

void TClipboard::Assign(TPersistent* Source) {
  if (auto* P = dynamic_cast<TPicture*>(Source)) {
    AssignGraphic(P->GetGraphic());
  } else if (auto* G = dynamic_cast<TGraphic*>(Source)) {
    AssignGraphic(G);
  } else {
    inherited::Assign(Source);
  }
}

void TClipboard::AssignGraphic(TGraphic* Graphic) {
  if (!Graphic) {
    Clear();
    return;
  }
  Word Format = 0;
  NativeUInt Data = 0;
  HPALETTE Palette = nullptr;
  // Done before opening, so a graphic that fails to save leaves the clipboard untouched.
  Graphic->SaveToClipboardFormat(Format, Data, Palette);
  Open();
  try {
    Adding();
    if (!Data || !SetClipboardData(Format, reinterpret_cast<HANDLE>(Data))) {
      // Not handed over: the handle is still ours.
      if (Data && Format == CF_BITMAP) DeleteObject(reinterpret_cast<HGDIOBJ>(Data));
      if (Palette) DeleteObject(Palette);
      throw EInvalidGraphic(L"Cannot place the picture on the clipboard");
    }
    // The palette is optional: if it is not accepted it is freed and the picture stays.
    if (Palette && !SetClipboardData(CF_PALETTE, Palette)) DeleteObject(Palette);
  } catch (...) {
    Close();
    throw;
  }
  Close();
}

void TClipboard::AssignTo(TPersistent* Dest) {
  auto* Picture = dynamic_cast<TPicture*>(Dest);
  auto* Graphic = dynamic_cast<TGraphic*>(Dest);
  if (!Picture && !Graphic) {
    inherited::AssignTo(Dest);
    return;
  }
  // Loaded into a temporary first, so a failed read leaves Dest as it was, and the clipboard is
  // closed again before Dest is assigned.
  TPicture Loaded;
  Open();
  try {
    UINT Format = 0;
    bool Found = false;
    while ((Format = EnumClipboardFormats(Format)) != 0) {
      // The first supported format wins, in the order the formats were placed on the clipboard.
      if (!TPicture::SupportsClipboardFormat(Word(Format))) continue;
      Loaded.LoadFromClipboardFormat(Word(Format), reinterpret_cast<NativeUInt>(GetClipboardData(Format)),
                                     static_cast<HPALETTE>(GetClipboardData(CF_PALETTE)));
      Found = true;
      break;
    }
    if (!Found) throw EInvalidGraphic(L"Unsupported clipboard format");
  } catch (...) {
    Close();
    throw;
  }
  Close();
  if (Picture) Picture->Assign(&Loaded);
  else Graphic->Assign(Loaded.GetGraphic());
}
