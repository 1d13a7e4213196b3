#pragma once

/** The text "tolvane-analyze measure --help" shows after the options: the bands, the levels, the
    outputs, campaigns and the survey options explained. */
namespace MeasureHelp
{
const char* footer();
}
