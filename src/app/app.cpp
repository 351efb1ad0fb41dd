/*
 * Starts the application, runs its event loop and takes it down, and can tell beforehand why no
 * window could be shown. AppMain registers the file types, builds the application object with its
 * translations and menu bar, then opens the main window and enters the loop. Teardown runs
 * backwards, the window before the application object. displayProblem stands apart: it works from
 * arguments, environment and installed plugins alone, so it needs no application object.
 */
#include "app/app.h"

#include "window/filetypes.h"
#include "window/mainmenubar.h"
#include "window/mw.h"
#include "window/platformports.h"

#include <QDir>
#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>

#include <xcb/xcb.h>

App::App(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Velmora"));
    setApplicationVersion(QStringLiteral("1.0.0"));
}

App* app()
{
    // Gives nullptr too when the running instance is not an App.
    return qobject_cast<App*>(QCoreApplication::instance());
}

void InitFileTypes()
{
    FileTypes1::Initialize();
}

QTranslator* installQtTranslations(const QLocale& locale)
{
    auto* qt = new QTranslator(QCoreApplication::instance());
    if (!qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        || !QCoreApplication::installTranslator(qt)) {
        // Reached when loading or installing fails; without this the unused translator would stay
        // until the application ends.
        delete qt;
        return nullptr;
    }
    return qt;
}

QString displayProblem(int argc, char** argv)
{
    // The platforms asked for, as Qt reads them: -platform, else QT_QPA_PLATFORM, else xcb.
    QByteArray platforms = qgetenv("QT_QPA_PLATFORM");
    QByteArray display = qgetenv("DISPLAY");
    // Stops one short of the end so that argv[i + 1] is an argument; a repeated option takes its
    // last value.
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "-platform") == 0)
            platforms = argv[i + 1];
        else if (qstrcmp(argv[i], "-display") == 0)
            display = argv[i + 1];
    }
    if (platforms.isEmpty())
        platforms = "xcb";
    const bool waylandPlugin =
        !QDir(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"))
             .entryList({QStringLiteral("libqwayland*")}, QDir::Files)
             .isEmpty();
    for (const QByteArray& entry : platforms.split(';')) {
        // Plugin options follow a colon, so "wayland:x;xcb" gives the names "wayland" and "xcb".
        // Without WAYLAND_DISPLAY both are skipped and the X display decides.
        const QByteArray name = entry.split(':').first().trimmed();
        if (name == "xcb")
            continue;
        if (name.startsWith("wayland") && !(waylandPlugin && qEnvironmentVariableIsSet("WAYLAND_DISPLAY")))
            continue;
        return {}; // a platform that needs no X display
    }
    if (display.isEmpty()) {
        if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            return QStringLiteral("there is no display to show the window on (DISPLAY and WAYLAND_DISPLAY are not set)");
        return QStringLiteral("there is no X display to show the window on (DISPLAY is not set; on Wayland the "
                              "window needs XWayland, as Qt's Wayland plugin is not installed)");
    }
    // xcb_connect returns an object even on failure, so the error check is the real test and the
    // disconnect is due either way.
    xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
    const bool answers = !xcb_connection_has_error(c);
    xcb_disconnect(c);
    if (!answers)
        return QStringLiteral("the X display \"%1\" cannot be reached (no X server answers there, or it "
                              "refuses this user)")
            .arg(QString::fromLocal8Bit(display));
    return {};
}

App* NewAppInstance(int& argc, char** argv)
{
    auto* a = new App(argc, argv);
    // Needs the application object, which becomes the translator's parent.
    installQtTranslations(QLocale());
    a->setMenuBar(MainMenuBar::instance());
    return a;
}

void MakeDefaultView()
{
    // The first request makes and opens the main window; it stays open on its own.
    MW::instance();
}

void LateStartup()
{
    MakeDefaultView();
}

int AppMain(int& argc, char** argv)
{
    // Qt 6 draws at the display's resolution by itself; nothing to switch on.
    InitFileTypes();
    App* a = NewAppInstance(argc, argv);
    installPlatformServices();
    LateStartup();
    const int rc = a->exec();
    // The window is closed by now, so the accessor gives nothing: end it directly.
    MW::shutdown();
    // Widgets must be gone before their QApplication is, hence after the shutdown.
    delete a;
    return rc;
}
