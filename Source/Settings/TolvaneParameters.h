/*
 * Holds constants only, inline so that the files including this header share one definition of
 * each; a changed range must still contain its default, as 50 lies within 10 to 500.
 */
#pragma once

/** Ids, names and ranges of the two host parameters. */
namespace TolvaneParameters
{
inline constexpr const char* stateType = "TolvaneSettings";

inline constexpr const char* rmsTimeId = "time";
inline constexpr const char* rmsTimeName = "Time";
inline constexpr float rmsTimeMinimum = 10.0f;
inline constexpr float rmsTimeMaximum = 500.0f;
inline constexpr float rmsTimeDefault = 50.0f;

inline constexpr const char* resolutionId = "res";
inline constexpr const char* resolutionName = "Res";
inline constexpr float resolutionMinimum = 0.0f;
inline constexpr float resolutionMaximum = 7.0f;
inline constexpr float resolutionDefault = 1.0f;
} // namespace TolvaneParameters
