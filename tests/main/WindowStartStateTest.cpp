// The start state written into a withdrawn window's WM_HINTS reaches the X
// server that Qt shows the station on, whatever DISPLAY says: the station may
// be started with -display. The other hints stay as they were.
#include "WindowStartState.h"

#include "ScopedEnv.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <QX11Info>

#include <xcb/xcb.h>

#include <cstdlib>
#include <ostream>
#include <vector>

namespace {

// WM_HINTS (ICCCM 4.1.2.4): the flags, the input hint, the start state and six more.
constexpr int kHintFields = 9;
constexpr uint32_t kStateHint = 1u << 1;
constexpr uint32_t kNormalState = 1;
constexpr uint32_t kIconicState = 3;

std::vector<uint32_t> ReadHints(const QWidget& window)
{
    xcb_connection_t* c = QX11Info::connection();
    const xcb_get_property_cookie_t cookie = xcb_get_property(
        c, 0, xcb_window_t(window.winId()), XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, kHintFields);
    std::vector<uint32_t> hints;
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr)) {
        if (reply->format == 32) {
            const auto* items = static_cast<const uint32_t*>(xcb_get_property_value(reply));
            hints.assign(items, items + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
    }
    hints.resize(kHintFields);
    return hints;
}

struct DisplayCase {
    const char* name;
    bool keepDisplay;   // false: DISPLAY is unset once Qt has connected
};

void PrintTo(const DisplayCase& c, std::ostream* os)
{
    *os << c.name;
}

const DisplayCase kDisplayCases[] = {{"DisplayNamesTheServer", true}, {"NoDisplay", false}};

class WindowStartStateTest : public ::testing::TestWithParam<DisplayCase> {
protected:
    ScopedEnv display{"DISPLAY", qgetenv("DISPLAY")};
};

TEST_P(WindowStartStateTest, TheIconicStartStateOfAMinimiseBecomesNormalAndTheOtherHintsStay)
{
    QWidget window;
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.showMinimized();
    window.hide();
    // Read over the connection Qt wrote them on: what it wrote is in.
    const std::vector<uint32_t> iconic = ReadHints(window);
    ASSERT_TRUE(iconic[0] & kStateHint);
    ASSERT_EQ(iconic[2], kIconicState) << "a minimise through Qt left no iconic start state";

    if (!GetParam().keepDisplay)
        display.Put(QByteArray());
    EXPECT_TRUE(WindowStartState::SetNormal(window));
    std::vector<uint32_t> normal = iconic;
    normal[2] = kNormalState;
    EXPECT_EQ(ReadHints(window), normal);
}

INSTANTIATE_TEST_SUITE_P(Display, WindowStartStateTest, ::testing::ValuesIn(kDisplayCases),
                         [](const ::testing::TestParamInfo<DisplayCase>& info) { return info.param.name; });

}  // namespace
