// The engine's tests: a layout drawn as text, a driver that records every
// order it is given, and hooks that record what the engine shows.
#pragma once
#include <string>
#include <vector>

#include "drivers/common/driver_api.h"
#include "engine/engine_hooks.h"
#include "model/layout_fixture.h"

// The orders the recording driver took, one line each:
//   "dev <device> <state> <kind> <mode>", "speed <loco> <speed> <mode> [blocks]",
//   "stop <loco> <mode> [blocks]", "rear <loco> <mode> [blocks]", "gostop <on> <check>".
extern std::vector<std::string> DriverOrders;
// The hooks' record: "notice <text>", "hint <text>", "wait <ms>", "bell <n> <on>",
// "poweroff", "box <id>", "hide".
extern std::vector<std::string> Shown;
extern int YesNoAnswer;
// The throttles' kept speeds (-1 none), train n at n; "sorry <text>" and "box <text>" record the text boxes.
extern LONG KeptSpeed[81];

struct EngineFixture : LayoutFixture {
  void SetUp() override;
  void TearDown() override;
  // Running with the recording driver connected (or not).
  static void Run(bool running, bool connected);
  static void UseBlockDriver(bool block);
  // The tables reset as for a new layout, still running automatically on the connection.
  static void NewLayout();
};

// The engine beside the real block-module driver: the shared tables, the track
// connections, no hooks, default parameters, no driver entry (the test gives
// the driver's own), the block driver's kind, running and connected; and back.
bool StartEngineOnTheBus();
void StopEngineOnTheBus();

// Places a train of `cars` vehicles: the head at (x, y) entered by `side`, the
// cars behind it along the rails; marks the cells and sections it stands on.
void LayTestTrain(int train, int x, int y, int side, int cars);
// Labels and controls a device cell: label, address, control mode, letter.
void SetDevice(int x, int y, int label, int address, int mode = 3, char letter = '@');
std::string Orders();
// An itinerary in `slot` along the rails from (x, y) entered by `side`: one
// step per section met, `count` of them, each with its entry and exit cell
// and side and no turnout position. Answers the record.
struct ItineraryRecord;
ItineraryRecord* ItineraryAlong(int slot, int x, int y, int side, int count);
// The reservation bytes of the section at a cell, as "reservedBy/reservedBy2/occupiedBy".
std::string Holders(int x, int y);
