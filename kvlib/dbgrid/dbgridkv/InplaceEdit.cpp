#include "kvlib/dbgrid/dbgridkv/InplaceEdit.h"
