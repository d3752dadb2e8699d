/*
 * Gives appInstance the running executable's module handle during static initialisation.
 */
#include "install/instance.h"

HINSTANCE appInstance = GetModuleHandleA(nullptr);
