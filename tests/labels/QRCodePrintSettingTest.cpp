/*
 * Drives the QRCodePrintSetting label-template editor the way an operator would, through the
 * widgets of its form. EditorHooks stands in for dialogs, message boxes, file choosers and menus,
 * recording boxes as "kind|text" and replaying queued file answers. The EditorTest fixture clears
 * and later restores the global CurrentPrintConfigPath, pins the wall clock, and keeps templates
 * in the PrintConfig folder of a temporary app directory. Templates are written as ini bytes and
 * checked as their label lines. Test prints go to a FakePrintSystem at 300 dpi and are decoded
 * back from the barcodes on the printed page.
 */
#include "AddCustomContentDlg.h"
#include "AppGlobals.h"
#include "Clock.h"
#include "CustomLabel.h"
#include "EditorHooks.h"
#include "LabelItemCoordinate.h"
#include "LabelItemEditParam.h"
#include "FakePrintSystem.h"
#include "LabelPrintConfig.h"
#include "LabelPrinter.h"
#include "QRCodePrintSetting.h"
#include "TempAppDir.h"
#include "ZbarReader.h"
#include "ui_AddCustomContentDlg.h"
#include "ui_QRCodePrintSetting.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QRegExpValidator>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

namespace {

// A constant wall time for Clock, so the date item's text is the same on every run; fields left
// unset keep WallTime's defaults.
WallTime FixedDay()
{
    WallTime t;
    t.year = 2024;
    t.month = 3;
    t.day = 15;
    t.hour = 9;
    return t;
}

// An owner like the settings form: it wants to hear when the editor closes.
class NotifiedOwner : public QWidget {
    Q_OBJECT
public:
    // Counts calls of the close slot; a plain QWidget owner has no such slot (see the ownership
    // test near the end).
    int closes = 0;
public slots:
    void onPrintConfigClose() { ++closes; }
};

// One "type/index" string per item in list order, so one comparison checks kinds, indexes and
// order together: the QR item, type 5 at index 0, gives "5/0".
QStringList Types(const QList<CustomLabel*>& items)
{
    QStringList out;
    for (const CustomLabel* item : items)
        out << QString("%1/%2").arg(item->type).arg(item->index);
    return out;
}

// Builds an ini template: a 40 x 40 mm base, all four station texts on, font size 2, gap 2, print
// mode 1 and print times 0. extra goes after the [OTHER] keys, so its lines join that section
// unless they open their own. Each line becomes a numbered, quoted entry: {"a", "b"} gives
// iSize=2, 0="a" and 1="b".
QByteArray TemplateBytes(const QStringList& lines, const QByteArray& extra = QByteArray())
{
    QByteArray bytes = "[BASE_SIZE]\nwidth=40\nheight=40\n[SN_INDENTIFY]\nbShowSn=true\nbShowIndentify=true\n"
                       "bShowTimeDate=true\nbShowMac=true\nbShowEnglish=false\nfontSize=2\n"
                       "[OTHER]\nfPrintPaperSpace=2\niPrintMode=1\niPrintTimes=0\n" + extra + "[LABELS]\n";
    bytes += "iSize=" + QByteArray::number(lines.size()) + "\n";
    for (int i = 0; i < lines.size(); ++i)
        bytes += QByteArray::number(i) + "=\"" + lines.at(i).toUtf8() + "\"\n";
    return bytes;
}

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The path is a process-wide global that the editor reads when built and changes on open
        // and save. Clearing it makes the editor start without a template, and TearDown restores
        // the former path.
        m_previousPath = CurrentPrintConfigPath;
        CurrentPrintConfigPath.clear();
        Clock::SetWallSource(&FixedDay);
        // Writing a file creates the PrintConfig folder that the file dialogs point to.
        m_dir.writeFile("PrintConfig/.keep", QByteArray());
    }
    void TearDown() override
    {
        Clock::SetWallSource(nullptr);
        CurrentPrintConfigPath = m_previousPath;
    }

    QString TemplatePath(const QString& name) const { return m_dir.file("PrintConfig/" + name); }

    // A template file made current, as the settings form leaves it before the editor is built.
    void UseTemplate(const QStringList& lines, const QByteArray& extra = QByteArray())
    {
        // Each call overwrites given.ini, so a loop can reuse it with new lines.
        ASSERT_TRUE(m_dir.writeFile("PrintConfig/given.ini", TemplateBytes(lines, extra)));
        CurrentPrintConfigPath = TemplatePath("given.ini");
    }

    // Parented to m_owner, which deletes any editor a test leaves behind; the editor prints
    // through m_printer to the fake print system.
    QRCodePrintSetting* NewEditor() { return new QRCodePrintSetting(&m_owner, &m_printer); }

    // Adds an item through the add dialog, filled by fill, as the operator would.
    void AddItem(QRCodePrintSetting* editor, int type, const std::function<void(Ui::AddCustomContentDlg*)>& fill)
    {
        // The combo index picks the new item's type: 0 text, 1 line, 3 picture and 4 barcode, as
        // the adds in these tests use them.
        editor->Form()->cmb_ContentType->setCurrentIndex(type);
        // The hook runs inside the click: it fills the dialog, presses its OK button and reports
        // Accepted. EXPECT is used instead of ASSERT because the lambda must return a value, and
        // the hook is cleared afterwards so no later dialog gets filled.
        m_hooks.onDialog = [&](QDialog* dialog) {
            auto* add = qobject_cast<AddCustomContentDlg*>(dialog);
            EXPECT_NE(add, nullptr);
            if (!add)
                return int(QDialog::Rejected);
            fill(add->Form());
            add->Form()->btn_Ok->click();
            return int(QDialog::Accepted);
        };
        editor->Form()->btn_AddContent->click();
        m_hooks.onDialog = nullptr;
    }

    bool Save(QRCodePrintSetting* editor, const QString& name)
    {
        // The answer is queued before the click, so the save's file request takes it; a name
        // without a suffix is saved with ".ini".
        m_hooks.fileAnswers << TemplatePath(name);
        editor->Form()->btn_QRCodeSettingSave->click();
        // An active close timer is taken as a successful save, since a failed save leaves it
        // stopped.
        return editor->findChild<QTimer*>("closeTimer")->isActive();
    }

    void RightClick(CustomLabel* item)
    {
        // Sends a right-button release at the item's (1, 1) straight to the item; in these tests
        // that opens the item's menu, which m_hooks.menus counts.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), item->mapToGlobal(QPoint(1, 1)),
                            Qt::RightButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(item, &release);
    }

    TempAppDir m_dir;
    EditorHooks m_hooks;
    // Declared before m_printer, which is built from it; both live for the whole test so jobs can
    // be inspected after a print.
    std::shared_ptr<FakePrintSystem> m_print = std::make_shared<FakePrintSystem>(300);
    LabelPrinter m_printer{m_print};
    QString m_previousPath;
    NotifiedOwner m_owner;   // last: it takes every editor with it first
};

TEST_F(EditorTest, WithoutTemplateShowsTheSevenDefaultItemsAndFormDefaults)
{
    QRCodePrintSetting* editor = NewEditor();
    const Ui::QRCodePrintSetting* f = editor->Form();
    EXPECT_EQ(f->le_BasePictureWidth->text(), "40");
    EXPECT_EQ(f->le_BasePictureHeight->text(), "40");
    EXPECT_EQ(f->le_QRCodeWidth->text(), "20");
    EXPECT_EQ(f->le_SNFontSize->text(), "2");
    EXPECT_EQ(f->le_PrintPaperSpacing->text(), "2");
    EXPECT_TRUE(f->ckb_showSN->isChecked() && f->ckb_showIndentifyCode->isChecked()
                && f->ckb_showTimeDate->isChecked() && f->ckb_showMac->isChecked());
    EXPECT_FALSE(f->ckb_supportJumoAPP->isChecked() || f->ckb_showEnglish->isChecked());
    EXPECT_EQ(f->cmb_PrintMode->currentIndex(), 1);
    EXPECT_EQ(f->cmb_PrintTimes->currentIndex(), 0);
    EXPECT_FALSE(f->le_PrintPaperSpacing->isHidden());
    EXPECT_EQ(f->cmb_ContentType->count(), 5);
    // The 40 mm base is shown 400 pixels wide: 10 pixels per millimetre, the scale the geometry
    // checks below use.
    EXPECT_EQ(f->lb_Base->size(), QSize(400, 400));
    // Indexes 0 to 6 belong to the seven fixed items, so the first added item gets 7.
    EXPECT_EQ(editor->NextLabelIndex(), 7);
    EXPECT_TRUE(m_hooks.boxes.isEmpty());

    const QList<CustomLabel*> items = editor->Labels();
    ASSERT_EQ(Types(items), QStringList({"5/0", "0/1", "4/2", "0/3", "0/4", "0/5", "4/6"}));
    // The 20 mm QR code is 200 x 200 pixels, placed 3 pixels (0.3 mm) from the left.
    EXPECT_EQ(items[0]->geometry(), QRect(3, 0, 200, 200));
    // Each item stands 3 pixels below the one before; texts are fitted to their font.
    const int x[] = {3, 3, 0, 3, 3, 3, 0};
    for (int i = 1; i < items.size(); ++i) {
        // Traced for item 1: the QR code's bottom row is 199, so item 1 starts at y = 199 + 1 + 3
        // = 203. Barcodes (type 4) sit at x 0, and texts at 3.
        EXPECT_EQ(items[i]->pos(), QPoint(x[i], items[i - 1]->geometry().bottom() + 1 + 3)) << i;
        EXPECT_TRUE(items[i]->isVisibleTo(editor)) << i;
    }
    // The barcode is 24 x 4 mm, so 240 x 40 pixels.
    EXPECT_EQ(items[2]->size(), QSize(240, 40));
    EXPECT_EQ(items[1]->text(), "SN:" + QString(QRCodePrintSetting::SampleSerialNumber));
    EXPECT_EQ(items[3]->text(), "indentifyCode:508316");
    EXPECT_EQ(items[4]->text(), "2024-03-15");
    EXPECT_EQ(items[5]->text(), "MAC:02:7c:41:af:0a:3f");
    EXPECT_EQ(items[1]->font().pixelSize(), 20);
    EXPECT_EQ(items[1]->font().family(), "Microsoft YaHei");

    // Each line reads type, x, y, width, height, font size, text, picture path and index, with
    // lengths in millimetres to eight decimals.
    const QStringList lines = editor->TemplateFromForm().labels;
    ASSERT_EQ(lines.size(), 7);
    // The x of 3 pixels times 0.1 gives 0.3 mm; stored as a float, it prints as 0.30000001.
    EXPECT_EQ(lines[0], "5,0.30000001,0.00000000,20.00000000,20.00000000,0.00000000,,,0");
    // The expected y is computed the way the editor stores it: pixels times 0.1, narrowed to
    // float, then printed to eight decimals, so any float rounding in y matches exactly.
    EXPECT_EQ(lines[2], QString("4,0.00000000,%1,24.00000000,4.00000000,0.00000000,2023080112345678,,2")
                            .arg(double(float(items[2]->y() * 0.1)), 0, 'f', 8));
    EXPECT_TRUE(lines[1].startsWith("0,0.30000001,")) << qPrintable(lines[1]);
    EXPECT_TRUE(lines[1].endsWith(",2.00000000,SN:2023080112345678,,1")) << qPrintable(lines[1]);
    EXPECT_TRUE(lines[6].endsWith(",24.00000000,4.00000000,0.00000000,027c41af0a3f,,6")) << qPrintable(lines[6]);
}

TEST_F(EditorTest, FormValidatorsTakeTheRangesOfTheirPlaceholders)
{
    QRCodePrintSetting* editor = NewEditor();
    const Ui::QRCodePrintSetting* f = editor->Form();
    struct Case {
        QLineEdit* edit;
        const char* text;
        QValidator::State state;
    };
    // The cases pin the text form each validator accepts, which is not always the placeholder's
    // range: "0.0" passes for the width, and "20" stays Intermediate for the QR size.
    const Case cases[] = {
        {f->le_BasePictureWidth, "90", QValidator::Acceptable},
        {f->le_BasePictureWidth, "89.9", QValidator::Acceptable},
        {f->le_BasePictureWidth, "0.0", QValidator::Acceptable},
        {f->le_BasePictureWidth, "9", QValidator::Intermediate},
        {f->le_BasePictureWidth, "90.5", QValidator::Invalid},
        {f->le_BasePictureWidth, "91", QValidator::Invalid},
        {f->le_BasePictureHeight, "40", QValidator::Acceptable},
        {f->le_BasePictureHeight, "39.9", QValidator::Acceptable},
        {f->le_BasePictureHeight, "41", QValidator::Invalid},
        {f->le_QRCodeWidth, "20", QValidator::Intermediate},
        {f->le_QRCodeWidth, "20.0", QValidator::Acceptable},
        {f->le_QRCodeWidth, "30", QValidator::Acceptable},
        {f->le_QRCodeWidth, "31", QValidator::Invalid},
        {f->le_SNFontSize, "", QValidator::Acceptable},
        {f->le_SNFontSize, "5", QValidator::Acceptable},
        {f->le_SNFontSize, "4.9", QValidator::Acceptable},
        {f->le_SNFontSize, "5.0", QValidator::Invalid},
        {f->le_PrintPaperSpacing, "2", QValidator::Acceptable},
        {f->le_PrintPaperSpacing, "12.5", QValidator::Acceptable},
        {f->le_PrintPaperSpacing, "2.55", QValidator::Invalid},
    };
    // Each text is validated with the cursor at its end, as if just typed: Intermediate means more
    // typing could still make it acceptable, Invalid that nothing can.
    for (const Case& c : cases) {
        QString text = c.text;
        int pos = text.size();
        EXPECT_EQ(c.edit->validator()->validate(text, pos), c.state)
            << qPrintable(c.edit->objectName()) << " " << c.text;
    }
    EXPECT_EQ(f->le_BasePictureWidth->placeholderText(), "1.0-90.0");
    EXPECT_EQ(f->le_BasePictureHeight->placeholderText(), "1.0-40.0");
    EXPECT_EQ(f->le_QRCodeWidth->placeholderText(), "1.0-30.0");
    EXPECT_EQ(f->le_SNFontSize->placeholderText(), "1.0-5.0");
    EXPECT_EQ(f->le_PrintPaperSpacing->placeholderText(), "eg:2.0");
}

TEST_F(EditorTest, InputChecksStopAtTheFirstEmptyFieldInOrder)
{
    struct Case {
        const char* name;
        std::function<void(Ui::QRCodePrintSetting*)> change;
        const char* message;   // nullptr: the refresh goes through
    };
    // Every case starts from a fresh editor with the defaults. The first case clears two fields to
    // show that only the first empty one, the width, is reported.
    const Case cases[] = {
        {"width and QR size empty",
         [](Ui::QRCodePrintSetting* f) { f->le_BasePictureWidth->clear(); f->le_QRCodeWidth->clear(); },
         "base picture width can't is empty\nAllowed base width: 1.0 to 90.0 mm"},
        {"height", [](Ui::QRCodePrintSetting* f) { f->le_BasePictureHeight->clear(); },
         "base picture height can't is empty\nAllowed base height: 1.0 to 40.0 mm"},
        {"QR size", [](Ui::QRCodePrintSetting* f) { f->le_QRCodeWidth->clear(); },
         "QRCode width height can't is empty\nAllowed QR code size: 1.0 to 30.0 mm"},
        {"font size with MAC shown",
         [](Ui::QRCodePrintSetting* f) {
             // The MAC stays shown, so a station text still needs the font size.
             f->le_SNFontSize->clear();
             f->ckb_showSN->setChecked(false);
             f->ckb_showIndentifyCode->setChecked(false);
             f->ckb_showTimeDate->setChecked(false);
         },
         "SN font size can't is empty\nAllowed font size: 1.0 to 5.0 mm"},
        {"font size with no station text",
         [](Ui::QRCodePrintSetting* f) {
             f->le_SNFontSize->clear();
             // With all four station texts hidden, no item uses the font size, so an empty one
             // passes.
             for (QCheckBox* b : {f->ckb_showSN, f->ckb_showIndentifyCode, f->ckb_showTimeDate, f->ckb_showMac})
                 b->setChecked(false);
         },
         nullptr},
        {"gap in double column", [](Ui::QRCodePrintSetting* f) { f->le_PrintPaperSpacing->clear(); },
         "The print mode is double-column printing, and the paper interval cannot be empty"},
        {"gap in single column",
         [](Ui::QRCodePrintSetting* f) {
             f->le_PrintPaperSpacing->clear();
             // Index 0 is single-column printing, which needs no gap.
             f->cmb_PrintMode->setCurrentIndex(0);
         },
         nullptr},
    };
    for (const Case& c : cases) {
        QRCodePrintSetting* editor = NewEditor();
        c.change(editor->Form());
        // Unless the case emptied the width, it becomes 35 mm. A refresh that went through then
        // shows the base at 350 pixels, against 400 for 40 mm.
        editor->Form()->le_BasePictureWidth->setText(editor->Form()->le_BasePictureWidth->text().isEmpty()
                                                         ? QString()
                                                         : QString("35"));
        m_hooks.boxes.clear();
        // An expected message is compared with the "error|" kind prefixed.
        editor->Form()->btn_RefreshPreview->click();
        const QStringList expected = c.message ? QStringList{QString("error|") + c.message} : QStringList();
        EXPECT_EQ(m_hooks.boxes, expected) << c.name;
        // A refresh that went through took the new width.
        EXPECT_EQ(editor->Form()->lb_Base->width(), c.message ? 400 : 350) << c.name;
        // Saving checks first: no file dialog after a failed check.
        m_hooks.fileRequests.clear();
        editor->Form()->btn_QRCodeSettingSave->click();
        // Save asks for a file only once its checks have passed.
        EXPECT_EQ(m_hooks.fileRequests.size(), c.message ? 0 : 1) << c.name;
        // Deleted here so that each case starts from a fresh editor.
        delete editor;
    }
}

// The operator's refresh, save and test print warn of items that reach beyond the
// label and name the range of a size they refuse; the box does not stop them.
TEST_F(EditorTest, ItemsBeyondTheLabelAreWarnedOfAndRefusedSizesNameTheirRange)
{
    struct Case {
        const char* name;
        std::function<void(Ui::QRCodePrintSetting*)> change;
        QString box;            // "" none; a warning is matched by its beginning
        bool refused;
    };
    // The label is 9 mm wide, while the QR code, 0.3 mm in and 20 mm wide, reaches 20.3 mm, so
    // only the QR code is listed.
    const QString beyond = "error|These items reach beyond the label (9 x 40 mm) and would be cut off:\nQR code\n";
    const Case cases[] = {
        {"the default label", [](Ui::QRCodePrintSetting*) {}, "", false},
        {"a 9 mm label under a 20 mm QR code", [](Ui::QRCodePrintSetting* f) { f->le_BasePictureWidth->setText("9"); },
         beyond, false},
        {"its items hidden but the QR code",
         [](Ui::QRCodePrintSetting* f) {
             // At 21 mm the QR code's 20.3 mm fits, and hidden station items are not checked, so
             // there is no warning.
             f->le_BasePictureWidth->setText("21");
             for (QCheckBox* b : {f->ckb_showSN, f->ckb_showIndentifyCode, f->ckb_showTimeDate, f->ckb_showMac})
                 b->setChecked(false);
         },
         "", false},
        {"font size 0", [](Ui::QRCodePrintSetting* f) { f->le_SNFontSize->setText("0"); },
         "error|Allowed font size: 1.0 to 5.0 mm", true},
        {"base width 0.5", [](Ui::QRCodePrintSetting* f) { f->le_BasePictureWidth->setText("0.5"); },
         "error|Allowed base width: 1.0 to 90.0 mm", true},
        {"QR size 30.5", [](Ui::QRCodePrintSetting* f) { f->le_QRCodeWidth->setText("30.5"); },
         "error|Allowed QR code size: 1.0 to 30.0 mm", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QRCodePrintSetting* editor = NewEditor();
        c.change(editor->Form());
        const size_t jobsBefore = m_print->Jobs().size();
        m_hooks.boxes.clear();
        m_hooks.fileRequests.clear();
        // Refresh, save and test print each run once per case, and each must show the same single
        // box, or none.
        const std::function<void()> actions[] = {
            [&] { editor->Form()->btn_RefreshPreview->click(); },
            [&] { editor->Form()->btn_QRCodeSettingSave->click(); },
            [&] { editor->Form()->btn->click(); },
        };
        for (const auto& act : actions) {
            m_hooks.boxes.clear();
            act();
            if (c.box.isEmpty()) {
                EXPECT_TRUE(m_hooks.boxes.isEmpty()) << qPrintable(m_hooks.boxes.join("; "));
            } else {
                ASSERT_EQ(m_hooks.boxes.size(), 1);
                EXPECT_TRUE(m_hooks.boxes[0].startsWith(c.box)) << qPrintable(m_hooks.boxes[0]);
            }
        }
        // A warning still lets the save ask for its file and the print make its job; a refused
        // size stops both.
        EXPECT_EQ(m_hooks.fileRequests.size(), c.refused ? 0 : 1) << "the save goes on after a warning";
        EXPECT_EQ(m_print->Jobs().size() - jobsBefore, c.refused ? 0u : 1u) << "so does the test print";
        delete editor;
    }
}

// At the main window's factors for 96 dpi a millimetre is not a whole number of
// pixels: positions taken from the preview must survive every save and load.
TEST_F(EditorTest, SavedTemplateLoadsBackUnchangedAndSavesToTheSameBytes)
{
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    ASSERT_TRUE(picture.save(m_dir.file("logo.png")));
    // At 101.6 dpi a millimetre is exactly 4 pixels (101.6 / 25.4); at 96 dpi it is about 3.78, so
    // positions there must pass through millimetres without drift.
    for (const double dpi : {101.6, 96.0}) {
        SCOPED_TRACE(dpi);
        EditorHooks::SetDpi(dpi);
        CurrentPrintConfigPath.clear();
        QRCodePrintSetting* first = NewEditor();
        first->Form()->ckb_showEnglish->setChecked(true);
        first->Form()->cmb_PrintTimes->setCurrentIndex(1);
        first->Form()->btn_RefreshPreview->click();   // a save takes the texts of the last refresh
        AddItem(first, 0, [](Ui::AddCustomContentDlg* f) { f->le_Text->setText("Made in test"); f->le_FontSize->setText("2.5"); });
        AddItem(first, 1, [](Ui::AddCustomContentDlg* f) { f->le_LineWidth->setText("30.0"); f->le_LineHeight->setText("0.5"); });
        AddItem(first, 3, [&](Ui::AddCustomContentDlg* f) {
            f->le_LineWidth->setText("8.0");
            f->le_LineHeight->setText("4.0");
            f->le_PicturePath->setText(m_dir.file("logo.png"));
        });
        AddItem(first, 4, [](Ui::AddCustomContentDlg* f) { f->le_LineWidth->setText("20.0"); f->le_LineHeight->setText("5.0"); f->le_BarCode->setText("AB12"); });
        // The four added items take indexes 7 to 10, after the seven fixed ones, in the order they
        // were added.
        ASSERT_EQ(Types(first->Labels()).mid(7), QStringList({"0/7", "1/8", "3/9", "4/10"}));
        EXPECT_TRUE(m_hooks.boxes.isEmpty()) << qPrintable(m_hooks.boxes.join("; "));
        // The line moved to 1.1 mm by its edit dialog.
        LabelItemEditParam edit{30.0f, 0.5f, 0.0f, QString(), QString()};
        LabelItemCoordinate at{1.1f, 33.0f};
        // The change goes through the item's slot, as its edit dialog would send it; 1.1 mm stored
        // as a float prints as 1.10000002 in the saved line.
        first->Labels()[8]->onChangedSignalEmit(&edit, &at);

        ASSERT_TRUE(Save(first, "first"));
        // A bare name is saved as first.ini, and that file becomes the current template.
        EXPECT_EQ(CurrentPrintConfigPath, TemplatePath("first.ini"));
        EXPECT_EQ(first->Form()->le_PrintFilePath->text(), TemplatePath("first.ini"));
        const QByteArray firstBytes = m_dir.readFile("PrintConfig/first.ini");
        EXPECT_TRUE(firstBytes.contains("\n8=\"1,1.10000002,33.00000000,30.00000000,0.50000000,0.00000000,,,8\"\n"))
            << firstBytes.constData();
        PrintTemplate stored;
        // Loading the saved file gives the same template that the form produces, and the store's
        // current template matches it.
        LabelPrintConfig::Instance()->Load(stored);
        EXPECT_EQ(stored, first->TemplateFromForm());
        EXPECT_EQ(LabelPrintConfig::Instance()->Template(), stored);

        QRCodePrintSetting* second = NewEditor();
        // A new editor reads the current template; its largest index, 10, makes the next one 11.
        EXPECT_EQ(second->TemplateFromForm(), stored);
        EXPECT_EQ(second->NextLabelIndex(), 11);
        ASSERT_TRUE(Save(second, "second.ini"));
        // Saving the reloaded template gives the same bytes, so nothing drifts through a load and
        // a save at either dpi.
        EXPECT_EQ(m_dir.readFile("PrintConfig/second.ini"), firstBytes);
        delete first;
        delete second;
    }
}

// A text reaches the editor's items unchecked from their edit and from the
// template file it opens ("\x2010" there reads as U+2010). Save refuses what
// the file can't store before it asks for a file, naming the characters: those
// GB2312 has no bytes for, and those whose second byte (0x5C) Qt would read
// back as a backslash. What is saved is read back from a copy, not from Qt's
// memory of the file it wrote.
TEST_F(EditorTest, AnItemTextTheTemplateFileCannotHoldIsRefusedAtSaveNamingItsCharacters)
{
    const struct {
        const char* name;
        const char* given;   // the line of the template file the editor opens, or null
        const char* text;    // what an added item's text is edited to, or null
        const char* named;   // the characters the refusal names; null: saved
    } cases[] = {
        {"ö, which GB2312 has no bytes for", nullptr, "n\xC3\xB6te", "ö"},
        {"U+2010 (A9 5C) at the start", nullptr, "‐note", "‐"},
        {"乗 (81 5C) in the middle", nullptr, "no乗te", "乗"},
        {"several at the end, each named once", nullptr, "note‐誠‐", "‐誠"},
        {"an escape in the file, on a line kept as it is", "3,1,1,5,5,0,,/pics/\\x2010.png,8", nullptr, "‐"},
        {"ordinary Chinese", nullptr, "型号 产品标签", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CurrentPrintConfigPath.clear();
        if (c.given)
            UseTemplate({QString::fromUtf8(c.given)});
        QRCodePrintSetting* editor = NewEditor();
        if (c.text) {
            AddItem(editor, 0, [](Ui::AddCustomContentDlg* f) {
                f->le_Text->setText("note");
                f->le_FontSize->setText("2");
            });
            // The added text item's text is changed through an edit with font size 2, not through
            // the add dialog, the way an item's edit dialog would change it.
            LabelItemEditParam edit{0, 0, 2.0f, QString::fromUtf8(c.text), QString()};
            LabelItemCoordinate at{1.0f, 1.0f};
            editor->Labels().last()->onChangedSignalEmit(&edit, &at);
        }
        const QStringList lines = editor->TemplateFromForm().labels;
        m_hooks.boxes.clear();
        m_hooks.fileRequests.clear();
        // A save is tried in every case; whether it went through is read from the close timer.
        const bool saved = Save(editor, "tried.ini");
        if (!c.named) {
            EXPECT_TRUE(saved);
            EXPECT_TRUE(m_hooks.boxes.isEmpty()) << qPrintable(m_hooks.boxes.join("; "));
            ASSERT_TRUE(m_dir.writeFile("PrintConfig/copy.ini", m_dir.readFile("PrintConfig/tried.ini")));
            CurrentPrintConfigPath = TemplatePath("copy.ini");
            PrintTemplate read;
            EXPECT_TRUE(LabelPrintConfig::Instance()->Load(read));
            EXPECT_EQ(read.labels, lines);
            EXPECT_TRUE(read.labels.last().contains(QString::fromUtf8(c.text)));
            delete editor;
            continue;
        }
        const QString named = QString::fromUtf8(c.named);
        // The refusal quotes the first label line that holds the first named character, so that
        // line is looked up among the form's lines.
        const auto line =
            std::find_if(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(named[0]); });
        ASSERT_NE(line, lines.end());
        EXPECT_FALSE(saved);
        // The named characters are listed once each, in the order met, followed by the offending
        // line.
        EXPECT_EQ(m_hooks.boxes, QStringList(QString("error|A label item holds characters the template file (GB2312) "
                                                     "cannot store: \"%1\"\n%2").arg(named, *line)));
        EXPECT_TRUE(m_hooks.fileRequests.isEmpty()) << "no file is asked for";
        // A refused save writes no file.
        EXPECT_FALSE(QFile::exists(TemplatePath("tried.ini")));
        delete editor;
    }
}

TEST_F(EditorTest, NewItemsGetAnIndexAboveEveryLoadedOneAndNeverBelowSeven)
{
    const QString text = "0,1.00000000,2.00000000,10.00000000,3.00000000,2.00000000,t,,%1";
    struct Case {
        const char* name;
        QStringList lines;
        int next;
    };
    // The next index is one above the largest index on any line, including lines that give no
    // item, but never below 7. In the last case the line at INT_MAX does not raise it, and the
    // largest other index, 8, gives 9.
    const Case cases[] = {
        {"no lines", {}, 7},
        {"custom items with a gap", {text.arg(0), text.arg(7), text.arg(9)}, 10},
        {"no fixed items", {text.arg(8)}, 9},
        {"only low indexes", {text.arg(1), text.arg(2)}, 7},
        {"largest on a line that gives no item", {text.arg(7), "3,1,1,5,5,0,,/no/such/picture.png,15"}, 16},
        {"top of the range taken", {text.arg(INT_MAX), text.arg(7), text.arg(8)}, 9},
    };
    for (const Case& c : cases) {
        // Each case rewrites given.ini and builds a new editor from it.
        UseTemplate(c.lines);
        QRCodePrintSetting* editor = NewEditor();
        EXPECT_EQ(editor->NextLabelIndex(), c.next) << c.name;
        // The two added lines take next and next + 1, so the form's last two lines end with those
        // indexes.
        AddItem(editor, 1, [](Ui::AddCustomContentDlg* f) { f->le_LineWidth->setText("5.0"); f->le_LineHeight->setText("1.0"); });
        AddItem(editor, 1, [](Ui::AddCustomContentDlg* f) { f->le_LineWidth->setText("5.0"); f->le_LineHeight->setText("1.0"); });
        const QStringList lines = editor->TemplateFromForm().labels;
        ASSERT_GE(lines.size(), 2) << c.name;
        EXPECT_TRUE(lines[lines.size() - 2].endsWith("," + QString::number(c.next))) << c.name;
        EXPECT_TRUE(lines.last().endsWith("," + QString::number(c.next + 1))) << c.name;
        delete editor;
    }
}

TEST_F(EditorTest, LinesThatGiveNoItemAreWrittenBackUnchangedInTheirPlace)
{
    // Three lines give no item: a picture that does not exist, an unknown type 9, and a line at x
    // 99999 mm. The first and last lines give the two items, at 7 and 11.
    const QStringList given = {
        "0,1.00000000,2.00000000,10.00000000,3.00000000,2.00000000,hello,,7",
        "3,1,1,5,5,0,,/no/such/picture.png,8",
        "9,1,1,5,5,0,,,9",
        "1,99999,1,5,5,0,,,10",
        "1,5.00000000,6.00000000,20.00000000,0.50000000,0.00000000,,,11",
    };
    UseTemplate(given);
    QRCodePrintSetting* editor = NewEditor();
    EXPECT_EQ(Types(editor->Labels()), QStringList({"0/7", "1/11"}));
    // The largest index, 11, sets the next one at 12, even though indexes 8 to 10 gave no item.
    EXPECT_EQ(editor->NextLabelIndex(), 12);
    ASSERT_TRUE(Save(editor, "again.ini"));
    PrintTemplate saved;
    LabelPrintConfig::Instance()->Load(saved);
    ASSERT_EQ(saved.labels.size(), 5);
    // The text item is written back from the item itself, so only the start and end of its line
    // are checked.
    EXPECT_TRUE(saved.labels[0].startsWith("0,1.00000000,2.00000000,")) << qPrintable(saved.labels[0]);
    EXPECT_TRUE(saved.labels[0].endsWith(",2.00000000,hello,,7")) << qPrintable(saved.labels[0]);
    // The four other lines keep their exact text and their place.
    EXPECT_EQ(saved.labels.mid(1), given.mid(1));
}

TEST_F(EditorTest, DeleteRemovesOnlyTheItemThatAskedAndFreesItAfterItsMenu)
{
    const QString line = "1,%1.00000000,2.00000000,5.00000000,1.00000000,0.00000000,,,%2";
    // Two lines share index 9, so a deletion must pick its item by identity, not by index.
    UseTemplate({"5,3,0,20,20,0,,,0", "0,3,21,20,3,2,SN:1,,1", line.arg(1).arg(9), line.arg(2).arg(9),
                 line.arg(3).arg(10)});
    QRCodePrintSetting* editor = NewEditor();
    editor->show();
    QList<CustomLabel*> items = editor->Labels();
    ASSERT_EQ(Types(items), QStringList({"5/0", "0/1", "1/9", "1/9", "1/10"}));

    // The SN text offers no menu; the others do.
    for (CustomLabel* item : items)
        RightClick(item);
    // Five items but four menus: the SN text at index 1 offers none.
    EXPECT_EQ(m_hooks.menus, 4);

    // Chosen inside the menu's own loop, as a click there would.
    QPointer<CustomLabel> first = items[2];
    // The hook triggers Delete inside the menu, as a click in the menu's own loop would, and
    // returns that action as the one chosen.
    m_hooks.onMenu = [](QMenu* menu) {
        EXPECT_EQ(menu->actions().size(), 1);
        EXPECT_EQ(menu->actions().first()->text(), "Delete Record");
        menu->actions().first()->trigger();
        return menu->actions().first();
    };
    RightClick(first);
    // Right after its menu returns, the deleted item is still alive: hidden and out of the list,
    // but not yet freed.
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(first->isHidden());
    EXPECT_EQ(Types(editor->Labels()), QStringList({"5/0", "0/1", "1/9", "1/10"}));
    // The other index-9 item stays, now at position 2.
    EXPECT_EQ(editor->Labels()[2], items[3]);
    // A fixed item can go too: the QR code.
    RightClick(items[0]);
    // Running the deferred deletes frees the first deleted item.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());

    const QStringList lines = editor->TemplateFromForm().labels;
    // Five lines minus the two deleted items leave the SN text and the lines at x 2 and x 3.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[1].startsWith("1,2.00000000,2.00000000,")) << qPrintable(lines[1]);
    EXPECT_TRUE(lines[2].endsWith(",10"));
}

TEST_F(EditorTest, HiddenStationItemsStayInTheSavedTemplate)
{
    QRCodePrintSetting* editor = NewEditor();
    const QStringList before = editor->TemplateFromForm().labels;
    // Hiding the MAC hides its text (item 5) and its barcode (item 6) once the refresh applies the
    // checkbox.
    editor->Form()->ckb_showMac->setChecked(false);
    editor->Form()->btn_RefreshPreview->click();
    const QList<CustomLabel*> items = editor->Labels();
    for (int i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i]->isHidden(), i == 5 || i == 6) << i;
    // Hidden items keep their lines, so the saved template does not change.
    EXPECT_EQ(editor->TemplateFromForm().labels, before);

    editor->Form()->ckb_showEnglish->setChecked(true);
    editor->Form()->ckb_supportJumoAPP->setChecked(true);
    editor->Form()->le_QRCodeWidth->setText("25.0");
    editor->Form()->btn_RefreshPreview->click();
    // The English texts carry a space after the colon, and the identify code is labelled "PIN".
    EXPECT_EQ(items[1]->text(), "SN: 2023080112345678");
    EXPECT_EQ(items[3]->text(), "PIN: 508316");
    // 25 mm at 10 pixels per millimetre.
    EXPECT_EQ(items[0]->size(), QSize(250, 250));
    EXPECT_EQ(DecodeImage(WithQuietZone(items[0]->pixmap(Qt::ReturnByValue).toImage()), "QR-Code"),
              QStringList({QRCodePrintSetting::SampleAppPayload()}));
    EXPECT_EQ(QRCodePrintSetting::SampleAppPayload(),
              "http://app.vantrel.example/client/goappurl.php?v=1&q.php?s=bind://v1@type3:2023080112345678:508316");
}

TEST_F(EditorTest, PrintModeShowsTheGapOnlyForDoubleColumns)
{
    // Print mode 0 is set by rewriting the template bytes, since TemplateBytes always writes mode
    // 1.
    m_dir.writeFile("PrintConfig/single.ini",
                    TemplateBytes({"5,3,0,25,25,0,,,0"}).replace("iPrintMode=1", "iPrintMode=0"));
    CurrentPrintConfigPath = TemplatePath("single.ini");
    QRCodePrintSetting* editor = NewEditor();
    const Ui::QRCodePrintSetting* f = editor->Form();
    EXPECT_EQ(f->cmb_PrintMode->currentIndex(), 0);
    EXPECT_TRUE(f->le_PrintPaperSpacing->isHidden());
    EXPECT_TRUE(f->lb_PrintPaperSpacing->isHidden());
    // The QR size shown on the form comes from the template's QR line, 25 mm, not from the default
    // of 20.
    EXPECT_EQ(f->le_QRCodeWidth->text(), "25.0");
    // Changing the mode shows or hides the gap field at once, without a refresh.
    f->cmb_PrintMode->setCurrentIndex(1);
    EXPECT_FALSE(f->le_PrintPaperSpacing->isHidden());
    f->cmb_PrintMode->setCurrentIndex(0);
    EXPECT_TRUE(f->le_PrintPaperSpacing->isHidden());
}

TEST_F(EditorTest, OpeningATemplateMakesItCurrentAndCancelKeepsTheOldOne)
{
    UseTemplate({"1,1.00000000,2.00000000,5.00000000,1.00000000,0.00000000,,,7"});
    const QString given = CurrentPrintConfigPath;
    m_dir.writeFile("PrintConfig/other.ini", TemplateBytes({"5,3,0,25,25,0,,,0", "1,1,2,5,1,0,,,12"}));
    QRCodePrintSetting* editor = NewEditor();

    // No answer is queued, so the open is cancelled and both the path and the items stay as they
    // were.
    editor->Form()->btn_LoadConfigFile->click();   // cancelled
    ASSERT_EQ(m_hooks.fileRequests.size(), 1);
    const FileDialogHook::Request& r = m_hooks.fileRequests[0];
    EXPECT_EQ(r.mode, FileDialogHook::Mode::Open);
    EXPECT_EQ(r.caption, "select print config file");
    // The dialog starts in the app directory's PrintConfig folder, given with a trailing slash.
    EXPECT_EQ(r.dir, m_dir.path() + "/PrintConfig/");
    EXPECT_EQ(r.filter, "*ini");
    EXPECT_EQ(CurrentPrintConfigPath, given);
    EXPECT_EQ(Types(editor->Labels()), QStringList({"1/7"}));

    m_hooks.fileAnswers << TemplatePath("other.ini");
    // Opening reloads the form from the chosen file; its largest index, 12, makes the next one 13.
    editor->Form()->btn_LoadConfigFile->click();
    EXPECT_EQ(CurrentPrintConfigPath, TemplatePath("other.ini"));
    EXPECT_EQ(editor->Form()->le_PrintFilePath->text(), TemplatePath("other.ini"));
    EXPECT_EQ(Types(editor->Labels()), QStringList({"5/0", "1/12"}));
    EXPECT_EQ(editor->Form()->le_QRCodeWidth->text(), "25.0");
    EXPECT_EQ(editor->NextLabelIndex(), 13);
    // The store's current template becomes the opened file's two lines.
    EXPECT_EQ(LabelPrintConfig::Instance()->Template().labels.size(), 2);
}

TEST_F(EditorTest, ALegacyTemplateThatFailsToLoadShowsTheStoreBox)
{
    // The second line has three fields instead of nine, which the store refuses while loading; the
    // box appears while the editor is built.
    ASSERT_TRUE(m_dir.writeFile("PrintConfig/old.ini", "[LABELS]\niSize=2\n0=\"0,1,2,3,4,5,t,,1\"\n1=\"0,1,2\"\n"));
    CurrentPrintConfigPath = TemplatePath("old.ini");
    QRCodePrintSetting* editor = NewEditor();
    EXPECT_TRUE(m_hooks.boxes.contains("error|moudle file's label field number is error"))
        << qPrintable(m_hooks.boxes.join("; "));
    delete editor;
}

TEST_F(EditorTest, SaveAddsTheSuffixAndClosesLaterNotifyingTheOwner)
{
    QRCodePrintSetting* editor = NewEditor();
    editor->show();
    // Shown first, so that the close has a visible window to hide.
    ASSERT_TRUE(Save(editor, "plain"));
    ASSERT_EQ(m_hooks.fileRequests.size(), 1);
    EXPECT_EQ(m_hooks.fileRequests[0].mode, FileDialogHook::Mode::Save);
    EXPECT_EQ(m_hooks.fileRequests[0].caption, "save print config file");
    EXPECT_EQ(m_hooks.fileRequests[0].dir, m_dir.path() + "/PrintConfig/");
    EXPECT_EQ(CurrentPrintConfigPath, TemplatePath("plain.ini"));
    // The editor closes one second after a successful save, not at once.
    EXPECT_EQ(editor->findChild<QTimer*>("closeTimer")->interval(), 1000);
    // The close by the timer and the close event each notify the owner.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_owner.closes == 2; }, 10000)) << m_owner.closes;
    EXPECT_FALSE(editor->isVisible());

    // A name that already has a suffix keeps it; only a bare name gains ".ini".
    ASSERT_TRUE(Save(editor, "label.txt"));
    EXPECT_EQ(CurrentPrintConfigPath, TemplatePath("label.txt"));
    m_hooks.fileRequests.clear();
    // No answer is queued, so this save is cancelled and the current path stays.
    editor->Form()->btn_QRCodeSettingSave->click();   // cancelled
    EXPECT_EQ(CurrentPrintConfigPath, TemplatePath("label.txt"));
}

TEST_F(EditorTest, ASaveThatFailsKeepsTheEditorOpenAndTheFormerTemplate)
{
    UseTemplate({});
    const QString former = CurrentPrintConfigPath;
    // A plain file sits where a folder is needed, so plainfile/label.ini cannot be created.
    m_dir.writeFile("plainfile", "x");
    QRCodePrintSetting* editor = NewEditor();
    editor->show();
    m_hooks.fileAnswers << m_dir.file("plainfile/label.ini");
    editor->Form()->btn_QRCodeSettingSave->click();
    // The failed write leaves the former template current, the close timer stopped and the editor
    // shown.
    EXPECT_EQ(CurrentPrintConfigPath, former);
    EXPECT_FALSE(editor->findChild<QTimer*>("closeTimer")->isActive());
    ASSERT_EQ(m_hooks.boxes.size(), 1);
    EXPECT_TRUE(m_hooks.boxes[0].startsWith("error|")) << qPrintable(m_hooks.boxes[0]);
    EXPECT_TRUE(editor->isVisible());
}

// A station controller builds one editor that it never shows; its owner has no
// onPrintConfigClose() slot.
TEST_F(EditorTest, AnyWidgetCanOwnAHiddenEditor)
{
    UseTemplate({"5,3,0,20,20,0,,,0", "0,1,2,10,3,2,note,,7"});
    QWidget plainOwner;
    QStringList warnings;
    // Only a capture-less lambda converts to QtMessageHandler, so the list is reached through a
    // static pointer, which is reset before the list goes out of scope.
    static QStringList* sink = nullptr;
    sink = &warnings;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        // Debug messages are ignored; any other message fails the test.
        if (type != QtDebugMsg && sink)
            *sink << text;
    });
    auto* editor = new QRCodePrintSetting(&plainOwner, &m_printer);
    EXPECT_EQ(editor->parent(), &plainOwner);
    // Building the editor does not show it.
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(Types(editor->Labels()), QStringList({"5/0", "0/7"}));
    editor->show();
    editor->close();
    // Events queued by the close are handled while the handler is still collecting.
    QCoreApplication::processEvents();
    qInstallMessageHandler(previous);
    sink = nullptr;
    EXPECT_TRUE(warnings.isEmpty()) << qPrintable(warnings.join("; "));
    EXPECT_TRUE(m_hooks.boxes.isEmpty());
}

TEST_F(EditorTest, TestPrintOfASavedTemplateReadsBack)
{
    {
        QRCodePrintSetting* editor = NewEditor();
        // Single-column mode, saved as print.ini, so the second editor starts from that file.
        editor->Form()->cmb_PrintMode->setCurrentIndex(0);
        ASSERT_TRUE(Save(editor, "print.ini"));
        delete editor;
    }
    QRCodePrintSetting* editor = NewEditor();
    editor->Form()->btn->click();
    QString error;
    QImage page = m_print->LastPage(&error);
    ASSERT_FALSE(page.isNull()) << qPrintable(error);
    EXPECT_TRUE(m_hooks.boxes.isEmpty()) << qPrintable(m_hooks.boxes.join("; "));
    // The media is named in whole points: 40 mm is about 113.39 points, rounded to 113.
    EXPECT_EQ(m_print->Jobs().back().doc.media, "Custom.113x113");
    // Traced: round(40 * 72 / 25.4) = 113 points, and 113 * 300 / 72 gives about 470.8 pixels at
    // the fake printer's 300 dpi; one pixel of rounding is allowed.
    EXPECT_NEAR(page.width(), std::round(40 * 72 / 25.4) * 300 / 72, 1);   // whole points of the PDF page
    EXPECT_EQ(DecodeImage(WithQuietZone(page), "QR-Code"), QStringList({QRCodePrintSetting::SampleBindText()}));
    // Sixteen digits in 24 mm get one dot per module at 300 dpi, and read back.
    QStringList barcodes = DecodeImage(WithQuietZone(page), "CODE-128");
    // Sorting makes the check independent of where each barcode sits on the page.
    barcodes.sort();
    EXPECT_EQ(barcodes, QStringList({"027c41af0a3f", "2023080112345678"}));
    // The test print touches neither the file nor the current path.
    EXPECT_EQ(CurrentPrintConfigPath, TemplatePath("print.ini"));

    // Turning on the app option changes the printed QR content without a refresh or a save.
    editor->Form()->ckb_supportJumoAPP->setChecked(true);
    editor->Form()->btn->click();
    page = m_print->LastPage(&error);
    EXPECT_EQ(DecodeImage(WithQuietZone(page), "QR-Code"), QStringList({QRCodePrintSetting::SampleAppPayload()}));

    // From here on the fake print system refuses jobs, giving this reason.
    m_print->SetRefusal("the printer is not accepting jobs");
    editor->Form()->btn->click();
    EXPECT_EQ(m_hooks.boxes, QStringList{"error|The test label could not be printed:\nthe printer is not accepting jobs"});
    // The refused print adds no job: only the two earlier test prints are recorded.
    EXPECT_EQ(m_print->Jobs().size(), 2u);
}

}  // namespace

#include "QRCodePrintSettingTest.moc"
