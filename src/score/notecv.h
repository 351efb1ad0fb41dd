#pragma once
// The note cell: one note or rest of the song on the staff canvas.

#include "mainwindow/controls.h"

class NoteCV : public Canvas {
    Q_OBJECT
public:
    explicit NoteCV(QWidget* parent = nullptr);

    bool applyOwnProperty(const QString& key, const PropValue& value) override;

    qint64 mX = 0;
    qint64 mY = 0;
    QString dr;          // duration code "0".."7"
    QString ve;          // velocity code, "0" a rest
    qint64 doubleCT = 0;
    qint64 sib = 0;      // accidental shown: 0 none, 1 sharp, 2 flat
    QString note;        // note label, e.g. "C434"
    qint64 noteNo = 0;   // MIDI note number with the accidental
    qint64 oldNoteNo = 0;
    qint64 sf = 0;       // semitone offset
    bool position = false;
    qint64 nline = 0;    // MIDI number of the staff row's natural pitch
    QString words;       // the syllable in phoneme codes
    qint64 ks = 0;
};
