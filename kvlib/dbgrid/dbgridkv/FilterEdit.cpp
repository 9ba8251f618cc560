#include "kvlib/dbgrid/dbgridkv/FilterEdit.h"
