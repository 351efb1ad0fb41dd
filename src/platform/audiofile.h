#pragma once
// Sound files: AIFF or WAV by the file's extension (".aif", ".aiff", ".aifc" are AIFF).
#include "platform/safefile.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace platform {

// Whether a name asks for AIFF by its extension (else WAV).
bool isAiffName(const QString& path);

// The bytes of a 16-bit mono file; empty on failure.
QByteArray encodeAudio(const std::vector<float>& samples, int sampleRate, bool aiff);

// 16-bit mono, written whole by the safe writer (a regular file is replaced only once
// complete; a FIFO or a device only as streams allows); false with the cause in *why.
bool writeAudioFile(const QString& path, const std::vector<float>& samples, int sampleRate,
                    Streams streams = Streams::Refuse, FileProblem* why = nullptr);

struct AudioFileInfo {
    int sampleRate = 0;
    int channels = 0;
    long long frames = 0;
    bool aiff = false;
};
// Reads a file's header and samples (mono mixdown); false when it is no sound file.
bool readAudioFile(const QString& path, AudioFileInfo* info, std::vector<float>* samples = nullptr);

} // namespace platform
