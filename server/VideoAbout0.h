#pragma once

// The effect's About box: product splash, maker and product name, version,
// copyright line, the interface-language choice and a button that opens the
// product's web page. Frameless and application-modal; it ignores Escape
// and the window's close request and closes only through its close button
// (or done()). Destroying it applies the language chosen in it.

#include <QDialog>
#include <QString>
#include <QUrl>

#include <functional>

class QTimer;
class Ui_VideoAbout0;

namespace Selvo {

class VideoAbout0 : public QDialog {
    Q_OBJECT
public:
    explicit VideoAbout0(QWidget* parent = nullptr);
    ~VideoAbout0() override;

    void done(int result) override;
    // Does nothing: Escape and the window's close request leave the dialog
    // open.
    void reject() override;

    // Closes the dialog (rejected) as soon as `condition` holds, checked
    // every `intervalMs` while the dialog is open; the server uses it to end
    // the dialog when its host is gone.
    void closeWhen(std::function<bool()> condition, int intervalMs = 20);

    // The product's web page for the dialog's language.
    QUrl webPageUrl() const;
    // Host of the maker's web site.
    static QString webHost();
    // First year of the copyright line.
    static int firstCopyrightYear() { return 2026; }

    // The form, for those who look at the dialog (tests, screenshots).
    Ui_VideoAbout0 const& form() const { return *ui; }

public slots:
    // Opens the product's web page with the desktop's handler; when there is
    // none, the failure is logged.
    void doSelvo();

private:
    void applyLook(double scale);

    QString m_buildRev;
    QString m_langCode;
    Ui_VideoAbout0* ui;
    QTimer* m_closeWatch = nullptr;
};

} // namespace Selvo
