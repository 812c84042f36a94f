#pragma once
// The fixed vocabulary of track elements: one row per element type, indexed
// by its id. The Element window lists the rows, element files name elements
// by their names, and WElement::AddElement builds them.

#include "common/MString.h"

#include <cstdint>

class WElementType
{
public:
    static constexpr int ParameterCount = 4;

    WElementType(int32_t id, const MString& name,
                 const MString& label0, float default0,
                 const MString& label1, float default1,
                 const MString& label2, float default2,
                 const MString& label3, float default3,
                 const MString& description);

    int32_t ElementTypeID;
    MString Name;
    // An empty label marks a parameter the element does not take.
    MString Label[ParameterCount];
    float Default[ParameterCount];
    // Paragraphs are separated by "\r\n\r\n".
    MString Description;
};

constexpr int ElementTypeCount = 17;

// Built before main runs and never changed.
extern const WElementType ElementTypeTable[ElementTypeCount];

// The start-up check of a table: one error box per row whose id is not its
// index, and one per label slot that is empty while its default is not 0
// (a default that is no number counts as not 0). Start-up goes on after it.
void CheckElementTable(const WElementType* table, int count);
inline void CheckElementTable() { CheckElementTable(ElementTypeTable, ElementTypeCount); }
