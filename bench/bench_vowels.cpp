// Measures the sung vowels: which of the same voice's five spoken vowels each sung one is
// nearest to (by its harmonics against their LPC envelopes), how deep its formants are beside
// the spoken vowel's, the waveform's shape (crest factor, loudest tenth of a period) beside the
// spoken vowel's, a nasal's onset, the formants sung beside spoken, and how far apart the
// eighteen voices are by their envelopes; the spectral flux's peaks of a low note, the pitch
// by the spectrum's peak, and aubio's reading of the spoken vowels themselves.
//   bench_vowels [--threads N] [--detail] [--shape] [--nasals]
// --detail shows each vowel heard as another at the top note: its harmonics beside both spoken.
// --shape shows each vowel's shape and flux at MIDI 48 and 60.
// --nasals measures only the nasal's onset.
// Pitch over every rate and cost are bench_voice's.
#include "parallel.h"
#include "voicecheck.h"
#include "vowelcheck.h"

#include "platform/audioout.h"
#include "platform/engine.h"
#include "platform/voices.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace platform;

namespace {

// The position in this list is the vowel's index w throughout, and the index the envelope matchers
// return. The printed line naming the order, and the "of 90" and "/20" totals, assume these five.
const QStringList kVowels = {QStringLiteral("AA"), QStringLiteral("IY"), QStringLiteral("UW"), QStringLiteral("EH"),
                             QStringLiteral("OW")};
// Position k in the sung arrays. --shape takes the first two and --detail the last, so the list
// must stay in rising order, and the printed goals name these notes.
const std::vector<int> kNotes = {48, 60, 72, 84};
// Utterances a spoken reading (a vowel's shape, a nasal's onset) is the median of: see below.
constexpr int kSpokenUtterances = 9;
// Voices with their own tally and the formant table. Each name must be in voiceTable(): its
// position is looked up and used as an index without a check for -1.
const QStringList kFour = {QStringLiteral("Kyoko"), QStringLiteral("Otoya"), QStringLiteral("Agnes"),
                           QStringLiteral("Alex")};

Audio render(const QString& voice, const QString& text)
{
    Audio a;
    VoiceEngine::instance().render(voice, text, &a);
    return a;
}

// Gives no pbas, so the voice speaks at its own pitch. The rate is the default of sung(), so the
// two differ by the note and not by the tempo.
QString spoken(const QString& syllable)
{
    return QStringLiteral("[[inpt PHON;volm 4;rate 75;pmod 0]]") + syllable;
}

// pmod 0 keeps the note flat, so its harmonics stay at multiples of the note's frequency, where
// the harmonic readings look for them.
QString sung(int midi, const QString& syllable, int rate = 75)
{
    return QStringLiteral("[[inpt PHON;pbas %1;volm 4;rate %2;pmod 0]]%3").arg(midi).arg(rate).arg(syllable);
}

// Note 69 is 440 Hz, twelve notes an octave.
double hzOf(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// Takes a copy on purpose: callers keep lists whose order carries the voice and vowel, and sorting
// those in place would mix them up. An even count gives the upper middle value, nine readings give
// the fifth, and an empty list gives 0.
double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A nasal's onset: nAA's first half of its murmur (at most 30 ms), sung and spoken; beside it
// the first 30 ms whatever the murmur's length, and the level of the first 10 ms.
void nasalOnsets(const QStringList& voices, int threads)
{
    const size_t nv = size_t(voices.size());
    std::printf("\nNasal onset: nAA's first half of its murmur (at most 30 ms), level against its loudest 10 ms and "
                "tilt (above 1 kHz against below), sung at MIDI 60 and 72 less spoken, dB; goal within 3 dB\n");
    struct OnsetCase {
        int rate, midi;
    };
    // Case c of voice v sits at v * nc + c in the arrays below, so i / nc is the voice and i % nc
    // the case. The rates are repeated in the loop at the end of the function and in its printed
    // goal line's notes.
    const std::vector<OnsetCase> onsetCases = {{75, 60}, {75, 72}, {180, 60}, {180, 72}, {500, 60}, {500, 72}};
    const size_t nc = onsetCases.size();
    std::printf("%-11s", "voice");
    for (const OnsetCase& c : onsetCases)
        std::printf(" | %-27s", qPrintable(QStringLiteral("rate %1 MIDI %2 level tilt").arg(c.rate).arg(c.midi)));
    std::printf("\n");
    // per voice and case: the murmur's half, the first 30 ms, the first 10 ms
    struct Off {
        // Sung less spoken in dB, so 0 means the same and a positive level means that the sung
        // onset is the louder. spokenTilt keeps the spoken value itself for the table.
        double level = 0, tilt = 0, spokenTilt = 0;
    };
    // Sized in advance, so that each worker can write its own elements without a lock and without
    // anything moving.
    std::vector<Off> half(nv * nc), first30(nv * nc), first10(nv * nc);
    std::vector<double> spokenMurmur(nv * nc), sungMurmur(nv * nc);
    // Speech carries espeak's flutter from one utterance to the next: one thread, one order. It
    // moved Zarvox's spoken n's tilt at rate 500 by 3.3 dB between two, so each reading of it is the
    // median of kSpokenUtterances utterances, each said after the whole round before it.
    struct SpokenN {
        // One value per utterance in each list. The medians are taken list by list, so a level and
        // a tilt may come from different utterances.
        std::vector<double> halfLevel, halfTilt, level30, tilt30, level10, murmur;
    };
    // Speech has no note, so the cases at MIDI 60 and 72 of one rate say the same text but keep
    // separate readings. That makes 54 spoken utterances a voice: six cases by nine rounds.
    std::vector<SpokenN> saidN(nv * nc);
    // The rounds must be the outer loop. Turned inside out, a case's nine utterances would follow
    // each other directly and sample one short stretch of the running flutter.
    for (int r = 0; r < kSpokenUtterances; ++r)
        for (size_t i = 0; i < saidN.size(); ++i) {
            const Audio s = render(voices[int(i / nc)], QStringLiteral("[[inpt PHON;volm 4;rate %1;pmod 0]]nAA")
                                                           .arg(onsetCases[i % nc].rate));
            // Three windows on the same utterance: h follows the murmur and may be shorter than 30
            // ms, while the other two have fixed lengths. On a short murmur, o30 reaches beyond
            // it.
            const vowelcheck::Onset h = vowelcheck::nasalOnset(s.samples, s.sampleRate, 0.03),
                                    o30 = vowelcheck::onset(s.samples, s.sampleRate, 0.03),
                                    o10 = vowelcheck::onset(s.samples, s.sampleRate, 0.01);
            SpokenN& n = saidN[i];
            n.halfLevel.push_back(h.levelDb);
            n.halfTilt.push_back(h.tiltDb);
            n.level30.push_back(o30.levelDb);
            n.tilt30.push_back(o30.tiltDb);
            n.level10.push_back(o10.levelDb);
            n.murmur.push_back(vowelcheck::murmurEnd(s.samples, s.sampleRate));
        }
    // Just the sung side is spread over the threads. It can be, since a sung note does not depend
    // on what was rendered before it; the spoken lists are complete by now and are merely read.
    parallel(nv, threads, [&](size_t v) {
        for (size_t c = 0; c < nc; ++c) {
            const size_t i = v * nc + c;
            const SpokenN& s = saidN[i];
            const Audio a = render(voices[int(v)], sung(onsetCases[c].midi, QStringLiteral("nAA"), onsetCases[c].rate));
            // Levels and tilts are already in dB, so a plain difference compares them. A sung
            // level of -8 against a spoken -10 gives +2.
            auto off = [&](const vowelcheck::Onset& sungOnset, double spokenLevel, double spokenTilt) {
                return Off{sungOnset.levelDb - spokenLevel, sungOnset.tiltDb - spokenTilt, spokenTilt};
            };
            half[i] = off(vowelcheck::nasalOnset(a.samples, a.sampleRate, 0.03), median(s.halfLevel), median(s.halfTilt));
            first30[i] = off(vowelcheck::onset(a.samples, a.sampleRate, 0.03), median(s.level30), median(s.tilt30));
            // The 0 stands in for a spoken tilt, so tilt here is the sung value and no difference.
            // It is never shown, because the summary of this window is called without tilt.
            first10[i] = off(vowelcheck::onset(a.samples, a.sampleRate, 0.01), median(s.level10), 0);
            spokenMurmur[i] = median(s.murmur);
            sungMurmur[i] = vowelcheck::murmurEnd(a.samples, a.sampleRate);
        }
    });
    for (size_t v = 0; v < nv; ++v) {
        std::printf("%-11s", qPrintable(voices[int(v)]));
        for (size_t c = 0; c < nc; ++c)
            std::printf(" | %+6.1f %+6.1f (spoken %+6.1f)", half[v * nc + c].level, half[v * nc + c].tilt,
                        half[v * nc + c].spokenTilt);
        std::printf("\n");
    }
    // Reports the middle, the extreme and the share within 3 dB. The worst is chosen by size but
    // keeps its sign, to tell too loud from too soft: levels -4, +2 and +3 give median +2.0, worst
    // -4.0 and 2 of 3 within.
    auto summary = [&](const char* what, const std::vector<Off>& offs, bool tilt) {
        std::vector<double> levels, tilts;
        double worstLevel = 0, worstTilt = 0;
        int levelWithin = 0, tiltWithin = 0;
        for (const Off& o : offs) {
            levels.push_back(o.level);
            tilts.push_back(o.tilt);
            levelWithin += std::abs(o.level) <= 3 ? 1 : 0;
            tiltWithin += std::abs(o.tilt) <= 3 ? 1 : 0;
            worstLevel = std::abs(o.level) > std::abs(worstLevel) ? o.level : worstLevel;
            worstTilt = std::abs(o.tilt) > std::abs(worstTilt) ? o.tilt : worstTilt;
        }
        std::printf("%s: median level %+.1f dB; worst level %+.1f dB; within 3 dB: level %d of %zu", what,
                    median(levels), worstLevel, levelWithin, offs.size());
        if (tilt)
            std::printf("; median tilt %+.1f dB, worst %+.1f dB, within 3 dB %d", median(tilts), worstTilt, tiltWithin);
        std::printf("\n");
    };
    summary("murmur's first half", half, true);
    summary("first 30 ms        ", first30, true);
    summary("first 10 ms        ", first10, false); // too short for a low voice's tilt
    // Regroups the same results by rate, as the murmur's length changes with it. Each rate takes
    // two cases a voice, MIDI 60 and 72. Murmur lengths are kept in seconds and turned into ms
    // here.
    for (int rate : {75, 180, 500}) {
        std::vector<double> sp, su;
        std::vector<Off> atRate;
        for (size_t i = 0; i < nv * nc; ++i)
            if (onsetCases[i % nc].rate == rate) {
                sp.push_back(1000 * spokenMurmur[i]);
                su.push_back(1000 * sungMurmur[i]);
                atRate.push_back(half[i]);
            }
        summary(qPrintable(QStringLiteral("rate %1, murmur's first half").arg(rate)), atRate, true);
        std::printf("murmur at rate %d, median: spoken %.0f ms, sung %.0f ms\n", rate, median(sp), median(su));
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int threads = 5;
    if (const qsizetype i = args.indexOf(QStringLiteral("--threads")); i >= 0 && i + 1 < args.size())
        threads = std::clamp(args.at(i + 1).toInt(), 1, 64);
    // Everything here is read from rendered samples, so no sound device is needed.
    AudioOut::forceSilent(true);
    if (!VoiceEngine::instance().available()) {
        std::printf("voice engine not available\n");
        return 1;
    }
    QStringList voices;
    for (const VoiceInfo& v : voiceTable())
        voices << v.name;
    // Leaves before any vowel is rendered. In a full run the same function comes after many spoken
    // utterances, so its spoken readings may differ slightly from those of a run with --nasals
    // alone.
    if (args.contains(QStringLiteral("--nasals"))) {
        nasalOnsets(voices, threads);
        return 0;
    }
    // Voices, vowels and notes. A spoken reading sits at v * nw + w, a sung one at (v * nw + w) *
    // nn + k. With 5 vowels and 4 notes, v = 2, w = 1, k = 3 gives 11 and 47. The printing below
    // relies on this layout throughout.
    const size_t nv = size_t(voices.size()), nw = size_t(kVowels.size()), nn = kNotes.size();

    // Per voice and vowel: the spoken envelope, and each sung note's harmonics and envelope.
    std::vector<std::vector<double>> spokenEnv(nv * nw), spokenHarm(nv * nw);
    std::vector<vowelcheck::Shape> spokenShape(nv * nw), sungShape(nv * nw * nn);
    std::vector<std::vector<double>> sungLevels(nv * nw * nn), sungEnv(nv * nw * nn);
    std::vector<double> depth(nv * nw * nn);
    std::vector<vowelcheck::Flux> spokenFlux(nv * nw), sungFlux(nv * nw * nn);
    std::vector<bool> spokenStable(nv * nw);
    // Spoken on one thread, in one order: espeak's speech keeps its flutter and roughness
    // running from one utterance into the next (a sung note does not).
    std::vector<Audio> spokenAudio(nv * nw);
    // Kept, because the envelope, harmonics, flux and pitch are all read from this first
    // utterance; just the shape is taken over several.
    for (size_t i = 0; i < nv * nw; ++i)
        spokenAudio[i] = render(voices[int(i / nw)], spoken(kVowels[int(i % nw)]));
    // That running flutter moves a low voice's spoken shape from one utterance to the next (its
    // loudest tenth by up to 21 points), so the shape sung is held against the median of
    // kSpokenUtterances utterances, each said after the whole round before it.
    std::vector<std::vector<vowelcheck::Shape>> spokenShapes(nv * nw);
    for (int r = 0; r < kSpokenUtterances; ++r)
        for (size_t i = 0; i < nv * nw; ++i) {
            // Round 0 reuses the audio already made. Rendering it again would cost a round more
            // and push the later utterances further along the flutter.
            const Audio s = r == 0 ? spokenAudio[i] : render(voices[int(i / nw)], spoken(kVowels[int(i % nw)]));
            spokenShapes[i].push_back(vowelcheck::waveShape(s.samples, s.sampleRate));
        }
    // By now the spoken audio is complete, so the workers just read it and render sung notes. Each
    // handles one voice and vowel and fills the elements of its own i.
    parallel(nv * nw, threads, [&](size_t i) {
        const QString& voice = voices[int(i / nw)];
        const QString& vowel = kVowels[int(i % nw)];
        const Audio& s = spokenAudio[i];
        spokenEnv[i] = vowelcheck::meanEnvelope(s.samples, s.sampleRate);
        {
            std::vector<double> crests, tenths;
            for (const vowelcheck::Shape& sh : spokenShapes[i]) {
                crests.push_back(sh.crestDb);
                tenths.push_back(sh.loudestTenth);
            }
            // The two medians are independent, so the pair need not be the shape of any single
            // utterance. The brace list follows the order of Shape's fields: crest first, then the
            // loudest tenth.
            spokenShape[i] = {median(crests), median(tenths)};
        }
        spokenHarm[i] = vowelcheck::harmonicEnvelope(s.samples, s.sampleRate);
        // The spoken text names no note, so the pitch has to be measured. It then serves as the
        // period for the flux and as the target for aubio's reading.
        const double ownHz = vowelcheck::flatPitch(s.samples, s.sampleRate);
        spokenFlux[i] = vowelcheck::fluxPeaks(s.samples, s.sampleRate, ownHz);
        spokenStable[i] = voicecheck::sungPitch(s.samples, s.sampleRate, ownHz).stable();
        for (size_t k = 0; k < nn; ++k) {
            const Audio a = render(voice, sung(kNotes[k], vowel));
            const double hz = hzOf(kNotes[k]);
            sungFlux[i * nn + k] = vowelcheck::fluxPeaks(a.samples, a.sampleRate, hz);
            sungLevels[i * nn + k] = vowelcheck::harmonicLevels(a.samples, a.sampleRate, hz);
            sungEnv[i * nn + k] = vowelcheck::meanEnvelope(a.samples, a.sampleRate);
            sungShape[i * nn + k] = vowelcheck::waveShape(a.samples, a.sampleRate);
            // Must follow the line that fills sungLevels for this note. It compares them with the
            // envelope drawn through the spoken harmonics, spokenHarm, and not with the LPC one.
            depth[i * nn + k] = vowelcheck::formantDepth(sungLevels[i * nn + k], hz, spokenHarm[i]);
        }
    });

    std::printf("Vowel identity: each sung vowel (rate 75, pmod 0) against the same voice's five spoken ones, "
                "its harmonics up to 5 kHz best correlated with their envelopes drawn through their own harmonics; "
                "below, nearest by RMS against their LPC envelopes\n");
    std::printf("Goals: >= 88, 80, 65 of 90 at MIDI 60, 72, 84; every voice >= 4 of 5 at 48 and 60\n\n");
    std::printf("%-11s", "voice");
    for (int m : kNotes)
        std::printf(" | MIDI %2d          ", m);
    std::printf("\n");
    // Three tallies per note over the same sung vowels: by correlation, the same for the four
    // voices alone, and by the LPC envelopes. The goals are about the first.
    std::vector<int> right(nn, 0), fourRight(nn, 0), lpcRight(nn, 0);
    for (size_t v = 0; v < nv; ++v) {
        // The voice's five envelopes in vowel order, so the index a matcher returns can be
        // compared with w directly. A sung vowel is never held against another voice's.
        std::vector<std::vector<double>> own(spokenEnv.begin() + long(v * nw), spokenEnv.begin() + long(v * nw + nw));
        std::printf("%-11s", qPrintable(voices[int(v)]));
        for (size_t k = 0; k < nn; ++k) {
            int ok = 0;
            // Shows five marks in vowel order: two dots for a vowel recognised, else the name of
            // the one heard. ".. .. OW .. .." means that UW was heard as OW. Names and dots are
            // two characters each, which fits the 14 wide column.
            QString heard;
            std::vector<std::vector<double>> ownHarm(spokenHarm.begin() + long(v * nw),
                                                     spokenHarm.begin() + long(v * nw + nw));
            for (size_t w = 0; w < nw; ++w) {
                const std::vector<double>& levels = sungLevels[(v * nw + w) * nn + k];
                // Counted apart from ok and shown just in the "LPC, RMS" row: the same sung levels
                // against other envelopes and by another measure, so one method's bias can be told
                // from a wrong vowel.
                lpcRight[k] += vowelcheck::nearestEnvelope(levels, hzOf(kNotes[k]), own) == int(w) ? 1 : 0;
                const int got = vowelcheck::bestCorrelated(levels, hzOf(kNotes[k]), ownHarm);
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
    std::printf("\n%-11s", "LPC, RMS");
    for (size_t k = 0; k < nn; ++k)
        std::printf(" | %2d/%zu            ", lpcRight[k], nv * nw);
    std::printf("\n%-11s", "the four");
    for (size_t k = 0; k < nn; ++k)
        std::printf(" | %2d/20            ", fourRight[k]);
    std::printf("\n(a vowel heard as another is named by it, in the order AA IY UW EH OW)\n");
    if (args.contains(QStringLiteral("--detail"))) {
        // Each miss at the top note: the sung harmonics' levels beside the two spoken vowels'.
        const size_t k = nn - 1;
        // Captured by the helper at() below, so both spoken rows are sampled at this note's
        // harmonics.
        const double hz = hzOf(kNotes[k]);
        // Shifts a row so that its loudest value is 0, as the sung levels and the spoken envelopes
        // have no common reference. Needs at least one value.
        auto row = [&](const char* what, std::vector<double> v) {
            const double top = *std::max_element(v.begin(), v.end());
            std::printf("    %-8s", what);
            for (double d : v)
                std::printf(" %6.1f", d - top);
            std::printf("\n");
        };
        // Samples an envelope at the first count harmonics by rounding to its nearest step.
        // Harmonics beyond the end take the last step, so the row is always count values long.
        auto at = [&](const std::vector<double>& env, size_t count) {
            std::vector<double> v;
            for (size_t h = 1; h <= count; ++h)
                v.push_back(env[std::min(env.size() - 1, size_t(std::lround(double(h) * hz / vowelcheck::kStepHz)))]);
            return v;
        };
        std::printf("Misses at MIDI %d, levels in dB under the loudest at each harmonic:\n", kNotes[k]);
        for (size_t v = 0; v < nv; ++v) {
            std::vector<std::vector<double>> ownHarm(spokenHarm.begin() + long(v * nw), spokenHarm.begin() + long(v * nw + nw));
            for (size_t w = 0; w < nw; ++w) {
                const std::vector<double>& levels = sungLevels[(v * nw + w) * nn + k];
                // The same call on the same data as in the table above, so the misses listed here
                // are exactly those counted there.
                const int got = vowelcheck::bestCorrelated(levels, hz, ownHarm);
                if (got == int(w))
                    continue;
                std::printf("  %s %s heard as %s\n", qPrintable(voices[int(v)]), qPrintable(kVowels[int(w)]),
                            qPrintable(kVowels[got]));
                row("sung", levels);
                // Given the sung row's length, so that the columns of the three rows stand for the
                // same harmonics.
                row("spoken", at(ownHarm[w], levels.size()));
                row("heard", at(ownHarm[size_t(got)], levels.size()));
            }
        }
    }

    // Depth and shape per voice and note.
    std::printf("\nFormant depth: slope of the sung harmonics' levels (dB) on the spoken envelope (dB) at the same "
                "frequencies, median of the five vowels; goal >= 0.8 at MIDI 48-72\n");
    std::printf("Shape: crest factor (dB) and loudest tenth's share of a period's energy (%%), sung less spoken, "
                "median of the five vowels; goal within 1 dB and 5 points at MIDI 48-60\n");
    std::printf("%-11s", "voice");
    for (int m : kNotes)
        std::printf(" | MIDI %2d depth crest tenth", m);
    std::printf("\n");
    // One list per note, filled voice by voice and vowel by vowel, so that element v * nw + w is
    // that voice's vowel. The worst-voice loop depends on this order.
    std::vector<std::vector<double>> allDepth(nn), allCrest(nn), allTenth(nn);
    for (size_t v = 0; v < nv; ++v) {
        std::printf("%-11s", qPrintable(voices[int(v)]));
        for (size_t k = 0; k < nn; ++k) {
            std::vector<double> dv, cv, tv;
            for (size_t w = 0; w < nw; ++w) {
                const size_t i = (v * nw + w) * nn + k;
                dv.push_back(depth[i]);
                cv.push_back(sungShape[i].crestDb - spokenShape[v * nw + w].crestDb);
                // The share becomes percentage points: 0.35 sung against 0.30 spoken gives +5.0.
                // The crest above is in dB and needs no scaling.
                tv.push_back(100 * (sungShape[i].loudestTenth - spokenShape[v * nw + w].loudestTenth));
                allDepth[k].push_back(depth[i]);
                allCrest[k].push_back(cv.back());
                allTenth[k].push_back(tv.back());
            }
            std::printf(" |         %5.2f %+5.1f %+5.1f", median(dv), median(cv), median(tv));
        }
        std::printf("\n");
    }
    std::printf("%-11s", "median");
    // The median over each voice and vowel at that note, not the median of the voices' medians
    // printed above it.
    for (size_t k = 0; k < nn; ++k)
        std::printf(" |         %5.2f %+5.1f %+5.1f", median(allDepth[k]), median(allCrest[k]), median(allTenth[k]));
    std::printf("\n%-11s", "worst voice");
    for (size_t k = 0; k < nn; ++k) {
        double lo = 9, crest = 0, tenth = 0;
        // Rebuilds each voice's median from the joined lists. For depth the worst is the smallest;
        // crest and tenth can err either way, so there the largest size wins and keeps its sign.
        for (size_t v = 0; v < nv; ++v) {
            std::vector<double> dv, cv, tv;
            for (size_t w = 0; w < nw; ++w) {
                dv.push_back(allDepth[k][v * nw + w]);
                cv.push_back(allCrest[k][v * nw + w]);
                tv.push_back(allTenth[k][v * nw + w]);
            }
            lo = std::min(lo, median(dv));
            crest = std::abs(median(cv)) > std::abs(crest) ? median(cv) : crest;
            tenth = std::abs(median(tv)) > std::abs(tenth) ? median(tv) : tenth;
        }
        std::printf(" |         %5.2f %+5.1f %+5.1f", lo, crest, tenth);
    }
    if (args.contains(QStringLiteral("--shape"))) {
        // Each vowel at the low notes: crest dB and loudest tenth %, spoken and sung, and the
        // flux peaks per period.
        std::printf("\nShape per vowel at MIDI 48 and 60: crest dB / tenth %%, spoken then sung; flux peaks per period\n");
        for (size_t v = 0; v < nv; ++v)
            for (size_t w = 0; w < nw; ++w) {
                const vowelcheck::Shape& s = spokenShape[v * nw + w];
                std::printf("  %-10s %-2s spoken %5.1f %3.0f", qPrintable(voices[int(v)]), qPrintable(kVowels[int(w)]),
                            s.crestDb, 100 * s.loudestTenth);
                // The first two notes, MIDI 48 and 60, where the goals for the shape apply.
                for (size_t k = 0; k < 2; ++k) {
                    const size_t i = (v * nw + w) * nn + k;
                    std::printf(" | %d: %5.1f %3.0f (%+5.1f %+5.1f) flux %.3f", kNotes[k], sungShape[i].crestDb,
                                100 * sungShape[i].loudestTenth, sungShape[i].crestDb - s.crestDb,
                                100 * (sungShape[i].loudestTenth - s.loudestTenth), sungFlux[i].perPeriod);
                }
                std::printf("\n");
            }
    }
    std::printf("\nspoken     ");
    {
        std::vector<double> c, t;
        for (const auto& s : spokenShape) {
            c.push_back(s.crestDb);
            t.push_back(100 * s.loudestTenth);
        }
        std::printf(" crest %.1f dB, loudest tenth %.0f%% (median of every voice and vowel)\n", median(c), median(t));
    }

    // Flux peaks: a waveform adding up to a pulse has one a period.
    std::printf("\nSpectral flux peaks (12 ms frames): per syllable, and per period of the middle half; spoken at the "
                "voice's own pitch, sung at each note (median of the five vowels); goal: none per period\n");
    std::printf("%-11s | spoken       ", "voice");
    for (int m : kNotes)
        std::printf(" | MIDI %2d      ", m);
    std::printf("\n");
    // One column more than there are notes: column 0 is the spoken vowels, column k the note
    // kNotes[k - 1]. The printed header has the same order.
    std::vector<std::vector<double>> allPeaks(nn + 1), allPerPeriod(nn + 1);
    for (size_t v = 0; v < nv; ++v) {
        std::printf("%-11s", qPrintable(voices[int(v)]));
        for (size_t k = 0; k <= nn; ++k) {
            std::vector<double> p, q;
            for (size_t w = 0; w < nw; ++w) {
                // The shift by one undoes the extra spoken column. For k = 0 the sung side is not
                // evaluated, so the index never falls before the start.
                const vowelcheck::Flux& f = k == 0 ? spokenFlux[v * nw + w] : sungFlux[(v * nw + w) * nn + k - 1];
                p.push_back(f.peaks);
                q.push_back(f.perPeriod);
                allPeaks[k].push_back(f.peaks);
                allPerPeriod[k].push_back(f.perPeriod);
            }
            std::printf(" | %4.1f %6.3f  ", median(p), median(q));
        }
        std::printf("\n");
    }
    std::printf("%-11s", "mean");
    for (size_t k = 0; k <= nn; ++k) {
        double p = 0, q = 0, worst = 0;
        for (size_t i = 0; i < allPeaks[k].size(); ++i) {
            // Both means divide by the size of allPeaks, which works because the two lists are
            // always appended to together.
            p += allPeaks[k][i] / double(allPeaks[k].size());
            q += allPerPeriod[k][i] / double(allPeaks[k].size());
            worst = std::max(worst, allPerPeriod[k][i]);
        }
        std::printf(" | %4.1f %6.3f  ", p, q);
    }
    std::printf("\n%-11s", "worst");
    for (size_t k = 0; k <= nn; ++k)
        std::printf(" |      %6.3f  ", *std::max_element(allPerPeriod[k].begin(), allPerPeriod[k].end()));
    std::printf("\n");

    // aubio on the spoken vowels themselves, at their own pitch: a voice it cannot read spoken
    // is no fault of the singing.
    std::printf("\naubio YIN on the spoken vowels (rate 75, the voice's own pitch): unstable ");
    int spokenUnstable = 0;
    for (size_t i = 0; i < nv * nw; ++i)
        if (!spokenStable[i]) {
            ++spokenUnstable;
            std::printf(" %s %s;", qPrintable(voices[int(i / nw)]), qPrintable(kVowels[int(i % nw)]));
        }
    std::printf(" %d of %zu\n", spokenUnstable, nv * nw);

    // The pitch by the spectrum's peak: a reader apart from both of bench_voice's.
    {
        struct PitchCase {
            size_t voice;
            int midi;
            QString syllable;
            double cents = 0;
        };
        // 42 notes a voice: 21 pitches by two syllables. The list is complete before the workers
        // take references into it.
        std::vector<PitchCase> cases;
        for (size_t v = 0; v < nv; ++v)
            for (int midi = 36; midi <= 96; midi += 3)
                for (const QString& syl : {QStringLiteral("lAA"), QStringLiteral("kIY")})
                    cases.push_back({v, midi, syl});
        parallel(cases.size(), threads, [&](size_t i) {
            PitchCase& c = cases[i];
            // Rate 180 is passed explicitly, as the default of sung() is the slow 75 used for the
            // vowels.
            const Audio a = render(voices[int(c.voice)], sung(c.midi, c.syllable, 180));
            const double hz = vowelcheck::peakPitch(a.samples, a.sampleRate, hzOf(c.midi));
            // No peak found becomes an error of 1e9 cents, so a failed note stands out as the
            // worst instead of passing as 0. Otherwise it is 1200 cents an octave: 441 Hz against
            // 440 gives about 3.9.
            c.cents = hz > 0 ? 1200 * std::log2(hz / hzOf(c.midi)) : 1e9;
        });
        std::vector<double> low;
        double worstLow = 0, worstHigh = 0;
        for (const PitchCase& c : cases) {
            const double e = std::abs(c.cents);
            // Here MIDI 84 counts in the lower range alone, whereas bench_voice puts it in both,
            // so the upper figures of the two cover slightly different notes.
            if (c.midi <= 84) {
                low.push_back(e);
                worstLow = std::max(worstLow, e);
            } else {
                worstHigh = std::max(worstHigh, e);
            }
        }
        std::printf("\nPitch by the spectrum's peak within a semitone of the note (%zu notes: every voice, MIDI 36-96 "
                    "by 3, lAA kIY, rate 180, pmod 0): |cents| median %.3f, worst %.2f to MIDI 84, worst %.2f above\n",
                    cases.size(), median(low), worstLow, worstHigh);
    }

    nasalOnsets(voices, threads);

    std::printf("\nFormants F1/F2 in Hz by the LPC envelope's peaks, spoken and sung:\n");
    std::printf("%-7s %-3s | %-10s", "voice", "", "spoken");
    for (int m : kNotes)
        std::printf(" | MIDI %-5d", m);
    std::printf("\n");
    for (const QString& name : kFour) {
        const size_t v = size_t(voices.indexOf(name));
        for (size_t w = 0; w < nw; ++w) {
            // Spoken and sung columns both come from the mean LPC envelopes kept earlier, so
            // nothing is rendered again. The first of the pair is F1, the second F2.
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
    // Seven semitones apart, so the harmonics fall in other places and an envelope that merely
    // followed them would change from one pitch to the other.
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
        // The mean of the two means, which gives both pitches the same weight. The separate ones
        // are kept to see how far a voice moves from itself.
        both[v] = vowelcheck::meanOf({atLow[v], atHigh[v]});
    });
    std::printf("\nVoices apart: LPC-envelope distance in dB (RMS over 100 Hz-5 kHz, level removed) of the mean "
                "envelope of lAA kIY sUW nEH mOW sung at MIDI %d and %d; goal: closest pair >= 3 dB, each voice nearer to itself at the other pitch than to any other\n",
                low, high);
    std::vector<double> d(nv * nv, 0);
    for (size_t a = 0; a < nv; ++a)
        for (size_t b = 0; b < nv; ++b)
            d[a * nv + b] = vowelcheck::envelopeDistance(both[a], both[b]);
    size_t ca = 0, cb = 1;
    int nearerItself = 0;
    std::vector<double> all;
    for (size_t a = 0; a < nv; ++a) {
        // Starts on some other voice, because the diagonal compares a voice with itself and would
        // always win.
        size_t nearest = a == 0 ? 1 : 0;
        for (size_t b = 0; b < nv; ++b) {
            if (b != a && d[a * nv + b] < d[a * nv + nearest])
                nearest = b;
            // Takes each pair once, from the upper half of the table, so that the median pair is
            // not counted twice and a voice is never paired with itself.
            if (b > a) {
                all.push_back(d[a * nv + b]);
                if (d[a * nv + b] < d[ca * nv + cb]) {
                    ca = a;
                    cb = b;
                }
            }
        }
        // How far the voice moves when just the pitch changes. It counts as nearer to itself when
        // this is strictly less than its distance to the nearest other voice, which is measured on
        // the envelopes averaged over both pitches.
        const double itself = vowelcheck::envelopeDistance(atLow[a], atHigh[a]);
        nearerItself += itself < d[a * nv + nearest] ? 1 : 0;
        std::printf("  %-10s nearest %-10s %5.2f dB; itself between the two pitches %5.2f dB\n",
                    qPrintable(voices[int(a)]), qPrintable(voices[int(nearest)]), d[a * nv + nearest], itself);
    }
    // Sorting loses which pair a distance belongs to, so the closest pair has to be found before
    // this.
    std::sort(all.begin(), all.end());
    std::printf("Closest pair: %s and %s, %.2f dB; median pair %.2f dB; %d of %zu voices nearer to themselves\n",
                qPrintable(voices[int(ca)]), qPrintable(voices[int(cb)]), d[ca * nv + cb], all[all.size() / 2],
                nearerItself, nv);
    // A fixed choice of pairs to follow from run to run. Each name must be spelled as in
    // voiceTable(), since its position is used as an index unchecked.
    for (const auto& [x, y] : std::vector<std::pair<QString, QString>>{{"Otoya", "Alex"},
                                                                      {"Otoya", "Ralph"},
                                                                      {"Kyoko", "Vicki"},
                                                                      {"Bad News", "Zarvox"}})
        std::printf("  %s - %s: %.2f dB\n", qPrintable(x), qPrintable(y),
                    d[size_t(voices.indexOf(x)) * nv + size_t(voices.indexOf(y))]);
    return 0;
}
