/*
 * Computes where the main window puts its title bar, left column and right area from the stored
 * screen size and the window's size, then lets the Fit methods enlarge places for what the texts
 * measure. Compute must run first: each Fit method reads the rectangles it set and moves only its
 * own group. FitTitleBar sets login, company name, title and titleBarBottom; FitLeftColumn sets
 * the four column panels; FitManualPanel sets the manual panel and the video window. ScreenFactors
 * turns the window's DPI into the label designer's scales, counting a missing value as 96.
 */
#include "MainLayout.h"

MainLayout MainLayout::Compute(int W, int H, int w, int h)
{
    MainLayout l;
    // Buttons are 25-pixel squares stepping left by 35: for w = 1920, close at x 1895, minimise
    // 1860, config 1825, quit 1790.
    l.close = QRect(w - 25, 0, 25, 25);
    l.minimize = QRect(w - 60, 0, 25, 25);
    l.systemConfig = QRect(w - 95, 0, 25, 25);
    l.quit = QRect(w - 130, 0, 25, 25);
    l.login = QRect(w / 2 + 5, 0, 200, 25);
    // For w = 1920 the notice starts at 1175 and is 1920 - 960 - 355 = 605 wide, ending at 1780,
    // 10 pixels left of the quit button.
    l.upgradeTips = QRect(w / 2 + 215, 0, w - w / 2 - 355, 30);
    l.companyName = QRect(w / 2 - 380, 0, 375, 25);
    l.titleLogo = QPoint(5, 7);
    l.title = QRect(152, 22, 250, 25);
    // QRect::bottom is top + height - 1, so the notice's bottom 29 gives 30, the first row below
    // it.
    l.titleBarBottom = l.upgradeTips.bottom() + 1;

    // Left column.
    const int columnWidth = W / 4;
    // For H = 1000 the controller is 400 - 40 = 360 high from y 72, and the device table starts at
    // 474.
    l.controller = QRect(2, 72, columnWidth, (2 * H) / 5 - 40);
    int y = (2 * H) / 5 + 74;
    l.deviceTable = QRect(2, y, columnWidth, H / 5);
    y = y + H / 5 + 2;
    // The Wi-Fi panel takes what the table and the information panel leave, 22 pixels above the
    // window's bottom: with H = h = 1000, y = 676 and the height is 1000 - 200 - 676 - 22 = 102.
    const int wifiHeight = h - H / 5 - y - 22;
    l.wifiPanel = QRect(2, y, columnWidth, wifiHeight);
    l.infoPanel = QRect(2, y + wifiHeight + 2, columnWidth, H / 5);

    // Right area.
    const int x = W / 4 + 24;
    const int rightWidth = w - (x + 10);
    // The video window ends at h - H/4 - 3, two rows above the manual panel's top.
    l.videoWindow = QRect(x, 32, rightWidth, h - H / 4 - 34);
    l.manualPanel = QRect(x, h - H / 4, rightWidth, H / 4);
    return l;
}

void MainLayout::FitTitleBar(const TitleBarNeeds& needs)
{
    constexpr int kGap = 5;   // between neighbouring texts, as the form spaces them
    // The login box grows toward its need but not past 5 pixels before the notice, and never below
    // the form's size.
    const int loginRoom = upgradeTips.left() - kGap - login.left();
    login.setSize(QSize(qMax(login.width(), qMin(needs.login.width(), loginRoom)),
                        qMax(login.height(), needs.login.height())));

    const int nameRight = companyName.right();
    // The right edge stays; the left edge moves left to fit the name, but not within 5 pixels of
    // the logo's right edge.
    const int nameLeft = qMax(needs.logoRight + 1 + kGap,
                              qMin(companyName.left(), nameRight + 1 - needs.companyName.width()));
    companyName = QRect(nameLeft, companyName.top(), nameRight + 1 - nameLeft,
                        qMax(companyName.height(), needs.companyName.height()));

    // The company name's line is centred in its box, the title's lines sit at
    // the bottom of its box: the boxes overlap by design, the lines must not.
    title.setSize(title.size().expandedTo(needs.title));
    const int nameTextLeft = qMax(companyName.left(), nameRight + 1 - needs.companyName.width());
    const int nameTextHeight = qMin(needs.companyName.height(), companyName.height());
    const int nameTextBottom = companyName.top() + (companyName.height() - nameTextHeight) / 2 + nameTextHeight - 1;
    const int titleTextTop = title.bottom() + 1 - needs.title.height();
    // The title moves down only when the name's text overlaps it horizontally and reaches its
    // first text line, and then just below that line.
    if (nameTextLeft <= title.right() && nameTextBottom >= titleTextTop)
        title.translate(0, nameTextBottom + 1 - titleTextTop);
    // The title bar's bottom only grows.
    titleBarBottom = qMax(titleBarBottom, qMax(login.bottom(), companyName.bottom()) + 1);
}

void MainLayout::FitLeftColumn(const LeftColumnNeeds& needs)
{
    // The controller grows at most to 2 pixels above the device table and never shrinks.
    const int controllerRoom = deviceTable.top() - 2 - controller.top();
    controller.setHeight(qMax(controller.height(), qMin(needs.controller, controllerRoom)));

    // The three lower panels share the column from the table's top to the
    // information panel's bottom, 2 pixels apart.
    const int top = deviceTable.top();
    // The 4 pixels are the two 2-pixel gaps between the three panels.
    const int shared = infoPanel.bottom() + 1 - top - 4;
    int wifi = qMax(wifiPanel.height(), needs.wifiPanel);
    int info = qMax(infoPanel.height(), needs.infoPanel);
    // The information panel goes compact first; the Wi-Fi panel goes compact only if the table is
    // still short.
    if (shared - wifi - info < needs.deviceTable)
        info = qMax(infoPanel.height(), needs.infoPanelCompact);
    if (shared - wifi - info < needs.deviceTable)
        wifi = qMax(wifiPanel.height(), needs.wifiPanelCompact);
    // When even the compact heights leave too little, the table gets what remains, never below 0.
    deviceTable.setHeight(qMax(0, shared - wifi - info));
    // bottom() + 3 leaves two free rows, since bottom() is the last row inside.
    wifiPanel = QRect(wifiPanel.x(), deviceTable.bottom() + 3, wifiPanel.width(), wifi);
    infoPanel = QRect(infoPanel.x(), wifiPanel.bottom() + 3, infoPanel.width(), info);
}

void MainLayout::FitManualPanel(int needed)
{
    // A need at or below the formula's height leaves both rectangles unchanged.
    const int grow = needed - manualPanel.height();
    if (grow <= 0)
        return;
    manualPanel.setTop(manualPanel.top() - grow);
    videoWindow.setHeight(videoWindow.height() - grow);
}

ScreenFactors ScreenFactors::FromDpi(int dpiX, int dpiY)
{
    constexpr int kFallbackDpi = 96;
    if (dpiX <= 0)
        dpiX = kFallbackDpi;
    if (dpiY <= 0)
        dpiY = kFallbackDpi;
    ScreenFactors f;
    // At 96 dpi the mm scale is 10.16 / 96, about 0.1058, and the pixel scale 96 × 2.5 / 25.4,
    // about 9.449.
    f.mmScaleX = 10.16 / dpiX;
    f.pxScaleX = dpiX * 2.5 / 25.4;
    f.mmScaleY = 10.16 / dpiY;
    f.pxScaleY = dpiY * 2.5 / 25.4;
    return f;
}
