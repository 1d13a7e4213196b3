#pragma once

#include <optional>
#include <string>
#include <vector>

/** "tolvane-analyze rate": rating levels (Lday, Levening, Lnight and Lden, or Ldn, or periods of
    one's own) per site and day from histories with clock time, and on request a spectrogram of
    each site's day. A site is the histories' folder. */
class RateCommand
{
public:
    struct Options
    {
        std::vector<std::string> histories;
        std::string output;
        std::string timeZone = "UTC";
        std::string periods = "eu";
        double minCoveragePercent = 75.0;
        bool dayTypes = false;
        /** A folder for one spectrogram per site and calendar day; empty for none. */
        std::string spectrograms;
        int width = 1440, height = 352;
    };

    /** Parses the arguments after "rate"; the exit status when done already (help, usage error
        reported on standard error). */
    static std::optional<Options> parse(int argc, const char* const* argv, int& exitStatus);

    /** Reads the histories and writes the table (and pictures); throws AnalysisError. */
    static void run(const Options& options);
};
