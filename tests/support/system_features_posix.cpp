// Every feature the tests ask for is there on POSIX.
#include "support/system_features.h"

namespace testsupport {

std::string whyMissing(SystemFeature) {
    return {};
}

}  // namespace testsupport
