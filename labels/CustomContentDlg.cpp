/*
 * Holds the form logic that the label item dialogs share. InitFields stores the widget set and
 * hides every row, then shows the item type's rows, widens the captions and installs the
 * validators. On OK a derived dialog calls CheckInput, which runs the required, range, storability
 * and position checks in that order and stops at the first message, then calls ReadValues to turn
 * the shown fields into a LabelItemEditParam. The checks skip hidden or disabled fields, so the
 * visibility that InitFields sets decides what is validated.
 */
#include "CustomContentDlg.h"

#include "FileDialogHook.h"
#include "LabelLine.h"
#include "LabelPrintConfig.h"
#include "ModalHook.h"
#include "TextFit.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegExpValidator>

#include <utility>
#include <vector>

// Matches "0.3" to "0.9", "1.0" to "89.9" with exactly one decimal, or "90"; "90.0" or a bare "5"
// does not match as a whole.
const char* const CustomContentDlg::SizePattern = "[0][.][3-9]|[1-9][.][0-9]|[1-8][0-9][.][0-9]|90";
// Font size: "1.0" to "4.9" with one decimal, or "5".
const char* const CustomContentDlg::FontSizePattern = "[1-4][.][0-9]|[5]";
const char* const CustomContentDlg::BarcodePattern = "[0-9a-zA-Z]{1,20}";
// One or two digits, a dot and one digit, e.g. "12.5"; the pattern itself sets no upper bound.
const char* const CustomContentDlg::PositionPattern = "[0-9]{1,2}[.][0-9]";

namespace {

// What a size field takes, in millimetres, and the text that says so.
struct Range {
    const char* text = nullptr;
    float min = 0;
    float max = 0;
};

const Range kWidthRange{"Allowed width: 0.3 to 90.0 mm", 0.3f, 90.0f};
const Range kHeightRange{"Allowed height: 0.3 to 90.0 mm", 0.3f, 90.0f};
const Range kFontRange{"Allowed font size: 1.0 to 5.0 mm", 1.0f, 5.0f};

// A field, the message shown when it fails, and, for size fields, the range appended to that
// message.
struct Required {
    QLineEdit* edit;
    const char* message;
    Range range = {};
};

// A field the operator can change: a disabled one holds what the station
// fills in, and a value the operator can't mend must not stop OK.
bool IsChecked(const QLineEdit* edit)
{
    return !edit->isHidden() && edit->isEnabled();
}

// The item types whose form shows width and height instead of text and font size.
bool IsSized(int type)
{
    return type == LabelLine::HorizontalLine || type == LabelLine::VerticalLine || type == LabelLine::Picture
           || type == LabelLine::Barcode;
}

}  // namespace

CustomContentDlg::CustomContentDlg(int type, QWidget* parent)
    : QDialog(parent)
    , m_iType(type)
{
}

QString CustomContentDlg::Tr(const char* text) const
{
    // metaObject() is virtual, so the translation context is the class name of the dialog actually
    // built.
    return QCoreApplication::translate(metaObject()->className(), text);
}

void CustomContentDlg::InitFields(const Fields& f, bool withPosition)
{
    // Both members are stored first because ShowTypeFields, FitCaptions and InstallValidators read
    // them.
    m_fields = f;
    m_bWithPosition = withPosition;
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    for (QWidget* w : std::vector<QWidget*>{f.lbWidth, f.leWidth, f.lbHeight, f.leHeight, f.lbText, f.leText,
                                            f.lbFontSize, f.leFontSize, f.lbPicturePath, f.lePicturePath,
                                            f.btnBrowse, f.lbBarCode, f.leBarCode, f.lbPosX, f.lePosX,
                                            f.lbPosY, f.lePosY})
        w->hide();
    // Hiding every row first means only the type's rows end up visible, whatever the form showed
    // before.
    ShowTypeFields();
    // Captions are fitted after visibility is set, and hidden rows are fitted too, so every pair
    // is adjusted alike.
    FitCaptions();
    InstallValidators();
    connect(f.btnCancle, SIGNAL(clicked()), this, SLOT(onCancleBtnClicked()));
    connect(f.btnBrowse, SIGNAL(clicked()), this, SLOT(onBrowseBtnClicked()));
    f.btnOk->setFocus();
}

void CustomContentDlg::FitCaptions()
{
    const Fields& f = m_fields;
    const std::pair<QLabel*, QLineEdit*> rows[] = {
        {f.lbWidth, f.leWidth},         {f.lbHeight, f.leHeight},   {f.lbText, f.leText},
        {f.lbFontSize, f.leFontSize},   {f.lbPicturePath, f.lePicturePath}, {f.lbBarCode, f.leBarCode},
        {f.lbPosX, f.lePosX},           {f.lbPosY, f.lePosY}};
    for (const auto& [caption, field] : rows)
        TextFit::GrowBefore(caption, field);
}

void CustomContentDlg::ShowTypeFields()
{
    const Fields& f = m_fields;
    std::vector<QWidget*> shown;
    if (m_iType == LabelLine::Text)
        shown = {f.lbText, f.leText, f.lbFontSize, f.leFontSize};
    // This is an assignment, not an insert: a sized type starts its list here, and Picture or
    // Barcode then append their own rows.
    if (IsSized(m_iType))
        shown = {f.lbWidth, f.leWidth, f.lbHeight, f.leHeight};
    if (m_iType == LabelLine::Picture)
        shown.insert(shown.end(), {f.lbPicturePath, f.lePicturePath, f.btnBrowse});
    if (m_iType == LabelLine::Barcode)
        shown.insert(shown.end(), {f.lbBarCode, f.leBarCode});
    if (m_bWithPosition)
        shown.insert(shown.end(), {f.lbPosX, f.lePosX, f.lbPosY, f.lePosY});
    for (QWidget* w : shown)
        w->show();
}

void CustomContentDlg::InstallValidators()
{
    // Each validator is parented to the dialog, so it lives as long as the dialog; an empty
    // placeholder leaves the edit's own placeholder in place.
    const auto install = [this](QLineEdit* edit, const char* pattern, const QString& placeholder) {
        edit->setValidator(new QRegExpValidator(QRegExp(pattern, Qt::CaseSensitive), this));
        if (!placeholder.isEmpty())
            edit->setPlaceholderText(placeholder);
    };
    install(m_fields.leWidth, SizePattern, ">0.3");
    install(m_fields.leHeight, SizePattern, ">0.3");
    install(m_fields.leFontSize, FontSizePattern, "1.0-5.0");
    install(m_fields.leBarCode, BarcodePattern, QString());
    if (m_bWithPosition) {
        install(m_fields.lePosX, PositionPattern, "<base width");
        install(m_fields.lePosY, PositionPattern, "<base height");
    }
}

bool CustomContentDlg::CheckInput()
{
    // The order matters: only the first failing check shows a box, so an empty field is reported
    // before a range or comma problem in another field.
    return CheckRequired() && CheckRanges() && CheckStorable() && CheckPosition();
}

bool CustomContentDlg::CheckRequired()
{
    const Fields& f = m_fields;
    std::vector<Required> required;
    if (m_iType == LabelLine::Text)
        required = {{f.leText, "Text cannot be empty"}, {f.leFontSize, "Font size cannot be empty", kFontRange}};
    if (IsSized(m_iType))
        required = {{f.leHeight, "Height cannot be empty", kHeightRange},
                    {f.leWidth, "Width cannot be empty", kWidthRange}};
    if (m_iType == LabelLine::Picture)
        required.push_back({f.lePicturePath, "Image path cannot be empty"});
    if (m_iType == LabelLine::Barcode)
        required.push_back({f.leBarCode, "Text cannot be empty"});
    for (const Required& r : required) {
        if (IsChecked(r.edit) && r.edit->text().isEmpty()) {
            // Example: an empty font size shows "Font size cannot be empty", a newline, then
            // "Allowed font size: 1.0 to 5.0 mm", each translated separately.
            ShowMessage(r.range.text ? Tr(r.message) + "\n" + Tr(r.range.text) : Tr(r.message));
            return false;
        }
    }
    return true;
}

bool CustomContentDlg::CheckRanges()
{
    // A value the validator lets through unfinished ("0", "0.") reads as a number out of range.
    const Fields& f = m_fields;
    std::vector<Required> sized;
    if (m_iType == LabelLine::Text)
        sized = {{f.leFontSize, nullptr, kFontRange}};
    if (IsSized(m_iType))
        sized = {{f.leHeight, nullptr, kHeightRange}, {f.leWidth, nullptr, kWidthRange}};
    constexpr float kSlack = 0.001f;   // the edits hold one decimal
    for (const Required& r : sized) {
        if (!IsChecked(r.edit))
            continue;
        const float value = r.edit->text().toFloat();
        // The test is written negated, so a NaN also fails; values within 0.001 of a bound pass.
        if (!(value >= r.range.min - kSlack && value <= r.range.max + kSlack)) {
            ShowMessage(Tr(r.range.text));
            return false;
        }
    }
    return true;
}

bool CustomContentDlg::CheckStorable()
{
    const Fields& f = m_fields;
    // A template line has no quoting: a comma would split the field.
    const std::vector<Required> stored = {{f.leText, "Text cannot contain a comma"},
                                          {f.lePicturePath, "Image path cannot contain a comma"},
                                          {f.leBarCode, "Barcode content cannot contain a comma"}};
    // Commas are tested in every field before any encoding test, so a comma is reported first even
    // when another field holds unstorable characters.
    for (const Required& r : stored) {
        if (IsChecked(r.edit) && !LabelLine::IsStorableField(r.edit->text())) {
            ShowMessage(Tr(r.message));
            return false;
        }
    }
    // Named, so that the operator knows which characters to replace: the file
    // would write some as "?" and read others back as different characters.
    const std::vector<Required> encodable = {
        {f.leText, "Text holds characters a template file (GB2312) cannot store: \"%1\""},
        {f.lePicturePath, "Image path holds characters a template file (GB2312) cannot store: \"%1\""},
        {f.leBarCode, "Barcode content holds characters a template file (GB2312) cannot store: \"%1\""}};
    for (const Required& r : encodable) {
        if (!IsChecked(r.edit))
            continue;
        const QString unstorable = LabelPrintConfig::UnstorableCharacters(r.edit->text());
        if (!unstorable.isEmpty()) {
            // %1 receives the characters that LabelPrintConfig::UnstorableCharacters names, at
            // most eight of them.
            ShowMessage(Tr(r.message).arg(unstorable));
            return false;
        }
    }
    return true;
}

bool CustomContentDlg::CheckPosition()
{
    if (!m_bWithPosition)
        return true;
    for (const Required& r : std::vector<Required>{{m_fields.lePosX, "coordinate X cannot be empty"},
                                                  {m_fields.lePosY, "coordinate Y cannot be empty"}}) {
        // Only emptiness is tested here; the validator limits the form, and no value is compared
        // with the base size.
        if (r.edit->text().isEmpty()) {
            ShowMessage(Tr(r.message));
            return false;
        }
    }
    return true;
}

void CustomContentDlg::ShowMessage(const QString& text)
{
    // No standard button is given, so the only button is the translated "ok" added next, with the
    // accept role.
    QMessageBox box(QMessageBox::Information, Tr("error"), text, QMessageBox::NoButton, this,
                    Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box.addButton(Tr("ok"), QMessageBox::AcceptRole);
    ModalHook::Exec(&box);
}

LabelItemEditParam CustomContentDlg::ReadValues() const
{
    const Fields& f = m_fields;
    LabelItemEditParam p;
    if (m_iType == LabelLine::Text) {
        p.text = f.leText->text();
        p.fontSize = f.leFontSize->text().toFloat();
    }
    if (IsSized(m_iType)) {
        p.width = f.leWidth->text().toFloat();
        p.height = f.leHeight->text().toFloat();
    }
    if (m_iType == LabelLine::Picture)
        p.picturePath = f.lePicturePath->text();
    // A barcode's content goes into text, the same member that a Text item uses.
    if (m_iType == LabelLine::Barcode)
        p.text = f.leBarCode->text();
    return p;
}

void CustomContentDlg::onCancleBtnClicked()
{
    close();
}

void CustomContentDlg::onBrowseBtnClicked()
{
    const QString path = FileDialogHook::GetOpenFileName(this, Tr("picture"), QString(), "Images (*.png  *.jpg)");
    // An empty result leaves the current path unchanged.
    if (!path.isEmpty())
        m_fields.lePicturePath->setText(path);
}
