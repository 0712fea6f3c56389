// Whether standard input is a terminal decides whether the password prompt shows and switches the echo off.
#include "platform/terminal.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// The null device is a character device: the C runtime's isatty on Windows calls it a terminal, and a
// prompt would then wait for typing nobody can do.
TEST(TerminalTest, TheNullDeviceIsNoTerminalAndItsEchoIsLeftAlone) {
    ASSERT_NE(std::freopen(ARVEX_NULL_DEVICE, "r", stdin), nullptr);
    EXPECT_FALSE(platform::standardInputIsTerminal());
    const platform::InputEchoOff quiet;
    EXPECT_FALSE(quiet.active());
    quiet.restore();  // nothing to put back, and no harm done
}

}  // namespace
