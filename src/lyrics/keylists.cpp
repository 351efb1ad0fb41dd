/*
 * Maps a key's zero-based index to the text that key writes, inserts or previews. The family picks
 * a separated list and the shared lookup reads field index + 1 of it, so the order of a list is
 * the order of its keys. An index outside the list gives an empty text.
 */
#include "lyrics/keylists.h"

#include "lyrics/kanatables.h"

#include <limits>

namespace lyrics {

static qsizetype fieldNumber(qint64 index)
{
    // Out-of-range indices read no field.
    if (index < 0 || index >= std::numeric_limits<qsizetype>::max() - 1)
        return 0;
    return qsizetype(index) + 1;
}

QString kanaKeySyllable(KanaFamily family, qint64 index)
{
    QStringView list;
    switch (family) {
    case KanaFamily::KBB: list = FiftySoundKeyList; break;
    case KanaFamily::YBB: list = TwoKanaKeyList; break;
    case KanaFamily::YBB2: list = TwoKanaKeyList2; break;
    case KanaFamily::DBB: list = VoicedKanaKeyList; break;
    }
    return field(list, u',', fieldNumber(index)).toString();
}

bool kanaKeySpeaks(KanaFamily family)
{
    return family != KanaFamily::KBB;
}

QString paletteField(PaletteFamily family, qint64 index)
{
    QStringView list;
    QChar sep = u',';
    switch (family) {
    case PaletteFamily::VoBB: list = VowelCodeList; break;
    case PaletteFamily::CBB: list = ConsonantCodeList; break;
    case PaletteFamily::MBB: list = ModifierList; break;
    // This list has its own separator because a comma is itself its first field.
    case PaletteFamily::PBB: list = PunctuationList; sep = u'*'; break;
    case PaletteFamily::FBB: list = CommandTemplateList; break;
    }
    return field(list, sep, fieldNumber(index)).toString();
}

QString paletteInsert(PaletteFamily family, qint64 index)
{
    const QString f = paletteField(family, index);
    // Key 7 reads "#" and inserts a double quote; paletteField still returns the "#".
    if (family == PaletteFamily::PBB && f == u"#")
        return QStringLiteral("\"");
    return f;
}

bool paletteKeyPreviews(PaletteFamily family)
{
    return family == PaletteFamily::VoBB || family == PaletteFamily::CBB;
}

QString palettePreviewText(PaletteFamily family, qint64 index)
{
    return QString::fromUtf16(PreviewPrefix) + paletteField(family, index);
}

} // namespace lyrics
