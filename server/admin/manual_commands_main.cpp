// Copies a manual page's scdoc source from standard input to standard output,
// the line "@COMMANDS@" replaced by an entry for every operator command.

#include "server/admin/operator_commands.h"

#include <iostream>
#include <string>

int main() {
    std::string line;
    bool first = true;
    while (std::getline(std::cin, line)) {
        if (line != "@COMMANDS@") {
            std::cout << line << '\n';
            continue;
        }
        for (const auto& command : tessel::server::kOperatorCommands) {
            std::cout << (first ? "" : "\n") << tessel::server::manualEntryOf(command);
            first = false;
        }
    }
    return std::cin.bad() ? 1 : 0;
}
