// Held keys: the X server's key repeat sends no release before each repeated press, so a
// held F12 or steering key stays down in key[] however the library batches its events.
#include <gtest/gtest.h>

#include <allegro.h>
#include <xalleg.h>

#include <X11/XKBlib.h>

#include "game/platform.h"
#include "support/support.h"

namespace {

TEST(KeyRepeat, TheServerSendsNoReleaseBeforeARepeat) {
    ASSERT_TRUE(test_set_mode(16, 320, 200));
    Bool supported = False;
    XLOCK();
    XkbSetDetectableAutoRepeat(_xwin.display, False, NULL);
    const Bool before = XkbGetDetectableAutoRepeat(_xwin.display, &supported);
    XUNLOCK();
    ASSERT_TRUE(supported) << "the X server has no detectable key repeat";
    EXPECT_FALSE(before);

    platform_hold_keys_through_repeat();
    XLOCK();
    const Bool after = XkbGetDetectableAutoRepeat(_xwin.display, &supported);
    XUNLOCK();
    EXPECT_TRUE(after);
}

} // namespace
