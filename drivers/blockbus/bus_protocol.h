// The block-module bus as its USB interface speaks it: frame layout, bus
// addresses, command bytes, reply codes and board types. Shared by the
// driver, the simulated bus and the tests.
#pragma once

#include <cstdint>

// The 12-byte command frame: header, kind, target, reply length, address,
// command, argument (high, low), checksum (0xFF XOR bytes 0-10).
inline constexpr uint8_t FRAME_HEADER[4] = {'K', 'O', 'L', 'v'};
constexpr int FRAME_HEADER_SIZE = 4;
constexpr uint8_t FRAME_KIND = 0x06;
constexpr int FRAME_SIZE = 12;
constexpr int FRAME_KIND_AT = 4;
constexpr int FRAME_TARGET_AT = 5;
constexpr int FRAME_REPLY_LENGTH_AT = 6;
constexpr int FRAME_ADDRESS_AT = 7;
constexpr int FRAME_COMMAND_AT = 8;
constexpr int FRAME_ARGUMENT_AT = 9;  // high byte, then low byte
constexpr int FRAME_CHECKSUM_AT = 11;

constexpr int TARGET_BOARD = 0;
constexpr int TARGET_INTERFACE = 1;

// Replies: header, code letter, data length, data, checksum. A reply of n
// bytes is valid when 0xFF XOR all n bytes gives 0.
constexpr int REPLY_SIZE = 11;
constexpr int REPLY_CODE_AT = 4;
constexpr int REPLY_LENGTH_AT = 5;
constexpr int REPLY_DATA_AT = 6;
constexpr int REPLY_CHECKSUM_AT = 10;

// The presence reply: header, 'p', ',' (44), the table, one byte not
// interpreted, checksum.
constexpr int PRESENCE_REPLY_SIZE = 52;
constexpr int PRESENCE_TABLE_SIZE = 44;
constexpr int PRESENCE_TABLE_AT = 6;
constexpr uint8_t PRESENCE_CODE = 'p';
constexpr uint8_t PRESENCE_LENGTH = ',';
// Table bytes 0-27: one per PWM board (both nibbles ORed give its four
// blocks); bytes 28-43: one per detector board (eight detectors).
constexpr int PWM_BOARDS = 28;
constexpr int DETECTOR_BOARDS = 16;
constexpr int DEV_BOARDS = 31;

// Reply lengths asked for in the command frame.
constexpr int REPLY_NONE = 0;
constexpr int REPLY_BOARD = 1;
constexpr int REPLY_INTERFACE = 2;
constexpr int REPLY_PRESENCE = PRESENCE_TABLE_SIZE;

// Bus addresses: 0..111 PWM channels (board k owns 4k..4k+3), 112..127
// detector boards, 128..251 device channels (device d is 128 + d), 255 the
// interface (target 1) or every PWM channel at once (target 0, no reply).
constexpr int PWM_CHANNELS = 112;
constexpr int DETECTOR_BASE = 112;
constexpr int DEVICE_BASE = 128;
constexpr int DEVICE_END = 252;
constexpr int INTERFACE_ADDRESS = 255;
constexpr int BROADCAST_ADDRESS = 255;
constexpr int POWER_RELAY_CHANNEL = DEVICE_BASE;  // the layout's main power relay

// Commands to the interface (target 1).
constexpr uint8_t IF_OPEN = 0xF0;      // once after the port is opened
constexpr uint8_t IF_PRESENCE = 0xFB;  // answered with the presence reply
constexpr uint8_t IF_DETECT = 0xFC;    // before board detection
constexpr uint8_t IF_POWER_OFF = 0xFD;
constexpr uint8_t IF_POWER_ON = 0xFE;
constexpr uint8_t IF_IDENTIFY = 0xFF;  // answered 'I' "UB"

// Commands to a board (target 0).
constexpr uint8_t BOARD_VALUE = 0x80;       // + speed or output state
constexpr uint8_t BOARD_VALUE_END = 0xC0;   // value commands lie below
constexpr uint8_t BOARD_MODE_PREFIX = 3;    // the next command is a mode byte
constexpr uint8_t MODE_STEADY = 0x40;       // PWM normal mode, or a steady output
constexpr uint8_t MODE_SECOND_PWM = 0x41;
constexpr uint8_t MODE_PULSED_END = 0x80;   // 0x41..0x7F: a pulsed output
constexpr uint8_t BOARD_ID = 0xC0;          // the board identification byte

// Identification byte: bits 4-7 the board type; bit 4 set = pulsed outputs.
constexpr int BOARD_TYPE_PWM = 6;
constexpr int BOARD_TYPE_DETECTOR = 0xA;
constexpr int BOARD_TYPE_DEV_SINGLE = 1;
constexpr int BOARD_TYPE_DEV_SINGLE_B = 3;
constexpr int BOARD_TYPE_DEV_DOUBLE = 2;
constexpr uint8_t BOARD_ID_PULSES = 0x10;

// Reply code letters.
constexpr uint8_t REPLY_ACK_CODE = 'A';
constexpr uint8_t REPLY_DATA_CODE = 'D';
constexpr uint8_t REPLY_ERROR_CODE = 'E';
constexpr uint8_t REPLY_IDENTITY_CODE = 'I';
constexpr uint8_t REPLY_READ_CODE = 'R';
constexpr uint8_t REPLY_STATUS_CODE = 'S';
constexpr uint8_t REPLY_TIMEOUT_CODE = 'T';
constexpr uint8_t IDENTITY_FIRST = 'U';
constexpr uint8_t IDENTITY_SECOND = 'B';

// Results of decoding and of the requests (negative: failures).
constexpr int FRAME_WRITTEN = 12;
constexpr int REPLY_ACK = 340;
constexpr int REPLY_IDENTITY = 341;
constexpr int ERR_PORT_STATE = -1;
constexpr int ERR_TIMEOUT = -103;
constexpr int ERR_INCOHERENT = -108;
constexpr int ERR_LINK_LOST = -112;
constexpr int ERR_READ = -113;
constexpr int ERR_NO_RESPONSE = -114;
constexpr int ERR_MODULE = -115;
constexpr int ERR_CHECKSUM = -116;
constexpr int ERR_BUSY = -121;
