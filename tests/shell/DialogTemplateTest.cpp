/*
 * Checks how template coordinates become pixel geometry and how a number edit filters keys, on
 * real Qt controls. Constructing an MDialogTemplate sizes the dialog, and its methods then add the
 * child controls. Expected positions are computed from the template's own Units(), so the tests do
 * not depend on one particular font.
 */
#include "common/widgets/DialogTemplate.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QTest>

#include <algorithm>

namespace {

TEST(DialogTemplateTest, ControlsArePlacedInDialogUnitsAndNamedById)
{
    QDialog dialog;
    MDialogTemplate t(&dialog, 340, 275);
    const MDialogUnits& u = t.Units();
    // With metrics of 0 the geometry checks below would agree on empty rectangles.
    ASSERT_GT(u.averageCharWidth, 1);
    ASSERT_GT(u.charHeight, 1);
    // A horizontal unit is a quarter of the average character width, a vertical one an eighth of
    // the height. Multiplying first keeps the fraction: a width of 6 gives 340 * 6 / 4 = 510, not
    // 340.
    EXPECT_EQ(dialog.width(), 340 * u.averageCharWidth / 4);
    EXPECT_EQ(dialog.height(), 275 * u.charHeight / 8);
    QLineEdit* edit = t.Edit(1033, 110, 25, 40, 15, false);
    EXPECT_EQ(edit->objectName(), QStringLiteral("id1033"));
    EXPECT_EQ(edit->geometry(), QRect(110 * u.averageCharWidth / 4, 25 * u.charHeight / 8, 40 * u.averageCharWidth / 4,
                                      15 * u.charHeight / 8));
    EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("id1033")), edit);
}

TEST(DialogTemplateTest, DropDownListsStandOneLineHigh)
{
    // The template's height of a drop-down list is its open list's: closed,
    // the Shape list of the Arrows tool must not cover the Animation list
    // 20 units below it.
    QDialog dialog;
    MDialogTemplate t(&dialog, 700, 395);
    const MDialogUnits& u = t.Units();
    QComboBox* shape = t.DropDownList(1091, 585, 225, 90, 30);
    QComboBox* animation = t.DropDownList(1092, 585, 245, 90, 30);
    EXPECT_EQ(shape->geometry().topLeft(), QPoint(u.X(585), u.Y(225)));
    EXPECT_EQ(shape->width(), u.X(90));
    EXPECT_EQ(shape->height(), std::min(u.Y(30), shape->sizeHint().height()));
    EXPECT_LE(shape->geometry().bottom(), animation->geometry().top());
}

TEST(DialogTemplateTest, DigitsOnlyEditRefusesTypedLettersButTakesPastedText)
{
    QDialog dialog;
    MDialogTemplate t(&dialog, 100, 50);
    QLineEdit* digits = t.Edit(1, 0, 0, 50, 15, true);
    QLineEdit* free = t.Edit(2, 0, 20, 50, 15, false);
    QTest::keyClicks(digits, QStringLiteral("1a2%x-3 "));
    QTest::keyClicks(free, QStringLiteral("1a2%"));
    EXPECT_EQ(digits->text(), QStringLiteral("123"));
    EXPECT_EQ(free->text(), QStringLiteral("1a2%"));
    // Backspace carries no digit, yet the filter must let it through for editing.
    QTest::keyClick(digits, Qt::Key_Backspace);
    EXPECT_EQ(digits->text(), QStringLiteral("12"));
    // Pasting is not typing: a number edit lets it through.
    digits->clear();
    // insert() changes the text without key events, so it stands in for a paste here.
    digits->insert(QStringLiteral("x96"));
    EXPECT_EQ(digits->text(), QStringLiteral("x96"));
}

} // namespace
