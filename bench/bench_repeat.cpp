// Whether a render depends only on its own text: every voice's syllables rendered first, again
// after renders of other voices, rates and notes, and from several threads at once, compared
// sample by sample with its first render. Prints, per voice, how many of the later renders
// differ and by how much at most, and a digest of each first render to compare across runs.
//   bench_repeat [--threads N] [--rounds N] [--speech]
// --speech compares plain speech (no note) instead of sung syllables.
#include "parallel.h"

#include "platform/audioout.h"
#include "platform/engine.h"
#include "platform/voices.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <vector>

using namespace platform;

namespace {

QString sung(int midi, int rate, const QString& syllable)
{
    return QStringLiteral("[[inpt PHON;pbas %1;volm 4;rate %2;pmod 10]]%3").arg(midi).arg(rate).arg(syllable);
}

QString spoken(int rate, const QString& text) { return QStringLiteral("[[rate %1]]%2").arg(rate).arg(text); }

struct Diff {
    bool same = true;
    double most = 0; // largest sample difference
    long lengthDelta = 0;
};

Diff compare(const std::vector<float>& a, const std::vector<float>& b)
{
    Diff d;
    d.lengthDelta = long(b.size()) - long(a.size());
    d.same = d.lengthDelta == 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        const double e = std::abs(double(a[i]) - double(b[i]));
        if (e > 0)
            d.same = false;
        d.most = std::max(d.most, e);
    }
    return d;
}

QByteArray digest(const std::vector<float>& x)
{
    return QCryptographicHash::hash(QByteArray(reinterpret_cast<const char*>(x.data()), qsizetype(x.size() * sizeof(float))),
                                    QCryptographicHash::Sha1)
        .toHex()
        .left(12);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int threads = 6, rounds = 3;
    if (const qsizetype i = args.indexOf(QStringLiteral("--threads")); i >= 0 && i + 1 < args.size())
        threads = std::clamp(args.at(i + 1).toInt(), 1, 64);
    if (const qsizetype i = args.indexOf(QStringLiteral("--rounds")); i >= 0 && i + 1 < args.size())
        rounds = std::clamp(args.at(i + 1).toInt(), 1, 100);
    const bool speech = args.contains(QStringLiteral("--speech"));
    AudioOut::forceSilent(true);
    VoiceEngine& engine = VoiceEngine::instance();
    if (!engine.available()) {
        std::printf("voice engine not available\n");
        return 1;
    }
    QStringList voices;
    for (const VoiceInfo& v : voiceTable())
        voices << v.name;
    // What is rendered again and again: a few notes, rates and syllables.
    const QStringList texts = speech
        ? QStringList{spoken(180, QStringLiteral("hello there"))}
        : QStringList{sung(72, 180, QStringLiteral("kIY")), sung(48, 75, QStringLiteral("nAA")),
                      sung(84, 500, QStringLiteral("sUW")), sung(60, 180, QStringLiteral("sAA kUW lAA")),
                      sung(60, 500, QStringLiteral("mOW"))};
    // What comes between: other voices, rates, notes and syllables.
    const QStringList others = speech
        ? QStringList{spoken(75, QStringLiteral("a slow one")), spoken(400, QStringLiteral("a quick one"))}
        : QStringList{sung(48, 75, QStringLiteral("nAA")), sung(84, 500, QStringLiteral("sUW")),
                      sung(60, 180, QStringLiteral("lOW")), spoken(120, QStringLiteral("words")),
                      sung(67, 120, QStringLiteral("kAA rAA sUW nAA zEH")), sung(72, 500, QStringLiteral("mOW"))};

    // first[v * texts + t]: voice v's text t, rendered before anything else of that voice.
    const size_t nt = size_t(texts.size());
    std::vector<std::vector<float>> first(size_t(voices.size()) * nt);
    for (qsizetype v = 0; v < voices.size(); ++v)
        for (size_t t = 0; t < nt; ++t) {
            Audio a;
            engine.render(voices.at(v), texts.at(qsizetype(t)), &a);
            first[size_t(v) * nt + t] = a.samples;
        }

    struct Tally {
        int renders = 0, differ = 0;
        double most = 0;
        long lengths = 0;
        void add(const Diff& d)
        {
            ++renders;
            differ += d.same ? 0 : 1;
            most = std::max(most, d.most);
            lengths = std::max(lengths, std::abs(d.lengthDelta));
        }
    };
    std::vector<Tally> serial(size_t(voices.size())), threaded(size_t(voices.size()));

    // One thread: each voice's text after every other voice's other renders.
    for (int r = 0; r < rounds; ++r)
        for (qsizetype v = 0; v < voices.size(); ++v)
            for (size_t t = 0; t < nt; ++t) {
                Audio a;
                engine.render(voices.at((v + 1 + r) % voices.size()), others.at((v + r + qsizetype(t)) % others.size()), &a);
                engine.render(voices.at(v), texts.at(qsizetype(t)), &a);
                serial[size_t(v)].add(compare(first[size_t(v) * nt + t], a.samples));
            }

    // Several threads: the same mix, all at once.
    std::mutex m;
    const size_t nv = size_t(voices.size());
    const size_t n = first.size() * size_t(rounds) * 2;
    parallel(n, threads, [&](size_t i) {
        const size_t k = (i / 2) % first.size(), v = k / nt, t = k % nt;
        Audio a;
        if (i % 2) {
            engine.render(voices.at(qsizetype((v + 3) % nv)), others.at(qsizetype(i % size_t(others.size()))), &a);
            return;
        }
        engine.render(voices.at(qsizetype(v)), texts.at(qsizetype(t)), &a);
        const Diff d = compare(first[k], a.samples);
        std::lock_guard<std::mutex> lock(m);
        threaded[v].add(d);
    });

    std::printf("%s, each again: renders differing from the first / renders, largest sample difference\n",
                qPrintable(texts.join(QStringLiteral(", "))));
    std::printf("%-11s %-12s | %-24s | %-24s\n", "voice", "first", "one thread", QString::asprintf("%d threads", threads).toLatin1().constData());
    int differ = 0;
    double most = 0;
    for (size_t v = 0; v < nv; ++v) {
        QCryptographicHash all(QCryptographicHash::Sha1);
        for (size_t t = 0; t < nt; ++t)
            all.addData(digest(first[v * nt + t]));
        const Tally& s = serial[v];
        const Tally& t = threaded[v];
        std::printf("%-11s %-12s | %2d/%-2d %.6f len %+4ld | %2d/%-2d %.6f len %+4ld\n", qPrintable(voices.at(qsizetype(v))),
                    all.result().toHex().left(12).constData(), s.differ, s.renders, s.most, s.lengths, t.differ, t.renders, t.most,
                    t.lengths);
        differ += s.differ + t.differ;
        most = std::max({most, s.most, t.most});
    }
    std::printf("all: %d of %d renders differ, largest difference %.6f\n", differ, int(first.size()) * rounds * 2,
                most);
    return 0;
}
