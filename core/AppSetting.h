#pragma once
// Saved grid layouts: one row per column property, kept by the settings module and read by the grid.
#include <QList>
#include <QString>
#include <functional>

// One saved column property of a grid layout; what the three texts mean is the grid's business.
class TAppSetting
{
public:
    TAppSetting() = default;
    TAppSetting(const QString& id, const QString& propertyName, const QString& value)
        : fId(id), fValue(value), fPropertyName(propertyName)
    {
    }
    QString Id() const { return fId; }
    QString Value() const { return fValue; }
    QString PropertyName() const { return fPropertyName; }
    void SetId(const QString& id) { fId = id; }
    void SetValue(const QString& value) { fValue = value; }
    void SetPropertyName(const QString& name) { fPropertyName = name; }
    bool operator==(const TAppSetting&) const = default;

private:
    QString fId;
    QString fValue;
    QString fPropertyName;
};

using TAppSettingList = QList<TAppSetting>;
using TLoadAppSettings = std::function<TAppSettingList(const QString& key)>;
using TSaveAppSettings = std::function<void(const QString& key, const TAppSettingList& settings)>;
