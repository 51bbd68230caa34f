/*
 * Keeps two settings stores, each a memory table mirrored to a JSON file in the settings folder:
 * one row of named settings in Setting.json, and one record per grid layout, keyed by Id, in
 * SettingApp.json. The constructor builds the fields, registers the first instance as dmHelper
 * and, through Loaded, runs DataModuleCreate, which loads the settings row and binds the layout
 * load and save hooks. Reads go through ReadRows and ConvertFileValue, and writes go through
 * TableFileJson. An unreadable file is set aside as .bad and defaults are used. Layouts are read
 * at first use. LoadFromUrl fetches an http(s) address for a callback.
 */
#include "core/uDmHelper.h"

#include "core/NetModule.h"
#include "core/TlsTrust.h"

#include "core/AppConfig.h"
#include "core/ErrorReporter.h"
#include "core/JsonWriter.h"
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/Logging.h"
#include "core/FileSave.h"
#include "core/Utils.h"
#include "core/uTranslatorHelp.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <climits>
#include <cmath>
#include <stdexcept>

// The first TdmHelper constructed registers itself here and clears it in its destructor; a later
// instance never replaces it while the first one lives.
TdmHelper* dmHelper = nullptr;

namespace {

const QString SettingsFileName = QStringLiteral("Setting.json");
const QString AppSettingsFileName = QStringLiteral("SettingApp.json");
// The one settings column that is decrypted on load, held in the clear in memory, and replaced by
// its encrypted text on write.
const QString MemberPasswordField = QStringLiteral("MemberPassword");

QString SettingsFolder()
{
    return Utils::GetSettingsPath();
}

// An empty text when the password cannot be encrypted: the file never holds it in the clear.
QString EncryptMemberPassword(const QString& plain)
{
    return Utils::StrEncryptV3(plain, TAppConfig::SettingsPassPhrase());
}

// ok tells whether decryption succeeded; LoadSettings empties the field when it is false rather
// than keep the stored text.
QString DecryptMemberPassword(const QString& stored, bool& ok)
{
    return Utils::StrDecryptV3(stored, TAppConfig::SettingsPassPhrase(), &ok);
}

void LogSettings(TLogType type, const QString& text)
{
    WriteToLog().Log(text, type);
}

// Keeps an unreadable file beside as "<name>.bad" (replacing an older one) so it can be looked at.
void KeepAsBad(const QString& fileName)
{
    // An older .bad file is removed first so the rename can take its name; when the rename still
    // fails the file is deleted, so the unreadable file is not read again at the next start, and
    // then no copy is kept.
    const QString bad = fileName + QStringLiteral(".bad");
    QFile::remove(bad);
    if (!QFile::rename(fileName, bad))
        QFile::remove(fileName);
}

// The type names written to a file's Fields list; every other kind, including any not listed here,
// is written as String.
QString KindName(TFieldKind kind)
{
    switch (kind) {
    case TFieldKind::Integer: return QStringLiteral("Integer");
    case TFieldKind::Boolean: return QStringLiteral("Boolean");
    case TFieldKind::Float: return QStringLiteral("Float");
    case TFieldKind::Memo: return QStringLiteral("Memo");
    default: return QStringLiteral("String");
    }
}

// A value of the file as the field's kind; false when it cannot be one.
bool ConvertFileValue(const QJsonValue& value, TFieldKind kind, QVariant& out)
{
    // Null is accepted for every kind and gives a null value, so a null in the file overrides the
    // field's default in LoadSettings.
    if (value.isNull()) {
        out = QVariant();
        return true;
    }
    bool ok = false;
    switch (kind) {
    case TFieldKind::Integer:
        if (value.isDouble()) {
            const double d = value.toDouble();
            // The range test comes first, so int(d) is evaluated only for values an int can hold;
            // 3.0 gives 3, while 3.5 or 3e10 fail and make the whole file unreadable.
            ok = d >= double(INT_MIN) && d <= double(INT_MAX) && d == double(int(d));
            out = ok ? int(d) : 0;
        } else if (value.isString()) {
            // A string such as " 42 " is accepted after trimming; "4x" fails.
            out = value.toString().trimmed().toInt(&ok);
        }
        return ok;
    case TFieldKind::Float: {
        // "inf" and "nan" read as numbers but are none a setting can hold (and JSON cannot write back).
        double d = 0;
        if (value.isDouble()) {
            d = value.toDouble();
            ok = true;
        } else if (value.isString()) {
            d = value.toString().trimmed().toDouble(&ok);
        }
        ok = ok && std::isfinite(d);
        out = ok ? QVariant(d) : QVariant();
        return ok;
    }
    case TFieldKind::Boolean:
        if (value.isBool()) {
            out = value.toBool();
            return true;
        }
        if (value.isString()) {
            const QString t = value.toString().trimmed();
            // Only "true" or "false" in any letter case is accepted; "1", "yes" or a JSON number
            // all fail.
            ok = t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
                 || t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0;
            out = t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        }
        return ok;
    default:
        // String and Memo fields, and any kind not listed, take text as it is; a number or boolean
        // becomes its text form, e.g. 9100 becomes "9100", while an array or object fails.
        if (value.isString()) {
            out = value.toString();
            return true;
        }
        if (value.isDouble() || value.isBool()) {
            out = value.toVariant().toString();
            return true;
        }
        return false;
    }
}

// Writes a field with the JSON type that ConvertFileValue accepts for its kind; a null field is
// written as null, which reads back as null.
QJsonValue FieldToJson(const TField& field, TFieldKind kind)
{
    if (field.IsNull())
        return QJsonValue::Null;
    switch (kind) {
    case TFieldKind::Integer: return field.AsInteger();
    case TFieldKind::Float: return field.AsFloat();
    case TFieldKind::Boolean: return field.AsBoolean();
    default: return field.AsString();
    }
}

using TJsonRow = QList<QPair<QString, QJsonValue>>;

// The files of the settings folder, one member per line so a venue's IT person can read them, members
// in the order of the fields: {"Table": ..., "Fields": [...], "Rows": [{...}]}.
QByteArray TableFileJson(const QString& tableName, const QList<TSettingsField>* fields, const QList<TJsonRow>& rows)
{
    TJsonWriter w;
    w.SetIndent(4);
    w.BeginObject().Member(u"Table", tableName);
    // Fields is written only when a list is given: the settings file passes one, the layout file
    // passes none.
    if (fields) {
        w.Key(u"Fields").BeginArray();
        for (const TSettingsField& f : *fields) {
            w.BeginObject().Member(u"Name", QString::fromLatin1(f.Name)).Member(u"Type", KindName(f.Kind));
            // A size of 0 marks a kind without a size, and then no Size member is written.
            if (f.Size > 0)
                w.Member(u"Size", f.Size);
            w.EndObject();
        }
        w.EndArray();
    }
    w.Key(u"Rows").BeginArray();
    for (const TJsonRow& row : rows) {
        w.BeginObject();
        // Members are written in the pair list's order, which keeps them in field order in the
        // file.
        for (const auto& [name, value] : row) {
            w.Key(name);
            w.Value(value);
        }
        w.EndObject();
    }
    w.EndArray().EndObject();
    // The file ends with a newline.
    return w.ToUtf8() + '\n';
}

// The "Rows" array of a file of ours; false (with the reason) when the file is not one.
bool ReadRows(const QString& fileName, QJsonArray& rows, QString& error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error = parseError.errorString();
        return false;
    }
    // Valid JSON is still refused when it is not an object with a Rows array.
    if (!doc.isObject() || !doc.object().value(QLatin1String("Rows")).isArray()) {
        error = QStringLiteral("no rows");
        return false;
    }
    rows = doc.object().value(QLatin1String("Rows")).toArray();
    // A single row that is not an object refuses the whole file, so callers may call toObject on
    // each row without checks; an empty Rows array is accepted.
    for (const QJsonValue& row : rows)
        if (!row.isObject()) {
            error = QStringLiteral("a row is not an object");
            return false;
        }
    return true;
}

} // namespace

// The order here is both the column order of TableSettings and the member order of the written
// file. A Default is used only when the file lacks the field; an empty Default leaves the field
// null.
const QList<TSettingsField>& TdmHelper::SettingsFields()
{
    using K = TFieldKind;
    static const QList<TSettingsField> fields = {
        {"MemberName", K::String, 250, {}},
        {"MemberPassword", K::String, 250, {}},
        {"UserName", K::String, 250, {}},
        {"UserTillora", K::String, 250, {}},
        {"UserChosenTheme", K::String, 250, {}},
        {"PrinterHorecaTypeId", K::Integer, 0, 0},
        {"PrinterTicketTypeId", K::Integer, 0, 0},
        {"PrinterIpAddress", K::String, 250, QStringLiteral("")},
        {"PrinterIpPort", K::String, 50, QStringLiteral("9100")},
        {"PrinterTicketName", K::String, 500, {}},
        {"PrinterHorecaName", K::String, 500, {}},
        {"CapacityViewMaximized", K::Boolean, 0, {}},
        {"SplitterMainSize", K::Integer, 0, {}},
        {"SplitterSummarySize", K::Integer, 0, 300},
        {"PIN_COM_Port", K::String, 50, {}},
        {"MinPerTickSize", K::Integer, 0, 30},
        {"ShopDisplayMode", K::Integer, 0, 0},
        {"HasShownPrintWizard", K::Boolean, 0, false},
        {"ScalingRoommap", K::Float, 0, 1.0},
        {"RoommapTypeIndexSelection", K::Integer, 0, 0},
        {"CategoryViewMode", K::Integer, 0, 1},
        {"ShowListHoursInPast", K::Integer, 0, 12},
        {"VisitorLoadShowSummaryUndocked", K::Boolean, 0, false},
        {"CameraPreferredWidth", K::Integer, 0, {}},
        {"CameraPreferredHeight", K::Integer, 0, {}},
        {"CameraPreferredFPS", K::Float, 0, {}},
        {"TableAreaIdLastSelected", K::Integer, 0, {}},
        {"LastSuccesRestBaseUrl", K::String, 10000, {}},
        {"TableChecksAllAccounts", K::Boolean, 0, true},
        {"TableChecksAllSortIndex", K::Integer, 0, {}},
        {"UseLAN", K::Boolean, 0, false},
        {"LAN_SERVER_SELECTED", K::String, 50, {}},
        {"LAN_SERVER_ADDRESS_1", K::String, 250, {}},
        {"LAN_SERVER_ADDRESS_2", K::String, 250, {}},
        {"LAN_SERVER_ADDRESS_3", K::String, 250, {}},
        {"LAN_SERVER_NAME_1", K::String, 250, {}},
        {"LAN_SERVER_NAME_2", K::String, 250, {}},
        {"LAN_SERVER_NAME_3", K::String, 250, {}},
        {"ExternalPinUID", K::String, 250, {}},
    };
    return fields;
}

TdmHelper::TdmHelper(QObject* parent) : TdmBase(parent)
{
    TableSettings.setObjectName(QStringLiteral("TableSettings"));
    TableAppSettings.setObjectName(QStringLiteral("TableAppSettings"));
    // The fields must exist before Loaded runs, because LoadSettings opens the table and looks its
    // fields up by name.
    CreateFields();
    if (!dmHelper)
        dmHelper = this;
    // Called from the constructor, the virtual DataModuleCreate resolves to TdmHelper's own, not
    // to that of a further derived class.
    Loaded();
}

TdmHelper::~TdmHelper()
{
    if (dmHelper == this)
        dmHelper = nullptr;
}

void TdmHelper::CreateFields()
{
    // TableSettings gets one column per entry of SettingsFields; TableAppSettings has one record
    // per grid, with the key in Id and the layout JSON text in Value.
    for (const TSettingsField& f : SettingsFields())
        TableSettings.AddField(QString::fromLatin1(f.Name), f.Kind, f.Size);
    TableAppSettings.AddField(QStringLiteral("Id"), TFieldKind::String, 250);
    TableAppSettings.AddField(QStringLiteral("Value"), TFieldKind::Memo);
}

void TdmHelper::DataModuleCreate()
{
    TLangHelper::SetLang(QStringLiteral("nl"));
    // Errors nobody handled come back as a mail alert for the main window to send.
    TErrorReporter::Install([](const QString& report) { TMsg::Send(TMailAlert{report}); });
    // The settings row is loaded before the layout hooks are bound.
    LoadSettings();
    // The style books (dark marked by Tag 1) and the icons in their stored white are set up by
    // TStyleBooks itself; the ui applies the chosen one when it loads its style.
    LoadAppSettings = [this](const QString& key) { return DoLoadAppSettings(key); };
    SaveAppSettings = [this](const QString& key, const TAppSettingList& settings) {
        DoSaveAppSettings(key, settings);
    };
}

QString TdmHelper::GetSettingsFilename() const
{
    return QDir(SettingsFolder()).filePath(SettingsFileName);
}

QString TdmHelper::GetAppSettingFilename() const
{
    return QDir(SettingsFolder()).filePath(AppSettingsFileName);
}

// ---- settings row

bool TdmHelper::ReadSettingsFile(const QString& fileName, QVariantMap& values, QString& error) const
{
    QJsonArray rows;
    if (!ReadRows(fileName, rows, error))
        return false;
    // An empty Rows array is accepted, and every field then takes its default.
    if (rows.isEmpty())
        return true;
    // Only the first row is read; any further rows are logged and then dropped at the next save.
    if (rows.size() > 1)
        LogSettings(TLogType::Warning, QStringLiteral("%1 holds %2 rows; the first is used").arg(fileName).arg(rows.size()));
    const QJsonObject row = rows.first().toObject();
    for (const TSettingsField& f : SettingsFields()) {
        const QString name = QString::fromLatin1(f.Name);
        // Members of the row that SettingsFields does not name are ignored.
        if (!row.contains(name))
            continue;   // a field the file does not know keeps its default
        QVariant value;
        // One bad value fails the whole file, so LoadSettings falls back to defaults for every
        // field rather than a mix of file values and defaults.
        if (!ConvertFileValue(row.value(name), f.Kind, value)) {
            error = QStringLiteral("field %1 holds an unreadable value").arg(name);
            return false;
        }
        values.insert(name, value);
    }
    return true;
}

void TdmHelper::LoadSettings()
{
    TableSettings.Close();
    TableSettings.Open();

    QVariantMap values;
    // values stays empty when there is no file, so every field takes its default.
    try {
        fSettingsfilename = GetSettingsFilename();
        if (QFileInfo::exists(fSettingsfilename)) {
            // A file an older version left open to every user of the machine is closed at once, not
            // only at the next save.
            const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                                    | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
            // Any group or other permission bit causes the file to be reset to owner read and
            // write only.
            if (QFile::permissions(fSettingsfilename) & others)
                QFile::setPermissions(fSettingsfilename, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            QString error;
            if (!ReadSettingsFile(fSettingsfilename, values, error)) {
                // values is cleared because ReadSettingsFile may have stored some fields before it
                // reached the bad one.
                values.clear();
                KeepAsBad(fSettingsfilename);
                LogSettings(TLogType::Error, QStringLiteral("Settings file %1 could not be read (%2); kept as %3, "
                                                            "starting with default settings")
                                                 .arg(fSettingsfilename, error, SettingsFileName + QStringLiteral(".bad")));
            }
        }
    } catch (const std::exception& e) {
        LogSettings(TLogType::Error, QStringLiteral("Settings could not be loaded: %1").arg(QString::fromLocal8Bit(e.what())));
    }

    // Each field takes the file's value when present, else its default, else stays null; e.g. a
    // file without PrinterIpPort gives "9100", while a file holding null for it leaves it null.
    TableSettings.Append();
    for (const TSettingsField& f : SettingsFields()) {
        const QString name = QString::fromLatin1(f.Name);
        TField field = TableSettings.FieldByName(name);
        if (values.contains(name))
            field.SetValue(values.value(name));
        else if (!f.Default.isNull())
            field.SetValue(f.Default);
    }

    // A password that no longer decrypts (other key, damaged text) must not stop the start.
    TField password = TableSettings.FieldByName(MemberPasswordField);
    const QString stored = password.AsString();
    // Empty stored text is left as it is; otherwise the field holds the plain password for the
    // rest of the run, and SaveSettings encrypts it again on each write.
    if (!stored.isEmpty()) {
        bool ok = false;
        const QString plain = DecryptMemberPassword(stored, ok);
        if (!ok)
            LogSettings(TLogType::Warning,
                        QStringLiteral("The stored member password could not be decrypted; it is left empty"));
        password.SetAsString(ok ? plain : QString());
    }
    // Post commits the appended row, so the table holds the row that SaveSettings writes.
    TableSettings.Post();
}

// Writes the current row with every field of SettingsFields; the password member gets the
// encrypted text passed in (empty when there is none), so the plain password held in the table
// never reaches the file.
QByteArray TdmHelper::SettingsToJson(const QString& encryptedPassword) const
{
    TJsonRow row;
    auto& table = const_cast<MemTable&>(TableSettings);
    for (const TSettingsField& f : SettingsFields()) {
        const QString name = QString::fromLatin1(f.Name);
        row.append({name, name == MemberPasswordField ? QJsonValue(encryptedPassword)
                                                      : FieldToJson(table.FieldByName(name), f.Kind)});
    }
    return TableFileJson(TableSettings.Name(), &SettingsFields(), {row});
}

bool TdmHelper::SaveSettings()
{
    // A call made while a save is running returns true at once without writing.
    if (fSavingSetting)
        return true;
    fSavingSetting = true;
    // The guard resets the flag on every way out of this method.
    struct TResetFlag
    {
        bool& Flag;
        ~TResetFlag() { Flag = false; }
    } resetFlag{fSavingSetting};

    // A table never loaded, or one without a row, is loaded first, so there is always a row to
    // write.
    if (!TableSettings.Active() || TableSettings.IsEmpty())
        LoadSettings();

    bool saved = false;
    // Controls are switched back on after the try block, also when a std::exception was caught.
    TableSettings.DisableControls();
    try {
        // A row in browse state is put into edit so that Post always commits; a row already being
        // edited or inserted is posted as it is.
        if (TableSettings.State() == TDataSetState::dsBrowse)
            TableSettings.Edit();
        TableSettings.Post();

        // The file never holds the password in the clear: when it cannot be encrypted, none is stored.
        const QString plain = TableSettings.FieldByName(MemberPasswordField).AsString();
        QString encrypted;
        if (!plain.isEmpty()) {
            // An empty result means encryption failed, and the password member is then written
            // empty.
            encrypted = EncryptMemberPassword(plain);
            if (encrypted.isEmpty())
                LogSettings(TLogType::Error, QStringLiteral("The member password could not be encrypted; it is not stored"));
        }
        // Falls back to the default path when no load has set the file name.
        if (fSettingsfilename.isEmpty())
            fSettingsfilename = GetSettingsFilename();
        QString error;
        // Owner-only: the member password in it is encrypted with a pass phrase every installation shares
        // unless the venue set its own.
        saved = Utils::WritePrivateFile(fSettingsfilename, SettingsToJson(encrypted), &error);
        if (!saved)
            LogSettings(TLogType::Error, QStringLiteral("Settings could not be saved to %1: %2").arg(fSettingsfilename, error));
    } catch (const std::exception& e) {
        LogSettings(TLogType::Error, QStringLiteral("Settings could not be saved: %1").arg(QString::fromLocal8Bit(e.what())));
    }
    TableSettings.EnableControls();

    // Reload what was written, as a check of the round trip; after a failed write the row keeps the
    // values set in memory, so the cashier's choice holds for this run.
    if (saved)
        LoadSettings();
    return saved;
}

// ---- style books

void TdmHelper::UpdateIconColors(const TStyleBook& styleBook)
{
    StyleBooks.UpdateIconColors(styleBook);
}

const TStyleBook& TdmHelper::ChosenStyleBook()
{
    QString theme;
    // With no settings row, StyleBookForTheme is given an empty theme name.
    if (TableSettings.Active() && !TableSettings.IsEmpty())
        theme = TableSettings.FieldByName(QStringLiteral("UserChosenTheme")).AsString();
    return StyleBooks.StyleBookForTheme(theme);
}

// ---- grid layouts

void TdmHelper::OpenAppSettings()
{
    // The layout file is read once per run: after the first open the table in memory is the
    // source, and the file is only written.
    if (TableAppSettings.Active())
        return;
    QJsonArray rows;
    try {
        const QString fileName = GetAppSettingFilename();
        if (QFileInfo::exists(fileName)) {
            QString error;
            // Each row must also have string Id and Value; the first failure sets the reason and
            // ok stays false for the rest of the loop.
            bool ok = ReadRows(fileName, rows, error);
            for (const QJsonValue& row : std::as_const(rows)) {
                const QJsonObject o = row.toObject();
                if (ok && (!o.value(QLatin1String("Id")).isString() || !o.value(QLatin1String("Value")).isString())) {
                    ok = false;
                    error = QStringLiteral("a row without Id or Value");
                }
            }
            if (!ok) {
                // A bad file is set aside whole and no row of it is used, so the next save starts
                // a new file holding only this run's layouts.
                rows = {};
                KeepAsBad(fileName);
                LogSettings(TLogType::Error, QStringLiteral("Grid layout file %1 could not be read (%2); kept as %3, "
                                                            "grids start with their default columns")
                                                 .arg(fileName, error, AppSettingsFileName + QStringLiteral(".bad")));
            }
        }
    } catch (const std::exception& e) {
        LogSettings(TLogType::Error, QStringLiteral("Grid layouts could not be loaded: %1").arg(QString::fromLocal8Bit(e.what())));
    }
    // The table opens even after a read error or an exception, so the Active check above stops a
    // second read in the same run.
    TableAppSettings.Open();
    for (const QJsonValue& row : std::as_const(rows)) {
        const QJsonObject o = row.toObject();
        TableAppSettings.AppendRecord({{QStringLiteral("Id"), o.value(QLatin1String("Id")).toString()},
                                       {QStringLiteral("Value"), o.value(QLatin1String("Value")).toString()}});
    }
}

// Rewrites the whole file from every record, in record order; unlike the settings file, it goes
// through WriteFileAtomically rather than WritePrivateFile.
bool TdmHelper::WriteAppSettingsFile()
{
    QList<TJsonRow> rows;
    for (int i = 0; i < TableAppSettings.RecordCount(); ++i) {
        const TRecordView rec = TableAppSettings.Record(i);
        rows.append({{QStringLiteral("Id"), rec.AsString(QStringLiteral("Id"))},
                     {QStringLiteral("Value"), rec.AsString(QStringLiteral("Value"))}});
    }
    QString error;
    try {
        if (Utils::WriteFileAtomically(GetAppSettingFilename(), TableFileJson(TableAppSettings.Name(), nullptr, rows), &error))
            return true;
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
    }
    // A failed write is only logged; the layout stays in the table for the rest of this run.
    LogSettings(TLogType::Error, QStringLiteral("Grid layouts could not be saved: %1").arg(error));
    return false;
}

TAppSettingList TdmHelper::DoLoadAppSettings(const QString& key)
{
    TAppSettingList result;
    OpenAppSettings();
    // An unknown key gives an empty list, the same result as a damaged layout.
    if (!TableAppSettings.Locate(QStringLiteral("Id"), key))
        return result;

    // Value holds a JSON array of objects with Id, PropertyName and Value, as DoSaveAppSettings
    // writes it.
    const QByteArray text = TableAppSettings.FieldByName(QStringLiteral("Value")).AsString().toUtf8();
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &parseError);
    // A damaged layout gives the grid its default columns rather than an error while it is bound.
    auto damaged = [&](const QString& why) {
        LogSettings(TLogType::Warning, QStringLiteral("Grid layout \"%1\" is damaged (%2); default columns are used").arg(key, why));
        return TAppSettingList();
    };
    if (parseError.error != QJsonParseError::NoError)
        return damaged(parseError.errorString());
    if (!doc.isArray())
        return damaged(QStringLiteral("no array"));
    // Non-string values are turned into text, e.g. 120 becomes "120" and true becomes "true", so
    // every part of a setting comes back as text.
    const auto asText = [](const QJsonValue& v) { return v.isString() ? v.toString() : v.toVariant().toString(); };
    for (const QJsonValue& element : doc.array()) {
        const QJsonObject o = element.toObject();
        // Elements without Id are skipped, including ones that are not objects, since those read
        // as empty objects.
        if (!o.contains(QLatin1String("Id")))
            continue;
        // An element with an Id but no PropertyName or Value discards the whole layout, not just
        // that element.
        if (!o.contains(QLatin1String("PropertyName")) || !o.contains(QLatin1String("Value")))
            return damaged(QStringLiteral("an element without PropertyName or Value"));
        result.append(TAppSetting(asText(o.value(QLatin1String("Id"))), asText(o.value(QLatin1String("PropertyName"))),
                                  asText(o.value(QLatin1String("Value")))));
    }
    return result;
}

void TdmHelper::DoSaveAppSettings(const QString& key, const TAppSettingList& settings)
{
    // Reads the file first when no layout was loaded yet in this run, so the other grids' layouts stay.
    OpenAppSettings();

    // Every character below 32 and above 127 as a \u escape: the layout text is plain 7-bit ASCII.
    TJsonWriter w(TJsonNonAscii::AsciiOnly);
    w.BeginArray();
    for (const TAppSetting& s : settings)
        w.BeginObject().Member(u"Id", s.Id()).Member(u"PropertyName", s.PropertyName()).Member(u"Value", s.Value()).EndObject();
    w.EndArray();
    // With ASCII-only output the bytes are all 7-bit, so reading them as Latin-1 gives the same
    // text as UTF-8 would.
    const QString text = QString::fromLatin1(w.ToUtf8());

    // An existing record for the key is overwritten in place, and a new key gets a new record, so
    // saving a grid again adds no second record.
    if (TableAppSettings.Locate(QStringLiteral("Id"), key))
        TableAppSettings.Edit();
    else
        TableAppSettings.Append();
    TableAppSettings.FieldByName(QStringLiteral("Id")).SetAsString(key);
    TableAppSettings.FieldByName(QStringLiteral("Value")).SetAsString(text);
    TableAppSettings.Post();
    // The whole file is rewritten on every save, including the other grids' layouts kept in the
    // table.
    WriteAppSettingsFile();
}

// ---- downloads

namespace {

// A download's address as the log shows it: where it went (scheme, host, port), not what it asked for.
// The path may hold a card number (a card holder's photo) or a visitor's id.
QString LoggedAddress(const QUrl& address)
{
    const QString origin = address.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery
                                            | QUrl::RemoveFragment)
                               .toString();
    // A bare host or a root path is logged without the ellipsis.
    const bool more = !address.path().isEmpty() && address.path() != QLatin1String("/");
    return more ? origin + QStringLiteral("/…") : origin;
}

} // namespace

namespace uDmHelper {

void LoadFromUrl(const QString& url, std::function<void(bool ok, QIODevice& stream)> proc, int timeoutMs, qint64 maxBytes)
{
    const QUrl address(url);
    const QString scheme = address.scheme().toLower();
    // Only valid http or https addresses are fetched; anything else is logged and the callback is
    // not called.
    if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        LogSettings(TLogType::Warning, QStringLiteral("Not downloaded, not an http(s) address: %1")
                                             .arg(LoggedAddress(address)));
        return;
    }
    // The TLS trust settings are applied before the network module is obtained and any request is
    // made.
    TTlsTrust::EnsureEnvironmentApplied();
    INetModule* net = NetModule();
    if (!net) {
        LogSettings(TLogType::Warning, QStringLiteral("Download of %1 failed: %2")
                                           .arg(LoggedAddress(address), NetModuleLoadFailureText()));
        return;
    }
    // proc is moved into the completion callback, so it lives as long as the request; timeoutMs
    // and maxBytes are passed to Get unchanged.
    net->Get(address, timeoutMs, maxBytes, [proc = std::move(proc)](bool ok, QByteArray bytes, QString error, QUrl url) {
        // The callback runs only on success; on failure it is not called, and a failure without
        // error text is not logged.
        if (!ok) {
            // An answer cut off at its limit is dropped without a word, as it always was.
            if (!error.isEmpty())
                LogSettings(TLogType::Warning, QStringLiteral("Download of %1 failed: %2")
                                                   .arg(LoggedAddress(url), error));
            return;
        }
        // The buffer reads the downloaded bytes where they are and lives only for this call, so
        // proc must not keep the stream after it returns.
        QBuffer stream(&bytes);
        stream.open(QIODevice::ReadOnly);
        // An empty proc means the downloaded bytes are dropped.
        if (!proc)
            return;
        // Exceptions thrown by proc are caught and logged, so none leaves the network callback.
        try {
            proc(true, stream);
        } catch (const std::exception& e) {
            LogSettings(TLogType::Warning, QStringLiteral("Handling a download failed: %1").arg(QString::fromLocal8Bit(e.what())));
        } catch (...) {
            LogSettings(TLogType::Warning, QStringLiteral("Handling a download failed"));
        }
    });
}

} // namespace uDmHelper
