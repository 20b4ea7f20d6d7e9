// The manual script editor: the stored script text and its readers, scripts
// saved and read back through config.ini, keys, Add / Save / Delete and their
// refusals, an order's script, and what the controller is handed.
#include "ManualTestAutomation.h"

#include "BoxRecorder.h"
#include "ManualPanelFixture.h"
#include "ManualStoreFixture.h"

#include "AppGlobals.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

using Steps = QStringList;

// Prefixes the group header so each case spells out only its keys, e.g. ScriptGroup("iNum=1\n") is
// a two-line group.
QByteArray ScriptGroup(const QByteArray& lines)
{
    return "[MANUAL_AUTO_TEST]\n" + lines;
}

// The name is the text before the first "#". The rest is cut at each "," into steps, so "x#y#Q:1"
// keeps "y#Q:1" as one step. With no "#", or a name holding ",", the name reads as empty. An empty
// rest still gives one empty step, and spaces are kept.
TEST(ScriptText, ReadersSplitTheTextAsStored)
{
    struct TextCase {
        const char* text;
        const char* name;
        Steps steps;
    };
    const TextCase cases[] = {
        {"Line A#Q:5,I:1", "Line A", {"Q:5", "I:1"}},
        {"Empty#", "Empty", {""}},
        {"#Q:5", "", {"Q:5"}},
        {"NoHash", "", {""}},
        {"a,b#Q:1", "", {"Q:1"}},
        {"x#y#Q:1", "x", {"y#Q:1"}},
        {"L#Q:5, R :2,Q", "L", {"Q:5", " R :2", "Q"}},
        {"", "", {""}},
    };
    // Streaming the text names the failing case.
    for (const TextCase& c : cases) {
        EXPECT_EQ(ManualTestAutomation::DisplayNameOf(c.text), QString::fromUtf8(c.name)) << c.text;
        EXPECT_EQ(ManualTestAutomation::StepListOf(c.text), c.steps) << c.text;
    }
}

// The key is one above the largest key that parses as a number, not above the last one: {"5","2"}
// gives "6". Keys that don't parse are ignored, and the result is at least "1". A key at the
// 64-bit maximum is passed over, so {"9223372036854775807","3"} gives "4".
TEST(ScriptText, ANewKeyIsAboveEveryNumericKeyAndNeverInUse)
{
    struct KeyCase {
        QStringList keys;
        const char* next;
    };
    const KeyCase cases[] = {
        {{}, "1"},
        {{"1", "2", "3"}, "4"},
        {{"1", "3"}, "4"},
        {{"1", "2"}, "3"},
        {{"5", "2"}, "6"},          // the last key is not the largest
        {{"1", "2", "3", "4"}, "5"},  // 4 added and not saved yet
        {{"x", ""}, "1"},
        {{"x", "1"}, "2"},
        {{"-7", "0"}, "1"},
        {{"2147483647"}, "2147483648"},
        {{"9223372036854775807", "3"}, "4"},
    };
    for (const KeyCase& c : cases)
        EXPECT_EQ(ManualTestAutomation::NextScriptKey(c.keys), QString(c.next)) << c.keys.join(",").toStdString();
}

// Only "," and "#" are replaced, each by "_"; every other character passes through as typed.
TEST(ScriptText, AnOrdersNameIsStoredWithoutSeparators)
{
    EXPECT_EQ(ManualTestAutomation::StoredScriptName("Line A"), QString("Line A"));
    EXPECT_EQ(ManualTestAutomation::StoredScriptName("A,B#C"), QString("A_B_C"));
    EXPECT_EQ(ManualTestAutomation::StoredScriptName(QString::fromUtf8("产线一")), QString::fromUtf8("产线一"));
    // Whether config.ini holds the rest is the file's own encoding's business.
    EXPECT_EQ(ManualTestAutomation::StoredScriptName(QString::fromUtf8("Über")), QString::fromUtf8("Über"));
}

// An editor over the process's config.ini with test type 0 and a fake controller.
class ScriptEditorTest : public ManualStoreTest {
protected:
    void SetUp() override
    {
        ManualStoreTest::SetUp();
        // Row combos list the items of the global test type, which FormAndWindow changes, so each
        // test starts again from type 0.
        CurrentTestType = 0;
    }

    void TearDown() override
    {
        // The editor is destroyed before the store fixture's own teardown runs.
        editor.reset();
        ManualStoreTest::TearDown();
    }

    // The file is reseeded before the editor is built, and the editor shows the seeded scripts
    // without a LoadConfig call (see LoadingShowsTheCurrentScriptRowByRow).
    void Open(const QByteArray& ini)
    {
        Reseed(ini);
        editor = std::make_unique<ManualTestAutomation>();
        editor->SetController(&controller);
    }

    template <typename T>
    T* Child(const char* name) const
    {
        // A missing widget is reported by its name, but the null is still returned.
        T* child = editor->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    QComboBox* Scripts() const { return Child<QComboBox>("m_cbxConfigChoise"); }
    QString Tips() const { return Child<QLabel>("m_lbTips")->text(); }
    // Takes the editor's first QTimer child; after a successful save it closes the window (see
    // WritesThatFailAreNeverReportedAsSaved).
    QTimer* CloseTimer() const { return editor->findChild<QTimer*>(); }
    void Click(const char* button) { Child<QPushButton>(button)->click(); }

    // The 33 row combos and edits, in row order.
    QList<QComboBox*> RowCombos() const
    {
        // Row combos are told from the script list by their "cmb_index" property, and
        // FormAndWindow checks that the values run 0..32 in child order.
        QList<QComboBox*> combos;
        for (QComboBox* combo : editor->findChildren<QComboBox*>())
            if (combo->property("cmb_index").isValid())
                combos << combo;
        return combos;
    }
    QList<QLineEdit*> RowEdits() const
    {
        // Row edits are the only line edits without an object name; the name field m_leAddConfig
        // has one.
        QList<QLineEdit*> edits;
        for (QLineEdit* edit : editor->findChildren<QLineEdit*>())
            if (edit->objectName().isEmpty())
                edits << edit;
        return edits;
    }

    void SetRow(int row, const char* keyName, const char* seconds)
    {
        QComboBox* combo = RowCombos().at(row);
        // Items are found by their key name held as item data, not by the shown text: "Up" is
        // shown as "PTZ Up" in the refusal tip.
        combo->setCurrentIndex(combo->findData(QString::fromLatin1(keyName)));
        RowEdits().at(row)->setText(QString::fromLatin1(seconds));
    }

    // Row i as (key name, seconds), or "hidden".
    QStringList Rows(int count) const
    {
        QStringList rows;
        const QList<QComboBox*> combos = RowCombos();
        const QList<QLineEdit*> edits = RowEdits();
        for (int i = 0; i < count; ++i) {
            // Rows past the loaded script's steps are hidden, so such a row is reported as
            // "hidden" rather than by its contents.
            if (combos[i]->isHidden())
                rows << "hidden";
            else
                rows << combos[i]->currentData().toString() + ":" + edits[i]->text();
        }
        return rows;
    }

    void AddScript(const QString& name)
    {
        Child<QLineEdit>("m_leAddConfig")->setText(name);
        Click("m_btnAddConfig");
    }

    FakeController controller;
    std::unique_ptr<ManualTestAutomation> editor;
};

// Three scripts with key 2 current. Entry 3 is written unquoted, the others quoted.
const QByteArray kThreeScripts = ScriptGroup(
    "1=\"One#Q:5,I:1\"\nAllKeyName=\"1,2,3\"\nCurChoiseKey=2\nbAutoBeginRun=false\niNum=3\n"
    "2=\"Two#W:2,A:3,S:4\"\n3=Three#N:1\n");

TEST_F(ScriptEditorTest, ASavedScriptReadsBackThroughTheSettingsFile)
{
    Open("");
    // An empty file gives -2 and an empty script list.
    EXPECT_EQ(editor->LoadConfig(), -2);
    EXPECT_EQ(Scripts()->count(), 0);
    EXPECT_EQ(RowCombos().size(), 33);
    // Each of the 33 rows offers an empty entry followed by test type 0's 19 items.
    EXPECT_EQ(RowCombos()[0]->count(), 1 + 19) << "the empty entry and test type 0's items";

    AddScript("Line A");
    EXPECT_EQ(Scripts()->currentText(), QString("Line A"));
    // With no keys yet, the first script gets key "1".
    EXPECT_EQ(Scripts()->currentData().toString(), QString("1"));
    SetRow(0, "Q", "5");
    SetRow(2, "I", "1");   // row 1 stays empty and is skipped
    SetRow(3, "Up", "");   // an item without seconds is refused, not dropped
    Child<QCheckBox>("m_chkAutoBeginRun")->setChecked(true);
    // Ticking the box reaches the controller at once, before any save.
    EXPECT_EQ(controller.autoBegin, std::vector<bool>{true});
    // The bytes are captured so the refused save is shown to leave config.ini exactly as it was.
    const QByteArray before = ConfigBytes();
    Click("m_btnSave");
    // Tips count rows from 1: row index 3 is "row 4".
    EXPECT_EQ(Tips(), QString("row 4: enter the seconds of PTZ Up, or empty the row"));
    EXPECT_EQ(ConfigBytes(), before);
    EXPECT_TRUE(controller.steps.empty());
    EXPECT_FALSE(CloseTimer()->isActive());

    // Choosing the empty entry empties the row, so the next save passes.
    RowCombos().at(3)->setCurrentIndex(0);
    Click("m_btnSave");

    EXPECT_EQ(Tips(), QString("save succeed"));
    // Filled rows are joined in order after "Line A#", and empty row 1 is skipped. Key list, count
    // and current key are rewritten to match the one script.
    EXPECT_TRUE(ConfigBytes().contains(ScriptGroup(
        "1=\"Line A#Q:5,I:1\"\nAllKeyName=1\nCurChoiseKey=1\nbAutoBeginRun=true\niNum=1\n")))
        << ConfigBytes().constData();
    // A successful save hands the saved steps to the controller, once.
    ASSERT_EQ(controller.steps.size(), 1u);
    EXPECT_EQ(controller.steps[0], (Steps{"Q:5", "I:1"}));

    // Reads config.ini anew rather than trusting the editor's memory.
    const ManualAutoTestConfig fresh = ReadScriptsAfresh();
    EXPECT_EQ(fresh.mapConfig.value("1"), QString("Line A#Q:5,I:1"));
    EXPECT_TRUE(fresh.bAutoBeginRun);

    // A second editor built from the saved file must see the same script. Row 3 is hidden because
    // only two steps were saved.
    ManualTestAutomation reopened;
    ASSERT_EQ(reopened.LoadConfig(), 0);
    editor.reset(new ManualTestAutomation);
    EXPECT_EQ(Scripts()->currentText(), QString("Line A"));
    EXPECT_EQ(Rows(3), (QStringList{"Q:5", "I:1", "hidden"}));
    EXPECT_TRUE(Child<QCheckBox>("m_chkAutoBeginRun")->isChecked());
}

TEST_F(ScriptEditorTest, LoadingShowsTheCurrentScriptRowByRow)
{
    Open(kThreeScripts + "4=\"Odd#Q:5,Q:1:2,Z:3\"\n");
    // The list is built from AllKeyName, so key 4 stays out even though its text is in the group.
    EXPECT_EQ(Scripts()->count(), 3) << "key 4 is not in AllKeyName";
    // CurChoiseKey=2 selects "Two", and changing the selection reloads the rows.
    EXPECT_EQ(Scripts()->currentText(), QString("Two"));
    EXPECT_EQ(Rows(4), (QStringList{"W:2", "A:3", "S:4", "hidden"}));
    Scripts()->setCurrentIndex(2);
    EXPECT_EQ(Rows(2), (QStringList{"N:1", "hidden"}));

    // A step that does not split in two stays empty; a key outside the group keeps its seconds.
    Reseed(ScriptGroup("1=\"Odd#Q:5,Q:1:2,Z:3\"\nAllKeyName=1\nCurChoiseKey=1\n"));
    EXPECT_EQ(editor->LoadConfig(), 0);
    EXPECT_EQ(Rows(4), (QStringList{"Q:5", ":", ":3", "hidden"}));
}

TEST_F(ScriptEditorTest, SecondsAreWholeNumbersUpTo3600)
{
    Open(ScriptGroup("1=\"A#Q:5,W:abc\"\nAllKeyName=1\nCurChoiseKey=1\n"));
    // A stored value is shown as it is, even when it is not a number.
    EXPECT_EQ(Rows(2), (QStringList{"Q:5", "W:abc"}));
    const QByteArray before = ConfigBytes();
    Click("m_btnSave");
    // The save refuses it and names the row; the file and controller are untouched.
    EXPECT_EQ(Tips(), QString("row 2: seconds must be a whole number from 0 to 3600"));
    EXPECT_EQ(ConfigBytes(), before);
    EXPECT_TRUE(controller.steps.empty());
    EXPECT_FALSE(CloseTimer()->isActive());

    struct TypedCase {
        const char* typed;
        const char* kept;
    };
    const TypedCase typed[] = {{"1,2:3", "123"}, {"4000", "400"}, {"3601", "360"}, {"-5", "5"},
                               {"1.5", "15"}, {"3600", "3600"}, {"0", "0"}, {"007", "0"}};
    // keyClicks types one character at a time, and the edit drops each refused keystroke. "3601"
    // keeps "360" since 3601 exceeds 3600; "007" keeps "0" since no digit may follow a leading
    // zero.
    QLineEdit* edit = RowEdits().at(1);
    for (const TypedCase& t : typed) {
        edit->clear();
        QTest::keyClicks(edit, t.typed);
        EXPECT_EQ(edit->text(), QString(t.kept)) << t.typed;
    }
    Click("m_btnSave");
    EXPECT_EQ(Tips(), QString("save succeed"));
    // The last typed value, "0", is what gets saved for row 2.
    EXPECT_EQ(ReadScriptsAfresh().mapConfig.value("1"), QString("A#Q:5,W:0"));
}

TEST_F(ScriptEditorTest, AddRefusesEmptyDuplicateAndSeparatingNames)
{
    Open(kThreeScripts);
    BoxRecorder boxes;
    // The names are an empty one, a duplicate of "Two", and three holding "," or "#". Each is
    // refused with its own box.
    for (const char* name : {"", "Two", "A,B", "C#D", "#"})
        AddScript(QString::fromLatin1(name));
    EXPECT_EQ(boxes.texts, (QStringList{"Error|please input config name first",
                                        "Error|config name is already exists int the list, please confirm",
                                        "Error|a config name may not hold \",\" or \"#\"",
                                        "Error|a config name may not hold \",\" or \"#\"",
                                        "Error|a config name may not hold \",\" or \"#\""}));
    // No refused name is added or selected.
    EXPECT_EQ(Scripts()->count(), 3);
    EXPECT_EQ(Scripts()->currentText(), QString("Two"));
}

TEST_F(ScriptEditorTest, UnsavedScriptsGetKeysOfTheirOwn)
{
    // Keys 5 and 2 are listed with 2 last, so the next key comes from the largest, 5.
    Open(ScriptGroup("5=A#Q:1\n2=B#W:1\nAllKeyName=\"5,2\"\nCurChoiseKey=2\n"));
    AddScript("C");
    AddScript("D");
    // The second unsaved script gets 7, not 6 again: unsaved keys count as in use.
    EXPECT_EQ(Scripts()->itemData(2).toString(), QString("6"));
    EXPECT_EQ(Scripts()->itemData(3).toString(), QString("7"));
    // The row goes to "D", the script made current by the last Add.
    SetRow(0, "N", "9");
    Click("m_btnSave");
    const ManualAutoTestConfig fresh = ReadScriptsAfresh();
    EXPECT_EQ(fresh.AllKeyName, QString("5,2,6,7"));
    EXPECT_EQ(fresh.iNum, 4);
    EXPECT_EQ(fresh.CurChoiseKey, QString("7"));
    EXPECT_EQ(fresh.mapConfig.value("7"), QString("D#N:9"));
    // A save rewrites only the current script's text, plus the key list, count and current key.
    EXPECT_EQ(fresh.mapConfig.value("5"), QString("A#Q:1")) << "other scripts are not rewritten";
}

TEST_F(ScriptEditorTest, DeleteHandsTheControllerTheScriptNowCurrent)
{
    Open(kThreeScripts);
    // Deleting "Two" makes the next entry, "Three", current, and hands its steps to the
    // controller.
    Click("m_btnDeleteConfig");   // "Two", key 2
    EXPECT_EQ(Scripts()->currentText(), QString("Three"));
    ASSERT_EQ(controller.steps.size(), 1u);
    EXPECT_EQ(controller.steps.back(), (Steps{"N:1"}));
    ManualAutoTestConfig fresh = ReadScriptsAfresh();
    EXPECT_EQ(fresh.AllKeyName, QString("1,3"));
    EXPECT_EQ(fresh.CurChoiseKey, QString("3"));
    EXPECT_FALSE(ConfigBytes().contains("Two#"));
    AddScript("New");
    // Keys 1 and 3 remain, so the next key is 4.
    EXPECT_EQ(Scripts()->currentData().toString(), QString("4"));
    Click("m_btnDeleteConfig");   // the unsaved one
    Click("m_btnDeleteConfig");   // "Three": the last entry, so "One" follows
    EXPECT_EQ(controller.steps.back(), (Steps{"Q:5", "I:1"}));
    AddScript("Again");
    // Only key 1 is left, so the next key is 2 again.
    EXPECT_EQ(Scripts()->currentData().toString(), QString("2")) << "keys deleted from the top come back";
    Click("m_btnDeleteConfig");
    Click("m_btnDeleteConfig");
    EXPECT_EQ(Scripts()->count(), 0);
    // With no script left, the controller is handed a single empty step.
    EXPECT_EQ(controller.steps.back(), (Steps{""})) << "no script left: one empty step";
    fresh = ReadScriptsAfresh();
    EXPECT_TRUE(fresh.AllKeyName.isEmpty());
    EXPECT_TRUE(fresh.CurChoiseKey.isEmpty());
    AddScript("First");
    EXPECT_EQ(Scripts()->currentData().toString(), QString("1"));
}

TEST_F(ScriptEditorTest, WritesThatFailAreNeverReportedAsSaved)
{
    Open(kThreeScripts);
    // Shown first so the later close can be seen through isVisible.
    editor->show();
    SetRow(0, "Q", "7");
    BreakConfigFile();
    Click("m_btnSave");
    // A failed write shows a red tip and keeps the window open with no close timer. The controller
    // gets nothing.
    EXPECT_EQ(Tips(), QString("save failed"));
    EXPECT_EQ(Child<QLabel>("m_lbTips")->palette().color(QPalette::Active, QPalette::WindowText), QColor(Qt::red));
    EXPECT_FALSE(CloseTimer()->isActive());
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(controller.steps.empty()) << "nothing stored, nothing handed over";

    Click("m_btnDeleteConfig");
    EXPECT_EQ(Tips(), QString("delete failed"));
    // An order's script is also refused, with -1, while the file can't be written.
    EXPECT_EQ(editor->ApplyServerConfig(0, "Order", {{{0, "", 3}}}), -1);

    Mend();
    // Reseeded and reloaded before saving, so the save starts from a known file.
    Reseed(kThreeScripts);
    editor->LoadConfig();
    Click("m_btnSave");
    EXPECT_EQ(Tips(), QString("save succeed"));
    // After "save succeed" the timer hides the window and the tip is cleared.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !editor->isVisible(); }, 10000));
    EXPECT_TRUE(Tips().isEmpty());
}

TEST_F(ScriptEditorTest, AnOrdersScriptBecomesTheCurrentScript)
{
    struct OrderCase {
        const char* what;
        QVector<QVector<ConfigItem>> channels;
        const char* text;
        Steps steps;
    };
    const OrderCase cases[] = {
        {"one channel", {{{0, "Trumpet", 5}, {1, "Mic", 2}}}, "Order#Q:5,W:2", {"Q:5", "W:2"}},
        {"two channels", {{{0, "", 3}}, {{1, "", 4}}}, "Order#I:1,Q:3,I:1,W:4", {"I:1", "Q:3", "I:1", "W:4"}},
        {"items outside the group", {{{2, "", 3}, {0, "", 1}, {99, "", 1}}}, "Order#Q:1", {"Q:1"}},
        {"no items", {}, "Order#", {""}},
    };
    Open(kThreeScripts);
    for (const OrderCase& c : cases) {
        EXPECT_EQ(editor->ApplyServerConfig(1, "Order", c.channels), 0) << c.what;
        const ManualAutoTestConfig fresh = ReadScriptsAfresh();
        // Each of the four cases stores "Order" under the same key 4, rewriting it rather than
        // adding another.
        EXPECT_EQ(fresh.AllKeyName, QString("1,2,3,4")) << c.what << ": one script, whatever its steps";
        EXPECT_EQ(fresh.iNum, 4) << c.what;
        EXPECT_EQ(fresh.CurChoiseKey, QString("4")) << c.what;
        EXPECT_TRUE(fresh.bAutoBeginRun) << c.what;
        EXPECT_EQ(fresh.mapConfig.value("4"), QString(c.text)) << c.what;
        EXPECT_EQ(controller.steps.back(), c.steps) << c.what;
    }
    // A name already in the list, "Two", rewrites key 2 and makes it current. With 0 as the first
    // argument, index 13 is stored as D.
    EXPECT_EQ(editor->ApplyServerConfig(0, "Two", {{{13, "", 8}}}), 0);
    const ManualAutoTestConfig fresh = ReadScriptsAfresh();
    EXPECT_EQ(fresh.CurChoiseKey, QString("2"));
    EXPECT_EQ(fresh.mapConfig.value("2"), QString("Two#D:8"));
    EXPECT_EQ(fresh.AllKeyName, QString("1,2,3,4"));

    const size_t handed = controller.steps.size();
    const QByteArray before = ConfigBytes();
    // An empty name still returns 0, but nothing is written or handed over.
    EXPECT_EQ(editor->ApplyServerConfig(1, "", {{{0, "", 5}}}), 0);
    EXPECT_EQ(ConfigBytes(), before) << "no name: nothing written";
    EXPECT_EQ(controller.steps.size(), handed) << "no name: nothing handed over";
}

TEST_F(ScriptEditorTest, AnOrderAppliedAgainAfterARestartFindsItsScript)
{
    // "," and "#" would split the stored text; each file holds the rest of its name.
    const struct {
        const char* file;
        QByteArray ini;
        QString name;
        QString stored;
    } cases[] = {
        {"GB2312", "", QString::fromUtf8("Line 产,A#1"), QString::fromUtf8("Line 产_A_1")},
        {"UTF-8", "\xEF\xBB\xBF", QString::fromUtf8("Line ก,A#1"), QString::fromUtf8("Line ก_A_1")},
    };
    // Each case seeds its file with its own bytes, labeled by c.file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Open(c.ini);
        ASSERT_EQ(editor->ApplyServerConfig(0, c.name, {{{0, "", 5}}}), 0);
        ManualAutoTestConfig fresh = ReadScriptsAfresh();
        ASSERT_EQ(fresh.AllKeyName, QString("1"));
        EXPECT_EQ(ManualTestAutomation::DisplayNameOf(fresh.mapConfig.value("1")), c.stored);

        // As a restarted station: the store reads the file again.
        Reseed(ConfigBytes());
        editor = std::make_unique<ManualTestAutomation>();
        editor->SetController(&controller);
        // The raw name is matched through its stored form, so key 1 is rewritten and the count
        // stays 1.
        ASSERT_EQ(editor->ApplyServerConfig(0, c.name, {{{1, "", 2}}}), 0);
        fresh = ReadScriptsAfresh();
        EXPECT_EQ(fresh.AllKeyName, QString("1"));
        EXPECT_EQ(fresh.iNum, 1);
        EXPECT_EQ(fresh.mapConfig.value("1"), c.stored + "#W:2");
        ASSERT_EQ(editor->LoadConfig(), 0);
        EXPECT_EQ(Scripts()->count(), 1);
        EXPECT_EQ(Scripts()->currentText(), c.stored);
    }
}

// A script name is held to what config.ini's own encoding can store, never
// narrowed to "?": a file saved as UTF-8 keeps "Über" as it is; a GB2312
// file has no "Ü", so the name is refused, named in what the operator is
// told, and the file stays as it was. An order's steps run either way.
TEST_F(ScriptEditorTest, AScriptNameIsHeldToWhatConfigIniItselfCanStore)
{
    const QString name = QString::fromUtf8("Über Linie 가");
    const QByteArray group = ScriptGroup("1=One#Q:5\nAllKeyName=1\nCurChoiseKey=1\n");
    const QByteArray bom = "\xEF\xBB\xBF";

    Open(bom + group);
    QString refusal;
    // The refusal out-parameter stays empty when the name can be stored; the script gets the new
    // key 2.
    EXPECT_EQ(editor->ApplyServerConfig(1, name, {{{0, "", 5}}}, &refusal), 0);
    EXPECT_TRUE(refusal.isEmpty()) << qPrintable(refusal);
    EXPECT_EQ(ReadScriptsAfresh().mapConfig.value("2"), name + "#Q:5");
    // In this file the name is written as raw UTF-8 and unquoted.
    EXPECT_TRUE(ConfigBytes().contains("2=" + name.toUtf8() + "#Q:5\n")) << ConfigBytes().constData();
    EXPECT_EQ(controller.steps.back(), (Steps{"Q:5"}));
    // Reloaded so Add sees key 2; "Ünal" then gets key 3.
    editor->LoadConfig();
    {
        BoxRecorder boxes;
        AddScript("Ünal");
        EXPECT_TRUE(boxes.texts.isEmpty()) << qPrintable(boxes.texts.join(" / "));
    }
    SetRow(0, "W", "3");
    Click("m_btnSave");
    EXPECT_EQ(Tips(), QString("save succeed"));
    EXPECT_EQ(ReadScriptsAfresh().mapConfig.value("3"), QString::fromUtf8("Ünal#W:3"));

    // The same group without the leading bytes.
    Open(group);
    const QByteArray before = ConfigBytes();
    refusal.clear();
    // Returns -1, and the refusal names just the characters the file can't hold, in the order they
    // appear in the name.
    EXPECT_EQ(editor->ApplyServerConfig(1, name, {{{1, "", 2}}}, &refusal), -1);
    EXPECT_EQ(refusal, QString::fromUtf8("The work order's manual script \"Über Linie 가\" holds \"Ü가\", which "
                                         "config.ini can't store: its steps run for this order, but it is not saved."));
    EXPECT_EQ(ConfigBytes(), before);
    EXPECT_FALSE(ConfigBytes().contains("?ber"));
    EXPECT_EQ(controller.steps.back(), (Steps{"W:2"})) << "the order's steps run unsaved";
    {
        BoxRecorder boxes;
        AddScript("Ünal");
        // Add refuses with a box that names the character.
        EXPECT_EQ(boxes.texts, QStringList{QString::fromUtf8("Error|a config name may not hold \"Ü\", which "
                                                             "config.ini can't store")});
    }
    EXPECT_EQ(Scripts()->count(), 1);
    EXPECT_EQ(ConfigBytes(), before);
}

// The window has a fixed 258x592 size, is application-modal, and has no help button.
TEST_F(ScriptEditorTest, FormAndWindow)
{
    Open("");
    EXPECT_EQ(editor->windowTitle(), QString("Manual Automation"));
    EXPECT_EQ(editor->minimumSize(), QSize(258, 592));
    EXPECT_EQ(editor->maximumSize(), QSize(258, 592));
    EXPECT_EQ(editor->windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(editor->isWindow());
    EXPECT_FALSE(editor->windowFlags() & Qt::WindowContextHelpButtonHint);
    const QList<QComboBox*> combos = RowCombos();
    ASSERT_EQ(combos.size(), 33);
    for (int i = 0; i < 33; ++i)
        EXPECT_EQ(combos[i]->property("cmb_index").toInt(), i);

    // Test type 3 offers its own group; any other value none.
    CurrentTestType = 3;
    // LoadConfig refills the row combos for the current test type: type 3 offers 12 items, type 7
    // only the empty entry.
    editor->LoadConfig();
    EXPECT_EQ(combos[0]->count(), 1 + 12);
    CurrentTestType = 7;
    editor->LoadConfig();
    EXPECT_EQ(combos[0]->count(), 1);
}

}  // namespace
