#include "server/admin/control_path.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace tessel::server {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// Where Qt puts a runtime folder when the session has none: never a shared one
// where another user could put a socket of their own.
std::string fallbackRuntimeFolder() {
    std::string temporary = environment("TMPDIR");
    while (temporary.size() > 1 && temporary.back() == '/') {
        temporary.pop_back();
    }
    if (temporary.empty()) {
        temporary = "/tmp";
    }
    const passwd* user = getpwuid(geteuid());
    const std::string name =
        user != nullptr ? std::string(user->pw_name) : std::to_string(geteuid());
    return temporary + "/runtime-" + name;
}

} // namespace

std::string defaultControlPath() {
    const std::string service = environment("RUNTIME_DIRECTORY");
    if (!service.empty()) {
        return service.substr(0, service.find(':')) + "/control";
    }
    std::string folder = environment("XDG_RUNTIME_DIR");
    if (folder.empty()) {
        folder = fallbackRuntimeFolder();
    }
    return folder + "/tesselserver/control";
}

} // namespace tessel::server
