#include "common/widgets/QtPlatform.h"

#include "common/QtText.h"
#include "common/MFolders.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QProcess>
#include <QStringList>
#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPalette>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>

#include <chrono>
#include <cstdio>
#include <cstdlib>

// The system's debugger output: a logging category that is off unless asked
// for, e.g. QT_LOGGING_RULES="quandorexis.debugoutput=true", so a desktop user's
// terminal stays quiet.
Q_LOGGING_CATEGORY(DebugOutputCategoryObject, "quandorexis.debugoutput", QtWarningMsg)

const QLoggingCategory& DebugOutputCategory()
{
    return DebugOutputCategoryObject();
}

void MQtPlatform::DebugOutput(const MString& text)
{
    if (!DebugOutputCategory().isDebugEnabled())
        return;
    // The lines carry their own line ends; the message handler adds one.
    QString line = ToQString(text);
    while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    qCDebug(DebugOutputCategoryObject).noquote() << line;
}

int MQtPlatform::ShowMessage(const MString& text, MessageStyle style)
{
    QMessageBox box;
    box.setWindowTitle(ToQString(ProductName));
    box.setText(ToQString(text));
    box.setWindowModality(Qt::ApplicationModal);
    switch (style) {
    case MessageStyle::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case MessageStyle::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case MessageStyle::Question:
        box.setIcon(QMessageBox::Warning);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    case MessageStyle::Information:
        box.setIcon(QMessageBox::Information);
        break;
    }
    int r = box.exec();
    if (style != MessageStyle::Question)
        return AnswerOk;
    if (r == QMessageBox::Yes)
        return AnswerYes;
    if (r == QMessageBox::No)
        return AnswerNo;
    return AnswerCancel;
}

void MQtPlatform::ShowErrorNotModal(const MString& text)
{
    // exec() would make the box application-modal; this one waits for its
    // answer in a loop of its own and leaves the other windows usable.
    QMessageBox box(QMessageBox::Critical, ToQString(ProductName), ToQString(text));
    box.setWindowModality(Qt::NonModal);
    QEventLoop loop;
    QObject::connect(&box, &QMessageBox::finished, &loop, &QEventLoop::quit);
    box.show();
    loop.exec();
}

bool MQtPlatform::IsKeyDown(ModifierKey key)
{
    Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
    switch (key) {
    case ModifierKey::Control:
        return m & Qt::ControlModifier;
    case ModifierKey::Shift:
        return m & Qt::ShiftModifier;
    case ModifierKey::Alt:
        return m & Qt::AltModifier;
    }
    return false;
}

void MQtPlatform::GetCursorPos(int& x, int& y)
{
    QPoint p = QCursor::pos();
    x = p.x();
    y = p.y();
}

bool MQtPlatform::SetCursorPos(int x, int y)
{
    QCursor::setPos(x, y);
    // Wayland and offscreen refuse the warp; tell the caller.
    QPoint p = QCursor::pos();
    return p.x() == x && p.y() == y;
}

uint32_t MQtPlatform::TimeMs()
{
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

int MQtPlatform::RunTimeRand()
{
    return std::rand();
}

namespace {

// Qt's own dialogs where no desktop can host a native one (tests, offscreen).
bool UseQtDialogs()
{
    const QString name = QGuiApplication::platformName();
    return name == QLatin1String("offscreen") || name == QLatin1String("minimal") || qEnvironmentVariableIsSet("QX_QT_DIALOGS");
}

QWidget* DialogOwner()
{
    QWidget* w = QApplication::activeModalWidget();
    return w ? w : QApplication::activeWindow();
}

} // namespace

std::vector<QString> QtFileDialogFilters(const std::u16string& filter)
{
    // The system's list is description, pattern, description, pattern...,
    // each ended by a 0 unit; an empty description ends it. Qt wants
    // "description (pattern pattern)". The patterns are shown in lower case
    // and match either case.
    std::vector<QString> entries;
    size_t start = 0;
    while (start < filter.size()) {
        size_t end = filter.find(char16_t(0), start);
        if (end == std::u16string::npos)
            end = filter.size();
        if (end == start)
            break;
        entries.push_back(QString::fromUtf16(filter.data() + start, qsizetype(end - start)));
        start = end + 1;
    }
    std::vector<QString> out;
    for (size_t i = 0; i + 1 < entries.size(); i += 2) {
        QStringList patterns;
        for (const QString& p : entries[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
            patterns << p.trimmed().toLower();
        out.push_back(entries[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    }
    return out;
}

MFileDialogAnswer MQtPlatform::FileDialog(const MFileDialogRequest& request)
{
    MFileDialogAnswer answer;
    answer.filterIndex = request.filterIndex;

    QFileDialog dialog(DialogOwner(), ToQString(request.title), ToQString(request.folder));
    dialog.setWindowModality(Qt::ApplicationModal);
    if (UseQtDialogs())
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    if (request.save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // The dialog adds the extension to a bare name before it asks about
        // overwriting, so it asks about the file that will be written.
        if (!request.defaultExtension.IsEmpty())
            dialog.setDefaultSuffix(ToQString(request.defaultExtension).toLower());
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    // Filters are matched ignoring case: the system's patterns are upper
    // case, Linux files lower case.
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);

    const std::vector<QString> filters = QtFileDialogFilters(request.filter);
    if (!filters.empty()) {
        QStringList list;
        for (const QString& f : filters)
            list << f;
        dialog.setNameFilters(list);
        int index = request.filterIndex;
        if (index < 1 || index > int(filters.size()))
            index = 1;
        dialog.selectNameFilter(filters[size_t(index - 1)]);
    }
    if (!request.fileName.IsEmpty())
        dialog.selectFile(ToQString(request.fileName));

    const bool accepted = dialog.exec() == QDialog::Accepted;

    // The filter index comes back whatever the outcome.
    const QString chosenFilter = dialog.selectedNameFilter();
    for (size_t i = 0; i < filters.size(); ++i)
        if (filters[i] == chosenFilter) {
            answer.filterIndex = int(i) + 1;
            break;
        }
    if (accepted) {
        const QStringList files = dialog.selectedFiles();
        if (!files.isEmpty() && !files.front().isEmpty()) {
            answer.accepted = true;
            answer.path = FromQString(QDir::toNativeSeparators(files.front()));
        }
    }
    return answer;
}

bool MQtPlatform::PickColour(uint32_t& colour)
{
    // The custom colours start white and then keep what the user put there
    // for as long as the program runs.
    static bool customColoursReady = false;
    if (!customColoursReady) {
        for (int i = 0; i < QColorDialog::customCount(); ++i)
            QColorDialog::setCustomColor(i, QColor(Qt::white));
        customColoursReady = true;
    }
    QColorDialog dialog(QColor::fromRgb(QRgb(colour | 0xFF000000u)), DialogOwner());
    dialog.setWindowModality(Qt::ApplicationModal);
    if (UseQtDialogs())
        dialog.setOption(QColorDialog::DontUseNativeDialog, true);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    colour = dialog.selectedColor().rgb() | 0xFF000000u;
    return true;
}

int MQtPlatform::RunProgram(const MString& program, const std::vector<MString>& arguments)
{
    // The program itself, with its argument list: no command interpreter
    // ever sees the arguments, so no file name can change what runs.
    if (program.IsEmpty())
        return -1;
    QStringList args;
    for (const MString& a : arguments)
        args << ToQString(a);
    QProcess process;
    process.setProgram(ToQString(program));
    process.setArguments(args);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start();
    if (!process.waitForStarted(-1))
        return -1;
    process.waitForFinished(-1);
    if (process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

bool MQtPlatform::OpenUrl(const MString& url)
{
    return QDesktopServices::openUrl(QUrl(ToQString(url)));
}

MScreenRect MQtPlatform::VirtualScreen()
{
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s)
        return {0, 0, 1920, 1080};
    QRect r = s->virtualGeometry();
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

MScreenRect MQtPlatform::WorkArea()
{
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s)
        return {0, 0, 1920, 1040};
    QRect r = s->availableGeometry();
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

uint32_t MQtPlatform::ButtonFaceColour()
{
    QColor c = QGuiApplication::palette().color(QPalette::Button);
    return (uint32_t(c.red()) << 16) | (uint32_t(c.green()) << 8) | uint32_t(c.blue());
}

MString MQtPlatform::ProgramFolder()
{
    return ProgramFolderOfExecutable(FromQString(QCoreApplication::applicationDirPath()));
}

MString MQtPlatform::AppDataFolder()
{
    return FromQString(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

MString MQtPlatform::DocumentsFolder()
{
    return FromQString(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

MScreenRect MQtPlatform::PrimaryScreen()
{
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s)
        return {0, 0, 1920, 1080};
    QRect r = s->geometry();
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}
