// Ids shared by res_test.rc and the resource tests.
#ifndef RES_IDS_H
#define RES_IDS_H

#define TS_HELLO 1
#define TS_ESCAPES 2
#define TS_ACCENTS 3
#define TS_EMPTY 4
#define TS_SECOND 17
#define TS_FAR 1000

#define TC_NAME 101
#define TC_EDIT (100 + 2)
#define TC_LIST 103
#define TC_COMBO 104
#define TC_CHECK 105
#define TC_ICON 106
#define TC_TRACK 107
#define TC_SCROLL 108

#define TM_OPEN 201
#define TM_EXIT 202
#define TM_A 203
#define TM_B 204
#define TM_C 205
#define TM_HELP 206
#define TM_RUN 207
#define TM_COPY 208

#define T_RCDATA 42

#endif
