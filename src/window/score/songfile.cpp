#include "window/mw.h"

#include "window/notecv.h"
#include "score/phonfile.h"
#include "score/notecodes.h"
#include "window/score/scoreedit.h"

#include "platform/safefile.h"

#include <QFileInfo>

// The song file: opening, saving and dropping ".phon" files. A file is read and
// checked whole before it replaces the score; a save replaces the old file only once
// the new one is complete.

namespace {

QString fieldName(const phonfile::SeparatorProblem& p)
{
    switch (p.field) {
    case phonfile::SeparatorProblem::Title: return QStringLiteral("曲名");
    case phonfile::SeparatorProblem::PhonemeLyric: return QStringLiteral("音素歌詞");
    case phonfile::SeparatorProblem::KanaLyric: return QStringLiteral("かな歌詞");
    case phonfile::SeparatorProblem::Ve: return QStringLiteral("%1 番目の音符の音強").arg(p.record + 1);
    case phonfile::SeparatorProblem::Dr: return QStringLiteral("%1 番目の音符の音長").arg(p.record + 1);
    case phonfile::SeparatorProblem::Note: return QStringLiteral("%1 番目の音符の音名").arg(p.record + 1);
    case phonfile::SeparatorProblem::Words: return QStringLiteral("%1 番目の音符の音素").arg(p.record + 1);
    }
    return {};
}

// The character and what becomes of it when the file is opened again.
QString separatorName(QChar c)
{
    if (c == QLatin1Char('\r'))
        return QStringLiteral("改行文字 CR（開いたときに消えます）");
    if (c.isSurrogate())
        return QStringLiteral("対になっていないサロゲート U+%1（保存できず、別の文字に置き換わります）")
            .arg(QString::number(c.unicode(), 16).toUpper());
    const QString name = c.isSpace() ? QStringLiteral("空白") : QStringLiteral("「%1」").arg(c);
    return name + QStringLiteral("（開いたときにそこで分かれます）");
}

// The whole file, or why it cannot be the song. Only a regular file is read, so that a
// FIFO or a device named like a song never holds up the window.
std::optional<phonfile::Song> readSong(const QString& path, QString* why)
{
    QByteArray bytes;
    platform::FileProblem problem;
    if (!platform::readRegularFile(path, phonfile::MaxBytes, &bytes, &problem)) {
        if (problem.tooLarge)
            *why = QStringLiteral("ファイルが大きすぎます（16 MiB まで）。");
        else if (problem.notRegular)
            *why = QStringLiteral("ファイルを読めません。\n通常のファイルではありません。");
        else
            *why = QStringLiteral("ファイルを読めません。\n%1").arg(problem.text());
        return std::nullopt;
    }
    const phonfile::ReadResult r = phonfile::parse(bytes);
    switch (r.error) {
    case phonfile::ReadError::None: return r.song;
    case phonfile::ReadError::TooLarge:
        *why = QStringLiteral("ファイルが大きすぎます（16 MiB まで）。");
        break;
    case phonfile::ReadError::TooManyRecords:
        *why = QStringLiteral("音符が多すぎます（%1 個まで）。").arg(phonfile::MaxRecords);
        break;
    case phonfile::ReadError::NotUtf8:
        *why = QStringLiteral("UTF-8 のテキストではありません。");
        break;
    case phonfile::ReadError::FieldTooLong:
        *why = QStringLiteral("%1が長すぎます（%2 文字まで）。")
                   .arg(fieldName(r.tooLong))
                   .arg(phonfile::fieldBound(r.tooLong.field));
        break;
    }
    return std::nullopt;
}

// Replaces the score with a song that has been read whole.
void applySong(MW& w, const phonfile::Song& song)
{
    const score::CellBatch batch(w, qMax(qint64(song.notes.size()), score::cellCount(w)));
    w.ClearNotes();
    if (ScrollBar* bar = w.MSB())
        bar->setValue(0);
    if (TextArea* t = w.EF(0))
        t->setText(song.title);
    w.timeN = song.timeN;
    if (Canvas* tcv = w.TCV(); tcv && !notecodes::TimeSignaturePicture(song.timeN).isEmpty())
        tcv->setBackdrop(notecodes::TimeSignaturePicture(song.timeN));
    if (TextArea* t = w.EFC())
        t->setText(song.phonemeLyric);
    if (TextArea* t = w.PhoneEF())
        t->setText(song.phonemeLyric);
    if (TextArea* t = w.TextEF())
        t->setText(song.kanaLyric);
    for (const phonfile::NoteRecord& r : song.notes) {
        NoteCV* c = w.NewICV();
        if (!c)
            return;
        score::fillCell(c, r, true);
    }
}

// The title as the save dialog's file name: in the dialog's folder, never another
// one, and never a hidden file the open dialog would not list.
QString defaultSaveName(const QString& title)
{
    QString stem = title;
    stem.replace(QLatin1Char('/'), QLatin1Char('_'));
    for (QChar& c : stem) {
        if (c != QLatin1Char('.'))
            break;
        c = QLatin1Char('_');
    }
    if (stem.isEmpty())
        stem = QStringLiteral("名称未決定");
    // No longer than a name the system takes (255 bytes), however long the title.
    constexpr qsizetype kNameBytes = 255 - 5;
    while (stem.toUtf8().size() > kNameBytes)
        stem = phonfile::boundedText(stem, stem.size() - qMax<qsizetype>(1, (stem.toUtf8().size() - kNameBytes) / 4));
    return stem + QStringLiteral(".phon");
}

void loadFile(MW& w, const QString& path)
{
    QString why;
    const std::optional<phonfile::Song> song = readSong(path, &why);
    if (!song) {
        score::hooks().message(&w, QStringLiteral("楽譜ファイル「%1」を開けませんでした。\n%2")
                                       .arg(QFileInfo(path).fileName(), why));
        return;
    }
    applySong(w, *song);
}

} // namespace

void MW::SaveFile()
{
    if (ScrollBar* bar = MSB())
        bar->setValue(0);
    phonfile::Song song;
    for (qint64 i = 1; NoteCV* c = ICV(i); ++i)
        song.notes.append(score::cellRecord(c));
    TextArea* title = EF(0);
    song.title = title ? title->text() : QString();
    song.timeN = timeN;
    song.phonemeLyric = EFC() ? EFC()->text() : QString();
    song.kanaLyric = TextEF() ? TextEF()->text() : QString();

    // A separator inside a field would cut it apart on reading: ask first.
    const QList<phonfile::SeparatorProblem> problems = phonfile::separatorProblems(song);
    if (!problems.isEmpty()) {
        QStringList lines;
        for (const phonfile::SeparatorProblem& p : problems.mid(0, 5))
            lines << QStringLiteral("・%1に%2").arg(fieldName(p), separatorName(p.separator));
        if (problems.size() > 5)
            lines << QStringLiteral("・ほか %1 か所").arg(problems.size() - 5);
        const QString text =
            QStringLiteral("保存すると元どおりに開けない文字が含まれています。\n%1\n保存しますか？")
                .arg(lines.join(QChar('\n')));
        if (!score::hooks().question(this, text))
            return;
    }

    // Every field is held to the reader's bounds where it is made, so the file opens again.
    const QByteArray bytes = phonfile::write(song);

    const QString path = score::hooks().saveFileName(this, defaultSaveName(song.title));
    if (path.isEmpty())
        return;
    // A FIFO or a device under the chosen name is refused, never replaced by a file.
    platform::FileProblem problem;
    if (!platform::writeWholeFile(path, bytes, platform::Streams::Refuse, &problem)) {
        const QString cause = problem.notRegular
            ? QStringLiteral("保存先が通常のファイルではありません。")
            : problem.text();
        score::hooks().message(this, QStringLiteral("楽譜ファイル「%1」を保存できませんでした。\n%2")
                                         .arg(QFileInfo(path).fileName(), cause));
    }
}

void MW::OpenFile()
{
    // The current song stays until a file has been read and checked whole.
    const QString path = score::hooks().openFileName(this);
    if (path.isEmpty())
        return;
    loadFile(*this, path);
}

void MW::Event_DropObject(const QStringList& files)
{
    if (files.isEmpty())
        return;
    const QString& first = files.first();
    if (!QFileInfo(first).fileName().endsWith(QStringLiteral(".phon"), Qt::CaseInsensitive))
        return;
    loadFile(*this, first);
}
