#pragma once

// Shared helpers of the application-object and About-dialog tests.

#include "SelvoApplication.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <mutex>
#include <vector>

namespace AppTest {

// The process's application object, created on first use inside a
// temporary home: settings (user and system scope) and the data folder of
// the log live in a folder of their own that is removed at exit.
Selvo::SelvoApplication* app();

// Root of that temporary home.
QString homePath();

// Writes or removes (invalid value) a value of the product's system-scope
// settings, as an administrator would.
void setSystemValue(QString const& key, QVariant const& value);
// Reads a value of the product's user settings from the settings file.
QVariant userValue(QString const& key);

// Collects the log lines of category lib.kernel while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    QStringList lines() const;
    // Lines that contain `text`.
    QStringList matching(QString const& text) const;

private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

} // namespace AppTest
