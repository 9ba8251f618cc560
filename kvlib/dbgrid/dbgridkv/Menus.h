#pragma once
// The grid's popup menus (TCustomDBGridKv's, Menus.cpp): which menu a context request on a cell
// offers (a group footer's value menu, the column title's, the column's, the grid's, the
// indicator title menu), the one shared menu that, with BuildMenuOnPopup, collects copies of the
// chosen menu's items and the grid's own items, and the group footer value menu.

class TPopupMenu;
class TComponent;
class TMenuItem;

// The shared "DBGridKvGlobalPopupMenu" (owned by the screen, automatic hot keys off), made on
// first use.
TPopupMenu* DBGridKvGlobalPopupMenu();

// The framework item's properties one by one, its click, drawing and measuring events included
// (not its Tag or sub-items).
void CopyMenuItemPropertiesKv(TMenuItem* Source, TMenuItem* Dest);

// Copies Source's items (recursively) into Dest, each as a new item of its own class owned by
// Owner: the framework's plain item property by property, other classes through Assign, which
// falls back to the properties when it cannot convert. Other errors leave Dest with the copies
// made so far.
void CopyMenuItemsKv(TMenuItem* Source, TMenuItem* Dest, TComponent* Owner);
