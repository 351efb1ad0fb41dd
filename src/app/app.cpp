#include "app/app.h"

#include "window/filetypes.h"
#include "window/mainmenubar.h"
#include "window/mw.h"
#include "window/platformports.h"

#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>

App::App(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Velmora"));
    setApplicationVersion(QStringLiteral("1.0.0"));
}

App* app()
{
    return qobject_cast<App*>(QCoreApplication::instance());
}

void _InitFileTypes()
{
    FileTypes1::_Initialize();
}

QTranslator* installQtTranslations(const QLocale& locale)
{
    auto* qt = new QTranslator(QCoreApplication::instance());
    if (!qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        || !QCoreApplication::installTranslator(qt)) {
        delete qt;
        return nullptr;
    }
    return qt;
}

App* _NewAppInstance(int& argc, char** argv)
{
    auto* a = new App(argc, argv);
    installQtTranslations(QLocale());
    a->setMenuBar(MainMenuBar::instance());
    return a;
}

void _MakeDefaultView()
{
    // The first request makes and opens the main window; it stays open on its own.
    MW::instance();
}

void _LateStartup()
{
    _MakeDefaultView();
}

int _Main(int& argc, char** argv)
{
    // Qt 6 draws at the display's resolution by itself; nothing to switch on.
    _InitFileTypes();
    App* a = _NewAppInstance(argc, argv);
    installPlatformServices();
    _LateStartup();
    const int rc = a->exec();
    // The window is closed by now, so the accessor gives nothing: end it directly.
    MW::shutdown();
    delete a;
    return rc;
}
