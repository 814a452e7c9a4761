// The interface between the program and its control driver libraries: the
// exported functions (bound by name), the records that cross it and the
// driver's information word.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>

// The word GetDLLInfo answers: bits 0-7 the driver kind (below 16 a digital
// driver addressing locomotive decoders, 16 or more a block driver), bits
// 8-15 non-zero for real hardware, bits 24-31 the interface version.
typedef DWORD DriverInfoWord;
constexpr DriverInfoWord DRIVER_INFO_BLOCKBUS = 0x01000111;
constexpr DriverInfoWord DRIVER_INFO_LOCONET = 0x01001103;
constexpr BYTE DRIVER_KIND_FIRST_BLOCK = 16;
constexpr BYTE DRIVER_KIND_LOCONET = 3;

inline BYTE DriverKindCode(DriverInfoWord w) { return static_cast<BYTE>(w & 0xFF); }
inline BYTE DriverHardwareFlag(DriverInfoWord w) { return static_cast<BYTE>((w >> 8) & 0xFF); }

// The version and language word handed to GetDLLInfo.
inline DWORD MakeVersionLanguageWord(int major, int minor, int third, int language) {
  return (DWORD(major & 0xFF) << 24) | (DWORD(minor & 0xFF) << 16) | (DWORD(third & 0xFF) << 8) |
         DWORD(language & 0xFF);
}
constexpr int DRIVER_LANG_ENGLISH = 9;
constexpr int DRIVER_LANG_GERMAN = 7;
constexpr int DRIVER_LANG_FRENCH = 12;

// The caller's 32-byte record that GetFeedBack fills. A driver writes only
// eventTime, number, state and kind; the other bytes stay as they were.
struct FeedbackRecord {
  DWORD eventTime;   // clock milliseconds at which the driver saw the event
  BYTE unused1[12];
  int16_t number;    // detector 1..n, or block 0..111
  BYTE unused2[10];
  BYTE state;        // 1 occupied, 0 free
  BYTE kind;         // 0 detector, 1 block
  BYTE unused3[2];
};
static_assert(sizeof(FeedbackRecord) == 32);
static_assert(offsetof(FeedbackRecord, eventTime) == 0);
static_assert(offsetof(FeedbackRecord, number) == 16);
static_assert(offsetof(FeedbackRecord, state) == 28);
static_assert(offsetof(FeedbackRecord, kind) == 29);

// One entry of the block list of the block form of the speed calls: bits 0-7
// the block (an entry with bit 7 set is skipped), bits 8-15 the polarity
// (0 normal, else reversed), the upper bits 0.
typedef uint32_t BlockListEntry;
static_assert(sizeof(BlockListEntry) == 4);
inline BlockListEntry MakeBlockListEntry(int block, int polarity) {
  return BlockListEntry(block & 0xFF) | (BlockListEntry(polarity & 0xFF) << 8);
}

// The low 16 bits of OpenCtx's answer, read as a signed number: the COM
// number connected, 0 or less a failure.
constexpr DWORD OPENCTX_FAILED = 0xFFFF;

// Integers travel as 32-bit values of which the driver reads the stated low
// bits; pointers and handles are pointer-sized.
extern "C" {
typedef DriverInfoWord(WINAPI* GetDLLInfoProc)(HMODULE driver, HMODULE resources, HWND mainWindow,
                                               DWORD versionLanguage);
typedef DWORD(WINAPI* OpenCtxProc)(int32_t port, int32_t retries, int32_t reserved, HANDLE* portHandle);
typedef void(WINAPI* StopCtxProc)(void);
typedef DWORD(WINAPI* GoStopProc)(int32_t on, int32_t check, int32_t stopSpeed);
typedef void(WINAPI* WriteCtrlDevProc)(int32_t device, int32_t state, int32_t kind, int32_t mode);
// Digital form: (address, speed byte, direction-and-function word, 0, null);
// block form: (train, speed byte, mode byte, block count, block list).
typedef void(WINAPI* WriteLocoSpeedProc)(int32_t loco, int32_t speed, int32_t mode, int32_t count,
                                         const BlockListEntry* blocks);
typedef void(WINAPI* WriteLocoRearProc)(int32_t loco, int32_t mode, int32_t count, const BlockListEntry* blocks);
typedef void(WINAPI* WriteLocoSpefctProc)(int32_t loco, int32_t functions, int32_t reserved1, int32_t reserved2);
typedef void(WINAPI* WriteLocoStopProc)(int32_t loco, int32_t mode, int32_t count, const BlockListEntry* blocks);
typedef DWORD(WINAPI* GetFeedBackProc)(FeedbackRecord* record);
typedef DWORD(WINAPI* ChkFeedBackProc)(void);
typedef DWORD(WINAPI* CtrlTraceProc)(const char* fileName, int32_t on);

// The exports every driver library defines.
DriverInfoWord WINAPI GetDLLInfo(HMODULE driver, HMODULE resources, HWND mainWindow, DWORD versionLanguage);
DWORD WINAPI OpenCtx(int32_t port, int32_t retries, int32_t reserved, HANDLE* portHandle);
void WINAPI StopCtx(void);
DWORD WINAPI GoStop(int32_t on, int32_t check, int32_t stopSpeed);
void WINAPI WriteCtrlDev(int32_t device, int32_t state, int32_t kind, int32_t mode);
void WINAPI WriteLocoSpeed(int32_t loco, int32_t speed, int32_t mode, int32_t count, const BlockListEntry* blocks);
void WINAPI WriteLocoRear(int32_t loco, int32_t mode, int32_t count, const BlockListEntry* blocks);
void WINAPI WriteLocoSpefct(int32_t loco, int32_t functions, int32_t reserved1, int32_t reserved2);
void WINAPI WriteLocoStop(int32_t loco, int32_t mode, int32_t count, const BlockListEntry* blocks);
DWORD WINAPI GetFeedBack(FeedbackRecord* record);
DWORD WINAPI ChkFeedBack(void);
DWORD WINAPI CtrlTrace(const char* fileName, int32_t on);
BOOL WINAPI DllEntryPoint(HINSTANCE module, DWORD reason, LPVOID reserved);
}

// The twelve names the program binds, in its binding order.
inline constexpr const char* DRIVER_EXPORT_NAMES[12] = {
    "OpenCtx",      "StopCtx",      "GoStop",      "WriteCtrlDev", "WriteLocoSpeed", "WriteLocoRear",
    "WriteLocoSpefct", "WriteLocoStop", "GetFeedBack", "ChkFeedBack", "CtrlTrace",   "GetDLLInfo"};
