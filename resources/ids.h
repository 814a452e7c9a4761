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

#include "ids_memory.h"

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

// Strings of the driver binding.
#define IDS_CANNOT_LOAD_DLL 130
#define IDS_CANNOT_BIND_DLL 131

// Strings of the block-module driver, loaded by id from the language
// resources handed to it (443 has no text).
#define IDS_BLK_TIMEOUT 403
#define IDS_BLK_PORT_ERROR 405
#define IDS_BLK_NO_USB 406
#define IDS_BLK_LOST 412
#define IDS_BLK_FRAMING 413
#define IDS_BLK_NO_RESPONSE 414
#define IDS_BLK_MODULE_ERROR 415
#define IDS_BLK_PWM_FOUND 421
#define IDS_BLK_DETECTOR_FOUND 422
#define IDS_BLK_NO_PWM 423
#define IDS_BLK_NO_DETECTOR 424
#define IDS_BLK_DEV_FOUND 425
#define IDS_BLK_NO_DEV 426
#define IDS_BLK_DOUBLE_DEV_FOUND 435
#define IDS_BLK_CHECKING 440
#define IDS_BLK_NO_ANSWER 443
#define IDS_BLK_PRESENCE_ERROR 444
#define IDS_BLK_FOUND_ON 445
#define IDS_BLK_RESTORED 446

// Commands of the main window's menu.
#define CMD_CONNECT 822
#define CMD_TRACING 951

#include "ids_sound.h"
#include "ids_layout_file.h"
#include "ids_engine.h"
#include "ids_display.h"
#include "ids_running.h"
#include "ids_dialogs.h"
#include "ids_cell_edit.h"
#include "ids_printing.h"
#include "ids_report.h"
#include "ids_clicks.h"
#include "ids_program.h"
#include "ids_device_dialogs.h"
#include "ids_train_dialogs.h"
#include "ids_itinerary.h"
#include "ids_throttles.h"
#include "ids_editing.h"

#endif
