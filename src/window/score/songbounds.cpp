#include "window/score/scoreedit.h"

#include "window/mw.h"
#include "score/phonfile.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>

// The song's bounds in the window: every field that a song is made of takes no more than
// the song file holds, so whatever the user makes is saved and opens again.

namespace {

QString boundText(const QString& what, qint64 bound)
{
    return QStringLiteral("%1は %2 文字までです。").arg(what).arg(bound);
}

// Holds a text area to a bound whatever puts text into it (typing, pasting, dropping, a
// program's replacement): the part of the last insertion past the bound is removed.
class AreaBound : public QObject {
public:
    AreaBound(QPlainTextEdit* area, qint64 bound, QString what)
        : QObject(area), m_area(area), m_bound(bound), m_what(std::move(what))
    {
        connect(area->document(), &QTextDocument::contentsChange, this,
                [this](int position, int, int added) { m_insertEnd = position + added; });
        connect(area, &QPlainTextEdit::textChanged, this, &AreaBound::enforce);
        enforce();
    }

private:
    void enforce()
    {
        QTextDocument* doc = m_area ? m_area->document() : nullptr;
        if (!doc || m_cutting)
            return;
        // The document counts one paragraph end more than its text holds.
        const qint64 length = doc->characterCount() - 1;
        const qint64 over = length - m_bound;
        if (over <= 0)
            return;
        int end = int(qBound(over, qint64(m_insertEnd), length));
        int start = int(end - over);
        // Never between the halves of a surrogate pair.
        if (end < length && doc->characterAt(end - 1).isHighSurrogate() && doc->characterAt(end).isLowSurrogate())
            ++end;
        if (start > 0 && doc->characterAt(start - 1).isHighSurrogate() && doc->characterAt(start).isLowSurrogate())
            --start;
        QTextCursor c(doc);
        c.setPosition(start);
        c.setPosition(end, QTextCursor::KeepAnchor);
        m_cutting = true;
        // One step with the insertion, so that undo takes both back.
        c.joinPreviousEditBlock();
        c.removeSelectedText();
        c.endEditBlock();
        m_cutting = false;
        score::hooks().hint(m_area, boundText(m_what, m_bound));
    }

    QPointer<QPlainTextEdit> m_area;
    qint64 m_bound;
    QString m_what;
    int m_insertEnd = 0;
    bool m_cutting = false;
};

} // namespace

namespace score {

bool songFull(const MW& w)
{
    // The cells are numbered 1..n without gaps.
    return w.ICV(phonfile::MaxRecords) != nullptr;
}

QString songFullText()
{
    return QStringLiteral("音符は %1 個までです。").arg(phonfile::MaxRecords);
}

void boundField(QLineEdit* field, qint64 bound, const QString& what)
{
    if (!field)
        return;
    field->setMaxLength(int(bound));
    QPointer<QLineEdit> f(field);
    QObject::connect(field, &QLineEdit::inputRejected, field, [f, bound, what] {
        if (f && f->text().size() >= bound)
            hooks().hint(f, boundText(what, bound));
    });
}

void boundArea(QPlainTextEdit* area, qint64 bound, const QString& what)
{
    if (area)
        new AreaBound(area, bound, what);
}

} // namespace score

void MW::boundSongTexts()
{
    score::boundArea(EF(0), phonfile::MaxTitleLength, QStringLiteral("曲名"));
    score::boundArea(EFC(), phonfile::MaxLyricLength, QStringLiteral("音素歌詞"));
    // The lyric page's phoneme lyric becomes the score's.
    score::boundArea(PhoneEF(), phonfile::MaxLyricLength, QStringLiteral("音素歌詞"));
    score::boundArea(TextEF(), phonfile::MaxLyricLength, QStringLiteral("かな歌詞"));
    score::boundField(WordText(), phonfile::MaxWordsLength, QStringLiteral("音素"));
}
