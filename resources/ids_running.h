// Strings of laying and running trains.
#define IDS_USE_THROTTLE 56
#define IDS_NO_ROOM 171
#define IDS_SWITCH_UNDER_TRAIN 172
#define IDS_PARTLY_OUTSIDE_ITI 173
#define IDS_SWITCH_FOR_ITI 174
#define IDS_LOSS_OF_SYNC 175
#define IDS_TRAIN_ALREADY_HERE 177
