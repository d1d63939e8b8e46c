// The keyboard's Caps Lock, Num Lock and Scroll Lock state, where the platform tells it.
#pragma once

namespace wexley {

struct LockKeys {
    bool caps = false;
    bool num = false;
    bool scroll = false;
};

// False when the platform does not tell (no X server): the indicators then stay unlit.
bool ReadLockKeys(LockKeys& keys);

}  // namespace wexley
