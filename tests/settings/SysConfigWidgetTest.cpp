// The settings form: the Save sequence (checks in order, the change test, the
// whole-machine mode, a failed write), the decode rule and the controller's
// decoding fallback, a work order's test configuration, the editors' doors,
// the template file choice, the close notices and the Tab order.
#include "SysConfigWidget.h"
#include "LeftTopWidgetTestPeer.h"

#include "SettingsFixture.h"
#include "SampleOrder.h"
#include "StoredSettingFaults.h"

#include "BoxRecorder.h"
#include "CMapManualDesc.h"
#include "DecodeModes.h"
#include "FileDialogHook.h"
#include "FunctionCodeSetting.h"
#include "ManualTestAutomation.h"
#include "ManualTestItemDisplayDlg.h"
#include "QRCodePrintSetting.h"
#include "ScreenArea.h"
#include "TestConfig.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Posted = EventReceiver::Posted;
// The event the form posts to the receiver when it closes; Posted compares the code and both
// words, so a close posted with other words would not match.
const Posted kClosed{WM_CONFIG_CLOSED, 0, 1};
// The event the form posts after it has written settings; the Save tests expect exactly one of
// these per write and none for a refused or failed Save.
const Posted kSaved{WM_CONFIG_SAVED, 0, 0};

// Each test builds its own form over the fixture's receiver, finds the form's widgets by object
// name, and drives them as an operator would.
class SysConfigTest : public SettingsTest {
public:
    SysConfigWidget* MakeForm()
    {
        // Parenting the form to the receiver makes the receiver its owner. Tests that loop delete
        // the form themselves before building the next one, so only one form is searched and shown
        // at a time.
        form = new SysConfigWidget(receiver.get());
        return form;
    }

    template <typename T>
    T* Child(const char* name) const
    {
        // findChild searches the whole widget tree below the form, so this finds fields inside
        // group boxes too.
        T* child = form->findChild<T*>(name);
        // A missing child records a failure that names it and then yields nullptr, so the test's
        // output says which name was not found.
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    QLineEdit* Edit(const char* name) const { return Child<QLineEdit>(name); }
    QCheckBox* Box(const char* name) const { return Child<QCheckBox>(name); }
    QComboBox* Combo(const char* name) const { return Child<QComboBox>(name); }
    // lb_Tips is the label where the form writes each outcome of a Save, such as "Save succeed!"
    // or the first refused check.
    QString Tips() const { return Child<QLabel>("lb_Tips")->text(); }
    // Only direct children are searched, with any object name, so timers owned by the editors
    // below the form are never taken for the close timer.
    QTimer* CloseTimer() const { return form->findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly); }
    // Checking ckb_IPSection first enables the two address fields and brings them under the range
    // checks.
    void UseRange(const char* start, const char* end) const
    {
        Box("ckb_IPSection")->setChecked(true);
        Edit("le_StartIP")->setText(start);
        Edit("le_EndIP")->setText(end);
    }
    // QTest::mouseClick delivers the press and release at once, so the whole Save sequence has run
    // by the time this returns.
    void Save() const { QTest::mouseClick(Child<QPushButton>("btn_Save"), Qt::LeftButton); }

    // Lets the close timer run out.
    void RunCloseTimer() const
    {
        // A Save that closes the form arms the timer rather than closing at once, and it must be
        // armed with the form's own delay.
        ASSERT_TRUE(CloseTimer()->isActive());
        ASSERT_EQ(CloseTimer()->interval(), SysConfigWidget::CLOSE_DELAY_MS);
        // qWaitFor keeps the event loop running, which lets the timer fire. Ten seconds only
        // bounds a hang and is not the delay itself.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !CloseTimer()->isActive(); }, 10000));
    }

    // Not owned here; TearDown releases it through the receiver.
    SysConfigWidget* form = nullptr;   // owned by the receiver
};

// ---------------------------------------------------------------------------
// Save

TEST_F(SysConfigTest, ChecksRunInOrderAndAFailureWritesNothing)
{
    // One failing edit and the single message the form must show for it.
    struct CheckCase {
        const char* what;
        std::function<void(SysConfigTest&)> edit;
        const char* message;
    };
    // The order of these cases follows the order of the checks. Where two fields are cleared
    // together, only the earlier check's message may appear: for example, version and SSID both
    // empty must give the version message, so the version check runs first and stops the Save.
    const CheckCase cases[] = {
        {"version and SSID empty",
         [](SysConfigTest& t) {
             t.Edit("le_Version")->clear();
             t.Edit("le_SSID")->clear();
         },
         "Version empty input!"},
        {"SSID", [](SysConfigTest& t) { t.Edit("le_SSID")->clear(); }, "SSID empty input!"},
        {"password and duration",
         [](SysConfigTest& t) {
             t.Edit("le_Password")->clear();
             t.Edit("le_DurationTime")->clear();
         },
         "Password empty input!"},
        {"duration", [](SysConfigTest& t) { t.Edit("le_DurationTime")->clear(); }, "DurationTime empty input!"},
        {"speed", [](SysConfigTest& t) { t.Edit("le_AveSpeed")->clear(); }, "AveSpeed empty input!"},
        {"test mode", [](SysConfigTest& t) { t.Edit("le_TestMode")->clear(); }, "TestMode empty input!"},
        {"signal", [](SysConfigTest& t) { t.Edit("le_Signal")->clear(); }, "wifi Signal empty input!"},
        {"signal unfinished", [](SysConfigTest& t) { t.Edit("le_Signal")->setText("-"); },
         "wifi Signal must be -30 to -120!"},
        {"quality", [](SysConfigTest& t) { t.Edit("le_Quality")->clear(); }, "wifi Quality empty input!"},
        {"quality unfinished", [](SysConfigTest& t) { t.Edit("le_Quality")->setText("0."); },
         "wifi Quality must be 0.0 to 1.0!"},
        {"duration out of range", [](SysConfigTest& t) { t.Edit("le_DurationTime")->setText("200"); },
         "DurationTime must be 0 to 100!"},
        {"speed out of range", [](SysConfigTest& t) { t.Edit("le_AveSpeed")->setText("101"); },
         "AveSpeed must be 0 to 100!"},
        {"4G signal", [](SysConfigTest& t) { t.Edit("le_4GSignal")->clear(); }, "4G Signal empty input!"},
        {"4G quality", [](SysConfigTest& t) { t.Edit("le_4GQuality")->clear(); }, "4G Quality empty input!"},
        {"end address",
         [](SysConfigTest& t) {
             t.Box("ckb_IPSection")->setChecked(true);
             t.Edit("le_EndIP")->clear();
         },
         "start ip or end ip is empty"},
        {"test mode out of range",
         [](SysConfigTest& t) {
             t.Edit("le_TestMode")->clear();
             // keyClicks types the digit through the field's own key handling, unlike the setText
             // calls of the other cases.
             QTest::keyClicks(t.Edit("le_TestMode"), "2");
         },
         "TestMode must be 0 or 1!"},
        {"start address no address", [](SysConfigTest& t) { t.UseRange("abc.999.1", "10.0.0"); },
         "start ip is not an IPv4 address like 192.168.1.100"},
        {"end address no address", [](SysConfigTest& t) { t.UseRange("10.0.0.1", "10.0.0"); },
         "end ip is not an IPv4 address like 192.168.1.200"},
        {"ends in two subnets", [](SysConfigTest& t) { t.UseRange("192.168.1.100", "192.168.2.50"); },
         "start ip and end ip must differ only in the last number"},
        {"start above end", [](SysConfigTest& t) { t.UseRange("127.0.0.20", "127.0.0.10"); },
         "start ip must not be above end ip"},
    };
    // Read once: no case may write, so every case compares config.ini with the same bytes.
    const QByteArray before = ConfigBytes();
    for (const CheckCase& c : cases) {
        // A fresh form for each case reloads the untouched store, so one case's edits never carry
        // over into the next.
        MakeForm();
        form->ShowWidget();
        c.edit(*this);
        Save();
        EXPECT_EQ(Tips(), c.message) << c.what;
        EXPECT_EQ(ConfigBytes(), before) << c.what;
        EXPECT_FALSE(CloseTimer()->isActive()) << c.what << ": the form stays open";
        // A refused Save posts nothing, neither the saved nor the closed event.
        EXPECT_TRUE(receiver->Events().isEmpty()) << c.what;
        delete form;
        // Forget delivers whatever the deleted form posted and then drops it, so the next case's
        // Events() starts empty.
        receiver->Forget();
    }
}

// What a limited field's text became in config.ini.
QString StoredLimit(const ConfigInfo& c, const QString& edit)
{
    // Maps a field's object name to the setting it is saved into. The numeric settings go back
    // through QString::number, so a typed "100" compares with a stored 100. Any other name falls
    // through to iTestMode, which is how le_TestMode is covered.
    if (edit == "le_Signal")
        return c.m_SystemConfig.WifiSignal;
    if (edit == "le_Quality")
        return c.m_SystemConfig.WifiQuality;
    if (edit == "le_4GSignal")
        return c.m_Config4G.Signal4G;
    if (edit == "le_4GQuality")
        return c.m_Config4G.Quality4G;
    if (edit == "le_DurationTime")
        return QString::number(c.m_WifiNet.iDurationTime);
    if (edit == "le_AveSpeed")
        return QString::number(c.m_WifiNet.iAveSpeed);
    return QString::number(c.m_SystemConfig.iTestMode);
}

// Restores the process's default locale when it goes.
struct DefaultLocale {
    // previous is a member and is built before this body runs, and a default-built QLocale is the
    // current default. It therefore holds the locale that was in force before setDefault replaces
    // it.
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    // Runs when the test's scope ends, also after a failed assertion, so a Chinese locale never
    // leaks into later tests.
    ~DefaultLocale() { QLocale::setDefault(previous); }
    QLocale previous;
};

// A limit the form saves is one its placeholder and message allow, and the
// value the judges read is the one the operator typed.
TEST_F(SysConfigTest, EachLimitAcceptsExactlyTheRangeItsTextsState)
{
    struct LimitCase {
        const char* edit;
        QString text;
        // Either the exact message the form must show, or null when the text must be saved just as
        // it was typed.
        const char* message;   // null: saved as typed
    };
    const char* signal = "wifi Signal must be -30 to -120!";
    const char* quality = "wifi Quality must be 0.0 to 1.0!";
    // The cases that use it expect the quality and 4G checks to refuse any character that is not
    // an ASCII digit, even where it stands for a digit.
    const QString fullWidthFive = QString::fromUtf8("\xef\xbc\x95");
    // Each range is tested at both bounds and one step past each. For the signal, -30 and -120
    // pass while -29 and -121 fail. "-5" and "-0" show that a leading minus alone is not enough.
    // For quality, "1" passes as well as "1.0", but "1.01" fails.
    const LimitCase cases[] = {
        {"le_Signal", "-5", signal},
        {"le_Signal", "-0", signal},
        {"le_Signal", "-29", signal},
        {"le_Signal", "-121", signal},
        {"le_Signal", "-30", nullptr},
        {"le_Signal", "-120", nullptr},
        {"le_Signal", "-99", nullptr},
        {"le_Quality", "1.0", nullptr},
        {"le_Quality", "0.25", nullptr},
        {"le_Quality", "0.0", nullptr},
        {"le_Quality", "1", nullptr},
        {"le_Quality", "1.01", quality},
        {"le_Quality", "1.5", quality},
        {"le_Quality", "0." + fullWidthFive, quality},
        {"le_DurationTime", "0", nullptr},
        {"le_DurationTime", "100", nullptr},
        {"le_DurationTime", "101", "DurationTime must be 0 to 100!"},
        {"le_AveSpeed", "100", nullptr},
        {"le_AveSpeed", "-1", "AveSpeed must be 0 to 100!"},
        {"le_TestMode", "0", nullptr},
        {"le_TestMode", "2", "TestMode must be 0 or 1!"},
        {"le_4GSignal", "-85", nullptr},
        {"le_4GSignal", "20.5", nullptr},
        {"le_4GSignal", "abc", "4G Signal must be a number!"},
        {"le_4GSignal", "2" + fullWidthFive, "4G Signal must be a number!"},
        {"le_4GQuality", "0.25", nullptr},
        {"le_4GQuality", "good", "4G Quality must be a number!"},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(std::string(c.edit) + " = " + c.text.toStdString());
        // Reseeding before each case keeps an accepted value from an earlier case out of this
        // case's baseline and its expected file bytes.
        Seed(ValidConfig());
        const QByteArray before = ConfigBytes();
        MakeForm();
        form->ShowWidget();
        Edit(c.edit)->setText(c.text);
        Save();
        if (c.message) {
            EXPECT_EQ(Tips().toStdString(), c.message);
            // A refused value must leave config.ini byte for byte as it was.
            EXPECT_TRUE(ConfigBytes() == before) << "nothing is written";
        } else {
            EXPECT_EQ(Tips().toStdString(), "Save succeed!");
            // The value is compared as text with what was typed, so the form stores "1" as "1" and
            // "-99" as "-99", without normalising it.
            EXPECT_EQ(StoredLimit(ReadAfresh(), c.edit).toStdString(), c.text.toStdString());
        }
        delete form;
        receiver->Forget();
    }
}

TEST_F(SysConfigTest, ALocalesGroupSeparatorIsNoDigit)
{
    // In a Chinese locale "0,050" reads as 50; config.ini would get 0.
    const DefaultLocale chinese(QLocale(QLocale::Chinese, QLocale::China));
    const QByteArray before = ConfigBytes();
    MakeForm();
    form->ShowWidget();
    // The duration "0,050" is expected to fail the 0 to 100 check here, so the comma is not read
    // as a digit or a group separator.
    Edit("le_DurationTime")->setText("0,050");
    Save();
    EXPECT_EQ(Tips().toStdString(), "DurationTime must be 0 to 100!");
    EXPECT_TRUE(ConfigBytes() == before) << "nothing is written";
}

// A stored value outside its range is loaded into its field. A Save made without any edit still
// checks it, as if the operator had typed it.
TEST_F(SysConfigTest, AStoredLimitOutsideTheRangeIsAskedForAgain)
{
    struct StoredCase {
        const char* what;
        std::function<void(ConfigInfo&)> store;
        const char* message;
    };
    // One case each: a numeric range, a stored text that must be a number, and an integer setting.
    const StoredCase cases[] = {
        {"signal", [](ConfigInfo& c) { c.m_SystemConfig.WifiSignal = "-5"; }, "wifi Signal must be -30 to -120!"},
        {"4G signal", [](ConfigInfo& c) { c.m_Config4G.Signal4G = "strong"; }, "4G Signal must be a number!"},
        {"duration", [](ConfigInfo& c) { c.m_WifiNet.iDurationTime = 500; }, "DurationTime must be 0 to 100!"},
    };
    for (const StoredCase& c : cases) {
        SCOPED_TRACE(c.what);
        ConfigInfo stored = ValidConfig();
        c.store(stored);
        Seed(stored);
        const QByteArray before = ConfigBytes();
        MakeForm();
        form->ShowWidget();
        Save();
        EXPECT_EQ(Tips().toStdString(), c.message);
        EXPECT_TRUE(ConfigBytes() == before) << "nothing is written";
        // The form stays open so the operator can type a value the check accepts.
        EXPECT_FALSE(CloseTimer()->isActive()) << "the form stays open for a new value";
        delete form;
        receiver->Forget();
    }
}

// Outside the whole-machine mode a network config.ini or the camera cannot
// take is refused with its reason. In it nothing stops the save: what
// config.ini can store is saved and the reason stays on the open form; what it
// cannot store fails the write, with the reason. What config.ini can store is
// what its own encoding holds: a file saved as UTF-8 takes any text.
TEST_F(SysConfigTest, AWifiNetworkTheFileOrTheCameraCannotTakeIsRefusedWithItsReason)
{
    struct Case {
        const char* what;
        Encoding file;
        QString ssid;
        QString password;
        const char* message;             // null: saved
        // False when config.ini's encoding cannot hold the text at all. Control characters and
        // length are the camera's limits, which config.ini can still hold.
        bool storable;                   // config.ini can hold it
    };
    const QString hangul = QString::fromUtf8("\xea\xb3\xb5\xec\x9e\xa5");   // no GB2312 bytes for these
    const QString latin = QString::fromUtf8("\xc3\x9c" "ber Caf\xc3\xa9 \xea\xb0\x80");   // GB2312 has the é only
    // The quoted part of each message holds only the characters the encoding lacks, in the order
    // they appear, and not the whole value. The last case shows that Chinese text and XML markup
    // characters pass in a GB2312 file.
    const Case cases[] = {
        {"an SSID config.ini can't store", Encoding::Gb2312, hangul + "-AP", "pa55word",
         "SSID holds \"\xea\xb3\xb5\xec\x9e\xa5\", which config.ini can't store: please use other characters", false},
        {"an SSID of Latin letters and Hangul GB2312 can't store", Encoding::Gb2312, latin, "pa55word",
         "SSID holds \"\xc3\x9c\xea\xb0\x80\", which config.ini can't store: please use other characters", false},
        {"a password of them", Encoding::Gb2312, "line-ap", latin,
         "Password holds \"\xc3\x9c\xea\xb0\x80\", which config.ini can't store: please use other characters", false},
        {"that SSID in a UTF-8 config.ini", Encoding::Utf8, latin, "pa55word", nullptr, true},
        {"that password in a UTF-8 config.ini", Encoding::Utf8, "line-ap", latin, nullptr, true},
        {"a password with a tab", Encoding::Gb2312, "line-ap", "pa55\tword",
         "Password holds a control character the camera can't receive: please remove it", true},
        {"a password with a tab in a UTF-8 config.ini", Encoding::Utf8, latin, "pa55\tword",
         "Password holds a control character the camera can't receive: please remove it", true},
        {"longer than the camera's command holds", Encoding::Gb2312, QString(500, 'S'), QString(500, 'P'),
         "SSID and Password are too long for the camera: please shorten them", true},
        {"Chinese and XML's own characters", Encoding::Gb2312, QString::fromUtf8("\xe5\xb7\xa5\xe5\x8e\x82-AP"),
         "pa<\"&>ss", nullptr, true},
    };
    // Every case runs in both modes. The mode only changes what happens to a value that fails a
    // check.
    for (bool wholeMachine : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (wholeMachine ? ", whole-machine mode" : ""));
            // config.ini is written afresh in the case's encoding, and that encoding decides what
            // counts as storable.
            Seed(ValidConfig(), c.file);
            // The global is read at Save time, so setting it before the form is built is enough.
            WholeMachineTestMode = wholeMachine;
            MakeForm();
            form->ShowWidget();
            Edit("le_SSID")->setText(c.ssid);
            Edit("le_Password")->setText(c.password);
            // Taken after the form is loaded, so it is the exact file a refused Save must leave
            // alone.
            const QByteArray before = ConfigBytes();
            Save();
            // There are three outcomes. In whole-machine mode a value the file can hold is saved
            // with "Saved; still to correct: " before the reason, and the form stays open. In
            // whole-machine mode a value the file cannot hold fails the write, with "Save failed!
            // " before the reason. Outside that mode any reason refuses the Save with the bare
            // message.
            if (c.message && wholeMachine && c.storable) {
                EXPECT_EQ(Tips(), "Saved; still to correct: " + QString::fromUtf8(c.message));
                EXPECT_EQ(ReadAfresh().m_SystemConfig.SSID, c.ssid);
                EXPECT_EQ(ReadAfresh().m_SystemConfig.Password, c.password);
                EXPECT_FALSE(CloseTimer()->isActive()) << "the form stays open";
                EXPECT_EQ(receiver->Events(), QVector<Posted>{kSaved});
            } else if (c.message) {
                EXPECT_EQ(Tips(), QString(wholeMachine ? "Save failed! " : "") + QString::fromUtf8(c.message));
                EXPECT_EQ(ConfigBytes(), before);
                EXPECT_FALSE(CloseTimer()->isActive()) << "the form stays open";
                EXPECT_TRUE(receiver->Events().isEmpty());
            } else {
                EXPECT_EQ(Tips(), "Save succeed!");
                EXPECT_EQ(ReadAfresh().m_SystemConfig.SSID, c.ssid);
                EXPECT_EQ(ReadAfresh().m_SystemConfig.Password, c.password);
            }
            delete form;
            receiver->Forget();
        }
    }
    // The mode is a process-wide global, and this loop leaves it at true on its last pass.
    WholeMachineTestMode = false;
}

TEST_F(SysConfigTest, AnUnchangedSaveWritesNothingAndOnlyCloses)
{
    const QByteArray before = ConfigBytes();
    MakeForm();
    form->ShowWidget();
    Save();
    // An unchanged Save still reports success and arms the close timer, but it leaves config.ini
    // byte for byte as it was.
    EXPECT_EQ(Tips(), "Save succeed!");
    EXPECT_EQ(ConfigBytes(), before);
    RunCloseTimer();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(ConfigBytes(), before);
    const QVector<Posted> events = receiver->Events();
    ASSERT_FALSE(events.isEmpty());
    // Only close notices may have been posted, possibly more than one; a saved event would make
    // the panels reload needlessly.
    for (const Posted& e : events)
        EXPECT_EQ(e, kClosed);
}

TEST_F(SysConfigTest, AChangeIsWrittenWithTheStoresOtherGroups)
{
    // An editor wrote its group meanwhile: the Save keeps it.
    MakeForm();
    // Writes the function-code group into the store after the form has loaded: index 6 is set, and
    // index 2, set by ValidConfig, is cleared.
    int codes[FUNCODE_COUNT] = {};
    codes[6] = 1;
    ASSERT_EQ(CConfigFile::GetInstance()->WriteFunctionCode(codes), 0);
    Box("m_ckbTFCard_Test")->setChecked(true);
    // Index 1 selects hardware decoding, which forces multi-thread decoding off in the saved
    // record.
    Combo("cmb_HardAccel")->setCurrentIndex(1);
    // Cleared first, so the check on HardwareDecodeMode below shows that the Save itself applied
    // the new mode.
    HardwareDecodeMode = 0;
    Save();
    EXPECT_EQ(Tips(), "Save succeed!");
    EXPECT_TRUE(CloseTimer()->isActive());
    EXPECT_EQ(receiver->Events(), QVector<Posted>{kSaved});

    const ConfigInfo saved = ReadAfresh();
    EXPECT_TRUE(saved.m_AutoTest.bTFCard);
    EXPECT_EQ(saved.m_SystemConfig.HardwareAccelMode, 1);
    EXPECT_EQ(saved.m_SystemConfig.MultiThreadDecode, 0);
    // Both function-code indices come from the write made after the form loaded. The Save keeps
    // that group and does not write back the form's older copy.
    EXPECT_EQ(saved.m_FunCode[6], 1);
    EXPECT_EQ(saved.m_FunCode[2], 0);
    EXPECT_EQ(saved.m_SystemConfig.iLogSwitch, 3) << "keys the form does not show keep their values";
    EXPECT_EQ(HardwareDecodeMode.load(), 1);
    EXPECT_EQ(MultiThreadDecodeMode.load(), 0);
}

TEST_F(SysConfigTest, TheWholeMachineModeWritesWithoutChecks)
{
    MakeForm();
    Edit("le_SSID")->clear();
    Edit("le_Signal")->setText("-");
    // Set after the form was built: the mode is read when Save runs, and with it set the empty
    // SSID and the unfinished signal both reach config.ini.
    WholeMachineTestMode = true;
    const QByteArray before = ConfigBytes();
    Save();
    EXPECT_EQ(Tips(), "Save succeed!");
    EXPECT_NE(ConfigBytes(), before);
    EXPECT_EQ(ReadAfresh().m_SystemConfig.SSID, "");
    EXPECT_EQ(ReadAfresh().m_SystemConfig.WifiSignal, "-");
    EXPECT_EQ(receiver->Events(), QVector<Posted>{kSaved});
}

TEST_F(SysConfigTest, TheWholeMachineModeSavesAnUnusableRangeAndSaysWhatIsWrong)
{
    WholeMachineTestMode = true;
    MakeForm();
    // The range is unusable, but the mode saves it anyway, keeps the form open, and names the
    // first problem.
    UseRange("abc.999.1", "10.0.0");
    Save();
    EXPECT_EQ(Tips(), "Saved; still to correct: start ip is not an IPv4 address like 192.168.1.100");
    EXPECT_FALSE(CloseTimer()->isActive()) << "the form stays open on it";
    EXPECT_EQ(ReadAfresh().m_IpSection.StartIp, "abc.999.1");
    EXPECT_EQ(receiver->Events(), QVector<Posted>{kSaved});

    // A usable range in the same form then saves as a plain success.
    UseRange("127.0.0.30", "127.0.0.40");
    Save();
    EXPECT_EQ(Tips(), "Save succeed!");
    EXPECT_TRUE(ReadAfresh().m_IpSection.bUseIpSection);
    EXPECT_EQ(ReadAfresh().m_IpSection.EndIP, "127.0.0.40");
}

// ValidConfig leaves the range off, so its addresses are not checked and empty fields save as
// empty strings.
TEST_F(SysConfigTest, AnUncheckedRangeSavesEmptyAddresses)
{
    MakeForm();
    Edit("le_StartIP")->clear();
    Edit("le_EndIP")->clear();
    Save();
    EXPECT_EQ(Tips(), "Save succeed!");
    EXPECT_EQ(ReadAfresh().m_IpSection.EndIP, "");
}

TEST_F(SysConfigTest, AFailedWriteKeepsTheFormOpenAndTheNextSaveWrites)
{
    MakeForm();
    form->ShowWidget();
    Edit("le_DurationTime")->setText("30");
    // Blocked after the edit, so the Save passes every check and only the write itself fails.
    BreakConfigFile();
    Save();
    EXPECT_EQ(Tips(), "Save failed!");
    EXPECT_FALSE(CloseTimer()->isActive());
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(receiver->Events().isEmpty()) << "nothing was saved";

    // The store took the values though the file did not: the form still writes them.
    Mend();
    // The store already holds 30 and the form shows 30, yet this Save writes. Comparing the form
    // with the store alone would have called it unchanged.
    Save();
    EXPECT_EQ(Tips(), "Save succeed!");
    EXPECT_EQ(receiver->Events(), QVector<Posted>{kSaved});
    EXPECT_EQ(ReadAfresh().m_WifiNet.iDurationTime, 30);
}

TEST_F(SysConfigTest, OpeningAgainStopsAPendingClose)
{
    MakeForm();
    form->ShowWidget();
    // The Save arms the close timer, and close() then hides the form while the timer is still
    // pending.
    Save();
    form->close();
    // Showing the form again stops that timer and clears lb_Tips, so a stale timer cannot close
    // the reopened form.
    form->ShowWidget();
    EXPECT_FALSE(CloseTimer()->isActive());
    EXPECT_EQ(Tips(), "");
    EXPECT_TRUE(form->isVisible());
}

// ---------------------------------------------------------------------------
// Decoding

TEST_F(SysConfigTest, TheDecodeRuleLocksMultiThreadDecodingWithHardwareDecoding)
{
    struct StoredCase {
        int hardware;
        int multiThread;
        // The multi-thread index the combo must show once the stored pair is loaded.
        int shownMultiThread;
        bool enabled;
    };
    // With software decoding the combo shows 1 and stays enabled, whatever was stored. With
    // hardware decoding it shows 0 and is disabled, along with its label. Either way the globals
    // keep the stored pair.
    for (const StoredCase c : {StoredCase{0, 0, 1, true}, StoredCase{1, 1, 0, false}, StoredCase{1, 0, 0, false}}) {
        ConfigInfo config = ValidConfig();
        config.m_SystemConfig.HardwareAccelMode = c.hardware;
        config.m_SystemConfig.MultiThreadDecode = c.multiThread;
        Seed(config);
        MakeForm();
        EXPECT_EQ(Combo("cmb_MultiThreadDecode")->currentIndex(), c.shownMultiThread) << c.hardware;
        EXPECT_EQ(Combo("cmb_MultiThreadDecode")->isEnabled(), c.enabled) << c.hardware;
        EXPECT_EQ(Child<QLabel>("lb_MultiThradDecode")->isEnabled(), c.enabled) << c.hardware;
        EXPECT_EQ(HardwareDecodeMode.load(), c.hardware) << "loaded as stored";
        EXPECT_EQ(MultiThreadDecodeMode.load(), c.multiThread);

        // Flips the decoding combo: 1 - c.hardware turns 0 into 1 and 1 into 0, and the
        // multi-thread combo follows the same rule.
        Combo("cmb_HardAccel")->setCurrentIndex(1 - c.hardware);
        EXPECT_EQ(Combo("cmb_MultiThreadDecode")->currentIndex(), c.hardware == 1 ? 1 : 0);
        EXPECT_EQ(Combo("cmb_MultiThreadDecode")->isEnabled(), c.hardware == 1);
        delete form;
    }
}

TEST_F(SysConfigTest, SoftwareDecodingTakesEffectWithoutTheOperatorsEdits)
{
    ConfigInfo config = ValidConfig();
    config.m_SystemConfig.HardwareAccelMode = 1;
    config.m_SystemConfig.MultiThreadDecode = 0;
    Seed(config);
    MakeForm();
    form->ShowWidget();
    Edit("le_SSID")->clear();
    Edit("le_DurationTime")->setText("55");
    // The globals are set to the stored pair, so the changes checked below come from
    // SetHardwareDecode alone.
    HardwareDecodeMode = 1;
    MultiThreadDecodeMode = 0;

    // The pair is written straight to config.ini and kSaved is posted, without the checks of a
    // Save, which the empty SSID would fail. The pending edits are left in their fields.
    form->SetHardwareDecode(0);
    EXPECT_EQ(Combo("cmb_HardAccel")->currentIndex(), 0);
    EXPECT_EQ(Combo("cmb_MultiThreadDecode")->currentIndex(), 1);
    EXPECT_EQ(HardwareDecodeMode.load(), 0);
    EXPECT_EQ(MultiThreadDecodeMode.load(), 1);
    const ConfigInfo saved = ReadAfresh();
    EXPECT_EQ(saved.m_SystemConfig.HardwareAccelMode, 0);
    EXPECT_EQ(saved.m_SystemConfig.MultiThreadDecode, 1);
    EXPECT_EQ(saved.m_SystemConfig.SSID, "line-ap") << "the unsaved edits stay unsaved";
    // 10 is ValidConfig's duration, so the typed 55 did not reach the file.
    EXPECT_EQ(saved.m_WifiNet.iDurationTime, 10);
    EXPECT_EQ(Edit("le_DurationTime")->text(), "55");
    EXPECT_EQ(Tips(), "");
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(receiver->Events(), QVector<Posted>{kSaved});

    // A mode that is none changes nothing.
    const QByteArray before = ConfigBytes();
    // 7 is not a decoding mode, so config.ini, the combo and the global all stay unchanged.
    form->SetHardwareDecode(7);
    EXPECT_EQ(ConfigBytes(), before);
    EXPECT_EQ(Combo("cmb_HardAccel")->currentIndex(), 0);
    EXPECT_EQ(HardwareDecodeMode.load(), 0);
}

TEST_F(SysConfigTest, TheDecodingFallbackTakesEffectEvenWhenTheFileCannotBeWritten)
{
    ConfigInfo config = ValidConfig();
    config.m_SystemConfig.HardwareAccelMode = 1;
    config.m_SystemConfig.MultiThreadDecode = 0;
    Seed(config);
    MakeForm();
    BreakConfigFile();
    // The globals switch to software decoding although the write fails, and no saved event is
    // posted for it.
    form->SetHardwareDecode(0);
    EXPECT_EQ(HardwareDecodeMode.load(), 0);
    EXPECT_TRUE(receiver->Events().isEmpty());
    Mend();
    // After Mend, a Save made without any edit writes the software decoding the form now holds.
    Save();
    EXPECT_EQ(ReadAfresh().m_SystemConfig.HardwareAccelMode, 0) << "the next Save writes it";
}

// ---------------------------------------------------------------------------
// A work order's test configuration

TEST_F(SysConfigTest, AnOrdersListsCheckExactlyTheNumbersTheyHold)
{
    struct ListCase {
        const char* list;
        bool first, second, third;
    };
    // "1,3" checks the first and third boxes. " 1" checks nothing, so a padded number does not
    // match. An empty list checks nothing. "2,2,9,x" checks only the second: the repeat does no
    // harm, and 9 and x are ignored.
    const ListCase cases[] = {
        {"1,3", true, false, true},
        {" 1", false, false, false},
        {"", false, false, false},
        {"2,2,9,x", false, true, false},
    };
    // With the mode on, ApplyTestConfig saves without the form's checks, so each case also reaches
    // config.ini.
    WholeMachineTestMode = true;
    for (const ListCase& c : cases) {
        MakeForm();
        TestConfig order = OrderConfig();
        // Both lists get the same text. The first, second and third positions map to the full-OSD
        // boxes AutomaticTest, ManualTest and VersionInfo, and to the auto-test boxes RTC, PTZ and
        // WifiSignal.
        order.full_osd_show_info = c.list;
        order.auto_test_info = c.list;
        EXPECT_EQ(form->ApplyTestConfig(order), 0);
        EXPECT_EQ(Box("m_ckbAutomaticTest")->isChecked(), c.first) << c.list;
        EXPECT_EQ(Box("m_ckbManualTest")->isChecked(), c.second) << c.list;
        EXPECT_EQ(Box("m_ckbVersionInfo")->isChecked(), c.third) << c.list;
        EXPECT_EQ(Box("m_ckbRTC_Test")->isChecked(), c.first) << c.list;
        EXPECT_EQ(Box("m_ckbPTZ_Test")->isChecked(), c.second) << c.list;
        EXPECT_EQ(Box("m_ckbWifiSignal_Test")->isChecked(), c.third) << c.list;
        // ValidConfig stored the fourth and fifth auto-test boxes unchecked, and no list here
        // names them, so both stay unchecked.
        EXPECT_FALSE(Box("m_ckbFunctionCode_Test")->isChecked()) << c.list;
        EXPECT_FALSE(Box("m_ckbTFCard_Test")->isChecked()) << c.list;
        const ConfigInfo saved = ReadAfresh();
        EXPECT_EQ(saved.m_FullOsd.bAutoTest, c.first) << c.list;
        EXPECT_EQ(saved.m_AutoTest.bWifiSignal, c.third) << c.list;
        delete form;
    }
}

TEST_F(SysConfigTest, AnOrderIsAppliedLockedAndSaved)
{
    MakeController();
    MakeForm();
    // With a controller set, the order's function codes also reach the controller's own copy,
    // which is checked at the end.
    form->SetController(controller.get());
    WholeMachineTestMode = true;
    EXPECT_EQ(form->ApplyTestConfig(OrderConfig()), 0);

    // These texts are the values OrderConfig carries, shown in the fields after the order is
    // applied.
    EXPECT_EQ(Edit("le_DurationTime")->text(), "15");
    EXPECT_EQ(Edit("le_AveSpeed")->text(), "6");
    EXPECT_EQ(Edit("le_Signal")->text(), "-65");
    EXPECT_EQ(Edit("le_Quality")->text(), "0.5");
    EXPECT_EQ(Edit("le_4GQuality")->text(), "0.25");
    EXPECT_EQ(Edit("le_TestMode")->text(), "0");
    EXPECT_EQ(Edit("le_Version")->text(), "V3.0");
    EXPECT_EQ(Combo("cmb_LightMode")->currentIndex(), 5);

    // Locked: the order's part; the station's own settings stay open.
    for (const char* locked : {"group_WIFI", "le_TestMode", "group_4G", "group_Version", "group_FullOSD",
                               "group_AutoTest", "group_FunctionCodeSet", "group_ManualItemDispSet",
                               "group_LightMode", "ckb_QRCode", "ckb_CheckQRCode", "m_btnManualAutomation"})
        EXPECT_FALSE(Child<QWidget>(locked)->isEnabled()) << locked;
    // The network, decoding, address range, template path and Save stay under the operator's
    // control while the order's part is locked.
    for (const char* open : {"le_SSID", "le_Password", "cmb_HardAccel", "ckb_IPSection", "le_PrintConfigPath",
                             "btn_browsPrintPath", "btn_QRCodeConfig", "btn_Save"})
        EXPECT_TRUE(Child<QWidget>(open)->isEnabled()) << open;
    // Unlocks the order's part for an operator who has to change it.
    form->SetEditable(true);
    EXPECT_TRUE(Child<QWidget>("group_WIFI")->isEnabled());

    const ConfigInfo saved = ReadAfresh();
    EXPECT_EQ(saved.m_WifiNet.iDurationTime, 15);
    EXPECT_EQ(saved.m_SystemConfig.WifiQuality, "0.5");
    EXPECT_EQ(saved.m_Config4G.SoftVersion, "EG91");
    EXPECT_EQ(saved.m_SystemConfig.SSID, "line-ap") << "an order leaves the network settings";
    EXPECT_TRUE(saved.m_LightMode.bUseLightModeTest);
    EXPECT_EQ(saved.m_LightMode.iLightMode, 5);
    EXPECT_FALSE(saved.m_PrintQrCode.bAutoPrint);
    EXPECT_TRUE(saved.m_PrintQrCode.bCheckQRCode);
    // Function codes are numbered from 1 and stored from index 0. The order sets exactly codes 3
    // and 20, and every other code reads 0.
    for (int n = 1; n <= FUNCODE_COUNT; ++n)
        EXPECT_EQ(saved.m_FunCode[n - 1], (n == 3 || n == 20) ? 1 : 0) << n;
    EXPECT_TRUE(saved.m_ManualItemDisplay.bHumanAlarmIO);
    EXPECT_TRUE(saved.m_ManualItemDisplay.bPresetCall);
    EXPECT_FALSE(saved.m_ManualItemDisplay.bTrumpet);
    // The controller's copy matches config.ini at indices 2 and 19.
    const ConfigInfo held = controller->ConfigSnapshot();
    EXPECT_EQ(held.m_FunCode[2], 1);
    EXPECT_EQ(held.m_FunCode[19], 1);
    EXPECT_TRUE(receiver->Codes().contains(WM_CONFIG_SAVED));
}

// A config.ini edited by hand can hold a network or an address range that
// fails its check. An order applied over it is saved all the same: its values
// reach config.ini and the panels (WM_CONFIG_SAVED), the station's own setting
// stays as it was, and the caller gets what to tell the operator.
TEST_F(SysConfigTest, AnOrderIsSavedOverAStoredSettingThatFailsItsCheckAndSaysSo)
{
    // Each fault edits the record so that one stored network or range setting fails its check.
    for (const StoredSettingFault& c : StoredSettingFaults()) {
        SCOPED_TRACE(c.what);
        ConfigInfo stored = ValidConfig();
        c.edit(stored);
        Seed(stored);
        MakeForm();
        WholeMachineTestMode = true;
        QString notice;
        // In this file ApplyTestConfig returns 0 when it saved with nothing to tell, 1 when it
        // saved with a notice, and -1 when nothing was written.
        EXPECT_EQ(form->ApplyTestConfig(OrderConfig(), &notice), 1);
        EXPECT_TRUE(notice.contains(QLatin1String(c.problem))) << qPrintable(notice);

        const ConfigInfo saved = ReadAfresh();
        EXPECT_EQ(saved.m_WifiNet.iDurationTime, 15) << "the order's values reach config.ini";
        EXPECT_EQ(saved.m_LightMode.iLightMode, 5);
        EXPECT_EQ(saved.m_SystemConfig.SSID, stored.m_SystemConfig.SSID) << "the station's own setting stays";
        EXPECT_EQ(saved.m_SystemConfig.Password, stored.m_SystemConfig.Password);
        EXPECT_EQ(saved.m_IpSection.StartIp, stored.m_IpSection.StartIp);
        // Stored() reads the shared store and not the file, so the panels that copy it see the
        // order too.
        EXPECT_EQ(Stored().m_WifiNet.iDurationTime, 15) << "the store the panels copy holds them";
        EXPECT_TRUE(receiver->Codes().contains(WM_CONFIG_SAVED));
        delete form;
        receiver->Forget();
        // Reset on each pass, because the next form is built before the mode is set again.
        WholeMachineTestMode = false;
    }
    // A store that holds nothing wrong: nothing to tell.
    Seed(ValidConfig());
    MakeForm();
    WholeMachineTestMode = true;
    // A value that would show if ApplyTestConfig touched the notice when it returned 0.
    QString notice = "untouched";
    EXPECT_EQ(form->ApplyTestConfig(OrderConfig(), &notice), 0);
    EXPECT_EQ(notice, "untouched");
}

// An order is saved through the same checks of the network as a Save: held
// to what config.ini's own encoding can store. A network a UTF-8 file holds
// brings no notice at the order's start, and the operator's next Save goes
// through; in a GB2312 file such a network (typed, not saved) is told.
TEST_F(SysConfigTest, AnOrderHoldsTheNetworkToWhatConfigIniItselfCanStore)
{
    const QString latin = QString::fromUtf8("\xc3\x9c" "ber Caf\xc3\xa9 \xea\xb0\x80");
    ConfigInfo stored = ValidConfig();
    stored.m_SystemConfig.SSID = latin;
    stored.m_SystemConfig.Password = latin;
    // The same stored network is tried with an order in whole-machine mode and with one outside
    // it.
    for (bool wholeMachine : {true, false}) {
        SCOPED_TRACE(wholeMachine ? "whole-machine mode" : "an order outside it");
        // A UTF-8 config.ini can hold latin, so neither mode finds anything to tell.
        Seed(stored, Encoding::Utf8);
        MakeForm();
        WholeMachineTestMode = wholeMachine;
        QString notice = "untouched";
        EXPECT_EQ(form->ApplyTestConfig(OrderConfig(), &notice), 0);
        EXPECT_EQ(notice, "untouched");
        EXPECT_EQ(Tips(), "Save succeed!");
        EXPECT_EQ(ReadAfresh().m_WifiNet.iDurationTime, 15);

        // A plain operator Save is made afterwards, with the checks on and the form unlocked.
        WholeMachineTestMode = false;
        form->SetEditable(true);
        Edit("le_DurationTime")->setText("30");
        Save();
        EXPECT_EQ(Tips(), "Save succeed!");
        const ConfigInfo saved = ReadAfresh();
        EXPECT_EQ(saved.m_WifiNet.iDurationTime, 30);
        EXPECT_EQ(saved.m_SystemConfig.SSID, latin);
        EXPECT_EQ(saved.m_SystemConfig.Password, latin);
        // The byte-order mark followed by the first section's bracket shows the write kept UTF-8.
        EXPECT_TRUE(ConfigBytes().startsWith("\xEF\xBB\xBF[")) << "the file stays UTF-8";
        delete form;
        receiver->Forget();
    }

    Seed(ValidConfig(), Encoding::Gb2312);
    MakeForm();
    // Typed only: the GB2312 file still holds ValidConfig's SSID.
    Edit("le_SSID")->setText(latin);
    WholeMachineTestMode = true;
    QString notice;
    // -1 means nothing of the order was written. The notice ends with a newline and then the same
    // message a Save would show.
    EXPECT_EQ(form->ApplyTestConfig(OrderConfig(), &notice), -1);
    EXPECT_TRUE(notice.endsWith(QString::fromUtf8(
        "\nSSID holds \"\xc3\x9c\xea\xb0\x80\", which config.ini can't store: please use other characters")))
        << qPrintable(notice);
    // 10 is ValidConfig's duration; the order's 15 never reached config.ini.
    EXPECT_EQ(ReadAfresh().m_WifiNet.iDurationTime, 10) << "nothing of it was written";
    WholeMachineTestMode = false;
}

TEST_F(SysConfigTest, AnOrdersScriptSurvivesItsAutoStartSwitch)
{
    ConfigInfo config = ValidConfig();
    // One stored script under key "1", current and the only key, which must survive the order.
    config.m_ManualAutoTest.iNum = 1;
    config.m_ManualAutoTest.CurChoiseKey = "1";
    config.m_ManualAutoTest.AllKeyName = "1";
    config.m_ManualAutoTest.mapConfig.insert("1", "Old line#Q:3");
    Seed(config);
    // The test needs at least one item from group 0 to build the order's single step.
    const QVector<ManualItemDesc>& group = CMapManualDesc::GetInstance()->GetItemGroup(0);
    ASSERT_FALSE(group.isEmpty());

    MakeForm();
    WholeMachineTestMode = true;
    TestConfig order = OrderConfig();
    order.is_manual_auto_test = 1;
    order.ma_config_name = "Order line";
    // One step: the item's id and description, with 4 as its value. In the stored script the value
    // appears after the item's key name and a colon.
    order.stepLists = {{ConfigItem{group[0].iId, group[0].strDesc, 4}}};
    form->ApplyTestConfig(order);

    const ManualAutoTestConfig manual = ReadAfresh().m_ManualAutoTest;
    EXPECT_TRUE(manual.bAutoBeginRun);
    // The order's script is added as "2", becomes current and joins the key list, the auto-start
    // flag is set, and script "1" is kept unchanged.
    EXPECT_EQ(manual.iNum, 2);
    EXPECT_EQ(manual.CurChoiseKey, "2");
    EXPECT_EQ(manual.AllKeyName, "1,2");
    EXPECT_EQ(manual.mapConfig.value("2"), "Order line#" + group[0].strKeyName + ":4");
    EXPECT_EQ(manual.mapConfig.value("1"), "Old line#Q:3");
}

// An order's manual script is held to what config.ini's own encoding can
// store: a UTF-8 file keeps "Über" and there is nothing to tell; a GB2312 file
// takes the rest of the order, and the operator is told the script's name
// instead of finding "?ber" among the scripts.
TEST_F(SysConfigTest, AnOrdersScriptNameIsHeldToWhatConfigIniItselfCanStore)
{
    const QVector<ManualItemDesc>& group = CMapManualDesc::GetInstance()->GetItemGroup(0);
    ASSERT_FALSE(group.isEmpty());
    TestConfig order = OrderConfig();
    order.is_manual_auto_test = 1;
    order.ma_config_name = QString::fromUtf8("Über");
    order.stepLists = {{ConfigItem{group[0].iId, group[0].strDesc, 4}}};
    // The stored form of the script: the name, "#", the item's key name, ":" and the value.
    const QString script = order.ma_config_name + "#" + group[0].strKeyName + ":4";
    WholeMachineTestMode = true;
    for (Encoding encoding : {Encoding::Utf8, Encoding::Gb2312}) {
        const bool utf8 = encoding == Encoding::Utf8;
        SCOPED_TRACE(utf8 ? "UTF-8" : "GB2312");
        Seed(ValidConfig(), encoding);
        MakeForm();
        QString notice = "untouched";
        // UTF-8 saves everything. GB2312 saves all but the script and returns 1 along with a
        // notice.
        EXPECT_EQ(form->ApplyTestConfig(order, &notice), utf8 ? 0 : 1);
        const ConfigInfo saved = ReadAfresh();
        EXPECT_EQ(saved.m_WifiNet.iDurationTime, 15) << "the rest of the order is saved";
        const QStringList scripts = saved.m_ManualAutoTest.mapConfig.values();
        if (utf8) {
            EXPECT_EQ(notice, "untouched");
            EXPECT_EQ(saved.m_ManualAutoTest.mapConfig.value(saved.m_ManualAutoTest.CurChoiseKey), script);
        } else {
            EXPECT_EQ(notice, QString::fromUtf8("The work order's manual script \"Über\" holds \"Ü\", which "
                                                "config.ini can't store: its steps run for this order, but it is "
                                                "not saved."));
            // No stored script contains "ber#", so neither the name with its Ü replaced nor any
            // other form of it was saved.
            EXPECT_TRUE(scripts.filter("ber#").isEmpty()) << qPrintable(scripts.join(" | "));
        }
        delete form;
        receiver->Forget();
    }
    WholeMachineTestMode = false;
}

TEST_F(SysConfigTest, AnOrderOutsideTheWholeMachineModeIsCheckedButItsOwnTextsAreNot)
{
    MakeForm();
    // A level the operator could not type, and a lamp board that is none.
    TestConfig order = OrderConfig();
    // 50 lies outside the range the form's check allows, and lamp board 9 does not exist.
    order.wifi_signal_Level = 50;
    order.check_lamp_plate_type = 9;
    form->ApplyTestConfig(order);
    EXPECT_EQ(Tips(), "Save succeed!");
    // An unknown board leaves the combo on ValidConfig's mode 2, and config.ini keeps 2 as well.
    EXPECT_EQ(Combo("cmb_LightMode")->currentIndex(), 2) << "the board stays as it was";
    // Outside whole-machine mode the order's own texts are saved unchecked, so "50" is stored
    // although typing it would be refused.
    EXPECT_EQ(ReadAfresh().m_SystemConfig.WifiSignal, "50");
    EXPECT_EQ(ReadAfresh().m_LightMode.iLightMode, 2);

    // An operator's unfinished text in an unlocked form is still refused.
    form->SetEditable(true);
    Edit("le_Signal")->setText("-");
    // The same check refuses an operator's unfinished text once the form is unlocked.
    Save();
    EXPECT_EQ(Tips(), "wifi Signal must be -30 to -120!");

    // An empty SSID stops an order's save outside the whole-machine mode: the
    // order's values wait in the widgets.
    Edit("le_SSID")->clear();
    TestConfig second = OrderConfig();
    second.wifi_test_time = 40;
    // This time the form's SSID check stops the save: 40 is shown in its field, and the file keeps
    // the first order's 15.
    form->ApplyTestConfig(second);
    EXPECT_EQ(Tips(), "SSID empty input!");
    EXPECT_EQ(Edit("le_DurationTime")->text(), "40");
    EXPECT_EQ(ReadAfresh().m_WifiNet.iDurationTime, 15);
}

// ---------------------------------------------------------------------------
// The editors, the template file, the close notices

TEST_F(SysConfigTest, EditorsOpenOnlyWithAControllerThatRunsNoScript)
{
    struct EditorCase {
        const char* button;
        std::function<QWidget*(SysConfigWidget*)> editor;
    };
    // Each button with the editor it opens. Every editor is built with the form, so it can be
    // found before its button is pressed.
    const EditorCase cases[] = {
        {"m_btnManualAutomation", [](SysConfigWidget* f) { return f->findChild<ManualTestAutomation*>(); }},
        {"btn_FunctionCodeSet", [](SysConfigWidget* f) { return f->findChild<FunctionCodeSetting*>(); }},
        {"btn_QRCodeConfig", [](SysConfigWidget* f) { return f->findChild<QRCodePrintSetting*>(); }},
        {"btn_ManualTestItemDisplay", [](SysConfigWidget* f) { return f->findChild<ManualTestItemDisplayDlg*>(); }},
    };
    // Collects the texts of the message boxes shown while it lives; the test expects exactly one
    // entry per refused click.
    BoxRecorder boxes;
    MakeController();
    for (const EditorCase& c : cases) {
        MakeForm();
        QWidget* editor = c.editor(form);
        ASSERT_NE(editor, nullptr) << c.button;
        QPushButton* button = Child<QPushButton>(c.button);

        // Without a controller the click opens nothing and shows no box, since the box list must
        // hold a single entry after the next click.
        button->click();
        EXPECT_FALSE(editor->isVisible()) << c.button << ": no controller yet";

        form->SetController(controller.get());
        // Peer reaches the controller's running-script flag. While it is set, every editor is
        // refused with the same error box.
        Peer(*controller).m_bManalAutoTesting = true;
        Edit("le_PrintConfigPath")->setText(s_dir->file("PrintConfig/other.ini"));
        // Cleared so the check below shows that the QR-code button copies the typed template path
        // even when it is refused.
        CurrentPrintConfigPath.clear();
        button->click();
        EXPECT_FALSE(editor->isVisible()) << c.button;
        EXPECT_EQ(boxes.texts, QStringList{"Error|it is being automated test, please wait"}) << c.button;
        if (QString(c.button) == "btn_QRCodeConfig") {
            EXPECT_EQ(CurrentPrintConfigPath, s_dir->file("PrintConfig/other.ini"));
        }

        Peer(*controller).m_bManalAutoTesting = false;
        button->click();
        EXPECT_TRUE(editor->isVisible()) << c.button;
        // The editor opens as a child of the form, so it closes and goes away with the form.
        EXPECT_EQ(editor->parentWidget(), form);
        boxes.texts.clear();
        delete form;
    }
}

TEST_F(SysConfigTest, TheTemplateFileComesFromTheDialogHook)
{
    FileDialogHook::Request asked;
    QString answer = s_dir->file("PrintConfig/chosen.ini");
    // The hook stands in for the file dialog: it records the request and returns answer as the
    // chosen file, where an empty answer means cancelled.
    FileDialogHook::Set([&](const FileDialogHook::Request& r) {
        asked = r;
        return answer;
    });
    MakeForm();
    Child<QPushButton>("btn_browsPrintPath")->click();
    EXPECT_EQ(asked.mode, FileDialogHook::Mode::Open);
    EXPECT_EQ(asked.parent, form);
    EXPECT_EQ(asked.caption, "select print config file");
    EXPECT_EQ(asked.dir, AppDirPath() + "/PrintConfig/");
    EXPECT_EQ(asked.filter, "*ini");
    EXPECT_EQ(Edit("le_PrintConfigPath")->text(), answer);
    EXPECT_EQ(CurrentPrintConfigPath, answer);

    // Cancelled: both the field and CurrentPrintConfigPath keep the earlier choice.
    answer.clear();
    Child<QPushButton>("btn_browsPrintPath")->click();
    EXPECT_EQ(Edit("le_PrintConfigPath")->text(), s_dir->file("PrintConfig/chosen.ini")) << "cancelled";
    EXPECT_EQ(CurrentPrintConfigPath, s_dir->file("PrintConfig/chosen.ini"));
    FileDialogHook::Clear();

    // The label editor may have switched templates: its close brings the path back.
    CurrentPrintConfigPath = s_dir->file("PrintConfig/saved-as.ini");
    // Calls the slot by name through the meta-object. It copies CurrentPrintConfigPath back into
    // the field.
    QMetaObject::invokeMethod(form, "onPrintConfigClose");
    EXPECT_EQ(Edit("le_PrintConfigPath")->text(), CurrentPrintConfigPath);
}

TEST_F(SysConfigTest, ClosingAndTheDisplayFlagsNotifyTheReceiver)
{
    MakeForm();
    form->ShowWidget();
    // Closing through close(), as the title bar's X does, posts one kClosed.
    form->close();
    EXPECT_EQ(receiver->Events(), QVector<Posted>{kClosed});
    receiver->Forget();

    // Esc, typed in a field (which leaves it to the form), closes the form as
    // its title bar's X does; another key does not.
    form->ShowWidget();
    Edit("le_SSID")->setFocus();
    // A key other than Esc stays in the field, and the form stays open.
    QTest::keyClick(Edit("le_SSID"), Qt::Key_A);
    EXPECT_TRUE(form->isVisible());
    QTest::keyClick(Edit("le_SSID"), Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(receiver->Events(), QVector<Posted>{kClosed});
    receiver->Forget();

    // The item display dialog's close after a save reaches the form, which posts a refresh.
    auto* display = form->findChild<ManualTestItemDisplayDlg*>();
    ASSERT_NE(display, nullptr);
    // The dialog's close reaches the form, which posts kSaved so the panels reload.
    display->onCloseWidget();
    EXPECT_EQ(receiver->Events(), QVector<Posted>{kSaved});

    // Without a receiver nothing is posted, and nothing breaks.
    SysConfigWidget orphan(nullptr);
    orphan.ShowWidget();
    orphan.close();
}

TEST_F(SysConfigTest, TheFormIsBuiltAsItsWindowRequires)
{
    MakeForm();
    // The form's width; its height at least the form's where the available
    // area allows with the title bar (more when the font needs it), never more.
    const int room = ScreenArea::Available().height() - ScreenArea::FrameHeight(form);
    EXPECT_EQ(form->width(), SysConfigWidget::FORM_WIDTH);
    EXPECT_GE(form->height(), qMin(SysConfigWidget::FORM_HEIGHT, room));
    EXPECT_LE(form->height(), room);
    // Equal minimum and maximum sizes fix the form's size, so it cannot be resized.
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    EXPECT_TRUE(form->windowFlags() & Qt::Dialog);
    EXPECT_FALSE(form->windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_EQ(form->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(form->parentWidget(), receiver.get());
    EXPECT_EQ(Combo("cmb_LightMode")->count(), 7);
    EXPECT_EQ(Combo("cmb_HardAccel")->itemText(1), "Hardware Decode");
    EXPECT_EQ(Edit("le_Signal")->placeholderText(), "Range:-30~-120");
    EXPECT_EQ(Edit("le_Password")->echoMode(), QLineEdit::Normal);
    for (const char* name : {"le_DurationTime", "le_AveSpeed", "le_SSID", "le_Password", "le_TestMode", "le_Version",
                             "le_Signal", "le_Quality"})
        EXPECT_EQ(Edit(name)->contextMenuPolicy(), Qt::NoContextMenu) << name;
    // Loaded from the store.
    EXPECT_EQ(Edit("le_Quality")->text(), "0.5");
    EXPECT_TRUE(Box("m_ckbVersionInfo")->isChecked());
    EXPECT_EQ(Combo("cmb_LightMode")->currentIndex(), 2);
    EXPECT_TRUE(Edit("le_Version")->isEnabled());
    EXPECT_FALSE(Edit("le_StartIP")->isEnabled());
    // Unchecking the version box disables the version field and its tips box along with it.
    Box("ckb_UseVersion")->setChecked(false);
    EXPECT_FALSE(Edit("le_Version")->isEnabled());
    EXPECT_FALSE(Box("m_ckbVesionInfoTips")->isEnabled());
    Box("ckb_IPSection")->setChecked(true);
    EXPECT_TRUE(Edit("le_EndIP")->isEnabled());

    // Only when the variable names a folder: it shows the form with a refused signal, waits 50 ms
    // for the painting, and saves a picture of the form.
    const QString dir = qEnvironmentVariable("STATION_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        form->ShowWidget();
        Edit("le_Signal")->setText("-");
        Save();
        QTest::qWait(50);
        EXPECT_TRUE(form->grab().save(dir + "/settings_form.png"));
    }
}

// ---------------------------------------------------------------------------
// Keyboard

// The fields Tab can reach, in the order they stand on screen: the form's
// layouts top to bottom and left to right, a grid row by row, a group box's
// fields where the box stands.
void FieldsOnScreen(const QLayout* layout, const QWidget* form, QWidgetList& fields)
{
    struct Placed {
        QLayoutItem* item;
        int row, column;
    };
    QVector<Placed> items;
    // Only a grid gives real positions. Any other layout is read as row 0, with its index as the
    // column, so its own order stands.
    const auto* grid = qobject_cast<const QGridLayout*>(layout);
    for (int i = 0; i < layout->count(); ++i) {
        int row = 0, column = i, rowSpan = 1, columnSpan = 1;
        if (grid)
            grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        items.append({layout->itemAt(i), row, column});
    }
    // Sorted by row and then by column, so items at (1,0), (0,1) and (0,0) come out as (0,0),
    // (0,1), (1,0). The stable sort keeps equal positions in layout order.
    std::stable_sort(items.begin(), items.end(), [](const Placed& a, const Placed& b) {
        return std::tie(a.row, a.column) < std::tie(b.row, b.column);
    });
    for (const Placed& placed : items) {
        if (QWidget* widget = placed.item->widget()) {
            // A widget counts only if Tab can focus it, it is enabled, and it is visible within
            // the form.
            if ((widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() && widget->isVisibleTo(form))
                fields << widget;
            // Recurses even for a widget that is itself counted, so a group box's fields follow
            // where the box stands.
            if (widget->layout())
                FieldsOnScreen(widget->layout(), form, fields);
        } else if (placed.item->layout()) {
            FieldsOnScreen(placed.item->layout(), form, fields);
        }
    }
}

std::vector<std::string> Names(const QWidgetList& widgets)
{
    std::vector<std::string> names;
    for (const QWidget* widget : widgets)
        names.push_back(widget ? widget->objectName().toStdString() : "(none)");
    return names;
}

// Tab walks every field the operator may change, in the order they stand on
// screen, and comes back to the first: with the whole form editable and the
// address range on, and with an order's part locked.
TEST_F(SysConfigTest, TabGoesThroughTheFieldsInTheirOrderOnScreen)
{
    MakeForm();
    const struct {
        const char* name;
        bool editable;
        int fields;   // that Tab reaches
    } states[] = {{"editable", true, 37}, {"order's part locked", false, 11}};
    // Checked so the two address fields are enabled and join the Tab walk.
    Box("ckb_IPSection")->setChecked(true);
    for (const auto& state : states) {
        SCOPED_TRACE(state.name);
        form->SetEditable(state.editable);
        form->ShowWidget();
        // Without an active window the form would not take focus, and Tab presses would not move
        // it.
        QApplication::setActiveWindow(form);
        QWidgetList onScreen;
        FieldsOnScreen(form->layout(), form, onScreen);
        ASSERT_EQ(onScreen.size(), state.fields);

        onScreen.first()->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), onScreen.first());
        QWidgetList walked{onScreen.first()};
        // At most twice the field count, so a cycle that never returns to the first field still
        // ends. The walk stops as soon as focus comes back to the first field.
        for (int step = 0; step < 2 * onScreen.size(); ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (QApplication::focusWidget() == onScreen.first())
                break;
            walked << QApplication::focusWidget();
        }
        // Comparing names makes a failure show which field Tab skipped or reached out of order.
        EXPECT_EQ(Names(walked), Names(onScreen));
        form->hide();
    }
}

}  // namespace
