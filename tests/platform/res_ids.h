// Ids shared by res_test.rc and the resource tests.
#ifndef RES_IDS_H
#define RES_IDS_H

#define IDS_HELLO 1
#define IDS_ESCAPES 2
#define IDS_ACCENTS 3
#define IDS_EMPTY 4
#define IDS_SECOND 17
#define IDS_FAR 1000

#define IDC_NAME 101
#define IDC_EDIT (100 + 2)
#define IDC_LIST 103
#define IDC_COMBO 104
#define IDC_CHECK 105
#define IDC_ICON 106
#define IDC_TRACK 107
#define IDC_SCROLL 108

#define IDM_OPEN 201
#define IDM_EXIT 202
#define IDM_A 203
#define IDM_B 204
#define IDM_C 205
#define IDM_HELP 206
#define IDM_RUN 207
#define IDM_COPY 208

#define ID_RCDATA 42

#endif
