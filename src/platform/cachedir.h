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
