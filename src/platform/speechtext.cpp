/*
 * Cuts a text into stretches, each stored with a copy of the settings in force. One pass gathers
 * characters until a command block, emits them under the old settings, then lets the block's
 * commands change the settings for what follows. Settings carry over from block to block, except
 * emphasis, which is reset after each emitted stretch.
 */
#include "platform/speechtext.h"

#include <QStringList>
#include <cmath>

namespace platform {

static bool number(const QString& s, double* out)
{
    bool ok = false;
    const double v = s.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

static void applyCommand(const QString& raw, SpeechSettings& st)
{
    const QString cmd = raw.trimmed();
    const int sp = cmd.indexOf(QLatin1Char(' '));
    const QString name = (sp < 0 ? cmd : cmd.left(sp)).toLower();
    const QString arg = sp < 0 ? QString() : cmd.mid(sp + 1).trimmed();
    double v = 0;
    if (name == QLatin1String("inpt")) {
        if (arg.compare(QLatin1String("PHON"), Qt::CaseInsensitive) == 0)
            st.phonemes = true;
        else if (arg.compare(QLatin1String("TEXT"), Qt::CaseInsensitive) == 0)
            st.phonemes = false;
    } else if (name == QLatin1String("pbas")) {
        // A negative number becomes 0, so no command can bring back the -1 that selects the
        // voice's own pitch.
        if (number(arg, &v))
            st.pbas = qBound(0.0, v, 127.0);
    } else if (name == QLatin1String("volm")) {
        if (number(arg, &v))
            st.volm = qBound(0.0, v, 1.0);
    } else if (name == QLatin1String("rate")) {
        // Zero and negative rates leave the old rate in force, while 0.5 is raised to 1.
        if (number(arg, &v) && v > 0)
            st.rate = qBound(1.0, v, 5000.0);
    } else if (name == QLatin1String("pmod")) {
        if (number(arg, &v))
            st.pmod = qBound(0.0, v, 100.0);
    } else if (name == QLatin1String("emph")) {
        if (arg.startsWith(QLatin1Char('+')))
            st.emph = 1;
        else if (arg.startsWith(QLatin1Char('-')))
            st.emph = -1;
    }
}

QList<SpeechSegment> parseSpeechText(const QString& text, const SpeechSettings& start)
{
    QList<SpeechSegment> out;
    SpeechSettings st = start;
    QString pending;
    auto flush = [&] {
        // With nothing gathered the emphasis is kept, so in "[[emph +]][[rate 200]]go" it still
        // reaches "go".
        if (!pending.isEmpty()) {
            out.append({st, pending});
            pending.clear();
            st.emph = 0; // emphasis covers the next word only
        }
    };
    int i = 0;
    const int n = int(text.size());
    while (i < n) {
        if (text.mid(i, 2) == QLatin1String("[[")) {
            const int close = text.indexOf(QLatin1String("]]"), i + 2);
            if (close < 0) { // unclosed: the marker is dropped, the rest stays text
                pending += text.mid(i + 2);
                break;
            }
            // Must come before the commands are applied: in "a[[rate 200]]b" only "b" gets the new
            // rate.
            flush();
            const QStringList cmds = text.mid(i + 2, close - i - 2).split(QLatin1Char(';'));
            for (const QString& c : cmds)
                applyCommand(c, st);
            i = close + 2;
            continue;
        }
        pending += text.at(i);
        ++i;
    }
    flush();
    return out;
}

} // namespace platform
