#include "Measure/MicrophoneResponse.h"

#include "Input/AnalysisError.h"

#include <Eigen/Dense>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <complex>
#include <cstdint>
#include <filesystem>
#include <fstream>

namespace
{
constexpr double pi = 3.14159265358979323846;

// Accepts the text only if all of it is a number, so "12Hz", an empty text and an overflowing
// value give nothing. from_chars ignores the locale but does not take a leading plus sign, hence
// the skip. It does read "inf" and "nan", which the caller has to turn away.
std::optional<double> number(const std::string& text)
{
    double value = 0.0;
    const char* end = text.data() + text.size();
    const char* start = text.data() + (text.size() > 1 && text[0] == '+' ? 1 : 0);
    const auto [next, error] = std::from_chars(start, end, value);
    if (error != std::errc() || next != end)
        return std::nullopt;
    return value;
}

// Splits at commas, semicolons, tabs and spaces alike and drops empty fields, so "20, 1.5" gives
// two fields. Since the comma separates, decimals need a point.
std::vector<std::string> fieldsOf(const std::string& line)
{
    std::vector<std::string> fields;
    std::string field;
    // The added comma makes the last field end like the others.
    for (const char c : line + ",")
        if (c == ',' || c == '\t' || c == ' ' || c == ';')
        {
            if (!field.empty())
                fields.push_back(field);
            field.clear();
        }
        else
            field += c;
    return fields;
}

/** The RBJ peaking filter, its shelves, as second-order sections. */
DoubleBiquadCascade::Section peaking(double frequency, double q, double gainDecibels, double sampleRate)
{
    // a is the square root of the linear gain, because boost multiplies by it above and divides by
    // it below. At the centre the gain is a squared: 6 dB gives a of about 1.413 and a factor of
    // about 1.995.
    const double a = std::pow(10.0, gainDecibels / 40.0), w = 2.0 * pi * frequency / sampleRate;
    const double alpha = std::sin(w) / (2.0 * q), c = std::cos(w);
    const double a0 = 1.0 + alpha / a;
    return {(1.0 + alpha * a) / a0, -2.0 * c / a0, (1.0 - alpha * a) / a0, -2.0 * c / a0,
            (1.0 - alpha / a) / a0};
}

// One set of formulas for both shelves: the high shelf is the low one mirrored in frequency, which
// only flips the sign of some terms. The gain is reached at 0 Hz for the low shelf and at half the
// sampling rate for the high one, with 0 dB at the other end.
DoubleBiquadCascade::Section shelf(double frequency, double gainDecibels, double sampleRate, bool high)
{
    const double a = std::pow(10.0, gainDecibels / 40.0), w = 2.0 * pi * frequency / sampleRate;
    // The factor of root two corresponds to a shelf slope of 1, the steepest that does not
    // overshoot.
    const double c = std::cos(w), alpha = std::sin(w) / 2.0 * std::sqrt(2.0),
                 root = 2.0 * std::sqrt(a) * alpha;
    const double sign = high ? -1.0 : 1.0;
    const double b0 = a * ((a + 1.0) - sign * (a - 1.0) * c + root);
    const double b1 = sign * 2.0 * a * ((a - 1.0) - sign * (a + 1.0) * c);
    const double b2 = a * ((a + 1.0) - sign * (a - 1.0) * c - root);
    const double a0 = (a + 1.0) + sign * (a - 1.0) * c + root;
    const double a1 = -sign * 2.0 * ((a - 1.0) + sign * (a + 1.0) * c);
    const double a2 = (a + 1.0) + sign * (a - 1.0) * c - root;
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

double decibelsAt(const DoubleBiquadCascade::Section& s, double frequency, double sampleRate)
{
    // This is z to the power of minus one on the unit circle, so the delays below are plain powers
    // of it.
    const auto z = std::polar(1.0, -2.0 * pi * frequency / sampleRate);
    const auto h = (s.b0 + s.b1 * z + s.b2 * z * z) / (1.0 + s.a1 * z + s.a2 * z * z);
    return 20.0 * std::log10(std::abs(h));
}
} // namespace

namespace
{
/** The most a response file holds: a million lines of 4096 bytes would be 4 GB; real ones are a
    few kilobytes. */
constexpr std::uintmax_t maxFileBytes = 64 * 1024 * 1024;
constexpr size_t maxLineBytes = 4096;

std::ifstream opened(const std::string& path)
{
    // A regular file only: a FIFO nobody writes would be waited on for ever, a device read without
    // end (/dev/zero).
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status))
        throw AnalysisError(path + ": cannot be read");
    if (!std::filesystem::is_regular_file(status))
        throw AnalysisError(path + ": is not a regular file (a response file is read from one)");
    if (std::filesystem::file_size(path, error) > maxFileBytes)
        throw AnalysisError(path + ": is larger than a response file is (64 MiB at most)");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw AnalysisError(path + ": cannot be read");
    return in;
}

/** The next line, without its newline, read only as far as maxLineBytes + 1 bytes: false at the
    end. */
bool boundedLine(std::istream& in, std::string& line)
{
    line.clear();
    for (int c = in.get(); c != std::char_traits<char>::eof(); c = in.get())
    {
        if (c == '\n')
            return true;
        line.push_back(static_cast<char>(c));
        if (line.size() > maxLineBytes)
            return true;
    }
    return !line.empty();
}
} // namespace

MicrophoneResponse::MicrophoneResponse(const std::string& path)
{
    // The stream needs a name here because the parsing constructor takes it by non-const
    // reference.
    auto in = opened(path);
    *this = MicrophoneResponse(in, path);
}

MicrophoneResponse::MicrophoneResponse(std::istream& in, const std::string& path)
{
    std::string line;
    long long lineNumber = 0;
    bool columnNames = false;
    while (boundedLine(in, line))
    {
        ++lineNumber;
        if (lineNumber > 1000000 || line.size() > maxLineBytes)
            throw AnalysisError(path + ": line " + std::to_string(lineNumber) +
                                " is beyond what a response file holds (a million lines of 4096 bytes)");
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#' || line[first] == '*')
            continue;
        const auto where = [&]
        {
            return path + ": line " + std::to_string(lineNumber) + " ('" + line + "')";
        };
        if (line[first] == '"')
        {
            // The sensitivity header: "Sens Factor =-1.378dB, SERNO: ..."
            const auto at = line.find('=', first);
            if (line.find("Sens", first) != std::string::npos && at != std::string::npos)
            {
                auto text = line.substr(at + 1);
                text = text.substr(0, text.find_first_not_of("+-.0123456789eE"));
                sensitivity = number(text);
            }
            continue;
        }
        const auto fields = fieldsOf(line);
        const auto frequency = fields.empty() ? std::nullopt : number(fields[0]);
        const auto level = fields.size() < 2 ? std::nullopt : number(fields[1]);
        if (!frequency && points.empty() && !columnNames)
        {
            columnNames = true; // "Freq(Hz) SPL(dB) Phase(degrees)"
            continue;
        }
        if (!frequency || !level)
            throw AnalysisError(where() + " is not a frequency and a level");
        if (!std::isfinite(*frequency) || !std::isfinite(*level) || *frequency <= 0.0 ||
            std::abs(*level) > 200.0)
            throw AnalysisError(where() +
                                " holds a value that is not a finite frequency above 0 Hz and a level "
                                "within 200 dB");
        if (!points.empty() && *frequency <= points.back().first)
            throw AnalysisError(where() + ": its frequency is not above the line before's");
        points.emplace_back(*frequency, *level);
    }
    if (points.empty())
        throw AnalysisError(path + ": holds no frequency and level");
}

// Interpolates the level linearly over the logarithm of frequency and holds the end values outside
// the points. Between 100 Hz at 0 dB and 400 Hz at 2 dB, 200 Hz gives t = 0.5 and so 1 dB.
double MicrophoneResponse::at(double frequency) const noexcept
{
    if (frequency <= points.front().first)
        return points.front().second;
    if (frequency >= points.back().first)
        return points.back().second;
    // The two returns above guarantee a point on either side, so upper is neither the first point
    // nor the end. A single point is answered by them entirely.
    const auto upper = std::upper_bound(points.begin(), points.end(), frequency,
                                        [](double f, const auto& point) { return f < point.first; });
    const auto lower = upper - 1;
    const double t = std::log(frequency / lower->first) / std::log(upper->first / lower->first);
    return lower->second + t * (upper->second - lower->second);
}

MicrophoneResponse::Fit MicrophoneResponse::fitCorrection(double sampleRate) const
{
    // The filters: a low shelf at 20 Hz, peaking filters a sixth of an octave apart from 20 Hz to
    // 0.45 of the rate (Q 1.4, each about an octave wide, so that neighbours overlap smoothly),
    // and a high shelf just above the last.
    struct Shape
    {
        enum Kind
        {
            low,
            peak,
            high
        } kind;
        double frequency;
    };
    std::vector<Shape> shapes{{Shape::low, 20.0}};
    double top = 20.0;
    // Centres are counted from 1000 Hz at k = 0, and k = -34 gives about 19.7 Hz. At 48 kHz the
    // limit is 21600 Hz, so the last is k = 26 at about 20159 Hz.
    for (int k = -34; 1000.0 * std::pow(2.0, k / 6.0) < 0.45 * sampleRate; ++k)
    {
        top = 1000.0 * std::pow(2.0, k / 6.0);
        if (top >= 19.0)
            shapes.push_back({Shape::peak, top});
    }
    // A twelfth of an octave above the last peak, about 21357 Hz at 48 kHz. The cap keeps the
    // shelf below half the sampling rate when the last peak lies close to its limit.
    shapes.push_back({Shape::high, std::min(top * std::pow(2.0, 1.0 / 12.0), 0.47 * sampleRate)});
    constexpr double q = 1.4;
    const auto design = [&](const Shape& shape, double gain)
    {
        return shape.kind == Shape::peak
                   ? peaking(shape.frequency, q, gain, sampleRate)
                   : shelf(shape.frequency, gain, sampleRate, shape.kind == Shape::high);
    };
    // The grid, and minus the response on it.
    std::vector<double> grid;
    const double gridTop = 0.49 * sampleRate;
    // Even steps in log frequency give each octave the same weight in the fit, with eight grid
    // points from one peaking filter to the next.
    for (double f = 10.0; f < gridTop; f *= std::pow(2.0, 1.0 / 48.0))
        grid.push_back(f);
    grid.push_back(gridTop);
    Eigen::VectorXd target(static_cast<Eigen::Index>(grid.size()));
    for (size_t i = 0; i < grid.size(); ++i)
        target[static_cast<Eigen::Index>(i)] = -at(grid[i]);
    // Each filter's dB response per dB of gain, measured at 1 dB: nearly linear in the gain.
    Eigen::MatrixXd basis(static_cast<Eigen::Index>(grid.size()), static_cast<Eigen::Index>(shapes.size()));
    for (size_t k = 0; k < shapes.size(); ++k)
    {
        const auto section = design(shapes[k], 1.0);
        for (size_t i = 0; i < grid.size(); ++i)
            basis(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(k)) =
                decibelsAt(section, grid[i], sampleRate);
    }
    // Least squares with a little ridge (1e-4 of the mean diagonal): neighbours overlap, and
    // without it a step in the response drives their gains apart.
    Eigen::MatrixXd normal = basis.transpose() * basis;
    normal.diagonal().array() += 1e-4 * normal.trace() / static_cast<double>(shapes.size());
    // The matrix does not depend on the target, so one factorisation serves the first solution and
    // every refinement.
    const auto solver = normal.ldlt();
    // The spelled-out return type makes Eigen evaluate the result here; a deduced one would return
    // a lazy expression that refers to temporaries already gone.
    const auto solve = [&](const Eigen::VectorXd& wanted) -> Eigen::VectorXd
    {
        return solver.solve(basis.transpose() * wanted);
    };
    Eigen::VectorXd gains = solve(target);
    // Filters in series multiply their gains, so their decibels add.
    const auto cascadeAt = [&](const std::vector<DoubleBiquadCascade::Section>& sections, double f)
    {
        double sum = 0.0;
        for (const auto& s : sections)
            sum += decibelsAt(s, f, sampleRate);
        return sum;
    };
    Fit fit;
    // Three refinements and a last design: each of the first three rounds measures what the real
    // filters miss and solves for that remainder, which makes up for the ridge and for the basis
    // being linear only near 1 dB. The fourth builds the sections from the final gains and stops.
    for (int round = 0; round < 4; ++round)
    {
        fit.sections.clear();
        // The limit of 40 dB either way applies to the designed filter only; the gains themselves
        // go on accumulating.
        for (size_t k = 0; k < shapes.size(); ++k)
            fit.sections.push_back(
                design(shapes[k], std::clamp(gains[static_cast<Eigen::Index>(k)], -40.0, 40.0)));
        if (round == 3)
            break;
        Eigen::VectorXd residual(static_cast<Eigen::Index>(grid.size()));
        for (size_t i = 0; i < grid.size(); ++i)
            residual[static_cast<Eigen::Index>(i)] =
                target[static_cast<Eigen::Index>(i)] - cascadeAt(fit.sections, grid[i]);
        gains += solve(residual);
    }
    // At 48 kHz this is 20000 Hz, at 44.1 kHz 19845 Hz. The steps are half those of the fitting
    // grid, so ripple between its points is seen too. Filters plus response would be 0 dB for a
    // perfect correction, so the sum is the error itself.
    fit.checkedUpTo = std::min(20000.0, 0.45 * sampleRate);
    for (double f = 20.0; f <= fit.checkedUpTo; f *= std::pow(2.0, 1.0 / 96.0))
        fit.maximumErrorDecibels =
            std::max(fit.maximumErrorDecibels, std::abs(cascadeAt(fit.sections, f) + at(f)));
    return fit;
}
