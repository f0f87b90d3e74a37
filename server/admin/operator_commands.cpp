/*
 * Formats entries of the operator command table in two ways. helpLineOf() pads the name and
 * arguments out to a fixed column before the help text. manualEntryOf() writes an scdoc entry:
 * literal argument words in bold, all-capitals placeholders underlined in lower case, both in the
 * arguments and wherever they come back in the help sentence. markWords() is the shared tokenizer
 * behind both passes of manualEntryOf().
 */
#include "server/admin/operator_commands.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace tessel::server {

namespace {

// The column where the help text starts on a help line.
constexpr std::size_t kHelpColumn = 20;

// A placeholder is a word made only of capital letters: "ROOM" is one, while "Room" and
// "NICK-NAME" are not, since '-' is no capital.
bool isPlaceholder(std::string_view word) {
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return std::isupper(static_cast<unsigned char>(c)) != 0;
    });
}

std::string lowered(std::string_view word) {
    std::string out(word);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// Each run of letters in text through mark; everything else as it stands.
template <typename Mark> std::string markWords(std::string_view text, Mark mark) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        // A word starts with a letter and runs on over letters, digits and '-'. "off-in ROOM"
        // gives "off-in" and "ROOM", with the space copied as it stands.
        if (std::isalpha(static_cast<unsigned char>(text[i])) == 0) {
            out += text[i++];
            continue;
        }
        std::size_t end = i;
        while (end < text.size() &&
               (std::isalnum(static_cast<unsigned char>(text[end])) != 0 || text[end] == '-')) {
            ++end;
        }
        out += mark(text.substr(i, end - i));
        i = end;
    }
    return out;
}

} // namespace

std::string helpLineOf(const OperatorCommand& command) {
    std::string line(command.name);
    if (!command.arguments.empty()) {
        line += ' ';
        line += command.arguments;
    }
    // "ban NICK" is 8 characters and 8+2 <= 20, so 12 spaces bring the help to column 20. A
    // 19-character start gets only 2 spaces and runs past the column.
    line.append(line.size() + 2 <= kHelpColumn ? kHelpColumn - line.size() : 2, ' ');
    line += command.help;
    return line;
}

std::string manualEntryOf(const OperatorCommand& command) {
    std::vector<std::string_view> placeholders;
    // This first pass only gathers the placeholders; the text it builds is thrown away.
    markWords(command.arguments, [&](std::string_view word) {
        if (isPlaceholder(word)) {
            placeholders.push_back(word);
        }
        return std::string();
    });
    const auto underlined = [](std::string_view word) {
        return '_' + lowered(word) + '_';
    };
    std::string entry = '*' + std::string(command.name) + '*';
    if (!command.arguments.empty()) {
        // Arguments "off-in ROOM" become "*off-in* _room_".
        entry += ' ' + markWords(command.arguments, [&](std::string_view word) {
                     return isPlaceholder(word) ? underlined(word) : '*' + std::string(word) + '*';
                 });
    }
    // In the help, only words equal to a placeholder are underlined, so "ROOM" there matches what
    // the arguments show.
    std::string help = markWords(command.help, [&](std::string_view word) {
        const bool filledIn =
            std::find(placeholders.begin(), placeholders.end(), word) != placeholders.end();
        return filledIn ? underlined(word) : std::string(word);
    });
    // The first letter is capitalized unless the help starts with an underlined placeholder. The
    // entry ends with a period, and the help sits on its own tab-indented line.
    if (!help.empty() && help.front() != '_') {
        help.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(help.front())));
    }
    return entry + "\n\t" + help + ".\n";
}

} // namespace tessel::server
