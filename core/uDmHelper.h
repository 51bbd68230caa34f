#pragma once
// TdmHelper: everything local the program shares for the whole run: the one settings row of this
// workstation ("Setting.json"), the saved grid layouts ("SettingApp.json") and the style books with
// the icon lists that follow them.
#include "core/AppSetting.h"
#include "core/MemTable.h"
#include "core/StyleBooks.h"
#include "core/uDmBase.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>

// A field of the settings row: name, kind, size and the value a new row starts with (null: none).
struct TSettingsField
{
    const char* Name;
    TFieldKind Kind;
    int Size;
    QVariant Default;
};

class TdmHelper : public TdmBase
{
    Q_OBJECT
public:
    // Loads the settings and prepares the style books and the grid-layout loader and saver.
    explicit TdmHelper(QObject* parent = nullptr);
    ~TdmHelper() override;

    // The fields of the settings row, in the order of the file.
    static const QList<TSettingsField>& SettingsFields();

    // The settings row. A writer puts it in edit, sets fields and calls SaveSettings.
    MemTable TableSettings;
    // Saved grid layouts: Id (the grid's key) and Value (the layout as JSON array text).
    MemTable TableAppSettings;

    TStyleBooks StyleBooks;

    // Handed to every grid: the layout saved under a key (a new list; empty when none or when the
    // stored layout is damaged), and storing a layout under a key, replacing what was there.
    TLoadAppSettings LoadAppSettings;
    TSaveAppSettings SaveAppSettings;

    // Rebuilds the row from "Setting.json" (defaults when there is none or it cannot be read) and
    // leaves it in browse state with the member password in plain text.
    void LoadSettings();
    // Writes the row (member password encrypted) to "Setting.json", then loads it again. Works in
    // browse and in edit state; a call while a save runs does nothing. False when the file could not
    // be written: the row then keeps the values set in memory and the old file stays as it was.
    bool SaveSettings();

    // Makes the generic icons follow the style book and marks it current.
    void UpdateIconColors(const TStyleBook& styleBook);
    // By "dark"/"light" or "sbDarkWaikawa"/"sbLightWaikawa"; nullptr for another name.
    const TStyleBook* StyleBookByName(const QString& name) const { return StyleBooks.StyleBookByName(name); }
    // The style book the settings ask for (UserChosenTheme): the dark one when empty or unknown.
    const TStyleBook& ChosenStyleBook();
    QString CurrentIconColor() const { return StyleBooks.CurrentIconColor(); }

    QString GetSettingsFilename() const;     // the settings folder joined with "Setting.json"
    QString GetAppSettingFilename() const;   // the settings folder joined with "SettingApp.json"

protected:
    void DataModuleCreate() override;

private:
    void CreateFields();
    bool ReadSettingsFile(const QString& fileName, QVariantMap& values, QString& error) const;
    QByteArray SettingsToJson(const QString& encryptedPassword) const;
    TAppSettingList DoLoadAppSettings(const QString& key);
    void DoSaveAppSettings(const QString& key, const TAppSettingList& settings);
    void OpenAppSettings();
    bool WriteAppSettingsFile();

    bool fSavingSetting = false;
    QString fSettingsfilename;
};

extern TdmHelper* dmHelper;

class QIODevice;

namespace uDmHelper {
// Fetches an http(s) address in the background and, only when that succeeds, calls proc on the main
// thread with true and the downloaded bytes, rewound; the stream is valid only during the call.
// Any failure (no answer, an error status, another scheme, proc raising) is swallowed. No header of
// the REST client goes along. maxBytes above 0 abandons a download that grows past it.
void LoadFromUrl(const QString& url, std::function<void(bool ok, QIODevice& stream)> proc, int timeoutMs = 30000,
                 qint64 maxBytes = 0);
} // namespace uDmHelper
