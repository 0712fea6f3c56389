// Windows has no pseudo terminal a test can type on (SystemFeature::pseudoTerminals): the child never starts,
// and a test using it has skipped before.
#include "support/terminal_child.h"

namespace testsupport {

class TerminalChild::Terminal {
public:
    std::string shown;
};

TerminalChild::TerminalChild(const std::string&, const std::vector<std::string>&)
    : terminal_(std::make_unique<Terminal>()) {}

TerminalChild::~TerminalChild() = default;

bool TerminalChild::started() const {
    return false;
}

const std::string& TerminalChild::shown() const {
    return terminal_->shown;
}

bool TerminalChild::waitForShown(const std::string&) {
    return false;
}

bool TerminalChild::type(const std::string&) {
    return false;
}

int TerminalChild::wait() {
    return -1;
}

}  // namespace testsupport
