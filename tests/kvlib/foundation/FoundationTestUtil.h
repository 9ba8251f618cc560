#pragma once
// Small helpers the family's foundation tests share.

#include <functional>

#include "framework/Forms.h"
#include "framework/SysUtils.h"

namespace kvfoundationtest {

// The message of the exception Call raises, or "(no exception)".
inline String MessageOf(const std::function<void()>& Call) {
  try {
    Call();
  } catch (const Exception& E) {
    return E.Message();
  }
  return L"(no exception)";
}

// Format settings in force for the scope's life.
class ScopedSettings {
 public:
  explicit ScopedSettings(const TFormatSettings& S) : FSaved(FormatSettings) { FormatSettings = S; }
  ~ScopedSettings() { FormatSettings = FSaved; }

 private:
  TFormatSettings FSaved;
};

// The work area of the monitor at the screen's origin.
inline TRect WorkArea() { return Screen->MonitorFromRect(TRect(0, 0, 10, 10))->GetWorkareaRect(); }

}  // namespace kvfoundationtest
