#include "window/mw.h"
#include "window/picture.h"
#include "score/notecodes.h"

// The glyph of a duration code: codes "0" to "7" give the pictures of a set in the
// order 0, 2, 3, 4, 6, 8, 9, B; any other text gives none.

static const Picture* pictureOf(const QString& name)
{
    // Asked anew every time: the registry keeps the picture once it has opened.
    return name.isEmpty() ? nullptr : namedPicture(name);
}

const Picture* MW::nNotePicture(const QString& code) { return pictureOf(notecodes::nNotePictureName(code)); }
const Picture* MW::uNotePicture(const QString& code) { return pictureOf(notecodes::uNotePictureName(code)); }
const Picture* MW::rNotePicture(const QString& code) { return pictureOf(notecodes::rNotePictureName(code)); }
