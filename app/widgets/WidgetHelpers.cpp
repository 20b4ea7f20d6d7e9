/*
 * Small widget helpers: the screen's size, red status text, a bold font in a given colour, push
 * buttons skinned with images from the application's Skin folder, and clearing the minimised flag
 * of a hidden window before it is shown.
 */
#include "WidgetHelpers.h"

#include "AppGlobals.h"
#include "ScreenArea.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

void GetScreenGeometry(int& width, int& height)
{
    const QRect screen = ScreenArea::Geometry();
    width = screen.width();
    height = screen.height();
}

void ShowTipsText(QLabel* tips, const QString& text)
{
    if (!tips)
        return;
    QPalette palette = tips->palette();
    // Setting every colour group keeps the text red while the window is inactive or disabled.
    palette.setColor(QPalette::All, QPalette::WindowText, Qt::red);
    tips->setPalette(palette);
    tips->setText(text);
}

void SetWidgetFont(QWidget* widget, const QColor& color, int pixelSize)
{
    if (!widget)
        return;
    QFont font = widget->font();
    font.setPixelSize(pixelSize);
    // 75 is QFont::Bold on Qt 5's weight scale.
    font.setWeight(75);
    widget->setFont(font);
    QPalette palette = widget->palette();
    palette.setBrush(QPalette::All, QPalette::WindowText, QBrush(color, Qt::SolidPattern));
    widget->setPalette(palette);
}

QString ButtonSkinStyle(const QString& skinDir, const QString& normal, const QString& pressed, const QString& hover)
{
    // Names are joined straight onto skinDir, so it must end with a separator; pressed without
    // hover falls back to the normal image.
    return QStringLiteral("QPushButton {border-image:url(") + skinDir + normal +
           QStringLiteral("); font-size:12px;} QPushButton:hover:pressed {border-image:url(") + skinDir + pressed +
           QStringLiteral(");font-size:12px;} QPushButton:hover:!pressed {border-image:url(") + skinDir + hover +
           QStringLiteral(");font-size:12px;} ");
}

void SetButtonSkin(QPushButton* button, const QString& normal, const QString& pressed, const QString& hover)
{
    if (!button)
        return;
    button->setStyleSheet(ButtonSkinStyle(AppDirPath() + "/Skin/", normal, pressed, hover));
    // The button never takes keyboard focus, by click or by tab.
    button->setFocusPolicy(Qt::NoFocus);
}

void DropMinimisedState(QWidget* window)
{
    // Only the minimised flag is dropped; maximised or full-screen flags stay.
    if (window && window->isHidden() && window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
}
