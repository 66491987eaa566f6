#pragma once

#include "Git/GitLog.h"

class Logger;

/// The Git layer's notes, written to `logger` under the Git category. `logger` must outlive
/// every Repository that carries the sink.
GitLog gitLogTo(Logger &logger);
