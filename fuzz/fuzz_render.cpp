// The voice engine singing a cell's phoneme text (a cell holds 4096 characters): no crash
// or report, the render succeeds, and every sample is a number in -1..1. One voice at the
// quickest rate a score sings, so that a run stays short.

#include "platform/engine.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString codes = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    // The cell's text alone: a command block of its own would choose the rest.
    codes.remove(QLatin1Char('['));
    platform::Audio a;
    if (!platform::VoiceEngine::instance().render(QStringLiteral("Agnes"),
                                                  QStringLiteral("[[inpt PHON;pbas 72;volm 1;rate 500;pmod 10]]") + codes, &a))
        std::abort();
    for (float v : a.samples)
        if (!std::isfinite(v) || v < -1.0f || v > 1.0f)
            std::abort();
    return 0;
}
