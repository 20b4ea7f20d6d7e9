/*
 * Shows a floating panel of check boxes for a device's manual test verdicts and turns them into a
 * DevTestResult record. The fixed boxes come from one table that ties each box to a panel item
 * number, a record field and a Ctrl shortcut; setup, visibility, clearing, keys and the commit all
 * walk that table through pointers-to-member into the generated form. SetManualTestItems parses
 * the order's item list into m_bShowItem, and UpdateItemVisible applies it and rebuilds the
 * customised boxes. The panel is frameless and dragged by the mouse, kept on top and inside the
 * main window, and held off screen on request through the setVisible override.
 */
#include "UploadTestResultDialog.h"
#include "ui_UploadTestResultDialog.h"

#include "WidgetHelpers.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStringList>

#include <cstring>

namespace {

using BoxMember = QCheckBox* Ui::UploadTestResultDialog::*;

// The fixed boxes in layout order: the panel item number that SetManualTestItems
// uses (0 for a second-lens box), the record field it sets and its Ctrl key.
struct FixedBoxDesc {
    // A pointer-to-member into the generated form, read as ui.get()->*box.
    BoxMember box;
    // 1..23 picks the entry m_bShowItem[panelItem - 1]; 0 marks a second-lens box, which the
    // visibility loops skip and SetBallCameraMode alone shows or hides.
    int panelItem;
    // The record field the commit writes: -1 ticked, 1 unticked, left 0 while the box is hidden.
    int32_t DevTestResult::*field;
    // Matched against the key of a Ctrl press; 0 gives the box no shortcut.
    int key;
};

using U = Ui::UploadTestResultDialog;
using R = DevTestResult;

// The index into this table is FixedBox's index. Its 27 entries fill FIXED_BOX_COUNT: 23 numbered
// boxes with each number 1..23 used once, plus 4 second-lens boxes with number 0 and key 0.
const FixedBoxDesc kFixedBoxes[UploadTestResultDialog::FIXED_BOX_COUNT] = {
    {&U::chk_Video, 1, &R::m_iTestVideo, Qt::Key_1},
    {&U::chk_Video2, 0, &R::video_result2, 0},
    {&U::chk_Trumpet, 2, &R::trumpet_result, Qt::Key_2},
    {&U::chk_Mic, 3, &R::mic_result, Qt::Key_3},
    {&U::chk_AudioAlarmFile, 4, &R::audio_alarm_file_result, Qt::Key_4},
    {&U::chk_FillLight, 5, &R::fill_light_result, Qt::Key_5},
    {&U::chk_FillLight2, 0, &R::fill_light_result2, 0},
    {&U::chk_HumanAlarmIO, 6, &R::human_alarm_io_result, Qt::Key_6},
    {&U::chk_IRCutDay, 7, &R::ircut_day_result, Qt::Key_7},
    {&U::chk_IRCutDay2, 0, &R::ircut_day_result2, 0},
    {&U::chk_IRCutNight, 8, &R::ircut_night_result, Qt::Key_8},
    {&U::chk_IRCutNight2, 0, &R::ircut_night_result2, 0},
    {&U::chk_SyncTime, 21, &R::sync_time_result, Qt::Key_A},
    {&U::chk_RestoreFactory, 22, &R::restore_result, Qt::Key_S},
    {&U::chk_FormatSDCard, 23, &R::format_sdcard_result, Qt::Key_D},
    {&U::chk_FocusAdd, 16, &R::focus_add_result, Qt::Key_Q},
    {&U::chk_FocusSub, 17, &R::focus_sub_result, Qt::Key_W},
    {&U::chk_ZoomAdd, 18, &R::zoom_add_result, Qt::Key_E},
    {&U::chk_ZoomSub, 19, &R::zoom_sub_result, Qt::Key_R},
    {&U::chk_AperAdd, 14, &R::aper_add_result, Qt::Key_T},
    {&U::chk_AperSub, 15, &R::aper_sub_result, Qt::Key_Y},
    {&U::chk_PresetCall, 20, &R::preset_point_call_result, Qt::Key_U},
    {&U::chk_PtzUp, 9, &R::ptz_up_result, Qt::Key_Up},
    {&U::chk_PtzDown, 10, &R::ptz_down_result, Qt::Key_Down},
    {&U::chk_PtzLeft, 11, &R::ptz_left_result, Qt::Key_Left},
    {&U::chk_PtzRight, 12, &R::ptz_right_result, Qt::Key_Right},
    {&U::chk_PtzReset, 13, &R::ptz_reset_result, Qt::Key_0},
};

// The first-lens boxes whose second lens shows in ball-camera mode.
struct LensPair {
    // The first-lens box, whose caption changes with the mode.
    BoxMember first;
    // Shown only in ball-camera mode, and only while its pair's item is listed.
    BoxMember second;
    // The pair's item number, checked in m_bShowItem before the second box is shown.
    int panelItem;
    // Only marked for translation here; tr() at use looks them up under the
    // "UploadTestResultDialog" context, so that context must match the class.
    const char* normalCaption;
    const char* ballCaption;
};

// Pairs the boxes numbered 1, 5, 7 and 8 with the number-0 boxes kFixedBoxes lists after them.
const LensPair kLensPairs[] = {
    {&U::chk_Video, &U::chk_Video2, 1, QT_TRANSLATE_NOOP("UploadTestResultDialog", "(Video|[Ctrl+1])"),
     QT_TRANSLATE_NOOP("UploadTestResultDialog", "(Ball Video|[Ctrl+1])")},
    {&U::chk_FillLight, &U::chk_FillLight2, 5, QT_TRANSLATE_NOOP("UploadTestResultDialog", "(FillLight|[Ctrl+5])"),
     QT_TRANSLATE_NOOP("UploadTestResultDialog", "(Ball FillLight|[Ctrl+5]))")},
    {&U::chk_IRCutDay, &U::chk_IRCutDay2, 7, QT_TRANSLATE_NOOP("UploadTestResultDialog", "(IRCutDay|[Ctrl+7])"),
     QT_TRANSLATE_NOOP("UploadTestResultDialog", "(Ball IRCutDay|[Ctrl+7])")},
    {&U::chk_IRCutNight, &U::chk_IRCutNight2, 8, QT_TRANSLATE_NOOP("UploadTestResultDialog", "(IRCutNight|[Ctrl+8])"),
     QT_TRANSLATE_NOOP("UploadTestResultDialog", "(Ball IRCutNight|[Ctrl+8])")},
};

const char kShowHideStyle[] =
    "QPushButton{border: 2px solid grey; background:rgb(183,203,188); border-radius: 4px;}"
    "QPushButton:hover{border-color:rgb(220,20,60);}"
    "QPushButton:pressed{border-color:gray}";

}  // namespace

// m_pParent is a QPointer, so a main window that is gone reads as null in ShowOnTop.
UploadTestResultDialog::UploadTestResultDialog(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::UploadTestResultDialog>())
    , m_pParent(parent)
{
    // setupUi must come before SetUp, which reaches into the form's widgets.
    ui->setupUi(this);
    m_bFirstShow = true;
    SetUp();
}

// Defaulted here, where Ui::UploadTestResultDialog is complete, as the unique_ptr's deleter needs.
UploadTestResultDialog::~UploadTestResultDialog() = default;

void UploadTestResultDialog::SetUp()
{
    // The font of the customised boxes, which AddCustomBoxes creates later.
    m_customFont = QFont(QStringLiteral("宋体"), 12);
    m_vecCustomItems.clear();
    // Starts unfolded, to match the "-" text set below.
    m_bExpanded = true;
    QFont bold = ui->m_btn_ShowHide->font();
    bold.setBold(true);
    ui->m_btn_ShowHide->setFont(bold);
    ui->m_btn_ShowHide->setText(QStringLiteral("-"));
    ui->m_btn_ShowHide->setStyleSheet(QString::fromLatin1(kShowHideStyle));
    ui->m_btn_ShowHide->setFixedSize(25, 25);
    // Frameless, so the panel drags itself in the mouse handlers and draws its own border in
    // paintEvent.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowOpacity(0.8);
    // The dialog takes its layout's size hint, so hiding boxes or folding the group shrinks it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    connect(ui->m_btn_ShowHide, SIGNAL(clicked()), this, SLOT(slot_ShowHideBtn_clicked()));
    // Every numbered box starts shown by its own state, so that a commit before
    // the panel was ever on screen still reads them as shown.
    for (const FixedBoxDesc& desc : kFixedBoxes) {
        // Second-lens boxes are left to SetBallCameraMode just below.
        if (desc.panelItem > 0)
            (ui.get()->*desc.box)->setVisible(true);
    }
    // Hides the four second-lens boxes and sets the normal captions; m_bShowItem is still all
    // false, which the false branch does not read.
    SetBallCameraMode(false);
}

QCheckBox* UploadTestResultDialog::FixedBox(int index) const
{
    // index must lie in 0..FIXED_BOX_COUNT-1.
    return ui.get()->*kFixedBoxes[index].box;
}

void UploadTestResultDialog::SetVideoWindow(QWidget* videoWindow)
{
    // Kept in a QPointer, so a video window that is destroyed reads as null and the first
    // placement waits.
    m_pVideoWindow = videoWindow;
}

void UploadTestResultDialog::SetFirstShow()
{
    m_bFirstShow = true;
}

void UploadTestResultDialog::HoldOffScreen(bool hold)
{
    // A repeated hold does nothing; only a panel on screen when the hold begins is hidden and
    // marked to come back.
    if (hold && !m_bHeldOffScreen && isVisible()) {
        QDialog::setVisible(false);
        m_bShowWhenReleased = true;
    }
    m_bHeldOffScreen = hold;
    // Releasing shows the panel only if it was marked, by this hold or by a show during it; a hide
    // during the hold clears the mark.
    if (!hold && m_bShowWhenReleased) {
        m_bShowWhenReleased = false;
        DropMinimisedState(this);
        QDialog::setVisible(true);
    }
}

// show(), hide() and open() all end here, so a show while held only records the wish and returns,
// and a hide records false and still hides.
void UploadTestResultDialog::setVisible(bool visible)
{
    if (m_bHeldOffScreen) {
        m_bShowWhenReleased = visible;
        if (visible)
            return;
    }
    if (visible)
        DropMinimisedState(this);
    QDialog::setVisible(visible);
}

void UploadTestResultDialog::ShowOnTop(bool reposition)
{
    // Changing window flags takes effect on a re-show, hence hide, set, show; the show goes
    // through setVisible, so a held panel only gets marked.
    hide();
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    show();
    if (!reposition)
        return;
    // The first placement puts the panel's left edge on the video window's and lifts it
    // FIRST_PLACEMENT_LIFT above its top, but no higher than m_firstPlacementTop: video top 100
    // and limit 90 give max(73, 90) = 90; with the default INT_MIN, 73.
    if (m_bFirstShow) {
        // Without a video window there is nothing to line up with yet.
        if (!m_pVideoWindow)
            return;
        // Cleared only once a video window exists, so a call before SetVideoWindow still leaves
        // the first placement to come.
        m_bFirstShow = false;
        const QPoint video = m_pVideoWindow->mapToGlobal(QPoint(0, 0));
        move(video.x(), qMax(video.y() - FIRST_PLACEMENT_LIFT, m_firstPlacementTop));
        return;
    }
    if (!m_pParent)
        return;
    const QRect main(m_pParent->mapToGlobal(QPoint(0, 0)), m_pParent->size());
    const QRect panel = frameGeometry();
    int x = panel.x();
    int y = panel.y();
    const int mainRight = main.x() + main.width();
    const int mainBottom = main.y() + main.height();
    // Pulls the panel back inside the main window: main x 0, width 1000 and panel x 900, width 200
    // give 1100 >= 1000, so x becomes 800. The left test runs after the right one, so a panel
    // wider than the main window ends on its left edge.
    if (x + panel.width() >= mainRight)
        x = mainRight - panel.width();
    if (x <= main.x())
        x = main.x();
    if (y + panel.height() >= mainBottom)
        y = mainBottom - panel.height();
    move(x, y);
}

void UploadTestResultDialog::SetManualTestItems(TestConfig config)
{
    // Every item starts hidden, so only the numbers the list names show.
    for (bool& shown : m_bShowItem)
        shown = false;
    for (const QString& part : config.upload_test_result_display.split(',')) {
        bool ok = false;
        // "1,3,25,x" shows items 1 and 3: 25 is out of 1..23 and "x" fails to parse. A repeated
        // number just sets its entry again; an empty list shows nothing.
        const int number = part.toInt(&ok, 10);
        if (ok && number >= 1 && number <= PANEL_ITEM_COUNT)
            m_bShowItem[number - 1] = true;
    }
    UpdateItemVisible(config.customize_test_items);
}

void UploadTestResultDialog::UpdateItemVisible(const QVector<CustomizeItem>& items)
{
    // Unticks every box first, so verdicts of the last device do not carry over.
    ClearAllCheck();
    for (const FixedBoxDesc& desc : kFixedBoxes) {
        if (desc.panelItem > 0)
            (ui.get()->*desc.box)->setVisible(m_bShowItem[desc.panelItem - 1]);
    }
    RemoveCustomBoxes();
    // The stored items are the ones the commit writes results into and CustomItems returns.
    m_vecCustomItems = items;
    AddCustomBoxes();
    // Re-shows and re-clamps the panel, whose size the changes above alter.
    ShowOnTop(true);
}

void UploadTestResultDialog::RemoveCustomBoxes()
{
    // Takes every layout item, the stretch included; deleting a widget item leaves its widget
    // alone, hence the loop below.
    while (QLayoutItem* item = ui->m_vLay3->takeAt(0))
        delete item;   // the layout item only; the boxes go below
    for (const QPointer<QCheckBox>& box : m_customBoxes)
        delete box.data();
    m_customBoxes.clear();
}

void UploadTestResultDialog::AddCustomBoxes()
{
    for (const CustomizeItem& item : m_vecCustomItems) {
        auto* box = new QCheckBox(item.name, this);
        // The mark is only the object name; the commit pairs items with boxes by index, not by
        // this name.
        box->setObjectName(item.mark);
        box->setFont(m_customFont);
        ui->m_vLay3->addWidget(box);
        m_customBoxes.append(box);
    }
    // The stretch keeps the boxes at the top and is only added when there are boxes.
    if (!m_vecCustomItems.isEmpty())
        ui->m_vLay3->addStretch();
}

void UploadTestResultDialog::SetBallCameraMode(bool ball)
{
    for (const LensPair& pair : kLensPairs) {
        QCheckBox* first = ui.get()->*pair.first;
        QCheckBox* second = ui.get()->*pair.second;
        // Leaving ball mode hides all four second boxes and restores every normal caption.
        if (!ball) {
            second->setVisible(false);
            first->setText(tr(pair.normalCaption));
        } else if (m_bShowItem[pair.panelItem - 1]) {
            second->setVisible(true);
            first->setText(tr(pair.ballCaption));
        }
    }
}

void UploadTestResultDialog::ClearAll()
{
    ClearAllCheck();
}

void UploadTestResultDialog::ClearAllCheck()
{
    // Unticks hidden boxes too, so a box shown later starts unticked.
    for (int i = 0; i < FIXED_BOX_COUNT; ++i)
        FixedBox(i)->setChecked(false);
    for (const QPointer<QCheckBox>& box : m_customBoxes) {
        if (box)
            box->setChecked(false);
    }
}

void UploadTestResultDialog::CommitManualTestResult()
{
    DevTestResult record;
    // Every field starts at 0, so a field whose box is hidden, and any field no box names, goes
    // out as 0.
    std::memset(&record, 0, sizeof record);
    for (int i = 0; i < FIXED_BOX_COUNT; ++i) {
        const QCheckBox* box = FixedBox(i);
        // A box's own hidden state counts, not the folded group's or the panel's.
        if (!box->isHidden())
            record.*kFixedBoxes[i].field = box->isChecked() ? -1 : 1;
    }
    // Bounded by both sizes; an item whose box is gone keeps its earlier result.
    for (int i = 0; i < m_vecCustomItems.size() && i < m_customBoxes.size(); ++i) {
        if (m_customBoxes[i])
            m_vecCustomItems[i].result = m_customBoxes[i]->isChecked() ? -1 : 1;
    }
    // The same vector stays in m_vecCustomItems, so CustomItems returns the results just sent.
    emit sig_SaveManualTestResult(record, m_vecCustomItems);
}

void UploadTestResultDialog::UploadTestResult()
{
    emit sig_UploadTestResult();
}

void UploadTestResultDialog::keyPressEvent(QKeyEvent* event)
{
    // Keys without Ctrl do nothing here (nor does Esc close the panel). A held
    // key toggles once: an even or odd count of repeats must not decide a verdict.
    if (!(event->modifiers() & Qt::ControlModifier) || event->isAutoRepeat()) {
        event->ignore();
        return;
    }
    // Shortcut keys are distinct, so at most one box matches; a hidden box still toggles, but the
    // commit does not read it.
    for (const FixedBoxDesc& desc : kFixedBoxes) {
        if (desc.key != 0 && desc.key == event->key()) {
            QCheckBox* box = ui.get()->*desc.box;
            box->setChecked(!box->isChecked());
            // Accepted, so the key does not travel on to the parent widget.
            event->accept();
            return;
        }
    }
    // Ignored, so Qt passes the key on to the parent widget.
    event->ignore();
}

void UploadTestResultDialog::slot_ShowHideBtn_clicked()
{
    m_bExpanded = !m_bExpanded;
    // Folding hides the whole group; with the fixed size constraint the panel shrinks to the
    // button row.
    ui->m_group_ManualTestResult->setVisible(m_bExpanded);
    ui->m_btn_ShowHide->setText(m_bExpanded ? QStringLiteral("-") : QStringLiteral("+"));
    ShowOnTop(true);
}

void UploadTestResultDialog::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The cursor's offset within the frame: frame at (100,50) and a press at (130,60) give
    // (30,10), and a move to (200,200) places the frame at (170,190).
    m_ptDragOffset = event->globalPos() - frameGeometry().topLeft();
    event->accept();
}

void UploadTestResultDialog::mouseMoveEvent(QMouseEvent* event)
{
    // buttons() is the held state; button() is empty on move events.
    if (!(event->buttons() & Qt::LeftButton))
        return;
    move(event->globalPos() - m_ptDragOffset);
    event->accept();
}

void UploadTestResultDialog::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setPen(QPen(QColor(0, 0, 255), 1.5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    // Inset by one pixel so the 1.5-pixel pen stays inside the frameless window.
    painter.drawRect(1, 1, width() - 2, height() - 2);
}
