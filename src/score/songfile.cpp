#include "mainwindow/mw.h"

// The song file: opening, saving and dropping ".phon" files.

void MW::OpenFile() {}

void MW::SaveFile() {}

void MW::Event_DropObject(const QStringList& files)
{
    Q_UNUSED(files);
}
