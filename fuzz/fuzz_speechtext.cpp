// The embedded speech commands on arbitrary text (what velmora-say and the window send):
// no crash, every setting in its range, and the spoken text is the input without its
// command blocks, in order.

#include "platform/speechtext.h"

#include <cstdint>
#include <cstdlib>

namespace {

// The input without its "[[...]]" blocks; an unclosed "[[" is dropped and the rest kept.
QString withoutCommands(const QString& t)
{
    QString out;
    qsizetype i = 0;
    while (i < t.size()) {
        const qsizetype open = t.indexOf(QLatin1String("[["), i);
        if (open < 0) {
            out += t.sliced(i);
            break;
        }
        out += t.sliced(i, open - i);
        const qsizetype close = t.indexOf(QLatin1String("]]"), open + 2);
        if (close < 0) {
            out += t.sliced(open + 2);
            break;
        }
        i = close + 2;
    }
    return out;
}

bool inRange(double v, double lo, double hi) { return v >= lo && v <= hi; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<platform::SpeechSegment> segs = platform::parseSpeechText(text);
    QString spoken;
    for (const platform::SpeechSegment& s : segs) {
        const platform::SpeechSettings& st = s.settings;
        if (s.text.isEmpty())
            std::abort();
        if (!(st.pbas == -1 || inRange(st.pbas, 0, 127)) || !inRange(st.volm, 0, 1)
            || !inRange(st.rate, 1, 5000) || !(st.pmod == -1 || inRange(st.pmod, 0, 100))
            || st.emph < -1 || st.emph > 1)
            std::abort();
        spoken += s.text;
    }
    if (spoken != withoutCommands(text))
        std::abort();
    return 0;
}
