// Every test program of the program's modules starts with the modules registered
// with the model, as start-up does.
#include "ui/table_owners.h"

namespace {

const bool registered = (RegisterTableOwners(), true);

}  // namespace
