// The program in a real X server: it starts with a sketch on its command
// line, draws the sketch where the view puts it, and sits idle without
// spinning a core; under a window manager, a user's session (all tool
// windows, a stroke, Exit) ends the process and keeps the window layout.

#include "sketch/WSettings.h"
#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <fstream>
#include <iterator>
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
        // The server picks a free display itself and tells its number once it
        // is ready: tests running side by side never take the same one.
        process_.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                              QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp")});
        if (!process_.waitForStarted(5000))
            return false;
        QByteArray number;
        while (!number.contains('\n') && process_.waitForReadyRead(20000))
            number += process_.readAllStandardOutput();
        bool ok = false;
        const int n = number.trimmed().toInt(&ok);
        if (!ok || process_.state() != QProcess::Running)
            return false;
        display_ = QStringLiteral(":%1").arg(n);
        return true;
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

// The program's environment: the X server, and a home of its own.
QProcessEnvironment ProgramEnvironment(const QString& display, const std::string& folder)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), QString::fromStdString(folder));
    env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(folder + "/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(folder + "/config"));
    return env;
}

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

    const QProcessEnvironment env = ProgramEnvironment(x.Display(), folder);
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

// A command-line tool run to its end; its standard output.
QString RunTool(const QString& program, const QStringList& arguments, const QProcessEnvironment& env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    if (!p.waitForFinished(20000))
        return QString();
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

// The settings file (UTF-16LE) as readable text, so a difference shows.
std::string ReadSettingsText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.data()), qsizetype(bytes.size() / 2)).toStdString();
}

TEST(XvfbFrameTest, SessionUnderAWindowManagerEndsOnExitAndKeepsTheLayout)
{
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    XServer x;
    if (openbox.isEmpty() || xdotool.isEmpty() || !x.Start())
        GTEST_SKIP() << "no Xvfb, openbox or xdotool";

    const std::string folder = MakeTestFolder("xvfb-session");
    const QProcessEnvironment env = ProgramEnvironment(x.Display(), folder);
    QProcess wm;
    wm.setProcessEnvironment(env);
    wm.start(openbox, {});
    ASSERT_TRUE(wm.waitForStarted(5000));
    QThread::sleep(1);
    const std::string settingsFile = folder + "/data/Tamberlind Software/Quandorexis/Quandorexis.txt";

    // One run: start (a first start opens all three tool windows), draw a
    // stroke when asked, then FILE > Exit, "No" in the prompt after a stroke.
    auto session = [&](bool draw) {
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QString::fromStdString(BinaryPath("quandorexis")), {});
        EXPECT_TRUE(program.waitForStarted(5000));
        // The main window, once it is up (a busy machine may take a while).
        auto find = [&](const QString& name, int tries = 100) {
            QString found;
            for (int i = 0; i < tries && found.isEmpty(); ++i) {
                found = RunTool(xdotool, {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), name},
                                env)
                            .section(QLatin1Char('\n'), 0, 0);
                if (found.isEmpty())
                    QThread::msleep(200);
            }
            return found;
        };
        // (Its title ends in the mode in brackets; the tool windows' do not.)
        const QString window = find(QStringLiteral("^Quandorexis - .*\\["), 300);
        EXPECT_FALSE(window.isEmpty());
        QThread::sleep(1); // the tool windows follow it
        // The view's top left on the screen (xdotool reports the client).
        // Asked again before every try: on a busy machine the window
        // manager may place the window after it was first found.
        int left = 0, top = 0;
        auto locate = [&] {
            for (const QString& line :
                 RunTool(xdotool, {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window}, env)
                     .split(QLatin1Char('\n'))) {
                if (line.startsWith(QStringLiteral("X=")))
                    left = line.mid(2).toInt();
                if (line.startsWith(QStringLiteral("Y=")))
                    top = line.mid(2).toInt();
            }
        };
        locate();
        auto tool = [&](QStringList arguments) { RunTool(xdotool, arguments, env); };
        if (draw) {
            tool({QStringLiteral("mousemove"), QString::number(left + 300), QString::number(top + 300),
                  QStringLiteral("mousedown"), QStringLiteral("1")});
            for (int i = 1; i <= 10; ++i)
                tool({QStringLiteral("mousemove"), QString::number(left + 300 + 20 * i), QString::number(top + 300 + 8 * i)});
            tool({QStringLiteral("mouseup"), QStringLiteral("1")});
            QThread::msleep(300);
        }
        // FILE is the first menu, just above the view; Exit its last item.
        auto chooseExit = [&](int pause) {
            locate();
            tool({QStringLiteral("mousemove"), QString::number(left + 20), QString::number(top - 12),
                  QStringLiteral("click"), QStringLiteral("1")});
            QThread::msleep(pause);
            tool({QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Return")});
        };
        // A slow machine (a sanitizer build under load) may open the menu
        // after the keys were sent, or show the prompt after "No" was
        // pressed: close whatever is open and choose again, each time
        // waiting longer for the menu.
        bool ended = false;
        bool prompted = false;
        for (int attempt = 1; attempt <= 6 && !ended; ++attempt) {
            if (attempt > 1) {
                tool({QStringLiteral("key"), QStringLiteral("Escape")});
                QThread::msleep(300);
            }
            chooseExit(500 * attempt);
            if (draw) {
                // The save prompt, captioned with the product name alone.
                const QString prompt = find(QStringLiteral("^Quandorexis$"), 25);
                if (!prompt.isEmpty()) {
                    prompted = true;
                    QThread::msleep(300);
                    tool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), prompt});
                    tool({QStringLiteral("key"), QStringLiteral("alt+n")});
                }
            }
            ended = program.waitForFinished(3000);
        }
        EXPECT_EQ(prompted, draw) << "the prompt after a stroke";
        // The run ends by itself (the guard only stops a test that would hang).
        ended = ended || program.waitForFinished(15000);
        EXPECT_TRUE(ended) << "the program kept running after Exit";
        if (!ended) {
            program.kill();
            program.waitForFinished(3000);
        } else {
            EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(program.exitCode(), 0);
        }
    };

    session(true);
    const std::string first = ReadSettingsText(settingsFile);
    ASSERT_FALSE(first.empty());
    // Start and Exit with no change write the layout they read, frames and
    // all: no window closes, none moves.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        session(false);
        EXPECT_EQ(ReadSettingsText(settingsFile), first);
    }
    wm.terminate();
    wm.waitForFinished(3000);
}

} // namespace
