/*
 * Builds and runs the effect's About dialog. The constructor reads the stored interface language,
 * fills the language combo, applies colours, fonts, pictures and texts sized by the style scale,
 * wires the two buttons, then rescales the whole widget and fits its height. closeWhen() lets a
 * caller end the open dialog from a polled condition. doSelvo() opens a web page built from the
 * maker's host, the dialog's language and the product name. Destroying the dialog hands the
 * language picked in the combo to the application.
 */
#include "VideoAbout0.h"

#include "ui_VideoAbout0.h"

#include "AppVars.h"
#include "Languages.h"
#include "SelvoApplication.h"
#include "SelvoLogger.h"
#include "StyleIcons.h"
#include "StyleManager.h"

#include <QDesktopServices>
#include <QFontInfo>
#include <QPixmap>
#include <QSettings>
#include <QTimer>

namespace Selvo {

namespace {

// The logging category used by every warning and debug line of the dialog.
QLoggingCategory const& kernel() { return SelvoLogger::libkernel(); }

// The dialog's colours: a light grey ground with dark teal text.
QColor const kWindowColor(244, 244, 244);
QColor const kTextColor(5, 64, 69);
char const* const kMakerColor = "#cc3333";

// Unscaled pixel sizes of the dialog's fonts.
int const kDialogFontPx = 11;
int const kNameFontPx = 24;
int const kCopyrightFontPx = 10;

// Unscaled sizes of the splash picture and of the buttons' artwork.
QSize const kSplashSize(545, 185);
QSize const kCloseIconSize(24, 24);
QSize const kSelvoIconSize(107, 100);

char const* const kFontFamily = "Verdana";

// Scales width and height separately with the style's rounding rule, so each artwork size follows
// the same scale as the fonts.
QSize scaled(QSize const& size, double scale)
{
    return QSize(Style::ScaleRules::scaledLength(size.width(), scale),
                 Style::ScaleRules::scaledLength(size.height(), scale));
}

// The language the dialog was opened in, as stored in the user settings,
// upper-cased; a stored value the program does not know counts as English.
QString storedLanguage()
{
    QVariant value;
    // With an application object its user settings are read; without one, the same key is read
    // from QSettings under the company and application name. Either way a missing key gives "EN".
    if (SelvoApplication* app = SelvoApplication::instance()) {
        value = app->userSettings().value(Languages::langKey(), QStringLiteral("EN"));
    } else {
        QSettings const settings(QSettings::UserScope, AppVars::companyName(), AppVars::applicationName());
        value = settings.value(Languages::langKey(), QStringLiteral("EN"));
    }
    // Any code the language table does not know falls back to "en", so m_langCode always holds a
    // known, upper-case code.
    QString const code = Languages::canonical(value.toString());
    return (Languages::isKnown(code) ? code : QStringLiteral("en")).toUpper();
}

} // namespace

VideoAbout0::VideoAbout0(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      m_buildRev(AppVars::applicationBuildRev()),
      ui(new Ui_VideoAbout0)
{
    ui->setupUi(this);
    setWindowTitle(QCoreApplication::translate("VideoAbout0", "About %1").arg(AppVars::applicationName()));

    // applyLook() runs before RescaleWidget(), so its explicitly scaled sizes are set before the
    // widget-wide rescale.
    double const s = Style::StyleManager::StyleScale();
    applyLook(s);

    // m_langCode is kept upper-case; the combo and the web address use its lower-case form.
    m_langCode = storedLanguage();
    if (SelvoApplication* app = SelvoApplication::instance())
        app->fillLangList(ui->cbLang);
    else
        Languages::fillCombo(ui->cbLang, Languages::defaultList(), m_langCode.toLower(), QString());

    connect(ui->btnSelvo, &QToolButton::clicked, this, &VideoAbout0::doSelvo);
    connect(ui->btnClose, &QToolButton::clicked, this, &QDialog::accept);

    // Sizes, margins and spacings follow the installed UI scale.
    Style::StyleManager::RescaleWidget(this, true);
    // As tall as the content needs: the form's 463 pixels leave gaps
    // between the rows with the fonts found here.
    adjustSize();
}

VideoAbout0::~VideoAbout0()
{
    // The combo is read before ui is deleted. An empty item value, or a missing application
    // object, leaves the current language unchanged.
    QString const chosen = ui->cbLang->currentData().toString();
    if (SelvoApplication* app = SelvoApplication::instance()) {
        if (!chosen.isEmpty())
            app->switchLanguage(chosen);
    }
    delete ui;
}

void VideoAbout0::applyLook(double s)
{
    // A missing splash resource is only logged; the picture label keeps whatever the form gave it.
    QPixmap const splash(QStringLiteral(":/images/Resources/product_splash.png"));
    if (!splash.isNull())
        ui->picAbout->setPixmap(
            splash.scaled(scaled(kSplashSize, s), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    else
        qCWarning(kernel, "About dialog: the product splash is missing");

    Style::setStyleIcon(ui->btnClose, ":/about/close", "None", QSize(-1, -1));
    Style::setStyleIcon(ui->btnSelvo, ":/about/selvo", "AboutButton", QSize(-1, -1));
    // Icon sizes are set after the icons are assigned, scaled from the unscaled artwork sizes.
    ui->btnClose->setIconSize(scaled(kCloseIconSize, s));
    ui->btnSelvo->setIconSize(scaled(kSelvoIconSize, s));
    // The dialog ignores Escape: without its picture the close button must
    // still show something to click.
    if (ui->btnClose->icon().isNull()) {
        ui->btnClose->setToolButtonStyle(Qt::ToolButtonTextOnly);
        ui->btnClose->setText(QStringLiteral("\u2715"));
    }
    if (ui->btnSelvo->icon().isNull()) {
        ui->btnSelvo->setToolButtonStyle(Qt::ToolButtonTextOnly);
        ui->btnSelvo->setText(AppVars::companyName());
    }

    // All three colour groups get the same two colours, so the dialog looks the same when it is
    // inactive or disabled.
    QPalette pal = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Window, kWindowColor);
        pal.setColor(group, QPalette::WindowText, kTextColor);
    }
    setPalette(pal);

    QFont font(QString::fromLatin1(kFontFamily));
    font.setBold(true);
    font.setPixelSize(Style::ScaleRules::scaledLength(kDialogFontPx, s));
    setFont(font);
    font.setPixelSize(Style::ScaleRules::scaledLength(kNameFontPx, s));
    ui->txtName->setFont(font);
    font.setBold(false);
    font.setPixelSize(Style::ScaleRules::scaledLength(kCopyrightFontPx, s));
    ui->txtCopyright->setFont(font);
    qCDebug(kernel, "About dialog: font family %s shows as %s", kFontFamily,
            qUtf8Printable(QFontInfo(this->font()).family()));

    // The company name is wrapped in a styled span, so only that part of the name text shows in
    // kMakerColor.
    ui->txtName->setText(QStringLiteral("<html><style>.company { color: %1 }</style><body><span class=")
                             .arg(QLatin1String(kMakerColor)) +
                         QStringLiteral("\"company\">") + AppVars::companyName() + QStringLiteral("</span> ") +
                         AppVars::applicationName() + QStringLiteral("</body><html>"));
    ui->txtVersion->setText(QCoreApplication::translate("AboutDlg", "version") + QLatin1Char(' ') + m_buildRev);
    ui->txtCopyright->setText(QCoreApplication::translate("VideoAbout0", "Copyright © %1 %2. All rights reserved.")
                                  .arg(firstCopyrightYear())
                                  .arg(AppVars::companyName()));
}

void VideoAbout0::done(int result) { QDialog::done(result); }

void VideoAbout0::reject() {}

void VideoAbout0::closeWhen(std::function<bool()> condition, int intervalMs)
{
    // One timer is reused across calls. A later call stops it and drops the earlier condition, and
    // an empty condition leaves the watch off.
    if (!m_closeWatch) {
        m_closeWatch = new QTimer(this);
    } else {
        m_closeWatch->stop();
        m_closeWatch->disconnect();
    }
    if (!condition)
        return;
    connect(m_closeWatch, &QTimer::timeout, this, [this, condition = std::move(condition)]() {
        // Checked only while shown, so that a condition met before exec()
        // still ends the dialog once it runs.
        if (isVisible() && condition())
            done(QDialog::Rejected);
    });
    // An interval of zero or less falls back to 20 ms.
    m_closeWatch->start(intervalMs > 0 ? intervalMs : 20);
}

QString VideoAbout0::webHost() { return QStringLiteral("www.") + SelvoApplication::makerDomain(); }

QUrl VideoAbout0::webPageUrl() const
{
    QString const product = AppVars::applicationName().toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
    QString const text = QStringLiteral("http://%1/%2/%3/index.php").arg(webHost(), m_langCode.toLower(), product);
    return QUrl(text, QUrl::TolerantMode);
}

void VideoAbout0::doSelvo()
{
    QUrl const url = webPageUrl();
    // A failed open is only logged, and the dialog stays open.
    if (!QDesktopServices::openUrl(url))
        qCWarning(kernel, "About dialog: no handler could open %s", qUtf8Printable(url.toString()));
}

} // namespace Selvo
