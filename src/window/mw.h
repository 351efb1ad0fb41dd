#pragma once
// The main window: owns every control of both pages and the program's shared state.

#include "window/arrays.h"
#include "window/controls.h"
#include "window/factory.h"
#include "window/pictures.h"
#include "window/registry.h"

#include <QMainWindow>
#include <QStringList>
#include <QVector>

#include <memory>
#include <optional>

class QUrl;

class MW : public QMainWindow {
    Q_OBJECT
public:
    // The one main window: made and opened on first use; nothing once it has closed.
    static MW* instance();
    // Ends the window at shutdown (after the event loop returned).
    static void shutdown();
    ~MW() override;

    // ---- state --------------------------------------------------------------------
    qint64 selectNNum = 0;
    QVector<qint64> oldSBValue = QVector<qint64>(2, 0);
    qint64 timeN = 0;
    qint64 dCT = 0;
    qint64 preNBB = 0;
    qint64 preVBB = 0;
    bool playflag = false;
    qint64 noteNo = 0;
    qint64 noteCount = 0;
    QString voiceName;
    QString speaktext;
    QString headString;
    QString fileName;
    qint64 selectTF = 0;
    QVector<qint64> noteOrder;
    // The cells themselves in play order, position by position beside noteOrder: a
    // cell closed during the song is passed over, and the indices that close up
    // behind it do not shift the others.
    QVector<QPointer<NoteCV>> noteCells;
    QVector<qint64> preNote = QVector<qint64>(2, 0);

    // ---- control accessors: nullptr when the window has no such control ------------
    // The lyric page is the tab panel's first page ("歌詞の音素変換"), the score page its
    // second ("音素で楽譜を作成"); arrays count their members from 0.
    // The tab panel over both pages.
    TabPanel* MainTP() const { return m_reg.get<TabPanel>(QStringLiteral("MainTP")); }
    // Score page: the singer's voice ("歌手").
    PopupMenu* VoicePM() const { return m_reg.get<PopupMenu>(QStringLiteral("VoicePM")); }
    // Speaker buttons that speak the text beside them: 0 the one-note syllable and 1 the
    // phoneme lyric (score page), 2 the kana lyric and 3 the phoneme lyric (lyric page).
    Canvas* SpeakCV(qint64 i) const { return m_reg.get<Canvas>(QStringLiteral("SpeakCV"), i); }
    // Score page: the labels, the staff head's tempo figure among them.
    Label* La(qint64 i) const { return m_reg.get<Label>(QStringLiteral("La"), i); }
    // Score page: the syllable a new note cell gets ("1音符への歌詞(音素)設定").
    TextField* WordText() const { return m_reg.get<TextField>(QStringLiteral("WordText")); }
    // Score page: the speaker picture beside the volume slider.
    Canvas* SpeakerCV() const { return m_reg.get<Canvas>(QStringLiteral("SpeakerCV")); }
    // Score page: a transparent canvas over the staff head's clefs that takes no press.
    Canvas* KCV() const { return m_reg.get<Canvas>(QStringLiteral("KCV")); }
    // Score page: the phoneme lyric ("歌詞の音素表現"), the text a song is sung from.
    TextArea* EFC() const { return m_reg.get<TextArea>(QStringLiteral("EFC")); }
    // Score page: the output volume.
    Slider* VolumeSL() const { return m_reg.get<Slider>(QStringLiteral("VolumeSL")); }
    // Score page: 0 play, 1 stop ("再生/中止").
    Canvas* PlayCV(qint64 i) const { return m_reg.get<Canvas>(QStringLiteral("PlayCV"), i); }
    // Score page: the note-length palette, notes 0-7 and rests 8-15.
    BevelButton* NBB(qint64 i) const { return m_reg.get<BevelButton>(QStringLiteral("NBB"), i); }
    // Score page: the staff's scroll bar, by whole bars.
    ScrollBar* MSB() const { return m_reg.get<ScrollBar>(QStringLiteral("MSB")); }
    // Score page: the repeat bar at the staff's right end; takes no press.
    Canvas* RMCV() const { return m_reg.get<Canvas>(QStringLiteral("RMCV")); }
    // Score page: the staff, parent of every note cell; a double click makes a cell.
    Canvas* MCV() const { return m_reg.get<Canvas>(QStringLiteral("MCV")); }
    // Score page: the note cells on MCV, 1..n in song order without gaps; 0 is the
    // hidden template every new cell is made from.
    NoteCV* ICV(qint64 i) const { return m_reg.get<NoteCV>(QStringLiteral("ICV"), i); }
    // Lyric page: the phoneme lyric ("歌詞の音素表現を編集").
    TextArea* PhoneEF() const { return m_reg.get<TextArea>(QStringLiteral("PhoneEF")); }
    // Lyric page: the static texts (headings of the keyboard and of the palettes).
    Label* ST(qint64 i) const { return m_reg.get<Label>(QStringLiteral("ST"), i); }
    // Lyric page, phoneme palette: vowels ("母音").
    BevelButton* VoBB(qint64 i) const { return m_reg.get<BevelButton>(QStringLiteral("VoBB"), i); }
    // Lyric page, phoneme palette: consonants ("子音").
    BevelButton* CBB(qint64 i) const { return m_reg.get<BevelButton>(QStringLiteral("CBB"), i); }
    // Lyric page, phoneme palette: modifiers ("修飾子").
    BevelButton* MBB(qint64 i) const { return m_reg.get<BevelButton>(QStringLiteral("MBB"), i); }
    // Lyric page, phoneme palette: punctuation ("句読点").
    BevelButton* PBB(qint64 i) const { return m_reg.get<BevelButton>(QStringLiteral("PBB"), i); }
    // Lyric page, phoneme palette: embedded commands ("コマンド[ ]").
    BevelButton* FBB(qint64 i) const { return m_reg.get<BevelButton>(QStringLiteral("FBB"), i); }
    // Lyric page: the edit keys ("削除", "全削除", "改行") on the area that had the focus.
    BevelButton* BBB(qint64 i) const { return m_reg.get<BevelButton>(QStringLiteral("BBB"), i); }
    // Lyric page: the box around the reading-mode buttons ("読み上げモード").
    GroupBox* GB() const { return m_reg.get<GroupBox>(QStringLiteral("GB")); }
    // Lyric page: the reading mode, 0 phonemes ("音素"), 1 letters ("アルファベット").
    RadioButton* RBR(qint64 i) const { return m_reg.get<RadioButton>(QStringLiteral("RBR"), i); }
    // Lyric page: kana to phonemes ("↓ 音素へ簡易変換").
    BevelButton* BBC() const { return m_reg.get<BevelButton>(QStringLiteral("BBC")); }
    // Lyric page: the kana lyric ("歌詞の日本語入力").
    TextArea* TextEF() const { return m_reg.get<TextArea>(QStringLiteral("TextEF")); }
    // Lyric page: saves the phoneme lyric spoken as an AIFF file ("Aiffで保存").
    BevelButton* BBF() const { return m_reg.get<BevelButton>(QStringLiteral("BBF")); }
    // Lyric page, kana keyboard: the plain syllables ("五十音").
    BevelButton* KBB(qint64 i) const { return m_reg.get<BevelButton>(QStringLiteral("KBB"), i); }
    // Lyric page, kana keyboard: the contracted syllables ("拗音"), first block.
    BevelButton* YBB(qint64 i) const { return m_reg.get<BevelButton>(QStringLiteral("YBB"), i); }
    // Lyric page, kana keyboard: the contracted syllables, second block.
    BevelButton* YBB2(qint64 i) const { return m_reg.get<BevelButton>(QStringLiteral("YBB2"), i); }
    // Lyric page, kana keyboard: voiced and half-voiced syllables ("濁音、半濁音") and
    // the small "っ" and "ー" ("促音").
    BevelButton* DBB(qint64 i) const { return m_reg.get<BevelButton>(QStringLiteral("DBB"), i); }
    // Score page: note cells from the phoneme lyric ("↑歌詞の音素で楽譜を作る").
    BevelButton* MakeMusicPB() const { return m_reg.get<BevelButton>(QStringLiteral("MakeMusicPB")); }
    // Score page: the staff head left of the staff (tempo, clefs, time signature).
    Canvas* HMCV() const { return m_reg.get<Canvas>(QStringLiteral("HMCV")); }
    // Score page: the tempo's note glyph on the staff head.
    Canvas* PCV() const { return m_reg.get<Canvas>(QStringLiteral("PCV")); }
    // Score page: the time signature on the staff head; its menu changes it.
    Canvas* TCV() const { return m_reg.get<Canvas>(QStringLiteral("TCV")); }
    // Lyric page: 0 the song's title ("曲名").
    TextArea* EF(qint64 i) const { return m_reg.get<TextArea>(QStringLiteral("EF"), i); }
    // Score page: the velocity palette ("0", "pp" ... "ff").
    BevelButton* VBB(qint64 i) const { return m_reg.get<BevelButton>(QStringLiteral("VBB"), i); }
    // Not on a page: note players, 0 the audition of a cell under the pointer, 1 the
    // note of a cell whose menu opens.
    NotePlayer* NP(qint64 i) const { return m_reg.get<NotePlayer>(QStringLiteral("NP"), i); }
    // Not on a page: the speaker icons' timer.
    Timer* Ti1() const { return m_reg.get<Timer>(QStringLiteral("Ti1")); }
    // Not on a page: the hidden movie player, nothing plays through it.
    MoviePlayer* MP() const { return m_reg.get<MoviePlayer>(QStringLiteral("MP")); }
    // Not on a page: the playback tick, one syllable after another.
    Timer* Ti0() const { return m_reg.get<Timer>(QStringLiteral("Ti0")); }

    ControlRegistry& registry() { return m_reg; }
    const ControlRegistry& registry() const { return m_reg; }
    ControlFactory& factory() { return *m_factory; }
    // The content area: the origin of window coordinates, 1050x780 at start.
    QWidget* content() const { return m_content; }
    // The failure that stopped the layout, if one did.
    const std::optional<LayoutFailure>& layoutFailure() const { return m_layoutFailure; }

    // ---- hooks and window events ----------------------------------------------------
    void Layout();
    void CreateControls();
    void AddMenuHandlers();
    void Event_Open();
    void Event_Close();
    bool Event_KeyDown(const QString& key);
    void Event_DropObject(const QStringList& files);
    // Whether the window takes drops of files of that type name.
    void AcceptFileDrop(const QString& fileTypeName);

    bool FileOpen_Action();
    bool FileSave_Action();

    // ---- layout chunks: each makes the next 30 controls of the stored order ---------
    void CreateControls0();
    void CreateControls1();
    void CreateControls2();
    void CreateControls3();
    void CreateControls4();
    void CreateControls5();
    void CreateControls6();
    void CreateControls7();
    void CreateControls8();
    void CreateControls9();
    void CreateControls10();
    void CreateControls11();

    // ---- score page layout: window-level members, note-cell array ---------------------
    // (layout section)
    // A new note cell from the template's stored list (not from ICV(0)'s current
    // fields): hidden in MCV, the member after the last, its Open already run. nullptr
    // when it could not be made; the maker then stops.
    NoteCV* NewICV();
    // What the cells tell the window: picked, menu opened, leaving the song.
    void hookCells();
    // Holds the title, the lyric areas and WordText to what a song file takes.
    void boundSongTexts();

    // ---- note cells, note codes and pictures ------------------------------------------
    // (note cells section)
    // The cell last pressed or whose menu was opened, as the cell itself: the words
    // window writes into it (selectNNum gives its index at that moment).
    QPointer<NoteCV> selectedCell;
    // Glyph of a duration code "0".."7": set n, set u or the rest set; nullptr for any
    // other code.
    static const Picture* nNotePicture(const QString& code) { return pictures::nNote(code); }
    static const Picture* uNotePicture(const QString& code) { return pictures::uNote(code); }
    static const Picture* rNotePicture(const QString& code) { return pictures::rNote(code); }

    // ---- score editing, score operations and the song file ----------------------------
    void OpenFile();
    void SaveFile();
    // (score editing section)
    // Staff canvas and the inert canvases beside it.
    bool MCV_MouseDown(Canvas& canvas, int x, int y);
    void MCV_MouseDrag(Canvas& canvas, int x, int y);
    void MCV_Paint(Canvas& canvas, QPainter* g);
    void MCV_MouseEnter(Canvas& canvas);
    bool MCV_ConstructContextualMenu(Canvas& canvas, QMenu* base, int x, int y);
    bool MCV_ContextualMenuAction(Canvas& canvas, QAction* item);
    void KCV_MouseDrag(Canvas& canvas, int x, int y);
    bool KCV_MouseDown(Canvas& canvas, int x, int y);
    bool KCV_ConstructContextualMenu(Canvas& canvas, QMenu* base, int x, int y);
    bool KCV_ContextualMenuAction(Canvas& canvas, QAction* item);
    void RMCV_MouseDrag(Canvas& canvas, int x, int y);
    bool RMCV_MouseDown(Canvas& canvas, int x, int y);
    bool RMCV_ConstructContextualMenu(Canvas& canvas, QMenu* base, int x, int y);
    bool RMCV_ContextualMenuAction(Canvas& canvas, QAction* item);
    // Time signature.
    void TCV_MouseDrag(Canvas& canvas, int x, int y);
    bool TCV_MouseDown(Canvas& canvas, int x, int y);
    bool TCV_ConstructContextualMenu(Canvas& canvas, QMenu* base, int x, int y);
    bool TCV_ContextualMenuAction(Canvas& canvas, QAction* item);
    // Palettes.
    void NBB_Open(BevelButton& button);
    void NBB_Action(BevelButton& button);
    void VBB_Open(BevelButton& button);
    void VBB_Action(BevelButton& button);
    // Scrolling.
    bool MSB_MouseDown(ScrollBar& bar, int x, int y);
    void MSB_ValueChanged(ScrollBar& bar);
    void MSB_MouseEnter(ScrollBar& bar);
    void MSB_MouseExit(ScrollBar& bar);
    // Audition on NP(0).
    void ICV_MouseEnter(NoteCV& cell);
    void ICV_MouseExit(NoteCV& cell);
    void NP_Open(NotePlayer& player);
    // Ends the audition's note, if one sounds (a cell's menu or a change of its pitch).
    void EndAudition();
    // Whole-score operations.
    void ClearNotes();
    void BarDouble();
    void CopyNote(qint64 left, qint64 top, bool position, qint64 noteNo, qint64 nline, qint64 sf,
                  qint64 sib, qint64 ks, const QString& ve, const QString& dr, const QString& note);
    void PhoneToNote();
    // The note that NP(0) sounds for the audition and its cell; -1 when none sounds.
    QPointer<NoteCV> auditionCell;
    int auditionNote = -1;

    // ---- singing: playback, speech, voices, previews, volume, AIFF --------------------
    // (singing section)
    // Sung playback: the play and stop buttons and the playback tick.
    bool PlayCV_MouseDown(mw::PlayCV& member, qint64 x, qint64 y);
    void PlayCV_MouseUp(mw::PlayCV& member, qint64 x, qint64 y);
    void PlayCV_MouseExit(mw::PlayCV& member);
    void PlayCV_MouseEnter(mw::PlayCV& member);
    void Ti0_Action(Timer& timer);
    // The play order: cell indices by ascending Left, equal Left by ascending index.
    void PlayNotes();
    // Starts one sung syllable and returns at once; `sung` runs once it has been sung.
    // False when `say` could not be started.
    bool ShellSay(const QString& phonemes, const QString& pbas, const QString& volm,
                  const QString& voice, const QString& rate, std::function<void()> sung);
    // Speaks text in the background; returns at once.
    void ShellSpeakText(const QString& text, const QString& voice);
    static QString ChangeDraToRate(const QString& dr);
    // Voice choice.
    void VoicePM_Open(PopupMenu& pm);
    void VoicePM_Change(PopupMenu& pm);
    // Speaker buttons and their icon timer.
    bool SpeakCV_MouseDown(mw::SpeakCV& member, qint64 x, qint64 y);
    void SpeakCV_MouseUp(mw::SpeakCV& member, qint64 x, qint64 y);
    void SpeakCV_MouseEnter(mw::SpeakCV& member);
    void SpeakCV_MouseExit(mw::SpeakCV& member);
    void Ti1_Action(Timer& timer);
    // Output volume.
    void VolumeSL_Open(Slider& sender);
    void VolumeSL_ValueChanged(Slider& sender);
    // Save as AIFF.
    void BBF_Action(BevelButton& sender);
    // The score page's phoneme area, the title field and the movie player.
    bool EFC_KeyDown(TextArea& sender, const QString& key);
    void EFC_GotFocus(TextArea& sender);
    void EFC_TextChange(TextArea& sender);
    void EF_LostFocus(mw::EF& member);
    void EF_Open(mw::EF& member);
    void EF_GotFocus(mw::EF& member);
    void EF_TextChange(mw::EF& member);
    void MP_Open(MoviePlayer& sender);

    // Whether a syllable is being sung right now (a tick waits for it to end).
    bool syllableInFlight() const { return m_sayInFlight; }

private:
    // Back to idle: flag, timer, cursor; the stop picture only when stop was pressed.
    void stopSinging(bool stopPressed);
    void syllableSung(quint64 run);
    bool m_sayInFlight = false;
    // Changes at every start and stop, so a syllable that ends later knows it is stale.
    quint64 m_playRun = 0;

public:

    // ---- lyric page and kana keyboard -------------------------------------------------
    // (lyric section)
    // Kana to phonemes: the lookups of the lyric layer under the window's names.
    static QString ChangePhone1(const QString& syllable);
    static QString ChangePhone2(const QString& syllable);
    static QString ReplaceWord(const QString& text);
    // The conversion button, the reading mode, the page change and the score maker.
    void BBC_Action(BevelButton& button);
    void RBR_Open(mw::RBR& member);
    void RBR_Action(mw::RBR& member);
    void MainTP_Open(TabPanel& panel);
    void MainTP_Change(TabPanel& panel);
    void MakeMusicPB_Action(BevelButton& button);
    // Kana keys: each writes its syllable and "," into TextEF.
    void KBB_Open(mw::KBB& key);
    void KBB_Action(mw::KBB& key);
    void YBB_Open(mw::YBB& key);
    void YBB_Action(mw::YBB& key);
    void YBB2_Open(mw::YBB2& key);
    void YBB2_Action(mw::YBB2& key);
    void DBB_Open(mw::DBB& key);
    void DBB_Action(mw::DBB& key);
    // The two lyric areas: focus, the edit-key lights, the keypad Clear key.
    void TextEF_GotFocus(TextArea& area);
    bool TextEF_KeyDown(TextArea& area, const QString& key);
    void TextEF_KeyUp(TextArea& area, const QString& key);
    void PhoneEF_GotFocus(TextArea& area);
    bool PhoneEF_KeyDown(TextArea& area, const QString& key);
    void PhoneEF_KeyUp(TextArea& area, const QString& key);
    // Phoneme palette: each key inserts into PhoneEF.
    void VoBB_Open(mw::VoBB& key);
    void VoBB_Action(mw::VoBB& key);
    void CBB_Action(mw::CBB& key);
    void MBB_Action(mw::MBB& key);
    void PBB_Action(mw::PBB& key);
    void FBB_Action(mw::FBB& key);
    // Edit keys on the lyric area that had the focus last.
    void BBB_Action(mw::BBB& key);

protected:
    MW();
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void open();
    void runChunk(int chunk);

    ControlRegistry m_reg;
    std::unique_ptr<ControlFactory> m_factory;
    QWidget* m_content = nullptr;
    QSize m_designSize{1050, 780};
    std::optional<LayoutFailure> m_layoutFailure;
    QStringList m_dropTypes;
};
