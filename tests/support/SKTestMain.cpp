#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Every test program runs with HOME in a fresh temporary folder, so the user's
// documents and settings folders are never touched. TMPDIR points inside it:
// CTest runs each test case as its own process, in parallel, so scratch
// folders with fixed names in a shared /tmp would be shared between cases.
int main (int argc, char** argv)
{
    std::string home = "/tmp/sk-test-home-XXXXXX";
    if (mkdtemp (home.data()) == nullptr)
        return 2;

    setenv ("HOME", home.c_str(), 1);

    const auto tmp = home + "/tmp";
    if (mkdir (tmp.c_str(), 0700) != 0)
        return 2;
    setenv ("TMPDIR", tmp.c_str(), 1);
    unsetenv ("XDG_DOCUMENTS_DIR");
    unsetenv ("XDG_CONFIG_HOME");

    ::testing::InitGoogleTest (&argc, argv);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    if (std::getenv ("SK_KEEP_TEST_HOME") == nullptr)
        juce::File (home).deleteRecursively();

    return result;
}
