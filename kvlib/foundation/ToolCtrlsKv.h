#pragma once
// ToolCtrlsKv: the component family's tool routines (toolctrls/Routines.h), and its colours,
// themes, glyph painting, pictures and family-wide objects (the other parts of toolctrls/).

#include "kvlib/foundation/toolctrls/Routines.h"
#include "kvlib/foundation/toolctrls/Painting.h"
#include "kvlib/foundation/toolctrls/Pictures.h"
#include "kvlib/foundation/toolctrls/LibManager.h"
