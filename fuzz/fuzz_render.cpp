// The voice engine singing a note cell as the window sends it: the command text of the note
// (its rate from the rate table, note number, velocity code and voice, chosen by the first
// bytes) followed by the cell's syllable, which holds 256 characters at most and may carry
// embedded commands of its own. No crash or report, the render succeeds, every sample is a
// number in -1..1, and the sound lasts half a minute at most (the longest syllable a cell
// holds at the slowest rate). A render that takes longer or more memory than that needs is
// found by libFuzzer's -timeout and -rss_limit_mb.

#include "platform/engine.h"
#include "score/phonfile.h"
#include "singing/tables.h"

#include <QStringList>

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t kChoices = 4;
    if (size < kChoices)
        return 0;
    // The table's rates and the one any other duration code gets.
    const size_t rates = singing::DraRateTable.size() + 1;
    const QString rate = QString::fromLatin1(data[0] % rates < singing::DraRateTable.size()
                                                 ? singing::DraRateTable[data[0] % rates].second
                                                 : singing::DefaultRate);
    const QString note = QString::number(data[1] % 128);
    const QString velocity = QString(QChar(u'0' + data[2] % 10));
    const QStringList voices = QString::fromLatin1(singing::VoiceNameList).split(QLatin1Char(','));
    const QString& voice = voices.at(data[3] % voices.size());
    const QString words = phonfile::boundedText(
        QString::fromUtf8(reinterpret_cast<const char*>(data + kChoices), qsizetype(size - kChoices)),
        phonfile::MaxWordsLength);

    platform::Audio a;
    if (!platform::VoiceEngine::instance().render(voice, singing::sayCommandText(note, velocity, rate, words), &a))
        std::abort();
    if (a.seconds() > 30.0)
        std::abort();
    for (float v : a.samples)
        if (!std::isfinite(v) || v < -1.0f || v > 1.0f)
            std::abort();
    return 0;
}
