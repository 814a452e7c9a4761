// Strings of the out-of-memory boxes at start-up and while a layout is read.
#ifndef KOLV_RESOURCES_IDS_MEMORY_H
#define KOLV_RESOURCES_IDS_MEMORY_H

#define IDS_INSUFFICIENT_MEMORY 104
#define IDS_NO_MEMORY_BITMAP 133
#define IDS_NO_MEMORY_DC 134

#endif
