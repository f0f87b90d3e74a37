#pragma once

#include <string>

// Where the control socket is, worked out the same way by the server and by
// tesselctl, which links nothing but the C++ library to reach it.
namespace tessel::server {

// The service's runtime directory ($RUNTIME_DIRECTORY, set by the service
// manager), else $XDG_RUNTIME_DIR, else a folder of this user's own in the
// temporary folder; with "/tesselserver/control" (the service's own folder
// gets "/control" alone).
std::string defaultControlPath();

// Where the service's server listens; tesselctl tries it first.
inline constexpr char kServiceControlPath[] = "/run/tesselserver/control";

} // namespace tessel::server
