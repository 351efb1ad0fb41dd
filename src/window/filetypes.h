#pragma once
// The file types the program declares at start-up. Only "Any" is used, by the main
// window's drop acceptance.

#include <QList>
#include <QString>

struct FileType {
    QString name;
    QString extensions;   // ";"-separated, each with its dot
    QString macType;
    QString macCreator;
    QString mimeType;
    QString uti;
    QString conformsTo;
    bool imported = true;

    // Whether a file of that name is of this type ("Any" matches every file).
    bool matches(const QString& fileName) const;
};

// What the program has registered, in order.
class FileTypeRegistry {
public:
    static void add(const FileType* t);
    static const QList<const FileType*>& all();
    static const FileType* byName(const QString& name);
};

class FileTypes1 {
public:
    static void Initialize();
    static const FileType* VideoMp4();
    static const FileType* VideoMoV();
    static const FileType* Any();
    static const FileType* Untitled();
    static const FileType* PHON();
    static const FileType* SONG();
};
