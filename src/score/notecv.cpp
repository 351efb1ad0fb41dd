/*
 * Builds a canvas of the note-cell kind and fills its fields from named property values. A key
 * must match exactly, case included, and the result is true only when the key is known and the
 * value has the type that field takes: text, integer or boolean.
 */
#include "score/notecv.h"

#include "mainwindow/record.h"

NoteCV::NoteCV(QWidget* parent) : Canvas(parent, Kind::NoteCell) {}

bool NoteCV::applyOwnProperty(const QString& key, const PropValue& v)
{
    // Both helpers assign and report in one step, so each branch below can return the verdict
    // directly.
    auto str = [&](QString& f) { f = v.s; return v.type == PropValue::String; };
    auto num = [&](qint64& f) { f = v.i; return v.type == PropValue::Int; };
    if (key == QLatin1String("dr")) return str(dr);
    if (key == QLatin1String("ve")) return str(ve);
    if (key == QLatin1String("note")) return str(note);
    if (key == QLatin1String("words")) return str(words);
    if (key == QLatin1String("mX")) return num(mX);
    if (key == QLatin1String("mY")) return num(mY);
    if (key == QLatin1String("doubleCT")) return num(doubleCT);
    if (key == QLatin1String("sib")) return num(sib);
    if (key == QLatin1String("noteNo")) return num(noteNo);
    if (key == QLatin1String("oldNoteNo")) return num(oldNoteNo);
    if (key == QLatin1String("sf")) return num(sf);
    if (key == QLatin1String("nline")) return num(nline);
    if (key == QLatin1String("ks")) return num(ks);
    if (key == QLatin1String("position")) {
        position = v.b;
        return v.type == PropValue::Bool;
    }
    return false;
}
