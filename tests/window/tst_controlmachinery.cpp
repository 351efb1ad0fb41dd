// The control machinery: records made into controls, the registry, events and failures.

#include "window/arrays.h"
#include "window/binder.h"
#include "window/controls.h"
#include "window/factory.h"
#include "window/mw.h"
#include "window/registry.h"

#include <QAction>

#include <QtTest>

namespace {

// A window-like fixture: a content root, a registry and a factory whose handlers log.
struct Fixture {
    // Members are built in this order, and the factory's initializer takes reg and root, so both
    // must stay declared before it. The handlers write to log through the captured this.
    QWidget root;
    ControlRegistry reg;
    QStringList log;
    ControlFactory factory;

    // The lambda is asked for a handler per control and event. An empty handler for a control
    // called Unbound makes the factory count that event as unconnected; other controls get one
    // that appends label.event to the log. The position is added when x or y is not zero, so a
    // press at 10,0 on KCV would log "KCV.MouseDown@10,0".
    Fixture()
        : factory(reg, &root, &root, [this](Control& sender, const QString& event) -> Control::Handler {
              if (sender.name() == QLatin1String("Unbound"))
                  return {};
              return [this, event](Control& c, EventArgs& e) {
                  log << QStringLiteral("%1.%2").arg(c.label(), event)
                             + (e.x || e.y ? QStringLiteral("@%1,%2").arg(e.x).arg(e.y) : QString());
                  // True tells the caller of fire that the event was handled.
                  return true;
              };
          })
    {
        // The same size as the tab panel record below, which starts at 0,0 and so covers the root.
        root.resize(1050, 780);
        markContentRoot(&root);
    }
};

// The record most tests put first: other controls name MainTP as their InitialParent, and a parent
// has to exist before its children are made. The carriage return in TabDefinition separates the
// two tab titles. Value counts tabs from 0, while the TabPanelIndex of a child counts pages from
// 1.
ControlRecord tabPanel()
{
    return record(1, Kind::TabPanel, "MainTP", NoIndex, nullptr,
                  {{"Left", 0}, {"Top", 0}, {"Width", 1050}, {"Height", 780},
                   {"TabDefinition", "歌詞の音素変換\r音素で楽譜を作成"}, {"Value", 0}},
                  {"Change", "Open"});
}

} // namespace

// QTest::addColumn and QFETCH carry these types through QVariant, which needs them declared as
// metatypes. The macro has to stand outside any namespace, hence its place after the anonymous
// one.
Q_DECLARE_METATYPE(ControlRecord)
Q_DECLARE_METATYPE(binder::Binding)

class TestControlMachinery : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs the private slots in the order declared here.
    void makesEachKindWithItsProperties();
    void mapsWindowCoordinatesThroughParents();
    void connectsEventsInStoredOrderAndOpensLater();
    void runtimeMembersCloseGaps();
    // A slot ending in _data is not a test of its own: it fills the table for the slot of the same
    // name, which then runs once per row.
    void failureStopsAndKeepsWhatWasMade_data();
    void failureStopsAndKeepsWhatWasMade();
    void timersAndNotePlayers();
    void bindingTakesSenderAndArgumentsFromTheMethod_data();
    void bindingTakesSenderAndArgumentsFromTheMethod();
    void boundHandlerGetsTheEventsArguments();
    void wrongSenderClassIsAFault();
    void pressedBevelButtonReadsAsPressed_data();
    void pressedBevelButtonReadsAsPressed();
    void bevelCaptionIsFittedAgainAfterAChange_data();
    void bevelCaptionIsFittedAgainAfterAChange();
};

// Builds one record for each of many kinds, then reads the stored properties back through the
// typed accessors. A property that the factory dropped or converted wrongly shows up as a
// differing value.
void TestControlMachinery::makesEachKindWithItsProperties()
{
    Fixture f;
    const std::vector<ControlRecord> recs = {
        tabPanel(),
        record(2, Kind::PopupMenu, "VoicePM", NoIndex, nullptr,
               {{"Left", 733}, {"Top", 378}, {"Width", 250}, {"Height", 22}, {"InitialParent", "MainTP"},
                {"TabPanelIndex", 2}, {"InitialValue", "Agnes\rKathy\rKyoko"}, {"ListIndex", 1},
                {"HelpTag", "歌手の音声選択"}},
               {"Open", "Change"}),
        record(3, Kind::BevelButton, "VBB", 2, nullptr,
               {{"Left", 276}, {"Top", 681}, {"Width", 32}, {"Height", 32}, {"InitialParent", "MainTP"},
                {"TabPanelIndex", 2}, {"Caption", "p"}, {"Value", true}, {"TextFont", "System"},
                {"TextSize", 12}, {"Bold", true}},
               {"Open", "Action"}),
        record(4, Kind::Label, "La", 3, nullptr,
               {{"Left", 44}, {"Top", 416}, {"Width", 100}, {"Height", 26}, {"InitialParent", "MainTP"},
                {"TabPanelIndex", 2}, {"Text", "歌詞の音素表現"}, {"TextColor", rgb(0x33, 0x33, 0x33)},
                {"TextFont", "Osaka"}, {"TextSize", 14}}),
        record(5, Kind::TextField, "WordText", NoIndex, nullptr,
               {{"Left", 336}, {"Top", 542}, {"Width", 100}, {"Height", 26}, {"InitialParent", "MainTP"},
                {"TabPanelIndex", 2}, {"Text", "lAA"}, {"BackColor", rgb(0xff, 0xff, 0xff)}}),
        record(6, Kind::TextArea, "EFC", NoIndex, nullptr,
               {{"Left", 90}, {"Top", 445}, {"Width", 900}, {"Height", 80}, {"InitialParent", "MainTP"},
                {"TabPanelIndex", 2}, {"Text", "lAA,"}},
               {"GotFocus", "KeyDown", "TextChange"}),
        record(7, Kind::Slider, "VolumeSL", NoIndex, nullptr,
               {{"Left", 839}, {"Top", 25}, {"Width", 140}, {"Height", 30}, {"InitialParent", "MainTP"},
                {"TabPanelIndex", 2}, {"Minimum", 0}, {"Maximum", 100}, {"Value", 50}},
               {"Open", "ValueChanged"}),
        record(8, Kind::ScrollBar, "MSB", NoIndex, nullptr,
               {{"Left", 119}, {"Top", 340}, {"Width", 870}, {"Height", 10}, {"InitialParent", "MainTP"},
                {"TabPanelIndex", 2}, {"Minimum", 0}, {"Maximum", 3820}, {"Value", 0}, {"LineStep", 144},
                {"PageStep", 288}, {"LiveScroll", true}},
               {"MouseDown", "ValueChanged", "MouseEnter", "MouseExit"}),
        record(9, Kind::RadioButton, "RBR", 0, nullptr,
               {{"Left", 301}, {"Top", 433}, {"Width", 30}, {"Height", 20}, {"InitialParent", "MainTP"},
                {"TabPanelIndex", 1}, {"Value", true}},
               {"Action", "Open"}),
        record(10, Kind::GroupBox, "GB", NoIndex, nullptr,
               {{"Left", 280}, {"Top", 420}, {"Width", 160}, {"Height", 40}, {"InitialParent", "MainTP"},
                {"TabPanelIndex", 1}, {"Caption", "読み"}}),
        record(11, Kind::Canvas, "KCV", NoIndex, nullptr,
               {{"Left", 135}, {"Top", 172}, {"Width", 30}, {"Height", 76}, {"InitialParent", "MainTP"},
                {"TabPanelIndex", 2}, {"Transparent", true}, {"AcceptFocus", false}}),
        record(12, Kind::MoviePlayer, "MP", NoIndex, nullptr,
               {{"Left", 0}, {"Top", 0}, {"Width", 0}, {"Height", 0}, {"Visible", false}}, {"Open"}),
        record(13, Kind::Rectangle, "Box", NoIndex, nullptr,
               {{"Left", 10}, {"Top", 10}, {"Width", 20}, {"Height", 20}, {"InitialParent", "MainTP"},
                {"TabPanelIndex", 1}}),
    };
    // createAll returns the failure if there was one, so an empty result means that the whole list
    // was made.
    QVERIFY(!f.factory.createAll(recs));
    // Controls with nothing to show, such as the hidden movie player, are registered too: 13
    // records give 13 entries.
    QCOMPARE(f.reg.count(), int(recs.size()));

    auto* tp = f.reg.get<TabPanel>("MainTP");
    QVERIFY(tp);
    QCOMPARE(tp->tabBar()->count(), 2);
    QCOMPARE(tp->tabBar()->tabText(0), QStringLiteral("歌詞の音素変換"));
    QCOMPARE(tp->tabBar()->tabText(1), QStringLiteral("音素で楽譜を作成"));
    QCOMPARE(tp->value(), 0);

    auto* pm = f.reg.get<PopupMenu>("VoicePM");
    QCOMPARE(pm->count(), 3);
    // ListIndex counts from 0, so 1 selects Kathy, the second of the three lines in InitialValue.
    QCOMPARE(pm->listIndex(), 1);
    QCOMPARE(pm->HelpTag(), QStringLiteral("歌手の音声選択"));
    // TabPanelIndex 2 is page(2), the page whose title is tabText(1) on the tab bar. Mixing up the
    // two ways of counting would put controls on the wrong page.
    QCOMPARE(pm->parentWidget(), tp->page(2));

    auto* vbb = f.reg.get<BevelButton>("VBB", 2);
    // The cast shows that the array name decides the class: members of VBB are made as mw::VBB and
    // not as a plain BevelButton.
    QVERIFY(dynamic_cast<mw::VBB*>(vbb));
    QCOMPARE(vbb->caption(), QStringLiteral("p"));
    QVERIFY(vbb->value());
    // TextSize is taken as pixels, not points, so the text does not change size with the screen's
    // resolution.
    QCOMPARE(vbb->font().pixelSize(), 12);
    QVERIFY(vbb->font().bold());
    // A click fires Action but leaves the pressed look to the handlers.
    vbb->click();
    // The record stored Value true, so a button that toggled itself on a click would read false
    // here.
    QVERIFY(vbb->value());

    auto* la = f.reg.get<Label>("La", 3);
    QVERIFY(dynamic_cast<mw::La*>(la));
    QCOMPARE(la->text(), QStringLiteral("歌詞の音素表現"));
    QCOMPARE(la->palette().color(QPalette::WindowText), QColor(0x33, 0x33, 0x33));
    QCOMPARE(la->font().pixelSize(), 14);
    // The record asks for Osaka. The font must also list a Japanese family, so that kana and kanji
    // can be drawn where Osaka is absent.
    QVERIFY(la->font().families().contains(QStringLiteral("Noto Sans CJK JP")));

    QCOMPARE(f.reg.get<TextField>("WordText")->text(), QStringLiteral("lAA"));
    QCOMPARE(f.reg.get<TextArea>("EFC")->text(), QStringLiteral("lAA,"));
    QCOMPARE(f.reg.get<Slider>("VolumeSL")->value(), 50);
    auto* msb = f.reg.get<ScrollBar>("MSB");
    QCOMPARE(msb->maximum(), 3820);
    // LineStep and PageStep from the record end up as Qt's singleStep and pageStep.
    QCOMPARE(msb->singleStep(), 144);
    QCOMPARE(msb->pageStep(), 288);
    QVERIFY(f.reg.get<RadioButton>("RBR", 0)->value());
    QCOMPARE(f.reg.get<GroupBox>("GB")->title(), QStringLiteral("読み"));
    QVERIFY(f.reg.get<Canvas>("KCV")->transparent());
    QVERIFY(!f.reg.get<MoviePlayer>("MP")->Visible());

    // Missing members and names give nothing.
    QVERIFY(!f.reg.find("La", 2));
    QVERIFY(!f.reg.find("Nothing"));
    QVERIFY(!f.reg.get<Canvas>("VoicePM")); // wrong class: nothing, no crash
}

// Records give positions in window coordinates even for nested controls, while Qt places a widget
// relative to its parent. The test checks the conversion both when controls are made and when one
// is moved later.
void TestControlMachinery::mapsWindowCoordinatesThroughParents()
{
    Fixture f;
    const std::vector<ControlRecord> recs = {
        tabPanel(),
        record(2, Kind::Canvas, "HMCV", NoIndex, nullptr,
               {{"Left", 45}, {"Top", 60}, {"Width", 75}, {"Height", 290}, {"InitialParent", "MainTP"},
                {"TabPanelIndex", 2}}),
        record(3, Kind::Canvas, "TCV", NoIndex, nullptr,
               {{"Left", 95}, {"Top", 154}, {"Width", 24}, {"Height", 122}, {"InitialParent", "HMCV"},
                {"TabPanelIndex", 2}}),
        record(4, Kind::Label, "La", 0, nullptr,
               {{"Left", 52}, {"Top", 112}, {"Width", 30}, {"Height", 20}, {"InitialParent", "HMCV"},
                {"TabPanelIndex", 2}, {"Text", "120"}}),
    };
    QVERIFY(!f.factory.createAll(recs));
    auto* hmcv = f.reg.get<Canvas>("HMCV");
    auto* tcv = f.reg.get<Canvas>("TCV");
    // HMCV is at 45,60 and TCV is stored at 95,154, so inside HMCV it belongs at 95 - 45 = 50 and
    // 154 - 60 = 94.
    QCOMPARE(tcv->parentWidget(), hmcv);
    // Stored window coordinates stay window coordinates; the widget sits relative to HMCV.
    QCOMPARE(tcv->pos(), QPoint(50, 94));
    // Left and Top convert back: 50 + 45 = 95 and 94 + 60 = 154.
    QCOMPARE(tcv->Left(), 95);
    QCOMPARE(tcv->Top(), 154);
    // SetTop takes a window coordinate as well, so 160 becomes y = 160 - 60 = 100 inside HMCV.
    tcv->SetTop(160);
    QCOMPARE(tcv->y(), 100);
    // Stored at 52,112, less HMCV's 45,60, gives 7,52.
    QCOMPARE(f.reg.get<Label>("La", 0)->pos(), QPoint(7, 52));
    // Creation order is stacking order.
    QCOMPARE(hmcv->children().indexOf(tcv) < hmcv->children().indexOf(f.reg.get<Label>("La", 0)), true);
}

// Creating controls, raising Open and reacting to changes are separate phases. The log is read
// after each one to show that no handler runs before its time.
void TestControlMachinery::connectsEventsInStoredOrderAndOpensLater()
{
    Fixture f;
    const std::vector<ControlRecord> recs = {
        tabPanel(),
        record(2, Kind::Slider, "VolumeSL", NoIndex, nullptr,
               {{"Left", 839}, {"Top", 25}, {"Width", 140}, {"Height", 30}, {"InitialParent", "MainTP"},
                {"TabPanelIndex", 2}, {"Minimum", 0}, {"Maximum", 100}, {"Value", 50}},
               {"Open", "ValueChanged"}),
        record(3, Kind::BevelButton, "NBB", 3, nullptr,
               {{"Left", 342}, {"Top", 588}, {"Width", 32}, {"Height", 48}, {"InitialParent", "MainTP"},
                {"TabPanelIndex", 2}, {"Value", true}},
               {"Open", "Action"}),
        record(4, Kind::Canvas, "Unbound", NoIndex, nullptr,
               {{"Left", 0}, {"Top", 0}, {"Width", 10}, {"Height", 10}}, {"MouseDown"}),
    };
    QVERIFY(!f.factory.createAll(recs));
    // Setting the stored initial values ran no handler.
    QVERIFY(f.log.isEmpty());
    // Two events each for MainTP, VolumeSL and NBB make 6 connections. The one event of Unbound is
    // counted apart, and it is not treated as a layout failure.
    QCOMPARE(f.factory.connections(), 6);
    QCOMPARE(f.factory.unconnected(), 1);

    // Open is raised in a step of its own, once all the controls exist, so an Open handler can
    // reach controls made after its own. The calls follow creation order.
    f.factory.raiseOpenEvents();
    QCOMPARE(f.log, QStringList({"MainTP.Open", "VolumeSL.Open", "NBB(3).Open"}));

    f.log.clear();
    // After creation a setValue from code does raise ValueChanged, unlike the loading of the
    // stored 50.
    f.reg.get<Slider>("VolumeSL")->setValue(70);
    f.reg.get<BevelButton>("NBB", 3)->click();
    QCOMPARE(f.log, QStringList({"VolumeSL.ValueChanged", "NBB(3).Action"}));

    // A canvas without a bound handler ignores the press.
    auto* ub = f.reg.get<Canvas>("Unbound");
    EventArgs a;
    // With no handler bound, fire returns false, so the caller can tell that nobody took the
    // event.
    QVERIFY(!ub->fire(Event::MouseDown, a));
}

// Members of a control array can be added and closed while the program runs. Their indices must
// stay without gaps, since code walks an array from 1 until find returns nothing; a gap would hide
// the members behind it.
void TestControlMachinery::runtimeMembersCloseGaps()
{
    Fixture f;
    // The template is itself member 0 and hidden. Copies are made from this same record but get
    // the next free index instead of the stored 0.
    const ControlRecord tmpl = record(2, Kind::NoteCell, "ICV", 0, nullptr,
                                      {{"Left", 120}, {"Top", 60}, {"Width", 30}, {"Height", 70},
                                       {"Visible", false}, {"Index", 0}, {"words", "あ"}, {"dr", ""}},
                                      {"MouseExit", "MouseEnter"});
    QVERIFY(!f.factory.createAll({tabPanel(), tmpl}));
    QList<NoteCV*> cells;
    for (int i = 1; i <= 4; ++i) {
        auto* c = dynamic_cast<NoteCV*>(f.factory.createMember(tmpl));
        QVERIFY(c);
        // Index 0 is taken by the template, so the four copies become 1 to 4.
        QCOMPARE(c->index(), qint64(i));
        // The stored list gave "あ"; the cell's own Open ran after it.
        QCOMPARE(c->words, QStringLiteral("lAA"));
        // Copies take over Visible false from the template's record; whoever makes one has to show
        // it.
        QVERIFY(!c->Visible());
        QVERIFY(dynamic_cast<mw::ICV*>(c));
        cells << c;
    }
    // The copy's events reach the same handlers as the template's.
    f.log.clear();
    // cells counts from 0 and the members from 1, so cells[2] is ICV(3).
    cells[2]->fire(Event::MouseEnter);
    QCOMPARE(f.log, QStringList({"ICV(3).MouseEnter"}));

    // Closing member 2 moves 3 and 4 down; the walk from 1 meets every remaining cell.
    f.reg.remove(cells[1]);
    // remove takes the control out of the registry but does not destroy it; deleting it is left to
    // the caller.
    delete cells[1];
    QCOMPARE(f.reg.find("ICV", 1), cells[0]);
    QCOMPARE(f.reg.find("ICV", 2), cells[2]);
    QCOMPARE(f.reg.find("ICV", 3), cells[3]);
    QVERIFY(!f.reg.find("ICV", 4));
    // The control's own index has to follow its place in the registry. cells[3] was made as 4 and
    // now answers to 3.
    QCOMPARE(cells[3]->index(), qint64(3));
    // A member destroyed without being taken out leaves no dangling entry.
    delete cells[0];
    // cells[2] began as member 3, moved to 2 when cells[1] went, and moves to 1 now that cells[0]
    // is gone.
    QCOMPARE(f.reg.find("ICV", 1), cells[2]);
    // The template keeps index 0 while the members behind it move.
    QVERIFY(f.reg.find("ICV", 0));
    // The next member joins after the last.
    Control* third = f.factory.createMember(tmpl);
    // Members 1 and 2 remain at this point, so the new one gets 3.
    QCOMPARE(third->index(), qint64(3));

    // Taking the members from 1 on takes them all at once, in index order; the template
    // stays, the registry forgets them, and the next member is 1 again.
    const int before = f.reg.count();
    // Taking them in one call avoids renumbering the rest after each removal. The result holds the
    // controls themselves, and the caller has to delete them.
    const QList<Control*> taken = f.reg.takeMembersFrom(QStringLiteral("ICV"), 1);
    QCOMPARE(taken, QList<Control*>({cells[2], cells[3], third}));
    QCOMPARE(f.reg.count(), before - 3);
    QVERIFY(f.reg.find("ICV", 0));
    QVERIFY(!f.reg.find("ICV", 1));
    QVERIFY(!f.reg.all().contains(cells[3]));
    for (Control* c : taken) {
        // A taken control no longer points to the registry, so deleting it in this loop cannot
        // renumber or remove anything there.
        QVERIFY(!c->registry());
        delete c;
    }
    QCOMPARE(f.factory.createMember(tmpl)->index(), qint64(1));
}

// Each row holds a record that fails at a different step of creation. The column registered tells
// whether a lookup by the record's name and index still finds a control afterwards: false when it
// fails before registering, true when it fails later.
void TestControlMachinery::failureStopsAndKeepsWhatWasMade_data()
{
    QTest::addColumn<ControlRecord>("bad");
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("registered");

    // No array is called XBB, so no class can be chosen and no widget is made.
    QTest::newRow("unknown array") << record(3, Kind::BevelButton, "XBB", 1, nullptr, {}) << "class lookup" << false;
    // No control named HMCV has been made in this test, so the label has no parent to go into.
    QTest::newRow("missing parent") << record(3, Kind::Label, "La", 5, nullptr, {{"InitialParent", "HMCV"}})
                                    << "make" << false;
    // The place stays with the control that had it.
    QTest::newRow("taken place") << record(3, Kind::Label, "La", 4, nullptr, {}) << "register" << true;
    // Text expects a string and gets a number. By this step the label is already registered, so it
    // can still be found.
    QTest::newRow("wrong value type") << record(3, Kind::Label, "La", 5, nullptr, {{"Text", 12}}) << "properties"
                                      << true;
    QTest::newRow("unknown key") << record(3, Kind::Label, "La", 5, nullptr, {{"Captoin", "x"}}) << "properties"
                                 << true;
    // Events are connected after the properties are set, so the label is registered here as well.
    QTest::newRow("unknown event") << record(3, Kind::Label, "La", 5, nullptr, {}, {"Clicked"}) << "events" << true;
}

// createAll stops at the first failing record and does not undo earlier work. The bad record
// stands between a good one and one that must never be reached.
void TestControlMachinery::failureStopsAndKeepsWhatWasMade()
{
    QFETCH(ControlRecord, bad);
    QFETCH(QString, step);
    QFETCH(bool, registered);
    Fixture f;
    // La(4) is the same place that the "taken place" row asks for, so in that row the bad record
    // collides with this control.
    const ControlRecord good = record(2, Kind::Label, "La", 4, nullptr,
                                      {{"Left", 161}, {"Top", 543}, {"Width", 160}, {"Height", 22},
                                       {"InitialParent", "MainTP"}, {"TabPanelIndex", 2}, {"Text", "ok"}});
    const ControlRecord after = record(4, Kind::Label, "La", 6, nullptr, {{"Text", "never"}});

    // This has to come before createAll. Qt Test also fails the test if the expected warning does
    // not arrive, so the line checks that the failure is logged under control number 3.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^layout: control 3 .*"));
    const std::optional<LayoutFailure> failure = f.factory.createAll({tabPanel(), good, bad, after});
    QVERIFY(failure);
    QCOMPARE(failure->number, 3);
    QCOMPARE(failure->step, step);
    // The failure text must name the control by its label, so that a log line is enough to find
    // the record.
    QVERIFY(failure->text().contains(bad.label()));
    // Earlier controls are complete, later ones never made.
    QCOMPARE(f.reg.get<Label>("La", 4)->text(), QStringLiteral("ok"));
    QVERIFY(!f.reg.find("La", 6));
    // In the "taken place" row the lookup finds the earlier La(4), whose text was checked above;
    // in the later-step rows it finds the partly set up La(5).
    QCOMPARE(bool(f.reg.find(bad.name, bad.index)), registered && bad.name != QLatin1String("XBB"));
}

void TestControlMachinery::timersAndNotePlayers()
{
    Fixture f;
    QVERIFY(!f.factory.createAll({
        record(1, Kind::Timer, "Ti1", NoIndex, nullptr, {{"Mode", 0}, {"Period", 100}}, {"Action"}),
        record(2, Kind::NotePlayer, "NP", 1, nullptr, {{"Instrument", 1}}, {"Open"}),
    }));
    auto* t = f.reg.get<Timer>("Ti1");
    QCOMPARE(t->mode(), int(Timer::ModeOff));
    QCOMPARE(t->period(), 100);
    // A short period keeps the test quick; the stored 100 has been checked by now.
    t->setPeriod(5);
    t->setMode(Timer::ModeSingle);
    // Retries while the event loop runs, since the timer can fire only from there.
    QTRY_COMPARE(f.log.count("Ti1.Action"), 1);
    QCOMPARE(t->mode(), int(Timer::ModeOff)); // a single shot turns itself off
    // 30 ms is six periods of 5 ms, long enough for a timer that repeated by mistake to raise the
    // count above 1.
    QTest::qWait(30);
    QCOMPARE(f.log.count("Ti1.Action"), 1);

    QList<QList<int>> sent;
    // The sink is shared by all note players and takes the place of the sound output. It holds a
    // reference to sent, so it must be cleared before sent goes out of scope.
    NotePlayer::setSink([&](int ch, int prog, int note, int vel) { sent << QList<int>{ch, prog, note, vel}; });
    auto* np = f.reg.get<NotePlayer>("NP", 1);
    QVERIFY(dynamic_cast<mw::NP*>(np));
    np->PlayNote(60, 100);
    // Note 200 becomes 127 and velocity -3 becomes 0, the ends of the MIDI range.
    np->PlayNote(200, -3); // brought into MIDI range
    NotePlayer::setSink({});
    // With an empty sink a note must still be playable; it adds no third entry to sent.
    np->PlayNote(60, 0);
    QCOMPARE(sent, (QList<QList<int>>{{1, 1, 60, 100}, {1, 1, 127, 0}}));
}

// bind is given only names and a method pointer. The sender class and the kind of arguments come
// from the method's parameter types, so there is one row per kind of signature.
void TestControlMachinery::bindingTakesSenderAndArgumentsFromTheMethod_data()
{
    QTest::addColumn<binder::Binding>("row");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<int>("args");
    QTest::newRow("point, kind") << binder::bind("MCV", "MouseDown", &MW::MCV_MouseDown) << "Canvas"
                                 << int(binder::Args::Point);
    QTest::newRow("painter") << binder::bind("MCV", "Paint", &MW::MCV_Paint) << "Canvas" << int(binder::Args::Painter);
    QTest::newRow("menu") << binder::bind("TCV", "ConstructContextualMenu", &MW::TCV_ConstructContextualMenu)
                          << "Canvas" << int(binder::Args::Menu);
    QTest::newRow("item") << binder::bind("TCV", "ContextualMenuAction", &MW::TCV_ContextualMenuAction)
                          << "Canvas" << int(binder::Args::MenuItem);
    QTest::newRow("key") << binder::bind("EFC", "KeyDown", &MW::EFC_KeyDown) << "TextArea" << int(binder::Args::Key);
    // The method takes the array's own class as its sender, so the row names MW.PlayCV and not the
    // general Canvas.
    QTest::newRow("array class, wide point") << binder::bind("PlayCV", "MouseDown", &MW::PlayCV_MouseDown)
                                             << "MW.PlayCV" << int(binder::Args::Point);
    QTest::newRow("none") << binder::bind("Ti0", "Action", &MW::Ti0_Action) << "Timer" << int(binder::Args::None);
}

void TestControlMachinery::bindingTakesSenderAndArgumentsFromTheMethod()
{
    QFETCH(binder::Binding, row);
    QFETCH(QString, sender);
    QFETCH(int, args);
    QCOMPARE(QString::fromLatin1(row.senderClass), sender);
    QCOMPARE(int(row.args), args);
    // The kind of arguments can also be looked up from the event name alone. Both ways must agree,
    // or a handler would be called with arguments that its event does not fill in.
    QCOMPARE(int(binder::argsOf(QString::fromLatin1(row.event))), args);
}

void TestControlMachinery::boundHandlerGetsTheEventsArguments()
{
    MW* w = MW::instance();
    QVERIFY(w);
    // MW::instance is shared by the tests in this program, so the value that the handler changes
    // is kept here and put back below.
    const qint64 timeN = w->timeN;
    Canvas tcv;
    tcv.setName(QStringLiteral("TCV"));
    // The lookup goes by the control's name and the event. A loose canvas named TCV is enough; it
    // need not be the window's own.
    Control::Handler h = binder::handlerFor(*w, tcv, QStringLiteral("ContextualMenuAction"));
    QVERIFY(h);
    QAction item(QStringLiteral("1:6/8"));
    EventArgs e;
    // The event only points to the menu item, so the item must outlive the call.
    e.item = &item;
    QVERIFY(h(tcv, e)); // the handler's own result
    // The handler runs on the real window: the chosen item sets timeN, and the backdrop changes on
    // the canvas passed as sender.
    QCOMPARE(w->timeN, qint64(1));
    QCOMPARE(tcv.backdropName(), QStringLiteral("T7"));
    w->timeN = timeN;

    // A method without a result leaves the event unhandled.
    Canvas kcv;
    kcv.setName(QStringLiteral("KCV"));
    Control::Handler drag = binder::handlerFor(*w, kcv, QStringLiteral("MouseDrag"));
    QVERIFY(drag);
    QVERIFY(!drag(kcv, e));
    // No row: nothing to connect.
    QVERIFY(!binder::handlerFor(*w, kcv, QStringLiteral("Paint")));
}

// A binding is matched by name, so a control of another class could carry the right name.
// faultWith compares the classes before the handler is connected and returns a text if they do not
// fit, or nothing if they do.
void TestControlMachinery::wrongSenderClassIsAFault()
{
    const binder::Binding row = binder::bind("MSB", "MouseDown", &MW::MSB_MouseDown);
    Canvas canvas;
    canvas.setName(QStringLiteral("MSB"));
    const std::optional<QString> fault = row.faultWith(canvas);
    QVERIFY(fault);
    // The message has to give the binding, the class expected and the class found.
    QVERIFY2(fault->contains("MSB.MouseDown") && fault->contains("ScrollBar") && fault->contains("Canvas"),
             qPrintable(*fault));
    ScrollBar bar;
    // This scroll bar has no name, yet it passes: faultWith judges the class, not the name.
    QVERIFY(!row.faultWith(bar));
    // An array's handler takes none but its own members.
    const binder::Binding member = binder::bind("PlayCV", "MouseUp", &MW::PlayCV_MouseUp);
    QVERIFY(member.faultWith(canvas));
    mw::PlayCV play(0);
    QVERIFY(!member.faultWith(play));
#ifdef NDEBUG
    // Outside a debug build the window logs it and leaves the event unconnected.
    MW* w = MW::instance();
    // The pattern matches the start of the message only, so the wording after the expected class
    // may change.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("binding: MSB.MouseDown: the handler takes a ScrollBar"));
    QVERIFY(!binder::handlerFor(*w, canvas, QStringLiteral("MouseDown")));
#endif
}

// One row each for a Latin caption, an icon without a caption and a kana caption, at differing key
// sizes.
void TestControlMachinery::pressedBevelButtonReadsAsPressed_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QSize>("size");
    QTest::newRow("dynamics key") << "mf" << "" << QSize(32, 32);
    QTest::newRow("note-length key") << "" << "n4" << QSize(32, 48);
    QTest::newRow("kana key") << "あ" << "" << QSize(30, 30);
}

// A pressed key shows a clearly darker face and a dark frame; its caption or icon
// stays dark on it, so it reads as well as on a key that is not pressed.
void TestControlMachinery::pressedBevelButtonReadsAsPressed()
{
    QFETCH(QString, caption);
    QFETCH(QString, icon);
    QFETCH(QSize, size);
    // The button has no parent and is never shown; grab paints it into a pixmap, which is enough
    // to read its pixels.
    BevelButton b;
    b.resize(size);
    b.setCaption(caption);
    if (!icon.isEmpty())
        b.setIconPicture(icon);
    auto look = [&b](bool pressed) {
        b.setValue(pressed);
        return b.grab().toImage();
    };
    const QImage up = look(false), down = look(true);
    // Point 4,4 lies inside the frame but near the corner, away from the centred caption or icon.
    // The frame is sampled on the left edge at half height, for example 1,24 on a key 48 high.
    const QPoint face(4, 4), frame(1, size.height() / 2);
    QVERIFY2(qGray(up.pixel(face)) > 200, "a key that is not pressed keeps its light face");
    // qGray runs from 0 for black to 255 for white. If the face that is not pressed reads 210, the
    // pressed one must be below 160.
    QVERIFY(qGray(down.pixel(face)) < qGray(up.pixel(face)) - 50);
    QVERIFY(qGray(down.pixel(frame)) < 60);
    // Finds the darkest pixel at least 6 pixels in from each edge, so that the dark frame is not
    // mistaken for the caption. On a 32 by 32 key it scans 6 to 25 both ways.
    auto darkest = [](const QImage& img) {
        int least = 255;
        for (int y = 6; y < img.height() - 6; ++y)
            for (int x = 6; x < img.width() - 6; ++x)
                least = qMin(least, qGray(img.pixel(x, y)));
        return least;
    };
    QVERIFY(darkest(up) < 80);
    QVERIFY(darkest(down) < 80);
}

// Each row changes one thing and keeps the other two, so a failing row tells which change did not
// lead to a new fitting.
void TestControlMachinery::bevelCaptionIsFittedAgainAfterAChange_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<QString>("newCaption");
    QTest::addColumn<QSize>("newSize");
    QTest::addColumn<int>("newPixelSize");
    QTest::newRow("caption") << "AA: あぁ" << QSize(68, 20) << 13 << "rate: 音長" << QSize(68, 20) << 13;
    QTest::newRow("narrower") << "C: ちぃchin" << QSize(68, 20) << 13 << "C: ちぃchin" << QSize(40, 20) << 13;
    QTest::newRow("wider") << "volm: 音量" << QSize(40, 20) << 13 << "volm: 音量" << QSize(90, 20) << 13;
    QTest::newRow("font") << "全　削　除" << QSize(60, 20) << 13 << "全　削　除" << QSize(60, 20) << 18;
}

// A caption drawn once and then changed (text, size or font) looks as on a key made
// with the new values: the fitting kept from the last paint is not used again.
void TestControlMachinery::bevelCaptionIsFittedAgainAfterAChange()
{
    QFETCH(QString, caption);
    QFETCH(QSize, size);
    QFETCH(int, pixelSize);
    QFETCH(QString, newCaption);
    QFETCH(QSize, newSize);
    QFETCH(int, newPixelSize);
    // Both buttons go through this same sequence, so any difference between them can come only
    // from what the first one painted earlier.
    auto setUp = [](BevelButton& b, const QString& c, QSize s, int px) {
        b.resize(s);
        b.setCaption(c);
        b.setFont(ControlFactory::fontFor(QString(), px, false, false, false));
    };
    BevelButton changed;
    setUp(changed, caption, size, pixelSize);
    // This grab makes the button paint, and so fit its caption, with the old values. Without it
    // there would be no earlier fitting to be wrongly reused.
    const QImage before = changed.grab().toImage();
    setUp(changed, newCaption, newSize, newPixelSize);
    BevelButton fresh;
    setUp(fresh, newCaption, newSize, newPixelSize);
    const QImage expected = fresh.grab().toImage();
    // Guards the test itself: if old and new values looked the same, the comparison below would
    // pass even with a stale fitting.
    QVERIFY(before != expected);
    QCOMPARE(changed.grab().toImage(), expected);
}

// QTEST_MAIN sets up the application object that widgets need before any test runs. The moc file
// is included at the end because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestControlMachinery)
#include "tst_controlmachinery.moc"
