#pragma once

// The result type is shared with the kit, whose stores and services return it too.
#include <Platform/Expected.h>
