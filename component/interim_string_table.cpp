// INTERIM: the module's string table written out by hand until the table
// generated from resources/quillform.rc is part of the build; it then replaces
// this file.
#include "component/module_strings.h"

const QF_STRING_RESOURCE kQuillformStrings[] = {
    {101, "The Binary Block provided is too large for the IEEE block format."},
    {103, "No binary block was found in the input stream."},
    {104,
     "The amount of data retrieved before the end of input was less than the specified "
     "size of the binary block."},
    {105, "The Binary Block could not be parsed."},
    {106, "The Safearray cannot be converted to the desired type."},
    {107, "IEEE binary blocks cannot be of the type provided in the array argument."},
    {108, "Expected VARIANT argument to be a single number, not an array."},
    {109, "The VARIANT argument could not be coerced to a valid numeric format."},
    {110, "The NumberType argument was not a recognized enumeration value."},
    {111, "The Array argument was multidimensional."},
    {112,
     "No valid COM I/O resource available, set the IO property to a valid COM I/O "
     "resource."},
    {113, "WriteList expected an array argument to write."},
    {115, "An attempt was made to send an END signal on an empty buffer."},
    {116,
     "The list separator character parameter must be a string containing a single "
     "character."},
    {117, "instrcom.chm"},
    {118, "Quillform"},
    {120, "The Buffer's size must be greater than zero."},
    {121, "Could not allocate the requested buffer size."},
    {123,
     "While attempting to convert element %1!d! of array to the desired data format, this "
     "error occurred: \"%2!s!\"."},
    {125,
     "Unexpected I/O termination or couldn't convert list item # %1!d! to "
     "long/integer/byte format"},
    {126,
     "Unexpected I/O termination or couldn't convert list item # %1!d! to floating point "
     "format"},
    {127, "Unexpected I/O termination or couldn't convert list item # %1!d! to string format."},
    {128, "Unexpected I/O data termination"},
    {129, "Couldn't interpret I/O data as single number."},
    {130, "Could not parse I/O data"},
    {2003, "Bad Array Argument"},
    {2004, "The system cannot allocate enough memory to complete the operation."},
    {2005, "Bad Pointer."},
    {2008, "The variant argument could not be coerced to the desired type."},
    {2009, "An internal error occurred.  Please contact your I/O vendor."},
};
const UINT kQuillformStringCount = sizeof(kQuillformStrings) / sizeof(kQuillformStrings[0]);
