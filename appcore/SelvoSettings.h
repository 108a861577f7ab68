#pragma once

// Settings access through a small interface, so that code storing
// preferences (for example the UI scale of the style library) sees a group
// of keys rather than a concrete settings file.

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace Selvo {

// Abstract settings store. Keys may contain '/' to address sub-groups.
class ISettings {
public:
    ISettings() = default;
    ISettings(ISettings const&) = delete;
    ISettings& operator=(ISettings const&) = delete;
    virtual ~ISettings();

    // Removes every key.
    virtual void clear() = 0;
    virtual void sync() = 0;
    virtual QSettings::Status status() const = 0;
    virtual bool isWritable() const = 0;
    virtual QString group() const = 0;
    virtual bool hasKeys() const = 0;
    virtual QStringList allKeys() const = 0;
    virtual void setValue(QString const& key, QVariant const& value) = 0;
    // The second argument is the default returned for a missing key.
    virtual QVariant value(QString const& key, QVariant const& value) const = 0;
    // Removes the key and every key of its group, as QSettings does.
    virtual void remove(QString const& key) = 0;
    virtual bool contains(QString const& key) const = 0;
};

// ISettings over a QSettings-like object that it does not own; every
// operation forwards to the same-named operation of that object.
template <class Settings>
class TSettings : public ISettings {
public:
    explicit TSettings(Settings& settings) : m_settings(&settings) {}
    ~TSettings() override = default;

    void clear() override { m_settings->clear(); }
    void sync() override { m_settings->sync(); }
    QSettings::Status status() const override { return m_settings->status(); }
    bool isWritable() const override { return m_settings->isWritable(); }
    QString group() const override { return m_settings->group(); }
    bool hasKeys() const override { return !m_settings->allKeys().isEmpty(); }
    QStringList allKeys() const override { return m_settings->allKeys(); }
    void setValue(QString const& key, QVariant const& value) override { m_settings->setValue(key, value); }
    QVariant value(QString const& key, QVariant const& value) const override
    {
        return m_settings->value(key, value);
    }
    void remove(QString const& key) override { m_settings->remove(key); }
    bool contains(QString const& key) const override { return m_settings->contains(key); }

private:
    Settings* m_settings;
};

extern template class TSettings<QSettings>;

// Read-only view of an ISettings under a group prefix. The view does not
// own the settings; it must not outlive them.
class SettingsGroupRO {
public:
    // group: leading and trailing '/' are removed; an empty group views the
    // root.
    SettingsGroupRO(ISettings& settings, QString const& group);
    SettingsGroupRO(SettingsGroupRO const&) = default;
    SettingsGroupRO& operator=(SettingsGroupRO const&) = default;
    virtual ~SettingsGroupRO();

    // Always false: this view never writes.
    virtual bool isWritable() const;

    // The settings' value of actualKey(key), or `value` when missing. A key
    // that is empty once its slashes are trimmed names no setting: the
    // default comes back.
    QVariant value(QString const& key, QVariant const& value = QVariant()) const;

    // prefix() followed by key without its leading and trailing '/'.
    QString actualKey(QString const& key) const;

    // The group followed by '/', or empty for the root group.
    QString prefix() const;
    // The group without leading and trailing '/'.
    QString group() const;

    // Removes every leading and every trailing '/'.
    static QString trimSlashes(QString text);
    // trimSlashes(group), then '/' appended unless empty.
    static QString normalizeGroup(QString group);

protected:
    ISettings* m_settings;
    QString m_group;
    QString m_prefix;
};

// Writable view. setValue is only offered on temporaries: the view is made
// and used in one expression, e.g. app->userSettings("View").setValue(...),
// so no view is kept around that could outlive its settings.
class SettingsGroupRW : public SettingsGroupRO {
public:
    SettingsGroupRW(ISettings& settings, QString const& group);
    SettingsGroupRW(SettingsGroupRW const&) = default;
    SettingsGroupRW& operator=(SettingsGroupRW const&) = default;
    ~SettingsGroupRW() override;

    // Forwards to the viewed settings.
    bool isWritable() const override;

    // Stores value under actualKey(key). A key that is empty once its
    // slashes are trimmed is refused with a warning (it would otherwise
    // overwrite the group's own name).
    void setValue(QString const& key, QVariant const& value) &&;
};

} // namespace Selvo
