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

// Message boxes, help and the developer trace.
#define IDS_TRAIN_OFF_ITI 36
#define IDS_HELP_NOT_FOUND 155
#define IDS_ELEMENT_ERROR 180
#define IDS_CAP_OBJECT 185
#define IDS_CAP_RESOURCE 187
#define IDS_CAP_FATAL 188
#define IDS_CAP_SORRY 189
#define IDS_CAP_WARNING 190
#define IDS_CAP_MEMORY 191
#define IDS_CAP_TOO_MUCH 192
#define IDS_CAP_WINDOW 193
#define IDS_CAP_PRINT 194
#define IDS_CAP_DRAWING 195
#define IDS_CAP_FILE_ACCESS 196
#define IDS_CAP_CLIPBOARD 197
#define IDS_PROGRAM_NAME 220
#define IDS_ITI_TOO_SHORT_1 354
#define IDS_ITI_TOO_SHORT_2 355
#define DEBUGBOX_LIST 478

#endif
