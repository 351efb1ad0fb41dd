#pragma once
// The five scripts the window runs, each named by a file in the "Resources" folder
// beside the program's own folder (<folder of the executable>/../Resources). The
// platform's script host knows each script by that file name alone, so the folder
// need not exist. Each call works out its file anew and hands it, with the parameter
// list unchanged, to the script port. A list element is a QString, a qint64
// or a double; the callers build them with those exact types.
//
// Each returns false when the folder of the script cannot be worked out (no running
// application, no executable folder or no parent above it); the caller then ends
// where it stands, as after any failed call.

#include <QString>
#include <QVariantList>

namespace scripts {

// "<folder of the executable>/../Resources/<name>", or empty when it cannot be had.
QString scriptFile(const QString& name);

// (level: qint64 0..100)
bool SetVolume(const QVariantList& params);
// (text, voice, always-empty text: QString)
bool macsay2(const QVariantList& params);
// (text, voice: QString)
bool Say2(const QVariantList& params);
// (text: QString, 69: qint64, 0.5: double, voice: QString, 160: qint64, 0: qint64)
bool Speach(const QVariantList& params);
// (text, voice, file name: QString)
bool SaveAiff(const QVariantList& params);

} // namespace scripts
