// Qt's own texts in the user's language: the translations installed with Qt, loaded for a
// locale at start-up.

#include "app/app.h"

#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>
#include <QtTest>

namespace {

// Builds a new message box on each call, because button texts are looked up when the buttons are
// made. Calling it before and after a translator change therefore shows the effect of that change.
QStringList buttonTexts()
{
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Save | QMessageBox::Cancel);
    return {box.button(QMessageBox::Save)->text(), box.button(QMessageBox::Cancel)->text()};
}

} // namespace

class TestTranslations : public QObject {
    Q_OBJECT

private slots:
    void standardButtonsInJapanese()
    {
        const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        // Without the installed catalogue there is nothing to load, so the test is skipped rather
        // than failed.
        if (!QFileInfo::exists(dir + QStringLiteral("/qtbase_ja.qm")))
            QSKIP(qPrintable(QStringLiteral("no qtbase_ja.qm in %1 (package qt6-translations-l10n)").arg(dir)));
        const QStringList english = buttonTexts();
        QTranslator* qt = installQtTranslations(QLocale(QLocale::Japanese, QLocale::Japan));
        QVERIFY(qt);
        QCOMPARE(buttonTexts(), (QStringList{QStringLiteral("保存"), QStringLiteral("キャンセル")}));
        // The test owns the returned translator. It is taken out of the application before
        // deletion, and the last comparison proves that the earlier texts return.
        QCoreApplication::removeTranslator(qt);
        delete qt;
        QCOMPARE(buttonTexts(), english);
    }

    void languageWithoutTranslationsKeepsEnglish()
    {
        const QStringList english = buttonTexts();
        // The C locale must yield no translator, so nothing needs removing here.
        QCOMPARE(installQtTranslations(QLocale::c()), nullptr);
        QCOMPARE(buttonTexts(), english);
    }
};

QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
