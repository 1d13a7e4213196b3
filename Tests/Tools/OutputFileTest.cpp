// Where the analyser's outputs go: files replaced only when complete, links followed, pipes and
// devices written as they are, nothing else replaced; the interrupt registry never runs out silently.
#include "Output/OutputFile.h"
#include "Input/AnalysisError.h"
#include "Output/OutputPaths.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace
{
std::string write(const std::string& path, const std::string& text)
{
    OutputFile file(path);
    file.stream() << juce::String(text);
    file.commit();
    return text;
}

mode_t kindOf(const juce::File& file)
{
    struct stat status = {};
    return ::lstat(file.getFullPathName().toRawUTF8(), &status) == 0 ? (status.st_mode & S_IFMT) : 0;
}
} // namespace

TEST(OutputFile, OnlyRegularFilesAreReplacedAndEveryOtherKindIsKeptAsItIs)
{
    juce::TemporaryFile scratch;
    const auto folder = scratch.getFile();
    ASSERT_TRUE(folder.createDirectory());
    const auto at = [&](const char* name)
    {
        return folder.getChildFile(name);
    };

    // A link: what it points to is replaced, the link stays a link.
    ASSERT_TRUE(at("real.csv").replaceWithText("old"));
    ASSERT_EQ(::symlink("real.csv", at("link.csv").getFullPathName().toRawUTF8()), 0);
    write(at("link.csv").getFullPathName().toStdString(), "new");
    EXPECT_EQ(kindOf(at("link.csv")), S_IFLNK);
    EXPECT_EQ(at("real.csv").loadFileAsString(), "new");

    // A FIFO is written to, not replaced: a reader on the other end gets the text.
    ASSERT_EQ(::mkfifo(at("pipe.csv").getFullPathName().toRawUTF8(), 0600), 0);
    std::string received;
    std::thread reader(
        [&]
        {
            juce::FileInputStream in(at("pipe.csv"));
            received = in.readEntireStreamAsString().toStdString();
        });
    write(at("pipe.csv").getFullPathName().toStdString(), "through the pipe");
    reader.join();
    EXPECT_EQ(received, "through the pipe");
    EXPECT_EQ(kindOf(at("pipe.csv")), S_IFIFO);

    // A character device of our own (the null device's numbers) is written to; a block device of
    // our own and a folder are refused and stay.
    const bool canMakeNodes =
        ::mknod(at("null.csv").getFullPathName().toRawUTF8(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    if (canMakeNodes)
    {
        write(at("null.csv").getFullPathName().toStdString(), "gone");
        EXPECT_EQ(kindOf(at("null.csv")), S_IFCHR);
        ASSERT_EQ(::mknod(at("block.csv").getFullPathName().toRawUTF8(), S_IFBLK | 0600, makedev(7, 200)), 0);
        EXPECT_THROW(write(at("block.csv").getFullPathName().toStdString(), "x"), AnalysisError);
        EXPECT_EQ(kindOf(at("block.csv")), S_IFBLK);
    }
    ASSERT_TRUE(at("folder.csv").createDirectory());
    EXPECT_THROW(write(at("folder.csv").getFullPathName().toStdString(), "x"), AnalysisError);
    EXPECT_TRUE(at("folder.csv").isDirectory());

    // Nothing else was left in the folder (no temporary files).
    const auto left = folder.findChildFiles(juce::File::findFilesAndDirectories, false, "*");
    EXPECT_EQ(left.size(), canMakeNodes ? 6 : 4);
    folder.deleteRecursively();
    if (!canMakeNodes)
        GTEST_SKIP()
            << "device nodes cannot be made here (mknod needs root); links, FIFOs and folders were checked";
}

TEST(OutputFile, TheInterruptRegistryIsFreedOnEveryPathAndAFullOneIsAnError)
{
    juce::TemporaryFile scratch;
    const auto folder = scratch.getFile();
    ASSERT_TRUE(folder.createDirectory());
    // Outputs that cannot be opened (their folder does not exist), more of them than the registry
    // holds: each fails for its own reason, and none keeps a slot.
    for (int i = 0; i < OutputFile::maxTemporaries + 10; ++i)
    {
        try
        {
            OutputFile file(
                folder.getChildFile("missing").getChildFile("out.csv").getFullPathName().toStdString());
            ADD_FAILURE() << "opened an output in a missing folder";
        }
        catch (const AnalysisError& error)
        {
            ASSERT_TRUE(juce::String(error.what()).contains("cannot be written")) << error.what();
        }
    }

    // A full registry: every slot in flight, one more is refused with a reason.
    std::vector<std::unique_ptr<OutputFile>> open;
    for (int i = 0; i < OutputFile::maxTemporaries; ++i)
        open.push_back(std::make_unique<OutputFile>(
            folder.getChildFile("out" + juce::String(i) + ".csv").getFullPathName().toStdString()));
    try
    {
        OutputFile one(folder.getChildFile("one-more.csv").getFullPathName().toStdString());
        ADD_FAILURE() << "a full registry took another output";
    }
    catch (const AnalysisError& error)
    {
        EXPECT_TRUE(juce::String(error.what()).contains("too many outputs in flight")) << error.what();
    }
    open.pop_back();
    EXPECT_NO_THROW(OutputFile(folder.getChildFile("one-more.csv").getFullPathName().toStdString()));
    open.clear();
    folder.deleteRecursively();
}

TEST(OutputPaths, PictureSizesAreReadAsCheckedWholeNumbers)
{
    const struct
    {
        const char* text;
        bool valid;
        int width, height;
    } cases[] = {
        {"952x352", true, 952, 352},
        {"16X8192", true, 16, 8192},
        {"99999999999999999999x100", false, 0, 0}, // beyond int: refused, not undefined
        {"100x99999999999999999999", false, 0, 0},
        {"-16x16", false, 0, 0},
        {"+16x16", false, 0, 0},
        {"16x", false, 0, 0},
        {"x16", false, 0, 0},
        {"16x16x", false, 0, 0},
        {" 16x16", false, 0, 0},
        {"15x16", false, 0, 0},
        {"8193x16", false, 0, 0},
    };
    for (const auto& c : cases)
    {
        int width = -1, height = -1;
        EXPECT_EQ(OutputPaths::parsePictureSize(c.text, width, height), c.valid) << c.text;
        if (c.valid)
        {
            EXPECT_EQ(width, c.width) << c.text;
            EXPECT_EQ(height, c.height) << c.text;
        }
    }
}

TEST(OutputPaths, NamesTellInputsInOtherFoldersApartAndNoOutputIsAnInput)
{
    const juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    ASSERT_TRUE(folder.getChildFile("day1").createDirectory());
    ASSERT_TRUE(folder.getChildFile("day2").createDirectory());
    const auto root = folder.getFullPathName().toStdString();
    const std::vector<std::string> inputs = {root + "/day1/rec001.wav", root + "/day2/rec001.wav"};
    for (const auto& input : inputs)
        ASSERT_TRUE(juce::File(input).replaceWithText("audio"));

    EXPECT_EQ(OutputPaths::expand("out/{dir}-{name}.json", inputs[1]), "out/day2-rec001.json");
    EXPECT_EQ(OutputPaths::expand("out/{path}.json", inputs[1], root), "out/day2/rec001.json");
    EXPECT_EQ(OutputPaths::relativeTo(inputs[0], root + "/day2"), std::nullopt);

    // The same name in two folders: refused by {name} alone, with the way out named.
    const auto clash = OutputPaths::findConflict(inputs, {"out/{name}.json"});
    ASSERT_TRUE(clash.has_value());
    EXPECT_NE(clash->find("{dir}"), std::string::npos) << *clash;
    EXPECT_NE(clash->find("{path}"), std::string::npos) << *clash;
    EXPECT_EQ(OutputPaths::findConflict(inputs, {"out/{dir}-{name}.json"}), std::nullopt);
    EXPECT_EQ(OutputPaths::findConflict(inputs, {"out/{path}.json"}, root), std::nullopt);
    EXPECT_TRUE(OutputPaths::findConflict(inputs, {"out/{path}.json"}).has_value()) << "{path} needs a root";
    EXPECT_TRUE(OutputPaths::findConflict(inputs, {"out/{path}.json"}, root + "/day1").has_value())
        << "an input outside the root";

    // An output that is the input under another name (a hard link here; a bind mount alike): the
    // paths differ, the file is the same.
    const auto link = root + "/day1/rec001-summary.json";
    ASSERT_EQ(::link(inputs[0].c_str(), link.c_str()), 0);
    const auto same = OutputPaths::findConflict({inputs[0]}, {root + "/day1/{name}-summary.json"});
    ASSERT_TRUE(same.has_value());
    EXPECT_NE(same->find("the same file"), std::string::npos) << *same;
    folder.deleteRecursively();
}
