#pragma once
// The clock lives with the models (a stored time stamps itself with it); this name stays for the
// services, screens and tests that include it from here.
#include "models/clock.h"
