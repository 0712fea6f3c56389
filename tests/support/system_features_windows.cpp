// What Windows lacks or keeps from an ordinary user, in the words a skipped test gives.
#include "support/system_features.h"

namespace testsupport {

std::string whyMissing(SystemFeature feature) {
    switch (feature) {
        case SystemFeature::symbolicLinks:
            return "Windows lets an ordinary user make symbolic links only in developer mode";
        case SystemFeature::pseudoTerminals:
            return "Windows has no pseudo terminal a test can type on (the console prompt is tested by hand)";
        case SystemFeature::standardInputPath:
            return "Windows has no /dev/stdin: no path names the standard input";
        case SystemFeature::python3:
            return "the checks of --json output run python3, which the Windows test run does not have";
    }
    return {};
}

}  // namespace testsupport
