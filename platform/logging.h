#pragma once
// Diagnostics that reach only a developer: silent unless QT_LOGGING_RULES enables them ("zephra.debug=true").
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(zephraDebug)

#define ZP_DEBUG(...) qCDebug(zephraDebug, __VA_ARGS__)
