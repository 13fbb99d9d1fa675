/*
 * Finds the first row of a key table that binds a key word; rows and their bindings are tried in
 * order, so an early broad binding hides a later narrow one.
 */
#include "kit/key_rows.hpp"

#include "kit/keys.hpp"

namespace {

bool binds(const KeyBinding& b, uint16_t key)
{
    if (b.action == KEY_NONE) return false;
    const uint8_t scan = key_scan(key), ch = key_char(key);
    // The key's scan code is not looked at here.
    if (b.scan == PRINTABLE_SCAN && b.scan_last == 0) return b.ch == ANY_CHAR && ch >= 32 && ch <= 126;
    const uint8_t last = b.scan_last != 0 ? b.scan_last : b.scan;
    return scan >= b.scan && scan <= last && (b.ch == ANY_CHAR || b.ch == ch);
}

}  // namespace

const KeyRow* key_row_in(const KeyRow* rows, int count, uint16_t key, const KeyBinding** binding)
{
    for (int i = 0; i < count; ++i)
        for (const KeyBinding& b : rows[i].bindings)
            if (binds(b, key)) {
                if (binding != nullptr) *binding = &b;
                return &rows[i];
            }
    return nullptr;
}
