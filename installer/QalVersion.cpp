// The wizard's version: the only number that differs between the wizard and the newer one the
// demo's file store serves, so it stands alone, out of the installer library.
#include "installer/QalMain.h"

#ifndef QAL_VERSION
#define QAL_VERSION 7.8
#endif

extern const double QalVersion = QAL_VERSION;
