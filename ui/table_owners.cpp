/*
 * Connects modules from several parts of the program to the shared handling of tables. Each row of
 * the list names a module and gives its functions for allocating, resetting and freeing, with null
 * where a module has nothing to do for a step. RegisterTableOwners hands the list over and also
 * installs the trace output, the catalogue bitmaps and the layout file calls. WinMain calls it
 * before it creates the main window and before AllocGlobalTables.
 */
#include "ui/table_owners.h"

#include "audio/sound_events.h"
#include "display/cell_draw.h"
#include "display/dib.h"
#include "display/itineraries.h"
#include "display/itinerary_record.h"
#include "display/itinerary_text.h"
#include "display/itinerary_view.h"
#include "display/region_clipboard.h"
#include "display/symbol_panel.h"
#include "engine/cell_clicks.h"
#include "engine/crossings.h"
#include "engine/devices.h"
#include "engine/feedback.h"
#include "engine/movement.h"
#include "engine/tick.h"
#include "engine/train_commands.h"
#include "model/catalogue.h"
#include "model/tables.h"
#include "ui/commands.h"
#include "ui/crossing_dialogs.h"
#include "ui/layout_file_calls.h"
#include "ui/main_window.h"
#include "ui/messages.h"
#include "ui/panels.h"
#include "ui/power_switch.h"
#include "ui/throttles.h"

#include <iterator>

namespace {

// The tables first, in their order (after the model's own catalogue, train and car
// tables), then the modules that only reset program-wide states.
const TableOwner Owners[] = {
    {"throttles", AllocThrottleTables, ResetThrottleState, FreeThrottleTables},
    {"device labels", AllocDeviceLabelLists, ResetDeviceLabelState, FreeDeviceLabelLists},
    {"level crossings", AllocCrossingMap, ResetCrossingMap, FreeCrossingMap},
    {"control panels", AllocPanelTables, ResetPanelState, FreePanelTables},
    {"itineraries", AllocItineraryTable, ResetItineraryTable, FreeItineraryTable},
    {"feedback", AllocFeedbackTables, ResetFeedbackTables, FreeFeedbackTables},
    {"train expectations", nullptr, ResetTrainExpectations, nullptr},
    {"region clipboard", AllocRegionBlocks, ResetRegionClipState, FreeRegionBlocks},
    {"commands", nullptr, ResetCommandState, nullptr},
    {"itinerary view", nullptr, ResetItineraryViewState, nullptr},
    {"cell drawing", nullptr, ResetCellDrawState, nullptr},
    {"tick", nullptr, ResetTickState, nullptr},
    {"sound events", nullptr, ResetSoundEventState, nullptr},
    {"crossing dialogs", nullptr, ResetCrossingDialogState, nullptr},
    {"main window", nullptr, ResetMainWindowState, nullptr},
    {"symbol panel", nullptr, ResetSymbolPanelState, nullptr},
    {"cell clicks", nullptr, ResetCellClickState, nullptr},
    {"train commands", nullptr, ResetTrainCommandState, nullptr},
    {"power switch", nullptr, ResetPowerSwitchState, nullptr},
    {"hints", nullptr, ResetHintState, nullptr},
    {"itinerary recorder", nullptr, ResetItineraryRecordState, nullptr},
    {"itinerary text", nullptr, ResetItineraryTextState, FreeItiEditScratch},
    {"movement", nullptr, ResetMovementState, nullptr},
};

// The line is passed as an argument, not as the format, so percent signs in it are printed as they
// are.
void TraceToDebugBox(const char* line) { DebugPrintf("%s", line); }

}  // namespace

void RegisterTableOwners() {
  // Owners has static lifetime, so its address stays valid while the program runs. The count comes
  // from the array itself: a new row needs no other change here, but its place matters, as tables
  // come before modules that only reset.
  SetTableOwners(Owners, std::size(Owners));
  TraceHook = TraceToDebugBox;
  InstallCatalogueBitmaps();
  InstallLayoutFileCalls();
}
