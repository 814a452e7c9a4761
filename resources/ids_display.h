// Strings of the layout display.
#ifndef KOLV_RESOURCES_IDS_DISPLAY_H
#define KOLV_RESOURCES_IDS_DISPLAY_H

#define IDS_NULL_LABEL 114
#define IDS_NO_BACKGROUND 121

#endif
