// The window test's entry point. It prepares X11 the way a plug-in host does before it opens a
// plug-in window: thread support on, and an error handler that reports errors instead of ending the
// process (Xlib's default). Under Xvfb without a window manager, some window-manager atoms do not
// exist and the framework's requests that name them fail harmlessly.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>

/** X errors reported so far; the tests read it. */
std::atomic<int> xErrorCount{0};

namespace
{
int reportXError(Display*, XErrorEvent* event)
{
    ++xErrorCount;
    std::fprintf(stderr, "X error %d (request %d) reported\n", event->error_code, event->request_code);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    XInitThreads();
    XSetErrorHandler(reportXError);
    ::testing::InitGoogleTest(&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
