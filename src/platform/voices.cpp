#include "platform/voices.h"

namespace platform {

const QList<VoiceInfo>& voiceTable()
{
    static const QList<VoiceInfo> table = {
        {"Agnes", "agnes", "en-us", "f2", "", 200},
        {"Alex", "alex", "en-us", "m3", "", 110},
        {"Bad News", "badnews", "en", "m7", "breath 0 2 3 3 3 3 3 2\n", 95},
        {"Boing", "boing", "en-us", "Tweaky", "", 140},
        {"Bruce", "bruce", "en-us", "m1", "", 100},
        {"Cellos", "cellos", "en-us", "boris", "echo 40 15\n", 90},
        {"Fred", "fred", "en-us", "m4", "", 120},
        {"Good News", "goodnews", "en-us", "m5", "", 125},
        {"Junior", "junior", "en-us", "f3", "formant 0 120 80 150\n", 250},
        {"Kathy", "kathy", "en-us", "f3", "", 210},
        {"Pipe Organ", "pipeorgan", "en-us", "Storm", "echo 60 30\n", 110},
        {"Princess", "princess", "en-us", "f5", "", 290},
        {"Ralph", "ralph", "en-us", "m2", "", 85},
        {"Vicki", "vicki", "en-us", "f4", "", 215},
        {"Victoria", "victoria", "en", "f1", "", 190},
        {"Zarvox", "zarvox", "en-us", "m8", "echo 120 40\nroughness 6\n", 110},
        {"Kyoko", "kyoko", "ja", "f2", "", 220},
        {"Otoya", "otoya", "ja", "m3", "", 115},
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
