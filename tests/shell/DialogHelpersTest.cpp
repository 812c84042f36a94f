/*
 * Runs the free functions that find, read and update dialog controls by numeric id against real Qt
 * widgets. Every test but the last builds its own Dialog, and the table tests build a fresh one
 * per row, so no control state leaks between checks. The update tests share one contract: a
 * control is written to only when its content differs, which shows in the cursor position, the raw
 * text left in place or the signals sent. The last test takes its mouse position from the shared
 * FakePlatform instead.
 */
#include "common/widgets/DialogHelpers.h"

#include "common/QtText.h"
#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QWidget>

namespace {

// A dialog with one edit (id1001), one label (id1002) and one combo box
// (id1003) of three items.
struct Dialog
{
    // Declared first because the members below are constructed in order with this widget as their
    // parent; it also deletes them, so the raw pointers need no cleanup.
    QWidget window;
    QLineEdit* edit = new QLineEdit(&window);
    QLabel* label = new QLabel(&window);
    QComboBox* combo = new QComboBox(&window);
    Dialog()
    {
        // The object name ties a control to its number: GetDlgItem with 1001 finds the widget
        // named "id1001".
        edit->setObjectName(QStringLiteral("id1001"));
        label->setObjectName(QStringLiteral("id1002"));
        combo->setObjectName(QStringLiteral("id1003"));
        combo->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    }
};

std::string Text(QLineEdit* e)
{
    return e->text().toStdString();
}

} // namespace

TEST(DialogHelpers, ControlsAreFoundByTheirTemplateId)
{
    Dialog d;
    EXPECT_EQ(GetDlgItem(&d.window, 1001), d.edit);
    EXPECT_EQ(GetDlgItem(&d.window, 1003), d.combo);
    EXPECT_EQ(GetDlgItem(&d.window, 1004), nullptr);
    EXPECT_EQ(GetDlgItem(nullptr, 1001), nullptr);
}

TEST(DialogHelpers, GetWindowTextString)
{
    Dialog d;
    d.edit->setText(QStringLiteral("Hello"));
    d.label->setText(QStringLiteral("Label"));
    EXPECT_EQ(GetWindowTextString(d.edit, 0).ToUtf8(), "Hello");
    // A limit above zero keeps that many units, so 3 turns "Hello" into "Hel"; 0 and -1 both mean
    // no limit.
    EXPECT_EQ(GetWindowTextString(d.edit, 3).ToUtf8(), "Hel");
    EXPECT_EQ(GetWindowTextString(d.edit, -1).ToUtf8(), "Hello");
    EXPECT_EQ(GetWindowTextString(d.label, 0).ToUtf8(), "Label");
    // A combo box answers with its current item, and Qt made "a" current when the first items were
    // added.
    EXPECT_EQ(GetWindowTextString(d.combo, 0).ToUtf8(), "a");
    EXPECT_TRUE(GetWindowTextString(nullptr, 0).IsEmpty());
}

TEST(DialogHelpers, SetWindowTextIfChangedLeavesAnEqualTextAlone)
{
    Dialog d;
    d.edit->setText(QStringLiteral("abc"));
    d.edit->setCursorPosition(1);
    QSignalSpy changes(d.edit, &QLineEdit::textChanged);

    // Setting a text moves the cursor to its end: an untouched edit keeps it.
    SetWindowTextIfChanged(d.edit, u"abc");
    EXPECT_EQ(d.edit->cursorPosition(), 1);
    EXPECT_EQ(changes.count(), 0);

    SetWindowTextIfChanged(d.edit, u"abd");
    EXPECT_EQ(Text(d.edit), "abd");
    EXPECT_EQ(changes.count(), 1);

    SetWindowTextIfChanged(d.edit, MString());
    EXPECT_EQ(Text(d.edit), "");
    SetWindowTextIfChanged(nullptr, u"x");
}

TEST(DialogHelpers, SetDlgItemIntIfChanged)
{
    const struct
    {
        const char* shown;
        // The row with the lowest 32-bit value writes it as -2147483647 - 1, since the literal
        // 2147483648 does not fit an int.
        int32_t value;
        bool showZero;
        // A text that already reads as the value stays, so "12abc" survives 12 but is replaced for
        // 13. The last row has sixteen digits: the first fifteen read as 0, which differs from 5.
        const char* expected;
    } cases[] = {
        {"12abc", 12, false, "12abc"},
        {"12abc", 13, false, "13"},
        {"  -7", -7, false, "  -7"},
        {"", 0, false, ""},
        {"", 0, true, "0"},
        {"abc", 0, false, "abc"},
        {"0", 0, true, "0"},
        {"", 5, false, "5"},
        {"9", -2147483647 - 1, false, "-2147483648"},
        // Only the first 15 units count.
        {"0000000000000005", 5, false, "5"},
    };
    for (const auto& c : cases) {
        Dialog d;
        d.edit->setText(QString::fromUtf8(c.shown));
        SetDlgItemIntIfChanged(&d.window, 1001, c.value, c.showZero);
        EXPECT_EQ(Text(d.edit), c.expected) << '"' << c.shown << "\" " << c.value;
    }
    Dialog d;
    // No control has id 999, so the call must simply return.
    SetDlgItemIntIfChanged(&d.window, 999, 5, true);
}

TEST(DialogHelpers, SetDlgItemFloatIfChanged)
{
    const struct
    {
        const char* shown;
        float value;
        // Values are compared as floats: "0.30000001" and 0.3f round to the same one, so the text
        // stays. An empty edit does get "0" here, unlike the integer version without showZero.
        const char* expected;
    } cases[] = {
        {".5", 0.5f, ".5"},
        {"0.3", 0.25f, "0.25"},
        {"0.30000001", 0.3f, "0.30000001"},
        {"1e2", 100.0f, "1e2"},
        {"", 0.0f, "0"},
        {"", 0.5f, "0.5"},
        {"abc", 0.0f, "abc"},
        {"abc", 2.0f, "2"},
        {"-0", 0.0f, "-0"},
    };
    for (const auto& c : cases) {
        Dialog d;
        d.edit->setText(QString::fromUtf8(c.shown));
        SetDlgItemFloatIfChanged(&d.window, 1001, c.value);
        EXPECT_EQ(Text(d.edit), c.expected) << '"' << c.shown << "\" " << c.value;
    }
}

TEST(DialogHelpers, SelectComboItemClampsAndSendsNothingNeedless)
{
    Dialog d;
    QSignalSpy changes(d.combo, &QComboBox::currentIndexChanged);
    QSignalSpy activated(d.combo, &QComboBox::activated);
    const struct
    {
        int asked, selected;
    } cases[] = {{99, 2}, {-5, 0}, {1, 1}};
    // The combo starts at index 0 and goes to 2, 0 and 1, so each row is a real change. With -5
    // first there would be one signal fewer.
    for (const auto& c : cases) {
        EXPECT_EQ(SelectComboItem(&d.window, 1003, c.asked), c.selected);
        EXPECT_EQ(d.combo->currentIndex(), c.selected);
    }
    EXPECT_EQ(changes.count(), 3);
    SelectComboItem(&d.window, 1003, 1);
    EXPECT_EQ(changes.count(), 3);
    EXPECT_EQ(activated.count(), 0);

    d.combo->clear();
    EXPECT_EQ(SelectComboItem(&d.window, 1003, 2), -1);
    EXPECT_EQ(d.combo->currentIndex(), -1);
    // Id 1001 is the edit, not a combo box: the answer is 0, while an empty combo box gives -1.
    EXPECT_EQ(SelectComboItem(&d.window, 1001, 2), 0);
}

TEST(DialogHelpers, CursorInClientCoordinates)
{
    FakePlatform& fake = FakePlatform::Get();
    QWidget window;
    window.setGeometry(100, 50, 400, 300);
    window.show();
    fake.cursorX = 500;
    fake.cursorY = 300;
    // Client coordinates are the screen position less the window's corner: 500 - 100 = 400 and 300
    // - 50 = 250.
    EXPECT_EQ(GetCursorClientX(&window), 400);
    EXPECT_EQ(GetCursorClientY(&window), 250);
    EXPECT_EQ(GetCursorClientX(nullptr), 0);
    EXPECT_EQ(GetCursorClientY(nullptr), 0);
}
