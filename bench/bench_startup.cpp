// Start-up to the first painted main window, offscreen, beside a probe: the same
// window's widgets made with plain Qt classes (same tree, places, texts and fonts; no
// records, factory, handlers or drawing of our own; the same palettes where a widget has
// its own). Reports the median of several
// openings of each, taken in turns, and their ratio.

#include "app/app.h"
#include "window/mainmenubar.h"
#include "window/mw.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QTabBar>
#include <QTextStream>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Notes when a window has been painted for the first time.
class FirstPaint : public QObject {
public:
    QWidget* window = nullptr;
    bool painted = false;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o == window && e->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

FirstPaint* sFirstPaint = nullptr;

// Runs the event loop until the window has been painted; the whole tree is drawn in
// the same pass as the window itself.
void untilPainted(QWidget* w)
{
    sFirstPaint->window = w;
    sFirstPaint->painted = false;
    for (int i = 0; i < 100 && !sFirstPaint->painted; ++i)
        QCoreApplication::processEvents();
    sFirstPaint->window = nullptr;
}

// One widget of the window as plain Qt makes it.
struct ProbeWidget {
    QByteArray qtClass;
    int parent = -1; // index in the list; -1: the content area
    QRect geometry;
    QFont font;
    QPalette palette;
    bool ownPalette = false;
    bool hidden = false;
    QString text;
    QStringList items;
    bool checkable = false;
    bool checked = false;
    QIcon icon;
    QSize iconSize;
};

QByteArray qtClassOf(const QWidget* w)
{
    for (const QMetaObject* m = w->metaObject(); m; m = m->superClass()) {
        const QByteArray name(m->className());
        if (name.startsWith('Q') && !name.contains("::"))
            return name;
    }
    return QByteArrayLiteral("QWidget");
}

// Plain containers are walked into; every other widget is made whole by its class.
bool isContainer(const QByteArray& c)
{
    return c == "QWidget" || c == "QFrame" || c == "QGroupBox";
}

void describe(const QWidget* w, int parent, std::vector<ProbeWidget>& out)
{
    for (QObject* o : w->children()) {
        auto* c = qobject_cast<QWidget*>(o);
        if (!c)
            continue;
        ProbeWidget p;
        p.qtClass = qtClassOf(c);
        p.parent = parent;
        p.geometry = c->geometry();
        p.font = c->font();
        p.ownPalette = c->testAttribute(Qt::WA_SetPalette);
        p.palette = c->palette();
        p.hidden = c->isHidden();
        if (auto* b = qobject_cast<QAbstractButton*>(c)) {
            p.text = b->text();
            p.checkable = b->isCheckable();
            p.checked = b->isChecked();
            p.icon = b->icon();
            p.iconSize = b->iconSize();
        } else if (auto* l = qobject_cast<QLabel*>(c)) {
            p.text = l->text();
        } else if (auto* t = qobject_cast<QPlainTextEdit*>(c)) {
            p.text = t->toPlainText();
        } else if (auto* e = qobject_cast<QLineEdit*>(c)) {
            p.text = e->text();
        } else if (auto* g = qobject_cast<QGroupBox*>(c)) {
            p.text = g->title();
        } else if (auto* cb = qobject_cast<QComboBox*>(c)) {
            for (int i = 0; i < cb->count(); ++i)
                p.items << cb->itemText(i);
        } else if (auto* tb = qobject_cast<QTabBar*>(c)) {
            for (int i = 0; i < tb->count(); ++i)
                p.items << tb->tabText(i);
        }
        out.push_back(p);
        if (isContainer(p.qtClass))
            describe(c, int(out.size()) - 1, out);
    }
}

QWidget* makePlain(const ProbeWidget& p, QWidget* parent)
{
    QWidget* w = nullptr;
    if (p.qtClass == "QToolButton" || p.qtClass == "QRadioButton") {
        QAbstractButton* b = p.qtClass == "QToolButton" ? static_cast<QAbstractButton*>(new QToolButton(parent))
                                                        : new QRadioButton(parent);
        b->setText(p.text);
        b->setCheckable(p.checkable);
        b->setChecked(p.checked);
        if (!p.icon.isNull()) {
            b->setIcon(p.icon);
            b->setIconSize(p.iconSize);
        }
        w = b;
    } else if (p.qtClass == "QLabel") {
        w = new QLabel(p.text, parent);
    } else if (p.qtClass == "QPlainTextEdit") {
        w = new QPlainTextEdit(p.text, parent);
    } else if (p.qtClass == "QLineEdit") {
        w = new QLineEdit(p.text, parent);
    } else if (p.qtClass == "QGroupBox") {
        w = new QGroupBox(p.text, parent);
    } else if (p.qtClass == "QComboBox") {
        auto* cb = new QComboBox(parent);
        cb->addItems(p.items);
        w = cb;
    } else if (p.qtClass == "QTabBar") {
        auto* tb = new QTabBar(parent);
        for (const QString& t : p.items)
            tb->addTab(t);
        w = tb;
    } else if (p.qtClass == "QScrollBar") {
        w = new QScrollBar(Qt::Horizontal, parent);
    } else if (p.qtClass == "QSlider") {
        w = new QSlider(Qt::Horizontal, parent);
    } else if (p.qtClass == "QFrame") {
        w = new QFrame(parent);
    } else {
        w = new QWidget(parent);
    }
    w->setGeometry(p.geometry);
    w->setFont(p.font);
    if (p.ownPalette)
        w->setPalette(p.palette);
    if (p.hidden)
        w->hide();
    return w;
}

std::unique_ptr<QMainWindow> makeProbe(const std::vector<ProbeWidget>& desc, const QSize& size)
{
    auto win = std::make_unique<QMainWindow>();
    auto* content = new QWidget(win.get());
    win->setCentralWidget(content);
    std::vector<QWidget*> made;
    made.reserve(desc.size());
    for (const ProbeWidget& p : desc)
        made.push_back(makePlain(p, p.parent < 0 ? content : made[size_t(p.parent)]));
    win->resize(size);
    win->show();
    return win;
}

// One opening of each, made to its first paint and ended; milliseconds. Not inlined, so
// that a profiler can count each alone (valgrind --toggle-collect).
[[gnu::noinline]] double openWindow()
{
    QElapsedTimer t;
    t.start();
    untilPainted(MW::instance());
    const double ms = t.nsecsElapsed() / 1e6;
    MW::shutdown();
    return ms;
}

[[gnu::noinline]] double openProbe(const std::vector<ProbeWidget>& desc, const QSize& size)
{
    QElapsedTimer t;
    t.start();
    std::unique_ptr<QMainWindow> p = makeProbe(desc, size);
    untilPainted(p.get());
    return t.nsecsElapsed() / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QElapsedTimer total;
    total.start();
    InitFileTypes();
    App* a = NewAppInstance(argc, argv);
    FirstPaint firstPaint;
    sFirstPaint = &firstPaint;
    a->installEventFilter(&firstPaint);
    LateStartup();
    untilPainted(MW::instance());
    const qint64 first = total.nsecsElapsed();
    MW* w0 = MW::instance();
    // With VELMORA_BENCH_GRAB set to a folder: a picture of each page there, to compare
    // the looks before and after a change.
    if (const QString grab = qEnvironmentVariable("VELMORA_BENCH_GRAB"); !grab.isEmpty()) {
        if (TabPanel* tp = w0->MainTP()) {
            for (int page : {0, 1}) {
                tp->setValue(page);
                QCoreApplication::processEvents();
                w0->grab().save(QStringLiteral("%1/page%2.png").arg(grab).arg(page));
            }
            tp->setValue(0);
        }
    }
    const int controls = w0->registry().count();
    std::vector<ProbeWidget> desc;
    describe(w0->content(), -1, desc);
    const QSize size = w0->size();
    MW::shutdown();

    // In turns, so that a busy machine weighs on both alike.
    std::vector<double> window, probe;
    const int runs = qEnvironmentVariableIntValue("VELMORA_BENCH_RUNS") > 0
                         ? qEnvironmentVariableIntValue("VELMORA_BENCH_RUNS")
                         : 20;
    for (int i = 0; i < runs; ++i) {
        window.push_back(openWindow());
        probe.push_back(openProbe(desc, size));
    }
    const double wm = median(window), pm = median(probe);
    QTextStream(stdout) << "first start-up (app + window, painted): " << first / 1e6 << " ms\n"
                        << "window to first paint, median of " << runs << ": " << wm << " ms (worst "
                        << *std::max_element(window.begin(), window.end()) << " ms)\n"
                        << "plain-Qt probe (" << desc.size() << " widgets) to first paint, median: " << pm
                        << " ms\n"
                        << "ratio window / probe: " << wm / pm << "\n"
                        << "controls made: " << controls << "\n";
    delete a;
    return 0;
}
