// The throttles' and accessory panels' strings.
#ifndef KOLV_RESOURCES_IDS_THROTTLES_H
#define KOLV_RESOURCES_IDS_THROTTLES_H

#define IDS_NO_TRAIN_ON_SCREEN 166

#endif
