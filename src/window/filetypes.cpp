/*
 * Declares a fixed set of file types and matches file names against them. Initialize fills one
 * static slot per type, which owns it, and lists a bare pointer in the registry; the accessors
 * give null until then.
 */
#include "window/filetypes.h"

#include <memory>

bool FileType::matches(const QString& fileName) const
{
    // Tested first, because its extension list is empty and would match nothing.
    if (name == QLatin1String("Any"))
        return true;
    // Case is ignored, so "A.PHON" matches ".phon".
    const QStringList exts = extensions.split(QChar(';'), Qt::SkipEmptyParts);
    for (const QString& e : exts)
        if (fileName.endsWith(e, Qt::CaseInsensitive))
            return true;
    return false;
}

static QList<const FileType*>& registered()
{
    static QList<const FileType*> list;
    return list;
}

void FileTypeRegistry::add(const FileType* t) { registered().append(t); }
const QList<const FileType*>& FileTypeRegistry::all() { return registered(); }

// The first match wins: "text/plain" gives the .phon type, registered before .son.
const FileType* FileTypeRegistry::byName(const QString& name)
{
    for (const FileType* t : registered())
        if (t->name == name)
            return t;
    return nullptr;
}

namespace {
std::unique_ptr<FileType> sMp4, sMov, sAny, sUntitled, sPhon, sSong;

const FileType* make(std::unique_ptr<FileType>& slot, FileType t)
{
    // The registry keeps this pointer, so a slot must not be filled twice; the sAny test in
    // Initialize sees to that.
    slot = std::make_unique<FileType>(std::move(t));
    FileTypeRegistry::add(slot.get());
    return slot.get();
}
} // namespace

void FileTypes1::Initialize()
{
    if (sAny)
        return; // registered once per run
    make(sMp4, {"video/mp4", ".mp4", "MPEG", "TVOD", "", "public.mpeg", "public.movie", true});
    make(sMov, {"video/quicktime", ".moov;.mov;.qt;.mqv", "MooV", "TVOD", "", "com.apple.quicktime-movie",
                "public.movie", true});
    make(sAny, {"Any", "", "????", "", "", "", "", true});
    make(sUntitled, {"Untitled", "", "", "", "", "", "", true});
    make(sPhon, {"text/plain", ".phon", "TEXT", "", "", "public.text", "public.data, public.content", true});
    make(sSong, {"text/plain", ".son", "TEXT", "", "", "public.text", "public.data, public.content", true});
}

const FileType* FileTypes1::VideoMp4() { return sMp4.get(); }
const FileType* FileTypes1::VideoMoV() { return sMov.get(); }
const FileType* FileTypes1::Any() { return sAny.get(); }
const FileType* FileTypes1::Untitled() { return sUntitled.get(); }
const FileType* FileTypes1::PHON() { return sPhon.get(); }
const FileType* FileTypes1::SONG() { return sSong.get(); }
