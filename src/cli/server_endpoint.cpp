#include "cli/server_endpoint.h"

#include <cstdlib>

namespace cli {

std::optional<app::ServerEndpoint> parseServerEndpoint(const std::string& text) {
    // The last colon splits the text, so a host with colons of its own keeps them: "::1:443" gives
    // host "::1", port 443.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    char* end = nullptr;
    const long port = std::strtol(text.c_str() + colon + 1, &end, 10);
    // An empty or non-numeric port ("host:", "host:x") parses as 0 and is refused. Trailing text
    // after the digits ("host:80x") leaves end off the terminator and is refused too.
    if (*end != '\0' || port <= 0 || port > 65535) return std::nullopt;
    return app::ServerEndpoint{text.substr(0, colon), static_cast<std::int32_t>(port)};
}

std::string standInRegistrationsFile(const std::string& simState) {
    return simState + ".registrations";
}

ServerChoice::ServerChoice(const GlobalOptions& options, sim::SupportServerOptions standInOptions) {
    if (options.server) {
        endpoint_ = parseServerEndpoint(*options.server);
        if (!endpoint_) {
            error_ = "--server wants HOST:PORT, not '" + *options.server + "'";
            code_ = ExitCode::usage;
        }
        return;
    }
    if (!options.simulate) return;
    // A state file the caller already set is kept; only when none is set is it derived from
    // --sim-state.
    if (!options.simState.empty() && standInOptions.stateFile.empty())
        standInOptions.stateFile = standInRegistrationsFile(options.simState);
    standIn_ = std::make_unique<sim::SupportServer>(std::move(standInOptions));
    if (!standIn_->start(0)) {
        // Dropped on failure, so standIn() returns null whenever ok() is false.
        standIn_.reset();
        error_ = "the stand-in support server could not start";
        code_ = ExitCode::failed;
        return;
    }
    endpoint_ = app::ServerEndpoint{"127.0.0.1", standIn_->port()};
}

}  // namespace cli
