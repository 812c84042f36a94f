/*
 * Drives the Qt platform layer through real dialogs, message boxes, child processes and log
 * output, and checks what comes back to the caller. A dialog call blocks inside its own event
 * loop, so a test first arms a polling timer, then makes the call; the timer's callback plays the
 * user, records what is on screen and closes the dialog. The recorded values are compared only
 * after the call has returned. Callbacks write to the test's locals by reference, so those must
 * outlive the blocking call. Folder tests build their own files under a named test folder before
 * asking anything of the platform.
 */
#include "common/widgets/QtPlatform.h"

#include "common/MediaKinds.h"
#include "common/QtText.h"
#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QHeaderView>
#include <QScreen>
#include <QStyle>
#include <QTreeView>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <functional>

namespace {

// Runs act on the modal dialog of type T as soon as it is up.
template <typename T>
void WhenModal(std::function<void(T*)> act)
{
    // The caller arms this before the blocking call, since the dialog does not exist yet. The
    // timer belongs to qApp, so it outlives this function and fires inside the dialog's nested
    // event loop.
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act]() {
        if (T* d = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // Stop before act runs: act may process events itself, as WaitFor does, and a live
            // timer would then call act a second time on the same dialog. The timer is deleted
            // later because this lambda is still running as its slot.
            timer->stop();
            timer->deleteLater();
            act(d);
        }
    });
    timer->start(10);
}

// Processes events until done() or a few seconds have passed.
bool WaitFor(const std::function<bool()>& done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asks once more, so a condition met by the last batch of events counts even when the time is
    // up. On a timeout the result is false and the caller decides whether that fails the test.
    return done();
}

// The names the dialog lists in its current folder.
QStringList ListedNames(QFileDialog* d)
{
    QStringList names;
    QFileSystemModel* model = d->findChild<QFileSystemModel*>();
    if (!model)
        return names;
    // QFileSystemModel reads folders in a background thread, so the row count can be zero or
    // partial at first. Callers wait until enough names have arrived.
    QModelIndex root = model->index(d->directory().absolutePath());
    for (int i = 0; i < model->rowCount(root); ++i) {
        QModelIndex child = model->index(i, 0, root);
        // The dialog hides what its filter does not match through a proxy
        // or by disabling rows; ask the dialog's own rule.
        if (!model->isDir(child) && (model->flags(child) & Qt::ItemIsEnabled))
            names << model->fileName(child);
    }
    // The sort is case-sensitive and puts capitals first: UPPER.EPS, lower.eps, mixed.Qs. It makes
    // the result independent of the order in which the files were read.
    names.sort();
    return names;
}

// What a user types into the name field.
void TypeFileName(QFileDialog* d, const QString& name)
{
    // This is the object name Qt gives the field in its own dialog; a native system dialog would
    // have no such child. A failed ASSERT leaves only this helper, so the callback goes on and
    // still closes the dialog.
    QLineEdit* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    edit->setText(name);
}

std::u16string SketchFilter()
{
    // The length must be given, because without it the string would stop at the first NUL. Label
    // and pattern alternate, each ended by a NUL, and one more NUL ends the list: 17+1 + 10+1 +
    // 19+1 + 5+1 + 1 = 56. A change to the text needs a new count.
    return std::u16string(u"EPS Files (*.EPS)\0*.EPS;*.QS\0Executables (*.EXE)\0*.EXE\0\0", 56);
}

} // namespace

TEST(QtPlatformFilters, SystemFiltersBecomeQtFilters)
{
    // Each label and pattern pair becomes one entry: the label unchanged, then the patterns in
    // brackets, in lower case and parted by blanks. So "*.EPS;*.QS" turns into "(*.eps *.qs)",
    // while the label's own "(*.EPS)" keeps its capitals.
    std::vector<QString> f = QtFileDialogFilters(SketchFilter());
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0], QStringLiteral("EPS Files (*.EPS) (*.eps *.qs)"));
    EXPECT_EQ(f[1], QStringLiteral("Executables (*.EXE) (*.exe)"));
    EXPECT_TRUE(QtFileDialogFilters(std::u16string()).empty());
    // The tracer is listed by its name, as Linux programs have no extension.
    std::vector<QString> tracer = QtFileDialogFilters(std::u16string(u"Executables (*.EXE;potrace)\0*.EXE;potrace\0\0", 43));
    ASSERT_EQ(tracer.size(), 1u);
    EXPECT_EQ(tracer[0], QStringLiteral("Executables (*.EXE;potrace) (*.exe potrace)"));

    // The media kinds and their filters are set up before the filter text is asked for. The audio
    // list then has 8 entries: one that joins all seven extensions, and one for each extension.
    ASSERT_TRUE(InitMediaFileKinds(MString()));
    ASSERT_TRUE(BuildMediaFileFilters());
    std::vector<QString> audio = QtFileDialogFilters(MediaKindFilterText(MediaAudio));
    ASSERT_EQ(audio.size(), 8u);
    EXPECT_EQ(audio[0], QStringLiteral("All Audio files (*.aac *.m4a *.mid *.mp3 *.opus *.wav *.wma)"));
    EXPECT_EQ(audio[1], QStringLiteral("*.AAC (*.aac)"));
    EXPECT_EQ(audio[7], QStringLiteral("*.WMA (*.wma)"));
}

TEST(QtPlatformFileDialog, OpenListsMatchingFilesInEitherCaseAndReturnsTheChoice)
{
    std::string folder = MakeTestFolder("open");
    for (const char* name : {"lower.eps", "UPPER.EPS", "mixed.Qs", "other.txt"})
        WriteBytes(folder + "/" + name, "x");

    MQtPlatform platform;
    MFileDialogRequest request;
    request.title = u"Open sketch";
    request.filter = SketchFilter();
    // Filter indexes count from 1, so 1 is the EPS entry and 2 would be the executables.
    request.filterIndex = 1;
    request.folder = MString::FromUtf8(folder);

    QStringList listed;
    QString title;
    bool existingOnly = false;
    WhenModal<QFileDialog>([&](QFileDialog* d) {
        title = d->windowTitle();
        existingOnly = d->fileMode() == QFileDialog::ExistingFile;
        // Three of the four files match the filter. Reading the list earlier could catch the
        // folder half loaded; other.txt must stay out of the result.
        WaitFor([&]() { return ListedNames(d).size() >= 3; });
        listed = ListedNames(d);
        TypeFileName(d, QStringLiteral("UPPER.EPS"));
        // accept() is protected in QFileDialog but public in QDialog. The cast makes the call
        // possible, and as the method is virtual, the file dialog's own version still runs.
        static_cast<QDialog*>(d)->accept();
    });
    MFileDialogAnswer a = platform.FileDialog(request);
    EXPECT_EQ(title, QStringLiteral("Open sketch"));
    EXPECT_TRUE(existingOnly);
    EXPECT_EQ(listed.join(QLatin1Char(',')).toStdString(), "UPPER.EPS,lower.eps,mixed.Qs");
    EXPECT_TRUE(a.accepted);
    EXPECT_EQ(a.path.ToUtf8(), folder + "/UPPER.EPS");
    EXPECT_EQ(a.filterIndex, 1);
}

TEST(QtPlatformFileDialog, FiltersShowTheirNamesOnce)
{
    ASSERT_TRUE(InitMediaFileKinds(MString()));
    ASSERT_TRUE(BuildMediaFileFilters());
    // The shown texts are the labels without the bracketed patterns that the conversion appends,
    // so no pattern appears twice. A label's own brackets stay, as in "EPS Files (*.EPS)", while
    // the joined audio entry shrinks to "All Audio files".
    const struct
    {
        const char* name;
        bool save;
        std::u16string filter;
        QStringList shown;
    } cases[] = {
        {"open", false, SketchFilter(), {"EPS Files (*.EPS)", "Executables (*.EXE)"}},
        {"save", true, std::u16string(u"EPS Files (*.EPS)\0*.EPS\0\0", 25), {"EPS Files (*.EPS)"}},
        {"show", true, std::u16string(u"GQ Files (*.GQ)\0*.GQ\0\0", 23), {"GQ Files (*.GQ)"}},
        {"tracer", false, std::u16string(u"Executables (*.EXE;potrace)\0*.EXE;potrace\0\0", 43), {"Executables (*.EXE;potrace)"}},
        {"audio", false, MediaKindFilterText(MediaAudio), {"All Audio files", "*.AAC", "*.M4A", "*.MID", "*.MP3", "*.OPUS", "*.WAV", "*.WMA"}},
    };
    MQtPlatform platform;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MFileDialogRequest request;
        request.save = c.save;
        request.title = u"Filters";
        request.filter = c.filter;
        request.folder = MString::FromUtf8(MakeTestFolder("filters"));
        QStringList shown;
        WhenModal<QFileDialog>([&](QFileDialog* d) {
            // If the combo box is not found, the list stays empty and the comparison after the
            // call fails; the dialog is rejected either way, so the call returns.
            if (auto* combo = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
                for (int i = 0; i < combo->count(); ++i)
                    shown << combo->itemText(i);
            d->reject();
        });
        platform.FileDialog(request);
        EXPECT_EQ(shown.join(QStringLiteral(" | ")).toStdString(), c.shown.join(QStringLiteral(" | ")).toStdString());
    }
}

TEST(QtPlatformFileDialog, FilterIndexGoesInAndComesBackOnCancel)
{
    MQtPlatform platform;
    MFileDialogRequest request;
    request.title = u"Select executable";
    request.filter = SketchFilter();
    request.filterIndex = 2;
    request.folder = MString::FromUtf8(MakeTestFolder("cancel"));

    QString offered;
    WhenModal<QFileDialog>([&](QFileDialog* d) {
        offered = d->selectedNameFilter();
        // Moves from the second filter to the first before cancelling. The answer must then hold
        // index 1, not the requested 2: the filter choice is reported on Cancel too, while the
        // path stays empty.
        d->selectNameFilter(d->nameFilters().at(0));
        d->reject();
    });
    MFileDialogAnswer a = platform.FileDialog(request);
    EXPECT_EQ(offered, QStringLiteral("Executables (*.EXE)"));
    EXPECT_FALSE(a.accepted);
    EXPECT_TRUE(a.path.IsEmpty());
    EXPECT_EQ(a.filterIndex, 1);
}

TEST(QtPlatformFileDialog, SaveAddsTheExtensionToABareName)
{
    std::string folder = MakeTestFolder("save");
    MQtPlatform platform;
    MFileDialogRequest request;
    request.save = true;
    request.title = u"Save sketch";
    request.filter = std::u16string(u"EPS Files (*.EPS)\0*.EPS\0\0", 25);
    request.folder = MString::FromUtf8(folder);
    request.fileName = u"Offered.eps";
    request.defaultExtension = u"EPS";

    bool saving = false;
    QStringList offered;
    WhenModal<QFileDialog>([&](QFileDialog* d) {
        saving = d->acceptMode() == QFileDialog::AcceptSave;
        // Read before the name is typed over, so this holds the name the request offered, joined
        // to the folder.
        offered = d->selectedFiles();
        TypeFileName(d, QStringLiteral("Loop"));
        static_cast<QDialog*>(d)->accept();
    });
    MFileDialogAnswer a = platform.FileDialog(request);
    EXPECT_TRUE(saving);
    ASSERT_EQ(offered.size(), 1);
    EXPECT_TRUE(offered[0].endsWith(QStringLiteral("/Offered.eps"))) << offered[0].toStdString();
    EXPECT_TRUE(a.accepted);
    // The default extension was given as "EPS" but is added in lower case: "Loop" becomes
    // "Loop.eps".
    EXPECT_EQ(a.path.ToUtf8(), folder + "/Loop.eps");
}

namespace {

// A folder whose files give the Size and Date columns their long texts.
std::string FolderWithLongDetails()
{
    const std::string folder = MakeTestFolder("details");
    const struct
    {
        const char* name;
        qint64 size;
        QDateTime modified;
    } files[] = {
        {"small.eps", 382, QDateTime(QDate(2027, 1, 3), QTime(4, 35, 15))},
        {"medium.EPS", 1048000, QDateTime(QDate(2027, 5, 30), QTime(12, 0, 0))},
        {"large.qs", 1073731420, QDateTime(QDate(2027, 12, 28), QTime(23, 58, 58))}, // sparse
    };
    for (const auto& f : files) {
        const std::string path = folder + "/" + f.name;
        WriteBytes(path, "");
        // resize_file needs an existing file, hence the write before it. The modification time is
        // set last, because a change of size would overwrite it with the current time.
        std::filesystem::resize_file(path, std::uintmax_t(f.size));
        QFile file(QString::fromStdString(path));
        if (file.open(QIODevice::ReadWrite))
            file.setFileTime(f.modified, QFileDevice::FileModificationTime);
    }
    return folder;
}

// Every cell of the Size, Type and Date columns is shown whole: its text
// and the delegate's margins fit its column, and the columns fit the view.
void ExpectColumnsFit(QFileDialog* d, int rows)
{
    auto* view = d->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    // The row count is a minimum to wait for. If it is not reached, the ASSERT leaves this helper
    // only, and the calling callback still goes on to close the dialog.
    ASSERT_TRUE(WaitFor([&]() { return view->model()->rowCount(view->rootIndex()) >= rows; }));
    QApplication::processEvents();
    QHeaderView* header = view->header();
    const QFontMetrics fm(view->font());
    // The same margin Qt's item delegate leaves on either side of the text: the style's focus
    // margin plus one pixel. It therefore counts twice in the width check below.
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
        for (int column = 1; column <= 3; ++column) {
            const QString text = view->model()->index(row, column, view->rootIndex()).data().toString();
            EXPECT_LE(fm.horizontalAdvance(text) + 2 * margin, header->sectionSize(column))
                << text.toStdString() << " in column " << column;
        }
    // The header's length is the sum of all its columns, the name column included. If it is no
    // wider than the viewport, no horizontal scrolling is needed.
    EXPECT_LE(header->length(), view->viewport()->width());
}

} // namespace

TEST(QtPlatformFileDialog, ColumnsFitTheFirstSizeAndTheUsersSizeIsKept)
{
    const std::string folder = FolderWithLongDetails();
    MQtPlatform platform;
    MFileDialogRequest request;
    request.title = u"Open sketch";
    request.filter = SketchFilter();
    request.folder = MString::FromUtf8(folder);

    QSize screen, first;
    WhenModal<QFileDialog>([&](QFileDialog* d) {
        d->setViewMode(QFileDialog::Detail);
        ExpectColumnsFit(d, 3);
        first = d->size();
        screen = d->screen()->availableGeometry().size();
        // The user makes it larger.
        d->resize(first + QSize(120, 80));
        d->reject();
    });
    platform.FileDialog(request);
    EXPECT_LE(first.width(), screen.width());

    // The next dialog of the run, a save, opens at the user's size.
    request.save = true;
    // With only *.EPS in the filter, small.eps and medium.EPS remain and large.qs drops out, so
    // the second check waits for two rows.
    request.filter = std::u16string(u"EPS Files (*.EPS)\0*.EPS\0\0", 25);
    request.defaultExtension = u"EPS";
    QSize second;
    WhenModal<QFileDialog>([&](QFileDialog* d) {
        // Taken before the view mode is set, so it is the size the dialog opened with.
        second = d->size();
        d->setViewMode(QFileDialog::Detail);
        ExpectColumnsFit(d, 2);
        d->reject();
    });
    platform.FileDialog(request);
    EXPECT_EQ(second, first + QSize(120, 80));
}

// A build keeps Media beside the program; an installed tree keeps the
// program in bin/ and Media in share/quandorexis/, wherever the tree lies.
TEST(QtPlatformFolders, ProgramFolderIsTheOneHoldingMedia)
{
    const std::string root = MakeTestFolder("programFolder");
    std::filesystem::create_directories(root + "/build/Media/Skins");
    std::filesystem::create_directories(root + "/tree/bin");
    std::filesystem::create_directories(root + "/tree/share/quandorexis/Media");
    std::filesystem::create_directories(root + "/plain/bin");
    // A plain file named Media must not count as the media folder; a test for mere existence would
    // wrongly pick this place.
    WriteBytes(root + "/plain/bin/Media", "not a folder");
    const struct
    {
        std::string executableFolder;
        std::string expected;
    } cases[] = {
        {root + "/build", root + "/build"},
        {root + "/build/", root + "/build"},
        {root + "/tree/bin", root + "/tree/share/quandorexis"},
        // Neither place holds Media yet: the installed layout is assumed.
        {root + "/plain/bin", root + "/plain/share/quandorexis"},
        {"bin", "./share/quandorexis"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProgramFolderOfExecutable(QString::fromStdString(c.executableFolder)).toStdString(), c.expected)
            << c.executableFolder;
}

TEST(QtPlatformColour, OpensOnTheColourWithWhiteCustomColoursAndKeepsThem)
{
    MQtPlatform platform;
    QColor initial, firstCustom;
    WhenModal<QColorDialog>([&](QColorDialog* d) {
        initial = d->currentColor();
        // Qt keeps the custom colours in static storage shared by all colour dialogs. That is why
        // slot 3, set here, can be looked up again in the second dialog.
        firstCustom = QColorDialog::customColor(0);
        QColorDialog::setCustomColor(3, QColor(10, 20, 30));
        d->setCurrentColor(QColor(0x12, 0x34, 0x56));
        static_cast<QDialog*>(d)->accept();
    });
    // The argument goes in and out. Its bytes are alpha, red, green and blue from the top, so AB,
    // CD, EF open the dialog, and the picked 12, 34, 56 come back under an alpha of FF.
    uint32_t colour = 0xFFABCDEF;
    ASSERT_TRUE(platform.PickColour(colour));
    EXPECT_EQ(initial, QColor(0xAB, 0xCD, 0xEF));
    EXPECT_EQ(firstCustom, QColor(Qt::white));
    EXPECT_EQ(colour, 0xFF123456u);

    // The user's custom colour stays for the next use; Cancel changes nothing.
    QColor kept;
    WhenModal<QColorDialog>([&](QColorDialog* d) {
        kept = QColorDialog::customColor(3);
        d->reject();
    });
    EXPECT_FALSE(platform.PickColour(colour));
    EXPECT_EQ(kept, QColor(10, 20, 30));
    EXPECT_EQ(colour, 0xFF123456u);
}

TEST(QtPlatformRunProgram, ExitCodesAndFailures)
{
    MQtPlatform platform;
    // The program's own exit code is passed through. The value -1 stands for a run that gave none:
    // the program was not found, had no name, or was ended by a signal.
    EXPECT_EQ(platform.RunProgram(u"true", {}), 0);
    EXPECT_EQ(platform.RunProgram(u"false", {}), 1);
    EXPECT_EQ(platform.RunProgram(u"/nonexistent/program", {}), -1);
    EXPECT_EQ(platform.RunProgram(MString(), {}), -1);
    // A program killed by a signal did not finish its work.
    EXPECT_EQ(platform.RunProgram(u"sh", {u"-c", u"kill -9 $$"}), -1);
}

TEST(QtPlatformRunProgram, ArgumentsReachTheProgramAsTheyAre)
{
    // No command interpreter: blanks, quotes, ';' and '$' stay in the name.
    std::string folder = MakeTestFolder("args");
    const std::string name = folder + "/a b; touch \"pwned\" $HOME `x`";
    MQtPlatform platform;
    EXPECT_EQ(platform.RunProgram(u"touch", {MString::FromUtf8(name)}), 0);
    EXPECT_TRUE(std::filesystem::exists(name));
    EXPECT_FALSE(std::filesystem::exists(folder + "/pwned"));
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        (void)e;
        ++entries;
    }
    // Exactly one entry proves that the argument stayed whole; split at its blanks, it would have
    // made touch create a file named "a" here instead.
    EXPECT_EQ(entries, 1);
}

TEST(QtPlatformMessages, OnlyTheSettingsErrorBoxLeavesTheOtherWindowsUsable)
{
    MQtPlatform platform;
    const struct
    {
        const char* name;
        std::function<void()> show;
        bool modal;
    } cases[] = {
        {"ShowMessage", [&]() { platform.ShowMessage(u"Something failed", MessageStyle::Error); }, true},
        {"ShowErrorNotModal", [&]() { platform.ShowErrorNotModal(u"Could not open:\n\n\"x\""); }, false},
    };
    for (const auto& c : cases) {
        bool seen = false;
        Qt::WindowModality modality = Qt::NonModal;
        QWidget* blocking = nullptr;
        QString caption, text;
        // WhenModal cannot serve here, as it looks only at the active modal widget and would never
        // see the box that is not modal. This timer searches all top-level windows instead.
        auto* timer = new QTimer(qApp);
        QObject::connect(timer, &QTimer::timeout, timer, [&, timer]() {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box || !box->isVisible())
                    continue;
                timer->stop();
                timer->deleteLater();
                seen = true;
                modality = box->windowModality();
                // Read while the box is still open; after the click on Ok there would be no modal
                // widget left to find.
                blocking = QApplication::activeModalWidget();
                caption = box->windowTitle();
                text = box->text();
                box->button(QMessageBox::Ok)->click();
                return;
            }
        });
        timer->start(10);
        // The result is checked as soon as show() returns, and the timer fires only in an event
        // loop. Both calls must therefore keep events running until the box is closed, the
        // non-modal one included.
        c.show();
        ASSERT_TRUE(seen) << c.name;
        EXPECT_EQ(caption, QStringLiteral("Quandorexis")) << c.name;
        EXPECT_FALSE(text.isEmpty()) << c.name;
        EXPECT_EQ(modality != Qt::NonModal, c.modal) << c.name;
        EXPECT_EQ(blocking != nullptr, c.modal) << c.name;
    }
}

namespace {

// Qt's message handler is a plain function and cannot capture anything, so the test hands it the
// log through this pointer. While it is null, messages are dropped.
std::vector<std::pair<QString, QString>>* capturedLog = nullptr;

void CaptureLog(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (capturedLog)
        capturedLog->push_back({QString::fromLatin1(context.category ? context.category : ""), message});
}

TEST(QtPlatformTest, DebugOutputIsSilentUnlessItsCategoryIsEnabled)
{
    MQtPlatform platform;
    std::vector<std::pair<QString, QString>> log;
    capturedLog = &log;
    QtMessageHandler previous = qInstallMessageHandler(CaptureLog);

    platform.DebugOutput(MString(u"1 unnecessary curves changed into lines\n"));
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(DebugOutputCategory().isDebugEnabled());

    // Filter rules and the message handler apply to the whole process. Both are put back before
    // the ASSERT on the log size, since an early return there would otherwise leave the handler
    // writing to a vector that is gone.
    QLoggingCategory::setFilterRules(QStringLiteral("quandorexis.debugoutput=true"));
    platform.DebugOutput(MString(u"New folder created: \"/tmp/x\"\n"));
    QLoggingCategory::setFilterRules(QString());

    qInstallMessageHandler(previous);
    capturedLog = nullptr;
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].first, QStringLiteral("quandorexis.debugoutput"));
    // The newline that ended the text is gone: the log message supplies its own line end.
    EXPECT_EQ(log[0].second, QStringLiteral("New folder created: \"/tmp/x\""));
    EXPECT_FALSE(DebugOutputCategory().isDebugEnabled());
}

} // namespace
