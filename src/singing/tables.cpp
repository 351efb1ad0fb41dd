#include "singing/tables.h"

namespace singing {

QString sayCommandText(const QString& pbas, const QString& volm, const QString& rate,
                       const QString& phonemes)
{
    // Nothing is trimmed or checked: the synthesizer gets the pieces as they are.
    return QStringLiteral("[[inpt PHON;pbas ") + pbas + QStringLiteral(";volm ") + volm
           + QStringLiteral(";rate ") + rate + QStringLiteral(";pmod 10]]") + phonemes;
}

} // namespace singing
