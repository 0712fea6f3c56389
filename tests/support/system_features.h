// What a test needs from the system that not every system has: a test that depends on one skips with the
// reason where it is missing (SKIP_WITHOUT), instead of testing for the platform itself.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace testsupport {

enum class SystemFeature {
    symbolicLinks,      // links a test makes as an ordinary user
    pseudoTerminals,    // a terminal a test can type on for a child (the password prompt)
    standardInputPath,  // /dev/stdin, a path naming the standard input
    python3,            // python3 on PATH, whose json module checks --json output
};

// Why the feature is missing on this system; empty where it is there.
std::string whyMissing(SystemFeature feature);

}  // namespace testsupport

// Skips the current test, with the reason, where the system lacks the feature.
#define SKIP_WITHOUT(feature)                                                                             \
    if (const std::string arvexWhyMissing = testsupport::whyMissing(testsupport::SystemFeature::feature); \
        !arvexWhyMissing.empty())                                                                         \
    GTEST_SKIP() << arvexWhyMissing
