#include "OutputFile.h"

#include "AnalysisError.h"

namespace
{
juce::File resolve(const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(path));
}
} // namespace

OutputFile::OutputFile(const std::string& targetPath)
    : target(targetPath), temporary(resolve(targetPath), juce::TemporaryFile::useHiddenFile)
{
    if (resolve(targetPath).isDirectory())
        throw AnalysisError(target + ": is a folder, not a file");
    output = std::make_unique<juce::FileOutputStream>(temporary.getFile());
    if (output->failedToOpen())
        throw AnalysisError(target + ": cannot be written (" +
                            output->getStatus().getErrorMessage().toStdString() + ")");
}

OutputFile::~OutputFile() = default;

void OutputFile::commit()
{
    output->flush();
    const bool writeFailed = output->getStatus().failed();
    output.reset();
    if (writeFailed || !temporary.overwriteTargetFileWithTemporary())
        throw AnalysisError(target + ": cannot be written");
}
