#include "kvlib/dbgrid/dbgridkv/GroupRows.h"
