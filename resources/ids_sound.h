// Strings of the sound files, the sound configuration and the sound events.
#ifndef KOLV_RESOURCES_IDS_SOUND_H
#define KOLV_RESOURCES_IDS_SOUND_H

#define IDS_AUDIO_FILTER 231
#define IDS_AUDIO_OUTSIDE_FOLDER 370
#define IDS_AUDIO_WRONG_TYPE 371
#define IDS_DEFAULT_SOUNDS 372

#endif
