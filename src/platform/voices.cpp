#include "platform/voices.h"

namespace platform {

// Each name its own variant, or its own lines over a shared one: a sung note fixes the pitch,
// so what tells the voices apart there is the formants, breath, tone and echo.
const QList<VoiceInfo>& voiceTable()
{
    static const QList<VoiceInfo> table = {
        {"Agnes", "agnes", "en-us", "f2", "", 200},
        {"Alex", "alex", "en-us", "m3", "", 110},
        // gloomy: dark tone, a breathy buzz, formants low
        {"Bad News", "badnews", "en", "m7",
         "breath 0 2 3 3 3 3 3 2\ntone 600 255 1200 150 2000 70\nformant 1 84 90 80\nformant 2 84 70 90\nformant 3 92 60 90\n", 95},
        // cartoon: a high third formant and a bright tone
        {"Boing", "boing", "en-us", "Tweaky", "", 140},
        // a big man: a longer tract than Alex's
        {"Bruce", "bruce", "en-us", "m1", "formant 1 90 100 100\nformant 2 88 95 100\nformant 3 88 95 100\n", 100},
        // bowed: a low, dark body with a short room echo; the upper formants broad, as
        // strings have no narrow ringing there
        {"Cellos", "cellos", "en-us", "boris", "echo 40 15\nformant 4 104 60 100\nformant 5 107 60 100\n", 90},
        // plain and steady: a muffled treble
        {"Fred", "fred", "en-us", "m4", "formant 2 98 100 100\nformant 3 98 100 100\ntone 300 255 1500 200 3000 140\n",
         120},
        // cheerful: a forward, ringing middle
        {"Good News", "goodnews", "en-us", "m5",
         "tone 300 100 1000 255 2200 255 3500 255\nformant 3 118 85 130\n", 125},
        // a boy: a woman's voice with a child's shorter tract
        {"Junior", "junior", "en-us", "f3",
         "formant 1 142 80 150\nformant 2 146 70 150\nformant 3 135 80 150\nformant 4 130 80 150\n", 250},
        // a grown woman, warm: the treble softened
        {"Kathy", "kathy", "en-us", "f3", "tone 400 255 1200 220 2500 150 4000 110\nformant 1 130 75 150 -50\n", 210},
        // pipes: the steady full tone of Storm and a long hall echo
        {"Pipe Organ", "pipeorgan", "en-us", "Storm", "echo 60 30\n", 110},
        // a girl: breathy and light, with a child's formants
        {"Princess", "princess", "en-us", "f5",
         "formant 1 130 80 160\nformant 2 130 70 150\nformant 3 125 70 150\n", 290},
        // a deep man: a low first formant, a dark tone
        {"Ralph", "ralph", "en-us", "m2", "formant 1 86 85 120\nformant 2 108 85 120\ntone 600 255 1200 150 2500 60\n",
         85},
        // bright and lively: the treble raised
        {"Vicki", "vicki", "en-us", "f4",
         "tone 400 150 1200 220 2500 255 4000 255\n", 215},
        {"Victoria", "victoria", "en", "f1", "", 190},
        // robot: a short tract and a metallic echo
        {"Zarvox", "zarvox", "en-us", "m8",
         "echo 120 40\nformant 1 114 100 100\nformant 2 116 100 100\nformant 3 116 100 100\n",
         110},
        // the Japanese voices: a woman and a man of their own. Kyoko soft and round: the
        // second and third formants lower than the English women's, the treble gentle.
        {"Kyoko", "kyoko", "ja", "linda",
         "formant 1 128 60 160\nformant 2 110 75 150\nformant 3 106 75 150\ntone 400 255 1500 200 3000 120 4500 90\n",
         220},
        // Otoya a young man: a shorter tract than Alex's or Ralph's, a clear upper range
        {"Otoya", "otoya", "ja", "m6",
         "formant 1 106 90 140\nformant 2 110 70 140\nformant 3 108 75 140\nformant 4 108 80 140\n"
         "tone 400 255 1500 130 2500 255 4000 200\n",
         115},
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
