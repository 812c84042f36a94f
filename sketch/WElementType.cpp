/*
 * Defines the fixed table of track elements and the start-up check that tests it. Each row joins
 * an id, a name, up to four labelled parameters with their defaults, and a help text. The row
 * order has to follow WElementTypeID, because the table is indexed by that id, and the order of
 * the slots within a row is the order in which BuildElementList takes p0 to p3. Moving a row or
 * swapping two labels therefore changes what is built, not just what is displayed.
 */
#include "sketch/WElementType.h"

#include "common/Platform.h"

// The arguments come as label and default pairs and are split into two parallel arrays, so
// Label[j] and Default[j] always belong together: in the Turn row, "Slant" and 20 both land at
// index 3. The constructor must not become explicit, since the braced rows of the table convert
// through it.
WElementType::WElementType(int32_t id, const MString& name,
                           const MString& label0, float default0,
                           const MString& label1, float default1,
                           const MString& label2, float default2,
                           const MString& label3, float default3,
                           const MString& description)
    : ElementTypeID(id), Name(name),
      Label{label0, label1, label2, label3},
      Default{default0, default1, default2, default3},
      Description(description)
{
}

// The help texts are the system's own words. They are kept as UTF-16
// literals with the degree sign spelt as an escape, so that neither the
// source encoding nor an editor can change a unit of them.
const WElementType ElementTypeTable[ElementTypeCount] = {
    {0, u"Straight line",
     u"Length", 30.0f, u"", 0.0f, u"", 0.0f, u"", 0.0f,
     u"A straight line."},
    {1, u"Lift hill",
     u"Length", 200.0f, u"Height", 100.0f, u"", 0.0f, u"", 0.0f,
     u"A lift hill, or \"chain lift\" is used at the start to give the cart enough energy to finish the ride."},
    {2, u"Pre-drop",
     u"Length", 20.0f, u"Height", 10.0f, u"", 0.0f, u"", 0.0f,
     u"A pre-drop or \"kicker\", \"tester hill\" or \"trick hill\" is used right after a lift hill to relieve the stress of the chain or to fool the riders the dive has already started."},
    {3, u"Dive",
     u"Length", 200.0f, u"Height", 100.0f, u"", 0.0f, u"", 0.0f,
     u"A dive is used after a lift hill to turn the potential energy into speed."},
    {4, u"Hill",
     u"Length", 200.0f, u"Height", 50.0f, u"", 0.0f, u"", 0.0f,
     u"A simple hill. Move the bezier control points to change the shape of the slope."},
    {5, u"Turn",
     u"Angle", 90.0f, u"Radius", 30.0f, u"Height", 0.0f, u"Slant", 20.0f,
     u"Use a negative angle to turn to the left."},
    {6, u"Immelmann turn",
     u"Radius", 30.0f, u"Width", 10.0f, u"Twist", 0.0f, u"", 0.0f,
     u"A half circular loop. Use a twist value of 1 to roll to the right."},
    {7, u"Circular loop",
     u"Radius", 30.0f, u"Width", 10.0f, u"Twist", 0.0f, u"", 0.0f,
     u"A circular loop. Use a twist value of 1 to roll to the right."},
    {8, u"Clothoid loop",
     u"Radius 1", 40.0f, u"Radius 2", 20.0f, u"Width", 10.0f, u"Twist", 0.0f,
     u"A clothoid loop has a lower radius at the top. This way it loses less speed."},
    {9, u"Dive loop",
     u"Angle", -90.0f, u"Radius", 30.0f, u"Height", -20.0f, u"", 0.0f,
     u"A dive loop combines a loop with a turn. To turn to the right use a positive angle."},
    {10, u"Top hat",
     u"Radius bottom", 40.0f, u"Radius top", 10.0f, u"Height", 50.0f, u"", 0.0f,
     u"A top hat or \"top cap\" features a 90\u00B0 ascent followed by a 90\u00B0 descent."},
    {11, u"Corkscrew",
     u"Length", 200.0f, u"Radius", 10.0f, u"Twist", 1.0f, u"", 0.0f,
     u"Use a negative twist to rotate counter clockwise."},
    {12, u"Cobra roll",
     u"Radius", 30.0f, u"Angle", 270.0f, u"Width", 60.0f, u"", 0.0f,
     u"A fancy U-turn that looks like the head of a cobra. Use a negative width to turn to the left."},
    {13, u"Batwing",
     u"Radius", 30.0f, u"Width", 20.0f, u"Height", -20.0f, u"", 0.0f,
     u"A U-turn that looks like the wings of a bat or butterfly. Use a negative width to turn to the right.. and end up to the left!"},
    {14, u"Hammerhead turn",
     u"Length", 100.0f, u"Radius", 30.0f, u"Width", 20.0f, u"Angle", 45.0f,
     u"A U-turn often performed by planes. Use a negative width to turn to the left."},
    {15, u"Road straight",
     u"Length", 30.0f, u"Slope %", 20.0f, u"", 0.0f, u"", 0.0f,
     u"A straight road. Use a negative slope for a descending road.\r\n\r\n"
     u"This element ignores the pitch/slope of the previous element: the slope is the rendered slope."},
    {16, u"Road bend",
     u"Angle", 90.0f, u"Radius", 30.0f, u"Slope %", 20.0f, u"Slant", 20.0f,
     u"Use a negative angle to turn to the left.\r\n\r\n"
     u"This element ignores the pitch/slope of the previous element: the slope is the rendered slope."},
};

// Reports what it finds and carries on, so one run shows all the mismatches: with the rows of Dive
// and Hill swapped, indexes 3 and 4 would each raise a box. The caller's count must not exceed the
// rows in the table.
void CheckElementTable(const WElementType* table, int count)
{
    for (int i = 0; i < count; ++i) {
        const WElementType& row = table[i];
        if (row.ElementTypeID != i)
            ShowMessage(u"ERROR: ElementTypeID does not match index", MessageStyle::Error);
        // Only an empty label with a non-zero default is reported. A labelled slot may well start
        // at 0, as the Height of Turn and the Twist of Immelmann turn do.
        for (int j = 0; j < WElementType::ParameterCount; ++j)
            if (row.Label[j].IsEmpty() && !(row.Default[j] == 0.0f))
                ShowMessage(u"ERROR: Element label is empty with non-zero default", MessageStyle::Error);
    }
}
