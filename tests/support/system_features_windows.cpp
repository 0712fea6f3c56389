// What Windows lacks or keeps from an ordinary user, in the words a skipped test gives.
#include "support/system_features.h"

namespace testsupport {

std::string whyMissing(SystemFeature feature) {
    switch (feature) {
        case SystemFeature::symbolicLinks:
            return "Windows lets an ordinary user make symbolic links only in developer mode";
        case SystemFeature::fileModes:
            return "Windows has no POSIX file modes: a file's rights are its access control list";
        case SystemFeature::fifos:
            return "Windows has no named pipes in the file system";
        case SystemFeature::pseudoTerminals:
            return "Windows has no pseudo terminal a test can type on (the console prompt is tested by hand)";
    }
    return {};
}

}  // namespace testsupport
