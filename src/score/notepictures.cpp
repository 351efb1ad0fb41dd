#include "mainwindow/mw.h"
#include "score/pictures.h"

#include <array>

// The glyph of a duration code: codes "0" to "7" give the pictures of a set in the
// order 0, 2, 3, 4, 6, 8, 9, B; any other text gives none.

namespace {

using Accessor = const Picture* (*)();
using GlyphSet = std::array<Accessor, 8>;

constexpr GlyphSet nSet{pictures::n0, pictures::n2, pictures::n3, pictures::n4,
                        pictures::n6, pictures::n8, pictures::n9, pictures::nB};
constexpr GlyphSet uSet{pictures::u0, pictures::u2, pictures::u3, pictures::u4,
                        pictures::u6, pictures::u8, pictures::u9, pictures::uB};
constexpr GlyphSet rSet{pictures::r0, pictures::r2, pictures::r3, pictures::r4,
                        pictures::r6, pictures::r8, pictures::r9, pictures::rB};

const Picture* glyphOf(const QString& code, const GlyphSet& set)
{
    if (code.size() != 1)
        return nullptr;
    const char16_t c = code.at(0).unicode();
    if (c < u'0' || c > u'7')
        return nullptr;
    // Asked anew every time: the accessor keeps the picture once it has opened.
    return set[size_t(c - u'0')]();
}

} // namespace

const Picture* MW::nNotePicture(const QString& code) { return glyphOf(code, nSet); }
const Picture* MW::uNotePicture(const QString& code) { return glyphOf(code, uSet); }
const Picture* MW::rNotePicture(const QString& code) { return glyphOf(code, rSet); }
