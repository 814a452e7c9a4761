// MPEG audio decoding to 16-bit PCM, for streams held whole in memory.
#pragma once
#include "windef.h"

typedef struct Mp3Info {
  DWORD version;     // 1 (MPEG-1), 2 (MPEG-2) or 25 (MPEG-2.5)
  DWORD layer;       // 1, 2 or 3
  DWORD rate;        // samples per second
  DWORD channels;    // 1 or 2
  DWORD bitrate;     // kilobits per second of the first frame
  DWORD frames;      // MPEG frames in the stream
  DWORD durationMs;  // from the frame count
} Mp3Info;

// Results. Every refusal leaves the outputs zeroed.
#define MP3_OK 0
#define MP3_E_PARAM 1        // a null pointer or an empty stream
#define MP3_E_NOTMPEG 2      // no run of MPEG audio frames found
#define MP3_E_NOTLAYER3 3    // MPEG audio, but not Layer III (Mp3Decode only)
#define MP3_E_TRUNCATED 4    // the stream ends inside a frame
#define MP3_E_DECODE 5       // the decoder refused the data, or the format changes midway
#define MP3_E_NOMEM 6

// Finds the first frame (after an ID3v2 tag, if any) and walks the frames to
// the end. Reads no byte outside [data, data + size).
WINBASEAPI DWORD WINAPI Mp3Probe(const BYTE* data, DWORD size, Mp3Info* info);

// Decodes a Layer III stream whole into interleaved 16-bit samples, *frames
// sample frames of info->channels each. maxFrames (0: no limit) caps the
// output. The buffer is released with Mp3Free.
WINBASEAPI DWORD WINAPI Mp3Decode(const BYTE* data, DWORD size, DWORD maxFrames, SHORT** pcm, DWORD* frames,
                                  Mp3Info* info);
WINBASEAPI void WINAPI Mp3Free(SHORT* pcm);
