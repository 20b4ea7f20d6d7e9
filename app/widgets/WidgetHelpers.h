#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

void GetScreenGeometry(int& width, int& height);
void SetWidgetFont(QWidget* widget, const QColor& color, int pixelSize);
// A settings dialog's status line: the text in red on every colour group.
void ShowTipsText(QLabel* tips, const QString& text);
void SetButtonSkin(QPushButton* button, const QString& normal, const QString& pressed, const QString& hover);
// The style sheet SetButtonSkin applies.
QString ButtonSkinStyle(const QString& skinDir, const QString& normal, const QString& pressed, const QString& hover);
// Called right before a hidden top-level window is shown again. A window that
// the window manager took off the screen with the main window (it iconifies a
// window with its transients) and that the station then hid keeps the
// minimised state Qt read from the window manager; shown with it, the window
// asks to be mapped iconic, and a window manager that iconifies a window's
// whole family (openbox) takes the main window down with it, at every restore.
void DropMinimisedState(QWidget* window);
