/*
 * Builds the main window, runs its opening sequence and handles closing, file drops and resizing.
 * The factory fills the registry from the stored chunks, and the control accessors and the resize
 * code read the controls back from it. Closing only marks the window closed and ends the event
 * loop; the object lives on until shutdown() deletes it.
 */
#include "window/mw.h"

#include "window/filetypes.h"
#include "window/mainmenubar.h"
#include "window/binder.h"
#include "window/notecv.h"
#include "window/tables/controltable.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHash>
#include <QMimeData>
#include <QUrl>

namespace {
MW* sInstance = nullptr;
bool sClosed = false;
} // namespace

MW* MW::instance()
{
    // After closing, the window may still exist but is no longer handed out, and no second one is
    // made.
    if (sInstance || sClosed)
        return sInstance && !sClosed ? sInstance : nullptr;
    auto* w = new MW;
    w->open();
    return w;
}

void MW::shutdown()
{
    delete sInstance;
}

MW::MW()
{
    // Set here rather than in instance(), so that a handler run during open() that calls
    // instance() gets this window and does not start another.
    sInstance = this;
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("content"));
    markContentRoot(m_content);
    m_content->installEventFilter(this);
    setCentralWidget(m_content);
    m_factory = std::make_unique<ControlFactory>(
        m_reg, m_content, this,
        [this](Control& sender, const QString& event) { return binder::handlerFor(*this, sender, event); });
    hookCells();
}

MW::~MW()
{
    // Controls die with their widgets; the registry must not outlive its entries' use.
    if (sInstance == this) {
        sInstance = nullptr;
        // Child widgets are deleted by the base class, after this class's members are gone.
        // Clearing the hooks first keeps cells that die then from calling back into the window.
        NoteCV::setHooks({});
    }
}

void MW::open()
{
    // The order matters: the later steps look controls up, so these must be made first, and
    // showing comes last so that the window appears finished. If the layout stopped early the
    // sequence still goes on, with accessors giving nullptr for what was not made.
    Layout();
    CreateControls();
    boundSongTexts();
    AddMenuHandlers();
    // Open events run once each on the finished controls, before the window's own.
    m_factory->raiseOpenEvents();
    // The staff draws nothing but what scrolls with it: it keeps its drawing.
    if (Canvas* staff = MCV())
        staff->setKeepsDrawing(true);
    Event_Open();
    show();
}

void MW::Layout()
{
    setMenuBar(MainMenuBar::instance());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Velmora"));
    // Sizes are those of the content area below the menu bar.
    const int bar = menuBar()->sizeHint().height();
    setMinimumSize(64, 64 + bar);
    setMaximumSize(32000, 32000);
    // With a menu bar 25 high, the window becomes 1050x805 and leaves 1050x780 for the content.
    resize(m_designSize.width(), m_designSize.height() + bar);
    m_content->resize(m_designSize);
    QPalette pal = m_content->palette();
    pal.setColor(QPalette::Window, QColor(0xb3, 0xb3, 0xb3));
    m_content->setPalette(pal);
    m_content->setAutoFillBackground(true);
}

void MW::runChunk(int chunk)
{
    if (m_layoutFailure)
        return; // a failure is pending: nothing more is made
    // An empty result means that the whole chunk was made.
    m_layoutFailure = m_factory->createAll(chunkRecords(chunk));
}

void MW::CreateControls0() { runChunk(0); }
void MW::CreateControls1() { runChunk(1); }
void MW::CreateControls2() { runChunk(2); }
void MW::CreateControls3() { runChunk(3); }
void MW::CreateControls4() { runChunk(4); }
void MW::CreateControls5() { runChunk(5); }
void MW::CreateControls6() { runChunk(6); }
void MW::CreateControls7() { runChunk(7); }
void MW::CreateControls8() { runChunk(8); }
void MW::CreateControls9() { runChunk(9); }
void MW::CreateControls10() { runChunk(10); }
void MW::CreateControls11() { runChunk(11); }

void MW::CreateControls()
{
    using Chunk = void (MW::*)();
    static constexpr Chunk chunks[] = {
        &MW::CreateControls0, &MW::CreateControls1, &MW::CreateControls2, &MW::CreateControls3,
        &MW::CreateControls4, &MW::CreateControls5, &MW::CreateControls6, &MW::CreateControls7,
        &MW::CreateControls8, &MW::CreateControls9, &MW::CreateControls10, &MW::CreateControls11,
    };
    for (Chunk c : chunks) {
        (this->*c)();
        if (m_layoutFailure) {
            qWarning().noquote() << "layout stopped; later controls were not made";
            return;
        }
    }
}

void MW::AddMenuHandlers()
{
    MainMenuBar* bar = MainMenuBar::instance();
    // The menu bar keeps these handlers independently of the window. Once the window is gone the
    // pointer is null and the handlers return false.
    QPointer<MW> self(this);
    bar->setHandler(QStringLiteral("FileOpen"), [self] { return self && self->FileOpen_Action(); });
    bar->setHandler(QStringLiteral("FileSave"), [self] { return self && self->FileSave_Action(); });
}

bool MW::FileOpen_Action()
{
    OpenFile();
    return true;
}

bool MW::FileSave_Action()
{
    SaveFile();
    return true;
}

void MW::Event_Open()
{
    if (TextArea* t = TextEF())
        t->setFocus(Qt::OtherFocusReason);
    AcceptFileDrop(QStringLiteral("Any"));
}

void MW::AcceptFileDrop(const QString& fileTypeName)
{
    // An unregistered type name is ignored and does not turn drops on.
    if (!FileTypeRegistry::byName(fileTypeName))
        return;
    m_dropTypes << fileTypeName;
    setAcceptDrops(true);
}

void MW::Event_Close()
{
    QCoreApplication::exit(0);
}

bool MW::Event_KeyDown(const QString& key)
{
    Q_UNUSED(key);
    return false; // the window consumes no key
}

void MW::closeEvent(QCloseEvent* e)
{
    // Set before the loop is told to end, so code that still runs afterwards gets nullptr from
    // instance().
    sClosed = true;
    e->accept();
    Event_Close();
}

void MW::keyPressEvent(QKeyEvent* e)
{
    if (!Event_KeyDown(e->text()))
        QMainWindow::keyPressEvent(e);
}

// Only the first item of a drag counts, and only when it is a local file.
static std::optional<QString> firstLocalFile(const QMimeData* data)
{
    // A web link followed by a local file gives nothing, since later items are not looked at.
    if (!data || !data->hasUrls() || data->urls().isEmpty())
        return std::nullopt;
    const QUrl first = data->urls().constFirst();
    if (!first.isLocalFile())
        return std::nullopt;
    return first.toLocalFile();
}

void MW::dragEnterEvent(QDragEnterEvent* e)
{
    const std::optional<QString> file = firstLocalFile(e->mimeData());
    if (!file)
        return;
    const QString name = QFileInfo(*file).fileName();
    // One matching type is enough. If none matches, the drag stays unaccepted and Qt delivers no
    // drop for it, which is why dropEvent() does not check the types again.
    for (const QString& t : std::as_const(m_dropTypes)) {
        const FileType* ft = FileTypeRegistry::byName(t);
        if (ft && ft->matches(name)) {
            e->acceptProposedAction();
            return;
        }
    }
}

void MW::dropEvent(QDropEvent* e)
{
    const std::optional<QString> file = firstLocalFile(e->mimeData());
    if (!file)
        return;
    e->acceptProposedAction();
    Event_DropObject({*file});
}

bool MW::eventFilter(QObject* o, QEvent* e)
{
    // Controls locked to the right or bottom edge follow the content area's size.
    if (o == m_content && e->type() == QEvent::Resize) {
        const int dw = m_content->width() - m_designSize.width();
        const int dh = m_content->height() - m_designSize.height();
        for (Control* c : m_reg.all()) {
            QWidget* w = c->widget();
            if (!w)
                continue;
            const Control::Anchoring& a = c->anchoring();
            const bool l = a.left, r = a.right, t = a.top, b = a.bottom;
            if (!r && !b)
                continue;
            // Starting from the design rectangle, not the current one, keeps repeated resizes from
            // adding up. With the content 100 wider than designed, a control at x 900 and 100 wide
            // moves to x 1000 if locked right only, or grows to 200 wide if locked on both sides.
            // A width clamped to 0 comes back when the window grows again.
            QRect g = a.design;
            if (r && l) g.setWidth(qMax(0, g.width() + dw));
            else if (r) g.translate(dw, 0);
            if (b && t) g.setHeight(qMax(0, g.height() + dh));
            else if (b) g.translate(0, dh);
            c->SetBounds(g.x(), g.y(), g.width(), g.height());
        }
    }
    // The event is passed on, so the content widget still handles its own resize.
    return QMainWindow::eventFilter(o, e);
}
