// Who may change a folder: a removal scheduled for the next restart is
// carried out by the system, by path, before anyone logs on, so it is only
// safe where no one but administrators and the system can put something
// else at that path meanwhile.
#pragma once
#include "platform/platform.h"

// Whether the folder's DACL lets only the system and the administrators
// (and the installer service) add, delete or rename its entries or change
// its security. False where it cannot be read.
bool OnlyAdministratorsMayChange(HANDLE folder);
