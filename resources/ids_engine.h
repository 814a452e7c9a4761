// Ids of the running engine's strings and of the panel command it posts.
#ifndef KOLV_RESOURCES_IDS_ENGINE_H
#define KOLV_RESOURCES_IDS_ENGINE_H

#define IDS_OK 0
#define IDS_REFRESHING_LOCOS 60
#define IDS_REFRESHING_DEVICES 61
#define IDS_REFRESH_LAYOUT 62
#define IDS_TRAIN_ON_SWITCH 161
#define IDS_TRAFFIC_DEADLOCK 356

#define CMD_PANEL_SET_STATE 910

#endif
