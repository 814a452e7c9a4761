// Strings of grid cell editing.
#ifndef KOLV_RESOURCES_IDS_CELL_EDIT_H
#define KOLV_RESOURCES_IDS_CELL_EDIT_H

#define IDS_CURSOR_NOT_32 132

#endif
