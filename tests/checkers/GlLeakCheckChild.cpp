// A program of ours on the X server, as the GL tests and the station run: the
// video renderer shown, initialised, painted with a picture and closed, the
// software GL driver doing its work throughout.
//   gl_leak_check_child [--leak]
// --leak also loses one allocation in the renderer's initializeGL, which the
// check must report with that function.
#include "OpenglRender.h"
#include "TestPictures.h"

#include <QApplication>
#include <QTest>

#include <cstdio>
#include <cstring>

constexpr int kLostBytes = 77;

// Outside an unnamed namespace, so that a report names it by its class.
class LeakingRender : public OpenglRender {
public:
    explicit LeakingRender(bool leak) : m_leak(leak) {}

protected:
    void initializeGL() override
    {
        OpenglRender::initializeGL();
        if (m_leak) {
            char* volatile lost = new char[kLostBytes];
            std::memset(lost, 1, kLostBytes);
            lost = nullptr;
        }
    }

private:
    bool m_leak;
};

namespace {

// Whether the renderer came up and drew a picture.
bool ShowAPicture(LeakingRender* render)
{
    render->resize(160, 120);
    render->show();
    if (!QTest::qWaitForWindowExposed(render))
        return false;
    render->grabFramebuffer();    // runs initializeGL and resizeGL
    if (!render->IsInitialised())
        return false;
    render->SetStopRender(false);
    const SolidPicture picture(64, 48, 128, 64, 192, FRAME_STYLE_PLANAR);
    render->InputFrame(picture.Source(), FRAME_STYLE_PLANAR);
    return !render->grabFramebuffer().isNull();
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const bool leak = argc > 1 && std::strcmp(argv[1], "--leak") == 0;
    LeakingRender render(leak);
    if (!ShowAPicture(&render)) {
        std::fprintf(stderr, "the renderer showed no picture\n");
        return 2;
    }
    return 0;
}
