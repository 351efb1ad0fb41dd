#pragma once
// Fixed tables of the singing voice.

#include <QString>

#include <array>
#include <utility>

namespace singing {

// The voice of popup row k is field k + 1.
inline constexpr char VoiceNameList[] =
    "Agnes,Alex,Bad News,Boing,Bruce,Cellos,Fred,Good News,Junior,Kathy,Pipe Organ,"
    "Princess,Ralph,Vicki,Victoria,Zarvox,Kyoko,Otoya";

// Speaking rate of each duration code; any other code sings at DefaultRate.
inline constexpr std::array<std::pair<const char*, const char*>, 8> DraRateTable{{
    {"0", "75"}, {"1", "100"}, {"2", "150"}, {"3", "180"},
    {"4", "200"}, {"5", "250"}, {"6", "375"}, {"7", "500"},
}};
inline constexpr char DefaultRate[] = "250";

// Keys that may be typed into the score page's phoneme area.
inline constexpr char EFCKeyList[] = "ABCDEFGMabdgimsu1345679#+-( )";

// The text of one sung syllable: the command block, then the phonemes.
QString sayCommandText(const QString& pbas, const QString& volm, const QString& rate,
                       const QString& phonemes);

} // namespace singing
