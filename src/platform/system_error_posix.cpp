/*
 * errorText is strerror itself; there is no separate system code to keep.
 */
#include <cstring>

#include "platform/system_error.h"

namespace platform {

std::string errorText(int error) {
    return std::strerror(error);
}

}  // namespace platform
