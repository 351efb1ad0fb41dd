#pragma once
// The voice engine's own data folder, made so that no other local user can put files or
// links into it, and the clean-up of voice files left by ended processes.
#include <QString>

#include <functional>

namespace platform::cachedir {

// "<base>/velmora/espeak" when base is given and each folder below it is (or can be
// made) a real folder of ours that no one else may write; otherwise a private folder
// made fresh in the temporary folder (mode 700, removed at exit). Empty when neither
// can be had.
QString espeakRoot(const QString& base);

// Makes <root>/espeak-ng-data hold what the engine is handed and nothing else: a link to
// each of the system's data entries but `voices`, voices/mb linked likewise, and voices/!v
// holding voice files ("vm...", regular files) alone. Anything else there (a folder, a file,
// a link elsewhere) is removed, going through no link: the engine walks these folders, and
// a link loop or a deep nest in them overruns its path buffers. false when the folder could
// not be made so.
bool prepareEspeakData(const QString& root, const QString& systemData);

// Whether the folder itself is a real folder (not a link), owned by us, that no one else
// may write.
bool isPrivateFolder(const QString& path);

// Removes the regular files in the folder whose process is not alive, going through no
// link: the folder must be private, and links or folders in it are left alone. A file
// is named "vm<pid>-..."; a name that gives no pid counts as ended. Returns how many
// files went.
int removeStaleVoiceFiles(const QString& folder,
                          const std::function<bool(qint64 pid)>& alive = {});

} // namespace platform::cachedir
