// Measures the sung vowels: which of the same voice's five spoken vowels each sung one is
// nearest to (by its harmonics against their LPC envelopes), the formants sung beside spoken,
// and how far apart the eighteen voices are by their envelopes.
//   bench_vowels [--threads N]
// Pitch and cost are bench_voice's.
#include "parallel.h"
#include "vowelcheck.h"

#include "platform/audioout.h"
#include "platform/engine.h"
#include "platform/voices.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace platform;

namespace {

const QStringList kVowels = {QStringLiteral("AA"), QStringLiteral("IY"), QStringLiteral("UW"), QStringLiteral("EH"),
                             QStringLiteral("OW")};
const std::vector<int> kNotes = {48, 60, 72, 84};
const QStringList kFour = {QStringLiteral("Kyoko"), QStringLiteral("Otoya"), QStringLiteral("Agnes"),
                           QStringLiteral("Alex")};

Audio render(const QString& voice, const QString& text)
{
    Audio a;
    VoiceEngine::instance().render(voice, text, &a);
    return a;
}

QString spoken(const QString& syllable)
{
    return QStringLiteral("[[inpt PHON;volm 4;rate 75;pmod 0]]") + syllable;
}

QString sung(int midi, const QString& syllable)
{
    return QStringLiteral("[[inpt PHON;pbas %1;volm 4;rate 75;pmod 0]]%2").arg(midi).arg(syllable);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int threads = 5;
    if (const qsizetype i = args.indexOf(QStringLiteral("--threads")); i >= 0 && i + 1 < args.size())
        threads = std::clamp(args.at(i + 1).toInt(), 1, 64);
    AudioOut::forceSilent(true);
    if (!VoiceEngine::instance().available()) {
        std::printf("voice engine not available\n");
        return 1;
    }
    QStringList voices;
    for (const VoiceInfo& v : voiceTable())
        voices << v.name;
    const size_t nv = size_t(voices.size()), nw = size_t(kVowels.size()), nn = kNotes.size();

    // Per voice and vowel: the spoken envelope, and each sung note's harmonics and envelope.
    std::vector<std::vector<double>> spokenEnv(nv * nw);
    std::vector<std::vector<double>> sungLevels(nv * nw * nn), sungEnv(nv * nw * nn);
    parallel(nv * nw, threads, [&](size_t i) {
        const QString& voice = voices[int(i / nw)];
        const QString& vowel = kVowels[int(i % nw)];
        const Audio s = render(voice, spoken(vowel));
        spokenEnv[i] = vowelcheck::meanEnvelope(s.samples, s.sampleRate);
        for (size_t k = 0; k < nn; ++k) {
            const Audio a = render(voice, sung(kNotes[k], vowel));
            const double hz = VoiceEngine::noteHz(kNotes[k]);
            sungLevels[i * nn + k] = vowelcheck::harmonicLevels(a.samples, a.sampleRate, hz);
            sungEnv[i * nn + k] = vowelcheck::meanEnvelope(a.samples, a.sampleRate);
        }
    });

    std::printf("Vowel identity: each sung vowel (rate 75, pmod 0) against the same voice's five spoken ones, "
                "nearest by its harmonics up to 5 kHz against their LPC envelopes, level removed\n");
    std::printf("Goals: >= 95%% at MIDI 60, >= 80%% at 72, >= 60%% at 84; Kyoko, Otoya, Agnes, Alex >= 19, 16, 12 "
                "of 20\n\n");
    std::printf("%-11s", "voice");
    for (int m : kNotes)
        std::printf(" | MIDI %2d          ", m);
    std::printf("\n");
    std::vector<int> right(nn, 0), fourRight(nn, 0);
    for (size_t v = 0; v < nv; ++v) {
        std::vector<std::vector<double>> own(spokenEnv.begin() + long(v * nw), spokenEnv.begin() + long(v * nw + nw));
        std::printf("%-11s", qPrintable(voices[int(v)]));
        for (size_t k = 0; k < nn; ++k) {
            int ok = 0;
            QString heard;
            for (size_t w = 0; w < nw; ++w) {
                const int got = vowelcheck::nearestEnvelope(sungLevels[(v * nw + w) * nn + k],
                                                            VoiceEngine::noteHz(kNotes[k]), own);
                ok += got == int(w) ? 1 : 0;
                heard += got == int(w) ? QStringLiteral("..") : kVowels[got];
                heard += QLatin1Char(' ');
            }
            right[k] += ok;
            if (kFour.contains(voices[int(v)]))
                fourRight[k] += ok;
            std::printf(" | %d/5 %-14s", ok, qPrintable(heard.trimmed()));
        }
        std::printf("\n");
    }
    std::printf("%-11s", "all");
    for (size_t k = 0; k < nn; ++k)
        std::printf(" | %2d/%zu %5.1f%%      ", right[k], nv * nw, 100.0 * right[k] / double(nv * nw));
    std::printf("\n%-11s", "the four");
    for (size_t k = 0; k < nn; ++k)
        std::printf(" | %2d/20            ", fourRight[k]);
    std::printf("\n(a vowel heard as another is named by it, in the order AA IY UW EH OW)\n");

    std::printf("\nFormants F1/F2 in Hz by the LPC envelope's peaks, spoken and sung:\n");
    std::printf("%-7s %-3s | %-10s", "voice", "", "spoken");
    for (int m : kNotes)
        std::printf(" | MIDI %-5d", m);
    std::printf("\n");
    for (const QString& name : kFour) {
        const size_t v = size_t(voices.indexOf(name));
        for (size_t w = 0; w < nw; ++w) {
            const auto s = vowelcheck::formants(spokenEnv[v * nw + w]);
            std::printf("%-7s %-3s | %4.0f/%-5.0f", qPrintable(name), qPrintable(kVowels[int(w)]), s.first, s.second);
            for (size_t k = 0; k < nn; ++k) {
                const auto f = vowelcheck::formants(sungEnv[(v * nw + w) * nn + k]);
                std::printf(" | %4.0f/%-5.0f", f.first, f.second);
            }
            std::printf("\n");
        }
    }

    // Voices apart: the mean envelope of five syllables sung at two pitches.
    const QStringList syllables = {QStringLiteral("lAA"), QStringLiteral("kIY"), QStringLiteral("sUW"),
                                   QStringLiteral("nEH"), QStringLiteral("mOW")};
    const int low = 55, high = 67;
    std::vector<std::vector<double>> atLow(nv), atHigh(nv), both(nv);
    parallel(nv, threads, [&](size_t v) {
        std::vector<std::vector<double>> l, h;
        for (const QString& s : syllables) {
            const Audio a = render(voices[int(v)], sung(low, s)), b = render(voices[int(v)], sung(high, s));
            l.push_back(vowelcheck::meanEnvelope(a.samples, a.sampleRate));
            h.push_back(vowelcheck::meanEnvelope(b.samples, b.sampleRate));
        }
        atLow[v] = vowelcheck::meanOf(l);
        atHigh[v] = vowelcheck::meanOf(h);
        both[v] = vowelcheck::meanOf({atLow[v], atHigh[v]});
    });
    std::printf("\nVoices apart: LPC-envelope distance in dB (RMS over 100 Hz-5 kHz, level removed) of the mean "
                "envelope of lAA kIY sUW nEH mOW sung at MIDI %d and %d; goal: closest pair >= 2.5 dB\n",
                low, high);
    std::vector<double> d(nv * nv, 0);
    for (size_t a = 0; a < nv; ++a)
        for (size_t b = 0; b < nv; ++b)
            d[a * nv + b] = vowelcheck::envelopeDistance(both[a], both[b]);
    size_t ca = 0, cb = 1;
    std::vector<double> all;
    for (size_t a = 0; a < nv; ++a) {
        size_t nearest = a == 0 ? 1 : 0;
        for (size_t b = 0; b < nv; ++b) {
            if (b != a && d[a * nv + b] < d[a * nv + nearest])
                nearest = b;
            if (b > a) {
                all.push_back(d[a * nv + b]);
                if (d[a * nv + b] < d[ca * nv + cb]) {
                    ca = a;
                    cb = b;
                }
            }
        }
        std::printf("  %-10s nearest %-10s %5.2f dB; itself between the two pitches %5.2f dB\n",
                    qPrintable(voices[int(a)]), qPrintable(voices[int(nearest)]), d[a * nv + nearest],
                    vowelcheck::envelopeDistance(atLow[a], atHigh[a]));
    }
    std::sort(all.begin(), all.end());
    std::printf("Closest pair: %s and %s, %.2f dB; median pair %.2f dB\n", qPrintable(voices[int(ca)]),
                qPrintable(voices[int(cb)]), d[ca * nv + cb], all[all.size() / 2]);
    for (const auto& [x, y] : std::vector<std::pair<QString, QString>>{{"Otoya", "Alex"},
                                                                      {"Otoya", "Ralph"},
                                                                      {"Kyoko", "Vicki"},
                                                                      {"Bad News", "Zarvox"}})
        std::printf("  %s - %s: %.2f dB\n", qPrintable(x), qPrintable(y),
                    d[size_t(voices.indexOf(x)) * nv + size_t(voices.indexOf(y))]);
    return 0;
}
