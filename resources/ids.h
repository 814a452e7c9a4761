// Names and ids shared by the program's code and its resource scripts
// (kolvane.rc, kolv_fra.rc). Only #define lines of numbers and strings: the
// resource compiler reads this file too.
#ifndef KOLV_RESOURCES_IDS_H
#define KOLV_RESOURCES_IDS_H

// The program's version, as its version resource gives it.
#define KOLV_VERSION_MAJOR 2
#define KOLV_VERSION_MINOR 5
#define KOLV_VERSION_THIRD 0
#define KOLV_VERSION_TEXT "2.5.0"

#endif
