// The built standalone program, started as a user would (own HOME, a JACK
// dummy server, Xvfb), closed through its window's close request.
#include "StandaloneTestSupport.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace standalone_tests;

namespace
{
// Atoms that a window manager would normally create; JUCE only looks them up.
void internWindowManagerAtoms (Display* d)
{
    for (auto* name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING", "WM_STATE" })
        XInternAtom (d, name, False);

    XFlush (d);
}

long windowPid (Display* d, ::Window w)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    long pid = -1;

    if (XGetWindowProperty (d, w, XInternAtom (d, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                            &type, &format, &count, &after, &data) == Success && data != nullptr)
    {
        if (count == 1 && format == 32)
            pid = (long) *reinterpret_cast<unsigned long*> (data);

        XFree (data);
    }

    return pid;
}

// A shown window of the given title, of the given process only: other test
// programs share the X server and may show windows of the same name.
::Window findWindowNamed (Display* d, ::Window w, const std::string& title, long pid)
{
    XTextProperty prop {};
    XWindowAttributes attributes {};

    // Only shown windows: a window can be replaced while it is being set up
    // (switching to the system title bar makes a new one).
    if (XGetWindowAttributes (d, w, &attributes) && attributes.map_state == IsViewable
        && XGetWMName (d, w, &prop) && prop.value != nullptr)
    {
        const bool match = title == std::string (reinterpret_cast<const char*> (prop.value), prop.nitems)
                            && windowPid (d, w) == pid;
        XFree (prop.value);

        if (match)
            return w;
    }

    ::Window root, parent, *children = nullptr;
    unsigned int n = 0;
    ::Window found = 0;

    if (XQueryTree (d, w, &root, &parent, &children, &n))
    {
        for (unsigned int i = 0; i < n && found == 0; ++i)
            found = findWindowNamed (d, children[i], title, pid);

        if (children != nullptr)
            XFree (children);
    }

    return found;
}

void askWindowToClose (Display* d, ::Window w)
{
    XEvent ev {};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom (d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long) XInternAtom (d, "WM_DELETE_WINDOW", False);
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent (d, w, False, NoEventMask, &ev);
    XFlush (d);
}

juce::Point<int> windowPosition (Display* d, ::Window w)
{
    int x = 0, y = 0;
    ::Window child;
    XTranslateCoordinates (d, w, DefaultRootWindow (d), 0, 0, &x, &y, &child);
    return { x, y };
}

class RunningApp
{
public:
    RunningApp (const std::string& path, const juce::File& home, const juce::File& log)
    {
        std::vector<std::string> env;

        for (char** e = environ; *e != nullptr; ++e)
        {
            const std::string entry (*e);

            if (entry.rfind ("HOME=", 0) != 0)
                env.push_back (entry);
        }

        env.push_back ("HOME=" + home.getFullPathName().toStdString());

        std::vector<char*> envp, argv;

        for (auto& e : env)
            envp.push_back (e.data());

        envp.push_back (nullptr);
        std::string program = path;
        argv.push_back (program.data());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        const auto logPath = log.getFullPathName().toStdString();
        posix_spawn_file_actions_addopen (&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);

        if (posix_spawn (&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;

        posix_spawn_file_actions_destroy (&actions);
    }

    ~RunningApp()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
    }

    // The exit code once the program has ended, or -1 after the timeout.
    int waitForExit (int timeoutMs)
    {
        for (int waited = 0; pid > 0 && waited < timeoutMs; waited += 20)
        {
            int status = 0;

            if (waitpid (pid, &status, WNOHANG) == pid)
            {
                pid = -1;
                return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
            }

            juce::Thread::sleep (20);
        }

        return -1;
    }

    bool isRunning() const { return pid > 0; }
    long getPid() const    { return (long) pid; }

private:
    pid_t pid = -1;
};

template <typename Condition>
bool waitFor (Condition c, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 20)
    {
        if (c())
            return true;

        juce::Thread::sleep (20);
    }

    return c();
}

struct AppUnderTest
{
    std::string path;
    std::string jackClientName;
    bool passThrough; // the test product returns its input unchanged
    std::string title = "Brontel Z9300";                                  // main window title
    std::string settingsPath = ".config/Brontel Z9300/Brontel Z9300.settings"; // below HOME
    bool resizableEditor = true;   // a product editor with size limits (not the generic one)
    std::string stateTag = "Z9300_Preset";                                // root element of its state
};

// CTest lists a case by its product, not by a dump of the row's bytes.
void PrintTo (const AppUnderTest& app, std::ostream* os) { *os << app.title; }

class StandaloneProgram : public ::testing::TestWithParam<AppUnderTest>
{
protected:
    void SetUp() override
    {
        display = XOpenDisplay (nullptr);
        ASSERT_NE (display, nullptr) << "needs an X server (xvfb-run)";
        internWindowManagerAtoms (display);
        ASSERT_TRUE (server.isReady());

        home = juce::File::createTempFile ("home");
        home.createDirectory();
        log = home.getChildFile ("app.log");
    }

    void TearDown() override
    {
        if (display != nullptr)
            XCloseDisplay (display);

        home.deleteRecursively();
    }

    juce::File settingsFile() const
    {
        return home.getChildFile (GetParam().settingsPath);
    }

    // Read as the program reads it (values holding XML are stored as
    // elements and come back as single-line text).
    std::unique_ptr<juce::PropertiesFile> readSettings() const
    {
        if (! settingsFile().existsAsFile())
            return nullptr;

        return std::make_unique<juce::PropertiesFile> (settingsFile(), juce::PropertiesFile::Options());
    }

    static juce::String valueOf (const juce::PropertiesFile& props, const juce::String& key)
    {
        return props.getValue (key);
    }

    static bool hasKey (const juce::PropertiesFile& props, const juce::String& key)
    {
        return props.containsKey (key);
    }

    ::Window shown (long pid, const char* title)
    {
        return findWindowNamed (display, DefaultRootWindow (display), title, pid);
    }

    ::Window waitForMainWindow (long pid)
    {
        ::Window w = 0;
        waitFor ([&] { return (w = shown (pid, GetParam().title.c_str())) != 0; }, 20000);
        return w;
    }

    // Asks again now and then: a request that arrives while the program is
    // still mapping its window can go unseen.
    int closeAndWait (RunningApp& run, ::Window)
    {
        const auto pid = run.getPid();

        for (int attempt = 0; attempt < 40; ++attempt)
        {
            if (auto window = shown (pid, GetParam().title.c_str()))
                askWindowToClose (display, window);

            const auto code = run.waitForExit (500);

            if (code != -1)
                return code;
        }

        return -1;
    }

    // Waits for the program's two inputs and two outputs and connects the
    // probe to them; the ports exist a moment before the client is active.
    ::testing::AssertionResult connectProbe (JackProbeClient& jack)
    {
        const auto& name = GetParam().jackClientName;

        if (! waitFor ([&] { return jack.portsOf (name, true).size() == 2 && jack.portsOf (name, false).size() == 2; }, 20000))
            return ::testing::AssertionFailure() << "no ports of " << name << "\n" << log.loadFileAsString();

        const auto ins = jack.portsOf (name, true);
        const auto outs = jack.portsOf (name, false);

        if (ins.size() != 2 || outs.size() != 2)
            return ::testing::AssertionFailure() << "the ports of " << name << " went away";

        for (int i = 0; i < 2; ++i)
            if (! waitFor ([&] { return jack.connectOutputTo (i, ins[(size_t) i]); }, 5000)
                || ! waitFor ([&] { return jack.connectInputFrom (i, outs[(size_t) i]); }, 5000))
                return ::testing::AssertionFailure() << "cannot connect to " << name;

        return ::testing::AssertionSuccess();
    }

    JackDummyServer server;
    Display* display = nullptr;
    juce::File home, log;
};
} // namespace

TEST_P (StandaloneProgram, RunsOnJackQuitsCleanlyAndRestoresItsSettingsOnTheNextStart)
{
    const auto& app = GetParam();
    JackProbeClient jack;
    ASSERT_TRUE (jack.isOpen());

    // First start: empty HOME, so default device (JACK, the only one with
    // devices here), input muted.
    long firstPid = -1;
    {
        RunningApp run (app.path, home, log);
        ASSERT_TRUE (run.isRunning());
        firstPid = run.getPid();

        const auto window = waitForMainWindow (run.getPid());
        ASSERT_NE (window, 0u) << log.loadFileAsString();

        ASSERT_TRUE (connectProbe (jack));

        // Muted: the sine played into the program does not come back (measured
        // once a circuit's own start-up transient from silence has died away).
        jack.resetMeasurement();
        ASSERT_TRUE (waitFor ([&] { return jack.blocks.load() > 40; }, 10000));
        jack.resetMeasurement();
        ASSERT_TRUE (waitFor ([&] { return jack.blocks.load() > 40; }, 10000));
        EXPECT_LT (jack.peak.load(), 1.0e-4f);

        // The feedback question is up (the program asks at every muted start).
        EXPECT_TRUE (waitFor ([&] { return shown (run.getPid(), "Feedback Loop Prevention") != 0; }, 5000));

        EXPECT_EQ (closeAndWait (run, window), 0) << log.loadFileAsString();
    }

    // JACK and the X server drop a finished program's client and windows on
    // their own time; a second client of the same name would be renamed.
    EXPECT_TRUE (waitFor ([&] { return jack.portsOf (app.jackClientName, true).empty()
                                    && jack.portsOf (app.jackClientName, false).empty(); }, 10000));
    // The X server drops a finished program's windows on its own time.
    EXPECT_TRUE (waitFor ([&] { return shown (firstPid, GetParam().title.c_str()) == 0
                                    && shown (firstPid, "Feedback Loop Prevention") == 0; }, 5000));

    auto settings = readSettings();
    ASSERT_NE (settings, nullptr) << settingsFile().getFullPathName();

    for (auto* key : { "filterState", "audioSetup", "shouldMuteInput", "windowX", "windowY" })
        EXPECT_TRUE (hasKey (*settings, key)) << key;

    // No device was chosen by the user, so there is no setup to keep.
    EXPECT_EQ (valueOf (*settings, "audioSetup"), juce::String());
    EXPECT_EQ (valueOf (*settings, "shouldMuteInput"), "1");
    const auto firstState = valueOf (*settings, "filterState");
    EXPECT_TRUE (firstState.containsChar ('.'));

    // What a user would have changed before quitting last time: the input
    // unmuted, the window moved, a different processor state.
    juce::String stateToRestore = firstState;

    if (app.passThrough)
    {
        ProbeProcessor p;
        p.drive->setValue (p.drive->range.convertTo0to1 (8.0f));
        p.setCurrentPresetName ("Restored");
        juce::MemoryBlock chunk;
        p.getStateInformation (chunk);
        stateToRestore = chunk.toBase64Encoding();
    }

    {
        juce::PropertiesFile::Options o;
        juce::PropertiesFile props (settingsFile(), o);
        props.setValue ("shouldMuteInput", false);
        props.setValue ("windowX", 60);
        props.setValue ("windowY", 50);
        props.setValue ("filterState", stateToRestore);
        props.setValue ("audioSetup", "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" audioInputDeviceName=\"system\" audioDeviceRate=\"48000.0\"/>");
        ASSERT_TRUE (props.save());
    }

    // Second start: everything comes back.
    {
        RunningApp run (app.path, home, log);
        const auto window = waitForMainWindow (run.getPid());
        ASSERT_NE (window, 0u) << log.loadFileAsString();
        const auto shownAt = [&] { return windowPosition (display, shown (run.getPid(), GetParam().title.c_str())); };
        EXPECT_TRUE (waitFor ([&] { return shownAt() == juce::Point<int> (60, 50); }, 5000)) << shownAt().toString();

        ASSERT_TRUE (connectProbe (jack));

        // Unmuted and no question; the processor's output comes back.
        jack.resetMeasurement();
        ASSERT_TRUE (waitFor ([&] { return jack.blocks.load() > 40; }, 10000));

        if (app.passThrough)
            EXPECT_NEAR (jack.peak.load(), 0.5f, 0.01f);
        else
            EXPECT_GT (jack.peak.load(), 1.0e-3f);

        EXPECT_EQ (shown (run.getPid(), "Feedback Loop Prevention"), 0u);

        EXPECT_EQ (closeAndWait (run, window), 0) << log.loadFileAsString();
    }

    settings = readSettings();
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (valueOf (*settings, "shouldMuteInput"), "0");
    EXPECT_TRUE (valueOf (*settings, "audioSetup").startsWith ("<DEVICESETUP deviceType=\"JACK\"")) << settingsFile().loadFileAsString();
    EXPECT_EQ (valueOf (*settings, "windowX"), "60");
    EXPECT_EQ (valueOf (*settings, "windowY"), "50");

    if (app.passThrough)
    {
        // The restored state was applied, and written back on quitting.
        juce::MemoryBlock chunk;
        ASSERT_TRUE (chunk.fromBase64Encoding (valueOf (*settings, "filterState")));
        ProbeProcessor p;
        p.setStateInformation (chunk.getData(), (int) chunk.getSize());
        EXPECT_EQ (p.getCurrentPresetName(), "Restored");
        EXPECT_NEAR (p.drive->getRawValue(), 8.0f, 1.0e-4f);
    }
    else
    {
        EXPECT_EQ (valueOf (*settings, "filterState"), stateToRestore);
    }
}

// A stored setup asking for 1 Hz (without naming a device, as a hand-written
// file does): the program opens the device at its own rate and processes.
TEST_P (StandaloneProgram, AStoredRateOfOneHertzStillOpensTheAudio)
{
    const auto& app = GetParam();
    JackProbeClient jack;
    ASSERT_TRUE (jack.isOpen());

    {
        juce::PropertiesFile props (settingsFile(), juce::PropertiesFile::Options());
        props.setValue ("shouldMuteInput", false);
        props.setValue ("audioSetup", "<DEVICESETUP deviceType=\"JACK\" audioDeviceRate=\"1\"/>");
        ASSERT_TRUE (props.save());
    }

    {
        RunningApp run (app.path, home, log);
        const auto window = waitForMainWindow (run.getPid());
        ASSERT_NE (window, 0u) << log.loadFileAsString();

        ASSERT_TRUE (connectProbe (jack));

        // The products' output builds up over the first blocks.
        jack.resetMeasurement();
        EXPECT_TRUE (waitFor ([&] { return jack.peak.load() > (app.passThrough ? 0.49f : 1.0e-3f); }, 20000))
            << jack.peak.load() << " after " << jack.blocks.load() << " blocks";

        EXPECT_EQ (closeAndWait (run, window), 0) << log.loadFileAsString();
    }

    auto settings = readSettings();
    ASSERT_NE (settings, nullptr);
    EXPECT_FALSE (valueOf (*settings, "audioSetup").contains ("audioDeviceRate=\"1\"")) << valueOf (*settings, "audioSetup");
}

TEST_P (StandaloneProgram, InterruptAndTerminateSignalsQuitThroughTheNormalPathAndSaveTheState)
{
    const auto& app = GetParam();

    struct Row { const char* name; int signalNumber; };
    const Row rows[] = { { "SIGINT (Ctrl-C)", SIGINT }, { "SIGTERM", SIGTERM } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        settingsFile().deleteFile();

        RunningApp run (app.path, home, log);
        ASSERT_TRUE (run.isRunning());
        const auto pid = run.getPid();
        ASSERT_NE (waitForMainWindow (pid), 0u) << log.loadFileAsString();

        // The feedback question of a muted start is up: the quit dismisses it.
        EXPECT_TRUE (waitFor ([&] { return shown (pid, "Feedback Loop Prevention") != 0; }, 5000));

        ::kill ((pid_t) pid, row.signalNumber);
        EXPECT_EQ (run.waitForExit (20000), 0) << log.loadFileAsString();

        auto settings = readSettings();
        ASSERT_NE (settings, nullptr) << settingsFile().getFullPathName();

        for (auto* key : { "filterState", "audioSetup", "shouldMuteInput", "windowX", "windowY" })
            EXPECT_TRUE (hasKey (*settings, key)) << key;

        EXPECT_TRUE (valueOf (*settings, "filterState").containsChar ('.'));
        EXPECT_TRUE (waitFor ([&] { return shown (pid, GetParam().title.c_str()) == 0; }, 5000));
    }
}

TEST_P (StandaloneProgram, ARestoredWindowLargerThanTheScreenOpensWithinIt)
{
    const auto& app = GetParam();

    if (app.passThrough || ! app.resizableEditor)
        GTEST_SKIP() << "a generic editor has a fixed size";

    const auto screenWidth = DisplayWidth (display, DefaultScreen (display));
    const auto screenHeight = DisplayHeight (display, DefaultScreen (display));

    if (screenWidth < 1280 || screenHeight < 800)
        GTEST_SKIP() << "needs a screen of at least 1280 x 800 (xvfb-run -s \"-screen 0 1920x1080x24\")";

    // A state saved with an absurd size, as a damaged file or another machine leaves it.
    juce::XmlElement state (juce::String (app.stateTag));
    state.setAttribute ("presetName", "Wide");
    state.setAttribute ("majorVersion", 1);
    state.setAttribute ("minorVersion", 3);
    state.setAttribute ("CurrentWidth", 4000);
    state.setAttribute ("CurrentHeight", 2250);
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (state, chunk);

    {
        juce::PropertiesFile props (settingsFile(), juce::PropertiesFile::Options());
        props.setValue ("filterState", chunk.toBase64Encoding());
        props.setValue ("shouldMuteInput", false);
        ASSERT_TRUE (props.save());
    }

    RunningApp run (app.path, home, log);
    const auto window = waitForMainWindow (run.getPid());
    ASSERT_NE (window, 0u) << log.loadFileAsString();

    const juce::Rectangle<int> screen (0, 0, screenWidth, screenHeight);
    const auto boundsNow = [&]
    {
        XWindowAttributes attributes {};
        const auto w = shown (run.getPid(), GetParam().title.c_str());

        if (w == 0 || ! XGetWindowAttributes (display, w, &attributes))
            return juce::Rectangle<int>();

        const auto at = windowPosition (display, w);
        return juce::Rectangle<int> (at.x, at.y, attributes.width, attributes.height);
    };

    // The window is mapped small and then takes its size: wait for it.
    EXPECT_TRUE (waitFor ([&] { const auto b = boundsNow(); return screen.contains (b) && b.getWidth() > screenWidth / 2; }, 10000))
        << boundsNow().toString();

    EXPECT_EQ (closeAndWait (run, window), 0) << log.loadFileAsString();
}

static std::vector<AppUnderTest> appsUnderTest()
{
    std::vector<AppUnderTest> apps { { SK_STANDALONE_TESTAPP, "JUCEJack", true } };
   #ifdef SK_BRONTEL_STANDALONE
    apps.push_back ({ SK_BRONTEL_STANDALONE, "Brontel Z9300", false });
   #endif
   #ifdef SK_MORREL_STANDALONE
    apps.push_back ({ SK_MORREL_STANDALONE, "Dravik Morrel", false, "Dravik Morrel",
                      ".config/Sonderik/Dravik Morrel.settings", true, "Morrel_Preset" });
   #endif
    return apps;
}

INSTANTIATE_TEST_SUITE_P (Apps, StandaloneProgram, ::testing::ValuesIn (appsUnderTest()),
                          [] (const auto& instance)
                          {
                              if (instance.index == 0)
                                  return std::string ("TestProduct");

                              return juce::String (instance.param.title).removeCharacters (" ").toStdString();
                          });
