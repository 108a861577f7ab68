#pragma once

// Shared helpers of the UI library's tests.

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QStringList>
#include <QTemporaryDir>

#include <string>

namespace UiTest {

// An application object like the filter application's: it takes the UI scale
// through a slot and announces style changes through a signal, and records
// both.
class RecordingApplication : public QApplication {
    Q_OBJECT
public:
    RecordingApplication(int& argc, char** argv);

    QList<double> scales;
    int styleChanges = 0;

public slots:
    void setStyleScale(double scale);

signals:
    void styleChanged();
};

// The process's application object, created on first use.
RecordingApplication* app();

// Base class that makes sure the application object exists before a
// fixture's own members (widgets) are built.
struct WithApplication {
    WithApplication() { app(); }
};

// Settings of the process kept in a temporary folder for the test's life.
class TemporarySettings {
public:
    TemporarySettings();
    ~TemporarySettings();
    QString path() const { return m_dir.path(); }
    // Writes a value into the product's user settings.
    void setUserValue(const QString& key, const QVariant& value);

private:
    QTemporaryDir m_dir;
};

// Collects Qt's warnings while it lives.
class WarningCollector {
public:
    WarningCollector();
    ~WarningCollector();
    QStringList warnings() const;
};

// The colour of the centre pixel.
QColor centreColor(const QPixmap& pixmap);
QColor centreColor(const QImage& image);

// A test name made of the text's letters and digits (other characters
// become '_'), prefixed with the case index so that names stay unique.
std::string caseName(size_t index, const std::string& text);

// Writes a one-colour PNG of that size; returns the path.
QString writePng(const QString& path, const QColor& color, const QSize& size);

} // namespace UiTest
