// The modules above the model, registered with it at start-up.
#pragma once

// Gives the model every owner of shared state, in the order of their tables (each
// module adds its line to the one list), and fills the hooks of the model that the
// modules above it serve (the trace, the catalogue's bitmaps). Start-up calls it
// before AllocGlobalTables, and so do the tests' fixtures; calling it again is harmless.
void RegisterTableOwners();
