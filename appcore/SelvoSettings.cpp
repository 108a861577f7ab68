/*
 * Out-of-line parts of the settings views: the read-only view trims slashes from its group and
 * keys, joins them into full keys and forwards reads to the ISettings it points at, while the
 * writable view also forwards writes. Both share trimSlashes() and actualKey(), so a read and a
 * write of the same key reach the same setting.
 */
#include "SelvoSettings.h"

#include <utility>

namespace Selvo {

ISettings::~ISettings() = default;

// Pairs with the extern template in the header, so this unit alone emits TSettings<QSettings>.
template class TSettings<QSettings>;

SettingsGroupRO::SettingsGroupRO(ISettings& settings, QString const& group)
    : m_settings(&settings), m_group(trimSlashes(group)), m_prefix(normalizeGroup(group))
{
}

SettingsGroupRO::~SettingsGroupRO() = default;

bool SettingsGroupRO::isWritable() const { return false; }

QVariant SettingsGroupRO::value(QString const& key, QVariant const& value) const
{
    // Example: key "//" trims to empty, so the default returns without querying the settings.
    if (trimSlashes(key).isEmpty())
        return value;
    return m_settings->value(actualKey(key), value);
}

QString SettingsGroupRO::actualKey(QString const& key) const { return m_prefix + trimSlashes(key); }

QString SettingsGroupRO::prefix() const { return m_prefix; }

QString SettingsGroupRO::group() const { return m_group; }

// Example: "/View/Scale/" gives begin 1 and end 11, so "View/Scale"; an all-slash text gives "".
QString SettingsGroupRO::trimSlashes(QString text)
{
    int begin = 0;
    int end = text.size();
    while (begin < end && text.at(begin) == QLatin1Char('/'))
        ++begin;
    while (end > begin && text.at(end - 1) == QLatin1Char('/'))
        --end;
    return text.mid(begin, end - begin);
}

QString SettingsGroupRO::normalizeGroup(QString group)
{
    // Example: "/View" becomes "View/", while "/" becomes the root's empty prefix.
    QString trimmed = trimSlashes(std::move(group));
    if (!trimmed.isEmpty())
        trimmed += QLatin1Char('/');
    return trimmed;
}

SettingsGroupRW::SettingsGroupRW(ISettings& settings, QString const& group) : SettingsGroupRO(settings, group) {}

SettingsGroupRW::~SettingsGroupRW() = default;

bool SettingsGroupRW::isWritable() const { return m_settings->isWritable(); }

void SettingsGroupRW::setValue(QString const& key, QVariant const& value) &&
{
    if (trimSlashes(key).isEmpty()) {
        qWarning("SettingsGroupRW::setValue: empty key in group \"%s\" ignored", qUtf8Printable(m_group));
        return;
    }
    m_settings->setValue(actualKey(key), value);
}

} // namespace Selvo
