/*
 * Lets a test follow audio through the standalone host and a real JACK server without sound
 * hardware. JackDummyServer starts the server and publishes its name in the environment, so it has
 * to exist before the host's device or a JackProbeClient connects, and should outlive both. The
 * probe client plays a sine into the ports a test connects it to, ProbeProcessor notes what
 * arrives inside the host, and the client measures what comes back. Both do this on the audio
 * thread and hand their results to the test through atomics. makeTestProperties stands apart and
 * supplies a settings file.
 */
#pragma once

#include "SK_StandaloneFilterWindow.h"
#include "TestProcessor.h"

#include <jack/jack.h>

#include <array>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "MessagePump.h"

namespace standalone_tests
{

using sktest::pumpUntil;
using sktest::pumpFor;

// The pass-through test product, recording what the host hands it.
class ProbeProcessor : public TestProcessor
{
public:
    // Registers itself so a test can find a processor that the host created on its own.
    ProbeProcessor()  { lastCreated = this; ++numCreated; }
    // Clears the pointer only if it still refers to this object: with A and then B created,
    // destroying A leaves it at B. Destroying B sets it to null and does not bring A back.
    ~ProbeProcessor() override { if (lastCreated == this) lastCreated = nullptr; }

    void prepareToPlay (double rate, int block) override
    {
        preparedRate = rate;
        preparedBlock = block;
    }

    using TestProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        const auto n = numBlocks.load();

        // The array has a fixed size, so recording allocates nothing on the audio thread. After 64
        // blocks the sizes are dropped while numBlocks goes on counting.
        if (n < (int) blockSizes.size())
            blockSizes[(size_t) n] = buffer.getNumSamples();

        float peak = 0.0f;

        // The buffer is only read. JUCE passes input and output in the same channels, so leaving
        // it untouched sends the input through.
        for (int ch = 0; ch < getTotalNumInputChannels(); ++ch)
            peak = juce::jmax (peak, buffer.getMagnitude (ch, 0, buffer.getNumSamples()));

        lastInputPeak = peak;

        if (peak > 0.0f)
            ++blocksWithInput;

        // Stored after the size has been written, so a reader that sees n + 1 also sees entry n.
        numBlocks = n + 1;
    }

    void resetCounters()
    {
        // blockSizes keeps its old entries; getBlockSizes hides them because it copies no further
        // than numBlocks.
        numBlocks = 0;
        blocksWithInput = 0;
        lastInputPeak = 0.0f;
    }

    std::vector<int> getBlockSizes() const
    {
        // Capped at the array's length: after 100 blocks this returns the first 64 sizes.
        return { blockSizes.begin(), blockSizes.begin() + juce::jmin ((int) blockSizes.size(), numBlocks.load()) };
    }

    static inline std::atomic<ProbeProcessor*> lastCreated { nullptr };
    static inline std::atomic<int> numCreated { 0 };

    std::array<int, 64> blockSizes {};
    std::atomic<int> numBlocks { 0 }, blocksWithInput { 0 };
    std::atomic<float> lastInputPeak { 0.0f };
    std::atomic<double> preparedRate { 0.0 };
    std::atomic<int> preparedBlock { 0 };
};

// A JACK server with the dummy backend on its own name, for the length of a
// test. Clients in this process (the holder's device, the test's own client)
// reach it through JACK_DEFAULT_SERVER.
class JackDummyServer
{
public:
    explicit JackDummyServer (int sampleRate = 48000, int period = 512)
    {
        static int counter = 0;
        // The process id separates test programs running in parallel, and the counter separates
        // servers started one after another in the same process.
        name = "sk-standalone-" + std::to_string (getpid()) + "-" + std::to_string (++counter);
        // Set before the spawn, because the server receives this process's environment too. A
        // client that names no server connects to this one.
        setenv ("JACK_DEFAULT_SERVER", name.c_str(), 1);
        setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);
        // Keeps a client that finds no server from launching one of its own, which would hide a
        // failed start.
        setenv ("JACK_NO_START_SERVER", "1", 1);

        const auto rate = std::to_string (sampleRate);
        const auto periodText = std::to_string (period);
        // A long client time-out: a loaded machine (tests run in parallel) is slow
        // to answer, and a client that misses it is thrown out.
        std::vector<std::string> args { "jackd", "--no-realtime", "-t", "10000", "-n", name, "-d", "dummy",
                                        "-r", rate, "-p", periodText, "-C", "2", "-P", "2" };
        std::vector<char*> argv;

        // argv points into the strings in args, so args must stay alive and unchanged until the
        // spawn has returned.
        for (auto& a : args)
            argv.push_back (a.data());

        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        // Sends the server's standard output and error to /dev/null, away from the test's own
        // output.
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);

        // With pid at -1 both the wait below and the shutdown in the destructor are skipped, and
        // ready stays false.
        if (posix_spawnp (&pid, "jackd", &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;

        posix_spawn_file_actions_destroy (&actions);

        // Ready once a client can connect.
        for (int i = 0; i < 200 && pid > 0; ++i)
        {
            jack_status_t status;

            // A successful spawn only means that the process exists, so a short-lived client
            // proves that the server answers. 200 tries with 25 ms between them allow about 5
            // seconds plus the time the calls take.
            if (auto* c = jack_client_open ("sk-probe", JackNoStartServer, &status))
            {
                jack_client_close (c);
                ready = true;
                break;
            }

            juce::Thread::sleep (25);
        }
    }

    ~JackDummyServer()
    {
        // The check matters because kill with -1 would signal every process the user may signal.
        if (pid > 0)
        {
            ::kill (pid, SIGTERM);
            int status = 0;
            // Waits for the server to exit, which also collects the child so that no zombie
            // remains.
            waitpid (pid, &status, 0);
        }

        unsetenv ("JACK_DEFAULT_SERVER");
    }

    bool isReady() const noexcept        { return ready; }
    const std::string& getName() const   { return name; }

private:
    std::string name;
    pid_t pid = -1;
    bool ready = false;
};

// A JACK client of the test: plays a sine into chosen ports and measures
// what comes back on its inputs.
class JackProbeClient
{
public:
    JackProbeClient()
    {
        jack_status_t status;
        client = jack_client_open ("sk-test-probe", JackNoStartServer, &status);

        // Leaves the client null when no server answers. Check isOpen before using the other
        // methods, which pass the client to JACK unchecked.
        if (client == nullptr)
            return;

        for (int i = 0; i < 2; ++i)
        {
            outs[(size_t) i] = jack_port_register (client, ("out_" + std::to_string (i + 1)).c_str(),
                                                   JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
            ins[(size_t) i]  = jack_port_register (client, ("in_" + std::to_string (i + 1)).c_str(),
                                                   JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        }

        // The callback and both port arrays are in place before activation, since JACK may call
        // process as soon as the client is active.
        jack_set_process_callback (client, process, this);
        jack_activate (client);
    }

    ~JackProbeClient()
    {
        if (client != nullptr)
        {
            // Stops the callbacks first, because process uses this object through its raw pointer.
            jack_deactivate (client);
            jack_client_close (client);
        }
    }

    bool isOpen() const noexcept { return client != nullptr; }

    // Ports of another client, by direction.
    std::vector<std::string> portsOf (const std::string& clientName, bool inputs) const
    {
        std::vector<std::string> result;
        // JACK treats the pattern as a regular expression. The anchor and the colon make it match
        // the whole client name, so "app" finds neither "myapp:in" nor "app2:in".
        const auto pattern = "^" + clientName + ":";

        // The direction is that of the other client: its input ports are the ones it receives on.
        // No match gives null and so an empty list.
        if (auto** names = jack_get_ports (client, pattern.c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                           inputs ? JackPortIsInput : JackPortIsOutput))
        {
            for (int i = 0; names[i] != nullptr; ++i)
                result.push_back (names[i]);

            jack_free (names);
        }

        return result;
    }

    std::vector<std::string> clientsWithPorts() const
    {
        std::vector<std::string> result;

        if (auto** names = jack_get_ports (client, nullptr, JACK_DEFAULT_AUDIO_TYPE, 0))
        {
            for (int i = 0; names[i] != nullptr; ++i)
            {
                std::string n (names[i]);
                // Full port names read "client:port", so "system:playback_1" yields "system".
                // Clients with several ports are added once, in order of first appearance.
                auto c = n.substr (0, n.find (':'));

                if (std::find (result.begin(), result.end(), c) == result.end())
                    result.push_back (c);
            }

            jack_free (names);
        }

        return result;
    }

    bool connectOutputTo (int index, const std::string& port)
    {
        // JACK expects the source first and the destination second, so connectInputFrom swaps the
        // two. An existing connection also returns non-zero and reads as false here.
        return jack_connect (client, jack_port_name (outs[(size_t) index]), port.c_str()) == 0;
    }

    bool connectInputFrom (int index, const std::string& port)
    {
        return jack_connect (client, port.c_str(), jack_port_name (ins[(size_t) index])) == 0;
    }

    void resetMeasurement()  { peak = 0.0f; blocks = 0; }

    std::atomic<float> amplitude { 0.5f };
    std::atomic<float> peak { 0.0f };
    std::atomic<int> blocks { 0 };

private:
    static int process (jack_nframes_t n, void* arg)
    {
        // JACK takes a plain function pointer, so the object comes back through arg.
        auto& self = *static_cast<JackProbeClient*> (arg);
        const auto amp = self.amplitude.load();

        for (auto* port : self.outs)
        {
            auto* out = static_cast<float*> (jack_port_get_buffer (port, n));

            // The step of 0.0575 radians per sample gives about 439 Hz at 48000 Hz and about 404
            // Hz at 44100 Hz.
            for (jack_nframes_t i = 0; i < n; ++i)
                out[i] = amp * std::sin (self.phase + 0.0575f * (float) i);
        }

        // Advanced once both outputs are filled, so they carry the same signal and the next block
        // continues without a jump. For 512 samples from phase 0, 29.44 wraps to about 4.31;
        // wrapping keeps the float small enough to stay precise.
        self.phase = std::fmod (self.phase + 0.0575f * (float) n, juce::MathConstants<float>::twoPi);

        float p = 0.0f;

        for (auto* port : self.ins)
        {
            auto* in = static_cast<const float*> (jack_port_get_buffer (port, n));

            for (jack_nframes_t i = 0; i < n; ++i)
                p = juce::jmax (p, std::abs (in[i]));
        }

        // Holds the highest level since the last resetMeasurement, over both inputs.
        self.peak = juce::jmax (self.peak.load(), p);
        ++self.blocks;
        return 0;
    }

    jack_client_t* client = nullptr;
    std::array<jack_port_t*, 2> outs {}, ins {};
    float phase = 0.0f;
};

// A properties file in the test's HOME, as the application would open it.
inline std::unique_ptr<juce::PropertiesFile> makeTestProperties (const juce::String& name)
{
    juce::PropertiesFile::Options o;
    o.applicationName = name;
    o.filenameSuffix = ".settings";
    o.folderName = ".config/sk-standalone-tests";
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    // A negative value turns off the timed save, so changes reach the disk on an explicit save or
    // when the object is destroyed.
    o.millisecondsBeforeSaving = -1;
    return std::make_unique<juce::PropertiesFile> (o);
}

} // namespace standalone_tests
