/*
 * Edits the manual-automation scripts kept in config.ini and hands the current one's steps to the
 * controller. A script is stored as "name#key:seconds,key:seconds" under a decimal key. LoadConfig
 * reads the record into m_config and fills the script combo; choosing a script spreads its steps
 * over the rows. Save builds the text from the rows, writes the whole record, hands the script
 * over and closes after CLOSE_DELAY_MS, while Delete removes a script and hands over the one now
 * current. ApplyServerConfig builds a script from a work order, reusing the key of a script with
 * the same stored name or taking a new one; with no controller set, nothing is handed over.
 */
#include "ManualTestAutomation.h"
#include "ui_ManualTestAutomation.h"

#include "AppGlobals.h"
#include "CConfigFile.h"
#include "CMapManualDesc.h"
#include "IniText.h"
#include "Log.h"
#include "ManualTestController.h"
#include "ModalHook.h"
#include "WidgetHelpers.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

#include <climits>

namespace {

// Each channel's steps of an order's script start with a one-second channel switch.
const QString kChannelSwitchStep = QStringLiteral("I:1");
// Every row combo carries its index under this property, as all rows share one slot and
// slot_cmb_currentIndexChanged finds its row through sender().
const char kRowIndexProperty[] = "cmb_index";
constexpr int kCharactersNamed = 8;   // a refusal names at most this many
// 0..3600 typed as plain digits: no sign, group separator, "," or ":".
const QRegularExpression kStepSecondsPattern(QStringLiteral("0|[1-9][0-9]{0,2}|[1-2][0-9]{3}|3[0-5][0-9]{2}|3600"));

// Whole seconds 0..MAX_STEP_SECONDS; a "," or ":" would split the stored steps.
bool ParseStepSeconds(const QString& text, int* seconds)
{
    // The validator bounds what can be typed, but the text is checked again here: " 90 " gives 90,
    // while "3601" or "1:5" fail and nothing is written to seconds.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok || value < 0 || value > ManualTestAutomation::MAX_STEP_SECONDS)
        return false;
    *seconds = value;
    return true;
}

}  // namespace

// The window is application-modal and has the Dialog flag; InitWidget runs last because it
// connects the timeout of m_closeTimer, which must exist by then.
ManualTestAutomation::ManualTestAutomation(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::ManualTestAutomation>())
{
    ui->setupUi(this);
    setWindowModality(Qt::ApplicationModal);
    setWindowFlags((windowFlags() | Qt::Dialog) & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(tr("Manual Automation"));
    // Taken after setupUi, so the window keeps the size the form was laid out at.
    setFixedSize(size());
    m_closeTimer = new QTimer(this);
    m_closeTimer->setSingleShot(true);
    m_closeTimer->setInterval(CLOSE_DELAY_MS);
    InitWidget();
}

ManualTestAutomation::~ManualTestAutomation() = default;

void ManualTestAutomation::SetController(ManualTestController* controller)
{
    m_pController = controller;
}

// ---- the script text ------------------------------------------------------

QString ManualTestAutomation::DisplayNameOf(const QString& text)
{
    // Only the first comma section is searched, and a '#' at position 0 or none gives an empty
    // name: "Front#A:5,B:3" gives "Front", "#A:5" gives "".
    const QString first = text.section(',', 0, 0);
    const int hash = first.indexOf('#');
    return hash >= 1 ? first.left(hash) : QString();
}

QStringList ManualTestAutomation::StepListOf(const QString& text)
{
    // Everything after the first '#', split on ',': "Front#A:5,B:3" gives ["A:5","B:3"]; "Front#"
    // or a text with no '#' gives one empty step [""].
    const int hash = text.indexOf('#');
    return (hash >= 0 ? text.mid(hash + 1) : QString()).split(',');
}

QString ManualTestAutomation::NextScriptKey(const QStringList& keys)
{
    // Non-numeric and negative keys are ignored, and the LLONG_MAX bound keeps largest + 1 from
    // overflowing; keys "1","3","x" give largest 3 and the result "4", and an empty list gives
    // "1".
    qlonglong largest = 0;
    for (const QString& key : keys) {
        bool ok = false;
        const qlonglong value = key.toLongLong(&ok, 10);
        if (ok && value > largest && value < LLONG_MAX)
            largest = value;
    }
    qlonglong next = largest + 1;
    while (next < LLONG_MAX && keys.contains(QString::number(next)))
        ++next;
    return QString::number(next);
}

QString ManualTestAutomation::StoredScriptName(const QString& name)
{
    // Works on a copy, as name is const: "A,B#C" is stored as "A_B_C", so it reads back through
    // DisplayNameOf unchanged.
    QString cleaned = name;
    return cleaned.replace(',', '_').replace('#', '_');
}

QString ManualTestAutomation::UnstorableInConfig(const QString& text)
{
    // Held to the file as it stands: an editor may have saved it as UTF-8.
    return IniText::UnstorableCharacters(text, CConfigFile::GetInstance()->TextCodec(), kCharactersNamed);
}

// ---- building and loading -------------------------------------------------

void ManualTestAutomation::InitWidget()
{
    connect(ui->m_cbxConfigChoise, SIGNAL(currentIndexChanged(int)), this,
            SLOT(slot_cbxConfigChoise_currentIndexChanged(int)));
    connect(ui->m_btnAddConfig, SIGNAL(clicked()), this, SLOT(slot_BtnAddConfig_Clicked()));
    connect(ui->m_btnDeleteConfig, SIGNAL(clicked()), this, SLOT(slot_BtnDeleteConfig_Clicked()));
    connect(ui->m_btnSave, SIGNAL(clicked()), this, SLOT(slot_BtnSave_Clicked()));
    connect(ui->m_chkAutoBeginRun, SIGNAL(stateChanged(int)), this, SLOT(slot_AutoBeginRun_stateChanged(int)));
    connect(m_closeTimer, SIGNAL(timeout()), this, SLOT(slot_CloseWidget()));

    // The row grid goes into a widget of its own, which setWidget hands to the scroll area.
    auto* rows = new QWidget;
    auto* column = new QVBoxLayout(rows);
    auto* grid = new QGridLayout;
    for (int i = 0; i < ROW_COUNT; ++i) {
        Row& row = m_rows[i];
        row.combo = new QComboBox(rows);
        row.combo->setMinimumWidth(100);
        row.combo->setProperty(kRowIndexProperty, i);
        // Once here: LoadConfig refills the combos many times over.
        connect(row.combo, SIGNAL(currentIndexChanged(int)), this, SLOT(slot_cmb_currentIndexChanged(int)));
        row.seconds = new QLineEdit(rows);
        // The validator is parented to its line edit, so it goes with it.
        row.seconds->setValidator(new QRegularExpressionValidator(kStepSecondsPattern, row.seconds));
        grid->addWidget(row.combo, i, 0);
        grid->addWidget(row.seconds, i, 1);
    }
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
    column->addStretch();
    ui->scrollArea->setWidget(rows);
    LoadConfig();
}

void ManualTestAutomation::FillRowCombos(const QVector<ManualItemDesc>& group)
{
    for (Row& row : m_rows) {
        // Each combo gets an empty entry at index 0 with no data, so that index 0 means an empty
        // row; BuildScriptText skips a row whose data is empty.
        row.combo->clear();
        row.combo->addItem(QString());
        for (const ManualItemDesc& item : group)
            row.combo->addItem(item.strDesc, item.strKeyName);
        row.combo->setCurrentIndex(-1);
        row.seconds->clear();
    }
}

int ManualTestAutomation::LoadConfig()
{
    // A fresh record: a script deleted elsewhere must not linger in the map.
    m_config = ManualAutoTestConfig();
    // On -1 the record stays default-constructed and the dialog comes up with no scripts.
    if (CConfigFile::GetInstance()->ReadManualAutoTest(m_config) == -1)
        LogPrint(LOG_GENERAL, "ManualTestAutomation::LoadConfig() config.ini is not open");
    FillRowCombos(CMapManualDesc::GetInstance()->GetItemGroup(CurrentTestType));
    ui->m_chkAutoBeginRun->setChecked(m_config.bAutoBeginRun);

    // Splitting an empty string gives [""], hence the explicit empty list; with no keys the method
    // returns -2 before touching the script combo.
    m_keyList = m_config.AllKeyName.isEmpty() ? QStringList() : m_config.AllKeyName.split(',');
    if (m_keyList.isEmpty())
        return -2;

    // Clearing fires currentIndexChanged(-1), which blanks the rows; adding the first entry fires
    // it again with 0 and shows that script's steps.
    ui->m_cbxConfigChoise->clear();
    for (const QString& key : m_keyList) {
        if (key.isEmpty())
            continue;
        const QString name = DisplayNameOf(m_config.mapConfig.value(key));
        // A key whose stored text has no display name gets no entry in the combo.
        if (!name.isEmpty())
            ui->m_cbxConfigChoise->addItem(name, key);
    }
    // A current key with no stored script falls back to the first entry; a key that is stored but
    // not listed leaves the selection as it was.
    if (m_config.mapConfig.value(m_config.CurChoiseKey).isEmpty()) {
        ui->m_cbxConfigChoise->setCurrentIndex(0);
    } else {
        const int current = ui->m_cbxConfigChoise->findData(m_config.CurChoiseKey);
        if (current >= 0)
            ui->m_cbxConfigChoise->setCurrentIndex(current);
    }
    return 0;
}

// ---- the rows -------------------------------------------------------------

void ManualTestAutomation::slot_cmb_currentIndexChanged(int index)
{
    // Only choosing the empty entry clears the row's seconds; picking another item keeps the
    // number typed.
    if (index != 0)
        return;
    bool ok = false;
    const int row = sender() ? sender()->property(kRowIndexProperty).toInt(&ok) : -1;
    if (ok && row >= 0 && row < ROW_COUNT)
        m_rows[row].seconds->clear();
}

void ManualTestAutomation::slot_cbxConfigChoise_currentIndexChanged(int index)
{
    // Every row is shown and blanked first, as ShowStepsOf hides the rows past the script's last
    // step and a shorter script would otherwise leave old values.
    for (Row& row : m_rows) {
        row.combo->show();
        row.seconds->show();
        row.combo->setCurrentIndex(0);
        row.seconds->clear();
    }
    if (index < 0)
        return;
    const QString text = m_config.mapConfig.value(ui->m_cbxConfigChoise->itemData(index).toString());
    if (!text.isEmpty())
        ShowStepsOf(text);
}

void ManualTestAutomation::ShowStepsOf(const QString& text)
{
    QStringList steps = text.split(',');
    // The first step still carries "name#"; cutting after '#' gives ["A:5","B:3"] for
    // "Front#A:5,B:3", and with no '#' the index is -1 + 1 = 0, keeping the step whole.
    steps[0] = steps[0].mid(steps[0].indexOf('#') + 1);
    for (int i = 0; i < ROW_COUNT; ++i) {
        Row& row = m_rows[i];
        // A script of two steps leaves rows 0 and 1 filled and hides every row from 2 on.
        if (i >= steps.size()) {
            row.combo->hide();
            row.seconds->hide();
            continue;
        }
        const QStringList pieces = steps[i].split(':');
        // A step that is not exactly "key:seconds" leaves its row blank; a key the combo does not
        // know leaves the empty entry but still shows the seconds.
        if (pieces.size() != 2)
            continue;
        const int entry = row.combo->findData(pieces[0].trimmed());
        if (entry >= 0)
            row.combo->setCurrentIndex(entry);
        row.seconds->setText(pieces[1].trimmed());
    }
}

// ---- the buttons ----------------------------------------------------------

QString ManualTestAutomation::CurrentKey() const
{
    return ui->m_cbxConfigChoise->currentData().toString();
}

QStringList ManualTestAutomation::KeysInUse() const
{
    // Keys from the list, the stored record, the map and the combo are pooled so a new key
    // collides with none of them; duplicates do no harm, as NextScriptKey only takes a maximum and
    // checks membership.
    QStringList keys = m_keyList;
    keys += m_config.AllKeyName.split(',');
    keys += m_config.mapConfig.keys();
    for (int i = 0; i < ui->m_cbxConfigChoise->count(); ++i)
        keys += ui->m_cbxConfigChoise->itemData(i).toString();
    return keys;
}

void ManualTestAutomation::ShowErrorBox(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, this);
    ModalHook::Exec(&box);
}


void ManualTestAutomation::slot_BtnAddConfig_Clicked()
{
    const QString name = ui->m_leAddConfig->text();
    if (name.isEmpty()) {
        ShowErrorBox(tr("Error"), tr("please input config name first"));
        return;
    }
    // "," ends the display name and "#" ends it early: such a script would show
    // another name, or none, once stored.
    if (name.contains(',') || name.contains('#')) {
        ShowErrorBox(tr("Error"), tr("a config name may not hold \",\" or \"#\""));
        return;
    }
    const QString unstorable = UnstorableInConfig(name);
    if (!unstorable.isEmpty()) {
        ShowErrorBox(tr("Error"),
                     tr("a config name may not hold \"%1\", which config.ini can't store").arg(unstorable));
        return;
    }
    // findText matches the whole name, case-sensitively.
    if (ui->m_cbxConfigChoise->findText(name) >= 0) {
        ShowErrorBox(tr("Error"), tr("config name is already exists int the list, please confirm"));
        return;
    }
    // The new script lives only in the combo and m_keyList until saved; selecting it blanks the
    // rows, as the map holds no text for its key.
    const QString key = NextScriptKey(KeysInUse());
    m_keyList.append(key);
    ui->m_cbxConfigChoise->addItem(name, key);
    ui->m_cbxConfigChoise->setCurrentIndex(ui->m_cbxConfigChoise->count() - 1);
}

bool ManualTestAutomation::BuildScriptText(const QString& name, QString* text)
{
    QStringList steps;
    for (int i = 0; i < ROW_COUNT; ++i) {
        const QString keyName = m_rows[i].combo->currentData().toString();
        const QString secondsText = m_rows[i].seconds->text();
        // A row with an item but no seconds refuses the whole save, while a row with seconds but
        // the empty entry is skipped below.
        if (!keyName.isEmpty() && secondsText.isEmpty()) {
            // Dropping the step would run a script the operator did not write.
            ShowTipsText(ui->m_lbTips, tr("row %1: enter the seconds of %2, or empty the row")
                                           .arg(i + 1)
                                           .arg(m_rows[i].combo->currentText()));
            return false;
        }
        if (keyName.isEmpty() || secondsText.isEmpty())
            continue;
        int seconds = 0;
        if (!ParseStepSeconds(secondsText, &seconds)) {
            ShowTipsText(ui->m_lbTips,
                         tr("row %1: seconds must be a whole number from 0 to %2").arg(i + 1).arg(MAX_STEP_SECONDS));
            return false;
        }
        steps << keyName + ':' + QString::number(seconds);
    }
    *text = name + '#' + steps.join(',');
    return true;
}

void ManualTestAutomation::slot_BtnSave_Clicked()
{
    const QString name = ui->m_cbxConfigChoise->currentText();
    if (name.isEmpty()) {
        ShowErrorBox(QString(), tr("please select a config name"));
        return;
    }
    QString text;
    if (!BuildScriptText(name, &text)) {
        // A close still pending from an earlier successful save would shut the window over the
        // refusal.
        m_closeTimer->stop();
        return;
    }
    QStringList keys;
    // Keys are taken in combo order, so a script added but never saved is listed too.
    for (int i = 0; i < ui->m_cbxConfigChoise->count(); ++i) {
        const QString key = ui->m_cbxConfigChoise->itemData(i).toString();
        if (!key.isEmpty())
            keys << key;
    }
    m_config.CurChoiseKey = CurrentKey();
    m_config.bAutoBeginRun = ui->m_chkAutoBeginRun->isChecked();
    m_config.iNum = ui->m_cbxConfigChoise->count();
    m_config.AllKeyName = keys.join(',');
    m_config.mapConfig.insert(m_config.CurChoiseKey, text);
    // A nonzero result is a failure; m_config already holds the new text but the controller is not
    // handed it.
    if (CConfigFile::GetInstance()->WriteManualAutoTest(m_config) != 0) {
        LogPrint(LOG_GENERAL, "ManualTestAutomation::slot_BtnSave_Clicked() script %s could not be stored",
                 qPrintable(m_config.CurChoiseKey));
        m_closeTimer->stop();
        ShowTipsText(ui->m_lbTips, tr("save failed"));
        return;
    }
    HandOverCurrentScript();
    ShowTipsText(ui->m_lbTips, tr("save succeed"));
    m_closeTimer->start();
}

void ManualTestAutomation::slot_BtnDeleteConfig_Clicked()
{
    const QString key = CurrentKey();
    if (key.isEmpty())
        return;
    m_config.mapConfig.remove(key);
    m_config.bAutoBeginRun = ui->m_chkAutoBeginRun->isChecked();
    // The count is floored at 0, so a record that read back with iNum 0 never goes negative.
    m_config.iNum = qMax(0, m_config.iNum - 1);
    m_keyList.removeAll(key);
    // Removing the current entry selects a neighbour and shows its steps; CurrentKey is read after
    // the removal, and an emptied combo gives an empty key.
    ui->m_cbxConfigChoise->removeItem(ui->m_cbxConfigChoise->currentIndex());
    m_config.CurChoiseKey = CurrentKey();
    QStringList keys;
    for (int i = 0; i < ui->m_cbxConfigChoise->count(); ++i)
        keys << ui->m_cbxConfigChoise->itemData(i).toString();
    m_config.AllKeyName = keys.join(',');
    // A failed write is only reported: the script is still handed over, so the deleted one stops
    // running either way.
    if (CConfigFile::GetInstance()->RemoveManualAutoTestConfig(key, m_config) != 0) {
        LogPrint(LOG_GENERAL, "ManualTestAutomation::slot_BtnDeleteConfig_Clicked() script %s could not be removed",
                 qPrintable(key));
        ShowTipsText(ui->m_lbTips, tr("delete failed"));
    }
    // The deleted script must not run on: the controller gets the one now current.
    HandOverCurrentScript();
}

void ManualTestAutomation::slot_AutoBeginRun_stateChanged(int state)
{
    // Goes to the controller at once but reaches config.ini only with the next save or delete.
    m_config.bAutoBeginRun = state == Qt::Checked;
    if (m_pController)
        m_pController->SetAutoBeginRun(m_config.bAutoBeginRun);
}

void ManualTestAutomation::slot_CloseWidget()
{
    ui->m_lbTips->clear();
    close();
}

void ManualTestAutomation::HandOverCurrentScript()
{
    // An empty or unknown current key gives an empty text, and so the one-step list [""].
    if (m_pController)
        m_pController->SetManualAutomationList(StepListOf(m_config.mapConfig.value(m_config.CurChoiseKey)));
}

// ---- an order's script ----------------------------------------------------

int ManualTestAutomation::ApplyServerConfig(int autoBeginRun, QString name,
                                            const QVector<QVector<ConfigItem>>& channels, QString* refusal)
{
    // Rereading replaces m_config and refills the rows, so edits in the dialog that were not saved
    // are dropped.
    LoadConfig();
    const QVector<ManualItemDesc>& group = CMapManualDesc::GetInstance()->GetItemGroup(CurrentTestType);
    m_config.bAutoBeginRun = autoBeginRun != 0;
    // With no script name, only the start flag is set in m_config: nothing is written or handed
    // over.
    if (name.isEmpty())
        return 0;
    // Compared as it will read back, so that the same order finds its script again.
    const QString stored = StoredScriptName(name);
    const QString text = OrderScriptText(stored, group, channels);
    const QString unstorable = UnstorableInConfig(stored);
    if (!unstorable.isEmpty()) {
        LogPrint(LOG_GENERAL, "ManualTestAutomation::ApplyServerConfig() the order's script \"%s\" is not saved: "
                              "config.ini can't store \"%s\"; its steps run for this order",
                 name.toUtf8().constData(), unstorable.toUtf8().constData());
        if (refusal)
            *refusal = tr("The work order's manual script \"%1\" holds \"%2\", which config.ini can't store: its "
                          "steps run for this order, but it is not saved.")
                           .arg(name, unstorable);
        // The order's steps still run for this order, from the text built above, without a key or
        // a write.
        if (m_pController)
            m_pController->SetManualAutomationList(StepListOf(text));
        return -1;
    }
    QString key;
    // The first key whose script reads back with the same stored name is reused, so the same order
    // overwrites its script instead of adding one.
    for (const QString& candidate : m_keyList) {
        if (!candidate.isEmpty() && DisplayNameOf(m_config.mapConfig.value(candidate)) == stored) {
            key = candidate;
            break;
        }
    }
    // A new script gets a fresh key appended to AllKeyName and counted in iNum.
    if (key.isEmpty()) {
        key = NextScriptKey(KeysInUse());
        m_config.iNum += 1;
        m_config.AllKeyName += (m_config.AllKeyName.isEmpty() ? QString() : QStringLiteral(",")) + key;
        m_keyList.append(key);
    }
    m_config.CurChoiseKey = key;
    int written = 0;
    CreateOrUpdateConfig(key, text, &written);
    return written == 0 ? 0 : -1;
}

QString ManualTestAutomation::OrderScriptText(const QString& name, const QVector<ManualItemDesc>& group,
                                             const QVector<QVector<ConfigItem>>& channels)
{
    QStringList steps;
    for (const QVector<ConfigItem>& channel : channels) {
        // With two or more channels each one's steps start with the switch step; channels
        // [[a:5],[b:3]] give "N#I:1,A:5,I:1,B:3", and a single channel gives "N#A:5".
        if (channels.size() >= 2)
            steps << kChannelSwitchStep;
        for (const ConfigItem& step : channel) {
            // A step whose id is not in the group is dropped from the script.
            for (const ManualItemDesc& item : group) {
                if (item.iId == step.id) {
                    steps << item.strKeyName + ':' + QString::number(step.time);
                    break;
                }
            }
        }
    }
    return name + '#' + steps.join(',');
}

void ManualTestAutomation::CreateOrUpdateConfig(const QString& key, const QString& text, int* written)
{
    // written is the write's result: 0 for stored, anything else for a failure.
    m_config.mapConfig.insert(key, text);
    *written = CConfigFile::GetInstance()->WriteManualAutoTest(m_config);
    if (*written != 0)
        LogPrint(LOG_GENERAL, "ManualTestAutomation::CreateOrUpdateConfig() script %s could not be stored",
                 qPrintable(key));
    // The record holds the order's script for this run even when the file could not be written.
    HandOverCurrentScript();
}
