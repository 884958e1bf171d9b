/*
 * Starts the command line program: builds the subcommands, parses the arguments and runs the
 * chosen one. Each add function registers its options on `app` and returns a callback, which must
 * wait until parsing has filled those options.
 */
#include "chapters_command.h"
#include "command.h"
#include "pauses_command.h"
#include "peaks_command.h"
#include "set_command.h"
#include "show_command.h"
#include "template_command.h"

#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>
#include <string_view>
#include <vector>

using namespace vellumark::cli;

int main(int argc, char** argv) {
    // Asked alone, the version needs none of the subcommands: building them and their options
    // would take longer than the rest of the program's start.
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::cout << VELLUMARK_VERSION << '\n';
        return exitSuccess;
    }

    CLI::App app{"Reads and edits the tags of podcast episodes (MP3, M4A, M4B).", "vellumark-cli"};
    app.set_version_flag("--version", VELLUMARK_VERSION);
    app.require_subcommand(1);

    const std::vector<Command> commands = {addShowCommand(app),     addSetCommand(app),
                                           addTemplateCommand(app), addChaptersCommand(app),
                                           addPeaksCommand(app),    addPausesCommand(app)};

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // Requests for help or the version also arrive as a ParseError, for which exit() prints
        // the text and returns 0. The parser's other codes all become exitUsage.
        return app.exit(error) == 0 ? exitSuccess : exitUsage;
    }

    try {
        // Catches what a command did not report itself, so that it still ends with a message and a
        // failure status.
        for (const Command& command : commands)
            if (command.app->parsed()) return command.run();
    } catch (const std::exception& error) {
        std::cerr << "vellumark-cli: " << error.what() << '\n';
        return exitFailure;
    }
    return exitUsage;
}
