/*
 * Sets up the login data module: a REST-backed member table that asks "members" for Id and Name,
 * sorted by Name, and a local-server table that an adapter fills from the
 * "clientMemberEnt.localServers" part of dmMain's member table. LoadSuperUserMembers sets or
 * removes the `m` parameter, runs the request asynchronously and reports through a callback
 * whether the answer names a member with a nonzero Id. SaveLocalAvailableServers empties the
 * settings row's three LAN slots and refills them from the local-server list. The REST client and
 * the member source are taken from dmMain as it stands at construction; without dmMain the request
 * has no client and the adapter no source.
 */
#include "core/uDmLogin.h"

#include "core/AppConfig.h"
#include "core/uCommon.h"
#include "core/uDmHelper.h"
#include "core/uDmMain.h"

#include <QPointer>

TdmLogin* dmLogin = nullptr;

TdmLogin::TdmLogin(QObject* owner) : TdmBase(owner)
{
    setObjectName(QStringLiteral("dmLogin"));
    tableMembers = new TZKRestFDMemTable(this);
    tableMembers->setObjectName(QStringLiteral("tableMembers"));
    // The client is read once, here, so dmMain must exist before this module is built for the
    // request to reach a server.
    tableMembers->RestRequest()->SetClient(dmMain ? dmMain->RESTClientMain : nullptr);
    tableMembers->RestRequest()->Resource = QStringLiteral("members");
    tableMembers->RestRequest()->Method = TRESTRequestMethod::rmGET;
    tableMembers->RestResponseDataSetAdapter()->RootElement = QStringLiteral("members");
    tableMembers->AddField(QStringLiteral("Id"), TFieldKind::Integer);
    tableMembers->AddField(QStringLiteral("Name"), TFieldKind::String, 250);
    tableMembers->SetIndexFieldNames(QStringLiteral("Name"));

    tblLocalServers = new MemTable(this);
    tblLocalServers->setObjectName(QStringLiteral("tblLocalServers"));
    tblLocalServers->AddField(QStringLiteral("name"), TFieldKind::String, 250);
    tblLocalServers->AddField(QStringLiteral("ipAddress"), TFieldKind::String, 250);

    dsaLocalServers = new TZKRESTResponseDataSetAdapter(this);
    dsaLocalServers->setObjectName(QStringLiteral("dsaLocalServers"));
    dsaLocalServers->RootElement = QStringLiteral("clientMemberEnt.localServers");
    dsaLocalServers->SetDataset(tblLocalServers);
    // With AutoUpdate off, the local-server table changes only through the explicit UpdateDataSet
    // call in SaveLocalAvailableServers.
    dsaLocalServers->AutoUpdate = false;
    if (dmMain)
        dsaLocalServers->SetZKRestFDMemTable(dmMain->TableMember);

    // Only the first instance becomes the global dmLogin; a later one leaves it pointing at the
    // first, and the destructor clears it only when it is this instance.
    if (!dmLogin)
        dmLogin = this;
    Loaded();
}

TdmLogin::~TdmLogin()
{
    if (dmLogin == this)
        dmLogin = nullptr;
}

void TdmLogin::DataModuleCreate()
{
    tableMembers->Close();
}

void TdmLogin::LoadSuperUserMembers(std::function<void(bool)> Finished)
{
    // Its own `m` takes the place of the client's; without a configured name the logged-in member's goes.
    auto& params = tableMembers->RestRequestParams();
    const QString memberName = TAppConfig::MembersMemberName();
    if (memberName.isEmpty())
        params.Delete(QStringLiteral("m"));
    else if (auto* m = params.Find(QStringLiteral("m")))
        m->Value = memberName;
    else
        params.AddRawHeader(QStringLiteral("m"), TRestRawFormat::rfText, memberName);

    // The answer may arrive after the module is gone: the guarded pointer then reads null, the
    // callback returns at once and Finished is not called.
    QPointer<TdmLogin> self(this);
    tableMembers->RestRequestExecuteAsync(
        [self, Finished](const TServerResult& result) {
            if (!self)
                return;
            MemTable* members = self->tableMembers;
            // Super needs all four: no error, an open table, at least one row and a current row
            // whose Id is not 0. UserisSuper is only ever set to true here, never back to false.
            const bool super = !result.HasError() && members->Active() && members->RecordCount() >= 1
                               && members->Current().AsInteger(QStringLiteral("Id")) != 0;
            if (super)
                uCommon::UserisSuper = true;
            if (Finished)
                Finished(super);
        },
        true);
}

void TdmLogin::SaveLocalAvailableServers()
{
    if (!dmHelper)
        return;
    MemTable& settings = dmHelper->TableSettings;
    if (!settings.Active() || settings.IsEmpty())
        return;
    // Read before anything is edited, so a LAN setup leaves the row in its current state.
    if (settings.FieldByName(QStringLiteral("UseLAN")).AsBoolean())
        return;   // the list of the last internet login stays

    // The slots are blanked before the list is read, so a failed update, an empty list or a first
    // server without an address leaves all three slots empty, with the row still in edit.
    settings.Edit();
    for (int slot = 1; slot <= 3; ++slot) {
        settings.FieldByName(QStringLiteral("LAN_SERVER_ADDRESS_%1").arg(slot)).SetAsString(QString());
        settings.FieldByName(QStringLiteral("LAN_SERVER_NAME_%1").arg(slot)).SetAsString(QString());
    }

    QString error;
    if (!dsaLocalServers->UpdateDataSet(&error)) {
        WriteLog(QStringLiteral("Local servers: ") + error, TLogType::Error);
        return;
    }
    if (!tblLocalServers->Active() || tblLocalServers->IsEmpty())
        return;
    tblLocalServers->First();
    if (tblLocalServers->Current().AsString(QStringLiteral("ipAddress")).isEmpty())
        return;
    // At most three rows are copied, in table order: five servers fill slots 1 to 3 from the first
    // three; two servers leave slot 3 blank.
    for (int slot = 1; slot <= 3 && !tblLocalServers->Eof(); ++slot) {
        const TRecordView row = tblLocalServers->Current();
        settings.FieldByName(QStringLiteral("LAN_SERVER_ADDRESS_%1").arg(slot)).SetAsString(row.AsString(QStringLiteral("ipAddress")));
        settings.FieldByName(QStringLiteral("LAN_SERVER_NAME_%1").arg(slot)).SetAsString(row.AsString(QStringLiteral("name")));
        tblLocalServers->Next();
    }
}
