// vellumark-cli's manual page and shell completions are written by hand: these tests hold them
// to the program's own help, so a subcommand, option, format name or field added or removed in
// the code fails here until the page and the three completions say the same.
#include "cli_runner.h"
#include "records/tags.h"

#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sstream>

using namespace vellumark::test;

namespace {

const std::filesystem::path packaging = VELLUMARK_PACKAGING_DIR;

struct Help {
    std::set<std::string> commands; // "show", "chapters export"...
    std::set<std::string> options;  // "--json", "-o"...
    std::set<std::string> formats;  // the names --format takes
};

// Reads the help of `command` and of every subcommand below it.
void readHelp(const std::string& command, Help& help) {
    std::vector<std::string> args;
    std::istringstream words(command);
    for (std::string word; words >> word;) args.push_back(word);
    args.push_back("--help");
    const CliResult result = runCli(args);
    ASSERT_EQ(result.status, 0) << command << result.err;

    static const std::regex option(R"(^  (-[-\w,]+))"), subcommand(R"(^  (\w+) )"),
        choices(R"(\{([^}]*)\})");
    std::istringstream lines(result.out);
    std::string section;
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (!line.empty() && line[0] != ' ') {
            section = line;
        } else if (section == "Options:" && std::regex_search(line, match, option)) {
            std::istringstream names(match[1].str());
            for (std::string name; std::getline(names, name, ',');) help.options.insert(name);
            if (std::regex_search(line, match, choices)) {
                std::istringstream values(match[1].str());
                for (std::string value; std::getline(values, value, ',');)
                    help.formats.insert(value);
            }
        } else if (section == "Subcommands:" && std::regex_search(line, match, subcommand)) {
            const std::string below =
                command.empty() ? match[1].str() : command + " " + match[1].str();
            help.commands.insert(below);
            readHelp(below, help);
        }
    }
}

Help programHelp() {
    Help help;
    readHelp("", help);
    return help;
}

bool hasWord(const std::string& text, const std::string& word) {
    static const std::string wordCharacters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_";
    for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const auto end = at + word.size();
        if ((at == 0 || wordCharacters.find(text[at - 1]) == std::string::npos) &&
            (end == text.size() || wordCharacters.find(text[end]) == std::string::npos))
            return true;
    }
    return false;
}

TEST(CliManual, TheHelpIsReadWhole) {
    const Help help = programHelp();
    // A help whose layout the reading above no longer understands would make the rest vacuous.
    EXPECT_TRUE(help.commands.contains("chapters export")) << help.commands.size();
    EXPECT_TRUE(help.options.contains("--qt-chapters"));
    EXPECT_TRUE(help.options.contains("-o"));
    EXPECT_TRUE(help.formats.contains("webvtt"));
}

TEST(CliManual, ThePageNamesWhatTheHelpListsAndNothingElse) {
    const Help help = programHelp();
    const std::string page = slurp(packaging / "man/vellumark-cli.1.scd");
    ASSERT_FALSE(page.empty());
    for (const std::string& command : help.commands) // "*chapters export*" names "chapters" too
        EXPECT_TRUE(page.find("*" + command + "*") != std::string::npos ||
                    page.find("*" + command + " ") != std::string::npos)
            << command;
    for (const std::string& option : help.options)
        EXPECT_NE(page.find("*" + option + "*"), std::string::npos) << option;
    for (const std::string& format : help.formats)
        EXPECT_NE(page.find("*" + format + "*"), std::string::npos) << format;
    for (const std::string_view field : vellumark::Tags::textNames)
        EXPECT_NE(page.find("*" + std::string(field) + "*"), std::string::npos) << field;

    // Every option the page sets in bold is one the program has.
    static const std::regex bold(R"(\*(--?[\w-]+)\*)");
    for (std::sregex_iterator it(page.begin(), page.end(), bold), end; it != end; ++it)
        EXPECT_TRUE(help.options.contains((*it)[1].str())) << (*it)[1].str();
}

TEST(CliManual, EveryCompletionOffersWhatTheHelpLists) {
    const Help help = programHelp();
    for (const char* file : {"vellumark-cli.bash", "_vellumark-cli", "vellumark-cli.fish"}) {
        const std::string script = slurp(packaging / "completions" / file);
        ASSERT_FALSE(script.empty()) << file;
        const bool fish = std::string_view(file).ends_with(".fish");
        for (const std::string& command : help.commands) {
            const std::string last = command.substr(command.rfind(' ') + 1);
            EXPECT_TRUE(hasWord(script, last)) << file << ": " << command;
        }
        for (const std::string& option : help.options) {
            // fish names options by their letter or word: -s o, -l json.
            const std::string written = !fish              ? option
                                        : option[1] == '-' ? "-l " + option.substr(2)
                                                           : "-s " + option.substr(1);
            EXPECT_TRUE(hasWord(script, written)) << file << ": " << option;
        }
        for (const std::string& format : help.formats)
            EXPECT_TRUE(hasWord(script, format)) << file << ": " << format;
        for (const std::string_view field : vellumark::Tags::textNames)
            EXPECT_TRUE(hasWord(script, std::string(field))) << file << ": " << field;
    }
}

} // namespace
