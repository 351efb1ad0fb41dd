// The named pictures: every name opens at the size of the control that shows it, is
// kept once opened and retried while missing; the glyphs and staves agree with the
// score's rows; the duration-code choosers give the right glyphs.

#include "window/factory.h"
#include "window/mw.h"
#include "window/pictures.h"
#include "window/pictures.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QtTest>

#include <optional>

// Registered and unregistered by hand to make a picture appear after it was missing.
int qInitResources_tst_pictures_late();
int qCleanupResources_tst_pictures_late();

namespace {

// The note cell's staff rows: the natural pitch of Top 66, 72, ... 264.
const int kStaffRows[] = {93, 91, 89, 88, 86, 84, 83, 81, 79, 77, 76, 74, 72, 71, 69, 67, 65,
                          64, 62, 60, 59, 57, 55, 53, 52, 50, 48, 47, 45, 43, 41, 40, 38, 36};

int topOfPitch(int midi)
{
    for (int k = 0; k < int(std::size(kStaffRows)); ++k)
        if (kStaffRows[k] == midi)
            return 60 + 6 * (k + 1);
    return -1;
}

// The score canvas stands at window y 60; a note's head is 32 pixels below its Top.
int canvasRowOfPitch(int midi) { return topOfPitch(midi) + 32 - 60; }

QImage render(const Picture* p, qreal scale, const QColor& under = Qt::transparent)
{
    QImage img(p->size() * scale, QImage::Format_ARGB32_Premultiplied);
    img.fill(under);
    QPainter g(&img);
    g.setRenderHint(QPainter::Antialiasing);
    g.scale(scale, scale);
    p->draw(g, QPointF(0, 0));
    return img;
}

bool inked(const QImage& img, int x, int y) { return qAlpha(img.pixel(x, y)) >= 128; }
bool dark(const QImage& img, int x, int y) { return qGray(img.pixel(x, y)) < 128; }

// First inked pixel inside a rectangle given in picture pixels, or none.
std::optional<QPoint> inkIn(const QImage& img, const QRectF& zone, qreal scale, int minAlpha)
{
    const QRect r = QRectF(zone.topLeft() * scale, zone.size() * scale).toAlignedRect()
                        .intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qAlpha(img.pixel(x, y)) >= minAlpha)
                return QPoint(x, y);
    return std::nullopt;
}

QStringList glyphNames(const QString& set)
{
    QStringList out;
    for (const char* d : {"0", "2", "3", "4", "6", "8", "9", "B"})
        out << set + QLatin1String(d);
    return out;
}

} // namespace

class TstPictures : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyNameOpensAtItsControlsSize_data();
    void everyNameOpensAtItsControlsSize();
    void accessorsGiveTheKeptPicture();
    void missingPictureIsTriedAgain();
    void choosers_data();
    void choosers();
    void noteHeadsSitOnTheCellsPitchRow_data();
    void noteHeadsSitOnTheCellsPitchRow();
    void glyphsLeaveTheCellsTextsFree_data();
    void glyphsLeaveTheCellsTextsFree();
    void staffLinesLieWhereTheHeadsFall();
    void barLinesRepeatEveryBar();
};

void TstPictures::initTestCase()
{
    // Nothing of the test picture is reachable until the retry test registers it.
    qCleanupResources_tst_pictures_late();
}

void TstPictures::everyNameOpensAtItsControlsSize_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    const auto add = [](const QString& n, QSize s) { QTest::newRow(qPrintable(n)) << n << s; };
    // Staff canvas MCV is 868 x 280 and draws 870 columns from scroll values up to 3744.
    add("BigSheet0", QSize(3744 + 870, 280));
    add("Sheet", QSize(75, 290));     // staff head HMCV
    add("Repeat", QSize(10, 290));    // closing bar RMCV
    add("Te", QSize(30, 30));         // tempo mark PCV
    for (const char* t : {"T4", "T7", "T3", "T0"})
        add(t, QSize(24, 122));       // time signature TCV
    for (const QString& set : {QStringLiteral("n"), QStringLiteral("u"), QStringLiteral("r")})
        for (const QString& g : glyphNames(set))
            add(g, QSize(30, 70));    // note cell (and, scaled into it, a palette button)
    for (const char* b : {"PlayButton", "PlayButtonB", "StopButton", "StopButtonB"})
        add(b, QSize(38, 38));        // PlayCV(0), PlayCV(1)
    for (const char* s : {"Speaker0", "Speaker1", "Speaker2", "Speaker3", "Speaker2B"})
        add(s, QSize(23, 25));        // SpeakerCV, SpeakCV(0..3)
}

void TstPictures::everyNameOpensAtItsControlsSize()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QVERIFY(pictures::names().contains(name));
    const Picture* p = namedPicture(name);
    QVERIFY2(p, qPrintable(name));
    QCOMPARE(p->name(), name);
    if (name == QLatin1String("BigSheet0")) {
        QVERIFY(p->size().width() >= size.width());
        QCOMPARE(p->size().height(), size.height());
    } else {
        QCOMPARE(p->size(), size);
    }
    // Something is drawn: no picture is blank.
    const QImage img = render(p, 1);
    bool any = false;
    for (int y = 0; y < img.height() && !any; ++y)
        for (int x = 0; x < img.width() && !any; ++x)
            any = qAlpha(img.pixel(x, y)) > 0;
    QVERIFY(any);
}

void TstPictures::accessorsGiveTheKeptPicture()
{
    using Accessor = const Picture* (*)();
    const Accessor all[] = {
        pictures::BigSheet0, pictures::Sheet, pictures::Repeat, pictures::Te, pictures::T4,
        pictures::T7, pictures::T3, pictures::T0,
        pictures::n0, pictures::n2, pictures::n3, pictures::n4, pictures::n6, pictures::n8,
        pictures::n9, pictures::nB, pictures::u0, pictures::u2, pictures::u3, pictures::u4,
        pictures::u6, pictures::u8, pictures::u9, pictures::uB, pictures::r0, pictures::r2,
        pictures::r3, pictures::r4, pictures::r6, pictures::r8, pictures::r9, pictures::rB,
        pictures::PlayButton, pictures::PlayButtonB, pictures::StopButton,
        pictures::StopButtonB, pictures::Speaker0, pictures::Speaker1, pictures::Speaker2,
        pictures::Speaker3, pictures::Speaker2B,
    };
    const QStringList& names = pictures::names();
    QCOMPARE(names.size(), int(std::size(all)));
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        const Picture* p = all[i]();
        QVERIFY2(p, qPrintable(names[i]));
        QCOMPARE(p->name(), names[i]);
        // One shared object per name, whoever asks and however often.
        QCOMPARE(all[i](), p);
        QCOMPARE(namedPicture(names[i]), p);
    }
}

void TstPictures::missingPictureIsTriedAgain()
{
    QVERIFY(!namedPicture(QStringLiteral("Late")));
    QVERIFY(!namedPicture(QStringLiteral("Late")));
    QVERIFY(!namedPicture(QString()));

    // The file appears: the next call opens it.
    qInitResources_tst_pictures_late();
    const Picture* late = namedPicture(QStringLiteral("Late"));
    QVERIFY(late);
    QCOMPARE(late->size(), QSize(12, 8));

    // Kept: it no longer depends on the file.
    qCleanupResources_tst_pictures_late();
    QCOMPARE(namedPicture(QStringLiteral("Late")), late);
}

void TstPictures::choosers_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("n");
    QTest::addColumn<QString>("u");
    QTest::addColumn<QString>("r");
    const char* const suffix[] = {"0", "2", "3", "4", "6", "8", "9", "B"};
    for (int k = 0; k < 8; ++k) {
        const QString code = QString::number(k);
        QTest::newRow(qPrintable("code " + code))
            << code << "n" + QLatin1String(suffix[k]) << "u" + QLatin1String(suffix[k])
            << "r" + QLatin1String(suffix[k]);
    }
    // Codes outside "0".."7", compared as whole texts, give no picture.
    for (const char* bad : {"", "8", "9", "A", "F", "03", " ", "3 ", "-1"})
        QTest::newRow(qPrintable(QStringLiteral("no glyph '%1'").arg(QLatin1String(bad))))
            << QString::fromLatin1(bad) << QString() << QString() << QString();
}

void TstPictures::choosers()
{
    QFETCH(QString, code);
    QFETCH(QString, n);
    QFETCH(QString, u);
    QFETCH(QString, r);
    const auto expect = [](const QString& name) { return name.isEmpty() ? nullptr : namedPicture(name); };
    QCOMPARE(MW::nNotePicture(code), expect(n));
    QCOMPARE(MW::uNotePicture(code), expect(u));
    QCOMPARE(MW::rNotePicture(code), expect(r));
    if (!n.isEmpty())
        QVERIFY(MW::nNotePicture(code) && MW::uNotePicture(code) && MW::rNotePicture(code));
}

void TstPictures::noteHeadsSitOnTheCellsPitchRow_data()
{
    QTest::addColumn<QString>("name");
    for (const QString& set : {QStringLiteral("n"), QStringLiteral("u")})
        for (const QString& g : glyphNames(set))
            QTest::newRow(qPrintable(g)) << g;
}

void TstPictures::noteHeadsSitOnTheCellsPitchRow()
{
    // A press 32 pixels below a cell's Top picks that cell's row, so the head must be
    // centred on pixel row 32 of every glyph, and no taller than a staff space.
    QFETCH(QString, name);
    const QImage img = render(namedPicture(name), 1);
    int top = -1, bottom = -1;
    // Head columns only (stems stand at x 9 and 21, flags and dots further out).
    for (int y = 22; y <= 38; ++y)
        for (int x = 10; x <= 20; ++x)
            if (inked(img, x, y)) {
                if (top < 0)
                    top = y;
                bottom = y;
            }
    QVERIFY(top >= 0);
    const double centre = (top + bottom + 1) / 2.0;
    QVERIFY2(qAbs(centre - 32.5) <= 1.0, qPrintable(QStringLiteral("head centre %1").arg(centre)));
    QVERIFY(bottom - top + 1 >= 7 && bottom - top + 1 <= 11);
}

void TstPictures::glyphsLeaveTheCellsTextsFree_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qreal>("scale");
    for (const QString& set : {QStringLiteral("n"), QStringLiteral("u"), QStringLiteral("r")})
        for (const QString& g : glyphNames(set))
            for (qreal s : {1.0, 2.0})
                QTest::newRow(qPrintable(QStringLiteral("%1 @%2x").arg(g).arg(s))) << g << s;
}

void TstPictures::glyphsLeaveTheCellsTextsFree()
{
    // The cell writes its accidental at (0, 28), its digit at (17, 48) and its syllable
    // at baseline 65 or 15 over the glyph, in the window's default face at 14 pixels;
    // any set may stand with the syllable on either side.
    QFETCH(QString, name);
    QFETCH(qreal, scale);
    const QFontMetricsF fm(ControlFactory::fontFor(QString(), 14, false, false, false));
    const QRectF accidental = fm.tightBoundingRect(QStringLiteral("#"))
                                  .united(fm.tightBoundingRect(QStringLiteral("b")))
                                  .translated(0, 28);
    QRectF digit;
    for (char d = '0'; d <= '9'; ++d)
        digit = digit.united(fm.tightBoundingRect(QString(QLatin1Char(d))));
    digit.translate(17, 48);
    const QRectF word = fm.tightBoundingRect(QStringLiteral("kyAAlgpj"));
    const QRectF wordBelow(0, 65 + word.top(), 30, word.height());
    const QRectF wordAbove(0, 15 + word.top(), 30, word.height());

    const QImage img = render(namedPicture(name), scale);
    const bool rest = name.startsWith(QLatin1Char('r'));
    struct Zone { const char* what; QRectF r; };
    QList<Zone> zones = {{"accidental", accidental}, {"digit", digit}, {"syllable below", wordBelow}};
    // A rest keeps the staff's own place for rests, over the upper syllable's line; rests
    // get no syllable when entered.
    if (!rest)
        zones.append({"syllable above", wordAbove});
    for (const Zone& z : zones) {
        const auto hit = inkIn(img, z.r, scale, 64);
        QVERIFY2(!hit, qPrintable(QStringLiteral("%1 zone inked at %2,%3")
                                      .arg(QLatin1String(z.what)).arg(hit ? hit->x() : 0)
                                      .arg(hit ? hit->y() : 0)));
    }
}

void TstPictures::staffLinesLieWhereTheHeadsFall()
{
    // Treble lines E4 G4 B4 D5 F5 and bass lines G2 B2 D3 F3 A3, at the canvas rows on
    // which those notes' heads fall; the staff head shows the same lines.
    QList<int> lines;
    for (int midi : {64, 67, 71, 74, 77, 43, 47, 50, 53, 57})
        lines << canvasRowOfPitch(midi);
    std::sort(lines.begin(), lines.end());
    QCOMPARE(lines, (QList<int>{92, 104, 116, 128, 140, 164, 176, 188, 200, 212}));

    const QImage sheet = render(pictures::BigSheet0(), 1, Qt::white);
    const QImage head = render(pictures::Sheet(), 1, Qt::white);
    for (int y = 0; y < 280; ++y) {
        const bool line = lines.contains(y);
        // Away from bar lines (x 32 + 144k) and from the clefs of the staff head.
        for (int x : {100, 1000, 4600})
            QVERIFY2(dark(sheet, x, y) == line, qPrintable(QStringLiteral("BigSheet0 %1,%2").arg(x).arg(y)));
        QVERIFY2(dark(head, 46, y) == line, qPrintable(QStringLiteral("Sheet row %1").arg(y)));
    }

    // The time-signature canvas stands at staff row 94 and shows the same lines.
    const QImage none = render(pictures::T0(), 1);
    for (int y = 0; y < 122; ++y)
        QVERIFY2(inked(none, 12, y) == lines.contains(y + 94), qPrintable(QStringLiteral("T0 row %1").arg(y)));
}

void TstPictures::barLinesRepeatEveryBar()
{
    // Scrolling moves by 144 pixels, so bar lines must repeat exactly every 144 columns:
    // the strip drawn from the scroll value then matches the backdrop under it.
    const QImage sheet = render(pictures::BigSheet0(), 1, Qt::white);
    const int between = 98;   // between the two top lines of the treble staff
    QList<int> bars;
    for (int x = 0; x < sheet.width(); ++x)
        if (dark(sheet, x, between))
            bars << x;
    QVERIFY(bars.size() >= 4614 / 144);
    for (int i = 0; i < bars.size(); ++i)
        QCOMPARE(bars[i], bars[0] + 144 * i);
    // Each bar line sits between the heads of a bar's last column and the next bar's first.
    QCOMPARE((bars[0] + 120) % 144, 8);
}

QTEST_MAIN(TstPictures)
#include "tst_pictures.moc"
