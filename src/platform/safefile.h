#pragma once
// Reading and writing whole files without harm to what a name already points at.
//
// A regular file (or a new name) is replaced only once the new contents are complete, so
// a failed write keeps the old file; the folder is synced after the rename, and the
// temporaries that stopped saves of the same file left behind are removed. A file is
// replaced so only where the new one is what the old one was: the user's own, with no
// other hard links, and the same group, mode and extended attributes. Otherwise, and
// where the folder takes no new file, refuses the rename (a sticky folder) or has no room
// for a second copy, the file is written in place as a plain write would: it keeps its
// owner, links and attributes, and the room a longer file needs is taken before the old
// contents are touched. A link that points at no file gets its file, made through the
// link. A file the user may not write is refused. A name that exists and is not a regular
// file (a FIFO, a device, a folder) is never replaced: it is written directly where the
// caller says that is the user's plain intent (a command line's "-o /dev/null"), and
// refused otherwise. Reading takes regular files only and never waits on a FIFO or a
// device.
#include <QByteArray>
#include <QString>

namespace platform {

// Why a file could not be read or written: the system's error number, or that the
// name is no regular file.
struct FileProblem {
    int errnum = 0;
    bool notRegular = false;
    bool tooLarge = false; // reading only: more than the bound
    bool any() const { return errnum != 0 || notRegular || tooLarge; }
    // The system's own words in the user's language ("No space left on device"), or
    // "Not a regular file".
    QString text() const;
};

enum class Streams {
    Refuse, // a FIFO or a device is refused (the window's saves)
    Write,  // a FIFO or a character device is written directly (a command-line output)
};

// How a write to this name would go.
enum class WriteMode { Replace, Direct, Refuse };
WriteMode writeMode(const QString& path, Streams streams, FileProblem* why = nullptr);

// Writes the bytes whole; false with the cause in *why.
bool writeWholeFile(const QString& path, const QByteArray& bytes, Streams streams,
                    FileProblem* why = nullptr);

// Reads a regular file of at most maxBytes; false with the cause in *why (tooLarge set
// when the file holds more).
bool readRegularFile(const QString& path, qint64 maxBytes, QByteArray* out,
                     FileProblem* why = nullptr);

} // namespace platform
