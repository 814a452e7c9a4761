// Printing: the "Printing" dialog and its strings.
#ifndef KOLV_RESOURCES_IDS_PRINTING_H
#define KOLV_RESOURCES_IDS_PRINTING_H

#define IDS_SENDING_BITMAP 54
#define IDS_CANNOT_PRINT 127
#define PRINTING_TITLE 240
#define PRINTING_PRINTER 241
#define PRINTING_STATUS 242

#endif
