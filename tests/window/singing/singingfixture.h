#pragma once
// A recorder for the speech engine, and note cells made and cleared as the score does.

#include "../windowfixture.h"
#include "window/mw.h"
#include "singing/speechport.h"

#include <QList>

#include <functional>

struct RecordingSpeech : SpeechPort {
    struct Call {
        QString voice;
        QString text;
        bool background = false;
    };
    QList<Call> calls;
    QList<std::function<void()>> pending; // syllables being sung, oldest first
    QStringList prepared;                 // texts made ready ahead, until dropped
    bool refuse = false;                  // as if `say` could not be started

    bool sayThen(const QString& voice, const QString& text, std::function<void()> sung) override
    {
        if (refuse)
            return false;
        calls.append({voice, text, false});
        pending.append(std::move(sung));
        return true;
    }
    void sayBackground(const QString& voice, const QString& text) override
    {
        calls.append({voice, text, true});
    }
    void prepare(const QString& voice, const QString& text) override
    {
        Q_UNUSED(voice);
        prepared.append(text);
    }
    void dropPending() override { prepared.clear(); }
    // The oldest syllable has been sung.
    void finish()
    {
        if (!pending.isEmpty())
            pending.takeFirst()();
    }
    void finishAll()
    {
        while (!pending.isEmpty())
            finish();
    }
    void clear()
    {
        finishAll();
        calls.clear();
        prepared.clear();
        refuse = false;
    }
};

namespace fx {

// A note cell made from the window's template as the score makes one, expected to come
// out as member `index`, at that left on the staff's middle row.
inline NoteCV* cell(MW* m, qint64 index, int left, const char* words = "lAA", qint64 noteNo = 60,
                    const char* ve = "4", const char* dr = "3")
{
    NoteCV* c = m->NewICV();
    if (!c || c->index() != index) {
        QTest::qFail(qPrintable(QStringLiteral("no note cell ICV(%1) from the template").arg(index)), __FILE__, __LINE__);
        return nullptr;
    }
    c->SetLeft(left);
    c->SetTop(180);
    c->words = QString::fromUtf8(words);
    c->noteNo = noteNo;
    c->ve = QString::fromLatin1(ve);
    c->dr = QString::fromLatin1(dr);
    return c;
}

// Closes every note cell of the score; the template stays.
inline void clearCells(MW* m)
{
    while (NoteCV* c = m->ICV(1))
        delete c;
}

inline bool press(Control* c, Event e)
{
    EventArgs a;
    return c->fire(e, a);
}

} // namespace fx
