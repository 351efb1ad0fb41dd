#include "platform/voices.h"

namespace platform {

// Each name its own variant, or its own lines over a shared one: a sung note fixes the pitch,
// so what tells the voices apart there is the formants, breath, tone and echo.
const QList<VoiceInfo>& voiceTable()
{
    static const QList<VoiceInfo> table = {
        {"Agnes", "agnes", "en-us", "f2", "", 200},
        {"Alex", "alex", "en-us", "m3", "", 110},
        // gloomy: dark tone, a breathy buzz, formants a little low
        {"Bad News", "badnews", "en", "m7",
         "breath 0 2 3 3 3 3 3 2\ntone 600 255 1200 150 2000 70\nformant 1 94 90 80\nformant 2 95 70 90\n", 95},
        // cartoon: a high third formant and a bright tone
        {"Boing", "boing", "en-us", "Tweaky", "", 140},
        // a big man: a longer tract than Alex's
        {"Bruce", "bruce", "en-us", "m1", "formant 1 91 100 100\nformant 2 92 95 100\nformant 3 93 95 100\n", 100},
        // bowed: a low, dark body with a short room echo; the upper formants broad, as
        // strings have no narrow ringing there
        {"Cellos", "cellos", "en-us", "boris", "echo 40 15\nformant 4 104 60 100\nformant 5 107 60 100\n", 90},
        {"Fred", "fred", "en-us", "m4", "", 120},
        // cheerful: a forward, ringing middle
        {"Good News", "goodnews", "en-us", "m5", "tone 300 150 1000 255 2200 255 3500 180\n", 125},
        // a boy: a woman's voice with a child's shorter tract
        {"Junior", "junior", "en-us", "f3",
         "formant 1 135 80 150\nformant 2 140 70 150\nformant 3 135 80 150\nformant 4 130 80 150\n", 250},
        {"Kathy", "kathy", "en-us", "f3", "", 210},
        // pipes: the steady full tone of Storm and a long hall echo
        {"Pipe Organ", "pipeorgan", "en-us", "Storm", "echo 60 30\n", 110},
        // a girl: breathy and light, with a child's formants
        {"Princess", "princess", "en-us", "f5",
         "formant 1 130 80 160\nformant 2 130 70 150\nformant 3 125 70 150\n", 290},
        {"Ralph", "ralph", "en-us", "m2", "", 85},
        // bright and lively: the treble raised
        {"Vicki", "vicki", "en-us", "f4", "tone 400 150 1200 220 2500 255 4000 255\n", 215},
        {"Victoria", "victoria", "en", "f1", "", 190},
        // robot: a thin tone and a metallic echo
        {"Zarvox", "zarvox", "en-us", "m8", "echo 120 40\n", 110},
        // the Japanese voices: a woman and a man of their own
        {"Kyoko", "kyoko", "ja", "linda", "", 220},
        {"Otoya", "otoya", "ja", "m6", "", 115},
    };
    return table;
}

const VoiceInfo& voiceFor(const QString& name)
{
    const auto& t = voiceTable();
    for (const VoiceInfo& v : t)
        if (v.name == name)
            return v;
    return t.front();
}

} // namespace platform
