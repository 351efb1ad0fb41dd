/*
 * Converts between float samples and sound-file bytes with libsndfile, which works on a byte array
 * in memory through the callbacks below. Writing encodes the complete file first and only then
 * hands the bytes to writeWholeFile, so a failed encoding never reaches the target path. Reading
 * loads the whole file, decodes it and averages the channels to mono.
 */
#include "platform/audiofile.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <sndfile.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

struct MemFile {
    QByteArray data;
    // May lie past the end of data after a seek: vRead then yields 0 and vWrite grows the array.
    sf_count_t pos = 0;
};

sf_count_t vLength(void* u) { return static_cast<MemFile*>(u)->data.size(); }
sf_count_t vSeek(sf_count_t off, int whence, void* u)
{
    auto* m = static_cast<MemFile*>(u);
    // Any other whence counts from the end: with 100 bytes, an offset of -10 gives 90.
    sf_count_t p = whence == SEEK_SET ? off : whence == SEEK_CUR ? m->pos + off : m->data.size() + off;
    m->pos = std::max<sf_count_t>(0, p);
    return m->pos;
}
sf_count_t vRead(void* ptr, sf_count_t count, void* u)
{
    auto* m = static_cast<MemFile*>(u);
    // Clipped to what is left: at 90 of 100 bytes, a request for 20 gives 10.
    const sf_count_t n = std::max<sf_count_t>(0, std::min<sf_count_t>(count, m->data.size() - m->pos));
    if (n > 0)
        std::memcpy(ptr, m->data.constData() + m->pos, size_t(n));
    m->pos += n;
    return n;
}
sf_count_t vWrite(const void* ptr, sf_count_t count, void* u)
{
    auto* m = static_cast<MemFile*>(u);
    // Grows only past the end, so seeking back to rewrite a header leaves the later bytes in
    // place.
    if (m->pos + count > m->data.size())
        m->data.resize(qsizetype(m->pos) + qsizetype(count));
    std::memcpy(m->data.data() + m->pos, ptr, size_t(count));
    m->pos += count;
    return count;
}
sf_count_t vTell(void* u) { return static_cast<MemFile*>(u)->pos; }

} // namespace

bool isAiffName(const QString& path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    return ext == QLatin1String("aif") || ext == QLatin1String("aiff") || ext == QLatin1String("aifc");
}

QByteArray encodeAudio(const std::vector<float>& samples, int sampleRate, bool aiff)
{
    if (sampleRate <= 0)
        return {};
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 1;
    info.format = (aiff ? SF_FORMAT_AIFF : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
    SF_VIRTUAL_IO io{vLength, vSeek, vRead, vWrite, vTell};
    MemFile mem;
    SNDFILE* sf = sf_open_virtual(&io, SFM_WRITE, &info, &mem);
    if (!sf)
        return {};
    const sf_count_t n = sf_write_float(sf, samples.data(), sf_count_t(samples.size()));
    // Closing completes the header through the callbacks, so it must precede any use of mem.data.
    sf_close(sf);
    if (n != sf_count_t(samples.size()))
        return {};
    return mem.data;
}

bool writeAudioFile(const QString& path, const std::vector<float>& samples, int sampleRate,
                    Streams streams, FileProblem* why)
{
    const QByteArray bytes = encodeAudio(samples, sampleRate, isAiffName(path));
    if (bytes.isEmpty()) {
        if (why)
            *why = {EINVAL, false, false};
        return false;
    }
    return writeWholeFile(path, bytes, streams, why);
}

bool readAudioFile(const QString& path, AudioFileInfo* info, std::vector<float>* samples)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    MemFile mem;
    mem.data = f.readAll();
    SF_VIRTUAL_IO io{vLength, vSeek, vRead, vWrite, vTell};
    // Zeroed so that libsndfile detects the format from the content; the extension plays no part.
    SF_INFO si{};
    SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &si, &mem);
    if (!sf)
        return false;
    info->sampleRate = si.samplerate;
    info->channels = si.channels;
    info->frames = si.frames;
    info->aiff = (si.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_AIFF;
    if (samples && si.channels > 0) {
        std::vector<float> all(size_t(si.frames) * size_t(si.channels));
        // Counts frames, not single values; a short read shortens the result.
        const sf_count_t got = sf_readf_float(sf, all.data(), si.frames);
        samples->assign(size_t(std::max<sf_count_t>(0, got)), 0.0f);
        for (size_t i = 0; i < samples->size(); ++i) {
            float s = 0;
            for (int c = 0; c < si.channels; ++c)
                s += all[i * size_t(si.channels) + size_t(c)];
            (*samples)[i] = s / float(si.channels);
        }
    }
    sf_close(sf);
    return true;
}

} // namespace platform
