#include "common/widgets/QtPlatform.h"

#include "common/QtText.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QEventLoop>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QMimeDatabase>
#include <QStyle>
#include <QTreeView>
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

#include <algorithm>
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
    // "description (pattern pattern)"; the dialog shows the description
    // alone (the system's own descriptions name their patterns already) and
    // matches the patterns in either case.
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

namespace {

// What the dialog shows of a filter: its description, as the system gives it.
QString FilterName(const QString& filter)
{
    return filter.left(filter.lastIndexOf(QStringLiteral(" ("))).simplified();
}

// The size the user last gave a file dialog, for the next one of this run.
// It is not kept across runs: the settings file has no line for it, and Qt's
// own dialog keeps only its column widths, side bar and view in Qt's
// settings.
QSize rememberedFileDialogSize;

// The widest of texts in the view's font, with the margins the item
// delegate leaves on either side.
int CellWidth(const QTreeView& view, const QStringList& texts)
{
    const QFontMetrics fm(view.font());
    const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
    int width = 0;
    for (const QString& t : texts)
        width = std::max(width, fm.horizontalAdvance(t));
    return width + 2 * margin;
}

// Qt's own dialog sizes its Size, Type and Date columns for short English
// texts and opens smaller than they add up to: "382 bytes" and
// "3 Jan 2027 04:35:15" were cut off. Each column gets the width of the
// longest text it shows in this locale (a column the user made wider stays
// so), and a first dialog grows until they all fit.
class FileDialogFit final : public QObject
{
public:
    FileDialogFit(QFileDialog& dialog, QStringList types) : QObject(&dialog), dialog_(dialog), types_(std::move(types))
    {
        dialog.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Shown, the dialog has its widgets and their geometry, but is not
        // on the screen yet.
        if (watched == &dialog_ && event->type() == QEvent::Show) {
            dialog_.removeEventFilter(this);
            Fit();
        }
        return false;
    }

private:
    void Fit()
    {
        auto* view = dialog_.findChild<QTreeView*>(QStringLiteral("treeView"));
        if (!view) // a desktop's own dialog
            return;
        if (rememberedFileDialogSize.isValid())
            dialog_.resize(rememberedFileDialogSize);
        QHeaderView* header = view->header();
        const QLocale locale = QLocale::system();
        QStringList sizes, dates;
        for (qint64 bytes : {Q_INT64_C(999), Q_INT64_C(1048565), Q_INT64_C(1073731420), Q_INT64_C(1099501000000)})
            sizes << locale.formattedDataSize(bytes);
        for (int month = 1; month <= 12; ++month)
            dates << locale.toString(QDateTime(QDate(2027, month, 28), QTime(23, 58, 58)), QLocale::ShortFormat);
        const QStringList columns[] = {{}, sizes, types_, dates};
        const int headerMargin = view->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        const int sortMark = view->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header);
        const QFontMetrics headerFont(header->font());
        for (int column = 1; column < 4 && column < header->count(); ++column) {
            const QString label = view->model()->headerData(column, Qt::Horizontal).toString();
            int width = headerFont.horizontalAdvance(label) + 2 * headerMargin;
            if (header->isSortIndicatorShown() && header->sortIndicatorSection() == column)
                width += sortMark + headerMargin;
            width = std::max(width, CellWidth(*view, columns[column]));
            if (header->sectionSize(column) < width)
                header->resizeSection(column, width);
        }
        // In the list view (Qt remembers the view the user chose) the
        // columns are not shown: the dialog keeps its size.
        if (rememberedFileDialogSize.isValid() || !view->isVisibleTo(&dialog_))
            return;
        // Room for a vertical scroll bar too, so that a long folder does not
        // hide the last column behind it.
        const int needed = header->length() + view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
        const int missing = needed - view->viewport()->width();
        if (missing <= 0)
            return;
        int width = dialog_.width() + missing;
        if (const QScreen* screen = dialog_.screen())
            width = std::min(width, screen->availableGeometry().width());
        dialog_.resize(std::max(width, dialog_.width()), dialog_.height());
    }

    QFileDialog& dialog_;
    QStringList types_;
};

// The types the Type column shows for the files the filters name (Qt names a
// file's type by its MIME comment), and for folders.
QStringList FileTypesOf(const std::vector<QString>& filters)
{
    QStringList types{QCoreApplication::translate("QAbstractFileIconProvider", "Folder")};
    const QMimeDatabase mime;
    // A picture list names many types; past this the name is rare enough to
    // be cut rather than widen every dialog.
    constexpr qsizetype longest = 30;
    for (const QString& f : filters) {
        const qsizetype open = f.lastIndexOf(QStringLiteral(" ("));
        for (const QString& pattern : f.mid(open + 2).chopped(1).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (!pattern.startsWith(QStringLiteral("*.")) || pattern.count(QLatin1Char('*')) > 1)
                continue;
            const QString comment = mime.mimeTypeForFile(QStringLiteral("x") + pattern.mid(1), QMimeDatabase::MatchExtension).comment();
            if (comment.size() <= longest && !types.contains(comment))
                types << comment;
        }
    }
    return types;
}

} // namespace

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
    // The filter's name once, as the system gives it: without this the
    // dialog shows the patterns again after it ("EPS Files (*.EPS) (*.eps)").
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    new FileDialogFit(dialog, FileTypesOf(filters));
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
    if (dialog.findChild<QTreeView*>(QStringLiteral("treeView")))
        rememberedFileDialogSize = dialog.size();

    // The filter index comes back whatever the outcome. Qt's own dialog
    // names the chosen filter as it shows it, a desktop's dialog in full.
    const QString chosenFilter = dialog.selectedNameFilter();
    for (size_t i = 0; i < filters.size(); ++i)
        if (filters[i] == chosenFilter || FilterName(filters[i]) == chosenFilter) {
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

QString ProgramFolderOfExecutable(const QString& executableFolder)
{
    QString folder = executableFolder;
    if (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    if (QFileInfo(folder + QStringLiteral("/Media")).isDir())
        return folder;
    // A separator is any of '/', ':', '\', as everywhere in the file rules.
    qsizetype cut = -1;
    for (QChar c : {QLatin1Char('/'), QLatin1Char(':'), QLatin1Char('\\')})
        cut = std::max(cut, folder.lastIndexOf(c));
    return (cut < 0 ? QStringLiteral(".") : folder.left(cut)) + QStringLiteral("/share/quandorexis");
}

MString MQtPlatform::ProgramFolder()
{
    return FromQString(ProgramFolderOfExecutable(QCoreApplication::applicationDirPath()));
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
