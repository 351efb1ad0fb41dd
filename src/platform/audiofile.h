#pragma once
// Sound files: AIFF or WAV by the file's extension (".aif", ".aiff", ".aifc" are AIFF).
#include <QString>
#include <vector>

namespace platform {

// 16-bit mono, written whole through a temporary file; false on failure.
bool writeAudioFile(const QString& path, const std::vector<float>& samples, int sampleRate);

struct AudioFileInfo {
    int sampleRate = 0;
    int channels = 0;
    long long frames = 0;
    bool aiff = false;
};
// Reads a file's header and samples (mono mixdown); false when it is no sound file.
bool readAudioFile(const QString& path, AudioFileInfo* info, std::vector<float>* samples = nullptr);

} // namespace platform
