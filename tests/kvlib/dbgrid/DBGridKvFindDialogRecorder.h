#pragma once
// Stands in for the find dialog the grid accessories install: records the text of every call and
// puts the routine back afterwards.

#include <vector>

#include "kvlib/dbgrid/DBGridKv.h"

namespace dbgridtest {

struct TFindDialogRecorder {
  static inline std::vector<String> Texts;
  static void Proc(TCustomDBGridKv*, const String& Text, const String&, const TColumnFieldsArrKv&, bool) {
    Texts.push_back(Text);
  }
  TExecuteDBGridKvFindDialogProc Saved = ExecuteDBGridKvFindDialogProc;
  TFindDialogRecorder() {
    Texts.clear();
    ExecuteDBGridKvFindDialogProc = &Proc;
  }
  ~TFindDialogRecorder() { ExecuteDBGridKvFindDialogProc = Saved; }
};

}  // namespace dbgridtest
