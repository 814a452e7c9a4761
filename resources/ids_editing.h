// Ids of layout editing: the symbol panel, the region clipboard and the grades.
#ifndef KOLV_RESOURCES_IDS_EDITING_H
#define KOLV_RESOURCES_IDS_EDITING_H

// The region popups.
#define IDS_REGION_COPY 1
#define IDS_REGION_CUT 2
#define IDS_REGION_CANCEL 3
#define IDS_REGION_UNDO 4
#define IDS_REGION_PASTE 5
#define IDS_REGION_ABORT 6
#define IDS_ENTER_GRADIENT 55
#define IDS_GRADE_TOO_SHORT 181
#define IDS_SYMBOLS_TITLE 359

// The symbol panel's menu.
#define CMD_SYMBOLS_GENERIC 200
#define CMD_SYMBOLS_FRANCE 201

#endif
