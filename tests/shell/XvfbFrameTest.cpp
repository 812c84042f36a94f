// The program in a real X server: it starts with a sketch on its command
// line, draws the sketch where the view puts it, and sits idle without
// spinning a core.

#include "sketch/WSettings.h"
#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <fstream>
#include <sstream>

namespace {

// User plus system time of a process, in clock ticks.
long long CpuTicks(qint64 pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::stoll(field);
        if (i == 15)
            stime = std::stoll(field);
    }
    return utime + stime;
}

class XServer
{
public:
    bool Start()
    {
        QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return false;
        for (int n = 91; n < 120; ++n) {
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            process_.start(xvfb, {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"),
                                  QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            if (!process_.waitForStarted(5000))
                return false;
            for (int i = 0; i < 50 && !QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)); ++i)
                QThread::msleep(100);
            if (process_.state() == QProcess::Running) {
                display_ = QStringLiteral(":%1").arg(n);
                return true;
            }
        }
        return false;
    }
    ~XServer()
    {
        process_.terminate();
        process_.waitForFinished(3000);
    }
    QString Display() const { return display_; }

private:
    QProcess process_;
    QString display_;
};

TEST(XvfbFrameTest, ProgramDrawsTheSketchAndIdlesQuietly)
{
    QString import = QStandardPaths::findExecutable(QStringLiteral("import"));
    XServer x;
    if (import.isEmpty() || !x.Start())
        GTEST_SKIP() << "no Xvfb or ImageMagick import";

    // A square outline, 200 units a side, centred on the origin.
    std::string folder = MakeTestFolder("xvfb");
    std::string sketch = folder + "/square.eps";
    WriteBytes(sketch, "%!PS-Adobe-3.0 EPSF-3.0\r\n%%BoundingBox: -100 -100 100 100\r\n"
                       "-100 -100 moveto\r\n100 -100 lineto\r\n100 100 lineto\r\n-100 100 lineto\r\n"
                       "-100 -100 lineto\r\nstroke\r\n%%EOF\r\n");

    // The frame alone: the tool windows, which a first start opens over the
    // view, stay closed.
    {
        FakePlatform& fake = FakePlatform::Get();
        fake.appDataFolder = MString::FromUtf8(folder + "/data");
        fake.primaryScreen = fake.workArea = fake.virtualScreen = {0, 0, 1280, 1024};
        WSettings settings;
        settings.ShowWindow_Point = settings.ShowWindow_Element = settings.ShowWindow_Mode = false;
        settings.Save();
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), x.Display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), QString::fromStdString(folder));
    env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(folder + "/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(folder + "/config"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QString::fromStdString(BinaryPath("quandorexis")), {QString::fromStdString(sketch)});
    ASSERT_TRUE(program.waitForStarted(5000));
    QThread::sleep(3);
    ASSERT_EQ(program.state(), QProcess::Running);

    // Idle: well under one core.
    long long before = CpuTicks(program.processId());
    QThread::sleep(2);
    long long after = CpuTicks(program.processId());
    ASSERT_GE(before, 0);
    double cores = double(after - before) / double(sysconf(_SC_CLK_TCK)) / 2.0;
    EXPECT_LT(cores, 0.25) << "idle load " << cores << " cores";

    std::string shot = folder + "/shot.png";
    QProcess grab;
    grab.setProcessEnvironment(env);
    grab.start(import, {QStringLiteral("-display"), x.Display(), QStringLiteral("-window"), QStringLiteral("root"),
                        QString::fromStdString(shot)});
    ASSERT_TRUE(grab.waitForFinished(20000));
    program.terminate();
    program.waitForFinished(3000);
    if (program.state() != QProcess::NotRunning)
        program.kill();

    QImage image(QString::fromStdString(shot));
    if (const char* keep = std::getenv("QX_KEEP_SCREENSHOT"))
        image.save(QString::fromUtf8(keep));
    ASSERT_FALSE(image.isNull());
    // The view: the default background colour (0x464646) fills it around the
    // grid. The sketch: its default colour (0xDCDCDC), antialiased.
    auto grey = [](QRgb c, int lo, int hi) {
        return qRed(c) >= lo && qRed(c) <= hi && qAbs(qRed(c) - qGreen(c)) < 6 && qAbs(qRed(c) - qBlue(c)) < 6;
    };
    QRect viewBox, sketchBox;
    int sketchPixels = 0;
    // Rows and columns mostly of background belong to the view (text
    // elsewhere may hold a few such pixels too).
    std::vector<int> rows(size_t(image.height())), columns(size_t(image.width()));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (grey(image.pixel(x, y), 69, 71)) {
                ++rows[size_t(y)];
                ++columns[size_t(x)];
            }
    for (int y = 0; y < image.height(); ++y)
        if (rows[size_t(y)] > image.width() / 4)
            viewBox |= QRect(0, y, 1, 1);
    QRect across;
    for (int x = 0; x < image.width(); ++x)
        if (columns[size_t(x)] > image.height() / 4)
            across |= QRect(x, 0, 1, 1);
    viewBox = QRect(across.left(), viewBox.top(), across.width(), viewBox.height());
    for (int y = viewBox.top(); y <= viewBox.bottom(); ++y)
        for (int x = viewBox.left(); x <= viewBox.right(); ++x)
            if (grey(image.pixel(x, y), 205, 230)) {
                sketchBox |= QRect(x, y, 1, 1);
                ++sketchPixels;
            }
    ASSERT_GT(sketchPixels, 100) << "no sketch pixels in the frame";
    ASSERT_GT(viewBox.width(), 400);
    // The fitted square fills two thirds of the view's height, centred in
    // the view, as wide as high and hollow.
    EXPECT_NEAR(sketchBox.width(), sketchBox.height(), 6);
    EXPECT_NEAR(sketchBox.height(), viewBox.height() * 2 / 3, 12);
    EXPECT_NEAR(sketchBox.center().x(), viewBox.center().x(), 4);
    EXPECT_NEAR(sketchBox.center().y(), viewBox.center().y(), 4);
    QRgb centre = image.pixel(sketchBox.center());
    EXPECT_FALSE(grey(centre, 205, 230));
}

} // namespace
