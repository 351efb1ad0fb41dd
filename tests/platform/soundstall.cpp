// Plays two tones one after the other through the output the environment names
// (VELMORA_TEST_ROUTE=alsa: ALSA's default device), and stops itself with SIGSTOP in between,
// PAUSE ms after the first was handed back (0 unless given): every thread of it, the output's
// too, is kept from running, as under a heavy load, until whoever started it sends SIGCONT.
//   soundstall RATE [PAUSE]
#include "platform/audioout.h"

#include <csignal>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// As tst_soundout makes them; `phase` lets a tone start at full height.
std::vector<float> tone(double hz, double seconds, int rate, double phase)
{
    std::vector<float> s(size_t(seconds * rate));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = float(0.4 * std::sin(2 * M_PI * hz * double(i) / rate + phase));
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3)
        return 2;
    const int rate = std::atoi(argv[1]);
    const int pause = argc == 3 ? std::atoi(argv[2]) : 0;
    const char* route = std::getenv("VELMORA_TEST_ROUTE");
    platform::AudioOut::preferRoute(route && std::strcmp(route, "alsa") == 0 ? platform::AudioOut::Route::Alsa
                                                                              : platform::AudioOut::Route::Server);
    auto& out = platform::AudioOut::instance();
    if (!out.playAndWait(tone(440, 0.3, rate, 0), rate))
        return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    std::raise(SIGSTOP);
    return out.playAndWait(tone(660, 0.3, rate, M_PI / 2), rate) ? 0 : 1;
}
