// The song file reader on arbitrary bytes: no crash, and whatever it accepts and
// holds no separator inside a field is written back and read again unchanged.

#include "score/phonfile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const phonfile::ReadResult r = phonfile::parse(bytes);
    if (r.song.has_value() != (r.error == phonfile::ReadError::None))
        std::abort();
    if (!r.song)
        return 0;
    if (r.song->notes.size() > phonfile::MaxRecords)
        std::abort();
    if (!phonfile::separatorProblems(*r.song).isEmpty())
        return 0;
    const phonfile::ReadResult again = phonfile::parse(phonfile::write(*r.song));
    if (!again.song || !(*again.song == *r.song))
        std::abort();
    return 0;
}
