/*
 * Defines the shared edit mode, which starts as freehand drawing.
 */
#include "sketch/EditMode.h"

EditMode CurrentEditMode = DrawFreehand;
