#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tessel::server {

// One operator command as the operator types it: its words, what follows them
// (in capitals what the operator fills in) and what it does.
struct OperatorCommand {
    std::string_view name;
    std::string_view arguments;
    std::string_view help;
};

// Every operator command, in the order help lists them: the console's help,
// tesselctl's --help and the manual page are all made from this one table.
inline constexpr std::array kOperatorCommands{
    OperatorCommand{"who", "", "slot, address, user and room of every connection"},
    OperatorCommand{"rooms", "", "every room and its members"},
    OperatorCommand{"say", "TEXT", "a host message to everyone"},
    OperatorCommand{"kick", "NAME", "throws the user NAME out"},
    OperatorCommand{"ban", "NAME [TIME]",
                    "bans the user NAME and its address (TIME: 30m, 2h, 7d; none: until lifted) "
                    "and kicks it"},
    OperatorCommand{"ban", "ADDRESS [TIME]", "bans an address or a network (10.0.0.0/8)"},
    OperatorCommand{"unban", "NAME|ADDRESS", "lifts a ban"},
    OperatorCommand{"bans", "", "every ban, what it covers and when it ends"},
    OperatorCommand{"choke", "NAME [TIME] [REASON]",
                    "stops the user NAME from chatting (for TIME: 10m, 2h; none: until "
                    "unchoked), telling the user REASON"},
    OperatorCommand{"unchoke", "NAME", "lets the user NAME chat again"},
    OperatorCommand{"fingerprint", "", "the TLS certificate's SHA-256 fingerprint"},
    OperatorCommand{"room add", "NAME", "adds a room"},
    OperatorCommand{"room remove", "NAME", "removes an empty room"},
    OperatorCommand{"whispers", "off|on [ROOM]",
                    "turns private messages off or on everywhere, or from and to ROOM"},
    OperatorCommand{"announce", "TEXT",
                    "a host message to everyone, kept as the first line of every room's history"},
    OperatorCommand{"announce clear", "", "drops the kept announcement"},
    OperatorCommand{"history clear", "[ROOM]",
                    "forgets the recent lines of ROOM, or of every room"},
    OperatorCommand{"reload", "",
                    "reads the configuration file again and applies what can change while "
                    "serving"},
    OperatorCommand{"stop", "", "says goodbye to everyone and ends the server"},
    OperatorCommand{"help", "", "this list"},
};

// "NAME ARGUMENTS  help", its help in one column where the words allow.
std::string helpLineOf(const OperatorCommand& command);
// The command as a manual page's entry, in scdoc: its words in bold, what the
// operator fills in underlined, its help as a sentence.
std::string manualEntryOf(const OperatorCommand& command);

} // namespace tessel::server
