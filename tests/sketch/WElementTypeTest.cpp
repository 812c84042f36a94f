/*
 * Pins down the content of ElementTypeTable and the behaviour of CheckElementTable, which looks
 * for faults in such a table. The expected names, labels and defaults stand in an array with the
 * same order as the table, so a row's place is tested too. Help texts are compared apart from
 * these. The check reports through messages that FakePlatform collects, so the last tests read its
 * list, which keeps the order of reporting.
 */
#include "sketch/WElementType.h"
#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

struct Row
{
    const char16_t* name;
    // Holds just the used slots, in slot order. A slot past the end counts as unused: "Straight
    // line" gives one pair, so slot 1 and up must have no label and a zero default.
    std::vector<std::pair<const char16_t*, float>> parameters;
};

// Names, labels and defaults as the element files and the Element window
// know them.
const Row ExpectedRows[ElementTypeCount] = {
    {u"Straight line", {{u"Length", 30}}},
    {u"Lift hill", {{u"Length", 200}, {u"Height", 100}}},
    {u"Pre-drop", {{u"Length", 20}, {u"Height", 10}}},
    {u"Dive", {{u"Length", 200}, {u"Height", 100}}},
    {u"Hill", {{u"Length", 200}, {u"Height", 50}}},
    {u"Turn", {{u"Angle", 90}, {u"Radius", 30}, {u"Height", 0}, {u"Slant", 20}}},
    {u"Immelmann turn", {{u"Radius", 30}, {u"Width", 10}, {u"Twist", 0}}},
    {u"Circular loop", {{u"Radius", 30}, {u"Width", 10}, {u"Twist", 0}}},
    {u"Clothoid loop", {{u"Radius 1", 40}, {u"Radius 2", 20}, {u"Width", 10}, {u"Twist", 0}}},
    {u"Dive loop", {{u"Angle", -90}, {u"Radius", 30}, {u"Height", -20}}},
    {u"Top hat", {{u"Radius bottom", 40}, {u"Radius top", 10}, {u"Height", 50}}},
    {u"Corkscrew", {{u"Length", 200}, {u"Radius", 10}, {u"Twist", 1}}},
    {u"Cobra roll", {{u"Radius", 30}, {u"Angle", 270}, {u"Width", 60}}},
    {u"Batwing", {{u"Radius", 30}, {u"Width", 20}, {u"Height", -20}}},
    {u"Hammerhead turn", {{u"Length", 100}, {u"Radius", 30}, {u"Width", 20}, {u"Angle", 45}}},
    {u"Road straight", {{u"Length", 30}, {u"Slope %", 20}}},
    {u"Road bend", {{u"Angle", 90}, {u"Radius", 30}, {u"Slope %", 20}, {u"Slant", 20}}},
};

TEST(ElementTypeTableTest, RowsHaveTheirIdsNamesLabelsAndDefaults)
{
    for (int i = 0; i < ElementTypeCount; ++i) {
        SCOPED_TRACE(i);
        const WElementType& row = ElementTypeTable[i];
        const Row& expected = ExpectedRows[i];
        // The id has to equal the index because rows are looked up by id, as the help text test
        // below does.
        EXPECT_EQ(row.ElementTypeID, i);
        EXPECT_TRUE(row.Name == expected.name);
        for (int j = 0; j < WElementType::ParameterCount; ++j) {
            SCOPED_TRACE(j);
            if (j < int(expected.parameters.size())) {
                EXPECT_TRUE(row.Label[j] == expected.parameters[j].first);
                // Exact comparison works here because the defaults are small whole numbers, which
                // a float holds without rounding.
                EXPECT_EQ(row.Default[j], expected.parameters[j].second);
            } else {
                EXPECT_TRUE(row.Label[j].IsEmpty());
                EXPECT_EQ(row.Default[j], 0.0f);
            }
        }
        EXPECT_FALSE(row.Description.IsEmpty());
    }
}

TEST(ElementTypeTableTest, HelpTextsKeepQuotesDegreeSignsAndParagraphBreaks)
{
    struct Case
    {
        int id;
        const char16_t* text;
    };
    // Row 10 is left out because its degree signs get a closer look after the loop.
    const Case cases[] = {
        {0, u"A straight line."},
        {1, u"A lift hill, or \"chain lift\" is used at the start to give the cart enough energy to finish the ride."},
        {2, u"A pre-drop or \"kicker\", \"tester hill\" or \"trick hill\" is used right after a lift hill to relieve the stress of the chain or to fool the riders the dive has already started."},
        {3, u"A dive is used after a lift hill to turn the potential energy into speed."},
        {4, u"A simple hill. Move the bezier control points to change the shape of the slope."},
        {5, u"Use a negative angle to turn to the left."},
        {6, u"A half circular loop. Use a twist value of 1 to roll to the right."},
        {7, u"A circular loop. Use a twist value of 1 to roll to the right."},
        {8, u"A clothoid loop has a lower radius at the top. This way it loses less speed."},
        {9, u"A dive loop combines a loop with a turn. To turn to the right use a positive angle."},
        {11, u"Use a negative twist to rotate counter clockwise."},
        {12, u"A fancy U-turn that looks like the head of a cobra. Use a negative width to turn to the left."},
        {13, u"A U-turn that looks like the wings of a bat or butterfly. Use a negative width to turn to the right.. and end up to the left!"},
        {14, u"A U-turn often performed by planes. Use a negative width to turn to the left."},
        {15, u"A straight road. Use a negative slope for a descending road.\r\n\r\nThis element ignores the pitch/slope of the previous element: the slope is the rendered slope."},
        {16, u"Use a negative angle to turn to the left.\r\n\r\nThis element ignores the pitch/slope of the previous element: the slope is the rendered slope."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_TRUE(ElementTypeTable[c.id].Description == c.text);
    }

    // The degree sign is the one unit 0xB0, as the 8-bit text widened byte
    // by byte gives it, not a two-unit spelling of its UTF-8 bytes.
    const MString& topHat = ElementTypeTable[10].Description;
    // A hex escape takes in every hex digit that follows it. The space after B0 ends it here;
    // without that space the "a" of "ascent" would become part of the number.
    const std::u16string expected = u"A top hat or \"top cap\" features a 90\xB0 ascent followed by a 90\xB0 descent.";
    EXPECT_EQ(std::u16string(topHat.View()), expected);
    int degrees = 0;
    for (char16_t c : topHat.View())
        degrees += c == 0x00B0;
    // The comparison above is what rules out the two-unit spelling. The UTF-8 bytes C2 B0,
    // widened, would also give one 0xB0 for each sign and leave this count at 2.
    EXPECT_EQ(degrees, 2);
}

TEST(ElementTypeTableTest, StartUpCheckPassesTheTableQuietly)
{
    CheckElementTable();
    // Unused slots have empty labels in many rows, and these must not be reported as long as their
    // default is zero.
    EXPECT_TRUE(FakePlatform::Get().messages.empty());
}

TEST(ElementTypeTableTest, StartUpCheckReportsEachFaultAndGoesOn)
{
    // A copy of the table with one wrong id and three bad defaults: an empty
    // label with a value, and one whose default is no number.
    std::vector<WElementType> table(ElementTypeTable, ElementTypeTable + ElementTypeCount);
    // Row 4 has this id as well, yet just one message is expected: the id is held against the
    // index, not against other rows.
    table[3].ElementTypeID = 4;
    // "Straight line" uses slot 0 alone, so slot 1 has no label to go with this value.
    table[0].Default[1] = 5.0f;
    // The same rule broken from the other side: the default of 20 stays while its label goes.
    table[16].Label[3] = MString();
    // NaN is unequal to zero but neither above nor below it, so a check written with < and > would
    // miss it.
    table[7].Default[3] = std::nanf("");
    table[9].Default[3] = -0.0f; // minus zero is still zero

    // The check runs on the copy, so the program's own table stays intact for other tests.
    CheckElementTable(table.data(), int(table.size()));

    const std::u16string id = u"ERROR: ElementTypeID does not match index";
    const std::u16string label = u"ERROR: Element label is empty with non-zero default";
    const auto& messages = FakePlatform::Get().messages;
    // Rows 0, 3, 7 and 16 give one message each and row 9 gives none. A wrong count must end the
    // test here, as the lines below index the list.
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0].text, label); // row 0 comes first
    EXPECT_EQ(messages[1].text, id);
    EXPECT_EQ(messages[2].text, label);
    EXPECT_EQ(messages[3].text, label);
    for (const auto& m : messages)
        EXPECT_EQ(m.style, MessageStyle::Error);
}

} // namespace
