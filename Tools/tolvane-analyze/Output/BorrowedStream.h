#pragma once

#include <juce_core/juce_core.h>

/** Hands a writer that deletes the stream it is given (the framework's audio format writers) an
    output file's stream without giving it away: the output file keeps its own, to commit it, and
    the writer is deleted whole. */
class BorrowedStream : public juce::OutputStream
{
public:
    explicit BorrowedStream(juce::OutputStream& target) : to(target) {}
    void flush() override { to.flush(); }
    bool setPosition(juce::int64 position) override { return to.setPosition(position); }
    juce::int64 getPosition() override { return to.getPosition(); }
    bool write(const void* data, size_t bytes) override { return to.write(data, bytes); }

private:
    juce::OutputStream& to;
};
