// What the user is told when an installation did not complete.
#pragma once
#include <cstddef>

#include "app/payload.h"

// Writes the message for `failure` in `folder` into `message`: what could
// not be stored, where, the system's reason, and what the user can do.
void DescribeInstallFailure(const InstallFailure& failure, const char* folder, char* message, size_t capacity);
