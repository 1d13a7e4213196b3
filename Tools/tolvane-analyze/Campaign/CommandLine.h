#pragma once

#include <CLI/CLI.hpp>

#include <iostream>
#include <optional>
#include <string>

/** How the analyser's commands meet their arguments: help printed with status 0, a usage error on
    standard error (the command's name first, a pointer to --help after) with status 2. */
namespace CommandLine
{
/** Parses; the exit status when the command is done already (help, or a usage error). */
inline std::optional<int> parse(CLI::App& app, int argc, const char* const* argv, const std::string& command)
{
    try
    {
        app.parse(argc, argv);
        return std::nullopt;
    }
    catch (const CLI::CallForHelp& request)
    {
        return app.exit(request);
    }
    catch (const CLI::ParseError& error)
    {
        std::cerr << command << ": " << error.what() << "\nRun with --help for more information.\n";
        return 2;
    }
}

/** Reports a usage error found after parsing; status 2. */
inline int usageError(const std::string& command, const std::string& message)
{
    std::cerr << command << ": " << message << "\nRun with --help for more information.\n";
    return 2;
}
} // namespace CommandLine
