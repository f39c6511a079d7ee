#pragma once
// Pop-up menus: a flat list of item records becomes a menu at the pointer;
// the call blocks until the menu closes and answers the chosen item's tag.
//
// Submenus are one level deep: a record with a negative tag heads a submenu,
// and the records after it with in_submenu set go into it. Separators are
// records without a title. Key equivalents are shown beside the title (in
// their Linux form) but not registered as shortcuts. Linux has no system Share
// menu and no phone import item: records asking for them add nothing.
// Alternate items are hidden and take the place of the item before them while
// Alt is held.
//
// Main thread only. Defined in tolvane_native_ui.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Modifier bits of a key equivalent (the AppKit mask values).
#define TL_MENU_SHIFT (1ull << 17)
#define TL_MENU_CONTROL (1ull << 18)
#define TL_MENU_OPTION (1ull << 19)
#define TL_MENU_COMMAND (1ull << 20)

typedef struct tl_menu_item {
    const char* title;   // null: a separator; every other field is ignored
    const char* icon;    // a file whose icon is shown (16 px), or null
    const char* share;   // '\n'-joined paths for a Share submenu, or null
    const char* key;     // key equivalent, never null ("" for none)
    uint64_t modifiers;  // TL_MENU_* bits of the key equivalent
    int32_t tag;         // answered when chosen; negative heads a submenu
    uint8_t in_submenu;  // goes into the submenu opened last
    uint8_t enabled;     // 0 greys the item out
    uint8_t checked;     // shows a check mark
    uint8_t alternate;   // shown instead of the item before it while Alt is held
    uint8_t tag_color;   // 1-7: a tag-colour dot as the item's image
    uint8_t padding[7];
    const char* import_folder;  // a phone import item into this folder, or null
} tl_menu_item;

// Shows the menu at the pointer and waits; the chosen tag, or -1 when the menu
// was dismissed or count is 0.
intptr_t tl_popup_menu(const tl_menu_item* items, size_t count);
// The same with the menu's top-left corner at the global point (x, y).
intptr_t tl_popup_menu_at(const tl_menu_item* items, size_t count, int x, int y);

#ifdef __cplusplus
}

static_assert(sizeof(tl_menu_item) == 64, "a menu record is 64 bytes");
static_assert(offsetof(tl_menu_item, modifiers) == 32, "modifiers at offset 32");
static_assert(offsetof(tl_menu_item, tag) == 40, "tag at offset 40");
static_assert(offsetof(tl_menu_item, tag_color) == 48, "tag colour at offset 48");
static_assert(offsetof(tl_menu_item, import_folder) == 56, "import folder at offset 56");

class QMenu;
class QPoint;
class QWidget;
namespace tl_native {
// Builds the menu that tl_popup_menu shows, without showing it. Each
// choosable item's QAction carries its tag in data(); a chosen item's tag is
// what tl_popup_menu answers. The caller owns the menu.
QMenu* build_popup_menu(const tl_menu_item* items, size_t count, QWidget* parent = nullptr);
// Shows a built menu with its top-left corner at the global point `at` and
// waits: the chosen tag, or -1.
intptr_t exec_popup_menu(QMenu* menu, const QPoint& at);
// Replaces the items of the built menu's submenu whose header record had the
// tag `header` with the records (all go into that submenu); no records hide
// the submenu. Nothing happens when no submenu had that tag.
void fill_popup_submenu(QMenu* menu, int32_t header, const tl_menu_item* items, size_t count);
// Replaces every item of the built menu (submenus included) with the records.
void refill_popup_menu(QMenu* menu, const tl_menu_item* items, size_t count);
}  // namespace tl_native
#else
_Static_assert(sizeof(tl_menu_item) == 64, "a menu record is 64 bytes");
#endif
