/*
 * Defines the "zephra" log category, which passes warnings and above by default.
 */
#include "platform/logging.h"

Q_LOGGING_CATEGORY(zephraDebug, "zephra", QtWarningMsg)
