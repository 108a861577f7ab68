#include "FilterLog.h"

#include <cstdarg>

#include <QMessageLogger>
#include <QString>

namespace Selvo {
namespace Detail {

void engineLog(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    const QString text = QString::vasprintf(format, ap);
    va_end(ap);
    // The three-argument logger carries the category "default".
    QMessageLogger(nullptr, 0, nullptr).warning("%s", text.toUtf8().constData());
}

} // namespace Detail
} // namespace Selvo
