// The support server a command talks to: --server HOST:PORT, the stand-in server of a simulated run, or the
// configured one.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/updater_window.h"
#include "cli/commands.h"
#include "sim/server/support_server.h"

namespace cli {

// HOST:PORT with a non-empty host and a port from 1 to 65535; nothing otherwise.
[[nodiscard]] std::optional<app::ServerEndpoint> parseServerEndpoint(const std::string& text);

// Where the stand-in server keeps its registrations beside --sim-state FILE: FILE.registrations.
[[nodiscard]] std::string standInRegistrationsFile(const std::string& simState);

// --server HOST:PORT names the server. With --simulate and no --server a stand-in server runs in this process
// for as long as the choice lives, so every command of a simulated run (login, list, download, register,
// update) reaches the same catalogue and registry; with --sim-state FILE its registrations are kept in
// FILE.registrations, so a box registered in one run is known in the next. Otherwise no endpoint is chosen
// and the configured server is used.
class ServerChoice {
public:
    explicit ServerChoice(const GlobalOptions& options, sim::SupportServerOptions standInOptions = {});
    ServerChoice(const ServerChoice&) = delete;
    ServerChoice& operator=(const ServerChoice&) = delete;

    [[nodiscard]] bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }  // a sentence for stderr when not ok
    ExitCode code() const { return code_; }              // usage for a bad --server, failed otherwise
    // None: the configured server.
    const std::optional<app::ServerEndpoint>& endpoint() const { return endpoint_; }
    // The stand-in server, or null.
    sim::SupportServer* standIn() const { return standIn_.get(); }

private:
    std::optional<app::ServerEndpoint> endpoint_;
    std::unique_ptr<sim::SupportServer> standIn_;
    std::string error_;
    ExitCode code_ = ExitCode::done;
};

}  // namespace cli
