#include "common/widgets/QtPlatform.h"

#include "common/QtText.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPalette>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>

#include <chrono>
#include <cstdio>
#include <cstdlib>

void MQtPlatform::DebugOutput(const MString& text)
{
    std::string s = text.ToUtf8();
    std::fwrite(s.data(), 1, s.size(), stderr);
    std::fflush(stderr);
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
    QMessageBox box(QMessageBox::Critical, ToQString(ProductName), ToQString(text));
    box.setWindowModality(Qt::NonModal);
    box.exec();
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

MFileDialogAnswer MQtPlatform::FileDialog(const MFileDialogRequest& request)
{
    // Replaced by the file-dialog implementation of the shell helpers.
    MFileDialogAnswer a;
    a.filterIndex = request.filterIndex;
    return a;
}

bool MQtPlatform::PickColour(uint32_t&)
{
    return false;
}

int MQtPlatform::RunProgram(const MString&, const std::vector<MString>&)
{
    return -1;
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
    return FromQString(QCoreApplication::applicationDirPath());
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
