#pragma once
// The application object: one per process, with its version data and the shared menu bar.

#include <QApplication>
#include <QLocale>

class MainMenuBar;
class QTranslator;

class App : public QApplication {
    Q_OBJECT
public:
    App(int& argc, char** argv);

    int majorVersion = 1;
    int minorVersion = 0;
    int bugVersion = 0;
    int stageCode = 0;
    int nonReleaseVersion = 0;
    QString shortVersion;
    QString longVersion;
    QString packageInfo;

    MainMenuBar* menuBar() const { return m_menuBar; }
    void setMenuBar(MainMenuBar* bar) { m_menuBar = bar; }

private:
    MainMenuBar* m_menuBar = nullptr;
};

// The running application object, or nullptr before start-up made it.
App* app();

// Qt's own texts (standard buttons, file dialogs) in the language of the locale, from
// the translations installed with Qt. Gives the translator, owned by the application, or
// nullptr where Qt has none for that language: those texts then stay in English.
QTranslator* installQtTranslations(const QLocale& locale);

// Why the window cannot be shown with these arguments and this environment (no display, or an
// X display that does not answer), or an empty text where it can or where the platform asked
// for is not a display's (offscreen, minimal ...). Asked before the application object is
// made: Qt's own answer to a missing display is an abort.
QString displayProblem(int argc, char** argv);

// Start-up steps, in the order AppMain runs them.
void InitFileTypes();
App* NewAppInstance(int& argc, char** argv);
void LateStartup();
void MakeDefaultView();
int AppMain(int& argc, char** argv);
