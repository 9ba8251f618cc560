#pragma once
// The bar's value services (check-box state, stepping, clipboard, pictures, menus) are members
// of TAxisBarKv, implemented in BarValues.cpp; this header holds what they share with the center.

class TAxisBarKv;
class TField;
class TGraphic;

// The field (a blob) takes the graphic's stream; no graphic or an empty one clears it. The
// field's dataset must be editing.
void AssignGraphicToFieldKv(TField* Field, TGraphic* Graphic);

// Whether the bar's value may be changed through its menu and the clipboard: a field it may
// write, neither it nor its grid read-only.
bool BarValueModifiableKv(TAxisBarKv* AxisBar);
