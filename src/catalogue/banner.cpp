/*
 * Builds the welcome text once, as a global string. A 34-dash rule frames the version line, the
 * two usage lines and the forum line, and every line ends with CRLF.
 */
#include "catalogue/banner.h"

#include "arvex/config.h"

namespace catalogue {
namespace {

std::string buildWelcomeBanner() {
    const std::string rule(34, '-');
    const std::string lines[] = {
        rule,
        std::string(" Welcome to ONLINE UPDATER v") + arvex::config::kProgramVersion,
        rule,
        "",
        "Use this software for update/repair your ARVEX products.",
        "If you have any problem or doubt, contact us in our official forum",
        "",
        std::string("FORUM : ") + arvex::config::kForumUrl,
        "",
        rule,
        "",
    };
    std::string banner;
    // Every entry gets "\r\n", including the empty ones, so an empty entry becomes a blank line
    // and the banner ends with one.
    for (const std::string& line : lines) banner += line + "\r\n";
    return banner;
}

}  // namespace

// Built before main(), like the other catalogue tables.
const std::string welcomeBanner = buildWelcomeBanner();

}  // namespace catalogue
