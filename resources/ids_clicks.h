// Strings of the clicks on layout cells.
#define IDS_SET_ITI_SWITCHES 99
#define IDS_SET_TRAIN_ON_ITI 100
#define IDS_DESIGN_INCOHERENCE 128
#define IDS_NOT_CONTROLLABLE 160
