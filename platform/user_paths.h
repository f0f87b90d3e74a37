#pragma once

#include <QString>

// Where the chat client keeps its files for the user. Every path is built anew
// at each call, so a changed XDG_CONFIG_HOME takes effect at once.
namespace tessel::platform {

// $XDG_CONFIG_HOME/tesselchat, normally ~/.config/tesselchat.
QString userBaseFolder();

// The settings file, "zedivad.dat" in the base folder.
QString settingsFilePath();

// The chat log, "chat.log" in $XDG_STATE_HOME/tesselchat (normally
// ~/.local/state/tesselchat), where logs belong, whatever the current folder.
QString chatLogPath();

// The themes folder, "Tessel Chat/Themes/" in the base folder, ending in "/"
// so a theme's file name can follow it directly.
QString themesFolder();

} // namespace tessel::platform
