// Ids shared by dlg_test.rc and the dialog, control and menu tests.
#ifndef DLG_IDS_H
#define DLG_IDS_H

#define D_NAME 301
#define D_COUNT 302
#define D_SLOW 303
#define D_MEDIUM 304
#define D_FAST 305
#define D_SOUND 306
#define D_LIST 307
#define D_COMBO 308
#define D_COMBO2 309
#define D_SCROLL 310
#define D_TRACK 311
#define D_ICON 312
#define D_MEMO 313
#define D_ENTER 411

#define M_OPEN 501
#define M_SAVE 502
#define M_EXIT 503
#define M_GRID 504
#define M_TRAIN 505
#define M_ABOUT 506
#define M_REFRESH 507

#endif
